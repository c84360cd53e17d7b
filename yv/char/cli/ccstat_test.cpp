/*
 * Sends numbered server messages to CharCliStatRecv and checks what comes out: host calls, UI
 * notes, log lines and fields of the character client's context. A table of lambdas serves as the
 * host; the lambdas record into the Fake that s_fake points at, or read and change its maps. A
 * test fills the maps, sends messages and compares the recorded lists, in which order counts. The
 * fixture installs the table and a new property context before a test and removes them after it.
 * State set by one message stays in the context for the next message of the same test.
 */
#include "yv/char/cli/ccstat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "yv/agentview/avapi.h"
#include "yv/agentview/avmannequin.h"
#include "yv/agentview/avmodelfake_test.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Recordings and canned answers of one test. An entry of view is a character tag followed by the
// call's arguments, floats as their bit patterns, so one comparison covers the calls, their
// arguments and the order between different commands.
struct Fake {
  std::vector<UiNote> notes;
  // A key in this map stands for a character object: equipment reads and class overrides fail for
  // agents without one. Assign nine words before using an agent, because the slot indexes the
  // vector directly.
  std::map<uint32_t, std::vector<uint32_t>> equipment;  // agent -> 9 slots
  std::map<uint32_t, uint32_t> types;                   // item -> type byte
  std::map<uint32_t, uint32_t> auras;                   // item -> costume aura
  std::vector<std::vector<uint32_t>> view;              // agent view commands
  uint32_t controlled = 0;
  // Procedures handed to runAfterSequences are only kept here, not run, so a test sees the state
  // before a deferred flush.
  std::vector<void (*)()> after;
  std::vector<uint32_t> requested;
  // Returned for each 3-D sound request; 0 plays the part of a sound that gave no handle.
  uint32_t soundHandle = 0;
};
// The host table holds plain function pointers, so its lambdas cannot capture the test and reach
// its Fake through this pointer. It is set only between SetUp and TearDown.
Fake *s_fake;

// A missing key gives the caller's none value, because 0 is not neutral for every map: an item
// without an entry must yield CHAR_AURA_NONE as its aura but 0 as its type.
uint32_t Lookup(const std::map<uint32_t, uint32_t> &m, uint32_t key, uint32_t none) {
  auto it = m.find(key);
  return it == m.end() ? none : it->second;
}

