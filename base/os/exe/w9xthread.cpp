// The two "W9xWorker" threads: they run queued file operations in order and
// call their notify procedures, and one of them at a time is the idle owner,
// which runs the idle procedures and sleeps for the smallest delay they ask.
#include <atomic>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"

namespace {

constexpr uint32_t NUM_WORKERS = 2;
constexpr uint32_t WAKE_AFTER_UNLOCK = 4;

struct Waiter {
  TLink<Waiter> link;
  ExeEvent *event;
};

struct QueueRec {
  TLink<QueueRec> link;
  IoFile *file;  // holds one reference
  IoOpRecord *record;
  uint32_t id;
  TList<Waiter> waiters;
};

struct WorkerLayer {
  CCritSect lock;
  TList<QueueRec> pending;
  TList<QueueRec> running;
  uint32_t nextId = 0;
  bool destroyed = false;  // the layer was stopped and may come up again
  ExeThread *workers[NUM_WORKERS] = {};
  WorkerLayer() {
    QueueRec probe;
    pending.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
    running.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
  }
} s_layer;

// Set while the layer is destroyed; queueing then is a fault.
bool s_destroying;

// Plain data, valid from before the entry function to the end of the
// process, so that IoShutdown and IoRun work before and after the workers.
ExeEvent s_destroyEvent = {true, false};
ExeEvent s_signalEvent = {false, false};
ExeEvent s_shutdownEvent = {true, false};

// Starts at -1; the worker whose increment yields 0 owns the idle procedures.
std::atomic<int32_t> s_idleOwner{-1};

void InitWaiters(QueueRec *rec) {
  Waiter probe;
  rec->waiters.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
}

// Caller holds the worker lock.
QueueRec *FindOp(TList<QueueRec> *list, uint32_t id) {
  for (QueueRec *rec = list->Head(); rec; rec = list->Next(rec)) {
    if (rec->id == id)
      return rec;
  }
  return nullptr;
}

// Takes the first pending operation and runs it; false when there is none.
bool RunOneOperation() {
  s_layer.lock.Enter();
  QueueRec *rec = s_layer.pending.Head();
  if (!rec) {
    s_layer.lock.Leave();
    return false;
  }
  s_layer.running.Link(rec, LIST_LINK_BEFORE, nullptr);
  W9xFileRun(rec->file, rec->record, &s_layer.lock, rec->id);  // leaves the lock
  W9xFileFreeOp(rec->file, rec->record);
  s_layer.lock.Enter();
  s_layer.running.Unlink(rec);
  // The waiter lives on its thread's stack: unlink it before the event
  // lets that thread go. The first few events are set once the lock is
  // left, so that a woken waiter does not at once block on it; a waiter
  // waits for its set before closing its event.
  ExeEvent *wake[WAKE_AFTER_UNLOCK];
  uint32_t wakeCount = 0;
  while (Waiter *waiter = rec->waiters.Head()) {
    rec->waiters.Unlink(waiter);
    if (wakeCount < WAKE_AFTER_UNLOCK)
      wake[wakeCount++] = waiter->event;
    else
      ExeEventSet(waiter->event);
  }
  W9xFileRelease(rec->file);
  s_layer.lock.Leave();
  for (uint32_t i = 0; i < wakeCount; ++i)
    ExeEventSet(wake[i]);
  rec->~QueueRec();
  MemFree(rec);
  return true;
}

uint32_t WorkerProc(ThreadRec *threadRec) {
  uint32_t workerId = (uint32_t)(uintptr_t)threadRec->param + 1;
  ExePerfClock clock;
  ExePerfClockStart(&clock);
  bool owner = false;
  for (;;) {
    uint32_t wait = EXE_WAIT_INFINITE;
    bool serveQueue = true;
    if (!owner) {
      if (s_idleOwner.fetch_add(1) + 1 == 0)
        owner = true;
      else
        s_idleOwner.fetch_sub(1);
    }
    if (owner) {
      uint32_t delay = ExeIdleProcRun(ExePerfClockRead(&clock), workerId);
      if (delay) {
        s_idleOwner.fetch_sub(1);
        owner = false;
        wait = delay;
      } else {
        // The idle procedures want to run again at once: file operations
        // are left to the other worker, which the signal that woke this one
        // may not have reached.
        wait = 0;
        serveQueue = false;
        s_layer.lock.Enter();
        bool pending = s_layer.pending.Head() != nullptr;
        s_layer.lock.Leave();
        if (pending)
          ExeEventSet(&s_signalEvent);
      }
    }
    if (serveQueue && RunOneOperation())
      wait = 0;
    ExeEvent *events[2] = {&s_destroyEvent, &s_signalEvent};
    if (ExeEventWait(events, wait ? 2 : 1, wait) == 0)
      break;
  }
  // Let a worker of a later start take the idle procedures.
  if (owner)
    s_idleOwner.fetch_sub(1);
  return 0;
}

}  // namespace

