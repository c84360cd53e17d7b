// The obstacle grid of the path data: circles bucketed in square cells, an
// obstacle listed once in every cell its padded box touches.
#include <cmath>
#include <limits>

#include "base/rtl/byteorder.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mschunk.h"
#include "engine/services/gridwalk.h"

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

float PathObstacleSweep(const PathObstacleGrid &grid, const float rect[4], const float start[2],
                        const float displacement[2], float moverRadius, const float bounds[4],
                        float center[2], float *radius) {
  constexpr float NONE = std::numeric_limits<float>::infinity();
  center[0] = center[1] = NONE;
  *radius = 0.0f;
  float lengthSq = displacement[0] * displacement[0] + displacement[1] * displacement[1];
  if (lengthSq == 0.0f || !grid.columns || !grid.rows)
    return NONE;
  GridWalk walk;
  GridWalkInit(&walk, rect, grid.columns, grid.rows);
  if (!GridWalkStartRay(&walk, start, displacement, bounds))
    return NONE;
  do {
    const PathObstacleCell &cell =
        grid.cells[(uint32_t)walk.cell[1] * grid.columns + (uint32_t)walk.cell[0]];
    float best = NONE;
    const PathObstacle *hit = nullptr;
    for (uint32_t i = 0; i < cell.count; ++i) {
      const PathObstacle &o = grid.obstacles[cell.first + i];
      float dx = start[0] - o.x;
      float dy = start[1] - o.y;
      float proj = dx * displacement[0] + dy * displacement[1];
      if (proj >= 0.0f)
        continue;  // moving away or past it sideways
      float reach = moverRadius + o.radius;
      float distSq = dx * dx + dy * dy;
      if (reach * reach > distSq) {
        center[0] = o.x;
        center[1] = o.y;
        *radius = o.radius;
        return 0.0f;
      }
      float c = distSq - reach * reach;
      ASSERT_MSG(c >= 0, "c >= 0");
      float disc = proj * proj - lengthSq * c;
      if (disc <= 0.0f)
        continue;
      float t = (-proj - std::sqrt(disc)) / lengthSq;
      if (t >= 0.0f && t < best) {
        best = t;
        hit = &o;
      }
    }
    if (hit) {
      center[0] = hit->x;
      center[1] = hit->y;
      *radius = hit->radius;
      return best;
    }
  } while (GridWalkNext(&walk));
  return NONE;
}
