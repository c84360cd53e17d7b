/*
 * Drives frame timers by calling FrameTimersTick with chosen milliseconds, so no test depends on a
 * real clock. The fixture's script records each FRAME_MSG_TIMER in m_fired and then calls
 * m_onFire, if set. That hook runs inside the tick, which lets a test arm, kill or destroy in the
 * middle of a walk.
 */
#include "engine/frame/frtimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frfixture.h"
#include "engine/frame/frtimer_internal.h"

namespace {

struct Fired {
  uint32_t frame;
  uint32_t timerId;
  float elapsed;
};

class FrameTimerTest : public FrameFixture {
protected:
  void SetUp() override {
    FrameFixture::SetUp();
    g_frScript = [this](char, const FrameMsgHdr *hdr, void *param, void *, int32_t *) {
      if (hdr->msgId != FRAME_MSG_TIMER)
        return false;
      auto *msg = (FrameTimerMsg *)param;
      // The values are copied, because the message lives on the stack of the tick that sends it.
      m_fired.push_back({hdr->frameId, msg->timerId, msg->elapsed});
      if (m_onFire)
        m_onFire(hdr->frameId, msg->timerId);
      return false;
    };
  }
  // The firings in order as "frame:timer", separated by spaces, so that one comparison checks
  // order and count together.
  std::string Ids() const {
    std::string out;
    for (const Fired &f : m_fired)
      out += (out.empty() ? "" : " ") + std::to_string(f.frame) + ":" + std::to_string(f.timerId);
    return out;
  }
  std::vector<Fired> m_fired;
  std::function<void(uint32_t frame, uint32_t timerId)> m_onFire;
};

TEST_F(FrameTimerTest, TimersFireOnceWithTheirAccumulatedTime) {
  uint32_t frame = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  FrameSetTimer(frame, 1, 0);
  FrameSetTimer(frame, 2, 0.05f);
  // The second timer's 0.05 s is 50 ms: passes of 16 bring it to 16, 32 and 48, and the fourth
  // fires it at 64.
  FrameTimersTick(16);
  ASSERT_EQ(m_fired.size(), 1u);
  EXPECT_EQ(m_fired[0].timerId, 1u);
  EXPECT_EQ(m_fired[0].elapsed, 0.016f);  // a 0-second timer gets the pass's time
  FrameTimersTick(16);
  FrameTimersTick(16);
  EXPECT_EQ(m_fired.size(), 1u);
  FrameTimersTick(16);
  ASSERT_EQ(m_fired.size(), 2u);
  EXPECT_EQ(m_fired[1].timerId, 2u);
  EXPECT_GE(m_fired[1].elapsed, 0.05f);
  FrameTimersTick(1000);
  EXPECT_EQ(m_fired.size(), 2u);  // one-shot
  // With its last timer gone, the frame has left the list that the ticks walk.
  EXPECT_FALSE(FrameFromId(frame)->timers.m_link.IsLinked());
}

TEST_F(FrameTimerTest, DelaysCountWholeMillisecondsOfTheClock) {
  // Ten passes of 10 ms make 100 ms exactly, where ten float steps of 0.01
  // fall short of 0.1.
  struct Case {
    // A delay of 100 ms in steps of 16 has 96 after six passes and 112 after seven, so the seventh
    // fires it. 0.0004 s rounds to 0 ms and fires at the first pass.
    float seconds;
    uint32_t stepMs;
    uint32_t passes;  // the pass that fires it
  } cases[] = {{0.1f, 10, 10}, {0.1f, 16, 7}, {0.05f, 1, 50}, {0.0004f, 1, 1}, {1.0f, 100, 10}};
  uint32_t frame = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    m_fired.clear();
    FrameSetTimer(frame, 1, c.seconds);
    uint32_t passes = 0;
    // The cap ends the loop if the timer never fires.
    while (m_fired.empty() && passes < 1000) {
      FrameTimersTick(c.stepMs);
      ++passes;
    }
    EXPECT_EQ(passes, c.passes);
    ASSERT_EQ(m_fired.size(), 1u);
    EXPECT_GE(m_fired[0].elapsed, c.seconds);
  }
}

