// A chunk's light map: its shadow bitmap decoded (phase 1), then the corner
// intensities spread over the tiles, darkened by the shadow bits and packed
// as DXT5 whose alpha is the darkness (phase 2). All integer.
#include "engine/map/terrain/trntex.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/terrain.h"

using namespace ITerrain;

namespace {

// Costs are charged against the caller's units by Pay before the work is done.
constexpr uint32_t SHADOW_COST = 300;
// Lies far above the tile pass numbers, so the one step field tells passes still to run from the
// packing.
constexpr uint32_t PACK_STEP = 0x10000;
constexpr uint32_t LIGHT_TEXELS = 256;
const uint32_t TILE_PASS_COST[TILE_LEVELS] = {1500, 1300, 210, 125};
const uint32_t PACK_COST[TILE_LEVELS] = {1000, 601, 151, 38};
// Level 0 is split into two passes of 16 tile rows; the other levels do the 32 rows in one.
const uint32_t TILE_PASS_STEPS[TILE_LEVELS] = {2, 1, 1, 1};

// Holds 7 / i in 16.16 fixed point, which lets PackBlock scale a block's range to 0 to 7 without a
// division per texel. Entry 0 is 0, so a flat block gets step 0 throughout.
struct RecipTable {
  uint32_t v[256];
  RecipTable() {
    v[0] = 0;
    for (uint32_t i = 1; i < 256; ++i)
      v[i] = 0x70000 / i;
  }
};
const RecipTable s_recip;

// Takes the whole cost or nothing: when it fails the budget is unchanged, and the step can be
// tried again later.
bool Pay(int64_t *units, uint32_t cost) {
  if (*units < (int64_t)cost)
    return false;
  *units -= cost;
  return true;
}

CChunk *ChunkOf(CTerrain *terrain, const Task *task) {
  const uint32_t coord[2] = {task->x, task->y};
  return terrain->chunkMgr.Get(coord);
}

// Bit (bx, by) of the chunk's bitmap, -8 to 263 each way (the border).
uint32_t ShadowBit(const uint8_t *bitmap, int32_t bx, int32_t by) {
  // The shift by 8 makes border coordinates non-negative before the unsigned division. Bits run
  // from the high end of a byte: bx 10 gives column 18, so byte 2 of the row, shifted by 5.
  uint32_t col = (uint32_t)(bx + 8), row = (uint32_t)(by + 8);
  return (bitmap[row * TRN_SHADOW_STRIDE + col / 8] >> (7 - col % 8)) & 1;
}

// The darkness weight E of texel (i, j) of the tile at bit (bx, by) and its
// divisor M, per texture level.
uint32_t ShadowWeight(const uint8_t *bitmap, uint32_t level, int32_t bx, int32_t by, uint32_t i,
                      uint32_t j, uint32_t *m) {
  uint32_t e = 0;
  switch (level) {
    case 0: {
      // The weights sum to 4, squared 16, so a lone bit under the texel's centre gives e = 4. The
      // outermost texels read one bit into the border.
      static const uint32_t w[3] = {1, 2, 1};
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          e += w[dx + 1] * w[dy + 1] *
               ShadowBit(bitmap, bx + (int32_t)i + dx, by + (int32_t)j + dy);
      *m = 16;
      return e;
    }
    case 1: {
      // A texel covers 2 x 2 bits, and the window reaches two bits further on each side. The
      // weights sum to 8, squared 64.
      static const uint32_t w[6] = {1, 1, 2, 2, 1, 1};
      int32_t x0 = bx + 2 * (int32_t)i - 2, y0 = by + 2 * (int32_t)j - 2;
      for (int32_t dy = 0; dy < 6; ++dy)
        for (int32_t dx = 0; dx < 6; ++dx)
          e += w[dx] * w[dy] * ShadowBit(bitmap, x0 + dx, y0 + dy);
      *m = 64;
      return e;
    }
    case 2:
    case 3: {
      // Here a texel's bits don't overlap its neighbour's, and e is a plain count out of 16 or 64.
      uint32_t span = level == 2 ? 4 : 8;
      int32_t x0 = bx + (int32_t)(span * i), y0 = by + (int32_t)(span * j);
      for (uint32_t dy = 0; dy < span; ++dy)
        for (uint32_t dx = 0; dx < span; ++dx)
          e += ShadowBit(bitmap, x0 + (int32_t)dx, y0 + (int32_t)dy);
      *m = level == 2 ? 16 : 64;
      return e;
    }
    default:
      ASSERT_ALWAYS("context.level < arrsize(s_tileShader)");
      return 0;
  }
}

// Fills tile rows row0 up to but not including row1 of the light buffer with brightness, 255 being
// fully lit. Rows don't depend on one another, so the work can be split between calls.
void TilePass(CTerrain *terrain, uint32_t cx, uint32_t cy, uint32_t level, uint32_t row0,
              uint32_t row1) {
  TrnTexState *tex = terrain->tex;
  TrnMap &map = terrain->mapMgr;
  const uint8_t *tileBits = nullptr;
  uint32_t record = cy * map.shadows.chunkX + cx;
  // Both coordinates are tested as well as the index, since a cx past the edge would otherwise
  // pick a record from the next row. Without a record no tile counts as wholly shadowed.
  if (cy < map.shadows.chunkY && cx < map.shadows.chunkX && record < map.shadows.records.Count())
    tileBits = map.shadows.records[record].tileBits;
  uint32_t n = 8 >> level, pitch = LIGHT_TEXELS >> level;
  for (uint32_t ty = row0; ty < row1; ++ty)
    for (uint32_t tx = 0; tx < CHUNK_SIZE; ++tx) {
      uint8_t *out = tex->lightBuffer + (size_t)ty * n * pitch + tx * n;
      // Four bytes hold a row of 32 tiles, high bit first. A set bit makes the tile black without
      // looking at its corners or the bitmap.
      if (tileBits && (tileBits[4 * ty + tx / 8] >> (7 - tx % 8)) & 1) {
        for (uint32_t j = 0; j < n; ++j)
          memset(out + j * pitch, 0, n);
        continue;
      }
      // Corners are shared between tiles, so the last tile reads one row and column past the tile
      // count.
      uint32_t x = cx * CHUNK_SIZE + tx, y = cy * CHUNK_SIZE + ty;
      int32_t tl = map.intensity.At(x, y), tr = map.intensity.At(x + 1, y);
      int32_t bl = map.intensity.At(x, y + 1), br = map.intensity.At(x + 1, y + 1);
      int32_t nn = (int32_t)n;
      for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
          int32_t ii = (int32_t)i, jj = (int32_t)j, num;
          // The tile splits along its top-right to bottom-left diagonal.
          if (ii + jj <= nn)
            num = nn * tl + ii * (tr - tl) + jj * (bl - tl);
          else
            num = nn * br + (nn - ii) * (bl - br) + (nn - jj) * (tr - br);
          // Rounds num / n to the nearest, halves upward. With corners 0, 80, 160 and 240 at n =
          // 8, texel (3, 2) has num = 3 * 80 + 2 * 160 = 560 and gets 70. On the diagonal both
          // formulas agree, so there is no seam.
          uint32_t v = (uint32_t)((2 * num + nn) / (2 * nn));
          uint32_t m, e = ShadowWeight(tex->shadowBuffer, level, (int32_t)(8 * tx),
                                       (int32_t)(8 * ty), i, j, &m);
          // e never exceeds m, so the result stays in 0 to v. It multiplies before dividing to
          // keep precision: 200 with e = 4 of 16 gives 150.
          out[j * pitch + i] = (uint8_t)(v * (m - e) / m);
        }
    }
}

