/*
 * Plays the server's side against message connections in memory. A fake socket binding stores what
 * a connection sends, and the tests pass input straight to MsgConnRecv, so no network takes part.
 * The usual path is Create, which sends the public value, then KeyRecord, which builds the
 * server's answer and restarts the test's two ciphers, then Encrypt for input and Decrypt for
 * captured output. Both ciphers are running streams, so bytes must pass through them once and in
 * wire order. Handlers and the connection callback write into one Events, whose result fields let
 * a test refuse a message or a key.
 */
#include "net/msg/msgconn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/services/bignum.h"
#include "net/msg/msgconn_internal.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgperf_internal.h"
#include "net/msg/msgprop_internal.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/time/faketime.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// A command table starts with the message id; the fields follow. On the wire the id takes two
// bytes, in the decoded record four.
const uint32_t VALUE[] = {1, 0x000};
const uint32_t TEXT[] = {2, 0x2017};  // string of 32
const uint32_t EMPTY[] = {3};
const uint32_t BYTES[] = {4, 0x1000b, 0x006};  // up to 256 bytes
constexpr uint32_t PROTOCOL = 0x23;

// Recv passes this as the param of MsgConnRecv, which is how both Handle and Callback find it.
// Setting a result to 0 makes the connection refuse at that point.
struct Events {
  std::vector<Bytes> records;
  std::vector<uint32_t> codes;  // of the connection callback
  uint32_t handlerResult = 1;
  uint32_t callbackResult = 1;
  // Size of the channel's largest record. Handle copies this much for each message, so a short
  // message also carries whatever an earlier one left behind it.
  uint32_t recordBytes = 0;
};

uint32_t Handle(const void *record, void *param) {
  Events *events = (Events *)param;
  events->records.emplace_back((const uint8_t *)record,
                               (const uint8_t *)record + events->recordBytes);
  return events->handlerResult;
}

uint32_t Callback(void *param, uint32_t code) {
  Events *events = (Events *)param;
  events->codes.push_back(code);
  return events->callbackResult;
}

// The registration stays in place after a fixture is gone, so it must run once per process however
// many tests call SetUp. BYTES is registered for sending only, which makes id 4 an unknown message
// on receipt.
void RegisterOnce() {
  static bool done;
  if (done)
    return;
  done = true;
  const MsgSendDef sends[] = {{VALUE, 2}, {TEXT, 2}, {EMPTY, 1}, {BYTES, 3}};
  const MsgRecvDef recvs[] = {{VALUE, 2, Handle}, {TEXT, 2, Handle}, {EMPTY, 1, Handle}};
  MsgChannelRegister(PROTOCOL, nullptr, sends, 4, recvs, 3);
}

// Sockets of these tests: what the connection hands the socket layer.
struct FakeSocket {
  std::vector<Bytes> sends;
  uint32_t disconnects = 0;
  std::vector<uint32_t> nagle;
};

uint32_t FakeSend(IoSocket *socket, const void *data, uint32_t bytes) {
  ((FakeSocket *)socket)->sends.emplace_back((const uint8_t *)data, (const uint8_t *)data + bytes);
  return 1;
}
void FakeDisconnect(IoSocket *socket) {
  ++((FakeSocket *)socket)->disconnects;
}
void FakeNagle(IoSocket *socket, uint32_t value) {
  ((FakeSocket *)socket)->nagle.push_back(value);
}
const MsgConnSocketBinding FAKE_BINDING = {FakeSend, FakeDisconnect, FakeNagle};

