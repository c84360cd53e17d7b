// The reference count of a shared object. Every change is interlocked, so
// references may come and go on any thread; the owner frees the object when
// Release reports that the last reference went.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/os/exe/errdump/errassert.h"

class CRefCount {
public:
  explicit CRefCount(int32_t initial = 0) : m_count(initial) {}
  CRefCount(const CRefCount &) = delete;
  CRefCount &operator=(const CRefCount &) = delete;

  void AddRef() { m_count.fetch_add(1); }
  // True when this was the last reference: the caller frees the object.
  // Releasing a count that is already 0 is a fatal assertion.
  bool Release() {
    int32_t prevCount = m_count.fetch_sub(1);
    ASSERT(prevCount);
    return prevCount == 1;
  }
  // For assertions and tests; another thread may change it at once.
  int32_t Count() const { return m_count.load(); }

private:
  std::atomic<int32_t> m_count;
};
