// Tile blending as the texturing runs it: the chunk's corner order bytes,
// the far chunks' pre-blended DXT1 texture built step by step, the near
// chunks' atlas and the atlas coordinates of a tile's layers.
#include "engine/map/terrain/trntex.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntexfile.h"

using namespace ITerrain;

namespace {

constexpr uint32_t CELL_TEXELS = 256;
// At the last of these a cell is still 8 texels wide, two DXT blocks, so cell borders keep falling
// on block borders.
constexpr uint32_t ATLAS_LEVELS = 6;
constexpr uint32_t DXT3_BLOCK = 16, DXT1_BLOCK = 8;
// Side of the texture at level 0: 32 tiles of 32 texels each.
constexpr uint32_t LO_BUFFER_TEXELS = 1024;
constexpr uint32_t MIPS_COST = 265;

// Phase 3 per level: cost factor, blocks per row of tiles, rows per step.
const uint32_t BLEND_COST[TILE_LEVELS] = {700, 748, 983, 1147};
// 32 tiles of n * n blocks, n being 8 >> level: 32 * 64 = 2048 at level 0, 32 * 1 at level 3.
const uint32_t BLEND_BLOCKS[TILE_LEVELS] = {2048, 512, 128, 32};
// Each must divide the 32 rows of a chunk, or a step would run past its last row.
const uint32_t BLEND_ROWS[TILE_LEVELS] = {1, 4, 16, 32};
// The low-resolution cell of a variation's whole-quadrant piece.
const uint32_t VARIATION_CELL[4] = {12, 2, 5, 8};

// Zero alpha throughout; stands in for a layer that a tile does not have.
const uint8_t CLEAR_BLOCK[DXT3_BLOCK] = {};

CChunk *ChunkOf(CTerrain *terrain, const Task *task) {
  const uint32_t coord[2] = {task->x, task->y};
  return terrain->chunkMgr.Get(coord);
}

// Tile x = 6 of row 0 is bits 4 and 5 of byte 1. Callers treat 0 as no choice made and use a
// random quadrant instead.
uint32_t Variation(const TrnMap &map, uint32_t x, uint32_t y) {
  const uint8_t *v = const_cast<TrnMap &>(map).variation.Ptr();
  return (v[(size_t)y * (map.dimX / 4) + x / 4] >> (2 * (x & 3))) & 3;
}

// Bit 0 of a corner's number is its column and bit 1 its row. A chunk's last tiles read the corner
// row and column that lie beyond the chunk.
void CornerIds(CTerrain *terrain, uint32_t x, uint32_t y, uint8_t ids[4]) {
  TMapGrid<uint8_t> &grid = terrain->mapMgr.tileIds;
  ids[0] = grid.At(x, y);
  ids[1] = grid.At(x + 1, y);
  ids[2] = grid.At(x, y + 1);
  ids[3] = grid.At(x + 1, y + 1);
}

// Tile ids past the tile type table read type 0.
void CornerTypes(CTerrain *terrain, const uint8_t ids[4], uint8_t types[4]) {
  TArray<uint8_t> &table = terrain->mapMgr.tileTypes;
  for (int k = 0; k < 4; ++k)
    types[k] = ids[k] < table.Count() ? table[ids[k]] : 0;
}

// An id past the slots uses slot 0. Null comes back only when there are no slots at all, and the
// callers check for it.
TrnTexEntry *SlotEntry(TrnTexState *tex, uint8_t id) {
  if (!tex->slots.Count())
    return nullptr;
  return tex->slots[id < tex->slots.Count() ? id : 0];
}

// The tile's low-resolution layers: cell numbers in the layers' entries.
// Groups past the third are dropped: the import refuses such data, and a
// terrain made in memory must not write past the layers.
uint32_t LoLayers(CTerrain *terrain, uint32_t x, uint32_t y, uint32_t d, TrnTexEntry *entries[3],
                  uint32_t cells[3]) {
  // The order bytes are for one chunk at a time, so TrnTexCornerOrder must have run for the chunk
  // of (x, y) before this.
  TrnTexState *tex = terrain->tex;
  uint8_t ids[4], types[4];
  CornerIds(terrain, x, y, ids);
  CornerTypes(terrain, ids, types);
  uint32_t cx = x / CHUNK_SIZE, cy = y / CHUNK_SIZE;
  uint8_t order = tex->cornerOrder[(y - cy * CHUNK_SIZE) * CHUNK_SIZE + (x - cx * CHUNK_SIZE)];
  TrnBlendGroup groups[4];
  uint32_t n = TrnBlendGroups(ids, types, order, groups);
  if (n > TRN_BLEND_MAX_LAYERS)
    n = TRN_BLEND_MAX_LAYERS;
  for (uint32_t i = 0; i < n; ++i) {
    entries[i] = SlotEntry(tex, groups[i].tileId);
    // The first group covers the whole tile and takes the cell of its variation; each later one
    // takes the cell whose number is its corner mask, such as 6 for corners 1 and 2.
    cells[i] = i ? groups[i].mask : VARIATION_CELL[d];
  }
  return n;
}

const uint8_t *LoBlock(const TrnTexEntry *entry, uint32_t level, uint32_t cell, uint32_t bx,
                       uint32_t by) {
  // Entries without low-resolution data blend as if the layer were absent.
  if (!entry || !entry->lowBits)
    return CLEAR_BLOCK;
  uint32_t n = 8 >> level;
  const uint8_t *bits = static_cast<const uint8_t *>(entry->lowBits[level]);
  // At level 2 a cell is 2 x 2 blocks, so cell 5 begins at block 20, byte 320.
  return bits + ((size_t)cell * n * n + by * n + bx) * DXT3_BLOCK;
}

uint32_t LoLevelCount(uint32_t chunkLevel) {
  return GrImageGetLevelCount({LO_BUFFER_TEXELS >> chunkLevel, LO_BUFFER_TEXELS >> chunkLevel});
}

// Chunk (2, 3) gives 0x20003. The far and near paths both seed here and draw once a tile in row
// order, so a chunk shows the same random quadrants at either detail.
void SeedFor(TrnTexState *tex, uint32_t cx, uint32_t cy) {
  tex->random.Init(cx << 16 ^ cy);
}

// The low two bits of a piece name its quadrant, column first: piece 2 is the left column of the
// lower row. A turned piece swaps opposite corners.
void PieceUv(const TrnTexAtlas &a, const TrnTexEntry *entry, uint16_t piece, float vertexUv[4][2]) {
  uint32_t q = piece & 3;
  float pu = entry->atlasPos[0] + a.pieceOffset[q & 1][0];
  float pv = entry->atlasPos[1] + a.pieceOffset[q >> 1][1];
  float su = a.pieceSize[0], sv = a.pieceSize[1];
  const float corners[4][2] = {{pu, pv}, {pu + su, pv}, {pu, pv + sv}, {pu + su, pv + sv}};
  bool turned = (piece & TRN_PIECE_TURNED) != 0;
  for (int k = 0; k < 4; ++k)
    memcpy(vertexUv[k], corners[turned ? 3 - k : k], sizeof(vertexUv[k]));
}

}  // namespace

