/*
 * Runs the tile blending on small terrains made in memory and compares its output with values
 * worked out separately from the same inputs. One fixture fills four texture entries with random
 * low-resolution blocks; its tests set corner ids and variations, then drive a Task by hand
 * through phases 3 and 4 or ask for the corner order bytes. The other sets textures by names that
 * no file answers, so every entry is white, and checks the atlas layout and the vertex coordinates
 * into it. Both put fake files and a log in place before making the terrain and undo this in
 * reverse order.
 */
#include "engine/map/terrain/trntex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntexfile.h"

namespace {

using namespace ITerrain;

// A one-chunk terrain whose tile id i has type i, with four textures whose
// low-resolution cells hold random blocks (so that every merge branch and
// every cell shows in the output).
class TrnTexBlendTest : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    terrain = TrnCreateEmpty({0, 0, 96.0f * 32, 96.0f * 32}, 0);
    // The same table serves as types and as flags; with id i of type i, the tests can speak of ids
    // and types alike.
    const uint8_t types[4] = {0, 1, 2, 3};
    TrnMapSetTileTypes(&terrain->mapMgr, 4, types);
    TrnMapSetTileFlags(&terrain->mapMgr, 4, types);
    // A fixed seed, so that a failure shows again with the same blocks on the next run.
    std::mt19937 rng(11);
    TrnTexState *tex = terrain->tex;
    tex->slots.Clear();
    for (int e = 0; e < 4; ++e) {
      TrnTexEntry *entry = TrnTexEntryCreateSolid();
      for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        uint8_t *p = static_cast<uint8_t *>(entry->lowBits[level]);
        uint32_t bytes = ImgCalcSize(level);
        // A DXT3 block is 16 bytes, 8 of alpha and then 8 of colour. A third of the blocks on
        // average are opaque, a third clear and the rest have mixed alpha.
        for (uint32_t i = 0; i < bytes; i += 16) {
          uint32_t kind = rng() % 3;
          for (int k = 0; k < 8; ++k)
            p[i + k] = kind == 0 ? 0xFF : kind == 1 ? 0 : (uint8_t)rng();
          for (int k = 8; k < 16; ++k)
            p[i + k] = (uint8_t)rng();
        }
      }
      // The entries array owns the entry and the slot only points at it; both are needed, or the
      // entry would not be destroyed with the state.
      tex->entries.Add(entry);
      tex->slots.Add(entry);
    }
    const uint32_t coord[2] = {0, 0};
    chunk = terrain->chunkMgr.Create(coord);
  }
  void TearDown() override {
    TrnDestroy(terrain);
    LogQueueClose(log);
    fake.Restore();
  }
  // Sixteen bytes for a block of 4 x 4 texels is one byte a texel, so the result is the side
  // squared.
  static uint32_t ImgCalcSize(uint32_t level) {
    uint32_t side = LTILE_TEXEL_CX >> level;
    return side / 4 * side / 4 * 16;
  }
  // Neighbouring tiles share corners: setting tile (0, 0) also changes two corners of tile (1, 0).
  // The tests therefore place their tiles four apart.
  void Corners(uint32_t x, uint32_t y, const uint8_t ids[4]) {
    terrain->mapMgr.tileIds.At(x, y) = ids[0];
    terrain->mapMgr.tileIds.At(x + 1, y) = ids[1];
    terrain->mapMgr.tileIds.At(x, y + 1) = ids[2];
    terrain->mapMgr.tileIds.At(x + 1, y + 1) = ids[3];
  }
  // Two bits a tile, four tiles a byte: tile x = 5 with value 2 changes bits 2 and 3 of byte 1 in
  // its row. The value is not masked, so it must be 0 to 3.
  void Variation(uint32_t x, uint32_t y, uint32_t value) {
    uint8_t &b = terrain->mapMgr.variation[y * (terrain->dimX / 4) + x / 4];
    b = (uint8_t)((b & ~(3 << (2 * (x & 3)))) | value << (2 * (x & 3)));
  }
  // Runs phase 3 to its end; the number of steps.
  uint32_t BlendAll(Task *task) {
    uint32_t steps = 0;
    // 1000 units are the most a step can cost, so each call gets exactly one step done.
    while (task->phase == 3) {
      int64_t units = 1000;
      EXPECT_EQ(TrnTexBlendLoStep(terrain, task, &units), 1u);
      ++steps;
    }
    return steps;
  }
  // Block (bx, by) of tile (tx, ty) at texture level `level` of a chunk at
  // chunkLevel.
  const uint8_t *Out(uint32_t chunkLevel, uint32_t level, uint32_t tx, uint32_t ty, uint32_t bx,
                     uint32_t by) {
    // The buffer's first level is the chunk's own, hence the subtraction. For a chunk at level 2,
    // level 3 is buffer 1 with one block a tile, so tile (8, 0) begins at byte 64.
    uint32_t n = 8 >> level, row = 32 * n;
    return static_cast<uint8_t *>(terrain->tex->m_loResBuffer[level - chunkLevel]) +
           ((ty * n + by) * row + tx * n + bx) * 8;
  }
  const uint8_t *Cell(uint32_t entry, uint32_t level, uint32_t cell, uint32_t bx, uint32_t by) {
    // Cells lie one after another, n * n blocks each: at level 1, cell 5 begins at block 80, byte
    // 1280.
    uint32_t n = 8 >> level;
    return static_cast<uint8_t *>(terrain->tex->slots[entry]->lowBits[level]) +
           (cell * n * n + by * n + bx) * 16;
  }

  FakeFiles fake;
  LogQueue *log = nullptr;
  CTerrain *terrain = nullptr;
  CChunk *chunk = nullptr;
};

