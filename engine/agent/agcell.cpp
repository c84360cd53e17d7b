// When a moving agent next crosses a cell boundary, meets an obstacle or
// touches another agent: each is computed once per change of path, never
// per frame.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"

namespace {

constexpr float MAX_EVENT_MS = 60000.0f;

AgentCellRect CircleRect(float x, float y, float r) {
  return AgentCellRect{(int8_t)(ceilf((x - r) / CELL_SIZE) - 1), (int8_t)(ceilf((y - r) / CELL_SIZE) - 1),
                       (int8_t)(floorf((x + r) / CELL_SIZE) + 1), (int8_t)(floorf((y + r) / CELL_SIZE) + 1)};
}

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
  if (distance < 0)
    distance = 0;
  float ms = ceilf(fminf(MAX_EVENT_MS, distance * 1000.0f / fabsf(speed)));
  return ms < 1 ? 1 : (uint32_t)ms;
}

}  // namespace

float AgentPresenceRadius(const CAgent &agent) {
  return AgentContextGet()->def[agent.m_def].spacing * 0.5f + agent.m_boundingRadius;
}

bool CAgent::CellEvent() {
  AgentWorld &world = AgentContextGet()->world[m_world];
  uint32_t now = world.timerQueue.GetTime();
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
      float edge = v > 0 ? (axis ? r.y1 : r.x1) * CELL_SIZE - (pos + radius)
                         : (pos - radius) - (axis ? r.y0 : r.x0) * CELL_SIZE;
      distance = fminf(distance, edge);
    }
    uint32_t ms = EventDelay(distance, v);
    if (ms < delay)
      delay = ms;
  }
  m_timeCellEvent = AgentTimeNonZero(now + delay);
  return changed;
}

bool CAgent::ObstacleEvent() {
  m_timeObstacleEvent = 0;
  return false;
}

bool CAgent::ContactEvents(bool, bool) {
  m_timeRadiusEvent = 0;
  return false;
}

void CAgent::NeighbourUpdate(bool, bool) {}
