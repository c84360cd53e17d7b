// The start-up update: learn which program file is current, replace the
// running program (or install it) when a newer one exists, copy the
// installation discs when asked, then download the start-up content, all
// behind the update window.
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/infolder.h"
#include "base/os/install/ininstall.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/rtl/utf.h"
#include "yv/download/dnstart_internal.h"
#include "yv/download/dnupdate_internal.h"
#include "yv/download/download.h"
#include "yv/download/window/dnwindow.h"

namespace {

// Why a confirmed failure page ends the start, for the standard error.
constexpr const char *FAILURE_CONNECT = "no file server could be reached";
constexpr const char *FAILURE_INSTALL = "the program could not be installed";
constexpr const char *FAILURE_FILES =
    "files it needs are missing from its archive and no file server could provide them";

// The numbers are not the order of the run: PHASE_STARTUP_FILES comes between PHASE_MANIFEST and
// PHASE_DONE. PHASE_PROGRAM_FILE and PHASE_APPLY are passed over when the program is current and
// this is no installation.
enum : uint32_t {
  PHASE_PROGRAM_ID = 0,
  PHASE_PROGRAM_FILE = 1,
  PHASE_APPLY = 2,
  PHASE_DISCS = 3,
  PHASE_MANIFEST = 4,
  PHASE_DONE = 5,
  PHASE_FAILED = 6,
  PHASE_STARTUP_FILES = 7,  // the login screen's files the archive lacks are fetched
};

constexpr EFileCliState NO_STATE = (EFileCliState)0xFFFFFFFF;
constexpr uint32_t FOLDER_CHARS = 260;

// Null while no window is open. The flow starts the tracker when it creates the window, and
// DnCloseUpdateWindow ends both.
CDnWindow *s_dlg;
// This flag, s_image and s_folder are set by DnRunUpdateFlow and read by DnApplyProgram, which
// takes only the file's id as its argument.
bool s_install;
bool s_image;
char16_t s_folder[FOLDER_CHARS];
uint32_t s_buildProgramFileId = DOWNLOAD_PROGRAM_FILE_ID;
DnApplyProc s_applyProc;
const uint32_t *s_startupFiles;
uint32_t s_startupFileCount;
const char *s_startFailure;
uint32_t (*s_clock)() = TimeGetSystemMs;

void TrackQuery(EFileCliState state, const FileCliProgress *progress, DnTrackView *view) {
  DnTrackInfo info;
  DnTrackQuery(state, progress, &info);
  *view = {info.code, info.percent, info.position, info.phase, info.bytes, info.rate, info.filesLeft};
}

bool InstallFolderKnown() {
  char16_t path[MAX_PATH];
  InstallGetPath(MAX_PATH, path);
  return path[0] != 0;
}

bool CreateFolder(const char16_t *folder) {
  return InstallCheckFolder(0, FOLDER_CHARS, folder);
}

// While a newer program waits, its folder must take a file: find out now,
// while the installer can still tell the player what is wrong.
bool ProbeProgramFolder() {
  char16_t program[MAX_PATH], probe[MAX_PATH];
  PathGetProgramPath(program, MAX_PATH);
  if (!program[0])
    return true;
  PathSetExtension(probe, program, u".tmp", MAX_PATH);
  uint32_t error = 0;
  HFile file = FileOpen(probe, FILE_OPEN_WRITE, &error);
  // Only a denied write with InstallCheckAdmin failing as well gives false, which ends the flow.
  // After other errors a second name is tried, and the result is true whatever comes of it.
  if (!file && error == FILE_ERROR_ACCESS_DENIED && !InstallCheckAdmin())
    return false;
  if (!file) {
    char16_t ext[8];
    StrPrintf(ext, 8, u".%03u", 0u);
    PathSetExtension(probe, program, ext, MAX_PATH);
    file = FileOpen(probe, FILE_OPEN_WRITE, &error);
  }
  if (file)
    HandleClose(file);
  return true;
}

// The state of a task, asked again when the overall progress completed in
// between: the two are read under different locks and may pass each other.
EFileCliState TaskState(uint32_t sequence) {
  EFileCliState state = FileCliGetState(sequence);
  FileCliProgress progress;
  if (state < FILECLI_STATE_COMPLETE && FileCliGetProgress(&progress) >= FILECLI_STATE_COMPLETE)
    state = FileCliGetState(sequence);
  return state;
}

// The login screen's files the archive lacks, into missing when given.
uint32_t MissingStartupFiles(TArray<uint32_t> *missing) {
  uint32_t count = 0;
  // With no list set the count is zero, which DnJudgeStartupFiles takes as all files being here.
  for (uint32_t i = 0; i < s_startupFileCount; ++i) {
    if (FileArchiveExists(nullptr, s_startupFiles[i], 0))
      continue;
    ++count;
    if (missing)
      missing->Add(s_startupFiles[i]);
  }
  return count;
}

// A change in one of these counters, up or down, counts as headway and restarts the wait in
// DnJudgeStartupFiles.
bool SameProgress(const FileCliProgress &a, const FileCliProgress &b) {
  return a.fileBytesDone == b.fileBytesDone && a.downloadIndex == b.downloadIndex &&
         a.bloatIndex == b.bloatIndex && a.totalFileCount == b.totalFileCount &&
         a.totalBytes == b.totalBytes && a.notReady == b.notReady;
}

void ShowText(const char16_t *text) {
  char narrow[1024];
  UtfToUtf8(narrow, text, sizeof(narrow));
  DnReportError(narrow);
}

}  // namespace

