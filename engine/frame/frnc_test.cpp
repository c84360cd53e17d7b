/*
 * Drives mouse events at one window and checks the element messages, the begin and end messages,
 * the state bits and the resulting placement. The window's script answers hit tests, so a point
 * alone decides which element is pressed. A second fixture puts in a text decoder that only queues
 * requests, which lets a test choose when the answers arrive. Cursor procs and decoder are shared
 * state, so SetUp installs them and TearDown takes them out again. Coordinates are UI units with y
 * growing upwards.
 */
#include "engine/frame/frnc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frmouse_test.h"
#include "engine/frame/frnc_internal.h"
#include "engine/frame/frplace.h"

namespace {

// The shapes in the order they were set. A shape equal to the one before is not reported by the
// code under test.
std::vector<uint32_t> g_cursors;

const FrameMouseCursorProcs CURSORS = {
    [](uint32_t cursor) { g_cursors.push_back(cursor); }, nullptr, nullptr, nullptr, nullptr};

// A 300 x 200 window at (100, 100): 5-unit edges and corners, a 25-unit
// title bar along the top with a 25-unit close box at its right end.
class FrameNcTest : public FrameMouseRig {
protected:
  void SetUp() override {
    FrameMouseRig::SetUp();
    g_cursors.clear();
    FrameMouseSetCursorProcs(&CURSORS);
    m_script = [this](const FrameMsgHdr *hdr, void *param, void *extra, int32_t *) {
      if (hdr->frameId != m_window)
        return false;
      if (hdr->msgId == FRAME_MSG_HIT_TEST) {
        // The result comes in as 1 for a point inside the window and 0 outside. Only the 1 is
        // refined, so a drag beyond the window finds element 0.
        auto *rec = (FrameHitTestRec *)param;
        if (*rec->result == 1)
          *rec->result = Element(rec->x, rec->y, rec->width, rec->height);
      } else if (hdr->msgId == FRAME_MSG_NC_ELEMENTS) {
        auto *msg = (FrameNcElementsMsg *)param;
        // One string for each message, pressed element first: "12,12" after a press on the title
        // bar.
        m_elements.push_back(std::to_string(msg->clickElement) + "," +
                             std::to_string(msg->trackElement));
      } else if (hdr->msgId == FRAME_MSG_CLOSE_QUERY) {
        *(uint32_t *)extra = m_veto;
      } else if (hdr->msgId == FRAME_MSG_MOVE_BEGIN && m_disableOnBegin) {
        // Done inside the begin message, so the move is ended while it is still being started.
        FrameEnable(m_window, false);
      }
      return false;
    };
    NewWindow();
  }
  void TearDown() override {
    FrameMouseSetCursorProcs(nullptr);
    FrameMouseRig::TearDown();
  }
  // The point counts from the window's bottom left. Corners are tested before edges, because a
  // corner point lies on two edges: (2, 198) in 300 x 200 is left and top, hence the top-left
  // corner. (290, 190) is on no edge but within both 25-unit limits, hence the close box.
  static uint32_t Element(float x, float y, float w, float h) {
    const float edge = 5, bar = 25;
    bool l = x < edge, r = x >= w - edge, b = y < edge, t = y >= h - edge;
    if (t && l) return FRAME_NC_TOP_LEFT;
    if (t && r) return FRAME_NC_TOP_RIGHT;
    if (b && r) return FRAME_NC_BOTTOM_RIGHT;
    if (b && l) return FRAME_NC_BOTTOM_LEFT;
    if (t) return FRAME_NC_TOP;
    if (r) return FRAME_NC_RIGHT;
    if (b) return FRAME_NC_BOTTOM;
    if (l) return FRAME_NC_LEFT;
    if (y >= h - bar)
      return x >= w - bar ? FRAME_NC_CLOSE : FRAME_NC_TITLE;
    return FRAME_NC_CLIENT;
  }
  void NewWindow() {
    if (m_window && FrameIsValid(m_window))
      FrameDestroy(m_window);
    m_window = Make(100, 100, 300, 200);
    Name(m_window, 'W');
    Step();
    // Forgets what the creation itself caused, so that a test sees only its own messages.
    m_elements.clear();
    Clear();
  }
  FrameRect Rect() {
    FramePoint pos, size;
    FrameGetPlacement(m_window, &pos, &size, nullptr, nullptr);
    // Not a rectangle by its corners: x1 and y1 carry the width and the height.
    return {pos.x, pos.y, size.x, size.y};
  }
  uint32_t m_window = 0;
  uint32_t m_veto = 0;
  bool m_disableOnBegin = false;
  std::vector<std::string> m_elements;
};

using Strings = std::vector<std::string>;

TEST_F(FrameNcTest, TheTitleBarMovesTheFrameOnceTheMouseTravelled) {
  // A click without travel: elements only.
  Down(0, 200, 290, 1);
  Up(0, 200, 290, 0);
  // After the release nothing is pressed, but the mouse is still over the title bar, hence 0,12.
  EXPECT_EQ(m_elements, (Strings{"12,12", "0,12"}));
  EXPECT_EQ(Trace({56, 57}), "");
  EXPECT_EQ(FrameGetMouseFocus(), 0u);  // not the client area: no mouse focus
  EXPECT_TRUE(Of(m_window, FRAME_MSG_MOUSE_DOWN).empty());

  Down(0, 200, 290, 1);
  // Three units give a squared distance of 9, not above 16, so nothing starts. The move to 205
  // gives 25 and starts it.
  Move(203, 290, 1);
  EXPECT_EQ(Rect().x0, 100);
  EXPECT_EQ(Trace({56}), "");
  Move(205, 290, 1);
  Move(210, 280, 1);
  EXPECT_EQ(Trace({56, 57}), "W56");
  EXPECT_TRUE(FrameFromId(m_window)->state.Test(FRAME_STATE_MOVING));
  uint32_t click, track;
  FrameGetNonclientElements(m_window, &click, &track);
  EXPECT_EQ(click, 12u);
  Up(0, 210, 280, 0);
  EXPECT_EQ(Trace({56, 57}), "W56 W57");
  EXPECT_FALSE(FrameFromId(m_window)->state.Test(FRAME_STATE_MOVING));
  // The mouse went 10 right and 10 down from the press, so x goes from 100 to 110 and y from 100
  // to 90.
  EXPECT_NEAR(Rect().x0, 110, 0.01);
  EXPECT_NEAR(Rect().y0, 90, 0.01);
  EXPECT_NEAR(Rect().x1, 300, 0.01);  // the size stays

  // Only the left button alone starts anything.
  FrameSetMouseFlags(m_window, MOUSE_FLAG_RIGHT, 0);
  Move(200, 270);
  m_elements.clear();
  Down(2, 200, 270, 4);
  Up(2, 200, 270, 0);
  EXPECT_EQ(m_elements, Strings{});
}

TEST_F(FrameNcTest, DisablingTheFrameEndsItsMove) {
  m_disableOnBegin = true;
  Down(0, 200, 290, 1);
  Move(220, 290, 1);
  // The end message arrives although the button is still down: disabling the frame ends the
  // tracking inside the begin message.
  EXPECT_EQ(Trace({56, 57}), "W56 W57");
  EXPECT_FALSE(FrameFromId(m_window)->state.Test(FRAME_STATE_MOVING));
  // Filled with 9 so that the zeros below must come from the call.
  uint32_t click = 9, track = 9;
  FrameGetNonclientElements(m_window, &click, &track);
  EXPECT_EQ(click, 0u);
  EXPECT_EQ(track, 0u);
  Up(0, 220, 290, 0);
  EXPECT_EQ(Trace({56, 57}), "W56 W57");
}

TEST_F(FrameNcTest, EdgesAndCornersResizeAgainstTheOppositeSide) {
  struct Case {
    float px, py;  // the press
    float dx, dy;  // the drag
    FrameRect want;  // x, y, width, height
  };
  // The window may not grow wider than 500; its height is unlimited.
  const Case cases[] = {
      {102, 200, 400, 0, {390, 100, 10, 200}},      // left edge: at least 10 wide
      {398, 200, 300, 0, {100, 100, 500, 200}},     // right edge, up to the maximum
      {102, 298, -50, 30, {50, 100, 350, 230}},     // top-left corner
      {200, 298, 0, 400, {100, 100, 300, 600}},     // top edge: no height limit
      {200, 102, 0, -40, {100, 60, 300, 240}},      // bottom edge
      {398, 102, 20, 250, {100, 290, 320, 10}},     // bottom-right corner
  };
  // Worked example for the left edge: 300 - 400 is raised to 10, and the right side stays at 400,
  // so x becomes 390. For the bottom-right corner the width is 320, the height falls to 10 and the
  // top stays at 300, so y becomes 290.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.px * 1000 + c.py);
    NewWindow();
    FrameSetMaxSize(m_window, 500, 0);
    Move(c.px, c.py);
    Down(0, c.px, c.py, 1);
    // Two steps, to show that each is measured from the press: if steps added up, the second would
    // overshoot.
    Move(c.px + c.dx / 2, c.py + c.dy / 2, 1);
    Move(c.px + c.dx, c.py + c.dy, 1);
    EXPECT_TRUE(FrameFromId(m_window)->state.Test(FRAME_STATE_SIZING));
    Up(0, c.px + c.dx, c.py + c.dy, 0);
    EXPECT_EQ(Trace({58, 59}), "W58 W59");
    EXPECT_FALSE(FrameFromId(m_window)->state.Test(FRAME_STATE_SIZING));
    FrameRect r = Rect();
    EXPECT_NEAR(r.x0, c.want.x0, 0.01);
    EXPECT_NEAR(r.y0, c.want.y0, 0.01);
    EXPECT_NEAR(r.x1, c.want.x1, 0.01);
    EXPECT_NEAR(r.y1, c.want.y1, 0.01);
  }
}

