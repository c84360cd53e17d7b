// The segment BSP of one path map while it is built: where a new segment
// touches, crosses or lies on top of the segments inserted before it, so
// that the trapezoidal map only ever receives non-crossing sub-segments.
//
// Threads: the thread building the path map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/pool.h"

// A segment as the builder stores it: start is the upper end, (dx, dy) =
// end - start.
struct PathBspSegment {
  double startX, startY;
  double endX, endY;
  double dx, dy;
  uint32_t portal;  // 1 for a portal segment
};

namespace IPath {

// A stored segment, whole; the right child holds segments lying where
// s(p) = (p.x - start.x) * dy - (p.y - start.y) * dx < 0, the left child
// those where s > 0.
struct BspNode {
  PathBspSegment segment;
  BspNode *child[2];  // BSP_RIGHT, BSP_LEFT
};

// A point of a segment: t along it, and whether it is a new vertex (a
// proper crossing or an end that touches nothing).
struct SplitItem {
  double t;
  uint32_t newVertex;
};

// A stretch of the new segment that earlier collinear segments cover.
struct RangeEntry {
  double start;
  double end;
};

}  // namespace IPath

constexpr uint32_t BSP_RIGHT = 0;
constexpr uint32_t BSP_LEFT = 1;

struct PathBsp {
  uint32_t mapIndex;
  IPath::BspNode *root;
  CPool nodePool;
  TArray<IPath::BspNode *> stack;
  TArray<IPath::BspNode **> slots;  // empty child slots the insertion reached
  TArray<IPath::SplitItem> work;
  TArray<IPath::RangeEntry> ranges;  // sorted, disjoint
};

PathBsp *PathBspCreate(uint32_t mapIndex);

// Computes in *splits the points of segment against every earlier segment,
// ordered by t from the first to the last uncovered point, and stores the
// segment clipped to them (also returned in *clipped). When earlier
// collinear segments cover the whole segment, *splits is empty, *clipped is
// the segment and nothing is stored.
void PathBspInsert(PathBsp *bsp, const PathBspSegment &segment, PathBspSegment *clipped,
                   TArray<IPath::SplitItem> *splits);

// Frees every node and list; a null BSP is allowed.
void PathBspDestroy(PathBsp *bsp);
