// Building the path maps of a map while it is bloated: the walls, seeds and
// portals gathered from the terrain, the collision outlines and the props,
// and the trapezoidal maps built from them.
//
// Threads: the thread converting the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathpoint.h"
#include "engine/map/services/msprogress.h"

struct MapCollision;

struct PathPortalInput {
  int16_t map;
  uint16_t linkMap;
  uint16_t portalId;
  uint8_t sides;  // 1 and 2: the side bits of the portal's points
};

struct PathSeed {
  double x, y;
  int16_t map;
};

struct PathBuildInput {
  TArray<PathSegment> segments{1024};
  TArray<PathPortalInput> portals{64};
  TArray<PathSeed> seeds{64};
  TArray<uint16_t> mapTable{64};  // the prop of each map index; entry 0 a placeholder
};

// Everything the build needs, in build order: the terrain outline (map 0,
// shuffled), then the collision outlines' and the props' walls in point
// order. rect = {minX, minY, maxX, maxY}. terrain, props and collision may
// be null. False, with a log line, when the input is unusable.
bool PathDataGather(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
                    uint32_t terrainSeedCount, const PathPortalPoint *terrainSeeds,
                    void *terrain, void *props, const MapCollision *collision,
                    MsProgress *progress, PathBuildInput *input);

// The terrain seeds, snapped to multiples of 4, as seeds of map 0; false when
// one lies outside +-131071.
bool PathDataAddTerrainSeeds(uint32_t count, const PathPortalPoint *seeds, PathBuildInput *input);
// Walks outline points: seeds, and a wall from each point to the next
// unless the point ends its run.
void PathDataAddPoints(const PathPoint *points, uint32_t count, PathBuildInput *input);
