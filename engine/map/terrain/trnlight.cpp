// Corner light intensity, for the bake of the Bloated data and for the Light
// task's recomputation of a chunk.
#include "engine/map/terrain/trnlight.h"

#include <cmath>

#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"

uint8_t TrnCornerIntensity(float hC, float hL, float hR, float hU, float hD, float lx, float lz) {
  // Four triangles around the corner; each normal is unit((C - B) x (A - B)).
  struct V {
    float x, y, z;
  };
  auto normal = [](V a, V b, V c) {
    V u{c.x - b.x, c.y - b.y, c.z - b.z}, v{a.x - b.x, a.y - b.y, a.z - b.z};
    V n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float len = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(len > 0.0f) || !std::isfinite(len))
      return V{0, 0, 0};
    return V{n.x / len, n.y / len, n.z / len};
  };
  V p0{0, -96, hU}, p1{-96, 0, hL}, p2{0, 0, hC}, p3{96, 0, hR}, p4{0, 96, hD};
  V a = normal(p0, p2, p1), b = normal(p0, p3, p2), c = normal(p1, p2, p4), d = normal(p2, p3, p4);
  V n{a.x + b.x + c.x + d.x, a.y + b.y + c.y + d.y, a.z + b.z + c.z + d.z};
  float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
  // Heights from a file may be anything; a corner without a normal is dark.
  if (!(len2 >= 1e-12f) || !std::isfinite(len2))
    return 0;
  float r = len2;
  MathRecipSqrt(&r);
  float dot = (n.x * r) * lx + (n.z * r) * lz;
  dot = dot < 0.0f ? 0.0f : dot > 1.0f ? 1.0f : dot;
  float q = 1.0f - dot;
  return (uint8_t)MathRoundToUnsigned(255.0f * (1.0f - q * q * q * q));
}


void TrnIntensityUpdate(ITerrain::CTerrain *terrain, const uint32_t rect[4]) {
  TrnMap &map = terrain->mapMgr;
  float lx = cosf(terrain->texturing.lightAngle), lz = terrain->texturing.lightDirZ;
  uint32_t w = map.dimX + 1, h = map.dimY + 1;
  uint32_t x1 = rect[2] < w ? rect[2] : w, y1 = rect[3] < h ? rect[3] : h;
  auto at = [&](uint32_t x, uint32_t y) { return map.heights.At(x, y); };
  for (uint32_t y = rect[1]; y < y1; ++y)
    for (uint32_t x = rect[0]; x < x1; ++x) {
      float c = at(x, y);
      map.intensity.At(x, y) =
          TrnCornerIntensity(c, x ? at(x - 1, y) : c, x + 1 < w ? at(x + 1, y) : c,
                             y ? at(x, y - 1) : c, y + 1 < h ? at(x, y + 1) : c, lx, lz);
    }
}
