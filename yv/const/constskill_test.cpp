/*
 * Checks the rank scaling, the bar conflict rule, the energy costs and the rows of the skill
 * table. Scaling is compared with fixed results and with a Python computation of the same formula.
 * The bar cases run on real table rows, so a change to the flags or titles of skills 1 to 10 can
 * break them.
 */
#include "yv/const/constskill.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

// One call of the scaling function and its result; the first three fields are also sent to Python
// as an input line.
struct ScaleCase {
  uint32_t rank;
  int32_t value0;
  int32_t value15;
  int32_t expect;
};

// The rounding of the single-precision quotient to the nearest integer
// decides the small cases.
const ScaleCase SCALE_CASES[] = {
    {0, 5, 20, 5},    {15, 5, 20, 20}, {1, 0, 1, 0},    {8, 0, 15, 8},
    {3, 0, 5, 1},     {9, 10, 0, 4},   {15, 2, -10, 0}, {20, 10, 40, 50},
    {12, 0, 20, 16},  {1, 0, 22, 1},   {7, 3, 10, 6},   {5, 100, -50, 50},
    {13, 1, 90001, 78001},  {14, -7, 1000000, 933333},
};

// The script wraps the product to a signed 32-bit value and packs both the dividend and the
// quotient into four bytes, which repeats the single-precision steps of the C++ code. Each case
// yields one output line.
TEST(ConstSkill, ScaleByRankMatchesSinglePrecisionRounding) {
  std::ostringstream input;
  for (const ScaleCase &c : SCALE_CASES) input << c.rank << ' ' << c.value0 << ' ' << c.value15 << '\n';
  const std::vector<std::string> lines = PythonRun(R"(
import struct, sys
def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]
for line in sys.stdin:
    rank, a, b = map(int, line.split())
    d = ((b - a) * rank + 2**31) % 2**32 - 2**31
    q = f32(f32(float(d)) / 15.0)
    print(max(0, a + round(q)))
)",
                                                   input.str());
  // Must stop the test on a mismatch, because the loop below indexes lines by case number.
  ASSERT_EQ(lines.size(), std::size(SCALE_CASES));
  for (size_t i = 0; i < std::size(SCALE_CASES); ++i) {
    const ScaleCase &c = SCALE_CASES[i];
    SCOPED_TRACE(testing::Message() << c.rank << ", " << c.value0 << ", " << c.value15);
    const int32_t got = ConstSkillScaleByRank(c.rank, c.value0, c.value15);
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(std::to_string(got), lines[i]);
  }
}

// Skills 1..10 of the table are the rule's cases: 1 plain, 2 may stand
// twice, 3 and 4 one per bar, 5 to 8 three per bar, 9 title 5, 10 title 6.
constexpr uint32_t E = SKILLS;

// The bar as it stands before the skill is placed, and the expected mask, in which bit n stands
// for slot n.
struct BarCase {
  const char *what;
  uint32_t skill;
  uint32_t slot;
  uint32_t bar[CHAR_SKILL_HOTKEYS];
  uint8_t expect;
};

