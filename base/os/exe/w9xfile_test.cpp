#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "testing/files.h"
#include "testing/wait.h"

namespace {

// The file's bytes, or "<missing>".
std::string Contents(const ScratchFolder &dir, const char *name) {
  return dir.Read<std::string>(name, "<missing>");
}

// What notify procedures saw, in order.
struct Seen {
  IoFile *file;
  uint32_t code;
  uint32_t id;
  void *param;
  uint32_t flushResult;
  uint32_t thread;
  void *notifyParam;
};
std::mutex s_seenLock;
std::vector<Seen> s_seen;

void RecordNotify(IoFile *file, uint32_t code, IoFileOp *op, void **notifyParam) {
  std::lock_guard<std::mutex> lock(s_seenLock);
  s_seen.push_back({file, code, op->id, op->param,
                    code == NOTIFY_FILE_FLUSH ? op->u.flush.result : 0,
                    (uint32_t)syscall(SYS_gettid), *notifyParam});
}

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> lock(s_seenLock);
  std::vector<Seen> seen;
  seen.swap(s_seen);
  return seen;
}

IoFile *Open(const std::u16string &path, uint32_t flags, uint32_t *error,
             uint64_t *size = nullptr, uint64_t *time = nullptr) {
  *error = 0xDEAD;
  return IoFileOpen(path.c_str(), RecordNotify, error, flags, (void *)0x5eed, size, time);
}

void Close(IoFile *file) {
  if (file)
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST(IoFileOpen, ResultsByFileKindAndFlags) {
  ScratchFolder dir;
  dir.Write("data", "0123456789");
  mkdir(dir.Native("folder").c_str(), 0755);
  mkfifo(dir.Native("fifo").c_str(), 0644);
  symlink("/dev/null", dir.Native("device").c_str());
  struct Case {
    const char *name;
    uint32_t flags;
    bool opens;
    uint32_t error;
  } cases[] = {
      {"data", 0, true, 0},
      {"data", IO_OPEN_WRITE, true, 0},
      {"data", IO_OPEN_READ_ONLY, true, IO_ERROR_SHARING},  // preset, as the read-write try is skipped
      {"missing", 0, false, IO_ERROR_NOT_FOUND},
      {"missing", IO_OPEN_READ_ONLY, false, IO_ERROR_NOT_FOUND},
      {"missing", IO_OPEN_WRITE | IO_OPEN_EXISTING, false, IO_ERROR_NOT_FOUND},
      {"nofolder/missing", IO_OPEN_WRITE, false, IO_ERROR_BAD_PATH},
      {"nofolder/missing", 0, false, IO_ERROR_BAD_PATH},
      {"fifo", 0, false, IO_ERROR_NOT_FOUND},
      {"fifo", IO_OPEN_READ_ONLY, false, IO_ERROR_NOT_FOUND},
      {"device", 0, false, IO_ERROR_NOT_FOUND},
      {"folder", 0, false, IO_ERROR_ACCESS_DENIED},
      {"folder", IO_OPEN_WRITE, false, IO_ERROR_ACCESS_DENIED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " flags " << c.flags);
    uint32_t error;
    IoFile *file = Open(dir.Path(c.name), c.flags, &error);
    EXPECT_EQ(file != nullptr, c.opens);
    EXPECT_EQ(error, c.error);
    Close(file);
  }
  // A write open creates the missing file, and only then.
  uint32_t error;
  IoFile *file = Open(dir.Path("created"), IO_OPEN_WRITE, &error);
  ASSERT_TRUE(file);
  EXPECT_EQ(error, 0u);
  Close(file);
  EXPECT_EQ(Contents(dir, "created"), "");
}

TEST(IoFileOpen, ReportsSizeAndLastWriteTime) {
  ScratchFolder dir;
  dir.Write("data", std::string(70000, 'x'));
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.Native("data").c_str(), times, 0), 0);
  uint32_t error;
  uint64_t size = 0, time = 0;
  IoFile *file = Open(dir.Path("data"), 0, &error, &size, &time);
  ASSERT_TRUE(file);
  EXPECT_EQ(size, 70000u);
  // 100-ns units since 1601-01-01.
  EXPECT_EQ(time, 116444736000000000ull + 1700000000ull * 10000000u + 1234567u);
  Close(file);
}

