// Invitations, the roster with its pending member update, and the history.
#include "yv/guild/cli/guildfixture_test.h"

namespace {

// Ann, Bob and ann take slots 1, 2 and 3 in order of arrival.
TEST_F(GuildTest, MemberOfANameAlreadyThereIsReplacedInItsSlot) {
  ASSERT_EQ(Member(u"Ann", 1), 1u);
  ASSERT_EQ(Member(u"Bob", 4, 0, u"Bobby"), 1u);
  ASSERT_EQ(Member(u"ann", 2), 1u);  // names are case-sensitive
  // This pointer is good only until Ann is replaced below; the new record is fetched afresh.
  const GuildCliMember *ann = GuildCliGetMemberData(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(std::u16string(ann->charName), u"Ann");  // an empty one takes the name
  EXPECT_EQ(std::u16string(GuildCliGetMemberData(2)->charName), u"Bobby");
  EXPECT_EQ(ann->lastSeenMinutes, 15u);
  EXPECT_EQ(ann->value, 7u);

  m_seen.clear();
  ASSERT_EQ(Member(u"Ann", 3), 1u);
  ASSERT_EQ(Messages(), (std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_REMOVED,
                                               UI_MSG_GUILD_MEMBER_ADDED}));
  // The removal names slot 1 and the new record takes that same slot, so a window that keys its
  // rows by slot keeps Ann in place.
  EXPECT_EQ(m_seen[0].words[0], 1u);
  const GuildCliMember *added = (const GuildCliMember *)m_seen[1].words[0];
  EXPECT_EQ(added->slot, 1u);
  EXPECT_EQ(GuildCliGetMemberData(1), added);
  EXPECT_EQ(added->rank, 3u);
  EXPECT_EQ(GuildCliGetOfficerCount(), 2u);  // Ann 3 and Bob 4
  // Still three: the replacement took one member off before adding one.
  EXPECT_EQ(GuildCliGetContext()->memberCount, 3u);

  m_seen.clear();
  // Removing a name the roster lacks is accepted as handled and tells nobody.
  ASSERT_EQ(Feed(GuildRecord(299).S(u"Nobody", 20)), 1u);
  EXPECT_TRUE(m_seen.empty());
  ASSERT_EQ(Feed(GuildRecord(299).S(u"Bob", 20)), 1u);
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_REMOVED});
  EXPECT_EQ(m_seen[0].words[0], 2u);
  EXPECT_EQ(GuildCliGetOfficerCount(), 1u);
  uint32_t position = 0;
  std::vector<std::u16string> names;
  while (const GuildCliMember *m = GuildCliEnumMembers(&position))
    names.push_back(m->name);
  // Slot order, not name order: Ann in slot 1 and ann in slot 3, with Bob's empty slot 2 skipped.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Ann", u"ann"}));
}

