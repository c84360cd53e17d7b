// Message connections against the scripted message server, over the socket
// layer on 127.0.0.1: key agreement, cipher, framing and the table-described
// messages, each checked by the server's own reading.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe/exesock.h"
#include "base/os/exe/exesock_internal.h"
#include "base/services/bignum.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgconn_internal.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/python.h"
#include "testing/socket.h"

namespace {

using namespace std::chrono_literals;
typedef std::vector<uint8_t> Bytes;

const uint32_t TEXT[] = {1, 0x2017, 0x000};  // string of 32, value
// A value, then up to 3 elements of 32 record bytes each: a value that takes two bytes on the
// wire, a string of 4, and a count with up to 4 dwords.
const uint32_t GROUP[] = {2, 0x000, 0x30c, 0x204, 0x417, 0x42b, 0x00a};
// 16 fixed bytes and a value sent as one byte: 2 + 16 + 1 = 19 bytes on the wire, 24 in the
// record.
const uint32_t BLOCK[] = {3, 0x1005, 0x108};
const uint32_t FILL[] = {4, 0x1000b, 0x006};  // up to 256 bytes
constexpr uint32_t PROTOCOL = 0x22;

// Starts at 1 because cmds[0] is the message id, which Tables writes as the key. TEXT gives [8215,
// 0].
std::string Words(const uint32_t *cmds, size_t count) {
  std::string s = "[";
  for (size_t k = 1; k < count; ++k)
    s += (k > 1 ? ", " : "") + std::to_string(cmds[k]);
  return s + "]";
}

std::string Tables() {
  std::string t = "{\"1\": " + Words(TEXT, std::size(TEXT)) +
                  ", \"2\": " + Words(GROUP, std::size(GROUP)) +
                  ", \"3\": " + Words(BLOCK, std::size(BLOCK)) +
                  ", \"4\": " + Words(FILL, std::size(FILL)) + "}";
  // The server gets the same tables for both directions, so it can echo any message it has read.
  return "\"recv\": " + t + ", \"send\": " + t;
}

// Message records, field by field.
struct Rec {
  Bytes data;
  Rec &U32(uint32_t v) {
    for (int k = 0; k < 4; ++k)
      data.push_back((uint8_t)(v >> (8 * k)));
    return *this;
  }
  Rec &Str(const std::u16string &s, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      char16_t ch = k < s.size() ? s[k] : 0;
      data.push_back((uint8_t)ch);
      data.push_back((uint8_t)(ch >> 8));
    }
    return *this;
  }
  Rec &Zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  Rec &Fill(size_t n, uint8_t first) {
    for (size_t k = 0; k < n; ++k)
      data.push_back((uint8_t)(first + k));
    return *this;
  }
};

// Message 4 with n bytes: 4 + n bytes on the wire.
Bytes FillRecord(uint32_t n) {
  // n may be at most 256, or 256 - n wraps. The record is 264 bytes whatever n is; only the count
  // tells the encoder how much to send.
  return Rec().U32(4).U32(n).Fill(n, 0).Zeros(256 - n).data;
}

// One socket's notifications, handed to the test's thread as the connection
// manager hands them to the UI thread.
struct Link {
  // LinkNotify writes the fields below under this lock, and the test's thread waits for them
  // through changed. After a connection has ended, a test that opens another must reset connected,
  // ended and reads.
  std::mutex mutex;
  std::condition_variable changed;
  IoSocket *socket = nullptr;
  bool connected = false;
  // Also set when the connect failed, so a wait for connected must look at both.
  bool ended = false;
  std::deque<Bytes> reads;
};

