// The terrain map.
#include "engine/map/terrain/trnmap.h"

#include <cstring>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"

namespace {

constexpr uint32_t BLOCK_CELLS = CHUNK_SIZE * CHUNK_SIZE;

// Copies whole blocks in file order, chunk row by chunk row, into a grid already sized by Init.
// The size is checked before anything is written, so on false both the grid and the cursor are
// unchanged.
template <class T>
bool LoadGrid(TMapGrid<T> *grid, const uint8_t **cursor, const uint8_t *end) {
  uint32_t bx = grid->dimX / CHUNK_SIZE, by = grid->dimY / CHUNK_SIZE;
  size_t bytes = (size_t)grid->dimX * grid->dimY * sizeof(T);
  if ((size_t)(end - *cursor) < bytes)
    return false;
  for (uint32_t j = 0; j < by; ++j)
    for (uint32_t i = 0; i < bx; ++i) {
      memcpy(grid->blocks[j * grid->blocksX + i], *cursor, BLOCK_CELLS * sizeof(T));
      *cursor += BLOCK_CELLS * sizeof(T);
    }
  // The last corner column and row repeat their neighbours.
  for (uint32_t y = 0; y < grid->dimY; ++y)
    grid->At(grid->dimX, y) = grid->At(grid->dimX - 1, y);
  // Runs after the column pass and includes x = dimX, so the far corner copies a cell that pass
  // has just filled.
  for (uint32_t x = 0; x <= grid->dimX; ++x)
    grid->At(x, grid->dimY) = grid->At(x, grid->dimY - 1);
  return true;
}

}  // namespace

// Lays out one block per chunk plus a border column and row of blocks for the extra corners. A
// border block needs only its first column or first row, so up to 32 of them are interleaved in
// one real block. For 128 x 128 cells that is 16 interior blocks plus 1 for columns and 1 for
// rows, instead of 25.
template <class T>
void TMapGrid<T>::Init(uint32_t w, uint32_t h) {
  ASSERT(w % CHUNK_SIZE == 0 && h % CHUNK_SIZE == 0);
  dimX = w;
  dimY = h;
  uint32_t bx = w / CHUNK_SIZE, by = h / CHUNK_SIZE;
  blocksX = bx + 1;
  uint32_t interior = bx * by;
  uint32_t packedCols = (by + 31) / 32;
  // The row strips number bx + 1 because the far corner block is stored with them.
  uint32_t packedRows = (bx + 1 + 31) / 32;
  cells.SetCount((interior + packedCols + packedRows) * BLOCK_CELLS);
  cells.ZeroRange(interior * BLOCK_CELLS, (packedCols + packedRows) * BLOCK_CELLS);
  blocks.SetCount((by + 1) * blocksX);
  // These pointers go into the block table, so they are taken only once cells has its final size;
  // resizing cells later means rebuilding the table.
  T *colBase = cells.Ptr() + (size_t)interior * BLOCK_CELLS;
  T *rowBase = colBase + (size_t)packedCols * BLOCK_CELLS;
  for (uint32_t j = 0; j <= by; ++j)
    for (uint32_t i = 0; i <= bx; ++i) {
      // A column strip starts j % 32 cells in and steps a full block row each time; a row strip
      // starts i % 32 whole rows in. The j == by test comes first so that the corner falls among
      // the rows.
      T *block;
      if (j == by)
        block = rowBase + (size_t)(i / 32) * BLOCK_CELLS + (i % 32) * CHUNK_SIZE;
      else if (i == bx)
        block = colBase + (size_t)(j / 32) * BLOCK_CELLS + (j % 32);
      else
        block = cells.Ptr() + ((size_t)j * bx + i) * BLOCK_CELLS;
      blocks[j * blocksX + i] = block;
    }
}

// The member definitions are in this source file, so each element type used elsewhere needs an
// instantiation here.
template struct TMapGrid<float>;
template struct TMapGrid<uint8_t>;

void TrnMapInit(TrnMap *map, uint32_t dimX, uint32_t dimY) {
  map->dimX = dimX;
  map->dimY = dimY;
  map->heights.Init(dimX, dimY);
  uint32_t chunks = (dimX / CHUNK_SIZE) * (dimY / CHUNK_SIZE);
  map->chunkRanges.SetCount(chunks);
  map->chunkRanges.ZeroRange(0, chunks);
  map->tileIds.Init(dimX, dimY);
  map->tileTypes.Clear();
  map->tileFlags.Clear();
  map->intensity.Init(dimX, dimY);
  TrnShadowMap *s = &map->shadows;
  s->chunkX = dimX / CHUNK_SIZE;
  s->chunkY = dimY / CHUNK_SIZE;
  s->tileBits.SetCount(chunks * TRN_CHUNK_TILE_BITS);
  s->tileBits.ZeroRange(0, chunks * TRN_CHUNK_TILE_BITS);
  s->records.SetCount(chunks);
  // Each record points at its own slice of tileBits, which therefore has to be sized first and not
  // reallocated afterwards.
  for (uint32_t c = 0; c < chunks; ++c)
    s->records[c] = {0, nullptr, s->tileBits.Ptr() + c * TRN_CHUNK_TILE_BITS};
  s->m_shadowData.Clear();
  map->varDimX = dimX;
  map->varDimY = dimY;
  map->variation.SetCount(dimX * dimY / 4);
  map->variation.ZeroRange(0, dimX * dimY / 4);
  map->chunkEdges = 0;
}

