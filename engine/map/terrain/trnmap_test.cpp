/*
 * Checks the corner grids, the loaders and the shadow records of small terrains against values the
 * tests work out themselves. The map tests size a map with TrnMapInit, feed it bytes in block
 * order and compare what the loaders stored with the source values. Data one byte short pins down
 * that a loader fails, and later steps reuse the same cursor to show that the failure did not move
 * it. The shadow test reads, writes, decodes, overloads and clears one map in turn, so its later
 * steps depend on the state the earlier ones leave.
 */
#include "engine/map/terrain/trnmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"

namespace {

TEST(TMapGrid, EveryCornerHasItsOwnCell) {
  // 1024 tiles across: the extra row needs a packed block more for the corner.
  struct Case {
    // 64 x 1056 does to the extra column what 1024 x 64 does to the extra row: 33 full block rows
    // need 33 column blocks, one more than a packed block holds.
    uint32_t w, h;
  } cases[] = {{32, 32}, {64, 96}, {1024, 64}, {64, 1056}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    TMapGrid<float> grid;
    grid.Init(c.w, c.h);
    ASSERT_EQ(grid.blocks.Count(), (c.w / 32 + 1) * (c.h / 32 + 1));
    for (uint32_t y = 0; y <= c.h; ++y)
      for (uint32_t x = 0; x <= c.w; ++x)
        if (x == c.w || y == c.h) {
          ASSERT_EQ(grid.At(x, y), 0.0f) << x << "," << y;  // packed blocks start cleared
        }
    // All corners are written before any is read back, so two corners sharing a cell would show
    // the later value at the earlier corner. The largest value, 68,704, is still exact in a float.
    for (uint32_t y = 0; y <= c.h; ++y)
      for (uint32_t x = 0; x <= c.w; ++x)
        grid.At(x, y) = (float)(y * (c.w + 1) + x);
    for (uint32_t y = 0; y <= c.h; ++y)
      for (uint32_t x = 0; x <= c.w; ++x)
        ASSERT_EQ(grid.At(x, y), (float)(y * (c.w + 1) + x)) << x << "," << y;
  }
}

TEST(TMapGrid, ExtraColumnAndRowSharePackedBlocks) {
  TMapGrid<uint8_t> grid;
  grid.Init(64, 96);
  ASSERT_EQ(grid.blocksX, 3u);
  ASSERT_EQ(grid.blocks.Count(), 12u);  // 4 rows of 3
  // A block of the extra column is used only at x & 31 = 0, cells 0, 32, 64 and so on, so blocks
  // starting one cell apart interleave without meeting.
  uint8_t *column = grid.blocks[0 * 3 + 2];
  for (uint32_t j = 0; j < 3; ++j)
    EXPECT_EQ(grid.blocks[j * 3 + 2], column + j) << j;
  // Here only cells 0 to 31 of a block are used, so the starts lie 32 apart. The corner block,
  // entry 11, belongs to this row, which is why the column loop stops at 3.
  uint8_t *row = grid.blocks[3 * 3 + 0];
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(grid.blocks[3 * 3 + i], row + 32 * i) << i;
  EXPECT_NE(row, column);
}

// Heights in the file's block order for a grid whose value at (x, y) is f.
template <class F>
std::vector<uint8_t> BlockOrdered(uint32_t w, uint32_t h, F f) {
  // Only w x h values come out, 4,096 bytes a block. The extra column and row are not part of the
  // data; the loader has to fill them by repeating their neighbours.
  std::vector<uint8_t> out;
  for (uint32_t by = 0; by < h / 32; ++by)
    for (uint32_t bx = 0; bx < w / 32; ++bx)
      for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
          uint8_t b[4];
          float v = f(32 * bx + x, 32 * by + y);
          uint32_t bits;
          memcpy(&bits, &v, 4);
          BytePutLe32(b, bits);
          out.insert(out.end(), b, b + 4);
        }
  return out;
}

