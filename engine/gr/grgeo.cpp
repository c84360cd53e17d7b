/*
 * Holds indexed triangle geometry behind reference-counted objects and answers ray, cone and
 * cylinder queries against it. Creation validates the caller's buffers into a data record, which a
 * geoset then owns through one reference; changing the indices builds and checks a new record
 * before swapping it in. Queries transform the vertices in use into the frame of the ray, reject
 * by region codes, and test the triangles that remain. The other functions append geometry to
 * shared buffers, fill in texture coordinates and lend the record's arrays to the back end.
 */
#include "engine/gr/grgeo.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtrans_internal.h"

// The geometry of one or more geosets. A record is never changed once a
// geoset uses it: a device may be reading it.
class CGrGeosetData : public CRefObject {
public:
  TArray<uint16_t> m_indices{64};
  // Never more than the entries of m_groupVertexCount, which keeps the groups that are currently
  // out of use too.
  uint32_t m_groupCount = 1;  // in use
  // At most m_vertexCount; the indices of a record that passed its checks are below it.
  uint32_t m_vertexCountInUse = 0;
  TArray<uint8_t> m_vertices{1024};
  // Queries and bounds assign vertices to groups by these running counts and not by the stored
  // group index, so the vertices must be stored group by group, in ascending order.
  TArray<uint32_t> m_groupVertexCount{4};
  TArray<uint32_t> m_groupTransformCount{4};
  TArray<uint32_t> m_transformIndex{4};
  uint32_t m_vertexFvf = 0;
  uint32_t m_vertexCount = 0;
  uint32_t m_stride = 0;
  // One more than the largest transform index the caller gave.
  uint32_t m_transformRange = 1;
};

// Ties an id that devices know to the current data record. The id stays while GrGeosetSetIndices
// exchanges the record.
class CGrGeoset : public GrIdObject {
public:
  explicit CGrGeoset(CGrGeosetData *data) : GrIdObject(DDI_ID_GEOSET), m_data(data) {
    data->m_refCount.AddRef();
  }
  ~CGrGeoset() override { ReleaseData(); }

  // Leaves m_data pointing at a record that may be gone, so the caller must be destroying the
  // geoset or store a new record at once.
  void ReleaseData() {
    if (m_data->m_refCount.Release())
      delete m_data;
  }

  CGrGeosetData *m_data;
};

