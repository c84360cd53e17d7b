/*
 * Feeds numbered messages to the pet, profession, player link and observer ranking code, then
 * checks the tables, log lines and UI notices that result. The HOST table stands in for the agent
 * view and the UI, and its lambdas reach the running test's Fake through s_fake, which is why
 * SetUp sets that pointer before a test body runs. Time is not faked: HOST passes on AgentGetTime
 * and AgentTimerSet, so the timer test drives the sync world's queue itself. Recv hands values
 * straight to CharCliPetRecv, while Dispatch packs raw records and goes through the general
 * dispatcher.
 */
#include "yv/char/cli/ccpet.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent/agent_test_util.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

struct FakeAgent {
  uint32_t token;
  float x, y;
};

// Holds both what the host callbacks answer (agents, manualTarget) and what they were told (notes,
// view, refreshed). Expectations compare whole vectors, so an extra notice or a changed order
// fails a test too.
struct Fake {
  std::vector<UiNote> notes;
  std::map<uint32_t, FakeAgent> agents;
  uint32_t manualTarget = 0;
  std::vector<std::string> view;  // agent view calls, in order
  std::vector<uint32_t> refreshed;
};
// The lambdas in HOST capture nothing, so this pointer is their only way to the fixture's state.
// It is null outside a running test.
Fake *s_fake;

// Notices about a single id carry it in the pointer value itself, so the payload must not be
// dereferenced for them.
uint32_t ArgOf(const void *payload) {
  return (uint32_t)(uintptr_t)payload;
}

const CharCliPetHost HOST = {
    [](uint32_t message, const void *payload) {
      UiNote note{message, {}};
      const auto *words = static_cast<const uint32_t *>(payload);
      // The payload has no length of its own; the message id decides how many words may be read. A
      // notice with more than one word needs its own case here, or the default would record the
      // pointer's value.
      switch (message) {
        case UI_MSG_CHAR_PET_ADDED:
        case UI_MSG_CHAR_PET_AI_MODE:
        case UI_MSG_CHAR_PET_TARGET:
        case UI_MSG_CHAR_SECONDARY_BITS:
          note.words = {words[0], words[1]};
          break;
        case UI_MSG_CHAR_PROFESSIONS_SET:
          note.words = {words[0], words[1], words[2]};
          break;
        case UI_MSG_CHAR_OBSERVER_PARTIES: {
          const auto *n = static_cast<const CharCliObserverNotice *>(payload);
          // The token array belongs to the ranking's refresh and dies when that returns, so the
          // words are copied during the call.
          note.words.assign(n->tokens, n->tokens + n->count);
          break;
        }
        default:
          note.words = {ArgOf(payload)};
      }
      s_fake->notes.push_back(note);
    },
    [](uint32_t agent) { return s_fake->agents.count(agent) != 0; },
    [](uint32_t agent) { return s_fake->agents.at(agent).token; },
    [](float out[2], uint32_t agent) {
      // The at() lookup throws for an agent the fake does not hold, so code that asks for a
      // position without checking agentExists first fails its test.
      out[0] = s_fake->agents.at(agent).x;
      out[1] = s_fake->agents.at(agent).y;
    },
    [] { return s_fake->manualTarget; },
    [](uint32_t agent) { s_fake->view.push_back("controlled " + std::to_string(agent)); },
    [](uint32_t marker) { s_fake->view.push_back("marker " + std::to_string(marker)); },
    [](uint32_t agent) { s_fake->view.push_back("target " + std::to_string(agent)); },
    AgentGetTime,
    AgentTimerSet,
    [](uint32_t agent) { s_fake->refreshed.push_back(agent); },
};

// Keeps only the low byte of each unit, which is enough for the plain names used here. A null text
// gives an empty string.
std::string Ascii(const char16_t *text) {
  std::string out;
  for (; text && *text; ++text)
    out += (char)*text;
  return out;
}

