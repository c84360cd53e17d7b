/*
 * Builds each small control in a live frame tree, steps the frame loop and checks what can be seen
 * from outside. The fixture's rig supplies mouse input in pixels, so tests turn UI units into
 * fractions of the screen first. Controls under test hang below m_parent, the group header with a
 * listening frame in between that writes its notifications to a global list. Layout, pixels and
 * timers need passes of the loop, so Steps comes between a change and the check that depends on
 * it.
 */
#include "yv/ui/controls/uismall.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtimer.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// One notification as the parent heard it; a is kept as a plain number, so it can be compared with
// 1 for opened and 0 for closed.
struct Heard {
  uint32_t notifyId;
  uintptr_t a;
};
// Global because a frame procedure is a plain function and has no fixture to write to.
std::vector<Heard> g_heard;

// Records only notifications with ids from FRAME_NOTIFY_EX on; lower ids pass unrecorded. Every
// message still goes on to FrameDefProc, so the listener otherwise acts as an ordinary parent.
int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
    auto *rec = (const FrameNotifyRec *)param;
    g_heard.push_back({rec->notifyId, (uintptr_t)rec->a});
  }
  return FrameDefProc(hdr, param, extra);
}

class UiSmallTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // Cleared last, so nothing heard by an earlier test or during the restart is counted.
    g_heard.clear();
  }
  // Runs the frame's timer 0 once more now.
  void FireTimer(uint32_t frame) {
    FrameKillTimer(frame, 0);
    FrameSetTimer(frame, 0, 0);
    Steps(1);
  }
  // Takes x and y from the frame's x0, y0 corner and adds that corner before asking. y grows
  // upwards, so h - 26 means 26 units below the top edge.
  uint32_t Hit(uint32_t frame, float x, float y) {
    Frame *record = FrameGetRecord(frame);
    const FrameRect r = record->placement.m_frameRect;
    return FramePlacementHitTest(record, {r.x0 + x, r.y0 + y});
  }
};

TEST_F(UiSmallTest, SelectionRingTravelsOnceAroundEveryTwoSeconds) {
  const struct {
    uint32_t style;
    // The 4.8 s stepped below make 4.8 / 2 = 2.4 trips for the plain ring and 4.8 / 5 = 0.96 for
    // the thin one.
    float seconds;  // for one trip around
  } CASES[] = {{0, 2.0f}, {UI_SELECTION_STYLE_THIN, 5.0f}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.style);
    uint32_t ring = FrameCreate(m_parent, c.style, 1, UiCtlAnimSelectionProc, nullptr, nullptr);
    FrameSetRect(ring, {10, 10}, {77, 77});
    EXPECT_EQ(UiCtlAnimSelectionGetOffset(ring), 0.0f);
    // Timer steps of a quarter trip, by the frame time: 60 passes of 16 ms
    // pile up 0.96 s.
    float last = 0;
    float travelled = 0;
    for (int i = 0; i < 300; ++i) {
      Steps(1);
      float u = UiCtlAnimSelectionGetOffset(ring);
      ASSERT_GE(u, 0.0f);
      ASSERT_LT(u, 1.0f);
      // A smaller offset than last time means the ring passed 1 and began again: from 0.9 to 0.1
      // counts as 0.1 + 1 - 0.9 = 0.2. This holds as long as one pass moves the ring by less than
      // a whole trip.
      travelled += u >= last ? u - last : u + 1 - last;
      last = u;
    }
    // 300 passes of 16 ms are 4.8 s of frame time.
    EXPECT_NEAR(travelled, 4.8f / c.seconds, 0.05f);
    FrameDestroy(ring);
  }
}