class MsgConnTest : public testing::Test {
protected:
  void SetUp() override {
    std::string path = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(path.begin(), path.end()).c_str()));
    RegisterOnce();
    m_prevBinding = MsgConnSetSocketBinding(&FAKE_BINDING);
    uint32_t largest;
    MsgChannel *channel = MsgChannelAcquire(PROTOCOL, nullptr, &largest);
    m_events.recordBytes = largest;
    MsgChannelRelease(channel);
  }
  void TearDown() override {
    // Destroyed while the fake binding is still installed, because the real one would take the
    // FakeSocket for a socket of its own. A test that destroys a connection itself must take it
    // out of m_conns, or it is destroyed twice here.
    for (MsgConn *mc : m_conns)
      MsgConnDestroy(mc, 0, 0);
    MsgConnSetSocketBinding(m_prevBinding);
  }

  MsgConn *Create(const uint8_t *secret = SECRET) {
    uint32_t bytes;
    const uint8_t *params = MsgKeyGetParams(&bytes);
    MsgConn *mc =
        MsgConnCreate((IoSocket *)&m_socket, PROTOCOL, Callback, bytes, params, 20, secret);
    m_conns.push_back(mc);
    return mc;
  }

  // The server's key record for the key k, and the server's ciphers.
  Bytes KeyRecord(MsgConn *mc, uint8_t k = 7) {
    // A key record is type 1, its total length 22, and the 20 key bytes XORed with keyBuffer, the
    // start of the shared value. With k = 7 the key is 7, 8 and so on up to 26.
    uint8_t key[20];
    Bytes record = {1, 22};
    for (int i = 0; i < 20; ++i) {
      key[i] = (uint8_t)(k + i);
      record.push_back(key[i] ^ mc->keyBuffer[i]);
    }
    MsgCipherInit(&m_serverSend, 20, key);
    // Both directions start from the same key but advance apart. A second KeyRecord call
    // overwrites both states, so a test with two connections must keep the first one's copy.
    m_serverRecv = m_serverSend;
    return record;
  }

  Bytes Encrypt(const Bytes &plain) {
    Bytes out(plain.size());
    MsgCipherApply(&m_serverSend, (uint32_t)plain.size(), plain.data(), out.data());
    return out;
  }

  Bytes Decrypt(const Bytes &sent) {
    Bytes out(sent.size());
    MsgCipherApply(&m_serverRecv, (uint32_t)sent.size(), sent.data(), out.data());
    return out;
  }

  uint32_t Recv(MsgConn *mc, const Bytes &bytes) {
    return MsgConnRecv(mc, bytes.data(), (uint32_t)bytes.size(), &m_events);
  }

  // Extends an expected record with zeros to the size Handle copies. This matches only while the
  // rest of the connection's record buffer is still zero.
  Bytes Padded(Bytes record) {
    record.resize(m_events.recordBytes);
    return record;
  }

  static const uint8_t SECRET[20];
  const MsgConnSocketBinding *m_prevBinding;
  FakeSocket m_socket;
  Events m_events;
  std::vector<MsgConn *> m_conns;
  MsgCipherState m_serverSend, m_serverRecv;
};
const uint8_t MsgConnTest::SECRET[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                          11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// The log lines written while it lives.
class LogCapture {
public:
  LogCapture() : m_log(LogQueueOpen(0)) {}
  ~LogCapture() { LogQueueClose(m_log); }
  // Reading drains the queue, so the lines are collected in m_lines: each call returns everything
  // since construction, not just what is new.
  std::vector<std::u16string> Lines() {
    unsigned severity;
    while (const char16_t *line = LogQueueRead(m_log, &severity))
      m_lines.push_back(line);
    return m_lines;
  }

private:
  LogQueue *m_log;
  std::vector<std::u16string> m_lines;
};

Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MsgConnTest, CreationSendsThePublicValue) {
  MsgConn *mc = Create();
  uint32_t bytes;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  CBigNum shared, pub;
  MsgKeyAgree(bytes, params, 20, SECRET, &shared, &pub);
  uint32_t n;
  const uint8_t *image = pub.GetBytes(&n);
  ASSERT_EQ(m_socket.sends.size(), 1u);
  // Type 0, then the length with its two header bytes: a 64-byte public value gives 66, which
  // still fits the one length byte.
  Bytes expected = {0, (uint8_t)(n + 2)};
  expected.insert(expected.end(), image, image + n);
  EXPECT_EQ(m_socket.sends[0], expected);
  image = shared.GetBytes(&n);
  ASSERT_GE(n, 20u);
  EXPECT_EQ(memcmp(mc->keyBuffer, image, 20), 0);
  EXPECT_EQ(mc->mode, (uint32_t)MSGCONN_MODE_CREATED);

  // No usable parameter block (as when the settings file is missing): no
  // connection, rather than a key that anyone could compute, and one line
  // in the log saying why.
  // Each case clears `length` bytes at `offset` of the good block and puts
  // `low` in the first of them.
  const struct {
    const char *what;
    uint32_t bytes;
    // The numbers are little-endian, so byte 8 + 63 is the highest of the modulus, and clearing it
    // alone leaves at most 504 bits. The short block keeps its bytes good, so only its size can be
    // refused.
    uint32_t offset, length;
    uint8_t low;
  } refused[] = {
      {"no block", 0, 0, 0, 0},
      {"short block", 135, 0, 0, 0},
      {"version 2", 136, 0, 4, 2},
      {"generator 1", 136, 4, 4, 1},
      {"modulus 0", 136, 8, 64, 0},
      {"modulus short of 512 bits", 136, 8 + 63, 1, 0},
      {"server value 1", 136, 72, 64, 1},
  };
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    m_socket.sends.clear();
    LogQueue *log = LogQueueOpen(0);
    uint8_t block[136];
    memcpy(block, params, sizeof(block));
    if (c.length) {
      memset(block + c.offset, 0, c.length);
      block[c.offset] = c.low;
    }
    const uint8_t *bad = c.bytes ? block : nullptr;
    EXPECT_EQ(MsgConnCreate((IoSocket *)&m_socket, PROTOCOL, Callback, c.bytes, bad, 20, SECRET),
              nullptr);
    EXPECT_TRUE(m_socket.sends.empty());
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *line = LogQueueRead(log, &severity))
      lines.push_back(line);
    LogQueueClose(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(u"refused"), std::u16string::npos);
  }

  // No channel, no connection.
  EXPECT_EQ(MsgConnCreate(nullptr, PROTOCOL + 1, Callback, bytes, params, 0, nullptr), nullptr);
}

