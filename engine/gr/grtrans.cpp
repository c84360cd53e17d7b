/*
 * Keeps a matrix stack per transform and builds the operations that change its top matrix. Most
 * operations form a 3x4 matrix and let Apply push its product with the current one; save points
 * record only a matrix index, so popping and reverting just move indices back. For the projection,
 * Apply also pushes the matching inverse on a separate stack, which the screen-to-world queries
 * read instead of inverting. The stacks are file-wide state without a lock. Points are columns: a
 * matrix's fourth column is its translation, and the bottom row is implied.
 */
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_internal.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"

namespace {

constexpr uint32_t PUSH_COUNT = 30;
constexpr uint32_t MATRIX_COUNT = 96;
// The sixth stack: the projection's inverse.
constexpr uint32_t INVERSE_PROJECTION = GR_TRANSFORMS;

// Above 16:9 the diagonal field of view stops widening the height.
constexpr float MAX_DIAGONAL_ASPECT = 1.777778f;

// The current matrix is at m_matrixIndex. m_push holds the matrix index at each save up to
// m_pushIndex; entry 0 is the base and cannot be popped, so 29 saves can nest.
struct GrTransformStack {
  uint32_t m_push[PUSH_COUNT];
  uint32_t m_pushIndex;
  GrMatrix m_matrix[MATRIX_COUNT];
  uint32_t m_matrixIndex;
};

GrTransformStack s_stacks[GR_TRANSFORMS + 1];

// Every stack starts at an identity with no save point.
struct StackInit {
  StackInit() {
    for (GrTransformStack &s : s_stacks) {
      s.m_push[0] = 0;
      s.m_pushIndex = 0;
      s.m_matrixIndex = 0;
      GrMatrixIdentity(&s.m_matrix[0]);
    }
  }
} s_stackInit;

GrMatrix &Current(GrTransformStack &s) {
  return s.m_matrix[s.m_matrixIndex];
}

GrMatrix *NextSlot(GrTransformStack &s) {
  ++s.m_matrixIndex;
  ASSERT(s.m_matrixIndex != MATRIX_COUNT);
  return &s.m_matrix[s.m_matrixIndex];
}

// m may refer to the current slot: the reference is bound before the index moves, and the write
// goes one slot higher.
void PushMatrix(GrTransformStack &s, const GrMatrix &m) {
  *NextSlot(s) = m;
}

// Whether the current matrix was added after the newest save point and may
// be changed in place.
bool Changeable(const GrTransformStack &s) {
  return s.m_matrixIndex != s.m_push[s.m_pushIndex];
}

void Touch(uint32_t transform) {
  if (transform == GR_TRANSFORM_PROJECTION || transform == GR_TRANSFORM_VIEW)
    GrTransformDropSnapshot();
}

GrMatrix FromRows(const float r0[4], const float r1[4], const float r2[4], uint32_t flags) {
  GrMatrix m;
  std::memcpy(m.m[0], r0, 16);
  std::memcpy(m.m[1], r1, 16);
  std::memcpy(m.m[2], r2, 16);
  m.flags = flags;
  return m;
}

// Pushes current x op and, for the projection, opInverse x kept inverse.
void Apply(uint32_t transform, const GrMatrix &op, const GrMatrix &opInverse) {
  GrTransformStack &s = s_stacks[transform];
  GrMatrix product;
  GrMatrixMultiply(&product, &Current(s), &op);
  PushMatrix(s, product);
  // The inverse of a x b is b inverse x a inverse, so the op's inverse goes on the left. Other
  // transforms ignore opInverse, so callers may pass an identity for them.
  if (transform == GR_TRANSFORM_PROJECTION) {
    GrTransformStack &inv = s_stacks[INVERSE_PROJECTION];
    GrMatrixMultiply(&product, &opInverse, &Current(inv));
    PushMatrix(inv, product);
  }
  Touch(transform);
}

// The inverse of a rotation plus translation, written out.
GrMatrix RigidInverse(const GrMatrix &m) {
  // The transposed rotation undoes the rotation, and the translation is turned by it and negated.
  // This holds only for perpendicular rows of unit length. Rows {0, -1, 0, 5} and {1, 0, 0, 0}
  // send the origin to (5, 0, 0); the inverse's second row, {-1, 0, 0, 5}, brings that back to y =
  // 0.
  GrMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m.m[j][i];
    r.m[i][3] = -(m.m[0][i] * m.m[0][3] + m.m[1][i] * m.m[1][3] + m.m[2][i] * m.m[2][3]);
  }
  r.flags = m.flags;
  return r;
}

