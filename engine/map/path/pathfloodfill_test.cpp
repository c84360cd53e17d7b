#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/map/path/pathflood.h"
#include "engine/map/path/pathflood_internal.h"
#include "testing/python.h"

namespace {

struct FloodRun {
  std::vector<float> heights;
  uint32_t dims[2];
  uint32_t version = 2;
  uint32_t flat = 0;
  std::vector<PathPortalPoint> seeds;
  std::vector<PathPortalPoint> portals;
};

const float FLOOD_CORNER[2] = {1000.0f, 5000.0f};

bool RunFlood(const FloodRun &run, TArray<PathSegment> *out) {
  return PathFloodTerrain(run.version, run.dims, run.heights.data(), FLOOD_CORNER, run.flat,
                          (uint32_t)run.seeds.size(), run.seeds.data(),
                          (uint32_t)run.portals.size(), run.portals.data(), out);
}

struct FloodBox {
  double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30, length = 0;
};

// The extent and total length of the walls; every wall is stored top end
// first, as a wall of map 0 without a portal.
FloodBox Measure(const TArray<PathSegment> &segments) {
  FloodBox box;
  for (uint32_t i = 0; i < segments.Count(); ++i) {
    const PathSegment &s = segments[i];
    EXPECT_TRUE(s.start[1] > s.end[1] || (s.start[1] == s.end[1] && s.start[0] > s.end[0]));
    EXPECT_EQ(s.vector[0], s.end[0] - s.start[0]);
    EXPECT_EQ(s.vector[1], s.end[1] - s.start[1]);
    EXPECT_EQ(s.map, 0);
    EXPECT_EQ(s.portal, -1);
    for (const double *p : {s.start, s.end}) {
      box.minX = std::min(box.minX, p[0]);
      box.maxX = std::max(box.maxX, p[0]);
      box.minY = std::min(box.minY, p[1]);
      box.maxY = std::max(box.maxY, p[1]);
    }
    box.length += std::hypot(s.vector[0], s.vector[1]);
  }
  return box;
}

std::string SegmentKey(const PathSegment &s) {
  std::ostringstream o;
  o.precision(17);
  o << s.start[0] << ',' << s.start[1] << ',' << s.end[0] << ',' << s.end[1];
  return o.str();
}

std::vector<std::string> SortedKeys(const TArray<PathSegment> &segments) {
  std::vector<std::string> keys;
  for (uint32_t i = 0; i < segments.Count(); ++i)
    keys.push_back(SegmentKey(segments[i]));
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Every point is the end of an even number of walls: the walls close.
void ExpectClosed(const TArray<PathSegment> &segments) {
  std::map<std::pair<double, double>, int> ends;
  for (uint32_t i = 0; i < segments.Count(); ++i) {
    ++ends[{segments[i].start[0], segments[i].start[1]}];
    ++ends[{segments[i].end[0], segments[i].end[1]}];
  }
  for (const auto &end : ends)
    EXPECT_EQ(end.second % 2, 0) << end.first.first << ", " << end.first.second;
}

// The walkable region is outlined inside the blocked ring; the grid repeats
// the last quad column and row, so 8 x 8 corners flood 8 x 8 cells. The
// simplification cuts corners away from the seed's cell but keeps the
// sides. A seed in a blocked area floods its own cell only, whose outline
// the simplification reduces to nothing.
TEST(PathFloodTerrain, OutlinesTheFloodedRegion) {
  FloodRun open;
  open.dims[0] = open.dims[1] = 8;
  open.heights.assign(64, 0.0f);
  open.seeds = {{1384.0f, 4616.0f}};
  FloodRun walled;
  walled.dims[0] = walled.dims[1] = 6;
  walled.heights.assign(36, 100.0f);
  walled.seeds = {{1000.0f + 2.5f * 96.0f, 5000.0f - 2.5f * 96.0f}};
  // A seed far outside the map is taken to the grid's edge, which is
  // never walkable.
  FloodRun outside = open;
  outside.seeds = {{1e9f, -1e9f}};
  // The smallest terrain: one quad, copied right and down, inside the
  // blocked ring of a 4 x 4 grid. Its 2 x 2 cells flood, but the outline
  // lies within the simplification's reach of one line and is dropped.
  FloodRun tiny;
  tiny.dims[0] = tiny.dims[1] = 2;
  tiny.heights.assign(4, 0.0f);
  tiny.seeds = {{1050.0f, 4950.0f}};
  struct {
    const char *name;
    const FloodRun &run;
    double box[4];  // minX, minY, maxX, maxY; all zero: no walls
  } cases[] = {
      {"8 x 8 corners", open, {1000, 5000 - 768, 1000 + 768, 5000}},
      {"blocked seed", walled, {0, 0, 0, 0}},
      {"seed outside", outside, {0, 0, 0, 0}},
      {"2 x 2 corners", tiny, {0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TArray<PathSegment> segments;
    ASSERT_TRUE(RunFlood(c.run, &segments));
    if (!c.box[2]) {
      EXPECT_EQ(segments.Count(), 0u);
      continue;
    }
    FloodBox box = Measure(segments);
    EXPECT_EQ(box.minX, c.box[0]);
    EXPECT_EQ(box.minY, c.box[1]);
    EXPECT_EQ(box.maxX, c.box[2]);
    EXPECT_EQ(box.maxY, c.box[3]);
    double perimeter = 2 * (c.box[2] - c.box[0]) + 2 * (c.box[3] - c.box[1]);
    EXPECT_LE(box.length, perimeter);
    EXPECT_GT(box.length, 0.8 * perimeter);
    ExpectClosed(segments);
  }
}

// A 32-degree slope beside flat ground is steep for version 1: entered
// only from a triangle within 15 degrees of it; for version 2 it is
// walkable.
TEST(PathFloodTerrain, EntersSteepSlopesOnlyInSmallSteps) {
  struct {
    const char *name;
    uint32_t version;
    std::vector<float> columns;  // heights by corner column
    double maxX;
  } cases[] = {
      {"flat to 32 degrees", 1, {0, 0, 0, 0, -60, -120, -180, -240}, 1000 + 288},
      {"through 20 degrees", 1, {0, 0, 0, 0, -35, -95, -155, -215}, 1000 + 768},
      {"version 2", 2, {0, 0, 0, 0, -60, -120, -180, -240}, 1000 + 768},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FloodRun run;
    run.version = c.version;
    run.dims[0] = 8;
    run.dims[1] = 3;
    for (uint32_t j = 0; j < 3; ++j)
      run.heights.insert(run.heights.end(), c.columns.begin(), c.columns.end());
    run.seeds = {{1048.0f, 4900.0f}};
    TArray<PathSegment> segments;
    ASSERT_TRUE(RunFlood(run, &segments));
    FloodBox box = Measure(segments);
    EXPECT_EQ(box.minX, 1000);
    EXPECT_EQ(box.maxX, c.maxX);
    EXPECT_EQ(box.maxY, 5000);
    EXPECT_EQ(box.minY, 5000 - 288);
  }
}

// Every seed's pass outlines everything flooded so far, so a second seed
// repeats the first one's walls; the same input gives the same list.
TEST(PathFloodTerrain, RepeatsOutlinesPerSeedAndIsDeterministic) {
  FloodRun run;
  run.dims[0] = 12;
  run.dims[1] = 10;
  // A hill in the middle blocks a hole into the region.
  for (uint32_t j = 0; j < 10; ++j)
    for (uint32_t i = 0; i < 12; ++i)
      run.heights.push_back((i >= 4 && i <= 6 && j >= 4 && j <= 5) ? 400.0f : 0.0f);
  run.seeds = {{1100.0f, 4900.0f}};
  run.portals = {{1100.0f, 4500.0f}, {1900.0f, 4200.0f}};
  TArray<PathSegment> one;
  ASSERT_TRUE(RunFlood(run, &one));
  ASSERT_GT(one.Count(), 4u);
  std::vector<std::string> once = SortedKeys(one);

  run.seeds.push_back({1800.0f, 4300.0f});
  TArray<PathSegment> two, again;
  ASSERT_TRUE(RunFlood(run, &two));
  ASSERT_TRUE(RunFlood(run, &again));
  ASSERT_EQ(two.Count(), 2 * one.Count());
  std::vector<std::string> doubled;
  for (const std::string &key : once)
    doubled.insert(doubled.end(), {key, key});
  EXPECT_EQ(SortedKeys(two), doubled);
  ASSERT_EQ(again.Count(), two.Count());
  for (uint32_t i = 0; i < two.Count(); ++i)
    EXPECT_EQ(SegmentKey(again[i]), SegmentKey(two[i])) << i;

  // The list is appended to what the caller holds, and shuffled whole.
  TArray<PathSegment> appended;
  PathSegment marker = {{-1, -1}, {-2, -2}, {-1, -1}, 7, 3};
  appended.Add(marker);
  ASSERT_TRUE(RunFlood(run, &appended));
  EXPECT_EQ(appended.Count(), two.Count() + 1);
}

TEST(PathFloodTerrain, RefusesInputItCannotOutline) {
  FloodRun run;
  run.dims[0] = 2;
  run.dims[1] = 2;
  run.heights = {0, 0, 0, 0};
  run.seeds = {{1050.0f, 4950.0f}};
  run.portals = {{0.0f, 0.0f}};  // not a pair
  TArray<PathSegment> segments;
  EXPECT_FALSE(RunFlood(run, &segments));
  EXPECT_EQ(segments.Count(), 0u);
  run.portals.clear();
  run.dims[0] = 1;
  EXPECT_FALSE(RunFlood(run, &segments));
}

// The shuffle against Python: the base library's Park-Miller generator
// (48271, Schrage's steps) seeded with 123459876, swapping i with next()
// mod n for i from n - 1 down.
TEST(PathFloodShuffle, MatchesParkMiller) {
  for (uint32_t n : {1u, 2u, 7u, 40u}) {
    SCOPED_TRACE(n);
    TArray<PathSegment> segments;
    for (uint32_t i = 0; i < n; ++i)
      segments.Add(PathSegment{{0, 0}, {0, 0}, {0, 0}, 0, (int16_t)i});
    PathFloodShuffle(&segments);
    std::vector<std::string> lines = PythonRunShared(
        "n = " + std::to_string(n) + "\n"
        "s = 123459876\n"
        "order = list(range(n))\n"
        "for i in range(n - 1, -1, -1):\n"
        "    s = 48271 * (s % 44488) - 3399 * (s // 44488)\n"
        "    s += 2 ** 31 if s < 0 else 0\n"
        "    j = s % n\n"
        "    order[i], order[j] = order[j], order[i]\n"
        "print(' '.join(map(str, order)))\n");
    ASSERT_EQ(lines.size(), 1u);
    std::string got;
    for (uint32_t i = 0; i < n; ++i)
      got += (i ? " " : "") + std::to_string(segments[i].portal);
    EXPECT_EQ(got, lines[0]);
  }
}

// Slope classes against exact angles computed in Python, for both
// threshold sets and the flat flag; triangles within a degree of a
// threshold are left out (the normal is made unit with a fast estimate).
TEST(PathFloodClassify, MatchesAPythonReference) {
  std::vector<std::string> lines = PythonRunShared(R"(
import math, random
r = random.Random(7)
W, H = 9, 7
h = [float(r.choice([0, 0, 20, -30, 45, 90, 150, -150]) + r.randint(-40, 40)) for _ in range(W * H)]
print(' '.join(repr(v) for v in h))
def angle(p0, p1, p2):
    e0 = [p2[k] - p1[k] for k in range(3)]
    e1 = [p0[k] - p1[k] for k in range(3)]
    n = [e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]]
    return math.degrees(math.acos(-n[2] / math.sqrt(sum(v * v for v in n))))
for version, flat in ((1, 0), (2, 0), (2, 1)):
    steep, blocked = (30, 35) if version < 2 else (40, 45)
    out = []
    for j in range(H - 1):
        for i in range(W - 1):
            a = (0, 0, h[j * W + i]); b = (96, 0, h[j * W + i + 1])
            c = (0, -96, h[(j + 1) * W + i]); d = (96, -96, h[(j + 1) * W + i + 1])
            for tri in ((a, b, c), (b, d, c)):
                g = angle(*tri)
                hs = [p[2] for p in tri]
                if flat and hs[0] >= 0:
                    out.append('0')
                elif all(v > 40 for v in hs):
                    out.append('1')
                elif min(abs(g - steep), abs(g - blocked)) < 1:
                    out.append('?')
                else:
                    out.append('1' if g > blocked else '2' if g > steep else '0')
    print(version, flat, ''.join(out))
)");
  ASSERT_EQ(lines.size(), 4u);
  std::vector<float> heights;
  std::istringstream in(lines[0]);
  for (float v; in >> v;)
    heights.push_back(v);
  ASSERT_EQ(heights.size(), 63u);
  const uint32_t dims[2] = {9, 7};
  uint32_t decided[3] = {};
  for (size_t k = 1; k < lines.size(); ++k) {
    SCOPED_TRACE(lines[k]);
    uint32_t version = (uint32_t)(lines[k][0] - '0'), flat = (uint32_t)(lines[k][2] - '0');
    std::string expected = lines[k].substr(4);
    TArray<uint32_t> classes;
    TArray<float> angles;
    PathFloodClassify(version, dims, heights.data(), flat, &classes, &angles);
    ASSERT_EQ(classes.Count(), expected.size());
    for (uint32_t i = 0; i < classes.Count(); ++i) {
      EXPECT_TRUE(angles[i] >= 0.0f && angles[i] < 1.5708f) << i;
      if (expected[i] == '?')
        continue;
      EXPECT_EQ(classes[i], (uint32_t)(expected[i] - '0')) << i;
      ++decided[classes[i]];
    }
  }
  // The heights reach every class.
  EXPECT_GT(decided[0], 0u);
  EXPECT_GT(decided[1], 0u);
  EXPECT_GT(decided[2], 0u);
}

}  // namespace
