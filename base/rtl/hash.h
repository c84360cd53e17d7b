// Intrusive chained hash table.
//
// Every node embeds a THashLink and sits in two lists: the table's full
// list, in insertion order, and the list of the slot its hash selects.
// Iteration walks the full list, so it never scans empty slots. A slot
// that reaches a fifth node doubles the table, up to the maximum slot
// count; beyond that the chains just grow. The table never allocates or
// copies nodes, and removal never shrinks it.
//
// A table is declared with a node type and a key type; the node derives
// from its key type, which supplies GetHash() and the equality test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

uint32_t HashBytes(const void *data, uint32_t bytes);
// HashBytes over the key's four bytes in memory order.
uint32_t HashDword(uint32_t key);

struct THashLink {
  uint32_t m_hash = 0;
  TLink<void> m_linkToFull;
  TLink<void> m_linkToSlot;
};

// Plain 32-bit keys: the key is the node's first word.
class THashKeyVal {
public:
  uint32_t m_value = 0;

  THashKeyVal() = default;
  explicit THashKeyVal(uint32_t value) : m_value(value) {}

  uint32_t GetHash() const { return HashDword(m_value); }
  bool operator==(const THashKeyVal &key) const { return m_value == key.m_value; }
};

// Case-insensitive text keys over the whole string; a node points m_str at
// its own name.
class THashKeyStrI {
public:
  const char16_t *m_str = nullptr;

  THashKeyStrI() = default;
  explicit THashKeyStrI(const char16_t *str) : m_str(str) {}

  uint32_t GetHash() const { return StrHashI(m_str); }
  bool operator==(const THashKeyStrI &key) const { return !StrCmpI(m_str, key.m_str); }
};

// Room for one slot list. The lists are built and torn down in place, never
// moved while alive, so the array may move its block by bytes.
struct THashSlot {
  alignas(TList<void>) unsigned char m_bytes[sizeof(TList<void>)];
};

// The untyped table; THashTable<T, K> adds the node and key types.
class CBaseHashTable {
public:
  TList<void> m_fullList;
  uint32_t m_hashOffset = 0;  // offset of the THashLink in the nodes
  TFixedArray<THashSlot> m_slotListArray;
  uint32_t m_slotMask = 0;  // slot count - 1; 0 before the first sizing
  uint32_t m_maxSlots = 1024;

  void SetLinkOffset(uint32_t offset, uint32_t initialSlots);
  void HashSetSlotCount(uint32_t count);
  void HashAdd(void *node, uint32_t hash);
  // Moves a node of the table within the iteration order only.
  void HashReorder(void *node, uint32_t mode, void *existingNode);
  // Takes the node out of the table.
  void Unlink(void *node);
  // Unlinks every node and frees the slots.
  void HashDestroy();

  uint32_t SlotCount() const { return m_slotListArray.Count(); }
  TList<void> *SlotList(uint32_t slot) const {
    return (TList<void> *)m_slotListArray[slot].m_bytes;
  }
  THashLink *GetLink(const void *node) const {
    return (THashLink *)((uintptr_t)node + m_hashOffset);
  }

protected:
  CBaseHashTable() = default;
  ~CBaseHashTable() { HashDestroy(); }
  CBaseHashTable(const CBaseHashTable &) = delete;
  CBaseHashTable &operator=(const CBaseHashTable &) = delete;

  // First node of the hash's slot with that stored hash after `node`
  // (null: from the slot's head).
  void *FindHash(uint32_t hash, const void *node) const;
};

template <class T, class K>
class THashTable : public CBaseHashTable {
  static_assert(std::is_base_of_v<K, T>, "a node carries its own key");

public:
  THashTable() = default;

  void HashAdd(T *node, uint32_t hash) { CBaseHashTable::HashAdd(node, hash); }
  void HashReorder(T *node, uint32_t mode, T *existingNode) {
    CBaseHashTable::HashReorder(node, mode, existingNode);
  }
  void Unlink(T *node) { CBaseHashTable::Unlink(node); }

  // The first node added with this key, or null.
  T *Find(const K &key) const {
    uint32_t hash = key.GetHash();
    for (void *node = FindHash(hash, nullptr); node; node = FindHash(hash, node)) {
      if (static_cast<const K &>(*(const T *)node) == key)
        return (T *)node;
    }
    return nullptr;
  }

  T *Head() const { return (T *)m_fullList.Head(); }
  T *Next(const T *node) const { return (T *)m_fullList.Next(node); }
};
