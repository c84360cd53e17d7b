// Internals shared by the executive's units: the I/O function table, the
// event and raw-thread primitives, and the service stop steps.
#pragma once

#include <cstdint>

#include "base/os/exe/exe.h"

// ---------------------------------------------------------------------------
// Events on one process-wide lock, so that a thread can wait for any of
// several; each waiter sleeps on a word of its own, so a set wakes only the
// threads waiting on that event. Waits measure time with ExeTimeGetMs.

constexpr uint32_t EXE_WAIT_INFINITE = 0xFFFFFFFF;
constexpr int EXE_WAIT_TIMEOUT = -1;

struct ExeEventLink;  // one waiter's place on one event (exeevent.cpp)

// Plain data: {manualReset, signaled} makes a static event.
struct ExeEvent {
  bool manualReset;
  bool signaled;
  ExeEventLink *firstWaiter = nullptr;  // in the order they began to wait
  ExeEventLink *lastWaiter = nullptr;
};

ExeEvent *ExeEventCreate(bool manualReset, bool initialState);
void ExeEventClose(ExeEvent *event);
void ExeEventSet(ExeEvent *event);
void ExeEventReset(ExeEvent *event);
bool ExeEventIsSet(const ExeEvent *event);
// Index of the first signaled event (an auto-reset one is reset), or
// EXE_WAIT_TIMEOUT. A set while the thread waits hands that event to it at
// once: an auto-reset event releases the longest waiter and stays clear.
int ExeEventWait(ExeEvent *const *events, uint32_t count, uint32_t ms);
// The same, with the time limit counted from `start` (a reading of
// ExeTimeGetMs): a waiter that worked out ms from an earlier reading must
// not have the time since then added to its wait.
int ExeEventWaitFrom(ExeEvent *const *events, uint32_t count, uint32_t start, uint32_t ms);
inline int ExeEventWaitOne(ExeEvent *event, uint32_t ms) {
  return ExeEventWait(&event, 1, ms);
}

// ---------------------------------------------------------------------------
// Raw threads: named, waitable with a time limit, not listed. ThreadCreate
// builds on them; the watchdog uses them directly.

typedef uint32_t (*ExeThreadProc)(void *arg);
// Null, with errno set, when the system refuses the thread. name is cut to
// the system's 15 bytes.
ExeThread *ExeThreadStart(ExeThreadProc proc, void *arg, const char *name);
// True when the thread has ended within ms.
bool ExeThreadWait(ExeThread *thread, uint32_t ms);
// Releases the handle; a thread still running goes on, detached.
void ExeThreadClose(ExeThread *thread);

// ---------------------------------------------------------------------------
// The I/O function table

struct IoSocket;  // the socket layer's connection object
typedef void (*IoSlotProc)();

struct IoApi {
  void (*shutdown)();                                   // 0
  void (*run)();                                        // 1
  bool (*initialize)();                                 // 2
  void (*destroy)(uint32_t ms);                         // 3
  void (*sleep)(uint32_t ms);                           // 4
  void (*notImplemented)();                             // 5
  void *(*alloc)(uint32_t bytes);                       // 6
  void (*free)(void *buffer);                           // 7
  IoFile *(*fileOpen)(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                      uint32_t flags, void *notifyParam, uint64_t *size,
                      uint64_t *lastWriteTime);         // 8
  IoFile *(*fileOpenEx)(const char16_t *fullPath, uint32_t access, uint32_t creation,
                        uint32_t share, uint32_t attributes, IoFileNotifyProc notifyProc,
                        void *notifyParam, uint32_t *error);  // 9
  void (*fileClose)(IoFile *file, uint64_t size);       // 10
  uint32_t (*fileRead)(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes,
                       uint32_t flags, void *param);    // 11
  uint32_t (*fileWrite)(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                        uint32_t flags, void *param);   // 12
  uint32_t (*fileFlush)(IoFile *file, bool notify, uint64_t size, void *param);  // 13
  uint32_t (*returnsOne)();                             // 14
  uint32_t (*wait)(IoFile *file, uint32_t id, uint32_t ms);  // 15
  uint32_t (*fileNotify)(IoFile *file, bool notify, void *param);  // 16
  bool (*fileSetLastWriteTime)(IoFile *file, uint64_t fileTime);  // 17
  // 18 to 26 belong to the socket layer, which installs them with
  // IoInstallSocketLayer; until then they are stubs.
  IoSlotProc socketConnect;                             // 18
  IoSlotProc socketCancelConnect;                       // 19
  IoSlotProc socketSend;                                // 20
  IoSlotProc socketSendNotify;                          // 21
  IoSlotProc socketDisconnect;                          // 22
  IoSlotProc socketDelete;                              // 23
  IoSlotProc socketSetNotifyProc;                       // 24
  IoSlotProc socketNothing;                             // 25
  IoSlotProc socketSetNagle;                            // 26
  uint32_t (*returnsZero)();                            // 27
  void (*nothing28)();                                  // 28
  void (*nothing29)();                                  // 29
};
constexpr uint32_t IO_API_SLOTS = 30;
static_assert(sizeof(IoApi) == IO_API_SLOTS * sizeof(void *), "one pointer per slot");

