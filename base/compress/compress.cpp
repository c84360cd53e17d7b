// Encoder of the compressed stream: hash-chain match search with lazy matching,
// blocks of up to 65,536 symbols, each with its own Huffman codes.
#include <algorithm>
#include <cstring>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"

namespace {

constexpr uint32_t WINDOW_SIZE = 32768;
constexpr uint32_t WINDOW_MASK = WINDOW_SIZE - 1;
// Farther back than any distance, so that no early position looks like a match.
constexpr int32_t WINDOW_HEAD_EMPTY = -(int32_t)WINDOW_SIZE - 1;
constexpr uint32_t WINDOW_MAX_MATCH = MIN_LENGTH + CMP_MAX_LENGTH_VALUE;  // 258
constexpr uint32_t OLD_HASH_SIZE = 1 << 18;
constexpr uint32_t OLD_HASH_MASK = OLD_HASH_SIZE - 1;
constexpr uint32_t OLD_MAX_MATCH = MIN_OLD_LENGTH + CMP_MAX_LENGTH_VALUE;  // 261
constexpr uint32_t MAX_CANDIDATES = 255;
constexpr uint32_t TABLE_SYMBOLS_MAX = CMP_LITLEN_SYMBOLS_DELTA;
constexpr uint32_t CHECKPOINT_LONG = 9;  // past this length, stop at the next 64 candidates

// Shortcut chains: the same positions as the 3-byte chain, linked by a hash of
// their first LEVEL_BYTES[k] bytes. Once a match of LEVEL_BYTES[k] - 1 bytes is
// in hand only positions agreeing on that many bytes can beat it, so the walk
// follows the longest such chain and skips the rest; where it would have
// stopped is found from each position's ordinal in its 3-byte chain.
constexpr uint32_t LEVELS = 4;
constexpr uint32_t LEVEL_BYTES[LEVELS] = {4, 6, 8, 10};
// At most; short sources take fewer, as their tables are set up on each call.
constexpr uint32_t LEVEL_HASH_BITS = 14;
constexpr uint32_t LEVEL_HASH_BITS_MIN = 8;
// Below this many bytes CmpCompress takes the plain walk.
constexpr uint32_t SHORTCUT_MIN_BYTES = 12288;
// Below this many bytes the heads of the 3-byte hashes are cleared one by
// one for the input's own hashes, not as a whole table.
constexpr uint32_t HEADS_FILL_MIN_BYTES = 4096;

// Per-byte values summed over 3 (window) or 6 (old source) bytes for the hash.
// Any fixed, well-mixed values serve; these come from a splitmix sequence.
struct HashValues {
  uint32_t v[256];
};
constexpr HashValues HASH_VALUES = [] {
  HashValues t{};
  uint64_t x = 0x2545F4914F6CDD1DULL;
  for (uint32_t i = 0; i < 256; ++i) {
    x += 0x9E3779B97F4A7C15ULL;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    t.v[i] = (uint32_t)((z ^ (z >> 31)) >> 32);
  }
  return t;
}();

// Running sums of the hash values of data[0..i), kept for the last 8 i, so
// that a hash over up to 7 bytes is one subtraction. Positions are asked for
// in increasing order.
struct PrefixSums {
  const uint8_t *data;
  uint32_t upto;
  uint32_t ring[8];

  void Init(const uint8_t *bytes) {
    data = bytes;
    upto = 0;
    ring[0] = 0;
  }
  uint32_t Sum(uint32_t pos, uint32_t count) {
    for (; upto < pos + count; ++upto)
      ring[(upto + 1) & 7] = ring[upto & 7] + HASH_VALUES.v[data[upto]];
    return ring[(pos + count) & 7] - ring[pos & 7];
  }
};

struct Match {
  uint32_t length;  // 0: none
  uint32_t distance;  // back reference
  uint32_t source;  // old-source copy
  bool old;
};

// What is kept of each indexed position. The chains hold the distance back
// to the previous position of the same hash, CHAIN_END where that is outside
// the window; ordinals number the positions of the 3-byte chain one by one,
// which tells how many candidates it holds between two positions (never more
// than the window, so 16 bits are enough). The 3-byte chain has an array of
// its own, all that the plain walk reads.
constexpr uint32_t CHAIN_END = 0xFFFF;
struct WindowSlot {
  uint16_t ordinal;
  uint16_t level[LEVELS];
};

inline uint16_t ChainLink(uint32_t pos, int64_t previous) {
  uint64_t distance = (uint64_t)((int64_t)pos - previous);
  return (uint16_t)(distance < CHAIN_END ? distance : CHAIN_END);
}

struct Encoder {
  // Output: 32-bit words filled from the top bit; words past the area are
  // counted but not stored.
  uint8_t *m_out;
  uint32_t m_outWords;
  uint64_t m_words;
  uint64_t m_acc;
  uint32_t m_accBits;

