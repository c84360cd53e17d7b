/*
 * Checks message decoding and encoding against byte images built by hand. Six small message
 * descriptions are registered for both directions, and the fixture gives each test its own
 * decoder, encoder and record buffer. Decoder tests feed wire bytes through Decode, whose handler
 * Keep copies and clears that buffer; encoder tests collect flushed buffers through Sent. Wire and
 * record builders describe the same messages, so one pair of images serves both directions.
 */
#include "net/msg/msgcodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/python.h"

namespace {

// Little-endian bytes, for wire images and message records alike.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes &U8(uint32_t v) {
    data.push_back((uint8_t)v);
    return *this;
  }
  Bytes &U16(uint32_t v) { return U8(v).U8(v >> 8); }
  Bytes &U32(uint32_t v) { return U16(v).U16(v >> 16); }
  Bytes &Raw(const std::vector<uint8_t> &v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
  Bytes &Zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  Bytes &Chars(const std::u16string &s) {
    for (char16_t ch : s)
      U16(ch);
    return *this;
  }
  // A record's string slot: the text, its terminator, zeros to count.
  Bytes &Slot(const std::u16string &s, size_t count) { return Chars(s).Zeros(2 * (count - s.size())); }
};

// Field words of the test protocol, used in both directions.
const uint32_t ALL[] = {1,     0x000, 0x002, 0x204, 0x305, 0x2017,
                         0x42b, 0x006, 0x003, 0x108, 0x001};
// Bits 8 and up hold the capacity: 0x7a17 gives 0x7a = 122 characters, of which the terminator
// takes one, so 121 is the longest text.
const uint32_t LONG_STRING[] = {2, 0x7a17};
// 0x82b allows 8 elements of 4 bytes each. The word 0x00a after it adds no bytes to the wire
// images used here, just as 0x006 adds none in message 6.
const uint32_t ARRAY[] = {3, 0x82b, 0x00a};
// 0x30c opens a group of up to 3 items, and the words after it describe one item: a 16-bit number
// and a string slot of 4 characters.
const uint32_t GROUP[] = {4, 0x000, 0x30c, 0x204, 0x417};
const uint32_t EMPTY[] = {5};
const uint32_t BYTES[] = {6, 0x1000b, 0x006};  // up to 256 bytes

constexpr uint32_t PROTOCOL = 0x21;

struct Received {
  uint32_t result = 1;
  std::vector<std::vector<uint8_t>> records;
  uint8_t *record = nullptr;
  uint32_t recordBytes = 0;
};
// Keeps the record (by its description's size) and clears the buffer, so
// that stale bytes of one message never pass for the next's.
uint32_t Keep(const void *record, void *param) {
  Received *r = (Received *)param;
  r->records.emplace_back((const uint8_t *)record, (const uint8_t *)record + r->recordBytes);
  memset(r->record, 0, r->recordBytes);
  return r->result;
}

// Registers the protocol on the first call only but acquires the channel on each one, so every
// call needs its own MsgChannelRelease. largest receives the size to give the record buffer.
MsgChannel *TestChannel(uint32_t *largest) {
  static bool registered;
  if (!registered) {
    registered = true;
    const MsgSendDef sends[] = {{ALL, 11}, {LONG_STRING, 2}, {ARRAY, 3},
                                {GROUP, 5}, {EMPTY, 1},     {BYTES, 3}};
    const MsgRecvDef recvs[] = {{ALL, 11, Keep},  {LONG_STRING, 2, Keep}, {ARRAY, 3, Keep},
                                {GROUP, 5, Keep}, {EMPTY, 1, Keep},      {BYTES, 3, Keep}};
    MsgChannelRegister(PROTOCOL, nullptr, sends, 6, recvs, 6);
  }
  return MsgChannelAcquire(PROTOCOL, nullptr, largest);
}

class MsgCodecTest : public testing::Test {
protected:
  // Order matters: the channel yields m_largest, which sizes m_record, and the decoder and
  // m_received then hold pointers into it. Resizing m_record later could leave both dangling.
  void SetUp() override {
    m_channel = TestChannel(&m_largest);
    m_record.assign(m_largest, 0);
    m_received.record = m_record.data();
    m_received.recordBytes = m_largest;
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
    MsgEncoderInit(&m_encoder, m_channel, Sent, this);
  }
  void TearDown() override { MsgChannelRelease(m_channel); }

