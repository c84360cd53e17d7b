#include "base/rtl/crc.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/cpu.h"
#include "base/rtl/crc_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRC_HAVE_CLMUL 1
#endif

namespace {

// s_crcTables.t[0] is the classic byte table; t[k] advances a byte that is
// followed by k more, so sixteen bytes are folded in one step of sixteen
// independent look-ups (the tables, 16 KiB, stay in the first-level cache).
constexpr int SLICES = 16;

struct CrcTables {
  uint32_t t[SLICES][256];
};

constexpr CrcTables MakeCrcTables() {
  CrcTables tabs{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    tabs.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < SLICES; ++k) {
      uint32_t prev = tabs.t[k - 1][i];
      tabs.t[k][i] = (prev >> 8) ^ tabs.t[0][prev & 0xFF];
    }
  }
  return tabs;
}

constexpr CrcTables s_crcTables = MakeCrcTables();

}  // namespace

// The running register (not inverted) over the bytes, sixteen at a time.
static uint32_t CrcTableUpdate(uint32_t crc, const uint8_t *p, size_t bytes) {
  const auto &t = s_crcTables.t;
  for (; bytes >= 16; bytes -= 16, p += 16) {
    uint64_t a = ByteGetLe64(p) ^ crc;
    uint64_t b = ByteGetLe64(p + 8);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^
          t[12][(a >> 24) & 0xFF] ^ t[11][(a >> 32) & 0xFF] ^ t[10][(a >> 40) & 0xFF] ^
          t[9][(a >> 48) & 0xFF] ^ t[8][a >> 56] ^ t[7][b & 0xFF] ^ t[6][(b >> 8) & 0xFF] ^
          t[5][(b >> 16) & 0xFF] ^ t[4][(b >> 24) & 0xFF] ^ t[3][(b >> 32) & 0xFF] ^
          t[2][(b >> 40) & 0xFF] ^ t[1][(b >> 48) & 0xFF] ^ t[0][b >> 56];
  }
  // The tail in eight and four bytes before single ones, so that at most
  // three bytes wait on the one before.
  if (bytes >= 8) {
    uint64_t a = ByteGetLe64(p) ^ crc;
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^
          t[4][(a >> 24) & 0xFF] ^ t[3][(a >> 32) & 0xFF] ^ t[2][(a >> 40) & 0xFF] ^
          t[1][(a >> 48) & 0xFF] ^ t[0][a >> 56];
    p += 8;
    bytes -= 8;
  }
  if (bytes >= 4) {
    uint32_t a = ByteGetLe32(p) ^ crc;
    crc = t[3][a & 0xFF] ^ t[2][(a >> 8) & 0xFF] ^ t[1][(a >> 16) & 0xFF] ^ t[0][a >> 24];
    p += 4;
    bytes -= 4;
  }
  for (; bytes; --bytes, ++p)
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}

uint32_t Crc32Portable(uint32_t crc, const void *data, size_t bytes) {
  return ~CrcTableUpdate(~crc, static_cast<const uint8_t *>(data), bytes);
}

#ifdef CRC_HAVE_CLMUL
namespace {

// x^n mod P as the folding multiplies by it: bit-reflected, as the register
// holds the message, and shifted left by one, as the reflected product of
// two 64-bit halves comes out one bit short.
constexpr uint64_t FoldConstant(unsigned n) {
  uint64_t r = 1;  // bit i is the coefficient of x^i
  for (unsigned i = 0; i < n; ++i) {
    r <<= 1;
    if (r >> 32)
      r ^= 0x104C11DB7;
  }
  uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    reflected |= ((r >> i) & 1) << (31 - i);
  return reflected << 1;
}

// What carries a 128-bit lane `bits` further along the message, where it is
// added in: its first eight bytes times x^(bits+32), its last eight times
// x^(bits-32), both mod P.
struct FoldKeys {
  uint64_t first, last;
};

constexpr FoldKeys FoldBy(unsigned bits) {
  return {FoldConstant(bits + 32), FoldConstant(bits - 32)};
}

static_assert(FoldBy(512).first == 0x154442bd4 && FoldBy(512).last == 0x1c6e41596);
static_assert(FoldBy(128).first == 0x1751997d0 && FoldBy(128).last == 0x0ccaa009e);

}  // namespace

