#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/tasks_test.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "testing/wait.h"
#include "testing/sanitizer.h"

namespace {

TEST(IoApi, EverySlotIsFilled) {
  void *const *slots = (void *const *)&s_api;
  for (uint32_t i = 0; i < IO_API_SLOTS; ++i)
    EXPECT_TRUE(slots[i]) << "slot " << i;
  EXPECT_EQ(s_api.returnsOne(), 1u);
  EXPECT_EQ(s_api.returnsZero(), 0u);
  void *block = s_api.alloc(100);
  EXPECT_TRUE(block);
  s_api.free(block);
}

TEST(IoApiDeathTest, SlotsWithoutImplementation) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(s_api.notImplemented(), testing::ExitedWithCode(1), "Not implemented");
  EXPECT_EXIT(s_api.socketConnect(), testing::ExitedWithCode(1), "Not implemented");
  EXPECT_EXIT(s_api.socketSetNotifyProc(), testing::ExitedWithCode(1), "SocketSetNotifyProc");
}

int s_socketCalls;
void FakeSocketSend() {
  ++s_socketCalls;
}

TEST(IoApi, SocketLayerFillsOnlyItsSlots) {
  IoApi before = s_api;
  IoSocketLayer layer = {};
  layer.slots[20 - 18] = FakeSocketSend;
  IoInstallSocketLayer(&layer);
  s_api.socketSend();
  EXPECT_EQ(s_socketCalls, 1);
  EXPECT_EQ(s_api.socketConnect, before.socketConnect);
  EXPECT_EQ(s_api.socketSetNagle, before.socketSetNagle);
  EXPECT_EQ(s_api.fileOpen, before.fileOpen);
  s_api = before;
}

TEST(IoPerfCounter, IdsBelowSeventeen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Counted from zero in a process of its own, whatever ran before here.
  auto fresh = [] {
    for (uint32_t id = 0; id < NUM_IOPERF_COUNTERS; ++id) {
      if (id != IOPERF_THREADS_RUNNING && id != IOPERF_THREADS_STARTED && IoGetPerfCounter(id))
        _exit(2);
    }
    _exit(IoGetPerfCounter(16) ? 2 : 0);
  };
  EXPECT_EXIT(fresh(), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(IoGetPerfCounter(17), testing::ExitedWithCode(1), "id < NUM_IOPERF_COUNTERS");
}

TEST(IoTranslateError, SystemErrorsToFileResults) {
  struct Case {
    int error;
    uint32_t result;
  } cases[] = {
      {0, 0},         {ENOENT, 2},      {ENOTDIR, 3},     {ENAMETOOLONG, 3},
      {ELOOP, 3},     {ENETUNREACH, 3}, {EHOSTUNREACH, 3}, {EACCES, 4},
      {EPERM, 4},     {EEXIST, 4},      {EROFS, 4},       {EWOULDBLOCK, 5},
      {EMFILE, 3},    {EIO, 3},
  };
  LogQueue *log = LogQueueOpen(0);
  for (const Case &c : cases) {
    errno = c.error;
    EXPECT_EQ(IoTranslateError(), c.result) << c.error;
  }
  // Only errors without a meaning of their own are logged.
  std::vector<std::u16string> logged;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    logged.push_back(text);
    EXPECT_EQ(severity, 1u);
  }
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], u"Unexpected system error: Too many open files");
  EXPECT_EQ(logged[1], u"Unexpected system error: Input/output error");
  LogQueueClose(log);
}

// ---------------------------------------------------------------------------
// The whole run of a process, each in a fresh one.

int TaskCount() {
  return (int)TaskNames().size();
}

// Registered before the executive's shutdown, so it runs after it.
void CheckNothingLeft() {
  // A thread that has been joined or has finished may take a moment to
  // leave the task list; one still running after that is left behind.
  if (!WaitUntil([] { return TaskCount() == 1; }, 2000)) {
    for (const std::string &name : TaskNames())
      fprintf(stderr, "left: %s\n", name.c_str());
    _exit(4);
  }
}

void DeadlockReport(TList<ThreadRec> *) {
  _exit(3);
}

