// The map's spatial queries: which module answers, in which order, and the
// limits and conversions between their conventions. The algorithms belong
// to the terrain, the path maps, the props and the sight data.
#include "engine/map/mapquery.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/terrain/trnquery.h"

namespace {

using ITerrain::CTerrain;

// Compared with squared distances, so the points may lie about 0.000345 units apart.
constexpr float FLT_EPSILON_SQ = 1.1920929e-7f;  // below this two points are one
constexpr float RAY_LENGTH = 25000.0f;
// The walk toward a target goes this far past it, so that rounding cannot
// leave it just short.
constexpr float WALK_OVERSHOOT = 0.5f;
// The search may run this much beyond the caller's limit, but the returned distance is still
// capped just above that limit.
constexpr float DISTANCE_SEARCH_SLACK = 500.0f;
constexpr uint32_t DISTANCE_MAX_POINTS = 20;
// Up is negative z, so of two altitudes the smaller one is the higher.
const float UP[3] = {0.0f, 0.0f, -1.0f};

// s_props is the table the queries use. It follows s_defaultProps until MapSetPropQueryProcs
// installs another one.
const MapPropQueryProcs *s_defaultProps;
const MapPropQueryProcs *s_props;
const MapSightQueryProcs *s_sight;

// Takes the map from the current prop context, so each query needs that context to be set with a
// map in its slot.
MapData *Required() {
  MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  return map;
}

CTerrain *Terrain(MapData *map) {
  return static_cast<CTerrain *>(map->terrain);
}

PathState *Path(MapData *map) {
  return static_cast<PathState *>(map->path);
}

void SetUp(float normal[3]) {
  if (normal) {
    normal[0] = UP[0];
    normal[1] = UP[1];
    normal[2] = UP[2];
  }
}

float DistSq2(float ax, float ay, float bx, float by) {
  return (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
}

// The prop whose walkable layer a path map is; false for the ground and
// for maps the path data does not have.
bool PropOfMap(MapData *map, uint32_t pathMap, uint32_t *propIndex, uint32_t *layer) {
  PathState *path = Path(map);
  return pathMap != 0 && path && PathGetProp(path, pathMap, propIndex, layer);
}

}  // namespace

// Passing the returned pointer back later restores the earlier state; if it was null, that selects
// the defaults.
const MapPropQueryProcs *MapSetPropQueryProcs(const MapPropQueryProcs *procs) {
  const MapPropQueryProcs *previous = s_props;
  s_props = procs ? procs : s_defaultProps;
  return previous;
}

const MapPropQueryProcs *MapDefaultPropQueryProcs() {
  return s_defaultProps;
}

void MapSetDefaultPropQueryProcs(const MapPropQueryProcs *procs) {
  // This comparison must come before the default is replaced, as it tells whether the old default
  // is in use. Both start as null, so the first default installed takes effect at once, while a
  // table set by hand stays.
  if (s_props == s_defaultProps)
    s_props = procs;
  s_defaultProps = procs;
}

void MapSetSightQueryProcs(const MapSightQueryProcs *procs) {
  s_sight = procs;
}

// ---------------------------------------------------------------------------
// Altitude and ground

bool MapQueryAltitude(const PathPos &point, float radius, float *altitude, float normal[3]) {
  MapData *map = Required();
  // A loaded path engine answers alone: terrain and props are not asked, and the normal is plain
  // up.
  if (auto *pe = static_cast<PeObject *>(map->pathEngine); PeIsLoaded(pe)) {
    SetUp(normal);
    float found = 0.0f;
    bool ok = PeQueryAltitude(pe, point, &found);
    if (altitude)
      *altitude = ok ? found : 0.0f;
    return ok;
  }
  const MapParams &r = map->params;
  float x = point.x, y = point.y;
  // Written as a negated test so that a NaN coordinate, for which every comparison is false, is
  // reported as outside too.
  if (!(x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)) {
    if (!MapIsPlayback())
      LogMsg(2, u"MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)",
             (double)x, (double)y, point.map, (double)r.x0, (double)r.y0, (double)r.x1,
             (double)r.y1);
    // Outside points are moved one unit inside the edge, or less on a rectangle narrower than
    // that. With x from -1536 to 1536, a point at 2000 is looked up at 1535.
    float mx = std::min(r.x1 - r.x0, 1.0f), my = std::min(r.y1 - r.y0, 1.0f);
    x = std::min(std::max(x, r.x0 + mx), r.x1 - mx);
    y = std::min(std::max(y, r.y0 + my), r.y1 - my);
  }
  float ground = 0.0f;
  bool found = false;
  if (CTerrain *terrain = Terrain(map))
    found = TrnQueryAltitude(terrain, {x, y, radius}, &ground, normal) != 0;
  if (!found)
    ground = 0.0f;
  if (altitude)
    *altitude = ground;
  // On a prop the slope of the ground does not apply, so the normal becomes up. Without an
  // altitude pointer the prop is not asked and the result is that of the ground.
  if (point.map != 0) {
    SetUp(normal);
    if (altitude) {
      uint32_t prop, layer;
      float propAltitude;
      const float at[3] = {x, y, ground};
      // When the prop gives no answer the call fails, yet *altitude keeps the ground value set
      // above. Otherwise the higher surface wins, which is the minimum: ground -100 and prop -150
      // give -150.
      if (!PropOfMap(map, point.map, &prop, &layer) || !s_props || !s_props->queryAltitude ||
          !s_props->queryAltitude(prop, layer, at, radius, &propAltitude))
        return false;
      *altitude = std::min(ground, propAltitude);
      return true;
    }
  }
  return found;
}

// Gives 0 on any failure, even where MapQueryAltitude has left a ground value behind, so 0 cannot
// be told from a real altitude of 0.
float MapGetAltitude(const PathPos &point, float radius) {
  float altitude = 0.0f;
  if (!MapQueryAltitude(point, radius, &altitude, nullptr))
    return 0.0f;
  return altitude;
}

// Unlike MapQueryAltitude, this bypasses path engine and props and does not move outside points to
// the edge.
float MapQueryTerrainAltitude(const float point[2], float radius) {
  MapData *map = Required();
  float altitude = 0.0f;
  CTerrain *terrain = Terrain(map);
  // Callers ask for points off the terrain too (positions from the server):
  // no ground there reads as altitude 0.
  if (!terrain || !TrnQueryAltitude(terrain, {point[0], point[1], radius}, &altitude, nullptr)) {
    if (!MapIsPlayback())
      LogMsg(2, u"MapQueryTerrainAltitude() no terrain at (%f,%f)", (double)point[0],
             (double)point[1]);
    return 0.0f;
  }
  return altitude;
}

void MapQuerySurfaceNormal(const PathPos &point, float radius, float normal[3]) {
  MapData *map = Required();
  SetUp(normal);
  CTerrain *terrain = Terrain(map);
  // Normals are smoothed for the ground only; on a prop the normal stays up.
  if (point.map != 0 || !terrain)
    return;
  // The smoothing needs ground under the disc: off the terrain the normal
  // stays up.
  uint32_t tiles[4], chunks[4];
  const TrnCircle circle = {point.x, point.y, radius};
  if (TrnCircleTileRect(terrain, circle, tiles, chunks))
    TrnQuerySmoothNormal(terrain, circle, normal);
}

uint32_t MapGetSurfaceType(const PathPos &point) {
  MapData *map = Required();
  if (point.map != 0) {
    uint32_t prop, layer, flags;
    if (!PropOfMap(map, point.map, &prop, &layer) || !s_props || !s_props->getModelFileFlags ||
        !s_props->getModelFileFlags(prop, &flags))
      return MAP_SURFACE_NONE;
    // The order is a priority: a model with both 0x100 and 0x10 reports 28, not 40.
    if (flags & 0x100)
      return 28;
    if (flags & 0x10)
      return 40;
    if (flags & 0x80)
      return 12;
    return MAP_SURFACE_NONE;
  }
  CTerrain *terrain = Terrain(map);
  const float world[2] = {point.x, point.y};
  uint32_t flags;
  if (!terrain || !MapQueryTileFlags(terrain, world, &flags))
    return MAP_SURFACE_NONE;
  // Bits 2 to 5 are the type, kept in place and not shifted down: flags 0x2D give 0x2C, which is
  // 44. Zero means plain ground.
  uint32_t type = flags & 0x3C;
  return type ? type : MAP_SURFACE_GROUND;
}

// ---------------------------------------------------------------------------
// Paths

void MapFindPath(const PathPos &from, const PathPos &to, float maxLength, uint32_t maxCount,
                 uint32_t *count, PathPos *points) {
  MapData *map = Required();
  ASSERT_MSG(count, "pathCount");
  ASSERT_MSG(points, "pathArray");
  *count = 0;
  if (!maxCount)
    return;
  // Besides saving a search, this keeps len above zero for the divisions below. Only x and y
  // count, so points on different path maps are also treated as one.
  if (DistSq2(from.x, from.y, to.x, to.y) <= FLT_EPSILON_SQ) {
    points[0] = to;
    *count = 1;
    return;
  }
  if (auto *pe = static_cast<PeObject *>(map->pathEngine); PeIsLoaded(pe)) {
    PeFindPath(pe, from, to, false, maxLength, maxCount, count, points);
    return;
  }
  PathState *path = Path(map);
  if (!path)
    return;

  // Straight ahead first: most requests need no search.
  float dir[2] = {to.x - from.x, to.y - from.y};
  float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1]);
  dir[0] /= len;
  dir[1] /= len;
  uint32_t walked = 0;
  // Writes straight into the caller's array, but *count stays 0 until the walk is accepted; a
  // rejected walk is overwritten by the search.
  PathTraceDirection(path, from, dir, len + WALK_OVERSHOOT, true, maxCount, &walked, points);
  if (walked) {
    // The walk counts only if it covered the full distance, ended on the target's map and the
    // target itself is walkable. Toward a target 100 units away it may reach 100.5 and pass;
    // stopped at 60 it compares 3600 with 10000 and the search takes over.
    PathPos &last = points[walked - 1];
    float rect[4];
    MapGetRect(rect);
    if (DistSq2(from.x, from.y, last.x, last.y) >= len * len && last.map == to.map &&
        PathIsOnPath(path, rect, to)) {
      // Replaces the overshot end with the exact target.
      last = to;
      // Earlier points already at the target's position are folded into one, which takes over the
      // target's map and trapezoid, so the route does not end in steps of zero length.
      while (walked >= 2 && points[walked - 2].x == to.x && points[walked - 2].y == to.y) {
        points[walked - 2].map = to.map;
        points[walked - 2].trapezoid = to.trapezoid;
        --walked;
      }
      *count = walked;
      return;
    }
  }
  PathFindPath(path, from, to, maxLength, maxCount, count, points);
}

