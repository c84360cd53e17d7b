#include "engine/map/environment/envlight.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/handle.h"
#include "engine/gr/grlight.h"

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

}  // namespace
