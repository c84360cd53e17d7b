// The environment's lights: the sun in the default light zone, a white
// fill light from the camera's side in zone A, and a copy of the sun in
// zone B (for the sky). Whoever draws selects the zone its lighting
// comes from.
//
// Threads: the thread that drives the map and the device.
#pragma once

#include <cstdint>

#include "engine/gr/grlight.h"
#include "engine/gr/grlightpart.h"
#include "engine/map/environment/env.h"

struct EnvLighting {
  HGrLight fill;
  HGrLightZone zoneA;
  HGrLight sun;
  float direction[3];
  HGrLight lightB;
  HGrLightZone zoneB;
};

void EnvLightingConstruct(EnvLighting *lighting);
void EnvLightingDestruct(EnvLighting *lighting);
// mapRect {x0, y0, x1, y1}; light and sunAngle from the global record.
// Also lays the default zone's partition over the map, 32 tiles a cell.
void EnvLightingCreate(EnvLighting *lighting, const float mapRect[4], const EnvLightPart *light,
                       float sunAngle);
void EnvLightingUpdate(EnvLighting *lighting, const float viewDirection[3],
                       const EnvLightPart *currentLight, float currentSunAngle,
                       const EnvLightPart *newLight, float newSunAngle);
// 0 the default zone, 1 zone A (agents), 2 zone B (sky).
void EnvLightingSelectZone(EnvLighting *lighting, uint32_t zone);
const float *EnvLightingGetDirection(const EnvLighting *lighting);
// The fill light's direction for a view direction (unit).
void EnvLightingFillDirection(const float viewDirection[3], float out[3]);

// The light zones' partition calls over the engine's spatial partition;
// installed by EnvLightingCreate.
const GrLightPartitionProcs &EnvLightPartitionProcs();
