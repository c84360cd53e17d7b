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

struct AgentTracker {
  MsgConn *conn = nullptr;
  uint32_t clockRemainder = 0;  // low 5 bits: 1/32 ms carried between frames
  uint32_t controlledAgent = 0;
  uint32_t prevStallMs = 0;
};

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

// Dispatches one deferred update; false when the queue is empty.
bool AgentUpdateDispatchOne();

//============================================================================
// Agent object (the fields the containers read)
//============================================================================

class CAgent : public CAgentTimer {
public:
  ~CAgent() override = default;
  void TimerProc() override {}

  uint32_t m_agentId = 0;
  uint32_t m_def = 0;
  uint32_t m_flags = 0;
  uint32_t m_world = 0;
};
