// Visibility heights of a map: for each map chunk a run-length coded grid of
// 16 x 16 cell heights (a cell spans 2 x 2 tiles) that lowers the cells'
// minimum heights in the visibility grid.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/mapparams.h"

constexpr uint32_t MAP_VIS_CELLS = 256;
constexpr uint32_t MAP_VIS_NO_OFFSET = 0xFFFFFFFF;

struct MapVisData {
  uint32_t columns;  // map chunks across
  uint32_t rows;
  float heightOffset;       // for the visibility grid
  TArray<uint8_t> heights;  // offset table, then each chunk's base, scale and runs
};

// Null when the chunk is damaged: a wrong signature or word, height data past
// the chunk, an offset table or a chunk's runs that do not fit, or runs that
// do not cover exactly 256 cells.
MapVisData *MapVisDataLoad(const MapParams *params, uint32_t bytes, const void *data);
// Lowers cells[i] to the chunk's height of cell i where that is lower; a chunk
// outside the map or without data changes nothing.
void MapVisDataApply(const MapVisData *visData, const int32_t chunk[2], float cells[MAP_VIS_CELLS]);
void MapVisDataDestroy(MapVisData *visData);
