/*
 * Finds keywords in a power-of-two hash table with linear probing. Init must run before any
 * lookup, as it sets the hash length, slots and mask that Probe relies on. Match and Find both go
 * through Probe and differ in how much of the text must agree with a token.
 */
#include "base/services/tokentable.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"

void CTokenTable::Init(uint32_t count, const TokenPair *pairs) {
  ASSERT(count);
  m_hashLength = UINT32_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = StrLen(pairs[i].token);
    if (length < m_hashLength)
      m_hashLength = length;
  }
  ASSERT_MSG(m_hashLength, "m_hashLength");

  // At most half full, so every probe ends at an empty slot.
  uint32_t slots = 1;
  while (slots < 2 * count)
    slots <<= 1;
  m_slots.SetExact(slots);
  memset((void *)m_slots.Ptr(), 0, (size_t)slots * sizeof(Slot));
  m_mask = slots - 1;

  for (uint32_t i = 0; i < count; ++i) {
    uint32_t hash = StrHashI(pairs[i].token, m_hashLength);
    uint32_t index = hash & m_mask;
    // Tokens with equal hashes start at the same slot and nothing is ever removed, so the earlier
    // one stays ahead.
    while (m_slots[index].token)
      index = (index + 1) & m_mask;
    m_slots[index] = {pairs[i].token, pairs[i].id, hash, StrLen(pairs[i].token)};
  }
}

const CTokenTable::Slot *CTokenTable::Probe(const char16_t *text, bool whole) const {
  uint32_t hash = StrHashI(text, m_hashLength);
  for (uint32_t index = hash & m_mask;; index = (index + 1) & m_mask) {
    const Slot &slot = m_slots[index];
    if (!slot.token)
      return nullptr;
    // Match compares only slot.length characters, so other text may follow the token; Find
    // compares to the end.
    if (slot.hash == hash &&
        !StrCmpI(slot.token, text, whole ? STR_ALL : slot.length))
      return &slot;
  }
}

bool CTokenTable::Match(const char16_t **cursor, int32_t *id) const {
  const Slot *slot = Probe(*cursor, false);
  *id = slot ? slot->id : -1;
  if (slot)
    *cursor += slot->length;
  return slot != nullptr;
}

bool CTokenTable::Find(const char16_t *text, int32_t *id) const {
  const Slot *slot = Probe(text, true);
  *id = slot ? slot->id : -1;
  return slot != nullptr;
}
