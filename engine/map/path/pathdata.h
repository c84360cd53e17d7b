// The loaded path maps of one map: per walkable surface (the ground, map 0,
// and every walkable layer of a prop, maps 1 and up) a trapezoidal
// decomposition of the free space, the query graph that locates the
// trapezoid under a point, and the portals that join trapezoids of
// different maps. Read from the Bloated Path chunk; never changed after.
//
// Coordinates are world units, y growing toward the top of the map.
//
// Threads: the thread that owns the map; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/rtl/array.h"
#include "base/rtl/refcount.h"
#include "engine/map/services/msprogress.h"

struct PathState;

// ---------------------------------------------------------------------------
// Records

struct PathPoint2 {
  float x;
  float y;
};

struct PathTrapezoid {
  uint32_t id;                // over all maps, in import order; indexes search scratch
  PathTrapezoid *above[2];    // sharing the top edge; [1] only when two do
  PathTrapezoid *below[2];    // sharing the bottom edge
  uint16_t portalLeft;        // into the map's portals; PATH_PORTAL_NONE
  uint16_t portalRight;
  float topLeftX;
  float topRightX;
  float topY;
  float bottomLeftX;
  float bottomRightX;
  float bottomY;
};

constexpr uint16_t PATH_PORTAL_NONE = 0xFFFF;

enum : uint32_t {
  X_NODE = 0,
  Y_NODE = 1,
  SINK_NODE = 2,
};

// Every node of the query graph starts with these; ids are 1-based over all
// maps (a map's X nodes, then its Y nodes, then its sinks).
struct PathQueryNode {
  uint32_t type;
  uint32_t id;
};

// A point goes left when (p.y - y) dx - (p.x - x) dy <= 0. Segments are
// stored top end first, so dy <= 0.
struct PathXNode : PathQueryNode {
  float x;
  float y;
  float dx;
  float dy;
  PathQueryNode *left;
  PathQueryNode *right;
};

// A point goes above when y < p.y, or y == p.y and x <= p.x.
struct PathYNode : PathQueryNode {
  float x;
  float y;
  PathQueryNode *above;
  PathQueryNode *below;
};

struct PathSinkNode : PathQueryNode {
  PathTrapezoid *trapezoid;
};

struct PathPortal {
  uint16_t ownMap;
  uint16_t linkMap;
  uint8_t flags;                 // PATH_PORTAL_FLAG_*
  PathPortal *pair;              // the portal of linkMap with the same id, or null
  uint32_t trapezoidCount;
  PathTrapezoid *const *first;  // the run in portalTraps, highest top edge first
};

enum : uint8_t {
  PATH_PORTAL_FLAG_SIDE1 = 0x2,
  PATH_PORTAL_FLAG_SIDE2 = 0x4,  // alone: this half of a split portal is never crossed
};

struct PathMap {
  uint32_t propIndex;  // 0xFFFFFFFF for map 0
  uint32_t propLayer;  // ordinal among the maps of one prop
  void *block;         // holds every array below but the vertices
  int32_t seedPointCount;
  PathPoint2 *seedPoints;
  uint32_t trapezoidCount;
  PathTrapezoid *trapezoids;
  uint32_t sinkNodeCount;
  PathSinkNode *sinkNodes;
  uint32_t xNodeCount;
  PathXNode *xNodes;
  uint32_t yNodeCount;
  PathYNode *yNodes;
  int32_t portalTrapCount;
  PathTrapezoid **portalTraps;
  int32_t portalCount;
  PathPortal *portals;
  PathQueryNode *root;
};

// Circular obstacles bucketed in cells of PATH_OBSTACLE_CELL units; row 0
// is the top row (at maxY).
struct PathObstacle {
  float x;
  float y;
  float radius;
};

struct PathObstacleCell {
  uint32_t count;
  uint32_t first;  // into obstacles
};

struct PathObstacleGrid {
  uint32_t columns;
  uint32_t rows;
  TArray<PathObstacleCell> cells;  // row-major
  TArray<PathObstacle> obstacles;
};

constexpr float PATH_OBSTACLE_CELL = 1024.0f;

struct PathPropLayerEntry {
  uint32_t key;  // propLayer | propIndex << 16
  uint32_t map;
};

struct PathStaticData {
  CRefCount m_refCount;
  uint32_t guid[4];
  TArray<PathMap> map;
  PathObstacleGrid obstacles;
  TArray<PathPropLayerEntry> propLayers;
  std::unordered_map<uint32_t, uint32_t> propLayerHash;  // key -> map index
  TArray<PathPoint2> startPoints;  // only for a map created without path data
  uint32_t trapezoidTotal;
  uint32_t dataMismatch;  // the bloat built other data than the map's author
};

// ---------------------------------------------------------------------------
// Stored form

constexpr uint32_t PATH_CHUNK_MAGIC = 0xEEFE704C;
constexpr uint32_t PATH_CHUNK_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

// Stored node indices count within one map, by kind.
constexpr uint32_t FIRST_X_NODE_INDEX = 0;
constexpr uint32_t FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t FIRST_SINK_NODE_INDEX = 0x80000000;
constexpr uint32_t PATH_NODE_INDEX_NONE = 0xFFFFFFFF;

// ---------------------------------------------------------------------------
// Interface

PathStaticData *PathStaticDataCreate(const uint32_t guid[4]);
// The reference count must have come back to 0.
void PathStaticDataDestroy(PathStaticData *data);

// Reads a Bloated Path chunk into a new path state; null, with one log
// line and nothing kept, when the chunk is damaged. progress may be null.
PathState *PathDataImport(const uint32_t guid[4], uint32_t bytes, const void *data,
                          MsProgress *progress);

// Stored indices to references; null for PATH_NODE_INDEX_NONE or a trapezoid
// index of -1. The index must lie within the map's counts (the import checks
// stored indices before it resolves them).
PathQueryNode *PathDataResolveNode(const PathMap &pathMap, uint32_t index);
PathTrapezoid *PathDataResolveTrapezoid(const PathMap &pathMap, int32_t index);

// Sizes the search scratch of the state for its static data.
void PathDataSizeState(PathState *path);

// The obstacle grid's stored form; false when the data ends early or a
// cell's run leaves the obstacle array.
bool PathObstacleRead(const uint8_t **cursor, const uint8_t *end, PathObstacleGrid *grid);
// Whether the point lies strictly inside an obstacle; rect = {minX, minY,
// maxX, maxY} of the map.
bool PathObstacleContains(const PathObstacleGrid &grid, const float rect[4], const float point[2]);
// The fraction of the displacement at which a circle of moverRadius moving
// from start first touches an obstacle (0 when it overlaps one it moves
// toward), looking only at the grid cells inside bounds (world units);
// +infinity, centre +infinity and radius 0 when none.
float PathObstacleSweep(const PathObstacleGrid &grid, const float rect[4], const float start[2],
                        const float displacement[2], float moverRadius, const float bounds[4],
                        float center[2], float *radius);
