/*
 * Drives real button frames through messages and simulated mouse and key input, then checks their
 * state and the log of what their parent and their drawing produced. A log entry such as "notify
 * 12:6 0" names the child 12 and the notification 6. Reading the log with CtlHeard also empties
 * it, so the tests call it once to discard the noise of their setup before the step they examine.
 * Input and redraws take effect when the rig is stepped.
 */
#include "engine/controls/ctlbtn.h"

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frkey.h"

#include <algorithm>

namespace {

using CtlBtnTest = CtlRigTest;

TEST_F(CtlBtnTest, RadioGroupsEndAtAGroupStartAndAtANonButton) {
  const uint32_t R = CTL_BTN_STYLE_RADIO, G = CTL_BTN_STYLE_GROUP;
  // r1 r2 r3 | r4 r5 ; text ; r6
  uint32_t r[7] = {};
  // Entry 0 is a filler, so that r[i] and id 10 + i match the names in the drawing above. The
  // groups start at r1 and r4.
  uint32_t styles[] = {0, R | G, R, R, R | G, R};
  for (uint32_t i = 1; i <= 5; ++i)
    r[i] = Make(CtlBtnProc, styles[i], (int32_t)(10 + i), nullptr);
  Make(CtlTextProc, 0, 20, nullptr);
  r[6] = Make(CtlBtnProc, R, 16, nullptr);
  // Setting the state by message does not clear the group, which is how all six can be checked at
  // once.
  for (uint32_t i = 1; i <= 6; ++i)
    CtlBtnSetChecked(r[i], true);
  CtlHeard();

  // The walk back clears r1 and stops there as the group start; the walk forward clears r3 and
  // stops before r4.
  CtlBtnClick(r[2]);
  EXPECT_EQ(CtlHeard("notify"), "notify 12:6 0");  // already checked: no 7
  EXPECT_FALSE(CtlBtnIsChecked(r[1]));
  EXPECT_TRUE(CtlBtnIsChecked(r[2]));
  EXPECT_FALSE(CtlBtnIsChecked(r[3]));
  EXPECT_TRUE(CtlBtnIsChecked(r[4]));
  EXPECT_TRUE(CtlBtnIsChecked(r[5]));

  // Going back clears r4, the start of this group, and goes no further. Going forward meets the
  // text at once, so r6 keeps its check.
  CtlBtnClick(r[5]);
  CtlHeard();
  EXPECT_FALSE(CtlBtnIsChecked(r[4]));
  EXPECT_TRUE(CtlBtnIsChecked(r[2]));
  EXPECT_TRUE(CtlBtnIsChecked(r[6]));  // behind a static text

  // The click on r5 had cleared r4, so this time CHECKED comes before CLICK.
  CtlBtnClick(r[4]);
  EXPECT_EQ(CtlHeard("notify"), "notify 14:7 0; notify 14:6 0");
  EXPECT_FALSE(CtlBtnIsChecked(r[5]));
}

TEST_F(CtlBtnTest, ToggleNotifiesCheckedThenUnchecked) {
  uint32_t box = Make(CtlBtnProc, CTL_BTN_STYLE_TOGGLE, 3, nullptr);
  CtlBtnClick(box);
  CtlBtnClick(box);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:7 0; notify 3:6 0; notify 3:8 0; notify 3:6 0");
}

// The labels cover a lower-case letter, a digit in first place, no mark at all, a mark before a
// character that is no key, and a mark at the very end.
TEST_F(CtlBtnTest, MnemonicsBindTheirKey) {
  struct Case {
    const char16_t *label;
    const char *clicks;  // which of X, 1, K click it
  } cases[] = {{u"E_xit", "X"}, {u"_1st", "1"}, {u"o_k", "K"}, {u"Exit", ""}, {u"a_!", ""},
               {u"end_", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clicks);
    uint32_t btn = Make(CtlBtnProc, 0, 3, nullptr);
    CtlBtnSetText(btn, c.label);
    m_rig->Step(16);
    CtlHeard();
    std::string clicks;
    for (char key : {'X', '1', 'K'}) {
      m_rig->Keys({(uint32_t)key});
      m_rig->Step(16);
      if (!CtlHeard("notify").empty())
        clicks += key;
    }
    EXPECT_EQ(clicks, c.clicks);
    // Each case starts with a single button, so a click heard in the next one cannot come from
    // this label.
    FrameDestroy(btn);
  }
  // A new label drops the old binding.
  uint32_t btn = Make(CtlBtnProc, 0, 3, nullptr);
  CtlBtnSetText(btn, u"E_xit");
  CtlBtnSetText(btn, u"_Quit");
  m_rig->Step(16);
  CtlHeard();
  m_rig->Keys({'X'});
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "");
  m_rig->Keys({'Q'});
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");
}

