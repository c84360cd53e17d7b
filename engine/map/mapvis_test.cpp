/*
 * Checks the visibility grid that MapVisUpdate computes around a camera, with terrain built in
 * memory. The tests go through the MapVisTest fixture: Make builds a map and clears the cached
 * result, Update casts from a camera position, and Bit reads single cells of the packed result.
 * The window and the last cast are module state outside the map object, so a test that edits
 * heights after an update has to reset the cache before it casts again. Height grows towards
 * negative z throughout.
 */
#include "engine/map/mapvis.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/gr/grcullgrid.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/terrain.h"

namespace {

// A row takes MapVisRowWords(level) words with 32 cells in a word, lowest bit first: x = 37 is bit
// 5 of word 1 of its row.
bool Bit(uint32_t type, uint32_t level, uint32_t x, uint32_t y) {
  const uint32_t *bits = MapGetVisData(type, level, nullptr);
  return (bits[y * MapVisRowWords(level) + (x >> 5)] >> (x & 31)) & 1;
}

// A map whose terrain is dim x dim tiles over [0, 96 dim]^2, every corner
// at height h.
class MapVisTest : public testing::Test {
protected:
  void Make(uint32_t dim, float h) {
    // Lets a test call Make several times, as the loop over rounds does, without leaking the
    // previous map.
    TearDown();
    map = MapDataAlloc();
    float side = 96.0f * (float)dim;
    map->params.x1 = map->params.y1 = side;
    terrain = TrnCreateEmpty({0, 0, side, side}, 0);
    // A row of dim tiles has dim + 1 corners, hence the inclusive bounds.
    for (uint32_t y = 0; y <= dim; ++y)
      for (uint32_t x = 0; x <= dim; ++x)
        terrain->mapMgr.heights.At(x, y) = h;
    map->terrain = terrain;
    MapVisResetCache();
  }
  void TearDown() override {
    if (terrain)
      TrnDestroy(terrain);
    if (map)
      MapDataFree(map);
    terrain = nullptr;
    map = nullptr;
  }
  // World centre of window cell (cx, cy).
  void CellCentre(uint32_t cx, uint32_t cy, float *x, float *y) {
    // The origin counts tiles and a cell is two tiles wide, so the centre lies one tile past the
    // cell's first edge. Tile rows count down from the terrain's y1, which is why y is subtracted.
    int32_t origin[2], camera[2];
    MapVisGetWindow(origin, camera);
    *x = 96.0f * (float)(origin[0] + 2 * (int32_t)cx + 1);
    *y = terrain->rect.y1 - 96.0f * (float)(origin[1] + 2 * (int32_t)cy + 1);
  }
  // The default water level of 1e6 lies far below the ground, because z points down.
  bool Update(float x, float y, float z, float water = 1e6f) {
    bool changed = false, waterVisible = false;
    MapVisUpdate(map, x, y, z, water, &changed, &waterVisible);
    return changed;
  }

  MapData *map = nullptr;
  CTerrain *terrain = nullptr;
};

TEST_F(MapVisTest, FlatGroundShowsEveryFootprintCell) {
  GrRecorder recorder;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  ASSERT_TRUE(device);
  // Saves the transforms that this test overwrites; the pops at the end restore them for the tests
  // that follow.
  for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
    GrTransformPush(t);
  Make(1024, 0.0f);
  const float eye[3] = {49000, 49000, -1500}, target[3] = {52000, 53000, 0},
              up[3] = {0, 0, -1};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 30000, 4.0f / 3.0f,
                         GR_PERSPECTIVE_HORIZONTAL);
  bool changed = false, waterVisible = false;
  MapVisUpdate(map, eye[0], eye[1], eye[2], 0.0f, &changed, &waterVisible);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(waterVisible);

