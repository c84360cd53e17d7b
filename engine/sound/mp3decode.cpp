// Layer III frame decoding: scalefactors and Huffman data from the bit
// reservoir, requantisation, stereo processing, alias reduction, and the
// hybrid synthesis (IMDCT with overlap-add, polyphase filterbank) into
// 16-bit PCM. Everything in the main data comes from outside: every count
// is bounded by the 576 lines, the band tables and the reservoir.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "base/rtl/cpu.h"
#include "engine/sound/mp3_internal.h"

// The vector paths, chosen at run time where the CPU has AVX2.
#define MP3_AVX2 __attribute__((target("avx2")))

namespace {

// ---- Tables built at start-up -------------------------------------------

// A decode tree: child >= 0 is another node, < 0 a leaf holding ~payload;
// 0 marks a code the table does not have (the root is never a child).
struct HuffNode {
  int16_t child[2];
};
constexpr uint32_t HUFF_MAX_NODES = 512;

// The same trees as lookup tables, several bits a step. An entry is a leaf
// (payload in bits 0-7, bits consumed in 8-12) or, with HUFF_SUB set, a
// further table (its start in bits 0-15, its index width in 16-20). A code
// the tree does not have is a leaf of payload 0 that consumes the bits up to
// where the tree ran out, as the tree walk does.
constexpr uint32_t HUFF_SUB = 1u << 31;
constexpr uint32_t HUFF_ROOT_BITS = 9;
constexpr uint32_t HUFF_SUB_BITS = 5;
constexpr uint32_t HUFF_MAX_LOOKUP = 65536;

// A count1 code with its sign bits, by the next COUNT1_BITS bits.
constexpr uint32_t COUNT1_BITS = 10;
struct Count1Entry {
  int8_t values[4];
  uint32_t length;
};

// The IMDCT and synthesis tables have many rows that are copies or
// negations of others, bit for bit: the vector paths compute each distinct
// row once and gather the outputs back by groups of eight lanes, each lane
// from a few groups of distinct rows (permuted, blended, sign-flipped).
struct RowMap {
  uint32_t groups;  // of distinct rows
  uint32_t gatherCount[8];
  uint32_t gatherGroup[8][8];
  alignas(32) int32_t gatherIndex[8][8][8];
  alignas(32) int32_t gatherMask[8][8][8];
  alignas(32) uint32_t gatherSign[8][8];  // xor into the distinct row's bits
};

struct DecodeTables {
  HuffNode huff[34][HUFF_MAX_NODES];
  uint32_t huffLookup[HUFF_MAX_LOOKUP];
  uint32_t huffRoot[34];
  Count1Entry count1[2][1 << COUNT1_BITS];
  alignas(32) float imdctLongT[18][40];  // [k][distinct row], zero-padded
  alignas(32) float imdctShortT[6][16];  // [k][i], rows 12-15 zero
  alignas(32) float matrixT[32][64];     // [k][distinct row], zero-padded
  RowMap imdctLongMap, matrixMap;
  bool fastBits;  // lookup-table Huffman decoding
  bool fastAvx2;  // vectorised filterbank
  float pow43[8208];
  float imdctLong[36][18];
  float imdctShort[12][6];
  alignas(32) float windows[4][40];  // by block type; 2 holds the short window in 0-11
  float matrix[64][32];
  alignas(32) float synthWindow[512];
  float aliasCs[8], aliasCa[8];
};

DecodeTables *s_tables;
bool s_plain;  // the reference paths only, for comparing the fast ones with

// Count1 tables (quad) code 16 values, their index the payload; pair
// tables x * size + y, the payload x << 4 | y.
void BuildTree(HuffNode *nodes, const Mp3HuffSource &src, bool quad) {
  memset(nodes, 0, sizeof(HuffNode) * HUFF_MAX_NODES);
  if (!src.lengths)
    return;
  uint32_t entries = quad ? 16 : src.size * src.size;
  uint32_t used = 1;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t len = src.lengths[i], code = src.codes[i];
    uint32_t payload = quad ? i : (i / src.size) << 4 | (i % src.size);
    uint32_t node = 0;
    for (uint32_t b = len; b-- > 0;) {
      uint32_t bit = code >> b & 1;
      if (!b) {
        nodes[node].child[bit] = (int16_t)~payload;
        break;
      }
      int16_t next = nodes[node].child[bit];
      if (next <= 0) {
        next = (int16_t)used++;
        nodes[node].child[bit] = next;
      }
      node = (uint32_t)next;
    }
  }
}

// Fills the lookup table of `width` index bits at huffLookup[start] for the
// subtree below node, walking the tree as HuffDecode does; false when the
// lookup space runs out.
bool FillLookup(const HuffNode *nodes, uint32_t node, uint32_t width, uint32_t start,
                uint32_t *used) {
  uint32_t *lookup = s_tables->huffLookup;
  for (uint32_t p = 0; p < 1u << width; ++p) {
    uint32_t at = node, entry = 0;
    bool resolved = false;
    for (uint32_t d = 0; d < width && !resolved; ++d) {
      int16_t next = nodes[at].child[p >> (width - 1 - d) & 1];
      if (next <= 0) {
        entry = (next < 0 ? (uint32_t)~next : 0) | (d + 1) << 8;
        resolved = true;
      } else {
        at = (uint32_t)next;
      }
    }
    if (!resolved) {
      uint32_t subStart = *used;
      if (subStart + (1u << HUFF_SUB_BITS) > HUFF_MAX_LOOKUP)
        return false;
      *used += 1u << HUFF_SUB_BITS;
      if (!FillLookup(nodes, at, HUFF_SUB_BITS, subStart, used))
        return false;
      entry = HUFF_SUB | HUFF_SUB_BITS << 16 | subStart;
    }
    lookup[start + p] = entry;
  }
  return true;
}

// ---- Bits of the reservoir ------------------------------------------------

// FAST reads several bits at once where the reservoir holds eight bytes from
// the position; the bit-at-a-time reads are the reference for it.
template <bool FAST_>
struct Bits {
  static constexpr bool FAST = FAST_;
  const uint8_t *buf;
  int32_t pos;  // bits; reads past the reservoir give zeros