TEST(TrnMap, LoadsHeightsAndChunkRanges) {
  TrnMap map;
  TrnMapInit(&map, 64, 96);
  auto f = [](uint32_t x, uint32_t y) {
    if (x == 32 && y == 5)
      return -500.0f;  // on the edge chunks (0, 0) and (1, 0) share
    return (float)(x + 1000 * y);
  };
  std::vector<uint8_t> data = BlockOrdered(64, 96, f);
  // One byte too many shows that the loader stops after its own data and does not run on to end.
  data.push_back(0x42);
  const uint8_t *cursor = data.data();
  ASSERT_TRUE(TrnMapLoadHeights(&map, &cursor, data.data() + data.size()));
  EXPECT_EQ(cursor, data.data() + data.size() - 1);
  for (uint32_t y = 0; y < 96; ++y)
    for (uint32_t x = 0; x < 64; ++x)
      ASSERT_EQ(map.heights.At(x, y), f(x, y)) << x << "," << y;
  for (uint32_t y = 0; y < 96; ++y)
    EXPECT_EQ(map.heights.At(64, y), map.heights.At(63, y)) << y;
  for (uint32_t x = 0; x <= 64; ++x)
    EXPECT_EQ(map.heights.At(x, 96), map.heights.At(x, 95)) << x;
  EXPECT_EQ(map.heights.At(64, 96), f(63, 95));

  // Neighbouring chunks share their edge corners, so the dip at x = 32 must lower chunk 1 as well
  // as chunk 0. Chunk 5 is column 1 of row 2, since a row holds two chunks.
  struct Range {
    uint32_t chunk;
    float min, max;
  } ranges[] = {
      {0, -500.0f, 32 + 32000.0f},   // corners 0..32 both ways
      {1, -500.0f, 63 + 32000.0f},   // x = 64 repeats x = 63
      {5, 32 + 64000.0f, 63 + 95000.0f},  // y = 96 repeats y = 95
  };
  for (const Range &r : ranges) {
    SCOPED_TRACE(r.chunk);
    EXPECT_EQ(map.chunkRanges[r.chunk].min, r.min);
    EXPECT_EQ(map.chunkRanges[r.chunk].max, r.max);
  }
  // A chunk is 32 * 96 = 3,072 units wide. Rows run down from the top edge y = 0, so row 2 starts
  // at -6,144 and ends at -9,216.
  TrnBox box = TrnGetChunkBox(&map, {1000, -9216, 7144, 0}, 1, 2);
  EXPECT_EQ(box.x0, 1000 + 3072.0f);
  EXPECT_EQ(box.x1, 1000 + 6144.0f);
  EXPECT_EQ(box.y1, -6144.0f);
  EXPECT_EQ(box.y0, -9216.0f);
  EXPECT_EQ(box.z0, map.chunkRanges[5].min);
  EXPECT_EQ(box.z1, map.chunkRanges[5].max);

  // Short data.
  cursor = data.data();
  EXPECT_FALSE(TrnMapLoadHeights(&map, &cursor, data.data() + 64 * 96 * 4 - 1));
  EXPECT_EQ(cursor, data.data());
  std::vector<uint8_t> bytes(64 * 96);
  cursor = bytes.data();
  // The cursor is not reset between these two calls: the second succeeds only if the failed one
  // left it at the start.
  EXPECT_FALSE(TrnMapLoadBytes(&map, &map.tileIds, &cursor, bytes.data() + bytes.size() - 1));
  ASSERT_TRUE(TrnMapLoadBytes(&map, &map.tileIds, &cursor, bytes.data() + bytes.size()));
  EXPECT_EQ(cursor, bytes.data() + bytes.size());
}

TEST(TrnMap, VariationBlocksBecomeRows) {
  TrnMap map;
  TrnMapInit(&map, 64, 64);
  std::vector<uint8_t> data(64 * 64 / 4);
  // i * 7 alone repeats every 256 bytes, which is exactly one block, so i / 256 is added to tell
  // the blocks apart.
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = (uint8_t)(i * 7 + i / 256);
  const uint8_t *cursor = data.data();
  EXPECT_FALSE(TrnMapLoadVariation(&map, &cursor, data.data() + data.size() - 1));
  ASSERT_TRUE(TrnMapLoadVariation(&map, &cursor, data.data() + data.size()));
  // Block (bx, by), row r, byte k -> row 32 by + r, byte 8 bx + k.
  for (uint32_t by = 0; by < 2; ++by)
    for (uint32_t bx = 0; bx < 2; ++bx)
      for (uint32_t r = 0; r < 32; ++r)
        for (uint32_t k = 0; k < 8; ++k)
          ASSERT_EQ(map.variation[(32 * by + r) * 16 + 8 * bx + k],
                    data[(by * 2 + bx) * 256 + r * 8 + k]);
}

