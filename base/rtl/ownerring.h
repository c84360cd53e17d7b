// Rings of members that all point at one owner object. A lone member points
// to itself both ways.
#pragma once

template <class T>
class TOwnerRing {
public:
  TOwnerRing *m_prev;
  TOwnerRing *m_next;
  T *m_owner = nullptr;

  TOwnerRing() : m_prev(this), m_next(this) {}
  ~TOwnerRing() { Unlink(); }
  TOwnerRing(const TOwnerRing &) = delete;
  TOwnerRing &operator=(const TOwnerRing &) = delete;

  // Joins the ring of `member`, right after it, leaving this member's own ring.
  void Link(TOwnerRing *member) {
    if (member == this)
      return;
    Unlink();
    m_prev = member;
    m_next = member->m_next;
    member->m_next->m_prev = this;
    member->m_next = this;
  }

  // Closes the ring over this member, which is left lone; its owner stays.
  void Unlink() {
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    m_prev = this;
    m_next = this;
  }

  void SetOwner(T *owner) {
    TOwnerRing *member = this;
    do {
      member->m_owner = owner;
      member = member->m_next;
    } while (member != this);
  }

  // Breaks the ring up: every member becomes lone and ownerless.
  void DetachAll() {
    TOwnerRing *member = this;
    do {
      TOwnerRing *next = member->m_next;
      member->m_prev = member;
      member->m_next = member;
      member->m_owner = nullptr;
      member = next;
    } while (member != this);
  }
};
