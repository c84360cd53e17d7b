/*
 * Tests the bridge against the real library on small meshes built in memory, first through the Pe
 * functions and then through a loaded map. The fixture points the bridge at the build's folder,
 * owns one object at a time and clears both after each test. Most expected points are whole
 * numbers compared exactly, because the bridge rounds positions and truncates wall crossings. The
 * last test embeds a mesh in a generated map file and checks that the map's own queries give the
 * library's answers.
 */
#include "engine/map/pathengine/peapi.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/pathengine/peobject.h"
#include "platform/pathengine/pemesh.h"
#include "testing/files.h"
#include "testing/paths.h"

namespace {

// One list of corners per polygon. Polygons that share an edge can be walked across, as the path
// test shows.
typedef std::vector<std::vector<PeMeshPoint>> Polygons;

// Corners run counterclockwise, so the inside lies to the left of each edge, the side toward which
// PeTraceDirection moves a crossing that falls outside.
std::vector<PeMeshPoint> Square(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z = 0) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// The path map is set to 7 on purpose: the bridge reads only x and y, and Trace checks that the
// points coming back have map 0.
PathPos At(float x, float y) {
  return {x, y, 7, nullptr};
}

// Empties the queue, so a test can check that a message was logged exactly once. It must run
// before the queue is closed.
std::vector<std::u16string> ReadLog(LogQueue *log) {
  std::vector<std::u16string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity))
    lines.push_back(text);
  return lines;
}

// The bridge with the library the build made, in the program's folder.
class PeBridge : public testing::Test {
protected:
  // The folder is a member because PeSetFolder keeps the pointer, which has to stay good for each
  // later load in the test.
  void SetUp() override {
    ASSERT_TRUE(PathFromNative(m_folder, BuildPath("yv/main").c_str(), MAX_PATH));
    PeSetFolder(m_folder);
  }
  void TearDown() override {
    PeDestroy(m_object);
    PeSetFolder(nullptr);
  }
  // Destroys the previous object first, so a loop can load one mesh per case. The result is null
  // when the mesh is refused, which callers assert on.
  PeObject *Load(const Polygons &polygons) {
    std::vector<uint8_t> bytes = PeMeshWrite(polygons);
    PeDestroy(m_object);
    m_object = PeLoad((uint32_t)bytes.size(), bytes.data());
    return m_object;
  }
  // maxCount must not exceed 8, the size of the local array. The count starts at 99 so that a walk
  // which writes nothing shows up as empty only if the bridge resets it.
  std::vector<std::pair<float, float>> Trace(const PathPos &start, float dx, float dy, bool stop,
                                             uint32_t maxCount = 8) {
    PathPos points[8];
    uint32_t count = 99;
    const float d[2] = {dx, dy};
    PeTraceDirection(m_object, start, d, stop, maxCount, &count, points);
    std::vector<std::pair<float, float>> out;
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(points[i].map, 0u);
      EXPECT_EQ(points[i].trapezoid, nullptr);
      out.push_back({points[i].x, points[i].y});
    }
    return out;
  }

  char16_t m_folder[MAX_PATH];
  PeObject *m_object = nullptr;
};

TEST_F(PeBridge, WithoutTheLibraryNothingIsLoaded) {
  ScratchFolder empty;
  char16_t folder[MAX_PATH];
  ASSERT_TRUE(PathFromNative(folder, empty.Native().c_str(), MAX_PATH));
  // This replaces the folder chosen in SetUp; the local array outlives the one load that reads it.
  PeSetFolder(folder);
  std::vector<uint8_t> bytes = PeMeshWrite({Square(0, 0, 100, 100)});
  // A mesh the client cannot use is no failure of the map.
  m_object = PeLoad((uint32_t)bytes.size(), bytes.data());
  ASSERT_TRUE(m_object);
  EXPECT_FALSE(PeIsLoaded(m_object));
  EXPECT_EQ(m_object->module, nullptr);
  EXPECT_EQ(m_object->iface, nullptr);
}

// A null pointer is accepted when the size is 0. The library and the shape are still set up; only
// the mesh is absent.
TEST_F(PeBridge, ChunkWithoutBytesLeavesNoMesh) {
  m_object = PeLoad(0, nullptr);
  ASSERT_TRUE(m_object);
  EXPECT_NE(m_object->iface, nullptr);
  EXPECT_NE(m_object->shape, nullptr);
  EXPECT_FALSE(PeIsLoaded(m_object));
}

TEST_F(PeBridge, BadMeshFailsTheChunkAndIsLogged) {
  // The queue is opened before the load so that it catches the message the load produces.
  LogQueue *log = LogQueueOpen(0);
  const uint8_t junk[5] = {'P', 'M', 'S', 'H', 1};
  EXPECT_EQ(PeLoad(sizeof junk, junk), nullptr);
  std::vector<std::u16string> lines = ReadLog(log);
  LogQueueClose(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], u"Path error (NonFatal): Mesh data is invalid: short header.");
}

