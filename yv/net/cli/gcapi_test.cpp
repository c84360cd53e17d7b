// The login client's transactions over a fake session, and its login
// through the login library built with the program.
#include "yv/net/cli/gcapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/path.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/files.h"
#include "testing/wait.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcportal.h"
#include "yv/net/cli/gcportal_internal.h"

namespace {

// One notification the code under test posted, with its block copied. Word reads a little-endian
// u32 and gives 0xdeadbeef when the block ends before offset + 4, so a block that is too short
// fails the comparison instead of being read past its end.
struct Posted {
  uint32_t kind;
  std::vector<uint8_t> data;
  uint32_t Word(size_t offset = 0) const {
    return data.size() >= offset + 4 ? ByteGetLe32(data.data() + offset) : 0xdeadbeef;
  }
};

// One message handed to the session. The ids and the character are filled for message 56 alone;
// for the other messages the tests look at the leading fields.
struct Sent {
  uint32_t id;
  uint32_t transId;
  std::vector<uint8_t> userId;
  std::vector<uint8_t> token;
  std::u16string character;
  // 0 when the message has no such field. In message 56 this field is a pointer to the user id, so
  // its number means nothing there.
  uint32_t third;  // the field after the transaction id
};

// What authStatus returns: 0 for a session, -1 while one is on its way, a positive value for the
// connection manager's error. Tests change it and then call GcApiRunQueue to let the queue notice.
int32_t g_status;
uint32_t g_session;
bool g_loggedIn;
std::vector<uint32_t> g_selects;
std::vector<Sent> g_sent;
std::vector<Posted> g_posts;
// Guards g_portal, which the login library's thread fills while Pump empties it on the test's
// thread.
std::mutex g_portalLock;
std::vector<GcPortalNotify> g_portal;
uint32_t g_gameState;
uint32_t g_gameTrans;
uint32_t g_gameEnds;

// The entries are positional and must keep the order of GcApiBinding's fields. They are plain
// function pointers, so the lambdas cannot capture, and what they record or answer lives in the
// globals above.
const GcApiBinding g_fake = {
    [](uint32_t *session) {
      *session = g_status == 0 ? g_session : 0;
      return g_status;
    },
    [](uint32_t index) {
      g_selects.push_back(index);
      // False reports that the choice of servers did not change.
      return false;
    },
    [] { return g_loggedIn; },
    [](const MsgFieldValue *msg, uint32_t count) {
      // Field 0 is the message id and field 1 the transaction id; a message too short to have a
      // field records 0 for it.
      Sent sent{(uint32_t)msg[0], count > 1 ? (uint32_t)msg[1] : 0, {}, {}, {},
                count > 2 ? (uint32_t)msg[2] : 0};
      // Message 56 is the login: fields 2 and 3 point to 16 bytes each and field 4 to the
      // character name. They are copied here because the pointers need not outlive the call.
      if (sent.id == 56) {
        sent.userId.assign((const uint8_t *)msg[2], (const uint8_t *)msg[2] + 16);
        sent.token.assign((const uint8_t *)msg[3], (const uint8_t *)msg[3] + 16);
        sent.character = (const char16_t *)msg[4];
      }
      g_sent.push_back(sent);
      return true;
    },
    [](uint32_t kind, const void *data, uint32_t bytes) {
      g_posts.push_back({kind, std::vector<uint8_t>((const uint8_t *)data,
                                                    (const uint8_t *)data + bytes)});
      return true;
    },
    [](const void *data, uint32_t bytes) {
      // Pump rebuilds the event from a whole GcPortalNotify, so any other size would break the
      // copy below.
      EXPECT_EQ(bytes, sizeof(GcPortalNotify));
      std::lock_guard<std::mutex> lock(g_portalLock);
      g_portal.push_back(*(const GcPortalNotify *)data);
      return true;
    },
    [] { return 0x01020304u; },
    [] { return g_gameState; },
    [](uint32_t transId, const NetAddress *, const GcGameConnectArgs *) {
      g_gameTrans = transId;
      return true;
    },
    [] { ++g_gameEnds; },
};

class LoginClient : public testing::Test {
 protected:
  void SetUp() override {
    // Each test begins with the session still on its way, so transactions queue up unsent until
    // the test sets 0 or an error.
    g_status = -1;
    g_session = 1;
    g_loggedIn = false;
    g_selects.clear();
    g_sent.clear();
    g_posts.clear();
    g_portal.clear();
    GcApiSetBinding(&g_fake);
    char16_t dir[MAX_PATH], path[MAX_PATH];
    PathGetProgramDir(dir, MAX_PATH);
    PathCombine(path, dir, u"../../main", MAX_PATH);
    m_folder = path;
    GcPortalSetFolder(m_folder.c_str());
  }
  void TearDown() override {
    // Stopping first destroys the transactions left in the queue while the fake is still bound;
    // the null binding then brings the real session back.
    GcApiStop();
    GcApiSetBinding(nullptr);
    GcPortalSetFolder(nullptr);
    unsetenv("YV_PORTAL_SETTINGS");
  }
  // Starts the API with the library reading the given settings. The file and the environment
  // variable have to be in place before GcApiStart, because that call loads the library.
  void Start(const std::string &settings) {
    m_scratch.Write("portal.cfg", settings);
    setenv("YV_PORTAL_SETTINGS", m_scratch.Native("portal.cfg").c_str(), 1);
    ASSERT_TRUE(GcApiStart(u""));
  }
  // Delivers the library's outcomes on this thread, as the login client's
  // context does, until the library has been quiet for a moment.
  void Pump() {
    // Takes one outcome per round. Handling it may make the library produce another, as when a
    // login goes on to its account list and token, so the loop ends only when a whole wait passes
    // with nothing queued.
    for (;;) {
      bool more = WaitUntil(
          [] {
            std::lock_guard<std::mutex> lock(g_portalLock);
            return !g_portal.empty();
          },
          300);
      if (!more)
        return;
      GcPortalNotify notify;
      {
        // The lock covers only the removal. GcApiDispatch runs without it, so the library's thread
        // can add further outcomes meanwhile.
        std::lock_guard<std::mutex> lock(g_portalLock);
        notify = g_portal.front();
        g_portal.erase(g_portal.begin());
      }
      // The event's payload is the network head directly followed by the notification, and the
      // head's last field gives the size of what follows it.
      std::vector<uint8_t> payload(sizeof(EventNetworkHead) + sizeof(notify));
      EventNetworkHead head{GC_NET_PORTAL, 0, sizeof(notify)};
      memcpy(payload.data(), &head, sizeof(head));
      memcpy(payload.data() + sizeof(head), &notify, sizeof(notify));
      // The handler must set this to 1 for a library outcome, which keeps the event from the
      // server dispatcher registered below it.
      uint32_t stop = 0;
      EventRecord event{0, EVENT_NETWORK, (uint32_t)payload.size(), &stop, nullptr};
      GcApiDispatch(&event, payload.data());
      EXPECT_EQ(stop, 1u);
    }
  }
  // The kinds in posting order, so one comparison checks both which notifications came and that
  // there were no others.
  std::vector<uint32_t> Kinds() {
    std::vector<uint32_t> kinds;
    for (const Posted &p : g_posts)
      kinds.push_back(p.kind);
    return kinds;
  }

