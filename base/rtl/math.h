// Numeric helpers used throughout the engine: range-checked float to integer
// conversions, table-driven square roots and reciprocals, bit scans, vector
// normalisation and small 2D/3D geometry tests.
//
// 2D points and directions are float pairs, 3D ones float triples.
#pragma once

#include "base/os/exe/errdump/errassert.h"

#include <cstdint>

// Signed conversions: |val| <= 0x1FFFFF (asserted). Rounding is to nearest,
// ties to even.
int32_t MathRoundToInt(float val);
int32_t MathCeilToInt(float val);
int32_t MathFloorToInt(float val);
float MathRound(float val);
float MathCeil(float val);
float MathFloor(float val);

// Unsigned conversions: val in [-0.5, 0x3FFFFF] ([0, 0x3FFFFF] for the floor).
uint32_t MathRoundToUnsigned(float val);
uint32_t MathCeilToUnsigned(float val);
uint32_t MathFloorToUnsigned(float val);

// Index of the highest or lowest set bit; v must not be 0.
inline bool MathIsPow2(uint32_t value) {
  return !(value & (value - 1));
}
// Rounds up to a multiple of a power of two.
inline uint32_t MathRoundUp(uint32_t value, uint32_t multiple) {
  ASSERT(multiple);
  ASSERT(MathIsPow2(multiple));
  return (value + multiple - 1) & ~(multiple - 1);
}

uint32_t MathHighBitPos(uint32_t v);
uint32_t MathLowBitPos(uint32_t v);

// The low `bits` bits set (0 to 32).
inline uint32_t MathBitMaskCreate(uint32_t bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Fast approximations to about one part in 256, in place. Only positive,
// normal, finite inputs are supported.
void MathSqrt(float *x);
void MathRecipSqrt(float *x);
void MathRecip(float *x);

// To unit length; a zero vector stays zero.
void MathNormalize2(float v[2]);
void MathNormalize3(float v[3]);
void MathNormalize2To(float dst[2], const float src[2]);
void MathNormalize3To(float dst[3], const float src[3]);

// The point of segment a-b nearest to p.
void MathClosestPointOnSegment3(float out[3], const float p[3], const float a[3], const float b[3]);

// Squared distance from p to segment a-b; the T form also gives the clamped
// position t along the segment. A segment of zero length is its point a.
float MathDistSqPointSegment2(const float p[2], const float a[2], const float b[2]);
float MathDistSqPointSegment2T(const float p[2], const float a[2], const float b[2], float *t);

// Where p1 + t1 d1 meets p2 + t2 d2; false (outputs untouched) for parallel lines.
bool MathIntersectLines2(const float p1[2], const float d1[2], const float p2[2], const float d2[2],
                         float *t1, float *t2);

// Whether segments p + u d and q + t e (u, t in [0, 1]) meet; parallel ones never do.
bool MathIntersectSegments2(const float p[2], const float d[2], const float q[2], const float e[2]);

// circle = {centre x, centre y, radius}. The roots t1 <= t2 of
// |o + t d - centre| = radius; false when d is zero or there is no real root.
bool MathIntersectRayCircle(const float circle[3], const float o[2], const float d[2], float *t1,
                            float *t2);
// As above; true when the segment o + t d, t in [0, 1], touches the disc's
// edge or lies wholly inside it.
bool MathIntersectSegmentCircle(const float circle[3], const float o[2], const float d[2],
                                float *t1, float *t2);

// out = a x b; out may be a or b.
float *MathCross3(float out[3], const float a[3], const float b[3]);

// out = {n.x, n.y, n.z, w} with unit normal n = (p3 - p2) x (p1 - p2) and
// n . p + w = 0 on the plane. Collinear points give the zero plane.
void MathPlaneThroughPoints(float out[4], const float p1[3], const float p2[3], const float p3[3]);

// Critically damped followers: the current values move towards the targets
// and settle within about smoothTime seconds. Setting only the targets lets
// the values follow; setting both moves at once. smoothTime must not be 0.
struct SmoothDamp {
  float smoothTime, current, target, velocity;
};
struct SmoothDamp2 {
  float smoothTime, current[2], target[2], velocity[2];
};
struct SmoothDamp3 {
  float smoothTime, current[3], target[3], velocity[3];
};
// One step of dt seconds.
void MathSmoothDamp(SmoothDamp *follower, float dt);
void MathSmoothDamp2(SmoothDamp2 *follower, float dt);
void MathSmoothDamp3(SmoothDamp3 *follower, float dt);