  // The footprint on the window's cells, as the cull grid gives it.
  int32_t origin[2], camera[2];
  MapVisGetWindow(origin, camera);
  // 49000 / 96 puts the camera in tile 510. The origin moves in steps of 32 tiles: 510 / 32 = 15,
  // less 12 is 3, so it is tile 96, and the camera's cell is (510 - 96) / 2 = 207.
  EXPECT_EQ(origin[0], (510 / 32 - 12) * 32);
  EXPECT_EQ(camera[0], (510 - origin[0]) / 2);
  const float step[2] = {192, 192};
  // The cull grid numbers its rows in 192-unit steps upwards in y, while window rows run downwards
  // from the terrain's y1. With origin[1] = 128, top is (98304 - 12288) / 192 = 448.
  int32_t top = (int32_t)((98304.0f - 96.0f * (float)origin[1]) / 192), left = origin[0] / 2;
  const int32_t rows[2] = {top - 400, top};
  int32_t spans[400][2];
  GrCullGrid(step, rows, spans, nullptr);
  uint32_t seen = 0;
  for (uint32_t i = 0; i < 400; ++i) {
    // spans[0] belongs to the lowest y, which is the window's last row.
    uint32_t y = 399 - i;
    for (uint32_t x = 0; x < 400; ++x) {
      bool inside = (int32_t)x >= spans[i][0] - left && (int32_t)x < spans[i][1] - left &&
                    spans[i][0] != spans[i][1];
      // The window's outer ring ends the rays and is never seen.
      bool ring = x == 0 || y == 0 || x == 399 || y == 399;
      ASSERT_EQ(Bit(MAP_VIS_GROUND, 0, x, y), inside && !ring) << x << "," << y;
      ASSERT_EQ(Bit(MAP_VIS_WATER, 0, x, y), inside && !ring) << x << "," << y;
      seen += inside && !ring;
    }
  }
  // Keeps the comparison from passing on an empty footprint.
  EXPECT_GT(seen, 1000u);
  for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
    GrTransformPop(t, 1);
  HandleClose(device);
}

TEST_F(MapVisTest, LevelsAreTheOrOfTheirChildren) {
  // The fixed seed gives the same hills on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (uint32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Make(1024, 0.0f);
    // Random hills: blocks of 8 x 8 corners at random heights.
    std::uniform_real_distribution<float> height(-3000.0f, 0.0f);
    for (uint32_t by = 0; by < 128; ++by)
      for (uint32_t bx = 0; bx < 128; ++bx) {
        // About three blocks in four stay flat, which leaves both seen and hidden ground.
        float h = (rng() % 4) ? 0.0f : height(rng);
        for (uint32_t y = 0; y < 8; ++y)
          for (uint32_t x = 0; x < 8; ++x)
            terrain->mapMgr.heights.At(8 * bx + x, 8 * by + y) = h;
      }
    // The camera heights are -200, -700 and -1200 with water at -300, so the first round looks
    // from below the water level and the other two from above it.
    Update(20000.0f + 20000.0f * (float)round, 60000.0f, -200.0f - 500.0f * (float)round, -300.0f);
    uint32_t set = 0;
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
      for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
        uint32_t side = MAP_CX >> level;
        for (uint32_t y = 0; y < side; ++y)
          for (uint32_t x = 0; x < side; ++x) {
            bool any = Bit(type, level - 1, 2 * x, 2 * y) || Bit(type, level - 1, 2 * x + 1, 2 * y) ||
                       Bit(type, level - 1, 2 * x, 2 * y + 1) ||
                       Bit(type, level - 1, 2 * x + 1, 2 * y + 1);
            ASSERT_EQ(Bit(type, level, x, y), any) << type << " " << level << " " << x << "," << y;
            set += any;
          }
        // Bits past the last column stay clear.
        const uint32_t *bits = MapGetVisData(type, level, nullptr);
        uint32_t words = MapVisRowWords(level);
        // With 400 cells across, level 3 has 50 columns: 50 % 32 = 18, so the upper 14 bits of the
        // second word must be 0. A side that is a multiple of 32 fills its last word and has no
        // such bits.
        if (side % 32) {
          for (uint32_t y = 0; y < side; ++y)
            ASSERT_EQ(bits[y * words + words - 1] >> (side % 32), 0u) << level << " " << y;
        }
      }
    EXPECT_GT(set, 0u);
  }
}

