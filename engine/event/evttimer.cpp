/*
 * Keeps one-shot timers in a heap ordered by due time in game milliseconds and calls their
 * handlers once the clock gets there. EvtTimerQueueAdd works out the due time, and
 * EvtTimerQueueRun takes due timers off the top, frees each one and then calls its handler. Timers
 * added while a run is in progress wait in a side list and join the heap when that run ends.
 */
#include <cmath>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "engine/event/evt_internal.h"

namespace {

int32_t TimerLinkOffset() {
  static const EvtTimer probe{};
  return (int32_t)((const char *)&probe.link - (const char *)&probe);
}

void FreeTimer(EvtTimer *timer) {
  timer->~EvtTimer();
  MemFree(timer);
}

// Timer handlers share one record and must not use the stop word.
const EventRecord s_timerEvent = {0, EVENT_TIMER, sizeof(EventTimerPayload), nullptr, nullptr};

// seconds × 1,000 truncated toward zero, kept inside the range that signed
// differences of game times can order.
int32_t DelayMs(float seconds) {
  float ms = seconds * 1000.0f;
  // NaN would fail both range tests below and reach the cast, where the conversion is undefined.
  if (std::isnan(ms))
    return 0;
  if (ms >= 2147483647.0f)
    return 0x7FFFFFFF;
  if (ms <= -2147483647.0f)
    return -0x7FFFFFFF;
  return (int32_t)ms;
}

}  // namespace

EvtTimerQueue::EvtTimerQueue() {
  m_heap.m_chunk = 64;
  SetLinkOffset(TimerLinkOffset());
}

void EvtTimerQueueClear(EvtTimerQueue *timers) {
  while (timers->added.Count())
    FreeTimer(timers->added.Pop());
  while (timers->Count())
    FreeTimer(timers->RemoveAt(timers->Count() - 1));
}

void EvtTimerQueueAdd(EvtTimerQueue *timers, uint32_t gameTime, float seconds, EventProc handler,
                      uint32_t param) {
  auto *timer = new (MEM_ALLOC(sizeof(EvtTimer), 0)) EvtTimer;
  timer->handler = handler;
  timer->param = param;
  timer->start = gameTime;
  // The sum is unsigned so that it wraps with the clock: 0xFFFFFF00 plus 1000 ms gives 0x2E8.
  timer->link.m_priority = (int32_t)(gameTime + (uint32_t)DelayMs(seconds));
  if (timers->running)
    timers->added.Add(timer);
  else
    timers->Add(timer);
}

void EvtTimerQueueRemove(EvtTimerQueue *timers, EventProc handler, uint32_t param) {
  for (uint32_t i = 0; i < timers->added.Count(); ++i) {
    EvtTimer *timer = timers->added[i];
    if (timer->handler == handler && timer->param == param) {
      timers->added.DeleteOrdered(i);
      FreeTimer(timer);
      return;
    }
  }
  for (uint32_t i = 0; i < timers->Count(); ++i) {
    auto *timer = (EvtTimer *)timers->m_heap[i];
    if (timer->handler == handler && timer->param == param) {
      timers->RemoveAt(i);
      FreeTimer(timer);
      return;
    }
  }
}

EvtTimer *EvtTimerQueueEarliest(EvtTimerQueue *timers) {
  return timers->Top();
}

void EvtTimerQueueRun(EvtTimerQueue *timers, uint32_t g) {
  ASSERT(!timers->running);
  timers->running = true;
  while (EvtTimer *timer = timers->Top()) {
    if ((int32_t)((uint32_t)timer->link.m_priority - g) > 0)
      break;
    // The timer is unlinked and freed before its handler runs, with what the call needs copied out
    // first, so a handler that removes timers cannot reach this one.
    timers->RemoveAt(0);
    EventProc handler = timer->handler;
    EventTimerPayload payload = {timer->param, (float)(g - timer->start) / 1000.0f};
    FreeTimer(timer);
    ASSERT(handler);
    handler(&s_timerEvent, &payload);
  }
  timers->running = false;
  // Joining only now keeps a zero-delay timer that adds itself again from holding the loop above
  // forever.
  for (uint32_t i = 0; i < timers->added.Count(); ++i)
    timers->Add(timers->added[i]);
  timers->added.Clear();
}