  std::u16string m_folder;
  ScratchFolder m_scratch;
};

// Settings for an account the library accepts. The user id bytes count up from 0x00 and the
// token's from 0xa0, so any index is easy to check: userId[15] is 0x0f. The text ends in a newline
// so that a test can append its own settings.
const char ACCOUNT[] =
    "account=alice\npassword=pw\n"
    "user_id=000102030405060708090a0b0c0d0e0f\ntoken=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n";

// The session stays at -1 throughout, so these failures must end the login without waiting for the
// login server.
TEST_F(LoginClient, LibraryOutcomesBecomeLoginResults) {
  // The result is either one of the API's own codes or the library's status passed on, while the
  // block's first status word keeps the library's value. Status 42 becomes 242 and a failed list
  // 249 with 9 kept beside it; 61 passes unchanged, and 65535 is widened to 0xffffffff.
  struct Case {
    const char *settings;
    const char16_t *password;
    uint32_t result;
    uint16_t status;
  } cases[] = {
      {"game_accounts=Main", u"bad", GC_RESULT_PORTAL_BAD_CREDENTIALS, 42},
      {"game_accounts=", u"pw", GC_RESULT_PORTAL_NO_ACCOUNT, 0},
      {"game_accounts=A,B,C", u"pw", GC_RESULT_PORTAL_MANY_ACCOUNTS, 0},
      {"game_accounts=Main\nlist_status=9", u"pw", GC_RESULT_PORTAL_LIST_FAILED, 9},
      {"game_accounts=Main\ntoken_status=61", u"pw", 61, 61},
      {"game_accounts=Main\nlogin_status=65535", u"pw", 0xffffffff, 65535},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    g_posts.clear();
    Start(std::string(ACCOUNT) + c.settings + "\n");
    GcLogin(u"alice", c.password, u"Hero", nullptr);
    Pump();
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_LOGIN});
    const Posted &login = g_posts[0];
    ASSERT_EQ(login.data.size(), GC_LOGIN_BLOCK_BYTES);
    EXPECT_EQ(login.Word(), c.result);
    EXPECT_EQ(ByteGetLe16(login.data.data() + GC_LOGIN_PORTAL_STATUS), c.status);
    // The account and character asked for are in the block even when the login failed.
    EXPECT_EQ(ByteGetLe16(login.data.data() + GC_LOGIN_ACCOUNT), u'a');
    EXPECT_EQ(ByteGetLe16(login.data.data() + GC_LOGIN_CHARACTER), u'H');
    EXPECT_EQ(GcApiQueueLength(), 0u);
    // Pairs with the Start at the top of the loop, so the next case's settings are in place before
    // the library is loaded again.
    GcApiStop();
  }
}