  const uint8_t *m_src;
  uint32_t m_srcBytes;
  const uint8_t *m_old;
  uint32_t m_oldBytes;
  bool m_delta;

  PrefixSums m_sums;
  int32_t *m_head;
  int32_t *m_heads;  // newest position of each 3-byte hash
  uint16_t *m_chain;      // by position in the window
  WindowSlot *m_slots;    // the same, for the shortcut chains
  int32_t *m_levelHead[LEVELS];
  uint32_t m_levelShift;  // 64 less the bits of a shortcut hash
  int32_t *m_oldHead;
  int32_t *m_oldChain;

  // The block under construction.
  uint16_t *m_symbols;    // literal, 256 + length - 3, or 512 + length - 6
  uint16_t *m_distances;  // distance - 1, by symbol index
  int32_t *m_displacements;  // one per old-source copy
  uint32_t m_symbolCount;
  uint32_t m_copyCount;
  uint32_t m_matchCount;
  uint32_t m_lastMatchCount;
  uint32_t m_litLenFreq[CMP_LITLEN_SYMBOLS_DELTA];
  uint32_t m_distWindowFreq[CMP_DIST_SYMBOLS];
  uint32_t m_distDeltaFreq[CMP_DELTA_SYMBOLS];

  // Kept exactly as the decoder keeps them.
  int64_t m_cursor;
  int64_t m_lastSource;
};

// value has no bits above `bits` (none at all when bits is 0).
inline void Put(Encoder *e, uint32_t value, uint32_t bits) {
  e->m_acc = (e->m_acc << bits) | value;
  e->m_accBits += bits;
  if (e->m_accBits >= 32) {
    e->m_accBits -= 32;
    uint32_t word = (uint32_t)(e->m_acc >> e->m_accBits);
    if (e->m_words < e->m_outWords)
      BytePutLe32(e->m_out + e->m_words * 4, word);
    ++e->m_words;
  }
}

void Flush(Encoder *e) {
  if (e->m_accBits)
    Put(e, 0, 32 - e->m_accBits);
}

bool Full(const Encoder *e) {
  return e->m_words > e->m_outWords;
}

struct FixedCodes {
  uint32_t code[CMP_CODE_LENGTH_SYMBOLS];
};

const FixedCodes &CodeLengthCodes() {
  static const FixedCodes codes = [] {
    FixedCodes c;
    bool ok = CmpAssignCodes(s_codeLengthBits.v, CMP_CODE_LENGTH_SYMBOLS, c.code);
    ASSERT(ok);
    return c;
  }();
  return codes;
}

// Code lengths from the last symbol down, in runs of up to 8 equal lengths.
void WriteTable(Encoder *e, const uint8_t *lengths, uint32_t count) {
  const FixedCodes &fixed = CodeLengthCodes();
  Put(e, count, 16);
  uint32_t i = count;
  while (i) {
    uint32_t length = lengths[i - 1];
    uint32_t run = 1;
    while (run < 8 && run < i && lengths[i - 1 - run] == length)
      ++run;
    uint32_t symbol = (run - 1) * 32 + length;
    Put(e, fixed.code[symbol], s_codeLengthBits[symbol]);
    i -= run;
  }
}

struct BlockCode {
  uint32_t count;
  uint8_t lengths[TABLE_SYMBOLS_MAX];
  uint32_t codes[TABLE_SYMBOLS_MAX];
};

void BuildAndWriteTable(Encoder *e, BlockCode *code, const uint32_t *freq, uint32_t symbols) {
  code->count = CmpBuildCodeLengths(freq, symbols, code->lengths);
  bool ok = CmpAssignCodes(code->lengths, code->count, code->codes);
  ASSERT(ok);
  WriteTable(e, code->lengths, code->count);
}

void PutSymbol(Encoder *e, const BlockCode &code, uint32_t symbol) {
  Put(e, code.codes[symbol], code.lengths[symbol]);
}

void WriteBlock(Encoder *e) {
  if (!e->m_symbolCount)
    return;
  BlockCode litLen, dist, delta;
  BuildAndWriteTable(e, &litLen, e->m_litLenFreq, e->m_delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS);
  BuildAndWriteTable(e, &dist, e->m_distWindowFreq, CMP_DIST_SYMBOLS);
  if (e->m_delta)
    BuildAndWriteTable(e, &delta, e->m_distDeltaFreq, CMP_DELTA_SYMBOLS);
  uint32_t totalCode = (e->m_symbolCount + CMP_BLOCK_CHUNK - 1) / CMP_BLOCK_CHUNK - 1;
  Put(e, totalCode, 4);

  uint32_t copy = 0;
  for (uint32_t i = 0; i < e->m_symbolCount; ++i) {
    uint32_t symbol = e->m_symbols[i];
    if (symbol < CMP_LITERALS) {
      PutSymbol(e, litLen, symbol);
    } else if (symbol < 2 * CMP_LITERALS) {
      uint32_t value = symbol - CMP_LITERALS;
      uint32_t c = s_codeLength[value];
      PutSymbol(e, litLen, CMP_LITERALS + c);
      Put(e, value - s_baseLength[c], s_extraBitsLength[c]);
      uint32_t distance = e->m_distances[i];
      uint32_t d = CmpDistanceCode(distance);
      PutSymbol(e, dist, d);
      Put(e, distance - CmpDistanceBase(d), CmpDistanceExtra(d));
    } else {
      uint32_t value = symbol - 2 * CMP_LITERALS;
      uint32_t c = s_codeLength[value];
      PutSymbol(e, litLen, CMP_LITLEN_SYMBOLS + c);
      Put(e, value - s_baseLength[c], s_extraBitsLength[c]);
      int32_t v = e->m_displacements[copy++];
      uint32_t magnitude = v > 0 ? (uint32_t)v : 0u - (uint32_t)v;
      uint32_t h = CmpDistanceCode(magnitude);
      PutSymbol(e, delta, 2 * h + (v <= 0));
      Put(e, magnitude - CmpDistanceBase(h), CmpDistanceExtra(h));
    }
  }

  e->m_symbolCount = 0;
  e->m_copyCount = 0;
  e->m_matchCount = 0;
  e->m_lastMatchCount = 0;
  memset(e->m_litLenFreq, 0, sizeof(e->m_litLenFreq));
  memset(e->m_distWindowFreq, 0, sizeof(e->m_distWindowFreq));
  memset(e->m_distDeltaFreq, 0, sizeof(e->m_distDeltaFreq));
}

// A block ends at 16 chunks of 4,096 symbols, or at a chunk boundary once the
// share of matches has grown enough that fresh codes may pay off.
void SymbolAdded(Encoder *e) {
  ++e->m_symbolCount;
  if (e->m_symbolCount % CMP_BLOCK_CHUNK)
    return;
  if (e->m_symbolCount == CMP_BLOCK_MAX_SYMBOLS ||
      2 * (int64_t)e->m_matchCount - e->m_lastMatchCount >= 5120)
    WriteBlock(e);
  else
    e->m_lastMatchCount = e->m_matchCount;
}

void EmitLiteral(Encoder *e, uint8_t byte) {
  e->m_symbols[e->m_symbolCount] = byte;
  ++e->m_litLenFreq[byte];
  ++e->m_cursor;
  SymbolAdded(e);
}

void EmitMatch(Encoder *e, const Match &match) {
  uint32_t i = e->m_symbolCount;
  if (!match.old) {
    uint32_t value = match.length - MIN_LENGTH;
    e->m_symbols[i] = (uint16_t)(CMP_LITERALS + value);
    e->m_distances[i] = (uint16_t)(match.distance - 1);
    ++e->m_litLenFreq[CMP_LITERALS + s_codeLength[value]];
    ++e->m_distWindowFreq[CmpDistanceCode(match.distance - 1)];
    e->m_cursor += match.length;
  } else {
    uint32_t value = match.length - MIN_OLD_LENGTH;
    int32_t v = (int32_t)(match.source - e->m_cursor);
    e->m_symbols[i] = (uint16_t)(2 * CMP_LITERALS + value);
    e->m_displacements[e->m_copyCount++] = v;
    ++e->m_litLenFreq[CMP_LITLEN_SYMBOLS + s_codeLength[value]];
    uint32_t magnitude = v > 0 ? (uint32_t)v : 0u - (uint32_t)v;
    ++e->m_distDeltaFreq[2 * CmpDistanceCode(magnitude) + (v <= 0)];
    if (CmpIsNearCopy(match.source, e->m_lastSource, MIN_OLD_LENGTH))
      e->m_cursor = (int64_t)match.source + match.length;
    else
      e->m_cursor += match.length;
    e->m_lastSource = match.source;
  }
  ++e->m_matchCount;
  SymbolAdded(e);
}

// How far c and p agree from `length` on, up to limit; eight bytes at a time
// while both have eight more before limit.
inline uint32_t MatchLength(const uint8_t *c, const uint8_t *p, uint32_t length, uint32_t limit) {
  while (length + 8 <= limit) {
    uint64_t a = ByteGetLe64(c + length), b = ByteGetLe64(p + length);
    if (a != b)
      return length + (uint32_t)__builtin_ctzll(a ^ b) / 8;
    length += 8;
  }
  while (length < limit && c[length] == p[length])
    ++length;
  return length;
}

// The first eight bytes at pos as a little-endian word, zeros past the end.
inline uint64_t Word(const uint8_t *src, uint32_t n, uint32_t pos) {
  if (pos + 8 <= n)
    return ByteGetLe64(src + pos);
  uint64_t word = 0;
  for (uint32_t i = 0; pos + i < n; ++i)
    word |= (uint64_t)src[pos + i] << (8 * i);
  return word;
}

// Hash of the first LEVEL_BYTES[level] bytes at `bytes`, whose first eight
// are `word`; those past eight must be there.
inline uint32_t LevelHash(const uint8_t *bytes, uint64_t word, uint32_t level, uint32_t shift) {
  constexpr uint64_t K1 = 0x9E3779B97F4A7C15ULL, K2 = 0xC2B2AE3D27D4EB4FULL;
  uint32_t count = LEVEL_BYTES[level];
  if (count < 8)
    word &= (1ULL << (8 * count)) - 1;
  uint64_t h = word * K1;
  if (count > 8) {
    uint64_t second = 0;
    for (uint32_t i = 8; i < count; ++i)
      second |= (uint64_t)bytes[i] << (8 * (i - 8));
    h = (h ^ (h >> 32) ^ second) * K2;
  }
  return (uint32_t)(h >> shift);
}

// Only positions with 3 bytes after them are indexed. The plain walk needs
// the 3-byte chain alone.
template <bool PLAIN>
__attribute__((always_inline)) inline void IndexPosition(Encoder *e, uint32_t pos) {
  uint32_t n = e->m_srcBytes;
  if (pos + 3 >= n)
    return;
  uint32_t hash = e->m_sums.Sum(pos, 3) & WINDOW_MASK;
  int32_t previous = e->m_heads[hash];
  e->m_chain[pos & WINDOW_MASK] = ChainLink(pos, previous);
  e->m_heads[hash] = (int32_t)pos;
  if (PLAIN)
    return;
  WindowSlot &slot = e->m_slots[pos & WINDOW_MASK];
  // Numbered on from the previous position of the hash where the walk can
  // still reach it (its slot is read before this one may take its place).
  uint16_t ordinal = 0;
  if ((int64_t)pos - previous <= WINDOW_SIZE)
    ordinal = (uint16_t)(e->m_slots[previous & WINDOW_MASK].ordinal + 1);
  slot.ordinal = ordinal;
  uint64_t word = Word(e->m_src, n, pos);
  // A position too near the end for a level's bytes cannot match that many.
  for (uint32_t k = 0; k < LEVELS && (LEVEL_BYTES[k] <= 8 || pos + LEVEL_BYTES[k] <= n); ++k) {
    int32_t *head = &e->m_levelHead[k][LevelHash(e->m_src + pos, word, k, e->m_levelShift)];
    slot.level[k] = ChainLink(pos, *head);
    *head = (int32_t)pos;
  }
}

void WindowSearchPlain(Encoder *e, uint32_t pos, Match *best) {
  const uint8_t *src = e->m_src;
  const uint16_t *chain = e->m_chain;
  uint32_t n = e->m_srcBytes;
  best->length = 0;
  if (pos + 3 > n)
    return;
  uint32_t bestLength = 2;
  uint32_t bestDistance = 0;
  uint32_t limit = std::min(WINDOW_MAX_MATCH, n - pos);
  const uint8_t *p = src + pos;
  int64_t candidate = e->m_heads[e->m_sums.Sum(pos, 3) & WINDOW_MASK];
  for (uint32_t i = 0; pos - candidate <= WINDOW_SIZE; ++i) {
    if (((i & 63) == 63 && (bestLength > CHECKPOINT_LONG || i == MAX_CANDIDATES)) ||
        pos + bestLength >= n)
      break;
    const uint8_t *c = src + candidate;
    if (candidate + bestLength < n && c[bestLength] == p[bestLength] && c[0] == p[0] &&
        c[1] == p[1] && c[2] == p[2]) {
      uint32_t length = MatchLength(c, p, 3, limit);
      if (length > bestLength) {
        bestLength = length;
        bestDistance = (uint32_t)(pos - candidate);
        if (length == WINDOW_MAX_MATCH)
          break;
      }
    }
    candidate -= chain[candidate & WINDOW_MASK];
  }
  if (bestLength > 2) {
    best->length = bestLength;
    best->distance = bestDistance;
    best->old = false;
  }
}

// The same choice as WindowSearchPlain: the first candidate of the longest
// match among those the plain walk would reach. The plain walk stops before
// candidate 255 and, once its best is longer than 9 bytes, before the next
// candidate numbered 63, 127 or 191. A match of `floor` bytes or fewer is
// of no use to the caller (one of that length is held) and need not be
// reported. Matches of up to 9 bytes cannot make the plain walk stop sooner
// either, so the search starts from the chain that holds longer ones.
void WindowSearch(Encoder *e, uint32_t pos, uint32_t floor, Match *best) {
  const uint8_t *src = e->m_src;
  uint32_t n = e->m_srcBytes;
  best->length = 0;
  if (pos + 3 > n)
    return;
  uint32_t bestLength = 2;
  uint32_t bestDistance = 0;
  uint32_t limit = std::min(WINDOW_MAX_MATCH, n - pos);
  const uint8_t *p = src + pos;
  int64_t head = e->m_heads[e->m_sums.Sum(pos, 3) & WINDOW_MASK];
  if (pos - head > WINDOW_SIZE)
    return;
  const WindowSlot *slots = e->m_slots;
  int64_t candidate = head;
  uint32_t i = 0;
  uint32_t last = 0;
  int64_t found = head + 1;
  if (floor >= MIN_LENGTH) {
    bestLength = std::min(floor, CHECKPOINT_LONG);
    if (bestLength >= limit)
      return;
    goto shortcuts;
  }

  // The plain walk first: until a match is found, every candidate counts.
  for (;; ++i) {
    if (i == MAX_CANDIDATES)
      return;
    const uint8_t *c = src + candidate;
    if (c[2] == p[2] && c[0] == p[0] && c[1] == p[1]) {
      bestLength = MatchLength(c, p, 3, limit);
      bestDistance = (uint32_t)(pos - candidate);
      break;
    }
    candidate -= e->m_chain[candidate & WINDOW_MASK];
    if (pos - candidate > WINDOW_SIZE)
      return;
  }
  last = i;
  found = candidate;

shortcuts:
  // Then the longest shortcut chain that holds every candidate that could do
  // better; `found` is the newest position already looked at.
  uint32_t headOrdinal = slots[head & WINDOW_MASK].ordinal;
  // Four bytes are there whenever the walk goes on: a longer match would fit.
  uint32_t first = bestLength < limit ? ByteGetLe32(p) : 0;
  uint32_t level = 0;
  while (bestLength < limit) {
    while (level + 1 < LEVELS && LEVEL_BYTES[level + 1] <= bestLength + 1)
      ++level;
    const uint32_t k = level;
    candidate = e->m_levelHead[k][LevelHash(p, Word(src, n, pos), k, e->m_levelShift)];
    // Newer positions on this chain only collide with the hash: any of them
    // that matched would have been found already.
    while (candidate >= found)
      candidate -= slots[candidate & WINDOW_MASK].level[k];
    for (;; candidate -= slots[candidate & WINDOW_MASK].level[k]) {
      if (pos - candidate > WINDOW_SIZE)
        goto done;
      found = candidate;
      // Other first bytes: not on the 3-byte chain, or too short to count.
      const uint8_t *c = src + candidate;
      if ((ByteGetLe32(c) ^ first) & 0xFFFFFF)
        continue;
      i = (uint16_t)(headOrdinal - slots[candidate & WINDOW_MASK].ordinal);
      if (i >= MAX_CANDIDATES || (bestLength > CHECKPOINT_LONG && (i + 1) / 64 != (last + 1) / 64))
        goto done;
      if (c[bestLength] == p[bestLength]) {
        uint32_t length = MatchLength(c, p, 3, limit);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = (uint32_t)(pos - candidate);
          last = i;
          // On to a longer chain when one now holds every better candidate.
          if (bestLength >= limit || (k + 1 < LEVELS && LEVEL_BYTES[k + 1] <= bestLength + 1))
            break;
        }
      }
    }
  }
done:
  if (!bestDistance)
    return;
  best->length = bestLength;
  best->distance = bestDistance;
  best->old = false;
}

