/*
 * Reads the opening camera and three lists of start points from a binary chunk and answers queries
 * about them. MapMissionLoad overwrites the camera but appends to the lists, so points that
 * MapMissionInit added stay in front. A failed header check leaves the mission unchanged.
 */
#include "engine/map/mapmission.h"

#include "base/rtl/byteorder.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t CAMERA_END = 29;
constexpr uint32_t WHOLE_RECORD_BYTES = 13;
constexpr uint32_t POINT_RECORD_BYTES = 8;
// A signed byte of 127 becomes pi, -127 becomes -pi.
constexpr float ANGLE_SCALE = 3.14159265f / 127.0f;

// Reads one list at *cursor; a count or records past end stop the list.
void ReadList(TArray<MapStartPoint> *list, bool whole, const uint8_t **cursor, const uint8_t *end) {
  const uint8_t *p = *cursor;
  // Without room for a count the cursor moves to the end, so the lists after this one stay empty
  // too.
  if (end - p < 2) {
    *cursor = end;
    return;
  }
  uint32_t count = ByteGetLe16(p);
  p += 2;
  uint32_t recordBytes = whole ? WHOLE_RECORD_BYTES : POINT_RECORD_BYTES;
  for (uint32_t i = 0; i < count; ++i, p += recordBytes) {
    // Records already read are kept: with a count of 3 and 30 bytes left, two 13-byte records are
    // added and the last 4 bytes skipped.
    if ((size_t)(end - p) < recordBytes) {
      *cursor = end;
      return;
    }
    if (whole)
      list->Add({(float)(int32_t)ByteGetLe32(p), (float)(int32_t)ByteGetLe32(p + 4),
                 (float)(int8_t)p[8] * ANGLE_SCALE, ByteGetLe32(p + 9)});
    else
      list->Add({MsGetFloat(p), MsGetFloat(p + 4), 0.0f, 0});
  }
  *cursor = p;
}

}  // namespace

void MapMissionInit(MapMission *mission) {
  ASSERT(mission);
  for (TArray<MapStartPoint> &list : mission->starts)
    list.Add({0.0f, 0.0f, 0.0f, 0});
  mission->eye[0] = 0.0f;
  mission->eye[1] = 0.0f;
  mission->eye[2] = -7000.0f;
  mission->target[0] = 0.0f;
  mission->target[1] = 1.0f;
  mission->target[2] = 0.0f;
}

bool MapMissionLoad(MapMission *mission, uint32_t bytes, const void *data) {
  ASSERT(mission);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < CAMERA_END || ByteGetLe32(p) != MAP_MISSION_SIGNATURE ||
      p[4] != MAP_MISSION_VERSION)
    return false;
  // The eye takes bytes 5 to 16 and the target 17 to 28, hence the minimum of 29.
  for (uint32_t i = 0; i < 3; ++i) {
    mission->eye[i] = MsGetFloat(p + 5 + 4 * i);
    mission->target[i] = MsGetFloat(p + 17 + 4 * i);
  }
  const uint8_t *cursor = p + CAMERA_END;
  const uint8_t *end = p + bytes;
  // The lists lie back to back without offsets, so they must be read in this order.
  ReadList(&mission->starts[0], true, &cursor, end);
  ReadList(&mission->starts[1], true, &cursor, end);
  ReadList(&mission->starts[2], false, &cursor, end);
  return true;
}

const MapStartPoint *MapMissionGetStart(const MapMission *mission, uint32_t type, uint32_t index) {
  ASSERT(type < MAP_MISSION_START_TYPES);
  const TArray<MapStartPoint> &list = mission->starts[type];
  return index < list.Count() ? &list[index] : nullptr;
}

uint32_t MapMissionGetStartCount(const MapMission *mission, uint32_t type) {
  ASSERT(type < MAP_MISSION_START_TYPES);
  return mission->starts[type].Count();
}

void MapMissionGetCamera(const MapMission *mission, float eye[3], float target[3]) {
  for (uint32_t i = 0; i < 3; ++i) {
    eye[i] = mission->eye[i];
    target[i] = mission->target[i];
  }
}