  uint32_t Get1() {
    if (pos < 0 || pos >= (int32_t)(MP3_RESERVOIR_BYTES * 8)) {
      ++pos;
      return 0;
    }
    uint32_t bit = buf[pos >> 3] >> (7 - (pos & 7)) & 1;
    ++pos;
    return bit;
  }
  // The next n (at most 32) bits, not consumed.
  uint32_t Peek(uint32_t n) const {
    if (!n)
      return 0;
    uint32_t byte = (uint32_t)pos >> 3;
    if (pos >= 0 && byte + 8 <= MP3_RESERVOIR_BYTES) {
      uint64_t word;
      memcpy(&word, buf + byte, 8);
      return (uint32_t)(__builtin_bswap64(word) << (pos & 7) >> (64 - n));
    }
    uint32_t v = 0;
    for (int32_t p = pos, end = pos + (int32_t)n; p < end; ++p)
      v = v << 1 | (p >= 0 && p < (int32_t)(MP3_RESERVOIR_BYTES * 8)
                        ? buf[p >> 3] >> (7 - (p & 7)) & 1
                        : 0);
    return v;
  }
  // The next 57 or more bits at the top of a word, not consumed.
  uint64_t Peek57() const {
    uint32_t byte = (uint32_t)pos >> 3;
    if (pos >= 0 && byte + 8 <= MP3_RESERVOIR_BYTES) {
      uint64_t word;
      memcpy(&word, buf + byte, 8);
      return __builtin_bswap64(word) << (pos & 7);
    }
    return (uint64_t)Peek(32) << 32 | (uint64_t)Bits{buf, pos + 32}.Peek(32);
  }
  uint32_t Get(uint32_t n) {
    if (FAST) {
      uint32_t v = Peek(n);
      pos += (int32_t)n;
      return v;
    }
    uint32_t v = 0;
    while (n--)
      v = v << 1 | Get1();
    return v;
  }
};

// The payload of table's next code, 0 for a code the table does not have.
uint32_t HuffDecode(uint32_t table, Bits<false> *bits) {
  const HuffNode *nodes = s_tables->huff[table];
  int32_t node = 0;
  for (uint32_t depth = 0; depth < 32; ++depth) {
    int16_t next = nodes[node].child[bits->Get1()];
    if (next < 0)
      return (uint32_t)~next;
    if (!next)
      return 0;
    node = next;
  }
  return 0;
}

// The payload of the code at the top of word; *used gets its length.
uint32_t HuffDecodeWord(uint32_t table, uint64_t word, uint32_t *used) {
  const uint32_t *lookup = s_tables->huffLookup;
  uint32_t width = HUFF_ROOT_BITS, at = 0;
  uint32_t entry = lookup[s_tables->huffRoot[table] + (uint32_t)(word >> (64 - width))];
  while (entry & HUFF_SUB) {
    at += width;
    width = entry >> 16 & 31;
    entry = lookup[(entry & 0xFFFF) + (uint32_t)(word << at >> (64 - width))];
  }
  *used = at + (entry >> 8 & 31);
  return entry & 0xFF;
}

uint32_t HuffDecode(uint32_t table, Bits<true> *bits) {
  const uint32_t *lookup = s_tables->huffLookup;
  uint32_t width = HUFF_ROOT_BITS;
  uint32_t entry = lookup[s_tables->huffRoot[table] + bits->Peek(width)];
  while (entry & HUFF_SUB) {
    bits->pos += (int32_t)width;
    width = entry >> 16 & 31;
    entry = lookup[(entry & 0xFFFF) + bits->Peek(width)];
  }
  bits->pos += (int32_t)(entry >> 8 & 31);
  return entry & 0xFF;
}

// ---- Layout of a granule ----------------------------------------------------

// MPEG-2.5 at 11.025 and 12 kHz codes its long blocks in the 22.05 kHz
// bands and its short blocks in the 16 kHz ones, as the encoders write them;
// at 8 kHz it has bands of its own.
constexpr uint32_t MPEG25_8K_FREQ_INDEX = 2;
constexpr uint32_t BANDS_MPEG25_8K = 6;

uint32_t BandTable(const Mp3State *mp) {
  if (mp->mpeg25)
    return mp->freqIndex == MPEG25_8K_FREQ_INDEX ? BANDS_MPEG25_8K : 3;
  return mp->mpeg1 ? mp->freqIndex : 3 + mp->freqIndex;
}

const uint16_t *ShortBands(const Mp3State *mp) {
  if (mp->mpeg25 && mp->freqIndex != MPEG25_8K_FREQ_INDEX)
    return MP3_BANDS_SHORT[5];
  return MP3_BANDS_SHORT[BandTable(mp)];
}

bool IsShort(const Mp3GranuleInfo &gi) { return gi.windowSwitching && gi.blockType == 2; }

// Scalefactor index of a short band and window.
uint32_t ShortSf(uint32_t band, uint32_t w) { return 22 + band * 3 + w; }

// Calls fn(start, width, scalefactor index, window or -1) for each band of
// the granule in the order its lines are coded.
template <typename Fn>
void ForEachBand(const Mp3State *mp, const Mp3GranuleInfo &gi, Fn fn) {
  const uint16_t *lb = MP3_BANDS_LONG[BandTable(mp)];
  const uint16_t *sb = ShortBands(mp);
  if (!IsShort(gi)) {
    for (uint32_t b = 0; b < 22; ++b)
      fn(lb[b], lb[b + 1] - lb[b], b, -1);
    return;
  }
  uint32_t firstShort = 0;
  if (gi.mixedBlock) {
    uint32_t longBands = mp->mpeg1 ? 8 : 6;
    for (uint32_t b = 0; b < longBands; ++b)
      fn(lb[b], lb[b + 1] - lb[b], b, -1);
    firstShort = 3;
  }
  for (uint32_t b = firstShort; b < 13; ++b) {
    uint32_t width = sb[b + 1] - sb[b];
    for (uint32_t w = 0; w < 3; ++w)
      fn(sb[b] * 3 + w * width, width, ShortSf(b, w), (int32_t)w);
  }
}

// ---- Scalefactors ---------------------------------------------------------------

