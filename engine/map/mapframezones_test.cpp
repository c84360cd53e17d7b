// The map's frame with zones: the view moves the zones' windows, the
// drawing collects their props, a cinematic holds their fade and the
// extended view doubles the distances of maps loaded after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/maprender.h"
#include "engine/map/mapterrain.h"
#include "engine/map/zones/zngcover.h"
#include "engine/map/zones/zones_internal.h"
#include "engine/model/mdlfixture_test.h"

namespace {

class MapFrameZones : public mdltest::ModelFixture {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the generators";
    ModelFixture::SetUp();
    m_device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
    uint32_t mode = GrDeviceGetMode(m_device);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_HEIGHT, 768);
    GrDeviceSetModeMetric(m_device, mode, GR_METRIC_DEVICE_CAPS, 0x80000);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    m_file = MapGen("m.make('zones', m.STAGE_BLOAT)");
    ASSERT_FALSE(m_file.empty());
    Load();
  }
  void TearDown() override {
    Unload();
    HandleCloseSafe(m_device);
    ModelFixture::TearDown();
  }
  void Load() {
    MsProgressInit(&m_progress, nullptr, nullptr);
    m_map = MapDataLoad(MAP_TYPE_CLIENT, u"F6.map", 0, (uint32_t)m_file.size(), m_file.data(),
                        &m_progress);
    ASSERT_TRUE(m_map);
    ASSERT_TRUE(m_map->zones);
    PropContextSetSlot(PROP_SLOT_MAP, m_map);
  }
  void Unload() {
    if (m_map) {
      PropContextSetSlot(PROP_SLOT_MAP, nullptr);
      MapDataDestroy(m_map);
      m_map = nullptr;
    }
  }
  Zones *TheZones() { return static_cast<Zones *>(m_map->zones); }
  // Each view counts as the map's first, so that the visibility grid culls
  // nothing: this checks the frame's hookup, not the grid.
  void View(const float eye[3], const float target[3]) {
    m_map->frameFlags &= ~MAP_FRAME_VIEW_SET;
    const float up[3] = {0, 0, -1};
    float dir[3];
    MapSetView(0.1f, eye, target, up, dir);
  }

  MapFakeModels m_fakeModels;
  GrRecorder m_recorder;
  HGrDevice m_device = nullptr;
  MsProgress m_progress;
  std::vector<uint8_t> m_file;
  MapData *m_map = nullptr;
};

TEST_F(MapFrameZones, ViewAndDrawingReachTheZones) {
  const float eye[3] = {1500, 1500, -2000}, target[3] = {1600, 1500, -100};
  View(eye, target);
  const ZonePropMap &map = TheZones()->m_propMap;
  EXPECT_EQ(map.eye[0], eye[0]);
  ASSERT_GT(map.visibleProps[0].Count(), 10u);
  // The props stand on the terrain the map handed over.
  for (uint32_t i = 0; i < map.visibleProps[0].Count(); ++i)
    ASSERT_EQ(map.visibleProps[0][i]->position[2], -100.0f);

  TArray<HGrModel> models;
  MapRender(0.1f, &models, nullptr, nullptr, nullptr);
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < map.visibleProps[0].Count(); ++i) {
    const ZoneProp *prop = map.visibleProps[0][i];
    ASSERT_TRUE(prop->model);
    drawn += prop->renderStamp == (int32_t)m_map->viewCount;
  }
  EXPECT_EQ(drawn, map.visibleProps[0].Count());
  EXPECT_GE(models.Count(), drawn);

  MapBeginCinematic();
  EXPECT_EQ(TheZones()->m_propMap.cinematic, 1u);
  MapEndCinematic();
  EXPECT_EQ(TheZones()->m_propMap.cinematic, 0u);
}

TEST_F(MapFrameZones, ExtendedViewReachesMapsLoadedAfterIt) {
  EXPECT_EQ(TheZones()->m_propMap.levels[1].width, 48u);
  MapSetPref(MAP_PREF_HIGH_DETAIL, 1);
  EXPECT_EQ(TheZones()->m_propMap.levels[1].width, 48u);  // read once, at load
  Unload();
  Load();
  EXPECT_EQ(TheZones()->m_propMap.levels[1].width, 94u);
  MapSetPref(MAP_PREF_HIGH_DETAIL, 0);
  EXPECT_EQ(ZnGetDistanceFactor(), 1u);
}

// Whether the level-0 block from cell (x, y) holds a groundcover prop.
bool BlockHasGroundcover(Zones *zones, int32_t x0, int32_t y0) {
  for (int32_t y = y0; y < y0 + 4; ++y)
    for (int32_t x = x0; x < x0 + 4; ++x) {
      uint32_t count = 0, slots = 0;
      const ZoneProp *props = ZnGetCellProps(zones, 0, x, y, &count, &slots);
      for (uint32_t k = 0; k < count; ++k)
        if (props[k].groundcover)
          return true;
    }
  return false;
}

