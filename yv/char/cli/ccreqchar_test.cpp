/*
 * Tests the client's character requests and lookups by calling them against a small agent world
 * and reading back the messages they would have sent. A capturing send procedure stores each
 * record in g_sent, while stub host and service tables answer from globals that a test may change
 * between calls. The fixture installs these hooks, creates agents and marks one as the controlled
 * character. Most request tests then run the same call with no character, a dead one and a living
 * one, and compare message ids. The lookup tests fill the context's tables directly and check
 * which source wins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "engine/agent/agent_test_util.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/constskill.h"

namespace {

// One captured message, seen as little-endian 32-bit words. Word 0 is the message id, so the first
// argument is Word(1), at byte offset 4; the index must lie inside the record.
struct Sent {
  std::vector<uint8_t> record;
  uint32_t Id() const { return ByteGetLe32(record.data()); }
  uint32_t Word(uint32_t index) const { return ByteGetLe32(record.data() + 4 * index); }
};
// Messages in the order they were sent. SentIds empties it, while direct checks of its size see
// everything since the last clear.
std::vector<Sent> g_sent;
// These globals back the host and service stubs below, which read them on each call, so a test can
// change the map or the stock halfway through.
uint32_t g_mapKind;
uint32_t g_playerId;
uint32_t g_quantity;
// Each question the party stub received, as a pair of player id and agent, so a test can check
// which of the two was used.
std::vector<std::pair<uint32_t, uint32_t>> g_partyAsked;

constexpr uint32_t TEAM = 0x74656d31;
constexpr uint32_t FOES = 0x666f6531;
// Agent ids, not classes or player ids. Only SELF is also the id of its player.
constexpr uint32_t SELF = 1, ALLY = 2, ALLY_DEAD = 3, FOE = 4, HEALER = 5, SPIRIT = 6,
                   CORPSE = 7, PET = 8, ITEM = 9, SHRINE = 10, FOE_DEAD = 11;

void Capture(uint32_t bytes, const void *record) {
  // The bytes are copied, so a test can inspect the record after the sending call has returned.
  const uint8_t *p = (const uint8_t *)record;
  g_sent.push_back({std::vector<uint8_t>(p, p + bytes)});
}

// The entries are matched to the host's members by position, so their order matters. Every party
// question is answered with yes, and PET is the only agent for which the lookup near the end gives
// SELF instead of 0.
const CharCliWorldHost s_host = {
    [] { return g_mapKind; },
    [](float rect[4]) {
      // CharCliInsideMap takes the lower edges as inside and the upper ones as outside: x = -1000
      // is on the map, x = 1000 is not.
      rect[0] = rect[1] = -1000;
      rect[2] = rect[3] = 1000;
    },
    [](uint32_t playerId, uint32_t agent) {
      g_partyAsked.push_back({playerId, agent});
      return true;
    },
    [](uint32_t) { return g_quantity; },
    [](uint32_t, const uint32_t *, uint32_t) {},
    [](uint32_t agent) { return agent == PET ? SELF : 0u; },
    [](const char16_t *, uint32_t) {},
};

// Also matched by position. The player id is read from g_playerId at call time, so AddSelf can set
// it after the table is installed.
const CharCliServices s_services = {
    [] { return g_playerId; },
    [](uint32_t, uint32_t) {},
    [](uint32_t) {},
    [] { return (uint32_t)CHAR_MAP_KIND_NONE; },
};

// Character objects without the view and path machinery: removal frees them.
void Notify(const AgentNotifyInfo &info) {
  // Only removal needs work here, because these objects hold nothing but their own data.
  if (info.type != AGENT_NOTIFY_REMOVED)
    return;
  CharCliContext *c = CharCliGetContext();
  CharCliCharacter *ch = (CharCliCharacter *)info.clientData;
  // The context's pointer is cleared before the object is deleted, so that it is not left pointing
  // at freed memory.
  if (c->playerControlledChar == ch)
    c->playerControlledChar = nullptr;
  delete ch;
}

// Allocates the character and hands it over through clientData; the same pointer comes back to
// Notify, which deletes it on removal.
void Factory(uint32_t agent, uint32_t instanceValue, void *, AgentNotifyProc *notifyProc,
             void **clientData, float *, uint32_t *) {
  *notifyProc = Notify;
  *clientData = new CharCliCharacter(agent, instanceValue);
}


// Fixture for all tests here. It swaps the send procedure, host and services for the stubs and
// keeps the previous ones to put back afterwards. Several tests expect their first Monster call to
// fill entry 0 of monsterClasses, so they rely on the context's tables starting empty.
class CharAgentTest : public AgentWorldTest {
protected:
  void SetUp() override {
    AgentWorldTest::SetUp();
    // The globals outlive a test, so they are reset here; otherwise messages or a map kind from
    // the previous test would leak in.
    g_sent.clear();
    g_partyAsked.clear();
    g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
    g_playerId = 0;
    g_quantity = 0;
    m_prevSend = CharCliSetSendProc(Capture);
    m_prevHost = CharCliSetWorldHost(&s_host);
    m_prevServices = CharCliSetServices(&s_services);
    c = CharCliGetContext();
    AgentRegisterDef(YV_AGENTDEF_CHAR, Factory);
    // Agents added with TEAM are thereby on the player's own side, those with FOES are not.
    c->playerTeamToken = TEAM;
  }
  void TearDown() override {
    // The previous hooks go back before the base class takes its world down, so later code no
    // longer reaches the stubs.
    CharCliSetServices(m_prevServices);
    CharCliSetWorldHost(m_prevHost);
    CharCliSetSendProc(m_prevSend);
    AgentWorldTest::TearDown();
  }

  // Creates the agent in every world and returns its character. The baseClass word carries the
  // kind in its base bits and an index or player id in the rest. For a definition other than the
  // character one, callers ignore the result.
  CharCliCharacter *Add(uint32_t agent, uint32_t baseClass, uint32_t team, float x = 0,
                        float y = 0, uint32_t def = YV_AGENTDEF_CHAR) {
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
      AgentCreateParams params = Params(world, agent, x, y);
      params.def = def;
      params.instanceValue = baseClass;
      params.teamToken = team;
      AgentCreate(params);
    }
    // Delivers the queued notifications before the character is looked up.
    m_agents->notifyQueue.Flush();
    return CharCliCharacterGet(agent);
  }
  // The local player as player id 1 controlling agent 1.
  CharCliCharacter *AddSelf(float x = 0, float y = 0) {
    // The player id has to agree in the service stub, the context, the player's record and the
    // class word, since lookups may start from any of them.
    g_playerId = 1;
    c->playerId = 1;
    CharCliPlayerGet(1)->agent = SELF;
    CharCliCharacter *ch = Add(SELF, CHAR_CLASS_PLAYER_BASE + 1, TEAM, x, y);
    ch->m_flags |= CharCliCharacter::FLAG_CONTROLLED;
    // Set by hand, as the stub factory does not do it. The request functions find their character
    // through this pointer.
    c->playerControlledChar = ch;
    return ch;
  }
  // Describes a new monster class with the given kind flags in word 4 and returns its class word.
  // The index is the count after adding, less one, so the first class is the monster base plus 0.
  uint32_t Monster(uint32_t kindFlags) {
    CharCliMonsterClass mc = {};
    mc.words[4] = kindFlags;
    c->monsterClasses.Add(mc);
    return CHAR_CLASS_MONSTER_BASE + c->monsterClasses.Count() - 1;
  }
  // Reading also clears the list, so each check covers only what was sent since the one before.
  std::vector<uint32_t> SentIds() {
    std::vector<uint32_t> ids;
    for (const Sent &s : g_sent)
      ids.push_back(s.Id());
    g_sent.clear();
    return ids;
  }

  CharMsgSendProc m_prevSend = nullptr;
  const CharCliWorldHost *m_prevHost = nullptr;
  const CharCliServices *m_prevServices = nullptr;
  CharCliContext *c = nullptr;
};

// ---------------------------------------------------------------------------
// Skill use



// ---------------------------------------------------------------------------
// Position sync

TEST_F(CharAgentTest, SyncPositionSendsOnlyAfterMoving) {
  // Without a character the result is 0 as well, so only the empty message list shows that nothing
  // happened.
  EXPECT_EQ(CharCliSyncPosition(), 0);
  EXPECT_TRUE(g_sent.empty());

  AddSelf(100, 200);
  CharCliSyncPosition();
  // The first call stored (100, 200) as synced, so this one finds no difference and sends nothing.
  CharCliSyncPosition();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Id(), 70u);
  float x, y;
  // The coordinates travel as raw float bits; copying the bytes gets the value back, where a cast
  // would convert the integer.
  uint32_t wx = g_sent[0].Word(1), wy = g_sent[0].Word(2);
  memcpy(&x, &wx, 4);
  memcpy(&y, &wy, 4);
  EXPECT_EQ(x, 100.0f);
  EXPECT_EQ(y, 200.0f);
  EXPECT_EQ(c->syncedPosition.x, 100.0f);

  // Less than a unit away still counts as the same place.
  c->syncedPosition.x = 100.5f;
  CharCliSyncPosition();
  EXPECT_EQ(g_sent.size(), 1u);
  // Path following marks a sync as due.
  c->syncedPosition.x = INFINITY;
  CharCliSyncPosition();
  // The distance to infinity is infinite and never below 1, so the unchanged position is sent
  // again.
  EXPECT_EQ(g_sent.size(), 2u);

  // A second bit next to the dead one shows that the whole status word goes to CharCliDeadCode.
  // The expected 0x30 is the dead bit plus 0x20.
  c->playerControlledChar->m_status = (uint32_t)CHAR_STATUS_DEAD | 0x20;
  c->syncedPosition.x = INFINITY;
  EXPECT_EQ(CharCliSyncPosition(), CharCliDeadCode(0x30));
  // Death is checked before the distance, so even a sync that is due sends nothing.
  EXPECT_EQ(g_sent.size(), 2u);
}

// ---------------------------------------------------------------------------
// Guards of the controlled character

TEST_F(CharAgentTest, AliveGuards) {
  const CharGuildTabard tabard = {};
  const CharTransactSide side = {};
  struct Case {
    uint32_t message;
    bool deadToo;  // only needs the character, alive or not
    std::function<void()> call;
  };
  // The number is the id of the message the call must send. The ping point (1, 2) lies inside the
  // stub map, so only the character guard can stop it.
  const Case cases[] = {
      {39, false, [] { CharCliActionCancel(); }},
      {40, true, [] { CharCliEffectCancel(1); }},
      {51, false, [] { CharCliTransactGuildService(1, 2, 0, nullptr); }},
      {52, false, [] { CharCliTransactGuildFaction(1, 2, 3); }},
      {53, false, [] { CharCliTransactGuildRegister(1, u"Name", u"Tag"); }},
      {55, false, [&] { CharCliTransactGuildTabard(1, tabard); }},
      {58, false, [] { CharCliDialogSendChoice(3); }},
      {59, false, [] { CharCliSkillPlaceSelect(3); }},
      {68, true, [] { CharCliSendPreferences(0, nullptr); }},
      {71, false, [] { CharCliMapPing({1, 2, 0, 0}); }},
      {74, false, [] { CharCliTransactCancel(1); }},
      {75, false, [&] { CharCliTransactRequestQuote(1, true, side, side); }},
      {77, false, [] { CharCliSetAccountName(1, u"Name"); }},
      {82, false, [] { CharCliDialogSendButton(1); }},
  };
  // Three passes over the same calls: no character, a dead one, a living one. Only the calls
  // marked deadToo may send in the second pass.
  for (const Case &k : cases) {
    k.call();
    EXPECT_TRUE(SentIds().empty()) << k.message << " without a character";
  }
  CharCliCharacter *self = AddSelf();
  self->m_status = CHAR_STATUS_DEAD;
  for (const Case &k : cases) {
    k.call();
    EXPECT_EQ(SentIds(), k.deadToo ? std::vector<uint32_t>{k.message} : std::vector<uint32_t>{})
        << k.message << " dead";
  }
  self->m_status = 0;
  for (const Case &k : cases) {
    k.call();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{k.message}) << k.message << " alive";
  }
  // A ping outside the map is dropped.
  CharCliMapPing({1000, 0, 0, 0});
  // The x of 1000 equals the upper edge, which no longer counts as inside.
  EXPECT_TRUE(SentIds().empty());
}


TEST_F(CharAgentTest, BundleDropNeedsABundle) {
  CharCliCharacter *self = AddSelf();
  // Neither condition holds here; at the next call the weapon type fits but slot 0 is still empty.
  // Both must hold before anything is sent.
  CharCliDropBundle();
  self->weaponType = CHAR_WEAPON_TYPE_BUNDLE;
  CharCliDropBundle();
  EXPECT_TRUE(SentIds().empty());
  self->equipment[0] = 700;
  CharCliDropBundle();
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{45});
  // The bundle lookup reports the item in equipment slot 0.
  EXPECT_EQ(CharCliAgentGetBundle(SELF), 700u);
}

TEST_F(CharAgentTest, TransactionSendsTheQuoteOnlyWhenStockChanged) {
  AddSelf();
  const uint32_t items[2] = {31, 32};
  // Quoted counts for the two given items. The stock stub returns g_quantity for any item, so 5
  // means unchanged and 4 means changed.
  const uint8_t quoted[2] = {5, 5};
  CharTransactSide give = {10, 2, items, quoted};
  CharTransactSide recv = {0, 0, nullptr, nullptr};
  g_quantity = 5;
  EXPECT_EQ(CharCliTransactExecute(1, give, recv), 0);
  g_quantity = 4;
  CharCliTransactExecute(1, give, recv);
  // With no quoted counts there is nothing to compare, so the stock of 4 no longer matters.
  give.itemCounts = nullptr;
  CharCliTransactExecute(1, give, recv);
  // A purchase of five: nothing given but gold, the received count must go.
  const uint8_t five[1] = {5};
  CharCliTransactExecute(1, {200, 0, nullptr, nullptr}, {0, 1, items, five});
  // Message 73 goes out without counts and 76 with them. Unchanged stock drops the given counts
  // (73), changed stock keeps them (76), a give side without counts has none to send (73), and the
  // received five is kept (76).
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{73, 76, 73, 76}));

  c->playerControlledChar->m_status = CHAR_STATUS_DEAD;
  EXPECT_EQ(CharCliTransactExecute(1, give, recv), CharCliDeadCode(CHAR_STATUS_DEAD));
  EXPECT_TRUE(SentIds().empty());
}

// ---------------------------------------------------------------------------
// Skill targets

TEST_F(CharAgentTest, SkillTargetsByType) {
  // The cast differs in class, team, kind flags and life, so that each rule has agents on both
  // sides of it. CORPSE and FOE_DEAD share team and kind flags and differ only in one status bit,
  // which is why type 11 accepts the first and not the second.
  AddSelf();
  CharCliPlayerGet(2);
  Add(ALLY, CHAR_CLASS_PLAYER_BASE + 2, TEAM);
  Add(ALLY_DEAD, CHAR_CLASS_PLAYER_BASE + 3, TEAM)->m_status = CHAR_STATUS_DEAD;
  Add(FOE, Monster(0), FOES);
  Add(HEALER, Monster(0x100), TEAM);
  Add(SPIRIT, Monster(0x4000 | 0x200), TEAM);
  Add(CORPSE, Monster(8), FOES)->m_status = CHAR_STATUS_DEAD;
  Add(PET, Monster(0), TEAM)->m_status = CHAR_STATUS_DEAD;
  Add(ITEM, 0, 0, 0, 0, YV_AGENTDEF_ITEM);
  Add(SHRINE, Monster(0x4000), FOES);
  Add(FOE_DEAD, Monster(8), FOES)->m_status = (uint32_t)CHAR_STATUS_DEAD | CHAR_STATUS_DEAD_TARGET;

  // The order fixes the meaning of the columns below; a new target needs a character in every row.
  const uint32_t targets[] = {SELF, ALLY, ALLY_DEAD, FOE, HEALER, SPIRIT,
                              CORPSE, PET, ITEM, SHRINE, FOE_DEAD};
  // One row per type, one column per target above (1 valid).
  const struct {
    uint32_t type;
    const char *valid;
  } rows[] = {
      {0, "10000000000"},  {1, "11011100010"},  {2, "01011100010"},  {3, "11001100000"},
      {4, "01001100000"},  {5, "00010000010"},  {6, "00100011001"},  {7, "00000001000"},
      {8, "00000000000"},  {9, "00000100000"},  {10, "00000000000"}, {11, "00000010000"},
      {12, "11000000000"}, {13, "01000000000"}, {14, "00001000000"}, {15, "00100001000"},
      {16, "00010000010"}, {18, "00000100000"}, {19, "00000100010"},
  };
  for (const auto &row : rows) {
    for (size_t i = 0; i < std::size(targets); ++i) {
      SCOPED_TRACE(testing::Message() << "type " << row.type << ", target " << targets[i]);
      EXPECT_EQ(CharCliCheckSkillTarget(row.type, targets[i]), row.valid[i] == '1');
    }
  }
  // The party is asked by player id for players, by agent for the rest.
  EXPECT_EQ(g_partyAsked[0], (std::pair<uint32_t, uint32_t>{3, 0}));
  EXPECT_EQ(g_partyAsked[1], (std::pair<uint32_t, uint32_t>{0, CORPSE}));
  // Types 17 and 20 are left out of the table because they have no case and assert. Target 0
  // asserts as well, whatever the type.
  EXPECT_DEATH(CharCliCheckSkillTarget(17, ALLY), "No valid case for switch variable");
  EXPECT_DEATH(CharCliCheckSkillTarget(20, ALLY), "No valid case for switch variable");
  EXPECT_DEATH(CharCliCheckSkillTarget(1, 0), "targetAgent");
}

TEST_F(CharAgentTest, RelationCodes) {
  AddSelf();
  // The code depends on kind flags and team together: flag 0x10 gives 1 on the player's team, 3 on
  // FOES and 2 on the team of agent 26. With 0x300 both 0x100 and 0x200 are set, and 0x200 decides
  // (6, not 5).
  struct {
    uint32_t agent;
    uint32_t kindFlags;
    uint32_t team;
    uint32_t code;
  } cases[] = {
      {20, 0x10, TEAM, 1},      {21, 0x20, TEAM, 1},     {22, 0x200, TEAM, 6},
      {23, 0x100, TEAM, 5},     {24, 0x300, TEAM, 6},    {25, 0, TEAM, 4},
      {26, 0x10, 0x616e696d, 2}, {27, 0, 0x6e6f6e63, 6}, {28, 0, 0x6e6f6e6e, 6},
      {29, 0x10, FOES, 3},
  };
  for (auto &k : cases) {
    Add(k.agent, Monster(k.kindFlags), k.team);
    EXPECT_EQ(CharCliAgentGetKind(k.agent), k.code) << k.agent;
  }
  EXPECT_EQ(CharCliAgentGetKind(SELF), 1u);
  // The display table is indexed by agent, so it must hold at least 30 entries once agent 29 is
  // known.
  EXPECT_GT(c->agentDisplays.Count(), 29u);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Agent lookups

TEST_F(CharAgentTest, ClassDisplayAndEquipment) {
  AddSelf();
  CharCliPlayerGet(1)->info[CHAR_PLAYER_INFO_FLAGS] = 0x808;
  CharCliPlayerGet(1)->info[CHAR_PLAYER_INFO_MODEL] = 17;
  uint32_t wolf = Monster(0);
  // Masking off the base bits leaves the index into monsterClasses. Word 2 is read back as the
  // flags and word 7 as the model value.
  c->monsterClasses[wolf & ~CHAR_CLASS_BASE_MASK].words[2] = 0x44;
  c->monsterClasses[wolf & ~CHAR_CLASS_BASE_MASK].words[7] = 23;
  uint32_t bear = Monster(0);
  CharCliCharacter *m = Add(30, wolf, FOES);

  EXPECT_EQ(CharCliAgentGetFlags(SELF), 0x808u);
  EXPECT_EQ(CharCliAgentGetModelValue(SELF), 17u);
  EXPECT_EQ(CharCliAgentGetFlags(30), 0x44u);
  EXPECT_EQ(CharCliAgentGetModelValue(30), 23u);
  EXPECT_EQ(CharCliAgentGetComposite(30), 0u);

  // Display data wins when it has something to say.
  c->agentDisplays.SetCount(31);
  c->agentDisplays.ZeroRange(0, 31);
  c->agentDisplays[30].flags = 0x00FF0000;
  c->agentDisplays[30].model = 99;
  c->agentDisplays[30].equipment[4] = 5;
  c->agentDisplays[30].dyes[4] = 6;
  // Display flags of 0x00FF0000 do not replace the class's 0x44, while 0x01000000 below does.
  EXPECT_EQ(CharCliAgentGetFlags(30), 0x44u);
  c->agentDisplays[30].flags = 0x01000000;
  EXPECT_EQ(CharCliAgentGetFlags(30), 0x01000000u);
  EXPECT_EQ(CharCliAgentGetModelValue(30), 99u);
  EXPECT_EQ(CharCliAgentGetEquipModel(30, 4), 5u);
  EXPECT_EQ(CharCliAgentGetEquipDye(30, 4), 6u);
  // An agent beyond the table reads as 0, but an equipment index outside 0 to 4 asserts.
  EXPECT_EQ(CharCliAgentGetEquipModel(300, 4), 0u);
  EXPECT_DEATH(CharCliAgentGetEquipModel(30, 5), "id < 5");

  // The override replaces the class, the base class lookup ignores it.
  m->classOverride = bear;
  // The classes were added in the order wolf, bear, so the override leads to entry 1 while the
  // base class stays at entry 0.
  EXPECT_EQ(CharCliAgentGetClassData(30), c->monsterClasses[1].words);
  EXPECT_EQ(CharCliAgentGetBaseClassData(30), c->monsterClasses[0].words);
  // A class word of no known kind, from the server, reads as empty.
  m->classOverride = 0x10000000;
  EXPECT_EQ(std::vector<uint32_t>(CharCliAgentGetClassData(30), CharCliAgentGetClassData(30) + 8),
            std::vector<uint32_t>(8, 0));

  // Props in view order.
  for (uint32_t slot = 0; slot < CHAR_EQUIP_SLOTS; ++slot)
    m->equipment[slot] = 100 + slot;
  // Each slot holds 100 plus its index, so the values show the mapping: prop 3 reads slot 4, prop
  // 4 slot 6, prop 5 slot 3 and prop 6 slot 5.
  const uint32_t view[9] = {100, 101, 102, 104, 106, 103, 105, 107, 108};
  for (uint32_t prop = 0; prop < 9; ++prop)
    EXPECT_EQ(CharCliAgentGetProp(30, prop), view[prop]) << prop;
  EXPECT_DEATH(CharCliAgentGetProp(30, 9), "No valid case for switch variable 'prop'");
  // No agent with this id was added in this test, so the flag lookup finds nothing and asserts.
  EXPECT_DEATH(CharCliAgentGetFlags(ITEM), "result");
}

TEST_F(CharAgentTest, CompositesSkipHiddenOnes) {
  uint32_t cls = Monster(0);
  TArray<uint32_t> *list = new TArray<uint32_t>(8);
  for (uint32_t id : {70u, 71u, 72u, 73u})
    list->Add(id);
  c->monsterClasses[0].composites = list;
  CharCliCharacter *m = Add(30, cls, FOES);
  // Bits 0 and 2 hide the first and third composites, 70 and 72, which leaves 71 and 73.
  m->hideMask = 0x5;
  std::vector<uint32_t> ids;
  uint32_t cursor = 0, id;
  while (CharCliCharacterEnumCompositeData(30, &cursor, &id))
    ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{71, 73}));
  // The call that ends the loop also sets the id to 0, so the last composite does not linger in
  // it.
  EXPECT_EQ(id, 0u);
  AddSelf();
  cursor = 0;
  EXPECT_FALSE(CharCliCharacterEnumCompositeData(SELF, &cursor, &id));
}

TEST_F(CharAgentTest, NamesByFirstRuleThatApplies) {
  AddSelf();
  CharCliPlayerGet(1)->displayName = StrDup(u"Walker");
  uint32_t cls = Monster(0);
  c->monsterClasses[0].name = StrDup(u"Moth");
  Add(30, cls, FOES);
  Add(31, cls, FOES);

  EXPECT_EQ(StrCmp(CharCliAgentGetName(SELF), u"Walker"), 0);
  EXPECT_EQ(StrCmp(CharCliAgentGetName(30), u"Moth"), 0);
  // For the controlled character this name comes before the one in the player's record.
  c->ownDisplayName = StrDup(u"Chosen");
  EXPECT_EQ(StrCmp(CharCliAgentGetName(SELF), u"Chosen"), 0);
  // A display name of one terminator is no name.
  c->agentDisplays.SetCount(32);
  c->agentDisplays.ZeroRange(0, 32);
  c->agentDisplays[30].name = StrDup(u"");
  c->agentDisplays[31].name = StrDup(u"Lamp");
  EXPECT_EQ(StrCmp(CharCliAgentGetName(30), u"Moth"), 0);
  EXPECT_EQ(StrCmp(CharCliAgentGetName(31), u"Lamp"), 0);
  // Unknown agents get the coded "unknown" text.
  EXPECT_EQ(std::u16string(CharCliAgentGetName(500)), std::u16string(TextEncodeId(3)));
}

// The server may create a monster, or change one's class, naming a class
// it has not described, or give a class word of no known kind: every
// lookup answers as for an empty class.
TEST_F(CharAgentTest, UndescribedMonsterClassReadsAsEmpty) {
  AddSelf();
  Monster(0x200);
  // Only index 0 has been described, so index 7 lies past the end of the table.
  const uint32_t undescribed = CHAR_CLASS_MONSTER_BASE + 7;
  Add(30, undescribed, FOES);
  Add(31, CHAR_CLASS_MONSTER_BASE, FOES);
  // Agent 30 starts with the undescribed class, 31 gets it as an override of a described one, and
  // 32 has a word of an unknown kind.
  CharCliCharacterGet(31)->classOverride = undescribed;
  Add(32, 0x10000005, FOES);
  for (uint32_t agent : {30u, 31u, 32u}) {
    SCOPED_TRACE(agent);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(agent)), std::u16string(TextEncodeId(3)));
    EXPECT_EQ(CharCliAgentGetFlags(agent), 0u);
    EXPECT_EQ(CharCliAgentGetModelValue(agent), 0u);
    // Starts at 9 so that the 0 checked afterwards proves the call wrote it.
    uint32_t cursor = 0, id = 9;
    EXPECT_FALSE(CharCliCharacterEnumCompositeData(agent, &cursor, &id));
    EXPECT_EQ(id, 0u);
  }
  // The override hides the class only from the normal lookup; the base lookup still finds the
  // flags described above.
  EXPECT_EQ(CharCliAgentGetBaseClassData(31)[4], 0x200u);
}

TEST_F(CharAgentTest, ControlledCharacterValues) {
  // Non-zero start values show that the call writes zeros when there is no character. With one, it
  // returns the facing pair.
  float facing[2] = {7, 7};
  CharCliGetControlledPosition(facing);
  EXPECT_EQ(facing[0], 0.0f);
  EXPECT_FALSE(CharCliControlledHadRecentEvent());
  CharCliCharacter *self = AddSelf();
  self->facing[0] = 0.5f;
  self->facing[1] = -0.5f;
  CharCliGetControlledPosition(facing);
  EXPECT_EQ(facing[1], -0.5f);
  self->m_flags = CharCliCharacter::FLAG_IMMOBILE | CharCliCharacter::FLAG_CONTROLLED;
  EXPECT_EQ(CharCliControlledGetFlag(), 1u);

  // Read once, so the cases are exact only while the agent clock stands still: 2499 units ago is
  // recent, 2500 is not, and an event time of 0 does not count.
  uint32_t now = AgentGetTime();
  struct {
    uint32_t eventTime;
    bool recent;
  } cases[] = {{0, false}, {now - 1, true}, {now - 2499, true}, {now - 2500, false}};
  for (auto &k : cases) {
    self->eventTime = k.eventTime;
    EXPECT_EQ(CharCliControlledHadRecentEvent(), k.recent) << k.eventTime;
  }
}

TEST_F(CharAgentTest, ProfessionsAndMinions) {
  // Without a table entry both professions read as 11.
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(30), 11u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfession(30), 11u);
  // In order: the agent, the primary and secondary professions, and the secondary profession bits.
  c->professionTable.Add({30, 2, 5, 0x24, 0});
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(30), 2u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfession(30), 5u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(30), 0x24u);

  uint32_t cls = Monster(0x10);
  EXPECT_FALSE(CharCliAgentHasDisplay(30));
  c->minionDisplays.Add({30, 1, cls});
  c->minionDisplays.Add({31, 1, CHAR_CLASS_PLAYER_BASE + 1});
  // One past the only described class, so the entry exists but leads to no class data.
  c->minionDisplays.Add({32, 1, cls + 1});
  EXPECT_TRUE(CharCliAgentHasDisplay(30));
  EXPECT_EQ(CharCliMinionGetClassData(30), &c->monsterClasses[0]);
  // An agent with no entry at all asserts, unlike the listed ones below, which return null.
  EXPECT_DEATH(CharCliMinionGetClassData(33), "display");
  // The minion's class is the server's word: a player class or one never
  // described has no data.
  EXPECT_EQ(CharCliMinionGetClassData(31), nullptr);
  EXPECT_EQ(CharCliMinionGetClassData(32), nullptr);
}

}  // namespace

namespace {

// Returns the first skill id that matches, or 0 if none does; the search starts at 1 so that 0 can
// mean not found.
uint32_t FindSkill(std::function<bool(const ConstSkill *)> pred) {
  for (uint32_t id = 1; id < SKILLS; ++id) {
    if (pred(ConstSkillGet(id)))
      return id;
  }
  return 0;
}

TEST_F(CharAgentTest, SkillUseByType) {
  uint32_t separate = FindSkill([](const ConstSkill *s) { return s->type == 14; });
  uint32_t plain = FindSkill([](const ConstSkill *s) {
    return s->type != 14 && s->type != 0 && s->type != 17;
  });
  // May be 0 if the table has no skill of this type; the bar is then loaded with two skills and
  // the check on slot 2 is skipped.
  uint32_t unusable = FindSkill([](const ConstSkill *s) { return s->type == 17; });
  ASSERT_TRUE(separate && plain);

  // Without a controlled character, then dead: refused with their codes.
  EXPECT_EQ(CharCliSkillUse(SELF, 0, 0, 0), 1);
  CharCliCharacter *self = AddSelf();
  const uint32_t skills[3] = {separate, plain, unusable};
  const uint32_t copies[3] = {0, 0, 0};
  SkillBarServerLoad(SELF, unusable ? 3 : 2, skills, copies, true);
  self->m_status = CHAR_STATUS_DEAD;
  EXPECT_EQ(CharCliSkillUse(SELF, 0, 0, 0), CharCliDeadCode(CHAR_STATUS_DEAD));
  // Dead codes are negative, so they cannot be confused with the 0 and 1 returned for other
  // reasons.
  EXPECT_LT(CharCliDeadCode(CHAR_STATUS_DEAD), 0);
  self->m_status = 0;
  EXPECT_TRUE(g_sent.empty());

  // Only in explorable maps.
  g_mapKind = CHAR_MAP_KIND_OUTPOST;
  // The map kind itself comes back: 0 for an outpost, which looks the same as success, and 2 for
  // no map. Only the empty message list shows that nothing was sent.
  EXPECT_EQ(CharCliSkillUse(SELF, 0, 0, 0), 0);
  g_mapKind = CHAR_MAP_KIND_NONE;
  EXPECT_EQ(CharCliSkillUse(SELF, 0, 0, 0), 2);
  g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
  EXPECT_TRUE(g_sent.empty());

  EXPECT_EQ(CharCliSkillUse(SELF, 0, 44, 1), 0);
  EXPECT_EQ(CharCliSkillUse(SELF, 1, 45, 0), 0);
  ASSERT_EQ(g_sent.size(), 2u);
  // The type 14 skill in slot 0 has a message of its own, 38; the other goes out as 69. Word 1 is
  // the skill, word 3 the target and word 4 the flag.
  EXPECT_EQ(g_sent[0].Id(), 38u);
  EXPECT_EQ(g_sent[0].Word(1), separate);
  EXPECT_EQ(g_sent[0].Word(3), 44u);
  EXPECT_EQ(g_sent[0].Word(4), 1u);
  EXPECT_EQ(g_sent[1].Id(), 69u);
  EXPECT_EQ(g_sent[1].Word(1), plain);
  EXPECT_EQ(g_sent[1].Word(3), 45u);
  // Each use that was sent also left a pending entry for its slot.
  EXPECT_TRUE(CharCliSkillBarIsSlotPending(SELF, 0));
  EXPECT_TRUE(CharCliSkillBarIsSlotPending(SELF, 1));
  g_sent.clear();

  // An empty slot, a skill not for the bar, and an agent without a bar.
  EXPECT_NE(CharCliSkillUse(SELF, 5, 0, 0), 0);
  if (unusable) {
    EXPECT_NE(CharCliSkillUse(SELF, 2, 0, 0), 0);
  }
  // No bar gives 0 without sending anything.
  EXPECT_EQ(CharCliSkillUse(77, 0, 0, 0), 0);
  EXPECT_TRUE(g_sent.empty());
  EXPECT_DEATH(CharCliSkillUse(SELF, 8, 0, 0), "hotKey < CHAR_SKILL_HOTKEYS");
}

TEST_F(CharAgentTest, ActionsStopTheOwnPath) {
  CharCliCharacter *self = AddSelf();
  // Plants a path point, so that its becoming invalid proves the walking was stopped.
  self->m_path[0] = {50, 50, 0, 0};
  CharCliActionInteract(9);
  EXPECT_FALSE(AgentPointIsValid(self->m_path[0]));

  // Attacks only in explorable maps.
  SentIds();
  g_mapKind = CHAR_MAP_KIND_OUTPOST;
  CharCliActionAttack(9, true);
  EXPECT_TRUE(SentIds().empty());
  g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
  CharCliActionAttack(9, true);
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{37});
}

TEST_F(CharAgentTest, RotationTurnsOnlyTheLivingCharacter) {
  // The range check fires although no character exists yet. The backslashes are there because the
  // expected text is a regular expression.
  EXPECT_DEATH(CharCliSetRotation(1.5f), "\\(rotation >= -1.0f\\) && \\(rotation <= 1.0f\\)");
  CharCliSetRotation(0.5f);
  CharCliCharacter *self = AddSelf();
  self->m_status = CHAR_STATUS_DEAD;
  CharCliSetRotation(0.5f);
  EXPECT_EQ(self->rotateInput, 0.0f);
  self->m_status = 0;
  CharCliSetRotation(0.5f);
  EXPECT_EQ(self->rotateInput, 0.5f);
}

TEST_F(CharAgentTest, StoppingActionsNeedTheLivingCharacter) {
  struct Case {
    uint32_t message;
    std::function<void()> call;
  };
  const Case cases[] = {
      {50, [] { CharCliActionInteract(9); }},   {56, [] { CharCliActionWorld2(9, true); }},
      {62, [] { CharCliActionWorld3(9, false); }}, {72, [] { CharCliSendCommand72(9); }},
      {80, [] { CharCliActionWorld5(9, 1); }},  {81, [] { CharCliDialogSendValue(9, 1); }},
  };
  for (const Case &k : cases) {
    k.call();
    EXPECT_TRUE(SentIds().empty()) << k.message;
  }
  CharCliCharacter *self = AddSelf();
  self->m_status = CHAR_STATUS_DEAD;
  for (const Case &k : cases) {
    k.call();
    EXPECT_TRUE(SentIds().empty()) << k.message;
  }
  self->m_status = 0;
  for (const Case &k : cases) {
    // The previous case has cleared the path, so a new point is planted each time to test every
    // call by itself.
    self->m_path[0] = {50, 50, 0, 0};
    k.call();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{k.message});
    EXPECT_FALSE(AgentPointIsValid(self->m_path[0])) << k.message;
  }
}

TEST_F(CharAgentTest, MercenariesLeaveThePartyInOutposts) {
  g_mapKind = CHAR_MAP_KIND_OUTPOST;
  CharCliMercenaryRelease(7);
  // Hero 7 was never set up here, so having no data is accepted as well as being marked disabled.
  EXPECT_TRUE(CharCliHeroIsDisabled(7) || !CharCliHeroGetData(7));
  ASSERT_EQ(g_sent.size(), 2u);
  // The kick (30) must come before the cleared assignment (85), whose second argument is 0.
  EXPECT_EQ(g_sent[0].Id(), 30u);
  EXPECT_EQ(g_sent[1].Id(), 85u);
  EXPECT_EQ(g_sent[1].Word(1), 7u);
  EXPECT_EQ(g_sent[1].Word(2), 0u);
  g_sent.clear();

  g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
  CharCliMercenarySet(7, 2);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Id(), 85u);
  // Outside an outpost there is no kick, and chatter 2 travels as 3 because 0 means release.
  EXPECT_EQ(g_sent[0].Word(2), 3u);
}

}  // namespace
