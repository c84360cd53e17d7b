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

// A death test runs its case again in a child that never gets to remove
// what it made: the child takes the folders its parent made at the same
// points of the case instead, found in the environment it inherited.
static std::string FolderVariable() {
  static const testing::TestInfo *s_test;
  static int s_count;
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  if (test != s_test) {
    s_test = test;
    s_count = 0;
  }
  return "YV_TEMP_FOLDER_" + std::to_string(s_count++);
}

TempFolder::TempFolder() : m_variable(FolderVariable()) {
  const char *inherited = getenv(m_variable.c_str());
  if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited) {
    m_native = inherited;
    return;
  }
  std::string patternBuffer = testing::TempDir() + "yvfileXXXXXX";
  char *pattern = patternBuffer.data();
  EXPECT_TRUE(mkdtemp(pattern));
  m_native = pattern;
  m_owner = true;
  setenv(m_variable.c_str(), pattern, 1);
}

TempFolder::~TempFolder() {
  if (!m_owner)
    return;
  unsetenv(m_variable.c_str());
  std::string command = "rm -rf '" + m_native + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}

std::u16string TempFolder::Path(const char *name) const {
  char16_t path[MAX_PATH], full[MAX_PATH];
  EXPECT_TRUE(PathFromNative(path, Native(name).c_str(), MAX_PATH));
  EXPECT_TRUE(PathFromString(full, path, MAX_PATH));
  return full;
}

void TempFolder::Write(const char *name, const Bytes &bytes) const {
  FILE *f = fopen(Native(name).c_str(), "wb");
  ASSERT_TRUE(f);
  if (!bytes.empty())
    fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

Bytes TempFolder::Read(const char *name) const {
  Bytes bytes;
  FILE *f = fopen(Native(name).c_str(), "rb");
  if (!f)
    return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

bool TempFolder::Exists(const char *name) const {
  struct stat st;
  return !stat(Native(name).c_str(), &st);
}

Bytes ToBytes(const std::string &text) {
  return Bytes(text.begin(), text.end());
}

Bytes Compressible(uint32_t seed, uint32_t bytes) {
  static const char *const words[] = {"archive ", "stream ", "file ", "buffer ", "lock ", "\r\n"};
  std::mt19937 rng(seed);
  Bytes data;
  while (data.size() < bytes) {
    const char *w = words[rng() % 6];
    data.insert(data.end(), w, w + strlen(w));
  }
  data.resize(bytes);
  return data;
}

bool WaitClosed(const std::u16string &path, uint32_t kind) {
  bool gone = false;
  for (int i = 0; i < 5000 && !gone; ++i) {
    FileLockEnter();
    CFileObject *found;
    uint32_t error;
    EFileFind result = FileObjectFind(path.c_str(), kind, false, &found, &error);
    if (result == FILE_FIND_FOUND)
      FileObjectRelease(found);
    FileLockLeave();
    gone = result == FILE_FIND_NOT_OPEN;
    if (!gone)
      usleep(1000);
  }
  if (!gone)
    return false;
  // A close from a completion lets go of the system's file only once the
  // worker is done with the operation: until then its lock stays taken.
  char native[NATIVE_PATH_BYTES];
  if (!PathToNative(native, path.c_str(), sizeof(native)))
    return false;
  for (int i = 0; i < 5000; ++i) {
    int fd = open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      return true;  // nothing there to hold
    bool free = !flock(fd, LOCK_EX | LOCK_NB);
    close(fd);
    if (free)
      return true;
    usleep(1000);
  }
  return false;
}

namespace {

std::mutex s_recordLock;
std::vector<IoRecorder::Op> s_ops;
IoApi s_real;
IoFileNotifyProc s_realNotify;
uint32_t s_busy;

void Record(uint32_t code, uint64_t offset, uint32_t bytes, bool sync) {
  std::lock_guard<std::mutex> lock(s_recordLock);
  s_ops.push_back({code, offset, bytes, sync, s_busy});
  if (code != NOTIFY_FILE_READ && code != NOTIFY_FILE_MARKER && !sync)
    ++s_busy;
}

void RecordCompletion(IoFile *file, uint32_t code, IoFileOp *op, void **notifyParam) {
  {
    std::lock_guard<std::mutex> lock(s_recordLock);
    if (code == NOTIFY_FILE_WRITE || code == NOTIFY_FILE_FLUSH)
      --s_busy;
  }
  s_realNotify(file, code, op, notifyParam);
}

IoFile *RecordOpen(const char16_t *fullPath, IoFileNotifyProc notifyProc, uint32_t *error,
                   uint32_t flags, void *notifyParam, uint64_t *size, uint64_t *lastWriteTime) {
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
  std::lock_guard<std::mutex> lock(s_recordLock);
  return s_ops;
}
