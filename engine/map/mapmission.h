// Mission data of a map: three lists of start points and the camera the
// mission opens with.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr uint32_t MAP_MISSION_START_TYPES = 3;
constexpr uint32_t MAP_MISSION_SIGNATURE = 0x40010020;
constexpr uint32_t MAP_MISSION_VERSION = 10;

struct MapStartPoint {
  float x;
  float y;
  float angle;  // radians
  uint32_t value;
};

struct MapMission {
  TArray<MapStartPoint> starts[MAP_MISSION_START_TYPES] = {
      TArray<MapStartPoint>(16), TArray<MapStartPoint>(16), TArray<MapStartPoint>(16)};
  float eye[3];
  float target[3];
};

// One zeroed start point of each type and the default camera.
void MapMissionInit(MapMission *mission);
// False for a wrong signature or version or a cut camera; start-point lists
// cut short end quietly.
bool MapMissionLoad(MapMission *mission, uint32_t bytes, const void *data);
// Null past the count.
const MapStartPoint *MapMissionGetStart(const MapMission *mission, uint32_t type, uint32_t index);
uint32_t MapMissionGetStartCount(const MapMission *mission, uint32_t type);
void MapMissionGetCamera(const MapMission *mission, float eye[3], float target[3]);