GrMatrix Diagonal(float x, float y, float z, uint32_t flags) {
  GrMatrix m;
  GrMatrixIdentity(&m);
  m.m[0][0] = x;
  m.m[1][1] = y;
  m.m[2][2] = z;
  m.flags = flags;
  return m;
}

// Scales that differ by less than about 0.01 count as uniform: (1, 1, 1.005) gives 0.000025 and
// passes, (1, 1, 1.02) gives 0.0004 and does not. x against z needs no test, being the sum of the
// other two differences.
uint32_t ScaleFlags(const float s[3]) {
  float dxy = s[0] - s[1], dyz = s[1] - s[2];
  return dxy * dxy + dyz * dyz >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE
                                           : GR_MATRIX_SCALE;
}

void CheckScale(const float s[3]) {
  ASSERT_MSG(s[0] > 0, "scale.x > 0");
  ASSERT_MSG(s[1] > 0, "scale.y > 0");
  ASSERT_MSG(s[2] > 0, "scale.z > 0");
}

void CheckInvertibleScale(const float s[3]) {
  ASSERT_MSG(s[0] != 0, "scale.x");
  ASSERT_MSG(s[1] != 0, "scale.y");
  ASSERT_MSG(s[2] != 0, "scale.z");
}

void Normalize(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
}

