/*
 * Tests thread creation, the watchdog that reports while a key chord is held, and the check for
 * leftover threads at shutdown. Code on other threads leaves its findings in a probe record or in
 * file-level counters, which the test reads after joining the thread or by polling. The watchdog
 * tests move a fake clock by whole periods and use short real sleeps to let the thread react. The
 * shutdown tests run in child processes and hand their verdict back as the exit code.
 */
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/tasks_test.h"
#include "base/rtl/log.h"
#include "testing/time/faketime.h"
#include "testing/wait.h"

namespace {

int CountThreads(const std::string &name) {
  int count = 0;
  for (const std::string &n : TaskNames())
    count += n == name;
  return count;
}


struct Probe {
  std::u16string name;
  void *param;
  uint32_t spare;
  std::vector<std::string> systemNames;
  int32_t running;
};

// Runs on the new thread and fills the caller's record without a lock; the test reads the record
// only after ThreadWaitAndClose has returned.
uint32_t ProbeProc(ThreadRec *rec) {
  Probe *probe = (Probe *)rec->param;
  probe->name = rec->name;
  probe->param = rec->param;
  probe->spare = rec->spare;
  probe->systemNames = TaskNames();
  probe->running = IoGetPerfCounter(IOPERF_THREADS_RUNNING);
  return 7;
}

TEST(ThreadCreate, NamesCountsAndLifetime) {
  // The long name shows the limit: 25 characters go in and the first 15 come back, both in the
  // record and in the system's list. An empty name stays empty and has no system name to look for.
  struct Case {
    const char16_t *name;
    const char16_t *recorded;
    const char *system;
  } cases[] = {
      {u"ExeTimer", u"ExeTimer", "ExeTimer"},
      {u"AVeryLongThreadNameIndeed", u"AVeryLongThread", "AVeryLongThread"},
      {u"", u"", nullptr},
  };
  for (const Case &c : cases) {
    Probe probe;
    int32_t started = IoGetPerfCounter(IOPERF_THREADS_STARTED);
    int32_t running = IoGetPerfCounter(IOPERF_THREADS_RUNNING);
    ExeThread *thread = ThreadCreate(ProbeProc, &probe, c.name);
    ASSERT_TRUE(thread);
    ThreadWaitAndClose(thread);
    EXPECT_EQ(probe.name, c.recorded);
    EXPECT_EQ(probe.param, &probe);
    EXPECT_EQ(probe.spare, 0xFFFFFFFFu);
    EXPECT_EQ(probe.running, running + 1);
    if (c.system) {
      EXPECT_NE(std::find(probe.systemNames.begin(), probe.systemNames.end(), c.system),
                probe.systemNames.end());
    }
    EXPECT_EQ(IoGetPerfCounter(IOPERF_THREADS_STARTED), started + 1);
    EXPECT_TRUE(WaitUntil([&] { return IoGetPerfCounter(IOPERF_THREADS_RUNNING) == running; }));
  }
}

// The watchdog reads the key state through the window layer's procedure.
std::atomic<uint32_t> s_keysHeld;  // bit per key of the chord
std::atomic<int> s_keyQueries;
std::atomic<int> s_reports;
std::vector<std::u16string> s_reported;

const uint32_t CHORD[] = {0x11, 0x12, 0x10, 'D', 'L'};  // Ctrl, Alt, Shift, D, L

// Answers the watchdog with the sign bit set for a held key; bit i of s_keysHeld stands for
// CHORD[i]. The query is counted first, even for a key outside the chord, because PassPeriod waits
// for that count to grow.
int16_t FakeKeyState(uint32_t virtualKey) {
  ++s_keyQueries;
  for (uint32_t i = 0; i < 5; ++i) {
    if (CHORD[i] == virtualKey)
      return (s_keysHeld >> i) & 1 ? (int16_t)0x8000 : 0;
  }
  return 0;
}

void CountReport(TList<ThreadRec> *threads) {
  ++s_reports;
  for (ThreadRec *rec = threads->Head(); rec; rec = threads->Next(rec))
    s_reported.push_back(rec->name);
}

class WatchdogTest : public testing::Test {
protected:
  void SetUp() override {
    ExeWindowProcs procs = {};
    procs.asyncKeyState = FakeKeyState;
    ExeSetWindowProcs(&procs);
    ThreadSetDeadlockReportProc(CountReport);
    s_reports = 0;
    s_keyQueries = 0;
    s_reported.clear();
  }
  void TearDown() override {
    // The thread is stopped first, while the procedures it calls and the fake clock are still
    // installed; only then are all mask bits cleared and the procedures removed.
    ThreadWatchdogStop(EXE_WAIT_INFINITE);
    ThreadWatchdog(0, ~0u);
    ThreadSetDeadlockReportProc(nullptr);
    ExeSetWindowProcs(nullptr);
  }
  // The watchdog measures its period from when it starts waiting.
  void Start() {
    ThreadWatchdog(1, 0);
    EXPECT_TRUE(WaitUntil([] { return CountThreads("ExeWatchdog") == 1; }));
    // Being listed does not mean the thread is waiting yet. This real pause gives it time to read
    // the fake clock before a test advances it.
    usleep(30000);
  }
  // One watchdog period passes; returns once the watchdog looked at the
  // keys (or, with the chord disabled, after a while).
  void PassPeriod(bool expectQuery = true) {
    int queries = s_keyQueries;
    m_fake.Advance(5000);
    if (expectQuery)
      EXPECT_TRUE(WaitUntil([&] { return s_keyQueries > queries; }));
    else
      usleep(50000);
  }
  FakeTime m_fake;
  FakeTimeScope m_scope{&m_fake};
};

TEST_F(WatchdogTest, WritesAReportOnlyWhileTheWholeChordIsHeld) {
  Start();
  // Each chord with one key missing, then the whole chord.
  for (uint32_t missing = 0; missing < 5; ++missing) {
    // For missing = 2 this gives 0x1F & ~4 = 0x1B: all keys but Shift.
    s_keysHeld = 0x1F & ~(1u << missing);
    PassPeriod();
    EXPECT_EQ(s_reports.load(), 0) << "missing key " << CHORD[missing];
  }
  // Nothing happens before the period is over.
  s_keysHeld = 0x1F;
  m_fake.Advance(4000);
  usleep(30000);
  EXPECT_EQ(s_reports.load(), 0);
  m_fake.Advance(1000);
  EXPECT_TRUE(WaitUntil([] { return s_reports.load() == 1; }));
  PassPeriod();
  EXPECT_TRUE(WaitUntil([] { return s_reports.load() == 2; }));
}

TEST_F(WatchdogTest, MaskBitsAndStartingOnce) {
  s_keysHeld = 0x1F;
  // Clearing only changes the mask: nothing starts.
  ThreadWatchdog(0, 1);
  EXPECT_EQ(CountThreads("ExeWatchdog"), 0);
  Start();
  ThreadWatchdog(1, 0);  // only changes the mask
  EXPECT_EQ(CountThreads("ExeWatchdog"), 1);
  PassPeriod();
  EXPECT_TRUE(WaitUntil([] { return s_reports.load() == 1; }));
  ThreadWatchdog(2, 1);  // bit 0 off: the chord is ignored
  EXPECT_EQ(CountThreads("ExeWatchdog"), 1);
  PassPeriod(false);
  PassPeriod(false);
  EXPECT_EQ(s_reports.load(), 1);
  ThreadWatchdogStop(EXE_WAIT_INFINITE);
  EXPECT_TRUE(WaitUntil([] { return CountThreads("ExeWatchdog") == 0; }));
}

// Thread shutdown runs in a fresh process each, as it looks at every
// thread the process has.
std::atomic<bool> s_release;
uint32_t HeldProc(ThreadRec *) {
  while (!s_release)
    usleep(1000);
  return 0;
}

TEST(ThreadShutdownDeathTest, ReportsThreadsStillRunning) {
  // The threadsafe style starts the test binary again for the child, so no thread left over from
  // earlier tests is there to be reported.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    ThreadSetDeadlockReportProc(CountReport);
    LogQueue *log = LogQueueOpen(0);
    ExeThread *held = ThreadCreate(HeldProc, nullptr, u"Stuck");
    while (!IoGetPerfCounter(IOPERF_THREADS_RUNNING))
      usleep(1000);
    // Each failed check sets its own bit: an exit code of 6 means that the report (2) and the log
    // entry (4) were both wrong.
    int exitCode = 0;
    {
      // The fake clock covers only the shutdown, so the long wait takes no ten real seconds and
      // sleptMs holds just what the shutdown slept.
      FakeTime fake;
      FakeTimeScope scope(&fake);
      ThreadShutdown(EXE_WAIT_INFINITE);
      // The wait gave up after ten seconds of the clock.
      if (fake.sleptMs < 10000 || fake.sleptMs > 10010)
        exitCode |= 1;
    }
    if (s_reports != 1 || s_reported != std::vector<std::u16string>{u"Stuck"})
      exitCode |= 2;
    bool logged = false;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity)) {
      if (std::u16string(text).find(u"Deadlock on shutdown") != std::u16string::npos &&
          severity == 2)
        logged = true;
    }
    if (!logged)
      exitCode |= 4;
    LogQueueClose(log);
    s_release = true;
    ThreadWaitAndClose(held);
    _exit(exitCode);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(ThreadShutdownDeathTest, QuietWhenEveryThreadEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    ThreadSetDeadlockReportProc(CountReport);
    // Set beforehand, so HeldProc returns at once and the thread has been joined before shutdown
    // looks. The report count becomes the exit code: 0 means no report.
    s_release = true;
    ThreadWaitAndClose(ThreadCreate(HeldProc, nullptr, u"Done"));
    ThreadShutdown(EXE_WAIT_INFINITE);
    _exit(s_reports);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

}  // namespace
