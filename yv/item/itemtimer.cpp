/*
 * Keeps the pending events in due order with the timer queue set to the front one only, so
 * Schedule, Cancel and TimerProc call Requeue once the front changes.
 */
#include "yv/item/itemtimer.h"

#include "base/os/exe/errdump/errassert.h"

void CItemTimer::Requeue() {
  if (m_list.empty()) {
    if (m_queue)
      m_queue->Remove(m_heapIndex);
  } else {
    AgentTimerSet(this, m_list.front().due);
  }
}

void CItemTimer::Schedule(void *object, uint32_t delayMs, uint32_t value) {
  if (!delayMs) {
    Expire(object, value);
    return;
  }
  uint32_t due = AgentGetTime() + delayMs;
  size_t at = 0;
  // The signed difference keeps the order when the 32-bit clock wraps: due 0xFFFFFFF0 against 0x10
  // gives -32, so the earlier event stays ahead.
  while (at < m_list.size() && (int32_t)(m_list[at].due - due) < 0)
    ++at;
  m_list.insert(m_list.begin() + (long)at, Event{due, object, value});
  if (at == 0)
    Requeue();
}

void CItemTimer::TimerProc() {
  ASSERT_MSG(!m_list.empty(), "node");
  Event head = m_list.front();
  m_list.erase(m_list.begin());
  // Must come before Expire, which may destroy this timer.
  Requeue();
  Expire(head.object, head.value);
}

void CItemTimer::Cancel(void *object) {
  for (size_t i = 0; i < m_list.size(); ++i) {
    if (m_list[i].object != object)
      continue;
    Event event = m_list[i];
    m_list.erase(m_list.begin() + (long)i);
    OnCancel(event.object, event.value);
    if (i == 0)
      Requeue();
    return;
  }
}

void CItemTimer::CancelAll() {
  while (!m_list.empty()) {
    Event event = m_list.front();
    m_list.erase(m_list.begin());
    OnCancel(event.object, event.value);
  }
  if (m_queue)
    m_queue->Remove(m_heapIndex);
}
