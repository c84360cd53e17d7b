// The camera rig: targets in, a smoothed terrain-aware eye out.
#include "yv/ui/game/camrig.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/camrig_internal.h"

namespace {

// Turns yaw, pitch and distance targets into an eye, a mirrored eye and a look-at point. The
// CamRigAdd* and set calls mostly change targets; CamRigUpdate, run once per frame, eases the
// current values toward them, bends the pitch over the terrain profile, applies height, sight and
// terrain limits, then smooths the points. Map, agent and preference queries go through the shared
// s_host table, so they can be swapped. Altitude runs negative upward throughout: a smaller z is
// higher, and fmin on z raises a point. CAM_UNSET marks values that the next update must fill or
// snap.
constexpr float PI = 3.1415927f;
constexpr float TWO_PI = 6.2831855f;
constexpr float CELL = 96.0f;
constexpr float SNAP_DIST_SQ = 250000.0f;  // jumps of 500 or more snap
constexpr float SIGHT_MIN_DISTANCE = 55.0f;
// Sphere radius used when the eye is lifted, so over flat ground the eye ends at least this far
// above it.
constexpr float EYE_CLEARANCE = 50.0f;
constexpr float LIFT_HEIGHT = 10000.0f;
constexpr uint32_t PREF_FLAG_STEERING = 91;

float Clamp01(float v) {
  return v < 0 ? 0 : v > 1 ? 1 : v;
}

bool IsUnset(float v) {
  return v == CAM_UNSET;
}

// Takes off at most one turn, so the result lies within ±PI only for inputs within three PI of
// zero.
float WrapOnce(float x) {
  if (x > PI)
    return x - TWO_PI;
  if (x < -PI)
    return x + TWO_PI;
  return x;
}

float Dot3(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float DistSq3(const float a[3], const float b[3]) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Dot3(d, d);
}

void Copy3(float dst[3], const float src[3]) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

void SetUnset3(float v[3]) {
  v[0] = v[1] = v[2] = CAM_UNSET;
}

//----------------------------------------------------------------------------
// Default world: the map and the character client

void DefaultHeights(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, float *out) {
  // Fills out row by row over a half-open range: x1 and y1 are excluded, and out needs (x1 - x0) *
  // (y1 - y0) floats. CamTerrainLift relies on this layout when it indexes rows by width.
  TGridCursor<float> cursor = MapClipRectToTerrain(x0, y0, x1, y1);
  for (uint32_t y = y0; y < y1; ++y) {
    GridTileCursorSeek(&cursor, x0, y);
    for (uint32_t x = x0; x < x1; ++x) {
      *out++ = *cursor.cell;
      cursor.Next();
    }
  }
}

bool DefaultLineOfSight(const float from[3], const float to[3], uint32_t flags, float *fraction) {
  return MapQueryLineOfSight(from, to, flags, fraction, 0);
}

float DefaultGroundAltitude(float x, float y) {
  PathPos pos{};
  pos.x = x;
  pos.y = y;
  return MapGetAltitude(pos, 0);
}

// Initialised by position, so the entries must keep the order of the CamRigHost members.
const CamRigHost s_defaultHost = {
    MapGetRect,       MapGetGridRect,        DefaultHeights,
    MapQueryTerrainLine, DefaultLineOfSight, DefaultGroundAltitude,
    CharCliGetControlledPosition, AvGetPosition, PrefGetFlag,
};
const CamRigHost *s_host = &s_defaultHost;

void CopyPersistentYaw(CCameraRig *rig) {
  if (rig->m_flags & CAM_RIG_PERSIST)
    rig->m_persistentAngle = rig->m_yawTarget;
}

}  // namespace

// Null restores the default host. The pointer is kept, not the table, so the host must outlive its
// use; the returned old host lets a caller put it back. The setting is shared by all rigs.
const CamRigHost *CamRigSetHost(const CamRigHost *host) {
  const CamRigHost *old = s_host;
  s_host = host ? host : &s_defaultHost;
  return old;
}

const CamRigHost *CamRigDefaultHost() {
  return &s_defaultHost;
}

const CamRigHost *CamRigGetHost() {
  return s_host;
}

//============================================================================
// Free helpers
//============================================================================