class CharCliPetTest : public AgentContextTest {
protected:
  void SetUp() override {
    AgentContextTest::SetUp();
    s_fake = &fake;
    CharCliPetSetHost(&HOST);
  }
  // Characters are destroyed before the base fixture takes down the state they were made in. The
  // host and s_fake stay until the base is done, so a callback made during teardown still finds
  // its data.
  void TearDown() override {
    characters.clear();
    AgentContextTest::TearDown();
    CharCliPetSetHost(nullptr);
    s_fake = nullptr;
  }
  // Returns the handler's own answer: true when the message ends here, false when other modules
  // should see it as well. A refused message also gives true, so tests look at the log and the
  // tables to tell the difference.
  static bool Recv(uint32_t id, std::vector<uint32_t> values,
                   std::vector<const char16_t *> texts = {}) {
    CharRecvCall call{
        id, "", (uint32_t)values.size(), values.data(), (uint32_t)texts.size(), texts.data()};
    return CharCliPetRecv(&call);
  }
  // A player's character in the map, at (x, y) on the team.
  void Player(uint32_t player, uint32_t agent, uint32_t token, float x, float y) {
    // The ranking takes its teams from the players table and its weights from the character list,
    // so a player needs an entry in both.
    CharCliPlayerGet(player)->agent = agent;
    Character(agent, CHAR_CLASS_PLAYER_BASE | player, token, x, y);
  }
  CharCliCharacter *Character(uint32_t agent, uint32_t baseClass, uint32_t token, float x,
                              float y) {
    // The agent is made known to the fake host first, so it exists by the time the character is
    // constructed. The returned pointer stays good until TearDown, because the vector holds
    // unique_ptrs and its growth does not move the characters.
    fake.agents[agent] = {token, x, y};
    characters.push_back(std::make_unique<CharCliCharacter>(agent, baseClass));
    return characters.back().get();
  }
  static CharCliObserver *Ranking() { return CharCliGetContext()->observerParties; }
  // A player without a list reads as empty, so these checks do not tell a missing list from an
  // emptied one.
  static std::vector<uint32_t> Followers(uint32_t player) {
    const TArray<uint32_t> *list = CharCliGetContext()->players[player].followers;
    return list ? std::vector<uint32_t>(list->Ptr(), list->Term()) : std::vector<uint32_t>{};
  }

  Fake fake;
  LogLines log;
  std::vector<std::unique_ptr<CharCliCharacter>> characters;
};

TEST_F(CharCliPetTest, PetTableStaysSortedAndUnique) {
  // The values are agent, owner, valueA, valueB and aiMode. The agents arrive as 30, 10, 20 so
  // that the sorted order read back below cannot come from arrival order.
  EXPECT_TRUE(Recv(179, {30, 5, 1, 2, 0}, {u"amber"}));
  EXPECT_TRUE(Recv(179, {10, 5, 3, 4, 1}, {u"birch"}));
  EXPECT_TRUE(Recv(179, {20, 6, 0, 0, 2}, {u"cedar"}));
  // A second add for an agent keeps the first record.
  EXPECT_TRUE(Recv(179, {10, 7, 8, 9, 2}, {u"dune"}));
  EXPECT_EQ(log.Take(), std::vector<std::string>{"PetAdd (agent 10, aiMode 2): Pet already added"});

  std::vector<uint32_t> order;
  // The cursor starts at 0 and each call moves it on; a returned agent of 0 marks the end, so 0
  // cannot be a pet's agent.
  uint32_t cursor = 0;
  CharCliPet pet;
  while (uint32_t agent = CharCliPetEnum(&cursor, &pet))
    order.push_back(agent);
  EXPECT_EQ(order, (std::vector<uint32_t>{10, 20, 30}));

  ASSERT_TRUE(CharCliPetGet(10, &pet));
  EXPECT_EQ(Ascii(pet.name), "birch");
  EXPECT_EQ(pet.owner, 5u);
  EXPECT_EQ(pet.valueA, 3u);
  EXPECT_EQ(pet.valueB, 4u);
  EXPECT_EQ(pet.aiMode, 1u);
  EXPECT_EQ(pet.target, 0u);
  EXPECT_FALSE(CharCliPetGet(15, &pet));
  EXPECT_EQ(CharCliPetGetOwner(20), 6u);
  EXPECT_EQ(CharCliPetGetOwner(15), 0u);
  EXPECT_EQ(CharCliWorldGetHost()->petOwner(30), 5u);

  // Three notices for four adds: the refused duplicate reaches the log but not the UI. The second
  // word is the aiMode.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PET_ADDED, {30, 0}},
                                             {UI_MSG_CHAR_PET_ADDED, {10, 1}},
                                             {UI_MSG_CHAR_PET_ADDED, {20, 2}}}));
}

