// The processor features the hot loops may use, found once by CPUID.
#pragma once

#include <cstdint>

enum : uint32_t {
  CPU_SHA = 1u << 0,     // SHA-1/SHA-256 instructions (with SSE4.1)
  CPU_PCLMUL = 1u << 1,  // carry-less multiply (with SSE4.1)
  CPU_AVX2 = 1u << 2,    // AVX2 and BMI1/BMI2, the system saving the registers
};

// The features this CPU has, less those named in the environment variable
// YV_CPU_MASK: a comma-separated list of "sha", "pclmul", "avx2", or "all" for
// every fast path, so that the portable code can be run and timed on any
// machine.
// Read once, on the first call.
uint32_t CpuFeatures();