// Read-write opens share nothing; read-only opens share with each other.
TEST(IoFileOpen, SharingViolations) {
  ScratchFolder dir;
  dir.Write("data", "abc");
  std::u16string path = dir.Path("data");
  uint32_t error;

  IoFile *writer = Open(path, 0, &error);
  ASSERT_TRUE(writer);
  struct Case {
    uint32_t flags;
  } whileWriting[] = {{0}, {IO_OPEN_WRITE}, {IO_OPEN_READ_ONLY}};
  for (const Case &c : whileWriting) {
    EXPECT_EQ(Open(path, c.flags, &error), nullptr) << c.flags;
    EXPECT_EQ(error, IO_ERROR_SHARING) << c.flags;
  }
  Close(writer);

  IoFile *reader1 = Open(path, IO_OPEN_READ_ONLY, &error);
  IoFile *reader2 = Open(path, IO_OPEN_READ_ONLY, &error);
  EXPECT_TRUE(reader1 && reader2);
  // Without write access asked, the read-write try fails and a shared read
  // open takes its place, keeping the error of the first try.
  IoFile *reader3 = Open(path, 0, &error);
  EXPECT_TRUE(reader3);
  EXPECT_EQ(error, IO_ERROR_SHARING);
  EXPECT_EQ(Open(path, IO_OPEN_WRITE, &error), nullptr);
  EXPECT_EQ(error, IO_ERROR_SHARING);
  Close(reader1);
  Close(reader2);
  Close(reader3);
  // Closing released the lock.
  writer = Open(path, IO_OPEN_WRITE, &error);
  EXPECT_TRUE(writer);
  Close(writer);
}

// A file the user may only read opens for reading with error 4 (from the
// read-write try), and a write open fails with 4. The superuser may write
// anything, so the check acts as an ordinary user for the while.
TEST(IoFileOpenDeathTest, ReadOnlyFileKeepsTheAccessError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    int code;
    {
      ScratchFolder dir;
      dir.Write("data", "abc", 0444);
      std::u16string path = dir.Path("data");
      bool root = geteuid() == 0;
      if (root && seteuid(65534))
        _exit(99);
      uint32_t error, writeError;
      IoFile *file = Open(path, 0, &error);
      IoFile *writer = Open(path, IO_OPEN_WRITE, &writeError);
      code = (file ? 100 : 0) + (writer ? 50 : 0) + error * 10 + writeError;
      Close(file);
      Close(writer);
      if (root && seteuid(0))
        _exit(98);
    }
    _exit(code);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(100 + 44), "");
}

