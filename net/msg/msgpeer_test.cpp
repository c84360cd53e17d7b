// The message layer against the scripted message server: key agreement,
// cipher and the table-described messages, over TCP on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/services/bignum.h"
#include "net/msg/msgcodec.h"
#include "net/msg/msgcrypt.h"
#include "net/services/netcrypt.h"
#include "net/services/netkeys.h"
#include "testing/peers/peer.h"
#include "testing/python.h"

namespace {

const uint32_t kText[] = {1, 0x2017, 0x000};        // string of 32, value
const uint32_t kGroup[] = {2, 0x000, 0x30c, 0x204, 0x417, 0x42b, 0x00a};
const uint32_t kBlock[] = {3, 0x1005, 0x108};
constexpr uint32_t kProtocol = 0x22;

struct Received {
  uint32_t bytes = 0;
  uint8_t *record = nullptr;
  std::vector<std::vector<uint8_t>> records;
};

uint32_t Keep(const void *record, void *param) {
  Received *r = (Received *)param;
  r->records.emplace_back((const uint8_t *)record, (const uint8_t *)record + r->bytes);
  memset(r->record, 0, r->bytes);
  return 1;
}

std::string Words(const uint32_t *cmds, size_t count) {
  std::string s = "[";
  for (size_t k = 1; k < count; ++k)
    s += (k > 1 ? ", " : "") + std::to_string(cmds[k]);
  return s + "]";
}

std::string Tables() {
  std::string t = "{\"1\": " + Words(kText, std::size(kText)) +
                  ", \"2\": " + Words(kGroup, std::size(kGroup)) +
                  ", \"3\": " + Words(kBlock, std::size(kBlock)) + "}";
  return "\"recv\": " + t + ", \"send\": " + t;
}

// The client's side of a connection, driven by hand: what the message
// connection does around the codec.
class PeerClient {
public:
  explicit PeerClient(int fd) : m_fd(fd) {
    timeval timeout = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (!s_registered) {
      s_registered = true;
      const MsgSendDef sends[] = {{kText, 3}, {kGroup, 7}, {kBlock, 3}};
      const MsgRecvDef recvs[] = {{kText, 3, Keep}, {kGroup, 7, Keep}, {kBlock, 3, Keep}};
      MsgChannelRegister(kProtocol, nullptr, sends, 3, recvs, 3);
    }
    m_channel = MsgChannelAcquire(kProtocol, nullptr, &m_received.bytes);
    m_record.assign(m_received.bytes, 0);
    m_received.record = m_record.data();
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
    MsgEncoderInit(&m_encoder, m_channel, Flush, this);
  }
  ~PeerClient() { MsgChannelRelease(m_channel); }

  // The client's public value; false when the server's key record is wrong.
  bool Handshake(std::string *publicHex) {
    uint32_t bytes;
    const uint8_t *params = MsgKeyGetParams(&bytes);
    uint8_t secret[20] = {};
    CryptRandom(sizeof(secret), secret);
    CBigNum shared, pub;
    MsgKeyAgree(bytes, params, sizeof(secret), secret, &shared, &pub);
    uint8_t keyBuffer[20] = {};
    uint32_t n;
    const uint8_t *image = shared.GetBytes(&n);
    memcpy(keyBuffer, image, n < 20 ? n : 20);
    image = pub.GetBytes(&n);
    if (n > MSG_KEY_MAX_PUBLIC_BYTES)
      return false;
    std::vector<uint8_t> record = {0, (uint8_t)(n + 2)};
    record.insert(record.end(), image, image + n);
    *publicHex = HexBytes(image, n);
    if (write(m_fd, record.data(), record.size()) != (ssize_t)record.size())
      return false;
    uint8_t reply[22];
    if (!ReadExactly(reply, sizeof(reply)) || reply[0] != 1 || reply[1] != 22)
      return false;
    for (int k = 0; k < 20; ++k)
      keyBuffer[k] ^= reply[2 + k];
    MsgCipherInit(&m_recvState, 20, keyBuffer);
    m_sendState = m_recvState;
    return true;
  }

  MsgEncoder *Encoder() { return &m_encoder; }
  uint32_t RecordBytes() const { return m_received.bytes; }
  const std::vector<std::vector<uint8_t>> &Records() const { return m_received.records; }

  // Reads and decodes until count messages arrived; the decoder's result.
  uint32_t Pump(size_t count) {
    while (m_received.records.size() < count) {
      uint8_t buffer[4096];
      ssize_t n = read(m_fd, buffer, sizeof(buffer));
      if (n <= 0)
        return 2;
      MsgCipherApply(&m_recvState, (uint32_t)n, buffer, buffer);
      if (!MsgDecode(&m_decoder, buffer, (uint32_t)n, &m_received))
        return 0;
    }
    return 1;
  }

private:
  static void Flush(void *context, uint8_t *data, uint32_t bytes) {
    PeerClient *client = (PeerClient *)context;
    std::vector<uint8_t> copy(bytes);
    MsgCipherApply(&client->m_sendState, bytes, data, copy.data());
    ASSERT_EQ(write(client->m_fd, copy.data(), bytes), (ssize_t)bytes);
  }

  bool ReadExactly(uint8_t *data, size_t bytes) {
    while (bytes) {
      ssize_t n = read(m_fd, data, bytes);
      if (n <= 0)
        return false;
      data += n;
      bytes -= (size_t)n;
    }
    return true;
  }

