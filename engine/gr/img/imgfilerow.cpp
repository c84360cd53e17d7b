// Row converters of the file readers: one call per row (or per plane) in
// place of a call per pixel. The portable versions are the reference; the
// AVX2 ones give the same bytes and are VEX-encoded throughout, so that they
// never pay for mixing with legacy SSE.
#include <cstring>

#include "base/rtl/cpu.h"
#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgfile_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IMG_FILE_ROW_X86 1
#endif

namespace {

//----------------------------------------------------------------------------
// Portable

void InterleaveRgbPlain(uint8_t *dest, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                        size_t count) {
  for (size_t i = 0; i < count; ++i, dest += 3) {
    dest[0] = b[i];
    dest[1] = g[i];
    dest[2] = r[i];
  }
}

void InterleaveArgbPlain(uint8_t *dest, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                         const uint8_t *a, size_t count) {
  for (size_t i = 0; i < count; ++i, dest += 4) {
    dest[0] = b[i];
    dest[1] = g[i];
    dest[2] = r[i];
    dest[3] = a[i];
  }
}

// Fixed sizes let the compiler turn each pixel's copy into a move or two.
template <uint32_t FROM, uint32_t TO>
void NarrowPlain(uint8_t *dest, const uint8_t *source, size_t count) {
  static_assert(TO < FROM);
  for (size_t i = 0; i < count; ++i, dest += TO, source += FROM)
    memcpy(dest, source, TO);
}

template <uint32_t BYTES>
void ReversePlain(uint8_t *dest, const uint8_t *source, size_t count) {
  dest += count * BYTES;
  for (size_t i = 0; i < count; ++i, source += BYTES) {
    dest -= BYTES;
    memcpy(dest, source, BYTES);
  }
}

template <uint32_t BYTES>
void FillPlain(uint8_t *dest, const uint8_t *pixel, size_t count) {
  uint8_t p[BYTES];
  memcpy(p, pixel, BYTES);
  for (size_t i = 0; i < count; ++i, dest += BYTES)
    memcpy(dest, p, BYTES);
}

void Fill1(uint8_t *dest, const uint8_t *pixel, size_t count) {
  memset(dest, *pixel, count);
}

//----------------------------------------------------------------------------
// AVX2

#ifdef IMG_FILE_ROW_X86

// 32 pixels make three 32-byte vectors of output. Output byte pos is byte
// pos % 3 (blue, green, red) of pixel pos / 3; a 16-byte lane can only pick
// from its own lane of the source, so each plane is loaded three ways: the
// first 16 pixels in both lanes, 32 pixels, the second 16 in both lanes.
// The mask picks pixel % 16 of the plane the byte wants; 0x80 gives a zero.
struct InterleaveMasks {
  uint8_t m[3][3][32];  // [output vector][plane: blue, green, red][byte]
};
constexpr InterleaveMasks MakeInterleaveMasks() {
  InterleaveMasks s{};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t j = 0; j < 32; ++j) {
        uint32_t pos = 32 * k + j;
        s.m[k][c][j] = pos % 3 == c ? (uint8_t)(pos / 3 % 16) : 0x80;
      }
  return s;
}
alignas(32) constexpr InterleaveMasks s_interleaveMasks = MakeInterleaveMasks();

// The three low bytes of each of four pixels, packed into the low 12 of
// each lane; then the lanes' 12 bytes side by side.
struct NarrowMask {
  uint8_t m[32];
};
constexpr NarrowMask MakeNarrowMask() {
  NarrowMask s{};
  for (uint32_t j = 0; j < 32; ++j) {
    uint32_t k = j % 16;
    s.m[j] = k < 12 ? (uint8_t)(k / 3 * 4 + k % 3) : 0x80;
  }
  return s;
}
alignas(32) constexpr NarrowMask s_narrowMask = MakeNarrowMask();

#define AVX2_TARGET __attribute__((target("avx2")))

AVX2_TARGET inline __m128i Load(const uint8_t *p) {
  return _mm_loadu_si128((const __m128i *)p);
}
AVX2_TARGET inline void Store(uint8_t *p, __m128i v) {
  _mm_storeu_si128((__m128i *)p, v);
}

AVX2_TARGET inline __m256i Mask32(const uint8_t *m) {
  return _mm256_load_si256((const __m256i *)m);
}

// One plane's bytes of 32 pixels into the three output vectors. Written out
// by hand: left as a loop over the planes, the compiler keeps it a loop.
AVX2_TARGET __attribute__((always_inline)) inline void InterleavePlane(const uint8_t *plane,
                                                                      uint32_t c, __m256i *out) {
  const InterleaveMasks &m = s_interleaveMasks;
  __m256i first = _mm256_broadcastsi128_si256(Load(plane));
  __m256i both = _mm256_loadu_si256((const __m256i *)plane);
  __m256i second = _mm256_broadcastsi128_si256(Load(plane + 16));
  out[0] = _mm256_or_si256(out[0], _mm256_shuffle_epi8(first, Mask32(m.m[0][c])));
  out[1] = _mm256_or_si256(out[1], _mm256_shuffle_epi8(both, Mask32(m.m[1][c])));
  out[2] = _mm256_or_si256(out[2], _mm256_shuffle_epi8(second, Mask32(m.m[2][c])));
}