TEST_F(UiSmallTest, HintCloseBoxAndLooks) {
  const struct {
    // The close flag alone decides the top inset and the hit box, while the other two choose the
    // art. The third look has its own panel but shares the close image of the warning look.
    uint32_t flags;
    uint32_t panel, close;
    float top;
  } CASES[] = {
      {UI_HINT_CLOSE | UI_HINT_WARNING, 151819, 151820, 26},
      {UI_HINT_CLOSE, 151817, 151818, 26},
      {UI_HINT_THIRD_LOOK, 344369, 151820, 12},
      {0, 151817, 151818, 12},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(UiCtlHintPanelArt(c.flags), c.panel);
    EXPECT_EQ(UiCtlHintCloseArt(c.flags), c.close);
    uint32_t hint = FrameCreate(m_parent, 0, 1, FrameDefProc, nullptr, nullptr);
    // The hint is a class added on top of a plain frame, and its flags travel with that class
    // entry instead of the frame's style.
    FrameAddClass(hint, UiCtlHintProc, c.flags);
    FrameSetRect(hint, {100, 100}, {200, 80});
    Opened({});
    Steps(3);
    EXPECT_TRUE(Opened({151817, 151819, 344369}).count(c.panel));
    FrameRect insets;
    FrameGetInsets(&insets, hint);
    EXPECT_EQ(insets.y1, c.top);
    EXPECT_EQ(insets.x0, 10);
    const float w = 200, h = 80;
    bool closes = c.flags & UI_HINT_CLOSE;
    // With w = 200 and h = 80 the close box starts at (182, 54) and ends before (198, 70), 16
    // units each way. The first two points are its lower left corner and one just inside the upper
    // right; the last two lie just outside and give 1 whatever the flags.
    EXPECT_EQ(Hit(hint, w - 18, h - 26), closes ? 2u : 1u);
    EXPECT_EQ(Hit(hint, w - 2.5f, h - 10.5f), closes ? 2u : 1u);
    EXPECT_EQ(Hit(hint, w - 2, h - 10), 1u);
    EXPECT_EQ(Hit(hint, w - 19, h - 20), 1u);
    FrameDestroy(hint);
    // The second and last rows share panel 151817, so the last one must open it anew to pass.
    RestartWithEventProps();  // the art is loaded again
  }
}

TEST_F(UiSmallTest, DividerThicknessIsInScreenPixels) {
  const float p = FrameGetPixelSize();
  const struct {
    uint32_t style;
    // The size without the insets; it stays 0 along the line, whatever length is on offer.
    FramePoint size;  // measured with 50 x 40 available
    FrameRect insets;
  } CASES[] = {
      {0, {0, p}, {0, 3 * p, 0, 4 * p}},
      {UI_DIVIDER_STYLE_VERTICAL, {p, 0}, {3 * p, 0, 3 * p, 0}},
      {UI_DIVIDER_STYLE_GAP, {0, 12 * p}, {0, 0, 0, 0}},
      {UI_DIVIDER_STYLE_GAP | UI_DIVIDER_STYLE_VERTICAL, {12 * p, 0}, {0, 0, 0, 0}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.style);
    uint32_t divider = FrameCreate(m_parent, c.style, 1, UiCtlDividerProc, nullptr, nullptr);
    // Starts at -1 so that a size left unwritten cannot pass for the expected 0.
    FramePoint size = {-1, -1};
    FrameMeasure(&size, divider, {50, 40});
    FrameRect insets;
    FrameGetInsets(&insets, divider);
    // The measured size includes the insets. A plain divider measures p + 3p + 4p = 8p high, and
    // taking off the 7p of insets leaves the line of one pixel.
    EXPECT_FLOAT_EQ(size.x - insets.x0 - insets.x1, c.size.x);
    EXPECT_FLOAT_EQ(size.y - insets.y0 - insets.y1, c.size.y);
    EXPECT_FLOAT_EQ(insets.x0, c.insets.x0);
    EXPECT_FLOAT_EQ(insets.y0, c.insets.y0);
    EXPECT_FLOAT_EQ(insets.x1, c.insets.x1);
    EXPECT_FLOAT_EQ(insets.y1, c.insets.y1);
    EXPECT_EQ(FrameGetMouseFlags(divider), 0u);
    FrameDestroy(divider);
  }
}

