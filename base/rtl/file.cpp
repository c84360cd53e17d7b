/*
 * Puts files on disk and streams of an archive behind one kind of handle. A handle stands for a
 * CFile, which forwards to the ExeFile or the ExeArchive functions and closes what it wraps when
 * its last reference goes. A path of two or three characters, all 256 or above, names a file id
 * and stream in the default archive; other paths go to the disk. Opening a stream takes a
 * reference on the CFile of its archive. Error codes are written only on failure, and the error
 * pointer may be null.
 */
#include "base/rtl/file.h"

#include <atomic>
#include <cerrno>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {

// Both handle types share this key, so Lookup accepts either; the fields of CFile tell them apart.
constexpr uint32_t FILE_KEY = HandleKey("file");
constexpr uint32_t ID_CHAR_BASE = 256;
// The id is written in digits of 0 to 65279. Adding 256 gives at most 65535, so a digit fits one
// char16_t and is never a terminator.
constexpr uint32_t ID_CHAR_RANGE = 65280;  // characters 256 to 65535

// The object behind an HFile or an HArchive. Exactly one of m_archive and
// m_standalone is set; an archive stream also has a file id.
class CFile : public CRefObject {
public:
  ~CFile() override;

  // Released by the destructor for an archive handle, but only borrowed by a stream, which relies
  // on m_source to keep it alive.
  CArchiveFile *m_archive = nullptr;
  CStandaloneFile *m_standalone = nullptr;
  // An archive stream keeps the object of the archive handle it came from,
  // so that the archive outlives the stream whichever handle closes first.
  CFile *m_source = nullptr;
  // Zero for an archive handle or a disk file; the destructor takes a nonzero value to mean a
  // stream.
  uint32_t m_fileId = 0;
  uint8_t m_stream = 0;
  // The access asked for at open; locks, writes and streams opened from an archive handle are
  // checked against it.
  uint32_t m_flags = 0;
  uint32_t m_opened = 0;  // the archive's open state of the stream
  // Locks taken through this handle and not yet given back.
  std::atomic<uint32_t> m_lockCount{0};
};

// Written only while no event context exists, before other threads use it.
CFile *s_defaultArchive;

// Deleting a stream calls this again for its source, so closing the last stream can also delete an
// archive object whose handle was closed earlier.
void Release(CFile *file) {
  if (file->m_refCount.Release())
    delete file;
}

CFile::~CFile() {
  // Every FileLock needs its FileUnlock before the last reference goes.
  ASSERT(!m_lockCount);
  ASSERT((m_archive != nullptr) != (m_standalone != nullptr));
  // The default archive pointer holds no reference, so it is cleared here; otherwise later opens
  // by id would use a deleted object.
  if (this == s_defaultArchive) {
    ASSERT(PropIsDefault());
    s_defaultArchive = nullptr;
  }
  if (m_fileId) {
    // The stream is closed first, while the reference on the source still keeps the archive alive.
    ExeArchiveStreamClose(m_archive, m_fileId, m_stream, &m_opened);
    Release(m_source);
  } else if (m_archive) {
    ExeArchiveRelease(m_archive);
  } else {
    ASSERT(m_standalone);
    ExeFileRelease(m_standalone);
  }
}

CFile *Lookup(HFile file) {
  CFile *filePtr = static_cast<CFile *>(HandleGetObject(file, FILE_KEY));
  ASSERT(filePtr);
  // The pointer is borrowed: callers never release it, so the handle must stay open during the
  // call.
  return filePtr;
}

// The archive object of a handle, or the default archive for null.
CFile *LookupArchive(HArchive archive) {
  CFile *archivePtr = archive ? static_cast<CFile *>(HandleGetObject(archive, FILE_KEY)) : s_defaultArchive;
  ASSERT(archivePtr);
  return archivePtr;
}

void SetError(uint32_t *error, uint32_t code) {
  if (error)
    *error = code;
}

// The full path of an ordinary path, or false with FILE_ERROR_BAD_PATH.
bool FullPath(const char16_t *path, char16_t (&full)[MAX_PATH], uint32_t *error) {
  if (PathFromString(full, path, MAX_PATH))
    return true;
  SetError(error, FILE_ERROR_BAD_PATH);
  return false;
}

