// Tests' own writer and reader of compressed streams. They work bit by bit from
// the format's rules (RFC-style length and distance ranges, canonical codes built
// the RFC way and then inverted), apart from the coder's tables, so that a
// mistake shared by the encoder and the decoder shows up against them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "base/compress/compress_internal.h"

namespace cmptest {

using Bytes = std::vector<uint8_t>;

// Length codes: each covers 2^extra values above its base; code 28 is 255 alone.
struct Ranges {
  uint32_t lengthBase[29], lengthExtra[29];
  uint32_t distBase[62], distExtra[62];  // distance - 1, and displacement magnitudes
  // Each base is the sum of the widths before it: length codes 8 to 11 have one extra bit, so they
  // start at 8, 10, 12 and 14.
  Ranges() {
    static const uint32_t lengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    uint32_t base = 0;
    for (int c = 0; c < 28; ++c) {
      lengthBase[c] = base;
      lengthExtra[c] = lengthExtraBits[c];
      base += 1u << lengthExtraBits[c];
    }
    // Code 27 starts at 224 and its five extra bits reach 255 as well, so 255 has two spellings;
    // this base is set by hand because the running sum stands at 256 here.
    lengthBase[28] = 255;
    lengthExtra[28] = 0;
    base = 0;
    for (int h = 0; h < 62; ++h) {
      distBase[h] = base;
      // From code 4 on, two codes share each width: 4 and 5 take one extra bit (bases 4 and 6), 6
      // and 7 take two (bases 8 and 12). Code 61 ends at 2^31 - 1, the largest value the table can
      // express.
      distExtra[h] = h < 4 ? 0 : h / 2 - 1;
      base += 1u << distExtra[h];
    }
  }
  // The search runs from the top, so 255 gets code 28 and not code 27. The first base is 0, which
  // stops the loop; value must not exceed 255.
  uint32_t LengthCode(uint32_t value) const {
    uint32_t c = 28;
    while (lengthBase[c] > value)
      --c;
    return c;
  }
  uint32_t DistCode(uint32_t value) const {
    uint32_t h = 61;
    while (distBase[h] > value)
      --h;
    return h;
  }
};

inline const Ranges &R() {
  static Ranges ranges;
  return ranges;
}

// RFC 1951 canonical codes with every bit inverted.
inline std::vector<uint32_t> CanonicalCodes(const Bytes &lengths) {
  // Lengths run from 0 to 32, with 0 for an unused symbol. Slot 0 stays zero, so unused symbols do
  // not shift the first code.
  uint32_t perLength[33] = {};
  for (uint8_t l : lengths)
    if (l)
      ++perLength[l];
  uint64_t next[33] = {};
  uint64_t code = 0;
  for (int bits = 1; bits <= 32; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s) {
    uint32_t l = lengths[s];
    // Lengths {1, 2, 2} have the canonical codes 0, 10 and 11, kept inverted as 1, 01 and 00.
    // Within one length the inverted codes therefore descend as the symbols ascend.
    if (l)
      codes[s] = (uint32_t)(~next[l]++ & ((1ull << l) - 1));
  }
  return codes;
}

// Fills each 32-bit word from its top bit down, then stores the words lowest byte first: the
// four-bit values 0 and 2 alone come out as the bytes 00 00 00 02.
struct BitWriter {
  std::vector<uint32_t> words;
  uint32_t acc = 0;
  uint32_t count = 0;
  void Put(uint64_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      acc = acc << 1 | (uint32_t)((value >> i) & 1);
      if (++count == 32) {
        words.push_back(acc);
        acc = 0;
        count = 0;
      }
    }
  }
  Bytes Get() const {
    std::vector<uint32_t> all = words;
    // The unfinished word is padded with zero bits in a copy, so writing can go on after Get().
    if (count)
      all.push_back(acc << (32 - count));
    Bytes out;
    for (uint32_t w : all)
      for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(w >> (8 * i)));
    return out;
  }
};

inline const std::vector<uint32_t> &FixedCodes() {
  static std::vector<uint32_t> codes = CanonicalCodes(Bytes(s_codeLengthBits.v, s_codeLengthBits.v + 256));
  return codes;
}