namespace {

constexpr uint32_t GEOSET_KEY = HandleKey("grgm");
// How far a hit may lie in front of the triangle's nearest corner before
// the arithmetic is taken to have gone wrong.
constexpr float TOLERANCE = 0.1f;
constexpr float INFINITE = std::numeric_limits<float>::infinity();

// The accompanying number s is the slope of a cone or the radius of a cylinder; a ray does not use
// it.
enum Shape { SHAPE_RAY, SHAPE_CONE, SHAPE_CYLINDER };

// Process-wide scratch of the queries: ray-space positions and their codes.
TArray<float> s_points{1024};
// Holds one code per vertex, parallel to the three floats in s_points. A query overwrites both
// arrays, so one must finish before another starts.
TArray<uint8_t> s_codes{1024};

// Either adopts the caller's block without copying it or appends a copy. After taking, the memory
// belongs to the array and the caller must not free it.
template <class T>
void TakeOrCopy(TArray<T> *array, const T *data, uint32_t count, bool take) {
  if (take && data) {
    TArray<T> given;
    given.m_data = const_cast<T *>(data);
    given.m_count = count;
    array->Take(&given);  // asserts that the block holds count elements
  } else if (count) {
    array->Append(data, count);
  }
}

// The position is the first field of a vertex, so no offset is added. The product is widened to
// size_t before it is added to the pointer.
const float *Position(const CGrGeosetData &d, uint32_t vertex) {
  return (const float *)(d.m_vertices.Ptr() + (size_t)vertex * d.m_stride);
}

// A record that failed a check is dropped with what it took over.
CGrGeosetData *Refuse(CGrGeosetData *data, const char *why) {
  // Deletes the record directly instead of releasing a reference, so it may only be called before
  // a geoset holds the record. The null result lets a caller return it straight on.
  LogMsgA(2, "Geoset refused: %s.\n", why);
  delete data;
  return nullptr;
}

// Tests against the vertices in use, not the total, so m_vertexCountInUse must be set first. An
// empty index list passes.
bool IndicesInRange(const CGrGeosetData &d) {
  for (uint32_t i = 0; i < d.m_indices.Count(); ++i) {
    if (d.m_indices[i] >= d.m_vertexCountInUse)
      return false;
  }
  return true;
}

// Builds a record with a reference count of 0, or returns null after logging why. Buffers passed
// with a take flag are consumed in both cases, so the caller gives them up even on failure.
CGrGeosetData *MakeData(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                        uint32_t indexCount, const uint16_t *indices, uint32_t groupCount,
                        const uint32_t *groupTransformCount, uint32_t transformCount,
                        const uint32_t *transformIndex, uint32_t flags) {
  CGrGeosetData *d = new CGrGeosetData;
  // Take the buffers first, so that a refusal frees what was handed over.
  uint32_t stride = GrFvfGetVertexSize(vertexFvf);
  // Computed in 64 bits because the product can exceed 32: 0x10000000 vertices of 32 bytes are
  // 2^33 bytes, which would wrap to 0 and slip past the limit below.
  uint64_t bytes = (uint64_t)vertexCount * stride;
  // The indices go into the record before the size check, so Refuse frees them along with it. The
  // vertices are not in the record yet at that point and need their own MemFree.
  TakeOrCopy(&d->m_indices, indices, indexCount, flags & GR_GEOSET_TAKE_INDICES);
  if (bytes > MAX_ALLOC) {
    if (flags & GR_GEOSET_TAKE_VERTICES)
      MemFree(const_cast<void *>(vertices));
    return Refuse(d, "too many vertices");
  }
  TakeOrCopy(&d->m_vertices, (const uint8_t *)vertices, (uint32_t)bytes,
             flags & GR_GEOSET_TAKE_VERTICES);
  d->m_vertexFvf = vertexFvf;
  d->m_vertexCount = vertexCount;
  d->m_vertexCountInUse = vertexCount;
  d->m_stride = stride;

  if (!(vertexFvf & GR_FVF_POSITION))
    return Refuse(d, "no positions");
  if (!groupCount)
    groupCount = 1;
  d->m_groupCount = groupCount;
  d->m_groupVertexCount.SetCount(groupCount);
  d->m_groupVertexCount.ZeroRange(0, groupCount);
  if ((vertexFvf & GR_FVF_GROUP) && vertexCount) {
    for (uint32_t v = 0; v < vertexCount; ++v) {
      uint32_t group;
      // The group index directly follows the 12-byte position. The whole word is checked here,
      // although the vertex converter reads only its first byte.
      std::memcpy(&group, (const uint8_t *)Position(*d, v) + 12, 4);
      if (group >= groupCount)
        return Refuse(d, "group index out of range");
      ++d->m_groupVertexCount[group];
    }
  } else {
    // Without group indices, or without vertices, there is nothing to divide up, so only a single
    // group is accepted and it owns the whole count.
    if (groupCount != 1)
      return Refuse(d, "groups without group indices");
    d->m_groupVertexCount[0] = vertexCount;
  }

  d->m_groupTransformCount.SetCount(groupCount);
  for (uint32_t g = 0; g < groupCount; ++g) {
    // With no array given, each group has one transform. An explicit count of 0 is refused.
    uint32_t count = groupTransformCount ? groupTransformCount[g] : 1;
    if (!count)
      return Refuse(d, "group without transforms");
    d->m_groupTransformCount[g] = count;
  }

  // Every group names at least one transform; entries the caller did not
  // give are 0.
  uint32_t given = transformIndex ? transformCount : 0;
  // The number of given entries is saved before this widening, so the loop below reads only what
  // the caller supplied. With 3 groups and the two indices 5 and 2, the table becomes 5, 2, 0 and
  // the range 6.
  if (transformCount < groupCount)
    transformCount = groupCount;
  d->m_transformIndex.SetCount(transformCount);
  d->m_transformIndex.ZeroRange(0, transformCount);
  uint32_t largest = 0;
  for (uint32_t t = 0; t < given; ++t) {
    d->m_transformIndex[t] = transformIndex[t];
    if (transformIndex[t] > largest)
      largest = transformIndex[t];
  }
  d->m_transformRange = largest + 1;

  if (!IndicesInRange(*d))
    return Refuse(d, "vertex index out of range");
  return d;
}

// A new record with everything of src but the indices, which are taken or
// copied.
CGrGeosetData *CopyData(const CGrGeosetData &src, uint32_t indexCount, const uint16_t *indices,
                        uint32_t flags) {
  CGrGeosetData *dst = new CGrGeosetData;
  ASSERT_MSG(dst != &src, "dst != &src");
  ASSERT_MSG(dst->m_refCount.Count() == 0, "dst->GetRefCount() == 0");
  // The new indices are not checked here, and the counts in use still come from src. Both callers
  // therefore run IndicesInRange before the record reaches a geoset.
  TakeOrCopy(&dst->m_indices, indices, indexCount, flags & GR_GEOSET_TAKE_INDICES);
  dst->m_groupCount = src.m_groupCount;
  dst->m_vertexCountInUse = src.m_vertexCountInUse;
  dst->m_vertices.Append(src.m_vertices.Ptr(), src.m_vertices.Count());
  dst->m_groupVertexCount.Append(src.m_groupVertexCount.Ptr(), src.m_groupVertexCount.Count());
  dst->m_groupTransformCount.Append(src.m_groupTransformCount.Ptr(),
                                    src.m_groupTransformCount.Count());
  dst->m_transformIndex.Append(src.m_transformIndex.Ptr(), src.m_transformIndex.Count());
  dst->m_vertexFvf = src.m_vertexFvf;
  dst->m_vertexCount = src.m_vertexCount;
  dst->m_stride = src.m_stride;
  dst->m_transformRange = src.m_transformRange;
  return dst;
}

// Passes a refusal through as a null handle, so the creating functions need no check of their own.
HGrGeoset MakeHandle(CGrGeosetData *data) {
  ASSERT(PropIsInteractive());
  if (!data)
    return nullptr;
  return HandleCreate(new CGrGeoset(data), "HGrGeoset", GEOSET_KEY, nullptr, nullptr);
}

CGrGeoset *Resolve(HGrGeoset geoset) {
  CGrGeoset *ptr = static_cast<CGrGeoset *>(HandleGetObject(geoset, GEOSET_KEY));
  ASSERT(ptr);
  return ptr;
}

//----------------------------------------------------------------------------
// Queries, in the frame of the ray: z is the distance along it, x and y the
// offset from it.

float Dot3(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Returns a set of bits naming the sides on which a point lies outside: 0x1 and 0x2 for x, 0x4 and
// 0x8 for y, 0x10 behind the origin, 0x20 beyond far. Points that share a bit lie on one side
// together, so a triangle whose three codes have a common bit can be skipped.
uint8_t Classify(const float p[3], Shape shape, float s, float far) {
  float x = p[0], y = p[1], z = p[2];
  uint8_t code = 0;
  switch (shape) {
    case SHAPE_RAY:
      // A ray has no width, so a point always falls on one side or the other; an x of exactly 0
      // counts as positive.
      code |= x < 0 ? 0x1 : 0x2;
      code |= y < 0 ? 0x4 : 0x8;
      break;
    case SHAPE_CYLINDER:
      code |= (x < -s ? 0x1 : 0) | (x > s ? 0x2 : 0) | (y < -s ? 0x4 : 0) | (y > s ? 0x8 : 0);
      break;
    case SHAPE_CONE:
      if (z > 0) {
        // The cone widens with distance: at slope 0.5 and z = 4 the limit is 2, so x = 3 sets 0x2.
        float r = s * z;
        code |= (x < -r ? 0x1 : 0) | (x > r ? 0x2 : 0) | (y < -r ? 0x4 : 0) | (y > r ? 0x8 : 0);
        return z > far ? code | 0x20 : code;
      }
      // At or behind the apex the cone has no width, so x and y are coded as for a ray and the
      // point is marked as behind.
      code |= x < 0 ? 0x1 : 0x2;
      code |= y < 0 ? 0x4 : 0x8;
      return code | 0x10;
  }
  if (z < 0)
    code |= 0x10;
  if (z > far)
    code |= 0x20;
  return code;
}

// Whether (x, y) lies inside the triangle's projection, edges included.
bool InsideProjection(const float *v[3], float x, float y) {
  // A positive cross product puts the point on the outer side of that edge. This holds only for
  // the winding that the facing test in Query lets through, clockwise with x to the right and y
  // up; the opposite winding would turn the answer round.
  for (int k = 0; k < 3; ++k) {
    const float *s = v[k], *e = v[(k + 1) % 3];
    if ((e[0] - s[0]) * (y - s[1]) - (e[1] - s[1]) * (x - s[0]) > 0)
      return false;
  }
  return true;
}

// The ray is the z axis here, so it hits when the origin lies in the triangle's projection. The
// depth follows from the plane: n.p = n.a at x = y = 0 gives z = n.a / n.z. best is lowered only
// by a nearer hit.
void RayTriangle(const float *v[3], float *best) {
  if (!InsideProjection(v, 0, 0))
    return;
  const float *a = v[0], *b = v[1], *c = v[2];
  const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3];
  MathCross3(n, ab, ac);
  // The test on this value is written as a negation so that a NaN is turned away as well.
  float lenSq = Dot3(n, n);
  // A triangle without area has no normal: nothing to hit.
  if (!(lenSq > 0) || !std::isfinite(lenSq))
    return;
  float k = 1.0f / std::sqrt(lenSq);
  for (float &x : n)
    x *= k;
  ASSERT_MSG(!std::isnan(n[2]), "!isnan(normal.z)");
  float lo = std::fmin(a[2], std::fmin(b[2], c[2]));
  float hi = std::fmax(a[2], std::fmax(b[2], c[2]));
  // Stands when the triangle is seen edge-on and the division by n.z is impossible: its nearest
  // corner is then taken.
  float z = lo;
  if (n[2] != 0) {
    z = Dot3(n, a) / n[2];
    ASSERT_MSG(!std::isnan(z), "!isnan(z)");
    // With a nearly edge-on triangle the quotient can land far off, so it is held to the depth
    // range of the corners.
    z = std::fmin(std::fmax(z, lo), hi);
  }
  if (z < *best)
    *best = z;
}

// Compares squares, which spares a root. For a cone the limit depends on the point's own depth:
// slope 0.5 at z = 4 allows an offset of 2.
bool InsideShape(const float p[3], Shape shape, float s) {
  float limit = shape == SHAPE_CONE ? s * p[2] : s;
  return p[0] * p[0] + p[1] * p[1] <= limit * limit;
}

// Where the edge p + u e, u in [0, 1], first meets the shape, as a
// distance along the ray.
bool EdgeHit(const float p[3], const float e[3], Shape shape, float s, float *z) {
  // Coefficients of A u^2 + B u + C, the squared offset from the axis less the squared radius at
  // that depth. It is negative inside and zero on the surface.
  float A, B, C;
  if (shape == SHAPE_CYLINDER) {
    A = e[0] * e[0] + e[1] * e[1];
    B = 2 * (p[0] * e[0] + p[1] * e[1]);
    C = p[0] * p[0] + p[1] * p[1] - s * s;
  } else {
    A = e[0] * e[0] + e[1] * e[1] - s * s * e[2] * e[2];
    B = 2 * (p[0] * e[0] + p[1] * e[1] - s * s * p[2] * e[2]);
    C = p[0] * p[0] + p[1] * p[1] - s * s * p[2] * p[2];
  }
  float D = B * B - 4 * A * C;
  // No real root means that the edge's line never crosses the surface.
  if (D < 0)
    return false;
  float root = std::sqrt(D), u1, u2;
  if (A == 0) {
    if (B == 0) {
      // The edge keeps its offset from the surface all along (an edge
      // parallel to a cylinder's axis): it counts only when it lies inside,
      // and then from its nearer end.
      if (C > 0)
        return false;
      *z = p[2] + std::fmin(e[2], 0.0f);
      return true;
    }
    // The equation is linear here and both forms come to -C / B. Picking by the sign of B makes
    // the two terms of the divisor add up instead of cancelling to zero.
    u1 = u2 = B > 0 ? 2 * C / (-B - root) : 2 * C / (root - B);
  } else {
    u1 = (-B - root) / (2 * A);
    u2 = (-B + root) / (2 * A);
    // A can be negative for a cone, which reverses the order of the roots; the cases below rely on
    // u1 being the smaller.
    if (u1 > u2)
      std::swap(u1, u2);
  }
  // Two roots on the edge give the nearer crossing. With one, an end of the edge competes as well.
  // Radius 1, p = (-2, 0, 5) and e = (4, 0, 2) give A = 16, B = -16, C = 3, so u1 = 0.25, u2 =
  // 0.75 and z = 5.5; with e.z = -2 the nearer one is u2, at z = 3.5. An edge with no crossing
  // reports false even if it is wholly inside.
  bool in1 = u1 >= 0 && u1 <= 1, in2 = u2 >= 0 && u2 <= 1;
  if (in1 && in2)
    *z = e[2] > 0 ? p[2] + u1 * e[2] : p[2] + u2 * e[2];
  else if (in1)
    *z = e[2] < 0 ? p[2] + e[2] : p[2] + u1 * e[2];
  else if (in2)
    *z = e[2] < 0 ? p[2] + u2 * e[2] : p[2];
  else
    return false;
  return true;
}

// Lowers best to the first contact, going from cheap to costly: nearest corner, triangle wholly
// inside, contact with the plane, then the edges. The early returns depend on this order.
void ShapeTriangle(const float *v[3], Shape shape, float s, float *best) {
  float minDist = std::fmin(v[0][2], std::fmin(v[1][2], v[2][2]));
  if (!(minDist < *best))
    return;
  if (InsideShape(v[0], shape, s) && InsideShape(v[1], shape, s) && InsideShape(v[2], shape, s)) {
    *best = minDist;
    return;
  }
  // The plane's first contact with the shape, when it lies on the triangle.
  float plane[4];
  MathPlaneThroughPoints(plane, v[0], v[1], v[2]);
  float nx = plane[0], ny = plane[1], nz = plane[2], d = plane[3];
  if (nz != 0) {
    // Length of the normal's sideways part. When it is 0 the plane stands square to the axis and
    // is met at one depth everywhere.
    float q = std::sqrt(nx * nx + ny * ny);
    float ox = 0, oy = 0, t;
    if (q == 0) {
      t = -d / nz;
    } else if (shape == SHAPE_CONE) {
      // B is the cone's radius at the contact depth, since solving t = t0 + A * B with B = s * t
      // gives this quotient. For the normal (0.6, 0, -0.8), d = 4 and s = 0.5: t0 = 5, A = -0.75,
      // B is about 1.82 and t about 3.64, which is B / s.
      float t0 = -d / nz, A = q / nz;
      float B = t0 * s / (1 - A * s);
      t = t0 + A * B;
      ox = -B * nx / q;
      oy = -B * ny / q;
    } else {
      // The contact lies on the rim, opposite to the normal's sideways direction. For radius 2,
      // normal (0.6, 0, -0.8) and d = 4 it is at x = -2 and t = 3.5, while the axis meets the
      // plane only at 5.
      ox = -s * nx / q;
      oy = -s * ny / q;
      t = -(ox * nx + oy * ny + d) / nz;
    }
    // The triangle lies in this plane and cannot be met before it, so the edges need no test
    // either.
    if (!(t < *best))
      return;
    if (InsideProjection(v, ox, oy)) {
      *best = t;
      ASSERT_MSG(minDist <= *best + TOLERANCE, "minDist <= *dist + TOLERANCE");
      return;
    }
  }
  // The plane's contact missed the triangle, or the plane runs along the axis, so the first
  // contact must be on an edge. An edge wholly inside needs no case of its own: with the third
  // corner outside, its neighbours cross the surface and account for its ends.
  for (int k = 0; k < 3; ++k) {
    const float *p = v[k], *end = v[(k + 1) % 3];
    const float e[3] = {end[0] - p[0], end[1] - p[1], end[2] - p[2]};
    float z;
    if (EdgeHit(p, e, shape, s, &z) && z < *best)
      *best = z;
  }
  ASSERT_MSG(minDist <= *best + TOLERANCE, "minDist <= *dist + TOLERANCE");
}

bool Finite(const float *v[3]) {
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(v[k][0]) || !std::isfinite(v[k][1]) || !std::isfinite(v[k][2]))
      return false;
  }
  return true;
}

