// A table from 32-bit keys to non-negative indices, open addressed with
// linear probing, sized once for the most keys it will hold: the mesh
// builders look up sides and edges millions of times, where a node per key
// would cost an allocation and a cache miss each. The slots come from a
// pool kept per thread, so a table of the same size as the last costs no
// fresh pages (on this kind of virtual machine a page fault outweighs the
// whole table's use).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class MeshKeyTable {
public:
  // Room for `most` keys at a load of at most one half.
  explicit MeshKeyTable(uint32_t most) {
    uint32_t size = 16, shift = 60;
    while (size < 2 * (uint64_t)most) {
      size *= 2;
      --shift;
    }
    m_mask = size - 1;
    m_shift = shift;
    std::vector<std::vector<uint64_t>> &pool = Pool();
    if (!pool.empty()) {
      m_slots = std::move(pool.back());
      pool.pop_back();
    }
    m_slots.assign(size, EMPTY);
  }
  ~MeshKeyTable() {
    std::vector<std::vector<uint64_t>> &pool = Pool();
    if (pool.size() < 4)
      pool.push_back(std::move(m_slots));
  }
  MeshKeyTable(const MeshKeyTable &) = delete;
  MeshKeyTable &operator=(const MeshKeyTable &) = delete;

  // The index filed under `key`, or -1.
  int32_t Find(uint32_t key) const {
    for (uint32_t at = Slot(key);; at = (at + 1) & m_mask) {
      uint64_t slot = m_slots[at];
      if (slot == EMPTY)
        return -1;
      if ((uint32_t)(slot >> 32) == key)
        return (int32_t)(uint32_t)slot;
    }
  }

  // Files `value` under `key` unless the key is there already (then
  // false, and the index filed first stays).
  bool Insert(uint32_t key, int32_t value) {
    uint32_t at = Slot(key);
    for (; m_slots[at] != EMPTY; at = (at + 1) & m_mask)
      if ((uint32_t)(m_slots[at] >> 32) == key)
        return false;
    m_slots[at] = (uint64_t)key << 32 | (uint32_t)value;
    return true;
  }

  // The index filed under `key`; else files `value` under it and gives
  // -1. One probe where Find and Insert would take two.
  int32_t FindOrInsert(uint32_t key, int32_t value) {
    uint32_t at = Slot(key);
    for (; m_slots[at] != EMPTY; at = (at + 1) & m_mask)
      if ((uint32_t)(m_slots[at] >> 32) == key)
        return (int32_t)(uint32_t)m_slots[at];
    m_slots[at] = (uint64_t)key << 32 | (uint32_t)value;
    return -1;
  }

  // Asks for the slot where a search for `key` starts, ahead of the search.
  void Prefetch(uint32_t key) const { __builtin_prefetch(&m_slots[Slot(key)]); }

  // Removes `key` if it is filed, moving back the keys probed past it.
  void Erase(uint32_t key) {
    uint32_t at = Slot(key);
    for (;; at = (at + 1) & m_mask) {
      if (m_slots[at] == EMPTY)
        return;
      if ((uint32_t)(m_slots[at] >> 32) == key)
        break;
    }
    for (uint32_t next = (at + 1) & m_mask;; next = (next + 1) & m_mask) {
      if (m_slots[next] == EMPTY)
        break;
      // An entry whose home lies cyclically in (at, next] stays put.
      uint32_t home = Slot((uint32_t)(m_slots[next] >> 32));
      if (((next - home) & m_mask) < ((next - at) & m_mask))
        continue;
      m_slots[at] = m_slots[next];
      at = next;
    }
    m_slots[at] = EMPTY;
  }

private:
  // Values are never negative, so no filed slot has all its low bits set.
  static constexpr uint64_t EMPTY = ~0ull;

  static std::vector<std::vector<uint64_t>> &Pool() {
    thread_local std::vector<std::vector<uint64_t>> pool;
    return pool;
  }

  uint32_t Slot(uint32_t key) const {
    return (uint32_t)(((uint64_t)key * 0x9E3779B97F4A7C15ull) >> m_shift);
  }

  uint32_t m_mask, m_shift;
  std::vector<uint64_t> m_slots;
};
