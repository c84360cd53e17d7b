// Decoder of the compressed stream. Every stream comes from outside (archive
// files, file servers, login messages): each field is checked before it is
// used, and a stream that would read or write out of bounds is corrupt.
#include <cstring>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"

namespace {

bool CorruptData() {
  LogMsgA(2, "CmpDecompress(): corrupt data");
  return false;
}

// Bits are taken from 32-bit little-endian words, most significant bit first;
// past the last whole word the stream reads as zeros.
struct BitReader {
  const uint8_t *next;
  const uint8_t *end;
  uint64_t window;  // unread bits, left-aligned
  uint32_t avail;

  void Init(const void *data, uint32_t bytes) {
    next = static_cast<const uint8_t *>(data);
    end = next + (bytes & ~3u);
    window = 0;
    avail = 0;
  }
  // Leaves at least 33 bits in the window.
  void Fill() {
    while (avail <= 32) {
      uint32_t word = 0;
      if (next != end) {
        word = ByteGetLe32(next);
        next += 4;
      }
      window |= (uint64_t)word << (32 - avail);
      avail += 32;
    }
  }
  // The next 32 bits; valid after Fill.
  uint32_t Peek() const { return (uint32_t)(window >> 32); }
  void Skip(uint32_t bits) {
    window <<= bits;
    avail -= bits;
  }
  uint32_t Read(uint32_t bits) {
    Fill();
    if (!bits)
      return 0;
    uint32_t value = (uint32_t)(window >> (64 - bits));
    Skip(bits);
    return value;
  }
};

constexpr uint32_t FAST_BITS = 8;

// Codes of at most FAST_BITS bits are found by the next FAST_BITS bits; longer
// ones by comparing the next bits against the range of codes of each length.
struct DecodeTable {
  uint8_t fastBits[1 << FAST_BITS];  // 0: no code this short starts with these bits
  uint16_t fastSymbol[1 << FAST_BITS];
  bool zeroBits;  // every lookup yields zeroSymbol and reads nothing
  uint16_t zeroSymbol;
  uint32_t maxBits;
  uint32_t count[CMP_MAX_CODE_BITS + 1];
  int64_t top[CMP_MAX_CODE_BITS + 1];  // highest code of each length
  uint32_t first[CMP_MAX_CODE_BITS + 1];  // index in symbols of the code `top`
  uint16_t *symbols;  // by length, then by increasing symbol
  void *block;        // owned storage of symbols
};

void TableReset(DecodeTable *table) {
  memset(table, 0, sizeof(*table));
}

void TableFree(DecodeTable *table) {
  MemFree(table->block);
  table->block = nullptr;
}

// A table whose lengths are unusable is not an error: it yields symbol 0 and
// reads nothing, and decoding goes on.
void TableMarkBad(DecodeTable *table) {
  table->zeroBits = true;
  table->zeroSymbol = 0;
}

// Builds the lookup for count symbols (at least 1) of the given lengths; symbols
// must have room for count entries.
void TableBuild(DecodeTable *table, const uint8_t *lengths, uint32_t count, uint16_t *symbols) {
  for (uint32_t i = 0; i < count; ++i)
    ++table->count[lengths[i]];
  table->count[0] = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    if (table->count[len])
      table->maxBits = len;
  }
  if (!table->maxBits) {
    // Nothing has a code: the last symbol is the only one, with no bits.
    table->zeroBits = true;
    table->zeroSymbol = (uint16_t)(count - 1);
    return;
  }
  if (!CmpCodeTops(table->count, table->top)) {
    TableMarkBad(table);
    return;
  }
  uint32_t next[CMP_MAX_CODE_BITS + 1];
  uint32_t index = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    table->first[len] = next[len] = index;
    index += table->count[len];
  }
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol])
      symbols[next[lengths[symbol]]++] = (uint16_t)symbol;
  }
  table->symbols = symbols;
  for (uint32_t len = 1; len <= FAST_BITS && len <= table->maxBits; ++len) {
    for (uint32_t i = 0; i < table->count[len]; ++i) {
      uint32_t code = (uint32_t)(table->top[len] - i);
      uint32_t span = 1u << (FAST_BITS - len);
      for (uint32_t k = 0; k < span; ++k) {
        table->fastBits[code * span + k] = (uint8_t)len;
        table->fastSymbol[code * span + k] = symbols[table->first[len] + i];
      }
    }
  }
}

