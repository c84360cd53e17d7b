/*
 * Checks the requests by what leaves the client. The fixture replaces the send procedure and the
 * world host with recorders, so each test calls a request and then compares the captured message
 * records and UI broadcasts, both kept in globals that are emptied before each test. The map kind
 * is a global as well, which lets a test switch it between calls. Tables of cases cover the
 * requests that only forward and those guarded by map kind, while separate tests cover argument
 * limits and challenges.
 */
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/cchero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {

// A copy of one outgoing record, read as little-endian 32-bit words. Word counts from the start of
// the record, so Word(0) is the id and Word(1) the first argument. Neither reader checks the
// length, so tests first assert that a message was sent.
struct Sent {
  std::vector<uint8_t> record;
  uint32_t Id() const { return ByteGetLe32(record.data()); }
  uint32_t Word(uint32_t index) const { return ByteGetLe32(record.data() + 4 * index); }
};
// Global because the send procedure and the host entries are plain function pointers and cannot
// carry a reference to the fixture.
std::vector<Sent> g_sent;

struct Broadcast {
  uint32_t msg;
  std::vector<uint32_t> payload;
};
std::vector<Broadcast> g_broadcasts;
uint32_t g_mapKind;

void Capture(uint32_t bytes, const void *record) {
  const uint8_t *p = (const uint8_t *)record;
  // Copies the bytes, so the test can read them after the builder has returned.
  g_sent.push_back({std::vector<uint8_t>(p, p + bytes)});
}

// Lambdas without captures convert to the function pointers the host needs. Their order must match
// the members of CharCliWorldHost.
const CharCliWorldHost s_host = {
    [] { return g_mapKind; },
    [](float rect[4]) {
      rect[0] = rect[1] = 0;
      rect[2] = rect[3] = 1000;
    },
    [](uint32_t, uint32_t) { return false; },
    [](uint32_t) { return 0u; },
    [](uint32_t msg, const uint32_t *payload, uint32_t words) {
      // A broadcast without payload passes null and 0 words, which makes an empty range and so an
      // empty vector.
      g_broadcasts.push_back({msg, std::vector<uint32_t>(payload, payload + words)});
    },
    [](uint32_t) { return 0u; },
    [](const char16_t *, uint32_t) {},
};

class CharReqTest : public ::testing::Test {
protected:
  // The prop context is created and made current before c is fetched, so c leads to the same state
  // the requests under test read and change.
  void SetUp() override {
    g_sent.clear();
    g_broadcasts.clear();
    g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
    m_prevSend = CharCliSetSendProc(Capture);
    m_prevHost = CharCliSetWorldHost(&s_host);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    c = CharCliGetContext();
  }
  void TearDown() override {
    // Unset before it is destroyed, so that the current context never points to a destroyed one.
    // The earlier host and send procedure are then put back for whatever runs next.
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliSetWorldHost(m_prevHost);
    CharCliSetSendProc(m_prevSend);
  }
  std::vector<uint32_t> SentIds() {
    std::vector<uint32_t> ids;
    for (const Sent &s : g_sent)
      ids.push_back(s.Id());
    return ids;
  }

  PropContext *m_context = nullptr;
  CharMsgSendProc m_prevSend = nullptr;
  const CharCliWorldHost *m_prevHost = nullptr;
  CharCliContext *c = nullptr;
};

// Requests that only some map kinds allow: sent there, else nothing goes
// out and those with a result return the map kind.
TEST_F(CharReqTest, MapKindGuards) {
  const CharCliPosition point = {1, 2, 3, 0};
  // One request with the single map kind that lets it through. Requests without a result are
  // wrapped with the comma operator to yield 0, so all cases share one signature.
  struct Case {
    const char *name;
    uint32_t allowedKind;
    uint32_t message;
    bool returnsKind;
    std::function<uint32_t()> call;
  };
  const Case cases[] = {
      {"hero flag move", CHAR_MAP_KIND_EXPLORABLE, 25, false,
       [&] { return CharCliHeroFlagMove(40, point), 0u; }},
      {"hero flag all", CHAR_MAP_KIND_EXPLORABLE, 26, false,
       [&] { return CharCliHeroFlagAll(point), 0u; }},
      {"use item slot", CHAR_MAP_KIND_EXPLORABLE, 43, true, [] { return CharCliUseItemSlot(77); }},
      {"use item slot ex", CHAR_MAP_KIND_EXPLORABLE, 43, false,
       [] { return CharCliUseItemSlotEx(77, 4), 0u; }},
      {"hero add", CHAR_MAP_KIND_OUTPOST, 29, true, [] { return CharCliHeroAddToParty(37); }},
      {"hero kick", CHAR_MAP_KIND_OUTPOST, 30, true, [] { return CharCliHeroKickFromParty(38); }},
  };
  for (const Case &k : cases) {
    // Every request is tried in all three kinds: the allowed one must send exactly one message and
    // return 0, the other two must send nothing.
    for (uint32_t kind : {CHAR_MAP_KIND_OUTPOST, CHAR_MAP_KIND_EXPLORABLE, CHAR_MAP_KIND_NONE}) {
      SCOPED_TRACE(testing::Message() << k.name << ", map kind " << kind);
      g_mapKind = kind;
      g_sent.clear();
      uint32_t result = k.call();
      if (kind == k.allowedKind) {
        EXPECT_EQ(SentIds(), std::vector<uint32_t>{k.message});
        EXPECT_EQ(result, 0u);
      } else {
        EXPECT_TRUE(g_sent.empty());
        // A refused request without a result shows the 0 of its wrapper.
        EXPECT_EQ(result, k.returnsKind ? kind : 0u);
      }
    }
  }
}

TEST_F(CharReqTest, HeroAddInAnExplorableMapIsRefused) {
  g_mapKind = CHAR_MAP_KIND_EXPLORABLE;
  // The 1 is the explorable map kind itself, handed back as the refusal code.
  EXPECT_EQ(CharCliHeroAddToParty(3), 1u);
  EXPECT_TRUE(g_sent.empty());
  g_mapKind = CHAR_MAP_KIND_OUTPOST;
  EXPECT_EQ(CharCliHeroAddToParty(3), 0u);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Word(1), 3u);
}

