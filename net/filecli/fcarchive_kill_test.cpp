// Downloads that finished before the process was killed are taken up from
// their saved streams at the next start and written, without asking a
// server for them again.
//
// The test binary runs itself as the client: a child that saves three
// downloads, closes and reopens its archive, and then writes other content
// until it is killed with SIGKILL.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/exe/archivefile.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fctest_test.h"
#include "testing/files.h"
#include "testing/wait.h"

// A parent test spawns this same binary with a filter for the disabled test and hands it a scratch
// folder through the environment. The child leaves three saved streams there, then creates a
// marker file and writes on until the signal comes. The parent waits for the marker, kills the
// child, reopens the same archive in its own process and asks for the three files. That folder is
// what carries state from one process to the other.
extern char **environ;

namespace {

const char CHILD_ENV[] = "YV_FILECLI_KILL_CHILD";
// The child's later writes start at 0x90001, above these, so they do not touch the saved streams.
const uint32_t SAVED_IDS[] = {0x81001, 0x81002, 0x81003};

uint32_t BaseOf(uint32_t fileId) { return fileId - 0x80000; }

CArchiveFile *OpenArchive(const std::string &dir) {
  char16_t path[MAX_PATH];
  if (!PathFromNative(path, (dir + "/Yv.dat").c_str(), MAX_PATH))
    return nullptr;
  uint32_t error = 0;
  return ExeArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
}

// Runs only as the child the test below starts.
TEST(FcArchiveKill, DISABLED_Client) {
  const char *dir = getenv(CHILD_ENV);
  ASSERT_TRUE(dir);
  // Without this a child whose parent died early would go on writing into the folder.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  CArchiveFile *archive = OpenArchive(dir);
  ASSERT_TRUE(archive);
  FcTestHooksInstall();
  FcArchiveStart(archive, nullptr);
  // Every job is below the limit: what arrives is only saved.
  FcArchiveSetMode(FC_ARCHIVE_LIMIT_ALL, false);
  for (uint32_t id : SAVED_IDS) {
    bool present, pending;
    uint32_t delta;
    FcArchiveCheckFile(0, id, BaseOf(id), &present, &delta, &pending);
    FcTestArrive(id, 0, FcTestContent(id, 40000), nullptr, true, false);
  }
  // Stop forgets the archive, so the release must follow it; the lock has to be gone before the
  // same file is opened again.
  FcArchiveStop();
  ExeArchiveRelease(archive);
  ASSERT_TRUE(WaitFileUnlocked(std::string(dir) + "/Yv.dat"));

  archive = OpenArchive(dir);
  ASSERT_TRUE(archive);
  FcArchiveStart(archive, nullptr);
  FcArchiveSetMode(0, false);
  // Made after the reopen: by then the three files are saved and closed, and since this run does
  // not ask for them they stay in stream 255.
  fclose(fopen((std::string(dir) + "/writing").c_str(), "w"));
  for (uint32_t id = 0x90001; id < 0x90001 + 100000; ++id) {
    bool present, pending;
    uint32_t delta;
    FcArchiveCheckFile(0, id, BaseOf(id), &present, &delta, &pending);
    FcTestArrive(id, 0, FcTestContent(id, 200000), nullptr, true, false);
    while (FcArchiveJobCount())
      IoSleep(1);
  }
  _exit(3);
}

// readlink adds no terminator, so the string is built from the returned length. On failure the
// path is empty and the spawn fails.
std::string SelfPath() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return length > 0 ? std::string(path, (size_t)length) : "";
}

TEST(FcArchiveKill, SavedDownloadsSurviveAKill) {
  for (uint32_t delayMs : {0u, 15u, 60u}) {
    SCOPED_TRACE(delayMs);
    ScratchFolder folder;
    std::string self = SelfPath(), filter = "--gtest_filter=FcArchiveKill.DISABLED_Client";
    std::string env = std::string(CHILD_ENV) + "=" + folder.Native();
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
      envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    const char *argv[] = {self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, (char **)argv, envp.data()), 0);
    // Kept in a variable and asserted only after the kill and waitpid, so a timeout here does not
    // leave the child running.
    bool writing = WaitUntil([&] { return access(folder.Native("writing").c_str(), F_OK) == 0; },
                             20000);
    IoSleep(delayMs);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(writing);
    ASSERT_TRUE(WaitFileUnlocked(folder.Native("Yv.dat")));

    CArchiveFile *archive = OpenArchive(folder.Native());
    ASSERT_TRUE(archive);
    FcTestHooksInstall();
    FcArchiveStart(archive, nullptr);
    for (uint32_t id : SAVED_IDS) {
      bool present, pending;
      uint32_t delta;
      // Nothing arrives in this process, so the content read below can only come from stream 255.
      FcArchiveCheckFile(0, id, BaseOf(id), &present, &delta, &pending);
      EXPECT_FALSE(present);
      EXPECT_TRUE(pending) << "a finished download would be fetched again";
    }
    ASSERT_TRUE(WaitUntil([] { return !FcArchiveJobCount(); }));
    for (uint32_t id : SAVED_IDS) {
      EXPECT_EQ(FcTestRead(archive, id), FcTestContent(id, 40000));
      EXPECT_FALSE(ExeArchiveExists(archive, id, FC_ARCHIVE_STREAM_SAVED));
      EXPECT_FALSE(FcTestRefetched(id));
    }
    FcArchiveStop();
    ExeArchiveRelease(archive);
    ASSERT_TRUE(WaitFileUnlocked(folder.Native("Yv.dat")));
  }
}

}  // namespace
