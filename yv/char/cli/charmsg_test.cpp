/*
 * Checks the outgoing character message builders and the field descriptions of both directions
 * without a connection. The fixture installs Capture as the send procedure, so a builder's record
 * lands in g_sent, and Take hands it to the test, which reads it at fixed byte offsets. The
 * description tests instead walk the acquired channel and the send table, and one of them has a
 * Python script work out the record sizes independently. A test that looks at a record calls one
 * builder and then Take, because Take expects exactly one captured record.
 */
#include "yv/char/cli/charmsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgcodec.h"
#include "testing/python.h"
#include "yv/char/cli/charmsg_internal.h"

namespace {

// One captured send: the byte count the builder passed and a copy of that many bytes. Word takes a
// byte offset, not a field index; the id is at offset 0, so the first field starts at offset 4.
struct Sent {
  uint32_t bytes;
  std::vector<uint8_t> record;
  uint32_t Id() const { return ByteGetLe32(record.data()); }
  uint32_t Word(uint32_t offset) const { return ByteGetLe32(record.data() + offset); }
};
// Global because Capture is a plain function with no context argument through which it could reach
// the fixture.
std::vector<Sent> g_sent;

// Copies the bytes so that a test can read them after the builder has returned, whatever becomes
// of the builder's own buffer.
void Capture(uint32_t bytes, const void *record) {
  const uint8_t *p = (const uint8_t *)record;
  g_sent.push_back({bytes, std::vector<uint8_t>(p, p + bytes)});
}

class CharMsgTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_sent.clear();
    // The previous procedure is kept for TearDown; without that, Capture would stay installed for
    // whatever runs later in the same process.
    m_prev = CharCliSetSendProc(Capture);
    m_channel = MsgChannelAcquire(CHAR_MSG_PROTOCOL, nullptr, &m_largest);
    // A fatal failure in SetUp keeps gtest from running the test body, which matters because the
    // tests use m_channel without checking it.
    ASSERT_TRUE(m_channel);
  }
  void TearDown() override {
    MsgChannelRelease(m_channel);
    CharCliSetSendProc(m_prev);
  }
  // The one message sent since the last call.
  Sent Take() {
    // EXPECT rather than ASSERT, since the fatal form contains a bare return and does not compile
    // in a function that returns a value.
    EXPECT_EQ(g_sent.size(), 1u);
    Sent s = g_sent.empty() ? Sent{} : g_sent.back();
    // Emptied here so that the next call counts just what was sent after this one.
    g_sent.clear();
    return s;
  }

  CharMsgSendProc m_prev = nullptr;
  MsgChannel *m_channel = nullptr;
  uint32_t m_largest = 0;
};

// Three ranges of 31, 53 and 1 ids, 85 together; id 44 is a hole and must have no description.
bool IsSendId(uint32_t id) {
  return (id >= 13 && id <= 43) || (id >= 45 && id <= 97) || id == 191;
}
// 206 ids from 49 to 254 less the four holes leaves 202.
bool IsRecvId(uint32_t id) {
  return id >= 49 && id <= 254 && id != 79 && id != 85 && id != 127 && id != 142;
}

// Runs past both ends of the id ranges, so a description filed in the wrong slot or under an
// unexpected id is caught as well as a missing one.
TEST_F(CharMsgTest, EveryIdIsFiledUnderItself) {
  uint32_t sends = 0, recvs = 0;
  for (uint32_t id = 13; id < 300; ++id) {
    SCOPED_TRACE(id);
    // The bounds check has to come first, because the send array may be shorter than the 300 ids
    // tried. A slot whose count is 0 holds no description.
    bool send = id < m_channel->m_sendMsgs.Count() && m_channel->m_sendMsgs[id].count;
    EXPECT_EQ(send, IsSendId(id));
    if (send) {
      EXPECT_EQ(m_channel->m_sendMsgs[id].cmds[0], id);
      ++sends;
    }
    // The agent engine's messages from the server share the channel.
    if (AgentMsgRecvDef(id))
      continue;
    const MsgRecvDef *recv = MsgChannelGetRecvDef(m_channel, id);
    EXPECT_EQ(recv != nullptr, IsRecvId(id));
    if (recv) {
      EXPECT_EQ(recv->cmds[0], id);
      EXPECT_EQ(recv->dispatch, CharCliRecvDispatch);
      ++recvs;
    }
  }
  // The totals tie the id predicates to the declared counts. An agent message that took a
  // character receive id would have been skipped above and would leave recvs one short.
  EXPECT_EQ(sends, (uint32_t)CHAR_MSG_SEND_COUNT);
  EXPECT_EQ(recvs, (uint32_t)CHAR_MSG_RECV_COUNT);
}