TEST_F(CharReqTest, UseItemSlotCarriesOne) {
  EXPECT_EQ(CharCliUseItemSlot(77), 0u);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Word(1), 77u);
  // The fixed second argument that CharCliUseItemSlot adds after the item.
  EXPECT_EQ(g_sent[0].Word(2), 1u);
}

TEST_F(CharReqTest, ArgumentLimitsAssert) {
  // Each death statement runs in a child process, and the text is a regular expression matched
  // against its error output, which is why the parentheses further down are escaped.
  EXPECT_DEATH(CharCliAgentSetAiMode(5, CHAR_AI_MODES), "mode < CHAR_AI_MODES");
  EXPECT_DEATH(CharCliHeroToggleSkill(5, 8), "hotKey < CHAR_SKILL_HOTKEYS");
  EXPECT_DEATH(CharCliVote(u"Ash", CHAR_VOTES), "vote < CHAR_VOTES");
  // The limits differ by one: 38 is too high for adding, while kicking accepts 38 and fails at 39.
  EXPECT_DEATH(CharCliHeroAddToParty(38), "hero < HEROES");
  EXPECT_DEATH(CharCliHeroAddToParty(0), "hero != HERO_UNUSED");
  EXPECT_DEATH(CharCliHeroKickFromParty(39), "hero <= HEROES");
  // The challenge array is empty in this test, so any id is unknown.
  EXPECT_DEATH(CharCliChallengeAbandon(4), "context->challengeSortArray.Find\\(challenge\\)");
  EXPECT_DEATH(CharCliChallengeRequestDescription(4),
               "context->challengeSortArray.Find\\(challenge\\)");
  EXPECT_TRUE(g_sent.empty());
}

