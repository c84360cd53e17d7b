/*
 * Checks the skin classes of tooltips, panels, drop lists, pages and fading panels by their
 * effects. Most art tests create a frame, step the rig and compare the art numbers that were
 * opened with the expected set, calling Restart() between cases so that earlier art is not
 * counted. The hit test and fade tests instead call the class procedure directly with a hand-made
 * message header, which lets them fix the flags, the slot and the order of messages.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

using UiCtlPanelTest = UiCtlTest;

TEST_F(UiCtlPanelTest, TooltipFrameArtFollowsTheTintAlpha) {
  // The middle case has colour but no alpha and must look untinted; the last has the smallest
  // nonzero alpha and must switch the art.
  const struct {
    uint32_t tint;
    std::set<uint32_t> art;
  } CASES[] = {{0, {143005}}, {0x00ffffff, {143005}}, {0x01000000, {284000}}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.tint);
    uint32_t tip = FrameCreate(m_parent, 0, 3, CtlTextProc, nullptr, nullptr);
    FrameAddClass(tip, UiCtlTipProc, 0);
    CtlTextSetText(tip, u"A tip");
    FrameSetRect(tip, {100, 100}, {200, 60});
    FrameSendMessage(tip, UI_CTL_MSG_SET_TINT, (void *)&c.tint, nullptr);
    Steps();
    EXPECT_EQ(Opened({143005, 284000}), c.art);
    Restart();
  }
}

TEST_F(UiCtlPanelTest, TooltipCloseBoxIsTheOnlyHit) {
  const float W = 200, H = 60;
  // Probes both sides of each limit. With W 200 and H 60 the box covers x from 180 to below 196
  // and y from 40 to below 56, so W - 4.1 hits and W - 4 misses.
  const struct {
    uint32_t flags;
    float x, y;
    uint32_t code;  // 99: nothing written
  } CASES[] = {
      {0, W - 10, H - 10, 99}, {0, 5, 5, 99},
      {UI_TIP_CLOSE, W - 20, H - 20, 2}, {UI_TIP_CLOSE, W - 4.1f, H - 4.1f, 2},
      {UI_TIP_CLOSE, W - 4, H - 10, 99}, {UI_TIP_CLOSE, W - 10, H - 4, 99},
      {UI_TIP_CLOSE, W - 20.1f, H - 10, 99},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.flags << " at " << c.x << ", " << c.y);
    // Starts at a value the class does not write, so an untouched result can be told from a hit.
    uint32_t code = 99;
    FrameHitTestRec rec = {c.x, c.y, W, H, &code};
    void *slot = nullptr;
    FrameMsgHdr hdr = {0, FRAME_MSG_HIT_TEST, &slot, 0, c.flags, 0};
    UiCtlTipProc(&hdr, &rec, nullptr);
    EXPECT_EQ(code, c.code);
  }
  FrameRect insets;
  void *slot = nullptr;
  FrameMsgHdr hdr = {0, FRAME_MSG_GET_INSETS, &slot, 0, UI_TIP_CLOSE, 0};
  UiCtlTipProc(&hdr, nullptr, &insets);
  EXPECT_EQ(insets.y1, 20);
  // The same header without the flag: the inset falls back to 9, as no box needs room.
  hdr.flags = 0;
  UiCtlTipProc(&hdr, nullptr, &insets);
  EXPECT_EQ(insets.y1, 9);
}

TEST_F(UiCtlPanelTest, PanelArtByClassFlags) {
  const std::initializer_list<uint32_t> ALL = {144524, 156340, 134696, 134697, 191395, 134698};
  const struct {
    uint32_t flags;
    // The combined flags check priority: 0x0a is wide over dark, 0x06 dark over light, 0x14 light
    // over plain. 0x20 alone selects no special art.
    uint32_t art;
  } CASES[] = {
      {0, 134698},    {0x02, 134696}, {0x04, 134697}, {0x08, 156340}, {0x10, 191395},
      {0x0a, 156340}, {0x06, 134696}, {0x14, 134697}, {0x21, 144524}, {0x20, 134698},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.flags);
    uint32_t panel = FrameCreate(m_parent, 0, 3, FrameDefProc, nullptr, nullptr);
    FrameAddClass(panel, UiCtlPanelProc, c.flags);
    FrameSetRect(panel, {100, 100}, {200, 60});
    Steps();
    // Comparing whole sets also fails if a second panel art was opened beside the expected one.
    EXPECT_EQ(Opened(ALL), std::set<uint32_t>{c.art});
    Restart();
  }
}

TEST_F(UiCtlPanelTest, DropListArtFollowsItsState) {
  const std::initializer_list<uint32_t> ALL = {134713, 300838, 134715, 134714};
  m_table.Set(0, 1, u"One");
  m_table.Set(0, 2, u"Two");
  // A run of zero-ended strings closed by an empty one; each string is one coded character for a
  // word of the table.
  const char16_t items[] = {UI_WORD_VALUE_BASE + 1, 0, UI_WORD_VALUE_BASE + 2, 0, 0};
  auto make = [&] {
    uint32_t drop = FrameCreate(m_parent, 0, 3, UiCtlDropListProc, (void *)items, nullptr);
    FrameSetRect(drop, {100, 300}, {200, 32});
    return drop;
  };
  make();
  Steps();
  EXPECT_EQ(Opened(ALL), std::set<uint32_t>{134713});

  Restart();
  uint32_t drop = make();
  // Sent before the first step, so the closed art is never drawn and must be absent from the set.
  FrameSendMessage(drop, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
  Steps();
  ASSERT_TRUE(CtlDropListIsOpen(drop));
  EXPECT_TRUE(FrameHasClass(FrameGetChild(drop, CTL_DROPLIST_LIST_CODE), UiCtlListProc));
  EXPECT_EQ(Opened(ALL), (std::set<uint32_t>{134715, 134714}));

  Restart();
  drop = make();
  // Disabled before its first draw for the same reason: only the disabled art may appear.
  FrameEnable(drop, false);
  Steps();
  EXPECT_EQ(Opened(ALL), std::set<uint32_t>{300838});
}

TEST_F(UiCtlPanelTest, PageControlSkinsOnlyTheDefaultQuery) {
  uint32_t pages = FrameCreate(m_parent, 0, 3, UiCtlPageProc, nullptr, nullptr);
  CtlPageLayout layout = {};
  FrameSendMessage(pages, CTL_PAGE_MSG_GET_LAYOUT, nullptr, &layout);
  EXPECT_EQ(layout.pageProc, UiCtlPageBodyProc);
  EXPECT_EQ(layout.tabProc, UiCtlPageTabProc);
  EXPECT_EQ(layout.rowStartX, 8);
  EXPECT_EQ(layout.pageGap, -2);
  EXPECT_EQ(layout.tabHeight, 26);
  // Filled with nonzero values so that the checks below prove the query with parameter 1 clears
  // them, not merely leaves them alone.
  CtlPageLayout single = {UiCtlPageBodyProc, UiCtlPageTabProc, 1, 2, 3, 4, 5};
  FrameSendMessage(pages, CTL_PAGE_MSG_GET_LAYOUT, (void *)1, &single);
  EXPECT_EQ(single.pageProc, nullptr);
  EXPECT_EQ(single.tabProc, nullptr);
  EXPECT_EQ(single.tabHeight, 0);
  FrameDestroy(pages);
}

// The panel brightens while the mouse is anywhere in it, and only when
// the mouse crosses its edge.
TEST_F(UiCtlPanelTest, FadePanelBrightensWhileTheMouseIsInside) {
  uint32_t panel = FrameCreate(m_parent, 0, 3, FrameDefProc, nullptr, nullptr);
  uint32_t child = FrameCreate(panel, 0, 1, FrameDefProc, nullptr, nullptr);
  uint32_t outside = FrameCreate(m_parent, 0, 4, FrameDefProc, nullptr, nullptr);
  // The class's deliveries as the frame system makes them.
  void *slot = nullptr;
  // Calls the class without attaching it to the panel. The slot is captured by reference, so what
  // one message stores is there for the next.
  auto deliver = [&](uint32_t msg, void *param) {
    FrameMsgHdr hdr = {panel, msg, &slot, 0, 0, 0};
    return UiCtlFadePanelProc(&hdr, param, nullptr);
  };
  void *none = nullptr;
  deliver(FRAME_MSG_CREATE, &none);
  EXPECT_FLOAT_EQ(FrameGetOpacity(panel), 0.7f);
  // Reports a mouse move between two frames, then steps long enough for a started fade to finish.
  // Zero stands for no frame.
  auto move = [&](uint32_t to, uint32_t from) {
    FrameMouseOverRec rec = {to, from};
    deliver(FRAME_MSG_MOUSE_OVER_FRAME, &rec);
    Steps(20);
    return FrameGetOpacity(panel);
  };
  EXPECT_FLOAT_EQ(move(child, outside), 1.0f);  // onto the child
  EXPECT_FLOAT_EQ(move(panel, child), 1.0f);    // within the panel
  // Moving from the child to its panel crosses no edge, so no new fade may have begun.
  EXPECT_FALSE(FrameIsFading(panel));
  EXPECT_FLOAT_EQ(move(0, panel), 0.7f);
  // Neither side of this move lies in the panel, so the opacity stays at its resting value.
  EXPECT_FLOAT_EQ(move(outside, 0), 0.7f);
  deliver(FRAME_MSG_DESTROY, nullptr);
  // Destroying must leave the slot empty, or a stale pointer would outlive the panel.
  EXPECT_EQ(slot, nullptr);
  FrameDestroy(outside);
  FrameDestroy(panel);
}

}  // namespace
