#include "engine/frame/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/event/event.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/gr/grdev.h"
#include "testing/ui/uikit.h"

namespace {

// What a frame subscribed to the per-pass broadcasts heard, pass by pass.
struct Heard {
  uint32_t msgId;
  float a;  // smoothed (60, 61) or render elapsed (67)
  float b;  // raw (60, 61)
};
std::vector<Heard> g_heard;
uint32_t g_probe;

void Start(UiRig *rig) {
  // The graphics core's device check, which its start-up installs.
  EventGrSetValidateProc([](HHandle device) { return GrDeviceFromHandle(device) != nullptr; });
  FrameSystemInit(rig->Device());
  g_heard.clear();
  g_frScript = [](char, const FrameMsgHdr *h, void *param, void *, int32_t *) {
    if (h->msgId == FRAME_MSG_TICK || h->msgId == FRAME_MSG_PRE_RENDER) {
      auto *rec = (FrameTickRec *)param;
      g_heard.push_back({h->msgId, rec->smoothed, rec->raw});
    } else if (h->msgId == FRAME_MSG_RENDER) {
      g_heard.push_back({h->msgId, *(float *)param, 0});
    }
    return false;
  };
  g_probe = FrameCreate(0, 0, 1, FrProcP, nullptr, nullptr);
  for (uint32_t msg : {FRAME_MSG_TICK, FRAME_MSG_PRE_RENDER, FRAME_MSG_RENDER,
                       FRAME_MSG_POST_RENDER})
    FrameRegisterMessage(g_probe, msg);
}

void Stop(UiRig *) {
  FrameSystemShutdown();
  g_frScript = nullptr;
}

UiRigOptions Options() {
  UiRigOptions options;
  options.start = Start;
  options.stop = Stop;
  return options;
}

std::vector<Heard> Of(uint32_t msgId) {
  std::vector<Heard> out;
  for (const Heard &h : g_heard)
    if (h.msgId == msgId)
      out.push_back(h);
  return out;
}

void ViewSize(UiRig *rig, int32_t width, int32_t height) {
  EventPoint size = {width, height};
  rig->PushEvent(EVENT_VIEW_SIZE, &size, sizeof(size));
}

TEST(FrameSystem, SteadyUpdatesSmoothToTheirTime) {
  UiRig rig(Options());
  ASSERT_TRUE(FrameSystemIsInitialized());
  for (int i = 0; i < 100; ++i)
    rig.Step(16);
  EXPECT_NEAR(FrameGetElapsed(), 0.016f, 1e-4);
  EXPECT_EQ(FrameGetRawElapsed(), 0.016f);
  // Every update and draw was heard, with the same times.
  std::vector<Heard> ticks = Of(FRAME_MSG_TICK), pre = Of(FRAME_MSG_PRE_RENDER);
  ASSERT_EQ(ticks.size(), 100u);
  ASSERT_EQ(pre.size(), 100u);
  EXPECT_EQ(Of(FRAME_MSG_RENDER).size(), 100u);
  EXPECT_EQ(ticks.back().a, FrameGetElapsed());
  EXPECT_EQ(pre.back().b, 0.016f);
}

TEST(FrameSystem, SpikesAreSpreadAndLongPausesPassThrough) {
  UiRig rig(Options());
  for (int i = 0; i < 100; ++i)
    rig.Step(16);
  rig.Step(40);
  float spike = FrameGetElapsed();
  float carry = FrameSystemCarry();
  EXPECT_LT(spike, 0.02f);
  EXPECT_GT(carry, 0.02f);
  // The carry is paid back over the following passes.
  rig.Step(16);
  EXPECT_GT(FrameGetElapsed(), 0.016f);
  float paid = 0;
  for (int i = 0; i < 200; ++i) {
    rig.Step(16);
    paid += FrameGetElapsed() - 0.016f;
  }
  EXPECT_NEAR(FrameGetElapsed(), 0.016f, 1e-4);
  EXPECT_GT(paid, 0.0f);

  // A quarter second or more passes at once, with any carry, which clears.
  rig.Step(40);
  carry = FrameSystemCarry();
  ASSERT_GT(carry, 0.0f);
  rig.Step(300);
  EXPECT_EQ(FrameGetElapsed(), 0.3f + carry);
  EXPECT_EQ(FrameSystemCarry(), 0.0f);
  EXPECT_EQ(Of(FRAME_MSG_RENDER).back().a, 0.3f + carry);
}

TEST(FrameSystem, TimeWithheldWithoutAWindowGoesToTheNextDraw) {
  UiRig rig(Options());
  for (int i = 0; i < 20; ++i)
    rig.Step(16);
  struct Case {
    int passes;
    uint32_t ms;
  };
  // Five passes stay under a second; a hundred 16 ms passes do not.
  for (Case c : {Case{5, 16}, Case{100, 16}}) {
    SCOPED_TRACE(c.passes);
    // A posted size arrives before the next pass's draw.
    ViewSize(&rig, 0, 0);
    g_heard.clear();
    for (int i = 0; i < c.passes; ++i)
      rig.Step(c.ms);
    // Updates and pre-render broadcasts go on; nothing is drawn.
    EXPECT_EQ(Of(FRAME_MSG_PRE_RENDER).size(), (size_t)c.passes);
    EXPECT_EQ(Of(FRAME_MSG_RENDER).size(), 0u);
    float withheld = 0;
    for (const Heard &h : Of(FRAME_MSG_PRE_RENDER))
      withheld += h.a;
    ViewSize(&rig, 640, 480);
    g_heard.clear();
    rig.Step(c.ms);
    ASSERT_EQ(Of(FRAME_MSG_RENDER).size(), 1u);
    EXPECT_FLOAT_EQ(Of(FRAME_MSG_RENDER)[0].a, std::min(withheld, 1.0f));
    rig.Step(c.ms);
    EXPECT_EQ(Of(FRAME_MSG_RENDER).back().a, FrameGetElapsed());
  }
}

TEST(FrameSystem, IdsOfDestroyedFramesReturnAfterTheNextUpdate) {
  UiRig rig(Options());
  rig.Step(16);
  uint32_t a = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  FrameDestroy(a);
  EXPECT_FALSE(FrameIsValid(a));
  uint32_t b = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  EXPECT_NE(b, a);
  rig.Step(16);
  uint32_t c = FrameCreate(0, 0, 5, FrProcP, nullptr, nullptr);
  EXPECT_EQ(c, a);
}

TEST(FrameSystem, ShutdownTakesEveryFrameAndAllowsAStartAgain) {
  {
    UiRig rig(Options());
    rig.Step(16);
    EXPECT_NE(FrameSystemRoot(), 0u);
  }
  EXPECT_FALSE(FrameSystemIsInitialized());
  EXPECT_EQ(FrameMsgLiveCount(), 0u);
  UiRig rig(Options());
  rig.Step(16);
  EXPECT_TRUE(FrameIsValid(g_probe));
  EXPECT_EQ(FrameGetParent(g_probe), FrameSystemRoot());
}

}  // namespace