bool TrnMapLoadHeights(TrnMap *map, const uint8_t **cursor, const uint8_t *end) {
  // Heights are little-endian f32 in the file; the copy relies on the host
  // sharing that order, which every supported host does.
  static_assert(std::numeric_limits<float>::is_iec559);
  if (!LoadGrid(&map->heights, cursor, end))
    return false;
  // Has to follow the load, since the ranges also read the repeated corner column and row.
  TrnMapCalcChunkRanges(map);
  return true;
}

bool TrnMapLoadBytes(TrnMap *, TMapGrid<uint8_t> *grid, const uint8_t **cursor,
                     const uint8_t *end) {
  return LoadGrid(grid, cursor, end);
}

// The file stores each chunk's 32 rows of 8 bytes together, while memory holds rows as wide as the
// map. In a map 64 wide, row 2 of chunk (1, 0) comes from byte 272 of the data and goes to 2 * 16
// + 8 = 40.
bool TrnMapLoadVariation(TrnMap *map, const uint8_t **cursor, const uint8_t *end) {
  uint32_t rowBytes = map->varDimX / 4;
  size_t bytes = (size_t)map->varDimX * map->varDimY / 4;
  if ((size_t)(end - *cursor) < bytes)
    return false;
  uint32_t bx = map->varDimX / CHUNK_SIZE, by = map->varDimY / CHUNK_SIZE;
  for (uint32_t j = 0; j < by; ++j)
    for (uint32_t i = 0; i < bx; ++i)
      for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
        memcpy(map->variation.Ptr() + (size_t)(CHUNK_SIZE * j + r) * rowBytes + 8 * i, *cursor, 8);
        *cursor += 8;
      }
  return true;
}

void TrnMapSetTileFlags(TrnMap *map, uint32_t count, const uint8_t *bytes) {
  map->tileFlags.SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    map->tileFlags[i] = bytes[i];
}

void TrnMapSetTileTypes(TrnMap *map, uint32_t count, const uint8_t *bytes) {
  map->tileTypes.SetCount(count);
  // memcpy must not be given a null pointer even for zero bytes, so an empty list skips it.
  if (count)
    memcpy(map->tileTypes.Ptr(), bytes, count);
}

void TrnMapCalcChunkRanges(TrnMap *map) {
  uint32_t cxCount = map->dimX / CHUNK_SIZE, cyCount = map->dimY / CHUNK_SIZE;
  for (uint32_t cy = 0; cy < cyCount; ++cy)
    for (uint32_t cx = 0; cx < cxCount; ++cx) {
      float lo = std::numeric_limits<float>::infinity(), hi = -lo;
      // Both bounds are inclusive: a chunk has 33 x 33 corners and shares its edge ones with its
      // neighbours. A NaN height fails both comparisons and leaves the range as it was.
      for (uint32_t y = cy * CHUNK_SIZE; y <= cy * CHUNK_SIZE + CHUNK_SIZE; ++y)
        for (uint32_t x = cx * CHUNK_SIZE; x <= cx * CHUNK_SIZE + CHUNK_SIZE; ++x) {
          float h = map->heights.At(x, y);
          lo = h < lo ? h : lo;
          hi = h > hi ? h : hi;
        }
      map->chunkRanges[cy * cxCount + cx] = {lo, hi};
    }
}