// The lambdas are matched to the fields of CharCliStatHost by position alone. Several neighbours
// share a signature, such as queueArrivalWait and gadgetAction, so swapping two of them still
// compiles and only shows up as wrong tags in view.
const CharCliStatHost HOST = {
    [](uint32_t message, const void *payload) {
      // How the payload is read depends on the message. Messages without a case, such as the
      // faction maxima, keep an empty word list and their payload is not touched.
      UiNote note{message, {}};
      switch (message) {
        case UI_MSG_CHAR_BUNDLE_TAKEN:
        case UI_MSG_CHAR_PLAYER_TITLE:
        case UI_MSG_CHAR_STAT_VISIBILITY:
        case UI_MSG_CHAR_EFFECT_AGENT:
        case UI_MSG_CHAR_EFFECT_VALUES: {
          const auto *w = static_cast<const uint32_t *>(payload);
          note.words = {w[0], w[1]};
          break;
        }
        case UI_MSG_CHAR_AGENT_SKILL: {
          const auto *w = static_cast<const uint32_t *>(payload);
          note.words = {w[0], w[1], w[2]};
          break;
        }
        case UI_MSG_CHAR_BUNDLE_DROPPED:
        case UI_MSG_CHAR_SKILL_BAR:
        case UI_MSG_CHAR_STAT_CHANGED:
          note.words = {*static_cast<const uint32_t *>(payload)};
          break;
        case UI_MSG_CHAR_SKILL_BAR_RESET:
        case UI_MSG_CHAR_CONTROLLED_LOOK:
        case UI_MSG_CHAR_TITLE_CHANGED:
          // For these messages the value travels in the pointer itself, so it is converted back to
          // a number and must not be dereferenced.
          note.words = {(uint32_t)(uintptr_t)payload};
          break;
      }
      s_fake->notes.push_back(note);
    },
    [](uint32_t agent, uint32_t slot, uint32_t *item) {
      // Uses find, since operator[] would create an entry and so turn an unknown agent into one
      // with a character object.
      auto it = s_fake->equipment.find(agent);
      if (it == s_fake->equipment.end())
        return false;
      *item = it->second[slot];
      return true;
    },
    [](uint32_t agent, uint32_t slot, uint32_t item) { s_fake->equipment[agent][slot] = item; },
    [](uint32_t item) { return Lookup(s_fake->types, item, 0); },
    [](uint32_t, uint32_t item) { return Lookup(s_fake->auras, item, CHAR_AURA_NONE); },
    [](uint32_t aura) { s_fake->view.push_back({'P', aura}); },
    [](uint32_t agent, uint32_t aura, uint32_t on) { s_fake->view.push_back({'A', agent, aura, on}); },
    [](uint32_t agent, uint32_t slot, uint32_t item) {
      s_fake->view.push_back({'E', agent, slot, item});
    },
    [](uint32_t agent, uint32_t slot) { s_fake->view.push_back({'U', agent, slot}); },
    [] { return s_fake->controlled; },
    [](uint32_t agent, int32_t delta) { s_fake->view.push_back({'N', agent, (uint32_t)delta}); },
    [](uint32_t agent, uint32_t kind, int32_t delta) {
      s_fake->view.push_back({'R', agent, kind, (uint32_t)delta});
    },
    [](void (*proc)()) { s_fake->after.push_back(proc); },
    [](uint32_t fileId) { s_fake->requested.push_back(fileId); },
    [](uint32_t agent, float base, float modifier) {
      s_fake->view.push_back({'M', agent, FloatBits(base), FloatBits(modifier)});
    },
    [](uint32_t agent, uint32_t value) { s_fake->view.push_back({'T', agent, value}); },
    [](uint32_t agent, uint32_t primary, uint32_t secondary) {
      s_fake->view.push_back({'S', agent, primary, secondary});
    },
    [](uint32_t agent, uint32_t value) { s_fake->view.push_back({'K', agent, value}); },
    [](uint32_t agent) { s_fake->view.push_back({'C', agent}); },
    [](const CharRecvCall *call) { s_fake->view.push_back({'p', call->messageId}); },
    [](uint32_t agent, uint32_t stat, float a, float b) {
      s_fake->view.push_back({'V', agent, stat, FloatBits(a), FloatBits(b)});
    },
    [](uint32_t agent, uint32_t flags, bool change) {
      // Tag G marks a status change and F a status that is set. The casts are needed because a
      // char chosen at run time would be a narrowing conversion inside the braces.
      s_fake->view.push_back({change ? uint32_t('G') : uint32_t('F'), agent, flags});
    },
    [](uint32_t agent, uint32_t flags) { s_fake->view.push_back({'O', agent, flags}); },
    [](uint32_t agent, uint32_t classId) {
      // Refuses before recording, so an X entry in view proves that the override was accepted.
      if (!s_fake->equipment.count(agent))
        return false;
      s_fake->view.push_back({'X', agent, classId});
      return true;
    },
    [](uint32_t agent, uint32_t classId) { s_fake->view.push_back({'Z', agent, classId}); },
    [](uint32_t agent) { s_fake->view.push_back({'B', agent}); },
    [](uint32_t agent) -> uint32_t { return agent < 10 ? agent : 0; },
    [](uint32_t agent, uint32_t a, uint32_t b) { s_fake->view.push_back({'W', agent, a, b}); },
    [](uint32_t agent, uint32_t a, uint32_t b) { s_fake->view.push_back({'Y', agent, a, b}); },
    [](uint32_t index, uint32_t appearance, uint32_t count, const uint32_t *items,
       const uint32_t *dyes, const uint32_t *dyeFlags) {
      // Copies all CHAR_MANNEQUIN_ITEMS words of each list, whatever count says, so the unused
      // places are compared too: 4 + 3 * 5 = 19 words per call.
      std::vector<uint32_t> call = {'Q', index, appearance, count};
      for (const uint32_t *list : {items, dyes, dyeFlags})
        call.insert(call.end(), list, list + CHAR_MANNEQUIN_ITEMS);
      s_fake->view.push_back(call);
    },
    [](uint32_t index) { s_fake->view.push_back({'q', index}); },
    [](uint32_t index, const float facing[2], const float position[3]) {
      s_fake->view.push_back({'L', index, FloatBits(facing[0]), FloatBits(facing[1]),
                              FloatBits(position[0]), FloatBits(position[1]),
                              FloatBits(position[2])});
    },
    [](const AgentPoint &point, uint32_t effect, uint32_t value, uint32_t a, uint32_t b) {
      // The plane is recorded as an integer here, while gadgetFire below records it as float bits
      // because it arrives in point[2].
      s_fake->view.push_back({'e', FloatBits(point.x), FloatBits(point.y), (uint32_t)point.plane,
                              point.reserved, effect, value, a, b});
    },
    [](uint32_t agent, const AgentPoint &point, float flightTime, uint32_t a, uint32_t b) {
      s_fake->view.push_back({'J', agent, FloatBits(point.x), FloatBits(point.y),
                              (uint32_t)point.plane, FloatBits(flightTime), a, b});
    },
    [](uint32_t agent, const float point[3], uint32_t flightTime, uint32_t a, uint32_t b) {
      s_fake->view.push_back({'g', agent, FloatBits(point[0]), FloatBits(point[1]),
                              FloatBits(point[2]), flightTime, a, b});
    },
    [](uint32_t agent, uint32_t fileId) { s_fake->view.push_back({'l', agent, fileId}); },
    [](uint32_t fileId, const AgentPoint &point) {
      s_fake->view.push_back({'s', fileId, FloatBits(point.x), FloatBits(point.y),
                              (uint32_t)point.plane});
      return s_fake->soundHandle;
    },
    [](uint32_t pref, uint32_t value) { s_fake->view.push_back({'v', pref, value}); },
    [](uint32_t pref, uint32_t word) { s_fake->view.push_back({'f', pref, word}); },
};

