// Waiting in tests for what other threads and processes bring about.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// Polls cond every millisecond until it holds or timeoutMs have passed, and
// says whether it held (looking once more at the end). The time is the
// machine's own, whatever clock the program under test has been given.
template <class Cond>
bool WaitUntil(Cond cond, uint32_t timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
