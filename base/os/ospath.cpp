/*
 * Converts between the program's UTF-16 paths with backslashes and the system's byte paths, and
 * does the file-system work on top of that. Operations on files convert into a stack buffer and
 * then make the system call, mostly reporting failure through the return value and errno. Full
 * paths are worked out purely as text by ResolveFull and AppendComponents, without looking at
 * symbolic links. Searches go from PathFindFiles through FindRecursive to FindInFolder, which
 * appends to the caller's array. The folder getters consult the environment or the system and
 * convert what they find.
 */
#include "base/os/ospath.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/osstr.h"
#include "base/os/osstr_internal.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

// A drive ("X:") or a server prefix (two slashes and a name).
static bool NamesDriveOrServer(const char16_t *path) {
  // Any first character counts, not just a letter, so a relative name such as "1:x" is refused
  // too.
  if (path[0] && path[1] == u':')
    return true;
  // Three slashes in a row, or two with nothing after them, are not a server: they pass as
  // repeated separators.
  return IsSlash(path[0]) && IsSlash(path[1]) && path[2] && !IsSlash(path[2]);
}

bool PathToNative(char *dst, const char16_t *path, uint32_t dstBytes) {
  ASSERT(dst);
  ASSERT(path);
  ASSERT(dstBytes);
  dst[0] = 0;
  if (NamesDriveOrServer(path)) {
    errno = EINVAL;
    return false;
  }
  // Measured before converting, so a long path is refused instead of being cut to the name of some
  // other file. Equality is refused as well, to leave room for the terminating zero.
  if (StrNativeBytes(path) >= dstBytes) {
    errno = ENAMETOOLONG;
    return false;
  }
  uint32_t n = StrToNativeBytes(dst, path, dstBytes);
  // Swapping after the conversion works on single bytes because in UTF-8 the bytes of a multibyte
  // character are all 0x80 or above and cannot look like a backslash.
  for (uint32_t i = 0; i < n; ++i)
    if (dst[i] == '\\')
      dst[i] = '/';
  return true;
}

bool PathFromNative(char16_t *dst, const char *path, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(path);
  ASSERT(dstChars);
  if (StrWideUnits(path) >= dstChars) {
    dst[0] = 0;
    errno = ENAMETOOLONG;
    return false;
  }
  uint32_t n = StrFromNativeBytes(dst, path, dstChars);
  for (uint32_t i = 0; i < n; ++i)
    if (dst[i] == u'/')
      dst[i] = u'\\';
  return true;
}

// Appends the components of p to the full path out (which starts with a
// backslash), resolving "." and "..". False when out would overflow.
static bool AppendComponents(char16_t *out, uint32_t *len, const char16_t *p) {
  // Between rounds, out is either the root alone or ends in a component without a slash. The ".."
  // and separator steps rely on this.
  while (*p) {
    while (IsSlash(*p))
      ++p;
    const char16_t *end = p;
    while (*end && !IsSlash(*end))
      ++end;
    uint32_t n = (uint32_t)(end - p);
    if (n == 0 || (n == 1 && p[0] == u'.')) {
      // nothing
    } else if (n == 2 && p[0] == u'.' && p[1] == u'.') {
      // With "\a\bc" the loop drops "bc" and the step after it drops the slash, leaving "\a". At
      // the root nothing is dropped, so surplus ".." components have no effect.
      while (*len > 1 && out[*len - 1] != u'\\')
        --*len;
      if (*len > 1)
        --*len;  // the slash before the dropped component
    } else {
      // The root already ends in a slash, so only later components need one added. Keeping the sum
      // below MAX_PATH reserves the place for the terminator, which is written only on success;
      // after a false return out must not be read.
      uint32_t need = (out[*len - 1] == u'\\' ? 0 : 1) + n;
      if (*len + need >= MAX_PATH)
        return false;
      if (out[*len - 1] != u'\\')
        out[(*len)++] = u'\\';
      for (uint32_t i = 0; i < n; ++i)
        out[(*len)++] = p[i];
    }
    p = end;
  }
  out[*len] = 0;
  return true;
}

