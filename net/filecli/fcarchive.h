// The archive work of the file client: one job per file the client has
// asked about and not yet written. A job decides whether the file is
// present, keeps the previous version as the base of a delta download,
// takes the downloaded bytes (saving them to stream 255 at once when they
// cannot be written yet, so a download survives a restart), decompresses
// and checks them, expands them by type and writes them into the archive.
// Jobs run in priority order on the timer thread; those that must run on
// the client context wait for its poll.
//
// Lock order of the file client (net/filecli/fclock.h): the request and
// connection locks may be held when calling in; the archive work lock is
// taken inside, and the dependency lock inside that. The hooks are called
// with the archive work lock released.
#pragma once

#include <cstdint>

class CArchiveFile;
struct PropContext;

enum : uint32_t {
  FC_ARCHIVE_SAVED_ID = 0x80000000,  // id | this: the saved previous version
  FC_ARCHIVE_STREAM_SAVED = 255,     // a downloaded file not yet written
  FC_ARCHIVE_PRIORITIES = 3,
  FC_ARCHIVE_SPECIAL_MAX = 0x1FFF,   // base ids up to this are left alone
  FC_BASE_ID_TABLE_ALT = 4096,
  FC_BASE_ID_TABLE = 4097,
};

// FcArchiveSetMode's limit: jobs below it are saved, not written.
enum : uint32_t { FC_ARCHIVE_LIMIT_NONE = 0, FC_ARCHIVE_LIMIT_ALL = 3 };

// Calls into the request layer, made without the archive work lock.
struct FcArchiveHooks {
  // A file proved damaged and was deleted: ask for it again. Its job
  // already reads as waiting for the file and takes the new bytes.
  void (*refetch)(uint32_t fileId, uint32_t baseId);
  // A background pass ended; runCompletion when a job finished.
  void (*update)(bool runCompletion);
  // A dependency table (base id 4096 or 4097) was written.
  void (*tableWritten)(uint32_t fileId, uint32_t baseId, uint32_t bytes, const void *data);
};
// Null members ignore the call.
void FcArchiveSetHooks(const FcArchiveHooks *hooks);

// Keeps the archive and starts the background pass on timerContext.
void FcArchiveStart(CArchiveFile *archive, PropContext *timerContext);
// Makes the calling property context the client context and, when an event
// context is active, has its quit event run FcArchiveQuit.
void FcArchiveRegisterQuit();
// The client context's quit: every job of the client list is saved to
// disk or dropped; the client context is forgotten.
void FcArchiveQuit();
// Finishes or saves every job, stops the background pass and forgets the
// archive. The client context must have quit.
void FcArchiveStop();

// Whether the file is needed. present: stream 0 is in the archive under
// (baseId, fileId). deltaId: the file id the server may send it against.
// pending: its bytes are in the archive work (in memory or saved).
// priority below 3, both ids above 0.
void FcArchiveCheckFile(uint32_t priority, uint32_t fileId, uint32_t baseId, bool *present,
                        uint32_t *deltaId, bool *pending);
// Takes the downloaded bytes (compressedBytes from MemAlloc). Bytes for a
// file without a job, or one that already has its bytes, are dropped.
void FcArchiveFileArrived(uint32_t fileId, uint32_t deltaId, uint32_t checkValue,
                          uint32_t outputBytes, uint32_t compressedBytes, void *data);
// Jobs below limit (0 to 3) are only saved; while throttled, maps wait and
// long expansions run in slices.
void FcArchiveSetMode(uint32_t limit, bool throttle);
// Every job to priority 0, keeping their order.
void FcArchiveDemoteAll();
// The client context's pass, on that context only; true when a job
// finished. Does nothing while the background pass runs.
bool FcArchivePollClient();
// After the dependency table loaded: content whose base id the table maps
// to another file id becomes the saved previous version.
void FcArchiveCleanUp();

// How many jobs there are (tests and diagnostics).
uint32_t FcArchiveJobCount();
