// The occluders as a map file carries them: loaded through the chunk table
// from bytes the fixture generator writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/occluders/occluders.h"

namespace {

// Needs Python, which generates the map files; without it SetUp skips the test and its body does
// not run. Load takes a Python expression for the occluder chunk's body and adds that chunk to an
// otherwise empty map.
class OccludersMap : public testing::Test {
protected:
  MapFakeModels m_models;
  MsProgress m_progress;
  void SetUp() override {
    MsProgressInit(&m_progress, nullptr, nullptr);
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
  }
  MapData *Load(const std::string &occluders) {
    std::vector<uint8_t> file = MapGen(
        "m.build(m.fixture_empty(m.STAGE_BLOAT) + [[m.OCCLUDERS, m.TYPE_DATA, " + occluders +
        "]], m.STAGE_BLOAT)");
    return MapDataLoad(MAP_TYPE_CLIENT, u"O.map", 0, (uint32_t)file.size(), file.data(),
                       &m_progress);
  }
};

// The three-point record is skipped, leaving two occluders. Their centroids are (1, 0, -1) and
// (30001, 0, -1), so from the eye one is about 100 units away and the other lies beyond 20,000.
TEST_F(OccludersMap, ChunkLoadsWithTheMapAndSkipsNonQuads) {
  MapData *map = Load(
      "m.occluders_body([(1, [(0, 0, 0), (2, 0, 0), (2, 0, -2), (0, 0, -2)]), "
      "(2, [(5, 5, 5), (6, 6, 6), (7, 7, 7)]), "
      "(3, [(30000, 0, 0), (30002, 0, 0), (30002, 0, -2), (30000, 0, -2)])])");
  ASSERT_TRUE(map);
  auto *set = static_cast<Occluders *>(map->occluders);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->occluders.Count(), 2u);
  TArray<float> points(64);
  uint32_t count;
  const float eye[3] = {1, 100, 0};
  OccludersGetNear(set, eye, &points, &count);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(points.Count(), 12u);
  // Index 3 is the second point's x and index 8 the third point's z, so both order and axes are
  // checked.
  EXPECT_EQ(points[3], 2.0f);
  EXPECT_EQ(points[8], -2.0f);
  MapDataDestroy(map);
}

TEST_F(OccludersMap, MissingChunkGivesAnEmptySetAndADamagedOneFailsTheLoad) {
  std::vector<uint8_t> file = MapGen("m.make('empty', m.STAGE_BLOAT)");
  MapData *map =
      MapDataLoad(MAP_TYPE_CLIENT, u"E.map", 0, (uint32_t)file.size(), file.data(), &m_progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->occluders);
  EXPECT_EQ(static_cast<Occluders *>(map->occluders)->occluders.Count(), 0u);
  MapDataDestroy(map);

  MapLogCapture log;
  // The count says two but one record follows, so OccludersLoad gives null; the whole map load
  // then fails and logs the chunk.
  EXPECT_EQ(Load("m.occluders_body([(1, [(0, 0, 0)] * 4)], count=2)"), nullptr);
  std::vector<std::u16string> texts = log.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Map 'O.map' corrupt chunk 'Occluders Bloated Data'"),
            texts.end());
}

// A plain TEST, so it runs without Python. A new set has debugRender at 0, so
// OccludersCollectDebug adds nothing.
TEST(OccludersDebug, RequestOnlyLogs) {
  Occluders *set = OccludersCreate();
  MapLogCapture log;
  OccludersDebugRequest(set);
  std::vector<MapLogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, 0u);
  EXPECT_EQ(lines[0].text, u"Occlusion plane rendering is only enabled for Dev. build versions.");
  TArray<HHandle> models(4);
  OccludersCollectDebug(set, &models);
  EXPECT_EQ(models.Count(), 0u);
  OccludersDestroy(set);
}

}  // namespace
