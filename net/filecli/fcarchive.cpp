/*
 * Takes downloaded files from arrival to their place in the archive: it finds a previous version
 * to use as delta base, decompresses, checks, expands and links the result to its base id.
 * FcArchiveCheckFile creates a job, FcArchiveFileArrived gives it the bytes, and a pass, run by
 * the timer or by the client's poll, steps it until it is written or put on disk for later. Jobs
 * sit in a hash table by file id and in one of two lists ordered by priority. The work lock guards
 * them but is released around each step. At shutdown FcArchiveQuit must run before FcArchiveStop.
 */
#include "net/filecli/fcarchive.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/compress/compress.h"
#include "engine/event/event.h"
#include "net/filecli/dnbloat.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fclock.h"

namespace {

enum : uint32_t {
  // Lies outside the real flag bits 1 and 2, so it cannot be mistaken for a computed value.
  BLOAT_FLAGS_UNKNOWN = 0x80000000,
  PENDING_SLOTS = 2048,
  // Three 32-bit words: check value, output size and compressed size.
  SAVED_TRAILER_BYTES = 12,
  // Far above any file a server sends; a trailer that claims more is damage.
  SAVED_OUTPUT_MAX = 0x10000000,
  LIST_CLIENT = 0,
  LIST_BG = 1,
  LISTS = 2,
};

// Job step results.
enum : uint32_t {
  // No progress until something else happens, such as new bytes or the end of throttling. A flush
  // removes the job instead.
  STEP_WAITING = 0,
  STEP_FINISHED = 1,
  // A read is under way or slices remain, so the job is worth another try soon.
  STEP_BUSY = 2,
  // The file must be expanded on the client context and this is another one.
  STEP_CLIENT = 3,
};

// Pass results: bit 0 a job finished, bit 1 run again soon.
enum : uint32_t {
  PASS_END = 0,
  PASS_BUSY = 2,
  // Both bits: a job left the list, and another may be ready behind it.
  PASS_REMOVED = 3,
};

// One file on its way into the archive. Its memory comes from MEM_ALLOC with placement new, so
// RemoveJob has to run the destructor and free it by hand.
struct FcJob : THashKeyVal {  // m_value: the file id, 0 for markers and cursors
  THashLink hashLink;
  TLink<FcJob> workLink;
  uint32_t baseId = 0;
  uint32_t priority = 0;
  uint32_t list = 0;  // LIST_CLIENT or LIST_BG
  bool cursor = false;
  // The version the download is a delta against, 0 for none. Its content is read under this id
  // with FC_ARCHIVE_SAVED_ID added.
  uint32_t deltaId = 0;
  uint32_t deltaFileOpened = 0;
  uint32_t savedFileOpened = 0;
  // The bytes are in the file's saved stream. This stays set after loading them, so Save then just
  // frees the memory copy.
  bool savedDataOnDisk = false;
  uint32_t checkValue = 0;
  uint32_t outputBytes = 0;
  // 0 means data holds the plain content and must not be decompressed.
  uint32_t compressedBytes = 0;
  // The expander's state between slices. It must be null again before the job is removed.
  void *incrementalBloat = nullptr;
  // Owned by the job and released with MemFree.
  uint8_t *data = nullptr;
  uint32_t bloatFlags = BLOAT_FLAGS_UNKNOWN;
  // The step found the file damaged and deleted it: the pass asks for it
  // again once the job is settled.
  bool refetch = false;
  // Set while a pass steps the job with the lock let go: the step owns the
  // fields above until it is over.
  bool stepping = false;