void OldSearch(Encoder *e, uint32_t pos, Match *best) {
  const uint8_t *src = e->m_src;
  const uint8_t *old = e->m_old;
  const int32_t *chain = e->m_oldChain;
  uint32_t n = e->m_srcBytes;
  uint32_t m = e->m_oldBytes;
  best->length = 0;
  if (pos + 6 > n)
    return;
  uint32_t bestLength = 5;
  uint32_t bestSource = 0;
  const uint8_t *p = src + pos;
  int32_t candidate = e->m_oldHead[e->m_sums.Sum(pos, 6) & OLD_HASH_MASK];
  for (uint32_t w = 0; candidate >= 0; ++w) {
    if (((w & 63) == 63 && (bestLength > 12 || w == MAX_CANDIDATES)) || pos + bestLength >= n)
      break;
    const uint8_t *c = old + candidate;
    if ((uint32_t)candidate + bestLength < m && c[bestLength] == p[bestLength] && c[0] == p[0] &&
        c[1] == p[1] && c[2] == p[2] && c[3] == p[3] && c[4] == p[4] && c[5] == p[5]) {
      uint32_t limit = std::min(std::min(m - (uint32_t)candidate, n - pos), OLD_MAX_MATCH);
      uint32_t length = MatchLength(c, p, 6, limit);
      if (length > bestLength) {
        bestLength = length;
        bestSource = (uint32_t)candidate;
        if (length == OLD_MAX_MATCH)
          break;
      }
    }
    candidate = chain[candidate];
  }
  if (bestLength > 5) {
    best->length = bestLength;
    best->source = bestSource;
    best->old = true;
  }
}