TEST_F(FrameTimerTest, OneIdArmsTwiceAndOneKillRemovesBoth) {
  uint32_t frame = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  FrameSetTimer(frame, 7, 0.01f);
  FrameSetTimer(frame, 7, 0.01f);
  FrameSetTimer(frame, 8, 0.01f);
  FrameTimersTick(20);
  // Timers of one frame fire in the order they were armed.
  EXPECT_EQ(Ids(), std::to_string(frame) + ":7 " + std::to_string(frame) + ":7 " +
                       std::to_string(frame) + ":8");
  m_fired.clear();
  FrameSetTimer(frame, 7, 0.01f);
  FrameSetTimer(frame, 7, 0.01f);
  FrameKillTimer(frame, 7);
  // The kill itself takes the frame off the list, without waiting for a tick.
  EXPECT_FALSE(FrameFromId(frame)->timers.m_link.IsLinked());
  FrameTimersTick(1000);
  EXPECT_TRUE(m_fired.empty());
}

TEST_F(FrameTimerTest, TimerMessagesMayArmKillAndDestroy) {
  uint32_t a = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  uint32_t b = FrameCreate(0, 0, 2, FrProcA, nullptr, nullptr);
  uint32_t c = FrameCreate(0, 0, 3, FrProcA, nullptr, nullptr);
  FrameSetTimer(a, 1, 0);
  FrameSetTimer(a, 2, 0);
  FrameSetTimer(a, 3, 0);
  FrameSetTimer(b, 1, 0);
  m_onFire = [&](uint32_t frame, uint32_t id) {
    if (frame == a && id == 1) {
      FrameSetTimer(c, 9, 0);   // a later frame: advanced in the same walk
      // The walk's own markers carry timer id 0 too, so this kill must pass over them or the walk
      // would lose its place.
      FrameKillTimer(a, 0);     // no such timer; the walk goes on
    }
    // Destroying the frame unlinks the marker of the walk in progress, which is how the tick knows
    // to stop without touching the frame again.
    if (frame == a && id == 2)
      FrameDestroy(a);  // its third timer dies with it
    if (frame == b)
      FrameSetTimer(b, 5, 0);  // re-armed: fires at the next pass
  };
  // Arming c puts it at the tail, behind b, so this same walk still reaches it. b also moves to
  // the tail when it re-arms, but it has been ticked in this walk already and is skipped.
  FrameTimersTick(10);
  EXPECT_EQ(Ids(), std::to_string(a) + ":1 " + std::to_string(a) + ":2 " + std::to_string(b) +
                       ":1 " + std::to_string(c) + ":9");
  // A frame that re-arms a 0-second timer from its message gets it once a
  // pass, not in an endless walk.
  for (int pass = 0; pass < 3; ++pass) {
    m_fired.clear();
    FrameTimersTick(10);
    EXPECT_EQ(Ids(), std::to_string(b) + ":5");
  }
}

TEST_F(FrameTimerTest, BadDelaysAssert) {
  uint32_t frame = FrameCreate(0, 0, 1, FrProcA, nullptr, nullptr);
  EXPECT_DEATH(FrameSetTimer(frame, 1, -0.5f), "seconds >= 0");
  // NaN fails every comparison, so the first check catches it; infinity passes that one and fails
  // the second.
  EXPECT_DEATH(FrameSetTimer(frame, 1, NAN), "seconds >= 0");
  EXPECT_DEATH(FrameSetTimer(frame, 1, INFINITY), "seconds < \\(float\\)HUGE_VAL");
  EXPECT_DEATH(FrameSetTimer(0, 1, 1), "frameId");
}

}  // namespace
