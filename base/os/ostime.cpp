/*
 * Converts dates by integer arithmetic on whole days and seconds, with file time as the common
 * form; only the local variant asks the C library, for the time zone. Separately, it turns the
 * locale's strftime format into a short time pattern and that into flags, and scales performance
 * counts by the rate the time source reports.
 */
#include "base/os/ostime.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <langinfo.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/os/ostime_internal.h"

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr uint64_t TICKS_PER_DAY = 86400 * TICKS_PER_SECOND;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t DAYS_TO1970 = 134774;
// The last file time the system converts: 30827-12-31 23:59:59.
constexpr uint32_t MAX_YEAR = 30827;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // (153 * n + 2) / 5 is the number of days before the month n after March: 31 for April, 61 for
  // May.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
  // 1970-01-01 era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, TimeDesc *desc) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year. The last term serves day
  // 146096, the leap day ending the era: 145999 / 365 is 399, where 146000 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const uint32_t d = (uint32_t)(doy - (153 * mp + 2) / 5 + 1);
  const uint32_t m = (uint32_t)(mp < 10 ? mp + 3 : mp - 9);
  desc->year = (uint32_t)(yoe + era * 400 + (m <= 2));
  desc->month = m;
  desc->day = d;
}

bool IsLeap(uint32_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

uint32_t DaysInMonth(uint32_t y, uint32_t m) {
  static const uint8_t DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : DAYS[m - 1];
}

uint64_t PerfFrequency() {
  uint64_t hz = 0;
  bool result = ExeTimeGetSource()->perfFrequency(&hz) && hz;
  ASSERT(result);
  return hz;
}

}  // namespace

uint64_t TimePackedToFileTime(uint32_t packed) {
  uint64_t days = packed & 0xFFFF;
  uint64_t minutes = packed >> 16;
  // 109207 days lie between 1601-01-01 and 1900-01-01, and a minute has 600000000 units. Packed
  // 0x003C0001 is day 1, minute 60: 1900-01-02 01:00.
  return ((days + 109207) * 1440 + minutes) * 600000000;
}

void TimeFileTimeToDesc(uint64_t fileTime, TimeDesc *desc) {
  ASSERT(desc);
  uint64_t days = fileTime / TICKS_PER_DAY;
  uint64_t secondOfDay = fileTime % TICKS_PER_DAY / TICKS_PER_SECOND;
  CivilFromDays((int64_t)days - DAYS_TO1970, desc);
  desc->dayOfWeek = (uint32_t)((days + 1) % 7);  // 1601-01-01 was a Monday
  desc->hour = (uint32_t)(secondOfDay / 3600);
  desc->minute = (uint32_t)(secondOfDay / 60 % 60);
  desc->second = (uint32_t)(secondOfDay % 60);
}

void TimeFileTimeToLocalDesc(uint64_t fileTime, TimeDesc *desc) {
  ASSERT(desc);
  time_t seconds = (time_t)(fileTime / TICKS_PER_SECOND) - (time_t)(DAYS_TO1970 * 86400);
  tm local;
  // A time the C library cannot convert is given in UTC instead, so desc is still filled.
  if (!localtime_r(&seconds, &local)) {
    TimeFileTimeToDesc(fileTime, desc);
    return;
  }
  desc->year = (uint32_t)(local.tm_year + 1900);
  desc->month = (uint32_t)(local.tm_mon + 1);
  desc->day = (uint32_t)local.tm_mday;
  desc->dayOfWeek = (uint32_t)local.tm_wday;
  desc->hour = (uint32_t)local.tm_hour;
  desc->minute = (uint32_t)local.tm_min;
  desc->second = (uint32_t)local.tm_sec;
}

