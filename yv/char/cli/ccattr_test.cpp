/*
 * Tests the attribute states in two ways. The fixture puts a fake host in place that holds the
 * states and professions and records what would be sent or broadcast, so a test can play the
 * server by calling the functions directly. The last two tests use the default host with a real
 * context: one checks the records that go out, the other feeds encoded messages through the
 * decoder. Most numbers follow from an agent with 20 points and the price of 9 for going from rank
 * 7 to 8.
 */
#include "yv/char/cli/ccattr.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/rtl/byteorder.h"
#include "net/msg/msgcodec.h"
#include "base/rtl/prop.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/const.h"

namespace {

// The attribute table's rows: profession p has attributes p - 1 (its
// primary-only one), p + 8, p + 17, p + 26 and p + 35.
constexpr uint32_t AGENT = 5;
constexpr uint32_t PRIMARY = 1;
constexpr uint32_t SECONDARY = 2;
// From the table above with p = 1: p + 8 = 9.
constexpr uint32_t ATTRIB = 9;               // profession 1
constexpr uint32_t SECONDARY_ONLY_PRIMARY = 1;  // profession 2's primary-only one

// One call of sendChange, with the direction kept as the message id: 14 for a raise, 13 for a
// lowering.
struct Sent {
  uint32_t id, agent, sequence, attrib;
};
// One broadcast, flattened: value is the attribute id for the changed and removed notices,
// otherwise the points.
struct Notice {
  uint32_t message, agent, value;
};

struct Fake {
  TArray<AttribState *> states{1};
  // Reading an agent that is not in the map adds it with 0 and 0, which means no professions.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> professions;
  std::vector<Sent> sent;
  std::vector<Notice> notices;
  std::vector<uint32_t> setCounts;
};
// The host's entries are plain function pointers, so their lambdas cannot capture the fixture and
// reach it through this pointer.
Fake *s_fake;

const CharCliAttribHost HOST = {
    [] { return &s_fake->states; },
    [](uint32_t agent, uint32_t *primary, uint32_t *secondary) {
      *primary = s_fake->professions[agent].first;
      *secondary = s_fake->professions[agent].second;
    },
    [](uint32_t message, const void *payload) {
      // The message decides the payload's type. The fields are copied out, because the payload
      // lives only as long as the broadcast.
      if (message == UI_MSG_CHAR_ATTRIB_CHANGED) {
        const auto *notice = static_cast<const CharCliAttribChangeNotice *>(payload);
        s_fake->notices.push_back({message, notice->agent, notice->attrib->id});
      } else {
        const auto *notice = static_cast<const CharCliAttribNotice *>(payload);
        s_fake->notices.push_back({message, notice->agent, notice->value});
      }
    },
    [](bool increase, uint32_t agent, uint32_t sequence, uint32_t attrib) {
      s_fake->sent.push_back({increase ? 14u : 13u, agent, sequence, attrib});
    },
    [](uint32_t, uint32_t count, const uint32_t *, const uint32_t *) {
      s_fake->setCounts.push_back(count);
    },
};

class CharCliAttribTest : public testing::Test {
protected:
  // The order matters: the host reads s_fake, and the refresh needs both the professions and the
  // created state. Each test starts with 20 points, a total of 100 and all listed attributes at
  // rank 0.
  void SetUp() override {
    s_fake = &fake;
    CharCliAttribSetHost(&HOST);
    fake.professions[AGENT] = {PRIMARY, SECONDARY};
    CharCliAttribCreate(AGENT, 20, 100);
    CharCliAttribRefresh(AGENT);
  }
  // The states are freed from the fake's list, and the default host is back before s_fake becomes
  // null, so no call can go through a null fake.
  void TearDown() override {
    CharCliAttribStatesClear(&fake.states);
    CharCliAttribSetHost(nullptr);
    s_fake = nullptr;
  }
  std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliAttrib *attrib = CharCliAttribEnum(AGENT, &cursor)) ids.push_back(attrib->id);
    return ids;
  }
  // Refers to the live record, so each use sees the current values; an unknown agent or attribute
  // asserts.
  const CharCliAttrib &At(uint32_t attrib) { return *CharCliAttribGet(AGENT, attrib); }

  Fake fake;
};

