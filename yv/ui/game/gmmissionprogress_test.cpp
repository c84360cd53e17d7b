#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frfade.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmmission.h"

namespace {

struct MpFakes {
  uint32_t missionId = 1;
  std::map<uint32_t, MissionCliProgressBarInfo> bars;
};
MpFakes g_mp;

const GmMissionServices MP_FAKES = [] {
  GmMissionServices s = {};
  s.missionId = [] { return g_mp.missionId; };
  s.progressBar = [](uint32_t id, MissionCliProgressBarInfo *info) {
    auto found = g_mp.bars.find(id);
    *info = found == g_mp.bars.end() ? MissionCliProgressBarInfo{} : found->second;
    return found != g_mp.bars.end();
  };
  return s;
}();

class GmMissionProgressTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    g_mp = {};
    m_old = GmMissionSetServices(&MP_FAKES);
  }
  void TearDown() override {
    GmMissionSetServices(m_old);
    UiCtlTest::TearDown();
  }
  static void AddBar(uint32_t id, float value, float rate = 0) {
    MissionCliProgressBarInfo info = {};
    info.id = id;
    info.caption = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Capture", 0u);
    info.value = value;
    info.rate = rate;
    info.uiValues[0] = 0xff20c020;
    info.uiValues[1] = 0xffffffff;
    // The caption lives as long as the fake's table: keep a copy.
    static std::vector<std::u16string> s_captions;
    s_captions.emplace_back(info.caption);
    info.caption = s_captions.back().c_str();
    g_mp.bars[id] = info;
  }
  static void Tell(uint32_t msg, uint32_t id) { FrameBroadcastMessage(msg, &id, nullptr); }
  static uint32_t Progress(uint32_t barControl) {
    return CtlProgressGetValue(FrameGetChild(barControl, GM_MISSION_PROGRESS_BAR));
  }
  uint32_t MakeBar(uint32_t id) {
    const MissionCliProgressBarInfo info = g_mp.bars[id];
    uint32_t bar = FrameCreate(m_parent, 0x300, 5, GmMissionProgressBarProc, (void *)&info, nullptr);
    FrameSetRect(bar, {100, 100}, {200, 16});
    return bar;
  }
  void Run(uint32_t ms) {
    m_rig->Run(ms, 20);
    PropContextSet(s_eventProps);
  }

  const GmMissionServices *m_old = nullptr;
};

// In the smoothed mission a jump from 0 to 1 glides: a critically damped
// spring with omega 4, compared step by step with Python's float32 sums.
// The passes are 1/60 s as whole milliseconds: 17, 17, 16.
TEST_F(GmMissionProgressTest, SmoothedBarFollowsTheSpring) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the oracle";
  g_mp.missionId = GM_MISSION_SMOOTHED;
  AddBar(3, 0);
  const uint32_t bar = MakeBar(3);
  EXPECT_EQ(Progress(bar), 0u);
  g_mp.bars[3].value = 1;
  Tell(UI_MSG_MISSION_BAR_CHANGED, 3);
  const std::vector<std::string> oracle = PythonRun(R"(
import struct
f = lambda v: struct.unpack('<f', struct.pack('<f', v))[0]
w = f(2.0 / f(0.5))
cur, vel, target = 0.0, 0.0, 1.0
for i in range(30):
    dt = f(f(float((17, 17, 16)[i % 3])) / 1000.0)
    x = f(w * dt)
    e = f(1.0 / f(f(f(1.0 + x) + f(f(x * x) / 2.0)) + f(f(f(x * x) * x) / 6.0)))
    change = f(cur - target)
    temp = f(f(vel + f(w * change)) * dt)
    vel = f(f(vel - f(w * temp)) * e)
    cur = f(target + f(f(change + temp) * e))
    print(int(max(cur, 0.0) * 2048 + 0.5), repr(cur))
)");
  ASSERT_EQ(oracle.size(), 30u);
  const uint32_t passes[3] = {17, 17, 16};
  uint32_t last = 0;
  for (size_t i = 0; i < oracle.size(); ++i) {
    SCOPED_TRACE(i);
    m_rig->Step(passes[i % 3]);
    PropContextSet(s_eventProps);
    const uint32_t shown = Progress(bar);
    EXPECT_EQ(shown, (uint32_t)std::stoul(oracle[i]));
    EXPECT_GE(shown, last);
    EXPECT_LE(shown, (uint32_t)GM_MISSION_PROGRESS_MAX);
    last = shown;
  }
  const float reached = std::stof(oracle.back().substr(oracle.back().find(' ') + 1));
  EXPECT_NEAR(reached, 0.594f, 0.001f);
  EXPECT_NEAR(last / 2048.0f, 0.594f, 0.001f);
  FrameDestroy(bar);
}

