/*
 * Drives the mouse layer with simulated input and checks which frames hear which messages, in what
 * order and with what contents. Frames are built at fixed rectangles, and a letter given to a
 * frame marks its messages in the recorded trace, so "T40 S36" means T heard message 40 and then S
 * heard 36. Input pushed through m_rig is followed by Step before its effect is checked, while the
 * results of Down, Move, Up and Post are checked straight away. Clear empties the record, so that
 * a later trace covers just the action under test. A test can also set m_script to look at
 * messages, or act on them, during delivery.
 */
#include "engine/frame/frmouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse_internal.h"
#include "engine/frame/frmouse_test.h"

namespace {

class FrameMouseTest : public FrameMouseRig {};

// Press on a button, move off it, release: everything stays with the button
// (implicit capture), "inside" drops to 0 once outside, and the mouse focus
// holds until every button is up. Driven through the window layer as a
// player's input arrives.
TEST_F(FrameMouseTest, PressedButtonKeepsTheMouseUntilRelease) {
  uint32_t button = Make(100, 100, 200, 100);
  uint32_t other = Make(400, 100, 200, 100);
  Name(button, 'B');
  Name(other, 'O');
  Step();
  // Root coordinates become fractions of the root, then window pixels. Positions that took this
  // way are compared with a tolerance of 1.5, against 0.01 for a posted event.
  auto pixel = [&](float x, float y) { return m_rig->UiToPixel(x / m_root.x, y / m_root.y); };
  WinPoint in = pixel(150, 150), out = pixel(500, 150);
  m_rig->MouseMove(in.x, in.y);
  Step();
  EXPECT_EQ(FrameGetMouseFocus(), button);
  EXPECT_TRUE(FrameIsMouseOver(button));
  Clear();
  m_rig->ButtonDown(0, in.x, in.y);
  m_rig->MouseMove(out.x, out.y);
  m_rig->ButtonDown(2, out.x, out.y);  // a second button goes to the focus too
  m_rig->MouseMove(out.x - 1, out.y);
  Step();
  EXPECT_EQ(FrameGetMouseFocus(), button);
  EXPECT_EQ(Trace({34, 42, 44}), "B34 B42 B34 B42");  // one move per frame, not per button
  std::vector<FrMouseHeard> moves = Of(button, FRAME_MSG_MOUSE_MOVE);
  EXPECT_EQ(moves[0].mouse.inside, 0u);
  // Buttons 0 and 2 are both held: 1 << 0 | 1 << 2 = 0x5.
  EXPECT_EQ(moves[1].mouse.buttonState, 0x5u);
  EXPECT_EQ(Of(button, FRAME_MSG_MOUSE_DOWN)[0].mouse.inside, 1u);
  EXPECT_NEAR(Of(button, FRAME_MSG_MOUSE_DOWN)[0].mouse.x, 50, 1.5);
  // 500 on the root less the button's left edge at 100 gives 400, beyond its width of 200, because
  // captured positions are not clamped to the frame.
  EXPECT_NEAR(moves[0].mouse.x, 400, 1.5);  // the button's own coordinates

  Clear();
  m_rig->ButtonUp(2, out.x, out.y);
  m_rig->ButtonUp(0, out.x, out.y);
  Step();
  EXPECT_EQ(Trace({34, 42, 44}), "B44 B44");
  // Index 1 is the release of button 0, the last one held, so the state after it is 0.
  EXPECT_EQ(Of(button, FRAME_MSG_MOUSE_UP)[1].mouse.inside, 0u);
  EXPECT_EQ(Of(button, FRAME_MSG_MOUSE_UP)[1].mouse.buttonState, 0u);
  m_rig->MouseMove(out.x + 1, out.y);
  Step();
  EXPECT_EQ(FrameGetMouseFocus(), other);
  EXPECT_FALSE(FrameIsMouseOver(button));
}

TEST_F(FrameMouseTest, HitTestHonoursFlagsOrderAndModalFrames) {
  uint32_t lower = Make(100, 100, 200, 200);
  uint32_t upper = Make(100, 100, 200, 200);
  // Setting all bits makes the lower frame eligible for every purpose. The upper one keeps the
  // default LEFT | MOVE, so a search for another purpose has to pass through it.
  FrameSetMouseFlags(lower, ~0u, 0);
  Step();
  struct Case {
    uint32_t purpose;
    uint32_t want;
  };
  // The upper frame takes the left button and moves only.
  for (Case c : {Case{MOUSE_FLAG_LEFT, upper}, Case{MOUSE_FLAG_MOVE, upper},
                 Case{MOUSE_FLAG_RIGHT, lower}, Case{MOUSE_FLAG_WHEEL, lower},
                 Case{MOUSE_FLAG_DROP, lower}}) {
    SCOPED_TRACE(c.purpose);
    uint32_t element = 0;
    // The hit test takes fractions of the root, not root coordinates, hence the divisions.
    Frame *hit = FrameMouseHitTest(150 / m_root.x, 150 / m_root.y, c.purpose, &element);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->msg.m_frameId, c.want);
    EXPECT_EQ(element, 1u);
  }
  // Starts at a value that is neither 0 nor 1, so the check below proves that a miss writes 0.
  uint32_t element = 7;
  EXPECT_FALSE(FrameMouseHitTest(INFINITY, INFINITY, MOUSE_FLAG_MOVE, &element));
  EXPECT_EQ(element, 0u);

