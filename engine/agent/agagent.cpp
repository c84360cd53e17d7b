// One agent in one world. It moves in straight segments at a constant
// velocity and turns at a constant rate; its position between snapshots is
// computed, never stepped, and it wakes through its world's timer queue only
// when something can change.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_internal.h"

namespace {

// An agent is stored as a snapshot at m_time plus a velocity and a turning rate, from which
// PositionAt and AngleAt compute the state for a later time. Code that changes the motion takes a
// Snapshot first, then sets the new segment or turn. Reschedule queues the agent for the earliest
// of its stop and event times, and TimerProc handles what is due then and queues it again. Across
// these times, 0 stands for "none". The map functions forward to a query table and answer as an
// open map while none is set.
constexpr float PI_F = 3.14159265f;
constexpr float TWO_PI_F = 6.28318531f;
// About 70 minutes, the longest a single segment may last.
constexpr uint32_t MAX_SEGMENT_MS = 0x3FFFFF;
// About 6.2 days. Well below 2^31 ms, so the signed differences used to compare times still come
// out in the right order.
constexpr uint32_t FOREVER_MS = 0x1FFFFFFF;

float WrapOnce(float angle) {
  if (angle > PI_F)
    angle -= TWO_PI_F;
  else if (angle < -PI_F)
    angle += TWO_PI_F;
  return angle;
}

void Normalize(float v[2]) {
  float length = sqrtf(v[0] * v[0] + v[1] * v[1]);
  if (length > 0) {
    v[0] /= length;
    v[1] /= length;
  }
}

// Borrowed, not owned: the table must outlive its use here.
const AgentMapQueries *s_map;

}  // namespace

void AgentSetMapQueries(const AgentMapQueries *queries) {
  s_map = queries;
}

bool AgentMapIsOnPath(const AgentPoint &point) {
  return !s_map || s_map->isOnPath(point);
}

// Without a map the time is infinite and center and obstacleRadius are left unwritten, so look at
// the time before reading them.
float AgentMapObstacleTime(const AgentPoint &start, float radius, const float velocity[2],
                           const float box[4], float center[2], float *obstacleRadius) {
  if (!s_map)
    return (float)HUGE_VAL;
  return s_map->obstacleTime(start, radius, velocity, box, center, obstacleRadius);
}

bool AgentMapTraceOnPlane(const AgentPoint &from, const float direction[2]) {
  return !s_map || s_map->traceOnPlane(from, direction);
}

float AgentMapWalkDistance(const AgentPoint &a, const AgentPoint &b, float limit) {
  if (s_map)
    return s_map->walkDistance(a, b, limit);
  return hypotf(b.x - a.x, b.y - a.y);  // an open map: the straight way
}

// Without a map the first point is the destination itself, and limit plays no part.
bool AgentMapPathFirstPoint(const AgentPoint &a, const AgentPoint &b, float limit, AgentPoint *first) {
  if (s_map)
    return s_map->pathFirstPoint(a, b, limit, first);
  *first = b;
  return true;
}

// Turns the direction d by the fixed angle of the mode. With d = (1, 0), mode 2 gives (2, -1),
// normalized to about (0.894, -0.447). An unknown mode returns false and leaves facing as it was.
bool AgentFacingFromMode(uint32_t mode, const float d[2], float facing[2]) {
  // Copied first, so d and facing may be the same array.
  float dx = d[0], dy = d[1];
  switch (mode) {
    case 1: facing[0] = dx, facing[1] = dy; break;
    case 2: facing[0] = 2 * dx + dy, facing[1] = 2 * dy - dx; break;
    case 3: facing[0] = 2 * dx - dy, facing[1] = 2 * dy + dx; break;
    case 4: facing[0] = -dx, facing[1] = -dy; break;
    case 5: facing[0] = -dx + dy, facing[1] = -dy - dx; break;
    case 6: facing[0] = -dx - dy, facing[1] = -dy + dx; break;
    case 7: facing[0] = dy, facing[1] = -dx; break;
    case 8: facing[0] = -dy, facing[1] = dx; break;
    default: return false;
  }
  // These four sums lengthen the vector, by the root of 5 or of 2. The other modes keep the length
  // of d, so d must be a unit vector for a unit facing.
  if (mode == 2 || mode == 3 || mode == 5 || mode == 6)
    Normalize(facing);
  return true;
}

