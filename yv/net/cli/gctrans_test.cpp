// The login transaction and the requests after it against the scripted
// login server: the replies fill the login block and the account state,
// and a lost session ends what still waits with 7.
#include <cstring>

#include "base/rtl/byteorder.h"
#include "net/services/netcrypt.h"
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
      "{\"op\": \"send\", \"id\": 7, \"fields\": [\"$id\", \"" + std::string(32, 'b') +
      "\", 6, \"Alt\", 3, \"" + summary + "\"]}, "
      "{\"op\": \"send\", \"id\": 20, \"fields\": [\"$id\", 2]}, "
      "{\"op\": \"send\", \"id\": 22, \"fields\": [\"$id\", 2, \"abcd\"]}, "
      "{\"op\": \"send\", \"id\": 17, \"fields\": [\"$id\", 12, 0, \"0000000000000000\", "
      "\"0000000000000000\", \"" + std::string(32, 'a') + "\", \"" + std::string(32, 'c') +
      "\", 33, 4, \"01020304\", 1, 9]}, "
      "{\"op\": \"send\", \"id\": 34, \"fields\": [\"$id\", \"" + std::string(24, 'e') + "\"]}, "
      "{\"op\": \"send\", \"id\": 8, \"fields\": [\"$id\", 44, \"" + Hex(gameBytes) + "\", 0]}, "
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
  EXPECT_EQ(GcGetLoginReplyWord(), 1u);  // the reply's byte field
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

// The session part of a login server script: greeting, session, then the
// keep-alive and the word list's CRC.
const std::string SESSION_STEPS =
    "{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 16}, {\"op\": \"handshake\"}, "
    "{\"op\": \"recv\", \"count\": 2}, "
    "{\"op\": \"send\", \"id\": 1, \"fields\": [77, 5, 0, 0]}, "
    "{\"op\": \"recv\", \"count\": 2}, ";

TEST_F(GcTransTest, StoreSubtotalOverTheWire) {
  StartPeer("login", "[" + SESSION_STEPS +
                         "{\"op\": \"recv\"}, "
                         "{\"op\": \"send\", \"id\": 31, \"fields\": [\"$id\", 2, \"2c0100002d010000\", "
                         "2, \"9001000091010000\"]}, "
                         "{\"op\": \"send\", \"id\": 30, \"fields\": [\"$id\", 1, 2, 3, 4, 5, 6, 7, 8]}, "
                         "{\"op\": \"send\", \"id\": 3, \"fields\": [\"$id\", 0]}, "
                         "{\"op\": \"pause\", \"ms\": 200}, {\"op\": \"drop\"}]");
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  const uint32_t products[2] = {501, 502}, quantities[2] = {1, 3};
  GcStoreGetSubtotal(2, products, quantities);
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_SUBTOTAL));
  std::vector<uint8_t> data = Seen(GC_KIND_STORE_SUBTOTAL)[0].data;
  ASSERT_EQ(data.size(), 168u);
  EXPECT_EQ(ByteGetLe32(data.data()), 0u);
  EXPECT_EQ(ByteGetLe32(data.data() + 4), 1u);
  EXPECT_EQ(ByteGetLe32(data.data() + 12), 0u);  // no B for a subtotal
  EXPECT_EQ(ByteGetLe32(data.data() + 36), 2u);
  EXPECT_EQ(ByteGetLe32(data.data() + 40), 400u);  // the second list first
  EXPECT_EQ(ByteGetLe32(data.data() + 104), 300u);
  EXPECT_EQ(ByteGetLe32(data.data() + 108), 301u);
  // The request as the server read it: both lists, each with its count.
  std::string request;
  for (const std::string &line : FinishPeer())
    if (line.rfind("{\"id\": 43,", 0) == 0)
      request = line;
  EXPECT_NE(request.find(", 2, \"f5010000f6010000\", 2, \"0100000003000000\"]}"),
            std::string::npos)
      << request;
}