// The button spans 10 to 110 across, so 50 and 60 are inside and 300 is outside.
TEST_F(CtlBtnTest, MouseClicksOnlyWhenReleasedInside) {
  uint32_t btn = Make(CtlBtnProc, 0, 3, nullptr, {10, 10}, {100, 40});
  CtlBtnSetText(btn, u"Go");
  Down(50, 30);
  EXPECT_TRUE(CtlBtnIsPushed(btn));
  MoveTo(300, 200);
  EXPECT_FALSE(CtlBtnIsPushed(btn));
  // The move outside has already taken back the pushed state, so this release finds nothing to
  // click.
  Up(300, 200);
  EXPECT_EQ(CtlHeard("notify"), "");

  Down(50, 30);
  MoveTo(300, 200);
  MoveTo(60, 30);
  EXPECT_TRUE(CtlBtnIsPushed(btn));
  Up(60, 30);
  EXPECT_FALSE(CtlBtnIsPushed(btn));
  EXPECT_EQ(CtlHeard("notify"), "notify 3:6 0");

  // Clicking on press.
  uint32_t early = Make(CtlBtnProc, CTL_BTN_STYLE_CLICK_ON_PRESS, 4, nullptr, {150, 10}, {100, 40});
  Down(200, 30);
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 0");
  Up(200, 30);
  EXPECT_EQ(CtlHeard("notify"), "");
  (void)early;
}

TEST_F(CtlBtnTest, DisabledButtonIgnoresClicksButDraws) {
  uint32_t btn = Make(CtlBtnProc, CTL_BTN_STYLE_TOGGLE, 3, nullptr, {10, 10}, {100, 40});
  CtlBtnSetText(btn, u"Go");
  FrameEnable(btn, false);
  m_rig->Step(16);
  CtlHeard();
  // Tries both ways in, the message and the mouse; neither may notify or toggle.
  CtlBtnClick(btn);
  Down(50, 30);
  Up(50, 30);
  EXPECT_EQ(CtlHeard("notify"), "");
  EXPECT_FALSE(CtlBtnIsChecked(btn));
  FrameEnable(btn, true);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("draw"), "draw");
}

TEST_F(CtlBtnTest, LabelFollowsTheLanguage) {
  uint32_t btn = Make(CtlBtnProc, 0, 3, m_coded);
  FramePoint empty;
  FrameMeasure(&empty, btn, {0, 0});
  Decode();
  FramePoint hello;
  FrameMeasure(&hello, btn, {0, 0});
  EXPECT_GT(hello.x, 0);
  UiTextGetSeam()->setLanguage(1);
  // The change of scale is what makes the button ask for its coded label again, now in the new
  // language.
  FrameSetUiScale(0, 0x3);
  Decode();
  FramePoint bonjour;
  FrameMeasure(&bonjour, btn, {0, 0});
  EXPECT_GT(bonjour.x, hello.x * 0.99f);
  // Minimum width by style: at least 6 times the height.
  uint32_t wide = Make(CtlBtnProc, CTL_BTN_STYLE_MIN_WIDTH_6, 4, nullptr);
  CtlBtnSetText(wide, u"a");
  FramePoint size;
  FrameMeasure(&size, wide, {0, 0});
  // The measure is inside the button's insets of 4.
  EXPECT_FLOAT_EQ(size.x - 8, 6 * (size.y - 8));
}

TEST_F(CtlBtnTest, FlashBlinksTheLabel) {
  uint32_t btn = Make(CtlBtnProc, 0, 3, nullptr);
  CtlBtnSetText(btn, u"Go");
  m_rig->Step(16);
  CtlHeard();
  float period = 0.1f;
  CtlBtnSetFlash(btn, &period);
  m_rig->Run(1000, 60);
  std::string draws = CtlHeard("draw");
  // About ten phase changes in a second, each a redraw.
  EXPECT_GE(std::count(draws.begin(), draws.end(), 'w'), 8);
  CtlBtnSetFlash(btn, nullptr);
  m_rig->Step(16);
  // Discards the redraw that stopping itself causes, so that the following half second must be
  // silent.
  CtlHeard();
  m_rig->Run(500, 60);
  EXPECT_EQ(CtlHeard("draw"), "");
}

}  // namespace

namespace {

using CtlBtnFocusTest = CtlRigTest;

// Tab moves the focus between buttons and never clicks the one it leaves.
TEST_F(CtlBtnFocusTest, TabWalksButtonsWithoutClickingThem) {
  uint32_t dialog = FrameCreate(m_parent, 0, 2, CtlDefDlgProc, nullptr, nullptr);
  FrameSetRect(dialog, {0, 0}, {400, 300});
  FrameAddClass(dialog, CtlParentProc, 0);  // hears the buttons
  uint32_t b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = FrameCreate(dialog, CTL_STYLE_TABSTOP, 10 + i, CtlBtnProc, nullptr, nullptr);
    FrameSetRect(b[i], {10.0f + 100 * i, 10}, {80, 30});
  }
  m_rig->Step(16);
  FrameSetFocus(b[0]);
  CtlHeard();
  const uint32_t VK_TAB = 0x09, VK_SHIFT = 0x10;
  // Records where the focus lands after each Tab: from the first button to the second, the third
  // and round to the first, hence "231". Shift+Tab then goes back from the first to the third.
  std::string order;
  for (int i = 0; i < 3; ++i) {
    m_rig->Keys({VK_TAB});
    m_rig->Step(16);
    for (int j = 0; j < 3; ++j)
      if (FrameGetFocus() == b[j])
        order += (char)('1' + j);
  }
  EXPECT_EQ(order, "231");
  m_rig->Keys({VK_SHIFT, VK_TAB});
  m_rig->Step(16);
  EXPECT_EQ(FrameGetFocus(), b[2]);
  EXPECT_EQ(CtlHeard("notify"), "");
}

}  // namespace
