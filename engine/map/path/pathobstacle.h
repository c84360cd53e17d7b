// The obstacle grid's build and stored form, used by the Path chunk's
// bloat. The queries and the reader are declared with the path data.
//
// Threads: the thread converting the map.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/zones/zones.h"

// Buckets the placements (position x, y and radius) in cells of
// PATH_OBSTACLE_CELL over rect = {minX, minY, maxX, maxY}; an obstacle goes
// into every cell its box, padded by 100, touches. Placements of radius 0,
// of a negative radius or lying wholly off the map go nowhere.
void PathObstacleGridBuild(const float rect[4], uint32_t count, const ZonePlacement *placements,
                           PathObstacleGrid *grid);

// Appends the stored form to out. False, with a log line and nothing
// appended, when the grid does not fit it: 255 obstacles per cell, 65,535
// in all, 65,535 columns or rows.
bool PathObstacleWrite(const PathObstacleGrid &grid, TArray<uint8_t> *out);
