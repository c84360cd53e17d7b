// Two skill tooltips, one over the whole rank range with its cost and time
// icons and one at a rank with the hero hint, drawn by the OpenGL device
// and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/frame/frcontent.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmsktip.h"
#include "yv/ui/uiicongen_test.h"

namespace {

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The message id is tested first because param is a draw record only for that message. Layer 0
  // alone is painted, and the default procedure still sees the message.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff20242c, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The first attribute skill past skip with a scaling value and the costs
// the predicate asks for.
uint32_t FindSkill(uint32_t skip, bool (*take)(const ConstSkill &)) {
  // The search starts after skip, so passing the first result back in yields a different skill. It
  // returns 0 when none is left, which the caller asserts against.
  for (uint32_t id = skip + 1; id < SKILLS; ++id) {
    const ConstSkill &s = *ConstSkillGet(id);
    if (s.title == SKILL_TITLE_NONE && s.valueA[0] != s.valueA[1] && take(s))
      return id;
  }
  return 0;
}

using GmTipSkillRender = UiRenderTest;

TEST_F(GmTipSkillRender, TooltipsOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("card"));
  StartArt("uiskingen", "skin");
  const uint32_t first = FindSkill(0, [](const ConstSkill &s) {
    return *ConstSkillGetEnergy(s.energyIndex) && s.activation != 0 && s.recharge != 0 &&
           s.recharge != 0x7FFFFFFF;
  });
  const uint32_t second = FindSkill(first, [](const ConstSkill &s) {
    return s.recharge != 0 && s.recharge != 0x7FFFFFFF;
  });
  ASSERT_TRUE(first && second) << "the skill table has no such skills";
  UiStringTable &table = Texts();
  // These templates fix how numbers look in the picture: a range from 5 to 20 reads "5...20", and
  // text 7 puts a blank line before the hint.
  const std::pair<uint32_t, const char16_t *> texts[] = {
      {1, u""},
      {3, u"-"},
      {4, u"%num1%"},
      {5, u"-%num1%"},
      {7, u"<br><br>"},
      {8, u"%str1%"},
      {858, u"%str1%%%"},
      {859, u"%num1%...%num2%"},
      {876, u"%str2%"},
      {877, u"%str1%"},
      {GM_TIP_SKILL_TEXT_ENABLE_AI_HINT, u"<c=#a0a0a0>Press %str1% to let the hero use it.</c>"},
  };
  for (auto [id, text] : texts)
    table.Set(0, id, text);
  const struct {
    uint32_t skill;
    const char16_t *name, *description;
  } SKILLS_SHOWN[] = {
      {first, u"Flame Strike", u"Strikes the target for %str1% fire damage and sets it burning."},
      {second, u"Ward", u"For %str1% seconds, allies near you take less damage from arrows."},
  };
  for (const auto &s : SKILLS_SHOWN) {
    const ConstSkill &skill = *ConstSkillGet(s.skill);
    table.Set(0, skill.name, s.name);
    table.Set(0, skill.description, s.description);
    // Both lengths get the same text, so the picture does not depend on the concise preference.
    table.Set(0, skill.conciseDescription, s.description);
  }
  static const MissionCliHost HOST = {};
  MissionCliSetHost(&HOST);
  // Registered at once, because the skip below leaves the test early and the global host must
  // still be removed.
  AtEnd([] { MissionCliSetHost(nullptr); });
  if (!StartGl(false, 480, 260))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // The hint names the key bound to the toggle: "A".
  uint32_t keys[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, keys);
  // Key 65 is what makes the hint read "Press A", so the picture depends on this binding.
  keys[65] = GM_TIP_SKILL_KEY_TOGGLE_AI;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, keys);

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t back = FrameCreate(0, 0, 12, BackdropProc, nullptr, nullptr);
  FrameSetRect(back, {0, 0}, screen);
  // The agent id is 0 in both records because neither power type follows an agent.
  const TipSkillMsgCreate creates[] = {
      {first, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0},
      {second, TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, GM_TIP_SKILL_POWER_RANK, 0, 8},
  };
  uint32_t tips[2];
  for (uint32_t i = 0; i < 2; ++i)
    tips[i] = FrameCreate(back, 0, (int32_t)(1 + i), GmTipSkillProc, (void *)&creates[i], nullptr);
  // The texts have to arrive before the tips are measured, or the sizes would miss them.
  Steps(6);
  // Heights grow upwards, so the tips are stacked downwards by subtracting. On a screen 260 high,
  // a tip 80 high lands at y 170 and the next one's top is 250 - 92 = 158.
  float top = screen.y - 10;
  for (uint32_t tip : tips) {
    FramePoint size = {};
    FrameMeasure(&size, tip, FramePoint{0, 0});
    FrameSetRect(tip, {10, top - size.y}, size);
    top -= size.y + 12;
  }
  // Lets the new rectangles take effect and be drawn before the comparison.
  Steps(20);
  ExpectPicture("yv/ui/game/skill_tooltip.png");
  FrameDestroy(back);
}

}  // namespace
