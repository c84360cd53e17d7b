// The program's file interface. A file is a loose file on disk or a
// numbered file (with an optional stream) of a data archive; callers name
// both with a wide path, since an archive file id can be written as a short
// pseudo-path of characters at or above 256 that no real path contains.
// Opening gives an HFile; reading locks the whole content, writing replaces
// it. Handles are closed with HandleClose, from any thread.
#pragma once

#include <cstdint>

#include "base/rtl/exe/fileobj.h"  // FILE_OPEN_* flags, FILE_ERROR_* codes
#include "base/rtl/handle.h"

typedef HHandle HFile;

// Error of the file interface itself: an id path where a real path is
// needed. Besides it: FILE_ERROR_NOT_FOUND (2) for an id the archive lacks,
// FILE_ERROR_BAD_PATH (3) for a path that cannot be made absolute, and the
// codes of the layer below.
enum : uint32_t { FILE_ERROR_BAD_ARGUMENT = 1 };

// ---------------------------------------------------------------------------
// Archive file ids as paths

enum : uint32_t {
  FILE_ID_PATH_CHARS = 4,  // the longest id path with its terminator
  // The highest id a path can carry; a higher one gives an empty path,
  // which opens nothing.
  FILE_ID_PATH_MAX = 65280u * 65280u,
};

// Writes the id's path (two characters and a terminator) to out, which
// holds FILE_ID_PATH_CHARS characters.
void FileIdToPath(uint32_t fileId, char16_t *out);
// As FileIdToPath, with a third character for a stream other than 0 (only
// the stream's low 8 bits count).
void FileIdToPathStream(uint32_t fileId, uint32_t stream, char16_t *out);
// The id a path names, or 0 for an ordinary path; the stream through
// *stream when given.
uint32_t ExtractArchiveFileId(const char16_t *path, uint32_t *stream);

// ---------------------------------------------------------------------------
// Files

// Null with *error (when given) on failure. An ordinary path is made
// absolute and opened as a loose file.
HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error);
// An id path deletes the id from the default archive, an ordinary path the
// loose file.
bool FileDelete(const char16_t *path, uint32_t *error);

// The whole content, waiting for the read in progress; give it back with
// FileUnlock. The file must be open for reading.
const void *FileLock(HFile file, uint32_t *bytes);
// The content as UTF-16 text beginning with the mark U+FEFF: as it is when
// it starts with FF FE, byte-swapped when it starts with FE FF, else
// converted from the system's narrow text. *chars counts the mark and not
// the terminator that always follows. Give it back with FileUnlock.
const char16_t *FileLockText(HFile file, uint32_t *chars);
void FileUnlock(HFile file, const void *data);
// False while the content is still being read.
bool FileIsReadComplete(HFile file);
// The bytes become the file's whole content. The file must be open for
// writing.
void FileWrite(HFile file, const void *buffer, uint32_t bytes);
// A loose file's size once every write started so far is done.
uint64_t FileGetSize(HFile file);
// The loose-file object (CStandaloneFile) behind a handle.
void *FileGetImpl(HFile file);
