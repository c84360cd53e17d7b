// The cloth step: Verlet integration at a fixed 30 Hz, then relaxation
// passes of distance constraints, colliders and re-pinned locked vertices.
// No square roots in the inner loops: constraints use a first-order
// approximation around the rest length and colliders a fast reciprocal.
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grcloth_internal.h"

namespace {

constexpr uint32_t CLOTH_KEY = HandleKey("grgm");
// What is left of a step after rounding: 0.02 s frames leave 7e-9 s where
// exact time leaves none, and that must not cost a step.
constexpr float STEP_SLACK = 1e-6f;
// A jump of the anchor bone beyond 40 units is a teleport, not motion.
constexpr float TELEPORT_DISTANCE_SQ = 1600.0f;

// A collider in the space the cloth is simulated in.
struct PlacedCollider {
  uint32_t type;
  float c[3];
  float axis[3];
  float radius;
};
TArray<PlacedCollider> s_placed{8};

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void ScaleRestLengths(CGrCloth *cloth, float factor) {
  for (uint32_t L = 0; L < cloth->m_numLodLevels; ++L) {
    TArray<ClothConstraint> &constraints = cloth->m_cps[L].constraints;
    for (uint32_t c = 0; c < constraints.Count(); ++c)
      constraints[c].restLength *= factor;
  }
}

void Relax(ClothVector *p, const TArray<ClothConstraint> &constraints) {
  for (uint32_t c = 0; c < constraints.Count(); ++c) {
    const ClothConstraint &con = constraints[c];
    float *a = p[con.index[0]].v, *b = p[con.index[1]].v;
    const float L = con.restLength;
    float delta[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float S = Dot(delta, delta) + L * L;
    float recipS = S, recip2L = 2.0f * L;
    MathRecip(&recipS);
    MathRecip(&recip2L);
    float w = 2.0f * L * recipS;
    if (w > 1.0f)
      w = 1.0f;
    float k = 0.5f * w * (S * recip2L - L);
    for (int i = 0; i < 3; ++i) {
      a[i] += k * delta[i];
      b[i] -= k * delta[i];
    }
  }
}

// Moves p radially out to radius R from the centre (sphere) or the axis
// point (cylinder); r is p's offset from it.
void PushOut(float p[3], const float origin[3], const float r[3], float R) {
  float r2 = Dot(r, r);
  float s = R / ((r2 + R * R) / (2.0f * R) + 1e-8f);
  for (int i = 0; i < 3; ++i)
    p[i] = origin[i] + r[i] * s;
}

// False for a collider of no known type: the step ends there.
bool Collide(ClothVector *positions, uint32_t first, uint32_t count,
             const PlacedCollider &col) {
  const float R = col.radius;
  for (uint32_t k = first; k < count; ++k) {
    float *p = positions[k].v;
    switch (col.type) {
      case GR_CLOTH_COLLIDER_CYLINDER: {
        float v[3] = {p[0] - col.c[0], p[1] - col.c[1], p[2] - col.c[2]};
        float t = Dot(col.axis, v);
        if (t < 0.0f)
          break;
        float r[3] = {v[0] - t * col.axis[0], v[1] - t * col.axis[1], v[2] - t * col.axis[2]};
        if (Dot(r, r) < R * R) {
          float onAxis[3] = {col.c[0] + t * col.axis[0], col.c[1] + t * col.axis[1],
                             col.c[2] + t * col.axis[2]};
          PushOut(p, onAxis, r, R);
        }
        break;
      }
      case GR_CLOTH_COLLIDER_PLANE: {
        float plane = Dot(col.axis, col.c), here = Dot(col.axis, p);
        if (here < plane) {
          for (int i = 0; i < 3; ++i)
            p[i] += (plane - here) * col.axis[i];
        }
        break;
      }
      case GR_CLOTH_COLLIDER_SPHERE: {
        float v[3] = {p[0] - col.c[0], p[1] - col.c[1], p[2] - col.c[2]};
        if (Dot(v, v) < R * R)
          PushOut(p, col.c, v, R);
        break;
      }
      default:
        ASSERT_ALWAYS("No valid case for switch variable 'curr->type'");
        return false;
    }
  }
  return true;
}

// 1 / sqrt(x) from the exponent trick and one Newton step tuned for it.
float FastRecipSqrt(float x) {
  float y = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(x)) >> 1);
  return y * (1.47f - 0.47f * x * y * y);
}

