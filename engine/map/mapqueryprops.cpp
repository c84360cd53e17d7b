// The map's props behind the queries, what the props ask of the map (the
// visibility grid for their view lists, the cube maps for shiny props),
// and the cube-map lookups. Installed when the program starts; tests may
// put stand-ins in their place.
#include <climits>
#include <cstdint>

#include "base/rtl/prop.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/mapvis.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight.h"

namespace {

// Null both without a map in the slot and for a map without props; the callers below test for it
// and then answer false, null or zero.
Props *CurrentProps() {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  return map ? static_cast<Props *>(map->props) : nullptr;
}

// The index names a prop of the current map.
Props *PropsWith(uint32_t index) {
  Props *props = CurrentProps();
  // Indices come in as plain numbers, so one at or past the count gives null here and does not
  // reach the Props calls.
  return props && index < PropsGetCount(props) ? props : nullptr;
}

// The entries are matched to MapPropQueryProcs by position alone, so a new query must take the
// same place in both. Without props the queries fail, the count is 0 and the name is null.
const MapPropQueryProcs MAP_PROPS = {
    [](uint32_t index, uint32_t layer, const float point[3], float maxDist, float *altitude) {
      Props *props = PropsWith(index);
      return props && PropsQueryAltitude(props, index, layer, point, maxDist, altitude);
    },
    [](const float origin[3], const float direction[3], float *distance, uint32_t *index,
       uint32_t *layer) {
      Props *props = CurrentProps();
      return props && PropsIntersectLayers(props, origin, direction, distance, index, layer);
    },
    [](uint32_t id, uint32_t *index) {
      Props *props = CurrentProps();
      int32_t found = props ? PropsFindById(props, id) : -1;
      // The -1 for missing props and a failed search end here alike, and the caller's index is
      // left unwritten.
      if (found < 0)
        return false;
      *index = (uint32_t)found;
      return true;
    },
    [](uint32_t index, uint32_t *flags) {
      Props *props = PropsWith(index);
      // The handle is closed once the flags are copied out, so every path past the null test must
      // reach HandleClose. A prop without a model answers false and leaves the flags alone.
      HModel model = props ? PropsGetModel(props, index) : nullptr;
      if (!model)
        return false;
      *flags = ModelGetFileFlags(model);
      HandleClose(model);
      return true;
    },
    []() -> uint32_t {
      Props *props = CurrentProps();
      return props ? PropsGetCount(props) : 0;
    },
    [](uint32_t index, const float origin[3], const float direction[3], float distance) {
      // The distance is a copy here, so whatever PropsIntersectBounds writes through the pointer
      // is lost to the caller; the models query below passes the caller's own pointer on.
      Props *props = PropsWith(index);
      return props && PropsIntersectBounds(props, index, origin, direction, &distance);
    },
    [](uint32_t index, const float origin[3], const float direction[3], float *distance) {
      Props *props = PropsWith(index);
      return props && PropsIntersectModels(props, index, origin, direction, distance);
    },
    [](uint32_t index) -> const char16_t * {
      Props *props = PropsWith(index);
      return props ? PropsGetName(props, index) : nullptr;
    },
};

// Bit 1 for the ground layer of the grid, bit 2 for the water layer.
uint32_t CellVisibility(uint32_t level, int32_t tileX, int32_t tileY) {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  int32_t origin[2], camera[2];
  MapVisGetWindow(origin, camera);
  // Before the grid first follows a camera over a terrain, nothing is culled.
  if (!map || !map->terrain || origin[0] == INT32_MIN)
    return 3;
  // A cell of a level spans 2^(level + 1) tiles a side. With origin 10 at level 0, tile 15 falls
  // in column 5 >> 1 = 2. Tile 9 gives -1 >> 1 = -1 and is rejected below, where a division would
  // round it to column 0. The 64-bit difference cannot overflow for tiles far from the origin.
  int64_t column = ((int64_t)tileX - origin[0]) >> (level + 1);
  int64_t row = ((int64_t)tileY - origin[1]) >> (level + 1);
  // The grid has half as many cells a side with each level. Cells outside it count as unseen,
  // unlike the case above where there is no grid yet.
  int64_t cells = MAP_CX >> level;
  if (column < 0 || row < 0 || column >= cells || row >= cells)
    return 0;
  uint32_t bits = 0;
  for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
    const uint32_t *rows = MapGetVisData(type, level, nullptr);
    // Each row is a run of 32-bit words with the lowest bit first: column 37 is bit 5 of the row's
    // second word.
    uint32_t word = rows[row * MapVisRowWords(level) + (uint64_t)column / 32];
    if (word >> (column % 32) & 1)
      bits |= 1u << type;
  }
  return bits;
}

