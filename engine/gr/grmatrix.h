// Affine 3x4 matrices with a word of classification flags.
//
// Rows {m00, m01, m02, tx}, {m10, m11, m12, ty}, {m20, m21, m22, tz}; points
// are column vectors, so a point p maps to (row_i . p) + t_i and A x B
// applies B first. The flags say what the 3x3 part may do, so that callers
// can pick a cheap inverse or skip work without looking at the numbers.
// Combining matrices ORs their flags; only stripping clears them.
#pragma once

#include <cstdint>

constexpr uint32_t GR_MATRIX_ROTATION = 1;
constexpr uint32_t GR_MATRIX_SCALE = 2;
constexpr uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 4;
constexpr uint32_t GR_MATRIX_SHEAR = 8;
constexpr uint32_t GR_MATRIX_ORTHOGRAPHIC = 16;

// Parts that GrMatrixStrip removes.
constexpr uint32_t GR_MATRIX_STRIP_TRANSLATION = 1;
constexpr uint32_t GR_MATRIX_STRIP_ROTATION = 2;
constexpr uint32_t GR_MATRIX_STRIP_SCALE = 4;

struct GrMatrix {
  float m[3][4];
  uint32_t flags;
};

//-----------------------------------------------------------------------------
// Construction

// Identity, flags 0.
void GrMatrixIdentity(GrMatrix *m);
void GrMatrixCopy(GrMatrix *dst, const GrMatrix *src);
// A view matrix: rows normalise(up x dir), normalise(dir x row0) and dir
// (a unit vector); the translation moves eye to the origin.
void GrMatrixLookAt(GrMatrix *out, const float eye[3], const float dir[3], const float up[3]);
// The frame of a ray: z along dir (need not be unit), x = up x z and
// y = z x x, all normalised; a transformed point's z is its distance along
// the ray from origin.
void GrMatrixLookAlong(GrMatrix *out, const float origin[3], const float dir[3],
                       const float up[3]);
// A 2D texture matrix from u = {a, b, t} and v = {a, b, t}; flags worked out
// from the numbers.
void GrMatrixFromTexRows(GrMatrix *out, const float u[3], const float v[3]);
// Rows of four floats copied; flags worked out from the 3x3 part.
void GrMatrixFromRows(GrMatrix *out, const float r0[4], const float r1[4], const float r2[4]);

//-----------------------------------------------------------------------------
// Products. The output may be one of the inputs.

// out = a x b; flags a | b. Returns out.
GrMatrix *GrMatrixMultiply(GrMatrix *out, const GrMatrix *a, const GrMatrix *b);
// out = R x m, R the affine matrix with rows r0 to r2; flags m | extraFlags.
void GrMatrixMultiplyRowsLeft(GrMatrix *out, const float r0[4], const float r1[4],
                              const float r2[4], uint32_t extraFlags, const GrMatrix *m);
// out = m x R; flags m | extraFlags.
void GrMatrixMultiplyRowsRight(GrMatrix *out, const GrMatrix *m, const float r0[4],
                               const float r1[4], const float r2[4], uint32_t extraFlags);
// out = T(p) x m: p added to the translation.
void GrMatrixPreTranslate(GrMatrix *out, const GrMatrix *m, const float p[3]);
// out = m x T(p): the translation grows by m's 3x3 applied to p.
void GrMatrixPostTranslate(GrMatrix *out, const GrMatrix *m, const float p[3]);

//-----------------------------------------------------------------------------
// Inverses and queries

// In place inverse of a rotation with uniform scale and translation; a
// matrix flagged with non-uniform scale or shear asserts.
void GrMatrixInvertUniform(GrMatrix *m);
// In place general inverse; a singular matrix (|determinant| at most 1e-8)
// becomes all zeros. Flags unchanged.
void GrMatrixInverse(GrMatrix *m);
// Removes GR_MATRIX_STRIP_* parts in place.
void GrMatrixStrip(GrMatrix *m, uint32_t what);
// 1 without GR_MATRIX_SCALE, else the length of row 0 (of the longest row
// with non-uniform scale), by the fast square root.
float GrMatrixGetMaxScale(const GrMatrix *m);

// out = m applied to the point (with translation) or the direction.
void GrMatrixTransformPoint(float out[3], const GrMatrix *m, const float p[3]);
void GrMatrixTransformVector(float out[3], const GrMatrix *m, const float v[3]);
// The inverse of a matrix without non-uniform scale applied to a point or a
// direction, without inverting the matrix.
void GrMatrixInverseTransformPoint(float out[3], const GrMatrix *m, const float p[3]);
void GrMatrixInverseTransformVector(float out[3], const GrMatrix *m, const float v[3]);