// Runs the shape against every front-facing triangle of the vertices in
// use. Without gather, dist is the best distance and true comes back when
// it dropped; with gather, each touched triangle's corners are appended.
bool Query(const CGrGeosetData &d, const GrMatrix *matrices, const float origin[3],
           const float dir[3], Shape shape, float s, float *dist, TArray<float> *gather) {
  float far = gather ? INFINITE : *dist;
  // Chooses the x or y axis, whichever dir leans on less, so that up is not parallel to dir. For
  // dir = (0, 1, 0) it is the x axis, for (0, 0, 1) the y axis.
  const float up[3] = {std::fabs(dir[1]) > std::fabs(dir[0]) ? 1.0f : 0.0f,
                       std::fabs(dir[1]) > std::fabs(dir[0]) ? 0.0f : 1.0f, 0.0f};
  GrMatrix look;
  GrMatrixLookAlong(&look, origin, dir, up);

  uint32_t inUse = d.m_vertexCountInUse;
  s_points.SetCount(3 * inUse);
  s_codes.SetCount(inUse);
  // Starts with all six bits set and loses those that some vertex lacks. A bit left at the end
  // means that the whole geoset lies on one side, so no triangle needs a look.
  uint8_t common = 0x3F;
  uint32_t first = 0;
  for (uint32_t g = 0; g < d.m_groupCount && first < inUse; ++g) {
    GrMatrix m;
    // Combines both steps, from the group's own space to the world and on to the ray's frame, so a
    // vertex is transformed once.
    GrMatrixMultiply(&m, &look, &matrices[g]);
    uint32_t count = d.m_groupVertexCount[g];
    // Fewer vertices may be in use than the groups contain, so the last group reached can be cut
    // short.
    if (count > inUse - first)
      count = inUse - first;
    for (uint32_t i = first; i < first + count; ++i) {
      float p[3];
      std::memcpy(p, Position(d, i), sizeof p);
      float *out = &s_points[3 * i];
      GrMatrixTransformPoint(out, &m, p);
      s_codes[i] = Classify(out, shape, s, far);
      common &= s_codes[i];
    }
    first += count;
  }
  if (common || !inUse)
    return false;

  float best = gather ? INFINITE : *dist;
  const uint16_t *index = d.m_indices.Ptr();
  for (uint32_t t = 0; t + 3 <= d.m_indices.Count(); t += 3) {
    uint32_t i0 = index[t], i1 = index[t + 1], i2 = index[t + 2];
    if (s_codes[i0] & s_codes[i1] & s_codes[i2])
      continue;
    const float *v[3] = {&s_points[3 * i0], &s_points[3 * i1], &s_points[3 * i2]};
    const float *a = v[0], *b = v[1], *c = v[2];
    // Twice the signed area of the projection. Triangles seen exactly edge-on give 0 and are kept;
    // RayTriangle and ShapeTriangle handle them separately.
    if ((a[1] - b[1]) * (c[0] - b[0]) - (c[1] - b[1]) * (a[0] - b[0]) > 0)
      continue;  // faces away
    // An infinite or NaN corner would carry through to the normal and the distance, and could trip
    // the assertions there.
    if (!Finite(v))
      continue;
    // When gathering, each triangle starts from its own infinite distance, so a near one does not
    // hide those behind it.
    float *target = &best, local = INFINITE;
    if (gather)
      target = &local;
    if (shape == SHAPE_RAY)
      RayTriangle(v, target);
    else
      ShapeTriangle(v, shape, s, target);
    if (gather && local < INFINITE) {
      // Appends the stored positions, not the transformed ones: nine floats per triangle, in the
      // geoset's own space.
      for (uint32_t i : {i0, i1, i2})
        gather->Append(Position(d, i), 3);
    }
  }
  if (gather || !(best < *dist))
    return false;
  *dist = best;
  return true;
}

