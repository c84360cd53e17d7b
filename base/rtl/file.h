// The program's file interface. A file is a loose file on disk or a
// numbered file (with an optional stream) of a data archive; callers name
// both with a wide path, since an archive file id can be written as a short
// pseudo-path of characters at or above 256 that no real path contains.
// Opening gives an HFile; reading locks the whole content, writing replaces
// it. Handles are closed with HandleClose, from any thread.
#pragma once

#include <cstdint>

#include "base/rtl/exe/archivefile.h"  // FILE_ERROR_NOT_ARCHIVE, ArchiveProgressProc
#include "base/rtl/exe/fileobj.h"      // FILE_OPEN_* flags, FILE_ERROR_* codes
#include "base/rtl/handle.h"

// Errors: FILE_ERROR_NOT_FOUND (2) for an id the archive lacks,
// FILE_ERROR_BAD_PATH (3) for a path that cannot be made absolute,
// FILE_ERROR_TOO_LARGE (7) for a read open of a file or stream too large to
// hold in memory, and the codes of the layers below.
typedef HHandle HFile;
typedef HHandle HArchive;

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

// The opens return null with *error (when given) on failure.
// An id path opens that file and stream of the default archive; an
// ordinary path is made absolute and opened as a loose file.
HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error);
// Stream 0 of a file of the default archive.
HFile FileOpenId(uint32_t fileId, uint32_t flags, uint32_t *error);
// A stream of a file of `archive`, or of the default archive when null.
// Access the archive was not opened with fails with
// FILE_ERROR_ACCESS_DENIED, and an open from the default archive while
// none is set with FILE_ERROR_NOT_FOUND; both are logged. Opening for
// writing makes a missing stream.
HFile FileOpenArchiveId(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                        uint32_t *error);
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
// writing. Writes complete in the background; false only for an archive
// stream opened with FILE_OPEN_WRITE_THROUGH whose write the system refused
// (a full disk, a file-size limit), which FileWrite then waits for.
bool FileWrite(HFile file, const void *buffer, uint32_t bytes);
// A loose file's size once every write started so far is done; for
// archive-backed handles the end of the archive's data.
uint64_t FileGetSize(HFile file);
// The archive file object (CArchiveFile) or the loose-file object
// (CStandaloneFile) behind a handle.
void *FileGetImpl(HFile file);

// ---------------------------------------------------------------------------
// Archives

// Opens (or, for writing, creates) the archive at an ordinary path. A file
// that is neither empty nor an archive is never overwritten: a writable open
// moves it aside under a new name beside it, keeping its bytes, logs that,
// and makes a new archive.
HArchive ArchiveOpen(const char16_t *path, uint32_t flags, uint32_t *error,
                     ArchiveProgressProc progress);
// Makes the archive the one id paths and FileOpenId refer to, until its
// object is destroyed. Only before any event context exists; adds no
// reference.
void FileSetDefaultArchive(HArchive archive);

// Each takes an archive handle, or null for the default archive.
bool FileArchiveExists(HArchive archive, uint32_t fileId, uint32_t stream);
// False for an ordinary path.
bool FileArchiveExistsPath(HArchive archive, const char16_t *path);
bool FileArchiveDelete(HArchive archive, uint32_t fileId);
// The lowest and highest id naming the same file as fileId; both 0 and
// false when the id is unknown.
bool FileArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t *lowestFileId,
                           uint32_t *highestFileId);
// Switching on commits what waits.
void FileArchiveSetAutoCommit(HArchive archive, bool on);