// The 128-bit code is built twice from the same inline pieces: once with
// legacy SSE encodings for CPUs without AVX, and once with VEX encodings,
// which do not wait on upper register halves that code built for wider
// vectors may have left dirty (legacy SSE code runs at half speed then).
#define CRC_SSE "pclmul,sse4.1"
#define CRC_VEX "pclmul,avx"
#define CRC_AVX2 "pclmul,avx2,vpclmulqdq"
#define CRC_AVX512 "pclmul,avx2,avx512f,avx512vl,avx512bw,vpclmulqdq"
#define CRC_INLINE static inline __attribute__((always_inline))

__attribute__((target(CRC_SSE))) CRC_INLINE __m128i CrcKeys(FoldKeys k) {
  return _mm_set_epi64x((long long)k.last, (long long)k.first);
}

// A lane times the keys, added into the bytes that far ahead.
__attribute__((target(CRC_SSE))) CRC_INLINE __m128i CrcFold(__m128i lane, __m128i k,
                                                            __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target(CRC_SSE))) CRC_INLINE __m128i CrcLoad(const uint8_t *p) {
  return _mm_loadu_si128((const __m128i *)p);
}

// Byte indices for _mm_shuffle_epi8: from `r`, the lane moved r bytes to
// the front; from 16 + r, moved 16 - r bytes to the back (0x80 gives zero).
alignas(16) static const uint8_t s_crcShift[48] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15};

// Folds the lane `x` (the message so far, which ends at p and is at least 16
// bytes long) over the rest sixteen bytes at a time. The last 1 to 15 bytes
// make, with the lane's last bytes, one more lane that the lane's first
// bytes are folded onto; their sixteen bytes are read ending at the message's
// end, overlapping the bytes already folded. The folded lane has the
// message's remainder, so the table finishes it from a zero register.
__attribute__((target(CRC_SSE))) CRC_INLINE uint32_t CrcFinish(__m128i x, const uint8_t *p,
                                                               size_t bytes) {
  const __m128i k128 = CrcKeys(FoldBy(128));
  for (; bytes >= 16; p += 16, bytes -= 16)
    x = CrcFold(x, k128, CrcLoad(p));
  if (bytes) {
    __m128i toFront = CrcLoad(s_crcShift + bytes);
    __m128i toBack = CrcLoad(s_crcShift + 16 + bytes);
    __m128i last = _mm_blendv_epi8(CrcLoad(p + bytes - 16), _mm_shuffle_epi8(x, toFront), toBack);
    x = CrcFold(_mm_shuffle_epi8(x, toBack), k128, last);
  }
  alignas(16) uint8_t folded[16];
  _mm_store_si128((__m128i *)folded, x);
  return CrcTableUpdate(0, folded, 16);
}

// The running register over the bytes, folded 64 bytes at a time in four
// lanes, which are merged into one at the end.
__attribute__((target(CRC_SSE))) CRC_INLINE uint32_t CrcClmulUpdate(uint32_t reg, const uint8_t *p,
                                                                    size_t bytes) {
  if (bytes < 64)
    return CrcTableUpdate(reg, p, bytes);
  const __m128i k512 = CrcKeys(FoldBy(512));
  const __m128i k128 = CrcKeys(FoldBy(128));
  __m128i x0 = _mm_xor_si128(CrcLoad(p), _mm_cvtsi32_si128((int)reg));
  __m128i x1 = CrcLoad(p + 16);
  __m128i x2 = CrcLoad(p + 32);
  __m128i x3 = CrcLoad(p + 48);
  p += 64;
  bytes -= 64;
  for (; bytes >= 64; p += 64, bytes -= 64) {
    x0 = CrcFold(x0, k512, CrcLoad(p));
    x1 = CrcFold(x1, k512, CrcLoad(p + 16));
    x2 = CrcFold(x2, k512, CrcLoad(p + 32));
    x3 = CrcFold(x3, k512, CrcLoad(p + 48));
  }
  x0 = CrcFold(x0, k128, x1);
  x0 = CrcFold(x0, k128, x2);
  x0 = CrcFold(x0, k128, x3);
  return CrcFinish(x0, p, bytes);
}

