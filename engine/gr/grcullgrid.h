// The cull grid: which cells of a ground grid lie in the camera's view. The
// frustum of the current transform snapshot is projected onto the X-Y
// plane, the lines of its outline found, and the outline rasterised row by
// row into a column range per grid row, plus the overall cell rectangle.
// The map's visibility pass runs it over its grid of cells.
//
// Threads: the thread that drives the graphics device; no allocation.
#pragma once

#include <cstdint>

// gridStep {x, y}, both > 0. horzLineRange {min, max}: the rows wanted;
// horzLineData receives max - min records {first column, one past the last}
// ({0, 0}: nothing of the row in view), record i for row min + i.
// overallBounds receives {x0, y0, x1, y1}, the cells of the frustum's
// bounding box. Without horzLineData the row range must be empty and
// overallBounds given. A graphics device must exist.
void GrCullGrid(const float gridStep[2], const int32_t horzLineRange[2],
                int32_t (*horzLineData)[2], int32_t overallBounds[4]);
