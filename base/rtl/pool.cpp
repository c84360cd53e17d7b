#include "base/rtl/pool.h"

#include <cstring>

#include "base/os/exe/heap.h"

static_assert(POOL_BLOCK_HEADER >= sizeof(void *), "the block header holds a link");

// Free elements hold a link in their first bytes, so every element is at
// least a pointer wide. Elements need not be pointer-aligned: links are copied.
static size_t PoolStride(size_t elementSize) {
  return elementSize < sizeof(void *) ? sizeof(void *) : elementSize;
}

static void *LoadLink(const void *at) {
  void *link;
  memcpy(&link, at, sizeof(link));
  return link;
}

static void StoreLink(void *at, void *link) {
  memcpy(at, &link, sizeof(link));
}

void PoolInit(CPool *pool) {
  pool->m_freeList = nullptr;
  pool->m_blockList = nullptr;
  pool->m_blockSize = 0;
}

// Twice the last block, within [256 / s, 32768 / s] widened to [1, 512].
static uint32_t PoolCalcBlockSize(size_t elementSize, uint32_t lastBlockSize) {
  size_t s = PoolStride(elementSize);
  size_t lower = 256 / s;
  if (lower < 1)
    lower = 1;
  size_t upper = 32768 / s;
  if (upper < 512)
    upper = 512;
  size_t n = (size_t)lastBlockSize * 2;
  if (n < lower)
    n = lower;
  if (n > upper)
    n = upper;
  return (uint32_t)n;
}

void *PoolAlloc(CPool *pool, size_t elementSize, const char *tag) {
  if (!pool->m_freeList) {
    size_t s = PoolStride(elementSize);
    uint32_t n = PoolCalcBlockSize(elementSize, pool->m_blockSize);
    pool->m_blockSize = n;
    char *block = (char *)MemAlloc((size_t)n * s + POOL_BLOCK_HEADER, 0, tag, 0);
    StoreLink(block, pool->m_blockList);
    pool->m_blockList = block;
    // Pushed in address order: the block's last element goes out first.
    char *element = block + POOL_BLOCK_HEADER;
    for (uint32_t i = 0; i < n; ++i, element += s) {
      StoreLink(element, pool->m_freeList);
      pool->m_freeList = element;
    }
  }
  void *element = pool->m_freeList;
  pool->m_freeList = LoadLink(element);
  return element;
}

void PoolFree(CPool *pool, void *element, size_t) {
  StoreLink(element, pool->m_freeList);
  pool->m_freeList = element;
}

void PoolDestroy(CPool *pool, const char *) {
  void *block = pool->m_blockList;
  while (block) {
    void *prev = LoadLink(block);
    MemFree(block);
    block = prev;
  }
  PoolInit(pool);
}
