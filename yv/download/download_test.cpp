// The download module against the scripted file server: batches in the
// download modes, cancelable requests across a hold, callbacks at the end of
// a download; and the archive open beside the executable: retries on a
// locked file, the full path in the error text, the second instance.
#include "yv/download/download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exeaddr.h"
#include "base/os/osinstance.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "testing/files.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/wait.h"
#include "yv/download/dnstart_internal.h"

namespace {

constexpr uint32_t DEP_FILE_ID = 0x5000;
constexpr uint32_t FIRST_BASE_ID = 0x3000;
constexpr uint32_t FIRST_FILE_ID = 0x10000;
constexpr uint32_t FILES = 6;

std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

void PutWord(std::vector<uint8_t> *out, uint32_t word) {
  for (int i = 0; i < 4; ++i)
    out->push_back((uint8_t)(word >> (8 * i)));
}

// FILES base ids, each its own file, none needing another; stored form.
std::string Served() {
  std::vector<uint8_t> table;
  PutWord(&table, 0);
  for (uint32_t i = 0; i < FILES; ++i) {
    PutWord(&table, FIRST_FILE_ID + i);
    PutWord(&table, FIRST_BASE_ID + i);
    PutWord(&table, 0);
  }
  std::string json = "{\"" + std::to_string(DEP_FILE_ID) + "\": \"" + Hex(table) + "\"";
  for (uint32_t i = 0; i < FILES; ++i)
    json += ", \"" + std::to_string(FIRST_FILE_ID + i) + "\": \"" +
            Hex(std::vector<uint8_t>(2000 + 10 * i, (uint8_t)i)) + "\"";
  return json + "}";
}

// What the error window would have shown.
std::vector<std::string> s_errors;
void TakeError(const char *text) {
  s_errors.push_back(text);
}

// The installer's texts, once per process as at start-up.
void InstallerReady() {
  static bool s_ready;
  if (!s_ready)
    DnInstallerInitialize();
  s_ready = true;
}

class DownloadPeer : public testing::Test {
protected:
  ScratchFolder m_folder;
  ScriptedPeer m_peer;
  bool m_started = false;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted server";
    InstallerReady();
    DnResetForTest();
    std::u16string path = m_folder.Path("Yv.dat");
    DnSetArchivePathForTest(path.c_str());
    ASSERT_TRUE(DnAddArchiveUser(true));
  }
  void TearDown() override {
    if (m_started)
      DnStopFileClient();
    AddrHostMapClear();
    DnResetForTest();
    DnReleaseStartupUser();
    DnSetArchivePathForTest(nullptr);
  }

  void Start(const std::string &steps) {
    ASSERT_TRUE(m_peer.Start("filepeer.py", "{\"steps\": [" + steps + "]}", false)) << m_peer.Error();
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, u"File", u"ClientPort", (uint32_t)m_peer.Port(), 0);
    char16_t idPath[FILE_ID_PATH_CHARS];
    FileIdToPath(1, idPath);
    ASSERT_TRUE(ProfileSave(profile, idPath));
    HandleClose(profile);
    NetAddress local;
    ASSERT_TRUE(AddrFromString(&local, u"127.0.0.1", 1));
    for (uint32_t n = 1; n <= 12; ++n) {
      char16_t name[128];
      DnsNameBuild(DNS_BASE_NETWORK, u"File", n, (int32_t)ProductGetProgramId(), 128, name, 0);
      AddrHostMapAdd(name, &local);
    }
    DnStartFileClient(0);
    m_started = true;
  }
  void StartServing() {
    Start(R"({"op": "accept"}, {"op": "connect_bytes"}, {"op": "hello", "dep": )" +
          std::to_string(DEP_FILE_ID) + R"(, "program": 1}, {"op": "serve", "until_flush": false, )"
          R"("requests": 8, "latency_ms": 50, "files": )" + Served() + "}");
  }
  // Queries progress (which runs the end-of-download step) until the file
  // client has completed everything, then once more.
  bool WaitForEnd() {
    auto query = [] {
      uint32_t code, percent, phase, bytes, rate;
      int32_t left;
      DnGetProgress(&code, &percent, &phase, &bytes, &rate, &left);
    };
    bool complete = WaitUntil([&] {
      query();
      FileCliProgress progress;
      return FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE;
    }, 20000);
    query();
    return complete && !DnIsActive();
  }
};

TEST_F(DownloadPeer, ModeBatchesRequestsOfTheSameFlags) {
  StartServing();
  DnSetMode(1);
  const uint32_t cancelable = DOWNLOAD_FLAG_HIGH_PRIORITY | DOWNLOAD_FLAG_CANCELABLE;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t baseId = FIRST_BASE_ID + i;
    EXPECT_EQ(DnRequestFiles(1, &baseId, cancelable), 0u);
  }
  EXPECT_EQ(DnPendingCount(false), 0u);  // nothing sent yet
  EXPECT_FALSE(DnIsActive());
  // Other flags send the waiting batch first; the new ids wait in turn.
  uint32_t extra = FIRST_BASE_ID + 3;
  EXPECT_EQ(DnRequestFiles(1, &extra, DOWNLOAD_FLAG_CANCELABLE_EXTRA), 0u);
  ASSERT_EQ(DnPendingCount(false), 1u);
  EXPECT_NE(DnPendingSequence(false, 0), 0u);
  EXPECT_EQ(DnPendingCount(true), 0u);
  // Any query sends the batch.
  uint32_t bytes = 0;
  DnGetDownloadedBytes(&bytes);
  EXPECT_EQ(DnPendingCount(true), 1u);
  DnSetMode(0);  // the throttled mode expands at its own pace
  ASSERT_TRUE(WaitForEnd());
  // Complete and not held: the lists are freed.
  EXPECT_EQ(DnPendingCount(false), 0u);
  EXPECT_EQ(DnPendingCount(true), 0u);
}