TEST_F(TrnTexBlendTest, FarChunkTilesBlendTheirCellsAtEveryLevel) {
  const uint8_t same[4] = {0, 0, 0, 0}, pair[4] = {0, 1, 1, 0}, four[4] = {0, 1, 2, 3};
  Corners(0, 0, same);
  Variation(0, 0, 2);  // quadrant 2: cell 5
  Corners(4, 0, same);
  Variation(4, 0, 0);  // a random quadrant, the same at every level
  Corners(8, 0, pair);
  Variation(8, 0, 1);
  Corners(12, 0, four);  // four types: the fourth layer is dropped
  Variation(12, 0, 3);
  // Tile (4, 0) is the fifth draw of the chunk's generator.
  CRandomLcg lcg;
  // Chunk (0, 0) seeds its generator with 0. Tiles with a variation of their own draw as well, so
  // tiles 0 to 3 use up the first four numbers.
  lcg.Init(0);
  uint32_t draw = 0;
  for (int i = 0; i < 5; ++i)
    draw = lcg.Next();
  const uint32_t cellOf[4] = {12, 2, 5, 8};
  uint32_t randomCell = cellOf[draw & 3];

  for (uint32_t chunkLevel : {0u, 2u}) {
    SCOPED_TRACE(chunkLevel);
    chunk->textureLevelBuilding = (int32_t)chunkLevel;
    Task task{};
    task.phase = 3;
    // Steps of 1, 4, 16 and 32 rows for levels 0 to 3 over 32 rows. A chunk at level 2 has only
    // the last two levels to blend.
    const uint32_t steps[2] = {32 + 8 + 2 + 1, 2 + 1};
    EXPECT_EQ(BlendAll(&task), steps[chunkLevel / 2]);
    EXPECT_EQ(task.phase, 4u);
    EXPECT_EQ(task.step, 0u);
    for (uint32_t level = chunkLevel; level < TILE_LEVELS; ++level) {
      SCOPED_TRACE(level);
      uint32_t n = 8 >> level;
      const uint8_t clear[16] = {};
      for (uint32_t by = 0; by < n; ++by)
        for (uint32_t bx = 0; bx < n; ++bx) {
          // A single layer shows its cell's colours unchanged.
          EXPECT_EQ(memcmp(Out(chunkLevel, level, 0, 0, bx, by), Cell(0, level, 5, bx, by) + 8, 8), 0);
          // The 8 skips the cell's alpha half, as DXT1 output holds colour only. The generator is
          // seeded again for each level, so one cell number holds for all of them.
          EXPECT_EQ(memcmp(Out(chunkLevel, level, 4, 0, bx, by), Cell(0, level, randomCell, bx, by) + 8, 8), 0);
          // Two corners of type 1 make mask 6: cell 6 of texture 1 over the base.
          uint8_t want[8];
          const uint8_t *two[3] = {Cell(0, level, 2, bx, by), Cell(1, level, 6, bx, by), clear};
          TrnBlendMerge(want, two);
          EXPECT_EQ(memcmp(Out(chunkLevel, level, 8, 0, bx, by), want, 8), 0);
          // Each upper cell is the mask of its corners: corner 1 gives 2 and corner 2 gives 4.
          // Corner 3 would give 8, but its group is the fourth.
          const uint8_t *three[3] = {Cell(0, level, 8, bx, by), Cell(1, level, 2, bx, by),
                                     Cell(2, level, 4, bx, by)};
          TrnBlendMerge(want, three);
          EXPECT_EQ(memcmp(Out(chunkLevel, level, 12, 0, bx, by), want, 8), 0);
        }
    }

    // Phase 4 builds every smaller level from the one above it.
    int64_t units = 264;
    // One unit below the price of the whole phase, so nothing may happen yet.
    EXPECT_EQ(TrnTexBlendLoMips(terrain, &task, &units), 0u);
    units = 265;
    EXPECT_EQ(TrnTexBlendLoMips(terrain, &task, &units), 1u);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(task.phase, 5u);
    uint32_t side = 1024 >> chunkLevel, levels = GrImageGetLevelCount({side, side});
    // Starts at the first level phase 3 did not write: buffer 4 for a chunk at level 0, buffer 2
    // for one at level 2. Only the first block of each level is compared.
    for (uint32_t b = 4 - chunkLevel; b < levels; ++b) {
      uint32_t above = ((side >> (b - 1)) + 3) / 4;
      const uint8_t *src = static_cast<uint8_t *>(terrain->tex->m_loResBuffer[b - 1]);
      // When the level above is a single block there is none to the right or below, and all four
      // sources are that block.
      uint32_t right = above > 1 ? 1 : 0;
      const uint8_t *quad[4] = {src, src + 8 * right, src + 8 * above * right,
                                src + 8 * (above + 1) * right};
      uint8_t want[8];
      TrnBlendMip(want, quad);
      EXPECT_EQ(memcmp(terrain->tex->m_loResBuffer[b], want, 8), 0) << "level " << b;
    }
    GrImageFree(terrain->tex->m_loResBuffer);
    // Must be null again, because the first step for the next chunk level asserts that no buffer
    // is left.
    terrain->tex->m_loResBuffer = nullptr;
  }
}

