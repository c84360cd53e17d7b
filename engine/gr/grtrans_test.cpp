/*
 * Checks the transform stacks through their public calls, comparing matrices, mapped points and
 * failed assertions. The fixture puts a save point on each stack and pops it afterwards, so a test
 * may change the current matrix freely but must pop the save points it pushes itself. Limits and
 * bad arguments are tried in child processes, so a full stack does not reach the next test. Two
 * tests take their expected values from a Python script and are skipped without Python; the others
 * compare with a saved matrix, another route to the same result, or known geometry.
 */
#include "engine/gr/grtrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

// Every test leaves the stacks as it found them: one save point per
// transform, popped at the end.
class GrTransform : public testing::Test {
protected:
  void SetUp() override {
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPush(t);
  }
  void TearDown() override {
    for (uint32_t t = 0; t < GR_TRANSFORMS; ++t)
      GrTransformPop(t, 1);
  }
};
using GrTransformDeathTest = GrTransform;

// a x b: on a column point, b acts first.
GrMatrix Product(const GrMatrix &a, const GrMatrix &b) {
  GrMatrix out;
  GrMatrixMultiply(&out, &a, &b);
  return out;
}

void ExpectNear(const GrMatrix &a, const GrMatrix &b, float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "m[" << r << "][" << c << "]";
  }
}

// The bound scales with the expected value: for 1 / 48000, about 2.1e-5, a fixed 1e-5 would let
// through an error of half the value.
void ExpectRelative(double got, double want, const char *what) {
  EXPECT_LE(std::fabs(got - want), 1e-5 * std::fabs(want)) << what << " " << got << " " << want;
}

const float X_AXIS[3] = {1, 0, 0}, Z_AXIS[3] = {0, 0, 1};

TEST_F(GrTransformDeathTest, StackLimits) {
  const float v[3] = {1, 0, 0};
  auto operations = [&](int n) {
    for (int i = 0; i < n; ++i)
      GrTransformRotate(GR_TRANSFORM_WORLD, 0.1f, Z_AXIS);  // always pushes
    exit(0);
  };
  // The fixture's save point holds matrix 0: 95 operations fit.
  EXPECT_EXIT(operations(95), testing::ExitedWithCode(0), "");
  EXPECT_DEATH(operations(96), "m_matrixIndex != MATRIX_COUNT");
  // The save point holds matrix 0, so loading the identity takes a matrix of its own: 1 + 94 makes
  // the same 95.
  EXPECT_EXIT((GrTransformLoadIdentity(GR_TRANSFORM_WORLD), operations(94)),
              testing::ExitedWithCode(0), "");
  EXPECT_DEATH((GrTransformLoadIdentity(GR_TRANSFORM_WORLD), operations(95)),
               "m_matrixIndex != MATRIX_COUNT");
  // Save points 1 to 29; the fixture holds one.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 28; ++i)
          GrTransformPush(GR_TRANSFORM_VIEW);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  // The fixture's save point and the 28 pushes above make 29, the most that fit; the 29th push
  // here would be the 30th save point.
  EXPECT_DEATH(
      {
        for (int i = 0; i < 29; ++i)
          GrTransformPush(GR_TRANSFORM_VIEW);
      },
      "m_pushIndex != PUSH_COUNT");
  EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_VIEW, 2), "m_pushIndex >= popCount");
  EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_VIEW, 0), "popCount");
  EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_VIEW, 2), "transform != GR_TRANSFORM_VIEW");
  const float bad[3] = {1, 0, 1};
  EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_WORLD, bad), "scale.y > 0");
  // Squared length 1.21 instead of 1.
  const float longAxis[3] = {1.1f, 0, 0};
  EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, 1, longAxis), "magSq");
  EXPECT_DEATH(GrTransformPush(GR_TRANSFORMS), "transform < GR_TRANSFORMS");
  (void)v;
}

