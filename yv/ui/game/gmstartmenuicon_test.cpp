/*
 * Runs real icon frames under a small HUD frame and checks their image groups, the lifetime of the
 * shared sheet and the drag that moves an icon. The fixture loads generated art, turns the test
 * parent into the HUD and lets it accept icon drags. Notifications reach the test through g_heard,
 * which points at the fixture's list while a test runs. The mouse is driven in pixels, so UI
 * positions are converted first, and steps are run after input so that the frames can react.
 */
#include "yv/ui/game/gmstartmenuicon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmstartmenu.h"
#include "yv/ui/uiicongen_test.h"

namespace {

// A frame procedure is a plain function, so it reaches the running fixture through this pointer;
// while it is null nothing is recorded.
std::vector<std::string> *g_heard;

// A HUD that takes the icons' drags as the game view does and records
// what they tell it.
int32_t HudProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && g_heard) {
    auto *n = (const FrameNotifyRec *)param;
    std::string note = std::to_string(n->notifyId);
    // A drop is written out with its item and rounded position because its record belongs to the
    // icon and lasts no longer than the notification. Other notes are just the number.
    if (n->notifyId == GM_START_MENU_ICON_NOTIFY_DROP) {
      auto *drop = (const GmStartMenuDrop *)n->a;
      note += " item " + std::to_string(drop->item) + " at " +
              std::to_string((int)std::lround(drop->x)) + "," +
              std::to_string((int)std::lround(drop->y));
    }
    g_heard->push_back(note);
  }
  if (hdr->msgId == FRAME_MSG_DRAG_OVER || hdr->msgId == FRAME_MSG_DROP) {
    auto *drag = (FrameDragMsg *)param;
    // The answer repeats the drag type, which the icon takes as a move rather than a removal.
    if (drag && drag->accept && drag->type == GM_START_MENU_ICON_DRAG)
      *drag->accept = (int32_t)drag->type;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class GmStartMenuIconTest : public UiCtlTest {
protected:
  void SetUp() override {
    // The base set-up comes first, since the lines below use the files and the parent frame it
    // provides.
    UiCtlTest::SetUp();
    RestartWithEventProps();
    UiArtGenLoad(&m_files, "gmsmallgen", m_scratch.Native("small"));
    g_heard = &m_heard;
    FrameAddClass(m_parent, HudProc, 0);
    FrameSetMouseFlags(m_parent, MOUSE_FLAG_DROP, 0);
  }
  void TearDown() override {
    // Cleared before the base takes the frames down, so that nothing is added to the list during
    // teardown.
    g_heard = nullptr;
    UiCtlTest::TearDown();
  }
  uint32_t Icon(uint32_t item, int32_t code, FramePoint at) {
    // The item number is passed as the parameter word itself, the form the icon's Create expects.
    uint32_t icon =
        FrameCreate(m_parent, 0, code, GmStartMenuIconProc, (void *)(uintptr_t)item, nullptr);
    FrameSetRect(icon, at, {24, 24});
    Steps();
    return icon;
  }
  WinPoint Pixel(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    // The rig wants fractions of the screen, so the UI position is divided by the screen size.
    return m_rig->UiToPixel(x / screen.x, y / screen.y);
  }
  int SheetOpens() { return m_files.opens[UiCtlTestArtName(GM_START_MENU_ICON_ART)]; }

  std::vector<std::string> m_heard;
};

TEST_F(GmStartMenuIconTest, EveryItemHasItsGroup) {
  const uint32_t groups[START_MENU_ITEMS] = {2, 0, 3, 9, 8, 7, 17, 1, 6, 12, 14, 15, 11, 13, 13,
                                             5, 10};
  for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
    EXPECT_EQ(GmStartMenuIconGroup(item), groups[item]) << item;
    // A group below 18 keeps the last image, 17 x 4 + 3 = 71, inside the 72 of the sheet.
    EXPECT_LT(GmStartMenuIconGroup(item), (uint32_t)GM_START_MENU_ICON_GROUPS);
  }
}

// The first icon loads the sheet and the last lets it go: icons made
// afterwards load it anew.
TEST_F(GmStartMenuIconTest, SheetLivesWithTheIcons) {
  const uint32_t a = Icon(3, 120, {100, 100});
  const int once = SheetOpens();
  // One load may open the file more than once, so later checks compare with this count instead of
  // a fixed number.
  EXPECT_GE(once, 1);
  const uint32_t b = Icon(13, 121, {200, 100});
  EXPECT_EQ(SheetOpens(), once);
  GmStartMenuIconModelQuery query = {{24, 24}, {12, 12}, nullptr};
  FrameSendMessage(b, GM_START_MENU_ICON_MSG_MAKE_MODEL, &query, nullptr);
  EXPECT_TRUE(query.model);
  // The query hands over a new model, which the receiver closes.
  HandleCloseSafe(query.model);
  FrameDestroy(a);
  FrameDestroy(b);
  // Both icons are gone here, so the count is back at zero and the next icon must open the file
  // again.
  Steps();
  Icon(14, 122, {100, 100});
  EXPECT_GT(SheetOpens(), once);
}

// A press and a move of under 8 pixels is still a click; 8 pixels start a
// drag, and where the HUD takes it the icon asks to be moved there.
TEST_F(GmStartMenuIconTest, EightPixelsStartADragThatMovesTheIcon) {
  const uint32_t icon = Icon(7, 120, {100, 100});
  // The middle of a 24-unit icon at 100, 100, which is also the drag hotspot.
  const FramePoint mid = {112, 112};
  const WinPoint from = Pixel(mid.x, mid.y);
  m_rig->MouseMove(from.x, from.y);
  Steps(1);
  m_rig->ButtonDown(0, from.x, from.y);
  Steps(1);
  // 7 units squared is 49, below the limit of 64; the next move makes exactly 64.
  const WinPoint near = Pixel(mid.x + 7, mid.y);
  m_rig->MouseMove(near.x, near.y);
  Steps(1);
  EXPECT_FALSE(FrameGetDragSource());
  const WinPoint eight = Pixel(mid.x + 8, mid.y);
  m_rig->MouseMove(eight.x, eight.y);
  Steps(1);
  EXPECT_EQ(FrameGetDragSource(), icon);
  EXPECT_TRUE(FrameGetDragFrame());
  const WinPoint to = Pixel(500, 300);
  m_rig->MouseMove(to.x, to.y);
  Steps(1);
  m_rig->ButtonUp(0, to.x, to.y);
  Steps();
  EXPECT_FALSE(FrameGetDragFrame());
  // The drop point is the pointer less the icon's half size.
  bool dropped = false;
  for (const std::string &note : m_heard) {
    int x = 0, y = 0;
    // 11 is the number of the drop notification; both coordinates must parse for the note to
    // count.
    if (sscanf(note.c_str(), "11 item 7 at %d,%d", &x, &y) == 2) {
      dropped = true;
      // The tolerance of 2 covers the rounding from UI units to pixels and back.
      EXPECT_NEAR(x, 500 - 12, 2);
      EXPECT_NEAR(y, 300 - 12, 2);
    }
  }
  EXPECT_TRUE(dropped);
}

}  // namespace
