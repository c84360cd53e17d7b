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
  for (; bytes; --bytes, ++p)
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFF];
  return crc;
}

uint32_t Crc32Portable(uint32_t crc, const void *data, size_t bytes) {
  return ~CrcTableUpdate(~crc, static_cast<const uint8_t *>(data), bytes);
}

#ifdef CRC_HAVE_CLMUL
// Folds the message 64 bytes at a time in four 128-bit lanes: a lane times
// x^512 mod P (and x^128 mod P when the lanes are merged) is added into the
// bytes that far ahead. The folded 16 bytes have the message's remainder, so
// the table finishes them with a zero register. The constants are those
// powers of x, bit-reflected and shifted left by one.
__attribute__((target("pclmul,sse4.1"))) static inline __m128i CrcFold(__m128i lane, __m128i k,
                                                                       __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Crc32Clmul(uint32_t crc, const void *data,
                                                             size_t bytes) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  uint32_t reg = ~crc;
  if (bytes < 64)
    return ~CrcTableUpdate(reg, p, bytes);
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  __m128i x0 = _mm_loadu_si128((const __m128i *)p);
  __m128i x1 = _mm_loadu_si128((const __m128i *)(p + 16));
  __m128i x2 = _mm_loadu_si128((const __m128i *)(p + 32));
  __m128i x3 = _mm_loadu_si128((const __m128i *)(p + 48));
  x0 = _mm_xor_si128(x0, _mm_cvtsi32_si128((int)reg));
  p += 64;
  bytes -= 64;
  for (; bytes >= 64; p += 64, bytes -= 64) {
    x0 = CrcFold(x0, k512, _mm_loadu_si128((const __m128i *)p));
    x1 = CrcFold(x1, k512, _mm_loadu_si128((const __m128i *)(p + 16)));
    x2 = CrcFold(x2, k512, _mm_loadu_si128((const __m128i *)(p + 32)));
    x3 = CrcFold(x3, k512, _mm_loadu_si128((const __m128i *)(p + 48)));
  }
  x0 = CrcFold(x0, k128, x1);
  x0 = CrcFold(x0, k128, x2);
  x0 = CrcFold(x0, k128, x3);
  for (; bytes >= 16; p += 16, bytes -= 16)
    x0 = CrcFold(x0, k128, _mm_loadu_si128((const __m128i *)p));
  uint8_t folded[16];
  _mm_storeu_si128((__m128i *)folded, x0);
  reg = CrcTableUpdate(0, folded, 16);
  return ~CrcTableUpdate(reg, p, bytes);
}
#else
uint32_t Crc32Clmul(uint32_t crc, const void *data, size_t bytes) {
  return Crc32Portable(crc, data, bytes);
}
#endif

uint32_t Crc32(uint32_t crc, const void *data, size_t bytes) {
  ASSERT(data || !bytes);
  static const bool s_clmul = (CpuFeatures() & CPU_PCLMUL) != 0;
  return s_clmul ? Crc32Clmul(crc, data, bytes) : Crc32Portable(crc, data, bytes);
}
