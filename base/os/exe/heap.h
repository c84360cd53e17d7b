// Heap entry points: every block of the program's own code comes from here.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  MEM_FLAG_INPLACE = 1,  // reallocation only: resize in place or fail
  MEM_FLAG_ZERO = 2,     // zero-fill the new block
};

constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

void *MemAlloc(size_t bytes, uint32_t flags, const char *file, int line);
void *MemDup(const void *source, size_t bytes, uint32_t flags, const char *file, int line);
void MemFree(void *block);
void *MemRealloc(void *block, size_t bytes, uint32_t flags, const char *file, int line);
size_t MemSize(const void *block);

// Out-of-memory path: the first failure is reported, any later one ends its thread.
[[noreturn]] void MemOutOfMemory(const char *file, int line);

#define MEM_ALLOC(bytes, flags) MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes, flags) MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)
#define MEM_DUP(source, bytes, flags) MemDup((source), (bytes), (flags), __FILE__, __LINE__)
