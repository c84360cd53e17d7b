/*
 * Tests the timer thread and the idle procedures. The timer tests on the fixture use a fake clock:
 * procedures return a planned delay for each call, and the test advances the clock, waits for the
 * expected call count and pauses to catch extra calls. Scripts and timers belong to the fixture,
 * whose teardown destroys the timers with waiting. The other timer tests use the real clock, and
 * those that must fail an assertion run in child processes. The idle test calls the run function
 * itself and checks what state the procedures saw and which delay won.
 */
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/exe/exe_internal.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "testing/time/faketime.h"
#include "testing/wait.h"

namespace {


// A timer whose procedure logs its calls and returns scripted delays.
struct Script {
  const char *name;
  std::vector<int32_t> delays;  // one per call; -1 once they run out
  std::atomic<int> calls{0};
  PropContext *context = nullptr;
};
std::mutex s_orderLock;
std::vector<std::string> s_order;

// Counts the call only after the context and the order entry are written, so a test that sees the
// new count sees those too. The delay is read after that, so the script must live until the call
// returns.
int32_t ScriptProc(void *param) {
  Script *script = (Script *)param;
  int call = script->calls;
  script->context = PropContextGet();
  {
    std::lock_guard<std::mutex> lock(s_orderLock);
    s_order.push_back(script->name);
  }
  ++script->calls;
  return call < (int)script->delays.size() ? script->delays[call] : -1;
}

std::vector<std::string> TakeOrder() {
  std::lock_guard<std::mutex> lock(s_orderLock);
  std::vector<std::string> order;
  order.swap(s_order);
  return order;
}

class TimerTest : public testing::Test {
protected:
  void SetUp() override { TakeOrder(); }
  void TearDown() override {
    for (ExeTimer *timer : m_timers)
      ExeTimerDestroy(timer, true);
  }
  // Owned by the fixture, so that they outlive the timers that call them:
  // TearDown's waiting destroy is the last point a call may still run.
  Script &NewScript(const char *name, std::vector<int32_t> delays = {}) {
    // A deque does not move its elements when it grows at the end, so the pointers held by earlier
    // timers stay valid.
    Script &script = m_scripts.emplace_back();
    script.name = name;
    script.delays = std::move(delays);
    return script;
  }
  ExeTimer *Create(Script *script, int32_t delay, PropContext *context = nullptr) {
    ExeTimer *timer;
    ExeTimerCreate(&timer, ScriptProc, delay, script, context);
    m_timers.push_back(timer);
    return timer;
  }
  // Moves the clock and waits until the scripts have been called `calls`
  // times in all; then gives the thread a moment to prove no more come.
  void AdvanceTo(uint32_t ms, std::initializer_list<Script *> scripts, int calls) {
    m_fake.Advance(ms);
    auto total = [&] {
      int n = 0;
      for (Script *s : scripts)
        n += s->calls;
      return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return total() >= calls; }));
    // The fake clock stands still during this pause, so a call arriving now would be one too many.
    usleep(20000);
    EXPECT_EQ(total(), calls);
  }
  // Members go in reverse order after TearDown has destroyed the timers: first the scripts, and
  // the scope before the fake clock it points to.
  FakeTime m_fake;
  FakeTimeScope m_scope{&m_fake};
  std::vector<ExeTimer *> m_timers;
  std::deque<Script> m_scripts;
};

TEST_F(TimerTest, RunsInDueOrderWithItsPropertyContext) {
  Script &a = NewScript("a"), &b = NewScript("b"), &c = NewScript("c");
  Script &unarmed = NewScript("unarmed");
  PropContext *context = (PropContext *)0x1234;
  Create(&c, 300);
  Create(&a, 100, context);
  Create(&b, 200);
  Create(&unarmed, -1);
  AdvanceTo(99, {&a, &b, &c}, 0);
  AdvanceTo(1, {&a, &b, &c}, 1);
  AdvanceTo(1000, {&a, &b, &c}, 3);
  EXPECT_EQ(TakeOrder(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.context, context);
  EXPECT_EQ(b.context, nullptr);
  EXPECT_EQ(unarmed.calls, 0);
}

TEST_F(TimerTest, ReturnedDelaysRearm) {
  // 0 runs again at once; 50 after 50 ms; -1 ends.
  Script &s = NewScript("s", {0, 0, 50, -1});
  // Due at 10 ms: calls 1 and 2 return 0 and call 3 returns 50, so three calls happen without the
  // clock moving again. The fourth comes at 60 ms and ends it.
  Create(&s, 10);
  AdvanceTo(10, {&s}, 3);
  AdvanceTo(49, {&s}, 3);
  AdvanceTo(1, {&s}, 4);
  AdvanceTo(100000, {&s}, 4);
}

TEST_F(TimerTest, NegativeDelayIsLoggedOnceAndBecomesTwoMinutes) {
  LogQueue *log = LogQueueOpen(0);
  // Both -5 returns lead to a wait of 119999 + 1 = 120000 ms, but the second logs nothing because
  // the timer remembers the first.
  Script &s = NewScript("s", {-5, -5, -1});
  Create(&s, 0);
  AdvanceTo(0, {&s}, 1);
  AdvanceTo(119999, {&s}, 1);
  AdvanceTo(1, {&s}, 2);
  AdvanceTo(119999, {&s}, 2);
  AdvanceTo(1, {&s}, 3);
  int logged = 0;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    if (std::u16string(text).find(u"ExeTimer: negative sleep from ") != std::u16string::npos) {
      ++logged;
      EXPECT_EQ(severity, 2u);
    }
  }
  EXPECT_EQ(logged, 1);
  LogQueueClose(log);
}