void MapTraceDirection(const PathPos &start, const float direction[2], bool stopAtFirstBlock,
                       uint32_t maxCount, uint32_t *count, PathPos *points) {
  MapData *map = Required();
  ASSERT_MSG(maxCount, "maxCount");
  ASSERT_MSG(count, "pathCount");
  ASSERT_MSG(points, "pathArray");
  *count = 0;
  if (auto *pe = static_cast<PeObject *>(map->pathEngine); PeIsLoaded(pe)) {
    // The path engine gets the direction unnormalised and without the overshoot.
    PeTraceDirection(pe, start, direction, stopAtFirstBlock, maxCount, count, points);
    return;
  }
  // The length of direction is the distance to walk: (3, 4) becomes (0.6, 0.8) and a walk of 5.5
  // units with the overshoot.
  float len = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
  if (len == 0.0f) {
    points[0] = start;
    *count = 1;
    return;
  }
  PathState *path = Path(map);
  if (!path)
    return;
  const float dir[2] = {direction[0] / len, direction[1] / len};
  PathTraceDirection(path, start, dir, len + WALK_OVERSHOOT, stopAtFirstBlock, maxCount, count,
                     points);
  ASSERT_MSG(*count <= maxCount, "*pathCount <= maxCount");
}

// A result above maxDistance means too far or no route; it is capped at maxDistance + 1, so the
// excess says nothing about the real length.
float MapQueryPathDistance(const PathPos &a, const PathPos &b, float maxDistance, bool straight) {
  MapData *map = Required();
  // One order for both argument orders, so that (a, b) and (b, a) agree.
  bool swap = a.map < b.map || (a.map == b.map && (a.y < b.y || (a.y == b.y && a.x < b.x)));
  const PathPos &first = swap ? b : a;
  const PathPos &second = swap ? a : b;
  float limit = maxDistance + 1.0f;
  float d2 = DistSq2(first.x, first.y, second.x, second.y);
  float result;
  // Near points on one map skip the search. With straight set, the direct distance is used even
  // across maps.
  if ((first.map == second.map && d2 <= 1.0f) || straight) {
    result = std::sqrt(d2);
  } else {
    PathPos route[DISTANCE_MAX_POINTS];
    uint32_t count = 0;
    if (PathState *path = Path(map))
      PathFindPath(path, first, second, maxDistance + DISTANCE_SEARCH_SLACK, DISTANCE_MAX_POINTS,
                   &count, route);
    // Reached without path data as well as when the search finds nothing.
    if (!count)
      return limit;
    result = 0.0f;
    float x = first.x, y = first.y;
    for (uint32_t i = 0; i < count; ++i) {
      result += std::sqrt(DistSq2(x, y, route[i].x, route[i].y));
      x = route[i].x;
      y = route[i].y;
    }
    // Adds the leg from the route's last point to the target, which is zero if the route arrives
    // there. From (0, 0) by (30, 40) to (30, 100) the sum is 50 + 60 + 0 = 110, returned as 101
    // for a maxDistance of 100.
    result += std::sqrt(DistSq2(x, y, second.x, second.y));
  }
  return std::min(result, limit);
}