TEST_F(TrnTexBlendTest, AStepThatDoesNotFitChangesNothing) {
  chunk->textureLevelBuilding = 1;
  Task task{};
  task.phase = 3;
  // Level 1: 748 x 512 x 4 / 1024 = 1496, capped at 1000.
  int64_t units = 999;
  EXPECT_EQ(TrnTexBlendLoStep(terrain, &task, &units), 0u);
  EXPECT_EQ(units, 999);
  EXPECT_EQ(task.step, 0u);
  EXPECT_EQ(terrain->tex->m_loResBuffer, nullptr);
  units = 1000;
  EXPECT_EQ(TrnTexBlendLoStep(terrain, &task, &units), 1u);
  EXPECT_EQ(units, 0);
  // Four rows of the chunk's first level are done: the low half of the step counts rows, the high
  // half levels.
  EXPECT_EQ(task.step, 4u);
  // Level 3 costs 1147 x 32 x 32 / 1024 = 1147, capped: one step of all rows.
  task.step = 2u << 16;
  // The step set above means two levels past the chunk's level 1. As it is not zero, the buffer
  // from the earlier step is used and none is made.
  units = 1000;
  EXPECT_EQ(TrnTexBlendLoStep(terrain, &task, &units), 1u);
  EXPECT_EQ(task.phase, 4u);
}

TEST_F(TrnTexBlendTest, CornerOrderBytesAreKeptPerChunk) {
  const uint8_t ids[4] = {2, 0, 2, 0};
  Corners(3, 5, ids);
  TrnTexCornerOrder(terrain, 0, 0);
  // Two bits for each place, lowest first: corners 1 and 3 of type 0 come before corners 2 and 0
  // of type 2, which makes 0x2D.
  EXPECT_EQ(terrain->tex->cornerOrder[5 * 32 + 3], 1 | 3 << 2 | 2 << 4 | 0 << 6);
  EXPECT_EQ(terrain->tex->cornerOrder[0], 0 | 1 << 2 | 2 << 4 | 3 << 6);
  // Already for this chunk: not rebuilt.
  terrain->tex->cornerOrder[0] = 0xAA;
  TrnTexCornerOrder(terrain, 0, 0);
  EXPECT_EQ(terrain->tex->cornerOrder[0], 0xAA);
}

// The atlas and the tiles' coordinates into it.
class TrnTexAtlasTest : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    // Takes no texture, so it acts on them all; TearDown turns it on again for later tests.
    GrTextureSetModifyBudget(false);
    terrain = TrnCreateEmpty({0, 0, 96.0f * 32, 96.0f * 32}, 0);
  }
  void TearDown() override {
    TrnDestroy(terrain);
    GrTextureSetModifyBudget(true);
    LogQueueClose(log);
    fake.Restore();
  }
  uint32_t Id(HHandle t) { return (uint32_t)GrTextureGetId(GrTextureFromHandle(t)); }
  void SetTextures(uint32_t count) {
    std::vector<std::u16string> names;
    std::vector<const char16_t *> ptrs;
    for (uint32_t i = 0; i < count; ++i)
      names.push_back(u"missing" + std::u16string(1, (char16_t)(u'a' + i)) + u".dds");
    // Pointers are taken only once the list of names is complete, since adding a name can move the
    // strings.
    for (const auto &n : names)
      ptrs.push_back(n.c_str());
    TrnSetTextures(terrain, count, ptrs.data());
  }

  FakeFiles fake;
  LogQueue *log = nullptr;
  CTerrain *terrain = nullptr;
};