TEST_F(TimerTest, SetMovesTheDueTime) {
  struct Case {
    const char *what;
    int32_t createDelay;
    int32_t setDelay;
    uint32_t flags;
    uint32_t firesAfter;  // 0: never
  } cases[] = {
      {"later", 100, 500, 0, 500},
      {"earlier", 500, 100, 0, 100},
      {"earlier only, later", 100, 500, EXE_TIMER_EARLIER_ONLY, 100},
      {"earlier only, earlier", 500, 100, EXE_TIMER_EARLIER_ONLY, 100},
      {"earlier only, unarmed", -1, 300, EXE_TIMER_EARLIER_ONLY, 300},
      {"disarm", 100, -1, 0, 0},
      {"earlier only, disarm", 100, -1, EXE_TIMER_EARLIER_ONLY, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Script &s = NewScript("s");
    ExeTimer *timer = Create(&s, c.createDelay);
    // The clock does not move between creating and setting, so both delays count from the same
    // moment and firesAfter can be compared with either.
    ExeTimerSet(timer, c.setDelay, c.flags);
    if (c.firesAfter) {
      AdvanceTo(c.firesAfter - 1, {&s}, 0);
      AdvanceTo(1, {&s}, 1);
    } else {
      AdvanceTo(1000000, {&s}, 0);
    }
  }
}

TEST_F(TimerTest, SetWithNegativeDelayUsesTwoMinutes) {
  Script &s = NewScript("s");
  ExeTimer *timer = Create(&s, -1);
  ExeTimerSet(timer, -7, 0);
  AdvanceTo(119999, {&s}, 0);
  AdvanceTo(1, {&s}, 1);
}

// A procedure that re-arms its own timer keeps the earlier due time.
ExeTimer *s_self;
// Only the first call arms the timer itself, with delays[0]; each call returns delays[1].
int32_t RearmSelf(void *param) {
  Script *script = (Script *)param;
  if (!script->calls++)
    ExeTimerSet(s_self, (int32_t)script->delays[0], 0);
  return script->delays[1];
}

TEST_F(TimerTest, ReArmedByItsOwnProcedure) {
  // The second call comes after the smaller delay: 100 for both {100, 300} and {300, 100}. In
  // {200, -1} the returned -1 does not cancel the 200 already set.
  struct Case {
    int32_t setDelay, returned;
    uint32_t next;
  } cases[] = {{100, 300, 100}, {300, 100, 100}, {200, -1, 200}};
  for (const Case &c : cases) {
    Script &s = NewScript("s", {c.setDelay, c.returned});
    ExeTimerCreate(&s_self, RearmSelf, 0, &s, nullptr);
    m_timers.push_back(s_self);
    AdvanceTo(0, {&s}, 1);
    AdvanceTo(c.next - 1, {&s}, 1);
    AdvanceTo(1, {&s}, 2);
    // The second call may have armed the timer again through its return value; disarming keeps it
    // quiet during the next case.
    ExeTimerSet(s_self, -1, 0);
  }
}

// Destroying with wait returns only once the running call has returned.
std::atomic<bool> s_inside, s_release, s_returned;
int32_t BlockingProc(void *) {
  s_inside = true;
  while (!s_release)
    usleep(1000);
  // Keeps the call running after the release, so a destroy that did not wait would return with
  // s_returned still false.
  usleep(20000);
  s_returned = true;
  return 0;
}

TEST(ExeTimer, DestroyWithWaitWaitsForTheRunningCall) {
  ExeTimer *timer;
  ExeTimerCreate(&timer, BlockingProc, 0, nullptr, nullptr);
  ASSERT_TRUE(WaitUntil([] { return s_inside.load(); }));
  s_release = true;
  ExeTimerDestroy(timer, true);
  EXPECT_TRUE(s_returned);
}

TEST(ExeTimerDeathTest, Faults) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto destroyFromNoWaitThread = [] {
    ExeTimer *timer;
    Script s{"s", {}};
    ExeTimerCreate(&timer, ScriptProc, -1, &s, nullptr);
    ExeSetFailWaitCall(1);
    ExeTimerDestroy(timer, true);
  };
  EXPECT_EXIT(destroyFromNoWaitThread(), testing::ExitedWithCode(1), "AssertCanWait");
  auto destroyTwice = [] {
    ExeTimer *timer;
    Script s{"s", {}};
    ExeTimerCreate(&timer, ScriptProc, -1, &s, nullptr);
    ExeTimerDestroy(timer, false);
    ExeTimerDestroy(timer, false);
  };
  EXPECT_EXIT(destroyTwice(), testing::ExitedWithCode(1), "!timer->deleteLink.IsLinked\\(\\)");
  auto leftArmed = [] {
    ExeTimer *timer;
    Script s{"s", {}};
    ExeTimerCreate(&timer, ScriptProc, 100000, &s, nullptr);
    ExeTimerShutdown(EXE_WAIT_INFINITE);
  };
  EXPECT_EXIT(leftArmed(), testing::ExitedWithCode(1), "!s_timerProcs.Root\\(\\)");
  auto leftIdle = [] {
    ExeIdleProcAdd([](uint32_t, uint32_t) { return 0u; });
    ExeTimerShutdown(EXE_WAIT_INFINITE);
  };
  EXPECT_EXIT(leftIdle(), testing::ExitedWithCode(1), "!s_idleProcs.Count\\(\\)");
}