// False when the bits match no code (an incomplete or empty table).
inline bool TableDecode(const DecodeTable &table, BitReader *bits, uint32_t *symbol) {
  if (table.zeroBits) {
    *symbol = table.zeroSymbol;
    return true;
  }
  bits->Fill();
  uint32_t peek = bits->Peek();
  uint32_t fast = peek >> (32 - FAST_BITS);
  if (table.fastBits[fast]) {
    *symbol = table.fastSymbol[fast];
    bits->Skip(table.fastBits[fast]);
    return true;
  }
  // Codes longer than any shorter code's prefix lie below the shorter ranges,
  // so the first length whose range holds the bits is the match.
  for (uint32_t len = FAST_BITS + 1; len <= table.maxBits; ++len) {
    if (!table.count[len])
      continue;
    int64_t code = peek >> (32 - len);
    int64_t top = table.top[len];
    if (code <= top && code > top - table.count[len]) {
      *symbol = table.symbols[table.first[len] + (uint32_t)(top - code)];
      bits->Skip(len);
      return true;
    }
  }
  return false;
}

struct FixedTable {
  DecodeTable table;
  uint16_t symbols[CMP_CODE_LENGTH_SYMBOLS];
};

const DecodeTable &CodeLengthTable() {
  static const FixedTable *fixed = [] {
    static FixedTable holder;
    TableReset(&holder.table);
    TableBuild(&holder.table, s_codeLengthBits.v, CMP_CODE_LENGTH_SYMBOLS, holder.symbols);
    return &holder;
  }();
  return fixed->table;
}

// Reads a table's symbol count and code lengths and builds its lookup.
void TableRead(DecodeTable *table, BitReader *bits) {
  TableReset(table);
  uint32_t count = bits->Read(16);
  if (!count)
    return;
  table->block = MEM_ALLOC((size_t)count * (sizeof(uint16_t) + 1), 0);
  uint16_t *symbols = static_cast<uint16_t *>(table->block);
  uint8_t *lengths = reinterpret_cast<uint8_t *>(symbols + count);
  const DecodeTable &fixed = CodeLengthTable();
  // Lengths come from the last symbol down, in runs of up to 8.
  uint32_t undefined = count;
  while (undefined) {
    uint32_t code;
    if (!TableDecode(fixed, bits, &code)) {
      TableMarkBad(table);
      return;
    }
    uint32_t run = (code >> 5) + 1;
    if (run > undefined) {
      TableMarkBad(table);
      return;
    }
    undefined -= run;
    memset(lengths + undefined, (int)(code & 31), run);
  }
  TableBuild(table, lengths, count, symbols);
}

struct Decoder {
  uint8_t *out;
  uint32_t outBytes;
  uint32_t produced;
  const uint8_t *old;
  uint32_t oldBytes;
  bool delta;
  uint32_t minLength;
  uint32_t minOldLength;
  // Delta form: where the output stands in the old source, and the source of
  // the last old-source copy; both carry over from block to block.
  int64_t cursor;
  int64_t lastSource;
  BitReader bits;
  DecodeTable litLen;
  DecodeTable dist;
  DecodeTable distDelta;
};

bool DecodeBackReference(Decoder *d, uint32_t lengthCode) {
  uint32_t length = s_baseLength[lengthCode] + d->bits.Read(s_extraBitsLength[lengthCode]) + d->minLength;
  uint32_t code;
  if (!TableDecode(d->dist, &d->bits, &code) || code >= CMP_DIST_CODES)
    return false;
  uint32_t distance = CmpDistanceBase(code) + d->bits.Read(CmpDistanceExtra(code)) + 1;
  if (length > d->outBytes - d->produced || distance > d->produced)
    return false;
  uint8_t *dest = d->out + d->produced;
  const uint8_t *from = dest - distance;
  if (distance >= length) {
    memcpy(dest, from, length);
  } else {
    // A distance shorter than the length repeats the last `distance` bytes.
    for (uint32_t i = 0; i < length; ++i)
      dest[i] = from[i];
  }
  d->produced += length;
  d->cursor += length;
  return true;
}

