// The bridge's object: the library module, its interface, the agent shape
// and the mesh.
#pragma once

#include <cstdint>

#include "platform/pathengine/pathengine.h"

struct OsDll;

// Logs the library's errors and lets it go on.
struct PeErrorHandler : PeLibErrorHandler {};

struct PeObject {
  PeLibInterface *iface;  // null when the library or its entry is missing
  PeLibMesh *mesh;
  PeLibShape *shape;
  PeErrorHandler *errorHandler;
  PeLibEntry entry;
  OsDll *module;
};

void PeObjectCreate(PeObject *object, const char16_t *folder);
// True with no bytes or no library (no mesh); else whether a mesh was made.
bool PeObjectLoadMesh(PeObject *object, uint32_t bytes, const void *data);
void PeObjectDestroy(PeObject *object);
// The library's position of the map point (rounded; height 50,000). A
// point that is not a number or lies beyond the mesh's range is off the
// mesh (cell -1).
PeLibPosition PeObjectPosition(PeObject *object, float x, float y);
// Up to maxCount corners {x, y} of the shortest path; the count written.
uint32_t PeObjectFindPath(PeObject *object, const float start[2], const float goal[2], bool smooth,
                          uint32_t maxCount, float (*points)[2]);