// The window match wins ties with the old source. Matches of `floor` bytes
// or fewer may go unreported.
template <bool PLAIN>
void Search(Encoder *e, uint32_t pos, uint32_t floor, Match *best) {
  if (PLAIN)
    WindowSearchPlain(e, pos, best);
  else
    WindowSearch(e, pos, floor, best);
  if (e->m_delta) {
    Match old{};
    OldSearch(e, pos, &old);
    if (old.length > best->length)
      *best = old;
  }
}

void IndexOldSource(Encoder *e) {
  memset(e->m_oldHead, 0xFF, OLD_HASH_SIZE * sizeof(int32_t));  // all -1
  if (e->m_oldBytes <= 6)
    return;
  PrefixSums sums;
  sums.Init(e->m_old);
  for (uint32_t pos = 0; pos < e->m_oldBytes - 6; ++pos) {
    uint32_t hash = sums.Sum(pos, 6) & OLD_HASH_MASK;
    e->m_oldChain[pos] = e->m_oldHead[hash];
    e->m_oldHead[hash] = (int32_t)pos;
  }
}

// Lazy matching: a match found at one position is held back for a step in case
// the next position starts a longer one.
template <bool PLAIN>
void Scan(Encoder *e) {
  uint32_t n = e->m_srcBytes;
  Match pending{};
  uint32_t pendingPos = 0;
  uint32_t pos = 0;
  uint32_t longest = e->m_delta ? OLD_MAX_MATCH : WINDOW_MAX_MATCH;
  while (pos < n && !Full(e)) {
    Match current{};
    // Nothing found here could be longer than a held match of the most
    // that fits: it stands.
    if (!pending.length || pending.length < std::min(longest, n - pos))
      Search<PLAIN>(e, pos, pending.length, &current);
    if (!pending.length) {
      if (current.length) {
        pending = current;
        pendingPos = pos;
      } else {
        EmitLiteral(e, e->m_src[pos]);
      }
      IndexPosition<PLAIN>(e, pos);
      ++pos;
    } else if (pending.length >= current.length) {
      EmitMatch(e, pending);
      uint32_t end = pendingPos + pending.length;
      for (uint32_t i = pos + 1; i < end; ++i)
        IndexPosition<PLAIN>(e, i);
      pos = end;
      pending.length = 0;
    } else {
      EmitLiteral(e, e->m_src[pos - 1]);
      pending = current;
      pendingPos = pos;
      IndexPosition<PLAIN>(e, pos);
      ++pos;
    }
  }
  if (pending.length)
    EmitMatch(e, pending);
}

