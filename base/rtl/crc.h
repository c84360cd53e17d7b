// CRC-32 (reflected, polynomial 0xEDB88320, inverted before and after).
#pragma once

#include <cstddef>
#include <cstdint>

// Continues the checksum `crc` over the bytes: start from 0, and pass one
// call's result to the next to checksum concatenated data.
uint32_t Crc32(uint32_t crc, const void *data, size_t bytes);
