// The line-of-sight query: a walk of the kd-tree along the segment, each
// placement reached tested once against its model's convex solids in model
// space.
#include <algorithm>
#include <cmath>

#include "base/rtl/byteorder.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sight.h"

namespace {

constexpr float ST_EPSILON = 1e-8f;

struct StQuery {
  StSight *sight;
  float from[3];
  float to[3];
  uint32_t flags;
  float *nearest;
  float radius;
  uint32_t stamp;
};

float StPlaneSide(const float *plane, const float p[3], float push) {
  return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] - push;
}

// Where a -> b first enters the solid, as a fraction of a -> b; false when
// it does not, or starts inside it.
bool StThinSolid(const uint8_t *planes, uint32_t count, const float a[3], const float b[3],
                 float *t) {
  float tIn = -1.0f, tOut = 1.0f;
  bool startsOutside = false, endsOutside = false;
  for (uint32_t i = 0; i < count; ++i) {
    float plane[4];
    for (int k = 0; k < 4; ++k)
      plane[k] = MsGetFloat(planes + 16 * i + 4 * k);
    float da = StPlaneSide(plane, a, 0.0f);
    float db = StPlaneSide(plane, b, 0.0f);
    if (da > 0) {
      if (db > 0)
        return false;
      startsOutside = true;
    }
    if (!(da < 0 && db < 0)) {
      if (da > db)
        tIn = std::max(tIn, (da - ST_EPSILON) / (da - db));
      else
        tOut = std::min(tOut, (da + ST_EPSILON) / (da - db));
    }
    if (db > 0)
      endsOutside = true;
  }
  if (!startsOutside || (tIn >= tOut && endsOutside) || tIn <= -1.0f)
    return false;
  *t = std::max(tIn, 0.0f);
  return true;
}

// The same against the solid pushed out by r. Beside an edge or corner of
// the pushed-out solid the segment still counts as a hit: the planes alone
// decide.
bool StThickSolid(const uint8_t *planes, uint32_t count, const float a[3], const float b[3],
                  float r, float *t) {
  if (!count) {
    *t = 0.0f;
    return true;
  }
  float tIn = -1.0f;
  bool startsOutside = false, endsOutside = false;
  for (uint32_t i = 0; i < count; ++i) {
    float plane[4];
    for (int k = 0; k < 4; ++k)
      plane[k] = MsGetFloat(planes + 16 * i + 4 * k);
    float da = StPlaneSide(plane, a, r);
    float db = StPlaneSide(plane, b, r);
    if (da > 0) {
      if (db > 0)
        return false;
      startsOutside = true;
    }
    float toward = plane[0] * (b[0] - a[0]) + plane[1] * (b[1] - a[1]) + plane[2] * (b[2] - a[2]);
    if (toward < 0 && !(da < 0 && db < 0))
      tIn = std::max(tIn, (da - ST_EPSILON) / (da - db));
    if (db > 0)
      endsOutside = true;
  }
  if (!startsOutside) {
    *t = 0.0f;
    return true;
  }
  if ((tIn >= 1.0f && endsOutside) || tIn <= -1.0f)
    return false;
  *t = std::max(tIn, 0.0f);
  return true;
}

