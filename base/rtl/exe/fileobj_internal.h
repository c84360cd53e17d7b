// The machinery shared by loose and archive file objects: the global file
// lock, the open-file table, content buffers and their operations, the
// completion path and the I/O throttle.
#pragma once

#include <cstdint>

#include "base/os/exe/exe.h"
#include "base/rtl/exe/fileobj.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/refcount.h"

enum : uint32_t {
  OP_READY = 0,
  OP_READING = 1,
  OP_WRITING = 2,
};

// A content block: this header, then the data, then two zero bytes so that
// any content also reads as terminated text. Fields other than the
// reference count change only under the global file lock.
struct CFileBuffer {
  CRefCount m_refCount;
  bool bad;             // the content is lost (failed CRC, corrupt stream)
  uint32_t m_crc;       // what a completing read must have (set before it starts); 0 = none
  uint32_t extraBytes;  // length of an archive stream's trailer
  IoFile *file;         // of the operation in progress
  uint32_t m_ioId;
  uint32_t m_lockCount;
  CFileObject *owner;   // referenced while an operation runs
  uint32_t m_totalBytes;
  uint32_t m_op;
  uint32_t writeError;  // of the last write: 0, or the file result code

  uint8_t *Data() { return (uint8_t *)this + HEADER_BYTES; }
  static CFileBuffer *FromData(const void *data) {
    return (CFileBuffer *)((uint8_t *)data - HEADER_BYTES);
  }
  static constexpr uint32_t HEADER_BYTES = 64;
};
static_assert(sizeof(CFileBuffer) <= CFileBuffer::HEADER_BYTES, "buffer header fits");

enum : uint32_t {
  FILE_KIND_LOOSE = 0,
  FILE_KIND_ARCHIVE = 1,
};

// Open files are keyed by full path with case: this system's file names
// differ by case, so two such paths are two files.
class CFilePathKey {
public:
  const char16_t *m_str = nullptr;

  CFilePathKey() = default;
  explicit CFilePathKey(const char16_t *str) : m_str(str) {}

  uint32_t GetHash() const { return StrHash(m_str); }
  bool operator==(const CFilePathKey &key) const { return !StrCmp(m_str, key.m_str); }
};

// Base of the loose and archive files.
class CFileObject : public CFilePathKey, public CRefObject {
public:
  CFileObject(const char16_t *fullPath, uint32_t kind);
  // Closes m_conn unchanged when the derived class has not closed it, and
  // leaves the open-file table.
  ~CFileObject() override;
  // A completion of an operation started with this object as argument.
  virtual void Notify(uint32_t code) = 0;

  char16_t *m_path;
  IoFile *m_conn = nullptr;
  uint32_t readOnlyError = 0;  // why the I/O layer could open it only for reading
  uint32_t kind;
  uint64_t sizeAtOpen = 0;
  uint32_t m_ioCount = 0;  // completions awaited; above 0 holds a reference
  THashLink m_link;
};

// The global file lock. Entering is recursive, but the waits below leave it
// once: call them with the lock held exactly once.
void FileLockEnter();
void FileLockLeave();

// With the lock held. The last release destroys the object.
void FileObjectAddRef(CFileObject *file);
void FileObjectRelease(CFileObject *file);
// Counts an operation whose completion the object awaits; FileObjectIoDone
// (from Notify, last) ends it and may destroy the object.
void FileObjectIoStarted(CFileObject *file);
void FileObjectIoDone(CFileObject *file);

enum EFileFind { FILE_FIND_FOUND, FILE_FIND_FAILED, FILE_FIND_NOT_OPEN };
// Looks the path up for an open as `kind`: the open object with a new
// reference, a failure with *error, or not open yet.
EFileFind FileObjectFind(const char16_t *fullPath, uint32_t kind, bool write, CFileObject **found,
                         uint32_t *error);
// Opens a new object's file through the I/O layer (IO_OPEN_* flags) and
// enters it into the open-file table with one reference. On failure the
// caller deletes the object.
bool FileObjectOpen(CFileObject *file, uint32_t ioFlags, uint32_t *error);

// Waits, with the lock left, while the outstanding I/O is at the throttle.
void FileThrottle();
// 0 turns the throttle off.
void FileSetThrottle(uint64_t bytes);
uint64_t FileOutstandingBytes();

// Buffers (lock held for all but the reference counts).
CFileBuffer *FileBufferCreate(uint32_t bytes);
void FileBufferAddRef(CFileBuffer *buffer);
void FileBufferRelease(CFileBuffer *buffer);
void FileBufferLock(CFileBuffer *buffer);
void FileBufferUnlock(CFileBuffer *buffer);
// Waits while a read runs into the buffer.
void FileBufferWaitRead(CFileBuffer *buffer);
// Waits while a write runs from the buffer; false when it lost bytes.
bool FileBufferWaitWrite(CFileBuffer *buffer);
// Waits, with the lock left once, for FileSignalChange: work done with the
// lock left (a stream's expansion) wakes those that wait for its result.
void FileWaitChange();
void FileSignalChange();
// Marks the content lost: size 0, no trailer, bad.
void FileBufferEmpty(CFileBuffer *buffer);
// Start an operation on the owner's open file with notification; the
// buffer must be ready. A read fills the whole buffer.
void FileBufferStartRead(CFileBuffer *buffer, CFileObject *owner, uint64_t offset, uint32_t bytes);
// Reads started by this thread between these two are issued by the second,
// which is called with the lock left; until then they count as running.
// Nothing between them may wait for such a read.
void FileDeferReads();
void FileStartDeferredReads();
void FileBufferStartWrite(CFileBuffer *buffer, CFileObject *owner, uint64_t offset, uint32_t bytes);