AVX2_TARGET __attribute__((always_inline)) inline void InterleaveRgb32(uint8_t *dest,
                                                                      const uint8_t *r,
                                                                      const uint8_t *g,
                                                                      const uint8_t *b) {
  __m256i out[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  InterleavePlane(b, 0, out);
  InterleavePlane(g, 1, out);
  InterleavePlane(r, 2, out);
  _mm256_storeu_si256((__m256i *)dest, out[0]);
  _mm256_storeu_si256((__m256i *)(dest + 32), out[1]);
  _mm256_storeu_si256((__m256i *)(dest + 64), out[2]);
}

AVX2_TARGET void InterleaveRgbAvx2(uint8_t *dest, const uint8_t *r, const uint8_t *g,
                                   const uint8_t *b, size_t count) {
  if (count < 32) {
    InterleaveRgbPlain(dest, r, g, b, count);
    return;
  }
  for (size_t i = 0; i + 32 <= count; i += 32)
    InterleaveRgb32(dest + 3 * i, r + i, g + i, b + i);
  // The last 32 pixels again, over some already done, in place of a tail.
  size_t last = count - 32;
  InterleaveRgb32(dest + 3 * last, r + last, g + last, b + last);
}

AVX2_TARGET __attribute__((always_inline)) inline void InterleaveArgb16(
    uint8_t *dest, const uint8_t *r, const uint8_t *g, const uint8_t *b, const uint8_t *a) {
  __m128i vb = Load(b), vg = Load(g), vr = Load(r), va = Load(a);
  __m128i bgLo = _mm_unpacklo_epi8(vb, vg), bgHi = _mm_unpackhi_epi8(vb, vg);
  __m128i raLo = _mm_unpacklo_epi8(vr, va), raHi = _mm_unpackhi_epi8(vr, va);
  Store(dest, _mm_unpacklo_epi16(bgLo, raLo));
  Store(dest + 16, _mm_unpackhi_epi16(bgLo, raLo));
  Store(dest + 32, _mm_unpacklo_epi16(bgHi, raHi));
  Store(dest + 48, _mm_unpackhi_epi16(bgHi, raHi));
}

AVX2_TARGET void InterleaveArgbAvx2(uint8_t *dest, const uint8_t *r, const uint8_t *g,
                                    const uint8_t *b, const uint8_t *a, size_t count) {
  if (count < 16) {
    InterleaveArgbPlain(dest, r, g, b, a, count);
    return;
  }
  for (size_t i = 0; i + 16 <= count; i += 16)
    InterleaveArgb16(dest + 4 * i, r + i, g + i, b + i, a + i);
  size_t last = count - 16;
  InterleaveArgb16(dest + 4 * last, r + last, g + last, b + last, a + last);
}

// Eight pixels into 24 bytes in the low part of the result.
AVX2_TARGET __attribute__((always_inline)) inline __m256i Narrow43By8(const uint8_t *source,
                                                                     __m256i mask,
                                                                     __m256i gather) {
  __m256i v = _mm256_loadu_si256((const __m256i *)source);
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, mask), gather);
}

AVX2_TARGET void Narrow43Avx2(uint8_t *dest, const uint8_t *source, size_t count) {
  if (count < 8) {
    NarrowPlain<4, 3>(dest, source, count);
    return;
  }
  __m256i mask = Mask32(s_narrowMask.m);
  __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  // Each store writes 24 bytes and 8 that the next one overwrites, so the
  // last one of a row is made of two that write only their 24.
  size_t i = 0;
  for (; i + 11 <= count; i += 8)
    _mm256_storeu_si256((__m256i *)(dest + 3 * i), Narrow43By8(source + 4 * i, mask, gather));
  // The last 8 pixels again, over some already done, in place of a tail.
  size_t last = count - 8;
  if (i < last)
    NarrowPlain<4, 3>(dest + 3 * i, source + 4 * i, last - i);
  __m256i v = Narrow43By8(source + 4 * last, mask, gather);
  Store(dest + 3 * last, _mm256_castsi256_si128(v));
  _mm_storel_epi64((__m128i *)(dest + 3 * last + 16), _mm256_extracti128_si256(v, 1));
}

#endif  // IMG_FILE_ROW_X86

ImgFileRowProcs MakeProcs(uint32_t features) {
  ImgFileRowProcs procs;
  procs.interleaveRgb = InterleaveRgbPlain;
  procs.interleaveArgb = InterleaveArgbPlain;
  for (uint32_t from = 0; from < 4; ++from)
    for (uint32_t to = 0; to < 4; ++to)
      procs.narrow[from][to] = nullptr;
  procs.narrow[1][0] = NarrowPlain<2, 1>;
  procs.narrow[2][0] = NarrowPlain<3, 1>;
  procs.narrow[2][1] = NarrowPlain<3, 2>;
  procs.narrow[3][0] = NarrowPlain<4, 1>;
  procs.narrow[3][1] = NarrowPlain<4, 2>;
  procs.narrow[3][2] = NarrowPlain<4, 3>;
  procs.reverse[0] = ReversePlain<1>;
  procs.reverse[1] = ReversePlain<2>;
  procs.reverse[2] = ReversePlain<3>;
  procs.reverse[3] = ReversePlain<4>;
  procs.fill[0] = Fill1;
  procs.fill[1] = FillPlain<2>;
  procs.fill[2] = FillPlain<3>;
  procs.fill[3] = FillPlain<4>;
#ifdef IMG_FILE_ROW_X86
  if (features & CPU_AVX2) {
    procs.interleaveRgb = InterleaveRgbAvx2;
    procs.interleaveArgb = InterleaveArgbAvx2;
    procs.narrow[3][2] = Narrow43Avx2;
  }
#else
  (void)features;
#endif
  return procs;
}

}  // namespace

const ImgFileRowProcs &ImgFileRows() {
  static const ImgFileRowProcs s_procs = MakeProcs(CpuFeatures());
  return s_procs;
}

const ImgFileRowProcs &ImgFileRowsPortable() {
  static const ImgFileRowProcs s_procs = MakeProcs(0);
  return s_procs;
}
