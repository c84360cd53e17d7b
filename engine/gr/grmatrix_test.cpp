/*
 * Tests the matrix functions by round trips, by points worked out by hand and by comparing two
 * routes to the same result. Rows and RotateZ build the inputs with flags chosen by the test, so
 * flags can be checked apart from the numbers. Where the code takes fast square roots, expected
 * values either go through the same root functions or get a tolerance. Refused inputs are checked
 * with death tests that look for the flag's name in the output.
 */
#include "engine/gr/grmatrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/math.h"

namespace {

// Stores the flags as given, unlike GrMatrixFromRows, so a test can pair numbers with flags that
// do not describe them.
GrMatrix Rows(const float r0[4], const float r1[4], const float r2[4], uint32_t flags) {
  GrMatrix m;
  for (int c = 0; c < 4; ++c) {
    m.m[0][c] = r0[c];
    m.m[1][c] = r1[c];
    m.m[2][c] = r2[c];
  }
  m.flags = flags;
  return m;
}

// Turns (1, 0, 0) towards +y and scales z as well, which keeps the scale uniform as
// GrMatrixInvertUniform requires.
GrMatrix RotateZ(float angle, float scale, float tx, float ty, float tz) {
  float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
  const float r0[4] = {c, -s, 0, tx}, r1[4] = {s, c, 0, ty}, r2[4] = {0, 0, scale, tz};
  return Rows(r0, r1, r2, GR_MATRIX_ROTATION | (scale != 1.0f ? GR_MATRIX_SCALE : 0));
}

// Column 3 must be zero too, since r == c never holds there. Flags are not looked at.
void ExpectIdentity(const GrMatrix &m, float tolerance) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, tolerance) << "m[" << r << "][" << c << "]";
  }
}

