/*
 * Tests the text button through the shared control rig: its text by table, plain or coded, its
 * clicks by simulated mouse, and its notifications to the parent. The rig's log reads "notify
 * child:id a", and CtlHeard takes a prefix to pick entries, so a click check is not disturbed by
 * hover notifications.
 */
#include "engine/controls/ctltextbtn.h"

#include "engine/controls/ctlbtn_test.h"
#include "engine/frame/frkey.h"

namespace {

using CtlTextBtnTest = CtlRigTest;

// Holds up to 63 characters and the terminator; longer texts would come back cut.
std::string Text(uint32_t btn) {
  char16_t buffer[64];
  CtlTextBtnGetText(btn, buffer, 64);
  return std::string(buffer, buffer + std::char_traits<char16_t>::length(buffer));
}

TEST_F(CtlTextBtnTest, CodedTextFollowsTheLanguagePlainTextStays) {
  uint32_t btn = Make(CtlTextBtnProc, 0, 3, m_coded);
  EXPECT_EQ(CtlTextBtnGetTextLength(btn), 0u);
  EXPECT_EQ(Text(btn), "");
  Decode();
  EXPECT_EQ(CtlTextBtnGetTextLength(btn), 5u);
  EXPECT_EQ(Text(btn), "Hello");
  EXPECT_EQ(CtlHeard("notify"), "notify 3:8 0");

  UiTextGetSeam()->setLanguage(1);
  // The scale change makes the button ask for its decode again, now in language 1.
  FrameSetUiScale(0, 0x3);
  EXPECT_EQ(CtlTextBtnGetTextLength(btn), 0u);
  Decode();
  EXPECT_EQ(Text(btn), "Bonjour");

  CtlTextBtnSetText(btn, u"plain words", 5);
  EXPECT_EQ(Text(btn), "plain");
  EXPECT_EQ(CtlTextBtnGetTextLength(btn), 5u);
  FrameSetUiScale(0, 0x3);
  EXPECT_EQ(m_table.Pending(), 0u);
  EXPECT_EQ(Text(btn), "plain");

  // The out buffer is never written past.
  char16_t small[4] = {1, 1, 1, 1};
  // A size of 3 leaves room for two characters and the terminator at index 2; index 3 must keep
  // its 1.
  CtlTextBtnGetText(btn, small, 3);
  EXPECT_EQ(small[2], 0);
  EXPECT_EQ(small[3], 1);
}

TEST_F(CtlTextBtnTest, ClicksOnReleaseInsideOnly) {
  uint32_t btn = Make(CtlTextBtnProc, 0, 3, nullptr, {10, 10}, {100, 40});
  CtlTextBtnSetText(btn, u"link", 100);
  Down(50, 30);
  // Dragging out takes the press back, so the release out there gives no click.
  MoveTo(300, 200);
  Up(300, 200);
  EXPECT_EQ(CtlHeard("notify 3:6"), "");
  Down(50, 30);
  Up(50, 30);
  EXPECT_EQ(CtlHeard("notify 3:6"), "notify 3:6 0");
  CtlTextBtnClick(btn);
  EXPECT_EQ(CtlHeard("notify 3:6"), "notify 3:6 0");

  uint32_t early =
      Make(CtlTextBtnProc, CTL_TEXTBTN_STYLE_CLICK_ON_PRESS, 4, nullptr, {150, 10}, {100, 40});
  CtlTextBtnSetText(early, u"now", 100);
  Down(200, 30);
  EXPECT_EQ(CtlHeard("notify 4:6"), "notify 4:6 0");
  Up(200, 30);
  // The press has clicked already, and the release must not click again.
  EXPECT_EQ(CtlHeard("notify 4:6"), "");
}

TEST_F(CtlTextBtnTest, HoverNotifiesAndColoursChange) {
  uint32_t btn = Make(CtlTextBtnProc, 0, 3, nullptr, {10, 10}, {100, 40});
  CtlTextBtnSetText(btn, u"link", 100);
  EXPECT_EQ(CtlTextBtnGetColor(btn), 0xFF64BEEBu);
  EXPECT_EQ(CtlTextBtnGetHoverColor(btn), 0xFF78D2FFu);
  CtlTextBtnSetColor(btn, 0xFF010203);
  CtlTextBtnSetHoverColor(btn, 0xFF040506);
  EXPECT_EQ(CtlTextBtnGetColor(btn), 0xFF010203u);
  EXPECT_EQ(CtlTextBtnGetHoverColor(btn), 0xFF040506u);
  m_rig->Step(16);
  CtlHeard();
  MoveTo(50, 30);
  MoveTo(300, 200);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:7 1; notify 3:7 0");
}

}  // namespace
