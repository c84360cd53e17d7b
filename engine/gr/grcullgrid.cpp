// The cull grid: the view frustum's outline on the ground, row by row.
#include "engine/gr/grcullgrid.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t MAX_LINE_COUNT = 5;
constexpr float TOLERANCE = 0.1f;

// The frustum's edges: the planes that meet there, the edge's points, and
// for each plane two points that an edge lying in a vertical plane must
// reach to be part of the outline.
struct Edge {
  uint8_t plane[2];
  uint8_t point[2];
  uint8_t test[2][2];
};
constexpr Edge EDGES[8] = {
    {{0, 1}, {0, 1}, {{4, 4}, {2, 2}}}, {{1, 2}, {0, 2}, {{1, 1}, {3, 3}}},
    {{2, 3}, {0, 3}, {{2, 2}, {4, 4}}}, {{3, 0}, {0, 4}, {{3, 3}, {1, 1}}},
    {{0, 4}, {1, 4}, {{0, 0}, {3, 2}}}, {{1, 4}, {2, 1}, {{0, 0}, {4, 4}}},
    {{2, 4}, {3, 2}, {{0, 0}, {1, 4}}}, {{3, 4}, {4, 3}, {{0, 0}, {2, 1}}},
};

// a x + b y + c = 0, (a, b) of unit length; the frustum where it is <= 0.
struct Line {
  float a, b, c;
};

float DistSq(const float p[3], const float q[3]) {
  const float dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
  return dx * dx + dy * dy + dz * dz;
}

// A side plane standing upright projects to a line; its edge is only part
// of the outline when it spans the plane's other corners.
bool SpansTests(const float (*points)[3], const float p[3], const float q[3],
                const uint8_t tests[2]) {
  const float length = DistSq(p, q);
  for (uint32_t t = 0; t < 2; ++t) {
    const float *test = points[tests[t]];
    if (DistSq(p, test) > length || DistSq(q, test) > length)
      return false;
  }
  return true;
}

uint32_t FindLines(const float (*planes)[4], const float (*points)[3], Line *lines) {
  uint32_t lineCount = 0;
  for (const Edge &edge : EDGES) {
    const float *p = points[edge.point[0]];
    const float *q = points[edge.point[1]];
    if (p[0] == q[0] && p[1] == q[1])
      continue;
    const float *n0 = planes[edge.plane[0]];
    const float *n1 = planes[edge.plane[1]];
    // Both planes facing down, or both up: the edge is inside the shadow.
    if ((n0[2] < 0 && n1[2] < 0) || (n0[2] > 0 && n1[2] > 0))
      continue;
    if (n0[2] == 0 && !SpansTests(points, p, q, edge.test[0]))
      continue;
    if (n1[2] == 0 && !SpansTests(points, p, q, edge.test[1]))
      continue;
    Line line;
    line.a = p[1] - q[1];
    line.b = q[0] - p[0];
    float scale = line.a * line.a + line.b * line.b;
    MathRecipSqrt(&scale);
    line.a *= scale;
    line.b *= scale;
    line.c = -(line.a * p[0] + line.b * p[1]);
    // Parallel to the X axis: the rows' Y range already bounds it.
    if (line.a == 0)
      continue;
    // The outward side is the one the planes' normals point to.
    const float sx = n0[0] + n1[0], sy = n0[1] + n1[1];
    const float ex = q[0] - p[0], ey = q[1] - p[1];
    const float sCross = sx * ey - sy * ex;
    const float nCross = line.a * ey - line.b * ex;
    if ((sCross < 0 && nCross > 0) || (sCross > 0 && nCross < 0)) {
      line.a = -line.a;
      line.b = -line.b;
      line.c = -line.c;
    }
    bool known = false;
    for (uint32_t i = 0; i < lineCount; ++i)
      known |= lines[i].a == line.a && lines[i].b == line.b && lines[i].c == line.c;
    if (known)
      continue;
    ASSERT_MSG(lineCount < MAX_LINE_COUNT, "*lineCount < MAX_LINE_COUNT");
    lines[lineCount++] = line;
  }
  return lineCount;
}

}  // namespace

void GrCullGrid(const float gridStep[2], const int32_t horzLineRange[2],
                int32_t (*horzLineData)[2], int32_t overallBounds[4]) {
  ASSERT_MSG(gridStep[0] > 0, "gridStep.x > 0");
  ASSERT_MSG(gridStep[1] > 0, "gridStep.y > 0");
  ASSERT_MSG(horzLineData || horzLineRange[0] == horzLineRange[1],
             "horzLineData || (horzLineRange.min == horzLineRange.max)");
  ASSERT_MSG(horzLineData || overallBounds, "horzLineData || overallBounds");

  const float(*planes)[4];
  const float(*points)[3];
  GrTransformSnapshotGetFrustum(GrTransformGetSnapshot(), &planes, &points);

  float minX = points[0][0], maxX = minX, minY = points[0][1], maxY = minY;
  for (uint32_t i = 1; i < 5; ++i) {
    minX = points[i][0] < minX ? points[i][0] : minX;
    maxX = points[i][0] > maxX ? points[i][0] : maxX;
    minY = points[i][1] < minY ? points[i][1] : minY;
    maxY = points[i][1] > maxY ? points[i][1] : maxY;
  }
  const int32_t x0 = MathFloorToInt(minX / gridStep[0]);
  const int32_t y0 = MathFloorToInt(minY / gridStep[1]);
  const int32_t x1 = MathCeilToInt(maxX / gridStep[0]);
  const int32_t y1 = MathCeilToInt(maxY / gridStep[1]);

  if (horzLineData) {
    Line lines[MAX_LINE_COUNT];
    const uint32_t lineCount = FindLines(planes, points, lines);
    const int32_t rowMin = horzLineRange[0], rowMax = horzLineRange[1];
    const int32_t firstRow = y0 < rowMax ? y0 : rowMax;
    const int32_t endRow = y1 < rowMax ? y1 : rowMax;
    int32_t row = rowMin;
    int32_t(*out)[2] = horzLineData;
    for (; row < firstRow; ++row, ++out)
      (*out)[0] = (*out)[1] = 0;
    for (; row < endRow; ++row, ++out) {
      const float yLow = (float)row * gridStep[1];
      const float yHigh = yLow + gridStep[1];
      float lo = minX, hi = maxX;
      for (uint32_t i = 0; i < lineCount; ++i) {
        const Line &line = lines[i];
        // The band's edge that gives the line its widest reach.
        const float y = line.b > 0 ? yLow : yHigh;
        ASSERT_MSG(line.a != 0, "curr->x");
        const float x = (-line.b * y - line.c) / line.a;
        if (line.a < 0) {
          if (x > lo)
            lo = x;
        } else if (x < hi) {
          hi = x;
        }
      }
      ASSERT_MSG(hi + TOLERANCE >= lo, "x1 + TOLERANCE >= x0");
      (*out)[0] = MathFloorToInt(lo / gridStep[0]);
      (*out)[1] = MathCeilToInt(hi / gridStep[0]);
    }
    for (; row < rowMax; ++row, ++out)
      (*out)[0] = (*out)[1] = 0;
  }
  if (overallBounds) {
    overallBounds[0] = x0;
    overallBounds[1] = y0;
    overallBounds[2] = x1;
    overallBounds[3] = y1;
  }
}

