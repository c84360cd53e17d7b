/*
 * Exercises the network status indicator and the clock through real frames, with their data
 * sources replaced by a table of fakes. Each test sets fields of g_net, lets drawn frames or a
 * forced timer carry the values into the control, then reads back icon, tooltip text or clock
 * text. The fixture installs the fakes and short text patterns before a test and restores the real
 * services afterwards. Because tracking and enabling are program-wide, it also resets them between
 * tests.
 */
#include "yv/ui/controls/uidnstat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/os/exe/exeaddr.h"
#include "base/os/ostime.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/frame/frtip.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"

namespace {

// What the fake services report, plus counts of begin and end calls, which let tests check that
// tracking starts and stops once.
struct FakeNet {
  uint32_t last = 0, average = 0;
  bool busy = false;
  uint32_t bytes = 0;
  int begins = 0, ends = 0;
  uint8_t key[24] = {};
  uint64_t local = 0, server = 0;
  uint32_t format = TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS;
} g_net;

// Matched to the service table by position, like the real one. The lambdas capture nothing, so
// they convert to plain function pointers. The constant counter of 16 makes the first tooltip line
// read "frame 16".
const UiCtlDnStatServices FAKE = {
    [](uint32_t *last, uint32_t *average) {
      *last = g_net.last;
      *average = g_net.average;
    },
    [] { return g_net.busy; },
    [] { ++g_net.begins; },
    [] { ++g_net.ends; },
    [] { return g_net.bytes; },
    [](uint32_t, uint32_t) { return (uint64_t)16; },
    [](uint8_t key[24]) { memcpy(key, g_net.key, 24); },
    [] { return g_net.server; },
    [] { return g_net.local; },
    [] { return g_net.format; },
};

class UiDnStatTest : public UiCtlTest {
protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, as the steps between use what it
    // provides.
    UiCtlTest::SetUp();
    RestartWithEventProps();
    UiCtlDnStatSetServices(&FAKE);
    // Tracking is program-wide: end what an earlier indicator began.
    DnStatEnable(false);
    DnStatEnable(true);
    // Reset after the disable call above, which may count an end in g_net if an earlier test left
    // tracking on.
    g_net = FakeNet();
    // The line break prints as a bar, so the two breaks between tooltip sections show up as "||"
    // in the expected strings.
    m_table.Set(0, 2, u"|");
    m_table.Set(0, 8, u"%str1%");
    m_table.Set(0, 47357, u"frame %num1%");
    m_table.Set(0, 47339, u"ping %num1%/%num2%");
    m_table.Set(0, 47338, u"server %str1%");
    m_table.Set(0, 47336, u"%num1% KB");
    m_table.Set(0, 47337, u"%num1%.%num2% MB");
  }
  void TearDown() override {
    // A test may leave the indicator disabled, and that state outlives its frame.
    DnStatEnable(true);
    UiCtlDnStatSetServices(nullptr);
    UiCtlTest::TearDown();
  }
  std::u16string Tip(uint32_t frame) {
    const char16_t *tip = UiCtlDnStatGetTooltip(frame);
    return tip ? m_table.Format(tip, 0) : u"";
  }
  // Drawn frames of 16 ms for about that long.
  void Run(uint32_t ms) { Steps((int)(ms / 16)); }
  // The once-a-second update, now.
  void Timer(uint32_t frame) {
    // Replaces the pending one-second timer by one that is due at once; the single step then
    // delivers it.
    FrameKillTimer(frame, 0);
    FrameSetTimer(frame, 0, 0);
    Steps(1);
  }
  static bool IconShown(uint32_t frame) {
    return FrameIsShown(FrameGetChild(frame, UI_DNSTAT_CHILD_DOWNLOAD));
  }
};