  // A modal popup elsewhere on the screen hides everything below it.
  uint32_t modal = Make(0, 0, 100, 100, FRAME_STYLE_POPUP | FRAME_STYLE_MODAL);
  Step();
  // The same point and purpose found the lower frame in the loop above, so the modal frame alone
  // makes the difference.
  EXPECT_FALSE(FrameMouseHitTest(150 / m_root.x, 150 / m_root.y, MOUSE_FLAG_RIGHT, &element));
  Down(0, 150, 150, 1);
  Up(0, 150, 150, 0);
  EXPECT_TRUE(Of(upper, FRAME_MSG_MOUSE_DOWN).empty());
  FrameRect r;
  FrameGetVisibleRect(&r, modal);
  // The popup's place is read back, not taken from the 0, 0 given to Make. Its centre must lie
  // right of 300, where the lower frames end (100 + 200), or the hit would not tell them apart.
  float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
  ASSERT_GT(mx, 300.0f);  // clear of the lower frames
  Frame *hit = FrameMouseHitTest(mx / m_root.x, my / m_root.y, MOUSE_FLAG_LEFT, &element);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->msg.m_frameId, modal);
}

TEST_F(FrameMouseTest, EphemeralFramesCloseOnClicksOutsideAndEscape) {
  uint32_t opener = Make(100, 100, 100, 30);
  const uint32_t dropList = FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP;
  // Placed relative to its parent: the list covers x 100 to 200 and y 130 to 330 on the root. The
  // press at y 200 therefore lands in the list and the one at y 110 on the opener.
  uint32_t list = Make(0, 30, 100, 200, dropList, opener);
  uint32_t other = Make(500, 100, 100, 100);
  Name(opener, 'P');
  Name(other, 'O');
  Step();
  // Inside the list and on its parent it stays.
  Down(0, 150, 200, 1);
  Up(0, 150, 200, 0);
  Down(0, 150, 110, 1);
  Up(0, 150, 110, 0);
  EXPECT_TRUE(FrameIsValid(list));
  // Elsewhere it is gone before the press is delivered.
  m_script = [&](const FrameMsgHdr *hdr, void *, void *, int32_t *) {
    // The order can be seen only from inside the delivery; once Down returns, the list is gone
    // whichever came first.
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN && hdr->frameId == other) {
      EXPECT_FALSE(FrameIsValid(list));
    }
    return false;
  };
  Down(0, 550, 150, 1);
  Up(0, 550, 150, 0);
  EXPECT_FALSE(FrameIsValid(list));
  EXPECT_EQ(Of(other, FRAME_MSG_MOUSE_DOWN).size(), 1u);

  // A nested one keeps its parent list; Escape closes the innermost first.
  uint32_t outer = Make(0, 30, 100, 200, dropList, opener);
  // Creating an ephemeral frame closes the open one unless the new frame lies inside it, so inner
  // must be a child of outer here.
  uint32_t inner = Make(0, 0, 50, 50, dropList, outer);
  EXPECT_TRUE(FrameIsValid(outer));
  EXPECT_TRUE(FrameMouseTakeEscape(9));
  EXPECT_FALSE(FrameIsValid(inner));
  EXPECT_TRUE(FrameIsValid(outer));
  EXPECT_FALSE(FrameMouseTakeEscape(20));  // only Escape
  EXPECT_TRUE(FrameMouseTakeEscape(9));
  EXPECT_FALSE(FrameIsValid(outer));
  // With no drag and no ephemeral frame left, the key is not taken and stays available to others.
  EXPECT_FALSE(FrameMouseTakeEscape(9));
}