  static void Sent(void *context, uint8_t *data, uint32_t bytes) {
    MsgCodecTest *test = (MsgCodecTest *)context;
    test->m_sends.emplace_back(data, data + bytes);
  }

  // The decoder keeps its state between calls, so successive calls act as one stream. Empty input
  // must return 1.
  uint32_t Decode(const std::vector<uint8_t> &wire) {
    return MsgDecode(&m_decoder, wire.data(), (uint32_t)wire.size(), &m_received);
  }

  // The added bytes are zeros, which matches the unused tail because m_record starts zeroed and
  // Keep clears it after each message.
  std::vector<uint8_t> Padded(const Bytes &record) {
    std::vector<uint8_t> r = record.data;
    r.resize(m_largest);
    return r;
  }

  MsgChannel *m_channel;
  uint32_t m_largest;
  std::vector<uint8_t> m_record;
  MsgDecoder m_decoder;
  Received m_received;
  MsgEncoder m_encoder;
  std::vector<std::vector<uint8_t>> m_sends;
};

// Message 1 with every kind of field: wire and record.
Bytes AllWire(uint32_t idFlag) {
  // idFlag is 0 for decoder input and MSG_SEND_ID_FLAG for expected encoder output, where id 1
  // becomes 0x8001. The string travels as a 16-bit count and its text without a terminator, the
  // array as a 16-bit count and just the elements in use. The image is 58 bytes.
  return Bytes()
      .U16(1 | idFlag)
      .U32(0x12345678)
      .U32(1)
      .U32(2)
      .U16(0xbeef)
      .Raw({0xa, 0xb, 0xc})
      .U16(5)
      .Chars(u"h\u00e9llo")
      .U16(2)
      .U32(0x11)
      .U32(0x22)
      .U32(7)
      .U32(8)
      .U32(9)
      .U8(200)
      .U32(0xfedcba98);
}

Bytes AllRecord() {
  // Here small integers and counts widen to 32 bits and variable fields take their full capacity:
  // the 5-character string fills 32 * 2 = 64 bytes, and the array of 2 is followed by 8 zero bytes
  // for its 2 unused elements. The 3-byte block is not padded, so the string starts at offset 23.
  // The total is 127 bytes.
  return Bytes()
      .U32(1)
      .U32(0x12345678)
      .U32(1)
      .U32(2)
      .U32(0xbeef)
      .Raw({0xa, 0xb, 0xc})
      .Slot(u"h\u00e9llo", 32)
      .U32(2)
      .U32(0x11)
      .U32(0x22)
      .Zeros(8)
      .U32(7)
      .U32(8)
      .U32(9)
      .U32(200)
      .U32(0xfedcba98);
}

// The item count is a single byte. Item k holds 100 + k and a string of k characters, so items 0,
// 1 and 2 take 4, 6 and 8 bytes. items may exceed 3, which lets a test build a group that is too
// long.
Bytes GroupWire(uint32_t idFlag, uint32_t items) {
  Bytes b;
  b.U16(4 | idFlag).U32(77).U8(items);
  for (uint32_t k = 0; k < items; ++k)
    b.U16(100 + k).U16(k).Chars(std::u16string(k, u'x'));
  return b;
}

// Space for all 3 items is laid out whatever the count: 12 + 3 * 12 = 48 bytes, with unused items
// left zero.
Bytes GroupRecord(uint32_t items) {
  Bytes b;
  b.U32(4).U32(77).U32(items);
  for (uint32_t k = 0; k < 3; ++k) {
    if (k < items)
      b.U32(100 + k).Slot(std::u16string(k, u'x'), 4);
    else
      b.Zeros(4 + 8);
  }
  return b;
}

TEST_F(MsgCodecTest, DecodesEveryFieldIntoTheRecord) {
  Bytes wire;
  wire.Raw(AllWire(0).data).Raw(GroupWire(0, 3).data).Raw(GroupWire(0, 0).data).U16(5);
  EXPECT_EQ(Decode(wire.data), 1u);
  ASSERT_EQ(m_received.records.size(), 4u);
  EXPECT_EQ(HexBytes(m_received.records[0].data(), m_largest),
            HexBytes(Padded(AllRecord()).data(), m_largest));
  EXPECT_EQ(HexBytes(m_received.records[1].data(), m_largest),
            HexBytes(Padded(GroupRecord(3)).data(), m_largest));
  EXPECT_EQ(HexBytes(m_received.records[2].data(), m_largest),
            HexBytes(Padded(GroupRecord(0)).data(), m_largest));
  EXPECT_EQ(HexBytes(m_received.records[3].data(), m_largest),
            HexBytes(Padded(Bytes().U32(5)).data(), m_largest));
}

