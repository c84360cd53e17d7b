// The input records of the path map build: the points that the collision
// outlines, the props and the terrain outline hand to it.
#pragma once

#include <cstdint>

// A point of a pathing outline. Consecutive points of one map form
// segments unless PATH_POINT_LAST ends the run.
struct PathPoint {
  float x, y, z;
  uint32_t map;
  uint32_t flags;     // PATH_POINT_*
  uint16_t portalId;  // of a passage (PATH_POINT_PORTAL)
  uint16_t linkMap;
};

enum : uint32_t {
  PATH_POINT_SEED = 0x1,    // a seed of its map, not a segment end
  PATH_POINT_LAST = 0x2,    // no segment to the next point
  PATH_POINT_PORTAL = 0x4,  // the segment to the next point is a passage
  PATH_POINT_SIDE1 = 0x8,
  PATH_POINT_SIDE2 = 0x10,
};

// A portal end point.
struct PathPortalPoint {
  float x, y;
};

// A wall of the path map build, stored top end first (greater y, then
// greater x).
struct PathSegment {
  double start[2];
  double end[2];
  double vector[2];
  uint16_t map;
  int16_t portal;  // index among the map's portal inputs; -1 none
};
