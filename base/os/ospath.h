// Path operations that meet the file system, and the folders the program
// asks the system for. Paths are in the program's form (base/rtl/path.h);
// they become system paths only here: "\" turns into "/" and the text into
// UTF-8. There are no drives or servers on this system: a path that names
// one is a bad path.
#pragma once

#include <cstdint>

#include "base/rtl/path.h"

template <class T>
class TArray;

// A system path holds at most this many bytes for a MAX_PATH program path.
constexpr uint32_t NATIVE_PATH_BYTES = MAX_PATH * 3;

// Program path to system path and back; false (with errno set) when the
// path names a drive or server, or does not fit whole. System paths are
// bytes: those that are not UTF-8 (as a folder named in another locale, or
// in an XDG variable, may hold) travel in the program path as the escapes
// U+DC80 to U+DCFF, one per byte, and come back as the same bytes
// (base/os/osstr_internal.h).
bool PathToNative(char *dst, const char16_t *path, uint32_t dstBytes);
bool PathFromNative(char16_t *dst, const char *path, uint32_t dstChars);

// The full path of src: relative to the current directory, "." and ".."
// resolved, repeated slashes joined, a trailing slash kept. False, with
// dst empty, when src is empty, names a drive or the result does not fit.
// dst may be src.
bool PathFromString(char16_t *dst, const char16_t *src, uint32_t dstChars);
// As PathFromString, with a relative src taken relative to baseDir, which
// must be an existing directory. The current directory is left alone.
bool PathFromStringInDir(char16_t *dst, const char16_t *src, uint32_t dstChars,
                         const char16_t *baseDir);

enum : uint32_t {
  PATH_CREATE_ALL = 1,          // every directory along the path
  PATH_CREATE_FAIL_EXISTS = 2,  // an existing directory is a failure
  PATH_CREATE_SYSTEM_ERROR = 4, // return the system's error code
  PATH_FILE_NAME = 8,           // the path ends in a file name: drop it first
  PATH_CREATE_PRIVATE = 0x10,   // the folders it creates are the user's alone (0700)
  PATH_REMOVE_PARENTS = 1,      // also remove each parent left empty
};
// 0 on success; without PATH_CREATE_SYSTEM_ERROR 1 failure, 2 access
// denied, 3 a file is in the way, 4 the directory exists (only with
// PATH_CREATE_FAIL_EXISTS).
uint32_t PathCreateDirectory(const char16_t *path, uint32_t flags);
void PathRemoveDirectory(const char16_t *path, uint32_t flags);
bool PathDeleteFile(const char16_t *path);
// Renames a file without replacing anything: false (with errno set) when
// `to` exists or the system refuses.
bool PathMoveFile(const char16_t *from, const char16_t *to);
// True when the path exists and is not a directory.
bool PathIsFile(const char16_t *path);

struct PathFindFilesEntry {
  uint32_t flags;          // PATH_KIND_*
  uint64_t size;           // bytes
  uint64_t lastWriteTime;  // 100-ns units since 1601-01-01 UTC
  char16_t path[MAX_PATH]; // the pattern's folder joined with the name
};
enum : uint32_t {
  PATH_FIND_FILES = 1,
  PATH_FIND_DIRECTORIES = 2,
  PATH_FIND_HIDDEN = 4,
  PATH_FIND_SYSTEM = 8,
  PATH_FIND_RECURSE = 0x10,  // also implied by "**" in the pattern
};
// Appends the entries matching the pattern's file-name part ("*" and "?"
// as wildcards, letters compared ignoring case) in the pattern's folder,
// sorted by name, never "." or "..". Hidden entries are those whose name
// begins with a dot. Recursion does not follow symbolic links.
void PathFindFiles(TArray<PathFindFilesEntry> *array, const char16_t *pattern, uint32_t flags);

// The program file; dst is left empty (and the failure logged) when the
// system does not tell.
void PathGetProgramPath(char16_t *dst, uint32_t dstChars);
// The program's folder, with its trailing backslash.
void PathGetProgramDir(char16_t *dst, uint32_t dstChars);
// The user's documents folder: XDG_DOCUMENTS_DIR, else the home folder.
void PathGetPersonalDir(char16_t *dst, uint32_t dstChars);
// TMPDIR or /tmp, with a trailing backslash.
void PathGetTempDir(char16_t *dst, uint32_t dstChars);
void PathSetCurrentToProgramDir();
