// When a moving agent next crosses a cell boundary, meets an obstacle or
// touches another agent: each is computed once per change of path, never
// per frame.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"

namespace {

// Horizon for cell and contact timers: an event further off than 60 s is given a timer at 60 s
// instead.
constexpr float MAX_EVENT_MS = 60000.0f;

// A cell coordinate as a signed byte; the map's bounds clamp it further.
int8_t CellCoord(float cell) {
  // Written as a negated comparison so that NaN also ends here; converting NaN or an out-of-range
  // float to int8_t is undefined.
  if (!(cell >= -128.0f))
    return -128;
  return cell > 127.0f ? 127 : (int8_t)cell;
}

// Lower bounds are inclusive and upper bounds exclusive. An edge exactly on a boundary already
// takes in the cell beyond: a right edge at 2048 gives floor(1) + 1 = 2, a left edge at 2048 gives
// ceil(1) - 1 = 0. A cell event that lands right on the boundary therefore moves the rectangle on.
AgentCellRect CircleRect(float x, float y, float r) {
  return AgentCellRect{CellCoord(ceilf((x - r) / CELL_SIZE) - 1), CellCoord(ceilf((y - r) / CELL_SIZE) - 1),
                       CellCoord(floorf((x + r) / CELL_SIZE) + 1), CellCoord(floorf((y + r) / CELL_SIZE) + 1)};
}

// Clamping keeps the order of the bounds, so a rectangle wholly outside dims collapses to an empty
// one on the border.
AgentCellRect ClampRect(const AgentCellRect &rect, const AgentCellRect &dims) {
  ASSERT_MSG(rect.x1 >= rect.x0, "rect->x1 >= rect->x0");
  ASSERT_MSG(rect.y1 >= rect.y0, "rect->y1 >= rect->y0");
  auto clamp = [](int8_t v, int8_t lo, int8_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  AgentCellRect out = {clamp(rect.x0, dims.x0, dims.x1), clamp(rect.y0, dims.y0, dims.y1),
                       clamp(rect.x1, dims.x0, dims.x1), clamp(rect.y1, dims.y0, dims.y1)};
  ASSERT_MSG(out.x1 >= out.x0, "rect->x1 >= rect->x0");
  ASSERT_MSG(out.y1 >= out.y0, "rect->y1 >= rect->y0");
  return out;
}

// Milliseconds to cover distance at speed, capped and at least 1.
uint32_t EventDelay(float distance, float speed) {
  // An edge already past its boundary gives a negative distance and is due after the minimum of 1
  // ms. The speed must not be zero.
  if (distance < 0)
    distance = 0;
  float ms = ceilf(fminf(MAX_EVENT_MS, distance * 1000.0f / fabsf(speed)));
  return ms < 1 ? 1 : (uint32_t)ms;
}

}  // namespace

// For two agents of one definition the two presence radii add up to both bounding radii plus the
// spacing, which is their ordinary separation. Their circles therefore meet no later than the
// agents come into contact.
float AgentPresenceRadius(const CAgent &agent) {
  return AgentContextGet()->def[agent.m_def].spacing * 0.5f + agent.m_boundingRadius;
}

// Brings the agent's cells up to date on both links and sets the timer for the next crossing;
// returns whether the cell map changed. Link 0 leaves out invisible agents and is searched for
// agents to bump into. Link 1 holds every placed agent and is searched for those whose contact
// times may need correcting.
bool CAgent::CellEvent() {
  AgentWorld &world = AgentContextGet()->world[m_world];
  uint32_t now = world.timerQueue.GetTime();
  // Cleared first, so that the early return for a standing or unplaced agent leaves no timer
  // behind.
  m_timeCellEvent = 0;
  bool placed = InWorld() && AgentPointIsValid(m_point);
  AgentPoint p = placed ? PositionForQueries(now) : m_point;
  float radius = AgentPresenceRadius(*this);

  AgentCellRect rect[LINKS];
  for (uint32_t link = 0; link < LINKS; ++link) {
    bool absent = !placed || (link == 0 && (m_flags & AGENT_FLAG_INVISIBLE));
    rect[link] = absent ? AgentCellRect{0, 0, 0, 0} : CircleRect(p.x, p.y, radius);
    rect[link] = ClampRect(rect[link], world.cellMap.m_dims);
    if (absent)
      rect[link].x1 = rect[link].x0, rect[link].y1 = rect[link].y0;
  }

  bool changed = false;
  for (uint32_t link = 0; link < LINKS; ++link)
    changed |= world.cellMap.Move(link, m_agentId, &m_cellRect[link], rect[link]);

  if (!placed || (!m_velocity[0] && !m_velocity[1]))
    return changed;
  uint32_t delay = 0xFFFFFFFF;
  for (uint32_t axis = 0; axis < 2; ++axis) {
    float v = m_velocity[axis];
    if (!v)
      continue;
    float pos = axis ? p.y : p.x;
    float distance = MAX_EVENT_MS * fabsf(v);
    for (uint32_t link = 0; link < LINKS; ++link) {
      const AgentCellRect &r = m_cellRect[link];
      if (r.x0 == r.x1)
        continue;  // absent from this link
      // Only the leading edge is timed; cells behind the agent are given up when the next event
      // recomputes the rectangle. At x = 1000 with radius 48, speed 100 and cells [0, 1), the gap
      // is 2048 - 1048 = 1000 units, so the event is 10,000 ms away.
      float edge = v > 0 ? (axis ? r.y1 : r.x1) * CELL_SIZE - (pos + radius)
                         : (pos - radius) - (axis ? r.y0 : r.x0) * CELL_SIZE;
      distance = fminf(distance, edge);
    }
    uint32_t ms = EventDelay(distance, v);
    if (ms < delay)
      delay = ms;
  }
  // Zero means no timer, so a sum that wraps to exactly 0 has to be moved off it.
  m_timeCellEvent = AgentTimeNonZero(now + delay);
  return changed;
}

namespace {

// Stands for no event while delays are compared; it is turned into a timer of 0 before being
// stored.
constexpr uint32_t FOREVER_MS = 0x1FFFFFFF;
// Obstacles and agents draw on the same m_detourCount, which bounds how often a blocked agent can
// try to step aside.
constexpr uint32_t MAX_DETOURS = 6;

float Dot(const float a[2], const float b[2]) {
  return a[0] * b[0] + a[1] * b[1];
}

bool Unit(float v[2]) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1]);
  // A zero or NaN length leaves v untouched and returns false.
  if (!(length > 0))
    return false;
  v[0] /= length;
  v[1] /= length;
  return true;
}