TEST_F(CharCliAttribTest, ListFollowsTheProfessions) {
  // The primary profession's five and the secondary's four that are not
  // primary-only, in id order.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{0, 9, 10, 18, 19, 27, 28, 36, 37}));
  // Rank 0 to 1 costs 1 point. Attribute 10 shows that the secondary profession can be raised too.
  EXPECT_EQ(At(0).nextCost, 1);
  EXPECT_EQ(At(10).nextCost, 1);
  // The record was never stored, so it still has the zeros from the creation, not the -1 of a
  // refused raise.
  EXPECT_EQ(At(SECONDARY_ONLY_PRIMARY).nextCost, 0);  // not on the list
  // A ranked attribute stays when the profession goes; an unranked one goes.
  CharCliAttribSet(AGENT, 10, 2, 2);
  fake.professions[AGENT] = {PRIMARY, 0};
  // Cleared so that only the notices of the next refresh are counted.
  fake.notices.clear();
  CharCliAttribRefresh(AGENT);
  // Attribute 10 stays for its rank 2; 19, 28 and 37 have rank 0 and go, which makes the three
  // notices.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{0, 9, 10, 18, 27, 36}));
  size_t removed = 0;
  for (const Notice &n : fake.notices) removed += n.message == UI_MSG_CHAR_ATTRIB_REMOVED;
  EXPECT_EQ(removed, 3u);
}

TEST_F(CharCliAttribTest, IncreaseAndDecreaseCostTheLadder) {
  CharCliAttribSet(AGENT, ATTRIB, 7, 7);
  EXPECT_EQ(At(ATTRIB).nextCost, 9);
  CharCliAttribIncrease(AGENT, ATTRIB);
  // 20 points less the 9 for rank 8.
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 11);
  EXPECT_EQ(At(ATTRIB).baseValue, 8);
  EXPECT_EQ(At(ATTRIB).value, 8);
  EXPECT_EQ(At(ATTRIB).cost, 9);
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].id, 14u);
  EXPECT_EQ(fake.sent[0].agent, AGENT);
  EXPECT_EQ(fake.sent[0].sequence, 0u);
  EXPECT_EQ(fake.sent[0].attrib, ATTRIB);
  // The points notice goes out first and the changed notice last, once the prices are known.
  EXPECT_EQ(fake.notices.back().message, UI_MSG_CHAR_ATTRIB_CHANGED);

  // Lowering from 8 gives the 9 points back, as message 13 with sequence 1.
  CharCliAttribDecrease(AGENT, ATTRIB);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 20);
  EXPECT_EQ(At(ATTRIB).baseValue, 7);
  ASSERT_EQ(fake.sent.size(), 2u);
  EXPECT_EQ(fake.sent[1].id, 13u);
  EXPECT_EQ(fake.sent[1].sequence, 1u);

  // Too few points, or the top rank: nothing happens, nothing goes out.
  CharCliAttribConfirm(AGENT, 0);
  // Both changes are confirmed so that the 5 points set next are not re-based. The ranks go 7, 6,
  // 7, as first the raise and then the lowering is taken back.
  CharCliAttribConfirm(AGENT, 1);
  CharCliAttribSetPointsAvail(AGENT, 5);
  CharCliAttribSet(AGENT, 18, 5, 5);
  // The price of 6 is one more than the 5 points left, so the raise below is refused.
  EXPECT_EQ(At(18).nextCost, 6);
  CharCliAttribSet(AGENT, 27, 12, 12);
  // Rank 12 is the top, so there is no next price.
  EXPECT_EQ(At(27).nextCost, -1);
  const size_t sent = fake.sent.size();
  CharCliAttribIncrease(AGENT, 18);
  CharCliAttribIncrease(AGENT, 27);
  CharCliAttribDecrease(AGENT, 36);  // rank 0
  EXPECT_EQ(fake.sent.size(), sent);
  EXPECT_EQ(At(18).baseValue, 5);
}