TEST_F(MsgCodecTest, SplitInputDecodesAsWhole) {
  Bytes wire;
  wire.Raw(AllWire(0).data).Raw(GroupWire(0, 2).data).U16(5).Raw(AllWire(0).data);
  ASSERT_EQ(Decode(wire.data), 1u);
  std::vector<std::vector<uint8_t>> whole = m_received.records;
  ASSERT_EQ(whole.size(), 4u);

  // Every cut point, and one byte per call.
  for (size_t cut = 0; cut <= wire.data.size(); ++cut) {
    // The wire is 58 + 17 + 2 + 58 = 135 bytes, so 136 cuts are tried; at 0 and 135 one of the two
    // calls is empty. The decoder is not initialised again between cuts, since each pass ends on a
    // message boundary.
    m_received.records.clear();
    std::vector<uint8_t> a(wire.data.begin(), wire.data.begin() + (long)cut);
    std::vector<uint8_t> b(wire.data.begin() + (long)cut, wire.data.end());
    ASSERT_EQ(Decode(a), 1u);
    ASSERT_EQ(Decode(b), 1u);
    ASSERT_EQ(m_received.records, whole) << "cut at " << cut;
  }
  m_received.records.clear();
  for (uint8_t byte : wire.data)
    ASSERT_EQ(Decode({byte}), 1u);
  EXPECT_EQ(m_received.records, whole);
}

// Each case holds a single message, so result serves twice: as MsgDecode's return value and as the
// number of records the handler must have received. Limits are tried on both sides, such as 121
// and 122 characters against a capacity of 122.
TEST_F(MsgCodecTest, LimitsEndTheStream) {
  struct Case {
    const char *what;
    Bytes wire;
    uint32_t result;
  };
  const Case cases[] = {
      {"string of 121 of 122", Bytes().U16(2).U16(121).Chars(std::u16string(121, u'a')), 1},
      {"string of 122 of 122", Bytes().U16(2).U16(122).Chars(std::u16string(122, u'a')), 0},
      {"array of 8 of 8", Bytes().U16(3).U16(8).Zeros(32), 1},
      {"array of 9 of 8", Bytes().U16(3).U16(9).Zeros(36), 0},
      {"group of 3 of 3", GroupWire(0, 3), 1},
      {"group of 4 of 3", GroupWire(0, 4), 0},
      {"unknown id", Bytes().U16(7).U32(0), 0},
      {"id beyond the table", Bytes().U16(0xffff), 0},
      {"unused id", Bytes().U16(0), 0},
      {"client's own flag", Bytes().U16(0x8005), 0},
  };
  for (const Case &c : cases) {
    m_received.records.clear();
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
    EXPECT_EQ(Decode(c.wire.data), c.result) << c.what;
    EXPECT_EQ(m_received.records.size(), c.result) << c.what;
  }

  // A string of 121 characters keeps its terminator inside the slot.
  MsgDecoderInit(&m_decoder, m_channel, m_record.data());
  m_received.records.clear();
  Decode(Bytes().U16(2).U16(121).Chars(std::u16string(121, u'a')).data);
  ASSERT_EQ(m_received.records.size(), 1u);
  // The text starts after the 4-byte id and takes 121 * 2 = 242 bytes, so its terminator is at
  // bytes 246 and 247, the last of the slot.
  EXPECT_EQ(m_received.records[0][4 + 242], 0);
  EXPECT_EQ(m_received.records[0][4 + 243], 0);
}

TEST_F(MsgCodecTest, ArbitraryInputNeverHurtsTheProcess) {
  // Streams of valid ids followed by noise, fed in random pieces: each
  // either goes on or ends, and never writes outside the record.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
    m_received.records.clear();
    std::vector<uint8_t> wire;
    size_t length = random() % 600;
    while (wire.size() < length) {
      if (random() % 4 == 0) {
        uint32_t id = random() % 8;
        wire.push_back((uint8_t)id);
        wire.push_back(0);
      } else {
        // Two bytes in three are kept below 8, so that counts often stay within their limits and
        // decoding gets deeper into the fields; the others take any value.
        wire.push_back((uint8_t)(random() % 3 ? random() % 8 : random()));
      }
    }
    size_t at = 0;
    while (at < wire.size()) {
      size_t piece = 1 + random() % 40;
      if (piece > wire.size() - at)
        piece = wire.size() - at;
      std::vector<uint8_t> part(wire.begin() + (long)at, wire.begin() + (long)(at + piece));
      at += piece;
      uint32_t result = Decode(part);
      ASSERT_LE(result, 1u);
      // A stream that ended takes no more input; the next round initialises the decoder again.
      if (!result)
        break;
    }
  }
}

