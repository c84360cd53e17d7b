/*
 * These tests drive the skill stat from two sides. The icon, value and tooltip functions are
 * called directly with a record built by hand, and their coded results are decoded through texts
 * that the test puts into m_table. The frame itself is then created under m_listener with a real
 * skill, stepped, measured and placed. The death tests cover its create argument.
 */
#include "yv/ui/game/controls/gmctlskstat.h"

#include <gtest/gtest.h>

#include "base/rtl/array.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtip.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"

namespace {

class GmCtlSkillStatTest : public GmCtlCardTest {
protected:
  uint32_t MakeStat(uint32_t skill, uint32_t type) {
    GmCtlSkillStatCreate create = {skill, type};
    return FrameCreate(m_listener, 0, 3, GmCtlSkillStatProc, &create, nullptr);
  }
};

// Starts from a copy of record 0, so fields not set here keep that record's values. The fields set
// give each stat a different number, which makes a stat that reads the wrong field show up.
ConstSkill Record() {
  ConstSkill s = *ConstSkillGet(0);
  s.energyIndex = 11;  // 15 energy
  s.adrenaline = 130;
  s.healthSacrifice = 17;
  s.activation = 1.25f;
  s.recharge = 20;
  s.secondCost = 10;
  return s;
}

// Values and tooltips of every type: numbers through text 4, percentages
// through text 858 around it, the upkeep through text 5; the tooltip is the
// type's text with the value.
TEST_F(GmCtlSkillStatTest, ValuesAndTooltipsByType) {
  // Each text carries the last digit of its id: 905 gives "T5(%str1%)", 910 gives "T0(%str1%)".
  // Ids 908 and 73188 both give T8, so those two tooltips differ only in the value.
  for (uint32_t id : {905u, 906u, 907u, 908u, 909u, 910u, 73188u})
    m_table.Set(0, id, std::u16string(u"T") + (char16_t)(u'0' + id % 10) + u"(%str1%)");
  // Text 3 puts a minus before its argument: the value "10" becomes the tooltip "-10", and "-"
  // becomes "--".
  m_table.Set(0, 3, u"-%str1%");
  const ConstSkill skill = Record();
  const struct {
    uint32_t type;
    uint32_t icon;
    const char16_t *value;
    const char16_t *tooltip;
  } cases[] = {
      {0, 8, u"-", u"--"},
      {1, 4, u"6", u"T5(6)"},  // 130 adrenaline: six strikes
      {2, 5, u"5%", u"T6(5%)"},
      {3, 1, u"15", u"T7(15)"},
      {4, 7, u"17%", u"T8(17%)"},
      {5, 2, u"1\u00BC", u"T0(1\u00BC)"},
      {6, 3, u"20", u"T8(20)"},
      {7, 0, u"-1", u"T9(-1)"},
      {8, 6, u"-", u"--"},
      {9, 10, u"10", u"-10"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GmCtlSkillStatIcon(c.type), c.icon);
    EXPECT_EQ(Decode(GmCtlSkillStatValueText(skill, c.type)), c.value);
    EXPECT_EQ(Decode(GmCtlSkillStatTooltipText(skill, c.type)), c.tooltip);
    // Strikes count 25 points each, rounded up: 25 is one, 26 already two, and the record's 130
    // (5.2 times 25) six. Zero stays zero.
    if (c.type == 1) {
      ConstSkill one = skill;
      for (auto [adrenaline, strikes] : {std::pair{25, u"1"}, {26, u"2"}, {0, u"0"}}) {
        one.adrenaline = (uint16_t)adrenaline;
        EXPECT_EQ(Decode(GmCtlSkillStatValueText(one, 1)), strikes) << adrenaline;
      }
    }
  }
}

// The default's seconds, in quarters.
TEST_F(GmCtlSkillStatTest, SecondsInQuarters) {
  // Seconds go to the nearest quarter: 2.6 is 10.4 quarters, so 2½, and 2.9 is 11.6, so 3. A small
  // positive time does not drop to 0: 0.05 still shows ¼.
  const struct {
    float seconds;
    const char16_t *text;
  } cases[] = {
      {0, u"0"}, {0.05f, u"\u00BC"}, {0.25f, u"\u00BC"}, {0.5f, u"\u00BD"}, {0.75f, u"\u00BE"},
      {1, u"1"}, {1.25f, u"1\u00BC"}, {2.6f, u"2\u00BD"}, {2.9f, u"3"}, {10.75f, u"10\u00BE"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Decode(GmCtlSkillCardDefaultFormatSeconds(c.seconds)), c.text) << c.seconds;
}

// The icon at the right, centred; the value to its left, centred in what
// is left under a 4-unit top strip. The measure is both side by side.
TEST_F(GmCtlSkillStatTest, IconAtTheRightValueToItsLeft) {
  uint32_t skill = GmCtlCardFindSkill([](const ConstSkill &s) { return s.recharge == 20; });
  uint32_t stat = MakeStat(skill, GM_CTL_SKILL_STAT_RECHARGE);
  Steps();
  uint32_t icon = FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON);
  uint32_t value = FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_VALUE);
  EXPECT_EQ(CtlImageListGetIndex(icon), 3);
  TArray<char16_t> text;
  CtlTextGetText(value, &text);
  ASSERT_TRUE(text.Count());
  EXPECT_EQ(std::u16string(text.Ptr()), u"20");
  EXPECT_TRUE(FrameHasTooltip(stat));

  FramePoint measured, valueSize;
  FrameMeasure(&measured, stat, FramePoint{0, 0});
  FrameMeasure(&valueSize, value, FramePoint{0, 0});
  EXPECT_EQ(measured.x, 16 + valueSize.x);
  EXPECT_EQ(measured.y, std::max(16.0f, valueSize.y));

  // The second pair is the size, 80 x 30, and the expected numbers are relative to the stat. The
  // icon spans 80 - 16 = 64 to 80 and (30 - 16) / 2 = 7 to 23. With y running upwards, the top
  // strip leaves 26 units, whose centre is 13.
  FrameSetRect(stat, {20, 20}, {80, 30});
  Steps();
  FrameRect i = RectOf(icon), v = RectOf(value);
  EXPECT_EQ(i.x0, 64);
  EXPECT_EQ(i.x1, 80);
  EXPECT_EQ(i.y0, 7);
  EXPECT_EQ(i.y1, 23);
  EXPECT_EQ(v.x1, 64);
  EXPECT_EQ(v.x0, 64 - valueSize.x);
  EXPECT_FLOAT_EQ((v.y0 + v.y1) / 2, 13);
}

using GmCtlSkillStatDeathTest = GmCtlSkillStatTest;

TEST_F(GmCtlSkillStatDeathTest, CreateArgumentIsRequired) {
  EXPECT_DEATH(FrameCreate(m_listener, 0, 3, GmCtlSkillStatProc, nullptr, nullptr),
               "msg.createParam");
  // The bound is exclusive, so the count itself is the first type refused.
  EXPECT_DEATH(MakeStat(1, GM_CTL_SKILL_STAT_TYPES), "statType < GM_CTL_SKILL_STAT_TYPES");
}

}  // namespace
