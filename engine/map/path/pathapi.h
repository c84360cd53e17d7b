// The path state of a loaded map and the calls the map object makes on it:
// lifetime, location and path queries, prop layers and their blocking.
//
// Positions are PathPos: map 0 is the ground, every other map a walkable
// layer of a prop.
//
// Threads: the thread that owns the map. A path state's scratch makes every
// query non-reentrant; nothing is locked.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/pool.h"
#include "base/services/idcache.h"
#include "engine/map/path/pathdata.h"

// ---------------------------------------------------------------------------
// Records

struct PathPos {
  float x;
  float y;
  uint32_t map;
  PathTrapezoid *trapezoid;  // null until located
};

// One portal passed by the funnel.
struct PathCrossing {
  float x;   // upper end of the portal segment
  float y;
  float dx;  // to the lower end
  float dy;
  uint32_t map;  // the map entered
  PathTrapezoid *trapezoid;
};

namespace IPath {

// One per trapezoid; it belongs to the last search when its stamp is the
// path state's searchStamp, and is stale otherwise.
struct PathNode {
  uint32_t stamp;
  uint32_t closed;  // 0 while open, else its place in the order of expansion from 1
  float g;          // route length from the start to entry
  uint32_t linked;  // in the open list
  float priority;   // -(g + h): the greatest is expanded first
  float h;          // the estimate from entry's trapezoid to the goal
  PathPos entry;
  PathNode *parent;  // after a successful search: the next node toward the goal
};

// An entry of the open list: the node's priority kept beside its
// trapezoid's id (which indexes the nodes).
struct PathOpen {
  float priority;
  uint32_t id;
};

}  // namespace IPath

enum : uint32_t {
  PATH_MAP_BLOCKED = 0x1,
};

struct PathState {
  PathStaticData *staticData;
  TArray<uint32_t> mapFlags{16};             // PATH_MAP_*, per map
  CIdCache nodeCache;                        // query nodes one location visited
  TArray<IPath::PathOpen> openList{64};      // heap on priority, greatest on top
  TArray<IPath::PathNode> nodeStore{64};     // per trapezoid id, the nodes of the searches
  uint32_t searchStamp;                      // of the last search's nodes
  TArray<IPath::PathNode *> nodeList{64};    // reached by this search
  uint32_t perturbCounter;
  TArray<PathCrossing> crossings{10};
  TArray<PathQueryNode *> queryStack{64};
  TArray<uint8_t> trapezoidBytes{64};
  HHandle debugModel;  // HGrModel of the wall model; null when not shown
};

// What the path code asks of the map above it; installed by the map.
struct PathMapProcs {
  int32_t (*getId)();              // the mission id, for messages
  void (*getRect)(float rect[4]);  // minX, minY, maxX, maxY
};

void PathSetMapProcs(const PathMapProcs *procs);  // null: id 0, rectangle 0
// The altitude (z) of the ground or walkable layer at x, y nearest to
// referenceZ, for the debug model; installed by the map.
typedef float (*PathAltitudeProc)(float x, float y, float referenceZ);
void PathSetAltitudeProc(PathAltitudeProc proc);
int32_t PathMapGetId();
void PathMapGetRect(float rect[4]);
float PathMapQueryAltitude(float x, float y, float referenceZ);  // 0 without a hook

// ---------------------------------------------------------------------------
// Lifetime

// A state without path maps, keeping startCount start points.
PathState *PathCreate(const uint32_t guid[4], uint32_t startCount, const PathPoint2 *startPoints);
// The Bloated Path chunk; null when it is damaged.
PathState *PathImport(const uint32_t guid[4], uint32_t bloatDataLength, const void *bloatData,
                      MsProgress *progress);
// Writes the Bloated chunk of the Stripped data to buffer (PathDataBloat);
// false when the Stripped data is damaged.
bool PathBloat(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
               uint32_t stripDataLength, const void *stripData, void *terrain, void *props,
               void *zones, void *collision, MsProgress *progress, TArray<uint8_t> *buffer);
void PathDestroy(PathState *path);
// False when the path maps built here differ from those of the map's author.
bool PathIsDataCurrent(const PathState *path);

// ---------------------------------------------------------------------------
// Queries

// Up to maxCount points from start (not written) toward goal, at most
// maxDistance long.
void PathFindPath(PathState *path, const PathPos &start, const PathPos &goal, float maxDistance,
                  uint32_t maxCount, uint32_t *pathCount, PathPos *pathArray);
// Walks along a unit direction; stopAtFirstBlock ends at the first wall,
// else the walk slides along walls for the rest of the length.
void PathTraceDirection(PathState *path, const PathPos &start, const float direction[2],
                        float length, bool stopAtFirstBlock, uint32_t maxCount,
                        uint32_t *pathCount, PathPos *pathArray);
// The obstacle sweep of the static data's obstacle grid (PathObstacleSweep).
float PathQueryObstacle(const PathState *path, const float rect[4], const float start[2],
                        const float displacement[2], float moverRadius, const float bounds[4],
                        float obstacleCenter[2], float *obstacleRadius);
// On the point's path map itself (not only near it) and inside no obstacle.
bool PathIsOnPath(PathState *path, const float rect[4], const PathPos &point);
// On the point's path map or within 50 units of it.
bool PathHasPathAt(PathState *path, const PathPos &point);
// The prop and layer of a map (0xFFFFFFFF both for map 0); false, with a
// log line, for a map index beyond the maps.
bool PathGetProp(const PathState *path, uint32_t map, uint32_t *propIndex, uint32_t *propLayer);
// The map of a prop's walkable layer; 0 when it has none.
uint32_t PathFindMapForProp(const PathState *path, uint32_t propIndex, uint32_t propLayer);
// One byte a tile over the map rectangle (rows from its top), 1 where path
// map 0 does not reach and 0 where it does.
void PathBuildTileMap(const PathState *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap);
// The debug wall model: the outline of path map 0 as walls 200 units high
// about the ground, and a cylinder for each obstacle, in one ARGB colour.
// Toggling builds it when there is none, else destroys it; showing it while
// it exists only changes its colour.
void PathToggleDebugModel(PathState *path, uint32_t color);
void PathBuildDebugModel(PathState *path, bool show, uint32_t color);
// Appends the model's handle to the map's render list when it is shown.
void PathAddDebugModel(const PathState *path, TArray<HHandle> *models);
// A blocked map is never entered through a portal.
void PathBlockMap(PathState *path, uint32_t map);
void PathUnblockMap(PathState *path, uint32_t map);