TEST(GrMatrix, InversesUndoTheirMatrix) {
  // The shear matrix is upper triangular, so its determinant is 1 * 2 * 3 = 6; the mirrored one
  // has -2.
  const float shear0[4] = {1, 0.5f, 0, 1}, shear1[4] = {0, 2, 0.25f, -2}, shear2[4] = {0, 0, 3, 5};
  const float mirror0[4] = {-2, 0, 0, 3}, mirror1[4] = {0, 1, 0, 4}, mirror2[4] = {0, 0, 1, 0};
  struct Case {
    const char *name;
    GrMatrix m;
    bool uniform;  // GrMatrixInvertUniform applies too
  } cases[] = {
      {"rotation 90 scale 2 translation (4, 0, 0)", RotateZ(1.5707964f, 2, 4, 0, 0), true},
      {"rotation 30 translation", RotateZ(0.5235988f, 1, -7, 2, 9), true},
      {"shear", Rows(shear0, shear1, shear2, GR_MATRIX_SHEAR), false},
      // A mirror has a negative determinant and an inverse all the same.
      {"mirrored x", Rows(mirror0, mirror1, mirror2, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GrMatrix inv = c.m, product;
    GrMatrixInverse(&inv);
    EXPECT_EQ(inv.flags, c.m.flags);
    // The product goes into a third matrix, so c.m and inv are unchanged for the opposite order
    // and for the uniform inverse.
    ExpectIdentity(*GrMatrixMultiply(&product, &c.m, &inv), 1e-5f);
    ExpectIdentity(*GrMatrixMultiply(&product, &inv, &c.m), 1e-5f);
    if (c.uniform) {
      GrMatrix uni = c.m;
      GrMatrixInvertUniform(&uni);
      ExpectIdentity(*GrMatrixMultiply(&product, &c.m, &uni), 1e-5f);
    }
  }
}

// Row 1 is twice row 0 in the 3x3 part, so the determinant is 1 * 4 + 2 * -2 + 3 * 0 = 0. The
// translation has to be cleared as well, while the flags stay.
TEST(GrMatrix, SingularMatrixInvertsToZero) {
  const float r0[4] = {1, 2, 3, 4}, r1[4] = {2, 4, 6, 5}, r2[4] = {0, 0, 1, 6};
  GrMatrix m = Rows(r0, r1, r2, GR_MATRIX_SHEAR);
  GrMatrixInverse(&m);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(m.m[r][c], 0.0f);
  }
  EXPECT_EQ(m.flags, (uint32_t)GR_MATRIX_SHEAR);
}

// The numbers are an identity throughout, so the flags alone trigger the assertion. Each
// EXPECT_DEATH runs its call in a child process, which leaves m intact for the next one.
TEST(GrMatrixDeathTest, UniformInverseRefusesShearAndUnevenScale) {
  GrMatrix m;
  GrMatrixIdentity(&m);
  m.flags = GR_MATRIX_SHEAR;
  EXPECT_DEATH(GrMatrixInvertUniform(&m), "GR_MATRIX_SHEAR");
  m.flags = GR_MATRIX_NON_UNIFORM_SCALE;
  EXPECT_DEATH(GrMatrixInvertUniform(&m), "GR_MATRIX_NON_UNIFORM_SCALE");
}

TEST(GrMatrix, ProductAppliesRightOperandFirstAndOrsFlags) {
  GrMatrix scale, rot, out;
  const float s0[4] = {2, 0, 0, 0}, s1[4] = {0, 3, 0, 0}, s2[4] = {0, 0, 4, 0};
  scale = Rows(s0, s1, s2, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
  rot = RotateZ(1.5707964f, 1, 1, 0, 0);
  // In the opposite order the point below would scale to (2, 0, 0), turn to (0, 2, 0) and end at
  // (1, 2, 0), so the expected values tell the two orders apart.
  GrMatrixMultiply(&out, &scale, &rot);
  EXPECT_EQ(out.flags, (uint32_t)(GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE));
  // (1, 0, 0) rotates to (0, 1, 0), moves to (1, 1, 0), scales to (2, 3, 0).
  const float p[3] = {1, 0, 0};
  float q[3];
  GrMatrixTransformPoint(q, &out, p);
  EXPECT_NEAR(q[0], 2, 1e-6f);
  EXPECT_NEAR(q[1], 3, 1e-6f);
  EXPECT_NEAR(q[2], 0, 1e-6f);

  // The row forms and the translations agree with the full product.
  GrMatrix viaRows, t, viaTranslate, direct;
  GrMatrixMultiplyRowsRight(&viaRows, &scale, rot.m[0], rot.m[1], rot.m[2], GR_MATRIX_ROTATION);
  GrMatrixMultiplyRowsLeft(&direct, s0, s1, s2, GR_MATRIX_SCALE, &rot);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Exact equality is fair here, as the row forms go through the same product arithmetic.
      EXPECT_EQ(viaRows.m[r][c], out.m[r][c]);
      EXPECT_EQ(direct.m[r][c], out.m[r][c]);
    }
  }
  // Only GR_MATRIX_SCALE was passed, so the non-uniform flag is absent although the rows scale by
  // 2, 3 and 4: extra flags are taken as given.
  EXPECT_EQ(direct.flags, (uint32_t)(GR_MATRIX_ROTATION | GR_MATRIX_SCALE));
  const float v[3] = {1, 2, 3};
  GrMatrixIdentity(&t);
  t.m[0][3] = v[0], t.m[1][3] = v[1], t.m[2][3] = v[2];
  // Moving before out is applied sends the offset through its 3x3 part: (1, 2, 3) turns and scales
  // to (-4, 3, 12), and adding out's own (2, 0, 0) gives (-2, 3, 12).
  GrMatrixPostTranslate(&viaTranslate, &out, v);
  GrMatrixMultiply(&direct, &out, &t);
  for (int r = 0; r < 3; ++r)
    EXPECT_FLOAT_EQ(viaTranslate.m[r][3], direct.m[r][3]);
  // Moving afterwards just adds the offset: (2, 0, 0) becomes (3, 2, 3).
  GrMatrixPreTranslate(&viaTranslate, &out, v);
  GrMatrixMultiply(&direct, &t, &out);
  for (int r = 0; r < 3; ++r)
    EXPECT_FLOAT_EQ(viaTranslate.m[r][3], direct.m[r][3]);
  EXPECT_EQ(viaTranslate.flags, out.flags);
}

