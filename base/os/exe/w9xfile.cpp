// Files of the worker layer: open with the sharing rules the program
// expects, and the queued read, write, flush and notify operations.
//
// Sharing is an advisory lock on the open file: a read-write open takes it
// exclusively (no sharing), a read-only open shares it with other readers.
// Opens of this program therefore see sharing violations as on the system
// the program was designed for; other programs are not held back.
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/heap.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/refcount.h"
#include "base/rtl/time.h"

namespace {

// Values of the explicit open (the system's own constants).
enum : uint32_t {
  GENERIC_WRITE = 0x40000000,
  GENERIC_READ = 0x80000000,
  FILE_SHARE_READ = 1,
  FILE_SHARE_WRITE = 2,
  CREATE_NEW = 1,
  CREATE_ALWAYS = 2,
  OPEN_EXISTING = 3,
  OPEN_ALWAYS = 4,
  TRUNCATE_EXISTING = 5,
};

std::atomic<bool> s_diskFullReported{false};
// Set from a write that found the disk full until one succeeds again, so
// that one full disk is one log line, not one per write.
std::atomic<bool> s_diskFull{false};

}  // namespace

struct IoFile {
  CRefCount m_refCount;
  CCritSect m_lock;
  int m_fd;
  IoFileNotifyProc m_notifyProc;
  void *m_notifyParam;
  // Operations queued and not yet run, and whether the owner has closed the
  // file; both under m_lock. The queue keeps the object alive until each
  // operation's notification has returned, but the descriptor (and with it
  // the sharing lock) goes as soon as the owner is done and nothing is left
  // to run, so that the owner can open the file again at once.
  uint32_t m_queued = 0;
  bool m_closed = false;

  IoFile(int fd, IoFileNotifyProc notifyProc, void *notifyParam)
      : m_refCount(1), m_fd(fd), m_notifyProc(notifyProc), m_notifyParam(notifyParam) {}
  virtual ~IoFile() {
    ASSERT_MSG(!m_refCount.Count(), "!m_refCount");
    CloseDescriptor();
  }
  void CloseDescriptor() {
    if (m_fd >= 0)
      close(m_fd);
    m_fd = -1;
  }
  virtual void Run(IoOpRecord *record, CCritSect *workerLock, uint32_t id);
  virtual void FreeOp(IoOpRecord *record) { MemFree(record); }

  void Read(IoFileOpData *data);
  void Write(IoFileOpData *data);
};

