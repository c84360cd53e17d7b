/*
 * Drives the skill bar code with no server and no UI: a fixture installs a fake host, services and
 * send procedure, and each test calls the server-side entry points or the player's API and
 * compares what came out. Three outputs are checked: UI notices flattened to words, sent messages
 * split into words, and logged lines. The fake also owns the clock, the map kind and the queue of
 * deferred callbacks, so a test moves time or runs a callback by hand. The later tests build raw
 * records and send them through the character dispatcher, which covers decoding as well as state.
 */
#include "yv/char/cli/ccskill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "yv/char/cli/ccbuff.h"
#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"
#include "yv/const/const.h"

namespace {

constexpr uint32_t AGENT = 40;
constexpr uint32_t PLAYER_AGENT = 41;
constexpr uint32_t PLAYER_ID = 3;

struct Fake {
  std::vector<UiNote> notes;
  std::vector<std::vector<uint32_t>> sent;  // message id, then the record's words
  uint32_t now = 1000;
  uint32_t mapKind = CHAR_MAP_KIND_OUTPOST;
  std::vector<void (*)()> queued;
  std::vector<uint32_t> preloaded;
  std::map<uint32_t, ConstSkill> skills;  // rows the tests give; others are empty
};
// The host's entries are plain function pointers and can capture nothing, so they reach the
// running test's Fake through this pointer. It is valid only between SetUp and TearDown.
Fake *s_fake;

// Copies the payload's fields out at once instead of keeping the pointer, so notes can be compared
// after the broadcast has returned. Floats are stored as bit patterns, which makes the comparison
// exact. A message without a case, such as UI_MSG_CHAR_SKILL_UNLOCKED, keeps an empty word list.
UiNote Note(uint32_t message, const void *payload) {
  UiNote note{message, {}};
  switch (message) {
    case UI_MSG_CHAR_SKILL_BAR:
    case UI_MSG_CHAR_SKILL_CHARGE:
      note.words = {static_cast<const CharCliSkillAgentNotice *>(payload)->agent};
      break;
    case UI_MSG_CHAR_SKILL_CHARGE_GAIN: {
      const auto *n = static_cast<const CharCliSkillChargeGainNotice *>(payload);
      note.words = {n->agent, FloatBits(n->amount)};
      break;
    }
    case UI_MSG_CHAR_SKILL_DISABLED: {
      const auto *n = static_cast<const CharCliSkillDisabledNotice *>(payload);
      note.words = {n->agent, n->hotKey, n->on};
      break;
    }
    case UI_MSG_CHAR_SKILL_PENDING:
    case UI_MSG_CHAR_SKILL_ACTIVE: {
      const auto *n = static_cast<const CharCliSkillUseNotice *>(payload);
      note.words = {n->agent, n->skill, n->copy, n->on};
      break;
    }
    case UI_MSG_CHAR_SKILL_RECHARGE: {
      const auto *n = static_cast<const CharCliSkillRechargeNotice *>(payload);
      note.words = {n->agent, n->skill, n->copy, FloatBits(n->value), FloatBits(n->seconds)};
      break;
    }
    case UI_MSG_CHAR_SKILL_COPIES: {
      const auto *n = static_cast<const CharCliSkillCopiesNotice *>(payload);
      // The signed fields are stored as uint32_t, so -1 is expected as 0xFFFFFFFF.
      note.words = {n->skill, (uint32_t)n->lastCopy, (uint32_t)n->minusOne};
      break;
    }
    case UI_MSG_CHAR_SKILL_LOCKED: {
      const auto *n = static_cast<const CharCliSkillLockedNotice *>(payload);
      note.words = {n->skill, n->copy};
      break;
    }
    case UI_MSG_CHAR_SKILL_REPLACED:
      // Here the skill id itself travels in the pointer argument, so it is cast and must not be
      // dereferenced.
      note.words = {(uint32_t)(uintptr_t)payload};
      break;
  }
  return note;
}

// The entries are matched to CharCliSkillHost by position, so a field added or moved there has to
// be added or moved here too.
const CharCliSkillHost HOST = {
    [](uint32_t message, const void *payload) { s_fake->notes.push_back(Note(message, payload)); },
    [] { return s_fake->now; },
    [] { return s_fake->mapKind; },
    [](void (*callback)()) { s_fake->queued.push_back(callback); },
    [](uint32_t fileId) { s_fake->preloaded.push_back(fileId); },
    [](uint32_t id) -> const ConstSkill * {
      // Ids without a row get this shared row, rebuilt on every call, and never null. Its effects
      // are set to SKILL_EFFECT_NONE because a zeroed effect would read as effect 0, not as none.
      // Rows that a test creates through fake.skills[id] do not get this treatment and must fill
      // in their own effects.
      static ConstSkill empty;
      empty = {};
      for (uint32_t &effect : empty.effects)
        effect = SKILL_EFFECT_NONE;
      auto it = s_fake->skills.find(id);
      return it != s_fake->skills.end() ? &it->second : &empty;
    },
};

const CharCliServices SERVICES = {[] { return PLAYER_ID; }, [](uint32_t, uint32_t) {},
                                  [](uint32_t) {}, [] { return (uint32_t)CHAR_MAP_KIND_NONE; }};

// Splits a record into little-endian words, so word 0 is the message id. The loop takes whole
// words only: a 10-byte record would give two words and lose its last two bytes.
void Capture(uint32_t bytes, const void *record) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i + 4 <= bytes; i += 4)
    words.push_back(ByteGetLe32((const uint8_t *)record + i));
  s_fake->sent.push_back(words);
}

