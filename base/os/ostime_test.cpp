/*
 * Checks the conversions between file times (100-nanosecond steps since 1601), date fields, packed
 * dates and performance-counter values, and the reading of time formats. Two tests feed random and
 * edge values to a Python script as well, bring the C++ result into the script's text form with
 * Format and compare line by line; the others compare with fixed values. The tests that change TZ
 * or LC_ALL put the old value back, because the environment is shared by the whole process.
 */
#include "base/os/ostime.h"

#include <cinttypes>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/ostime_internal.h"
#include "testing/python.h"
#include "testing/time/faketime.h"

namespace {

// The layout must match the print calls of the two Python scripts, without padding. Seven numbers
// of up to 10 digits, 6 separators and the final zero take 77 bytes, so 96 are enough.
std::string Format(const TimeDesc &d) {
  char text[96];
  snprintf(text, sizeof(text), "%u-%u-%u %u %u:%u:%u", d.year, d.month, d.day, d.dayOfWeek, d.hour,
           d.minute, d.second);
  return text;
}

// File times spread over the whole range the system converts, plus the edges.
std::vector<uint64_t> SampleFileTimes() {
  std::vector<uint64_t> times = {
      0,
      TimePackedToFileTime(0),
      126227808000000000ull,                 // 2001-01-01
      125911584000000000ull - 1,             // just before 2000-01-01
      125916767990000000ull,                 // 2000-02-29 23:59:59 and a bit
      157766400000000000ull,                 // 2100-12-31 ish
      0x24C85A5ED1C018F0ull - 10000000,      // near the system's last date
  };
  // The fixed seed gives the same times on each run, so a failure can be repeated.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; ++i)
    times.push_back(rng() % 0x24C85A5ED1C018F0ull);
  return times;
}

std::string Lines(const std::vector<uint64_t> &values) {
  std::ostringstream out;
  for (uint64_t v : values)
    out << v << "\n";
  return out.str();
}

// Python's weekday() counts from Monday = 0 while TimeDesc counts from Sunday = 0, hence (weekday
// + 1) % 7: Monday 2001-01-01 gives 1. Integer division keeps the microseconds exact.
const char DESC_SCRIPT[] = R"(
import datetime, sys
base = datetime.datetime(1601, 1, 1)
for ft in map(int, sys.stdin):
    t = base + datetime.timedelta(microseconds=ft // 10)
    print('%d-%d-%d %d %d:%d:%d' % (t.year, t.month, t.day, (t.weekday() + 1) % 7, t.hour, t.minute, t.second))
)";

// 11644473600 is the number of seconds from 1601 to 1970, which turns a file time into the Unix
// time that localtime takes. The zone comes from TZ, so the test sets that before it runs the
// script.
const char LOCAL_SCRIPT[] = R"(
import sys, time
for ft in map(int, sys.stdin):
    t = time.localtime(ft // 10000000 - 11644473600)
    print('%d-%d-%d %d %d:%d:%d' % (t.tm_year, t.tm_mon, t.tm_mday, (t.tm_wday + 1) % 7, t.tm_hour, t.tm_min, t.tm_sec))
)";


}  // namespace

TEST(OsTime, FileTimeToDescMatchesPython) {
  std::vector<uint64_t> times = SampleFileTimes();
  std::vector<std::string> expected = PythonRun(DESC_SCRIPT, Lines(times));
  // Must stop the test here, since the loop indexes expected by the position in times.
  ASSERT_EQ(expected.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    uint64_t ft = times[i];
    TimeDesc desc;
    TimeFileTimeToDesc(ft, &desc);
    ASSERT_EQ(Format(desc), expected[i]) << ft;
    // And back, to the whole second.
    ASSERT_EQ(TimeDescToFileTime(&desc), ft / 10000000 * 10000000) << ft;
  }
}