const uint8_t SLEN[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                             {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

template <class B>
void ReadScalefactorsMpeg1(Mp3State *mp, B *bits, uint32_t gr, uint32_t ch) {
  Mp3GranuleInfo &gi = mp->side.gr[gr][ch];
  uint8_t *sf = mp->scalefac[ch];
  uint32_t slen1 = SLEN[0][gi.scalefacCompress & 15], slen2 = SLEN[1][gi.scalefacCompress & 15];
  if (IsShort(gi)) {
    uint32_t first = 0;
    if (gi.mixedBlock) {
      for (uint32_t b = 0; b < 8; ++b)
        sf[b] = (uint8_t)bits->Get(slen1);
      first = 3;
    }
    for (uint32_t b = first; b < 12; ++b)
      for (uint32_t w = 0; w < 3; ++w)
        sf[ShortSf(b, w)] = (uint8_t)bits->Get(b < 6 ? slen1 : slen2);
    for (uint32_t w = 0; w < 3; ++w)
      sf[ShortSf(12, w)] = 0;
    return;
  }
  static const uint8_t GROUP_START[5] = {0, 6, 11, 16, 21};
  for (uint32_t g = 0; g < 4; ++g) {
    if (gr == 1 && mp->side.scfsi[ch][g])
      continue;  // the first granule's values stand
    for (uint32_t b = GROUP_START[g]; b < GROUP_START[g + 1]; ++b)
      sf[b] = (uint8_t)bits->Get(g < 2 ? slen1 : slen2);
  }
  sf[21] = 0;
}

template <class B>
void ReadScalefactorsLsf(Mp3State *mp, B *bits, uint32_t ch) {
  Mp3GranuleInfo &gi = mp->side.gr[0][ch];
  uint32_t sfc = gi.scalefacCompress;
  uint32_t slen[4] = {}, layout;
  bool intensityRight = ch == 1 && (mp->modeExt & 1) && mp->mode == 1;
  gi.preflag = 0;
  if (!intensityRight) {
    if (sfc < 400) {
      slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2,
      slen[3] = sfc & 3, layout = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, layout = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3, slen[1] = sfc % 3, layout = 2;
      gi.preflag = 1;
    }
  } else {
    mp->intensityScale = sfc & 1;
    sfc >>= 1;
    if (sfc < 180) {
      slen[0] = sfc / 36, slen[1] = (sfc % 36) / 6, slen[2] = (sfc % 36) % 6, layout = 3;
    } else if (sfc < 244) {
      sfc -= 180;
      slen[0] = (sfc & 63) >> 4, slen[1] = (sfc & 15) >> 2, slen[2] = sfc & 3, layout = 4;
    } else {
      sfc -= 244;
      slen[0] = sfc / 3, slen[1] = sfc % 3, layout = 5;
    }
  }
  uint32_t kind = IsShort(gi) ? (gi.mixedBlock ? 2 : 1) : 0;
  uint8_t values[64], maxima[64];
  uint32_t count = 0;
  for (uint32_t p = 0; p < 4; ++p)
    for (uint32_t i = 0; i < MP3_LSF_PARTITIONS[layout][kind][p]; ++i) {
      values[count] = (uint8_t)bits->Get(slen[p]);
      maxima[count++] = (uint8_t)((1u << slen[p]) - 1);
    }
  uint8_t *sf = mp->scalefac[ch];
  uint8_t *mx = mp->scalefacMax;
  memset(sf, 0, sizeof(mp->scalefac[ch]));
  if (ch == 1)
    memset(mx, 0, sizeof(mp->scalefacMax));
  uint32_t next = 0;
  auto put = [&](uint32_t index) {
    if (next < count) {
      sf[index] = values[next];
      if (ch == 1)
        mx[index] = maxima[next];
      ++next;
    }
  };
  if (kind == 0) {
    for (uint32_t b = 0; b < 21; ++b)
      put(b);
  } else {
    uint32_t first = 0;
    if (kind == 2) {
      for (uint32_t b = 0; b < 6; ++b)
        put(b);
      first = 3;
    }
    for (uint32_t b = first; b < 12; ++b)
      for (uint32_t w = 0; w < 3; ++w)
        put(ShortSf(b, w));
  }
}

// ---- Huffman data --------------------------------------------------------------

// ReadHuffman from words of the reservoir: each pair or quadruple, with its
// linbits and signs (47 bits at most), comes from one word.
uint32_t ReadHuffmanFast(const Mp3GranuleInfo &gi, Bits<true> *bits, int32_t end, int32_t *values,
                         uint32_t bigEnd, uint32_t region1, uint32_t region2) {
  uint32_t i = 0;
  while (i < bigEnd) {
    uint32_t region = i < region1 ? 0 : i < region2 ? 1 : 2;
    uint32_t table = gi.tableSelect[region] & 31;
    uint32_t stop = region == 0 ? region1 : region == 1 ? region2 : bigEnd;
    if (stop > bigEnd)
      stop = bigEnd;
    if (!MP3_HUFF_SOURCES[table].lengths) {
      i = (stop + 1) & ~1u;  // pairs of zeros, i being even
      continue;
    }
    uint32_t linbits = MP3_HUFF_LINBITS[table];
    for (; i < stop; i += 2) {
      uint64_t word = bits->Peek57();
      uint32_t used;
      uint32_t payload = HuffDecodeWord(table, word, &used);
      int32_t x = (int32_t)(payload >> 4 & 15), y = (int32_t)(payload & 15);
      if (x == 15 && linbits) {
        x += (int32_t)(word << used >> (64 - linbits));
        used += linbits;
      }
      if (x) {
        x = word << used >> 63 ? -x : x;
        ++used;
      }
      if (y == 15 && linbits) {
        y += (int32_t)(word << used >> (64 - linbits));
        used += linbits;
      }
      if (y) {
        y = word << used >> 63 ? -y : y;
        ++used;
      }
      values[i] = x;
      values[i + 1] = y;
      bits->pos += (int32_t)used;
    }
  }
  const Count1Entry *quad = s_tables->count1[gi.count1Table ? 1 : 0];
  while (i + 4 <= 576 && bits->pos < end) {
    const Count1Entry &e = quad[bits->Peek(COUNT1_BITS)];
    bits->pos += e.length;
    // A quadruple that runs past the granule's data was never coded.
    if (bits->pos > end)
      break;
    for (uint32_t k = 0; k < 4; ++k)
      values[i + k] = e.values[k];
    i += 4;
  }
  return i;
}

// Fills values[] with the granule's quantised lines; returns how many were
// decoded (the rest are zero).
template <class B>
uint32_t ReadHuffman(const Mp3State *mp, const Mp3GranuleInfo &gi, B *bits, int32_t end,
                     int32_t *values) {
  memset(values, 0, sizeof(int32_t) * 576);
  const uint16_t *lb = MP3_BANDS_LONG[BandTable(mp)];
  uint32_t bigEnd = gi.bigValues * 2 > 576 ? 576 : gi.bigValues * 2;
  uint32_t region1, region2;
  if (gi.windowSwitching) {
    region1 = IsShort(gi) && !gi.mixedBlock ? ShortBands(mp)[3] * 3 : lb[8];
    region2 = 576;
  } else {
    uint32_t r1 = gi.region0Count + 1, r2 = gi.region0Count + gi.region1Count + 2;
    region1 = lb[r1 > 22 ? 22 : r1];
    region2 = lb[r2 > 22 ? 22 : r2];
  }
  uint32_t i = 0;
  if constexpr (B::FAST)
    return ReadHuffmanFast(gi, bits, end, values, bigEnd, region1, region2);
  while (i < bigEnd) {
    uint32_t region = i < region1 ? 0 : i < region2 ? 1 : 2;
    uint32_t table = gi.tableSelect[region] & 31;
    uint32_t x = 0, y = 0;
    if (MP3_HUFF_SOURCES[table].lengths) {
      uint32_t payload = HuffDecode(table, bits);
      x = payload >> 4 & 15, y = payload & 15;
      uint32_t linbits = MP3_HUFF_LINBITS[table];
      if (x == 15 && linbits)
        x += bits->Get(linbits);
      int32_t sx = x && bits->Get1() ? -1 : 1;
      if (y == 15 && linbits)
        y += bits->Get(linbits);
      int32_t sy = y && bits->Get1() ? -1 : 1;
      values[i] = sx * (int32_t)x;
      values[i + 1] = sy * (int32_t)y;
    }
    i += 2;
  }
  uint32_t quad = gi.count1Table ? 33 : 32;
  while (i + 4 <= 576 && bits->pos < end) {
    uint32_t v = HuffDecode(quad, bits);
    int32_t out[4];
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t bit = v >> (3 - k) & 1;
      out[k] = bit ? (bits->Get1() ? -1 : 1) : 0;
    }
    // A quadruple that runs past the granule's data was never coded.
    if (bits->pos > end)
      break;
    memcpy(values + i, out, sizeof(out));
    i += 4;
  }
  return i;
}

// ---- Requantisation --------------------------------------------------------------

MP3_AVX2 void RequantiseAvx2(const int32_t *values, const float *gains, uint32_t count,
                             float *xr);

void Requantise(Mp3State *mp, const Mp3GranuleInfo &gi, uint32_t ch, const int32_t *values,
                uint32_t count, bool fast) {
  float *xr = mp->lines[ch];
  memset(xr, 0, sizeof(mp->lines[ch]));
  const uint8_t *sf = mp->scalefac[ch];
  float sfMul = 0.5f * (1 + gi.scalefacScale);
  alignas(32) float gains[576];
  ForEachBand(mp, gi, [&](uint32_t start, uint32_t width, uint32_t sfIndex, int32_t w) {
    if (start >= count)
      return;
    double exponent = 0.25 * ((double)gi.globalGain - 210.0);
    if (w < 0) {
      uint32_t pre = gi.preflag ? MP3_PRETAB[sfIndex] : 0;
      exponent -= sfMul * (sf[sfIndex] + pre);
    } else {
      exponent -= 2.0 * gi.subblockGain[w] + sfMul * sf[sfIndex];
    }
    float gain = (float)exp2(exponent);
    uint32_t end = start + width > count ? count : start + width;
    if (fast) {
      for (uint32_t i = start; i < end; ++i)
        gains[i] = gain;
      return;
    }
    for (uint32_t i = start; i < end; ++i) {
      int32_t v = values[i];
      uint32_t a = (uint32_t)(v < 0 ? -v : v);
      if (a > 8207)
        a = 8207;
      float q = s_tables->pow43[a] * gain;
      xr[i] = v < 0 ? -q : q;
    }
  });
  if (fast)
    RequantiseAvx2(values, gains, count, xr);
  mp->nonZero[ch] = count;
}

// ---- Stereo ------------------------------------------------------------------------

void IntensityFactors(const Mp3State *mp, uint32_t pos, float *left, float *right) {
  if (mp->mpeg1) {
    if (pos >= 6) {
      *left = 1.0f, *right = 0.0f;
      return;
    }
    double ratio = tan(pos * M_PI / 12.0);
    *left = (float)(ratio / (1.0 + ratio));
    *right = (float)(1.0 / (1.0 + ratio));
    return;
  }
  double base = mp->intensityScale ? M_SQRT1_2 : pow(2.0, -0.25);
  if (!pos) {
    *left = *right = 1.0f;
  } else if (pos & 1) {
    *left = (float)pow(base, (pos + 1) / 2), *right = 1.0f;
  } else {
    *left = 1.0f, *right = (float)pow(base, pos / 2);
  }
}

void Stereo(Mp3State *mp, uint32_t gr) {
  const Mp3GranuleInfo &gi = mp->side.gr[gr][1];
  float *l = mp->lines[0], *r = mp->lines[1];
  bool ms = mp->mode == 1 && (mp->modeExt & 2);
  bool intensity = mp->mode == 1 && (mp->modeExt & 1);
  uint32_t used = mp->nonZero[0] > mp->nonZero[1] ? mp->nonZero[0] : mp->nonZero[1];
  bool done[576] = {};
  if (intensity) {
    // The intensity part starts above the right channel's last non-zero
    // band: per window for short bands, for the long part only when no
    // short window of the right channel has any.
    int32_t lastLong = -1, lastShort[3] = {-1, -1, -1};
    ForEachBand(mp, gi, [&](uint32_t start, uint32_t width, uint32_t sfIndex, int32_t w) {
      for (uint32_t i = start; i < start + width; ++i)
        if (r[i] != 0.0f) {
          if (w < 0)
            lastLong = (int32_t)sfIndex;
          else
            lastShort[w] = (int32_t)sfIndex;
          break;
        }
    });
    bool anyShort = lastShort[0] >= 0 || lastShort[1] >= 0 || lastShort[2] >= 0;
    ForEachBand(mp, gi, [&](uint32_t start, uint32_t width, uint32_t sfIndex, int32_t w) {
      if (w < 0 ? (anyShort || (int32_t)sfIndex <= lastLong) : (int32_t)sfIndex <= lastShort[w])
        return;
      // The last band has no scalefactor of its own: it takes the one below.
      uint32_t posIndex = sfIndex;
      if (w < 0 && sfIndex == 21)
        posIndex = 20;
      else if (w >= 0 && sfIndex >= ShortSf(12, 0))
        posIndex = sfIndex - 3;
      uint32_t pos = mp->scalefac[1][posIndex];
      uint32_t illegal = mp->mpeg1 ? 7 : mp->scalefacMax[posIndex];
      if (pos == illegal)
        return;
      float kl, kr;
      IntensityFactors(mp, pos, &kl, &kr);
      for (uint32_t i = start; i < start + width; ++i) {
        float v = l[i];
        l[i] = v * kl;
        r[i] = v * kr;
        done[i] = true;
      }
      if (start + width > used)
        used = start + width;
    });
  }
  if (ms) {
    for (uint32_t i = 0; i < used; ++i) {
      if (done[i])
        continue;
      float m = l[i], s = r[i];
      l[i] = (m + s) * (float)M_SQRT1_2;
      r[i] = (m - s) * (float)M_SQRT1_2;
    }
  }
  mp->nonZero[0] = mp->nonZero[1] = used;
}

// ---- Reordering, alias reduction and the hybrid filterbank -----------------------

// Short-block lines go from coded order (band, window, line) to subband
// order: subband, window, the six lines of the window.
void Reorder(Mp3State *mp, const Mp3GranuleInfo &gi, uint32_t ch) {
  if (!IsShort(gi))
    return;
  float *xr = mp->lines[ch];
  float out[576];
  memcpy(out, xr, sizeof(out));
  const uint16_t *sb = ShortBands(mp);
  uint32_t first = gi.mixedBlock ? 3 : 0;
  for (uint32_t b = first; b < 13; ++b) {
    uint32_t width = sb[b + 1] - sb[b];
    for (uint32_t w = 0; w < 3; ++w)
      for (uint32_t j = 0; j < width; ++j) {
        uint32_t f = sb[b] + j;
        out[(f / 6) * 18 + w * 6 + f % 6] = xr[sb[b] * 3 + w * width + j];
      }
  }
  memcpy(xr, out, sizeof(out));
}

void AliasReduce(Mp3State *mp, const Mp3GranuleInfo &gi, uint32_t ch) {
  if (IsShort(gi) && !gi.mixedBlock)
    return;
  uint32_t boundaries = IsShort(gi) ? 1 : 31;
  float *xr = mp->lines[ch];
  for (uint32_t sb = 1; sb <= boundaries; ++sb)
    for (uint32_t i = 0; i < 8; ++i) {
      float lo = xr[18 * sb - 1 - i], hi = xr[18 * sb + i];
      xr[18 * sb - 1 - i] = lo * s_tables->aliasCs[i] - hi * s_tables->aliasCa[i];
      xr[18 * sb + i] = hi * s_tables->aliasCs[i] + lo * s_tables->aliasCa[i];
    }
}

void ImdctLong(const float *in, const float *window, float *overlap, float *out) {
  float z[36];
  for (uint32_t i = 0; i < 36; ++i) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < 18; ++k)
      sum += in[k] * s_tables->imdctLong[i][k];
    z[i] = sum * window[i];
  }
  for (uint32_t i = 0; i < 18; ++i) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

