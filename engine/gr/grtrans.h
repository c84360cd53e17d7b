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

//-----------------------------------------------------------------------------
// Snapshots: the current view and projection frozen, with the frustum's
// planes and corners and the planes of the current occluder quads. Models
// keep the snapshot they were set up with and cull against it; the back end
// names it by its id (type DDI_ID_SNAPSHOT). Planes are {nx, ny, nz, d}, a
// point p lying outside when n.p + d > 0.

class GrTransformSnapshot;

// Built on demand once per change of view or projection; a graphics device
// must exist. No reference is added: a keeper adds its own.
GrTransformSnapshot *GrTransformGetSnapshot();
void GrTransformSnapshotAddRef(GrTransformSnapshot *snapshot);
// The last release gives the id back and keeps the snapshot for reuse.
void GrTransformSnapshotRelease(GrTransformSnapshot *snapshot);
// Five planes per quad of the current snapshot (built if needed), bounding
// what each quad hides from the eye. Quads are four corners each.
void GrTransformSetOccluders(uint32_t count, const float (*quads)[4][3]);
// Planes left, bottom, right, top, far; points the eye (for an orthographic
// projection the centre of the near rectangle) and the far corners
// (-1, -1), (1, -1), (1, 1), (-1, 1).
void GrTransformSnapshotGetFrustum(const GrTransformSnapshot *snapshot, const float (**planes)[4],
                                   const float (**points)[3]);
// What culling needs; occluderPlaneCount is five per quad.
void GrTransformSnapshotGetCull(const GrTransformSnapshot *snapshot, uint32_t *id,
                                const float (**planes)[4], float *viewDepth,
                                uint32_t *occluderPlaneCount, const float (**occluderPlanes)[4]);
const GrMatrix *GrTransformSnapshotGetView(const GrTransformSnapshot *snapshot);
// The last device went: releases the current snapshot and frees the spare
// ones.
void GrTransformFlushSnapshots();

//-----------------------------------------------------------------------------
// Back-end callbacks (slots 38 to 43 of the core callback table). Results
// handed out by address stay valid until the same callback runs again. 4x4
// matrices are 16 floats in row-vector form: rows (m00, m10, m20, 0),
// (m01, m11, m21, 0), (m02, m12, m22, 0), (m03, m13, m23, 1).

void DdiTransformGetCamera(uint32_t snapshotId, float *view, float *projection, float *eye);
// Per transform W of the submodel, the four floats D x W, D the depth row
// (row 2) of projection x view: view-space depth over the far distance.
void DdiTransformGetDepthRows(uint32_t snapshotId, uint32_t modelId, uint32_t submodel,
                              const float **rows);
uint32_t DdiTransformGetModelMatrices(uint32_t modelId, uint32_t submodel,
                                      const GrMatrix **matrices);
void DdiTransformGetModel4x4(uint32_t modelId, uint32_t submodel, uint32_t *count,
                             const float **matrices);
// Twelve floats per transform: the rows without the flags word.
void DdiTransformGetModel3x4(uint32_t modelId, uint32_t submodel, uint32_t *count,
                             const float **matrices);
// For stage i with an index word other than 0xFFFFFFFF, the perturbation
// matrix (word & 0xff) as (m00, m10, m01, m11) at perturb[4i]; other stages
// are left as they are.
void DdiTransformGetPerturb(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                            float *perturb);
// For stage i with an index word other than 0xFFFFFFFF, the texture matrix
// (word & 0xff) as a 4x4 at matrices[16i]: the whole matrix when bit i of
// flags3d is set, else the 2D form with rows (m00, m10, 0, 0),
// (m01, m11, 0, 0), (m03, m13, 1, 0), (0, 0, 0, 1).
void DdiTransformGetTexture(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                            uint32_t flags3d, float *matrices);

//-----------------------------------------------------------------------------
// Seam for the model unit, which installs it at start-up: the matrices the
// callbacks read from a model id. Each looks the id up (asserting on a stale
// one) and gives the array and its count.
struct GrTransformModelHooks {
  const GrMatrix *(*getSubmodelTransforms)(uint32_t modelId, uint32_t submodel, uint32_t *count);
  const GrMatrix *(*getPerturbMatrices)(uint32_t modelId, uint32_t *count);
  const GrMatrix *(*getTextureMatrices)(uint32_t modelId, uint32_t *count);
};
// Returns the previous hooks.
GrTransformModelHooks GrTransformSetModelHooks(const GrTransformModelHooks &hooks);
