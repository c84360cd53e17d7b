// Guild transactions against the guild client with its services recorded:
// what goes out, what comes back and what the player is shown.
#include "yv/ui/game/guild/guildtrans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/text.h"
#include "yv/guild/cli/guildfixture_test.h"

namespace {

// Runs the transaction functions against the guild client, with sending, broadcasting and the
// player-facing services replaced by recorders. A start goes through the client into m_sent. Its
// result comes back either by the client's broadcast, which the fixture hands to the manager in
// the guild window's place, or by a test calling GuildTransactionMgrComplete itself. What the
// player would see or hear ends in m_lines, m_boxes and m_sounds. The recorders reach the fixture
// through s_self, so it must be set before a service can run, and a fresh manager per test makes
// ids start at 1.
class GuildTransTest : public GuildTest {
protected:
  // The service tables hold plain function pointers, so their lambdas cannot capture this and go
  // through the static instead. It is set again in each SetUp because gtest builds a new fixture
  // object for every test.
  static inline GuildTransTest *s_self;
  GuildUiServices m_ui = {};
  std::vector<std::pair<uint32_t, std::u16string>> m_lines;
  std::vector<std::u16string> m_boxes;
  std::vector<std::u16string> m_sounds;
  // The result messages seen while a start was running.
  uint32_t m_resultsDuringStart = 0;
  // True only while Start runs, which lets the broadcast recorder tell a result delivered inside
  // the call from a later one.
  bool m_starting = false;

  void SetUp() override {
    GuildTest::SetUp();
    s_self = this;
    // The guild window's part: results go to the manager.
    m_services.broadcast = [](uint32_t message, const void *payload) {
      // Recorded before the filter below, so that Seen finds results as well as the other
      // messages.
      s_self->m_seen.push_back(GcSeen::Of(message, payload, Words(message)));
      if (message != UI_MSG_GUILD_RESULT)
        return;
      if (s_self->m_starting)
        ++s_self->m_resultsDuringStart;
      const MsgFieldValue *w = (const MsgFieldValue *)payload;
      // Word 0 is the transaction id and word 1 the code: {1, 25} ends transaction 1 with code 25.
      GuildTransactionMgrComplete({(uint32_t)w[0], (uint32_t)w[1]});
    };
    GuildCliSetServices(&m_services);
    m_ui.displayCodedText = [](uint32_t type, const char16_t *coded) {
      s_self->m_lines.push_back({type, coded});
    };
    m_ui.playSound = [](const char16_t *path, const void *) -> HHandle {
      s_self->m_sounds.push_back(path);
      return nullptr;
    };
    m_ui.errorBox = [](uint32_t, int32_t, const char16_t *coded, bool, bool) -> uint32_t {
      s_self->m_boxes.push_back(coded);
      return 0;
    };
    GuildUiSetServices(&m_ui);
    // A start without a manager returns 0, so one must exist before the test body runs.
    GuildTransactionMgrCreate();
  }
  // The manager goes first, while the recorders are still installed. The UI table is kept by
  // pointer, so the defaults must be back before m_ui dies with the fixture. A test that has
  // already destroyed the manager is no problem here.
  void TearDown() override {
    GuildTransactionMgrDestroy();
    GuildUiSetServices(nullptr);
    GuildTest::TearDown();
  }

