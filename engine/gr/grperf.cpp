// Performance counters: cumulative counts, and a record of them at every
// frame end for the last second.
#include "engine/gr/grperf.h"

#include "base/rtl/array.h"
#include "base/rtl/time.h"

namespace {

struct FrameRecord {
  uint64_t counter[GR_COUNTERS];
  uint32_t timeMs;
};

// The kept records, oldest first, and records kept for reuse.
struct PerfState {
  bool started = false;
  uint64_t counter[GR_COUNTERS] = {};
  TArray<FrameRecord> frames{64};
  uint32_t oldest = 0;  // index of the oldest kept record in frames
};

PerfState s_perf;

PerfState &Perf() {
  if (!s_perf.started)
    GrPerfStartup();
  return s_perf;
}

uint32_t KeptCount(const PerfState &perf) {
  return perf.frames.Count() - perf.oldest;
}

const FrameRecord &Kept(const PerfState &perf, uint32_t index) {
  return perf.frames[perf.oldest + index];
}

}  // namespace

void GrPerfStartup() {
  s_perf.started = true;
  memset(s_perf.counter, 0, sizeof s_perf.counter);
  s_perf.frames.Trunc(0);
  s_perf.oldest = 0;
  FrameRecord first = {};
  first.timeMs = TimeGetMs();
  s_perf.frames.Add(first);
}

void GrPerfAddCounter(uint32_t counter, uint32_t amount) {
  ASSERT_MSG((counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) ||
                 (counter == GR_COUNTER_MATERIAL_PASSES) ||
                 (counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) ||
                 (counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) ||
                 (counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL),
             "(counter == GR_COUNTER_DRAW_CALLS) || (counter == GR_COUNTER_MATERIALS) || "
             "(counter == GR_COUNTER_MATERIAL_PASSES) || "
             "(counter == GR_COUNTER_VERTICES_HARDWARE_TRANSFORM) || "
             "(counter == GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM) || "
             "(counter == GR_COUNTER_VIDMEM_RESOURCES) || (counter == GR_COUNTER_VIDMEM_TOTAL)");
  Perf().counter[counter] += amount;
}

void GrPerfAddCounterCore(uint32_t counter, uint32_t amount) {
  ASSERT(counter < GR_COUNTERS);
  Perf().counter[counter] += amount;
}

uint64_t GrPerfGetCounter(uint32_t counter, uint32_t period) {
  ASSERT(counter < GR_COUNTERS);
  ASSERT(period < GR_PERIODS);
  if (counter >= GR_COUNTERS || period >= GR_PERIODS)
    return 0;
  const PerfState &perf = Perf();
  uint32_t kept = KeptCount(perf);
  const FrameRecord &oldest = Kept(perf, 0);
  const FrameRecord &newest = Kept(perf, kept - 1);
  switch (period) {
    case GR_PERIOD_AVERAGE: {
      uint64_t frames = newest.counter[GR_COUNTER_FRAMES] - oldest.counter[GR_COUNTER_FRAMES];
      ASSERT(frames);
      if (!frames)
        return 0;
      return (newest.counter[counter] - oldest.counter[counter] + frames / 2) / frames;
    }
    case GR_PERIOD_CURRENT: return perf.counter[counter] - newest.counter[counter];
    case GR_PERIOD_LAST_FRAME:
      return kept < 2 ? 0 : newest.counter[counter] - Kept(perf, kept - 2).counter[counter];
    case GR_PERIOD_KEPT_TOTAL: return newest.counter[counter] - oldest.counter[counter];
    default: return newest.counter[counter];
  }
}

void GrPerfEndFrame() {
  PerfState &perf = Perf();
  ++perf.counter[GR_COUNTER_FRAMES];
  ASSERT_MSG(perf.counter[GR_COUNTER_FRAMES] == perf.frames.Top()->counter[GR_COUNTER_FRAMES] + 1,
             "counter[GR_COUNTER_FRAMES] == m_frameList.Tail()->counter[GR_COUNTER_FRAMES] + 1");
  uint32_t now = TimeGetMs();
  // Dropped records stay at the front of the array until they make up
  // half of it; then the kept ones move down, so the array never grows
  // past twice a second's worth.
  if (perf.oldest && perf.oldest >= KeptCount(perf)) {
    perf.frames.Move(0, perf.oldest, KeptCount(perf));
    perf.frames.Trunc(KeptCount(perf));
    perf.oldest = 0;
  }
  FrameRecord record;
  memcpy(record.counter, perf.counter, sizeof record.counter);
  record.timeMs = now;
  perf.frames.Add(record);
  // Drop the oldest while the one after it is a second old: the kept
  // records span at least a second and the newest always stays.
  while (KeptCount(perf) > 1 && now - Kept(perf, 1).timeMs >= 1000)
    ++perf.oldest;
}

uint32_t GrPerfGetRecordCount() {
  return KeptCount(Perf());
}