// out must not be a or b, whose components are still read after out[0] is written.
void Cross(float out[3], const float a[3], const float b[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Saving copies no matrix. It makes the current one unchangeable, so the next operation has to
// write to another slot.
void StackPush(GrTransformStack &s) {
  ++s.m_pushIndex;
  ASSERT_MSG(s.m_pushIndex != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
  s.m_push[s.m_pushIndex] = s.m_matrixIndex;
}

// Returns to the matrix that was current at the oldest of the popCount saves dropped. With a save
// at matrix 3 above the base and matrix 5 current, popping one leaves matrix 3 current and only
// the base entry.
void StackPop(GrTransformStack &s, uint32_t popCount) {
  ASSERT(popCount);
  ASSERT_MSG(s.m_pushIndex >= popCount, "m_pushIndex >= popCount");
  s.m_pushIndex -= popCount;
  s.m_matrixIndex = s.m_push[s.m_pushIndex + 1];
}

// Unlike a pop, this keeps the save point it returns to, so n = 1 undoes just the changes since
// the newest save. n may be m_pushIndex + 1, which goes back to the base.
void StackRevert(GrTransformStack &s, uint32_t n) {
  ASSERT_MSG(n, "popCount");
  ASSERT_MSG(s.m_pushIndex + 1 >= n, "m_pushIndex >= popCount");
  s.m_pushIndex = s.m_pushIndex + 1 - n;
  s.m_matrixIndex = s.m_push[s.m_pushIndex];
}

// A load replaces everything since the newest save, so it takes the slot just after the saved
// matrix, whatever the current index. Repeated loads reuse that slot, and the saved matrix
// survives for the pop.
GrMatrix *StackLoadSlot(GrTransformStack &s) {
  uint32_t index = s.m_push[s.m_pushIndex] + 1;
  ASSERT_MSG(index != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
  s.m_matrixIndex = index;
  return &s.m_matrix[index];
}

// A saved matrix is copied to a new slot first, since stripping it in place would alter what a pop
// returns to.
void StackStrip(GrTransformStack &s, uint32_t parts) {
  if (!Changeable(s))
    PushMatrix(s, Current(s));
  GrMatrixStrip(&Current(s), parts);
}

}  // namespace

const GrMatrix *GrTransformGetInverseProjection() {
  return &Current(s_stacks[INVERSE_PROJECTION]);
}

// Counts the slots from the current one to the end, the current one included: 96 on a fresh stack,
// which has room for 95 pushes.
uint32_t GrTransformGetMatrixSpan(uint32_t transform) {
  ASSERT(transform < GR_TRANSFORMS);
  return MATRIX_COUNT - s_stacks[transform].m_matrixIndex;
}

//-----------------------------------------------------------------------------
// Stack operations

void GrTransformPush(uint32_t transform) {
  ASSERT(transform < GR_TRANSFORMS);
  StackPush(s_stacks[transform]);
  if (transform == GR_TRANSFORM_PROJECTION)
    StackPush(s_stacks[INVERSE_PROJECTION]);
  Touch(transform);
}

void GrTransformPop(uint32_t transform, uint32_t popCount) {
  ASSERT(transform < GR_TRANSFORMS);
  StackPop(s_stacks[transform], popCount);
  if (transform == GR_TRANSFORM_PROJECTION)
    StackPop(s_stacks[INVERSE_PROJECTION], popCount);
  Touch(transform);
}

void GrTransformRevert(uint32_t transform, uint32_t n) {
  ASSERT(transform < GR_TRANSFORMS);
  StackRevert(s_stacks[transform], n);
  if (transform == GR_TRANSFORM_PROJECTION)
    StackRevert(s_stacks[INVERSE_PROJECTION], n);
  Touch(transform);
}

void GrTransformLoadIdentity(uint32_t transform) {
  ASSERT(transform < GR_TRANSFORMS);
  GrMatrixIdentity(StackLoadSlot(s_stacks[transform]));
  if (transform == GR_TRANSFORM_PROJECTION)
    GrMatrixIdentity(StackLoadSlot(s_stacks[INVERSE_PROJECTION]));
  Touch(transform);
}

void GrTransformLoad(uint32_t transform, const GrMatrix *matrix) {
  ASSERT(transform < GR_TRANSFORMS);
  *StackLoadSlot(s_stacks[transform]) = *matrix;
}

const GrMatrix *GrTransformGetMatrix(uint32_t transform) {
  ASSERT(transform < GR_TRANSFORMS);
  return &Current(s_stacks[transform]);
}

void GrTransformStrip(uint32_t transform, uint32_t parts) {
  ASSERT(transform < GR_TRANSFORMS);
  StackStrip(s_stacks[transform], parts);
  if (transform == GR_TRANSFORM_PROJECTION)
    StackStrip(s_stacks[INVERSE_PROJECTION], parts);
  Touch(transform);
}

//-----------------------------------------------------------------------------
// Matrix operations

void GrTransformMultiply(uint32_t transform, const float r0[4], const float r1[4],
                         const float r2[4]) {
  // The op is marked and inverted as a rotation plus translation, so the 3x3 part of the rows must
  // be orthonormal.
  ASSERT(transform < GR_TRANSFORMS);
  GrMatrix op = FromRows(r0, r1, r2, GR_MATRIX_ROTATION);
  Apply(transform, op, RigidInverse(op));
}

// Right after a save a new matrix is pushed, so that the saved one stays intact; otherwise a run
// of translations shares one slot. On the inverse the shift is negated and goes on the other side.
void GrTransformTranslate(uint32_t transform, const float v[3]) {
  ASSERT(transform < GR_TRANSFORMS);
  GrTransformStack &s = s_stacks[transform];
  const float minus[3] = {-v[0], -v[1], -v[2]};
  if (Changeable(s)) {
    // Nothing saved this matrix: translate it in place.
    GrMatrixPostTranslate(&Current(s), &Current(s), v);
    if (transform == GR_TRANSFORM_PROJECTION) {
      GrMatrix &inv = Current(s_stacks[INVERSE_PROJECTION]);
      GrMatrixPreTranslate(&inv, &inv, minus);
    }
    Touch(transform);
    return;
  }
  GrMatrix op, opInverse;
  GrMatrixIdentity(&op);
  GrMatrixIdentity(&opInverse);
  for (int r = 0; r < 3; ++r) {
    op.m[r][3] = v[r];
    opInverse.m[r][3] = minus[r];
  }
  Apply(transform, op, opInverse);
}

void GrTransformScale(uint32_t transform, const float s[3]) {
  ASSERT(transform < GR_TRANSFORMS);
  ASSERT(transform != GR_TRANSFORM_VIEW);
  // Texture and perturb scales may be zero or negative; here the others must be positive.
  if (transform != GR_TRANSFORM_TEXTURE && transform != GR_TRANSFORM_PERTURB)
    CheckScale(s);
  uint32_t flags = ScaleFlags(s);
  GrMatrix inverse = Diagonal(1, 1, 1, flags);
  if (transform == GR_TRANSFORM_PROJECTION) {
    CheckInvertibleScale(s);
    inverse = Diagonal(1.0f / s[0], 1.0f / s[1], 1.0f / s[2], flags);
  }
  Apply(transform, Diagonal(s[0], s[1], s[2], flags), inverse);
}

void GrTransformScaleUniform(uint32_t transform, float s) {
  ASSERT(transform < GR_TRANSFORMS);
  ASSERT(transform != GR_TRANSFORM_VIEW);
  if (transform != GR_TRANSFORM_TEXTURE) {
    ASSERT_MSG(s > 0, "scale > 0");
    ASSERT_MSG(s < 10000.0f, "scale < 10000.0f");
  }
  GrMatrix inverse = Diagonal(1, 1, 1, GR_MATRIX_SCALE);
  if (transform == GR_TRANSFORM_PROJECTION) {
    ASSERT_MSG(s != 0, "scale");
    float r = 1.0f / s;
    inverse = Diagonal(r, r, r, GR_MATRIX_SCALE);
  }
  Apply(transform, Diagonal(s, s, s, GR_MATRIX_SCALE), inverse);
}

void GrTransformScaleTranslate(uint32_t transform, const float s[3], const float v[3]) {
  ASSERT(transform < GR_TRANSFORMS);
  ASSERT(transform != GR_TRANSFORM_VIEW);
  if (transform != GR_TRANSFORM_TEXTURE)
    CheckScale(s);
  uint32_t flags = ScaleFlags(s);
  GrMatrix op = Diagonal(s[0], s[1], s[2], flags);
  GrMatrix inverse = Diagonal(1, 1, 1, flags);
  for (int r = 0; r < 3; ++r)
    op.m[r][3] = v[r];
  if (transform == GR_TRANSFORM_PROJECTION) {
    CheckInvertibleScale(s);
    // x becomes s * x + v, so going back gives x / s - v / s: with s = 2 and v = 6, 1 goes to 8,
    // and 8 / 2 - 3 is 1 again.
    for (int r = 0; r < 3; ++r) {
      inverse.m[r][r] = 1.0f / s[r];
      inverse.m[r][3] = -v[r] / s[r];
    }
  }
  Apply(transform, op, inverse);
}

void GrTransformRotate(uint32_t transform, float angle, const float axis[3]) {
  float magSq = Dot(axis, axis);
  ASSERT(fabs(magSq - 1.0f) < 0.02f);
  float c = std::cos(angle), s = std::sin(angle), C = 1.0f - c;
  float x = axis[0], y = axis[1], z = axis[2];
  // For a quarter turn about z the rows are {0, 1, 0}, {-1, 0, 0} and {0, 0, 1}, so (1, 0, 0) goes
  // to (0, -1, 0).
  const float r0[4] = {c + C * x * x, C * x * y + s * z, C * x * z - s * y, 0};
  const float r1[4] = {C * x * y - s * z, c + C * y * y, C * y * z + s * x, 0};
  const float r2[4] = {C * x * z + s * y, C * y * z - s * x, c + C * z * z, 0};
  GrMatrix op = FromRows(r0, r1, r2, GR_MATRIX_ROTATION);
  Apply(transform, op, RigidInverse(op));
}

void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3],
                       const float up[3]) {
  float upMag = std::sqrt(Dot(up, up));
  ASSERT(fabs(upMag - 1.0f) < 0.01f);
  // Forward points to the target, right is up x forward, and up is rebuilt from those two because
  // the given one need not be perpendicular. The eye must differ from the target, and up must not
  // be parallel to the line of sight, or Normalize divides by zero.
  float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]}, r[3], u[3];
  Normalize(f);
  Cross(r, up, f);
  Normalize(r);
  Cross(u, f, r);
  Normalize(u);
  // The dot products move the eye to the origin. For an eye at (0, 0, -5) looking at the origin
  // the last one is 5, so the target lands at depth 5.
  const float r0[4] = {r[0], r[1], r[2], -Dot(r, eye)};
  const float r1[4] = {u[0], u[1], u[2], -Dot(u, eye)};
  const float r2[4] = {f[0], f[1], f[2], -Dot(f, eye)};
  GrMatrix op = FromRows(r0, r1, r2, GR_MATRIX_ROTATION);
  Apply(transform, op, RigidInverse(op));
}