TEST_F(GrTransform, PushPopAndRevert) {
  const uint32_t t = GR_TRANSFORM_WORLD;
  const float v[3] = {1, 2, 3};
  GrTransformTranslate(t, v);
  // A copy, since the pointer refers to stack storage that later operations may reuse.
  GrMatrix saved = *GrTransformGetMatrix(t);
  GrTransformPush(t);
  GrTransformRotate(t, 0.5f, Z_AXIS);
  GrTransformScaleUniform(t, 3);
  // Shows that the operations did change the matrix; otherwise the check after the pop would prove
  // nothing.
  EXPECT_NE(GrTransformGetMatrix(t)->m[0][0], saved.m[0][0]);
  GrTransformPop(t, 1);
  // Tolerance 0: the saved matrix itself comes back, not one rebuilt by undoing the operations.
  ExpectNear(*GrTransformGetMatrix(t), saved, 0);

  GrTransformPush(t);
  GrTransformRotate(t, 0.5f, Z_AXIS);
  GrTransformScaleUniform(t, 3);
  GrTransformRevert(t, 1);
  ExpectNear(*GrTransformGetMatrix(t), saved, 0);
  GrTransformRevert(t, 1);  // the save point stayed: nothing changes
  ExpectNear(*GrTransformGetMatrix(t), saved, 0);
  GrTransformRotate(t, 0.5f, Z_AXIS);
  // Had a revert used up the save point, this pop would take the fixture's and bring back the
  // matrix from before the translation.
  GrTransformPop(t, 1);
  ExpectNear(*GrTransformGetMatrix(t), saved, 0);
}

TEST_F(GrTransform, TranslateInPlaceEqualsTwoTranslations) {
  const uint32_t t = GR_TRANSFORM_PROJECTION;  // the kept inverse follows too
  const float a[3] = {1, 2, 3}, b[3] = {-4, 0.5f, 2};
  GrTransformRotate(t, 0.7f, X_AXIS);
  GrTransformPush(t);
  GrTransformTranslate(t, a);  // pushes after the save point
  const GrMatrix *first = GrTransformGetMatrix(t);
  GrTransformTranslate(t, b);  // changes that matrix in place
  // The same address means that no matrix was appended. The first translation had to append one,
  // as the save point held the matrix then current.
  EXPECT_EQ(GrTransformGetMatrix(t), first);
  GrMatrix inPlace = *GrTransformGetMatrix(t);
  float p[1][3] = {{0, 0, 0}};
  // The image of the origin is the inverse's translation, the part that the in-place step has to
  // update.
  GrTransformPoints(t, true, 1, p);  // through the kept inverse
  GrTransformPop(t, 1);

  GrTransformPush(t);
  GrTransformScaleUniform(t, 1);  // something to translate in place
  // The sum is (-3, 2.5, 5).
  const float ab[3] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
  GrTransformTranslate(t, ab);
  ExpectNear(*GrTransformGetMatrix(t), inPlace, 1e-6f);
  float q[1][3] = {{0, 0, 0}};
  GrTransformPoints(t, true, 1, q);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(p[0][i], q[0][i], 1e-5f);
  GrTransformPop(t, 1);
}

// Runs points forward through the product and back through the kept inverse. An operation that put
// a wrong factor into the inverse, or put it on the wrong side, would leave them off their start.
TEST_F(GrTransform, KeptInverseUndoesTheProjection) {
  const uint32_t t = GR_TRANSFORM_PROJECTION;
  const float v[3] = {3, -1, 2}, s[3] = {2, 3, 0.5f}, axis[3] = {0.6f, 0, 0.8f};
  const float eye[3] = {5, 5, 5}, target[3] = {0, 1, 0}, up[3] = {0, 1, 0};
  const float rect[4] = {-2, -1, 3, 4}, offset[2] = {0.25f, -0.5f}, factor[2] = {2, 3};
  const float from[4] = {0, 0, 10, 10}, to[4] = {-1, -1, 1, 1};
  GrTransformLoadIdentity(t);
  GrTransformPerspectiveRect(t, rect, 1000);
  GrTransformRemapRect(t, from, to, offset, factor, true);
  GrTransformRotate(t, 1.1f, axis);
  GrTransformScaleTranslate(t, s, v);
  GrTransformLookAt(t, eye, target, up);
  GrTransformScale(t, s);
  GrTransformOrthoRect(t, rect, 50);
  float points[2][3] = {{1, 2, 3}, {-7, 0.5f, 40}}, back[2][3];
  std::memcpy(back, points, sizeof(points));
  GrTransformPoints(t, false, 2, back);
  GrTransformPoints(t, true, 2, back);
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(back[i][c], points[i][c], 1e-5f * 40);
  }
}