TEST(GrMatrix, StripKeepsWhatIsNotStripped) {
  const float s0[4] = {2, 0, 0, 5}, s1[4] = {0, 3, 0, 6}, s2[4] = {0, 0, 4, 7};
  GrMatrix scale = Rows(s0, s1, s2, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR);
  GrMatrix rot = RotateZ(0.7f, 1, 0, 0, 0), m;
  // Scale is applied after the rotation, so each row of m is a unit row times 2, 3 or 4, and the
  // row lengths are the scales that stripping must find.
  GrMatrixMultiply(&m, &scale, &rot);

  GrMatrix noRotation = m;
  GrMatrixStrip(&noRotation, GR_MATRIX_STRIP_ROTATION);
  // Squared lengths, run through MathSqrt so that the expected values carry the same rounding as
  // the code under test.
  float len[3] = {4, 9, 16};
  for (int r = 0; r < 3; ++r) {
    MathSqrt(&len[r]);
    EXPECT_NEAR(noRotation.m[r][r], len[r], 1e-5f);
    EXPECT_EQ(noRotation.m[r][3], s0[3] + r);
  }
  EXPECT_EQ(noRotation.m[0][1], 0.0f);
  EXPECT_EQ(noRotation.flags, (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR));

  GrMatrix noScale = m;
  GrMatrixStrip(&noScale, GR_MATRIX_STRIP_SCALE | GR_MATRIX_STRIP_TRANSLATION);
  for (int r = 0; r < 3; ++r) {
    float l = noScale.m[r][0] * noScale.m[r][0] + noScale.m[r][1] * noScale.m[r][1] +
              noScale.m[r][2] * noScale.m[r][2];
    EXPECT_NEAR(l, 1.0f, 0.01f);  // the fast reciprocal root is good to about 1/256
    EXPECT_EQ(noScale.m[r][3], 0.0f);
  }
  EXPECT_EQ(noScale.flags, (uint32_t)(GR_MATRIX_ROTATION | GR_MATRIX_SHEAR));

  GrMatrix bare = m;
  GrMatrixStrip(&bare, GR_MATRIX_STRIP_ROTATION | GR_MATRIX_STRIP_SCALE);
  // Translation and the shear flag were not asked to be stripped, so they are cleared by hand
  // before the identity check.
  bare.m[0][3] = bare.m[1][3] = bare.m[2][3] = 0;
  bare.flags &= ~GR_MATRIX_SHEAR;
  // A tolerance of 0 works because stripping both parts writes plain ones and zeros, with no root
  // involved.
  ExpectIdentity(bare, 0);
  EXPECT_EQ(bare.flags, 0u);
}

