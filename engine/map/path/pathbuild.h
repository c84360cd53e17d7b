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

// Builds one path map from its walls, portal inputs and seeds and appends
// its ten stored sub-chunks; linkHash carries the portal extents of the
// maps built before (PathDataBuildMaps owns it). False, with a log line,
// when the map cannot be built.
bool PathBuildMap(uint32_t mapIndex, const PathSegment *segments, uint32_t segmentCount,
                  const PathPortalInput *portals, uint32_t portalCount, const PathSeed *seeds,
                  uint32_t seedCount, MsProgress *progress, void *linkHash,
                  TArray<uint8_t> *out);
// Every path map of the input in map order, preceded by their u32 count;
// fails when one fails or fewer than expectedMaps are built.
bool PathDataBuildMaps(uint32_t expectedMaps, const PathBuildInput &input, MsProgress *progress,
                       TArray<uint8_t> *out);