// The rectangle lies at distance far. The matrix does not divide: it gives z / far, and x and y
// that reach -1 and 1 at the edges once divided by that. With rect {-4, -3, 4, 3} and far 8, (2,
// 0, 4) on the right edge gives x 0.5 and depth 0.5.
void GrTransformPerspectiveRect(uint32_t transform, const float rect[4], float far) {
  ASSERT(transform != GR_TRANSFORM_VIEW);
  float l = rect[0], b = rect[1], r = rect[2], t = rect[3];
  const float r0[4] = {2 / (r - l), 0, -(r + l) / (far * (r - l)), 0};
  const float r1[4] = {0, 2 / (t - b), -(t + b) / (far * (t - b)), 0};
  const float r2[4] = {0, 0, 1 / far, 0};
  uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
  // An off-centre rectangle shifts x and y in proportion to z, which is a shear.
  if (r0[2] != 0 || r1[2] != 0)
    flags |= GR_MATRIX_SHEAR;
  const float i0[4] = {(r - l) / 2, 0, (r + l) / 2, 0};
  const float i1[4] = {0, (t - b) / 2, (t + b) / 2, 0};
  const float i2[4] = {0, 0, far, 0};
  Apply(transform, FromRows(r0, r1, r2, flags), FromRows(i0, i1, i2, flags));
}

