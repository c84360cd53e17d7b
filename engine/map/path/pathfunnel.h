// The funnel that turns a search's chain of trapezoids into corner points
// (PathFind, declared with the search it serves in pathsearch.h).
#pragma once

// u x v, taken as 0 when either vector is zero or the two are parallel
// within 0.01 (as a plain product for long vectors, as the sine of the
// angle between them for short ones).
float PathCross(const float u[2], const float v[2]);
