// Conversions between the system's file time (100-ns units since
// 1601-01-01 UTC), a broken-down date and the servers' packed dates; the
// user's time format; the performance counter.
#pragma once

#include <cstdint>

struct TimeDesc {
  uint32_t year;
  uint32_t month;      // 1-12
  uint32_t day;        // 1-31
  uint32_t dayOfWeek;  // 0 Sunday
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
};

enum : uint32_t {
  TIME_FORMAT_24_HOUR = 1,
  TIME_FORMAT_AM_PM = 2,     // only when not 24-hour
  TIME_FORMAT_TWO_DIGIT_HOURS = 4,
};

// Packed: bits 0-15 days since 1900-01-01, bits 16-31 minutes since midnight.
uint64_t TimePackedToFileTime(uint32_t packed);
void TimeFileTimeToDesc(uint64_t fileTime, TimeDesc *desc);
void TimeFileTimeToLocalDesc(uint64_t fileTime, TimeDesc *desc);
// The day of the week is ignored; 0 for a date that does not exist.
uint64_t TimeDescToFileTime(const TimeDesc *desc);
uint32_t TimeGetLocaleTimeFormat();

uint64_t TimePerfCounter();
uint64_t TimePerfToMicroseconds(uint64_t ticks);
uint32_t TimePerfToMilliseconds(uint64_t ticks);