void ImdctShort(const float *in, float *overlap, float *out) {
  float z[36] = {};
  const float *window = s_tables->windows[2];
  for (uint32_t w = 0; w < 3; ++w)
    for (uint32_t i = 0; i < 12; ++i) {
      float sum = 0.0f;
      for (uint32_t k = 0; k < 6; ++k)
        sum += in[w * 6 + k] * s_tables->imdctShort[i][k];
      z[6 + 6 * w + i] += sum * window[i];
    }
  for (uint32_t i = 0; i < 18; ++i) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

int16_t ToSample(float v) {
  float scaled = v * 32768.0f;
  if (scaled >= 32767.0f)
    return 32767;
  if (scaled <= -32768.0f)
    return -32768;
  return (int16_t)lrintf(scaled);
}

// The 18 time slots of one channel's granule through the polyphase
// filterbank into the PCM buffer.
void Synthesise(Mp3State *mp, uint32_t ch, float (*slots)[32], int16_t *pcm, uint32_t stride) {
  for (uint32_t t = 0; t < 18; ++t) {
    mp->synthOffset[ch] = (mp->synthOffset[ch] + 15) & 15;
    float *v = mp->synth[ch][mp->synthOffset[ch]];
    for (uint32_t i = 0; i < 64; ++i) {
      float sum = 0.0f;
      for (uint32_t k = 0; k < 32; ++k)
        sum += s_tables->matrix[i][k] * slots[t][k];
      v[i] = sum;
    }
    for (uint32_t j = 0; j < 32; ++j) {
      float sum = 0.0f;
      for (uint32_t i = 0; i < 8; ++i) {
        const float *even = mp->synth[ch][(mp->synthOffset[ch] + 2 * i) & 15];
        const float *odd = mp->synth[ch][(mp->synthOffset[ch] + 2 * i + 1) & 15];
        sum += even[j] * s_tables->synthWindow[64 * i + j];
        sum += odd[32 + j] * s_tables->synthWindow[64 * i + 32 + j];
      }
      pcm[(t * 32 + j) * stride] = ToSample(sum);
    }
  }
}

// ---- Requantisation and the filterbank in 256-bit vectors ----------------------
// Each output is the same sum as in the functions above, its terms taken in
// the same order: the vectors run across outputs, never along a sum. Sums
// start from their first term rather than from zero and leave out zero
// terms, which differs only in the sign of a zero (every value is finite),
// and that never reaches a sample.

MP3_AVX2 void ClearUpperState() { _mm256_zeroupper(); }

// Outputs 8 * o to 8 * o + 7 from the distinct rows' sums.
MP3_AVX2 inline __m256 GatherRows(const RowMap &map, const float *rows, uint32_t o) {
  __m256 r = _mm256_permutevar8x32_ps(_mm256_load_ps(rows + 8 * map.gatherGroup[o][0]),
                                      _mm256_load_si256((const __m256i *)map.gatherIndex[o][0]));
  for (uint32_t n = 1; n < map.gatherCount[o]; ++n) {
    __m256 more = _mm256_permutevar8x32_ps(_mm256_load_ps(rows + 8 * map.gatherGroup[o][n]),
                                           _mm256_load_si256((const __m256i *)map.gatherIndex[o][n]));
    r = _mm256_blendv_ps(r, more, _mm256_load_ps((const float *)map.gatherMask[o][n]));
  }
  return _mm256_xor_ps(r, _mm256_load_ps((const float *)map.gatherSign[o]));
}

template <uint32_t GROUPS>
MP3_AVX2 void ImdctLongAvx2(const float *in, const float *window, float *overlap, float *out) {
  const float(*t)[40] = s_tables->imdctLongT;
  uint32_t terms = 18;
  while (terms > 1 && in[terms - 1] == 0.0f)
    --terms;  // zero terms add nothing
  __m256 acc[GROUPS];
  __m256 x = _mm256_set1_ps(in[0]);
  #pragma GCC unroll 8
  for (uint32_t g = 0; g < GROUPS; ++g)
    acc[g] = _mm256_mul_ps(x, _mm256_load_ps(t[0] + 8 * g));
  for (uint32_t k = 1; k < terms; ++k) {
    x = _mm256_set1_ps(in[k]);
    #pragma GCC unroll 8
    for (uint32_t g = 0; g < GROUPS; ++g)
      acc[g] = _mm256_add_ps(acc[g], _mm256_mul_ps(x, _mm256_load_ps(t[k] + 8 * g)));
  }
  alignas(32) float rows[GROUPS * 8];
  #pragma GCC unroll 8
  for (uint32_t g = 0; g < GROUPS; ++g)
    _mm256_store_ps(rows + 8 * g, acc[g]);
  // A negated row's product with the window is the negated product.
  alignas(32) float z[40];
  for (uint32_t o = 0; o < 5; ++o)
    _mm256_store_ps(z + 8 * o, _mm256_mul_ps(GatherRows(s_tables->imdctLongMap, rows, o),
                                             _mm256_load_ps(window + 8 * o)));
  for (uint32_t i = 0; i < 18; ++i) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

MP3_AVX2 void ImdctShortAvx2(const float *in, float *overlap, float *out) {
  const float(*t)[16] = s_tables->imdctShortT;
  const float *window = s_tables->windows[2];
  alignas(32) float z[48] = {};
  for (uint32_t w = 0; w < 3; ++w) {
    __m256 x = _mm256_set1_ps(in[w * 6]);
    __m256 a0 = _mm256_mul_ps(x, _mm256_load_ps(t[0]));
    __m256 a1 = _mm256_mul_ps(x, _mm256_load_ps(t[0] + 8));
    for (uint32_t k = 1; k < 6; ++k) {
      x = _mm256_set1_ps(in[w * 6 + k]);
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(x, _mm256_load_ps(t[k])));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(x, _mm256_load_ps(t[k] + 8)));
    }
    // Lines 12-15 of the window are zero: they add nothing.
    float *dst = z + 6 + 6 * w;
    _mm256_storeu_ps(dst, _mm256_add_ps(_mm256_loadu_ps(dst),
                                        _mm256_mul_ps(a0, _mm256_load_ps(window))));
    _mm256_storeu_ps(dst + 8, _mm256_add_ps(_mm256_loadu_ps(dst + 8),
                                            _mm256_mul_ps(a1, _mm256_load_ps(window + 8))));
  }
  for (uint32_t i = 0; i < 18; ++i) {
    out[i] = z[i] + overlap[i];
    overlap[i] = z[18 + i];
  }
}

