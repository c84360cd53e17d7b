// The Terrain chunk's handlers.
#include "engine/map/mapterrain.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trntex.h"

namespace {

TrnRect RectOf(const MapParams &params) {
  return {params.x0, params.y0, params.x1, params.y1};
}

// The rectangle of a new terrain comes from the map file when the file has
// no Terrain chunk: an extent that is not a finite non-negative number is
// taken as 0 (the default size) and one past the largest terrain as the
// largest; an edge far outside any world (where a float no longer holds
// whole units) as 0.
constexpr float MAX_EDGE = 8388608.0f;

TrnRect SafeRect(const MapParams &params) {
  auto edge = [](float v) { return v >= -MAX_EDGE && v <= MAX_EDGE ? v : 0.0f; };
  auto extent = [&edge](float from, float to) {
    float e = edge(to) - edge(from);
    if (!(e >= 0.0f))
      return 0.0f;
    return e < XY_DIST * TRN_MAX_DIM ? e : XY_DIST * TRN_MAX_DIM;
  };
  TrnRect rect;
  rect.x0 = edge(params.x0);
  rect.y1 = edge(params.y1);
  rect.x1 = rect.x0 + extent(params.x0, params.x1);
  rect.y0 = rect.y1 - extent(params.y0, params.y1);
  return rect;
}

}  // namespace

void TrnChunkCreate(const float *, uint32_t type, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(type == MAP_TYPE_CLIENT, "Client cannot create server maps");
  ASSERT_MSG(!map->terrain, "!map->terrain");
  map->terrain = TrnCreateEmpty(SafeRect(map->params), map->params.flags);
}

void TrnChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->terrain, "map->terrain");
  TrnDestroy(static_cast<CTerrain *>(map->terrain));
  map->terrain = nullptr;
}

bool TrnChunkLoad(uint32_t stage, const char16_t *, uint32_t type, uint32_t, uint32_t bytes,
                  const void *data, const char16_t *names, MsProgress *progress, MapData *map) {
  if (stage != MAP_STAGE_BLOAT)
    ASSERT_ALWAYS("No valid case for switch variable 'stage'");
  ASSERT_MSG(type != MAP_TYPE_SERVER, "Clients cannot create server maps");
  if (type != MAP_TYPE_CLIENT)
    return false;
  ASSERT_MSG(!map->terrain, "!map->terrain");
  // A chunk without data is damaged, not a caller's fault.
  if (!bytes || !data)
    return false;
  CTerrain *terrain = TrnCreate(RectOf(map->params), map->params.flags, bytes,
                                static_cast<const uint8_t *>(data), names ? names : u"", progress);
  map->terrain = terrain;
  return terrain != nullptr;
}

bool TrnChunkBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void *data,
                   const char16_t *names, MapBloatState *state, MsProgress *progress,
                   TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_BLOAT)
    return true;  // other stages keep the source bytes
  if (type != MAP_TYPE_CLIENT && type != MAP_TYPE_FULL) {
    LogMsg(2, u"Clients cannot bloat server maps");
    return false;
  }
  ASSERT_MSG(!state->terrain, "!state->terrain");
  uint32_t start = out->Count();
  MsProgressPush(progress, 0.5f);
  bool ok = TrnDataBloat(bytes, static_cast<const uint8_t *>(data), progress, out);
  MsProgressPop(progress);
  if (!ok || out->Count() == start)
    return false;
  // The later bloats (path, sight) read the terrain from the state; the
  // conversion destroys it at its end.
  const MapParams &params = state->params;
  MsProgressPush(progress, 0.5f);
  CTerrain *terrain = TrnCreate(RectOf(params), params.flags, out->Count() - start,
                                out->Ptr() + start, names ? names : u"", progress);
  MsProgressPop(progress);
  state->terrain = terrain;
  return terrain != nullptr;
}

HHandle MapGetTerrainLightTexture(const uint32_t tile[2]) {
  MapData *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  CTerrain *terrain = map ? static_cast<CTerrain *>(map->terrain) : nullptr;
  if (!terrain || terrain->type != TERRAIN_TYPE_CLIENT || tile[0] >= terrain->dimX ||
      tile[1] >= terrain->dimY)
    return nullptr;
  return TrnGetLightMap(terrain, tile[0], tile[1], nullptr);
}
