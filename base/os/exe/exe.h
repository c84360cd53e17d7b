// The executive: the I/O layer behind every file operation and the run loop,
// the named threads and the deadlock watchdog, the timer thread, the idle
// procedures and the I/O counters.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct PropContext;

// ---------------------------------------------------------------------------
// Start, run loop and stop

// Prepares the worker layer and starts its two threads when they do not run.
// The first call also registers the executive's shutdown as an exit-time
// procedure. False (logged, errno set) when the system refuses a worker
// thread; the layer can still be shut down in order, and a later call tries
// again.
bool IoInitialize();
// Sets the shutdown event that ends IoRun.
void IoShutdown();
// Wakes one worker, which becomes the idle owner, then blocks until
// IoShutdown.
void IoRun();
void IoSleep(uint32_t ms);

// ---------------------------------------------------------------------------
// Queued file operations

struct IoFile;  // an open file of the worker layer

// Results of file operations.
enum : uint32_t {
  IO_ERROR_NONE = 0,
  IO_ERROR_NOT_FOUND = 2,
  IO_ERROR_BAD_PATH = 3,        // or an unreachable network
  IO_ERROR_ACCESS_DENIED = 4,   // or the file already exists
  IO_ERROR_SHARING = 5,         // another opener does not share the file
};

// Flags of IoFileOpen; IO_OPEN_WRITE and IO_OPEN_READ_ONLY exclude each other.
enum : uint32_t {
  IO_OPEN_WRITE = 1,       // write access is required (creates the file)
  IO_OPEN_EXISTING = 4,    // the file must already exist
  IO_OPEN_READ_ONLY = 8,   // open for shared reading only
  IO_OPEN_PRIVATE = 0x10,  // created for the user alone (0600); a link at the path is refused
};

// Flags of IoFileRead and IoFileWrite.
enum : uint32_t {
  IO_OP_NOTIFY = 1,  // call the file's notify procedure when done
  IO_OP_SYNC = 2,    // do it now on the calling thread, without notification
};

// Operation codes passed to notify procedures.
enum : uint32_t {
  NOTIFY_FILE_FLUSH = 0,
  NOTIFY_FILE_READ = 1,
  NOTIFY_FILE_MARKER = 2,
  NOTIFY_FILE_WRITE = 3,
};

constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~(uint64_t)0;

// The caller's part of an operation, as its notify procedure sees it.
struct IoFileOpData {
  uint32_t offsetLow;
  uint32_t offsetHigh;
  void *buffer;
  uint32_t bytes;
  uint32_t result;  // a write: 0, or the file result code when bytes were lost
};
struct IoFileOpFlush {
  uint32_t result;  // 0 or a file result code
  uint32_t spare;
  uint32_t sizeLow;
  uint32_t sizeHigh;
};
struct IoFileOp {
  void *param;
  uint32_t id;
  union {
    IoFileOpData data;    // read and write
    IoFileOpFlush flush;  // flush
  } u;
};

// Runs on a worker thread with no lock held; it must not wait for other
// work. notifyParam points at the word given at open.
typedef void (*IoFileNotifyProc)(IoFile *file, uint32_t code, IoFileOp *op, void **notifyParam);

// fullPath must already be full and canonical (as PathFromString gives it).
// On success *error is 0, or the error of a read-write open that failed
// before the file could be opened for reading. size and lastWriteTime
// (100-ns units since 1601) are optional.
IoFile *IoFileOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                   uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime);
// Sets the file's end first unless size is IO_FILE_DONT_TRUNCATE; the file
// closes once its queued operations are done.
void IoFileClose(IoFile *file, uint64_t size);
// Return the operation id, or 0 when done synchronously. A read that finds
// fewer bytes than asked for fills the rest with zeros.
uint32_t IoFileRead(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                    void *param);
uint32_t IoFileWrite(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                     uint32_t flags, void *param);
// Sets the file's end first unless size is IO_FILE_DONT_TRUNCATE.
uint32_t IoFileFlush(IoFile *file, bool notify, uint64_t size, void *param);
// An operation that only notifies, after every operation queued before it.
uint32_t IoFileNotify(IoFile *file, bool notify, void *param);
// 1 when the operation is done (or unknown), 0 when it is still queued or
// running after ms milliseconds; 0 ms only tests.
uint32_t IoWait(IoFile *file, uint32_t id, uint32_t ms);
bool IoFileDelete(const char16_t *path);

// The file result code of the calling thread's last system error (errno).
uint32_t IoTranslateError();
uint32_t IoTranslateErrorCode(int systemError);

// ---------------------------------------------------------------------------
// I/O counters

