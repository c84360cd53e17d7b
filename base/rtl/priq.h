// Binary min-heap of nodes that carry their own TPriority link.
//
// The link records the node's queue and heap index, so any node can leave
// its queue in O(log n) without a search, and a node that dies while queued
// takes itself out. Priorities compare by wrapped 32-bit difference: due
// times in milliseconds order correctly across the 2^32 wrap as long as
// they lie within 2^31 of each other.
#pragma once

#include <cstdint>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

class CBasePriQ;

class TPriority {
public:
  CBasePriQ *m_queue = nullptr;  // the queue holding the node, null when not queued
  uint32_t m_index = 0;          // the node's position in that queue's heap
  int32_t m_priority = 0;

  TPriority() = default;
  virtual ~TPriority();
  TPriority(const TPriority &) = delete;
  TPriority &operator=(const TPriority &) = delete;

  bool IsLinked() const { return m_queue != nullptr; }
};

// True when priority a is served before b.
inline bool PriQBefore(int32_t a, int32_t b) {
  return (int32_t)((uint32_t)a - (uint32_t)b) < 0;
}

// The untyped queue; TPriQ<T> only adds the node type.
class CBasePriQ {
public:
  int32_t m_linkOffset = LINK_OFFSET_UNINIT;
  TArray<void *> m_heap;  // element 0 is the top

  void SetLinkOffset(int32_t offset) {
    ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
    m_linkOffset = offset;
  }
  int32_t LinkOffset() const {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    return m_linkOffset;
  }

  uint32_t Count() const { return m_heap.Count(); }
  void *Top() const { return m_heap.Count() ? m_heap[0] : nullptr; }

  void Add(void *node);
  // Takes out the node at `index` and returns it.
  void *RemoveAt(uint32_t index);
  void Remove(void *node);
  // Detaches every node and frees the heap.
  void Clear();

  TPriority *GetLink(const void *node) const {
    return (TPriority *)((uintptr_t)node + (uintptr_t)(intptr_t)LinkOffset());
  }

protected:
  CBasePriQ() = default;
  ~CBasePriQ() { Clear(); }
  CBasePriQ(const CBasePriQ &) = delete;
  CBasePriQ &operator=(const CBasePriQ &) = delete;

private:
  void Place(uint32_t index, void *node);
  void SiftUp(uint32_t index, void *node);
  void SiftDown(uint32_t index, void *node);
};

template <class T>
class TPriQ : public CBasePriQ {
public:
  TPriQ() = default;

  T *Top() const { return (T *)CBasePriQ::Top(); }
  void Add(T *node) { CBasePriQ::Add(node); }
  T *RemoveAt(uint32_t index) { return (T *)CBasePriQ::RemoveAt(index); }
  void Remove(T *node) { CBasePriQ::Remove(node); }
};
