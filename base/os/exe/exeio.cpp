// The I/O function table, the public I/O functions, the I/O counters and the
// executive's start and stop.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/heap.h"
#include "base/os/osstr.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

// Static storage is zero before any constructor runs; ApiInit relies on that to tell an empty
// socket slot from one already installed.
IoApi s_api;

namespace {

thread_local uint32_t t_failWaitCall;

std::atomic<int32_t> s_perfCounters[NUM_IOPERF_COUNTERS];

// 1 until the first IoInitialize takes it.
std::atomic<uint32_t> s_firstUse{1};

// Deleted only after the executive's shutdown, which the first IoInitialize
// registers later.
CCritSect s_initLock;

std::atomic<ExeQuitProc> s_quitProc{nullptr};
ExeWindowProcs s_windowProcs;
// Guards s_windowProcs only; s_quitProc is atomic and does without it.
CCritSect s_hookLock;

void (*s_lookupStop)();
IoSocketLayer s_socketLayer;

void ApiNotImplemented() {
  ASSERT_ALWAYS("Not implemented");
}

void *ApiAlloc(uint32_t bytes) {
  return MEM_ALLOC(bytes, 0);
}

void ApiFree(void *buffer) {
  MemFree(buffer);
}

uint32_t ApiReturnsOne() {
  return 1;
}

uint32_t ApiReturnsZero() {
  return 0;
}

void ApiNothing() {}

void SocketNotImplemented() {
  ASSERT_ALWAYS("Not implemented");
}

void SocketSetNotifyProc() {
  ASSERT_ALWAYS("SocketSetNotifyProc");
}

// Treats the members from socketConnect onward as an array, so their order in IoApi must match
// layer->slots. A null entry leaves the table's slot as it was.
void FillSocketSlots(IoApi *api, const IoSocketLayer *layer) {
  IoSlotProc *slots = &api->socketConnect;
  for (uint32_t i = 0; i < arrsize(layer->slots); ++i) {
    if (layer->slots[i])
      slots[i] = layer->slots[i];
  }
}

// Fills the table before the entry function runs.
struct ApiInit {
  ApiInit() {
    ASSERT(!s_api.initialize);
    s_api.shutdown = W9xShutdown;
    s_api.run = W9xRun;
    s_api.initialize = W9xInitialize;
    s_api.destroy = W9xDestroy;
    s_api.sleep = W9xSleep;
    s_api.notImplemented = ApiNotImplemented;
    s_api.alloc = ApiAlloc;
    s_api.free = ApiFree;
    s_api.fileOpen = W9xFileOpen;
    s_api.fileOpenEx = W9xFileOpenEx;
    s_api.fileClose = W9xFileClose;
    s_api.fileRead = W9xFileRead;
    s_api.fileWrite = W9xFileWrite;
    s_api.fileFlush = W9xFileFlush;
    s_api.returnsOne = ApiReturnsOne;
    s_api.wait = W9xWait;
    s_api.fileNotify = W9xFileNotify;
    s_api.fileSetLastWriteTime = W9xFileSetLastWriteTime;
    // Until the socket layer installs itself (before or after this).
    IoSocketLayer stubs = {};
    for (IoSlotProc &slot : stubs.slots)
      slot = SocketNotImplemented;
    // The socket slots begin at table slot 18, so table slot 24 is entry 6 here and slot 25 is
    // entry 7. These two replace the general stub set by the loop above.
    stubs.slots[24 - 18] = SocketSetNotifyProc;
    stubs.slots[25 - 18] = ApiNothing;
    IoSlotProc *slots = &s_api.socketConnect;
    for (uint32_t i = 0; i < arrsize(stubs.slots); ++i) {
      // Fills empty slots only, so a layer installed by an earlier constructor keeps its
      // procedures.
      if (!slots[i])
        slots[i] = stubs.slots[i];
    }
    s_api.returnsZero = ApiReturnsZero;
    s_api.nothing28 = ApiNothing;
    s_api.nothing29 = ApiNothing;
  }
} s_apiInit;

}  // namespace