void W9xShutdown() {
  ExeEventSet(&s_shutdownEvent);
}

void W9xRun() {
  ExeEventSet(&s_signalEvent);
  ExeEventWaitOne(&s_shutdownEvent, EXE_WAIT_INFINITE);
}

bool W9xInitialize() {
  s_layer.lock.Enter();
  s_destroying = false;
  ExeEventReset(&s_destroyEvent);
  // A shutdown asked before the layer first came up still ends IoRun; only
  // a layer brought up again after a destroy starts with the event clear.
  if (s_layer.destroyed) {
    ExeEventReset(&s_shutdownEvent);
    s_layer.destroyed = false;
  }
  // A worker the system refuses is left missing: the caller decides, and the
  // layer still stops in order.
  bool started = true;
  for (uint32_t i = 0; i < NUM_WORKERS && started; ++i) {
    if (!s_layer.workers[i])
      s_layer.workers[i] = ThreadTryCreate(WorkerProc, (void *)(uintptr_t)i, u"W9xWorker");
    started = s_layer.workers[i] != nullptr;
  }
  int error = errno;
  s_layer.lock.Leave();
  errno = error;
  return started;
}

void W9xDestroy(uint32_t ms) {
  s_layer.lock.Enter();
  while (s_layer.pending.Head() || s_layer.running.Head()) {
    s_layer.lock.Leave();
    ExeTimeSleep(10);
    s_layer.lock.Enter();
  }
  s_destroying = true;
  s_layer.lock.Leave();
  ExeEventSet(&s_destroyEvent);
  for (uint32_t i = NUM_WORKERS; i-- > 0;) {
    if (!s_layer.workers[i])
      continue;
    ExeThreadWait(s_layer.workers[i], ms);
    ExeThreadClose(s_layer.workers[i]);
    s_layer.workers[i] = nullptr;
  }
  W9xSocketThreadStop();
  s_layer.lock.Enter();
  s_layer.destroyed = true;
  s_layer.lock.Leave();
  ExeEventReset(&s_signalEvent);
}

void W9xSleep(uint32_t ms) {
  ExeTimeSleep(ms);
}

CCritSect *W9xWorkerLock() {
  return &s_layer.lock;
}

uint32_t W9xQueue(IoFile *file, IoOpRecord *record) {
  QueueRec *rec = new (MEM_ALLOC(sizeof(QueueRec), 0)) QueueRec;
  InitWaiters(rec);
  rec->file = file;
  rec->record = record;
  s_layer.lock.Enter();
  ASSERT(!s_destroying);
  W9xFileAddRef(file);
  if (!++s_layer.nextId)
    ++s_layer.nextId;
  rec->id = s_layer.nextId;
  record->op.id = rec->id;
  s_layer.pending.Link(rec, LIST_LINK_BEFORE, nullptr);
  uint32_t id = rec->id;
  s_layer.lock.Leave();
  ExeEventSet(&s_signalEvent);
  return id;
}

uint32_t W9xWait(IoFile *, uint32_t id, uint32_t ms) {
  s_layer.lock.Enter();
  QueueRec *rec = FindOp(&s_layer.pending, id);
  if (!rec)
    rec = FindOp(&s_layer.running, id);
  if (!rec) {
    s_layer.lock.Leave();
    return 1;
  }
  if (!ms) {
    s_layer.lock.Leave();
    return 0;
  }
  Waiter waiter;
  waiter.event = ExeEventCreate(false, false);
  rec->waiters.Link(&waiter, LIST_LINK_BEFORE, nullptr);
  s_layer.lock.Leave();
  uint32_t result = 1;
  if (ExeEventWaitOne(waiter.event, ms) == EXE_WAIT_TIMEOUT) {
    s_layer.lock.Enter();
    // The operation may have finished between the timeout and the lock;
    // then its worker is about to set the event.
    bool linked = waiter.link.IsLinked();
    if (linked)
      rec->waiters.Unlink(&waiter);
    s_layer.lock.Leave();
    if (linked)
      result = 0;
    else
      ExeEventWaitOne(waiter.event, EXE_WAIT_INFINITE);
  }
  ExeEventClose(waiter.event);
  return result;
}
