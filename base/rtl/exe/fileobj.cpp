// Asynchronous file objects: the shared machinery (global lock, open-file
// table, buffers, completions, throttle) and the loose file with its
// whole-file read and its ordered write queue.
#include "base/rtl/exe/fileobj.h"

#include <condition_variable>
#include <cstring>
#include <new>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/fileobj_internal.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFF;
constexpr uint32_t TABLE_SLOTS = 8;
constexpr uint32_t TABLE_MAX_SLOTS = 0x400;

CCritSect s_fileLock;
THashTable<CFileObject, CFilePathKey> s_openFiles;
bool s_openFilesReady;
uint64_t s_outstanding;  // bytes of reads and writes started and not completed
uint64_t s_throttle;

// The global lock as a lockable for the condition below.
struct FileLockRef {
  void lock() { s_fileLock.Enter(); }
  void unlock() { s_fileLock.Leave(); }
};
std::condition_variable_any s_changed;

void FileCompletion(IoFile *file, uint32_t code, IoFileOp *op, void **notifyParam);

}  // namespace

// ---------------------------------------------------------------------------
// Lock, throttle, object references

void FileLockEnter() {
  s_fileLock.Enter();
}

void FileLockLeave() {
  s_fileLock.Leave();
}

void FileSetThrottle(uint64_t bytes) {
  s_throttle = bytes;
}

uint64_t FileOutstandingBytes() {
  return s_outstanding;
}

void FileThrottle() {
  for (uint32_t ms = 0; s_throttle && s_outstanding >= s_throttle; ms = 1) {
    s_fileLock.Leave();
    IoSleep(ms);
    s_fileLock.Enter();
  }
}

CFileObject::CFileObject(const char16_t *fullPath, uint32_t objectKind)
    : CFilePathKey(nullptr), m_path(StrDup(fullPath)), kind(objectKind) {
  m_str = m_path;
}

CFileObject::~CFileObject() {
  if (m_conn)
    IoFileClose(m_conn, IO_FILE_DONT_TRUNCATE);
  if (m_link.m_linkToFull.IsLinked())
    s_openFiles.Unlink(this);
  MemFree(m_path);
}

void FileObjectAddRef(CFileObject *file) {
  file->m_refCount.AddRef();
}

void FileObjectRelease(CFileObject *file) {
  if (file->m_refCount.Release())
    delete file;
}

void FileObjectIoStarted(CFileObject *file) {
  if (!file->m_ioCount++)
    FileObjectAddRef(file);
}

void FileObjectIoDone(CFileObject *file) {
  ASSERT(file->m_ioCount);
  if (!--file->m_ioCount)
    FileObjectRelease(file);
}

EFileFind FileObjectFind(const char16_t *fullPath, uint32_t kind, bool write, CFileObject **found,
                         uint32_t *error) {
  *found = nullptr;
  CFileObject *file = s_openFilesReady ? s_openFiles.Find(CFilePathKey(fullPath)) : nullptr;
  if (!file)
    return FILE_FIND_NOT_OPEN;
  if (file->kind != kind) {
    *error = FILE_ERROR_SHARING;
    return FILE_FIND_FAILED;
  }
  if (write && file->readOnlyError) {
    *error = file->readOnlyError;
    return FILE_FIND_FAILED;
  }
  FileObjectAddRef(file);
  *found = file;
  return FILE_FIND_FOUND;
}

bool FileObjectOpen(CFileObject *file, uint32_t ioFlags, uint32_t *error) {
  uint32_t ioError = 0;
  uint64_t size = 0;
  file->m_conn = IoFileOpen(file->m_path, FileCompletion, &ioError, ioFlags, file, &size, nullptr);
  if (!file->m_conn) {
    *error = ioError;
    return false;
  }
  file->readOnlyError = ioError;
  file->sizeAtOpen = size;
  if (!s_openFilesReady) {
    s_openFiles.m_maxSlots = TABLE_MAX_SLOTS;
    s_openFiles.SetLinkOffset((uint32_t)((char *)&file->m_link - (char *)file), TABLE_SLOTS);
    s_openFilesReady = true;
  }
  s_openFiles.HashAdd(file, file->GetHash());
  FileObjectAddRef(file);
  return true;
}