float MapQueryPathObstacle(const PathPos &start, const float displacement[2], float moverRadius,
                           const float bounds[4], float obstacleCenter[2], float *obstacleRadius) {
  MapData *map = Required();
  ASSERT_MSG(obstacleCenter, "obstacleCenter");
  ASSERT_MSG(obstacleRadius, "obstacleRadius");
  PathState *path = Path(map);
  if (!path) {
    // Without path data there is no obstacle, which is expressed as infinite distance and centre
    // with radius 0.
    obstacleCenter[0] = obstacleCenter[1] = INFINITY;
    *obstacleRadius = 0.0f;
    return INFINITY;
  }
  float rect[4];
  MapGetRect(rect);
  const float from[2] = {start.x, start.y};
  return PathQueryObstacle(path, rect, from, displacement, moverRadius, bounds, obstacleCenter,
                           obstacleRadius);
}

bool MapIsOnPath(const PathPos &point) {
  MapData *map = Required();
  PathState *path = Path(map);
  if (!path)
    return false;
  float rect[4];
  MapGetRect(rect);
  return PathIsOnPath(path, rect, point);
}

bool MapHasPathAt(const PathPos &point) {
  PathState *path = Path(Required());
  return path && PathHasPathAt(path, point);
}

void MapSetPropPathOpen(uint32_t propId, uint32_t layer, bool open) {
  PathState *path = Path(Required());
  uint32_t prop;
  // Callers pass the prop's id, while the path data is keyed by its index, hence the lookup. An
  // unknown prop or layer is silently ignored.
  if (!path || !s_props || !s_props->findById || !s_props->findById(propId, &prop))
    return;
  uint32_t pathMap = PathFindMapForProp(path, prop, layer);
  if (!pathMap)
    return;
  if (open)
    PathUnblockMap(path, pathMap);
  else
    PathBlockMap(path, pathMap);
}