extern IoApi s_api;

// The socket layer's part of the table and its thread stop, which the worker
// layer's destroy calls. May run before or after the table is filled.
struct IoSocketLayer {
  IoSlotProc slots[9];  // slots 18 to 26
  void (*threadStop)();
};
void IoInstallSocketLayer(const IoSocketLayer *layer);
// The host-lookup thread's stop, an exit step of the executive.
void IoInstallLookupStop(void (*stop)());

// ---------------------------------------------------------------------------
// Back end procedures (worker layer, w9xthread.cpp and w9xfile.cpp)

void W9xShutdown();
void W9xRun();
bool W9xInitialize();
void W9xDestroy(uint32_t ms);
void W9xSleep(uint32_t ms);
IoFile *W9xFileOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                    uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime);
IoFile *W9xFileOpenEx(const char16_t *fullPath, uint32_t access, uint32_t creation,
                      uint32_t share, uint32_t attributes, IoFileNotifyProc notifyProc,
                      void *notifyParam, uint32_t *error);
void W9xFileClose(IoFile *file, uint64_t size);
uint32_t W9xFileRead(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                     void *param);
uint32_t W9xFileWrite(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                      uint32_t flags, void *param);
uint32_t W9xFileFlush(IoFile *file, bool notify, uint64_t size, void *param);
uint32_t W9xWait(IoFile *file, uint32_t id, uint32_t ms);
uint32_t W9xFileNotify(IoFile *file, bool notify, void *param);
bool W9xFileSetLastWriteTime(IoFile *file, uint64_t fileTime);
void W9xSocketThreadStop();

// A file object for an open descriptor, which it then owns.
IoFile *W9xFileAdopt(int fd, IoFileNotifyProc notifyProc, void *notifyParam);

// The operation record: allocated by the function that queues it, freed by
// the file object.
struct IoOpRecord {
  uint32_t code;  // NOTIFY_FILE_*
  bool notify;
  IoFileOp op;
};

// The worker queue (w9xthread.cpp), used by the file object.
class CCritSect;
uint32_t W9xQueue(IoFile *file, IoOpRecord *record);
CCritSect *W9xWorkerLock();
// One reference of the file object; the last one destroys it.
void W9xFileAddRef(IoFile *file);
void W9xFileRelease(IoFile *file);
// Runs the operation: enters the file's lock, then leaves workerLock.
void W9xFileRun(IoFile *file, IoOpRecord *record, CCritSect *workerLock, uint32_t id);
void W9xFileFreeOp(IoFile *file, IoOpRecord *record);

// ---------------------------------------------------------------------------
// Thread-local mark: non-zero on a thread that must not wait for other
// work (a worker outside its idle procedures).
uint32_t ExeGetFailWaitCall();
void ExeSetFailWaitCall(uint32_t value);

// ---------------------------------------------------------------------------
// Exit steps (exethread.cpp, exetimer.cpp)

void ThreadWatchdogStop(uint32_t ms);
void ThreadShutdown(uint32_t ms);
void ExeTimerShutdown(uint32_t ms);
// The executive's shutdown, registered as an exit-time procedure by the
// first IoInitialize, or by the first timer when that comes earlier.
void ExeShutdown();
void ExeRegisterShutdown();
// The key state the watchdog reads (window procedures or nothing held).
int16_t ExeAsyncKeyState(uint32_t virtualKey);
void ExeErrorBox(const char16_t *text, const char16_t *caption);
