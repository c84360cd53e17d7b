// Stripped Terrain chunks from outside (downloaded maps): bloated, and the
// result imported as a map load would, then queried as the game queries the
// ground (altitude, normals, rays and lines), where faults that the import
// lets through show up.
#include <cstddef>
#include <cstdint>

#include "base/rtl/byteorder.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnquery.h"

namespace {

void Query(CTerrain *terrain, float w, float h) {
  const float points[][2] = {{w / 2, h / 2}, {1, 1}, {w - 1, h - 1}, {w, 0}, {-500, h / 3}};
  float altitude, normal[3];
  for (const float *p : points) {
    TrnQueryAltitude(terrain, {p[0], p[1], 150}, &altitude, normal);
    TrnQueryNormal(terrain, p, normal);
    const float origin[3] = {p[0], p[1], -5000}, down[3] = {0.6f, 0, 0.8f};
    float distance = 20000;
    TrnQueryRayIntersect(terrain, origin, down, &distance);
  }
  const float start[3] = {-100, h / 2, 0}, end[3] = {w + 100, h / 3, 0};
  TArray<TrnVertex> line;
  TrnQueryLine(terrain, start, end, &line);
  const float a[3] = {0, 0, -3000}, b[3] = {w, h, 3000};
  float fraction;
  TrnQuerySegmentIntersect(terrain, a, b, &fraction);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0xFFFFFFFF)
    return 0;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  TArray<uint8_t> out;
  if (!TrnDataBloat((uint32_t)size, data, &progress, &out) || out.Count() < 21)
    return 0;
  uint32_t w = ByteGetLe32(out.Ptr() + 13), h = ByteGetLe32(out.Ptr() + 17);
  TrnRect rect{0, 0, 96.0f * (float)w, 96.0f * (float)h};
  MsProgressInit(&progress, nullptr, nullptr);
  if (CTerrain *terrain = TrnDataImport(rect, 0x8, out.Count(), out.Ptr(), u"a\0b\0", &progress)) {
    Query(terrain, rect.x1, rect.y1);
    TrnDestroy(terrain);
  }
  return 0;
}