// Destroyed and unarmed timers leave nothing for the exit check.
TEST(ExeTimer, ShutdownFreesDestroyedTimers) {
  ExeTimer *armed, *unarmed;
  Script s{"s", {}};
  ExeTimerCreate(&armed, ScriptProc, 100000, &s, nullptr);
  ExeTimerCreate(&unarmed, ScriptProc, -1, &s, nullptr);
  // Neither destroy waits or wakes the thread. Shutdown frees whatever the thread has not freed
  // yet, and the armed timer leaves the queue before the check.
  ExeTimerDestroy(armed, false);
  ExeTimerDestroy(unarmed, false);
  ExeTimerShutdown(EXE_WAIT_INFINITE);
  // The thread starts again with the next timer.
  ExeTimerCreate(&armed, ScriptProc, 0, &s, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return s.calls == 1; }));
  ExeTimerDestroy(armed, true);
}

// ---------------------------------------------------------------------------
// Idle procedures

struct IdleSeen {
  uint32_t now, worker, failWait;
  PropContext *context;
};
std::vector<IdleSeen> s_idleSeen;

// Each Delay makes a separate function with its own address, so the entries can be added and
// removed one by one.
template <uint32_t Delay>
uint32_t IdleProc(uint32_t now, uint32_t worker) {
  s_idleSeen.push_back({now, worker, ExeGetFailWaitCall(), PropContextGet()});
  return Delay;
}

uint32_t AddsAnother(uint32_t, uint32_t) {
  ExeIdleProcAdd(IdleProc<9>);
  ExeIdleProcRemove(AddsAnother);
  return 40;
}

TEST(ExeIdleProc, RunReturnsTheSmallestDelayUnsigned) {
  // Adding starts the workers, which run the idle procedures once and then
  // sleep until signalled: let them settle so that only this test runs them.
  IoInitialize();
  ASSERT_TRUE(WaitUntil([] { return IoGetPerfCounter(IOPERF_THREADS_RUNNING) >= 2; }));
  usleep(20000);
  EXPECT_EQ(ExeIdleProcRun(0, 1), EXE_IDLE_NO_WAKE);
  ExeIdleProcAdd(IdleProc<EXE_IDLE_NO_WAKE>);
  ExeIdleProcAdd(IdleProc<30>);
  ExeIdleProcAdd(IdleProc<20>);
  // A context left set here shows that the run clears it, both for the procedures and on return.
  PropContextSet((PropContext *)0x99);
  s_idleSeen.clear();
  EXPECT_EQ(ExeIdleProcRun(1234, 2), 20u);
  EXPECT_EQ(PropContextGet(), nullptr);
  EXPECT_EQ(ExeGetFailWaitCall(), 1u);
  ASSERT_EQ(s_idleSeen.size(), 3u);
  for (const IdleSeen &seen : s_idleSeen) {
    EXPECT_EQ(seen.now, 1234u);
    EXPECT_EQ(seen.worker, 2u);
    EXPECT_EQ(seen.failWait, 0u);
    EXPECT_EQ(seen.context, nullptr);
  }
  // Removing moves the last entry into the gap.
  ExeIdleProcRemove(IdleProc<EXE_IDLE_NO_WAKE>);
  ExeIdleProcRemove(IdleProc<20>);
  EXPECT_EQ(ExeIdleProcRun(0, 1), 30u);
  // Procedures may change the list while they run: the change counts from
  // the next run.
  ExeIdleProcAdd(AddsAnother);
  // This run still works on its copy, so the result is the smaller of 30 and 40. The next one
  // finds the entries for 30 and 9 and returns 9.
  EXPECT_EQ(ExeIdleProcRun(0, 1), 30u);
  EXPECT_EQ(ExeIdleProcRun(0, 1), 9u);
  ExeIdleProcRemove(IdleProc<9>);
  ExeIdleProcRemove(IdleProc<30>);
  EXPECT_EQ(ExeIdleProcRun(0, 1), EXE_IDLE_NO_WAKE);
  // ExeIdleProcRun left the flag at 1, which would trip the assertion in a later test that
  // destroys a timer with waiting.
  ExeSetFailWaitCall(0);
}

}  // namespace
