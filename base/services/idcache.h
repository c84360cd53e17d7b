// A set of non-zero 32-bit ids in one open-addressed table (linear probing),
// for code that remembers which ids it has seen. A slot holding 0 is empty,
// so id 0 cannot be stored. The table is rebuilt larger when it would pass
// two thirds full.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CIdCache {
public:
  // Only while empty: room for n ids without a rebuild (2n slots, rounded up
  // to a power of two).
  void Reserve(uint32_t n);
  // Ids already held are not counted again.
  void Add(uint32_t n, const uint32_t *ids);
  bool Contains(uint32_t id) const;
  // Forgets every id; the slots stay.
  void Clear();

  uint32_t Count() const { return m_count; }
  uint32_t SlotCount() const { return m_slots.Count(); }

private:
  void Insert(uint32_t id);
  void SetSlotCount(uint32_t ids);

  uint32_t m_count = 0;
  uint32_t m_mask = 0;
  TArray<uint32_t> m_slots;
};

// A forward copy of count 32-bit words.
void MemCopyWords(uint32_t *dest, const uint32_t *source, uint32_t count);