// The blocks of the map whose cluster has a model, each checked against
// the props of its cells: a model exactly where groundcover stands.
uint32_t ExpectClustersMatchProps(Zones *zones) {
  ZonePropMap &map = zones->m_propMap;
  const ZoneLevel &level = map.levels[0];
  uint32_t built = 0;
  for (int32_t y = level.mapRect[1]; y < level.mapRect[3]; y += 4)
    for (int32_t x = level.mapRect[0]; x < level.mapRect[2]; x += 4) {
      bool inside = x >= level.active[0] && x < level.active[2] && y >= level.active[1] &&
                    y < level.active[3];
      // The slot of a block outside the window may serve another block.
      if (!inside)
        continue;
      bool cover = BlockHasGroundcover(zones, x, y);
      uint32_t column = (uint32_t)(level.offset[0] + x - level.origin[0]) % level.width;
      uint32_t row = (uint32_t)(level.offset[1] + y - level.origin[1]) % level.height;
      const ZoneClusterSlot &slot = map.clusters[column / 4 + level.width / 4 * (row / 4)];
      EXPECT_EQ(slot.model != nullptr, cover) << x << ", " << y;
      built += slot.model != nullptr;
    }
  return built;
}

uint32_t LiveClusterModels(Zones *zones) {
  const ZonePropMap &map = zones->m_propMap;
  uint32_t live = 0;
  for (uint32_t i = 0; i < map.clusters.Count(); ++i)
    live += map.clusters[i].model != nullptr;
  return live;
}

TEST_F(MapFrameZones, GroundcoverFollowsTheCameraAndIsDrawn) {
  Zones *zones = TheZones();
  ZonePropMap &map = zones->m_propMap;
  // The meadow names one groundcover model: the atlas is built at load.
  ASSERT_TRUE(map.gcover);
  EXPECT_TRUE(map.gcover->gcover.atlas);

  // Inside the meadow: the level-0 window covers the whole small map.
  const float eye[3] = {1500, 1500, -600}, target[3] = {1600, 1700, -100};
  View(eye, target);
  uint32_t built = ExpectClustersMatchProps(zones);
  ASSERT_GT(built, 10u);
  EXPECT_EQ(LiveClusterModels(zones), built);
  ASSERT_GT(map.visibleClusters[0].Count(), 0u);

  // The frame's draw list holds every visible cluster within its fade.
  TArray<HGrModel> models;
  MapRender(0.1f, &models, nullptr, nullptr, nullptr);
  uint32_t listed = 0, inRange = 0;
  const float fadeEnd = ZnClusterFadeEnd(1);
  for (uint32_t i = 0; i < map.visibleClusters[0].Count(); ++i) {
    const ZoneClusterSlot *slot = map.visibleClusters[0][i];
    ASSERT_TRUE(slot->model);
    const ZoneCluster *cluster = static_cast<const ZoneCluster *>(slot->data);
    float dx = cluster->centre[0] - eye[0], dy = cluster->centre[1] - eye[1];
    bool near = dx * dx + dy * dy < fadeEnd * fadeEnd;
    inRange += near;
    bool found = false;
    for (uint32_t k = 0; k < models.Count() && !found; ++k)
      found = models[k] == slot->model;
    EXPECT_EQ(found, near) << i;
    listed += found;
  }
  EXPECT_GT(listed, 0u);
  EXPECT_EQ(listed, inRange);

  // Off the east edge: the window keeps only the eastern columns, then
  // nothing at all.
  const float east[3] = {4000, 1500, -600}, eastTarget[3] = {4100, 1500, -100};
  View(east, eastTarget);
  EXPECT_EQ(map.levels[0].active[0], 16);
  uint32_t kept = ExpectClustersMatchProps(zones);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, built);
  EXPECT_EQ(LiveClusterModels(zones), kept);
  const float away[3] = {6000, 1500, -600}, awayTarget[3] = {6100, 1500, -100};
  View(away, awayTarget);
  EXPECT_EQ(LiveClusterModels(zones), 0u);
  EXPECT_EQ(map.visibleClusters[0].Count(), 0u);
  // And back: the same blocks again.
  View(eye, target);
  EXPECT_EQ(ExpectClustersMatchProps(zones), built);
}

TEST_F(MapFrameZones, LightMapsOnlyInsideTheTerrainOfTheMap) {
  const uint32_t outside[2][2] = {{32, 0}, {0, 32}};
  for (const auto &tile : outside)
    EXPECT_FALSE(MapGetTerrainLightTexture(tile)) << tile[0] << ", " << tile[1];
  Unload();
  const uint32_t first[2] = {0, 0};
  EXPECT_FALSE(MapGetTerrainLightTexture(first)) << "no map";
}

// Maps come and go with their groundcover; the sanitizers' leak check
// sees what is left.
TEST_F(MapFrameZones, GroundcoverSurvivesReloads) {
  const float eye[3] = {1500, 1500, -600}, target[3] = {1600, 1700, -100};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    View(eye, target);
    EXPECT_GT(LiveClusterModels(TheZones()), 10u);
    TArray<HGrModel> models;
    MapRender(0.1f, &models, nullptr, nullptr, nullptr);
    EXPECT_GT(models.Count(), 0u);
    Unload();
    Load();
  }
}

}  // namespace
