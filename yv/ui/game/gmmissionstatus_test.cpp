#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmmission.h"

namespace {

struct MsFakes {
  uint32_t countdownMs = 0;
  bool leader = false;
  bool active = false;
  bool ownParty = true;
  uint32_t mapKind = MISSION_MAP_OUTPOST;
  uint32_t missionType = 1;
  PartyCliPlayer leaderPlayer = {77, 0, 0};
  bool hasLeader = true;
  uint32_t starts = 0;
};
MsFakes g_ms;

const GmMissionServices MS_FAKES = {
    [] { return 1u; },
    [] { return g_ms.mapKind; },
    [] { return g_ms.missionType; },
    [](uint32_t *ms) {
      *ms = g_ms.countdownMs;
      return true;
    },
    nullptr,
    [] { return g_ms.ownParty; },
    [] { return g_ms.leader; },
    [] { return g_ms.active; },
    [](uint32_t party, uint32_t index) -> PartyCliPlayer * {
      return party == 0 && index == 0 && g_ms.hasLeader ? &g_ms.leaderPlayer : nullptr;
    },
    [](uint32_t player) {
      return player == 77 ? TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Leader", 0u) : nullptr;
    },
    [] { ++g_ms.starts; },
};

std::u16string MsCoded(const char16_t *coded) {
  return coded ? coded : u"";
}

// Counts the timer messages of a button: a flashing button toggles its
// label on timer 0.
uint32_t g_msFlashTicks;
int32_t MsFlashSpyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_TIMER && param && ((const FrameTimerMsg *)param)->timerId == 0)
    ++g_msFlashTicks;
  return FrameDefProc(hdr, param, extra);
}

class GmMissionStatusTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_ms = {};
    m_old = GmMissionSetServices(&MS_FAKES);
    m_status = FrameCreate(m_parent, 0, 85, GmMissionStatusProc, nullptr, nullptr);
    FrameSetRect(m_status, {200, 300}, {400, 300});
    Steps();
  }
  void TearDown() override {
    FrameDestroy(m_status);
    GmMissionSetServices(m_old);
    UiCtlTest::TearDown();
  }
  void Run(uint32_t ms) {
    m_rig->Run(ms, 20);
    PropContextSet(s_eventProps);
  }
  static void Redirect(const char16_t *text, uintptr_t leader, uintptr_t seconds) {
    uintptr_t rec[3] = {(uintptr_t)text, leader, seconds};
    FrameBroadcastMessage(GM_MSG_PARTY_REDIRECT, rec, nullptr);
  }
  static void Queue(const char16_t *text, uintptr_t flags, uintptr_t context, uintptr_t seconds) {
    uintptr_t rec[4] = {(uintptr_t)text, flags, context, seconds};
    FrameBroadcastMessage(GM_MSG_TOURN_QUEUE, rec, nullptr);
  }
  static const char16_t *Text(const char16_t *literal) {
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, literal, 0u);
  }
  uint32_t Entry(int32_t code) const { return FrameGetChild(m_status, code); }
  static std::u16string ClockText(uint32_t entry) {
    TArray<char16_t> text;
    CtlTextGetCodedText(FrameGetChild(entry, GM_MISSION_ENTRY_CLOCK), &text);
    return text.Count() ? text.Ptr() : u"";
  }
  static std::u16string Duration(uint32_t seconds) { return MsCoded(ConstTimeFormatDuration(seconds)); }
  bool ScoreShown() const { return FrameIsShown(FrameGetChild(m_status, GM_MISSION_STATUS_SCORE)); }
  // Whether a button flashes over the next second.
  bool Flashes(uint32_t button) {
    FrameAddClass(button, MsFlashSpyProc, 0);
    g_msFlashTicks = 0;
    Run(1000);
    return g_msFlashTicks > 0;
  }

  const GmMissionServices *m_old = nullptr;
  uint32_t m_status = 0;
};

// A redirect of 45 s with the leader flag: a countdown with the start
// button of the leader, on the tooltip skin, hiding the score box. Without
// the mission's own start button nothing blinks at 30 s.
TEST_F(GmMissionStatusTest, RedirectCountsDownWithTheLeadersButton) {
  EXPECT_TRUE(ScoreShown());
  Redirect(Text(u"Going to the arena"), 1, 45);
  const uint32_t entry = Entry(GM_MISSION_STATUS_REDIRECT);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(ScoreShown());
  EXPECT_TRUE(FrameHasClass(entry, UiCtlTipProc));
  EXPECT_EQ(ClockText(entry), Duration(45));
  const uint32_t enter = FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_ENTER);
  ASSERT_TRUE(enter);
  EXPECT_FALSE(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_START));
  EXPECT_FALSE(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_TOURN));
  Run(16000);
  EXPECT_EQ(ClockText(entry), Duration(29));
  // The buttons were not rebuilt, and the one there does not flash.
  EXPECT_EQ(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_ENTER), enter);
  EXPECT_FALSE(Flashes(enter));
  // Without the leader flag: no button.
  Redirect(Text(u"Going to the arena"), 0, 45);
  EXPECT_FALSE(FrameGetChild(Entry(GM_MISSION_STATUS_REDIRECT), GM_MISSION_ENTRY_BUTTON_ENTER));
}

