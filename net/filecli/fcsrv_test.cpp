// The connections against the scripted file server on this machine.
#include "net/filecli/fcsrv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "net/filecli/fclock.h"
#include "net/filecli/fcsrv_internal.h"
#include "testing/files.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/wait.h"

namespace {

std::mutex s_lock;
std::vector<std::pair<uint32_t, uint32_t>> s_ready;  // serverReady calls
std::vector<std::pair<uint32_t, std::string>> s_files;  // file id, hex
std::set<uint32_t> s_wanted;

// How long the owner takes over hearing that the server is lost: the
// connection code has let go of its lock meanwhile, so a stop may run.
std::atomic<uint32_t> s_lostDelayMs;

void Ready(uint32_t program, uint32_t dep) {
  if (!program && s_lostDelayMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(s_lostDelayMs));
  std::lock_guard<std::mutex> hold(s_lock);
  s_ready.push_back({program, dep});
}

bool Received(FcSrvFile *file) {
  std::lock_guard<std::mutex> hold(s_lock);
  if (!s_wanted.count(file->fileId))
    return false;
  s_files.push_back({file->fileId, HexBytes(file->data, file->compressedBytes)});
  MemFree(file->data);
  return true;
}

// The connection code's clock, moved on by the test to skip waiting.
std::atomic<uint32_t> s_skewMs;
uint32_t SkewedMs() {
  return ExeTimeGetMs() + s_skewMs.load();
}
uint64_t FileTime() {
  return ExeTimeGetFileTime();
}
const TimeSystemClock SKEWED = {SkewedMs, FileTime};

class FcSrvPeer : public testing::Test {
protected:
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;
  ScriptedPeer m_peer;
  const TimeSystemClock *m_prevClock = nullptr;

  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted server";
    s_ready.clear();
    s_files.clear();
    s_wanted.clear();
    s_skewMs = 0;
    s_lostDelayMs = 0;
    m_prevClock = TimeSetSystemClock(&SKEWED);
    std::u16string path = m_folder.Path("Yv.dat");
    uint32_t error = 0;
    m_archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    FileSetDefaultArchive(m_archive);
    static const FcSrvCallbacks callbacks = {Ready, Received, nullptr};
    FcSrvSetCallbacks(&callbacks);
  }
  void TearDown() override {
    FcSrvSetCallbacks(nullptr);
    AddrHostMapClear();
    if (m_archive)
      HandleClose(m_archive);
    if (m_prevClock)
      TimeSetSystemClock(m_prevClock);
  }

  // Starts the peer and points every file server name and the kept port at it.
  void StartPeer(const std::string &script) {
    ASSERT_TRUE(m_peer.Start("filepeer.py", script, false)) << m_peer.Error();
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
  }
  size_t ReadyCount() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_ready.size();
  }
  std::vector<std::string> Finish() {
    std::vector<std::string> lines;
    EXPECT_TRUE(m_peer.Finish(&lines));
    return lines;
  }
};

std::string Has(const std::vector<std::string> &lines, const std::string &part) {
  for (const std::string &line : lines)
    if (line.find(part) != std::string::npos)
      return line;
  return "";
}

