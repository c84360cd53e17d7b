// The map's queries on a flat map (terrain at altitude -100 over 3,072 x
// 3,072) with hand-made path maps and stand-ins for the props and the
// sight data.
#include "engine/map/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/path/pathwalk_fixture_test.h"

namespace {

const uint32_t GUID[4] = {1, 2, 3, 4};
constexpr uint32_t PROP = 7;  // the bridge deck's prop
constexpr uint32_t PROP_ID = 99;

// A room of 1,000 x 1,000 with a pillar from 400 to 600 (map 0), and a
// bridge deck (map 1, layer 0 of PROP) over (2000..2200, 400..600) joined
// to the ground by nothing: it is only for the prop queries.
std::vector<PathFixMap> Maps() {
  PathFixMap ground;
  ground.traps = {PathFixBox(0, 0, 1000, 400), PathFixBox(0, 400, 400, 600),
                  PathFixBox(600, 400, 1000, 600), PathFixBox(0, 600, 1000, 1000)};
  PathFixLink(&ground, 0, 1);
  PathFixLink(&ground, 0, 2);
  PathFixLink(&ground, 1, 3);
  PathFixLink(&ground, 2, 3);
  PathFixMap deck;
  deck.traps = {PathFixBox(2000, 400, 2200, 600)};
  return {ground, deck};
}

// The props: a deck layer whose altitude and ray distance the test sets.
struct FakeProps {
  static inline float altitude = -150;
  static inline float rayDistance = 0;  // 0: the ray misses
  static inline int modelFlags = -1;    // -1: no model yet
  static inline uint32_t altitudeCalls = 0;
};

const MapPropQueryProcs PROPS = {
    [](uint32_t prop, uint32_t layer, const float[3], float, float *altitude) {
      ++FakeProps::altitudeCalls;
      if (prop != PROP || layer != 0)
        return false;
      *altitude = FakeProps::altitude;
      return true;
    },
    [](const float[3], const float[3], float *distance, uint32_t *prop, uint32_t *layer) {
      if (FakeProps::rayDistance == 0 || FakeProps::rayDistance >= *distance)
        return false;
      *distance = FakeProps::rayDistance;
      *prop = PROP;
      *layer = 1;
      return true;
    },
    [](uint32_t id, uint32_t *prop) {
      *prop = PROP;
      return id == PROP_ID;
    },
    [](uint32_t prop, uint32_t *flags) {
      if (prop != PROP || FakeProps::modelFlags < 0)
        return false;
      *flags = (uint32_t)FakeProps::modelFlags;
      return true;
    },
    [] { return 0u; },
    [](uint32_t, const float[3], const float[3], float) { return false; },
    [](uint32_t, const float[3], const float[3], float *) { return false; },
    [](uint32_t) -> const char16_t * { return nullptr; },
};

struct FakeSight {
  static inline float fraction = 0;  // 0: nothing blocks
  static inline uint32_t calls = 0;
};

const MapSightQueryProcs SIGHT = {
    [](const float[3], const float[3], uint32_t, float *fraction, float) {
      ++FakeSight::calls;
      if (FakeSight::fraction == 0)
        return false;
      *fraction = FakeSight::fraction;
      return true;
    },
};

PathPos Pos(float x, float y, uint32_t map = 0) {
  return {x, y, map, nullptr};
}

class MapQueryTest : public testing::Test {
protected:
  MapFakeModels m_models;
  MsProgress m_progress;
  MapData *m_map = nullptr;
  void *m_ownPath = nullptr;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
    std::vector<uint8_t> file = MapGen("m.make('flat', m.STAGE_BLOAT)");
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"F.map", 0, (uint32_t)file.size(), file.data(),
                        &m_progress);
    ASSERT_TRUE(m_map);
    // The map's own path object (whatever its Path chunk made) is kept
    // aside and given back for the map to destroy.
    m_ownPath = m_map->path;
    // One obstacle in the room, in every cell of the map's 3 x 3 grid.
    std::vector<uint8_t> chunk = PathFixWriter().Write(Maps(), {0, PROP}, {{300, 200, 50}}, 3, 3);
    m_map->path = PathDataImport(GUID, (uint32_t)chunk.size(), chunk.data(), nullptr);
    ASSERT_TRUE(m_map->path);
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
    static const PathMapProcs procs = {MapGetId, MapGetRect};
    PathSetMapProcs(&procs);
    FakeProps::altitude = -150;
    FakeProps::rayDistance = 0;
    FakeProps::modelFlags = -1;
    FakeProps::altitudeCalls = 0;
    FakeSight::fraction = 0;
    FakeSight::calls = 0;
    MapSetPropQueryProcs(&PROPS);
    MapSetSightQueryProcs(&SIGHT);
  }
  void TearDown() override {
    MapSetPropQueryProcs(nullptr);
    MapSetSightQueryProcs(nullptr);
    PathSetMapProcs(nullptr);
    if (m_map) {
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
      if (m_map->path)
        PathDestroy(static_cast<PathState *>(m_map->path));
      m_map->path = m_ownPath;
      MapDataDestroy(m_map);
    }
  }
  std::vector<PathPos> FindPath(const PathPos &from, const PathPos &to, uint32_t maxCount = 16) {
    std::vector<PathPos> out(maxCount);
    uint32_t count = 12345;
    MapFindPath(from, to, 100000, maxCount, &count, out.data());
    out.resize(count);
    return out;
  }
};

