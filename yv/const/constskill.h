// Skills: the skill table, the energy costs, the rank scaling of skill
// values and the rule of which bar slots clash with placing a skill.
// Immutable; any thread may read.
#pragma once

#include <cstdint>

enum : uint32_t {
  SKILLS = 3433,  // also "no skill" in bars and decks
  SKILL_ENERGY_COSTS = 19,
  CHAR_SKILL_HOTKEYS = 8,
  SKILL_ATTRIBUTE_NONE = 51,
  SKILL_TITLE_NONE = 48,
  SKILL_EFFECTS = 6,
};

enum : uint32_t {
  SKILL_FLAG_SHOW_SECOND_COST = 0x1,
  SKILL_FLAG_ONE_PER_BAR = 0x4,
  SKILL_FLAG_TWICE_PER_BAR = 0x10,
  SKILL_FLAG_THREE_PER_BAR = 0x80000,
  SKILL_FLAG_KEEPS_MOVING = 0x800000,
};

enum : uint32_t {
  SKILL_TYPE_NONE = 0,
  SKILL_TYPE_SEPARATE_REQUEST = 14,
  SKILL_TYPE_NOT_FROM_BAR = 17,
  SKILL_USABLE_BY_PLAYER = 1,
  SKILL_VALUE_ENERGY_UPKEEP = 0x20000,  // in valueC[0]
};

struct ConstSkill {
  uint32_t id;  // equal to the index
  uint32_t value;
  uint32_t campaign;
  uint32_t type;
  uint32_t flags;
  uint32_t flagWords[5];
  uint8_t profession;
  uint8_t attribute;  // SKILL_ATTRIBUTE_NONE: none
  uint8_t title;      // SKILL_TITLE_NONE: none
  uint32_t linkedSkill;
  uint8_t uiValues[2];
  uint8_t value2;
  uint8_t usableBy;
  uint8_t secondCost;
  uint8_t energyIndex;
  uint8_t healthSacrifice;
  uint16_t adrenaline;
  float activation;
  float aftercast;
  uint32_t valueC[2];  // at rank 0 and rank 15
  uint32_t recharge;
  uint32_t value3;
  int32_t valueA[2];
  int32_t valueB[2];
  float ranges[4];
  uint32_t effects[SKILL_EFFECTS];
  uint32_t icons[2];
  uint32_t name;
  uint32_t description;
  uint32_t conciseDescription;
};

const ConstSkill *ConstSkillGet(uint32_t index);
const uint32_t *ConstSkillGetEnergy(uint32_t index);
// The value at an attribute rank on the line through (0, value0) and
// (15, value15); never negative. Ranks above 15 extrapolate.
int32_t ConstSkillScaleByRank(uint32_t rank, int32_t value0, int32_t value15);
// Mask of the bar slots that clash with putting skill into slot. Empty bar
// entries hold SKILLS.
uint8_t ConstSkillGetBarConflicts(uint32_t skill, uint32_t slot,
                                  const uint32_t hotkeySkills[CHAR_SKILL_HOTKEYS]);
// 1 when using a skill of the type does not stop the user's movement.
uint32_t ConstSkillTypeAllowsMovement(uint32_t type);