TEST_F(MsgCodecTest, HandlerZeroStopsAtItsMessage) {
  m_received.result = 0;
  Bytes wire;
  wire.U16(5).U16(5);
  EXPECT_EQ(Decode(wire.data), 0u);
  EXPECT_EQ(m_received.records.size(), 1u);
}

TEST_F(MsgCodecTest, RecordAndFieldFormsEncodeAlike) {
  // Both forms must produce these bytes: 58 + 25 + 7 + 2 = 92, well under the buffer's 1,460, so
  // each form gives exactly one send on its flush.
  std::vector<uint8_t> expected = AllWire(MSG_SEND_ID_FLAG).data;
  Bytes group3 = GroupWire(MSG_SEND_ID_FLAG, 3), group0 = GroupWire(MSG_SEND_ID_FLAG, 0);
  expected.insert(expected.end(), group3.data.begin(), group3.data.end());
  expected.insert(expected.end(), group0.data.begin(), group0.data.end());
  Bytes empty = Bytes().U16(5 | MSG_SEND_ID_FLAG);
  expected.insert(expected.end(), empty.data.begin(), empty.data.end());

  // Records.
  Bytes all = AllRecord(), g3 = GroupRecord(3), g0 = GroupRecord(0);
  MsgEncodeRecord(&m_encoder, (uint32_t)all.data.size(), all.data.data());
  MsgEncodeRecord(&m_encoder, (uint32_t)g3.data.size(), g3.data.data());
  // Without items whatever follows the count is not looked at.
  MsgEncodeRecord(&m_encoder, 12, g0.data.data());
  uint32_t id5 = 5;
  MsgEncodeRecord(&m_encoder, 4, &id5);
  MsgEncoderFlush(&m_encoder);
  ASSERT_EQ(m_sends.size(), 1u);
  EXPECT_EQ(HexBytes(m_sends[0].data(), m_sends[0].size()),
            HexBytes(expected.data(), expected.size()));

  // Field vectors.
  const uint8_t block[3] = {0xa, 0xb, 0xc};
  const uint32_t array[2] = {0x11, 0x22};
  const char16_t *hello = u"h\u00e9llo";
  // The id and 13 values. Numbers stand by themselves, the block and the string as pointers, and
  // the array as its count followed by a pointer to the elements.
  const MsgFieldValue allFields[] = {
      1, 0x12345678, 1, 2, 0xbeef, (MsgFieldValue)block, (MsgFieldValue)hello, 2,
      (MsgFieldValue)array, 7, 8, 9, 200, 0xfedcba98};
  const MsgFieldValue groupFields[] = {4,   77, 3, 100, (MsgFieldValue)u"", 101,
                                       (MsgFieldValue)u"x", 102, (MsgFieldValue)u"xx"};
  const MsgFieldValue noItems[] = {4, 77, 0};
  const MsgFieldValue emptyFields[] = {5};
  MsgEncodeFields(&m_encoder, allFields, 14);
  MsgEncodeFields(&m_encoder, groupFields, 9);
  MsgEncodeFields(&m_encoder, noItems, 3);
  MsgEncodeFields(&m_encoder, emptyFields, 1);
  MsgEncoderFlush(&m_encoder);
  ASSERT_EQ(m_sends.size(), 2u);
  EXPECT_EQ(m_sends[1], m_sends[0]);
}

