/*
 * Feeds raw server messages to CharCliChalRecv and checks two results: the state left in the
 * character context and the notices broadcast to the UI. A recording host flattens each notice
 * into plain words while the broadcast is running, so tests can compare whole sequences by value.
 * The fixture installs that host and a fresh property context before each test and undoes both
 * afterwards. Tests send messages through Recv, then read the context's lists and the recorded
 * notes. Since notes pile up over a test, several tests clear them before the part they want to
 * check.
 */
#include "yv/char/cli/ccchal.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/rtl/prop.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// The host entry is a plain function pointer, so its lambda can capture nothing; this pointer is
// how it reaches the running fixture's list.
std::vector<UiNote> *s_notes;

// Payloads are copied into words during the call, because they are reached through pointers that
// need not hold once the broadcast returns. Pointers themselves are not recorded, only what they
// point to or whether they point where they should.
const CharCliChalHost HOST = {
    [](uint32_t message, const void *payload) {
      UiNote note{message, {}};
      switch (message) {
        case UI_MSG_CHAR_CHALLENGE_ADDED:
        case UI_MSG_CHAR_CHALLENGE_DESC:
        case UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER:
        case UI_MSG_CHAR_CHALLENGE_SET_ACTIVE:
        case UI_MSG_CHAR_CHALLENGE_MARKER: {
          // The notice is seven 32-bit members without padding, so it can be read as seven words:
          // id, x, y, plane, word, map, flags. The floats show up as bit patterns, which is why
          // expected values go through FloatBits.
          const auto *words = static_cast<const uint32_t *>(payload);
          note.words.assign(words, words + 7);
          break;
        }
        case UI_MSG_CHAR_CHALLENGE_REMOVED:
          note.words = {*static_cast<const uint32_t *>(payload)};
          break;
        case UI_MSG_CHAR_MAP_MARKER:
          // The marker id travels in the pointer value itself, so it is cast back and not
          // dereferenced.
          note.words = {(uint32_t)(uintptr_t)payload};
          break;
        case UI_MSG_CHAR_QUEST_REWARD_A:
        case UI_MSG_CHAR_MISSION_REWARD: {
          const auto *n = static_cast<const CharCliRewardNotice *>(payload);
          // The second word is 1 when the entries pointer leads to the entry inside the same
          // notice, and 0 otherwise, as for a null pointer with a count of 0.
          note.words = {n->count, n->entries == &n->entry};
          note.words.insert(note.words.end(), n->entry.words, n->entry.words + 4);
          break;
        }
        case UI_MSG_CHAR_QUEST_REWARD_C: {
          const auto *n = static_cast<const CharCliRewardKindNotice *>(payload);
          note.words = {n->count, n->entries == &n->entry, n->kinds[0], n->kinds[1]};
          note.words.insert(note.words.end(), n->entry.words, n->entry.words + 4);
          break;
        }
        case UI_MSG_CHAR_QUEST_REWARD_TEXT: {
          const auto *n = static_cast<const CharCliRewardTextNotice *>(payload);
          note.words = {n->count, n->value};
          // One word per record is enough to tell which records came along and in what order.
          for (uint32_t i = 0; i < n->count; ++i)
            note.words.push_back(n->records[i].words[1]);
          break;
        }
        case UI_MSG_CHAR_MINIMAP_PATH: {
          const auto *n = static_cast<const CharCliMinimapPathNotice *>(payload);
          // Coordinates are signed but the note holds unsigned words, so -1 is recorded as
          // 0xffffffff and expected values need the same cast.
          note.words = {n->owner, n->path, n->count};
          for (uint32_t i = 0; i < n->count; ++i)
            note.words.insert(note.words.end(), {(uint32_t)n->knots[i].x, (uint32_t)n->knots[i].y});
          break;
        }
        case UI_MSG_CHAR_MINIMAP_PING: {
          const auto *n = static_cast<const CharCliMinimapPingNotice *>(payload);
          note.words = {(uint32_t)n->x, (uint32_t)n->y, n->value};
          break;
        }
        case UI_MSG_CHAR_QUEST_INFO_ADDED:
          note.words = {static_cast<const CharCliQuestInfoNotice *>(payload)->id};
          break;
        case UI_MSG_CHAR_QUEST_INFO_DONE:
        case UI_MSG_CHAR_QUEST_INFO_TEXT:
          note.words = {*static_cast<const uint32_t *>(payload)};
          break;
        // A message without a case of its own is still recorded, with no words. Tests that count
        // notes rely on this for the mission bits message, which has no payload.
        default:
          break;
      }
      s_notes->push_back(note);
    },
};

