// Terrain texturing: the texture slots and the near chunks' atlas, the
// per-chunk texture work of the Texture task (shadow decode, light map,
// low-resolution blend and its mips, material), the lighting and shine
// settings and the materials of every display mode.
//
// Threads: the UI thread; no locks. Graphics members exist only while a
// graphics device does; without one the steps still build their buffers.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/map/terrain/trncodec.h"

namespace ITerrain {
struct CTerrain;
struct CChunk;
struct Task;
}  // namespace ITerrain
struct TrnTexEntry;
struct TrnHighVertex;

constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
constexpr uint32_t TILE_LEVELS = 4;
constexpr uint32_t TRN_LIGHT_BUFFER_BYTES = 65536;

enum : uint32_t {
  TRN_DISPLAY_NORMAL = 0,
  TRN_DISPLAY_OVERLAY = 1,
  TRN_DISPLAY_NO_SHINE = 2,
  TRN_DISPLAY_SOLID = 3,
  TRN_DISPLAY_BUILTIN = 4,
};

// Kinds of programmed material, each tried until the device refuses it.
enum : uint32_t {
  TRN_PROGRAM_NEAR = 0,
  TRN_PROGRAM_FAR = 1,
  TRN_PROGRAM_NEAR_SECOND = 2,
  TRN_PROGRAM_KINDS = 3,
};
constexpr uint32_t TRN_PROGRAM_UNTRIED = 0x1;
constexpr uint32_t TRN_PROGRAM_VALID = 0x2;

// The near chunks' atlas: every terrain texture in a cell of 256 x 256
// texels, cell (0, 0) the blank grey one.
struct TrnTexAtlas {
  HHandle texture;
  uint32_t tileDims[2];    // cells across, down
  uint32_t advTilePos[2];  // next free cell
  float advUv[2];
  float cellSize[2];
  float texelSize[2];
  float blankOrigin[2];
  float blankCentre[2];
  float pieceSize[2];
  float pieceOffset[2][2];  // [quadrant column or row][u or v]
};

struct TrnTexState {
  uint32_t m_displayMode;
  HHandle m_overlayTexture;
  HHandle solidTexture;
  TArray<uint16_t> slotColours;
  TArray<TrnTexEntry *> slots;
  TArray<TrnTexEntry *> entries;  // the name table: one entry per distinct name
  TrnTexAtlas atlas;
  CRandomLcg random;
  int32_t orderChunk[2];
  uint8_t cornerOrder[1024];
  uint8_t shadowBuffer[TRN_SHADOW_BYTES];
  uint8_t lightBuffer[TRN_LIGHT_BUFFER_BYTES];
  void **m_lightMap;    // DXT5, (256 >> level)^2, all levels
  void **m_loResBuffer;  // DXT1, (1024 >> level)^2, all levels
  uint32_t programState[TRN_PROGRAM_KINDS];
  HHandle shinyTexture;
  HHandle shinySolid[2];  // near, far
  uint32_t shinyInit;
};

// ---------------------------------------------------------------------------
// Life

// Made with the terrain, released with it.
TrnTexState *TrnTexStateCreate();
void TrnTexStateDestroy(TrnTexState *state);
ITerrain::CTerrain *TrnTexCheck(ITerrain::CTerrain *terrainPtr);

// ---------------------------------------------------------------------------
// Tile blending

// The corner order bytes of chunk (cx, cy), unless they are for it already.
void TrnTexCornerOrder(ITerrain::CTerrain *terrain, uint32_t cx, uint32_t cy);
// Texture task phases 3 and 4: 0 when the units do not cover the step.
uint32_t TrnTexBlendLoStep(ITerrain::CTerrain *terrain, ITerrain::Task *task, int64_t *units);
uint32_t TrnTexBlendLoMips(ITerrain::CTerrain *terrain, ITerrain::Task *task, int64_t *units);

// Discards the atlas and makes an empty one for count textures and the
// blank cell.
void TrnTexAtlasReset(TrnTexState *state, uint32_t count);
// Copies the entry's high-resolution chain into the next cell and lets the
// chain go.
void TrnTexAtlasAdd(TrnTexState *state, TrnTexEntry *entry);
// The tile's layers as atlas coordinates in its four vertices. ids are the
// tile ids of corners 0-3, variation the variation map's value.
void TrnTexTileLayers(ITerrain::CTerrain *terrain, const uint8_t ids[4], uint8_t order,
                      uint32_t variation, TrnHighVertex *vertices);
// Every tile of a high-detail chunk, four vertices a tile.
void TrnTexChunkLayers(ITerrain::CTerrain *terrain, uint32_t cx, uint32_t cy,
                       TrnHighVertex *vertices);

// ---------------------------------------------------------------------------
// Light maps (phases 1 and 2)

