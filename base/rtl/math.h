// Numeric helpers used throughout the engine: range-checked float to integer
// conversions, table-driven square roots and reciprocals, bit scans, vector
// normalisation and small 2D/3D geometry tests.
//
// 2D points and directions are float pairs, 3D ones float triples.
#pragma once

#include "base/os/exe/errdump/errassert.h"

#include <bit>
#include <cstdint>

// The conversions and approximations below are inline: the path search, the
// terrain and the models call them in their inner loops. They do integer
// work on the float's bits (and one float add for the conversions), so a
// caller's optimisation cannot change their results.

// Float to integer: adding a magic constant puts the rounded integer into the
// low mantissa bits, with the FPU's round-to-nearest-even doing the rounding.
// The asserted ranges keep the sum inside one binade.
namespace math_detail {

inline int32_t RoundSigned(float val) {
  float y = val + 14680064.0f;  // 1.75 * 2^23
  return (int32_t)(std::bit_cast<uint32_t>(y) & 0x3FFFFF) - 0x200000;
}

inline uint32_t RoundUnsigned(float val) {
  float y = val + 12582912.0f;  // 1.5 * 2^23
  return std::bit_cast<uint32_t>(y) & 0x3FFFFF;
}

// Index bit 7 is the exponent's lowest bit, bits 0 to 6 the top fraction
// bits (bits 0 to 7 the top fraction bits for the reciprocal); math.cpp
// builds them at compile time.
struct Tables {
  uint32_t sqrtTab[256];
  uint32_t recipSqrtTab[256];
  uint32_t recipTab[256];
};
extern const Tables g_tables;

}  // namespace math_detail

// Signed conversions: |val| <= 0x1FFFFF (asserted). Rounding is to nearest,
// ties to even.
inline int32_t MathRoundToInt(float val) {
  ASSERT(val >= -0x001FFFFF);
  ASSERT(val <= 0x001FFFFF);
  return math_detail::RoundSigned(val);
}
inline int32_t MathCeilToInt(float val) {
  ASSERT(val >= -0x001FFFFF);
  ASSERT(val <= 0x001FFFFF);
  int32_t r = math_detail::RoundSigned(val);
  return val > (float)r ? r + 1 : r;
}
inline int32_t MathFloorToInt(float val) {
  ASSERT(val >= -0x001FFFFF);
  ASSERT(val <= 0x001FFFFF);
  int32_t r = math_detail::RoundSigned(val);
  return val < (float)r ? r - 1 : r;
}
inline float MathRound(float val) {
  return (float)MathRoundToInt(val);
}
inline float MathCeil(float val) {
  return (float)MathCeilToInt(val);
}
inline float MathFloor(float val) {
  return (float)MathFloorToInt(val);
}

// Unsigned conversions: val in [-0.5, 0x3FFFFF] ([0, 0x3FFFFF] for the floor).
inline uint32_t MathRoundToUnsigned(float val) {
  ASSERT(val >= -0.5f);
  ASSERT(val <= 0x003FFFFF);
  return math_detail::RoundUnsigned(val);
}
inline uint32_t MathCeilToUnsigned(float val) {
  ASSERT(val >= -0.5f);
  ASSERT(val <= 0x003FFFFF);
  uint32_t r = math_detail::RoundUnsigned(val);
  return val > (float)r ? r + 1 : r;
}
inline uint32_t MathFloorToUnsigned(float val) {
  ASSERT(val >= 0);
  ASSERT(val <= 0x003FFFFF);
  uint32_t r = math_detail::RoundUnsigned(val);
  return val < (float)r ? r - 1 : r;
}

inline bool MathIsPow2(uint32_t value) {
  return !(value & (value - 1));
}
// Rounds up to a multiple of a power of two.
inline uint32_t MathRoundUp(uint32_t value, uint32_t multiple) {
  ASSERT(multiple);
  ASSERT(MathIsPow2(multiple));
  return (value + multiple - 1) & ~(multiple - 1);
}

// Index of the highest or lowest set bit; v must not be 0 (it still gives a
// defined value).
inline uint32_t MathHighBitPos(uint32_t v) {
  return (uint32_t)std::bit_width(v) - 1;
}
inline uint32_t MathLowBitPos(uint32_t v) {
  return (uint32_t)std::countr_zero(v);
}

// The low `bits` bits set (0 to 32).
inline uint32_t MathBitMaskCreate(uint32_t bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// Fast approximations to about one part in 256, in place. Only positive,
// normal, finite inputs are supported.
inline void MathSqrt(float *x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  uint32_t bits = math_detail::g_tables.sqrtTab[(b >> 16) & 0xFF] + (((b >> 24) + 63) << 23);
  *x = std::bit_cast<float>(bits);
}
inline void MathRecipSqrt(float *x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  uint32_t bits =
      math_detail::g_tables.recipSqrtTab[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000;
  *x = std::bit_cast<float>(bits);
}
inline void MathRecip(float *x) {
  uint32_t b = std::bit_cast<uint32_t>(*x);
  uint32_t bits = math_detail::g_tables.recipTab[(b >> 15) & 0xFF] + 0x7E800001 - (b & 0xFF800000);
  *x = std::bit_cast<float>(bits);
}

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
