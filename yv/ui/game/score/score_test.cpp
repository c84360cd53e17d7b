/*
 * Tests the chart arithmetic and slot rules as plain functions, then drives the live frames with
 * messages and inspects their children. ScoreBoxTest puts a box container on a test rig and
 * installs a fake host, whose timer and burst frame report through g_fakes. Its tests broadcast
 * records like the mission client's, step the rig when layout or timers matter, and look children
 * up by code. ScoreHistoryTest runs the chart alone. ScoreChartTest builds on ScoreBoxTest to
 * reuse the fake host and covers the chart window and the summary.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "engine/controls/ctlscroll.h"
#include "yv/char/cli/ccchat.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/score/score.h"

namespace {

// ---- Chart arithmetic -------------------------------------------------------------------

// Oracle: Python's '%02u:%02u' % divmod(s, 60) and '%u:%02u:%02u' with
// s = x * 30 / 32.
TEST(ScoreHistoryText, TimeLabels) {
  // One chart unit is 30/32 of a second, so labels 32 apart are 30 seconds apart. 3808 gives 3570
  // seconds, the last label without an hour field, and 3840 gives exactly 3600, where the format
  // changes.
  const struct {
    uint32_t x;
    const char16_t *text;
  } cases[] = {{0, u"00:00"},       {32, u"00:30"},        {3808, u"59:30"},
               {3840, u"1:00:00"},  {3872, u"1:00:30"},    {38400, u"10:00:00"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    char16_t text[16];
    ScoreHistoryLabelText(c.x, text);
    EXPECT_EQ(std::u16string(text), c.text);
  }
}

TEST(ScoreHistoryText, ExtentIsTwiceTheSamplesLessTheWidth) {
  // With too few samples the result must stop at 0, not wrap, as it is unsigned: 0 samples less
  // 512 is 0. The fractional widths fix the rounding: 600 less 512.9 must come out as 88, not 87,
  // and 20 less 0.5 as 20.
  const struct {
    uint32_t n;
    float width;
    uint32_t extent;
  } cases[] = {{0, 512, 0}, {256, 512, 0}, {257, 512, 2}, {300, 512.9f, 88}, {10, 0.5f, 20}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(ScoreHistoryExtent(c.n, c.width), c.extent);
  }
}

// ---- Slots ------------------------------------------------------------------------------

// Oracle: a Python transcription of the slot rules, boxes 60 high.
TEST(ScoreBoxSlots, MatchTheSlotRulesInEveryMode) {
  // Modes 0 and 1 expect the same places because the right-half flag counts only for a tall
  // container. Each height of 60 adds 100 - 60 = 40 to y, so in mode 0 the upper line lies at 108
  // + 40 = 148 and the lower one at 0 + 40 = 40.
  const struct {
    uint32_t mode;
    float w, h;
    FramePoint at[6];
  } cases[] = {
      {0, 466, 208, {{158, 148}, {0, 148}, {316, 148}, {158, 40}, {79, 148}, {237, 148}}},
      {1, 466, 208, {{158, 148}, {0, 148}, {316, 148}, {158, 40}, {79, 148}, {237, 148}}},
      {2, 466, 208, {{158, 40}, {0, 40}, {316, 40}, {158, 148}, {79, 40}, {237, 40}}},
      {4, 308, 316, {{0, 148}, {0, 40}, {0, 256}, {158, 148}, {0, 94}, {0, 202}}},
      {5, 308, 316, {{158, 148}, {158, 40}, {158, 256}, {0, 148}, {158, 94}, {158, 202}}},
  };
  for (const auto &c : cases) {
    for (uint32_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << " entry " << i);
      const FramePoint at = ScoreBoxSlot(c.mode, i, c.w, c.h, 60);
      EXPECT_FLOAT_EQ(at.x, c.at[i].x);
      EXPECT_FLOAT_EQ(at.y, c.at[i].y);
    }
  }
}

// ---- Boxes ------------------------------------------------------------------------------

struct Fakes {
  // The countdown time handed to the boxes, whatever entry index they ask for.
  uint32_t timerMs = 0;
  uint32_t bursts = 0;
  float burstValue = 0;  // the last burst's create value
};
// Reset in SetUp, so the burst count of one test does not carry over into the next.
Fakes g_fakes;

// Stands in for the burst frame, counting creations and keeping the create value. At creation the
// parameter points to the pointer to that value, hence the double dereference. The value is a
// local of the code that makes the flash, so it has to be read here and not later.
int32_t BurstSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ++g_fakes.bursts;
    if (const float *value = param ? *(const float *const *)param : nullptr)
      g_fakes.burstValue = *value;
  }
  return FrameDefProc(hdr, param, extra);
}
const ScoreHost FAKE_HOST = {[](uint32_t) { return g_fakes.timerMs; }, BurstSpyProc};

class ScoreBoxTest : public UiCtlTest {
protected:
  // The fake host goes in before the container exists, so that every box made by a test already
  // asks it for timers and bursts. The old host is kept for TearDown; it is null when the defaults
  // were in use.
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_fakes = {};
    m_old = ScoreSetHost(&FAKE_HOST);
    m_list = FrameCreate(m_parent, 0x300, 0, ScoreBoxListProc, nullptr, nullptr);
    FrameSetRect(m_list, {0, 0}, {466, 208});
    Steps();
  }
  // The container and its boxes go while the fake host is still installed, because a box calls
  // through the host. A null m_old puts the defaults back.
  void TearDown() override {
    FrameDestroy(m_list);
    ScoreSetHost(m_old);
    UiCtlTest::TearDown();
  }
  // Codes a literal as the first parameter of text 8. The boxes compare and store this coded form,
  // so two calls with the same literal count as the same text.
  static const char16_t *Text(const char16_t *literal) {
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, literal, 0u);
  }
  // Broadcasts one entry record: the index and a pointer to a notice with opaque white for both
  // colours. Record and notice live on this stack, so they are valid only while the broadcast
  // runs, and tests can look at the children as soon as it returns.
  void Entry(uintptr_t index, uint32_t flags, const char16_t *value, const char16_t *name,
             uint32_t icon, uint32_t team = 1) {
    MissionCliScoreNotice notice = {flags, 0, value, 0xFFFFFFFF, name, {0xFFFFFFFF, icon, team}};
    uintptr_t rec[2] = {index, (uintptr_t)&notice};
    FrameBroadcastMessage(UI_MSG_MISSION_SCORE, rec, nullptr);
  }
  // The container's child codes are the entry indices; 0 means that the entry has no box.
  uint32_t Box(int32_t index) const { return FrameGetChild(m_list, index); }

  const ScoreHost *m_old = nullptr;
  uint32_t m_list = 0;
};

// Every entry sits in its slot of the container's mode; an index past the
// six slots makes no box.
TEST_F(ScoreBoxTest, BoxesTakeTheirSlotsAndIndexSixIsIgnored) {
  // Runs one index past the last slot on purpose; that seventh entry must be dropped by the
  // container.
  for (uintptr_t i = 0; i <= 6; ++i)
    Entry(i, 0, Text(u"12"), Text(u"Blue"), 0);
  Steps();
  EXPECT_EQ(Box(6), 0u);
  // The container lies in the lower left of the 800 x 600 screen.
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Box(i), 0u);
    FramePoint pos = {0, 0}, size = {0, 0};
    FrameGetPlacement(Box(i), &pos, &size, nullptr, nullptr);
    // The expected slot is worked out from the height the box really got, since a lower box is
    // raised to touch the top of its slot. The centre at (233, 104) lies left of 400 and below
    // 300, which leaves only the lower flag.
    const FramePoint want = ScoreBoxSlot(SCORE_MODE_LOWER, (uint32_t)i, 466, 208, size.y);
    EXPECT_FLOAT_EQ(pos.x, want.x);
    EXPECT_FLOAT_EQ(pos.y, want.y);
    EXPECT_FLOAT_EQ(size.x, SCORE_BOX_WIDTH);
  }
  // Moved to the upper right, the second line goes below the first.
  FrameSetRect(m_list, {334, 392}, {466, 208});
  // The new centre is 334 + 233 = 567 by 392 + 104 = 496, so the mode becomes right and upper.
  // That turns the offset of the second line from 108 to -108, and y grows upward. The steps let
  // the container lay itself out again.
  Steps();
  FramePoint p0 = {0, 0}, p3 = {0, 0};
  FrameGetPlacement(Box(0), &p0, nullptr, nullptr, nullptr);
  FrameGetPlacement(Box(3), &p3, nullptr, nullptr, nullptr);
  EXPECT_LT(p3.y, p0.y);

  // A removal record is a single word, the index, with no data pointer behind it.
  const uintptr_t removed[1] = {3};
  FrameBroadcastMessage(UI_MSG_MISSION_SCORE_REMOVED, (void *)removed, nullptr);
  EXPECT_EQ(Box(3), 0u);
}

TEST_F(ScoreBoxTest, IconKindsWithoutAnImageShowNone) {
  const struct {
    uint32_t kind;
    bool icon;
  } cases[] = {{0, true},   {10, true},  {11, false}, {12, false}, {13, false}, {14, true},
               {15, false}, {16, true},  {17, true},  {18, false}, {40, false}};
  // All kinds go to the same box, so a hidden kind after a shown one, such as 11 after 10, also
  // proves that the old icon is taken away. 18 is the kind for no icon, and 40 lies past the end.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    Entry(1, 0, nullptr, Text(u"Red"), c.kind);
    EXPECT_EQ(FrameGetChild(Box(1), SCORE_BOX_ICON) != 0, c.icon);
  }
}

// Colours come from the server: one without alpha takes the style's own
// colour instead of reaching the text layout, which refuses it.
TEST_F(ScoreBoxTest, ColoursWithoutAlphaTakeTheStylesColour) {
  // Both colours have a zero top byte, so both texts must report 0, the value that stands for the
  // style's own colour.
  MissionCliScoreNotice notice = {0, 0, Text(u"7"), 0x00FF0000, Text(u"Red"), {0x0000FF00, 18, 1}};
  uintptr_t rec[2] = {0, (uintptr_t)&notice};
  FrameBroadcastMessage(UI_MSG_MISSION_SCORE, rec, nullptr);
  Steps();
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(Box(0), SCORE_BOX_VALUE)), 0u);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(Box(0), SCORE_BOX_NAME)), 0u);
  // An opaque colour in a later record replaces the fallback on the same text frame.
  Entry(0, 0, Text(u"7"), Text(u"Red"), 18);
  EXPECT_EQ(CtlTextGetColor(FrameGetChild(Box(0), SCORE_BOX_VALUE)), 0xFFFFFFFFu);
}

// The first record never flashes; a later changed name does, an unchanged
// one does not.
TEST_F(ScoreBoxTest, OnlyAChangedNameFlashes) {
  // The first entry creates the box and the later ones update it. The second changes only the
  // value, which must not flash; the third changes the name.
  Entry(0, 0, Text(u"1"), Text(u"Red"), 18);
  EXPECT_EQ(g_fakes.bursts, 0u);
  Entry(0, 0, Text(u"2"), Text(u"Red"), 18);
  EXPECT_EQ(g_fakes.bursts, 0u);
  Entry(0, 0, Text(u"2"), Text(u"Blue"), 18);
  EXPECT_EQ(g_fakes.bursts, 1u);
  EXPECT_NE(FrameGetChild(Box(0), SCORE_BOX_FLASH), 0u);
  // Without a value or name the children go.
  Entry(0, 0, nullptr, nullptr, 18);
  // A record is the whole state of the entry, so a text it leaves out is removed rather than kept
  // from the record before.
  EXPECT_EQ(FrameGetChild(Box(0), SCORE_BOX_VALUE), 0u);
  EXPECT_EQ(FrameGetChild(Box(0), SCORE_BOX_NAME), 0u);
}

// The burst is as high as two lines of the name, however many lines the
// name wraps to.
TEST_F(ScoreBoxTest, FlashIsSizedByTheNamesLineHeight) {
  // Text 8 must resolve to its parameter here, because this test depends on how the words
  // themselves wrap.
  m_table.Set(m_table.Language(), 8, u"%str1%");
  const char16_t *longName = Text(u"a name long enough to wrap over several lines of the box");
  Entry(0, 0, nullptr, Text(u"Red"), 18);
  Entry(0, 0, nullptr, longName, 18);
  // Table updates and rig steps alternate, so that the name is resolved and laid out before it is
  // measured.
  for (int i = 0; i < 10; ++i) {
    m_table.Update(16);
    Steps(1);
  }
  ASSERT_EQ(g_fakes.bursts, 1u);
  const uint32_t name = FrameGetChild(Box(0), SCORE_BOX_NAME);
  const float line = FrameGetFontHeight(name);
  ASSERT_GT(line, 0);
  FramePoint pos = {0, 0}, size = {0, 0};
  FrameGetPlacement(name, &pos, &size, nullptr, nullptr);
  // Without a wrapped name the test would prove nothing, as the line height and the height of the
  // frame would be the same.
  ASSERT_GT(size.y, 1.5f * line) << "the name should wrap";
  EXPECT_FLOAT_EQ(g_fakes.burstValue, 2 * line);
}

// With the icon art at hand every shown kind gets its picture, tinted by
// the team's colour; a team colour of 0 from the server leaves it untinted.
TEST_F(ScoreBoxTest, IconsComeFromTheArtForAnyTeamColour) {
  UiArtGenLoad(&m_files, "observegen", m_scratch.Native("art"));
  // The boxes' image list is made once, when their frame class starts, so the rig is restarted
  // with the art in place. The container is then made anew, and TearDown destroys this one.
  RestartWithEventProps();
  g_fakes = {};
  m_list = FrameCreate(m_parent, 0x300, 0, ScoreBoxListProc, nullptr, nullptr);
  FrameSetRect(m_list, {0, 0}, {466, 208});
  // Forgets the files opened so far, so that the check at the end counts only what the entries
  // cause.
  m_files.opens.clear();
  const uint32_t teams[] = {0, 1, 2, 1000};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(teams[i]);
    // The kinds are 0, 2, 4 and 6, all of them shown, each paired with a different team.
    Entry(i, 0, Text(u"3"), Text(u"Blue"), 2 * i, teams[i]);
    EXPECT_NE(FrameGetChild(Box((int32_t)i), SCORE_BOX_ICON), 0u);
  }
  Steps();
  EXPECT_EQ(Opened({332780}), std::set<uint32_t>{332780});
}

TEST_F(ScoreBoxTest, CountdownShowsWholeSeconds) {
  // 65900 ms must show as 65 seconds: the rest is cut off, not rounded.
  g_fakes.timerMs = 65900;
  Entry(2, SCORE_ENTRY_COUNTDOWN, nullptr, nullptr, 18);
  const uint32_t clock = FrameGetChild(Box(2), SCORE_BOX_COUNTDOWN);
  ASSERT_NE(clock, 0u);
  // Reads the coded text back from the countdown frame; an empty array is taken as an empty
  // string.
  auto shown = [&] {
    TArray<char16_t> text;
    CtlTextGetCodedText(clock, &text);
    return std::u16string(text.Count() ? text.Ptr() : u"");
  };
  EXPECT_EQ(shown(), std::u16string(ConstTimeFormatDuration(65)));
  g_fakes.timerMs = 64100;
  // The run has to outlast the half-second countdown timer, whose tick picks up the new time:
  // 64100 ms shows as 64 seconds.
  m_rig->Run(600, 20);
  PropContextSet(s_eventProps);
  EXPECT_EQ(shown(), std::u16string(ConstTimeFormatDuration(64)));
  // The same entry without the countdown flag must take the clock away.
  Entry(2, 0, nullptr, nullptr, 18);
  EXPECT_EQ(FrameGetChild(Box(2), SCORE_BOX_COUNTDOWN), 0u);
}

// ---- Chart ------------------------------------------------------------------------------

class ScoreHistoryTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
  }
};

TEST_F(ScoreHistoryTest, ScrollIsEvenAndTheLabelCacheStaysNearTheView) {
  // The create value is passed by address and picks the score kind.
  uint32_t kind = 1;
  const uint32_t chart = FrameCreate(m_parent, 0, 0, ScoreHistoryProc, &kind, nullptr);
  FrameSetRect(chart, {0, 0}, {512, 256});
  Steps();
  ScoreHistoryState s = {};
  ASSERT_TRUE(ScoreHistoryGetState(chart, &s));
  EXPECT_EQ(s.scoreKind, 1u);
  EXPECT_EQ(s.seriesCount, 0u);
  // An odd scroll is rounded down to an even one, 77 to 76.
  FrameSendMessage(chart, SCORE_MSG_SET_SCROLL, (void *)(uintptr_t)77, nullptr);
  ASSERT_TRUE(ScoreHistoryGetState(chart, &s));
  // The first label is 76 rounded down to a multiple of 32, which is 64, and (608 - 64) / 32 gives
  // 17 labels.
  EXPECT_EQ(s.scroll, 76u);
  // 512 wide: the labels at 64, 96, ... below 64 + 512 + 32.
  EXPECT_EQ(s.labelCount, 17u);
  // Panning through an hour keeps only the labels near the view.
  for (uint32_t x = 0; x < 3840 * 4; x += 64)
    FrameSendMessage(chart, SCORE_MSG_SET_SCROLL, (void *)(uintptr_t)x, nullptr);
  // The 240 steps of 64 each uncover two more labels, so a cache that dropped nothing would hold
  // several hundred by now.
  ASSERT_TRUE(ScoreHistoryGetState(chart, &s));
  EXPECT_LE(s.labelCacheCount, 3 * s.labelCount + 2);
  FrameDestroy(chart);
}

// ---- Window and summary -------------------------------------------------------------------

class ScoreChartTest : public ScoreBoxTest {
protected:
  // The steps matter because the tests read the chart's state and the scroll range straight
  // afterwards.
  uint32_t OpenWindow() {
    const uint32_t w = FrameCreate(m_parent, 0, 9, ScoreChartProc, nullptr, nullptr);
    FrameSetRect(w, {0, 0}, {520, 320});
    Steps();
    return w;
  }
  // Plays a notification as if the window's own child had sent it. Child 0 is the chart, 1 the
  // kind list and 2 the scroll bar.
  static void Notify(uint32_t window, int32_t code, uint32_t notifyId, uintptr_t value) {
    FrameNotifyParent(FrameGetChild(window, code), notifyId, (void *)value, nullptr);
  }
  static ScoreHistoryState Chart(uint32_t window) {
    ScoreHistoryState s = {};
    EXPECT_TRUE(ScoreHistoryGetState(FrameGetChild(window, 0), &s));
    return s;
  }
};

// The chosen kind outlives the window; the view follows new data only
// while it sits at the end.
TEST_F(ScoreChartTest, KindIsKeptAndTheViewFollowsTheEnd) {
  uint32_t w = OpenWindow();
  EXPECT_EQ(Chart(w).scoreKind, 2u);
  // The list's value is an item position, not a kind: position 2 stands for kind 1.
  Notify(w, 1, 6, 2);  // the third item: kind 1
  EXPECT_EQ(Chart(w).scoreKind, 1u);
  FrameDestroy(w);
  EXPECT_EQ(ScoreChartGetLastKind(), 1u);
  w = OpenWindow();
  EXPECT_EQ(Chart(w).scoreKind, 1u);

  const uint32_t bar = FrameGetChild(w, 2);
  // An extent of 100 gives a range up to 132, one label distance of 32 more. The view sat at the
  // end before, so it moves along to the new end.
  Notify(w, 0, SCORE_NOTIFY_EXTENT, 100);
  CtlScrollRange range = {};
  CtlScrollGetRange(bar, &range);
  EXPECT_EQ(range.max, 132);
  EXPECT_GE(Chart(w).scroll, 100u);
  // Scrolled back, the view stays while the range grows.
  Notify(w, 2, CTL_SCROLL_NOTIFY_POSITION, 0);
  EXPECT_EQ(Chart(w).scroll, 0u);
  Notify(w, 0, SCORE_NOTIFY_EXTENT, 300);
  CtlScrollGetRange(bar, &range);
  EXPECT_EQ(range.max, 332);
  EXPECT_EQ(Chart(w).scroll, 0u);
  // One line of the scroll bar is 32 units, the distance between two labels.
  Notify(w, 2, CTL_SCROLL_NOTIFY_LINE_NEXT, 0);
  EXPECT_EQ(Chart(w).scroll, 32u);
  FrameDestroy(w);
}

TEST_F(ScoreChartTest, SummaryFlashesOnlyTheSideThatChanged) {
  // The summary's children are the two side texts 0 and 1, their flashes 2 and 3, and the single
  // text 4.
  const uint32_t s = FrameCreate(m_parent, SCORE_SUMMARY_STYLE, SCORE_SUMMARY_CODE,
                                 ScoreSummaryProc, nullptr, nullptr);
  FrameSetRect(s, {0, 300}, {400, 60});
  auto send = [&](uint32_t c1, const char16_t *t1, uint32_t c2, const char16_t *t2) {
    CharCliChatTwoTexts rec = {c1, t1, c2, t2, 0};
    FrameSendMessage(s, SCORE_MSG_SUMMARY, &rec, nullptr);
    Steps();
  };
  // The first record only fills the texts in, so it must not flash although both sides are new.
  send(1, Text(u"10"), 2, Text(u"20"));
  EXPECT_EQ(g_fakes.bursts, 0u);
  send(1, Text(u"10"), 2, Text(u"21"));
  EXPECT_EQ(g_fakes.bursts, 1u);
  // Only the second side went from 20 to 21, so flash 3 exists and flash 2 does not.
  EXPECT_EQ(FrameGetChild(s, 2), 0u);
  EXPECT_NE(FrameGetChild(s, 3), 0u);
  // One-sided: the side texts go, a single text shows.
  send(0, Text(u"Alone"), 0, nullptr);
  EXPECT_EQ(FrameGetChild(s, 0), 0u);
  EXPECT_EQ(FrameGetChild(s, 1), 0u);
  EXPECT_NE(FrameGetChild(s, 4), 0u);
  // Back to two sides: both come back beside the single text, which stays.
  send(1, Text(u"1"), 2, Text(u"2"));
  EXPECT_NE(FrameGetChild(s, 0), 0u);
  EXPECT_NE(FrameGetChild(s, 1), 0u);
  EXPECT_NE(FrameGetChild(s, 4), 0u);
  FramePoint desired = {};
  FrameMeasure(&desired, s, {400, 600});
  EXPECT_GT(desired.y, 0);
  FrameDestroy(s);
}

}  // namespace
