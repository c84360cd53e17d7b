// Band converters: coverage to texels through a ramp, one class for each
// {bytes per pixel, effect}. They register before main and unlink at exit.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/cpu.h"
#include "base/rtl/log.h"
#include "engine/gr/fnt/fnt_internal.h"

namespace {

struct Registration {
  uint32_t key;
  FontConverter *conv;
  Registration *next;
};
Registration *s_head;
// The CPU features the converters may use; tests narrow them.
uint32_t s_features = CpuFeatures();

uint32_t Key(uint32_t bytesPerPixel, uint32_t effects) {
  return (effects << 2) ^ bytesPerPixel;
}

template <uint32_t BYTES>
void Store(uint8_t *dst, uint32_t texel) {
  if constexpr (std::endian::native == std::endian::little && BYTES != 3) {
    // One store: byte by byte, each store waits on the one before it.
    using Word = std::conditional_t<BYTES == 1, uint8_t,
                                    std::conditional_t<BYTES == 2, uint16_t, uint32_t>>;
    Word word = (Word)texel;
    memcpy(dst, &word, BYTES);
  } else {
    for (uint32_t k = 0; k < BYTES; ++k)
      dst[k] = (uint8_t)(texel >> (8 * k));
  }
}

uint32_t Row(uint32_t row, uint8_t v) {
  return row * 256 + v;
}

#if defined(__x86_64__)
#define FONT_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The low and high bytes of a ramp row's texels, for the byte permutes.
struct RampPlanes {
  alignas(64) uint8_t plane[2][256];
};

// The masked forms: the plain ones start from an undefined value, which
// the compiler takes for one used uninitialised.
FONT_VBMI void SplitRamp(const uint32_t *ramp, RampPlanes *planes) {
  const __mmask16 all = 0xFFFF;
  for (uint32_t i = 0; i < 256; i += 16) {
    __m512i texels = _mm512_loadu_si512(ramp + i);
    _mm_store_si128(reinterpret_cast<__m128i *>(planes->plane[0] + i),
                    _mm512_maskz_cvtepi32_epi8(all, texels));
    _mm_store_si128(reinterpret_cast<__m128i *>(planes->plane[1] + i),
                    _mm512_maskz_cvtepi32_epi8(all, _mm512_maskz_srli_epi32(all, texels, 8)));
  }
}

// A 256-entry byte table as four registers; the byte permute looks up 128
// entries at once, the coverage's top bit picks the half.
struct Table256 {
  __m512i low0, low1, high0, high1;
};

FONT_VBMI inline Table256 LoadTable(const uint8_t *table) {
  return {_mm512_load_si512(table), _mm512_load_si512(table + 64),
          _mm512_load_si512(table + 128), _mm512_load_si512(table + 192)};
}

FONT_VBMI inline __m512i Look(const Table256 &t, __m512i c) {
  __m512i low = _mm512_permutex2var_epi8(t.low0, c, t.low1);
  __m512i high = _mm512_permutex2var_epi8(t.high0, c, t.high1);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(c), low, high);
}

// The texel-alone effects for one- and two-byte texels on byte permutes:
// sixty-four texels a step without a branch, the row's end by masks. The
// inverse effect looks up 255 - coverage.
template <uint32_t BYTES, bool INVERSE>
FONT_VBMI void ConvertRowsVbmi(uint8_t *dst, size_t dstPitch, const uint8_t *src, Coord2u dims,
                               const uint32_t *ramp) {
  RampPlanes planes;
  SplitRamp(ramp, &planes);
  const Table256 low = LoadTable(planes.plane[0]);
  const Table256 high = LoadTable(planes.plane[1]);
  const __m512i flip = _mm512_set1_epi8(INVERSE ? -1 : 0);
  const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (uint32_t y = 0; y < dims.y; ++y, dst += dstPitch, src += dims.x) {
    for (uint32_t x = 0; x < dims.x; x += 64) {
      uint32_t n = std::min(dims.x - x, 64u);
      __mmask64 take = n == 64 ? ~0ull : (1ull << n) - 1;
      __m512i c = _mm512_xor_si512(_mm512_maskz_loadu_epi8(take, src + x), flip);
      __m512i texLow = Look(low, c);
      uint8_t *out = dst + BYTES * x;
      if constexpr (BYTES == 1) {
        _mm512_mask_storeu_epi8(out, take, texLow);
      } else {
        __m512i texHigh = Look(high, c);
        // Byte pairs interleave within 128-bit lanes; the lanes are put
        // back in order.
        __m512i a = _mm512_unpacklo_epi8(texLow, texHigh);
        __m512i b = _mm512_unpackhi_epi8(texLow, texHigh);
        __m512i first = _mm512_permutex2var_epi64(a, firstHalf, b);
        __m512i second = _mm512_permutex2var_epi64(a, secondHalf, b);
        _mm512_mask_storeu_epi16(out, (__mmask32)take, first);
        _mm512_mask_storeu_epi16(out + 64, (__mmask32)(take >> 32), second);
      }
    }
  }
}