// Holds the recorded notes, the log lines and the context for one test, with helpers to send
// messages and look up the results.
class CharCliChalTest : public testing::Test {
protected:
  void SetUp() override {
    // The recorder and host are in place before the context exists, and the context is made
    // current before a test sends its first message, since the tests read their state back through
    // CharCliGetContext.
    s_notes = &notes;
    CharCliChalSetHost(&HOST);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
  }
  void TearDown() override {
    // The context stops being current before it is destroyed, so nothing can reach it half gone.
    // The note pointer is cleared last, after the recording host is out, because that host writes
    // through it unchecked.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliChalSetHost(nullptr);
    s_notes = nullptr;
  }
  // The counts come from the vector sizes, so a test makes a message short just by passing fewer
  // values. The value array lives only until this returns.
  static bool Recv(uint32_t id, std::vector<uint32_t> values,
                   std::vector<const char16_t *> texts = {}) {
    CharRecvCall call{
        id, "", (uint32_t)values.size(), values.data(), (uint32_t)texts.size(), texts.data()};
    return CharCliChalRecv(&call);
  }
  // A linear search, so it finds an entry even if the sort order is broken. The result points into
  // the context's array and must be looked up again once entries are added or removed; null means
  // the id is not listed.
  static const CharCliChallenge *Challenge(uint32_t id) {
    const TArray<CharCliChallenge> &list = CharCliGetContext()->challengeSortArray;
    for (uint32_t i = 0; i < list.Count(); ++i) {
      if (list[i].id == id)
        return &list[i];
    }
    return nullptr;
  }
  // Ids come back in array order, so comparing them checks the sorting as well as the contents.
  static std::vector<uint32_t> Ids() {
    const TArray<CharCliChallenge> &list = CharCliGetContext()->challengeSortArray;
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < list.Count(); ++i)
      ids.push_back(list[i].id);
    return ids;
  }
  // Message 73 for a challenge at (x, y) on plane 1, map 12.
  static void AddAt(uint32_t id, uint32_t flags, float x = 3.5f, float y = -2.0f) {
    Recv(73, {id, FloatBits(x), FloatBits(y), 1, 12, flags, 9}, {u"alpha", u"beta", u"gamma"});
  }

  std::vector<UiNote> notes;
  LogLines log;
  PropContext *m_context = nullptr;
};

TEST_F(CharCliChalTest, AddAtKeepsTheFlagsOfAKnownChallengeButBroadcastsTheGivenOnes) {
  AddAt(7, 2);
  AddAt(5, 0);
  // Challenge 7 is already listed with flags 2. Sending it again with flags 0 moves its marker and
  // makes it active, but adds no second entry and leaves the stored flags at 2.
  AddAt(7, 0, 1.0f, 4.0f);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{5, 7}));
  const CharCliChallenge *c = Challenge(7);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->flags, 2u);
  EXPECT_EQ(c->marker.x, 1.0f);
  EXPECT_EQ(c->map, 12u);
  EXPECT_EQ(c->word, 9u);
  EXPECT_EQ(CharCliGetContext()->activeChallenge, 7u);
  ASSERT_EQ(notes.size(), 3u);
  // The notice carries the 0 just sent, not the stored 2. Its fifth word is 0 too: the message's
  // last value, 9, goes to the stored challenge and not to the notice.
  EXPECT_EQ(notes[2], (UiNote{UI_MSG_CHAR_CHALLENGE_ADDED,
                              {7, FloatBits(1.0f), FloatBits(4.0f), 1, 0, 12, 0}}));
}