// The mesh climbs from 0 to 100 over 1,000 units of x, so x = 500 has height 50 and altitude -50.
// An x of 1000.4 rounds to 1000, on the edge, while 1000.6 rounds to 1001 and is off the mesh.
TEST_F(PeBridge, AltitudesComeFromTheMeshUpsideDown) {
  ASSERT_TRUE(Load({{{0, 0, 0}, {1000, 0, 100}, {1000, 100, 100}, {0, 100, 0}}}));
  ASSERT_TRUE(PeIsLoaded(m_object));
  struct Case {
    float x, y;
    bool found;
    float altitude;
  } cases[] = {
      {500, 50, true, -50.0f},
      {499.6f, 50.4f, true, -50.0f},  // rounded to whole units first
      {1000.4f, 50, true, -100.0f},
      {1000.6f, 50, false, 0.0f},
      {3e6f, 50, false, 0.0f},  // beyond any mesh, and beyond whole-unit rounding
      {-5e8f, 50, false, 0.0f},
      {NAN, 50, false, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    // The starting value 123 proves that a failed query writes 0 and does not leave the output
    // alone.
    float altitude = 123;
    EXPECT_EQ(PeQueryAltitude(m_object, At(c.x, c.y), &altitude), c.found);
    EXPECT_EQ(altitude, c.altitude);
  }
}

// Three squares form an L with its inward corner at (100, 100), where the path has to bend. The
// path is about 206 units long, yet a maximum length of 1 does not shorten it, since the bridge
// ignores that argument.
TEST_F(PeBridge, PathsRoundTheCornerUpToMaxCount) {
  ASSERT_TRUE(Load({Square(0, 0, 100, 100), Square(100, 0, 200, 100), Square(0, 100, 100, 200)}));
  PathPos points[4];
  uint32_t count = 0;
  PeFindPath(m_object, At(190, 50), At(50, 190), false, 1.0f, 4, &count, points);
  ASSERT_EQ(count, 3u);
  const float expected[3][2] = {{190, 50}, {100, 100}, {50, 190}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i].x, expected[i][0]);
    EXPECT_EQ(points[i].y, expected[i][1]);
    EXPECT_EQ(points[i].map, 0u);
  }
  // With room for two points, a three-corner path is cut short and the count reports what was
  // written.
  PeFindPath(m_object, At(190, 50), At(50, 190), true, 1.0f, 2, &count, points);
  EXPECT_EQ(count, 2u);
  PeFindPath(m_object, At(190, 50), At(150, 150), false, 1.0f, 4, &count, points);
  EXPECT_EQ(count, 0u);  // the goal is off the mesh
}

TEST_F(PeBridge, WallCrossingsAreNudgedBackIn) {
  // Crossings worked out in double precision apart from the bridge: each
  // truncated crossing lies outside its slanted wall and moves one unit in,
  // along x for the steep walls, along y for the flat ones.
  struct Case {
    const char *name;
    std::vector<PeMeshPoint> polygon;
    float start[2], move[2];
    float point[2];
  } cases[] = {
      {"left wall going down", {{600, 1000, 0}, {500, -1000, 0}, {1500, -1000, 0}, {1500, 1000, 0}},
       {999.6f, 3.4f}, {-1000, -3}, {551, 1}},
      {"right wall going up",
       {{-1500, -1000, 0}, {-500, -1000, 0}, {-600, 1000, 0}, {-1500, 1000, 0}},
       {-1000, 3}, {1000, -3}, {-551, 1}},
      {"bottom wall going right",
       {{-1000, 500, 0}, {1000, 600, 0}, {1000, 1500, 0}, {-1000, 1500, 0}},
       {3, 1000}, {-3, -1000}, {1, 551}},
      {"top wall going left",
       {{-1000, -1500, 0}, {1000, -1500, 0}, {1000, -600, 0}, {-1000, -500, 0}},
       {3, -1000}, {-3, 1000}, {1, -551}},
  };
  // In the first case the start rounds to (1000, 3) and the target to (0, 0). The line meets the
  // wall near (550.08, 1.65), which truncates to (550, 1), just outside, and moves to (551, 1).
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Load({c.polygon}));
    auto points = Trace(At(c.start[0], c.start[1]), c.move[0], c.move[1], true);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], std::make_pair(c.point[0], c.point[1]));
    // Where the walk stopped is on the mesh.
    float altitude;
    EXPECT_TRUE(PeQueryAltitude(m_object, At(points[0].first, points[0].second), &altitude));
  }
}