  static bool s_registered;
  int m_fd;
  MsgChannel *m_channel;
  std::vector<uint8_t> m_record;
  Received m_received;
  MsgDecoder m_decoder;
  MsgEncoder m_encoder;
  MsgCipherState m_recvState, m_sendState;
};
bool PeerClient::s_registered;

class MsgPeerTest : public testing::Test {
protected:
  void SetUp() override {
    std::string path = PeerKeysPath();
    ASSERT_TRUE(NetKeysLoad(std::u16string(path.begin(), path.end()).c_str()));
  }
};

struct Rec {
  std::vector<uint8_t> data;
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

TEST_F(MsgPeerTest, MessagesTravelBothWays) {
  ScriptedPeer peer;
  ASSERT_TRUE(peer.Start("msgpeer.py",
                         "{" + Tables() +
                             ", \"steps\": [{\"op\": \"handshake\"}, {\"op\": \"echo\", "
                             "\"count\": 4}, {\"op\": \"send\", \"id\": 1, \"fields\": "
                             "[\"from the server \\u00e9\", 4294967295]}]}"))
      << peer.Error();
  PeerClient client(peer.Socket());
  std::string publicHex;
  ASSERT_TRUE(client.Handshake(&publicHex));

  // Messages with every field kind the tables use, and enough of them to
  // cross a send buffer.
  std::vector<std::vector<uint8_t>> sent;
  sent.push_back(Rec().U32(1).Str(u"h\u00e9llo \u4e2d", 32).U32(0x89abcdef).data);
  Rec group;
  group.U32(2).U32(7).U32(2);
  group.U32(0x1234).Str(u"ab", 4).U32(3).Fill(12, 1).Zeros(4);
  group.U32(0xffff).Str(u"", 4).U32(0).Zeros(16);
  group.Zeros(12 + 4 + 16);
  sent.push_back(group.data);
  sent.push_back(Rec().U32(2).U32(9).U32(0).Zeros(3 * (12 + 4 + 16)).data);
  sent.push_back(Rec().U32(3).Fill(16, 0xf0).U32(0x7f).data);
  for (const auto &r : sent)
    MsgEncodeRecord(client.Encoder(), (uint32_t)r.size(), r.data());
  MsgEncoderFlush(client.Encoder());

  ASSERT_EQ(client.Pump(5), 1u);
  ASSERT_EQ(client.Records().size(), 5u);
  for (size_t k = 0; k < 4; ++k) {
    std::vector<uint8_t> expected = sent[k];
    expected.resize(client.RecordBytes());
    EXPECT_EQ(HexBytes(client.Records()[k].data(), client.RecordBytes()),
              HexBytes(expected.data(), expected.size()))
        << k;
  }
  std::vector<uint8_t> last = Rec().U32(1).Str(u"from the server \u00e9", 32).U32(0xffffffff).data;
  last.resize(client.RecordBytes());
  EXPECT_EQ(client.Records()[4], last);

  std::vector<std::string> lines;
  ASSERT_TRUE(peer.Finish(&lines));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "{\"public\": \"" + publicHex + "\"}");
  EXPECT_EQ(lines[1],
            "{\"id\": 1, \"fields\": [\"h\\u00e9llo \\u4e2d\", 2309737967]}");
  EXPECT_EQ(lines[2],
            "{\"id\": 2, \"fields\": [7, [[4660, \"ab\", 3, \"010203040506070809"
            "0a0b0c\"], [65535, \"\", 0, \"\"]]]}");
  EXPECT_EQ(lines[3], "{\"id\": 2, \"fields\": [9, []]}");
  EXPECT_EQ(lines[4],
            "{\"id\": 3, \"fields\": [\"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\", 127]}");
}

TEST_F(MsgPeerTest, MessagesRightBehindTheKeyRecord) {
  // The server's first message shares the write of its key record.
  ScriptedPeer peer;
  ASSERT_TRUE(peer.Start("msgpeer.py", "{" + Tables() +
                                           ", \"steps\": [{\"op\": \"handshake\", \"then\": "
                                           "\"0300000102030405060708090a0b0c0d0e0f2a\"}]}"))
      << peer.Error();
  PeerClient client(peer.Socket());
  std::string publicHex;
  ASSERT_TRUE(client.Handshake(&publicHex));
  ASSERT_EQ(client.Pump(1), 1u);
  std::vector<uint8_t> expected = Rec().U32(3).Fill(16, 0).U32(42).data;
  expected.resize(client.RecordBytes());
  EXPECT_EQ(client.Records()[0], expected);
  std::vector<std::string> lines;
  EXPECT_TRUE(peer.Finish(&lines));
}

TEST_F(MsgPeerTest, MalformedServerInputEndsOnlyTheStream) {
  const struct {
    const char *what;
    std::string bytes;  // hex, through the server's cipher
  } cases[] = {
      {"string as long as its room", "0100" "2000" + std::string(128, '4') + "00000000"},
      {"group above its count", "0200" "00000000" "04"},
      {"array above its count", "0200" "00000000" "01" "0100" "0000" "0500"},
      {"unknown message", "0900"},
  };
  for (const auto &c : cases) {
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Start("msgpeer.py", "{" + Tables() +
                                             ", \"steps\": [{\"op\": \"handshake\"}, {\"op\": "
                                             "\"enc\", \"hex\": \"" +
                                             c.bytes + "\"}]}"))
        << peer.Error();
    PeerClient client(peer.Socket());
    std::string publicHex;
    ASSERT_TRUE(client.Handshake(&publicHex)) << c.what;
    EXPECT_EQ(client.Pump(1), 0u) << c.what;
    EXPECT_TRUE(client.Records().empty()) << c.what;
    std::vector<std::string> lines;
    EXPECT_TRUE(peer.Finish(&lines)) << c.what << ": " << (lines.empty() ? "" : lines.back());
  }
}

}  // namespace
