// A growable ring buffer of pointers, first in first out.
//
// The ring never shrinks. Growth first tries to extend the block in place,
// so a busy queue that has room after its block never copies.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"

// The untyped ring; TFifo<T> only adds the element type.
class CBaseFifo {
public:
  void **m_data = nullptr;  // block start
  uint32_t m_alloc = 0;     // capacity in elements
  uint32_t m_chunk;         // growth chunk, 0 until large requests set one
  uint32_t m_count = 0;
  uint32_t m_read = 0;      // index of the oldest element
  uint32_t m_write = 0;     // index the next push fills

  explicit CBaseFifo(uint32_t chunk) : m_chunk(chunk) {}
  ~CBaseFifo();
  CBaseFifo(const CBaseFifo &) = delete;
  CBaseFifo &operator=(const CBaseFifo &) = delete;

  uint32_t Count() const { return m_count; }

  void Push(void *element);
  void *Pop();

  // Grows the capacity to cover `request` (never shrinks) and keeps at most
  // `keepCount` elements: the oldest ones, which would be popped first.
  void SetCapacity(uint32_t request, uint32_t keepCount);
};

template <class T>
class TFifo : public CBaseFifo {
public:
  explicit TFifo(uint32_t chunk = 0) : CBaseFifo(chunk) {}

  void Push(T *element) { CBaseFifo::Push((void *)element); }
  T *Pop() { return (T *)CBaseFifo::Pop(); }
};