TEST_F(TrnTexAtlasTest, CellsFollowTheTextureCount) {
  // The blank cell counts too: 3 textures need 4 cells, 2 x 2; 4 need 5 and get 4 x 2; none still
  // has the white one, 2 x 1.
  struct {
    uint32_t count, width, height;
  } cases[] = {{3, 512, 512}, {4, 1024, 512}, {0, 512, 256}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.count);
    SetTextures(c.count);
    uint32_t dims[2], levels, flags;
    DdiTextureDescribe(Id(terrain->tex->atlas.texture), dims, &levels, &flags);
    EXPECT_EQ(dims[0], c.width);
    EXPECT_EQ(dims[1], c.height);
    EXPECT_EQ(levels, 6u);
    uint32_t count;
    TrnGetSlotColours(terrain, &count);
    EXPECT_EQ(count, c.count);
  }
  // Cell (0, 0) is the clear grey blank, then the textures in slot order:
  // missing files are white.
  SetTextures(3);
  std::vector<uint32_t> texels(512 * 512);
  DdiTextureBlt(Id(terrain->tex->atlas.texture), texels.data(), GR_FORMAT_ARGB8888, 4 * 512, 0);
  // Column 100 lies in cell (0, 0) and column 356 in cell (1, 0). The grey is 0x8410 widened to
  // eight bits: 16 of 5 bits gives 0x84, 32 of 6 bits gives 0x82, with alpha 0.
  EXPECT_EQ(texels[100 * 512 + 100], 0x00848284u);
  EXPECT_EQ(texels[100 * 512 + 356], 0xFFFFFFFFu);
  // Blank, slot 0, slot 1: the third cell of a 2 x 2 atlas opens the second row.
  EXPECT_EQ(terrain->tex->slots[1]->atlasPos[0], 0.0f);
  EXPECT_EQ(terrain->tex->slots[1]->atlasPos[1], 0.5f);
  EXPECT_EQ(terrain->tex->slots[1]->highBits, nullptr) << "the atlas took the chain";
}

TEST_F(TrnTexAtlasTest, TileLayersPointAtPiecesOfTheirCells) {
  SetTextures(3);
  const uint8_t types[3] = {0, 1, 2};
  TrnMapSetTileTypes(&terrain->mapMgr, 3, types);
  // The atlas is 512 texels wide, a quadrant is 128 of them, and a piece is 111 after losing 8.5
  // on each side.
  const float t = 1.0f / 512, half = 0.25f, size = 0.25f - 17 * t;
  // A turned piece hands its corners out backwards, vertex k taking corner 3 - k, which is a half
  // turn.
  auto expect = [&](const TrnHighVertex v[4], uint32_t layer, float pu, float pv, float su,
                    float sv, bool turned) {
    const float want[4][2] = {{pu, pv}, {pu + su, pv}, {pu, pv + sv}, {pu + su, pv + sv}};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_FLOAT_EQ(v[k].blend[2 * layer], want[turned ? 3 - k : k][0]);
      EXPECT_FLOAT_EQ(v[k].blend[2 * layer + 1], want[turned ? 3 - k : k][1]);
    }
  };
  TrnHighVertex v[4] = {};
  // Types (0, 1, 1, 0): the base, quadrant 3 of texture 0 (cell (1, 0)),
  // then R1 and 1 of texture 1 (cell (0, 1)).
  const uint8_t pair[4] = {0, 1, 1, 0};
  // The variation is not 0, so the random draw does not affect the outcome.
  TrnTexTileLayers(terrain, pair, TrnBlendCornerOrder(pair), 3, v);
  expect(v, 0, 0.5f + half + 8.5f * t, half + 8.5f * t, size, size, false);
  expect(v, 1, half + 8.5f * t, 0.5f + 8.5f * t, size, size, true);
  expect(v, 2, half + 8.5f * t, 0.5f + 8.5f * t, size, size, false);
  // One texture: the missing layers sample one texel of the blank cell.
  const uint8_t one[4] = {2, 2, 2, 2};
  TrnTexTileLayers(terrain, one, TrnBlendCornerOrder(one), 1, v);
  expect(v, 0, 0.5f + half + 8.5f * t, 0.5f + 8.5f * t, size, size, false);
  // The blank cell spans 0 to 0.5, so its centre is at 0.25.
  for (uint32_t layer : {1u, 2u})
    expect(v, layer, 0.25f, 0.25f, t, t, false);
}

}  // namespace