void StTestNode(StQuery *q, uint32_t nodeOffset) {
  StSight *sight = q->sight;
  const StData *data = sight->data;
  const uint8_t *node = data->nodes.Ptr() + nodeOffset;
  uint32_t count = ByteGetLe32(node + 12);
  const uint8_t *models = data->models.Ptr();
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t index = ByteGetLe32(node + ST_NODE_HEADER_BYTES + 4 * n);
    ASSERT_MSG(index < data->placements.Count() && index < sight->stamps.Count(), "index < m_count");
    if (sight->stamps[index] == q->stamp)
      continue;
    sight->stamps[index] = q->stamp;
    const StPlacement &placement = data->placements[index];
    float a[3], b[3];
    for (int r = 0; r < 3; ++r) {
      const float *row = placement.rows[r];
      a[r] = row[0] * q->from[0] + row[1] * q->from[1] + row[2] * q->from[2] + row[3];
      b[r] = row[0] * q->to[0] + row[1] * q->to[1] + row[2] * q->to[2] + row[3];
    }
    ASSERT_MSG(placement.model < data->models.Count(), "placement->model < data->models.Count()");
    const uint8_t *model = models + placement.model;
    uint32_t solids = ByteGetLe32(model);
    uint32_t state = sight->states[index];
    for (uint32_t s = 0; s < solids; ++s) {
      uint32_t solidOffset = ByteGetLe32(model + 4 + 4 * s);
      ASSERT_MSG(solidOffset < data->models.Count(), "model->solids[s] < data->models.Count()");
      const uint8_t *solid = models + solidOffset;
      uint32_t f = ByteGetLe32(solid);
      if (!(f & q->flags & ST_SOLID_CLASSES))
        continue;
      if (((f & ST_SOLID_STATE_1) && state != 1) || ((f & ST_SOLID_STATE_2) && state != 2))
        continue;
      uint32_t planeCount = ByteGetLe32(solid + 4);
      float t;
      bool hit = q->radius != 0.0f ? StThickSolid(solid + 8, planeCount, a, b, q->radius, &t)
                                   : StThinSolid(solid + 8, planeCount, a, b, &t);
      if (hit && t < *q->nearest)
        *q->nearest = t;
    }
  }
}

// One node to enter: its sub-segment a -> b and whether the walk there is
// still thick (no node above it straddled by the thickened segment).
struct StStep {
  uint32_t node;
  float a[3];
  float b[3];
  uint32_t axis;
  bool thick;
};

float StLerp(float a, float b, float f) {
  return a + f * (b - a);
}

void StWalk(StQuery *q) {
  const uint8_t *nodes = q->sight->data->nodes.Ptr();
  TArray<StStep> stack(64);
  StStep first = {0, {}, {}, 0, q->radius > 0.0f};
  std::copy(q->from, q->from + 3, first.a);
  std::copy(q->to, q->to + 3, first.b);
  stack.Add(first);
  while (stack.Count()) {
    StStep step = stack.Pop();
    StTestNode(q, step.node);
    const uint8_t *node = nodes + step.node;
    uint32_t child[2] = {ByteGetLe32(node), ByteGetLe32(node + 4)};
    float split = MsGetFloat(node + 8);
    float ta = step.a[step.axis] - split;
    float tb = step.b[step.axis] - split;
    float r = step.thick ? q->radius : 0.0f;
    StStep low = step, high = step;
    low.node = child[0];
    high.node = child[1];
    low.axis = high.axis = step.axis ^ 1;
    bool lowTaken = true, highTaken = true;
    if (ta > r && tb > r) {
      lowTaken = false;
    } else if (ta <= -r && tb <= -r) {
      highTaken = false;
    } else {
      // The segment meets the split line (or comes within r of it): each
      // side takes its part, walked thin from here on.
      low.thick = high.thick = false;
      if (ta != tb) {
        float f = ta / (ta - tb);
        float m[3];
        for (int k = 0; k < 3; ++k)
          m[k] = StLerp(step.a[k], step.b[k], f);
        if (ta < tb) {
          std::copy(m, m + 3, low.b);
          std::copy(m, m + 3, high.a);
        } else {
          std::copy(m, m + 3, low.a);
          std::copy(m, m + 3, high.b);
        }
      }
      // Running along the split line within r: both sides take it whole.
    }
    // The low side is walked first.
    if (highTaken && high.node)
      stack.Add(high);
    if (lowTaken && low.node)
      stack.Add(low);
  }
}

}  // namespace

bool StQueryLineOfSight(StSight *sight, const float from[3], const float to[3], uint32_t flags,
                        float *nearest, float radius) {
  ASSERT_MSG(sight, "sight");
  if (!sight || !sight->data->nodes.Count())
    return false;
  StQuery q;
  q.sight = sight;
  std::copy(from, from + 3, q.from);
  std::copy(to, to + 3, q.to);
  q.flags = flags ? flags : 8;
  *nearest = 1.0f;
  q.nearest = nearest;
  q.radius = radius;
  // Stamps left from 2^32 queries ago would match again: start over.
  if (++sight->queryCounter == 0) {
    sight->stamps.ZeroRange(0, sight->stamps.Count());
    sight->queryCounter = 1;
  }
  q.stamp = sight->queryCounter;
  StWalk(&q);
  return *nearest < 1.0f;
}
