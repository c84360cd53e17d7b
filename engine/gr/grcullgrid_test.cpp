#include "engine/gr/grcullgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testing/grrecord.h"
#include "testing/python.h"

namespace {

const float STEP[2] = {192, 192};

struct Camera {
  const char *name;
  float eye[3], target[3], up[3];
  float fov, far;
};

// Cameras over the ground: an oblique one, one looking straight along +y
// (its far edge runs parallel to the X axis) and one looking nearly down.
const Camera CAMERAS[] = {
    {"oblique", {1000, 500, 800}, {1500, 1400, 0}, {0, 0, 1}, 1.0f, 4000},
    {"along y", {-300, -700, 400}, {-300, 2000, 400}, {0, 0, 1}, 0.9f, 3000},
    {"down", {50, 60, 2500}, {60, 80, 0}, {0, 0, 1}, 1.2f, 3000},
};

class GrCullGridTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
  }
  void TearDown() override {
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPop(t, 1);
    HandleClose(device);
  }
  void Look(const Camera &c) {
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, c.eye, c.target, c.up);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, c.fov, c.far, 4.0f / 3.0f,
                           GR_PERSPECTIVE_HORIZONTAL);
  }
  const float (*Points())[3] {
    const float(*planes)[4];
    const float(*points)[3];
    GrTransformSnapshotGetFrustum(GrTransformGetSnapshot(), &planes, &points);
    return points;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
};
using GrCullGridDeathTest = GrCullGridTest;

TEST_F(GrCullGridTest, OverallBoundsAreTheCellsOfThePointBox) {
  for (const Camera &c : CAMERAS) {
    SCOPED_TRACE(c.name);
    Look(c);
    std::string input;
    for (int i = 0; i < 5; ++i)
      for (int k = 0; k < 2; ++k)
        input += std::to_string(Points()[i][k]) + " ";
    std::vector<std::string> out = PythonRun(
        "import math, sys\n"
        "v = [float(x) for x in sys.stdin.read().split()]\n"
        "xs, ys = v[0::2], v[1::2]\n"
        "print(math.floor(min(xs) / 192), math.floor(min(ys) / 192),"
        " math.ceil(max(xs) / 192), math.ceil(max(ys) / 192))\n",
        input);
    int32_t bounds[4];
    const int32_t empty[2] = {0, 0};
    GrCullGrid(STEP, empty, nullptr, bounds);
    char text[64];
    snprintf(text, sizeof text, "%d %d %d %d", bounds[0], bounds[1], bounds[2], bounds[3]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(text, out[0]);
  }
}

TEST_F(GrCullGridTest, RowsCoverTheFrustumAndNothingOutsideItsExtent) {
  // The map's cells, and small uneven ones that show a row one cell short.
  const float steps[2][2] = {{192, 192}, {7, 5}};
  for (const Camera &c : CAMERAS)
  for (const float *STEP : steps) {
    SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(STEP[0]));
    Look(c);
    int32_t bounds[4];
    const int32_t empty[2] = {0, 0};
    GrCullGrid(STEP, empty, nullptr, bounds);
    // Three rows either side of the extent.
    const int32_t range[2] = {bounds[1] - 3, bounds[3] + 3};
    std::vector<int32_t> rows(2 * (range[1] - range[0]), -99);
    int32_t again[4];
    GrCullGrid(STEP, range, (int32_t(*)[2])rows.data(), again);
    EXPECT_EQ(std::vector<int32_t>(again, again + 4), std::vector<int32_t>(bounds, bounds + 4));
    for (int32_t r = range[0]; r < range[1]; ++r) {
      const int32_t *row = &rows[2 * (r - range[0])];
      if (r < bounds[1] || r >= bounds[3]) {
        EXPECT_EQ(row[0], 0) << "row " << r;
        EXPECT_EQ(row[1], 0) << "row " << r;
      } else {
        EXPECT_LE(row[0], row[1]) << "row " << r;
        EXPECT_GE(row[0], bounds[0]) << "row " << r;
        EXPECT_LE(row[1], bounds[2]) << "row " << r;
      }
    }
    // Every point of the frustum's shadow on the ground lies in a cell its
    // row reports: points along every segment between two corners (the
    // outline among them), then mixtures of all five.
    const float(*p)[3] = Points();
    std::vector<std::pair<float, float>> samples;
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j)
        for (int k = 0; k <= 2000; ++k) {
          float t = (float)k / 2000;
          samples.push_back({p[i][0] + t * (p[j][0] - p[i][0]), p[i][1] + t * (p[j][1] - p[i][1])});
        }
    uint32_t seed = 1;
    for (int n = 0; n < 5000; ++n) {
      float w[5], sum = 0;
      for (float &x : w) {
        seed = seed * 1664525 + 1013904223;
        x = (float)(seed >> 8) / 16777216.0f;
        sum += x;
      }
      float x = 0, y = 0;
      for (int i = 0; i < 5; ++i) {
        x += w[i] / sum * p[i][0];
        y += w[i] / sum * p[i][1];
      }
      samples.push_back({x, y});
    }
    for (auto [x, y] : samples) {
      // A point on a cell's border belongs to either cell.
      float fx = x / STEP[0], fy = y / STEP[1];
      if (fabsf(fx - roundf(fx)) < 1e-4f || fabsf(fy - roundf(fy)) < 1e-4f)
        continue;
      int32_t cx = (int32_t)floorf(fx), cy = (int32_t)floorf(fy);
      ASSERT_TRUE(cy >= range[0] && cy < range[1]);
      const int32_t *row = &rows[2 * (cy - range[0])];
      EXPECT_TRUE(cx >= row[0] && cx < row[1])
          << "point (" << x << ", " << y << ") cell " << cx << " row " << cy << " has "
          << row[0] << ".." << row[1];
    }
  }
}

TEST_F(GrCullGridTest, NarrowsRowsBelowTheBoundingBox) {
  // Looking along +y the shadow is a trapezoid: rows near the eye are
  // narrower than the box, so the outline lines were used.
  Look(CAMERAS[1]);
  int32_t bounds[4];
  const int32_t empty[2] = {0, 0};
  GrCullGrid(STEP, empty, nullptr, bounds);
  int32_t row[2];
  const int32_t first[2] = {bounds[1], bounds[1] + 1};
  GrCullGrid(STEP, first, &row, nullptr);
  EXPECT_LT(row[1] - row[0], bounds[2] - bounds[0]);
}

TEST_F(GrCullGridDeathTest, ArgumentsAreAsserted) {
  Look(CAMERAS[0]);
  const float zero[2] = {0, 1};
  const int32_t empty[2] = {0, 0}, rows[2] = {0, 4};
  int32_t bounds[4];
  EXPECT_DEATH(GrCullGrid(zero, empty, nullptr, bounds), "gridStep.x > 0");
  EXPECT_DEATH(GrCullGrid(STEP, empty, nullptr, nullptr), "horzLineData \\|\\| overallBounds");
  EXPECT_DEATH(GrCullGrid(STEP, rows, nullptr, bounds), "horzLineRange.min == horzLineRange.max");
}

}  // namespace
