/*
 * Builds path maps from hand-written wall polygons and checks the outcome in two ways. One test
 * wraps the built bytes in a complete chunk, imports it, and compares the trapezoids' summed area
 * and the location of the seeds with known answers. The other reads the vertices straight from the
 * stored bytes, to pin down how coordinates are cut and that a repeated wall changes no byte. Both
 * rely on the stored layout, so a change of the chunk format has to be followed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathfixture_test.h"
#include "engine/map/path/pathsearch.h"
#include "engine/map/services/mschunk.h"

namespace {

// A Bloated Path chunk around built maps, with no props and an empty
// obstacle grid.
std::vector<uint8_t> ChunkAround(const TArray<uint8_t> &maps) {
  TArray<uint8_t> out;
  MsAppendU32(&out, PATH_CHUNK_MAGIC);
  MsAppendU32(&out, PATH_CHUNK_VERSION);
  // The third header word is the sequence, which the importer compares only with
  // PATH_SEQUENCE_FAST_SAVE.
  MsAppendU32(&out, 1);
  MsChunkBegin(MAP_STAGE_BLOAT, 7, 2, nullptr, &out);
  BytePutLe16(out.Grow(2), 0);
  MsChunkBegin(MAP_STAGE_BLOAT, 8, maps.Count(), nullptr, &out);
  out.Append(maps.Ptr(), maps.Count());
  MsChunkBegin(MAP_STAGE_BLOAT, 12, 2, nullptr, &out);
  BytePutLe16(out.Grow(2), 0);
  MsChunkBegin(MAP_STAGE_BLOAT, 13, 6, nullptr, &out);
  memset(out.Grow(6), 0, 6);
  // Four checksum bytes and a flag byte; the zero flag leaves dataMismatch unset.
  MsChunkBegin(MAP_STAGE_BLOAT, 14, 5, nullptr, &out);
  MsAppendU32(&out, 0);
  out.Add(0);
  MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, nullptr, &out);
  return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// Walls of closed polygons of map 0, as the gathering stores them.
void AddPolygon(const std::vector<std::pair<double, double>> &points, PathBuildInput *input) {
  // The index wraps round, so the first point is stored again at the end and closes the outline: a
  // square becomes a run of five points.
  std::vector<PathPoint> run;
  for (size_t i = 0; i <= points.size(); ++i) {
    const auto &p = points[i % points.size()];
    run.push_back({(float)p.first, (float)p.second, 0, 0, 0, 0, 0});
  }
  run.back().flags = PATH_POINT_LAST;
  PathDataAddPoints(run.data(), (uint32_t)run.size(), input);
}

double Area(const PathMap &map) {
  double area = 0;
  for (uint32_t i = 0; i < map.trapezoidCount; ++i) {
    const PathTrapezoid &t = map.trapezoids[i];
    // Half the sum of the two parallel widths times the height: widths of 100 and 100 over a
    // height of 100 give 10000.
    area += 0.5 * ((t.topRightX - t.topLeftX) + (t.bottomRightX - t.bottomLeftX)) *
            (t.topY - t.bottomY);
  }
  return area;
}

struct BuildCase {
  const char *name;
  std::vector<std::vector<std::pair<double, double>>> polygons;
  std::vector<std::pair<double, double>> seeds;
  double area;
};

// Rooms built into path maps load, cover the walkable area without overlap
// and locate their seeds.
TEST(PathBuildMap, BuildsLoadableMapsOfClosedRooms) {
  // The pillar's area comes from the shoelace formula: the cross products -8000, 18400, 16200 and
  // -10000 sum to 16600, half of which is 8300, so 81700 stays walkable.
  const BuildCase cases[] = {
      {"square", {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, {{50, 50}}, 10000},
      {"diamond", {{{0, -50}, {50, 0}, {0, 50}, {-50, 0}}}, {{0, 10}}, 5000},
      {"room with a pillar",
       {{{0, 0}, {300, 0}, {300, 300}, {0, 300}}, {{100, 100}, {200, 120}, {180, 200}, {90, 190}}},
       {{20, 20}},
       90000 - (0.5 * std::fabs((100 * 120 - 200 * 100) + (200 * 200 - 180 * 120) +
                                (180 * 190 - 90 * 200) + (90 * 100 - 100 * 190)))},
      {"two rooms, one seed each",
       {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{200, 0}, {300, 50}, {200, 100}}},
       {{50, 50}, {250, 50}},
       10000 + 5000},
  };
  for (const BuildCase &c : cases) {
    SCOPED_TRACE(c.name);
    PathBuildInput input;
    for (const auto &polygon : c.polygons)
      AddPolygon(polygon, &input);
    for (const auto &seed : c.seeds)
      input.seeds.Add({seed.first, seed.second, 0});
    TArray<uint8_t> maps;
    PathLogCapture log;
    ASSERT_TRUE(PathDataBuildMaps(0, input, nullptr, &maps)) << PathNarrow(log.Text());
    PathStatePtr path = PathImportBytes(ChunkAround(maps));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->staticData->map.Count(), 1u);
    const PathMap &map = path->staticData->map[0];
    EXPECT_NEAR(Area(map), c.area, 1e-3);
    for (const auto &seed : c.seeds) {
      PathPos pos = {(float)seed.first, (float)seed.second, 0, nullptr}, located;
      EXPECT_TRUE(PathLocate(path.get(), pos, &located));
    }
  }
}

}  // namespace

namespace {

// The vertices stored for map 0 of a build.
std::vector<std::pair<float, float>> Vertices(const TArray<uint8_t> &maps) {
  const uint8_t *p = maps.Ptr() + 4;  // the map count
  uint32_t seeds = ByteGetLe32(p + 5), vertices = ByteGetLe32(p + 9);
  // Skips the counts (header 5, body 32) and the seeds (header 5, 8 bytes each), 50 bytes for one
  // seed. The seeds' own length field cannot be used, as it declares 16 bytes a point.
  p += 5 + 32 + 5 + 8 * seeds;
  EXPECT_EQ(p[0], 1);
  std::vector<std::pair<float, float>> out;
  for (uint32_t i = 0; i < vertices; ++i)
    out.push_back({MsGetFloat(p + 5 + 8 * i), MsGetFloat(p + 9 + 8 * i)});
  return out;
}

// Vertices are truncated toward zero to 0.01; a wall lying wholly on an
// earlier one adds nothing.
TEST(PathBuildMap, QuantisesVerticesAndSkipsCoveredWalls) {
  // The values tell truncation from rounding and from flooring: -1.009 must become -1, not -1.01,
  // and 100.009 must become 100, not 100.01.
  const std::vector<std::pair<double, double>> room = {
      {-1.009, -50}, {100.001, -50}, {100.009, 50}, {-1.001, 50}};
  PathBuildInput once, twice;
  AddPolygon(room, &once);
  AddPolygon(room, &twice);
  // Two points make a run out along the bottom wall and back again, both ways on a wall already
  // added.
  AddPolygon({{-1.009, -50}, {100.001, -50}}, &twice);
  for (PathBuildInput *input : {&once, &twice})
    input->seeds.Add({50, 0, 0});
  TArray<uint8_t> a, b;
  ASSERT_TRUE(PathDataBuildMaps(0, once, nullptr, &a));
  ASSERT_TRUE(PathDataBuildMaps(0, twice, nullptr, &b));
  std::vector<std::pair<float, float>> vertices = Vertices(a);
  EXPECT_EQ(vertices, Vertices(b));
  ASSERT_EQ(vertices.size(), 4u);
  for (const auto &v : vertices) {
    EXPECT_TRUE(v.first == -1.0f || v.first == 100.0f) << v.first;
    EXPECT_TRUE(v.second == -50.0f || v.second == 50.0f) << v.second;
  }
  // The covered wall changes nothing of what is stored.
  ASSERT_EQ(a.Count(), b.Count());
  EXPECT_EQ(memcmp(a.Ptr(), b.Ptr(), a.Count()), 0);
}

}  // namespace
