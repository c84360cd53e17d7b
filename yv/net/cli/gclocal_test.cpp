// The login server of the local run (testing/peers/localpeer.py) against
// the login client: the test account's login lists its two characters with
// packed summaries, a played character is sent to the game server, a login
// with a token the account service never issued is refused, and the account
// screens' requests are answered after the message of the day arrived.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "testing/files.h"
#include "yv/net/cli/gcapi.h"
#include "yv/net/cli/gcapi_internal.h"
#include "yv/net/cli/gcfixture_test.h"

namespace {

const char USER_ID[] = "000102030405060708090a0b0c0d0e0f";
const char TOKEN[] = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
const uint16_t GAME_PORT = 7101;

std::vector<uint8_t> FromHexText(const char *hex) {
  std::vector<uint8_t> out;
  for (size_t k = 0; hex[k] && hex[k + 1]; k += 2)
    out.push_back((uint8_t)std::stoul(std::string(hex + k, 2), nullptr, 16));
  return out;
}

class LocalServerTest : public GcFixture {
protected:
  void SetUp() override {
    GcFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    GcClientHooks hooks = {GcApiRunQueue, GcApiEndTransaction, GcApiReceive, m_sendQueue};
    GcSetClientHooks(&hooks);
    ASSERT_TRUE(GcApiStart(u""));
    m_started = true;
    m_scratch.Write("motd", MOTD);
    ASSERT_TRUE(m_peer.Start(
        "localpeer.py",
        std::string("{\"timeout\": 20, \"connections\": 1, \"user_id\": \"") + USER_ID +
            "\", \"token\": \"" + TOKEN + "\", \"game\": " + std::to_string(GAME_PORT) +
            ", \"motd\": \"" + m_scratch.Native("motd") + "\"" +
            ", \"characters\": ["
            "{\"name\": \"Brisk Otter\", \"profession\": 1, \"level\": 20, \"face\": 3},"
            "{\"name\": \"Quiet Heron\", \"profession\": 2, \"sex\": 1, \"level\": 7, "
            "\"chapter\": 2, \"items\": [[40, 3, 1]]}]}",
        false))
        << m_peer.Error();
    GcConnInit(GC_DEFAULT_PORT);
    AuthServerAt(m_peer.Port());
  }
  void TearDown() override {
    if (m_started)
      GcApiStop();
    GcFixture::TearDown();
  }

  // Logs in with the id and token given; the login block.
  std::vector<uint8_t> Login(const char *userId, const char *token) {
    std::vector<uint8_t> id = FromHexText(userId), key = FromHexText(token);
    GcApiQueue(GcCreateLoginTrans(id.data(), key.data(), u"", true));
    if (!PumpKind(GC_KIND_LOGIN))
      return {};
    return Seen(GC_KIND_LOGIN)[0].data;
  }
  std::vector<std::string> End() {
    GcServerDisconnectAll();
    EXPECT_TRUE(PumpKind(GC_NET_DESTROY));
    return FinishPeer();
  }

  static inline const std::string MOTD = "[Local]\ntext = hello\n";
  bool m_started = false;
  ScratchFolder m_scratch;
};

TEST_F(LocalServerTest, TestAccountSeesItsCharactersAndPlaysOne) {
  std::vector<uint8_t> login = Login(USER_ID, TOKEN);
  ASSERT_EQ(login.size(), (size_t)GC_LOGIN_BLOCK_BYTES);
  ASSERT_EQ(ByteGetLe32(login.data()), 0u);
  // Territory 0, whose licence version the account has accepted already.
  EXPECT_EQ(ByteGetLe32(login.data() + GC_LOGIN_TERRITORY), 0u);

  ASSERT_EQ(GcGetCharacterCount(), 2u);
  struct Expected {
    const char16_t *name;
    uint32_t appearance;
    uint32_t bits;  // chapter, level << 4
    uint32_t items;
  } expected[] = {
      {u"Brisk Otter", 1u << 20 | 3u << 15, 1 | 20 << 4, 0},
      {u"Quiet Heron", 2u << 20 | 1u, 2 | 7 << 4, 1},
  };
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    GcCharacterSummary summary;
    ASSERT_TRUE(GcGetCharacterSummaryByIndex(i, &summary));
    EXPECT_EQ(std::u16string(summary.name), expected[i].name);
    // The stored record: version 6, 37 bytes of header, 5 per item.
    ASSERT_EQ(summary.bytes, 37 + 5 * expected[i].items);
    EXPECT_EQ(ByteGetLe16(summary.data), 6u);
    EXPECT_EQ(ByteGetLe32(summary.data + 4), 0x6e657762u);  // 'newb'
    EXPECT_EQ(ByteGetLe32(summary.data + 8), expected[i].appearance);
    EXPECT_EQ(ByteGetLe32(summary.data + 28), expected[i].bits);
    EXPECT_EQ(summary.data[32], expected[i].items);
  }
  GcCharacterSummary heron;
  GcGetCharacterSummaryByIndex(1, &heron);
  EXPECT_EQ(ByteGetLe16(heron.data + 37), 40u);
  EXPECT_EQ(ByteGetLe16(heron.data + 39), 3u);
  EXPECT_EQ(heron.data[41], 1u);