void CellBox(const AgentCellRect &rect, float box[4]) {
  box[0] = rect.x0 * CELL_SIZE;
  box[1] = rect.y0 * CELL_SIZE;
  box[2] = rect.x1 * CELL_SIZE;
  box[3] = rect.y1 * CELL_SIZE;
}

// Milliseconds from seconds, capped and at least 1.
uint32_t ContactDelay(float seconds) {
  float ms = ceilf(fminf(MAX_EVENT_MS, seconds * 1000.0f));
  return ms < 1 ? 1 : (uint32_t)ms;
}

// Calls visit for every agent id in set, lowest first; visit returns true
// to start again from the lowest.
template <class Visit>
void ForEachAgent(const CBitArray &set, Visit visit) {
  int32_t id = set.FindNextSet(0, ~0u);
  while (id >= 0) {
    uint32_t next = (uint32_t)id + 1;
    // A visitor asks for a restart after changing its agent's path, because ids already passed
    // were judged against the old one.
    if (visit((uint32_t)id))
      next = 0;
    // Word index and mask for the first bit after id: after id 37, next is 38, so word 1 with its
    // lowest 6 bits masked off.
    id = set.FindNextSet(next / 32, ~0u << (next % 32));
  }
}

}  // namespace

// The result is the same with a and b swapped, so ContactEvents and NeighbourUpdate judge a pair
// alike from either side. Team mates may stand closer or further than the spacing says, unless one
// is walking to the other.
float AgentSeparationSq(const CAgent &a, const CAgent &b) {
  float separation;
  if (a.m_def == b.m_def && a.m_teamToken && a.m_teamToken == b.m_teamToken &&
      a.m_targetAgent != b.m_agentId && b.m_targetAgent != a.m_agentId)
    separation = 2 * fminf(a.m_teamRadius, b.m_teamRadius);
  else if (a.m_def == b.m_def)
    separation = a.m_boundingRadius + b.m_boundingRadius + AgentContextGet()->def[a.m_def].spacing;
  else
    separation = a.m_boundingRadius + b.m_boundingRadius;
  return separation * separation;
}

