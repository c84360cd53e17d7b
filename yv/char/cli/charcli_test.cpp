/*
 * Exercises the context through the real property slot: each test gets a fresh interactive
 * context, and the mission client and sound system are replaced by a fake that answers from
 * globals and records its calls. The tests cover the state of a new context, which lookups grow
 * the players table and which do not, class words of every kind, what a reset clears or keeps, and
 * destruction. The fixture restores the earlier services after each test.
 */
#include "yv/char/cli/charcli.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "yv/char/cli/ccattr.h"

namespace {

uint32_t g_playerId;
uint32_t g_mapKind;
std::vector<std::pair<uint32_t, uint32_t>> g_stops;
std::vector<uint32_t> g_closed;

// The service table holds plain function pointers, so these lambdas cannot capture anything and
// their state has to live in the globals above.
const CharCliServices s_fake = {
    [] { return g_playerId; },
    [](uint32_t handle, uint32_t fadeMs) { g_stops.push_back({handle, fadeMs}); },
    [](uint32_t handle) { g_closed.push_back(handle); },
    [] { return g_mapKind; },
};

class CharCliTest : public ::testing::Test {
protected:
  // The globals outlive a single test, so they are put back to their starting values before the
  // fake is installed.
  void SetUp() override {
    g_playerId = 0;
    g_mapKind = CHAR_MAP_KIND_NONE;
    g_stops.clear();
    g_closed.clear();
    m_prev = CharCliSetServices(&s_fake);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  void TearDown() override {
    // The context is destroyed while the fake is still installed, because the destroyer stops and
    // closes any remaining ambient sounds through the services. Only then do the previous services
    // return.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliSetServices(m_prev);
  }

  PropContext *m_context = nullptr;
  const CharCliServices *m_prev = nullptr;
};

TEST_F(CharCliTest, CreatedEmptyWithUnsetPoints) {
  CharCliContext *c = CharCliGetContext();
  EXPECT_TRUE(std::isinf(c->heroFlagAllPoint.x) && std::isinf(c->heroFlagAllPoint.y));
  EXPECT_TRUE(std::isinf(c->syncedPosition.x) && std::isinf(c->syncedPosition.y));
  EXPECT_EQ(c->players.Count(), 0u);
  EXPECT_EQ(c->playerId, 0u);
}

// Requests guarded by the kind of map see the mission client's answer
// through the services; the default services have no map.
TEST_F(CharCliTest, RequestsFollowTheMissionsMapKind) {
  for (uint32_t kind : {CHAR_MAP_KIND_EXPLORABLE, CHAR_MAP_KIND_NONE}) {
    SCOPED_TRACE(kind);
    g_mapKind = kind;
    EXPECT_EQ(CharCliGetMapKind(), kind);
    // Refused outside an outpost, with the kind as the answer and no send.
    EXPECT_EQ(CharCliHeroAddToParty(1), kind);
  }
  // Null brings back the default services, whose answer no longer depends on g_mapKind.
  CharCliSetServices(nullptr);
  EXPECT_EQ(CharCliGetMapKind(), (uint32_t)CHAR_MAP_KIND_NONE);
}

TEST_F(CharCliTest, PlayerLookupsGrowTheTable) {
  CharCliContext *c = CharCliGetContext();
  // No player id before the map entry: nothing grows.
  EXPECT_EQ(CharCliAgentGetControlled(), 0u);
  EXPECT_EQ(c->players.Count(), 0u);

  // Id 2 needs three entries, 0 to 2, hence the count of 3 below.
  CharCliPlayerGet(2)->agent = 9;
  ASSERT_EQ(c->players.Count(), 3u);
  // A read through this lookup also grows the table: asking for id 40 takes it from 3 entries to
  // 41. The loop then checks that the new entries, 3 to 40, are zeroed, and the earlier agent 9
  // must survive the growth.
  EXPECT_EQ(CharCliPlayerGetAgent(40), 0u);
  ASSERT_EQ(c->players.Count(), 41u);
  for (uint32_t i = 3; i < 41; ++i) {
    const CharCliPlayer &p = c->players[i];
    EXPECT_EQ(p.agent | p.info[0] | p.info[4] | p.linkedPlayer | p.title, 0u) << i;
    EXPECT_FALSE(p.name || p.displayName || p.followers) << i;
  }
  EXPECT_EQ(CharCliPlayerGetAgent(2), 9u);

  // The controlled agent follows the mission client's id, so the fake's answer is changed here and
  // the context's playerId stays untouched.
  g_playerId = 2;
  EXPECT_EQ(CharCliAgentGetControlled(), 9u);
  // Name and title lookups past the end do not grow.
  EXPECT_EQ(CharCliPlayerGetName(500), nullptr);
  EXPECT_EQ(CharCliPlayerGetTitle(500), 0u);
  EXPECT_EQ(c->players.Count(), 41u);
}

TEST_F(CharCliTest, ClassDataByKind) {
  CharCliContext *c = CharCliGetContext();
  CharCliMonsterClass mc = {};
  mc.words[2] = 0x55;
  c->monsterClasses.Add(mc);
  EXPECT_EQ(CharCliGetClassData(CHAR_CLASS_MONSTER_BASE + 0)[2], 0x55u);
  // Growing to player 3 leaves four entries, the count that must still hold after the undescribed
  // classes have been read.
  CharCliPlayerGet(3)->info[CHAR_PLAYER_INFO_PROFESSION] = 4;
  EXPECT_EQ(CharCliGetClassData(CHAR_CLASS_PLAYER_BASE + 3)[CHAR_PLAYER_INFO_PROFESSION], 4u);
  // A class the server never described, a class word of no known kind and
  // a player index beyond the players' range read as zeros; the player
  // table does not grow for them.
  for (uint32_t classId : {CHAR_CLASS_MONSTER_BASE + 1, 0x10000001u, 0u,
                           (uint32_t)CHAR_CLASS_PLAYER_BASE + CHAR_MAX_PLAYER_COUNT,
                           (uint32_t)CHAR_CLASS_PLAYER_BASE | ~(uint32_t)CHAR_CLASS_BASE_MASK}) {
    SCOPED_TRACE(classId);
    const uint32_t *undescribed = CharCliGetClassData(classId);
    EXPECT_EQ(std::vector<uint32_t>(undescribed, undescribed + 8), std::vector<uint32_t>(8, 0));
  }
  EXPECT_EQ(c->players.Count(), 4u);
  // The pattern is a regular expression matched against the assertion's output, so the parentheses
  // of the message are escaped.
  EXPECT_DEATH(CharCliPlayerGet(CHAR_CLASS_PLAYER_BASE), "!\\(playerId & CHAR_CLASS_BASE_MASK\\)");
}

// Fills both kinds of state, the map's own and what outlives it, then checks each side after one
// reset. Texts and the follower list are heap allocated so that the reset has owned memory to
// release.
TEST_F(CharCliTest, ResetKeepsWhatOutlivesTheMap) {
  CharCliContext *c = CharCliGetContext();
  CharCliPlayer *p = CharCliPlayerGet(5);
  p->name = StrDup(u"Ann");
  p->followers = new TArray<uint32_t>(64);
  p->followers->Add(3);
  c->mapBits.BitSet(70);
  c->mapDims[0] = 4;
  c->missionBits[4].BitSet(2);
  c->missionBitsC.BitSet(9);
  c->flagBits.BitSet(1);
  c->titleTierTable.Add({1, 2, StrDup(u"Tier")});
  c->factionMax[0] = 10;
  c->factionMax[3] = 40;
  c->stat[0] = {1, 2};
  c->playerId = 5;
  c->ownDisplayName = StrDup(u"Me");
  c->animList.Add({1, StrDup(u"wave")});
  c->agentDisplays.SetCount(3);
  // Entries 0 and 1 get no name of their own, so they must be zeroed: the reset frees the name of
  // every entry in the table.
  c->agentDisplays.ZeroRange(0, 3);
  c->agentDisplays[2].name = StrDup(u"Dog");
  c->heroFlagAllPoint = {1, 2, 3, 0};
  c->ambientSounds.Add(71);
  c->ambientSounds.Add(72);

  CharCliReset();

  EXPECT_EQ(c->players.Count(), 0u);
  EXPECT_EQ(c->agentDisplays.Count(), 0u);
  EXPECT_EQ(c->animList.Count(), 0u);
  EXPECT_EQ(c->ownDisplayName, nullptr);
  EXPECT_EQ(c->playerId, 0u);
  EXPECT_EQ(c->stat[0].current, 0u);
  EXPECT_EQ(c->factionMax[0], 0u);
  EXPECT_TRUE(std::isinf(c->heroFlagAllPoint.x));
  EXPECT_TRUE(c->mapBits.BitTest(70));
  EXPECT_EQ(c->mapDims[0], 4u);
  EXPECT_TRUE(c->missionBits[4].BitTest(2));
  EXPECT_TRUE(c->missionBitsC.BitTest(9));
  EXPECT_TRUE(c->flagBits.BitTest(1));
  ASSERT_EQ(c->titleTierTable.Count(), 1u);
  EXPECT_EQ(c->titleTierTable[0].rank, 2u);
  // Index 0 was cleared above while index 3 keeps its 40, which shows that the reset treats the
  // fourth maximum differently.
  EXPECT_EQ(c->factionMax[3], 40u);
  // Both ambient sounds fade out over half a second and are let go.
  EXPECT_EQ(g_stops, (std::vector<std::pair<uint32_t, uint32_t>>{{71, 500}, {72, 500}}));
  EXPECT_EQ(g_closed, (std::vector<uint32_t>{71, 72}));
  EXPECT_EQ(c->ambientSounds.Count(), 0u);
}

// The leak checker of the sanitizer build sees anything left behind.
TEST_F(CharCliTest, DestroyFreesAttributeStates) {
  CharCliAttribCreate(5, 3, 10);
  ASSERT_EQ(CharCliGetContext()->attribStates.Count(), 1u);
  PropContextSet(nullptr);
  PropContextDestroy(m_context);
  // TearDown destroys whatever m_context points at, so the test replaces the context it has just
  // destroyed with a new one.
  m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(m_context);
}

// Calls the destroyer directly with null, which must return before it touches any state.
TEST_F(CharCliTest, DestroyOfNoContextDoesNothing) {
  CharCliContextDestroy(nullptr);
}

}  // namespace
