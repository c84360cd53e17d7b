/*
 * Builds, combines, inverts and applies affine 3x4 matrices. The builders set the flags, either
 * fixed or measured from the numbers, and the products merge them. The cheap paths, such as the
 * uniform inverse and the maximum scale, then choose their arithmetic by flags alone, so numbers
 * written by hand with wrong flags give wrong results without notice. Products and inverses are
 * worked out in a local matrix and stored last, which lets the output be an input.
 */
#include "engine/gr/grmatrix.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

namespace {

// Squared row lengths may stray this far from 1, or from each other, before
// the builders call a matrix scaled.
constexpr float CLASSIFY_TOLERANCE = 0.01f;

// Covers the 3x3 part only; the translation in column 3 does not count as scale.
float RowLengthSq(const GrMatrix &m, int r) {
  return m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
}

// Takes squared lengths, with len2 null for a 2D matrix. Lengths 4 and 4 give GR_MATRIX_SCALE
// alone; 4 and 9 add the non-uniform flag.
uint32_t ClassifyScale(float len0, float len1, const float *len2) {
  bool scaled = std::fabs(len0 - 1.0f) > CLASSIFY_TOLERANCE ||
                std::fabs(len1 - 1.0f) > CLASSIFY_TOLERANCE ||
                (len2 && std::fabs(*len2 - 1.0f) > CLASSIFY_TOLERANCE);
  // Unevenness counts only once some length is away from 1: 0.992 and 1.008 differ by 0.016 but
  // still return 0.
  if (!scaled)
    return 0;
  bool uneven = std::fabs(len0 - len1) > CLASSIFY_TOLERANCE ||
                (len2 && std::fabs(len0 - *len2) > CLASSIFY_TOLERANCE);
  return uneven ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE : GR_MATRIX_SCALE;
}

void Cross(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Exact length and one division, as view matrices need.
void NormalizeExact(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of turning into NaN. This happens when up is parallel to dir
  // and their cross product vanishes.
  if (len == 0.0f)
    return;
  float inv = 1.0f / len;
  v[0] *= inv;
  v[1] *= inv;
  v[2] *= inv;
}

// Rows x, y, z of a rotation and the translation that takes origin to 0.
void SetFrame(GrMatrix *out, const float x[3], const float y[3], const float z[3],
              const float origin[3]) {
  const float *rows[3] = {x, y, z};
  for (int r = 0; r < 3; ++r) {
    out->m[r][0] = rows[r][0];
    out->m[r][1] = rows[r][1];
    out->m[r][2] = rows[r][2];
    // Minus the rotated origin, so that transforming origin itself gives R * origin - R * origin =
    // 0.
    out->m[r][3] = -(rows[r][0] * origin[0] + rows[r][1] * origin[1] + rows[r][2] * origin[2]);
  }
  out->flags = GR_MATRIX_ROTATION;
}

void Product(GrMatrix *out, const float a[3][4], const float b[3][4], uint32_t flags) {
  GrMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    // The missing fourth row is 0 0 0 1, so a's translation enters column 3 only.
    r.m[i][3] += a[i][3];
  }
  r.flags = flags;
  *out = r;
}

// The rows must not lie in out: memcpy does not allow overlap, and an early copy could overwrite a
// row still to be read.
void RowsToMatrix(float out[3][4], const float r0[4], const float r1[4], const float r2[4]) {
  std::memcpy(out[0], r0, sizeof(float) * 4);
  std::memcpy(out[1], r1, sizeof(float) * 4);
  std::memcpy(out[2], r2, sizeof(float) * 4);
}

}  // namespace

//-----------------------------------------------------------------------------
// Construction

void GrMatrixIdentity(GrMatrix *m) {
  std::memset(m, 0, sizeof(*m));
  m->m[0][0] = m->m[1][1] = m->m[2][2] = 1.0f;
}

void GrMatrixCopy(GrMatrix *dst, const GrMatrix *src) {
  *dst = *src;
}

void GrMatrixLookAt(GrMatrix *out, const float eye[3], const float dir[3], const float up[3]) {
  float x[3], y[3], z[3] = {dir[0], dir[1], dir[2]};
  // The cross product is shorter than 1 unless up is perpendicular to dir, hence the normalising.
  // dir itself becomes row 2 as given: a length of 10 would make z ten times the distance.
  Cross(x, up, dir);
  NormalizeExact(x);
  Cross(y, dir, x);
  NormalizeExact(y);
  SetFrame(out, x, y, z, eye);
}

