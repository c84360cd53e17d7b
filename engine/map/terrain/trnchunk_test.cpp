/*
 * Tests the terrain as part of a whole map: loading, converting from the stripped to the Bloated
 * stage, and refusing bad data. Python expressions passed to MapGen build the map files, which
 * then go through MapDataLoad or MapDataConvert. The tests look at the CTerrain hung on the loaded
 * map, or at the captured log when the map is refused. Each map that loads must be given back to
 * MapDataDestroy.
 */
#include "engine/map/mapterrain.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/map/mapfixture_test.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

namespace {

// Maps from the map fixture generator: one 32 x 32 terrain at -100.
class TrnChunkMap : public testing::Test {
protected:
  // A skip in SetUp also keeps the test body from running, so the tests can call MapGen without
  // checking for Python again.
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&progress, nullptr, nullptr);
  }
  // Gives null when the map is refused; otherwise the caller owns the map and destroys it.
  MapData *Load(const std::vector<uint8_t> &file) {
    return MapDataLoad(MAP_TYPE_CLIENT, u"F.map", 0, (uint32_t)file.size(), file.data(), &progress);
  }

  MapFakeModels models;
  MsProgress progress;
};

TEST_F(TrnChunkMap, TerrainLoadsWithTheMapInBothStages) {
  std::vector<uint8_t> stripped = MapGen("m.make('flat', m.STAGE_STRIP)");
  TArray<uint8_t> converted;
  ASSERT_TRUE(MapDataConvert(u"F.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &converted, nullptr,
                             nullptr));
  // The same flat ground comes once ready-made and once through the conversion above. An intensity
  // of 0 marks the case without a fixed value, where two distant tiles need only be equally lit.
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    uint8_t intensity;
  } cases[] = {
      {"shipped Bloated", MapGen("m.make('flat', m.STAGE_BLOAT)"), 200},
      // Flat ground lit by the header's light angle.
      {"converted here", std::vector<uint8_t>(converted.Ptr(), converted.Ptr() + converted.Count()),
       0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    MapData *map = Load(c.file);
    ASSERT_TRUE(map);
    CTerrain *terrain = static_cast<CTerrain *>(map->terrain);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->dimX, 32u);
    // The map starts at x = 0, and 32 tiles of 96 units end at 3072.
    EXPECT_EQ(terrain->rect.x1, 3072.0f);
    EXPECT_EQ(terrain->mapMgr.heights.At(7, 9), -100.0f);
    // Column 32 is one past the last tile. Here it repeats the ground height, unlike in an empty
    // terrain, where it stays 0.
    EXPECT_EQ(terrain->mapMgr.heights.At(32, 9), -100.0f);  // the copied edge
    if (c.intensity)
      EXPECT_EQ(terrain->mapMgr.intensity.At(7, 9), c.intensity);
    else
      EXPECT_EQ(terrain->mapMgr.intensity.At(7, 9), terrain->mapMgr.intensity.At(20, 30));
    EXPECT_EQ(terrain->texturing.textures, std::vector<std::u16string>{u"grass.qttx"});
    MapDataDestroy(map);
  }
}

TEST_F(TrnChunkMap, DamagedTerrainFailsTheMap) {
  // The heights cut short: the load and the conversion both refuse the map.
  std::vector<uint8_t> bloated =
      MapGen("m.build(m.replace(m.fixture_flat(m.STAGE_BLOAT), m.TERRAIN, m.TYPE_DATA, "
             "m.terrain_body(m.STAGE_BLOAT)[:40]), m.STAGE_BLOAT)");
  // Must be in place before the first load, since it gathers the messages that are searched below.
  MapLogCapture log;
  EXPECT_FALSE(Load(bloated));
  std::vector<uint8_t> stripped =
      MapGen("m.build(m.replace(m.fixture_flat(m.STAGE_STRIP), m.TERRAIN, m.TYPE_DATA, "
             "m.terrain_body(m.STAGE_STRIP)[:40]), m.STAGE_STRIP)");
  TArray<uint8_t> out;
  EXPECT_FALSE(MapDataConvert(u"F.map", (uint32_t)stripped.size(), stripped.data(),
                              MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr));
  // A failed conversion must hand back no bytes, even though the bloat step writes to its output
  // before the result is tried as a terrain.
  EXPECT_EQ(out.Count(), 0u);
  bool corrupt = false;
  // The search goes through the whole log, because the Bloated load above may have added messages
  // of its own.
  for (const std::u16string &text : log.Texts())
    corrupt |= text == u"Map 'F.map' corrupt chunk 'Terrain Stripped Data'";
  EXPECT_TRUE(corrupt);
}

