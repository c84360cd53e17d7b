// Bounds: one record that is both a sphere and an axis-aligned box about a
// common centre, and the culling and picking tests on it. Square roots are
// the fast table-based ones, as everywhere the engine measures bounds.
#pragma once

#include <cstdint>

struct GrBound {
  float m_center[3];
  float m_sphereRadius;
  float m_boxExtent[3];  // half sizes of the box
};

// The empty bound: all zero.
void GrBoundReset(GrBound *bound);
// The box from min to max and the sphere round it.
void GrBoundFromBox(GrBound *bound, const float min[3], const float max[3]);
// The box of the points; the radius reaches the farthest point. stride is in
// bytes; no points give the empty bound.
void GrBoundFromPoints(GrBound *bound, uint32_t count, const float *points, uint32_t stride);
// The box of the positions at the start of each vertex and the sphere round
// that box.
void GrBoundFromVertices(GrBound *bound, uint32_t count, const void *vertices, uint32_t stride);
// The box round spheres {x, y, z, r} (count > 0) and the sphere round it.
void GrBoundFromSpheres(GrBound *bound, uint32_t count, const float (*spheres)[4]);

// Signed distance of the centre from the plane {a, b, c, d}; positive
// outside.
float GrBoundPlaneDistance(const GrBound *bound, const float plane[4]);
// Whether the bound's box and the box min-max share interior on every axis.
bool GrBoundOverlapsBox(const GrBound *bound, const float min[3], const float max[3]);
// Whether the bound can be seen in the frustum of planes 0 to 3 (sides, in
// opposite pairs 0-2 and 1-3) and 4 (the end), all facing out, spanning
// range along plane 4's normal, and is not wholly hidden by one of the
// occluders (five planes each). A visible bound gets its depth in (0, 1].
bool GrBoundCullFrustum(const GrBound *bound, const float (*planes)[4], float range,
                        uint32_t occluderCount, const float (*occluders)[4], float *depth);

// Spheres are {x, y, z, r}.
// Distance along the unit direction to the sphere; 0 from inside; +infinity
// for a miss.
float GrSphereRayDistance(const float sphere[4], const float origin[3], const float dir[3]);
// Whether the sphere touches the cone from apex along the unit axis whose
// radius grows by slope per unit of distance.
bool GrSphereInCone(const float sphere[4], const float apex[3], const float axis[3], float slope);