TEST(IoFileOpenDeathTest, Preconditions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char16_t folder[MAX_PATH];
  ASSERT_TRUE(PathFromNative(folder, testing::TempDir().c_str(), MAX_PATH));
  ASSERT_TRUE(PathFromString(folder, folder, MAX_PATH));
  std::u16string path = std::u16string(folder) + u"yv-never-made";
  uint32_t error;
  EXPECT_EXIT(Open(path, IO_OPEN_WRITE | IO_OPEN_READ_ONLY, &error), testing::ExitedWithCode(1),
              "\\(flags & FLAGS\\) != FLAGS");
  std::u16string relative = u"data";
  EXPECT_EXIT(Open(relative, 0, &error), testing::ExitedWithCode(1), "!StrCmpI\\(fullPath, temp\\)");
  std::u16string dotted = std::u16string(folder) + u"x\\..\\yv-never-made";
  EXPECT_EXIT(Open(dotted, 0, &error), testing::ExitedWithCode(1), "!StrCmpI\\(fullPath, temp\\)");
  EXPECT_EXIT(IoFileOpen(path.c_str(), nullptr, &error, 0, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "notifyProc");
  EXPECT_EXIT(IoFileOpen(path.c_str(), RecordNotify, nullptr, 0, nullptr, nullptr, nullptr),
              testing::ExitedWithCode(1), "error");
}

TEST(IoFile, QueuedOperationsRunInOrderAndNotify) {
  ScratchFolder dir;
  uint32_t error;
  IoFile *file = Open(dir.Path("data"), IO_OPEN_WRITE, &error);
  ASSERT_TRUE(file);
  TakeSeen();

  // Each write overwrites the start of the one before: the file shows the
  // queue's order only if no two of them ran out of turn.
  std::vector<std::string> blocks;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 40; ++i)
    blocks.push_back(std::string(100 - i, (char)('A' + i % 26)));
  for (int i = 0; i < 40; ++i) {
    ids.push_back(IoFileWrite(file, blocks[i].data(), 0, (uint32_t)blocks[i].size(), IO_OP_NOTIFY,
                              (void *)(uintptr_t)(i + 1)));
  }
  // A read past the end fills the rest of its buffer with zeros.
  char buffer[120];
  memset(buffer, '#', sizeof(buffer));
  ids.push_back(IoFileRead(file, buffer, 50, sizeof(buffer), IO_OP_NOTIFY, (void *)1000));
  // A write without the notify flag runs in turn but tells nobody.
  ids.push_back(IoFileWrite(file, "zz", 200, 2, 0, nullptr));
  ids.push_back(IoFileFlush(file, true, IO_FILE_DONT_TRUNCATE, (void *)2000));
  ids.push_back(IoFileNotify(file, true, (void *)3000));
  // The two workers may call notify procedures in either order; the
  // operations themselves run one after another, in queue order.
  for (uint32_t id : ids)
    EXPECT_EQ(IoWait(file, id, EXE_WAIT_INFINITE), 1u);

  for (size_t i = 1; i < ids.size(); ++i)
    EXPECT_NE(ids[i], ids[i - 1]);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 43u);
  std::sort(seen.begin(), seen.end(), [&](const Seen &a, const Seen &b) {
    return std::find(ids.begin(), ids.end(), a.id) < std::find(ids.begin(), ids.end(), b.id);
  });
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(seen[i].code, NOTIFY_FILE_WRITE);
    EXPECT_EQ(seen[i].id, ids[i]);
    EXPECT_EQ(seen[i].param, (void *)(uintptr_t)(i + 1));
    EXPECT_EQ(seen[i].file, file);
    EXPECT_EQ(seen[i].notifyParam, (void *)0x5eed);
  }
  EXPECT_EQ(seen[40].code, NOTIFY_FILE_READ);
  EXPECT_EQ(seen[40].id, ids[40]);
  EXPECT_EQ(seen[41].code, NOTIFY_FILE_FLUSH);
  EXPECT_EQ(seen[41].id, ids[42]);
  EXPECT_EQ(seen[41].flushResult, 0u);
  EXPECT_EQ(seen[42].code, NOTIFY_FILE_MARKER);
  EXPECT_EQ(seen[42].id, ids.back());

  std::string expected;
  for (int i = 0; i < 40; ++i)
    expected.replace(0, blocks[i].size(), blocks[i]);
  EXPECT_EQ(std::string(buffer, 50), expected.substr(50));
  EXPECT_EQ(std::string(buffer + 50, sizeof(buffer) - 50), std::string(sizeof(buffer) - 50, '\0'));
  expected.resize(200, '\0');
  expected += "zz";
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
  EXPECT_EQ(Contents(dir, "data"), expected);
}

