// The map's developer displays, reached from a game master's keys in the
// game view. Each acts on the current map and does nothing without one.
// Declared in map.h, which is not included here: it and the terrain's
// header both name the map preferences.
#include "base/rtl/prop.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"

namespace {

MapData *Current() {
  return static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
}

}  // namespace

void MapCyclePropVisMode() {
  MapData *map = Current();
  if (map && map->props)
    PropsCycleVisMode(static_cast<Props *>(map->props));
}

void MapToggleTerrainDebug() {
  MapData *map = Current();
  if (map && map->terrain)
    TrnToggleChunkEdges(static_cast<ITerrain::CTerrain *>(map->terrain));
}

void MapTogglePathDebug(uint32_t color) {
  MapData *map = Current();
  if (map && map->path)
    PathToggleDebugModel(static_cast<PathState *>(map->path), color);
}

void MapShowOcclusionPlanes() {
  MapData *map = Current();
  if (map)
    OccludersDebugRequest(static_cast<Occluders *>(map->occluders));
}