// One code-length symbol: `run` symbols of length `length`.
inline void PutLengthRun(BitWriter &w, uint32_t run, uint32_t length) {
  // A run of 3 symbols of length 9 is symbol 2 * 32 + 9 = 73. The run must be 1 to 8 and the
  // length below 32 to stay within the 256 symbols.
  uint32_t s = (run - 1) * 32 + length;
  w.Put(FixedCodes()[s], s_codeLengthBits[s]);
}

// A code table: the symbol count, then the lengths from the top down in runs.
inline void PutTable(BitWriter &w, const Bytes &lengths) {
  w.Put(lengths.size(), 16);
  size_t i = lengths.size();
  while (i) {
    uint32_t run = 1;
    // The bound run < i keeps the comparison from going below index 0. A table of 285 equal
    // lengths becomes 35 runs of 8 and one of 5.
    while (run < 8 && run < i && lengths[i - 1 - run] == lengths[i - 1])
      ++run;
    PutLengthRun(w, run, lengths[i - 1]);
    i -= run;
  }
}

struct Code {
  Bytes lengths;
  std::vector<uint32_t> codes;
  void Set(const Bytes &l) {
    lengths = l;
    codes = CanonicalCodes(l);
  }
  // at() throws for a symbol outside the table; a symbol of length 0 writes no bits.
  void Put(BitWriter &w, uint32_t symbol) const { w.Put(codes.at(symbol), lengths.at(symbol)); }
};

// Builds streams symbol by symbol.
struct Builder {
  BitWriter w;
  bool delta = false;
  uint32_t minLength = 3, minOld = 6;
  Code t1, t2, t3;

  // The fields hold the minimums less one, so the defaults 2 and 5 mean 3 and 6. The second is
  // written for method 1 alone, as Parse() reads it.
  explicit Builder(uint32_t method = 0, uint32_t minLengthField = 2, uint32_t minOldField = 5) {
    delta = method == 1;
    w.Put(method, 4);
    w.Put(minLengthField, 4);
    minLength = minLengthField + 1;
    if (delta) {
      w.Put(minOldField, 4);
      minOld = minOldField + 1;
    }
  }
  // Tables as given, then the block's size field.
  void Block(const Bytes &l1, const Bytes &l2, const Bytes &l3, uint32_t k) {
    t1.Set(l1);
    t2.Set(l2);
    PutTable(w, l1);
    PutTable(w, l2);
    if (delta) {
      t3.Set(l3);
      PutTable(w, l3);
    }
    w.Put(k, 4);
  }
  // Every symbol with one code length: T1 9 bits, T2 5 bits, T3 7 bits.
  void FlatBlock(uint32_t k = 15) {
    // T1 has 256 literals and 29 reference lengths, plus 29 copy lengths in the delta form; T3 has
    // two signs for each of 62 magnitudes. A k of 15 allows 65536 symbols in the block.
    Block(Bytes(delta ? 314 : 285, 9), Bytes(32, 5), Bytes(124, 7), k);
  }
  void Literal(uint8_t b) { t1.Put(w, b); }
  // Takes raw codes, so a test can also write distance codes 30 and 31, which Parse() refuses;
  // both carry 14 extra bits.
  void RefCodes(uint32_t lengthCode, uint32_t lengthExtra, uint32_t distCode, uint32_t distExtra) {
    t1.Put(w, 256 + lengthCode);
    w.Put(lengthExtra, R().lengthExtra[lengthCode]);
    t2.Put(w, distCode);
    w.Put(distExtra, distCode < 30 ? R().distExtra[distCode] : 14);
  }
  // With minLength 3, length 13 at distance 10 gives x = 10, which is length code 9 with remainder
  // 0, and distance code 6 with remainder 9 - 8 = 1. The length must lie between minLength and
  // minLength + 255.
  void Ref(uint32_t length, uint32_t distance) {
    uint32_t x = length - minLength, c = R().LengthCode(x);
    uint32_t d = R().DistCode(distance - 1);
    RefCodes(c, x - R().lengthBase[c], d, distance - 1 - R().distBase[d]);
  }
  void CopyCodes(uint32_t lengthCode, uint32_t lengthExtra, uint32_t code, uint32_t extra) {
    t1.Put(w, 285 + lengthCode);
    w.Put(lengthExtra, R().lengthExtra[lengthCode]);
    t3.Put(w, code);
    w.Put(extra, R().distExtra[code / 2]);
  }
  // The low bit of the code is the sign: displacement -5 has h = 4 and base 4, so code 9 with
  // remainder 1. Needs a delta block, since only that sets t3.
  void Copy(uint32_t length, int64_t displacement) {
    uint32_t x = length - minOld, c = R().LengthCode(x);
    uint32_t magnitude = (uint32_t)(displacement < 0 ? -displacement : displacement);
    uint32_t h = R().DistCode(magnitude);
    CopyCodes(c, x - R().lengthBase[c], 2 * h + (displacement < 0), magnitude - R().distBase[h]);
  }
  Bytes Get() const { return w.Get(); }
};

