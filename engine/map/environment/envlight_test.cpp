#include "engine/map/environment/envlight.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <set>

#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grperf.h"
#include "engine/gr/testing/grrecord.h"

namespace {

TEST(EnvLightFill, TurnsSixtyDegreesFromTheCamera) {
  // Looking along +x: u = -x, axis (0, -1, 0); the turn keeps unit length
  // and leaves 60 degrees between the fill and the way back to the camera.
  const float views[][3] = {{1, 0, 0}, {0, 0.6f, 0.8f}, {0.48f, -0.64f, 0.6f}};
  for (const auto &v : views) {
    float d[3];
    EnvLightingFillDirection(v, d);
    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The axis is normalised with the fast reciprocal square root.
    EXPECT_NEAR(len, 1, 5e-3);
    float cosAngle = -(d[0] * v[0] + d[1] * v[1] + d[2] * v[2]);
    EXPECT_NEAR(cosAngle, 0.5f, 5e-3);
    // The axis is horizontal, so the turn is about it: d stays at right
    // angles to it.
    float ax = v[1], ay = -v[0];
    EXPECT_NEAR(d[0] * ax + d[1] * ay, 0, 1e-3);
  }
  // Straight down has no axis: the fill comes back along the view.
  const float down[3] = {0, 0, 1};
  float d[3];
  EnvLightingFillDirection(down, d);
  EXPECT_EQ(d[2], -1.0f);
}

TEST(EnvLightZones, BadZoneAsserts) {
  EnvLighting lighting;
  EnvLightingConstruct(&lighting);
  EXPECT_DEATH(EnvLightingSelectZone(&lighting, 3), "No valid case for switch variable 'zone'");
}

TEST(EnvLightZones, CreateFollowAndRelease) {
  EnvLighting lighting;
  EnvLightingConstruct(&lighting);
  EnvLightPart light = EnvDefaultSettings().light;
  const float rect[4] = {0, 0, 3072, 3072};
  EnvLightingCreate(&lighting, rect, &light, 0);
  EXPECT_NE(lighting.sun, nullptr);
  EXPECT_NE(lighting.fill, nullptr);
  EXPECT_NE(lighting.lightB, nullptr);
  EXPECT_EQ(EnvLightingGetDirection(&lighting)[0], 1.0f);
  const float view[3] = {1, 0, 0};
  EnvLightPart next = light;
  EnvLightingUpdate(&lighting, view, &light, 0, &next, 3.1415927f / 2);
  EXPECT_NEAR(EnvLightingGetDirection(&lighting)[2], 1.0f, 1e-6);
  EnvLightingSelectZone(&lighting, 1);
  EnvLightingSelectZone(&lighting, 2);
  EnvLightingSelectZone(&lighting, 0);
  EnvLightingDestruct(&lighting);
  EXPECT_EQ(lighting.sun, nullptr);
  EXPECT_EQ(lighting.zoneB, nullptr);
}

// The zones' calls over the engine's partition: 3 x 2 cells of 3072 units.
// Ranges are inclusive on the light side; a rectangle off the grid gives an
// empty one.
TEST(EnvLightPartition, FindsItemsByCellAndForgetsRemovedOnes) {
  const GrLightPartitionProcs &p = EnvLightPartitionProcs();
  IPartition *part = p.PartitionInit();
  const float world[4] = {0, 0, 9216, 6144};
  p.PartitionSetup(part, world, 32);
  int a, b, c;  // the items: only their addresses matter
  p.PartitionInsertCircle(part, &a, 1000, 5000, 100);   // cell (0, 0)
  p.PartitionInsertCircle(part, &b, 3072, 3072, 500);   // the four cells round (1, 1)
  p.PartitionInsertCircle(part, &c, 8000, 1000, 10);    // cell (2, 1)
  p.PartitionInsertCircle(part, &c, 8000, 5000, 10);    // moved to cell (2, 0)
  auto found = [&](const float rect[4]) {
    PartitionCellRange r = p.PartitionGetCellRange(part, rect);
    p.PartitionCollect(part, r);
    std::set<void *> items;
    for (uint32_t i = 0; i < p.PartitionGetCollectedCount(part); ++i) {
      void *const *list = nullptr;
      uint32_t n = p.PartitionGetCellItems(part, i, &list);
      items.insert(list, list + n);
    }
    return items;
  };
  struct Case {
    const char *name;
    float rect[4];
    std::set<void *> want;
  } cases[] = {
      {"top left cell", {10, 4000, 20, 4010}, {&a, &b}},
      {"top right cell", {7000, 4000, 7010, 4010}, {&c}},
      {"bottom right cell, c moved away", {7000, 100, 7010, 110}, {}},
      {"whole map", {-1, -1, 10000, 10000}, {&a, &b, &c}},
      {"off the map", {20000, 20000, 20010, 20010}, {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(found(k.rect), k.want);
  }
  p.PartitionRemove(part, &b);
  p.PartitionRemove(part, &b);  // not there: nothing happens
  const float all[4] = {0, 0, 9216, 6144};
  EXPECT_EQ(found(all), (std::set<void *>{&a, &c}));
  p.PartitionRemoveAll(part);
  EXPECT_EQ(found(all), std::set<void *>{});
  p.PartitionInsertCircle(part, &a, 1000, 5000, 100);
  p.PartitionDestroy(part);  // with an item still in: freed all the same
}

// Set up with the environment, the default zone holds its ranged omni
// lights in the partition over the map: one is offered only to bounds near
// it, the sun everywhere.
TEST(EnvLightPartition, DefaultZoneOffersRangedLightsNearby) {
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  ASSERT_TRUE(GrDeviceValidate(device));
  EnvLighting lighting;
  EnvLightingConstruct(&lighting);
  EnvLightPart light = EnvDefaultSettings().light;
  const float rect[4] = {0, 0, 6144, 6144};
  EnvLightingCreate(&lighting, rect, &light, 0);
  const uint8_t red[3] = {255, 0, 0};
  HGrLight lamp = GrLightCreate(GR_LIGHT_OMNI, red, 1.0f);
  const float pos[3] = {1000, 1000, 0};
  GrLightSetPosition(lamp, pos, false);
  GrLightSetRange(lamp, 0, 200);
  // Off the map the partition has no cell for a light: it is never offered.
  HGrLight lost = GrLightCreate(GR_LIGHT_OMNI, red, 1.0f);
  const float away[3] = {-5000, -5000, 0};
  GrLightSetPosition(lost, away, false);
  GrLightSetRange(lost, 0, 200);
  GrLightZoneResetCurrent();
  uint32_t deviceId = GrDeviceGetId(GrDeviceFromHandle(device));
  struct Case {
    float x, y;
    uint64_t lights;
  } cases[] = {{1000, 1100, 2}, {5000, 5000, 1}, {-5000, -4900, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    GrBound bound;
    const float min[3] = {c.x - 10, c.y - 10, -10}, max[3] = {c.x + 10, c.y + 10, 10};
    GrBoundFromBox(&bound, min, max);
    GrPerfStartup();
    uint32_t slotMask = 0, batchMask = 0;
    EXPECT_TRUE(GrLightGather(deviceId, nullptr, nullptr, &bound, true, &slotMask, &batchMask));
    GrLightFrameStats();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_ZONE_LIGHTS, GR_PERIOD_CURRENT), c.lights);
    GrDeviceFlush(device);
  }
  HandleClose(lamp);
  HandleClose(lost);
  EnvLightingDestruct(&lighting);
  HandleClose(device);
}

}  // namespace