void GrTransformOrthoRect(uint32_t transform, const float rect[4], float far) {
  float l = rect[0], b = rect[1], r = rect[2], t = rect[3];
  // The shift is in the fourth column, so x and y do not depend on depth. Left 0 and right 800
  // give x / 400 - 1.
  const float r0[4] = {2 / (r - l), 0, 0, -(r + l) / (r - l)};
  const float r1[4] = {0, 2 / (t - b), 0, -(t + b) / (t - b)};
  const float r2[4] = {0, 0, 1 / far, 0};
  const uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHOGRAPHIC;
  const float i0[4] = {(r - l) / 2, 0, 0, (r + l) / 2};
  const float i1[4] = {0, (t - b) / 2, 0, (t + b) / 2};
  const float i2[4] = {0, 0, far, 0};
  Apply(transform, FromRows(r0, r1, r2, flags), FromRows(i0, i1, i2, flags));
}

void GrTransformRemapRect(uint32_t transform, const float from[4], const float to[4],
                          const float offset[2], const float factor[2], bool depth) {
  ASSERT(transform != GR_TRANSFORM_VIEW);
  // from must have width and height, which are divided by. Going from {-1, -1, 1, 1} to {0, 0, 1,
  // 1} with factor 1 and no offset gives sx = tx = 0.5, so -1 goes to 0 and 1 to 1.
  float sx = factor[0] * (to[2] - to[0]) / (from[2] - from[0]);
  float sy = factor[1] * (to[3] - to[1]) / (from[3] - from[1]);
  float tx = ((to[0] + to[2]) - (from[0] + from[2])) / 2 + offset[0];
  float ty = ((to[1] + to[3]) - (from[1] + from[3])) / 2 + offset[1];
  uint32_t flags = 0;
  if (sx != 1 || sy != 1)
    flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
  // With depth the shift sits in the z column.
  int column = depth ? 2 : 3;
  // Multiplied by z, the shift stays the same on screen at every distance once x and y are divided
  // by depth.
  if (depth && (tx != 0 || ty != 0))
    flags |= GR_MATRIX_SHEAR;
  GrMatrix op = Diagonal(sx, sy, 1, flags), inverse = Diagonal(1 / sx, 1 / sy, 1, flags);
  op.m[0][column] = tx;
  op.m[1][column] = ty;
  inverse.m[0][column] = -tx / sx;
  inverse.m[1][column] = -ty / sy;
  Apply(transform, op, inverse);
}

