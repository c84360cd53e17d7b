/*
 * Checks the skinned dialog class from two sides. DlgCall hands hand-made headers straight to
 * UiCtlDlgProc for answers that depend on the style flags alone, such as insets and hit codes.
 * Other cases add the class to live frames under the fixture's parent, step the frame system and
 * then look at the opened art, the redraw count or whether the dialog still exists. The spy and
 * listener procs record into file-level variables, so a test resets those before it counts.
 */
#include <gtest/gtest.h>

#include "engine/frame/frkey.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "platform/win/win.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uinetwait.h"
#include "yv/ui/uierror.h"
#include "yv/ui/uiwindow.h"

namespace {

// A message straight to the dialog's class entry, as the frame system
// makes it for an entry at the bottom of the chain.
int32_t DlgCall(uint32_t frame, uint32_t flags, uint32_t msg, void *param, void *extra,
                void **slot = nullptr) {
  void *none = nullptr;
  FrameMsgHdr hdr = {frame, msg, slot ? slot : &none, 0, flags, 0};
  return UiCtlDlgProc(&hdr, param, extra);
}

// y1 is the top side. Any of 0x40, 0x08 and 0x10 brings a title bar and adds 20 there, so the
// plain 10 becomes 30 and the 3 of style 0x20 becomes 23 in the 0x60 case. With 0x41 the title
// already gives 30, so the close button changes nothing.
TEST(UiCtlDlg, InsetsFollowTheStyle) {
  const struct {
    uint32_t flags;
    FrameRect insets;
  } CASES[] = {
      {0x00, {14, 16, 14, 10}}, {0x20, {9, 10, 9, 3}},   {0x40, {14, 16, 14, 30}},
      {0x08, {14, 16, 14, 30}}, {0x10, {14, 16, 14, 30}}, {0x60, {9, 10, 9, 23}},
      // Without a title bar a close button makes the top exactly 16.
      {0x01, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}},   {0x41, {14, 16, 14, 30}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    // No case expects -1, so a side the dialog leaves unwritten fails the comparison.
    FrameRect insets = {-1, -1, -1, -1};
    DlgCall(0, c.flags, FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(insets.x0, c.insets.x0);
    EXPECT_EQ(insets.y0, c.insets.y0);
    EXPECT_EQ(insets.x1, c.insets.x1);
    EXPECT_EQ(insets.y1, c.insets.y1);
  }
}

// y grows upwards, so H is the top edge. The grip is 28 wide and 24 high in the lower right
// corner; its left and bottom edges count as inside, its right and top edges as outside. The close
// square is 16 wide and wins over the caption: with 0x41 the point (W - 24, H - 18) lies in the
// top 20 units yet gives 2, while W - 8 is past the square and gives 12.
TEST(UiCtlDlg, HitCodesOfGripCloseAndCaption) {
  const float W = 200, H = 100;
  const struct {
    uint32_t flags;
    float x, y;
    uint32_t code;  // 99: nothing written
  } CASES[] = {
      {0x08, W - 28, 0, 9},      {0x08, W - 28.01f, 0, 99}, {0x08, W, 0, 99},
      {0x08, W - 1, 23.9f, 9},   {0x08, W - 1, 24, 99},     {0x10, W - 10, 5, 10},
      {0x18, W - 10, 5, 6},      {0x00, W - 10, 5, 99},
      // The caption band is the top 20 units of a titled dialog.
      {0x08, 0, H - 20, 12},     {0x08, W - 1, H - 0.1f, 12}, {0x08, 5, H - 20.1f, 99},
      {0x00, 5, H - 1, 99},
      // Close square: 8 in and 2 down with a title, 10 in and 2 up without.
      {0x41, W - 24, H - 18, 2}, {0x41, W - 8, H - 18, 12}, {0x41, W - 24.1f, H - 10, 12},
      {0x01, W - 26, H - 14, 2}, {0x01, W - 10.1f, H + 1.9f, 2}, {0x01, W - 10, H - 5, 99},
      {0x40, W - 20, H - 10, 12},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x << ", " << c.y);
    uint32_t code = 99;
    FrameHitTestRec rec = {c.x, c.y, W, H, &code};
    DlgCall(0, c.flags, FRAME_MSG_HIT_TEST, &rec, nullptr);
    EXPECT_EQ(code, c.code);
  }
}

TEST(UiCtlDlg, CaptionAddsTheHotkeyAndKeepsToItsBuffer) {
  char16_t out[UI_DLG_TITLE_CHARS];
  UiCtlDlgFormatTitle(u"Inventory", u"I", out);
  EXPECT_EQ(std::u16string(out), u"Inventory  [I]");
  UiCtlDlgFormatTitle(u"Inventory", u"", out);
  EXPECT_EQ(std::u16string(out), u"Inventory");
  UiCtlDlgFormatTitle(nullptr, nullptr, out);
  EXPECT_EQ(std::u16string(out), u"");
  // 60 characters, two spaces and the bracket make 63, which with the terminator fills the buffer,
  // so the hotkey and the closing bracket are cut off.
  std::u16string longTitle(60, u'x');
  UiCtlDlgFormatTitle(longTitle.c_str(), u"Ctrl+K", out);
  EXPECT_EQ(std::u16string(out), longTitle + u"  [");
  EXPECT_EQ(std::u16string(out).size(), UI_DLG_TITLE_CHARS - 1);
}

// Counts the dialog's redraws from above it in the chain.
uint32_t s_draws;
// Added after UiCtlDlgProc, it sees a message first and must pass it on, or the dialog below would
// not draw.
int32_t DlgDrawSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW)
    ++s_draws;
  return FrameDefProc(hdr, param, extra);
}

