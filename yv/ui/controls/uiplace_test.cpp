/*
 * Tests the frame that finds a window by child code, lies over its rectangle and moves it by arrow
 * key or mouse drag. The fixture creates both under one parent, and a test steps the rig until the
 * placement frame has picked up the window's size. After a move the tests compare the window's
 * rectangle, the overlay's rectangle and the position stored in the window's preference. The drag
 * test destroys both frames after each round so that the next can reuse their child codes. The
 * last test stands apart and covers the signed numbers of the stat line.
 */
#include "yv/ui/controls/uiplace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/controls/ctltext.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "platform/win/win.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// Serves both as the child code of the window and as the code in the placement frame's create
// record. The two must agree, or the placement frame waits forever, as the one made with code 77
// shows.
constexpr int32_t WINDOW_CODE = 5;
constexpr uint32_t WINDOW_PREF = 3;

// A game window that always wants 200 x 150.
int32_t FixedWindowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    // The answer ignores the available size, so a handle drag cannot resize this window; the drag
    // test depends on that.
    if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
      *rec->desired = {200, 150};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class UiPlaceTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
  }
  uint32_t MakeWindow(FrameProc proc = FrameDefProc) {
    return FrameCreate(m_parent, 0, WINDOW_CODE, proc, nullptr, nullptr);
  }
  uint32_t MakePlace() {
    // The record lives on this stack frame and is valid only while FrameCreate runs.
    UiCtlPlaceCreate create = {WINDOW_CODE, WINDOW_PREF};
    return FrameCreate(m_parent, 0, 6, UiCtlPlaceProc, &create, nullptr);
  }
  static FrameRect Rect(uint32_t frame) {
    FramePoint pos, size;
    FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
    // Turns position and size into edges, with y growing upwards: {100, 120} with size {200, 150}
    // becomes {100, 120, 300, 270}.
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
};

void ExpectRect(const FrameRect &a, const FrameRect &b) {
  EXPECT_FLOAT_EQ(a.x0, b.x0);
  EXPECT_FLOAT_EQ(a.y0, b.y0);
  EXPECT_FLOAT_EQ(a.x1, b.x1);
  EXPECT_FLOAT_EQ(a.y1, b.y1);
}

TEST_F(UiPlaceTest, WaitsUntilTheWindowHasASize) {
  uint32_t window = MakeWindow();
  uint32_t place = MakePlace();
  // The window exists already but has been given no rectangle, so finding it is not enough to end
  // the wait.
  EXPECT_TRUE(UiCtlPlaceIsWaiting(place));
  Steps(3);
  EXPECT_TRUE(UiCtlPlaceIsWaiting(place));
  FrameSetRect(window, {100, 120}, {200, 150});
  Steps(3);
  EXPECT_FALSE(UiCtlPlaceIsWaiting(place));
  ExpectRect(Rect(place), {100, 120, 300, 270});
  // A window that does not exist keeps it waiting as well.
  UiCtlPlaceCreate other = {77, WINDOW_PREF};
  // Uses child code 7 because the first placement frame still holds 6 under the same parent.
  uint32_t orphan = FrameCreate(m_parent, 0, 7, UiCtlPlaceProc, &other, nullptr);
  Steps(2);
  EXPECT_TRUE(UiCtlPlaceIsWaiting(orphan));
  // The layout page closing takes every placement frame with it.
  FrameBroadcastMessage(UI_MSG_LAYOUT_PAGE_CLOSED, nullptr, nullptr);
  EXPECT_FALSE(FrameIsValid(place));
  EXPECT_FALSE(FrameIsValid(orphan));
  FrameDestroy(window);
}

TEST_F(UiPlaceTest, ArrowKeysMoveTheWindowByAPixelAndStoreIt) {
  uint32_t window = MakeWindow();
  FrameSetRect(window, {100, 120}, {200, 150});
  uint32_t place = MakePlace();
  Steps(3);
  ASSERT_FALSE(UiCtlPlaceIsWaiting(place));
  const float p = FrameGetPixelSize();
  // The steps are written in pixel units, so the expected result follows the UI scale. Up adds to
  // y because y grows upwards.
  const struct {
    uint32_t vk;
    float dx, dy;
  } CASES[] = {{VK_UP, 0, p}, {VK_DOWN, 0, -p}, {VK_LEFT, -p, 0}, {VK_RIGHT, p, 0}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.vk);
    // Read again in each round, since the window keeps the offset from the previous key.
    FrameRect before = Rect(window);
    // Key input goes to the focused frame, so the placement frame needs the focus before the key
    // is sent.
    FrameSetFocus(place);
    m_rig->Keys({c.vk});
    Steps(1);
    ExpectRect(Rect(window), {before.x0 + c.dx, before.y0 + c.dy, before.x1 + c.dx, before.y1 + c.dy});
    ExpectRect(Rect(place), Rect(window));
    // The preference holds the window's new position at once.
    FramePosition position = {};
    // The stored form is an anchored one, so it is compared with FrameGetPosition and not with the
    // absolute rectangle: same anchor flags, q1 against left, q2 against bottom.
    FrameGetPosition(window, &position);
    PrefWindow stored = {};
    PrefGetWindow(WINDOW_PREF, &stored);
    PrefPlacement placement = {};
    PrefWindowToPlacement(&stored, &placement);
    EXPECT_EQ(placement.flags, position.anchorFlags);
    EXPECT_FLOAT_EQ(placement.q1, position.left);
    EXPECT_FLOAT_EQ(placement.q2, position.bottom);
  }
  FrameDestroy(place);
  FrameDestroy(window);
}

