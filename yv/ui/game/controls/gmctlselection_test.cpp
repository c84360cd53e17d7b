/*
 * Sends the selection highlight a run of hover and selected messages and checks its state bits
 * after each, then checks which notifications make an edit control lose the focus. Both tests walk
 * a table of cases under the fixture's parent. The first keeps one frame for the whole table, so
 * its rows build on each other; the second makes and destroys an edit for each row.
 */
#include "yv/ui/game/controls/gmctlselection.h"

#include <gtest/gtest.h>

#include "engine/controls/ctledit.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/controls/gmctledit.h"

namespace {

using GmCtlSelectionTest = UiCtlTest;

TEST_F(GmCtlSelectionTest, HoverAndSelectedBits) {
  uint32_t s = FrameCreate(m_parent, 0, 2, GmCtlSelectionProc, nullptr, nullptr);
  FrameSetRect(s, {10, 10}, {200, 26});
  EXPECT_EQ(FrameGetMouseFlags(s), 0u);
  const struct {
    uint32_t msg;
    uintptr_t on;
    uint32_t state;
  } steps[] = {
      {GM_CTL_SELECTION_MSG_SET_HOVER, 1, 0x1},    {GM_CTL_SELECTION_MSG_SET_SELECTED, 1, 0x3},
      {GM_CTL_SELECTION_MSG_SET_HOVER, 1, 0x3},    {GM_CTL_SELECTION_MSG_SET_HOVER, 0, 0x2},
      {GM_CTL_SELECTION_MSG_SET_SELECTED, 0, 0x0}, {GM_CTL_SELECTION_MSG_SET_SELECTED, 0, 0x0},
  };
  // The row order matters: hover then selected gives 0x1 | 0x2 = 0x3, a repeated hover leaves 0x3,
  // and dropping hover leaves 0x2.
  for (const auto &step : steps) {
    FrameSendMessage(s, step.msg, (void *)step.on, nullptr);
    EXPECT_EQ(GmCtlSelectionGetState(s), step.state) << step.msg << " " << step.on;
    Steps(1);
  }
}

// Enter, Escape and Tab give the focus up unless the class flags keep it.
TEST_F(GmCtlSelectionTest, EditGivesUpTheFocus) {
  const struct {
    uint32_t notify;
    uint32_t keepFlags;
    bool keeps;
  } cases[] = {
      {CTL_EDIT_NOTIFY_ENTER, 0, false},
      {CTL_EDIT_NOTIFY_ESCAPE, 0, false},
      {CTL_EDIT_NOTIFY_TAB, 0, false},
      {CTL_EDIT_NOTIFY_ENTER, GM_CTL_EDIT_KEEP_FOCUS_ENTER, true},
      {CTL_EDIT_NOTIFY_ESCAPE, GM_CTL_EDIT_KEEP_FOCUS_ESCAPE, true},
      {CTL_EDIT_NOTIFY_TAB, GM_CTL_EDIT_KEEP_FOCUS_TAB, true},
      {CTL_EDIT_NOTIFY_TAB, GM_CTL_EDIT_KEEP_FOCUS_ENTER | GM_CTL_EDIT_KEEP_FOCUS_ESCAPE, false},
      {CTL_EDIT_NOTIFY_CHANGED, 0, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.notify << " " << c.keepFlags);
    uint32_t edit = FrameCreate(m_parent, 0, 3, GmCtlEditProc, nullptr, nullptr);
    FrameSetRect(edit, {10, 100}, {200, 24});
    FrameSetClassFlags(edit, GmCtlEditProc, c.keepFlags, 0);
    Steps(1);
    FrameSetFocus(edit);
    // Without the focus to begin with, the rows that expect it to be lost would pass for nothing.
    ASSERT_TRUE(FrameHasFocus(edit));
    FrameNotifyParent(edit, c.notify, nullptr, nullptr);
    EXPECT_EQ(FrameHasFocus(edit), c.keeps);
    FrameDestroy(edit);
  }
}

}  // namespace
