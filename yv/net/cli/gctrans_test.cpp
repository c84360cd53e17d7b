// The login transaction and the requests after it against the scripted
// login server: the replies fill the login block and the account state,
// and a lost session ends what still waits with 7.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcfixture_test.h"

namespace {

class GcTransTest : public GcFixture {
 protected:
  void SetUp() override {
    GcFixture::SetUp();
    if (IsSkipped())
      return;
    GcClientHooks hooks = {GcApiRunQueue, GcApiEndTransaction, GcApiReceive, m_sendQueue};
    GcSetClientHooks(&hooks);
    ASSERT_TRUE(GcApiStart(u""));
  }
  void TearDown() override {
    GcApiStop();
    GcFixture::TearDown();
  }
};

std::string Hex(const std::vector<uint8_t> &bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

TEST_F(GcTransTest, LoginRepliesFillTheBlockThenALostSessionEndsTheNext) {
  NetAddress game = LoopbackAddress(5000);
  std::vector<uint8_t> gameBytes(24);
  memcpy(gameBytes.data(), &game, 24);
  std::string summary = Hex({9, 8, 7});
  std::string script =
      "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
      "{\"op\": \"recv\", \"count\": 2}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 5, 0, 0]}, "
      "{\"op\": \"recv\", \"count\": 3}, "
      "{\"op\": \"send\", \"id\": 7, \"fields\": [1, \"" + std::string(32, 'b') +
      "\", 6, \"Alt\", 3, \"" + summary + "\"]}, "
      "{\"op\": \"send\", \"id\": 20, \"fields\": [1, 2]}, "
      "{\"op\": \"send\", \"id\": 22, \"fields\": [1, 2, \"abcd\"]}, "
      "{\"op\": \"send\", \"id\": 17, \"fields\": [1, 12, 0, \"0000000000000000\", "
      "\"0000000000000000\", \"" + std::string(32, 'a') + "\", \"" + std::string(32, 'c') +
      "\", 33, 4, \"01020304\", 1, 9]}, "
      "{\"op\": \"send\", \"id\": 34, \"fields\": [1, \"" + std::string(24, 'e') + "\"]}, "
      "{\"op\": \"send\", \"id\": 8, \"fields\": [1, 44, \"" + Hex(gameBytes) + "\", 0]}, "
      "{\"op\": \"recv\", \"count\": 2}, {\"op\": \"drop\"}]";
  StartPeer("login", script);
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());

  uint8_t userId[16] = {1}, token[16] = {2};
  GcApiQueue(GcCreateLoginTrans(userId, token, u"Hero", false));
  ASSERT_TRUE(PumpKind(GC_KIND_LOGIN));
  // The validation is queued behind the login and sent once it ended.
  GcRequestValidation();
  ASSERT_TRUE(PumpKind(GC_KIND_VALIDATION));

  std::vector<GcEvent> login = Seen(GC_KIND_LOGIN);
  ASSERT_EQ(login[0].data.size(), GC_LOGIN_BLOCK_BYTES);
  const uint8_t *block = login[0].data.data();
  EXPECT_EQ(ByteGetLe32(block), 0u);
  EXPECT_EQ(ByteGetLe32(block + GC_LOGIN_TERRITORY), 44u);  // message 8's
  EXPECT_EQ(ByteGetLe32(block + GC_LOGIN_ACCOUNT_TYPE), 2u);
  EXPECT_EQ(ByteGetLe32(block + GC_LOGIN_ACCOUNT_FLAGS), 33u);
  EXPECT_EQ(block[GC_LOGIN_ACCOUNT_ID], 0xaa);
  EXPECT_EQ(block[GC_LOGIN_CHARACTER_ID], 0xcc);
  EXPECT_EQ(ByteGetLe32(block + 316), 9u);  // the account counter
  EXPECT_EQ(ByteGetLe32(block + 328), 1u);  // message 34 arrived
  EXPECT_EQ(block[332], 0xee);
  EXPECT_EQ(memcmp(block + GC_LOGIN_ADDRESS, gameBytes.data(), 24), 0);
  ASSERT_EQ(Seen(GC_KIND_ACCOUNT_TYPE).size(), 1u);
  // Logged in after the login, out again once the session was lost.
  ASSERT_EQ(Seen(GC_KIND_LOGGED_IN).size(), 2u);
  EXPECT_EQ(Seen(GC_KIND_LOGGED_IN)[0].data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_EQ(Seen(GC_KIND_LOGGED_IN)[1].data, (std::vector<uint8_t>{0, 0, 0, 0}));

  // The account state the replies delivered.
  EXPECT_EQ(GcGetAccountTerritory(), 44u);
  EXPECT_FALSE(GcIsLoggedIn());
  GcCharacterSummary alt;
  GcGetCharacterSummary(u"Alt", &alt);
  EXPECT_EQ(alt.bytes, 3u);
  EXPECT_EQ(alt.value, 6u);
  EXPECT_EQ(alt.data[0], 9);
  EXPECT_EQ(alt.id[0], 0xbb);
  TArray<uint8_t> prefs;
  GcGetAccountPrefs(&prefs);
  ASSERT_EQ(prefs.Count(), 2u);
  EXPECT_EQ(prefs[0], 0xab);

  // The server took the validation and dropped the connection.
  EXPECT_EQ(Seen(GC_KIND_VALIDATION)[0].data, (std::vector<uint8_t>{7, 0, 0, 0}));
  std::vector<std::string> lines = FinishPeer();
  std::string all;
  for (const std::string &line : lines)
    all += line + "\n";
  // The keep-alive and the word list's CRC, the login (56), the survey
  // after the login reply (15), then message 23.
  EXPECT_NE(all.find("\"id\": 56"), std::string::npos) << all;
  EXPECT_NE(all.find("\"id\": 15"), std::string::npos) << all;
  EXPECT_NE(all.find("\"id\": 23"), std::string::npos) << all;
}

TEST_F(GcTransTest, MalformedLoginReplyEndsTheSessionNotTheProcess) {
  std::string script =
      "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
      "{\"op\": \"recv\", \"count\": 2}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 5, 0, 0]}, "
      "{\"op\": \"recv\", \"count\": 2}, "
      "{\"op\": \"send\", \"id\": 17, \"fields\": [1, 12, 0, \"0000000000000000\", "
      "\"0000000000000000\", \"" + std::string(32, 'a') + "\", \"" + std::string(32, 'c') +
      "\", 33, 3, \"010203\", 1, 9]}, "
      "{\"op\": \"expect_close\"}]";
  StartPeer("login", script);
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  uint8_t userId[16] = {1}, token[16] = {2};
  GcApiQueue(GcCreateLoginTrans(userId, token, u"Hero", false));
  ASSERT_TRUE(PumpKind(GC_KIND_LOGIN));
  EXPECT_EQ(ByteGetLe32(Seen(GC_KIND_LOGIN)[0].data.data()), 7u);
  EXPECT_EQ(LogCount(u"malformed"), 1u);
  EXPECT_FALSE(GcIsLoggedIn());
  FinishPeer();
}

}  // namespace