TEST(TrnShadowMap, ReadWriteClearAndDecode) {
  TrnMap map;
  TrnMapInit(&map, 64, 32);
  // Chunk 0 one shadow row, chunk 1 all clear; tile bits of each.
  std::vector<uint8_t> body;
  // Apart from the leading 0 the coding equals that of chunk 1; that one byte turns the first row
  // from clear to set and makes the record 545 bytes instead of 544.
  std::vector<uint8_t> coded0 = {0, 255, 18};
  for (uint32_t y = 1; y < 272; ++y)
    coded0.insert(coded0.end(), {255, 18});
  std::vector<uint8_t> coded1;
  for (uint32_t y = 0; y < 272; ++y)
    coded1.insert(coded1.end(), {255, 18});
  for (const auto *coded : {&coded0, &coded1}) {
    uint8_t n[4];
    BytePutLe32(n, (uint32_t)coded->size());
    body.insert(body.end(), n, n + 4);
    body.insert(body.end(), coded->begin(), coded->end());
    // The lengths 545 and 544 shift the two patterns by one, so tile bits given to the wrong chunk
    // would not match.
    for (uint32_t i = 0; i < TRN_CHUNK_TILE_BITS; ++i)
      body.push_back((uint8_t)(i + coded->size()));
  }
  const uint8_t *cursor = body.data();
  ASSERT_TRUE(TrnShadowMapRead(&map, &cursor, body.data() + body.size()));
  EXPECT_EQ(cursor, body.data() + body.size());
  TArray<uint8_t> out;
  TrnShadowMapWrite(&map, &out);
  ASSERT_EQ(out.Count(), body.size());
  EXPECT_EQ(memcmp(out.Ptr(), body.data(), body.size()), 0);

  // The filler matches neither a set nor a clear row, so the bytes checked below must come from
  // the decoder.
  std::vector<uint8_t> bitmap(TRN_SHADOW_BYTES, 0x33);
  ASSERT_TRUE(TrnShadowMapDecodeChunk(&map, 0, 0, bitmap.data()));
  EXPECT_EQ(bitmap[0], 0xFF);
  EXPECT_EQ(bitmap[TRN_SHADOW_STRIDE], 0);

  // Every cut and every length past the data fails without reading past it.
  for (size_t cut = 0; cut < body.size(); cut += 97) {
    SCOPED_TRACE(cut);
    TrnMap other;
    TrnMapInit(&other, 64, 32);
    // The copy ends at the cut, so reading too far leaves the buffer instead of landing on the
    // rest of body. The cuts reach each kind of field: 97 is in coded bytes, 582 in tile bits and
    // 679 in the second length.
    std::vector<uint8_t> part(body.begin(), body.begin() + cut);
    cursor = part.data();
    EXPECT_FALSE(TrnShadowMapRead(&other, &cursor, part.data() + part.size()));
  }
  std::vector<uint8_t> longer = body;
  // Added up in 32 bits, this length plus the 128 tile-bit bytes wraps to 112 and would seem to
  // fit.
  BytePutLe32(longer.data(), 0xFFFFFFF0);
  TrnMap other;
  TrnMapInit(&other, 64, 32);
  cursor = longer.data();
  EXPECT_FALSE(TrnShadowMapRead(&other, &cursor, longer.data() + longer.size()));
  // A failed read over loaded records leaves no record pointing at old data.
  cursor = longer.data();
  EXPECT_FALSE(TrnShadowMapRead(&map, &cursor, longer.data() + longer.size()));
  // Both records must now have n = 0, so each writes just its length and its tile bits: 2 * 132 =
  // 264 bytes.
  TArray<uint8_t> empty;
  TrnShadowMapWrite(&map, &empty);
  EXPECT_EQ(empty.Count(), 2u * (4 + TRN_CHUNK_TILE_BITS));

  TrnClearShadows(&map);
  for (uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(map.shadows.records[c].n, 544u);
    EXPECT_EQ(map.shadows.records[c].coded, map.shadows.records[0].coded);
    for (uint32_t i = 0; i < TRN_CHUNK_TILE_BITS; ++i)
      ASSERT_EQ(map.shadows.records[c].tileBits[i], 0);
  }
  // The buffer still holds the set row of chunk 0, so the decoder has to write the clear bytes
  // too.
  ASSERT_TRUE(TrnShadowMapDecodeChunk(&map, 1, 0, bitmap.data()));
  EXPECT_EQ(bitmap, std::vector<uint8_t>(TRN_SHADOW_BYTES, 0));
}

}  // namespace
