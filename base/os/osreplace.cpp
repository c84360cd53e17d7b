/*
 * Writes new content under a temporary name in the same folder and renames it into place, as a
 * rename works only within one file system. A failed step removes the temporary file and hands its
 * own errno to the caller. The process id in the temporary name is what later lets the clean-up
 * tell leftovers from writes still under way.
 */
#include "base/os/osreplace.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"

// Keeps apart the temporary names of threads of one process; the process id does so between
// processes.
static std::atomic<uint32_t> s_tempNumber;

// write may take fewer bytes than asked, so each round goes on from what was taken. A count of 0
// succeeds without reading src.
static bool WriteAll(int fd, const uint8_t *src, uint32_t count) {
  for (uint32_t done = 0; done < count;) {
    uint32_t chunk = count - done < 0x100000 ? count - done : 0x100000;
    ssize_t wrote = write(fd, src + done, chunk);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0) {
      if (!wrote)
        errno = ENOSPC;
      return false;
    }
    done += (uint32_t)wrote;
  }
  return true;
}

// Some file systems cannot flush a folder (EINVAL): the rename is then as
// safe as they make it.
static bool SyncFolder(const char *folder) {
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  bool ok = !fsync(fd) || errno == EINVAL;
  // close may change errno, so the value fsync left is put back afterwards.
  int error = errno;
  close(fd);
  errno = error;
  return ok;
}

bool OsReplaceFileNative(const char *path, const void *bytes, uint32_t count, uint32_t mode) {
  ASSERT(path);
  ASSERT(bytes || !count);
  const char *slash = strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  if (!*name) {
    errno = EISDIR;
    return false;
  }
  char folder[NATIVE_PATH_BYTES] = ".";
  if (slash) {
    // For "/f" the folder is the slash itself; cutting before it would leave an empty name.
    uint32_t folderBytes = slash == path ? 1 : (uint32_t)(slash - path);
    if (folderBytes >= sizeof(folder)) {
      errno = ENAMETOOLONG;
      return false;
    }
    memcpy(folder, path, folderBytes);
    folder[folderBytes] = 0;
  }

  // A hidden name beside the file; taken only when nobody holds it, so that
  // a link planted under it is never written through.
  char temp[NATIVE_PATH_BYTES + 48];
  int fd = -1;
  for (uint32_t tries = 0; fd < 0 && tries < 100; ++tries) {
    int made = snprintf(temp, sizeof(temp), "%.*s.%s.%d-%u.new", (int)(name - path), path, name,
                        (int)getpid(), s_tempNumber.fetch_add(1));
    if (made < 0 || (size_t)made >= sizeof(temp)) {
      errno = ENAMETOOLONG;
      return false;
    }
    // The file is the user's alone until fchmod, before any content is written, sets the asked
    // bits; the umask does not cut those as it would a mode given to open.
    fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;
  // The flush must come before the rename, or a power loss could leave the real name on a file
  // whose bytes never reached the disk.
  bool ok = !fchmod(fd, mode & 07777) && WriteAll(fd, (const uint8_t *)bytes, count) && !fsync(fd);
  int error = ok ? 0 : errno;
  // close can report a late write error. It runs after a failure too, to free the descriptor, but
  // the first error is the one kept.
  if (close(fd) && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp, path)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp);
    errno = error;
    return false;
  }
  return SyncFolder(folder);
}

// The temporary name is ".<name>.<pid>-<number>.new": the process id
// tells whether its writer may still be at work.
void OsReplaceRemoveStale(const char *path) {
  ASSERT(path);
  const char *slash = strrchr(path, '/');
  const char *name = slash ? slash + 1 : path;
  size_t nameBytes = strlen(name);
  char folder[NATIVE_PATH_BYTES] = ".";
  if (slash) {
    size_t folderBytes = slash == path ? 1 : (size_t)(slash - path);
    if (folderBytes >= sizeof(folder))
      return;
    memcpy(folder, path, folderBytes);
    folder[folderBytes] = 0;
  }
  if (!nameBytes)
    return;
  DIR *dir = opendir(folder);
  if (!dir)
    return;
  while (struct dirent *entry = readdir(dir)) {
    const char *e = entry->d_name;
    if (e[0] != '.' || strncmp(e + 1, name, nameBytes) || e[1 + nameBytes] != '.')
      continue;
    const char *p = e + 2 + nameBytes;
    char *end = nullptr;
    errno = 0;
    long pid = strtol(p, &end, 10);
    // kill takes 0 and negative ids as process groups, so only positive ones go on.
    if (errno || end == p || pid <= 0 || *end != '-')
      continue;
    p = end + 1;
    strtoul(p, &end, 10);
    if (end == p || strcmp(end, ".new"))
      continue;
    // Signal 0 sends nothing and only asks whether the process exists. An error such as EPERM
    // means that it does, so its file stays.
    bool gone = pid == (long)getpid() || (kill((pid_t)pid, 0) && errno == ESRCH);
    if (gone)
      unlinkat(dirfd(dir), e, 0);
  }
  closedir(dir);
}

bool OsReplaceFile(const char16_t *path, const void *bytes, uint32_t count, uint32_t mode) {
  ASSERT(path);
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native)))
    return false;
  return OsReplaceFileNative(native, bytes, count, mode);
}
