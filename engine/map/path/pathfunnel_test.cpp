#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/map/path/pathfunnel.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/path/pathwalk_fixture_test.h"
#include "testing/python.h"

namespace {

const uint32_t GUID[4] = {1, 2, 3, 4};

const PathMapProcs PROCS = {[] { return 7; },
                            [](float rect[4]) {
                              rect[0] = rect[1] = 0;
                              rect[2] = rect[3] = 1000;
                            }};

// A room of 1,000 x 1,000 with a square pillar from 400 to 600.
PathFixMap Pillar() {
  PathFixMap m;
  m.traps = {PathFixBox(0, 0, 1000, 400), PathFixBox(0, 400, 400, 600),
             PathFixBox(600, 400, 1000, 600), PathFixBox(0, 600, 1000, 1000)};
  PathFixLink(&m, 0, 1);
  PathFixLink(&m, 0, 2);
  PathFixLink(&m, 1, 3);
  PathFixLink(&m, 2, 3);
  return m;
}

// River banks (map 0) and a bridge deck (map 1) between them.
std::vector<PathFixMap> Bridge() {
  PathFixMap ground;
  ground.traps = {PathFixBox(0, 0, 400, 1000), PathFixBox(600, 0, 1000, 1000)};
  ground.traps[0].portalRight = 0;
  ground.traps[1].portalLeft = 1;
  ground.portals = {{1, 1, 0, {0}}, {1, 2, 0, {1}}};
  PathFixMap deck;
  deck.traps = {PathFixBox(400, 400, 600, 600)};
  deck.traps[0].portalLeft = 0;
  deck.traps[0].portalRight = 1;
  deck.portals = {{0, 1, 0, {0}}, {0, 2, 0, {0}}};
  return {ground, deck};
}

class PathFunnelTest : public testing::Test {
protected:
  void SetUp() override { PathSetMapProcs(&PROCS); }
  void TearDown() override {
    if (m_path)
      PathDestroy(m_path);
    PathSetMapProcs(nullptr);
  }
  void Load(const std::vector<PathFixMap> &maps, const std::vector<uint16_t> &props = {}) {
    std::vector<uint8_t> bytes = PathFixWriter().Write(maps, props);
    m_path = PathDataImport(GUID, (uint32_t)bytes.size(), bytes.data(), nullptr);
    ASSERT_TRUE(m_path);
  }
  std::vector<PathPos> Find(float x0, float y0, float x1, float y1, uint32_t maxCount = 32,
                            float maxDistance = 100000) {
    std::vector<PathPos> out(maxCount);
    uint32_t count = 12345;
    PathFindPath(m_path, {x0, y0, 0, nullptr}, {x1, y1, 0, nullptr}, maxDistance, maxCount,
                 &count, out.data());
    out.resize(count);
    return out;
  }

  PathState *m_path = nullptr;
};

TEST(PathCrossTest, ToleratesNearlyParallelVectors) {
  struct Case {
    float u[2], v[2];
    float want;
  } cases[] = {
      {{0, 0}, {1, 1}, 0},            // zero vector
      {{1, 0}, {0, 0}, 0},
      {{1, 0}, {0, 0.005f}, 0},       // product below 0.01
      {{10, 0}, {0, 1}, 10},          // long: the product as it is
      {{-10, 0}, {0, 1}, -10},
      {{10, 0}, {10, 0.05f}, 0},      // product 0.5, but 0.005 apart in angle
      {{0.5f, 0}, {0, 0.5f}, 0.25f},  // product 0.25 at right angles
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.u[0] << "," << c.u[1] << " x " << c.v[0] << ","
                                    << c.v[1]);
    EXPECT_EQ(PathCross(c.u, c.v), c.want);
  }
}

