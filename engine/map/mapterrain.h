// The Terrain chunk's handlers for the map file's chunk table.
#pragma once

#include <cstdint>

#include "engine/map/mapdata.h"

// A new empty terrain over the map's rectangle.
void TrnChunkCreate(const float dims[2], uint32_t type, uint32_t stage, MsProgress *progress,
                    MapData *map);
void TrnChunkDestroy(uint32_t stage, MapData *map);
// The terrain from the Bloated chunk; false when the chunk is damaged.
bool TrnChunkLoad(uint32_t stage, const char16_t *fileName, uint32_t type, uint32_t reserved,
                  uint32_t bytes, const void *data, const char16_t *names, MsProgress *progress,
                  MapData *map);
// Bloats a Stripped chunk into out and checks that it imports.
bool TrnChunkBloat(uint32_t stage, uint32_t type, uint32_t bytes, const void *data,
                   const char16_t *names, MapBloatState *state, MsProgress *progress,
                   TArray<uint8_t> *out);

// A new handle to the light map of the terrain chunk holding the tile
// (column from the map's left edge, row down from its top) of the current
// map, which the caller closes; null without a map or terrain, outside the
// terrain, or while the chunk has none yet. The zones' clusters read it.
HHandle MapGetTerrainLightTexture(const uint32_t tile[2]);