// The uniform inversion is used whatever the view's flags say, so the view must have no shear or
// non-uniform scale. For the projection, the view itself serves as the op's inverse.
void GrTransformMultiplyInverseView(uint32_t transform) {
  GrMatrix view = Current(s_stacks[GR_TRANSFORM_VIEW]);
  GrMatrix inverse = view;
  GrMatrixInvertUniform(&inverse);
  Apply(transform, inverse, view);
}

// Replaces the current matrix M by M inverse x the matrix of the newest save and uses up that
// save, so a push must have come before or StackPop asserts.
void GrTransformInvert(uint32_t transform) {
  ASSERT(transform < GR_TRANSFORMS);
  GrTransformStack &s = s_stacks[transform];
  // These are copies because the push after the pop may overwrite the slot M was in.
  GrMatrix m = Current(s), inverse = m;
  if (transform == GR_TRANSFORM_PROJECTION)
    inverse = Current(s_stacks[INVERSE_PROJECTION]);
  else if (m.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
    GrMatrixInverse(&inverse);
  else
    GrMatrixInvertUniform(&inverse);

  StackPop(s, 1);
  GrMatrix product;
  GrMatrixMultiply(&product, &inverse, &Current(s));
  PushMatrix(s, product);
  if (transform == GR_TRANSFORM_PROJECTION) {
    GrTransformStack &inv = s_stacks[INVERSE_PROJECTION];
    StackPop(inv, 1);
    GrMatrixMultiply(&product, &m, &Current(inv));
    PushMatrix(inv, product);
  }
  Touch(transform);
}

//-----------------------------------------------------------------------------
// Projections from a field of view

void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect,
                            EGrPerspectiveType type) {
  float w, h, tangent = far * std::tan(fov / 2);
  switch (type) {
    case GR_PERSPECTIVE_DIAGONAL: {
      // tangent is half the diagonal. At 4:3 the root is 5 / 3, so h is 0.6 and w 0.8 of it. Only
      // h uses the capped aspect; w takes the real one, so wider screens gain width without
      // stretching the image.
      float a = std::fmin(aspect, MAX_DIAGONAL_ASPECT);
      h = tangent / std::sqrt(a * a + 1);
      w = h * aspect;
      break;
    }
    case GR_PERSPECTIVE_HORIZONTAL:
      w = tangent;
      h = w / aspect;
      break;
    case GR_PERSPECTIVE_VERTICAL:
      h = tangent;
      w = h * aspect;
      break;
    DEFAULT_FATAL(EGrPerspectiveType);
  }
  const float rect[4] = {-w, -h, w, h};
  GrTransformPerspectiveRect(transform, rect, far);
}

