/*
 * Builds bounds, each a centre with box half sizes and a sphere radius, and tests them against
 * planes, boxes, frustums and occluders; plain spheres are tested against rays and cones. The
 * builders gather a low and a high corner and pass them to SetBox, which derives all the fields;
 * GrBoundFromPoints then tightens the radius. Plane tests take a positive distance as outside, and
 * they compare it with radii, so plane normals must have unit length.
 */
#include "engine/gr/grbound.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

namespace {

// How far a box may poke out of its sphere before the bound is malformed.
constexpr float TOLERANCE = 1.0f;

// The table root is defined for positive numbers only; a point bound has a
// radius of exactly 0.
float FastSqrt(float x) {
  // Written as a negation so that NaN also gives 0.
  if (!(x > 0.0f))
    return 0.0f;
  MathSqrt(&x);
  return x;
}

float Dot3(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One axis within the radius plus the tolerance is enough; NaN fails its comparison.
bool HoldsInvariant(const GrBound &b) {
  return (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent[0]) ||
         (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent[1]) ||
         (b.m_sphereRadius + TOLERANCE >= b.m_boxExtent[2]);
}

void AssertInvariant(const GrBound &b) {
  ASSERT_MSG(HoldsInvariant(b),
             "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || "
             "(m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
             "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

// Centre and extent of lo-hi, radius the length of the extent.
void SetBox(GrBound *bound, const float lo[3], const float hi[3]) {
  for (int i = 0; i < 3; ++i) {
    bound->m_center[i] = (lo[i] + hi[i]) * 0.5f;
    bound->m_boxExtent[i] = hi[i] - bound->m_center[i];
  }
  // The sphere passes through the box corners: 0,0,0 to 2,4,4 has extent 1,2,2 and radius 3.
  bound->m_sphereRadius = FastSqrt(Dot3(bound->m_boxExtent, bound->m_boxExtent));
}

void Grow(float lo[3], float hi[3], const float p[3], float r) {
  for (int i = 0; i < 3; ++i) {
    // fmin and fmax ignore a NaN operand, so a NaN coordinate leaves the corners as they were.
    lo[i] = std::fmin(lo[i], p[i] - r);
    hi[i] = std::fmax(hi[i], p[i] + r);
  }
}

// The offset of the centre from the ray and its distance along it, the
// nearest point of the ray being its origin when the centre lies behind.
float RayOffset(float d[3], const float sphere[4], const float origin[3], const float dir[3]) {
  for (int i = 0; i < 3; ++i)
    d[i] = sphere[i] - origin[i];
  // t is a distance only if dir has unit length. From the origin along x, a centre at 3,4,0 gives
  // t 3 and leaves d at 0,4,0.
  float t = Dot3(d, dir);
  if (t > 0.0f) {
    for (int i = 0; i < 3; ++i)
      d[i] -= t * dir[i];
  } else {
    t = 0.0f;
  }
  return t;
}

}  // namespace

void GrBoundReset(GrBound *bound) {
  std::memset(bound, 0, sizeof(*bound));
}

void GrBoundFromBox(GrBound *bound, const float min[3], const float max[3]) {
  SetBox(bound, min, max);
  AssertInvariant(*bound);
}

void GrBoundFromPoints(GrBound *bound, uint32_t count, const float *points, uint32_t stride) {
  if (!count) {
    GrBoundReset(bound);
    return;
  }
  auto point = [&](uint32_t i) { return (const float *)((const uint8_t *)points + (size_t)i * stride); };
  float lo[3], hi[3];
  std::memcpy(lo, point(0), sizeof(lo));
  std::memcpy(hi, point(0), sizeof(hi));
  for (uint32_t i = 1; i < count; ++i)
    Grow(lo, hi, point(i), 0.0f);
  SetBox(bound, lo, hi);
  // The farthest point often lies nearer than the box corner: points at 1 and -1 on x and y need
  // radius 1, not 1.41.
  float farthest = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    const float *p = point(i);
    float d[3] = {p[0] - bound->m_center[0], p[1] - bound->m_center[1], p[2] - bound->m_center[2]};
    farthest = std::fmax(farthest, Dot3(d, d));
  }
  bound->m_sphereRadius = FastSqrt(farthest);
  AssertInvariant(*bound);
}

void GrBoundFromVertices(GrBound *bound, uint32_t count, const void *vertices, uint32_t stride) {
  if (!count) {
    GrBoundReset(bound);
    return;
  }
  const uint8_t *v = (const uint8_t *)vertices;
  float lo[3], hi[3];
  std::memcpy(lo, v, sizeof(lo));
  std::memcpy(hi, v, sizeof(hi));
  for (uint32_t i = 1; i < count; ++i) {
    float p[3];
    // The position must be the first three floats of a vertex; copying it out asks no alignment of
    // the vertex data.
    std::memcpy(p, v + (size_t)i * stride, sizeof(p));
    Grow(lo, hi, p, 0.0f);
  }
  SetBox(bound, lo, hi);
}

void GrBoundFromSpheres(GrBound *bound, uint32_t count, const float (*spheres)[4]) {
  // Sphere 0 seeds the corners, so unlike the point builders this one needs at least one.
  ASSERT(count);
  float lo[3], hi[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = spheres[0][i] - spheres[0][3];
    hi[i] = spheres[0][i] + spheres[0][3];
  }
  for (uint32_t s = 1; s < count; ++s)
    Grow(lo, hi, spheres[s], spheres[s][3]);
  SetBox(bound, lo, hi);
  // A bound that comes out malformed, say NaN on every axis, is zeroed here instead of asserting.
  if (!HoldsInvariant(*bound))
    GrBoundReset(bound);
}

float GrBoundPlaneDistance(const GrBound *bound, const float plane[4]) {
  return Dot3(plane, bound->m_center) + plane[3];
}

bool GrBoundOverlapsBox(const GrBound *bound, const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i) {
    // Strict comparisons: boxes that only touch do not overlap, and NaN counts as a miss.
    if (!(bound->m_center[i] - bound->m_boxExtent[i] < max[i]) ||
        !(bound->m_center[i] + bound->m_boxExtent[i] > min[i]))
      return false;
  }
  return true;
}

// Planes 0 and 2, and 1 and 3, are opposite sides; depth is measured from plane 4. depth is
// written only when the result is true.
bool GrBoundCullFrustum(const GrBound *bound, const float (*planes)[4], float range,
                        uint32_t occluderCount, const float (*occluders)[4], float *depth) {
  const float r = bound->m_sphereRadius;
  float minBoxDist = std::fmin(bound->m_boxExtent[0],
                               std::fmin(bound->m_boxExtent[1], bound->m_boxExtent[2]));
  ASSERT(minBoxDist <= bound->m_sphereRadius);

  // A plane the sphere crosses by more than the box's smallest half size
  // may still miss the box: those planes get the exact box test below.
  bool boxTest[5] = {};
  float d4 = GrBoundPlaneDistance(bound, planes[4]);
  // With range 100 and radius 5, d4 from -105 to 5 goes on.
  if (d4 > r || d4 < -range - r)
    return false;
  // Along any unit normal the box reaches at least its smallest half size, so a centre no farther
  // out than that needs no box test.
  boxTest[4] = d4 > minBoxDist;
  for (int side = 0; side < 2; ++side) {
    int plane = side;
    float d = GrBoundPlaneDistance(bound, planes[plane]);
    if (d > r)
      return false;
    if (d < -r) {
      // Wholly inside this side: only the opposite one can cull.
      plane = side + 2;
      d = GrBoundPlaneDistance(bound, planes[plane]);
      if (d > r)
        return false;
    }
    // If the sphere straddles the first side, the opposite one goes untested, which can only keep
    // a bound.
    boxTest[plane] = d > minBoxDist;
  }
  for (int p = 0; p < 5; ++p) {
    if (!boxTest[p])
      continue;
    float corner[3];
    for (int i = 0; i < 3; ++i) {
      // Takes the corner deepest inside the plane; if even that one is outside, the whole box is.
      corner[i] = planes[p][i] > 0.0f ? bound->m_center[i] - bound->m_boxExtent[i]
                                      : bound->m_center[i] + bound->m_boxExtent[i];
    }
    if (Dot3(planes[p], corner) + planes[p][3] > 0.0f)
      return false;
  }
  // Each occluder is five planes, and it hides the bound only if the sphere lies wholly behind all
  // five.
  for (uint32_t o = 0; o < occluderCount; ++o) {
    const float(*occluder)[4] = occluders + 5 * o;
    bool hidden = true;
    for (int p = 0; p < 5 && hidden; ++p)
      hidden = Dot3(occluder[p], bound->m_center) + occluder[p][3] <= -r;
    if (hidden)
      return false;
  }
  // Uses the far side of the sphere, and nearer bounds get larger values: range 100, d4 -40 and
  // radius 10 give about 0.5. A NaN, as from 0 / 0, becomes 1/1024.
  float z = ((range + d4 - r) * 0.9990234375f) / range + 0.0009765625f;
  *depth = std::isnan(z) ? 0.0009765625f : z;
  return true;
}

float GrSphereRayDistance(const float sphere[4], const float origin[3], const float dir[3]) {
  float d[3];
  float t = RayOffset(d, sphere, origin, dir);
  float r2 = sphere[3] * sphere[3];
  float off2 = Dot3(d, d);
  if (r2 < off2)
    return std::numeric_limits<float>::infinity();
  // Centre 10,4,0 with radius 5, seen along x from the origin, is entered at 10 - 3 = 7. An origin
  // inside the sphere gives 0.
  return std::fmax(0.0f, t - FastSqrt(r2 - off2));
}

bool GrSphereInCone(const float sphere[4], const float apex[3], const float axis[3], float slope) {
  float d[3];
  float t = RayOffset(d, sphere, apex, axis);
  // slope is the cone's radius per unit of axis: at t 10, slope 0.5 and radius 1 accept offsets up
  // to 6. Behind the apex t is 0, so the sphere must reach the apex itself.
  return t * slope + sphere[3] >= FastSqrt(Dot3(d, d));
}
