/*
 * Looks up costume parts, hat models and aura keys by set and profession column, and finds the set
 * that a composite id belongs to by scanning the same tables. Sets count from 1, which leaves 0
 * free to mean "not found" in the two searches.
 */
#include "yv/const/programmer/programmer_internal.h"

#include "yv/const/const.h"

using namespace ConstData;

namespace {

// Only sets 22 and 23 carry an aura (index 0).
uint32_t BodyAura(uint32_t set) {
  return set >= 22 ? 0u : (uint32_t)COSTUME_AURA_NONE;
}

uint32_t HatAura(uint32_t set) {
  switch (set) {
    case 12: return 41;
    case 49: return 43;
    case 50: return 42;
    default: return COSTUME_AURA_NONE;
  }
}

}  // namespace

uint32_t ConstCostumeGetBodyKey(uint32_t set) {
  // For set 0 the unsigned subtraction wraps to a huge value, so one comparison rejects both ends
  // of the range.
  ASSERT(set - 1 < COSTUME_BODY_COUNT);
  return BodyAura(set);
}

uint32_t ConstCostumeGetBodyPart(uint32_t set, uint32_t slot, uint32_t column) {
  ASSERT(set - 1 < COSTUME_BODY_COUNT);
  ASSERT(slot < 4);
  // Only columns 0..9 exist; callers pass the profession less one.
  ASSERT(column < COSTUME_COLUMNS);
  return s_costumeBody[set - 1].parts[column][slot];
}

uint32_t ConstCostumeFindBodySet(uint32_t compositeId, uint32_t column) {
  const uint32_t profession = column;
  ASSERT(profession < CHAR_PROFESSIONS);
  // A profession can pass the assert and still have no column; this keeps the scan from reading
  // past the row.
  if (column >= COSTUME_COLUMNS) return 0;
  // Slot 3 alone is compared, and the lowest matching set wins.
  for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
    if (s_costumeBody[set - 1].parts[column][3] == compositeId) return set;
  return 0;
}

uint32_t ConstCostumeGetHatKey(uint32_t set) {
  ASSERT(set - 1 < COSTUME_HAT_COUNT);
  return HatAura(set);
}

uint32_t ConstCostumeGetHatModel(uint32_t set, uint32_t column) {
  ASSERT(set - 1 < COSTUME_HAT_COUNT);
  ASSERT(column < COSTUME_COLUMNS);
  return s_costumeHat[set - 1].models[column];
}

uint32_t ConstCostumeFindHatSet(uint32_t compositeId, uint32_t column) {
  const uint32_t profession = column;
  ASSERT(profession < CHAR_PROFESSIONS);
  if (column >= COSTUME_COLUMNS) return 0;
  for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set)
    if (s_costumeHat[set - 1].models[column] == compositeId) return set;
  return 0;
}
