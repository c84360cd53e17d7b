/*
 * Builds chunks from generator expressions, imports them and checks the path maps that come out.
 * An expression is turned into bytes, the bytes go through the import, and the resulting state is
 * held by a PathStatePtr whose static data the tests then inspect. The first tests check that
 * stored indices became references, ids and portal pairs; the next ones damage or shorten a chunk
 * and expect null. The last ones query the obstacle grid read from a chunk and step past the
 * counts of the resolve functions. References such as data and map point into the state, so path
 * has to outlive them.
 */
#include "engine/map/path/pathdata.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathfixture_test.h"
#include "engine/map/services/msprogress.h"

namespace {

TEST(PathDataImport, RoomIsOneTrapezoidUnderASinkRoot) {
  // Three seed points: their sub-chunk declares 48 bytes and holds 24.
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([dict(m.path_room(), seeds=[(1, 2), (3, 4), (5, 6)])])");
  ASSERT_TRUE(path);
  const PathStaticData &data = *path->staticData;
  // ASSERT is used where later lines index or dereference the result, since it leaves the test at
  // once; EXPECT lets the remaining checks still run.
  ASSERT_EQ(data.map.Count(), 1u);
  const PathMap &map = data.map[0];
  ASSERT_EQ(map.seedPointCount, 3);
  EXPECT_EQ(map.seedPoints[2].x, 5.0f);
  EXPECT_EQ(map.seedPoints[2].y, 6.0f);
  ASSERT_EQ(map.trapezoidCount, 1u);
  const PathTrapezoid &t = map.trapezoids[0];
  // Trapezoid ids start at 0, unlike query node ids, which start at 1, so that they can index the
  // search scratch directly.
  EXPECT_EQ(t.id, 0u);
  EXPECT_EQ(t.topY, 100.0f);
  EXPECT_EQ(t.bottomY, 0.0f);
  EXPECT_EQ(t.topRightX, 100.0f);
  EXPECT_EQ(t.portalLeft, PATH_PORTAL_NONE);
  EXPECT_FALSE(t.above[0]);
  ASSERT_TRUE(map.root);
  EXPECT_EQ(map.root->type, (uint32_t)SINK_NODE);
  // Compares addresses: the sink has to refer to the element of the map's own array, not to an
  // equal copy.
  EXPECT_EQ(static_cast<PathSinkNode *>(map.root)->trapezoid, &t);
  // Only the ground: no prop table, yet map 0 is marked as no prop's.
  EXPECT_EQ(map.propIndex, 0xFFFFFFFFu);
  EXPECT_EQ(map.propLayer, 0xFFFFFFFFu);
  EXPECT_EQ(data.propLayers.Count(), 0u);
  EXPECT_EQ(data.trapezoidTotal, 1u);
  EXPECT_EQ(data.guid[3], TEST_GUID[3]);
  EXPECT_TRUE(PathIsDataCurrent(path.get()));
  // The search scratch is sized for the trapezoids and maps.
  EXPECT_EQ(path->nodeStore.Count(), 1u);
  EXPECT_EQ(path->mapFlags.Count(), 1u);
}

// The room has a pillar in the middle, which cuts the free space into four trapezoids: 0 above the
// pillar, 1 and 2 beside it, 3 below.
TEST(PathDataImport, PillarGraphResolvesWithWriterNumbering) {
  PathStatePtr path = PathImportExpr("m.path_body_bloated([m.path_pillar()])");
  ASSERT_TRUE(path);
  const PathMap &map = path->staticData->map[0];
  ASSERT_EQ(map.trapezoidCount, 4u);
  EXPECT_EQ(map.xNodeCount, 4u);
  EXPECT_EQ(map.yNodeCount, 4u);
  EXPECT_EQ(map.sinkNodeCount, 4u);
  // The root is node 0 of its kind: the Y node on the room's top edge.
  ASSERT_EQ(map.root, &map.yNodes[0]);
  EXPECT_EQ(map.yNodes[0].y, 300.0f);
  EXPECT_FALSE(map.yNodes[0].above);
  // Ids: X nodes first, then Y nodes, then sinks, from 1.
  EXPECT_EQ(map.xNodes[0].id, 1u);
  // With four nodes of each kind, X nodes take 1 to 4, Y nodes 5 to 8 and sinks 9 to 12. Hence
  // yNodes[0] is 4 + 1 = 5 and sinkNodes[3] is 4 + 4 + 3 + 1 = 12.
  EXPECT_EQ(map.yNodes[0].id, 5u);
  EXPECT_EQ(map.sinkNodes[3].id, 12u);
  // X nodes carry start and end - start.
  const PathXNode *side = nullptr;
  // Looks the pillar's left side up by its x, so the test does not depend on the order in which
  // the X nodes were written. Exact comparison works because 100 has an exact float form.
  for (uint32_t i = 0; i < map.xNodeCount; ++i)
    if (map.xNodes[i].x == 100.0f)
      side = &map.xNodes[i];
  ASSERT_TRUE(side);
  // The side runs from (100, 200) down to (100, 100), top end first. With dx 0 and dy -100 the
  // side test becomes 100 (p.x - 100) <= 0, so a point at x 50 goes left, and so does one exactly
  // on the line at x 100. The left child is therefore the sink of trapezoid 1.
  EXPECT_EQ(side->y, 200.0f);
  EXPECT_EQ(side->dx, 0.0f);
  EXPECT_EQ(side->dy, -100.0f);
  ASSERT_TRUE(side->left);
  ASSERT_EQ(side->left->type, (uint32_t)SINK_NODE);
  EXPECT_EQ(static_cast<PathSinkNode *>(side->left)->trapezoid, &map.trapezoids[1]);
  // Neighbours resolve to references.
  EXPECT_EQ(map.trapezoids[0].below[0], &map.trapezoids[1]);
  EXPECT_EQ(map.trapezoids[0].below[1], &map.trapezoids[2]);
  EXPECT_EQ(map.trapezoids[3].above[1], &map.trapezoids[2]);
  // Trapezoid 1 has a single neighbour below, so the second slot has to be null rather than a
  // repeat of the first.
  EXPECT_FALSE(map.trapezoids[1].below[1]);
}

TEST(PathDataImport, PropLayersPortalsAndMismatch) {
  PathStatePtr path = PathImportExpr("m.path_body_bloated(*m.path_bridge(), mismatch=1)");
  ASSERT_TRUE(path);
  const PathStaticData &data = *path->staticData;
  ASSERT_EQ(data.map.Count(), 4u);
  struct {
    uint32_t propIndex, propLayer;
  } const expected[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {5, 0}, {5, 1}, {6, 0}};
  // The order of maps is part of the check: the ground comes first, then the layers of prop 5 in
  // ascending order, then prop 6.
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    uint32_t propIndex, propLayer;
    ASSERT_TRUE(PathGetProp(path.get(), i, &propIndex, &propLayer));
    EXPECT_EQ(propIndex, expected[i].propIndex);
    EXPECT_EQ(propLayer, expected[i].propLayer);
  }
  EXPECT_EQ(PathFindMapForProp(path.get(), 5, 0), 1u);
  EXPECT_EQ(PathFindMapForProp(path.get(), 5, 1), 2u);
  EXPECT_EQ(PathFindMapForProp(path.get(), 6, 0), 3u);
  // A lookup that finds nothing returns 0, which is also the index of the ground. Here prop 6 has
  // no layer 1 and prop 7 has no map at all, so a caller cannot tell a miss from map 0 by the
  // result alone.
  EXPECT_EQ(PathFindMapForProp(path.get(), 6, 1), 0u);
  EXPECT_EQ(PathFindMapForProp(path.get(), 7, 0), 0u);
  // Trapezoid ids run over all maps.
  EXPECT_EQ(data.map[1].trapezoids[0].id, 6u);
  EXPECT_EQ(data.trapezoidTotal, 9u);
  // The ground's portals were read first and paired when the deck came.
  const PathMap &ground = data.map[0];
  const PathMap &deck = data.map[1];
  ASSERT_EQ(ground.portalCount, 2);
  ASSERT_EQ(deck.portalCount, 2);
  // Pairing has to work in both directions. When the ground is read the deck's portals do not
  // exist yet, so the ground's pair can only be set once the deck's portal with the same id
  // arrives.
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ground.portals[i].pair, &deck.portals[i]);
    EXPECT_EQ(deck.portals[i].pair, &ground.portals[i]);
    EXPECT_EQ(ground.portals[i].ownMap, 0u);
    EXPECT_EQ(ground.portals[i].linkMap, 1u);
    EXPECT_EQ(deck.portals[i].ownMap, 1u);
    // The value 2 is PATH_PORTAL_FLAG_SIDE1 without SIDE2, so these portals are not the half that
    // is never crossed.
    EXPECT_EQ(ground.portals[i].flags, 2u);
    ASSERT_EQ(deck.portals[i].trapezoidCount, 1u);
    EXPECT_EQ(deck.portals[i].first[0], &deck.trapezoids[0]);
  }
  // A portal and its trapezoids refer to each other: portal 1 lists trapezoid 4, and trapezoid 4
  // names portal 1 on its left side. Both directions come from separate stored fields, so both are
  // checked.
  EXPECT_EQ(ground.portals[1].first[0], &ground.trapezoids[4]);
  EXPECT_EQ(ground.trapezoids[1].portalRight, 0u);
  EXPECT_EQ(ground.trapezoids[4].portalLeft, 1u);
  EXPECT_FALSE(PathIsDataCurrent(path.get()));
}

