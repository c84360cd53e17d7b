// The chunk table, the load plans and the walk of a plan: creating, loading,
// destroying and converting a map file.
#include "engine/map/mapdata.h"

#include <cmath>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/gr/grdev.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envmodules.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapmodels.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/path/mapcoll.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/mapterrain.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapwater.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/zones/zones.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/pathengine/peapi.h"

namespace {

// Builds, loads, destroys and converts maps by walking a list of chunk ids. The map type picks a
// plan, and each plan entry picks a row of handlers from the chunk table. Creating runs the create
// handlers; loading runs load, or create where the file lacks the chunk; converting runs bloat or
// copies the bytes; destroying runs the plan backwards. The handlers meet in the MapData, and in a
// conversion in the MapBloatState, where later ones read what earlier ones left. The order of a
// plan is therefore part of what the handlers rely on.
const char16_t *const s_stageText[] = {u"Raw", u"Stripped", u"Bloated"};
const char16_t *const s_typeText[] = {u"Data", u"Dependencies"};

// In bytes. It goes into m_chunk of the whole output and of each data chunk's buffer before
// anything is appended to them.
constexpr uint32_t OUTPUT_GROWTH = 131072;
constexpr uint32_t NAME_GROWTH = 4096;
// Two little-endian words: the signature at offset 0 and the version at offset 4.
constexpr uint32_t HEADER_BYTES = 8;

// For handlers that take the bloated form alone. The stage they are given comes from the load
// plan, not from the file.
void AssertBloated(uint32_t stage) {
  if (stage != MAP_STAGE_BLOAT)
    ASSERT_ALWAYS("No valid case for switch variable 'stage'");
}

// ---------------------------------------------------------------------------
// The map's own chunks

bool HeaderLoad(uint32_t, const char16_t *, uint32_t, uint32_t, uint32_t bytes, const void *data,
                const char16_t *, MsProgress *, MapData *) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // The null and length tests come first, so the reads below stay inside the chunk. A wrong
  // signature is refused without a line of its own; the walk then reports the chunk as corrupt.
  if (!p || bytes < HEADER_BYTES || ByteGetLe32(p) != MAP_HEADER_SIGNATURE)
    return false;
  uint32_t version = ByteGetLe32(p + 4);
  if (version != MAP_HEADER_VERSION) {
    LogMsg(2, u"Map incorrect header version (found %u, expected %u)", version,
           MAP_HEADER_VERSION);
    return false;
  }
  return true;
}

void MissionCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  MapMissionInit(&map->mission);
}

bool MissionLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                 const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  return MapMissionLoad(&map->mission, bytes, data);
}

void ParamsCreate(const float dims[2], uint32_t, uint32_t, MsProgress *, MapData *map) {
  MapParamsInit(&map->params, dims);
}

// The parameters stand second in each plan, after the header, because the handlers behind them
// take the map's id, rectangle and flags from map->params.
bool ParamsLoad(uint32_t, const char16_t *fileName, uint32_t, uint32_t, uint32_t bytes,
                const void *data, const char16_t *, MsProgress *, MapData *map) {
  return MapParamsLoad(&map->params, fileName, bytes, data);
}

// Copies the chunk unchanged and also keeps the parsed parameters in the state, where the props,
// zones, path and sight bloats look up the rectangle, and some of them the flags or the version.
bool ParamsBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data, const char16_t *,
                 MapBloatState *state, MsProgress *, TArray<uint8_t> *out) {
  // True with nothing written tells MapDataConvert to copy the source chunk as it is. The other
  // bloat handlers here use the same signal for the stages they do not build.
  if (stage != MAP_STAGE_BLOAT)
    return true;
  out->Append(static_cast<const uint8_t *>(data), bytes);
  MapParamsLoad(&state->params, MAP_PARAMS_CONVERT_NAME, bytes, data);
  return true;
}

void LocationsCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->locations, "!map->locations");
  map->locations = LocCreate();
}

void LocationsDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->locations, "map->locations");
  LocDestroy(map->locations);
  map->locations = nullptr;
}

// When this returns false the slot is still null. The walk does not count a failed entry, so
// LocationsDestroy, which asserts a filled slot, is not called for it.
bool LocationsLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                   const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->locations, "!map->locations");
  map->locations = LocLoad(bytes, data);
  return map->locations != nullptr;
}

bool LocationsBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void *data,
                    const char16_t *, MapBloatState *, MsProgress *, TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;
  ASSERT_MSG(type != MAP_TYPE_SERVER, "Only servers can bloat server maps");
  return LocBloat(bytes, data, out);
}

void LightCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->light, "!map->light");
  map->light = MapLightCreate();
}

void LightDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->light, "map->light");
  MapLightDestroy(map->light);
  map->light = nullptr;
}

bool LightLoad(uint32_t stage, const char16_t *, uint32_t type, uint32_t, uint32_t bytes,
               const void *data, const char16_t *, MsProgress *progress, MapData *map) {
  // Unlike the loads that return a finished object, this one fills an object made first;
  // LightCreate also asserts that the slot was empty.
  LightCreate(nullptr, type, stage, progress, map);
  if (MapLightLoad(map->light, bytes, data))
    return true;
  // A failed chunk is not destroyed by the walk: let go of its lights here.
  MapLightDestroy(map->light);
  map->light = nullptr;
  return false;
}

void PathChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->path, "!map->path");
  // A new map's path data starts from a single point, the origin.
  const PathPoint2 start = {0.0f, 0.0f};
  map->path = PathCreate(map->params.guid, 1, &start);
}

void PathChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->path, "map->path");
  PathDestroy(static_cast<PathState *>(map->path));
  map->path = nullptr;
}

bool PathChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                   const void *data, const char16_t *, MsProgress *progress, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->path, "!map->path");
  map->path = PathImport(map->params.guid, bytes, data, progress);
  return map->path != nullptr;
}

bool PathChunkBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void *data,
                    const char16_t *, MapBloatState *state, MsProgress *progress,
                    TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;
  // No path chunk is built for a server map: false ends the whole conversion, and the walk reports
  // the chunk on top of this line.
  if (type == MAP_TYPE_SERVER) {
    LogMsg(2, u"Only servers can bloat server maps");
    return false;
  }
  const MapParams &params = state->params;
  const float rect[4] = {params.x0, params.y0, params.x1, params.y1};
  // Terrain, props, zones and collision are what the earlier bloats left in the state, so in a
  // plan those entries must come before the path. The rectangle is the one from the parameters,
  // not the checked one of MapGridRect.
  return PathBloat(MapParamsVersion(&params), rect, params.flags, bytes, data, state->terrain,
                   state->props, state->zones, state->collision, progress, out);
}

// A loaded map keeps no collision polygons; a bloat reads them for the
// path build and copies the chunk unchanged.
void CollChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->collision, "!map->collision");
  map->collision = CollCreate();
}

void CollChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->collision, "map->collision");
  CollDestroy(static_cast<MapCollision *>(map->collision));
  map->collision = nullptr;
}

bool CollChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                   const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->collision, "!map->collision");
  // Mode 0 reads the chunk without keeping its polygons, while the bloat below passes 1 to have
  // them for the path build.
  map->collision = CollLoad(bytes, data, 0);
  return true;
}

bool CollChunkBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data,
                    const char16_t *, MapBloatState *state, MsProgress *, TArray<uint8_t> *) {
  // Nothing is written to the output even when the polygons are read, so the walk copies the chunk
  // byte for byte. A chunk present only as a name list has null data and passes too.
  if (stage != MAP_STAGE_BLOAT || !data)
    return true;
  ASSERT_MSG(!state->collision, "!state->collision");
  state->collision = CollLoad(bytes, data, 1);
  return state->collision != nullptr;
}

// The map's rectangle from its parameters when it is one the partitioned
// grids (props, zones, environment) can hold; else one of the map's size
// centred on the origin, as a new map's parameters give. The grids lay
// cells of 16 tiles and hold at most 255 a side, the extent rounded to
// whole cells: anything from 255.5 cells on is too wide. The rectangle
// comes from the file, which may say anything.
void MapGridRect(const MapParams &p, const float *dims, float rect[4]) {
  // A cell is 16 tiles of 96 units, 1,536 units a side, so the limit is 392,448 units. A map of
  // 6,144 units takes 4 cells a side.
  const float most = 255.5f * 16 * 96;
  float w = p.x1 - p.x0, h = p.y1 - p.y0;
  // x1 and y1 need no finite test of their own: with a finite x0, a NaN x1 makes w NaN and fails
  // both comparisons, and an infinite one fails w > 0 or w < most.
  if (std::isfinite(p.x0) && std::isfinite(p.y0) && w > 0 && h > 0 && w < most && h < most) {
    rect[0] = p.x0, rect[1] = p.y0, rect[2] = p.x1, rect[3] = p.y1;
    return;
  }
  // Each side falls back by itself: null dims, zero, a negative value, NaN or a size past the
  // limit gives MAP_DEFAULT_DIMS for that side and leaves the other alone.
  w = dims && dims[0] > 0 && dims[0] < most ? dims[0] : MAP_DEFAULT_DIMS;
  h = dims && dims[1] > 0 && dims[1] < most ? dims[1] : MAP_DEFAULT_DIMS;
  // A side of 6,144 gives -3,072 to 3,072.
  rect[0] = -w / 2, rect[1] = -h / 2, rect[2] = w / 2, rect[3] = h / 2;
}

// ---------------------------------------------------------------------------
// Sight

void SightChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->sight, "!map->sight");
  const MapParams &params = map->params;
  const float rect[4] = {params.x0, params.y0, params.x1, params.y1};
  map->sight = StCreate(params.guid, rect);
}

void SightChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->sight, "map->sight");
  StDestroy(static_cast<StSight *>(map->sight));
  map->sight = nullptr;
}

bool SightChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                    const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->sight, "!map->sight");
  const MapParams &params = map->params;
  const float rect[4] = {params.x0, params.y0, params.x1, params.y1};
  // A chunk present only as a name list reaches a load with null data, so the length goes to 0
  // with it.
  map->sight = StLoad(params.guid, rect, data ? bytes : 0, data);
  return map->sight != nullptr;
}

// The tree is built from the props and zones the earlier bloats left in
// the state; without props there is nothing to build it from.
bool SightChunkBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data,
                     const char16_t *, MapBloatState *state, MsProgress *, TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;
  if (!state->props)
    return false;
  float rect[4];
  // The same call that gave the props and zones of this conversion their rectangle, so all three
  // agree even when the parameters hold an unusable one.
  MapGridRect(state->params, nullptr, rect);
  return StBloat(rect, data ? bytes : 0, data, static_cast<const Props *>(state->props),
                 static_cast<Zones *>(state->zones), out);
}

void PropsChunkCreate(const float *dims, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->props, "!map->props");
  float rect[4];
  // The parameters' own rectangle wins when it is usable; dims matters only when MapGridRect
  // refuses it.
  MapGridRect(map->params, dims, rect);
  map->props = PropsCreate(rect);
}

void PropsChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->props, "map->props");
  PropsDestroy(static_cast<Props *>(map->props));
  map->props = nullptr;
}

bool PropsChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                    const void *data, const char16_t *names, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->props, "!map->props");
  // A chunk without data is damaged, not a caller's fault.
  if (!bytes || !data)
    return false;
  float rect[4];
  // A load has no size from a caller, so unusable parameters lead to the default size here.
  MapGridRect(map->params, nullptr, rect);
  map->props = PropsImport(rect, bytes, data, names, 0);
  return map->props != nullptr;
}

bool PropsChunkBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data,
                     const char16_t *names, MapBloatState *state, MsProgress *progress,
                     TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;
  ASSERT_MSG(!state->props, "!state->props");
  if (!bytes || !data)
    return false;
  // The output may already hold bytes, so the offset is kept, not a pointer: PropsBloat appends to
  // the array, which may move its memory.
  uint32_t start = out->Count();
  if (!PropsBloat(bytes, data, names, progress, out))
    return false;
  // The path bloat reads the props' pathing data from the state; the
  // conversion destroys them at its end.
  float rect[4];
  MapGridRect(state->params, nullptr, rect);
  // Reads back exactly the bytes just written, from start to the new end, so the state holds the
  // props as a later load of the output will see them. The last argument is 1 here and 0 in a
  // normal load.
  state->props = PropsImport(rect, out->Count() - start, out->Ptr() + start, names, 1);
  return state->props != nullptr;
}

// Does nothing, but must be in the table: a chunk kind with a create handler may be absent from a
// file, while one without makes the load fail as missing. The slot then stays null, which
// VisDataDestroy allows for.
void VisDataCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *) {}

void VisDataDestroy(uint32_t, MapData *map) {
  // A map made without the chunk has none.
  if (!map->visData)
    return;
  MapVisDataDestroy(map->visData);
  map->visData = nullptr;
}

bool VisDataLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                 const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  // Offsets and runs are checked here, so a damaged chunk fails the load.
  map->visData = MapVisDataLoad(&map->params, bytes, data);
  return map->visData != nullptr;
}

// ---------------------------------------------------------------------------
// Water and environment

void WaterCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->water, "!map->water");
  map->water = MapWaterCreate();
}

void WaterDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->water, "map->water");
  MapWaterDestroy(static_cast<MapWater *>(map->water));
  map->water = nullptr;
}

bool WaterLoad(uint32_t, const char16_t *, uint32_t, uint32_t, uint32_t bytes, const void *data,
               const char16_t *names, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->water, "!map->water");
  map->water = MapWaterLoad(bytes, data, names);
  return true;
}

// The environment drives the sky, the lights and the water through its
// hooks; they are the same for every map.
void InstallEnvHooks() {
  // The hooks belong to the process, not to a map. The first environment created or loaded
  // installs them, before EnvCreate or EnvLoad runs; later calls return at once.
  static bool installed;
  if (installed)
    return;
  installed = true;
  EnvHooks hooks = {};
  // Fills in the modules' hooks first; the assignments below then set the haze and water hooks on
  // top, so the order matters.
  EnvModulesFillHooks(&hooks);
  // Without a graphics device the haze hooks do nothing, so an environment can exist where nothing
  // is drawn.
  hooks.setHaze = [](uint32_t colorBgra, float start, float end) {
    if (GrDeviceExists())
      GrDeviceSetHaze(nullptr, &colorBgra, start, end);
  };
  hooks.setHazeHeight = [](float lower, float upper) {
    if (GrDeviceExists())
      GrDeviceSetHazeHeight(nullptr, lower, upper);
  };
  hooks.waterSetPatternTexture = [](void *water, const char16_t *name) {
    if (water)
      MapWaterSetPatternTexture(static_cast<MapWater *>(water), name);
  };
  hooks.waterSetPerturbationTexture = [](void *water, const char16_t *name) {
    if (water)
      MapWaterSetPerturbationTexture(static_cast<MapWater *>(water), name);
  };
  // When the water or the device is absent, *reflectionWanted is left as the caller set it.
  hooks.waterUpdate = [](void *water, float dt, const float focus[3], const float sunDirection[3],
                         const uint8_t sunColor[3], const EnvWaterBlock *block,
                         uint32_t *reflectionWanted) {
    if (water && GrDeviceExists())
      MapWaterUpdate(static_cast<MapWater *>(water), dt, focus, sunDirection, sunColor, block,
                     reflectionWanted);
  };
  EnvSetHooks(&hooks);
}

void EnvChunkCreate(const float *dims, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->environment, "!map->environment");
  // In the plans that have an environment the terrain comes earlier, so an empty slot here means a
  // wrong order or a plan without terrain.
  ASSERT_MSG(map->terrain, "map->terrain");
  InstallEnvHooks();
  float rect[4];
  MapGridRect(map->params, dims, rect);
  map->environment = EnvCreate(rect);
}

void EnvChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->environment, "map->environment");
  EnvDestroy(static_cast<Env *>(map->environment));
  map->environment = nullptr;
}

bool EnvChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                  const void *data, const char16_t *names, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->environment, "!map->environment");
  ASSERT_MSG(map->terrain, "map->terrain");
  InstallEnvHooks();
  float rect[4];
  MapGridRect(map->params, nullptr, rect);
  // The environment is handed the map's terrain and water, so both must be in their slots by now.
  // The backward destruction takes the environment down before either of them.
  map->environment = EnvLoad(rect, bytes, data, names, map->terrain, map->water);
  return map->environment != nullptr;
}

void CubeMapChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->cubeMap, "!map->cubeMap");
  map->cubeMap = CubeMapCreate();
}

void CubeMapChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->cubeMap, "map->cubeMap");
  CubeMapDestroy(static_cast<CubeMap *>(map->cubeMap));
  map->cubeMap = nullptr;
}

bool CubeMapChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                      const void *data, const char16_t *names, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->cubeMap, "!map->cubeMap");
  map->cubeMap = CubeMapLoad(bytes, data, names);
  return map->cubeMap != nullptr;
}

void OccludersChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->occluders, "!map->occluders");
  map->occluders = OccludersCreate();
}

void OccludersChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->occluders, "map->occluders");
  OccludersDestroy(static_cast<Occluders *>(map->occluders));
  map->occluders = nullptr;
}

bool OccludersChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                        const void *data, const char16_t *, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->occluders, "!map->occluders");
  map->occluders = OccludersLoad(bytes, data);
  return map->occluders != nullptr;
}

void ShoreChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->shore, "!map->shore");
  const MapParams &p = map->params;
  const float rect[4] = {p.x0, p.y0, p.x1, p.y1};
  map->shore = ShoreCreate(rect);
}

void ShoreChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->shore, "map->shore");
  ShoreDestroy(static_cast<Shore *>(map->shore));
  map->shore = nullptr;
}

bool ShoreChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                    const void *data, const char16_t *names, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->shore, "!map->shore");
  const MapParams &p = map->params;
  const float rect[4] = {p.x0, p.y0, p.x1, p.y1};
  map->shore = ShoreLoad(rect, bytes, data, names);
  return map->shore != nullptr;
}

// ---------------------------------------------------------------------------
// Zones

void ZonesChunkCreate(const float *dims, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->zones, "!map->zones");
  float rect[4];
  MapGridRect(map->params, dims, rect);
  // Both procs are set before the zones are made. ZonesChunkLoad repeats the pair, since a map
  // gets its zones through one handler or the other.
  ZnSetVisDataProc(MapGetVisData);
  ZnInstallGroundcover(MapGetTerrainLightTexture);
  map->zones = ZnCreate(rect, map->params.flags);
}

void ZonesChunkDestroy(uint32_t stage, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(map->zones, "map->zones");
  ZnDestroy(static_cast<Zones *>(map->zones));
  map->zones = nullptr;
}

bool ZonesChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                    const void *data, const char16_t *names, MsProgress *, MapData *map) {
  AssertBloated(stage);
  ASSERT_MSG(!map->zones, "!map->zones");
  float rect[4];
  MapGridRect(map->params, nullptr, rect);
  ZnSetVisDataProc(MapGetVisData);
  ZnInstallGroundcover(MapGetTerrainLightTexture);
  map->zones = ZnLoad(rect, map->params.flags, data ? bytes : 0, data, names);
  return map->zones != nullptr;
}

bool ZonesChunkBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data,
                     const char16_t *names, MapBloatState *state, MsProgress *,
                     TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;
  ASSERT_MSG(!state->zones, "!state->zones");
  float rect[4];
  MapGridRect(state->params, nullptr, rect);
  // As in PropsChunkBloat: an offset, because ZnBloat appends to the array. Here an empty chunk is
  // passed on with length 0 instead of being refused.
  uint32_t start = out->Count();
  if (!ZnBloat(rect, state->params.flags, data ? bytes : 0, data, out))
    return false;
  // The path build places the zones' props; the conversion destroys them
  // at its end.
  state->zones = ZnLoad(rect, state->params.flags, out->Count() - start, out->Ptr() + start, names);
  return state->zones != nullptr;
}

// The zones stand on the terrain, which loads after them.
void ZonesTakeTerrain(MapData *map) {
  if (map->zones)
    ZnSetTerrain(static_cast<Zones *>(map->zones), static_cast<CTerrain *>(map->terrain));
}

void SoundChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->sound, "!map->sound");
  map->sound = MapSoundCreate();
}

void SoundChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->sound, "map->sound");
  MapSoundDestroy(static_cast<MapSound *>(map->sound));
  map->sound = nullptr;
}

bool SoundChunkLoad(uint32_t, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                    const void *data, const char16_t *names, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->sound, "!map->sound");
  map->sound = MapSoundLoad(bytes, data, names);
  return map->sound != nullptr;
}

void PeChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->pathEngine, "!map->pathEngine");
  map->pathEngine = PeCreate();
}

void PeChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->pathEngine, "map->pathEngine");
  PeDestroy(static_cast<PeObject *>(map->pathEngine));
  map->pathEngine = nullptr;
}

bool PeChunkLoad(uint32_t, const char16_t *, uint32_t, uint32_t, uint32_t bytes, const void *data,
                 const char16_t *, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->pathEngine, "!map->pathEngine");
  map->pathEngine = PeLoad(bytes, data);
  return map->pathEngine != nullptr;
}