// Requantise's lines by eight, from each line's band gain (the lines past
// count being zero).
MP3_AVX2 void RequantiseAvx2(const int32_t *values, const float *gains, uint32_t count,
                             float *xr) {
  for (uint32_t i = 0; i < count; i += 8) {
    __m256i v = _mm256_loadu_si256((const __m256i *)(values + i));
    __m256i a = _mm256_min_epu32(_mm256_abs_epi32(v), _mm256_set1_epi32(8207));
    __m256 q = _mm256_mul_ps(_mm256_i32gather_ps(s_tables->pow43, a, 4), _mm256_load_ps(gains + i));
    __m256i past = _mm256_cmpgt_epi32(_mm256_set1_epi32((int32_t)(i + 8 - count)),
                                      _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    // a negative line flips the product's sign, as -q does
    q = _mm256_xor_ps(q, _mm256_castsi256_ps(_mm256_and_si256(v, _mm256_set1_epi32(INT32_MIN))));
    q = _mm256_andnot_ps(_mm256_castsi256_ps(past), q);
    _mm256_storeu_ps(xr + i, q);
  }
}

// Eight samples to 16 bits as ToSample rounds and clamps them (a NaN, which
// the scalar conversion truncates from its indefinite value, gives 0).
MP3_AVX2 __m256i ToSamplesAvx2(__m256 v) {
  __m256 scaled = _mm256_mul_ps(v, _mm256_set1_ps(32768.0f));
  __m256i r = _mm256_cvtps_epi32(scaled);
  __m256 high = _mm256_cmp_ps(scaled, _mm256_set1_ps(32767.0f), _CMP_GE_OQ);
  __m256 low = _mm256_cmp_ps(scaled, _mm256_set1_ps(-32768.0f), _CMP_LE_OQ);
  __m256 number = _mm256_cmp_ps(scaled, scaled, _CMP_ORD_Q);
  r = _mm256_blendv_epi8(r, _mm256_set1_epi32(32767), _mm256_castps_si256(high));
  r = _mm256_blendv_epi8(r, _mm256_set1_epi32(-32768), _mm256_castps_si256(low));
  return _mm256_and_si256(r, _mm256_castps_si256(number));
}

template <uint32_t GROUPS>
MP3_AVX2 void SynthesiseAvx2(Mp3State *mp, uint32_t ch, float (*slots)[32], int16_t *pcm,
                             uint32_t stride) {
  const DecodeTables &tb = *s_tables;
  alignas(32) float rows[GROUPS * 8];
  alignas(32) int16_t samples[32];
  for (uint32_t t = 0; t < 18; ++t) {
    uint32_t offset = mp->synthOffset[ch] = (mp->synthOffset[ch] + 15) & 15;
    float *v = mp->synth[ch][offset];
    const float *s = slots[t];
    // Zero terms add nothing to a sum (beyond the sign of a zero), so the
    // subbands above the last sounding one are left out.
    uint32_t sounding = 0;
    for (uint32_t q = 0; q < 4; ++q) {
      __m256 nonZero = _mm256_cmp_ps(_mm256_loadu_ps(s + 8 * q), _mm256_setzero_ps(), _CMP_NEQ_UQ);
      sounding |= (uint32_t)_mm256_movemask_ps(nonZero) << 8 * q;
    }
    uint32_t terms = sounding ? 32 - __builtin_clz(sounding) : 1;
    __m256 acc[GROUPS];
    __m256 x = _mm256_set1_ps(s[0]);
    #pragma GCC unroll 8
    for (uint32_t g = 0; g < GROUPS; ++g)
      acc[g] = _mm256_mul_ps(_mm256_load_ps(tb.matrixT[0] + 8 * g), x);
    for (uint32_t k = 1; k < terms; ++k) {
      x = _mm256_set1_ps(s[k]);
      #pragma GCC unroll 8
      for (uint32_t g = 0; g < GROUPS; ++g)
        acc[g] = _mm256_add_ps(acc[g], _mm256_mul_ps(_mm256_load_ps(tb.matrixT[k] + 8 * g), x));
    }
    #pragma GCC unroll 8
    for (uint32_t g = 0; g < GROUPS; ++g)
      _mm256_store_ps(rows + 8 * g, acc[g]);
    for (uint32_t o = 0; o < 8; ++o)
      _mm256_storeu_ps(v + 8 * o, GatherRows(tb.matrixMap, rows, o));

    __m256i out[4];
    #pragma GCC unroll 8
    for (uint32_t g = 0; g < 4; ++g) {
      __m256 sum = _mm256_setzero_ps();
      for (uint32_t i = 0; i < 8; ++i) {
        const float *even = mp->synth[ch][(offset + 2 * i) & 15] + 8 * g;
        const float *odd = mp->synth[ch][(offset + 2 * i + 1) & 15] + 32 + 8 * g;
        const float *w = tb.synthWindow + 64 * i + 8 * g;
        __m256 a = _mm256_mul_ps(_mm256_loadu_ps(even), _mm256_load_ps(w));
        sum = i ? _mm256_add_ps(sum, a) : a;
        sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(odd), _mm256_load_ps(w + 32)));
      }
      out[g] = ToSamplesAvx2(sum);
    }
    __m256i lo = _mm256_permute4x64_epi64(_mm256_packs_epi32(out[0], out[1]), 0xD8);
    __m256i hi = _mm256_permute4x64_epi64(_mm256_packs_epi32(out[2], out[3]), 0xD8);
    int16_t *dst = pcm + t * 32 * stride;
    if (stride == 1) {
      _mm256_storeu_si256((__m256i *)dst, lo);
      _mm256_storeu_si256((__m256i *)(dst + 16), hi);
    } else {
      _mm256_store_si256((__m256i *)samples, lo);
      _mm256_store_si256((__m256i *)(samples + 16), hi);
      for (uint32_t j = 0; j < 32; ++j)
        dst[j * stride] = samples[j];
    }
  }
}

