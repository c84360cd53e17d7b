// The small chunks the map reads itself: parameters, mission, lights and
// visibility heights, from bytes written by the fixture generator.
#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/str.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/maplight.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapvisdata.h"

namespace {

// Base for the tests whose bytes come from the Python generator; without Python they are skipped,
// not failed.
class MapSmallChunks : public testing::Test {
protected:
  MapFakeModels m_models;
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
  }
};

// A chunk is 3072 units wide, and an odd count puts the extra chunk on the positive side: 9216 is
// three chunks, one below zero and two above, giving -3072 to 6144. A single chunk runs from 0 to
// 3072. Needs no Python, hence no fixture.
TEST(MapParams, InitCentresWholeChunks) {
  struct Case {
    float w, h;
    float rect[4];
  };
  const Case cases[] = {
      {6144, 6144, {-3072, -3072, 3072, 3072}},
      {9216, 3072, {-3072, 0, 6144, 3072}},
      {3072, 12288, {0, -6144, 3072, 6144}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    MapFakeModels models;
    MapParams params;
    const float dims[2] = {c.w, c.h};
    MapParamsInit(&params, dims);
    EXPECT_EQ(params.x0, c.rect[0]);
    EXPECT_EQ(params.y0, c.rect[1]);
    EXPECT_EQ(params.x1, c.rect[2]);
    EXPECT_EQ(params.y1, c.rect[3]);
    EXPECT_EQ(params.flags, 0x03000020u);
    EXPECT_EQ(params.guid[3], 0u);
    // The whole list is compared, so initialising has to make exactly this one call.
    EXPECT_EQ(MapFakeModels::Calls(), (std::vector<std::pair<char, uint32_t>>{{'v', 1}}));
  }
  MapParams params;
  const float bad[2] = {6000, 6144};
  // 6000 is no whole number of chunks: one is 3072 and two are 6144. The pattern is a regular
  // expression, so the asterisk is escaped.
  EXPECT_DEATH(MapParamsInit(&params, bad), "chunkDims.x \\* CHUNK_DIMS == dims.x");
}

TEST_F(MapSmallChunks, ParametersLoadWithVersionAndIdentity) {
  struct Case {
    const char *expr;
    bool ok;
    uint32_t flags;
    // True where the load should record exactly one model call, false where it should record none.
    bool variantOff;
  };
  const Case cases[] = {
      {"m.params_body((0, 0, 3072, 6144), flags=0x00000001, guid=(5, 6, 7, 8))", true, 0x01000001,
       true},
      {"m.params_body((0, 0, 3072, 6144), flags=0x02000000, guid=(5, 6, 7, 8))", true, 0x02000000,
       false},
      {"m.params_body((0, 0, 3072, 6144), flags=0x03000000, guid=(5, 6, 7, 8))", true, 0x03000020,
       false},
      {"m.params_body((0, 0, 3072, 6144))[:40]", false, 0, false},
      {"m.params_body((0, 0, 3072, 6144), version=3)", false, 0, false},
      {"b'\\0' + m.params_body((0, 0, 3072, 6144))[1:]", false, 0, false},
  };
  const char16_t *name = u"maps\\Town.map";
  // The multiplication binds before the XOR. The load mixes this mask into the stored identity
  // words, so the identity depends on the name the map is loaded under as well as on its bytes.
  uint32_t mask = StrHashI(name + 1) * 2 ^ StrHashI(name);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expr);
    std::vector<uint8_t> data = MapGen(c.expr);
    // The list is shared by the cases, and a refused case moves on without looking at it, so it is
    // emptied before each load.
    MapFakeModels::Calls().clear();
    MapParams params = {};
    EXPECT_EQ(MapParamsLoad(&params, name, (uint32_t)data.size(), data.data()), c.ok);
    if (!c.ok)
      continue;
    EXPECT_EQ(params.flags, c.flags);
    EXPECT_EQ(params.y1, 6144.0f);
    EXPECT_EQ(params.guid[0], 5u ^ mask);
    EXPECT_EQ(params.guid[3], 8u ^ mask);
    EXPECT_EQ(MapFakeModels::Calls().size(), c.variantOff ? 1u : 0u);
  }
}

