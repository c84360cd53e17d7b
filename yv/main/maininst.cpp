// The installation check: a copy that is the installed one, or that brings
// its own data file, runs as it is; any other copy asks the player whether
// to run the installed one, install here or uninstall.
#include "yv/main/maininst.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/os/install/ininstall.h"
#include "base/os/ospatch.h"
#include "base/os/ospath.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "yv/download/download.h"
#include "yv/main/maininst_internal.h"
#include "yv/param/param.h"

namespace {

// The check goes from cheap questions to the window: recorded path, program name, own path and
// data file, then rights, and only then the splash, whose answers these values are. Everything
// asked of the system passes through s_ops, and s_installedCopy keeps the verdict for later
// callers.
enum : uint32_t {
  INST_RUN_INSTALLED = 0,
  INST_INSTALL_HERE = 1,
  INST_UNINSTALL = 2,
  INST_CLOSED = 3,
};

void GetInstalledPath(uint32_t chars, char16_t *dst) {
  char16_t recorded[MAX_PATH];
  InstallGetPath(MAX_PATH, recorded);
  // A path that cannot be converted counts as none recorded, which lets the start-up go on.
  if (!recorded[0] || !PathFromString(dst, recorded, chars))
    dst[0] = 0;
}

void GetProgramPath(uint32_t chars, char16_t *dst) {
  PathGetProgramPath(dst, chars);
}

bool UninstallOption() {
  return ParamGetFlag(PARAM_FLAG_UNINSTALL) != 0;
}

void Relaunch(const char16_t *programPath) {
  OsPatchApply(nullptr, 0, programPath, false);
}

const MainInstOps SYSTEM_OPS = {
    GetInstalledPath, GetProgramPath, UninstallOption, PathIsFile,
    InstallCheckAdmin, DnRunInstallSplash, Relaunch, InstallUninstall,
};

const MainInstOps *s_ops = &SYSTEM_OPS;
bool s_installedCopy;

bool EndsWithExe(const char16_t *path) {
  uint32_t chars = StrLen(path);
  // The length is tested first, as a shorter path would put the pointer before its start.
  return chars >= 4 && !StrCmpI(path + chars - 4, u".exe");
}

}  // namespace

bool MainInstCheck(uint32_t argument) {
  char16_t installed[MAX_PATH];
  s_ops->getInstalledPath(MAX_PATH, installed);
  if (!installed[0])
    return true;
  char16_t program[MAX_PATH];
  s_ops->getProgramPath(MAX_PATH, program);
  if (!EndsWithExe(program))
    return true;
  bool uninstall = s_ops->uninstallOption();
  // With the uninstall option both shortcuts are skipped, so even the installed copy reaches the
  // window.
  if (!uninstall) {
    if (!StrCmpI(program, installed)) {
      s_installedCopy = true;
      return true;
    }
    char16_t folder[MAX_PATH], combined[MAX_PATH], dataFile[MAX_PATH];
    // For \media\disc\Setup.exe the file looked for is \media\disc\Yv.dat.
    PathRemoveFileName(folder, program, MAX_PATH);
    PathCombine(combined, folder, DOWNLOAD_ARCHIVE_NAME, MAX_PATH);
    PathSetExtension(dataFile, combined, DOWNLOAD_ARCHIVE_EXT, MAX_PATH);
    if (s_ops->fileExists(dataFile)) {
      s_installedCopy = true;
      return true;
    }
  }
  // Asked before the splash, so a player without the rights gets no window and the start-up stops.
  if (!s_ops->mayChangeInstallation())
    return false;
  uint32_t inst = s_ops->runSplash(installed, uninstall, argument);
  switch (inst) {
    case INST_RUN_INSTALLED:
      // If the recorded program is gone there is nothing to relaunch, and this copy goes on
      // unmarked.
      if (!s_ops->fileExists(installed))
        return true;
      s_ops->relaunch(installed);
      return false;
    case INST_INSTALL_HERE:
      // Drops a mark left by an earlier call, so the download module starts in install mode.
      s_installedCopy = false;
      return true;
    case INST_UNINSTALL:
      s_ops->uninstall();
      return false;
    case INST_CLOSED:
      return false;
    DEFAULT_FATAL(inst);
  }
}

bool MainInstIsInstalledCopy() {
  return s_installedCopy;
}

void MainInstSetOps(const MainInstOps *ops) {
  s_ops = ops ? ops : &SYSTEM_OPS;
}

void MainInstResetForTest() {
  s_installedCopy = false;
}
