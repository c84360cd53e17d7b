// Intrusive doubly linked lists.
//
// A node carries a TLink per list it can belong to; the list only knows the
// byte offset of that link inside its nodes. The ring closes through the
// list's terminator: the next-node word that leads to the terminator holds
// the terminator's pseudo-node address (terminator minus link offset) with
// bit 0 set, so walking off either end gives null with a single bit test.
// Unlinking needs only the node, since the ring itself yields the offset.
#pragma once

#include <cstdint>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

using unsigned_ptr = uintptr_t;

enum : uint32_t {
  LIST_LINK_AFTER = 1,
  LIST_LINK_BEFORE = 2,
};

constexpr int32_t LINK_OFFSET_UNINIT = (int32_t)0xdddddddd;

inline bool TermCheck(unsigned_ptr ptr) {
  return (ptr & 1) != 0;
}
inline bool TermCheck(const void *ptr) {
  return TermCheck((unsigned_ptr)ptr);
}

// The untyped link; TLink<T> only adds the node type.
class CBaseLink {
public:
  CBaseLink *m_prevLink;
  unsigned_ptr m_nextNode;  // next node, or a tagged pseudo-node at the end

  // Unlinked on its own: its own address is its pseudo-node. A link built
  // in place is aligned by its type; misplaced links arrive only through a
  // node address or offset, which the list checks before it forms a link.
  CBaseLink() : m_prevLink(this), m_nextNode((unsigned_ptr)this + 1) {}
  // Leaves the ring without resetting: the link is going away.
  ~CBaseLink() { RemoveFromRing(); }

  CBaseLink(const CBaseLink &) = delete;
  CBaseLink &operator=(const CBaseLink &) = delete;

  bool IsLinked() const { return m_prevLink != this; }

  // The offset of this link inside its node, read back from the ring.
  int32_t CalcLinkOffset() const {
    return (int32_t)((unsigned_ptr)this - (m_prevLink->m_nextNode & ~(unsigned_ptr)1));
  }

  // The link of the next node, or the terminator at the end.
  CBaseLink *NextLink(int32_t linkOffset) const {
    ASSERT(linkOffset == CalcLinkOffset());
    return NextLinkAt(linkOffset);
  }

  // An unlinked link passes through unchanged: it is its own neighbour.
  void RemoveFromRing() {
    CBaseLink *next = NextLinkAt(CalcLinkOffset());
    next->m_prevLink = m_prevLink;
    m_prevLink->m_nextNode = m_nextNode;
  }

  // Unlinked, reset with the node's address as pseudo-node.
  void Reset(unsigned_ptr node) {
    m_prevLink = this;
    m_nextNode = node + 1;
  }

  // Links this link of `node` after `prev`, which belongs to a list whose
  // nodes keep their link at `linkOffset`.
  void InsertAfter(unsigned_ptr node, CBaseLink *prev, int32_t linkOffset) {
    m_prevLink = prev;
    m_nextNode = prev->m_nextNode;
    prev->NextLink(linkOffset)->m_prevLink = this;
    prev->m_nextNode = node;
  }

  void InsertBefore(unsigned_ptr node, CBaseLink *next) {
    CBaseLink *prev = next->m_prevLink;
    m_prevLink = prev;
    m_nextNode = prev->m_nextNode;  // stays tagged when next is a terminator
    prev->m_nextNode = node;
    next->m_prevLink = this;
  }

private:
  CBaseLink *NextLinkAt(int32_t linkOffset) const {
    return (CBaseLink *)((m_nextNode & ~(unsigned_ptr)1) + (unsigned_ptr)(intptr_t)linkOffset);
  }
};

// The next-node word keeps its tag in bit 0 and the ring relies on the low
// two bits of every link address being clear.
static_assert(alignof(CBaseLink) >= 4);

template <class T>
class TLink : public CBaseLink {};

