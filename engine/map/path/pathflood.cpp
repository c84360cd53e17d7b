// Rasterising path map 0 onto the terrain's tiles.
#include "engine/map/path/pathflood.h"

#include <cmath>

void PathMarkTileMap(const PathState *path, const float corner[2], const uint32_t dims[2],
                     uint8_t *tileMap) {
  const PathStaticData &data = *path->staticData;
  if (!data.map.Count())
    return;
  const PathMap &ground = data.map[0];
  const float columns = (float)dims[0];
  const float rows = (float)dims[1];
  for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
    const PathTrapezoid &t = ground.trapezoids[i];
    float height = t.topY - t.bottomY;
    if (height == 0.0f)
      continue;
    float leftStep = PATH_TILE_SIZE * (t.bottomLeftX - t.topLeftX) / height;
    float rightStep = PATH_TILE_SIZE * (t.bottomRightX - t.topRightX) / height;
    float bottomDistance = corner[1] - t.bottomY;
    float left = t.topLeftX;
    float right = t.topRightX;
    float top = t.topY;
    // Rows above the map are stepped over at once, so that a trapezoid
    // reaching far above it costs nothing.
    if (top > corner[1]) {
      float skip = std::ceil((top - corner[1]) / PATH_TILE_SIZE);
      top -= skip * PATH_TILE_SIZE;
      left += skip * leftStep;
      right += skip * rightStep;
    }
    for (; corner[1] - top < bottomDistance;
         top -= PATH_TILE_SIZE, left += leftStep, right += rightStep) {
      float row = std::floor((corner[1] - top) / PATH_TILE_SIZE);
      if (row >= rows)
        break;
      if (row < 0.0f)
        continue;
      // A span is cut at the row's ends rather than running on into the
      // next row or past the map.
      float first = std::floor((left - corner[0]) / PATH_TILE_SIZE);
      float last = first + std::floor((right - left) / PATH_TILE_SIZE);
      if (first < 0.0f)
        first = 0.0f;
      if (last > columns - 1.0f)
        last = columns - 1.0f;
      if (!(first <= last))
        continue;
      uint8_t *tile = tileMap + (size_t)row * dims[0];
      for (uint32_t column = (uint32_t)first; column <= (uint32_t)last; ++column)
        tile[column] = 0;
    }
  }
}
