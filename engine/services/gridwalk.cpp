/*
 * Steps a position through the cells of a regular grid, with helpers for polygons, rectangles and
 * chained bit rows. GridWalkInit must come first, since both start functions read the grid and
 * cell sizes it stores. They set position, direction and remaining length, then Begin finds the
 * first cell and its edges. GridWalkNext crosses one edge per call and moves cell, edges, position
 * and length together, so each step builds on the one before.
 */
#include "engine/services/gridwalk.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

namespace {

enum { EDGE_TOP = 0, EDGE_BOTTOM = 1, EDGE_LEFT = 2, EDGE_RIGHT = 3 };

// The edges run clockwise, so left starts at {x0, y0} and right at {x1, y1}; GridWalkGetCellRect
// reads the rectangle from those two starts.
void SetEdges(float edges[4][4], const float r[4]) {
  float w = r[2] - r[0], h = r[3] - r[1];
  const float e[4][4] = {{r[0], r[3], w, 0}, {r[2], r[1], -w, 0}, {r[0], r[1], 0, h}, {r[2], r[3], 0, -h}};
  memcpy(edges, e, sizeof(e));
}

// Where the walk's ray meets edge e within the edge and the remaining
// length: the distance along the ray.
bool Meet(const GridWalk *w, const float e[4], float *distance) {
  float t1, t2;
  if (!MathIntersectLines2(w->pos, w->dir, e, e + 2, &t1, &t2))
    return false;
  // t1 counts in multiples of dir, t2 in fractions of the edge. Both ends of an edge belong to it,
  // so a path through a corner can meet either edge there.
  if (t2 < 0 || t2 > 1 || t1 < 0 || t1 > w->remaining)
    return false;
  *distance = t1;
  return true;
}

void Advance(GridWalk *w, float distance) {
  w->pos[0] += w->dir[0] * distance;
  w->pos[1] += w->dir[1] * distance;
  w->remaining -= distance;
}

void MoveEdges(GridWalk *w, float dx, float dy) {
  for (auto &e : w->edges) {
    e[0] += dx;
    e[1] += dy;
  }
}

bool InRange(const GridWalk *w) {
  // A cell of -1 becomes 4294967295 as unsigned, so the upper bounds also reject steps off the
  // left or top.
  uint32_t x = (uint32_t)w->cell[0], y = (uint32_t)w->cell[1];
  if (w->rangeMode)
    return x >= w->range[0] && x < w->range[2] && y >= w->range[1] && y < w->range[3];
  return x < w->size[0] && y < w->size[1];
}

bool Begin(GridWalk *w) {
  const float *g = w->grid;
  bool inside = w->pos[0] >= g[0] && w->pos[0] < g[2] && w->pos[1] >= g[1] && w->pos[1] < g[3];
  if (!inside) {
    if (!w->dir[0] && !w->dir[1])
      return false;
    float edges[4][4];
    SetEdges(edges, g);
    float best = std::numeric_limits<float>::infinity(), d;
    bool found = false;
    for (int e : {EDGE_TOP, EDGE_BOTTOM, EDGE_RIGHT, EDGE_LEFT}) {
      if (Meet(w, edges[e], &d) && d < best) {
        best = d;
        found = true;
      }
    }
    if (!found)
      return false;
    Advance(w, best);
  }
  float x = std::fmin(std::fmax(w->pos[0], g[0]), g[2]);
  float y = std::fmin(std::fmax(w->pos[1], g[1]), g[3]);
  uint32_t column = MathFloorToUnsigned((x - g[0]) / w->cellSize[0]);
  uint32_t row = MathFloorToUnsigned((g[3] - y) / w->cellSize[1]);
  // A point on the right or bottom border divides out to the size itself, one past the last cell.
  if (column >= w->size[0])
    column = w->size[0] - 1;
  if (row >= w->size[1])
    row = w->size[1] - 1;
  w->cell[0] = (int32_t)column;
  w->cell[1] = (int32_t)row;
  // The range is tested, not walked to: a ray whose first grid cell lies outside it fails, even if
  // it would enter later.
  if (w->rangeMode && !InRange(w))
    return false;
  float x0 = g[0] + (float)column * w->cellSize[0], y1 = g[3] - (float)row * w->cellSize[1];
  const float rect[4] = {x0, y1 - w->cellSize[1], x0 + w->cellSize[0], y1};
  SetEdges(w->edges, rect);
  return true;
}

}  // namespace

