// The download module against the scripted file server: batches in the
// download modes, cancelable requests across a hold, callbacks at the end of
// a download, the start-up update with current, signed and refused
// programs; and the archive open beside the executable: retries on a
// locked file, the full path in the error text, the second instance.
#include "yv/download/download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe/exeaddr.h"
#include "base/os/ospatch.h"
#include "base/os/osreg.h"
#include "base/os/osinstance.h"
#include "base/rtl/exe/archivefile.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/utf.h"
#include "base/services/dnsname.h"
#include "base/services/profile.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/wait.h"
#include "platform/win/win.h"
#include "yv/download/dnstart_internal.h"
#include "yv/download/dnupdate_internal.h"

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

  void Start(const std::string &steps, bool startClient = true) {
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
    if (!startClient)
      return;
    DnStartFileClient(0);
    m_started = true;
  }
  void StartServing(uint32_t programFileId = 1, const std::string &moreFiles = "",
                    bool startClient = true) {
    std::string files = Served();
    files.pop_back();
    Start(R"({"op": "accept"}, {"op": "connect_bytes"}, {"op": "hello", "dep": )" +
              std::to_string(DEP_FILE_ID) + R"(, "program": )" + std::to_string(programFileId) +
              R"(}, {"op": "serve", "until_flush": false, "requests": 8, "latency_ms": 50, "files": )" +
              files + moreFiles + "}}",
          startClient);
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
// The start-up update

constexpr uint32_t BUILD_PROGRAM_ID = 0x7000;
constexpr uint32_t NEWER_PROGRAM_ID = 0x7001;
const uint32_t STARTUP_MANIFEST[] = {FIRST_BASE_ID, FIRST_BASE_ID + 1, FIRST_BASE_ID + 2};

// A release key and an image signed with it by the signing tool (openssl),
// once with each build number given.
const char SIGN_SCRIPT[] = R"(
import os, subprocess, sys, tempfile
tool = os.path.join(sys.argv[1], "tools", "signimage.py")
image = bytes.fromhex(sys.stdin.read().strip())
with tempfile.TemporaryDirectory() as d:
    def run(*args):
        return subprocess.run([sys.executable, tool, *args], check=True,
                              capture_output=True, text=True).stdout.strip()
    key, path, sig = (os.path.join(d, n) for n in ("key.pem", "image", "image.sig"))
    open(path, "wb").write(image)
    run("keygen", key)
    print(run("pubkey", key))
    for build in sys.argv[2:]:
        run("sign", key, path, build, sig)
        print(open(sig, "rb").read().hex())
)";
// The builds of the served programs: a newer one, and an older one.
const uint32_t NEWER_BUILD = ProductGetBuild() + 1, OLDER_BUILD = ProductGetBuild() - 1;

struct Applied {
  int calls = 0;
  std::vector<uint8_t> bytes;
  std::u16string target;
  bool install = false;
};
Applied s_applied;

bool TakeProgram(const void *bytes, uint32_t count, const char16_t *target, bool install) {
  ++s_applied.calls;
  s_applied.bytes.assign((const uint8_t *)bytes, (const uint8_t *)bytes + count);
  s_applied.target = target;
  s_applied.install = install;
  return true;
}

