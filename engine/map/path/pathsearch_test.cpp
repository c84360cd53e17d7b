#include "engine/map/path/pathsearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/map/path/pathfixture_test.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

constexpr float NOWHERE = 1e9f;

PathPos Pos(float x, float y, uint32_t map = 0) { return {x, y, map, nullptr}; }

// Between queries the scratch is empty again (the nodes stay, stale once
// the next search takes a new stamp).
void ExpectScratchEmpty(const PathState &path) {
  EXPECT_EQ(path.nodeStore.Count(), path.staticData->trapezoidTotal);
  EXPECT_EQ(path.openList.Count(), 0u);
  EXPECT_EQ(path.nodeList.Count(), 0u);
  EXPECT_EQ(path.nodeCache.Count(), 0u);
  EXPECT_EQ(path.queryStack.Count(), 0u);
}

std::vector<PathPos> Search(PathState *path, PathPos start, PathPos goal,
                            float maxDistance = 10000.0f, uint32_t maxCount = 64) {
  std::vector<PathPos> out(maxCount, PathPos{NOWHERE, NOWHERE, 99, nullptr});
  uint32_t count = 12345;
  PathFindPath(path, start, goal, maxDistance, maxCount, &count, out.data());
  EXPECT_LE(count, maxCount);
  out.resize(count <= maxCount ? count : 0);
  ExpectScratchEmpty(*path);
  return out;
}

class PathPillar : public testing::Test {
protected:
  void SetUp() override {
    m_path = PathImportExpr("m.path_body_bloated([m.path_pillar()])");
    ASSERT_TRUE(m_path);
  }
  const PathTrapezoid *Trap(uint32_t i) const { return &m_path->staticData->map[0].trapezoids[i]; }

  PathStatePtr m_path;
};

TEST_F(PathPillar, LocatesExactlyThenWithinTheBand) {
  // Trapezoids: 0 above the pillar, 1 left, 2 right, 3 below; the pillar is
  // [100, 200] x [100, 200] in a 300 x 300 room.
  const struct {
    const char *name;
    PathPos point;
    int trap;  // -1 none
    float x, y;
  } cases[] = {
      {"above", Pos(150, 250), 0, 150, 250},
      {"left", Pos(50, 150), 1, 50, 150},
      {"right", Pos(250, 150), 2, 250, 150},
      {"below", Pos(150, 50), 3, 150, 50},
      // Ties on a node's line take the second branch first.
      {"on the pillar's top-left corner", Pos(100, 200), 0, 100, 200},
      {"on the pillar's left side", Pos(100, 150), 1, 100, 150},
      // Inside the pillar: onto the nearer side, whose ends are moved in
      // from the corners by 0.01.
      {"in the pillar", Pos(120, 150), 1, 99.99f, 150},
      {"30 left of the room", Pos(-30, 150), 1, 0.01f, 150},
      {"30 above the room", Pos(150, 330), 0, 150, 300},
      // 50 away from every trapezoid is off the map.
      {"in the pillar's centre", Pos(150, 150), -1, 150, 150},
      {"60 left of the room", Pos(-60, 150), -1, -60, 150},
      {"a map beyond the maps", Pos(50, 150, 1), -1, 50, 150},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PathPos located;
    PathTrapezoid *trap = PathLocate(m_path.get(), c.point, &located);
    EXPECT_EQ(trap, c.trap < 0 ? nullptr : Trap(c.trap));
    EXPECT_EQ(located.trapezoid, trap);
    EXPECT_FLOAT_EQ(located.x, c.x);
    EXPECT_FLOAT_EQ(located.y, c.y);
    EXPECT_EQ(located.map, c.point.map);
    EXPECT_EQ(PathHasPathAt(m_path.get(), c.point), c.trap >= 0);
    ExpectScratchEmpty(*m_path);
  }
}