uint32_t LinkNotify(IoSocket *socket, uint32_t code, void *record, void **userData) {
  Link *link;
  // The first notification carries the param given to IoSocketConnect. Storing it in userData is
  // what lets the later ones find their Link.
  if (code == SOCKET_NOTIFY_CONNECTED || code == SOCKET_NOTIFY_CONNECT_FAILED) {
    link = (Link *)((IoSocketConnectRecord *)record)->param;
    *userData = link;
  } else {
    link = (Link *)*userData;
  }
  std::lock_guard<std::mutex> lock(link->mutex);
  switch (code) {
    case SOCKET_NOTIFY_CONNECTED:
      link->socket = socket;
      link->connected = true;
      break;
    case SOCKET_NOTIFY_READ: {
      IoSocketDataRecord *data = (IoSocketDataRecord *)record;
      // Copied because the data is decoded later on another thread; consumed then tells the socket
      // layer that nothing is left in its buffer.
      link->reads.emplace_back(data->buffer, data->buffer + data->bytes);
      data->consumed = data->bytes;
      break;
    }
    default:
      link->ended = true;
      break;
  }
  link->changed.notify_all();
  return 1;
}

// What the connection hands the socket layer, on the way through.
std::vector<uint32_t> s_sendSizes;
uint32_t CountingSend(IoSocket *socket, const void *data, uint32_t bytes) {
  s_sendSizes.push_back(bytes);
  return MsgConnGetDefaultSocketBinding()->send(socket, data, bytes);
}

const uint8_t SECRET[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 22, 33, 44, 55, 66, 77, 88, 99, 111};

