/*
 * Takes line-of-sight queries through the whole path from generated bytes to an answer. A Python
 * expression builds a Stripped map, which is converted to the Bloat stage, loaded and stored in
 * the property context's map slot, where MapQueryLineOfSight finds its sight data. The wall model
 * comes from fake procedures, which have to be set before the conversion and load. The tests then
 * switch the wall's state, leave the chunk out or give it a refused version.
 */
#include "engine/map/mapsight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/sight/sight.h"

namespace {

// The wall's collision data: one box of 100 x 100 x 100 round its origin
// that blocks only while its gadget is in state 1.
std::vector<ModelPlane> s_wallPlanes = {{{1, 0, 0, -50}}, {{-1, 0, 0, -50}}, {{0, 1, 0, -50}},
                                        {{0, -1, 0, -50}}, {{0, 0, 1, -50}}, {{0, 0, -1, -50}}};

const StModelProcs WALL_MODELS = {
    [](const char16_t *name) -> void * {
      // Any other name gets null. The pointer handed out is to static planes, so the release
      // procedure below has nothing to free.
      return std::u16string(name) == u"wall.mdl" ? &s_wallPlanes : nullptr;
    },
    [](void *, TArray<uint8_t> *flags, TArray<uint32_t> *counts, TArray<ModelPlane> *planes) {
      // One flags entry and one count describe a single hull; the count, 6, says how many of the
      // appended planes belong to it.
      flags->Add(0x9);
      counts->Add((uint32_t)s_wallPlanes.size());
      planes->Append(s_wallPlanes.data(), (uint32_t)s_wallPlanes.size());
    },
    [](void *) {},
};

class MapSight : public testing::Test {
protected:
  // Members are destroyed after TearDown has run, so this outlives the map destroyed there.
  MapFakeModels m_models;
  MsProgress m_progress;
  MapData *m_map = nullptr;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the fixture generator";
    MsProgressInit(&m_progress, nullptr, nullptr);
    StSetModelProcs(&WALL_MODELS);
    MapSetSightQueryProcs(MapSightQueryProcsOfMap());
  }
  void TearDown() override {
    // The slot is emptied before the map goes, so no query can reach a destroyed map through it.
    // TearDown also runs after a skip or a failed load, when m_map is still null.
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    if (m_map)
      MapDataDestroy(m_map);
    StSetModelProcs(nullptr);
  }
  // The flat map with the props' chunk and a Stripped Sight chunk, as
  // shipped, converted here and loaded.
  bool ConvertAndLoad(const std::string &props, const std::string &sight) {
    // Both arguments are pasted into a Python list: props has to end with a comma, and an empty
    // sight merely leaves a trailing one, which Python accepts.
    std::vector<uint8_t> stripped = MapGen(
        "m.build(m.fixture_flat(m.STAGE_STRIP) + [" + props + sight + "], m.STAGE_STRIP)");
    TArray<uint8_t> bloated;
    if (!MapDataConvert(u"S.map", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT,
                        MAP_STAGE_BLOAT, &m_progress, &bloated, nullptr, nullptr))
      return false;
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"S.map", 0, bloated.Count(), bloated.Ptr(), &m_progress);
    if (m_map)
      PropContextSetSlot(PROP_SLOT_MAP, m_map);
    return m_map != nullptr;
  }
};

// Both props use the single name in the list. The ids pair (7, 0) gives the first prop the id 7,
// by which the test later sets its state.
const char *const WALL_PROPS =
    "[m.PROPS, m.TYPE_DATA, m.props_body(m.STAGE_STRIP, ["
    "(0, (1500.0, 1500.0, -100.0), 0, []), (0, (1500.0, 1800.0, -100.0), 0x80, [])], "
    "ids=[(7, 0)])],"
    "[m.PROPS, m.TYPE_LIST, m.name_list(['wall.mdl'])],";

TEST_F(MapSight, TheBloatedChunkAnswersThroughTheMap) {
  ASSERT_TRUE(ConvertAndLoad(WALL_PROPS, "[m.SIGHT, m.TYPE_DATA, m.sight_body(m.STAGE_STRIP)]"));
  auto *sight = static_cast<StSight *>(m_map->sight);
  ASSERT_TRUE(sight);
  // The prop with flag 0x80 is left out; the other keeps its id.
  ASSERT_EQ(sight->data->placements.Count(), 1u);
  EXPECT_EQ(sight->data->placements[0].key, 7u);
  EXPECT_EQ(sight->states.Count(), 1u);

  const float from[3] = {1000, 1500, -100}, to[3] = {2000, 1500, -100};
  const float beside[3] = {1000, 1800, -100}, besideTo[3] = {2000, 1800, -100};
  float fraction = -1;
  // The wall has not been put in state 1 yet, so the ray passes through it.
  EXPECT_FALSE(MapQueryLineOfSight(from, to, 0, &fraction, 0));
  StSetState(sight, 7, 1);
  EXPECT_TRUE(MapQueryLineOfSight(from, to, 0, &fraction, 0));
  // The ray runs 1000 units along x from 1000, and the wall's near face is at 1500 - 50 = 1450:
  // 450 / 1000 = 0.45.
  EXPECT_NEAR(fraction, 0.45f, 1e-3f);  // the Stripped record rounds the scale
  // This ray crosses the spot of the prop left out, at y = 1800, and is 300 units clear of the
  // wall.
  EXPECT_FALSE(MapQueryLineOfSight(beside, besideTo, 0, &fraction, 0));
  StSetState(sight, 7, 2);
  EXPECT_FALSE(MapQueryLineOfSight(from, to, 0, &fraction, 0));
}

TEST_F(MapSight, AMapWithoutTheChunkHasEmptySightData) {
  ASSERT_TRUE(ConvertAndLoad(WALL_PROPS, ""));
  auto *sight = static_cast<StSight *>(m_map->sight);
  ASSERT_TRUE(sight);
  EXPECT_EQ(sight->data->nodes.Count(), 0u);
  const float from[3] = {1000, 1500, -100}, to[3] = {2000, 1500, -100};
  float fraction = -1;
  EXPECT_FALSE(MapQueryLineOfSight(from, to, 0, &fraction, 0));
  // A query that finds nothing in the way leaves the caller's fraction as it was.
  EXPECT_EQ(fraction, -1.0f);
}

TEST_F(MapSight, ADamagedSightChunkFailsTheConversion) {
  MapLogCapture log;
  EXPECT_FALSE(ConvertAndLoad(WALL_PROPS,
                              "[m.SIGHT, m.TYPE_DATA, m.sight_body(m.STAGE_STRIP, version=1)]"));
  EXPECT_FALSE(log.Texts().empty());
}

}  // namespace