TEST(IoFile, SynchronousOperationsAndSizeChanges) {
  ScratchFolder dir;
  dir.Write("data", "0123456789");
  uint32_t error;
  IoFile *file = Open(dir.Path("data"), 0, &error);
  ASSERT_TRUE(file);
  TakeSeen();
  char buffer[8];
  EXPECT_EQ(IoFileRead(file, buffer, 6, sizeof(buffer), IO_OP_SYNC | IO_OP_NOTIFY, nullptr), 0u);
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string("6789\0\0\0\0", 8));
  EXPECT_EQ(IoFileWrite(file, "ab", 1, 2, IO_OP_SYNC | IO_OP_NOTIFY, nullptr), 0u);
  EXPECT_EQ(Contents(dir, "data"), "0ab3456789");
  EXPECT_TRUE(TakeSeen().empty());

  // A flush with a size sets the file's end before it flushes.
  uint32_t id = IoFileFlush(file, true, 4, nullptr);
  EXPECT_EQ(IoWait(file, id, EXE_WAIT_INFINITE), 1u);
  EXPECT_EQ(Contents(dir, "data"), "0ab3");
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].flushResult, 0u);
  // So does a close with a size.
  IoFileClose(file, 2);
  EXPECT_EQ(Contents(dir, "data"), "0a");
}

// Operations caught while their notification runs.
class IoFileGated : public GatedFileTest {};

