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
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1))
    return 0;
  if (c & bit_PCLMUL)
    have |= CPU_PCLMUL;
  // AVX state must be saved by the system too, or the registers are not
  // ours to use whatever CPUID says.
  bool avx = (c & bit_OSXSAVE) && (c & bit_AVX);
  if (avx) {
    uint32_t lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    avx = (lo & 6) == 6;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    if (b & bit_SHA)
      have |= CPU_SHA;
    if (avx && (b & bit_AVX2) && (b & bit_BMI) && (b & bit_BMI2))
      have |= CPU_AVX2;
  }
#endif
  return have;
}

static uint32_t CpuMasked() {
  const char *mask = getenv("YV_CPU_MASK");
  if (!mask)
    return 0;
  static const struct {
    const char *name;
    uint32_t bits;
  } NAMES[] = {{"sha", CPU_SHA}, {"pclmul", CPU_PCLMUL}, {"avx2", CPU_AVX2}, {"all", ~0u}};
  uint32_t masked = 0;
  for (const char *p = mask; *p;) {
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
  static const uint32_t s_features = CpuDetect() & ~CpuMasked();
  return s_features;
}
