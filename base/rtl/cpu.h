// The processor features the hot loops may use, found once by CPUID.
#pragma once

#include <cstdint>

enum : uint32_t {
  CPU_SHA = 1u << 0,     // SHA-1/SHA-256 instructions (with SSE4.1)
  CPU_PCLMUL = 1u << 1,  // carry-less multiply (with SSE4.1)
  CPU_AVX2 = 1u << 2,    // AVX2 and BMI1/BMI2, the system saving the registers
  // AVX, with the operating system saving the 256-bit registers. Code using
  // 128-bit vectors is built with VEX encodings where this is set, so that it
  // pays nothing for upper register halves that other code left dirty.
  CPU_AVX = 1u << 3,
  CPU_VPCLMUL = 1u << 4,  // carry-less multiply on 256-bit vectors, with AVX2
  // AVX-512 F, BW and VL, with the operating system saving the 512-bit
  // registers (the 512-bit carry-less multiply wants CPU_VPCLMUL as well).
  CPU_AVX512 = 1u << 5,
};

// The features this CPU has, less those named in the environment variable
// YV_CPU_MASK: a comma-separated list of "sha", "pclmul", "avx2", "avx",
// "vpclmul", "avx512", or "all" for every fast path, so that the slower paths
// can be run and timed on any machine. Read once, on the first call.
uint32_t CpuFeatures();
// The features a YV_CPU_MASK value names; unknown names name none.
uint32_t CpuMaskBits(const char *mask);