HGrTexture NearestCubeMap(const float position[3]) {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  return map && map->cubeMap ? CubeMapGetNearest(static_cast<CubeMap *>(map->cubeMap), position)
                             : nullptr;
}

const PropMapProcs MAP_FOR_PROPS = {CellVisibility, NearestCubeMap};

// Both setters run during static initialisation, so they may not depend on objects that other
// files construct at start-up. The constant exists just to have an initialiser.
[[maybe_unused]] const bool s_installed =
    (PropsSetMapProcs(&MAP_FOR_PROPS), MapSetDefaultPropQueryProcs(&MAP_PROPS), true);

}  // namespace

// A missing map is an assertion here, while a map without cube maps still gives null; the helper
// alone accepts both.
HHandle MapGetNearestCubeMap(const float point[3]) {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  return NearestCubeMap(point);
}

HHandle MapGetCubeMapTexture(uint32_t kind) {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  return CubeMapGetTexture(static_cast<CubeMap *>(map->cubeMap), kind);
}

// ---------------------------------------------------------------------------
// The server's commands to props

namespace {

// The current map's props and the index of the prop with that id.
Props *PropById(uint32_t propId, uint32_t *index) {
  // The index is written only when the result is not null, so callers must test the pointer before
  // they use it.
  Props *props = CurrentProps();
  int32_t found = props ? PropsFindById(props, propId) : -1;
  if (found < 0)
    return nullptr;
  *index = (uint32_t)found;
  return props;
}

}  // namespace

// An id that no prop has, or a map without props, makes this and the next three commands do
// nothing.
void MapPropPlaySequence(uint32_t propId, uint32_t key, uint32_t playFlags) {
  uint32_t index;
  if (Props *props = PropById(propId, &index))
    PropsPlaySequence(props, index, key, playFlags);
}

void MapPropSetTint(uint32_t propId, const float tint[5]) {
  uint32_t index;
  if (Props *props = PropById(propId, &index))
    PropsSetColor(props, index, tint);
}

void MapPropRestoreTexture(uint32_t propId, uint32_t blitId) {
  uint32_t index;
  if (Props *props = PropById(propId, &index))
    PropsRestoreTexture(props, index, blitId);
}

void MapPropSetTeamPainter(uint32_t propId, uint32_t key, MapPropPainterProc painter) {
  uint32_t index;
  // A null painter also drops the key to 0, so no key stays behind without its painter.
  if (Props *props = PropById(propId, &index))
    PropsSetCallback(props, index, painter ? key : 0, painter);
}

// The last argument is handed on as the open flag: true opens the path and false blocks it,
// despite the word Blocked in the name.
void MapPropSetPathBlocked(uint32_t propId, uint32_t part, bool free) {
  MapSetPropPathOpen(propId, part, free);
}

// The sight data takes the prop's id itself, so no index is looked up and the map's props need not
// exist.
void MapPropSetSightState(uint32_t propId, uint32_t state) {
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  if (map && map->sight)
    StSetState(static_cast<StSight *>(map->sight), propId, state);
}