#define FONT_AVX2 __attribute__((target("avx2")))

// One byte of a ramp row's texels (a plane) for 16-entry byte shuffles.
// Most rows have planes that are one value throughout (the colour of
// plain text) or that follow the coverage's high nibble alone; those take
// no or one shuffle. Any other plane is a 256-entry table: a shuffle
// yields 0 where its index has the top bit set, and coverage c plus
// 0x70 - 16k (unsigned, saturating) keeps its low nibble and has the top
// bit clear just where c < 16 (k + 1), so the shuffle of k answers for the
// sixteen-blocks 0..k. Block k holds the table's block k xored with block
// k + 1 (the last of a half as it is), so the xor of the answers is the
// block of c alone. The upper half takes c xor 0x80 the same way.
enum class PlaneKind { ONE_VALUE, BY_HIGH_NIBBLE, TABLE };

struct PlaneAvx2 {
  PlaneKind kind;
  __m256i block[16];
};

FONT_AVX2 void SplitRampAvx2(const uint32_t *ramp, uint32_t shift, PlaneAvx2 *p) {
  alignas(16) uint8_t bytes[256];
  bool oneValue = true, byHighNibble = true;
  for (uint32_t i = 0; i < 256; ++i) {
    bytes[i] = (uint8_t)(ramp[i] >> shift);
    oneValue &= bytes[i] == bytes[0];
    byHighNibble &= bytes[i] == bytes[i & 0xF0];
  }
  if (oneValue || byHighNibble) {
    alignas(16) uint8_t byNibble[16];
    for (uint32_t k = 0; k < 16; ++k)
      byNibble[k] = bytes[16 * k];
    p->kind = oneValue ? PlaneKind::ONE_VALUE : PlaneKind::BY_HIGH_NIBBLE;
    p->block[0] = oneValue ? _mm256_set1_epi8((char)bytes[0])
                           : _mm256_broadcastsi128_si256(
                                 _mm_load_si128(reinterpret_cast<const __m128i *>(byNibble)));
    return;
  }
  p->kind = PlaneKind::TABLE;
  for (uint32_t k = 0; k < 16; ++k) {
    __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k));
    if (k % 8 != 7)
      b = _mm_xor_si128(b, _mm_load_si128(reinterpret_cast<const __m128i *>(bytes + 16 * k + 16)));
    p->block[k] = _mm256_broadcastsi128_si256(b);
  }
}

// The plane's bytes for 32 coverage bytes.
FONT_AVX2 inline __m256i LookAvx2(const PlaneAvx2 &p, __m256i c) {
  if (p.kind == PlaneKind::ONE_VALUE)
    return p.block[0];
  if (p.kind == PlaneKind::BY_HIGH_NIBBLE) {
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), _mm256_set1_epi8(0x0F));
    return _mm256_shuffle_epi8(p.block[0], high);
  }
  const __m256i upper = _mm256_xor_si256(c, _mm256_set1_epi8((char)0x80));
  __m256i a = _mm256_setzero_si256(), b = a;
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) {
    const __m256i bias = _mm256_set1_epi8((char)(0x70 - 16 * k));
    a = _mm256_xor_si256(a, _mm256_shuffle_epi8(p.block[k], _mm256_adds_epu8(c, bias)));
    b = _mm256_xor_si256(b, _mm256_shuffle_epi8(p.block[k + 8], _mm256_adds_epu8(upper, bias)));
  }
  return _mm256_xor_si256(a, b);
}