TEST_F(PathPillar, OnPathOnlyWhereLocatedUnmovedAndOutsideObstacles) {
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([m.path_pillar()], obstacles=m.path_obstacle_body(1, 1, [(1, 0)], "
      "[(50, 50, 20)]))");
  ASSERT_TRUE(path);
  const float rect[4] = {0, 0, 300, 300};
  EXPECT_TRUE(PathIsOnPath(path.get(), rect, Pos(250, 250)));
  EXPECT_FALSE(PathIsOnPath(path.get(), rect, Pos(55, 45)));   // in the obstacle
  EXPECT_FALSE(PathIsOnPath(path.get(), rect, Pos(-30, 150)));  // only near the map
  EXPECT_TRUE(PathHasPathAt(path.get(), Pos(-30, 150)));
}

// The distance to a trapezoid against Shapely's, on random points around a
// slanted one.
TEST(PathTrapezoidDistSq, MatchesShapely) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3";
  PathTrapezoid t{};
  t.topY = 80;
  t.topLeftX = 20;
  t.topRightX = 50;
  t.bottomY = 10;
  t.bottomLeftX = 0;
  t.bottomRightX = 90;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coord(-40.0f, 130.0f);
  std::ostringstream input;
  std::vector<float> ours;
  for (int i = 0; i < 400; ++i) {
    float p[2] = {coord(random), coord(random)};
    input << p[0] << " " << p[1] << "\n";
    ours.push_back(PathTrapezoidDistSq(p, t));
  }
  std::vector<std::string> lines = PythonRunShared(
      "import sys\nfrom shapely.geometry import Point, Polygon\n"
      "q = Polygon([(20, 80), (50, 80), (90, 10), (0, 10)])\n"
      "for line in sys.stdin:\n"
      "    x, y = map(float, line.split())\n"
      "    p = Point(x, y)\n"
      "    print(0.0 if q.contains(p) else q.exterior.distance(p) ** 2)\n",
      input.str());
  ASSERT_EQ(lines.size(), ours.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    float theirs = std::stof(lines[i]);
    EXPECT_NEAR(ours[i], theirs, 1e-3f + theirs * 1e-4f) << "point " << i;
  }
}

TEST_F(PathPillar, StartAndGoalInOneTrapezoidGiveTheGoal) {
  std::vector<PathPos> out = Search(m_path.get(), Pos(50, 250), Pos(280, 290));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 280.0f);
  EXPECT_EQ(out[0].y, 290.0f);
  EXPECT_EQ(out[0].trapezoid, Trap(0));
  // A goal just off the map is snapped onto it.
  out = Search(m_path.get(), Pos(50, 250), Pos(150, 330));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 150.0f);
  EXPECT_EQ(out[0].y, 300.0f);
}

TEST_F(PathPillar, StartOffTheMapFindsNothing) {
  EXPECT_EQ(Search(m_path.get(), Pos(-60, 150), Pos(150, 50)).size(), 0u);
  EXPECT_EQ(Search(m_path.get(), Pos(50, 150, 3), Pos(150, 50, 3)).size(), 0u);
}

// Routes around the pillar, checked with Shapely and networkx: every point
// and segment lies on the walkable area (within 0.02), the route ends at
// the goal, and with the funnel linked its length is within 1 % of the
// shortest path through the visibility graph.
TEST_F(PathPillar, RoutesStayWalkableAndShort) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3";
  const struct {
    float sx, sy, gx, gy;
  } cases[] = {
      {150, 250, 150, 50}, {20, 280, 280, 20}, {50, 150, 250, 150}, {290, 110, 10, 190},
      {120, 20, 180, 290},
  };
  std::ostringstream input;
  std::vector<std::vector<PathPos>> routes;
  for (const auto &c : cases) {
    std::vector<PathPos> out = Search(m_path.get(), Pos(c.sx, c.sy), Pos(c.gx, c.gy));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().x, c.gx);
    EXPECT_EQ(out.back().y, c.gy);
    input << c.sx << " " << c.sy;
    for (const PathPos &p : out) {
      EXPECT_EQ(p.map, 0u);
      input << " " << p.x << " " << p.y;
    }
    input << "\n";
    routes.push_back(out);
  }
  std::vector<std::string> lines = PythonRunShared(R"(
import sys, itertools, networkx
from shapely.geometry import LineString, Point, box
walk = box(0, 0, 300, 300).difference(box(100, 100, 200, 200))
corners = [(100, 100), (100, 200), (200, 100), (200, 200)]
for line in sys.stdin:
    v = list(map(float, line.split()))
    pts = list(zip(v[0::2], v[1::2]))
    inside = walk.buffer(0.02).covers(LineString(pts))
    ours = LineString(pts).length
    g = networkx.Graph()
    nodes = [pts[0], pts[-1]] + corners
    for a, b in itertools.combinations(nodes, 2):
        if walk.covers(LineString([a, b])):
            g.add_edge(a, b, weight=Point(a).distance(Point(b)))
    best = networkx.shortest_path_length(g, pts[0], pts[-1], weight="weight")
    print(int(inside), ours, best)
)",
                                             input.str());
  ASSERT_EQ(lines.size(), routes.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    std::istringstream fields(lines[i]);
    int inside;
    double ours, best;
    fields >> inside >> ours >> best;
    EXPECT_EQ(inside, 1);
    EXPECT_LE(ours, best * 1.01);
  }
}