// The trapezoids span x 0 to 10 and 20 to 30, so they share no edge and only the portal joins
// them; the root's X node at x 15 separates them. Both portals link to map 0, their own map, so
// the search for a partner runs over the same portals that are being read.
TEST(PathDataImport, PortalOfItsOwnMapPairsWithTheEarlierOne) {
  // Two trapezoids side by side joined by a portal with id 9 on both.
  PathStatePtr path = PathImportExpr(R"(m.path_body_bloated([{
      "traps": [{"top": (10, 0, 10), "bottom": (0, 0, 10), "right": 0},
                {"top": (10, 20, 30), "bottom": (0, 20, 30), "left": 1}],
      "root": ("x", (15, 10), (15, 0), ("t", 0), ("t", 1)),
      "portals": [{"traps": [0], "link": 0, "id": 9}, {"traps": [1], "link": 0, "id": 9},
                  {"traps": [], "link": 0, "id": 4}]}]))");
  ASSERT_TRUE(path);
  const PathMap &map = path->staticData->map[0];
  EXPECT_EQ(map.portals[0].pair, &map.portals[1]);
  EXPECT_EQ(map.portals[1].pair, &map.portals[0]);
  // A lone portal never pairs with itself.
  EXPECT_FALSE(map.portals[2].pair);
  // A portal with an empty trapezoid run is accepted.
  EXPECT_EQ(map.portals[2].trapezoidCount, 0u);
}