using UiCtlDlgTest = UiCtlTest;

TEST_F(UiCtlDlgTest, ArtFollowsTheStyleAndTint) {
  enum : uint32_t { FRAME = 134710, TITLE = 134731, BODY = 134712, GRIP = 134711 };
  enum : uint32_t { GRIP_W = 293020, GRIP_H = 293021, GRIP_TINT = 158484 };
  // Opened is asked about all seven ids, so art that a style should not load fails the case as
  // well as art that is missing.
  const std::initializer_list<uint32_t> ALL = {FRAME, TITLE, BODY, GRIP, GRIP_W, GRIP_H, GRIP_TINT};
  const struct {
    uint32_t flags;
    uint32_t tint;
    std::set<uint32_t> art;
  } CASES[] = {
      {0x00, 0, {FRAME}},
      {0x80, 0, {FRAME}},
      {0x40, 0, {TITLE, BODY}},
      {0x08, 0, {TITLE, GRIP_W}},
      {0x08, 0xbe102030, {TITLE, GRIP_TINT}},
      {0x10, 0, {TITLE, GRIP_H}},
      {0x18, 0, {TITLE, GRIP}},
      {0x18, 0x00ffffff, {TITLE, GRIP}},  // alpha 0 is no tint
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.flags << " tint " << c.tint);
    uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
    FrameAddClass(dlg, UiCtlDlgProc, c.flags);
    FrameSetRect(dlg, {100, 100}, {300, 200});
    if (c.tint)
      FrameSendMessage(dlg, UI_CTL_MSG_SET_TINT, (void *)&c.tint, nullptr);
    Steps();
    EXPECT_EQ(Opened(ALL), c.art);
    Restart();
  }
}

TEST_F(UiCtlDlgTest, SameTintTwiceRedrawsNothing) {
  uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, 0x40);
  FrameAddClass(dlg, DlgDrawSpyProc, 0);
  FrameSetRect(dlg, {100, 100}, {300, 200});
  Steps();
  const uint32_t tint = 0xbe204080;
  // Cleared after the first steps so that the draws from creating and sizing the dialog do not
  // count.
  s_draws = 0;
  FrameSendMessage(dlg, UI_CTL_MSG_SET_TINT, (void *)&tint, nullptr);
  Steps();
  EXPECT_EQ(s_draws, 1u);
  FrameSendMessage(dlg, UI_CTL_MSG_SET_TINT, (void *)&tint, nullptr);
  Steps();
  EXPECT_EQ(s_draws, 1u);
  FrameDestroy(dlg);
}