// ---------------------------------------------------------------------------
// Buffers

// The heap refuses a block of MAX_ALLOC bytes or more.
static_assert((size_t)FILE_CONTENT_MAX_BYTES + CFileBuffer::HEADER_BYTES + 2 < MAX_ALLOC,
              "the largest content fits one heap block");

namespace {

// Released large blocks are kept for the next buffers: a loader opens many
// files of similar sizes one after another, and a fresh block from the C heap
// costs a page fault and a page clearing for every 4 KiB the read fills,
// which is more than the read itself from the page cache. Small blocks come
// cheaply from the C heap and are not kept.
constexpr size_t KEEP_MIN_BYTES = 0x10000;
constexpr size_t KEEP_MAX_TOTAL = 0x2000000;
constexpr uint32_t KEEP_MAX_BLOCKS = 128;

CCritSect s_keepLock;
void *s_keep[KEEP_MAX_BLOCKS];
uint32_t s_keepCount;
size_t s_keepTotal;

// A kept block of at least `size` bytes that wastes at most a quarter, else
// a new one.
void *BlockTake(size_t size) {
  if (size >= KEEP_MIN_BYTES) {
    s_keepLock.Enter();
    for (uint32_t i = s_keepCount; i--;) {
      size_t have = MemSize(s_keep[i]);
      if (have >= size && have - size <= size / 4) {
        void *block = s_keep[i];
        s_keep[i] = s_keep[--s_keepCount];
        s_keepTotal -= have;
        s_keepLock.Leave();
        return block;
      }
    }
    s_keepLock.Leave();
  }
  return MEM_ALLOC(size, 0);
}

void BlockGive(void *block) {
  size_t have = MemSize(block);
  if (have >= KEEP_MIN_BYTES) {
    s_keepLock.Enter();
    if (s_keepCount < KEEP_MAX_BLOCKS && s_keepTotal + have <= KEEP_MAX_TOTAL) {
      s_keep[s_keepCount++] = block;
      s_keepTotal += have;
      block = nullptr;
    }
    s_keepLock.Leave();
  }
  if (block)
    MemFree(block);
}

}  // namespace

CFileBuffer *FileBufferCreate(uint32_t bytes) {
  ASSERT(bytes <= FILE_CONTENT_MAX_BYTES);
  size_t size = (size_t)CFileBuffer::HEADER_BYTES + bytes + 2;
  CFileBuffer *buffer = (CFileBuffer *)BlockTake(size);
  memset((void *)buffer, 0, CFileBuffer::HEADER_BYTES);
  new (&buffer->m_refCount) CRefCount(1);
  buffer->m_totalBytes = bytes;
  buffer->m_op = OP_READY;
  buffer->Data()[bytes] = 0;
  buffer->Data()[bytes + 1] = 0;
  return buffer;
}

void FileBufferAddRef(CFileBuffer *buffer) {
  buffer->m_refCount.AddRef();
}

void FileBufferRelease(CFileBuffer *buffer) {
  if (buffer->m_refCount.Release()) {
    ASSERT(!buffer->m_lockCount);
    BlockGive(buffer);
  }
}

void FileBufferLock(CFileBuffer *buffer) {
  if (!buffer->m_lockCount++)
    FileBufferAddRef(buffer);
}

void FileBufferUnlock(CFileBuffer *buffer) {
  ASSERT(buffer->m_lockCount > 0);
  if (!--buffer->m_lockCount)
    FileBufferRelease(buffer);
}

namespace {

void WaitOp(CFileBuffer *buffer, uint32_t op) {
  while (buffer->m_op == op) {
    if (!buffer->m_ioId) {
      // Not issued yet by the thread that started it.
      FileWaitChange();
      continue;
    }
    IoFile *file = buffer->file;
    uint32_t id = buffer->m_ioId;
    s_fileLock.Leave();
    IoWait(file, id, WAIT_FOREVER);
    s_fileLock.Enter();
  }
}

}  // namespace

void FileBufferWaitRead(CFileBuffer *buffer) {
  WaitOp(buffer, OP_READING);
}

bool FileBufferWaitWrite(CFileBuffer *buffer) {
  WaitOp(buffer, OP_WRITING);
  return !buffer->writeError;
}

