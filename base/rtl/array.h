// Growable and fixed arrays of plain data.
//
// TArray grows by ArrayCalcAlloc's rule and first tries to extend its heap
// block in place. Elements are moved by byte copy, so element types must be
// trivially copyable; types that own resources keep that ownership explicit.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

// New capacity for a request of `request` elements at capacity `alloc`;
// may double *chunk for good once requests reach 16 chunks.
uint32_t ArrayCalcAlloc(uint32_t request, uint32_t alloc, uint32_t *chunk);

// A block of `bytes`: the old block resized in place when the heap allows,
// else a new one. Never frees and never copies; null for 0 bytes.
void *ArrayRealloc(void *oldBlock, size_t bytes);

// Untyped cores of the resize operations, shared by every element type.
struct ArrayHeader {
  void *data;
  uint32_t alloc;
  uint32_t count;
};
void ArrayResize(ArrayHeader *array, uint32_t newAlloc, uint32_t count, size_t elemSize);
void ArrayMoveBlock(void *dest, const void *source, size_t bytes);

template <class T>
class TArray {
  static_assert(std::is_trivially_copyable_v<T>, "array elements are moved by byte copy");

public:
  T *m_data = nullptr;
  uint32_t m_alloc = 0;
  uint32_t m_count = 0;
  uint32_t m_chunk;

  explicit TArray(uint32_t chunk = 16) : m_chunk(chunk) {}
  TArray(const TArray &) = delete;
  TArray &operator=(const TArray &) = delete;
  TArray(TArray &&other) : m_chunk(other.m_chunk) { Take(&other); }
  TArray &operator=(TArray &&other) {
    if (this != &other)
      Take(&other);
    return *this;
  }
  ~TArray() { MemFree(m_data); }

  uint32_t Count() const { return m_count; }
  T *Ptr() { return m_data; }
  const T *Ptr() const { return m_data; }
  T *Term() { return m_data + m_count; }
  const T *Term() const { return m_data + m_count; }
  size_t Bytes() const { return (size_t)m_count * sizeof(T); }

  T *Top() {
    ASSERT(m_count);
    return m_data + m_count - 1;
  }
  const T *Top() const {
    ASSERT(m_count);
    return m_data + m_count - 1;
  }

  T &operator[](uint32_t index) {
    ASSERT(index < m_count);
    return m_data[index];
  }
  const T &operator[](uint32_t index) const {
    ASSERT(index < m_count);
    return m_data[index];
  }

  void SetCount(uint32_t minAlloc, uint32_t count) {
    uint32_t newAlloc = m_alloc;
    if (m_alloc < minAlloc)
      newAlloc = ArrayCalcAlloc(minAlloc, m_alloc, &m_chunk);
    Resize(newAlloc, count);
  }
  void SetCount(uint32_t count) { SetCount(count, count); }

  // Exact capacity, no growth rule; a smaller capacity truncates the count.
  void SetAlloc(uint32_t alloc, uint32_t count) { Resize(alloc, count < alloc ? count : alloc); }

  void Reserve(uint32_t n) { SetCount(m_count + n, m_count); }

  uint32_t Add(const T &element) {
    T copy = element;  // the element may live in this array's block
    uint32_t index = m_count;
    SetCount(index + 1, index + 1);
    m_data[index] = copy;
    return index;
  }

  uint32_t Append(const T *data, uint32_t n) {
    uint32_t index = m_count;
    SetCount(index + n, index + n);
    if (n)
      ArrayMoveBlock(m_data + index, data, (size_t)n * sizeof(T));
    return index;
  }

  T *Grow(uint32_t n) {
    uint32_t index = m_count;
    SetCount(index + n, index + n);
    return m_data + index;
  }

  T *Insert(const T &element, uint32_t index) {
    T copy = element;
    uint32_t oldCount = m_count;
    ASSERT(index <= oldCount);
    SetCount(oldCount + 1, oldCount + 1);
    if (index < oldCount)
      memmove(m_data + index + 1, m_data + index, (size_t)(oldCount - index) * sizeof(T));
    m_data[index] = copy;
    return m_data + index;
  }

  void DeleteOrdered(uint32_t index) {
    ASSERT(index < this->m_count);
    memmove(m_data + index, m_data + index + 1, (size_t)(m_count - index - 1) * sizeof(T));
    --m_count;
  }

