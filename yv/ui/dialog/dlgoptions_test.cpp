/*
 * Runs the options window in a test frame tree and checks which page it opens on, what it
 * remembers and broadcasts on a switch, and how its position survives closing. The fixture adds a
 * listener frame that records the layout broadcasts in m_shown through a static pointer, and it
 * swaps in language procedures that TearDown puts back. The remembered page is a static that
 * outlives the windows, so the fixture and the page tests set it before opening one. Each test
 * loops over window styles and destroys its window before the next round.
 */
#include "yv/ui/dialog/dlgoptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/controls/uiplace.h"
#include "yv/ui/dialog/dlgoptgeneral.h"

namespace {

// Points at the running fixture's m_shown and is null outside a test, when the listener drops what
// it hears.
std::vector<uint32_t> *s_layoutShown;

// Stands for the placement frames: hears the window-layout broadcast.
int32_t ListenerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      FrameRegisterMessage(hdr->frameId, UI_MSG_LAYOUT_PAGE_SHOW);
      break;
    case FRAME_MSG_DESTROY:
      FrameUnregisterMessage(hdr->frameId, UI_MSG_LAYOUT_PAGE_SHOW);
      break;
    case UI_MSG_LAYOUT_PAGE_SHOW:
      // The value is copied out at once, because param points at a local variable of the sender.
      if (s_layoutShown)
        s_layoutShown->push_back(*(const uint32_t *)param);
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class DlgOptionsTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_layoutShown = &m_shown;
    // Code 9 keeps the listener apart from the options window, which Open creates under the same
    // parent with code 0.
    FrameCreate(m_parent, 0, 9, ListenerProc, nullptr, nullptr);
    DlgOptionsSetLastPage(0);
    m_languageBefore = DlgOptGeneralSetLanguageProcs(&LANGUAGE);
  }
  void TearDown() override {
    // Cleared before the base class tears down, so a late broadcast cannot reach m_shown.
    s_layoutShown = nullptr;
    DlgOptGeneralSetLanguageProcs(m_languageBefore);
    DlgOptionsSetLastPage(0);
    UiCtlTest::TearDown();
  }
  uint32_t Open(uint32_t style) {
    uint32_t w = FrameCreate(m_parent, style, 0, DlgOptionsProc, nullptr, u"Options");
    // Set after creation, so this rectangle replaces any placement that Create took from the
    // preference.
    FrameSetRect(w, {100, 50}, {500, 400});
    Steps(2);
    return w;
  }
  static uint32_t Pages(uint32_t w) { return FrameGetChild(w, DLG_OPTIONS_CHILD_PAGES); }
  std::vector<uint32_t> m_shown;
  const DlgGeneralLanguageProcs *m_languageBefore = nullptr;
  // The general page's languages: English only.
  static inline const DlgGeneralLanguageProcs LANGUAGE = {
      [](uint32_t) { return 0; }, [](uint32_t l, uint32_t, uint32_t *) { return l == 0; },
      [](uint32_t, uint32_t, uint32_t *) { return false; }};
};

TEST_F(DlgOptionsTest, OpensOnTheRememberedPageWhereItIsAvailable) {
  // An empty shown list means that Create sent no broadcast. In the last row page 1 is remembered,
  // yet the layout style opens page 4 and broadcasts 1.
  const struct {
    uint32_t style;
    int32_t lastPage;
    int32_t current;
    std::vector<uint32_t> shown;
  } CASES[] = {
      {0, 2, 2, {0}},
      {0, 4, 4, {1}},
      {DLG_OPTIONS_STYLE_PREGAME, 2, 2, {0}},
      // Outside the game the key and layout tabs are there but unavailable.
      {DLG_OPTIONS_STYLE_PREGAME, 3, 0, {}},
      {DLG_OPTIONS_STYLE_PREGAME, 4, 0, {}},
      {DLG_OPTIONS_STYLE_LAYOUT, 1, 4, {1}},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.lastPage);
    DlgOptionsSetLastPage(c.lastPage);
    m_shown.clear();
    uint32_t w = Open(c.style);
    uint32_t pages = Pages(w);
    ASSERT_TRUE(pages);
    ASSERT_TRUE(FrameGetChild(w, DLG_OPTIONS_CHILD_BUILD));
    EXPECT_EQ(CtlPageGetCurrentPage(pages), c.current);
    EXPECT_EQ(m_shown, c.shown);
    bool inGame = !(c.style & DLG_OPTIONS_STYLE_PREGAME);
    for (int32_t page = 0; page < DLG_OPTIONS_PAGES; ++page) {
      SCOPED_TRACE(page);
      // Unavailable tabs have a page frame too, since AddPage gives them FrameDefProc.
      EXPECT_TRUE(CtlPageGetPageFrame(pages, page));
      bool enabled = CtlPageIsPageEnabled(pages, page);
      bool gameOnly = page == DLG_OPTIONS_PAGE_KEYS || page == DLG_OPTIONS_PAGE_LAYOUT;
      if (gameOnly && !inGame) {
        EXPECT_FALSE(enabled);
      } else if (page == DLG_OPTIONS_PAGE_LAYOUT) {
        EXPECT_TRUE(enabled);
      }
    }
    FrameDestroy(w);
    Steps(1);
  }
}