// ---------------------------------------------------------------------------
// Start and stop

void ExeShutdown() {
  // The back end, the timers and the lookups are stopped before ThreadShutdown, because that waits
  // for the count of running threads to reach zero. It polls with IoSleep, so the table's sleep
  // slot must still work after destroy.
  s_api.destroy(EXE_WAIT_INFINITE);
  ExeTimerShutdown(EXE_WAIT_INFINITE);
  if (s_lookupStop)
    s_lookupStop();
  ThreadShutdown(EXE_WAIT_INFINITE);
}

void ExeRegisterShutdown() {
  uint32_t expected = 1;
  // The exchange from 1 to 0 succeeds for one caller only, so racing first calls still register a
  // single handler. Exit handlers run in reverse order: one registered before this runs after
  // ExeShutdown.
  if (s_firstUse.compare_exchange_strong(expected, 0))
    atexit(ExeShutdown);
}

// Registers the shutdown before starting, so it runs at exit even when the start fails. The lock
// lets one thread at a time into the back end's initialize, which is entered again on every
// IoFileOpen.
bool IoInitialize() {
  ExeRegisterShutdown();
  s_initLock.Enter();
  bool started = s_api.initialize();
  // Kept across Leave, so that unlocking can't replace the error a failed start left for the
  // caller.
  int error = errno;
  s_initLock.Leave();
  errno = error;
  return started;
}

// Ends the run loop, unlike ExeShutdown, which tears the executive down. It may come before IoRun,
// which then returns at once.
void IoShutdown() {
  s_api.shutdown();
}

void IoRun() {
  s_api.run();
}

void IoSleep(uint32_t ms) {
  s_api.sleep(ms);
}

void IoInstallSocketLayer(const IoSocketLayer *layer) {
  // The copy keeps threadStop for W9xSocketThreadStop; the slots themselves are called through
  // s_api.
  s_socketLayer = *layer;
  FillSocketSlots(&s_api, layer);
}

void W9xSocketThreadStop() {
  if (s_socketLayer.threadStop)
    s_socketLayer.threadStop();
}

void IoInstallLookupStop(void (*stop)()) {
  s_lookupStop = stop;
}

// ---------------------------------------------------------------------------
// Files

IoFile *IoFileOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                   uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime) {
  ASSERT(fullPath);
  ASSERT(notifyProc);
  ASSERT(error);
  constexpr uint32_t FLAGS = IO_OPEN_WRITE | IO_OPEN_READ_ONLY;
  // Either flag alone passes, and so does neither; both together fail.
  ASSERT((flags & FLAGS) != FLAGS);
  char16_t temp[MAX_PATH];
  ASSERT(PathFromString(temp, fullPath, arrsize(temp)));
  // The caller must pass a path that PathFromString leaves unchanged, apart from case.
  ASSERT(!StrCmpI(fullPath, temp));
  IoInitialize();
  return s_api.fileOpen(fullPath, notifyProc, error, flags, notifyParam, size, lastWriteTime);
}

void IoFileClose(IoFile *file, uint64_t size) {
  ASSERT(file);
  s_api.fileClose(file, size);
}

uint32_t IoFileRead(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                    void *param) {
  ASSERT(file);
  ASSERT(buffer);
  ASSERT(bytes);
  return s_api.fileRead(file, buffer, offset, bytes, flags, param);
}

uint32_t IoFileWrite(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                     uint32_t flags, void *param) {
  ASSERT(file);
  ASSERT(buffer);
  ASSERT(bytes);
  return s_api.fileWrite(file, buffer, offset, bytes, flags, param);
}

uint32_t IoFileFlush(IoFile *file, bool notify, uint64_t size, void *param) {
  ASSERT(file);
  return s_api.fileFlush(file, notify, size, param);
}

uint32_t IoFileNotify(IoFile *file, bool notify, void *param) {
  ASSERT(file);
  return s_api.fileNotify(file, notify, param);
}