TEST_F(MapQueryTest, FindPathTakesTheStraightWalkOrSearches) {
  // Points that are one give the target alone, without a walk.
  PathPos to = Pos(100.0001f, 100);
  std::vector<PathPos> out = FindPath(Pos(100, 100), to);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, to.x);
  EXPECT_EQ(out[0].y, to.y);

  // In plain sight the walk arrives: the route is the target itself.
  out = FindPath(Pos(100, 100), Pos(900, 250));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 900);
  EXPECT_EQ(out[0].y, 250);
  EXPECT_EQ(out[0].map, 0u);

  // Behind the pillar the walk stops at it and the search goes round.
  out = FindPath(Pos(500, 100), Pos(500, 900));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].y, 400);
  EXPECT_EQ(out[1].y, 600);
  EXPECT_EQ(out[2].x, 500);
  EXPECT_EQ(out[2].y, 900);

  // A target off every path map: the walk stops at the wall.
  out = FindPath(Pos(500, 100), Pos(500, -200));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].y, 0);
}

TEST_F(MapQueryTest, TraceDirectionWalksTheVectorsLength) {
  PathPos out[4];
  uint32_t count = 0;
  const float dir[2] = {0, 300};
  MapTraceDirection(Pos(100, 100), dir, true, 4, &count, out);
  ASSERT_EQ(count, 1u);
  EXPECT_NEAR(out[0].y, 400.5f, 0.001f);  // half a unit past, so as not to fall short
  const float none[2] = {0, 0};
  MapTraceDirection(Pos(100, 100), none, true, 4, &count, out);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(out[0].x, 100);
  EXPECT_EQ(out[0].y, 100);
}