void FileWaitChange() {
  FileLockRef lock;
  s_changed.wait(lock);
}

void FileSignalChange() {
  s_changed.notify_all();
}

void FileBufferEmpty(CFileBuffer *buffer) {
  // Lost once is lost for good: lockers given the empty content read its
  // terminator with the lock left, so it is written only the first time.
  if (buffer->bad)
    return;
  buffer->m_totalBytes = 0;
  buffer->extraBytes = 0;
  buffer->bad = true;
  buffer->Data()[0] = 0;
  buffer->Data()[1] = 0;
}

namespace {

// Reads started while this thread defers them (see FileDeferReads).
struct DeferredRead {
  CFileBuffer *buffer;  // referenced
  IoFile *conn;
  uint64_t offset;
  uint32_t bytes;
  CFileObject *owner;
};
constexpr uint32_t MAX_DEFERRED = 8;
thread_local bool t_deferReads;
thread_local DeferredRead t_deferred[MAX_DEFERRED];
thread_local uint32_t t_deferredCount;

void StartOp(CFileBuffer *buffer, CFileObject *owner, uint32_t op, uint64_t offset, uint32_t bytes) {
  ASSERT(buffer->m_op == OP_READY);
  ASSERT(owner->m_conn);
  ASSERT(bytes);
  FileBufferAddRef(buffer);
  FileObjectAddRef(owner);
  buffer->owner = owner;
  s_outstanding += bytes;
  buffer->bad = false;
  if (op == OP_WRITING)
    buffer->writeError = 0;
  FileObjectIoStarted(owner);
  buffer->file = owner->m_conn;
  buffer->m_op = op;
  if (op == OP_READING && t_deferReads && t_deferredCount < MAX_DEFERRED) {
    // Issued by FileStartDeferredReads once the lock is left: a worker that
    // ran it at once would only block on the lock to complete it.
    FileBufferAddRef(buffer);
    t_deferred[t_deferredCount++] = {buffer, owner->m_conn, offset, bytes, owner};
    buffer->m_ioId = 0;
    return;
  }
  uint32_t id = op == OP_READING
                    ? IoFileRead(owner->m_conn, buffer->Data(), offset, bytes, IO_OP_NOTIFY, owner)
                    : IoFileWrite(owner->m_conn, buffer->Data(), offset, bytes, IO_OP_NOTIFY, owner);
  ASSERT(id);
  buffer->m_ioId = id;
}

}  // namespace

void FileDeferReads() {
  ASSERT(!t_deferReads && !t_deferredCount);
  t_deferReads = true;
}

void FileStartDeferredReads() {
  t_deferReads = false;
  for (uint32_t i = 0; i < t_deferredCount; ++i) {
    DeferredRead &d = t_deferred[i];
    uint32_t id = IoFileRead(d.conn, d.buffer->Data(), d.offset, d.bytes, IO_OP_NOTIFY, d.owner);
    ASSERT(id);
    s_fileLock.Enter();
    // Unless it has completed already.
    if (d.buffer->m_op == OP_READING && !d.buffer->m_ioId)
      d.buffer->m_ioId = id;
    s_changed.notify_all();
    FileBufferRelease(d.buffer);
    s_fileLock.Leave();
  }
  t_deferredCount = 0;
}

void FileBufferStartRead(CFileBuffer *buffer, CFileObject *owner, uint64_t offset, uint32_t bytes) {
  ASSERT(buffer->m_totalBytes == bytes);
  StartOp(buffer, owner, OP_READING, offset, bytes);
}

void FileBufferStartWrite(CFileBuffer *buffer, CFileObject *owner, uint64_t offset, uint32_t bytes) {
  ASSERT(bytes <= buffer->m_totalBytes);
  ASSERT(!buffer->m_crc);
  StartOp(buffer, owner, OP_WRITING, offset, bytes);
}