TEST_F(LoginClient, SeveralGameAccountsWaitForThePlayersChoice) {
  Start(std::string(ACCOUNT) + "game_accounts=First,Second,Third\n");
  // With a session at hand, the login message can go out as soon as the library delivers the
  // token.
  g_status = 0;
  GcLogin(u"alice", u"pw", u"Hero", nullptr);
  Pump();
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_LOGIN});
  EXPECT_EQ(g_posts[0].Word(), GC_RESULT_PORTAL_MANY_ACCOUNTS);
  ASSERT_EQ(GcGetGameAccountCount(), 3u);
  char16_t name[GC_ACCOUNT_CHARS];
  GcGetGameAccountName(1, name, GC_ACCOUNT_CHARS);
  EXPECT_EQ(std::u16string(name), u"Second");
  // With three names the last index is 2, so 3 is past the end and must give an empty name.
  GcGetGameAccountName(3, name, GC_ACCOUNT_CHARS);
  EXPECT_EQ(name[0], 0);

  // The choice continues the login with the character asked for.
  GcLoginGameAccount(u"Second");
  // Checked before Pump: the list goes away with the choice itself, not with the library's answer
  // to it.
  EXPECT_EQ(GcGetGameAccountCount(), 0u);
  Pump();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, 56u);
  EXPECT_EQ(g_sent[0].character, u"Hero");

  // A new login starts without the old list.
  GcLogin(u"alice", u"pw", u"Hero", nullptr);
  Pump();
  EXPECT_EQ(GcGetGameAccountCount(), 3u);
  // Null account and password renew the login, and that too drops the list at once.
  GcLogin(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(GcGetGameAccountCount(), 0u);
}

TEST_F(LoginClient, WithoutTheLibraryEveryLoginFails) {
  std::u16string missing = m_folder + u"/nowhere";
  GcPortalSetFolder(missing.c_str());
  // A missing library does not make the start fail. Each login then ends inside GcLogin itself,
  // which is why no Pump is needed before the check.
  ASSERT_TRUE(GcApiStart(u""));
  GcLogin(u"alice", u"pw", nullptr, nullptr);
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_LOGIN});
  EXPECT_EQ(g_posts[0].Word(), GC_RESULT_PORTAL_MISSING);
}

TEST_F(LoginClient, SuccessfulLoginSendsTheTokenAndTakesOverTheAccount) {
  Start(std::string(ACCOUNT) + "game_accounts=Main\n");
  GcLogin(u"alice", u"pw", u"Hero", u"x");
  Pump();
  // The transaction waits for the session, then sends the login.
  EXPECT_TRUE(g_posts.empty());
  // The library has delivered the token, but status -1 keeps the login transaction at the head of
  // the queue. Servers were chosen once, with 0 for a fresh choice.
  EXPECT_EQ(GcApiQueueLength(), 1u);
  EXPECT_EQ(g_selects, std::vector<uint32_t>{0});
  g_status = 0;
  GcApiRunQueue();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, 56u);
  EXPECT_EQ(g_sent[0].userId[15], 0x0f);
  EXPECT_EQ(g_sent[0].token[0], 0xa0);
  EXPECT_EQ(g_sent[0].character, u"Hero");

  // Byte 4 of a socket address is the first byte of its IPv4 address, so 127 must turn up in the
  // login block at 212 + 4 = 216.
  uint8_t address[24] = {2, 0, 0x17, 0xe0, 127, 0, 0, 1};
  // An id that is not waiting must change nothing; the right id still works on the next call.
  EXPECT_FALSE(GcApiServerAddress(g_sent[0].transId + 1, 5, address, 0));
  // Set before the reply because both notifications, the login's and the logged-in one, are posted
  // inside the call that ends the transaction.
  g_loggedIn = true;
  EXPECT_TRUE(GcApiServerAddress(g_sent[0].transId, 5, address, 0));
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_LOGIN, GC_KIND_LOGGED_IN}));
  EXPECT_EQ(g_posts[0].Word(), 0u);
  EXPECT_EQ(g_posts[0].Word(GC_LOGIN_TERRITORY), 5u);
  EXPECT_EQ(g_posts[0].data[GC_LOGIN_ADDRESS + 4], 127);
  EXPECT_EQ(g_posts[1].Word(), 1u);
  char16_t name[GC_CHARACTER_CHARS];
  GcGetCurrentCharacter(name, GC_CHARACTER_CHARS);
  EXPECT_EQ(std::u16string(name), u"Hero");
  // A late reply for the ended transaction is ignored.
  EXPECT_FALSE(GcApiServerAddress(g_sent[0].transId, 5, address, 0));
}