uint64_t TimeDescToFileTime(const TimeDesc *desc) {
  ASSERT(desc);
  // The month is checked before DaysInMonth is called, which uses it as a table index.
  if (desc->year < 1601 || desc->year > MAX_YEAR || desc->month < 1 || desc->month > 12 ||
      desc->day < 1 || desc->day > DaysInMonth(desc->year, desc->month) || desc->hour > 23 ||
      desc->minute > 59 || desc->second > 59)
    return 0;
  int64_t days = DaysFromCivil(desc->year, desc->month, desc->day) + DAYS_TO1970;
  uint64_t seconds = (uint64_t)days * 86400 + desc->hour * 3600 + desc->minute * 60 + desc->second;
  return seconds * TICKS_PER_SECOND;
}

uint32_t TimeFormatFlags(const char *pattern) {
  uint32_t flags = 0;
  for (const char *p = pattern; p[0] && p[1]; ++p) {
    if ((p[0] == 'h' || p[0] == 'H') && (p[1] == 'h' || p[1] == 'H'))
      flags |= TIME_FORMAT_TWO_DIGIT_HOURS;
  }
  if (strchr(pattern, 'H'))
    flags |= TIME_FORMAT_24_HOUR;
  else if (strchr(pattern, 't'))
    flags |= TIME_FORMAT_AM_PM;
  return flags;
}

uint32_t TimeFormatFlagsFromStrftime(const char *format) {
  // Rewrite the conversions as a time pattern; literal text is dropped so
  // that its letters cannot read as pattern letters.
  char pattern[81] = "";
  auto append = [&pattern](const char *text) {
    strncat(pattern, text, sizeof(pattern) - 1 - strlen(pattern));
  };
  for (const char *p = format; *p; ++p) {
    if (*p != '%') {
      // In "%kh%M" a kept h would make "Hhmm", which reads as two-digit hours; dropped, "Hmm"
      // gives only the 24-hour flag.
      if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) {
        char literal[2] = {*p, 0};
        append(literal);
      }
      continue;
    }
    ++p;
    while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O')
      ++p;
    switch (*p) {
    case 'H': append("HH"); break;
    case 'k': append("H"); break;
    case 'I': append("hh"); break;
    case 'l': append("h"); break;
    case 'M': append("mm"); break;
    case 'S': append("ss"); break;
    case 'p':
    case 'P': append("tt"); break;
    case 'T': append("HH:mm:ss"); break;
    case 'R': append("HH:mm"); break;
    case 'r': append("hh:mm:ss tt"); break;
    case '%': append("%"); break;
    // The format ended right after "%": stepping back lets the loop's own step land on the
    // terminator and not beyond it.
    case 0: --p; break;
    default: break;
    }
  }
  return TimeFormatFlags(pattern);
}

uint32_t TimeGetLocaleTimeFormat() {
  // A separate locale object leaves the process's own locale as it is. This fails when the
  // environment names a locale that is not installed.
  locale_t locale = newlocale(LC_TIME_MASK, "", (locale_t)0);
  if (!locale)
    locale = newlocale(LC_TIME_MASK, "C", (locale_t)0);
  if (!locale)
    return TimeFormatFlagsFromStrftime("%H:%M:%S");
  // The format text belongs to the locale, so it is used before freelocale.
  uint32_t flags = TimeFormatFlagsFromStrftime(nl_langinfo_l(T_FMT, locale));
  freelocale(locale);
  return flags;
}

uint64_t TimePerfCounter() {
  uint64_t count = 0;
  bool result = ExeTimeGetSource()->perfCounter(&count);
  ASSERT(result);
  return count;
}

uint64_t TimePerfToMicroseconds(uint64_t ticks) {
  return ExeTimeScaleCounts(ticks, 1000000, PerfFrequency());
}

uint32_t TimePerfToMilliseconds(uint64_t ticks) {
  // The cast keeps the low 32 bits, so results start again from 0 after 2^32 ms, about 49.7 days.
  return (uint32_t)ExeTimeScaleCounts(ticks, 1000, PerfFrequency());
}