bool Overlap(const void *a, uint32_t aBytes, const void *b, uint32_t bBytes) {
  uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
  return aBytes && bBytes && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

}  // namespace

uint32_t CmpBuildCodeLengths(const uint32_t *freq, uint32_t count, uint8_t *lengths) {
  ASSERT(count <= TABLE_SYMBOLS_MAX);
  memset(lengths, 0, count);
  while (count && !freq[count - 1])
    --count;

  // Most frequent first, equal frequencies by increasing symbol.
  uint16_t order[TABLE_SYMBOLS_MAX];
  uint32_t used = 0;
  for (uint32_t s = 0; s < count; ++s) {
    if (freq[s])
      order[used++] = (uint16_t)s;
  }
  if (used < 2)
    return count;
  std::sort(order, order + used, [freq](uint16_t a, uint16_t b) {
    return freq[a] != freq[b] ? freq[a] > freq[b] : a < b;
  });

  // One array of nodes: leaves are appended in increasing weight and the two
  // oldest nodes not yet combined are merged whenever they weigh less than the
  // next leaf. Internal nodes point at their first child; the second follows it.
  constexpr uint32_t NODES_MAX = 2 * TABLE_SYMBOLS_MAX - 1;
  uint64_t weight[NODES_MAX];
  int32_t child[NODES_MAX];  // -1 - order index for a leaf
  uint32_t nodes = 0;
  int32_t nextLeaf = (int32_t)used - 1;
  auto appendLeaf = [&] {
    ASSERT(nextLeaf >= 0);
    weight[nodes] = freq[order[nextLeaf]];
    child[nodes++] = -1 - nextLeaf--;
  };
  appendLeaf();
  appendLeaf();
  uint32_t oldest = 0;
  while (nodes < 2 * used - 1) {
    if (oldest + 1 >= nodes ||
        (nextLeaf >= 0 && weight[oldest] + weight[oldest + 1] >= freq[order[nextLeaf]])) {
      appendLeaf();
    } else {
      weight[nodes] = weight[oldest] + weight[oldest + 1];
      child[nodes++] = (int32_t)oldest;
      oldest += 2;
    }
  }

  uint32_t depth[NODES_MAX];
  uint32_t perDepth[MAX_POSSIBLE_BITS + 1] = {};
  depth[nodes - 1] = 0;
  for (uint32_t i = nodes; i-- > 0;) {
    if (child[i] >= 0) {
      depth[child[i]] = depth[child[i] + 1] = depth[i] + 1;
    } else {
      ASSERT(depth[i] < MAX_POSSIBLE_BITS);
      ++perDepth[depth[i]];
    }
  }

  // Deeper leaves than a code length allows: a pair at `len` moves up (one leaf
  // takes its parent's place, the other hangs under a shallower leaf).
  for (uint32_t len = MAX_POSSIBLE_BITS; len > CMP_MAX_CODE_BITS; --len) {
    while (perDepth[len]) {
      uint32_t j = len - 2;
      while (j && !perDepth[j])
        --j;
      ASSERT(j && perDepth[len] >= 2);
      perDepth[len] -= 2;
      perDepth[len - 1] += 1;
      perDepth[j + 1] += 2;
      perDepth[j] -= 1;
    }
  }

  uint32_t next = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    for (uint32_t k = 0; k < perDepth[len]; ++k)
      lengths[order[next++]] = (uint8_t)len;
  }
  return count;
}