void TrnTexCornerOrder(CTerrain *terrain, uint32_t cx, uint32_t cy) {
  TrnTexState *tex = terrain->tex;
  // Only the chunk's coordinates are compared. A change of tile ids or types does not by itself
  // rebuild the bytes; another orderChunk value does.
  if (tex->orderChunk[0] == (int32_t)cx && tex->orderChunk[1] == (int32_t)cy)
    return;
  ASSERT_MSG(terrain->mapMgr.tileTypes.Count(), "tileTypes");
  for (uint32_t ty = 0; ty < CHUNK_SIZE; ++ty)
    for (uint32_t tx = 0; tx < CHUNK_SIZE; ++tx) {
      uint8_t ids[4], types[4];
      CornerIds(terrain, cx * CHUNK_SIZE + tx, cy * CHUNK_SIZE + ty, ids);
      CornerTypes(terrain, ids, types);
      tex->cornerOrder[ty * CHUNK_SIZE + tx] = TrnBlendCornerOrder(types);
    }
  tex->orderChunk[0] = (int32_t)cx;
  tex->orderChunk[1] = (int32_t)cy;
}

// Blends one batch of tile rows of one level. The place reached lives in task->step, so the work
// can stop between calls: 0x10008 in a chunk at level 0 means level 1, row 8. The last batch of
// level 3 moves the task to phase 4.
uint32_t TrnTexBlendLoStep(CTerrain *terrain, Task *task, int64_t *units) {
  TrnTexState *tex = terrain->tex;
  CChunk *chunk = ChunkOf(terrain, task);
  ASSERT(chunk);
  uint32_t chunkLevel = (uint32_t)chunk->textureLevelBuilding;
  uint32_t row = task->step & 0xFFFF, offset = task->step >> 16;
  uint32_t level = chunkLevel + offset;
  ASSERT_MSG(level < TILE_LEVELS, "level < TILE_LEVELS");
  // Level 0 comes to 700 * 2048 * 1 / 1024 = 1400, level 2 to 1966. The cap brings all four levels
  // down to 1000, so that many units are enough for any step.
  uint32_t cost = BLEND_COST[level] * BLEND_BLOCKS[level] * BLEND_ROWS[level] / 1024;
  cost = cost < 1000 ? cost : 1000;
  // Tested before anything is touched, so a refused step can be called again as it stands.
  if (*units < (int64_t)cost)
    return 0;
  *units -= cost;

  // Needed on each step, not just the first: work on another chunk may have replaced the order
  // bytes since. It costs next to nothing when they still fit.
  TrnTexCornerOrder(terrain, task->x, task->y);
  // Step 0 occurs only at the start of a chunk, as the first row of a later level has a nonzero
  // high half. The buffer is therefore made once and holds the levels from the chunk's own
  // downwards.
  if (!task->step) {
    SeedFor(tex, task->x, task->y);
    ASSERT_MSG(!tex->m_loResBuffer, "!m_loResBuffer");
    uint32_t side = LO_BUFFER_TEXELS >> chunkLevel;
    tex->m_loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {side, side}, 0, nullptr);
  }
  uint32_t n = 8 >> level;
  uint32_t rowBlocks = CHUNK_SIZE * n;
  uint8_t *out = static_cast<uint8_t *>(tex->m_loResBuffer[offset]);
  for (uint32_t ty = row; ty < row + BLEND_ROWS[level]; ++ty)
    for (uint32_t tx = 0; tx < CHUNK_SIZE; ++tx) {
      uint32_t x = task->x * CHUNK_SIZE + tx, y = task->y * CHUNK_SIZE + ty;
      uint32_t mapValue = Variation(terrain->mapMgr, x, y);
      // Drawn even when the map gives a value. Skipping the draw would shift the numbers of the
      // tiles after it and break the match with the near chunk.
      uint32_t drawn = tex->random.Next();
      uint32_t d = mapValue ? mapValue : drawn & 3;
      TrnTexEntry *entries[3] = {};
      uint32_t cells[3] = {};
      uint32_t layers = LoLayers(terrain, x, y, d, entries, cells);
      for (uint32_t by = 0; by < n; ++by)
        for (uint32_t bx = 0; bx < n; ++bx) {
          const uint8_t *blocks[3];
          // The merge takes three blocks, so missing layers are filled up with clear ones.
          for (uint32_t i = 0; i < 3; ++i)
            blocks[i] = i < layers ? LoBlock(entries[i], level, cells[i], bx, by) : CLEAR_BLOCK;
          // At level 1, tile (2, 1), block (3, 0): 4 * 128 + 2 * 4 + 3 = block 523, byte 4184.
          size_t at = ((size_t)(ty * n + by) * rowBlocks + tx * n + bx) * DXT1_BLOCK;
          TrnBlendMerge(out + at, blocks);
        }
    }
  row += BLEND_ROWS[level];
  // More rows at this level, then the next level from row 0, then the next phase. The row count
  // lands exactly on CHUNK_SIZE because each batch size divides it.
  if (row < CHUNK_SIZE) {
    task->step = offset << 16 | row;
  } else if (level + 1 < TILE_LEVELS) {
    // Every level draws the same variations.
    SeedFor(tex, task->x, task->y);
    task->step = (offset + 1) << 16;
  } else {
    task->phase = 4;
    task->step = 0;
  }
  return 1;
}

