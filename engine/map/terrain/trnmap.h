// The terrain map: per-corner grids, per-tile tables, the variation map and
// the per-chunk shadows of one terrain.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/terrain/trncodec.h"

constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
constexpr float XY_DIST = 96.0f;
constexpr uint32_t TRN_CHUNK_TILE_BITS = 128;  // one bit a tile, rows of 4 bytes

// ---------------------------------------------------------------------------
// Grids over the (W + 1) x (H + 1) corners in blocks of 32 x 32 cells. The
// extra block column keeps only its column 0 and the extra block row only
// its row 0; 32 of each share one packed block.

template <class T>
struct TMapGrid {
  uint32_t dimX = 0, dimY = 0;  // tiles
  uint32_t blocksX = 0;         // block pointers a row: dimX / 32 + 1
  TArray<T *> blocks;           // (dimY / 32 + 1) rows
  TArray<T> cells;

  void Init(uint32_t w, uint32_t h);
  T *Block(uint32_t x, uint32_t y) { return blocks[(y >> 5) * blocksX + (x >> 5)]; }
  T &At(uint32_t x, uint32_t y) { return Block(x, y)[((y & 31) << 5) | (x & 31)]; }
};

// A cursor over the rectangle [x0, x1) x [y0, y1) of a grid, row by row.
// Seeking a block past the table starts again at (0, 0).
template <class T>
struct TGridCursor {
  TMapGrid<T> *grid;
  uint32_t x0, y0, x1, y1;
  uint32_t x, y;
  T *cell;
  uint32_t run;  // cells left before the next block edge or x1

  void Seek(uint32_t sx, uint32_t sy);
  void Next();
  void Skip(uint32_t n);
  T Left() { return grid->At(x - 1, y); }
  T Above() { return grid->At(x, y - 1); }
};

template <class T>
void TGridCursor<T>::Seek(uint32_t sx, uint32_t sy) {
  if ((sy >> 5) > grid->dimY / CHUNK_SIZE || (sx >> 5) > grid->dimX / CHUNK_SIZE)
    sx = sy = 0;
  x = sx;
  y = sy;
  cell = &grid->At(x, y);
  uint32_t toEdge = 32 - (x & 31);
  run = x1 > x ? (x1 - x < toEdge ? x1 - x : toEdge) : 0;
}

template <class T>
void TGridCursor<T>::Next() {
  ++x;
  if (--run) {
    ++cell;
    return;
  }
  if (x < x1)
    Seek(x, y);
  else
    Seek(x0, y + 1);
}

template <class T>
void TGridCursor<T>::Skip(uint32_t n) {
  while (n--)
    Next();
}

// Grids of 32-bit cells.
inline void GridTileCursorSeek(TGridCursor<float> *cursor, uint32_t x, uint32_t y) {
  cursor->Seek(x, y);
}

// ---------------------------------------------------------------------------
// Shadows: per chunk its coded bitmap (inside the shared data) and one bit a
// tile, set when the whole tile lies in shadow.

struct TrnShadowRecord {
  uint32_t n;            // bytes of the coded bitmap
  const uint8_t *coded;  // inside m_shadowData
  uint8_t *tileBits;     // TRN_CHUNK_TILE_BITS bytes
};

struct TrnShadowMap {
  TArray<TrnShadowRecord> records;  // chunks row by row
  uint32_t chunkX = 0, chunkY = 0;
  TArray<uint8_t> tileBits;
  TArray<uint8_t> m_shadowData{256};
};

struct TrnChunkRange {
  float min, max;
};

struct TrnMap {
  uint32_t dimX = 0, dimY = 0;
  TMapGrid<float> heights;
  TArray<TrnChunkRange> chunkRanges;
  TMapGrid<uint8_t> tileIds;
  TArray<uint32_t> tileFlags;
  TArray<uint8_t> tileTypes;
  TMapGrid<uint8_t> intensity;
  TrnShadowMap shadows;
  uint32_t varDimX = 0, varDimY = 0;
  TArray<uint8_t> variation;  // two bits a tile, rows of W / 4 bytes
  uint32_t chunkEdges = 0;

  uint32_t GetTileCount() const { return tileTypes.Count(); }
};

// Dims are multiples of CHUNK_SIZE.
void TrnMapInit(TrnMap *map, uint32_t dimX, uint32_t dimY);

// Loaders: they read the block-ordered data at *cursor, advance it and
// return false when the data is short.
bool TrnMapLoadHeights(TrnMap *map, const uint8_t **cursor, const uint8_t *end);
bool TrnMapLoadBytes(TrnMap *map, TMapGrid<uint8_t> *grid, const uint8_t **cursor,
                     const uint8_t *end);
bool TrnMapLoadVariation(TrnMap *map, const uint8_t **cursor, const uint8_t *end);
void TrnMapSetTileFlags(TrnMap *map, uint32_t count, const uint8_t *bytes);
void TrnMapSetTileTypes(TrnMap *map, uint32_t count, const uint8_t *bytes);
// Per chunk: min and max height over its 33 x 33 corners.
void TrnMapCalcChunkRanges(TrnMap *map);

// Per chunk: u32 n, n coded bytes, 128 tile-bit bytes. False when a record
// runs past end.
bool TrnShadowMapRead(TrnMap *map, const uint8_t **cursor, const uint8_t *end);
void TrnShadowMapWrite(const TrnMap *map, TArray<uint8_t> *out);
// Every chunk shares one coded all-clear bitmap; tile bits are cleared.
void TrnClearShadows(TrnMap *map);
// Decodes chunk (cx, cy) into TRN_SHADOW_BYTES bytes.
bool TrnShadowMapDecodeChunk(const TrnMap *map, uint32_t cx, uint32_t cy, uint8_t *buffer);

struct TrnRect {
  float x0, y0, x1, y1;
};
struct TrnBox {
  float x0, y0, z0, x1, y1, z1;
};
TrnBox TrnGetChunkBox(const TrnMap *map, const TrnRect &rect, uint32_t cx, uint32_t cy);