// Playing a character clears the current one; its reply brings the id
// (and the reply word) back, not the name, so the logged-in notification
// that follows is 0.
TEST_F(LoginClient, PlayingACharacterTakesItsIdAndLeavesTheNameCleared) {
  Start("");
  g_status = 0;
  g_loggedIn = true;
  // Puts a current character in place without going through a login; the size, 10 bytes, includes
  // the terminator.
  memcpy(g_gcAccount.characterName, u"Hero", sizeof(u"Hero"));
  GcPlayCharacter(u"Hero");
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, 10u);
  char16_t name[GC_CHARACTER_CHARS];
  GcGetCurrentCharacter(name, GC_CHARACTER_CHARS);
  EXPECT_EQ(std::u16string(name), u"");
  // The login reply carries the character id at 48.
  std::vector<uint8_t> reply(280);
  BytePutLe32(reply.data(), 17);
  BytePutLe32(reply.data() + 4, g_sent[0].transId);
  for (int k = 0; k < 16; ++k)
    reply[48 + k] = (uint8_t)(0xc0 + k);
  // Its byte field replaces the login's word (the root's CPU graph).
  g_gcAccount.loginReplyWord = 0;
  reply[272] = 1;
  // Message 17 only fills in the account and the transaction; 1 keeps the connection, and the
  // separate end below completes the transaction.
  EXPECT_EQ(GcApiReceive(17, reply.data()), 1u);
  EXPECT_EQ(GcGetLoginReplyWord(), 1u);
  EXPECT_TRUE(GcApiEndTransaction(g_sent[0].transId, 0));
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_PLAY_CHARACTER, GC_KIND_LOGGED_IN}));
  EXPECT_EQ(g_posts[0].Word(), 0u);
  // The block holds the u32 result and then 20 characters of 2 bytes, so the character id starts
  // at 4 + 40 = 44.
  EXPECT_EQ(g_posts[0].data[44], 0xc0);
  EXPECT_EQ(g_posts[1].Word(), 0u);
  EXPECT_EQ(g_gcAccount.characterId[15], 0xcf);
  GcGetCurrentCharacter(name, GC_CHARACTER_CHARS);
  EXPECT_EQ(std::u16string(name), u"");
}

// Status 71 ends the login with that number. The code sent afterwards is a second exchange with
// its own notification, whose only word is the library's value, 9, rather than a result.
TEST_F(LoginClient, SecondaryAuthenticationIsReported) {
  Start(std::string(ACCOUNT) + "login_status=71\nsecondary_code=1234\nsecondary_value=9\n");
  GcLogin(u"alice", u"pw", nullptr, nullptr);
  Pump();
  GcLoginSecondaryAuth(u"1234", 0);
  Pump();
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_LOGIN, GC_KIND_SECONDARY_AUTH}));
  EXPECT_EQ(g_posts[0].Word(), 71u);
  EXPECT_EQ(g_posts[1].Word(), 9u);
}

TEST_F(LoginClient, TransactionsRunOneAfterAnother) {
  Start("");
  g_status = 0;
  GcRequestValidation();
  GcRequestValidation();
  ASSERT_EQ(g_sent.size(), 1u);  // the second waits for the first
  // Ending the head also runs the queue, so the second request has been sent by the time this
  // returns.
  EXPECT_TRUE(GcApiEndTransaction(g_sent[0].transId, 0));
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].transId, g_sent[0].transId + 1);
  // The first id is no longer waiting, so a repeated end is refused and leaves the second
  // transaction alone.
  EXPECT_FALSE(GcApiEndTransaction(g_sent[0].transId, 0));
  EXPECT_TRUE(GcApiEndTransaction(g_sent[1].transId, 33));
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_VALIDATION, GC_KIND_VALIDATION}));
  EXPECT_EQ(g_posts[0].Word(), 0u);
  EXPECT_EQ(g_posts[1].Word(), 33u);
}