namespace {

uint64_t Offset(const IoFileOpData *data) {
  return (uint64_t)data->offsetHigh << 32 | data->offsetLow;
}

// A missing folder on the way is a bad path, as opposed to a missing file.
int OpenErrno(const char *native) {
  int error = errno;
  if (error != ENOENT)
    return error;
  char folder[NATIVE_PATH_BYTES];
  uint32_t len = 0;
  for (uint32_t i = 0; native[i] && i < sizeof(folder) - 1; ++i) {
    folder[i] = native[i];
    if (native[i] == '/')
      len = i;
  }
  folder[len ? len : 1] = 0;
  struct stat st;
  if (stat(folder, &st) || !S_ISDIR(st.st_mode))
    return ENOTDIR;
  return error;
}

// Opens and takes the sharing lock of a disk file (anything else is
// refused later); -1 with errno set on failure.
int OpenShared(const char *native, int oflags, int lockMode, mode_t mode = 0666) {
  // Non-blocking, so that a FIFO without a writer cannot hang the open.
  int fd = open(native, oflags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    errno = OpenErrno(native);
    return -1;
  }
  struct stat st;
  bool diskFile = !fstat(fd, &st) && S_ISREG(st.st_mode);
  if (diskFile && flock(fd, lockMode | LOCK_NB)) {
    int error = errno;
    close(fd);
    errno = error == EINTR ? EWOULDBLOCK : error;
    return -1;
  }
  return fd;
}

// Keeps only disk files; *error is set for anything else.
bool CheckDiskFile(int fd, uint32_t *error, uint64_t *size, uint64_t *lastWriteTime) {
  struct stat st;
  if (fstat(fd, &st)) {
    *error = IoTranslateError();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // A folder cannot be opened as a file at all.
    *error = S_ISDIR(st.st_mode) ? IO_ERROR_ACCESS_DENIED : IO_ERROR_NOT_FOUND;
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (size)
    *size = (uint64_t)st.st_size;
  if (lastWriteTime) {
    *lastWriteTime = UNIX_EPOCH_FILE_TIME + (uint64_t)st.st_mtim.tv_sec * 10000000u +
                     (uint64_t)st.st_mtim.tv_nsec / 100u;
  }
  return true;
}

void FreeFile(IoFile *file) {
  file->~IoFile();
  MemFree(file);
}

IoOpRecord *NewOp(uint32_t code, bool notify, void *param) {
  IoOpRecord *record = (IoOpRecord *)MEM_ALLOC(sizeof(IoOpRecord), MEM_FLAG_ZERO);
  record->code = code;
  record->notify = notify;
  record->op.param = param;
  return record;
}

uint32_t Queue(IoFile *file, IoOpRecord *record) {
  file->m_lock.Enter();
  ++file->m_queued;
  file->m_lock.Leave();
  return W9xQueue(file, record);
}

void SetOffset(IoOpRecord *record, uint64_t offset, void *buffer, uint32_t bytes) {
  record->op.u.data.offsetLow = (uint32_t)offset;
  record->op.u.data.offsetHigh = (uint32_t)(offset >> 32);
  record->op.u.data.buffer = buffer;
  record->op.u.data.bytes = bytes;
  record->op.u.data.result = 0;
}

// A full disk loses data from here on: tell the player once and shut the
// program down in order, so that what is queued still gets its chance.
void DiskFull() {
  if (!s_diskFull.exchange(true))
    LogMsgA(2, "Disk full!");
  if (s_diskFullReported.exchange(true))
    return;
  ExeErrorBox(u"Disk full!", u"Error");
  ExeRequestQuit();
}

}  // namespace

void IoFile::Read(IoFileOpData *data) {
  uint64_t offset = Offset(data);
  uint8_t *buffer = (uint8_t *)data->buffer;
  uint32_t done = 0;
  while (done < data->bytes) {
    ssize_t n = pread(m_fd, buffer + done, data->bytes - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += (uint32_t)n;
  }
  for (uint32_t i = done; i < data->bytes; ++i)
    buffer[i] = 0;
}

void IoFile::Write(IoFileOpData *data) {
  uint64_t offset = Offset(data);
  const uint8_t *buffer = (const uint8_t *)data->buffer;
  uint32_t done = 0;
  while (done < data->bytes) {
    ssize_t n = pwrite(m_fd, buffer + done, data->bytes - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT)) {
      data->result = IoTranslateErrorCode(errno);
      DiskFull();
      return;
    }
    if (n <= 0) {
      // The file's owner hears of it with the completion.
      data->result = IoTranslateErrorCode(n < 0 ? errno : EIO);
      return;
    }
    done += (uint32_t)n;
  }
  s_diskFull.store(false);
}

void IoFile::Run(IoOpRecord *record, CCritSect *workerLock, uint32_t id) {
  m_lock.Enter();
  workerLock->Leave();
  switch (record->code) {
    case NOTIFY_FILE_FLUSH: {
      IoFileOpFlush *flush = &record->op.u.flush;
      uint64_t size = (uint64_t)flush->sizeHigh << 32 | flush->sizeLow;
      flush->result = 0;
      if (size != IO_FILE_DONT_TRUNCATE && ftruncate(m_fd, (off_t)size))
        flush->result = IoTranslateError();
      if (!flush->result && fsync(m_fd))
        flush->result = IoTranslateError();
      break;
    }
    case NOTIFY_FILE_READ:
      Read(&record->op.u.data);
      break;
    case NOTIFY_FILE_WRITE:
      Write(&record->op.u.data);
      break;
    case NOTIFY_FILE_MARKER:
      break;
    DEFAULT_FATAL(record->code);
  }
  ASSERT(m_queued);
  if (!--m_queued && m_closed)
    CloseDescriptor();
  m_lock.Leave();
  if (record->notify) {
    record->op.id = id;
    m_notifyProc(this, record->code, &record->op, &m_notifyParam);
  }
}

IoFile *W9xFileAdopt(int fd, IoFileNotifyProc notifyProc, void *notifyParam) {
  return new (MEM_ALLOC(sizeof(IoFile), 0)) IoFile(fd, notifyProc, notifyParam);
}

void W9xFileRun(IoFile *file, IoOpRecord *record, CCritSect *workerLock, uint32_t id) {
  file->Run(record, workerLock, id);
}

void W9xFileFreeOp(IoFile *file, IoOpRecord *record) {
  file->FreeOp(record);
}

void W9xFileAddRef(IoFile *file) {
  file->m_refCount.AddRef();
}

void W9xFileRelease(IoFile *file) {
  if (file->m_refCount.Release())
    FreeFile(file);
}

IoFile *W9xFileOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                    uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime) {
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, fullPath, sizeof(native))) {
    *error = IO_ERROR_BAD_PATH;
    return nullptr;
  }
  int fd = -1;
  // Files of personal data: a link planted in their place is not followed.
  int noFollow = (flags & IO_OPEN_PRIVATE) ? O_NOFOLLOW : 0;
  mode_t mode = (flags & IO_OPEN_PRIVATE) ? 0600 : 0666;
  if (!(flags & IO_OPEN_READ_ONLY)) {
    int oflags = O_RDWR | noFollow;
    if ((flags & IO_OPEN_WRITE) && !(flags & IO_OPEN_EXISTING))
      oflags |= O_CREAT;
    fd = OpenShared(native, oflags, LOCK_EX, mode);
    *error = fd >= 0 ? IO_ERROR_NONE : IoTranslateError();
  } else {
    *error = IO_ERROR_SHARING;
  }
  if (fd < 0) {
    if (flags & IO_OPEN_WRITE)
      return nullptr;
    // The file keeps the error of the read-write attempt.
    fd = OpenShared(native, O_RDONLY | noFollow, LOCK_SH);
    if (fd < 0) {
      *error = IoTranslateError();
      return nullptr;
    }
  }
  uint32_t checkError = *error;
  if (!CheckDiskFile(fd, &checkError, size, lastWriteTime)) {
    close(fd);
    *error = checkError;
    return nullptr;
  }
  return W9xFileAdopt(fd, notifyProc, notifyParam);
}

