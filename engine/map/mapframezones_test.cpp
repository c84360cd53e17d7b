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

}  // namespace
