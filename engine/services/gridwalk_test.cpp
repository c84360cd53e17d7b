/*
 * Checks the grid walker, the geometry helpers and the bit rows against small cases worked by
 * hand. Walk turns a start and the steps after it into a list of {column, row} cells to compare
 * with the expected one. The grids measure 400 by 400 units with cells of 100, so y = 350 lies in
 * row 0 and y = 50 in row 3.
 */
#include "engine/services/gridwalk.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Cells;

Cells Walk(GridWalk *w, bool started) {
  Cells cells;
  if (!started)
    return cells;
  // The first cell is current before any step, so it is recorded before GridWalkNext runs. The cap
  // makes an endless walk fail the comparison instead of hanging.
  do
    cells.push_back({w->cell[0], w->cell[1]});
  while (GridWalkNext(w) && cells.size() < 100);
  return cells;
}

TEST(GridWalk, SegmentsVisitTheCellsTheyCross) {
  const float grid[4] = {0, 0, 400, 400};
  struct Case {
    float from[2], to[2];
    Cells want;
  } cases[] = {
      {{50, 350}, {350, 350}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {{50, 50}, {50, 350}, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
      {{150, 150}, {150, 150}, {{1, 2}}},
      // Through a corner: the vertical step first.
      {{50, 50}, {150, 150}, {{0, 3}, {0, 2}, {1, 2}}},
      // From outside: enters at the nearest crossing.
      {{-100, 250}, {150, 250}, {{0, 1}, {1, 1}}},
      {{-100, 250}, {-10, 250}, {}},
      {{500, 500}, {600, 700}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from[0] << "," << c.from[1]);
    GridWalk w;
    GridWalkInit(&w, grid, 4, 4);
    EXPECT_EQ(Walk(&w, GridWalkStart(&w, c.from, c.to)), c.want);
  }
  // Entering from outside shortens the remaining length by the distance.
  GridWalk w;
  GridWalkInit(&w, grid, 4, 4);
  const float from[2] = {-100, 250}, to[2] = {150, 250};
  ASSERT_TRUE(GridWalkStart(&w, from, to));
  EXPECT_FLOAT_EQ(w.remaining, 150);
  float rect[4];
  GridWalkGetCellRect(&w, rect);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 200);
  EXPECT_EQ(rect[2], 100);
  EXPECT_EQ(rect[3], 300);
}

TEST(GridWalk, RayStopsAtTheLimitCells) {
  const float grid[4] = {0, 0, 400, 400};
  GridWalk w;
  GridWalkInit(&w, grid, 4, 4);
  // The limit at x = 250 cuts column 2, which is still visited. The direction has length 2, as a
  // ray needs no unit vector.
  const float from[2] = {50, 350}, dir[2] = {2, 0}, limit[4] = {0, 300, 250, 400};
  EXPECT_EQ(Walk(&w, GridWalkStartRay(&w, from, dir, limit)), (Cells{{0, 0}, {1, 0}, {2, 0}}));
  // This limit covers only row 3, while the ray starts in row 0.
  const float beside[4] = {0, 0, 100, 100};
  EXPECT_FALSE(GridWalkStartRay(&w, from, dir, beside));
}

TEST(Geometry2d, PointInPolygon) {
  // At {99.999, 50} the cross product with the right side is about 0.1, so that side does not
  // count and the point is outside.
  const float square[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  struct Case {
    float x, y;
    bool inside;
  } cases[] = {{50, 50, true}, {150, 50, false}, {99.999f, 50, false}, {0.5f, 50, true},
               {1.5f, 50, true}, {50, -1, false}};
  for (const Case &c : cases) {
    const float p[2] = {c.x, c.y};
    EXPECT_EQ(MathPointInPolygon(p, square, 4), c.inside) << c.x << "," << c.y;
  }
}

TEST(Geometry2d, CentroidRadiusAndRebase) {
  const float points[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
  float centroid[2], radius;
  MathPolygonCentroidRadius(points, 4, centroid, &radius);
  EXPECT_EQ(centroid[0], 1);
  EXPECT_EQ(centroid[1], 1);
  EXPECT_EQ(radius, 2);
  // No points: zeros, not a division by zero.
  MathPolygonCentroidRadius(points, 0, centroid, &radius);
  EXPECT_EQ(centroid[0], 0);
  EXPECT_EQ(radius, 0);

  const uint32_t rect[4] = {35, 40, 45, 60};
  int32_t out[4];
  GridRebaseRect(rect, 1, 20, 0, out);
  EXPECT_EQ(out[0], 211);   // 3 + (2 - 1 + 12) x 16
  EXPECT_EQ(out[2], 221);   // the width stays
  EXPECT_EQ(out[1], 0);     // 8 + (2 - 20 + 12) x 16 < 0: raised to 0
  EXPECT_EQ(out[3], 20);
  GridRebaseRect(rect, 1, 1, 4, out);
  // At level 4 a chunk is one unit wide, so no offset within it remains.
  EXPECT_EQ(out[0], 35 - 1 + 12);
}

TEST(BitArray2d, RowsGrowTogether) {
  BitArray2d first;
  BitArray2dEnsureWord(&first, 2);
  BitArray2dGetRow(&first, 0)[2] = 7;
  BitArray2dEnsureRows(&first, 2);
  // The new row is 0 although the first row already holds 7 in the same word.
  EXPECT_EQ(BitArray2dGetRow(&first, 2)[2], 0u);
  BitArray2dGetRow(&first, 1)[0] = 5;
  BitArray2dEnsureWord(&first, 4);
  for (uint32_t row = 0; row < 3; ++row)
    EXPECT_EQ(BitArray2dGetRow(&first, row)[4], 0u);
  EXPECT_EQ(BitArray2dGetRow(&first, 0)[2], 7u);
  EXPECT_EQ(BitArray2dGetRow(&first, 1)[0], 5u);
  EXPECT_EQ(first.next->next->words.Count(), 5u);
  // Rows 0 to 2 exist, so the assertion fires on the way to row 4. The death test runs it in a
  // child process, leaving this chain whole.
  EXPECT_DEATH(BitArray2dGetRow(&first, 4), "array");
  BitArray2dFree(&first);
}

}  // namespace