IoFile *W9xFileOpenEx(const char16_t *fullPath, uint32_t access, uint32_t creation,
                      uint32_t share, uint32_t, IoFileNotifyProc notifyProc, void *notifyParam,
                      uint32_t *error) {
  ASSERT(error);
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, fullPath, sizeof(native))) {
    *error = IO_ERROR_BAD_PATH;
    return nullptr;
  }
  int oflags = (access & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
  switch (creation) {
    case CREATE_NEW:
      oflags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      oflags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      oflags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      oflags |= O_TRUNC;
      break;
    DEFAULT_FATAL(creation);
  }
  // Sharing reads only with readers is all an advisory lock can say.
  bool shared = (share & FILE_SHARE_READ) && !(access & GENERIC_WRITE);
  int fd = OpenShared(native, oflags, shared || (share & FILE_SHARE_WRITE) ? LOCK_SH : LOCK_EX);
  if (fd < 0) {
    *error = IoTranslateError();
    return nullptr;
  }
  *error = IO_ERROR_NONE;
  if (!CheckDiskFile(fd, error, nullptr, nullptr)) {
    close(fd);
    return nullptr;
  }
  return W9xFileAdopt(fd, notifyProc, notifyParam);
}

void W9xFileClose(IoFile *file, uint64_t size) {
  file->m_lock.Enter();
  if (size != IO_FILE_DONT_TRUNCATE && ftruncate(file->m_fd, (off_t)size))
    IoTranslateError();
  file->m_closed = true;
  if (!file->m_queued)
    file->CloseDescriptor();
  file->m_lock.Leave();
  CCritSect *lock = W9xWorkerLock();
  lock->Enter();
  W9xFileRelease(file);
  lock->Leave();
}

uint32_t W9xFileRead(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                     void *param) {
  if (flags & IO_OP_SYNC) {
    IoFileOpData data = {(uint32_t)offset, (uint32_t)(offset >> 32), buffer, bytes, 0};
    file->m_lock.Enter();
    file->Read(&data);
    file->m_lock.Leave();
    return 0;
  }
  IoOpRecord *record = NewOp(NOTIFY_FILE_READ, flags & IO_OP_NOTIFY, param);
  SetOffset(record, offset, buffer, bytes);
  return Queue(file, record);
}

uint32_t W9xFileWrite(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                      uint32_t flags, void *param) {
  if (flags & IO_OP_SYNC) {
    IoFileOpData data = {(uint32_t)offset, (uint32_t)(offset >> 32), (void *)buffer, bytes, 0};
    file->m_lock.Enter();
    file->Write(&data);
    file->m_lock.Leave();
    return 0;
  }
  IoOpRecord *record = NewOp(NOTIFY_FILE_WRITE, flags & IO_OP_NOTIFY, param);
  SetOffset(record, offset, (void *)buffer, bytes);
  return Queue(file, record);
}

uint32_t W9xFileFlush(IoFile *file, bool notify, uint64_t size, void *param) {
  IoOpRecord *record = NewOp(NOTIFY_FILE_FLUSH, notify, param);
  record->op.u.flush.sizeLow = (uint32_t)size;
  record->op.u.flush.sizeHigh = (uint32_t)(size >> 32);
  return Queue(file, record);
}

uint32_t W9xFileNotify(IoFile *file, bool notify, void *param) {
  return Queue(file, NewOp(NOTIFY_FILE_MARKER, notify, param));
}

bool W9xFileSetLastWriteTime(IoFile *file, uint64_t fileTime) {
  if (fileTime < UNIX_EPOCH_FILE_TIME)
    return false;
  uint64_t since = fileTime - UNIX_EPOCH_FILE_TIME;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = (time_t)(since / 10000000u);
  times[1].tv_nsec = (long)(since % 10000000u) * 100;
  return !futimens(file->m_fd, times);
}
