// Point lights placed on the map, each with its omni light in the default
// light zone of the graphics core.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grlight.h"

constexpr uint32_t MAP_LIGHT_VERSION = 2;

struct MapLightRecord {
  float pos[3];
  uint8_t color[4];  // blue, green, red as stored, then 0
  float intensity;
  float falloffStart;
  float falloffEnd;
};

struct MapLight {
  TArray<MapLightRecord> records{9};
  TArray<HGrLight> lights{64};  // parallel to records; null without graphics
};

MapLight *MapLightCreate();
// Closes every light.
void MapLightDestroy(MapLight *light);
// False for a wrong signature, version or size.
bool MapLightLoad(MapLight *light, uint32_t bytes, const void *data);
// Appends the record with its light; returns its index.
uint32_t MapLightAdd(MapLight *light, const MapLightRecord &record);
// Gives the record's colour, position and falloff to its light.
void MapLightApply(MapLight *light, uint32_t index);
