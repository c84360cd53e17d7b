/*
 * Runs the page control inside the control test rig and checks tab geometry, page switching,
 * notifications and asserts. Test classes give tabs and pages known sizes, so the expected
 * rectangles can be worked out by hand. MakePages builds a control with a skin class that puts the
 * test's tab class into the layout answer, adds one page for each width and steps the rig so that
 * layout has run. Notifications from pages go through the parent's class into g_ctlHeard, which
 * the tests read with CtlHeard. Tab widths and recorded single flags are globals, cleared before
 * each test.
 */
#include "engine/controls/ctlpage.h"

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlbtn_test.h"

namespace {

// Tabs measure as wide as the test says, by page code.
std::map<int32_t, float> g_tabWidths;

int32_t PageTestTabProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Zero insets keep the default class from adding a border to the widths the test sets.
  if (hdr->msgId == FRAME_MSG_GET_INSETS) {
    *(FrameRect *)extra = {0, 0, 0, 0};
    return 1;
  }
  int32_t result = FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *rec = (const FrameMeasureRec *)param;
    // The frame's own code is the tab code, so its complement gives the page code used as the key.
    auto it = g_tabWidths.find(~FrameGetCode(hdr->frameId));
    if (rec->desired && it != g_tabWidths.end())
      *rec->desired = {it->second, 20};
  }
  return result;
}

// Pages measure 100 x (50 + 10 x code).
int32_t PageTestPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  int32_t result = FrameDefProc(hdr, param, extra);
  if (hdr->msgId == FRAME_MSG_MEASURE) {
    auto *rec = (const FrameMeasureRec *)param;
    if (rec->desired)
      *rec->desired = {100, 50 + 10 * (float)FrameGetCode(hdr->frameId)};
  } else if (hdr->msgId == FRAME_MSG_EX) {
    // Lets a test make a page send a notification of its own, with id 9 and value 42, by sending
    // it FRAME_MSG_EX.
    FrameNotifyParent(hdr->frameId, 9, (void *)(uintptr_t)42, nullptr);
  }
  return result;
}

// A skin: the test's tab class, and a record of the single flags asked.
std::vector<uint32_t> g_pageSingles;

int32_t PageTestSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_PAGE_MSG_GET_LAYOUT) {
    g_pageSingles.push_back((uint32_t)(uintptr_t)param);
    // The default answer is taken first and just the tab class is replaced, so the tests run with
    // the control's own geometry: a gap of 1 and tabs 20 high.
    int32_t result = FrameDefProc(hdr, param, extra);
    ((CtlPageLayout *)extra)->tabProc = PageTestTabProc;
    return result;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PageTestParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  // The message id is tested first because param is a FrameNotifyRec only for this message.
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
    auto *n = (const CtlPageNotify *)rec->a;
    g_ctlHeard.push_back("page " + std::to_string(n->pageCode) + ":" +
                         std::to_string(n->notifyId) + " " +
                         std::to_string((uintptr_t)n->a));
  }
  return FrameDefProc(hdr, param, extra);
}

