/*
 * Turns file times and counts of seconds into coded text. A time is first split into calendar
 * parts, in local time unless the clock is asked for UTC; the parts then go to TextEncodeIdArgs
 * with a text id. Plain numbers go as number parameters, zero-padded ones as literal strings, and
 * names are encoded first and passed as coded parameters. Each argument list ends with 0u.
 */
#include "yv/const/const.h"
#include "yv/const/programmer/programmer_internal.h"

#include "base/os/ostime.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"

namespace {

// Indexed by day of the week with Sunday as 0, so a Tuesday reads entry 2, text 1594.
const uint32_t s_dayStr[7] = {1592, 1593, 1594, 1595, 1596, 1597, 1598};
// Months count from 1; entry 0 is never shown.
const uint32_t s_monthStr[13] = {CONST_TEXT_NONE, 1606, 1607, 1608, 1609, 1610, 1611,
                                 1612, 1613, 1614, 1615, 1616, 1617};
const uint32_t s_monthStr2[13] = {CONST_TEXT_NONE, 1618, 1619, 1620, 1621, 1622, 1623,
                                  1624, 1625, 1626, 1627, 1628, 1629};
// Indexed by time unit, from seconds at 0 through minutes, hours, days, weeks and months to years
// at 6.
const uint32_t s_unitStrs[7] = {1636, 1637, 1638, 1639, 1640, 1641, 1642};

enum : uint32_t {
  TEXT_DATE = 1631,
  TEXT_DATE_NUMERIC = 1630,
  TEXT_DATE_NUMERIC_OTHER = 61774,
  TEXT_CLOCK_AM_PM = 1634,
  TEXT_AM = 1632,
  TEXT_PM = 1633,
  TEXT_CLOCK = 100275,
  TEXT_DURATION_HOURS = 31895,
  TEXT_DURATION_MINUTES = 31896,
  TEXT_HOURS_MINUTES = 59835,
  TEXT_ELAPSED = 1635,
};

constexpr uint32_t P_NUM = TEXT_PARAM_NUM_FIRST;
constexpr uint32_t P_LIT = TEXT_PARAM_LITERAL_FIRST;
constexpr uint32_t P_CODED = TEXT_PARAM_CODED_FIRST;

void Split(uint64_t time, bool utc, TimeDesc *desc) {
  if (utc)
    TimeFileTimeToDesc(time, desc);
  else
    TimeFileTimeToLocalDesc(time, desc);
}

}  // namespace

const char16_t *ConstTimeFormatDate(uint64_t time) {
  TimeDesc desc;
  Split(time, false, &desc);
  return TextEncodeIdArgs(TEXT_DATE, P_CODED, TextEncodeId(s_dayStr[desc.dayOfWeek % 7]),
                          P_NUM + 1, desc.day, P_CODED + 2,
                          TextEncodeId(ConstTimeGetMonthName(desc.month, 0)), P_NUM + 3, desc.year,
                          0u);
}

const char16_t *ConstTimeFormatDateNumeric(uint64_t time, uint32_t flag) {
  TimeDesc desc;
  Split(time, false, &desc);
  return TextEncodeIdArgs(flag ? TEXT_DATE_NUMERIC : TEXT_DATE_NUMERIC_OTHER, P_NUM + 1, desc.day,
                          P_NUM + 2, desc.month, P_NUM + 3, desc.year, 0u);
}