// The world transform's current matrix and those after it, one per group.
const GrMatrix *WorldMatrices(const CGrGeosetData &d) {
  // Query reads one matrix per group in use, so the stack must hold that many from the current one
  // on.
  ASSERT(d.m_groupCount <= GrTransformGetMatrixSpan(GR_TRANSFORM_WORLD));
  return GrTransformGetMatrix(GR_TRANSFORM_WORLD);
}

// Gives a coordinate set that the geoset itself lacks one value for all its vertices: zero when
// clearing, the given value, or else the mean x and y of the positions already in dest. A set that
// the geoset does have is left alone. dest points at the geoset's first vertex.
void WriteTexCoord(const CGrGeoset *geoset, void *dest, uint32_t destFvf, uint32_t stride,
                   const float *value, uint32_t set, bool clear) {
  const CGrGeosetData &d = *geoset->m_data;
  if (set < GR_FVF_TEXCOORD_COUNT(d.m_vertexFvf))
    return;
  ASSERT_MSG(set < GR_FVF_TEXCOORD_COUNT(destFvf), "texCoord < texCount");
  // The sets follow the other fields in order, 8 bytes each. In 0x0305 set 1 starts at 24 + 8 =
  // 32.
  uint32_t offset = GrFvfGetVertexSize(destFvf & ~GR_FVF_TEXCOORD_MASK) + 8 * set;
  ASSERT_MSG(offset + 8 <= stride, "curr < destTerm");
  uint8_t *base = (uint8_t *)dest;
  uint32_t count = d.m_vertexCount;
  float uv[2] = {0, 0};
  if (!clear && value) {
    uv[0] = value[0];
    uv[1] = value[1];
  } else if (!clear && count) {
    // Reads x and y from the start of the destination vertex, so the positions must have been
    // written first. The count tested above is not 0, which keeps the division valid.
    for (uint32_t i = 0; i < count; ++i) {
      float p[2];
      std::memcpy(p, base + (size_t)i * stride, sizeof p);
      uv[0] += p[0];
      uv[1] += p[1];
    }
    uv[0] /= (float)count;
    uv[1] /= (float)count;
  }
  for (uint32_t i = 0; i < count; ++i)
    std::memcpy(base + (size_t)i * stride + offset, uv, sizeof uv);
}

}  // namespace