// Solves |dp + dv * t|^2 = separationSq for the earlier root. At distance 100, closing at 20 per
// second with separation 40, q is 4,000,000 - 400 * 8,400 = 640,000 and t = (2,000 - 800) / 400 =
// 3 s. Grazing (q = 0) counts as no contact. For agents already overlapping the earlier root is
// negative and the result is infinity, so callers must test the distance first.
float AgentTimeToContact(float distSq, float speedSq, float dot, float separationSq) {
  if (speedSq == 0)
    return INFINITY;
  float q = dot * dot - speedSq * (distSq - separationSq);
  if (q <= 0)
    return INFINITY;
  float t = (-dot - sqrtf(q)) / speedSq;
  return t < 0 ? INFINITY : t;
}

AgentPoint CAgent::CurrentPosition(uint32_t now) const {
  return IsMoving() ? PositionForQueries(now) : m_point;
}

// Hands the map the agent's link 0 cells as a box, so the answer depends on CellEvent having
// brought m_cellRect up to date. Infinite time means no obstacle.
float CAgent::ObstacleQuery(const AgentPoint &start, const float velocity[2], float center[2],
                            float *obstacleRadius) {
  float box[4];
  CellBox(m_cellRect[0], box);
  center[0] = center[1] = INFINITY;
  *obstacleRadius = 0;
  float time = AgentMapObstacleTime(start, m_boundingRadius, velocity, box, center, obstacleRadius);
  ASSERT(time >= 0);
  ASSERT_MSG((time == (float)HUGE_VAL) || m_point.x != center[0] || m_point.y != center[1],
             "(timeToEvent == (float)HUGE_VAL) || (m_point.position != obstacleCenter)");
  return time;
}

bool CAgent::ObstacleEvent() {
  uint32_t now = Now();
  bool changed = false;
  // Each pass either finds a contact later than now and sets the timer, or deals with a contact at
  // once and looks again along the changed path. m_detourCount keeps the passes finite.
  for (;;) {
    if ((!m_velocity[0] && !m_velocity[1]) || !(m_flags & AGENT_FLAG_SOLID)) {
      m_timeObstacleEvent = 0;
      return changed;
    }
    AgentPoint p = CurrentPosition(now);
    float center[2], radius;
    float time = ObstacleQuery(p, m_velocity, center, &radius);
    // Infinity and very long times are replaced before rounding, since lroundf has no defined
    // result for them. Times under half a millisecond round to 0 and count as touching.
    uint32_t delay = time > 536870.9375f ? FOREVER_MS : (uint32_t)lroundf(time * 1000.0f);
    if (delay) {
      m_timeObstacleEvent = delay == FOREVER_MS ? 0 : AgentTimeNonZero(now + delay);
      return changed;
    }
    // Touching the obstacle now.
    changed = true;
    float k = m_boundingRadius + radius;
    float tx = m_targetPoint.x - center[0], ty = m_targetPoint.y - center[1];
    // With a reach of 50 and a target 10 units from the centre, 2,500 > 100: the target cannot be
    // reached, so the move ends here.
    if (!(m_flags & AGENT_FLAG_NEAR_TARGET_DETOUR) && k * k > tx * tx + ty * ty) {
      // The target lies inside the obstacle's reach.
      QueueNotify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveNotifyValue);
      Snapshot();
      StopAt(p);
      continue;
    }
    AgentPoint detour;
    // The counter rises with each attempt, including those for which DetourPoint finds nothing.
    if (m_detourCount++ < MAX_DETOURS && DetourPoint(center, k * k, p, &detour)) {
      StartSegment(detour, true, false);
      // The new direction changes the next boundary crossing, and the next pass uses the refreshed
      // link 0 cells as its search box.
      CellEvent();
      continue;
    }
    m_timeObstacleEvent = 0;
    return changed;
  }
}