// Splits the downloaded file into image, build and signature, and hands on the image alone once
// the signature holds. A refusal is kept apart from a failed installation, because the flow can go
// on with the installed program after the first.
DnApplyResult DnApplyProgram(uint32_t programFileId) {
  uint32_t error = 0;
  HFile file = FileOpenId(programFileId, FILE_OPEN_READ, &error);
  // The file must already be in reach: the flow comes here only after the program file's task has
  // completed.
  ASSERT(file);
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
  const uint8_t *signature = nullptr;
  uint32_t imageBytes = 0, build = 0, sigBytes = 0;
  DnApplyResult result = DN_APPLY_REFUSED;
  // A file that cannot be split keeps this value and is refused in the same way as one with a bad
  // signature.
  OsPatchSignatureResult check = OS_PATCH_SIGNATURE_INVALID;
  if (DnSplitSignedProgram(data, bytes, &imageBytes, &build, &signature, &sigBytes))
    check = OsPatchCheckSignature(data, imageBytes, build, signature, sigBytes);
  if (check != OS_PATCH_SIGNATURE_VALID) {
    if (check == OS_PATCH_SIGNATURE_OLDER_BUILD)
      LogMsgA(2, "Program file %u refused: build %u is older than this one", programFileId, build);
    else
      LogMsgA(2, "Program file %u refused: no valid release signature", programFileId);
    ShowText(OsPatchRefusalText(check));
  } else {
    char16_t target[MAX_PATH], combined[MAX_PATH];
    // The target is Yv.exe in s_folder. The window was given the same buffer, so the path is put
    // together only now, when the folder is settled.
    PathCombine(combined, s_folder, u"Yv", MAX_PATH);
    PathSetExtension(target, combined, u".exe", MAX_PATH);
    bool done;
    if (s_applyProc) {
      done = s_applyProc(data, imageBytes, target, s_install);
    } else if (s_install) {
      done = InstallRun(data, imageBytes, target, s_image);
    } else {
      // No result is taken from this call, so DN_APPLY_FAILED can come only from InstallRun or the
      // test's procedure.
      OsPatchApply(data, imageBytes, nullptr, s_image);
      done = true;
    }
    result = done ? DN_APPLY_DONE : DN_APPLY_FAILED;
  }
  // The signature and the image both point into the locked data, so the lock is held until the
  // program has been applied.
  FileUnlock(file, data);
  HandleClose(file);
  return result;
}