// The full path of src into out (MAX_PATH characters), relative to base
// (a full path) or to the current directory when base is null.
static bool ResolveFull(char16_t *out, const char16_t *src, const char16_t *base) {
  if (!src[0]) {
    errno = ENOENT;
    return false;
  }
  if (NamesDriveOrServer(src)) {
    errno = EINVAL;
    return false;
  }
  out[0] = u'\\';
  out[1] = 0;
  uint32_t len = 1;
  // The current directory is asked for only when src is relative and no base was given.
  if (!IsSlash(src[0])) {
    char16_t cwd[MAX_PATH];
    if (!base) {
      char native[NATIVE_PATH_BYTES];
      if (!getcwd(native, sizeof(native)))
        return false;
      if (!PathFromNative(cwd, native, MAX_PATH))
        return false;
      base = cwd;
    }
    // The base goes through the same routine first, so ".." in src can climb out of it: base
    // "\a\b" with src "..\c" gives "\a\c".
    if (!AppendComponents(out, &len, base)) {
      errno = ENAMETOOLONG;
      return false;
    }
  }
  if (!AppendComponents(out, &len, src)) {
    errno = ENAMETOOLONG;
    return false;
  }
  uint32_t srcLen = StrLen(src);
  // AppendComponents drops a trailing slash, so it is put back here, unless the result is the
  // root, which has one. src is not empty at this point, so srcLen - 1 is a valid index.
  if (IsSlash(src[srcLen - 1]) && out[len - 1] != u'\\') {
    if (len + 1 >= MAX_PATH) {
      errno = ENAMETOOLONG;
      return false;
    }
    out[len++] = u'\\';
    out[len] = 0;
  }
  return true;
}

static bool CopyResult(char16_t *dst, const char16_t *full, uint32_t dstChars) {
  if (StrLen(full) >= dstChars) {
    dst[0] = 0;
    errno = ENAMETOOLONG;
    return false;
  }
  StrCopy(dst, full, dstChars);
  return true;
}

bool PathFromString(char16_t *dst, const char16_t *src, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  // The result is built in a local buffer and copied last, which is what allows dst and src to be
  // the same memory.
  char16_t full[MAX_PATH];
  if (!ResolveFull(full, src, nullptr)) {
    dst[0] = 0;
    return false;
  }
  return CopyResult(dst, full, dstChars);
}

static bool IsDirectory(const char16_t *path) {
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as one. On false, errno holds the
  // reason.
  if (!PathToNative(native, path, sizeof(native)) || stat(native, &st) != 0)
    return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool PathFromStringInDir(char16_t *dst, const char16_t *src, uint32_t dstChars,
                         const char16_t *baseDir) {
  ASSERT(dst);
  ASSERT(src);
  ASSERT(dstChars);
  ASSERT(baseDir);
  // Resolved by text rather than by changing the current directory, which
  // other threads share.
  char16_t base[MAX_PATH], full[MAX_PATH];
  // The order matters: base must be complete before it is tested and before src is resolved
  // against it. The folder has to exist even when src is absolute and makes no use of it.
  if (!ResolveFull(base, baseDir, nullptr) || !IsDirectory(base) ||
      !ResolveFull(full, src, base)) {
    dst[0] = 0;
    return false;
  }
  return CopyResult(dst, full, dstChars);
}

// Cuts a full path after its last slash.
static void DropFileName(char16_t *path) {
  // The pointer leads into path itself, so writing a zero there shortens path and keeps its last
  // slash.
  char16_t *name = (char16_t *)PathFindFileName(path);
  *name = 0;
}

static int MakeDirectory(const char16_t *path, uint32_t flags) {
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path, sizeof(native)))
    return errno;
  // The process's umask may take further permissions away from either mode.
  return mkdir(native, (flags & PATH_CREATE_PRIVATE) ? 0700 : 0777) == 0 ? 0 : errno;
}