TEST(OsTime, LocalDescMatchesPython) {
  const char *saved = getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. After this, saved only tells
  // whether TZ was set at all.
  std::string savedTz = saved ? saved : "";
  // Five hours behind UTC, with summer time from the second Sunday in March to the first Sunday in
  // November, so the random times fall on both sides of the change.
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  tzset();
  std::vector<uint64_t> times;
  // 1971 to 2037, where the C library's time_t covers every date.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 1000; ++i)
    times.push_back(116750000000000000ull + rng() % 21000000000000000ull);
  std::vector<std::string> expected = PythonRun(LOCAL_SCRIPT, Lines(times));
  // Not an ASSERT, which would return before TZ is restored below; the loop therefore checks both
  // sizes itself.
  EXPECT_EQ(expected.size(), times.size());
  for (size_t i = 0; i < times.size() && i < expected.size(); ++i) {
    TimeDesc desc;
    TimeFileTimeToLocalDesc(times[i], &desc);
    EXPECT_EQ(Format(desc), expected[i]) << times[i];
  }
  if (saved)
    setenv("TZ", savedTz.c_str(), 1);
  else
    unsetenv("TZ");
  // The C library keeps the zone it has read, so it must read the restored one for later tests.
  tzset();
}

TEST(OsTime, PackedDates) {
  TimeDesc desc;
  TimeFileTimeToDesc(TimePackedToFileTime(0), &desc);
  EXPECT_EQ(Format(desc), "1900-1-1 1 0:0:0");
  // The minute sits in the upper 16 bits and the day in the lower 16; one minute is 60 x 10^7
  // steps.
  EXPECT_EQ(TimePackedToFileTime(1 << 16) - TimePackedToFileTime(0), 600000000u) << "minute 1";
  // Day 36525 minute 754: 2000-01-01 12:34.
  TimeFileTimeToDesc(TimePackedToFileTime(36524 | 754u << 16), &desc);
  // Minute 754 is 12 x 60 + 34, and day 0 is 1900-01-01.
  EXPECT_EQ(Format(desc), "2000-1-1 6 12:34:0");
  // The largest day number with the last minute of a day, 23 x 60 + 59 = 1439.
  TimeFileTimeToDesc(TimePackedToFileTime(0xFFFF | 1439u << 16), &desc);
  EXPECT_EQ(Format(desc), "2079-6-6 2 23:59:0");
}

TEST(OsTime, DatesThatDoNotExist) {
  struct Case {
    TimeDesc desc;
    bool valid;
  } cases[] = {
      {{2024, 13, 1, 0, 0, 0, 0}, false}, {{2024, 0, 1, 0, 0, 0, 0}, false},
      {{2023, 2, 29, 0, 0, 0, 0}, false}, {{2024, 2, 29, 0, 0, 0, 0}, true},
      {{1900, 2, 29, 0, 0, 0, 0}, false}, {{2000, 2, 29, 0, 0, 0, 0}, true},
      {{2024, 4, 31, 0, 0, 0, 0}, false}, {{2024, 4, 0, 0, 0, 0, 0}, false},
      {{2024, 1, 1, 0, 24, 0, 0}, false}, {{2024, 1, 1, 0, 0, 60, 0}, false},
      {{2024, 1, 1, 0, 0, 0, 60}, false}, {{1600, 12, 31, 0, 0, 0, 0}, false},
      {{1601, 1, 1, 0, 0, 0, 1}, true},   {{30827, 12, 31, 0, 23, 59, 59}, true},
      {{30828, 1, 1, 0, 0, 0, 0}, false},
  };
  // A result of 0 means an invalid date, but 1601-01-01 00:00:00 is file time 0 too. The first
  // valid case is therefore one second later.
  for (const Case &c : cases)
    EXPECT_EQ(TimeDescToFileTime(&c.desc) != 0, c.valid) << Format(c.desc);
  // The call runs in a child process, which must exit with code 1 and name desc in its error
  // output.
  EXPECT_EXIT(TimeFileTimeToDesc(0, nullptr), testing::ExitedWithCode(1), "desc");
  EXPECT_EXIT(TimeFileTimeToLocalDesc(0, nullptr), testing::ExitedWithCode(1), "desc");
  // The day of the week is ignored.
  TimeDesc a = {2001, 1, 1, 0, 0, 0, 0}, b = {2001, 1, 1, 5, 0, 0, 0};
  EXPECT_EQ(TimeDescToFileTime(&a), 126227808000000000ull);
  EXPECT_EQ(TimeDescToFileTime(&b), 126227808000000000ull);
}

