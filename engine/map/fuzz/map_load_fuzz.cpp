// Map files from outside: loaded as the Bloated stage, and converted from
// the shipped stage and loaded again. Whatever loads is queried as the game
// queries its map (ground, paths, lines, props and zones): loading may let
// through what only a query reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapmission.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/zones/zones.h"
#include "engine/model/fuzz/mdlfuzz.h"

namespace {

const PathMapProcs PATH_MAP_PROCS = {MapGetId, MapGetRect};

// The zones' groundcover and the terrain's materials are made on the
// device, as in the game: a recording one.
GrRecorder *s_recorder;

PathPos Pos(float x, float y, uint32_t map = 0) {
  return {x, y, map, nullptr};
}

void QueryPoint(const PathPos &at, const PathPos &to) {
  float altitude, normal[3];
  MapQueryAltitude(at, 50.0f, &altitude, normal);
  MapQueryAltitude(Pos(at.x, at.y, 1), 0.0f, &altitude, nullptr);
  const float xy[2] = {at.x, at.y};
  MapQueryTerrainAltitude(xy, 200.0f);
  MapQuerySurfaceNormal(at, 100.0f, normal);
  MapGetSurfaceType(at);
  MapIsOnPath(at);
  MapHasPathAt(at);

  PathPos points[8];
  uint32_t count;
  MapFindPath(at, to, 20000.0f, 8, &count, points);
  const float direction[2] = {to.x - at.x, to.y - at.y};
  MapTraceDirection(at, direction, false, 8, &count, points);
  MapQueryPathDistance(at, to, 20000.0f, false);
  const float bounds[4] = {at.x - 500, at.y - 500, at.x + 500, at.y + 500};
  float centre[2], radius;
  MapQueryPathObstacle(at, direction, 30.0f, bounds, centre, &radius);

  const float from[3] = {at.x, at.y, -1000.0f}, end[3] = {to.x, to.y, 0.0f};
  float fraction;
  MapQueryLineOfSight(from, end, MAP_SIGHT_TERRAIN, &fraction, 0.0f);
  MapQueryLineOfSight(from, end, 0, &fraction, 20.0f);
  TArray<TrnVertex> line;
  MapQueryTerrainLine(from, end, &line);
  const float down[3] = {0.0f, 0.6f, 0.8f};
  float hit[3], distance = 25000.0f;
  uint32_t pathMap;
  MapQueryRayIntersect(from, down, hit, &pathMap);
  MapQueryTerrainIntersect(from, down, &distance);
}

void Query(MapData *map) {
  PropContextSetSlot(PROP_SLOT_MAP, map);
  PathSetMapProcs(&PATH_MAP_PROCS);
  // Points where the game stands: inside the rectangle the file gives (when
  // it is a usable one), at its edges and outside it.
  const MapParams &p = map->params;
  float x0 = 0, y0 = 0, x1 = 3072, y1 = 3072;
  if (std::isfinite(p.x0) && std::isfinite(p.y0) && std::isfinite(p.x1) && std::isfinite(p.y1) &&
      p.x1 > p.x0 && p.y1 > p.y0)
    x0 = p.x0, y0 = p.y0, x1 = p.x1, y1 = p.y1;
  const PathPos points[] = {
      Pos((x0 + x1) / 2, (y0 + y1) / 2), Pos(x0 + 10, y0 + 10), Pos(x1 - 1, y1 - 1),
      Pos(x0, y1),          Pos(x1 + 500, (y0 + y1) / 2)};
  constexpr uint32_t COUNT = sizeof points / sizeof points[0];
  for (uint32_t i = 0; i < COUNT; ++i)
    QueryPoint(points[i], points[(i + 1) % COUNT]);
  for (uint32_t type = 0; type < 3; ++type)
    for (uint32_t i = 0; i < MapGetStartPointCount(type) && i < 4; ++i) {
      const MapStartPoint *start = MapGetStartPoint(type, i);
      if (std::isfinite(start->x) && std::isfinite(start->y))
        QueryPoint(Pos(start->x, start->y), points[0]);
    }

  // The props and zones as the view walks them.
  const float eye[3] = {points[0].x, points[0].y - 2000, -1500}, target[3] = {points[0].x,
                                                                             points[0].y, 0};
  if (auto *props = static_cast<Props *>(map->props)) {
    PropsSetView(props, eye, target, 10000.0f);
    uint32_t count = PropsGetCount(props);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      MapGetPropName(i);
      const float at[3] = {target[0], target[1], 0};
      float altitude;
      PropsQueryAltitude(props, i, 0, at, 100.0f, &altitude);
      float distance = 5000.0f;
      const float direction[3] = {0, 0.8f, 0.6f};
      PropsIntersectBounds(props, i, eye, direction, &distance);
    }
    uint32_t tableCount;
    PropsGetMapTable(props, &tableCount);
  }
  if (auto *zones = static_cast<Zones *>(map->zones)) {
    ZnSetView(zones, eye, target);
    TArray<ZonePlacement> placements;
    ZnCollectPlacements(zones, 0, false, &placements);
  }
  PathSetMapProcs(nullptr);
  PropContextSetSlot(PROP_SLOT_MAP, nullptr);
}

void LoadAndQuery(uint32_t size, const uint8_t *data, MsProgress *progress) {
  if (MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", 0, size, data, progress)) {
    Query(map);
    MapDataDestroy(map);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The game always has its data archive: the models a map names by file
  // id are looked up there (and not found).
  mdlfuzz::BeginArchive("yvmapload");
  s_recorder = new GrRecorder;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  if (!device)
    abort();
  GrDeviceSetMode(device, GR_MODE_WINDOWED);
  if (!GrDeviceValidate(device))
    abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size || size > 0xFFFFFFFF)
    return 0;
  s_recorder->Clear();
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  LoadAndQuery((uint32_t)size, data, &progress);
  TArray<uint8_t> out;
  if (MapDataConvert(u"fuzz.map", (uint32_t)size, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                     &progress, &out, nullptr, nullptr))
    LoadAndQuery(out.Count(), out.Ptr(), &progress);
  return 0;
}