uint32_t PathCreateDirectory(const char16_t *path, uint32_t flags) {
  ASSERT(path);
  char16_t full[MAX_PATH];
  if (!ResolveFull(full, path, nullptr))
    return (flags & PATH_CREATE_SYSTEM_ERROR) ? (uint32_t)errno : 1;
  if (flags & PATH_FILE_NAME)
    DropFileName(full);

  int error = 0;
  if (flags & PATH_CREATE_ALL) {
    // Every directory below the root, each prefix ending before a slash.
    uint32_t len = StrLen(full);
    // For "\a\b", i = 2 makes "\a" and i = 4 makes "\a\b". The pass at i == len covers a last
    // component with no slash after it.
    for (uint32_t i = 1; i <= len; ++i) {
      if (i < len && !IsSlash(full[i]))
        continue;
      if (IsSlash(full[i - 1]))
        continue;  // the root, or a trailing slash already handled
      char16_t save = full[i];
      full[i] = 0;
      // Each round overwrites error, so parents that already exist (EEXIST) do not stop the loop,
      // and the deepest directory decides the result.
      error = MakeDirectory(full, flags);
      full[i] = save;
    }
  } else {
    error = MakeDirectory(full, flags);
  }
  if (!error)
    return 0;

  if (flags & PATH_CREATE_SYSTEM_ERROR) {
    // The code is kept in error because IsDirectory may change errno.
    if (error == EEXIST && IsDirectory(full) && !(flags & PATH_CREATE_FAIL_EXISTS))
      return 0;
    return (uint32_t)error;
  }
  if (error == EACCES || error == EPERM)
    return 2;
  if (error != EEXIST)
    return 1;
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  // EEXIST says only that the name is taken. stat tells a directory from a file in the way; a
  // dangling link makes it fail and gives 1.
  if (!PathToNative(native, full, sizeof(native)) || stat(native, &st) != 0)
    return 1;
  if (!S_ISDIR(st.st_mode))
    return 3;
  return (flags & PATH_CREATE_FAIL_EXISTS) ? 4 : 0;
}

void PathRemoveDirectory(const char16_t *path, uint32_t flags) {
  ASSERT(path);
  char16_t full[MAX_PATH];
  if (!ResolveFull(full, path, nullptr))
    return;
  if (flags & PATH_FILE_NAME)
    DropFileName(full);
  uint32_t len = StrLen(full);
  for (;;) {
    char native[NATIVE_PATH_BYTES];
    struct stat st;
    // rmdir refuses a directory that still has entries. With PATH_REMOVE_PARENTS that refusal ends
    // the climb at the first parent still in use.
    if (!PathToNative(native, full, sizeof(native)) || lstat(native, &st) != 0 ||
        !S_ISDIR(st.st_mode) || rmdir(native) != 0)
      return;
    if (!(flags & PATH_REMOVE_PARENTS))
      return;
    // Cut the last component and the slashes before it.
    uint32_t cut = len;
    // For "\a\b\" the three loops take cut from 5 to 4, then 3, then 2, leaving "\a". The next
    // round reaches 1, the root, and stops.
    while (cut && IsSlash(full[cut - 1]))
      --cut;
    while (cut && !IsSlash(full[cut - 1]))
      --cut;
    while (cut > 1 && IsSlash(full[cut - 1]))
      --cut;
    if (cut == len || cut <= 1)
      return;  // never the root
    full[cut] = 0;
    len = cut;
  }
}

bool PathDeleteFile(const char16_t *path) {
  ASSERT(path);
  char native[NATIVE_PATH_BYTES];
  // unlink removes the name itself: for a symbolic link the link goes and its target stays.
  return PathToNative(native, path, sizeof(native)) && unlink(native) == 0;
}

bool PathMoveFile(const char16_t *from, const char16_t *to) {
  ASSERT(from);
  ASSERT(to);
  char nativeFrom[NATIVE_PATH_BYTES], nativeTo[NATIVE_PATH_BYTES];
  if (!PathToNative(nativeFrom, from, sizeof(nativeFrom)) ||
      !PathToNative(nativeTo, to, sizeof(nativeTo)))
    return false;
  // The test for an existing target and the rename are one step in the kernel, so a file that
  // appears at `to` in the meantime is not overwritten.
  if (!renameat2(AT_FDCWD, nativeFrom, AT_FDCWD, nativeTo, RENAME_NOREPLACE))
    return true;
  // EINVAL means the file system does not support the flag, ENOSYS that the kernel lacks the call.
  // Other errors are real refusals, left in errno for the caller.
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  // A file system that cannot rename without replacing: a second name
  // first, which fails when `to` exists.
  if (link(nativeFrom, nativeTo))
    return false;
  // The old name goes only after the new one exists, so the file has a name throughout.
  unlink(nativeFrom);
  return true;
}