// The texel-alone effects for one- and two-byte texels, 32 texels a step:
// blank steps store the blank texels, the rest go through the planes.
// Rows narrower than a step, and row tails, are left to the caller: the
// columns done are returned.
template <uint32_t BYTES, bool INVERSE>
FONT_AVX2 uint32_t ConvertRowsAvx2(uint8_t *dst, size_t dstPitch, const uint8_t *src,
                                   Coord2u dims, const uint32_t *ramp) {
  const uint32_t steps = dims.x / 32 * 32;
  if (!steps)
    return 0;
  // A text's pieces come one after another through the same ramp row: the
  // planes of the last row are kept.
  struct Split {
    uint32_t row[256];
    PlaneAvx2 low, high;
    bool valid;
  };
  static thread_local Split s_split;
  if (!s_split.valid || memcmp(s_split.row, ramp, sizeof(s_split.row))) {
    memcpy(s_split.row, ramp, sizeof(s_split.row));
    SplitRampAvx2(ramp, 0, &s_split.low);
    SplitRampAvx2(ramp, 8, &s_split.high);
    s_split.valid = true;
  }
  const PlaneAvx2 &low = s_split.low, &high = s_split.high;
  const uint32_t blankTexel = ramp[INVERSE ? 255 : 0];
  const __m256i blank = BYTES == 1 ? _mm256_set1_epi8((char)blankTexel)
                                   : _mm256_set1_epi16((short)blankTexel);
  const __m256i flip = _mm256_set1_epi8(INVERSE ? -1 : 0);
  for (uint32_t y = 0; y < dims.y; ++y, dst += dstPitch, src += dims.x) {
    for (uint32_t x = 0; x < steps; x += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + x));
      __m256i *out = reinterpret_cast<__m256i *>(dst + BYTES * x);
      if (_mm256_testz_si256(v, v)) {
        _mm256_storeu_si256(out, blank);
        if constexpr (BYTES == 2)
          _mm256_storeu_si256(out + 1, blank);
        continue;
      }
      const __m256i c = _mm256_xor_si256(v, flip);
      __m256i texLow = LookAvx2(low, c);
      if constexpr (BYTES == 1) {
        _mm256_storeu_si256(out, texLow);
      } else {
        __m256i texHigh = LookAvx2(high, c);
        // Byte pairs interleave within 128-bit lanes; the lanes are put
        // back in order.
        __m256i a = _mm256_unpacklo_epi8(texLow, texHigh);
        __m256i b = _mm256_unpackhi_epi8(texLow, texHigh);
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(a, b, 0x31));
      }
    }
  }
  return steps;
}

bool CanPermuteBytes(uint32_t features) {
  static const bool s_vbmi = __builtin_cpu_supports("avx512vbmi");
  return (features & CPU_AVX512) && s_vbmi;
}
#endif