TEST_F(GuildTest, PendingUpdateWaitsForAMemberTheRosterKnows) {
  ASSERT_EQ(Member(u"Ann", 1, 0), 1u);
  ASSERT_EQ(Member(u"Cid", 3), 1u);
  const uint32_t addedMs = GuildCliGetMemberData(1)->statusMs;
  // Moves the clock on by five seconds so that the status time set by the update can be told from
  // the one set on adding.
  TimeContextAdvance(5000);

  ASSERT_EQ(Feed(GuildRecord(300).S(u"Alt", 20)), 1u);
  ASSERT_EQ(Feed(304, {4}), 1u);
  // Applying to an unknown name is not an error and does not use up the update. The name and rank
  // gathered so far stay, and messages 303 and 302 then add the status and the note to them.
  ASSERT_EQ(Feed(GuildRecord(301).S(u"Stranger", 20)), 1u);
  EXPECT_TRUE(Seen(UI_MSG_GUILD_MEMBER_UPDATED).empty());
  ASSERT_NE(GuildCliGetContext()->memberUpdate, nullptr);
  ASSERT_EQ(Feed(303, {30, 1}), 1u);
  ASSERT_EQ(Feed(GuildRecord(302).U(0).S(u"new note", 64)), 1u);

  m_seen.clear();
  ASSERT_EQ(Feed(GuildRecord(301).S(u"Ann", 20)), 1u);
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_MEMBER_UPDATED});
  const GuildCliMember *ann = GuildCliGetMemberData(1);
  // The update changes the record in place, so the message carries the same pointer the roster
  // gives for slot 1.
  EXPECT_EQ(m_seen[0].words[0], (MsgFieldValue)ann);
  EXPECT_EQ(m_seen[0].words[1], addedMs);  // the status time before
  EXPECT_EQ(m_seen[0].words[2], 0u);       // offline before
  EXPECT_EQ(std::u16string(ann->charName), u"Alt");
  EXPECT_EQ(std::u16string(ann->note), u"new note");
  EXPECT_EQ(ann->rank, 4u);
  EXPECT_EQ(ann->online, 1u);
  EXPECT_EQ(ann->lastSeenMinutes, 30u);
  EXPECT_EQ(ann->statusMs, addedMs + 5000);
  // Applied once, the update is gone; a second 301 for a known member would have nothing to apply.
  EXPECT_EQ(GuildCliGetContext()->memberUpdate, nullptr);
  // Ann, raised from 1 to 4, and Cid at 3.
  EXPECT_EQ(GuildCliGetOfficerCount(), 2u);

  // Rank changes keep the officer count equal to the members of ranks 3 to 5.
  for (uint32_t rank : {0u, 5u, 2u, 3u}) {
    SCOPED_TRACE(rank);
    // Cid goes from 3 to 0, 5, 2 and back to 3 while Ann stays at 4, so the officer count runs 1,
    // 2, 1, 2. It crosses the officer boundary both ways, and the count is compared with a fresh
    // walk of the roster.
    ASSERT_EQ(Feed(304, {rank}), 1u);
    ASSERT_EQ(Feed(GuildRecord(301).S(u"Cid", 20)), 1u);
    uint32_t officers = 0, position = 0;
    while (const GuildCliMember *m = GuildCliEnumMembers(&position))
      officers += m->rank >= 3;
    EXPECT_EQ(GuildCliGetOfficerCount(), officers);
  }

  // Nothing pending for a known member breaks the protocol.
  m_logs.clear();
  // Ann is known and the last update was used up by Cid, so this one ends in a fault whose log
  // names the missing update.
  EXPECT_EQ(Feed(GuildRecord(301).S(u"Ann", 20)), 0u);
  ASSERT_EQ(m_logs.size(), 1u);
  EXPECT_NE(m_logs[0].find("context->memberUpdate"), std::string::npos);
}

// Ranks index six counts, invitation kinds three: other values end the
// connection and change nothing.
TEST_F(GuildTest, ValuesWithoutACounterEndTheConnection) {
  EXPECT_EQ(Member(u"Ann", GUILD_RANKS), 0u);
  EXPECT_EQ(Member(u"Ann", 0xff), 0u);
  // The rank is refused before a pending update is made, which is why memberUpdate is still null
  // below.
  EXPECT_EQ(Feed(304, {GUILD_RANKS}), 0u);
  EXPECT_EQ(Invitation(1, GUILD_INVITATION_KINDS), 0u);
  EXPECT_EQ(GuildCliGetMemberData(1), nullptr);
  EXPECT_EQ(GuildCliGetInvitation(1), nullptr);
  EXPECT_EQ(GuildCliGetContext()->memberUpdate, nullptr);
  EXPECT_TRUE(m_seen.empty());
  // One log for each of the four refused messages.
  EXPECT_EQ(m_logs.size(), 4u);
}