// Every route around the pillar stays in the walkable room and is within
// 1 % of the shortest one, which an independent visibility graph finds.
TEST_F(PathFunnelTest, PillarRoutesAreShortAndInside) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  Load({Pillar()});
  const float pairs[][4] = {
      {500, 100, 500, 900}, {100, 500, 900, 500}, {450, 300, 550, 700}, {50, 50, 950, 950},
      {900, 450, 100, 550}, {700, 300, 300, 700}, {500, 650, 500, 350}, {200, 100, 800, 150},
      {10, 990, 990, 10},   {390, 410, 610, 590},
  };
  std::string input;
  for (const auto &p : pairs) {
    std::vector<PathPos> route = Find(p[0], p[1], p[2], p[3]);
    char line[128];
    snprintf(line, sizeof line, "%.9g %.9g %.9g %.9g", p[0], p[1], p[2], p[3]);
    input += line;
    for (const PathPos &q : route) {
      snprintf(line, sizeof line, " %.9g %.9g", q.x, q.y);
      input += line;
    }
    input += "\n";
  }
  // Each line: start, goal, route; the answer: whether the route is inside
  // (within 0.02), ends at the goal, and its length over the shortest.
  std::vector<std::string> out = PythonRunShared(R"(
import sys, math, heapq
ROOM = (0.0, 0.0, 1000.0, 1000.0)
HOLE = (400.0, 400.0, 600.0, 600.0)
def crosses(a, b, box, shrink):
    x0, y0, x1, y1 = box[0] + shrink, box[1] + shrink, box[2] - shrink, box[3] - shrink
    t0, t1 = 0.0, 1.0
    d = (b[0] - a[0], b[1] - a[1])
    for p, q in ((-d[0], a[0] - x0), (d[0], x1 - a[0]), (-d[1], a[1] - y0), (d[1], y1 - a[1])):
        if p == 0:
            if q <= 0: return False
        else:
            r = q / p
            if p < 0: t0 = max(t0, r)
            else: t1 = min(t1, r)
    return t1 - t0 > 1e-9
def inroom(p, m):
    return ROOM[0] - m <= p[0] <= ROOM[2] + m and ROOM[1] - m <= p[1] <= ROOM[3] + m
def shortest(s, g):
    corners = [(HOLE[0], HOLE[1]), (HOLE[2], HOLE[1]), (HOLE[0], HOLE[3]), (HOLE[2], HOLE[3])]
    nodes = [s, g] + corners
    dist = {0: 0.0}
    todo = [(0.0, 0)]
    while todo:
        d, i = heapq.heappop(todo)
        if i == 1: return d
        if d > dist.get(i, 1e30): continue
        for j, n in enumerate(nodes):
            if j != i and not crosses(nodes[i], n, HOLE, 1e-6):
                nd = d + math.dist(nodes[i], n)
                if nd < dist.get(j, 1e30):
                    dist[j] = nd
                    heapq.heappush(todo, (nd, j))
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    s, g = (v[0], v[1]), (v[2], v[3])
    pts = [s] + [(v[i], v[i + 1]) for i in range(4, len(v), 2)]
    inside = all(inroom(p, 0.02) for p in pts) and not any(
        crosses(pts[i], pts[i + 1], HOLE, 0.02) for i in range(len(pts) - 1))
    ends = len(pts) > 1 and math.dist(pts[-1], g) < 1e-3
    length = sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))
    print(int(inside), int(ends), "%.6f" % (length / shortest(s, g)))
)",
                                           input);
  ASSERT_EQ(out.size(), std::size(pairs));
  for (size_t i = 0; i < out.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "pair " << i << ": " << out[i]);
    int inside = 0, ends = 0;
    double ratio = 0;
    ASSERT_EQ(sscanf(out[i].c_str(), "%d %d %lf", &inside, &ends, &ratio), 3);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_LE(ratio, 1.01);
    EXPECT_GE(ratio, 1.0 - 1e-6);
  }
}

TEST_F(PathFunnelTest, PillarEdgeCases) {
  Load({Pillar()});
  // Start and goal in one trapezoid: exactly the goal.
  std::vector<PathPos> route = Find(100, 100, 900, 300);
  ASSERT_EQ(route.size(), 1u);
  EXPECT_EQ(route[0].x, 900);
  EXPECT_EQ(route[0].y, 300);

  // One point wanted: the first corner, round either side of the pillar.
  route = Find(500, 100, 500, 900, 1);
  ASSERT_EQ(route.size(), 1u);
  EXPECT_TRUE((route[0].x == 400 || route[0].x == 600) && route[0].y == 400)
      << route[0].x << "," << route[0].y;

  // A goal 200 below the map is never located: the search ends in a
  // straight walk toward it, which stops at the bottom wall.
  route = Find(500, 100, 500, -200);
  ASSERT_EQ(route.size(), 1u);
  EXPECT_NEAR(route[0].x, 500.1f, 0.01f);
  EXPECT_EQ(route[0].y, 0);
}

// Over the bridge the route gets a point at each portal, carrying the map
// entered; a blocked deck is never entered.
TEST_F(PathFunnelTest, PortalsGivePointsOnTheMapEntered) {
  Load(Bridge(), {0, 7});
  std::vector<PathPos> route = Find(200, 500, 800, 500);
  ASSERT_EQ(route.size(), 3u);
  const float want[3][3] = {{400, 500, 1}, {600, 500, 0}, {800, 500, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(route[i].x, want[i][0], 0.001f);
    EXPECT_NEAR(route[i].y, want[i][1], 0.001f);
    EXPECT_EQ(route[i].map, (uint32_t)want[i][2]);
  }
  // One point wanted: the crossing onto the deck, never overwritten.
  route = Find(200, 700, 800, 500, 1);
  ASSERT_EQ(route.size(), 1u);
  EXPECT_EQ(route[0].map, 1u);
  EXPECT_EQ(route[0].x, 400);

  PathBlockMap(m_path, 1);
  route = Find(200, 500, 800, 500);
  for (const PathPos &p : route)
    EXPECT_EQ(p.map, 0u);
  ASSERT_FALSE(route.empty());
  EXPECT_LE(route.back().x, 400);
  PathUnblockMap(m_path, 1);
  EXPECT_EQ(Find(200, 500, 800, 500).size(), 3u);
}

}  // namespace
