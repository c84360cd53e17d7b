// Archive file objects: the file object of a data archive, which owns the
// archive manager, runs its I/O and keeps the archive's open streams, and
// the copy of one archive into another.
#include "base/rtl/exe/archivefile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/compress/compress.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/heap.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/exe/archive.h"
#include "base/rtl/exe/archivemgr_internal.h"
#include "base/rtl/exe/fileobj_internal.h"
#include "base/rtl/log.h"

namespace {

constexpr uint64_t COPY_THROTTLE = 0x4000000;
// Bit 31 is added to a new file's highest id while its streams arrive, so id 0x105 is built up
// under 0x80000105. FinishFile moves the file to its real ids.
constexpr uint32_t COPY_TEMP_ID = 0x80000000;
// One trailer record: 2 bytes of size, 2 of type and 4 of expanded size.
constexpr uint32_t TRAILER_BYTES = 8;

// Marks of the copy's records.
enum : uint8_t {
  MARK_COPY = 1,   // the destination lacks the stream
  MARK_LAST = 2,   // the file's last stream to copy, in offset order
  MARK_MERGE = 4,  // the destination holds the file's lowest id: add to that file
};

class CArchiveFileImpl;

}  // namespace

// One open stream, shared by every opener of the same stored entry.
struct CArchiveStream : THashKeyVal {  // the key: the unique stream id
  // Linked by StreamJoin once the unique id is known. StreamRelease tests the link, so a stream
  // that never joined the table can be released as well.
  THashLink m_link;
  // One count for each opener, taken by StreamOpen or by the first write through a closed handle.
  CRefCount m_refCount;
  bool m_set = false;      // the unique id is valid
  CArchiveFile *archive = nullptr;  // referenced
  // The id used when this object was made. Another opener may reach the same stream through a
  // linked id, so this serves reports and not lookups.
  uint32_t fileId = 0;
  uint32_t stream = 0;
  // Holds the stored bytes, trailer included, after a read or a write. The first lock of
  // compressed data swaps in the expanded content.
  CFileBuffer *buffer = nullptr;
  bool expanding = false;  // buffer is being expanded with the file lock left
};

class CArchiveFile : public CFileObject {
public:
  // The table links streams through a member inside them and has to know that member's offset. It
  // is measured on a real object because offsetof is not guaranteed for a class with data in both
  // itself and its base.
  explicit CArchiveFile(const char16_t *fullPath) : CFileObject(fullPath, FILE_KIND_ARCHIVE) {
    CArchiveStream probe;
    m_hashTable.SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), 8);
  }
  ~CArchiveFile() override;
  // Ends a request that was announced with FileObjectIoStarted. The manager is passed the news
  // only if it exists, since m_archiveMgr is set when ArchiveMgrOpen has returned.
  void Notify(uint32_t code) override {
    if (m_archiveMgr)
      ArchiveMgrNotify(m_archiveMgr, code);
    FileObjectIoDone(this);
  }

  CArchiveMgr *m_archiveMgr = nullptr;
  // Lets a callback, which is given just a data pointer, find the buffer object behind it. Set
  // around the manager call that reads or writes a stream, under the file lock.
  CArchiveStream *m_activeFile = nullptr;  // during one manager call only
  bool writable = false;
  bool modified = false;  // the close cuts the file to the archive's end
  // Keyed by the manager's unique stream id and not by file id, so that linked file ids share one
  // open stream and one buffer.
  THashTable<CArchiveStream, THashKeyVal> m_hashTable;
};