enum : uint32_t {
  IOPERF_THREADS_RUNNING = 1,
  IOPERF_THREADS_STARTED = 2,
  IOPERF_LOOKUPS_RUNNING = 14,
  IOPERF_LOOKUPS_STARTED = 15,
  NUM_IOPERF_COUNTERS = 17,
};
int32_t IoGetPerfCounter(uint32_t id);
void IoPerfCounterIncrement(uint32_t id);
void IoPerfCounterDecrement(uint32_t id);

// ---------------------------------------------------------------------------
// Named threads

struct ExeThread;  // a thread handle
struct ThreadRec;
typedef uint32_t (*ThreadProc)(ThreadRec *rec);

constexpr uint32_t THREAD_NAME_CHARS = 16;

struct ThreadRec {
  TLink<ThreadRec> link;
  ThreadProc proc;
  ExeThread *handle;
  void *param;
  uint32_t spare;  // all ones
  char16_t name[THREAD_NAME_CHARS];
};

// Starts a thread listed under `name` (cut to 15 characters) until its
// procedure returns. The caller owns the handle. A thread the system
// refuses is a fatal error; ThreadTryCreate returns null instead (logged,
// errno set).
ExeThread *ThreadCreate(ThreadProc proc, void *param, const char16_t *name);
ExeThread *ThreadTryCreate(ThreadProc proc, void *param, const char16_t *name);
void ThreadWaitAndClose(ExeThread *thread);
// The system's id of the thread (0 until it runs).
uint32_t ThreadGetSystemId(const ExeThread *thread);

// Watchdog: the key-chord mask becomes (mask | setBits) & ~clearBits; the
// first call with setBits starts the watchdog. While bit 0 is set and Ctrl,
// Alt, Shift, D and L are held it writes a deadlock report. False (logged,
// errno set) when the system refuses the watchdog's thread.
bool ThreadWatchdog(uint32_t setBits, uint32_t clearBits);

// Deadlock reports are written by the crash reporter; it installs its writer
// here. The writer runs with the thread list locked.
typedef void (*ThreadDeadlockReportProc)(TList<ThreadRec> *threads);
void ThreadSetDeadlockReportProc(ThreadDeadlockReportProc proc);

// ---------------------------------------------------------------------------
// Timer thread

struct ExeTimer;
// Returns the next delay in milliseconds; -1 leaves the timer unarmed.
typedef int32_t (*ExeTimerProc)(void *param);

enum : uint32_t {
  EXE_TIMER_EARLIER_ONLY = 1,  // ExeTimerSet may only bring the due time closer
};
constexpr int32_t EXE_TIMER_NEGATIVE_DELAY = 120000;

// A delay of -1 leaves the timer unarmed. The procedure runs on "ExeTimer"
// with `context` as the thread's property context.
void ExeTimerCreate(ExeTimer **timer, ExeTimerProc proc, int32_t delay, void *param,
                    PropContext *context);
void ExeTimerSet(ExeTimer *timer, int32_t delay, uint32_t flags);
// With wait, returns only when the timer's procedure is not running.
void ExeTimerDestroy(ExeTimer *timer, bool wait);

// ---------------------------------------------------------------------------
// Idle procedures, run by the idle-owning worker

constexpr uint32_t EXE_IDLE_NO_WAKE = 0xFFFFFFFF;
// Returns the milliseconds until it wants to run again.
typedef uint32_t (*ExeIdleProc)(uint32_t nowMs, uint32_t workerId);
void ExeIdleProcAdd(ExeIdleProc proc);
void ExeIdleProcRemove(ExeIdleProc proc);
// The smallest delay the procedures return (EXE_IDLE_NO_WAKE when none).
uint32_t ExeIdleProcRun(uint32_t nowMs, uint32_t workerId);

// ---------------------------------------------------------------------------
// Seams filled by the layers above

// The window layer: asynchronous key state (bit 15 set while the key is
// down), hiding a topmost pop-up window, and a system-modal error box.
// Until they are set no key is held, nothing is hidden and error boxes go
// to standard error.
struct ExeWindowProcs {
  int16_t (*asyncKeyState)(uint32_t virtualKey);
  void (*hideTopmostWindow)();
  void (*errorBox)(const char16_t *text, const char16_t *caption);
};
void ExeSetWindowProcs(const ExeWindowProcs *procs);

// Asks the program to quit in order; the event system installs its quit.
// Without one, the shutdown event is set.
typedef void (*ExeQuitProc)();
void ExeSetQuitProc(ExeQuitProc proc);
void ExeRequestQuit();

// Makes a topmost pop-up window non-topmost and hides it, before the crash
// reporter or a message box shows.
void ExeHideTopmostWindow();
