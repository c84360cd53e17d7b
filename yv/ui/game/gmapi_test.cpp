/*
 * Checks the shared game functions in three ways: fixed examples, a slot table restated in Python
 * and compared line by line, and fake neighbours for the selection and friend rules. The fakes are
 * captureless lambdas that read one FakeWorld through g_world, so a test changes the world by
 * setting fields of m_world. The last test keeps the real friend list and replaces only the name
 * lookup. Tests that install services put the defaults back when they finish, since the table is
 * shared by the whole process.
 */
#include "yv/ui/game/gmapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "testing/python.h"
#include "yv/friend/friend.h"

namespace {

// Forty characters give 1 + 40 * 0.075 = 4 seconds, three give 1.225. The death check matches the
// assertion's message against "text".
TEST(GmApi, ReadSecondsGrowWithTheText) {
  EXPECT_FLOAT_EQ(GmTextGetReadSeconds(u""), 1.0f);
  EXPECT_FLOAT_EQ(GmTextGetReadSeconds(std::u16string(40, u'a').c_str()), 4.0f);
  EXPECT_FLOAT_EQ(GmTextGetReadSeconds(u"abc"), 1.225f);
  EXPECT_DEATH(GmTextGetReadSeconds(nullptr), "text");
}

// Type 27 has a second variant but no neutral one, so no flags yield TEXT_ID_NONE. The override
// must beat the first flag for types with and without a row.
TEST(GmApi, SlotTextsNamedCases) {
  EXPECT_EQ(GmItemTypeGetSlotTextId(27, 0x100000), 8640u);
  EXPECT_EQ(GmItemTypeGetSlotTextId(27, 0), 100298u);
  for (uint32_t type : {0u, 27u, 99u, 0xFFFFFFFFu})
    EXPECT_EQ(GmItemTypeGetSlotTextId(type, 0x4000000 | 0x10000), 39906u) << type;
}

// The whole table against a transcription of its own, over every type up to
// 40 and every combination of the three flag bits and a stray one.
TEST(GmApi, SlotTextsMatchTheTable) {
  // The word 'second' in a row marks the types whose first variant also needs the second flag. Bit
  // 0x1 is the stray one and must not change a result.
  const char *SCRIPT = R"PY(
NONE = 100298
ROWS = {
    0: (53717, 8629, 8629), 4: (53717, 8629, 8629), 7: (53717, 8629, 8629),
    13: (53717, 8629, 8629), 16: (53717, 8629, 8629), 19: (53717, 8629, 8629),
    2: (8624, 8636, NONE), 5: (8625, 8637, NONE), 15: (8626, 8638, NONE),
    26: (8627, 8639, NONE), 27: (8628, 8640, NONE), 32: (21694, 21697, NONE),
    35: (39535, 39539, NONE), 36: (39536, 39540, NONE),
    12: ('second', 39659, NONE), 22: ('second', 39660, NONE), 24: ('second', 39661, NONE),
}
def slot(t, f):
    if f & 0x4000000:
        return 39906
    row = ROWS.get(t)
    if row is None:
        return NONE
    first, second, neither = row
    if f & 0x10000:
        if first == 'second':
            return second if f & 0x100000 else NONE
        return first
    return second if f & 0x100000 else neither
for t in range(41):
    for bits in range(16):
        f = (0x10000 if bits & 1 else 0) | (0x100000 if bits & 2 else 0) \
            | (0x4000000 if bits & 4 else 0) | (0x1 if bits & 8 else 0)
        print(t, f, slot(t, f))
)PY";
  std::vector<std::string> lines = PythonRunOnce(SCRIPT);
  // Without this count, a script that printed nothing would leave the loop below empty and the
  // test would pass.
  ASSERT_EQ(lines.size(), 41u * 16u);
  for (const std::string &line : lines) {
    unsigned type = 0, flags = 0, expected = 0;
    // All three numbers must be read, or the comparison would run on the zeros set above.
    ASSERT_EQ(sscanf(line.c_str(), "%u %u %u", &type, &flags, &expected), 3) << line;
    EXPECT_EQ(GmItemTypeGetSlotTextId(type, flags), expected) << line;
  }
}

