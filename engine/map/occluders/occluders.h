// Occluders of a map: hand-placed convex quadrilaterals (walls, cliffs,
// buildings) behind which the graphics core culls. The map asks each frame
// for the ones near the eye; a ball tree over their centroids keeps that
// query to the occluders round the camera. The chunk has no bloat step: it
// is stored in one form at every stage.
//
// Threads: the thread that owns the map; the query may rebuild the tree.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;  // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
// The graphics core reads four points an occluder.
constexpr uint32_t OCCLUDER_POINTS = 4;
constexpr float OCCLUDERS_NEAR_RADIUS = 20000.0f;

struct OccluderPoint {
  float x, y, z;
};

struct Occluder {
  uint32_t value;  // from the file, not read
  TArray<OccluderPoint> points{21};
  float centroid[3];
  HHandle debugModel;
};

struct OccluderNode {
  Occluder *m_planes[2];
  float radii[2];
  OccluderNode *children[2];
};

struct Occluders {
  TArray<Occluder *> occluders{64};
  OccluderNode root;
  uint32_t treeStale;
  uint32_t debugRender;  // nothing in this program sets it
};

// ---------------------------------------------------------------------------
// Chunk handlers

Occluders *OccludersCreate();
// Null when the chunk is short or malformed. Records with other than four
// points are stepped over.
Occluders *OccludersLoad(uint32_t bytes, const void *data);
// Null is allowed.
void OccludersDestroy(Occluders *set);

// ---------------------------------------------------------------------------
// Building and queries

void OccludersAdd(Occluders *set, const OccluderPoint *points, uint32_t count, uint32_t value);
// Appends the points of every occluder whose centroid lies within 20,000
// units of point, in tree order; count is the number of occluders.
void OccludersGetNear(Occluders *set, const float point[3], TArray<float> *points,
                      uint32_t *count);
// Appends each occluder's debug model while the debug switch is on.
void OccludersCollectDebug(const Occluders *set, TArray<HHandle> *models);
// Occlusion planes are not drawn in this build: logs why.
void OccludersDebugRequest(Occluders *set);
