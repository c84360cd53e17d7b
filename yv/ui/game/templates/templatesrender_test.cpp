// The storage menu with its list open, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/frame/frplace.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/templates/templates.h"

namespace {

using TemplatesRender = UiRenderTest;

// The game view's answer: the skill save window is open.
int32_t ViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The menu asks this by broadcast for each window it could open; just the skill save window
  // counts as open, so the Save entry is drawn disabled among enabled ones.
  if (hdr->msgId == UI_MSG_TEMPLATES_IS_SHOWN) {
    auto *query = (TemplatesShownQuery *)param;
    query->shown = query->dialog == TEMPLATES_DLG_SAVE_SKILL;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Draws a skill menu with an agent, opens its list by a real click and checks the result twice,
// against the stored picture and by counting pixels of the icon colour.
TEST_F(TemplatesRender, StorageMenuRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "templategen", m_scratch.Native("templates"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  table.Set(0, 54455, u"Load template");
  table.Set(0, 54456, u"Manage templates");
  table.Set(0, 54457, u"Save template");
  table.Set(0, 59953, u"Template code");
  TemplatesServices services = TemplatesSvc();
  // A map kind of 0 keeps the Load entry enabled, and the empty rescan keeps the filling of the
  // list away from the template store.
  services.mapKind = [] { return 0u; };
  services.rescan = [](uint32_t) {};
  const TemplatesServices *old = TemplatesSetServices(&services);
  // Registered before the device starts, so that the early skip below restores the old services
  // too.
  AtEnd([old] { TemplatesSetServices(old); });
  if (!StartGl(true, 480, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  uint32_t view = FrameCreate(0, 0, 3, ViewProc, nullptr, nullptr);
  FrameRegisterMessage(view, UI_MSG_TEMPLATES_IS_SHOWN);
  uint32_t menu = FrameCreate(0, 0, 4, TemplatesStorageMenuProc, nullptr, nullptr);
  // An agent other than 0 is what brings the Load and Save entries into the list.
  FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)5, nullptr);
  FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, (void *)(uintptr_t)0, nullptr);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  FrameSetRect(menu, {40, screen.y - 60}, {23, 23});
  Steps(4);
  FrameRect rect;
  FrameGetVisibleRect(&rect, menu);
  // The rect is in screen units while the click takes fractions of the screen, hence the centre is
  // divided by the screen size.
  Rig().ClickUi(0, (rect.x0 + rect.x1) / 2 / screen.x, (rect.y0 + rect.y1) / 2 / screen.y);
  Steps(20);
  // The pointer leaves, so that no entry is lit.
  Rig().MouseMove(0, 0);
  Steps(20);
  ASSERT_TRUE(FrameGetChild(FrameGetChild(menu, 0), 1)) << "the list is open";
  ExpectPicture("yv/ui/game/templates/storage_menu.png");

  // The entries' icons show in the generator's plain gold.
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
  // The tolerance is added to either side and never subtracted, so the unsigned values cannot
  // wrap; a wanted 168 accepts 152 to 184.
  auto near = [](uint32_t v, uint32_t want) { return v + 16 >= want && v <= want + 16; };
  const auto gold = std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) {
    return near((p >> 16) & 0xFF, 168) && near((p >> 8) & 0xFF, 150) && near(p & 0xFF, 105);
  });
  // The count runs over the whole picture: the four icons must give more than 120 gold pixels
  // together, not 30 each.
  EXPECT_GT(gold, 4 * 30);
  FrameDestroy(menu);
  FrameDestroy(view);
}

// The generator writes the art, and the local run the words, the menu
// names.
TEST(TemplatesData, GeneratorWritesWhatTheMenuNames) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  const auto lines = PythonRun("import sys\nsys.path.insert(0, '" + SourcePath("tools") +
                               "')\nimport templategen as t\n"
                               "print(t.BACKGROUND, t.ICONS, t.HIGHLIGHT)\n"
                               "print(*sorted(t.TEXTS))\n");
  // Stops the test here on a short output, since both lines are indexed below.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::to_string(TEMPLATES_ART_BACKGROUND) + " " +
                          std::to_string(TEMPLATES_ART_ICONS) + " " +
                          std::to_string(TEMPLATES_ART_HIGHLIGHT));
  // The ids 54455 to 54457 and 59953 are the menu's own labels; the menu does not use the other
  // four.
  EXPECT_EQ(lines[1], "47352 47356 54245 54246 54455 54456 54457 59953");
}

}  // namespace
