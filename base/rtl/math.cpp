#include "base/rtl/math.h"

#include <bit>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"

//-----------------------------------------------------------------------------
// Table-driven approximations. Each table has one entry per 1/128 (1/256 for
// the reciprocal) of the significand and is built at compile time.

namespace {

constexpr double ConstSqrt(double x) {
  double r = x > 1 ? x : 1;
  for (int i = 0; i < 100; ++i) {
    double next = 0.5 * (r + x / r);
    if (next == r)
      break;
    r = next;
  }
  return r;
}

constexpr uint32_t Fixed23(double v) {
  return (uint32_t)(v * 8388608.0 + 0.5);
}

// Entries are taken at the upper end of each interval. An entry with
// the leading one (0x800000) included lifts the result's exponent by one.
constexpr math_detail::Tables MakeTables() {
  math_detail::Tables t{};
  for (int i = 0; i < 256; ++i) {
    if (i < 128) {
      // Even exponent: the root of 2m, with m in [1, 2).
      double m = 1.0 + (i + 1) / 128.0;
      t.sqrtTab[i] = i == 127 ? 0x7FFFFF : Fixed23(ConstSqrt(2.0 * m) - 1.0);
      t.recipSqrtTab[i] = Fixed23(ConstSqrt(2.0 / m));
    } else {
      double m = 1.0 + (i - 127) / 128.0;
      t.sqrtTab[i] = Fixed23(ConstSqrt(m));
      t.recipSqrtTab[i] = Fixed23(2.0 / ConstSqrt(m) - 1.0);
    }
    // The fraction bits of the single-precision reciprocal of the
    // interval's midpoint.
    float r = (float)(1.0 / (1.0 + (i + 0.5) / 256.0));
    t.recipTab[i] = std::bit_cast<uint32_t>(r) & 0x7FFFFF;
  }
  return t;
}

}  // namespace

constexpr math_detail::Tables math_detail::g_tables = MakeTables();
static_assert(math_detail::g_tables.recipTab[0] == 0x7F8040);

//-----------------------------------------------------------------------------
// Vectors

void MathNormalize2(float v[2]) {
  MathNormalize2To(v, v);
}

void MathNormalize3(float v[3]) {
  MathNormalize3To(v, v);
}

void MathNormalize2To(float dst[2], const float src[2]) {
  float lenSq = src[0] * src[0] + src[1] * src[1];
  if (lenSq == 0) {
    dst[0] = dst[1] = 0;
    return;
  }
  float scale = 1.0f / sqrtf(lenSq);
  dst[0] = src[0] * scale;
  dst[1] = src[1] * scale;
}

void MathNormalize3To(float dst[3], const float src[3]) {
  float lenSq = src[0] * src[0] + src[1] * src[1] + src[2] * src[2];
  if (lenSq == 0) {
    dst[0] = dst[1] = dst[2] = 0;
    return;
  }
  float scale = 1.0f / sqrtf(lenSq);
  dst[0] = src[0] * scale;
  dst[1] = src[1] * scale;
  dst[2] = src[2] * scale;
}

//-----------------------------------------------------------------------------
// Geometry

static float Cross2(float ax, float ay, float bx, float by) {
  return ax * by - ay * bx;
}

void MathClosestPointOnSegment3(float out[3], const float p[3], const float a[3], const float b[3]) {
  float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float t = (p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2];
  float lenSq = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  // A zero-length segment always takes the first branch (t is 0).
  if (t <= 0) {
    out[0] = a[0], out[1] = a[1], out[2] = a[2];
  } else if (t >= lenSq) {
    out[0] = b[0], out[1] = b[1], out[2] = b[2];
  } else {
    for (int i = 0; i < 3; ++i)
      out[i] = a[i] + ab[i] * t / lenSq;
  }
}

float MathDistSqPointSegment2T(const float p[2], const float a[2], const float b[2], float *t) {
  float abx = b[0] - a[0], aby = b[1] - a[1];
  float apx = p[0] - a[0], apy = p[1] - a[1];
  float lenSq = abx * abx + aby * aby;
  float s = 0;
  if (lenSq != 0) {
    s = (apx * abx + apy * aby) / lenSq;
    s = s < 0 ? 0 : (s > 1 ? 1 : s);
  }
  if (t)
    *t = s;
  float dx = apx - s * abx, dy = apy - s * aby;
  return dx * dx + dy * dy;
}