// Reads, for each chunk, a length, that many coded bytes and the tile bits. The cursor moves only
// on success.
bool TrnShadowMapRead(TrnMap *map, const uint8_t **cursor, const uint8_t *end) {
  TrnShadowMap *s = &map->shadows;
  const uint8_t *p = *cursor;
  uint32_t count = s->records.Count();
  size_t avail = (size_t)(end - p);
  if (avail < (size_t)4 * count)
    return false;
  // An upper bound for the coded bytes, as each chunk spends at least 4 bytes on its length. It
  // must fit 32 bits because offsets are kept as uint32_t.
  size_t maxBytes = avail - (size_t)4 * count;
  if (maxBytes > 0xFFFFFFFF)
    return false;
  s->m_shadowData.SetCount((uint32_t)maxBytes, 0);
  // A damaged sub-chunk leaves every chunk without shadow data rather than
  // pointing into data that has been replaced.
  auto fail = [s, count] {
    s->m_shadowData.Clear();
    for (uint32_t c = 0; c < count; ++c) {
      s->records[c].n = 0;
      s->records[c].coded = nullptr;
    }
    return false;
  };
  // Offsets are collected first and turned into pointers only after the last append, when the
  // buffer no longer changes.
  TArray<uint32_t> offsets, lengths;
  offsets.SetCount(count);
  lengths.SetCount(count);
  for (uint32_t c = 0; c < count; ++c) {
    // Every length is checked against what is left, so the coded bytes can
    // never pass the space sized for them above.
    if (end - p < 4)
      return fail();
    uint32_t n = ByteGetLe32(p);
    p += 4;
    if ((size_t)(end - p) < (size_t)n + TRN_CHUNK_TILE_BITS)
      return fail();
    offsets[c] = s->m_shadowData.Append(p, n);
    p += n;
    memcpy(s->records[c].tileBits, p, TRN_CHUNK_TILE_BITS);
    p += TRN_CHUNK_TILE_BITS;
    lengths[c] = n;
  }
  ASSERT(s->m_shadowData.Count() <= maxBytes);
  for (uint32_t c = 0; c < count; ++c) {
    s->records[c].n = lengths[c];
    s->records[c].coded = s->m_shadowData.Ptr() + offsets[c];
  }
  *cursor = p;
  return true;
}

// Writes the layout TrnShadowMapRead expects. Records that share one coded stream each get a full
// copy of it in the output.
void TrnShadowMapWrite(const TrnMap *map, TArray<uint8_t> *out) {
  const TrnShadowMap *s = &map->shadows;
  for (uint32_t c = 0; c < s->records.Count(); ++c) {
    const TrnShadowRecord &r = s->records[c];
    BytePutLe32(out->Grow(4), r.n);
    out->Append(r.coded, r.n);
    out->Append(r.tileBits, TRN_CHUNK_TILE_BITS);
  }
}

// Encodes a single all-zero chunk and points every record at it, so the coded bytes are shared and
// must not be edited through one record.
void TrnClearShadows(TrnMap *map) {
  TrnShadowMap *s = &map->shadows;
  static const uint8_t clear[TRN_SHADOW_BYTES] = {};
  uint32_t cap = s->m_shadowData.m_alloc < TRN_SHADOW_BYTES ? TRN_SHADOW_BYTES
                                                             : s->m_shadowData.m_alloc;
  // The encoder writes through the raw pointer, so the whole capacity is made valid first and cut
  // to the encoded length afterwards.
  s->m_shadowData.SetCount(cap, cap);
  uint32_t bytes = 0;
  bool result = TrnShadowEncode(clear, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS, cap,
                                s->m_shadowData.Ptr(), &bytes);
  ASSERT(result);
  s->m_shadowData.Trunc(bytes);
  s->tileBits.ZeroRange(0, s->tileBits.Count());
  for (uint32_t c = 0; c < s->records.Count(); ++c) {
    s->records[c].n = bytes;
    s->records[c].coded = s->m_shadowData.Ptr();
  }
}

// The buffer receives the same bit layout that TrnClearShadows encodes from, an array of
// TRN_SHADOW_BYTES. The result is the decoder's own.
bool TrnShadowMapDecodeChunk(const TrnMap *map, uint32_t cx, uint32_t cy, uint8_t *buffer) {
  const TrnShadowMap *s = &map->shadows;
  ASSERT(cx < s->chunkX && cy < s->chunkY);
  const TrnShadowRecord &r = s->records[cy * s->chunkX + cx];
  return TrnShadowDecode(r.n, r.coded, buffer, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                         TRN_SHADOW_BITS);
}

// Chunk rows count down from rect.y1 while world y grows upwards: row 2 spans y1 - 3 * size to y1
// - 2 * size. The z extent is 0 to 0 after TrnMapInit, until TrnMapCalcChunkRanges has run.
TrnBox TrnGetChunkBox(const TrnMap *map, const TrnRect &rect, uint32_t cx, uint32_t cy) {
  const float size = XY_DIST * CHUNK_SIZE;
  const TrnChunkRange &range = map->chunkRanges[cy * (map->dimX / CHUNK_SIZE) + cx];
  TrnBox box;
  box.x0 = rect.x0 + (float)cx * size;
  box.x1 = box.x0 + size;
  box.y1 = rect.y1 - (float)cy * size;
  box.y0 = box.y1 - size;
  box.z0 = range.min;
  box.z1 = range.max;
  return box;
}