  // The guild's record is fed before the ownership that refers to it by id 7 and GUID fill 0x11.
  // Callers expect 1 back.
  static uint32_t Join(uint32_t rank) {
    Info(7, 0x11, u"Lions");
    return OwnGuild(7, 0x11, rank);
  }
  uint32_t Start(uint32_t type, uintptr_t operand, const char16_t *name) {
    m_starting = true;
    uint32_t id = GuildTransactionStart(type, operand, name);
    m_starting = false;
    return id;
  }
  // Builds the expected coded text with the name as its one literal argument; the final 0u ends
  // the argument list.
  static std::u16string Coded(uint32_t text, const char16_t *name) {
    return TextEncodeIdArgs(text, TEXT_PARAM_LITERAL_FIRST, name, 0u);
  }
};

// Joins as leader so that no request in the table is refused for rank; the next test shows rank 3
// being refused an officer request.
TEST_F(GuildTransTest, RequestsCarryTheIdFirstAndTheOperandsField) {
  ASSERT_EQ(Join(GUILD_RANK_LEADER), 1u);
  Member(u"Ann.Req", 3, 1, u"Ann");
  Invitation(0x22, 1);
  const GuildCliMember *ann = nullptr;
  uint32_t cursor = 0;
  // Searches by name so that the test does not depend on the order of the member list. The cursor
  // starts at 0 and the call returns null at the end.
  while (const GuildCliMember *m = GuildCliEnumMembers(&cursor))
    if (std::u16string(m->charName) == u"Ann")
      ann = m;
  ASSERT_TRUE(ann);
  const uintptr_t member = (uintptr_t)ann;
  struct Case {
    uint32_t type;
    uintptr_t operand;
    uint32_t message;
    std::u16string text;  // the name field, empty for none
    int32_t kind;         // the kind field of 180 and 190, -1 none
  } cases[] = {
      {GUILD_TX_LEADER_REQUEST_1, member, 178, u"Ann.Req", -1},
      {GUILD_TX_LEADER_REQUEST_2, member, 179, u"Ann.Req", -1},
      {GUILD_TX_LEAVE_AS_LEADER, 0, 186, u"", -1},
      {GUILD_TX_ACCEPT, 1, 181, u"", -1},
      {GUILD_TX_INVITE_GUILD, (uintptr_t)u"Other Guild", 180, u"Other Guild", 0},
      {GUILD_TX_DECLINE_MEMBER, 1, 182, u"", -1},
      {GUILD_TX_INVITE_GUEST, (uintptr_t)u"Guest", 180, u"Guest", 2},
      {GUILD_TX_INVITE_MEMBER, (uintptr_t)u"Recruit", 180, u"Recruit", 1},
      {GUILD_TX_OFFICER_REQUEST_1, member, 183, u"Ann.Req", -1},
      {GUILD_TX_ALLIANCE_VALUE, 9, 184, u"", -1},
      {GUILD_TX_OFFICER_REQUEST_2, member, 185, u"Ann.Req", -1},
      {GUILD_TX_OFFICER_REQUEST_3, member, 188, u"Ann.Req", -1},
      {GUILD_TX_NAMED_GUILD, (uintptr_t)u"Allied", 190, u"Allied", 0},
      {GUILD_TX_NAMED_MEMBER, member, 190, u"Ann.Req", 2},
  };
  // None of the cases is refused, so the ids run on without a gap: the first case gets 1, the
  // second 2.
  uint32_t expectedId = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // Emptied for each case so that m_sent[0] is the message of this start and the size check
    // proves there was just one.
    m_sent.clear();
    const uint32_t id = Start(c.type, c.operand, u"shown");
    EXPECT_EQ(id, expectedId++);
    ASSERT_EQ(m_sent.size(), 1u);
    const GuildSent &sent = m_sent[0];
    EXPECT_EQ(sent.fields[0], c.message);
    EXPECT_EQ(sent.fields[1], id) << "the transaction id follows the message id";
    EXPECT_EQ(sent.text, c.text);
    if (c.kind >= 0) {
      // The kind comes straight after the transaction id in message 190, at field 2, but one field
      // later in message 180, at field 3.
      EXPECT_EQ(sent.fields[c.message == 190 ? 2 : 3], (MsgFieldValue)c.kind);
    }
    // Accepting and declining send the invitation's GUID and not its slot: operand 1 has to find
    // the invitation filled with 0x22.
    if (c.message == 181 || c.message == 182) {
      EXPECT_EQ(sent.guid, std::vector<uint8_t>(GUILD_GUID_BYTES, 0x22));
    }
  }
  // No result has been delivered, so every case still has its record.
  EXPECT_EQ(GuildTransactionPendingCount(), std::size(cases));
}