__attribute__((target(CRC_SSE))) uint32_t Crc32Clmul(uint32_t crc, const void *data,
                                                     size_t bytes) {
  return ~CrcClmulUpdate(~crc, static_cast<const uint8_t *>(data), bytes);
}

__attribute__((target(CRC_VEX))) uint32_t Crc32ClmulVex(uint32_t crc, const void *data,
                                                        size_t bytes) {
  return ~CrcClmulUpdate(~crc, static_cast<const uint8_t *>(data), bytes);
}

__attribute__((target(CRC_AVX2))) CRC_INLINE __m256i CrcFold256(__m256i lanes, __m256i k,
                                                                __m256i next) {
  __m256i lo = _mm256_clmulepi64_epi128(lanes, k, 0x00);
  __m256i hi = _mm256_clmulepi64_epi128(lanes, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

__attribute__((target(CRC_AVX2))) CRC_INLINE __m256i CrcKeys256(FoldKeys k) {
  return _mm256_broadcastsi128_si256(CrcKeys(k));
}

__attribute__((target(CRC_AVX2))) CRC_INLINE __m256i CrcLoad256(const uint8_t *p) {
  return _mm256_loadu_si256((const __m256i *)p);
}

// As the 128-bit code, on eight lanes in four 256-bit registers, 128 bytes a
// step; the lanes are merged into one register of two, and those two into one.
__attribute__((target(CRC_AVX2))) uint32_t Crc32Vpclmul256(uint32_t crc, const void *data,
                                                           size_t bytes) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t reg = ~crc;
  if (bytes < 128)
    return ~CrcClmulUpdate(reg, p, bytes);
  const __m256i k1024 = CrcKeys256(FoldBy(1024));
  const __m256i k256 = CrcKeys256(FoldBy(256));
  __m256i x0 = _mm256_xor_si256(CrcLoad256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)reg)));
  __m256i x1 = CrcLoad256(p + 32);
  __m256i x2 = CrcLoad256(p + 64);
  __m256i x3 = CrcLoad256(p + 96);
  p += 128;
  bytes -= 128;
  for (; bytes >= 128; p += 128, bytes -= 128) {
    x0 = CrcFold256(x0, k1024, CrcLoad256(p));
    x1 = CrcFold256(x1, k1024, CrcLoad256(p + 32));
    x2 = CrcFold256(x2, k1024, CrcLoad256(p + 64));
    x3 = CrcFold256(x3, k1024, CrcLoad256(p + 96));
  }
  __m256i carried1 = CrcFold256(x1, CrcKeys256(FoldBy(512)), _mm256_setzero_si256());
  x0 = _mm256_xor_si256(CrcFold256(x0, CrcKeys256(FoldBy(768)), x3),
                        CrcFold256(x2, k256, carried1));
  for (; bytes >= 32; p += 32, bytes -= 32)
    x0 = CrcFold256(x0, k256, CrcLoad256(p));
  __m128i x = CrcFold(_mm256_castsi256_si128(x0), CrcKeys(FoldBy(128)),
                      _mm256_extracti128_si256(x0, 1));
  return ~CrcFinish(x, p, bytes);
}

