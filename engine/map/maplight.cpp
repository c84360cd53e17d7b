/*
 * Keeps a map's point lights as records with one graphics light handle per record, filled from a
 * binary chunk. MapLightLoad checks the header, decodes the records and hands them to MapLightAdd,
 * which appends to both arrays and has MapLightApply copy the record to its light. Both arrays
 * grow together, so one index serves both.
 */
#include "engine/map/maplight.h"

#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"

namespace {

constexpr uint32_t HEADER_BYTES = 7;
constexpr uint32_t RECORD_BYTES = 24;
// A stored intensity byte spans -30 to just under 30.
constexpr float INTENSITY_SCALE = 0.234375f;
constexpr float INTENSITY_BASE = -30.0f;

// The record stores blue first, so color {10, 20, 30} gives rgb {30, 20, 10}.
void ColorRgb(const MapLightRecord &record, uint8_t rgb[3]) {
  rgb[0] = record.color[2];
  rgb[1] = record.color[1];
  rgb[2] = record.color[0];
}

}  // namespace

MapLight *MapLightCreate() {
  return new MapLight();
}

void MapLightDestroy(MapLight *light) {
  ASSERT(light);
  for (uint32_t i = 0; i < light->lights.Count(); ++i)
    HandleCloseSafe(light->lights[i]);
  delete light;
}

uint32_t MapLightAdd(MapLight *light, const MapLightRecord &record) {
  ASSERT(light);
  uint32_t index = light->records.Add(record);
  HGrLight handle = nullptr;
  // Graphics objects exist only in the interactive context.
  if (PropIsInteractive()) {
    uint8_t rgb[3];
    ColorRgb(record, rgb);
    handle = GrLightCreate(GR_LIGHT_OMNI, rgb, record.intensity);
  }
  // A null handle is added too: it keeps the arrays the same length, and MapLightApply returns
  // early on it.
  light->lights.Add(handle);
  MapLightApply(light, index);
  return index;
}

void MapLightApply(MapLight *light, uint32_t index) {
  ASSERT(light);
  const MapLightRecord &record = light->records[index];
  HGrLight handle = light->lights[index];
  if (!handle)
    return;
  uint8_t rgb[3];
  ColorRgb(record, rgb);
  GrLightSetDiffuse(handle, rgb, record.intensity);
  GrLightSetPosition(handle, record.pos, false);
  GrLightSetRange(handle, record.falloffStart, record.falloffEnd);
}

bool MapLightLoad(MapLight *light, uint32_t bytes, const void *data) {
  ASSERT(light);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  if (!p || bytes < HEADER_BYTES || memcmp(p, "LITE", 4) || p[4] != MAP_LIGHT_VERSION)
    return false;
  uint32_t count = ByteGetLe16(p + 5);
  // Bytes after the last record are accepted; two records need at least 7 + 48 = 55.
  if ((uint64_t)count * RECORD_BYTES > bytes - HEADER_BYTES)
    return false;
  const uint8_t *record = p + HEADER_BYTES;
  for (uint32_t i = 0; i < count; ++i, record += RECORD_BYTES) {
    MapLightRecord r;
    // Positions are signed, the two falloffs below unsigned.
    for (uint32_t k = 0; k < 3; ++k)
      r.pos[k] = (float)(int32_t)ByteGetLe32(record + 4 * k);
    r.falloffStart = (float)ByteGetLe32(record + 12);
    r.falloffEnd = (float)ByteGetLe32(record + 16);
    r.color[0] = record[20];
    r.color[1] = record[21];
    r.color[2] = record[22];
    r.color[3] = 0;
    // Byte 128 gives 0, byte 255 gives 29.765625.
    r.intensity = (float)record[23] * INTENSITY_SCALE + INTENSITY_BASE;
    MapLightAdd(light, r);
  }
  return true;
}