const char DN_FILES_UNAVAILABLE_TEXT[] =
    "Unable To Get Files\n\nYolvane is unable to get the game's files: files it needs to start "
    "are missing from its archive, and no file server could provide them. Please verify that "
    "your Internet connection is working, or try again in a few minutes.";

// The caller keeps the watch between calls, since it holds the last state and counters seen and
// the time they last changed.
DnFilesVerdict DnJudgeStartupFiles(DnFilesWatch *watch, uint32_t missing, EFileCliState state,
                                   const FileCliProgress *progress, uint32_t nowMs) {
  // Tested before the state: with every file present, even a failed connection is no reason to
  // stop.
  if (!missing)
    return DN_FILES_HERE;
  // A completed state with files still missing means that waiting longer will not bring them.
  if (state == FILECLI_STATE_CONNECT_FAILURE || state == FILECLI_STATE_COMPLETE)
    return DN_FILES_UNAVAILABLE;
  if (!watch->started || state != watch->state || !SameProgress(*progress, watch->progress)) {
    watch->started = true;
    watch->state = state;
    watch->progress = *progress;
    watch->sinceMs = nowMs;
    return DN_FILES_WAIT;
  }
  // The unsigned difference stays right when the millisecond clock wraps.
  return nowMs - watch->sinceMs >= DN_FILES_NO_HEADWAY_MS ? DN_FILES_UNAVAILABLE : DN_FILES_WAIT;
}

// The file ends in a trailer: the build in 4 bytes, the signature, then the signature's length in
// 4 bytes. In a file of 1,000 bytes with a length of 256, the image is the first 736 bytes, the
// build is at 736, the signature at 740 and the length at 996. On false the outputs are left as
// they were.
bool DnSplitSignedProgram(const uint8_t *data, uint32_t bytes, uint32_t *imageBytes,
                          uint32_t *build, const uint8_t **signature, uint32_t *sigBytes) {
  // Also keeps the subtractions below from wrapping.
  if (bytes < 8)
    return false;
  uint32_t count = ByteGetLe32(data + bytes - 4);
  if (!count || count > bytes - 8)
    return false;
  *imageBytes = bytes - 8 - count;
  *build = ByteGetLe32(data + *imageBytes);
  *signature = data + *imageBytes + 4;
  *sigBytes = count;
  return true;
}

// Refused and failed both come back as false. The folder and the install and image flags are those
// of the latest DnRunUpdateFlow.
bool DnApplyProgramFile(uint32_t programFileId, uint32_t) {
  return DnApplyProgram(programFileId) == DN_APPLY_DONE;
}