// A queue entry whose record flags are 1 is an alert: the mission's start
// button on a red background; the button blinks at 30 s and below, and
// stops when the clock stands above 30 s again.
TEST_F(GmMissionStatusTest, AlertQueueBlinksItsStartButtonFromThirtySeconds) {
  Queue(Text(u"Your match"), 1, 912, 32);
  uint32_t entry = Entry(GM_MISSION_STATUS_QUEUE);
  ASSERT_TRUE(entry);
  EXPECT_TRUE(FrameHasClass(entry, UiCtlTipProc));
  uint32_t start = FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_START);
  ASSERT_TRUE(start);
  EXPECT_FALSE(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_ENTER));
  EXPECT_FALSE(Flashes(start));  // 31 s left
  Run(1000);                     // 30 s
  start = FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_START);
  ASSERT_TRUE(start);
  EXPECT_TRUE(Flashes(start));
  // The queue reports a new time: above 30 s the button is steady again.
  Queue(Text(u"Your match"), 1, 912, 40);
  entry = Entry(GM_MISSION_STATUS_QUEUE);
  EXPECT_FALSE(Flashes(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_START)));

  // Its button starts the mission of the context value.
  static uint32_t s_started;
  s_started = 0;
  uint32_t listener = FrameCreate(
      m_parent, 0, 7,
      [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
        if (hdr->msgId == GM_MSG_MISSION_START && param)
          s_started = (uint32_t)*(const uintptr_t *)param;
        return FrameDefProc(hdr, param, extra);
      },
      nullptr, nullptr);
  FrameRegisterMessage(listener, GM_MSG_MISSION_START);
  CtlBtnClick(FrameGetChild(entry, GM_MISSION_ENTRY_BUTTON_START));
  EXPECT_EQ(s_started, 912u);
  FrameDestroy(listener);
}

// The clock shows the rounded seconds; a countdown stops at 0:00 and keeps
// ticking there.
TEST_F(GmMissionStatusTest, ClockShowsRoundedSecondsAndStopsAtZero) {
  const struct {
    uint32_t ms;
    uint32_t shown;
  } cases[] = {{61499, 61}, {61500, 62}, {3600000, 3600}, {400, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ms);
    g_ms.countdownMs = c.ms;
    MissionCliClockNotice notice = {1, 0, Text(u"Mission")};
    FrameBroadcastMessage(UI_MSG_MISSION_CLOCK, &notice, nullptr);
    EXPECT_EQ(ClockText(Entry(GM_MISSION_STATUS_CLOCK)), Duration(c.shown));
  }
  // Text only: no clock at all.
  MissionCliClockNotice textOnly = {1, 1, Text(u"Mission")};
  FrameBroadcastMessage(UI_MSG_MISSION_CLOCK, &textOnly, nullptr);
  EXPECT_FALSE(FrameGetChild(Entry(GM_MISSION_STATUS_CLOCK), GM_MISSION_ENTRY_CLOCK));
  FrameBroadcastMessage(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_CLOCK));

  Redirect(Text(u"Soon"), 0, 2);
  const uint32_t entry = Entry(GM_MISSION_STATUS_REDIRECT);
  Run(3000);
  EXPECT_EQ(ClockText(entry), Duration(0));
  Run(3000);
  EXPECT_EQ(ClockText(entry), Duration(0));
}

// The leader's start button on the mission clock: in an outpost, outside
// mission type 4, for the leader of an own party.
TEST_F(GmMissionStatusTest, MissionClockOffersTheLeaderTheStart) {
  const struct {
    uint32_t mapKind, missionType;
    bool ownParty, leader, button;
  } cases[] = {{MISSION_MAP_OUTPOST, 1, true, true, true},
               {MISSION_MAP_OUTPOST, 4, true, true, false},
               {MISSION_MAP_OUTPOST, 1, false, true, false},
               {MISSION_MAP_OUTPOST, 1, true, false, false},
               {MISSION_MAP_OUTPOST + 1, 1, true, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.mapKind) + " " + std::to_string(c.missionType) + " " +
                 std::to_string(c.ownParty) + std::to_string(c.leader));
    g_ms.mapKind = c.mapKind;
    g_ms.missionType = c.missionType;
    g_ms.ownParty = c.ownParty;
    g_ms.leader = c.leader;
    MissionCliClockNotice notice = {0, 0, Text(u"Mission")};
    FrameBroadcastMessage(UI_MSG_MISSION_CLOCK, &notice, nullptr);
    EXPECT_EQ(FrameGetChild(Entry(GM_MISSION_STATUS_CLOCK), GM_MISSION_ENTRY_BUTTON_ENTER) != 0,
              c.button);
  }
}

