// The base library's system clocks driven by the test, for programs built
// without the executive (FakeTime drives the executive's clocks and through
// them these). Installed for the scope's lifetime; one at a time.
#pragma once

#include <cstdint>

#include "base/rtl/time.h"

class FakeClockScope {
public:
  FakeClockScope() { m_prev = TimeSetSystemClock(&CLOCK); }
  ~FakeClockScope() { TimeSetSystemClock(m_prev); }
  FakeClockScope(const FakeClockScope &) = delete;
  FakeClockScope &operator=(const FakeClockScope &) = delete;

  static inline uint32_t tickMs;
  static inline uint64_t fileTime;

  // Moves both clocks forward by ms.
  static void Advance(uint32_t ms) {
    tickMs += ms;
    fileTime += ms * 10000ull;
  }

private:
  static uint32_t GetMs() { return tickMs; }
  static uint64_t GetFileTime() { return fileTime; }
  static constexpr TimeSystemClock CLOCK = {GetMs, GetFileTime};
  const TimeSystemClock *m_prev;
};
