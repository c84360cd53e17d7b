/*
 * Checks how an empty terrain is sized, filled, configured and read, through the Trn functions and
 * direct looks into the map's grids. Tests that need a terrain create it with TrnCreateEmpty,
 * compare its fields or cursors with values worked out by hand, and give it back to TrnDestroy.
 * Broken preconditions go through EXPECT_DEATH, which runs the statement in a child process, so
 * the parent's terrain is unchanged afterwards. Preferences belong to no terrain and outlive each
 * one, so a value set in one test reaches terrains created later.
 */
#include "engine/map/terrain/terrain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TrnAdjustDims, RoundsToWholeChunks) {
  struct Case {
    float width;
    uint32_t dim;
  } cases[] = {
      {4000.0f, 64},  // 41.67 tiles -> 42 -> 64
      {0.0f, 64},     {96.0f * 32, 32}, {96.0f * 33, 64}, {96.0f * 4096, 4096}, {47.0f, 64},
  };
  // A width that rounds to no tiles, such as 0 or 47 units (0.49 of a tile), gives 64 tiles, not a
  // single chunk of 32.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    uint32_t dimX, dimY;
    TrnRect rect;
    TrnAdjustDims({-500.0f, -100.0f, -500.0f + c.width, 2000.0f}, &dimX, &dimY, &rect);
    EXPECT_EQ(dimX, c.dim);
    EXPECT_EQ(dimY, 32u);  // 2100 units
    // The edges x0 and y1 stay where the map put them; the rounded size moves x1 and y0. 2100
    // units are 21.875 tiles, so 22, so 32, and y0 becomes 2000 - 3072 = -1072.
    EXPECT_EQ(rect.x0, -500.0f);
    EXPECT_EQ(rect.x1, -500.0f + 96.0f * (float)c.dim);
    EXPECT_EQ(rect.y1, 2000.0f);
    EXPECT_EQ(rect.y0, 2000.0f - 96.0f * 32);
  }
  uint32_t dimX, dimY;
  TrnRect rect;
  // 4097 tiles round up to 129 chunks, or 4128 tiles, which is past the limit.
  EXPECT_DEATH(TrnAdjustDims({0, 0, 96.0f * 4097, 96}, &dimX, &dimY, &rect), "adjDims->x <= 4096");
  EXPECT_DEATH(TrnAdjustDims({0, 10, 96, 0}, &dimX, &dimY, &rect), "mapRect.y1 - mapRect.y0 >= 0");
}

TEST(TrnCreateEmpty, FillsTheInteriorOnly) {
  CTerrain *terrain = TrnCreateEmpty({0, 0, 96.0f * 64, 96.0f * 64}, 0x20);
  ASSERT_TRUE(terrain);
  EXPECT_EQ(terrain->dimX, 64u);
  EXPECT_EQ(terrain->chunkDimY, 2u);
  EXPECT_EQ(terrain->texturing.altMaterials, 1u);
  EXPECT_EQ(terrain->viewRadius, 8u);
  TrnMap *map = &terrain->mapMgr;
  for (uint32_t y = 0; y <= 64; ++y)
    for (uint32_t x = 0; x <= 64; ++x) {
      // The grids hold 65 x 65 samples for 64 x 64 tiles; the extra column and row keep 0.
      bool inside = x < 64 && y < 64;
      ASSERT_EQ(map->heights.At(x, y), inside ? -100.0f : 0.0f) << x << "," << y;
      ASSERT_EQ(map->intensity.At(x, y), inside ? 255 : 0) << x << "," << y;
      ASSERT_EQ(map->tileIds.At(x, y), 0);
    }
  EXPECT_EQ(map->GetTileCount(), 1u);
  EXPECT_EQ(TrnGetTileFlags(terrain, 64, 64), 0u);
  EXPECT_EQ(map->shadows.records[3].n, 544u);
  TrnDestroy(terrain);
  EXPECT_DEATH(TrnDestroy(nullptr), "terrain");
}