TEST_F(CharCliChalTest, RemoveClearsTheActiveChallengeAndAlwaysBroadcasts) {
  AddAt(4, 0);
  AddAt(8, 0);  // active
  notes.clear();
  Recv(82, {8});
  Recv(82, {99});
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{4}));
  // Challenge 4 is still listed, but it does not take over as the active one. Id 99 was never
  // listed and is broadcast all the same.
  EXPECT_EQ(CharCliGetContext()->activeChallenge, 0u);
  EXPECT_EQ(notes, (std::vector<UiNote>{{UI_MSG_CHAR_CHALLENGE_REMOVED, {8}},
                                        {UI_MSG_CHAR_CHALLENGE_REMOVED, {99}}}));
  // Completion sets the flag bit, then removes.
  Recv(74, {4});
  EXPECT_TRUE(CharCliGetContext()->flagBits.BitTest(4));
  EXPECT_TRUE(Ids().empty());
  // A flag bit past the set's size grows nothing but still removes.
  Recv(74, {0xfffffff0u});
  // The bit index is far beyond CHAR_CHALLENGE_FLAG_BITS_MAX, which is 64 * 32 = 2048, so the set
  // is not extended to reach it and the test reads false.
  EXPECT_FALSE(CharCliGetContext()->flagBits.BitTest(0xfffffff0u));
  EXPECT_EQ(notes.back(), (UiNote{UI_MSG_CHAR_CHALLENGE_REMOVED, {0xfffffff0u}}));
}

TEST_F(CharCliChalTest, DescriptionAndMarkerUpdatesNeedAKnownChallenge) {
  const float inf = std::numeric_limits<float>::infinity();
  Recv(80, {3, 2, 6}, {u"alpha", u"beta", u"gamma"});
  const CharCliChallenge *c = Challenge(3);
  ASSERT_TRUE(c);
  // Message 80 brings no position, so the marker starts at infinity with no map, and the challenge
  // does not become active as one from message 73 does.
  EXPECT_EQ(c->marker.x, inf);
  EXPECT_EQ(c->map, (uint32_t)CHAR_CHALLENGE_NO_MAP);
  EXPECT_EQ(CharCliGetContext()->activeChallenge, 0u);
  // Text before the description: nothing.
  Recv(84, {3}, {u"delta"});
  EXPECT_EQ(c->description2, nullptr);
  Recv(76, {3}, {u"first", u"second"});
  // Message 80 stored flags 2, and filling in the description adds bit 0, giving 3. Message 84 is
  // accepted only from then on.
  EXPECT_EQ(c->flags, 3u);
  Recv(84, {3}, {u"third"});
  EXPECT_EQ(c->description2[0], u't');
  // The active marker only broadcasts for the active challenge.
  Recv(81, {3, FloatBits(1.0f), FloatBits(2.0f), 4, 5});
  // The stored map changes although challenge 3 is not active yet; only the notice is held back.
  // After message 83 makes it active, the next 81 is broadcast too.
  EXPECT_EQ(c->map, 5u);
  Recv(83, {3, FloatBits(1.0f), FloatBits(2.0f), 4, 6});
  Recv(81, {3, FloatBits(1.0f), FloatBits(2.0f), 4, 7});
  Recv(77, {3, FloatBits(1.0f), FloatBits(2.0f), 4, 8});
  EXPECT_EQ(c->flags, 3u);
  std::vector<uint32_t> messages;
  for (const UiNote &n : notes)
    messages.push_back(n.message);
  // Six notices for eight messages: the early 84 and the first 81 send none. The two description
  // notices come from 76 and from the later 84.
  EXPECT_EQ(messages, (std::vector<uint32_t>{
                          UI_MSG_CHAR_CHALLENGE_ADDED, UI_MSG_CHAR_CHALLENGE_DESC,
                          UI_MSG_CHAR_CHALLENGE_DESC, UI_MSG_CHAR_CHALLENGE_SET_ACTIVE,
                          UI_MSG_CHAR_CHALLENGE_ACTIVE_MARKER, UI_MSG_CHAR_CHALLENGE_MARKER}));
  EXPECT_EQ(notes.back(), (UiNote{UI_MSG_CHAR_CHALLENGE_MARKER,
                                  {3, FloatBits(1.0f), FloatBits(2.0f), 4, 0, 8, 3}}));

  // Unknown challenges and a filled flag on 80 are dropped, not asserted.
  notes.clear();
  // Five values and two texts are sent to each id, so these are dropped for the unknown challenge
  // 50 and not for being short.
  for (uint32_t id : {76u, 84u, 77u, 81u, 83u})
    Recv(id, {50, 0, 0, 0, 0}, {u"x", u"y"});
  Recv(80, {51, 1, 0}, {u"x", u"y", u"z"});
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3}));
  // One log line per dropped message: five for challenge 50 and one for message 80 arriving with
  // bit 0 already set.
  EXPECT_EQ(log.Take().size(), 6u);
}