// Follows one raise from 7 to 8 through the usual order: new points, new rank, then the
// confirmation.
TEST_F(CharCliAttribTest, ServerValuesRebaseUntilConfirmed) {
  CharCliAttribSet(AGENT, ATTRIB, 7, 7);
  CharCliAttribIncrease(AGENT, ATTRIB);
  // The server's new values arrive before its confirmation.
  CharCliAttribSetPointsAvail(AGENT, 11);
  CharCliAttribSet(AGENT, ATTRIB, 8, 8);
  // The raise is counted twice until it is confirmed: 8 + 1 = 9, and 11 - 9 = 2 points.
  EXPECT_EQ(At(ATTRIB).baseValue, 9);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 2);
  CharCliAttribConfirm(AGENT, 0);
  EXPECT_EQ(At(ATTRIB).baseValue, 8);
  EXPECT_EQ(At(ATTRIB).value, 8);
  // The price equals the 11 points left, so the raise below just succeeds.
  EXPECT_EQ(At(ATTRIB).nextCost, 11);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 11);
  // The confirmed sequence number is used again.
  CharCliAttribIncrease(AGENT, ATTRIB);
  // The confirmation freed number 0, and freed numbers are taken before new ones.
  EXPECT_EQ(fake.sent.back().sequence, 0u);
}

// The raise from 11 to 12 costs 20, all the points there are. The server's 12 with the pending
// raise gives 13, for which the price table is asked at 12.
TEST_F(CharCliAttribTest, TopRankPassedWhileUnconfirmed) {
  CharCliAttribSet(AGENT, ATTRIB, 11, 11);
  CharCliAttribIncrease(AGENT, ATTRIB);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 0);
  // Briefly rank 13, counted twice: priced as the top, never past it.
  CharCliAttribSet(AGENT, ATTRIB, 12, 12);
  EXPECT_EQ(At(ATTRIB).nextCost, -1);
  CharCliAttribConfirm(AGENT, 0);
  EXPECT_EQ(At(ATTRIB).baseValue, 12);
  EXPECT_EQ(At(ATTRIB).cost, 20);
  EXPECT_EQ(At(ATTRIB).nextCost, -1);
}

TEST_F(CharCliAttribTest, SetAllDropsPendingChanges) {
  CharCliAttribSet(AGENT, ATTRIB, 3, 3);
  CharCliAttribIncrease(AGENT, ATTRIB);  // sequence 0
  CharCliAttribIncrease(AGENT, 0);       // sequence 1
  // Id 60 is past the last attribute and is skipped, while the entries before it are stored.
  const uint32_t ids[] = {ATTRIB, 27, 60};
  const int32_t bases[] = {4, 2, 1};
  const int32_t values[] = {6, 2, 1};
  CharCliAttribSetAll(AGENT, 3, ids, bases, values);
  EXPECT_EQ(At(ATTRIB).baseValue, 4);
  // The 6 holds 2 that the server adds to the bought rank 4.
  EXPECT_EQ(At(ATTRIB).value, 6);
  EXPECT_EQ(At(0).baseValue, 0);
  // The message names only 9 and 27 of these; the refresh at its end lists the others again at
  // rank 0.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{0, 9, 10, 18, 19, 27, 28, 36, 37}));
  // Nothing is left to confirm; both numbers are free again.
  CharCliAttribConfirm(AGENT, 0);
  EXPECT_EQ(At(ATTRIB).baseValue, 4);
  CharCliAttribIncrease(AGENT, ATTRIB);
  CharCliAttribIncrease(AGENT, ATTRIB);
  // The numbers were freed in the order 0, 1 and are taken from the end, so 1 comes back first.
  EXPECT_EQ(fake.sent[fake.sent.size() - 2].sequence, 1u);
  EXPECT_EQ(fake.sent.back().sequence, 0u);
}

// A pending raise is in place, so a bad message that touched the state would show in the points,
// the rank or the later confirmation.
TEST_F(CharCliAttribTest, InconsistentServerDataIsIgnored) {
  CharCliAttribSet(AGENT, ATTRIB, 7, 7);
  CharCliAttribIncrease(AGENT, ATTRIB);
  CharCliAttribCreate(AGENT, 99, 99);            // second create
  CharCliAttribConfirm(AGENT, 5);                // not the oldest change
  CharCliAttribSet(AGENT, 60, 1, 1);             // no such attribute
  CharCliAttribSet(AGENT, ATTRIB, 13, 13);       // past the top rank
  CharCliAttribSet(AGENT, ATTRIB, -1, 0);        // below rank 0
  CharCliAttribSetPointsAvail(AGENT, -4);        // negative points
  CharCliAttribSet(77, ATTRIB, 1, 1);            // unknown agent
  CharCliAttribSetPointsAvail(77, 1);
  CharCliAttribSetPointsTotal(77, 1);
  CharCliAttribRefresh(77);
  CharCliAttribConfirm(77, 0);
  CharCliAttribRemove(77);
  // Still 20 - 9: neither the second create nor the negative value changed the points.
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 11);
  EXPECT_EQ(CharCliAttribGetPointsTotal(AGENT), 100u);
  EXPECT_EQ(At(ATTRIB).baseValue, 8);
  CharCliAttribConfirm(AGENT, 0);
  // No new rank came from the server before this confirmation, so the raise is taken back and the
  // rank is 7 again.
  EXPECT_EQ(At(ATTRIB).baseValue, 7);

  CharCliAttribSetPointsTotal(AGENT, 250);
  EXPECT_EQ(CharCliAttribGetPointsTotal(AGENT), 250u);
  EXPECT_EQ(fake.notices.back().message, UI_MSG_CHAR_ATTRIB_POINTS_TOTAL);
  CharCliAttribRemove(AGENT);
  uint32_t cursor = 0;
  // Without a state the walk ends at once, where CharCliAttribGet would assert.
  EXPECT_EQ(CharCliAttribEnum(AGENT, &cursor), nullptr);
}

