/*
 * Checks which clock answers a query in each mode, how a context clock advances, and the
 * conversions between seconds, file time and duration units. The fixture puts a fake system clock
 * behind the queries, so expected values are exact and a context clock can be told apart from the
 * system's. Tests that use a context make it current, switch to context mode and then start its
 * clock, in that order. Mode and current context outlive a test body, so they are reset at the
 * end.
 */
#include "base/rtl/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/rtl/prop.h"
#include "testing/time/fakeclock.h"

namespace {

class Time : public testing::Test {
protected:
  void SetUp() override {
    fake.tickMs = 1000;
    // 365 days and 1.2345678 seconds past the epoch: the fraction shows that seconds and minutes
    // round down, to 31536001 and 525600.
    fake.fileTime = TIME_EPOCH_FILETIME + 86400ull * 10000000 * 365 + 12345678;
  }
  // Runs even after a failed expectation, so the next test starts on the system clocks with no
  // context of this one current.
  void TearDown() override {
    TimeSetModeSystem();
    PropContextSet(nullptr);
  }
  FakeClockScope fake;
};

}  // namespace

TEST_F(Time, SystemClocksWithoutAContextClock) {
  EXPECT_EQ(TimeGetMs(), fake.tickMs);
  EXPECT_EQ(TimeGetFileTime(), fake.fileTime);
  EXPECT_EQ(TimeGetSeconds(), 86400u * 365 + 1);
  EXPECT_EQ(TimeGetMinutes(), 1440u * 365);
  fake.Advance(60000);
  EXPECT_EQ(TimeGetMinutes(), 1440u * 365 + 1);

  // Context mode with the default context current: it has no clock.
  TimeSetModeContext();
  EXPECT_EQ(TimeGetMs(), fake.tickMs);
  EXPECT_EQ(TimeGetFileTime(), fake.fileTime);
}

TEST_F(Time, ContextClocksAdvanceOncePerPass) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  TimeSetModeContext();
  const uint64_t start = TIME_EPOCH_FILETIME + 600000000;  // 2001-01-01 00:01
  TimeContextStart(start, 500);
  fake.Advance(1000);  // the system moves on; the context clock does not
  EXPECT_EQ(TimeGetMs(), 500u);
  EXPECT_EQ(TimeGetFileTime(), start);
  EXPECT_EQ(TimeGetMinutes(), 1u);
  EXPECT_EQ(TimeGetSystemMs(), fake.tickMs);

  EXPECT_EQ(TimeContextAdvance(16), 516u);
  EXPECT_EQ(TimeGetFileTime(), start + 160000);
  // The clock stands at 60.016 seconds, and the part second is dropped.
  EXPECT_EQ(TimeGetSeconds(), 60u);

  // Once the event system has stopped, the system clocks answer again.
  TimeSetModeSystem();
  EXPECT_EQ(TimeGetFileTime(), fake.fileTime);
  // The context stops being current before it is destroyed, so no later query looks up a slot in
  // it.
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

// A timer or worker thread with the context current reads its clock while
// the event thread advances it: each reading is one the clock has held, and
// never goes back.
TEST_F(Time, ContextClockIsReadWhileItAdvances) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  TimeSetModeContext();
  TimeContextStart(TIME_EPOCH_FILETIME, 0);
  std::atomic<bool> done{false};
  // A plain bool is enough: only the reader touches it while running, and join orders its last
  // write before the check below.
  bool ordered = true;
  std::thread reader([&] {
    PropContextSet(context);
    uint32_t last = 0;
    uint64_t lastFile = 0;
    while (!done.load()) {
      uint32_t ms = TimeGetMs();
      uint64_t file = TimeGetFileTime();
      ordered = ordered && ms >= last && file >= lastFile && file >= TIME_EPOCH_FILETIME;
      last = ms;
      lastFile = file;
    }
    PropContextSet(nullptr);
  });
  for (int i = 0; i < 20000; ++i)
    TimeContextAdvance(1);
  done = true;
  reader.join();
  EXPECT_TRUE(ordered);
  // 20000 passes of 1 ms from 0: no step was lost to the concurrent reads.
  EXPECT_EQ(TimeGetMs(), 20000u);
  TimeSetModeSystem();
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

TEST(TimeConversions, SecondsAndDurations) {
  EXPECT_EQ(TimeSecondsToFileTime(0), 126227808000000000ull);
  // The largest 32-bit count survives the round trip only if the multiplication by 10000000 is
  // done in 64 bits.
  EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(0xFFFFFFFF)), 0xFFFFFFFFu);
  // 9999999 units is one short of a full second, so the result stays at 1234.
  EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(1234) + 9999999), 1234u);

  // Each unit's threshold above seconds is paired with the value one below it, which must still
  // fall in the smaller unit.
  struct Case {
    uint32_t seconds;
    unsigned unit, amount;
  } cases[] = {
      {0, TIME_UNIT_SECONDS, 0},        {59, TIME_UNIT_SECONDS, 59},     {60, TIME_UNIT_MINUTES, 1},
      {3599, TIME_UNIT_MINUTES, 59},    {3600, TIME_UNIT_HOURS, 1},      {86399, TIME_UNIT_HOURS, 23},
      {86400, TIME_UNIT_DAYS, 1},       {604799, TIME_UNIT_DAYS, 6},     {604800, TIME_UNIT_WEEKS, 1},
      {2629743, TIME_UNIT_WEEKS, 4},    {2629744, TIME_UNIT_MONTHS, 1},  {31556925, TIME_UNIT_MONTHS, 11},
      {31556926, TIME_UNIT_YEARS, 1},   {0xFFFFFFFF, TIME_UNIT_YEARS, 136},
  };
  for (const Case &c : cases) {
    // 99 is no expected result, so an output left unwritten fails the comparison.
    unsigned unit = 99, amount = 99;
    TimeSplitDuration(c.seconds, &unit, &amount);
    EXPECT_EQ(unit, c.unit) << c.seconds;
    EXPECT_EQ(amount, c.amount) << c.seconds;
  }
}

// Each statement runs in a child process that must exit with code 1 and print the failed
// condition, so the mode and context it sets never reach the other tests.
TEST(TimeDeathTest, ContextClockMisuse) {
  auto inContext = [](auto body) {
    PropContextSet(PropContextCreate(0));
    TimeSetModeContext();
    body();
  };
  EXPECT_EXIT(inContext([] { TimeGetMs(); }), testing::ExitedWithCode(1), "context->realTime");
  EXPECT_EXIT(inContext([] { TimeContextAdvance(1); }), testing::ExitedWithCode(1), "context->realTime");
  EXPECT_EXIT(inContext([] { TimeContextStart(0, 0); }), testing::ExitedWithCode(1), "realTime");
  // The first start stores a realTime of 1, which makes the second one fail.
  EXPECT_EXIT(inContext([] {
                TimeContextStart(1, 0);
                TimeContextStart(1, 0);
              }),
              testing::ExitedWithCode(1), "!context->realTime");
  // The default context has no clock to start.
  EXPECT_EXIT(TimeContextStart(1, 0), testing::ExitedWithCode(1), "context");
}