TEST(PathDataImport, ReportsProgressOverItsRange) {
  std::vector<uint8_t> bytes = PathGen("m.path_body_bloated([m.path_room()])");
  MsProgress progress;
  std::vector<float> reported;
  // The lambda captures nothing, so that it can be passed as a plain function pointer; the vector
  // reaches it through the user argument and has to outlive the import.
  MsProgressInit(
      &progress, [](void *user, float value) { static_cast<std::vector<float> *>(user)->push_back(value); },
      &reported);
  PathStatePtr path(PathDataImport(TEST_GUID, (uint32_t)bytes.size(), bytes.data(), &progress));
  ASSERT_TRUE(path);
  EXPECT_FLOAT_EQ(progress.value, 1.0f);
}

// Every kind of damage ends the import with nothing kept; none of them
// stops the program.
TEST(PathDataImport, RefusesDamagedChunks) {
  // Each row gives a chunk and the reason expected in the log; a null expr stands for the intact
  // bridge, the one row that must import. Rows that no generator argument can produce patch the
  // bytes instead: offset 12 is the first tag after the header, and offsets 24 to 27 hold the map
  // count, low byte first. Indices are chosen just outside a small map: 0x40000001 means Y node 1
  // where only Y node 0 exists, and sink 5 is asked for where there is one trapezoid.
  const struct {
    const char *name;
    const char *expr;
    const char16_t *reason;  // in the log line
  } cases[] = {
      {"valid bridge (control)", nullptr, u""},
      {"wrong magic", "m.path_body_bloated([m.path_room()], magic=0xEEFE704D)", u"invalid header"},
      {"wrong version", "m.path_body_bloated([m.path_room()], version=11)", u"invalid header"},
      {"unsaved sequence", "m.path_body_bloated([m.path_room()], sequence=0xFFFFFFFF)", u"(sequence)"},
      {"wrong first tag", "m.path_body_bloated([m.path_room()])[:12] + b'\\x06' + "
                          "m.path_body_bloated([m.path_room()])[13:]",
       u"(terrain seed points)"},
      {"no end tag", "m.path_body_bloated([m.path_room()])[:-5]", u"(end)"},
      {"neighbour beyond the trapezoids",
       "m.path_body_bloated([dict(m.path_room(), traps=[{'top': (1, 0, 1), 'bottom': (0, 0, 1), "
       "'above': [1]}])])",
       u"(trapezoid neighbour)"},
      {"sink beyond the trapezoids", "m.path_body_bloated([dict(m.path_room(), root=('t', 1))])",
       u"(sink node trapezoid)"},
      {"child beyond the Y nodes",
       "m.path_body_bloated([dict(m.path_room(), root=('y', (0, 0), ('t', 0), 0x40000001))])",
       u"(query node child)"},
      {"child beyond the sinks",
       "m.path_body_bloated([dict(m.path_room(), root=('x', (0, 1), (0, 0), 0x80000005, "
       "('t', 0)))])", u"(query node child)"},
      {"portal beyond the portals",
       "m.path_body_bloated([dict(m.path_room(), traps=[{'top': (1, 0, 1), 'bottom': (0, 0, 1), "
       "'left': 0}])])", u"(trapezoid portal)"},
      {"portal to a missing map",
       "m.path_body_bloated([dict(m.path_room(), portals=[{'traps': [0], 'link': 1, 'id': 1}])])",
       u"(portal map)"},
      {"portal trapezoid beyond the trapezoids",
       "m.path_body_bloated([dict(m.path_room(), portals=[{'traps': [0, 0], 'link': 0, 'id': 1}, "
       "{'traps': [5], 'link': 0, 'id': 2}])])", u"(portal trapezoid)"},
      {"portal run beyond the list",
       "m.path_body_bloated([dict(m.path_room(), portals=[{'traps': [0], 'link': 0, 'id': 1, "
       "'first': 3}])])", u"(portal trapezoid run)"},
      {"portal paired twice",
       "m.path_body_bloated([dict(m.path_room(), portals=[{'traps': [0], 'link': 1, 'id': 1}]), "
       "dict(m.path_room(), portals=[{'traps': [0], 'link': 0, 'id': 1}, "
       "{'traps': [0], 'link': 0, 'id': 1}])])", u"(portal paired twice)"},
      {"prop table longer than the maps", "m.path_body_bloated([m.path_room()], props=[0, 3])",
       u"(prop table longer than the maps)"},
      {"inverted trapezoid",
       "m.path_body_bloated([dict(m.path_room(), traps=[{'top': (0, 0, 1), 'bottom': (1, 0, 1)}])])",
       u"(trapezoid corner)"},
      {"root type 3", "m.path_body_bloated([m.path_room()]).replace(b'\\x03\\x01\\x00\\x00\\x00\\x02', "
                      "b'\\x03\\x01\\x00\\x00\\x00\\x03')", u"(root type)"},
      {"obstacle run beyond the obstacles",
       "m.path_body_bloated([m.path_room()], obstacles=m.path_obstacle_body(1, 1, [(2, 0)], "
       "[(5, 5, 1)]))", u"(obstacles)"},
      {"five maps counted, four stored",
       "(lambda b: b[:24] + (5).to_bytes(4, 'little') + b[28:])(m.path_body_bloated(*m.path_bridge()))",
       u"(map counts)"},
      {"map count beyond the data",
       "(lambda b: b[:24] + (0xFFFF).to_bytes(4, 'little') + b[28:])(m.path_body_bloated([m.path_room()]))",
       u"(map count)"},
  };
  std::vector<std::string> exprs;
  for (const auto &c : cases)
    exprs.push_back(c.expr ? c.expr : "m.path_body_bloated(*m.path_bridge())");
  // All expressions are generated in one call, and chunks[i] belongs to cases[i]. The size check
  // below guards that indexing.
  std::vector<std::vector<uint8_t>> chunks = PathGenMany(exprs);
  ASSERT_EQ(chunks.size(), exprs.size());
  for (size_t i = 0; i < exprs.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Without this, a generator that produced nothing would look like a chunk that was correctly
    // refused.
    ASSERT_FALSE(chunks[i].empty());
    PathLogCapture log;
    EXPECT_EQ(!!PathImportBytes(chunks[i]), !cases[i].expr);
    std::u16string text = log.Text();
    // Checking the reason keeps a row honest: a chunk refused by some earlier check than the one
    // it was built for would otherwise pass unnoticed.
    EXPECT_NE(text.find(cases[i].reason), std::u16string::npos) << PathNarrow(text);
  }
}