class CtlPageTest : public CtlRigTest {
protected:
  void SetUp() override {
    CtlRigTest::SetUp();
    FrameAddClass(m_parent, PageTestParentProc, 0);
    g_tabWidths.clear();
    g_pageSingles.clear();
  }
  // The control gets child code 4, which is the 4 in the expected notification strings. Pages are
  // numbered from 0 in the order of widths.
  uint32_t MakePages(uint32_t style, FramePoint size, std::vector<float> widths) {
    uint32_t ctl = FrameCreate(m_parent, style, 4, CtlPageProc, nullptr, nullptr);
    // Stacked before any page is added, because PageAdd queries the layout at once to pick the
    // tab's class.
    FrameAddClass(ctl, PageTestSkinProc, 0);
    FrameSetRect(ctl, {10, 10}, size);
    for (size_t i = 0; i < widths.size(); ++i) {
      g_tabWidths[(int32_t)i] = widths[i];
      CtlPageItem item = {nullptr, 0, (int32_t)i, PageTestPageProc, nullptr};
      CtlPageAddPage(ctl, &item);
    }
    m_rig->Step(16);
    m_rig->Step(16);
    // Drops what was logged while building, so a test hears just what it causes itself.
    CtlHeard();
    return ctl;
  }
  FrameRect TabRect(uint32_t ctl, int32_t pageCode) {
    FramePoint pos, size;
    FrameGetPlacement(FrameGetChild(ctl, ~pageCode), &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
};

TEST_F(CtlPageTest, TabsShrinkToFitOneRow) {
  // An empty expect list checks no widths, just that the call returns. For two tabs of 60 in a row
  // of 0 the cap goes to 60 and then 0; the gaps still make the total 2, but no narrower tab is
  // left and the search stops.
  struct Case {
    std::vector<float> widths;
    float row;
    std::vector<float> expect;
  } cases[] = {
      {{100, 60, 40}, 150, {50, 50, 40}},  // the cap goes 100, 60, then the average 50
      {{30, 40}, 150, {30, 40}},           // fits as it is
      {{80, 80, 80}, 150, {50, 50, 50}},
      {{60, 60}, 0, {}},  // no room at all: the search ends
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    uint32_t ctl = MakePages(0, {c.row, 200}, c.widths);
    for (size_t i = 0; i < c.expect.size(); ++i) {
      FrameRect r = TabRect(ctl, (int32_t)i);
      EXPECT_NEAR(r.x1 - r.x0, c.expect[i], 0.01) << i;
      // The row touches the top edge: it starts at 200 - 20 and is 20 high.
      EXPECT_EQ(r.y1, 200);
    }
    FrameDestroy(ctl);
  }
}

TEST_F(CtlPageTest, WrappedTabsMakeRowsAndThePagesTakeTheRest) {
  uint32_t ctl = MakePages(CTL_PAGE_STYLE_WRAP_TABS, {150, 200}, {60, 60, 60, 60, 60});
  // Two tabs fit a row of 150: the third would start at 122 and need 122 + 60 + 1 = 183. Five tabs
  // thus take three rows, each 20 lower than the last.
  float rows[] = {180, 180, 160, 160, 140};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    FrameRect r = TabRect(ctl, i);
    EXPECT_EQ(r.y0, rows[i]);
    EXPECT_EQ(r.x1 - r.x0, 60);
  }
  FramePoint pagePos, pageSize;
  FrameGetPlacement(CtlPageGetPageFrame(ctl, 0), &pagePos, &pageSize, nullptr, nullptr);
  EXPECT_EQ(pagePos.y, 0);
  EXPECT_EQ(pageSize.x, 150);
  // The lowest row starts at 140 and the default page gap is 0, so the pages get all 140 below it.
  EXPECT_EQ(pageSize.y, 140);
  // The tallest page (90) and three rows of tabs.
  FramePoint size;
  FrameMeasure(&size, ctl, {0, 0});
  EXPECT_EQ(size.x, 100);
  EXPECT_EQ(size.y, 90 + 60);
}

TEST_F(CtlPageTest, SwitchingShowsOnePageAndNotifiesOnlyTheUser) {
  uint32_t ctl = MakePages(CTL_PAGE_STYLE_FIT_CURRENT_HEIGHT, {300, 200}, {50, 50, 50});
  EXPECT_EQ(CtlPageGetCurrentPage(ctl), 0);
  // Two characters for each page: S if the page is shown, c if its tab is checked. Both should
  // appear together and for one page only.
  auto shown = [&] {
    std::string out;
    for (int32_t i = 0; i < 3; ++i)
      out += std::string(FrameIsShown(CtlPageGetPageFrame(ctl, i)) ? "S" : "-") +
             (CtlBtnIsChecked(FrameGetChild(ctl, ~i)) ? "c" : "-");
    return out;
  };
  EXPECT_EQ(shown(), "Sc----");
  CtlPageSelectPage(ctl, 2);
  EXPECT_EQ(shown(), "----Sc");
  CtlPageSelectPage(ctl, 2);
  m_rig->Step(16);
  EXPECT_EQ(CtlHeard("notify"), "");
  // The measured height follows the current page.
  FramePoint size;
  FrameMeasure(&size, ctl, {0, 0});
  // Page 2 measures 50 + 10 x 2 = 70, and the one row of tabs adds 20.
  EXPECT_EQ(size.y, 70 + 20);
  // A click on a tab switches and tells the parent; on the current tab it
  // says nothing.
  CtlBtnClick(FrameGetChild(ctl, ~1));
  EXPECT_EQ(shown(), "--Sc--");
  // The control's child code, then 6 for CTL_PAGE_NOTIFY_SWITCHED, then the new page code.
  EXPECT_EQ(CtlHeard("notify"), "notify 4:6 1");
  CtlBtnClick(FrameGetChild(ctl, ~1));
  EXPECT_EQ(CtlHeard("notify"), "");
  // A page's own notification reaches the parent wrapped.
  FrameSendMessage(CtlPageGetPageFrame(ctl, 1), FRAME_MSG_EX, nullptr, nullptr);
  EXPECT_EQ(CtlHeard("page"), "page 1:9 42");
  // Disabling goes through the tab.
  CtlPageDisablePage(ctl, 2);
  EXPECT_FALSE(CtlPageIsPageEnabled(ctl, 2));
  CtlPageEnablePage(ctl, 2);
  EXPECT_TRUE(CtlPageIsPageEnabled(ctl, 2));
  EXPECT_EQ(CtlPageGetPageCode(ctl, ~2), 2);
}

TEST_F(CtlPageTest, ASingleTabIsHiddenUntilASecondPageArrives) {
  uint32_t ctl = MakePages(CTL_PAGE_STYLE_HIDE_SINGLE_TAB, {300, 200}, {50});
  // One query comes from adding the page and one from the layout pass, and both are told that the
  // control is in single mode.
  EXPECT_EQ(g_pageSingles, (std::vector<uint32_t>{1, 1}));
  EXPECT_FALSE(FrameIsShown(FrameGetChild(ctl, ~0)));
  FramePoint pos, size;
  FrameGetPlacement(CtlPageGetPageFrame(ctl, 0), &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.y, 200);
  FramePoint measured;
  FrameMeasure(&measured, ctl, {0, 0});
  // Page 0 measures 50, and no tab row is added while the tab is hidden.
  EXPECT_EQ(measured.y, 50);

  g_tabWidths[1] = 50;
  CtlPageItem item = {nullptr, 0, 1, PageTestPageProc, nullptr};
  CtlPageAddPage(ctl, &item);
  m_rig->Step(16);
  EXPECT_TRUE(FrameIsShown(FrameGetChild(ctl, ~0)));
  EXPECT_TRUE(FrameIsShown(FrameGetChild(ctl, ~1)));
  EXPECT_EQ(TabRect(ctl, 0).x1 - TabRect(ctl, 0).x0, 50);  // the test's tab class still stacked
  FrameGetPlacement(CtlPageGetPageFrame(ctl, 0), &pos, &size, nullptr, nullptr);
  // The tab row now takes 20 of the 200.
  EXPECT_EQ(size.y, 180);
}

using CtlPageDeathTest = CtlPageTest;

// EXPECT_DEATH runs each statement in a child process, so the control here survives every assert
// and can be used again on the next line.
TEST_F(CtlPageDeathTest, CodesOfTheWrongKindAssert) {
  uint32_t ctl = MakePages(0, {300, 200}, {50});
  CtlPageItem tabCoded = {nullptr, 0, -3, PageTestPageProc, nullptr};
  EXPECT_DEATH(CtlPageAddPage(ctl, &tabCoded), "!IsBtnCode\\(item.code\\)");
  EXPECT_DEATH(CtlPageGetPageCode(ctl, 2), "IsBtnCode\\(btnCode\\)");
  EXPECT_DEATH(CtlPageSelectPage(ctl, -1), "!IsBtnCode");
  // Page 7 was never added, so it has no tab to ask.
  EXPECT_DEATH(CtlPageIsPageEnabled(ctl, 7), "btnFrame");
  EXPECT_DEATH(FrameSendMessage(ctl, CTL_PAGE_MSG_GET_CURRENT_PAGE, nullptr, nullptr), "code");
}

}  // namespace