// An open stream holds a reference on the archive, so the table is expected to be empty here. If
// it is not, the streams still in it are listed in the error report before the assertion fires.
CArchiveFile::~CArchiveFile() {
  if (m_hashTable.Head()) {
    char text[4096];
    uint32_t used = 0;
    // The 32 bytes kept back hold one more line at its longest: 7 + 8 + 3 + 8 + 2 = 28 characters
    // and the terminating zero.
    for (CArchiveStream *s = m_hashTable.Head(); s && used < sizeof(text) - 32; s = m_hashTable.Next(s))
      used += (uint32_t)snprintf(text + used, sizeof(text) - used, "File 0x%x:0x%x\r\n", s->fileId, s->stream);
    ErrReportSection("Open files", text);
    ASSERT_MSG(!m_hashTable.Head(), "!m_hashTable.Head()");
  }
  if (m_archiveMgr) {
    // The manager is closed first because its callbacks use m_conn, and because it alone knows
    // where the archive ends. An archive that was not modified keeps its file length.
    uint64_t end = ArchiveMgrClose(m_archiveMgr);
    m_archiveMgr = nullptr;
    IoFileClose(m_conn, modified ? end : IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
  }
}

namespace {

// ---------------------------------------------------------------------------
// The manager's I/O

CFileBuffer *ActiveBuffer(CArchiveFile *archive) {
  return archive->m_activeFile ? archive->m_activeFile->buffer : nullptr;
}

void CallbackFlush(void *owner) {
  CArchiveFile *archive = (CArchiveFile *)owner;
  // Counted before the request is made, since its completion may arrive on another thread at once.
  FileObjectIoStarted(archive);
  IoFileFlush(archive->m_conn, true, IO_FILE_DONT_TRUNCATE, archive);
}

void CallbackReadActive(void *owner, uint64_t offset, void *data, uint32_t bytes) {
  CArchiveFile *archive = (CArchiveFile *)owner;
  CFileBuffer *buffer = ActiveBuffer(archive);
  // The manager must be reading into the active stream's own buffer, because the read is started
  // on the buffer object and its completion is recorded there for StreamLockStored to wait on.
  ASSERT(buffer && data == buffer->Data());
  FileBufferStartRead(buffer, archive, offset, bytes);
}

bool CallbackRead(void *owner, uint64_t offset, void *data, uint32_t bytes) {
  if (bytes)
    IoFileRead(((CArchiveFile *)owner)->m_conn, data, offset, bytes, IO_OP_SYNC, nullptr);
  return true;
}

void CallbackMarker(void *owner) {
  CArchiveFile *archive = (CArchiveFile *)owner;
  FileObjectIoStarted(archive);
  // The completion comes back through CArchiveFile::Notify, which hands it on to the manager.
  IoFileNotify(archive->m_conn, true, archive);
}

void CallbackWrite(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
  CArchiveFile *archive = (CArchiveFile *)owner;
  if (!bytes)
    return;
  CFileBuffer *active = ActiveBuffer(archive);
  if (active && data == active->Data()) {
    // The stream's own buffer: no copy.
    FileBufferStartWrite(active, archive, offset, bytes);
    return;
  }
  // The manager may reuse its memory as soon as this returns, while the write is still under way,
  // so the bytes are copied. The creator's reference is dropped at once, and the copy lives for as
  // long as the write needs it.
  CFileBuffer *copy = FileBufferCreate(bytes);
  memcpy(copy->Data(), data, bytes);
  FileBufferStartWrite(copy, archive, offset, bytes);
  FileBufferRelease(copy);
}

bool CallbackWriteNow(void *owner, uint64_t offset, const void *data, uint32_t bytes) {
  if (bytes)
    IoFileWrite(((CArchiveFile *)owner)->m_conn, data, offset, bytes, IO_OP_SYNC, nullptr);
  return true;
}

// Without flush, marker or write functions. ExeArchiveOpen picks this table when the file could be
// opened for reading alone.
const ArchiveMgrCallbacks READ_CALLBACKS = {nullptr, CallbackReadActive, CallbackRead,
                                            nullptr, nullptr, nullptr};
const ArchiveMgrCallbacks WRITE_CALLBACKS = {CallbackFlush,  CallbackReadActive, CallbackRead,
                                             CallbackMarker, CallbackWrite,      CallbackWriteNow};

// ---------------------------------------------------------------------------
// Streams (global file lock held)

CArchiveStream *FindOpenStream(CArchiveFile *archive, uint32_t fileId, uint32_t stream) {
  // Goes through the manager so that any linked id leads to the same object. The result is null
  // both when the archive has no such stream and when nobody has it open.
  uint32_t uniqueId = ArchiveMgrFindStream(archive->m_archiveMgr, fileId, stream);
  return uniqueId ? archive->m_hashTable.Find(THashKeyVal(uniqueId)) : nullptr;
}

CArchiveStream *StreamCreate(CArchiveFile *archive, uint32_t fileId, uint32_t stream) {
  // The object takes a reference on the archive that StreamRelease gives back. Its own count is
  // left for the caller to raise, and as it is built in place it must be destroyed and freed by
  // hand, not deleted.
  CArchiveStream *s = new (MEM_ALLOC(sizeof(CArchiveStream), 0)) CArchiveStream;
  s->archive = archive;
  FileObjectAddRef(archive);
  s->fileId = fileId;
  s->stream = stream;
  return s;
}

// Separate from StreamCreate because a new stream gets its unique id from ArchiveMgrWriteStream,
// which already needs the stream's buffer.
void StreamJoin(CArchiveFile *archive, CArchiveStream *s, uint32_t uniqueId) {
  s->m_set = true;
  s->m_value = uniqueId;
  archive->m_hashTable.HashAdd(s, s->GetHash());
}

void StreamRelease(CArchiveStream *s) {
  if (!s->m_refCount.Release())
    return;
  // Kept in a local because the stream's memory is gone before the archive's reference is dropped.
  // That drop comes last: it may destroy the archive, and with it the table the stream was linked
  // in.
  CArchiveFile *archive = s->archive;
  if (s->m_link.m_linkToFull.IsLinked())
    archive->m_hashTable.Unlink(s);
  if (s->buffer)
    FileBufferRelease(s->buffer);
  s->~CArchiveStream();
  MemFree(s);
  FileObjectRelease(archive);
}

bool StreamOpen(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                uint32_t *opened, uint32_t *error) {
  CArchiveMgr *mgr = archive->m_archiveMgr;
  *error = FILE_ERROR_NOT_FOUND;
  // With neither flag this just asks whether the stream exists: nothing is opened and *opened
  // stays 0.
  if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE)))
    return ArchiveMgrFindStream(mgr, fileId, stream) != 0;
  // Opening for writing alone succeeds without touching the stream. ExeArchiveStreamWrite creates
  // it and sets *opened at the first write.
  if (!(flags & FILE_OPEN_READ))
    return true;
  uint32_t size, extraBytes;
  uint32_t uniqueId = ArchiveMgrOpenStream(mgr, fileId, stream, &size, &extraBytes);
  // A missing stream is an error for a reader, but not for one who also means to write; that
  // caller gets true with *opened still 0.
  if (!uniqueId)
    return (flags & FILE_OPEN_WRITE) != 0;
  CArchiveStream *s = archive->m_hashTable.Find(THashKeyVal(uniqueId));
  if (!s) {
    // The format allows stored streams up to 4 GiB; content is read whole
    // into one buffer.
    if (size > FILE_CONTENT_MAX_BYTES) {
      LogMsg(2, u"File 0x%x stream 0x%x is too large to read (%u bytes)", fileId, stream, size);
      *error = FILE_ERROR_TOO_LARGE;
      return false;
    }
    s = StreamCreate(archive, fileId, stream);
    StreamJoin(archive, s, uniqueId);
    s->buffer = FileBufferCreate(size);
    s->buffer->extraBytes = extraBytes;
    if (size) {
      // Set before the read starts: its completion checks it outside the lock.
      s->buffer->m_crc = ArchiveMgrStreamCrc(mgr, uniqueId);
      // CallbackReadActive finds the buffer through this. An empty stream starts no read, so it
      // needs neither this nor a checksum.
      archive->m_activeFile = s;
      ArchiveMgrReadStream(mgr, uniqueId, s->buffer->Data());
      archive->m_activeFile = nullptr;
    }
  }
  // An open handle is worth one count on the stream and one on the archive, and StreamClose
  // returns both.
  s->m_refCount.AddRef();
  FileObjectAddRef(archive);
  *opened = 1;
  return true;
}

