/*
 * Combines what CPUID reports with the register state the operating system saves into one set of
 * feature bits, then clears those the environment masks. CpuFeatures() keeps the result in a local
 * static, so later calls return the same value; off x86 the set is empty.
 */
#include "base/rtl/cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

static uint32_t CpuDetect() {
  uint32_t have = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  // SHA and PCLMUL promise SSE4.1 as well, so a CPU without it gets no bits.
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1))
    return 0;
  if (c & bit_PCLMUL)
    have |= CPU_PCLMUL;
  // The wide registers are usable only if the operating system saves them:
  // XCR0 has the SSE and AVX state (bits 1, 2), and for AVX-512 the mask
  // registers and both halves of the upper ZMM state (bits 5, 6, 7).
  uint64_t xcr0 = 0;
  // xgetbv is an illegal instruction unless OSXSAVE is set; without it xcr0 stays 0 and the AVX
  // tests below fail.
  if ((c & bit_OSXSAVE) && (c & bit_AVX)) {
    unsigned lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    xcr0 = ((uint64_t)hi << 32) | lo;
  }
  bool avx = (xcr0 & 0x06) == 0x06;
  if (avx)
    have |= CPU_AVX;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    if (b & bit_SHA)
      have |= CPU_SHA;
    if (avx && (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2))
      have |= CPU_AVX2;
    if (avx && (b & bit_AVX2) && (c & bit_VPCLMULQDQ))
      have |= CPU_VPCLMUL;
    const unsigned AVX512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
    if (avx && (xcr0 & 0xE0) == 0xE0 && (b & AVX512) == AVX512)
      have |= CPU_AVX512;
  }
#endif
  return have;
}

uint32_t CpuMaskBits(const char *mask) {
  static const struct {
    const char *name;
    uint32_t bits;
  } NAMES[] = {{"sha", CPU_SHA},         {"pclmul", CPU_PCLMUL}, {"avx2", CPU_AVX2},
               {"avx", CPU_AVX},         {"vpclmul", CPU_VPCLMUL}, {"avx512", CPU_AVX512},
               {"all", ~0u}};
  uint32_t masked = 0;
  for (const char *p = mask; *p;) {
    // For "avx512,,x" the lengths are 6, 0 and 1. The empty name matches nothing, and comparing
    // lengths keeps "avx" from matching "avx2".
    size_t length = strcspn(p, ",");
    for (const auto &n : NAMES)
      if (strlen(n.name) == length && !strncmp(p, n.name, length))
        masked |= n.bits;
    p += length;
    if (*p)
      ++p;
  }
  return masked;
}

uint32_t CpuFeatures() {
  static const uint32_t s_features = [] {
    const char *mask = getenv("YV_CPU_MASK");
    return CpuDetect() & ~(mask ? CpuMaskBits(mask) : 0);
  }();
  return s_features;
}
