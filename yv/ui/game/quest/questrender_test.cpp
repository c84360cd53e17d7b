// The quest log with two groups and the details of its active quest,
// drawn by the OpenGL device and compared with the picture kept beside
// this file.
#include <gtest/gtest.h>

#include "base/rtl/file.h"
#include "engine/frame/frform.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/quest/quest_test.h"
#include "yv/ui/uiicon.h"

namespace {

using QuestRender = UiRenderTest;

// Draws the whole log once and compares it with a stored picture, so all that shows in it is fixed
// here: art, texts, quests, window size and the number of steps before the comparison.
TEST_F(QuestRender, LogWithTwoGroupsAndDetailsRendersOnTheOpenGlDevice) {
  UiIconShutdown();
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("art"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // These words end up in the picture, so rewording one that is drawn calls for a new picture.
  // Text 1125 wraps a group's name in its header.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{1, u""},
               {8, u"%str1%"},
               {23, u"OK"},
               {24, u"Cancel"},
               {1116, u"Quests"},
               {1117, u"Abandon"},
               {1119, u"Quests can be abandoned in an outpost only."},
               {1120, u"Quest Log"},
               {1123, u"Here: %str1%"},
               {1125, u"%str1%"},
               {1126, u"Location: %str1%"},
               {1127, u"Location: %str1%, %str2%"},
               {1128, u"Quest Details"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  uint32_t error = 0;
  HArchive archive = ArchiveOpen(m_scratch.Path("data.dat").c_str(),
                                 FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
  // Comes before the cleanup is registered, so HandleClose gets a real handle.
  ASSERT_TRUE(archive) << error;
  AtEnd([archive] { HandleClose(archive); });
  FileSetDefaultArchive(archive);
  // A machine without a suitable context skips the test instead of failing it. The fake quest
  // services are installed only after this point.
  if (!StartGl(true, 400, 520))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // The group header's design, as the game's form file gives it.
  uint32_t design = FrameCreate(0, 0, 13, FrameDefProc, nullptr, nullptr);
  const FrameFormControl header[] = {
      {UI_GROUP_CHILD_EXPAND, 0, 4, 16, 16, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 16, 16},
      {UI_GROUP_CHILD_NAME, 22, 0, 198, 24,
       FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 24},
  };
  // The size and the count have to match the table: the name starts at 22 and is 198 wide, which
  // ends at 220, and the table has 2 rows. The frame that takes the form in is destroyed before
  // the log is made.
  FrameSetFormFromMemory(design, u"UiCtlGroupHeader", 220, 24, 2, header);
  FrameDestroy(design);

  QuestFakeWorld world;
  g_questWorld = &world;
  // The services in use before are captured by value and put back at the end, so the fake ones do
  // not stay behind for other tests.
  const QuestServices old = QuestSetServices(&QUEST_TEST_FAKE);
  AtEnd([old] {
    QuestSetServices(&old);
    g_questWorld = nullptr;
  });
  auto literal = [](const char16_t *s) { return QuestLiteral(s); };
  world.mapNames[3] = literal(u"Lantern Hill");
  QuestFakeChallenge bells;
  bells.name = literal(u"Ring the Bells");
  // The flag places this quest in the map's group; the other two share "Old Town", which makes the
  // two groups.
  bells.flags = QUEST_FLAG_CURRENT_MAP;
  world.Add(1, bells);
  QuestFakeChallenge lamp;
  lamp.name = literal(u"The Lost Lamp");
  lamp.group = literal(u"Old Town");
  lamp.described = true;
  lamp.description = literal(u"A lamp went missing near the east gate. Find it before nightfall.");
  // Gives one finished line followed by one open line, so both looks are in the picture.
  lamp.objectives = literal(u"{sc}Ask the gatekeeper{s}Search by the gate");
  lamp.location = literal(u"By the east gate");
  lamp.map = 3;
  world.Add(2, lamp);
  // A copy of the lamp quest with another name. It sorts above "The Lost Lamp" although it was
  // added later.
  QuestFakeChallenge well = lamp;
  well.name = literal(u"An Old Well");
  world.Add(3, well);
  world.active = 2;
  world.map = 12;  // not an outpost: the button stands disabled

  uint32_t log = FrameCreate(0, FRAME_STYLE_POPUP, 72, QuestLogProc, nullptr, u"Quest");
  ASSERT_TRUE(log);
  FrameAddClass(log, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(log, TextEncodeId(1116));
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // Leaves a margin of 20 on each side: a 400 by 520 screen gives a log of 360 by 480.
  FrameSetRect(log, {20, 20}, {screen.x - 40, screen.y - 40});
  // A fixed count of rounds, 12 times 16 or 192 in all, lets the texts and the layout settle the
  // same way on each run. The text table is updated before the frames step.
  for (int i = 0; i < 12; ++i) {
    table.Update(16);
    Steps(1);
  }
  // The log must still exist here, so it is destroyed only afterwards.
  ExpectPicture("yv/ui/game/quest/quest_log.png");
  FrameDestroy(log);
  UiIconShutdown();
}

}  // namespace