// The record sizes, computed from the field words by the widths of the
// record layout, against the sizes the server's side of the protocol uses.
TEST_F(CharMsgTest, RecordSizesFollowTheFieldWords) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no python";
  std::ostringstream input;
  // Writes one description per line with its words in decimal, the form that int(x) in the script
  // parses. The first word on a line is the message id.
  for (uint32_t i = 0; i < CHAR_MSG_SEND_COUNT; ++i) {
    const MsgSendDef &def = g_charMsgSendTable[i];
    for (uint32_t w = 0; w < def.count; ++w)
      input << def.cmds[w] << (w + 1 < def.count ? ' ' : '\n');
  }
  // The script starts at 4 bytes for the id and adds each field's width. CF_DWORDS(16) is the pair
  // 0x102b, 6: low digit 11, second digit 2, count 16, so it adds 4 + 16 * 4 = 68, and the extra
  // step of i passes over the 6. CF_BYTES(16) adds 4 + 16 = 20. It prints one line for each wrong
  // size and a summary line at the end.
  std::vector<std::string> out = PythonRun(R"(
import sys
expected = {
  13: 16, 14: 16, 15: 144, 16: 8, 17: 8, 18: 4, 19: 12, 20: 12, 21: 12, 22: 8, 23: 8,
  24: 12, 25: 20, 26: 16, 27: 20, 28: 16, 29: 8, 30: 8, 31: 8, 32: 12, 33: 12, 34: 12,
  35: 12, 36: 16, 37: 12, 38: 20, 39: 4, 40: 8, 41: 8, 42: 76, 43: 12, 45: 4, 46: 8,
  47: 8, 48: 12, 49: 8, 50: 8, 51: 32, 52: 16, 53: 84, 54: 28, 55: 36, 56: 12, 57: 28,
  58: 8, 59: 8, 60: 28, 61: 16, 62: 12, 63: 12, 64: 12, 65: 8, 66: 8, 67: 8, 68: 264,
  69: 20, 70: 16, 71: 16, 72: 8, 73: 152, 74: 8, 75: 156, 76: 192, 77: 252, 78: 16,
  79: 20, 80: 12, 81: 12, 82: 8, 83: 32, 84: 8, 85: 12, 86: 12, 87: 8, 88: 4, 89: 4,
  90: 8, 91: 20, 92: 44, 93: 24, 94: 20, 95: 12, 96: 68, 97: 72, 191: 72,
}
# notation -> record bytes: id, byte, word, dword one word; point two floats;
# point3 three; text[n] n UTF-16 units; lists a count and m elements.
def size(words):
    total, i = 4, 1
    while i < len(words):
        w = words[i]
        t, e, n = w & 15, (w >> 4) & 15, w >> 8
        if w in (0x10, 0x104, 0x204, 0x404): total += 4
        elif w == 0x12: total += 8
        elif w == 0x3: total += 12
        elif t == 7 and e == 1: total += 2 * n
        elif t == 11 and e in (0, 2) and words[i + 1] == 6:
            total += 4 + n * (1 << e); i += 1
        else: raise SystemExit('unknown field word %#x' % w)
        i += 1
    return total
seen = set()
for line in sys.stdin:
    words = [int(x) for x in line.split()]
    seen.add(words[0])
    if size(words) != expected[words[0]]:
        print('id %d: %d, not %d' % (words[0], size(words), expected[words[0]]))
print('ids', len(seen), seen == set(expected))
)",
                                           input.str());
  ASSERT_FALSE(out.empty());
  // The summary is the last line: 85 distinct ids, the same set as the expected table. Lines
  // before it are size mismatches, and each becomes a failure of its own below.
  EXPECT_EQ(out.back(), "ids 85 True");
  for (size_t i = 0; i + 1 < out.size(); ++i)
    ADD_FAILURE() << out[i];
}