  uint32_t FileId() const { return m_value; }
};

struct FcArchiveGlobals {
  CArchiveFile *archive = nullptr;
  ExeTimer *timer = nullptr;
  // Held by the timer and by FcArchivePollClient during their passes, so that those two do not
  // overlap; the one that comes second gives up at once.
  std::atomic<uint32_t> passFlag{0};
  // Jobs below this priority are left alone by normal passes, and their bytes go to disk on
  // arrival.
  uint32_t limit = 0;
  bool throttle = false;
  PropContext *clientContext = nullptr;
  bool ready = false;
  THashTable<FcJob, THashKeyVal> pending;
  TList<FcJob> lists[LISTS];
  // Fixed nodes that end each priority's stretch of a list. A job is added by linking it before
  // its priority's marker.
  FcJob markers[LISTS][FC_ARCHIVE_PRIORITIES];
  FcArchiveHooks hooks = {};
};

FcArchiveGlobals &G() {
  static FcArchiveGlobals *globals = new FcArchiveGlobals;  // lives for the process
  return *globals;
}

void Prepare() {
  FcArchiveGlobals &g = G();
  if (g.ready)
    return;
  // A throwaway job on which the offsets of the two links are measured for the containers.
  FcJob probe;
  g.pending.SetLinkOffset((uint32_t)((char *)&probe.hashLink - (char *)&probe), PENDING_SLOTS);
  for (TList<FcJob> &list : g.lists)
    list.SetLinkOffset((int32_t)((char *)&probe.workLink - (char *)&probe));
  // Each list reads: priority 2, marker 2, priority 1, marker 1, priority 0, marker 0.
  for (uint32_t l = 0; l < LISTS; ++l) {
    for (uint32_t p = FC_ARCHIVE_PRIORITIES; p--;) {
      g.markers[l][p].priority = p;
      g.lists[l].Link(&g.markers[l][p], LIST_LINK_BEFORE, nullptr);
    }
  }
  g.ready = true;
}

bool IsMarkerOrCursor(const FcJob *job) { return job->FileId() == 0; }

// ---- Archive helpers --------------------------------------------------------

// Moves an id to its saved name: the saved name replaces any stale one.
void MoveToSaved(CArchiveFile *archive, uint32_t id) {
  uint32_t saved = id | FC_ARCHIVE_SAVED_ID;
  ExeArchiveDelete(archive, saved);
  if (!ExeArchiveLink(archive, saved, id))
    LogMsg(2, u"FileCli: cannot keep %#x as the saved version", id);
  ExeArchiveDelete(archive, id);
}

// The delta id names the open stream, so this must run before deltaId is changed or cleared.
void CloseDelta(CArchiveFile *archive, FcJob *job) {
  if (job->deltaFileOpened)
    ExeArchiveStreamClose(archive, job->deltaId | FC_ARCHIVE_SAVED_ID, 0, &job->deltaFileOpened);
}

void CloseSaved(CArchiveFile *archive, FcJob *job) {
  if (job->savedFileOpened)
    ExeArchiveStreamClose(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED, &job->savedFileOpened);
}

void FreeData(FcJob *job) {
  MemFree(job->data);
  job->data = nullptr;
}

void Refetch(uint32_t fileId, uint32_t baseId) {
  // The request layer takes its own lock, which comes before this one.
  FcLockAssertNotHeld(FC_LOCK_ARCHIVE_WORK);
  if (G().hooks.refetch)
    G().hooks.refetch(fileId, baseId);
}

// ---- Records and lists (lock held) ------------------------------------------

void LinkAtPriority(uint32_t list, FcJob *job) {
  job->list = list;
  G().lists[list].Link(job, LIST_LINK_BEFORE, &G().markers[list][job->priority]);
}

// The markers stay in the lists for good, so an empty head would be no test.
bool HasJobs(uint32_t list) {
  for (FcJob *j = G().lists[list].Head(); j; j = G().lists[list].Next(j)) {
    if (!IsMarkerOrCursor(j))
      return true;
  }
  return false;
}

void RemoveJob(FcJob *job) {
  FcArchiveGlobals &g = G();
  CloseDelta(g.archive, job);
  CloseSaved(g.archive, job);
  FreeData(job);
  ASSERT(!job->incrementalBloat);
  // The job leaves both the list and the table before its memory goes, so neither keeps a pointer
  // to it.
  job->workLink.RemoveFromRing();
  job->workLink.Reset((unsigned_ptr)job);
  g.pending.Unlink(job);
  job->~FcJob();
  MemFree(job);
}

// Raises a job and everything it depends on to priority p.
bool Raise(FcJob *job, uint32_t p) {
  if (job->priority >= p)
    return false;
  TArray<FcDepPair> items;
  items.Add({job->FileId(), job->baseId});
  FcDepScratch *scratch = nullptr;
  // Extends the list from this file to those it depends on, so that they are written no later in
  // priority than the file itself.
  FcDepOrder(&items, &scratch, false);
  FcDepFreeScratch(&scratch);
  // The job itself is raised even when the table no longer lists it.
  items.Add({job->FileId(), job->baseId});
  bool changed = false;
  for (uint32_t i = 0; i < items.Count(); ++i) {
    if (!items[i].fileId)
      continue;
    FcJob *other = G().pending.Find(THashKeyVal(items[i].fileId));
    // Also skips the job's second entry when the table did list it, as it has the new priority by
    // then.
    if (!other || other->priority >= p)
      continue;
    other->priority = p;
    LinkAtPriority(other->list, other);
    changed = true;
  }
  return changed;
}

void Wake() {
  if (G().timer)
    ExeTimerSet(G().timer, 0, EXE_TIMER_EARLIER_ONLY);
}

// ---- Saved download ---------------------------------------------------------

void Save(FcJob *job) {
  CArchiveFile *archive = G().archive;
  if (!job->data)
    return;
  if (!job->savedDataOnDisk) {
    uint32_t n = job->compressedBytes ? job->compressedBytes : job->outputBytes;
    // Rounds up to a multiple of four so that the trailer is aligned. Ten bytes are padded to 12
    // and make 24 in total, with the trailer words at 12, 16 and 20.
    uint32_t padded = (n + 3) & ~3u;
    uint32_t total = padded + SAVED_TRAILER_BYTES;
    uint8_t *buffer = (uint8_t *)MEM_ALLOC(total, MEM_FLAG_ZERO);
    memcpy(buffer, job->data, n);
    BytePutLe32(buffer + total - 12, job->checkValue);
    BytePutLe32(buffer + total - 8, job->outputBytes);
    BytePutLe32(buffer + total - 4, job->compressedBytes);
    CloseSaved(archive, job);
    uint32_t opened = 0;
    if (ExeArchiveStreamOpen(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED, FILE_OPEN_WRITE, &opened)) {
      ExeArchiveStreamWrite(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED, buffer, total,
                            ARCHIVE_WRITE_UNCOMPRESSED, &opened);
      ExeArchiveStreamClose(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED, &opened);
      job->savedDataOnDisk = true;
    }
    MemFree(buffer);
  }
  FreeData(job);
}

// Reads the saved download back; false when it is damaged.
bool LoadSaved(FcJob *job, const uint8_t *p, uint32_t size) {
  // Must come before the reads at the end of the buffer and keeps the subtraction below from
  // wrapping.
  if (size <= SAVED_TRAILER_BYTES)
    return false;
  uint32_t checkValue = ByteGetLe32(p + size - 12);
  uint32_t outputBytes = ByteGetLe32(p + size - 8);
  uint32_t compressedBytes = ByteGetLe32(p + size - 4);
  // The number of bytes actually stored, without padding. With a 24-byte stream it may be at most
  // 12; zero is refused.
  uint32_t e = compressedBytes ? compressedBytes : outputBytes;
  if (!e || e > size - SAVED_TRAILER_BYTES || outputBytes > SAVED_OUTPUT_MAX)
    return false;
  job->checkValue = checkValue;
  job->outputBytes = outputBytes;
  job->compressedBytes = compressedBytes;
  job->data = (uint8_t *)MEM_DUP(p, e, 0);
  return true;
}

// ---- Decompress and write (no lock held) --------------------------------------

uint32_t FileCheckValue(uint32_t fileId, const void *data, uint32_t bytes) {
  uint8_t id[4];
  BytePutLe32(id, fileId);
  return Crc32(Crc32(0, data, bytes), id, 4);
}

struct PairLess {
  bool operator()(const FcDepPair &a, const FcDepPair &b) const { return a.baseId < b.baseId; }
};

// A new dependency table that came as a delta: content the old table listed
// and the new one does not is deleted.
void TableDifference(const void *oldData, uint32_t oldBytes, const void *newData,
                     uint32_t newBytes) {
  CArchiveFile *archive = G().archive;
  TArray<FcDepPair> before, after;
  FcDepReadPairs(oldBytes, oldData, &before);
  FcDepReadPairs(newBytes, newData, &after);
  std::sort(before.Ptr(), before.Term(), PairLess());
  std::sort(after.Ptr(), after.Term(), PairLess());
  // Both lists are sorted by base id, so one forward walk is enough. With old bases 10, 20, 30 and
  // new ones 10, 30, the walk stands at 30 when 20 is looked up, finds no match and deletes the
  // content of 20. A base that merely got a new file id is kept.
  const FcDepPair *a = after.Ptr(), *aEnd = after.Term();
  for (const FcDepPair *b = before.Ptr(); b != before.Term(); ++b) {
    while (a != aEnd && a->baseId < b->baseId)
      ++a;
    if (a != aEnd && a->baseId == b->baseId)
      continue;
    // Content can be reached by file id and base id, each plain or saved, and all four names have
    // to go.
    for (uint32_t id : {b->fileId, b->baseId, b->fileId | FC_ARCHIVE_SAVED_ID,
                        b->baseId | FC_ARCHIVE_SAVED_ID})
      ExeArchiveDelete(archive, id);
  }
}

// Replaces the job's compressed bytes with the checked plain content. On failure the job is left
// without data and marked for another request.
bool Decompress(FcJob *job) {
  CArchiveFile *archive = G().archive;
  uint8_t *output = (uint8_t *)MEM_ALLOC(job->outputBytes ? job->outputBytes : 1, 0);
  const void *base = nullptr;
  uint32_t baseBytes = 0;
  if (job->deltaFileOpened)
    base = ExeArchiveStreamLock(archive, job->deltaId | FC_ARCHIVE_SAVED_ID, 0, &baseBytes);
  // The order matters: the size limit is tested before anything is unpacked, and the check value
  // is computed only over output that was fully produced.
  bool ok = job->outputBytes <= SAVED_OUTPUT_MAX &&
            CmpDecompress(output, job->outputBytes, job->data, job->compressedBytes, base,
                          baseBytes) &&
            FileCheckValue(job->FileId(), output, job->outputBytes) == job->checkValue;
  // Needs the old table's bytes, so it runs before the base is unlocked.
  if (ok && base &&
      (job->baseId == FC_BASE_ID_TABLE || job->baseId == FC_BASE_ID_TABLE_ALT))
    TableDifference(base, baseBytes, output, job->outputBytes);
  if (base)
    ExeFileUnlock(base);
  CloseDelta(archive, job);
  job->deltaId = 0;
  FreeData(job);
  if (!ok) {
    LogMsg(2, u"FileCli: file %#x is damaged", job->FileId());
    MemFree(output);
    // The id is deleted and the flag cleared so that the request layer finds the file missing and
    // the job ready for new bytes.
    job->savedDataOnDisk = false;
    ExeArchiveDelete(archive, job->FileId());
    job->refetch = true;
    return false;
  }
  job->data = output;
  // Marks the data as plain. A later step of the same job, after a wait or another slice, then
  // skips decompression.
  job->compressedBytes = 0;
  return true;
}

// True when written; false while slices remain or when the expansion failed.
bool Write(FcJob *job, bool throttled, bool flush) {
  CArchiveFile *archive = G().archive;
  uint32_t fileId = job->FileId();
  // Done once, before the first slice. Old content under this id and any open streams are out of
  // the way before the new file is produced.
  if (!job->incrementalBloat) {
    CloseDelta(archive, job);
    job->deltaId = 0;
    job->savedDataOnDisk = false;
    CloseSaved(archive, job);
    ExeArchiveDelete(archive, fileId);
  }
  TArray<uint8_t> output;
  bool failed = false;
  // Slices are used while throttled. An expansion already begun must go on getting its state even
  // after throttling has ended.
  bool slices = throttled || job->incrementalBloat;
  for (;;) {
    DnBloat(fileId, job->outputBytes, job->data, &failed, &output,
            slices ? &job->incrementalBloat : nullptr);
    // A flush cannot come back later, so it repeats the call until the expander is done.
    if (!job->incrementalBloat || !flush)
      break;
  }
  if (job->incrementalBloat)
    return false;
  if (failed) {
    LogMsg(2, u"FileCli: file %#x could not be expanded", fileId);
    // With the data gone the job waits for a fresh download. The caller turns the false result
    // into STEP_BUSY, which Pass accepts together with refetch.
    FreeData(job);
    job->savedDataOnDisk = false;
    job->refetch = true;
    return false;
  }
  // Empty output means that the downloaded bytes themselves are the content.
  const void *content = output.Count() ? (const void *)output.Ptr() : job->data;
  uint32_t bytes = output.Count() ? output.Count() : job->outputBytes;
  uint32_t opened = 0;
  if (ExeArchiveStreamOpen(archive, fileId, 0, FILE_OPEN_WRITE, &opened)) {
    ExeArchiveStreamWrite(archive, fileId, 0, content, bytes, 0, &opened);
    ExeArchiveStreamClose(archive, fileId, 0, &opened);
  }
  // The saved previous version has served as the delta base: it goes.
  uint32_t lo, hi;
  while (ExeArchiveGetIdRange(archive, job->baseId | FC_ARCHIVE_SAVED_ID, &lo, &hi) && hi > fileId) {
    // Leaving on a failed delete keeps the loop from finding the same id forever.
    if (!ExeArchiveDelete(archive, hi))
      break;
  }
  if (fileId != job->baseId && !ExeArchiveLink(archive, job->baseId, fileId)) {
    // A base id left on other content must not keep the new file from it.
    ExeArchiveDelete(archive, job->baseId);
    if (!ExeArchiveLink(archive, job->baseId, fileId))
      LogMsg(2, u"FileCli: cannot link %#x to %#x", job->baseId, fileId);
  }
  if ((job->baseId == FC_BASE_ID_TABLE || job->baseId == FC_BASE_ID_TABLE_ALT) &&
      G().hooks.tableWritten) {
    if (output.Count())
      LogMsg(2, u"FileCli: table %#x was expanded", fileId);
    // The hook gets the table as downloaded, not the expanded output, so the data may be freed
    // only afterwards.
    G().hooks.tableWritten(fileId, job->baseId, job->outputBytes, job->data);
  }
  FreeData(job);
  return true;
}

// Takes one job as far as it can go now: load, decompress, choose the context, write. It runs
// without the lock; the stepping flag keeps other callers away from the job's fields meanwhile.
uint32_t Step(FcJob *job, bool throttled, bool flush) {
  CArchiveFile *archive = G().archive;
  // A flush puts unfinished downloads on disk. An expansion already begun is finished instead,
  // because its state cannot be saved and RemoveJob requires it to be null.
  if (flush && !job->incrementalBloat) {
    Save(job);
    return STEP_FINISHED;
  }
  if (job->savedDataOnDisk && !job->data) {
    if (!job->savedFileOpened &&
        !ExeArchiveStreamOpen(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED, FILE_OPEN_READ,
                              &job->savedFileOpened)) {
      job->savedDataOnDisk = false;
      return STEP_WAITING;
    }
    // The read goes on in the background; the stream stays open in the job and is looked at again
    // in the next pass.
    if (!ExeArchiveStreamIsReadComplete(archive, job->FileId(), FC_ARCHIVE_STREAM_SAVED))
      return STEP_BUSY;
    uint32_t size = 0;
    const uint8_t *p = (const uint8_t *)ExeArchiveStreamLock(archive, job->FileId(),
                                                             FC_ARCHIVE_STREAM_SAVED, &size);
    bool loaded = p && LoadSaved(job, p, size);
    if (p)
      ExeFileUnlock(p);
    CloseSaved(archive, job);
    if (!loaded) {
      LogMsg(2, u"FileCli: saved download %#x is damaged", job->FileId());
      job->savedDataOnDisk = false;
      ExeArchiveDelete(archive, job->FileId());
      job->refetch = true;
      return STEP_WAITING;
    }
  }
  if (job->data && job->compressedBytes) {
    // The base may have vanished since the job was made. Decompression is then tried without one,
    // and the check value decides whether the result is right.
    if (job->deltaId && !job->deltaFileOpened &&
        !ExeArchiveStreamOpen(archive, job->deltaId | FC_ARCHIVE_SAVED_ID, 0, FILE_OPEN_READ,
                              &job->deltaFileOpened))
      job->deltaId = 0;
    if (job->deltaFileOpened &&
        !ExeArchiveStreamIsReadComplete(archive, job->deltaId | FC_ARCHIVE_SAVED_ID, 0))
      return STEP_BUSY;
    if (!Decompress(job))
      return STEP_WAITING;
  }
  if (!job->data)
    return STEP_WAITING;
  // Only now are the plain leading bytes available to tell the file's type from. The answer is
  // kept, and Pass also uses it to hold such jobs back.
  if (job->bloatFlags == BLOAT_FLAGS_UNKNOWN)
    job->bloatFlags = DnGetBloatFlags(job->outputBytes, job->data);
  if (job->bloatFlags & DN_BLOAT_CLIENT_CONTEXT) {
    // Without a client nobody can expand the file now. It is saved, and FcArchiveCheckFile picks
    // the saved stream up when the file is next asked for.
    if (!G().clientContext) {
      Save(job);
      return STEP_FINISHED;
    }
    if (PropContextGet() != G().clientContext)
      return STEP_CLIENT;
  }
  // The job keeps its data and goes on once throttling ends.
  if (throttled && (job->bloatFlags & DN_BLOAT_NOT_THROTTLED))
    return STEP_WAITING;
  return Write(job, throttled, flush) ? STEP_FINISHED : STEP_BUSY;
}

// One pass over a list. Lock held; released around each step, with a
// cursor node keeping the place, and to ask again for a damaged file.
uint32_t Pass(uint32_t l, bool flush) {
  FcArchiveGlobals &g = G();
  TList<FcJob> &list = g.lists[l];
  FcJob cursor;
  cursor.cursor = true;
  list.Link(&cursor, LIST_LINK_AFTER, nullptr);  // first
  uint32_t result = PASS_END;
  uint32_t refetchId = 0, refetchBaseId = 0;
  for (FcJob *job = list.Next(&cursor); job; job = list.Next(&cursor)) {
    // The cursor moves past the job before the lock is let go. Jobs may be added or raised during
    // the step, and the place in the list must not depend on where this job ends up.
    list.Link(&cursor, LIST_LINK_AFTER, job);
    if (IsMarkerOrCursor(job))
      continue;
    // The list runs from high to low priority, so the first job below the limit ends the pass:
    // with limit 1 it stops at the first job of priority 0.
    if (!flush && ((g.throttle && job->bloatFlags != BLOAT_FLAGS_UNKNOWN &&
                    (job->bloatFlags & DN_BLOAT_NOT_THROTTLED)) ||
                   job->priority < g.limit))
      break;
    bool throttled = g.throttle && !flush;
    uint32_t state;
    if (!flush && !job->data && !job->savedDataOnDisk) {
      // Nothing to do until its bytes come: decided here, with the lock.
      state = STEP_WAITING;
    } else {
      // While this is set, FcArchiveFileArrived drops bytes for the job and FcArchiveCheckFile
      // reports it as pending.
      job->stepping = true;
      FcLockLeave(FC_LOCK_ARCHIVE_WORK);
      state = Step(job, throttled, flush);
      FcLockEnter(FC_LOCK_ARCHIVE_WORK);
      job->stepping = false;
      if (job->refetch) {
        // A step that finds damage ends the pass.
        ASSERT(state == STEP_WAITING || state == STEP_BUSY);
        job->refetch = false;
        // Copied out because a flush may remove the job before the request is made.
        refetchId = job->FileId();
        refetchBaseId = job->baseId;
      }
    }
    // A waiting job blocks those behind it, which keeps writes in list order. During a flush it is
    // removed, since its bytes will not be waited for.
    if (state == STEP_WAITING) {
      if (flush) {
        RemoveJob(job);
        result = PASS_REMOVED;
      }
      break;
    }
    if (state == STEP_FINISHED) {
      RemoveJob(job);
      result = PASS_REMOVED;
      break;
    }
    if (state == STEP_BUSY) {
      result = PASS_BUSY;
      break;
    }
    ASSERT_MSG(state == STEP_CLIENT && l == LIST_BG, "No valid case for switch variable 'state'");
    // The job goes to the client's list and this pass carries on with the next one.
    LinkAtPriority(LIST_CLIENT, job);
  }
  // The cursor is a local object and has to leave the list before the function returns.
  list.Unlink(&cursor);
  // The request layer checks the file at once: only now does the job read
  // as waiting for it and take the new bytes.
  if (refetchId) {
    FcLockLeave(FC_LOCK_ARCHIVE_WORK);
    Refetch(refetchId, refetchBaseId);
    FcLockEnter(FC_LOCK_ARCHIVE_WORK);
  }
  return result;
}

int32_t BackgroundTimer(void *) {
  FcArchiveGlobals &g = G();
  // A client pass is running: try again shortly and do not wait for it here.
  if (g.passFlag.exchange(1))
    return 1;
  int32_t delay;
  uint32_t result;
  {
    CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
    result = g.archive ? Pass(LIST_BG, false) : PASS_END;
    // Results 2 and 3 ask for another run, at once or slightly later while throttled. With -1
    // nothing is scheduled until Wake sets the timer.
    delay = (result & 2) ? (g.throttle ? 1 : 0) : -1;
  }
  FcLockAssertNotHeld(FC_LOCK_ARCHIVE_WORK);
  // Called without the lock but with passFlag still set, so a client poll made during the hook
  // does nothing.
  if (g.hooks.update)
    g.hooks.update(result & 1);
  g.passFlag.store(0);
  return delay;
}

void QuitHandler(const EventRecord *, const void *) { FcArchiveQuit(); }

}  // namespace

