// Zones: records shared by the zone units (store, polygon trees, coverage).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// The zones' coverage bitmaps count in cells of this many units.
constexpr int32_t ZONE_COVERAGE_CELL = 192;

// Coverage codes, two bits per cell.
enum {
  ZONE_COVERAGE_OUTSIDE = 0,
  ZONE_COVERAGE_BOUNDARY = 1,
  ZONE_COVERAGE_INSIDE = 3,
};

// One edge of a zone polygon's tree: a point of the edge's line and its
// (unnormalised) direction. The front side s(P) > 0 is the zone's inside.
struct ZoneBspNode {
  float x;
  float y;
  float dx;
  float dy;
  int32_t front;  // -1: none
  int32_t back;   // -1: none
};

struct ZoneSegment {
  float x;
  float y;
  float dx;
  float dy;
};

struct ZoneSegmentEntry {
  int32_t node;
  ZoneSegment segment;
};

struct ZoneVertex {
  float x;
  float y;
};

struct ZoneDef;

namespace IZones {
struct Zone {
  int32_t coverageOffset = -1;       // first byte in the store's coverage bytes
  int32_t coverageRect[4] = {};      // x0, y0, x1, y1 in coverage cells
  int32_t bspRoot = -1;              // in the store's node array
  ZoneDef *def = nullptr;
  int32_t seed = 0;
  float refAltitude = 0;
  uint32_t vertexCount = 0;
  uint32_t firstVertex = 0;          // in the store's vertex array
};
}  // namespace IZones

struct ZoneStore {
  TArray<uint8_t> m_coverage{0x4000};
  TArray<ZoneBspNode> m_nodes{0x4000};
  TArray<uint32_t> m_nodeStack{64};
  TArray<ZoneSegmentEntry> m_segmentStack{12};
  TArray<ZoneVertex> m_vertices{0x4000};
  float m_rect[4] = {};  // the map rectangle x0, y0, x1, y1
};

//-----------------------------------------------------------------------------
// Polygon trees (znzonebsp)

// Builds the zone's tree from its vertices; the same polygon always gives the
// same tree.
void ZnBspBuild(ZoneStore *store, IZones::Zone *zone);
bool ZnBspPointInside(const ZoneStore *store, const IZones::Zone *zone, const float point[2]);
// True when no edge line of the tree the walk meets lies within `radius` of
// the centre; the distance is to the whole line, so the test errs on the
// side of "outside".
bool ZnBspDiscInside(ZoneStore *store, const IZones::Zone *zone, const float centre[2], float radius);
// Whether any part and whether every part of the segment lies inside.
void ZnBspSegmentTest(ZoneStore *store, const IZones::Zone *zone, const ZoneSegment &segment,
                      bool *anyInside, bool *allInside);

//-----------------------------------------------------------------------------
// Coverage (znzone)

// Appends the zone's bitmap, clipped to the store's map rectangle, to the
// coverage bytes and sets the zone's offset and rectangle.
void ZnCoverageBuild(ZoneStore *store, IZones::Zone *zone);
// The code of a level-`level` placement chunk (x, y): 0 outside, 1 partly
// inside or cut by the coverage rectangle, 3 wholly inside.
uint32_t ZnChunkCoverage(const ZoneStore *store, const IZones::Zone *zone, uint32_t level, int32_t x,
                         int32_t y);