// The score box shows while neither the redirect nor the queue entry does.
TEST_F(GmMissionStatusTest, RemovingTheLastEntryBringsTheScoreBoxBack) {
  // Taller than wide, the score boxes stack too.
  FrameSetRect(m_status, {200, 200}, {300, 400});
  Redirect(Text(u"Redirect"), 0, 0);
  Queue(Text(u"Queue"), 0, 0, 0);
  MissionCliClockNotice notice = {1, 1, Text(u"Mission")};
  FrameBroadcastMessage(UI_MSG_MISSION_CLOCK, &notice, nullptr);
  Steps();
  EXPECT_FALSE(ScoreShown());
  // All three stand stacked from the top: the redirect, the clock, the queue.
  FramePoint at[3], size[3];
  const int32_t order[3] = {GM_MISSION_STATUS_REDIRECT, GM_MISSION_STATUS_CLOCK,
                            GM_MISSION_STATUS_QUEUE};
  for (int i = 0; i < 3; ++i)
    FrameGetPlacement(Entry(order[i]), &at[i], &size[i], nullptr, nullptr);
  EXPECT_FLOAT_EQ(at[0].y + size[0].y, 400);
  EXPECT_FLOAT_EQ(at[1].y + size[1].y, at[0].y - 10);
  EXPECT_FLOAT_EQ(at[2].y + size[2].y, at[1].y - 10);

  Redirect(nullptr, 0, 0);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_REDIRECT));
  EXPECT_FALSE(ScoreShown());
  Queue(u"", 0, 0, 0);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_QUEUE));
  EXPECT_TRUE(ScoreShown());
  EXPECT_TRUE(Entry(GM_MISSION_STATUS_CLOCK));
}

// The leader's start button disables itself and asks the party once.
TEST_F(GmMissionStatusTest, StartRequestGoesOutOnce) {
  Redirect(Text(u"Ready"), 1, 0);
  const uint32_t enter = FrameGetChild(Entry(GM_MISSION_STATUS_REDIRECT),
                                       GM_MISSION_ENTRY_BUTTON_ENTER);
  ASSERT_TRUE(enter);
  CtlBtnClick(enter);
  EXPECT_FALSE(FrameIsEnabled(enter));
  CtlBtnClick(enter);
  EXPECT_EQ(g_ms.starts, 1u);
}

// Party members who do not lead are told that the party waits for its
// leader, by name.
TEST_F(GmMissionStatusTest, MembersWaitForTheirLeader) {
  TArray<char16_t> text;
  uintptr_t locked[1] = {1};
  FrameBroadcastMessage(GM_MSG_PARTY_MEMBER_LOCK, locked, nullptr);
  const uint32_t entry = Entry(GM_MISSION_STATUS_REDIRECT);
  ASSERT_TRUE(entry);
  CtlTextGetCodedText(FrameGetChild(entry, GM_MISSION_ENTRY_TEXT), &text);
  const std::u16string expected =
      MsCoded(TextEncodeIdArgs(59834, TEXT_PARAM_CODED_FIRST, Text(u"Leader"), 0u));
  EXPECT_EQ(std::u16string(text.Ptr()), expected);
  EXPECT_FALSE(FrameGetChild(entry, GM_MISSION_ENTRY_CLOCK));
  // The lock lifted: gone; the leader's button on the leader bar asks again.
  uintptr_t open[1] = {0};
  FrameBroadcastMessage(GM_MSG_PARTY_LOCK, open, nullptr);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_REDIRECT));
  FrameSendMessage(m_status, GM_MISSION_MSG_SET, (void *)1, nullptr);
  EXPECT_TRUE(Entry(GM_MISSION_STATUS_REDIRECT));
  // A party without players (the server's record) shows nothing.
  FrameSendMessage(m_status, GM_MISSION_MSG_SET, (void *)0, nullptr);
  g_ms.hasLeader = false;
  FrameSendMessage(m_status, GM_MISSION_MSG_SET, (void *)1, nullptr);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_REDIRECT));
  // The leader is not told.
  g_ms.hasLeader = true;
  g_ms.leader = true;
  FrameBroadcastMessage(GM_MSG_PARTY_MEMBER_LOCK, locked, nullptr);
  EXPECT_FALSE(Entry(GM_MISSION_STATUS_REDIRECT));
}

}  // namespace