class UpdateFlow : public DownloadPeer {
protected:
  static void SetUpTestSuite() {
    if (!PythonAvailable())
      return;
    for (int i = 0; i < 3000; ++i)
      s_image.push_back((uint8_t)(i * 13 + 5));
    std::ostringstream script;
    script << "import sys\nsys.argv = ['', '" << SourcePath("") << "', '" << NEWER_BUILD << "', '"
           << OLDER_BUILD << "']\n"
           << SIGN_SCRIPT;
    std::vector<std::string> out = PythonRun(script.str(), HexBytes(s_image.data(), s_image.size()));
    ASSERT_EQ(out.size(), 3u);
    s_key = out[0];
    s_signature = FromHex(out[1]);
    s_olderSignature = FromHex(out[2]);
  }
  void SetUp() override {
    DownloadPeer::SetUp();
    if (IsSkipped())
      return;
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    setenv(OS_PATCH_KEY_VARIABLE, s_key.c_str(), 1);
    DnSetManifestProc([](uint32_t manifest, uint32_t *count) -> const uint32_t * {
      *count = manifest ? 0 : (uint32_t)std::size(STARTUP_MANIFEST);
      return manifest ? nullptr : STARTUP_MANIFEST;
    });
    DnSetProgramFileIdForTest(BUILD_PROGRAM_ID);
    DnSetApplyProcForTest(TakeProgram);
    DnSetErrorProcForTest(TakeError);
    s_applied = Applied();
    s_errors.clear();
  }
  void TearDown() override {
    DnCloseUpdateWindow();
    DnSetStartupFiles(nullptr, 0);
    DnSetUpdateClockForTest(nullptr);
    DnSetErrorProcForTest(nullptr);
    DnSetApplyProcForTest(nullptr);
    DnSetProgramFileIdForTest(DOWNLOAD_PROGRAM_FILE_ID);
    DnSetManifestProc(nullptr);
    unsetenv(OS_PATCH_KEY_VARIABLE);
    DownloadPeer::TearDown();
    WinShutdown();
  }
  // The program file as served: image, build, signature, the signature's
  // size.
  static std::string ServedProgram(const std::vector<uint8_t> &image, uint32_t build,
                                   const std::vector<uint8_t> &signature) {
    std::vector<uint8_t> file = image;
    PutWord(&file, build);
    file.insert(file.end(), signature.begin(), signature.end());
    if (!signature.empty())
      PutWord(&file, (uint32_t)signature.size());
    return ", \"" + std::to_string(NEWER_PROGRAM_ID) + "\": \"" + Hex(file) + "\"";
  }
  // DnStart as the client's start-up runs it; the file client is stopped
  // by the fixture.
  bool RunStart() {
    m_started = true;
    return DnStart(false, false, false, 0, 0);
  }
  static bool ManifestHere() {
    for (uint32_t i = 0; i < std::size(STARTUP_MANIFEST); ++i)
      if (!FileArchiveExists(nullptr, FIRST_FILE_ID + i, 0))
        return false;
    return true;
  }

  static std::vector<uint8_t> s_image, s_signature, s_olderSignature;
  static std::string s_key;
};
std::vector<uint8_t> UpdateFlow::s_image, UpdateFlow::s_signature, UpdateFlow::s_olderSignature;
std::string UpdateFlow::s_key;

// The program is current: no program file, the start-up content arrives
// and the window stays up, holding the archive's commits until it closes.
TEST_F(UpdateFlow, CurrentProgramGoesOn) {
  StartServing(BUILD_PROGRAM_ID, "", false);
  EXPECT_TRUE(RunStart());
  EXPECT_TRUE(ManifestHere());
  EXPECT_EQ(s_applied.calls, 0);
  EXPECT_TRUE(s_errors.empty());
  EXPECT_FALSE(DnArchiveAutoCommitForTest());
  DnCloseUpdateWindow();
  EXPECT_TRUE(DnArchiveAutoCommitForTest());
}

// A newer program: only one made with the release key over exactly these
// bytes and build is handed on; any other, and an older build signed as
// well, is refused with the refusal text and the installed program goes on
// to the start-up content.
enum ServedKind { SIGNED, UNSIGNED, BAD_SIGNATURE, OTHER_BYTES, NO_KEY, OLDER, OLDER_AS_NEWER };
struct NewerCase {
  const char *name;
  ServedKind kind;
  bool applied;
  OsPatchSignatureResult refusal;
};

void PrintTo(const NewerCase &c, std::ostream *os) {
  *os << c.name;
}

class NewerProgram : public UpdateFlow, public testing::WithParamInterface<NewerCase> {};

