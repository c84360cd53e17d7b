// Transform stacks: projection, view, world, texture and perturbation, each
// a stack of matrices with save points. Operations append a matrix rather
// than overwrite the current one, so popping a save point is free. The
// projection's inverse is kept in step on a sixth stack, so that screen
// positions turn into world positions without inverting a matrix.
//
// Threads: the drawing thread only; the stacks are unlocked global state.
#pragma once

#include <cstdint>

#include "engine/gr/grmatrix.h"

constexpr uint32_t GR_TRANSFORMS = 5;
enum : uint32_t {
  GR_TRANSFORM_PROJECTION = 0,
  GR_TRANSFORM_VIEW = 1,
  GR_TRANSFORM_WORLD = 2,
  GR_TRANSFORM_TEXTURE = 3,
  GR_TRANSFORM_PERTURB = 4,  // 2x2 bump-environment matrix in m00, m01, m10, m11
};

enum EGrPerspectiveType : uint32_t {
  GR_PERSPECTIVE_DIAGONAL = 0,
  GR_PERSPECTIVE_HORIZONTAL = 1,
  GR_PERSPECTIVE_VERTICAL = 2,
};

// Rectangles are {left, bottom, right, top}.

//-----------------------------------------------------------------------------
// Stack operations

void GrTransformPush(uint32_t transform);
// Drops popCount save points and returns to the matrix the oldest of them saved.
void GrTransformPop(uint32_t transform, uint32_t popCount);
// A push followed by a pop of n: n = 1 returns to the newest save point's
// matrix and keeps the save point.
void GrTransformRevert(uint32_t transform, uint32_t n);
void GrTransformLoadIdentity(uint32_t transform);
// The world transform's loader: neither the kept inverse nor the snapshot
// follows it.
void GrTransformLoad(uint32_t transform, const GrMatrix *matrix);
const GrMatrix *GrTransformGetMatrix(uint32_t transform);
// Removes GR_MATRIX_STRIP_* parts of the current matrix.
void GrTransformStrip(uint32_t transform, uint32_t parts);

//-----------------------------------------------------------------------------
// Matrix operations: each makes current x Op the current matrix.

void GrTransformMultiply(uint32_t transform, const float r0[4], const float r1[4],
                         const float r2[4]);
void GrTransformTranslate(uint32_t transform, const float v[3]);
void GrTransformScale(uint32_t transform, const float s[3]);
void GrTransformScaleUniform(uint32_t transform, float s);
void GrTransformScaleTranslate(uint32_t transform, const float s[3], const float v[3]);
// angle in radians about a unit axis.
void GrTransformRotate(uint32_t transform, float angle, const float axis[3]);
void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3],
                       const float up[3]);
// Perspective with linear depth: a view point maps to (x', y', z / far).
void GrTransformPerspectiveRect(uint32_t transform, const float rect[4], float far);
void GrTransformOrthoRect(uint32_t transform, const float rect[4], float far);
// Maps rectangle from onto rectangle to, scaled by factor and shifted by
// offset; with depth the shift grows with depth, so that it survives the
// perspective divide.
void GrTransformRemapRect(uint32_t transform, const float from[4], const float to[4],
                          const float offset[2], const float factor[2], bool depth);
void GrTransformMultiplyInverseView(uint32_t transform);
// After Push, Load(X), Invert the transform holds X^-1 x B, B the matrix
// saved by the save point; Invert pops that save point.
void GrTransformInvert(uint32_t transform);

//-----------------------------------------------------------------------------
// Projections from a field of view

void GrTransformPerspective(uint32_t transform, float fov, float far, float aspect,
                            EGrPerspectiveType type);
// The aspect of the default device's back buffer (1 without one).
void GrTransformPerspectiveScreen(uint32_t transform, float fov, float far,
                                  EGrPerspectiveType type);
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType from,
                            EGrPerspectiveType to);
// (P22 / P00, P22 / P11) of the current projection.
void GrTransformGetFovTangents(float out[2]);
// The back end's 4x4 row-vector forms of a 3x4 projection.
void GrTransformPerspectiveTo4x4(float out[16], const GrMatrix *projection);
void GrTransformOrthoTo4x4(float out[16], const GrMatrix *projection);

//-----------------------------------------------------------------------------
// Queries

// In place, by the current matrix or (inverse) its inverse.
void GrTransformPoints(uint32_t transform, bool inverse, uint32_t count, float (*points)[3]);
void GrTransformVectors(uint32_t transform, bool inverse, uint32_t count, float (*vectors)[3]);
// Row vectors of four by the 4x4 form of the current projection.
void GrTransformProjectVectors(uint32_t count, float (*vectors)[4]);
// x and y in device coordinates (-1 to 1, y up): the world point under them
// on the near plane, or on the far plane when far is set.
void GrTransformScreenToWorld(float out[3], float x, float y, bool far);
// The unit world direction under (x, y).
void GrTransformScreenToDirection(float out[3], float x, float y);