TEST_F(CharCliPetTest, PetChangesNeedARecord) {
  Recv(179, {10, 5, 0, 0, 1}, {u"birch"});
  Recv(179, {20, 5, 0, 0, 1}, {u"cedar"});
  fake.notes.clear();

  EXPECT_TRUE(Recv(181, {10}, {u"ember"}));
  EXPECT_TRUE(Recv(181, {11}, {u"frost"}));
  EXPECT_TRUE(Recv(98, {20, 3}));
  EXPECT_TRUE(Recv(98, {21, 3}));
  EXPECT_TRUE(Recv(99, {20, 44}));
  EXPECT_TRUE(Recv(99, {21, 44}));
  EXPECT_TRUE(Recv(180, {10}));
  EXPECT_TRUE(Recv(180, {10}));
  // Only the rename and the second removal are logged. Mode and target changes for the unknown
  // agent 21 are dropped without a line.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"PetRename (agent 11): Pet data not reported",
                                                  "PetRemove (agent 10): Pet not added"}));
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PET_RENAMED, {10}},
                                             {UI_MSG_CHAR_PET_AI_MODE, {20, 3}},
                                             {UI_MSG_CHAR_PET_TARGET, {20, 44}},
                                             {UI_MSG_CHAR_PET_REMOVED, {10}}}));
  CharCliPet pet;
  ASSERT_TRUE(CharCliPetGet(20, &pet));
  EXPECT_EQ(pet.aiMode, 3u);
  EXPECT_EQ(pet.target, 44u);
  EXPECT_FALSE(CharCliPetGet(10, &pet));
  uint32_t cursor = 0;
  // With agent 10 removed, the enumeration starts at 20 and ends on the next call.
  EXPECT_EQ(CharCliPetEnum(&cursor, &pet), 20u);
  EXPECT_EQ(CharCliPetEnum(&cursor, &pet), 0u);

  // A message too short for its fields changes nothing.
  EXPECT_TRUE(Recv(179, {30, 5, 0, 0, 1}));
  EXPECT_FALSE(CharCliPetGet(30, &pet));
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(CharCliPetTest, LeavingAgentLosesPetAndProfessions) {
  Recv(179, {10, 5, 0, 0, 1}, {u"birch"});
  Recv(184, {10, 2, 4, 0});
  Recv(184, {12, 1, 3, 0});
  fake.notes.clear();
  // The other modules still hear the agent leave.
  EXPECT_FALSE(Recv(249, {10}));
  EXPECT_FALSE(Recv(249, {12}));
  // Agent 12 had professions but no pet, so its leaving sends no removal notice and, unlike
  // message 180 for a missing pet, logs nothing.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PET_REMOVED, {10}}}));
  EXPECT_EQ(CharCliPetGetOwner(10), 0u);
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(10), (uint32_t)CHAR_NO_PROFESSION);
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(12), (uint32_t)CHAR_NO_PROFESSION);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliPetTest, Professions) {
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(40), (uint32_t)CHAR_NO_PROFESSION);
  EXPECT_EQ(CharCliAgentGetSecondaryProfession(40), (uint32_t)CHAR_NO_PROFESSION);
  EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(40), 0u);
  EXPECT_EQ(CharCliAgentGetProfessionFlag(40), 0u);
  // CHAR_NO_PROFESSION is what the getters return for an unknown agent, yet asking whether the
  // agent has it must still give false.
  EXPECT_FALSE(CharCliAgentHasProfession(40, CHAR_NO_PROFESSION));

  // Bits alone do not make a record; message 184 has to come first for the agent.
  EXPECT_TRUE(Recv(183, {40, 6}));
  EXPECT_EQ(
      log.Take(),
      std::vector<std::string>{
          "OnProfessionSecondaryBits (agent 40, secondaryBits 6): Agent not found in sort array"});
  EXPECT_TRUE(fake.notes.empty());

  // The values are agent, primary, secondary and flag. For agent 40 the later report replaces
  // primary 2 with 3 and the flag with 0, while the bits set to 6 in between survive.
  EXPECT_TRUE(Recv(184, {40, 2, 5, 9}));
  EXPECT_TRUE(Recv(184, {30, 1, 11, 0}));
  EXPECT_TRUE(Recv(183, {40, 6}));
  // A second report keeps the bits.
  EXPECT_TRUE(Recv(184, {40, 3, 5, 0}));
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(40), 3u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfession(40), 5u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfessionBits(40), 6u);
  EXPECT_EQ(CharCliAgentGetProfessionFlag(40), 0u);
  EXPECT_TRUE(CharCliAgentHasProfession(40, 5));
  EXPECT_FALSE(CharCliAgentHasProfession(40, 2));
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(30), 1u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PROFESSIONS_SET, {40, 2, 5}},
                                             {UI_MSG_CHAR_PROFESSIONS_SET, {30, 1, 11}},
                                             {UI_MSG_CHAR_SECONDARY_BITS, {40, 6}},
                                             {UI_MSG_CHAR_PROFESSIONS_SET, {40, 3, 5}}}));
  // Each of the three 184 reports refreshes its agent; the bits message does not.
  EXPECT_EQ(fake.refreshed, (std::vector<uint32_t>{40, 30, 40}));
  const TArray<CharCliProfession> &table = CharCliGetContext()->professionTable;
  // Three reports for two agents leave two records, sorted by agent, so 30 comes first although 40
  // was reported first.
  ASSERT_EQ(table.Count(), 2u);
  EXPECT_EQ(table[0].agent, 30u);
  // The flag is kept as 0 or 1.
  Recv(184, {30, 1, 11, 9});
  EXPECT_EQ(CharCliAgentGetProfessionFlag(30), 1u);
}