TEST_F(GuildTransTest, ARefusalOfTheClientCompletesBeforeTheStartReturns) {
  ASSERT_EQ(Join(3), 1u);
  Member(u"Bob.Req", 3, 1, u"Bob");
  uint32_t cursor = 0;
  const GuildCliMember *bob = GuildCliEnumMembers(&cursor);
  ASSERT_TRUE(bob);
  // The client refuses the request and broadcasts the result inside the call. The manager shows
  // the box and drops the record, so by the time the start returns there is no id to give and the
  // caller gets 0.
  EXPECT_EQ(Start(GUILD_TX_OFFICER_REQUEST_1, (uintptr_t)bob, u"Bob"), 0u);
  EXPECT_EQ(m_resultsDuringStart, 1u);
  ASSERT_EQ(Seen(UI_MSG_GUILD_RESULT).size(), 1u);
  // The refused start had still used up id 1, which is why the next one below reports id 2.
  EXPECT_EQ(Seen(UI_MSG_GUILD_RESULT)[0].words, (std::vector<MsgFieldValue>{1, 25}));
  EXPECT_TRUE(m_sent.empty());
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], Coded(634, u"Bob"));
  EXPECT_EQ(GuildTransactionPendingCount(), 0u);

  // A missing invitation travels the same road; the id is not reused.
  EXPECT_EQ(Start(GUILD_TX_ACCEPT, 5, u"Nobody's"), 0u);
  ASSERT_EQ(Seen(UI_MSG_GUILD_RESULT).size(), 2u);
  EXPECT_EQ(Seen(UI_MSG_GUILD_RESULT)[1].words, (std::vector<MsgFieldValue>{2, 17}));
  ASSERT_EQ(m_boxes.size(), 2u);
  EXPECT_EQ(m_boxes[1], Coded(642, u"Nobody's"));
}

// Both starts get an id back, so the client has sent them on and the test can deliver the results
// by hand.
TEST_F(GuildTransTest, SuccessPrintsInTheGuildChannelAndAMemberAcceptancePlaysItsSound) {
  Invitation(0x33, 2, u"Hosts");
  const uint32_t id = Start(GUILD_TX_ACCEPT_MEMBER, 1, u"Hosts");
  ASSERT_EQ(id, 1u);
  const uint32_t plain = Start(GUILD_TX_LEAVE, 0, nullptr);
  ASSERT_EQ(plain, 2u);
  GuildTransactionMgrComplete({id, 0});
  GuildTransactionMgrComplete({plain, 0});
  ASSERT_EQ(m_lines.size(), 2u);
  EXPECT_EQ(m_lines[0].first, 10u);
  EXPECT_EQ(m_lines[0].second, Coded(1845, u"Hosts"));
  EXPECT_EQ(m_lines[1].second, std::u16string(TextEncodeId(27937))) << "no name, no argument";
  // Two successes but one sound: GUILD_TX_LEAVE prints its line silently.
  ASSERT_EQ(m_sounds.size(), 1u);
  EXPECT_EQ(m_sounds[0], (std::u16string{0x11EB, 0x0102}));
  EXPECT_TRUE(m_boxes.empty());
  // A result that arrives a second time finds nothing.
  GuildTransactionMgrComplete({id, 0});
  EXPECT_EQ(m_lines.size(), 2u);
}

// The three transactions share a type and differ only in name, so the name in each box shows which
// record the result was matched to.
TEST_F(GuildTransTest, ResultsMatchByIdInAnyOrder) {
  const uint32_t a = Start(GUILD_TX_LEAVE, 0, u"a");
  const uint32_t b = Start(GUILD_TX_LEAVE, 0, u"b");
  const uint32_t c = Start(GUILD_TX_LEAVE, 0, u"c");
  GuildTransactionMgrComplete({a, 20});
  EXPECT_FALSE(GuildTransactionIsPending(a));
  EXPECT_TRUE(GuildTransactionIsPending(b));
  EXPECT_TRUE(GuildTransactionIsPending(c));
  GuildTransactionMgrComplete({99, 0});  // nobody's
  GuildTransactionMgrComplete({c, 19});
  GuildTransactionMgrComplete({b, 20});
  // The boxes follow the order of the results, a, c, b, and not that of the starts. Id 99 has
  // added neither a box nor a line.
  EXPECT_EQ(m_boxes, (std::vector<std::u16string>{Coded(28241, u"a"), Coded(643, u"c"),
                                                  Coded(28241, u"b")}));
  EXPECT_TRUE(m_lines.empty());
  EXPECT_EQ(GuildTransactionPendingCount(), 0u);
}

