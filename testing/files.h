// Scratch files of the file tests, and a gate that holds the threads that
// reach it until the test lets them go.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/exe/exe.h"
#include "base/os/ospath.h"
#include "testing/wait.h"

// Until nobody holds the file's lock (the program lets go of a closed file
// in the background), or true when there is no such file; false after
// timeoutMs.
inline bool WaitFileUnlocked(const std::string &native, uint32_t timeoutMs = 5000) {
  return WaitUntil(
      [&] {
        int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
          return true;
        bool free = !flock(fd, LOCK_EX | LOCK_NB);
        close(fd);
        return free;
      },
      timeoutMs);
}

// A fresh folder under the temporary folder, removed with its files when the
// object goes. Native() is empty when no folder could be made.
//
// A death test runs its case again in a child that never gets to remove
// what it made: the child takes the folders its parent made at the same
// points of the case instead, found in the environment it inherited.
class ScratchFolder {
public:
  // HOLES is for files of gigabytes that are mostly holes and are read
  // whole: the folder goes on a memory file system where there is one,
  // which reads a hole at the speed of memory, where a disk's file system
  // fills its page cache with zeros for every page of it (seconds of system
  // time for 2 GiB). Holes take no room there.
  enum Place { TEMP, HOLES };

  explicit ScratchFolder(Place place = TEMP) : m_variable(NextVariable()) {
    const char *inherited = getenv(m_variable.c_str());
    if (!GTEST_FLAG_GET(internal_run_death_test).empty() && inherited) {
      m_native = inherited;
      return;
    }
    std::string pattern = (place == HOLES ? HolesBase() : testing::TempDir()) + "yvtestXXXXXX";
    if (!mkdtemp(pattern.data())) {
      ADD_FAILURE() << "no scratch folder " << pattern;
      return;
    }
    m_native = pattern;
    m_owner = true;
    chmod(m_native.c_str(), 0755);
    setenv(m_variable.c_str(), m_native.c_str(), 1);
  }
  ~ScratchFolder() {
    if (!m_owner)
      return;
    unsetenv(m_variable.c_str());
    EXPECT_TRUE(RemoveTree(m_native)) << m_native;
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const std::string &Native() const { return m_native; }
  std::string Native(const char *name) const { return m_native + "/" + name; }
  // The program's full path of a name in the folder.
  std::u16string Path(const char *name) const {
    char16_t path[MAX_PATH], full[MAX_PATH];
    EXPECT_TRUE(PathFromNative(path, Native(name).c_str(), MAX_PATH));
    EXPECT_TRUE(PathFromString(full, path, MAX_PATH));
    return full;
  }
  bool Exists(const char *name) const { return access(Native(name).c_str(), F_OK) == 0; }

  void Write(const char *name, const std::string &bytes, mode_t mode = 0644) const {
    WriteBytes(name, bytes.data(), bytes.size(), mode);
  }
  void Write(const char *name, const std::vector<uint8_t> &bytes, mode_t mode = 0644) const {
    WriteBytes(name, bytes.data(), bytes.size(), mode);
  }
  // The file's bytes; `missing` when there is no such file.
  template <class Bytes = std::vector<uint8_t>>
  Bytes Read(const char *name, const Bytes &missing = Bytes()) const {
    FILE *f = fopen(Native(name).c_str(), "rb");
    if (!f)
      return missing;
    Bytes bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
  }
  bool WaitUnlocked(const char *name, uint32_t timeoutMs = 5000) const {
    return WaitFileUnlocked(Native(name), timeoutMs);
  }

private:
  void WriteBytes(const char *name, const void *data, size_t bytes, mode_t mode) const {
    FILE *f = fopen(Native(name).c_str(), "wb");
    ASSERT_TRUE(f);
    if (bytes)
      fwrite(data, 1, bytes, f);
    fclose(f);
    chmod(Native(name).c_str(), mode);
  }

  // rm -rf in this process: a shell and rm cost tens of milliseconds a
  // folder, and test programs make thousands of folders. Links are removed,
  // never followed.
  static bool RemoveTree(const std::string &path) {
    auto remove = [](const char *name, const struct stat *, int, struct FTW *) {
      return ::remove(name) && errno != ENOENT ? -1 : 0;
    };
    return nftw(path.c_str(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0 || errno == ENOENT;
  }

  static std::string HolesBase() {
    struct statfs fs;
    if (!statfs("/dev/shm", &fs) && fs.f_type == TMPFS_MAGIC && !access("/dev/shm", W_OK | X_OK))
      return "/dev/shm/";
    return testing::TempDir();
  }

  // The n-th folder of the running test case.
  static std::string NextVariable() {
    static const testing::TestInfo *s_test;
    static int s_count;
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    if (test != s_test) {
      s_test = test;
      s_count = 0;
    }
    return "YV_TEMP_FOLDER_" + std::to_string(s_count++);
  }

  std::string m_native;
  std::string m_variable;  // names the folder for a death test's child
  bool m_owner = false;
};

// Threads that Pass the gate wait there until it is opened.
class TestGate {
public:
  // On the thread to hold.
  void Pass() {
    ++m_inside;
    m_entered = true;
    while (!m_open)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --m_inside;
  }
  bool WaitEntered(uint32_t timeoutMs = 10000) const {
    return WaitUntil([&] { return m_entered.load(); }, timeoutMs);
  }
  void Open() { m_open = true; }
  // Opens the gate and waits for every held thread to leave it.
  bool Drain(uint32_t timeoutMs = 10000) {
    Open();
    return WaitUntil([&] { return !m_inside; }, timeoutMs);
  }

private:
  std::atomic<bool> m_entered{false};
  std::atomic<bool> m_open{false};
  std::atomic<int> m_inside{0};
};

// The I/O layer's tests of operations caught while they run: a scratch
// folder, and files whose every notification waits at m_gate. Tear-down
// lets the held notifications go before the folder is removed, so that a
// test that fails half-way leaves no worker stuck.
class GatedFileTest : public testing::Test {
protected:
  IoFile *OpenGated(const char *name, uint32_t *error) {
    return IoFileOpen(m_folder.Path(name).c_str(), GateNotify, error, IO_OPEN_WRITE, &m_gate,
                      nullptr, nullptr);
  }
  void TearDown() override { EXPECT_TRUE(m_gate.Drain()); }

  ScratchFolder m_folder;
  TestGate m_gate;

private:
  static void GateNotify(IoFile *, uint32_t, IoFileOp *, void **notifyParam) {
    ((TestGate *)*notifyParam)->Pass();
  }
};
