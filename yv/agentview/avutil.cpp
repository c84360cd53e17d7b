/*
 * Looks up action points through the model interface into one shared scratch array and copies them
 * out, and intersects a ray with an upright cylinder by solving the circle in plan and then
 * checking heights. Each lookup must leave the array empty, because the next one asserts that and
 * takes its count as the result.
 */
#include "yv/agentview/avutil.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "yv/agentview/avmodel.h"

namespace {

// Reused by every query so that a frame of lookups allocates once.
TArray<ModelVec3> s_actionPoints;

}  // namespace

bool AvGetActionPoint(HModel model, uint32_t id, float out[3]) {
  ASSERT_MSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
  if (model)
    AvModel().getActionPoints(model, id, &s_actionPoints);
  // A null model skips the lookup, so the count stays 0 and out becomes zeros.
  bool found = s_actionPoints.Count() != 0;
  for (int i = 0; i < 3; ++i)
    out[i] = found ? s_actionPoints[0].v[i] : 0.0f;
  s_actionPoints.SetCount(0);
  return found;
}

void AvActionPointsFree() {
  s_actionPoints.Clear();
}

bool AvGetActionPoints(HModel model, uint32_t id, uint32_t count, float (*out)[3]) {
  ASSERT_MSG(!s_actionPoints.Count(), "!s_actionPoints.Count()");
  if (model)
    AvModel().getActionPoints(model, id, &s_actionPoints);
  bool enough = s_actionPoints.Count() >= count;
  if (enough)
    for (uint32_t p = 0; p < count; ++p)
      for (int i = 0; i < 3; ++i)
        out[p][i] = s_actionPoints[p].v[i];
  s_actionPoints.SetCount(0);
  return enough;
}

bool AvRayCylinder(const float origin[3], const float direction[3], const float centre[2],
                   float radius, float zMin, float zMax, float limit, float *distance) {
  const float circle[3] = {centre[0], centre[1], radius};
  float t1, t2;
  if (!MathIntersectRayCircle(circle, origin, direction, &t1, &t2))
    return false;
  float z1 = origin[2] + t1 * direction[2];
  float z2 = origin[2] + t2 * direction[2];
  // One crossing outside the heights is not enough to reject, since a slanted ray may enter by the
  // side and leave through an end.
  if ((z1 < zMin && z2 < zMin) || (z1 > zMax && z2 > zMax))
    return false;
  // A picking ray starts at the eye: what lies behind it is never hit.
  if (t2 < 0)
    return false;
  // With the origin inside the circle t1 lies behind it, so the exit counts: t1 = -10 and t2 = 10
  // give 10.
  float t = t1 >= 0 ? t1 : t2;
  if (t > limit)
    return false;
  *distance = t;
  return true;
}
