// The bridge against the login library built with the program: loading,
// refusals, initialisation and the outcomes the library's settings script.
#include "yv/net/cli/gcportal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "platform/portal/portal.h"
#include "testing/files.h"
#include "testing/wait.h"
#include "yv/net/cli/gcportal_internal.h"

namespace {

// The client's build folder holds the library; this test's folder is two
// levels below the build's root, as the client's is.
std::u16string BuildFolder(const char16_t *sub) {
  // The path starts from the running program's folder and not from the working directory, so the
  // tests find the library wherever they are started.
  char16_t dir[MAX_PATH], path[MAX_PATH];
  PathGetProgramDir(dir, MAX_PATH);
  PathCombine(path, dir, sub, MAX_PATH);
  return path;
}

// Guards g_notes: Collect appends on the library's thread while Next reads on the test's thread.
std::mutex g_lock;
std::vector<GcPortalNotify> g_notes;

// Copies the record and returns at once; the checks are made on the test's thread, through Next.
void Collect(const GcPortalNotify *notify) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_notes.push_back(*notify);
}

// For ASCII text only: each unit is cut to one byte, which is enough for the addresses, messages
// and paths compared here.
std::string Utf8(const std::u16string &text) {
  std::string out;
  for (char16_t c : text)
    out += (char)c;
  return out;
}

