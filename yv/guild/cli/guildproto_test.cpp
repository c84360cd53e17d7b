// The player's guild requests: the rank each needs, the refusals the client
// makes itself, and the server's answers.
#include <functional>

#include "yv/guild/cli/guildfixture_test.h"

namespace {

// One row of the table below. The call is a std::function and not a plain function pointer because
// some rows capture the long name by reference.
struct Request {
  const char *name;
  uint32_t id;
  uint32_t rank;  // the lowest rank that sends it
  std::function<void(uint32_t tx)> call;
  std::vector<MsgFieldValue> fields;  // after the id and transaction id; texts apart
  std::u16string text;
};

TEST_F(GuildTest, RequestsGoOutFromTheirRankAndAreRefusedBelowIt) {
  // Longer than the name buffers, so the two rows that pass it expect the text cut to the buffer
  // size less one unit for the terminator.
  const std::u16string longName(40, u'x');
  const Request requests[] = {
      {"leader name 1", 178, 5, [](uint32_t tx) { GuildCliLeaderNameRequest1(tx, u"Ann"); }, {},
       u"Ann"},
      {"leader name 2", 179, 5, [](uint32_t tx) { GuildCliLeaderNameRequest2(tx, u"Ann"); }, {},
       u"Ann"},
      {"invite guild", 180, 5, [](uint32_t tx) { GuildCliInviteGuild(tx, u"Wolves"); }, {0},
       u"Wolves"},
      {"invite member", 180, 4,
       [&](uint32_t tx) { GuildCliInviteMember(tx, longName.c_str()); }, {1},
       longName.substr(0, GUILD_NAME_CHARS - 1)},
      {"invite guest", 180, 4, [](uint32_t tx) { GuildCliInviteGuest(tx, u"Cid"); }, {2}, u"Cid"},
      {"officer name 1", 183, 4,
       [&](uint32_t tx) { GuildCliOfficerNameRequest1(tx, longName.c_str()); }, {},
       longName.substr(0, GUILD_CHAR_NAME_CHARS - 1)},
      {"leader value", 184, 5, [](uint32_t tx) { GuildCliLeaderValueRequest(tx, 12); }, {12},
       u""},
      {"officer name 2", 185, 4, [](uint32_t tx) { GuildCliOfficerNameRequest2(tx, u"Bo"); }, {},
       u"Bo"},
      {"leave guild", 186, 0, [](uint32_t tx) { GuildCliLeaveGuild(tx); }, {}, u""},
      {"officer name 3", 188, 4, [](uint32_t tx) { GuildCliOfficerNameRequest3(tx, u"Bo"); }, {},
       u"Bo"},
      {"message of the day", 189, 4, [](uint32_t tx) { GuildCliSetMotd(tx, u"Hi all"); }, {},
       u"Hi all"},
      {"named kind 0", 190, 4, [](uint32_t tx) { GuildCliNamedRequestKind0(tx, u"Bears"); },
       {0}, u"Bears"},
      {"named kind 2", 190, 4, [](uint32_t tx) { GuildCliNamedRequestKind2(tx, u"Cid"); }, {2},
       u"Cid"},
  };
  ASSERT_EQ(Info(1, 1, u"Own"), 1u);
  ASSERT_EQ(OwnGuild(1, 1, 0), 1u);
  uint32_t tx = 100;
  for (uint32_t rank = 0; rank < GUILD_RANKS; ++rank) {
    // Message 288 sets the player's own rank, so the whole table runs again at each rank from 0
    // up.
    ASSERT_EQ(Feed(288, {rank}), 1u);
    for (const Request &r : requests) {
      SCOPED_TRACE(std::string(r.name) + " at rank " + std::to_string(rank));
      m_sent.clear();
      m_seen.clear();
      // A fresh transaction number for each call, starting at 101, so that an answer left from an
      // earlier row could not pass for this one.
      r.call(++tx);
      // Below its rank a request is answered locally: nothing is sent, and the one broadcast
      // carries the caller's transaction number with the rank refusal. "invite member" is refused
      // at rank 3 and sent at rank 4; "leave guild" needs rank 0 and so is never refused.
      if (rank < r.rank) {
        EXPECT_TRUE(m_sent.empty());
        ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_RESULT});
        EXPECT_EQ(m_seen[0].words, (std::vector<MsgFieldValue>{tx, GUILD_RESULT_RANK}));
        continue;
      }
      EXPECT_TRUE(m_seen.empty());
      ASSERT_EQ(m_sent.size(), 1u);
      std::vector<MsgFieldValue> want = {r.id, tx};
      want.insert(want.end(), r.fields.begin(), r.fields.end());
      std::vector<MsgFieldValue> got = m_sent[0].fields;
      // The pointer stands right after the transaction id, at index 2, except in message 190,
      // where the kind comes first and moves it to index 3. An invitation {180, tx, pointer, 0} is
      // thus compared as {180, tx, 0}. The leader value row has no text and keeps its three
      // fields.
      if (!r.text.empty())  // the text's pointer is no field to compare
        got.erase(got.begin() + (r.id == 190 ? 3 : 2));
      EXPECT_EQ(got, want);
      EXPECT_EQ(m_sent[0].text, r.text);
    }
  }
}