void FcArchiveSetHooks(const FcArchiveHooks *hooks) {
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  G().hooks = hooks ? *hooks : FcArchiveHooks{};
}

void FcArchiveStart(CArchiveFile *archive, PropContext *timerContext) {
  ASSERT(archive);
  {
    CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
    Prepare();
    ASSERT(!G().archive);
    // Set before the timer exists, so that its first callback already finds an archive.
    G().archive = archive;
  }
  ExeTimerCreate(&G().timer, BackgroundTimer, 0, nullptr, timerContext);
}

// To be called from the client's own context, which is recorded as the one where client-only files
// are expanded.
void FcArchiveRegisterQuit() {
  {
    CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
    G().clientContext = PropContextGet();
  }
  // Only a context's own thread has an active event context to ask.
  if (PropContextGet() && EventContextGetActive())
    EventHandlerRegister(EVENT_QUIT, QuitHandler, 0);
}

// Empties the client list, finishing expansions that have begun and saving the rest. It belongs on
// the client context, since a begun expansion can go on only there. Clearing the context
// afterwards makes later client-only files go to disk.
void FcArchiveQuit() {
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  // A busy job (its saved stream still being read) is simply tried again.
  while (G().archive && HasJobs(LIST_CLIENT))
    Pass(LIST_CLIENT, true);
  G().clientContext = nullptr;
}