// Elsewhere the bar takes the value at once, never below empty, and moves
// by its rate between the server's updates.
TEST_F(GmMissionProgressTest, PlainBarTakesValueAndRate) {
  AddBar(2, -0.25f);
  uint32_t bar = MakeBar(2);
  EXPECT_EQ(Progress(bar), 0u);
  g_mp.bars[2].value = 0.5f;
  g_mp.bars[2].rate = 0.25f;
  Tell(UI_MSG_MISSION_BAR_CHANGED, 2);
  EXPECT_EQ(Progress(bar), 1024u);
  // A quarter of the bar a second: 512 units (by the frame system's
  // smoothed time, which lags a little at first).
  Run(1000);
  EXPECT_NEAR((double)Progress(bar), 1024 + 512, 25);
  // Another bar's change is not this one's.
  g_mp.bars[2].value = 0;
  Tell(UI_MSG_MISSION_BAR_CHANGED, 7);
  EXPECT_GT(Progress(bar), 1024u);
  // A bar the mission client lost keeps what it shows.
  g_mp.bars.erase(2);
  Tell(UI_MSG_MISSION_BAR_CHANGED, 2);
  EXPECT_GT(Progress(bar), 1024u);
  FrameDestroy(bar);
}

// Horizontal bars stack from the screen edge the display is nearest: up
// from the bottom in the lower half, down from the top in the upper half;
// vertical bars stand side by side from the right edge in the right half.
TEST_F(GmMissionProgressTest, ContainerStacksFromItsQuarter) {
  AddBar(0, 0.5f);
  AddBar(1, 0.25f);
  const uint32_t box = FrameCreate(m_parent, 0, 84, GmMissionProgressProc, nullptr, nullptr);
  Tell(UI_MSG_MISSION_BAR_ADDED, 0);
  Tell(UI_MSG_MISSION_BAR_ADDED, 1);
  // A bar the client does not hold makes no item.
  Tell(UI_MSG_MISSION_BAR_ADDED, 5);
  EXPECT_FALSE(FrameGetChild(box, 5));
  const uint32_t first = FrameGetChild(box, 0), second = FrameGetChild(box, 1);
  ASSERT_TRUE(first && second);
  struct Case {
    const char *name;
    FramePoint at, size;
    // Expected lower-left corners of the two items.
    float x0, y0, x1, y1;
  };
  FramePoint size[2];
  auto placement = [&](uint32_t item, FramePoint *at) {
    FrameGetPlacement(item, at, &size[item == second], nullptr, nullptr);
  };
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 0)
      FrameSetRect(box, {500, 40}, {260, 200});  // lower right, horizontal
    else if (pass == 1)
      FrameSetRect(box, {40, 360}, {260, 200});  // upper left, horizontal
    else
      FrameSetRect(box, {700, 40}, {80, 200});   // lower right, vertical
    Steps(3);
    FramePoint a = {}, b = {};
    placement(first, &a);
    placement(second, &b);
    if (pass == 0) {
      EXPECT_FLOAT_EQ(a.y, 0);
      EXPECT_FLOAT_EQ(b.y, size[0].y + 3);
      EXPECT_FLOAT_EQ(a.x + size[0].x, 260);
      EXPECT_FLOAT_EQ(b.x + size[1].x, 260);
      EXPECT_TRUE(FrameIsShown(FrameGetChild(first, GM_MISSION_PROGRESS_ITEM_LABEL)));
    } else if (pass == 1) {
      EXPECT_FLOAT_EQ(a.y + size[0].y, 200);
      EXPECT_FLOAT_EQ(b.y + size[1].y, a.y - 3);
      EXPECT_FLOAT_EQ(a.x, 0);
      EXPECT_FLOAT_EQ(b.x, 0);
    } else {
      EXPECT_FLOAT_EQ(size[0].x, 16);
      EXPECT_FLOAT_EQ(a.x, 80 - 16);
      EXPECT_FLOAT_EQ(b.x, 80 - 16 - 2 - 16);
      EXPECT_FLOAT_EQ(a.y, 0);
      EXPECT_FALSE(FrameIsShown(FrameGetChild(first, GM_MISSION_PROGRESS_ITEM_LABEL)));
    }
  }
  FrameDestroy(box);
}

// A closed bar fades out and keeps its place; opened again, the same item
// fades back in.
TEST_F(GmMissionProgressTest, ReopenedBarFadesItsItemBackIn) {
  AddBar(4, 0.5f);
  const uint32_t box = FrameCreate(m_parent, 0, 84, GmMissionProgressProc, nullptr, nullptr);
  FrameSetRect(box, {500, 40}, {260, 200});
  Tell(UI_MSG_MISSION_BAR_ADDED, 4);
  const uint32_t item = FrameGetChild(box, 4);
  ASSERT_TRUE(item);
  EXPECT_FLOAT_EQ(FrameGetOpacity(item), 0);
  Run(300);
  EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1);
  Tell(UI_MSG_MISSION_BAR_REMOVED, 4);
  Run(200);
  EXPECT_GT(FrameGetOpacity(item), 0);
  EXPECT_LT(FrameGetOpacity(item), 1);
  Tell(UI_MSG_MISSION_BAR_ADDED, 4);
  Run(500);
  EXPECT_EQ(FrameGetChild(box, 4), item);
  EXPECT_FLOAT_EQ(FrameGetOpacity(item), 1);
  EXPECT_EQ(FrameGetRelative(box, FRAME_RELATION_NEXT_CHILD, item), 0u);
  Tell(UI_MSG_MISSION_BAR_REMOVED, 4);
  Run(500);
  EXPECT_TRUE(FrameIsValid(item));
  EXPECT_FLOAT_EQ(FrameGetOpacity(item), 0);
  FrameDestroy(box);
}

}  // namespace