void ComputeNormals(CGrCloth *cloth) {
  ASSERT_MSG(cloth->m_normals.Count() == cloth->m_normalsPrev.Count(), "a.Count() == b.Count()");
  std::swap(cloth->m_normals, cloth->m_normalsPrev);
  TArray<ClothVector> &normals = cloth->m_normals;
  normals.ZeroRange(0, normals.Count());
  const TArray<uint16_t> &ib = cloth->m_ib[cloth->m_lodLevel];
  const ClothVector *p = cloth->m_cps[cloth->m_lodLevel].positions.Ptr();
  // The back triangles of a double-sided cloth share the front normals.
  const uint32_t count = cloth->m_doubleSided ? ib.Count() / 2 : ib.Count();
  for (uint32_t t = 0; t + 2 < count; t += 3) {
    const uint16_t i0 = ib[t], i1 = ib[t + 1], i2 = ib[t + 2];
    float e1[3], e2[3], n[3];
    for (int i = 0; i < 3; ++i) {
      e1[i] = p[i1].v[i] - p[i0].v[i];
      e2[i] = p[i2].v[i] - p[i0].v[i];
    }
    MathCross3(n, e1, e2);
    for (uint16_t k : {i0, i1, i2}) {
      for (int i = 0; i < 3; ++i)
        normals[k].v[i] += n[i];
    }
  }
  if (!(cloth->m_flags & GR_CLOTH_NORMALIZE_NORMALS))
    return;
  for (uint32_t k = 0; k < normals.Count(); ++k) {
    float *n = normals[k].v;
    float s = FastRecipSqrt(Dot(n, n));
    for (int i = 0; i < 3; ++i)
      n[i] *= s;
  }
}

// The box of the positions, taken into the anchor bone's space.
void SetBounds(CGrCloth *cloth) {
  const ClothLevel &level = cloth->m_cps[cloth->m_lodLevel];
  float lo[3], hi[3];
  memcpy(lo, level.positions[0].v, sizeof lo);
  memcpy(hi, lo, sizeof hi);
  for (uint32_t k = 1; k < level.GetPositionCount(); ++k) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::fmin(lo[i], level.positions[k].v[i]);
      hi[i] = std::fmax(hi[i], level.positions[k].v[i]);
    }
  }
  // A rotated box is bounded by all eight of its corners, not by two; a
  // non-uniformly scaled anchor needs the general inverse.
  GrMatrix inverse = cloth->m_anchor;
  const bool general = inverse.flags & GR_MATRIX_NON_UNIFORM_SCALE;
  if (general)
    GrMatrixInverse(&inverse);
  float min[3], max[3];
  for (uint32_t corner = 0; corner < 8; ++corner) {
    float p[3] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                  (corner & 4) ? hi[2] : lo[2]};
    float q[3];
    if (general)
      GrMatrixTransformPoint(q, &inverse, p);
    else
      GrMatrixInverseTransformPoint(q, &cloth->m_anchor, p);
    for (int i = 0; i < 3; ++i) {
      min[i] = corner ? std::fmin(min[i], q[i]) : q[i];
      max[i] = corner ? std::fmax(max[i], q[i]) : q[i];
    }
  }
  // A cloth blown up to infinities has no box; the bounds take nothing else
  // past their limit either.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(min[i]) || !std::isfinite(max[i])) {
      GrGeometryResetBounds(cloth);
      return;
    }
  }
  GrGeometrySetBounds(cloth, min, max);
}

// Places the colliders for this step; false when one names a bone the model
// lacks.
bool PlaceColliders(CGrCloth *cloth, HGrModel model) {
  s_placed.SetCount(cloth->m_colliders.Count());
  for (uint32_t c = 0; c < cloth->m_colliders.Count(); ++c) {
    const ClothCollider &col = cloth->m_colliders[c];
    const GrMatrix *B = g_clothModelHooks.getTransform(model, col.bone);
    if (!B)
      return false;
    PlacedCollider &placed = s_placed[c];
    placed.type = col.type;
    GrMatrixTransformPoint(placed.c, B, col.center);
    GrMatrixTransformVector(placed.axis, B, col.axis);
    float len = Dot(placed.axis, placed.axis);
    MathRecipSqrt(&len);
    for (float &a : placed.axis)
      a *= len;
    placed.radius = col.radius * GrMatrixGetMaxScale(B);
  }
  return true;
}

