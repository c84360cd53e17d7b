/*
 * Answers time queries from one of two sources: the clock held in the current property context
 * while context mode is on, or the installed table of system clock functions. Each query checks
 * s_mode first, and a context with no clock in its slot falls back to the system table. A context
 * clock has to be given its time by TimeContextStart before it is read or advanced, because a
 * realTime of 0 marks it as not started. The mode, the table pointer and the clock values are all
 * atomics, so threads can query while another advances the clock.
 */
#include "base/rtl/time.h"

#include <atomic>
#include <ctime>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"

uint32_t TimeLibraryMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; an unsigned
  // difference of two readings stays right across one wrap.
  return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

uint64_t TimeLibraryFileTime() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // A negative time_t cast to unsigned would become a huge value, so times before 1970 are held at
  // the epoch.
  if (ts.tv_sec < 0)
    return UNIX_EPOCH_FILE_TIME;
  return UNIX_EPOCH_FILE_TIME + (uint64_t)ts.tv_sec * 10000000u + (uint64_t)ts.tv_nsec / 100u;
}

namespace {


constexpr TimeSystemClock LIBRARY_CLOCK = {TimeLibraryMs, TimeLibraryFileTime};
// Constant-initialised: a clock read from any static initialiser works.
constinit std::atomic<const TimeSystemClock *> s_systemClock{&LIBRARY_CLOCK};

enum : uint32_t { MODE_SYSTEM_START, MODE_CONTEXT, MODE_SYSTEM_STOPPED };

constexpr std::memory_order RELAXED = std::memory_order_relaxed;

// Written only by the event system's thread; read by every thread.
std::atomic<uint32_t> s_mode{MODE_SYSTEM_START};

void *CreateClock() {
  return new (MEM_ALLOC(sizeof(TimeContext), 0)) TimeContext{{0}, {0}};
}

void DestroyClock(void *object) {
  ((TimeContext *)object)->~TimeContext();
  MemFree(object);
}

// The value itself carries nothing: initialising it registers the slot's create and destroy
// callbacks.
const bool s_registered = [] {
  PropSetCreateProc(PROP_SLOT_TIME, CreateClock);
  PropSetDestroyProc(PROP_SLOT_TIME, DestroyClock);
  return true;
}();

// The started clock of the current context, or null for the system clocks.
TimeContext *GetContextClock() {
  if (s_mode.load(RELAXED) != MODE_CONTEXT)
    return nullptr;
  auto *context = (TimeContext *)PropContextGetSlot(PROP_SLOT_TIME);
  if (context)
    ASSERT(context->realTime.load(RELAXED));
  return context;
}

TimeContext *GetClockForUpdate() {
  auto *context = (TimeContext *)PropContextGetSlot(PROP_SLOT_TIME);
  ASSERT(context);
  return context;
}

}  // namespace

const TimeSystemClock *TimeSetSystemClock(const TimeSystemClock *clock) {
  // Null is replaced before the exchange, so the stored pointer is never null and readers call
  // through it unchecked.
  return s_systemClock.exchange(clock ? clock : &LIBRARY_CLOCK);
}

uint32_t TimeGetMs() {
  if (TimeContext *context = GetContextClock())
    return context->ms.load(RELAXED);
  return s_systemClock.load()->getMs();
}

uint32_t TimeGetSystemMs() {
  return s_systemClock.load()->getMs();
}

uint64_t TimeGetFileTime() {
  if (TimeContext *context = GetContextClock())
    return context->realTime.load(RELAXED);
  return s_systemClock.load()->getFileTime();
}

uint32_t TimeGetSeconds() {
  return TimeFileTimeToSeconds(TimeGetFileTime());
}

uint32_t TimeGetMinutes() {
  // A minute is 600000000 units, and 210379680 is TIME_EPOCH_FILETIME in minutes; 2001-01-01 00:01
  // gives 1.
  return (uint32_t)(TimeGetFileTime() / 600000000u - 210379680u);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
  return (uint64_t)seconds * 10000000u + TIME_EPOCH_FILETIME;
}

uint32_t TimeFileTimeToSeconds(uint64_t fileTime) {
  return (uint32_t)((fileTime - TIME_EPOCH_FILETIME) / 10000000u);
}

void TimeSplitDuration(uint32_t seconds, unsigned *unit, unsigned *amount) {
  static const uint32_t UNIT_SECONDS[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
  unsigned u = TIME_UNIT_YEARS;
  // Seconds is the floor of the search, so 0 comes out as 0 seconds. For 3599 the walk stops at
  // minutes, and 3599 / 60 gives 59.
  while (u > TIME_UNIT_SECONDS && seconds < UNIT_SECONDS[u])
    --u;
  *unit = u;
  *amount = seconds / UNIT_SECONDS[u];
}

void TimeContextStart(uint64_t realTime, uint32_t ms) {
  ASSERT(realTime);
  TimeContext *context = GetClockForUpdate();
  ASSERT(!context->realTime.load(RELAXED));
  context->realTime.store(realTime, RELAXED);
  context->ms.store(ms, RELAXED);
}

uint32_t TimeContextAdvance(uint32_t ms) {
  TimeContext *context = GetClockForUpdate();
  // A millisecond is 10000 file-time units, so 16 ms adds 160000. The 32-bit ms may wrap while
  // realTime carries on.
  ASSERT(context->realTime.load(RELAXED));
  // Only this thread writes: a load and a store, not a locked add.
  context->realTime.store(context->realTime.load(RELAXED) + (uint64_t)ms * 10000u, RELAXED);
  uint32_t now = context->ms.load(RELAXED) + ms;
  context->ms.store(now, RELAXED);
  return now;
}

void TimeSetModeContext() {
  s_mode.store(MODE_CONTEXT, RELAXED);
}

void TimeSetModeSystem() {
  s_mode.store(MODE_SYSTEM_STOPPED, RELAXED);
}