class MsgPeerTest : public testing::Test {
protected:
  void SetUp() override {
    if (!PythonAvailable())
      GTEST_SKIP() << "no Python for the scripted server";
    std::string path = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(path.begin(), path.end()).c_str()));
    static bool registered;
    if (!registered) {
      registered = true;
      const MsgSendDef sends[] = {{TEXT, 3}, {GROUP, 7}, {BLOCK, 3}, {FILL, 3}};
      const MsgRecvDef recvs[] = {
          {TEXT, 3, Keep}, {GROUP, 7, Keep}, {BLOCK, 3, Keep}, {FILL, 3, Keep}};
      MsgChannelRegister(PROTOCOL, nullptr, sends, 4, recvs, 4);
    }
    MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &m_recordBytes);
    MsgChannelRelease(channel);
    // A copy of the default binding in which only send is replaced, so disconnects and Nagle
    // changes reach the real socket.
    m_binding = *MsgConnGetDefaultSocketBinding();
    m_binding.send = CountingSend;
    m_prevBinding = MsgConnSetSocketBinding(&m_binding);
    s_sendSizes.clear();
  }

  void TearDown() override {
    if (m_conn || m_link.socket)
      Close();
    MsgConnSetSocketBinding(m_prevBinding);
  }

  // Starts the server with its steps, connects to it through the socket
  // layer and creates the connection over that socket.
  void Open(const std::string &steps, const uint8_t *secret = SECRET) {
    // A failed ASSERT only leaves this function, so the tests call Open through
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(m_peer.Start("msgpeer.py", "{" + Tables() + ", \"steps\": " + steps + "}", false))
        << m_peer.Error();
    NetAddress addr = LoopbackAddress((uint16_t)m_peer.Port());
    uint32_t id = 0;
    // The outcome comes through LinkNotify, which finds the Link in the param, so the wait below
    // is for that.
    IoSocketConnect(&id, &addr, LinkNotify, 0, &m_link, nullptr, 0, 0, 0, SOCKET_BUFFER_DEFAULT,
                    SOCKET_BUFFER_DEFAULT);
    {
      std::unique_lock<std::mutex> lock(m_link.mutex);
      ASSERT_TRUE(m_link.changed.wait_for(lock, 10s, [&] { return m_link.connected || m_link.ended; }));
      ASSERT_TRUE(m_link.connected);
    }
    uint32_t bytes;
    const uint8_t *params = MsgKeyGetParams(&bytes);
    // Sends the public value at once. Callback cannot run before m_conn is set, since input
    // reaches the connection only through Pump. A null secret goes with 0 bytes and leaves the
    // connection to find its own.
    m_conn = MsgConnCreate(m_link.socket, PROTOCOL, Callback, bytes, params, secret ? 20 : 0,
                           secret);
    ASSERT_TRUE(m_conn);
  }

  // Feeds what arrives into the connection until done: 1; 0 when the
  // connection refused the input, 2 when the socket ended first.
  uint32_t Pump(const std::function<bool()> &done) {
    while (!done()) {
      Bytes chunk;
      {
        std::unique_lock<std::mutex> lock(m_link.mutex);
        // The result is not looked at: after 10 seconds of silence reads is still empty and Pump
        // returns 2, the same as for an ended socket. Chunks that came before the end are still
        // decoded first.
        m_link.changed.wait_for(lock, 10s, [&] { return !m_link.reads.empty() || m_link.ended; });
        if (m_link.reads.empty())
          return 2;
        // Moved out so the lock is free while the chunk is decoded and the socket's thread can go
        // on queueing.
        chunk = std::move(m_link.reads.front());
        m_link.reads.pop_front();
      }
      m_stream.insert(m_stream.end(), chunk.begin(), chunk.end());
      // The last argument becomes the param of Keep and Callback.
      if (!MsgConnRecv(m_conn, chunk.data(), (uint32_t)chunk.size(), this))
        return 0;
    }
    return 1;
  }
  uint32_t PumpMessages(size_t count) {
    return Pump([&] { return m_records.size() >= count; });
  }
  uint32_t PumpKey() {
    return Pump([&] { return m_conn->mode == MSGCONN_MODE_ENCRYPTED; });
  }

  // Ends as the connection manager does: the connection goes, the socket is
  // disconnected and deleted once it reported its end.
  void Close() {
    if (m_conn)
      MsgConnDestroy(m_conn, 1, 0);
    m_conn = nullptr;
    if (!m_link.socket)
      return;
    {
      std::unique_lock<std::mutex> lock(m_link.mutex);
      // LinkNotify still writes to m_link until the end is reported, so the socket may be deleted
      // only after this wait.
      EXPECT_TRUE(m_link.changed.wait_for(lock, 10s, [&] { return m_link.ended; }));
    }
    IoSocketDelete(m_link.socket);
    m_link.socket = nullptr;
  }

  // The server's report, one JSON line per event, once it ended.
  std::vector<std::string> Finish() {
    Close();
    std::vector<std::string> lines;
    EXPECT_TRUE(m_peer.Finish(&lines)) << (lines.empty() ? "" : lines.back());
    return lines;
  }

  Bytes Padded(Bytes record) const {
    record.resize(m_recordBytes);
    return record;
  }

  static uint32_t Keep(const void *record, void *param) {
    MsgPeerTest *test = (MsgPeerTest *)param;
    test->m_records.emplace_back((const uint8_t *)record,
                                 (const uint8_t *)record + test->m_recordBytes);
    // The connection reuses its record and writes only what a message
    // holds: clear it so that records compare whole.
    memset(const_cast<void *>(record), 0, test->m_recordBytes);
    return 1;
  }

  static uint32_t Callback(void *param, uint32_t code) {
    MsgPeerTest *test = (MsgPeerTest *)param;
    test->m_codes.push_back(code);
    // As the connection's owners do once it is keyed.
    if (!code && test->m_conn)
      MsgConnSetNagle(test->m_conn, 0);
    return 1;
  }

  ScriptedPeer m_peer;
  Link m_link;
  MsgConn *m_conn = nullptr;
  MsgConnSocketBinding m_binding;
  const MsgConnSocketBinding *m_prevBinding = nullptr;
  uint32_t m_recordBytes = 0;
  std::vector<Bytes> m_records;
  std::vector<uint32_t> m_codes;
  Bytes m_stream;  // every byte the server sent
};

// The exponent comes from the secret, so this is the value that a connection created with the same
// secret must have sent.
std::string PublicHex(const uint8_t *secret) {
  uint32_t bytes;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  CBigNum shared, pub;
  MsgKeyAgree(bytes, params, 20, secret, &shared, &pub);
  uint32_t n;
  const uint8_t *image = pub.GetBytes(&n);
  return HexBytes(image, n);
}