class CharCliSkillTest : public testing::Test {
protected:
  // s_fake is set before the host goes in, since the host's functions read it. The player's agent
  // is entered last, once services and context are in place; it is what lets the code tell
  // PLAYER_AGENT's own uses from those of AGENT.
  void SetUp() override {
    s_fake = &fake;
    CharCliSkillSetHost(&HOST);
    m_prevSend = CharCliSetSendProc(Capture);
    m_prevServices = CharCliSetServices(&SERVICES);
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    CharCliPlayerGet(PLAYER_ID)->agent = PLAYER_AGENT;
  }
  // The context is destroyed while the services, the host and s_fake are still installed, so
  // anything its destruction calls still finds them. It stops being the current context first,
  // which leaves no dangling current pointer.
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
    CharCliSetServices(m_prevServices);
    CharCliSetSendProc(m_prevSend);
    CharCliSkillSetHost(nullptr);
    s_fake = nullptr;
  }
  // A bar from the server with the skills in the first slots, copy 0.
  static void Bar(uint32_t agent, std::vector<uint32_t> skills) {
    // Every slot gets copy 0, even when a skill is repeated. Tests that need other copies write
    // them into the slots afterwards.
    std::vector<uint32_t> copies(skills.size(), 0);
    SkillBarServerLoad(agent, (uint32_t)skills.size(), skills.data(), copies.data(), true);
  }
  // Searches the client's own array and returns null when the agent has no bar, which the tests
  // also use to prove that a bar was removed or never made.
  static HotKeyState *State(uint32_t agent) {
    TArray<HotKeyState *> &states = CharCliGetContext()->hotKeyStates;
    for (uint32_t i = 0; i < states.Count(); ++i) {
      if (states[i]->agent == agent)
        return states[i];
    }
    return nullptr;
  }
  // The agent must have a bar, as the result of State is not checked. The reference points into
  // the live state, so it goes stale once the bar is freed.
  static CharCliSkillSlot &Slot(uint32_t agent, uint32_t hotKey) { return State(agent)->hotKey[hotKey]; }
  // Leaves the queued callbacks, the preloaded files, the clock and the log as they are; later
  // counts of queued callbacks and log lines rely on that.
  void Clear() {
    fake.notes.clear();
    fake.sent.clear();
  }

  Fake fake;
  LogLines log;
  PropContext *m_context = nullptr;
  CharMsgSendProc m_prevSend = nullptr;
  const CharCliServices *m_prevServices = nullptr;
};

TEST_F(CharCliSkillTest, PlayerLoadsAndEditsTheBar) {
  Bar(AGENT, {});
  // Every slot starts disabled so that the check for a zero mask below shows the load enabling
  // them.
  State(AGENT)->disabledMask = 0xff;
  Clear();
  const uint32_t skills[] = {7, 9, 7, 7};
  EXPECT_EQ(CharCliSkillBarLoad(AGENT, 4, skills), 0u);
  // The load numbers repeated skills by how many earlier slots hold the same one: in 7, 9, 7, 7
  // the three sevens become copies 0, 1 and 2, and 9 is copy 0.
  const uint32_t copies[] = {0, 0, 1, 2};
  for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
    SCOPED_TRACE(i);
    uint32_t skill, copy;
    CharCliSkillBarGetSlot(AGENT, i, &skill, &copy);
    EXPECT_EQ(skill, i < 4 ? skills[i] : 0u);
    EXPECT_EQ(copy, i < 4 ? copies[i] : 0u);
  }
  EXPECT_EQ(State(AGENT)->disabledMask, 0u);
  // The message carries the count, here 4, and then always eight skill words, with zeros for the
  // unused slots.
  EXPECT_EQ(fake.sent, (std::vector<std::vector<uint32_t>>{
                           {CHAR_CLI_SKILL_BAR_LOAD, AGENT, 4, 7, 9, 7, 7, 0, 0, 0, 0}}));
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_BAR, {AGENT}}}));

  // One slot: the slot starts afresh and is enabled.
  Slot(AGENT, 5).charge = 30;
  State(AGENT)->disabledMask = 1u << 5;
  Clear();
  EXPECT_EQ(CharCliSkillBarSetSlot(AGENT, 5, 12, 1), 0u);
  EXPECT_EQ(fake.sent, (std::vector<std::vector<uint32_t>>{{CHAR_CLI_SKILL_BAR_SET_SLOT, AGENT, 5, 12, 1}}));
  EXPECT_EQ(Slot(AGENT, 5).charge, 0u);
  EXPECT_EQ(Slot(AGENT, 5).skill, 12u);
  EXPECT_FALSE(CharCliSkillBarIsSlotDisabled(AGENT, 5));

  // Outside an outpost the player edits nothing, unless the client is
  // synthetic; an agent without a bar is no error.
  fake.mapKind = CHAR_MAP_KIND_EXPLORABLE;
  Clear();
  EXPECT_EQ(CharCliSkillBarSetSlot(AGENT, 5, 13, 0), CHAR_MAP_KIND_EXPLORABLE);
  EXPECT_EQ(CharCliSkillBarLoad(AGENT, 4, skills), CHAR_MAP_KIND_EXPLORABLE);
  // The map is still explorable, yet the result is 0 and not the map kind: a missing bar decides
  // the result before the map does.
  EXPECT_EQ(CharCliSkillBarSetSlot(AGENT + 1, 5, 13, 0), 0u);
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(Slot(AGENT, 5).skill, 12u);
  CharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
  EXPECT_EQ(CharCliSkillBarSetSlot(AGENT, 5, 13, 0), 0u);
  EXPECT_EQ(Slot(AGENT, 5).skill, 13u);
}

