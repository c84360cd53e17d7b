#include "base/os/ospatch.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osinfo.h"
#include "base/os/osinstance_internal.h"
#include "base/os/ospath.h"
#include "base/os/osreplace.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"

extern char **environ;

static int s_lockFd = -1;

// ---- Names ------------------------------------------------------------------

// Where a patch name's suffix (".tmp", or "." and three digits) starts in
// the file name of path, or the end of path when it has none. The real
// program keeps its own name: the patch names are it with a suffix added.
static uint32_t PatchSuffixStart(const char16_t *path) {
  uint32_t len = StrLen(path);
  const char16_t *name = PathFindFileName(path);
  if (len < 4 || path + len - 4 < name || path[len - 4] != u'.')
    return len;
  const char16_t *ext = path + len - 3;
  if (!StrCmpI(ext, u"tmp"))
    return len - 4;
  for (uint32_t i = 0; i < 3; ++i)
    if (ext[i] < u'0' || ext[i] > u'9')
      return len;
  return len - 4;
}

// path with its patch suffix replaced by (or, without one, followed by) ext.
static bool PatchName(char16_t *dst, uint32_t chars, const char16_t *path, const char16_t *ext) {
  uint32_t keep = PatchSuffixStart(path);
  if (keep + StrLen(ext) + 1 > chars)
    return false;
  StrCopy(dst, path, keep + 1);
  StrCopy(dst + keep, ext, chars - keep);
  return true;
}

static bool PatchNumberName(char16_t *dst, uint32_t chars, const char16_t *path, uint32_t number) {
  char16_t ext[16];
  StrPrintf(ext, 16, u".%03u", number);
  return PatchName(dst, chars, path, ext);
}

static void Sleep(uint32_t ms) {
  struct timespec nap = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
  nanosleep(&nap, nullptr);
}

// ---- The lock ---------------------------------------------------------------

// The lock's descriptor is closed on exec, so a program started while it is
// held does not hold it too: it waits here until this process has ended.
static void OsPatchLock() {
  if (s_lockFd >= 0)
    return;
  char path[1280];
  int fd = -1;
  if (OsRuntimeLockPath(path, sizeof(path), "QL-Mutex-OsPatch.lock"))
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Nowhere to keep the lock is the machine's state, not a fault of the
    // program: say so and end before any window opens.
    fprintf(stderr,
            "No folder for the program's lock file could be made: set XDG_RUNTIME_DIR, "
            "XDG_CACHE_HOME, HOME or TMPDIR to a folder you may write.\n");
    LogMsgA(2, "OsPatch: no lock file");
    exit(EXIT_FAILURE);
  }
  while (flock(fd, LOCK_EX) != 0)
    ASSERT_MSG(errno == EINTR, "s_mutex");
  s_lockFd = fd;
}

static void OsPatchUnlock() {
  int result = flock(s_lockFd, LOCK_UN);
  ASSERT_MSG(result == 0, "result");
  close(s_lockFd);
  s_lockFd = -1;
}

// ---- Files ------------------------------------------------------------------

// The new program goes beside the old one and is renamed over it: a kill or
// a power loss during the copy leaves the whole old program or the whole new
// one. A running program can be replaced that way too; it keeps its own copy
// until it ends.
bool OsPatch(const char16_t *path, const void *bytes, uint32_t count, uint32_t waitMs) {
  ASSERT(path);
  ASSERT(bytes || !count);
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native)))
    return false;
  // A program file is started next: it must be executable. Otherwise it
  // keeps the permissions it had.
  uint32_t mode = OS_REPLACE_PROGRAM;
  struct stat st;
  if (!stat(native, &st) && S_ISREG(st.st_mode))
    mode = (st.st_mode & 0777) | S_IWUSR | S_IXUSR | S_IXGRP | S_IXOTH;
  for (;;) {
    if (OsReplaceFileNative(native, bytes, count, mode))
      break;
    int error = errno;
    if ((error == ETXTBSY || error == EBUSY) && waitMs) {
      uint32_t nap = waitMs < 50 ? waitMs : 50;
      Sleep(nap);
      waitMs -= nap;
      continue;
    }
    LogMsg(2, u"OsPatch: the program file could not be written [%u]", (unsigned)error);
    return false;
  }
  OsFileOpenAccess(path);
  return true;
}

// The whole file, or false.
static bool ReadWhole(const char16_t *path, TArray<uint8_t> *bytes) {
  char native[NATIVE_PATH_BYTES];
  int fd = PathToNative(native, path, sizeof(native)) ? open(native, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0)
    return false;
  struct stat st;
  bool ok = !fstat(fd, &st) && st.st_size < 0x7FFFFFFF;
  if (ok) {
    bytes->SetCount((uint32_t)st.st_size);
    for (uint32_t done = 0; ok && done < bytes->Count();) {
      ssize_t got = read(fd, bytes->Ptr() + done, bytes->Count() - done);
      if (got < 0 && errno == EINTR)
        continue;
      ok = got > 0;
      done += ok ? (uint32_t)got : 0;
    }
  }
  close(fd);
  return ok;
}

