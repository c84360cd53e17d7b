// The HUD's skill bar in an outpost, drawn by the OpenGL device and compared
// with the picture kept beside this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// Both the controlledAgent override and the bar's agent use this id, so the bar counts as the
// controlled character's own, one condition for key labels.
constexpr uint32_t PLAYER = 10;
// Four skills with icons of their own, in slots 0, 1, 3 and 4; slot 3 is
// recharging.
constexpr uint32_t SLOTS_WITH_SKILLS[4] = {0, 1, 3, 4};
// Skill id by slot, zero for an empty one. It has static storage so that the captureless slotGet
// lambda can read it.
uint32_t s_bar[CHAR_SKILL_HOTKEYS];

const GmSkillBarServices &OutpostServices() {
  static const GmSkillBarServices services = [] {
    // The two calls leave the earlier services in force, and the set returned by the second is the
    // base that the overrides below are laid over.
    const GmSkillBarServices *before = GmSkillBarSetServices(nullptr);
    GmSkillBarServices s = *GmSkillBarSetServices(before);
    s.controlledAgent = [] { return PLAYER; };
    s.activeHeroByAgent = [](uint32_t) -> const CharCliHero * { return nullptr; };
    s.slotGet = [](uint32_t, uint32_t hotKey, uint32_t *skill, uint32_t *copy) {
      *skill = s_bar[hotKey];
      *copy = 0;
    };
    s.slotAdrenaline = [](uint32_t, uint32_t) { return 0u; };
    s.slotDisabled = [](uint32_t, uint32_t) { return false; };
    s.slotPending = [](uint32_t, uint32_t) { return false; };
    s.slotActive = [](uint32_t, uint32_t) { return false; };
    // Milliseconds: slot 3 is sent to its image as 7.5 seconds remaining, the others as zero.
    s.slotRecharge = [](uint32_t, uint32_t hotKey) { return hotKey == 3 ? 7500u : 0u; };
    // Outside MISSION_MAP_GAME the slots send no adrenaline and no hint, so neither depends on the
    // skills picked.
    s.mapKind = [] { return (uint32_t)MISSION_MAP_OUTPOST; };
    s.prefFlag = [](uint32_t) { return 0u; };
    s.isUsableHere = [](uint32_t) { return true; };
    // Without a tip procedure a slot clears its tooltip instead of setting one.
    s.tipSkillProc = nullptr;
    return s;
  }();
  return services;
}

using GmSkillBarRender = UiRenderTest;

TEST_F(GmSkillBarRender, OutpostBarRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  UiArtGenLoad(&m_files, "gmskbargen", m_scratch.Native("bar"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // Skills whose icons differ, each given one of the generator's icons.
  std::fill(std::begin(s_bar), std::end(s_bar), 0u);
  uint32_t found = 0;
  // Starts at 1 because id 0 stands for an empty slot, and stops at the fourth match.
  for (uint32_t id = 1; id < SKILLS && found < 4; ++id) {
    uint32_t icon = ConstSkillGet(id)->icons[0];
    bool shared = !icon;
    for (uint32_t i = 0; i < found; ++i)
      shared = shared || UiSkillGetIconFileId(s_bar[SLOTS_WITH_SKILLS[i]]) == icon;
    if (shared || (ConstSkillGet(id)->flags & 0x400000))
      continue;
    s_bar[SLOTS_WITH_SKILLS[found]] = id;
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), found,
                           UiSkillGetIconFileId(id));
    ++found;
  }
  ASSERT_EQ(found, 4u);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  for (uint32_t slot : SLOTS_WITH_SKILLS)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(s_bar[slot]));
  // Has to come before the bar is created, since a slot queries the services while it is being
  // created.
  GmSkillBarSetServices(&OutpostServices());
  AtEnd([] { GmSkillBarSetServices(nullptr); });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Keys "1" to "8" use the slots.
  uint32_t table[KEY_NUM_KEYS];
  FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
  // Index 49 is the character "1" and 164 is the slots' first logical key, so "3" (51) maps to
  // 166, slot 2.
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i)
    table[49 + i] = 164 + i;
  FrameSetKeyRemapTable(KEY_NUM_KEYS, table);

  // As the game view makes it in an outpost: along the bottom edge.
  FramePoint screen;
  FrameGetScreenSize(&screen);
  const float side = 64;
  uint32_t agent = PLAYER;
  uint32_t bar = FrameCreate(0, 0xE000, 101, GmSkillBarProc, &agent, u"SkillBar");
  // Centres eight 64-unit slots: a screen 1024 wide leaves (1024 - 512) / 2 = 256 on the left.
  FrameSetRect(bar, {(screen.x - 8 * side) / 2, 40}, {8 * side, side});
  FrameSendMessage(bar, SKILLBAR_MSG_SET_AGENT, (void *)(uintptr_t)PLAYER, nullptr);
  Steps(6, false, 0);
  ExpectPicture("yv/ui/game/skill_bar_outpost.png");
  FrameDestroy(bar);
}

}  // namespace