TEST_F(MsgConnTest, MessagesRightAfterTheKeyRecord) {
  MsgConn *mc = Create();
  Bytes key = KeyRecord(mc);
  // Key and messages arrive in one call, so the cipher has to start in the middle of the input. Id
  // 1 carries 0x12345678; id 3 has no fields, and its record still shows that value because the
  // buffer is reused.
  Bytes input = Cat(key, Encrypt({1, 0, 0x78, 0x56, 0x34, 0x12, 3, 0}));
  EXPECT_EQ(Recv(mc, input), 1u);
  EXPECT_EQ(m_events.codes, std::vector<uint32_t>{0});
  ASSERT_EQ(m_events.records.size(), 2u);
  EXPECT_EQ(m_events.records[0], Padded({1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(m_events.records[1], Padded({3, 0, 0, 0, 0x78, 0x56, 0x34, 0x12}));

  // A key record now is cipher text like any other byte: no second key.
  Bytes again = {1, 22};
  // Twenty zero bytes that decrypt to something arbitrary, so the result of Recv is left
  // unchecked; what counts is that the callback hears of no second key.
  again.resize(22);
  Recv(mc, again);
  EXPECT_EQ(m_events.codes.size(), 1u);
}

TEST_F(MsgConnTest, SplitAnywhereDecodesTheSame) {
  // The key record, then a string, a value and an empty message: cut
  // everywhere, including inside the key record and inside every field.
  Bytes plain = {2, 0, 3, 0, 'a', 0, 0xe9, 0, 'z', 0, 1, 0, 0xff, 0xff, 0xff, 0xff, 3, 0};
  std::vector<Bytes> whole;
  // 22 + 18 = 40 bytes. Cuts 0 to 40 feed two pieces, either of which may be empty, and 41 stands
  // for one byte at a time. Cut 0 runs first and sets the result the others are compared with.
  size_t total = 22 + plain.size();
  for (size_t cut = 0; cut <= total + 1; ++cut) {
    m_events.records.clear();
    m_events.codes.clear();
    MsgConn *mc = Create();
    Bytes stream = KeyRecord(mc);
    stream = Cat(stream, Encrypt(plain));
    if (cut <= total) {
      ASSERT_EQ(Recv(mc, Bytes(stream.begin(), stream.begin() + (long)cut)), 1u) << cut;
      ASSERT_EQ(Recv(mc, Bytes(stream.begin() + (long)cut, stream.end())), 1u) << cut;
    } else {
      for (uint8_t byte : stream)  // one byte at a time
        ASSERT_EQ(Recv(mc, Bytes{byte}), 1u);
    }
    EXPECT_EQ(m_events.codes, std::vector<uint32_t>{0}) << cut;
    if (!cut)
      whole = m_events.records;
    ASSERT_EQ(m_events.records, whole) << cut;
  }
  ASSERT_EQ(whole.size(), 3u);
  Bytes text = {2, 0, 0, 0, 'a', 0, 0xe9, 0, 'z', 0};
  EXPECT_EQ(whole[0], Padded(text));
  // The record is reused: only the message's own bytes are new.
  EXPECT_EQ(Bytes(whole[1].begin(), whole[1].begin() + 8), (Bytes{1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(Bytes(whole[2].begin(), whole[2].begin() + 4), (Bytes{3, 0, 0, 0}));
}

Bytes Record(uint8_t type, uint8_t length, size_t total) {
  Bytes r = {type, length};
  r.resize(total, 0);
  return r;
}

TEST_F(MsgConnTest, BadRecordsEndTheConnection) {
  // Type 1 must announce exactly 22 bytes and type 2 at least 6, a header and a four-byte code;
  // type 0 is what the client itself sends. Each breach can be told from the two header bytes.
  const struct {
    const char *what;
    Bytes input;
  } cases[] = {
      {"the client's own record", Record(0, 2, 2)},
      {"unknown type", Record(3, 2, 2)},
      {"unknown type, rest unsent", Record(3, 22, 2)},
      {"length 0", Record(2, 0, 6)},
      {"length 1", Record(1, 1, 2)},
      {"short key record", Record(1, 21, 21)},
      {"long key record", Record(1, 23, 23)},
      {"short refusal", Record(2, 5, 5)},
      // Headers that can never lead to a good record end the connection
      // before the rest they announce.
      {"key record announcing 23, rest unsent", Record(1, 23, 2)},
      {"key record announcing 255, rest unsent", Record(1, 255, 2)},
      {"key record announcing 21, rest unsent", Record(1, 21, 2)},
      {"the client's own record, rest unsent", Record(0, 66, 2)},
      {"short refusal, rest unsent", Record(2, 5, 2)},
  };
  for (const auto &c : cases) {
    // Whole, and a byte at a time: pieces change nothing.
    for (bool pieces : {false, true}) {
      LogCapture log;
      MsgConn *mc = Create();
      uint32_t result = 1;
      if (pieces) {
        for (size_t k = 0; k < c.input.size() && result; ++k)
          result = Recv(mc, Bytes{c.input[k]});
      } else {
        result = Recv(mc, c.input);
      }
      EXPECT_EQ(result, 0u) << c.what;
      EXPECT_EQ(mc->mode, (uint32_t)MSGCONN_MODE_CREATED) << c.what;
      // And the connection stays ended, even for a good key record.
      EXPECT_EQ(Recv(mc, KeyRecord(mc)), 0u) << c.what;
      // One line says why, and nothing of the record.
      std::vector<std::u16string> lines = log.Lines();
      ASSERT_EQ(lines.size(), 1u) << c.what;
      EXPECT_EQ(lines[0], u"Connection ended: a record before the key is malformed (protocol 35)");
    }
  }
  EXPECT_TRUE(m_events.codes.empty());

  // A record not yet whole waits for its rest.
  MsgConn *mc = Create();
  EXPECT_EQ(Recv(mc, {}), 1u);
  EXPECT_EQ(Recv(mc, Record(1, 22, 21)), 1u);
  EXPECT_EQ(mc->mode, (uint32_t)MSGCONN_MODE_CREATED);

  // A refusal hands its code to the callback and always ends, also when it
  // comes in pieces.
  mc = Create();
  // Seven bytes announced: two of header, the code 0x12345678 lowest byte first, and one extra
  // byte. The 0xaa is past the record and changes nothing.
  EXPECT_EQ(Recv(mc, {2, 7, 0x78}), 1u);
  EXPECT_EQ(Recv(mc, {0x56, 0x34, 0x12, 9, 0xaa}), 0u);
  EXPECT_EQ(m_events.codes, std::vector<uint32_t>{0x12345678});

  // A refusal of code 0 must not read as the completed key.
  m_events.codes.clear();
  mc = Create();
  EXPECT_EQ(Recv(mc, {2, 6, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(m_events.codes, std::vector<uint32_t>{MSGCONN_CODE_REFUSED});

  // The callback may refuse the key.
  m_events.codes.clear();
  m_events.callbackResult = 0;
  mc = Create();
  EXPECT_EQ(Recv(mc, KeyRecord(mc)), 0u);
  EXPECT_EQ(m_events.codes, std::vector<uint32_t>{0});
}

TEST_F(MsgConnTest, DecodingFailureIsFinal) {
  LogCapture log;
  MsgConn *mc = Create();
  ASSERT_EQ(Recv(mc, KeyRecord(mc)), 1u);
  // A string as long as its room.
  Bytes bad = {2, 0, 32, 0};
  // 32 characters of two bytes each after id and length, 68 bytes in all. With the room fully
  // used, no terminating zero would fit.
  bad.resize(4 + 64);
  EXPECT_EQ(Recv(mc, Encrypt(bad)), 0u);
  EXPECT_EQ(Recv(mc, Encrypt({3, 0})), 0u);
  EXPECT_TRUE(m_events.records.empty());
  EXPECT_EQ(log.Lines(), std::vector<std::u16string>{
                             u"Connection ended: message 2 is over its limits (protocol 35)"});

  // So is a handler's 0 (the handler says why, if it will), and an
  // unknown id.
  m_events.handlerResult = 0;
  mc = Create();
  ASSERT_EQ(Recv(mc, KeyRecord(mc)), 1u);
  // Two empty messages in one input: the handler's 0 stops the decoder before the second, so only
  // one record arrives.
  EXPECT_EQ(Recv(mc, Encrypt({3, 0, 3, 0})), 0u);
  EXPECT_EQ(m_events.records.size(), 1u);
  // Still the one line from before, since Lines returns old lines too: a handler's refusal logs
  // nothing.
  EXPECT_EQ(log.Lines().size(), 1u);
  m_events.handlerResult = 1;
  mc = Create();
  ASSERT_EQ(Recv(mc, KeyRecord(mc)), 1u);
  EXPECT_EQ(Recv(mc, Encrypt({4, 0})), 0u);
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[1], u"Connection ended: unknown message 4 (protocol 35)");
}

TEST_F(MsgConnTest, SendsWaitForTheKeyAndFillWholeBuffers) {
  MsgConn *mc = Create();
  m_socket.sends.clear();
  uint32_t value[2] = {1, 5};
  // Without a key the message is dropped, not held back: nothing is sent and the encoder stays
  // empty.
  MsgConnSend(mc, sizeof(value), value);
  MsgConnFlush(mc);
  EXPECT_TRUE(m_socket.sends.empty());
  EXPECT_EQ(mc->encoder.used, 0u);

  ASSERT_EQ(Recv(mc, KeyRecord(mc)), 1u);
  // Message 4 of n bytes is 4 + n bytes: 5 x 260 + 160 = 1,460.
  auto send = [&](uint32_t n) {
    Bytes r(8 + 256, 0);
    r[0] = 4;
    r[4] = (uint8_t)n;
    r[5] = (uint8_t)(n >> 8);
    for (uint32_t k = 0; k < n; ++k)
      r[8 + k] = (uint8_t)k;
    MsgConnSend(mc, (uint32_t)r.size(), r.data());
  };
  for (int k = 0; k < 5; ++k)
    send(256);
  EXPECT_TRUE(m_socket.sends.empty());
  send(156);
  ASSERT_EQ(m_socket.sends.size(), 1u);
  ASSERT_EQ(m_socket.sends[0].size(), 1460u);
  Bytes plain = Decrypt(m_socket.sends[0]);
  // Sent ids have the high bit set, so 4 goes out as 0x8004. Next come the count 256 as 0, 1 and
  // the first data bytes 0 and 1.
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 6), (Bytes{4, 0x80, 0, 1, 0, 1}));
  MsgConnFlush(mc);
  EXPECT_EQ(m_socket.sends.size(), 1u);

  // 1,461: one byte waits for the flush.
  for (int k = 0; k < 5; ++k)
    send(256);
  send(157);
  ASSERT_EQ(m_socket.sends.size(), 2u);
  EXPECT_EQ(m_socket.sends[1].size(), 1460u);
  MsgConnFlush(mc);
  ASSERT_EQ(m_socket.sends.size(), 3u);
  // The plain text is not needed, but the cipher must pass over these 1,460 bytes before it can
  // read the next send.
  Decrypt(m_socket.sends[1]);
  EXPECT_EQ(Decrypt(m_socket.sends[2]), Bytes{156});

  // The field form goes the same way.
  const MsgFieldValue fields[] = {1, 0xdeadbeef};
  MsgConnSendFields(mc, fields, 2);
  MsgConnFlush(mc);
  ASSERT_EQ(m_socket.sends.size(), 4u);
  EXPECT_EQ(Decrypt(m_socket.sends[3]), (Bytes{1, 0x80, 0xef, 0xbe, 0xad, 0xde}));
}

TEST_F(MsgConnTest, QueueFlushesWaitingConnections) {
  FakeTime fake;
  FakeTimeScope scope(&fake);
  MsgQueue *queue = MsgQueueCreate(16);
  EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
  MsgConn *a = Create();
  MsgConn *b = Create();
  ASSERT_EQ(Recv(a, KeyRecord(a)), 1u);
  // KeyRecord for b replaces m_serverRecv, so a's state is put aside. The 50 gives b another key;
  // both connections use SECRET and so have the same keyBuffer.
  MsgCipherState aRecv = m_serverRecv;
  ASSERT_EQ(Recv(b, KeyRecord(b, 50)), 1u);
  MsgConnSetQueue(a, queue);
  MsgConnSetQueue(b, queue);
  m_socket.sends.clear();
  uint32_t one[2] = {1, 1};
  MsgConnSend(b, 8, one);
  MsgConnSend(a, 8, one);
  // Due at once after creation.
  EXPECT_LT(MsgQueueGetFlushDelay(queue), 0.0f);
  // Goes in the order in which the connections began to wait, b before a, whatever their order of
  // creation.
  MsgQueueFlush(queue);
  ASSERT_EQ(m_socket.sends.size(), 2u);
  EXPECT_EQ(Decrypt(m_socket.sends[0]), (Bytes{1, 0x80, 1, 0, 0, 0}));  // b first
  m_serverRecv = aRecv;
  EXPECT_EQ(Decrypt(m_socket.sends[1]), (Bytes{1, 0x80, 1, 0, 0, 0}));
  EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));

  MsgConnSend(a, 8, one);
  // The interval counts from the last flush: 16 ms at first, 16 - 10 = 6 after the clock moves,
  // then 5 - 10 = -5, overdue, with the shorter interval.
  EXPECT_NEAR(MsgQueueGetFlushDelay(queue), 0.016f, 1e-6f);
  fake.Advance(10);
  EXPECT_NEAR(MsgQueueGetFlushDelay(queue), 0.006f, 1e-6f);
  MsgQueueSetFlushMs(queue, 5);
  EXPECT_NEAR(MsgQueueGetFlushDelay(queue), -0.005f, 1e-6f);

  // A destroyed connection leaves the queue.
  MsgConnDestroy(a, 0, 0);
  m_conns.erase(m_conns.begin());
  EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
  MsgQueueFlush(queue);
  EXPECT_EQ(m_socket.sends.size(), 2u);

  MsgConnSend(b, 8, one);
  // b still waits here when the queue goes. It must come through that, the null queue set after
  // it, and its own destruction in TearDown.
  MsgQueueDestroy(queue);
  MsgQueueDestroy(nullptr);
  MsgConnSetQueue(b, nullptr);
}

TEST_F(MsgConnTest, TrafficCountedInInteractiveContexts) {
  MsgPerfReset();
  PropContext *background = PropContextCreate(0);
  PropContextSet(background);
  MsgConn *mc = Create();
  ASSERT_EQ(Recv(mc, KeyRecord(mc)), 1u);
  uint32_t one[2] = {1, 1};
  MsgConnSend(mc, 8, one);
  MsgConnFlush(mc);
  const MsgPerfTable *recv = MsgPerfGetTable(MSG_PERF_RECV);
  const MsgPerfTable *send = MsgPerfGetTable(MSG_PERF_SEND);
  EXPECT_EQ(recv->slots[recv->current].total, 0u);
  EXPECT_EQ(send->slots[send->current].total, 0u);
  Decrypt(m_socket.sends.back());

  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  Recv(mc, Encrypt({3, 0, 3, 0}));
  MsgConnSend(mc, 8, one);
  MsgConnFlush(mc);
  // Two messages of 2 bytes in a single Recv: 52 is added once for the call, not per message. The
  // send adds the same 52 to its 6 bytes.
  EXPECT_EQ(recv->slots[recv->current].total, 4u + 52u);
  EXPECT_EQ(send->slots[send->current].total, 6u + 52u);

  // The destroy removes the connection from the context's table.
  MsgProp *prop = (MsgProp *)PropContextGetSlot(PROP_SLOT_MSGPROP);
  // Puts mc at index 2, the last argument of the destroy below. The 1 before it asks for the
  // socket to be disconnected.
  prop->msgConns.SetCount(3);
  prop->msgConns.ZeroRange(0, 3);
  prop->msgConns[2] = mc;
  MsgConnSetNagle(mc, 0);
  MsgConnDestroy(mc, 1, 2);
  m_conns.clear();
  EXPECT_EQ(prop->msgConns[2], nullptr);
  EXPECT_EQ(m_socket.disconnects, 1u);
  EXPECT_EQ(m_socket.nagle, std::vector<uint32_t>{0});
  PropContextSet(nullptr);
  PropContextDestroy(context);
  PropContextDestroy(background);
}

TEST_F(MsgConnTest, ProgramErrorsAssert) {
  MsgConn *mc = Create();
  uint32_t id = 1;
  // Each EXPECT_EXIT runs its call in a child process, so the exit does not end this test, and
  // matches the pattern against the child's error output. Three bytes cannot hold the four-byte
  // id.
  EXPECT_EXIT(MsgConnSend(mc, 3, &id), testing::ExitedWithCode(1), "bytes >= sizeof\\(dword\\)");
  EXPECT_EXIT(MsgConnSend(mc, 4, nullptr), testing::ExitedWithCode(1), "data");
  EXPECT_EXIT(MsgConnSendFields(mc, nullptr, 1), testing::ExitedWithCode(1), "msg");
  EXPECT_EXIT(MsgQueueFlush(nullptr), testing::ExitedWithCode(1), "msgQ");
  uint32_t bytes;
  const uint8_t *params = MsgKeyGetParams(&bytes);
  EXPECT_EXIT(MsgConnCreate(nullptr, PROTOCOL, Callback, bytes, params, 19, SECRET),
              testing::ExitedWithCode(1), "secretBytes");
}

}  // namespace
