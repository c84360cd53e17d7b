// Asynchronous file objects: every file the program reads or writes, loose
// on disk or inside a data archive, is one shared, reference-counted object
// per path whose I/O runs on the executive's worker threads. Content lives
// in reference-counted buffers that callers lock while they use the data.
//
// One global file lock serialises every operation here and in the archive
// file objects; any thread may call them.
#pragma once

#include <cstdint>

#include "base/os/exe/exe.h"

// Flags of ExeFileOpen and of the archive opens.
enum : uint32_t {
  FILE_OPEN_READ = 1,
  FILE_OPEN_WRITE = 2,
  // The handle layer passes this on as ExeFileWrite's ordered flag.
  FILE_OPEN_ORDERED = 4,
  // Open only for shared reading: writers of the same path are refused.
  FILE_OPEN_SHARED_READ = 8,
  // FileWrite to an archive stream waits for the disk and reports a refusal.
  FILE_OPEN_WRITE_THROUGH = 16,
};

// Errors of the opens and of ExeFileDelete: the executive's file result
// codes, which pass through unchanged (a write open of a path the I/O layer
// could open only for reading fails with the error that layer gave).
enum : uint32_t {
  FILE_ERROR_NOT_FOUND = IO_ERROR_NOT_FOUND,
  FILE_ERROR_BAD_PATH = IO_ERROR_BAD_PATH,            // or unreachable
  FILE_ERROR_ACCESS_DENIED = IO_ERROR_ACCESS_DENIED,  // or already exists
  FILE_ERROR_SHARING = IO_ERROR_SHARING,  // open as the other kind, or deleting an open path
  // 6 is FILE_ERROR_NOT_ARCHIVE (archivefile.h).
  // A read open of content larger than memory holds in one piece: content
  // is read whole, so such a file or stream cannot be read.
  FILE_ERROR_TOO_LARGE = 7,
};

// The most content a file or an archive stream may have to be read: it is
// held in one heap block, together with a small header and two zero bytes.
constexpr uint32_t FILE_CONTENT_MAX_BYTES = 0x7FFFFFFE - 64 - 2;

class CFileObject;      // a loose or an archive file
class CStandaloneFile;  // a loose file

// fullPath must be full and canonical (PathFromString). A read open starts
// reading the whole file at once; ExeFileLock waits for it. Null with
// *error on failure (FILE_ERROR_TOO_LARGE for a read open of a file above
// FILE_CONTENT_MAX_BYTES).
CStandaloneFile *ExeFileOpen(const char16_t *fullPath, uint32_t flags, uint32_t *error);
void ExeFileRelease(CStandaloneFile *file);
// Fails with FILE_ERROR_SHARING while the path is open, with
// FILE_ERROR_ACCESS_DENIED when the system refuses.
bool ExeFileDelete(const char16_t *fullPath, uint32_t *error);
// The size on disk once every write started so far is done.
uint64_t ExeFileGetSize(CStandaloneFile *file);
bool ExeFileIsReadComplete(CStandaloneFile *file);
// The content, waiting for the read in progress. Two zero bytes follow the
// data. Release with ExeFileUnlock.
const void *ExeFileLock(CStandaloneFile *file, uint32_t *bytes);
// Unlocks data from ExeFileLock, ExeArchiveStreamLock or ExeFileToText.
void ExeFileUnlock(const void *data);
// The data becomes the file's whole new content (copied; written in the
// background). An ordered write that grows the file writes and flushes the
// new tail before it overwrites any old byte. bytes is at most
// FILE_CONTENT_MAX_BYTES.
void ExeFileWrite(CStandaloneFile *file, const void *data, uint32_t bytes, bool ordered);
// Locked content as UTF-16 text that begins with the mark U+FEFF: as it is
// when it already does, byte-swapped when it begins with the swapped mark,
// else converted from the system's narrow text. The result is locked and
// the given data unlocked; *chars counts the 16-bit units, mark included,
// terminator excluded (a terminator always follows). Narrow text whose
// conversion would not fit in one buffer gives the mark alone (logged).
const char16_t *ExeFileToText(const void *data, uint32_t bytes, uint32_t *chars);