// The cases sit on both sides of each limit. Averages that disagree with the last ping, such as
// 250 with 10, show that the last one alone picks the level.
TEST_F(UiDnStatTest, PingChoosesTheIconAndTheTooltipLine) {
  uint32_t frame = FrameCreate(m_parent, 0, 1, UiCtlDnStatProc, nullptr, UI_DNSTAT_FORM_NAME);
  // Before the first timer message no ping has been fetched, so there is neither a quality nor a
  // ping line.
  EXPECT_EQ(UiCtlDnStatGetQuality(frame), (uint32_t)UI_DNSTAT_QUALITY_NONE);
  EXPECT_EQ(Tip(frame), u"frame 16");
  const struct {
    uint32_t last, average, quality;
    std::u16string tip;
  } CASES[] = {
      {249, 300, UI_DNSTAT_QUALITY_GOOD, u"frame 16||ping 249/300"},
      {250, 10, UI_DNSTAT_QUALITY_FAIR, u"frame 16||ping 250/10"},
      {749, 749, UI_DNSTAT_QUALITY_FAIR, u"frame 16||ping 749/749"},
      {750, 100, UI_DNSTAT_QUALITY_POOR, u"frame 16||ping 750/100"},
      {0, 0, UI_DNSTAT_QUALITY_NONE, u"frame 16"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.last);
    g_net.last = c.last;
    g_net.average = c.average;
    Timer(frame);
    EXPECT_EQ(UiCtlDnStatGetQuality(frame), c.quality);
    EXPECT_EQ(Tip(frame), c.tip);
    EXPECT_TRUE(FrameHasTooltip(frame));
  }
  FrameDestroy(frame);
}

// Covers the switch of units at 1,024,000 and the cut-off division: 1,023,999 / 1,024 is just
// under 1,000 and reads 999.
TEST_F(UiDnStatTest, BytesAreKilobytesOrMegabytesWithOneDecimal) {
  const struct {
    uint32_t bytes;
    std::u16string text;
  } CASES[] = {
      {1023999, u"999 KB"}, {1024, u"1 KB"},       {2048000, u"2.0 MB"},
      {1024000, u"1.0 MB"}, {1126399, u"1.0 MB"}, {1126400, u"1.1 MB"},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(m_table.Format(UiCtlDnStatFormatBytes(c.bytes), 0), c.text);
  }
}

TEST_F(UiDnStatTest, PendingServerAddressJoinsTheTooltip) {
  NetAddress addr = {};
  ASSERT_TRUE(AddrFromString(&addr, u"10.1.2.3", 6112));
  // Filled in before the frame exists, because the tooltip is first built during creation and the
  // test does not wait for a timer.
  memcpy(g_net.key, &addr, sizeof addr);
  uint32_t frame = FrameCreate(m_parent, 0, 1, UiCtlDnStatProc, nullptr, nullptr);
  EXPECT_EQ(Tip(frame), u"frame 16||server 10.1.2.3");
  FrameDestroy(frame);
}

TEST_F(UiDnStatTest, DownloadIconLingersThreeSecondsAfterTheLastChange) {
  uint32_t frame = FrameCreate(m_parent, 0, 1, UiCtlDnStatProc, nullptr, nullptr);
  EXPECT_FALSE(IconShown(frame));
  // Idle frames must not start tracking, even though the tick runs on each of them.
  Run(500);
  EXPECT_FALSE(IconShown(frame));
  EXPECT_EQ(g_net.begins, 0);

  g_net.busy = true;
  Run(500);
  EXPECT_TRUE(IconShown(frame));
  EXPECT_EQ(g_net.begins, 1);
  g_net.bytes = 2048000;
  // One tick is enough: it sees the count go from 0 to 2,048,000 and rebuilds the tooltip without
  // waiting for the timer.
  Steps(1);
  EXPECT_EQ(Tip(frame), u"frame 16||2.0 MB");

  // The download finishes: the icon stays until 3 s have passed since the
  // last change, then hides and the tracking ends once.
  g_net.busy = false;
  // 2700 / 16 gives 168 frames, or 2,688 ms, still inside the three seconds.
  Run(2700);
  EXPECT_TRUE(IconShown(frame));
  EXPECT_EQ(g_net.ends, 0);
  // Another 37 frames bring the total to 3,280 ms, past the limit.
  Run(600);
  EXPECT_FALSE(IconShown(frame));
  EXPECT_EQ(g_net.ends, 1);
  // Further idle time must not produce a second end call.
  Run(1000);
  EXPECT_EQ(g_net.ends, 1);
  EXPECT_EQ(g_net.begins, 1);
  FrameDestroy(frame);
}