TEST(GmApi, PlainNameStopsAtDecorations) {
  const struct {
    const char16_t *name, *plain;
  } CASES[] = {
      {u"Amber Lake", u"Amber Lake"},
      {u"Amber Lake (2)", u"Amber Lake"},
      {u"  Amber [tag] Lake", u"Amber"},
      {u"(x)", u""},
      {u"", u""},
  };
  for (const auto &c : CASES) {
    char16_t out[64];
    GmGetPlainName(c.name, out, 64);
    EXPECT_EQ(std::u16string(out), std::u16string(c.plain));
  }
  // A buffer of four holds three characters and the terminator, so the copy is cut at "Amb".
  char16_t small[4];
  GmGetPlainName(u"Amber Lake", small, 4);
  EXPECT_EQ(std::u16string(small), u"Amb");
}

// ---------------------------------------------------------------------------
// Selection reports and recent friends, on fake neighbours

struct FakeWorld {
  bool observing = false;
  uint32_t local = 5;
  // Agent 100 is the only one for which the fake charFlags reports controlledFlags.
  uint32_t controlled = 100;
  uint32_t controlledFlags = 0;
  std::set<uint32_t> partyPlayers, henchmen, heroes;
  std::vector<std::u16string> added;
  std::vector<uint32_t> categories;
};
// Function pointers cannot carry captures, so the lambdas reach the current test's world through
// this pointer.
FakeWorld *g_world;

class GmApiWorldTest : public testing::Test {
protected:
  void SetUp() override {
    g_world = &m_world;
    GmApiServices s = {};
    s.isObserving = [] { return g_world->observing; };
    s.localPlayerId = [] { return g_world->local; };
    s.controlledAgent = [] { return g_world->controlled; };
    s.charFlags = [](uint32_t agent) { return agent == 100 ? g_world->controlledFlags : 0u; };
    // Agents 200 and up belong to players 0x..; others are not players.
    s.agentPlayerId = [](uint32_t agent) { return agent >= 200 ? agent - 200 : 0u; };
    // Only player 7 has a name; the null for others drives the unknown player path.
    s.playerGetNameRaw = [](uint32_t player) -> const char16_t * {
      return player == 7 ? u"Quiet Fern (1)" : nullptr;
    };
    s.partyFindPlayer = [](uint32_t p) { return g_world->partyPlayers.count(p) > 0; };
    s.partyFindHenchman = [](uint32_t a) { return g_world->henchmen.count(a) > 0; };
    s.partyFindHero = [](uint32_t a) { return g_world->heroes.count(a) > 0; };
    // GmFriendAddRecent passes one plain name in both places, which is checked on every add.
    s.friendAdd = [](const char16_t *c, const char16_t *f, uint32_t category) {
      EXPECT_EQ(std::u16string(c), std::u16string(f));
      g_world->added.push_back(c);
      g_world->categories.push_back(category);
      return true;
    };
    // The local table may go out of scope after this because the services are copied.
    GmApiSetServices(&s);
  }
  void TearDown() override {
    // The defaults go back first, so no installed lambda is left to read g_world once it is null.
    GmApiSetServices(nullptr);
    g_world = nullptr;
  }
  FakeWorld m_world;
};