TEST_F(MsgPeerTest, KeyedConnectionCarriesMessagesBothWays) {
  // The server's first message shares the write of its key record.
  ASSERT_NO_FATAL_FAILURE(
      Open("[{\"op\": \"handshake\", \"then\": \"0300000102030405060708090a0b0c0d0e0f2a\"}, "
           "{\"op\": \"echo\", \"count\": 4}, {\"op\": \"send\", \"id\": 1, \"fields\": "
           "[\"from the server \\u00e9\", 4294967295]}]"));
  // The first bytes are the public value record, and nothing else before
  // the key.
  ASSERT_EQ(s_sendSizes.size(), 1u);
  // Getting this message shows that the key record was taken first and that the 19 bytes behind it
  // in the same write went through the cipher. The last of them, 2a, is the 42 below.
  ASSERT_EQ(PumpMessages(1), 1u);
  EXPECT_EQ(m_codes, std::vector<uint32_t>{0});
  EXPECT_EQ(m_records[0], Padded(Rec().U32(3).Fill(16, 0).U32(42).data));
  int on = 0;
  socklen_t size = sizeof(on);
  // Callback turned Nagle off with 0 as soon as the key came, which the socket shows as
  // TCP_NODELAY on.
  getsockopt(IoSocketGetSystemSocket(m_link.socket), IPPROTO_TCP, TCP_NODELAY, &on, &size);
  EXPECT_EQ(on, 1);

  // Every field kind the tables use, in both record and field forms.
  std::vector<Bytes> sent;
  sent.push_back(Rec().U32(1).Str(u"h\u00e9llo \u4e2d", 32).U32(0x89abcdef).data);
  Rec group;
  // Value 7 and two elements. The first holds 3 of its 4 dwords, bytes 1 to 12, and 4 unused
  // bytes; the second is empty; the third is not counted but still takes its 32 bytes. In all 4 +
  // 4 + 4 + 3 x 32 = 108 bytes.
  group.U32(2).U32(7).U32(2);
  group.U32(0x1234).Str(u"ab", 4).U32(3).Fill(12, 1).Zeros(4);
  group.U32(0xffff).Str(u"", 4).U32(0).Zeros(16);
  group.Zeros(12 + 4 + 16);
  sent.push_back(group.data);
  sent.push_back(Rec().U32(2).U32(9).U32(0).Zeros(3 * (12 + 4 + 16)).data);
  for (size_t k = 0; k < 3; ++k)
    MsgConnSend(m_conn, (uint32_t)sent[k].size(), sent[k].data());
  uint8_t block[16];
  for (int k = 0; k < 16; ++k)
    block[k] = (uint8_t)(0xf0 + k);
  // In the field form the id comes first, and a block is passed as a pointer in the value. The
  // server's echo must equal the record built next.
  const MsgFieldValue fields[] = {3, (MsgFieldValue)block, 0x7f};
  MsgConnSendFields(m_conn, fields, 3);
  sent.push_back(Rec().U32(3).Fill(16, 0xf0).U32(0x7f).data);
  MsgConnFlush(m_conn);

  // One message from the handshake, four echoes, and the server's own last one.
  ASSERT_EQ(PumpMessages(6), 1u);
  for (size_t k = 0; k < 4; ++k)
    EXPECT_EQ(HexBytes(m_records[1 + k].data(), m_recordBytes),
              HexBytes(Padded(sent[k]).data(), m_recordBytes))
        << k;
  EXPECT_EQ(m_records[5], Padded(Rec().U32(1).Str(u"from the server \u00e9", 32).U32(0xffffffff).data));

  std::vector<std::string> lines = Finish();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "{\"public\": \"" + PublicHex(SECRET) + "\"}");
  EXPECT_EQ(lines[1], "{\"id\": 1, \"fields\": [\"h\\u00e9llo \\u4e2d\", 2309737967]}");
  EXPECT_EQ(lines[2],
            "{\"id\": 2, \"fields\": [7, [[4660, \"ab\", 3, \"010203040506070809"
            "0a0b0c\"], [65535, \"\", 0, \"\"]]]}");
  EXPECT_EQ(lines[3], "{\"id\": 2, \"fields\": [9, []]}");
  EXPECT_EQ(lines[4], "{\"id\": 3, \"fields\": [\"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\", 127]}");
}

