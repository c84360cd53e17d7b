// The path state's lifetime and the thin query calls of the map object.
#include "engine/map/path/pathapi.h"

#include <cstring>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/path/pathbloat.h"
#include "engine/map/path/pathflood.h"
#include "engine/map/path/pathsearch.h"

namespace {

// Shared by all path states. Both are null until set, and the three calls below then fall back to
// id 0, an all-zero rectangle and height 0.
const PathMapProcs *s_mapProcs;
PathAltitudeProc s_altitudeProc;

}  // namespace

void PathSetMapProcs(const PathMapProcs *procs) { s_mapProcs = procs; }

void PathSetAltitudeProc(PathAltitudeProc proc) { s_altitudeProc = proc; }

int32_t PathMapGetId() { return s_mapProcs ? s_mapProcs->getId() : 0; }

void PathMapGetRect(float rect[4]) {
  if (s_mapProcs) {
    s_mapProcs->getRect(rect);
    return;
  }
  rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
}

float PathMapQueryAltitude(float x, float y, float referenceZ) {
  return s_altitudeProc ? s_altitudeProc(x, y, referenceZ) : 0.0f;
}

// The new state owns its static data, which PathDestroy frees with it. startPoints may be null
// when startCount is 0.
PathState *PathCreate(const uint32_t guid[4], uint32_t startCount, const PathPoint2 *startPoints) {
  ASSERT_MSG(!startCount || startPoints, "!startCount || startPoints");
  PathState *path = new PathState();
  path->staticData = PathStaticDataCreate(guid);
  path->staticData->startPoints.Append(startPoints, startCount);
  return path;
}

PathState *PathImport(const uint32_t guid[4], uint32_t bloatDataLength, const void *bloatData,
                      MsProgress *progress) {
  ASSERT_MSG(bloatData || !bloatDataLength, "bloatData || !bloatDataLength");
  return PathDataImport(guid, bloatDataLength, bloatData, progress);
}

bool PathBloat(uint32_t paramsVersion, const float rect[4], uint32_t paramsFlags,
               uint32_t stripDataLength, const void *stripData, void *terrain, void *props,
               void *zones, void *collision, MsProgress *progress, TArray<uint8_t> *buffer) {
  ASSERT_MSG(stripData || !stripDataLength, "stripData || !stripDataLength");
  ASSERT_MSG(buffer, "buffer");
  return PathDataBloat(paramsVersion, rect, paramsFlags, stripDataLength, stripData, terrain,
                       props, zones, collision, progress, buffer);
}

// The debug model call takes the whole state, so it comes while the static data still exists; the
// state itself goes last. Unlike CollDestroy, this does not accept null.
void PathDestroy(PathState *path) {
  ASSERT_MSG(path, "path");
  PathBuildDebugModel(path, false, 0);
  PathStaticDataDestroy(path->staticData);
  delete path;
}

bool PathIsDataCurrent(const PathState *path) { return !path->staticData->dataMismatch; }

void PathFindPath(PathState *path, const PathPos &start, const PathPos &goal, float maxDistance,
                  uint32_t maxCount, uint32_t *pathCount, PathPos *pathArray) {
  ASSERT_MSG(pathCount, "pathCount");
  ASSERT_MSG(pathArray, "pathArray");
  PathSearch(path, start, goal, maxDistance, maxCount, pathCount, pathArray);
}

void PathTraceDirection(PathState *path, const PathPos &start, const float direction[2],
                        float length, bool stopAtFirstBlock, uint32_t maxCount,
                        uint32_t *pathCount, PathPos *pathArray) {
  ASSERT_MSG(pathCount, "pathCount");
  ASSERT_MSG(pathArray, "pathArray");
  PathWalkDirection(path, start, direction, length, stopAtFirstBlock, maxCount, pathCount,
                    pathArray);
}

float PathQueryObstacle(const PathState *path, const float rect[4], const float start[2],
                        const float displacement[2], float moverRadius, const float bounds[4],
                        float obstacleCenter[2], float *obstacleRadius) {
  ASSERT_MSG(obstacleCenter, "obstacleCenter");
  ASSERT_MSG(obstacleRadius, "obstacleRadius");
  return PathObstacleSweep(path->staticData->obstacles, rect, start, displacement, moverRadius,
                           bounds, obstacleCenter, obstacleRadius);
}

