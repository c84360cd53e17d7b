// Tasks, requests, the scheduler and the dependency-table bootstrap of the
// file client. Everything here is under the request lock.
#include "net/filecli/filecli.h"

#include <atomic>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclock.h"
#include "net/filecli/fcsrv.h"

namespace {

enum : uint32_t {
  CLIENT_SERVER_READY = 0x1,
  CLIENT_SERVER_KNOWN = 0x2,
  CLIENT_REQUESTED = 0x4,
  CLIENT_DEP_TIMER = 0x8,
  CLIENT_DEP_READY = 0x10,
  CLIENT_DEP_APPLYING = 0x40,

  TASK_NO_EXPAND = 0x1,
  TASK_ALL = 0x4,

  // The download index has already gone up for this request. RequestRelease and FileCliFileArrived
  // test it so that one request raises the index once.
  REQUEST_COUNTED = 0x80000000,
  // Set by FileCliRefetch. Schedule then asks for the file without a delta, and a further refetch
  // while the request lives drops the current server.
  REQUEST_REFETCHED = 0x40000000,

  REQUEST_SLOTS = 2048,
  ARRAY_CHUNK = 64,
  // As a minimum cursor this is cut down to the task's request count in Complete, so requests
  // Schedule has not reached are checked too.
  CURSOR_ALL = 0xFFFFFFFF,
  // Ids with bit 31 name saved versions in the archive; a table or server
  // that gives one is not asked for it.
  ID_SAVED_BIT = 0x80000000,
};

// One wanted file, shared by the tasks that want it. Each task entry holds a reference and so does
// a place on the sent list; the last release frees the request. Flush markers stay out of the hash
// table, so several may exist at once.
struct FcRequest : THashKeyVal {  // m_value: the file id, 0 for a flush marker
  THashLink hashLink;
  TLink<FcRequest> reqLink;  // on the sent list
  // Set by whoever creates the request. A later task that finds the same file id does not change
  // it.
  uint32_t baseId = 0;
  // The delta id last sent to the server. The arriving data is handed on with this id, not with
  // one from a fresh check, as the archive may have changed since the request went out.
  uint32_t sentDeltaId = 0;
  uint32_t flags = 0;
  uint32_t refs = 0;