// A positive status ends each queued transaction with that error. Otherwise only one already sent
// on a session that has gone or changed is ended, with 7, since its reply can no longer come.
TEST_F(LoginClient, TheSessionDecidesWaitingTransactions) {
  struct Case {
    const char *name;
    int32_t statusBefore;  // while the transactions wait to be sent
    int32_t statusAfter;   // once the first was sent, with session 2
    uint32_t result;
  } cases[] = {
      {"lookup found nothing", 26, 26, 26},
      {"connect failed", 58, 58, 58},
      {"session lost", 0, -1, 7},
      {"session replaced", 0, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_posts.clear();
    g_sent.clear();
    g_session = 1;
    Start("");
    // The case before leaves its own status behind, and both requests have to be queued before
    // anything is decided.
    g_status = -1;
    GcRequestValidation();
    GcRequestValidation();
    EXPECT_TRUE(g_posts.empty());
    g_status = c.statusBefore;
    GcApiRunQueue();
    g_status = c.statusAfter;
    // A new session id with status 0 is a replaced session: the request sent on session 1 ends
    // with 7 and the next is sent on session 2, making two sends. With status -1 the next one
    // stays unsent, making one.
    g_session = 2;
    GcApiRunQueue();
    // An error ends both in turn; a lost or replaced session ends the one
    // sent and leaves the next to wait for a session or be sent on it.
    ASSERT_GE(g_posts.size(), 1u);
    EXPECT_EQ(g_posts[0].Word(), c.result);
    if (c.statusAfter > 0) {
      ASSERT_EQ(g_posts.size(), 2u);
      EXPECT_EQ(g_posts[1].Word(), c.result);
    } else {
      EXPECT_EQ(g_posts.size(), 1u);
      EXPECT_EQ(GcApiQueueLength(), 1u);
      EXPECT_EQ(g_sent.size(), c.statusAfter == 0 ? 2u : 1u);
    }
    // Drops the transaction still queued without posting for it, so it cannot reach the next case.
    GcApiStop();
  }
}

TEST_F(LoginClient, CancelledTransactionsEndWithOne) {
  Start("");
  GcRequestValidation();
  GcRequestValidation();
  // Cancelling by type reaches transactions that were never sent, and each still posts its own
  // notification with result 1.
  GcCancel(3);
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_VALIDATION, GC_KIND_VALIDATION}));
  EXPECT_EQ(g_posts[0].Word(), 1u);
  EXPECT_EQ(g_posts[1].Word(), 1u);
  EXPECT_TRUE(g_sent.empty());
}

TEST_F(LoginClient, PreferenceBlobGoesInChunksOnlyWhenChanged) {
  // A blob travels as message 33 with the total size, then messages 32 with at most 512 bytes
  // each: 1025 gives 512, 512 and 1. An empty blob still sends one chunk, of size 0.
  struct Case {
    uint32_t bytes;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {0, {0}}, {100, {100}}, {512, {512}}, {1025, {512, 512, 1}}, {2048, {512, 512, 512, 512}},
  };
  Start("");
  g_status = 0;
  std::vector<uint8_t> data(2048, 0x5a);
  // Unknown until the login delivered it.
  EXPECT_FALSE(GcSetAccountPrefs(4, data.data()));
  // The login delivers the account's blob.
  uint8_t zero[16] = {};
  // Queues a login directly, without the library, because the blob's message has to name a login
  // transaction that is waiting.
  GcApiQueue(GcCreateLoginTrans(zero, zero, u"", false));
  ASSERT_EQ(g_sent.size(), 1u);
  uint8_t record[12 + 2048] = {};
  BytePutLe32(record, 22);
  BytePutLe32(record + 4, g_sent[0].transId);
  BytePutLe32(record + 8, 1);
  EXPECT_EQ(GcApiReceive(22, record), 1u);
  EXPECT_TRUE(GcApiEndTransaction(g_sent[0].transId, 0));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    g_sent.clear();
    // Keeps the low byte of the size: 100 gives 100, 1025 gives 1, and 512 and 2048 give 0. The
    // sizes differ as well, so each case is a change that must be sent.
    data[0] = (uint8_t)c.bytes;  // differs from the last blob
    ASSERT_TRUE(GcSetAccountPrefs(c.bytes, data.data()));
    ASSERT_EQ(g_sent.size(), c.chunks.size() + 1);
    EXPECT_EQ(g_sent[0].id, 33u);
    EXPECT_EQ(g_sent[0].third, c.bytes);
    for (size_t k = 0; k < c.chunks.size(); ++k) {
      EXPECT_EQ(g_sent[k + 1].id, 32u);
      EXPECT_EQ(g_sent[k + 1].third, c.chunks[k]);
    }
    // Only after this success does the blob count as the server's, which the repeated call below
    // relies on.
    EXPECT_TRUE(GcApiEndTransaction(g_sent[0].transId, 0));
    // The same blob again is the server's already.
    g_sent.clear();
    EXPECT_TRUE(GcSetAccountPrefs(c.bytes, data.data()));
    EXPECT_TRUE(g_sent.empty());
  }
}

