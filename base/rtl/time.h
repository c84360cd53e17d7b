// The program's clocks: milliseconds for intervals and calendar time since
// its own epoch, 2001-01-01 00:00 UTC. While the event system runs, each
// event context has its own clock (property slot 1), advanced once per pass,
// so every handler of a pass sees the same time.
#pragma once

#include <atomic>
#include <cstdint>

// 2001-01-01 in file-time units (100 ns since 1601-01-01).
constexpr uint64_t TIME_EPOCH_FILETIME = 126227808000000000ull;

// Written by the event system's thread, read by any thread that asks the
// time while the context is current (a timer's, a worker's): relaxed atomics,
// as a reading needs no order with anything else.
struct TimeContext {
  std::atomic<uint64_t> realTime;  // file time; 0 until started
  std::atomic<uint32_t> ms;
};

enum ETimeUnit : unsigned {
  TIME_UNIT_SECONDS,
  TIME_UNIT_MINUTES,
  TIME_UNIT_HOURS,
  TIME_UNIT_DAYS,
  TIME_UNIT_WEEKS,
  TIME_UNIT_MONTHS,
  TIME_UNIT_YEARS,
};

// The system clocks behind the program's clocks. The executive installs
// its own before main; until then, and in programs built without it, the
// C library's monotonic and real-time clocks answer.
// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr uint64_t UNIX_EPOCH_FILE_TIME = 116444736000000000ull;
// The C library's monotonic milliseconds and real time as file time.
uint32_t TimeLibraryMs();
uint64_t TimeLibraryFileTime();

struct TimeSystemClock {
  uint32_t (*getMs)();         // free-running milliseconds, wraps at 2^32
  uint64_t (*getFileTime)();   // 100-ns units since 1601-01-01 UTC
};
// Installs clock (null: the C library's) and returns the previous one.
const TimeSystemClock *TimeSetSystemClock(const TimeSystemClock *clock);

uint32_t TimeGetMs();
uint32_t TimeGetSystemMs();
uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds();  // since 2001-01-01
uint32_t TimeGetMinutes();  // since 2001-01-01
uint64_t TimeSecondsToFileTime(uint32_t seconds);
uint32_t TimeFileTimeToSeconds(uint64_t fileTime);
// The largest unit that fits and the whole number of it.
void TimeSplitDuration(uint32_t seconds, unsigned *unit, unsigned *amount);

// The current context's clock.
void TimeContextStart(uint64_t realTime, uint32_t ms);
uint32_t TimeContextAdvance(uint32_t ms);

// Context clocks are read only while the event system runs.
void TimeSetModeContext();
void TimeSetModeSystem();