TEST(PathDataImport, EveryTruncationFails) {
  // Obstacles and terrain seeds are included so that cuts fall inside those parts as well. The
  // whole chunk has to import first, or the failures below would prove nothing about the cuts.
  std::vector<uint8_t> bytes = PathGen(
      "m.path_body_bloated(*m.path_bridge(), obstacles=m.path_obstacle_body(1, 1, [(1, 0)], "
      "[(5, 5, 1)]), terrain_seeds=[(1, 2)])");
  ASSERT_TRUE(PathImportBytes(bytes));
  for (size_t n = 0; n < bytes.size(); ++n) {
    // The shortened data gets its own buffer of n bytes. Passing the full buffer with a smaller
    // length would let a read past the end land on valid bytes and go unseen by a memory checker.
    // With n 0 the pointer passed may be null.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + n);
    PathStatePtr path(PathDataImport(TEST_GUID, (uint32_t)n, part.data(), nullptr));
    if (path)
      ADD_FAILURE() << "imported " << n << " of " << bytes.size() << " bytes";
  }
}

// A point takes 8 bytes, so 14 seeds have a body of 112 and declare 224, while 40 have 320 and
// declare 640.
TEST(PathDataImport, SeedPointsTakeTheirBodyFromTheCount) {
  // The seed points' length field says twice their body. With 14 seeds in
  // a room it reaches past the maps but stays inside the chunk: read. With
  // 40 it reaches past the chunk: refused.
  PathStatePtr path =
      PathImportExpr("m.path_body_bloated([dict(m.path_room(), seeds=[(i, i) for i in range(14)])])");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->staticData->map[0].seedPoints[13].x, 13.0f);
  // Shows that reading went on right after the 14 points; had it skipped ahead by the declared
  // length, the trapezoids would not be found here.
  EXPECT_EQ(path->staticData->map[0].trapezoids[0].topRightX, 100.0f);
  EXPECT_FALSE(
      PathImportExpr("m.path_body_bloated([dict(m.path_room(), seeds=[(i, i) for i in range(40)])])"));
}

