// Empty passes of the UI test rig on the recording back end against a loop
// that only moves the fake clock: the floor of what a pass can cost. A pass
// is the event context's tick (input pump, update, draw) and the device's
// end of frame.
#include <benchmark/benchmark.h>

#include "engine/gr/testing/grrecord.h"
#include "testing/time/faketime.h"
#include "testing/ui/uikit.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t PASSES = 10000;

void BM_RigPasses(benchmark::State &state) {
  UiRig rig;
  if (!rig.Ok()) {
    state.SkipWithError("the rig did not start");
    return;
  }
  // Records are walked and answered but not kept, as in a long test run
  // that clears them.
  rig.Recorder()->keepRecords = false;
  for (auto _ : state) {
    for (uint32_t i = 0; i < PASSES; ++i)
      rig.Step(16);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)PASSES);
}
BENCHMARK(BM_RigPasses)->Unit(benchmark::kMillisecond);

void BM_ClockOnly(benchmark::State &state) {
  FakeTime time;
  FakeTimeScope scope(&time);
  for (auto _ : state) {
    for (uint32_t i = 0; i < PASSES; ++i) {
      time.Advance(16);
      benchmark::DoNotOptimize(time.tickMs);
    }
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)PASSES);
}
BENCHMARK(BM_ClockOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_RigPasses", "BM_ClockOnly"}});
}