void Step(CGrCloth *cloth, uint32_t iterations, HGrModel model, uint32_t submodel,
          const float acceleration[3], float dragTime) {
  const GrClothModelHooks &hooks = g_clothModelHooks;
  cloth->m_diagnosticsId = hooks.getDebugId ? hooks.getDebugId(model) : 0;
  uint32_t groupCount = 0;
  const GrMatrix *groups = hooks.getSubmodelTransforms(model, submodel, &groupCount);
  // Every group index was checked against the cloth's groups at creation.
  if (!groups || groupCount < cloth->m_groupCount) {
    IGrClothFail(cloth, "the model has fewer groups than the cloth");
    return;
  }
  if (!PlaceColliders(cloth, model)) {
    IGrClothFail(cloth, "collider bone");
    return;
  }
  const GrMatrix &A = groups[cloth->m_vertGroups[0]];
  ClothLevel &level = cloth->m_cps[cloth->m_lodLevel];
  const uint32_t n = level.GetPositionCount();
  bool teleport = false;

  if (cloth->m_resetPending) {
    // Both states hold the model-space rest positions: the cloth starts in
    // the model's pose, at rest.
    cloth->m_anchor = cloth->m_previousAnchor = A;
    cloth->m_anchorScale = GrMatrixGetMaxScale(&A);
    if (cloth->m_anchorScale != 1.0f && cloth->m_numLodLevels > 0)
      ScaleRestLengths(cloth, cloth->m_anchorScale);
    for (uint32_t k = 0; k < n; ++k) {
      GrMatrixTransformPoint(level.previousPositions[k].v, &A, level.previousPositions[k].v);
      level.positions[k] = level.previousPositions[k];
    }
    cloth->m_resetPending = 0;
    teleport = true;
  }

  float jump[3];
  for (int i = 0; i < 3; ++i)
    jump[i] = A.m[i][3] - cloth->m_anchor.m[i][3];
  if (Dot(jump, jump) > TELEPORT_DISTANCE_SQ) {
    for (uint32_t k = 0; k < n; ++k) {
      for (int i = 0; i < 3; ++i)
        level.previousPositions[k].v[i] += jump[i];
      level.positions[k] = level.previousPositions[k];
    }
    teleport = true;
  }
  cloth->m_previousAnchor = teleport ? A : cloth->m_anchor;
  cloth->m_anchor = A;

  const float scale = GrMatrixGetMaxScale(&A);
  if (std::fabs(scale - cloth->m_anchorScale) > 1e-8f) {
    ScaleRestLengths(cloth, scale / cloth->m_anchorScale);
    cloth->m_anchorScale = scale;
  }

  // The anchor's velocity over the step, fed back so the cloth trails it.
  float accel[3] = {0.0f, 0.0f, 0.0f};
  if (acceleration)
    memcpy(accel, acceleration, sizeof accel);
  float moved[3];
  for (int i = 0; i < 3; ++i)
    moved[i] = cloth->m_anchor.m[i][3] - cloth->m_previousAnchor.m[i][3];
  float length = Dot(moved, moved);
  MathSqrt(&length);
  if (length > 1e-8f && !teleport) {
    const float drag = dragTime == 0.0f ? 1e-8f : dragTime;
    for (int i = 0; i < 3; ++i)
      accel[i] += -30.0f * moved[i] / drag;
  }

  ASSERT_MSG(cloth->m_vertGroups.Count() >= cloth->m_numLockedVerts,
             "m_vertGroups.Count() >= m_numLockedVerts");
  for (uint32_t k = 0; k < n; ++k) {
    const float *p = level.positions[k].v;
    float *q = level.previousPositions[k].v;
    for (int i = 0; i < 3; ++i)
      q[i] = 2.0f * p[i] - q[i] + accel[i] * (1.0f / 900.0f);
  }
  std::swap(level.positions, level.previousPositions);

  const uint32_t locked = cloth->m_numLockedVerts;
  for (uint32_t k = 0; k < locked; ++k)
    GrMatrixTransformPoint(level.lockedWorld[k].v, &groups[cloth->m_vertGroups[k]],
                           level.lockedRest[k].v);

  ClothVector *p = level.positions.Ptr();
  for (uint32_t pass = 0; pass < iterations; ++pass) {
    Relax(p, level.constraints);
    for (uint32_t c = 0; c < s_placed.Count(); ++c) {
      if (!Collide(p, locked, n, s_placed[c]))
        return;
    }
    if (locked)
      memcpy(p, level.lockedWorld.Ptr(), (size_t)locked * sizeof(ClothVector));
  }
  if (teleport)
    memcpy(level.previousPositions.Ptr(), p, (size_t)n * sizeof(ClothVector));

  SetBounds(cloth);
  ComputeNormals(cloth);
}

}  // namespace

void GrClothSimulate(HGrCloth handle, float dt, uint32_t iterations, HGrModel model,
                     uint32_t submodel, const float acceleration[3], float dragTime) {
  CGrCloth *cloth = GrIdFromHandleAs<CGrCloth>(handle, CLOTH_KEY, DDI_ID_DYNAMIC);
  if (!g_clothEnabled || cloth->m_failed || !g_clothModelHooks.getSubmodelTransforms ||
      !g_clothModelHooks.getTransform)
    return;
  if (dt < 1e-8f && !cloth->m_resetPending)
    return;
  // At most one step per call: after a stall the timer restarts rather than
  // running every step that was missed.
  cloth->m_stepTimer -= dt;
  if (cloth->m_stepTimer > STEP_SLACK)
    return;
  cloth->m_stepTimer += GR_CLOTH_STEP;
  if (cloth->m_stepTimer < 0.0f)
    cloth->m_stepTimer = 0.0f;
  Step(cloth, iterations, model, submodel, acceleration, dragTime);
}