template <uint32_t BYTES, uint32_t EFFECT>
class CConverter : public FontConverter {
public:
  void Convert(void *dstVoid, uint32_t dstPitch, const uint8_t *src, Coord2u dims,
               const FontRamp *ramp) override {
    if constexpr (EFFECT == 0 || EFFECT == FONT_EFFECT_INVERSE) {
      ConvertByTexel(dstVoid, dstPitch, src, dims, ramp);
      return;
    }
    const int32_t w = (int32_t)dims.x, h = (int32_t)dims.y;
    auto at = [&](int32_t x, int32_t y) -> uint32_t { return src[y * w + x]; };
    for (int32_t y = 0; y < h; ++y) {
      uint8_t *dst = static_cast<uint8_t *>(dstVoid) + (size_t)BYTES * dstPitch * y;
      for (int32_t x = 0; x < w; ++x) {
        uint8_t v = (uint8_t)at(x, y);
        uint32_t index = Row(0, v);
        if constexpr (EFFECT == FONT_EFFECT_BOLD) {
          index = Row(0, x ? std::max<uint8_t>(v, (uint8_t)at(x - 1, y)) : v);
        } else if constexpr (EFFECT == FONT_EFFECT_INVERSE) {
          index = Row(0, (uint8_t)(255 - v));
        } else if constexpr (EFFECT == FONT_EFFECT_OUTLINE || EFFECT == FONT_EFFECT_GLOW) {
          const int32_t r = EFFECT == FONT_EFFECT_OUTLINE ? 1 : 2;
          uint32_t s = 0;
          for (int32_t yy = std::max(y - r, 0); yy <= std::min(y + r, h - 1); ++yy)
            for (int32_t xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx)
              s += at(xx, yy);
          if (EFFECT == FONT_EFFECT_OUTLINE)
            index = s >= 512 ? Row(16, v) : s > 1 ? Row(s / 32 + 1, v) : Row(0, v);
          else
            index = s / 12 >= 256 ? Row(16, v) : s / 12 > 0 ? Row(s / 192 + 1, v) : Row(0, v);
        } else if constexpr (EFFECT == FONT_EFFECT_SHADOW) {
          uint32_t b = x && y ? at(x - 1, y - 1) : 0;
          index = b ? Row(b / 16 + 1, v) : Row(0, v);
        } else if constexpr (EFFECT == FONT_EFFECT_SHADOW_OTHER) {
          uint32_t b = x + 1 < w && y + 1 < h ? at(x + 1, y + 1) : 0;
          index = b ? Row(b / 16 + 1, v) : Row(0, v);
        }
        Store<BYTES>(dst + BYTES * x, ramp->m_ramp[index]);
      }
    }
  }

private:
  // Effects that look at the texel alone. Most of a band is blank: eight
  // blank texels at a time are stored as one pattern.
  void ConvertByTexel(void *dstVoid, uint32_t dstPitch, const uint8_t *src, Coord2u dims,
                      const FontRamp *ramp) {
#if defined(__x86_64__)
    if constexpr (BYTES <= 2) {
      if (CanPermuteBytes(s_features)) {
        ConvertRowsVbmi<BYTES, EFFECT == FONT_EFFECT_INVERSE>(
            static_cast<uint8_t *>(dstVoid), (size_t)BYTES * dstPitch, src, dims,
            ramp->m_ramp + FONT_RAMP_NORMAL);
        return;
      }
    }
#endif
    uint32_t done = 0;
#if defined(__x86_64__)
    if constexpr (BYTES <= 2) {
      if (s_features & CPU_AVX2)
        done = ConvertRowsAvx2<BYTES, EFFECT == FONT_EFFECT_INVERSE>(
            static_cast<uint8_t *>(dstVoid), (size_t)BYTES * dstPitch, src, dims,
            ramp->m_ramp + FONT_RAMP_NORMAL);
    }
#endif
    auto texel = [ramp](uint8_t v) {
      return ramp->m_ramp[Row(0, EFFECT == FONT_EFFECT_INVERSE ? (uint8_t)(255 - v) : v)];
    };
    uint8_t blank[8 * BYTES];
    for (uint32_t k = 0; k < 8; ++k)
      Store<BYTES>(blank + BYTES * k, texel(0));
    if (done == dims.x)
      return;
    for (uint32_t y = 0; y < dims.y; ++y) {
      uint8_t *dst = static_cast<uint8_t *>(dstVoid) + (size_t)BYTES * dstPitch * y;
      const uint8_t *row = src + (size_t)y * dims.x;
      uint32_t x = done;
      for (; x + 8 <= dims.x; x += 8) {
        uint64_t eight;
        memcpy(&eight, row + x, 8);
        if (!eight) {
          memcpy(dst + BYTES * x, blank, sizeof(blank));
          continue;
        }
        for (uint32_t k = x; k < x + 8; ++k)
          Store<BYTES>(dst + BYTES * k, texel(row[k]));
      }
      for (; x < dims.x; ++x)
        Store<BYTES>(dst + BYTES * x, texel(row[x]));
    }
  }
};