// Writes one 16-byte DXT5 block: two alpha endpoints, 48 bits of alpha codes, then the colour
// half. In this format code 0 is the first endpoint, 1 the second and 2 to 7 the steps between,
// hence the order of the index table.
void PackBlock(const uint8_t values[16], uint32_t colourWord, uint8_t out[16]) {
  static const uint32_t index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
  uint32_t lo = 255, hi = 0;
  for (int t = 0; t < 16; ++t) {
    lo = values[t] < lo ? values[t] : lo;
    hi = values[t] > hi ? values[t] : hi;
  }
  uint32_t k = s_recip.v[hi - lo];
  uint64_t bits = 0;
  for (int t = 0; t < 16; ++t) {
    // Adding 0x8000 rounds to the nearest step. The top value gives at most 0x78000 >> 16 = 7, so
    // the table index stays in range: for 30 to 220, k is 2414 and 220 lands on 7.
    uint32_t s = (k * values[t] + 0x8000 - k * lo) >> 16;
    bits |= (uint64_t)index[s] << (3 * t);
  }
  // The darkest value gives the larger alpha and goes first, which selects the format's eight-step
  // mode unless both ends are equal.
  out[0] = (uint8_t)(255 - lo);
  out[1] = (uint8_t)(255 - hi);
  for (int b = 0; b < 6; ++b)
    out[2 + b] = (uint8_t)(bits >> (8 * b));
  // With the colour codes all zero, each texel takes the first of the two endpoints in colourWord.
  BytePutLe32(out + 8, colourWord);
  BytePutLe32(out + 12, 0);
}