  // Playing: the character's id comes back with the game server's address.
  GcPlayCharacter(u"Quiet Heron");
  ASSERT_TRUE(PumpKind(GC_KIND_PLAY_CHARACTER));
  const std::vector<uint8_t> play = Seen(GC_KIND_PLAY_CHARACTER)[0].data;
  ASSERT_EQ(play.size(), 88u);
  EXPECT_EQ(ByteGetLe32(play.data()), 0u);
  EXPECT_EQ(play[44], 0x11);
  EXPECT_EQ(play[59], 0x11);
  EXPECT_EQ(ByteGetLe16(play.data() + 60), 2u);  // IPv4
  EXPECT_EQ(play[62] << 8 | play[63], GAME_PORT);
  EXPECT_EQ(play[64], 127);

  std::vector<std::string> lines = End();
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("{\"login\": \"admitted\", \"character\": \"\"}"));
  EXPECT_TRUE(has("{\"play\": \"Quiet Heron\"}"));
}

TEST_F(LocalServerTest, AccountScreensAreAnsweredAfterTheMessageOfTheDay) {
  // An older copy of the file, which the server's replaces.
  GcWriteArchive(10, 0, {'o', 'l', 'd'});
  GcAuthUnregister();
  GcAuthRegister();
  GcCreateAccount(u"new@local.test", u"lantern42");
  ASSERT_TRUE(PumpKind(GC_KIND_ACCOUNT_CREATED));
  EXPECT_EQ(ByteGetLe32(Seen(GC_KIND_ACCOUNT_CREATED)[0].data.data()), 0u);
  // Territory 0 from the session's start; the message of the day came
  // before the answer, as the client's copy was missing.
  uint32_t territory = 0xffffffff;
  EXPECT_EQ(GcGetServerStatus(&territory), 0u);
  EXPECT_EQ(territory, 0u);
  ASSERT_EQ(Seen(GC_KIND_FILTER_UPDATED).size(), 1u);
  EXPECT_EQ(GcReadArchive(10, 0), std::vector<uint8_t>(MOTD.begin(), MOTD.end()));

  EXPECT_EQ(GcSendByte(17), 0u);
  GcSendCode(u"4321");
  ASSERT_TRUE(PumpKind(GC_KIND_SEND_CODE));
  EXPECT_EQ(ByteGetLe32(Seen(GC_KIND_SEND_CODE)[0].data.data()), 0u);
  std::vector<std::string> lines = End();
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("{\"motd\": " + std::to_string(MOTD.size()) + "}"));
  EXPECT_TRUE(has("{\"create_account\": \"new@local.test\"}"));
  EXPECT_TRUE(has("{\"licence\": 17}"));
  EXPECT_TRUE(has("{\"matrix_card\": \"4321\"}"));
}

