/*
 * Keeps a min-heap in an array while each node's link records its queue and slot. Add appends a
 * node and sifts it up; removal refills the gap with the last element and sifts that up or down.
 * Both sifts carry a hole along and write through Place, so a slot and the index recorded for it
 * change together.
 */
#include "base/rtl/priq.h"

TPriority::~TPriority() {
  if (m_queue)
    m_queue->RemoveAt(m_index);
}

void CBasePriQ::Place(uint32_t index, void *node) {
  m_heap[index] = node;
  TPriority *priority = GetLink(node);
  priority->m_queue = this;
  priority->m_index = index;
}

// Equal priorities stop the climb, so equal nodes keep their arrival order
// along every path from the top.
void CBasePriQ::SiftUp(uint32_t index, void *node) {
  int32_t value = GetLink(node)->m_priority;
  while (index) {
    uint32_t parent = (index - 1) / 2;
    void *parentNode = m_heap[parent];
    if (!PriQBefore(value, GetLink(parentNode)->m_priority))
      break;
    Place(index, parentNode);
    index = parent;
  }
  Place(index, node);
}

void CBasePriQ::SiftDown(uint32_t index, void *node) {
  int32_t value = GetLink(node)->m_priority;
  uint32_t count = m_heap.Count();
  for (;;) {
    // 64 bits keep the child index from wrapping: 0x80000000 * 2 + 1 would be 1 in 32 bits and
    // pass the count check.
    uint64_t child = (uint64_t)index * 2 + 1;
    if (child >= count)
      break;
    void *childNode = m_heap[(uint32_t)child];
    int32_t childValue = GetLink(childNode)->m_priority;
    if (child + 1 < count) {
      void *rightNode = m_heap[(uint32_t)child + 1];
      int32_t rightValue = GetLink(rightNode)->m_priority;
      if (PriQBefore(rightValue, childValue)) {
        ++child;
        childNode = rightNode;
        childValue = rightValue;
      }
    }
    if (PriQBefore(value, childValue))
      break;
    Place(index, childNode);
    index = (uint32_t)child;
  }
  Place(index, node);
}

void CBasePriQ::Add(void *node) {
  TPriority *priority = GetLink(node);
  ASSERT(!priority->IsLinked());
  uint32_t index = m_heap.Add(node);
  SiftUp(index, node);
}

void *CBasePriQ::RemoveAt(uint32_t index) {
  void *node = m_heap[index];
  TPriority *priority = GetLink(node);
  priority->m_queue = nullptr;
  priority->m_index = 0;
  void *last = m_heap.Pop();
  if (index < m_heap.Count()) {
    // The last element may come from another branch and precede the hole's parent. In 1 10 2 11 12
    // 3 4, removing 11 puts 4 under 10, so it has to climb.
    if (index && PriQBefore(GetLink(last)->m_priority, GetLink(m_heap[(index - 1) / 2])->m_priority))
      SiftUp(index, last);
    else
      SiftDown(index, last);
  }
  return node;
}

void CBasePriQ::Remove(void *node) {
  TPriority *priority = GetLink(node);
  // Another queue's index would take out an unrelated node here.
  ASSERT(priority->m_queue == this);
  RemoveAt(priority->m_index);
}

// The links are reset as well, or a node destroyed later would call RemoveAt on a queue it has
// left.
void CBasePriQ::Clear() {
  for (uint32_t i = 0; i < m_heap.Count(); ++i) {
    TPriority *priority = GetLink(m_heap[i]);
    priority->m_queue = nullptr;
    priority->m_index = 0;
  }
  m_heap.Clear();
}
