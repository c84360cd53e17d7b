// Test harness of the event tests: a clock that tests drive, and a stand-in
// for the executive that records what the scheduler asks of it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/os/exe/exetime.h"
#include "engine/event/evt_internal.h"

// One microsecond clock behind every reading. Each performance-counter read
// and each yield moves it on by readStepUs, as real time passes while a
// counter is polled.
struct TestClock {
  uint64_t us = 5000000;
  uint32_t readStepUs = 0;
  std::vector<uint32_t> sleeps;

  void AdvanceMs(uint32_t ms) { us += (uint64_t)ms * 1000; }
  void AdvanceUs(uint64_t n) { us += n; }
};

struct TestExe {
  uint32_t idleAdds = 0;
  uint32_t idleRemoves = 0;
  uint32_t shutdowns = 0;
  EventIdleProc idleProc = nullptr;
};

inline TestClock *&TestClockPtr() {
  static TestClock *clock;
  return clock;
}
inline TestExe *&TestExePtr() {
  static TestExe *exe;
  return exe;
}

namespace testclock {
inline uint32_t TickMs() {
  return (uint32_t)(TestClockPtr()->us / 1000);
}
inline uint64_t FileTime() {
  // Some day in 2026, moving with the clock.
  return 134100000000000000ull + TestClockPtr()->us * 10;
}
inline bool Counter(uint64_t *count) {
  TestClock *clock = TestClockPtr();
  *count = clock->us;
  clock->us += clock->readStepUs;
  return true;
}
inline bool Frequency(uint64_t *hz) {
  *hz = 1000000;
  return true;
}
inline void Sleep(uint32_t ms) {
  TestClock *clock = TestClockPtr();
  clock->sleeps.push_back(ms);
  clock->AdvanceMs(ms);
  if (!ms)
    clock->us += clock->readStepUs;  // a yield takes a moment too
}
inline void IdleAdd(EventIdleProc proc) {
  ++TestExePtr()->idleAdds;
  TestExePtr()->idleProc = proc;
}
inline void IdleRemove(EventIdleProc proc) {
  ++TestExePtr()->idleRemoves;
  if (TestExePtr()->idleProc == proc)
    TestExePtr()->idleProc = nullptr;
}
inline void Shutdown() {
  ++TestExePtr()->shutdowns;
}
inline const ExeTimeSource s_source = {TickMs, FileTime, Counter, Frequency, Sleep};
inline const EventExeBinding s_binding = {IdleAdd, IdleRemove, Shutdown, Sleep};
}  // namespace testclock

// Installs both for its lifetime and starts from a clean scheduler.
class TestClockScope {
public:
  TestClockScope(TestClock *clock, TestExe *exe) {
    TestClockPtr() = clock;
    TestExePtr() = exe;
    m_prevSource = ExeTimeSetSource(&testclock::s_source);
    m_prevBinding = EventSetExeBinding(&testclock::s_binding);
    EventSchedulerReset();
  }
  ~TestClockScope() {
    EventSetExeBinding(m_prevBinding);
    ExeTimeSetSource(m_prevSource);
    TestClockPtr() = nullptr;
    TestExePtr() = nullptr;
  }
  TestClockScope(const TestClockScope &) = delete;
  TestClockScope &operator=(const TestClockScope &) = delete;

private:
  const ExeTimeSource *m_prevSource;
  const EventExeBinding *m_prevBinding;
};
