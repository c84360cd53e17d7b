// Path searches on a generated maze of 5,000 trapezoids (the map fixture
// generator's path_maze): 10,000 queries between random points of random
// trapezoids per iteration, reported as queries per second, beside the
// import of the maze's Bloated chunk. No other program reads these path
// maps, so there is no peer: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/mapfixture.h"
#include "bench/ratio.h"
#include "engine/map/path/pathapi.h"

namespace {

constexpr uint32_t GUID[4] = {1, 2, 3, 4};
constexpr int QUERIES = 10000;

// The chunk's bytes from the generator.
const std::vector<uint8_t> &Maze() {
  static const std::vector<uint8_t> bytes =
      bench::MapFixtureBytes("m.path_body_bloated([m.path_maze(5000, seed=1)])");
  return bytes;
}

void BM_PathMazeImport(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Maze();
  for (auto _ : state) {
    PathState *path = PathImport(GUID, (uint32_t)bytes.size(), bytes.data(), nullptr);
    if (!path) {
      state.SkipWithError("maze not imported");
      return;
    }
    PathDestroy(path);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void BM_PathMazeSearch(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Maze();
  PathState *path = PathImport(GUID, (uint32_t)bytes.size(), bytes.data(), nullptr);
  if (!path) {
    state.SkipWithError("maze not imported");
    return;
  }
  const PathMap &map = path->staticData->map[0];
  std::mt19937 random(5);
  std::uniform_int_distribution<uint32_t> pick(0, map.trapezoidCount - 1);
  std::uniform_real_distribution<float> along(0.05f, 0.95f);
  std::vector<PathPos> points(2 * QUERIES);
  for (PathPos &p : points) {
    const PathTrapezoid &t = map.trapezoids[pick(random)];
    float y = t.bottomY + (t.topY - t.bottomY) * along(random);
    p = {t.bottomLeftX + (t.bottomRightX - t.bottomLeftX) * along(random), y, 0, nullptr};
  }
  PathPos out[64];
  uint64_t points_out = 0;
  for (auto _ : state) {
    for (int i = 0; i < QUERIES; ++i) {
      uint32_t count;
      PathFindPath(path, points[2 * i], points[2 * i + 1], 1e9f, 64, &count, out);
      points_out += count;
    }
  }
  benchmark::DoNotOptimize(points_out);
  state.counters["queries/s"] =
      benchmark::Counter((double)state.iterations() * QUERIES, benchmark::Counter::kIsRate);
  PathDestroy(path);
}

BENCHMARK(BM_PathMazeImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathMazeSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