//============================================================================
// Handles
//============================================================================

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                         uint32_t indexCount, const uint16_t *indices, uint32_t flags) {
  // One group with one transform of index 0. The handle is null if the data is refused.
  return MakeHandle(MakeData(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 1,
                             nullptr, flags));
}

HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                                uint32_t indexCount, const uint16_t *indices, uint32_t groupCount,
                                const uint32_t *groupTransformCount, uint32_t transformCount,
                                const uint32_t *transformIndex, uint32_t flags) {
  return MakeHandle(MakeData(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount,
                             groupTransformCount, transformCount, transformIndex, flags));
}

HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, uint32_t indexCount, const uint16_t *indices,
                                   uint32_t flags) {
  CGrGeoset *sourcePtr = static_cast<CGrGeoset *>(HandleGetObject(source, GEOSET_KEY));
  ASSERT(sourcePtr);
  // The counts in use come from the source, so the new indices may only name vertices that the
  // source has in use.
  CGrGeosetData *data = CopyData(*sourcePtr->m_data, indexCount, indices, flags);
  if (!IndicesInRange(*data))
    data = Refuse(data, "vertex index out of range");
  return MakeHandle(data);
}

bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t *indices,
                        uint32_t vertexCount, uint32_t flags) {
  CGrGeoset *ptr = Resolve(geoset);
  // All work goes into a copy, so on failure the geoset keeps its old geometry. Indices passed
  // with the take flag are freed even then.
  CGrGeosetData *data = CopyData(*ptr->m_data, indexCount, indices, flags);
  if (vertexCount > data->m_vertexCount) {
    Refuse(data, "more vertices in use than there are");
    return false;
  }
  // Must come before the index check, which measures against this count.
  data->m_vertexCountInUse = vertexCount;
  if (!IndicesInRange(*data)) {
    Refuse(data, "vertex index out of range");
    return false;
  }
  // Groups that start beyond the vertices in use drop out.
  uint32_t groups = 0, start = 0;
  // Walks all groups, not just those in use, so a larger vertex count later brings dropped ones
  // back. With groups of 4, 4 and 4 vertices and 6 in use, the starts 0 and 4 pass and 8 ends the
  // walk, leaving 2.
  for (uint32_t g = 0; g < data->m_groupVertexCount.Count() && start <= vertexCount; ++g) {
    ++groups;
    start += data->m_groupVertexCount[g];
  }
  data->m_groupCount = groups;

  ptr->ReleaseData();
  ptr->m_data = data;
  data->m_refCount.AddRef();
  // Devices read the geometry again.
  GrIdReleaseDeviceRefs(DDI_ID_GEOSET, (uint32_t)ptr->m_id);
  return true;
}