TEST_F(CharCliPetTest, PlayerLinksKeepFollowerLists) {
  // Fetching player 9 grows the table, so the players linked to below are inside it. A link to a
  // player past the table is refused.
  CharCliPlayerGet(9);
  // The values are the player and the player it links to, so 4 is added to the followers of 2.
  EXPECT_TRUE(Recv(178, {4, 2}));
  EXPECT_TRUE(Recv(178, {5, 2}));
  EXPECT_TRUE(Recv(178, {6, 2}));
  EXPECT_EQ(Followers(2), (std::vector<uint32_t>{4, 5, 6}));
  fake.notes.clear();

  // The same link again is no change.
  EXPECT_TRUE(Recv(178, {5, 2}));
  EXPECT_TRUE(fake.notes.empty());

  // Moving a player takes it off the old list; the last follower fills in.
  EXPECT_TRUE(Recv(178, {4, 3}));
  // Taking 4 out of {4, 5, 6} moves the last entry, 6, into its place and gives {6, 5}. Follower
  // order is therefore not stable across removals.
  EXPECT_EQ(Followers(2), (std::vector<uint32_t>{6, 5}));
  EXPECT_EQ(Followers(3), (std::vector<uint32_t>{4}));
  EXPECT_EQ(CharCliGetContext()->players[4].linkedPlayer, 3u);
  // Unlinking puts it on no list.
  EXPECT_TRUE(Recv(178, {6, 0}));
  EXPECT_EQ(Followers(2), (std::vector<uint32_t>{5}));
  EXPECT_EQ(CharCliGetContext()->players[6].linkedPlayer, 0u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PLAYER_LINKS, {4}},
                                             {UI_MSG_CHAR_PLAYER_LINKS, {6}}}));
  fake.notes.clear();

  // The party value reaches every follower.
  EXPECT_TRUE(Recv(177, {2, 7}));
  EXPECT_EQ(CharCliGetContext()->players[2].followerValues[0], 2u);
  EXPECT_EQ(CharCliGetContext()->players[2].followerValues[1], 7u);
  // The notice names the follower, not player 2. Only 5 still follows 2 at this point, so there is
  // just one.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_PLAYER_LINKS, {5}}}));
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliPetTest, LinkToPlayerPastTableIsRefused) {
  CharCliPlayerGet(3);
  const uint32_t before = CharCliGetContext()->players.Count();
  EXPECT_TRUE(Recv(178, {2, 500}));
  EXPECT_EQ(log.Take(),
            std::vector<std::string>{
                "CharCliPlayerLink (player 2, linkedPlayer 500): Linked player not found"});
  // The refused id must not grow the table as a side effect.
  EXPECT_EQ(CharCliGetContext()->players.Count(), before);
  EXPECT_EQ(CharCliGetContext()->players[2].linkedPlayer, 0u);
  EXPECT_TRUE(fake.notes.empty());

  // A player past the table may still link to itself, its record made.
  EXPECT_TRUE(Recv(178, {12, 12}));
  EXPECT_EQ(Followers(12), std::vector<uint32_t>{12});
}