TEST_F(UiPlaceTest, HitTestFindsCornersBeforeEdgesAndTheMoveArea) {
  uint32_t window = MakeWindow();
  FrameSetRect(window, {100, 120}, {200, 100});
  uint32_t place = MakePlace();
  Steps(3);
  // Points inside the frame (the frame system asks for nothing outside it).
  const struct {
    float x, y;
    uint32_t code;
  } CASES[] = {
      {0, 99.5f, 4},    {199.5f, 99.5f, 5}, {199.5f, 0, 6}, {0, 0, 7},      {3, 96, 4},
      {196, 4, 6},      {100, 99.5f, 8},    {199.5f, 50, 9}, {100, 0, 10},  {0, 50, 11},
      {4, 50, 11},      {100, 50, 12},      {5, 50, 12},     {104.5f, 99, 12}, {-6, 50, 0},
  };
  Frame *record = FrameGetRecord(place);
  // The hit test takes absolute coordinates, so the offsets in the table are added to the frame's
  // own origin.
  const FrameRect r = record->placement.m_frameRect;
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(FramePlacementHitTest(record, {r.x0 + c.x, r.y0 + c.y}), c.code);
  }
  FrameDestroy(place);
  FrameDestroy(window);
}

TEST_F(UiPlaceTest, DraggingMovesTheWindowAndKeepsTheEdgesTheHandleLeaves) {
  FramePoint screen;
  FrameGetScreenSize(&screen);
  // The parent covers the screen, so its units are the screen's.
  FrameSetRect(m_parent, {0, 0}, screen);
  // The move case shifts by (30, 20), from {200, 195} to {230, 215}, so {100, 120, 300, 270} ends
  // as {130, 140, 330, 290}.
  const struct {
    const char *what;
    FramePoint from, to;
    FrameRect window;  // where the 200 x 150 window ends
  } CASES[] = {
      {"move area", {200, 195}, {230, 215}, {130, 140, 330, 290}},
      // The window cannot grow: it keeps the right and bottom edges.
      {"top-left handle", {101, 269}, {61, 299}, {100, 120, 300, 270}},
      // It keeps the left and top edges.
      {"bottom-right handle", {299, 121}, {329, 91}, {100, 120, 300, 270}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.what);
    uint32_t window = MakeWindow(FixedWindowProc);
    FrameSetRect(window, {100, 120}, {200, 150});
    uint32_t place = MakePlace();
    Steps(3);
    // UiToPixel is given fractions of the screen, hence the division by the screen size.
    WinPoint a = m_rig->UiToPixel(c.from.x / screen.x, c.from.y / screen.y);
    WinPoint b = m_rig->UiToPixel(c.to.x / screen.x, c.to.y / screen.y);
    // The pointer comes to rest over the handle and a step runs before the press, so that the
    // press lands on an element already under the mouse.
    m_rig->MouseMove(a.x, a.y);
    Steps(1);
    m_rig->ButtonDown(0, a.x, a.y);
    Steps(1);
    m_rig->MouseMove((a.x + b.x) / 2, (a.y + b.y) / 2);
    Steps(1);
    m_rig->MouseMove(b.x, b.y);
    Steps(1);
    m_rig->ButtonUp(0, b.x, b.y);
    Steps(3);
    FrameRect got = Rect(window);
    // The drag passes through screen pixels, so the result may differ a little from the UI units
    // in the table.
    EXPECT_NEAR(got.x0, c.window.x0, 1.5f);
    EXPECT_NEAR(got.y0, c.window.y0, 1.5f);
    EXPECT_NEAR(got.x1, c.window.x1, 1.5f);
    EXPECT_NEAR(got.y1, c.window.y1, 1.5f);
    // The frame lies over the window again, and the preference holds it.
    FrameRect over = Rect(place);
    EXPECT_NEAR(over.x0, got.x0, 0.01f);
    EXPECT_NEAR(over.y1, got.y1, 0.01f);
    FramePosition position = {};
    FrameGetPosition(window, &position);
    PrefWindow stored = {};
    PrefGetWindow(WINDOW_PREF, &stored);
    PrefPlacement placement = {};
    PrefWindowToPlacement(&stored, &placement);
    EXPECT_FLOAT_EQ(placement.q1, position.left);
    EXPECT_FLOAT_EQ(placement.q2, position.bottom);
    FrameDestroy(place);
    FrameDestroy(window);
  }
}

TEST_F(UiPlaceTest, StatLineShowsSignedNumbers) {
  // Two table entries provide the sign: one shows the number as it is, the other puts a minus in
  // front of it.
  m_table.Set(0, 4, u"%num1%");
  m_table.Set(0, 5, u"-%num1%");
  uint32_t stat = FrameCreate(m_parent, 0, 3, UiCtlStatProc, nullptr, nullptr);
  uint32_t value = FrameGetChild(stat, UI_STAT_CHILD_VALUE);
  ASSERT_NE(value, 0u);
  TArray<char16_t> coded;
  const struct {
    // INT32_MIN is the edge case: its magnitude 2147483648 does not fit in an int32_t, so negating
    // it as a signed value would overflow.
    int32_t value;
    std::u16string text;
  } CASES[] = {{-5, u"-5"}, {0, u"0"}, {123, u"123"}, {INT32_MIN, u"-2147483648"}};
  for (const auto &c : CASES) {
    // Widening through intptr_t keeps the sign, so -5 can be recovered from the pointer by casting
    // back to 32 bits.
    FrameSendMessage(stat, UI_STAT_MSG_SET_NUMBER, (void *)(intptr_t)c.value, nullptr);
    CtlTextGetCodedText(value, &coded);
    EXPECT_EQ(m_table.Format(coded.Ptr(), 0), c.text) << c.value;
  }
  FrameDestroy(stat);
}

}  // namespace