TEST_F(GrTransform, InvertGivesTheInverseTimesTheSavedMatrix) {
  const uint32_t t = GR_TRANSFORM_WORLD;
  const float v[3] = {1, 2, 3}, s[3] = {2, 1, 1};
  GrTransformTranslate(t, v);
  struct Case {
    const char *name;
    bool uneven;
  } cases[] = {{"rigid", false}, {"non-uniform", true}};
  // The cases chain: Invert pops the save point and leaves its result current, which the next case
  // takes as B. In the first, X = B x R, so X^-1 x B is R^-1, a turn by -0.3.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GrMatrix b = *GrTransformGetMatrix(t);
    GrTransformPush(t);
    GrTransformRotate(t, 0.3f, Z_AXIS);
    // With scale 2 on one axis, transposing the 3x3 part no longer inverts it.
    if (c.uneven)
      GrTransformScale(t, s);
    GrMatrix x = *GrTransformGetMatrix(t);
    GrTransformInvert(t);
    // X^-1 x B, after B: undoing X from the result leaves B.
    GrMatrix result = *GrTransformGetMatrix(t);
    ExpectNear(Product(x, result), b, 1e-5f);
  }
}

TEST_F(GrTransform, PerspectiveMatchesAnIndependentComputation) {
  if (!PythonAvailable())
    GTEST_SKIP() << PYTHON;
  struct Case {
    float fov, far, aspect;
    EGrPerspectiveType type;
  } cases[] = {
      {1.308997f, 48000, 2.0f, GR_PERSPECTIVE_DIAGONAL},  // aspect clamped for the height
      {1.308997f, 48000, 1.6f, GR_PERSPECTIVE_DIAGONAL},
      {1.0f, 1000, 1.25f, GR_PERSPECTIVE_HORIZONTAL},
      {0.8f, 500, 0.75f, GR_PERSPECTIVE_VERTICAL},
  };
  std::string input;
  for (const Case &c : cases) {
    char line[128];
    // Nine significant digits identify a float exactly, so the script starts from the same values.
    snprintf(line, sizeof(line), "%.9g %.9g %.9g %u\n", c.fov, c.far, c.aspect, c.type);
    input += line;
  }
  // Third case: t = 1000 x tan(0.5) = 546.3 is the half width at the far plane and 546.3 / 1.25 =
  // 437.0 the half height, so the scales are 1 / 546.3 and 1 / 437.0.
  std::vector<std::string> lines = PythonRun(R"(
import math, sys
for line in sys.stdin:
    fov, far, aspect, kind = line.split()
    fov, far, aspect, kind = float(fov), float(far), float(aspect), int(kind)
    t = far * math.tan(fov / 2)
    if kind == 0:
        a = min(aspect, 1.777778)
        h = t / math.sqrt(a * a + 1); w = h * aspect
    elif kind == 1:
        w = t; h = w / aspect
    else:
        h = t; w = h * aspect
    # 2 / (r - l), 2 / (t - b), 1 / far; near-plane depth of a point at far / 1024
    print(2 / (2 * w), 2 / (2 * h), 1 / far)
)",
                                             input);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    double p00, p11, p22;
    ASSERT_EQ(sscanf(lines[i].c_str(), "%lf %lf %lf", &p00, &p11, &p22), 3);
    // The perspective multiplies onto the current matrix, so without this the previous case's
    // scales would stay in it.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, c.fov, c.far, c.aspect, c.type);
    const GrMatrix *p = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    ExpectRelative(p->m[0][0], p00, "p00");
    ExpectRelative(p->m[1][1], p11, "p11");
    ExpectRelative(p->m[2][2], p22, "p22");
    EXPECT_EQ(p->flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    float tangents[2];
    GrTransformGetFovTangents(tangents);
    // P22 / P00 is the half width over the far distance: 0.5463 in the third case.
    ExpectRelative(tangents[0], p22 / p00, "x tangent");

    // The back end's form puts the near plane at depth 0 and the far one at 1.
    float m[16];
    GrTransformPerspectiveTo4x4(m, p);
    for (float z : {c.far / 1024, c.far}) {
      // Row-vector product for a point on the view axis, where x and y are 0 and their rows add
      // nothing.
      float clipZ = z * m[10] + m[14], w = z * m[11] + m[15];
      EXPECT_NEAR(clipZ / w, z == c.far ? 1.0f : 0.0f, 1e-5f);
    }
  }
}

