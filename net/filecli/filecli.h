// The file client's front: callers ask for archive content by base id, and
// the client turns that into requests to the current file server, keeps at
// most 32 files in flight, tracks what arrived, and reports progress. Every
// request waits for the dependency table, which maps base ids to the file
// ids of their current versions and to the base ids they need.
//
// Lock order of the file client (net/filecli/fclock.h): the request lock is
// the first; every call here takes it, and the calls into the connection
// and archive work layers are made inside it.
#pragma once

#include <cstdint>

class CArchiveFile;

enum EFileCliState : uint32_t {
  FILECLI_STATE_LOOKING_UP = 0,
  FILECLI_STATE_CONNECTING = 1,  // servers known
  FILECLI_STATE_CONNECTED = 2,   // a current server
  FILECLI_STATE_COMPLETE = 3,
  FILECLI_STATE_CONNECT_FAILURE = 4,
};

enum : uint32_t {
  FILECLI_NUM_PRIORITY = 3,
  // FileCliRequest flags.
  FILECLI_REQUEST_PRIORITY_MASK = 0x3,
  FILECLI_REQUEST_NO_EXPAND = 0x20,  // the base ids alone, not what they need
  FILECLI_REQUEST_ALL = 0x40,        // every file of the dependency table
  // FileCliSetMode bits.
  FILECLI_MODE_LIMIT_MASK = 0x3,
  FILECLI_MODE_THROTTLE = 0x40000000,
  FILECLI_MODE_BACKGROUND = 0x80000000,
  // Base ids with a meaning of their own.
  FILECLI_BASE_ID_DEP_TABLE = 4097,
  FILECLI_BASE_ID_PROGRAM = 4102,
  // Files in flight, and the pairs of one request record.
  FILECLI_SENT_MAX = 32,
  FILECLI_SENT_BATCH = 16,
};

struct FileCliProgress {
  uint32_t fileBytesDone;  // of the file now arriving; 0 when none
  uint32_t fileBytes;      // its compressed bytes
  uint32_t downloadIndex;  // requests whose file arrived, was found saved, or was given up
  uint32_t skippedCount;   // ... of those, the ones that never arrived
  uint32_t bloatIndex;     // requests finished and gone
  uint32_t totalFileCount; // requests made for a file
  uint32_t totalBytes;     // file data received since start
  uint32_t notReady;       // 1 while the program file id is unknown or a request awaits the table
};

// ---------------------------------------------------------------------------
// Start and stop (the client's first thread)

// The calling thread's property context becomes the client context (its
// quit saves the downloads that must be written there). Starts the archive
// work on archive and looks for file servers.
void FileCliStart(CArchiveFile *archive, uint32_t hostFlags);
// Stops the connections and timers, saves or finishes every archive job,
// and forgets every task, request and the dependency table.
void FileCliStop();

// ---------------------------------------------------------------------------
// Requests (UI thread and start-up)

// Asks for count base ids (baseIds not null) with FileCliRequest flags; the
// sequence, never 0, names the task within the calling property context.
// When the task completes its sequence is signalled on the event context
// that made it.
uint32_t FileCliRequest(const uint32_t *baseIds, uint32_t count, uint32_t flags);
// Asks for the program file named by the first server's hello, ahead of
// everything else. The program file id must be known.
uint32_t FileCliRequestProgramFile();
// Forgets the calling context's task; once no task is left the server is
// told to drop what it has queued.
void FileCliCancel(uint32_t sequence);

// Sequence 0: complete when no task exists. Another sequence: complete once
// the calling context's task is gone. Otherwise the connection state.
EFileCliState FileCliGetState(uint32_t sequence);
// Complete once the program file id is known (0 until then).
EFileCliState FileCliGetProgramFile(uint32_t *programFileId);
// Complete when the program file id is known and no task or request is left.
EFileCliState FileCliGetProgress(FileCliProgress *progress);
// FILECLI_MODE_* bits: the archive pass's priority limit and throttle, and
// the background window.
void FileCliSetMode(uint32_t bits);
// On the client context: runs its archive pass once, then the scheduler.
// True when a file was finished.
bool FileCliPoll();

// ---------------------------------------------------------------------------
// Seams the lower layers call; FileCliStart installs them. Any thread, no
// file-client lock held.

void FileCliServerReady(uint32_t programFileId, uint32_t depFileId);
void FileCliFlushReply(uint32_t fileId);
// False when no request names the file: the data stays the caller's to free.
// True takes the data.
bool FileCliFileArrived(uint32_t fileId, uint32_t checkValue, uint32_t outputBytes,
                        uint32_t compressedBytes, void *data);
void FileCliRefetch(uint32_t fileId, uint32_t baseId);
void FileCliUpdate(bool runCompletion);