TEST_F(LoginClient, CancelByTypeTakesBothRenames) {
  Start("");
  GcRenameCharacter(u"A", u"B");
  GcRenameCharacterPaid(u"C", u"D");
  GcRequestValidation();
  // Both renames have type 0x13 in the low 16 bits of their codes though they post different
  // kinds, so one cancel takes both.
  GcCancel(0x13);
  ASSERT_EQ(Kinds(), (std::vector<uint32_t>{GC_KIND_RENAME_CHARACTER,
                                            GC_KIND_RENAME_CHARACTER_PAID}));
  EXPECT_EQ(g_posts[0].Word(), 1u);
  EXPECT_EQ(g_posts[1].Word(), 1u);
  EXPECT_EQ(GcApiQueueLength(), 1u);  // the validation still waits
}

TEST_F(LoginClient, DistrictCountsAddUpAndSkipUnknownIndexes) {
  Start("");
  g_status = 0;
  GcQueryDistrictCounts(1, 2, 3);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].id, 11u);
  // {id, item count, items of {index, count}}, each in a 32-bit slot.
  uint32_t items[][2] = {{0, 5}, {10, 7}, {11, 100}};
  std::vector<uint8_t> record(12 + 8 * 12);
  BytePutLe32(record.data(), 26);
  BytePutLe32(record.data() + 4, g_sent[0].transId);
  BytePutLe32(record.data() + 8, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    BytePutLe32(record.data() + 12 + 8 * i, items[i][0]);
    BytePutLe32(record.data() + 16 + 8 * i, items[i][1]);
  }
  // This reply completes the query by itself; no separate end follows.
  EXPECT_EQ(GcApiReceive(26, record.data()), 1u);
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_DISTRICTS});
  const Posted &p = g_posts[0];
  ASSERT_EQ(p.data.size(), 64u);
  EXPECT_EQ(p.Word(0), 0u);
  EXPECT_EQ(p.Word(4), 1u);
  EXPECT_EQ(p.Word(8), 2u);
  EXPECT_EQ(p.Word(12), 3u);
  EXPECT_EQ(p.Word(16), 112u);  // every item counts toward the total
  EXPECT_EQ(p.Word(20), 5u);
  // The counts start at 20, so index 10 is at 20 + 4 * 10 = 60.
  EXPECT_EQ(p.Word(60), 7u);
}

// A login-server reply as the decoder lays it out: the message id, the
// transaction id (filled in by the test), then each field in its slot.
struct Reply {
  std::vector<uint8_t> bytes;
  // The 0 holds the place of the transaction id at offset 4, which is known only once the request
  // has been sent.
  explicit Reply(uint32_t id) { U32(id).U32(0); }
  Reply &U32(uint32_t value) {
    bytes.resize(bytes.size() + 4);
    BytePutLe32(bytes.data() + bytes.size() - 4, value);
    return *this;
  }
  Reply &Words(uint32_t count, uint32_t first) {
    for (uint32_t i = 0; i < count; ++i)
      U32(first + i);
    return *this;
  }
  // Adds a field of chars UTF-16 units. resize fills it with zeros, so a shorter text is padded;
  // text must not be longer than chars, as the loop stops only at its terminator.
  Reply &Text(const char16_t *text, uint32_t chars) {
    size_t at = bytes.size();
    bytes.resize(at + 2 * chars);
    for (uint32_t k = 0; text[k]; ++k)
      BytePutLe16(bytes.data() + at + 2 * k, text[k]);
    return *this;
  }
};

// Two UTF-16 units as the little-endian word Posted::Word reads from a text field: "Ge" gives
// 0x00650047. A one-letter text needs an explicit second zero.
uint32_t TextWord(const char16_t *two) {
  return (uint32_t)two[0] | (uint32_t)two[1] << 16;
}