TEST_F(PeBridge, WalksSlideAlongWallsOnTheSecondPass) {
  ASSERT_TRUE(Load({Square(0, 0, 1000, 1000)}));
  typedef std::vector<std::pair<float, float>> Points;
  // Free: the target itself.
  EXPECT_EQ(Trace(At(500, 500), 100.4f, -50.6f, false), (Points{{600, 449}}));
  // Into the right wall at (1000, 600), then 100 units up along it.
  EXPECT_EQ(Trace(At(500, 500), 1000, 200, false), (Points{{1000, 600}, {1000, 700}}));
  // Both calls yield one point for different reasons: stop ends the walk at the wall, while a
  // capacity of 1 drops the slide's point.
  EXPECT_EQ(Trace(At(500, 500), 1000, 200, true), (Points{{1000, 600}}));
  EXPECT_EQ(Trace(At(500, 500), 1000, 200, false, 1), (Points{{1000, 600}}));
  // Sliding into the corner stops there: two passes at most.
  EXPECT_EQ(Trace(At(500, 500), 1000, 1000, false).size(), 2u);
  // The target is (1100, 1500). The top wall is met at x = 933.3, truncated to 933, which leaves
  // 167 units of x to slide; the right wall ends that slide at 1000.
  EXPECT_EQ(Trace(At(900, 900), 200, 600, false), (Points{{933, 1000}, {1000, 1000}}));
  // Off the mesh, or toward no whole-unit point, nothing walks.
  EXPECT_TRUE(Trace(At(-10, 500), 100, 0, false).empty());
  // The first target is beyond the mesh's coordinate range and the second is not a number; Target
  // refuses both before the library is asked.
  EXPECT_TRUE(Trace(At(500, 500), 1e7f, 0, false).empty());
  EXPECT_TRUE(Trace(At(500, 500), NAN, 0, false).empty());
}

TEST_F(PeBridge, MapQueriesAskTheLibraryWhenTheChunkHasAMesh) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the fixture generator";
  MapFakeModels models;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  // Writes the mesh as hex digits into the Python expression that generates the map file, then
  // loads that file as a client map. The result is null when the load fails.
  auto load = [&](const std::vector<uint8_t> &mesh) {
    std::string hex;
    for (uint8_t b : mesh) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[b >> 4];
      hex += digits[b & 15];
    }
    std::vector<uint8_t> file =
        MapGen("m.build(m.fixture_empty(m.STAGE_BLOAT) + [[22, m.TYPE_DATA, bytes.fromhex('" +
               hex + "')]], m.STAGE_BLOAT)");
    return MapDataLoad(MAP_TYPE_CLIENT, u"P.map", 0, (uint32_t)file.size(), file.data(),
                       &progress);
  };
  // A ramp rising 100 units over 1,000, and an inward corner at (100, 100).
  MapData *map = load(PeMeshWrite({{{0, 0, 0}, {100, 0, 10}, {100, 100, 10}, {0, 100, 0}},
                                   {{100, 0, 10}, {1000, 0, 100}, {1000, 100, 100}, {100, 100, 10}},
                                   Square(0, 100, 100, 200, 0)}));
  ASSERT_TRUE(map);
  ASSERT_TRUE(PeIsLoaded(static_cast<PeObject *>(map->pathEngine)));
  // The Map queries below take no map argument; they work on the one in this slot.
  PropContextSetSlot(PROP_SLOT_MAP, map);

  float altitude = 1, normal[3] = {1, 1, 1};
  EXPECT_TRUE(MapQueryAltitude(At(500, 50), 10, &altitude, normal));
  EXPECT_EQ(altitude, -50.0f);
  // The normal is exactly -1 in z although the ramp slopes 1 in 10, so it does not follow the
  // mesh.
  EXPECT_EQ(normal[2], -1.0f);
  // The point is off the mesh, so the altitude is 0; the call also shows that the normal may be
  // null.
  EXPECT_FALSE(MapQueryAltitude(At(500, 500), 10, &altitude, nullptr));
  EXPECT_EQ(altitude, 0.0f);

  PathPos points[8];
  uint32_t count = 0;
  MapFindPath(At(500, 50), At(50, 150), 1e6f, 8, &count, points);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(points[1].x, 100.0f);
  EXPECT_EQ(points[1].y, 100.0f);

  const float up[2] = {0, 500};
  // The walk aims at y = 550 but the ramp's upper edge is at y = 100, and stop leaves that single
  // point.
  MapTraceDirection(At(500, 50), up, true, 8, &count, points);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(points[0].y, 100.0f);

  // The slot is cleared before the map is destroyed so that it never refers to a freed map.
  PropContextSetSlot(PROP_SLOT_MAP, nullptr);
  MapDataDestroy(map);

  // A mesh the library refuses fails the map's load.
  std::vector<uint8_t> bad = PeMeshWrite({Square(0, 0, 10, 10)});
  // One missing byte is enough for the library to refuse the mesh; PeLoad then returns null and
  // the whole map load fails with it.
  bad.pop_back();
  EXPECT_EQ(load(bad), nullptr);
}

}  // namespace