// Enters the agent into its world's array under its id, where the slot must be empty. Without a
// valid point it stays registered but outside the world; otherwise it takes up the given movement
// and is queued. Flags from the parameters are cut to the low 16 bits, so a caller cannot set the
// internal ones above them.
CAgent::CAgent(const AgentCreateParams &params)
    : m_agentId(params.agent),
      m_creatorObject(params.creatorObject),
      instanceValue(params.instanceValue),
      m_def(params.def),
      m_flags(params.flags & 0xFFFF),
      m_world(params.world),
      m_time(params.time),
      m_maxSpeed(params.maxSpeed),
      m_moveSpeed(params.moveSpeed),
      m_lastPathPoint(AgentInvalidPoint()),
      m_point(AgentInvalidPoint()),
      m_segmentPoint(AgentInvalidPoint()),
      m_targetPoint(AgentInvalidPoint()),
      m_angle(INFINITY),
      m_facing{params.facing[0], params.facing[1]},
      m_facingMode(params.facingMode),
      m_boundingRadius(params.boundingRadius),
      m_teamToken(params.teamToken),
      m_teamRadius(params.teamRadius) {
  m_orderKey = m_agentId;
  AgentContext *context = AgentContextGet();
  ASSERT(m_world < AGENT_WORLDS);
  ASSERT(m_teamRadius <= m_boundingRadius);
  TArray<CAgent *> &array = context->world[m_world].agentArray;
  // The new slots are zeroed because null marks a free id. With 3 slots and id 7, the array grows
  // to 8 and slots 3 to 7 are cleared.
  if (array.Count() <= m_agentId) {
    uint32_t old = array.Count();
    array.SetCount(m_agentId + 1);
    array.ZeroRange(old, m_agentId + 1 - old);
  }
  ASSERT(!array[m_agentId]);
  array[m_agentId] = this;
  AgentTrackAdd(m_agentId);

  if (m_world == WORLD_SYNC) {
    ASSERT(m_def < AGENT_MAX_DEF_COUNT);
    ASSERT(context->def[m_def].classFactoryFunc);
    AgentNotifyProc notifyProc = nullptr;
    void *clientData = nullptr;
    float radius[3] = {0, 0, 0};
    uint32_t mask[2] = {0, 0};
    context->def[m_def].classFactoryFunc(m_agentId, instanceValue, nullptr, &notifyProc, &clientData,
                                         radius, mask);
    // The client sees everything: no factory gives a visibility radius.
    ASSERT_MSG(!radius[0], "context->contextType.IsServer() || !visibilityRadius[0]");
    context->notifyQueue.Register(m_agentId, notifyProc, clientData);
    context->notifyQueue.Queue(AGENT_NOTIFY_CREATED, m_agentId, 0,
                               (uint32_t)(uintptr_t)m_creatorObject);
  }

  if (!AgentPointIsValid(params.point))
    return;
  m_flags |= INTERNAL_FLAG_IN_WORLD;
  m_point = m_lastPathPoint = params.point;
  // A stop time other than 0 means the agent is created in mid-move and takes over the segment as
  // it stands.
  if (params.timeStopMovement) {
    m_timeStopMovement = params.timeStopMovement;
    m_detourCount = params.detourCount;
    m_velocity[0] = params.velocity[0];
    m_velocity[1] = params.velocity[1];
    m_segmentPoint = params.segmentPoint;
    m_targetPoint = params.targetPoint;
    m_targetAgent = params.targetAgent;
    // A segment that ends anywhere but at the target is taken as a leg of a detour, so that
    // TimerProc goes on to the target when the leg ends.
    if (m_targetPoint.x != m_segmentPoint.x || m_targetPoint.y != m_segmentPoint.y ||
        m_targetPoint.plane != m_segmentPoint.plane)
      m_flags |= INTERNAL_FLAG_DETOUR;
  }
  m_timeStopRotation = params.timeStopRotation;

  uint32_t now = Now();
  CellEvent();
  // Both events are due at once, so the first timer call, at most 63 ms away, checks for obstacles
  // and contacts.
  m_timeObstacleEvent = AgentTimeNonZero(now);
  m_timeRadiusEvent = AgentTimeNonZero(now);
  NeighbourUpdate(true, false);
  Reschedule(now);
}