TEST_F(FcSrvPeer, ConnectsRequestsAndReceives) {
  std::string a(5000, 'a'), b = "0102030405";
  for (size_t i = 0; i < a.size(); ++i)
    a[i] = "0123456789abcdef"[i % 16];
  StartPeer(R"({"steps": [{"op": "accept"}, {"op": "connect_bytes"},
      {"op": "hello", "dep": 4097, "program": 8194},
      {"op": "serve", "requests": 1, "files": {"100": ")" + a + R"(", "101": ")" + b + R"("}},
      {"op": "expect_close"}]})");
  s_wanted = {100, 101};
  FcSrvStart(0);
  ASSERT_TRUE(WaitUntil([&] { return ReadyCount() == 1; }, 10000));
  EXPECT_EQ(s_ready[0], (std::pair<uint32_t, uint32_t>(8194, 4097)));
  EXPECT_EQ(FcSrvGetState(), (uint32_t)FCSRV_STATE_CURRENT);
  FcSrvSetBusy(true);
  FcSrvRequest requests[] = {{100, 0}, {101, 55}};
  FcSrvSendRequests(requests, 2);
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_files.size() == 2;
  }, 10000));
  EXPECT_EQ(s_files[0], (std::pair<uint32_t, std::string>(100, a)));
  EXPECT_EQ(s_files[1], (std::pair<uint32_t, std::string>(101, b)));
  FcSrvProgress progress;
  FcSrvGetProgress(&progress);
  EXPECT_EQ(progress.totalBytesReceived, 2505u);
  // The stop ends the connection and waits while the owner hears of it:
  // the server is not freed under that call, and no call comes after.
  s_lostDelayMs = 300;
  FcSrvStop();
  s_lostDelayMs = 0;
  EXPECT_EQ(s_ready.back(), (std::pair<uint32_t, uint32_t>(0, 0)));
  EXPECT_EQ(FcSrvGetState(), (uint32_t)FCSRV_STATE_CONNECT_FAILURE);
  // The count starts again with the next start.
  FcSrvGetProgress(&progress);
  EXPECT_EQ(progress.totalBytesReceived, 0u);

  std::vector<std::string> lines = Finish();
  // Kind 1, zero, 0x001000F1, the program id, zeros.
  char connect[64];
  snprintf(connect, sizeof(connect), "\"connect\": \"0100000000f1001000%02x%02x%02x%02x0000000000000000\"",
           ProductGetProgramId() & 0xFF, (ProductGetProgramId() >> 8) & 0xFF,
           (ProductGetProgramId() >> 16) & 0xFF, ProductGetProgramId() >> 24);
  EXPECT_NE(Has(lines, connect), "") << testing::PrintToString(lines);
  EXPECT_NE(Has(lines, R"("seq": 242, "type": 3, "size": 20, "body": "64000000000000006500000037000000")"), "")
      << testing::PrintToString(lines);
}

TEST_F(FcSrvPeer, ProtocolErrorEndsTheConnectionAndTheClientComesBack) {
  StartPeer(R"({"steps": [{"op": "accept"}, {"op": "connect_bytes"},
      {"op": "hello", "dep": 1, "program": 2},
      {"op": "record", "type": 1, "body": "00000000", "seq": 243},
      {"op": "expect_close"},
      {"op": "accept"}, {"op": "connect_bytes"},
      {"op": "hello", "dep": 1, "program": 3},
      {"op": "record", "type": 5, "body": "0700000001000000ffffffff00000000"},
      {"op": "expect_close"},
      {"op": "accept"}, {"op": "connect_bytes"},
      {"op": "hello", "dep": 1, "program_at_12": 4},
      {"op": "expect_close"}]})");
  FcSrvStart(0);
  // Each ended connection makes the server wait before it is tried again;
  // move the clock on instead of waiting.
  for (size_t want : {3u, 6u}) {
    ASSERT_TRUE(WaitUntil([&] {
      s_skewMs += 1000;
      return ReadyCount() >= want;
    }, 15000)) << ReadyCount();
  }
  FcSrvStop();
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 1}, {0, 0}, {3, 1}, {0, 0}, {4, 1}};
  std::vector<std::pair<uint32_t, uint32_t>> got(s_ready.begin(), s_ready.begin() + 5);
  EXPECT_EQ(got, expected);
  std::vector<std::string> lines = Finish();
  EXPECT_EQ(Has(lines, "error"), "") << testing::PrintToString(lines);
}

// A server that takes the connection and never sends its hello is ended
// after the silence a stalled transfer is allowed, not before.
TEST_F(FcSrvPeer, SilentServerIsEndedAfterTheIdleTime) {
  StartPeer(R"({"timeout": 8, "steps": [{"op": "accept"}, {"op": "connect_bytes"},
      {"op": "expect_close"}]})");
  auto connected = [] {
    CFcLockScope hold(FC_LOCK_CONNECTION);
    return g_fcSrv.servers.Count() == 1 && g_fcSrv.servers[0]->socket != nullptr;
  };
  FcSrvStart(0);
  ASSERT_TRUE(WaitUntil(connected, 10000));
  s_skewMs += FCSRV_IDLE_BUSY_MS - 2000;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));  // two timer ticks
  EXPECT_TRUE(connected());
  s_skewMs += 2000;
  EXPECT_TRUE(WaitUntil([&] { return !connected(); }, 5000));
  FcSrvStop();
  EXPECT_EQ(ReadyCount(), 0u);
  std::vector<std::string> lines = Finish();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().compare(0, 11, "{\"closed\": "), 0) << lines.back();
}

}  // namespace