TEST_F(MapSmallChunks, MissionKeepsWhatPrecedesACutList) {
  std::vector<uint8_t> whole = MapGen(
      "m.mission_body((1, 2, 3), (4, 5, 6), [(10, -20, 127, 7), (1, 1, -127, 8)], "
      "[(30, 40, 0, 9), (50, 60, 0, 10)], [(0.5, 1.5)])");
  MapMission mission;
  ASSERT_TRUE(MapMissionLoad(&mission, (uint32_t)whole.size(), whole.data()));
  ASSERT_EQ(MapMissionGetStartCount(&mission, 0), 2u);
  const MapStartPoint *p = MapMissionGetStart(&mission, 0, 0);
  EXPECT_EQ(p->x, 10.0f);
  EXPECT_EQ(p->y, -20.0f);
  // The angle is stored as a signed byte, with 127 standing for half a turn: 127 gives pi and
  // -127, below, gives -pi.
  EXPECT_FLOAT_EQ(p->angle, (float)M_PI);
  EXPECT_EQ(p->value, 7u);
  EXPECT_FLOAT_EQ(MapMissionGetStart(&mission, 0, 1)->angle, (float)-M_PI);
  EXPECT_EQ(MapMissionGetStartCount(&mission, 1), 2u);
  ASSERT_EQ(MapMissionGetStartCount(&mission, 2), 1u);
  EXPECT_EQ(MapMissionGetStart(&mission, 2, 0)->y, 1.5f);
  // Type-2 points are written with a position only, so their value reads as 0.
  EXPECT_EQ(MapMissionGetStart(&mission, 2, 0)->value, 0u);
  // An index past the end gives null, not a failed assertion, unlike a type out of range.
  EXPECT_EQ(MapMissionGetStart(&mission, 2, 1), nullptr);

  // The type-1 list cut in its second record: the camera, the type-0 points
  // and the whole first type-1 record stay.
  size_t cut = 29 + 2 + 26 + 2 + 13 + 5;
  // The cut is at 77 bytes: 29 up to the end of the camera, a 2-byte count and two 13-byte records
  // of type 0, then a 2-byte count, one whole record and 5 bytes of the next. The count still says
  // two, yet only the complete record is kept, and the load succeeds.
  MapMission partial;
  ASSERT_TRUE(MapMissionLoad(&partial, (uint32_t)cut, whole.data()));
  float eye[3], target[3];
  MapMissionGetCamera(&partial, eye, target);
  EXPECT_EQ(eye[2], 3.0f);
  EXPECT_EQ(target[0], 4.0f);
  EXPECT_EQ(MapMissionGetStartCount(&partial, 0), 2u);
  EXPECT_EQ(MapMissionGetStartCount(&partial, 1), 1u);
  EXPECT_EQ(MapMissionGetStartCount(&partial, 2), 0u);

  MapMission refused;
  // One byte short of the 29 that end with the camera. A cut list is tolerated, but a cut camera
  // fails the load.
  EXPECT_FALSE(MapMissionLoad(&refused, 28, whole.data()));  // camera cut
  whole[4] = 9;
  EXPECT_FALSE(MapMissionLoad(&refused, (uint32_t)whole.size(), whole.data()));
  // The types are 0 to 2. The assertion is on the type alone, so it fires whatever the mission
  // holds.
  EXPECT_DEATH(MapMissionGetStartCount(&refused, 3), "type < MAP_MISSION_START_TYPES");

  MapMission fresh;
  // Initialising alone, with no data loaded, gives a usable default camera and one type-2 start
  // point.
  MapMissionInit(&fresh);
  MapMissionGetCamera(&fresh, eye, target);
  EXPECT_EQ(eye[2], -7000.0f);
  EXPECT_EQ(target[1], 1.0f);
  EXPECT_EQ(MapMissionGetStartCount(&fresh, 2), 1u);
}