// The single invitation lands in slot 1, since slot 0 is kept empty.
TEST_F(GuildTest, InvitationAnswersNeedAnInvitationInTheSlot) {
  ASSERT_EQ(Invitation(0x41, 2), 1u);
  for (uint32_t id : {181u, 182u}) {
    SCOPED_TRACE(id);
    auto answer = id == 181 ? GuildCliAcceptInvitation : GuildCliDeclineInvitation;
    m_sent.clear();
    m_seen.clear();
    // Slot 0 is the reserved one, and 2 and 1000 lie past the end. The transactions are 7, 9 and
    // 1007, so the second refusal checked below is the one for slot 2.
    for (uint32_t slot : {0u, 2u, 1000u})
      answer(slot + 7, slot);
    EXPECT_TRUE(m_sent.empty());
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[1].message, (uint32_t)UI_MSG_GUILD_RESULT);
    EXPECT_EQ(m_seen[1].words, (std::vector<MsgFieldValue>{9, GUILD_RESULT_NO_INVITATION}));
    // Both rounds answer slot 1, which also shows that accepting leaves the invitation in place:
    // declining still finds it.
    answer(5, 1);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].fields[0], id);
    EXPECT_EQ(m_sent[0].fields[1], 5u);
    // The invitation's kind goes back to the server together with its guid.
    EXPECT_EQ(m_sent[0].fields[3], 2u);
    EXPECT_EQ(m_sent[0].guid, std::vector<uint8_t>(GUILD_GUID_BYTES, 0x41));
  }
}

TEST_F(GuildTest, LeavingTheAllianceIsForGuildsThatDoNotLeadIt) {
  GuildCliLeaveAlliance(1);  // no guild, no alliance
  EXPECT_TRUE(m_sent.empty());
  ASSERT_EQ(Info(1, 1, u"Own"), 1u);
  ASSERT_EQ(Info(2, 2, u"Lead"), 1u);
  ASSERT_EQ(OwnGuild(1, 1, 5), 1u);
  ASSERT_EQ(Alliance(1, 1, GUILD_ALLIANCE_LEADING), 1u);
  // The set-up has broadcast messages of its own; without this the check for silence below would
  // fail.
  m_seen.clear();
  // While the own guild leads, the call does nothing at all: unlike a refusal for rank, it brings
  // no result message.
  GuildCliLeaveAlliance(2);
  EXPECT_TRUE(m_sent.empty());
  EXPECT_TRUE(m_seen.empty());
  // Once guild 2 is the leading one, the same call goes out. The sent list was not cleared in
  // between, so its size of 1 also covers the two silent calls.
  ASSERT_EQ(Alliance(2, 2, GUILD_ALLIANCE_LEADING), 1u);
  GuildCliLeaveAlliance(3);
  ASSERT_EQ(m_sent.size(), 1u);
  EXPECT_EQ(m_sent[0].fields, (std::vector<MsgFieldValue>{187, 3}));
}

TEST_F(GuildTest, ServerAnswersAreHandedOnWithTheirTransaction) {
  // No request was made under this transaction number, so the answer is passed on without being
  // matched to one.
  ASSERT_EQ(Feed(309, {0xdeadbeef, 31}), 1u);
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_RESULT});
  EXPECT_EQ(m_seen[0].words, (std::vector<MsgFieldValue>{0xdeadbeef, 31}));
}

}  // namespace
