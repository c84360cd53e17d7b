// The Path chunk as the map loads and converts it.
#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathsearch.h"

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

// The walled map with a square pillar, converted here: its Path chunk is the
// client's own build.
std::vector<uint8_t> ConvertedPillars(MsProgress *progress) {
  std::vector<uint8_t> stripped = MapGen("m.make('pillars', m.STAGE_STRIP)");
  TArray<uint8_t> out;
  EXPECT_TRUE(MapDataConvert(u"P.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, progress, &out, nullptr, nullptr));
  return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

TEST_F(PathChunkTest, BloatedMapLoadsItsPathMaps) {
  MapData *map = Load(ConvertedPillars(&m_progress));
  ASSERT_TRUE(map);
  PathState *path = static_cast<PathState *>(map->path);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->staticData->map.Count(), 1u);
  // The guid is the map parameters' (as the file name unmasks it).
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(path->staticData->guid[i], map->params.guid[i]);
  // The room is walkable round its square pillar, the ground outside it is
  // not.
  PathPos seed = {1300, 1400, 0, nullptr}, pillar = {1100, 1100, 0, nullptr},
          outside = {500, 500, 0, nullptr}, at;
  EXPECT_TRUE(PathLocate(path, seed, &at));
  EXPECT_FALSE(PathLocate(path, pillar, &at));
  EXPECT_FALSE(PathLocate(path, outside, &at));
  MapDataDestroy(map);
}

TEST_F(PathChunkTest, DamagedPathChunkFailsTheLoad) {
  std::vector<uint8_t> file = ConvertedPillars(&m_progress);
  // The Path chunk's version word, one lower.
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (uint32_t)file.size(), file.data());
  ASSERT_TRUE(riff);
  uint32_t id = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOAT), bytes;
  const uint8_t *chunk = static_cast<const uint8_t *>(RiffChunkReadLock(riff, id, &bytes));
  ASSERT_TRUE(chunk);
  size_t at = (size_t)(chunk - file.data()) + 4;
  RiffChunkReadUnlock(riff, id);
  HandleClose(riff);
  ASSERT_EQ(file[at], 12);
  file[at] = 11;
  MapLogCapture log;
  EXPECT_FALSE(Load(file));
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