float CamAngleWrap(float x) {
  // One turn is enough up to three PI; beyond that fmod first brings x inside ±2 PI. For example
  // 10 becomes 3.717, which WrapOnce turns into -2.566.
  if (std::fabs(x) > 9.424778f)
    x = std::fmod(x, TWO_PI);
  return WrapOnce(x);
}

// Turns the short way round by adding a full turn to the smaller angle when the gap exceeds PI.
// The result is not wrapped again: from 3.0 to -3.0 at t = 0.5, the goal becomes 3.283 and the
// result is 3.142. delta is the signed turn made, measured from the shifted start.
float CamAngleLerp(float from, float to, float rate, float dt, float *delta) {
  float t = Clamp01(rate * dt);
  float a = CamAngleWrap(from);
  float b = CamAngleWrap(to);
  if (b - a > PI)
    a += TWO_PI;
  else if (a - b > PI)
    b += TWO_PI;
  float result = a + (b - a) * t;
  if (delta)
    *delta = result - a;
  return result;
}

// The clamp on rate * dt means a long frame lands on the goal instead of overshooting it; a
// negative dt moves nothing.
float CamLerp(float from, float to, float rate, float dt) {
  return from + (to - from) * Clamp01(rate * dt);
}

void CamSmoothScalar(CamSmoothValue *s, float dt, float target) {
  s->target = target;
  s->value += Clamp01(10 * dt) * (s->target - s->value);
}

void CamSmoothVector(CamSmoothVec *s, float dt, float speedCap, float rate, const float target[3],
                     bool snap) {
  // The jump is measured from the previous target, not from the current value, so a point that
  // merely lags behind keeps easing. An unset target is infinitely far away, which makes the first
  // snapping call land directly on the goal.
  if (snap && DistSq3(target, s->target) >= SNAP_DIST_SQ) {
    Copy3(s->current, target);
    Copy3(s->target, target);
    return;
  }
  Copy3(s->target, target);
  float t = Clamp01(rate * dt);
  float step[3];
  for (int i = 0; i < 3; ++i)
    step[i] = (s->target[i] - s->current[i]) * t;
  float cap = speedCap * dt;
  // The cap limits the length of the whole step, so the direction is kept. With rate 10, dt 0.05
  // and a gap of 100 the step is 50; a speedCap of 400 cuts it to 20. CAM_UNSET means no cap.
  if (speedCap != CAM_UNSET && Dot3(step, step) > cap * cap) {
    MathNormalize3(step);
    for (int i = 0; i < 3; ++i)
      s->current[i] += step[i] * cap;
    return;
  }
  for (int i = 0; i < 3; ++i)
    s->current[i] += step[i];
}

// Eases radius, yaw and pitch about center instead of x, y and z, so the point swings round the
// centre rather than cutting through it. Jumps snap as in CamSmoothVector.
void CamSmoothOrbit(CamSmoothVec *s, float dt, const float target[3], const float center[3]) {
  if (DistSq3(target, s->target) >= SNAP_DIST_SQ) {
    Copy3(s->current, target);
    Copy3(s->target, target);
    return;
  }
  Copy3(s->target, target);
  auto polar = [center](const float p[3], float *radius, float *yaw, float *pitch) {
    float d[3] = {p[0] - center[0], p[1] - center[1], p[2] - center[2]};
    *radius = std::sqrt(Dot3(d, d));
    *yaw = std::atan2(d[1], d[0]);
    // A point on the centre has no direction; keep it level.
    *pitch = *radius > 0 ? std::asin(d[2] / *radius) : 0;
  };
  float r0, y0, p0, r1, y1, p1;
  polar(s->current, &r0, &y0, &p0);
  polar(target, &r1, &y1, &p1);
  // Shifts the goal yaw by a turn so that the swing takes the shorter arc.
  if (y1 - y0 > PI)
    y1 -= TWO_PI;
  else if (y0 - y1 > PI)
    y1 += TWO_PI;
  float t = Clamp01(10 * dt);
  float r = r0 + (r1 - r0) * t;
  float yaw = y0 + (y1 - y0) * t;
  float pitch = p0 + (p1 - p0) * t;
  s->current[0] = center[0] + r * std::cos(pitch) * std::cos(yaw);
  s->current[1] = center[1] + r * std::cos(pitch) * std::sin(yaw);
  s->current[2] = center[2] + r * std::sin(pitch);
}

// Replaces NaN only; infinities pass through unchanged.
void CamVectorFixNan(float *v, uint32_t count, float value) {
  for (uint32_t i = 0; i < count; ++i)
    if (std::isnan(v[i]))
      v[i] = value;
}

