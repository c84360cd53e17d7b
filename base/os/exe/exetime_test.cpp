#include "base/os/exe/exetime.h"

#include <ctime>
#include <gtest/gtest.h>
#include <random>

#include "base/rtl/time.h"
#include "testing/time/faketime.h"

TEST(ExeTime, FirstReadingFixesTheOffset) {
  // First reading t: the tick starts just below 2^31 (bit 7 of t set) or
  // 2^32 (bit 7 clear), keeping the low 16 bits of t, plus one.
  struct Case {
    uint32_t t;
    uint32_t first;
  } cases[] = {
      {0, 0xFFFF0001},          {0x80, 0x7FFF0081},       {0x7F, 0xFFFF0080},
      {0x1234FFFF, 0x8000'0000}, {0xFFFFFF7F, 0xFFFFFF80}, {0xDEADBEEF, 0x7FFFBEF0},
      {0x0001'0000, 0xFFFF0001}, {60000, 0xFFFFEA61},
  };
  for (const Case &c : cases) {
    FakeTime fake;
    fake.tickMs = c.t;
    FakeTimeScope scope(&fake);
    uint32_t first = ExeTimeGetMs();
    EXPECT_EQ(first, c.first) << std::hex << c.t;
    EXPECT_EQ((first - c.t) & 1, 1u) << "offset is odd";
    // Later readings move with the tick, across its wrap too.
    fake.tickMs = c.t + 12345;
    EXPECT_EQ(ExeTimeGetMs(), c.first + 12345);
    fake.tickMs = c.t - 1;
    EXPECT_EQ(ExeTimeGetMs(), c.first - 1);
  }
}

TEST(ExeTime, BaseLibraryClocksReadTheExecutives) {
  FakeTime fake;
  fake.tickMs = 5000;
  fake.fileTime = TIME_EPOCH_FILETIME + 123456789;
  FakeTimeScope scope(&fake);
  for (int step = 0; step < 2; ++step) {
    EXPECT_EQ(TimeGetMs(), ExeTimeGetMs());
    EXPECT_EQ(TimeGetSystemMs(), ExeTimeGetMs());
    EXPECT_EQ(TimeGetFileTime(), fake.fileTime);
    fake.Advance(1000);
  }
}

TEST(ExeTime, WrapComesWithinAMinuteOfStart) {
  // Whatever the first reading, the value starts at most 65,536 ms before
  // 2^31 or 2^32, so wrap handling is exercised right after start.
  for (uint32_t t = 0; t < 0x20000; t += 3) {
    for (uint32_t high : {0u, 0x4A5A0000u, 0xFFFE0000u}) {
      FakeTime fake;
      fake.tickMs = high + t;
      FakeTimeScope scope(&fake);
      uint32_t first = ExeTimeGetMs();
      uint32_t toWrap = (0u - first) & 0x7FFFFFFF;
      ASSERT_LE(toWrap, 65536u) << std::hex << fake.tickMs;
      ASSERT_EQ((first - fake.tickMs) & 1, 1u) << "offset is odd";
    }
  }
}

TEST(ExeTime, SourceProvidesFileTimeAndSleep) {
  FakeTime fake;
  fake.fileTime = 126227808000000000ull;
  FakeTimeScope scope(&fake);
  EXPECT_EQ(ExeTimeGetFileTime(), 126227808000000000ull);
  uint32_t before = ExeTimeGetMs();
  ExeTimeSleep(250);
  EXPECT_EQ(fake.sleptMs, 250u);
  EXPECT_EQ(ExeTimeGetMs() - before, 250u);
  EXPECT_EQ(ExeTimeGetFileTime(), 126227808000000000ull + 2500000);
}

TEST(ExeTime, SystemSourceReadsTheSystemClocks) {
  ASSERT_EQ(ExeTimeGetSource(), ExeTimeSystemSource());
  uint64_t expected = (uint64_t)time(nullptr) * 10000000 + 116444736000000000ull;
  uint64_t fileTime = ExeTimeGetFileTime();
  EXPECT_LT(fileTime > expected ? fileTime - expected : expected - fileTime, 20000000u);
  uint32_t a = ExeTimeGetMs();
  ExeTimeSleep(20);
  int32_t slept = (int32_t)(ExeTimeGetMs() - a);
  EXPECT_GE(slept, 19);
  EXPECT_LT(slept, 5000);
}

TEST(ExeTime, ScaleCountsIsExactForLargeCounts) {
  struct Case {
    uint64_t counts, scale, frequency, expected;
  } cases[] = {
      {0, 1000, 3, 0},
      {2999, 1000, 3000, 999},
      // A day of nanoseconds in microseconds: the naive product overflows.
      {86400ull * 1000000000, 1000000, 1000000000, 86400ull * 1000000},
      {0xFFFFFFFFFFFFFFFFull, 1000, 10000000, 1844674407370955ull},
      {123456789012345ull, 1000000, 3579545, 34489520040213ull},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ExeTimeScaleCounts(c.counts, c.scale, c.frequency), c.expected) << c.counts;
    if (c.counts <= 0xFFFFFFFFFFFFFFFFull / c.scale) {
      EXPECT_EQ(c.counts * c.scale / c.frequency, c.expected);
    }
  }
}

TEST(ExePerfClock, FollowsTheCounterBetweenTicks) {
  FakeTime fake;
  fake.perfFrequency = 3579545;  // not a multiple of 1000
  fake.tickMs = 5000;
  FakeTimeScope scope(&fake);
  ExePerfClock clock;
  ExePerfClockStart(&clock);
  uint32_t start = ExeTimeGetMs();
  // An hour of frames: the counter and the tick agree, so every reading is
  // the start plus the exact elapsed counter time.
  uint64_t startCount = fake.perfCount;
  for (int i = 0; i < 3600 * 60; ++i) {
    fake.tickMs += 16 + (i % 3 == 0);
    fake.perfCount = startCount + (uint64_t)(fake.tickMs - 5000) * fake.perfFrequency / 1000 + 7;
    uint32_t ms = ExePerfClockRead(&clock);
    uint32_t exact = start + (uint32_t)((fake.perfCount - startCount) * 1000 / fake.perfFrequency);
    ASSERT_EQ(ms, exact) << i;
  }
  // Sub-millisecond resolution between two tick changes.
  fake.perfCount += fake.perfFrequency / 2000 * 3;  // 1.5 ms
  EXPECT_EQ(ExePerfClockRead(&clock) - ExeTimeGetMs(), 1u);
}

TEST(ExePerfClock, NeverRunsBackwards) {
  FakeTime fake;
  fake.tickMs = 0xFFFF0000;
  FakeTimeScope scope(&fake);
  ExePerfClock clock;
  ExePerfClockStart(&clock);
  uint32_t last = ExePerfClockRead(&clock);

  // The tick jumps back by more than 100 ms: the clock holds its value.
  fake.tickMs -= 500;
  uint32_t held = ExePerfClockRead(&clock);
  EXPECT_EQ(held, last);
  // It stays there until the tick has caught up, then follows again.
  fake.Advance(10);
  EXPECT_EQ(ExePerfClockRead(&clock), last);
  fake.Advance(500);
  EXPECT_EQ(ExePerfClockRead(&clock), last + 10);
  fake.Advance(10);
  EXPECT_EQ(ExePerfClockRead(&clock), last + 20);

  // The tick jumps forward: the clock resynchronises to it.
  fake.tickMs += 5000;
  EXPECT_EQ(ExePerfClockRead(&clock), ExeTimeGetMs());

  // Random jumps of the tick, the counter and both, across the wrap.
  std::mt19937 rng(7);
  last = ExePerfClockRead(&clock);
  for (int i = 0; i < 200000; ++i) {
    uint32_t step = rng() % 40;
    fake.Advance(step);
    switch (rng() % 16) {
    case 0: fake.tickMs -= rng() % 2000; break;
    case 1: fake.tickMs += rng() % 2000; break;
    case 2: fake.perfCount += rng() % 100000000; break;
    default: break;
    }
    uint32_t now = ExePerfClockRead(&clock);
    ASSERT_GE((int32_t)(now - last), 0) << i;
    last = now;
  }
}

TEST(ExePerfClockDeathTest, FailingCounterAsserts) {
  FakeTime fake;
  FakeTimeScope scope(&fake);
  ExePerfClock clock;
  ExePerfClockStart(&clock);
  fake.perfFails = true;
  EXPECT_EXIT(ExePerfClockRead(&clock), testing::ExitedWithCode(1), "result");
  EXPECT_EXIT(ExePerfClockStart(&clock), testing::ExitedWithCode(1), "result");
}