// The untyped list; holds the one out-of-line operation.
class CBaseList {
public:
  int32_t m_linkOffset = LINK_OFFSET_UNINIT;
  CBaseLink m_terminator;

  // Moves the nodes strictly between afterNode and beforeNode of `list`
  // (null: the list's ends) next to existingNode (null: this terminator).
  void Splice(CBaseList *list, void *afterNode, void *beforeNode, uint32_t linkType,
              void *existingNode);

protected:
  CBaseList() = default;
  ~CBaseList() { UnlinkAll(); }
  CBaseList(const CBaseList &) = delete;
  CBaseList &operator=(const CBaseList &) = delete;

  unsigned_ptr TermNode() const {
    return (unsigned_ptr)&m_terminator - (unsigned_ptr)(intptr_t)m_linkOffset;
  }

  // The address is checked as an integer before it becomes a link: once a
  // misaligned link pointer exists, the compiler may assume it is aligned
  // and drop any later test of it.
  CBaseLink *GetLink(const void *ptr) const {
    ASSERT(!TermCheck(ptr));
    unsigned_ptr link = (unsigned_ptr)ptr + (unsigned_ptr)(intptr_t)m_linkOffset;
    ASSERT(!(link & 3));
    return (CBaseLink *)link;
  }

  // The link of a node, or the terminator for null.
  CBaseLink *LinkOrTerminator(const void *node) {
    return node ? GetLink(node) : &m_terminator;
  }

  static void *NodeOrNull(unsigned_ptr word) { return TermCheck(word) ? nullptr : (void *)word; }

public:
  void SetLinkOffset(int32_t offset) {
    ASSERT(!Head());
    ASSERT(!(offset & 3));
    m_linkOffset = offset;
    m_terminator.Reset(TermNode());
  }

  void *Head() const { return NodeOrNull(m_terminator.m_nextNode); }

  void UnlinkAll() {
    CBaseLink *link = m_terminator.m_prevLink;
    while (link != &m_terminator) {
      CBaseLink *prev = link->m_prevLink;
      link->Reset((unsigned_ptr)link - (unsigned_ptr)(intptr_t)m_linkOffset);
      link = prev;
    }
    m_terminator.Reset(TermNode());
  }
};

template <class T>
class TList : public CBaseList {
public:
  TList() = default;
  ~TList() = default;

  T *Head() const { return (T *)CBaseList::Head(); }

  T *Next(const T *node) const {
    ASSERT(node);
    return (T *)NodeOrNull(GetLink(node)->m_nextNode);
  }

  T *Prev(const T *node) const {
    ASSERT(node);
    return (T *)NodeOrNull(GetLink(node)->m_prevLink->m_prevLink->m_nextNode);
  }

  void Link(T *node, uint32_t linkType, T *existingNode) {
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(node);
    CBaseLink *link = GetLink(node);
    CBaseLink *existing = LinkOrTerminator(existingNode);
    switch (linkType) {
      case LIST_LINK_AFTER:
        link->RemoveFromRing();
        link->InsertAfter((unsigned_ptr)node, existing, m_linkOffset);
        break;
      case LIST_LINK_BEFORE:
        link->RemoveFromRing();
        link->InsertBefore((unsigned_ptr)node, existing);
        break;
      DEFAULT_FATAL(linkType);
    }
  }

  void Unlink(T *node) {
    ASSERT(node);
    CBaseLink *link = GetLink(node);
    link->RemoveFromRing();
    link->Reset((unsigned_ptr)node);
  }

  // A heap node linked at the tail; release it with ~T() and MemFree.
  T *New() {
    T *node = new (MEM_ALLOC(sizeof(T), 0)) T;
    Link(node, LIST_LINK_BEFORE, nullptr);
    return node;
  }

  void Splice(TList *list, T *afterNode, T *beforeNode, uint32_t linkType, T *existingNode) {
    CBaseList::Splice(list, afterNode, beforeNode, linkType, existingNode);
  }
};