// The grid's pairs are count and first, so the runs of the two cells overlap: the left one covers
// obstacle 0, the right one obstacles 0 and 1. An obstacle reaching over a cell border is found
// only because both cells list it.
TEST(PathObstacleGrid, ContainsOnlyStrictlyInside) {
  // Two cells of 1024; the obstacle at x 1000 is listed in both, the one
  // at 1030 only in the second.
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([m.path_room()], obstacles=m.path_obstacle_body(2, 1, [(1, 0), (2, 0)], "
      "[(1000, 500, 50), (1030, 100, 10)]))");
  ASSERT_TRUE(path);
  const PathObstacleGrid &grid = path->staticData->obstacles;
  const float rect[4] = {0.0f, 0.0f, 2048.0f, 1024.0f};
  // Only the cell that holds the point is searched. (990, 520) is inside the large obstacle, as
  // 10² + 20² = 500 is below 50² = 2500. (1040, 500) lies in the right cell and still finds it
  // there, while (1023, 100) is 7 units from the small obstacle's centre but falls in the left
  // cell.
  const struct {
    float x, y;
    bool inside;
  } cases[] = {
      {1000.0f, 500.0f, true},  {1040.0f, 500.0f, true},  {990.0f, 520.0f, true},
      {1050.0f, 500.0f, false},  // on the circle
      {1000.0f, 551.0f, false}, {1031.0f, 100.0f, true},
      {1023.0f, 100.0f, false},  // near it, but in the cell that does not list it
      {0.0f, 500.0f, false},    {2048.0f, 100.0f, false},  // on the map's border
      {-5.0f, 500.0f, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const float point[2] = {c.x, c.y};
    EXPECT_EQ(PathObstacleContains(grid, rect, point), c.inside);
  }
}

TEST(PathObstacleGrid, SweepFindsTheFirstTouch) {
  PathStatePtr path = PathImportExpr(
      "m.path_body_bloated([m.path_room()], obstacles=m.path_obstacle_body(2, 1, [(1, 0), (2, 0)], "
      "[(1000, 500, 50), (1030, 100, 10)]))");
  ASSERT_TRUE(path);
  const float rect[4] = {0.0f, 0.0f, 2048.0f, 1024.0f};
  const float inf = std::numeric_limits<float>::infinity();
  // The touch comes when the centres are radius + moverRadius apart. For "toward" that is x 940,
  // so 140 / 400 = 0.35; the shorter move gives 140 / 100 = 1.4, so a caller has to compare the
  // result with 1 itself. "beside" passes at distance 100, more than 60. An overlapping mover is
  // stopped at 0 only when moving in, which lets it leave. For "second cell" the touch is at 1030
  // - 15 = 1015, so 115 / 200 = 0.575; bounds ending at x 1024 leave that cell out.
  const struct {
    const char *name;
    float x, y, dx, dy, radius;
    float bounds[4];
    float t, cx, r;
  } cases[] = {
      // Touches when the centres are 60 apart: at x 940.
      {"toward", 800, 500, 400, 0, 10, {0, 0, 2048, 1024}, 0.35f, 1000, 50},
      {"short of it still reports", 800, 500, 100, 0, 10, {0, 0, 2048, 1024}, 1.4f, 1000, 50},
      {"away", 1100, 500, 400, 0, 10, {0, 0, 2048, 1024}, inf, inf, 0},
      {"beside", 800, 600, 400, 0, 10, {0, 0, 2048, 1024}, inf, inf, 0},
      {"overlapping, moving in", 1030, 500, -10, 0, 30, {0, 0, 2048, 1024}, 0, 1000, 50},
      {"overlapping, moving out", 1030, 500, 10, 0, 30, {0, 0, 2048, 1024}, inf, inf, 0},
      {"no displacement", 800, 500, 0, 0, 10, {0, 0, 2048, 1024}, inf, inf, 0},
      // The small obstacle is listed only in the right cell.
      {"second cell", 900, 100, 200, 0, 5, {0, 0, 2048, 1024}, 0.575f, 1030, 10},
      {"second cell out of bounds", 900, 100, 200, 0, 5, {0, 0, 1024, 1024}, inf, inf, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const float start[2] = {c.x, c.y};
    const float displacement[2] = {c.dx, c.dy};
    // Starts from values that no case expects, so an output left unwritten shows up, also when
    // nothing is hit.
    float centre[2] = {-1, -1};
    float radius = -1;
    float t = PathQueryObstacle(path.get(), rect, start, displacement, c.radius, c.bounds, centre,
                                &radius);
    // Infinity needs equality: the difference of two infinities is NaN, which no tolerance can
    // bound.
    if (c.t == inf) {
      EXPECT_EQ(t, inf);
    } else {
      EXPECT_NEAR(t, c.t, 1e-5f);
    }
    // Centre and radius are the obstacle's stored values, not computed ones, so they are compared
    // exactly.
    EXPECT_EQ(centre[0], c.cx);
    EXPECT_EQ(radius, c.r);
  }
}

// The pillar has four of everything, so offset 3 is the last valid index and 4 the first beyond.
// The two "none" values give null and must not reach the range assertion.
TEST(PathDataDeathTest, ResolvingBeyondTheCountsAsserts) {
  PathStatePtr path = PathImportExpr("m.path_body_bloated([m.path_pillar()])");
  ASSERT_TRUE(path);
  const PathMap &map = path->staticData->map[0];
  EXPECT_FALSE(PathDataResolveNode(map, PATH_NODE_INDEX_NONE));
  EXPECT_FALSE(PathDataResolveTrapezoid(map, -1));
  EXPECT_EQ(PathDataResolveNode(map, FIRST_SINK_NODE_INDEX + 3), &map.sinkNodes[3]);
  // The pattern is matched against the text the dying process prints, which contains the asserted
  // expression. Rewording the assertion or renaming its variables means changing the strings here
  // too.
  EXPECT_DEATH(PathDataResolveNode(map, FIRST_Y_NODE_INDEX + 4),
               "index - FIRST_Y_NODE_INDEX < pathMap.yNodeCount");
  EXPECT_DEATH(PathDataResolveTrapezoid(map, 4), "index < pathMap.trapezoidCount");
}

}  // namespace
