// The program's path algebra: pure functions on UTF-16 paths in the
// program's own form. A path may start with a drive ("X:") or a server
// prefix ("\\server\share"), takes "\" and "/" as separators, and is written
// back with "\". Every output is cut to its buffer and terminated. Nothing
// here touches the file system; the OS layer (base/os/ospath.h) turns
// these paths into system paths.
#pragma once

#include <cstdint>

// Characters of every path buffer, terminator included.
constexpr uint32_t MAX_PATH = 260;
// Characters of each part written by PathSplit, terminator included.
constexpr uint32_t PATH_PART_CHARS = 256;

// Kind flags of a directory entry; PathMakeRelative reads the directory one.
enum : uint32_t {
  PATH_KIND_FILE = 1,
  PATH_KIND_DIRECTORY = 2,
  PATH_KIND_HIDDEN = 4,
  PATH_KIND_SYSTEM = 8,
};

inline bool IsSlash(char16_t ch) { return ch == u'\\' || ch == u'/'; }

// True for an empty path and for one that starts with neither a slash nor
// a drive.
bool PathIsRelative(const char16_t *src);
// The character after the last separator (a server prefix is skipped first).
const char16_t *PathFindFileName(const char16_t *path);
// The last "." of the file-name part, or the terminator.
const char16_t *PathFindExtension(const char16_t *path);

// Writes drive, dir, fname and ext (each optional) into path: "/" becomes
// "\", a "\" follows a non-empty dir that lacks one, one leading slash of
// fname is dropped, and a "." precedes an ext that lacks one.
void PathMake(char16_t *path, uint32_t pathChars, const char16_t *drive, const char16_t *dir,
              const char16_t *fname, const char16_t *ext);
// Splits path into drive (server prefix or "X:"), dir (up to the last slash
// inclusive), fname and ext (with its dot). Outputs are optional and hold
// PATH_PART_CHARS characters.
void PathSplit(const char16_t *path, char16_t *drive, char16_t *dir, char16_t *fname,
               char16_t *ext);

// The path of `to` relative to the folder of `from` ("." for the folder
// itself, ".." for each level up). fromFlags & PATH_KIND_DIRECTORY says
// that `from` is the folder itself; otherwise its file name is dropped.
// toFlags has no effect. False, with dst empty, when the paths share no
// leading part or the result does not fit.
bool PathMakeRelative(char16_t *dst, uint32_t fromFlags, const char16_t *from, uint32_t toFlags,
                      const char16_t *to, uint32_t dstChars);

// Folder, one backslash, file name. dst may be either input.
void PathCombine(char16_t *dst, const char16_t *folder, const char16_t *fileName,
                 uint32_t dstChars);
// src, with ext added only when src has no extension.
void PathDefaultExtension(char16_t *dst, const char16_t *src, const char16_t *ext,
                          uint32_t dstChars);
// src with its extension replaced by ext (an empty ext removes it).
void PathSetExtension(char16_t *dst, const char16_t *src, const char16_t *ext, uint32_t dstChars);
void PathRemoveExtension(char16_t *dst, const char16_t *src, uint32_t dstChars);
// Drive and folder of src, with the folder's trailing backslash.
void PathRemoveFileName(char16_t *dst, const char16_t *src, uint32_t dstChars);
// File name and extension of src.
void PathGetFileName(char16_t *dst, const char16_t *src, uint32_t dstChars);
