// Archive file objects: a data archive opened as a shared file object, its
// numbered files and their streams. Stream content is compressed when
// written and expanded on the first lock, transparently. Every operation
// takes the global file lock of the file objects.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/exe/archivemgr.h"
#include "base/rtl/exe/fileobj.h"

// The file holds something else, or could not be read or made an archive.
enum : uint32_t { FILE_ERROR_NOT_ARCHIVE = 6 };

// Flags of ExeArchiveStreamWrite.
enum : uint32_t {
  ARCHIVE_WRITE_UNCOMPRESSED = 1,
  // Wait until the content is written, and say whether the system took it.
  ARCHIVE_WRITE_WAIT = 2,
};

class CArchiveFile;

// Opens the archive at fullPath (full and canonical), sharing the object
// with earlier openers; FILE_OPEN_WRITE asks for write access. Null with
// *error on failure: the open errors of ExeFileOpen, or
// FILE_ERROR_NOT_ARCHIVE.
CArchiveFile *ExeArchiveOpen(const char16_t *fullPath, uint32_t flags, uint32_t *error,
                             ArchiveProgressProc progress);
void ExeArchiveRelease(CArchiveFile *archive);
bool ExeArchiveExists(CArchiveFile *archive, uint32_t fileId, uint32_t stream);
// *opened is the caller's open state, 0 on entry. Without FILE_OPEN_READ
// or FILE_OPEN_WRITE: whether the stream exists. With FILE_OPEN_READ the
// stream is opened and its read started (*opened = 1 when it exists);
// false when it is missing and FILE_OPEN_WRITE was not asked
// (FILE_ERROR_NOT_FOUND), or when its stored bytes are above
// FILE_CONTENT_MAX_BYTES (FILE_ERROR_TOO_LARGE), the reason through *error
// when given.
bool ExeArchiveStreamOpen(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                          uint32_t *opened, uint32_t *error = nullptr);
bool ExeArchiveStreamIsReadComplete(CArchiveFile *archive, uint32_t fileId, uint32_t stream);
// The stream's content, expanded, waiting for its read; the stream must be
// open. A corrupt stream reads as empty (size 0). Release with
// ExeFileUnlock.
const void *ExeArchiveStreamLock(CArchiveFile *archive, uint32_t fileId, uint32_t stream,
                                 uint32_t *bytes);
// Releases what the open or a write left open (*opened becomes 0).
void ExeArchiveStreamClose(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t *opened);
// The data becomes the stream's content (compressed unless it would not
// shrink or ARCHIVE_WRITE_UNCOMPRESSED is given); the stream stays open
// until ExeArchiveStreamClose. bytes is at most FILE_CONTENT_MAX_BYTES.
// False only with ARCHIVE_WRITE_WAIT, when the system refused the content
// (a full disk, a file-size limit): the archive then reads it from memory
// until the program ends, and the disk keeps what it has.
bool ExeArchiveStreamWrite(CArchiveFile *archive, uint32_t fileId, uint32_t stream, const void *data,
                           uint32_t bytes, uint32_t flags, uint32_t *opened);
bool ExeArchiveLink(CArchiveFile *archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeArchiveDelete(CArchiveFile *archive, uint32_t fileId);
bool ExeArchiveGetIdRange(CArchiveFile *archive, uint32_t fileId, uint32_t *lowestFileId,
                          uint32_t *highestFileId);
void ExeArchiveSetAutoCommit(CArchiveFile *archive, bool on);
void ExeArchiveEnumerate(CArchiveFile *archive, TArray<ArchiveStreamInfo> *streams);
// The end of the archive's data, which its file is cut to at close.
uint64_t ExeArchiveGetEnd(CArchiveFile *archive);

// Returns false to stop the copy.
typedef bool (*ExeArchiveCopyProgress)(void *param, uint64_t bytesDone, uint64_t bytesTotal);
// Copies every stream of `streams` (the source's enumeration, not empty;
// reordered and marked here) that the destination lacks, stored bytes
// unchanged. A file the destination does not hold becomes visible under its
// ids only once all its streams are copied; streams missing from a file the
// destination holds are added to that file.
void ExeArchiveCopy(CArchiveFile *source, CArchiveFile *destination, TArray<ArchiveStreamInfo> *streams,
                    ExeArchiveCopyProgress progress, void *param, bool *canceled);
