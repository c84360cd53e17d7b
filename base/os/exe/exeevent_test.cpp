#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "testing/time/faketime.h"
#include "testing/wait.h"

namespace {

constexpr uint32_t EVENT_WAIT_MS = 10000;

// Events of one kind that close themselves.
struct EventList {
  std::vector<ExeEvent *> list;
  EventList(uint32_t count, bool manualReset) {
    for (uint32_t i = 0; i < count; ++i)
      list.push_back(ExeEventCreate(manualReset, false));
  }
  ~EventList() {
    for (ExeEvent *event : list)
      ExeEventClose(event);
  }
  ExeEvent *operator[](uint32_t i) { return list[i]; }
};

TEST(ExeEvent, WaitAnyReturnsTheIndexSetByAnotherThread) {
  struct Case {
    uint32_t count;
    uint32_t set;
    bool manualReset;
  };
  // Six events are more than a waiter keeps on its stack.
  const Case cases[] = {{1, 0, false}, {2, 1, false}, {2, 0, true},
                        {6, 5, false}, {6, 3, true},  {6, 0, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " events, set " << c.set
                                    << (c.manualReset ? " manual" : " auto"));
    EventList events(c.count, c.manualReset);
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = ExeEventWait(events.list.data(), c.count, EVENT_WAIT_MS); });
    // The waiter is asleep, or about to be: the set must reach it either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(result.load(), -2);
    ExeEventSet(events[c.set]);
    waiter.join();
    EXPECT_EQ(result.load(), (int)c.set);
    // A manual event stays set; an auto-reset one went to the waiter.
    for (uint32_t i = 0; i < c.count; ++i)
      EXPECT_EQ(ExeEventIsSet(events[i]), i == c.set && c.manualReset) << i;
  }
}

TEST(ExeEvent, SetBeforeWaitAndZeroWait) {
  EventList autoEvents(3, false), manualEvents(1, true);
  EXPECT_EQ(ExeEventWait(autoEvents.list.data(), 3, 0), EXE_WAIT_TIMEOUT);
  // The lowest signaled index wins, and only it is taken.
  ExeEventSet(autoEvents[2]);
  ExeEventSet(autoEvents[1]);
  EXPECT_EQ(ExeEventWait(autoEvents.list.data(), 3, 0), 1);
  EXPECT_EQ(ExeEventWait(autoEvents.list.data(), 3, EVENT_WAIT_MS), 2);
  EXPECT_EQ(ExeEventWait(autoEvents.list.data(), 3, 0), EXE_WAIT_TIMEOUT);

  ExeEventSet(manualEvents[0]);
  EXPECT_EQ(ExeEventWaitOne(manualEvents[0], 0), 0);
  EXPECT_EQ(ExeEventWaitOne(manualEvents[0], EVENT_WAIT_MS), 0);
  ExeEventReset(manualEvents[0]);
  EXPECT_EQ(ExeEventWaitOne(manualEvents[0], 0), EXE_WAIT_TIMEOUT);

  ExeEvent *initial = ExeEventCreate(false, true);
  EXPECT_EQ(ExeEventWaitOne(initial, 0), 0);
  EXPECT_EQ(ExeEventWaitOne(initial, 0), EXE_WAIT_TIMEOUT);
  ExeEventClose(initial);
}

TEST(ExeEvent, AutoResetReleasesOneWaiterPerSet) {
  EventList events(1, false);
  std::atomic<int> released{0};
  auto wait = [&] {
    if (ExeEventWaitOne(events[0], EVENT_WAIT_MS) == 0)
      ++released;
  };
  std::thread first(wait), second(wait);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ExeEventSet(events[0]);
  ASSERT_TRUE(WaitUntil([&] { return released.load() >= 1; }));
  // The other waiter stays asleep, and the event went to the one released.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), 1);
  EXPECT_FALSE(ExeEventIsSet(events[0]));
  ExeEventSet(events[0]);
  first.join();
  second.join();
  EXPECT_EQ(released.load(), 2);
  EXPECT_FALSE(ExeEventIsSet(events[0]));
}

TEST(ExeEvent, ManualSetReleasesEveryWaiter) {
  EventList events(2, true);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (ExeEventWait(events.list.data(), 2, EVENT_WAIT_MS) == 1)
        ++released;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ExeEventSet(events[1]);
  for (std::thread &t : waiters)
    t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(ExeEventIsSet(events[1]));
}

// A thread that starts another often waits for a manual event on its stack
// and closes it as soon as the wait returns: the set must be done with the
// event by the time it lets the waiter go.
TEST(ExeEvent, WaiterMayCloseTheEventAtOnce) {
  for (int round = 0; round < 2000; ++round) {
    ExeEvent *event = ExeEventCreate(round & 1, false);
    std::atomic<int> result{-2};
    std::thread waiter([&] {
      result = ExeEventWaitOne(event, EVENT_WAIT_MS);
      ExeEventClose(event);
    });
    if (round & 2)
      std::this_thread::yield();
    ExeEventSet(event);
    waiter.join();
    ASSERT_EQ(result.load(), 0) << round;
  }
}