// RemoveFromWorld has to run first: it clears and sets the flags asserted here.
CAgent::~CAgent() {
  ASSERT(m_flags & INTERNAL_FLAG_DESTROYING);
  ASSERT(!(m_flags & INTERNAL_FLAG_IN_WORLD));
  AgentContext *context = AgentContextGet();
  if (m_world == WORLD_SYNC)
    context->notifyQueue.Unregister(m_agentId);
  TArray<CAgent *> &array = context->world[m_world].agentArray;
  ASSERT_MSG(m_agentId < array.Count() && array[m_agentId] == this,
             "context->world[m_world].agentArray[agent] == this");
  array[m_agentId] = nullptr;
  AgentTrackRemove(m_agentId);
}

CAgent *AgentCreate(const AgentCreateParams &params) {
  return new CAgent(params);
}

uint32_t CAgent::Now() const {
  return AgentContextGet()->world[m_world].timerQueue.GetTime();
}

// Sends the value and clears it through the pointer, so the same value does not go out twice. For
// an agent of the sync world nothing is sent and the value stays.
void CAgent::QueueNotify(uint32_t type, uint32_t *value, uint32_t otherAgent) {
  if (m_world == WORLD_SYNC)
    return;
  AgentContextGet()->notifyQueue.Queue(type, m_agentId, otherAgent, *value);
  *value = 0;
}

void CAgent::RemoveFromWorld() {
  if (m_flags & INTERNAL_FLAG_DESTROYING)
    return;
  // The position is computed before the flag is cleared. Place then runs its updates with the
  // agent already out of the world, and the destroying flag comes last and turns a second call
  // into a no-op.
  AgentPoint point = AgentPointIsValid(m_point) ? PositionForQueries(Now()) : m_point;
  m_flags &= ~INTERNAL_FLAG_IN_WORLD;
  if (AgentPointIsValid(point))
    Place(point);
  else
    CellEvent();
  if (m_world == WORLD_SYNC)
    AgentContextGet()->notifyQueue.Queue(AGENT_NOTIFY_REMOVED, m_agentId, 0, 0);
  m_flags |= INTERNAL_FLAG_DESTROYING;
}

// Velocity is in units per second and times are in milliseconds, hence the 0.001: from x = 100 at
// 250 a second, 400 ms later gives 200. The result is held inside the world rectangle. The time
// must not lie past the end of the segment.
AgentPoint CAgent::PositionAt(uint32_t time) const {
  ASSERT_MSG(AgentPointIsValid(m_point), "m_point.position != AGENT_INVALID_POSITION");
  ASSERT(!m_timeStopMovement || ((int)(m_timeStopMovement - time) >= 0));
  const AgentWorldRect &dims = AgentContextGet()->worldDims;
  float dt = (float)(int32_t)(time - m_time);
  float x = m_point.x + m_velocity[0] * 0.001f * dt;
  float y = m_point.y + m_velocity[1] * 0.001f * dt;
  x = x < dims.x0 ? dims.x0 : x > dims.x1 ? dims.x1 : x;
  y = y < dims.y0 ? dims.y0 : y > dims.y1 ? dims.y1 : y;
  return AgentPoint{x, y, m_point.plane, 0};
}

// Also accepts times at or after the stop, as when the timer has not yet run, and then answers
// with the exact end of the segment. The signed difference keeps the comparison right when the
// clock wraps.
AgentPoint CAgent::PositionForQueries(uint32_t time) const {
  if (m_timeStopMovement && (int)(time - m_timeStopMovement) >= 0)
    return m_segmentPoint;
  return PositionAt(time);
}

float CAgent::AngleAt(uint32_t time) {
  // Infinity marks an angle not yet worked out from m_facing; code that sets a new facing vector
  // stores it.
  if (std::isinf(m_angle))
    m_angle = atan2f(m_facing[1], m_facing[0]);
  if (!m_timeStopRotation)
    return m_angle;
  // The sign of the wrapped difference picks the shorter way: from 3.0 to -3.0 it is 0.283, so the
  // angle grows. An infinite target leaves the difference infinite, and its sign alone gives the
  // direction.
  float d = WrapOnce(m_targetAngle - m_angle);
  float rate = d >= 0 ? m_rotationRate : -m_rotationRate;
  float a = m_angle + (float)(int32_t)(time - m_time) * 0.001f * rate;
  return WrapOnce(fmodf(a, TWO_PI_F));
}