void ImdctLongFast(const float *in, const float *window, float *overlap, float *out) {
  switch (s_tables->imdctLongMap.groups) {
  case 2:
    return ImdctLongAvx2<2>(in, window, overlap, out);
  case 3:
    return ImdctLongAvx2<3>(in, window, overlap, out);
  case 4:
    return ImdctLongAvx2<4>(in, window, overlap, out);
  default:
    return ImdctLongAvx2<5>(in, window, overlap, out);
  }
}

void SynthesiseFast(Mp3State *mp, uint32_t ch, float (*slots)[32], int16_t *pcm, uint32_t stride) {
  switch (s_tables->matrixMap.groups) {
  case 5:
    return SynthesiseAvx2<5>(mp, ch, slots, pcm, stride);
  case 6:
    return SynthesiseAvx2<6>(mp, ch, slots, pcm, stride);
  case 7:
    return SynthesiseAvx2<7>(mp, ch, slots, pcm, stride);
  default:
    return SynthesiseAvx2<8>(mp, ch, slots, pcm, stride);
  }
}

void Hybrid(Mp3State *mp, const Mp3GranuleInfo &gi, uint32_t ch, uint32_t bound, bool fast,
            int16_t *pcm) {
  float slots[18][32];
  float out[18];
  for (uint32_t sb = 0; sb < 32; ++sb) {
    float *overlap = mp->overlap[ch][sb];
    const float *in = mp->lines[ch] + sb * 18;
    if (sb >= bound) {
      // Silence in, so the output is the previous overlap.
      memcpy(out, overlap, sizeof(out));
      memset(overlap, 0, sizeof(float) * 18);
    } else if (IsShort(gi) && !(gi.mixedBlock && sb < 2)) {
      if (fast)
        ImdctShortAvx2(in, overlap, out);
      else
        ImdctShort(in, overlap, out);
    } else {
      uint32_t type = gi.windowSwitching && !(gi.mixedBlock && sb < 2) ? gi.blockType & 3 : 0;
      const float *window = s_tables->windows[type == 2 ? 0 : type];
      if (fast)
        ImdctLongFast(in, window, overlap, out);
      else
        ImdctLong(in, window, overlap, out);
    }
    for (uint32_t t = 0; t < 18; ++t)
      slots[t][sb] = (sb & 1) && (t & 1) ? -out[t] : out[t];
  }
  if (fast)
    SynthesiseFast(mp, ch, slots, pcm, mp->channels);
  else
    Synthesise(mp, ch, slots, pcm, mp->channels);
}

