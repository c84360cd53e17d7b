// The feat board with a page of entries, drawn by the OpenGL device and
// compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/feat/feat_test.h"

namespace {

// Draws a board with five invented entries and compares it with a stored picture, then samples one
// pixel per row to check that the shading alternates. The texts and the fake services have to be
// in place before the window is created, and the entries before the board is told that they are
// ready.
constexpr uint32_t BACKDROP = 0xff283038;

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Fills the backdrop only when its layer 0 is being redrawn. The message id is tested first,
  // because param is a draw record only for that message.
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, BACKDROP, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The sum of red, green and blue, 0 to 765, with alpha ignored. BACKDROP gives 40 + 48 + 56 = 144.
uint32_t Brightness(uint32_t argb) {
  return ((argb >> 16) & 0xff) + ((argb >> 8) & 0xff) + (argb & 0xff);
}

using FeatRender = UiRenderTest;

TEST_F(FeatRender, RankedEntriesOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "attribgen", m_scratch.Native("attrib"));
  StartArt("uiskingen", "skin");
  UiStringTable &table = Texts();
  // Only the first cycle's heading is needed, since no other page is opened.
  const struct {
    uint32_t id;
    const char16_t *text;
  } TEXTS[] = {{4, u"%num1%"},          {8, u"%str1%"},           {31715, u"Daily"},
               {31843, u"Weekly"},      {58890, u"All time"},     {32232, u"Best of the day"},
               {27505, u"#%num1%"},     {31500, u"Hall of Feats"}};
  for (const auto &t : TEXTS)
    table.Set(0, t.id, t.text);
  FeatWorld world;
  world.board.name = 31500;
  const struct {
    uint32_t value;
    const char16_t *name;
  } ENTRIES[] = {{9120, u"The Lantern Keepers"}, {8800, u"Ash and Ember"}, {8410, u"Northwind"},
                 {7990, u"Quiet Oaks"},          {7005, u"Harbour Watch"}};
  const FeatServices old = FeatSetServices(&FeatWorld::Fake());
  // Registered before StartGl, so a skipped test restores the services as well.
  AtEnd([old] { FeatSetServices(&old); });
  if (!StartGl(true, 420, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  // Five entries cover both kinds of row: three with medals, then #4 and #5.
  for (const auto &e : ENTRIES)
    world.Add(4, 0, e.value, e.name);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t backdrop = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(backdrop, {0, 0}, screen);
  uint32_t board = FrameCreate(backdrop, FRAME_STYLE_POPUP, 31, FeatBoardProc, nullptr, u"FeatBoard");
  ASSERT_TRUE(board);
  FrameAddClass(board, UiCtlDlgProc, UI_DLG_CLOSE | UI_DLG_TITLE);
  FrameSetTitle(board, TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Feats", 0u));
  FrameSetRect(board, {20, 20}, {screen.x - 40, screen.y - 40});
  // Agent 0 leaves the title set above alone; 4 is the board the entries were added to.
  const uint32_t show[] = {0, 4};
  FrameSendMessage(board, FEAT_MSG_SHOW_BOARD, (void *)show, nullptr);
  // Board and cycle have to match those shown, or Fill drops the notice.
  world.Ready(4, 0);
  Steps(12);
  ExpectPicture("yv/ui/game/feat/feat_board.png");

  // Every other row is lighter: compare the rows' right ends, past their
  // names.
  int32_t width = 0, height = 0;
  const std::vector<uint32_t> pixels = Pixels(&width, &height);
  const uint32_t list = FrameGetChild(FeatBoardGetPage(board, 0), FEAT_PAGE_CHILD_LIST);
  std::vector<uint32_t> shades;
  for (uint32_t rank = 0; rank < std::size(ENTRIES); ++rank) {
    FrameRect r = {};
    CtlFrameListGetItemRect(list, rank, &r);
    // Just left of the entry's right inset of 20.
    const WinPoint p = Rig().UiToPixel((r.x1 - 24) / screen.x, (r.y0 + r.y1) / 2 / screen.y);
    shades.push_back(Brightness(pixels[(size_t)p.y * (size_t)width + (size_t)p.x]));
  }
  // Five rows give four comparisons; even ranks have to be the lighter ones.
  for (uint32_t rank = 0; rank + 1 < shades.size(); ++rank) {
    SCOPED_TRACE(rank);
    if (rank % 2 == 0) {
      EXPECT_GT(shades[rank], shades[rank + 1]);
    } else {
      EXPECT_LT(shades[rank], shades[rank + 1]);
    }
  }
  FrameDestroy(backdrop);
}

}  // namespace
