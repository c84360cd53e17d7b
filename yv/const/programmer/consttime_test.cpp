/*
 * Checks the calendar formatters by building the expected coded text with the same encoder but
 * with text ids written out as numbers, so a changed id in the code shows up. The fixture sets the
 * zone to UTC before each test and puts the old one back afterwards. At makes a file time from UTC
 * parts, and S turns coded text into a string that can be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/os/ostime.h"
#include "engine/text/text.h"
#include "yv/const/const_test.h"
#include "yv/const/programmer/programmer.h"

namespace {

constexpr uint32_t LIT = TEXT_PARAM_LITERAL_FIRST;
constexpr uint32_t NUM = TEXT_PARAM_NUM_FIRST;
constexpr uint32_t CODED = TEXT_PARAM_CODED_FIRST;

// Returns a string object, so EXPECT_EQ compares contents and not pointers into the scratch
// buffer.
std::u16string S(const char16_t *coded) {
  return CodedText(coded);
}

// No weekday is worked out here; the date formatter has to get it from the file time.
uint64_t At(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  TimeDesc desc = {year, month, day, 0, hour, minute, 0};
  return TimeDescToFileTime(&desc);
}

class ConstTime : public testing::Test {
protected:
  // Local time is UTC here, so that the dates do not depend on the machine.
  void SetUp() override {
    // The value is copied into m_tz before setenv runs, because setenv may overwrite or free the
    // text getenv points to.
    const char *tz = getenv("TZ");
    m_hadTz = tz != nullptr;
    if (tz) m_tz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (m_hadTz)
      setenv("TZ", m_tz.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library may keep the zone it read earlier, so each change of TZ is followed by tzset.
    tzset();
    TextResetScratch();
  }
  ConstTextScope m_text;
  // Tells an unset TZ from one set to an empty string, which m_tz alone could not.
  bool m_hadTz = false;
  std::string m_tz;
};

TEST_F(ConstTime, Clock) {
  // 00:05 covers hour 0 showing as 12 with AM; 13:07 below covers 13 showing as 1 with PM. Both
  // minutes need a leading zero.
  const uint64_t early = At(2024, 3, 5, 0, 5);
  const uint64_t afternoon = At(2024, 3, 5, 13, 7);
  struct Case {
    uint64_t time;
    uint32_t flags;
    const char16_t *hour;
    uint32_t amPm;  // 0: the plain clock text
  };
  const Case cases[] = {
      {early, CONST_TIME_CLOCK_AM_PM, u"12", 1632},
      {early, CONST_TIME_CLOCK_24, u"0", 0},
      {early, CONST_TIME_CLOCK_24 | CONST_TIME_CLOCK_TWO_DIGIT_HOUR, u"00", 0},
      {early, 0, u"12", 0},
      {afternoon, CONST_TIME_CLOCK_AM_PM, u"1", 1633},
      {afternoon, CONST_TIME_CLOCK_AM_PM | CONST_TIME_CLOCK_TWO_DIGIT_HOUR, u"01", 1633},
      {afternoon, CONST_TIME_CLOCK_24, u"13", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    const char16_t *minute = c.time == early ? u"05" : u"07";
    const std::u16string expected =
        c.amPm ? S(TextEncodeIdArgs(1634, LIT, c.hour, LIT + 1, minute, CODED + 2,
                                    TextEncodeId(c.amPm), 0u))
               : S(TextEncodeIdArgs(100275, LIT, c.hour, LIT + 1, minute, 0u));
    EXPECT_EQ(S(ConstTimeFormatClock(c.time, c.flags)), expected);
    // Local time is UTC here: the UTC flag changes nothing.
    EXPECT_EQ(S(ConstTimeFormatClock(c.time, c.flags | CONST_TIME_CLOCK_UTC)), expected);
  }
  EXPECT_DEATH(ConstTimeFormatClock(early, CONST_TIME_CLOCK_24 | CONST_TIME_CLOCK_AM_PM),
               "!showAmPm \\|\\| !use24");
}

TEST_F(ConstTime, LocalClockFollowsTheZone) {
  // POSIX zone strings count hours west of UTC as positive, hence the minus. 22:30 UTC becomes
  // 01:30 the next day, shown as "1" since no two-digit flag is given.
  setenv("TZ", "XXX-3", 1);  // three hours east of UTC
  tzset();
  const uint64_t time = At(2024, 3, 5, 22, 30);
  EXPECT_EQ(S(ConstTimeFormatClock(time, CONST_TIME_CLOCK_24)),
            S(TextEncodeIdArgs(100275, LIT, u"1", LIT + 1, u"30", 0u)));
  EXPECT_EQ(S(ConstTimeFormatClock(time, CONST_TIME_CLOCK_24 | CONST_TIME_CLOCK_UTC)),
            S(TextEncodeIdArgs(100275, LIT, u"22", LIT + 1, u"30", 0u)));
}

TEST_F(ConstTime, Dates) {
  // 2024-03-05 was a Tuesday.
  const uint64_t time = At(2024, 3, 5, 10, 0);
  // 1594 is entry 2 of the day table, and 1608 is the third month, counted from 1606.
  EXPECT_EQ(S(ConstTimeFormatDate(time)),
            S(TextEncodeIdArgs(1631, CODED, TextEncodeId(1594), NUM + 1, 5u, CODED + 2,
                               TextEncodeId(1608), NUM + 3, 2024u, 0u)));
  EXPECT_EQ(S(ConstTimeFormatDateNumeric(time, 1)),
            S(TextEncodeIdArgs(1630, NUM + 1, 5u, NUM + 2, 3u, NUM + 3, 2024u, 0u)));
  EXPECT_EQ(S(ConstTimeFormatDateNumeric(time, 0)),
            S(TextEncodeIdArgs(61774, NUM + 1, 5u, NUM + 2, 3u, NUM + 3, 2024u, 0u)));
  EXPECT_EQ(ConstTimeGetMonthName(1, 0), 1606u);
  EXPECT_EQ(ConstTimeGetMonthName(12, 0), 1617u);
  EXPECT_EQ(ConstTimeGetMonthName(12, 1), 1629u);
  // Months 0 and 13 lie just outside the range and trip different asserts.
  EXPECT_DEATH(ConstTimeGetMonthName(0, 0), "month");
  EXPECT_DEATH(ConstTimeGetMonthName(13, 0), "month < arrsize\\(s_monthStr\\)");
}

TEST_F(ConstTime, Durations) {
  struct Case {
    uint32_t seconds;
    const char16_t *hours;  // null: under an hour
    const char16_t *minutes;
    const char16_t *secs;
  };
  // Covers both sides of the hour, where the text id changes: 3599 has no hours field and 3600
  // starts it at 01.
  const Case cases[] = {
      {0, nullptr, u"00", u"00"},
      {59, nullptr, u"00", u"59"},
      {3599, nullptr, u"59", u"59"},
      {3600, u"01", u"00", u"00"},
      {3725, u"01", u"02", u"05"},
      {360000, u"100", u"00", u"00"},
      // The hours field keeps three digits.
      {12345 * 3600 + 61, u"123", u"01", u"01"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    const std::u16string expected =
        c.hours ? S(TextEncodeIdArgs(31895, LIT, c.hours, LIT + 1, c.minutes, LIT + 2, c.secs, 0u))
                : S(TextEncodeIdArgs(31896, LIT + 1, c.minutes, LIT + 2, c.secs, 0u));
    EXPECT_EQ(S(ConstTimeFormatDuration(c.seconds)), expected);
  }
  // The 59 seconds left over must vanish without rounding the 5 minutes up.
  EXPECT_EQ(S(ConstTimeFormatHoursMinutes(2 * 3600 + 5 * 60 + 59)),
            S(TextEncodeIdArgs(59835, NUM, 2u, CODED, TextEncodeId(1638), NUM + 1, 5u,
                               CODED + 1, TextEncodeId(1637), 0u)));
}

TEST_F(ConstTime, Elapsed) {
  // Most rows sit at a unit's edge. 2629743 seconds are still 4 weeks and one more makes a month;
  // 31556925 are 11 months and one more makes a year. The largest input gives 136 years.
  const uint32_t cases[][3] = {
      // seconds, unit, count
      {0, 0, 0},          {59, 0, 59},        {60, 1, 1},       {3599, 1, 59},
      {3600, 2, 1},       {86399, 2, 23},     {86400, 3, 1},    {604800, 4, 1},
      {2629743, 4, 4},    {2629744, 5, 1},    {31556925, 5, 11}, {31556926, 6, 1},
      {0xFFFFFFFF, 6, 136},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(S(ConstTimeFormatElapsed(c[0])),
              S(TextEncodeIdArgs(1635, NUM, c[2], CODED, TextEncodeId(1636 + c[1]), 0u)))
        << c[0];
  }
  // Unit 7 is one past the last name, so it must assert before the table is read.
  EXPECT_DEATH(ConstTimeFormatElapsedDesc({7, 1}),
               "simpleElapsedDesc.timeUnit < arrsize\\(s_unitStrs\\)");
}

}  // namespace
