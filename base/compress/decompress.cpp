// Decoder of the compressed stream. Every stream comes from outside (archive
// files, file servers, login messages): each field is checked before it is
// used, and a stream that would read or write out of bounds is corrupt.
#include <algorithm>
#include <cstring>

#include "base/compress/compress.h"
#include "base/compress/compress_internal.h"
#include "base/compress/decompress_internal.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/cpu.h"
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

constexpr uint32_t FAST_BITS = 10;
// A fast entry: the symbol, its length in bits above it, and a mark that the
// entry holds a code (a clear entry sends the lookup to the long codes).
constexpr uint32_t FAST_LENGTH_SHIFT = 16;
constexpr uint32_t FAST_HIT = 1u << 31;

// Codes of at most FAST_BITS bits are found by the next FAST_BITS bits; longer
// ones by comparing the next bits against the range of codes of each length.
// A table the fast loop decodes leaves its lookup clear: the few symbols the
// careful step takes from it are all searched by range.
struct DecodeTable {
  uint32_t fast[1 << FAST_BITS];
  uint32_t maxBits;
  uint32_t searchFrom;  // the shortest length the search by range tries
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

// Every lookup yields the symbol and reads nothing.
void TableZeroBits(DecodeTable *table, uint32_t symbol) {
  for (uint32_t &entry : table->fast)
    entry = FAST_HIT | symbol;
}

// A table whose lengths are unusable is not an error: it yields symbol 0 and
// reads nothing, and decoding goes on.
void TableMarkBad(DecodeTable *table) {
  TableZeroBits(table, 0);
}

// Builds the lookup for count symbols (at least 1) of the given lengths; symbols
// must have room for count entries.
void TableBuild(DecodeTable *table, const uint8_t *lengths, uint32_t count, uint16_t *symbols,
                bool lookup = true) {
  for (uint32_t i = 0; i < count; ++i)
    ++table->count[lengths[i]];
  table->count[0] = 0;
  for (uint32_t len = 1; len <= CMP_MAX_CODE_BITS; ++len) {
    if (table->count[len])
      table->maxBits = len;
  }
  if (!table->maxBits) {
    // Nothing has a code: the last symbol is the only one, with no bits.
    TableZeroBits(table, count - 1);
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
  // Without the lookup the search starts at the shortest code.
  table->searchFrom = FAST_BITS + 1;
  if (!lookup)
    for (table->searchFrom = 1; !table->count[table->searchFrom];)
      ++table->searchFrom;
  for (uint32_t len = 1; lookup && len <= FAST_BITS && len <= table->maxBits; ++len) {
    for (uint32_t i = 0; i < table->count[len]; ++i) {
      uint32_t code = (uint32_t)(table->top[len] - i);
      uint32_t span = 1u << (FAST_BITS - len);
      uint32_t entry = FAST_HIT | len << FAST_LENGTH_SHIFT | symbols[table->first[len] + i];
      for (uint32_t k = 0; k < span; ++k)
        table->fast[code * span + k] = entry;
    }
  }
}

// Codes the lookup does not hold. Codes longer than any shorter code's prefix
// lie below the shorter ranges, so the first length whose range holds the
// bits is the match.
bool TableDecodeLong(const DecodeTable &table, BitReader *bits, uint32_t peek, uint32_t *symbol) {
  for (uint32_t len = table.searchFrom; len <= table.maxBits; ++len) {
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

// False when the bits match no code (an incomplete or empty table).
inline bool TableDecode(const DecodeTable &table, BitReader *bits, uint32_t *symbol) {
  bits->Fill();
  uint32_t peek = bits->Peek();
  uint32_t entry = table.fast[peek >> (32 - FAST_BITS)];
  if (entry & FAST_HIT) {
    *symbol = entry & 0xFFFF;
    bits->Skip((entry >> FAST_LENGTH_SHIFT) & 0xFF);
    return true;
  }
  return TableDecodeLong(table, bits, peek, symbol);
}

// The fast loop's tables: one lookup of the next LIT_BITS bits gives one or
// two literals or a length code with its base and extra bit count; one of the
// next DIST_BITS bits a distance code likewise. A zero entry sends the symbol
// to the careful step: longer codes, bits that match no code, and symbols the
// stream may not use, which the careful step refuses.
constexpr uint32_t LIT_BITS = 11;
constexpr uint32_t DIST_BITS = 10;
// Literal entries: bits 0-5 bits used, 6 the run mark (below), 8-15 and
// 16-23 the bytes, 24-25 their count, 26-30 the first code's length. Length and distance entries: bits 0-5
// the code's and its extra bits together, 8-12 the extra bits, 16-30 the base
// (length with the stream's minimum, distance with its 1), never zero.
constexpr uint32_t LIT_ENTRY = 1u << 31;

// Literal and length codes longer than LIT_BITS, up to LONG_BITS, are found
// by the next LONG_BITS bits in a second table of the same entries: they
// all lie below the lookups of the shorter codes. A table whose long codes
// start under more than LONG_MAX_PREFIXES lookups has none: its long codes
// go to the careful step.
constexpr uint32_t LONG_BITS = 15;
constexpr uint32_t LONG_MAX_PREFIXES = 256;

struct FastTables {
  uint32_t lit[1 << LIT_BITS];
  uint32_t dist[1 << DIST_BITS];
  uint32_t longer[LONG_MAX_PREFIXES << (LONG_BITS - LIT_BITS)];
  uint32_t longCount;  // entries of `longer` in use
  // Where most literals have codes of one length (bytes with no pattern,
  // whose codes are all about eight bits long), the entry a lone literal of
  // that length has but for its byte, looked up four at a time; 0 otherwise.
  uint32_t runEntry;
};

// The fields of a literal entry that make it a run's: its mark, its count of
// literals and its bits.
constexpr uint32_t RUN_MASK = LIT_ENTRY | 3u << 24 | 63;
// Set in the entries that are a run's, so that four of them are told apart
// by one AND. A step takes an entry's low six bits alone, and the bit counts
// of the fast loop only their low six bits, so the mark changes neither.
constexpr uint32_t RUN_MARK = 1u << 6;
// Literal codes a run may have: four of them fit in the 32 bits a refilled
// window holds at least.
constexpr uint32_t RUN_MAX_BITS = 8;
// Literals of the run's length, of 256, for runs to pay: below this, codes
// of other lengths break the runs too often.
constexpr uint32_t RUN_MIN_LITERALS = 192;

static_assert(LIT_BITS > FAST_BITS && DIST_BITS == FAST_BITS,
              "the fast tables are made from the lookups of TableBuild");

// The entry of a code of `len` bits for a literal/length symbol.
inline uint32_t FastLitEntry(uint32_t symbol, uint32_t len, uint32_t minLength) {
  if (symbol < CMP_LITERALS)
    return LIT_ENTRY | len << 26 | 1u << 24 | symbol << 8 | len;
  if (symbol >= CMP_LITLEN_SYMBOLS)
    return 0;
  uint32_t code = symbol - CMP_LITERALS, extra = s_extraBitsLength[code];
  return (s_baseLength[code] + minLength) << 16 | extra << 8 | (len + extra);
}

// Fills the entries of every code of at most `bits` bits of a table that
// TableBuild gave codes: each code's entry goes to all the lookups it
// prefixes, and lookups that no such code prefixes are zero. entryOf
// gives a symbol's entry for a code of `len` bits. Codes of each length run
// down from the top of what the shorter ones leave, so the zero lookups are
// the lowest ones; returns their count.
template <uint32_t BITS, typename EntryOf>
uint32_t FastFill(uint32_t *lookup, const DecodeTable &table, EntryOf entryOf) {
  uint32_t covered = 0;
  for (uint32_t len = 1; len <= BITS && len <= table.maxBits; ++len)
    covered += table.count[len] << (BITS - len);
  memset(lookup, 0, sizeof(uint32_t) * ((1u << BITS) - covered));
  for (uint32_t len = 1; len <= BITS && len <= table.maxBits; ++len) {
    const uint16_t *symbols = table.symbols + table.first[len];
    uint32_t span = 1u << (BITS - len);
    for (uint32_t i = 0; i < table.count[len]; ++i) {
      uint32_t entry = entryOf(symbols[i], len);
      uint32_t *to = lookup + (uint32_t)(table.top[len] - i) * span;
      if (span >= 2) {
        // Two entries a store: spans are powers of two.
        uint64_t two = (uint64_t)entry << 32 | entry;
        for (uint32_t k = 0; k < span; k += 2)
          memcpy(to + k, &two, 8);
      } else {
        *to = entry;
      }
    }
  }
  return (1u << BITS) - covered;
}

void FastBuild(FastTables *fast, const DecodeTable &litLen, const DecodeTable &dist,
               uint32_t minLength) {
  constexpr uint32_t mask = (1u << LIT_BITS) - 1;
  uint32_t shortest = LIT_BITS + 1;  // no code is shorter than this one
  uint32_t uncovered = 0;             // lookups below this one hold no code
  if (litLen.symbols) {
    uncovered = FastFill<LIT_BITS>(fast->lit, litLen, [minLength](uint32_t symbol, uint32_t len) {
      return FastLitEntry(symbol, len, minLength);
    });
    for (uint32_t len = LIT_BITS; len >= 1; --len)
      shortest = litLen.count[len] ? len : shortest;
  } else {
    // No usable code: every lookup yields the same symbol, with no bits.
    uint32_t found = litLen.fast[0];
    uint32_t entry = found & FAST_HIT ? FastLitEntry(found & 0xFFFF, 0, minLength) : 0;
    for (uint32_t &e : fast->lit)
      e = entry;
    shortest = 0;
  }
  // A literal whose code leaves room for the whole code of a second one takes
  // both; entries already paired still hold their first literal. The lookups
  // of one first code are taken together: the bits after a first code of
  // len1 bits pick the second from the lookups at multiples of 2^len1, the
  // same for every first code of that length, so those seconds are gathered
  // once per length into `second` (the pair's part but for the first code)
  // and each first code adds its own part to them. Shorter codes stand
  // higher in the lookup, so the lengths come in decreasing order.
  uint32_t second[1 << LIT_BITS];
  uint32_t rowLen = LIT_BITS + 1;
  for (uint32_t i = uncovered; i <= mask;) {
    uint32_t first = fast->lit[i];
    if (!(first & LIT_ENTRY)) {
      // A length's lookups are passed over together: its code's bits are
      // its entry's bits less the extra ones.
      uint32_t len = (first & 63) - ((first >> 8) & 31);
      i += first ? 1u << (LIT_BITS - len) : 1;
      continue;
    }
    uint32_t len1 = (first >> 26) & 31;
    uint32_t room = LIT_BITS - len1, count = 1u << room;
    if (len1 + shortest > LIT_BITS) {
      i += count;
      continue;
    }
    if (len1 != rowLen) {
      rowLen = len1;
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t next = fast->lit[k << len1], len2 = (next >> 26) & 31;
        bool pairs = (next & LIT_ENTRY) && len2 <= room;
        second[k] = pairs ? LIT_ENTRY | 2u << 24 | (next & 0xFF00) << 8 | len2
                          : LIT_ENTRY | 1u << 24;
      }
    }
    uint32_t own = len1 << 26 | (first & 0xFF00) | len1;
    uint32_t *to = fast->lit + i;
    for (uint32_t k = 0; k < count; ++k)
      to[k] = second[k] + own;
    i += count;
  }
  fast->longCount = 0;
  if (litLen.symbols && uncovered && uncovered <= LONG_MAX_PREFIXES) {
    constexpr uint32_t more = LONG_BITS - LIT_BITS;
    uint32_t covered = 0;
    for (uint32_t len = LIT_BITS + 1; len <= LONG_BITS && len <= litLen.maxBits; ++len)
      covered += litLen.count[len] << (LONG_BITS - len);
    fast->longCount = uncovered << more;
    memset(fast->longer, 0, sizeof(uint32_t) * (fast->longCount - covered));
    for (uint32_t len = LIT_BITS + 1; len <= LONG_BITS && len <= litLen.maxBits; ++len) {
      const uint16_t *symbols = litLen.symbols + litLen.first[len];
      uint32_t span = 1u << (LONG_BITS - len);
      for (uint32_t i = 0; i < litLen.count[len]; ++i) {
        uint32_t entry = FastLitEntry(symbols[i], len, minLength);
        uint32_t *to = fast->longer + (uint32_t)(litLen.top[len] - i) * span;
        for (uint32_t k = 0; k < span; ++k)
          to[k] = entry;
      }
    }
  }
  // The literal length most literals have, counted among the literals' own
  // codes (the symbols of one length are in order, literals first).
  fast->runEntry = 0;
  if (litLen.symbols) {
    uint32_t best = 0, bestLiterals = 0;
    for (uint32_t len = 1; len <= RUN_MAX_BITS && len <= litLen.maxBits; ++len) {
      const uint16_t *symbols = litLen.symbols + litLen.first[len];
      uint32_t literals = 0;
      while (literals < litLen.count[len] && symbols[literals] < CMP_LITERALS)
        ++literals;
      if (literals > bestLiterals) {
        best = len;
        bestLiterals = literals;
      }
    }
    if (bestLiterals >= RUN_MIN_LITERALS) {
      fast->runEntry = LIT_ENTRY | 1u << 24 | best;
      for (uint32_t &e : fast->lit)
        e |= (e & RUN_MASK) == fast->runEntry ? RUN_MARK : 0;
    }
  }
  uint32_t byCode[CMP_DIST_CODES];
  for (uint32_t code = 0; code < CMP_DIST_CODES; ++code) {
    uint32_t extra = CmpDistanceExtra(code);
    byCode[code] = (CmpDistanceBase(code) + 1) << 16 | extra << 8 | extra;
  }
  if (dist.symbols) {
    FastFill<DIST_BITS>(fast->dist, dist, [&byCode](uint32_t symbol, uint32_t len) {
      return symbol < CMP_DIST_CODES ? byCode[symbol] + len : 0;
    });
    return;
  }
  for (uint32_t i = 0; i < (1u << DIST_BITS); ++i) {
    uint32_t found = dist.fast[i], symbol = found & 0xFFFF;
    fast->dist[i] = (found & FAST_HIT) && symbol < CMP_DIST_CODES
                        ? byCode[symbol] + ((found >> FAST_LENGTH_SHIFT) & 0xFF)
                        : 0;
  }
}

// The longest code of the code-length code.
constexpr uint32_t CODE_LENGTH_MAX_BITS = 16;

// The code-length code, which is fixed and complete: its lookup holds the
// codes of at most FAST_BITS bits, and `longer` the others, by the next
// CODE_LENGTH_MAX_BITS bits (they all lie below the lookup's codes) as
// symbol | bits << 8.
struct FixedTable {
  DecodeTable table;
  uint16_t symbols[CMP_CODE_LENGTH_SYMBOLS];
  uint16_t *longer;
};

const FixedTable &CodeLengthTable() {
  static const FixedTable *fixed = [] {
    static FixedTable holder;
    TableReset(&holder.table);
    TableBuild(&holder.table, s_codeLengthBits.v, CMP_CODE_LENGTH_SYMBOLS, holder.symbols);
    uint32_t uncovered = 0;
    while (uncovered < (1u << FAST_BITS) && !(holder.table.fast[uncovered] & FAST_HIT))
      ++uncovered;
    uint32_t entries = uncovered << (CODE_LENGTH_MAX_BITS - FAST_BITS);
    holder.longer = static_cast<uint16_t *>(MEM_ALLOC(entries * sizeof(uint16_t), 0));
    for (uint32_t next = 0; next < entries; ++next) {
      BitReader bits = {};
      bits.window = (uint64_t)next << (64 - CODE_LENGTH_MAX_BITS);
      bits.avail = 64;
      uint32_t symbol = 0;
      bool found = TableDecodeLong(holder.table, &bits, next << (32 - CODE_LENGTH_MAX_BITS), &symbol);
      ASSERT(found);
      holder.longer[next] = (uint16_t)(symbol | (64 - bits.avail) << 8);
    }
    return &holder;
  }();
  return *fixed;
}

// The next code-length symbol; every bit pattern is a code.
inline uint32_t CodeLengthDecode(const FixedTable &fixed, BitReader *bits) {
  bits->Fill();
  uint32_t peek = bits->Peek();
  uint32_t entry = fixed.table.fast[peek >> (32 - FAST_BITS)];
  if (entry & FAST_HIT) {
    bits->Skip((entry >> FAST_LENGTH_SHIFT) & 0xFF);
    return entry & 0xFFFF;
  }
  uint32_t found = fixed.longer[peek >> (32 - CODE_LENGTH_MAX_BITS)];
  bits->Skip(found >> 8);
  return found & 0xFF;
}

// Reads a table's symbol count and code lengths and builds it, with its
// lookup or without.
void TableRead(DecodeTable *table, BitReader *bits, bool lookup) {
  TableReset(table);
  uint32_t count = bits->Read(16);
  if (!count)
    return;
  table->block = MEM_ALLOC((size_t)count * (sizeof(uint16_t) + 1), 0);
  uint16_t *symbols = static_cast<uint16_t *>(table->block);
  uint8_t *lengths = reinterpret_cast<uint8_t *>(symbols + count);
  const FixedTable &fixed = CodeLengthTable();
  // Lengths come from the last symbol down, in runs of up to 8.
  uint32_t undefined = count;
  while (undefined) {
    uint32_t code = CodeLengthDecode(fixed, bits);
    uint32_t run = (code >> 5) + 1;
    if (run > undefined) {
      TableMarkBad(table);
      return;
    }
    undefined -= run;
    memset(lengths + undefined, (int)(code & 31), run);
  }
  TableBuild(table, lengths, count, symbols, lookup);
}

// The fast loop, as built for the CPU; see DecodeFastLoop.
struct FastState;
using DecodeFastFunction = void (*)(const FastTables &, const uint8_t *, uint32_t, uint8_t *,
                                    uint32_t, FastState *);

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
  const uint8_t *in;  // the stream's whole words
  uint32_t inWords;
  FastTables *fast;   // null: the careful step alone
  DecodeFastFunction fastLoop;
  DecodeTable litLen;
  DecodeTable dist;
  DecodeTable distDelta;
};

// Copies a back reference of `length` bytes from `distance` bytes back. Where
// the output has room past the copy for a 16-byte overrun (rewritten by later
// output), whole 16-byte steps replace the byte loop.
inline void CopyMatch(uint8_t *dest, uint32_t distance, uint32_t length, uint32_t room) {
  const uint8_t *from = dest - distance;
  if (distance == 1) {
    memset(dest, *from, length);
  } else if (distance >= 16) {
    if (length + 16 <= room) {
      for (uint32_t i = 0; i < length; i += 16)
        memcpy(dest + i, from + i, 16);
    } else {
      uint32_t i = 0;
      for (; i + 16 <= length; i += 16)
        memcpy(dest + i, from + i, 16);
      memcpy(dest + i, from + i, length - i);
    }
  } else if (distance >= length) {
    memcpy(dest, from, length);
  } else {
    // A distance shorter than the length repeats the last `distance` bytes:
    // each copy doubles the repeated run that the next one reads.
    uint32_t done = 0;
    for (uint32_t step = distance; done < length; step *= 2) {
      uint32_t n = step < length - done ? step : length - done;
      memcpy(dest + done, from, n);
      done += n;
    }
  }
}

// The longest back reference, as the largest minimum makes it.
constexpr uint32_t FAST_MAX_LENGTH = CMP_MAX_LENGTH_VALUE + 16;
// Bytes a fast copy may write past the end of its match.
constexpr uint32_t FAST_OVERRUN = 64;
// Room the fast loop keeps at the end of the output: the longest match plus
// the copy's overrun.
constexpr uint32_t FAST_OUT_MARGIN = FAST_MAX_LENGTH + FAST_OVERRUN;
// Words the fast loop's load reads from the current one on.
constexpr uint32_t FAST_IN_WORDS = 3;
// Below this much output left, building the fast tables costs more than they
// save.
constexpr uint32_t FAST_MIN_OUTPUT = 1024;

#define FAST_INLINE __attribute__((always_inline)) inline

// The value of a length or distance entry whose code and extra bits stand at
// the top of window.
FAST_INLINE uint32_t FastValue(uint64_t window, uint32_t entry) {
  uint32_t total = entry & 63, extra = (entry >> 8) & 31;
  uint32_t bits = (uint32_t)((window >> 1) >> (63 - total));
  return (entry >> 16) + (bits & ((1u << extra) - 1));
}

// Copies a back reference in whole words: the output must have room for
// length + FAST_OVERRUN bytes, which may be overwritten with anything. Most
// matches are short: their first 32 bytes go without a loop.
FAST_INLINE void FastCopy(uint8_t *dest, uint32_t distance, uint32_t length) {
  const uint8_t *from = dest - distance;
  uint8_t *const end = dest + length;
  if (distance >= 16) {
    // A read never reaches bytes this copy has yet to write. One path for
    // all these distances: which one comes next is hard to foresee.
    memcpy(dest, from, 16);
    memcpy(dest + 16, from + 16, 16);
    for (dest += 32, from += 32; dest < end; dest += 16, from += 16)
      memcpy(dest, from, 16);
  } else if (distance >= 8) {
    for (uint32_t i = 0; i < 32; i += 8)
      memcpy(dest + i, from + i, 8);
    for (dest += 32, from += 32; dest < end; dest += 8, from += 8)
      memcpy(dest, from, 8);
  } else if (distance == 1) {
    uint8_t run[16];
    memset(run, *from, 16);
    do {
      for (uint32_t i = 0; i < 64; i += 16)
        memcpy(dest + i, run, 16);
      dest += 64;
    } while (dest < end);
  } else {
    // A short distance repeats a pattern of that many bytes: the first ones
    // repeated to eight bytes, stored at each multiple of the distance that
    // leaves eight whole bytes of it.
    static constexpr uint64_t s_spread[8] = {0, 0, 0x0001000100010001ull, 0x0001000001000001ull,
                                             0x0000000100000001ull, 0x0000010000000001ull,
                                             0x0001000000000001ull, 0x0100000000000001ull};
    static constexpr uint8_t s_stride[8] = {0, 0, 8, 6, 8, 5, 6, 7};
    uint64_t pattern = ByteGetLe64(from) & ((1ull << (8 * distance)) - 1);
    pattern *= s_spread[distance];
    uint32_t stride = s_stride[distance];
    do {
      BytePutLe64(dest, pattern);
      BytePutLe64(dest + stride, pattern);
      dest += 2 * stride;
    } while (dest < end);
  }
}

// Stores a literal entry's two bytes.
FAST_INLINE void FastPutPair(uint8_t *op, uint32_t entry) {
  uint16_t pair = (uint16_t)(entry >> 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(op, &pair, 2);  // one store, not two
#else
  BytePutLe16(op, pair);
#endif
}

struct FastState {
  uint64_t pos;       // bits read from the stream's start
  uint32_t produced;
  uint32_t left;      // symbols left in the block
};

// The fast loop's bit buffer: `avail` bits up to the next word to load are
// counted at the top of the window; the bits below them are zero or already
// the stream's next ones, so that a refill may OR the same bits in again.
// Only the low six bits of avail count: a step subtracts its whole table
// entry, whose low byte is the bits it took.
struct FastBits {
  uint64_t window;
  uint32_t avail;
  const uint8_t *next;

  // Loads the next two words whole: the window then holds the next 64 bits of
  // the stream and counts 32 to 63 of them. Reads 8 bytes at next.
  FAST_INLINE void Refill() {
    uint64_t pair = ByteGetLe64(next);
    uint32_t counted = avail & 63;
    window |= (pair << 32 | pair >> 32) >> counted;
    uint32_t more = ~counted & 32;  // a word more when fewer than 32 are counted
    next += more >> 3;
    avail += more;
  }
  FAST_INLINE void Skip(uint32_t entry) {
    window <<= entry & 63;
    avail -= entry;
  }
};

// Decodes while the output, the input and the block have room for a whole
// step; returns at the first symbol the tables leave to the careful step
// (long codes, anything to refuse, old-source copies) without reading it.
FAST_INLINE void DecodeFastLoop(const FastTables &fast, const uint8_t *words, uint32_t inWords,
                                uint8_t *out, uint32_t outBytes, FastState *state) {
  // Each step refills at most twice, each refill reads two words and moves
  // on by one at most.
  if (inWords < FAST_IN_WORDS || outBytes < FAST_OUT_MARGIN)
    return;
  const uint8_t *const inLimit = words + (inWords - FAST_IN_WORDS) * 4;
  uint8_t *const opLimit = out + (outBytes - FAST_OUT_MARGIN);
  uint8_t *op = out + state->produced;
  uint32_t left = state->left;
  FastBits bits;
  bits.next = words + (state->pos >> 5) * 4;
  if (bits.next > inLimit || op > opLimit)
    return;
  bits.window = 0;
  bits.avail = 0;
  if (uint32_t shift = (uint32_t)state->pos & 31) {
    bits.window = (uint64_t)ByteGetLe32(bits.next) << (32 + shift);
    bits.avail = 32 - shift;
    bits.next += 4;
  }
  bits.Refill();
  const uint32_t *const litTable = fast.lit;
  const uint32_t *const distTable = fast.dist;
  const uint32_t *const longTable = fast.longer;
  const size_t longCount = fast.longCount;
  // The next entry is looked up before each refill, from bits already there.
  // A step starts on a refilled window and takes at most 43 of its 64 bits
  // and the next lookup's 11: two literal lookups, a longer code's, or a
  // length and a distance.
  const uint32_t runBits = fast.runEntry & 63;
  uint32_t entry = litTable[bits.window >> (64 - LIT_BITS)];
  bool stop = false;
  while (!stop && bits.next <= inLimit && op <= opLimit) {
    // As many steps as the input, the output and the block have room for,
    // however long each is, so that the steps need not check: a step reads
    // at most two words, writes at most the longest match and takes at most
    // four symbols.
    size_t steps = std::min((size_t)(inLimit - bits.next) / 8, (size_t)(opLimit - op) / FAST_MAX_LENGTH) + 1;
    steps = std::min(steps, (size_t)left / 4);
    if (!steps)
      break;
    // Symbols taken so far are the bytes out less each match's length but one.
    uint8_t *const op0 = op;
    size_t credit = 0;
    do {
      if ((int32_t)entry < 0) {
        if (entry & RUN_MARK) {
          // Four lookups at once, this one and three as if each code had the
          // run's length; the leading ones that are the run's are taken. The
          // window holds at least the 32 bits they span, and a code found
          // there is whole.
          uint64_t window = bits.window;
          uint32_t e1 = litTable[(window << runBits) >> (64 - LIT_BITS)];
          uint32_t e2 = litTable[(window << 2 * runBits) >> (64 - LIT_BITS)];
          uint32_t e3 = litTable[(window << 3 * runBits) >> (64 - LIT_BITS)];
          uint32_t four = ((entry >> 8) & 0xFF) | (e1 & 0xFF00) | (e2 & 0xFF00) << 8 |
                          (e3 & 0xFF00) << 16;
          if (e1 & e2 & e3 & RUN_MARK) {
            // The usual case in such a block, foreseen by the branch: the
            // next window does not wait for the lookups.
            BytePutLe32(op, four);
            op += 4;
            bits.window = window << 4 * runBits;
            bits.avail -= 4 * runBits;
            entry = litTable[bits.window >> (64 - LIT_BITS)];
            bits.Refill();
            continue;
          }
          uint32_t ok1 = (e1 & RUN_MARK) != 0;
          uint32_t taken = 1 + ok1 + (ok1 & ((e2 & RUN_MARK) != 0));
          BytePutLe32(op, four);
          op += taken;
          uint32_t used = taken * runBits;
          bits.window = window << used;
          bits.avail -= used;
          entry = litTable[bits.window >> (64 - LIT_BITS)];
          bits.Refill();
          continue;
        }
        // Literals: both bytes go out; the second is overwritten when it is
        // not one.
        FastPutPair(op, entry);
        op += (entry >> 24) & 3;
        bits.Skip(entry);
        entry = litTable[bits.window >> (64 - LIT_BITS)];
        if ((int32_t)entry < 0) {
          FastPutPair(op, entry);
          op += (entry >> 24) & 3;
          bits.Skip(entry);
          entry = litTable[bits.window >> (64 - LIT_BITS)];
        }
        bits.Refill();
        continue;
      }
      if (!entry) {
        // A longer code, or one to leave to the careful step.
        size_t at = bits.window >> (64 - LONG_BITS);
        entry = at < longCount ? longTable[at] : 0;
        if (!entry) {
          stop = true;
          break;
        }
        if ((int32_t)entry < 0) {
          FastPutPair(op, entry);
          op += 1;
          bits.Skip(entry);
          entry = litTable[bits.window >> (64 - LIT_BITS)];
          bits.Refill();
          continue;
        }
      }
      // A length takes at most 20 bits and a distance 23: both and the next
      // entry come from the window as it stands; the refills only count.
      uint64_t window = bits.window << (entry & 63);
      uint32_t code = distTable[window >> (64 - DIST_BITS)];
      uint32_t length = FastValue(bits.window, entry);
      uint32_t distance = FastValue(window, code);
      // A clear distance entry gives distance 0: it goes to the careful step
      // with the distances that reach before the start.
      if (distance - 1 >= (size_t)(op - out)) {
        stop = true;
        break;
      }
      bits.Skip(entry);
      bits.Refill();
      bits.Skip(code);
      entry = litTable[(window << (code & 63)) >> (64 - LIT_BITS)];
      FastCopy(op, distance, length);
      op += length;
      credit += length - 1;
      bits.Refill();
    } while (--steps);
    left -= (uint32_t)((size_t)(op - op0) - credit);
  }
  state->pos = (uint64_t)(bits.next - words) * 8 - (bits.avail & 63);
  state->produced = (uint32_t)(op - out);
  state->left = left;
}

__attribute__((noinline)) void DecodeFastPortable(const FastTables &fast, const uint8_t *words,
                                                  uint32_t inWords, uint8_t *out,
                                                  uint32_t outBytes, FastState *state) {
  DecodeFastLoop(fast, words, inWords, out, outBytes, state);
}

// The same loop with VEX encodings, which pay nothing for upper register
// halves that other code left dirty; and with BMI2's shifts and masks.
__attribute__((noinline, target("avx"))) void DecodeFastAvx(const FastTables &fast,
                                                           const uint8_t *words, uint32_t inWords,
                                                           uint8_t *out, uint32_t outBytes,
                                                           FastState *state) {
  DecodeFastLoop(fast, words, inWords, out, outBytes, state);
}

__attribute__((noinline, target("avx2,bmi,bmi2"))) void DecodeFastAvx2(
    const FastTables &fast, const uint8_t *words, uint32_t inWords, uint8_t *out,
    uint32_t outBytes, FastState *state) {
  DecodeFastLoop(fast, words, inWords, out, outBytes, state);
}

DecodeFastFunction DecodeFastFor(uint32_t cpuFeatures) {
  if (cpuFeatures & CPU_AVX2)
    return DecodeFastAvx2;
  return cpuFeatures & CPU_AVX ? DecodeFastAvx : DecodeFastPortable;
}

// Where the bit reader stands, counted from the stream's start; valid while
// it has not read past the last whole word.
uint64_t BitsPos(const BitReader &bits, const uint8_t *words) {
  return (uint64_t)(bits.next - words) * 8 - bits.avail;
}

void BitsSeek(BitReader *bits, const uint8_t *words, uint64_t pos) {
  bits->next = words + (pos >> 5) * 4;
  bits->window = 0;
  bits->avail = 0;
  if (uint32_t shift = (uint32_t)pos & 31) {
    bits->window = (uint64_t)ByteGetLe32(bits->next) << (32 + shift);
    bits->avail = 32 - shift;
    bits->next += 4;
  }
}

bool DecodeBlock(Decoder *d) {
  FastTables *fast = d->fast && d->outBytes - d->produced >= FAST_MIN_OUTPUT ? d->fast : nullptr;
  TableRead(&d->litLen, &d->bits, !fast);
  TableRead(&d->dist, &d->bits, !fast);
  if (d->delta)
    TableRead(&d->distDelta, &d->bits, true);
  uint32_t totalCode = d->bits.Read(4);
  uint32_t symbols = (totalCode + 1) * CMP_BLOCK_CHUNK;
  uint32_t litLenSymbols = d->delta ? CMP_LITLEN_SYMBOLS_DELTA : CMP_LITLEN_SYMBOLS;

  // The loop's state lives in locals: the output is bytes, which the
  // compiler must assume can alias anything reached through `d`.
  BitReader bits = d->bits;
  uint8_t *const out = d->out;
  const uint32_t outBytes = d->outBytes;
  uint32_t produced = d->produced;
  int64_t cursor = d->cursor;
  const DecodeTable &litLen = d->litLen, &dist = d->dist;
  if (fast)
    FastBuild(fast, litLen, dist, d->minLength);
  bool ok = true;
  for (uint32_t left = symbols; left && produced < outBytes; --left) {
    if (fast && left >= 4 && bits.end - bits.next >= (ptrdiff_t)FAST_IN_WORDS * 4) {
      FastState state = {BitsPos(bits, d->in), produced, left};
      d->fastLoop(*fast, d->in, d->inWords, out, outBytes, &state);
      cursor += state.produced - produced;
      produced = state.produced;
      left = state.left;
      BitsSeek(&bits, d->in, state.pos);
      if (!left || produced >= outBytes)
        break;
    }
    // The careful step: one symbol, every field checked.
    uint32_t symbol;
    if (!TableDecode(litLen, &bits, &symbol) || symbol >= litLenSymbols) {
      ok = false;
      break;
    }
    if (symbol < CMP_LITERALS) {
      out[produced++] = (uint8_t)symbol;
      ++cursor;
    } else if (symbol < CMP_LITLEN_SYMBOLS) {
      uint32_t lengthCode = symbol - CMP_LITERALS;
      uint32_t length = s_baseLength[lengthCode] + bits.Read(s_extraBitsLength[lengthCode]) + d->minLength;
      uint32_t code;
      if (!TableDecode(dist, &bits, &code) || code >= CMP_DIST_CODES) {
        ok = false;
        break;
      }
      uint32_t distance = CmpDistanceBase(code) + bits.Read(CmpDistanceExtra(code)) + 1;
      if (length > outBytes - produced || distance > produced) {
        ok = false;
        break;
      }
      CopyMatch(out + produced, distance, length, outBytes - produced);
      produced += length;
      cursor += length;
    } else {
      uint32_t lengthCode = symbol - CMP_LITLEN_SYMBOLS;
      uint32_t length = s_baseLength[lengthCode] + bits.Read(s_extraBitsLength[lengthCode]) + d->minOldLength;
      uint32_t code;
      if (!TableDecode(d->distDelta, &bits, &code) || code >= CMP_DELTA_SYMBOLS) {
        ok = false;
        break;
      }
      int64_t magnitude = CmpDistanceBase(code / 2) + bits.Read(s_extraBitsDistanceDelta[code]);
      int64_t source = cursor + ((code & 1) ? -magnitude : magnitude);
      if (length > outBytes - produced || source < 0 || source + length > d->oldBytes) {
        ok = false;
        break;
      }
      memcpy(out + produced, d->old + source, length);
      produced += length;
      if (CmpIsNearCopy(source, d->lastSource, d->minOldLength))
        cursor = source + length;
      else
        cursor += length;
      d->lastSource = source;
    }
  }
  d->bits = bits;
  d->produced = produced;
  d->cursor = cursor;
  return ok;
}

bool Overlap(const void *a, uint32_t aBytes, const void *b, uint32_t bBytes) {
  uintptr_t a0 = (uintptr_t)a, b0 = (uintptr_t)b;
  return aBytes && bBytes && a0 < b0 + bBytes && b0 < a0 + aBytes;
}

bool Decompress(void *output, uint32_t outputBytes, const void *compressed,
                uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes,
                DecodeFastFunction fastLoop) {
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
  d.in = static_cast<const uint8_t *>(compressed);
  d.inWords = compressedBytes / 4;
  d.fast = nullptr;
  TableReset(&d.litLen);
  TableReset(&d.dist);
  TableReset(&d.distDelta);

  uint32_t method = d.bits.Read(4);
  if (method != CMP_METHOD_PLAIN && method != CMP_METHOD_DELTA)
    return CorruptData();
  d.delta = method == CMP_METHOD_DELTA;
  d.minLength = d.bits.Read(4) + 1;
  d.minOldLength = d.delta ? d.bits.Read(4) + 1 : 0;

  // Delta streams are mostly old-source copies, which the fast loop leaves to
  // the careful step: going in and out of it for each would cost more than
  // it saves.
  d.fastLoop = fastLoop;
  if (fastLoop && !d.delta && outputBytes >= FAST_MIN_OUTPUT)
    d.fast = static_cast<FastTables *>(MEM_ALLOC(sizeof(FastTables), 0));
  bool ok = true;
  while (ok && d.produced < d.outBytes) {
    ok = DecodeBlock(&d);
    TableFree(&d.litLen);
    TableFree(&d.dist);
    TableFree(&d.distDelta);
  }
  MemFree(d.fast);
  return ok ? true : CorruptData();
}

}  // namespace

bool CmpDecompress(void *output, uint32_t outputBytes, const void *compressed,
                   uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes) {
  static const DecodeFastFunction s_fastLoop = DecodeFastFor(CpuFeatures());
  return Decompress(output, outputBytes, compressed, compressedBytes, oldSource, oldSourceBytes,
                    s_fastLoop);
}

bool CmpDecompressPlain(void *output, uint32_t outputBytes, const void *compressed,
                        uint32_t compressedBytes, const void *oldSource, uint32_t oldSourceBytes) {
  return Decompress(output, outputBytes, compressed, compressedBytes, oldSource, oldSourceBytes,
                    nullptr);
}

bool CmpDecompressFor(uint32_t cpuFeatures, void *output, uint32_t outputBytes,
                      const void *compressed, uint32_t compressedBytes, const void *oldSource,
                      uint32_t oldSourceBytes) {
  return Decompress(output, outputBytes, compressed, compressedBytes, oldSource, oldSourceBytes,
                    DecodeFastFor(cpuFeatures));
}
