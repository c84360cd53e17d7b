// The item messages on a real game connection against the scripted game
// server, whose tables are its own (testing/peers/itempeer.py): the
// server's records decoded by the game channel into the handlers, and the
// requests' bytes on the wire compared with Python's struct.pack.
#include <cstring>

#include "base/rtl/time.h"
#include "net/msg/msgchannel.h"
#include "yv/item/cli/itfixture_test.h"
#include "yv/mission/cli/mcserver_test.h"
#include "yv/net/cli/gcconn.h"

namespace {

class ItemServerTest : public GameServerTest {
protected:
  void SetUp() override {
    GameServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    RegisterItemTables();
    StartUiContext();
    ItemFake::s_fake = &m_fake;
    ItemCliServices s = ItemFake::Services();
    s.send = ItemCliDefaultServices().send;  // on the game connection
    m_previous = ItemCliSetServices(&s);
  }
  void TearDown() override {
    if (m_props)
      ItemCliSetServices(&m_previous);
    GameServerTest::TearDown();
    ItemFake::s_fake = nullptr;
    // The game channel went with the login client's tables: the item
    // client's stand as they did before main.
    if (!IsSkipped())
      RegisterItemTables();
  }
  static void RegisterItemTables() { EnsureTables(357, [] { ItemCliRegisterMessages(); }); }

  // The game server with its steps after the handshake; the client
  // connects and completes the handshake.
  void Serve(const std::string &steps) { GameServerTest::Serve(steps, "itempeer.py"); }
  bool PumpUntilBroadcast(uint32_t message, size_t count = 1) {
    return PumpUntil([&] { return m_fake.Payloads(message).size() >= count; });
  }

  ItemFake m_fake;
  ItemCliServices m_previous = {};
};

// A player inventory 1 with carried bags 40 (slot 0) and 41 (slot 1).
const std::string SETUP = ServerSend(327, "1, 0") + ", " + ServerSend(322, "1, 1, 0, 40, 20, 0") +
                          ", " + ServerSend(322, "1, 1, 1, 41, 20, 0");
// Item 5 of type 2 with its details: text 900 as its name, one code word.
const std::string ITEM_5 = ServerSend(357, "5, 4096, 2, 0, 0, 0, 0, 1, 10, 77, 3, \"\\u0484\", [[" +
                                               std::to_string((592u << 20) | (6u << 8)) + "]]");

// Every id of the item client's range but 117 (sent) and 333 and 342
// (received) is on the game channel.
TEST_F(ItemServerTest, GameChannelHoldsTheItemMessages) {
  uint32_t largest = 0;
  MsgChannel *channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
  ASSERT_TRUE(channel);
  uint32_t received = 0;
  for (uint32_t id = ITEM_RECV_FIRST; id <= ITEM_RECV_LAST; ++id)
    received += MsgChannelGetRecvDef(channel, id) != nullptr;
  EXPECT_EQ(received, (uint32_t)ITEM_RECV_MESSAGES);
  EXPECT_FALSE(MsgChannelGetRecvDef(channel, 333));
  EXPECT_FALSE(MsgChannelGetRecvDef(channel, 342));
  for (uint32_t id = ITEM_SEND_FIRST; id <= ITEM_SEND_LAST; ++id) {
    if (id != 117) {
      EXPECT_EQ(MsgChannelGetSendDef(channel, id)->cmds[0], id);
    }
  }
  MsgChannelRelease(channel);
}

TEST_F(ItemServerTest, ScriptedInventoryReachesTheBagsAndTheWindows) {
  ASSERT_NO_FATAL_FAILURE(
      Serve(ServerSend(327, "1, 0") + ", " + ServerSend(322, "1, 1, 0, 40, 20, 0") + ", " + ITEM_5 +
            ", " + ServerSend(321, "1, 5, 40, 3") + ", " + ServerSend(353, "5, 5") + ", " +
            ServerSend(353, "0, 5") + ", " + "{\"op\": \"pause\", \"ms\": 300}"));
  ASSERT_TRUE(PumpUntilBroadcast(UI_MSG_ITEM_DESTROYED));
  std::vector<uint32_t> expected = {UI_MSG_ITEM_BAG_ADDED, UI_MSG_ITEM_PLACED, UI_MSG_ITEM_KEPT,
                                    UI_MSG_ITEM_REMOVED, UI_MSG_ITEM_DESTROYED};
  EXPECT_EQ(m_fake.Messages(), expected);
  EXPECT_EQ(m_fake.Payloads(UI_MSG_ITEM_PLACED), (std::vector<std::vector<uint32_t>>{{1, 5, 0, 3}}));
  EXPECT_FALSE(ItemCliValidate(5));
  EXPECT_TRUE(m_fake.logs.empty()) << m_fake.logs[0];
  Report();
}

TEST_F(ItemServerTest, DetailsArriveAsTheServerSentThem) {
  ASSERT_NO_FATAL_FAILURE(
      Serve(SETUP + ", " + ITEM_5 + ", " +
            ServerSend(356, "5, 78, 3, \"\\u0484\", [[" + std::to_string((592u << 20) | (6u << 8)) +
                                "]]") +
            ", " + ServerSend(321, "1, 5, 41, 2") + ", " + "{\"op\": \"pause\", \"ms\": 300}"));
  ASSERT_TRUE(PumpUntilBroadcast(UI_MSG_ITEM_PLACED));
  ASSERT_TRUE(ItemCliValidate(5));
  EXPECT_EQ(ItemCliGetQuantity(5), 3u);
  EXPECT_EQ(ItemCliGetElement(5), 6u);
  EXPECT_EQ(ItemCliGetData(5)->value, 10u);
  uint32_t def = 0;
  EXPECT_TRUE(ItemCliGetItemDef(5, &def));
  EXPECT_EQ(def, 78u);
  TArray<uint32_t> items;
  ItemCliGetBagItems(1, &items);
  EXPECT_EQ(items[2], 5u);
  Report();
}

TEST_F(ItemServerTest, RequestsGoOutAsTheWireLaysThemOut) {
  ASSERT_NO_FATAL_FAILURE(
      Serve(SETUP + ", " + ITEM_5 + ", " +
            ServerSend(357, "6, 4096, 2, 0, 0, 0, 0, 0, 0, 1, 1, \"\\u0484\", []") + ", " +
            ServerSend(357, "7, 4096, 2, 0, 0, 0, 0, 0, 0, 1, 1, \"\\u0484\", []") +
            ", {\"op\": \"recv_bytes\"}, {\"op\": \"recv_bytes\"}, "
            "{\"op\": \"recv_bytes\"}"));
  ASSERT_TRUE(PumpUntilBroadcast(UI_MSG_ITEM_BAG_ADDED, 2));
  ASSERT_TRUE(PumpUntil([] { return ItemCliValidate(7); }));
  EXPECT_TRUE(ItemCliMoveItem(5, 1, 4));
  const uint32_t dyes[] = {6, 7};
  ItemCliDyeItem(5, 2, dyes);
  ItemCliRemoveBookPage(5, 3, -1, 2);
  ASSERT_NO_FATAL_FAILURE(ExpectSentAsPacked(
      3,
      "print(struct.pack('<HIHB', 113 | 0x8000, 5, 41, 4).hex())\n"
      "print(struct.pack('<HIHII', 105 | 0x8000, 5, 2, 6, 7).hex())\n"
      "print(struct.pack('<HIBHB', 102 | 0x8000, 5, 3, 0, 2).hex())\n"));
}

}  // namespace
