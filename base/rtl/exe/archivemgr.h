// The archive manager: one open data archive in memory, with the write
// protocol that keeps the file a complete archive at every moment.
//
// The manager never touches the operating system. Its owner supplies the
// I/O as callbacks and hands every completion of an asynchronous one back
// through ArchiveMgrNotify, in the order the operations were started. The
// owner serialises all calls (the manager has no lock of its own).
#pragma once

#include <cstdint>

#include "base/os/exe/exe.h"  // NOTIFY_FILE_*: the completion codes of the owner's operations
#include "base/rtl/array.h"

// Every callback gets the owner value first. The data handed to `write` is
// only valid during the call: the owner keeps it (or a copy) until written.
// The synchronous ones return false when the I/O failed.
struct ArchiveMgrCallbacks {
  void (*flush)(void *owner);  // completes with NOTIFY_FILE_FLUSH
  // Reads a stream's stored bytes into the buffer of the stream being
  // opened; completes with NOTIFY_FILE_READ.
  void (*readActive)(void *owner, uint64_t offset, void *buffer, uint32_t bytes);
  bool (*read)(void *owner, uint64_t offset, void *buffer, uint32_t bytes);
  void (*marker)(void *owner);  // no effect; completes with NOTIFY_FILE_MARKER
  void (*write)(void *owner, uint64_t offset, const void *data, uint32_t bytes);
  bool (*writeNow)(void *owner, uint64_t offset, const void *data, uint32_t bytes);
};

typedef void (*ArchiveProgressProc)(uint32_t numerator, uint32_t denominator);

// What an open found. A writable open makes a new archive only in a file
// that is empty; a file that holds something else is left untouched, so its
// owner can keep its bytes (move it aside) before opening again.
enum EArchiveOpen : uint32_t {
  ARCHIVE_OPEN_LOADED = 0,        // an archive, possibly repaired
  ARCHIVE_OPEN_CREATED = 1,       // the file was empty; a new archive was made
  ARCHIVE_OPEN_NOT_ARCHIVE = 2,   // not empty and no archive; nothing written
  ARCHIVE_OPEN_IO_FAILED = 3,     // a synchronous read or write failed
};

// One stream of one file, as enumerated.
struct ArchiveStreamInfo {
  uint64_t offset;
  uint32_t size;  // stored bytes plus the trailer length
  uint8_t stream;
  uint8_t mark;   // 0; free for the caller's use
  uint16_t reserved;
  uint32_t lowestId;
  uint32_t highestId;
};

struct CArchiveMgr;

// The manager, or null with the reason in *result. The callbacks of a
// read-only archive need only `read` and `readActive`.
CArchiveMgr *ArchiveMgrOpen(uint64_t fileSize, bool writable, const ArchiveMgrCallbacks *callbacks,
                            ArchiveProgressProc progress, void *owner, EArchiveOpen *result);
// Destroys the manager; the end of the archive, to which the owner may cut
// the file once its operations have completed.
uint64_t ArchiveMgrClose(CArchiveMgr *mgr);

// The unique id (MFT index of the stream's entry), or 0.
uint32_t ArchiveMgrFindStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream);
// As ArchiveMgrFindStream, with the stored size and the trailer length.
uint32_t ArchiveMgrOpenStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream, uint32_t *size,
                              uint32_t *extraBytes);
// The CRC-32 the entry's stored bytes must have.
uint32_t ArchiveMgrStreamCrc(CArchiveMgr *mgr, uint32_t uniqueId);
// Starts reading the entry's stored bytes into buffer (through readActive);
// the CRC-32 they must have.
uint32_t ArchiveMgrReadStream(CArchiveMgr *mgr, uint32_t uniqueId, void *buffer);
// Stores `size` bytes, the last extraBytes of them a trailer, as the new
// content of the stream; the unique id.
uint32_t ArchiveMgrWriteStream(CArchiveMgr *mgr, uint32_t fileId, uint32_t stream, const void *data,
                               uint32_t size, uint32_t extraBytes);
bool ArchiveMgrLink(CArchiveMgr *mgr, uint32_t linkFileId, uint32_t existingFileId);
bool ArchiveMgrDelete(CArchiveMgr *mgr, uint32_t fileId);
bool ArchiveMgrGetIdRange(CArchiveMgr *mgr, uint32_t fileId, uint32_t *lowestFileId,
                          uint32_t *highestFileId);
void ArchiveMgrSetAutoCommit(CArchiveMgr *mgr, bool on);
void ArchiveMgrEnumerate(CArchiveMgr *mgr, TArray<ArchiveStreamInfo> *streams);
void ArchiveMgrMarkCorrupt(CArchiveMgr *mgr);
void ArchiveMgrNotify(CArchiveMgr *mgr, uint32_t code);
