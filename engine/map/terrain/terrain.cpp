// The terrain object: creation, destruction, preferences and accessors.
#include "engine/map/terrain/terrain.h"

#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"

namespace {

// TrnSetPref changes just these values; a live terrain takes up a new texture quality when
// TrnApplyPrefs is called on it.
struct TrnPrefs {
  uint32_t texQuality = 2;
  uint32_t reflections = 1;
};
TrnPrefs s_prefs;

constexpr float DEFAULT_LIGHT_SCALE1 = 0.55f;
constexpr float DEFAULT_LIGHT_SCALE2 = 0.7f;
constexpr float DEFAULT_LIGHT_ELEVATION = 40.0f;
constexpr float DEFAULT_VIEW_DISTANCE = 25000.0f;

void CheckTerrain(const CTerrain *terrainPtr) {
  ASSERT(terrainPtr);
  ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
}

uint32_t AdjustDim(float extent) {
  uint32_t dim = MathRoundToUnsigned(extent / XY_DIST);
  if (!dim)
    return 64;
  return (dim + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE;
}

}  // namespace

void TrnAdjustDims(const TrnRect &mapRect, uint32_t *dimX, uint32_t *dimY, TrnRect *rect) {
  ASSERT(mapRect.x1 - mapRect.x0 >= 0);
  ASSERT(mapRect.y1 - mapRect.y0 >= 0);
  *dimX = AdjustDim(mapRect.x1 - mapRect.x0);
  *dimY = AdjustDim(mapRect.y1 - mapRect.y0);
  ASSERT_MSG(*dimX <= TRN_MAX_DIM, "adjDims->x <= 4096");
  ASSERT_MSG(*dimY <= TRN_MAX_DIM, "adjDims->y <= 4096");
  // The rectangle is rebuilt from the adjusted dims, so that it matches the grid exactly. The
  // right and bottom edges move to fit, inward as well: 32.4 tiles become 32.
  rect->x0 = mapRect.x0;
  rect->y1 = mapRect.y1;
  rect->x1 = rect->x0 + XY_DIST * (float)*dimX;
  rect->y0 = rect->y1 - XY_DIST * (float)*dimY;
}

CTerrain *TrnConstruct(uint32_t dimX, uint32_t dimY, const TrnRect &rect, uint32_t flags) {
  ASSERT(dimX && dimY && dimX % CHUNK_SIZE == 0 && dimY % CHUNK_SIZE == 0);
  ASSERT(dimX <= TRN_MAX_DIM && dimY <= TRN_MAX_DIM);
  CTerrain *terrain = new (std::nothrow) CTerrain;
  ASSERT(terrain);
  terrain->type = TERRAIN_TYPE_CLIENT;
  terrain->dimX = dimX;
  terrain->dimY = dimY;
  terrain->chunkDimX = dimX / CHUNK_SIZE;
  terrain->chunkDimY = dimY / CHUNK_SIZE;
  terrain->flags = flags;
  terrain->rect = rect;
  TrnMapInit(&terrain->mapMgr, dimX, dimY);
  const uint32_t chunkDims[2] = {terrain->chunkDimX, terrain->chunkDimY};
  terrain->chunkMgr.Init(chunkDims);
  terrain->taskMgr.Init();
  // Taken from the preferences here, so the TrnApplyPrefs at the end finds the quality unchanged
  // and returns without requesting or flushing any chunks.
  terrain->texturing.quality = s_prefs.texQuality;
  terrain->texturing.lightScale1 = DEFAULT_LIGHT_SCALE1;
  terrain->texturing.lightScale2 = DEFAULT_LIGHT_SCALE2;
  terrain->texturing.lightDirZ = sinf(DEFAULT_LIGHT_ELEVATION * 3.14159265f / 180.0f);
  terrain->texturing.lightAngle = DEFAULT_LIGHT_ELEVATION * 3.14159265f / 180.0f;
  terrain->texturing.hasShiny = 0;
  terrain->texturing.altMaterials = (flags & 0x20) ? 1 : 0;
  terrain->texturing.shadowColour = 0;
  terrain->update.Init();
  TrnSetViewDistance(terrain, DEFAULT_VIEW_DISTANCE);
  TrnApplyPrefs(terrain);
  return terrain;
}

// The terrain is built over the adjusted rectangle, not over mapRect itself.
CTerrain *TrnCreateEmpty(const TrnRect &mapRect, uint32_t flags) {
  uint32_t dimX, dimY;
  TrnRect rect;
  TrnAdjustDims(mapRect, &dimX, &dimY, &rect);
  CTerrain *terrain = TrnConstruct(dimX, dimY, rect, flags);
  TrnMap *map = &terrain->mapMgr;
  const uint8_t zero = 0;
  // One tile type with clear flags makes id 0 valid, which the tile ids below are set to and
  // TrnGetTileFlags checks for.
  TrnMapSetTileTypes(map, 1, &zero);
  TrnMapSetTileFlags(map, 1, &zero);
  // With the defaults this is 0.55 + 0.7 * 0.643, just about 1, so the light comes out as 255. The
  // clamp below keeps larger scales from wrapping in the byte.
  float v = terrain->texturing.lightScale1 +
            terrain->texturing.lightScale2 * terrain->texturing.lightDirZ;
  v = v < 1.0f ? v : 1.0f;
  uint8_t light = (uint8_t)MathRoundToUnsigned(255.0f * v);
  TrnClearShadows(map);
  // The last corner column and row lie in the packed blocks and stay 0.
  for (uint32_t y = 0; y < dimY; ++y)
    for (uint32_t x = 0; x < dimX; ++x) {
      map->heights.At(x, y) = TRN_EMPTY_HEIGHT;
      map->tileIds.At(x, y) = 0;
      map->intensity.At(x, y) = light;
    }
  return terrain;
}

void TrnDestroy(CTerrain *terrain) {
  ASSERT(terrain);
  if (terrain) {
    // Flushed first, while the map, chunks and tasks that the update works with still stand.
    ITerrain::CUpdateFlush(terrain);
    terrain->update.Destroy();
    terrain->taskMgr.Destroy();
    terrain->chunkMgr.Destroy();
    delete terrain;
  }
  // These calls take no terrain: they run whenever one is destroyed, even if others are still
  // alive.
  LodReleaseStatics();
  TrnLineScratchFree();
  TrnGeoScratchFree();
}

uint32_t TrnGetPref(uint32_t type) {
  switch (type) {
    case MAP_PREF_REFLECTIONS:
      return s_prefs.reflections;
    case MAP_PREF_TEX_QUALITY:
      return s_prefs.texQuality;
    default:
      // An unknown type is a caller's mistake here, whereas TrnSetPref ignores it.
      ASSERT_ALWAYS("No valid case for switch variable '\"Invalid pref\"'");
  }
}

// Values past the range become the highest allowed: 9 gives 3 for reflections and 4 for texture
// quality.
void TrnSetPref(uint32_t type, uint32_t value) {
  switch (type) {
    case MAP_PREF_REFLECTIONS:
      s_prefs.reflections = value < MAP_PREF_REFLECTIONS_TERM ? value : MAP_PREF_REFLECTIONS_TERM - 1;
      break;
    case MAP_PREF_TEX_QUALITY:
      s_prefs.texQuality = value < MAP_PREF_TEX_QUALITY_TERM ? value : MAP_PREF_TEX_QUALITY_TERM - 1;
      break;
    default:
      break;
  }
}

void TrnApplyPrefs(CTerrain *terrain) {
  CheckTerrain(terrain);
  // Reflections are not compared, so a change to that preference alone does nothing here.
  if (terrain->texturing.quality == s_prefs.texQuality)
    return;
  // Every live chunk is built, levelled and textured again at the new
  // quality.
  terrain->texturing.quality = s_prefs.texQuality;
  // The new quality is stored before this, so the chunks flushed below are rebuilt with it. The
  // flush runs the update now instead of leaving it for later.
  ITerrain::CUpdateRequestChunks(terrain, terrain->update.activeRect);
  terrain->update.flags |= UPDATE_FLAG_VIEW_CHANGED;
  ITerrain::CUpdateFlush(terrain);
}

void TrnSetViewDistance(CTerrain *terrain, float distance) {
  // Rounded to the nearest whole chunk: 3.4 gives 3 and 3.6 gives 4.
  uint32_t radius = MathRoundToUnsigned(distance / (XY_DIST * CHUNK_SIZE));
  terrain->viewRadius = radius < 3 ? 3 : radius;
}

template <class T>
static TGridCursor<T> RectCursor(CTerrain *terrain, TMapGrid<T> *grid, uint32_t x0, uint32_t y0,
                                 uint32_t x1, uint32_t y1) {
  CheckTerrain(terrain);
  // There is one more corner than tiles each way: with 64 tiles the last corner is 64, and x1 may
  // be 65. An empty rectangle, x0 equal to x1, passes too.
  ASSERT_MSG(x1 <= terrain->dimX + 1, "rect.x1 <= terrain->dims.x + 1");
  ASSERT_MSG(y1 <= terrain->dimY + 1, "rect.y1 <= terrain->dims.y + 1");
  ASSERT_MSG(x0 <= x1, "rect.x0 <= rect.x1");
  ASSERT_MSG(y0 <= y1, "rect.y0 <= rect.y1");
  TGridCursor<T> cursor{grid, x0, y0, x1, y1, 0, 0, nullptr, 0};
  // Places the cursor on the first corner before the caller gets it. The cursor points into the
  // terrain's grid, so it must not outlive the terrain.
  cursor.Seek(x0, y0);
  return cursor;
}

TGridCursor<float> TrnGetHeightRect(CTerrain *terrain, uint32_t x0, uint32_t y0, uint32_t x1,
                                    uint32_t y1) {
  // Checked here because the address of the grid is formed before RectCursor can test the pointer.
  ASSERT(terrain);
  return RectCursor(terrain, &terrain->mapMgr.heights, x0, y0, x1, y1);
}

TGridCursor<uint8_t> TrnGetTileIdRect(CTerrain *terrain, uint32_t x0, uint32_t y0, uint32_t x1,
                                      uint32_t y1) {
  ASSERT(terrain);
  return RectCursor(terrain, &terrain->mapMgr.tileIds, x0, y0, x1, y1);
}

uint32_t TrnGetTileFlags(CTerrain *terrain, uint32_t x, uint32_t y) {
  CheckTerrain(terrain);
  ASSERT(x <= terrain->dimX && y <= terrain->dimY);
  uint32_t tileId = terrain->mapMgr.tileIds.At(x, y);
  // The id indexes the flag table directly, so it has to be below the tile count.
  ASSERT_MSG(tileId < terrain->mapMgr.GetTileCount(), "tileId < terrain->mapMgr.GetTileCount()");
  return terrain->mapMgr.tileFlags[tileId];
}

const uint32_t *TrnGetTileFlagTable(CTerrain *terrain, uint32_t *count) {
  CheckTerrain(terrain);
  ASSERT(count);
  *count = terrain->mapMgr.GetTileCount();
  // The table stays the terrain's property: callers must not free it or keep it past TrnDestroy.
  return terrain->mapMgr.tileFlags.Ptr();
}

void TrnGetHeights(CTerrain *terrain, uint32_t *dimX, uint32_t *dimY, TArray<float> *heights) {
  CheckTerrain(terrain);
  // The last corner column and row are left out, so the array has dimX values a row, not dimX + 1.
  // At the largest size, 4096 * 4096 = 16777216 still fits 32 bits.
  heights->SetCount(terrain->dimX * terrain->dimY);
  for (uint32_t y = 0; y < terrain->dimY; ++y)
    for (uint32_t x = 0; x < terrain->dimX; ++x)
      (*heights)[y * terrain->dimX + x] = terrain->mapMgr.heights.At(x, y);
  *dimX = terrain->dimX;
  *dimY = terrain->dimY;
}

void TrnToggleChunkEdges(CTerrain *terrain) {
  CheckTerrain(terrain);
  // Flips the lowest bit alone, so a second call restores the first state.
  terrain->mapMgr.chunkEdges ^= 1;
}