// The store finds the account linked and lists a few items, each code's
// price in every currency of the three tables.
TEST_F(LocalServerTest, StoreListsItsItems) {
  ASSERT_EQ(ByteGetLe32(Login(USER_ID, TOKEN).data()), 0u);
  GcStoreRequest(3);
  ASSERT_TRUE(PumpKind(GC_KIND_STORE));
  EXPECT_EQ(ByteGetLe32(Seen(GC_KIND_STORE)[0].data.data()), 0u);
  GcStoreGetItems();
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_CATALOGUE));
  const std::vector<uint8_t> list = Seen(GC_KIND_STORE_CATALOGUE)[0].data;
  ASSERT_EQ(list.size(), (size_t)GC_STORE_CATALOGUE_BYTES);
  EXPECT_EQ(ByteGetLe32(list.data()), 0u);
  const uint32_t count = ByteGetLe32(list.data() + 12);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(ByteGetLe32(list.data() + 16), 1u);
  EXPECT_EQ(ByteGetLe32(list.data() + 16 + 4 * 2), 23u);
  for (uint32_t table = 0; table < 3; ++table)
    for (uint32_t currency = 0; currency < 4; ++currency) {
      float price;
      memcpy(&price, list.data() + 4 * (132 + 512 * table + 128 * currency + 1), 4);
      EXPECT_EQ(price, 19.99f);
    }
  GcStoreEnd();
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_END));
  std::vector<std::string> lines = End();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "{\"store\": \"items\", \"count\": 4}"),
            lines.end());
}

// A checkout against the local store: the subtotal with its payment
// options, a card purchase and a phone purchase with their reference
// numbers, and the phone offer.
TEST_F(LocalServerTest, StoreAnswersTheCheckoutAndThePhonePayment) {
  ASSERT_EQ(ByteGetLe32(Login(USER_ID, TOKEN).data()), 0u);
  const uint32_t codes[] = {1, 3}, quantities[] = {2, 1};
  GcStoreGetSubtotal(2, codes, quantities);
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_SUBTOTAL));
  // result, currency at 8, amounts from 16, option count at 36, types
  // from 40, values from 104.
  const std::vector<uint8_t> sub = Seen(GC_KIND_STORE_SUBTOTAL)[0].data;
  ASSERT_EQ(sub.size(), 168u);
  EXPECT_EQ(ByteGetLe32(sub.data()), 0u);
  EXPECT_EQ(ByteGetLe32(sub.data() + 36), 2u);
  EXPECT_EQ(ByteGetLe32(sub.data() + 40), 1u);
  EXPECT_EQ(ByteGetLe32(sub.data() + 44), 2u);
  EXPECT_EQ(ByteGetLe32(sub.data() + 104), 0xffffffffu);
  float amount;
  memcpy(&amount, sub.data() + 16, 4);
  EXPECT_FLOAT_EQ(amount, 2 * 9.99f + 14.99f);

  const uint32_t values[GC_STORE_PURCHASE_VALUES] = {1, 0, 0, 0, 0};
  const char16_t *const texts[GC_STORE_PURCHASE_TEXTS] = {};
  GcStorePurchase(2, codes, quantities, values, texts, u"4111111111111111", u"123");
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_PURCHASE));
  const std::vector<uint8_t> bought = Seen(GC_KIND_STORE_PURCHASE)[0].data;
  ASSERT_EQ(bought.size(), 36u);
  EXPECT_EQ(ByteGetLe32(bought.data()), 0u);
  EXPECT_EQ(ByteGetLe32(bought.data() + 12), 100001u);

  GcStoreGetPhoneOffer(3, 0);
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_PHONE_OFFER));
  const std::vector<uint8_t> o = Seen(GC_KIND_STORE_PHONE_OFFER)[0].data;
  ASSERT_EQ(o.size(), 92u);
  EXPECT_EQ(ByteGetLe32(o.data()), 0u);
  EXPECT_EQ(ByteGetLe16(o.data() + 12), u'G');
  EXPECT_EQ(ByteGetLe16(o.data() + 14), u'B');
  GcStorePhonePurchase(3, 0, 1, u"123456");
  ASSERT_TRUE(PumpKind(GC_KIND_STORE_PHONE_PURCHASE));
  EXPECT_EQ(ByteGetLe32(Seen(GC_KIND_STORE_PHONE_PURCHASE)[0].data.data() + 12), 100002u);
  std::vector<std::string> lines = End();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "{\"store\": \"purchase\", \"reference\": 100001}"),
            lines.end());
}

TEST_F(LocalServerTest, LoginWithAnotherTokenIsRefused) {
  std::vector<uint8_t> login = Login(USER_ID, "ffa1a2a3a4a5a6a7a8a9aaabacadaeaf");
  ASSERT_EQ(login.size(), (size_t)GC_LOGIN_BLOCK_BYTES);
  EXPECT_EQ(ByteGetLe32(login.data()), 5u);
  EXPECT_EQ(GcGetCharacterCount(), 0u);
  std::vector<std::string> lines = End();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "{\"login\": \"refused\"}"), lines.end());
}

}  // namespace
