// Byte copying, filling and comparison, and a plain allocation entry.
#pragma once

#include <cstddef>
#include <cstdint>

// A heap block with no caller tag of its own; free it with MemFreePlain.
void *MemAllocPlain(size_t bytes);
void MemFreePlain(void *block);

// The ranges must not overlap (asserted); MemMove allows overlap.
void MemCopy(void *dst, const void *src, size_t bytes);
void MemMove(void *dst, const void *src, size_t bytes);

void MemSet(void *dst, uint8_t value, size_t bytes);
void MemZero(void *dst, size_t bytes);

// -1, 0 or 1 by the first differing byte, compared unsigned.
int MemCmp(const void *a, const void *b, size_t bytes);