  void DeleteUnordered(uint32_t index) {
    ASSERT(index < this->m_count);
    m_data[index] = m_data[m_count - 1];
    --m_count;
  }

  T Pop() {
    ASSERT(this->m_count);
    return m_data[--m_count];
  }

  void Trunc(uint32_t count) {
    ASSERT(count <= this->m_count);
    m_count = count;
  }

  void ZeroRange(uint32_t index, uint32_t count) {
    ASSERT(index + count <= m_count);
    if (count)
      memset((void *)(m_data + index), 0, (size_t)count * sizeof(T));
  }

  void Move(uint32_t destIndex, uint32_t sourceIndex, uint32_t count) {
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    if (count)
      memmove(m_data + destIndex, m_data + sourceIndex, (size_t)count * sizeof(T));
  }

  // Adopts the other array's block; the other array becomes empty.
  void Take(TArray *other) {
    if (other == this)
      return;
    MemFree(m_data);
    m_data = other->m_data;
    m_count = other->m_count;
    m_alloc = (uint32_t)(MemSize(m_data) / sizeof(T));
    ASSERT(m_alloc >= m_count);
    other->m_data = nullptr;
    other->m_alloc = 0;
    other->m_count = 0;
  }

  void Clear() {
    MemFree(m_data);
    m_data = nullptr;
    m_alloc = 0;
    m_count = 0;
  }

  // Lower bound by the unsigned 32-bit key at the start of each element.
  // *index receives the insertion position; the result is the element there
  // when its key equals `key`, else null.
  T *FindSorted(uint32_t key, uint32_t *index) {
    uint32_t lo = 0, hi = m_count;
    while (lo != hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (key <= KeyOf(mid)) {
        hi = mid;
        if (mid == lo)
          break;
      } else {
        if (mid == lo)
          break;
        lo = mid;
      }
    }
    if (index)
      *index = hi;
    return (hi < m_count && KeyOf(hi) == key) ? m_data + hi : nullptr;
  }

private:
  uint32_t KeyOf(uint32_t i) const {
    static_assert(sizeof(T) >= sizeof(uint32_t), "sorted elements start with a 32-bit key");
    uint32_t k;
    memcpy(&k, (const void *)(m_data + i), sizeof(k));
    return k;
  }

  void Resize(uint32_t newAlloc, uint32_t count) {
    ArrayHeader h{m_data, m_alloc, m_count};
    ArrayResize(&h, newAlloc, count, sizeof(T));
    m_data = static_cast<T *>(h.data);
    m_alloc = h.alloc;
    m_count = h.count;
  }
};

// An array whose capacity is always exactly its count.
template <class T>
class TFixedArray {
  static_assert(std::is_trivially_copyable_v<T>, "array elements are moved by byte copy");

public:
  T *m_data = nullptr;
  uint32_t m_alloc = 0;
  uint32_t m_count = 0;

  TFixedArray() = default;
  explicit TFixedArray(uint32_t count) { SetExact(count); }
  TFixedArray(const T *data, uint32_t count) { SetCopy(data, count); }
  TFixedArray(const TFixedArray &other) { SetCopy(other.m_data, other.m_count); }
  TFixedArray &operator=(const TFixedArray &other) {
    if (this != &other)
      SetCopy(other.m_data, other.m_count);
    return *this;
  }
  ~TFixedArray() { MemFree(m_data); }

  uint32_t Count() const { return m_count; }
  T *Ptr() { return m_data; }
  const T *Ptr() const { return m_data; }

  T &operator[](uint32_t index) {
    ASSERT(index < m_count);
    return m_data[index];
  }
  const T &operator[](uint32_t index) const {
    ASSERT(index < m_count);
    return m_data[index];
  }

  void SetCopy(const T *data, uint32_t count) {
    if (!count) {
      MemFree(m_data);
      m_data = nullptr;
    } else {
      m_data = static_cast<T *>(MEM_REALLOC(m_data, (size_t)count * sizeof(T), 0));
      ArrayMoveBlock(m_data, data, (size_t)count * sizeof(T));
    }
    m_alloc = m_count = count;
  }

  void SetExact(uint32_t count) {
    ArrayHeader h{m_data, m_alloc, m_count};
    ArrayResize(&h, count, count, sizeof(T));
    m_data = static_cast<T *>(h.data);
    m_alloc = h.alloc;
    m_count = h.count;
  }
};
