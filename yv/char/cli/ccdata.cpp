#include "yv/char/cli/ccdata.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

struct AppearanceSlot {
  uint32_t slot;
  uint32_t shift;
  uint32_t bits;
};

const AppearanceSlot s_appearanceSlot[CHAR_APPEARANCE_SLOTS] = {
    {CHAR_APPEARANCE_FACE, 15, 5},      {CHAR_APPEARANCE_HAIR_COLOR, 10, 5},
    {CHAR_APPEARANCE_HAIR_STYLE, 24, 6}, {CHAR_APPEARANCE_PROFESSION, 20, 4},
    {CHAR_APPEARANCE_RACE, 30, 2},      {CHAR_APPEARANCE_BODY, 1, 4},
    {CHAR_APPEARANCE_SEX, 0, 1},        {CHAR_APPEARANCE_SKIN_COLOR, 5, 5},
};

const uint32_t s_valueTable[21] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                   300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Entry i is the cost of going from rank i to rank i + 1.
const int32_t s_attribPoints[CHAR_ATTRIB_RANK_MAX + 1] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};

// Above this many skill points the requirement grows linearly.
const uint32_t SKILLS_QUADRATIC_LAST = 21;
const uint32_t EXPERIENCE_LINEAR_FIRST = 182600;

const AppearanceSlot &SlotData(uint32_t slot) {
  ASSERT(slot < arrsize(s_appearanceSlot));
  const AppearanceSlot &data = s_appearanceSlot[slot];
  ASSERT(data.slot == slot);
  return data;
}

}  // namespace

uint32_t CharDataAppearanceEncodeSlot(uint32_t slot, uint32_t value) {
  const AppearanceSlot &data = SlotData(slot);
  return (value & MathBitMaskCreate(data.bits)) << data.shift;
}

uint32_t CharDataAppearanceDecodeSlot(uint32_t slot, uint32_t word) {
  const AppearanceSlot &data = SlotData(slot);
  return (word >> data.shift) & MathBitMaskCreate(data.bits);
}

uint32_t CharDataGetValueTable(uint32_t index) {
  return s_valueTable[index < arrsize(s_valueTable) ? index : arrsize(s_valueTable) - 1];
}

int32_t CharDataAttribGetCost(uint32_t level) {
  ASSERT(level < arrsize(s_attribPoints));
  return level ? s_attribPoints[level - 1] : 0;
}

int32_t CharDataAttribGetNextCost(uint32_t level) {
  ASSERT(level < arrsize(s_attribPoints));
  return s_attribPoints[level];
}

uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills) {
  // In 64 bits: the requirement of the points past a huge experience must
  // not wrap below it.
  const uint64_t s = skills;
  const uint64_t need = s > SKILLS_QUADRATIC_LAST ? 15000 * s - 147400 : (300 * s + 1700) * s;
  return need > UINT32_MAX ? UINT32_MAX : (uint32_t)need;
}

uint32_t CharDataExperienceGetSkillBounds(uint32_t experience, uint32_t *low, uint32_t *high) {
  uint32_t skills;
  if (experience >= EXPERIENCE_LINEAR_FIRST) {
    skills = (uint32_t)(((uint64_t)experience + 147400) / 15000);
  } else {
    // The root of 300 s^2 + 1700 s = experience, then one step either way
    // for the float's rounding.
    const float r = sqrtf(1200.0f * (float)experience + 2890000.0f) - 1700.0f;
    skills = (r > 0.0f ? (uint32_t)lrintf(r) : 0u) / 600;
    if (experience < CharDataExperienceGetSkillRequirement(skills))
      --skills;
    else if (experience >= CharDataExperienceGetSkillRequirement(skills + 1))
      ++skills;
  }
  ASSERT(experience >= CharDataExperienceGetSkillRequirement(skills));
  // The requirements stop at the top of the 32-bit range, which the last
  // experience there reaches.
  ASSERT_MSG(experience < CharDataExperienceGetSkillRequirement(skills + 1) ||
                 experience == UINT32_MAX,
             "experience < CharDataExperienceGetSkillRequirement(skills + 1)");
  *low = CharDataExperienceGetSkillRequirement(skills);
  *high = CharDataExperienceGetSkillRequirement(skills + 1);
  return skills;
}