TEST_F(IoFileGated, WaitAnswersForQueuedRunningAndFinishedOperations) {
  uint32_t error;
  IoFile *file = OpenGated("data", &error);
  ASSERT_TRUE(file);
  uint32_t running = IoFileNotify(file, true, nullptr);
  ASSERT_TRUE(m_gate.WaitEntered());
  // Unknown ids count as done.
  EXPECT_EQ(IoWait(file, running + 1000, 0), 1u);
  EXPECT_EQ(IoWait(file, running, 0), 0u);
  EXPECT_EQ(IoWait(file, running, 20), 0u);
  m_gate.Open();
  EXPECT_EQ(IoWait(file, running, EXE_WAIT_INFINITE), 1u);
  EXPECT_EQ(IoWait(file, running, 0), 1u);
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// The file object lives until its last queued operation is done, even when
// the caller closed it first.
TEST_F(IoFileGated, CloseWaitsForQueuedOperations) {
  uint32_t error;
  IoFile *file = OpenGated("data", &error);
  ASSERT_TRUE(file);
  uint32_t first = IoFileNotify(file, true, nullptr);
  ASSERT_TRUE(m_gate.WaitEntered());
  uint32_t write = IoFileWrite(file, "late", 0, 4, 0, nullptr);
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
  m_gate.Open();
  EXPECT_EQ(IoWait(nullptr, first, EXE_WAIT_INFINITE), 1u);
  EXPECT_EQ(IoWait(nullptr, write, EXE_WAIT_INFINITE), 1u);
  EXPECT_EQ(Contents(m_folder, "data"), "late");
  // The handle is closed: a write open is no longer refused.
  file = Open(m_folder.Path("data"), IO_OPEN_WRITE, &error);
  EXPECT_TRUE(file);
  Close(file);
}

// Closed while its last notification is still running, a file is free to
// open again at once: nothing is left to run on it.
TEST_F(IoFileGated, ClosedFileOpensAgainWhileItsLastNotificationRuns) {
  uint32_t error;
  IoFile *file = OpenGated("data", &error);
  ASSERT_TRUE(file);
  uint32_t marker = IoFileNotify(file, true, nullptr);
  ASSERT_TRUE(m_gate.WaitEntered());
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
  IoFile *again = Open(m_folder.Path("data"), IO_OPEN_WRITE, &error);
  EXPECT_TRUE(again);
  EXPECT_EQ(error, IO_ERROR_NONE);
  m_gate.Open();
  EXPECT_EQ(IoWait(nullptr, marker, EXE_WAIT_INFINITE), 1u);
  Close(again);
}

// While the idle procedures keep asking to run at once, their worker never
// takes a file operation: the other worker serves them all.
std::atomic<uint32_t> s_idleThread;
std::atomic<uint32_t> s_idleRuns;
std::atomic<uint32_t> s_idleFailWait;
uint32_t BusyIdle(uint32_t, uint32_t workerId) {
  EXPECT_TRUE(workerId == 1 || workerId == 2);
  s_idleThread = (uint32_t)syscall(SYS_gettid);
  s_idleFailWait = ExeGetFailWaitCall();
  ++s_idleRuns;
  return 0;
}

TEST(IoWorkers, IdleOwnerLeavesFileOperationsToTheOtherWorker) {
  ScratchFolder dir;
  uint32_t error;
  IoFile *file = Open(dir.Path("data"), IO_OPEN_WRITE, &error);
  ASSERT_TRUE(file);
  // Let both workers come up and fall asleep first.
  WaitUntil([] { return IoGetPerfCounter(IOPERF_THREADS_RUNNING) >= 2; });
  usleep(20000);
  TakeSeen();
  s_idleRuns = 0;
  ExeIdleProcAdd(BusyIdle);
  uint32_t last = 0;
  for (int i = 0; i < 30; ++i) {
    last = IoFileNotify(file, true, nullptr);
    usleep(200);
  }
  EXPECT_EQ(IoWait(file, last, EXE_WAIT_INFINITE), 1u);
  ExeIdleProcRemove(BusyIdle);
  EXPECT_GT(s_idleRuns.load(), 0u);
  EXPECT_EQ(s_idleFailWait.load(), 0u);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 30u);
  for (const Seen &s : seen)
    EXPECT_NE(s.thread, s_idleThread.load());
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Destroying the layer waits for what is queued; the layer then comes up
// again on its next use.
std::atomic<bool> s_slowDone;
void SlowNotify(IoFile *, uint32_t, IoFileOp *, void **) {
  usleep(50000);
  s_slowDone = true;
}

TEST(IoWorkers, DestroyWaitsForQueuedOperationsAndTheLayerRestarts) {
  ScratchFolder dir;
  dir.Write("data", "abcd");
  uint32_t error;
  IoFile *file = IoFileOpen(dir.Path("data").c_str(), SlowNotify, &error, 0, nullptr, nullptr,
                            nullptr);
  ASSERT_TRUE(file);
  char buffer[4];
  s_slowDone = false;
  IoFileRead(file, buffer, 0, 4, IO_OP_NOTIFY, nullptr);
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
  // Threads count themselves once they run.
  WaitUntil([] { return IoGetPerfCounter(IOPERF_THREADS_RUNNING) >= 2; });
  int32_t running = IoGetPerfCounter(IOPERF_THREADS_RUNNING);
  s_api.destroy(EXE_WAIT_INFINITE);
  EXPECT_TRUE(s_slowDone);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(IoGetPerfCounter(IOPERF_THREADS_RUNNING), running - 2);

  file = Open(dir.Path("data"), 0, &error);
  ASSERT_TRUE(file);
  uint32_t id = IoFileRead(file, buffer, 1, 2, IO_OP_NOTIFY, nullptr);
  EXPECT_EQ(IoWait(file, id, EXE_WAIT_INFINITE), 1u);
  WaitUntil([&] { return IoGetPerfCounter(IOPERF_THREADS_RUNNING) == running; });
  EXPECT_EQ(IoGetPerfCounter(IOPERF_THREADS_RUNNING), running);
  Close(file);
}

TEST(IoWorkersDeathTest, QueueingWhileDestroyingIsAFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto check = [] {
    IoInitialize();
    IoFile *file = W9xFileAdopt(open("/dev/null", O_RDWR), RecordNotify, nullptr);
    s_api.destroy(EXE_WAIT_INFINITE);
    // The mark stays until the layer is brought up again.
    IoFileNotify(file, false, nullptr);
  };
  EXPECT_EXIT(check(), testing::ExitedWithCode(1), "!s_destroying");
}

// A full disk is told once and shuts the program down in order; the queued
// operations still complete.
std::atomic<int> s_boxes, s_quits;
std::u16string s_boxText, s_boxCaption;
void CountBox(const char16_t *text, const char16_t *caption) {
  s_boxText = text;
  s_boxCaption = caption;
  ++s_boxes;
}
void CountQuit() {
  ++s_quits;
}

TEST(IoFile, DiskFullAsksForQuitOnce) {
  int fd = open("/dev/full", O_RDWR);
  if (fd < 0)
    GTEST_SKIP() << "no /dev/full";
  ExeWindowProcs procs = {};
  procs.errorBox = CountBox;
  ExeSetWindowProcs(&procs);
  ExeSetQuitProc(CountQuit);
  IoInitialize();
  LogQueue *log = LogQueueOpen(0);
  auto diskFullLines = [log] {
    int count = 0;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
      count += std::u16string(line) == u"Disk full!";
    return count;
  };
  IoFile *file = W9xFileAdopt(fd, RecordNotify, nullptr);
  TakeSeen();
  // Both queued writes are waited for: the workers may finish them in
  // either order.
  uint32_t first = IoFileWrite(file, "abc", 0, 3, IO_OP_NOTIFY, nullptr);
  uint32_t id = IoFileWrite(file, "abc", 0, 3, IO_OP_NOTIFY, nullptr);
  EXPECT_EQ(IoWait(file, id, EXE_WAIT_INFINITE), 1u);
  IoWait(file, first, EXE_WAIT_INFINITE);
  EXPECT_EQ(IoFileWrite(file, "abc", 0, 3, IO_OP_SYNC, nullptr), 0u);
  // The notifications, the box and the quit may come from a worker just
  // after the waits end.
  size_t seen = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        seen += TakeSeen().size();
        return seen >= 2 && s_boxes.load() && s_quits.load();
      },
      10000));
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(s_boxes.load(), 1);
  EXPECT_EQ(s_boxText, u"Disk full!");
  EXPECT_EQ(s_boxCaption, u"Error");
  EXPECT_EQ(s_quits.load(), 1);
  // One line for the whole episode; a write that succeeds ends it.
  EXPECT_EQ(diskFullLines(), 1);
  IoFile *room = W9xFileAdopt(open("/dev/null", O_RDWR), RecordNotify, nullptr);
  IoFileWrite(room, "abc", 0, 3, IO_OP_SYNC, nullptr);
  IoFileWrite(file, "abc", 0, 3, IO_OP_SYNC, nullptr);
  IoFileWrite(file, "abc", 0, 3, IO_OP_SYNC, nullptr);
  EXPECT_EQ(diskFullLines(), 1);
  EXPECT_EQ(s_boxes.load(), 1);
  LogQueueClose(log);
  IoFileClose(room, IO_FILE_DONT_TRUNCATE);
  IoFileClose(file, IO_FILE_DONT_TRUNCATE);
  ExeSetQuitProc(nullptr);
  ExeSetWindowProcs(nullptr);
}

// Without a window layer the player still learns why the program ends.
TEST(IoFileDeathTest, DiskFullWithoutWindowsGoesToStandardError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int fd = open("/dev/full", O_RDWR);
  if (fd < 0)
    GTEST_SKIP() << "no /dev/full";
  auto write = [fd] {
    ExeSetWindowProcs(nullptr);
    ExeSetQuitProc(CountQuit);
    IoFile *file = W9xFileAdopt(fd, RecordNotify, nullptr);
    IoFileWrite(file, "abc", 0, 3, IO_OP_SYNC, nullptr);
    _exit(s_quits == 1 ? 0 : 2);
  };
  EXPECT_EXIT(write(), testing::ExitedWithCode(0), "Error: Disk full!");
  close(fd);
}

}  // namespace