void GridWalkInit(GridWalk *w, const float grid[4], uint32_t cellsX, uint32_t cellsY) {
  ASSERT(cellsX && cellsY);
  memset(w, 0, sizeof(*w));
  memcpy(w->grid, grid, sizeof(w->grid));
  w->size[0] = cellsX;
  w->size[1] = cellsY;
  w->cellSize[0] = (grid[2] - grid[0]) / (float)cellsX;
  w->cellSize[1] = (grid[3] - grid[1]) / (float)cellsY;
}

bool GridWalkStart(GridWalk *w, const float from[2], const float to[2]) {
  w->rangeMode = 0;
  float d[2] = {to[0] - from[0], to[1] - from[1]};
  float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  // Equal ends would divide 0 by 0. A zero direction gives a walk of one cell, as GridWalkNext
  // then has no edge to try.
  if (!d[0] && !d[1]) {
    w->dir[0] = w->dir[1] = 0;
    length = 0;
  } else {
    w->dir[0] = d[0] / length;
    w->dir[1] = d[1] / length;
  }
  w->pos[0] = from[0];
  w->pos[1] = from[1];
  w->remaining = length;
  return Begin(w);
}

bool GridWalkStartRay(GridWalk *w, const float from[2], const float dir[2], const float limit[4]) {
  w->rangeMode = 1;
  w->pos[0] = from[0];
  w->pos[1] = from[1];
  w->dir[0] = dir[0];
  w->dir[1] = dir[1];
  w->remaining = std::numeric_limits<float>::infinity();
  const float *g = w->grid;
  float lx0 = std::fmax(limit[0], g[0]), ly1 = std::fmin(limit[3], g[3]);
  float lx1 = std::fmin(limit[2], g[2]), ly0 = std::fmax(limit[1], g[1]);
  // A limit beside the grid leaves no cell to walk.
  if (lx1 <= lx0 || ly1 <= ly0)
    return false;
  // Starts round down and ends round up, so a partly covered cell belongs to the range: with cells
  // of 100 from 0, a limit from x 0 to 250 gives columns 0 to 3, end-exclusive.
  w->range[0] = MathFloorToUnsigned((lx0 - g[0]) / w->cellSize[0]);
  w->range[1] = MathFloorToUnsigned((g[3] - ly1) / w->cellSize[1]);
  w->range[2] = MathCeilToUnsigned((lx1 - g[0]) / w->cellSize[0]);
  w->range[3] = MathCeilToUnsigned((g[3] - ly0) / w->cellSize[1]);
  return Begin(w);
}

bool GridWalkNext(GridWalk *w) {
  float d;
  // Only edges that dir heads for are tried, as the edge just crossed still touches the position
  // and would be met again at distance 0. Top and bottom come first, so a corner takes two steps:
  // from {50, 50} towards {150, 150} with cells of 100, the top is crossed at {100, 100}, then the
  // right at distance 0.
  if (w->dir[1] > 0 && Meet(w, w->edges[EDGE_TOP], &d)) {
    Advance(w, d);
    --w->cell[1];
    MoveEdges(w, 0, w->cellSize[1]);
  } else if (w->dir[1] < 0 && Meet(w, w->edges[EDGE_BOTTOM], &d)) {
    Advance(w, d);
    ++w->cell[1];
    MoveEdges(w, 0, -w->cellSize[1]);
  } else if (w->dir[0] > 0 && Meet(w, w->edges[EDGE_RIGHT], &d)) {
    Advance(w, d);
    ++w->cell[0];
    MoveEdges(w, w->cellSize[0], 0);
  } else if (w->dir[0] < 0 && Meet(w, w->edges[EDGE_LEFT], &d)) {
    Advance(w, d);
    --w->cell[0];
    MoveEdges(w, -w->cellSize[0], 0);
  } else {
    return false;
  }
  // False here leaves cell and edges one step outside; false above leaves them on the last cell
  // visited.
  return InRange(w);
}