void StreamClose(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t *opened) {
  if (!*opened)
    return;
  CArchiveStream *s = FindOpenStream(archive, fileId, stream);
  ASSERT_MSG(s, "file");
  *opened = 0;
  // The stream goes first, while the handle's own reference still keeps the archive alive.
  StreamRelease(s);
  FileObjectRelease(archive);
}

// Locks the stream's current buffer once its read is done.
CFileBuffer *StreamLockStored(CArchiveStream *s) {
  for (;;) {
    CFileBuffer *buffer = s->buffer;
    // Locked before the wait, since a writer may drop the stream's reference to this buffer while
    // the file lock is left.
    FileBufferLock(buffer);
    FileBufferWaitRead(buffer);
    // Written or expanded while the lock was left: that one counts now.
    if (s->buffer == buffer)
      return buffer;
    FileBufferUnlock(buffer);
  }
}

// Corrupt content is handed out as an empty stream, not as a failure. The buffer stays locked, and
// the caller has to treat it like any other locked result. The manager is told just when the
// archive was opened for writing.
const void *StreamCorrupt(CArchiveFile *archive, CFileBuffer *buffer, uint32_t fileId,
                          uint32_t stream, uint32_t *bytes) {
  LogMsg(2, u"File 0x%x stream 0x%x is corrupt", fileId, stream);
  FileBufferEmpty(buffer);
  if (archive->writable)
    ArchiveMgrMarkCorrupt(archive->m_archiveMgr);
  *bytes = 0;
  return buffer->Data();
}

