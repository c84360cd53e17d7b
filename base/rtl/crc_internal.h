// The two ways the checksum is computed, for the test that holds them equal.
#pragma once

#include <cstddef>
#include <cstdint>

// Table-driven, on any CPU.
uint32_t Crc32Portable(uint32_t crc, const void *data, size_t bytes);
// Carry-less multiplication; only where CpuFeatures() has CPU_PCLMUL.
uint32_t Crc32Clmul(uint32_t crc, const void *data, size_t bytes);
