// Terrain light intensity: the diffuse light of every tile corner from the
// surface normal and the terrain's fixed light direction, baked into the
// Bloated data and recomputed per chunk by the Light task.
#pragma once

#include <cstdint>

namespace ITerrain {
struct CTerrain;
}

// The intensity (0-255) of a corner of height hC whose axis neighbours are
// hL (x - 1), hR (x + 1), hU (y - 1) and hD (y + 1), for the light
// direction (lx, 0, lz).
uint8_t TrnCornerIntensity(float hC, float hL, float hR, float hU, float hD, float lx, float lz);
// Recomputes the intensity grid over the corners [x0, x1) x [y0, y1) of
// rect from the height grid; neighbours outside the grid read hC.
void TrnIntensityUpdate(ITerrain::CTerrain *terrain, const uint32_t rect[4]);
