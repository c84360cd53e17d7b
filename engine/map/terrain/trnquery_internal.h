// What the terrain's query files share: the walk of a chunk's drawn
// triangles (leaf boxes of the box tree, then each box's triangle tree).
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"
#include "engine/map/terrain/trnquery.h"

constexpr uint32_t TRN_FLAG_FLOOR = 0x1;
constexpr float TRN_CHUNK_UNITS = XY_DIST * CHUNK_SIZE;

inline bool TrnTriBit(const ITerrain::CBoxMap *map, uint32_t bit) {
  return (map->triBits[bit >> 3] >> (bit & 7)) & 1;
}

// Whether triangle k of a box of size s has children in the drawn map.
inline bool TrnTriInternal(const ITerrain::CBoxMap *map, const LodBox &box, uint32_t k) {
  return k < 2 * box.size * box.size - 2 &&
         (TrnTriBit(map, box.bitOffset + 2 * k + 2) || TrnTriBit(map, box.bitOffset + 2 * k + 3));
}

// The chunk's point (column, row, 0 to 32) of corner v (0 to 2) of triangle
// k of the box.
inline void TrnTriPoint(const LodBox &box, uint32_t k, uint32_t v, uint32_t point[2]) {
  const LodTables &tables = LodGetTables();
  uint32_t shift = 5 - MathHighBitPos(box.size);
  const uint8_t *xy = tables.vertexXY[tables.nodes[k].vertex[v]];
  point[0] = box.origin[0] + (xy[0] >> shift);
  point[1] = box.origin[1] + (xy[1] >> shift);
}

// Point (px, py) of the chunk in world units, with its grid height.
inline void TrnChunkPointWorld(ITerrain::CTerrain *terrain, const ITerrain::CChunk *chunk,
                               uint32_t px, uint32_t py, float out[3]) {
  out[0] = chunk->origin[0] + XY_DIST * (float)px;
  out[1] = chunk->origin[1] - XY_DIST * (float)py;
  out[2] = terrain->mapMgr.heights.At(CHUNK_SIZE * chunk->x + px, CHUNK_SIZE * chunk->y + py);
}

// The tiles {x0, y0, x1, y1} under a world rectangle {x0, y0, x1, y1},
// clipped to the terrain (rows from its top edge, ends exclusive), and the
// chunks that hold them; false when nothing of it lies on the terrain.
bool TrnWorldRectToTiles(const ITerrain::CTerrain *terrain, const float b[4], uint32_t tiles[4],
                         uint32_t chunks[4]);

// The points the last geoset query collected, three a triangle.
const TArray<TrnVertex> &TrnGeoScratchGet();