// source is null when no default archive is set: a client whose archive
// could not be opened asks for its files all the same.
HFile OpenArchiveStream(CFile *source, uint32_t fileId, uint32_t stream, uint32_t flags,
                        uint32_t *error) {
  ASSERT(fileId);
  if (!source) {
    LogMsg(2, u"File 0x%x stream 0x%x: no archive is open", fileId, stream);
    SetError(error, FILE_ERROR_NOT_FOUND);
    return nullptr;
  }
  ASSERT_MSG(source->m_archive, "source.m_archive");
  // A file may not ask for access its archive was not opened with: a
  // read-only archive refuses writes (a bloat of a model, say).
  if (flags & (FILE_OPEN_READ | FILE_OPEN_WRITE) & ~source->m_flags) {
    // Here at least one requested access is missing from the archive's flags; when both are, the
    // message names writing.
    LogMsg(2, u"File 0x%x stream 0x%x: the archive is not open for %s", fileId, stream,
           (flags & FILE_OPEN_WRITE & ~source->m_flags) ? u"writing" : u"reading");
    SetError(error, FILE_ERROR_ACCESS_DENIED);
    return nullptr;
  }
  uint32_t opened = 0, code = 0;
  if (!ExeArchiveStreamOpen(source->m_archive, fileId, stream, flags, &opened, &code)) {
    SetError(error, code);
    return nullptr;
  }
  // The object is made only after the stream has opened, because its destructor closes the stream.
  CFile *file = new CFile;
  file->m_archive = source->m_archive;
  file->m_source = source;
  // This reference is the one the destructor drops through m_source.
  source->m_refCount.AddRef();
  file->m_fileId = fileId;
  file->m_stream = (uint8_t)stream;
  file->m_flags = flags;
  file->m_opened = opened;
  return HandleCreate(file, "HFile", FILE_KEY, nullptr, nullptr);
}