TEST_F(GrTransform, ConvertFovMatchesAnIndependentComputation) {
  if (!PythonAvailable())
    GTEST_SKIP() << PYTHON;
  const float fov = 1.1f, aspect = 1.6f;
  // The angle and aspect are repeated in the script and must match the constants above. Example,
  // vertical to horizontal: tan(0.55) x 1.6 = 0.981, whose arctangent doubled is 1.55.
  std::vector<std::string> lines = PythonRun(R"(
import math
fov, a = 1.1, 1.6
d = math.sqrt(a * a + 1)
half = {0: d, 1: a, 2: 1}  # extent of each measure for a unit height
for f in range(3):
    for t in range(3):
        print(2 * math.atan(math.tan(fov / 2) * half[t] / half[f]))
)");
  ASSERT_EQ(lines.size(), 9u);
  for (uint32_t f = 0; f < 3; ++f) {
    for (uint32_t t = 0; t < 3; ++t) {
      double want = std::stod(lines[f * 3 + t]);
      ExpectRelative(GrTransformConvertFov(fov, aspect, (EGrPerspectiveType)f,
                                           (EGrPerspectiveType)t),
                     want, "fov");
    }
  }
}

TEST_F(GrTransform, ScreenPointsLieOnARayFromTheEye) {
  // The view looks along +z from z = 30, so world z minus 30 is the view depth: 4096 / 1024 = 4 on
  // the near plane, 4096 on the far one.
  const float eye[3] = {10, 20, 30}, target[3] = {10, 20, 130}, up[3] = {0, 1, 0};
  const float far = 4096;
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, far, 1.5f, GR_PERSPECTIVE_VERTICAL);
  float nearPoint[3], farPoint[3], dir[3];
  GrTransformScreenToWorld(nearPoint, 0, 0, false);
  GrTransformScreenToWorld(farPoint, 0, 0, true);
  EXPECT_NEAR(nearPoint[2] - eye[2], far / 1024, 1e-3f);
  EXPECT_NEAR(farPoint[2] - eye[2], far, 1e-2f);
  GrTransformScreenToWorld(nearPoint, 0.5f, -0.25f, false);
  GrTransformScreenToWorld(farPoint, 0.5f, -0.25f, true);
  GrTransformScreenToDirection(dir, 0.5f, -0.25f);
  for (int i = 0; i < 3; ++i) {
    // Both points sit on the direction's line through the eye.
    float k = (farPoint[2] - eye[2]) / dir[2];
    EXPECT_NEAR(farPoint[i], eye[i] + k * dir[i], 2.0f) << i;  // fast root: ~1/256
    // On one ray the near offset is 1/1024 of the far one, the ratio of the two plane distances.
    EXPECT_NEAR((nearPoint[i] - eye[i]) * 1024, farPoint[i] - eye[i], 1e-2f) << i;
  }
}

}  // namespace