// The row number is the chunk id, so rows must keep their places: plan entry {12, 0} means "Map
// Parameters". The columns are create, destroy, load, bloat and the name for log lines. A null
// create makes the chunk compulsory in a file, a null destroy means there is nothing to release,
// and a null bloat has a conversion copy the bytes. A null load trips an assertion when
// MapDataLoad reaches the entry.
const MapChunkInfo s_chunkInfo[MAP_CHUNK_KINDS] = {
    {nullptr, nullptr, HeaderLoad, nullptr, u"Header"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor (old)"},
    {TrnChunkCreate, TrnChunkDestroy, TrnChunkLoad, TrnChunkBloat, u"Terrain"},
    {ZonesChunkCreate, ZonesChunkDestroy, ZonesChunkLoad, ZonesChunkBloat, u"Zones"},
    {PropsChunkCreate, PropsChunkDestroy, PropsChunkLoad, PropsChunkBloat, u"Props"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (1)"},
    {WaterCreate, WaterDestroy, WaterLoad, nullptr, u"Water"},
    {MissionCreate, nullptr, MissionLoad, nullptr, u"Mission"},
    {PathChunkCreate, PathChunkDestroy, PathChunkLoad, PathChunkBloat, u"Path"},
    {EnvChunkCreate, EnvChunkDestroy, EnvChunkLoad, nullptr, u"Environment"},
    {LocationsCreate, LocationsDestroy, LocationsLoad, LocationsBloat, u"Locations"},
    {nullptr, nullptr, nullptr, nullptr, u"Obsolete (2)"},
    {ParamsCreate, nullptr, ParamsLoad, ParamsBloat, u"Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, u"Editor"},
    {CollChunkCreate, CollChunkDestroy, CollChunkLoad, CollChunkBloat, u"Collision"},
    {LightCreate, LightDestroy, LightLoad, nullptr, u"Light"},
    {ShoreChunkCreate, ShoreChunkDestroy, ShoreChunkLoad, nullptr, u"Shore"},
    {SightChunkCreate, SightChunkDestroy, SightChunkLoad, SightChunkBloat, u"Sight"},
    {SoundChunkCreate, SoundChunkDestroy, SoundChunkLoad, nullptr, u"Sound"},
    {CubeMapChunkCreate, CubeMapChunkDestroy, CubeMapChunkLoad, nullptr, u"CubeMap"},
    {VisDataCreate, VisDataDestroy, VisDataLoad, nullptr, u"VisData"},
    {OccludersChunkCreate, OccludersChunkDestroy, OccludersChunkLoad, nullptr, u"Occluders"},
    {PeChunkCreate, PeChunkDestroy, PeChunkLoad, nullptr, u"PathEngine"},
};

// ---------------------------------------------------------------------------
// Load plans, in dependency order: the parameters first, zones before the
// terrain that registers with them, terrain and water before the
// environment, the environment before the sounds, and everything the path
// and sight bloats need before them. Destruction runs backwards.

struct MapLoadPlanEntry {
  // The row in s_chunkInfo, and the base from which MapChunkId forms the ids of the data and list
  // chunks.
  uint32_t id;
  uint32_t flags;  // MAP_PLAN_*
};

enum : uint32_t {
  // The conversion does not even look for the list: the bloat handler gets null names and no list
  // is written. A chunk that has nothing but a list then counts as absent. Loading takes no notice
  // of the flag.
  MAP_PLAN_NO_LIST = 0x1,  // a conversion drops the chunk's file-name list
};

struct MapLoadPlan {
  uint32_t count;
  const MapLoadPlanEntry *entries;
  // The stage whose chunks MapDataLoad looks up, also handed to the create and destroy handlers. A
  // conversion goes by its own targetStage instead.
  uint32_t stage;
  uint8_t riffType;  // of a conversion's output
};

// Read as rows of s_chunkInfo: header, parameters, props, zones, collision, cube map, terrain,
// mission, water, path, environment and so on. Moving an entry is a change of behaviour: path (8)
// needs what 4, 3, 14 and 2 leave in the state, and sight (17) needs props and zones.
const MapLoadPlanEntry s_clientPlan[] = {
    {0, 0},  {12, 0}, {4, 0},  {3, 0},  {14, 0}, {19, 0}, {2, 0},  {7, 0},  {6, 0},  {8, 0},
    {9, 0},  {10, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0},
};
// The client plan with the two editor chunks added: 1 right after the parameters and 13 at the
// very end.
const MapLoadPlanEntry s_editPlan[] = {
    {0, 0},  {12, 0}, {1, 0},  {4, 0},  {3, 0},  {14, 0}, {19, 0}, {2, 0},  {7, 0},  {6, 0},  {8, 0},
    {9, 0},  {10, 0}, {15, 0}, {16, 0}, {17, 0}, {18, 0}, {20, 0}, {21, 0}, {22, 0}, {13, 0},
};
// Zones, water, environment, collision, light and sound are among the entries left out, so those
// slots stay null in a server map. Code that serves all map types has to allow for that.
const MapLoadPlanEntry s_serverPlan[] = {
    {0, 0}, {12, 0}, {4, MAP_PLAN_NO_LIST}, {2, MAP_PLAN_NO_LIST}, {7, 0}, {8, 0}, {10, 0},
    {17, 0}, {22, 0},
};

// Expands to two initialisers, the count and the pointer, so the argument must be an array itself;
// a pointer would give a wrong count.
#define PLAN(entries) (uint32_t)(sizeof(entries) / sizeof(entries[0])), entries
// Indexed by map type, so the rows follow the MAP_TYPE_* values. The edit list serves two types,
// once at the raw and once at the bloated stage.
const MapLoadPlan s_loadPlans[MAP_TYPES] = {
    {PLAN(s_clientPlan), MAP_STAGE_BLOAT, 3},
    {PLAN(s_editPlan), MAP_STAGE_RAW, 1},
    {PLAN(s_serverPlan), MAP_STAGE_BLOAT, 1},
    {PLAN(s_editPlan), MAP_STAGE_BLOAT, 1},
};

// Gives an entry an equal share of the progress, 1/19 for the client plan. The walk pops it once
// the entry is done; after a failure ProgressMark::Restore removes what was left pushed.
void Push(MsProgress *progress, const MapLoadPlan &plan) {
  MsProgressPush(progress, 1.0f / (float)plan.count);
}

const MapChunkInfo &InfoOf(const MapLoadPlanEntry &entry) {
  ASSERT_MSG(entry.id < MAP_CHUNK_KINDS, "ptr->id < arrsize(s_chunkInfo)");
  return s_chunkInfo[entry.id];
}

bool ValidRiffType(uint32_t bytes, const void *data, const char16_t *fileName) {
  // Accepts the two riff types that the plans write, whichever map type is asked for; a mismatch
  // between file and map type is not noticed here.
  uint8_t riffType = RiffGetType(bytes, data);
  if (riffType == 1 || riffType == 3)
    return true;
  char16_t shown[16];
  LogMsg(2, u"Map '%s' is not a valid riff type", MapDisplayName(fileName, shown));
  return false;
}

// Where a walk started: a failed walk gives back its share, so that what
// follows (a second attempt, the default map) fills it again.
class ProgressMark {
public:
  explicit ProgressMark(MsProgress *progress)
      : m_progress(progress), m_depth(progress->m_tasks.Count()), m_cursor(progress->cursor) {}
  // Cutting back to the old depth drops the failed entry's task together with tasks a handler
  // pushed and did not pop; the cursor then returns to where the walk began.
  void Restore() {
    m_progress->m_tasks.Trunc(m_depth);
    m_progress->cursor = m_cursor;
  }

private:
  MsProgress *m_progress;
  uint32_t m_depth;
  float m_cursor;
};

// Process-wide and null unless set; told the chunk id just before a destroy handler runs. Entries
// without a destroy handler are not traced.
MapChunkTraceProc s_destroyTrace;

void DestroyEntries(const MapLoadPlan &plan, uint32_t count, MapData *map) {
  // The decrement sits in the test, so the unsigned index runs from count - 1 down to 0 and a
  // count of 0 does nothing. A load that failed at entry 6 passes 6 and has entries 5 to 0
  // destroyed.
  for (uint32_t i = count; i-- > 0;) {
    const MapChunkInfo &info = InfoOf(plan.entries[i]);
    if (!info.destroy)
      continue;
    if (s_destroyTrace)
      s_destroyTrace(plan.entries[i].id);
    info.destroy(plan.stage, map);
  }
}

}  // namespace

void MapDataSetDestroyTrace(MapChunkTraceProc proc) {
  s_destroyTrace = proc;
}

const MapChunkInfo *MapGetChunkInfo(uint32_t baseId) {
  ASSERT(baseId < MAP_CHUNK_KINDS);
  return &s_chunkInfo[baseId];
}

// The overlay list belongs to no chunk, so it is made here, outside the plans, and released in
// MapDataFree.
MapData *MapDataAlloc() {
  MapData *map = new MapData();
  map->renderParts = 0xFFFFFFFF;
  map->overlays = MapOverlayListCreate();
  return map;
}

// Releases the overlay list and the struct but none of the chunk objects; DestroyEntries has to
// run first, or they leak.
void MapDataFree(MapData *map) {
  MapOverlayListDestroy(map->overlays);
  delete map;
}

void MapDataReportChunk(int32_t severity, const char16_t *fileName, const char16_t *what,
                        const char16_t *chunkName, uint32_t stage, uint32_t chunkType) {
  ASSERT_MSG(stage < MAP_STAGES, "mapStage < arrsize(s_stageText)");
  ASSERT_MSG(chunkType < MAP_CHUNK_TYPES, "chunkType < arrsize(s_typeText)");
  // Holds the displayed name for MapDisplayName and must live until LogMsg returns. A line reads
  // like: Map 'name' corrupt chunk 'Props Bloated Data'.
  char16_t shown[16];
  LogMsg(severity, u"Map '%s' %s chunk '%s %s %s'", MapDisplayName(fileName, shown), what,
         chunkName, s_stageText[stage], s_typeText[chunkType]);
}

// Builds a map without a file. The caller owns the result and gives it back through
// MapDataDestroy.
MapData *MapDataCreate(uint32_t type, const float dims[2], MsProgress *progress) {
  ASSERT_MSG(type < MAP_TYPES, "type < MAP_TYPES");
  ASSERT(progress);
  const MapLoadPlan &plan = s_loadPlans[type];
  MapData *map = MapDataAlloc();
  map->type = type;
  // Plan order lets ParamsCreate turn dims into the map's parameters before the grids, the path
  // and the sight read them. Rows without a create handler, such as the header, just use up their
  // share of the progress.
  for (uint32_t i = 0; i < plan.count; ++i) {
    const MapChunkInfo &info = InfoOf(plan.entries[i]);
    Push(progress, plan);
    if (info.create)
      info.create(dims, type, plan.stage, progress, map);
    MsProgressPop(progress);
  }
  ZonesTakeTerrain(map);
  return map;
}

// Returns a complete map or null. On null the objects made so far are destroyed and the progress
// is back where it started, so the caller can go on to create a default map with the same
// progress.
MapData *MapDataLoad(uint32_t type, const char16_t *fileName, uint32_t reserved, uint32_t bytes,
                     const void *data, MsProgress *progress) {
  ASSERT_MSG(type < MAP_TYPES, "type < MAP_TYPES");
  ASSERT_MSG(fileName, "filename");
  ASSERT_MSG(bytes, "dataBytes");
  ASSERT_MSG(data, "data");
  ASSERT(progress);
  // Both early returns come before the map is allocated and before any progress is pushed, so they
  // have nothing to undo.
  if (!ValidRiffType(bytes, data, fileName))
    return nullptr;
  HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
  if (!riff)
    return nullptr;
  const MapLoadPlan &plan = s_loadPlans[type];
  MapData *map = MapDataAlloc();
  map->type = type;
  TArray<char16_t> names(NAME_GROWTH);
  ProgressMark mark(progress);
  uint32_t done = 0;
  bool failed = false;
  // The breaks below skip ++done, so after a failure done is the number of finished entries,
  // without the failed one. DestroyEntries depends on this.
  for (; done < plan.count && !failed; ++done) {
    const MapLoadPlanEntry &entry = plan.entries[done];
    const MapChunkInfo &info = InfoOf(entry);
    ASSERT_MSG(info.load, "info.load");
    Push(progress, plan);
    // One buffer serves all entries; without the reset a chunk without a list would be given the
    // names of the one before.
    names.SetCount(0);

    uint32_t listId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DEPENDENCIES, plan.stage);
    uint32_t listBytes;
    const void *list = RiffChunkReadLock(riff, listId, &listBytes);
    if (list) {
      bool read = MapPathRead(listBytes, list, &names);
      RiffChunkReadUnlock(riff, listId);
      if (!read) {
        MapDataReportChunk(2, fileName, u"corrupt", info.name, plan.stage,
                           MAP_CHUNK_TYPE_DEPENDENCIES);
        failed = true;
        break;
      }
      // Closes the list with an empty name. An empty list therefore has a count of 1, which the
      // test for more than 1 below turns into a null pointer for the handler.
      names.Add(0);
    }

    uint32_t dataId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DATA, plan.stage);
    uint32_t chunkBytes;
    const void *chunk = RiffChunkReadLock(riff, dataId, &chunkBytes);
    // With neither data nor list, the chunk is made empty if its row can create one. With just a
    // list, the load handler still runs, with null data and 0 bytes.
    if (!chunk && !list) {
      if (info.create) {
        // The size comes from the parameters loaded earlier in the walk: -3,072 to 3,072 gives
        // 6,144. It is not checked here; handlers that lay a grid pass it through MapGridRect.
        float dims[2] = {map->params.x1 - map->params.x0, map->params.y1 - map->params.y0};
        info.create(dims, type, plan.stage, progress, map);
      } else {
        MapDataReportChunk(2, fileName, u"missing", info.name, plan.stage, MAP_CHUNK_TYPE_DATA);
        failed = true;
        break;
      }
    } else {
      const char16_t *chunkNames = names.Count() > 1 ? names.Ptr() : nullptr;
      bool loaded = info.load(plan.stage, fileName, type, reserved, chunk ? chunkBytes : 0, chunk,
                              chunkNames, progress, map);
      // Unlocked before the result is looked at, so a failed load leaves no chunk locked when the
      // riff is closed.
      if (chunk)
        RiffChunkReadUnlock(riff, dataId);
      if (!loaded) {
        MapDataReportChunk(2, fileName, u"corrupt", info.name, plan.stage, MAP_CHUNK_TYPE_DATA);
        failed = true;
        break;
      }
    }
    MsProgressPop(progress);
  }
  HandleClose(riff);
  if (failed) {
    mark.Restore();
    // done, not plan.count: the destroy handlers assert that their slots are filled, and those
    // from the failed entry on are not.
    DestroyEntries(plan, done, map);
    MapDataFree(map);
    return nullptr;
  }
  // Set only when the load succeeded, for maps of parameter version 3 and up. The setting takes no
  // map and MapDataDestroy puts it to 0, so an old map must be destroyed before the new one is
  // loaded, or the new map loses it.
  MapModelsSetMaterialVariant(MapParamsVersion(&map->params) >= 3);
  ZonesTakeTerrain(map);
  return map;
}