void FcArchiveStop() {
  FcArchiveGlobals &g = G();
  ASSERT_MSG(!g.clientContext, "The file client's quit handler has not run");
  if (g.timer) {
    // Destroyed before the lock is taken, because the timer's callback takes that lock itself.
    ExeTimerDestroy(g.timer, true);
    g.timer = nullptr;
  }
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  if (!g.archive)
    return;
  for (uint32_t l : {(uint32_t)LIST_BG, (uint32_t)LIST_CLIENT}) {
    // A flush pass settles one job at most, so the list is checked again after each.
    while (HasJobs(l))
      Pass(l, true);
  }
  ASSERT(!g.pending.Head());
  g.archive = nullptr;
}

// Tells the request layer what to do about a file: present means nothing, pending means its bytes
// are already here, otherwise it is to be requested, as a delta against deltaId if that is not 0.
// Unless the file is present, a job exists afterwards.
void FcArchiveCheckFile(uint32_t priority, uint32_t fileId, uint32_t baseId, bool *present,
                        uint32_t *deltaId, bool *pending) {
  ASSERT(priority < FC_ARCHIVE_PRIORITIES);
  ASSERT((int32_t)fileId > 0 && (int32_t)baseId > 0);
  *present = false;
  *deltaId = 0;
  *pending = false;
  FcArchiveGlobals &g = G();
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  if (!g.archive)
    return;
  if (FcJob *job = g.pending.Find(THashKeyVal(fileId))) {
    if (Raise(job, priority))
      Wake();
    // A job being stepped has its bytes: no delta is asked for then.
    if (job->stepping) {
      *pending = true;
      return;
    }
    *deltaId = job->deltaId;
    *pending = job->data || job->savedDataOnDisk;
    return;
  }
  CArchiveFile *archive = g.archive;
  uint32_t lo, hi;
  // Present means that base id and file id are the lowest and highest names of the same content. A
  // file whose base link is missing or points elsewhere does not count.
  if (ExeArchiveExists(archive, fileId, 0) && ExeArchiveGetIdRange(archive, fileId, &lo, &hi) &&
      lo == baseId && hi == fileId) {
    *present = true;
    return;
  }
  // The previous version under the base id, or under its saved name,
  // becomes the delta base; ids that do not belong to it are cleared.
  uint32_t look = baseId;
  uint32_t delta = 0;
  // Each round makes one change and looks again. With base 100, old version 120 and new file 140,
  // the first round moves 100 and 120 to their saved names, the next finds nothing under 100 and
  // turns to its saved name, and the last takes 120 as delta. The bound ends the loop should the
  // archive refuse a change.
  for (uint32_t guard = 0; guard < 64; ++guard) {
    if (!ExeArchiveGetIdRange(archive, look, &lo, &hi)) {
      if (look == baseId) {
        look = baseId | FC_ARCHIVE_SAVED_ID;
        continue;
      }
      break;
    }
    // Compared without the saved bit, since either name may turn up. Ids outside the range from
    // base id to file id belong to something else.
    if ((lo & ~FC_ARCHIVE_SAVED_ID) < baseId) {
      ExeArchiveDelete(archive, lo);
      continue;
    }
    if ((hi & ~FC_ARCHIVE_SAVED_ID) > fileId) {
      ExeArchiveDelete(archive, hi);
      continue;
    }
    bool moved = false;
    if (lo != fileId && !(lo & FC_ARCHIVE_SAVED_ID)) {
      MoveToSaved(archive, lo);
      moved = true;
    }
    if (hi != lo && hi != fileId && !(hi & FC_ARCHIVE_SAVED_ID)) {
      MoveToSaved(archive, hi);
      moved = true;
    }
    if (moved)
      continue;
    // The content already carries the new file's id, so it is no earlier version to build on.
    if (hi == fileId)
      break;
    if (!ExeArchiveExists(archive, hi, 0)) {
      ExeArchiveDelete(archive, hi);
      continue;
    }
    // A delta base must be older than the file. If the highest id is the file's own saved name,
    // the lowest is tried instead.
    if ((hi & ~FC_ARCHIVE_SAVED_ID) < fileId)
      delta = hi & ~FC_ARCHIVE_SAVED_ID;
    else if ((lo & ~FC_ARCHIVE_SAVED_ID) < fileId)
      delta = lo & ~FC_ARCHIVE_SAVED_ID;
    break;
  }
  FcJob *job = new (MEM_ALLOC(sizeof(FcJob), 0)) FcJob;
  job->m_value = fileId;
  job->baseId = baseId;
  job->priority = priority;
  job->deltaId = delta;
  g.pending.HashAdd(job, job->GetHash());
  // New jobs start on the background list; a pass moves them to the client's if the content
  // demands it.
  LinkAtPriority(LIST_BG, job);
  // Bytes saved by an earlier job are used again, with no new download.
  job->savedDataOnDisk = ExeArchiveExists(archive, fileId, FC_ARCHIVE_STREAM_SAVED);
  *deltaId = delta;
  if (job->savedDataOnDisk) {
    *pending = true;
    if (priority >= g.limit)
      Wake();
  }
}