uint32_t TrnTexBlendLoMips(CTerrain *terrain, Task *task, int64_t *units) {
  TrnTexState *tex = terrain->tex;
  // The whole phase is paid for and done in one call, so unlike phase 3 it has no place to
  // remember.
  if (*units < (int64_t)MIPS_COST)
    return 0;
  *units -= MIPS_COST;
  CChunk *chunk = ChunkOf(terrain, task);
  ASSERT(chunk);
  ASSERT(tex->m_loResBuffer);
  uint32_t chunkLevel = (uint32_t)chunk->textureLevelBuilding;
  uint32_t side = LO_BUFFER_TEXELS >> chunkLevel;
  uint32_t levels = LoLevelCount(chunkLevel);
  // Phase 3 wrote the buffers before this one: 0 to 2 for a chunk at level 1. Below level 3 a tile
  // is smaller than a DXT block and cannot be blended alone, so these levels are made from blocks
  // of the one above.
  for (uint32_t b = TILE_LEVELS - chunkLevel; b < levels; ++b) {
    // Rounded up, since a side of 2 or 1 still takes one whole block.
    uint32_t aboveBlocks = ((side >> (b - 1)) + 3) / 4, blocks = ((side >> b) + 3) / 4;
    const uint8_t *above = static_cast<const uint8_t *>(tex->m_loResBuffer[b - 1]);
    uint8_t *out = static_cast<uint8_t *>(tex->m_loResBuffer[b]);
    for (uint32_t y = 0; y < blocks; ++y)
      for (uint32_t x = 0; x < blocks; ++x) {
        // Past a one-block level the padding texels read its only block.
        const uint8_t *quad[4];
        for (uint32_t k = 0; k < 4; ++k) {
          // The four source blocks go left to right, then down, as the corners of a tile do.
          uint32_t sx = 2 * x + (k & 1), sy = 2 * y + (k >> 1);
          sx = sx < aboveBlocks ? sx : aboveBlocks - 1;
          sy = sy < aboveBlocks ? sy : aboveBlocks - 1;
          quad[k] = above + ((size_t)sy * aboveBlocks + sx) * DXT1_BLOCK;
        }
        TrnBlendMip(out + ((size_t)y * blocks + x) * DXT1_BLOCK, quad);
      }
  }
  task->phase = 5;
  task->step = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// The atlas

void TrnTexAtlasReset(TrnTexState *tex, uint32_t count) {
  ASSERT_MSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
  TrnTexAtlas &a = tex->atlas;
  HandleCloseSafe(a.texture);
  a.texture = nullptr;
  TrnBlendAtlasDims(count, &a.tileDims[0], &a.tileDims[1]);
  for (int i = 0; i < 2; ++i) {
    // For two cells across, a cell is 0.5, a texel 1/512 and a piece 111/512.
    a.cellSize[i] = 1.0f / (float)a.tileDims[i];
    a.texelSize[i] = 1.0f / (float)(CELL_TEXELS * a.tileDims[i]);
    // The 17 texels are 8.5 on either side of a piece. This border keeps filtering at a piece's
    // edge inside its own quadrant at full resolution.
    a.pieceSize[i] = a.cellSize[i] / 2 - 17 * a.texelSize[i];
    a.pieceOffset[0][i] = 8.5f * a.texelSize[i];
    a.pieceOffset[1][i] = a.cellSize[i] / 2 + 8.5f * a.texelSize[i];
    // advTilePos and advUv are one position in two units, cells and texture coordinates, and must
    // move together.
    a.advTilePos[i] = 0;
    a.advUv[i] = 0.0f;
  }
  Coord2u dims{CELL_TEXELS * a.tileDims[0], CELL_TEXELS * a.tileDims[1]};
  a.texture = GrTextureCreateModifiable(GR_FORMAT_DXT3, dims, ATLAS_LEVELS,
                                        GR_TEXTURE_FORCE_MIP_LEVELS);

  // The blank cell: clear grey, what absent layers sample.
  Coord2u cell{CELL_TEXELS, CELL_TEXELS};
  TrnTexEntry blank{};
  blank.highBits = GrImageAlloc(GR_FORMAT_DXT3, cell, HTILE_LEVELS, nullptr);
  for (uint32_t level = 0; level < HTILE_LEVELS; ++level) {
    // The smallest levels are under 4 texels a side but still hold a full block.
    uint32_t side = (CELL_TEXELS >> level) < 4 ? 4 : CELL_TEXELS >> level;
    uint8_t *p = static_cast<uint8_t *>(blank.highBits[level]);
    for (uint32_t i = 0; i < side * side; i += 16, p += DXT3_BLOCK) {
      // Alpha is zero. Both end colours are the same grey and all indices zero, so every texel
      // decodes alike.
      memset(p, 0, 8);
      BytePutLe16(p + 8, 0x8410);
      BytePutLe16(p + 10, 0x8410);
      BytePutLe32(p + 12, 0);
    }
  }
  // Must be the first addition after the reset, as that is what puts the blank in cell (0, 0). It
  // also frees the chain allocated above.
  TrnTexAtlasAdd(tex, &blank);
  a.blankOrigin[0] = blank.atlasPos[0];
  a.blankOrigin[1] = blank.atlasPos[1];
  a.blankCentre[0] = blank.atlasPos[0] + a.cellSize[0] / 2;
  a.blankCentre[1] = blank.atlasPos[1] + a.cellSize[1] / 2;
}

// Gives out cells left to right, then down: (0, 0), (1, 0), (0, 1), (1, 1) in a 2 x 2 atlas. An
// entry without a chain still takes a cell, but nothing is copied into it.
void TrnTexAtlasAdd(TrnTexState *tex, TrnTexEntry *entry) {
  TrnTexAtlas &a = tex->atlas;
  // After the last cell the row equals tileDims[1], so one entry too many is caught by the second
  // check.
  ASSERT_MSG(a.advTilePos[0] < a.tileDims[0], "m_advTilePos.x < m_tileDims.x");
  ASSERT_MSG(a.advTilePos[1] < a.tileDims[1], "m_advTilePos.y < m_tileDims.y");
  entry->atlasPos[0] = a.advUv[0];
  entry->atlasPos[1] = a.advUv[1];
  if (entry->highBits) {
    Coord2u cell{CELL_TEXELS, CELL_TEXELS};
    HGrTexture source = GrTextureCreate(entry->highBits, GR_FORMAT_DXT3, cell, HTILE_LEVELS,
                                        GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_FORCE_MIP_LEVELS);
    Coord2u at{a.advTilePos[0] * CELL_TEXELS, a.advTilePos[1] * CELL_TEXELS};
    GrTextureBlt(a.texture, at, source, {0, 0, CELL_TEXELS, CELL_TEXELS}, 0, 0);
    // The source texture was made from the entry's memory, so it is closed before that memory is
    // freed.
    HandleClose(source);
    GrImageFree(entry->highBits);
    entry->highBits = nullptr;
  }
  if (++a.advTilePos[0] < a.tileDims[0]) {
    a.advUv[0] += a.cellSize[0];
  } else {
    a.advTilePos[0] = 0;
    a.advUv[0] = 0.0f;
    ++a.advTilePos[1];
    a.advUv[1] += a.cellSize[1];
  }
}

void TrnTexTileLayers(CTerrain *terrain, const uint8_t ids[4], uint8_t order, uint32_t variation,
                      TrnHighVertex *vertices) {
  TrnTexState *tex = terrain->tex;
  const TrnTexAtlas &a = tex->atlas;
  // Drawn whether or not the tile has a variation, to stay in step with TrnTexBlendLoStep.
  uint32_t drawn = tex->random.Next();
  uint32_t d = variation ? variation : drawn & 3;
  uint8_t types[4];
  CornerTypes(terrain, ids, types);
  TrnBlendGroup groups[4];
  uint32_t n = TrnBlendGroups(ids, types, order, groups);
  float uv[TRN_BLEND_MAX_LAYERS][4][2];
  uint32_t layers = 0;
  // The base layer covers the whole tile with one unturned quadrant, so the variation itself
  // serves as the piece.
  if (const TrnTexEntry *base = SlotEntry(tex, groups[0].tileId))
    PieceUv(a, base, (uint16_t)d, uv[layers++]);
  for (uint32_t g = 1; g < n; ++g) {
    const TrnTexEntry *entry = SlotEntry(tex, groups[g].tileId);
    // One mask may need two pieces. Types 0, 1, 1, 0 give mask 6, which takes a turned and a plain
    // piece, so two textures already fill all three layers.
    uint16_t pieces[2];
    TrnBlendMaskPieces(groups[g].mask, pieces);
    // Layers past the third are dropped, as in the far chunks' blend.
    for (uint16_t piece : pieces)
      if (entry && piece != TRN_PIECE_NONE && layers < TRN_BLEND_MAX_LAYERS)
        PieceUv(a, entry, piece, uv[layers++]);
  }
  for (; layers < TRN_BLEND_MAX_LAYERS; ++layers) {
    // A missing layer still has coordinates in every vertex; they span one texel at the middle of
    // the blank cell, far from any texture.
    float cu = a.blankCentre[0], cv = a.blankCentre[1], tu = a.texelSize[0], tv = a.texelSize[1];
    const float blank[4][2] = {{cu, cv}, {cu + tu, cv}, {cu, cv + tv}, {cu + tu, cv + tv}};
    memcpy(uv[layers], blank, sizeof(blank));
  }
  // The coordinates were gathered by layer and are stored by vertex: layer l fills blend[2 * l]
  // and the value after it.
  for (int k = 0; k < 4; ++k)
    for (uint32_t l = 0; l < TRN_BLEND_MAX_LAYERS; ++l) {
      vertices[k].blend[2 * l] = uv[l][k][0];
      vertices[k].blend[2 * l + 1] = uv[l][k][1];
    }
}

// The caller supplies room for 32 * 32 * 4 = 4096 vertices, filled tile by tile along the rows.
void TrnTexChunkLayers(CTerrain *terrain, uint32_t cx, uint32_t cy, TrnHighVertex *vertices) {
  TrnTexState *tex = terrain->tex;
  // Leaves the vertices untouched, and keeps the assertion on an empty type table in
  // TrnTexCornerOrder from being reached.
  if (!tex || !terrain->mapMgr.tileTypes.Count())
    return;
  TrnTexCornerOrder(terrain, cx, cy);
  // Once for the whole chunk, before its first tile. Seeding inside the loop would give every tile
  // the same quadrant.
  SeedFor(tex, cx, cy);
  for (uint32_t ty = 0; ty < CHUNK_SIZE; ++ty)
    for (uint32_t tx = 0; tx < CHUNK_SIZE; ++tx, vertices += 4) {
      uint32_t x = cx * CHUNK_SIZE + tx, y = cy * CHUNK_SIZE + ty;
      uint8_t ids[4];
      CornerIds(terrain, x, y, ids);
      TrnTexTileLayers(terrain, ids, tex->cornerOrder[ty * CHUNK_SIZE + tx],
                       Variation(terrain->mapMgr, x, y), vertices);
    }
}