TEST_F(PathPillar, OnePointIsTheFirstCorner) {
  std::vector<PathPos> out = Search(m_path.get(), Pos(150, 250), Pos(150, 50), 10000.0f, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE((out[0].x == 100.0f || out[0].x == 200.0f) && out[0].y == 200.0f)
      << out[0].x << ", " << out[0].y;
}

TEST_F(PathPillar, TooShortOrUnreachableWalksStraight) {
  // A limit below the first step pushes nothing; a goal far off the map is
  // never located. Both end in the straight walk toward the goal, as long
  // as the limit or up to the first wall.
  const struct {
    const char *name;
    PathPos goal;
    float maxDistance;
    float wallX, wallY;
  } cases[] = {
      {"limit 10", Pos(150, 50), 10.0f, 150, 240},
      {"goal 100 above the room", Pos(150, 400), 10000.0f, 150, 300},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PathPos> out = Search(m_path.get(), Pos(150, 250), c.goal, c.maxDistance);
    // The walk tilts an axis-parallel direction by 0.001.
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(out.back().x, c.wallX, 0.1f);
    EXPECT_NEAR(out.back().y, c.wallY, 0.01f);
  }
}

class PathBridge : public testing::Test {
protected:
  void SetUp() override {
    m_path = PathImportExpr("m.path_body_bloated(*m.path_bridge())");
    ASSERT_TRUE(m_path);
  }
  static bool Visits(const std::vector<PathPos> &out, uint32_t map) {
    for (const PathPos &p : out)
      if (p.map == map)
        return true;
    return false;
  }

  PathStatePtr m_path;
};

TEST_F(PathBridge, CrossesTheDeckUnlessItIsBlocked) {
  std::vector<PathPos> out = Search(m_path.get(), Pos(50, 50), Pos(250, 50));
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(Visits(out, 1));
  EXPECT_EQ(out.back().x, 250.0f);
  EXPECT_EQ(out.back().y, 50.0f);
  EXPECT_EQ(out.back().map, 0u);
  for (const PathPos &p : out) {
    if (p.map == 1) {
      EXPECT_TRUE(p.x >= 100.0f && p.x <= 200.0f && p.y >= 40.0f && p.y <= 60.0f)
          << p.x << ", " << p.y;
    }
  }

  PathBlockMap(m_path.get(), 1);
  out = Search(m_path.get(), Pos(50, 50), Pos(250, 50));
  EXPECT_FALSE(Visits(out, 1));
  for (const PathPos &p : out)
    EXPECT_LE(p.x, 100.0f);

  PathUnblockMap(m_path.get(), 1);
  EXPECT_TRUE(Visits(Search(m_path.get(), Pos(50, 50), Pos(250, 50)), 1));
}

TEST_F(PathBridge, AHalfPortalIsCrossedFromOneSideOnly) {
  // The west room's side of the first portal carries flag 4.
  PathStatePtr path = PathImportExpr(
      "(lambda maps, props: m.path_body_bloated([dict(maps[0], portals=[dict(maps[0]['portals'][0], "
      "flags=4), maps[0]['portals'][1]])] + maps[1:], props))(*m.path_bridge())");
  ASSERT_TRUE(path);
  // Below the deck, so that the straight walk the failed search ends in
  // meets a wall, not the portal (the walk does not look at the flags).
  EXPECT_FALSE(Visits(Search(path.get(), Pos(50, 10), Pos(250, 10)), 1));
  std::vector<PathPos> back = Search(path.get(), Pos(250, 10), Pos(50, 10));
  EXPECT_TRUE(Visits(back, 1));
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.back().x, 50.0f);
  EXPECT_EQ(back.back().y, 10.0f);
}