// Decoded records as the character message handler takes them: the id,
// then every field in a word, texts in their reserved space.
void Dispatch(std::vector<uint32_t> words, const char16_t *text = nullptr, size_t textAt = 0) {
  std::vector<uint8_t> record;
  auto word = [&record](uint32_t v) {
    // Words are written low byte first, so 179 becomes B3 00 00 00.
    for (int i = 0; i < 4; ++i)
      record.push_back((uint8_t)(v >> (8 * i)));
  };
  for (size_t i = 0; i < words.size(); ++i) {
    if (text && i == textAt) {
      // A text fills 32 two-byte units, 64 bytes in all. The pointer stops at the terminator, so
      // "birch" is followed by 27 zero units. The text goes in front of word textAt, which means a
      // text after the last word would not be written.
      for (uint32_t n = 0; n < 32; ++n, text += *text ? 1 : 0) {
        record.push_back((uint8_t)*text);
        record.push_back((uint8_t)(*text >> 8));
      }
    }
    word(words[i]);
  }
  CharCliRecvDispatch(record.data(), nullptr);
}

TEST_F(CharCliPetTest, ServerMessagesReachTheTables) {
  Dispatch({179, 10, 5, 3, 4, 1}, u"birch", 3);
  Dispatch({98, 10, 2});
  Dispatch({184, 10, 2, 4, 1});
  // Player 2 must be in the table before player 4 can link to it.
  CharCliPlayerGet(2);
  Dispatch({178, 4, 2});
  CharCliPet pet;
  ASSERT_TRUE(CharCliPetGet(10, &pet));
  EXPECT_EQ(Ascii(pet.name), "birch");
  EXPECT_EQ(pet.valueA, 3u);
  EXPECT_EQ(pet.aiMode, 2u);
  EXPECT_EQ(CharCliAgentGetSecondaryProfession(10), 4u);
  EXPECT_EQ(Followers(2), std::vector<uint32_t>{4});
  Dispatch({249, 10});
  EXPECT_FALSE(CharCliPetGet(10, &pet));
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(10), (uint32_t)CHAR_NO_PROFESSION);
}

