// Constants and code tables shared by the encoder and the decoder.
#pragma once

#include <cstdint>

enum : uint32_t {
  CMP_METHOD_PLAIN = 0,
  CMP_METHOD_DELTA = 1,

  CMP_LENGTH_CODES = 29,
  CMP_LITERALS = 256,
  CMP_LITLEN_SYMBOLS = CMP_LITERALS + CMP_LENGTH_CODES,              // 285
  CMP_LITLEN_SYMBOLS_DELTA = CMP_LITLEN_SYMBOLS + CMP_LENGTH_CODES,  // 314
  CMP_DIST_SYMBOLS = 32,  // as written; only codes below CMP_DIST_CODES are valid
  CMP_DIST_CODES = 30,
  CMP_DELTA_SYMBOLS = 124,

  MIN_LENGTH = 3,      // back references, as the encoder writes it
  MIN_OLD_LENGTH = 6,  // old-source copies, as the encoder writes it
  CMP_MAX_LENGTH_VALUE = 255,  // length above the minimum

  CMP_BLOCK_CHUNK = 4096,
  CMP_BLOCK_MAX_SYMBOLS = 16 * CMP_BLOCK_CHUNK,

  CMP_CODE_LENGTH_SYMBOLS = 256,
  CMP_MAX_CODE_BITS = 31,
  MAX_POSSIBLE_BITS = 48,
};

inline constexpr uint8_t s_extraBitsLength[CMP_LENGTH_CODES] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0,
};
// Length above the form's minimum for each length code.
inline constexpr uint8_t s_baseLength[CMP_LENGTH_CODES] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20, 24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255,
};
// Codes 30 and 31 carry 14 extra bits but have no base: streams never use them.
inline constexpr uint8_t s_extraBitsDistance[CMP_DIST_SYMBOLS] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
};

template <uint32_t N>
struct CmpByteTable {
  uint8_t v[N];
  constexpr uint8_t operator[](uint32_t i) const { return v[i]; }
};

// Displacement codes C: the magnitude code is C / 2, the sign C & 1.
inline constexpr CmpByteTable<CMP_DELTA_SYMBOLS> s_extraBitsDistanceDelta = [] {
  CmpByteTable<CMP_DELTA_SYMBOLS> t{};
  for (uint32_t c = 0; c < CMP_DELTA_SYMBOLS; ++c)
    t.v[c] = (uint8_t)(c / 2 < 4 ? 0 : c / 2 / 2 - 1);
  return t;
}();

// Length code of a length above the minimum, 0 to 255 (255 takes code 28).
inline constexpr CmpByteTable<CMP_MAX_LENGTH_VALUE + 1> s_codeLength = [] {
  CmpByteTable<CMP_MAX_LENGTH_VALUE + 1> t{};
  uint32_t c = 0;
  for (uint32_t value = 0; value <= CMP_MAX_LENGTH_VALUE; ++value) {
    while (c + 1 < CMP_LENGTH_CODES && s_baseLength[c + 1] <= value)
      ++c;
    t.v[value] = (uint8_t)c;
  }
  return t;
}();

// Bit lengths of the fixed code for code-length symbols (repeat - 1) * 32 + length.
// Rows are repeat - 1, columns lengths 0 to 15; lengths 16 to 31 take 16 bits,
// except a single 16 or 17, which take 15.
inline constexpr uint8_t CMP_CODE_LENGTH_BITS[8][16] = {
    {4, 10, 10, 7, 6, 6, 5, 4, 3, 3, 3, 4, 4, 7, 11, 15},
    {6, 16, 13, 9, 8, 7, 7, 7, 6, 5, 5, 6, 6, 10, 13, 16},
    {6, 16, 16, 10, 10, 10, 9, 8, 7, 7, 6, 8, 8, 11, 14, 16},
    {9, 16, 16, 9, 11, 10, 10, 9, 9, 8, 8, 11, 11, 14, 16, 16},
    {10, 16, 16, 12, 11, 11, 12, 10, 9, 9, 10, 11, 13, 15, 16, 16},
    {9, 16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16},
    {10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16},
    {5, 16, 16, 16, 13, 11, 13, 12, 9, 10, 15, 16, 14, 16, 16, 16},
};
inline constexpr CmpByteTable<CMP_CODE_LENGTH_SYMBOLS> s_codeLengthBits = [] {
  CmpByteTable<CMP_CODE_LENGTH_SYMBOLS> t{};
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t len = 0; len < 32; ++len)
      t.v[r * 32 + len] = len < 16 ? CMP_CODE_LENGTH_BITS[r][len] : (r == 0 && len < 18) ? 15 : 16;
  return t;
}();

// Base of distance code d (of distance - 1) and of displacement magnitude code
// h = C / 2, which extends the same rule up to h = 61.
inline uint32_t CmpDistanceBase(uint32_t code) {
  return code < 4 ? code : (2 + (code & 1)) << (code / 2 - 1);
}
inline uint32_t CmpDistanceExtra(uint32_t code) {
  return code < 4 ? 0 : code / 2 - 1;
}
// Code of a distance - 1 or a displacement magnitude (below 2^31).
inline uint32_t CmpDistanceCode(uint32_t value) {
  if (value < 4)
    return value;
  uint32_t high = 31 - (uint32_t)__builtin_clz(value);
  return 2 * high + ((value >> (high - 1)) & 1);
}

// Whether an old-source copy from `source` stays in step with the previous one
// from `lastSource`: then the cursor follows the copy instead of the output.
// Both sides keep this as 32-bit differences so that they agree on any size.
inline bool CmpIsNearCopy(int64_t source, int64_t lastSource, uint32_t minOldLength) {
  uint32_t diff = (uint32_t)(source - lastSource);
  uint32_t limit = minOldLength + 255;
  return diff <= limit || (uint32_t)(0u - diff) <= limit;
}

// Highest code of each length for a code with perLength[len] codes of each
// length; false when they over-subscribe the code space. See CmpAssignCodes.
bool CmpCodeTops(const uint32_t perLength[CMP_MAX_CODE_BITS + 1], int64_t top[CMP_MAX_CODE_BITS + 1]);

// Canonical codes with inverted bits: codes of one length go down from the top of
// the space left by the shorter ones, in increasing symbol order. Fills codes[]
// (may be null) and returns false when the lengths over-subscribe the code space.
bool CmpAssignCodes(const uint8_t *lengths, uint32_t count, uint32_t *codes);

// Huffman code lengths (at most CMP_MAX_CODE_BITS) for freq[0..count-1]; returns
// the number of symbols to write (the highest used symbol + 1, 0 when none).
// Fewer than two used symbols get length 0 each.
uint32_t CmpBuildCodeLengths(const uint32_t *freq, uint32_t count, uint8_t *lengths);