TEST_F(GmApiWorldTest, PartyMembersMayBeReportedOnlyWhileDead) {
  m_world.partyPlayers = {6};
  m_world.henchmen = {150};
  m_world.heroes = {151};
  // Each row holds the expected answer with the controlled agent alive and with it dead. Agent 206
  // maps to player 206 - 200 = 6, so it must get the same answers as that party member.
  const struct {
    bool player;
    uint32_t id;
    bool alive, dead;
  } CASES[] = {
      {true, 5, true, true},      // the local player
      {true, 6, false, true},     // a party member
      {true, 8, false, false},    // a stranger
      {false, 100, true, true},   // the controlled agent
      {false, 150, false, true},  // a henchman of the party
      {false, 151, false, true},  // a hero of the party
      {false, 152, false, false},
      {false, 206, false, true},  // the agent of party member 6
      {false, 208, false, false},
  };
  for (bool dead : {false, true}) {
    // 0x10 is the bit that gmapi.cpp tests as CHAR_FLAG_DEAD.
    m_world.controlledFlags = dead ? 0x10 : 0;
    for (const auto &c : CASES) {
      SCOPED_TRACE(testing::Message() << c.player << " " << c.id << " dead " << dead);
      bool got = c.player ? GmCanReportPlayerSelection(c.id) : GmCanReportAgentSelection(c.id);
      EXPECT_EQ(got, dead ? c.dead : c.alive);
    }
  }
}

// Local player and controlled agent are both 0 throughout, so only the observing flag can account
// for the change from true to false.
TEST_F(GmApiWorldTest, ObserversReportAnythingAndNobodyReportsNothing) {
  m_world.observing = true;
  m_world.local = 0;
  m_world.controlled = 0;
  EXPECT_TRUE(GmCanReportPlayerSelection(9));
  EXPECT_TRUE(GmCanReportAgentSelection(9));
  m_world.observing = false;
  EXPECT_FALSE(GmCanReportPlayerSelection(9));
  EXPECT_FALSE(GmCanReportAgentSelection(9));
}

TEST_F(GmApiWorldTest, RecentFriendsAreAddedByTheirPlainName) {
  EXPECT_TRUE(GmFriendAddRecent(7, GM_FRIEND_CATEGORY_TRADE));
  EXPECT_FALSE(GmFriendAddRecent(8, GM_FRIEND_CATEGORY_PARTY));
  // Only the named player was added, with "(1)" and the space before it removed.
  EXPECT_EQ(m_world.added, std::vector<std::u16string>{u"Quiet Fern"});
  EXPECT_EQ(m_world.categories, std::vector<uint32_t>{4});
}

// By default the adds reach the friend list; a name that is all decoration
// adds nothing.
TEST(GmApiFriendTest, RecentFriendsReachTheFriendList) {
  static const FriendServices quiet = {
      [](uint32_t, const void *) {}, [](EventProc) {}, [](EventProc) {}};
  FriendSetServices(&quiet);
  FriendClear();
  GmApiSetServices(nullptr);
  // Starting from the installed defaults keeps the real friendAdd, so the adds below go through to
  // FriendAdd.
  GmApiServices s = GmApiSvc();
  s.playerGetNameRaw = [](uint32_t player) -> const char16_t * {
    return player == 7 ? u"Quiet Fern (1)" : u"[GM]";
  };
  GmApiSetServices(&s);
  EXPECT_TRUE(GmFriendAddRecent(7, GM_FRIEND_CATEGORY_PARTY));
  // "[GM]" begins with a bracket, so its plain name is empty and the default friendAdd returns
  // false.
  EXPECT_FALSE(GmFriendAddRecent(8, GM_FRIEND_CATEGORY_PARTY));
  const FriendEntry *fern = FriendFindByFriendName(u"Quiet Fern");
  ASSERT_NE(fern, nullptr);
  EXPECT_EQ(fern->category, (uint32_t)GM_FRIEND_CATEGORY_PARTY);
  // A count of one confirms that the refused name left no entry behind.
  EXPECT_EQ(FriendGetCategoryCount(GM_FRIEND_CATEGORY_PARTY), 1u);
  GmApiSetServices(nullptr);
  FriendClear();
  FriendSetServices(nullptr);
}

}  // namespace