// The stored form of new content: compressed with a trailer when that
// saves at least the trailer's bytes, else the bytes as they are.
CFileBuffer *MakeStored(const void *data, uint32_t bytes, uint32_t flags) {
  // More than 8 bytes are required so that the subtraction below cannot wrap below zero. For 100
  // bytes of input a packed size of 92 is taken, giving 100 stored bytes; at 93 the bytes are
  // stored as they are.
  if (!(flags & ARCHIVE_WRITE_UNCOMPRESSED) && bytes > TRAILER_BYTES) {
    TArray<uint8_t> packed;
    packed.SetCount(bytes);
    uint32_t packedBytes = 0;
    CmpCompress(packed.Ptr(), &packedBytes, data, bytes, nullptr, 0, 0);
    if (packedBytes <= bytes - TRAILER_BYTES) {
      CFileBuffer *buffer = FileBufferCreate(packedBytes + TRAILER_BYTES);
      uint8_t *out = buffer->Data();
      memcpy(out, packed.Ptr(), packedBytes);
      uint8_t *trailer = out + packedBytes;
      // For 10000 bytes of content the trailer reads 08 00 01 80 10 27 00 00, the form
      // ArchiveTrailerParse accepts.
      BytePutLe16(trailer, TRAILER_BYTES);
      BytePutLe16(trailer + 2, ARCHIVE_TRAILER_COMPRESSED);
      BytePutLe32(trailer + 4, bytes);
      // The trailer is counted in the buffer's total as well, so the packed data is m_totalBytes
      // less this.
      buffer->extraBytes = TRAILER_BYTES;
      return buffer;
    }
  }
  CFileBuffer *buffer = FileBufferCreate(bytes);
  // `data` may be null for empty content, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (bytes)
    memcpy(buffer->Data(), data, bytes);
  return buffer;
}

