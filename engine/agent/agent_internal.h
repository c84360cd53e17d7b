// The agent context and its containers: the cell map, the notification
// queue and the timer queue of each world.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/bitarray.h"
#include "engine/agent/agent.h"

class CAgent;
class CAgentTimerQueue;

constexpr uint32_t AGENT_WORLDS = 2;
constexpr uint32_t AGENT_FACING_MASK = 15;

enum : uint32_t {
  AGENT_FLAG_SOLID = 1,
  AGENT_FLAG_INVISIBLE = 2,
  AGENT_FLAG_PERSISTENT_ROTATION = 4,
  AGENT_FLAG_NEAR_TARGET_DETOUR = 8,
  INTERNAL_FLAG_DESTROYING = 0x10000,
  INTERNAL_FLAG_IN_WORLD = 0x20000,
  INTERNAL_FLAG_DETOUR = 0x40000,
  INTERNAL_FLAG_MOVEMENT_STALE = 0x80000,
};

// Times of 0 mean none, so a computed 0 is stored as 1.
inline uint32_t AgentTimeNonZero(uint32_t time) {
  return time ? time : 1;
}

//============================================================================
// Timers
//============================================================================

// Anything that waits in an agent timer queue. The deleting destructor
// unlinks it first.
class CAgentTimer {
public:
  CAgentTimer() = default;
  virtual ~CAgentTimer();
  CAgentTimer(const CAgentTimer &) = delete;
  CAgentTimer &operator=(const CAgentTimer &) = delete;

  // Called by the queue at the timer's target time.
  virtual void TimerProc() = 0;

  bool IsLinked() const { return m_queue != nullptr; }
  uint32_t GetTargetMs() const { return m_targetMs; }

  CAgentTimerQueue *m_queue = nullptr;
  uint32_t m_heapIndex = 0;
  uint32_t m_targetMs = 0;
  // Orders timers due at the same time, smaller first (an agent's id).
  uint32_t m_orderKey = 0;
};

class CAgentTimerQueue {
public:
  CAgentTimerQueue() : m_heap(64) {}
  ~CAgentTimerQueue();
  CAgentTimerQueue(const CAgentTimerQueue &) = delete;
  CAgentTimerQueue &operator=(const CAgentTimerQueue &) = delete;

  // Fires what falls due within elapsedMs; returns the milliseconds until
  // the next timer, -1 when none is queued.
  int32_t Advance(uint32_t elapsedMs);
  void Insert(CAgentTimer *timer);
  void Remove(uint32_t heapIndex);
  // Every queued timer keeps its distance from the clock.
  void SetTime(uint32_t time);
  uint32_t GetTime() const { return m_time; }
  uint32_t Count() const { return m_heap.Count(); }
  // Unlinks every queued timer and frees the heap.
  void Clear();

  bool m_advancing = false;
  bool m_errorRepsAtTime = false;
  bool m_timeSet = false;
  TArray<CAgentTimer *> m_heap;
  uint32_t m_time = 0;

private:
  bool Before(const CAgentTimer *a, const CAgentTimer *b) const;
  void Place(uint32_t index, CAgentTimer *timer);
  void SiftUp(uint32_t index);
  void SiftDown(uint32_t index);
};

// Sets the target time; an unlinked timer joins world 0's queue, a linked
// one is queued again in its own.
void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs);

//============================================================================
// Cell map
//============================================================================

