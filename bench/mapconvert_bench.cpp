// Converting a shipped map to the stage the client loads: a generated flat
// map of 8 x 8 terrain chunks with 1,000 props, each walled off the ground
// by its footprint (the map fixture generator's fixture_large). The
// conversion floods the terrain, builds the ground's path map round the
// footprints and writes every chunk. The figures are seconds per map and
// the peak of heap bytes live during one conversion. No other program
// converts these maps, so there is no peer: the figures stand alone.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "bench/mapfixture.h"
#include "bench/ratio.h"
#include "engine/map/mapdata.h"

// Heap bytes live, and their peak since the last reset.
std::atomic<int64_t> g_heapLive{0};
std::atomic<int64_t> g_heapPeak{0};
extern "C" void *__libc_malloc(size_t bytes);
extern "C" void *__libc_calloc(size_t count, size_t bytes);
extern "C" void *__libc_realloc(void *block, size_t bytes);
extern "C" void *__libc_memalign(size_t alignment, size_t bytes);
extern "C" void __libc_free(void *block);

namespace {

void HeapAdd(void *block) {
  if (!block)
    return;
  int64_t live = g_heapLive.fetch_add((int64_t)malloc_usable_size(block)) +
                 (int64_t)malloc_usable_size(block);
  int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
  while (live > peak && !g_heapPeak.compare_exchange_weak(peak, live))
    ;
}

void HeapRemove(void *block) {
  if (block)
    g_heapLive.fetch_sub((int64_t)malloc_usable_size(block));
}

}  // namespace

extern "C" void *malloc(size_t bytes) {
  void *block = __libc_malloc(bytes);
  HeapAdd(block);
  return block;
}
extern "C" void *calloc(size_t count, size_t bytes) {
  void *block = __libc_calloc(count, bytes);
  HeapAdd(block);
  return block;
}
extern "C" void *realloc(void *block, size_t bytes) {
  HeapRemove(block);
  void *moved = __libc_realloc(block, bytes);
  // A failed realloc leaves the old block in place.
  HeapAdd(moved ? moved : (bytes ? block : nullptr));
  return moved;
}
extern "C" void *aligned_alloc(size_t alignment, size_t bytes) {
  void *block = __libc_memalign(alignment, bytes);
  HeapAdd(block);
  return block;
}
extern "C" int posix_memalign(void **out, size_t alignment, size_t bytes) {
  void *block = __libc_memalign(alignment, bytes);
  if (!block)
    return 12;  // ENOMEM
  HeapAdd(block);
  *out = block;
  return 0;
}
extern "C" void *memalign(size_t alignment, size_t bytes) {
  void *block = __libc_memalign(alignment, bytes);
  HeapAdd(block);
  return block;
}
extern "C" void free(void *block) {
  HeapRemove(block);
  __libc_free(block);
}

namespace {

// The shipped map's bytes from the generator.
const std::vector<uint8_t> &LargeMap() {
  static const std::vector<uint8_t> bytes = bench::MapFixtureBytes(
      "m.build(m.fixture_large(m.STAGE_STRIP, 8, 1000), m.STAGE_STRIP)");
  return bytes;
}

uint32_t PathChunkBytes(const TArray<uint8_t> &map) {
  uint32_t bytes = 0;
  if (HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, map.Count(), map.Ptr())) {
    uint32_t id = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOAT);
    if (RiffChunkReadLock(riff, id, &bytes))
      RiffChunkReadUnlock(riff, id);
    HandleClose(riff);
  }
  return bytes;
}

void BM_MapConvertLarge(benchmark::State &state) {
  const std::vector<uint8_t> &file = LargeMap();
  if (file.empty()) {
    state.SkipWithError("no map from the generator");
    return;
  }
  int64_t peak = 0;
  size_t converted = 0;
  uint32_t pathBytes = 0;
  for (auto _ : state) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out;
    int64_t before = g_heapLive.load();
    g_heapPeak.store(before);
    if (!MapDataConvert(u"L.map", (uint32_t)file.size(), file.data(), MAP_TYPE_CLIENT,
                        MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr)) {
      state.SkipWithError("the map did not convert");
      return;
    }
    peak = std::max(peak, g_heapPeak.load() - before);
    converted = out.Count();
    state.PauseTiming();
    pathBytes = PathChunkBytes(out);
    state.ResumeTiming();
  }
  state.counters["peak MiB"] = (double)peak / (1024.0 * 1024.0);
  state.counters["out KiB"] = (double)converted / 1024.0;
  // The ground's path map round the footprints is most of the Path chunk.
  state.counters["path KiB"] = (double)pathBytes / 1024.0;
}

BENCHMARK(BM_MapConvertLarge)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
