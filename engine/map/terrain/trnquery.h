// Questions asked of the terrain's surface: the altitude of the highest
// ground under a disc, on the full-resolution grid or on the triangles the
// terrain draws.
//
// Altitudes grow downwards: a smaller z is higher ground. Flag bit 0 of the
// terrain makes z = 0 a floor that nothing lies below.
//
// Threads: the thread that owns and updates the terrain; no locks.
#pragma once

#include <cstdint>

namespace ITerrain {
struct CTerrain;
}

struct TrnCircle {
  float x, y;
  float radius;  // at least 0; anything below 1 is taken as 1
};

// ---------------------------------------------------------------------------
// Altitude

// The highest ground over the disc and, when asked, the mean normal there.
// 1 when some terrain triangle touches the disc; 0 (altitude 0, normal left
// as it is) when the disc lies outside the terrain or only touches its edge.
int32_t TrnQueryAltitude(ITerrain::CTerrain *terrain, const TrnCircle &circle, float *altitude,
                         float normal[3]);
// As TrnQueryAltitude, over each chunk's current triangulation; chunks that
// do not exist answer from the grid. May run update passes.
int32_t TrnQueryMeshAltitude(ITerrain::CTerrain *terrain, const TrnCircle &circle,
                             float *altitude);

// The tiles and chunks under the disc's bounding square, each {left, top,
// right, bottom} with the right and bottom ends exclusive; false when the
// square misses the terrain or only touches its edge.
bool TrnCircleTileRect(const ITerrain::CTerrain *terrain, const TrnCircle &circle,
                       uint32_t tiles[4], uint32_t chunks[4]);

constexpr uint32_t TRN_ALT_WANT_ALTITUDE = 1;
constexpr uint32_t TRN_ALT_WANT_NORMAL = 2;
// One triangle against the disc of the given radius round the origin (the
// points are relative to the disc centre). With TRN_ALT_WANT_ALTITUDE it
// lowers *altitude to the triangle's highest z over the disc, with
// TRN_ALT_WANT_NORMAL it adds the triangle's normal; without either it only
// tells whether they overlap.
bool TrnAltTriangle(const float a[3], const float b[3], const float c[3], float radius,
                    uint32_t want, float *altitude, float normal[3]);