TEST_F(CharCliChalTest, MissionBitFlagsPickThePairAndSetOrClearEachHalf) {
  CBitArray *bits = CharCliGetContext()->missionBits;
  // Set beforehand so that the clearing half of the next message can be seen.
  bits[3].BitSet(9);
  Recv(150, {9, 5});
  // Flags 5 pick sets 2 and 3, setting the bit in 2 and clearing it in 3, while the other pair is
  // left alone. Flags 2 then pick sets 0 and 1, clearing 0 and setting 1.
  EXPECT_TRUE(bits[2].BitTest(9));
  EXPECT_FALSE(bits[3].BitTest(9));
  EXPECT_FALSE(bits[0].BitTest(9));
  Recv(150, {9, 2});
  EXPECT_FALSE(bits[0].BitTest(9));
  EXPECT_TRUE(bits[1].BitTest(9));
  EXPECT_TRUE(bits[2].BitTest(9));
  EXPECT_EQ(notes.size(), 2u);

  // Five lists load in order; one running short loads none of them.
  Recv(149, {1, 0x2, 0, 1, 0x10, 0, 1, 0x1});
  // Each list is a count followed by that many words. Here 0x2 gives bit 1 of set 0, 0x10 bit 4 of
  // set 2 and 0x1 bit 0 of set 4; the two zero counts are empty lists.
  EXPECT_TRUE(bits[0].BitTest(1));
  EXPECT_TRUE(bits[2].BitTest(4));
  EXPECT_TRUE(bits[4].BitTest(0));
  // The last list claims five words and one is left. The first list, 0x4, is whole but must not be
  // loaded either, so bit 2 stays clear, bit 1 survives and no third load is announced.
  Recv(149, {1, 0x4, 0, 0, 0, 5, 1});
  EXPECT_TRUE(bits[0].BitTest(1));
  EXPECT_FALSE(bits[0].BitTest(2));
  EXPECT_EQ(notes.size(), 3u);
}

TEST_F(CharCliChalTest, MarkersAreSetByIdAndAbsentOnesIgnored) {
  TArray<CharCliMarker> &table = CharCliGetContext()->markerTable;
  Recv(141, {3, FloatBits(1.0f), FloatBits(2.0f), 1, 7, 10, 11}, {u"gate"});
  // The id is the index, so id 3 grows the table to four records and those below it are zeroed.
  ASSERT_EQ(table.Count(), 4u);
  EXPECT_EQ(table[1].id, 0u);
  EXPECT_EQ(table[3].kind, 7u);
  Recv(144, {3, 8});
  Recv(145, {3, 12});
  EXPECT_EQ(table[3].kind, 8u);
  EXPECT_EQ(table[3].values[1], 12u);
  Recv(143, {3});
  // Removal drops the name but keeps the slot, so the table still counts four at the end and other
  // markers keep their index.
  EXPECT_EQ(table[3].name, nullptr);
  notes.clear();
  // Past the end, a zeroed record, and the one just removed.
  for (uint32_t marker : {2u, 3u, 40u}) {
    Recv(143, {marker});
    Recv(144, {marker, 1});
    Recv(145, {marker, 1});
  }
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(table.Count(), 4u);
  // An id past the cap grows nothing.
  Recv(141, {CHAR_MAX_MARKER_COUNT, 0, 0, 0, 0, 0, 0}, {u"gate"});
  EXPECT_EQ(table.Count(), 4u);
  EXPECT_TRUE(notes.empty());
}