TEST_F(CharCliSkillTest, SwapNamesTheEmptySlot) {
  // When one slot is empty, the message names the filled skill with its copy and then the empty
  // slot's number, whichever argument came first: (3, 1) sends skill 9 copy 1 to slot 3. Two
  // filled slots send both skill and copy pairs. Two empty ones send nothing, yet the bar notice
  // still goes out and the disabled bits still trade places.
  struct Case {
    uint32_t hotKey1, hotKey2;
    std::vector<std::vector<uint32_t>> sent;
  };
  // Slots 0 (skill 7), 1 (skill 9 copy 1) filled, 2 and 3 empty.
  const Case cases[] = {
      {0, 2, {{CHAR_CLI_SKILL_BAR_MOVE, AGENT, 7, 0, 2}}},
      {3, 1, {{CHAR_CLI_SKILL_BAR_MOVE, AGENT, 9, 1, 3}}},
      {0, 1, {{CHAR_CLI_SKILL_BAR_SWAP, AGENT, 7, 0, 9, 1}}},
      {2, 3, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.hotKey1 << " with " << c.hotKey2);
    Bar(AGENT, {7, 9});
    Slot(AGENT, 1).copy = 1;
    Slot(AGENT, 0).charge = 11;
    State(AGENT)->disabledMask = 1u << c.hotKey1;
    // These are copies, not references, because the swap rewrites the slots they are compared
    // with.
    const CharCliSkillSlot slot1 = Slot(AGENT, c.hotKey1), slot2 = Slot(AGENT, c.hotKey2);
    Clear();
    CharCliSkillBarSwap(AGENT, c.hotKey1, c.hotKey2);
    EXPECT_EQ(fake.sent, c.sent);
    // A slot is five uint32_t with no padding, so memcmp compares it whole; charge and recharge
    // must move along with the skill.
    EXPECT_EQ(memcmp(&Slot(AGENT, c.hotKey1), &slot2, sizeof slot2), 0);
    EXPECT_EQ(memcmp(&Slot(AGENT, c.hotKey2), &slot1, sizeof slot1), 0);
    // The disabled bit follows the slot's content: for (2, 3) the mask goes from 0x04 to 0x08.
    EXPECT_EQ(State(AGENT)->disabledMask, 1u << c.hotKey2);
    EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_BAR, {AGENT}}}));
  }
}

