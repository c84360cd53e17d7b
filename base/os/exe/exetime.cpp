/*
 * Supplies the millisecond tick, file time, sleep and performance clock from one replaceable time
 * source, held in an atomic pointer. ExeTimeGetMs adds an offset fixed at the first reading, and
 * installing a source clears that offset. Static initialisers take the first reading and then
 * point the base library's clocks here. The performance clock combines the source's counter with
 * that tick and must be started before it is read.
 */
#include "base/os/exe/exetime.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/time.h"

namespace {

bool SystemPerfCounter(uint64_t *count) {
  timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts))
    return false;
  *count = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
  return true;
}

bool SystemPerfFrequency(uint64_t *hz) {
  *hz = 1000000000u;
  return true;
}

void SystemSleep(uint32_t ms) {
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000;
  // After a signal, ts holds the time left, so the loop sleeps only the rest.
  while (nanosleep(&ts, &ts) && errno == EINTR) {
  }
}

const ExeTimeSource s_systemSource = {TimeLibraryMs, TimeLibraryFileTime, SystemPerfCounter,
                                      SystemPerfFrequency, SystemSleep};

std::atomic<const ExeTimeSource *> s_source{&s_systemSource};
// Always odd once fixed, so 0 means "not fixed yet".
std::atomic<uint32_t> s_msOffset{0};

// Bit 7 of t, inverted, becomes the top bit of the first value, and the low 16 bits survive. For t
// = 0x80 the bracket is 0x7FFF0080, the offset 0x7FFF0001 and the first value 0x7FFF0081.
uint32_t CalcOffset(uint32_t t) {
  uint32_t offset = (((t & 0xFFFFu) * (uint32_t)-16777215 - 65536u) | 0x7FFF0000u) - t;
  return offset | 1;
}

// Fix the offset before the entry function runs.
const uint32_t s_firstMs = ExeTimeGetMs();

// The base library's clocks read the executive's (and so a test's source).
const TimeSystemClock s_baseClock = {ExeTimeGetMs, ExeTimeGetFileTime};
const TimeSystemClock *const s_basePrevious = TimeSetSystemClock(&s_baseClock);

}  // namespace

const ExeTimeSource *ExeTimeSetSource(const ExeTimeSource *source) {
  const ExeTimeSource *prev = s_source.exchange(source ? source : &s_systemSource);
  s_msOffset.store(0);
  return prev;
}

const ExeTimeSource *ExeTimeGetSource() {
  return s_source.load(std::memory_order_acquire);
}

const ExeTimeSource *ExeTimeSystemSource() {
  return &s_systemSource;
}

uint32_t ExeTimeGetMs() {
  uint32_t t = ExeTimeGetSource()->tickMs();
  uint32_t offset = s_msOffset.load(std::memory_order_acquire);
  if (!offset) {
    uint32_t expected = 0;
    offset = CalcOffset(t);
    // If another thread fixed the offset first, expected receives its value, so both use the same
    // one.
    if (!s_msOffset.compare_exchange_strong(expected, offset))
      offset = expected;
  }
  return t + offset;
}

uint64_t ExeTimeGetFileTime() {
  return ExeTimeGetSource()->fileTime();
}

void ExeTimeSleep(uint32_t ms) {
  ExeTimeGetSource()->sleep(ms);
}

uint64_t ExeTimeScaleCounts(uint64_t counts, uint64_t scale, uint64_t frequency) {
  ASSERT(frequency);
  return counts / frequency * scale + counts % frequency * scale / frequency;
}

void ExePerfClockStart(ExePerfClock *clock) {
  const ExeTimeSource *source = ExeTimeGetSource();
  bool result = source->perfFrequency(&clock->frequency) && clock->frequency;
  ASSERT(result);
  result = source->perfCounter(&clock->baseCount);
  ASSERT(result);
  clock->baseMs = clock->lastMs = ExeTimeGetMs();
}

uint32_t ExePerfClockRead(ExePerfClock *clock) {
  uint64_t count;
  bool result = ExeTimeGetSource()->perfCounter(&count);
  ASSERT(result);
  uint32_t t = ExeTimeGetMs();
  uint64_t elapsed = count - clock->baseCount;
  uint32_t candidate = clock->baseMs + (uint32_t)ExeTimeScaleCounts(elapsed, 1000, clock->frequency);
  int32_t drift = (int32_t)(candidate - t);
  if (drift >= -100 && drift <= 100 && count >= clock->baseCount) {
    clock->lastMs = candidate;
    // Both bases move by exactly one second, which keeps elapsed small without adding rounding
    // error.
    if (elapsed > clock->frequency && (int32_t)(t - clock->baseMs) > 1000) {
      clock->baseMs += 1000;
      clock->baseCount += clock->frequency;
    }
    return candidate;
  }
  // If lastMs is ahead of the tick, the clock holds still; otherwise it jumps to the tick. With
  // the tick 5000 ahead, the difference wraps to 0xFFFFEC78 and t is taken.
  uint32_t result_ms = clock->lastMs - t < 0x7FFFFFFFu ? clock->lastMs : t;
  clock->baseCount = count;
  clock->baseMs = result_ms;
  clock->lastMs = result_ms;
  return result_ms;
}