struct AgentCellRect {
  int8_t x0, y0, x1, y1;
};
inline bool operator==(const AgentCellRect &a, const AgentCellRect &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

constexpr uint32_t LINKS = 2;

class CAgentCellMap {
public:
  CAgentCellMap() = default;
  ~CAgentCellMap();
  CAgentCellMap(const CAgentCellMap &) = delete;
  CAgentCellMap &operator=(const CAgentCellMap &) = delete;

  void SetBounds(const AgentCellRect &dims);
  // Moves the agent's bit from *stored to the clamped newRect; false when
  // nothing changed.
  bool Move(uint32_t link, uint32_t agent, AgentCellRect *stored, const AgentCellRect &newRect);
  void Query(CBitArray *result, uint32_t link, const AgentCellRect &rect) const;
  void CheckPoint(const AgentPoint &point) const;
  const CBitArray *Cell(uint32_t link, int32_t x, int32_t y) const;

  AgentCellRect m_dims = {0, 0, 0, 0};
  TArray<CBitArray *> m_cells[LINKS];

private:
  AgentCellRect Clamp(const AgentCellRect &rect) const;
  uint32_t Index(int32_t x, int32_t y) const;
};

//============================================================================
// Notification queue
//============================================================================

struct AgentNotifyEntry {
  uint32_t reserved;
  AgentNotifyProc func;
  void *clientData;
};

struct AgentNotification {
  AgentNotifyProc func;
  AgentNotifyInfo info;
};

class CAgentNotifyQueue {
public:
  CAgentNotifyQueue() : m_table(21), m_queue{TArray<AgentNotification>(7), TArray<AgentNotification>(7)} {}

  void Register(uint32_t agent, AgentNotifyProc func, void *clientData);
  void Unregister(uint32_t agent);
  void Queue(uint32_t type, uint32_t agent, uint32_t otherAgent, uint32_t value);
  void Flush();
  bool IsEmpty() const { return !m_queue[0].Count() && !m_queue[1].Count(); }

  uint32_t m_receiving = 0;
  TArray<AgentNotifyEntry> m_table;
  TArray<AgentNotification> m_queue[2];

private:
  void Process(uint32_t index);
};

//============================================================================
// Tracker and update queue
//============================================================================

struct AgentHistoryRecord {
  uint32_t time;  // when the motion started
  AgentHistoryRecord *older;
  AgentPoint start;
  float velocity[2];
  float maxSpeed;
  float moveSpeed;
  uint32_t facingMode;
};

constexpr uint32_t AGENT_HISTORY_BLOCK_RECORDS = 256;

struct AgentHistoryBlock {
  uint32_t count;
  AgentHistoryRecord records[AGENT_HISTORY_BLOCK_RECORDS];
};

struct AgentTrackState {
  uint32_t clientControlled;
  AgentHistoryRecord *history;  // the newest record
  AgentPoint endPoint;          // where the recorded motion ends
  uint32_t endTime;
};

struct AgentTracker {
  uint32_t agentCount = 0;
  uint32_t clockRemainder = 0;  // low 5 bits: 1/32 ms carried between frames
  TArray<AgentHistoryBlock *> blocks{8};  // oldest first
  uint32_t controlledAgent = 0;  // the agent most recently made client-controlled
  uint32_t prevStallMs = 0;
  MsgConn *conn = nullptr;
  TArray<AgentTrackState> states{9};
};

constexpr uint32_t TOLERANCE_TIME = 250;

void AgentTrackAdd(uint32_t agent);
void AgentTrackRemove(uint32_t agent);
void AgentTrackMarkControlled(uint32_t agent);
bool AgentTrackIsControlled(uint32_t agent);
// A copy started a segment, stopped or was placed.
void AgentTrackRecord(CAgent *copy);
// Steers world 1 along the recorded paths at world 1's time.
void AgentTrackReconcile();
// The worlds' clocks were set, each moved by its shift: the recorded paths
// move with them.
void AgentTrackShiftTimes(const uint32_t shift[AGENT_WORLDS]);
void AgentTrackFree(AgentTracker *tracker);

//============================================================================
// Context
//============================================================================

struct AgentDef {
  AgentClassFactoryProc classFactoryFunc;
  uint32_t reserved;
  float spacing;
};

struct AgentWorldRect {
  float x0, y0, x1, y1;
};

struct AgentWorld {
  TArray<CAgent *> agentArray{64};
  CAgentCellMap cellMap;
  CAgentTimerQueue timerQueue;
};

struct AgentContext {
  CBitArray queryScratch;
  uint32_t apiClearing = 0;
  uint32_t reserved = 0;
  AgentDef def[AGENT_MAX_DEF_COUNT] = {};
  CBitArray scratch;
  CAgentNotifyQueue notifyQueue;
  uint32_t requestHash = 0;
  uint32_t stateHash = 0;
  TArray<uint8_t> updateQueue{256};
  uint32_t updateOffset = 0;  // the next update record to dispatch
  AgentWorld world[AGENT_WORLDS];
  AgentWorldRect worldDims = {0, 0, 0, 0};
  int32_t clockLag = 0;
  uint32_t clockStallMs = 0;
  uint32_t syncCheckOff = 0;
  AgentTracker tracker;
};

AgentContext *AgentContextGet();

// One shift-multiply-exclusive-or step of the request and state hashes.
uint32_t AgentHashFold(uint32_t hash, uint32_t value);

// The world's agent, null for an id beyond the array or a free one.
CAgent *AgentFind(uint32_t world, uint32_t agent);

// Clears an agent's client-controlled mark.
void AgentTrackClear(uint32_t agent);

// Deferred updates of world 0 copies: a message record (id first, fields
// as decoded) for the agent, applied when a timer queue next asks.
void AgentUpdateAppend(uint32_t agent, uint32_t value, const void *message, uint32_t bytes);
// Dispatches one deferred update; false when the queue is empty.
bool AgentUpdateDispatchOne();

//============================================================================
// Map queries (the map module installs them when it loads a map)
//============================================================================

struct AgentMapQueries {
  // True when the point lies on the map's path data.
  bool (*isOnPath)(const AgentPoint &point);
  // Seconds until a circle of radius starting at start and moving at
  // velocity meets an obstacle inside box (x0, y0, x1, y1), with the
  // obstacle's centre and radius; HUGE_VAL when it meets none.
  float (*obstacleTime)(const AgentPoint &start, float radius, const float velocity[2],
                        const float box[4], float center[2], float *obstacleRadius);
  // True when a trace of the path data from `from` along direction (at most
  // four crossings) stays on the plane of `from`.
  bool (*traceOnPlane)(const AgentPoint &from, const float direction[2]);
  // Walking distance from a to b, or more than limit when it is longer.
  float (*walkDistance)(const AgentPoint &a, const AgentPoint &b, float limit);
  // The first point of a path from a to b (at most four points within the
  // radius limit); false without a path.
  bool (*pathFirstPoint)(const AgentPoint &a, const AgentPoint &b, float limit, AgentPoint *first);
};
// Null restores the empty map: every point on the path data.
void AgentSetMapQueries(const AgentMapQueries *queries);
bool AgentMapIsOnPath(const AgentPoint &point);
float AgentMapObstacleTime(const AgentPoint &start, float radius, const float velocity[2],
                           const float box[4], float center[2], float *obstacleRadius);
bool AgentMapTraceOnPlane(const AgentPoint &from, const float direction[2]);
float AgentMapWalkDistance(const AgentPoint &a, const AgentPoint &b, float limit);
bool AgentMapPathFirstPoint(const AgentPoint &a, const AgentPoint &b, float limit, AgentPoint *first);

//============================================================================
// Agent object
//============================================================================

struct AgentCreateParams {
  uint32_t world;
  uint32_t agent;
  void *creatorObject;
  uint32_t def;
  uint32_t instanceValue;
  uint32_t flags;
  AgentPoint point;
  float facing[2];
  uint32_t facingMode;
  float maxSpeed;
  float moveSpeed;
  float boundingRadius;
  uint32_t teamToken;
  float teamRadius;
  uint32_t timeStopMovement;
  uint32_t timeStopRotation;
  uint32_t time;
  uint32_t detourCount;
  float velocity[2];
  AgentPoint targetPoint;
  uint32_t targetAgent;
  AgentPoint segmentPoint;
};

class CAgent : public CAgentTimer {
public:
  explicit CAgent(const AgentCreateParams &params);
  ~CAgent() override;
  void TimerProc() override;

  uint32_t GetWorld() const { return m_world; }
  bool IsMoving() const { return m_timeStopMovement != 0; }
  bool InWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
  uint32_t Now() const;

  void RemoveFromWorld();
  AgentPoint PositionAt(uint32_t time) const;
  AgentPoint PositionForQueries(uint32_t time) const;
  float AngleAt(uint32_t time);
  void FacingAt(uint32_t time, float facing[2]);
  void Snapshot();
  void MoveTo(const AgentPoint &target, uint32_t targetAgent, int32_t plane);
  void Stop();
  void Place(const AgentPoint &point);
  void SetSpeed(float moveSpeed, uint32_t facingMode);
  void SetMaxSpeed(float maxSpeed);
  void SetFlags(uint32_t flags);
  void SetFacing(const float direction[2], uint32_t facingMode);
  void RotateTo(float angle, float rate);
  void StopRotation();
  void SetTeamToken(uint32_t token);
  void Resync(CAgent *sync, bool adoptFacing);
  uint32_t PositionChecksum() const;
  void Reschedule(uint32_t time);
  // The world's clock was set: every stored time keeps its distance from it.
  void ShiftTimes(uint32_t shift);

  // Events of the cell map and of contacts with obstacles and agents.
  bool CellEvent();
  bool ObstacleEvent();
  bool ContactEvents(bool recalcAll, bool allPairs);
  void NeighbourUpdate(bool force, bool allPairs);
  // Whether the way from `from` to `to` is free of agents and obstacles.
  bool ClearPath(const AgentPoint &from, const AgentPoint &to);

  uint32_t m_agentId;
  void *m_creatorObject;
  uint32_t instanceValue;
  uint32_t m_def;
  uint32_t m_flags;
  uint32_t m_world;
  uint32_t m_timeCellEvent = 0;
  uint32_t m_timeObstacleEvent = 0;
  uint32_t m_timeRadiusEvent = 0;
  uint32_t m_timeStopMovement = 0;
  uint32_t m_timeStopRotation = 0;
  uint32_t m_moveNotifyValue = 0;
  uint32_t m_rotateNotifyValue = 0;
  uint32_t m_time;
  float m_maxSpeed;
  float m_moveSpeed;
  uint32_t m_detourCount = 0;
  AgentPoint m_lastPathPoint;
  AgentPoint m_point;
  AgentPoint m_segmentPoint;
  uint32_t m_targetAgent = 0;
  AgentPoint m_targetPoint;
  uint32_t m_teleportQueueCount = 0;
  float m_velocity[2] = {0, 0};
  float m_angle;
  float m_facing[2];
  uint32_t m_facingMode;
  float m_rotationRate = 0;
  float m_targetAngle = 0;
  float m_boundingRadius;
  uint32_t m_teamToken;
  float m_teamRadius;
  AgentCellRect m_cellRect[LINKS] = {};
  CBitArray m_neighbours[3];

  void StartSegment(const AgentPoint &target, bool detour, bool applyFacing);
  void StopAt(const AgentPoint &point);

private:
  void ClearRotation();
  void QueueNotify(uint32_t type, uint32_t *value, uint32_t otherAgent = 0);
  bool DetourPoint(const float center[2], float combinedRadiusSq, const AgentPoint &point,
                   AgentPoint *detour);
  float ObstacleQuery(const AgentPoint &start, const float velocity[2], float center[2],
                      float *obstacleRadius);
  AgentPoint CurrentPosition(uint32_t now) const;
};

// The squared distance two agents keep, and the seconds until two circles
// at that distance touch (infinite when they never do).
float AgentSeparationSq(const CAgent &a, const CAgent &b);
float AgentTimeToContact(float distSq, float speedSq, float dot, float separationSq);

// Builds an agent in its world; null in params.point leaves it out of the
// world.
CAgent *AgentCreate(const AgentCreateParams &params);
// The facing that mode gives for the unit direction d; false when the mode
// leaves the facing unchanged.
bool AgentFacingFromMode(uint32_t mode, const float d[2], float facing[2]);