void GrMatrixLookAlong(GrMatrix *out, const float origin[3], const float dir[3],
                       const float up[3]) {
  float x[3], y[3], z[3] = {dir[0], dir[1], dir[2]};
  // z comes first because x and y are built from it, and its unit length makes the transformed z a
  // true distance.
  NormalizeExact(z);
  Cross(x, up, z);
  NormalizeExact(x);
  Cross(y, z, x);
  NormalizeExact(y);
  SetFrame(out, x, y, z, origin);
}

void GrMatrixFromTexRows(GrMatrix *out, const float u[3], const float v[3]) {
  const float r0[4] = {u[0], u[1], 0.0f, u[2]};
  const float r1[4] = {v[0], v[1], 0.0f, v[2]};
  const float r2[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  RowsToMatrix(out->m, r0, r1, r2);
  uint32_t flags = (u[1] != 0.0f || v[0] != 0.0f) ? GR_MATRIX_ROTATION : 0;
  float len0 = u[0] * u[0] + u[1] * u[1];
  float len1 = v[0] * v[0] + v[1] * v[1];
  // Row 2 is a fixed unit row and is left out. Otherwise an even 2D scale of 2, with squared
  // lengths 4 and 4, would look uneven against its 1.
  out->flags = flags | ClassifyScale(len0, len1, nullptr);
}

void GrMatrixFromRows(GrMatrix *out, const float r0[4], const float r1[4], const float r2[4]) {
  RowsToMatrix(out->m, r0, r1, r2);
  uint32_t flags = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The comparison is exact, and a non-zero entry off the diagonal is reported as rotation
      // even where it is a shear.
      if (r != c && out->m[r][c] != 0.0f)
        flags = GR_MATRIX_ROTATION;
    }
  }
  float len2 = RowLengthSq(*out, 2);
  out->flags = flags | ClassifyScale(RowLengthSq(*out, 0), RowLengthSq(*out, 1), &len2);
}

//-----------------------------------------------------------------------------
// Products

GrMatrix *GrMatrixMultiply(GrMatrix *out, const GrMatrix *a, const GrMatrix *b) {
  // The flags are merged without looking at the result: a rotation times its inverse is still
  // flagged as a rotation.
  Product(out, a->m, b->m, a->flags | b->flags);
  return out;
}

void GrMatrixMultiplyRowsLeft(GrMatrix *out, const float r0[4], const float r1[4],
                              const float r2[4], uint32_t extraFlags, const GrMatrix *m) {
  // The copy lets the row pointers point into out. extraFlags is the caller's word on what the
  // rows do and is not checked.
  float rows[3][4];
  RowsToMatrix(rows, r0, r1, r2);
  Product(out, rows, m->m, m->flags | extraFlags);
}

void GrMatrixMultiplyRowsRight(GrMatrix *out, const GrMatrix *m, const float r0[4],
                               const float r1[4], const float r2[4], uint32_t extraFlags) {
  float rows[3][4];
  RowsToMatrix(rows, r0, r1, r2);
  Product(out, m->m, rows, m->flags | extraFlags);
}

void GrMatrixPreTranslate(GrMatrix *out, const GrMatrix *m, const float p[3]) {
  *out = *m;
  for (int r = 0; r < 3; ++r)
    out->m[r][3] += p[r];
}

void GrMatrixPostTranslate(GrMatrix *out, const GrMatrix *m, const float p[3]) {
  *out = *m;
  // Only column 3 is written and only columns 0 to 2 are read, so out may be m.
  for (int r = 0; r < 3; ++r)
    out->m[r][3] += m->m[r][0] * p[0] + m->m[r][1] * p[1] + m->m[r][2] * p[2];
}

//-----------------------------------------------------------------------------
// Inverses and queries

