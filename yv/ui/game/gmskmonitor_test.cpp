#include "yv/ui/game/gmskmonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frfade.h"
#include "yv/agentview/avselect.h"
#include "yv/ui/game/controls/gmctlskcard_test.h"
#include "yv/ui/game/controls/gmctlskprogress.h"
#include "yv/ui/game/gmviewinput.h"

namespace {

constexpr uint32_t ME = 30, FOE = 31, OTHER = 32;

struct SkmFakes {
  uint32_t manual = FOE;
  uint32_t target = FOE;
  std::vector<std::string> requests;
  std::vector<uint32_t> recent;
  bool callKey = false;
};
SkmFakes g_skm;

const GmSkMonitorServices SKM_FAKES = {
    [] { return g_skm.manual; },
    [] { return g_skm.target; },
    [] { return ME; },
    [](uint32_t agent, uint32_t skill) {
      g_skm.requests.push_back(std::to_string(agent) + " " + std::to_string(skill));
    },
    [](uint32_t skill) { g_skm.recent.push_back(skill); },
};

class GmSkMonitorTest : public GmCtlCardTest {
protected:
  void SetUp() override {
    GmCtlCardTest::SetUp();
    g_skm = {};
    m_old = GmSkMonitorSetServices(&SKM_FAKES);
    static const GmViewInputHost KEYS = [] {
      GmViewInputHost h = {};
      h.callTargetKeyDown = [] { return g_skm.callKey; };
      return h;
    }();
    m_oldInput = GmViewInputSetHost(&KEYS);
    m_skill = GmCtlCardFindSkill([](const ConstSkill &) { return true; });
    m_skill2 = GmCtlCardFindSkill([this](const ConstSkill &s) { return s.id != m_skill; });
  }
  void TearDown() override {
    GmViewInputSetHost(m_oldInput);
    GmSkMonitorSetServices(m_old);
    GmCtlCardTest::TearDown();
  }
  static void Use(uint32_t msg, uint32_t agent, uint32_t skill, float seconds = 0) {
    GmSkUse use = {agent, skill, seconds};
    FrameBroadcastMessage(msg, &use, nullptr);
  }
  uint32_t Make(FrameProc proc, int32_t code) {
    uint32_t frame = FrameCreate(m_listener, 0, code, proc, nullptr, nullptr);
    FrameSetRect(frame, {100, 100}, {200, 50});
    Steps();
    return frame;
  }
  static uint32_t Sub(uint32_t monitor, uint32_t agent) {
    return FrameGetChild(monitor, CHILD_MONITOR_FIRST + (int32_t)agent);
  }
  void Run(uint32_t ms) {
    m_rig->Run(ms, 20);
    PropContextSet(s_eventProps);
  }

  const GmSkMonitorServices *m_old = nullptr;
  const GmViewInputHost *m_oldInput = nullptr;
  uint32_t m_skill = 0, m_skill2 = 0;
};

// The warm-up bar shows the controlled character's activations of 1.5 s
// and more; a completed one fades over a second, an interrupted one over
// two.
TEST_F(GmSkMonitorTest, WarmupShowsLongActivationsOfTheCharacter) {
  const uint32_t bar = Make(GmSkWarmupProc, 104);
  const struct {
    uint32_t agent;
    float seconds;
    bool shown;
  } cases[] = {{ME, 1.4f, false}, {ME, 1.5f, true}, {ME, 3, true}, {FOE, 3, false}};
  int32_t code = CHILD_FAST_BOOST_FIRST;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.agent) + " " + std::to_string(c.seconds));
    Use(GM_SK_MSG_ACTIVATING, c.agent, m_skill, c.seconds);
    const uint32_t icon = FrameGetChild(bar, code + 1);
    EXPECT_EQ(icon != 0, c.shown);
    if (!icon)
      continue;
    ++code;
    // No icon: the skill's name is on the bar.
    EXPECT_FALSE(FrameGetChild(icon, GM_CTL_SKILL_PROGRESS_CHILD_ICON));
    EXPECT_TRUE(FrameGetChild(icon, GM_CTL_SKILL_PROGRESS_CHILD_BAR));
  }
  // Endings go to the latest: interrupted, it fades over two seconds. The
  // earlier one goes a second after its bar ran full.
  const uint32_t early = FrameGetChild(bar, CHILD_FAST_BOOST_FIRST + 1);
  const uint32_t late = FrameGetChild(bar, CHILD_FAST_BOOST_FIRST + 2);
  Use(GM_SK_MSG_INTERRUPTED, ME, m_skill);
  Use(GM_SK_MSG_COMPLETED, ME, m_skill);  // nothing runs now
  Run(1200);
  EXPECT_TRUE(FrameIsValid(early));
  EXPECT_TRUE(FrameIsValid(late));
  Run(1000);
  EXPECT_FALSE(FrameIsValid(late));
  EXPECT_TRUE(FrameIsValid(early));
  Run(500);
  EXPECT_FALSE(FrameIsValid(early));
  // Completed, it fades over one second.
  Use(GM_SK_MSG_ACTIVATING, ME, m_skill2, 4);
  const uint32_t done = FrameGetChild(bar, CHILD_FAST_BOOST_FIRST + 4);
  ASSERT_TRUE(done);
  Run(300);
  Use(GM_SK_MSG_COMPLETED, ME, m_skill2);
  EXPECT_TRUE(FrameIsFading(done));
  Run(1100);
  EXPECT_FALSE(FrameIsValid(done));
}