// The request reaches the host with its count, but the rank stays 0, since only the server's
// answer stores values.
TEST_F(CharCliAttribTest, SetValuesWaitsForTheServer) {
  uint32_t ids[3] = {ATTRIB, 0, 18}, values[3] = {4, 4, 4};
  CharCliAttribSetValues(AGENT, 3, ids, values);
  EXPECT_EQ(fake.setCounts, (std::vector<uint32_t>{3}));
  EXPECT_EQ(At(ATTRIB).baseValue, 0);
}

// EXPECT_DEATH runs the call in a child process and matches its error output, so the fixture's
// state survives. The text is a regular expression, hence the escaped parentheses.
TEST_F(CharCliAttribTest, CallerFaultsAssert) {
  EXPECT_DEATH(CharCliAttribGet(AGENT, CHAR_ATTRIBS), "attrib < CHAR_ATTRIBS");
  EXPECT_DEATH(CharCliAttribGet(77, 0), "attribState");
  EXPECT_DEATH(CharCliAttribIncrease(AGENT, CHAR_ATTRIBS), "attrib < arrsize\\(attribState->attrib\\)");
  EXPECT_DEATH(CharCliAttribIncrease(77, 0), "attribState");
}

// The character client's own host: its context's lists and the builders.
std::vector<std::vector<uint8_t>> g_records;

// Uses the default host, so the raise and the lowering pass through the context's state list and
// the real message builders into g_records.
TEST(CharCliAttribClient, RequestsGoOutAsCharacterMessages) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  CharCliAttribSetHost(nullptr);
  const CharMsgSendProc prevSend = CharCliSetSendProc([](uint32_t bytes, const void *record) {
    const uint8_t *p = static_cast<const uint8_t *>(record);
    g_records.emplace_back(p, p + bytes);
  });
  // The default host looks up the professions here; without the row every price would be -1 and
  // the raise would send nothing.
  CharCliGetContext()->professionTable.Add({AGENT, PRIMARY, SECONDARY, 0, 0});

  CharCliAttribCreate(AGENT, 20, 100);
  CharCliAttribSet(AGENT, ATTRIB, 7, 7);
  CharCliAttribIncrease(AGENT, ATTRIB);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 11);
  CharCliAttribDecrease(AGENT, 0);  // rank 0: nothing goes out
  CharCliAttribDecrease(AGENT, ATTRIB);
  ASSERT_EQ(g_records.size(), 2u);
  // Each record is four 32-bit little-endian words: message, agent, sequence and attribute.
  const uint32_t expect[2][4] = {{14, AGENT, 0, ATTRIB}, {13, AGENT, 1, ATTRIB}};
  for (size_t r = 0; r < 2; ++r)
    for (uint32_t w = 0; w < 4; ++w)
      EXPECT_EQ(ByteGetLe32(g_records[r].data() + 4 * w), expect[r][w]) << r << ' ' << w;
  // Secondary-only attributes are listed from the context's professions.
  EXPECT_EQ(CharCliAttribGet(AGENT, 10)->nextCost, 1);

  // The states are freed while the context is still current, and the context is unset before it is
  // destroyed.
  CharCliAttribStatesClear(&CharCliGetContext()->attribStates);
  CharCliSetSendProc(prevSend);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