namespace {

// Runs on a worker thread for every operation started by a file object.
void FileCompletion(IoFile *, uint32_t code, IoFileOp *op, void **) {
  CFileObject *file = (CFileObject *)op->param;
  CFileBuffer *buffer = nullptr;
  uint32_t bytes = 0;
  if (code == NOTIFY_FILE_READ || code == NOTIFY_FILE_WRITE) {
    buffer = CFileBuffer::FromData(op->u.data.buffer);
    bytes = op->u.data.bytes;
  }
  // Checked while the bytes just read are still in this thread's cache, and
  // before the lock, so that checks run beside each other and beside the
  // readers. Nobody else touches a buffer while its read is in progress, and
  // its expected CRC was set before the read was started.
  bool lost = code == NOTIFY_FILE_READ && buffer->m_crc &&
              Crc32(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc;
  s_fileLock.Enter();
  // A flush or marker may take the object's last reference here; a read or
  // write keeps the owner referenced through its buffer.
  file->Notify(code);
  if (buffer) {
    ASSERT((code != NOTIFY_FILE_READ) || (buffer->m_op == OP_READING));
    ASSERT((code != NOTIFY_FILE_WRITE) || (buffer->m_op == OP_WRITING));
    if (code == NOTIFY_FILE_WRITE)
      buffer->writeError = op->u.data.result;
    buffer->file = nullptr;
    buffer->m_ioId = 0;
    buffer->m_op = OP_READY;
    s_outstanding -= bytes;
    if (lost)
      FileBufferEmpty(buffer);
    buffer->m_crc = 0;
    CFileObject *owner = buffer->owner;
    buffer->owner = nullptr;
    FileObjectRelease(owner);
    FileBufferRelease(buffer);
  }
  s_fileLock.Leave();
}

}  // namespace

// ---------------------------------------------------------------------------
// Loose files

namespace {

struct WriteRequest {
  TLink<WriteRequest> link;
  uint64_t offset;
  uint32_t bytes;
  bool flushFirst;
  CFileBuffer *buffer;  // null: set the file's size to offset
};

}  // namespace

class CStandaloneFile : public CFileObject {
public:
  explicit CStandaloneFile(const char16_t *fullPath) : CFileObject(fullPath, FILE_KIND_LOOSE) {
    WriteRequest probe;
    m_queue.SetLinkOffset((int32_t)((char *)&probe.link - (char *)&probe));
  }
  ~CStandaloneFile() override;
  void Notify(uint32_t code) override;

  void Queue(uint64_t offset, uint32_t bytes, bool flushFirst, CFileBuffer *buffer);
  void Issue(WriteRequest *request);
  void StartFlush(uint64_t size);