// GoogleTest builds a new fixture object for each test, so recordings and maps start empty without
// any clearing in SetUp.
class CharCliStatTest : public testing::Test {
protected:
  void SetUp() override {
    s_fake = &fake;
    CharCliStatSetHost(&HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    // Fetched last, once the new property context is the current one, so that c belongs to this
    // test.
    c = CharCliGetContext();
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    // The fake host goes before s_fake is cleared, because its lambdas dereference that pointer.
    CharCliStatSetHost(nullptr);
    s_fake = nullptr;
  }
  // Builds the message around the two parameter vectors, which live until the call returns. Floats
  // have to be passed as FloatBits, since a message carries only 32-bit words and strings. The
  // result tells whether the message was taken, not whether its contents were accepted.
  static bool Recv(uint32_t id, std::vector<uint32_t> values,
                   std::vector<const char16_t *> texts = {}) {
    const CharRecvCall call = {id,           "test",         (uint32_t)values.size(),
                               values.data(), (uint32_t)texts.size(), texts.data()};
    return CharCliStatRecv(&call);
  }

  Fake fake;
  // Take hands over the lines logged since the previous Take, so each count covers just the
  // stretch before it.
  LogLines log;
  PropContext *m_context = nullptr;
  CharCliContext *c = nullptr;
};

// Lies outside the range below 10 in which the fake host reports an agent's kind, so this agent's
// kind is 0; tests that depend on the kind use small ids instead.
constexpr uint32_t AGENT = 40;

TEST_F(CharCliStatTest, BundleInFirstSlotIsAnnounced) {
  fake.equipment[AGENT].assign(9, 0);
  fake.types = {{500, CHAR_ITEM_TYPE_BUNDLE}, {600, 2}, {601, 3}};
  // The steps build on each other: the old item of a step is the one the step before left in the
  // slot. So 600 over the bundle 500 announces a drop, and 601 over 600 announces nothing.
  struct {
    uint32_t item;
    std::vector<UiNote> notes;
  } steps[] = {
      {500, {{UI_MSG_CHAR_BUNDLE_TAKEN, {AGENT, 500}}}},
      {500, {}},  // unchanged
      {600, {{UI_MSG_CHAR_BUNDLE_DROPPED, {AGENT}}}},
      {601, {}},  // non-bundle over non-bundle
      {500, {{UI_MSG_CHAR_BUNDLE_TAKEN, {AGENT, 500}}}},
      {0, {{UI_MSG_CHAR_BUNDLE_DROPPED, {AGENT}}}},
  };
  for (const auto &s : steps) {
    SCOPED_TRACE(s.item);
    fake.notes.clear();
    EXPECT_TRUE(Recv(111, {AGENT, 0, s.item}));
    EXPECT_EQ(fake.notes, s.notes);
    EXPECT_EQ(fake.equipment[AGENT][0], s.item);
  }
  // A bundle in another slot is just an item.
  fake.notes.clear();
  // Only slot 0 announces bundles; the same item 500 in slot 1 must raise no note.
  Recv(111, {AGENT, 1, 500});
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliStatTest, SlotsMapToViewSlotsWithCostumeAuras) {
  fake.equipment[AGENT].assign(9, 0);
  fake.auras = {{700, 12}, {701, CHAR_AURA_NONE}, {702, 13}};
  // Message 110 carries the agent and then all nine slots in order; a 0 empties its slot and shows
  // up as an unequip.
  Recv(110, {AGENT, 1, 0, 3, 4, 5, 6, 7, 700, 0});
  using V = std::vector<std::vector<uint32_t>>;
  // Slots 3 to 6 are reordered on the way to the view: 3 goes to 5, 4 to 3, 5 to 6 and 6 to 4, the
  // others keep their number. Item 4 in slot 3 is therefore worn in view slot 5. For a costume the
  // aura is preloaded and switched on before the equip is queued.
  EXPECT_EQ(fake.view, (V{{'E', AGENT, 0, 1},
                          {'U', AGENT, 1},
                          {'E', AGENT, 2, 3},
                          {'E', AGENT, 5, 4},
                          {'E', AGENT, 3, 5},
                          {'E', AGENT, 6, 6},
                          {'E', AGENT, 4, 7},
                          {'P', 12},
                          {'A', AGENT, 12, 1},
                          {'E', AGENT, 7, 700},
                          {'U', AGENT, 8}}));
  // A costume whose set has no aura takes the old aura off and adds none.
  fake.view.clear();
  Recv(111, {AGENT, 7, 701});
  EXPECT_EQ(fake.view, (V{{'A', AGENT, 12, 0}, {'E', AGENT, 7, 701}}));
  fake.view.clear();
  // The hat slot was empty before, so there is no old aura to switch off, and the body costume's
  // aura is left alone.
  Recv(111, {AGENT, 8, 702});
  EXPECT_EQ(fake.view, (V{{'P', 13}, {'A', AGENT, 13, 1}, {'E', AGENT, 8, 702}}));
  EXPECT_TRUE(log.Take().empty());
}

// Each rejected message logs one line and leaves both the stored slots and the view as they were.
// Slot 8 is the last valid one, and message 110 needs ten words where three arrive here.
TEST_F(CharCliStatTest, BadEquipmentMessagesAreDropped) {
  fake.equipment[AGENT].assign(9, 0);
  Recv(111, {AGENT, 9, 5});     // slot beyond 8
  Recv(111, {AGENT + 1, 0, 5}); // no character object
  Recv(110, {AGENT, 1, 2});     // short
  EXPECT_TRUE(fake.view.empty());
  EXPECT_EQ(fake.equipment[AGENT], std::vector<uint32_t>(9, 0));
  EXPECT_EQ(log.Take().size(), 3u);
}

// Message 234 replaces the whole set of statistics. A note, carrying the statistic's index, is
// raised only where the old value was not 0 and differs from the new one.
TEST_F(CharCliStatTest, StatsBroadcastOnlyRealChanges) {
  std::vector<uint32_t> values(CHAR_STATS);
  for (uint32_t i = 0; i < CHAR_STATS; ++i)
    values[i] = 10 + i;
  Recv(234, values);  // every current word was 0: silent
  EXPECT_TRUE(fake.notes.empty());
  Recv(234, values);  // unchanged: silent
  EXPECT_TRUE(fake.notes.empty());
  // Statistic 3 goes from 13 to 99 and statistic 7 from 17 to 0. Falling to 0 is announced, while
  // rising from 0 is not.
  values[3] = 99;
  values[7] = 0;
  Recv(234, values);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_STAT_CHANGED, {3}},
                                            {UI_MSG_CHAR_STAT_CHANGED, {7}}}));
  fake.notes.clear();
  values[7] = 5;  // from 0 again: silent
  Recv(234, values);
  EXPECT_TRUE(fake.notes.empty());
  // A full set writes the pending and the current word alike, unlike a delta, which is checked on
  // the pending word below.
  EXPECT_EQ(c->stat[3].pending, 99u);
  EXPECT_EQ(c->stat[3].current, 99u);
}