// The bar is 8 % of the width high, at least 20 and at most the offer.
TEST_F(GmSkMonitorTest, WarmupHeightFollowsTheWidth) {
  const uint32_t bar = Make(GmSkWarmupProc, 104);
  const struct {
    FramePoint offer, wanted;
  } cases[] = {{{1000, 200}, {1000, 80}}, {{100, 200}, {100, 20}}, {{1000, 50}, {1000, 50}},
               {{1000, 10}, {1000, 20}}};
  for (const auto &c : cases) {
    FramePoint wanted = {0, 0};
    FrameMeasure(&wanted, bar, c.offer);
    EXPECT_FLOAT_EQ(wanted.x, c.wanted.x) << c.offer.x << " " << c.offer.y;
    EXPECT_FLOAT_EQ(wanted.y, c.wanted.y) << c.offer.x << " " << c.offer.y;
  }
}

// Every agent gets a sub-frame; only the manual target's shows, and a new
// target swaps them with 0.1 s fades. A view that goes takes its sub-frame.
TEST_F(GmSkMonitorTest, TheManualTargetsSubFrameShows) {
  const uint32_t monitor = Make(GmSkMonitorProc, 102);
  Use(GM_SK_MSG_ACTIVATING, OTHER, m_skill, 2);
  Use(GM_SK_MSG_INSTANT, FOE, m_skill);
  const uint32_t other = Sub(monitor, OTHER), foe = Sub(monitor, FOE);
  ASSERT_TRUE(other && foe);
  EXPECT_FLOAT_EQ(FrameGetOpacity(other), 0);
  EXPECT_FLOAT_EQ(FrameGetOpacity(foe), 1);
  // The new sub-frame was handed the message it missed.
  EXPECT_TRUE(FrameGetChild(other, CHILD_WARMUP_FIRST));
  EXPECT_TRUE(FrameGetChild(foe, CHILD_FAST_BOOST_FIRST));
  // The target is the foe: its skills go to the help guide.
  EXPECT_EQ(g_skm.recent, (std::vector<uint32_t>{m_skill}));

  UiMsgTargetsChanged targets = {OTHER, 1, 0, 0, OTHER, 1};
  FrameBroadcastMessage(GM_SK_MSG_TARGETS, &targets, nullptr);
  EXPECT_TRUE(FrameIsFading(other));
  EXPECT_TRUE(FrameIsFading(foe));
  Run(300);
  EXPECT_FLOAT_EQ(FrameGetOpacity(other), 1);
  EXPECT_FLOAT_EQ(FrameGetOpacity(foe), 0);
  // Targets that cannot be agents of the monitor leave it as it is.
  targets.manual = 0xFFFFFF;
  FrameBroadcastMessage(GM_SK_MSG_TARGETS, &targets, nullptr);
  EXPECT_FALSE(FrameIsFading(other));
  for (uint32_t agent : {0u, 0xFFFFFFu, 0xFFFFFFFFu})
    Use(GM_SK_MSG_INSTANT, agent, m_skill);
  uint32_t subs = 0;
  for (uint32_t c = FrameGetRelative(monitor, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(monitor, FRAME_RELATION_NEXT_CHILD, c))
    ++subs;
  EXPECT_EQ(subs, 2u);

  FrameBroadcastMessage(GM_SK_MSG_AGENT_GONE, (void *)(uintptr_t)OTHER, nullptr);
  EXPECT_FALSE(Sub(monitor, OTHER));
  EXPECT_TRUE(Sub(monitor, FOE));
}

// An activation's icon keeps its code while the next starts; the end goes
// to the newest. Icons fade five seconds after their time.
TEST_F(GmSkMonitorTest, IconsRunTheirCourse) {
  const uint32_t monitor = Make(GmSkMonitorProc, 102);
  Use(GM_SK_MSG_ACTIVATING, FOE, m_skill, 2);
  const uint32_t sub = Sub(monitor, FOE);
  const uint32_t first = FrameGetChild(sub, CHILD_WARMUP_FIRST);
  ASSERT_TRUE(first);
  Use(GM_SK_MSG_ACTIVATING, FOE, m_skill2, 3);
  EXPECT_EQ(FrameGetChild(sub, CHILD_WARMUP_FIRST), first);
  const uint32_t second = FrameGetChild(sub, CHILD_WARMUP_FIRST + 1);
  ASSERT_TRUE(second);
  Use(GM_SK_MSG_INSTANT, FOE, m_skill);
  const uint32_t instant = FrameGetChild(sub, CHILD_FAST_BOOST_FIRST);
  ASSERT_TRUE(instant);
  // Completed: the current code moves on, so the next activation does not
  // reuse the second's.
  Use(GM_SK_MSG_COMPLETED, FOE, m_skill2);
  Use(GM_SK_MSG_ACTIVATING, FOE, m_skill, 1);
  EXPECT_TRUE(FrameGetChild(sub, CHILD_WARMUP_FIRST + 2));
  Steps();
  // Laid out: activations fill the sub-frame, instant uses sit half an
  // icon right and below.
  EXPECT_FLOAT_EQ(RectOf(first).x0, 0);
  EXPECT_FLOAT_EQ(RectOf(instant).x0, 25);
  EXPECT_FLOAT_EQ(RectOf(instant).y0, -25);

  Run(4800);
  EXPECT_FLOAT_EQ(FrameGetOpacity(instant), 1);
  Run(400);
  EXPECT_TRUE(FrameIsFading(instant));
  Run(1500);  // 6.75 s: the instant use went; the first (2 s) stays until 7 s
  EXPECT_FALSE(FrameGetChild(sub, CHILD_FAST_BOOST_FIRST));
  EXPECT_TRUE(FrameIsFading(FrameGetChild(sub, CHILD_WARMUP_FIRST + 2)));  // 1 s: since 6 s
  EXPECT_FLOAT_EQ(FrameGetOpacity(first), 1);
  Run(400);
  EXPECT_TRUE(FrameIsFading(first));
  EXPECT_FLOAT_EQ(FrameGetOpacity(second), 1);
  Run(2000);
  EXPECT_FALSE(FrameGetChild(sub, CHILD_WARMUP_FIRST));
  EXPECT_FALSE(FrameGetChild(sub, CHILD_WARMUP_FIRST + 1));
}

// A click on an icon with the call-target key held calls the skill out.
TEST_F(GmSkMonitorTest, CallTargetClickCallsTheSkillOut) {
  FramePoint screen;
  FrameGetScreenSize(&screen);
  FrameSetRect(m_listener, {0, 0}, screen);
  const uint32_t monitor = Make(GmSkMonitorProc, 102);
  FrameSetRect(monitor, {100, 100}, {60, 60});
  Use(GM_SK_MSG_ACTIVATING, FOE, m_skill, 2);
  Steps();
  const WinPoint p = m_rig->UiToPixel(130 / screen.x, 150 / screen.y);
  for (bool key : {false, true}) {
    g_skm.callKey = key;
    m_rig->ButtonDown(0, p.x, p.y);
    m_rig->ButtonUp(0, p.x, p.y);
    Steps(1);
  }
  EXPECT_EQ(g_skm.requests, (std::vector<std::string>{std::to_string(FOE) + " " +
                                                      std::to_string(m_skill)}));
}

}  // namespace