void GrTransformPerspectiveScreen(uint32_t transform, float fov, float far,
                                  EGrPerspectiveType type) {
  // Square when there is no device or when its width or height is zero, which would spoil the
  // ratio.
  float aspect = 1.0f;
  if (GrDeviceExists()) {
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    if (width && height)
      aspect = (float)width / (float)height;
  }
  GrTransformPerspective(transform, fov, far, aspect, type);
}

float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from,
                            EGrPerspectiveType to) {
  if (from == to)
    return fov;
  // With half the height as 1, half the width is aspect and half the diagonal is this root. p and
  // q are the extents for from and to, and the tangents of the half angles share their ratio. At
  // aspect 4 / 3, 90 degrees vertical gives 2 * atan(4 / 3), about 106 degrees horizontal.
  float diagonal = std::sqrt(aspect * aspect + 1), p = 0, q = 0;
  switch (from * 3 + to) {
    case GR_PERSPECTIVE_DIAGONAL * 3 + GR_PERSPECTIVE_HORIZONTAL: p = diagonal, q = aspect; break;
    case GR_PERSPECTIVE_DIAGONAL * 3 + GR_PERSPECTIVE_VERTICAL: p = diagonal, q = 1; break;
    case GR_PERSPECTIVE_HORIZONTAL * 3 + GR_PERSPECTIVE_DIAGONAL: p = aspect, q = diagonal; break;
    case GR_PERSPECTIVE_HORIZONTAL * 3 + GR_PERSPECTIVE_VERTICAL: p = aspect, q = 1; break;
    case GR_PERSPECTIVE_VERTICAL * 3 + GR_PERSPECTIVE_DIAGONAL: p = 1, q = diagonal; break;
    case GR_PERSPECTIVE_VERTICAL * 3 + GR_PERSPECTIVE_HORIZONTAL: p = 1, q = aspect; break;
    DEFAULT_FATAL(EGrPerspectiveType);
  }
  return 2 * std::atan2(q, p / std::tan(fov / 2));
}

void GrTransformGetFovTangents(float out[2]) {
  const GrMatrix &p = Current(s_stacks[GR_TRANSFORM_PROJECTION]);
  // For a centred perspective this is the tangent of half the horizontal angle: half width 4 at
  // far 8 gives 0.125 / 0.25 = 0.5.
  out[0] = p.m[2][2] / p.m[0][0];
  out[1] = p.m[2][2] / p.m[1][1];
}