// ---- Starting -----------------------------------------------------------------

// This process's own words after the program name, as the system gave them
// (with any text hidden by OsHideCommandLineText hidden here too).
static void OwnArguments(TArray<char> *raw) {
  raw->Clear();
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    raw->Append(buffer, (uint32_t)got);
  }
  close(fd);
}

bool OsPatchLaunch(const char16_t *programPath, bool image) {
  ASSERT(programPath);
  char program[NATIVE_PATH_BYTES];
  if (!PathToNative(program, programPath, sizeof(program))) {
    LogMsg(2, u"posix_spawn(%s) failed [%u]", programPath, (unsigned)errno);
    return false;
  }
  TArray<char> raw;
  OwnArguments(&raw);
  raw.Add(0);
  TArray<char *> argv;
  argv.Add(program);
  // Skip the program's own name: the first word.
  uint32_t at = 0;
  while (at < raw.Count() - 1 && raw[at])
    ++at;
  for (++at; at < raw.Count() - 1; ++at) {
    argv.Add(&raw[at]);
    while (raw[at])
      ++at;
  }
  static char imageArg[] = "-image";
  if (image)
    argv.Add(imageArg);
  argv.Add(nullptr);

  // Only the standard streams go to the new program.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid;
  int failed = posix_spawn(&pid, program, &actions, nullptr, argv.Ptr(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) {
    LogMsg(2, u"posix_spawn(%s) failed [%u]", programPath, (unsigned)failed);
    return false;
  }
  return true;
}

[[noreturn]] static void PatchFatal(const char *format, const char16_t *path) {
  static char text[NATIVE_PATH_BYTES + 64];
  char narrow[NATIVE_PATH_BYTES];
  UtfToUtf8(narrow, path, sizeof(narrow));
  StrPrintfA(text, sizeof(text), format, narrow);
  ErrAssert(text, __FILE__, __LINE__);
}

void OsPatchApply(const void *bytes, uint32_t count, const char16_t *programPath, bool image) {
  OsPatchLock();
  char16_t target[MAX_PATH];
  if (programPath && programPath[0] && PathIsFile(programPath))
    StrCopy(target, programPath, MAX_PATH);
  else
    PathGetProgramPath(target, MAX_PATH);

  char16_t patch[MAX_PATH];
  StrCopy(patch, target, MAX_PATH);
  if (count) {
    ASSERT(bytes);
    if (!PatchName(patch, MAX_PATH, target, u".tmp"))
      PatchFatal("Unable to write patch file '%s'", target);
    for (uint32_t tries = 0; !OsPatch(patch, bytes, count, 0); ++tries) {
      // Only a name held by another file is worth another number: when no
      // file can be seen under it, the folder itself refuses.
      char native[NATIVE_PATH_BYTES];
      struct stat st;
      if (tries >= 1000 || !PathToNative(native, patch, sizeof(native)) || stat(native, &st))
        PatchFatal("Unable to write patch file '%s'", patch);
      PatchNumberName(patch, MAX_PATH, target, tries);
    }
  }
  if (!OsPatchLaunch(patch, image))
    PatchFatal("Unable to execute patch file '%s'", patch);
}

bool OsPatchFinish() {
  OsPatchLock();
  char16_t program[MAX_PATH];
  PathGetProgramPath(program, MAX_PATH);
  uint32_t suffix = PatchSuffixStart(program);
  bool copy = program[0] && program[suffix] != 0;
  if (copy) {
    char16_t real[MAX_PATH];
    StrCopy(real, program, suffix + 1);
    TArray<uint8_t> image;
    // Up to 2 s for the program being replaced to end.
    if (ReadWhole(program, &image) && OsPatch(real, image.Ptr(), image.Count(), 2000) &&
        OsPatchLaunch(real, false))
      return false;  // the lock goes with this process
  } else if (program[0]) {
    // A patch or an install killed while writing the program leaves its
    // temporary copy beside it.
    char native[NATIVE_PATH_BYTES];
    if (PathToNative(native, program, sizeof(native)))
      OsReplaceRemoveStale(native);
    char16_t name[MAX_PATH];
    if (PatchName(name, MAX_PATH, program, u".tmp"))
      OsPatch(name, nullptr, 0, 0);
    for (uint32_t i = 0; i < 100; ++i)
      if (!PatchNumberName(name, MAX_PATH, program, i) || !PathDeleteFile(name))
        break;
  }
  OsPatchUnlock();
  return true;
}

void OsRelaunchMediaCenter() {}