TEST_F(MsgCodecTest, FullBufferGoesOutAtOnce) {
  // Message 6 of n bytes is 4 + n bytes on the wire.
  auto send = [&](uint32_t n) {
    // The record is 4 + 4 + 256 = 264 bytes for every n, because the array takes its full
    // capacity; only the wire size follows n. Byte k holds k, which later identifies the byte that
    // was split off.
    Bytes r;
    r.U32(6).U32(n);
    for (uint32_t k = 0; k < 256; ++k)
      r.U8(k < n ? k : 0);
    MsgEncodeRecord(&m_encoder, (uint32_t)r.data.size(), r.data.data());
  };
  // 5 x 260 + 160 = 1,460: one send at once, nothing left.
  for (int k = 0; k < 5; ++k)
    send(256);
  EXPECT_TRUE(m_sends.empty());
  send(156);
  ASSERT_EQ(m_sends.size(), 1u);
  EXPECT_EQ(m_sends[0].size(), 1460u);
  EXPECT_EQ(m_encoder.used, 0u);
  // Flushing an empty buffer must not call Sent, so the number of sends stays at 1.
  MsgEncoderFlush(&m_encoder);
  EXPECT_EQ(m_sends.size(), 1u);

  // 1,461: the message is split; its last byte waits for the flush.
  m_sends.clear();
  for (int k = 0; k < 5; ++k)
    send(256);
  send(157);
  ASSERT_EQ(m_sends.size(), 1u);
  EXPECT_EQ(m_sends[0].size(), 1460u);
  EXPECT_EQ(m_encoder.used, 1u);
  MsgEncoderFlush(&m_encoder);
  ASSERT_EQ(m_sends.size(), 2u);
  EXPECT_EQ(m_sends[1], std::vector<uint8_t>{156});
}

// EXPECT_EXIT runs its statement in a child process, so an encoder stopped halfway does not
// disturb the checks that follow. The number after MsgDefErr is the id of the message being sent.
TEST_F(MsgCodecTest, ProgramErrorsInSendsAssert) {
  Bytes all = AllRecord();
  const uint32_t n = (uint32_t)all.data.size();
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, n - 1, all.data.data()), testing::ExitedWithCode(1),
              "MsgDefErr: 1");
  std::vector<uint8_t> longer = all.data;
  longer.push_back(0);
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, n + 1, longer.data()), testing::ExitedWithCode(1),
              "MsgDefErr: 1");
  // A group with items needs all 3 slots present. Without the last 12 of its 48 bytes the record
  // still holds the 2 items in use, but 36 bytes must be refused.
  Bytes g2 = GroupRecord(2);
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, (uint32_t)g2.data.size() - 12, g2.data.data()),
              testing::ExitedWithCode(1), "MsgDefErr: 4");
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, 3, all.data.data()), testing::ExitedWithCode(1),
              "bytes >= sizeof\\(dword\\)");
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, 4, nullptr), testing::ExitedWithCode(1), "data");

  Bytes badArray = Bytes().U32(3).U32(9).Zeros(32);
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, (uint32_t)badArray.data.size(), badArray.data.data()),
              testing::ExitedWithCode(1), "varBytes <= maxVarBytes");
  // 122 characters fill the slot and leave no terminator in it, so the length found is 122 and 122
  // < 122 fails.
  Bytes fullString = Bytes().U32(2).Chars(std::u16string(122, u'a'));
  EXPECT_EXIT(
      MsgEncodeRecord(&m_encoder, (uint32_t)fullString.data.size(), fullString.data.data()),
      testing::ExitedWithCode(1), "strLen < MSG_FIELD_COUNT_GET\\(\\*cmd\\)");
  Bytes g4 = GroupRecord(3);
  g4.data[8] = 4;
  EXPECT_EXIT(MsgEncodeRecord(&m_encoder, (uint32_t)g4.data.size(), g4.data.data()),
              testing::ExitedWithCode(1), "structCount <= MSG_FIELD_COUNT_GET\\(\\*cmd\\)");

  const MsgFieldValue shortVector[] = {3, 2};
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, shortVector, 2), testing::ExitedWithCode(1),
              "MsgDefErr: 3");
  // With 0 items the message ends after the count, so the 5 is one value too many.
  const MsgFieldValue longVector[] = {4, 77, 0, 5};
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, longVector, 4), testing::ExitedWithCode(1),
              "MsgDefErr: 4");
  const MsgFieldValue bigArray[] = {3, 9, 0};
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, bigArray, 3), testing::ExitedWithCode(1),
              "\\*msg <= MSG_FIELD_COUNT_GET\\(\\*cmd\\)");
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, bigArray, 0), testing::ExitedWithCode(1), "count");
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, nullptr, 1), testing::ExitedWithCode(1), "msg");
  const MsgFieldValue unknown[] = {7};
  EXPECT_EXIT(MsgEncodeFields(&m_encoder, unknown, 1), testing::ExitedWithCode(1),
              "messageId < channel->m_sendMsgs.Count\\(\\)");
}

}  // namespace
