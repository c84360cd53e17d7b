// Events and raw threads on POSIX.
//
// Every event lives under one lock, so a thread may wait for any of several
// events at once and a set decides under it which waiter the event goes to.
// A waiter sleeps on a futex word of its own, linked into the list of each
// event it waits for: a set wakes only threads waiting on that event, never
// the other threads blocked in the executive.
#include <atomic>
#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/refcount.h"

struct ExeEventWaiter;

struct ExeEventLink {
  ExeEventLink *prev;
  ExeEventLink *next;
  ExeEvent *event;
  ExeEventWaiter *waiter;
  uint32_t index;  // of the event in the waiter's list
};

// One thread's wait, on its stack. Every field is under the lock but
// `woken`, which a set stores last, after `result`, and the waiter reads
// without the lock.
struct ExeEventWaiter {
  std::atomic<uint32_t> woken{0};
  int result = EXE_WAIT_TIMEOUT;
  ExeEventLink *links = nullptr;
  uint32_t count = 0;
  ExeEventWaiter *nextChosen = nullptr;  // while a set releases it
};

namespace {

// Constant-initialised and never destroyed, so exit-time waits stay valid
// whatever the order of static destruction.
pthread_mutex_t s_eventLock = PTHREAD_MUTEX_INITIALIZER;

// Links for this many events live on the waiter's stack.
constexpr uint32_t LOCAL_LINKS = 4;
// A set wakes this many waiters after leaving the lock; any more (a manual
// event with a crowd) are woken under it.
constexpr uint32_t WAKE_BATCH = 8;

void FutexWait(std::atomic<uint32_t> *word, uint32_t ms) {
  timespec ts;
  timespec *timeout = nullptr;
  if (ms != EXE_WAIT_INFINITE) {
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000;
    timeout = &ts;
  }
  syscall(SYS_futex, (uint32_t *)word, FUTEX_WAIT_PRIVATE, 0, timeout, nullptr, 0);
}

// The word may belong to a wait that has returned since the set: the wake
// reads nothing there, and at most ends a later wait's sleep early, which
// checks its own word and sleeps again. The C library's unlocks rely on the
// same.
void FutexWake(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, (uint32_t *)word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The waiters a set has chosen. They are released only once the set is
// done with the event: a released waiter may return and close it at once.
struct WakeList {
  ExeEventWaiter *chosen = nullptr;
  std::atomic<uint32_t> *words[WAKE_BATCH];
  uint32_t count = 0;

  // Lock held.
  void Release() {
    while (ExeEventWaiter *waiter = chosen) {
      chosen = waiter->nextChosen;
      std::atomic<uint32_t> *word = &waiter->woken;
      word->store(1, std::memory_order_release);
      if (count < WAKE_BATCH)
        words[count++] = word;
      else
        FutexWake(word);
    }
  }
  // After the unlock: a woken waiter often turns to an event again at once,
  // and would block on the lock.
  ~WakeList() {
    for (uint32_t i = 0; i < count; ++i)
      FutexWake(words[i]);
  }
};

// Lock held.
void LinkWaiter(ExeEventLink *link) {
  ExeEvent *event = link->event;
  link->next = nullptr;
  link->prev = event->lastWaiter;
  if (event->lastWaiter)
    event->lastWaiter->next = link;
  else
    event->firstWaiter = link;
  event->lastWaiter = link;
}

// Lock held.
void UnlinkWaiter(ExeEventLink *link) {
  ExeEvent *event = link->event;
  if (link->prev)
    link->prev->next = link->next;
  else
    event->firstWaiter = link->next;
  if (link->next)
    link->next->prev = link->prev;
  else
    event->lastWaiter = link->prev;
}

// Gives the event at link to its waiter, which leaves every list it is on
// so that no other set can choose it. Lock held.
void HandOver(ExeEventLink *link, WakeList *wake) {
  ExeEventWaiter *waiter = link->waiter;
  waiter->result = (int)link->index;
  for (uint32_t i = 0; i < waiter->count; ++i)
    UnlinkWaiter(&waiter->links[i]);
  waiter->nextChosen = wake->chosen;
  wake->chosen = waiter;
}

// Lock held.
int TakeSignaled(ExeEvent *const *events, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (events[i]->signaled) {
      if (!events[i]->manualReset)
        events[i]->signaled = false;
      return (int)i;
    }
  }
  return EXE_WAIT_TIMEOUT;
}

}  // namespace

ExeEvent *ExeEventCreate(bool manualReset, bool initialState) {
  ExeEvent *event = new (MEM_ALLOC(sizeof(ExeEvent), 0)) ExeEvent{manualReset, initialState};
  return event;
}

void ExeEventClose(ExeEvent *event) {
  // A thread still waiting would sleep on freed memory.
  ASSERT(!event->firstWaiter);
  MemFree(event);
}

void ExeEventSet(ExeEvent *event) {
  WakeList wake;  // wakes as it goes out of scope, after the unlock
  pthread_mutex_lock(&s_eventLock);
  if (event->manualReset) {
    event->signaled = true;
    while (ExeEventLink *link = event->firstWaiter)
      HandOver(link, &wake);
  } else if (ExeEventLink *link = event->firstWaiter) {
    HandOver(link, &wake);
  } else {
    event->signaled = true;
  }
  wake.Release();
  pthread_mutex_unlock(&s_eventLock);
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
  return ExeEventWaitFrom(events, count, ExeTimeGetMs(), ms);
}

int ExeEventWaitFrom(ExeEvent *const *events, uint32_t count, uint32_t start, uint32_t ms) {
  pthread_mutex_lock(&s_eventLock);
  int result = TakeSignaled(events, count);
  if (result != EXE_WAIT_TIMEOUT || !ms) {
    pthread_mutex_unlock(&s_eventLock);
    return result;
  }
  ExeEventLink local[LOCAL_LINKS];
  ExeEventWaiter waiter;
  waiter.count = count;
  waiter.links = count <= LOCAL_LINKS ? local
                                      : (ExeEventLink *)MEM_ALLOC(count * sizeof(ExeEventLink), 0);
  for (uint32_t i = 0; i < count; ++i) {
    waiter.links[i].event = events[i];
    waiter.links[i].waiter = &waiter;
    waiter.links[i].index = i;
    LinkWaiter(&waiter.links[i]);
  }
  pthread_mutex_unlock(&s_eventLock);

  // A test clock only moves when the test moves it: poll it every
  // millisecond then.
  bool pollClock = ExeTimeGetSource() != ExeTimeSystemSource();
  for (;;) {
    uint32_t slice = EXE_WAIT_INFINITE;
    if (ms != EXE_WAIT_INFINITE) {
      uint32_t elapsed = ExeTimeGetMs() - start;
      if (elapsed >= ms) {
        pthread_mutex_lock(&s_eventLock);
        // A set may have chosen this waiter since the word was read.
        if (!waiter.woken.load(std::memory_order_relaxed)) {
          for (uint32_t i = 0; i < count; ++i)
            UnlinkWaiter(&waiter.links[i]);
          waiter.woken.store(1, std::memory_order_relaxed);
        }
        pthread_mutex_unlock(&s_eventLock);
        break;
      }
      slice = ms - elapsed;
      if (pollClock && slice > 1)
        slice = 1;
    }
    FutexWait(&waiter.woken, slice);
    if (waiter.woken.load(std::memory_order_acquire))
      break;
  }
  if (waiter.links != local)
    MemFree(waiter.links);
  return waiter.result;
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