TEST_F(MapSmallChunks, LightsTakeIntensityColourAndFalloff) {
  std::vector<uint8_t> data = MapGen(
      "m.light_body([(1, -2, 3, 40, 4000000000, (1, 2, 3), 128), "
      "(0, 0, 0, 0, 0, (0, 0, 0), 0), (0, 0, 0, 0, 0, (0, 0, 0), 255)])");
  MapLight *light = MapLightCreate();
  ASSERT_TRUE(MapLightLoad(light, (uint32_t)data.size(), data.data()));
  ASSERT_EQ(light->records.Count(), 3u);
  const MapLightRecord &r = light->records[0];
  EXPECT_EQ(r.pos[1], -2.0f);
  EXPECT_EQ(r.falloffStart, 40.0f);
  // Read as a signed 32-bit number this would come out negative. A float holds 4000000000 exactly,
  // so the comparison can be exact.
  EXPECT_EQ(r.falloffEnd, 4000000000.0f);  // unsigned
  EXPECT_EQ(r.color[0], 1u);
  EXPECT_EQ(r.color[2], 3u);
  EXPECT_EQ(r.color[3], 0u);
  // Intensity is (byte - 128) * 30 / 128: 128 gives 0, 0 gives -30, and 255 gives 127 * 30 / 128 =
  // 29.765625.
  EXPECT_EQ(r.intensity, 0.0f);
  EXPECT_EQ(light->records[1].intensity, -30.0f);
  EXPECT_EQ(light->records[2].intensity, 29.765625f);
  EXPECT_NE(light->lights[0], nullptr);  // the default context draws
  MapLightDestroy(light);

  // In order: a count larger than the records present, a version not accepted, a wrong signature,
  // and data that ends after 6 bytes.
  const char *refused[] = {
      "m.light_body([(0, 0, 0, 0, 0, (0, 0, 0), 0)], count=2)",
      "m.light_body([], version=1)",
      "b'LITA' + m.light_body([])[4:]",
      "m.light_body([])[:6]",
  };
  for (const char *expr : refused) {
    SCOPED_TRACE(expr);
    std::vector<uint8_t> bad = MapGen(expr);
    light = MapLightCreate();
    EXPECT_FALSE(MapLightLoad(light, (uint32_t)bad.size(), bad.data()));
    // A refused load leaves the light with the caller, who still has to destroy it.
    MapLightDestroy(light);
  }
}

// Two equal bytes start a run, and the byte after them counts the cells after the first: 7, 7, 3
// is four sevens (cells 0 to 3) and 0, 0, 249 is 250 zeros (cells 4 to 253). The single 9 and 0
// fill cells 254 and 255, making 256 in all.
TEST_F(MapSmallChunks, VisibilityRunsLowerCells) {
  // Two chunks across, one down: the first coded, the second without data.
  std::vector<uint8_t> data = MapGen(
      "m.visdata_body(2, 1, {(0, 0): (100.0, 0.5, bytes([7, 7, 3, 0, 0, 249, 9, 0]))}, "
      "offset=-12.5)");
  MapParams params = {-3072, 0, 3072, 3072, 0, {}};
  MapVisData *visData = MapVisDataLoad(&params, (uint32_t)data.size(), data.data());
  ASSERT_NE(visData, nullptr);
  EXPECT_EQ(visData->columns, 2u);
  EXPECT_EQ(visData->rows, 1u);
  EXPECT_EQ(visData->heightOffset, -12.5f);

  float cells[MAP_VIS_CELLS];
  for (float &cell : cells)
    cell = 1000.0f;
  // Applying takes the lower of the two heights, so this cell has to survive the run of sevens
  // that covers it.
  cells[2] = 50.0f;  // already lower: kept
  const int32_t first[2] = {0, 0};
  MapVisDataApply(visData, first, cells);
  // A coded byte is scaled by 0.5 and added to the chunk's base of 100, so 7 gives 103.5. The
  // map-wide offset of -12.5 is only stored, not added here.
  float h = 7 * 0.5f + 100.0f;
  EXPECT_EQ(cells[0], h);
  EXPECT_EQ(cells[1], h);
  EXPECT_EQ(cells[2], 50.0f);
  EXPECT_EQ(cells[3], h);
  EXPECT_EQ(cells[4], 1000.0f);  // the zero run leaves cells alone
  EXPECT_EQ(cells[254], 9 * 0.5f + 100.0f);
  EXPECT_EQ(cells[255], 1000.0f);

  // Chunks without data or outside the map change nothing.
  float untouched[MAP_VIS_CELLS];
  for (float &cell : untouched)
    cell = 1000.0f;
  // In order: the chunk without data, one past the last column, one past the last row, and one
  // before the first column.
  const int32_t others[][2] = {{1, 0}, {2, 0}, {0, 1}, {-1, 0}};
  for (const int32_t *chunk : others)
    MapVisDataApply(visData, chunk, untouched);
  for (float cell : untouched)
    ASSERT_EQ(cell, 1000.0f);
  MapVisDataDestroy(visData);

  // A rectangle the offset table cannot cover.
  MapParams wide = {-3072, 0, 6144, 3072, 0, {}};
  // This rectangle is 9216 / 3072 = 3 chunks wide, while the data was written for two.
  EXPECT_EQ(MapVisDataLoad(&wide, (uint32_t)data.size(), data.data()), nullptr);
  // A NaN edge gives no usable column count, so the load has to refuse it too.
  MapParams broken = {0, 0, NAN, 3072, 0, {}};
  EXPECT_EQ(MapVisDataLoad(&broken, (uint32_t)data.size(), data.data()), nullptr);
}

}  // namespace
