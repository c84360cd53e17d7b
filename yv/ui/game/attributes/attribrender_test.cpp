// The attributes window on its titles page, drawn by the OpenGL device
// and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/attributes/attributes_test.h"
#include "yv/ui/game/gmcharstat.h"

namespace {

// Draws the whole attributes window with fixed data and compares the result with a stored picture.
// Art and texts are loaded first, then the service tables and the selected tab are replaced, and
// only then are the device started and the window built over a flat backdrop. Those replacements
// are global, so their undoing is registered before anything can end the test early.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// Fills the title's words by position. The seventh word is left 0, so firstShown lands in the
// eighth.
CharCliTitle Title(uint32_t flags, uint32_t points, uint32_t tier, uint32_t start, uint32_t nextTier,
                   uint32_t nextAt, uint32_t firstShown) {
  CharCliTitle t = {};
  const uint32_t words[8] = {flags, points, tier, start, nextTier, nextAt, 0, firstShown};
  std::copy(std::begin(words), std::end(words), t.words);
  return t;
}

using AttribRender = UiRenderTest;

TEST_F(AttribRender, TitlesPageOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
  UiArtGenLoad(&m_files, "gmmissiongen", m_scratch.Native("mission"));
  UiArtGenLoad(&m_files, "gmctlgen", m_scratch.Native("ctl"));
  UiArtGenLoad(&m_files, "attribgen", m_scratch.Native("attrib"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{4, u"%num1%"},
               {8, u"%str1%"},
               {27539, u"Factions"},
               {27540, u"Titles"},
               {61659, u"Account"},
               {2041, u"Ranger"},
               {776, u"%num1% XP"},
               {768, u"Level"},
               {772, u"Points"},
               {30909, u"%str1%"},
               {9011, u"Wanderer"},
               {9012, u"Pathfinder"},
               {9021, u"Hardy"},
               {9031, u"Ranger Rank 3"},
               {36100, u"Cartographer"},
               {36101, u"Survivor"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);

  AttribWorld world;
  // The experience of 1500 lies between the bounds of 1400 and 2000 set below, 100 into a span of
  // 600.
  world.stats = {{ATTRIB_STAT_EXPERIENCE, 1500}, {ATTRIB_STAT_LEVEL, 12}, {13, 4}};
  world.start = 1400;
  world.term = 2000;
  world.tiers = {{11, {0, 1, nullptr}}, {12, {0, 2, nullptr}}, {21, {0, 2, nullptr}}, {31, {1, 3, nullptr}}};
  // The first title has 60 points on the way to tier 12 at 100. The second has no next tier, given
  // as 0 with 0xFFFFFFFF. The displayed title, 21, is the second one's tier.
  world.titles = {{1, Title(0, 60, 11, 0, 12, 100, 11)},
                  {2, Title(0, 500, 21, 400, 0, 0xFFFFFFFF, 0)},
                  {3, Title(1, 400, 31, 0, 0, 1000, 0)}};
  world.playerTitle = 21;
  const AttribServices old = AttribSetServices(&AttribWorld::Fake());
  // The stat entry goes through AttribSvc, so the stat controls and the window read the same fake
  // numbers.
  static const GmCharStatServices STATS = {nullptr, nullptr,
                                           [](uint32_t stat) {
                                             return AttribSvc().stat(stat);
                                           },
                                           nullptr, nullptr};
  GmCharStatSetServices(&STATS);
  const int32_t tab = AttribSelectedTab();
  // Chosen before the window is created, so that it opens on the titles page.
  AttribSetSelectedTab(ATTRIB_PAGE_TITLES);
  // Registered ahead of StartGl, because the skip below leaves the test at once. The old values
  // are captured by copy, so they do not depend on this function's locals.
  AtEnd([old, tab] {
    AttribSetServices(&old);
    GmCharStatSetServices(nullptr);
    AttribSetSelectedTab(tab);
  });
  if (!StartGl(true, 400, 460))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t backdrop = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(backdrop, {0, 0}, screen);
  uint32_t window = FrameCreate(backdrop, FRAME_STYLE_POPUP, 26, AttribFrameProc, nullptr, u"Attributes");
  ASSERT_TRUE(window);
  FrameAddClass(window, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(window, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Attributes", 0u));
  // Leaves a margin of 20 on each side: a screen of 400 by 460 gives a window of 360 by 420.
  FrameSetRect(window, {20, 20}, {screen.x - 40, screen.y - 40});
  Steps(12);
  ExpectPicture("yv/ui/game/attributes/attributes_titles.png");
  // The window was created as the backdrop's child, so it is not destroyed separately.
  FrameDestroy(backdrop);
}

}  // namespace
