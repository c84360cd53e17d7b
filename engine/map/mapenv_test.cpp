#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envmodules.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfixture_test.h"
#include "engine/map/mapwater.h"

namespace {

// A new map holds a real environment and water, and one environment
// update drives the sky, the lights and the water through the hooks the
// map installs.
TEST(MapEnvironment, NewMapDrivesSkyLightAndWater) {
  MapFakeModels models;
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  uint32_t mode = GrDeviceGetMode(device);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_WIDTH, 1024);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_HEIGHT, 768);
  GrDeviceSetModeMetric(device, mode, GR_METRIC_DEVICE_CAPS, 0x80000);
  ASSERT_TRUE(GrDeviceValidate(device));

  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  const float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
  MapData *map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
  ASSERT_NE(map->environment, nullptr);
  ASSERT_NE(map->water, nullptr);
  Env *env = static_cast<Env *>(map->environment);
  MapWater *water = static_cast<MapWater *>(map->water);
  EXPECT_EQ(EnvGetWaterKind(env), 1u);

  const float focus[3] = {0, 0, 0}, view[3] = {0.6f, 0, 0.8f};
  EnvUpdate(env, water, 0.1f, focus, view);
  // The default settings ask for fresnel; this device offers techniques 1 and 2.
  EXPECT_EQ(water->m_technique, 2u);
  EXPECT_NE(water->m_model, nullptr);
  EXPECT_EQ(EnvGetReflectionWanted(env), 1u);
  TArray<HGrModel> sky;
  EnvBuildSkyRenderList(env, &sky);
  EXPECT_EQ(sky.Count(), 1u);  // the dome; the defaults name no sun
  EnvSelectLightZone(env, 2);
  EnvSelectLightZone(env, 0);

  MapDataDestroy(map);
  HandleClose(device);
}

}  // namespace
