// A time source driven by the test. Installing one replaces every clock and
// sleep of the program until it is destroyed.
#pragma once

#include <cstdint>

#include "base/os/exe/exetime.h"

// Other threads read it through the clocks, under a lock: once its scope is
// installed, move time only with Advance, which takes the lock too. Fields
// the program only reads (sleptMs and the like) may be read directly.
struct FakeTime {
  uint32_t tickMs = 0;
  uint64_t fileTime = 0;
  uint64_t perfCount = 0;
  uint64_t perfFrequency = 10000000;  // 10 MHz
  bool perfFails = false;
  uint32_t sleptMs = 0;         // total asked of sleep
  uint32_t longestSleepMs = 0;  // the longest one sleep asked
  // Each counter read and each yield (a sleep of 0) moves every clock on by
  // this much, as real time passes while a counter is polled.
  uint32_t readStepUs = 0;
  uint32_t subMsUs = 0;  // microseconds the tick has not counted yet

  // Moves every clock forward by ms.
  void Advance(uint32_t ms);
};

// Installs `fake` as the program's time source for its lifetime; only one at
// a time.
class FakeTimeScope {
public:
  explicit FakeTimeScope(FakeTime *fake);
  ~FakeTimeScope();
  FakeTimeScope(const FakeTimeScope &) = delete;
  FakeTimeScope &operator=(const FakeTimeScope &) = delete;

private:
  const ExeTimeSource *m_prev;
};