TEST_F(GuildTest, RosterInvitationsAndHistoryStopAtTheirRoom) {
  // Each case fills one container to its limit and then tries one more. The lambdas capture
  // nothing, so they convert to the plain function pointer. The roster needs a different name for
  // each i, since a repeated one would replace a member instead of adding; invitations are not
  // checked for repeats.
  struct Case {
    const char *what;
    uint32_t room;
    uint32_t (*add)(uint32_t i);
  } cases[] = {
      {"roster", GUILD_MEMBERS_MAX,
       [](uint32_t i) { return Member(u"m" + std::u16string(1, (char16_t)(0x4000 + i)), 0); }},
      {"invitations", GUILD_INVITATIONS_MAX, [](uint32_t i) { return Invitation((uint8_t)i, 1); }},
      {"history", GUILD_EVENTS_MAX,
       [](uint32_t i) { return Feed(GuildRecord(290).U(i).S(u"e", 64)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < c.room; ++i)
      ASSERT_EQ(c.add(i), 1u) << i;
    // Leaves only the log of the one record too many.
    m_logs.clear();
    EXPECT_EQ(c.add(c.room), 0u);
    EXPECT_EQ(m_logs.size(), 1u);
  }
  EXPECT_EQ(GuildCliGetContext()->memberCount, (uint32_t)GUILD_MEMBERS_MAX);
  EXPECT_EQ(GuildCliGetInvitationCount(1), (uint32_t)GUILD_INVITATIONS_MAX);
  // The history counts from 0, so its last event is at the limit less one and the limit itself is
  // already outside. Rosters and invitations start at slot 1 instead.
  const GuildCliEvent *last = GuildCliGetEvent(GUILD_EVENTS_MAX - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->id, GUILD_EVENTS_MAX - 1);
  EXPECT_EQ(GuildCliGetEvent(GUILD_EVENTS_MAX), nullptr);
}

// The kinds are fill % 3, so slots 1 to 4 hold kinds 1, 2, 0 and 1, and the invitation in slot 3
// is the only one of kind 0.
TEST_F(GuildTest, FreedInvitationSlotsAreTakenFirst) {
  for (uint8_t fill = 1; fill <= 4; ++fill)
    ASSERT_EQ(Invitation(fill, fill % 3, u"Guild " + std::u16string(1, u'0' + fill)), 1u);
  const GuildCliInvitation *third = GuildCliGetInvitation(3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(std::u16string(third->guildName), u"Guild 3");
  EXPECT_EQ(std::u16string(third->guildTag), u"TG");
  EXPECT_EQ(std::u16string(third->inviterName), u"Inviter");
  EXPECT_EQ(third->value1, 1u);
  EXPECT_EQ(third->value2, 2u);
  EXPECT_EQ(third->kind, 0u);
  EXPECT_EQ(third->guid[0], 3);

  // A removal that matches nothing (the kind differs) tells nobody.
  m_seen.clear();
  // First the right guid with the wrong kind, then the right kind with a guid nobody has; both
  // must match for a removal.
  ASSERT_EQ(Feed(GuildRecord(295).G(3).U(1)), 1u);
  ASSERT_EQ(Feed(GuildRecord(295).G(9).U(0)), 1u);
  EXPECT_TRUE(m_seen.empty());
  ASSERT_EQ(Feed(GuildRecord(295).G(3).U(0)), 1u);
  ASSERT_EQ(Messages(), std::vector<uint32_t>{UI_MSG_GUILD_INVITATION_REMOVED});
  EXPECT_EQ(m_seen[0].words[0], 3u);
  EXPECT_EQ(GuildCliGetInvitation(3), nullptr);
  EXPECT_EQ(GuildCliGetInvitationCount(0), 0u);

  m_seen.clear();
  // The first takes the freed slot 3; with the free list empty again, the second extends the array
  // to slot 5.
  ASSERT_EQ(Invitation(5, 1), 1u);
  ASSERT_EQ(Invitation(6, 1), 1u);
  ASSERT_EQ(Seen(UI_MSG_GUILD_INVITATION_ADDED).size(), 2u);
  EXPECT_EQ(((const GuildCliInvitation *)m_seen[0].words[0])->slot, 3u);
  EXPECT_EQ(((const GuildCliInvitation *)m_seen[1].words[0])->slot, 5u);
  // Slot and fill differ from here on: slot 5 holds the invitation filled with 6.
  EXPECT_EQ(GuildCliGetInvitationGuid(5)[0], 6);
  uint32_t position = 0;
  std::vector<uint32_t> slots;
  while (const GuildCliInvitation *inv = GuildCliEnumInvitations(&position))
    slots.push_back(inv->slot);
  EXPECT_EQ(slots, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  // Those filled with 1, 4, 5 and 6.
  EXPECT_EQ(GuildCliGetInvitationCount(1), 4u);
  // The reserved slot and one past the end both read as empty.
  EXPECT_EQ(GuildCliGetInvitation(0), nullptr);
  EXPECT_EQ(GuildCliGetInvitation(99), nullptr);
}

}  // namespace