uint32_t TrnTexShadowStep(ITerrain::CTerrain *terrain, ITerrain::Task *task, int64_t *units);
uint32_t TrnTexLightStep(ITerrain::CTerrain *terrain, ITerrain::Task *task, int64_t *units);
// A new handle to the light map of the chunk holding tile (x, y), or null;
// *level its texture level (0 without a chunk).
HHandle TrnGetLightMap(ITerrain::CTerrain *terrain, uint32_t x, uint32_t y, uint32_t *level);

// ---------------------------------------------------------------------------
// Materials and settings

// Phase 5: builds the chunk's material and hands it over with the light map.
uint32_t TrnTexMaterialStep(ITerrain::CTerrain *terrain, ITerrain::Task *task, int64_t *units);

void TrnSetTextures(ITerrain::CTerrain *terrain, uint32_t count, const char16_t *const *names);
void TrnSetDisplayMode(ITerrain::CTerrain *terrain, uint32_t mode);
void TrnSetOverlayTexture(ITerrain::CTerrain *terrain, HHandle texture);
void TrnSetAltMaterials(ITerrain::CTerrain *terrain, uint32_t alternate);
void TrnSetLightScale1(ITerrain::CTerrain *terrain, float scale);
void TrnSetLightScale2(ITerrain::CTerrain *terrain, float scale);
void TrnSetLightAngle(ITerrain::CTerrain *terrain, float angle);
void TrnSetShadowColour(ITerrain::CTerrain *terrain, uint16_t rgb565);
// From blue, green, red bytes, darkened to at most 15% brightness.
void TrnSetShadowColourBgr(ITerrain::CTerrain *terrain, const uint8_t bgr[3]);
uint16_t TrnShadowColourFromBgr(const uint8_t bgr[3]);
void TrnSetShiny(ITerrain::CTerrain *terrain, const char16_t *texture, float strength, float scale,
                 float normalScale, float height);
// Colours are blue, green, red bytes; light the light vector. Needs a
// graphics device; the map calls it every frame with the environment's light.
void TrnSetLighting(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                    float ambientScale, const float light[3]);
// The "lightAmbient" and "lightDiffusePlusAmbient" values it sets.
void TrnLightingValues(const uint8_t diffuse[3], float diffuseScale, const uint8_t ambient[3],
                       float ambientScale, const float light[3], float ambientOut[4],
                       float diffusePlusAmbientOut[4]);
const uint16_t *TrnGetSlotColours(ITerrain::CTerrain *terrain, uint32_t *count);
// 384 below texture quality 3, else 8576; passed with each tile layer.
uint32_t TrnTexLayerFlags();
void TrnTexSetQuality(uint32_t quality);

// Sets the lighting constants to white light straight down unless
// TrnSetLighting has set them on the default device.
void TrnUpdateLighting();

// ---------------------------------------------------------------------------
// Built-in programs and materials (trntexmatdata.cpp)

enum : uint32_t {
  // Of each pair the first serves maps without the "new materials" flag:
  // the light map alone darkens towards its shadow colour. The second is
  // lit by the environment's light as well.
  TRN_BLOB_NEAR,              // material: atlas x 3 blended, darkened by the light map
  TRN_BLOB_NEAR_LIT,
  TRN_BLOB_FAR,               // material: chunk texture darkened by the light map
  TRN_BLOB_FAR_LIT,
  TRN_BLOB_SHINY_NEAR,        // material: near plus shine texture and cube map
  TRN_BLOB_SHINY_FAR,
  TRN_BLOB_GLOSS_NEAR,        // material: near plus cube map alone
  TRN_BLOB_GLOSS_FAR,
  TRN_BLOB_PROGRAM_NEAR,      // pixel programs of the same
  TRN_BLOB_PROGRAM_NEAR_LITE,  // near without the third layer's blend
  TRN_BLOB_PROGRAM_FAR,
  TRN_BLOB_PROGRAM_SHINY_NEAR,
  TRN_BLOB_PROGRAM_SHINY_FAR,
  TRN_BLOB_PROGRAM_GLOSS_NEAR,
  TRN_BLOB_PROGRAM_GLOSS_FAR,
  TRN_BLOBS,
};
struct TrnBuiltinBlob {
  const uint8_t *data;
  uint32_t bytes;
};
TrnBuiltinBlob TrnTexBuiltinBlob(uint32_t which);
extern const char *const TRN_PROGRAM_CONSTANTS[];
extern const uint32_t TRN_PROGRAM_CONSTANT_COUNT;

// ---------------------------------------------------------------------------
// Seam for the map

// The map's nearest cube map for the shine (null: none); a new handle.
typedef HHandle (*TrnCubeMapProc)(const float point[3]);
TrnCubeMapProc TrnSetCubeMapProc(TrnCubeMapProc proc);  // returns the previous one
HHandle TrnTexNearestCubeMap(const float point[3]);
