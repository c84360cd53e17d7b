#include "base/os/osinstance.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/os/osinstance_internal.h"
#include "base/os/ospatch.h"
#include "base/os/osstr.h"
#include "base/rtl/log.h"

namespace fs = std::filesystem;

static uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + (uint64_t)ts.tv_nsec / 1000000;
}

// Every case gets its own runtime folder, so product names never meet a
// lock of another run.
class OsInstance : public testing::Test {
 protected:
  void SetUp() override {
    std::string nameBuffer = testing::TempDir() + "osinstance_XXXXXX";
    char *name = nameBuffer.data();
    ASSERT_TRUE(mkdtemp(name));
    m_dir = name;
    const char *old = getenv("XDG_RUNTIME_DIR");
    m_hadOld = old != nullptr;
    if (old)
      m_old = old;
    setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
  }
  void TearDown() override {
    if (m_hadOld)
      setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    OsSetInstanceActivateProc(nullptr);
    fs::remove_all(m_dir);
  }
  std::string m_dir, m_old;
  bool m_hadOld;
};

// The second instance runs in a child process; its result and timed-out
// flag come back as the exit code.
static int CheckInChild(const char16_t *product, uint32_t timeoutMs) {
  pid_t pid = fork();
  if (pid == 0) {
    uint32_t timedOut = 7;
    uint32_t result = OsSingleInstanceCheckFor(product, &timedOut, timeoutMs);
    _exit((int)(result * 10 + timedOut));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OsInstance, SecondInstanceWaitsThenGivesUp) {
  uint32_t timedOut = 7;
  EXPECT_EQ(OsSingleInstanceCheckFor(u"Wait", &timedOut, 1000), 0u);
  EXPECT_EQ(timedOut, 0u);
  struct stat st;
  ASSERT_EQ(stat((m_dir + "/QL-Mutex-Window-Wait").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  uint64_t start = NowMs();
  EXPECT_EQ(CheckInChild(u"Wait", 500), 11);  // another instance, no window found
  EXPECT_GE(NowMs() - start, 500u);
  EXPECT_EQ(CheckInChild(u"Other", 500), 0);  // another product is no conflict
}

static bool FoundWindow(const char16_t *) { return true; }

TEST_F(OsInstance, SecondInstanceBringsTheFirstForward) {
  uint32_t timedOut;
  ASSERT_EQ(OsSingleInstanceCheckFor(u"Front", &timedOut, 1000), 0u);
  OsSetInstanceActivateProc(FoundWindow);
  uint64_t start = NowMs();
  EXPECT_EQ(CheckInChild(u"Front", 60000), 10);  // at once, not timed out
  EXPECT_LT(NowMs() - start, 5000u);
}

TEST_F(OsInstance, InstanceThatEndsHandsOver) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  if (holder == 0) {
    uint32_t timedOut;
    char ok = OsSingleInstanceCheckFor(u"Handover", &timedOut, 1000) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    usleep(300 * 1000);
    _exit(0);  // ends without releasing anything itself
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  uint32_t timedOut = 7;
  uint64_t start = NowMs();
  EXPECT_EQ(OsSingleInstanceCheckFor(u"Handover", &timedOut, 10000), 0u);
  EXPECT_EQ(timedOut, 0u);
  EXPECT_LT(NowMs() - start, 5000u);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

// A missing lock folder is made for the user alone; one that cannot be
// used is logged by the failing call and counts as another instance.
TEST_F(OsInstance, LockFolder) {
  uint32_t timedOut = 7;
  std::string missing = m_dir + "/missing/run";
  setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
  EXPECT_EQ(OsSingleInstanceCheckFor(u"Fresh", &timedOut, 1000), 0u);
  EXPECT_EQ(timedOut, 0u);
  for (const std::string &folder : {m_dir + "/missing", missing}) {
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_TRUE(fs::exists(missing + "/QL-Mutex-Window-Fresh"));

  std::string file = m_dir + "/not-a-folder";
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
  LogQueue *log = LogQueueOpen(0);
  timedOut = 7;
  EXPECT_EQ(OsSingleInstanceCheckFor(u"Broken", &timedOut, 1000), 1u);
  EXPECT_EQ(timedOut, 1u);
  unsigned severity;
  const char16_t *line = LogQueueRead(log, &severity);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(severity, 2u);
  char narrow[2048];
  StrToAnsi(narrow, line, sizeof(narrow));
  EXPECT_EQ(std::string(narrow), "open(" + file + "/QL-Mutex-Window-Broken): Not a directory");
  EXPECT_EQ(LogQueueRead(log, &severity), nullptr);
  LogQueueClose(log);
}

// Without a runtime, cache or home folder that can be made, the locks go to
// a folder of the user's own in the temporary folder; one that others may
// enter, or a link, is not taken, and patching then ends with a clear word
// and a failure code instead of an assertion.
TEST_F(OsInstance, LockFolderFallsBackToAPrivateTemporaryFolder) {
  const char *names[] = {"XDG_CACHE_HOME", "HOME", "TMPDIR"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char *value = getenv(names[i]);
    had[i] = value != nullptr;
    saved[i] = value ? value : "";
  }
  std::string file = m_dir + "/file";
  FILE *f = fopen(file.c_str(), "w");
  ASSERT_TRUE(f);
  fclose(f);
  setenv("XDG_RUNTIME_DIR", (file + "/run").c_str(), 1);
  setenv("XDG_CACHE_HOME", (file + "/cache").c_str(), 1);
  setenv("HOME", (file + "/home").c_str(), 1);
  setenv("TMPDIR", (m_dir + "/tmp").c_str(), 1);
  std::string own = m_dir + "/tmp/yv-" + std::to_string(getuid());

  char path[1280];
  ASSERT_TRUE(OsRuntimeLockPath(path, sizeof(path), "L"));
  EXPECT_EQ(std::string(path), own + "/L");
  struct stat st;
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(chmod(own.c_str(), 0755), 0);
  EXPECT_FALSE(OsRuntimeLockPath(path, sizeof(path), "L"));
  ASSERT_EQ(rmdir(own.c_str()), 0);
  ASSERT_EQ(symlink(m_dir.c_str(), own.c_str()), 0);
  EXPECT_FALSE(OsRuntimeLockPath(path, sizeof(path), "L"));
  EXPECT_EXIT(OsPatchFinish(), testing::ExitedWithCode(1),
              "No folder for the program's lock file could be made");

  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}