TEST_F(CharCliSkillTest, ChargeSpentTakesFromTheOthers) {
  Bar(AGENT, {7, 8, 9, 10});
  const uint32_t before[] = {50, 30, 20, 0};
  for (uint32_t i = 0; i < 4; ++i)
    Slot(AGENT, i).charge = Slot(AGENT, i).chargeShown = before[i];
  Slot(AGENT, 6).charge = 40;  // an empty slot keeps what it has
  Clear();
  SkillChargeSpent(AGENT, 7, 0);
  // The spent skill drops from 50 to 0. The others lose CHAR_SKILL_CHARGE_SPENT_TAKE, stopping at
  // 0 instead of wrapping: 30 - 25 is 5, while 20 and 0 both end at 0.
  const uint32_t after[] = {0, 5, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slot(AGENT, i).charge, after[i]);
    // The query reads the shown charge, so spending must update both fields at once, unlike a
    // gain, which shows later.
    EXPECT_EQ(CharCliSkillBarGetAdrenaline(AGENT, i), after[i]);
  }
  EXPECT_EQ(Slot(AGENT, 6).charge, 40u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_CHARGE, {AGENT}}}));

  SkillChargeSet(AGENT, 9, 0, 77);
  EXPECT_EQ(CharCliSkillBarGetAdrenaline(AGENT, 2), 77u);
  SkillChargeReset(AGENT);
  EXPECT_EQ(CharCliSkillBarGetAdrenaline(AGENT, 2), 0u);

  // Skill 0 names no slot: the server's message is dropped.
  Slot(AGENT, 1).charge = 60;
  Clear();
  // Empty slots hold skill 0 copy 0, so without the refusal this call would match one of them and
  // take charge from the filled slots.
  SkillChargeSpent(AGENT, 0, 0);
  SkillChargeSet(AGENT, 0, 0, 5);
  EXPECT_EQ(Slot(AGENT, 1).charge, 60u);
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(CharCliSkillTest, ChargeGainShowsAfterTheQueuedActions) {
  fake.skills[7].adrenaline = 100;
  fake.skills[8].adrenaline = 50;
  fake.skills[9].adrenaline = 0;
  Bar(AGENT, {7, 8, 9});
  Slot(AGENT, 0).charge = Slot(AGENT, 0).chargeShown = 90;
  Slot(AGENT, 1).rechargeEnd = 5000;  // recharging: gains nothing
  Clear();
  // Slot 0 would reach 115 but stops at its skill's 100. Slot 1 has room for 50 but is recharging,
  // and slot 2's skill takes no adrenaline, so both stay at 0.
  SkillChargeGain(AGENT, 25);
  EXPECT_EQ(Slot(AGENT, 0).charge, 100u);
  EXPECT_EQ(Slot(AGENT, 1).charge, 0u);
  EXPECT_EQ(Slot(AGENT, 2).charge, 0u);
  // The real charge is already 100 while the query still gives 90, because the shown value waits
  // for the queued callback.
  EXPECT_EQ(CharCliSkillBarGetAdrenaline(AGENT, 0), 90u);
  // The notice carries the amount the server gave, 25, not the 10 that slot 0 could take.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_CHARGE_GAIN, {AGENT, FloatBits(25.0f)}}}));
  ASSERT_EQ(fake.queued.size(), 1u);
  // The callback takes no arguments; the agents waiting for it are held in
  // skillAdrenalineUpdateArray, which must be empty once it has run.
  fake.queued[0]();
  EXPECT_EQ(CharCliSkillBarGetAdrenaline(AGENT, 0), 100u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_SKILL_CHARGE, {AGENT}}));
  EXPECT_EQ(CharCliGetContext()->skillAdrenalineUpdateArray.Count(), 0u);

  // Full already: nothing changes, nothing is queued.
  Clear();
  SkillChargeGain(AGENT, 25);
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(fake.queued.size(), 1u);

  // A reset between the gain and its callback leaves the callback nothing.
  Slot(AGENT, 1).rechargeEnd = 0;
  // With its recharge over, slot 1 can take these 10, so something changes and a second callback
  // is queued although slot 0 is full.
  SkillChargeGain(AGENT, 10);
  ASSERT_EQ(fake.queued.size(), 2u);
  CharCliReset();
  // The reset has freed the bar this callback was queued for, so it must cope with finding no
  // state.
  fake.queued[1]();
  EXPECT_EQ(CharCliGetContext()->hotKeyStates.Count(), 0u);
}

TEST_F(CharCliSkillTest, RechargeWaitsForTheServer) {
  Bar(AGENT, {7, 8, 9});
  Slot(AGENT, 0).charge = Slot(AGENT, 0).chargeShown = 12;
  Clear();
  // The clock stands at 1000, so the end is 3000 and 2000 ms remain. Starting a recharge also
  // empties the slot's charge, here 12.
  SkillRecharge(AGENT, 7, 0, 2);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 0), 2000u);
  EXPECT_EQ(Slot(AGENT, 0).charge, 0u);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{
                            {UI_MSG_CHAR_SKILL_CHARGE, {PLAYER_AGENT}},
                            {UI_MSG_CHAR_SKILL_RECHARGE, {AGENT, 7, 0, FloatBits(2.0f), FloatBits(2.0f)}}}));
  fake.now = 2999;
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 0), 1u);
  fake.now = 3500;
  // The end passed 500 ms ago, but the slot reports 1 instead of 0 until SkillRechargeReady
  // arrives. Code that treats 0 as usable therefore never runs ahead of the server.
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 0), 1u);
  SkillRechargeReady(AGENT, 7, 0);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 0), 0u);

  // Across the clock's wrap.
  fake.now = 0xFFFFF000;
  // The end comes from the seconds, 10, while the value, 3, only travels on in the notice. The sum
  // wraps past 2^32 to 5904, which is numerically below the current clock.
  SkillRechargeFloat(AGENT, 8, 0, 3, 10.0f);
  EXPECT_EQ(Slot(AGENT, 1).rechargeEnd, 0xFFFFF000u + 10000u);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 10000u);
  EXPECT_EQ(fake.notes.back(),
            (UiNote{UI_MSG_CHAR_SKILL_RECHARGE, {AGENT, 8, 0, FloatBits(3.0f), FloatBits(10.0f)}}));
  fake.now = 0xFFFFF000 + 6000;
  // The clock has wrapped to 1904 and the end is 5904, so 4000 ms remain. Comparing end and clock
  // directly would have failed before the wrap; their difference modulo 2^32 holds throughout.
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 4000u);
  fake.now = 0xFFFFF000 + 10001;
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 1u);

  // An end that lands on 0 moves on; no time is ready at once; never.
  fake.now = 0xFFFFFFFF - 999;
  // The clock is 1000 ms short of the wrap, so one second lands exactly on 0. As 0 means ready,
  // the end is stored as 1.
  SkillRecharge(AGENT, 8, 0, 1);
  EXPECT_EQ(Slot(AGENT, 1).rechargeEnd, 1u);
  SkillRechargeFloat(AGENT, 8, 0, 0, 0.0f);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 0u);
  SkillRechargeFloat(AGENT, 8, 0, 0, 2.5f);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 2500u);
  // Converting NaN to an integer is undefined in C++, so it has to be caught before the
  // conversion; the slot counts as ready.
  SkillRechargeFloat(AGENT, 8, 0, 0, NAN);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 0u);
  SkillRechargeNever(AGENT, 9, 0);
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 2), 2147483647u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_SKILL_RECHARGE,
                                       {AGENT, 9, 0, FloatBits(INFINITY), FloatBits(INFINITY)}}));
}

