// The ways the checksum is computed, for the test that holds them equal.
#pragma once

#include <cstddef>
#include <cstdint>

// Table-driven, on any CPU.
uint32_t Crc32Portable(uint32_t crc, const void *data, size_t bytes);
// Carry-less multiplication on 128-bit vectors; only where CpuFeatures() has
// CPU_PCLMUL. The legacy SSE encoding, for CPUs without AVX.
uint32_t Crc32Clmul(uint32_t crc, const void *data, size_t bytes);
// The same with VEX encodings; where CpuFeatures() also has CPU_AVX.
uint32_t Crc32ClmulVex(uint32_t crc, const void *data, size_t bytes);
// Carry-less multiplication on 256-bit vectors; where CpuFeatures() has
// CPU_PCLMUL, CPU_AVX and CPU_VPCLMUL.
uint32_t Crc32Vpclmul256(uint32_t crc, const void *data, size_t bytes);
// On 512-bit vectors; where CpuFeatures() has those and CPU_AVX512.
uint32_t Crc32Vpclmul512(uint32_t crc, const void *data, size_t bytes);

using Crc32Function = uint32_t (*)(uint32_t crc, const void *data, size_t bytes);
// The fastest of the above that a CPU with these CpuFeatures() bits runs.
Crc32Function Crc32Pick(uint32_t features);
