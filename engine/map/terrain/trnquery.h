// Questions asked of the terrain's surface: the altitude of the highest
// ground under a disc, on the full-resolution grid or on the triangles the
// terrain draws; rays, segments and lines over it; the triangles under a
// disc or a quadrilateral as a geoset for ground overlays; normals.
//
// Altitudes grow downwards: a smaller z is higher ground. Flag bit 0 of the
// terrain makes z = 0 a floor that nothing lies below.
//
// Threads: the thread that owns and updates the terrain; no locks.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

namespace ITerrain {
struct CTerrain;
}

struct TrnCircle {
  float x, y;
  float radius;  // at least 0; anything below 1 is taken as 1
};

// A point of a ground line or of a geoset's triangles, world units.
struct TrnVertex {
  float x, y, z;
};
static_assert(sizeof(TrnVertex) == 12);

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

// ---------------------------------------------------------------------------
// Rays and segments, on the full-resolution tiles

// The first ground (or floor) along a unit direction; distance is the longest
// ray wanted on entry (at most 40,000 counts) and the distance to the hit
// afterwards. Untouched without a hit.
bool TrnQueryRayIntersect(ITerrain::CTerrain *terrain, const float origin[3],
                          const float direction[3], float *distance);
// The fraction of the way from a to b at the first ground hit, 0 without one.
bool TrnQuerySegmentIntersect(ITerrain::CTerrain *terrain, const float a[3], const float b[3],
                              float *fraction);

// The polyline of the drawn ground under the 2D segment start -> end (only
// x and y are read), appended to points: where the segment enters the
// terrain, where it enters each triangle, and its end. Points closer than
// 0.1 to their successor are dropped. False when the segment misses the
// terrain; points then ends in (start.x, start.y, 0), (end.x, end.y, 0).
// May run update passes; line queries must not nest.
bool TrnQueryLine(ITerrain::CTerrain *terrain, const float start[3], const float end[3],
                  TArray<TrnVertex> *points);

// ---------------------------------------------------------------------------
// Geometry for ground overlays and normals

// The drawn triangles under the disc or the quadrilateral (corners clockwise,
// x right and y up) as a triangle-list geoset of positions. The caller keeps
// geoset and hash between calls: when the same triangles are collected
// again the geoset stays and *changed is 0; otherwise the old geoset is
// closed, a new one made and *changed is 1. Nothing under the shape (or
// radius 0) closes the geoset, leaving null, hash 0 and *changed 1. Shapes
// that collect too many triangles for 16-bit indices are cut short. May run
// update passes; geoset queries must not nest.
void TrnQueryCircleGeoset(ITerrain::CTerrain *terrain, const TrnCircle &circle, HHandle *geoset,
                          uint32_t *hash, uint32_t *changed);
void TrnQueryQuadGeoset(ITerrain::CTerrain *terrain, const float quad[4][2], HHandle *geoset,
                        uint32_t *hash, uint32_t *changed);
// The ground normal over the disc, weighted towards its centre; discs
// smaller than a tile take TrnQueryNormal at the centre. The disc must
// overlap the terrain.
void TrnQuerySmoothNormal(ITerrain::CTerrain *terrain, const TrnCircle &circle, float normal[3]);
// The normal of the full-resolution triangle under a point of the terrain
// (right and bottom edges excluded).
void TrnQueryNormal(ITerrain::CTerrain *terrain, const float point[2], float normal[3]);

// Frees the scratch of the line and geoset queries; the terrain's destroy
// calls them, and calling them twice does nothing.
void TrnLineScratchFree();
void TrnGeoScratchFree();

// ---------------------------------------------------------------------------
// Conversions

enum : uint32_t {
  TRN_ELEMENT_CHUNK = 0,
  TRN_ELEMENT_TILE = 1,
};
void TrnGetElementDims(float size[2], uint32_t element);
// The grid points as {0, 0, W + 1, H + 1}, ends exclusive.
void TrnGetGridRect(uint32_t rect[4], const ITerrain::CTerrain *terrain);
// The grid point nearest a world point; points up to half a tile outside
// map to the edge, farther ones give false.
bool TrnWorldToPoint(const ITerrain::CTerrain *terrain, const float world[2], int32_t point[2]);
// The grid points under a world rectangle {x0, y0, x1, y1} whose centre is
// snapped to the 96-unit lattice, clipped to the terrain and widened to the
// alignment (a power of two). centre and size, when given, receive the
// snapped centre point and the unclipped extent in points. False when
// nothing is left.
bool TrnQueryVertexRect(const ITerrain::CTerrain *terrain, const float worldRect[4],
                        uint32_t alignment, uint32_t rect[4], uint32_t centre[2],
                        uint32_t size[2]);
// True when the light map of the chunk under the point is at full light
// there; false off the terrain or before the chunk has a light map.
bool TrnQueryFullyLit(ITerrain::CTerrain *terrain, const float point[2]);