TEST_F(MsgPeerTest, SecretFromTheEntropyPool) {
  ASSERT_NO_FATAL_FAILURE(Open("[{\"op\": \"handshake\"}, {\"op\": \"recv\"}]", nullptr));
  ASSERT_EQ(PumpKey(), 1u);
  const MsgFieldValue fields[] = {1, (MsgFieldValue)u"pool", 5};
  MsgConnSendFields(m_conn, fields, 3);
  MsgConnFlush(m_conn);
  std::vector<std::string> lines = Finish();
  ASSERT_EQ(lines.size(), 2u);
  // SECRET would give a fixed public value, so a different one shows that the connection took its
  // secret from elsewhere.
  EXPECT_NE(lines[0], "{\"public\": \"" + PublicHex(SECRET) + "\"}");
  EXPECT_EQ(lines[1], "{\"id\": 1, \"fields\": [\"pool\", 5]}");
}

TEST_F(MsgPeerTest, FullSendBufferIsOneSocketSend) {
  ASSERT_NO_FATAL_FAILURE(Open("[{\"op\": \"handshake\"}, {\"op\": \"recv\", \"count\": 12}]"));
  ASSERT_EQ(PumpKey(), 1u);
  s_sendSizes.clear();
  // 5 x 260 + 160 = 1,460 bytes: out at once, without a flush.
  for (int k = 0; k < 5; ++k)
    MsgConnSend(m_conn, 8 + 256, FillRecord(256).data());
  EXPECT_TRUE(s_sendSizes.empty());
  MsgConnSend(m_conn, 8 + 256, FillRecord(156).data());
  EXPECT_EQ(s_sendSizes, std::vector<uint32_t>{1460});
  // 1,461: one byte stays for the flush.
  for (int k = 0; k < 5; ++k)
    MsgConnSend(m_conn, 8 + 256, FillRecord(256).data());
  MsgConnSend(m_conn, 8 + 256, FillRecord(157).data());
  EXPECT_EQ(s_sendSizes, (std::vector<uint32_t>{1460, 1460}));
  MsgConnFlush(m_conn);
  EXPECT_EQ(s_sendSizes, (std::vector<uint32_t>{1460, 1460, 1}));

  std::vector<std::string> lines = Finish();
  // The public value and 12 messages. The last byte of message 12 came in a send of its own, and
  // the server still reads the message whole.
  ASSERT_EQ(lines.size(), 13u);
  for (size_t k = 1; k < 13; ++k) {
    uint32_t n = k == 6 ? 156 : k == 12 ? 157 : 256;
    std::string data;
    // HexBytes sees only the first byte of b in memory, the low one on a little-endian machine.
    for (uint32_t b = 0; b < n; ++b)
      data += HexBytes(&b, 1);
    EXPECT_EQ(lines[k], "{\"id\": 4, \"fields\": [" + std::to_string(n) + ", \"" + data + "\"]}")
        << k;
  }
}

TEST_F(MsgPeerTest, StreamSplitAnywhereDecodesTheSame) {
  // The server's key record and messages, as one connection received them;
  // then the same bytes again, cut at every place and a byte at a time.
  ASSERT_NO_FATAL_FAILURE(Open(
      "[{\"op\": \"handshake\", \"then\": \"01000100610001020304\"}, "
       "{\"op\": \"send\", \"id\": 2, \"fields\": [5, [[1, \"xy\", 2, \"0102030405060708\"]]]}, "
       "{\"op\": \"send\", \"id\": 3, \"fields\": [\"000102030405060708090a0b0c0d0e0f\", 255]}]"));
  ASSERT_EQ(PumpMessages(3), 1u);
  std::vector<Bytes> live = m_records;
  Bytes stream = m_stream;
  // Key record, then messages of 10, 25 and 19 bytes.
  ASSERT_EQ(stream.size(), 22u + 10 + 25 + 19);
  EXPECT_EQ(live[0], Padded(Rec().U32(1).Str(u"a", 32).U32(0x04030201).data));

  uint32_t bytes;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  // The stream has 76 bytes: cuts 0 to 76 give two pieces, and 77 goes byte by byte.
  for (size_t cut = 0; cut <= stream.size() + 1; ++cut) {
    m_records.clear();
    // The stream can be replayed because SECRET is also Open's default: the shared value is the
    // same, so the recorded key record yields the same key. Decoding needs neither a socket nor a
    // callback.
    MsgConn *mc = MsgConnCreate(nullptr, PROTOCOL, nullptr, bytes, params, 20, SECRET);
    if (cut <= stream.size()) {
      EXPECT_EQ(MsgConnRecv(mc, stream.data(), (uint32_t)cut, this), 1u) << cut;
      EXPECT_EQ(MsgConnRecv(mc, stream.data() + cut, (uint32_t)(stream.size() - cut), this), 1u)
          << cut;
    } else {
      for (uint8_t byte : stream)
        EXPECT_EQ(MsgConnRecv(mc, &byte, 1, this), 1u);
    }
    EXPECT_EQ(m_records, live) << cut;
    MsgConnDestroy(mc, 0, 0);
  }
  Finish();
}