  CFileBuffer *m_buffer = nullptr;
  uint32_t m_flushCount = 0;
  uint32_t m_writeCount = 0;
  TList<WriteRequest> m_queue;
  uint64_t sizeOnDisk = 0;   // after every operation started so far
  uint64_t contentSize = 0;  // of the last complete write
};

CStandaloneFile::~CStandaloneFile() {
  ASSERT(!m_queue.Head());
  if (m_buffer)
    FileBufferRelease(m_buffer);
  if (m_conn) {
    // Writes of a shorter content left the old tail behind.
    IoFileClose(m_conn, sizeOnDisk > contentSize ? contentSize : IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
  }
}

void CStandaloneFile::StartFlush(uint64_t size) {
  ++m_flushCount;
  FileObjectIoStarted(this);
  IoFileFlush(m_conn, true, size, this);
}

void CStandaloneFile::Issue(WriteRequest *request) {
  if (!request->buffer) {
    ASSERT(!request->bytes);
    ASSERT(!request->flushFirst);
    sizeOnDisk = request->offset;
    StartFlush(request->offset);
    return;
  }
  ++m_writeCount;
  FileBufferStartWrite(request->buffer, this, request->offset, request->bytes);
  if (request->offset + request->bytes > sizeOnDisk)
    sizeOnDisk = request->offset + request->bytes;
}

void CStandaloneFile::Queue(uint64_t offset, uint32_t bytes, bool flushFirst, CFileBuffer *buffer) {
  ASSERT(buffer || !bytes);
  bool idle = !m_flushCount && !m_writeCount;
  if (idle && !m_queue.Head() && !flushFirst) {
    WriteRequest request = {};
    request.offset = offset;
    request.bytes = bytes;
    request.buffer = buffer;
    Issue(&request);
    return;
  }
  if (!m_queue.Head())
    FileObjectAddRef(this);
  WriteRequest *request = m_queue.New();
  request->offset = offset;
  request->bytes = bytes;
  request->flushFirst = flushFirst;
  request->buffer = buffer;
  if (buffer)
    FileBufferAddRef(buffer);
  if (flushFirst && idle)
    StartFlush(IO_FILE_DONT_TRUNCATE);
}

void CStandaloneFile::Notify(uint32_t code) {
  if (code == NOTIFY_FILE_FLUSH)
    --m_flushCount;
  else if (code == NOTIFY_FILE_WRITE)
    --m_writeCount;
  if (WriteRequest *head = m_queue.Head()) {
    bool issue = false;
    if (code == NOTIFY_FILE_WRITE) {
      if (head->flushFirst)
        StartFlush(IO_FILE_DONT_TRUNCATE);
      else
        issue = true;
    } else if (code == NOTIFY_FILE_FLUSH) {
      issue = !m_flushCount;
    }
    if (issue) {
      m_queue.Unlink(head);
      Issue(head);
      if (head->buffer)
        FileBufferRelease(head->buffer);
      head->~WriteRequest();
      MemFree(head);
      if (!m_queue.Head())
        FileObjectRelease(this);  // the queue's reference; the I/O count still holds one
    }
  }
  FileObjectIoDone(this);
}

CStandaloneFile *ExeFileOpen(const char16_t *fullPath, uint32_t flags, uint32_t *error) {
  ASSERT(fullPath);
  ASSERT(error);
  *error = 0;
  FileLockEnter();
  FileThrottle();
  CFileObject *found;
  CStandaloneFile *file = nullptr;
  EFileFind result = FileObjectFind(fullPath, FILE_KIND_LOOSE, flags & FILE_OPEN_WRITE, &found, error);
  switch (result) {
    case FILE_FIND_FOUND:
      file = static_cast<CStandaloneFile *>(found);
      break;
    case FILE_FIND_FAILED:
      break;
    case FILE_FIND_NOT_OPEN: {
      uint32_t ioFlags = ((flags & FILE_OPEN_WRITE) ? (uint32_t)IO_OPEN_WRITE : 0u) | (flags & FILE_OPEN_SHARED_READ);
      file = new CStandaloneFile(fullPath);
      if (!FileObjectOpen(file, ioFlags, error)) {
        delete file;
        file = nullptr;
        break;
      }
      file->sizeOnDisk = file->contentSize = file->sizeAtOpen;
      break;
    }
    DEFAULT_FATAL(result);
  }
  if (file && (flags & FILE_OPEN_READ) && !file->m_buffer) {
    if (file->sizeAtOpen > FILE_CONTENT_MAX_BYTES) {
      // Content is read whole into one buffer; such a file cannot be read.
      LogMsg(2, u"%s is too large to read (%llu bytes)", fullPath, (unsigned long long)file->sizeAtOpen);
      FileObjectRelease(file);
      *error = FILE_ERROR_TOO_LARGE;
      file = nullptr;
    } else {
      file->m_buffer = FileBufferCreate((uint32_t)file->sizeAtOpen);
      if (file->sizeAtOpen)
        FileBufferStartRead(file->m_buffer, file, 0, (uint32_t)file->sizeAtOpen);
    }
  }
  FileLockLeave();
  return file;
}

void ExeFileRelease(CStandaloneFile *file) {
  ASSERT(file);
  FileLockEnter();
  FileObjectRelease(file);
  FileLockLeave();
}

bool ExeFileDelete(const char16_t *fullPath, uint32_t *error) {
  ASSERT(fullPath);
  FileLockEnter();
  bool open = s_openFilesReady && s_openFiles.Find(CFilePathKey(fullPath));
  bool deleted = !open && IoFileDelete(fullPath);
  FileLockLeave();
  if (!deleted && error)
    *error = open ? FILE_ERROR_SHARING : FILE_ERROR_ACCESS_DENIED;
  return deleted;
}

uint64_t ExeFileGetSize(CStandaloneFile *file) {
  ASSERT(file);
  FileLockEnter();
  uint64_t size = file->sizeOnDisk;
  FileLockLeave();
  return size;
}

bool ExeFileIsReadComplete(CStandaloneFile *file) {
  ASSERT(file);
  FileLockEnter();
  bool complete = !file->m_buffer || file->m_buffer->m_op != OP_READING;
  FileLockLeave();
  return complete;
}

const void *ExeFileLock(CStandaloneFile *file, uint32_t *bytes) {
  ASSERT(file);
  ASSERT(bytes);
  FileLockEnter();
  CFileBuffer *buffer = file->m_buffer;
  ASSERT_MSG(buffer, "file not opened for reading");
  FileBufferLock(buffer);
  FileBufferWaitRead(buffer);
  *bytes = buffer->m_totalBytes;
  FileLockLeave();
  return buffer->Data();
}

void ExeFileUnlock(const void *data) {
  ASSERT(data);
  FileLockEnter();
  FileBufferUnlock(CFileBuffer::FromData(data));
  FileLockLeave();
}

void ExeFileWrite(CStandaloneFile *file, const void *data, uint32_t bytes, bool ordered) {
  ASSERT(file);
  ASSERT(data || !bytes);
  FileLockEnter();
  FileThrottle();
  CFileBuffer *buffer = FileBufferCreate(bytes);
  if (bytes)
    memcpy(buffer->Data(), data, bytes);
  if (file->m_buffer)
    FileBufferRelease(file->m_buffer);
  file->m_buffer = buffer;
  uint64_t oldSize = file->contentSize;
  if (!ordered || bytes == oldSize) {
    if (bytes)
      file->Queue(0, bytes, false, buffer);
  } else if (bytes < oldSize) {
    if (bytes)
      file->Queue(0, bytes, false, buffer);
    file->Queue(bytes, 0, false, nullptr);
  } else {
    // The new tail first; the old bytes are overwritten only once it is
    // on disk, so a crash leaves the old content or the new one.
    uint32_t tailBytes = bytes - (uint32_t)oldSize;
    CFileBuffer *tail = FileBufferCreate(tailBytes);
    memcpy(tail->Data(), buffer->Data() + oldSize, tailBytes);
    file->Queue(oldSize, tailBytes, false, tail);
    FileBufferRelease(tail);
    if (oldSize)
      file->Queue(0, (uint32_t)oldSize, true, buffer);
  }
  file->contentSize = bytes;
  FileLockLeave();
}

const char16_t *ExeFileToText(const void *data, uint32_t bytes, uint32_t *chars) {
  ASSERT(data);
  ASSERT(chars);
  const uint8_t *src = (const uint8_t *)data;
  if (bytes >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
    *chars = bytes / 2;
    return (const char16_t *)data;
  }
  CFileBuffer *text;
  if (bytes >= 2 && src[0] == 0xFE && src[1] == 0xFF) {
    uint32_t whole = bytes & ~1u;
    text = FileBufferCreate(whole);
    uint8_t *dest = text->Data();
    for (uint32_t i = 0; i < whole; i += 2) {
      dest[i] = src[i + 1];
      dest[i + 1] = src[i];
    }
  } else if (bytes > (FILE_CONTENT_MAX_BYTES - 2) / 2) {
    // Two bytes a character and a terminator would not fit one buffer.
    LogMsg(2, u"Text of %u bytes is too large to convert", bytes);
    text = FileBufferCreate(2);
    *(char16_t *)text->Data() = 0xFEFF;
  } else {
    // The data need not be terminated at `bytes` (an archive stream's
    // trailer may follow): convert a terminated copy.
    TArray<char> narrow;
    narrow.SetCount(bytes + 1);
    memcpy(narrow.Ptr(), src, bytes);
    narrow[bytes] = 0;
    text = FileBufferCreate(2 * bytes + 2);
    char16_t *dest = (char16_t *)text->Data();
    dest[0] = 0xFEFF;
    uint32_t converted = StrToWide(dest + 1, narrow.Ptr(), bytes + 1);
    text->m_totalBytes = 2 * (converted + 1);
    dest[converted + 1] = 0;
  }
  FileLockEnter();
  FileBufferLock(text);
  FileBufferRelease(text);
  FileBufferUnlock(CFileBuffer::FromData(data));
  *chars = text->m_totalBytes / 2;
  FileLockLeave();
  return (const char16_t *)text->Data();
}