// Stores bytes already in stored form (the copy's), trailer unchanged.
void WriteStored(CArchiveFile *archive, uint32_t fileId, uint32_t stream, const void *data,
                 uint32_t size, uint32_t extraBytes) {
  // An open stream would go on serving its old buffer, which this path does not replace.
  ASSERT(!FindOpenStream(archive, fileId, stream));
  archive->modified = true;
  // No stream is active here, so CallbackWrite copies the data and the caller may release its
  // buffer straight away.
  ArchiveMgrWriteStream(archive->m_archiveMgr, fileId, stream, data, size, extraBytes);
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening and closing

CArchiveFile *ExeArchiveOpen(const char16_t *fullPath, uint32_t flags, uint32_t *error,
                             ArchiveProgressProc progress) {
  ASSERT(fullPath);
  ASSERT(error);
  *error = 0;
  bool write = (flags & FILE_OPEN_WRITE) != 0;
  FileLockEnter();
  CFileObject *found;
  CArchiveFile *archive = nullptr;
  EFileFind result = FileObjectFind(fullPath, FILE_KIND_ARCHIVE, write, &found, error);
  switch (result) {
    case FILE_FIND_FOUND:
      archive = static_cast<CArchiveFile *>(found);
      if (write && !archive->writable) {
        // Its manager was opened read-only and would refuse every change.
        FileObjectRelease(archive);
        archive = nullptr;
        *error = FILE_ERROR_SHARING;
      }
      break;
    case FILE_FIND_FAILED:
      break;
    case FILE_FIND_NOT_OPEN: {
      archive = new CArchiveFile(fullPath);
      archive->writable = write;
      // The archive holds the player's own data (preferences, mail): a
      // writer makes it the user's alone and never writes through a link.
      uint32_t ioFlags = write ? (uint32_t)(IO_OPEN_WRITE | IO_OPEN_PRIVATE) : 0u;
      // Until this succeeds the object is simply deleted; afterwards it is given up through its
      // reference count.
      if (!FileObjectOpen(archive, ioFlags, error)) {
        delete archive;
        archive = nullptr;
        break;
      }
      const ArchiveMgrCallbacks *callbacks =
          archive->readOnlyError ? &READ_CALLBACKS : &WRITE_CALLBACKS;
      EArchiveOpen opened;
      archive->m_archiveMgr = ArchiveMgrOpen(archive->sizeAtOpen, write, callbacks, progress,
                                             archive, &opened);
      if (!archive->m_archiveMgr) {
        // The destructor finds no manager and so does not cut the file, which matters here because
        // the file may be something other than an archive.
        FileObjectRelease(archive);
        archive = nullptr;
        *error = FILE_ERROR_NOT_ARCHIVE;
      }
      break;
    }
    DEFAULT_FATAL(result);
  }
  FileLockLeave();
  return archive;
}

void ExeArchiveRelease(CArchiveFile *archive) {
  ASSERT(archive);
  FileLockEnter();
  // The archive really closes when its last open stream has gone too, since each of them holds a
  // reference.
  FileObjectRelease(archive);
  FileLockLeave();
}

bool ExeArchiveExists(CArchiveFile *archive, uint32_t fileId, uint32_t stream) {
  ASSERT(archive);
  FileLockEnter();
  bool exists = ArchiveMgrFindStream(archive->m_archiveMgr, fileId, stream) != 0;
  FileLockLeave();
  return exists;
}

bool ExeArchiveStreamOpen(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                          uint32_t *opened, uint32_t *error) {
  ASSERT(archive);
  ASSERT(opened && !*opened);
  FileLockEnter();
  FileThrottle();
  uint32_t code;
  // Reads asked for inside StreamOpen are held back and started after the file lock is left, so
  // other threads do not wait for the lock while they are issued.
  FileDeferReads();
  bool result = StreamOpen(archive, fileId, stream, flags, opened, &code);
  FileLockLeave();
  FileStartDeferredReads();
  // *error is written on failure alone; a successful open leaves the caller's value as it was.
  if (!result && error)
    *error = code;
  return result;
}

void ExeArchiveStreamClose(CArchiveFile *archive, uint32_t fileId, uint32_t stream, uint32_t *opened) {
  ASSERT(archive);
  ASSERT(opened);
  FileLockEnter();
  StreamClose(archive, fileId, stream, opened);
  FileLockLeave();
}

bool ExeArchiveStreamIsReadComplete(CArchiveFile *archive, uint32_t fileId, uint32_t stream) {
  ASSERT(archive);
  FileLockEnter();
  CArchiveStream *s = FindOpenStream(archive, fileId, stream);
  if (!s) {
    LogMsg(2, u"File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
    ASSERT_MSG(s, "file");
  }
  // Complete does not mean good: a buffer marked bad is noticed when the stream is locked.
  bool complete = s->buffer->m_op != OP_READING;
  FileLockLeave();
  return complete;
}

// ---------------------------------------------------------------------------
// Content

const void *ExeArchiveStreamLock(CArchiveFile *archive, uint32_t fileId, uint32_t stream,
                                 uint32_t *bytes) {
  ASSERT(archive);
  ASSERT(bytes);
  FileLockEnter();
  CArchiveStream *s = FindOpenStream(archive, fileId, stream);
  ASSERT_MSG(s, "file");
  const void *result = nullptr;
  // Each pass locks the stream's current buffer. It then either ends with that buffer still locked
  // for the caller, or unlocks it and starts again because the stream changed while the file lock
  // was left.
  while (!result) {
    CFileBuffer *buffer = StreamLockStored(s);
    if (s->expanding) {
      // Another locker expands this buffer: its result serves this one too.
      FileBufferUnlock(buffer);
      FileWaitChange();
      continue;
    }
    if (buffer->bad) {
      result = StreamCorrupt(archive, buffer, fileId, stream, bytes);
      break;
    }
    if (!buffer->extraBytes) {
      *bytes = buffer->m_totalBytes;
      result = buffer->Data();
      break;
    }
    uint32_t total = buffer->m_totalBytes, extra = buffer->extraBytes;
    // This wraps if the trailer claims more bytes than the stream has; the test below rejects that
    // case before dataBytes is used.
    uint32_t dataBytes = total - extra;
    bool compressed = false;
    uint32_t expanded = 0;
    if (extra > total || !ArchiveTrailerParse(buffer->Data() + dataBytes, extra, &compressed, &expanded)) {
      result = StreamCorrupt(archive, buffer, fileId, stream, bytes);
      break;
    }
    if (!compressed) {
      *bytes = dataBytes;
      result = buffer->Data();
      break;
    }
    // The recorded size is outside input: it must fit one buffer.
    if (expanded < dataBytes || expanded > FILE_CONTENT_MAX_BYTES) {
      // MakeStored compresses when it saves at least 8 bytes, so its expanded size is larger than
      // the packed data: 100 bytes are packed into 92 at most. A smaller recorded size cannot be
      // right.
      result = StreamCorrupt(archive, buffer, fileId, stream, bytes);
      break;
    }
    // Expanded with the file lock left, so that other streams' reads
    // complete and other threads lock meanwhile. The locked buffer stays
    // unchanged: a write replaces the stream's buffer, and its other
    // lockers wait for this one's result.
    CFileBuffer *content = FileBufferCreate(expanded);
    // Set before the file lock is left, so that a second locker waits and does not expand the same
    // bytes again.
    s->expanding = true;
    FileLockLeave();
    bool expandedOk = CmpDecompress(content->Data(), expanded, buffer->Data(), dataBytes, nullptr, 0);
    FileLockEnter();
    s->expanding = false;
    FileSignalChange();
    // Tested before the outcome of the expansion, because a failure in replaced content must not
    // be reported against the new content. Comparing pointers is enough: the old buffer is still
    // locked here, so its memory cannot have been reused.
    if (s->buffer != buffer) {
      // Written while the lock was left: that content counts now.
      FileBufferRelease(content);
      FileBufferUnlock(buffer);
      continue;
    }
    if (!expandedOk) {
      FileBufferRelease(content);
      result = StreamCorrupt(archive, buffer, fileId, stream, bytes);
      break;
    }
    // Expanded once per open stream: later locks get this buffer.
    FileBufferUnlock(buffer);
    FileBufferRelease(s->buffer);
    s->buffer = content;
    FileBufferLock(content);
    *bytes = expanded;
    result = content->Data();
  }
  FileLockLeave();
  return result;
}

bool ExeArchiveStreamWrite(CArchiveFile *archive, uint32_t fileId, uint32_t stream, const void *data,
                           uint32_t bytes, uint32_t flags, uint32_t *opened) {
  ASSERT(archive);
  ASSERT(opened);
  ASSERT(data || !bytes);
  FileLockEnter();
  FileThrottle();
  // Set before the manager is called, so the close cuts the file to the manager's end whatever
  // comes of the write.
  archive->modified = true;
  CArchiveStream *s = FindOpenStream(archive, fileId, stream);
  bool isNew = !s;
  if (isNew)
    s = StreamCreate(archive, fileId, stream);
  // The first write through a closed handle opens it, with the same two references StreamOpen
  // takes. Later writes through it add none.
  if (!*opened) {
    *opened = 1;
    s->m_refCount.AddRef();
    FileObjectAddRef(archive);
  }
  // The stream drops the old content. A thread that has it locked goes on reading the old bytes,
  // and the next lock sees the new ones.
  if (s->buffer)
    FileBufferRelease(s->buffer);
  s->buffer = MakeStored(data, bytes, flags);
  // Lets CallbackWrite recognise the stream's own buffer and write from it without a copy.
  archive->m_activeFile = s;
  // Rewriting a stream that is open has to return the id it already has, since the hash table is
  // keyed by it.
  uint32_t uniqueId = ArchiveMgrWriteStream(archive->m_archiveMgr, fileId, stream, s->buffer->Data(),
                                            s->buffer->m_totalBytes, s->buffer->extraBytes);
  archive->m_activeFile = nullptr;
  if (isNew)
    StreamJoin(archive, s, uniqueId);
  else
    ASSERT(s->m_value == uniqueId);
  bool written = true;
  // Without this flag the function returns true as soon as the write is handed over, and a later
  // failure is not reported here.
  if (flags & ARCHIVE_WRITE_WAIT) {
    // Another writer may replace the stream's buffer while the lock is left.
    CFileBuffer *buffer = s->buffer;
    FileBufferAddRef(buffer);
    written = FileBufferWaitWrite(buffer);
    FileBufferRelease(buffer);
    if (!written)
      LogMsg(2, u"Archive file 0x%x stream 0x%x: the system refused the write", fileId, stream);
  }
  FileLockLeave();
  return written;
}

// ---------------------------------------------------------------------------
// Files

bool ExeArchiveLink(CArchiveFile *archive, uint32_t linkFileId, uint32_t existingFileId) {
  ASSERT(archive);
  FileLockEnter();
  archive->modified = true;
  bool linked = ArchiveMgrLink(archive->m_archiveMgr, linkFileId, existingFileId);
  FileLockLeave();
  return linked;
}

bool ExeArchiveDelete(CArchiveFile *archive, uint32_t fileId) {
  ASSERT(archive);
  FileLockEnter();
  archive->modified = true;
  // Close the file's streams first: StreamClose looks its stream up by file id through the manager
  // and asserts when that finds nothing.
  bool deleted = ArchiveMgrDelete(archive->m_archiveMgr, fileId);
  FileLockLeave();
  return deleted;
}

bool ExeArchiveGetIdRange(CArchiveFile *archive, uint32_t fileId, uint32_t *lowestFileId,
                          uint32_t *highestFileId) {
  ASSERT(archive);
  FileLockEnter();
  bool found = ArchiveMgrGetIdRange(archive->m_archiveMgr, fileId, lowestFileId, highestFileId);
  FileLockLeave();
  return found;
}

void ExeArchiveSetAutoCommit(CArchiveFile *archive, bool on) {
  ASSERT(archive);
  FileLockEnter();
  ArchiveMgrSetAutoCommit(archive->m_archiveMgr, on);
  FileLockLeave();
}

void ExeArchiveEnumerate(CArchiveFile *archive, TArray<ArchiveStreamInfo> *streams) {
  ASSERT(archive);
  FileLockEnter();
  // The list is a snapshot. Once the lock is left the archive may change, and ExeArchiveCopy copes
  // with listed streams that can no longer be opened.
  ArchiveMgrEnumerate(archive->m_archiveMgr, streams);
  FileLockLeave();
}

uint64_t ExeArchiveGetEnd(CArchiveFile *archive) {
  ASSERT(archive);
  FileLockEnter();
  uint64_t end = archive->m_archiveMgr->archiveEnd;
  FileLockLeave();
  return end;
}

// ---------------------------------------------------------------------------
// Copy

namespace {

// Two records for which neither comes before the other name the same stream; the copy's comparison
// with the destination relies on this.
bool ByIdAndStream(const ArchiveStreamInfo &a, const ArchiveStreamInfo &b) {
  if (a.lowestId != b.lowestId)
    return a.lowestId < b.lowestId;
  return a.stream < b.stream;
}

// Brings a file's streams together in the order of their offsets, so the last one to be copied can
// be found by walking backwards.
bool ByFileAndOffset(const ArchiveStreamInfo &a, const ArchiveStreamInfo &b) {
  if (a.highestId != b.highestId)
    return a.highestId < b.highestId;
  return a.offset < b.offset;
}

bool ByOffset(const ArchiveStreamInfo &a, const ArchiveStreamInfo &b) {
  if (a.offset != b.offset)
    return a.offset < b.offset;
  return ByIdAndStream(a, b);
}

// Copies one stream's stored bytes from the source into the destination
// under targetId.
void CopyStream(CArchiveFile *source, CArchiveFile *dest, const ArchiveStreamInfo &rec,
                uint32_t targetId) {
  FileThrottle();
  uint32_t opened = 0, error;
  // A stream that cannot be opened, being gone or too large for one buffer, is passed over and the
  // copy goes on.
  StreamOpen(source, rec.lowestId, rec.stream, FILE_OPEN_READ, &opened, &error);
  if (!opened)
    return;
  CArchiveStream *s = FindOpenStream(source, rec.lowestId, rec.stream);
  // The stored form is taken as it is, so nothing is expanded and packed again. If another opener
  // has already had the stream expanded, the buffer holds plain content without a trailer, which
  // can be stored just as well.
  CFileBuffer *buffer = StreamLockStored(s);
  if (buffer->bad) {
    uint32_t bytes;
    StreamCorrupt(source, buffer, rec.lowestId, rec.stream, &bytes);
  } else {
    // Empty streams too: the destination lacks them as much as any other.
    WriteStored(dest, targetId, rec.stream, buffer->Data(), buffer->m_totalBytes, buffer->extraBytes);
  }
  FileBufferUnlock(buffer);
  StreamClose(source, rec.lowestId, rec.stream, &opened);
}

// All of a file's missing streams are in the destination: give it its ids.
void FinishFile(CArchiveFile *dest, const ArchiveStreamInfo &rec) {
  CArchiveMgr *mgr = dest->m_archiveMgr;
  dest->modified = true;
  // The streams were added straight to the file under its lowest id, so just the link from the
  // highest id may be missing.
  if (rec.mark & MARK_MERGE) {
    if (rec.highestId != rec.lowestId)
      ArchiveMgrLink(mgr, rec.highestId, rec.lowestId);
    return;
  }
  // A new file is built under its temporary id and gets its real ids here, after its last copied
  // stream. The temporary id is deleted last, when the real ids already name the file. Until then
  // a half-copied file cannot be found under a real id.
  uint32_t temp = rec.highestId | COPY_TEMP_ID;
  ArchiveMgrLink(mgr, rec.highestId, temp);
  ArchiveMgrLink(mgr, rec.lowestId, temp);
  ArchiveMgrDelete(mgr, temp);
}

}  // namespace

// Works in three passes over `streams`, which it reorders and whose marks it overwrites: compare
// with the destination, find each file's last stream to copy, then copy by offset. The file lock
// is held throughout except during `progress` and where a wait leaves it.
void ExeArchiveCopy(CArchiveFile *source, CArchiveFile *destination, TArray<ArchiveStreamInfo> *streams,
                    ExeArchiveCopyProgress progress, void *param, bool *canceled) {
  ASSERT(source && destination && source != destination);
  ASSERT(streams && streams->Count());
  ASSERT(canceled);
  *canceled = false;
  FileLockEnter();
  ArchiveStreamInfo *first = streams->Ptr(), *last = streams->Term();

  // Which streams the destination lacks, and whether it holds their file.
  TArray<ArchiveStreamInfo> held;
  ArchiveMgrEnumerate(destination->m_archiveMgr, &held);
  std::sort(held.Ptr(), held.Term(), ByIdAndStream);
  std::sort(first, last, ByIdAndStream);
  uint64_t total = 0;
  const ArchiveStreamInfo *h = held.Ptr(), *hEnd = held.Term();
  for (ArchiveStreamInfo *rec = first; rec != last; ++rec) {
    // Both lists are sorted the same way, so `h` just moves forward and ends at the first held
    // record not before this one.
    while (h != hEnd && ByIdAndStream(*h, *rec))
      ++h;
    // Id and stream number decide, not content: a stream the destination already has is not
    // refreshed.
    if (h != hEnd && !ByIdAndStream(*rec, *h)) {
      rec->mark = 0;
      continue;
    }
    rec->mark = MARK_COPY;
    // The file's other held streams can lie on either side of the gap. If the destination has
    // streams 0 and 2 of file 5, stream 1 finds its file at `h`, while stream 3 may find it just
    // before, in h[-1].
    if (h != hEnd && h->lowestId == rec->lowestId)
      rec->mark |= MARK_MERGE;
    else if (h != held.Ptr() && h[-1].lowestId == rec->lowestId)
      rec->mark |= MARK_MERGE;
    total += rec->size;
  }
  // A file gets its ids after the last of its streams that is copied.
  std::sort(first, last, ByFileAndOffset);
  // Whether a later stream of the same file is to be copied. With streams at offsets 1000 and 2000
  // to copy and one at 3000 already held, the one at 3000 is passed over, 2000 gets MARK_LAST and
  // 1000 does not.
  bool laterCopied = false;
  for (ArchiveStreamInfo *rec = last; rec != first;) {
    --rec;
    if (rec + 1 == last || rec[1].highestId != rec->highestId)
      laterCopied = false;
    if (!(rec->mark & MARK_COPY))
      continue;
    if (!laterCopied)
      rec->mark |= MARK_LAST;
    laterCopied = true;
  }
  // The source is read front to back.
  std::sort(first, last, ByOffset);

  // Held off so that the many small changes are not committed one by one. It is switched on at the
  // end whatever it was before, after a cancel as well.
  ArchiveMgrSetAutoCommit(destination->m_archiveMgr, false);
  FileSetThrottle(COPY_THROTTLE);
  uint64_t done = 0, offset = 0;
  for (ArchiveStreamInfo *rec = first; rec != last; ++rec) {
    ASSERT(rec->offset >= offset);
    offset = rec->offset;
    if (!(rec->mark & MARK_COPY))
      continue;
    // Streams for a file the destination knows go straight into it; those of a new file with
    // highest id 0x105 go to 0x80000105.
    uint32_t target = (rec->mark & MARK_MERGE) ? rec->lowestId : rec->highestId | COPY_TEMP_ID;
    CopyStream(source, destination, *rec, target);
    done += rec->size;
    if (progress) {
      // The callback runs without the lock, so other threads may change either archive meanwhile.
      // CopyStream therefore looks each stream up afresh.
      FileLockLeave();
      bool go = progress(param, done, total);
      FileLockEnter();
      // A cancel leaves before FinishFile, so a new file whose last stream was just copied remains
      // under its temporary id alone.
      if (!go) {
        *canceled = true;
        break;
      }
    }
    if (rec->mark & MARK_LAST)
      FinishFile(destination, *rec);
  }
  FileSetThrottle(0);
  ArchiveMgrSetAutoCommit(destination->m_archiveMgr, true);
  FileLockLeave();
}
