/*
 * Creates skinned buttons, a scrolling view and a title banner under the fixture's m_parent and
 * checks what the skin makes of them. The button tests loop over tables of cases, each naming
 * styles, class flags and the expected art, insets or width, with a fresh button per case. Where
 * art is checked, the frame first gets a rectangle and Steps runs before the opened file ids are
 * compared. The inset and width tests ask the frame directly and need no step.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

using UiCtlBtnTest = UiCtlTest;

// The opened ids are compared as a whole set, so art opened beyond the expected file fails a case
// just as missing art does.
TEST_F(UiCtlBtnTest, BackgroundArtFollowsSkinAndState) {
  const std::initializer_list<uint32_t> ALL = {134702, 134703, 134704, 134705, 134707,
                                               134708, 134709, 195338};
  const uint32_t SKIN = UI_BTN_STYLE_SKINNED, TOGGLE = CTL_BTN_STYLE_TOGGLE;
  const struct {
    uint32_t style, flags;
    bool disabled, checked;
    std::set<uint32_t> art;
  } CASES[] = {
      {SKIN, 0, false, false, {134705}},
      {SKIN | TOGGLE, 0, false, true, {134704}},
      {SKIN, 0, true, false, {134703}},
      {SKIN | 0x400000, 0, false, false, {134702}},
      {SKIN | CTL_BTN_STYLE_ENTER, 0, false, false, {134702}},
      {SKIN | CTL_BTN_STYLE_ENTER | TOGGLE, 0, false, true, {195338}},
      {SKIN | CTL_BTN_STYLE_ENTER, 0, true, false, {134703}},
      {SKIN, UI_BTN_COMPACT, false, false, {134709}},
      {SKIN | TOGGLE, UI_BTN_COMPACT, false, true, {134708}},
      {SKIN, UI_BTN_COMPACT, true, false, {134707}},
      {0, 0, false, false, {}},  // no background without the style
  };
  // Each expected set holds at most one id, so what one case opened must not be seen by the next;
  // Restart at the loop's end separates them.
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.flags << " "
                                    << c.disabled << c.checked);
    uint32_t btn = FrameCreate(m_parent, c.style, 2, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(btn, UiCtlBtnProc, c.flags, 0);
    CtlBtnSetText(btn, u"Accept");
    FrameSetRect(btn, {50, 50}, {120, 32});
    if (c.disabled)
      FrameEnable(btn, false);
    if (c.checked)
      CtlBtnSetChecked(btn, true);
    Steps();
    EXPECT_EQ(Opened(ALL), c.art);
    Restart();
  }
}

// The checked state stands for the pressed look. The insets along an axis keep their sum, so the
// caption moves without changing size: 10 + 10 becomes 11 + 9 across, and the compact 5 + 6
// becomes 4 + 7.
TEST_F(UiCtlBtnTest, InsetsMoveTheCaptionWhenPressed) {
  const struct {
    uint32_t style, flags;
    bool checked;
    FrameRect insets;
  } CASES[] = {
      {UI_BTN_STYLE_SKINNED, 0, false, {10, 11, 10, 9}},
      {UI_BTN_STYLE_SKINNED | CTL_BTN_STYLE_TOGGLE, 0, true, {11, 10, 9, 10}},
      {UI_BTN_STYLE_SKINNED, UI_BTN_COMPACT, false, {6, 5, 8, 6}},
      {UI_BTN_STYLE_SKINNED | CTL_BTN_STYLE_TOGGLE, UI_BTN_COMPACT, true, {6, 4, 8, 7}},
      {0, 0, false, {4, 4, 4, 4}},  // the toolkit's own
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.style << " " << c.flags);
    uint32_t btn = FrameCreate(m_parent, c.style, 2, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(btn, UiCtlBtnProc, c.flags, 0);
    if (c.checked)
      CtlBtnSetChecked(btn, true);
    FrameRect insets;
    FrameGetInsets(&insets, btn);
    EXPECT_EQ(insets.x0, c.insets.x0);
    EXPECT_EQ(insets.y0, c.insets.y0);
    EXPECT_EQ(insets.x1, c.insets.x1);
    EXPECT_EQ(insets.y1, c.insets.y1);
    FrameDestroy(btn);
  }
}

TEST_F(UiCtlBtnTest, MinimumWidthFromClassFlags) {
  const struct {
    uint32_t flags;
    // Zero means no minimum; the short caption then has to measure below 100. With both flags set
    // the smaller minimum wins.
    float least;
  } CASES[] = {{0, 0}, {UI_BTN_MIN_100, 100}, {UI_BTN_MIN_120, 120}, {UI_BTN_MIN_100 | UI_BTN_MIN_120, 100}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    uint32_t btn =
        FrameCreate(m_parent, UI_BTN_STYLE_SKINNED, 2, UiCtlBtnProc, nullptr, nullptr);
    FrameSetClassFlags(btn, UiCtlBtnProc, c.flags, 0);
    CtlBtnSetText(btn, u"Ok");
    FramePoint size;
    FrameMeasure(&size, btn, {400, 100});
    // The least width is the caption's; the skin's insets come on top.
    if (c.least)
      EXPECT_EQ(size.x, c.least + 20);
    else
      EXPECT_LT(size.x, 100);
    FrameDestroy(btn);
  }
}

// A page taller than its view.
int32_t TallPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The desired height of 800 exceeds the 200 given to the view below, which is what calls for a
  // vertical scroll bar.
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *measure = (FrameMeasureRec *)param;
    if (measure && measure->desired)
      *measure->desired = {150, 800};
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

TEST_F(UiCtlBtnTest, ViewScrollBarsWearTheSkin) {
  CtlViewPage page = {0, TallPageProc, nullptr};
  uint32_t view = FrameCreate(m_parent, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, 3, UiCtlViewProc,
                              &page, nullptr);
  FrameSetRect(view, {20, 20}, {200, 200});
  Steps(3);
  uint32_t bar = FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL);
  // An assertion rather than an expectation, because the checks after it all use the bar.
  ASSERT_NE(bar, 0u);
  EXPECT_TRUE(FrameHasClass(bar, UiCtlScrollProc));
  // Thickness and arrows of the skin: 16 units.
  FramePoint pos, size;
  FrameGetPlacement(bar, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 16);
  EXPECT_EQ(Opened({134723, 134725, 134727}), (std::set<uint32_t>{134723, 134725, 134727}));
  FrameDestroy(view);
}

TEST_F(UiCtlBtnTest, TitleBannerTakesTheGameLook) {
  // The banner is a text control, so its caption goes in through CtlTextSetText.
  uint32_t title = FrameCreate(m_parent, 0, 4, UiCtlTitleProc, nullptr, nullptr);
  CtlTextSetText(title, u"Options");
  FrameSetRect(title, {10, 300}, {300, 40});
  Steps();
  EXPECT_EQ(Opened({164469}), std::set<uint32_t>{164469});
  FrameRect insets;
  FrameGetInsets(&insets, title);
  EXPECT_EQ(insets.x0, 12);
  EXPECT_EQ(insets.y1, 8);
  FrameDestroy(title);
}

}  // namespace
