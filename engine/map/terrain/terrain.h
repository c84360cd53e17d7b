// The terrain object of a map: its rectangle, its tile grid and the terrain
// map, the preferences and the accessors the map, the path builder and zone
// population use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/terrain/trnchunkmgr.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trntask.h"
#include "engine/map/terrain/trnupdate.h"

struct TrnTexState;

constexpr uint32_t TERRAIN_TYPE_CLIENT = 0;
constexpr uint32_t TRN_MAX_DIM = 4096;
constexpr float TRN_EMPTY_HEIGHT = -100.0f;

constexpr uint32_t MAP_PREF_REFLECTIONS = 1;
constexpr uint32_t MAP_PREF_TEX_QUALITY = 2;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;
constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;

// The texturing state the terrain keeps until the texturing is built out:
// its quality and the lighting it bakes the intensity with.
struct TrnTexturing {
  uint32_t quality;
  float lightScale1;    // 0.55 by default
  float lightScale2;    // 0.7
  float lightDirZ;      // sine of the light's elevation, 40 degrees
  float lightAngle;      // radians above the horizon
  uint32_t altMaterials;
  uint32_t shadowColour;  // RGB 5:6:5
  uint32_t hasShiny;
  float shiny[4];         // normal scale, height, scale, strength
  std::u16string shinyTexture;
  std::vector<std::u16string> textures;  // texture slots in order
};

namespace ITerrain {

using CMapMgr = TrnMap;

struct CTerrain {
  uint32_t type;
  uint32_t dimX, dimY;
  uint32_t chunkDimX, chunkDimY;
  uint32_t flags;
  TrnRect rect;
  CMapMgr mapMgr;
  CChunkMgr chunkMgr;
  CTaskMgr taskMgr;
  TrnTexturing texturing;
  TrnTexState *tex;  // slots, atlas, buffers and materials (trntex.h)
  CUpdate update;
  uint32_t viewRadius;  // chunks
};

}  // namespace ITerrain

using ITerrain::CTerrain;

// Tiles of a new terrain over mapRect: the width in tiles rounded to the
// nearest, 0 taken as 64, else rounded up to a multiple of 32; the left and
// top edges stay. Asserts a non-negative extent and at most 4096 tiles.
void TrnAdjustDims(const TrnRect &mapRect, uint32_t *dimX, uint32_t *dimY, TrnRect *rect);

// A new empty terrain: every corner inside at -100 with full light, one
// tile type, all-clear shadows. mapRect is the map's rectangle.
CTerrain *TrnCreateEmpty(const TrnRect &mapRect, uint32_t flags);
// The common construction: a terrain of dims tiles over rect, grids made
// but not filled. Dims are multiples of 32, at most 4096.
CTerrain *TrnConstruct(uint32_t dimX, uint32_t dimY, const TrnRect &rect, uint32_t flags);
void TrnDestroy(CTerrain *terrain);

// Preferences shared by every terrain. Values past the range are clamped:
// they come from the user's profile.
uint32_t TrnGetPref(uint32_t type);
void TrnSetPref(uint32_t type, uint32_t value);
// Brings the terrain to the current texture quality.
void TrnApplyPrefs(CTerrain *terrain);

// The view radius in chunks for a view distance in world units (at least 3).
void TrnSetViewDistance(CTerrain *terrain, float distance);

// ---------------------------------------------------------------------------
// Accessors. Rectangles are in corners: x1 <= W + 1, y1 <= H + 1.

TGridCursor<float> TrnGetHeightRect(CTerrain *terrain, uint32_t x0, uint32_t y0, uint32_t x1,
                                    uint32_t y1);
TGridCursor<uint8_t> TrnGetTileIdRect(CTerrain *terrain, uint32_t x0, uint32_t y0, uint32_t x1,
                                      uint32_t y1);
// Flags of the tile id at corner (x, y).
uint32_t TrnGetTileFlags(CTerrain *terrain, uint32_t x, uint32_t y);
const uint32_t *TrnGetTileFlagTable(CTerrain *terrain, uint32_t *count);
// The W x H corner heights row by row.
void TrnGetHeights(CTerrain *terrain, uint32_t *dimX, uint32_t *dimY, TArray<float> *heights);
void TrnToggleChunkEdges(CTerrain *terrain);
