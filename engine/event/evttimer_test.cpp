/*
 * Checks the timer queue: when timers fire, in what order and with what elapsed time, and how
 * adding and removing behave. The handlers append each call to g_calls; the fixture's Run empties
 * that list, sets g_now, runs the queue and returns what was recorded. Handlers are plain
 * functions, so SetUp publishes the fixture's queue to them through g_timers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/event/evt_internal.h"

namespace {

struct Call {
  uint32_t param;
  float elapsed;
  uint32_t id;
  // Elapsed times are compared exactly, so an expected value must be the very float that the
  // queue's division by 1000 gives.
  bool operator==(const Call &) const = default;
};
std::vector<Call> g_calls;
EvtTimerQueue *g_timers;
uint32_t g_now;

void Record(const EventRecord *event, const void *payload) {
  const auto *p = (const EventTimerPayload *)payload;
  EXPECT_EQ(event->bytes, sizeof(EventTimerPayload));
  EXPECT_EQ(event->stop, nullptr);
  g_calls.push_back({p->param, p->elapsedSeconds, event->id});
}

// Same effect under a second address, so a test can show that removal compares the handler as well
// as the parameter.
void Other(const EventRecord *event, const void *payload) {
  Record(event, payload);
}

// Adds itself again with no delay, as a repeating timer does.
void Again(const EventRecord *event, const void *payload) {
  Record(event, payload);
  // g_now is the time of the current run, so the new timer is already due while that run is still
  // going.
  EvtTimerQueueAdd(g_timers, g_now, 0.0f, Again, ((const EventTimerPayload *)payload)->param + 1);
}

class Timers : public testing::Test {
protected:
  void SetUp() override {
    g_timers = &m_timers;
    g_calls.clear();
  }
  void TearDown() override { EvtTimerQueueClear(&m_timers); }

  std::vector<Call> Run(uint32_t g) {
    g_calls.clear();
    g_now = g;
    EvtTimerQueueRun(&m_timers, g);
    return g_calls;
  }

  EvtTimerQueue m_timers;
};

TEST_F(Timers, DueAfterTheTruncatedDelay) {
  struct Case {
    uint32_t start;
    float seconds;
    uint32_t dueAfter;  // ms after start
  } cases[] = {
      {1000, 0.0009f, 0},  // less than a millisecond: due at once
      {1000, 0.0f, 0},
      {1000, -2.0f, 0},  // overdue
      {1000, 0.5f, 500},
      {1000, 120.0000076f, 120000},
      {0xFFFFFF00u, 1.0f, 1000},  // across the wrap of game time
  };
  for (const Case &c : cases) {
    EvtTimerQueueClear(&m_timers);
    EvtTimerQueueAdd(&m_timers, c.start, c.seconds, Record, 7);
    // A timer due at once has no earlier moment after its start to check.
    if (c.dueAfter) {
      EXPECT_TRUE(Run(c.start + c.dueAfter - 1).empty()) << c.seconds;
    }
    std::vector<Call> calls = Run(c.start + c.dueAfter);
    ASSERT_EQ(calls.size(), 1u) << c.seconds;
    EXPECT_EQ(calls[0], (Call{7, (float)c.dueAfter / 1000.0f, EVENT_TIMER}));
    EXPECT_TRUE(Run(c.start + c.dueAfter + 10000).empty()) << "fires once";
  }
}

TEST_F(Timers, DueTimersFireInDueOrderWithTheirElapsedTime) {
  EvtTimerQueueAdd(&m_timers, 100, 0.3f, Record, 3);
  EvtTimerQueueAdd(&m_timers, 100, 0.1f, Record, 1);
  EvtTimerQueueAdd(&m_timers, 150, 0.1f, Record, 2);
  EvtTimerQueueAdd(&m_timers, 100, 5.0f, Record, 4);
  // The due times are 400, 200, 250 and 5100, so timer 4 stays behind. Elapsed time runs to the
  // moment of the run, not to the due time: timer 2 gives (450 - 150) / 1000 = 0.3.
  EXPECT_EQ(Run(450), (std::vector<Call>{{1, 0.35f, EVENT_TIMER},
                                         {2, 0.3f, EVENT_TIMER},
                                         {3, 0.35f, EVENT_TIMER}}));
  EXPECT_EQ(Run(5100), (std::vector<Call>{{4, 5.0f, EVENT_TIMER}}));
}

TEST_F(Timers, RemoveTakesOneTimerOfThatHandlerAndParameter) {
  EvtTimerQueueAdd(&m_timers, 0, 1.0f, Record, 1);
  EvtTimerQueueAdd(&m_timers, 0, 2.0f, Record, 1);
  EvtTimerQueueAdd(&m_timers, 0, 1.0f, Other, 1);
  EvtTimerQueueAdd(&m_timers, 0, 1.0f, Record, 2);
  EvtTimerQueueRemove(&m_timers, Record, 1);
  EvtTimerQueueRemove(&m_timers, Record, 9);  // none: nothing happens
  // Four timers less one of the two that match leaves three.
  EXPECT_EQ(Run(5000).size(), 3u);
}

TEST_F(Timers, ATimerAddedByATimerWaitsForTheNextRun) {
  EvtTimerQueueAdd(&m_timers, 0, 0.0f, Again, 1);
  EXPECT_EQ(Run(10), (std::vector<Call>{{1, 0.01f, EVENT_TIMER}}));
  EXPECT_EQ(Run(20), (std::vector<Call>{{2, 0.01f, EVENT_TIMER}}));
  // A timer added in a run can also be removed before it fires.
  EvtTimerQueueRemove(&m_timers, Again, 3);
  EXPECT_TRUE(Run(30).empty());
}

}  // namespace
