// The download module: what the rest of the client calls to get content.
// It wraps the file client with request flags, priorities, cancelable
// lists and batching, answers progress queries through its tracker, keeps
// the data archive open for everyone, and runs the start-up update from
// the file servers before the game's own UI exists.
//
// Every call runs on the UI thread (the interactive event context) unless
// its line says otherwise; the module keeps no lock of its own.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"
#include "net/filecli/filecli.h"

class CArchiveFile;

// DnRequestFiles flags.
enum : uint32_t {
  DOWNLOAD_FLAG_CANCELABLE = 0x1,       // kept in the cancelable list
  DOWNLOAD_FLAG_TRACKED = 0x2,          // clears the tracker's no-progress mark
  DOWNLOAD_FLAG_NO_DEPENDENCIES = 0x4,  // the base ids alone
  DOWNLOAD_FLAG_LOW_PRIORITY = 0x8,     // priority 0
  DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10,   // priority 2 (wins over LOW)
  DOWNLOAD_FLAG_ALL_FILES = 0x20,       // every file of the dependency table
  DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000,  // kept in the extra list (wins over CANCELABLE)
};

// Download modes, set by the UI state machine.
enum : uint32_t { DOWNLOAD_MODES = 5 };

// The tracker's phases, for the status text.
enum : uint32_t {
  DOWNLOAD_PHASE_CONNECTING = 0,
  DOWNLOAD_PHASE_DOWNLOADING = 2,
  DOWNLOAD_PHASE_DECOMPRESSING = 3,
  DOWNLOAD_PHASE_LOADING = 4,
  DOWNLOAD_PHASE_FAILED = 5,
};

enum : uint32_t {
  DOWNLOAD_TRACK_STEPS = 4096,         // the tracker's position runs 0 to this
  DOWNLOAD_PROGRAM_FILE_ID = 381256,   // this build's program file
};

// The archive of downloaded content, beside the executable.
#define DOWNLOAD_ARCHIVE_NAME u"Yv"
#define DOWNLOAD_ARCHIVE_EXT u".dat"

// ---------------------------------------------------------------------------
// Requests

// Sequence, 0 (nothing to do, or collected into the batch of a download
// mode) or -1 (cancelable while held: sent when the hold ends).
uint32_t DnRequestFiles(uint32_t count, const uint32_t *baseIds, uint32_t flags);
void DnCancelAll();
void DnSetHold(bool hold);
// Manifests 1 and 2 into the extra list, or manifest 1 alone.
void DnRequestManifests();
void DnRequestManifest();
// Runs proc at once when no download is active; otherwise once the
// download index reaches the file count (whenComplete false) or once
// everything is complete (true). Callbacks run last added first.
void DnCallWhenDone(void (*proc)(), bool whenComplete);
void DnRemoveCallback(void (*proc)());
bool DnIsActive();
void DnSetMode(uint32_t mode);
void DnSetEnabled(bool enabled);
bool DownloadIsEnabled();
// Sends the batch and runs the file client's poll; true when a file was
// finished.
bool DnPoll();

// ---------------------------------------------------------------------------
// Progress

struct DnTrackInfo {
  uint32_t code;      // changes whenever anything shown changes
  uint32_t percent;   // 0 to 100
  uint32_t position;  // 0 to DOWNLOAD_TRACK_STEPS
  uint32_t phase;     // DOWNLOAD_PHASE_*
  uint32_t bytes;     // received since the tracker started
  uint32_t rate;      // bytes per second
  int32_t filesLeft;  // -1 when unknown
};

void DnTrackStart(bool noProgress, bool loadingScreen);
void DnTrackStop();
bool ITrackIsLoadingScreenActive();
// The tracker's answer for a state and progress record the caller has
// read from the file client (the update windows use this).
void DnTrackQuery(EFileCliState state, const FileCliProgress *progress, DnTrackInfo *info);
// Bytes received since the tracker started (0 unless connected).
uint32_t DnTrackGetBytes(EFileCliState state, const FileCliProgress *progress);
// Both poll the file client first and run the end-of-download callbacks
// after.
void DnGetDownloadedBytes(uint32_t *bytes);
void DnGetProgress(uint32_t *code, uint32_t *percent, uint32_t *phase, uint32_t *bytes,
                   uint32_t *rate, int32_t *filesLeft);

// ---------------------------------------------------------------------------
// Start and stop

// Starts the file client on the archive and runs the start-up update flow;
// true when the client may go on. True at once while disabled.
bool DnStart(bool install, bool image, bool updateOrRepair, uint32_t unused, uint32_t hostFlags);
void DnCloseUpdateWindow();
// The files (base ids) the login screen cannot start without; the array
// must outlive the start. Once the start-up content is here, the update
// flow fetches those the archive lacks; when no file server can give them
// it shows its error and the start ends.
void DnSetStartupFiles(const uint32_t *baseIds, uint32_t count);
// Why the last start-up update failed (its error page was confirmed), in
// words for the standard error; null when it did not fail.
const char *DnGetStartFailure();
// First thread, no property context current: closes the update window,
// stops the file client, releases the archive and frees the lists.
void DnStop();

// The start-up update flow; false makes the client quit. The relaunch
// argument goes to the self-patch or install step.
bool DnRunUpdateFlow(bool install, bool image, bool updateOrRepair, uint32_t relaunchArgument);
// Writes the program file from the archive to the installation folder
// (install) or hands it to the self-patch step.
bool DnApplyProgramFile(uint32_t programFileId, uint32_t relaunchArgument);
// The install splash of the installation check: 0 run the installed copy,
// 1 install here, 2 uninstall, 3 window closed.
uint32_t DnRunInstallSplash(const char16_t *installedPath, bool uninstall, uint32_t arg);

// ---------------------------------------------------------------------------
// The data archive (first thread at start-up, no property context current)

// Hands the installer its texts (embedded texts 27 to 41) and the product's
// identifier; once, before the installation check (a second call is the
// installer's assertion failure).
void DnInstallerInitialize();

// Finishes self-patching, checks for another instance and opens the
// archive; false when the client must not go on.
bool DnOpenArchive();
// Counts one more user; opens the archive when open is true and it is not
// open yet (with retries, and the error window after the last).
bool DnAddArchiveUser(bool open);
void DnReleaseArchive();
void DnSetArchiveAutoCommit(bool on);
CArchiveFile *DnGetArchiveInterface();
// The path of the archive: the executable's folder, "Yv.dat".
void DnGetArchivePath(char16_t *path, uint32_t chars);
// Copies the installation discs into the archive; true when done or when
// there is nothing to do.
bool DnInstallFromDiscs();

// ---------------------------------------------------------------------------
// Seams for the layers above, installed at start-up

// The game data tables' download manifests (0 start-up content, 1 and 2
// the game's own): the base ids and their count. Without a procedure every
// manifest is empty.
typedef const uint32_t *(*DnManifestProc)(uint32_t manifest, uint32_t *count);
// Returns the previous proc.
DnManifestProc DnSetManifestProc(DnManifestProc proc);