// The source starts a drag from its press; the target accepts in
// FRAME_MSG_DRAG_OVER when told to.
class FrameDragTest : public FrameMouseRig {
protected:
  void SetUp() override {
    FrameMouseRig::SetUp();
    m_source = Make(100, 100, 100, 100);
    m_target = Make(400, 100, 100, 100);
    // Adds DROP to the default flags, since clear is 0. The source lacks DROP and so is never
    // found as a target itself.
    FrameSetMouseFlags(m_target, MOUSE_FLAG_DROP, 0);
    Name(m_source, 'S');
    Name(m_target, 'T');
    m_script = [this](const FrameMsgHdr *hdr, void *param, void *, int32_t *) {
      // m_begin lets one press start one drag and is then used up; a test sets it again before
      // each further drag. Without it the second press in click mode could start a new drag.
      if (hdr->msgId == FRAME_MSG_MOUSE_DOWN && hdr->frameId == m_source && m_begin) {
        m_begin = false;
        FrameDragBegin(m_source, 0, m_mode, 77, m_data, sizeof(m_data));
      }
      if (hdr->msgId == FRAME_MSG_DRAG_OVER && hdr->frameId == m_target) {
        auto *msg = (FrameDragMsg *)param;
        EXPECT_EQ(msg->type, 77u);
        EXPECT_EQ(memcmp(msg->data, "drag", 5), 0);  // the copy, not the changed original
        // Message 40 arrives again at the release, before the drop, so the answer given then
        // decides whether message 38 follows.
        if (m_accept)
          *msg->accept = 1;
      }
      return false;
    };
    Step();
  }
  uint32_t m_source = 0, m_target = 0;
  uint32_t m_mode = 0;
  bool m_begin = true;
  bool m_accept = true;
  char m_data[5] = {'d', 'r', 'a', 'g', 0};
};

TEST_F(FrameDragTest, ReleaseOverATargetDropsWhatItAccepts) {
  struct Case {
    bool accept;
    float releaseX;
    const char *trace;
    int32_t dropWord;
  };
  // The third case accepts while over the target at 450 but releases at 700, past its right edge
  // at 500. The earlier acceptance must not survive leaving the target, so dropAccepted is 0.
  for (Case c : {Case{true, 450, "T40 T38 S36", 1}, Case{false, 450, "T40 S36", 0},
                 Case{true, 700, "S36", 0}}) {
    SCOPED_TRACE(c.trace);
    m_begin = true;
    m_accept = c.accept;
    Move(150, 150);
    Clear();
    Down(0, 150, 150, 1);
    // Spoils the original after the drag has begun, so the comparison in the script fails if the
    // pointer was carried instead of the five bytes being copied.
    memcpy(m_data, "xxxx", 5);
    EXPECT_EQ(FrameGetDragSource(), m_source);
    EXPECT_EQ(FrameGetMouseFocus(), m_source);
    Move(450, 150, 1);
    EXPECT_TRUE(FrameIsValid(m_target) && FrameFromId(m_target)->state.Test(FRAME_STATE_DRAG_TARGET));
    // Entering is announced (39) before the first drag-over (40), and the source hears its move
    // message after the target has had its chance to accept.
    EXPECT_EQ(Trace({37, 39, 40}), "S37 T39 T40 S37");
    Move(c.releaseX, 150, 1);
    Clear();
    Up(0, c.releaseX, 150, 0);
    EXPECT_EQ(Trace({36, 38, 40}), c.trace);
    ASSERT_EQ(Of(m_source, FRAME_MSG_DRAG_END).size(), 1u);
    EXPECT_EQ(Of(m_source, FRAME_MSG_DRAG_END)[0].drag.dropAccepted, c.dropWord);
    EXPECT_EQ(FrameGetDragSource(), 0u);
    EXPECT_FALSE(FrameFromId(m_target)->state.Test(FRAME_STATE_DRAG_TARGET));
    Up(0, c.releaseX, 150, 0);  // a stray release changes nothing
    // Restores the text, because the next case copies it anew when its drag begins.
    memcpy(m_data, "drag", 5);
  }
}