  uint32_t FileId() const { return m_value; }
};

// One request of a caller, or an internal one. The list is kept with the highest priority first,
// and Schedule serves it in that order.
struct FcTask {
  TLink<FcTask> link;
  uint32_t priority = 0;
  // Counted separately in each property context, so it names a task only together with
  // propContext.
  uint32_t sequence = 0;
  EventContext *eventContext = nullptr;
  PropContext *propContext = nullptr;
  uint32_t flags = 0;
  bool expanded = false;
  // What the caller asked for, held until Expand turns it into requests and clears it.
  TArray<uint32_t> baseIds{ARRAY_CHUNK};
  TArray<FcRequest *> requests{ARRAY_CHUNK};
  // Index of the first request Schedule has not dealt with yet. Those before it were present,
  // pending or sent when it passed them.
  uint32_t cursor = 0;
};

// State behind the request lock. Stopping clears the ids, flags and lists, but ready and the
// progress counters stay as they are.
struct FcCliGlobals {
  bool ready = false;
  uint32_t flags = 0;
  uint32_t programFileId = 0;
  uint32_t depFileId = 0;
  CArchiveFile *archive = nullptr;
  PropContext *timerContext = nullptr;
  PropContext *clientContext = nullptr;
  ExeTimer *depTimer = nullptr;
  TList<FcTask> tasks;
  THashTable<FcRequest, THashKeyVal> requests;
  TList<FcRequest> sent;
  // File requests on the sent list. Flush markers are not counted, so they take no room from
  // FILECLI_SENT_MAX.
  uint32_t sentCount = 0;
  // Goes up when a file request is created, while downloadIndex goes up once in that request's
  // life, at the latest on release. The two are therefore equal when no file request is left.
  uint32_t indexTotal = 0;
  uint32_t downloadIndex = 0;
  uint32_t skippedCount = 0;
  uint32_t bloatIndex = 0;
  // Read without the lock by the slot destroyer, which may run at exit.
  std::atomic<uint32_t> taskCount{0};
};

FcCliGlobals &G() {
  static FcCliGlobals *globals = new FcCliGlobals;  // lives for the process
  return *globals;
}

// The lists need their link offsets before first use, and this sets them once, measured on
// throwaway objects. Entry points that may run earlier either call this or test ready.
void Prepare() {
  FcCliGlobals &g = G();
  if (g.ready)
    return;
  FcRequest probe;
  g.requests.SetLinkOffset((uint32_t)((char *)&probe.hashLink - (char *)&probe), REQUEST_SLOTS);
  g.sent.SetLinkOffset((int32_t)((char *)&probe.reqLink - (char *)&probe));
  FcTask task;
  g.tasks.SetLinkOffset((int32_t)((char *)&task.link - (char *)&task));
  g.ready = true;
}

// Zero and ids with bit 31 are refused: 0x1005 passes, 0x80001005 does not.
bool ValidId(uint32_t id) { return id && !(id & ID_SAVED_BIT); }

// ---- Requests ----------------------------------------------------------------

FcRequest *RequestCreate(uint32_t fileId, uint32_t baseId) {
  // The new request has no references yet. The caller must add one through TaskAddRequest or
  // SentLink, or nothing will ever free it.
  FcCliGlobals &g = G();
  FcRequest *req = new (MEM_ALLOC(sizeof(FcRequest), 0)) FcRequest;
  req->m_value = fileId;
  req->baseId = baseId;
  if (fileId) {
    g.requests.HashAdd(req, req->GetHash());
    ++g.indexTotal;
  }
  return req;
}

FcRequest *RequestFindOrCreate(uint32_t fileId, uint32_t baseId, bool *created) {
  FcRequest *req = G().requests.Find(THashKeyVal(fileId));
  *created = !req;
  return req ? req : RequestCreate(fileId, baseId);
}

// The request may be gone on return. A linked request still has the sent list's reference, so
// reaching zero while linked means the counts are broken.
void RequestRelease(FcRequest *req) {
  ASSERT(req->refs);
  if (--req->refs)
    return;
  FcCliGlobals &g = G();
  ASSERT(!req->reqLink.IsLinked());
  if (req->FileId()) {
    g.requests.Unlink(req);
    ++g.bloatIndex;
    // Dropped without having arrived, for instance after a cancel: it counts as skipped, and the
    // download index still moves on so that it can reach the total.
    if (!(req->flags & REQUEST_COUNTED)) {
      ++g.downloadIndex;
      ++g.skippedCount;
    }
  }
  req->~FcRequest();
  MemFree(req);
}

void SentLink(FcRequest *req) {
  FcCliGlobals &g = G();
  ++req->refs;
  // Linking before null puts it at the end, so the list keeps the order of sending, which
  // FileCliFlushReply relies on.
  g.sent.Link(req, LIST_LINK_BEFORE, nullptr);
  if (req->FileId() && ++g.sentCount == 1)
    FcSrvSetBusy(true);
}

// Gives up the list's reference, which can free the request. A caller that needs it afterwards
// must hold its own reference, and one that walks the list must fetch the next entry first.
void SentUnlink(FcRequest *req) {
  FcCliGlobals &g = G();
  g.sent.Unlink(req);
  if (req->FileId() && --g.sentCount == 0)
    FcSrvSetBusy(false);
  RequestRelease(req);
}

void SentReleaseAll() {
  while (FcRequest *req = G().sent.Head())
    SentUnlink(req);
}

// ---- Tasks -------------------------------------------------------------------

uint32_t NextSequence() {
  uint32_t seq = (uint32_t)(uintptr_t)PropContextGetSlot(PROP_SLOT_FILECLI);
  // Wraps from 0xFFFFFFFF to 1 and leaves out 0, because FileCliGetState takes sequence 0 as a
  // question about any task.
  seq = seq == 0xFFFFFFFF ? 1 : seq + 1;
  PropContextSetSlot(PROP_SLOT_FILECLI, (void *)(uintptr_t)seq);
  return seq;
}

FcTask *TaskCreate(uint32_t priority, uint32_t flags) {
  FcTask *task = new (MEM_ALLOC(sizeof(FcTask), 0)) FcTask;
  task->priority = priority;
  task->flags = flags;
  task->sequence = NextSequence();
  task->propContext = PropContextGet();
  // Without a property context there is nobody to signal, and Complete then ends the task
  // silently.
  task->eventContext = task->propContext ? EventContextGetActive() : nullptr;
  G().taskCount.fetch_add(1);
  return task;
}

// Ends a task without signalling its event; Complete signals before it calls this. Files already
// asked for outlive the task through the sent list's reference.
void TaskDelete(FcTask *task) {
  G().tasks.Unlink(task);
  for (uint32_t i = 0; i < task->requests.Count(); ++i)
    RequestRelease(task->requests[i]);
  task->~FcTask();
  MemFree(task);
  G().taskCount.fetch_sub(1);
}

FcTask *TaskFind(uint32_t sequence, PropContext *context) {
  for (FcTask *t = G().tasks.Head(); t; t = G().tasks.Next(t)) {
    if (t->sequence == sequence && t->propContext == context)
      return t;
  }
  return nullptr;
}

void TaskAddRequest(FcTask *task, FcRequest *req) {
  ++req->refs;
  task->requests.Add(req);
}

// An internal task (the program file, the dependency table, a refetch):
// first in the list, its one item known at once.
FcTask *TaskCreateInternal(uint32_t fileId, uint32_t baseId) {
  FcTask *task = TaskCreate(FILECLI_NUM_PRIORITY - 1, TASK_NO_EXPAND);
  // Marked as expanded so that Schedule can send it before the dependency table is ready. The
  // request for the table itself would otherwise wait for the table.
  task->expanded = true;
  bool created;
  TaskAddRequest(task, RequestFindOrCreate(fileId, baseId, &created));
  G().tasks.Link(task, LIST_LINK_AFTER, nullptr);
  return task;
}

void CheckFile(uint32_t priority, const FcRequest *req, bool *present, uint32_t *deltaId,
               bool *pending) {
  FcArchiveCheckFile(priority, req->FileId(), req->baseId, present, deltaId, pending);
}

// False while the dependency table is not ready.
bool Expand(FcTask *task) {
  FcCliGlobals &g = G();
  if (task->expanded)
    return true;
  if (!(g.flags & CLIENT_DEP_READY))
    return false;
  TArray<FcDepPair> items;
  // With TASK_ALL the items come from the table. Otherwise the caller's base ids go in with file
  // id 0, and items that still have no file id after ordering are passed over below.
  if (task->flags & TASK_ALL) {
    FcDepAll(&items);
  } else {
    for (uint32_t i = 0; i < task->baseIds.Count(); ++i)
      items.Add({0, task->baseIds[i]});
  }
  FcDepScratch *scratch = nullptr;
  if (!FcDepOrder(&items, &scratch, (task->flags & TASK_NO_EXPAND) != 0))
    LogMsg(2, u"FileCli: the dependency table is corrupt");
  FcDepFreeScratch(&scratch);
  for (uint32_t i = 0; i < items.Count(); ++i) {
    uint32_t fileId = items[i].fileId, baseId = items[i].baseId;
    if (!fileId)
      continue;
    if (!ValidId(fileId) || !ValidId(baseId)) {
      LogMsg(2, u"FileCli: the dependency table names file %#x:%#x", fileId, baseId);
      continue;
    }
    bool present, pending;
    uint32_t deltaId;
    FcArchiveCheckFile(task->priority, fileId, baseId, &present, &deltaId, &pending);
    // Files already in the archive get no request. If that holds for the whole list, the task ends
    // up empty and the next Complete finishes it.
    if (present)
      continue;
    bool created;
    FcRequest *req = RequestFindOrCreate(fileId, baseId, &created);
    // The archive work already has this file in hand, so it counts as done and skipped at once. A
    // request found rather than created is left alone, as it may have been counted before.
    if (created && pending) {
      req->flags |= REQUEST_COUNTED;
      ++g.downloadIndex;
      ++g.skippedCount;
    }
    TaskAddRequest(task, req);
  }
  task->baseIds.Clear();
  task->expanded = true;
  return true;
}

// ---- Scheduler and completion -------------------------------------------------

void Schedule() {
  // Walks the tasks by priority and sends what is neither present, pending nor already sent, in
  // batches of FILECLI_SENT_BATCH. Without a ready server it does nothing and the cursors stay
  // put.
  FcCliGlobals &g = G();
  if (!(g.flags & CLIENT_SERVER_READY))
    return;
  FcSrvRequest pairs[FILECLI_SENT_BATCH];
  uint32_t collected = 0;
  for (FcTask *task = g.tasks.Head(); task; task = g.tasks.Next(task)) {
    // Tasks behind an unexpanded one wait as well, which keeps the priority order. Internal tasks
    // go to the head of the list and are not held up by this.
    if (!Expand(task))
      break;
    uint32_t end = task->requests.Count();
    uint32_t i = task->cursor;
    for (; i < end; ++i) {
      FcRequest *req = task->requests[i];
      if (!req)
        continue;
      bool present, pending;
      uint32_t deltaId;
      CheckFile(task->priority, req, &present, &deltaId, &pending);
      // A linked request was sent on behalf of another task that wants the same file, or before
      // the cursors were reset. Asking again would fetch it twice.
      if (present || pending || req->reqLink.IsLinked())
        continue;
      if (g.sentCount >= FILECLI_SENT_MAX)
        break;
      // A new batch is begun only when a full one fits. Otherwise each arriving file would free
      // one place and cause a message with a single request. A batch already begun may go on up to
      // the limit.
      if (!collected && FILECLI_SENT_MAX - g.sentCount < FILECLI_SENT_BATCH)
        break;
      // A refetched file is asked for with delta id 0, whatever delta the archive offers, so that
      // the result does not rest on an old copy.
      req->sentDeltaId = (req->flags & REQUEST_REFETCHED) ? 0 : deltaId;
      // Linking raises sentCount straight away, so the two limits above also cover pairs that are
      // collected but not yet sent.
      SentLink(req);
      pairs[collected++] = {req->FileId(), req->sentDeltaId};
      if (collected == FILECLI_SENT_BATCH) {
        FcSrvSendRequests(pairs, collected);
        collected = 0;
      }
    }
    // After a break this is the request that found no room, and the next call resumes there. Later
    // tasks meet the same limits, so they cannot overtake it.
    task->cursor = i;
  }
  if (collected)
    FcSrvSendRequests(pairs, collected);
}

void Complete(uint32_t minCursor) {
  FcCliGlobals &g = G();
  FcTask *next;
  for (FcTask *task = g.tasks.Head(); task; task = next) {
    next = g.tasks.Next(task);
    if (!task->expanded)
      continue;
    // Checks the requests before the cursor, or more if minCursor is higher. With five requests
    // and the cursor at 2, a minCursor of 0 checks two and CURSOR_ALL checks five.
    uint32_t end = task->cursor > minCursor ? task->cursor : minCursor;
    if (end > task->requests.Count())
      end = task->requests.Count();
    for (uint32_t i = 0; i < end;) {
      FcRequest *req = task->requests[i];
      bool present, pending;
      uint32_t deltaId;
      CheckFile(task->priority, req, &present, &deltaId, &pending);
      if (!present || pending) {
        ++i;
        continue;
      }
      task->requests.DeleteOrdered(i);
      RequestRelease(req);
      --end;
      // The entries behind the deleted one moved down, so the cursor follows to keep pointing at
      // the same request. With the cursor at 3 and entry 1 deleted, it becomes 2. The index i
      // stays, as it now names the next entry.
      if (i < task->cursor)
        --task->cursor;
    }
    if (task->requests.Count())
      continue;
    if (task->eventContext)
      EventSignal(task->eventContext, task->sequence);
    TaskDelete(task);
  }
}

void Update(bool runCompletion, uint32_t minCursor) {
  // Schedule goes first because it expands tasks and moves cursors past files that are present;
  // Complete looks at expanded tasks and, as a rule, up to the cursor.
  Schedule();
  if (runCompletion)
    Complete(minCursor);
}

// Makes Schedule look at every request again. Requests taken off the sent list without an answer
// are sent anew this way, while those still linked or present are skipped.
void ResetCursors() {
  for (FcTask *t = G().tasks.Head(); t; t = G().tasks.Next(t))
    t->cursor = 0;
}

void StartDepTimerIfDue();

// ---- Dependency table ----------------------------------------------------------

// FCDEP_OK once the table is ready.
uint32_t LoadTable(uint32_t bytes, const void *data) {
  FcCliGlobals &g = G();
  if (g.flags & CLIENT_DEP_READY)
    return FCDEP_OK;
  uint32_t error = FcDepLoad(bytes, data);
  if (error != FCDEP_OK) {
    // Drops whatever a failed load left behind, so no part of a bad table stays in use.
    FcDepClear();
    return error;
  }
  g.flags |= CLIENT_DEP_APPLYING;
  FcArchiveCleanUp();
  // Set after the clean-up, so Expand refuses to use the table until that is done.
  g.flags |= CLIENT_DEP_READY | CLIENT_DEP_APPLYING;
  return FCDEP_OK;
}

// A table that does not load is removed from the archive so the next start
// fetches it again; the requests then wait, and the failure is logged. The
// table's stream must be closed.
void TableFailed(uint32_t error) {
  FcCliGlobals &g = G();
  if (g.archive) {
    ExeArchiveDelete(g.archive, g.depFileId);
    ExeArchiveDelete(g.archive, FILECLI_BASE_ID_DEP_TABLE);
    ExeArchiveSetAutoCommit(g.archive, true);
  }
  LogMsg(1, u"File %#x:%#x corrupt (%u)", g.depFileId, (uint32_t)FILECLI_BASE_ID_DEP_TABLE, error);
}

// True means that the stream could be opened, not that the table was good. After a corrupt table
// DepTimer therefore makes no new request for it.
bool LoadTableFromArchive() {
  FcCliGlobals &g = G();
  uint32_t opened = 0;
  if (!ExeArchiveStreamOpen(g.archive, g.depFileId, 0, FILE_OPEN_READ, &opened))
    return false;
  uint32_t bytes = 0;
  const void *data = ExeArchiveStreamLock(g.archive, g.depFileId, 0, &bytes);
  uint32_t error = LoadTable(bytes, data);
  if (data)
    ExeFileUnlock(data);
  ExeArchiveStreamClose(g.archive, g.depFileId, 0, &opened);
  if (error != FCDEP_OK)
    TableFailed(error);
  return true;
}

int32_t DepTimer(void *) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  if (g.archive && ValidId(g.depFileId)) {
    bool loaded = ExeArchiveExists(g.archive, g.depFileId, 0) && LoadTableFromArchive();
    // Once the fetched table has been written to the archive, TableWrittenHook loads it from the
    // data in hand.
    if (!loaded)
      TaskCreateInternal(g.depFileId, FILECLI_BASE_ID_DEP_TABLE);
  } else if (g.depFileId) {
    LogMsg(1, u"FileCli: dependency table id %#x refused", g.depFileId);
  }
  Update(true, 0);
  return -1;
}