class PortalBridge : public testing::Test {
 protected:
  // The log is opened and the folder set before any load, so that a refusal's message is caught.
  // m_folder is a member because its text must outlive the pointer handed over until TearDown
  // resets it.
  void SetUp() override {
    m_log = LogQueueOpen(0);
    g_notes.clear();
    m_folder = BuildFolder(u"../../main");
    GcPortalSetFolder(m_folder.c_str());
  }
  // Unloads first, while the log and the settings are still there. Some tests have unloaded by
  // then or never loaded, so this counts on an extra unload being allowed.
  void TearDown() override {
    GcPortalUnload();
    GcPortalSetFolder(nullptr);
    unsetenv("YV_PORTAL_SETTINGS");
    LogQueueClose(m_log);
  }
  // Settings for the library, with a trace file beside them.
  void Script(const std::string &lines) {
    // The library learns the settings file's path from the environment, so a test calls this
    // before Load.
    m_scratch.Write("portal.cfg", lines + "\ntrace=" + m_scratch.Native("trace.txt") + "\n");
    setenv("YV_PORTAL_SETTINGS", m_scratch.Native("portal.cfg").c_str(), 1);
  }
  std::string Trace() {
    auto bytes = m_scratch.Read("trace.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  // Reads until the queue gives null, so each call returns just the lines since the last one. The
  // refusal test needs this to match each case with its own message.
  std::string Logged() {
    std::string text;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      text += Utf8(line) + "\n";
    return text;
  }
  // index counts the records since SetUp, from 0. The lock is released between polls so that
  // Collect can get in. After a timeout the expectation fails and an empty record comes back,
  // instead of a read past the end.
  GcPortalNotify Next(size_t index) {
    EXPECT_TRUE(WaitUntil([&] {
      std::lock_guard<std::mutex> lock(g_lock);
      return g_notes.size() > index;
    }));
    std::lock_guard<std::mutex> lock(g_lock);
    return g_notes.size() > index ? g_notes[index] : GcPortalNotify{};
  }
  void Load(const char16_t *address = u"") {
    // Starts as true so that the check below proves that the load wrote it.
    bool elevate = true;
    ASSERT_TRUE(GcPortalLoad(address, &elevate));
    EXPECT_FALSE(elevate);
    GcPortalRegisterNotify(Collect);
  }

  LogQueue *m_log = nullptr;
  std::u16string m_folder;
  ScratchFolder m_scratch;
};

// Without an address the default port 6112 is used. An address without a port gets :6600 added,
// and one with a port keeps it, while the separate port field stays 6600.
TEST_F(PortalBridge, InitialisesWithThePortOfTheAddress) {
  struct Case {
    const char16_t *address;
    const char *traced;
  } cases[] = {
      {u"", "initialize port=6112"},
      {u"127.0.0.1", "initialize program=1 flags=0 address=127.0.0.1:6600 port=6600 product=vo1"},
      {u"127.0.0.1:7000",
       "initialize program=1 flags=0 address=127.0.0.1:7000 port=6600 product=vo1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.address));
    Script("account=a");
    // The whole trace is compared below, so the lines of the case before must be gone.
    remove(m_scratch.Native("trace.txt").c_str());
    Load(c.address);
    GcPortalUnload();
    EXPECT_EQ(Trace(), std::string(c.traced) + "\ndestroy\n");
  }
}

TEST_F(PortalBridge, ALibraryThatCannotBeUsedIsNotLoaded) {
  struct Case {
    const char16_t *folder;
    const char *logged;
  } cases[] = {
      {u"missing-folder", "Failed to load Portal .dll '"},
      {u"../../../platform/portal/partial", "Portal function PortalGetGameAccountList not found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.logged);
    std::u16string folder = BuildFolder(c.folder);
    GcPortalSetFolder(folder.c_str());
    bool elevate = true;
    EXPECT_FALSE(GcPortalLoad(u"", &elevate));
    EXPECT_FALSE(elevate);
    EXPECT_FALSE(GcPortalIsLoaded());
    EXPECT_NE(Logged().find(c.logged), std::string::npos);
    // Forwarders of an unloaded library do nothing.
    GcPortalLogin(u"a", u"b", 0);
    // Starts non-zero, so that a zero afterwards shows that the forwarder cleared it.
    uint8_t id[16] = {1};
    GcPortalGetUserId(id);
    EXPECT_EQ(id[0], 0);
  }
}

// Each request yields one record, so the index given to Next follows the order of the calls:
// refused login, login, list, then two tokens.
TEST_F(PortalBridge, ScriptedLoginReportsEveryStep) {
  Script(
      "account=alice\npassword=open sesame\ngame_accounts=Main,Alt\n"
      "user_id=000102030405060708090a0b0c0d0e0f\ntoken=f0e0d0c0b0a090807060504030201000\n"
      "account_list=1,2,3,4");
  Load();
  GcPortalLogin(u"alice", u"wrong", 3);
  GcPortalNotify refused = Next(0);
  EXPECT_EQ(refused.code, PORTAL_NOTIFY_LOGIN);
  EXPECT_EQ(refused.status[0], PORTAL_STATUS_BAD_CREDENTIALS);

  GcPortalLogin(u"alice", u"open sesame", 8);
  GcPortalNotify login = Next(1);
  EXPECT_EQ(login.code, PORTAL_NOTIFY_LOGIN);
  EXPECT_EQ(login.status[0], 0);
  uint8_t id[16];
  GcPortalGetUserId(id);
  EXPECT_EQ(id[15], 0x0f);

  GcPortalListGameAccounts();
  GcPortalNotify list = Next(2);
  EXPECT_EQ(list.code, PORTAL_NOTIFY_GAME_ACCOUNTS);
  EXPECT_EQ(list.accountCount, 2u);
  EXPECT_EQ(std::u16string(list.accounts[0]), u"Main");
  EXPECT_EQ(std::u16string(list.accounts[1]), u"Alt");
  EXPECT_EQ(list.accounts[2][0], 0);

  GcPortalRequestGameToken(u"Alt");
  GcPortalNotify token = Next(3);
  EXPECT_EQ(token.code, PORTAL_NOTIFY_GAME_TOKEN);
  EXPECT_EQ(token.status[0], 0);
  EXPECT_EQ(token.token[0], 0xf0);
  EXPECT_EQ(token.token[15], 0x00);
  GcPortalRequestGameToken(u"Other");
  EXPECT_EQ(Next(4).status[0], PORTAL_STATUS_NO_GAME_ACCOUNT);

  uint8_t record[16];
  GcPortalGetGameAccountList(record);
  // The four scripted numbers fill the 16 bytes as 32-bit words, so byte 12 is the low byte of the
  // fourth.
  EXPECT_EQ(record[12], 4);

  GcPortalUnload();
  std::string trace = Trace();
  EXPECT_NE(trace.find("login account=alice language=de"), std::string::npos);
  EXPECT_NE(trace.find("login account=alice language=ja"), std::string::npos);
  EXPECT_NE(trace.find("list product=vo1"), std::string::npos);
  EXPECT_NE(trace.find("token product=vo1 account=Alt"), std::string::npos);
  // The password goes to the library and nowhere else.
  EXPECT_EQ(trace.find("sesame"), std::string::npos);
  EXPECT_EQ(Logged().find("sesame"), std::string::npos);
}

// The scripted status 71 leaves the login half done: listing is refused until the right code is
// given. A wrong code does not end the attempt, as the next one still succeeds.
TEST_F(PortalBridge, SecondaryAuthenticationCompletesTheLogin) {
  Script("account=bob\npassword=pw\nlogin_status=71\nsecondary_code=123456\nsecondary_value=9");
  Load();
  GcPortalLogin(u"bob", u"pw", 0);
  EXPECT_EQ(Next(0).status[0], 71);
  GcPortalListGameAccounts();  // not yet logged in
  EXPECT_EQ(Next(1).status[0], PORTAL_STATUS_NOT_LOGGED_IN);
  GcPortalLoginSecondaryAuth(u"000000", 0);
  EXPECT_EQ(Next(2).status[0], PORTAL_STATUS_BAD_CREDENTIALS);
  GcPortalLoginSecondaryAuth(u"123456", 0);
  GcPortalNotify done = Next(3);
  EXPECT_EQ(done.code, PORTAL_NOTIFY_SECONDARY_AUTH);
  EXPECT_EQ(done.status[0], 0);
  EXPECT_EQ(done.value, 9u);
}

}  // namespace