// Finds a point sideways of the current velocity, on the side away from the obstacle's centre, far
// enough to clear its reach by 10 units. Returns false without writing detour when the target is
// within reach or the point fails a map or path check.
bool CAgent::DetourPoint(const float center[2], float combinedRadiusSq, const AgentPoint &point,
                         AgentPoint *detour) {
  ASSERT_MSG(AgentPointIsValid(m_targetPoint), "m_targetPoint.position != AGENT_INVALID_POSITION");
  ASSERT_MSG(m_targetPoint.x != point.x || m_targetPoint.y != point.y,
             "m_targetPoint.position != point.position");
  float cx = m_targetPoint.x - center[0], cy = m_targetPoint.y - center[1];
  if (combinedRadiusSq > cx * cx + cy * cy)
    return false;
  // Points to the right of the line to the target, so a positive distFromLine means that the
  // centre lies on the right.
  float normal[2] = {m_targetPoint.y - point.y, point.x - m_targetPoint.x};
  Unit(normal);
  float offset[2] = {center[0] - point.x, center[1] - point.y};
  float distFromLine = Dot(offset, normal);
  ASSERT(sqrtf(combinedRadiusSq) + 1.0f >= distFromLine);
  // Heading along +x with reach 50 and the centre 10 units to the right, the step is 50 + 10 - 10
  // = 50 to the left, which leaves 60 units across. A centre dead ahead also sends the agent left,
  // by 60.
  float step = sqrtf(combinedRadiusSq) + 10.0f - fabsf(distFromLine);
  float side[2];
  if (distFromLine >= 0)
    side[0] = -m_velocity[1], side[1] = m_velocity[0];
  else
    side[0] = m_velocity[1], side[1] = -m_velocity[0];
  if (!Unit(side))
    return false;
  AgentPoint d = {point.x + step * side[0], point.y + step * side[1], point.plane, 0};
  // A step off the world has nowhere to go.
  const AgentWorldRect &dims = AgentContextGet()->worldDims;
  if (!(d.x >= dims.x0 && d.x <= dims.x1 && d.y >= dims.y0 && d.y <= dims.y1))
    return false;
  if (!AgentMapIsOnPath(d) || !ClearPath(point, d))
    return false;
  float direction[2] = {d.x - point.x, d.y - point.y};
  if (!AgentMapTraceOnPlane(point, direction))
    return false;
  *detour = d;
  return true;
}

bool CAgent::ClearPath(const AgentPoint &from, const AgentPoint &to) {
  AgentContext *context = AgentContextGet();
  AgentWorld &world = context->world[m_world];
  uint32_t now = world.timerQueue.GetTime();
  float way[2] = {to.x - from.x, to.y - from.y};
  Unit(way);
  // A separate set from m_neighbours and scratch: ContactEvents is still walking its own set when
  // a detour brings it here.
  CBitArray &found = context->queryScratch;
  world.cellMap.Query(&found, 0, m_cellRect[0]);
  bool blocked = false;
  ForEachAgent(found, [&](uint32_t index) {
    ASSERT(index);
    // ForEachAgent cannot be stopped early, so once blocked the remaining visits return at once.
    if (index == m_agentId || blocked)
      return false;
    CAgent *checkPtr = world.agentArray[index];
    ASSERT(checkPtr);
    ASSERT(!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE));
    AgentPoint b = checkPtr->CurrentPosition(now);
    float toward[2] = {b.x - from.x, b.y - from.y};
    float distSq = Dot(toward, toward);
    Unit(toward);
    // 0.5 is the cosine of 60 degrees: an agent already within separation blocks only if it stands
    // within 60 degrees of the way.
    if (Dot(way, toward) > 0.5f && distSq <= AgentSeparationSq(*this, *checkPtr))
      blocked = true;
    return false;
  });
  if (blocked)
    return false;
  float speed = m_moveSpeed * m_maxSpeed;
  float velocity[2] = {way[0] * speed, way[1] * speed};
  float center[2], radius;
  // Anything shorter would round to 0 ms in ObstacleEvent and count as touching as soon as the
  // detour began.
  return ObstacleQuery(from, velocity, center, &radius) >= 0.0005f;
}