// The account screens' requests as the server reads them: a new account
// with the digest of its credentials and no password, the accepted licence
// version, and the matrix card's answer, each answer reaching its event.
TEST_F(GcTransTest, AccountScreenRequestsOverTheWire) {
  StartPeer("login", "[" + SESSION_STEPS +
                         "{\"op\": \"recv\"}, "
                         "{\"op\": \"send\", \"id\": 3, \"fields\": [\"$id\", 0]}, "
                         "{\"op\": \"recv\", \"count\": 2}, "
                         "{\"op\": \"send\", \"id\": 3, \"fields\": [\"$id\", 42]}, "
                         "{\"op\": \"pause\", \"ms\": 200}, {\"op\": \"drop\"}]");
  GcConnInit(GC_DEFAULT_PORT);
  AuthServerAt(m_peer.Port());
  // Cancelled before the session came: nothing goes out.
  GcCreateAccount(u"gone@north", u"secret7");
  GcCancel(0);
  GcCreateAccount(u"new@north", u"secret7");
  ASSERT_TRUE(PumpKind(GC_KIND_ACCOUNT_CREATED));
  ASSERT_TRUE(PumpUntil([this] { return Seen(GC_KIND_ACCOUNT_CREATED).size() == 2; }));
  std::vector<GcEvent> created = Seen(GC_KIND_ACCOUNT_CREATED);
  EXPECT_EQ(ByteGetLe32(created[0].data.data()), 1u);
  ASSERT_EQ(created[1].data.size(), 184u);
  EXPECT_EQ(ByteGetLe32(created[1].data.data()), 0u);
  char16_t email[GC_ACCOUNT_CHARS];
  GcGetRecordText(email, created[1].data.data() + 4, GC_ACCOUNT_CHARS);
  EXPECT_EQ(std::u16string(email), u"new@north");

  EXPECT_EQ(GcSendByte(17), 0u);
  GcSendCode(u"1234567890");
  ASSERT_TRUE(PumpKind(GC_KIND_SEND_CODE));
  EXPECT_EQ(Seen(GC_KIND_SEND_CODE)[0].data, (std::vector<uint8_t>{42, 0, 0, 0}));

  uint8_t digest[20];
  CryptCredentialDigest(u"new@north", u"secret7", digest);
  std::vector<std::string> sent;
  for (const std::string &line : FinishPeer())
    if (line.rfind("{\"id\": 4,", 0) == 0 || line.rfind("{\"id\": 38,", 0) == 0 ||
        line.rfind("{\"id\": 50,", 0) == 0)
      sent.push_back(line);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].find(", 0, \"" + Hex(std::vector<uint8_t>(digest, digest + 20)) +
                         "\", \"new@north\", \"\", \"\"]}"),
            std::string::npos)
      << sent[0];
  EXPECT_EQ(sent[0].find("secret7"), std::string::npos);
  EXPECT_EQ(sent[1], "{\"id\": 38, \"fields\": [17]}");
  // The message holds nine characters of the answer.
  EXPECT_NE(sent[2].find(", \"123456789\"]}"), std::string::npos) << sent[2];
}

TEST_F(GcTransTest, GameConnectionEndsWithItsHandshake) {
  StartPeer("game",
            "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 64}, {\"op\": \"handshake\"}, "
            "{\"op\": \"recv\"}, {\"op\": \"drop\"}]");
  GcConnInit(m_peer.Port());
  for (int k = 0; k < 16; ++k) {
    g_gcAccount.accountId[k] = (uint8_t)(0xa0 + k);
    g_gcAccount.characterId[k] = (uint8_t)(0xc0 + k);
  }
  NetAddress addr = LoopbackAddress(1);  // the manager's port replaces it
  uint8_t address[24] = {};
  memcpy(address, &addr, sizeof(addr));
  GcConnectGameServer(0x11111111, 0x22222222, address, 0x33333333, 0x44444444, 0x55555555);
  ASSERT_TRUE(PumpKind(GC_KIND_GAME_CONNECT));
  std::vector<uint8_t> data = Seen(GC_KIND_GAME_CONNECT)[0].data;
  ASSERT_EQ(data.size(), 48u);
  EXPECT_EQ(ByteGetLe32(data.data()), 0u);
  EXPECT_EQ(ByteGetLe32(data.data() + 4), 0x11111111u);
  EXPECT_EQ(ByteGetLe32(data.data() + 44), 0x55555555u);
  // Leaving tells the server, which then drops the connection.
  GcGameEnd();
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  std::vector<std::string> lines = FinishPeer();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1],
            "{\"connect\": \"00050c00e4900000010000001111111122222222" "33333333"
            "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
            "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf" "4444444455555555\"}");
  EXPECT_EQ(lines[3], "{\"id\": 9, \"fields\": []}");
}

}  // namespace