TEST_P(NewerProgram, IsAppliedOnlyWithTheReleaseSignature) {
  const NewerCase &c = GetParam();
  std::vector<uint8_t> image = s_image, signature = s_signature;
  if (c.kind == UNSIGNED)
    signature.clear();
  if (c.kind == BAD_SIGNATURE)
    signature[17] ^= 0x40;
  if (c.kind == OTHER_BYTES)
    image[0] ^= 1;
  if (c.kind == NO_KEY)
    unsetenv(OS_PATCH_KEY_VARIABLE);
  uint32_t build = c.kind == OLDER ? OLDER_BUILD : NEWER_BUILD;
  if (c.kind == OLDER || c.kind == OLDER_AS_NEWER)
    signature = s_olderSignature;
  StartServing(NEWER_PROGRAM_ID, ServedProgram(image, build, signature), false);
  // Handing the program on ends this start (the relaunch follows); a
  // refusal goes on.
  EXPECT_EQ(RunStart(), !c.applied);
  ASSERT_EQ(s_applied.calls, c.applied ? 1 : 0);
  if (c.applied) {
    EXPECT_EQ(s_applied.bytes, s_image);
    EXPECT_FALSE(s_applied.install);
    EXPECT_EQ(s_applied.target.substr(s_applied.target.size() - 7), u"\\Yv.exe");
    EXPECT_TRUE(s_errors.empty());
  } else {
    EXPECT_TRUE(ManifestHere());
    char expected[1024];
    UtfToUtf8(expected, OsPatchRefusalText(c.refusal), sizeof(expected));
    ASSERT_EQ(s_errors.size(), 1u);
    EXPECT_EQ(s_errors[0], expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Served, NewerProgram,
    testing::Values(NewerCase{"Signed", SIGNED, true, OS_PATCH_SIGNATURE_VALID},
                    NewerCase{"Unsigned", UNSIGNED, false, OS_PATCH_SIGNATURE_INVALID},
                    NewerCase{"BadSignature", BAD_SIGNATURE, false, OS_PATCH_SIGNATURE_INVALID},
                    NewerCase{"OtherBytes", OTHER_BYTES, false, OS_PATCH_SIGNATURE_INVALID},
                    NewerCase{"NoReleaseKey", NO_KEY, false, OS_PATCH_SIGNATURE_NO_KEY},
                    NewerCase{"OlderBuild", OLDER, false, OS_PATCH_SIGNATURE_OLDER_BUILD},
                    NewerCase{"OlderBuildServedAsNewer", OLDER_AS_NEWER, false,
                              OS_PATCH_SIGNATURE_INVALID}),
    [](const testing::TestParamInfo<NewerCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The files the login screen needs

// The decision alone: whether the start-up waits for the login screen's
// files, goes on, or gives up, over a run of rounds of the update flow.
TEST(StartupFiles, WaitOnlyWhileTheFileClientMakesHeadway) {
  struct Round {
    uint32_t ms, missing;
    EFileCliState state;
    uint32_t bytes, downloaded;
    DnFilesVerdict verdict;
  };
  constexpr EFileCliState LOOKING = FILECLI_STATE_LOOKING_UP, KNOWN = FILECLI_STATE_CONNECTING,
                          CONNECTED = FILECLI_STATE_CONNECTED, DONE = FILECLI_STATE_COMPLETE,
                          FAILED = FILECLI_STATE_CONNECT_FAILURE;
  constexpr uint32_t LIMIT = DN_FILES_NO_HEADWAY_MS;
  struct Case {
    const char *name;
    std::vector<Round> rounds;
  };
  const Case cases[] = {
      {"NothingMissingGoesOnWhateverTheServer",
       {{0, 0, FAILED, 0, 0, DN_FILES_HERE}, {LIMIT * 2, 0, KNOWN, 0, 0, DN_FILES_HERE}}},
      {"ConnectFailureGivesUpAtOnce", {{0, 1, FAILED, 0, 0, DN_FILES_UNAVAILABLE}}},
      {"FetchEndedWithoutThem", {{0, 2, CONNECTED, 0, 0, DN_FILES_WAIT},
                                 {5, 1, DONE, 100, 2, DN_FILES_UNAVAILABLE}}},
      {"NoServerAnswersForTheWholeWait",
       {{0, 1, LOOKING, 0, 0, DN_FILES_WAIT},
        {1000, 1, KNOWN, 0, 0, DN_FILES_WAIT},  // a change of state is headway
        {1000 + LIMIT - 1, 1, KNOWN, 0, 0, DN_FILES_WAIT},
        {1000 + LIMIT, 1, KNOWN, 0, 0, DN_FILES_UNAVAILABLE}}},
      {"ArrivingBytesKeepTheWaitGoing",
       {{0, 1, CONNECTED, 0, 0, DN_FILES_WAIT},
        {LIMIT - 10, 1, CONNECTED, 4096, 0, DN_FILES_WAIT},
        {2 * LIMIT - 20, 1, CONNECTED, 8192, 0, DN_FILES_WAIT},
        {3 * LIMIT - 30, 1, CONNECTED, 8192, 1, DN_FILES_WAIT},
        {4 * LIMIT - 30, 1, CONNECTED, 8192, 1, DN_FILES_UNAVAILABLE}}},
      {"FilesThatCameInTheEnd",
       {{0, 1, CONNECTED, 0, 0, DN_FILES_WAIT}, {LIMIT - 1, 0, CONNECTED, 0, 0, DN_FILES_HERE}}},
      {"TheClockWrapsAround",
       {{0xFFFFFF00u, 1, KNOWN, 0, 0, DN_FILES_WAIT},
        {LIMIT - 0x101, 1, KNOWN, 0, 0, DN_FILES_WAIT},
        {LIMIT - 0x100, 1, KNOWN, 0, 0, DN_FILES_UNAVAILABLE}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DnFilesWatch watch;
    for (size_t i = 0; i < c.rounds.size(); ++i) {
      const Round &r = c.rounds[i];
      FileCliProgress progress = {};
      progress.totalBytes = r.bytes;
      progress.downloadIndex = r.downloaded;
      EXPECT_EQ(DnJudgeStartupFiles(&watch, r.missing, r.state, &progress, r.ms), r.verdict)
          << "round " << i;
    }
  }
}

const uint32_t LOGIN_FILE_SERVED[] = {FIRST_BASE_ID + 4};
const uint32_t LOGIN_FILE_UNLISTED[] = {FIRST_BASE_ID + 100};

// The login screen's file is missing and the server has it: the start-up
// fetches it and goes on.
TEST_F(UpdateFlow, MissingLoginFileIsFetched) {
  DnSetStartupFiles(LOGIN_FILE_SERVED, 1);
  StartServing(BUILD_PROGRAM_ID, "", false);
  EXPECT_TRUE(RunStart());
  EXPECT_TRUE(FileArchiveExists(nullptr, LOGIN_FILE_SERVED[0], 0));
  EXPECT_TRUE(ManifestHere());
  EXPECT_EQ(DnGetStartFailure(), nullptr);
}

// A clock that runs a second further at every reading: a wait without
// headway ends within a few rounds.
uint32_t s_fastMs;
uint32_t FastClock() {
  return s_fastMs += 1000;
}

// The login screen's file is missing and no server can give it: the
// patcher's failure page shows in place of an endless wait, and its OK
// ends the start as a failure.
struct UnavailableCase {
  const char *name;
  std::string steps;
  const uint32_t *files;
};

void PrintTo(const UnavailableCase &c, std::ostream *os) {
  *os << c.name;
}

class LoginFileUnavailable : public UpdateFlow,
                             public testing::WithParamInterface<UnavailableCase> {};

TEST_P(LoginFileUnavailable, ShowsTheErrorAndFailsAfterOk) {
  const UnavailableCase &c = GetParam();
  DnSetStartupFiles(c.files, 1);
  DnSetUpdateClockForTest(FastClock);
  if (c.steps.empty())
    StartServing(BUILD_PROGRAM_ID, "", false);
  else
    Start(c.steps, false);
  // The player presses OK wherever the failure page has it; before the
  // page shows, nothing lies there.
  std::atomic<bool> done{false};
  std::thread player([&done] {
    while (!done) {
      if (WinWindow w = WinGetForegroundWindow()) {
        WinPostMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, WinMakeLParam(440, 320));
        WinPostMessage(w, WM_LBUTTONUP, 0, WinMakeLParam(440, 320));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  bool started = RunStart();
  done = true;
  player.join();
  EXPECT_FALSE(started);
  EXPECT_FALSE(FileArchiveExists(nullptr, c.files[0], 0));
  ASSERT_NE(DnGetStartFailure(), nullptr);
  EXPECT_NE(std::string(DnGetStartFailure()).find("missing from its archive"), std::string::npos);
  EXPECT_TRUE(s_errors.empty());  // the page is the update window's, not a box of its own
}

INSTANTIATE_TEST_SUITE_P(
    Server, LoginFileUnavailable,
    testing::Values(
        // The dependency table does not list it: the fetch ends without it.
        UnavailableCase{"NotListed", "", LOGIN_FILE_UNLISTED},
        // The server names no dependency table: nothing can be fetched.
        UnavailableCase{"NoTable",
                        R"({"op": "accept"}, {"op": "connect_bytes"}, {"op": "hello", "dep": 0, )"
                        R"("program": )" + std::to_string(BUILD_PROGRAM_ID) +
                            R"(}, {"op": "expect_close"})",
                        LOGIN_FILE_SERVED}),
    [](const testing::TestParamInfo<UnavailableCase> &info) { return std::string(info.param.name); });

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

// ---------------------------------------------------------------------------
// The disc install

constexpr uint32_t DISC_FILE_ID = 0x6000;

class DiscInstall : public testing::Test {
protected:
  ScratchFolder m_folder;
  std::string m_oldConfig;
  void SetUp() override {
    // A registry of its own: tests running beside this one record discs too.
    const char *config = getenv("XDG_CONFIG_HOME");
    m_oldConfig = config ? config : "";
    setenv("XDG_CONFIG_HOME", m_folder.Native().c_str(), 1);
    InstallerReady();
    DnResetForTest();
    WinShutdown();
    ASSERT_TRUE(WinInit(WIN_MODE_HEADLESS));
    std::u16string path = m_folder.Path("Yv.dat");
    DnSetArchivePathForTest(path.c_str());
    ASSERT_TRUE(DnAddArchiveUser(true));
    ASSERT_EQ(mkdir(m_folder.Native("disc").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_folder.Native("disc/data").c_str(), 0700), 0);
    SetCd(m_folder.Path("disc/data").c_str());
  }
  void TearDown() override {
    SetCd(nullptr);
    DnReleaseArchive();
    DnSetArchivePathForTest(nullptr);
    WinShutdown();
    if (m_oldConfig.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
  }
  // Where the installation records its discs (null: nowhere).
  static void SetCd(const char16_t *folder) {
    char16_t name[MAX_PATH];
    StrPrintf(name, MAX_PATH, u"Software\\Quorlith\\%s", ProductGetName());
    HKEY key = OsRegCreateKey(HKEY_CURRENT_USER, name, KEY_READ | KEY_WRITE);
    ASSERT_NE(key, nullptr);
    if (folder)
      OsRegWriteString(key, u"CD", folder);
    else
      OsRegDeleteValue(key, u"CD");
    OsRegClose(key);
  }
  // The first disc: its description beside the data folder and its
  // archive holding one file.
  void MakeDisc(const std::string &description, const std::string &content) {
    m_folder.Write("disc/CDROM.ini", "[CDROM]\n" + description);
    char16_t full[MAX_PATH];
    ASSERT_TRUE(PathFromNative(full, m_folder.Native("disc/data/Yv.dat").c_str(), MAX_PATH));
    uint32_t error = 0;
    CArchiveFile *disc = ExeArchiveOpen(full, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_NE(disc, nullptr) << error;
    uint32_t opened = 0;
    ExeArchiveStreamWrite(disc, DISC_FILE_ID, 0, content.data(), (uint32_t)content.size(), 0, &opened);
    ExeArchiveStreamClose(disc, DISC_FILE_ID, 0, &opened);
    ExeArchiveRelease(disc);
  }
};

TEST_F(DiscInstall, SingleDiscIsCopiedIntoTheArchive) {
  MakeDisc("Bytes = 5000, 5000\nDisc = 1, 1\nChapter = 0\n", std::string(5000, 'd'));
  EXPECT_TRUE(DnInstallFromDiscs());
  HFile file = FileOpenId(DISC_FILE_ID, FILE_OPEN_READ, nullptr);
  ASSERT_NE(file, nullptr);
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  EXPECT_EQ(std::string((const char *)data, bytes), std::string(5000, 'd'));
  FileUnlock(file, data);
  HandleClose(file);
}

// A description whose series total is no larger than where this disc
// starts cannot give a share of the series: the install ends, logged,
// with nothing copied.
TEST_F(DiscInstall, SeriesTotalNotBeyondTheDiscsStartEndsTheInstall) {
  const char *descriptions[] = {
      "Bytes = 5000, 0\nDisc = 1, 1\n",
      "Bytes = 5000, none\nDisc = 1, 1\n",
  };
  for (const char *description : descriptions) {
    SCOPED_TRACE(description);
    MakeDisc(description, "data");
    LogQueue *log = LogQueueOpen(0);
    EXPECT_FALSE(DnInstallFromDiscs());
    bool logged = false;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(log, &severity)) {
      char narrow[LOG_MAX_CHARS * 3];
      UtfToUtf8(narrow, line, sizeof(narrow));
      logged |= std::string(narrow).find("beyond the series") != std::string::npos;
    }
    LogQueueClose(log);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(FileArchiveExists(nullptr, DISC_FILE_ID, 0));
  }
}

}  // namespace
