// Small integer ids for objects, mapped back in constant time.
//
// Id 0 means none and is never handed out. Released ids are reused, the
// most recently released first, so the reference array stays dense.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"

template <class T>
class TIdMgr {
public:
  TArray<T *> m_refArray;
  TArray<uint32_t> m_freeArray;

  TIdMgr() { m_refArray.Add(nullptr); }
  TIdMgr(const TIdMgr &) = delete;
  TIdMgr &operator=(const TIdMgr &) = delete;

  uint32_t New(T *object) {
    ASSERT(object);
    if (m_freeArray.Count()) {
      uint32_t index = m_freeArray.Pop();
      m_refArray[index] = object;
      return index;
    }
    return m_refArray.Add(object);
  }

  // Null for id 0; any other id must name a live object.
  T *Get(uint32_t index) const {
    ASSERT(index < m_refArray.Count());
    T *object = m_refArray[index];
    ASSERT(!index || object);
    return object;
  }

  void Delete(uint32_t index) {
    ASSERT(index < m_refArray.Count());
    ASSERT(m_refArray[index]);
    m_refArray[index] = nullptr;
    m_freeArray.Add(index);
  }
};
