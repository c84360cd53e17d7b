// A hint with a skill of the bar and the damage monitor with two entries,
// drawn by the OpenGL device and compared with the picture kept beside this
// file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/gmdmgmon.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// The test fills this array with three skill ids found at run time, and the fake services, the
// icon files, the texts and the damage messages all take their skills from it. Art and the archive
// have to be ready first, then the fakes and texts are installed, and only then are the device
// started and the two frames created. A hint sent to a queue frame and a few damage messages to
// the monitor produce the picture compared at the end.
uint32_t s_renderSkills[3];

// Slot 0 holds the first found skill and the other slots answer 0, so a hint about the first slot
// has a skill to show.
const GmNoticeServices RENDER_NOTICE_FAKES = {
    [] { return 10u; },
    [](uint32_t, uint32_t slot, uint32_t *skill, uint32_t *copy) {
      *skill = slot == 0 ? s_renderSkills[0] : 0;
      *copy = 0;
    },
    [](uint32_t, const char16_t *) {},
};

const GmDmgMonitorServices RENDER_DMG_FAKES = {
    [] { return false; },
    [] { return false; },
    [](uint32_t) {},
};

using GmNoticeRender = UiRenderTest;

TEST_F(GmNoticeRender, HintAndDamageMonitorRenderOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  StartArt("uiskingen", "skin");
  UiIconTestLoadArt(&m_files, m_scratch.Native("icons"));
  // Three skills whose icons differ, each given one of the generator's icons.
  uint32_t found = 0;
  // Id 0 is passed over, as is a skill without an icon or with one already taken, since two skills
  // sharing an icon file could not get different pictures.
  for (uint32_t id = 1; id < SKILLS && found < 3; ++id) {
    uint32_t icon = ConstSkillGet(id)->icons[0];
    bool shared = !icon;
    for (uint32_t i = 0; i < found; ++i)
      shared = shared || UiSkillGetIconFileId(s_renderSkills[i]) == icon;
    if (shared || (ConstSkillGet(id)->flags & 0x400000))
      continue;
    s_renderSkills[found] = id;
    UiIconTestPutSkillIcon(&m_files, m_scratch.Native("icons"), found, UiSkillGetIconFileId(id));
    ++found;
  }
  ASSERT_EQ(found, 3u);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  for (uint32_t skill : s_renderSkills)
    UiIconTestStoreInArchive(m_files, UiSkillGetIconFileId(skill));
  const GmNoticeServices *oldNotice = GmNoticeSetServices(&RENDER_NOTICE_FAKES);
  const GmDmgMonitorServices *oldDmg = GmDmgMonitorSetServices(&RENDER_DMG_FAKES);
  // The service tables outlive the test body, so the previous ones are put back. This is
  // registered before the skip below, which returns early.
  AtEnd([oldNotice, oldDmg] {
    GmNoticeSetServices(oldNotice);
    GmDmgMonitorSetServices(oldDmg);
  });
  Texts().Set(0, 8, u"%str1%");
  Texts().Set(0, GM_DMG_TEXT_COUNTER, u"x%num1%");
  Texts().Set(0, ConstSkillGet(s_renderSkills[1])->name, u"Searing Bolt");
  Texts().Set(0, ConstSkillGet(s_renderSkills[2])->name, u"Frost Lance");
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The hint queue over the middle of the screen, as the game view keeps it.
  uint32_t priority = 2;
  uint32_t hints = FrameCreate(0, 0, 95, UiFrameQueueProc, &priority, u"Hint");
  // The queue is 400 wide but starts 240 left of the middle: on a screen 800 wide it covers 160 to
  // 560.
  FrameSetRect(hints, {screen.x / 2 - 240, screen.y - 260}, {400, 200});
  const std::u16string text = u"Press 1 to use the first skill of your bar on your target.";
  CharCliChatHint hint = {0x10000001, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0u),
                          0, 20000, GM_HINT_KIND_SLOT_FIRST};
  UiPlacementItem item = {0, (int32_t)hint.hintId, GmHintProc, &hint};
  uint32_t created = 0;
  FrameSendMessage(hints, UI_FRAME_QUEUE_MSG_ENQUEUE, &item, &created);
  ASSERT_TRUE(created);

  uint32_t monitor = FrameCreate(0, 0, 14, GmDmgMonitorProc, nullptr, u"DamageMonitor");
  FrameSetRect(monitor, {40, 200}, {320, 200});
  Steps(2);
  // Three hits of one skill, 245 in all, and then a single hit of another give the monitor its two
  // entries.
  for (uint32_t amount : {120u, 80u, 45u}) {
    GmDamage damage = {amount, s_renderSkills[1]};
    FrameBroadcastMessage(GM_MSG_DAMAGE, &damage, nullptr);
  }
  GmDamage damage = {60, s_renderSkills[2]};
  FrameBroadcastMessage(GM_MSG_DAMAGE, &damage, nullptr);
  // Past the hint's fade-in.
  Steps(80, true, 16);
  ExpectPicture("yv/ui/game/notice_hint_damage.png");
  FrameDestroy(monitor);
  FrameDestroy(hints);
}

}  // namespace