// Moves a file that is no archive out of the way of a new one, keeping its
// bytes under the first free name of "<name>.bad", "<name>.bad2", ...
bool MoveAside(const char16_t *fullPath) {
  char16_t aside[MAX_PATH];
  // For "data.arc" the names tried are "data.arc.bad", "data.arc.bad2" and so on up to
  // "data.arc.bad100".
  for (uint32_t n = 1; n <= 100; ++n) {
    if (n == 1)
      StrPrintf(aside, MAX_PATH, u"%s.bad", fullPath);
    else
      StrPrintf(aside, MAX_PATH, u"%s.bad%u", fullPath, n);
    if (PathMoveFile(fullPath, aside)) {
      LogMsg(2, u"%s is no archive: moved to %s", fullPath, aside);
      return true;
    }
    // Only a name already taken is worth another try. The test needs errno as PathMoveFile left
    // it, so no other call may come between them.
    if (errno != EEXIST)
      break;
  }
  LogMsg(2, u"%s is no archive and cannot be moved aside", fullPath);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Archive file ids as paths

void FileIdToPath(uint32_t fileId, char16_t *out) {
  FileIdToPathStream(fileId, 0, out);
}

// `out` needs room for four characters: two digits, the stream and the terminator. An id above the
// limit gives an empty string, which ExtractArchiveFileId reads as no id.
void FileIdToPathStream(uint32_t fileId, uint32_t stream, char16_t *out) {
  ASSERT(fileId);
  ASSERT(out);
  // Two characters reach only so far: a higher id must not wrap around to
  // name another file.
  if (fileId > FILE_ID_PATH_MAX) {
    out[0] = 0;
    return;
  }
  // The id less one is split in base 65280, low digit first: id 1 gives the characters 256, 256,
  // and id 65281 gives 256, 257.
  out[0] = (char16_t)((fileId - 1) % ID_CHAR_RANGE + ID_CHAR_BASE);
  out[1] = (char16_t)((fileId - 1) / ID_CHAR_RANGE + ID_CHAR_BASE);
  out[2] = 0;
  if (stream & 0xFF) {
    // Setting bit 8 keeps the character out of the ordinary range: stream 5 becomes 0x105. Stream
    // 0 has no third character.
    out[2] = (char16_t)((stream & 0xFF) | 0x100);
    out[3] = 0;
  }
}

uint32_t ExtractArchiveFileId(const char16_t *data, uint32_t *stream) {
  ASSERT(data);
  // The order of the tests keeps reads inside a short string: a character is looked at only when
  // the one before it was not the terminator.
  if (data[0] < ID_CHAR_BASE || data[1] < ID_CHAR_BASE)
    return 0;
  // A fourth character makes it an ordinary path, even if it begins with characters of 256 or
  // above.
  if (data[2] && (data[2] < ID_CHAR_BASE || data[3]))
    return 0;
  // Without a third character this is the terminator, which gives stream 0. When the result is 0,
  // `stream` is left unset.
  if (stream)
    *stream = data[2] & 0xFF;
  // Undoes the split: 256, 257 gives 1 * 65280 + 0 + 1 = 65281. The largest value, 65280 * 65280,
  // still fits in 32 bits, and a valid path never gives 0.
  return (uint32_t)(data[1] - ID_CHAR_BASE) * ID_CHAR_RANGE + (data[0] - ID_CHAR_BASE) + 1;
}

// ---------------------------------------------------------------------------
// Files

HFile FileOpen(const char16_t *path, uint32_t flags, uint32_t *error) {
  ASSERT(path);
  uint32_t stream;
  if (uint32_t fileId = ExtractArchiveFileId(path, &stream)) {
    return OpenArchiveStream(s_defaultArchive, fileId, stream, flags, error);
  }
  char16_t full[MAX_PATH];
  if (!FullPath(path, full, error))
    return nullptr;
  uint32_t code = 0;
  CStandaloneFile *standalone = ExeFileOpen(full, flags, &code);
  if (!standalone) {
    SetError(error, code);
    return nullptr;
  }
  CFile *file = new CFile;
  file->m_standalone = standalone;
  file->m_flags = flags;
  return HandleCreate(file, "HFile", FILE_KEY, nullptr, nullptr);
}

HFile FileOpenId(uint32_t fileId, uint32_t flags, uint32_t *error) {
  return OpenArchiveStream(s_defaultArchive, fileId, 0, flags, error);
}

HFile FileOpenArchiveId(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                        uint32_t *error) {
  // LookupArchive would assert on null without a default archive; passing the null on makes the
  // open fail with FILE_ERROR_NOT_FOUND instead.
  return OpenArchiveStream(archive ? LookupArchive(archive) : s_defaultArchive, fileId, stream,
                           flags, error);
}

bool FileDelete(const char16_t *path, uint32_t *error) {
  ASSERT(path);
  if (uint32_t fileId = ExtractArchiveFileId(path, nullptr)) {
    // The stream part of the path is ignored, and only the file id is passed on. Unlike FileOpen,
    // this asserts when no default archive is set.
    if (FileArchiveDelete(nullptr, fileId))
      return true;
    SetError(error, FILE_ERROR_NOT_FOUND);
    return false;
  }
  char16_t full[MAX_PATH];
  if (!FullPath(path, full, error))
    return false;
  uint32_t code = 0;
  if (ExeFileDelete(full, &code))
    return true;
  SetError(error, code);
  return false;
}

const void *FileLock(HFile file, uint32_t *bytes) {
  CFile *filePtr = Lookup(file);
  ASSERT(bytes);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  // Counted per handle, whatever the lock below returns, so that the destructor can catch a lock
  // still held.
  filePtr->m_lockCount.fetch_add(1);
  if (filePtr->m_archive)
    return ExeArchiveStreamLock(filePtr->m_archive, filePtr->m_fileId, filePtr->m_stream, bytes);
  return ExeFileLock(filePtr->m_standalone, bytes);
}

const char16_t *FileLockText(HFile file, uint32_t *chars) {
  ASSERT(chars);
  uint32_t bytes;
  const void *data = FileLock(file, &bytes);
  // The conversion takes over the lock, so the caller passes the returned text to FileUnlock, not
  // the raw data. The handle's count went up once, in FileLock.
  return ExeFileToText(data, bytes, chars);
}

void FileUnlock(HFile file, const void *data) {
  CFile *filePtr = Lookup(file);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  ASSERT(filePtr->m_lockCount);
  filePtr->m_lockCount.fetch_sub(1);
  // The data pointer alone identifies the lock, so it must be one that FileLock or FileLockText
  // returned for this same handle, or the counts no longer match.
  ExeFileUnlock(data);
}

bool FileIsReadComplete(HFile file) {
  CFile *filePtr = Lookup(file);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_READ, "m_flags & FILE_OPEN_READ");
  if (filePtr->m_archive)
    return ExeArchiveStreamIsReadComplete(filePtr->m_archive, filePtr->m_fileId, filePtr->m_stream);
  return ExeFileIsReadComplete(filePtr->m_standalone);
}