// The server's messages as they come off the wire, through the character
// message handler to the attribute states.
std::vector<uint8_t> WireMessage(uint16_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> fields) {
  // The id is two bytes, low byte first. Each field is a pair of value and width in bytes, also
  // low byte first: {9, 2} becomes 09 00.
  std::vector<uint8_t> bytes = {(uint8_t)id, (uint8_t)(id >> 8)};
  for (const auto &[value, width] : fields)
    for (uint32_t b = 0; b < width; ++b) bytes.push_back((uint8_t)(value >> (8 * b)));
  return bytes;
}

TEST(CharCliAttribClient, ServerMessagesReachTheStates) {
  PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  CharCliAttribSetHost(nullptr);
  // The default receiver: the character handler's own wiring.
  const CharRecvProc prevRecv = CharCliSetRecvProc(nullptr);
  // Setting null returned the receiver in use; it is put back at once and kept for the clean-up.
  CharCliSetRecvProc(prevRecv);
  const CharMsgSendProc prevSend = CharCliSetSendProc([](uint32_t, const void *) {});
  uint32_t largest = 0;
  MsgChannel *channel = MsgChannelAcquire(CHAR_MSG_PROTOCOL, nullptr, &largest);
  ASSERT_TRUE(channel);
  // Sized by the largest record the channel reported, as the decoder writes each message into it.
  std::vector<uint8_t> record(largest);
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, channel, record.data());
  auto recv = [&](const std::vector<uint8_t> &bytes) {
    EXPECT_EQ(MsgDecode(&decoder, bytes.data(), (uint32_t)bytes.size(), nullptr), 1u);
  };
  CharCliGetContext()->professionTable.Add({AGENT, PRIMARY, 0, 0, 0});

  // Creates the state with 20 points and a total of 30, each sent as one byte.
  recv(WireMessage(56, {{AGENT, 4}, {20, 1}, {30, 1}}));
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 20);
  EXPECT_EQ(CharCliAttribGetPointsTotal(AGENT), 30u);
  recv(WireMessage(60, {{AGENT, 4}, {ATTRIB, 1}, {7, 1}, {8, 1}}));
  EXPECT_EQ(CharCliAttribGet(AGENT, ATTRIB)->value, 8);
  CharCliAttribIncrease(AGENT, ATTRIB);
  recv(WireMessage(57, {{AGENT, 4}, {11, 1}}));
  // With the raise pending this shows rank 9 and value 10. The confirmation that follows brings
  // them to 8 and 9, and the points from 2 to 11.
  recv(WireMessage(60, {{AGENT, 4}, {ATTRIB, 1}, {8, 1}, {9, 1}}));
  recv(WireMessage(55, {{AGENT, 4}, {0, 4}}));
  EXPECT_EQ(CharCliAttribGet(AGENT, ATTRIB)->baseValue, 8);
  EXPECT_EQ(CharCliAttribGet(AGENT, ATTRIB)->value, 9);
  EXPECT_EQ(CharCliAttribGetPointsAvail(AGENT), 11);
  // Two attributes in thirds: ids, bases, values; an unknown id is skipped.
  recv(WireMessage(59, {{AGENT, 4}, {9, 2}, {0, 4}, {18, 4}, {99, 4}, {3, 4}, {4, 4}, {5, 4},
                        {3, 4}, {6, 4}, {5, 4}}));
  // The two-byte 9 counts the words that follow: ids 0, 18 and 99, bases 3, 4 and 5, values 3, 6
  // and 5.
  EXPECT_EQ(CharCliAttribGet(AGENT, 0)->baseValue, 3);
  EXPECT_EQ(CharCliAttribGet(AGENT, 18)->value, 6);
  // Attribute 9 is not in the message, so its rank 8 is gone and it is listed again at 0.
  EXPECT_EQ(CharCliAttribGet(AGENT, ATTRIB)->baseValue, 0);
  recv(WireMessage(249, {{AGENT, 4}}));
  uint32_t cursor = 0;
  EXPECT_EQ(CharCliAttribEnum(AGENT, &cursor), nullptr);

  MsgChannelRelease(channel);
  CharCliAttribStatesClear(&CharCliGetContext()->attribStates);
  CharCliSetSendProc(prevSend);
  CharCliSetRecvProc(prevRecv);
  PropContextSet(nullptr);
  PropContextDestroy(context);
}

}  // namespace