bool GrGeosetIntersectCone(HGrGeoset geoset, const float origin[3], const float dir[3],
                           float slope, float *dist) {
  const CGrGeosetData &d = *Resolve(geoset)->m_data;
  // A slope of 0 has no width and is handled as a ray. dist is the limit on entry and changes only
  // when something nearer is hit.
  return Query(d, WorldMatrices(d), origin, dir, slope ? SHAPE_CONE : SHAPE_RAY, slope, dist,
               nullptr);
}

bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float origin[3], const float dir[3],
                               float radius, float *dist) {
  const CGrGeosetData &d = *Resolve(geoset)->m_data;
  return Query(d, WorldMatrices(d), origin, dir, radius ? SHAPE_CYLINDER : SHAPE_RAY, radius,
               dist, nullptr);
}

void GrGeosetGatherTriangles(HGrGeoset geoset, const float origin[3], const float dir[3],
                             float radius, TArray<float> *points) {
  const CGrGeosetData &d = *Resolve(geoset)->m_data;
  // Only fills the parameter: while gathering, Query neither reads nor writes the distance.
  float unused = INFINITE;
  Query(d, WorldMatrices(d), origin, dir, radius ? SHAPE_CYLINDER : SHAPE_RAY, radius, &unused,
        points);
}

//============================================================================
// For the graphics core
//============================================================================

