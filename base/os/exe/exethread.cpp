// Named threads, kept in one list so that deadlock reports can name every
// thread and the exit can wait for all of them, and the deadlock watchdog.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/resource.h>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

// Virtual-key codes of the watchdog's chord.
enum : uint32_t {
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_D = 'D',
  VK_L = 'L',
};

constexpr uint32_t WATCHDOG_PERIOD_MS = 5000;
constexpr uint32_t SHUTDOWN_WAIT_MS = 10000;

struct ThreadList {
  CCritSect lock;
  TList<ThreadRec> list;
  ThreadList() {
    ThreadRec probe;
    list.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
  }
} s_threads;

std::atomic<ThreadDeadlockReportProc> s_reportProc{nullptr};

// Watchdog state.
std::atomic<uint32_t> s_keyMask{0};
std::atomic<uint32_t> s_watchdogStarted{0};
ExeEvent *s_watchdogEvent;
ExeThread *s_watchdogThread;
std::atomic<bool> s_watchdogStop{false};

// Caller holds the thread-list lock.
void WriteDeadlockReport() {
  ThreadDeadlockReportProc proc = s_reportProc.load();
  if (proc)
    proc(&s_threads.list);
}

uint32_t ThreadTrampoline(void *param) {
  ThreadRec *rec = (ThreadRec *)param;
  IoPerfCounterIncrement(IOPERF_THREADS_STARTED);
  IoPerfCounterIncrement(IOPERF_THREADS_RUNNING);
  uint32_t result = rec->proc(rec);
  s_threads.lock.Enter();
  s_threads.list.Unlink(rec);
  s_threads.lock.Leave();
  rec->~ThreadRec();
  MemFree(rec);
  IoPerfCounterDecrement(IOPERF_THREADS_RUNNING);
  return result;
}

bool KeyDown(uint32_t virtualKey) {
  return ExeAsyncKeyState(virtualKey) < 0;
}

uint32_t WatchdogProc(void *) {
  // Raising a thread above normal needs a privilege the player rarely has;
  // without it the watchdog runs at normal priority.
  setpriority(PRIO_PROCESS, 0, -2);
  for (;;) {
    ExeEventWaitOne(s_watchdogEvent, WATCHDOG_PERIOD_MS);
    if (s_watchdogStop.load())
      break;
    s_threads.lock.Enter();
    if ((s_keyMask.load() & 1) && KeyDown(VK_D) && KeyDown(VK_L) && KeyDown(VK_MENU) &&
        KeyDown(VK_SHIFT) && KeyDown(VK_CONTROL))
      WriteDeadlockReport();
    s_threads.lock.Leave();
  }
  return 0;
}

}  // namespace

ExeThread *ThreadTryCreate(ThreadProc proc, void *param, const char16_t *name) {
  ThreadRec *rec = new (MEM_ALLOC(sizeof(ThreadRec), MEM_FLAG_ZERO)) ThreadRec;
  rec->proc = proc;
  rec->handle = nullptr;
  rec->param = param;
  rec->spare = 0xFFFFFFFF;
  StrCopy(rec->name, name ? name : u"", THREAD_NAME_CHARS);

  // The system name is narrow and at most 15 bytes: the names are ASCII.
  char systemName[THREAD_NAME_CHARS];
  uint32_t i = 0;
  for (; rec->name[i]; ++i)
    systemName[i] = rec->name[i] < 0x80 ? (char)rec->name[i] : '?';
  systemName[i] = 0;

  // Holding the list lock keeps the new thread from leaving the list before
  // its record is in it.
  s_threads.lock.Enter();
  ExeThread *thread = ExeThreadStart(ThreadTrampoline, rec, systemName);
  if (!thread) {
    int error = errno;
    s_threads.lock.Leave();
    LogMsgA(2, "pthread_create(%s): %s", systemName, strerror(error));
    rec->~ThreadRec();
    MemFree(rec);
    errno = error;
    return nullptr;
  }
  rec->handle = thread;
  s_threads.list.Link(rec, LIST_LINK_BEFORE, nullptr);
  s_threads.lock.Leave();
  return thread;
}

ExeThread *ThreadCreate(ThreadProc proc, void *param, const char16_t *name) {
  ExeThread *thread = ThreadTryCreate(proc, param, name);
  if (!thread)
    ASSERT_ALWAYS("_beginthreadex");
  return thread;
}

void ThreadWaitAndClose(ExeThread *thread) {
  ExeThreadWait(thread, EXE_WAIT_INFINITE);
  ExeThreadClose(thread);
}

void ThreadSetDeadlockReportProc(ThreadDeadlockReportProc proc) {
  s_reportProc.store(proc);
}

bool ThreadWatchdog(uint32_t setBits, uint32_t clearBits) {
  uint32_t mask = s_keyMask.load();
  while (!s_keyMask.compare_exchange_weak(mask, (mask | setBits) & ~clearBits)) {
  }
  if (!setBits || s_watchdogStarted.exchange(1))
    return true;
  s_watchdogEvent = ExeEventCreate(false, false);
  s_watchdogThread = ExeThreadStart(WatchdogProc, nullptr, "ExeWatchdog");
  if (!s_watchdogThread) {
    // Left for the caller to report; a later call may try again.
    int error = errno;
    LogMsgA(2, "pthread_create(ExeWatchdog): %s", strerror(error));
    ExeEventClose(s_watchdogEvent);
    s_watchdogEvent = nullptr;
    s_watchdogStarted.store(0);
    errno = error;
    return false;
  }
  return true;
}

void ThreadWatchdogStop(uint32_t ms) {
  if (s_watchdogThread) {
    s_watchdogStop.store(true);
    ExeEventSet(s_watchdogEvent);
    ExeThreadWait(s_watchdogThread, ms);
    ExeThreadClose(s_watchdogThread);
    s_watchdogThread = nullptr;
    s_watchdogStop.store(false);
    s_watchdogStarted.store(0);
  }
  if (s_watchdogEvent) {
    ExeEventClose(s_watchdogEvent);
    s_watchdogEvent = nullptr;
  }
}

void ThreadShutdown(uint32_t ms) {
  ThreadWatchdogStop(ms);
  for (uint32_t waited = 0; IoGetPerfCounter(IOPERF_THREADS_RUNNING) && waited < SHUTDOWN_WAIT_MS;
       waited += 10)
    IoSleep(10);
  s_threads.lock.Enter();
  if (s_threads.list.Head()) {
    LogMsgA(2, "Deadlock on shutdown");
    WriteDeadlockReport();
  }
  s_threads.lock.Leave();
}
