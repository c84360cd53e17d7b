// Queueing and submitting small command records against copying the same
// bytes: the copy is the floor of what a queue can cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "bench/ratio.h"

namespace {

constexpr uint32_t RECORDS = 1000000;
constexpr uint32_t RECORD_BYTES = 16;

void QueueAndSubmit(benchmark::State &state, bool keepRecords) {
  GrRecorder rec;
  rec.keepRecords = keepRecords;
  HGrDevice dev = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDevice *ptr = GrDeviceFromHandle(dev);
  GrDeviceValidate(dev);
  auto run = [ptr] {
    for (uint32_t i = 0; i < RECORDS; ++i) {
      DdiCommand *cmd = GrDeviceQueueRecord(ptr, GR_QUEUE_DRAW, RECORD_BYTES, DDI_CMD_CLEAR, 1);
      DdiPut<uint32_t>(cmd, 12, i);
    }
    benchmark::DoNotOptimize(GrDeviceSubmit(ptr));
  };
  // Queues keep their capacity from frame to frame; the first pass grows
  // them, as the first frames of a session do.
  run();
  rec.Clear();
  for (auto _ : state) {
    run();
    state.PauseTiming();
    rec.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)RECORDS * RECORD_BYTES);
  HandleClose(dev);
}

void BM_QueueSubmit(benchmark::State &state) {
  QueueAndSubmit(state, false);
}
BENCHMARK(BM_QueueSubmit)->Unit(benchmark::kMillisecond);

// The recorder keeping a copy of every record, as tests use it.
void BM_QueueSubmitRecorded(benchmark::State &state) {
  QueueAndSubmit(state, true);
}
BENCHMARK(BM_QueueSubmitRecorded)->Unit(benchmark::kMillisecond);

// The floor: the same records built by plain stores into a buffer that
// keeps its capacity, then read once.
void BM_PlainCopy(benchmark::State &state) {
  std::vector<uint8_t> buffer;
  buffer.reserve((size_t)RECORDS * RECORD_BYTES);
  for (auto _ : state) {
    buffer.clear();
    for (uint32_t i = 0; i < RECORDS; ++i) {
      const uint32_t words[4] = {RECORD_BYTES, DDI_CMD_CLEAR, 1, i};
      size_t at = buffer.size();
      buffer.resize(at + RECORD_BYTES);
      memcpy(buffer.data() + at, words, RECORD_BYTES);
    }
    uint32_t sum = 0;
    for (size_t at = 0; at < buffer.size(); at += DdiGet<uint32_t>(buffer.data() + at, 0))
      sum += DdiGet<uint32_t>(buffer.data() + at, 12);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)RECORDS * RECORD_BYTES);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_QueueSubmit", "BM_PlainCopy"}});
}