// The requests without a guard go out as their message at once.
TEST_F(CharReqTest, PlainRequestsSendTheirMessage) {
  struct Case {
    uint32_t message;
    std::function<void()> call;
  };
  // Where a request asserts a limit, some cases use the highest value allowed: hot key 7 and vote
  // 5.
  const Case cases[] = {
      {20, [] { CharCliAgentSetAiMode(5, 2); }},
      {21, [] { CharCliHeroSetTarget(5, 0); }},
      {22, [] { CharCliHeroDropBundle(5); }},
      {24, [] { CharCliHeroToggleSkill(5, 7); }},
      {31, [] { CharCliObserveSelect(2); }},
      {32, [] { CharCliEffectDrop(1, 2); }},
      {33, [] { CharCliEffectDropOnAgent(5, 2); }},
      {34, [] { CharCliCallTarget(1, 5); }},
      {35, [] { CharCliSkillMonitorRequest(5, 1); }},
      {36, [] { CharCliWeaponSetSwap(5, 1, 2); }},
      {42, [] { CharCliDrawMinimapPath(1, 0, nullptr); }},
      {46, [] { CharCliSendCommand46(1); }},
      {47, [] { CharCliItemEquip(9); }},
      {48, [] { CharCliHeroItemEquip(5, 9); }},
      {49, [] { CharCliWeaponSetSelect(2); }},
      {64, [] { CharCliSetSecondaryProfession(5, 3); }},
      {65, [] { CharCliChangeTarget(5); }},
      {66, [] { CharCliMapTravel(3); }},
      {67, [] { CharCliSendCommand67(3); }},
      {78, [] { CharCliItemUnequip(1, 2, 3); }},
      {79, [] { CharCliHeroItemUnequip(5, 1, 2, 3); }},
      {84, [] { CharCliRequestHairstyle(0x1234); }},
      {86, [] { CharCliSetEquipmentVisibility(1, 2); }},
      {87, [] { CharCliSetDisplayedTitle(4); }},
      {88, [] { CharCliHideTitle(); }},
      {89, [] { CharCliSkillCaptureCancel(); }},
      {90, [] { CharCliSkillCapture(12); }},
      {95, [] { CharCliCharCreateRequest(1, 2); }},
      {191, [] { CharCliVote(u"Ash", 5); }},
  };
  for (const Case &k : cases) {
    // Emptied for each case, so the comparison also fails when a request sends more than one
    // message.
    g_sent.clear();
    k.call();
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{k.message});
  }
}

TEST_F(CharReqTest, ChallengeActiveTellsUiAndServer) {
  CharCliChallenge plain = {};
  plain.id = 7;
  // Infinity in both coordinates marks a challenge without a position.
  plain.marker = {INFINITY, INFINITY, 0, 0};
  plain.map = CHAR_CHALLENGE_NO_MAP;
  CharCliChallenge marked = plain;
  marked.id = 9;
  // Only y is finite, which checks that one finite coordinate is enough for a position.
  marked.marker = {INFINITY, 2.5f, 1, 6};
  marked.map = 12;
  marked.flags = CHAR_CHALLENGE_FLAG_POSITION;
  c->challengeSortArray.Add(plain);
  c->challengeSortArray.Add(marked);

  // With a position: the UI hears where, the server that there is one.
  CharCliChallengeSetActive(9);
  EXPECT_EQ(c->activeChallenge, 9u);
  ASSERT_EQ(g_broadcasts.size(), 1u);
  // The expected payload holds the floats' bit patterns, so they are copied in the same way as in
  // the request.
  uint32_t inf, y;
  float f = INFINITY, g = 2.5f;
  memcpy(&inf, &f, 4);
  memcpy(&y, &g, 4);
  EXPECT_EQ(g_broadcasts[0].msg, UI_MSG_CHAR_CHALLENGE_ACTIVE);
  EXPECT_EQ(g_broadcasts[0].payload,
            (std::vector<uint32_t>{9, inf, y, 1, 6, 12, CHAR_CHALLENGE_FLAG_POSITION}));
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Id(), 19u);
  EXPECT_EQ(g_sent[0].Word(1), 9u);
  // 0 tells the server that there is a marker; the challenge without one sends 1 below.
  EXPECT_EQ(g_sent[0].Word(2), 0u);

  // Without one the UI hears nothing and the server gets the flag.
  g_sent.clear();
  g_broadcasts.clear();
  CharCliChallengeSetActive(7);
  EXPECT_TRUE(g_broadcasts.empty());
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].Word(2), 1u);

  g_sent.clear();
  CharCliChallengeClearActive();
  EXPECT_EQ(c->activeChallenge, 0xFFFFFFFFu);
  ASSERT_EQ(g_broadcasts.size(), 1u);
  EXPECT_EQ(g_broadcasts[0].msg, UI_MSG_CHAR_CHALLENGE_CLEARED);
  // Clearing sends its own message, 18, rather than message 19 with an empty id.
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{18});

  g_sent.clear();
  // Both ids were added above, so the asserts on known challenges pass, and the messages come out
  // in call order.
  CharCliChallengeAbandon(7);
  CharCliChallengeRequestDescription(9);
  EXPECT_EQ(SentIds(), (std::vector<uint32_t>{16, 17}));
}

}  // namespace