// The granules of a frame whose main data starts at bit start of the
// reservoir; returns the bit position after them.
template <bool FAST>
int32_t DecodeGranules(Mp3State *mp, int32_t start) {
  Bits<FAST> bits = {mp->reservoir, start * 8};
  int32_t values[576];
  for (uint32_t gr = 0; gr < mp->granules; ++gr) {
    for (uint32_t ch = 0; ch < mp->channels; ++ch) {
      Mp3GranuleInfo &gi = mp->side.gr[gr][ch];
      int32_t end = bits.pos + (int32_t)gi.part23Length;
      if (mp->mpeg1)
        ReadScalefactorsMpeg1(mp, &bits, gr, ch);
      else
        ReadScalefactorsLsf(mp, &bits, ch);
      uint32_t count = ReadHuffman(mp, gi, &bits, end, values);
      Requantise(mp, gi, ch, values, count, s_tables->fastAvx2 && !s_plain);
      bits.pos = end;
    }
    if (mp->channels == 2)
      Stereo(mp, gr);
    uint32_t used = 0;
    for (uint32_t ch = 0; ch < mp->channels; ++ch)
      if (mp->nonZero[ch] > used)
        used = mp->nonZero[ch];
    // Subbands above the last non-zero line are silent; alias reduction
    // can carry a line one subband up. Short lines move between subbands
    // when reordered, so short granules transform them all.
    uint32_t longBound = used ? (used - 1) / 18 + 2 : 2;
    if (longBound > 32)
      longBound = 32;
    for (uint32_t ch = 0; ch < mp->channels; ++ch) {
      const Mp3GranuleInfo &gi = mp->side.gr[gr][ch];
      uint32_t bound = IsShort(gi) ? 32 : longBound;
      Reorder(mp, gi, ch);
      AliasReduce(mp, gi, ch);
      Hybrid(mp, gi, ch, bound, s_tables->fastAvx2 && !s_plain,
             mp->pcm + gr * 576 * mp->channels + ch);
    }
  }
  return bits.pos;
}

// Maps rows (at most 64) of the row-major table onto its distinct rows and
// writes those, transposed and zero-padded, at transposed (stride columns
// apart, stride at least the distinct rows rounded up to eight).
void BuildRowMap(const float *table, uint32_t rows, uint32_t cols, RowMap *map, float *transposed,
                 uint32_t stride) {
  uint32_t distinct[64], count = 0;
  uint32_t rowOf[64] = {}, signOf[64] = {};
  for (uint32_t i = 0; i < rows; ++i) {
    uint32_t found = count, sign = 0;
    for (uint32_t r = 0; r < count && found == count; ++r)
      for (uint32_t flip : {0u, 0x80000000u}) {
        bool same = true;
        for (uint32_t k = 0; k < cols && same; ++k) {
          uint32_t a, b;
          memcpy(&a, table + i * cols + k, 4);
          memcpy(&b, table + distinct[r] * cols + k, 4);
          same = a == (b ^ flip);
        }
        if (same) {
          found = r, sign = flip;
          break;
        }
      }
    if (found == count)
      distinct[count++] = i;
    rowOf[i] = found, signOf[i] = sign;
  }
  map->groups = (count + 7) / 8;
  // Lanes past the last row take row 0: what they hold is never used.
  for (uint32_t o = 0; o < 8; ++o) {
    uint32_t &n = map->gatherCount[o];
    n = 0;
    for (uint32_t lane = 0; lane < 8; ++lane) {
      uint32_t row = rowOf[8 * o + lane];
      uint32_t slot = 0;
      while (slot < n && map->gatherGroup[o][slot] != row / 8)
        ++slot;
      if (slot == n) {
        map->gatherGroup[o][n++] = row / 8;
        memset(map->gatherIndex[o][slot], 0, sizeof(map->gatherIndex[o][slot]));
        memset(map->gatherMask[o][slot], 0, sizeof(map->gatherMask[o][slot]));
      }
      map->gatherIndex[o][slot][lane] = (int32_t)(row % 8);
      map->gatherMask[o][slot][lane] = -1;
      map->gatherSign[o][lane] = signOf[8 * o + lane];
    }
  }
  memset(transposed, 0, sizeof(float) * cols * stride);
  for (uint32_t k = 0; k < cols; ++k)
    for (uint32_t r = 0; r < count; ++r)
      transposed[k * stride + r] = table[distinct[r] * cols + k];
}

}  // namespace

