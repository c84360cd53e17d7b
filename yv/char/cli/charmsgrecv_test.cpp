/*
 * Checks how incoming character messages get from wire bytes to a receiver call. A test builds the
 * bytes by hand, passes them to MsgDecode, and compares the receiver name, words and texts that
 * reach a recording hook with the expected ones. The hook appends to one file-level list, which
 * the fixture empties so that a comparison sees only the latest call. Installing the hook,
 * acquiring the channel and setting up the decoder must come before the first message, and the
 * earlier hook is put back afterwards. The last test reinstates that earlier hook itself, to run
 * the client's own receivers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "net/msg/msgcodec.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmannequin.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// A receiver call as the test keeps it.
struct Got {
  uint32_t id;
  std::string receiver;
  std::vector<uint32_t> values;
  std::vector<std::u16string> texts;
};
std::vector<Got> g_calls;

// Copies the words and texts out of the call, so a test can compare them after MsgDecode has
// returned. A null text is kept as "(none)", which tells it apart from an empty one.
void Record(const CharRecvCall *call) {
  Got g{call->messageId, call->receiver, {call->values, call->values + call->valueCount}, {}};
  for (uint32_t i = 0; i < call->textCount; ++i)
    g.texts.push_back(call->texts[i] ? call->texts[i] : u"(none)");
  g_calls.push_back(g);
}

// A message as the server puts it on the wire: a 16-bit id, then each
// field in its wire width.
class Wire {
public:
  explicit Wire(uint16_t id) { U16(id); }
  Wire &U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
  }
  // Low byte first: 0x1234 goes out as 34 12. The wider writers build on this one and so keep the
  // same order.
  Wire &U16(uint16_t v) {
    U8((uint8_t)v);
    return U8((uint8_t)(v >> 8));
  }
  Wire &U32(uint32_t v) {
    U16((uint16_t)v);
    return U16((uint16_t)(v >> 16));
  }
  Wire &F32(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return U32(bits);
  }
  // The length is a 16-bit count of UTF-16 units, and no terminator follows.
  Wire &Text(const std::u16string &s) {
    U16((uint16_t)s.size());
    for (char16_t c : s)
      U16(c);
    return *this;
  }
  Wire &Words(const std::vector<uint32_t> &w) {
    U16((uint16_t)w.size());
    for (uint32_t v : w)
      U32(v);
    return *this;
  }
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
};

class CharRecvTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_calls.clear();
    m_prev = CharCliSetRecvProc(Record);
    // Acquiring the channel also reports the size of its largest record. The buffer is sized from
    // that before the decoder gets its address, and must not be resized later, since that could
    // move the storage.
    m_channel = MsgChannelAcquire(CHAR_MSG_PROTOCOL, nullptr, &m_largest);
    ASSERT_TRUE(m_channel);
    m_record.resize(m_largest);
    MsgDecoderInit(&m_decoder, m_channel, m_record.data());
  }
  void TearDown() override {
    MsgChannelRelease(m_channel);
    CharCliSetRecvProc(m_prev);
  }
  // Decodes one message; the call its receiver got, if any.
  bool Recv(const Wire &wire, Got *got = nullptr) {
    g_calls.clear();
    // A dropped message still counts as decoded, so 1 is expected whether or not a receiver is
    // called. A false result therefore means a drop, not a decoding failure.
    EXPECT_EQ(MsgDecode(&m_decoder, wire.Bytes().data(), (uint32_t)wire.Bytes().size(), nullptr),
              1u);
    EXPECT_LE(g_calls.size(), 1u);
    if (g_calls.empty())
      return false;
    if (got)
      *got = g_calls[0];
    return true;
  }

  CharRecvProc m_prev = nullptr;
  MsgChannel *m_channel = nullptr;
  uint32_t m_largest = 0;
  std::vector<uint8_t> m_record;
  MsgDecoder m_decoder;
};

// Receivers get floats as raw words, so expected values are written as bit patterns: 1.5f is
// 0x3fc00000.
uint32_t Bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

TEST_F(CharRecvTest, AttributeListSplitsIntoThirds) {
  Got g;
  // Ten words make three thirds of 10 / 3 = 3 words each. The tenth, 999, is left over and must
  // not reach the receiver.
  ASSERT_TRUE(Recv(Wire(59).U32(7).Words({1, 2, 3, 10, 20, 30, 100, 200, 300, 999}), &g));
  EXPECT_EQ(g.receiver, "AttribSetAll");
  EXPECT_EQ(g.values, (std::vector<uint32_t>{7, 3, 1, 2, 3, 10, 20, 30, 100, 200, 300}));
}

TEST_F(CharRecvTest, KnotsUnpackSignExtended) {
  Got g;
  // Each word holds two signed 16-bit halves, the low one first: 0x0002ffff gives -1 and 2, and
  // 0x80007fff gives 32767 and -32768.
  ASSERT_TRUE(Recv(Wire(146).U16(9).U32(5).Words({0x0002ffff, 0x80007fff}), &g));
  EXPECT_EQ(g.values, (std::vector<uint32_t>{9, 5, 2, (uint32_t)-1, 2, 0x7fff,
                                             (uint32_t)-32768}));
  ASSERT_TRUE(Recv(Wire(147).U32(0xfffe0003).U32(4), &g));
  EXPECT_EQ(g.values, (std::vector<uint32_t>{3, (uint32_t)-2, 4}));
}

// Handlers that hand their fields on in another shape.
TEST_F(CharRecvTest, RepackagedMessages) {
  struct Case {
    const char *name;
    Wire wire;
    const char *receiver;
    std::vector<uint32_t> values;
    std::vector<std::u16string> texts;
  };
  // The receiver is expected to get the profession as a word of its own, 6, besides the unchanged
  // appearance word.
  const uint32_t appearance = (6u << 20) | 0x1234;  // profession 6
  // Short lists are expected padded with zeros to their full size, behind their real count:
  // composites {5, 6} arrive as 2, 5, 6 and six zeros. A position is x, y, plane and a closing
  // zero.
  std::vector<Case> cases = {
      {"point and plane become a position", Wire(102).U32(5).F32(1.5f).F32(-2).U16(3),
       "CommandMoveToPoint", {5, Bits(1.5f), Bits(-2), 3, 0}, {}},
      {"two floats lead the position", Wire(71).F32(1).F32(2).F32(3).F32(4).U16(5),
       "CharCliPointNotice", {Bits(1), Bits(2), Bits(3), Bits(4), 5, 0}, {}},
      {"projectile drops its closing byte",
       Wire(165).U32(8).F32(1).F32(2).U16(3).F32(0.5f).U32(10).U32(11).U8(1), "CharCliProjectile",
       {8, Bits(1), Bits(2), 3, 0, Bits(0.5f), 10, 11}, {}},
      {"monster class words", Wire(86).U32(4).U32(10).U32(11).U32(12).U32(13).U32(14).U8(15).U8(17)
                                  .Text(u"Imp"),
       "CharCliMonsterClassSet", {4, 10, 11, 12, 13, 14, 15, 0, 17}, {u"Imp"}},
      {"composites fill eight words", Wire(87).U32(2).Words({5, 6}),
       "CharCliMonsterClassComposite", {2, 2, 5, 6, 0, 0, 0, 0, 0, 0}, {}},
      {"player info block", Wire(89).U32(12).U32(30).U32(appearance).U8(20).U32(0x808).U32(99)
                                .Text(u"Ann"),
       "CharCliPlayerInfo", {12, 30, 0, 0, 0, appearance, 0x808, 6, 20, 0}, {u"Ann"}},
      {"bare hero data", Wire(115).U16(3).U8(1).U8(2).U8(3).U32(4).U32(5).U8(6).U8(7),
       "HeroDataAdd", {3, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {u"(none)"}},
      {"vendor words fill sixteen", Wire(200).U8(1).U32(2).Words({3}), "CharCliVendorWords",
       {1, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"list select says list B", Wire(225).U8(2).Words({4, 5}), "CharCliIntListSelect",
       {1, 2, 4, 5}, {}},
      {"list select says list A", Wire(225).U8(1).Words({}), "CharCliIntListSelect", {0, 0}, {}},
      {"two ids share one handler", Wire(216).Words({1}), "CharCliIntListAppendA", {1, 1}, {}},
      {"word fields keep their low half", Wire(150).U16(0xffff).U32(1), "CharCliMissionBit",
       {0xffff, 1}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Got g;
    // An undelivered row ends the test here, because the comparisons below need a filled call; a
    // mere mismatch lets the later rows run.
    ASSERT_TRUE(Recv(c.wire, &g));
    EXPECT_EQ(g.receiver, c.receiver);
    EXPECT_EQ(g.values, c.values);
    EXPECT_EQ(g.texts, c.texts);
  }
}

TEST_F(CharRecvTest, HeroOffersBecomeRecords) {
  Got g;
  Wire w(120);
  w.U8(4).U8(2);
  w.U16(7).U8(8).U32(9).U32(10).U8(1);
  w.U16(11).U8(12).U32(13).U32(14).U8(0);
  ASSERT_TRUE(Recv(w, &g));
  // Two leading words, then 30 words for each of the two offers.
  ASSERT_EQ(g.values.size(), 2u + 60u);
  EXPECT_EQ(g.values[0], 4u);
  EXPECT_EQ(g.values[1], 2u);
  // Checks the first nine words of the first record. The offer's closing byte 1 shows up as 2 in
  // the last of them, while the second offer's 0 stays 0.
  std::vector<uint32_t> first(g.values.begin() + 2, g.values.begin() + 11);
  EXPECT_EQ(first, (std::vector<uint32_t>{7, 0, 20, 8, 0, 9, 10, 0, 2}));
  // The second record starts at 2 + 30 = 32.
  EXPECT_EQ(g.values[32], 11u);
  EXPECT_EQ(g.values[32 + 8], 0u);
}

// Ids and indexes that would size a table are checked first; the message is
// dropped and the connection goes on.
TEST_F(CharRecvTest, OutOfRangeIdsAreDropped) {
  struct Case {
    const char *name;
    Wire wire;
    bool delivered;
  };
  // The agent limit is itself a valid id, while the player limit is a count, so its last valid
  // index is one less. The linked player row is the exception: 0xffff is expected to be delivered.
  std::vector<Case> cases = {
      {"agent at the limit", Wire(62).U32(CHAR_MAX_AGENT_ID), true},
      {"agent beyond", Wire(62).U32(CHAR_MAX_AGENT_ID + 1), false},
      {"second agent beyond", Wire(161).U32(1).U32(2).U32(0x40000000).U32(0), false},
      {"player with class bits", Wire(90).U32(CHAR_CLASS_PLAYER_BASE + 1), false},
      {"player beyond", Wire(88).U32(CHAR_MAX_PLAYER_COUNT).Text(u"x"), false},
      {"player at the limit", Wire(88).U32(CHAR_MAX_PLAYER_COUNT - 1).Text(u"x"), true},
      {"linked player beyond", Wire(178).U16(1).U16(0xffff), true},
      {"monster class beyond", Wire(87).U32(0x7fffffff).Words({}), false},
      {"marker beyond", Wire(143).U32(CHAR_MAX_MARKER_COUNT), false},
      {"title beyond", Wire(246).U32(CHAR_MAX_TITLE_COUNT).U32(1), false},
      {"tier beyond", Wire(244).U32(0xffffffff).U32(1).U32(2).Text(u""), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Recv(c.wire), c.delivered);
  }
  // The stream goes on after a dropped message.
  EXPECT_TRUE(Recv(Wire(124).U32(5)));
}

TEST_F(CharRecvTest, DecoderLimitsEndTheConnection) {
  Wire w(59);
  // The list claims 49 entries and none follow. The expected failure is the limit, so the count
  // has to be refused before the missing entries matter. MsgDecode is called directly because Recv
  // expects success.
  w.U32(1).U16(49);
  EXPECT_EQ(MsgDecode(&m_decoder, w.Bytes().data(), (uint32_t)w.Bytes().size(), nullptr), 0u);
  EXPECT_EQ(m_decoder.failure, (uint32_t)MSG_DECODE_FAILED_LIMIT);
  EXPECT_TRUE(g_calls.empty());
}

// The smallest message of a description, every value `fill`: lists and
// texts empty, no group entries.
Wire SmallestMessage(uint32_t id, const MsgRecvDef *def, uint32_t fill) {
  Wire w((uint16_t)id);
  // Starts at 1 because the first entry is the id, which the constructor has already written.
  for (uint32_t i = 1; i < def->count; ++i) {
    uint32_t cmd = def->cmds[i];
    switch (MSG_FIELD_TYPE_GET(cmd)) {
      case MSG_FIELD_VALUE: w.U32(fill); break;
      case MSG_FIELD_VALUE2: w.U32(fill).U32(fill); break;
      case MSG_FIELD_VALUE3: w.U32(fill).U32(fill).U32(fill); break;
      case MSG_FIELD_INT:
        // Only the lowest byte carries the fill, so a two-byte field with fill 1 goes out as 01
        // 00.
        for (uint32_t b = 0; b < MSG_FIELD_COUNT_GET(cmd); ++b)
          w.U8(b ? 0 : (uint8_t)fill);
        break;
      case MSG_FIELD_STRING: w.U16(0); break;
      // The entry after an array count describes its elements. An empty array has none on the
      // wire, so that entry is skipped.
      case MSG_FIELD_ARRAY_COUNT: w.U16(0); ++i; break;
      // A zero entry count leaves nothing more to write, so the loop ends instead of treating the
      // group's own fields as message fields.
      case MSG_FIELD_GROUP: w.U8(0); i = def->count; break;
    }
  }
  return w;
}

TEST_F(CharRecvTest, EveryMessageReachesAReceiver) {
  for (uint32_t id = 49; id <= 254; ++id) {
    const MsgRecvDef *def = MsgChannelGetRecvDef(m_channel, id);
    if (!def)
      continue;
    SCOPED_TRACE(id);
    Got g;
    ASSERT_TRUE(Recv(SmallestMessage(id, def, 0), &g));
    EXPECT_EQ(g.id, id);
    EXPECT_FALSE(g.receiver.empty());
  }
}

// The client's own receivers take every message with agent 0 (or 1 where
// it names no known agent) and no state to match, without asserting.
TEST_F(CharRecvTest, ReceiversTakeMessagesForUnknownAgents) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  // No graphics device to build a mannequin's model on.
  static AvApiServices services = AvApiDefaultServices();
  services.mannequinCreate = [](uint32_t, uint32_t, uint32_t, const uint32_t *, const uint32_t *,
                                const uint32_t *) {};
  const AvApiServices *prevServices = AvApiSetServices(&services);
  // Undoes the hook from SetUp, so the messages below go to the real receivers and not to the
  // recording one.
  CharCliSetRecvProc(m_prev);
  for (uint32_t fill : {0u, 1u}) {
    for (uint32_t id = 49; id <= 254; ++id) {
      if (const MsgRecvDef *def = MsgChannelGetRecvDef(m_channel, id)) {
        SCOPED_TRACE(id);
        const Wire w = SmallestMessage(id, def, fill);
        EXPECT_EQ(MsgDecode(&m_decoder, w.Bytes().data(), (uint32_t)w.Bytes().size(), nullptr),
                  1u);
      }
    }
  }
  // The mannequin is shut down while the replaced services and the property context are still in
  // place; only then are they restored, in reverse order of setup.
  AvMannequinShutdown();
  AvApiSetServices(prevServices);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

}  // namespace
