// The game command channel against the scripted game server: the connect
// block, the handshake, the session-level messages and leaving.
#include "base/rtl/byteorder.h"
#include "yv/net/cli/gcgamecmd_internal.h"
#include "yv/net/cli/gcfixture_test.h"

namespace {

uint64_t s_frames;
MsgConn *s_trackOwner;
const GcGameServices FAKE_SERVICES = {
    [](uint32_t counter, uint32_t period) -> uint64_t {
      return counter == 4 && period == 3 ? s_frames : 0;
    },
    [](MsgConn *conn) { s_trackOwner = conn; },
};

class GcGameTest : public GcFixture {
protected:
  void SetUp() override {
    GcFixture::SetUp();
    m_prevServices = GcGameSetServices(&FAKE_SERVICES);
    s_frames = 0;
    s_trackOwner = nullptr;
  }
  void TearDown() override {
    GcFixture::TearDown();
    GcGameSetServices(m_prevServices);
  }

  // Opens the game connection for transaction 5 to the server's port
  // (given to the manager, as the file client's port is).
  void Connect(uint32_t port) {
    GcConnInit(port);
    GcGameConnectArgs args = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, {}, {}};
    for (int k = 0; k < 16; ++k) {
      args.accountId[k] = (uint8_t)(0xa0 + k);
      args.characterId[k] = (uint8_t)(0xc0 + k);
    }
    m_waitingTransId = 5;
    NetAddress addr = LoopbackAddress(1);  // the port is replaced
    ASSERT_TRUE(GcGameStart(5, &addr, &args));
    EXPECT_TRUE(GcGameIsConnecting());
    EXPECT_FALSE(GcGameStart(6, &addr, &args));
  }

  const GcGameServices *m_prevServices = nullptr;
};

// The connect block: tag, build 37092, program 1, a, b, c, the account id,
// the character id, d, e.
const std::string GAME_CONNECT = "00050c00e4900000010000001111111122222222" "33333333"
                                 "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
                                 "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf" "4444444455555555";

TEST_F(GcGameTest, HandshakeMessagesAndLeaving) {
  s_frames = 50;
  StartPeer("game",
            "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 64}, {\"op\": \"handshake\"}, "
            "{\"op\": \"send\", \"id\": 12, \"fields\": []}, {\"op\": \"recv\"}, "
            "{\"op\": \"send\", \"id\": 13, \"fields\": [30]}, "
            "{\"op\": \"send\", \"id\": 13, \"fields\": [6000]}, "
            "{\"op\": \"send\", \"id\": 13, \"fields\": [5000]}, "
            "{\"op\": \"send\", \"id\": 14, \"fields\": [1, 2, \"hello\", \"world\"]}, "
            "{\"op\": \"recv\"}, {\"op\": \"expect_close\"}]");
  GcConnSetLastId(0xffffffff);
  ASSERT_NO_FATAL_FAILURE(Connect(m_peer.Port()));
  ASSERT_TRUE(PumpUntil([&] { return !m_ended.empty(); }));
  // The handshake ends the waiting transaction with 0, and the
  // connection goes to the agents.
  EXPECT_EQ(m_ended[0], std::make_pair(5u, 0u));
  ASSERT_TRUE(GcGetGameConnection());
  EXPECT_EQ(s_trackOwner, GcGetGameConnection());
  GcConnectBlock block;
  memcpy(&block, Seen(GC_NET_CONNECTED).at(0).data.data(), sizeof(block));
  EXPECT_EQ(block.connId, 1u);  // after 0xffffffff, never 0

  ASSERT_TRUE(PumpUntil([&] { return !Seen(GC_NOTIFY_MESSAGE_TEXT).empty(); }));
  // Every ping is announced; only those up to 5,000 ms are kept.
  EXPECT_EQ(Seen(GC_NOTIFY_PING).size(), 3u);
  uint32_t pings[GC_GAME_PING_SAMPLES];
  GcGameGetPingSamples(pings);
  EXPECT_EQ(std::vector<uint32_t>(pings, pings + 3), (std::vector<uint32_t>{5000, 30, 0}));
  GcMessageText text;
  ASSERT_EQ(Seen(GC_NOTIFY_MESSAGE_TEXT)[0].data.size(), sizeof(text));
  memcpy(&text, Seen(GC_NOTIFY_MESSAGE_TEXT)[0].data.data(), sizeof(text));
  EXPECT_EQ(text.a, 1u);
  EXPECT_EQ(text.b, 2u);
  EXPECT_EQ(std::u16string(text.text1), u"hello");
  EXPECT_EQ(std::u16string(text.text2), u"world");

  // Leaving tells the server; a server that stays is dropped 4 s later.
  GcGameEnd();
  EXPECT_EQ(GcGameGetState(), (uint32_t)GC_GAME_ENDED_BY_CLIENT);
  ASSERT_EQ(FireTimers(4.0f), 1u);
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  std::vector<GcEvent> closed = Seen(GC_NOTIFY_GAME_CLOSED);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].data, (std::vector<uint8_t>{1, 0, 0, 0}));
  EXPECT_FALSE(GcGameIsConnecting());
  EXPECT_FALSE(GcGetGameConnection());
  EXPECT_EQ(s_trackOwner, nullptr);

  std::vector<std::string> lines = FinishPeer();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "{\"connect\": \"" + GAME_CONNECT + "\"}");
  EXPECT_EQ(lines[3], "{\"id\": 10, \"fields\": [20]}");  // 1000 / 50 frames
  EXPECT_EQ(lines[4], "{\"id\": 9, \"fields\": []}");
  EXPECT_EQ(lines[5], "{\"closed\": true, \"bytes\": 0}");
}