// Packs every level of the light buffer into the chain, each next level
// the floor of the 2 x 2 means of the one before.
void PackChain(TrnTexState *tex, uint32_t side, uint32_t colourWord) {
  // The light buffer is consumed: each level is halved in place of the last, so packing again
  // needs the tile passes run again.
  uint32_t levels = GrImageGetLevelCount({side, side});
  // Big enough for half of the largest side each way. It is static, so calls must not overlap.
  static uint8_t next[LIGHT_TEXELS * LIGHT_TEXELS / 4];
  for (uint32_t level = 0; level < levels; ++level, side = side > 1 ? side / 2 : 1) {
    uint8_t *out = static_cast<uint8_t *>(tex->m_lightMap[level]);
    uint32_t blocks = (side + 3) / 4, half = side / 2;
    for (uint32_t by = 0; by < blocks; ++by)
      for (uint32_t bx = 0; bx < blocks; ++bx, out += 16) {
        // Below 4 x 4 the padding repeats the last row and column.
        uint8_t values[16];
        for (uint32_t j = 0; j < 4; ++j)
          for (uint32_t i = 0; i < 4; ++i) {
            uint32_t x = 4 * bx + i, y = 4 * by + j;
            x = x < side ? x : side - 1;
            y = y < side ? y : side - 1;
            values[4 * j + i] = tex->lightBuffer[y * side + x];
          }
        PackBlock(values, colourWord, out);
      }
    if (!half)
      break;
    // The means go to a copy first: written in place they would overwrite
    // rows of this level not yet packed.
    for (uint32_t y = 0; y < half; ++y)
      for (uint32_t x = 0; x < half; ++x) {
        const uint8_t *p = tex->lightBuffer + 2 * y * side + 2 * x;
        next[y * half + x] = (uint8_t)((p[0] + p[1] + p[side] + p[side + 1]) / 4);
      }
    // From here the buffer's rows are half texels apart, which matches the halved side of the next
    // round.
    memcpy(tex->lightBuffer, next, (size_t)half * half);
  }
}

}  // namespace

// Phase 1. Returns 0 with the task untouched when the units don't cover the cost, otherwise 1 with
// the task moved to phase 2.
uint32_t TrnTexShadowStep(CTerrain *terrain, Task *task, int64_t *units) {
  if (!Pay(units, SHADOW_COST))
    return 0;
  CChunk *chunk = ChunkOf(terrain, task);
  ASSERT(chunk);
  TrnTexState *tex = terrain->tex;
  if (!TrnShadowMapDecodeChunk(&terrain->mapMgr, task->x, task->y, tex->shadowBuffer)) {
    // A zero bitmap means no shadow, so the chunk is still lit from its intensities and the build
    // carries on.
    memset(tex->shadowBuffer, 0, sizeof(tex->shadowBuffer));
    LogMsg(2, u"Shadow decompression failure");
  }
  task->phase = 2;
  task->step = 0;
  return 1;
}

// Phase 2, one step a call: first the tile passes, then the packing. A return of 0 for lack of
// units leaves the step as it was, so the next call resumes there.
uint32_t TrnTexLightStep(CTerrain *terrain, Task *task, int64_t *units) {
  CChunk *chunk = ChunkOf(terrain, task);
  ASSERT(chunk);
  TrnTexState *tex = terrain->tex;
  uint32_t level = (uint32_t)chunk->textureLevelBuilding;
  ASSERT_MSG(level < TILE_LEVELS, "context.level < arrsize(s_tileShader)");
  if (task->step < PACK_STEP) {
    // The charge is capped at 1000, so levels 0 and 1 cost 1000 a pass, and a budget of 1000 is
    // enough for a pass at any level.
    uint32_t cost = TILE_PASS_COST[level] < 1000 ? TILE_PASS_COST[level] : 1000;
    if (!Pay(units, cost))
      return 0;
    uint32_t steps = TILE_PASS_STEPS[level], rows = CHUNK_SIZE / steps;
    TilePass(terrain, task->x, task->y, level, task->step * rows, (task->step + 1) * rows);
    task->step = task->step + 1 < steps ? task->step + 1 : PACK_STEP;
    return 1;
  }
  if (task->step != PACK_STEP) {
    ASSERT_ALWAYS("No valid case for switch variable 'task->step'");
    return 0;
  }
  if (!Pay(units, PACK_COST[level]))
    return 0;
  // The pointer is overwritten next, so an earlier map must have been handed on or freed by now.
  ASSERT_MSG(!tex->m_lightMap, "!m_lightMap");
  uint32_t side = LIGHT_TEXELS >> level;
  tex->m_lightMap = GrImageAlloc(GR_FORMAT_DXT5, {side, side}, 0, nullptr);
  // Multiplying by 0x10001 puts the 16-bit colour in both halves: 0x1234 becomes 0x12341234.
  PackChain(tex, side, terrain->texturing.shadowColour * 0x10001u);
  task->step = 0;
  task->phase = chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL) ? 5 : 3;
  return 1;
}

// Takes tile coordinates. The level is written even when null is returned, and is 0 if the chunk
// does not exist. The handle returned is a duplicate, not the chunk's own.
HHandle TrnGetLightMap(CTerrain *terrain, uint32_t x, uint32_t y, uint32_t *level) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  ASSERT_MSG(x < terrain->dimX && y < terrain->dimY,
             "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
  const uint32_t coord[2] = {x / CHUNK_SIZE, y / CHUNK_SIZE};
  CChunk *chunk = terrain->chunkMgr.Get(coord);
  if (level)
    *level = chunk ? (uint32_t)chunk->textureLevel : 0;
  if (!chunk || !chunk->texture)
    return nullptr;
  return HandleDuplicate(chunk->texture);
}
