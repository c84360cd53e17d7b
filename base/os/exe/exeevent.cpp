// Events and raw threads on POSIX.
//
// Every event lives under one lock and one condition, so a thread may wait
// for any of several events at once; the executive has few waiters, so a
// broadcast per change costs nothing worth a finer design.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/refcount.h"

namespace {

pthread_mutex_t s_eventLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_eventCond;

// Built before any thread can exist; never destroyed, so exit-time waits
// stay valid whatever the order of static destruction.
struct EventCondInit {
  EventCondInit() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int result = pthread_cond_init(&s_eventCond, &attr);
    pthread_condattr_destroy(&attr);
    ASSERT(!result);
  }
} s_eventCondInit;

// Waits on the condition for at most ms of real time. A test clock only
// moves when the test moves it: poll it every millisecond then.
void CondWait(uint32_t ms) {
  if (ms == EXE_WAIT_INFINITE) {
    pthread_cond_wait(&s_eventCond, &s_eventLock);
    return;
  }
  if (ExeTimeGetSource() != ExeTimeSystemSource() && ms > 1)
    ms = 1;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += (long)(ms % 1000) * 1000000;
  if (ts.tv_nsec >= 1000000000) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000;
  }
  pthread_cond_timedwait(&s_eventCond, &s_eventLock, &ts);
}

}  // namespace

ExeEvent *ExeEventCreate(bool manualReset, bool initialState) {
  ExeEvent *event = (ExeEvent *)MEM_ALLOC(sizeof(ExeEvent), 0);
  event->manualReset = manualReset;
  event->signaled = initialState;
  return event;
}

void ExeEventClose(ExeEvent *event) {
  MemFree(event);
}

void ExeEventSet(ExeEvent *event) {
  pthread_mutex_lock(&s_eventLock);
  event->signaled = true;
  pthread_mutex_unlock(&s_eventLock);
  // After the unlock: a waiter woken under the lock would at once block on
  // it again, a switch there and back for each waiter on a busy core.
  pthread_cond_broadcast(&s_eventCond);
}

void ExeEventReset(ExeEvent *event) {
  pthread_mutex_lock(&s_eventLock);
  event->signaled = false;
  pthread_mutex_unlock(&s_eventLock);
}

bool ExeEventIsSet(const ExeEvent *event) {
  pthread_mutex_lock(&s_eventLock);
  bool set = event->signaled;
  pthread_mutex_unlock(&s_eventLock);
  return set;
}

int ExeEventWait(ExeEvent *const *events, uint32_t count, uint32_t ms) {
  pthread_mutex_lock(&s_eventLock);
  uint32_t start = ExeTimeGetMs();
  int result = EXE_WAIT_TIMEOUT;
  for (;;) {
    for (uint32_t i = 0; i < count; ++i) {
      if (events[i]->signaled) {
        if (!events[i]->manualReset)
          events[i]->signaled = false;
        result = (int)i;
        break;
      }
    }
    if (result != EXE_WAIT_TIMEOUT || !ms)
      break;
    uint32_t slice = EXE_WAIT_INFINITE;
    if (ms != EXE_WAIT_INFINITE) {
      uint32_t elapsed = ExeTimeGetMs() - start;
      if (elapsed >= ms)
        break;
      slice = ms - elapsed;
    }
    CondWait(slice);
  }
  pthread_mutex_unlock(&s_eventLock);
  return result;
}

// ---------------------------------------------------------------------------
// Raw threads

struct ExeThread {
  pthread_t thread;
  CRefCount refs{2};  // the handle's and the running thread's
  std::atomic<uint32_t> systemId;
  ExeEvent done;              // manual reset, set when the procedure returned
  ExeThreadProc proc;
  void *arg;
  char name[16];
};

namespace {

void ThreadRelease(ExeThread *thread) {
  if (thread->refs.Release()) {
    thread->~ExeThread();
    MemFree(thread);
  }
}

void *ThreadStart(void *param) {
  ExeThread *thread = (ExeThread *)param;
  thread->systemId.store((uint32_t)syscall(SYS_gettid));
  if (thread->name[0])
    pthread_setname_np(pthread_self(), thread->name);
  thread->proc(thread->arg);
  ExeEventSet(&thread->done);
  ThreadRelease(thread);
  return nullptr;
}

}  // namespace

ExeThread *ExeThreadStart(ExeThreadProc proc, void *arg, const char *name) {
  ExeThread *thread = new (MEM_ALLOC(sizeof(ExeThread), MEM_FLAG_ZERO)) ExeThread;
  thread->systemId.store(0);
  thread->done = {true, false};
  thread->proc = proc;
  thread->arg = arg;
  uint32_t i = 0;
  for (; name && name[i] && i < sizeof(thread->name) - 1; ++i)
    thread->name[i] = name[i];
  thread->name[i] = 0;
  int result = pthread_create(&thread->thread, nullptr, ThreadStart, thread);
  if (result) {
    thread->~ExeThread();
    MemFree(thread);
    errno = result;
    return nullptr;
  }
  return thread;
}

bool ExeThreadWait(ExeThread *thread, uint32_t ms) {
  return ExeEventWaitOne(&thread->done, ms) != EXE_WAIT_TIMEOUT;
}

void ExeThreadClose(ExeThread *thread) {
  if (!thread)
    return;
  // A thread that has finished its procedure is about to end: join it so
  // that nothing of it outlives the handle. A running one goes on alone.
  if (ExeEventIsSet(&thread->done))
    pthread_join(thread->thread, nullptr);
  else
    pthread_detach(thread->thread);
  ThreadRelease(thread);
}

uint32_t ThreadGetSystemId(const ExeThread *thread) {
  return thread ? thread->systemId.load() : 0;
}