// ---------------------------------------------------------------------------
// Rays, picking and sight

bool MapQueryRayIntersect(const float origin[3], const float direction[3], float hit[3],
                          uint32_t *pathMap) {
  MapData *map = Required();
  // Shared by both tests: the props shorten it first and the terrain starts from what they left.
  // It counts in multiples of direction, so it is a distance in units only for a unit vector.
  float t = RAY_LENGTH;
  bool found = false;
  uint32_t prop, layer;
  if (s_props && s_props->intersectLayers &&
      s_props->intersectLayers(origin, direction, &t, &prop, &layer)) {
    // The hit's layers count from 1 but the path data's from 0, so layer 3 is looked up as 2.
    // Layer 0 gives path map 0.
    PathState *path = Path(map);
    *pathMap = path && layer ? PathFindMapForProp(path, prop, layer - 1) : 0;
    found = true;
  }
  if (CTerrain *terrain = Terrain(map)) {
    if (TrnQueryRayIntersect(terrain, origin, direction, &t)) {
      *pathMap = 0;
      found = true;
    }
  }
  if (!found) {
    *pathMap = 0;
    hit[0] = hit[1] = hit[2] = 0.0f;
    return false;
  }
  for (int i = 0; i < 3; ++i)
    hit[i] = origin[i] + direction[i] * t;
  return true;
}

