// Path requests as agents make them: MapFindPath between random points of a
// generated maze of 5,000 trapezoids (50 rows of 100 bricks, each row offset
// by half a brick, joined to the rows above and below along a random
// spanning tree with a tenth of the other joints open too, so that routes
// wind and have alternatives). The figure is queries per second over
// 10,000 queries. No other program reads these path maps, so there is no
// peer: the figure stands alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/ratio.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/path/pathwalk_fixture_test.h"

namespace {

constexpr uint32_t ROWS = 50;
constexpr uint32_t BRICKS = 100;
constexpr float BRICK_W = 200.0f;
constexpr float ROW_H = 100.0f;
constexpr uint32_t QUERIES = 10000;

uint32_t Brick(uint32_t row, uint32_t i) {
  return row * BRICKS + i;
}

float BrickLeft(uint32_t row, uint32_t i) {
  return (row & 1 ? BRICK_W / 2 : 0.0f) + BRICK_W * i;
}

// Disjoint sets for the spanning tree.
uint32_t Root(std::vector<uint32_t> &parent, uint32_t x) {
  while (parent[x] != x)
    x = parent[x] = parent[parent[x]];
  return x;
}

PathFixMap Maze(std::mt19937 &random) {
  PathFixMap maze;
  for (uint32_t row = 0; row < ROWS; ++row)
    for (uint32_t i = 0; i < BRICKS; ++i)
      maze.traps.push_back(PathFixBox(BrickLeft(row, i), ROW_H * row,
                                      BrickLeft(row, i) + BRICK_W, ROW_H * (row + 1)));
  // Every joint between a brick and the two it overlaps in the row above.
  struct Joint {
    uint32_t down, up;
  };
  std::vector<Joint> joints;
  for (uint32_t row = 0; row + 1 < ROWS; ++row) {
    for (uint32_t i = 0; i < BRICKS; ++i) {
      // Above an even row brick i overlaps odd bricks i - 1 and i; above an
      // odd row, even bricks i and i + 1.
      int32_t first = row & 1 ? (int32_t)i : (int32_t)i - 1;
      for (int32_t j = first; j <= first + 1; ++j)
        if (j >= 0 && j < (int32_t)BRICKS)
          joints.push_back({Brick(row, i), Brick(row + 1, (uint32_t)j)});
    }
  }
  std::shuffle(joints.begin(), joints.end(), random);
  std::vector<uint32_t> parent(maze.traps.size());
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<bool> open(joints.size());
  std::uniform_int_distribution<int> tenth(0, 9);
  for (size_t k = 0; k < joints.size(); ++k) {
    uint32_t a = Root(parent, joints[k].down), b = Root(parent, joints[k].up);
    if (a != b) {
      parent[a] = b;
      open[k] = true;
    } else {
      open[k] = tenth(random) == 0;
    }
  }
  // Links in x order, as the trapezoids above and below are kept.
  std::vector<std::vector<uint32_t>> up(maze.traps.size());
  for (size_t k = 0; k < joints.size(); ++k)
    if (open[k])
      up[joints[k].down].push_back(joints[k].up);
  for (uint32_t down = 0; down < up.size(); ++down) {
    std::sort(up[down].begin(), up[down].end());
    for (uint32_t u : up[down])
      PathFixLink(&maze, (int32_t)down, (int32_t)u);
  }
  // Below lists must run west to east too.
  for (PathFixTrap &t : maze.traps)
    if (t.below[1] >= 0 && t.below[1] < t.below[0])
      std::swap(t.below[0], t.below[1]);
  return maze;
}

void BM_MapFindPath(benchmark::State &state) {
  std::mt19937 random(20261215);
  std::vector<uint8_t> chunk = PathFixWriter().Write({Maze(random)}, {});
  const uint32_t guid[4] = {};
  PathState *path = PathDataImport(guid, (uint32_t)chunk.size(), chunk.data(), nullptr);
  if (!path) {
    state.SkipWithError("the maze did not import");
    return;
  }
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  const float dims[2] = {7 * 3072.0f, 2 * 3072.0f};
  MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
  void *own = map->path;
  map->path = path;
  PropContextSetSlot(PROP_SLOT_MAP, map);
  static const PathMapProcs procs = {MapGetId, MapGetRect};
  PathSetMapProcs(&procs);

  // Points inside random bricks, away from their edges.
  std::uniform_int_distribution<uint32_t> row(0, ROWS - 1), brick(0, BRICKS - 1);
  std::uniform_real_distribution<float> across(5.0f, BRICK_W - 5.0f), up(5.0f, ROW_H - 5.0f);
  std::vector<PathPos> points(2 * QUERIES);
  for (PathPos &p : points) {
    uint32_t r = row(random), i = brick(random);
    p = {BrickLeft(r, i) + across(random), ROW_H * r + up(random), 0, nullptr};
  }
  PathPos out[256];
  uint64_t corners = 0, found = 0;
  for (auto _ : state) {
    for (uint32_t q = 0; q < QUERIES; ++q) {
      uint32_t count = 0;
      MapFindPath(points[2 * q], points[2 * q + 1], 1.0e7f, 256, &count, out);
      corners += count;
      found += count && out[count - 1].x == points[2 * q + 1].x &&
               out[count - 1].y == points[2 * q + 1].y;
      benchmark::DoNotOptimize(out);
    }
  }
  state.counters["queries/s"] =
      benchmark::Counter((double)QUERIES * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["reached"] = (double)found / ((double)QUERIES * state.iterations());
  state.counters["points"] = (double)corners / ((double)QUERIES * state.iterations());

  PathSetMapProcs(nullptr);
  PropContextSetSlot(PROP_SLOT_MAP, nullptr);
  map->path = own;
  MapDataDestroy(map);
  PathDestroy(path);
}
BENCHMARK(BM_MapFindPath)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {});
}