// ---------------------------------------------------------------------------

void Mp3BuildDecodeTables() {
  if (s_tables)
    return;
  s_tables = new DecodeTables;
  for (uint32_t t = 0; t < 34; ++t)
    BuildTree(s_tables->huff[t], MP3_HUFF_SOURCES[t], t >= 32);
  // The lookup tables and the vector layouts are built before the paths
  // that use them are enabled; a table that did not fit leaves the path off.
  uint32_t used = 0;
  bool fits = true;
  for (uint32_t t = 0; t < 34 && fits; ++t) {
    s_tables->huffRoot[t] = used;
    used += 1u << HUFF_ROOT_BITS;
    fits = used <= HUFF_MAX_LOOKUP &&
           FillLookup(s_tables->huff[t], 0, HUFF_ROOT_BITS, s_tables->huffRoot[t], &used);
  }
  // A count1 code has at most 6 bits and 4 signs; walk the tree for each
  // bit pattern as ReadHuffman does.
  for (uint32_t t = 0; t < 2; ++t)
    for (uint32_t p = 0; p < 1u << COUNT1_BITS; ++p) {
      uint8_t bytes[8] = {(uint8_t)(p >> 2), (uint8_t)(p << 6)};
      Bits<false> walk = {bytes, 0};
      uint32_t v = HuffDecode(32 + t, &walk);
      Count1Entry &e = s_tables->count1[t][p];
      for (uint32_t k = 0; k < 4; ++k)
        e.values[k] = (int8_t)(v >> (3 - k) & 1 ? (walk.Get1() ? -1 : 1) : 0);
      e.length = (uint32_t)walk.pos;
      fits = fits && walk.pos <= (int32_t)COUNT1_BITS;
    }
  s_tables->fastBits = fits;
  for (uint32_t i = 0; i < 8208; ++i)
    s_tables->pow43[i] = (float)pow((double)i, 4.0 / 3.0);
  for (uint32_t i = 0; i < 36; ++i)
    for (uint32_t k = 0; k < 18; ++k)
      s_tables->imdctLong[i][k] = (float)cos(M_PI / 72.0 * (2 * i + 1 + 18) * (2 * k + 1));
  for (uint32_t i = 0; i < 12; ++i)
    for (uint32_t k = 0; k < 6; ++k)
      s_tables->imdctShort[i][k] = (float)cos(M_PI / 24.0 * (2 * i + 1 + 6) * (2 * k + 1));
  memset(s_tables->windows, 0, sizeof(s_tables->windows));
  for (uint32_t i = 0; i < 36; ++i) {
    double normal = sin((i + 0.5) * M_PI / 36.0);
    s_tables->windows[0][i] = (float)normal;
    s_tables->windows[1][i] = (float)(i < 18   ? normal
                                      : i < 24 ? 1.0
                                      : i < 30 ? sin((i - 18 + 0.5) * M_PI / 12.0)
                                               : 0.0);
    s_tables->windows[3][i] = (float)(i < 6    ? 0.0
                                      : i < 12 ? sin((i - 6 + 0.5) * M_PI / 12.0)
                                      : i < 18 ? 1.0
                                               : normal);
    s_tables->windows[2][i] = i < 12 ? (float)sin((i + 0.5) * M_PI / 12.0) : 0.0f;
  }
  for (uint32_t i = 0; i < 64; ++i)
    for (uint32_t k = 0; k < 32; ++k)
      s_tables->matrix[i][k] = (float)cos((16 + i) * (2 * k + 1) * M_PI / 64.0);
  // The window's second half mirrors the first; its sign alternates every
  // 64 coefficients.
  for (uint32_t i = 0; i < 512; ++i) {
    int32_t base = MP3_WINDOW_BASE[i <= 256 ? i : 512 - i];
    double sign = (i >> 6) & 1 ? -1.0 : 1.0;
    s_tables->synthWindow[i] = (float)(sign * base / 65536.0);
  }
  memset(s_tables->imdctShortT, 0, sizeof(s_tables->imdctShortT));
  for (uint32_t k = 0; k < 6; ++k)
    for (uint32_t i = 0; i < 12; ++i)
      s_tables->imdctShortT[k][i] = s_tables->imdctShort[i][k];
  BuildRowMap(&s_tables->imdctLong[0][0], 36, 18, &s_tables->imdctLongMap,
              &s_tables->imdctLongT[0][0], 40);
  BuildRowMap(&s_tables->matrix[0][0], 64, 32, &s_tables->matrixMap, &s_tables->matrixT[0][0], 64);
  s_tables->fastAvx2 = (CpuFeatures() & CPU_AVX2) != 0;
  static const double ALIAS[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (uint32_t i = 0; i < 8; ++i) {
    double norm = sqrt(1.0 + ALIAS[i] * ALIAS[i]);
    s_tables->aliasCs[i] = (float)(1.0 / norm);
    s_tables->aliasCa[i] = (float)(ALIAS[i] / norm);
  }
}

void Mp3UsePlainDecoder(bool plain) { s_plain = plain; }

void Mp3FreeDecodeTables() {
  delete s_tables;
  s_tables = nullptr;
}

bool Mp3DecodeFrame(Mp3State *mp) {
  // Bit reservoir: make room, append this frame's main data, and find where
  // its audio starts.
  if (mp->resWrite + mp->mainDataBytes >= MP3_RESERVOIR_BYTES - 4) {
    memmove(mp->reservoir, mp->reservoir + MP3_RESERVOIR_BYTES / 2, MP3_RESERVOIR_BYTES / 2);
    mp->resWrite -= MP3_RESERVOIR_BYTES / 2;
    mp->bitPos -= MP3_RESERVOIR_BYTES / 2 * 8;
  }
  uint32_t oldWrite = mp->resWrite;
  uint32_t available = mp->pos < mp->size ? mp->size - mp->pos : 0;
  uint32_t copy = available < mp->mainDataBytes ? available : mp->mainDataBytes;
  memcpy(mp->reservoir + oldWrite, mp->data + mp->pos, copy);
  memset(mp->reservoir + oldWrite + copy, 0, mp->mainDataBytes - copy);
  mp->pos += mp->mainDataBytes;
  mp->resWrite += mp->mainDataBytes;
  mp->pcmBytes = 0;
  mp->pcmDelivered = 0;
  int32_t start = (int32_t)oldWrite - (int32_t)mp->side.mainDataBegin;
  if (start < 0)
    return true;  // the reservoir does not reach back that far: no samples

  if (s_tables->fastAvx2 && !s_plain)
    ClearUpperState();  // legacy SSE below runs at full speed whatever ran before
  if (s_tables->fastBits && !s_plain)
    mp->bitPos = DecodeGranules<true>(mp, start);
  else
    mp->bitPos = DecodeGranules<false>(mp, start);
  mp->pcmBytes = mp->granules * 576 * mp->channels * 2;
  return true;
}
