// Path searches on generated mazes of 5,000 and 20,000 trapezoids (the map
// fixture generator's path_maze): 10,000 queries between random points of random
// trapezoids per iteration, reported as queries per second, beside the
// import of the maze's Bloated chunk. No other program reads these path
// maps; the search's peer is a plain A* over the same trapezoid adjacency
// (a binary heap with stale entries skipped, state in vectors filled anew
// per query), locating its ends with the same calls and pricing the same
// entry points with the same heuristic, but handing back only the chain of
// entry points: no funnel. It is checked once to reach every goal ours
// reaches, at a route cost no shorter than our corners' length. Our routes
// are checked once against digests taken before the search was last sped
// up: a faster search must hand back the same points, bit for bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "bench/mapfixture.h"
#include "bench/ratio.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathsearch.h"

namespace {

constexpr uint32_t GUID[4] = {1, 2, 3, 4};
constexpr int QUERIES = 10000;

// The chunk's bytes from the generator, for a maze of `trapezoids`.
const std::vector<uint8_t> &Maze(int64_t trapezoids) {
  static std::map<int64_t, std::vector<uint8_t>> made;
  std::vector<uint8_t> &bytes = made[trapezoids];
  if (bytes.empty())
    bytes = bench::MapFixtureBytes("m.path_body_bloated([m.path_maze(" +
                                   std::to_string(trapezoids) + ", seed=1)])");
  return bytes;
}

void BM_PathMazeImport(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Maze(state.range(0));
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

// The maze imported, or null with the benchmark skipped.
PathState *ImportMaze(benchmark::State &state) {
  const std::vector<uint8_t> &bytes = Maze(state.range(0));
  PathState *path = PathImport(GUID, (uint32_t)bytes.size(), bytes.data(), nullptr);
  if (!path) {
    state.SkipWithError("maze not imported");
    return nullptr;
  }
  return path;
}

// Start and goal of every query, inside random trapezoids.
std::vector<PathPos> Points(const PathMap &map) {
  std::mt19937 random(5);
  std::uniform_int_distribution<uint32_t> pick(0, map.trapezoidCount - 1);
  std::uniform_real_distribution<float> along(0.05f, 0.95f);
  std::vector<PathPos> points(2 * QUERIES);
  for (PathPos &p : points) {
    const PathTrapezoid &t = map.trapezoids[pick(random)];
    float y = t.bottomY + (t.topY - t.bottomY) * along(random);
    p = {t.bottomLeftX + (t.bottomRightX - t.bottomLeftX) * along(random), y, 0, nullptr};
  }
  return points;
}

// The peer: textbook A* over the trapezoids' shared edges.
class PlainAStar {
public:
  explicit PlainAStar(PathState *path)
      : m_path(path), m_map(path->staticData->map[0]), m_g(m_map.trapezoidCount),
        m_closed(m_map.trapezoidCount), m_entry(m_map.trapezoidCount) {}

  // The route cost to the goal, or -1 when it is not reached.
  float Find(const PathPos &start, const PathPos &goalIn) {
    PathTrapezoid *startTrap = FindBufferTrapezoid(m_path, start);
    if (!startTrap)
      return -1.0f;
    PathLocate(m_path, goalIn, &m_goal);
    if (!m_goal.trapezoid)
      return -1.0f;
    std::fill(m_g.begin(), m_g.end(), std::numeric_limits<float>::infinity());
    std::fill(m_closed.begin(), m_closed.end(), 0);
    m_open = {};
    uint32_t s = startTrap->id;
    m_g[s] = 0.0f;
    m_entry[s] = {start.x, start.y};
    m_open.push({0.0f, s});
    while (!m_open.empty()) {
      auto [f, id] = m_open.top();
      m_open.pop();
      if (m_closed[id])
        continue;
      m_closed[id] = 1;
      const PathTrapezoid &t = m_map.trapezoids[id];
      if (&t == m_goal.trapezoid)
        return m_g[id] + Dist(m_entry[id].x, m_entry[id].y, m_goal.x, m_goal.y);
      for (int k = 0; k < 2; ++k) {
        Relax(t, t.above[k], true);
        Relax(t, t.below[k], false);
      }
    }
    return -1.0f;
  }

private:
  struct Open {
    float f;
    uint32_t id;
    bool operator<(const Open &o) const { return f > o.f; }
  };

  static float Dist(float ax, float ay, float bx, float by) {
    return std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  }

  void Relax(const PathTrapezoid &t, const PathTrapezoid *u, bool above) {
    if (!u || m_closed[u->id])
      return;
    float lo = above ? std::max(t.topLeftX, u->bottomLeftX) : std::max(t.bottomLeftX, u->topLeftX);
    float hi =
        above ? std::min(t.topRightX, u->bottomRightX) : std::min(t.bottomRightX, u->topRightX);
    float y = above ? u->bottomY : u->topY;
    PathPoint2 p = m_entry[t.id];
    float x;
    float along = p.y != m_goal.y ? (y - p.y) / (m_goal.y - p.y) : -1.0f;
    if (along >= 0.0f)
      x = std::clamp(p.x + (m_goal.x - p.x) * along, lo, hi);
    else
      x = 0.9f * std::clamp(p.x, lo, hi) + 0.1f * std::clamp(m_goal.x, lo, hi);
    float g = m_g[t.id] + Dist(p.x, p.y, x, y);
    if (!(g < m_g[u->id]))
      return;
    float xb = std::clamp(m_goal.x, u->bottomLeftX, u->bottomRightX);
    float xt = std::clamp(m_goal.x, u->topLeftX, u->topRightX);
    float h = std::min(Dist(m_goal.x, m_goal.y, xb, u->bottomY),
                       Dist(m_goal.x, m_goal.y, xt, u->topY));
    if (u->bottomY <= m_goal.y && m_goal.y <= u->topY)
      h -= 0.01f;
    m_g[u->id] = g;
    m_entry[u->id] = {x, y};
    m_open.push({g + h, u->id});
  }

  PathState *m_path;
  const PathMap &m_map;
  PathPos m_goal{};
  std::vector<float> m_g;
  std::vector<uint8_t> m_closed;
  std::vector<PathPoint2> m_entry;
  std::priority_queue<Open> m_open;
};

// Our route's length through its corners from the start, or -1 when it
// stops short of the goal.
float RouteLength(const PathPos &start, const PathPos &goal, const PathPos *out, uint32_t count) {
  if (!count || out[count - 1].x != goal.x || out[count - 1].y != goal.y)
    return -1.0f;
  float length = 0.0f, x = start.x, y = start.y;
  for (uint32_t i = 0; i < count; ++i) {
    length += std::sqrt((out[i].x - x) * (out[i].x - x) + (out[i].y - y) * (out[i].y - y));
    x = out[i].x;
    y = out[i].y;
  }
  return length;
}

void BM_PathMazeSearchPlain(benchmark::State &state) {
  PathState *path = ImportMaze(state);
  if (!path)
    return;
  std::vector<PathPos> points = Points(path->staticData->map[0]);
  PlainAStar peer(path);
  // Once: the goals ours reaches reached too, at no shorter a cost than our
  // corners.
  PathPos out[512];
  int reached = 0, plainOnly = 0;
  for (int i = 0; i < QUERIES; ++i) {
    uint32_t count;
    PathFindPath(path, points[2 * i], points[2 * i + 1], 1e9f, 512, &count, out);
    float ours = RouteLength(points[2 * i], points[2 * i + 1], out, count);
    float plain = peer.Find(points[2 * i], points[2 * i + 1]);
    // Ours also stops short where the funnel's step limit cuts a long
    // route; only the routes it completes are compared.
    if (ours >= 0 && (plain < 0 || plain < ours * 0.999f)) {
      fprintf(stderr, "query %d: ours %g, plain %g\n", i, ours, plain);
      state.SkipWithError("the peer's routes differ from ours");
      PathDestroy(path);
      return;
    }
    reached += ours >= 0;
    plainOnly += ours < 0 && plain >= 0;
  }
  state.counters["reached"] = (double)reached / QUERIES;
  state.counters["plain only"] = (double)plainOnly / QUERIES;
  double cost = 0;
  for (auto _ : state) {
    for (int i = 0; i < QUERIES; ++i)
      cost += peer.Find(points[2 * i], points[2 * i + 1]);
  }
  benchmark::DoNotOptimize(cost);
  state.counters["queries/s"] =
      benchmark::Counter((double)state.iterations() * QUERIES, benchmark::Counter::kIsRate);
  PathDestroy(path);
}

// FNV-1a over the bytes of every route's count and points.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void *data, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i)
      h = (h ^ b[i]) * 1099511628211ull;
  }
};

