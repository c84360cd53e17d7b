#include "base/os/osinstance.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osinstance_internal.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

static std::atomic<OsInstanceActivateProc> s_activate{nullptr};

OsInstanceActivateProc OsSetInstanceActivateProc(OsInstanceActivateProc proc) {
  return s_activate.exchange(proc);
}

// Makes folder and the parents it needs, each for the user alone; false,
// logged, when it cannot.
static bool MakeLockFolder(char *folder) {
  uint32_t len = StrLenA(folder);
  for (uint32_t i = 1; i <= len; ++i) {
    if (i < len && folder[i] != '/')
      continue;
    if (folder[i - 1] == '/')
      continue;
    char save = folder[i];
    folder[i] = 0;
    bool made = !mkdir(folder, 0700) || errno == EEXIST;
    int error = errno;
    folder[i] = save;
    if (!made) {
      LogMsgA(2, "mkdir(%s): %s", folder, strerror(error));
      return false;
    }
  }
  return true;
}

// A folder in the shared temporary folder is ours only when it is a real
// folder that this user owns and nobody else may enter.
static bool PrivateFolder(const char *folder) {
  struct stat st;
  if (lstat(folder, &st) || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077)) {
    LogMsgA(2, "Lock folder %s is not the user's own", folder);
    return false;
  }
  return true;
}

// A lock file's path: the runtime folder when the session has one, else
// the cache folder, else a folder of the user's own in the temporary
// folder; the first that can be made (for the user alone) when missing.
bool OsRuntimeLockPath(char *path, uint32_t bytes, const char *name) {
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  const char *cache = getenv("XDG_CACHE_HOME");
  const char *home = getenv("HOME");
  const char *temp = getenv("TMPDIR");
  char folders[4][1024];
  uint32_t count = 0;
  bool fits = true;
  auto add = [&](const char *format, const char *base) {
    if (base && base[0] == '/')
      fits = StrPrintfA(folders[count++], sizeof(folders[0]), format, base) <
                 sizeof(folders[0]) - 1 && fits;
  };
  add("%s", runtime);
  add("%s", cache);
  add("%s/.cache", home);
  char own[32];
  StrPrintfA(own, sizeof(own), "%%s/yv-%u", (unsigned)getuid());
  add(own, temp && temp[0] == '/' ? temp : "/tmp");
  if (!fits) {
    LogMsgA(2, "Lock %s: %s", name, strerror(ENAMETOOLONG));
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    char *folder = folders[i];
    bool shared = i == count - 1;
    // A folder that is missing is made, not taken for another instance.
    if (!MakeLockFolder(folder) || (shared && !PrivateFolder(folder)))
      continue;
    if (StrPrintfA(path, bytes, "%s/%s", folder, name) >= bytes - 1) {
      LogMsgA(2, "Lock %s: %s", name, strerror(ENAMETOOLONG));
      return false;
    }
    return true;
  }
  LogMsgA(2, "Lock %s: no runtime, cache, home or temporary folder", name);
  return false;
}

static bool LockPath(char *path, uint32_t bytes, const char16_t *productName) {
  char name[257];
  char product[256];
  StrToAnsi(product, productName, sizeof(product));
  StrPrintfA(name, sizeof(name), "QL-Mutex-Window-%s", product);
  for (char *p = name; *p; ++p)
    if (*p == '/')
      *p = '_';
  return OsRuntimeLockPath(path, bytes, name);
}

static uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// Tries for the lock for up to ms milliseconds.
static bool WaitForLock(int fd, uint32_t ms) {
  uint64_t start = MonotonicMs();
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (MonotonicMs() - start >= ms)
      return false;
    struct timespec nap = {0, 10 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

uint32_t OsSingleInstanceCheckFor(const char16_t *productName, uint32_t *timedOut,
                                  uint32_t timeoutMs) {
  ASSERT(productName);
  ASSERT(timedOut);
  *timedOut = 0;
  char path[1280];
  int fd = -1;
  if (LockPath(path, sizeof(path), productName)) {
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      int error = errno;
      LogMsgA(2, "open(%s): %s", path, strerror(error));
      // Perhaps only the folder is closed to new files.
      fd = open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 && errno != error)
        LogMsgA(2, "open(%s): %s", path, strerror(errno));
    }
  }
  // Someone else's file in our place is not our lock.
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode))) {
    LogMsgA(2, "%s: not a file of this user", path);
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    *timedOut = 1;
    return 1;
  }

  // The descriptor stays open for the life of the process: its lock is
  // released only when the process ends, however it ends.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    return 0;

  for (uint32_t waited = 0; waited < timeoutMs; waited += 250) {
    OsInstanceActivateProc activate = s_activate;
    if (activate && activate(productName)) {
      close(fd);
      return 1;
    }
    if (WaitForLock(fd, 250))
      return 0;  // the other instance ended
  }
  close(fd);
  *timedOut = 1;
  return 1;
}

uint32_t OsSingleInstanceCheck(const char16_t *productName, uint32_t *timedOut) {
  return OsSingleInstanceCheckFor(productName, timedOut, 60000);
}
