// The obstacle grid of the path data: circles bucketed in square cells, an
// obstacle listed once in every cell its padded box touches.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/services/mschunk.h"
#include "engine/services/gridwalk.h"

namespace {

// Padding around an obstacle's circle when it is bucketed.
constexpr float OBSTACLE_PAD = 100.0f;

}  // namespace

// Works in two passes: the loop over the placements notes an (cell, obstacle) entry for every cell
// covered, then a counting sort lays the entries out so that each cell owns one contiguous run of
// grid->obstacles. An obstacle covering several cells is copied into each of their runs, so a
// query needs to look at one cell only.
void PathObstacleGridBuild(const float rect[4], uint32_t count, const ZonePlacement *placements,
                           PathObstacleGrid *grid) {
  // Rounded up, so a last column or row that the map only partly fills still gets cells.
  grid->columns = (uint32_t)std::ceil((rect[2] - rect[0]) / PATH_OBSTACLE_CELL);
  grid->rows = (uint32_t)std::ceil((rect[3] - rect[1]) / PATH_OBSTACLE_CELL);
  uint32_t cellCount = grid->columns * grid->rows;

  // Each cell's list, in placement order: a cell index per entry, then a
  // stable counting sort into runs.
  struct Entry {
    // Row-major index: row * columns + column. The queries below index the cells in the same way.
    uint32_t cell;
    PathObstacle obstacle;
  };
  TArray<Entry> entries(1024);
  for (uint32_t i = 0; i < count; ++i) {
    const ZonePlacement &p = placements[i];
    float x = p.position[0];
    float y = p.position[1];
    float r = p.radius;
    // A negative (or not a number) radius comes from a broken model; such
    // an obstacle, like one wholly off the map, blocks nothing.
    if (!(r > 0.0f))
      continue;
    float left = std::max(x - r - OBSTACLE_PAD, rect[0]);
    float right = std::min(x + r + OBSTACLE_PAD, rect[2]);
    float bottom = std::max(y - r - OBSTACLE_PAD, rect[1]);
    float top = std::min(y + r + OBSTACLE_PAD, rect[3]);
    // Negated so that a NaN coordinate fails it too. The pad counts here: with the map's left edge
    // at 0, a circle at x = -500 of radius 50 ends at -350 and is dropped, while one at -120 ends
    // at 30 and is kept.
    if (!(left < right && bottom < top))
      continue;
    // Half-open ranges: floor gives the first cell, ceil the one past the last. With cells of
    // 1,024, a box from 830 to 1070 gives 0 and 2, thus columns 0 and 1.
    uint32_t column0 = (uint32_t)std::floor((left - rect[0]) / PATH_OBSTACLE_CELL);
    uint32_t column1 = (uint32_t)std::ceil((right - rect[0]) / PATH_OBSTACLE_CELL);
    // Rows count downward from the map's top edge, so the box's top gives the first row and its
    // bottom the end.
    uint32_t row0 = (uint32_t)std::floor((rect[3] - top) / PATH_OBSTACLE_CELL);
    uint32_t row1 = (uint32_t)std::ceil((rect[3] - bottom) / PATH_OBSTACLE_CELL);
    column1 = std::min(column1, grid->columns);
    row1 = std::min(row1, grid->rows);
    for (uint32_t row = row0; row < row1; ++row)
      for (uint32_t column = column0; column < column1; ++column)
        entries.Add({row * grid->columns + column, {x, y, r}});
  }

  grid->cells.SetCount(cellCount);
  grid->cells.ZeroRange(0, cellCount);
  for (uint32_t i = 0; i < entries.Count(); ++i)
    ++grid->cells[entries[i].cell].count;
  // Running sum of the counts: 2, 2, 1, 0, 1, 2 give the starts 0, 2, 4, 5, 5, 6. An empty cell
  // shares its start with the next one.
  uint32_t first = 0;
  for (uint32_t c = 0; c < cellCount; ++c) {
    grid->cells[c].first = first;
    first += grid->cells[c].count;
  }
  grid->obstacles.SetCount(entries.Count());
  // Separate write positions, since advancing cells[].first itself would lose the starts of the
  // runs.
  TArray<uint32_t> next(16);
  next.SetCount(cellCount);
  for (uint32_t c = 0; c < cellCount; ++c)
    next[c] = grid->cells[c].first;
  for (uint32_t i = 0; i < entries.Count(); ++i)
    grid->obstacles[next[entries[i].cell]++] = entries[i].obstacle;
}

