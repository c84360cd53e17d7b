#include "yv/ui/game/gmxpbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccattr.h"
#include "yv/char/cli/ccreq.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

struct XpFakes {
  uint32_t experience = 1500, level = 7;
  uint32_t start = 1000, term = 2000;
  uint32_t agent = 55;
  bool callKey = false;
  std::vector<std::string> asked;
  std::vector<uint32_t> notified;
};
XpFakes g_xp;

const GmXpBarServices XP_FAKES = {
    [](uint32_t stat) { return stat == 0 ? g_xp.experience : stat == 9 ? g_xp.level : 0u; },
    [](uint32_t, uint32_t *start, uint32_t *term) {
      *start = g_xp.start;
      *term = g_xp.term;
      return 0u;
    },
    [] { return g_xp.agent; },
    [](uint32_t agent) { return agent != 0; },
    [](uint32_t agent) { g_xp.asked.push_back("target " + std::to_string(agent)); },
    [] { return g_xp.callKey; },
    [](uint32_t kind, uint32_t agent) {
      g_xp.asked.push_back("call " + std::to_string(kind) + " " + std::to_string(agent));
    },
};

// The game view's stand-in: it hears the bar's notifications.
int32_t XpParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param &&
      ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX)
    g_xp.notified.push_back(((const FrameNotifyRec *)param)->notifyId);
  return FrameDefProc(hdr, param, extra);
}

class GmXpBarTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_xp = {};
    m_old = GmXpBarSetServices(&XP_FAKES);
    PrefSetFlag(GM_XP_PREF_LEVEL_UP, 0);
    m_table.Set(0, 822, u"Spend attribute points");
    m_view = FrameCreate(m_parent, 0, 6, XpParentProc, nullptr, nullptr);
    FrameSetRect(m_view, {0, 0}, {800, 600});
  }
  void TearDown() override {
    FrameDestroy(m_view);
    GmXpBarSetServices(m_old);
    UiCtlTest::TearDown();
  }
  uint32_t Make(FramePoint at, FramePoint size) {
    uint32_t bar = FrameCreate(m_view, 0, 79, GmLevelProgressProc, nullptr, nullptr);
    FrameSetRect(bar, at, size);
    Steps(4);
    return bar;
  }
  static void Stat(uint32_t stat) { FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, &stat, nullptr); }
  static uint32_t Bar(uint32_t xp) { return FrameGetChild(xp, GM_XP_BAR_BAR); }
  static uint32_t Button(uint32_t xp) { return FrameGetChild(xp, GM_XP_BAR_BUTTON); }

  const GmXpBarServices *m_old = nullptr;
  uint32_t m_view = 0;
};

// The bar is 8 % of its length thick, at least 4 px and at most what is
// there, lying along the longer side.
TEST_F(GmXpBarTest, MeasuresEightPercentOfItsLength) {
  const uint32_t xp = Make({100, 100}, {300, 10});
  const struct {
    FramePoint avail, desired;
  } cases[] = {{{1000, 200}, {1000, 80}}, {{200, 1000}, {80, 1000}}, {{30, 20}, {30, 4}},
               {{20, 30}, {4, 30}},       {{1000, 50}, {1000, 50}},   {{40, 40}, {40, 4}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.avail.x) + " x " + std::to_string(c.avail.y));
    FramePoint got = {};
    FrameMeasure(&got, xp, c.avail);
    EXPECT_FLOAT_EQ(got.x, c.desired.x);
    EXPECT_FLOAT_EQ(got.y, c.desired.y);
  }
}

// The bar shows the way through the current step; past the last step it
// is full.
TEST_F(GmXpBarTest, ShowsTheCurrentStep) {
  const uint32_t xp = Make({100, 100}, {300, 10});
  EXPECT_EQ(CtlProgressGetMax(Bar(xp)), 1000u);
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 500u);
  g_xp.experience = 1750;
  Stat(GM_XP_STAT_EXPERIENCE);
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 750u);
  g_xp.experience = 1900;
  Stat(3);  // not the experience
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 750u);
  // A message that names no statistic changes nothing.
  FrameBroadcastMessage(UI_MSG_CHAR_STAT_CHANGED, nullptr, nullptr);
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 750u);
  Stat(GM_XP_STAT_EXPERIENCE);
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 900u);
  g_xp.start = 140600;
  g_xp.term = 0xffffffff;
  g_xp.experience = 182600;
  Stat(GM_XP_STAT_EXPERIENCE);
  EXPECT_EQ(CtlProgressGetMax(Bar(xp)), 1u);
  EXPECT_EQ(CtlProgressGetValue(Bar(xp)), 1u);
}