TEST_F(CharCliStatTest, StatDeltaShowsOnControlledAgentAndFlushesOnce) {
  fake.controlled = AGENT;
  // Statistic 0 shows a plain number, 1, 3, 5 and 11 a result text, and 9 nothing. The text kind
  // does not follow the statistic's number: 5 has kind 3 and 11 has kind 2.
  struct {
    uint32_t stat;
    int32_t delta;
    std::vector<uint32_t> shown;
  } cases[] = {
      {0, 5, {'N', AGENT, 5}},       {1, 2, {'R', AGENT, 0, 2}}, {3, 2, {'R', AGENT, 1, 2}},
      {5, 2, {'R', AGENT, 3, 2}},    {11, 2, {'R', AGENT, 2, 2}}, {9, 1, {}},
      {0, -4, {}},  // a loss shows no number
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.stat);
    fake.view.clear();
    // Read anew for each case because statistic 0 occurs twice: it goes from 0 to 5 and then, with
    // -4, to 1. The delta is added as an unsigned word, where wrapping gives the same result as a
    // signed sum.
    const uint32_t before = c->stat[k.stat].pending;
    Recv(239, {k.stat, (uint32_t)k.delta});
    EXPECT_EQ(c->stat[k.stat].pending, before + (uint32_t)k.delta);
    if (k.shown.empty())
      EXPECT_TRUE(fake.view.empty());
    else
      EXPECT_EQ(fake.view, (std::vector<std::vector<uint32_t>>{k.shown}));
  }
  ASSERT_EQ(fake.after.size(), 1u);  // one flush for the whole run
  EXPECT_EQ(c->pendingStat, 1u);

  // CHAR_STATS is one past the last index, so this delta is dropped with a log line.
  Recv(239, {CHAR_STATS, 1});
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(CharCliStatTest, VisibilityAndFactionMaxima) {
  c->statVisibility = 0x6;
  // The message carries the new bits and then the mask of bits to replace: 0x6 without 0x3 leaves
  // 0x4, and adding 0x1 gives 0x5. The note puts the mask first and the complete result second.
  Recv(240, {0x1, 0x3});
  EXPECT_EQ(c->statVisibility, 0x5u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_STAT_VISIBILITY, {0x3, 0x5}}}));
  fake.notes.clear();
  // Messages 235 to 238 fill factionMax 0 to 3 and raise consecutive UI messages, so the fourth is
  // 0x10000067 + 3 = 0x1000006a.
  for (uint32_t i = 0; i < 4; ++i)
    Recv(235 + i, {100 + i});
  EXPECT_EQ(c->factionMax[0], 100u);
  EXPECT_EQ(c->factionMax[3], 103u);
  ASSERT_EQ(fake.notes.size(), 4u);
  EXPECT_EQ(fake.notes[3].message, 0x1000006au);
}