TEST_F(CharCliSkillTest, PendingUsesCountReleases) {
  Bar(AGENT, {7, 8});
  Clear();
  SkillPendingAdd(AGENT, 8, 0);
  SkillPendingAdd(AGENT, 8, 0);
  EXPECT_TRUE(CharCliSkillBarIsSlotPending(AGENT, 1));
  EXPECT_FALSE(CharCliSkillBarIsSlotPending(AGENT, 0));
  SkillPendingRelease(AGENT, 8, 0);
  EXPECT_TRUE(CharCliSkillBarIsSlotPending(AGENT, 1));
  // Two adds and one release produce a single notice. Notices go out only when the count leaves 0
  // or returns to it.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_PENDING, {AGENT, 8, 0, 1}}}));
  SkillPendingRelease(AGENT, 8, 0);
  EXPECT_FALSE(CharCliSkillBarIsSlotPending(AGENT, 1));
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_SKILL_PENDING, {AGENT, 8, 0, 0}}));
  SkillPendingRelease(AGENT, 8, 0);
  EXPECT_EQ(log.Take(), std::vector<std::string>{"Pending skill 8 copy 0 not found"});

  // The server's adds of the player's own uses are not counted again.
  Bar(PLAYER_AGENT, {7});
  // The by-value vector lives until the lambda returns, which keeps the data pointer in the call
  // valid while it is handled.
  auto recv = [](uint32_t id, std::vector<uint32_t> values) {
    CharRecvCall call{id, "", (uint32_t)values.size(), values.data(), 0, nullptr};
    return CharCliSkillRecv(&call);
  };
  // The message is consumed, hence true, but adds nothing for the player's own agent. For another
  // agent 229 adds a use and 228 releases it.
  EXPECT_TRUE(recv(229, {PLAYER_AGENT, 7, 0}));
  EXPECT_FALSE(CharCliSkillBarIsSlotPending(PLAYER_AGENT, 0));
  EXPECT_TRUE(recv(229, {AGENT, 7, 0}));
  EXPECT_TRUE(recv(228, {AGENT, 7, 0}));
  EXPECT_FALSE(CharCliSkillBarIsSlotPending(AGENT, 0));
}

TEST_F(CharCliSkillTest, ActiveAndDisabledSlots) {
  Bar(AGENT, {7, 8, 9});
  Clear();
  SkillSetActive(AGENT, 8, 0);
  SkillSetActive(AGENT, 9, 0);
  SkillSetActive(AGENT, 9, 0);  // already active
  SkillSetActive(AGENT, 5, 0);  // on no slot
  EXPECT_TRUE(CharCliSkillBarIsSlotActive(AGENT, 2));
  SkillClearActive(AGENT);
  SkillClearActive(AGENT);
  EXPECT_FALSE(CharCliSkillBarIsSlotActive(AGENT, 2));
  // Activating 9 first announces 8 as off, so at most one slot is active at a time. Repeating 9,
  // naming skill 5 and clearing twice add no notices, and skill 5 leaves 9 active.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_ACTIVE, {AGENT, 8, 0, 1}},
                                             {UI_MSG_CHAR_SKILL_ACTIVE, {AGENT, 8, 0, 0}},
                                             {UI_MSG_CHAR_SKILL_ACTIVE, {AGENT, 9, 0, 1}},
                                             {UI_MSG_CHAR_SKILL_ACTIVE, {AGENT, 9, 0, 0}}}));

  SkillBarSetDisabledMask(AGENT, 0x05);
  Clear();
  // Only bits that differ are announced: 0x05 to 0x06 changes bits 0 and 1, while bit 2 stays set
  // and stays silent.
  SkillBarSetDisabledMask(AGENT, 0x06);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_DISABLED, {AGENT, 0, 0}},
                                             {UI_MSG_CHAR_SKILL_DISABLED, {AGENT, 1, 1}}}));
  SkillBarSetDisabledBit(AGENT, 7, true);
  EXPECT_TRUE(CharCliSkillBarIsSlotDisabled(AGENT, 7));
  // A slot past the bar from the server is dropped.
  Clear();
  SkillBarSetDisabledBit(AGENT, 9, true);
  SkillBarServerSetSlot(AGENT, 8, 7, 0);
  EXPECT_TRUE(fake.notes.empty());
  EXPECT_EQ(log.Take().size(), 2u);
  EXPECT_EQ(State(AGENT)->disabledMask, 0x86u);
}