// A reader of valid streams that keeps every symbol.
struct Symbol {
  enum Kind { LITERAL, REF, COPY } kind;
  uint32_t value;  // byte or length
  int64_t where;   // distance or displacement
};
struct Block {
  uint32_t k;
  uint32_t counts[3];  // symbol counts of the tables
  std::vector<Symbol> symbols;
};
struct Parsed {
  // Stays false when Parse() gives up; blocks then lacks the block that failed, while output keeps
  // the bytes decoded so far.
  bool ok = false;
  uint32_t method = 0;
  std::vector<Block> blocks;
  Bytes output;
};

// Holds a reference, so the bytes must outlive the reader.
struct BitReader {
  const Bytes &data;
  uint64_t pos = 0;
  explicit BitReader(const Bytes &d) : data(d) {}
  uint32_t Bit() {
    uint64_t word = pos / 32;
    uint32_t bit = 31 - (uint32_t)(pos % 32);
    ++pos;
    // Past the last whole word every bit reads as 0 and pos still advances; running out is not
    // reported here.
    if ((word + 1) * 4 > data.size())
      return 0;
    uint32_t w = data[word * 4] | data[word * 4 + 1] << 8 | data[word * 4 + 2] << 16 |
                 (uint32_t)data[word * 4 + 3] << 24;
    return (w >> bit) & 1;
  }
  uint32_t Get(uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bits; ++i)
      v = v << 1 | Bit();
    return v;
  }
};

struct ReadCode {
  // By length: its codes, ascending, each with its symbol. Looked up only
  // where the code read so far lies between the length's first and last
  // code: one search a symbol, not one a bit.
  struct Length {
    std::vector<std::pair<uint32_t, uint32_t>> codes;  // (code, symbol)
  };
  Length byLength[32];
  bool set = false;
  bool single = false;
  uint32_t singleSymbol = 0;
  void Set(const Bytes &lengths) {
    for (Length &l : byLength)
      l.codes.clear();
    set = true;
    single = true;
    // A table whose lengths are all zero stands for its last symbol, which then costs no bits in
    // the stream.
    for (uint8_t l : lengths)
      single = single && !l;
    singleSymbol = (uint32_t)lengths.size() - 1;
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s])
        byLength[lengths[s]].codes.push_back({codes[s], (uint32_t)s});
    // The binary search in Decode() needs ascending codes, and inverted codes were added in
    // descending order.
    for (Length &l : byLength)
      std::sort(l.codes.begin(), l.codes.end());
  }
  bool Decode(BitReader &r, uint32_t *symbol) const {
    if (single) {
      *symbol = singleSymbol;
      return true;
    }
    uint32_t code = 0;
    // No code is the prefix of another, so the first match is the symbol. A bit pattern without a
    // code fails after 31 bits.
    for (uint32_t l = 1; l <= 31; ++l) {
      code = code << 1 | r.Bit();
      const std::vector<std::pair<uint32_t, uint32_t>> &codes = byLength[l].codes;
      if (codes.empty() || code < codes.front().first || code > codes.back().first)
        continue;
      auto it = std::lower_bound(codes.begin(), codes.end(), std::make_pair(code, 0u));
      if (it != codes.end() && it->first == code) {
        *symbol = it->second;
        return true;
      }
    }
    return false;
  }
};

