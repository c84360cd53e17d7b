// The map's collision outlines: polygons in the ground plane whose edges
// become walls of the path map, some of them one-sided passages. A loaded
// map keeps an empty object; the polygons are read only while a map is
// bloated, for the path map build.
//
// Threads: the thread that owns the map or runs the conversion.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathpoint.h"

constexpr uint32_t COLL_SIGNATURE = 0xFA9A8550;
constexpr uint32_t COLL_VERSION = 0;
constexpr uint32_t COLL_HEADER_BYTES = 9;
constexpr uint32_t COLL_VERTEX_BYTES = 9;

enum : uint32_t {
  COLL_VERTEX_PASSAGE1 = 0x1,  // the edge to the next vertex is a one-sided passage
  COLL_VERTEX_PASSAGE2 = 0x2,  // the same, facing the other way
};

struct CollVertex {
  float x;
  float y;
  uint32_t flags;  // COLL_VERTEX_*
};

struct CollPolygon {
  uint32_t index;
  uint32_t vertexCount;
  CollVertex *vertices;  // into MapCollision::vertices, which never grows
  uint32_t one;
};

struct MapCollision {
  TArray<CollPolygon *> polygons{64};
  TArray<CollVertex> vertices{21};
};

MapCollision *CollCreate();
// parse 0: an empty object whatever the data (a loaded map needs no
// polygons). parse 1: the polygons; null, with a log line, when the chunk
// is damaged.
MapCollision *CollLoad(uint32_t bytes, const void *data, uint32_t parse);
void CollDestroy(MapCollision *collision);

// Appends the outlines as path-build points of map 0 and the passages'
// end points in pairs. Nothing without a collision object.
void CollExportSegments(const MapCollision *collision, TArray<PathPoint> *points,
                        TArray<PathPortalPoint> *passagePoints);