TEST_F(CharCliStatTest, TitlesGrowWithinTheirCaps) {
  // The first word is the title's id, followed by its eight words, with name and description as
  // strings. Id 2 grows the empty table to three entries, leaving 0 and 1 blank with a null name.
  EXPECT_TRUE(Recv(247, {2, 1, 2, 3, 4, 5, 6, 7, 8}, {u"alpha", u"beta"}));
  ASSERT_EQ(c->titleTable.Count(), 3u);
  EXPECT_EQ(c->titleTable[0].name, nullptr);
  EXPECT_EQ(std::u16string(c->titleTable[2].description), u"beta");
  // Message 246 replaces only the title's words[1], which was 2 from the message above.
  Recv(246, {2, 77});
  EXPECT_EQ(c->titleTable[2].words[1], 77u);
  Recv(247, {1, 1, 2, 3, 4, 5, 6, 7, 8}, {u"gamma", u""});
  fake.notes.clear();
  Recv(246, {1, 55});  // no description
  Recv(246, {9, 55});  // beyond the table
  // Both updates are ignored: words[1] keeps the 2 that came with the title. They also log
  // nothing, since the single line counted further down comes from another message.
  EXPECT_EQ(c->titleTable[1].words[1], 2u);
  EXPECT_TRUE(fake.notes.empty());

  // The first word is the tier and the third its rank. Tier 4 grows the table to five entries,
  // with blank ones below it.
  Recv(244, {4, 6, 7}, {u"delta"});
  ASSERT_EQ(c->titleTierTable.Count(), 5u);
  EXPECT_EQ(c->titleTierTable[4].rank, 7u);
  EXPECT_EQ(std::u16string(c->titleTierTable[4].name), u"delta");
  // Tiers the server never named, or named with no coded string, format as
  // no title.
  const char16_t coded[] = {261, 0};
  Recv(244, {1, 0, 3}, {coded});
  EXPECT_EQ(std::u16string(CharCliTitleTierFormat(1, 1, false)), coded);
  for (bool withRank : {false, true}) {
    // Tier 2 is a gap left by growing the table, 4 holds text that is not coded, and 5 is one past
    // the end.
    for (uint32_t tier : {2u, 4u, 5u}) {
      SCOPED_TRACE(tier);
      EXPECT_EQ(CharCliTitleTierFormat(tier, 1, withRank), nullptr);
    }
  }
  EXPECT_EQ(log.Take().size(), 1u);  // "delta" is no coded string

  Recv(245, {3, 2});
  EXPECT_EQ(CharCliPlayerGetTitle(3), 2u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_PLAYER_TITLE, {3, 2}}));
  EXPECT_TRUE(log.Take().empty());

  // Ids past the caps grow nothing.
  Recv(247, {CHAR_MAX_TITLE_COUNT, 1, 2, 3, 4, 5, 6, 7, 8}, {u"a", u"b"});
  // The caps are counts, so an id equal to the cap is already the first one out of range.
  Recv(244, {CHAR_MAX_TITLE_TIER_COUNT, 1, 2}, {u"a"});
  Recv(245, {CHAR_MAX_PLAYER_COUNT, 1});
  EXPECT_EQ(c->titleTable.Count(), 3u);
  EXPECT_EQ(c->titleTierTable.Count(), 5u);
  EXPECT_EQ(log.Take().size(), 3u);
}

// Requests go out in the order in which ids first arrive, 30, 10, 20, while the table of requested
// ids is ordered by id. Repeats add to neither.
TEST_F(CharCliStatTest, FilesAreRequestedOnceAndKeptSorted) {
  for (uint32_t id : {30u, 10u, 30u, 20u, 10u})
    Recv(106, {id});
  EXPECT_EQ(fake.requested, (std::vector<uint32_t>{30, 10, 20}));
  ASSERT_EQ(c->requestedFileIds.Count(), 3u);
  EXPECT_EQ(c->requestedFileIds[0], 10u);
  EXPECT_EQ(c->requestedFileIds[2], 30u);
}

