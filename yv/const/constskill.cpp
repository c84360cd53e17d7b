/*
 * Serves skill rows and energy costs, scales skill values by rank, and works out which bar slots
 * clash with a skill about to be placed. The clash rule reads flags and titles from the same table
 * that the getter hands out.
 */
#include "yv/const/const_internal.h"

#include "base/rtl/math.h"

using namespace ConstData;

const ConstSkill *ConstSkillGet(uint32_t index) {
  ASSERT(index < arrsize(s_skill));
  return &s_skill[index];
}

// Takes an energy index, such as the energyIndex of a skill row, not a skill id.
const uint32_t *ConstSkillGetEnergy(uint32_t index) {
  ASSERT(index < arrsize(s_energyTable));
  return &s_energyTable[index];
}

int32_t ConstSkillScaleByRank(uint32_t rank, int32_t value0, int32_t value15) {
  // The product is taken in 32 bits and only then made a float, as the
  // descriptions have always shown it.
  const int32_t d = (int32_t)((uint32_t)(value15 - value0) * rank);
  // Rank 9 from 10 to 0 gives d = -90 and q = -6, so the result is 4.
  const float q = (float)d / 15.0f;
  const int32_t result = value0 + MathRoundToInt(q);
  return result < 0 ? 0 : result;
}

uint8_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot,
                                  const uint32_t hotkeySkills[CHAR_SKILL_HOTKEYS]) {
  ASSERT(skill < arrsize(s_skill));
  const ConstSkill &placed = s_skill[skill];
  uint8_t mask = 0;
  uint32_t threePerBar = 0;
  // Slots are visited from the last to the first, which decides who is marked when too many
  // three-per-bar skills are present: the lowest slots.
  for (uint32_t hotkey = CHAR_SKILL_HOTKEYS; hotkey--;) {
    // An empty slot holds SKILLS, one past the table: it clashes with nothing.
    if (hotkeySkills[hotkey] == SKILLS) continue;
    ASSERT(hotkeySkills[hotkey] < arrsize(s_skill));
    const ConstSkill &entry = s_skill[hotkeySkills[hotkey]];
    const uint8_t bit = (uint8_t)(1u << hotkey);
    // The target slot isn't exempt here, so placing a skill over itself marks that slot.
    if (hotkeySkills[hotkey] == skill && !(placed.flags & SKILL_FLAG_TWICE_PER_BAR)) {
      mask |= bit;
      continue;
    }
    if ((placed.flags & SKILL_FLAG_ONE_PER_BAR) && (entry.flags & SKILL_FLAG_ONE_PER_BAR) &&
        hotkey != slot) {
      mask |= bit;
      continue;
    }
    if ((placed.flags & SKILL_FLAG_THREE_PER_BAR) && (entry.flags & SKILL_FLAG_THREE_PER_BAR) &&
        hotkey != slot) {
      // Two others may stay beside the new skill. With others in slots 7, 5 and 2, slot 2 is the
      // third and gets bit 0x04.
      if (++threePerBar >= 3) {
        mask |= bit;
        continue;
      }
    }
    if ((placed.title == 5 && entry.title == 6) || (placed.title == 6 && entry.title == 5))
      mask |= bit;
  }
  return mask;
}

uint32_t ConstSkillTypeAllowsMovement(uint32_t type) {
  return type == 3 || type == 15 || type == 16 || type == 20;
}