const char16_t *ConstTimeFormatClock(uint64_t time, uint32_t flags) {
  const bool use24 = (flags & CONST_TIME_CLOCK_24) != 0;
  const bool showAmPm = (flags & CONST_TIME_CLOCK_AM_PM) != 0;
  ASSERT(!showAmPm || !use24);
  TimeDesc desc;
  Split(time, (flags & CONST_TIME_CLOCK_UTC) != 0, &desc);
  uint32_t hour = desc.hour;
  if (!use24) {
    // Hours 0 and 12 both leave 0 here and must show as 12, while 13 shows as 1.
    hour %= 12;
    if (!hour)
      hour = 12;
  }
  char16_t hourStr[16];
  char16_t minuteStr[16];
  StrPrintf(hourStr, arrsize(hourStr),
            (flags & CONST_TIME_CLOCK_TWO_DIGIT_HOUR) ? u"%02u" : u"%u", hour);
  StrPrintf(minuteStr, arrsize(minuteStr), u"%02u", desc.minute);
  if (!showAmPm)
    return TextEncodeIdArgs(TEXT_CLOCK, P_LIT, hourStr, P_LIT + 1, minuteStr, 0u);
  // Tests the unreduced desc.hour, since hour has already lost the half of the day: 13 has become
  // 1.
  const char16_t *amPm = TextEncodeId(desc.hour < 12 ? TEXT_AM : TEXT_PM);
  return TextEncodeIdArgs(TEXT_CLOCK_AM_PM, P_LIT, hourStr, P_LIT + 1, minuteStr, P_CODED + 2,
                          amPm, 0u);
}

// Minutes and seconds are padded here and passed as literals. 3725 gives 01, 02 and 05; below 3600
// the hours are left out and another text is used.
const char16_t *ConstTimeFormatDuration(uint32_t seconds) {
  char16_t minuteStr[16];
  char16_t secondStr[16];
  StrPrintf(minuteStr, arrsize(minuteStr), u"%02u", seconds % 3600 / 60);
  StrPrintf(secondStr, arrsize(secondStr), u"%02u", seconds % 60);
  if (seconds < 3600)
    return TextEncodeIdArgs(TEXT_DURATION_MINUTES, P_LIT + 1, minuteStr, P_LIT + 2, secondStr,
                            0u);
  // The hours field holds three digits.
  char16_t hourStr[4];
  // Four characters hold three digits and the terminator, so a longer count keeps its leading
  // digits: 12345 hours show as 123.
  StrPrintf(hourStr, arrsize(hourStr), u"%02u", seconds / 3600);
  return TextEncodeIdArgs(TEXT_DURATION_HOURS, P_LIT, hourStr, P_LIT + 1, minuteStr, P_LIT + 2,
                          secondStr, 0u);
}

// Leftover seconds are dropped, not rounded: 7559 gives 2 hours and 5 minutes.
const char16_t *ConstTimeFormatHoursMinutes(uint32_t seconds) {
  const char16_t *hours = TextEncodeId(s_unitStrs[TIME_UNIT_HOURS]);
  const char16_t *minutes = TextEncodeId(s_unitStrs[TIME_UNIT_MINUTES]);
  return TextEncodeIdArgs(TEXT_HOURS_MINUTES, P_NUM, seconds / 3600, P_CODED, hours, P_NUM + 1,
                          seconds % 3600 / 60, P_CODED + 1, minutes, 0u);
}

const char16_t *ConstTimeFormatElapsedDesc(const ConstTimeElapsedDesc &simpleElapsedDesc) {
  ASSERT(simpleElapsedDesc.timeUnit < arrsize(s_unitStrs));
  return TextEncodeIdArgs(TEXT_ELAPSED, P_NUM, simpleElapsedDesc.count, P_CODED,
                          TextEncodeId(s_unitStrs[simpleElapsedDesc.timeUnit]), 0u);
}

// Shows one unit only, rounded down: 86399 seconds give 23 hours and 86400 give 1 day.
const char16_t *ConstTimeFormatElapsed(uint32_t seconds) {
  unsigned unit, count;
  TimeSplitDuration(seconds, &unit, &count);
  return ConstTimeFormatElapsedDesc({unit, count});
}

// Month 0 must assert separately, because it would pass the upper bound and return the
// placeholder. Both tables have 13 entries, so one bound serves either flag.
uint32_t ConstTimeGetMonthName(uint32_t month, uint32_t flag) {
  ASSERT(month);
  ASSERT(month < arrsize(s_monthStr));
  return flag ? s_monthStr2[month] : s_monthStr[month];
}