TEST(OsTime, TimeFormats) {
  struct Case {
    const char *format;
    uint32_t flags;
  } patterns[] = {
      {"h:mm:ss tt", TIME_FORMAT_AM_PM},
      {"HH:mm:ss", TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS},
      {"H:mm", TIME_FORMAT_24_HOUR},
      {"hh:mm tt", TIME_FORMAT_TWO_DIGIT_HOURS | TIME_FORMAT_AM_PM},
      {"tt hh:mm", TIME_FORMAT_TWO_DIGIT_HOURS | TIME_FORMAT_AM_PM},
      {"h:mm", 0},
  };
  for (const Case &c : patterns)
    EXPECT_EQ(TimeFormatFlags(c.format), c.flags) << c.format;
  Case strftimes[] = {
      {"%H:%M:%S", TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS},
      {"%r", TIME_FORMAT_TWO_DIGIT_HOURS | TIME_FORMAT_AM_PM},
      {"%I:%M:%S %p", TIME_FORMAT_TWO_DIGIT_HOURS | TIME_FORMAT_AM_PM},
      {"%l:%M %P", TIME_FORMAT_AM_PM},
      {"%k h %M", TIME_FORMAT_24_HOUR},  // literal letters are not pattern letters
      {"%T", TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS},
      {"%-I.%M %p", TIME_FORMAT_TWO_DIGIT_HOURS | TIME_FORMAT_AM_PM},
      {"%", 0},
  };
  for (const Case &c : strftimes)
    EXPECT_EQ(TimeFormatFlagsFromStrftime(c.format), c.flags) << c.format;
  // The C locale writes 24-hour times.
  const char *saved = getenv("LC_ALL");
  std::string savedValue = saved ? saved : "";
  // LC_ALL overrides the other locale variables, so the result does not depend on the user's
  // settings.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(TimeGetLocaleTimeFormat(), TIME_FORMAT_24_HOUR | TIME_FORMAT_TWO_DIGIT_HOURS);
  if (saved)
    setenv("LC_ALL", savedValue.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST(OsTime, PerformanceCounter) {
  FakeTime fake;
  fake.perfFrequency = 3579545;
  fake.perfCount = 0x123456789ABull;
  FakeTimeScope scope(&fake);
  EXPECT_EQ(TimePerfCounter(), 0x123456789ABull);
  // 3579545 / 2 drops the half count, so the time is just below 2.5 seconds, and the result is cut
  // rather than rounded to 2500000.
  EXPECT_EQ(TimePerfToMicroseconds(3579545 * 2 + 3579545 / 2), 2499999u);
  // 100 days are 8640000000 ms, more than 32 bits hold; the result wraps to 50065408.
  EXPECT_EQ(TimePerfToMilliseconds(3579545ull * 86400 * 100), 8640000000u & 0xFFFFFFFF);
  // Nine years of counts: the product with 10^6 no longer fits 64 bits.
  EXPECT_EQ(TimePerfToMicroseconds(0xFFFFFFFFFFFFull), 78634289193362ull);
  // The scope was given the address of fake, so this change takes effect while it is active.
  fake.perfFails = true;
  EXPECT_EXIT(TimePerfCounter(), testing::ExitedWithCode(1), "result");
  EXPECT_EXIT(TimePerfToMilliseconds(1), testing::ExitedWithCode(1), "result");
}