TEST_F(CharCliSkillTest, ServerLoadKeepsWhatStays) {
  uint32_t skills[] = {7, 8};
  uint32_t copies[] = {0, 0};
  SkillBarServerLoad(AGENT, 2, skills, copies, false);  // no bar, no create
  EXPECT_EQ(State(AGENT), nullptr);
  fake.skills[8].effects[0] = 5;
  fake.skills[8].effects[1] = SKILL_EFFECT_NONE;
  for (uint32_t i = 2; i < SKILL_EFFECTS; ++i)
    fake.skills[8].effects[i] = SKILL_EFFECT_NONE;
  fake.mapKind = CHAR_MAP_KIND_EXPLORABLE;
  SkillBarServerLoad(AGENT, 2, skills, copies, true);
  // Skill 8's first effect is the only one that is not SKILL_EFFECT_NONE, as skill 7 uses the
  // fake's empty row, so exactly one model is preloaded.
  EXPECT_EQ(fake.preloaded, std::vector<uint32_t>{ConstEffectGet(5)->fileId});
  Slot(AGENT, 1).charge = 33;
  Slot(AGENT, 1).rechargeEnd = 4000;
  Slot(AGENT, 0).charge = 44;
  State(AGENT)->activeSlot = 0;
  State(AGENT)->disabledMask = 3;

  // An update: skill 8 moves to slot 0 with its charge and recharge.
  uint32_t next[] = {8, 9, 7};
  uint32_t nextCopies[] = {0, 0, 1};
  // Slots are matched by skill and copy together. Skill 8 copy 0 brings its 33 and 4000 from slot
  // 1 to slot 0, while 7 copy 0, with its 44, is gone. The active slot and the disabled mask do
  // not carry over.
  SkillBarServerLoad(AGENT, 3, next, nextCopies, false);
  EXPECT_EQ(Slot(AGENT, 0).charge, 33u);
  EXPECT_EQ(Slot(AGENT, 0).rechargeEnd, 4000u);
  EXPECT_EQ(Slot(AGENT, 2).charge, 0u);  // copy 1 of 7 is another skill copy
  EXPECT_EQ(Slot(AGENT, 2).copy, 1u);
  EXPECT_EQ(State(AGENT)->activeSlot, (uint32_t)CHAR_SKILL_SLOT_NONE);
  EXPECT_EQ(State(AGENT)->disabledMask, 0u);

  // The handler's shape: agent, both lists with their counts, create.
  std::vector<uint32_t> values = {AGENT + 1, 2, 9, 7, 2, 0, 3, 1};
  CharRecvCall call{219, "", (uint32_t)values.size(), values.data(), 0, nullptr};
  EXPECT_TRUE(CharCliSkillRecv(&call));
  ASSERT_NE(State(AGENT + 1), nullptr);
  EXPECT_EQ(Slot(AGENT + 1, 1).skill, 7u);
  EXPECT_EQ(Slot(AGENT + 1, 1).copy, 3u);
  // Counts that would wrap past 2^32 into what was sent are refused.
  for (const std::vector<uint32_t> &bad : std::vector<std::vector<uint32_t>>{
           {AGENT + 2, 0xFFFFFFFF, 1, 0},
           {AGENT + 2, 1, 9, 0xFFFFFFFE, 1},
       }) {
    // The assignment may move the vector's storage, so the call is rebuilt with the new pointer
    // and size. With 0xFFFFFFFF as a count, adding the words before it wraps to a small number
    // that would pass a check on the sum. The message still counts as handled.
    values = bad;
    call = {219, "", (uint32_t)values.size(), values.data(), 0, nullptr};
    EXPECT_TRUE(CharCliSkillRecv(&call));
    EXPECT_EQ(State(AGENT + 2), nullptr);
  }
  const size_t notes = fake.notes.size();
  values = {0xFFFFFFFF, 1};
  call = {220, "", 2, values.data(), 0, nullptr};
  EXPECT_TRUE(CharCliSkillRecv(&call));
  EXPECT_EQ(fake.notes.size(), notes);  // no unlocked-skills notice
  values = {AGENT + 1};
  call = {249, "", 1, values.data(), 0, nullptr};
  // The bar is dropped but the answer is false, so other modules get to see the same message.
  EXPECT_FALSE(CharCliSkillRecv(&call));
  EXPECT_EQ(State(AGENT + 1), nullptr);
}