void StartDepTimerIfDue() {
  FcCliGlobals &g = G();
  // Needs a known server, a first request and a started client, in whatever order they come; each
  // place that supplies one of the first two calls this. CLIENT_DEP_TIMER keeps it to one timer
  // until FileCliStop clears the flags.
  if (!(g.flags & CLIENT_SERVER_KNOWN) || !(g.flags & CLIENT_REQUESTED) ||
      (g.flags & CLIENT_DEP_TIMER) || !g.timerContext)
    return;
  g.flags |= CLIENT_DEP_TIMER;
  ExeTimerCreate(&g.depTimer, DepTimer, 0, nullptr, g.timerContext);
}

// ---- Hooks of the lower layers ---------------------------------------------------

void ServerReadyHook(uint32_t programFileId, uint32_t depFileId) {
  FileCliServerReady(programFileId, depFileId);
}

bool FileReceivedHook(FcSrvFile *file) {
  return FileCliFileArrived(file->fileId, file->checkValue, file->outputBytes,
                            file->compressedBytes, file->data);
}

void TableWrittenHook(uint32_t fileId, uint32_t baseId, uint32_t bytes, const void *data) {
  // A table under base id 4096 is not ours to load.
  if (baseId != FILECLI_BASE_ID_DEP_TABLE)
    return;
  CFcLockScope hold(FC_LOCK_REQUEST);
  // Takes just the table the first server named. After a stop the id is 0, so a late write matches
  // no real table.
  if (fileId != G().depFileId)
    return;
  uint32_t error = LoadTable(bytes, data);
  if (error != FCDEP_OK)
    TableFailed(error);
  // Tasks that were waiting for the table can now be expanded and sent.
  Update(true, 0);
}

