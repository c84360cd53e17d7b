// The Terrain chunk's handlers.
#include "engine/map/terrain/trnchunk.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/map/terrain/trndata.h"

namespace {

TrnRect RectOf(const MapParams &params) {
  return {params.x0, params.y0, params.x1, params.y1};
}

}  // namespace

void TrnChunkCreate(const float *, uint32_t, uint32_t, MsProgress *, MapData *map) {
  ASSERT_MSG(!map->terrain, "!map->terrain");
  map->terrain = TrnCreateEmpty(RectOf(map->params), map->params.flags);
}

void TrnChunkDestroy(uint32_t, MapData *map) {
  ASSERT_MSG(map->terrain, "map->terrain");
  TrnDestroy(static_cast<CTerrain *>(map->terrain));
  map->terrain = nullptr;
}

bool TrnChunkLoad(uint32_t stage, const char16_t *, uint32_t, uint32_t, uint32_t bytes,
                  const void *data, const char16_t *names, MsProgress *progress, MapData *map) {
  if (stage != MAP_STAGE_BLOAT)
    ASSERT_ALWAYS("No valid case for switch variable 'stage'");
  ASSERT_MSG(!map->terrain, "!map->terrain");
  // A chunk without data is damaged, not a caller's fault.
  if (!bytes || !data)
    return false;
  CTerrain *terrain = TrnCreate(RectOf(map->params), map->params.flags, bytes,
                                static_cast<const uint8_t *>(data), names ? names : u"", progress);
  map->terrain = terrain;
  return terrain != nullptr;
}

bool TrnChunkBloat(uint32_t stage, uint32_t, uint32_t bytes, const void *data,
                   const char16_t *names, MapBloatState *state, MsProgress *progress,
                   TArray<uint8_t> *out) {
  if (stage != MAP_STAGE_STRIP)
    return stage == MAP_STAGE_BLOAT;  // already Bloated: the source bytes stay
  uint32_t start = out->Count();
  if (!TrnDataBloat(bytes, static_cast<const uint8_t *>(data), progress, out))
    return false;
  // The chunk must import as a load will; the terrain itself is not kept
  // until the later bloats take it from the state.
  const MapParams &params = state->params;
  CTerrain *terrain = TrnCreate(RectOf(params), params.flags, out->Count() - start,
                                out->Ptr() + start, names ? names : u"", progress);
  if (!terrain)
    return false;
  TrnDestroy(terrain);
  return true;
}