TEST_F(FrameNcTest, TheCursorShowsTheResizeDirection) {
  struct Case {
    float x, y;
    uint32_t cursor;
  };
  const Case cases[] = {
      {102, 298, 5}, {398, 102, 5}, {398, 298, 4}, {102, 102, 4}, {102, 200, 2},
      {398, 200, 2}, {200, 298, 3}, {200, 102, 3}, {200, 200, 0}, {200, 290, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    Move(c.x, c.y);
    // The last shape set still holds when a case reports none, as the second one does: both of its
    // corners use 5. An empty list stands for the initial 0.
    EXPECT_EQ(g_cursors.empty() ? 0u : g_cursors.back(), c.cursor);
  }
}

TEST_F(FrameNcTest, TheCloseBoxClosesOnlyOnAReleaseOverIt) {
  Down(0, 390, 290, 1);
  Move(200, 200, 1);
  Move(50, 50, 1);
  Up(0, 50, 50, 0);
  EXPECT_TRUE(FrameIsValid(m_window));
  // The press on the box, then the mouse over the client area, then outside the window, then the
  // release there, which closes nothing.
  EXPECT_EQ(m_elements, (Strings{"2,2", "2,1", "2,0", "0,0"}));

  m_veto = 1;  // a veto leaves it, with the elements reset
  m_elements.clear();
  Down(0, 390, 290, 1);
  Up(0, 390, 290, 0);
  EXPECT_TRUE(FrameIsValid(m_window));
  EXPECT_EQ(m_elements, (Strings{"2,2", "0,2"}));
  EXPECT_EQ(Trace({7}), "W7");

  m_veto = 0;
  Down(0, 390, 290, 1);
  Up(0, 390, 290, 0);
  EXPECT_FALSE(FrameIsValid(m_window));
  m_window = 0;
}

// A decoder that answers when the test says so.
struct Request {
  // A copy, because the string handed to decode lives only as long as the call.
  std::u16string coded;
  TextResultFunc func;
  uint32_t param;
  bool cancelled;
};
std::vector<Request> g_requests;

const FrameTextDecoderProcs FAKE_DECODER = {
    [](const char16_t *coded, TextResultFunc func, uint32_t param) {
      g_requests.push_back({coded, func, param, false});
    },
    [](TextResultFunc func, uint32_t param) {
      for (Request &r : g_requests)
        if (r.func == func && r.param == param)
          r.cancelled = true;
    }};

// Answers every live request with its coded words turned into letters.
void AnswerAll() {
  std::vector<Request> requests;
  // Taken out first: an answer may queue new requests, which would otherwise change the vector
  // during the loop.
  requests.swap(g_requests);
  for (const Request &r : requests) {
    if (r.cancelled)
      continue;
    std::u16string text;
    // 0x100 becomes a and 0x104 becomes e, so the coded words 0x102, 0x103 read "cd".
    for (char16_t c : r.coded)
      text += (char16_t)(u'a' + (c - 0x100) % 26);
    r.func(r.param, text.c_str());
  }
}

class FrameTitleTest : public FrameNcTest {
protected:
  void SetUp() override {
    FrameNcTest::SetUp();
    g_requests.clear();
    FrameNcSetDecoder(&FAKE_DECODER);
  }
  void TearDown() override {
    FrameNcSetDecoder(nullptr);
    FrameNcTest::TearDown();
  }
};

TEST_F(FrameTitleTest, TitlesShowTheirLatestDecodedText) {
  const char16_t first[] = {0x100, 0x101, 0}, second[] = {0x102, 0x103, 0};
  const char16_t hotkey[] = {0x104, 0};
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
  FrameSetHotkey(m_window, hotkey);
  AnswerAll();
  // Only a hotkey: the title is the empty text.
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
  EXPECT_EQ(std::u16string(FrameGetHotkey(m_window)), u"e");

  FrameSetTitle(m_window, first);
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
  FrameSetTitle(m_window, second);  // before the first decode is done
  AnswerAll();
  // Only the second request is answered; had the first not been cancelled, its text would have
  // been appended in front and read as the title.
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"cd");

  // A new UI scale decodes titles again; hotkeys keep their text.
  FrameSetUiScale(0, 1);
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
  // One request, the title's. The hotkey is not decoded again.
  EXPECT_EQ(g_requests.size(), 1u);
  AnswerAll();
  EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"cd");
  EXPECT_EQ(std::u16string(FrameGetHotkey(m_window)), u"e");

  // A frame that goes away takes its queued decodes along.
  FrameSetTitle(m_window, first);
  FrameDestroy(m_window);
  m_window = 0;
  // AnswerAll emptied the list, so the one request left is the title set just above.
  ASSERT_EQ(g_requests.size(), 1u);
  EXPECT_TRUE(g_requests[0].cancelled);
}

TEST_F(FrameTitleTest, ContractsAssert) {
  // The statement runs in a child process, so the failed assertion leaves this window as it was.
  EXPECT_DEATH(FrameSetTitle(m_window, nullptr), "text");
  uint32_t click;
  EXPECT_DEATH(FrameGetNonclientElements(m_window, &click, nullptr), "trackElement");
}

}  // namespace
