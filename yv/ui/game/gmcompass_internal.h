// The compass's parts, shared by its files and its tests.
#pragma once

#include <cstdint>

#include "engine/gr/grmodel.h"

//============================================================================
// Minimap: the world-map picture under the compass disc
//============================================================================

constexpr float COMPASS_RANGE = 4500.0f;     // game units from the centre to the rim
constexpr float COMPASS_DISC = 0.40625f;     // the rim's distance from the centre, in sides
constexpr uint32_t COMPASS_MAP_SIDE = 128;   // texels of the wrap-around texture
constexpr uint32_t COMPASS_CHUNK_SIZE = 512; // texels of a world-map chunk image
constexpr uint32_t COMPASS_MAP_CACHE = 4;
constexpr uint32_t COMPASS_FILL_FILE = 9153;

struct GmCompassChunk {
  int32_t x, y;       // chunk coordinates; (-1, -1) for none
  void **image;       // DXT1 level chain, or null
  uint32_t loadStamp;
};

struct GmCompassMap {
  uint8_t *texels;  // side / 4 x side / 4 DXT1 blocks, row by row
  uint32_t side;
  GmCompassChunk cache[COMPASS_MAP_CACHE];
  uint32_t chunkDims[2];
  uint32_t mapTexelRect[4];
  float mapRect[4];
  int32_t valid[4];
  uint32_t refillCount;
  uint32_t world;
  uint8_t *fill;  // DXT1 blocks of the fill pattern
  uint32_t fillDims[2];
  HGrModel disc;
  float rect[4];
  uint32_t loads;  // images loaded, for the tests' accounting
};

GmCompassMap *GmCompassMapCreate(const float rect[4]);
void GmCompassMapDestroy(GmCompassMap *map);
void GmCompassMapSetRect(GmCompassMap *map, const float rect[4]);
void GmCompassMapAddContent(GmCompassMap *map, uint32_t frame);
// Refills what came into range of centre and turns the disc by heading.
void GmCompassMapUpdate(GmCompassMap *map, const float centre[2], const float heading[2]);
// The refill alone: a new texture over the texels, or null when the
// texels in range did not change. The caller closes it.
HGrTexture GmCompassMapRefill(GmCompassMap *map, const float centre[2]);