TEST_F(MsgPeerTest, LimitViolationsEndOnlyThatConnection) {
  // The first three inputs each break one limit: length 32 in a string of 32, 4 elements where 3
  // are allowed, 5 dwords where 4 are. The ids 9 and 0xffff are in no table. Hex digits are in
  // wire order, so 2000 is 32.
  const struct {
    const char *what;
    std::string bytes;  // hex, through the server's cipher
  } cases[] = {
      {"string as long as its room", "0100" "2000" + std::string(128, '4') + "00000000"},
      {"group above its count", "0200" "00000000" "04"},
      {"array above its count", "0200" "00000000" "01" "0100" "0000" "0500"},
      {"unknown message", "0900"},
      {"id beyond every table", "ffff"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    m_records.clear();
    // Left over from the previous case; with ended still true, the wait in Open would return
    // before the new connection stands.
    m_link.connected = m_link.ended = false;
    m_link.reads.clear();
    // A good message first, the bad one behind it in the same write.
    ASSERT_NO_FATAL_FAILURE(Open("[{\"op\": \"handshake\"}, {\"op\": \"enc\", \"hex\": \"0300" +
                                 std::string(34, '0') + "\"}, {\"op\": \"enc\", \"hex\": \"" + c.bytes +
                                 "\"}, {\"op\": \"expect_close\"}]"));
    // Asks for two messages but gets 0 after the good one, because the bad one is refused before
    // it reaches Keep.
    EXPECT_EQ(PumpMessages(2), 0u);
    EXPECT_EQ(m_records.size(), 1u);
    std::vector<std::string> lines = Finish();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].rfind("{\"closed\": true", 0), 0u) << lines[1];
  }
}

TEST_F(MsgPeerTest, RecordsBeforeTheKeyThatEndTheConnection) {
  // The hex goes out unencrypted. The bytes ef, be, ad, de make 0xdeadbeef, lowest first, across a
  // pause; code 0 is reported as MSGCONN_CODE_REFUSED; 0x17 is 23 where a key record has 22.
  const struct {
    const char *what;
    std::string steps;
    std::vector<uint32_t> codes;  // what the callback is told
  } cases[] = {
      {"refusal in pieces",
       "{\"op\": \"raw\", \"hex\": \"0206ef\"}, {\"op\": \"pause\"}, "
       "{\"op\": \"raw\", \"hex\": \"beadde\"}",
       {0xdeadbeef}},
      {"refusal of code 0", "{\"op\": \"raw\", \"hex\": \"020600000000\"}",
       {MSGCONN_CODE_REFUSED}},
      // Ends on its header, without waiting for the rest it announces.
      {"key record announcing 23 bytes", "{\"op\": \"raw\", \"hex\": \"01170102\"}", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    m_codes.clear();
    m_link.connected = m_link.ended = false;
    m_link.reads.clear();
    ASSERT_NO_FATAL_FAILURE(Open("[" + c.steps + ", {\"op\": \"expect_close\"}]"));
    // The condition stays false, so Pump ends only by a refusal or by the socket's end; 0 proves
    // that the connection itself refused the input.
    EXPECT_EQ(Pump([] { return false; }), 0u);
    EXPECT_EQ(m_codes, c.codes);
    std::vector<std::string> lines = Finish();
    // No handshake step runs, so no public value is reported.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("{\"closed\": true", 0), 0u) << lines[0];
  }
}

}  // namespace