TEST_F(CharCliStatTest, EffectAgentsShareTheLatestValue) {
  Recv(148, {5, 1});
  Recv(148, {6, 2});
  Recv(148, {5, 3});
  // Each message adds an entry, even for an agent already listed, and also updates that agent's
  // older entries: the first entry for agent 5 goes from 1 to 3, while agent 6 keeps its 2.
  ASSERT_EQ(c->effectAgents.Count(), 3u);
  EXPECT_EQ(c->effectAgents[0].value, 3u);
  EXPECT_EQ(c->effectAgents[1].value, 2u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_EFFECT_AGENT, {5, 3}}));

  // The message carries B first and A second, the reverse of the order in the UI note's payload.
  Recv(253, {8, 9});
  EXPECT_EQ(c->effectValueB, 8u);
  EXPECT_EQ(c->effectValueA, 9u);
}

TEST_F(CharCliStatTest, AgentViewForwards) {
  fake.controlled = AGENT;
  Recv(54, {7, FloatBits(1.5f), FloatBits(-2.0f)});
  Recv(72, {7, 3});
  // The first word says whose mark it is and must be the controlled agent; the second is the agent
  // that receives the mark. Only those last two words are passed on.
  Recv(92, {AGENT, 8, 1});
  Recv(92, {7, 9, 1});  // not our agent's mark
  Recv(167, {7, 2, 4});
  // Agent 0 gets no command. Agents 7 and AGENT both have their composite reapplied, but only
  // AGENT, being the controlled one, also raises a note.
  Recv(191, {0});
  Recv(191, {7});
  Recv(191, {AGENT});
  using V = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(fake.view, (V{{'M', 7, FloatBits(1.5f), FloatBits(-2.0f)},
                          {'T', 7, 3},
                          {'K', 8, 1},
                          {'S', 7, 2, 4},
                          {'C', 7},
                          {'C', AGENT}}));
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_CONTROLLED_LOOK, {AGENT}}}));

  // Pools and status: the pools first, then the view, then the object.
  fake.view.clear();
  Recv(158, {7, FloatBits(0.5f), FloatBits(2.0f)});
  Recv(241, {7, 0x10});
  Recv(242, {7, 0x20});
  // Message 158 always concerns statistic 0 here, and 241 and 242 differ only in whether the view
  // is told of a set or a change. All three messages reach the pools before anything else.
  EXPECT_EQ(fake.view, (V{{'p', 158},
                          {'V', 7, 0, FloatBits(0.5f), FloatBits(2.0f)},
                          {'p', 241},
                          {'F', 7, 0x10},
                          {'O', 7, 0x10},
                          {'p', 242},
                          {'G', 7, 0x20},
                          {'O', 7, 0x20}}));
}

TEST_F(CharCliStatTest, ClassOverrideScalesOrRebuilds) {
  fake.equipment[AGENT].assign(9, 0);
  Recv(175, {AGENT, 3});
  Recv(175, {AGENT, 0});
  Recv(175, {AGENT + 1, 3});                         // no character object
  Recv(175, {AGENT, CHAR_MAX_MONSTER_CLASS_COUNT});  // class out of range
  using V = std::vector<std::vector<uint32_t>>;
  // Class 3 is passed on as 0x20000003, but 0 stays 0 and clears the override. A set class needs a
  // new scale, a cleared one a rebuilt composite, and either follows only if the override was
  // accepted. The class range is checked before the host is asked, so the last message leaves no
  // entry.
  EXPECT_EQ(fake.view, (V{{'X', AGENT, 0x20000003},
                          {'Z', AGENT, 0x20000003},
                          {'X', AGENT, 0},
                          {'B', AGENT}}));
  EXPECT_EQ(log.Take().size(), 2u);
}

// Characters queue the wait and gadgets run an action with the same two words. An item, or agent
// 50 whose kind is 0, gets neither.
TEST_F(CharCliStatTest, ArrivalWaitGoesByAgentKind) {
  // The fake engine: an agent below 10 has that number as its kind.
  for (uint32_t agent : {(uint32_t)YV_AGENTDEF_CHAR, (uint32_t)YV_AGENTDEF_GADGET,
                         (uint32_t)YV_AGENTDEF_ITEM, 50u})
    Recv(168, {agent, 4, 5});
  using V = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(fake.view, (V{{'W', YV_AGENTDEF_CHAR, 4, 5}, {'Y', YV_AGENTDEF_GADGET, 4, 5}}));
}