// Takes ownership of data: it is freed here if unwanted and otherwise belongs to the job.
void FcArchiveFileArrived(uint32_t fileId, uint32_t deltaId, uint32_t checkValue,
                          uint32_t outputBytes, uint32_t compressedBytes, void *data) {
  FcArchiveGlobals &g = G();
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  FcJob *job = g.archive ? g.pending.Find(THashKeyVal(fileId)) : nullptr;
  // A file sent twice, or one no job waits for, is dropped. A job being
  // stepped already has its bytes.
  if (!job || job->stepping || job->data || job->savedDataOnDisk || job->savedFileOpened ||
      job->incrementalBloat) {
    if (g.archive)
      LogMsg(2, u"FileCli: file %#x was not expected", fileId);
    MemFree(data);
    return;
  }
  // The sender may have used another base than the one offered. The old stream is closed first,
  // while deltaId still names it.
  if (deltaId != job->deltaId) {
    CloseDelta(g.archive, job);
    job->deltaId = deltaId;
  }
  // Opened on arrival, so that the read can proceed before a step needs the base.
  if (job->deltaId && !job->deltaFileOpened &&
      !ExeArchiveStreamOpen(g.archive, job->deltaId | FC_ARCHIVE_SAVED_ID, 0, FILE_OPEN_READ,
                            &job->deltaFileOpened))
    job->deltaId = 0;
  job->checkValue = checkValue;
  job->outputBytes = outputBytes;
  job->compressedBytes = compressedBytes;
  job->data = (uint8_t *)data;
  // Below the limit no pass would take the job soon, so its bytes are not kept in memory.
  if (job->priority < g.limit)
    Save(job);
  else
    Wake();
}