void CAgent::FacingAt(uint32_t time, float facing[2]) {
  if (!m_timeStopRotation) {
    facing[0] = m_facing[0];
    facing[1] = m_facing[1];
    return;
  }
  // AngleAt does not stop at the target by itself, so a later time is cut back to the end of the
  // turn.
  uint32_t at = (int)(time - m_timeStopRotation) < 0 ? time : m_timeStopRotation;
  float angle = AngleAt(at);
  facing[0] = cosf(angle);
  facing[1] = sinf(angle);
}

// Moves the base of the computation to now. It must come before a change of velocity or rate, or
// the time since the old base would be counted at the new one.
void CAgent::Snapshot() {
  AgentContext *context = AgentContextGet();
  uint32_t now = Now();
  if (m_timeStopMovement) {
    m_point = PositionAt(now);
    context->world[m_world].cellMap.CheckPoint(m_point);
  }
  if (m_timeStopRotation) {
    m_angle = AngleAt(now);
    m_facing[0] = cosf(m_angle);
    m_facing[1] = sinf(m_angle);
  }
  // Set after position and angle, which are both measured from the old m_time.
  m_time = now;
  // The hash takes the floats' raw bits, so the smallest difference shows. As each call folds into
  // stateHash, an added or dropped Snapshot changes the hash too.
  uint32_t bits[4];
  memcpy(&bits[0], &m_point.x, 4);
  memcpy(&bits[1], &m_point.y, 4);
  bits[2] = (uint32_t)m_point.plane;
  memcpy(&bits[3], &m_angle, 4);
  uint32_t hash = context->stateHash;
  for (uint32_t value : bits)
    hash = AgentHashFold(hash, value);
  hash = AgentHashFold(hash, m_timeStopMovement);
  hash = AgentHashFold(hash, m_timeStopRotation);
  context->stateHash = AgentHashFold(hash, now);
}

void CAgent::ClearRotation() {
  m_rotationRate = 0;
  m_targetAngle = 0;
  m_timeStopRotation = 0;
}