void GrTransformOrthoTo4x4(float out[16], const GrMatrix *p) {
  // Row-vector form: column c of the 4x4 is row c of the 3x4.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c)
      out[4 * r + c] = p->m[c][r];
    out[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

void GrTransformPerspectiveTo4x4(float out[16], const GrMatrix *p) {
  // Depth from the near plane at far / 1024 (0) to the far plane (1); w is
  // the view depth.
  const float k = 1024.0f / 1023.0f;
  // Calling the projected depth z / far d, the third column gives k * (d - 1 / 1024) and w is d.
  // At d = 1 / 1024 that is 0, and at d = 1 it is k * 1023 / 1024 = 1.
  for (int r = 0; r < 4; ++r) {
    out[4 * r + 0] = p->m[0][r];
    out[4 * r + 1] = p->m[1][r];
    out[4 * r + 2] = k * (r == 3 ? p->m[2][3] - 1.0f / 1024.0f : p->m[2][r]);
    out[4 * r + 3] = p->m[2][r];
  }
  float p22 = p->m[2][2];
  // A common factor on all sixteen entries cancels in the division by w, and this one turns w from
  // z / far into z.
  if (p22 != 1.0f) {
    ASSERT_MSG(p22 != 0, "m[2][3]");
    for (int i = 0; i < 16; ++i)
      out[i] /= p22;
    out[4 * 2 + 3] = 1.0f;
  }
  // w may depend on z alone, so the projection's third row must be zero except for m[2][2].
  ASSERT_MSG(out[0 * 4 + 3] == 0, "m[0][3] == 0");
  ASSERT_MSG(out[1 * 4 + 3] == 0, "m[1][3] == 0");
  ASSERT_MSG(out[2 * 4 + 3] == 1, "m[2][3] == 1");
  ASSERT_MSG(out[3 * 4 + 3] == 0, "m[3][3] == 0");
}

//-----------------------------------------------------------------------------
// Queries

void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, float (*points)[3]) {
  ASSERT(transform < GR_TRANSFORMS);
  const GrMatrix *m = GrTransformGetMatrix(transform);
  for (uint32_t i = 0; i < count; ++i) {
    if (!inverse)
      GrMatrixTransformPoint(points[i], m, points[i]);
    else if (transform == GR_TRANSFORM_PROJECTION)
      GrMatrixTransformPoint(points[i], GrTransformGetInverseProjection(), points[i]);
    else
      GrMatrixInverseTransformPoint(points[i], m, points[i]);
  }
}

void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, float (*vectors)[3]) {
  ASSERT(transform < GR_TRANSFORMS);
  const GrMatrix *m = GrTransformGetMatrix(transform);
  for (uint32_t i = 0; i < count; ++i) {
    if (!inverse)
      GrMatrixTransformVector(vectors[i], m, vectors[i]);
    else if (transform == GR_TRANSFORM_PROJECTION)
      GrMatrixTransformVector(vectors[i], GrTransformGetInverseProjection(), vectors[i]);
    else
      GrMatrixInverseTransformVector(vectors[i], m, vectors[i]);
  }
}

void GrTransformProjectVectors(uint32_t count, float (*vectors)[4]) {
  float m[16];
  GrTransformPerspectiveTo4x4(m, GrTransformGetMatrix(GR_TRANSFORM_PROJECTION));
  for (uint32_t i = 0; i < count; ++i) {
    float v[4];
    // The copy keeps all four inputs while the outputs overwrite them. The result is not divided
    // by w.
    std::memcpy(v, vectors[i], sizeof(v));
    for (int c = 0; c < 4; ++c)
      vectors[i][c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
  }
}

void GrTransformScreenToWorld(float out[3], float x, float y, bool far) {
  // Projected depth is the distance over far, so 1 is the far plane and 1 / 1024 the near plane of
  // GrTransformPerspectiveTo4x4. x and y are multiplied by it because the projection leaves them
  // undivided.
  float u = far ? 1.0f : 1.0f / 1024.0f;
  const float clip[3] = {u * x, u * y, u};
  float view[3];
  GrMatrixTransformPoint(view, GrTransformGetInverseProjection(), clip);
  GrMatrixInverseTransformPoint(out, GrTransformGetMatrix(GR_TRANSFORM_VIEW), view);
}

void GrTransformScreenToDirection(float out[3], float x, float y) {
  const float clip[3] = {x, y, 1};
  float view[3];
  // Transforming as a vector leaves out translation, so the eye's position has no effect on the
  // direction.
  GrMatrixTransformVector(view, GrTransformGetInverseProjection(), clip);
  GrMatrixInverseTransformVector(out, GrTransformGetMatrix(GR_TRANSFORM_VIEW), view);
  float k = Dot(out, out);
  MathRecipSqrt(&k);
  out[0] *= k;
  out[1] *= k;
  out[2] *= k;
}