TEST_F(PathBridge, AGoalOffTheGroundEndsOnTheDeckAboveIt) {
  // (150, 50) is over the gap: no ground within 50 units, but the deck
  // covers it, so the route ends there on the deck's map.
  std::vector<PathPos> out = Search(m_path.get(), Pos(50, 50), Pos(150, 50));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().x, 150.0f);
  EXPECT_EQ(out.back().y, 50.0f);
  EXPECT_EQ(out.back().map, 1u);
  EXPECT_EQ(out.back().trapezoid, &m_path->staticData->map[1].trapezoids[0]);
}

TEST(PathGetProp, MapBeyondTheMapsIsAMiss) {
  PathStatePtr path = PathImportExpr("m.path_body_bloated(*m.path_bridge())");
  ASSERT_TRUE(path);
  uint32_t propIndex = 1, propLayer = 1;
  EXPECT_FALSE(PathGetProp(path.get(), 4, &propIndex, &propLayer));
  EXPECT_EQ(propIndex, 0xFFFFFFFFu);
  EXPECT_EQ(propLayer, 0xFFFFFFFFu);
}

TEST(PathCreate, KeepsItsStartPointsAndHasNoMaps) {
  const PathPoint2 start = {0.0f, 0.0f};
  PathStatePtr path(PathCreate(TEST_GUID, 1, &start));
  EXPECT_EQ(path->staticData->startPoints.Count(), 1u);
  EXPECT_EQ(path->staticData->map.Count(), 0u);
  PathPos located;
  EXPECT_FALSE(PathLocate(path.get(), Pos(0, 0), &located));
  uint32_t count = 7;
  PathPos out[4];
  PathFindPath(path.get(), Pos(0, 0), Pos(10, 10), 100.0f, 4, &count, out);
  EXPECT_EQ(count, 0u);
}

}  // namespace

namespace {

// A generated maze: every trapezoid's centre locates to it, and a search
// reaches its goal exactly when networkx finds the two trapezoids
// connected.
TEST(PathMaze, LocatesEveryTrapezoidAndReachesWhatIsConnected) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3";
  PathStatePtr path = PathImportExpr("m.path_body_bloated([m.path_maze(600, seed=3)])");
  ASSERT_TRUE(path);
  const PathMap &map = path->staticData->map[0];
  auto centre = [&](uint32_t i) {
    const PathTrapezoid &t = map.trapezoids[i];
    return Pos((t.topLeftX + t.topRightX) * 0.5f, (t.topY + t.bottomY) * 0.5f);
  };
  for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
    PathPos located;
    ASSERT_EQ(PathLocate(path.get(), centre(i), &located), &map.trapezoids[i]) << i;
  }
  std::mt19937 random(11);
  std::uniform_int_distribution<uint32_t> pick(0, map.trapezoidCount - 1);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::ostringstream input;
  for (int i = 0; i < 150; ++i) {
    pairs.push_back({pick(random), pick(random)});
    input << pairs.back().first << " " << pairs.back().second << "\n";
  }
  std::vector<std::string> connected = PythonRunShared(
      PathGenImport() + "import networkx\n"
      "g = networkx.Graph()\n"
      "traps = m.path_maze(600, seed=3)['traps']\n"
      "g.add_nodes_from(range(len(traps)))\n"
      "g.add_edges_from((i, j) for i, t in enumerate(traps) for j in t['below'])\n"
      "for line in sys.stdin:\n"
      "    a, b = map(int, line.split())\n"
      "    print(int(networkx.has_path(g, a, b)))\n",
      input.str());
  ASSERT_EQ(connected.size(), pairs.size());
  int reached = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(testing::Message() << pairs[i].first << " to " << pairs[i].second);
    PathPos goal = centre(pairs[i].second);
    std::vector<PathPos> out = Search(path.get(), centre(pairs[i].first), goal, 1e9f, 512);
    bool arrived = !out.empty() && out.back().trapezoid == &map.trapezoids[pairs[i].second] &&
                   out.back().x == goal.x && out.back().y == goal.y;
    EXPECT_EQ(arrived, connected[i] == "1");
    reached += arrived;
  }
  // The maze is meant to have both kinds.
  EXPECT_GT(reached, 10);
  EXPECT_LT(reached, 150);
}

}  // namespace

