// The preferences with every neighbour faked: UI messages, key remaps and
// sent blobs are recorded, save timers run on the fake clock, and the
// local profile is a loose file in a scratch folder.
#pragma once

#include <cstdlib>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "testing/files.h"
#include "testing/time/fakeclock.h"
#include "yv/pref/prapi_internal.h"
#include "yv/pref/prdata.h"

// Gives each preferences test a fresh set of recording fakes. SetUp clears earlier preference
// state, points the hooks at this fixture's PrefFakes and selects a scratch profile path. From
// then on hook calls append to the fakes, and a requested save only notes a due time there.
// Nothing is flushed until the test calls Advance, which moves the clock and runs what is due.
struct PrefMessage {
  uint32_t msg, pref;
  uintptr_t param;
  bool operator==(const PrefMessage &o) const {
    return msg == o.msg && pref == o.pref && param == o.param;
  }
};

struct PrefFakes {
  std::vector<PrefMessage> messages;
  std::vector<std::vector<uint8_t>> accountBlobs, characterBlobs;
  std::vector<uint32_t> accountTimes;  // clock at each account blob sent
  std::map<uint32_t, uint32_t> timers;  // location -> due time
  std::vector<uint32_t> saves;           // location of each flush, in order
  uint32_t remaps = 0;
  uint32_t territory = 0;
  bool playback = false;
  uint32_t caps = 0x808100, mem = 128u << 20, a = 1, b = 1;
  EventProc flushProc = nullptr;
};

// The hooks are captureless lambdas and cannot hold the fixture, so they find the running test's
// fakes through this pointer. It is null outside SetUp to TearDown.
inline PrefFakes *&Fakes() {
  static PrefFakes *fakes;
  return fakes;
}

class PrefTest : public testing::Test {
protected:
  void SetUp() override {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Fakes() = &m_fakes;
    FakeClockScope::tickMs = 1000;
    PrefForget();
    static const PrefHooks HOOKS = {
        [](uint32_t msg, uint32_t pref, uintptr_t param) {
          Fakes()->messages.push_back({msg, pref, param});
        },
        [](uint32_t, const uint32_t[]) { ++Fakes()->remaps; },
        [](uint32_t bytes, const uint8_t data[]) {
          Fakes()->accountBlobs.emplace_back(data, data + bytes);
          Fakes()->accountTimes.push_back(FakeClockScope::tickMs);
        },
        [](uint32_t bytes, const uint8_t data[]) {
          Fakes()->characterBlobs.emplace_back(data, data + bytes);
        },
        [] { return Fakes()->territory; },
        [](bool, uint32_t *caps, uint32_t *mem, uint32_t *a, uint32_t *b) {
          *caps = Fakes()->caps;
          *mem = Fakes()->mem;
          *a = Fakes()->a;
          *b = Fakes()->b;
        },
        [] { return Fakes()->playback; },
        [](float seconds, EventProc proc, uint32_t param) {
          Fakes()->flushProc = proc;
          // Keyed by location, so arming again replaces the due time. At tick 1000, 2.5 seconds
          // gives 3500; the added 0.5 rounds to the nearest millisecond.
          Fakes()->timers[param] = FakeClockScope::tickMs + (uint32_t)(seconds * 1000 + 0.5f);
        },
        [](EventProc, uint32_t param) { Fakes()->timers.erase(param); },
    };
    PrefSetHooks(&HOOKS);
    m_path = m_scratch.Path("prefs.ini");
    PrefLocalSetPath(m_path.c_str());
  }
  void TearDown() override {
    // Runs while the hooks and fakes are still in place; the pointer the hooks dereference is
    // cleared last.
    PrefForget();
    PrefSetHooks(nullptr);
    PrefLocalSetPath(nullptr);
    Fakes() = nullptr;
    unsetenv("LC_ALL");
  }

  // Moves the clock on, running the save timers that fall due.
  void Advance(uint32_t ms) {
    uint32_t end = FakeClockScope::tickMs + ms;
    for (;;) {
      auto next = m_fakes.timers.end();
      for (auto it = m_fakes.timers.begin(); it != m_fakes.timers.end(); ++it)
        if (it->second <= end && (next == m_fakes.timers.end() || it->second < next->second))
          next = it;
      if (next == m_fakes.timers.end())
        break;
      FakeClockScope::tickMs = next->second;
      uint32_t location = next->first;
      // Erased before the flush, so a timer the flush arms for the same location survives, and
      // runs in this same call if it falls due by the end.
      m_fakes.timers.erase(next);
      m_fakes.saves.push_back(location);
      EventTimerPayload payload = {location, 0};
      m_fakes.flushProc(nullptr, &payload);
    }
    FakeClockScope::tickMs = end;
  }

  FakeClockScope m_clock;
  ScratchFolder m_scratch;
  std::u16string m_path;
  PrefFakes m_fakes;
};
