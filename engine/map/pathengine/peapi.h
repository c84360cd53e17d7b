// The bridge to the external path-finding library. A map whose PathEngine
// chunk carries a mesh asks the library for altitudes, paths and walks in
// place of its own path maps. The library is a shared object in the
// program's folder; without it, or without a mesh, PeIsLoaded is false and
// the map's own path modules answer.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

#include "engine/map/path/pathapi.h"

struct PeObject;

// ---------------------------------------------------------------------------
// Chunk handlers

PeObject *PeCreate();
// Null when the library cannot load the mesh; no bytes, or no library, is a
// bridge without a mesh.
PeObject *PeLoad(uint32_t bytes, const void *data);
void PeDestroy(PeObject *object);  // null is allowed

// ---------------------------------------------------------------------------
// Queries: points written have path map 0 and no trapezoid.

bool PeIsLoaded(const PeObject *object);
// False, altitude 0, off the mesh. Altitudes grow downward.
bool PeQueryAltitude(PeObject *object, const PathPos &point, float *altitude);
// The first maxCount corners of the shortest path, the start among them.
// maxLength is not used.
void PeFindPath(PeObject *object, const PathPos &start, const PathPos &goal, bool smooth,
                float maxLength, uint32_t maxCount, uint32_t *count, PathPos *points);
// Walks the displacement {dx, dy}: where a wall stops it, the point on the
// wall, then (unless stop) the rest of the way slid along the wall.
void PeTraceDirection(PeObject *object, const PathPos &start, const float displacement[2],
                      bool stop, uint32_t maxCount, uint32_t *count, PathPos *points);

// ---------------------------------------------------------------------------
// Seam: the folder the library is looked for in; null for the program's.

void PeSetFolder(const char16_t *folder);