TEST_F(CharCliSkillTest, UnlockedSkillsAndCopies) {
  const uint32_t words[] = {0x00000006, 0, 0x1};  // skills 1, 2 and 64
  SkillUnlockedSetBits(3, words);
  EXPECT_EQ(fake.notes.back().message, (uint32_t)UI_MSG_CHAR_SKILL_UNLOCKED);
  SkillSetCopies(2, 3);
  // An update unlocks a skill that was not yet unlocked, and an update to 0 copies locks it.
  // SkillSetCopies instead refuses 0, as the end of this test shows.
  SkillUpdateCopies(70, 2);
  SkillUpdateCopies(1, 0);
  std::vector<std::pair<uint32_t, uint32_t>> listed;
  uint32_t cursor = 0, skill, copies;
  while (CharCliSkillEnumUnlocked(&cursor, &skill, &copies))
    listed.push_back({skill, copies});
  // Skill 64 was unlocked by its bit alone and counts as one copy.
  EXPECT_EQ(listed, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 3}, {64, 1}, {70, 2}}));
  EXPECT_EQ(skill, 0u);
  EXPECT_EQ(copies, 0u);
  EXPECT_EQ(CharCliSkillGetCopies(1), 0u);

  // Locking a skill owned three times takes copies 2, 1 and 0.
  Clear();
  SkillLock(2);
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_LOCKED, {2, 2}},
                                             {UI_MSG_CHAR_SKILL_LOCKED, {2, 1}},
                                             {UI_MSG_CHAR_SKILL_LOCKED, {2, 0}}}));
  EXPECT_EQ(CharCliSkillGetCopies(2), 0u);
  SkillSetCopies(5, 0);  // no copies: dropped
  EXPECT_EQ(CharCliSkillGetCopies(5), 0u);
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(CharCliSkillTest, ReplaceMovesTheBar) {
  SkillSetCopies(7, 3);
  Bar(PLAYER_AGENT, {7, 7, 7, 9});
  Slot(PLAYER_AGENT, 1).copy = 1;
  Slot(PLAYER_AGENT, 2).copy = 2;
  Clear();
  // Copy 1 of skill 7 becomes skill 12 copy 0. Copies above the removed one move down to keep the
  // numbering gapless, so slot 2 goes from copy 2 to copy 1.
  SkillReplace(12, 7, 1);
  EXPECT_EQ(CharCliSkillGetCopies(7), 2u);
  EXPECT_EQ(CharCliSkillGetCopies(12), 1u);
  const uint32_t skills[] = {7, 12, 7, 9}, copies[] = {0, 0, 1, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slot(PLAYER_AGENT, i).skill, skills[i]);
    EXPECT_EQ(Slot(PLAYER_AGENT, i).copy, copies[i]);
  }
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_SKILL_COPIES, {12, 0, (uint32_t)-1}},
                                             {UI_MSG_CHAR_SKILL_LOCKED, {7, 1}},
                                             {UI_MSG_CHAR_SKILL_BAR, {PLAYER_AGENT}},
                                             {UI_MSG_CHAR_SKILL_REPLACED, {12}}}));

  // The last copy goes with the skill; inconsistent replacements change
  // nothing.
  SkillReplace(13, 9, 0);
  EXPECT_EQ(CharCliSkillGetCopies(9), 0u);
  Clear();
  SkillReplace(14, 14, 0);
  SkillReplace(14, 7, -1);
  SkillReplace(7, 12, 0);  // 7 is owned more than once
  SkillReplace(15, 7, 2);  // only copies 0 and 1 are left
  EXPECT_TRUE(fake.notes.empty());
  // Clear does not empty the log, so these four lines, one for each refused call, are all that the
  // whole test has logged.
  EXPECT_EQ(log.Take().size(), 4u);
  EXPECT_EQ(CharCliSkillGetCopies(7), 2u);
}

TEST_F(CharCliSkillTest, HeroSkillsGoOnlyInExplorableMaps) {
  Bar(AGENT, {7, 8});
  Slot(AGENT, 1).copy = 1;
  // An outpost's map kind is 0, the same value as success, so the return value cannot tell them
  // apart here; only the empty send list can.
  EXPECT_EQ(CharCliHeroUseSkill(AGENT, 1, 99), (uint32_t)CHAR_MAP_KIND_OUTPOST);
  EXPECT_TRUE(fake.sent.empty());
  fake.mapKind = CHAR_MAP_KIND_EXPLORABLE;
  EXPECT_EQ(CharCliHeroUseSkill(AGENT, 1, 99), 0u);
  EXPECT_EQ(CharCliHeroCancelSkill(AGENT, 1), 0u);
  EXPECT_EQ(CharCliHeroUseSkill(AGENT + 5, 1, 99), 0u);  // no bar
  // The messages name the slot's skill and copy, not the slot number.
  EXPECT_EQ(fake.sent, (std::vector<std::vector<uint32_t>>{{CHAR_CLI_HERO_USE_SKILL, AGENT, 8, 1, 99},
                                                            {CHAR_CLI_HERO_CANCEL_SKILL, AGENT, 8, 1}}));
}

TEST_F(CharCliSkillTest, QueriesAssertTheirArguments) {
  // In this style the child process runs the test again from its start up to the death statement,
  // so SetUp and the bar exist there too. The expected texts are matched against the assertion
  // output.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Bar(AGENT, {7});
  EXPECT_DEATH(CharCliSkillBarGetRecharge(AGENT, CHAR_SKILL_HOTKEYS), "hotKey < arrsize");
  EXPECT_DEATH(CharCliSkillBarGetRecharge(0, 0), "CHAR_CLIENT_FLAG_SYNTH");
  CharCliGetContext()->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
  EXPECT_EQ(CharCliSkillBarGetRecharge(0, 0), 0u);
}

}  // namespace