// A level-up shows one button, however often it comes; spending every
// attribute point takes it away, as does using it, which also asks the
// view to open the attribute dialog.
TEST_F(GmXpBarTest, LevelUpButtonComesAndGoes) {
  const uint32_t xp = Make({100, 100}, {300, 10});
  EXPECT_FALSE(Button(xp));
  Stat(GM_XP_STAT_LEVEL);
  EXPECT_EQ(PrefGetFlag(GM_XP_PREF_LEVEL_UP), 1u);
  const uint32_t button = Button(xp);
  ASSERT_TRUE(button);
  Stat(GM_XP_STAT_LEVEL);
  EXPECT_EQ(Button(xp), button);
  EXPECT_EQ(FrameGetRelative(xp, FRAME_RELATION_NEXT_CHILD, button) == Bar(xp) ||
                FrameGetRelative(xp, FRAME_RELATION_PREV_CHILD, button) == Bar(xp),
            true);
  CharCliAttribNotice points = {g_xp.agent, 3};
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, &points, nullptr);
  EXPECT_TRUE(Button(xp));
  points.value = 0;
  FrameBroadcastMessage(UI_MSG_CHAR_ATTRIB_POINTS_AVAIL, &points, nullptr);
  EXPECT_FALSE(Button(xp));
  EXPECT_EQ(PrefGetFlag(GM_XP_PREF_LEVEL_UP), 0u);

  // The preference survives: a bar made while it is set has the button.
  Stat(GM_XP_STAT_LEVEL);
  FrameDestroy(xp);
  const uint32_t again = Make({100, 100}, {300, 10});
  ASSERT_TRUE(Button(again));
  CtlBtnClick(Button(again));
  EXPECT_EQ(g_xp.notified, std::vector<uint32_t>{GM_XP_NOTIFY_SPEND});
  EXPECT_FALSE(Button(again));
  EXPECT_EQ(PrefGetFlag(GM_XP_PREF_LEVEL_UP), 0u);
}

// The button sits above a bar in the lower half and below one in the
// upper half; a horizontal bar in the right half holds it at its right end.
TEST_F(GmXpBarTest, ButtonSitsTowardsTheMiddleOfTheScreen) {
  PrefSetFlag(GM_XP_PREF_LEVEL_UP, 1);
  const struct {
    const char *name;
    FramePoint at, size;
    bool above, rightAligned, vertical;
  } cases[] = {
      {"lower left", {50, 40}, {12, 6}, true, false, false},
      {"upper left", {50, 500}, {12, 6}, false, false, false},
      {"lower right", {700, 40}, {12, 6}, true, true, false},
      {"upper right, vertical", {700, 300}, {6, 200}, false, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t xp = Make(c.at, c.size);
    const uint32_t button = Button(xp);
    ASSERT_TRUE(button);
    FramePoint at = {}, size = {};
    FrameGetPlacement(button, &at, &size, nullptr, nullptr);
    ASSERT_GT(size.x, c.size.x);  // the label is wider than the bar
    if (c.above)
      EXPECT_FLOAT_EQ(at.y, c.size.y + 1);
    else
      EXPECT_FLOAT_EQ(at.y, -1 - size.y);
    if (c.vertical)
      EXPECT_FLOAT_EQ(at.x, c.size.x / 2 - size.x / 2);
    else if (c.rightAligned)
      EXPECT_FLOAT_EQ(at.x + size.x, c.size.x);
    else
      EXPECT_FLOAT_EQ(at.x, 0);
    FrameDestroy(xp);
  }
}

// A click on the bar targets the character, and with the call-target key
// calls the target out.
TEST_F(GmXpBarTest, ClickTargetsTheCharacter) {
  Make({100, 100}, {300, 10});
  FramePoint screen = {};
  FrameGetScreenSize(&screen);
  auto click = [&](uint32_t button) {
    m_rig->ClickUi(button, 250 / screen.x, 105 / screen.y);
    Steps();
  };
  click(2);
  EXPECT_TRUE(g_xp.asked.empty());
  click(0);
  g_xp.callKey = true;
  click(0);
  g_xp.agent = 0;
  click(0);
  EXPECT_EQ(g_xp.asked, (std::vector<std::string>{"target 55", "target 55", "call 2 55"}));
}

// The announcement shows the server's text on a scrolling page.
TEST_F(GmXpBarTest, AnnouncementShowsItsText) {
  const std::u16string text = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Welcome", 0u);
  const uint32_t dialog =
      FrameCreate(m_view, 0, 25, GmAnnouncementProc, (void *)text.c_str(), nullptr);
  const uint32_t view = FrameGetChild(dialog, 0);
  ASSERT_TRUE(view);
  const uint32_t page = CtlViewGetPage(view);
  ASSERT_TRUE(page);
  TArray<char16_t> shown;
  FrameSendMessage(page, CTLML_MSG_GET_CODED_TEXT, nullptr, &shown);
  ASSERT_TRUE(shown.Count());
  EXPECT_EQ(std::u16string(shown.Ptr()), text);
  EXPECT_TRUE(FrameHasClass(dialog, CtlDefDlgProc));
  FrameDestroy(dialog);
}

}  // namespace