// In the case with four others, slots 7 and 5 use up the two allowed places, so slots 2 and 1 are
// marked: 0x04 | 0x02 = 0x06. In "titles alike" the 0x10 comes from the repeated skill, since the
// title rule needs a 5 against a 6.
const BarCase BAR_CASES[] = {
    {"empty bar", 1, 0, {E, E, E, E, E, E, E, E}, 0x00},
    {"the skill elsewhere", 1, 0, {E, E, E, 1, E, E, E, E}, 0x08},
    {"the skill over itself", 1, 3, {E, E, E, 1, E, E, E, E}, 0x08},
    {"twice allowed", 2, 0, {E, E, E, 2, E, E, E, E}, 0x00},
    {"one per bar, other one", 3, 0, {E, E, 4, E, E, E, E, E}, 0x04},
    {"one per bar, same one", 3, 0, {E, E, 3, E, E, E, E, E}, 0x04},
    {"one per bar in the target slot", 3, 2, {E, E, 4, E, E, E, E, E}, 0x00},
    {"one per bar, plain placed", 1, 0, {E, 3, 4, E, E, E, E, E}, 0x00},
    {"three per bar, two others", 5, 0, {E, E, E, E, E, 6, E, 7}, 0x00},
    {"three per bar, three others", 5, 0, {E, E, 8, E, E, 6, E, 7}, 0x04},
    {"three per bar, four others", 5, 0, {E, 8, 8, E, E, 6, E, 7}, 0x06},
    {"three per bar, target slot not counted", 5, 2, {E, E, 8, E, E, 6, E, 7}, 0x00},
    {"title 5 against 6", 9, 0, {E, E, E, E, 10, E, E, E}, 0x10},
    {"title 6 against 5 in the target slot", 10, 4, {E, E, E, E, 9, E, E, E}, 0x10},
    {"titles alike", 9, 0, {E, E, E, E, 9, E, E, E}, 0x10},
    {"plain against titles", 1, 0, {9, 10, E, E, E, E, E, E}, 0x00},
};

TEST(ConstSkill, BarConflicts) {
  for (const BarCase &c : BAR_CASES) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConstSkillGetBarConflicts(c.skill, c.slot, c.bar), c.expect);
  }
}

TEST(ConstSkill, EnergyTableAndTypes) {
  const uint32_t energy[SKILL_ENERGY_COSTS] = {0,  1,  2,  3,  4,  5,   6,   7,   8,         9,
                                               10, 15, 25, 40, 60, 90, 135, 200, 0xFFFFFFFF};
  for (uint32_t i = 0; i < SKILL_ENERGY_COSTS; ++i) EXPECT_EQ(*ConstSkillGetEnergy(i), energy[i]);
  // Runs well past the highest type that allows movement, 20, so that the types around the four
  // allowed ones are covered too.
  for (uint32_t type = 0; type < 30; ++type)
    EXPECT_EQ(ConstSkillTypeAllowsMovement(type),
              uint32_t(type == 3 || type == 15 || type == 16 || type == 20))
        << type;
}

// Code that uses a skill id as an index relies on id and position being equal. The fatal
// assertions end the test at the first bad row instead of repeating the failure for thousands of
// rows.
TEST(ConstSkill, RowsAreTheirIdsAndReferToValidRows) {
  EXPECT_EQ(ConstSkillGet(0)->type, SKILL_TYPE_NONE);
  for (uint32_t id = 0; id < SKILLS; ++id) {
    const ConstSkill *skill = ConstSkillGet(id);
    ASSERT_EQ(skill->id, id);
    ASSERT_LT(skill->energyIndex, SKILL_ENERGY_COSTS);
    ASSERT_LE(skill->attribute, SKILL_ATTRIBUTE_NONE);
    ASSERT_LE(skill->title, SKILL_TITLE_NONE);
    for (uint32_t effect : skill->effects) ASSERT_LE(effect, 2077u);
  }
}

// The patterns match the assertion text, so renaming a table or an index variable means changing
// them as well. Each statement dies in a child process, which lets the test go on.
TEST(ConstSkillDeathTest, BoundsAreAssertedWithTheTableName) {
  // The bad entry is SKILLS + 1 because SKILLS itself means an empty slot and is skipped before
  // the range is asserted.
  const uint32_t bar[CHAR_SKILL_HOTKEYS] = {E, E, E, E, E, E, SKILLS + 1, E};
  EXPECT_DEATH(ConstSkillGet(SKILLS), "index < arrsize\\(s_skill\\)");
  EXPECT_DEATH(ConstSkillGetEnergy(SKILL_ENERGY_COSTS), "index < arrsize\\(s_energyTable\\)");
  EXPECT_DEATH(ConstSkillGetBarConflicts(SKILLS, 0, bar), "skill < arrsize\\(s_skill\\)");
  EXPECT_DEATH(ConstSkillGetBarConflicts(1, 0, bar), "hotkeySkills\\[hotkey\\] < arrsize\\(s_skill\\)");
}

}  // namespace