TEST_F(CharCliPetTest, RankingWeighsTeamsAroundObservedAgent) {
  // Observing 101 gives team 7 its 100. Team 3 gets 0.5 for agent 102 at 1,300 units and 1 for
  // agent 105 at exactly 1,250, so 1.5. Team 5 gets 0.25 for agent 103 at 2,500.
  Player(1, 101, 7, 0, 0);
  Player(2, 102, 3, 1300, 0);
  Player(3, 103, 5, 0, 2500);
  Character(104, CHAR_CLASS_MONSTER_BASE, 5, 10, 10);  // not taking part
  Character(105, CHAR_CLASS_MONSTER_BASE, 3, 0, 1250)->m_status = 0x08;
  Character(106, CHAR_CLASS_MONSTER_BASE, 9, 0, 0)->m_status = 0x40;  // no player's team

  EXPECT_TRUE(Recv(173, {101, 1}));
  EXPECT_EQ(fake.view, (std::vector<std::string>{"controlled 101", "target 101"}));
  // The notice lists teams by falling weight (100, 1.5, 0.25), while the entries checked below
  // stay in token order 3, 5, 7.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_OBSERVER_PARTIES, {7, 3, 5}}}));
  const CharCliObserver *r = Ranking();
  ASSERT_EQ(r->entries.Count(), 3u);
  const std::vector<std::pair<uint32_t, float>> weights = {{3, 1.5f}, {5, 0.25f}, {7, 100}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r->entries[i].teamToken, weights[i].first);
    EXPECT_EQ(r->entries[i].weight, weights[i].second) << weights[i].first;
  }
  EXPECT_EQ(r->flags, (uint32_t)CharCliObserver::FLAG_SCHEDULED);
  EXPECT_EQ(r->scheduledMs, AgentGetTime() + CHAR_OBSERVER_REFRESH_MS);
  EXPECT_TRUE(r->IsLinked());
  EXPECT_EQ(r->GetTargetMs(), r->scheduledMs);

  // The manually chosen target weighs as much as the observed agent.
  fake.notes.clear();
  fake.manualTarget = 103;
  CharCliObserverRefreshParties();
  ASSERT_EQ(fake.notes.size(), 1u);
  // Teams 7 and 5 now both weigh 100 and the sort does not promise an order for equals, so only
  // the last place is checked.
  EXPECT_EQ(fake.notes[0].words[2], 3u);
  EXPECT_EQ(r->entries[1].weight, 100.0f);
}

TEST_F(CharCliPetTest, RankingDistanceRings) {
  struct Case {
    float distance;
    float weight;
  };
  // Each ring includes its outer edge: 1,250 still counts 1 and 2,000 still counts 0.5. Beyond
  // that the weight stays at 0.25 at any distance.
  const Case cases[] = {{0, 1},       {1250, 1},     {1251, 0.5f},
                        {2000, 0.5f}, {2001, 0.25f}, {2500, 0.25f}};
  Player(1, 101, 1, 0, 0);
  Recv(173, {101, 0});
  EXPECT_EQ(fake.view, std::vector<std::string>{"controlled 101"});
  uint32_t player = 2;
  for (const Case &c : cases) {
    // Each player gets its own number as team token, so the sorted entries line up with the cases,
    // one place after the observed agent's team 1.
    Player(player, 100 + player, player, 0, -c.distance);
    ++player;
  }
  CharCliObserverRefreshParties();
  const CharCliObserver *r = Ranking();
  ASSERT_EQ(r->entries.Count(), 7u);
  for (uint32_t i = 0; i < 6; ++i)
    EXPECT_EQ(r->entries[i + 1].weight, cases[i].weight) << cases[i].distance;
}