TEST_F(DlgOptionsTest, SwitchingPagesIsRememberedUnlessOpenedOnTheLayoutPage) {
  for (uint32_t style : {0u, (uint32_t)DLG_OPTIONS_STYLE_LAYOUT}) {
    SCOPED_TRACE(style);
    DlgOptionsSetLastPage(0);
    uint32_t w = Open(style);
    // Drops the broadcast made on opening, leaving those of the switches below.
    m_shown.clear();
    uint32_t pages = Pages(w);
    for (int32_t page : {DLG_OPTIONS_PAGE_SOUND, DLG_OPTIONS_PAGE_LAYOUT}) {
      // The selection comes first because the window's handler asks the control for its current
      // page. The notification is then sent by hand; the expected list has one entry for each.
      CtlPageSelectPage(pages, page);
      FrameNotifyParent(pages, CTL_PAGE_NOTIFY_SWITCHED, (void *)(intptr_t)page, nullptr);
    }
    EXPECT_EQ(m_shown, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(DlgOptionsGetLastPage(), style ? 0 : DLG_OPTIONS_PAGE_LAYOUT);
    FrameDestroy(w);
    Steps(1);
  }
}

// A move stores {12 plus the visible bit, x, H - (y + h), x + w, H - y};
// the next window opens there. Other flags keep the form's position.
TEST_F(DlgOptionsTest, KeepsItsPositionInItsWindowPreference) {
  for (uint32_t style : {0u, (uint32_t)DLG_OPTIONS_STYLE_PREGAME}) {
    SCOPED_TRACE(style);
    uint32_t pref = style ? DLG_OPTIONS_PREF_WINDOW_PREGAME : DLG_OPTIONS_PREF_WINDOW_GAME;
    uint32_t other = style ? DLG_OPTIONS_PREF_WINDOW_GAME : DLG_OPTIONS_PREF_WINDOW_PREGAME;
    // Both preferences start from their defaults, so the check on the other one shows that a move
    // writes just the window's own.
    PrefResetWindow(pref);
    PrefResetWindow(other);
    bool visible = PrefIsWindowVisible(pref);
    uint32_t w = Open(style);
    FrameSetRect(w, {120, 80}, {500, 400});
    Steps(2);
    // The frame system's word that a drag by the player ended.
    void *none = nullptr;
    // The style in this hand-made header matters: SavePosition picks the preference by it.
    FrameMsgHdr hdr = {w, FRAME_MSG_MOVE_END, &none, style, 0, 0};
    DlgOptionsProc(&hdr, nullptr, nullptr);
    PrefWindow saved = {};
    PrefGetWindow(pref, &saved);
    EXPECT_EQ(saved.flags, 12u + (visible ? 1 : 0));
    EXPECT_FLOAT_EQ(saved.p1, 120);
    EXPECT_FLOAT_EQ(saved.p2, 600 - (80 + 400));
    EXPECT_FLOAT_EQ(saved.p3, 620);
    EXPECT_FLOAT_EQ(saved.p4, 600 - 80);
    EXPECT_TRUE(PrefIsWindowDefault(other));
    FrameDestroy(w);
    Steps(1);

    // Reopened without a form position of its own, it comes back there.
    uint32_t again = FrameCreate(m_parent, style, 0, DlgOptionsProc, nullptr, nullptr);
    Steps(2);
    FramePoint pos, size;
    FrameGetPlacement(again, &pos, &size, nullptr, nullptr);
    // The stored 120, 120, 620, 520 turn back into y = 600 - 520 = 80, width 620 - 120 = 500 and
    // height 520 - 120 = 400.
    EXPECT_FLOAT_EQ(pos.x, 120);
    EXPECT_FLOAT_EQ(pos.y, 80);
    EXPECT_FLOAT_EQ(size.x, 500);
    EXPECT_FLOAT_EQ(size.y, 400);
    FrameDestroy(again);
    Steps(1);

    // After a reset the saved rectangle is not used.
    PrefResetWindow(pref);
    uint32_t reset = FrameCreate(m_parent, style, 0, DlgOptionsProc, nullptr, nullptr);
    FramePosition position = {};
    FrameGetPosition(reset, &position);
    // The reset flags fail Create's test for a saved placement, so no position was set.
    EXPECT_EQ(position.anchorFlags, (uint32_t)FRAME_ANCHOR_UNPLACED);
    FrameDestroy(reset);
    Steps(1);
  }
}

}  // namespace