TEST_F(MapQueryTest, PathDistanceIsSymmetricAndBounded) {
  const double around = 2 * std::sqrt(100.0 * 100 + 300.0 * 300) + 200;  // past a corner
  struct Case {
    const char *name;
    PathPos a, b;
    float maxDistance;
    bool straight;
    double want;
  } cases[] = {
      {"round the pillar", Pos(500, 100), Pos(500, 900), 5000, false, around},
      {"equal y", Pos(100, 500), Pos(900, 500), 5000, false, around},
      {"straight", Pos(500, 100), Pos(500, 900), 5000, true, 800},
      {"beyond the limit", Pos(500, 100), Pos(500, 900), 500, false, 501},
      {"close", Pos(100, 100), Pos(100.9f, 100), 5000, false, 0.9},
      {"on the deck", Pos(2050, 500, 1), Pos(2150, 500, 1), 5000, false, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float ab = MapQueryPathDistance(c.a, c.b, c.maxDistance, c.straight);
    float ba = MapQueryPathDistance(c.b, c.a, c.maxDistance, c.straight);
    EXPECT_EQ(ab, ba);
    EXPECT_NEAR(ab, c.want, c.want * 0.01);
  }

  // Close points on one map need no search; on two maps they do (and
  // without path maps it finds nothing).
  void *path = m_map->path;
  m_map->path = nullptr;
  EXPECT_NEAR(MapQueryPathDistance(Pos(100, 100), Pos(100.9f, 100), 50, false), 0.9f, 1e-4f);
  EXPECT_EQ(MapQueryPathDistance(Pos(100, 100), Pos(100.9f, 100, 1), 50, false), 51);
  m_map->path = path;
}

TEST_F(MapQueryTest, AltitudeOfGroundAndPropLayers) {
  float altitude = 1, normal[3] = {};
  EXPECT_TRUE(MapQueryAltitude(Pos(1536, 1536), 0, &altitude, normal));
  EXPECT_EQ(altitude, -100);
  EXPECT_NEAR(normal[2], -1, 0.01f);

  // Off the map: one log line, and the point moved onto it.
  {
    MapLogCapture log;
    EXPECT_TRUE(MapQueryAltitude(Pos(-5, 1536), 0, &altitude, nullptr));
    EXPECT_EQ(altitude, -100);
    std::vector<MapLogLine> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, 2u);
    EXPECT_EQ(lines[0].text.rfind(u"MapQueryAltitude() invalid params point=(-5.0", 0), 0u);
  }
  {
    MapLogCapture log;
    EXPECT_TRUE(MapQueryAltitude(Pos(0, 0), 0, &altitude, nullptr));  // on the edge: inside
    EXPECT_TRUE(log.Lines().empty());
  }

  // On the deck the higher of deck and ground counts.
  struct Case {
    float deck;
    bool found;
    float want;
  } cases[] = {{-150, true, -150}, {-50, true, -100}};
  for (const Case &c : cases) {
    FakeProps::altitude = c.deck;
    EXPECT_EQ(MapQueryAltitude(Pos(2100, 500, 1), 10, &altitude, normal), c.found);
    EXPECT_EQ(altitude, c.want);
    EXPECT_EQ(MapGetAltitude(Pos(2100, 500, 1), 10), c.want);
  }
  // A map the path data does not have is no prop layer.
  EXPECT_FALSE(MapQueryAltitude(Pos(2100, 500, 9), 10, &altitude, nullptr));
  MapSetPropQueryProcs(nullptr);
  EXPECT_FALSE(MapQueryAltitude(Pos(2100, 500, 1), 10, &altitude, nullptr));
  EXPECT_EQ(MapGetAltitude(Pos(2100, 500, 1), 10), 0);

  // The terrain alone, also off it.
  const float centre[2] = {1536, 1536}, far[2] = {-5000, 0};
  EXPECT_EQ(MapQueryTerrainAltitude(centre, 0), -100);
  MapLogCapture log;
  EXPECT_EQ(MapQueryTerrainAltitude(far, 0), 0);
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST_F(MapQueryTest, SurfaceNormals) {
  struct Case {
    const char *name;
    PathPos at;
  } cases[] = {
      {"ground", Pos(1536, 1536)},
      {"deck", Pos(2100, 500, 1)},
      {"off the terrain", Pos(-5000, 1536)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float normal[3] = {9, 9, 9};
    MapQuerySurfaceNormal(c.at, 200, normal);
    EXPECT_NEAR(normal[0], 0, 0.01f);
    EXPECT_NEAR(normal[1], 0, 0.01f);
    EXPECT_NEAR(normal[2], -1, 0.01f);
  }
}

TEST_F(MapQueryTest, TerrainLineOnAndOffTheGround) {
  TArray<TrnVertex> points;
  const float from[3] = {100, 100, 0}, to[3] = {1000, 700, 0};
  EXPECT_TRUE(MapQueryTerrainLine(from, to, &points));
  ASSERT_GE(points.Count(), 2u);
  EXPECT_EQ(points[points.Count() - 1].x, 1000);
  EXPECT_EQ(points[points.Count() - 1].y, 700);
  points.Clear();
  const float a[3] = {-900, -900, 0}, b[3] = {-100, -500, 0};
  EXPECT_FALSE(MapQueryTerrainLine(a, b, &points));
  ASSERT_EQ(points.Count(), 2u);
  EXPECT_EQ(points[1].x, -100);
  EXPECT_EQ(points[1].z, 0);
}

TEST_F(MapQueryTest, SurfaceTypes) {
  // The tile's type bits (2-5), or 4 for a tile without: the test rewrites
  // the terrain's table of tile flags.
  uint32_t ids = 0;
  uint32_t *table = const_cast<uint32_t *>(MapGetTileIds(&ids));
  ASSERT_GT(ids, 0u);
  struct Tile {
    uint32_t flags, want;
  } tiles[] = {{0, 4}, {0x43, 4}, {0x14, 0x14}, {0xFF, 0x3C}};
  for (const Tile &t : tiles) {
    SCOPED_TRACE(t.flags);
    for (uint32_t i = 0; i < ids; ++i)
      table[i] = t.flags;
    EXPECT_EQ(MapGetSurfaceType(Pos(1536, 1536)), t.want);
  }
  EXPECT_EQ(MapGetSurfaceType(Pos(-5000, 1536)), 0u);  // off the terrain
  struct Case {
    int flags;
    uint32_t want;
  } cases[] = {{-1, 0}, {0, 0}, {0x80, 12}, {0x10 | 0x80, 40}, {0x100 | 0x10, 28}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    FakeProps::modelFlags = c.flags;
    EXPECT_EQ(MapGetSurfaceType(Pos(2100, 500, 1)), c.want);
  }
}

TEST_F(MapQueryTest, RayHitsTheNearerOfPropAndGround) {
  const float origin[3] = {2100, 500, -200}, down[3] = {0, 0, 1};
  struct Case {
    const char *name;
    float prop;
    bool hit;
    float z;
    uint32_t map;
  } cases[] = {
      {"ground only", 0, true, -100, 0},
      {"ground nearer", 120, true, -100, 0},
      {"prop nearer", 80, true, -120, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeProps::rayDistance = c.prop;
    float hit[3];
    uint32_t map = 77;
    EXPECT_EQ(MapQueryRayIntersect(origin, down, hit, &map), c.hit);
    EXPECT_NEAR(hit[2], c.z, 0.01f);
    EXPECT_EQ(hit[0], 2100);
    EXPECT_EQ(map, c.map);
  }
  const float up[3] = {0, 0, -1};
  float hit[3] = {1, 1, 1};
  uint32_t map = 77;
  FakeProps::rayDistance = 0;
  EXPECT_FALSE(MapQueryRayIntersect(origin, up, hit, &map));
  EXPECT_EQ(map, 0u);
  EXPECT_EQ(hit[0], 0);
}

TEST_F(MapQueryTest, LineOfSightTakesTheNearerBlock) {
  const float from[3] = {1000, 1000, -140}, to[3] = {1000, 1000, -40};
  struct Case {
    const char *name;
    float sight;
    uint32_t flags;
    bool blocked;
    float fraction;
  } cases[] = {
      {"sight only", 0.6f, 0, true, 0.6f},
      {"ground nearer", 0.6f, MAP_SIGHT_TERRAIN, true, 0.4f},
      {"sight nearer", 0.3f, MAP_SIGHT_TERRAIN, true, 0.3f},
      {"ground only", 0, MAP_SIGHT_TERRAIN, true, 0.4f},
      {"nothing", 0, 0, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeSight::fraction = c.sight;
    float fraction = 1;
    EXPECT_EQ(MapQueryLineOfSight(from, to, c.flags, &fraction, 0), c.blocked);
    EXPECT_NEAR(fraction, c.fraction, 1e-4f);
  }
  // Equal ends: no block, and nobody asked.
  FakeSight::calls = 0;
  float fraction = 1;
  EXPECT_FALSE(MapQueryLineOfSight(from, from, MAP_SIGHT_TERRAIN, &fraction, 0));
  EXPECT_EQ(FakeSight::calls, 0u);
}

TEST_F(MapQueryTest, PropPathsOpenAndClose) {
  PathState *path = static_cast<PathState *>(m_map->path);
  MapSetPropPathOpen(PROP_ID, 0, false);
  EXPECT_TRUE(path->mapFlags[1] & PATH_MAP_BLOCKED);
  MapSetPropPathOpen(PROP_ID, 1, true);  // no such layer: nothing changes
  EXPECT_TRUE(path->mapFlags[1] & PATH_MAP_BLOCKED);
  MapSetPropPathOpen(PROP_ID + 1, 0, true);  // no such prop
  EXPECT_TRUE(path->mapFlags[1] & PATH_MAP_BLOCKED);
  MapSetPropPathOpen(PROP_ID, 0, true);
  EXPECT_FALSE(path->mapFlags[1] & PATH_MAP_BLOCKED);
}

TEST_F(MapQueryTest, OnPathAndNearPath) {
  EXPECT_TRUE(MapIsOnPath(Pos(100, 100)));
  EXPECT_FALSE(MapIsOnPath(Pos(310, 210)));  // inside the obstacle
  EXPECT_FALSE(MapIsOnPath(Pos(420, 500)));  // inside the pillar
  EXPECT_TRUE(MapHasPathAt(Pos(420, 500)));  // but within 50 of its side
  EXPECT_FALSE(MapHasPathAt(Pos(1200, 500)));
}

TEST_F(MapQueryTest, MovingCircleMeetsTheObstacle) {
  const float bounds[4] = {0, 0, 3072, 3072};
  struct Case {
    const char *name;
    float x, y, dx, dy;
    float want;
  } cases[] = {
      {"head on", 100, 200, 400, 0, 0.35f},  // touches at x = 240
      {"already touching", 245, 200, 100, 0, 0},
      {"moving away", 100, 200, -400, 0, INFINITY},
      {"passing by", 100, 300, 400, 0, INFINITY},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const float move[2] = {c.dx, c.dy};
    float centre[2], radius;
    float t = MapQueryPathObstacle(Pos(c.x, c.y), move, 10, bounds, centre, &radius);
    if (std::isinf(c.want)) {
      EXPECT_TRUE(std::isinf(t));
      continue;
    }
    EXPECT_NEAR(t, c.want, 1e-5f);
    EXPECT_EQ(centre[0], 300);
    EXPECT_EQ(radius, 50);
  }
}

TEST_F(MapQueryTest, ExtentsOfTheTerrain) {
  float size[2];
  MapGetElementDims(size, MAP_ELEMENT_TILE);
  EXPECT_EQ(size[0], 96);
  MapGetElementDims(size, MAP_ELEMENT_CHUNK);
  EXPECT_EQ(size[1], 3072);
  uint32_t rect[4];
  MapGetGridRect(rect);
  EXPECT_EQ(rect[2], 33u);
  EXPECT_EQ(rect[3], 33u);
}

}  // namespace

namespace {

// A loaded map answers what the path code asks of it.
TEST(MapPathHooks, LoadedMapAnswersThePathCode) {
  MapFakeModels models;
  ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, nullptr));
  MapSetId(42);
  EXPECT_EQ(PathMapGetId(), 42);
  float ours[4], theirs[4];
  MapGetRect(ours);
  PathMapGetRect(theirs);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(theirs[i], ours[i]);
  EXPECT_GT(ours[2], ours[0]);
  const PathPos centre = {ours[2] / 2, ours[3] / 2, 0, nullptr};
  EXPECT_EQ(PathMapQueryAltitude(centre.x, centre.y, 10), MapGetAltitude(centre, 10));
  MapUnload();
  PathSetMapProcs(nullptr);
  PathSetAltitudeProc(nullptr);
}

}  // namespace