float MathDistSqPointSegment2(const float p[2], const float a[2], const float b[2]) {
  return MathDistSqPointSegment2T(p, a, b, nullptr);
}

bool MathIntersectLines2(const float p1[2], const float d1[2], const float p2[2], const float d2[2],
                         float *t1, float *t2) {
  float det = Cross2(d1[0], d1[1], d2[0], d2[1]);
  if (det == 0)
    return false;
  float wx = p2[0] - p1[0], wy = p2[1] - p1[1];
  *t1 = Cross2(wx, wy, d2[0], d2[1]) / det;
  *t2 = Cross2(wx, wy, d1[0], d1[1]) / det;
  return true;
}

bool MathIntersectSegments2(const float p[2], const float d[2], const float q[2], const float e[2]) {
  float u, t;
  if (!MathIntersectLines2(p, d, q, e, &u, &t))
    return false;
  return u >= 0 && u <= 1 && t >= 0 && t <= 1;
}

// Roots in double precision; false when there are none.
static bool CircleRoots(const float circle[3], const float o[2], const float d[2], double *r1,
                        double *r2) {
  double dx = d[0], dy = d[1];
  double ox = (double)o[0] - circle[0], oy = (double)o[1] - circle[1];
  double r = circle[2];
  double a = dx * dx + dy * dy;
  double b = 2 * (dx * ox + dy * oy);
  double c = ox * ox + oy * oy - r * r;
  double disc = b * b - 4 * a * c;
  if (a == 0 || disc < 0)
    return false;
  double root = sqrt(disc);
  *r1 = (-b - root) / (2 * a);
  *r2 = (-b + root) / (2 * a);
  return true;
}

bool MathIntersectRayCircle(const float circle[3], const float o[2], const float d[2], float *t1,
                            float *t2) {
  double r1, r2;
  if (!CircleRoots(circle, o, d, &r1, &r2))
    return false;
  *t1 = (float)r1;
  *t2 = (float)r2;
  return true;
}

bool MathIntersectSegmentCircle(const float circle[3], const float o[2], const float d[2],
                                float *t1, float *t2) {
  double r1, r2;
  if (!CircleRoots(circle, o, d, &r1, &r2))
    return false;
  *t1 = (float)r1;
  *t2 = (float)r2;
  return (r1 >= 0 && r1 <= 1) || (r2 >= 0 && r2 <= 1) || (r1 < 0 && r2 > 1);
}

float *MathCross3(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return out;
}

void MathPlaneThroughPoints(float out[4], const float p1[3], const float p2[3], const float p3[3]) {
  float u[3] = {p3[0] - p2[0], p3[1] - p2[1], p3[2] - p2[2]};
  float v[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  // A true square root: callers measure distances with the plane, and the
  // table's error would scale every one of them. Collinear points have no
  // plane and give zeros.
  MathNormalize3(n);
  out[0] = n[0];
  out[1] = n[1];
  out[2] = n[2];
  out[3] = -(n[0] * p1[0] + n[1] * p1[1] + n[2] * p1[2]);
}

//-----------------------------------------------------------------------------
// Critically damped followers: e is the reciprocal of the cubic series of
// exp(2 dt / smoothTime), so the step stays stable for any dt.

static void SmoothDampStep(float smoothTime, uint32_t n, float *current, const float *target,
                           float *velocity, float dt) {
  ASSERT(smoothTime != 0);
  float w = 2.0f / smoothTime;
  float x = w * dt;
  float e = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
  for (uint32_t i = 0; i < n; ++i) {
    float change = current[i] - target[i];
    float temp = (velocity[i] + w * change) * dt;
    velocity[i] = (velocity[i] - w * temp) * e;
    current[i] = target[i] + (change + temp) * e;
  }
}

void MathSmoothDamp(SmoothDamp *f, float dt) {
  SmoothDampStep(f->smoothTime, 1, &f->current, &f->target, &f->velocity, dt);
}

void MathSmoothDamp2(SmoothDamp2 *f, float dt) {
  SmoothDampStep(f->smoothTime, 2, f->current, f->target, f->velocity, dt);
}

void MathSmoothDamp3(SmoothDamp3 *f, float dt) {
  SmoothDampStep(f->smoothTime, 3, f->current, f->target, f->velocity, dt);
}
