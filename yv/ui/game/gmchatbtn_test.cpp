/*
 * Runs the chat button and the tab strip as real frames under the UI control fixture and checks
 * them by their effects: art opened, draws counted, mouse flags, layout and insets. The button's
 * redraws are seen through a second class on the same frame, which counts layer 5 draws and passes
 * each message on. The counter is shared by the whole file, so it must be cleared before each
 * measured step.
 */
#include "yv/ui/game/gmchatbtn.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

using GmChatBtnTest = UiCtlTest;

uint32_t s_draws = 0;
int32_t CountDraws(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & (1u << 5)))
    ++s_draws;
  return FrameDefProc(hdr, param, extra);
}

TEST_F(GmChatBtnTest, RedrawsOnlyWhenTheStateChanges) {
  uint32_t btn = FrameCreate(m_parent, 0, GM_CHAT_BTN_CHILD_CODE, GmChatBtnProc, nullptr, nullptr);
  FrameAddClass(btn, CountDraws, 0);
  FrameSetRect(btn, {10, 10}, {40, 32});
  Steps();
  EXPECT_EQ(Opened({GM_CHAT_BTN_ART}), std::set<uint32_t>{GM_CHAT_BTN_ART});
  const struct {
    // The cases run in order on one button, each starting from the state the last one left. The
    // first 3 equals the initial state, so it must not redraw; 1 to 2 must, even though both show
    // the second image.
    uint32_t state;
    bool redraw;
  } CASES[] = {{3, false}, {0, true}, {0, false}, {1, true}, {2, true}, {2, false}, {3, true}};
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.state);
    s_draws = 0;
    FrameSendMessage(btn, GM_CHAT_BTN_MSG_SET_STATE, (void *)(uintptr_t)c.state, nullptr);
    // The state message just invalidates the content; the draw being counted happens while the
    // fixture steps.
    Steps();
    EXPECT_EQ(s_draws != 0, c.redraw);
  }
  // The content and insets messages never reach the button skin.
  FrameRect insets = {};
  FrameGetInsets(&insets, btn);
  EXPECT_EQ(insets.x0 + insets.y0 + insets.x1 + insets.y1, 0.0f);
  FrameDestroy(btn);
}

TEST_F(GmChatBtnTest, ChatTabsHaveTheirOwnArtAndNoInsets) {
  uint32_t tabs = FrameCreate(m_parent, 0, GM_CHAT_PAGE_CHILD_CODE, GmChatPageProc, nullptr,
                              nullptr);
  FrameSetRect(tabs, {0, 0}, {300, 200});
  EXPECT_EQ(FrameGetMouseFlags(tabs), 0u);
  CtlPageLayout layout = {};
  FrameSendMessage(tabs, CTL_PAGE_MSG_GET_LAYOUT, nullptr, &layout);
  EXPECT_EQ(layout.tabProc, GmChatTabButtonProc);
  EXPECT_EQ(layout.pageProc, UiCtlPageBodyProc);  // the rest is the game's strip
  for (int32_t code = 0; code < 2; ++code) {
    CtlPageItem item = {nullptr, 0, code, FrameDefProc, nullptr};
    CtlPageAddPage(tabs, &item);
  }
  Steps();
  EXPECT_TRUE(Opened({GM_CHAT_TAB_ART, 134721, 134722}).count(GM_CHAT_TAB_ART));
  uint32_t tab = FrameGetChild(tabs, ~0);
  ASSERT_NE(tab, 0u);
  EXPECT_NE(FrameGetMouseFlags(tab), 0u);
  // Starts at ones so that a zero sum shows the tab wrote the rect itself.
  FrameRect insets = {1, 1, 1, 1};
  FrameGetInsets(&insets, tab);
  EXPECT_EQ(insets.x0 + insets.y0 + insets.x1 + insets.y1, 0.0f);
  FrameDestroy(tabs);
}

}  // namespace