namespace {

void Compress(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
              const void *oldSource, uint32_t oldSourceBytes, uint32_t flags, bool plain) {
  ASSERT(!flags);
  ASSERT(output || !sourceBytes);
  ASSERT(source || !sourceBytes);
  ASSERT(oldSource || !oldSourceBytes);
  ASSERT(sourceBytes <= MAX_ALLOC && oldSourceBytes <= MAX_ALLOC);
  ASSERT(!Overlap(output, sourceBytes, source, sourceBytes));
  ASSERT(!Overlap(output, sourceBytes, oldSource, oldSourceBytes));

  Encoder *e = static_cast<Encoder *>(MEM_ALLOC(sizeof(Encoder), MEM_FLAG_ZERO));
  e->m_out = static_cast<uint8_t *>(output);
  e->m_outWords = sourceBytes / 4;
  e->m_src = static_cast<const uint8_t *>(source);
  e->m_srcBytes = sourceBytes;
  // Displacements stay within 31 bits while both sizes together do.
  uint64_t n = sourceBytes, m = oldSourceBytes;
  e->m_delta = oldSource && 2 * m >= n && 2 * n >= m && n + m <= MAX_ALLOC;
  e->m_sums.Init(e->m_src);

  // Short inputs walk their few candidates sooner than they would index
  // the shortcut chains; the plain walk chooses the same matches.
  plain = plain || sourceBytes < SHORTCUT_MIN_BYTES;
  if (!plain) {
    uint32_t levelBits = 32 - (uint32_t)__builtin_clz(sourceBytes | 1);
    levelBits = std::clamp(levelBits, LEVEL_HASH_BITS_MIN, LEVEL_HASH_BITS);
    e->m_levelShift = 64 - levelBits;
    size_t levelHashSize = (size_t)1 << levelBits;
    e->m_head = static_cast<int32_t *>(MEM_ALLOC(LEVELS * levelHashSize * sizeof(int32_t), 0));
    std::fill(e->m_head, e->m_head + LEVELS * levelHashSize, WINDOW_HEAD_EMPTY);
    for (uint32_t k = 0; k < LEVELS; ++k)
      e->m_levelHead[k] = e->m_head + k * levelHashSize;
  }
  e->m_heads = static_cast<int32_t *>(MEM_ALLOC(WINDOW_SIZE * sizeof(int32_t), 0));
  if (sourceBytes < HEADS_FILL_MIN_BYTES) {
    // Only the hashes this input looks up need a head.
    const uint8_t *src = e->m_src;
    for (uint32_t pos = 0; pos + 3 <= sourceBytes; ++pos) {
      uint32_t hash = HASH_VALUES.v[src[pos]] + HASH_VALUES.v[src[pos + 1]] + HASH_VALUES.v[src[pos + 2]];
      e->m_heads[hash & WINDOW_MASK] = WINDOW_HEAD_EMPTY;
    }
  } else {
    std::fill(e->m_heads, e->m_heads + WINDOW_SIZE, WINDOW_HEAD_EMPTY);
  }
  // Window slots are read only once their position has been indexed, and
  // an input that fits the window indexes each position in its own slot.
  uint32_t slotCount = std::max(std::min(sourceBytes, WINDOW_SIZE), 1u);
  e->m_chain = static_cast<uint16_t *>(MEM_ALLOC(slotCount * sizeof(uint16_t), 0));
  if (!plain)
    e->m_slots = static_cast<WindowSlot *>(MEM_ALLOC(slotCount * sizeof(WindowSlot), 0));
  // Every symbol stands for at least one byte of the input.
  uint32_t symbolsMax = std::max(std::min(sourceBytes, (uint32_t)CMP_BLOCK_MAX_SYMBOLS), 1u);
  e->m_symbols = static_cast<uint16_t *>(MEM_ALLOC(symbolsMax * 2 * sizeof(uint16_t), 0));
  e->m_distances = e->m_symbols + symbolsMax;

  Put(e, e->m_delta ? CMP_METHOD_DELTA : CMP_METHOD_PLAIN, 4);
  Put(e, MIN_LENGTH - 1, 4);
  if (e->m_delta) {
    Put(e, MIN_OLD_LENGTH - 1, 4);
    e->m_old = static_cast<const uint8_t *>(oldSource);
    e->m_oldBytes = oldSourceBytes;
    e->m_oldHead = static_cast<int32_t *>(MEM_ALLOC(((size_t)OLD_HASH_SIZE + m) * sizeof(int32_t), 0));
    e->m_oldChain = e->m_oldHead + OLD_HASH_SIZE;
    e->m_displacements = static_cast<int32_t *>(MEM_ALLOC(symbolsMax * sizeof(int32_t), 0));
    IndexOldSource(e);
  }

  if (plain)
    Scan<true>(e);
  else
    Scan<false>(e);
  WriteBlock(e);
  Flush(e);

  uint64_t bytes = e->m_words * 4;
  if (n < bytes + 4) {
    if (sourceBytes)
      memcpy(output, source, sourceBytes);
    *outputBytes = sourceBytes;
  } else {
    *outputBytes = (uint32_t)bytes;
  }

  MemFree(e->m_head);
  MemFree(e->m_heads);
  MemFree(e->m_chain);
  MemFree(e->m_slots);
  MemFree(e->m_symbols);
  MemFree(e->m_oldHead);
  MemFree(e->m_displacements);
  MemFree(e);
}

}  // namespace

void CmpCompress(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
                 const void *oldSource, uint32_t oldSourceBytes, uint32_t flags) {
  Compress(output, outputBytes, source, sourceBytes, oldSource, oldSourceBytes, flags, false);
}

void CmpCompressPlain(void *output, uint32_t *outputBytes, const void *source, uint32_t sourceBytes,
                      const void *oldSource, uint32_t oldSourceBytes, uint32_t flags) {
  Compress(output, outputBytes, source, sourceBytes, oldSource, oldSourceBytes, flags, true);
}