TEST_F(TrnChunkMap, MapWithoutTerrainGetsAnEmptyOneOfAUsableSize) {
  // The rectangle comes from the file: whatever it says, the map loads with
  // a terrain of 32 to 4,096 tiles a side.
  struct Case {
    const char *rect;
    uint32_t dimX, dimY;
    float x0, y1;
  } cases[] = {
      {"(-3072.0, -3072.0, 3072.0, 3072.0)", 64, 64, -3072.0f, 3072.0f},
      {"(0.0, 0.0, 3072.0, 9216.0)", 32, 96, 0.0f, 9216.0f},
      {"(0.0, 0.0, float('nan'), 100.0)", 64, 32, 0.0f, 100.0f},
      {"(500.0, 0.0, -500.0, float('inf'))", 64, 64, 500.0f, 0.0f},
      {"(float('-inf'), 0.0, 1e30, 3e38)", 64, 64, 0.0f, 0.0f},
      {"(0.0, -200000.0, 480000.0, 200000.0)", 4096, 4096, 0.0f, 200000.0f},
  };
  // A side that is not a number, infinite, reversed or absurdly long gives 64 tiles, and an
  // unusable x0 or y1 becomes 0. The last case asks for 5000 x 4167 tiles and is held to 4096 each
  // way, where a direct TrnAdjustDims call with 4097 tiles dies.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rect);
    // Only a header and a params chunk are written, so the terrain cannot come from file data.
    std::vector<uint8_t> file =
        MapGen(std::string("m.build([[m.HEADER, m.TYPE_DATA, m.header_body()], [m.PARAMS, "
                           "m.TYPE_DATA, m.params_body(") + c.rect + ")]], m.STAGE_BLOAT)");
    MapData *map = Load(file);
    ASSERT_TRUE(map);
    CTerrain *terrain = static_cast<CTerrain *>(map->terrain);
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->dimX, c.dimX);
    EXPECT_EQ(terrain->dimY, c.dimY);
    EXPECT_EQ(terrain->rect.x0, c.x0);
    EXPECT_EQ(terrain->rect.y1, c.y1);
    // The last tile column is filled too, so the grid was really made at the expected width.
    EXPECT_EQ(terrain->mapMgr.heights.At(c.dimX - 1, 0), -100.0f);
    MapDataDestroy(map);
  }
}

TEST_F(TrnChunkMap, TerrainMustSpanTheMapRectangle) {
  // The fixture's terrain is 32 x 32 tiles at -100: only a rectangle of
  // 3,072 x 3,072 units holds it, wherever it lies. Any other fails the
  // load and the conversion; the queries never walk past the grid.
  struct Case {
    const char *rect;
    bool ok;
    float x, y;  // a point on the terrain when it loads
  } cases[] = {
      {"(0.0, 0.0, 3072.0, 3072.0)", true, 1536, 1536},
      {"(1000.0, 1000.0, 4072.0, 4072.0)", true, 2536, 2536},
      {"(0.0, 0.0, 3072.0, 6144.0)", false, 0, 0},
      {"(0.0, -3072.0, 3072.0, 3072.0)", false, 0, 0},
      {"(0.0, 0.0, 6144.0, 3072.0)", false, 0, 0},
      {"(0.0, 0.0, 3000.0, 3072.0)", false, 0, 0},
      {"(0.0, 0.0, 3072.0, 1e30)", false, 0, 0},
      {"(1e30, 0.0, 1e30, 3072.0)", false, 0, 0},
      {"(float('-inf'), 0.0, float('inf'), 3072.0)", false, 0, 0},
  };
  // 3000 units would round to the right 32 tiles, yet the case fails: the span itself must match,
  // not the tile count. At 1e30 a float cannot hold the added 3072, so x0 + 3072 equals x1
  // although the width is 0; such a rectangle must be refused too.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rect);
    // Builds the fixture with only the rectangle replaced, for either stage, so that the load and
    // the conversion are judged on the same data.
    auto file = [&](const char *stage) {
      return MapGen(std::string("m.build(m.replace(m.fixture_flat(") + stage +
                    "), m.PARAMS, m.TYPE_DATA, m.params_body(" + c.rect + ")), " + stage + ")");
    };
    MapLogCapture log;
    MapData *map = Load(file("m.STAGE_BLOAT"));
    std::vector<uint8_t> stripped = file("m.STAGE_STRIP");
    TArray<uint8_t> out;
    // The conversion has to agree with the load: a map that would not load must not be written
    // either.
    EXPECT_EQ(MapDataConvert(u"F.map", (uint32_t)stripped.size(), stripped.data(),
                             MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &out, nullptr, nullptr),
              c.ok);
    if (!c.ok) {
      EXPECT_FALSE(map);
      std::vector<std::u16string> texts = log.Texts();
      EXPECT_NE(std::find(texts.begin(), texts.end(),
                          u"Map 'F.map' corrupt chunk 'Terrain Bloated Data'"),
                texts.end());
      // A refused map is null, so there is nothing to query or destroy.
      continue;
    }
    ASSERT_TRUE(map);
    CTerrain *terrain = static_cast<CTerrain *>(map->terrain);
    // Starts at a value the ground does not have, so the check below shows that the query wrote
    // it.
    float altitude = 1;
    EXPECT_EQ(TrnQueryAltitude(terrain, {c.x, c.y, 10}, &altitude, nullptr), 1);
    EXPECT_EQ(altitude, -100.0f);
    // The terrain is 3072 units a side, so the same point moved by that much in y, or back in x,
    // lies off it wherever the rectangle is: 2536 + 3072 is beyond 4072, and 2536 - 3072 is below
    // 1000.
    EXPECT_EQ(TrnQueryAltitude(terrain, {c.x, c.y + 3072, 10}, &altitude, nullptr), 0);
    EXPECT_EQ(TrnQueryAltitude(terrain, {c.x - 3072, c.y, 10}, &altitude, nullptr), 0);
    MapDataDestroy(map);
  }
}

}  // namespace
