// Test harness of the event tests: a clock that tests drive, and a stand-in
// for the executive that records what the scheduler asks of it.
#pragma once

#include <cstdint>

#include "base/os/exe/exetime.h"
#include "engine/event/evt_internal.h"
#include "testing/time/faketime.h"

// The locked fake time, counting microseconds: the I/O workers read it
// while a test moves it on. Each performance-counter read and each yield
// moves it on by readStepUs, as real time passes while a counter is polled.
struct TestClock : FakeTime {
  TestClock() {
    tickMs = 5000;
    fileTime = 134100000050000000ull;  // some day in 2026
    perfCount = 5000000;
    perfFrequency = 1000000;
  }
  uint64_t Us() const { return perfCount; }
};

struct TestExe {
  uint32_t idleAdds = 0;
  uint32_t idleRemoves = 0;
  uint32_t shutdowns = 0;
  EventIdleProc idleProc = nullptr;
};

inline TestExe *&TestExePtr() {
  static TestExe *exe;
  return exe;
}

namespace testclock {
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
inline const EventExeBinding s_binding = {IdleAdd, IdleRemove, Shutdown, ExeTimeSleep};
}  // namespace testclock

// Installs both for its lifetime and starts from a clean scheduler.
class TestClockScope {
public:
  TestClockScope(TestClock *clock, TestExe *exe) : m_time(clock) {
    TestExePtr() = exe;
    m_prevBinding = EventSetExeBinding(&testclock::s_binding);
    EventSchedulerReset();
  }
  ~TestClockScope() {
    EventSetExeBinding(m_prevBinding);
    TestExePtr() = nullptr;
  }
  TestClockScope(const TestClockScope &) = delete;
  TestClockScope &operator=(const TestClockScope &) = delete;

private:
  FakeTimeScope m_time;
  const EventExeBinding *m_prevBinding;
};
