// The funnel that turns a search's chain of trapezoids into corner points
// (PathFind, declared with the search it serves in pathsearch.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Whether both components are zero (of either sign), by their bits: the
// same answer as two float compares, in fewer steps.
inline bool PathIsZero2(const float u[2]) {
  uint32_t x, y;
  memcpy(&x, &u[0], 4);
  memcpy(&y, &u[1], 4);
  return ((x | y) << 1) == 0;
}

// u x v, taken as 0 when either vector is zero or the two are parallel
// within 0.01 (as a plain product for long vectors, as the sine of the
// angle between them for short ones).
// Inline: the funnel asks it several times for every trapezoid it passes.
inline float PathCross(const float u[2], const float v[2]) {
  constexpr float CROSS_EPSILON = 0.01f;
  if (PathIsZero2(u) || PathIsZero2(v))
    return 0.0f;
  float c = u[0] * v[1] - u[1] * v[0];
  if (std::fabs(c) < CROSS_EPSILON)
    return 0.0f;
  if (std::fabs(c) >= 1.0f)
    return c;
  // Short vectors: decide on the angle between them.
  float lu = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  float lv = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  float n = (u[0] / lu) * (v[1] / lv) - (u[1] / lu) * (v[0] / lv);
  if (n > -CROSS_EPSILON && n < CROSS_EPSILON)
    return 0.0f;
  return c;
}
