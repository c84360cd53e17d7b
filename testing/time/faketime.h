// A time source driven by the test. Installing one replaces every clock and
// sleep of the program until it is destroyed.
#pragma once

#include <cstdint>

#include "base/os/exe/exetime.h"

struct FakeTime {
  uint32_t tickMs = 0;
  uint64_t fileTime = 0;
  uint64_t perfCount = 0;
  uint64_t perfFrequency = 10000000;  // 10 MHz
  bool perfFails = false;
  uint32_t sleptMs = 0;  // total asked of sleep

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
