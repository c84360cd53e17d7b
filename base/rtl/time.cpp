#include "base/rtl/time.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/prop.h"

namespace {

enum : uint32_t { MODE_SYSTEM_START, MODE_CONTEXT, MODE_SYSTEM_STOPPED };

// Written only by the event system's thread.
uint32_t s_mode = MODE_SYSTEM_START;

void *CreateClock() {
  return MEM_ALLOC(sizeof(TimeContext), MEM_FLAG_ZERO);
}

void DestroyClock(void *object) {
  MemFree(object);
}

const bool s_registered = [] {
  PropSetCreateProc(PROP_SLOT_TIME, CreateClock);
  PropSetDestroyProc(PROP_SLOT_TIME, DestroyClock);
  return true;
}();

// The started clock of the current context, or null for the system clocks.
TimeContext *GetContextClock() {
  if (s_mode != MODE_CONTEXT)
    return nullptr;
  auto *context = (TimeContext *)PropContextGetSlot(PROP_SLOT_TIME);
  if (context)
    ASSERT(context->realTime);
  return context;
}

TimeContext *GetClockForUpdate() {
  auto *context = (TimeContext *)PropContextGetSlot(PROP_SLOT_TIME);
  ASSERT(context);
  return context;
}

}  // namespace

uint32_t TimeGetMs() {
  if (TimeContext *context = GetContextClock())
    return context->ms;
  return ExeTimeGetMs();
}

uint32_t TimeGetSystemMs() {
  return ExeTimeGetMs();
}

uint64_t TimeGetFileTime() {
  if (TimeContext *context = GetContextClock())
    return context->realTime;
  return ExeTimeGetFileTime();
}

uint32_t TimeGetSeconds() {
  return TimeFileTimeToSeconds(TimeGetFileTime());
}

uint32_t TimeGetMinutes() {
  return (uint32_t)(TimeGetFileTime() / 600000000u - 210379680u);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
  return (uint64_t)seconds * 10000000u + TIME_EPOCH_FILETIME;
}

uint32_t TimeFileTimeToSeconds(uint64_t fileTime) {
  return (uint32_t)((fileTime - TIME_EPOCH_FILETIME) / 10000000u);
}

void TimeSplitDuration(uint32_t seconds, unsigned *unit, unsigned *amount) {
  static const uint32_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
  unsigned u = TIME_UNIT_YEARS;
  while (u > TIME_UNIT_SECONDS && seconds < kUnitSeconds[u])
    --u;
  *unit = u;
  *amount = seconds / kUnitSeconds[u];
}

void TimeContextStart(uint64_t realTime, uint32_t ms) {
  ASSERT(realTime);
  TimeContext *context = GetClockForUpdate();
  ASSERT(!context->realTime);
  context->realTime = realTime;
  context->ms = ms;
}

uint32_t TimeContextAdvance(uint32_t ms) {
  TimeContext *context = GetClockForUpdate();
  ASSERT(context->realTime);
  context->realTime += (uint64_t)ms * 10000u;
  context->ms += ms;
  return context->ms;
}

void TimeSetModeContext() {
  s_mode = MODE_CONTEXT;
}

void TimeSetModeSystem() {
  s_mode = MODE_SYSTEM_STOPPED;
}