namespace {

// A query graph that leads back into itself (damaged data the import has
// no cause to refuse) ends location at the loop limit, with a message.
TEST(PathLocate, CyclicGraphStopsAtTheLoopLimit) {
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([dict(m.path_room(), root=('x', (50, 100), (50, 0), 0, 0))])");
  ASSERT_TRUE(path);
  PathLogCapture log;
  PathPos located;
  EXPECT_FALSE(FindTrapezoid(path.get(), Pos(20, 50)));
  EXPECT_NE(log.Text().find(u"Path: FindTrapezoid loop count exceeded"), std::u16string::npos);
  // The banded walk visits each node once and so ends on its own.
  EXPECT_FALSE(PathLocate(path.get(), Pos(20, 50), &located));
  EXPECT_EQ(log.Text().find(u"FindBufferTrapezoid"), std::u16string::npos);
  ExpectScratchEmpty(*path);
}

}  // namespace

namespace {

class PathTileMapTest : public testing::Test {
protected:
  void SetUp() override { PathSetMapProcs(&PROCS); }
  void TearDown() override { PathSetMapProcs(nullptr); }

  static inline float s_rect[4] = {0, 0, 960, 480};
  static constexpr PathMapProcs PROCS = {
      [] { return 7; },
      [](float rect[4]) {
        for (int i = 0; i < 4; ++i)
          rect[i] = s_rect[i];
      },
  };
};

TEST_F(PathTileMapTest, ClearsTheTilesOfTheGroundOnly) {
  const struct {
    const char *name;
    const char *expr;
    std::vector<uint32_t> cleared;  // row * 10 + column
  } cases[] = {
      // A 100-unit room at the map's bottom-left: rows 3 and 4 (from the
      // top), two tiles each.
      {"room", "m.path_body_bloated([m.path_room()])", {30, 31, 40, 41}},
      // A room wider than the map: its spans stop at the map's edge.
      {"wide room", "m.path_body_bloated([m.path_room(2000.0, 100.0)])",
       {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49}},
      // Only map 0 counts: the deck and the prop layers change nothing.
      {"bridge", "m.path_body_bloated(*m.path_bridge())",
       {30, 31, 32, 40, 41, 42, 32, 33, 42, 43}},
  };
  std::vector<std::string> exprs;
  for (const auto &c : cases)
    exprs.push_back(c.expr);
  std::vector<std::vector<uint8_t>> chunks = PathGenMany(exprs);
  ASSERT_EQ(chunks.size(), std::size(cases));
  for (size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    PathStatePtr path = PathImportBytes(chunks[i]);
    ASSERT_TRUE(path);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(path.get(), dims, &tiles);
    ASSERT_EQ(dims[0], 10u);
    ASSERT_EQ(dims[1], 5u);
    ASSERT_EQ(tiles.Count(), 50u);
    std::vector<uint8_t> expected(50, 1);
    for (uint32_t tile : cases[i].cleared)
      expected[tile] = 0;
    EXPECT_EQ(std::vector<uint8_t>(tiles.Ptr(), tiles.Term()), expected);
  }
}

TEST_F(PathTileMapTest, MapWithoutPathMapsHasNoWalkableTile) {
  const PathPoint2 start = {0.0f, 0.0f};
  PathStatePtr path(PathCreate(TEST_GUID, 1, &start));
  uint32_t dims[2];
  TArray<uint8_t> tiles;
  PathBuildTileMap(path.get(), dims, &tiles);
  ASSERT_EQ(tiles.Count(), 50u);
  EXPECT_EQ(std::vector<uint8_t>(tiles.Ptr(), tiles.Term()), std::vector<uint8_t>(50, 1));
}

}  // namespace

namespace {

// FNV-1a over the bytes of each value.
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void Add(const void *data, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i)
      h = (h ^ b[i]) * 1099511628211ull;
  }
  void Add(uint32_t v) { Add(&v, sizeof v); }
  void Add(float v) { Add(&v, sizeof v); }
};

