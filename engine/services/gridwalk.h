// Small services of the map and agent code: a walker over the cells of a
// regular grid that a segment or ray crosses, point-in-polygon, centroid
// and extent of a point set, re-basing a rectangle onto a window of coarse
// chunks, and a two-dimensional bit array kept as a chain of rows. Map
// units, y up; grid rows count from the grid's top edge (y1).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct GridWalk {
  uint32_t rangeMode;  // 0 the whole grid, 1 only `range`
  uint32_t range[4];   // {x0, y0, x1, y1}, end-exclusive
  float remaining;
  uint32_t size[2];
  float grid[4];
  float pos[2], dir[2];
  int32_t cell[2];  // column, row
  float edges[4][4];  // top, bottom, left, right: {start x, start y, vector x, vector y}
  float cellSize[2];
};

void GridWalkInit(GridWalk *w, const float grid[4], uint32_t cellsX, uint32_t cellsY);
// The segment from `from` to `to`; true when it has a first cell.
bool GridWalkStart(GridWalk *w, const float from[2], const float to[2]);
// An unbounded ray from `from` along dir (any length), kept to the cells of
// the limit rectangle.
bool GridWalkStartRay(GridWalk *w, const float from[2], const float dir[2], const float limit[4]);
// True when the walk moved on to another cell still in the grid (or range).
bool GridWalkNext(GridWalk *w);
void GridWalkGetCellRect(const GridWalk *w, float out[4]);

// Winding-number test; the polygon has at least one point. Points within a
// unit cross product of the deciding edge count as on it and change nothing.
bool MathPointInPolygon(const float point[2], const float (*polygon)[2], uint32_t count);
// The mean of the points and the largest squared distance from it; zeros
// for no points.
void MathPolygonCentroidRadius(const float (*points)[2], uint32_t count, float centroid[2],
                               float *radiusSq);
// A rectangle of fine units at level (0 to 4) moved onto the window whose
// first chunk lies 12 chunks before the origin chunk; its size is kept.
void GridRebaseRect(const uint32_t rect[4], int32_t originX, int32_t originY, uint32_t level,
                    int32_t out[4]);

// A two-dimensional bit array: the owner keeps the first row; further rows
// are made as needed and freed with BitArray2dFree.
struct BitArray2d {
  TArray<uint32_t> words{64};
  BitArray2d *next = nullptr;
};

uint32_t *BitArray2dGetRow(BitArray2d *first, uint32_t row);
// Rows 1 to row exist; a new row has as many words as the first, all 0.
void BitArray2dEnsureRows(BitArray2d *first, uint32_t row);
// Every row has at least word + 1 words; new words are 0.
void BitArray2dEnsureWord(BitArray2d *first, uint32_t word);
// Frees the rows after the first.
void BitArray2dFree(BitArray2d *first);