//----------------------------------------------------------------------------
// Sphere sweep against the terrain

namespace {

// Barycentric (u, v) of p on the plane of a, a->b, a->c.
void CamClosestOnPlane(const float p[3], const float a[3], const float b[3], const float c[3],
                       float *u, float *v) {
  float e0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float e1[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  float d00 = Dot3(e0, e0), d01 = Dot3(e0, e1), d11 = Dot3(e1, e1);
  float d20 = Dot3(w, e0), d21 = Dot3(w, e1);
  float den = d00 * d11 - d01 * d01;
  *u = (d11 * d20 - d01 * d21) / den;
  *v = (d00 * d21 - d01 * d20) / den;
}

// Looks at the three edges only, never the interior, so p must already be known to project outside
// the face. On a tie between all three, edge ab wins.
void CamRigClosestOnTriangle(float out[3], const float p[3], const float a[3], const float b[3],
                             const float c[3]) {
  float qab[3], qbc[3], qca[3];
  MathClosestPointOnSegment3(qab, p, a, b);
  MathClosestPointOnSegment3(qbc, p, b, c);
  MathClosestPointOnSegment3(qca, p, c, a);
  float dab = DistSq3(p, qab), dbc = DistSq3(p, qbc), dca = DistSq3(p, qca);
  if (dbc < dab && dbc < dca)
    Copy3(out, qbc);
  else if (dca < dab)
    Copy3(out, qca);
  else
    Copy3(out, qab);
}

}  // namespace

// Finds the distance t along dir at which the sphere first touches the triangle. dir must have
// unit length, because the edge test leaves out its squared length. Only the front face counts, so
// the winding of a, b, c matters, and a sphere starting behind or cutting the plane reports no
// hit. t is written only on true.
bool CamSweepSphereTriangle(const float center[3], float radius, const float dir[3], float maxT,
                            const float a[3], const float b[3], const float c[3], float *t) {
  float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  float n[3];
  MathCross3(n, cb, ab);
  MathNormalize3(n);
  float d = -Dot3(n, a);
  if (Dot3(n, center) + d < radius)
    return false;

  // p0 is the point of the sphere nearest the plane, so it is the first to meet the plane.
  float p0[3] = {center[0] - radius * n[0], center[1] - radius * n[1], center[2] - radius * n[2]};
  float dist = Dot3(n, p0) + d;
  float den = Dot3(n, dir);
  // Rejects motion away from the plane and contact later than maxT in one test, before dividing by
  // den.
  if (dist / maxT > -den)
    return false;
  float hitT = -dist / den;
  float h[3] = {p0[0] + hitT * dir[0], p0[1] + hitT * dir[1], p0[2] + hitT * dir[2]};

  float u, v;
  CamClosestOnPlane(h, a, b, c, &u, &v);
  // The negated form also sends NaN coordinates, as from a triangle without area, to the edge
  // test.
  if (!(u >= 0 && v >= 0 && u + v <= 1)) {
    // The plane is met outside the face: sweep against the nearest edge point.
    float q[3];
    CamRigClosestOnTriangle(q, h, a, b, c);
    float w[3] = {q[0] - center[0], q[1] - center[1], q[2] - center[2]};
    // Solves for the sphere reaching q by casting a ray from q along -dir against the sphere at
    // its start. The smaller root is the first contact; a negative disc means the sphere passes q
    // by.
    float beta = -Dot3(dir, w);
    float gamma = Dot3(w, w) - radius * radius;
    if (gamma > 0 && beta > 0)
      return false;
    float disc = beta * beta - gamma;
    if (disc < 0)
      return false;
    hitT = -beta - std::sqrt(disc);
  }
  if (hitT >= maxT)
    return false;
  *t = hitT;
  return true;
}

// Raises p until a sphere of the given radius rests on the terrain, by dropping that sphere from
// LIFT_HEIGHT above. It never lowers p. On flat ground at z 0 with p at -10 and radius 50, the
// contact is at t = 9960, giving -10 - 10000 + 9960 = -50.
void CamTerrainLift(float out[3], const float p[3], float radius) {
  Copy3(out, p);
  float rect[4];
  s_host->getRect(rect);
  // Points off the map, and NaN coordinates, come back unchanged.
  if (!(p[0] >= rect[0] && p[0] < rect[2] && p[1] >= rect[1] && p[1] < rect[3]))
    return;

  uint32_t grid[4];
  s_host->getGridRect(grid);
  // These are vertex indices, with the last one included. Rows count down from the top edge
  // rect[3], so a larger y gives a smaller row. A point 145 from the left edge with radius 50
  // gives floor(95 / 96) = 0 and ceil(195 / 96) = 3.
  uint32_t col0 = MathFloorToUnsigned(std::fmax(0.0f, p[0] - rect[0] - radius) / CELL);
  uint32_t col1 = MathCeilToUnsigned(std::fmax(0.0f, p[0] - rect[0] + radius) / CELL);
  uint32_t row0 = MathFloorToUnsigned(std::fmax(0.0f, rect[3] - p[1] - radius) / CELL);
  uint32_t row1 = MathCeilToUnsigned(std::fmax(0.0f, rect[3] - p[1] + radius) / CELL);
  if (col0 < grid[0])
    col0 = grid[0];
  if (row0 < grid[1])
    row0 = grid[1];
  // The grid ends are exclusive and unsigned, so an empty grid must leave before the subtraction
  // of 1 below wraps round.
  if (grid[2] == 0 || grid[3] == 0)
    return;
  if (col1 > grid[2] - 1)
    col1 = grid[2] - 1;
  if (row1 > grid[3] - 1)
    row1 = grid[3] - 1;
  // At least one whole cell, two vertices each way, is needed to form triangles.
  if (col0 >= col1 || row0 >= row1)
    return;

  // Vertices of the cells in range; a radius of 50 needs at most 3 x 3.
  constexpr uint32_t MAX_VERTICES = 256;
  uint32_t width = col1 - col0 + 1;
  uint32_t height = row1 - row0 + 1;
  // The heights go into a fixed stack buffer; a radius covering more vertices than it holds gets
  // no lift.
  if (width * height > MAX_VERTICES)
    return;
  float heights[MAX_VERTICES];
  // The host takes exclusive ends, hence the + 1 on the inclusive last column and row.
  s_host->getHeights(col0, row0, col1 + 1, row1 + 1, heights);

  const float start[3] = {p[0], p[1], p[2] - LIFT_HEIGHT};
  // Positive z is downward, so this unit vector makes t a plain drop distance.
  const float down[3] = {0, 0, 1};
  float best = CAM_UNSET;
  for (uint32_t row = row0; row < row1; ++row) {
    const float *top = heights + (row - row0) * width;
    const float *bottom = top + width;
    float yTop = rect[3] - CELL * (float)row;
    for (uint32_t col = col0; col < col1; ++col) {
      uint32_t i = col - col0;
      float x = rect[0] + CELL * (float)col;
      float a[3] = {x, yTop, top[i]};
      float b[3] = {x + CELL, yTop, top[i + 1]};
      float c[3] = {x, yTop - CELL, bottom[i]};
      float d[3] = {x + CELL, yTop - CELL, bottom[i + 1]};
      float t;
      // Each cell is split along the b-c diagonal. Both triangles are wound so that their normals
      // point up, as the sweep accepts front faces only. The smallest t is the highest contact,
      // the one that clears every triangle.
      if (CamSweepSphereTriangle(start, radius, down, LIFT_HEIGHT, a, b, c, &t) && t < best)
        best = t;
      if (CamSweepSphereTriangle(start, radius, down, LIFT_HEIGHT, c, b, d, &t) && t < best)
        best = t;
    }
  }
  if (best != CAM_UNSET)
    out[2] = p[2] - LIFT_HEIGHT + best;
}

//============================================================================
// Rig operations
//============================================================================

void CamRigInit(CCameraRig *rig, float fov) {
  rig->m_pitchMode = 1;
  rig->m_curvePitchMax = 0.5235988f;
  rig->m_curvePitchMin = -0.3926991f;
  rig->m_curveDistMax = 900;
  rig->m_curveDistMin = 25;
  rig->m_yaw = CAM_UNSET;
  rig->m_pitch = 0;
  rig->m_distance = 400;
  rig->m_heightOffset = 0;
  rig->m_flags = 0;
  rig->m_persistentAngle = CAM_UNSET;
  rig->m_persistentPitch = 0.224f;
  rig->m_persistentDistance = 400;
  rig->m_tension = CAM_TENSION_DEFAULT;
  // An unset timer stays infinite when dt is added, so it reads as long expired. Only the reset
  // timer starts running.
  for (float &timer : rig->m_timers)
    timer = CAM_UNSET;
  rig->m_timers[CAM_TIMER_RESET] = 0;
  rig->m_yawTarget = CAM_UNSET;
  rig->m_pitchTarget = 0.224f;
  rig->m_distanceTarget = 400;
  rig->m_maxDistance = 900;
  rig->m_minDistance = 25;
  rig->m_heightOffsetTarget = 0;
  for (CamSmoothVec *s : {&rig->m_eye, &rig->m_mirrorEye, &rig->m_lookAt}) {
    SetUnset3(s->current);
    SetUnset3(s->target);
  }
  rig->m_fov.value = rig->m_fov.target = fov;
}

// Unlike CamRigInit, keeps the yaw, pitch and distance targets, the limits and the pitch mode.
// With m_yaw unset, the next update starts directly at m_yawTarget, and the unset points snap into
// place.
void CamRigReset(CCameraRig *rig, float fov) {
  rig->m_flags &= ~CAM_RIG_FREE_LOOK;
  rig->m_yaw = CAM_UNSET;
  rig->m_persistentAngle = CAM_UNSET;
  rig->m_tension = CAM_TENSION_DEFAULT;
  rig->m_timers[CAM_TIMER_RESET] = 0;
  rig->m_heightOffsetTarget = 0;
  rig->m_fov.value = rig->m_fov.target = fov;
  for (CamSmoothVec *s : {&rig->m_eye, &rig->m_mirrorEye, &rig->m_lookAt}) {
    SetUnset3(s->current);
    SetUnset3(s->target);
  }
}

// Moves the current yaw, not the target, by a turn so that the two are no more than PI apart. Yaw
// 3.0 with target -3.0 becomes -3.283. Unset yaws are left for CamRigUpdate to fill.
void CamRigUnwrapYaw(CCameraRig *rig) {
  if (IsUnset(rig->m_yaw) || IsUnset(rig->m_yawTarget))
    return;
  float diff = rig->m_yawTarget - rig->m_yaw;
  if (diff > PI)
    rig->m_yaw += TWO_PI;
  else if (diff < -PI)
    rig->m_yaw -= TWO_PI;
}

void CamRigAddYaw(CCameraRig *rig, float delta, bool snap) {
  rig->m_yawTarget = WrapOnce(rig->m_yawTarget + delta);
  CopyPersistentYaw(rig);
  if (snap)
    rig->m_yaw = rig->m_yawTarget;
  else
    CamRigUnwrapYaw(rig);
}

// Switches to pitch mode 1, which stops CamRigUpdate from deriving the pitch target from the
// distance.
void CamRigAddPitch(CCameraRig *rig, float delta, bool snap) {
  rig->m_pitchMode = 1;
  float pitch = rig->m_pitchTarget + delta;
  rig->m_pitchTarget = pitch < -CAM_PITCH_LIMIT ? -CAM_PITCH_LIMIT
                       : pitch > CAM_PITCH_LIMIT ? CAM_PITCH_LIMIT
                                                 : pitch;
  if (rig->m_flags & CAM_RIG_PERSIST)
    rig->m_persistentPitch = rig->m_pitchTarget;
  if (snap)
    rig->m_pitch = rig->m_pitchTarget;
}

void CamRigAddDistance(CCameraRig *rig, float delta, bool snap) {
  float d = rig->m_distanceTarget + delta;
  rig->m_distanceTarget = d < rig->m_minDistance ? rig->m_minDistance
                          : d > rig->m_maxDistance ? rig->m_maxDistance
                                                   : d;
  if (rig->m_flags & CAM_RIG_PERSIST)
    rig->m_persistentDistance = rig->m_distanceTarget;
  if (snap)
    rig->m_distance = rig->m_distanceTarget;
}

void CamRigSetYawFromVector(CCameraRig *rig, const float v[2]) {
  rig->m_yawTarget = std::atan2(v[1], v[0]);
  CopyPersistentYaw(rig);
  CamRigUnwrapYaw(rig);
}

// Turns the yaw target from agent toward partner, without snapping. Returns false for a zero id
// and then leaves both the rig and tension untouched; on success the caller gets a slower or
// faster rate to pass on to CamRigUpdate.
bool CamRigLookAtPartner(CCameraRig *rig, uint32_t agent, uint32_t partner, float *tension) {
  ASSERT_MSG(tension, "tension != NULL");
  if (!agent || !partner)
    return false;
  float from[3], to[3];
  s_host->getAgentPosition(from, agent);
  s_host->getAgentPosition(to, partner);
  rig->m_yawTarget = std::atan2(to[1] - from[1], to[0] - from[0]);
  CopyPersistentYaw(rig);
  CamRigUnwrapYaw(rig);
  *tension = 3;
  return true;
}

bool CamRigUserSteering(const CCameraRig *rig) {
  // A timer counts the dt summed since it was set to 0, so steering holds for one unit of time
  // after a rotation or reset.
  return s_host->getPrefFlag(PREF_FLAG_STEERING) || rig->m_timers[CAM_TIMER_ROTATE] < 1 ||
         rig->m_timers[CAM_TIMER_RESET] < 1;
}

bool CamRigHeadingMatches(const CCameraRig *rig) {
  float facing[2];
  s_host->getControlledFacing(facing);
  // Compares the target yaw, not the eased one, with the facing; the tolerance is one degree.
  float d = WrapOnce(rig->m_yawTarget - std::atan2(facing[1], facing[0]));
  return std::fabs(d) <= 0.017453292f;
}

float CamPitchFromDistance(const CCameraRig *rig, float distance) {
  // A distance short of the curve's start (the follow camera zoomed in
  // under the orbit camera's curve) takes the start's pitch; its root
  // would be NaN.
  float a = std::pow(std::fmax((distance + 1) - rig->m_curveDistMin, 0.0f), 0.35f);
  // The + 1 makes the root exactly 1 at the minimum distance, so t starts at 0 there and reaches 1
  // at the maximum. The exponent makes the pitch climb fastest close in: with the initial curve,
  // distance 400 gives t of about 0.72 and a pitch of about 0.265.
  float c = std::pow((rig->m_curveDistMax + 1) - rig->m_curveDistMin, 0.35f);
  float t = a <= 1 ? 0 : a >= c ? 1 : (a - 1) / (c - 1);
  return rig->m_curvePitchMin + (rig->m_curvePitchMax - rig->m_curvePitchMin) * t;
}

float CamRigViewYaw(const CCameraRig *rig) {
  float v[2] = {rig->m_lookAt.current[0] - rig->m_eye.current[0],
                rig->m_lookAt.current[1] - rig->m_eye.current[1]};
  // While both points are unset their difference is infinity minus infinity, which is NaN; the
  // replacement keeps atan2 defined.
  CamVectorFixNan(v, 2, -CAM_UNSET);
  return std::atan2(v[1], v[0]);
}

//----------------------------------------------------------------------------
// Terrain profile

float CamRigProfileSlope(CCameraRig *rig, const float dir[2], float a, float b,
                         const float lookAt[3]) {
  // Takes a as the wanted slope, z per horizontal unit, and returns it or a steeper upward
  // (smaller) one that clears the terrain at distance b. A zero b would divide by zero below.
  if (b == 0)
    return a;
  // Scratch storage on the rig; each call overwrites it, so nothing may be kept in it between
  // calls.
  TArray<TrnVertex> &list = rig->m_lineList;
  list.SetCount(0, 0);
  const float to[3] = {lookAt[0] - b * dir[0], lookAt[1] - b * dir[1], lookAt[2]};
  s_host->terrainLine(lookAt, to, &list);
  // Off the terrain there is nothing to clear.
  if (list.Count() < 2)
    return a;

  for (uint32_t k = 0; k < list.Count(); ++k) {
    TrnVertex &v = list[k];
    float dx = v.x - lookAt[0], dy = v.y - lookAt[1];
    float h = std::sqrt(dx * dx + dy * dy);
    // Flattens the profile to distance x and height z relative to the look-at point, raised by a
    // margin growing from 0 to 40 at distance b. With b = 400, terrain 50 higher at distance 200
    // becomes -50 - 20 = -70.
    v.z = v.z - 40 * h / b - lookAt[2];
    v.x = h;
    v.y = 0;
  }
  uint32_t count = list.Count();
  uint32_t i = 1;
  for (; i < count; ++i) {
    float h = list[i].x, z = list[i].z;
    float o = std::fmin(a * h, z);
    // Stops at the first vertex outside the circle of radius b, since the eye never gets that far.
    // Nearer vertices pull the slope up: z -70 at 200 turns a slope of -0.2 into -0.35. Those
    // closer than 25 are ignored, as they would force extreme slopes.
    if (h * h + o * o >= b * b)
      break;
    if (h >= 25 && z / h <= a)
      a = z / h;
  }
  if (i == count)
    return a;

  // The segment that leaves the circle of radius b.
  const TrnVertex &prev = list[i - 1];
  uint32_t j = i;
  // Vertices at the same distance would make the segment slope below divide by zero.
  while (j < count && list[j].x == prev.x)
    ++j;
  if (j == count)
    return a;
  const TrnVertex &q = list[j];
  ASSERT_MSG(q.x > prev.x, "curr->x > prev->x");
  // The sight line already passes above the far end of the segment.
  if (a * q.x <= q.z)
    return a;
  float c = (q.z - prev.z) / (q.x - prev.x);
  float bb = q.z - c * q.x;
  float hs = a == c ? q.x : bb / (a - c);
  // The line meets the segment only beyond the circle, so the eye stops before touching it.
  if (hs * hs + (a * hs) * (a * hs) >= b * b)
    return a;
  // Solves x * x + (c * x + bb)^2 = b * b for the larger root, the point where the segment leaves
  // the circle. The slope to that point puts the eye on the raised profile at exactly distance b.
  float e = 2 * bb * c;
  float k = c * c + 1;
  float hp = (std::sqrt(e * e - 4 * k * (bb * bb - b * b)) - e) / (2 * k);
  return (c * hp + bb) / hp;
}

float CamRigTerrainPitch(CCameraRig *rig, const float dir[2], float pitch, float distance,
                         const float lookAt[3]) {
  if ((dir[0] == 0 && dir[1] == 0) || (rig->m_flags & CAM_RIG_FREE))
    return pitch;
  float s = -std::tan(pitch);
  float r = CamRigProfileSlope(rig, dir, s, distance, lookAt);
  // An unchanged slope returns the original pitch, avoiding rounding drift through tan and atan.
  // Slope and pitch have opposite signs because up is negative z.
  return r == s ? pitch : -std::atan(r);
}

//----------------------------------------------------------------------------
// The frame step

void CamRigUpdate(CCameraRig *rig, float dt, float tension, const float target[3],
                  const float facing[2], float fov) {
  // 1. Unset yaws start from the facing.
  if (IsUnset(rig->m_yawTarget))
    rig->m_yawTarget = std::atan2(facing[1], facing[0]);
  // The target must be filled before this, as both the current and the persistent yaw copy it.
  if (IsUnset(rig->m_yaw))
    rig->m_yaw = rig->m_yawTarget;
  if (IsUnset(rig->m_persistentAngle))
    rig->m_persistentAngle = rig->m_yawTarget;
  ASSERT_MSG(!IsUnset(rig->m_persistentAngle), "m_persistentAngle != (float)HUGE_VAL");

  // 2. The default tension relaxes back within about a second.
  float rate = tension;
  // An explicit tension applies at once and is remembered, so a later frame with the default eases
  // back from it rather than jumping.
  if (tension == CAM_TENSION_DEFAULT) {
    float t = dt < 0 ? 0 : dt > 1 ? 1 : dt;
    rate = rig->m_tension + t * (CAM_TENSION_DEFAULT - rig->m_tension);
  }
  rig->m_tension = rate;

  // 3. Current values toward the targets.
  if (rig->m_pitchMode == 0 || rig->m_pitchMode == 1) {
    if (rig->m_pitchMode == 0) {
      float d = rig->m_distanceTarget;
      rig->m_distanceTarget = d < rig->m_minDistance ? rig->m_minDistance
                              : d > rig->m_maxDistance ? rig->m_maxDistance
                                                       : d;
      rig->m_pitchTarget = CamPitchFromDistance(rig, rig->m_distanceTarget);
    }
    rig->m_yaw = CamAngleLerp(rig->m_yaw, rig->m_yawTarget, rate, dt, nullptr);
    rig->m_pitch = CamAngleLerp(rig->m_pitch, rig->m_pitchTarget, rate, dt, nullptr);
    rig->m_distance = CamLerp(rig->m_distance, rig->m_distanceTarget, rate, dt);
    rig->m_heightOffset = CamLerp(rig->m_heightOffset, rig->m_heightOffsetTarget, rate, dt);
    // A negative pitch puts the eye below the look-at point, and c equals -sin(pitch). At -0.3 the
    // distance is held to about 203. The 0.001 floor avoids dividing by zero near level, and the
    // minimum distance wins over the limit of 60.
    if (rig->m_pitchMode == 1 && rig->m_pitch < 0) {
      // The eye never goes more than 60 below the look-at point.
      float c = std::fmax(std::cos(rig->m_pitch + 1.5707964f), 0.001f);
      rig->m_distance = std::fmax(std::fmin(60 / c, rig->m_distance), rig->m_minDistance);
    }
  }

  // 4. The look-at point stays at least 20 above altitude 0.
  float look[3] = {target[0], target[1], std::fmin(target[2] + rig->m_heightOffset, -20.0f)};

  // 5-6. Eye and mirror eye, each kept clear of the terrain profile.
  float dir[2] = {std::cos(rig->m_yaw), std::sin(rig->m_yaw)};
  float p1 = rig->m_pitch, p2 = rig->m_pitch;
  if (!(rig->m_flags & (CAM_RIG_GROUND | CAM_RIG_FREE))) {
    float back[2] = {-dir[0], -dir[1]};
    // The same pitch is tested on both sides of the look-at point; the mirror eye sits along dir,
    // so its direction is reversed. Only these local pitches change, and m_pitch keeps easing
    // undisturbed.
    p1 = CamRigTerrainPitch(rig, dir, rig->m_pitch, rig->m_distance, look);
    p2 = CamRigTerrainPitch(rig, back, rig->m_pitch, rig->m_distance, look);
  }
  float dist = rig->m_distance;
  float eye[3] = {look[0] - dist * std::cos(p1) * dir[0], look[1] - dist * std::cos(p1) * dir[1],
                  look[2] - dist * std::sin(p1)};
  float mirror[3] = {look[0] + dist * std::cos(p2) * dir[0],
                     look[1] + dist * std::cos(p2) * dir[1], look[2] - dist * std::sin(p2)};

  // 7. Ground mode: at least 100 above the ground.
  if ((rig->m_flags & CAM_RIG_GROUND) && !(rig->m_flags & CAM_RIG_FREE)) {
    eye[2] = std::fmin(eye[2], s_host->groundAltitude(eye[0], eye[1]) - 100);
    mirror[2] = std::fmin(mirror[2], s_host->groundAltitude(mirror[0], mirror[1]) - 100);
  }

  // 8. Lift the scene until both eyes are at least 20 above altitude 0.
  float lift = 0;
  if (eye[2] > -20)
    lift = -20 - eye[2];
  // The larger lift wins, and all three points move by it, so the view angles are kept. Eye at 5
  // and mirror at -10 need -25 and -10, so everything rises by 25.
  if (mirror[2] > -20 && -20 - mirror[2] <= lift)
    lift = -20 - mirror[2];
  if (lift != 0) {
    eye[2] += lift;
    mirror[2] += lift;
    look[2] += lift;
  }

  // 9. Pull the eye in front of blockers and lift it off the terrain.
  if (!(rig->m_flags & CAM_RIG_NO_SIGHT) && rig->m_distance > SIGHT_MIN_DISTANCE) {
    float fraction = 1;
    if (s_host->lineOfSight(look, eye, 4, &fraction)) {
      for (int i = 0; i < 3; ++i)
        eye[i] = look[i] + (eye[i] - look[i]) * fraction;
    }
    float lifted[3];
    // Runs after the pull toward the look-at point, because the terrain must be cleared at the
    // eye's final place. The mirror eye gets neither step.
    CamTerrainLift(lifted, eye, EYE_CLEARANCE);
    Copy3(eye, lifted);
  }

  // 10-12.
  CamSmoothVector(&rig->m_eye, dt, CAM_UNSET, 10, eye, true);
  CamSmoothVector(&rig->m_mirrorEye, dt, CAM_UNSET, 10, mirror, true);
  CamSmoothVector(&rig->m_lookAt, dt, CAM_UNSET, 10, look, true);
  rig->m_fov.target = fov;
  rig->m_fov.value += Clamp01(10 * dt) * (fov - rig->m_fov.value);
  for (float &timer : rig->m_timers)
    timer += dt;
}