// The text depends on type and code together: code 17 gives 642 for type 7, 1835 for type 5 and
// 1838 for type 17. Type 3 answers even code 99 with a text of its own, 641. No transaction is
// needed for the lookup.
TEST_F(GuildTransTest, ErrorTexts) {
  struct Case {
    uint32_t type, code, text;  // 0: the generic error
  } cases[] = {
      {1, 29, 621},      {1, 3, 0},         {2, 26, 623},      {3, 10, 1852},
      {3, 99, 641},      {4, 3, 34372},     {7, 17, 642},      {5, 17, 1835},
      {8, 3, 0},         {6, 23, 28237},    {6, 25, 632},      {9, 12, 629},
      {10, 26, 633},     {10, 11, 0},       {11, 26, 635},     {13, 19, 643},
      {12, 13, 28239},   {14, 20, 28240},   {14, 25, 0},       {15, 20, 28241},
      {16, 29, 639},     {17, 17, 1838},    {18, 25, 27929},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.code);
    EXPECT_EQ(GuildTransactionErrorText(c.type, c.code), c.text);
  }
}

TEST_F(GuildTransTest, TheGenericErrorNamesTheRequestTheNameAndTheCode) {
  ASSERT_EQ(Join(GUILD_RANK_LEADER), 1u);
  const uint32_t a = Start(GUILD_TX_INVITE_MEMBER, (uintptr_t)u"Zed", u"Zed");
  const uint32_t b = Start(GUILD_TX_INVITE_MEMBER, (uintptr_t)u"Zed", u"Zed");
  GuildTransactionMgrComplete({a, 11});
  GuildTransactionMgrComplete({b, 77});
  ASSERT_EQ(m_boxes.size(), 2u);
  // The lookup gives 0 for type 10 with code 11, yet the box shows text 71292 with the name alone,
  // so this code does not end in the text below.
  EXPECT_EQ(m_boxes[0], Coded(71292, u"Zed"));
  // An unmapped code such as 77 is shown in text 617 with three arguments: the type's title as
  // coded text, the name as a literal and the code as a number.
  EXPECT_EQ(m_boxes[1], std::u16string(TextEncodeIdArgs(
                            617, TEXT_PARAM_CODED_FIRST, TextEncodeId(600),
                            TEXT_PARAM_LITERAL_FIRST, u"Zed", TEXT_PARAM_NUM_FIRST, 77u, 0u)));
}

TEST_F(GuildTransTest, ANameIsCutTo31CharactersAndResultsAfterTheWindowClosedShowNothing) {
  const std::u16string longName(40, u'x');
  const uint32_t id = Start(GUILD_TX_LEAVE, 0, longName.c_str());
  GuildTransactionMgrDestroy();
  // The record went with its manager, so this result has nothing to match. The single line counted
  // at the end proves it printed nothing.
  GuildTransactionMgrComplete({id, 0});
  EXPECT_EQ(Start(GUILD_TX_LEAVE, 0, nullptr), 0u) << "no manager, nothing sent";
  // The one message is that of the first start.
  EXPECT_EQ(m_sent.size(), 1u);
  GuildTransactionMgrCreate();
  EXPECT_EQ(Start(GUILD_TX_LEAVE, 0, longName.c_str()), 1u) << "a new manager counts anew";
  GuildTransactionMgrComplete({1, 0});
  ASSERT_EQ(m_lines.size(), 1u);
  // Of the 40 characters given, 31 reach the text.
  EXPECT_EQ(m_lines[0].second, Coded(27937, longName.substr(0, 31).c_str()));
}

using GuildTransDeathTest = GuildTransTest;
// EXPECT_DEATH matches the text of the failed assertion and runs the call in a child process, so
// the fixture's own manager is untouched. The operand 5 fails because leaving takes none, and the
// last create fails because SetUp has already made a manager.
TEST_F(GuildTransDeathTest, CallerFaultsAssert) {
  EXPECT_DEATH(Start(GUILD_TX_NONE, 0, nullptr), "type > GUILD_TX_NONE");
  EXPECT_DEATH(Start(GUILD_TX_TYPES, 0, nullptr), "type < GUILD_TX_TYPES");
  EXPECT_DEATH(Start(GUILD_TX_LEAVE, 5, nullptr), "!operand");
  EXPECT_DEATH(GuildTransactionMgrCreate(), "!s_transactionMgr");
}

}  // namespace
