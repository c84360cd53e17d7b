// The trigger queue: moments on one clock, earliest first. The clock is a
// double so that a long session keeps its resolution; fire times are floats
// as every caller computes them.
#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/pool.h"
#include "yv/agentview/agentview.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

const char TRIGGER_TAG[] = "IAgentView::CTrigger";

struct TriggerQueue {
  TPriQ<CTrigger> queue;
  double clock = 0;
  CPool pool = {};

  // The link is the trigger's priority base.
  TriggerQueue() { queue.SetLinkOffset(0); }
};

TriggerQueue &Q() {
  static TriggerQueue s_queue;
  return s_queue;
}

// The queue compares 32-bit keys; the bits of a non-negative float order as
// the float does, and every such key lies within 2^31 of every other.
int32_t FireKey(float time) {
  if (!(time > 0))
    return 0;
  uint32_t bits;
  memcpy(&bits, &time, sizeof(bits));
  return (int32_t)bits;
}

CTrigger *Create(uint32_t type, float delay, uint32_t value, void *object) {
  TriggerQueue &q = Q();
  CTrigger *trigger = new (PoolAlloc(&q.pool, sizeof(CTrigger), TRIGGER_TAG)) CTrigger;
  trigger->m_type = type;
  trigger->m_value = value;
  trigger->m_object = object;
  trigger->m_fireTime = (float)q.clock + delay;
  trigger->m_priority = FireKey(trigger->m_fireTime);
  q.queue.Add(trigger);
  return trigger;
}

void Free(CTrigger *trigger) {
  trigger->~CTrigger();
  PoolFree(&Q().pool, trigger, sizeof(CTrigger));
}

void Dispatch(CTrigger *trigger) {
  trigger->m_fired = 1;
  if (trigger->m_agent) {
    // A view that went away takes its moments with it.
    if (CAgentView *view = ManagerFindAgent(trigger->m_agent))
      view->OnTrigger(trigger);
  } else if (trigger->m_callback) {
    trigger->m_callback(trigger);
  }
}

void Finish(CTrigger *trigger) {
  if (trigger->IsLinked())
    Q().queue.Remove(trigger);
  trigger->m_ownerLink.RemoveFromRing();
  trigger->m_ownerLink.Reset((unsigned_ptr)&trigger->m_ownerLink);
  Free(trigger);
}

}  // namespace

namespace IAgentView {

CTrigger::CTrigger() {
  static const int32_t s_offset = AvLinkOffset(&ActionChar::triggerLink);
  m_actions.SetLinkOffset(s_offset);
}

CTrigger::~CTrigger() = default;

}  // namespace IAgentView

CTrigger *TriggerCreateForAgent(uint32_t type, float delay, uint32_t value, void *object,
                                uint32_t agent) {
  CTrigger *trigger = Create(type, delay, value, object);
  trigger->m_agent = agent;
  return trigger;
}

CTrigger *TriggerCreateWithCallback(uint32_t type, float delay, uint32_t value, void *object,
                                    IAgentView::TriggerCallback callback) {
  CTrigger *trigger = Create(type, delay, value, object);
  trigger->m_callback = callback;
  return trigger;
}

void TriggerCancel(CTrigger *trigger) {
  if (trigger->IsLinked())
    Q().queue.Remove(trigger);
  trigger->m_ownerLink.RemoveFromRing();
  trigger->m_ownerLink.Reset((unsigned_ptr)&trigger->m_ownerLink);
  // One cancelled from inside its own dispatch is freed by the dispatcher.
  if (!trigger->m_fired)
    Free(trigger);
}

void TriggerFire(CTrigger *trigger) {
  Dispatch(trigger);
  Finish(trigger);
}

void TriggersAdvance(float elapsed) {
  TriggerQueue &q = Q();
  q.clock += elapsed;
  // Triggers made during a dispatch fire in this advance when already due.
  while (CTrigger *trigger = q.queue.Top()) {
    if ((double)trigger->m_fireTime > q.clock)
      break;
    Dispatch(trigger);
    Finish(trigger);
  }
}

void TriggersResetClock() {
  Q().clock = 0;
}

double TriggersGetClock() {
  return Q().clock;
}

uint32_t TriggersPending() {
  return Q().queue.Count();
}

void TriggersClear() {
  TriggerQueue &q = Q();
  while (CTrigger *trigger = q.queue.Top()) {
    q.queue.Remove(trigger);
    trigger->m_ownerLink.RemoveFromRing();
    trigger->m_ownerLink.Reset((unsigned_ptr)&trigger->m_ownerLink);
    Free(trigger);
  }
  q.queue.Clear();
  PoolDestroy(&q.pool, TRIGGER_TAG);
}