TEST_F(FrameDragTest, ClickModeDropsAtTheNextPressWhichIsNoClick) {
  m_mode = FRAME_DRAG_CLICK;
  Down(0, 150, 150, 1);
  memcpy(m_data, "xxxx", 5);
  Up(0, 150, 150, 0);
  EXPECT_EQ(FrameGetDragSource(), m_source);  // the release keeps it
  Move(450, 150, 0);
  Clear();
  Down(0, 450, 150, 1);
  Up(0, 450, 150, 0);
  // Messages 34 and 44 are in the filter to show their absence: neither the dropping press nor its
  // release reaches a frame as a click.
  EXPECT_EQ(Trace({34, 36, 38, 40, 44}), "T40 T38 S36");
  EXPECT_EQ(FrameGetDragSource(), 0u);
}

TEST_F(FrameDragTest, CancelAndEscapeEndWithoutADrop) {
  Down(0, 150, 150, 1);
  Move(450, 150, 1);
  Clear();
  EXPECT_TRUE(FrameMouseTakeEscape(9));
  // The source hears the end before the target hears that the drag has left it, and no drop (38)
  // is sent.
  EXPECT_EQ(Trace({36, 38, 39}), "S36 T39");
  // The target had accepted during the move to 450, yet cancelling reports 0.
  EXPECT_EQ(Of(m_source, FRAME_MSG_DRAG_END)[0].drag.dropAccepted, 0);
  // The button is still down after Escape; releasing it lets the next Down count as a fresh press.
  Up(0, 450, 150, 0);

  // Destroying the source mid-drag ends it too.
  m_begin = true;
  Down(0, 150, 150, 1);
  EXPECT_EQ(FrameGetDragSource(), m_source);
  FrameDestroy(m_source);
  EXPECT_EQ(FrameGetDragSource(), 0u);
  Up(0, 150, 150, 0);
}

TEST_F(FrameMouseTest, DisablingAHolderReleasesItAtOnce) {
  uint32_t frame = Make(100, 100, 100, 100);
  Step();
  Down(0, 150, 150, 1);
  EXPECT_EQ(FrameFromId(frame)->mouse.m_buttonState, 1u);
  FrameEnable(frame, false);
  // The release is made up by the layer while the real button is still down. It reports inside as
  // 0 even though the mouse has not left the frame.
  ASSERT_EQ(Of(frame, FRAME_MSG_MOUSE_UP).size(), 1u);
  EXPECT_EQ(Of(frame, FRAME_MSG_MOUSE_UP)[0].mouse.inside, 0u);
  EXPECT_EQ(FrameGetMouseFocus(), 0u);
  Up(0, 150, 150, 0);
  // The real release finds no press left to answer, so the count stays at 1.
  EXPECT_EQ(Of(frame, FRAME_MSG_MOUSE_UP).size(), 1u);
  // Disabled, it is passed over: the root is under the mouse now.
  Move(150, 150, 0);
  EXPECT_NE(FrameGetMouseFocus(), frame);
}

TEST_F(FrameMouseTest, WheelGoesToTheFrameUnderTheMouse) {
  uint32_t focus = Make(100, 100, 100, 100);
  uint32_t wheel = Make(400, 100, 100, 100);
  FrameSetMouseFlags(wheel, MOUSE_FLAG_WHEEL, 0);
  Step();
  Down(0, 150, 150, 1);
  // Button 0 is held on the focus frame, but the wheel ignores that capture. The delta travels in
  // the unsigned button field and is cast back to signed when read.
  Post(EVENT_MOUSE_WHEEL, (uint32_t)-120, 450, 150, 1, EVENT_MOD_CTRL);
  EXPECT_TRUE(Of(focus, FRAME_MSG_MOUSE_WHEEL).empty());
  std::vector<FrMouseHeard> got = Of(wheel, FRAME_MSG_MOUSE_WHEEL);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ((int32_t)got[0].mouse.button, -120);
  EXPECT_EQ(got[0].mouse.modifiers, (uint32_t)EVENT_MOD_CTRL);
  EXPECT_NEAR(got[0].mouse.x, 50, 0.01);
  Up(0, 150, 150, 0);
}