bool MapQueryTerrainIntersect(const float origin[3], const float direction[3], float *distance) {
  CTerrain *terrain = Terrain(Required());
  return terrain && TrnQueryRayIntersect(terrain, origin, direction, distance);
}

bool MapPickProp(const float origin[3], const float direction[3], float *distance,
                 uint32_t *propIndex) {
  // Called only for its check that a map is present; the props come from s_props.
  Required();
  *propIndex = 0;
  if (!s_props || !s_props->getCount || !s_props->intersectBounds || !s_props->intersectModels)
    return false;
  bool found = false;
  uint32_t count = s_props->getCount();
  // On entry *distance is the farthest hit the caller accepts. The cheap bounds test gets its
  // value, and the model test may shorten it.
  for (uint32_t i = 0; i < count; ++i) {
    // Every test uses the distance the previous hits left: the nearest wins.
    if (s_props->intersectBounds(i, origin, direction, *distance) &&
        s_props->intersectModels(i, origin, direction, distance)) {
      *propIndex = i;
      found = true;
    }
  }
  return found;
}

const char16_t *MapGetPropName(uint32_t propIndex) {
  Required();
  return s_props && s_props->getName ? s_props->getName(propIndex) : nullptr;
}

bool MapQueryLineOfSight(const float from[3], const float to[3], uint32_t flags, float *fraction,
                         float radius) {
  MapData *map = Required();
  // A segment of no length is never blocked, and *fraction is left unset.
  if (from[0] == to[0] && from[1] == to[1] && from[2] == to[2])
    return false;
  bool blocked = s_sight && s_sight->queryLineOfSight &&
                 s_sight->queryLineOfSight(from, to, flags, fraction, radius);
  // Terrain counts only when asked for, and replaces the other blocker only when nearer: 0.4 beats
  // 0.6. *fraction is read only if blocked, because otherwise nothing may have set it.
  if (flags & MAP_SIGHT_TERRAIN) {
    float ground;
    CTerrain *terrain = Terrain(map);
    if (terrain && TrnQuerySegmentIntersect(terrain, from, to, &ground) &&
        (!blocked || ground < *fraction)) {
      *fraction = ground;
      return true;
    }
  }
  return blocked;
}

bool MapQueryTerrainLine(const float from[3], const float to[3], TArray<TrnVertex> *points) {
  CTerrain *terrain = Terrain(Required());
  ASSERT_MSG(terrain, "terrain");
  return TrnQueryLine(terrain, from, to, points);
}

// ---------------------------------------------------------------------------
// Extents and grids

void MapGetGridRect(uint32_t rect[4]) {
  CTerrain *terrain = Terrain(Required());
  ASSERT_MSG(terrain, "terrain");
  TrnGetGridRect(rect, terrain);
}

void MapGetElementDims(float size[2], uint32_t element) {
  // Cleared ahead of the check on element, so size is defined whatever follows.
  size[0] = size[1] = 0.0f;
  ASSERT_MSG(element < MAP_ELEMENTS, "element < MAP_ELEMENTS");
  TrnGetElementDims(size, element);
}

bool MapQueryTerrainVertices(const float worldRect[4], uint32_t alignment, uint32_t rect[4],
                             uint32_t centre[2], uint32_t size[2]) {
  CTerrain *terrain = Terrain(Required());
  ASSERT_MSG(rect, "vertexRect");
  // No terrain is an ordinary false here, leaving the outputs untouched, whereas MapGetGridRect
  // asserts it.
  return terrain && TrnQueryVertexRect(terrain, worldRect, alignment, rect, centre, size);
}