// All checks come before the first Grow, which is what leaves out untouched on failure. The layout
// is 6 bytes of header, 3 per cell and 12 per obstacle: 3 x 2 cells with 8 entries take 120 bytes.
bool PathObstacleWrite(const PathObstacleGrid &grid, TArray<uint8_t> *out) {
  // The stored counts are bytes and the indices 16 bits: a grid that does
  // not fit would lose obstacles, so the bloat fails instead.
  uint32_t total = grid.obstacles.Count();
  if (grid.columns > 0xFFFF || grid.rows > 0xFFFF || total > 0xFFFF) {
    LogMsg(2, u"Path: obstacle grid too large (%u x %u cells, %u obstacles)", grid.columns,
           grid.rows, total);
    return false;
  }
  for (uint32_t c = 0; c < grid.cells.Count(); ++c) {
    if (grid.cells[c].count > 0xFF) {
      LogMsg(2, u"Path: %u obstacles in cell %u, at most 255 fit", grid.cells[c].count, c);
      return false;
    }
  }
  uint8_t *header = out->Grow(6);
  BytePutLe16(header, (uint16_t)grid.columns);
  BytePutLe16(header + 2, (uint16_t)grid.rows);
  BytePutLe16(header + 4, (uint16_t)total);
  for (uint32_t c = 0; c < grid.cells.Count(); ++c) {
    uint8_t *cell = out->Grow(3);
    cell[0] = (uint8_t)grid.cells[c].count;
    BytePutLe16(cell + 1, (uint16_t)grid.cells[c].first);
  }
  for (uint32_t i = 0; i < total; ++i) {
    const PathObstacle &o = grid.obstacles[i];
    MsAppendFloat(out, o.x);
    MsAppendFloat(out, o.y);
    MsAppendFloat(out, o.radius);
  }
  return true;
}

// Moves *cursor only on success. After a failure grid may already be partly overwritten, so its
// content must not be used.
bool PathObstacleRead(const uint8_t **cursor, const uint8_t *end, PathObstacleGrid *grid) {
  const uint8_t *p = *cursor;
  if (end - p < 6)
    return false;
  uint32_t columns = ByteGetLe16(p);
  uint32_t rows = ByteGetLe16(p + 2);
  uint32_t count = ByteGetLe16(p + 4);
  p += 6;
  // 64 bits because three bytes for each of up to 65,535 x 65,535 cells overflow 32. The size test
  // precedes SetCount, so the input's length bounds what is allocated.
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
    // Strict, so a point exactly on the rim is outside.
    if (o.radius * o.radius > dx * dx + dy * dy)
      return true;
  }
  return false;
}

// Shrinks the mover to a point and grows each obstacle by moverRadius. Returns the contact as a
// fraction of displacement, not capped at 1 here, or infinity for none. The build's padding of 100
// lists an obstacle in the cell where contact happens for movers of radius up to 100.
float PathObstacleSweep(const PathObstacleGrid &grid, const float rect[4], const float start[2],
                        const float displacement[2], float moverRadius, const float bounds[4],
                        float center[2], float *radius) {
  constexpr float NONE = std::numeric_limits<float>::infinity();
  center[0] = center[1] = NONE;
  *radius = 0.0f;
  float lengthSq = displacement[0] * displacement[0] + displacement[1] * displacement[1];
  // Without movement there is no hit, even inside an obstacle; lengthSq is also the divisor below.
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
      // Must precede the overlap test: a mover already overlapping an obstacle can then still move
      // out of it instead of being stopped at 0.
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
      // Quarter discriminant of lengthSq * t² + 2 * proj * t + c = 0. From (0, 0) by (10, 0),
      // mover radius 1, obstacle at (8, 0) of radius 2: proj = -80, c = 55, disc = 900, t = (80 -
      // 30) / 100 = 0.5.
      float disc = proj * proj - lengthSq * c;
      // No real root is a miss, and a mere graze (disc = 0) counts as one too.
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
