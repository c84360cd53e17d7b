// The agent messages over a real connection: the scripted game server sends
// them through its cipher on 127.0.0.1, the message connection decodes them
// into the agent handlers, and the clock stall reports go back to it.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/agent/agent_test_util.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgcrypt.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/python.h"

namespace {

const uint8_t SECRET[20] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

// The connection writes straight into the test's socket.
int s_fd = -1;
uint32_t SocketSend(IoSocket *, const void *data, uint32_t bytes) {
  const uint8_t *at = (const uint8_t *)data;
  for (uint32_t left = bytes; left;) {
    ssize_t n = write(s_fd, at, left);
    if (n <= 0)
      return 0;
    at += n;
    left -= (uint32_t)n;
  }
  return bytes;
}
void SocketDisconnect(IoSocket *) {}
void SocketSetNagle(IoSocket *, uint32_t) {}
const MsgConnSocketBinding BINDING = {SocketSend, SocketDisconnect, SocketSetNagle};

uint32_t Keyed(void *, uint32_t code) {
  return code == 0;
}

class AgentPeerTest : public AgentWorldTest {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted server";
    AgentWorldTest::SetUp();
    std::string keys = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(keys.begin(), keys.end()).c_str()));
    m_prevBinding = MsgConnSetSocketBinding(&BINDING);
  }
  void TearDown() override {
    if (!m_prevBinding)
      return;
    AgentSetTrackOwner(nullptr);
    if (m_conn)
      MsgConnDestroy(m_conn, 1, 0);
    MsgConnSetSocketBinding(m_prevBinding);
    s_fd = -1;
    AgentWorldTest::TearDown();
  }

  void Open(const std::string &steps) {
    ASSERT_TRUE(m_peer.Start("agentpeer.py", "{\"server\": \"game\", \"steps\": " + steps + "}"))
        << m_peer.Error();
    s_fd = m_peer.Socket();
    uint32_t bytes;
    const uint8_t *params = MsgKeyGetParams(&bytes);
    m_conn = MsgConnCreate((IoSocket *)&s_fd, AGENT_MSG_PROTOCOL, Keyed, bytes, params,
                           sizeof(SECRET), SECRET);
    ASSERT_TRUE(m_conn);
    AgentSetTrackOwner(m_conn);
  }

  // Feeds what the server sends into the connection until done; false
  // after 10 s, at the end of the stream or when the connection refuses.
  bool PumpUntil(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      pollfd p = {s_fd, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0)
        continue;
      uint8_t buffer[4096];
      ssize_t n = read(s_fd, buffer, sizeof(buffer));
      if (n <= 0 || !MsgConnRecv(m_conn, buffer, (uint32_t)n, nullptr))
        return false;
    }
    return true;
  }

  // A frame of the client: world 1 moves on and stall reports go out.
  void Frame(uint32_t ms) {
    AgentAdvanceTime(ms);
    MsgConnFlush(m_conn);
  }

  uint32_t Time(uint32_t world) { return m_agents->world[world].timerQueue.GetTime(); }

  ScriptedPeer m_peer;
  MsgConn *m_conn = nullptr;
  const MsgConnSocketBinding *m_prevBinding = nullptr;
};

TEST_F(AgentPeerTest, ServerCreatesMovesAndRemovesAnAgent) {
  // Agent 5 at (0, 0) walks to (100, 0) at 100 units a second; the server
  // stalls its clock for a while on the way.
  ASSERT_NO_FATAL_FAILURE(Open(
      "[{\"op\": \"accept\"}, {\"op\": \"handshake\"}, "
      "{\"op\": \"send\", \"id\": 32, \"fields\": [1000]}, "
      "{\"op\": \"send\", \"id\": 33, \"fields\": [5, 77, 1, 0, [0.0, 0.0], 0, [1.0, 0.0], 1, "
      "100.0, 1.0, 20.0, 0, 0.0, 0, 0, 1000, 0, [0.0, 0.0], [0.0, 0.0], 0, 0, [0.0, 0.0], 0]}, "
      "{\"op\": \"send\", \"id\": 42, \"fields\": [5, [100.0, 0.0], 0, -1]}, "
      "{\"op\": \"send\", \"id\": 31, \"fields\": [500]}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"send\", \"id\": 31, \"fields\": [500]}, "
      "{\"op\": \"recv\"}, "
      "{\"op\": \"send\", \"id\": 34, \"fields\": [5]}, "
      "{\"op\": \"expect_close\"}]"));

  ASSERT_TRUE(PumpUntil([&] { return Time(WORLD_SYNC) == 1500; }));
  ASSERT_TRUE(AgentExists(5));
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_CREATED);
  EXPECT_EQ(Notes()[0].clientData, (void *)77);
  EXPECT_FLOAT_EQ(Sync(5)->PositionForQueries(Time(WORLD_SYNC)).x, 50.0f);
  TakeTypes();

  // World 1 walks the recorded path on the frame clock; 1,300 ms without a
  // time step stall it, which the server hears once.
  for (int frame = 0; frame < 13; ++frame)
    Frame(100);
  float position[2];
  AgentGetPosition2d(position, 5);
  EXPECT_GT(position[0], 0.0f);

  // The next time step ends the stall; world 0 arrives and world 1 with it.
  ASSERT_TRUE(PumpUntil([&] { return Time(WORLD_SYNC) == 2000; }));
  EXPECT_EQ(Sync(5)->m_point.x, 100.0f);
  EXPECT_FALSE(Sync(5)->IsMoving());
  Frame(100);
  for (int frame = 0; frame < 20 && Notes().empty(); ++frame)
    Frame(100);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
  AgentGetPosition2d(position, 5);
  EXPECT_EQ(position[0], 100.0f);
  EXPECT_EQ(position[1], 0.0f);

  ASSERT_TRUE(PumpUntil([&] { return !AgentExists(5); }));
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_REMOVED});

  std::vector<std::string> lines;
  EXPECT_TRUE(m_peer.Finish(&lines)) << (lines.empty() ? "" : lines.back());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "{\"accepted\": true}");
  EXPECT_EQ(lines[1].compare(0, 11, "{\"public\": "), 0) << lines[1];
  EXPECT_EQ(lines[2], "{\"id\": 11, \"fields\": []}");
  EXPECT_EQ(lines[3], "{\"id\": 12, \"fields\": []}");
  EXPECT_EQ(lines[4], "{\"closed\": true, \"bytes\": 0}");
}

}  // namespace