// These take the request lock, and request code calls the connection layer with that lock held.
// The connection lock must therefore be free when they are called, or two threads could wait for
// each other.
const FcSrvCallbacks SRV_CALLBACKS = {ServerReadyHook, FileReceivedHook, FileCliFlushReply};
const FcArchiveHooks ARCHIVE_HOOKS = {FileCliRefetch, FileCliUpdate, TableWrittenHook};

// Tasks made on a property context go with it.
void DestroySlot(void *) {
  FcCliGlobals &g = G();
  if (!g.taskCount.load())
    return;
  CFcLockScope hold(FC_LOCK_REQUEST);
  // The tasks keep pointers to this property context and its event context, so they must go before
  // the context does.
  PropContext *context = PropContextGet();
  FcTask *next;
  for (FcTask *t = g.tasks.Head(); t; t = next) {
    next = g.tasks.Next(t);
    if (t->propContext == context)
      TaskDelete(t);
  }
}

struct RegisterSlot {
  RegisterSlot() { PropSetDestroyProc(PROP_SLOT_FILECLI, DestroySlot); }
} s_registerSlot;

// The cast relies on the connection states having the same values as the matching EFileCliState
// ones.
EFileCliState ConnectionState() { return (EFileCliState)FcSrvGetState(); }

}  // namespace