__attribute__((target(CRC_AVX512))) CRC_INLINE __m512i CrcFold512(__m512i lanes, __m512i k,
                                                                  __m512i next) {
  __m512i lo = _mm512_clmulepi64_epi128(lanes, k, 0x00);
  __m512i hi = _mm512_clmulepi64_epi128(lanes, k, 0x11);
  return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

__attribute__((target(CRC_AVX512))) CRC_INLINE __m512i CrcKeys512(FoldKeys k) {
  return _mm512_set_epi64((long long)k.last, (long long)k.first, (long long)k.last,
                          (long long)k.first, (long long)k.last, (long long)k.first,
                          (long long)k.last, (long long)k.first);
}

__attribute__((target(CRC_AVX512))) CRC_INLINE __m512i CrcLoad512(const uint8_t *p) {
  return _mm512_loadu_si512(p);
}

// Sixteen lanes in four 512-bit registers, 256 bytes a step, merged into one
// register of four lanes, which are carried 48, 32 and 16 bytes along onto
// the last in one multiplication.
__attribute__((target(CRC_AVX512))) uint32_t Crc32Vpclmul512(uint32_t crc, const void *data,
                                                             size_t bytes) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t reg = ~crc;
  if (bytes < 256)
    return ~CrcClmulUpdate(reg, p, bytes);
  const __m512i k2048 = CrcKeys512(FoldBy(2048));
  const __m512i k512 = CrcKeys512(FoldBy(512));
  __m512i x0 = _mm512_xor_si512(CrcLoad512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)reg)));
  __m512i x1 = CrcLoad512(p + 64);
  __m512i x2 = CrcLoad512(p + 128);
  __m512i x3 = CrcLoad512(p + 192);
  p += 256;
  bytes -= 256;
  for (; bytes >= 256; p += 256, bytes -= 256) {
    x0 = CrcFold512(x0, k2048, CrcLoad512(p));
    x1 = CrcFold512(x1, k2048, CrcLoad512(p + 64));
    x2 = CrcFold512(x2, k2048, CrcLoad512(p + 128));
    x3 = CrcFold512(x3, k2048, CrcLoad512(p + 192));
  }
  // The four registers into one, each carried to the last at once rather
  // than one after another.
  __m512i carried1 = CrcFold512(x1, CrcKeys512(FoldBy(1024)), _mm512_setzero_si512());
  x0 = _mm512_xor_si512(CrcFold512(x0, CrcKeys512(FoldBy(1536)), x3),
                        CrcFold512(x2, k512, carried1));
  for (; bytes >= 64; p += 64, bytes -= 64)
    x0 = CrcFold512(x0, k512, CrcLoad512(p));
  constexpr FoldKeys K384 = FoldBy(384), K256 = FoldBy(256), K128 = FoldBy(128);
  const __m512i kLanes = _mm512_set_epi64(0, 0, (long long)K128.last, (long long)K128.first,
                                          (long long)K256.last, (long long)K256.first,
                                          (long long)K384.last, (long long)K384.first);
  // The last lane's keys are zero: it takes itself in place of its product.
  __m512i t = _mm512_xor_si512(_mm512_clmulepi64_epi128(x0, kLanes, 0x00),
                               _mm512_clmulepi64_epi128(x0, kLanes, 0x11));
  t = _mm512_mask_blend_epi64(0xC0, t, x0);
  // (The zero-masked forms: GCC 12 warns of the others' undefined inputs.)
  t = _mm512_xor_si512(t, _mm512_maskz_shuffle_i64x2(0xFF, t, t, 0xEE));  // lanes 0, 1 += 2, 3
  t = _mm512_xor_si512(t, _mm512_maskz_shuffle_i64x2(0xFF, t, t, 0x55));  // lane 0 += 1
  __m128i x = _mm512_maskz_extracti32x4_epi32(0xF, t, 0);
  return ~CrcFinish(x, p, bytes);
}

#else
uint32_t Crc32Clmul(uint32_t crc, const void *data, size_t bytes) {
  return Crc32Portable(crc, data, bytes);
}
uint32_t Crc32ClmulVex(uint32_t crc, const void *data, size_t bytes) {
  return Crc32Portable(crc, data, bytes);
}
uint32_t Crc32Vpclmul256(uint32_t crc, const void *data, size_t bytes) {
  return Crc32Portable(crc, data, bytes);
}
uint32_t Crc32Vpclmul512(uint32_t crc, const void *data, size_t bytes) {
  return Crc32Portable(crc, data, bytes);
}
#endif

Crc32Function Crc32Pick(uint32_t features) {
  if (!(features & CPU_PCLMUL))
    return Crc32Portable;
  if (!(features & CPU_AVX))
    return Crc32Clmul;
  if (!(features & CPU_VPCLMUL))
    return Crc32ClmulVex;
  return (features & CPU_AVX512) ? Crc32Vpclmul512 : Crc32Vpclmul256;
}

uint32_t Crc32(uint32_t crc, const void *data, size_t bytes) {
  ASSERT(data || !bytes);
  static const Crc32Function s_crc = Crc32Pick(CpuFeatures());
  return s_crc(crc, data, bytes);
}