TEST_F(UiSmallTest, GroupHeaderTogglesOnALeftClickOfItsName) {
  uint32_t parent = FrameCreate(m_parent, 0, 1, ListenerProc, nullptr, nullptr);
  FrameSetRect(parent, {0, 0}, {800, 600});
  uint32_t header = FrameCreate(parent, 0, 2, UiCtlGroupHeaderProc, nullptr, nullptr);
  FrameSetRect(header, {100, 300}, {200, 24});
  uint32_t name = FrameGetChild(header, UI_GROUP_CHILD_NAME);
  // Relative to the header, so the name spans 120 to 270 across and 300 to 324 up; the click at
  // (200, 312) falls inside it.
  FrameSetRect(name, {20, 0}, {150, 24});
  Steps(3);
  // Drops what was sent while the header was being set up, so that the counts below cover clicks
  // only.
  g_heard.clear();
  auto isOpen = [&] {
    // 9 is neither answer, so a message that nobody handles shows up as a failure.
    uint32_t open = 9;
    FrameSendMessage(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    return open;
  };
  EXPECT_EQ(isOpen(), 0u);
  FramePoint screen;
  FrameGetScreenSize(&screen);
  WinPoint at = m_rig->UiToPixel(200 / screen.x, 312 / screen.y);
  // Button 2 must neither toggle the group nor notify the parent; button 0 at the same spot does
  // both.
  m_rig->Click(2, at.x, at.y);
  Steps(2);
  EXPECT_EQ(isOpen(), 0u);
  EXPECT_TRUE(g_heard.empty());
  m_rig->Click(0, at.x, at.y);
  Steps(2);
  EXPECT_EQ(isOpen(), 1u);
  ASSERT_EQ(g_heard.size(), 1u);
  EXPECT_EQ(g_heard[0].notifyId, (uint32_t)UI_GROUP_NOTIFY_TOGGLED);
  EXPECT_EQ(g_heard[0].a, 1u);
  m_rig->Click(0, at.x, at.y);
  Steps(2);
  EXPECT_EQ(isOpen(), 0u);
  ASSERT_EQ(g_heard.size(), 2u);
  EXPECT_EQ(g_heard[1].a, 0u);
  // Set from the outside.
  FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)1, nullptr);
  EXPECT_EQ(isOpen(), 1u);
  FrameDestroy(parent);

  uint32_t inert = FrameCreate(m_parent, UI_GROUP_STYLE_NAME_INERT, 3, UiCtlGroupHeaderProc,
                               nullptr, nullptr);
  EXPECT_FALSE(FrameIsShown(FrameGetChild(inert, UI_GROUP_CHILD_EXPAND)));
  EXPECT_FALSE(FrameIsEnabled(FrameGetChild(inert, UI_GROUP_CHILD_NAME)));
  FrameDestroy(inert);
}

TEST_F(UiSmallTest, ShyTextFadesOnlyForItsWatchedSibling) {
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // With the parent covering the whole screen, the rectangles below are screen coordinates too,
  // which moveTo relies on.
  FrameSetRect(m_parent, {0, 0}, screen);
  uint32_t sibling = FrameCreate(m_parent, 0, 4, FrameDefProc, nullptr, nullptr);
  FrameSetRect(sibling, {100, 100}, {200, 100});
  uint32_t inner = FrameCreate(sibling, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(inner, {10, 10}, {50, 50});
  uint32_t other = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameSetRect(other, {400, 100}, {100, 100});
  uint32_t shy = FrameCreate(m_parent, 0, 6, UiCtlTextShyProc, nullptr, nullptr);
  FrameSetRect(shy, {100, 300}, {200, 20});
  // These three frames ask for mouse moves so that crossing them produces events; the shy text
  // itself is not among them.
  for (uint32_t f : {sibling, inner, other})
    FrameSetMouseFlags(f, MOUSE_FLAG_MOVE, 0);
  Steps(2);
  auto moveTo = [&](float x, float y) {
    WinPoint at = m_rig->UiToPixel(x / screen.x, y / screen.y);
    m_rig->MouseMove(at.x, at.y);
    Steps(1);
  };
  // Watching nothing (-1): the mouse crossing frames changes nothing.
  for (FramePoint at : {FramePoint{450, 150}, {130, 130}, {250, 150}, {450, 150}, {50, 50}}) {
    // The points lie over other, over inner, over sibling's bare part, over other again and over
    // none of the three.
    moveTo(at.x, at.y);
    EXPECT_FALSE(FrameIsFading(shy));
  }
  EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);

  // 4 is the child code sibling was created with, not its frame id; it travels in the pointer
  // value itself.
  FrameSendMessage(shy, UI_SHY_MSG_WATCH, (void *)(intptr_t)4, nullptr);
  // Frames beside the watched one change nothing either.
  moveTo(450, 150);
  // Leaves the mouse off all three frames, so the next move is a fresh entry into the watched one.
  moveTo(50, 50);
  EXPECT_FALSE(FrameIsFading(shy));
  // The watched sibling and its children do.
  moveTo(130, 130);
  EXPECT_TRUE(FrameIsFading(shy));
  FrameDestroy(shy);
  FrameDestroy(other);
  FrameDestroy(sibling);
  (void)inner;
}

}  // namespace
