// The timer queue of a world: a min-heap by target time, equal times in
// the order of the timers' keys (agent ids), so that both worlds and every
// run fire them in one order.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent_internal.h"

namespace {

constexpr uint32_t REPS_ERROR_AT = 3071;
// Past this many firings at one time the queue says so once. A timer that
// re-arms itself at the current time is already refused by the error flag,
// so the count is finite: only distinct timers, as many as a server can add
// agents in one step, still reach it, and each of them must fire.
constexpr uint32_t REPS_REPORT_AT = 0x1000;

}  // namespace

CAgentTimer::~CAgentTimer() {
  if (m_queue)
    m_queue->Remove(m_heapIndex);
}

CAgentTimerQueue::~CAgentTimerQueue() {
  Clear();
}

void CAgentTimerQueue::Clear() {
  for (uint32_t i = 0; i < m_heap.Count(); ++i) {
    m_heap[i]->m_queue = nullptr;
    m_heap[i]->m_heapIndex = 0;
  }
  m_heap.SetAlloc(0, 0);
}

bool CAgentTimerQueue::Before(const CAgentTimer *a, const CAgentTimer *b) const {
  int32_t diff = (int32_t)(a->m_targetMs - b->m_targetMs);
  if (diff)
    return diff < 0;
  return a->m_orderKey < b->m_orderKey;
}

void CAgentTimerQueue::Place(uint32_t index, CAgentTimer *timer) {
  m_heap[index] = timer;
  timer->m_heapIndex = index;
}

void CAgentTimerQueue::SiftUp(uint32_t index) {
  CAgentTimer *timer = m_heap[index];
  while (index) {
    uint32_t parent = (index - 1) / 2;
    if (!Before(timer, m_heap[parent]))
      break;
    Place(index, m_heap[parent]);
    index = parent;
  }
  Place(index, timer);
}

void CAgentTimerQueue::SiftDown(uint32_t index) {
  CAgentTimer *timer = m_heap[index];
  uint32_t count = m_heap.Count();
  for (;;) {
    uint32_t child = index * 2 + 1;
    if (child >= count)
      break;
    if (child + 1 < count && Before(m_heap[child + 1], m_heap[child]))
      ++child;
    if (!Before(m_heap[child], timer))
      break;
    Place(index, m_heap[child]);
    index = child;
  }
  Place(index, timer);
}

void CAgentTimerQueue::Insert(CAgentTimer *timer) {
  ASSERT((int)(timer->GetTargetMs() - m_time) >= 0);
  ASSERT(!m_errorRepsAtTime || ((int)(timer->GetTargetMs() - m_time) > 0));
  ASSERT_MSG(!timer->IsLinked(), "!priority->IsLinked()");
  timer->m_queue = this;
  uint32_t index = m_heap.Add(timer);
  timer->m_heapIndex = index;
  SiftUp(index);
}

void CAgentTimerQueue::Remove(uint32_t heapIndex) {
  CAgentTimer *timer = m_heap[heapIndex];
  CAgentTimer *last = m_heap.Pop();
  timer->m_queue = nullptr;
  timer->m_heapIndex = 0;
  if (last == timer)
    return;
  Place(heapIndex, last);
  SiftUp(heapIndex);
  SiftDown(last->m_heapIndex);
}

void CAgentTimerQueue::SetTime(uint32_t time) {
  uint32_t shift = time - m_time;
  // A common shift keeps the heap order, but a target that lands on 0
  // (none, to an agent) moves on to 1, as the agents' own times do.
  bool bumped = false;
  for (uint32_t i = 0; i < m_heap.Count(); ++i) {
    CAgentTimer *timer = m_heap[i];
    timer->m_targetMs += shift;
    if (!timer->m_targetMs) {
      timer->m_targetMs = 1;
      bumped = true;
    }
  }
  if (bumped) {
    for (uint32_t i = m_heap.Count() / 2; i--;)
      SiftDown(i);
  }
  m_time = time;
  m_timeSet = true;
}

int32_t CAgentTimerQueue::Advance(uint32_t elapsedMs) {
  ASSERT((int)elapsedMs >= 0);
  ASSERT(!m_advancing);
  m_advancing = true;
  AgentContext *context = AgentContextGet();
  uint32_t repsAtTime = 0;
  for (;;) {
    context->notifyQueue.Flush();
    if (!m_heap.Count()) {
      if (AgentUpdateDispatchOne())
        continue;
      break;
    }
    CAgentTimer *timer = m_heap[0];
    ASSERT(timer->IsLinked());
    if (timer->m_targetMs == m_time) {
      if (repsAtTime >= REPS_ERROR_AT)
        m_errorRepsAtTime = true;
      if (++repsAtTime == REPS_REPORT_AT)
        LogMsgA(2, "Agent timers: more than %u firings at %u ms", REPS_REPORT_AT - 1, m_time);
      timer->TimerProc();
      continue;
    }
    uint32_t delay = timer->m_targetMs - m_time;
    ASSERT((int)delay >= 0);
    if (AgentUpdateDispatchOne())
      continue;
    if (elapsedMs < delay)
      break;
    m_time += delay;
    elapsedMs -= delay;
    timer->TimerProc();
    repsAtTime = 0;
  }
  if (elapsedMs) {
    m_time += elapsedMs;
    m_errorRepsAtTime = false;
  }
  m_advancing = false;
  if (!m_heap.Count())
    return -1;
  uint32_t delay = m_heap[0]->m_targetMs - m_time;
  ASSERT(delay);
  return (int32_t)delay;
}

void AgentTimerSet(CAgentTimer *timer, uint32_t targetMs) {
  CAgentTimerQueue *queue = timer->m_queue;
  if (queue)
    queue->Remove(timer->m_heapIndex);
  else
    queue = &AgentContextGet()->world[WORLD_SYNC].timerQueue;
  timer->m_targetMs = targetMs;
  queue->Insert(timer);
}