// True where PathLocate gives back the very same x and y and no obstacle contains the point. The
// comparison is exact, so a located position that differs by the smallest amount counts as off the
// path.
bool PathIsOnPath(PathState *path, const float rect[4], const PathPos &point) {
  PathPos located;
  if (!PathLocate(path, point, &located))
    return false;
  if (located.x != point.x || located.y != point.y)
    return false;
  const float at[2] = {point.x, point.y};
  return !PathObstacleContains(path->staticData->obstacles, rect, at);
}

// Looser than PathIsOnPath: it is enough that PathLocate finds something, even at other
// coordinates, and obstacles are not tested.
bool PathHasPathAt(PathState *path, const PathPos &point) {
  PathPos located;
  return PathLocate(path, point, &located) != nullptr;
}

// On a miss both outputs become 0xFFFFFFFF, so a caller that ignores the result does not read
// stale values.
bool PathGetProp(const PathState *path, uint32_t map, uint32_t *propIndex, uint32_t *propLayer) {
  ASSERT_MSG(propIndex && propLayer, "propIndex && propLayer");
  const PathStaticData *data = path->staticData;
  // The index comes from positions the server sends: one beyond the maps is
  // a miss, reported, never a reason to stop.
  if (map >= data->map.Count()) {
    LogMsg(1, u"PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", (int32_t)map, data->guid[0],
           data->guid[1], data->guid[2], data->guid[3]);
    LogMsg(1, u"PathGetProp: mission=%d map=%d", PathMapGetId(), (int32_t)map);
    *propIndex = 0xFFFFFFFF;
    *propLayer = 0xFFFFFFFF;
    return false;
  }
  *propIndex = data->map[map].propIndex;
  *propLayer = data->map[map].propLayer;
  return true;
}

uint32_t PathFindMapForProp(const PathState *path, uint32_t propIndex, uint32_t propLayer) {
  const auto &hash = path->staticData->propLayerHash;
  // The key holds the layer in its low 16 bits and the index above them: index 3 with layer 5
  // gives 0x30005. A layer of 0x10000 or more would run into the index bits.
  auto found = hash.find(propLayer | propIndex << 16);
  // A miss gives 0, which is also the number of the first map, so the result alone cannot tell the
  // two apart.
  return found == hash.end() ? 0 : found->second;
}

// Counts the tiles on each axis from the map's rectangle, sets every tile to 1 and hands the array
// to PathMarkTileMap. If either axis has no tiles, the array is empty and marking is skipped.
void PathBuildTileMap(const PathState *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap) {
  ASSERT_MSG(tileDims, "tileDims");
  ASSERT_MSG(tileMap, "tileMap");
  float rect[4];
  PathMapGetRect(rect);
  for (uint32_t axis = 0; axis < 2; ++axis) {
    // rect holds the low x and y, then the high ones. A NaN here fails both comparisons below and
    // so gives 0 tiles as well.
    float tiles = (rect[axis + 2] - rect[axis]) / PATH_TILE_SIZE;
    // The rectangle comes from the map file: no tiles for one that is
    // inverted or too large to count.
    tileDims[axis] = tiles >= 0.0f && tiles <= 65536.0f ? MathRoundToUnsigned(tiles) : 0;
  }
  tileMap->SetCount(tileDims[0] * tileDims[1]);
  if (!tileMap->Count())
    return;
  memset(tileMap->Ptr(), 1, tileMap->Count());
  // Low x with high y: marking is given this corner, not the one the rectangle starts with.
  const float corner[2] = {rect[0], rect[3]};
  PathMarkTileMap(path, corner, tileDims, tileMap->Ptr());
}

// Sets one bit and leaves the map's other flags. Blocks are not counted: after two calls, a single
// PathUnblockMap clears the bit.
void PathBlockMap(PathState *path, uint32_t map) {
  ASSERT_MSG(map < path->mapFlags.Count(), "map < path.mapFlags.Count()");
  path->mapFlags[map] |= PATH_MAP_BLOCKED;
}

// Unblocking a map that is not blocked changes nothing.
void PathUnblockMap(PathState *path, uint32_t map) {
  ASSERT_MSG(map < path->mapFlags.Count(), "map < path.mapFlags.Count()");
  path->mapFlags[map] &= ~PATH_MAP_BLOCKED;
}