TEST(ExeEvent, TimesOut) {
  EventList events(2, false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExeEventWait(events.list.data(), 2, 30), EXE_WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // A timed-out waiter left no trace: a later set stays for the next wait.
  ExeEventSet(events[1]);
  EXPECT_TRUE(ExeEventIsSet(events[1]));
  EXPECT_EQ(ExeEventWait(events.list.data(), 2, 0), 1);
}

TEST(ExeEvent, TimeoutFollowsATestClock) {
  FakeTime fake;
  FakeTimeScope scope(&fake);
  EventList events(1, false);
  std::atomic<int> result{-2};
  std::thread waiter([&] { result = ExeEventWaitOne(events[0], 100); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), -2);
  fake.Advance(100);
  waiter.join();
  EXPECT_EQ(result.load(), EXE_WAIT_TIMEOUT);

  // A wait worked out from an earlier reading ends when that reading's
  // limit is reached, not that much after the call: the clock has already
  // moved 10 of the 10 ms here, and moves no more.
  uint32_t earlier = ExeTimeGetMs();
  fake.Advance(10);
  EXPECT_EQ(ExeEventWaitFrom(events.list.data(), 1, earlier, 10), EXE_WAIT_TIMEOUT);
  result = -2;
  std::thread late([&] { result = ExeEventWaitFrom(events.list.data(), 1, earlier, 15); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(result.load(), -2);
  fake.Advance(5);
  late.join();
  EXPECT_EQ(result.load(), EXE_WAIT_TIMEOUT);
}

// A clock for one thread that stands still until its second reading, which
// sets an event first and then reads far past any deadline: a wait's second
// reading is the one that finds its time up, so the set lands between the
// waiter's decision that it timed out and its taking the lock.
struct LateSet {
  ExeEvent *event = nullptr;
  std::thread::id reader;
  int readings = 0;
};
LateSet s_lateSet;

uint32_t LateSetTick() {
  if (std::this_thread::get_id() != s_lateSet.reader)
    return 0;
  if (++s_lateSet.readings == 2)
    ExeEventSet(s_lateSet.event);
  return s_lateSet.readings >= 2 ? 1000 : 0;
}

TEST(ExeEvent, SetAsTheTimeRunsOutIsTaken) {
  const ExeTimeSource *system = ExeTimeSystemSource();
  const ExeTimeSource late = {LateSetTick, system->fileTime, system->perfCounter,
                              system->perfFrequency, system->sleep};
  for (uint32_t set = 0; set < 2; ++set) {
    SCOPED_TRACE(set);
    EventList events(2, false);
    s_lateSet = {events[set], std::this_thread::get_id(), 0};
    const ExeTimeSource *prev = ExeTimeSetSource(&late);
    int result = ExeEventWait(events.list.data(), 2, 50);
    ExeTimeSetSource(prev);
    EXPECT_EQ(s_lateSet.readings, 2);
    EXPECT_EQ(result, (int)set);
    EXPECT_FALSE(ExeEventIsSet(events[set]));
  }
}

// Two threads hand a turn back and forth: a wake-up lost between a set and
// the other side going to sleep would stall the exchange.
TEST(ExeEvent, PingPongLosesNoWakeUp) {
  EventList events(2, false);
  constexpr int ROUNDS = 5000;
  std::atomic<int> stalls{0};
  std::thread other([&] {
    for (int i = 0; i < ROUNDS; ++i) {
      if (ExeEventWaitOne(events[0], EVENT_WAIT_MS) != 0)
        ++stalls;
      ExeEventSet(events[1]);
    }
  });
  for (int i = 0; i < ROUNDS; ++i) {
    ExeEventSet(events[0]);
    if (ExeEventWaitOne(events[1], EVENT_WAIT_MS) != 0)
      ++stalls;
  }
  other.join();
  EXPECT_EQ(stalls.load(), 0);
}

// Sets race with waits that time out at once: a set that chose a waiter
// while its time ran out must still be taken, never dropped.
TEST(ExeEvent, SetRacingATimeoutIsNotLost) {
  EventList events(3, false);  // work, its acknowledgement, one never set
  constexpr int ROUNDS = 3000;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    ExeEvent *wait[2] = {events[0], events[2]};
    for (uint32_t turn = 0; !done; ++turn) {
      if (ExeEventWait(wait, 1 + (turn & 1), turn % 3) == 0)
        ExeEventSet(events[1]);
    }
  });
  int lost = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    ExeEventSet(events[0]);
    if (ExeEventWaitOne(events[1], EVENT_WAIT_MS) != 0)
      ++lost;
  }
  done = true;
  waiter.join();
  EXPECT_EQ(lost, 0);
}

TEST(ExeEvent, WaitAnyTakesOnlyOneAutoEventWhenBothAreSet) {
  // Two setters race for one waiter on two auto-reset events: exactly one is
  // consumed per wait, the other stays set for the next.
  EventList events(2, false);
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> result{-2};
    std::thread waiter([&] { result = ExeEventWait(events.list.data(), 2, EVENT_WAIT_MS); });
    std::thread a([&] { ExeEventSet(events[0]); });
    std::thread b([&] { ExeEventSet(events[1]); });
    a.join();
    b.join();
    waiter.join();
    ASSERT_TRUE(result.load() == 0 || result.load() == 1) << result.load();
    int other = 1 - result.load();
    ASSERT_TRUE(ExeEventIsSet(events[other])) << round;
    ASSERT_FALSE(ExeEventIsSet(events[result.load()])) << round;
    ExeEventReset(events[other]);
  }
}

}  // namespace