// Decoded records as the message channel lays them out (the id, then each
// field's slot), through the character handler to the state modules.
class Record {
public:
  explicit Record(uint32_t id) { U32(id); }
  Record &U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      m_bytes.push_back((uint8_t)(v >> (8 * i)));
    return *this;
  }
  // Writes the real count and then exactly max words, padded with zeros, because list fields have
  // a fixed width: two words with max 8 take nine slots. The list must not exceed max, or it is
  // cut while the count stays larger.
  Record &List(std::vector<uint32_t> words, uint32_t max) {
    U32((uint32_t)words.size());
    words.resize(max);
    for (uint32_t w : words)
      U32(w);
    return *this;
  }
  // Writes exactly chars UTF-16 units, low byte first, with zeros after the text's end. Text that
  // fills the field gets no terminator.
  Record &Text(const char16_t *text, uint32_t chars) {
    for (uint32_t i = 0; i < chars; ++i) {
      const char16_t c = *text ? *text++ : 0;
      m_bytes.push_back((uint8_t)c);
      m_bytes.push_back((uint8_t)(c >> 8));
    }
    return *this;
  }
  void Dispatch() const { CharCliRecvDispatch(m_bytes.data(), nullptr); }

private:
  std::vector<uint8_t> m_bytes;
};

// Skill ids size the unlocked bits and copies the lock's notices: both are
// checked before anything grows.
TEST_F(CharCliSkillTest, SkillIdsAndCopiesPastTheirLimitsAreDropped) {
  // SKILLS is the first id past the table, so these records sit just over the limits and SKILLS -
  // 1 with CHAR_MAX_SKILL_COPIES below sits exactly on them.
  Record(221).U32(SKILLS).U32(2).Dispatch();
  Record(221).U32(5).U32(CHAR_MAX_SKILL_COPIES + 1).Dispatch();
  Record(222).U32(0xffff).U32(2).Dispatch();
  Record(223).U32(SKILLS).Dispatch();
  Record(215).U32(SKILLS).U32(5).U32(0).Dispatch();
  EXPECT_EQ(CharCliGetContext()->skillUnlockedBits.Count(), 0u);
  EXPECT_EQ(log.Take().size(), 5u);
  Record(221).U32(SKILLS - 1).U32(CHAR_MAX_SKILL_COPIES).Dispatch();
  EXPECT_EQ(CharCliSkillGetCopies(SKILLS - 1), (uint32_t)CHAR_MAX_SKILL_COPIES);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliSkillTest, ServerMessagesReachTheStates) {
  Record(219).U32(AGENT).List({7, 9}, 8).List({0, 2}, 8).U32(1).Dispatch();
  ASSERT_NE(State(AGENT), nullptr);
  EXPECT_EQ(Slot(AGENT, 1).skill, 9u);
  EXPECT_EQ(Slot(AGENT, 1).copy, 2u);
  Record(233).U32(AGENT).U32(9).U32(2).U32(4).U32(FloatBits(1.5f)).Dispatch();
  EXPECT_EQ(CharCliSkillBarGetRecharge(AGENT, 1), 1500u);
  Record(218).U32(AGENT).U32(3).U32(11).U32(0).Dispatch();
  EXPECT_EQ(Slot(AGENT, 3).skill, 11u);

  Record(66).U32(AGENT).U32(12).U32(2).U32(5).U32(FloatBits(3.0f)).Dispatch();
  uint32_t cursor = 0;
  const CharCliBuffTarget *buff = CharCliBuffEnumTarget(AGENT, &cursor);
  ASSERT_NE(buff, nullptr);
  EXPECT_EQ(buff->duration, 3.0f);

  Record(116).U32(6).U32(20).U32(1).U32(2).U32(3).U32(4).U32(5).U32(0).U32(0x99)
      .U32(31).U32(32).U32(33).U32(34).U32(35).U32(41).U32(42).U32(43).U32(44).U32(45)
      .Text(u"Lantern", 32).Dispatch();
  Record(115).U32(7).U32(21).U32(1).U32(2).U32(3).U32(4).U32(5).U32(1).Dispatch();
  Record(114).U32(6).U32(AGENT).U32(3).U32(1).Dispatch();
  const CharCliHeroPoolEntry *hero = CharCliHeroGetData(6);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->name[0], u'L');
  EXPECT_EQ(hero->dyes[4], 45u);
  EXPECT_EQ(hero->agent, AGENT);
  ASSERT_NE(CharCliHeroGetData(7), nullptr);
  EXPECT_TRUE(CharCliHeroIsDisabled(7));
  EXPECT_EQ(CharCliHeroGetData(7)->appearance, 0u);

  // The agent leaving clears it from every module.
  Record(249).U32(AGENT).Dispatch();
  EXPECT_EQ(State(AGENT), nullptr);
  cursor = 0;
  EXPECT_EQ(CharCliBuffEnumTarget(AGENT, &cursor), nullptr);
  EXPECT_EQ(CharCliHeroGetActiveByAgent(AGENT), nullptr);
  // The hero's entry outlives its agent: only the link is reset to 0.
  EXPECT_EQ(CharCliHeroGetData(6)->agent, 0u);
}
