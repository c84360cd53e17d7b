/*
 * Gives the file object tests raw access to scratch files, a wait for a path to close, and the
 * hooks behind IoRecorder. The raw helpers use POSIX calls, so they leave no trace in a recording.
 * The recorder swaps entries of s_api for wrappers that note an operation and pass it to the real
 * one, and completions return through RecordCompletion. This state is global: use one recorder at
 * a time, and open and close the watched files while it lives.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/os/ospath.h"
#include "base/rtl/exe/filetest_test.h"
#include "testing/wait.h"

Bytes ToBytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

Bytes ReadAt(const ScratchFolder &folder, const char *name, uint64_t offset, size_t bytes) {
  Bytes data(bytes);
  int fd = open(folder.Native(name).c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? 0 : pread(fd, data.data(), bytes, (off_t)offset);
  if (fd >= 0)
    close(fd);
  // A failed open, a failed read and an offset past the end all give an empty result.
  data.resize(n > 0 ? (size_t)n : 0);
  return data;
}

void WriteAt(const ScratchFolder &folder, const char *name, uint64_t offset, const Bytes &bytes) {
  int fd = open(folder.Native(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  // Leaves this helper only; the calling test runs on, marked as failed.
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), (off_t)offset), (ssize_t)bytes.size());
  close(fd);
}

void Resize(const ScratchFolder &folder, const char *name, uint64_t bytes) {
  int fd = open(folder.Native(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, (off_t)bytes), 0);
  close(fd);
}

// A missing file gives 0, just like an empty one.
uint64_t FileSize(const ScratchFolder &folder, const char *name) {
  struct stat st;
  return stat(folder.Native(name).c_str(), &st) ? 0 : (uint64_t)st.st_size;
}

Bytes Compressible(uint32_t seed, uint32_t bytes) {
  static const char *const words[] = {"archive ", "stream ", "file ", "buffer ", "lock ", "\r\n"};
  std::mt19937 rng(seed);
  Bytes data;
  while (data.size() < bytes) {
    const char *w = words[rng() % 6];
    data.insert(data.end(), w, w + strlen(w));
  }
  // Whole words overshoot: for 10 bytes, "archive " and "stream " make 15, cut back here.
  data.resize(bytes);
  return data;
}

bool WaitClosed(const std::u16string &path, uint32_t kind) {
  bool gone = WaitUntil([&] {
    FileLockEnter();
    CFileObject *found;
    uint32_t error;
    EFileFind result = FileObjectFind(path.c_str(), kind, false, &found, &error);
    // A find that succeeds hands over a reference; kept, it would hold open the very object being
    // waited for.
    if (result == FILE_FIND_FOUND)
      FileObjectRelease(found);
    FileLockLeave();
    return result == FILE_FIND_NOT_OPEN;
  });
  if (!gone)
    return false;
  // A close from a completion lets go of the system's file only once the
  // worker is done with the operation: until then its lock stays taken.
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path.c_str(), sizeof(native)))
    return false;
  return WaitFileUnlocked(native);
}

namespace {

std::mutex s_recordLock;
std::vector<IoRecorder::Op> s_ops;
IoApi s_real;
// One slot for all files, so files opened under a recorder must share one completion procedure.
IoFileNotifyProc s_realNotify;
uint32_t s_busy;

void Record(uint32_t code, uint64_t offset, uint32_t bytes, bool sync) {
  std::lock_guard<std::mutex> lock(s_recordLock);
  // Stored before the count goes up, so an operation does not count itself as busy.
  s_ops.push_back({code, offset, bytes, sync, s_busy});
  if (code != NOTIFY_FILE_READ && code != NOTIFY_FILE_MARKER && !sync)
    ++s_busy;
}

void RecordCompletion(IoFile *file, uint32_t code, IoFileOp *op, void **notifyParam) {
  {
    // Counts down before the real procedure runs, as that may start the next write, which should
    // find 0 busy. The lock ends first too: that write calls Record, which takes the same mutex.
    std::lock_guard<std::mutex> lock(s_recordLock);
    if (code == NOTIFY_FILE_WRITE || code == NOTIFY_FILE_FLUSH)
      --s_busy;
  }
  s_realNotify(file, code, op, notifyParam);
}

IoFile *RecordOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                   uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime) {
  // Set before the real open, so a completion on another thread finds it.
  s_realNotify = notifyProc;
  return s_real.fileOpen(fullPath, RecordCompletion, error, flags, notifyParam, size, lastWriteTime);
}

uint32_t RecordRead(IoFile *file, void *buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                    void *param) {
  Record(NOTIFY_FILE_READ, offset, bytes, flags & IO_OP_SYNC);
  return s_real.fileRead(file, buffer, offset, bytes, flags, param);
}

uint32_t RecordWrite(IoFile *file, const void *buffer, uint64_t offset, uint32_t bytes,
                     uint32_t flags, void *param) {
  // Recorded before the real call, since the completion may arrive before that call returns.
  Record(NOTIFY_FILE_WRITE, offset, bytes, flags & IO_OP_SYNC);
  return s_real.fileWrite(file, buffer, offset, bytes, flags, param);
}

uint32_t RecordFlush(IoFile *file, bool notify, uint64_t size, void *param) {
  Record(NOTIFY_FILE_FLUSH, size, 0, false);
  return s_real.fileFlush(file, notify, size, param);
}

uint32_t RecordMarker(IoFile *file, bool notify, void *param) {
  Record(NOTIFY_FILE_MARKER, 0, 0, false);
  return s_real.fileNotify(file, notify, param);
}

}  // namespace

IoRecorder::IoRecorder() {
  m_saved = s_api;
  s_real = s_api;
  s_ops.clear();
  s_busy = 0;
  s_api.fileOpen = RecordOpen;
  s_api.fileRead = RecordRead;
  s_api.fileWrite = RecordWrite;
  s_api.fileFlush = RecordFlush;
  s_api.fileNotify = RecordMarker;
}

IoRecorder::~IoRecorder() {
  s_api = m_saved;
}

std::vector<IoRecorder::Op> IoRecorder::Ops() {
  // Returns a copy under the lock; wait for the close first to get the full list.
  std::lock_guard<std::mutex> lock(s_recordLock);
  return s_ops;
}