bool FileWrite(HFile file, const void *buffer, uint32_t bytes) {
  CFile *filePtr = Lookup(file);
  ASSERT(buffer);
  ASSERT_MSG(filePtr->m_flags & FILE_OPEN_WRITE, "m_flags & FILE_OPEN_WRITE");
  if (filePtr->m_archive) {
    // Write-through matters only for archive streams here, and FILE_OPEN_ORDERED only for disk
    // files.
    uint32_t flags = (filePtr->m_flags & FILE_OPEN_WRITE_THROUGH) ? ARCHIVE_WRITE_WAIT : 0u;
    return ExeArchiveStreamWrite(filePtr->m_archive, filePtr->m_fileId, filePtr->m_stream, buffer,
                                 bytes, flags, &filePtr->m_opened);
  }
  ExeFileWrite(filePtr->m_standalone, buffer, bytes, (filePtr->m_flags & FILE_OPEN_ORDERED) != 0);
  return true;
}

// For a stream this is the end of its whole archive, not the length of the stream.
uint64_t FileGetSize(HFile file) {
  CFile *filePtr = Lookup(file);
  if (filePtr->m_archive)
    return ExeArchiveGetEnd(filePtr->m_archive);
  return ExeFileGetSize(filePtr->m_standalone);
}

void *FileGetImpl(HFile file) {
  CFile *filePtr = Lookup(file);
  if (filePtr->m_archive)
    return filePtr->m_archive;
  return filePtr->m_standalone;
}

// ---------------------------------------------------------------------------
// Archives

HArchive ArchiveOpen(const char16_t *path, uint32_t flags, uint32_t *error,
                     ArchiveProgressProc progress) {
  ASSERT(path);
  ASSERT(!ExtractArchiveFileId(path, 0));
  char16_t full[MAX_PATH];
  if (!FullPath(path, full, error))
    return nullptr;
  uint32_t code = 0;
  CArchiveFile *archive = ExeArchiveOpen(full, flags, &code, progress);
  // Only a writable open moves the file away and tries again; a read-only one leaves it in place
  // and reports FILE_ERROR_NOT_ARCHIVE. If the second open fails, its own code is reported.
  if (!archive && code == FILE_ERROR_NOT_ARCHIVE && (flags & FILE_OPEN_WRITE) && MoveAside(full))
    archive = ExeArchiveOpen(full, flags, &code, progress);
  if (!archive) {
    SetError(error, code);
    return nullptr;
  }
  CFile *file = new CFile;
  file->m_archive = archive;
  file->m_flags = flags;
  return HandleCreate(file, "HArchive", FILE_KEY, nullptr, nullptr);
}

void FileSetDefaultArchive(HArchive archive) {
  CFile *archivePtr = Lookup(archive);
  // A stream handle also has m_archive set, so the file id is tested to refuse it.
  ASSERT_MSG(archivePtr->m_archive && !archivePtr->m_fileId, "m_archive");
  ASSERT(PropIsDefault());
  // No reference is taken: the caller must keep the handle open for as long as the default is
  // needed.
  s_defaultArchive = archivePtr;
}

bool FileArchiveExists(HArchive archive, uint32_t fileId, uint32_t stream) {
  return ExeArchiveExists(LookupArchive(archive)->m_archive, fileId, stream);
}

bool FileArchiveExistsPath(HArchive archive, const char16_t *path) {
  CFile *archivePtr = LookupArchive(archive);
  uint32_t stream;
  uint32_t fileId = ExtractArchiveFileId(path, &stream);
  // `stream` is set only when the id is nonzero, so the id must be tested first.
  return fileId && ExeArchiveExists(archivePtr->m_archive, fileId, stream);
}

bool FileArchiveDelete(HArchive archive, uint32_t fileId) {
  return ExeArchiveDelete(LookupArchive(archive)->m_archive, fileId);
}

bool FileArchiveGetIdRange(HArchive archive, uint32_t fileId, uint32_t *lowestFileId,
                           uint32_t *highestFileId) {
  CFile *archivePtr = LookupArchive(archive);
  // Both outputs are required and are zeroed before the lookup, so a caller's old values do not
  // linger.
  ASSERT(lowestFileId);
  ASSERT(highestFileId);
  *lowestFileId = 0;
  *highestFileId = 0;
  return ExeArchiveGetIdRange(archivePtr->m_archive, fileId, lowestFileId, highestFileId);
}

// Switching this off around a run of writes lets them go into one commit; switch it on again
// afterwards.
void FileArchiveSetAutoCommit(HArchive archive, bool on) {
  ExeArchiveSetAutoCommit(LookupArchive(archive)->m_archive, on);
}
