// The timer thread "ExeTimer", which runs callbacks at due times in order,
// and the idle procedures that the idle-owning worker runs.
#include <atomic>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/priq.h"
#include "base/rtl/prop.h"

// An armed timer is linked in the queue through priority, a destroyed one in the delete list
// through deleteLink. It can be in both until FreeDeleted takes it out.
struct ExeTimer {
  TPriority priority;  // the due time while armed
  ExeTimerProc proc;
  void *param;
  PropContext *context;
  TLink<ExeTimer> deleteLink;
  bool negativeLogged;
};

namespace {

struct TimerState {
  CCritSect lock;
  TPriQ<ExeTimer> queue;
  TList<ExeTimer> deleteList;
  ExeThread *thread = nullptr;
  bool running = false;
  TimerState() {
    ExeTimer probe;
    queue.SetLinkOffset((int32_t)((char *)&probe.priority - (char *)&probe));
    deleteList.SetLinkOffset((int32_t)((char *)&probe.deleteLink - (char *)&probe));
  }
} s_timer;

// The procedure the timer thread is running, for ExeTimerDestroy's wait.
std::atomic<ExeTimerProc> s_runningProc{nullptr};
ExeEvent s_wakeEvent = {false, false};

struct IdleState {
  CCritSect lock;
  TArray<ExeIdleProc> procs;
} s_idle;

// Caller holds the timer lock.
void NegativeDelay(ExeTimer *timer, int32_t *delay) {
  if (!timer->negativeLogged) {
    timer->negativeLogged = true;
    LogMsgA(2, "ExeTimer: negative sleep from %p", (void *)timer->proc);
  }
  *delay = EXE_TIMER_NEGATIVE_DELAY;
}

// Caller holds the timer lock.
void Arm(ExeTimer *timer, uint32_t due) {
  if (timer->priority.IsLinked())
    s_timer.queue.Remove(timer);
  timer->priority.m_priority = (int32_t)due;
  s_timer.queue.Add(timer);
}

// Caller holds the timer lock.
void FreeDeleted() {
  // Called by the timer thread between callbacks and by shutdown, so a timer destroyed from its
  // own procedure stays valid until that call has returned and its delay has been handled.
  while (ExeTimer *timer = s_timer.deleteList.Head()) {
    s_timer.deleteList.Unlink(timer);
    if (timer->priority.IsLinked())
      s_timer.queue.Remove(timer);
    timer->~ExeTimer();
    MemFree(timer);
  }
}

uint32_t TimerThreadProc(ThreadRec *) {
  for (;;) {
    s_timer.lock.Enter();
    if (!s_timer.running) {
      s_timer.lock.Leave();
      break;
    }
    uint32_t now = ExeTimeGetMs();
    uint32_t wait;
    for (;;) {
      FreeDeleted();
      ExeTimer *timer = s_timer.queue.Top();
      if (!timer) {
        wait = EXE_WAIT_INFINITE;
        break;
      }
      // The signed difference works across the wrap: a due time of 0x10 seen at 0xFFFFFFF0 gives
      // 32 ms to wait, not a time long past.
      int32_t remaining = (int32_t)((uint32_t)timer->priority.m_priority - now);
      if (remaining > 0) {
        wait = (uint32_t)remaining;
        break;
      }
      // Taken out before the call, so a timer found linked afterwards was armed again meanwhile.
      // s_runningProc is set before the lock is released, so a destroyer that gets the lock next
      // sees the call.
      s_timer.queue.Remove(timer);
      s_runningProc.store(timer->proc);
      s_timer.lock.Leave();

      PropContextSet(timer->context);
      int32_t delay = timer->proc(timer->param);
      PropContextSet(nullptr);
      s_runningProc.store(nullptr);

      s_timer.lock.Enter();
      now = ExeTimeGetMs();
      // Ends only the procedure's own request: if the timer was armed again during the call, that
      // due time stands.
      if (delay == -1)
        continue;
      if (delay < -1)
        NegativeDelay(timer, &delay);
      uint32_t due = now + (uint32_t)delay;
      // Re-armed by its own procedure: the earlier due time wins.
      if (timer->priority.IsLinked() && PriQBefore(timer->priority.m_priority, (int32_t)due))
        continue;
      Arm(timer, due);
    }
    s_timer.lock.Leave();
    // Counted from `now`, which `wait` was worked out from, so that a
    // clock that moved meanwhile does not make the due timer late.
    ExeEvent *wake = &s_wakeEvent;
    ExeEventWaitFrom(&wake, 1, now, wait);
  }
  return 0;
}

// Caller holds the timer lock.
void WakeIfFirst(ExeTimer *timer) {
  // A timer further back cannot shorten the current wait, so only a new first one wakes the
  // thread.
  if (s_timer.queue.Top() == timer)
    ExeEventSet(&s_wakeEvent);
}

}  // namespace