std::atomic<int> s_written;
void CountWrite(IoFile *, uint32_t code, IoFileOp *, void **) {
  s_written += code == NOTIFY_FILE_WRITE;
}

int32_t CountTimer(void *param) {
  ++*(std::atomic<int> *)param;
  return -1;
}

// Stands in for the event scheduler: its last context ends on the first run.
uint32_t LastContextEnds(uint32_t, uint32_t) {
  ExeIdleProcRemove(LastContextEnds);
  IoShutdown();
  return EXE_IDLE_NO_WAKE;
}

TEST(ExeLifetimeDeathTest, RunsItsThreadsAndEndsThemAllAtExit) {
  if (TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizer's own thread outlives the program's";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    ThreadSetDeadlockReportProc(DeadlockReport);
    atexit(CheckNothingLeft);
    ThreadWatchdog(1, 0);

    std::string nativeBuffer = testing::TempDir() + "yvlifeXXXXXX";
    char *native = nativeBuffer.data();
    int fd = mkstemp(native);
    close(fd);
    char16_t path[MAX_PATH];
    PathFromNative(path, native, MAX_PATH);
    PathFromString(path, path, MAX_PATH);
    uint32_t error;
    IoFile *file = IoFileOpen(path, CountWrite, &error, IO_OPEN_WRITE, nullptr, nullptr, nullptr);
    IoFileWrite(file, "data", 0, 4, IO_OP_NOTIFY, nullptr);
    IoFileClose(file, IO_FILE_DONT_TRUNCATE);

    std::atomic<int> fired{0};
    ExeTimer *timer;
    ExeTimerCreate(&timer, CountTimer, 1, &fired, nullptr);
    while (!fired)
      usleep(1000);
    ExeTimerDestroy(timer, true);

    // Threads name themselves once they run.
    auto named = [] {
      std::vector<std::string> names = TaskNames();
      return std::count(names.begin(), names.end(), "W9xWorker") == 2 &&
             std::count(names.begin(), names.end(), "ExeTimer") == 1 &&
             std::count(names.begin(), names.end(), "ExeWatchdog") == 1;
    };
    if (!WaitUntil(named))
      _exit(5);

    ExeIdleProcAdd(LastContextEnds);
    IoRun();
    // Queued writes are done before the workers stop.
    atexit([] {
      if (s_written != 1)
        _exit(6);
    });
    unlink(native);
    exit(0);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// A start-up that asks for quit before any game exists: the run loop returns
// at once, whether or not the I/O layer came up in between.
TEST(ExeLifetimeDeathTest, QuitBeforeTheRunLoop) {
  if (TEST_THREAD_SANITIZER)
    GTEST_SKIP() << "the sanitizer's own thread outlives the program's";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto quitFirst = [] {
    atexit(CheckNothingLeft);
    IoShutdown();
    IoRun();
    exit(0);
  };
  EXPECT_EXIT(quitFirst(), testing::ExitedWithCode(0), "");
  auto quitThenInitialize = [] {
    atexit(CheckNothingLeft);
    ExeRequestQuit();
    IoInitialize();
    IoRun();
    exit(0);
  };
  EXPECT_EXIT(quitThenInitialize(), testing::ExitedWithCode(0), "");
}

// A system that refuses new threads: the start-up learns it from the calls
// that start them, and the process still ends in order, with no report.
TEST(ExeLifetimeDeathTest, RefusedThreadsEndInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto refused = [] {
    atexit(CheckNothingLeft);
    // A stack no system gives: every new thread is refused.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, (size_t)1 << 46);
    if (pthread_setattr_default_np(&attr))
      _exit(7);
    LogQueue *log = LogQueueOpen(0);
    if (ThreadWatchdog(1, 0) || IoInitialize())
      _exit(2);
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
      lines.push_back(line);
    if (lines != std::vector<std::u16string>{
                     u"pthread_create(ExeWatchdog): Resource temporarily unavailable",
                     u"pthread_create(W9xWorker): Resource temporarily unavailable"})
      _exit(3);
    ExeRequestQuit();
    IoRun();
    exit(0);
  };
  EXPECT_EXIT(refused(), testing::ExitedWithCode(0), "");
}

}  // namespace
