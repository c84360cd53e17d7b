// Pools of fixed-size elements.
//
// Blocks grow geometrically and are only returned to the heap by
// PoolDestroy, so taking and giving back an element is a pointer pop or push.
// A zero-filled CPool is an empty pool.
#pragma once

#include <cstddef>
#include <cstdint>

struct CPool {
  void *m_freeList = nullptr;   // each free element's first word links the next
  void *m_blockList = nullptr;  // most recent block; its first word links the previous
  uint32_t m_blockSize = 0;     // element count of the last block
};

// Bytes before the first element of a block.
constexpr size_t POOL_BLOCK_HEADER = 8;

void PoolInit(CPool *pool);

// An element of elementSize bytes (the same size on every call for one pool).
// A new block's heap allocation is tagged with `tag` for the out-of-memory report.
void *PoolAlloc(CPool *pool, size_t elementSize, const char *tag);

// The size and tag are accepted for the callers' symmetry; the pool needs neither.
void PoolFree(CPool *pool, void *element, size_t elementSize = 0);
void PoolDestroy(CPool *pool, const char *tag = nullptr);