// ---- Start and stop ---------------------------------------------------------------

void FileCliStart(CArchiveFile *archive, uint32_t hostFlags) {
  ASSERT(archive);
  // Bare: the timers need no module's state, and an unstarted clock slot
  // would stand in for the system clock.
  PropContext *timerContext = PropContextCreate(PROP_CONTEXT_BARE);
  {
    CFcLockScope hold(FC_LOCK_REQUEST);
    Prepare();
    FcCliGlobals &g = G();
    ASSERT(!g.archive);
    g.archive = archive;
    g.timerContext = timerContext;
    // FileCliPoll must later be called on this same context, which it asserts.
    g.clientContext = PropContextGet();
  }
  FcArchiveRegisterQuit();
  FcArchiveSetHooks(&ARCHIVE_HOOKS);
  // Hooks and callbacks are in place before the lower layers start, so the first server report
  // finds its receiver.
  FcSrvSetCallbacks(&SRV_CALLBACKS);
  FcArchiveStart(archive, timerContext);
  FcSrvStart(hostFlags);
}

void FileCliStop() {
  FcCliGlobals &g = G();
  // The connections stop first so that no file or server report comes in while the rest is taken
  // down. The timer and the archive work follow, and the lists they use are emptied last.
  FcSrvStop();
  FcSrvSetCallbacks(nullptr);
  FcLockEnter(FC_LOCK_REQUEST);
  ExeTimer *depTimer = g.depTimer;
  g.depTimer = nullptr;
  FcLockLeave(FC_LOCK_REQUEST);
  // The timer's procedure takes the request lock: wait for it outside.
  if (depTimer)
    ExeTimerDestroy(depTimer, true);
  // Whatever the client context has not written is saved for the next start.
  FcArchiveQuit();
  FcArchiveStop();
  FcArchiveSetHooks(nullptr);
  PropContext *timerContext;
  {
    CFcLockScope hold(FC_LOCK_REQUEST);
    SentReleaseAll();
    while (FcTask *task = g.tasks.Head())
      TaskDelete(task);
    // With the sent list and the tasks gone no reference is left, so a request still in the table
    // means a miscounted one.
    ASSERT(!g.requests.Head());
    timerContext = g.timerContext;
    g.timerContext = nullptr;
    g.clientContext = nullptr;
    g.archive = nullptr;
    g.programFileId = g.depFileId = 0;
    g.flags = 0;
    FcDepClear();
  }
  // Destroyed last, when the timer and the archive work that ran on this context have ended.
  if (timerContext)
    PropContextDestroy(timerContext);
}