uint32_t IoWait(IoFile *file, uint32_t id, uint32_t ms) {
  return s_api.wait(file, id, ms);
}

bool IoFileDelete(const char16_t *path) {
  return PathDeleteFile(path);
}

// Folds many system errors into a few results. One without a case, such as EMFILE, is logged and
// becomes IO_ERROR_BAD_PATH.
uint32_t IoTranslateErrorCode(int systemError) {
  switch (systemError) {
    case 0:
      return IO_ERROR_NONE;
    case ENOENT:
      return IO_ERROR_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENXIO:
    case ENODEV:
      return IO_ERROR_BAD_PATH;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
      return IO_ERROR_ACCESS_DENIED;
    case EWOULDBLOCK:  // another opener holds the file's lock
      return IO_ERROR_SHARING;
    default:
      LogMsgA(1, "Unexpected system error: %s", strerror(systemError));
      return IO_ERROR_BAD_PATH;
  }
}

// Call this before anything else that may change errno.
uint32_t IoTranslateError() {
  return IoTranslateErrorCode(errno);
}

// ---------------------------------------------------------------------------
// Counters

int32_t IoGetPerfCounter(uint32_t id) {
  ASSERT(id < NUM_IOPERF_COUNTERS);
  return s_perfCounters[id].load();
}

void IoPerfCounterIncrement(uint32_t id) {
  ASSERT(id < NUM_IOPERF_COUNTERS);
  s_perfCounters[id].fetch_add(1);
}

void IoPerfCounterDecrement(uint32_t id) {
  ASSERT(id < NUM_IOPERF_COUNTERS);
  s_perfCounters[id].fetch_sub(1);
}

// ---------------------------------------------------------------------------
// Thread mark and seams

uint32_t ExeGetFailWaitCall() {
  return t_failWaitCall;
}

void ExeSetFailWaitCall(uint32_t value) {
  t_failWaitCall = value;
}

void ExeSetWindowProcs(const ExeWindowProcs *procs) {
  s_hookLock.Enter();
  s_windowProcs = procs ? *procs : ExeWindowProcs{};
  s_hookLock.Leave();
}

int16_t ExeAsyncKeyState(uint32_t virtualKey) {
  // The pointer is copied under the lock and called after it is released, so a hook doesn't run
  // with the lock held. A call already under way may therefore still use a procedure that has just
  // been replaced.
  s_hookLock.Enter();
  int16_t (*proc)(uint32_t) = s_windowProcs.asyncKeyState;
  s_hookLock.Leave();
  // The watchdog takes a negative value as a pressed key, so 0 without a hook means its chord is
  // never seen.
  return proc ? proc(virtualKey) : 0;
}

void ExeHideTopmostWindow() {
  s_hookLock.Enter();
  void (*proc)() = s_windowProcs.hideTopmostWindow;
  s_hookLock.Leave();
  if (proc)
    proc();
}

void ExeErrorBox(const char16_t *text, const char16_t *caption) {
  s_hookLock.Enter();
  void (*proc)(const char16_t *, const char16_t *) = s_windowProcs.errorBox;
  s_hookLock.Leave();
  if (proc) {
    proc(text, caption);
    return;
  }
  // No window layer to show it: the player started us from a terminal or a
  // launcher that keeps standard error.
  char narrowText[256], narrowCaption[64];
  StrToAnsi(narrowText, text, sizeof(narrowText));
  StrToAnsi(narrowCaption, caption, sizeof(narrowCaption));
  fprintf(stderr, "%s: %s\n", narrowCaption, narrowText);
}

void ExeSetQuitProc(ExeQuitProc proc) {
  s_quitProc.store(proc);
}

void ExeRequestQuit() {
  // Loaded once, so the null test and the call see the same procedure even if another thread
  // changes it.
  ExeQuitProc proc = s_quitProc.load();
  if (proc)
    proc();
  else
    IoShutdown();
}
