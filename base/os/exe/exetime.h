// The executive's clocks: the millisecond tick, the system file time and the
// per-thread performance clock. Every clock and sleep of the program reads one
// time source, which tests replace to drive time.
#pragma once

#include <cstdint>

struct ExeTimeSource {
  uint32_t (*tickMs)();                   // free-running milliseconds, wraps at 2^32
  uint64_t (*fileTime)();                 // 100-ns units since 1601-01-01 UTC
  bool (*perfCounter)(uint64_t *count);   // false when the counter cannot be read
  bool (*perfFrequency)(uint64_t *hz);    // counts per second
  void (*sleep)(uint32_t ms);
};

// Installs a source (null: the system's) and returns the previous one. The
// millisecond offset is fixed anew from the new source's first reading.
const ExeTimeSource *ExeTimeSetSource(const ExeTimeSource *source);
const ExeTimeSource *ExeTimeGetSource();
const ExeTimeSource *ExeTimeSystemSource();

// Milliseconds, offset so that the value wraps within about a minute of
// start: compare such times only through signed differences.
uint32_t ExeTimeGetMs();
uint64_t ExeTimeGetFileTime();
void ExeTimeSleep(uint32_t ms);

// A millisecond clock driven by the performance counter and kept within
// 100 ms of ExeTimeGetMs; it never runs backwards. One per thread.
struct ExePerfClock {
  uint64_t frequency;
  uint64_t baseCount;
  uint32_t baseMs;
  uint32_t lastMs;
};
void ExePerfClockStart(ExePerfClock *clock);
uint32_t ExePerfClockRead(ExePerfClock *clock);

// counts * scale / frequency without overflowing the intermediate product.
uint64_t ExeTimeScaleCounts(uint64_t counts, uint64_t scale, uint64_t frequency);