void GridWalkGetCellRect(const GridWalk *w, float out[4]) {
  out[0] = w->edges[EDGE_LEFT][0];
  out[1] = w->edges[EDGE_LEFT][1];
  out[2] = w->edges[EDGE_RIGHT][0];
  out[3] = w->edges[EDGE_RIGHT][1];
}

bool MathPointInPolygon(const float point[2], const float (*polygon)[2], uint32_t count) {
  ASSERT(polygon && count);
  float px = point[0], py = point[1];
  int32_t winding = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const float *a = polygon[i], *b = polygon[(i + 1) % count];
    // Positive when the point lies left of the edge from a to b. The value grows with the edge's
    // length as well as the distance.
    float c = (b[0] - a[0]) * (py - a[1]) - (px - a[0]) * (b[1] - a[1]);
    // The cross product truncated toward zero: only its sign beyond a unit
    // counts.
    int sign = c >= 1 ? 1 : (c <= -1 ? -1 : 0);
    // An edge includes its lower end but not its upper one, so a vertex between two rising edges
    // counts once and level edges add nothing.
    if (a[1] <= py && py < b[1] && sign > 0)
      ++winding;
    else if (b[1] <= py && py < a[1] && sign < 0)
      --winding;
  }
  return winding != 0;
}

void MathPolygonCentroidRadius(const float (*points)[2], uint32_t count, float centroid[2],
                               float *radiusSq) {
  centroid[0] = centroid[1] = 0;
  *radiusSq = 0;
  if (!count)
    return;
  for (uint32_t i = 0; i < count; ++i) {
    centroid[0] += points[i][0];
    centroid[1] += points[i][1];
  }
  centroid[0] /= (float)count;
  centroid[1] /= (float)count;
  for (uint32_t i = 0; i < count; ++i) {
    float dx = points[i][0] - centroid[0], dy = points[i][1] - centroid[1];
    float d = dx * dx + dy * dy;
    if (d > *radiusSq)
      *radiusSq = d;
  }
}

void GridRebaseRect(const uint32_t rect[4], int32_t originX, int32_t originY, uint32_t level,
                    int32_t out[4]) {
  ASSERT(level <= 4);
  uint32_t k = 4 - level;
  // The mask keeps the offset inside a chunk of 2^k units while the chunk number moves: at level
  // 0, 35 is chunk 2, offset 3.
  int64_t m = ((int64_t)1 << k) - 1;
  int64_t origin[2] = {originX, originY};
  for (int a = 0; a < 2; ++a) {
    int64_t v = rect[a];
    int64_t moved = (v & m) + (((v >> k) - origin[a] + 12) * ((int64_t)1 << k));
    if (moved < 0)
      moved = 0;
    out[a] = (int32_t)moved;
    // The far side moves exactly as far as the near one, also after the raise to 0: 40 to 60
    // becomes 0 to 20.
    out[a + 2] = (int32_t)((int64_t)rect[a + 2] + moved - v);
  }
}

uint32_t *BitArray2dGetRow(BitArray2d *first, uint32_t row) {
  BitArray2d *array = first;
  for (uint32_t i = 0; i < row; ++i) {
    ASSERT(array);
    array = array->next;
  }
  ASSERT(array);
  return array->words.Ptr();
}

void BitArray2dEnsureRows(BitArray2d *first, uint32_t row) {
  ASSERT(first);
  BitArray2d *array = first;
  for (uint32_t i = 1; i <= row; ++i) {
    if (!array->next) {
      array->next = new BitArray2d;
      array->next->words.SetCount(first->words.Count());
      array->next->words.ZeroRange(0, first->words.Count());
    }
    array = array->next;
  }
}

void BitArray2dEnsureWord(BitArray2d *first, uint32_t word) {
  for (BitArray2d *array = first; array; array = array->next) {
    uint32_t old = array->words.Count();
    if (old > word)
      continue;
    array->words.SetCount(word + 1);
    // Only words past the old count are cleared, so set bits survive: growing from 3 words for
    // word 4 clears words 3 and 4.
    array->words.ZeroRange(old, word + 1 - old);
  }
}

void BitArray2dFree(BitArray2d *first) {
  BitArray2d *array = first->next;
  // With the link cleared, the first row keeps its words and the chain can be grown again.
  first->next = nullptr;
  while (array) {
    BitArray2d *next = array->next;
    delete array;
    array = next;
  }
}
