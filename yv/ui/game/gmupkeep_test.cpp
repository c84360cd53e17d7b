/*
 * Creates the upkeep tooltip from a hand-made record and reads back the coded text and colour of
 * its three lines by child code. The fixture restarts the test environment with event properties
 * before the tooltip is made.
 */
#include "yv/ui/game/gmupkeep.h"

#include <gtest/gtest.h>

#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmskeffect.h"

namespace {

class GmUpkeepInfoTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
  }
};

std::u16string CodedOf(uint32_t frame) {
  TArray<char16_t> coded;
  CtlTextGetCodedText(frame, &coded);
  // Going through c_str cuts the string at its first zero, so a terminator counted in the array
  // does not spoil the comparison.
  return std::u16string(coded.Ptr(), coded.Count()).c_str();
}

// The skill's name, then who keeps it up: an agent that is no character
// (here one without a view) is named by the fixed text.
TEST_F(GmUpkeepInfoTest, NamesTheSkillAndTheKeeper) {
  // Looks for the first skill that has a name id, so the test does not depend on which entries of
  // the table are filled.
  uint32_t skill = 1;
  while (skill < SKILLS && !ConstSkillGet(skill)->name)
    ++skill;
  ASSERT_LT(skill, (uint32_t)SKILLS);
  const GmEffectUpkeepTipCreate rec = {5, skill, 77};
  const uint32_t tip = FrameCreate(m_parent, 0, 3, GmUpkeepInfoProc, (void *)&rec, nullptr);
  ASSERT_TRUE(tip);
  const struct {
    int32_t code;
    const char16_t *text;
    uint32_t color;
  } lines[] = {
      {0, TextEncodeId(ConstSkillGet(skill)->name), 0xFFFFFF80},
      {1, TextEncodeId(GM_UPKEEP_TEXT_NOT_A_CHARACTER), 0xFFFFFFFF},
      {2, TextEncodeId(GM_UPKEEP_TEXT_FOOTER), 0xFFFFFFFF},
  };
  for (const auto &line : lines) {
    SCOPED_TRACE(line.code);
    const uint32_t text = FrameGetChild(tip, line.code);
    ASSERT_TRUE(text);
    EXPECT_EQ(CodedOf(text), std::u16string(line.text));
    EXPECT_EQ(CtlTextGetColor(text), line.color);
  }
  FrameDestroy(tip);
}

}  // namespace
