// Transform snapshots: the current view and projection frozen for models
// and the back end, built on demand and recycled, and the back end's
// transform callbacks.
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_internal.h"

// Reference-counted and reused: the id is valid from Build to the last release, after which the
// object may come back with different contents and an id assigned afresh. Whoever keeps a pointer
// must therefore hold a reference.
class GrTransformSnapshot : public GrIdObject {
public:
  // Distance between the centres of the near and far planes.
  float m_viewDepth = 0;
  GrMatrix m_view;
  GrMatrix m_projection;
  float m_planes[5][4];
  float m_points[5][3];
  TArray<float> m_occluders{64};  // four floats a plane
  TLink<GrTransformSnapshot> m_spareLink;
};

namespace {

constexpr uint32_t NO_STAGE = 0xFFFFFFFF;

// Owns one reference to the current snapshot and one to each spare. A replaced snapshot that a
// model still holds is in neither place until its last release links it.
struct SnapshotHolder {
  GrTransformSnapshot *m_current = nullptr;
  TList<GrTransformSnapshot> m_spareList;

  // The link's offset is taken from the first snapshot that goes spare:
  // offsetof is not defined for a class with virtual functions.
  void LinkSpare(GrTransformSnapshot *s) {
    if (m_spareList.m_linkOffset == LINK_OFFSET_UNINIT)
      m_spareList.SetLinkOffset((int32_t)((char *)&s->m_spareLink - (char *)s));
    m_spareList.Link(s, LIST_LINK_AFTER, nullptr);
  }
  // Snapshots hold ids: they must go while the id layer still stands.
  ~SnapshotHolder() {
    ASSERT_MSG(!m_current, "!m_current");
    ASSERT_MSG(!m_spareList.Head(), "!m_spareList.Head()");
  }
} s_holder;

// Null until the model unit installs its functions; the callbacks that read models assert this.
GrTransformModelHooks s_modelHooks;

// Each callback's own result buffer: grows to the largest request and is
// never shrunk.
TArray<float> s_depthRows{64};
TArray<float> s_model4x4{256};
TArray<float> s_model3x4{192};

// Index 0 gives the eye of a perspective, the rest the far corners. Depth is z / far, so the far
// plane is at 1, where a divide by depth leaves x and y unchanged.
const float CLIP_POINTS[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
// For an orthographic projection only: a perspective's cross-section shrinks to a point at depth
// 0.
const float NEAR_CORNERS[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
// Point triples (a, b, c) of the perspective frustum's planes.
const int PLANE_POINTS[5][3] = {{1, 4, 0}, {2, 1, 0}, {3, 2, 0}, {4, 3, 0}, {1, 2, 3}};

// Clip space to world space through the kept inverse of the projection.
void ClipToWorld(float out[3], const GrMatrix *view, const float clip[3]) {
  // Undoes the projection first, then the view. The kept inverse belongs to the projection on the
  // stack, so the result is right only while that is also the snapshot's projection, as it is
  // during Build.
  float q[3];
  GrMatrixTransformPoint(q, GrTransformGetInverseProjection(), clip);
  GrMatrixInverseTransformPoint(out, view, q);
}

float Distance(const float a[3], const float b[3]) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void Negate(float plane[4]) {
  for (int i = 0; i < 4; ++i)
    plane[i] = -plane[i];
}

// Fills everything but the occluders. The points must come before the planes and the depth, which
// are computed from them.
void Build(GrTransformSnapshot *s) {
  GrIdObjectAssign(s, DDI_ID_SNAPSHOT);
  s->m_view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
  s->m_projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
  const float(*p)[3] = s->m_points;
  for (int i = 0; i < 5; ++i)
    ClipToWorld(s->m_points[i], &s->m_view, CLIP_POINTS[i]);
  // A perspective's sides meet in the eye, so each goes through point 0 and two neighbouring far
  // corners: left takes (-1, -1), (-1, 1) and the eye.
  if (!(s->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)) {
    for (int i = 0; i < 5; ++i) {
      const int *t = PLANE_POINTS[i];
      MathPlaneThroughPoints(s->m_planes[i], p[t[0]], p[t[1]], p[t[2]]);
    }
  } else {
    // The sides run from the near rectangle to the far one.
    float n[4][3];
    for (int i = 0; i < 4; ++i)
      ClipToWorld(n[i], &s->m_view, NEAR_CORNERS[i]);
    // Here a near corner takes the eye's place. Far corner p[i + 1] lies behind near corner n[i]:
    // the left side uses far corners 1 and 4 and n[3], the one in front of 4.
    MathPlaneThroughPoints(s->m_planes[0], p[1], p[4], n[3]);
    MathPlaneThroughPoints(s->m_planes[1], p[2], p[1], n[0]);
    MathPlaneThroughPoints(s->m_planes[2], p[3], p[2], n[1]);
    MathPlaneThroughPoints(s->m_planes[3], p[4], p[3], n[2]);
    // Goes round the far rectangle in the same sense as the perspective's (1, 2, 3), so the normal
    // points the same way.
    MathPlaneThroughPoints(s->m_planes[4], p[3], p[4], p[1]);
  }
  float centre[3];
  for (int c = 0; c < 3; ++c)
    centre[c] = (p[1][c] + p[2][c] + p[3][c] + p[4][c]) * 0.25f;
  // The near plane lies at 1/1024 of the far distance: a centred perspective with far 4096 has it
  // at 4, which makes the view depth 4092.
  const float nearClip[3] = {0, 0, 1.0f / 1024.0f};
  float nearCentre[3];
  ClipToWorld(nearCentre, &s->m_view, nearClip);
  s->m_viewDepth = Distance(centre, nearCentre);
}

// Transposes the 3x4, so the translation m[0][3] lands in out[12], and adds the last column (0, 0,
// 0, 1).
void ToRowVector4x4(float out[16], const GrMatrix &m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c)
      out[4 * r + c] = m.m[c][r];
    out[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
  }
}

GrTransformSnapshot *SnapshotFromId(uint32_t id) {
  return GrIdGetAs<GrTransformSnapshot>(DDI_ID_SNAPSHOT, id);
}

const GrMatrix *SubmodelTransforms(uint32_t modelId, uint32_t submodel, uint32_t *count) {
  ASSERT_MSG(s_modelHooks.getSubmodelTransforms, "models");
  return s_modelHooks.getSubmodelTransforms(modelId, submodel, count);
}

// The low byte is the index: word 0x102 picks matrix 2. Callers must skip NO_STAGE first, whose
// low byte would ask for matrix 255.
const GrMatrix *StageMatrix(const GrMatrix *matrices, uint32_t transformCount, uint32_t word) {
  uint32_t index = word & 0xff;
  ASSERT_MSG(index < transformCount, "index < transformCount");
  return &matrices[index];
}

void LastDeviceGone();

// The device knows one hook for the last device; whoever installed it
// before still runs.
void (*s_prevLastDeviceGone)();

// Setting empty hooks serves to read the present ones, which are then put back with just
// lastDeviceGone replaced.
struct HookInit {
  HookInit() {
    GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
    s_prevLastDeviceGone = hooks.lastDeviceGone;
    hooks.lastDeviceGone = LastDeviceGone;
    GrDeviceSetHooks(hooks);
  }
} s_hookInit;

void LastDeviceGone() {
  GrTransformFlushSnapshots();
  if (s_prevLastDeviceGone)
    s_prevLastDeviceGone();
}

}  // namespace

//-----------------------------------------------------------------------------
// Snapshots

void GrTransformDropSnapshot() {
  if (GrTransformSnapshot *current = s_holder.m_current) {
    // Cleared before the release, which may move the snapshot to the spare list. If a model holds
    // it too, it lives on unchanged under its id.
    s_holder.m_current = nullptr;
    GrTransformSnapshotRelease(current);
  }
}

GrTransformSnapshot *GrTransformGetSnapshot() {
  if (s_holder.m_current)
    return s_holder.m_current;
  ASSERT_MSG(GrDeviceExists(), "IGrDeviceGetCount()");
  GrTransformSnapshot *s = s_holder.m_spareList.Head();
  // A spare one brings the list's reference along and a new one gets its first here; either way
  // the count is 1 and belongs to the holder.
  if (s) {
    s_holder.m_spareList.Unlink(s);
  } else {
    s = new GrTransformSnapshot;
    s->m_refCount.AddRef();
  }
  ASSERT_MSG(s->m_refCount.Count() == 1, "m_current->GetRefCount() == 1");
  Build(s);
  s_holder.m_current = s;
  return s;
}

void GrTransformSnapshotAddRef(GrTransformSnapshot *snapshot) {
  snapshot->m_refCount.AddRef();
}

void GrTransformSnapshotRelease(GrTransformSnapshot *snapshot) {
  // Other keepers remain: a count of 2, the holder and one model, drops to 1 and the id stays
  // valid.
  if (snapshot->m_refCount.Count() != 1) {
    snapshot->m_refCount.Release();  // asserts on a count already at 0
    return;
  }
  // The last keeper: the id goes back at once, while the spare list keeps
  // the reference so that the object and its plane storage are reused.
  snapshot->m_refCount.Release();
  ASSERT_MSG(snapshot->m_id != DDI_INVALID_ID, "m_id != DDI_INVALID_ID");
  ASSERT_MSG(snapshot->m_type < DDI_IDS, "m_type < DDI_IDS");
  GrIdObjectRelease(snapshot);
  snapshot->m_refCount.AddRef();
  // Without this a reused snapshot would report its old occluders to culling until new ones were
  // set.
  snapshot->m_occluders.Trunc(0);
  s_holder.LinkSpare(snapshot);
}

void GrTransformFlushSnapshots() {
  // Goes first: if nobody else holds the current snapshot, it lands on the spare list and the loop
  // frees it too. One that a model still holds is not freed here.
  GrTransformDropSnapshot();
  while (GrTransformSnapshot *curr = s_holder.m_spareList.Head()) {
    ASSERT_MSG(curr->m_id == DDI_INVALID_ID, "curr->GetId() == DDI_INVALID_ID");
    ASSERT_MSG(curr->m_type == DDI_IDS, "curr->GetType() == DDI_IDS");
    ASSERT_MSG(curr->m_refCount.Count() == 1, "curr->GetRefCount() == 1");
    curr->m_refCount.Release();
    delete curr;  // the link leaves the list as it goes
    ASSERT_MSG(curr != s_holder.m_spareList.Head(), "curr != m_spareList.Head()");
  }
}

void GrTransformSetOccluders(uint32_t count, const float (*quads)[4][3]) {
  GrTransformSnapshot *s = GrTransformGetSnapshot();
  // Five planes of four floats make 20 per quad, so quad 2 starts at float 40. Earlier occluders
  // are replaced, and a count of 0 removes them.
  s->m_occluders.SetCount(20 * count);
  float eye[3];
  const float origin[3] = {0, 0, 0};
  // The view maps the eye to the origin, so its inverse maps the origin to the eye.
  GrMatrixInverseTransformPoint(eye, &s->m_view, origin);
  for (uint32_t q = 0; q < count; ++q) {
    const float(*c)[3] = quads[q];
    float(*planes)[4] = (float(*)[4])(s->m_occluders.Ptr() + 20 * q);
    // Three corners define the plane; the fourth is taken to lie on it.
    MathPlaneThroughPoints(planes[0], c[0], c[1], c[2]);
    const float toEye[3] = {eye[0] - c[0][0], eye[1] - c[0][1], eye[2] - c[0][2]};
    // The eye stays on the quad plane's non-negative side, whichever way
    // the quad is wound; the edge planes follow the same flip.
    bool flipped = planes[0][0] * toEye[0] + planes[0][1] * toEye[1] + planes[0][2] * toEye[2] < 0;
    if (flipped)
      Negate(planes[0]);
    for (int k = 0; k < 4; ++k) {
      // Each side plane holds the eye and one edge; the modulo closes the outline with the edge
      // from corner 3 to corner 0.
      MathPlaneThroughPoints(planes[1 + k], eye, c[k], c[(k + 1) % 4]);
      if (flipped)
        Negate(planes[1 + k]);
    }
  }
}

void GrTransformSnapshotGetFrustum(const GrTransformSnapshot *snapshot, const float (**planes)[4],
                                   const float (**points)[3]) {
  *planes = snapshot->m_planes;
  *points = snapshot->m_points;
}

// Gives addresses inside the snapshot, not copies, so the occluder planes hold only until the next
// GrTransformSetOccluders on it or its release.
void GrTransformSnapshotGetCull(const GrTransformSnapshot *snapshot, uint32_t *id,
                                const float (**planes)[4], float *viewDepth,
                                uint32_t *occluderPlaneCount, const float (**occluderPlanes)[4]) {
  *id = (uint32_t)snapshot->m_id;
  *planes = snapshot->m_planes;
  *viewDepth = snapshot->m_viewDepth;
  *occluderPlaneCount = snapshot->m_occluders.Count() / 4;
  *occluderPlanes = (const float(*)[4])snapshot->m_occluders.Ptr();
}

const GrMatrix *GrTransformSnapshotGetView(const GrTransformSnapshot *snapshot) {
  return &snapshot->m_view;
}

//-----------------------------------------------------------------------------
// Back-end callbacks

GrTransformModelHooks GrTransformSetModelHooks(const GrTransformModelHooks &hooks) {
  GrTransformModelHooks prev = s_modelHooks;
  s_modelHooks = hooks;
  return prev;
}

void DdiTransformGetCamera(uint32_t snapshotId, float *view, float *projection, float *eye) {
  const GrTransformSnapshot *s = SnapshotFromId(snapshotId);
  ToRowVector4x4(view, s->m_view);
  if (s->m_projection.flags & GR_MATRIX_ORTHOGRAPHIC)
    GrTransformOrthoTo4x4(projection, &s->m_projection);
  else
    GrTransformPerspectiveTo4x4(projection, &s->m_projection);
  const float origin[3] = {0, 0, 0};
  // The view's origin for an orthographic projection as well, where m_points[0] is the centre of
  // the near rectangle instead.
  GrMatrixInverseTransformPoint(eye, &s->m_view, origin);
}

void DdiTransformGetDepthRows(uint32_t snapshotId, uint32_t modelId, uint32_t submodel,
                              const float **rows) {
  const GrTransformSnapshot *s = SnapshotFromId(snapshotId);
  GrMatrix pv;
  GrMatrixMultiply(&pv, &s->m_projection, &s->m_view);
  const float *d = pv.m[2];
  uint32_t count;
  const GrMatrix *w = SubmodelTransforms(modelId, submodel, &count);
  s_depthRows.SetCount(4 * count);
  float *out = s_depthRows.Ptr();
  for (uint32_t i = 0; i < count; ++i, out += 4) {
    for (int c = 0; c < 4; ++c)
      out[c] = d[0] * w[i].m[0][c] + d[1] * w[i].m[1][c] + d[2] * w[i].m[2][c];
    // The implied last row (0, 0, 0, 1) of W adds d[3] to the fourth float alone. With D = (0, 0,
    // 0.001, 0.5) and W a shift of 200 in z, that float is 0.2 + 0.5 = 0.7.
    out[3] += d[3];
  }
  *rows = s_depthRows.Ptr();
}

uint32_t DdiTransformGetModelMatrices(uint32_t modelId, uint32_t submodel,
                                      const GrMatrix **matrices) {
  uint32_t count;
  *matrices = SubmodelTransforms(modelId, submodel, &count);
  return count;
}

void DdiTransformGetModel4x4(uint32_t modelId, uint32_t submodel, uint32_t *count,
                             const float **matrices) {
  const GrMatrix *w = SubmodelTransforms(modelId, submodel, count);
  s_model4x4.SetCount(16 * *count);
  for (uint32_t i = 0; i < *count; ++i)
    ToRowVector4x4(&s_model4x4[16 * i], w[i]);
  *matrices = s_model4x4.Ptr();
}

void DdiTransformGetModel3x4(uint32_t modelId, uint32_t submodel, uint32_t *count,
                             const float **matrices) {
  const GrMatrix *w = SubmodelTransforms(modelId, submodel, count);
  s_model3x4.SetCount(12 * *count);
  for (uint32_t i = 0; i < *count; ++i)
    std::memcpy(&s_model3x4[12 * i], w[i].m, 12 * sizeof(float));
  *matrices = s_model3x4.Ptr();
}

void DdiTransformGetPerturb(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                            float *perturb) {
  ASSERT_MSG(s_modelHooks.getPerturbMatrices, "models");
  uint32_t transformCount;
  const GrMatrix *matrices = s_modelHooks.getPerturbMatrices(modelId, &transformCount);
  for (uint32_t i = 0; i < count; ++i) {
    if (indexWords[i] == NO_STAGE)
      continue;
    const GrMatrix *m = StageMatrix(matrices, transformCount, indexWords[i]);
    float *out = perturb + 4 * i;
    // Transposed for row vectors, like the 4x4 forms.
    out[0] = m->m[0][0];
    out[1] = m->m[1][0];
    out[2] = m->m[0][1];
    out[3] = m->m[1][1];
  }
}

void DdiTransformGetTexture(uint32_t modelId, uint32_t count, const uint32_t *indexWords,
                            uint32_t flags3d, float *matrices) {
  ASSERT_MSG(s_modelHooks.getTextureMatrices, "models");
  uint32_t transformCount;
  const GrMatrix *texture = s_modelHooks.getTextureMatrices(modelId, &transformCount);
  for (uint32_t i = 0; i < count; ++i) {
    if (indexWords[i] == NO_STAGE)
      continue;
    const GrMatrix *m = StageMatrix(texture, transformCount, indexWords[i]);
    float *out = matrices + 16 * i;
    // Shifting a 32-bit value by 32 or more is undefined, so stages from 32 on take the 2D form.
    if (i < 32 && (flags3d & (1u << i))) {
      ToRowVector4x4(out, *m);
      continue;
    }
    // A 2D matrix: u and v come from rows 0 and 1, their shift from the
    // translation, passed in the third row as the hardware expects it.
    const float rows[16] = {m->m[0][0], m->m[1][0], 0, 0, m->m[0][1], m->m[1][1], 0, 0,
                            m->m[0][3], m->m[1][3], 1, 0, 0,          0,          0, 1};
    // A row vector (u, v, 1, 0) gives u' = u x m00 + v x m01 + m03: with u = 0.5, m00 = 2, m01 = 0
    // and m03 = 0.1, u' is 1.1.
    std::memcpy(out, rows, sizeof(rows));
  }
}

const GrMatrix *GrTransformSnapshotGetViewById(uint32_t snapshotId) {
  // Points into the snapshot, whose matrix is overwritten on reuse, so the address must not be
  // kept past the last release.
  return &SnapshotFromId(snapshotId)->m_view;
}