// The caller's pointer is written before the timer is armed, as the procedure may run and use that
// pointer before this call returns.
void ExeTimerCreate(ExeTimer **timer, ExeTimerProc proc, int32_t delay, void *param,
                    PropContext *context) {
  ASSERT(timer);
  ASSERT(proc);
  ExeTimer *rec = new (MEM_ALLOC(sizeof(ExeTimer), 0)) ExeTimer;
  rec->proc = proc;
  rec->param = param;
  rec->context = context;
  rec->negativeLogged = false;
  *timer = rec;

  // The thread must be stopped at exit even in a program that never
  // touches the I/O layer.
  ExeRegisterShutdown();
  s_timer.lock.Enter();
  if (!s_timer.thread) {
    // Set before the thread exists, as the thread leaves at once if it finds running false. The
    // lock keeps two creators from each starting a thread.
    s_timer.running = true;
    s_timer.thread = ThreadCreate(TimerThreadProc, nullptr, u"ExeTimer");
  }
  if (delay != -1) {
    Arm(rec, ExeTimeGetMs() + (uint32_t)delay);
    WakeIfFirst(rec);
  }
  s_timer.lock.Leave();
}

void ExeTimerSet(ExeTimer *timer, int32_t delay, uint32_t flags) {
  ASSERT(timer);
  s_timer.lock.Enter();
  if (delay == -1) {
    if (!(flags & EXE_TIMER_EARLIER_ONLY) && timer->priority.IsLinked())
      s_timer.queue.Remove(timer);
    s_timer.lock.Leave();
    return;
  }
  if (delay < -1)
    NegativeDelay(timer, &delay);
  uint32_t due = ExeTimeGetMs() + (uint32_t)delay;
  // Armed for 100 ms and then set to 500 with the flag, a timer keeps 100; an unarmed one takes
  // the new time.
  bool keep = (flags & EXE_TIMER_EARLIER_ONLY) && timer->priority.IsLinked() &&
              PriQBefore(timer->priority.m_priority, (int32_t)due);
  if (!keep) {
    Arm(timer, due);
    WakeIfFirst(timer);
  }
  s_timer.lock.Leave();
}

void ExeTimerDestroy(ExeTimer *timer, bool wait) {
  ASSERT(timer);
  // Copied before the timer is listed, because the timer thread may free the record once the lock
  // is released.
  ExeTimerProc proc = timer->proc;
  s_timer.lock.Enter();
  ASSERT(!timer->deleteLink.IsLinked());
  s_timer.deleteList.Link(timer, LIST_LINK_BEFORE, nullptr);
  s_timer.lock.Leave();
  if (!wait)
    return;
  ASSERT_MSG(!ExeGetFailWaitCall(), "AssertCanWait");
  // Compares procedures, not timers, so a call for another timer with the same procedure is waited
  // for too. Waiting from inside that procedure would never end.
  while (s_runningProc.load() == proc)
    ExeTimeSleep(1);
}

void ExeTimerShutdown(uint32_t ms) {
  s_timer.lock.Enter();
  s_timer.running = false;
  ExeThread *thread = s_timer.thread;
  s_timer.lock.Leave();
  if (thread) {
    ExeEventSet(&s_wakeEvent);
    ExeThreadWait(thread, ms);
    ExeThreadClose(thread);
    s_timer.lock.Enter();
    s_timer.thread = nullptr;
    s_timer.lock.Leave();
  }
  ExeEventReset(&s_wakeEvent);
  s_timer.lock.Enter();
  // Destroyed timers leave the queue here, so the check below trips only on timers that are still
  // armed and were not destroyed.
  FreeDeleted();
  ASSERT_MSG(!s_timer.queue.Top(), "!s_timerProcs.Root()");
  s_timer.lock.Leave();
  s_idle.lock.Enter();
  ASSERT_MSG(!s_idle.procs.Count(), "!s_idleProcs.Count()");
  s_idle.lock.Leave();
}

// ---------------------------------------------------------------------------
// Idle procedures

void ExeIdleProcAdd(ExeIdleProc proc) {
  ASSERT(proc);
  IoInitialize();
  s_idle.lock.Enter();
  s_idle.procs.Add(proc);
  s_idle.lock.Leave();
}

void ExeIdleProcRemove(ExeIdleProc proc) {
  s_idle.lock.Enter();
  // Removes one entry at most: a procedure added twice stays once, and an unknown one is ignored.
  for (uint32_t i = 0; i < s_idle.procs.Count(); ++i) {
    if (s_idle.procs[i] == proc) {
      s_idle.procs.DeleteUnordered(i);
      break;
    }
  }
  s_idle.lock.Leave();
}

uint32_t ExeIdleProcRun(uint32_t nowMs, uint32_t workerId) {
  PropContextSet(nullptr);
  // A copy, so that the procedures may add and remove idle procedures.
  TArray<ExeIdleProc> procs;
  s_idle.lock.Enter();
  procs.Append(s_idle.procs.Ptr(), s_idle.procs.Count());
  s_idle.lock.Leave();

  // The procedures run with the flag at 0; afterwards it is set to 1, whatever it was before.
  ExeSetFailWaitCall(0);
  uint32_t smallest = EXE_IDLE_NO_WAKE;
  for (uint32_t i = 0; i < procs.Count(); ++i) {
    uint32_t delay = procs[i](nowMs, workerId);
    if (delay < smallest)
      smallest = delay;
  }
  ExeSetFailWaitCall(1);
  PropContextSet(nullptr);
  return smallest;
}
