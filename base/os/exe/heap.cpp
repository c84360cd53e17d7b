#include "base/os/exe/heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <pthread.h>

#include "base/os/exe/errdump/errassert.h"

static std::atomic<uint32_t> s_outOfMemory{0};

void MemOutOfMemory(const char *file, int line) {
  if (s_outOfMemory.exchange(1)) {
    // Another thread is already reporting; this one just stops.
    pthread_exit(nullptr);
  }
  ErrAssert("Out of memory", file, line);
}

void *MemAlloc(size_t bytes, uint32_t flags, const char *file, int line) {
  ASSERT(bytes < MAX_ALLOC);
  // malloc(0) may give null; the program expects a valid block.
  void *block = (flags & MEM_FLAG_ZERO) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!block)
    MemOutOfMemory(file, line);
  return block;
}

void *MemDup(const void *source, size_t bytes, uint32_t flags, const char *file, int line) {
  void *block = MemAlloc(bytes, flags, file, line);
  if (bytes)
    memcpy(block, source, bytes);
  return block;
}

void MemFree(void *block) {
  free(block);
}

void *MemRealloc(void *block, size_t bytes, uint32_t flags, const char *file, int line) {
  ASSERT(bytes < MAX_ALLOC);
  if (!block)
    return MemAlloc(bytes, flags & MEM_FLAG_ZERO, file, line);
  if (flags & MEM_FLAG_INPLACE) {
    // The C heap cannot grow a block in place; what it can promise is the
    // slack it already gave the block.
    return malloc_usable_size(block) >= bytes ? block : nullptr;
  }
  void *moved = realloc(block, bytes ? bytes : 1);
  if (!moved)
    MemOutOfMemory(file, line);
  return moved;
}

size_t MemSize(const void *block) {
  return block ? malloc_usable_size(const_cast<void *>(block)) : 0;
}