// Links itself at start-up, unlinks at exit.
class CRegistration {
public:
  CRegistration(uint32_t bytesPerPixel, uint32_t effects, FontConverter *conv)
      : m_reg{Key(bytesPerPixel, effects), conv, nullptr} {
    Registration **tail = &s_head;
    while (*tail)
      tail = &(*tail)->next;
    *tail = &m_reg;
  }
  ~CRegistration() {
    for (Registration **p = &s_head; *p; p = &(*p)->next) {
      if (*p == &m_reg) {
        *p = m_reg.next;
        break;
      }
    }
  }

private:
  Registration m_reg;
};

#define FONT_CONVERTER(bytes, effect, name)      \
  CConverter<bytes, effect> s_conv##name;        \
  CRegistration s_reg##name(bytes, effect, &s_conv##name)

FONT_CONVERTER(1, 0, 1);
FONT_CONVERTER(2, 0, 2);
FONT_CONVERTER(4, 0, 4);
FONT_CONVERTER(2, FONT_EFFECT_BOLD, 2Bold);
FONT_CONVERTER(1, FONT_EFFECT_INVERSE, 1Inverse);
FONT_CONVERTER(2, FONT_EFFECT_INVERSE, 2Inverse);
FONT_CONVERTER(4, FONT_EFFECT_INVERSE, 4Inverse);
FONT_CONVERTER(2, FONT_EFFECT_OUTLINE, 2Outline);
FONT_CONVERTER(1, FONT_EFFECT_SHADOW, 1Shadow);
FONT_CONVERTER(2, FONT_EFFECT_SHADOW, 2Shadow);
FONT_CONVERTER(4, FONT_EFFECT_SHADOW, 4Shadow);
FONT_CONVERTER(2, FONT_EFFECT_SHADOW_OTHER, 2ShadowOther);
FONT_CONVERTER(2, FONT_EFFECT_GLOW, 2Glow);
// The 4-byte plain, inverse and shadow forms register a second time; the
// first registration is the one found.
CRegistration s_reg4Again(4, 0, &s_conv4);
CRegistration s_reg4InverseAgain(4, FONT_EFFECT_INVERSE, &s_conv4Inverse);
CRegistration s_reg4ShadowAgain(4, FONT_EFFECT_SHADOW, &s_conv4Shadow);

}  // namespace

uint32_t FontConverterSetFeatures(uint32_t features) {
  uint32_t old = s_features;
  s_features = features & CpuFeatures();
  return old;
}

FontConverter *FontConverterFind(uint32_t bytesPerPixel, uint32_t effects) {
  uint32_t key = Key(bytesPerPixel, effects);
  for (Registration *r = s_head; r; r = r->next)
    if (r->key == key)
      return r->conv;
  return nullptr;
}

uint32_t FontConverterRegistrationCount() {
  uint32_t n = 0;
  for (Registration *r = s_head; r; r = r->next)
    ++n;
  return n;
}

uint32_t FontConverterKeyCount() {
  uint32_t n = 0;
  for (Registration *r = s_head; r; r = r->next) {
    Registration *first = s_head;
    while (first->key != r->key)
      first = first->next;
    n += first == r;
  }
  return n;
}

void FontConvert(void *const *dstLevels, Coord2u dstOrigin, uint32_t destWidth,
                 uint8_t *const *srcLevels, Coord2u bandDims, uint32_t levelCount,
                 uint32_t effects, const FontRamp *ramp, uint32_t bytesPerPixel) {
  ASSERT(destWidth >= bandDims.x);
  effects &= FONT_EFFECT_MASK;
  FontConverter *conv = FontConverterFind(bytesPerPixel, effects);
  if (!conv) {
    LogMsgA(2, "FontConvert(): No converter available for effects 0x%x", effects);
    conv = FontConverterFind(bytesPerPixel, 0);
  }
  ASSERT(conv);
  for (uint32_t i = 0; i < levelCount; ++i) {
    uint32_t pitch = std::max(destWidth >> i, 1u);
    uint8_t *dst = static_cast<uint8_t *>(dstLevels[i]) +
                   bytesPerPixel * ((dstOrigin.y >> i) * pitch + (dstOrigin.x >> i));
    Coord2u size(std::max(bandDims.x >> i, 1u), std::max(bandDims.y >> i, 1u));
    conv->Convert(dst, pitch, srcLevels[i], size, ramp);
  }
}