TEST_F(CharCliPetTest, RankingAroundMarkerOrNothing) {
  CharCliContext *c = CharCliGetContext();
  c->markerTable.SetCount(3);
  c->markerTable.ZeroRange(0, 3);
  // Only slot 2 gets an id. Slots 0 and 1 stay zero, which counts as empty.
  c->markerTable[2].id = 2;
  c->markerTable[2].position = {5000, 0, 0, 0};
  Player(1, 101, 1, 5000, 1000);
  Player(2, 102, 2, 0, 0);

  // The flag of a marker never targets anything.
  EXPECT_TRUE(Recv(174, {2, 1}));
  EXPECT_EQ(fake.view, (std::vector<std::string>{"marker 2", "target 0"}));
  // Agent 101 is 1,000 units from the marker and gives team 1 a weight of 1; agent 102 is 5,000
  // away and gives team 2 only 0.25.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_OBSERVER_PARTIES, {1, 2}}}));
  EXPECT_EQ(Ranking()->agent, 0u);

  // A marker the table does not hold, an empty slot or no marker at all
  // never reaches the agent view, and what is observed stays as it was.
  fake.notes.clear();
  fake.view.clear();
  // 40 lies past the three slots, while 1 and 0 are inside the table but have no id.
  for (uint32_t marker : {40u, 1u, 0u}) {
    EXPECT_TRUE(Recv(174, {marker, 0}));
    EXPECT_EQ(log.Take(), std::vector<std::string>{"CharCliObserveMarker (marker " +
                                                   std::to_string(marker) +
                                                   "): Marker not found"});
  }
  EXPECT_TRUE(fake.view.empty());
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(Ranking()->marker, 2u);

  // A marker that leaves the table while observed gives no point to
  // measure from.
  c->markerTable.SetCount(2);
  CharCliObserverRefreshParties();
  EXPECT_EQ(log.Take(), std::vector<std::string>{
                            "CharCliObserverRefreshParties (marker 2): Marker not found"});
  EXPECT_TRUE(fake.notes.empty());

  // Nothing observed: no notice and no timer.
  CharCliObserverClear(c, false);
  CharCliObserverRefreshParties();
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(Ranking()->flags, 0u);
  EXPECT_FALSE(Ranking()->IsLinked());
  // The team entries are rebuilt from the players before the ranking looks for a point to measure
  // from, so both teams are back although nothing is observed.
  EXPECT_EQ(Ranking()->entries.Count(), 2u);
}

TEST_F(CharCliPetTest, RankingRefreshesEveryFiveSeconds) {
  CAgentTimerQueue &queue = m_agents->world[WORLD_SYNC].timerQueue;
  Player(1, 101, 1, 0, 0);
  Recv(173, {101, 0});
  ASSERT_EQ(fake.notes.size(), 1u);
  // One millisecond short of the interval must not fire; the next one must.
  queue.Advance(CHAR_OBSERVER_REFRESH_MS - 1);
  EXPECT_EQ(fake.notes.size(), 1u);
  queue.Advance(1);
  EXPECT_EQ(fake.notes.size(), 2u);
  EXPECT_EQ(Ranking()->scheduledMs, AgentGetTime() + CHAR_OBSERVER_REFRESH_MS);
  queue.Advance(CHAR_OBSERVER_REFRESH_MS);
  EXPECT_EQ(fake.notes.size(), 3u);

  // Once the observed agent is gone the ranking stops and leaves the queue.
  fake.agents.erase(101);
  // The timer still fires once after the agent is gone, finds no point to measure from and does
  // not schedule itself again.
  queue.Advance(CHAR_OBSERVER_REFRESH_MS);
  EXPECT_EQ(fake.notes.size(), 3u);
  EXPECT_FALSE(Ranking()->IsLinked());
  EXPECT_EQ(Ranking()->flags, 0u);
  queue.Advance(3 * CHAR_OBSERVER_REFRESH_MS);
  EXPECT_EQ(fake.notes.size(), 3u);
}

TEST_F(CharCliPetTest, ResetEmptiesTables) {
  Player(1, 101, 1, 0, 0);
  Recv(179, {10, 5, 0, 0, 1}, {u"birch"});
  Recv(184, {10, 2, 4, 0});
  Recv(173, {101, 0});
  CharCliReset();
  CharCliPet pet;
  EXPECT_FALSE(CharCliPetGet(10, &pet));
  EXPECT_EQ(CharCliAgentGetPrimaryProfession(10), (uint32_t)CHAR_NO_PROFESSION);
  // The reset empties the ranking object but keeps it, so the pointer can be read here.
  const CharCliObserver *r = Ranking();
  EXPECT_FALSE(r->IsLinked());
  EXPECT_EQ(r->entries.Count(), 0u);
  EXPECT_EQ(r->flags | r->scheduledMs | r->agent | r->marker, 0u);
}

}  // namespace