void FcArchiveSetMode(uint32_t limit, bool throttle) {
  ASSERT(limit <= FC_ARCHIVE_LIMIT_ALL);
  {
    CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
    G().limit = limit;
    G().throttle = throttle;
  }
  // Jobs held back by the old mode may be allowed now, and nothing else would start a pass for
  // them.
  Wake();
}

void FcArchiveDemoteAll() {
  FcArchiveGlobals &g = G();
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  if (!g.ready)
    return;
  for (uint32_t l = 0; l < LISTS; ++l) {
    for (FcJob *j = g.lists[l].Head(); j; j = g.lists[l].Next(j)) {
      if (!IsMarkerOrCursor(j))
        j->priority = 0;
    }
    // Moving two markers to the front re-sorts the whole list: it then reads marker 2, marker 1,
    // all jobs, marker 0. The jobs thus lie in the stretch of priority 0 and keep their order.
    g.lists[l].Link(&g.markers[l][1], LIST_LINK_BEFORE, g.lists[l].Head());
    g.lists[l].Link(&g.markers[l][2], LIST_LINK_BEFORE, g.lists[l].Head());
  }
}

// Runs one pass on the client's list, and only when called from the client context. True means a
// job was finished or removed.
bool FcArchivePollClient() {
  FcArchiveGlobals &g = G();
  if (PropContextGet() != g.clientContext || g.passFlag.exchange(1))
    return false;
  uint32_t result;
  {
    CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
    result = g.archive ? Pass(LIST_CLIENT, false) : PASS_END;
  }
  g.passFlag.store(0);
  return result & 1;
}