// True only when the start-up files are here and this is no image run; each other way out gives
// false. A pass tests the phases in order, so one that ends can hand over to the next in the same
// pass, and the window is updated after them.
bool DnRunUpdateFlow(bool install, bool image, bool updateOrRepair, uint32_t) {
  s_install = install;
  s_image = image;
  if (install && !InstallCheckAdmin())
    return false;
  InstallGetDefaultFolder(FOLDER_CHARS, s_folder);
  static const DnWindowHooks HOOKS = {TrackQuery, InstallFolderKnown, InstallChooseFolder, CreateFolder};
  DnWindowSetHooks(&HOOKS);

  // Cleared first, so that an earlier run's failure is not reported for this one.
  s_startFailure = nullptr;
  const char *failure = FAILURE_CONNECT;
  uint32_t phase = PHASE_PROGRAM_ID;
  uint32_t programFileId = 0, programTask = 0, manifestTask = 0, filesTask = 0;
  bool manifestAsked = false, filesAsked = false, filesUnavailable = false;
  DnFilesWatch filesWatch;
  EFileCliState state = NO_STATE;
  for (;; IoSleep(10)) {
    if (phase == PHASE_PROGRAM_ID) {
      FileCliPoll();
      state = FileCliGetProgramFile(&programFileId);
      FileCliProgress progress;
      // The same second look as in TaskState, needed here because the program's id is asked for
      // without a task.
      if (state < FILECLI_STATE_COMPLETE && FileCliGetProgress(&progress) >= FILECLI_STATE_COMPLETE)
        state = FileCliGetProgramFile(&programFileId);
      if (state == FILECLI_STATE_CONNECT_FAILURE) {
        phase = PHASE_FAILED;
      } else if (state == FILECLI_STATE_COMPLETE) {
        // Only inequality counts: a lower id is out of date as much as a higher one.
        bool outOfDate = programFileId != s_buildProgramFileId;
        if (outOfDate && !ProbeProgramFolder())
          return false;
        phase = (install || outOfDate) ? PHASE_PROGRAM_FILE : PHASE_DISCS;
      }
    }
    if (phase == PHASE_PROGRAM_FILE) {
      if (!programTask)
        programTask = FileCliRequestProgramFile();
      FileCliPoll();
      state = TaskState(programTask);
      if (state == FILECLI_STATE_COMPLETE)
        phase = PHASE_APPLY;
      else if (state == FILECLI_STATE_CONNECT_FAILURE)
        phase = PHASE_FAILED;
    }
    if (phase == PHASE_DISCS) {
      if (updateOrRepair || install) {
        // The window goes before the discs are copied. With s_dlg null, a new one is created
        // further down in this pass, and the tracker starts again from a fresh baseline.
        DnCloseUpdateWindow();
        if (!DnInstallFromDiscs())
          return false;
      }
      phase = PHASE_MANIFEST;
    }
    if (phase == PHASE_MANIFEST) {
      // A flag of its own is needed because an empty manifest leaves manifestTask at zero, which
      // would look like a request not yet made.
      if (!manifestAsked) {
        manifestAsked = true;
        uint32_t count = 0;
        const uint32_t *baseIds = DnGetManifest(0, &count);
        if (count)
          manifestTask = FileCliRequest(baseIds, count, image ? 0x42 : 2);
      }
      FileCliPoll();
      // An empty manifest has nothing to wait for.
      state = manifestTask ? TaskState(manifestTask) : FILECLI_STATE_COMPLETE;
      if (state == FILECLI_STATE_COMPLETE)
        phase = PHASE_STARTUP_FILES;
      else if (state == FILECLI_STATE_CONNECT_FAILURE)
        phase = PHASE_FAILED;
    }
    // Without the login screen's files, a file client that makes no
    // headway is not waited for without end.
    if ((phase == PHASE_PROGRAM_ID || phase == PHASE_PROGRAM_FILE || phase == PHASE_MANIFEST) &&
        state < FILECLI_STATE_COMPLETE) {
      FileCliProgress progress;
      FileCliGetProgress(&progress);
      if (DnJudgeStartupFiles(&filesWatch, MissingStartupFiles(nullptr), state, &progress,
                              s_clock()) == DN_FILES_UNAVAILABLE)
        filesUnavailable = true;
    }
    if (phase == PHASE_STARTUP_FILES) {
      if (!filesAsked) {
        filesAsked = true;
        // A new watch, so that time spent without headway in the earlier phases does not count
        // against this request.
        filesWatch = DnFilesWatch();
        TArray<uint32_t> missing;
        if (MissingStartupFiles(&missing))
          filesTask = FileCliRequest(missing.Ptr(), missing.Count(), 2);
      }
      FileCliPoll();
      state = filesTask ? TaskState(filesTask) : FILECLI_STATE_COMPLETE;
      FileCliProgress progress;
      FileCliGetProgress(&progress);
      // The archive decides, not the task: the phase ends as soon as no file is missing, and a
      // completed task that left one missing is a failure.
      DnFilesVerdict verdict =
          DnJudgeStartupFiles(&filesWatch, MissingStartupFiles(nullptr), state, &progress, s_clock());
      if (verdict == DN_FILES_HERE)
        phase = PHASE_DONE;
      else if (verdict == DN_FILES_UNAVAILABLE)
        filesUnavailable = true;
    }

    // Comes after the phase steps, so on the first pass, and after the discs, a verdict may be
    // reached before there is a window. That is why filesUnavailable is carried down to the block
    // below.
    if (!s_dlg) {
      s_dlg = DnUpdateWindowCreate(install, s_folder, FOLDER_CHARS);
      DnTrackStart(false, false);
    }
    if (filesUnavailable) {
      filesUnavailable = false;
      LogMsgA(2, "The archive lacks files the login screen needs and no file server gives them");
      DnUpdateWindowShowFailure(s_dlg, DN_FILES_UNAVAILABLE_TEXT);
      // This phase has no step of its own: the loop only keeps the window updated until the player
      // ends it.
      phase = PHASE_FAILED;
      failure = FAILURE_FILES;
    }
    ASSERT(state != NO_STATE);
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    if (!DnUpdateWindowUpdate(s_dlg, state, &progress)) {
      DnCloseUpdateWindow();
      // A failure page confirmed ends the start as a failure; the window
      // closed by the player is a choice.
      if (phase == PHASE_FAILED)
        s_startFailure = failure;
      return false;
    }
    // The program may be ready before the window allows the change; until then each pass comes
    // back here.
    if (phase == PHASE_APPLY && DnUpdateWindowCanApply(s_dlg)) {
      DnApplyResult result = DnApplyProgram(programFileId);
      if (result == DN_APPLY_REFUSED && !install) {
        // Without the release signature the program is not run: the
        // installed one goes on with the content download.
        phase = PHASE_DISCS;
        // The loop's sleep still runs, and the disc phase begins on the next pass.
        continue;
      }
      // Once the new program is in place this one must not go on starting. A refused installation
      // does not leave here but gets the failure page below.
      if (result == DN_APPLY_DONE || !install)
        return false;
      DnUpdateWindowShowInstallFailure(s_dlg);
      phase = PHASE_FAILED;
      failure = FAILURE_INSTALL;
    }
    if (phase == PHASE_DONE) {
      DnWindowRedraw(s_dlg);
      // The window and the tracker stay open on this way out, and the archive's commits stay held
      // until DnCloseUpdateWindow is called.
      return !image;
    }
  }
}

