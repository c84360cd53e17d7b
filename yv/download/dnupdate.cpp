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
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "yv/download/dnstart_internal.h"
#include "yv/download/dnupdate_internal.h"
#include "yv/download/download.h"
#include "yv/download/window/dnwindow.h"

namespace {

enum : uint32_t {
  PHASE_PROGRAM_ID = 0,
  PHASE_PROGRAM_FILE = 1,
  PHASE_APPLY = 2,
  PHASE_DISCS = 3,
  PHASE_MANIFEST = 4,
  PHASE_DONE = 5,
  PHASE_FAILED = 6,
};

constexpr EFileCliState NO_STATE = (EFileCliState)0xFFFFFFFF;
constexpr uint32_t FOLDER_CHARS = 260;

CDnWindow *s_dlg;
bool s_install;
bool s_image;
char16_t s_folder[FOLDER_CHARS];
uint32_t s_buildProgramFileId = DOWNLOAD_PROGRAM_FILE_ID;
DnApplyProc s_applyProc;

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

void ShowText(const char16_t *text) {
  char narrow[1024];
  UtfToUtf8(narrow, text, sizeof(narrow));
  DnReportError(narrow);
}

}  // namespace

DnApplyResult DnApplyProgram(uint32_t programFileId) {
  uint32_t error = 0;
  HFile file = FileOpenId(programFileId, FILE_OPEN_READ, &error);
  ASSERT(file);
  uint32_t bytes = 0;
  const uint8_t *data = (const uint8_t *)FileLock(file, &bytes);
  const uint8_t *signature = nullptr;
  uint32_t imageBytes = 0, build = 0, sigBytes = 0;
  DnApplyResult result = DN_APPLY_REFUSED;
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
    PathCombine(combined, s_folder, u"Yv", MAX_PATH);
    PathSetExtension(target, combined, u".exe", MAX_PATH);
    bool done;
    if (s_applyProc) {
      done = s_applyProc(data, imageBytes, target, s_install);
    } else if (s_install) {
      done = InstallRun(data, imageBytes, target, s_image);
    } else {
      OsPatchApply(data, imageBytes, nullptr, s_image);
      done = true;
    }
    result = done ? DN_APPLY_DONE : DN_APPLY_FAILED;
  }
  FileUnlock(file, data);
  HandleClose(file);
  return result;
}

bool DnSplitSignedProgram(const uint8_t *data, uint32_t bytes, uint32_t *imageBytes,
                          uint32_t *build, const uint8_t **signature, uint32_t *sigBytes) {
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

bool DnApplyProgramFile(uint32_t programFileId, uint32_t) {
  return DnApplyProgram(programFileId) == DN_APPLY_DONE;
}

bool DnRunUpdateFlow(bool install, bool image, bool updateOrRepair, uint32_t) {
  s_install = install;
  s_image = image;
  if (install && !InstallCheckAdmin())
    return false;
  InstallGetDefaultFolder(FOLDER_CHARS, s_folder);
  static const DnWindowHooks HOOKS = {TrackQuery, InstallFolderKnown, InstallChooseFolder, CreateFolder};
  DnWindowSetHooks(&HOOKS);

  uint32_t phase = PHASE_PROGRAM_ID;
  uint32_t programFileId = 0, programTask = 0, manifestTask = 0;
  bool manifestAsked = false;
  EFileCliState state = NO_STATE;
  for (;; IoSleep(10)) {
    if (phase == PHASE_PROGRAM_ID) {
      FileCliPoll();
      state = FileCliGetProgramFile(&programFileId);
      FileCliProgress progress;
      if (state < FILECLI_STATE_COMPLETE && FileCliGetProgress(&progress) >= FILECLI_STATE_COMPLETE)
        state = FileCliGetProgramFile(&programFileId);
      if (state == FILECLI_STATE_CONNECT_FAILURE) {
        phase = PHASE_FAILED;
      } else if (state == FILECLI_STATE_COMPLETE) {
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
        DnCloseUpdateWindow();
        if (!DnInstallFromDiscs())
          return false;
      }
      phase = PHASE_MANIFEST;
    }
    if (phase == PHASE_MANIFEST) {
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
        phase = PHASE_DONE;
      else if (state == FILECLI_STATE_CONNECT_FAILURE)
        phase = PHASE_FAILED;
    }

    if (!s_dlg) {
      s_dlg = DnUpdateWindowCreate(install, s_folder, FOLDER_CHARS);
      DnTrackStart(false, false);
    }
    ASSERT(state != NO_STATE);
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    if (!DnUpdateWindowUpdate(s_dlg, state, &progress)) {
      DnCloseUpdateWindow();
      return false;
    }
    if (phase == PHASE_APPLY && DnUpdateWindowCanApply(s_dlg)) {
      DnApplyResult result = DnApplyProgram(programFileId);
      if (result == DN_APPLY_REFUSED && !install) {
        // Without the release signature the program is not run: the
        // installed one goes on with the content download.
        phase = PHASE_DISCS;
        continue;
      }
      if (result == DN_APPLY_DONE || !install)
        return false;
      DnUpdateWindowShowInstallFailure(s_dlg);
      phase = PHASE_FAILED;
    }
    if (phase == PHASE_DONE) {
      DnWindowRedraw(s_dlg);
      return !image;
    }
  }
}

void DnCloseUpdateWindow() {
  if (!s_dlg)
    return;
  DnWindowDelete(s_dlg);
  s_dlg = nullptr;
  // The tracker started with the window holds the archive's commits.
  DnTrackStop();
}

uint32_t DnRunInstallSplash(const char16_t *installedPath, bool uninstall, uint32_t) {
  int32_t choice = DnSplashWindowRun(installedPath, uninstall, false);
  return choice < 0 ? (uint32_t)DN_SPLASH_CLOSED : (uint32_t)choice;
}

void DnSetApplyProcForTest(DnApplyProc proc) {
  s_applyProc = proc;
}

void DnSetProgramFileIdForTest(uint32_t fileId) {
  s_buildProgramFileId = fileId;
}
