// A trade on a real game connection against the scripted game server,
// whose tables are its own: each request goes out, waits for its answer and
// the next one follows; the bytes of two requests are compared with
// Python's struct.pack.
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "yv/mission/cli/mcserver_test.h"
#include "yv/trade/cli/tradecli.h"

namespace {

// Plays whole trades over a real connection, with a server that follows a script of sends and
// receives. The fixture keeps the client's own send and replaces only the broadcast, which
// collects UI messages as text. A test makes a request, pumps the connection until the expected UI
// line shows up, and at the end compares the server's report with what should have arrived. The
// last test needs no trade and checks only the encoded bytes.
std::vector<std::string> s_ui;

void Broadcast(uint32_t message, const uint32_t *payload) {
  char line[32];
  snprintf(line, sizeof(line), "%08x", message);
  std::string out = line;
  // Only these three messages have their words recorded. An offer count appears as its bare id,
  // without the number.
  const uint32_t words = message == UI_MSG_TRADE_OPENED ? 2
                         : message == UI_MSG_TRADE_ITEM_ADDED ||
                                 message == UI_MSG_TRADE_ITEM_REMOVED
                             ? 1
                             : 0;
  for (uint32_t i = 0; i < words; ++i)
    out += " " + std::to_string(payload[i]);
  s_ui.push_back(out);
}

class TradeServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    // The base setup may skip or fail; m_context is then still null, and TearDown leaves out the
    // trade's own context.
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureTables(TRADE_RECV_ENDED, TradeCliRegisterMessages);
    TradeCliSetServices(nullptr);
    // Copies the services in place after the reset and swaps one member, so sends still go out on
    // the connection. The copy is a fixture member because its address is handed to the client.
    m_services = *TradeCliGetServices();
    m_services.broadcast = Broadcast;
    TradeCliSetServices(&m_services);
    m_context = TradeCliContextCreate();
    PropContextSetSlot(PROP_SLOT_TRADE, m_context);
    s_ui.clear();
  }
  void TearDown() override {
    if (m_context) {
      // The slot is emptied before the context is destroyed, so it does not point at a dead one.
      PropContextSetSlot(PROP_SLOT_TRADE, nullptr);
      TradeCliContextDestroy(m_context);
      m_context = nullptr;
    }
    TradeCliSetServices(nullptr);
    GameServerTest::TearDown();
  }
  // Looks through all lines since SetUp, not just new ones, so waiting for a line that was already
  // seen returns at once. Wait for something that has not appeared yet.
  bool PumpUntilUi(const std::string &line) {
    return PumpUntil([&] {
      for (const std::string &seen : s_ui)
        if (seen == line)
          return true;
      return false;
    });
  }
  TradeCliServices m_services = {};
  void *m_context = nullptr;
};

TEST_F(TradeServerTest, ATradeRequestByRequest) {
  // The first recv takes the client's automatic reply to the request. The next three take gold
  // 100, which is refused with 1, gold 70, and the item, both accepted with 0. The pause comes
  // after the trade's end.
  ASSERT_NO_FATAL_FAILURE(Serve(
      "{\"op\": \"send\", \"id\": 0, \"fields\": [4660]}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [1]}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [0]}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"send\", \"id\": 1, \"fields\": [0]}, "
      "{\"op\": \"send\", \"id\": 4, \"fields\": [88, 3]}, "
      "{\"op\": \"send\", \"id\": 9, \"fields\": []}, "
      "{\"op\": \"pause\", \"ms\": 200}"));
  ASSERT_TRUE(PumpUntilUi("10000160 1 4660"));
  EXPECT_EQ(TradeCliGetContext()->flags, (uint32_t)TRADE_FLAG_OPEN);

  EXPECT_TRUE(TradeCliOfferGold(100));
  EXPECT_FALSE(TradeCliOfferGold(5));  // the first waits for its answer
  ASSERT_TRUE(PumpUntilUi("10000165"));
  EXPECT_EQ(TradeCliGetContext()->flags, (uint32_t)TRADE_FLAG_OPEN);
  // Possible only because the refusal cleared the GOLD flag; with it set, a second offer is turned
  // down.
  EXPECT_TRUE(TradeCliOfferGold(70));
  ASSERT_TRUE(PumpUntilUi("10000166"));
  uint32_t gold, count;
  const TradeCliOfferItem *items;
  TradeCliGetPlayerOffer(&gold, &count, &items);
  EXPECT_EQ(gold, 70u);

  EXPECT_TRUE(TradeCliAddItem(11, 2));
  ASSERT_TRUE(PumpUntilUi("1000015f"));
  // The player's item 11 is handed back just before the end message. The partner's item 88 leaves
  // no line, as it is stored without a broadcast.
  EXPECT_EQ(s_ui, (std::vector<std::string>{"10000160 1 4660", "10000165", "10000166",
                                            "10000102 11", "10000166", "10000103 11",
                                            "1000015f"}));
  EXPECT_EQ(TradeCliGetContext()->flags, 0u);

  std::vector<std::string> report = Report();
  // The gold offer of 5 is absent: it was turned down by the client and never reached the server.
  EXPECT_EQ(report, (std::vector<std::string>{"{\"id\": 0, \"fields\": [4660]}",
                                              "{\"id\": 3, \"fields\": [100]}",
                                              "{\"id\": 3, \"fields\": [70]}",
                                              "{\"id\": 2, \"fields\": [11, 2]}"}));
}

TEST_F(TradeServerTest, AnotherStatusInTheOfferCountEndsTheConnection) {
  ASSERT_NO_FATAL_FAILURE(Serve(
      "{\"op\": \"send\", \"id\": 2, \"fields\": [0, 3]}, "
      "{\"op\": \"send\", \"id\": 2, \"fields\": [1, 3]}, "
      "{\"op\": \"expect_close\"}"));
  ASSERT_TRUE(PumpUntilClosed());
  // One line only: the first count has status 0 and reaches the UI, while the second has status 1
  // and ends the connection instead.
  EXPECT_EQ(s_ui, (std::vector<std::string>{"10000164"}));
  std::vector<std::string> report = Report();
  ASSERT_FALSE(report.empty());
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(report.back().rfind("{\"closed\": true", 0), 0u) << report.back();
  EXPECT_EQ(LogCount(u"not an offer count"), 1u);
}

TEST_F(TradeServerTest, RequestBytes) {
  const MsgFieldValue gold[] = {TRADE_SEND_OFFER_GOLD, 100};
  const MsgFieldValue add[] = {TRADE_SEND_ADD_ITEM, 0x01020304, 250};
  const MsgFieldValue accept[] = {TRADE_SEND_ACCEPT};
  std::vector<std::string> expect = PythonRun(
      "import struct\n"
      "print(struct.pack('<HI', 3 | 0x8000, 100).hex())\n"
      "print(struct.pack('<HIB', 2 | 0x8000, 0x01020304, 250).hex())\n"
      "print(struct.pack('<H', 4 | 0x8000).hex())\n");
  ASSERT_EQ(expect.size(), 3u);
  EXPECT_EQ(EncodeHex(GC_PROTOCOL_GAME, gold, 2), expect[0]);
  EXPECT_EQ(EncodeHex(GC_PROTOCOL_GAME, add, 3), expect[1]);
  EXPECT_EQ(EncodeHex(GC_PROTOCOL_GAME, accept, 1), expect[2]);
}

}  // namespace