// The pointer is kept, not the ids, so the array must outlive the update flow.
void DnSetStartupFiles(const uint32_t *baseIds, uint32_t count) {
  s_startupFiles = baseIds;
  s_startupFileCount = count;
}

// Null unless the latest flow ended on a failure page; a window the player closed earlier leaves
// it null.
const char *DnGetStartFailure() {
  return s_startFailure;
}

void DnCloseUpdateWindow() {
  // May be called twice. Without a window it returns before DnTrackStop, so tracking started
  // elsewhere keeps its hold on the commits.
  if (!s_dlg)
    return;
  DnWindowDelete(s_dlg);
  s_dlg = nullptr;
  // The tracker started with the window holds the archive's commits.
  DnTrackStop();
}

uint32_t DnRunInstallSplash(const char16_t *installedPath, bool uninstall, uint32_t) {
  int32_t choice = DnSplashWindowRun(installedPath, uninstall, false);
  // A negative choice becomes DN_SPLASH_CLOSED; other values pass through unchanged.
  return choice < 0 ? (uint32_t)DN_SPLASH_CLOSED : (uint32_t)choice;
}

// While set, the procedure takes the place of both InstallRun and OsPatchApply, but the signature
// check still comes first. Null restores them.
void DnSetApplyProcForTest(DnApplyProc proc) {
  s_applyProc = proc;
}

void DnSetProgramFileIdForTest(uint32_t fileId) {
  s_buildProgramFileId = fileId;
}

// Drives only the waiting time given to DnJudgeStartupFiles; the tracker reads the system clock
// itself.
void DnSetUpdateClockForTest(uint32_t (*now)()) {
  s_clock = now ? now : TimeGetSystemMs;
}
