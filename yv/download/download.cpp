// The download module's requests: flags and priorities turned into file
// client requests, cancelable lists that survive a hold, batching while the
// game is in a download mode, and callbacks run when downloads end.
#include "yv/download/download.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "yv/download/dnstart_internal.h"
#include "yv/download/dntrack_internal.h"

namespace {

constexpr uint32_t HELD = 0xFFFFFFFF;  // the sequence of a record while held
// A request with either bit gets a DnPending record, so it can be cancelled or held; one with
// neither is sent and forgotten here.
constexpr uint32_t LISTED = DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA;

struct DnPending {
  TArray<uint32_t> baseIds{64};
  uint32_t flags;
  uint32_t sequence;
};

typedef void (*DnCallback)();

bool s_enabled = true;
uint32_t s_mode;
TArray<uint32_t> s_batch{64};
// Applies to every id in s_batch, which is why a request with other flags has to send the batch
// first.
uint32_t s_batchFlags;
bool s_hold;
// Set once a request reaches the file client, not when it is batched or held; EndOfDownload clears
// it.
bool s_active;
bool s_polling;
TArray<DnPending *> s_cancelable;
TArray<DnPending *> s_extra;
TArray<DnCallback> s_whenComplete;
TArray<DnCallback> s_whenEnd;
DnManifestProc s_manifestProc;

// HIGH is tested before LOW, so 0x18 (both) gives priority 2. The request bits are then OR'ed into
// the same word: 0x24 gives 1 | FILECLI_REQUEST_NO_EXPAND | FILECLI_REQUEST_ALL.
uint32_t FileCliFlags(uint32_t flags) {
  uint32_t priority = 1;
  if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
    priority = 2;
  else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
    priority = 0;
  if (flags & DOWNLOAD_FLAG_NO_DEPENDENCIES)
    priority |= FILECLI_REQUEST_NO_EXPAND;
  if (flags & DOWNLOAD_FLAG_ALL_FILES)
    priority |= FILECLI_REQUEST_ALL;
  return priority;
}

uint32_t MakeRequest(const uint32_t *baseIds, uint32_t count, uint32_t flags) {
  ASSERT(count && s_enabled);
  if (flags & DOWNLOAD_FLAG_LOW_PRIORITY) {
    ASSERT(flags & LISTED);
    ASSERT(!ITrackIsLoadingScreenActive());
  }
  // A held request leaves s_active alone, as the file client has not seen it. Unlisted requests
  // pass through even during a hold, since no record would exist to resend them from.
  if (s_hold && (flags & LISTED))
    return HELD;
  uint32_t sequence = FileCliRequest(baseIds, count, FileCliFlags(flags));
  s_active = true;
  return sequence;
}

uint32_t RequestAndKeep(const uint32_t *baseIds, uint32_t count, uint32_t flags) {
  uint32_t sequence = MakeRequest(baseIds, count, flags);
  if (flags & LISTED) {
    DnPending *pending = new DnPending;
    // The record keeps its own list of ids, because ResumeList may need them long after the
    // caller's array or s_batch has changed.
    pending->baseIds.Append(baseIds, count);
    pending->flags = flags;
    pending->sequence = sequence;
    ((flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA) ? s_extra : s_cancelable).Add(pending);
  }
  if (flags & DOWNLOAD_FLAG_TRACKED)
    DnTrackClearNoProgress();
  return sequence;
}

void SendBatch() {
  // MakeRequest asserts a nonzero count, so an empty batch must stop here.
  if (!s_batch.Count())
    return;
  RequestAndKeep(s_batch.Ptr(), s_batch.Count(), s_batchFlags);
  s_batch.Clear();
}

void FreeList(TArray<DnPending *> *list) {
  for (uint32_t i = 0; i < list->Count(); ++i)
    delete (*list)[i];
  list->Clear();
}

void CancelList(TArray<DnPending *> *list) {
  for (uint32_t i = 0; i < list->Count(); ++i)
    FileCliCancel((*list)[i]->sequence);
  FreeList(list);
}

// A record whose task is unfinished (or never made, while held).
bool IsUnfinished(const DnPending *pending) {
  // HELD is no real sequence, so it is tested before the file client is asked about it.
  return pending->sequence == HELD || FileCliGetState(pending->sequence) != FILECLI_STATE_COMPLETE;
}

// Finished records are dropped so that ResumeList does not request them again. Records already
// HELD stay as they are, which lets a hold be set twice.
void HoldList(TArray<DnPending *> *list) {
  for (uint32_t i = 0; i < list->Count();) {
    DnPending *pending = (*list)[i];
    if (IsUnfinished(pending)) {
      if (pending->sequence != HELD)
        FileCliCancel(pending->sequence);
      pending->sequence = HELD;
      ++i;
    } else {
      delete pending;
      // The next record moves into slot i, so i does not advance here.
      list->DeleteOrdered(i);
    }
  }
}

// s_hold must already be false, or MakeRequest would hand back HELD for each record again.
void ResumeList(TArray<DnPending *> *list) {
  for (uint32_t i = 0; i < list->Count(); ++i) {
    DnPending *pending = (*list)[i];
    pending->sequence = MakeRequest(pending->baseIds.Ptr(), pending->baseIds.Count(), pending->flags);
  }
}

void RunCallbacks(TArray<DnCallback> *callbacks) {
  // A callback may add or remove others: take them off one at a time.
  while (callbacks->Count())
    callbacks->Pop()();
}

// A procedure already in the list keeps its place and still runs once. The two lists are checked
// separately, so one procedure can wait in both.
void AddCallback(TArray<DnCallback> *callbacks, DnCallback proc) {
  for (uint32_t i = 0; i < callbacks->Count(); ++i)
    if ((*callbacks)[i] == proc)
      return;
  callbacks->Add(proc);
}

void RemoveCallback(TArray<DnCallback> *callbacks, DnCallback proc) {
  for (uint32_t i = 0; i < callbacks->Count(); ++i) {
    if ((*callbacks)[i] == proc) {
      callbacks->DeleteOrdered(i);
      return;
    }
  }
}

// At 3 of 5 files nothing happens. At 5 of 5 the s_whenEnd callbacks run, but the s_whenComplete
// ones wait for a later query that finds the state COMPLETE.
void EndOfDownload(EFileCliState state, const FileCliProgress *progress) {
  if (progress->downloadIndex != progress->totalFileCount)
    return;
  // Cleared before the callbacks, so that one calling DnIsActive or DnCallWhenDone already sees
  // the download as over.
  s_active = false;
  RunCallbacks(&s_whenEnd);
  if (state != FILECLI_STATE_COMPLETE)
    return;
  // During a hold the lists contain requests still to be sent; freeing them would lose those.
  if (!s_hold) {
    FreeList(&s_cancelable);
    FreeList(&s_extra);
  }
  RunCallbacks(&s_whenComplete);
}

void RequestManifest(uint32_t manifest, uint32_t flags) {
  uint32_t count = 0;
  const uint32_t *baseIds = DnGetManifest(manifest, &count);
  // An empty manifest may come with a null pointer; DnRequestFiles returns on the zero count
  // before reading it.
  DnRequestFiles(count, baseIds, flags);
}

void CancelExtra() {
  // IsUnfinished is also true for HELD records, so they need their own test to keep HELD from
  // reaching FileCliCancel.
  for (uint32_t i = 0; i < s_extra.Count(); ++i)
    if (s_extra[i]->sequence != HELD && IsUnfinished(s_extra[i]))
      FileCliCancel(s_extra[i]->sequence);
  FreeList(&s_extra);
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

uint32_t DnRequestFiles(uint32_t count, const uint32_t *baseIds, uint32_t flags) {
  if (!count || !s_enabled)
    return 0;
  // In mode 1, three one-id requests with equal flags become one request of three ids. A change of
  // flags, or mode 0, sends the waiting ids first, which keeps the order of the calls.
  if (s_batch.Count() && (s_batchFlags != flags || s_mode == 0))
    SendBatch();
  if (s_mode != 0) {
    s_batch.Append(baseIds, count);
    s_batchFlags = flags;
    return 0;
  }
  return RequestAndKeep(baseIds, count, flags);
}

void DnCancelAll() {
  // Sending first turns a listed batch into a record, which the next lines then cancel.
  SendBatch();
  CancelList(&s_cancelable);
  CancelList(&s_extra);
}

void DnSetHold(bool hold) {
  SendBatch();
  // Must be set before ResumeList, whose MakeRequest calls read it.
  s_hold = hold;
  if (hold) {
    HoldList(&s_cancelable);
    HoldList(&s_extra);
  } else {
    ResumeList(&s_cancelable);
    ResumeList(&s_extra);
  }
}

void DnRequestManifests() {
  // Repeated calls replace the earlier extra requests instead of piling up.
  CancelExtra();
  RequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
  RequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DnRequestManifest() {
  CancelExtra();
  RequestManifest(1, 0);
}

void DnCallWhenDone(void (*proc)(), bool whenComplete) {
  // Batched ids do not count as active until sent; without this, proc could run at once ahead of
  // them.
  SendBatch();
  if (!s_active) {
    proc();
    return;
  }
  AddCallback(whenComplete ? &s_whenComplete : &s_whenEnd, proc);
}

void DnRemoveCallback(void (*proc)()) {
  RemoveCallback(&s_whenComplete, proc);
  RemoveCallback(&s_whenEnd, proc);
}

bool DnIsActive() {
  return s_active;
}

void DnSetMode(uint32_t mode) {
  SendBatch();
  uint32_t bits = 0;
  switch (mode) {
    case 0:
    case 3:
      bits = 1;
      break;
    case 1:
    case 2:
      bits = FILECLI_MODE_THROTTLE | 2;
      break;
    case 4:
      bits = FILECLI_MODE_BACKGROUND | FILECLI_MODE_THROTTLE | 2;
      break;
    DEFAULT_FATAL(mode);
  }
  // Mode 3 gives the file client the same bits as mode 0, yet DnRequestFiles still batches in it,
  // as it tests for nonzero.
  s_mode = mode;
  FileCliSetMode(bits);
}

void DnSetEnabled(bool enabled) {
  s_enabled = enabled;
  if (!enabled) {
    // A batch left behind could only be sent while disabled, which is not
    // allowed: it goes with the lists.
    s_batch.Clear();
    FreeList(&s_cancelable);
    FreeList(&s_extra);
  }
}

bool DownloadIsEnabled() {
  return s_enabled;
}

bool DnPoll() {
  // A call arriving from inside the poll only polls again and leaves the batch to a later call.
  if (s_polling)
    return FileCliPoll();
  s_polling = true;
  SendBatch();
  bool finished = FileCliPoll();
  s_polling = false;
  return finished;
}

// ---------------------------------------------------------------------------
// Progress

void DnGetDownloadedBytes(uint32_t *bytes) {
  SendBatch();
  FileCliPoll();
  FileCliProgress progress;
  EFileCliState state = FileCliGetProgress(&progress);
  *bytes = DnTrackGetBytes(state, &progress);
  // Runs last, so the result is already stored when callbacks start; DnGetProgress keeps the same
  // order.
  EndOfDownload(state, &progress);
}

void DnGetProgress(uint32_t *code, uint32_t *percent, uint32_t *phase, uint32_t *bytes,
                   uint32_t *rate, int32_t *filesLeft) {
  SendBatch();
  FileCliPoll();
  FileCliProgress progress;
  EFileCliState state = FileCliGetProgress(&progress);
  DnTrackInfo info;
  DnTrackQuery(state, &progress, &info);
  *code = info.code;
  *percent = info.percent;
  *phase = info.phase;
  *bytes = info.bytes;
  *rate = info.rate;
  *filesLeft = info.filesLeft;
  EndOfDownload(state, &progress);
}

// ---------------------------------------------------------------------------
// Start and stop

bool DnStart(bool install, bool image, bool updateOrRepair, uint32_t, uint32_t hostFlags) {
  if (!s_enabled)
    return true;
  DnStartFileClient(hostFlags);
  s_mode = 0;
  // The same bits DnSetMode passes for mode 0.
  FileCliSetMode(1);
  return DnRunUpdateFlow(install, image, updateOrRepair, 0);
}

void DnStop() {
  ASSERT(PropIsDefault());
  DnCloseUpdateWindow();
  DnStopFileClient();
  DnReleaseStartupUser();
  // The file client is stopped by now, so the records are freed without cancelling their requests.
  s_batch.Clear();
  FreeList(&s_cancelable);
  FreeList(&s_extra);
}

// ---------------------------------------------------------------------------
// Seams

DnManifestProc DnSetManifestProc(DnManifestProc proc) {
  DnManifestProc previous = s_manifestProc;
  s_manifestProc = proc;
  return previous;
}

const uint32_t *DnGetManifest(uint32_t manifest, uint32_t *count) {
  ASSERT_MSG(manifest <= 2, "No valid case for switch variable 'manifest'");
  *count = 0;
  return s_manifestProc ? s_manifestProc(manifest, count) : nullptr;
}

// Waiting callbacks are dropped without being run, and the manifest procedure stays installed.
void DnResetForTest() {
  s_enabled = true;
  s_mode = 0;
  s_batch.Clear();
  s_hold = false;
  s_active = false;
  FreeList(&s_cancelable);
  FreeList(&s_extra);
  s_whenComplete.Clear();
  s_whenEnd.Clear();
}

uint32_t DnPendingCount(bool extra) {
  return (extra ? s_extra : s_cancelable).Count();
}

// The index must be below DnPendingCount for the same list; a held record gives 0xFFFFFFFF.
uint32_t DnPendingSequence(bool extra, uint32_t index) {
  return (extra ? s_extra : s_cancelable)[index]->sequence;
}