// ---- Requests ------------------------------------------------------------------------

uint32_t FileCliRequest(const uint32_t *baseIds, uint32_t count, uint32_t flags) {
  ASSERT(baseIds);
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  Prepare();
  g.flags |= CLIENT_REQUESTED;
  StartDepTimerIfDue();
  uint32_t priority = flags & FILECLI_REQUEST_PRIORITY_MASK;
  ASSERT(priority < FILECLI_NUM_PRIORITY);
  uint32_t taskFlags = ((flags & FILECLI_REQUEST_NO_EXPAND) ? (uint32_t)TASK_NO_EXPAND : 0u) |
                       ((flags & FILECLI_REQUEST_ALL) ? (uint32_t)TASK_ALL : 0u);
  FcTask *task = TaskCreate(priority, taskFlags);
  FcTask *before = g.tasks.Head();
  // A new task goes behind those of equal priority, so equals are served in order of arrival. With
  // priorities 2, 1, 0 in the list, a new 1 goes between the 1 and the 0.
  while (before && before->priority >= priority)
    before = g.tasks.Next(before);
  g.tasks.Link(task, LIST_LINK_BEFORE, before);
  for (uint32_t i = 0; i < count; ++i)
    task->baseIds.Add(baseIds[i]);
  // Read before Update, which may complete the task and free it at once, for instance when its
  // files are all present.
  uint32_t sequence = task->sequence;
  Update(true, 0);
  return sequence;
}