// Sets the timer for this agent's next contact and settles contacts that exist now. Without
// recalcAll a pending timer is kept and can only be brought forward. The return value tells
// whether the path changed.
bool CAgent::ContactEvents(bool recalcAll, bool allPairs) {
  AgentWorld &world = AgentContextGet()->world[m_world];
  uint32_t now = world.timerQueue.GetTime();
  // A pending timer that is already due would make the unsigned difference below wrap to a huge
  // delay.
  ASSERT(recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - now) > 0));
  uint32_t best = FOREVER_MS;
  if (!recalcAll && m_timeRadiusEvent)
    best = m_timeRadiusEvent - now;
  bool changed = false;
  CBitArray &found = m_neighbours[0];
  world.cellMap.Query(&found, 0, m_cellRect[1]);
  ForEachAgent(found, [&](uint32_t index) {
    if (index == m_agentId)
      return false;
    CAgent *other = world.agentArray[index];
    ASSERT(other);
    AgentPoint p = CurrentPosition(now);
    AgentPoint b = other->CurrentPosition(now);
    float dp[2] = {b.x - p.x, b.y - p.y};
    float dv[2] = {other->m_velocity[0] - m_velocity[0], other->m_velocity[1] - m_velocity[1]};
    // A positive product means the distance is growing, so the pair cannot meet on these paths;
    // allPairs skips this shortcut.
    if (!(Dot(dp, dv) <= 0 || allPairs))
      return false;
    if (!IsMoving() || !(m_flags & AGENT_FLAG_SOLID) || !(other->m_flags & AGENT_FLAG_SOLID) ||
        (b.x == p.x && b.y == p.y))
      return false;
    float heading[2] = {m_velocity[0], m_velocity[1]};
    float ahead[2] = {dp[0], dp[1]};
    if (!Unit(heading) || !Unit(ahead) || Dot(heading, ahead) <= 0.5f)
      return false;
    float separationSq = AgentSeparationSq(*this, *other);
    float distSq = Dot(dp, dp);
    // Already in contact: the target agent means arrival, any other agent means a detour if one
    // can be found and a stop if not.
    if (separationSq >= distSq) {
      if (index == m_targetAgent) {
        QueueNotify(AGENT_NOTIFY_MOVE_ARRIVED, &m_moveNotifyValue, index);
      } else {
        if (m_point.x != m_targetPoint.x || m_point.y != m_targetPoint.y) {
          float center[2] = {b.x, b.y};
          AgentPoint detour;
          if (m_detourCount++ < MAX_DETOURS && DetourPoint(center, separationSq, p, &detour)) {
            StartSegment(detour, true, false);
            ObstacleEvent();
            CellEvent();
            changed = true;
            // The velocity is new, so all neighbours have to be judged again.
            return true;
          }
        }
        QueueNotify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveNotifyValue);
      }
      Snapshot();
      StopAt(p);
      changed = true;
      return true;
    }
    float t = AgentTimeToContact(distSq, Dot(dv, dv), Dot(dp, dv), separationSq);
    // An infinite t fails this comparison and leaves best alone.
    if (t * 1000.0f < (float)best)
      best = ContactDelay(t);
    return false;
  });
  m_timeRadiusEvent = best == FOREVER_MS ? 0 : AgentTimeNonZero(now + best);
  return changed;
}

// The other side of ContactEvents: when this agent appears or changes course, moving neighbours
// get their contact timers brought forward if they will now meet it sooner. Timers are not pushed
// back here.
void CAgent::NeighbourUpdate(bool force, bool allPairs) {
  if ((m_flags & AGENT_FLAG_INVISIBLE) && !force)
    return;
  AgentContext *context = AgentContextGet();
  AgentWorld &world = context->world[m_world];
  uint32_t now = world.timerQueue.GetTime();
  if (!InWorld() || !AgentPointIsValid(m_point))
    return;
  AgentPoint p = CurrentPosition(now);
  CBitArray &found = context->scratch;
  world.cellMap.Query(&found, 1, m_cellRect[0]);
  ForEachAgent(found, [&](uint32_t index) {
    if (index == m_agentId)
      return false;
    CAgent *other = world.agentArray[index];
    ASSERT(other);
    AgentPoint b = other->CurrentPosition(now);
    float dp[2] = {p.x - b.x, p.y - b.y};
    float dv[2] = {m_velocity[0] - other->m_velocity[0], m_velocity[1] - other->m_velocity[1]};
    if (!(Dot(dp, dv) <= 0 || allPairs))
      return false;
    if (!other->IsMoving() || !(m_flags & AGENT_FLAG_SOLID) ||
        !(other->m_flags & AGENT_FLAG_SOLID) || (b.x == p.x && b.y == p.y))
      return false;
    float separationSq = AgentSeparationSq(*this, *other);
    float distSq = Dot(dp, dp);
    // Touching pairs get 0, which ContactDelay makes 1 ms, so the neighbour's contact is left to
    // its own timer.
    float t = separationSq >= distSq ? 0 : AgentTimeToContact(distSq, Dot(dv, dv), Dot(dp, dv), separationSq);
    // With a timer due in 800 ms, a contact in 0.5 s is earlier and one in 0.9 s is not. The
    // signed difference keeps this right when the clock wraps.
    bool earlier = other->m_timeRadiusEvent
                       ? t < (float)(int32_t)(other->m_timeRadiusEvent - now) * 0.001f
                       : !std::isinf(t);
    if (!earlier)
      return false;
    other->m_timeRadiusEvent = now + ContactDelay(t);
    other->Reschedule(now);
    return false;
  });
}