// Starts a straight run from the present position to target and sets its velocity and stop time.
// m_targetPoint is left to the caller, since a detour leg ends elsewhere. Events and the timer are
// also the caller's to refresh.
void CAgent::StartSegment(const AgentPoint &target, bool detour, bool applyFacing) {
  ASSERT(AgentPointIsValid(target));
  ASSERT(AgentPointIsValid(m_point));
  AgentWorld &world = AgentContextGet()->world[m_world];
  world.cellMap.CheckPoint(target);
  Snapshot();
  if (AgentMapIsOnPath(m_point))
    m_lastPathPoint = m_point;
  if (!(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
    ClearRotation();
  if (detour) {
    m_flags |= INTERNAL_FLAG_DETOUR;
  } else {
    m_flags &= ~INTERNAL_FLAG_DETOUR;
    m_detourCount = 0;
  }

  float dx = target.x - m_point.x, dy = target.y - m_point.y;
  if (dx * dx + dy * dy <= 1.0f) {
    // The segment ends where the agent now is, also when it ends a detour.
    m_point = m_segmentPoint = AgentPoint{target.x, target.y, target.plane, 0};
    m_velocity[0] = m_velocity[1] = 0;
    // One millisecond ahead, so even an empty move ends in TimerProc, which sends the arrival or
    // goes on after a detour.
    m_timeStopMovement = AgentTimeNonZero(m_time + 1);
    return;
  }
  float speed = m_moveSpeed * m_maxSpeed;
  if (!(speed > 0)) {
    // Without speed a move would never end: the agent stands where it is.
    QueueNotify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveNotifyValue);
    StopAt(m_point);
    return;
  }
  m_segmentPoint = target;
  float dist = sqrtf(dx * dx + dy * dy);
  // 500 units at 250 a second take 2000 ms. Rounding down ends the segment no later than the exact
  // arrival, so the computed position does not run past the end.
  float ms = floorf(dist * 1000.0f / speed);
  // Compared as a float before the cast, because converting a float too large for uint32_t is
  // undefined.
  uint32_t duration = ms >= (float)MAX_SEGMENT_MS ? MAX_SEGMENT_MS : (uint32_t)ms;
  m_timeStopMovement = AgentTimeNonZero(m_time + duration);
  float unit[2] = {dx / dist, dy / dist};
  m_velocity[0] = unit[0] * speed;
  m_velocity[1] = unit[1] * speed;
  // The cached angle no longer fits the new vector, so it is marked for recomputing.
  if (applyFacing && AgentFacingFromMode(m_facingMode, unit, m_facing))
    m_angle = INFINITY;
  AgentTrackRecord(this);
}

// Starts a new move for an agent in the world; plane -1 keeps the present plane. It also puts an
// earlier SetSpeed into effect, which is why the stale flag is cleared.
void CAgent::MoveTo(const AgentPoint &target, uint32_t targetAgent, int32_t plane) {
  ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
  m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
  if (plane != -1)
    m_point.plane = plane;
  // Set before StartSegment, which may stop the agent for lack of speed and must then be able to
  // wipe the target.
  m_segmentPoint = m_targetPoint = target;
  m_targetAgent = targetAgent;
  StartSegment(target, false, true);
  CellEvent();
  ObstacleEvent();
  ContactEvents(true, false);
  NeighbourUpdate(true, false);
  // Last, because it reads the event times that the calls above may have changed.
  Reschedule(m_time);
}

// Needs a Snapshot at the current time just before, which the assertion checks. It does not
// requeue the agent.
void CAgent::StopAt(const AgentPoint &point) {
  // Copied before the targets are wiped, since TimerProc passes m_targetPoint itself by reference.
  m_point = point;
  m_velocity[0] = m_velocity[1] = 0;
  m_segmentPoint = m_targetPoint = AgentInvalidPoint();
  m_targetAgent = 0;
  m_timeCellEvent = m_timeObstacleEvent = m_timeStopMovement = 0;
  if (AgentMapIsOnPath(m_point))
    m_lastPathPoint = m_point;
  AgentTrackRecord(this);
  ASSERT_MSG(m_time == Now(), "time == context->world[m_world].timerQueue.GetTime()");
  NeighbourUpdate(true, false);
}

// The timer entry stays queued. When it comes up, TimerProc finds no stop time and works out the
// next wake.
void CAgent::Stop() {
  QueueNotify(AGENT_NOTIFY_MOVE_STOPPED, &m_moveNotifyValue);
  Snapshot();
  StopAt(m_point);
}

// Puts the agent at a point and ends a move in progress. A standing agent needs no Snapshot: its
// position does not depend on m_time, and a running turn goes on from its old base.
void CAgent::Place(const AgentPoint &point) {
  if (IsMoving()) {
    Snapshot();
    StopAt(point);
  } else {
    m_point = point;
    if (AgentMapIsOnPath(m_point))
      m_lastPathPoint = m_point;
    AgentTrackRecord(this);
  }
  uint32_t now = Now();
  CellEvent();
  m_timeObstacleEvent = 0;
  ContactEvents(true, true);
  NeighbourUpdate(true, true);
  Reschedule(now);
}

// Takes effect with the next MoveTo, which should follow before the timer runs: outside the sync
// world TimerProc asserts that it did.
void CAgent::SetSpeed(float moveSpeed, uint32_t facingMode) {
  ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
  ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
  ASSERT(!(facingMode & ~AGENT_FACING_MASK));
  m_moveSpeed = moveSpeed;
  m_facingMode = facingMode;
  m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void CAgent::SetMaxSpeed(float maxSpeed) {
  ASSERT(maxSpeed >= 0);
  Snapshot();
  m_maxSpeed = maxSpeed;
  // The target is valid while a move is on, as StopAt wipes it. The move is issued again because
  // velocity and stop time were worked out from the old speed.
  if (InWorld() && AgentPointIsValid(m_targetPoint))
    MoveTo(m_targetPoint, m_targetAgent, -1);
}

void CAgent::SetFlags(uint32_t flags) {
  uint32_t old = m_flags;
  // Bits 16 to 21 belong to the agent and survive; the rest come from the caller. Old flags
  // 0x10005 with new flags 0x20002 give 0x10002.
  m_flags = (old & 0x3F0000) | (flags & ~0x3F0000u);
  // Placing the agent again on its own point reruns the cell, contact and neighbour updates with
  // the new visibility. Place would end a move, hence the assertion.
  if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
    ASSERT(!IsMoving());
    if (AgentPointIsValid(m_point))
      Place(m_point);
  }
}

void CAgent::SetFacing(const float direction[2], uint32_t facingMode) {
  if (AgentFacingFromMode(facingMode, direction, m_facing))
    m_angle = INFINITY;
}

// Ignored during a move unless the agent has persistent rotation. An infinite angle asks for a
// turn without a target. Otherwise the duration is the shorter way over the rate: half pi at pi a
// second takes 500 ms.
void CAgent::RotateTo(float angle, float rate) {
  if (IsMoving() && !(m_flags & AGENT_FLAG_PERSISTENT_ROTATION))
    return;
  Snapshot();
  float current = AngleAt(m_time);
  m_targetAngle = angle;
  m_rotationRate = rate;
  uint32_t duration = FOREVER_MS;
  if (!std::isinf(angle)) {
    // A server's rate may be far below the callers' range: a turn that
    // would outlast the clock never ends, as one without a target.
    float ms = floorf(fabsf(WrapOnce(angle - current)) * 1000.0f / rate);
    // A rate of 0 yields infinity or NaN; both fail this test, and the turn keeps FOREVER_MS.
    if (ms < (float)FOREVER_MS)
      duration = (uint32_t)ms;
  }
  m_timeStopRotation = AgentTimeNonZero(m_time + duration);
  Reschedule(m_time);
}

void CAgent::StopRotation() {
  QueueNotify(AGENT_NOTIFY_ROTATE_STOPPED, &m_rotateNotifyValue);
  Snapshot();
  ClearRotation();
}

void CAgent::SetTeamToken(uint32_t token) {
  m_teamToken = token;
  // Passes the parameter and not the member, because QueueNotify zeroes what it is given.
  QueueNotify(AGENT_NOTIFY_TEAM, &token);
}

// Moves the base and the set times by the same amount, so computed positions stay the same. Times
// of 0 remain "none", and one that would land on 0 is nudged off it. m_targetMs is not touched
// here.
void CAgent::ShiftTimes(uint32_t shift) {
  m_time += shift;
  for (uint32_t *time : {&m_timeStopMovement, &m_timeStopRotation, &m_timeCellEvent,
                         &m_timeObstacleEvent, &m_timeRadiusEvent}) {
    if (*time)
      *time = AgentTimeNonZero(*time + shift);
  }
}

// Covers the stored snapshot, not the position now: two agents on the same line differ if their
// last snapshots were taken at different times.
uint32_t CAgent::PositionChecksum() const {
  uint32_t bits[4];
  memcpy(&bits[0], &m_point.x, 4);
  memcpy(&bits[1], &m_point.y, 4);
  memcpy(&bits[2], &m_velocity[0], 4);
  memcpy(&bits[3], &m_velocity[1], 4);
  return bits[0] ^ bits[1] ^ (uint32_t)m_point.plane ^ bits[2] ^ bits[3];
}

// Brings this agent to where its counterpart is at this world's time, then repeats the
// counterpart's move and, if asked, its turn.
void CAgent::Resync(CAgent *sync, bool adoptFacing) {
  uint32_t ts = sync->Now();
  uint32_t ta = Now();
  if (IsMoving())
    Stop();
  AgentPoint syncPoint = sync->PositionForQueries(ta);
  ASSERT_MSG(AgentPointIsValid(syncPoint), "syncPoint.position != AGENT_INVALID_POSITION");
  Place(syncPoint);
  // The move is repeated if this clock is not behind the other one and the move has not ended by
  // this clock's time.
  if (sync->IsMoving() && (int)(ta - ts) >= 0 && (int)(sync->m_timeStopMovement - ta) >= 0) {
    ASSERT(InWorld());
    SetSpeed(sync->m_moveSpeed, sync->m_facingMode);
    MoveTo(sync->m_targetPoint, sync->m_targetAgent, -1);
  }
  if (!adoptFacing)
    return;
  if (IsMoving()) {
    QueueNotify(AGENT_NOTIFY_ROTATE_STOPPED, &m_rotateNotifyValue);
    Snapshot();
    ClearRotation();
  }
  uint32_t at = ta;
  // A turn that is already over is read at its end, since AngleAt would carry on past it.
  if (sync->m_timeStopRotation && (int)(sync->m_timeStopRotation - ta) < 0)
    at = sync->m_timeStopRotation;
  m_angle = sync->AngleAt(at);
  m_facing[0] = cosf(m_angle);
  m_facing[1] = sinf(m_angle);
  if (sync->m_timeStopRotation && (int)(ta - ts) >= 0 && (int)(sync->m_timeStopRotation - ta) >= 0)
    RotateTo(sync->m_targetAngle, sync->m_rotationRate);
}

void CAgent::TimerProc() {
  if ((m_flags & INTERNAL_FLAG_MOVEMENT_STALE) && m_world == WORLD_SYNC) {
    // The server changed the speed without the move that applies it: the
    // change waits for the next move.
    LogMsgA(2, "Agent %u speed change without a move", m_agentId);
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
  }
  ASSERT(!(m_flags & INTERNAL_FLAG_MOVEMENT_STALE));
  ASSERT(IsLinked());
  // Works from the scheduled time, not the clock. Reschedule aims at stop times exactly, so the
  // tests for equality below hold.
  uint32_t time = m_targetMs;
  ASSERT(time);
  AgentPoint point = PositionForQueries(time);
  bool ended = m_timeStopMovement && time == m_timeStopMovement;
  if (ended) {
    ASSERT(AgentPointIsValid(point));
    ASSERT(AgentPointIsValid(m_segmentPoint));
    ASSERT(AgentPointIsValid(m_targetPoint));
    // The end of a detour leg is no arrival: the agent heads for the real target, keeps its facing
    // and sends no notification.
    if (m_flags & INTERNAL_FLAG_DETOUR) {
      StartSegment(m_targetPoint, false, false);
    } else {
      float dx = m_targetPoint.x - point.x, dy = m_targetPoint.y - point.y;
      ASSERT_MSG(dx * dx + dy * dy <= 1.0f,
                 "MathMagnitudeSq(m_targetPoint.position - point.position) <= SQ(1.0f)");
      Snapshot();
      StopAt(m_targetPoint);
      QueueNotify(AGENT_NOTIFY_MOVE_ARRIVED, &m_moveNotifyValue);
    }
  }
  if (m_timeStopRotation && time == m_timeStopRotation) {
    float angle = std::isinf(m_targetAngle) ? AngleAt(time) : m_targetAngle;
    // Cleared after AngleAt, which would otherwise see no turn, and before Snapshot, so that the
    // exact target angle is stored below and not a computed one close to it.
    m_timeStopRotation = 0;
    Snapshot();
    m_angle = angle;
    m_facing[0] = cosf(angle);
    m_facing[1] = sinf(angle);
    m_rotationRate = m_targetAngle = 0;
    QueueNotify(AGENT_NOTIFY_ROTATE_DONE, &m_rotateNotifyValue);
  }
  auto due = [time](uint32_t event) { return event && (int)(time - event) >= 0; };
  bool cells = false, path = false;
  // The order counts: each check can make a later one necessary. A true result from CellEvent
  // forces the obstacle check, and either result forces contacts and neighbours.
  if (due(m_timeCellEvent) || ended)
    cells = CellEvent();
  if (due(m_timeObstacleEvent) || ended || cells)
    path = ObstacleEvent();
  bool radiusDue = due(m_timeRadiusEvent);
  if (radiusDue || ended || cells || path)
    path |= ContactEvents(radiusDue || ended || path, false);
  if (ended || cells || path)
    NeighbourUpdate(ended || path, false);
  Reschedule(time);
}

// Queues the agent for the smallest delay from `time` among its stop and event times, or leaves it
// out of the queue if none is set.
void CAgent::Reschedule(uint32_t time) {
  bool any = false;
  uint32_t next = 0xFFFFFFFF;
  auto consider = [&](uint32_t delay) {
    any = true;
    if (delay < next)
      next = delay;
  };
  if (m_timeStopMovement) {
    uint32_t delay = m_timeStopMovement - time;
    consider(delay > FOREVER_MS ? FOREVER_MS : delay);
  }
  if (m_timeStopRotation)
    consider(m_timeStopRotation - time);
  for (uint32_t event : {m_timeCellEvent, m_timeObstacleEvent, m_timeRadiusEvent}) {
    // Events are put off to the last millisecond of their 64 ms slot, 1000 to 1023 for example, so
    // those in one slot share a wake. Stop times are not rounded.
    if (event)
      consider((event | 63) - time);
  }
  CAgentTimerQueue &queue = AgentContextGet()->world[m_world].timerQueue;
  // Taken out before m_targetMs changes, since changing the key of a queued entry would break the
  // heap's order.
  if (IsLinked())
    m_queue->Remove(m_heapIndex);
  if (!any)
    return;
  m_targetMs = time + next;
  queue.Insert(this);
}