TEST_F(MapVisTest, RidgeHidesTheGroundBehindIt) {
  Make(1024, 0.0f);
  // A wall 2,000 units high and three cells thick across the map, 20 cells
  // beyond the camera's row; the camera stands 100 units above the ground.
  // A cell blocks the view only where all of its ground is high.
  float x, y;
  // This first cast only places the window, so that the wall's row can be worked out from the
  // origin and the camera's cell.
  Update(49200.0f, 49200.0f, -100.0f);
  int32_t origin[2], camera[2];
  MapVisGetWindow(origin, camera);
  uint32_t wallRow = (uint32_t)(origin[1] + 2 * (camera[1] + 20));
  // Seven rows of corners enclose six rows of tiles, which are three whole cells.
  for (uint32_t ty = wallRow; ty <= wallRow + 6; ++ty)
    for (uint32_t tx = 0; tx <= 1024; ++tx)
      terrain->mapMgr.heights.At(tx, ty) = -2000.0f;
  // The camera has not moved, so without the reset the second update would keep the result cast
  // before the wall existed.
  MapVisResetCache();
  Update(49200.0f, 49200.0f, -100.0f);
  for (int32_t dy : {-100, -30, -5, 5, 19, 20}) {
    SCOPED_TRACE(dy);
    EXPECT_TRUE(Bit(MAP_VIS_GROUND, 0, (uint32_t)camera[0], (uint32_t)(camera[1] + dy)));
  }
  for (int32_t dy : {40, 80, 150}) {
    SCOPED_TRACE(dy);
    EXPECT_FALSE(Bit(MAP_VIS_GROUND, 0, (uint32_t)camera[0], (uint32_t)(camera[1] + dy)));
    // Thirty columns aside the rays meet the wall at a slant, and it still hides the ground since
    // it spans the whole map.
    EXPECT_FALSE(Bit(MAP_VIS_GROUND, 0, (uint32_t)camera[0] + 30, (uint32_t)(camera[1] + dy)));
  }
  CellCentre((uint32_t)camera[0], (uint32_t)camera[1], &x, &y);
  EXPECT_LT(std::abs(x - 49200.0f), 200.0f);
}

TEST_F(MapVisTest, OnlyARiseOfMoreThanFiftyUnitsCastsAgain) {
  Make(1024, 0.0f);
  EXPECT_TRUE(Update(30000.0f, 30000.0f, -1000.0f));
  struct Case {
    float z;
    bool changed;
  } cases[] = {
      {-1000.0f, false},
      {-1049.0f, false},  // 49 units higher than the cast
      {-900.0f, false},   // any descent
      {-1051.0f, true},   // 51 units higher
      {-1051.0f, false},
  };
  // The order of the cases matters: heights are compared with the last cast at -1000, not with the
  // previous call, until -1051 casts and becomes the new reference.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(Update(30000.0f, 30000.0f, c.z), c.changed);
  }
  // Within the camera's cell nothing is cast; the next cell casts.
  EXPECT_FALSE(Update(30050.0f, 30000.0f, -1051.0f));
  // x = 30000 and 30050 fall in tiles 312 and 313, which share a cell; 30192 falls in tile 314,
  // the first of the next cell.
  EXPECT_TRUE(Update(30000.0f + 192.0f, 30000.0f, -1051.0f));
  // A new water level casts again.
  EXPECT_TRUE(Update(30000.0f + 192.0f, 30000.0f, -1051.0f, -5.0f));
}

TEST_F(MapVisTest, CellsBeyondTheTerrainAreNeverSeen) {
  Make(256, 0.0f);
  Update(1000.0f, 24000.0f, -3000.0f);
  int32_t origin[2], camera[2];
  MapVisGetWindow(origin, camera);
  // The camera stands in tile column 10, so the window starts at (0 - 12) * 32 = -384, well
  // outside the terrain.
  EXPECT_LT(origin[0], 0);
  uint32_t seen = 0;
  for (uint32_t y = 0; y < MAP_CY; ++y)
    for (uint32_t x = 0; x < MAP_CX; ++x) {
      int32_t tx = origin[0] + 2 * (int32_t)x, ty = origin[1] + 2 * (int32_t)y;
      bool inside = tx >= 0 && ty >= 0 && tx < 256 && ty < 256;
      if (!inside) {
        ASSERT_FALSE(Bit(MAP_VIS_GROUND, 0, x, y)) << x << "," << y;
      }
      seen += Bit(MAP_VIS_GROUND, 0, x, y);
    }
  // Without a graphics device nothing is culled: all of the terrain's cells
  // but the ones under the window's ring.
  EXPECT_EQ(seen, 128u * 128u);

  // Filling ignores the terrain's limits: cell (0, 0), outside the map, is now set, and so is (24,
  // 24), the last cell of level 4.
  MapVisFillAll();
  EXPECT_TRUE(Bit(MAP_VIS_GROUND, 0, 0, 0));
  EXPECT_TRUE(Bit(MAP_VIS_WATER, 4, 24, 24));
}

}  // namespace
