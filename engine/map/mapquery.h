// What the map's queries ask of the props and of the line-of-sight data.
// Until those modules live on the map, these procedures stand in for them;
// without them no prop and no sight blocker is ever hit.
//
// Threads: the thread that owns the map.
#pragma once

#include <cstdint>

struct MapPropQueryProcs {
  // Altitude of layer `layer` of prop `propIndex` near point {x, y, ground
  // altitude}, searching up to maxDist; false when the layer is not there.
  bool (*queryAltitude)(uint32_t propIndex, uint32_t layer, const float point[3], float maxDist,
                        float *altitude);
  // The walkable layers along a ray within *distance: the nearest hit
  // shortens *distance; layers count from 1.
  bool (*intersectLayers)(const float origin[3], const float direction[3], float *distance,
                          uint32_t *propIndex, uint32_t *layer);
  // Index of the prop with that id; false for none.
  bool (*findById)(uint32_t propId, uint32_t *propIndex);
  // The file flags of the prop's model; false while it has none.
  bool (*getModelFileFlags)(uint32_t propIndex, uint32_t *flags);
  uint32_t (*getCount)();
  // Picking: the bounds with a copy of the distance, then the drawn models,
  // which shorten *distance on a hit.
  bool (*intersectBounds)(uint32_t propIndex, const float origin[3], const float direction[3],
                          float distance);
  bool (*intersectModels)(uint32_t propIndex, const float origin[3], const float direction[3],
                          float *distance);
  const char16_t *(*getName)(uint32_t propIndex);
};

struct MapSightQueryProcs {
  // Whether the sight data blocks from -> to; *fraction as MapQueryLineOfSight.
  bool (*queryLineOfSight)(const float from[3], const float to[3], uint32_t flags,
                           float *fraction, float radius);
};

// Null puts back the defaults: the map's own props, which mapqueryprops.cpp
// installs when it is linked in. Returns the previous one.
const MapPropQueryProcs *MapSetPropQueryProcs(const MapPropQueryProcs *procs);
// The props module's answers, which null restores (start-up installs them).
const MapPropQueryProcs *MapDefaultPropQueryProcs();
void MapSetDefaultPropQueryProcs(const MapPropQueryProcs *procs);
void MapSetSightQueryProcs(const MapSightQueryProcs *procs);

// ---------------------------------------------------------------------------
// Internal to the queries (mapqueryterrain.cpp)

namespace ITerrain {
struct CTerrain;
}

// The flags of the tile id at the grid point nearest a world point; false
// off the terrain.
bool MapQueryTileFlags(ITerrain::CTerrain *terrain, const float world[2], uint32_t *flags);