// Global because the key procs are plain function pointers, so the lambdas stored in them cannot
// capture the fixture.
std::vector<uint32_t> g_keys;

TEST_F(FrameMouseTest, ExtraButtonsAreKeysAndRelativeMotionReachesHolders) {
  static const FrameMouseKeyProcs KEYS = {
      [](uint32_t key, uint32_t, uint32_t) { g_keys.push_back(key); },
      [](uint32_t key, uint32_t, uint32_t) { g_keys.push_back(key | 0x100); }};
  FrameMouseSetKeyProcs(&KEYS);
  g_keys.clear();
  uint32_t frame = Make(100, 100, 100, 100);
  Step();
  Down(3, 150, 150, 8);
  Down(4, 150, 150, 0x18);
  Up(4, 150, 150, 8);
  Up(3, 150, 150, 0);
  FrameMouseSetKeyProcs(nullptr);
  // Key-ups are marked with 0x100, so the list shows both order and direction: buttons 3 and 4 go
  // down as 110 and 111, then come up in reverse.
  EXPECT_EQ(g_keys, (std::vector<uint32_t>{110, 111, 0x100 | 111, 0x100 | 110}));
  EXPECT_TRUE(Of(frame, FRAME_MSG_MOUSE_DOWN).empty());

  // The frame must hold a button to hear relative motion here, as mouse-look was never begun.
  Down(0, 150, 150, 1);
  EventMousePayload rel = {5, 0, 0.01f, -0.02f, 1, 0};
  m_rig->PushEvent(EVENT_MOUSE_MOVE_RELATIVE, &rel, sizeof(rel));
  Step();
  std::vector<FrMouseHeard> look = Of(frame, FRAME_MSG_MOUSE_LOOK_MOVE);
  ASSERT_EQ(look.size(), 1u);
  EXPECT_EQ(look[0].mouse.button, 0u);
  // Deltas arrive as fractions of the root and are scaled by its size, without the frame's
  // position being subtracted; the sign is kept.
  EXPECT_FLOAT_EQ(look[0].mouse.x, 0.01f * m_root.x);
  EXPECT_FLOAT_EQ(look[0].mouse.y, -0.02f * m_root.y);
  Up(0, 150, 150, 0);
}

TEST_F(FrameMouseTest, LeavingTheWindowOrAnInfinitePositionClearsTheFocus) {
  uint32_t frame = Make(100, 100, 100, 100);
  Step();
  Move(150, 150);
  EXPECT_EQ(FrameGetMouseFocus(), frame);
  m_rig->PushEvent(EVENT_MOUSE_LEAVE);
  Step();
  EXPECT_EQ(FrameGetMouseFocus(), 0u);
  Move(150, 150);
  EXPECT_EQ(FrameGetMouseFocus(), frame);
  Move(INFINITY, INFINITY);
  EXPECT_EQ(FrameGetMouseFocus(), 0u);
  // A frame that moves under a still mouse is found at the next draw.
  Move(450, 150);
  EXPECT_NE(FrameGetMouseFocus(), frame);
  FrameMove(frame, {400, 100});
  // No mouse event is sent after the frame moves to 400, so the focus can come only from the
  // recomputation before the draw.
  Step();
  EXPECT_EQ(FrameGetMouseFocus(), frame);
  EXPECT_EQ(Of(frame, FRAME_MSG_MOUSE_OVER).back().param, 1u);
}

TEST_F(FrameMouseTest, ContractsAssert) {
  // The second argument is a pattern looked for in the death output, so it must match the text of
  // the assertion.
  EXPECT_DEATH(FrameDragBegin(0, 0, 0, 0, nullptr, 0), "sourceFrameId");
  EXPECT_DEATH(FrameSetMouseFlags(0, 0, 0), "frameId");
}

}  // namespace