TEST_F(LoginClient, StoreTransactionsSendTheirRequestAndPostWhatTheRepliesFilled) {
  std::u16string keys16;
  for (char c : PeerKeysPath())
    keys16 += (char16_t)c;
  // The card purchase encrypts its card data, so the keys have to be loaded before the cases run.
  ASSERT_TRUE(NetKeysLoad(keys16.c_str()));
  // Static, so the lambdas below can use these arrays without capturing them. The 61 in front is
  // what the account form and the card purchase are expected to send after the transaction id.
  static const uint32_t values[5] = {61, 62, 63, 64, 65};
  // The remaining 14 pointers are null, which the store calls accept and send as empty texts.
  static const char16_t *const texts[16] = {u"name", u"pw"};
  static const uint32_t products[2] = {501, 502}, quantities[2] = {1, 3};
  // Card data no key can carry: three UTF-8 bytes to a character.
  static const std::u16string longCard(63, u'\u20ac'), longCode(15, u'\u20ac');
  const uint32_t ANY = 0xffffffff;
  // The posted value has its sign bit flipped, which the table writes as ^ 0x80000000.
  const uint32_t F = 0x3f800000;  // 1.0f, posted as -1.0f
  struct Case {
    const char *name;
    std::function<void()> create;
    uint32_t message;  // 0: nothing may be sent
    uint32_t third;    // the field after the transaction id, or ANY
    std::vector<Reply> replies;
    uint32_t kind;
    uint32_t bytes;
    // Catalogue word d of value k for entry i sits at 528 + 4 * (128 * (4k + d) + i). Value 1,
    // word 2 is array 6, the seventh of the reply's twelve words: 7 for the entry counting from 1,
    // 107 for the one counting from 101. Purchases post the reply's second and third words
    // swapped, at 12 and 8. The subtotal puts the reply's second list first: 400 to 415 at 40 to
    // 100, then 300 to 315 at 104 to 164.
    std::vector<std::pair<uint32_t, uint32_t>> words;  // {offset, value}
  } cases[] = {
      {"store account check", [] { GcStoreRequest(7); }, 29, 7, {Reply(3).U32(176)},
       GC_KIND_STORE, 4, {{0, 176}}},
      {"catalogue",
       [] { GcStoreGetItems(); },
       39,
       0,
       {Reply(35).U32(5).Words(12, 1).Text(u"first", 16),
        Reply(35).U32(6).Words(12, 101).Text(u"Gem", 16),
        // An account reply for another type changes nothing.
        Reply(36).U32(1).U32(2).Text(u"", 4).Text(u"", 20).Text(u"", 16),
        Reply(29).U32(100).U32(200)},
       GC_KIND_STORE_CATALOGUE,
       GC_STORE_CATALOGUE_BYTES,
       {{0, 0},
        {4, 100},
        {8, 200},
        {GC_STORE_CATALOGUE_COUNT, 2},
        {GC_STORE_CATALOGUE_ENTRY, 5},
        {GC_STORE_CATALOGUE_ENTRY + 4, 6},
        // value 1, word 2 of entries 0 and 1: array 6, words 0 and 1
        {GC_STORE_CATALOGUE_ARRAYS + 4 * (128 * 6), 7},
        {GC_STORE_CATALOGUE_ARRAYS + 4 * (128 * 6 + 1), 107},
        {GC_STORE_CATALOGUE_ARRAYS + 4 * (128 * 11 + 1), 112},
        {GC_STORE_CATALOGUE_TEXT, TextWord(u"Ge")},
        {GC_STORE_CATALOGUE_TEXT + 4, TextWord(u"m\0")},
        {GC_STORE_CATALOGUE_BYTES - 4, 0}}},
      {"guest catalogue", [] { GcStoreGetItemsGuest(); }, 48, 0, {Reply(3).U32(0)},
       GC_KIND_STORE_CATALOGUE, GC_STORE_CATALOGUE_BYTES, {{0, 0}, {GC_STORE_CATALOGUE_COUNT, 0}}},
      {"account form", [] { GcStoreCreateAccount(values, texts); }, 31, 61,
       {Reply(28).U32(42), Reply(3).U32(0)}, GC_KIND_STORE, 8, {{0, 0}, {4, 42}}},
      {"store login", [] { GcStoreLogin(u"name", u"secret"); }, 36, ANY,
       {Reply(28).U32(9), Reply(27).U32(1).U32(2).U32(5)}, GC_KIND_STORE, 8, {{0, 5}, {4, 9}}},
      {"card purchase",
       [] { GcStorePurchase(2, products, quantities, values, texts, u"4111", u"123"); },
       54,
       61,
       {Reply(30).Words(5, 1).U32(F).Words(2, 7), Reply(3).U32(0)},
       GC_KIND_STORE_PURCHASE,
       36,
       {{4, 1}, {8, 3}, {12, 2}, {16, 4}, {20, 5}, {24, F ^ 0x80000000}, {28, 7}, {32, 8}}},
      {"card too long to encrypt",
       [] {
         // The encryption fails while the request is being built, so the purchase ends with its
         // own kind and result 11 and nothing is sent.
         GcStorePurchase(2, products, quantities, values, texts, longCard.c_str(), longCode.c_str());
       },
       0, 0, {}, GC_KIND_STORE_PURCHASE, 36, {{0, GC_RESULT_STORE_ENCRYPT}}},
      {"phone purchase", [] { GcStorePhonePurchase(11, 12, 1, u"code"); }, 51, 11,
       {Reply(30).Words(8, 21), Reply(3).U32(0)}, GC_KIND_STORE_PHONE_PURCHASE, 36,
       {{4, 21}, {8, 23}, {12, 22}, {24, 26 ^ 0x80000000}, {32, 28}}},
      {"phone offer", [] { GcStoreGetPhoneOffer(13, 14); }, 52, 13,
       {Reply(36).U32(77).U32(F).Text(u"EUR", 4).Text(u"Carrier", 20).Text(u"x", 16),
        Reply(3).U32(0)},
       GC_KIND_STORE_PHONE_OFFER, 92,
       {{4, 77}, {8, F}, {12, TextWord(u"EU")}, {20, TextWord(u"Ca")}, {60, TextWord(u"x\0")}}},
      {"subtotal",
       [] { GcStoreGetSubtotal(2, products, quantities); },
       43,
       2,
       {Reply(31).U32(2).Words(16, 300).U32(2).Words(16, 400), Reply(30).Words(8, 1),
        Reply(3).U32(0)},
       GC_KIND_STORE_SUBTOTAL,
       168,
       {{4, 1}, {12, 0}, {36, 2}, {40, 400}, {100, 415}, {104, 300}, {164, 315}}},
      {"store end", [] { GcStoreEnd(); }, 45, 0, {Reply(3).U32(0)}, GC_KIND_STORE_END, 4,
       {{0, 0}}},
  };
  Start("");
  g_status = 0;
  // All cases share one start, so each must leave the queue empty or the next request would wait
  // behind it.
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_sent.clear();
    g_posts.clear();
    c.create();
    if (!c.message) {
      EXPECT_TRUE(g_sent.empty());
    } else {
      ASSERT_EQ(g_sent.size(), 1u);
      EXPECT_EQ(g_sent[0].id, c.message);
      if (c.third != ANY) {
        EXPECT_EQ(g_sent[0].third, c.third);
      }
      for (Reply &reply : c.replies) {
        BytePutLe32(reply.bytes.data() + 4, g_sent[0].transId);
        // 1 is expected even for a reply the transaction ignores, such as the account reply in the
        // catalogue case; 0 would end the connection.
        EXPECT_EQ(GcApiReceive(ByteGetLe32(reply.bytes.data()), reply.bytes.data()), 1u);
      }
    }
    // Exactly one notification after all the replies: those before the last fill the block without
    // posting it.
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{c.kind});
    ASSERT_EQ(g_posts[0].data.size(), c.bytes);
    for (const auto &[offset, value] : c.words)
      EXPECT_EQ(g_posts[0].Word(offset), value) << "at " << offset;
    EXPECT_EQ(GcApiQueueLength(), 0u);
  }
}