TEST(TrnPrefs, ClampsValuesFromTheProfile) {
  struct Case {
    uint32_t type, value, stored;
  } cases[] = {
      {MAP_PREF_TEX_QUALITY, 4, 4}, {MAP_PREF_TEX_QUALITY, 5, 4}, {MAP_PREF_TEX_QUALITY, 0xFFFFFFFF, 4},
      {MAP_PREF_REFLECTIONS, 0, 0}, {MAP_PREF_REFLECTIONS, 9, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.value);
    TrnSetPref(c.type, c.value);
    EXPECT_EQ(TrnGetPref(c.type), c.stored);
  }
  TrnSetPref(7, 1);  // no such preference: nothing happens
  EXPECT_DEATH(TrnGetPref(3), "Invalid pref");

  TrnSetPref(MAP_PREF_TEX_QUALITY, 2);
  CTerrain *terrain = TrnCreateEmpty({0, 0, 0, 0}, 0);
  EXPECT_EQ(terrain->texturing.quality, 2u);
  TrnSetPref(MAP_PREF_TEX_QUALITY, 0);
  EXPECT_EQ(terrain->texturing.quality, 2u);  // existing terrains wait for TrnApplyPrefs
  TrnApplyPrefs(terrain);
  EXPECT_EQ(terrain->texturing.quality, 0u);
  TrnSetPref(MAP_PREF_TEX_QUALITY, 2);
  TrnDestroy(terrain);
}

TEST(TrnAccessors, CursorsWalkRectanglesAcrossBlocks) {
  CTerrain *terrain = TrnCreateEmpty({0, 0, 96.0f * 64, 96.0f * 96}, 0);
  TrnMap *map = &terrain->mapMgr;
  // Each sample encodes its own place, and x stays below 1000, so a cursor on a wrong cell cannot
  // match by chance.
  for (uint32_t y = 0; y <= 96; ++y)
    for (uint32_t x = 0; x <= 64; ++x)
      map->heights.At(x, y) = (float)(1000 * y + x);
  struct Case {
    uint32_t x0, y0, x1, y1;
  } cases[] = {{0, 0, 65, 97}, {30, 31, 35, 34}, {63, 95, 65, 97}, {5, 5, 5, 9}};
  // The rectangles are the whole grid with its extra samples, one that crosses x = 32 and y = 32,
  // the far corner, and an empty one for which the loops do not run.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    TGridCursor<float> cursor = TrnGetHeightRect(terrain, c.x0, c.y0, c.x1, c.y1);
    for (uint32_t y = c.y0; y < c.y1; ++y)
      for (uint32_t x = c.x0; x < c.x1; ++x) {
        ASSERT_EQ(cursor.x, x);
        ASSERT_EQ(cursor.y, y);
        ASSERT_EQ(*cursor.cell, (float)(1000 * y + x));
        // Left and Above may read outside the rectangle, as at x = 30 in the second case, but not
        // outside the grid.
        if (x > 0) {
          ASSERT_EQ(cursor.Left(), (float)(1000 * y + x - 1));
        }
        if (y > 0) {
          ASSERT_EQ(cursor.Above(), (float)(1000 * (y - 1) + x));
        }
        cursor.Next();
      }
  }
  TGridCursor<float> cursor = TrnGetHeightRect(terrain, 10, 0, 50, 2);
  // The rectangle is 40 wide, so 45 steps are one row and 5 columns, from (10, 0) to (15, 1).
  cursor.Skip(45);  // across a block edge and onto the next row
  EXPECT_EQ(cursor.x, 15u);
  EXPECT_EQ(cursor.y, 1u);
  EXPECT_EQ(*cursor.cell, 1015.0f);

  EXPECT_DEATH(TrnGetHeightRect(terrain, 0, 0, 66, 1), "rect.x1 <= terrain->dims.x \\+ 1");
  EXPECT_DEATH(TrnGetTileIdRect(terrain, 0, 2, 1, 1), "rect.y0 <= rect.y1");
  // The tile count is 1, so id 1 is the first one out of range.
  map->tileIds.At(3, 4) = 1;
  EXPECT_DEATH(TrnGetTileFlags(terrain, 3, 4), "tileId < terrain->mapMgr.GetTileCount");

  uint32_t w, h;
  TArray<float> heights;
  TrnGetHeights(terrain, &w, &h, &heights);
  ASSERT_EQ(heights.Count(), 64u * 96u);
  // The copied heights are packed 64 to a row without the extra column and row, so the last one is
  // sample (63, 95).
  EXPECT_EQ(heights[95 * 64 + 63], 95063.0f);
  uint32_t count;
  EXPECT_EQ(TrnGetTileFlagTable(terrain, &count)[0], 0u);
  EXPECT_EQ(count, 1u);
  TrnToggleChunkEdges(terrain);
  EXPECT_EQ(map->chunkEdges, 1u);
  TrnDestroy(terrain);
}

}  // namespace