void MapDataDestroy(MapData *map) {
  ASSERT_MSG(map, "map");
  MapModelsSetMaterialVariant(0);
  const MapLoadPlan &plan = s_loadPlans[map->type];
  // A finished map has been through each entry by load or create, so the full count is right here.
  // The plan comes from map->type, which must not change during the map's life.
  DestroyEntries(plan, plan.count, map);
  MapDataFree(map);
}

// Walks the plan of the type, reading chunks of one stage from the source and writing them under
// the ids of targetStage. Chunks outside the plan do not reach the output. True only when the
// whole plan went through.
bool MapDataConvert(const char16_t *fileName, uint32_t bytes, const void *data, uint32_t type,
                    uint32_t targetStage, MsProgress *progress, TArray<uint8_t> *out,
                    MapNameConvertProc converter, void *converterParam) {
  ASSERT_MSG(fileName, "filename");
  ASSERT_MSG(bytes, "dataBytes");
  ASSERT_MSG(data, "data");
  ASSERT_MSG(type < MAP_TYPES, "mapType < MAP_TYPES");
  ASSERT_MSG(targetStage < MAP_STAGES, "mapStage < MAP_STAGES");
  ASSERT_MSG(type != MAP_TYPE_EDIT || targetStage == MAP_STAGE_RAW,
             "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
  ASSERT_MSG(out, "buffer");
  ASSERT(progress);
  out->m_chunk = OUTPUT_GROWTH;
  if (!ValidRiffType(bytes, data, fileName))
    return false;
  HRiff srcRiff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
  if (!srcRiff)
    return false;
  const MapLoadPlan &plan = s_loadPlans[type];
  HRiff dstRiff = RiffCreate(plan.riffType);
  ASSERT_MSG(dstRiff, "dstRiff");
  // One stage at a time: a bloated target reads the stripped chunks and a stripped target the raw
  // ones. A raw target has no stage before it and reads raw chunks again.
  uint32_t sourceStage = targetStage == MAP_STAGE_RAW ? MAP_STAGE_RAW : targetStage - 1;
  // Starts empty and collects what the bloats leave for later ones; it is emptied after the loop
  // whether or not the conversion succeeded.
  MapBloatState state = {};
  TArray<char16_t> names(128);
  TArray<char16_t> converted(128);
  ProgressMark mark(progress);

  uint32_t done = 0;
  for (; done < plan.count; ++done) {
    const MapLoadPlanEntry &entry = plan.entries[done];
    const MapChunkInfo &info = InfoOf(entry);
    Push(progress, plan);
    names.SetCount(0);
    bool hasList = false;
    if (!(entry.flags & MAP_PLAN_NO_LIST)) {
      uint32_t listId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DEPENDENCIES, sourceStage);
      uint32_t listBytes;
      if (const void *list = RiffChunkReadLock(srcRiff, listId, &listBytes)) {
        bool read = MapPathRead(listBytes, list, &names);
        RiffChunkReadUnlock(srcRiff, listId);
        if (!read) {
          MapDataReportChunk(2, fileName, u"corrupt", info.name, sourceStage,
                             MAP_CHUNK_TYPE_DEPENDENCIES);
          break;
        }
        names.Add(0);
        hasList = true;
      }
    }

    uint32_t dataId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DATA, sourceStage);
    uint32_t chunkBytes;
    const void *chunk = RiffChunkReadLock(srcRiff, dataId, &chunkBytes);
    if (!chunk && !hasList) {
      // A chunk the load can create is simply left out of the output, and the later load makes an
      // empty one. A compulsory chunk ends the conversion.
      if (!info.create) {
        MapDataReportChunk(2, fileName, u"missing", info.name, sourceStage, MAP_CHUNK_TYPE_DATA);
        break;
      }
      MsProgressPop(progress);
      // Still passes through ++done, so an absent optional chunk counts as finished and does not
      // make the conversion look cut short.
      continue;
    }
    // Just a list was found: the handler gets 0 bytes along with the null pointer.
    if (!chunk)
      chunkBytes = 0;
    uint32_t outId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DATA, targetStage);
    TArray<uint8_t> *dstBuffer = RiffChunkWriteLock(dstRiff, outId);
    ASSERT_MSG(dstBuffer, "dstBuffer");
    dstBuffer->m_chunk = OUTPUT_GROWTH;
    bool ok = true;
    if (info.bloat) {
      const char16_t *chunkNames = hasList && names.Count() > 1 ? names.Ptr() : nullptr;
      ok = info.bloat(targetStage, type, chunkBytes, chunk, chunkNames, &state, progress,
                      dstBuffer);
      // An empty buffer after a successful bloat means the handler left the copying to the walk,
      // as CollChunkBloat does. A handler that wants an empty chunk out of a filled one cannot say
      // so this way.
      if (ok && !dstBuffer->Count() && chunk)
        dstBuffer->Append(static_cast<const uint8_t *>(chunk), chunkBytes);
    } else if (chunk) {
      dstBuffer->Append(static_cast<const uint8_t *>(chunk), chunkBytes);
    }
    // Both locks are released before ok is tested, so a failed bloat does not leave the loop
    // holding one.
    RiffChunkWriteUnlock(dstRiff, outId);
    if (chunk)
      RiffChunkReadUnlock(srcRiff, dataId);
    if (!ok) {
      MapDataReportChunk(2, fileName, u"corrupt", info.name, sourceStage, MAP_CHUNK_TYPE_DATA);
      break;
    }

    if (hasList) {
      const char16_t *list = names.Ptr();
      // The converter changes only the list that is written. The bloat above was given the source
      // names, so objects it put in the state were loaded by those.
      if (converter) {
        converted.SetCount(0);
        // The names lie one after another, each with its terminator, and an empty one ends the
        // list; this is why a 0 was added after reading.
        for (const char16_t *name = names.Ptr(); *name; name += StrLen(name) + 1) {
          char16_t buffer[260];
          // The result may point into buffer or elsewhere, so dst is what counts; it is copied at
          // once, before buffer goes out of scope.
          const char16_t *dst = converter(name, 260, buffer, converterParam);
          ASSERT_MSG(dst, "dst");
          converted.Append(dst, StrLen(dst) + 1);
        }
        // The empty name that ends the list, as in the source; MapPathWrite gets the converted
        // list in the same form.
        converted.Add(0);
        list = converted.Ptr();
      }
      uint32_t listOutId = MapChunkId(entry.id, MAP_CHUNK_TYPE_DEPENDENCIES, targetStage);
      TArray<uint8_t> *listBuffer = RiffChunkWriteLock(dstRiff, listOutId);
      MapPathWrite(list, listBuffer);
      RiffChunkWriteUnlock(dstRiff, listOutId);
    }
    MsProgressPop(progress);
  }

  // The bloats' own objects; later modules keep them in the state.
  if (state.terrain)
    TrnDestroy(static_cast<CTerrain *>(state.terrain));
  state.terrain = nullptr;
  if (state.props)
    PropsDestroy(static_cast<Props *>(state.props));
  state.props = nullptr;
  if (state.zones)
    ZnDestroy(static_cast<Zones *>(state.zones));
  state.zones = nullptr;
  CollDestroy(static_cast<MapCollision *>(state.collision));
  state.collision = nullptr;
  // Each failure leaves the loop by break with done still below the count, so this one comparison
  // covers them all.
  bool whole = done == plan.count;
  if (whole)
    RiffWrite(dstRiff, out);
  else
    mark.Restore();
  HandleClose(srcRiff);
  HandleClose(dstRiff);
  return whole;
}