// Every route of many searches on generated mazes and the bridge, bit for
// bit, as a digest: a change to the search's speed must leave its routes
// alone. Queries run between points inside trapezoids, points off the map
// (located within the band or not at all), with limits short enough to
// fail and with few points out. On the large maze most long routes end at
// the funnel's step limit.
TEST(PathSearchRoutes, StayTheSameBitForBit) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3";
  const struct {
    const char *expr;
    int queries;
    uint64_t digest;
  } cases[] = {
      {"m.path_body_bloated([m.path_maze(1500, seed=7)])", 600, 0x316f3cb9f0549215ull},
      {"m.path_body_bloated([m.path_maze(4000, seed=1)])", 600, 0xb0656fdc250de668ull},
      {"m.path_body_bloated(*m.path_bridge())", 600, 0xf24045bae0b4ca82ull},
      {"m.path_body_bloated([m.path_maze(20000, seed=3)])", 1500, 0xbe956001451a2e16ull},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expr);
    PathStatePtr path = PathImportExpr(c.expr);
    ASSERT_TRUE(path);
    const PathStaticData &data = *path->staticData;
    std::mt19937 random(41);
    std::uniform_real_distribution<float> along(0.0f, 1.0f), off(-80.0f, 80.0f);
    auto point = [&]() {
      uint32_t mapIndex = random() % data.map.Count();
      const PathMap &map = data.map[mapIndex];
      const PathTrapezoid &t = map.trapezoids[random() % map.trapezoidCount];
      float y = t.bottomY + (t.topY - t.bottomY) * along(random);
      float x = t.bottomLeftX + (t.bottomRightX - t.bottomLeftX) * along(random);
      if (random() % 8 == 0) {
        x += off(random);
        y += off(random);
      }
      return Pos(x, y, mapIndex);
    };
    const float limits[] = {1e9f, 1e9f, 1e9f, 3000.0f, 300.0f};
    const uint32_t counts[] = {512, 512, 3};
    Digest digest;
    uint32_t reached = 0;
    for (int q = 0; q < c.queries; ++q) {
      PathPos start = point(), goal = point();
      std::vector<PathPos> out =
          Search(path.get(), start, goal, limits[q % 5], counts[q % 3]);
      digest.Add((uint32_t)out.size());
      for (const PathPos &p : out) {
        digest.Add(p.x);
        digest.Add(p.y);
        digest.Add(p.map);
        digest.Add(p.trapezoid ? p.trapezoid->id : 0xFFFFFFFFu);
      }
      reached += !out.empty() && out.back().x == goal.x && out.back().y == goal.y;
    }
    EXPECT_GT(reached, 50u);
    EXPECT_EQ(digest.h, c.digest) << std::hex << digest.h;
  }
}

// Nodes left by earlier searches are never taken for the current search's,
// also when the search stamps wrap: the routes after the wrap are those of
// a fresh state.
TEST(PathSearchRoutes, SearchStampsWrapWithoutStaleNodes) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python3";
  const std::string expr = "m.path_body_bloated([m.path_maze(1500, seed=7)])";
  PathStatePtr used = PathImportExpr(expr), fresh = PathImportExpr(expr);
  ASSERT_TRUE(used && fresh);
  const PathMap &map = used->staticData->map[0];
  auto centre = [&](uint32_t i) {
    const PathTrapezoid &t = map.trapezoids[i % map.trapezoidCount];
    return Pos((t.bottomLeftX + t.bottomRightX + t.topLeftX + t.topRightX) / 4,
               (t.bottomY + t.topY) / 2);
  };
  for (uint32_t q = 0; q < 40; ++q) {
    SCOPED_TRACE(q);
    PathPos start = centre(q * 37), goal = centre(q * 101 + 7);
    // A search with other ends marks nodes first; the next one wraps.
    Search(used.get(), centre(q * 53 + 3), centre(q * 71 + 11));
    used->searchStamp = q % 2 ? 0xFFFFFFFFu : 0xFFFFFFFEu;
    std::vector<PathPos> after = Search(used.get(), start, goal);
    std::vector<PathPos> expected = Search(fresh.get(), start, goal);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].x, expected[i].x) << i;
      EXPECT_EQ(after[i].y, expected[i].y) << i;
    }
  }
}

}  // namespace
