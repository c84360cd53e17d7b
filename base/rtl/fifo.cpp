#include "base/rtl/fifo.h"

#include <cstring>

#include "base/os/exe/heap.h"

// New capacity for `request` elements at capacity `alloc`. Small queues
// double; once a request reaches 64 elements growth goes by a chunk, which
// is then fixed at 64 if the owner gave none.
static uint32_t FifoCalcAlloc(uint32_t request, uint32_t alloc, uint32_t *chunk) {
  if (request <= alloc)
    return alloc;
  uint64_t twice = (uint64_t)alloc * 2;
  if (!alloc || (request >= twice && request >= *chunk))
    return request;
  if (request >= 64) {
    if (!*chunk)
      *chunk = 64;
  } else if (!*chunk) {
    return (uint32_t)twice;  // request < twice here
  }
  uint64_t next = (uint64_t)alloc + *chunk;
  if (next >= request)
    return next > UINT32_MAX ? UINT32_MAX : (uint32_t)next;
  uint64_t rounded = ((uint64_t)request + *chunk - 1) / *chunk * *chunk;
  return rounded > UINT32_MAX ? UINT32_MAX : (uint32_t)rounded;
}

CBaseFifo::~CBaseFifo() {
  MemFree(m_data);
}

void CBaseFifo::Push(void *element) {
  if (m_count == m_alloc)
    SetCapacity(m_count + 1, m_count);
  m_data[m_write] = element;
  if (++m_write == m_alloc)
    m_write = 0;
  ++m_count;
}

void *CBaseFifo::Pop() {
  ASSERT(m_count);
  void *element = m_data[m_read];
  if (++m_read == m_alloc)
    m_read = 0;
  --m_count;
  return element;
}

void CBaseFifo::SetCapacity(uint32_t request, uint32_t keepCount) {
  if (m_count > keepCount) {
    m_count = keepCount;
    m_write = (uint32_t)(((uint64_t)m_read + m_count) % m_alloc);
  }
  uint32_t newAlloc = FifoCalcAlloc(request, m_alloc, &m_chunk);
  if (newAlloc == m_alloc)
    return;

  size_t bytes = (size_t)newAlloc * sizeof(void *);
  // Elements from the read position up to the old end; the rest, when the
  // ring has wrapped, sit at the start of the block.
  uint32_t tail = m_alloc - m_read < m_count ? m_alloc - m_read : m_count;
  void **block = m_data ? (void **)MEM_REALLOC(m_data, bytes, MEM_FLAG_INPLACE) : nullptr;
  if (block) {
    if (tail < m_count) {
      uint32_t oldTail = m_alloc - m_read;
      memmove(block + newAlloc - oldTail, block + m_read, (size_t)oldTail * sizeof(void *));
      m_read = newAlloc - oldTail;
    }
  } else {
    block = (void **)MEM_ALLOC(bytes, 0);
    if (m_count) {
      memcpy(block, m_data + m_read, (size_t)tail * sizeof(void *));
      memcpy(block + tail, m_data, (size_t)(m_count - tail) * sizeof(void *));
    }
    MemFree(m_data);
    m_read = 0;
  }
  m_data = block;
  m_alloc = newAlloc;
  m_write = (uint32_t)(((uint64_t)m_read + m_count) % m_alloc);
}