CGrGeoset *IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                           uint32_t indexCount, const uint16_t *indices, uint32_t flags) {
  CGrGeosetData *data =
      MakeData(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 1, nullptr, flags);
  if (!data)
    return nullptr;
  CGrGeoset *geoset = new CGrGeoset(data);
  // The caller receives this reference and gives it back through IGrGeosetRelease; no handle is
  // involved.
  geoset->m_refCount.AddRef();
  return geoset;
}

void IGrGeosetRelease(CGrGeoset *geoset) {
  if (geoset->m_refCount.Release())
    delete geoset;
}

CGrGeoset *IGrGeosetFromHandle(HGrGeoset geoset) {
  // Adds no reference, so the pointer is good only as long as something else keeps the geoset
  // alive.
  return Resolve(geoset);
}

CGrGeoset *IGrGeosetFromObject(GrIdObject *object) {
  ASSERT(object->m_type == DDI_ID_GEOSET);
  return static_cast<CGrGeoset *>(object);
}

GrIdObject *IGrGeosetToObject(CGrGeoset *geoset) {
  return geoset;
}

uint32_t IGrGeosetGetGroupTotal(const CGrGeoset *geoset) {
  // Counts all groups, including those that GrGeosetSetIndices has put out of use.
  // IGrGeosetGetGroupCount leaves those out.
  return geoset->m_data->m_groupVertexCount.Count();
}

uint32_t IGrGeosetGetVertexTotal(const CGrGeoset *geoset) {
  return geoset->m_data->m_vertexCount;
}

uint32_t IGrGeosetGetGroupCount(const CGrGeoset *geoset) {
  return geoset->m_data->m_groupCount;
}

uint32_t IGrGeosetGetIndexCount(const CGrGeoset *geoset) {
  return geoset->m_data->m_indices.Count();
}

uint32_t IGrGeosetGetVertexCount(const CGrGeoset *geoset) {
  return geoset->m_data->m_vertexCountInUse;
}

