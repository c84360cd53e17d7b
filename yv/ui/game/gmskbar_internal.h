// Inside the skill bar: what the bar and its slots share.
#pragma once

#include <cstdint>

#include "yv/ui/game/gmskbar.h"

const GmSkillBarServices &GmSkillBarSvc();

// One row of the mode table, by edge + MODE_EDGES x type.
struct GmSkillBarMode {
  uint32_t artFileId;
  float margins[4];  // grown: lower x, lower y, upper x, upper y
  uint32_t tipAnchor, tipAlign;
  float tipOffset[2];
  uint32_t flip;  // 1 mirror in x, 2 mirror in y
};
const GmSkillBarMode &GmSkillBarModeOf(uint32_t edge, uint32_t type);

enum : uint32_t {
  SKILL_BAR_ART_LOCKED_HORZ = 0x010231AC,
  SKILL_BAR_ART_LOCKED_VERT = 0x010231AD,
  SKILL_BAR_ART_UNLOCKED_HORZ = 0x010231AE,
  SKILL_BAR_ART_UNLOCKED_VERT = 0x010231AF,
};