bool DecodeOldCopy(Decoder *d, uint32_t lengthCode) {
  uint32_t length = s_baseLength[lengthCode] + d->bits.Read(s_extraBitsLength[lengthCode]) + d->minOldLength;
  uint32_t code;
  if (!TableDecode(d->distDelta, &d->bits, &code) || code >= CMP_DELTA_SYMBOLS)
    return false;
  int64_t magnitude = CmpDistanceBase(code / 2) + d->bits.Read(s_extraBitsDistanceDelta[code]);
  int64_t source = d->cursor + ((code & 1) ? -magnitude : magnitude);
  if (length > d->outBytes - d->produced || source < 0 || source + length > d->oldBytes)
    return false;
  memcpy(d->out + d->produced, d->old + source, length);
  d->produced += length;
  if (CmpIsNearCopy(source, d->lastSource, d->minOldLength))
    d->cursor = source + length;
  else
    d->cursor += length;
  d->lastSource = source;
  return true;
}

bool DecodeBlock(Decoder *d) {
  TableRead(&d->litLen, &d->bits);
  TableRead(&d->dist, &d->bits);
  if (d->delta)
    TableRead(&d->distDelta, &d->bits);
  uint32_t totalCode = d->bits.Read(4);
  uint32_t symbols = (totalCode + 1) * CMP_BLOCK_CHUNK;
  uint32_t litLenSymbols = d->delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS;
  for (uint32_t i = 0; i < symbols && d->produced < d->outBytes; ++i) {
    uint32_t symbol;
    if (!TableDecode(d->litLen, &d->bits, &symbol) || symbol >= litLenSymbols)
      return false;
    if (symbol < CMP_LITERALS) {
      d->out[d->produced++] = (uint8_t)symbol;
      ++d->cursor;
    } else if (symbol < CMP_LITLEN_SYMBOLS) {
      if (!DecodeBackReference(d, symbol - CMP_LITERALS))
        return false;
    } else if (!DecodeOldCopy(d, symbol - CMP_LITLEN_SYMBOLS)) {
      return false;
    }
  }
  return true;
}

bool Overlap(const void *a, uint32_t aBytes, const void *b, uint32_t bBytes) {
  uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
  return aBytes && bBytes && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

}  // namespace

bool CmpDecompress(void *output, uint32_t outputBytes, const void *compressed,
                   uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes) {
  ASSERT(oldSource || !oldSourceBytes);
  ASSERT(!Overlap(output, outputBytes, compressed, compressedBytes));
  ASSERT(!Overlap(output, outputBytes, oldSource, oldSourceBytes));
  // The sizes come from the same outside records as the data.
  if (compressedBytes > outputBytes)
    return CorruptData();
  if (compressedBytes == outputBytes) {
    if (outputBytes)
      memcpy(output, compressed, outputBytes);
    return true;
  }

  static_assert(sizeof(Decoder) < 16384, "decoder state lives on the stack");
  Decoder d;
  d.out = static_cast<uint8_t *>(output);
  d.outBytes = outputBytes;
  d.produced = 0;
  d.old = static_cast<const uint8_t *>(oldSource);
  d.oldBytes = oldSourceBytes;
  d.cursor = 0;
  d.lastSource = 0;
  d.bits.Init(compressed, compressedBytes);
  TableReset(&d.litLen);
  TableReset(&d.dist);
  TableReset(&d.distDelta);

  uint32_t method = d.bits.Read(4);
  if (method != CMP_METHOD_PLAIN && method != CMP_METHOD_DELTA)
    return CorruptData();
  d.delta = method == CMP_METHOD_DELTA;
  d.minLength = d.bits.Read(4) + 1;
  d.minOldLength = d.delta ? d.bits.Read(4) + 1 : 0;

  bool ok = true;
  while (ok && d.produced < d.outBytes) {
    ok = DecodeBlock(&d);
    TableFree(&d.litLen);
    TableFree(&d.dist);
    TableFree(&d.distDelta);
  }
  return ok ? true : CorruptData();
}