TEST_F(DownloadPeer, HeldRequestsAreSentWhenTheHoldEnds) {
  StartServing();
  DnSetHold(true);
  uint32_t baseIds[] = {FIRST_BASE_ID, FIRST_BASE_ID + 1};
  EXPECT_EQ(DnRequestFiles(2, baseIds, DOWNLOAD_FLAG_CANCELABLE), 0xFFFFFFFFu);
  EXPECT_FALSE(DnIsActive());  // the file client never saw it
  // A plain request is not held.
  uint32_t plain = FIRST_BASE_ID + 2;
  EXPECT_NE(DnRequestFiles(1, &plain, 0), 0u);
  DnSetHold(true);  // again: the record still waits
  ASSERT_EQ(DnPendingCount(false), 1u);
  EXPECT_EQ(DnPendingSequence(false, 0), 0xFFFFFFFFu);
  DnSetHold(false);
  ASSERT_EQ(DnPendingCount(false), 1u);
  uint32_t sequence = DnPendingSequence(false, 0);
  EXPECT_NE(sequence, 0u);
  EXPECT_NE(sequence, 0xFFFFFFFFu);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(FileCliGetState(sequence), FILECLI_STATE_COMPLETE);
}

std::vector<char> s_calls;
void CallA() { s_calls.push_back('A'); }
void CallB() { s_calls.push_back('B'); }
void CallC() { s_calls.push_back('C'); }
void CallD() { s_calls.push_back('D'); }

TEST_F(DownloadPeer, CallbacksRunAtTheEndLastAddedFirst) {
  StartServing();
  s_calls.clear();
  DnCallWhenDone(CallA, false);  // nothing active: at once
  EXPECT_EQ(std::string(s_calls.begin(), s_calls.end()), "A");
  s_calls.clear();
  uint32_t baseIds[] = {FIRST_BASE_ID + 4, FIRST_BASE_ID + 5};
  EXPECT_NE(DnRequestFiles(2, baseIds, 0), 0u);
  DnCallWhenDone(CallC, true);
  DnCallWhenDone(CallA, false);
  DnCallWhenDone(CallB, false);
  DnCallWhenDone(CallB, false);  // once only
  DnCallWhenDone(CallD, false);
  DnRemoveCallback(CallD);
  EXPECT_TRUE(s_calls.empty());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(std::string(s_calls.begin(), s_calls.end()), "BAC");
}

// ---------------------------------------------------------------------------
// The archive

class DownloadArchive : public testing::Test {
protected:
  ScratchFolder m_folder;
  std::u16string m_path;
  void SetUp() override {
    InstallerReady();
    DnResetForTest();
    m_path = m_folder.Path("Yv.dat");
    DnSetArchivePathForTest(m_path.c_str());
    DnSetArchiveRetryMsForTest(40);
    s_errors.clear();
    DnSetErrorProcForTest(TakeError);
  }
  void TearDown() override {
    DnSetErrorProcForTest(nullptr);
    DnSetArchiveRetryMsForTest(500);
    DnSetArchivePathForTest(nullptr);
  }
};

TEST_F(DownloadArchive, LockedArchiveIsRetriedThenReportedWithItsPath) {
  std::string native = m_folder.Native("Yv.dat");
  int fd = open(native.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

  auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(DnAddArchiveUser(true));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  EXPECT_GE(ms.count(), 9 * 40);  // ten attempts, 40 ms apart here
  DnReleaseArchive();
  ASSERT_EQ(s_errors.size(), 1u);
  EXPECT_NE(s_errors[0].find("archive file " + native + ". Please verify"), std::string::npos)
      << s_errors[0];

  // Released while the attempts go on: the open succeeds.
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    flock(fd, LOCK_UN);
  });
  EXPECT_TRUE(DnAddArchiveUser(true));
  release.join();
  close(fd);
  EXPECT_NE(DnGetArchiveInterface(), nullptr);
  EXPECT_TRUE(DnAddArchiveUser(true));  // a second user shares it
  DnReleaseArchive();
  EXPECT_NE(DnGetArchiveInterface(), nullptr);
  DnReleaseArchive();
}

TEST_F(DownloadArchive, SecondInstanceFindsTheFirst) {
  ASSERT_TRUE(DnOpenArchive());
  // Another process of the same user: the first one's window answers.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OsSetInstanceActivateProc([](const char16_t *) { return true; });
    DnResetForTest();
    bool opened = DnOpenArchive();
    _exit(opened ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DnReleaseArchive();
}

}  // namespace
