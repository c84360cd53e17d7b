// A game connection to the scripted game server (missionpeer.py, with the
// comm and trade messages of commpeer.py) for the tests of the clients on
// it: the client connects and completes the handshake, then the server runs
// the test's steps. The clients' tables go with the login client's channel
// at each test's end; each test puts back those that are missing.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "testing/python.h"
#include "yv/net/cli/gcconn.h"
#include "yv/net/cli/gcfixture_test.h"

// A message from its field values through the protocol's channel, as a
// connection encodes it, in hex.
inline std::string EncodeHex(uint32_t protocol, const MsgFieldValue *fields, uint32_t count) {
  uint32_t largest = 0;
  MsgChannel *channel = MsgChannelAcquire(protocol, nullptr, &largest);
  EXPECT_TRUE(channel);
  if (!channel)
    return "";
  static std::string s_out;
  s_out.clear();
  MsgEncoder encoder;
  MsgEncoderInit(&encoder, channel,
                 [](void *, uint8_t *data, uint32_t bytes) { s_out += HexBytes(data, bytes); },
                 nullptr);
  MsgEncodeFields(&encoder, fields, count);
  MsgEncoderFlush(&encoder);
  MsgChannelRelease(channel);
  return s_out;
}

// A step of the server's script: it sends message `id` with the fields
// given as JSON values.
inline std::string ServerSend(uint32_t id, const std::string &fields) {
  return "{\"op\": \"send\", \"id\": " + std::to_string(id) + ", \"fields\": [" + fields + "]}";
}

class GameServerTest : public GcFixture {
protected:
  void TearDown() override {
    if (m_props) {
      PropContextSet(nullptr);
      PropContextDestroy(m_props);
      m_props = nullptr;
    }
    GcFixture::TearDown();
  }
  // The test's thread is the UI thread: the clients' contexts go in a
  // property context of its own, whose clock starts at the time now. It
  // goes at the test's end, after the test's own TearDown.
  void StartUiContext() {
    const uint64_t now = TimeGetFileTime();
    m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_props);
    TimeContextStart(now, TimeGetSystemMs());
  }
  // Registers the tables of a client whose receive id `marker` is not on
  // the game channel.
  static void EnsureTables(uint32_t marker, void (*registerTables)()) {
    uint32_t largest = 0;
    MsgChannel *channel = MsgChannelAcquire(GC_PROTOCOL_GAME, nullptr, &largest);
    bool registered = channel && MsgChannelGetRecvDef(channel, marker) != nullptr;
    if (channel)
      MsgChannelRelease(channel);
    if (!registered)
      registerTables();
  }

  // `script` is the server: missionpeer.py, or itempeer.py, which also
  // reports a message's bytes as sent.
  void Serve(const std::string &steps, const char *script = "missionpeer.py") {
    ASSERT_TRUE(m_peer.Start(script,
                             "{\"steps\": [{\"op\": \"accept\"}, {\"op\": \"connect\", \"bytes\": "
                             "64}, {\"op\": \"handshake\"}, " +
                                 steps + "]}",
                             false))
        << m_peer.Error();
    GcConnInit(m_peer.Port());
    GcGameConnectArgs args = {1, 2, 3, 4, 5, {}, {}};
    m_waitingTransId = 5;
    NetAddress addr = LoopbackAddress(1);  // the port is replaced
    ASSERT_TRUE(GcGameStart(5, &addr, &args));
    ASSERT_TRUE(PumpUntil([&] { return !m_ended.empty(); }));
    ASSERT_EQ(m_ended[0], std::make_pair(5u, 0u));
  }
  bool PumpUntilClosed() {
    return PumpUntil([&] { return !Seen(GC_NOTIFY_GAME_CLOSED).empty(); });
  }
  // The server's report after accept, connect and handshake.
  std::vector<std::string> Report() {
    std::vector<std::string> lines = FinishPeer(), out;
    for (const std::string &line : lines)
      if (line.rfind("{\"accepted\"", 0) && line.rfind("{\"connect\"", 0) &&
          line.rfind("{\"public\"", 0))
        out.push_back(line);
    return out;
  }
  // Sends what the clients queued and expects the server to have read
  // `count` messages after the handshake, each with the bytes of a line
  // that `python` prints after "import struct", in hex.
  void ExpectSentAsPacked(size_t count, const std::string &python) {
    MsgQueueFlush(m_sendQueue);
    std::vector<std::string> lines = Report();
    ASSERT_EQ(lines.size(), count);
    std::vector<std::string> wire = PythonRun("import struct\n" + python);
    ASSERT_EQ(wire.size(), count);
    for (size_t i = 0; i < count; ++i) {
      SCOPED_TRACE(lines[i]);
      EXPECT_NE(lines[i].find("\"bytes\": \"" + wire[i] + "\""), std::string::npos) << wire[i];
    }
  }

  PropContext *m_props = nullptr;  // StartUiContext's
};
