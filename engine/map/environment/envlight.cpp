/*
 * Builds three directional lights and two extra light zones for a map and keeps them in step with
 * its settings. Calls must run in order: construct zeroes the handles, create fills them, update
 * changes the lights, and destruct closes them. The sun and its zone B copy take the same colour,
 * ambient and direction throughout, while the fill takes only a share of the sun's intensity and
 * turns with the view. The stored direction is the one last computed from a sun angle.
 */
#include "engine/map/environment/envlight.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"

namespace {

// The fill's intensity as a part of the sun's: a sun at 2.0 gives a fill at 0.7.
constexpr float FILL_SHARE = 0.35f;
constexpr uint32_t ZONE_TILES_PER_CELL = 32;
const uint8_t s_white[3] = {255, 255, 255};

// Stored colours are blue, green, red; the lights take red, green, blue.
void Rgb(const uint8_t bgr[3], uint8_t out[3]) {
  // {10, 20, 30} comes out as {30, 20, 10}. The two arrays must be distinct, as out[0] is written
  // before bgr[0] is read.
  out[0] = bgr[2];
  out[1] = bgr[1];
  out[2] = bgr[0];
}

// The sun moves in the x-z plane: angle 0 gives (1, 0, 0), a quarter turn (0, 0, 1).
void Direction(float sunAngle, float out[3]) {
  out[0] = std::cos(sunAngle);
  out[1] = 0;
  out[2] = std::sin(sunAngle);
}

void Close(HHandle *handle) {
  HandleCloseSafe(*handle);
  *handle = nullptr;
}

}  // namespace

void EnvLightingConstruct(EnvLighting *lighting) { memset(lighting, 0, sizeof *lighting); }

void EnvLightingDestruct(EnvLighting *lighting) {
  Close(&lighting->sun);
  Close(&lighting->zoneA);
  Close(&lighting->fill);
  Close(&lighting->zoneB);
  Close(&lighting->lightB);
}

void EnvLightingCreate(EnvLighting *lighting, const float mapRect[4], const EnvLightPart *light,
                       float sunAngle) {
  Direction(sunAngle, lighting->direction);
  uint8_t sun[3], ambient[3];
  Rgb(light->sunColor, sun);
  Rgb(light->ambientColor, ambient);
  lighting->sun = GrLightCreate(GR_LIGHT_DIRECTIONAL, sun, light->sunIntensity);
  GrLightSetDirection(lighting->sun, lighting->direction, false);
  GrLightSetAmbient(lighting->sun, ambient, light->ambientIntensity);
  lighting->zoneA = GrLightZoneCreate(0);
  // No direction is set here; the fill gets its first one from EnvLightingUpdate, which knows the
  // view.
  lighting->fill = GrLightCreateInZone(lighting->zoneA, GR_LIGHT_DIRECTIONAL, s_white,
                                       light->sunIntensity * FILL_SHARE);
  lighting->zoneB = GrLightZoneCreate(1);
  lighting->lightB = GrLightCreateInZone(lighting->zoneB, GR_LIGHT_DIRECTIONAL, sun, light->sunIntensity);
  GrLightSetDirection(lighting->lightB, lighting->direction, false);
  GrLightSetAmbient(lighting->lightB, ambient, light->ambientIntensity);
  // The partition calls are installed before the default zone, named by null, gets its partition.
  GrLightSetPartitionProcs(EnvLightPartitionProcs());
  GrLightZoneSetPartition(nullptr, mapRect, ZONE_TILES_PER_CELL);
}

void EnvLightingFillDirection(const float v[3], float out[3]) {
  const float u[3] = {-v[0], -v[1], -v[2]};
  // The horizontal axis at right angles to the view. Its length is zero only when v has no x or y
  // part.
  float a[3] = {v[1], -v[0], 0};
  float len = a[0] * a[0] + a[1] * a[1];
  if (len <= 0) {
    // Looking straight up or down: light from the view's own side.
    memcpy(out, u, sizeof u);
    return;
  }
  // Turns the squared length into its approximate reciprocal root, so the result is only nearly
  // unit length.
  MathRecipSqrt(&len);
  a[0] *= len;
  a[1] *= len;
  const float c = std::cos(1.0471976f), s = std::sin(1.0471976f);
  const float dot = a[0] * u[0] + a[1] * u[1] + a[2] * u[2];
  const float cross[3] = {u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2], u[0] * a[1] - u[1] * a[0]};
  // Turns u, the way back to the camera, by 60 degrees about the axis. For v = (1, 0, 0), u is
  // (-1, 0, 0), the axis (0, -1, 0) and cross (0, 0, 1), which gives about (-0.5, 0, 0.87).
  for (int i = 0; i < 3; ++i)
    out[i] = c * u[i] + (1 - c) * dot * a[i] + s * cross[i];
}

void EnvLightingUpdate(EnvLighting *lighting, const float viewDirection[3],
                       const EnvLightPart *cur, float currentSunAngle, const EnvLightPart *next,
                       float newSunAngle) {
  Direction(newSunAngle, lighting->direction);
  uint8_t sun[3], ambient[3];
  Rgb(next->sunColor, sun);
  Rgb(next->ambientColor, ambient);
  // Only differences between cur and next reach the lights, so cur must describe what they already
  // hold or a change is missed.
  if (memcmp(cur->sunColor, next->sunColor, 3) || cur->sunIntensity != next->sunIntensity) {
    GrLightSetDiffuse(lighting->sun, sun, next->sunIntensity);
    GrLightSetDiffuse(lighting->lightB, sun, next->sunIntensity);
    GrLightSetDiffuse(lighting->fill, s_white, next->sunIntensity * FILL_SHARE);
  }
  if (memcmp(cur->ambientColor, next->ambientColor, 3) || cur->ambientIntensity != next->ambientIntensity) {
    GrLightSetAmbient(lighting->sun, ambient, next->ambientIntensity);
    GrLightSetAmbient(lighting->lightB, ambient, next->ambientIntensity);
  }
  if (currentSunAngle != newSunAngle) {
    GrLightSetDirection(lighting->sun, lighting->direction, false);
    GrLightSetDirection(lighting->lightB, lighting->direction, false);
  }
  float fill[3];
  // Done on every call, since the view can turn while the settings stay the same.
  EnvLightingFillDirection(viewDirection, fill);
  GrLightSetDirection(lighting->fill, fill, false);
}

void EnvLightingSelectZone(EnvLighting *lighting, uint32_t zone) {
  switch (zone) {
  case 0: GrLightZoneResetCurrent(); break;
  case 1: GrLightZoneSetCurrent(lighting->zoneA); break;
  case 2: GrLightZoneSetCurrent(lighting->zoneB); break;
  default: ASSERT_MSG(false, "No valid case for switch variable 'zone'"); break;
  }
}

const float *EnvLightingGetDirection(const EnvLighting *lighting) { return lighting->direction; }
