/*
 * Puts thin wrappers over the C library's memory calls, which are skipped for a zero size so that
 * null pointers may come with it, and over the heap, where plain blocks carry this file's name and
 * line.
 */
#include "base/rtl/mem.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

void *MemAllocPlain(size_t bytes) {
  return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void MemFreePlain(void *block) {
  MemFree(block);
}

void MemCopy(void *dst, const void *src, size_t bytes) {
  // Compared as integers: the ranges usually belong to different blocks.
  uintptr_t dest = (uintptr_t)dst;
  uintptr_t source = (uintptr_t)src;
  size_t count = bytes;
  ASSERT((dest + count <= source) || (source + count <= dest));
  if (count)
    memcpy(dst, src, count);
}

void MemMove(void *dst, const void *src, size_t bytes) {
  if (bytes)
    memmove(dst, src, bytes);
}

void MemSet(void *dst, uint8_t value, size_t bytes) {
  if (bytes)
    memset(dst, value, bytes);
}

void MemZero(void *dst, size_t bytes) {
  if (bytes)
    memset(dst, 0, bytes);
}

int MemCmp(const void *a, const void *b, size_t bytes) {
  if (!bytes)
    return 0;
  int diff = memcmp(a, b, bytes);
  // memcmp promises only a sign, so a diff of 7 becomes 1 - 0 = 1.
  return (diff > 0) - (diff < 0);
}