void GrMatrixInvertUniform(GrMatrix *m) {
  ASSERT(!(m->flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
  // For a rotation scaled by s, the inverse is the transpose divided by s squared, and row 0
  // stands for all rows. With scale 2 the squared length is 4, and an entry of 2 becomes 0.5. Row
  // 0 must not be zero, since this divides by its length.
  float s2 = RowLengthSq(*m, 0);
  GrMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      r.m[i][j] = m->m[j][i] / s2;
  }
  for (int i = 0; i < 3; ++i)
    r.m[i][3] = -(r.m[i][0] * m->m[0][3] + r.m[i][1] * m->m[1][3] + r.m[i][2] * m->m[2][3]);
  r.flags = m->flags;
  *m = r;
}

void GrMatrixInverse(GrMatrix *m) {
  const float(*a)[4] = m->m;
  float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  // Expansion along row 0. The limit below is absolute, so small scales count as singular too: a
  // uniform 0.002 has determinant 8e-9 and inverts to zeros.
  float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  GrMatrix r;
  r.flags = m->flags;
  // A mirrored transform has a negative determinant and is as invertible as
  // any other: only a determinant near zero means the matrix is singular.
  if (std::fabs(det) <= 1e-8f) {
    std::memset(r.m, 0, sizeof(r.m));
    *m = r;
    return;
  }
  float inv = 1.0f / det;
  // The cofactors go in transposed: those of row 0 fill column 0.
  r.m[0][0] = c00 * inv;
  r.m[1][0] = c01 * inv;
  r.m[2][0] = c02 * inv;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
  // The inverse translation needs the finished 3x3 part, so it comes last.
  for (int i = 0; i < 3; ++i)
    r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
  *m = r;
}

void GrMatrixStrip(GrMatrix *m, uint32_t what) {
  if (what & GR_MATRIX_STRIP_ROTATION) {
    // These ones remain when scale is stripped as well, which leaves an identity 3x3. Otherwise
    // each row's length takes its place, always positive, so a mirrored axis loses its sign.
    float len[3] = {1.0f, 1.0f, 1.0f};
    if (!(what & GR_MATRIX_STRIP_SCALE)) {
      // Keep the per-axis scale on the diagonal.
      for (int r = 0; r < 3; ++r) {
        len[r] = RowLengthSq(*m, r);
        MathSqrt(&len[r]);
      }
    }
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        m->m[r][c] = r == c ? len[r] : 0.0f;
    }
  } else if (what & GR_MATRIX_STRIP_SCALE) {
    // Each row is divided by its own length and keeps its direction, so rotation and mirroring
    // survive.
    for (int r = 0; r < 3; ++r) {
      float k = RowLengthSq(*m, r);
      MathRecipSqrt(&k);
      for (int c = 0; c < 3; ++c)
        m->m[r][c] *= k;
    }
  }
  if (what & GR_MATRIX_STRIP_TRANSLATION)
    m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
  if (what & GR_MATRIX_STRIP_SCALE)
    m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
  if (what & GR_MATRIX_STRIP_ROTATION)
    m->flags &= ~GR_MATRIX_ROTATION;
}

float GrMatrixGetMaxScale(const GrMatrix *m) {
  if (!(m->flags & GR_MATRIX_SCALE))
    return 1.0f;
  // Squared lengths are compared and one root is taken at the end. Without the non-uniform flag,
  // row 0 stands for all three.
  float len = RowLengthSq(*m, 0);
  if (m->flags & GR_MATRIX_NON_UNIFORM_SCALE) {
    for (int r = 1; r < 3; ++r) {
      float l = RowLengthSq(*m, r);
      if (l > len)
        len = l;
    }
  }
  MathSqrt(&len);
  return len;
}

void GrMatrixTransformPoint(float out[3], const GrMatrix *m, const float p[3]) {
  // Copied first so that out may be the same array as p.
  float x = p[0], y = p[1], z = p[2];
  for (int r = 0; r < 3; ++r)
    out[r] = m->m[r][0] * x + m->m[r][1] * y + m->m[r][2] * z + m->m[r][3];
}

void GrMatrixTransformVector(float out[3], const GrMatrix *m, const float v[3]) {
  float x = v[0], y = v[1], z = v[2];
  for (int r = 0; r < 3; ++r)
    out[r] = m->m[r][0] * x + m->m[r][1] * y + m->m[r][2] * z;
}

void GrMatrixInverseTransformVector(float out[3], const GrMatrix *m, const float v[3]) {
  ASSERT(!(m->flags & GR_MATRIX_NON_UNIFORM_SCALE));
  float x = v[0], y = v[1], z = v[2];
  // Goes down the columns, which multiplies by the transpose. Without scale that is already the
  // inverse and no division is needed.
  for (int c = 0; c < 3; ++c)
    out[c] = m->m[0][c] * x + m->m[1][c] * y + m->m[2][c] * z;
  if (m->flags & GR_MATRIX_SCALE) {
    // The transposed 3x3 of a uniformly scaled rotation is s^2 times its inverse.
    float s2 = m->m[0][0] * m->m[0][0] + m->m[1][0] * m->m[1][0] + m->m[2][0] * m->m[2][0];
    for (int c = 0; c < 3; ++c)
      out[c] /= s2;
  }
}

void GrMatrixInverseTransformPoint(float out[3], const GrMatrix *m, const float p[3]) {
  // Translation is applied last going forward, so it is undone first. With scale 2 and offset 4,
  // 10 becomes 6, the transpose makes it 12, and dividing by 4 gives 3; indeed 2 * 3 + 4 = 10.
  float d[3] = {p[0] - m->m[0][3], p[1] - m->m[1][3], p[2] - m->m[2][3]};
  GrMatrixInverseTransformVector(out, m, d);
}