// Escape closes a dialog with a close button unless its flags or the
// preference say otherwise; the preference is followed while it is open.
TEST_F(UiCtlDlgTest, EscapeFollowsFlagsAndPreference) {
  auto escapeCloses = [&](uint32_t dlg) {
    m_rig->Keys({VK_ESCAPE});
    Steps();
    return !FrameIsValid(dlg);
  };
  // 0x02 takes Escape away from a dialog whose close button (0x01) would otherwise bind it; adding
  // a title bar (0x40) leaves the binding as it is.
  const struct {
    uint32_t flags;
    bool closes;
  } CASES[] = {{0x01, true}, {0x03, false}, {0x00, false}, {0x41, true}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
    FrameAddClass(dlg, UiCtlDlgProc, c.flags);
    Steps();
    EXPECT_EQ(escapeCloses(dlg), c.closes);
    FrameDestroy(dlg);
  }

  uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, 0x01);
  Steps();
  // The same dialog must lose the binding when the preference goes on and get it back when it goes
  // off, without being made again.
  PrefSetFlag(UI_PREF_FLAG_NO_ESCAPE_CLOSE, 1);
  EXPECT_FALSE(escapeCloses(dlg));
  PrefSetFlag(UI_PREF_FLAG_NO_ESCAPE_CLOSE, 0);
  EXPECT_TRUE(escapeCloses(dlg));

  // Opened while the preference is on: no binding from the start.
  PrefSetFlag(UI_PREF_FLAG_NO_ESCAPE_CLOSE, 1);
  dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, 0x01);
  Steps();
  EXPECT_FALSE(escapeCloses(dlg));
  FrameDestroy(dlg);
}

std::vector<uint32_t> s_moved;
int32_t DlgMovedListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == UI_MSG_WINDOW_MOVED)
    s_moved.push_back(*(const uint32_t *)param);
  return FrameDefProc(hdr, param, extra);
}

TEST_F(UiCtlDlgTest, MoveAndResizeEndsAreAnnouncedUnlessSuppressed) {
  uint32_t listener = FrameCreate(m_parent, 0, 6, DlgMovedListenerProc, nullptr, nullptr);
  FrameRegisterMessage(listener, UI_MSG_WINDOW_MOVED);
  uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  s_moved.clear();
  // The dialog frame does not have the class itself; the direct calls bring the flags in their
  // header. 0x04 silences the announcement, so of three calls two are recorded.
  DlgCall(dlg, 0x40, FRAME_MSG_MOVE_END, nullptr, nullptr);
  DlgCall(dlg, 0x40, FRAME_MSG_SIZE_END, nullptr, nullptr);
  DlgCall(dlg, 0x44, FRAME_MSG_MOVE_END, nullptr, nullptr);
  EXPECT_EQ(s_moved, (std::vector<uint32_t>{dlg, dlg}));
  FrameDestroy(dlg);
  FrameDestroy(listener);
}

TEST_F(UiCtlDlgTest, ClassInitTwiceAsserts) {
  uint32_t dlg = FrameCreate(m_parent, 0, 5, FrameDefProc, nullptr, nullptr);
  FrameAddClass(dlg, UiCtlDlgProc, 0);
  FrameMsgHdr init = {0, FRAME_MSG_CLASS_INIT, nullptr, 0, 0, 0};
  // The live dialog keeps the class initialised, so another init message must trip the assertion
  // on the image list. The death test runs in a child process and leaves this one's state alone.
  EXPECT_DEATH(UiCtlDlgProc(&init, nullptr, nullptr), "!s_imgList");
  FrameDestroy(dlg);
}

// The game UI's start-up gives the error boxes and the network-wait
// dialog the skinned dialog; before it they keep the toolkit's look.
TEST_F(UiCtlDlgTest, BoxesMadeAfterStartUpAreSkinned) {
  const std::u16string coded(1, (char16_t)(UI_WORD_VALUE_BASE + 20));
  m_table.Set(0, 20, u"Refused");
  RestartWithEventProps();
  uint32_t before = UiErrorBoxCreate(m_parent, 3, coded.c_str(), false, false);
  ASSERT_TRUE(before);
  EXPECT_FALSE(FrameHasClass(FrameGetChild(before, 0), UiCtlDlgProc));
  FrameDestroy(before);
  Steps();
  EXPECT_TRUE(Opened({134710}).empty());

  UiWindowStartSkin();
  uint32_t box = UiErrorBoxCreate(m_parent, 3, coded.c_str(), false, false);
  ASSERT_TRUE(box);
  EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 0), UiCtlDlgProc));
  uint32_t wait = FrameCreate(m_parent, 0, 4, DlgNetCancelProc, nullptr, nullptr);
  EXPECT_TRUE(FrameHasClass(wait, UiCtlDlgProc));
  Steps();
  EXPECT_EQ(Opened({134710}), std::set<uint32_t>{134710}) << "the dialog's frame art";
  // The skin choice is set for the whole UI, not per box, so it is cleared for the tests that
  // follow.
  UiErrorSetDialogClasses(nullptr, nullptr);
  DlgNetCancelSetDialogSkin(nullptr);
  FrameDestroy(box);
  FrameDestroy(wait);
}

}  // namespace