inline bool ParseTable(BitReader &r, ReadCode *code, uint32_t *count) {
  static ReadCode fixed;
  if (!fixed.set)
    fixed.Set(Bytes(s_codeLengthBits.v, s_codeLengthBits.v + 256));
  uint32_t n = r.Get(16);
  *count = n;
  Bytes lengths(n);
  uint32_t left = n;
  while (left) {
    uint32_t s;
    // A run longer than the symbols still to fill is refused, which keeps left from wrapping below
    // zero.
    if (!fixed.Decode(r, &s) || s / 32 + 1 > left)
      return false;
    for (uint32_t i = 0; i < s / 32 + 1; ++i)
      lengths[--left] = (uint8_t)(s % 32);
  }
  // An empty table leaves the code unset. That is no error until a symbol is asked of it, when
  // Decode() finds nothing and fails.
  if (n)
    code->Set(lengths);
  return true;
}

// Decodes a valid stream of outputBytes bytes (not a stored one).
inline Parsed Parse(const Bytes &stream, uint32_t outputBytes, const Bytes &old = {}) {
  Parsed p;
  BitReader r(stream);
  p.method = r.Get(4);
  uint32_t minLength = r.Get(4) + 1;
  uint32_t minOld = p.method == 1 ? r.Get(4) + 1 : 0;
  int64_t cursor = 0, last = 0;
  while (p.output.size() < outputBytes) {
    Block b{};
    ReadCode t1, t2, t3;
    if (!ParseTable(r, &t1, &b.counts[0]) || !ParseTable(r, &t2, &b.counts[1]))
      return p;
    if (p.method == 1 && !ParseTable(r, &t3, &b.counts[2]))
      return p;
    b.k = r.Get(4);
    // The block ends after (k + 1) * 4096 symbols, not bytes, or once the output is full.
    for (uint32_t i = 0; i < (b.k + 1) * 4096 && p.output.size() < outputBytes; ++i) {
      uint32_t s;
      if (!t1.Decode(r, &s))
        return p;
      if (s < 256) {
        b.symbols.push_back({Symbol::LITERAL, s, 0});
        p.output.push_back((uint8_t)s);
        ++cursor;
      } else if (s < 285) {
        uint32_t c = s - 256, d;
        uint32_t length = R().lengthBase[c] + r.Get(R().lengthExtra[c]) + minLength;
        if (!t2.Decode(r, &d) || d >= 30)
          return p;
        uint32_t distance = R().distBase[d] + r.Get(R().distExtra[d]) + 1;
        if (distance > p.output.size())
          return p;
        b.symbols.push_back({Symbol::REF, length, distance});
        // Byte by byte, because the source may overlap what is being written: distance 1 and
        // length 5 repeat the last byte five times.
        for (uint32_t j = 0; j < length; ++j)
          p.output.push_back(p.output[p.output.size() - distance]);
        cursor += length;
      } else {
        uint32_t c = s - 285, C;
        uint32_t length = R().lengthBase[c] + r.Get(R().lengthExtra[c]) + minOld;
        if (p.method != 1 || !t3.Decode(r, &C))
          return p;
        int64_t magnitude = R().distBase[C / 2] + r.Get(R().distExtra[C / 2]);
        int64_t displacement = C & 1 ? -magnitude : magnitude;
        int64_t g = cursor + displacement;
        if (g < 0 || g + length > (int64_t)old.size())
          return p;
        b.symbols.push_back({Symbol::COPY, length, displacement});
        p.output.insert(p.output.end(), old.begin() + g, old.begin() + g + length);
        // A copy starting within minOld + 255 of the previous copy's start pulls the cursor along;
        // a farther one only advances it. With minOld 6, a copy of 20 bytes at 1000 after last = 0
        // moves the cursor by 20, and a next one at 1030 sets it to 1030 plus its length.
        int64_t gap = g > last ? g - last : last - g;
        cursor = gap <= minOld + 255 ? g + length : cursor + length;
        last = g;
      }
    }
    p.blocks.push_back(std::move(b));
  }
  // The last reference or copy may run past the requested size; the excess is cut.
  p.output.resize(outputBytes);
  p.ok = true;
  return p;
}

}  // namespace cmptest
