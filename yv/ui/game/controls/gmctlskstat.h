// The skill stat: one stat of a skill (cost, activation, recharge,
// upkeep...) as a 16 x 16 icon with its value to the left and a tooltip
// that names it. Used by skill cards, skill list rows and the skill
// tooltip.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_CTL_SKILL_STAT_NONE = 0,
  GM_CTL_SKILL_STAT_ADRENALINE = 1,
  GM_CTL_SKILL_STAT_FIXED_FIVE = 2,
  GM_CTL_SKILL_STAT_ENERGY = 3,
  GM_CTL_SKILL_STAT_HEALTH_SACRIFICE = 4,
  GM_CTL_SKILL_STAT_ACTIVATION = 5,
  GM_CTL_SKILL_STAT_RECHARGE = 6,
  GM_CTL_SKILL_STAT_ENERGY_UPKEEP = 7,
  GM_CTL_SKILL_STAT_BLANK = 8,
  GM_CTL_SKILL_STAT_OVERCAST = 9,
  GM_CTL_SKILL_STAT_TYPES = 10,
};

enum : uint32_t {
  GM_CTL_SKILL_STAT_ART_ICONS = 9131,  // 128 x 32, eleven 16 x 16 images
  GM_CTL_SKILL_STAT_ICONS = 11,
};

// Children.
enum : int32_t {
  GM_CTL_SKILL_STAT_CHILD_ICON = 0,
  GM_CTL_SKILL_STAT_CHILD_VALUE = 1,
};

// The create argument (required).
struct GmCtlSkillStatCreate {
  uint32_t skillId;
  uint32_t statType;  // below GM_CTL_SKILL_STAT_TYPES
};

int32_t GmCtlSkillStatProc(const FrameMsgHdr *hdr, void *param, void *extra);

// A stat's icon image, and its value and tooltip for a skill record as
// coded texts (scratch results).
struct ConstSkill;
uint32_t GmCtlSkillStatIcon(uint32_t statType);
const char16_t *GmCtlSkillStatValueText(const ConstSkill &skill, uint32_t statType);
const char16_t *GmCtlSkillStatTooltipText(const ConstSkill &skill, uint32_t statType);
