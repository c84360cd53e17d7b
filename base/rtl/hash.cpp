/*
 * Provides the byte hash and the untyped part of the intrusive hash table. SetLinkOffset must come
 * first: it tells the table where the link sits in a node and builds the first slots. HashAdd
 * stores the hash in the node and links it into the full list and one slot list, doubling the
 * slots first if the chain is long. The full list is the master order from which the slot lists
 * are rebuilt on a resize.
 */
#include "base/rtl/hash.h"

#include <cstring>
#include <new>

namespace {

// Distinct pseudo-random values: a bijective mix of distinct inputs.
struct HashTable256 {
  uint32_t v[256];
  constexpr HashTable256() : v() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t x = i * 0x9E3779B9u + 0x6A09E667u;
      x ^= x >> 16;
      x *= 0x85EBCA6Bu;
      x ^= x >> 13;
      // Multiplying by an odd constant modulo 2^32 and xoring with a right shift can both be
      // undone, so no two inputs end in the same value.
      x *= 0xC2B2AE35u;
      x ^= x >> 16;
      v[i] = x;
    }
  }
};

constexpr HashTable256 s_hashTable;

}  // namespace

uint32_t HashBytes(const void *data, uint32_t bytes) {
  const uint8_t *p = (const uint8_t *)data;
  uint32_t h = 0x325D1EAE;
  // The running hash picks a table entry by its top byte and also feeds in shifted, so a byte's
  // effect depends on those before it. With no bytes the start value is returned and data is not
  // read.
  for (uint32_t i = 0; i < bytes; ++i)
    h += s_hashTable.v[h >> 24] ^ s_hashTable.v[p[i]] ^ (h >> 6);
  return h;
}

uint32_t HashDword(uint32_t key) {
  uint8_t bytes[4];
  memcpy(bytes, &key, 4);
  return HashBytes(bytes, 4);
}

void CBaseHashTable::SetLinkOffset(uint32_t offset, uint32_t initialSlots) {
  ASSERT(!m_fullList.Head());
  ASSERT(!m_slotListArray.Count());
  ASSERT(!m_slotMask);
  m_hashOffset = offset;
  m_fullList.SetLinkOffset((int32_t)(offset + offsetof(THashLink, m_linkToFull)));
  if (!m_slotMask)
    HashSetSlotCount(initialSlots);
}

void CBaseHashTable::HashSetSlotCount(uint32_t count) {
  // A power of two lets count - 1 serve as the slot mask: 8 slots give mask 7. Zero passes this
  // test and is stopped by the next one.
  ASSERT(!(count & (count - 1)));
  ASSERT(count >= 2);
  // The slot lists take their offset from the one set with the full list.
  ASSERT(m_fullList.m_linkOffset != LINK_OFFSET_UNINIT);
  if (count == SlotCount())
    return;

  m_slotMask = count - 1;
  // SlotCount() still gives the old count here. The lists live in raw bytes, so they are destroyed
  // by hand before the array is resized.
  for (uint32_t i = 0; i < SlotCount(); ++i) {
    SlotList(i)->UnlinkAll();
    SlotList(i)->~TList<void>();
  }
  m_slotListArray.SetExact(count);
  int32_t slotOffset = (int32_t)(m_hashOffset + offsetof(THashLink, m_linkToSlot));
  for (uint32_t i = 0; i < count; ++i) {
    TList<void> *list = new (m_slotListArray[i].m_bytes) TList<void>;
    list->SetLinkOffset(slotOffset);
  }

  // Relink in full-list order, so each slot keeps insertion order.
  for (void *node = m_fullList.Head(); node; node = m_fullList.Next(node))
    SlotList(GetLink(node)->m_hash & m_slotMask)->Link(node, LIST_LINK_BEFORE, nullptr);
}

void CBaseHashTable::HashAdd(void *node, uint32_t hash) {
  GetLink(node)->m_hash = hash;
  uint32_t slot = hash & m_slotMask;
  uint32_t slots = SlotCount();
  // Widened to 64 bits so that doubling cannot wrap. With a maximum of 1024, a table of 512 may
  // still double and one of 1024 may not.
  if (m_maxSlots >= (uint64_t)slots * 2) {
    TList<void> *list = SlotList(slot);
    uint32_t chain = 0;
    for (void *n = list->Head(); n && chain < 4; n = list->Next(n))
      ++chain;
    if (chain >= 4) {
      // The new node is not yet in the full list, so the rebuild skips it and it is linked once,
      // below. The mask has changed, so its slot is computed again.
      HashSetSlotCount(slots * 2);
      slot = hash & m_slotMask;
    }
  }
  m_fullList.Link(node, LIST_LINK_BEFORE, nullptr);
  SlotList(slot)->Link(node, LIST_LINK_BEFORE, nullptr);
}

void CBaseHashTable::HashReorder(void *node, uint32_t mode, void *existingNode) {
  THashLink &link = *GetLink(node);
  ASSERT(link.m_linkToFull.IsLinked());
  m_fullList.Link(node, mode, existingNode);
}

void CBaseHashTable::Unlink(void *node) {
  m_fullList.Unlink(node);
  THashLink *link = GetLink(node);
  // The node's own link is enough to leave the slot's ring, so the slot need not be looked up.
  link->m_linkToSlot.RemoveFromRing();
  link->m_linkToSlot.Reset((unsigned_ptr)node);
}

void *CBaseHashTable::FindHash(uint32_t hash, const void *node) const {
  if (!SlotCount())
    return nullptr;
  TList<void> *list = SlotList(hash & m_slotMask);
  // A null node starts at the slot's head; passing the previous result continues behind it.
  for (node = node ? list->Next(node) : list->Head(); node; node = list->Next(node)) {
    if (GetLink(node)->m_hash == hash)
      return (void *)node;
  }
  return nullptr;
}

void CBaseHashTable::HashDestroy() {
  for (uint32_t i = 0; i < SlotCount(); ++i) {
    SlotList(i)->UnlinkAll();
    SlotList(i)->~TList<void>();
  }
  // With the slots gone and the mask 0, SetLinkOffset accepts the table again.
  m_slotListArray.SetExact(0);
  m_slotMask = 0;
  m_fullList.UnlinkAll();
}