// Renames content that the dependency tables no longer call current to its saved names, where it
// can serve as a delta base. If a table lists file 140 for base 100 and the archive holds 100 to
// 120, both ids are moved.
void FcArchiveCleanUp() {
  FcArchiveGlobals &g = G();
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  CArchiveFile *archive = g.archive;
  if (!archive)
    return;
  ExeArchiveSetAutoCommit(archive, false);
  TArray<FcDepPair> table;
  FcDepAll(&table);
  std::sort(table.Ptr(), table.Term(), PairLess());
  TArray<ArchiveStreamInfo> streams;
  ExeArchiveEnumerate(archive, &streams);
  // Brings the streams of one content next to each other, so comparing with the last id is enough
  // to handle it once.
  std::sort(streams.Ptr(), streams.Term(), [](const ArchiveStreamInfo &a, const ArchiveStreamInfo &b) {
    return a.lowestId < b.lowestId;
  });
  uint32_t last = 0;
  for (uint32_t i = 0; i < streams.Count(); ++i) {
    uint32_t b = streams[i].lowestId, h = streams[i].highestId;
    if (b == last || b <= FC_ARCHIVE_SPECIAL_MAX || (b & FC_ARCHIVE_SAVED_ID))
      continue;
    last = b;
    // The comparison looks at base ids alone, so the file id of 0 in the key plays no part.
    const FcDepPair *entry = std::lower_bound(table.Ptr(), table.Term(), FcDepPair{0, b}, PairLess());
    // Content whose base no table lists is left alone, as is content that is already current.
    if (entry == table.Term() || entry->baseId != b || entry->fileId == h)
      continue;
    MoveToSaved(archive, b);
    if (h != b)
      MoveToSaved(archive, h);
  }
  ExeArchiveSetAutoCommit(archive, true);
}

// Counts the hash table, which holds the jobs of both lists but no markers or cursors.
uint32_t FcArchiveJobCount() {
  CFcLockScope lock(FC_LOCK_ARCHIVE_WORK);
  uint32_t n = 0;
  for (FcJob *j = G().pending.Head(); j; j = G().pending.Next(j))
    ++n;
  return n;
}