uint32_t IGrGeosetGetTransformRange(const CGrGeoset *geoset) {
  return geoset->m_data->m_transformRange;
}

uint32_t IGrGeosetGetId(const CGrGeoset *geoset) {
  return (uint32_t)geoset->m_id;
}

// The pointers lead into the current record and do not outlast its replacement by
// GrGeosetSetIndices.
void IGrGeosetGetGroupTransforms(const CGrGeoset *geoset, const uint32_t **groupTransformCount,
                                 const uint32_t **transformIndex) {
  *groupTransformCount = geoset->m_data->m_groupTransformCount.Ptr();
  *transformIndex = geoset->m_data->m_transformIndex.Ptr();
}

// Writes one bound per group, out of use or not, so bounds needs room for IGrGeosetGetGroupTotal
// entries. An empty group is passed on with a null pointer and a count of 0.
void IGrGeosetGetGroupBounds(const CGrGeoset *geoset, GrBound *bounds) {
  const CGrGeosetData &d = *geoset->m_data;
  uint32_t first = 0;
  for (uint32_t g = 0; g < d.m_groupVertexCount.Count(); ++g) {
    uint32_t count = d.m_groupVertexCount[g];
    GrBoundFromVertices(&bounds[g], count, count ? Position(d, first) : nullptr, d.m_stride);
    first += count;
  }
}

// Converts all vertices to destFvf from baseVertex on, shifts the indices by it and advances both
// positions for the next geoset. With a base of 100, index 3 becomes 103. The indices stay 16 bits
// wide, so the combined vertices must be numbered below 65536.
void IGrGeosetAppend(const CGrGeoset *geoset, void *dest, uint32_t destFvf, uint16_t *indices,
                     uint32_t *baseVertex, uint32_t *indexPos, const GrMatrix *vertexMatrix,
                     const GrMatrix *texMatrix) {
  const CGrGeosetData &d = *geoset->m_data;
  ConvertFvf(dest, *baseVertex, destFvf, d.m_vertices.Ptr(), d.m_vertexFvf, d.m_vertexCount,
             vertexMatrix, vertexMatrix ? 1 : 0);
  // Works on the converted vertices, so it has to follow ConvertFvf. Only set 0 is transformed.
  if (texMatrix && GR_FVF_TEXCOORD_COUNT(destFvf))
    GrFvfTransformTexCoords(dest, *baseVertex, destFvf, 0, d.m_vertexCount, texMatrix);
  for (uint32_t i = 0; i < d.m_indices.Count(); ++i)
    indices[*indexPos + i] = (uint16_t)(d.m_indices[i] + *baseVertex);
  *baseVertex += d.m_vertexCount;
  *indexPos += d.m_indices.Count();
}

void IGrGeosetFillTexCoord(const CGrGeoset *geoset, void *dest, uint32_t destFvf, uint32_t stride,
                           const float *value, uint32_t set) {
  WriteTexCoord(geoset, dest, destFvf, stride, value, set, false);
}

void IGrGeosetClearTexCoord(const CGrGeoset *geoset, void *dest, uint32_t destFvf,
                            uint32_t stride, uint32_t set) {
  WriteTexCoord(geoset, dest, destFvf, stride, nullptr, set, true);
}

bool IGrGeosetIntersectCone(const CGrGeoset *geoset, const GrMatrix *matrices,
                            const float origin[3], const float dir[3], float slope, float *dist) {
  return Query(*geoset->m_data, matrices, origin, dir, slope ? SHAPE_CONE : SHAPE_RAY, slope,
               dist, nullptr);
}

//============================================================================
// Back-end callbacks
//============================================================================

void DdiGeosetGetIndices(uint32_t geosetId, uint32_t *indexCount, const uint16_t **indices,
                         uint32_t *vertexCount) {
  // Reports the vertices in use, the count that bounds the indices, whereas DdiGeosetGetVertices
  // reports all that are stored. Both lend pointers into the record and copy nothing.
  const CGrGeosetData &d = *GrIdGetAs<CGrGeoset>(DDI_ID_GEOSET, geosetId)->m_data;
  *indexCount = d.m_indices.Count();
  *indices = d.m_indices.Ptr();
  *vertexCount = d.m_vertexCountInUse;
}

void DdiGeosetGetVertices(uint32_t geosetId, uint32_t *vertexCount, const void **vertices,
                          uint32_t *vertexFvf) {
  const CGrGeosetData &d = *GrIdGetAs<CGrGeoset>(DDI_ID_GEOSET, geosetId)->m_data;
  *vertexCount = d.m_vertexCount;
  *vertices = d.m_vertices.Ptr();
  *vertexFvf = d.m_vertexFvf;
}