TEST(GrMatrix, BuildersClassifyTheirRows) {
  // The third case has squared length 0.990025, which is within 0.01 of 1 and so counts as
  // unscaled. The last one is a shear: its squared lengths 1.25 and 1 differ, and its off-diagonal
  // 0.5 is reported as rotation.
  struct Case {
    float u[3], v[3];
    uint32_t flags;
  } texCases[] = {
      {{2, 0, 0.5f}, {0, 2, 0}, GR_MATRIX_SCALE},
      {{2, 0, 0.5f}, {0, 3, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
      {{0.995f, 0, 0}, {0, 1, 0}, 0},
      {{0, 1, 0}, {-1, 0, 0}, GR_MATRIX_ROTATION},
      {{1, 0.5f, 0}, {0, 1, 0}, GR_MATRIX_ROTATION | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
  };
  for (const Case &c : texCases) {
    SCOPED_TRACE(testing::Message() << c.u[0] << "," << c.u[1] << " " << c.v[0] << "," << c.v[1]);
    GrMatrix m;
    GrMatrixFromTexRows(&m, c.u, c.v);
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.m[0][3], c.u[2]);
    EXPECT_EQ(m.m[2][2], 1.0f);
  }

  // The first case shows that translation is ignored. In the fourth, rows 0 and 1 have unit
  // length, so only the check of row 2 can find the scale.
  struct RowCase {
    float r0[4], r1[4], r2[4];
    uint32_t flags;
  } rowCases[] = {
      {{1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}, 0},
      {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, GR_MATRIX_SCALE},
      {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
      {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE},
      {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, GR_MATRIX_ROTATION},
  };
  for (const RowCase &c : rowCases) {
    GrMatrix m;
    GrMatrixFromRows(&m, c.r0, c.r1, c.r2);
    EXPECT_EQ(m.flags, c.flags) << c.r0[0] << " " << c.r1[1] << " " << c.r2[2];
  }
}

TEST(GrMatrix, MaxScaleFollowsTheFlags) {
  // The expected roots come from MathSqrt itself, so the exact comparison holds even if the fast
  // root is slightly off.
  float four = 4, nine = 9;
  MathSqrt(&four);
  MathSqrt(&nine);
  const float r0[4] = {2, 0, 0, 0}, r1[4] = {0, 3, 0, 0}, r2[4] = {0, 0, 1, 0};
  struct Case {
    uint32_t flags;
    float scale;
  } cases[] = {
      {0, 1.0f},                                         // unflagged scale is ignored
      {GR_MATRIX_SCALE, four},                           // row 0 only
      {GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE, nine},  // longest row
  };
  for (const Case &c : cases) {
    GrMatrix m = Rows(r0, r1, r2, c.flags);
    EXPECT_EQ(GrMatrixGetMaxScale(&m), c.scale) << c.flags;
  }
  GrMatrix id;
  GrMatrixIdentity(&id);
  EXPECT_EQ(GrMatrixGetMaxScale(&id), 1.0f);
}

TEST(GrMatrix, ViewFramesPutTheEyeAtTheOriginLookingDownZ) {
  // dir has unit length, as GrMatrixLookAt requires, but up is not perpendicular to it: up x dir
  // is (-0.6, 0, 0) and has to be normalised to reach -1.
  const float eye[3] = {1, 2, 3}, dir[3] = {0, 0.6f, 0.8f}, up[3] = {0, 0, 1};
  GrMatrix views[2];
  GrMatrixLookAt(&views[0], eye, dir, up);
  // Ten times dir. GrMatrixLookAlong must normalise it, or the point two units ahead would not
  // come out at z = 2.
  const float longDir[3] = {0, 6, 8};
  GrMatrixLookAlong(&views[1], eye, longDir, up);
  for (const GrMatrix &m : views) {
    EXPECT_EQ(m.flags, (uint32_t)GR_MATRIX_ROTATION);
    float o[3], ahead[3];
    GrMatrixTransformPoint(o, &m, eye);
    const float p[3] = {eye[0] + 2 * dir[0], eye[1] + 2 * dir[1], eye[2] + 2 * dir[2]};
    GrMatrixTransformPoint(ahead, &m, p);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(o[i], 0, 1e-5f);
    EXPECT_NEAR(ahead[0], 0, 1e-5f);
    EXPECT_NEAR(ahead[1], 0, 1e-5f);
    EXPECT_NEAR(ahead[2], 2, 1e-5f);
    // Up (0, 0, 1) x dir points along -x in world: row 0 is that axis.
    EXPECT_NEAR(m.m[0][0], -1, 1e-6f);
  }
}

TEST(GrMatrix, InverseTransformsUndoScaledRotations) {
  // The scale of 2.5 takes the branch that divides by the squared scale, 6.25.
  GrMatrix m = RotateZ(0.4f, 2.5f, 1, -2, 3);
  const float p[3] = {0.3f, -4, 7};
  float q[3], back[3];
  GrMatrixTransformPoint(q, &m, p);
  GrMatrixInverseTransformPoint(back, &m, q);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(back[i], p[i], 1e-5f);
  GrMatrixTransformVector(q, &m, p);
  GrMatrixInverseTransformVector(back, &m, q);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(back[i], p[i], 1e-5f);
  // The numbers still describe a uniform scale; the flag alone is enough to be refused. The point
  // version gets there through the assertion in the vector version.
  m.flags |= GR_MATRIX_NON_UNIFORM_SCALE;
  EXPECT_DEATH(GrMatrixInverseTransformPoint(back, &m, q), "GR_MATRIX_NON_UNIFORM_SCALE");
}

}  // namespace
