// The obstacle grid of the path data: circles bucketed in square cells, an
// obstacle listed once in every cell its padded box touches.
#include <cmath>

#include "base/rtl/byteorder.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mschunk.h"

bool PathObstacleRead(const uint8_t **cursor, const uint8_t *end, PathObstacleGrid *grid) {
  const uint8_t *p = *cursor;
  if (end - p < 6)
    return false;
  uint32_t columns = ByteGetLe16(p);
  uint32_t rows = ByteGetLe16(p + 2);
  uint32_t count = ByteGetLe16(p + 4);
  p += 6;
  uint64_t cells = (uint64_t)columns * rows;
  if ((uint64_t)(end - p) < 3 * cells + 12 * (uint64_t)count)
    return false;
  grid->columns = columns;
  grid->rows = rows;
  grid->cells.SetCount((uint32_t)cells);
  for (uint32_t i = 0; i < cells; ++i, p += 3) {
    PathObstacleCell &cell = grid->cells[i];
    cell.count = p[0];
    cell.first = ByteGetLe16(p + 1);
    // A run must stay inside the obstacle array the queries walk.
    if (cell.first + cell.count > count)
      return false;
  }
  grid->obstacles.SetCount(count);
  for (uint32_t i = 0; i < count; ++i, p += 12)
    grid->obstacles[i] = {MsGetFloat(p), MsGetFloat(p + 4), MsGetFloat(p + 8)};
  *cursor = p;
  return true;
}

bool PathObstacleContains(const PathObstacleGrid &grid, const float rect[4], const float point[2]) {
  float x = point[0];
  float y = point[1];
  if (!(rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3]))
    return false;
  // Floors of positive values; beyond the grid (or beyond what a cell index
  // can hold) nothing is inside.
  float column = std::floor((x - rect[0]) / PATH_OBSTACLE_CELL);
  float row = std::floor((rect[3] - y) / PATH_OBSTACLE_CELL);
  if (!(column < (float)grid.columns && row < (float)grid.rows))
    return false;
  const PathObstacleCell &cell = grid.cells[(uint32_t)row * grid.columns + (uint32_t)column];
  for (uint32_t i = 0; i < cell.count; ++i) {
    const PathObstacle &o = grid.obstacles[cell.first + i];
    float dx = o.x - x;
    float dy = o.y - y;
    if (o.radius * o.radius > dx * dx + dy * dy)
      return true;
  }
  return false;
}
