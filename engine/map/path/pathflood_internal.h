// Steps of the terrain outline that tests check on their own.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/map/path/pathpoint.h"

// The slope class (0 walkable, 1 blocked, 2 steep) and angle of each
// terrain triangle: per quad, row by row from the top, triangle 0 (top-left,
// top-right, bottom-left corners) then triangle 1.
void PathFloodClassify(uint32_t paramsVersion, const uint32_t dims[2], const float *heights,
                       uint32_t flat, TArray<uint32_t> *classes, TArray<float> *angles);

// The fixed-seed shuffle of the segment list.
void PathFloodShuffle(TArray<PathSegment> *segments);