// Agent 0 and ids past the agent arrays name no agent: nothing reaches the
// view, the character objects or the tables.
TEST_F(CharCliStatTest, MessagesForNoAgentAreDropped) {
  fake.controlled = AGENT;
  // Agent 0 is given equipment on purpose, so the fake host would accept it; the messages must be
  // refused because of the id itself.
  fake.equipment[0].assign(9, 0);
  const uint32_t one = FloatBits(1.0f);
  // The messages have their full number of words, so that the agent is the only reason to drop
  // them. In message 92 the sender is the controlled agent and the marked agent is the missing
  // one.
  const struct {
    uint32_t id;
    std::vector<uint32_t> values;
  } cases[] = {
      {54, {0, one, one}},
      {72, {0, 3}},
      {92, {AGENT, 0, 1}},
      {109, {0, 1, 2}},
      {110, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {111, {0, 0, 5}},
      {148, {0, 1}},
      {148, {CHAR_MAX_AGENT_ID + 1, 1}},
      {158, {0, one, one}},
      {167, {0, 2, 4}},
      {168, {0, 4, 5}},
      {165, {0, 0, 0, 0, 0, one, 1, 2}},
      {170, {0, 5}},
      {175, {0, 3}},
      {241, {0, 0x10}},
      {242, {CHAR_MAX_AGENT_ID + 1, 0x10}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.id);
    // A dropped message still counts as taken, so the result is true. The empty view also shows
    // that the pools, which record there, were not told.
    EXPECT_TRUE(Recv(k.id, k.values));
    EXPECT_TRUE(fake.view.empty());
    EXPECT_TRUE(fake.notes.empty());
    EXPECT_EQ(log.Take().size(), 1u);
  }
  EXPECT_EQ(fake.equipment[0], std::vector<uint32_t>(9, 0));
  EXPECT_EQ(c->effectAgents.Count(), 0u);
}

TEST_F(CharCliStatTest, MannequinsArePlacedDressedAndReleased) {
  const float x = 1.5f, y = -2.0f, z = 3.25f;
  // The message has the position before the facing, while the host takes the facing first, hence
  // the different order in the expected call.
  Recv(137, {2, FloatBits(x), FloatBits(y), FloatBits(z), FloatBits(0.0f), FloatBits(1.0f)});
  // After index, appearance and count come three lists of five words each: items, dyes and dye
  // flags. The lists keep their full length when fewer items are used, so the dyes always start at
  // the ninth word.
  Recv(135, {2, 77, 2, 11, 12, 0, 0, 0, 21, 22, 0, 0, 0, 1, 3, 0, 0, 0});
  Recv(136, {2});
  using V = std::vector<std::vector<uint32_t>>;
  EXPECT_EQ(fake.view,
            (V{{'L', 2, FloatBits(0.0f), FloatBits(1.0f), FloatBits(x), FloatBits(y), FloatBits(z)},
               {'Q', 2, 77, 2, 11, 12, 0, 0, 0, 21, 22, 0, 0, 0, 1, 3, 0, 0, 0},
               {'q', 2}}));
  EXPECT_TRUE(log.Take().empty());

  // Indexes past the agent view's mannequins, and more items than the
  // message carries, are dropped.
  fake.view.clear();
  // AV_MANNEQUINS is the first invalid index. The last message has a valid index but claims six
  // items where the lists hold five.
  Recv(137, {AV_MANNEQUINS, 0, 0, 0, 0, 0});
  Recv(135, {AV_MANNEQUINS, 77, 1, 11, 0, 0, 0, 0, 21, 0, 0, 0, 0, 1, 0, 0, 0, 0});
  Recv(136, {255});
  Recv(135, {3, 77, CHAR_MANNEQUIN_ITEMS + 1, 11, 12, 13, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(fake.view.empty());
  EXPECT_EQ(log.Take().size(), 4u);
}

// Runs message 135 through the character client's own services rather than the fake host, to check
// that item, dye and flags of the same position stay together over the whole path.
TEST_F(CharCliStatTest, MannequinItemsKeepTheirOwnDyeFlags) {
  // From the message through the agent view to the composite: only the
  // composite and its model are stand-ins.
  static std::vector<std::vector<uint32_t>> worn;
  // The vector is static so that lambdas without captures can reach it, which also means that it
  // outlives a test run and must be emptied first.
  worn.clear();
  AvFake models;
  AvMannequinServices sv = {};
  sv.createPlayer = [](uint32_t, const float *, HModel *model) {
    *model = AvFake::H(AvFake::Get().NewModel());
    return (HHandle)(uintptr_t)1;
  };
  sv.setItem = [](HHandle, uint32_t item, uint32_t dye, uint32_t flags) {
    worn.push_back({item, dye, flags});
  };
  sv.requestFiles = [](uint32_t, const uint32_t *) {};
  sv.release = [](HHandle) {};
  const AvMannequinServices *prev = AvMannequinSetServices(&sv);
  CharCliStatSetHost(&CharCliStatDefaultHost());
  Recv(135, {2, 77, 3, 11, 12, 13, 0, 0, 21, 22, 23, 0, 0, 0x10, 0x20, 0x30, 0, 0});
  // Shut down while the fake services are still installed, so that whatever is released goes to
  // them; the handle 1 they gave out is no real object.
  AvMannequinShutdown();
  AvMannequinSetServices(prev);
  // Only the three used places arrive, each as a triple taken across the lists: item 11 with dye
  // 21 and flags 0x10.
  EXPECT_EQ(worn, (std::vector<std::vector<uint32_t>>{{11, 21, 0x10}, {12, 22, 0x20},
                                                      {13, 23, 0x30}}));
}

TEST_F(CharCliStatTest, PointEffectsProjectilesAndSounds) {
  const uint32_t x = FloatBits(10.0f), y = FloatBits(-4.5f), flight = FloatBits(0.75f);
  Recv(162, {x, y, 2, 0, 9, 300, 4, 5});
  // The fake engine: an agent below 10 has that number as its kind.
  for (uint32_t agent : {(uint32_t)YV_AGENTDEF_CHAR, (uint32_t)YV_AGENTDEF_GADGET,
                         (uint32_t)YV_AGENTDEF_ITEM, 50u})
    Recv(165, {agent, x, y, 3, 0, flight, 6, 7});
  Recv(170, {AGENT, 0x10203});
  using V = std::vector<std::vector<uint32_t>>;
  // A character gets a projectile with the plane as the integer 3, a gadget a shot with the plane
  // as the float 3.0 in its point and the flight time as an unconverted word. The item gets
  // neither and, unlike agent 50, is not logged.
  EXPECT_EQ(fake.view, (V{{'e', x, y, 2, 0, 9, 300, 4, 5},
                          {'J', YV_AGENTDEF_CHAR, x, y, 3, flight, 6, 7},
                          {'g', YV_AGENTDEF_GADGET, x, y, FloatBits(3.0f), flight, 6, 7},
                          {'l', AGENT, 0x10203}}));
  EXPECT_EQ(log.Take().size(), 1u);  // the agent the engine does not know

  // A sound's handle is kept with the map's ambient sounds; no handle, no
  // entry.
  fake.view.clear();
  fake.soundHandle = 41;
  Recv(169, {x, y, 1, 0, 500});
  fake.soundHandle = 0;
  Recv(169, {x, y, 1, 0, 501});
  // Both sounds are requested from the host; only the one that returned a handle, 41, is stored.
  EXPECT_EQ(fake.view, (V{{'s', 500, x, y, 1}, {'s', 501, x, y, 1}}));
  ASSERT_EQ(c->ambientSounds.Count(), 1u);
  EXPECT_EQ(c->ambientSounds[0], 41u);

  // File id 0 names no file.
  fake.view.clear();
  Recv(169, {x, y, 1, 0, 0});
  Recv(170, {AGENT, 0});
  EXPECT_TRUE(fake.view.empty());
  EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(CharCliStatTest, AgentSkillQueryAndSkillBarReset) {
  // The query is answered from the client's own unlock bits, whichever agent is named. The message
  // has the agent before the skill, the note the skill before the agent.
  c->skillUnlockedBits.BitSet(37);
  Recv(130, {AGENT, 37});
  Recv(130, {AGENT, 38});
  Recv(130, {AGENT, 0xFFFF});  // past the bits: not unlocked
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_AGENT_SKILL, {37, AGENT, 1}},
                                            {UI_MSG_CHAR_AGENT_SKILL, {38, AGENT, 0}},
                                            {UI_MSG_CHAR_AGENT_SKILL, {0xFFFF, AGENT, 0}}}));
  fake.notes.clear();
  Recv(224, {AGENT, 6});
  using V = std::vector<std::vector<uint32_t>>;
  // The value 6 goes into the first preference, the second returns to its fixed 20, and the five
  // flags are all set to 1. The numbers are written out so that a changed constant makes the test
  // fail.
  EXPECT_EQ(fake.view, (V{{'v', 34, 6},
                          {'v', 35, 20},
                          {'f', 73, 1},
                          {'f', 74, 1},
                          {'f', 75, 1},
                          {'f', 76, 1},
                          {'f', 77, 1}}));
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_BAR_RESET, {6}},
                                            {UI_MSG_CHAR_SKILL_BAR, {AGENT}}}));
}

// False tells the caller that the message belongs to another receiver, in contrast to a malformed
// message of its own, which is logged and taken.
TEST_F(CharCliStatTest, OtherMessagesAreLeft) {
  EXPECT_FALSE(Recv(155, {1, 2, 3}));
  EXPECT_FALSE(Recv(248, {1}));
}

}  // namespace