uint32_t FileCliRequestProgramFile() {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  // The id is known only after a server has reported, so callers check FileCliGetProgramFile
  // first.
  ASSERT(g.programFileId);
  uint32_t sequence = TaskCreateInternal(g.programFileId, FILECLI_BASE_ID_PROGRAM)->sequence;
  Update(true, 0);
  return sequence;
}

void FileCliCancel(uint32_t sequence) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  FcTask *task = g.ready ? TaskFind(sequence, PropContextGet()) : nullptr;
  if (!task)
    return;
  TaskDelete(task);
  // With no task left, the server is told to flush. The marker records how far the sent list went
  // at that moment, and FileCliFlushReply releases entries up to it.
  if (!g.tasks.Head()) {
    FcRequest *marker = RequestCreate(0, 0);
    SentLink(marker);
    FcSrvSendFlush();
  }
  FcArchiveDemoteAll();
  // Checks each remaining request again, which hands its task's priority to the archive work after
  // the demotion. CURSOR_ALL is needed to include those behind the cursor.
  Complete(CURSOR_ALL);
}

EFileCliState FileCliGetState(uint32_t sequence) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  // Sequence 0 asks about tasks of any context, another number about the caller's own. A sequence
  // that is not found reads as complete, so finished and cancelled tasks look the same.
  bool exists = g.ready && (sequence ? TaskFind(sequence, PropContextGet()) != nullptr
                                     : g.tasks.Head() != nullptr);
  return exists ? ConnectionState() : FILECLI_STATE_COMPLETE;
}

EFileCliState FileCliGetProgramFile(uint32_t *programFileId) {
  ASSERT(programFileId);
  CFcLockScope hold(FC_LOCK_REQUEST);
  *programFileId = G().programFileId;
  return *programFileId ? FILECLI_STATE_COMPLETE : ConnectionState();
}

EFileCliState FileCliGetProgress(FileCliProgress *progress) {
  ASSERT(progress);
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  FcSrvProgress srv;
  FcSrvGetProgress(&srv);
  progress->fileBytesDone = srv.fileBytesReceived;
  progress->fileBytes = srv.fileBytes;
  progress->downloadIndex = g.downloadIndex;
  progress->skippedCount = g.skippedCount;
  progress->bloatIndex = g.bloatIndex;
  progress->totalFileCount = g.indexTotal;
  progress->totalBytes = srv.totalBytesReceived;
  bool waiting = false;
  if (g.ready) {
    for (FcTask *t = g.tasks.Head(); t && !waiting; t = g.tasks.Next(t))
      waiting = !t->expanded;
  }
  // While a task is unexpanded, its files are missing from the total and the counts may still
  // grow.
  progress->notReady = !g.programFileId || waiting;
  // Requests count as well as tasks: after a cancel, files still on the sent list keep the client
  // from reading as complete.
  bool idle = g.programFileId && (!g.ready || (!g.tasks.Head() && !g.requests.Head()));
  return idle ? FILECLI_STATE_COMPLETE : ConnectionState();
}

void FileCliSetMode(uint32_t bits) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcArchiveSetMode(bits & FILECLI_MODE_LIMIT_MASK, (bits & FILECLI_MODE_THROTTLE) != 0);
  FcSrvSetWindowIndex((bits & FILECLI_MODE_BACKGROUND) ? FCSRV_WINDOW_BACKGROUND
                                                       : FCSRV_WINDOW_NORMAL);
}

bool FileCliPoll() {
  {
    CFcLockScope hold(FC_LOCK_REQUEST);
    if (!G().archive)
      return false;
    ASSERT_MSG(PropContextGet() == G().clientContext, "FileCliPoll off the client context");
  }
  // Expansions may take long: the request lock is not held meanwhile.
  bool finished = FcArchivePollClient();
  CFcLockScope hold(FC_LOCK_REQUEST);
  // Scheduling runs on each poll, completion only when the archive work reports something
  // finished.
  Update(finished, 0);
  return finished;
}