TEST_F(CharCliChalTest, QuestInfoInsertsOnceAndUpdatesOnlyKnownIds) {
  const TArray<CharCliQuestInfo> &table = CharCliGetContext()->questInfoTable;
  Recv(188, {9, 1}, {u"north"});
  Recv(188, {4, 0}, {u"south"});
  Recv(188, {9, 0}, {u"east"});  // present: nothing
  ASSERT_EQ(table.Count(), 2u);
  // Entries are sorted by id, so 4 comes before the earlier 9. The text of 9 still starts with n
  // because the repeated insert changed nothing.
  EXPECT_EQ(table[0].id, 4u);
  EXPECT_EQ(table[1].text[0], u'n');
  Recv(189, {9});
  Recv(190, {4}, {u"west"});
  Recv(189, {5});
  Recv(190, {5}, {u"west"});
  // Value 1 with CHAR_QUEST_INFO_DONE, which is 2, added gives 3: marking as done keeps the other
  // bits.
  EXPECT_EQ(table[1].value, 3u);
  EXPECT_EQ(table[0].text[0], u'w');
  EXPECT_EQ(notes, (std::vector<UiNote>{{UI_MSG_CHAR_QUEST_INFO_ADDED, {9}},
                                        {UI_MSG_CHAR_QUEST_INFO_ADDED, {4}},
                                        {UI_MSG_CHAR_QUEST_INFO_DONE, {9}},
                                        {UI_MSG_CHAR_QUEST_INFO_TEXT, {4}}}));
}

TEST_F(CharCliChalTest, RewardsCarryAnEntryOnlyWhenTheyHaveOne) {
  // A reward of all zeros is still announced, with a count of 0 and a null entries pointer. For 1,
  // 2, 3 the entry reads 4, 1, 3, 2, so the last two values swap places.
  Recv(78, {0, 0, 0});
  Recv(78, {1, 2, 3});
  Recv(153, {1, 20, 0, 0});
  Recv(153, {2, 21, 0, 0});
  // Message 153 only gathers records; 152 sends those gathered, here 20 and 21, and empties the
  // list, so the second 152 has a count of 0.
  Recv(152, {6}, {u"done"});
  Recv(152, {7}, {u"done"});
  Recv(252, {3, 5, 6});
  // The fourth value, 9, lands in the entry's last word but does not make the count 1. In the next
  // message the fifth value, 8, does, and it lands one word earlier.
  Recv(151, {5, 6, 0, 9, 0});  // only C and E count
  Recv(151, {5, 6, 0, 0, 8});
  EXPECT_TRUE(CharCliGetContext()->missionBitsC.BitTest(3));
  EXPECT_EQ(notes, (std::vector<UiNote>{{UI_MSG_CHAR_QUEST_REWARD_A, {0, 0, 4, 0, 0, 0}},
                                        {UI_MSG_CHAR_QUEST_REWARD_A, {1, 1, 4, 1, 3, 2}},
                                        {UI_MSG_CHAR_QUEST_REWARD_TEXT, {2, 6, 20, 21}},
                                        {UI_MSG_CHAR_QUEST_REWARD_TEXT, {0, 7}},
                                        {UI_MSG_CHAR_MISSION_REWARD, {1, 1, 4, 5, 0, 6}},
                                        {UI_MSG_CHAR_QUEST_REWARD_C, {0, 0, 2, 1, 4, 0, 0, 9}},
                                        {UI_MSG_CHAR_QUEST_REWARD_C, {1, 1, 2, 1, 4, 0, 8, 0}}}));
}

TEST_F(CharCliChalTest, MinimapKnotsUnpackToSignedPairs) {
  // The low half is x and the high half y: 0x00050003 is (3, 5) and 0xfffeffff is (-1, -2). In the
  // ping, 0xfff0 becomes -16 without disturbing the y of 1.
  Recv(146, {2, 8, 2, 0x00050003u, 0xfffeffffu});
  Recv(147, {0x0001fff0u, 9});
  Recv(146, {2, 8, 3, 0, 0});  // the count runs past the knots
  EXPECT_EQ(notes, (std::vector<UiNote>{
                       {UI_MSG_CHAR_MINIMAP_PATH, {2, 8, 2, 3, 5, (uint32_t)-1, (uint32_t)-2}},
                       {UI_MSG_CHAR_MINIMAP_PING, {(uint32_t)-16, 1, 9}}}));
}

}  // namespace