// Every builder hands over its description's full record, and the record
// encodes by that description.
TEST_F(CharMsgTest, BuildersSendTheirWholeRecord) {
  // Sixteen entries, so one array can serve as the source of the lists passed below, the longest
  // of which takes eight.
  const uint32_t words[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t bytes[16] = {1, 2, 3};
  const int32_t knots[2][2] = {{1, 2}, {-3, 4}};
  // The two sides differ in the last member. With null counts on both sides
  // CharCliSendTransactExecute picks the plain message, and with counts on one side the message
  // that carries them, so the list below needs both to reach both ids.
  CharTransactSide side{5, 2, words, nullptr};
  CharTransactSide counted{5, 2, words, bytes};
  const std::vector<std::function<void()>> builders = {
      [] { CharCliSendAttribDecrease(1, 2, 3); },
      [] { CharCliSendAttribIncrease(1, 2, 3); },
      [&] { CharCliSendAttribSetValues(1, 3, words, words); },
      [] { CharCliSendChallengeAbandon(1); },
      [] { CharCliSendChallengeRequestDescription(1); },
      [] { CharCliSendChallengeClearActive(); },
      [] { CharCliSendChallengeSetActive(1, true); },
      [] { CharCliSendAgentSetAiMode(1, 2); },
      [] { CharCliSendHeroSetTarget(1, 2); },
      [] { CharCliSendHeroDropBundle(1); },
      [] { CharCliSendHeroToggleSkill(1, 2); },
      [] { CharCliSendHeroFlagMove(1, 2.5f, 3.5f, 4); },
      [] { CharCliSendHeroFlagAll(2.5f, 3.5f, 4); },
      [] { CharCliSendHeroUseSkill(1, 2, 3, 4); },
      [] { CharCliSendHeroCancelSkill(1, 2, 3); },
      [] { CharCliSendHeroAddToParty(1); },
      [] { CharCliSendHeroKickFromParty(1); },
      [] { CharCliSendObserveSelect(1); },
      [] { CharCliSendEffectDrop(1, 2); },
      [] { CharCliSendEffectDropOnAgent(1, 2); },
      [] { CharCliSendCallTarget(1, 2); },
      [] { CharCliSendSkillMonitorRequest(1, 2); },
      [] { CharCliSendWeaponSetSwap(1, 2, 3); },
      [] { CharCliSendActionAttack(1, true); },
      [] { CharCliSendSkillUseType14(1, 2, 3, 1); },
      [] { CharCliSendActionCancel(); },
      [] { CharCliSendEffectCancel(1); },
      [&] { CharCliSendDrawMinimapPath(1, 2, knots); },
      [] { CharCliSendUseItemSlot(1, 1); },
      [] { CharCliSendDropBundle(); },
      [] { CharCliSendGameViewValue(1); },
      [] { CharCliSendItemEquip(1); },
      [] { CharCliSendHeroItemEquip(1, 2); },
      [] { CharCliSendWeaponSetSelect(1); },
      [] { CharCliSendActionInteract(1); },
      [&] { CharCliSendTransactGuildService(1, 2, 4, words); },
      [] { CharCliSendTransactGuildFaction(1, 2, 3); },
      [] { CharCliSendTransactGuildRegister(1, u"Guild", u"TAG"); },
      [] { CharCliSendTransactGuildTabard(1, CharGuildTabard{{1, 2, 3, 4, 5}, 600, 7}); },
      [] { CharCliSendActionWorld2(1, false); },
      [] { CharCliSendDialogSendChoice(1); },
      [] { CharCliSendSkillPlaceSelect(1); },
      [] { CharCliSendMoveDirection(1, 2, 3, 0.5f, -0.5f, 4); },
      [] { CharCliSendMoveToPoint(1, 2, 3); },
      [] { CharCliSendActionWorld3(1, true); },
      [] { CharCliSendRotation(-INFINITY, 2); },
      [] { CharCliSendSetSecondaryProfession(1, 2); },
      [] { CharCliSendChangeTarget(1); },
      [] { CharCliSendMapTravel(1); },
      [] { CharCliSendPlayerAction(1); },
      [&] { CharCliSendPreferenceBytes(3, bytes); },
      [] { CharCliSendSkillUse(1, 2, 3, 0); },
      [] { CharCliSendSyncPosition(1, 2, 3); },
      [] { CharCliSendMapPing(1, 2, 3); },
      [] { CharCliSendActionAgent(1); },
      [&] { CharCliSendTransactExecute(1, side, side); },
      [] { CharCliSendTransactCancel(1); },
      [&] { CharCliSendTransactRequestQuote(1, true, side, side); },
      [&] { CharCliSendTransactExecute(1, counted, side); },
      [] { CharCliSendSetAccountName(1, u"text"); },
      [] { CharCliSendItemUnequip(1, 2, 3); },
      [] { CharCliSendHeroItemUnequip(1, 2, 3, 4); },
      [] { CharCliSendActionWorld5(1, 2); },
      [] { CharCliSendDialogSendValue(1, 2); },
      [] { CharCliSendDialogSendButton(1); },
      [] { CharCliSendRequestHairstyle(1); },
      [] { CharCliSendMercenarySet(1, 2); },
      [] { CharCliSendSetEquipmentVisibility(1, 2); },
      [] { CharCliSendSetDisplayedTitle(1); },
      [] { CharCliSendHideTitle(); },
      [] { CharCliSendSkillCaptureCancel(); },
      [] { CharCliSendSkillCapture(1); },
      [] { CharCliSendSkillBarSetSlot(1, 2, 3, 4); },
      [&] { CharCliSendSkillBarLoad(1, 8, words); },
      [] { CharCliSendSkillBarSwap(1, 2, 3, 4, 5); },
      [] { CharCliSendSkillBarMove(1, 2, 3, 4); },
      [] { CharCliSendCharCreateRequest(1, 2); },
      [] { CharCliSendVote(u"name", 1); },
  };
  std::vector<uint32_t> seen;
  MsgEncoder encoder;
  // The output callback throws the encoded bytes away; the loop wants just the encoding step to
  // run on each record.
  MsgEncoderInit(&encoder, m_channel, [](void *, uint8_t *, uint32_t) {}, nullptr);
  for (size_t i = 0; i < builders.size(); ++i) {
    SCOPED_TRACE(i);
    builders[i]();
    Sent s = Take();
    const MsgSendDef *def = MsgChannelGetSendDef(m_channel, s.Id());
    // The expected size comes from the channel's own description, so a builder whose record struct
    // drifts from its field words fails here.
    EXPECT_EQ(s.bytes, MsgDefValidate(def->cmds, def->count, MSG_FIELD_SMALL_LIMIT)) << s.Id();
    MsgEncodeRecord(&encoder, s.bytes, s.record.data());
    seen.push_back(s.Id());
  }
  // Only the reserved ids go unsent.
  for (uint32_t id : {23u, 41u, 54u, 57u, 83u, 96u, 97u})
    EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
  // 85 descriptions less the 7 reserved ids makes 78 sends, one for each entry of the builder
  // list.
  EXPECT_EQ(seen.size(), (size_t)CHAR_MSG_SEND_COUNT - 7);
}

TEST_F(CharMsgTest, StringsAreCutAndTerminated) {
  // Forty letters, longer than the 32 units reserved, and running through the alphabet so that a
  // shifted copy would not compare equal.
  std::u16string name(40, u'a');
  for (size_t i = 0; i < name.size(); ++i)
    name[i] = (char16_t)(u'A' + i % 26);
  CharCliSendVote(name.c_str(), 3);
  Sent s = Take();
  ASSERT_EQ(s.bytes, 72u);
  EXPECT_EQ(s.Id(), (uint32_t)CHAR_CLI_VOTE);
  std::u16string got;
  // Stops at the first zero unit or at the end of the reserved space, so a record without a
  // terminator would give 32 letters and fail the comparison with 31.
  for (uint32_t i = 0; i < 32 && ByteGetLe16(s.record.data() + 4 + i * 2); ++i)
    got += (char16_t)ByteGetLe16(s.record.data() + 4 + i * 2);
  EXPECT_EQ(got, name.substr(0, 31));
  // The number follows the full reserved string: 4 for the id plus 32 * 2 gives offset 68, however
  // short the text is.
  EXPECT_EQ(s.Word(68), 3u);

  CharCliSendTransactGuildRegister(9, u"Guild name", u"TAGLONG");
  s = Take();
  ASSERT_EQ(s.bytes, 84u);
  // The tag starts at 8 + 64 = 72, after the id, one word and the 32-unit name. Its fifth unit is
  // at 72 + 8 and its sixth, the last one reserved, at 72 + 10.
  EXPECT_EQ(ByteGetLe16(s.record.data() + 8 + 64 + 8), u'O');   // "TAGLO" kept
  EXPECT_EQ(ByteGetLe16(s.record.data() + 8 + 64 + 10), 0u);    // then the terminator
}

TEST_F(CharMsgTest, ListsAreCutToTheirCapacity) {
  uint32_t attribs[20], values[20];
  for (uint32_t i = 0; i < 20; ++i) {
    attribs[i] = i;
    values[i] = 100 + i;
  }
  // Twenty pairs go in and sixteen come out. The first list has its count at 8 and entries from 12
  // to 76; the second has its count at 76 and entries from 80, so its last entry, 100 + 15, is at
  // 140.
  CharCliSendAttribSetValues(7, 20, attribs, values);
  Sent s = Take();
  EXPECT_EQ(s.Word(4), 7u);
  EXPECT_EQ(s.Word(8), 16u);
  EXPECT_EQ(s.Word(8 + 4 + 15 * 4), 15u);
  EXPECT_EQ(s.Word(76), 16u);
  EXPECT_EQ(s.Word(80 + 15 * 4), 115u);

  uint32_t skills[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Nine skills against a capacity of eight: the ninth is dropped, and the last word, at 12 + 7 *
  // 4 = 40, is the eighth skill.
  CharCliSendSkillBarLoad(7, 9, skills);
  s = Take();
  EXPECT_EQ(s.bytes, 44u);
  EXPECT_EQ(s.Word(8), 8u);
  EXPECT_EQ(s.Word(40), 8u);
}

TEST_F(CharMsgTest, TransactionWithCountsOnOneSide) {
  const uint32_t giveItems[3] = {11, 12, 13};
  const uint32_t recvItems[2] = {21, 22};
  const uint8_t recvCounts[2] = {5, 250};
  // The give side has no counts but the receive side does, so the message with counts is sent and
  // the give counts are filled in as 1 for each item, with the unused bytes left 0.
  CharCliSendTransactExecute(2, {100, 3, giveItems, nullptr}, {200, 2, recvItems, recvCounts});
  Sent s = Take();
  ASSERT_EQ(s.Id(), (uint32_t)CHAR_CLI_TRANSACT_EXECUTE_COUNTS);
  ASSERT_EQ(s.bytes, 192u);
  // kind, give value, give items, give counts, receive value, items, counts
  EXPECT_EQ(s.Word(4), 2u);
  EXPECT_EQ(s.Word(8), 100u);
  EXPECT_EQ(s.Word(12), 3u);
  EXPECT_EQ(s.Word(16 + 8), 13u);
  EXPECT_EQ(s.Word(80), 3u);
  EXPECT_EQ(std::vector<uint8_t>(s.record.begin() + 84, s.record.begin() + 88),
            (std::vector<uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(s.Word(100), 200u);
  EXPECT_EQ(s.Word(104), 2u);
  EXPECT_EQ(s.Word(108 + 4), 22u);
  EXPECT_EQ(s.Word(172), 2u);
  EXPECT_EQ(s.record[176], 5u);
  EXPECT_EQ(s.record[177], 250u);

  // Without counts on either side the shorter message goes out: 192 less two byte lists of 4 + 16
  // leaves 152.
  CharCliSendTransactExecute(2, {100, 3, giveItems, nullptr}, {200, 2, recvItems, nullptr});
  s = Take();
  EXPECT_EQ(s.Id(), (uint32_t)CHAR_CLI_TRANSACT_EXECUTE);
  EXPECT_EQ(s.bytes, 152u);
}

TEST_F(CharMsgTest, MinimapKnotsPackIntoHalves) {
  // x goes into the low half and y into the high half, each cut to 16 bits. {0x12345, -2} loses
  // the leading 1 of x and becomes 0xfffe2345.
  const int32_t knots[3][2] = {{-1, 5}, {0x12345, -2}, {7, 0}};
  CharCliSendDrawMinimapPath(4, 3, knots);
  Sent s = Take();
  EXPECT_EQ(s.Word(8), 3u);
  EXPECT_EQ(s.Word(12), 0x0005ffffu);
  EXPECT_EQ(s.Word(16), 0xfffe2345u);
  EXPECT_EQ(s.Word(20), 7u);
}

// Unlike the attribute and skill lists, which are cut, these builders assert on too long a list.
// EXPECT_DEATH runs the statement in a child process and matches the text against its error
// output.
TEST_F(CharMsgTest, CallerFaultsAreAssertions) {
  int32_t knots[17][2] = {};
  EXPECT_DEATH(CharCliSendDrawMinimapPath(0, 17, knots), "knotCount <= arrsize");
  // One byte over the 256 that the record holds, as the knots above and the items below are one
  // over 16.
  uint8_t prefs[257] = {};
  EXPECT_DEATH(CharCliSendPreferenceBytes(257, prefs), "bytes <= sizeof");
  uint32_t items[17] = {};
  CharTransactSide big{0, 17, items, nullptr}, none{0, 0, nullptr, nullptr};
  // The same oversized side is tried once as what is given and once as what is received, because
  // each direction has its own assertion.
  EXPECT_DEATH(CharCliSendTransactExecute(1, big, none), "giveItemCount <=");
  EXPECT_DEATH(CharCliSendTransactRequestQuote(1, false, none, big), "recvItemCount <=");
}

}  // namespace