// The digest of all the queries' routes of up to 64 points.
uint64_t RoutesDigest(PathState *path, const std::vector<PathPos> &points) {
  Digest digest;
  PathPos out[64];
  for (int i = 0; i < QUERIES; ++i) {
    uint32_t count;
    PathFindPath(path, points[2 * i], points[2 * i + 1], 1e9f, 64, &count, out);
    digest.Add(&count, sizeof count);
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t id = out[k].trapezoid ? out[k].trapezoid->id : 0xFFFFFFFFu;
      digest.Add(&out[k].x, sizeof(float));
      digest.Add(&out[k].y, sizeof(float));
      digest.Add(&out[k].map, sizeof(uint32_t));
      digest.Add(&id, sizeof id);
    }
  }
  return digest.h;
}

void BM_PathMazeSearch(benchmark::State &state) {
  PathState *path = ImportMaze(state);
  if (!path)
    return;
  std::vector<PathPos> points = Points(path->staticData->map[0]);
  const std::map<int64_t, uint64_t> expected = {{5000, 0xa725bb1db479819full}, {20000, 0xea9e6f069b824ff2ull}};
  uint64_t digest = RoutesDigest(path, points);
  if (digest != expected.at(state.range(0))) {
    fprintf(stderr, "routes digest %016llx\n", (unsigned long long)digest);
    state.SkipWithError("the routes changed");
    PathDestroy(path);
    return;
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

BENCHMARK(BM_PathMazeImport)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathMazeSearch)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathMazeSearchPlain)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return bench::RatioMain(argc, argv, {{"BM_PathMazeSearch", "BM_PathMazeSearchPlain"}});
}