bool PathIsFile(const char16_t *path) {
  ASSERT(path);
  char native[NATIVE_PATH_BYTES];
  struct stat st;
  // Anything that is not a directory passes, devices and sockets included. Links are followed, so
  // a dangling one does not.
  return PathToNative(native, path, sizeof(native)) && stat(native, &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

static char16_t FoldAscii(char16_t ch) {
  // Only A to Z are folded ("A", 65, becomes "a", 97); accented letters must match exactly.
  return ch >= u'A' && ch <= u'Z' ? (char16_t)(ch + 32) : ch;
}

// The wildcard rules of the program's patterns: "*" any run, "?" one
// character or none at a dot or the end of the name, "*.*" and "x.*" also
// match names without a dot, and a final "." matches the end.
static bool MatchPattern(const char16_t *pat, const char16_t *name) {
  for (;;) {
    if (!*pat)
      return !*name;
    if (*pat == u'*') {
      while (*pat == u'*')
        ++pat;
      if (!*pat)
        return true;
      // Tries the rest of the pattern at each position, including the end of the name. "*.*"
      // matches "readme" that way: the ".*" left over is accepted only once the name has run out.
      for (const char16_t *n = name;; ++n) {
        if (MatchPattern(pat, n))
          return true;
        if (!*n)
          return false;
      }
    }
    // "x?" matches "x" because leftover "?" and "*" are skipped, and "x.*" matches "x" through the
    // dot test below.
    if (!*name) {
      // At the end of the name only a ".", ".*", "?" or "*" tail may remain.
      while (*pat == u'?' || *pat == u'*')
        ++pat;
      if (pat[0] == u'.' && (!pat[1] || (pat[1] == u'*' && !pat[2])))
        return true;
      return !*pat;
    }
    if (*pat == u'?') {
      if (*name == u'.' && MatchPattern(pat + 1, name))
        return true;
      ++pat;
      ++name;
      continue;
    }
    if (FoldAscii(*pat) != FoldAscii(*name))
      return false;
    ++pat;
    ++name;
  }
}

static uint64_t FileTimeOf(const struct timespec &ts) {
  // 11644473600 is the number of seconds from 1601 to 1970. One second and 500 ns after the start
  // of 1970 gives 116444736010000005.
  return ((uint64_t)ts.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
}

static int CompareEntryNames(const void *a, const void *b) {
  const char16_t *x = PathFindFileName(((const PathFindFilesEntry *)a)->path);
  const char16_t *y = PathFindFileName(((const PathFindFilesEntry *)b)->path);
  // Names that differ only in case tie here. The exact comparison then settles them, since qsort
  // gives no fixed order to equal elements.
  int r = StrCmpI(x, y);
  return r ? r : StrCmp(x, y);
}

// Appends the entries of folder (the pattern's folder part, empty for the
// current directory) that match name; noLinks leaves out symbolic links.
static void FindInFolder(TArray<PathFindFilesEntry> *array, const char16_t *folder,
                         const char16_t *name, uint32_t flags, bool noLinks) {
  char native[NATIVE_PATH_BYTES] = ".";
  DIR *dir = nullptr;
  if (!folder[0] || PathToNative(native, folder, sizeof(native)))
    dir = opendir(native);
  if (!dir) {
    // Saved because logging may change errno. A missing folder counts as no matches and is not
    // logged.
    int error = errno;
    if (error != ENOENT && error != ENOTDIR)
      LogMsgA(2, "opendir(%s): %s", folder[0] && !native[0] ? "?" : native, strerror(error));
    errno = error;
    return;
  }
  // Marks where this folder's entries begin, so the sort at the end leaves alone whatever the
  // array held before.
  uint32_t first = array->Count();
  uint32_t folderLength = StrLen(folder);
  while (struct dirent *d = readdir(dir)) {
    char16_t wide[MAX_PATH];
    // The name needs room for its terminator after the folder: with 10 units left, a name of 9
    // still fits.
    if (StrWideUnits(d->d_name) >= MAX_PATH - folderLength)
      continue;  // the full path would not fit
    StrFromNativeBytes(wide, d->d_name, MAX_PATH);
    bool dots = !StrCmp(wide, u".") || !StrCmp(wide, u"..");
    if (dots || !MatchPattern(name, wide))
      continue;
    struct stat st;
    if (noLinks && (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                    S_ISLNK(st.st_mode)))
      continue;
    // This second look follows links, so a link is listed with its target's kind, size and time.
    if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0)
      continue;  // a dangling link
    bool isDir = S_ISDIR(st.st_mode);
    bool hidden = wide[0] == u'.';
    if (isDir ? !(flags & PATH_FIND_DIRECTORIES) : !(flags & PATH_FIND_FILES))
      continue;
    if (hidden && !(flags & PATH_FIND_HIDDEN))
      continue;
    // The array grows only after every filter has passed, so a skipped name leaves no half-filled
    // entry.
    PathFindFilesEntry *e = array->Grow(1);
    e->flags = (isDir ? PATH_KIND_DIRECTORY : PATH_KIND_FILE) | (hidden ? (uint32_t)PATH_KIND_HIDDEN : 0u);
    e->size = isDir ? 0 : (uint64_t)st.st_size;
    e->lastWriteTime = FileTimeOf(st.st_mtim);
    StrCopy(e->path, folder, MAX_PATH);
    // No separator is added: folder is either empty or already ends in one.
    StrCopy(e->path + folderLength, wide, MAX_PATH - folderLength);
  }
  closedir(dir);
  if (array->Count() - first > 1)
    qsort(array->Ptr() + first, array->Count() - first, sizeof(PathFindFilesEntry),
          CompareEntryNames);
}

static void FindRecursive(TArray<PathFindFilesEntry> *array, const char16_t *folder,
                          const char16_t *name, uint32_t flags, bool recurse) {
  // Matches in the folder itself come before those of its subfolders.
  FindInFolder(array, folder, name, flags, false);
  if (!recurse)
    return;
  TArray<PathFindFilesEntry> subdirs(64);
  // Lists subfolders with "*", not with name, because a folder that does not match may still hold
  // files that do. Links are left out, as one pointing back up the tree would lead the recursion
  // round in circles.
  FindInFolder(&subdirs, folder, u"*",
               PATH_FIND_DIRECTORIES | (flags & (PATH_FIND_HIDDEN | PATH_FIND_SYSTEM)), true);
  for (uint32_t i = 0; i < subdirs.Count(); ++i) {
    char16_t sub[MAX_PATH];
    uint32_t n = StrLen(subdirs[i].path);
    if (n + 1 >= MAX_PATH)
      continue;
    StrCopy(sub, subdirs[i].path, MAX_PATH);
    // Supplies the trailing slash that FindInFolder counts on when joining names.
    sub[n] = u'\\';
    sub[n + 1] = 0;
    FindRecursive(array, sub, name, flags, recurse);
  }
}

void PathFindFiles(TArray<PathFindFilesEntry> *array, const char16_t *pattern, uint32_t flags) {
  ASSERT(array);
  ASSERT(pattern);
  if (array->m_chunk < 64)
    array->m_chunk = 64;
  const char16_t *name = PathFindFileName(pattern);
  char16_t folder[MAX_PATH];
  // name points into pattern, so the difference is the folder part with its slash: 4 for
  // "src\*.cpp".
  uint32_t folderLength = (uint32_t)(name - pattern);
  if (folderLength >= MAX_PATH)
    return;
  for (uint32_t i = 0; i < folderLength; ++i)
    folder[i] = pattern[i];
  folder[folderLength] = 0;
  // MatchPattern treats a run of stars as one, so "**.h" selects the same names as "*.h", but in
  // subfolders too.
  bool recurse = (flags & PATH_FIND_RECURSE) || StrStr(pattern, u"**");
  FindRecursive(array, folder, name, flags, recurse);
}

void PathGetProgramPath(char16_t *dst, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(dstChars);
  dst[0] = 0;
  char native[NATIVE_PATH_BYTES];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", native, sizeof(native) - 1);
  if (n <= 0) {
    LogMsgA(2, "readlink(/proc/self/exe): %s", strerror(errno));
    return;
  }
  native[n] = 0;
  // A completely filled buffer cannot be told from a cut-off path, so it is treated as too long.
  if (n == (ssize_t)sizeof(native) - 1 || !PathFromNative(dst, native, dstChars))
    LogMsgA(2, "readlink(/proc/self/exe): %s", strerror(ENAMETOOLONG));
}

void PathGetProgramDir(char16_t *dst, uint32_t dstChars) {
  PathGetProgramPath(dst, dstChars);
  PathRemoveFileName(dst, dst, dstChars);
}

// The home folder, from HOME or the password database.
static bool GetHome(char *dst, uint32_t dstBytes) {
  const char *home = getenv("HOME");
  char buffer[1024];
  struct passwd pw, *result = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry, so both are checked.
  // pw_dir points into buffer and must be copied out before returning.
  if ((!home || home[0] != '/') && getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 &&
      result)
    home = result->pw_dir;
  if (!home || home[0] != '/') {
    errno = ENOENT;
    return false;
  }
  if (StrLenA(home) >= dstBytes) {
    errno = ENAMETOOLONG;
    return false;
  }
  StrCopyA(dst, home, dstBytes);
  return true;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: "$HOME/..." or an absolute path.
static bool ReadUserDirsDocuments(char *dst, uint32_t dstBytes, const char *home) {
  char file[NATIVE_PATH_BYTES];
  const char *config = getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/')
    StrPrintfA(file, sizeof(file), "%s/user-dirs.dirs", config);
  else
    StrPrintfA(file, sizeof(file), "%s/.config/user-dirs.dirs", home);
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[4096];
  ssize_t n = read(fd, text, sizeof(text) - 1);
  close(fd);
  if (n <= 0)
    return false;
  text[n] = 0;
  static const char key[] = "XDG_DOCUMENTS_DIR=\"";
  // Cuts the text into lines in place. A last line without a newline leaves next null, which ends
  // the loop.
  for (char *line = text; line && *line;) {
    char *next = (char *)StrChrA(line, '\n');
    if (next)
      *next++ = 0;
    // The comparison runs from the start of the line through the opening quote, so a line
    // commented out with "#" does not match.
    if (!StrCmpA(line, key, sizeof(key) - 1)) {
      char *value = line + sizeof(key) - 1;
      char *quote = (char *)StrChrA(value, '"');
      if (!quote)
        return false;
      *quote = 0;
      // Checking the character after "$HOME" keeps "$HOMEWORK/x" from being taken for it. With
      // home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
      if (!StrCmpA(value, "$HOME", 5) && (value[5] == '/' || !value[5]))
        StrPrintfA(dst, dstBytes, "%s%s", home, value + 5);
      else if (value[0] == '/')
        StrCopyA(dst, value, dstBytes);
      else
        return false;
      return true;
    }
    line = next;
  }
  return false;
}

void PathGetPersonalDir(char16_t *dst, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(dstChars);
  dst[0] = 0;
  char home[NATIVE_PATH_BYTES], docs[NATIVE_PATH_BYTES];
  const char *env = getenv("XDG_DOCUMENTS_DIR");
  // An absolute path in the environment wins, then the user-dirs file, then the home folder. home
  // must be filled first, because reading that file needs it.
  const char *chosen = nullptr;
  if (env && env[0] == '/')
    chosen = env;
  else if (GetHome(home, sizeof(home)))
    chosen = ReadUserDirsDocuments(docs, sizeof(docs), home) ? docs : home;
  if (!chosen)
    LogMsgA(2, "getpwuid_r(%u): no home folder", (unsigned)getuid());
  else if (!PathFromNative(dst, chosen, dstChars))
    LogMsgA(2, "Documents folder: %s", strerror(errno));
}

void PathGetTempDir(char16_t *dst, uint32_t dstChars) {
  ASSERT(dst);
  ASSERT(dstChars);
  const char *tmp = getenv("TMPDIR");
  if (!tmp || tmp[0] != '/')
    tmp = "/tmp";
  char native[NATIVE_PATH_BYTES];
  uint32_t n = StrLenA(tmp);
  // Two extra bytes: a slash that may have to be added, and the terminator.
  bool fits = n + 2 <= sizeof(native);
  if (fits) {
    StrCopyA(native, tmp, sizeof(native));
    if (native[n - 1] != '/')
      StrCatA(native, "/", sizeof(native));
    fits = PathFromNative(dst, native, dstChars);
  }
  // Also reached when the path is too long for dst, not just for the native buffer.
  if (!fits)
    StrCopy(dst, u"\\tmp\\", dstChars);
}

void PathSetCurrentToProgramDir() {
  char16_t dir[MAX_PATH];
  char native[NATIVE_PATH_BYTES];
  PathGetProgramDir(dir, MAX_PATH);
  // An empty dir means the program's path could not be found, and the current directory then stays
  // as it is. A successful chdir affects relative paths on every thread.
  if (dir[0] && PathToNative(native, dir, sizeof(native)))
    (void)!chdir(native);
}