// ---- Seams of the lower layers --------------------------------------------------------

void FileCliServerReady(uint32_t programFileId, uint32_t depFileId) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  Prepare();
  // Program id 0 says the server was lost. Nothing sent to it will be answered, so the sent list
  // is emptied, markers included, and the next ready server is asked from the start.
  if (!programFileId) {
    g.flags &= ~CLIENT_SERVER_READY;
    ResetCursors();
    SentReleaseAll();
    return;
  }
  // The first server's ids hold until the client stops. If one server reports program 2 and, after
  // a lost connection, the next reports 3, the program file id stays 2.
  if (!(g.flags & CLIENT_SERVER_KNOWN)) {
    g.programFileId = programFileId;
    g.depFileId = depFileId;
  }
  g.flags |= CLIENT_SERVER_READY | CLIENT_SERVER_KNOWN;
  StartDepTimerIfDue();
  Update(true, 0);
}

void FileCliFlushReply(uint32_t fileId) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  if (!g.ready)
    return;
  FcRequest *from = nullptr;  // release what follows it; null: from the start
  FcRequest *marker = nullptr;
  for (FcRequest *r = g.sent.Head(); r; r = g.sent.Next(r)) {
    if (!r->FileId()) {
      marker = r;
      break;
    }
    if (fileId && r->FileId() == fileId && !from)
      from = r;
  }
  // Releases what was sent after the named file, up to and including the first marker. With A, B,
  // C, marker, D on the list and a reply naming B, C and the marker go while A, B and D stay. An
  // id of 0, or one not found before the marker, releases from the head.
  FcRequest *r = from ? g.sent.Next(from) : g.sent.Head();
  while (r) {
    FcRequest *next = g.sent.Next(r);
    bool last = r == marker;
    SentUnlink(r);
    if (last)
      break;
    r = next;
  }
  // Another task may still want a file released here, and the next Schedule then asks for it
  // again.
  ResetCursors();
}

bool FileCliFileArrived(uint32_t fileId, uint32_t checkValue, uint32_t outputBytes,
                        uint32_t compressedBytes, void *data) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  // A file whose task was cancelled is still found while its request is on the sent list, so its
  // data is not thrown away.
  FcRequest *req = g.ready && fileId ? g.requests.Find(THashKeyVal(fileId)) : nullptr;
  // The caller keeps the data it was given: the connection layer frees it.
  if (!req)
    return false;
  // From here on the data belongs to the archive work, which is what returning true tells the
  // connection layer.
  FcArchiveFileArrived(fileId, req->sentDeltaId, checkValue, outputBytes, compressedBytes, data);
  if (!(req->flags & REQUEST_COUNTED)) {
    req->flags |= REQUEST_COUNTED;
    ++g.downloadIndex;
  }
  ++req->refs;  // taking it off the sent list may otherwise free it here
  if (req->reqLink.IsLinked())
    SentUnlink(req);
  RequestRelease(req);
  // The place freed on the sent list can now be used for further requests.
  Update(true, 0);
  return true;
}

void FileCliRefetch(uint32_t fileId, uint32_t baseId) {
  // Without a property context there is no slot for the sequence number a task needs.
  if (!PropContextGet() || !ValidId(fileId) || !ValidId(baseId))
    return;
  CFcLockScope hold(FC_LOCK_REQUEST);
  FcCliGlobals &g = G();
  if (!g.ready)
    return;
  FcRequest *req = g.requests.Find(THashKeyVal(fileId));
  // This file was already fetched anew under the same request and is wanted yet again, so the
  // current server is given up. The request may be freed by that and is not used afterwards.
  if (req && (req->flags & REQUEST_REFETCHED))
    FcSrvDropCurrent();
  FcTask *task = TaskCreateInternal(fileId, baseId);
  // Must be set before Update, since Schedule reads it when choosing the delta id. An internal
  // task has exactly one request, at index 0.
  task->requests[0]->flags |= REQUEST_REFETCHED;
  Update(true, 0);
}

void FileCliUpdate(bool runCompletion) {
  CFcLockScope hold(FC_LOCK_REQUEST);
  if (G().ready)
    Update(runCompletion, 0);
}