TEST_F(UiDnStatTest, DisablingEndsTheTrackingAndHidesTheIcon) {
  uint32_t frame = FrameCreate(m_parent, 0, 1, UiCtlDnStatProc, nullptr, nullptr);
  g_net.busy = true;
  Steps(2);
  ASSERT_TRUE(IconShown(frame));
  DnStatEnable(false);
  // The end call comes from DnStatEnable itself, before any frame is drawn; the icon needs the
  // ticks that follow.
  EXPECT_EQ(g_net.ends, 1);
  Steps(2);
  EXPECT_FALSE(IconShown(frame));
  // The download is still busy here, so a second begin would mean that the disabled state was
  // ignored.
  EXPECT_EQ(g_net.begins, 1);
  FrameDestroy(frame);
}

// With both the 24-hour and the AM/PM flag set, the 24-hour one is expected to win, and no flags
// give none.
TEST_F(UiDnStatTest, ClockFormatFollowsTheSystemTimeFormat) {
  const struct {
    uint32_t os, clock;
  } CASES[] = {
      {TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS,
       CONST_TIME_CLOCK_24 | CONST_TIME_CLOCK_TWO_DIGIT_HOUR},
      {TIME_FORMAT_AM_PM, CONST_TIME_CLOCK_AM_PM},
      {TIME_FORMAT_24_HOUR | TIME_FORMAT_AM_PM, CONST_TIME_CLOCK_24},
      {0, 0},
  };
  for (const auto &c : CASES)
    EXPECT_EQ(UiCtlClockFormatFlags(c.os), c.clock) << c.os;
}

TEST_F(UiDnStatTest, ClockShowsTheModesTimeAndRedrawsAtOnceOnTheNotice) {
  g_net.local = 0x01D0000000000000ull;
  g_net.server = 0x01D1000000000000ull;
  g_net.format = TIME_FORMAT_AM_PM;
  // Starts with the clock off, so the first case is a real change of the preference. The order 1,
  // 2, 0 keeps it so for the later cases.
  PrefSetValue(UI_CLOCK_PREF_MODE, 0);
  uint32_t clock = FrameCreate(m_parent, 0, 2, UiCtlClockProc, nullptr, UI_CLOCK_FORM_NAME);
  FrameSetRect(clock, {10, 10}, {80, 20});
  uint32_t text = FrameGetChild(clock, UI_CLOCK_CHILD_TEXT);
  ASSERT_NE(text, 0u);
  TArray<char16_t> coded;
  const struct {
    uint32_t mode;
    bool shown;
    uint64_t time;
    uint32_t flags;
  } CASES[] = {
      {1, true, g_net.local, CONST_TIME_CLOCK_AM_PM},
      {2, true, g_net.server, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_UTC},
      {0, false, 0, 0},
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.mode);
    // Two drawn frames are far less than the clock's second.
    PrefSetValue(UI_CLOCK_PREF_MODE, c.mode);
    Steps(2);
    EXPECT_EQ(FrameIsShown(text), c.shown);
    // A hidden clock does not have its text replaced, so there is nothing to compare.
    if (!c.shown)
      continue;
    CtlTextGetCodedText(text, &coded);
    // Both sides become strings so that the characters are compared, not the pointers.
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(ConstTimeFormatClock(c.time, c.flags)));
  }
  FrameDestroy(clock);
}

}  // namespace
