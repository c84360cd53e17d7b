/*
 * Stores ids in a power-of-two table, starting at the id's low bits and stepping to the next slot,
 * round the end, until the id or an empty slot turns up. Add either inserts in place or gathers
 * the held and new ids and rebuilds. Nothing removes a single id, so an empty slot ends a search
 * for good.
 */
#include "base/services/idcache.h"

#include "base/os/exe/errdump/errassert.h"

static uint32_t RoundUpPow2(uint32_t n) {
  uint32_t pow2 = 1;
  while (pow2 < n)
    pow2 <<= 1;
  return pow2;
}

void CIdCache::SetSlotCount(uint32_t ids) {
  uint32_t slots = RoundUpPow2(2 * ids);
  m_slots.SetCount(slots);
  m_slots.ZeroRange(0, slots);
  m_mask = slots - 1;
  m_count = 0;
}

void CIdCache::Reserve(uint32_t n) {
  ASSERT(!m_count);
  SetSlotCount(n);
}

void CIdCache::Insert(uint32_t id) {
  uint32_t start = id & m_mask;
  uint32_t index = start;
  for (;;) {
    uint32_t held = m_slots[index];
    if (held == id)
      return;
    if (!held) {
      m_slots[index] = id;
      ++m_count;
      return;
    }
    index = (index + 1) & m_mask;
    ASSERT_MSG(index != start, "index != start");
  }
}

void CIdCache::Add(uint32_t n, const uint32_t *ids) {
  // With 8 slots a total of 5 fits (15 < 16) and 6 rebuilds (18). Repeated ids count in full here,
  // so they can bring a rebuild early.
  if ((uint64_t)(m_count + n) * 3 < (uint64_t)m_slots.Count() * 2) {
    for (uint32_t i = 0; i < n; ++i)
      Insert(ids[i]);
    return;
  }
  // Rebuild from the ids held and the new ones.
  TArray<uint32_t> all;
  // The held ids are copied out first because SetSlotCount zeroes the table.
  all.Reserve(m_count + n);
  for (uint32_t i = 0; i < m_slots.Count(); ++i) {
    if (m_slots[i])
      all.Add(m_slots[i]);
  }
  all.Append(ids, n);
  SetSlotCount(all.Count());
  for (uint32_t i = 0; i < all.Count(); ++i)
    Insert(all[i]);
}

bool CIdCache::Contains(uint32_t id) const {
  if (!m_count)
    return false;
  uint32_t start = id & m_mask;
  uint32_t index = start;
  do {
    uint32_t held = m_slots[index];
    if (!held)
      return false;  // id 0 too: it reads as an empty slot
    if (held == id)
      return true;
    index = (index + 1) & m_mask;
  } while (index != start);
  return false;
}

void CIdCache::Clear() {
  m_count = 0;
  m_slots.ZeroRange(0, m_slots.Count());
}

void MemCopyWords(uint32_t *dest, const uint32_t *source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    dest[i] = source[i];
}
