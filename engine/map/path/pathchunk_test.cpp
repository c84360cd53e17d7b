// The Path chunk as the map loads and converts it.
#include <gtest/gtest.h>

#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/path/pathapi.h"

namespace {

class PathChunkTest : public testing::Test {
protected:
  MapFakeModels m_models;
  MsProgress m_progress;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
  }
  MapData *Load(const std::vector<uint8_t> &file) {
    return MapDataLoad(MAP_TYPE_CLIENT, u"P.map", 0, (uint32_t)file.size(), file.data(),
                       &m_progress);
  }
};

// The flat map with a Path chunk given as a Python expression.
std::string FlatWithPath(const std::string &body) {
  return "m.build(m.fixture_flat(m.STAGE_BLOAT) + [[m.PATH, m.TYPE_DATA, " + body +
         "]], m.STAGE_BLOAT)";
}

TEST_F(PathChunkTest, BloatedMapLoadsItsPathMaps) {
  MapData *map = Load(MapGen(FlatWithPath("m.path_body_bloated([m.path_pillar()])")));
  ASSERT_TRUE(map);
  PathState *path = static_cast<PathState *>(map->path);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->staticData->map.Count(), 1u);
  EXPECT_EQ(path->staticData->map[0].trapezoidCount, 4u);
  // The guid is the map parameters' (as the file name unmasks it).
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(path->staticData->guid[i], map->params.guid[i]);
  MapDataDestroy(map);
}

TEST_F(PathChunkTest, DamagedPathChunkFailsTheLoad) {
  MapLogCapture log;
  EXPECT_FALSE(Load(MapGen(FlatWithPath("m.path_body_bloated([m.path_pillar()], version=11)"))));
  bool reported = false;
  for (const std::u16string &line : log.Texts())
    reported |= line.find(u"corrupt chunk 'Path Bloated Data'") != std::u16string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(PathChunkTest, MapWithoutPathDataGetsAnEmptyState) {
  MapData *map = Load(MapGen("m.make('flat', m.STAGE_BLOAT)"));
  ASSERT_TRUE(map);
  PathState *path = static_cast<PathState *>(map->path);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->staticData->map.Count(), 0u);
  EXPECT_EQ(path->staticData->startPoints.Count(), 1u);
  MapDataDestroy(map);
}

// The shipped map converts; its Path chunk holds the ground's path map and,
// with the fixture's checksum of 0, says that it differs from the author's.
TEST_F(PathChunkTest, StrippedMapConvertsAndLoads) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  TArray<uint8_t> out;
  ASSERT_TRUE(MapDataConvert(u"P.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &m_progress, &out, nullptr,
                             nullptr));
  MapData *map = Load(std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count()));
  ASSERT_TRUE(map);
  PathState *path = static_cast<PathState *>(map->path);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->staticData->map.Count(), 1u);
  EXPECT_FALSE(PathIsDataCurrent(path));
  MapDataDestroy(map);
}

}  // namespace