// How a game connection that never becomes a session ends the transaction
// and what state it leaves.
struct GameEnd {
  const char *name;
  const char *steps;
  bool serverUp;
  std::vector<std::pair<uint32_t, uint32_t>> ended;
  uint32_t state;
  size_t retries;
  bool closeNotice;  // the handshake had completed
};

class GcGameEndTest : public GcGameTest, public testing::WithParamInterface<GameEnd> {};

TEST_P(GcGameEndTest, EndsTheTransaction) {
  const GameEnd &c = GetParam();
  uint32_t port = LoopbackClosedPort();
  if (c.serverUp) {
    StartPeer("game", std::string("[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 64}, ") +
                          c.steps + ", {\"op\": \"expect_close\"}]");
    port = m_peer.Port();
  }
  ASSERT_NO_FATAL_FAILURE(Connect(port));
  ASSERT_TRUE(PumpUntil([] { return !GcGameIsConnecting(); }));
  EXPECT_EQ(m_ended, c.ended);
  EXPECT_EQ(GcGameGetState(), c.state);
  EXPECT_EQ(LogCount(u"Retrying game server connection"), c.retries);
  // Only a connection that completed its handshake reports its close.
  std::vector<GcEvent> closed = Seen(GC_NOTIFY_GAME_CLOSED);
  ASSERT_EQ(closed.size(), c.closeNotice ? 1u : 0u);
  if (c.closeNotice) {
    EXPECT_EQ(ByteGetLe32(closed[0].data.data()), c.state);
  }
  if (c.serverUp) {
    std::vector<std::string> lines = FinishPeer();
    EXPECT_EQ(lines.back().compare(0, 16, "{\"closed\": true,"), 0) << lines.back();
  } else {
    EXPECT_EQ(Seen(GC_NET_CONNECT_FAILED).at(0).data, (std::vector<uint8_t>{0, 0, 0, 0}));
  }
}

const GameEnd GAME_ENDS[] = {
    {"connect_refused", "", false, {}, GC_GAME_CONNECT_FAILED, 2, false},
    {"server_reason", "{\"op\": \"handshake\", \"then\": \"0b0021000000\"}", true,
     {{5, 0}}, 33, 0, true},
    {"handshake_refused", "{\"op\": \"refuse\", \"code\": 12}", true, {{5, 12}}, GC_GAME_CLOSED,
     0, false},
    // A refusal without a reason is a failed connection, never "on its way".
    {"handshake_refused_without_code", "{\"op\": \"refuse\", \"code\": 0}", true, {{5, 7}},
     GC_GAME_CLOSED, 0, false},
    {"closed_by_server", "{\"op\": \"drop\"}", true, {}, GC_GAME_CLOSED, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, GcGameEndTest, testing::ValuesIn(GAME_ENDS),
                         [](const testing::TestParamInfo<GameEnd> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(GcGameTest, FrameTimeWithoutFramesIsForty) {
  StartPeer("game",
            "[{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": 64}, {\"op\": \"handshake\"}, "
            "{\"op\": \"send\", \"id\": 12, \"fields\": []}, {\"op\": \"recv\"}, "
            "{\"op\": \"expect_close\"}]");
  ASSERT_NO_FATAL_FAILURE(Connect(m_peer.Port()));
  ASSERT_TRUE(PumpUntil([&] { return !m_ended.empty(); }));
  ASSERT_TRUE(GcGetGameConnection());
  PumpFor(300);
  GcConnCancel(GC_PROTOCOL_GAME);
  ASSERT_TRUE(PumpKind(GC_NET_DESTROY));
  std::vector<std::string> lines = FinishPeer();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], "{\"id\": 10, \"fields\": [40]}");
}

}  // namespace