TEST_F(LoginClient, MalformedStoreRepliesEndTheTransactionOrTheConnection) {
  Start("");
  g_status = 0;
  // More catalogue entries than the block holds end it with 10.
  GcStoreGetItems();
  ASSERT_EQ(g_sent.size(), 1u);
  Reply entry(35);
  entry.U32(1).Words(12, 0).Text(u"e", 16);
  BytePutLe32(entry.bytes.data() + 4, g_sent[0].transId);
  // The same entry 128 times fills the block exactly, GC_STORE_ENTRIES, and must not end the
  // transaction yet.
  for (int i = 0; i < 128; ++i)
    ASSERT_EQ(GcApiReceive(35, entry.bytes.data()), 1u);
  EXPECT_TRUE(g_posts.empty());
  // The 129th entry ends the transaction but not the connection, and the count stays at 128.
  EXPECT_EQ(GcApiReceive(35, entry.bytes.data()), 1u);
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_STORE_CATALOGUE});
  EXPECT_EQ(g_posts[0].Word(), GC_RESULT_STORE_TOO_MANY);
  EXPECT_EQ(g_posts[0].Word(GC_STORE_CATALOGUE_COUNT), 128u);

  // Subtotal lists that do not pair up end the connection; the
  // transaction waits for the session's end to decide it.
  g_sent.clear();
  g_posts.clear();
  static const uint32_t products[1] = {1}, quantities[1] = {1};
  GcStoreGetSubtotal(1, products, quantities);
  ASSERT_EQ(g_sent.size(), 1u);
  Reply lists(31);
  // The two lists announce 1 and 2 items, which cannot be matched up, so the message is refused as
  // a whole.
  lists.U32(1).Words(16, 0).U32(2).Words(16, 0);
  BytePutLe32(lists.bytes.data() + 4, g_sent[0].transId);
  EXPECT_EQ(GcApiReceive(31, lists.bytes.data()), 0u);
  EXPECT_TRUE(g_posts.empty());
  // Plays the session's end that the 0 above asks for; the request was already sent, so it ends
  // with 7.
  g_status = -1;
  GcApiRunQueue();
  ASSERT_EQ(Kinds(), std::vector<uint32_t>{GC_KIND_STORE_SUBTOTAL});
  EXPECT_EQ(g_posts[0].Word(), 7u);
}

}  // namespace
