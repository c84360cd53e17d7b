// The map's queries that read the terrain's grids directly. Kept apart from
// mapquery.cpp: the terrain's own header carries the map preferences too.
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"

#include "base/rtl/prop.h"

using ITerrain::CTerrain;

namespace {

CTerrain *RequiredTerrain() {
  MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  ASSERT_MSG(map->terrain, "terrain");
  return static_cast<CTerrain *>(map->terrain);
}

}  // namespace

bool MapQueryTileFlags(CTerrain *terrain, const float world[2], uint32_t *flags) {
  int32_t point[2];
  if (!TrnWorldToPoint(terrain, world, point))
    return false;
  *flags = TrnGetTileFlags(terrain, (uint32_t)point[0], (uint32_t)point[1]);
  return true;
}

TGridCursor<float> MapClipRectToTerrain(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  return TrnGetHeightRect(RequiredTerrain(), x0, y0, x1, y1);
}

TGridCursor<uint8_t> MapGetTerrainVisRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  return TrnGetTileIdRect(RequiredTerrain(), x0, y0, x1, y1);
}

const uint32_t *MapGetTileIds(uint32_t *count) {
  return TrnGetTileFlagTable(RequiredTerrain(), count);
}
