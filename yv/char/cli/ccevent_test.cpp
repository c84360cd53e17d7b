/*
 * Sends events to the dispatchers, directly or as server messages, and compares the view commands
 * that come out with expected text. Taking the recorded commands also empties the record, so each
 * check sees only what happened since the last one. Other tests look at the state that events
 * leave behind: gesture words, the stored animation value, display records, pools and the
 * character object. Events in one test share a context, so their order is often the very thing
 * being tested.
 */
#include "yv/char/cli/ccevent.h"

#include <cstring>

#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccobj_test.h"

namespace {

constexpr uint32_t MONSTER = CHAR_CLASS_MONSTER_BASE + 1;

// Sets up characters 7 and 8, with 8 standing 100 away along x so that turning toward it has a
// known direction.
class CharEventTest : public CharObjTest {
protected:
  void SetUp() override {
    CharObjTest::SetUp();
    m_char = AddChar(7, MONSTER, 0, 0);
    // The tests dereference m_char, so a failed creation has to stop them here.
    ASSERT_TRUE(m_char);
    AddChar(8, MONSTER, 100, 0);
    // Throws away the commands that creating the characters caused, or they would show up in the
    // first comparison.
    TakeViews();
  }
  CharCliCharacter *m_char = nullptr;
};

TEST_F(CharEventTest, IntegerEventsCallTheirViewCommand) {
  struct Case {
    uint32_t type, source, value;
    std::vector<std::string> views;
  };
  // Each text is the command with the agent first, then four integer arguments and a float;
  // arguments not given read 0. Slot 4 for event 14 is the last valid one, and 67 is the first
  // type above CHAR_EVENT_INT_MAX. Event 21 is given source 8 but must name agent 7 twice.
  const Case cases[] = {
      {0, 0, 12, {"AvCharReapplyComposite(7, 0, 0, 0, 0, 0)"}},
      {4, 8, 3, {"AvCharQueueAttack(7, 8, 0, 0, 0, 0)"}},
      {6, 0, 21, {"AvCharQueueAura(7, 21, 1, 0, 0, 0)"}},
      {7, 0, 21, {"AvCharQueueAura(7, 21, 0, 0, 0, 0)"}},
      {14, 4, 300, {"AvCharReapplyComposite(7, 0, 0, 0, 0, 0)"}},
      {20, 8, 5, {"AvCharQueueEffectAt(7, 8, 5, 0, 0, 0)"}},
      {21, 8, 5, {"AvCharQueueEffectAt(7, 7, 5, 0, 0, 0)"}},
      {32, 0, 0,
       {"AvCharQueueLocalRate(7, 1, 0, 0, 0, 0)", "AvCharSetLocalFraction(7, 1, 0, 0, 0, 1)"}},
      {35, 0, 0, {"AvCharQueueKnockdown(7, 0, 0, 0, 0, 0.4)"}},
      {41, 0, 90, {"AvCharQueueMax(7, 0, 90, 0, 0, 0)"}},
      {42, 0, 90, {"AvCharQueueMax(7, 1, 90, 0, 0, 0)"}},
      {54, 0, 33, {"AvCharQueueValueText(7, 0, 33, 0, 0, 0)"}},
      {57, 0, 0, {"AvCharFind(7, 0, 0, 0, 0, 0)"}},
      {60, 8, 44, {"AvCharQueueSkillCast(7, 8, 44, 0, 0, 0)"}},
      {66, 0, 2, {"AvCharSetPoseVariant(7, 2, 0, 0, 0, 0)"}},
      // State only, or nothing at all.
      {5, 0, 1, {}},
      {23, 0, 1, {}},
      {64, 0, 0, {}},
      {67, 0, 1, {}},
      {200, 0, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // All cases run in one context, so state-only events such as 23 must not produce a command in
    // a later case either.
    CharEventDispatchInt(c.type, 7, c.source, c.value);
    EXPECT_EQ(TakeViews(), c.views);
  }
  // Event 48 goes to the UI, not to the view.
  CharEventDispatchInt(48, 7, 0, 1);
  EXPECT_TRUE(TakeViews().empty());
  // Exactly one message is expected, so none of the table's events may have broadcast anything.
  EXPECT_EQ(ObjWorld().uiMessages, std::vector<uint32_t>{UI_MSG_CHAR_EVENT_NOTICE});
}

TEST_F(CharEventTest, GestureWordsAreUsedOnceByTheNextGesture) {
  CharCliContext *c = CharCliGetContext();
  // The first gesture takes 7 from event 24 and 5 from event 23; the second finds the words
  // cleared and passes zeros.
  CharEventDispatchInt(23, 7, 0, 5);
  CharEventDispatchInt(24, 7, 0, 7);
  CharEventDispatchInt(22, 7, 0, 100);
  CharEventDispatchInt(22, 7, 0, 100);
  EXPECT_EQ(TakeViews(), (std::vector<std::string>{"AvCharQueueEmote(7, 100, 7, 5, 0, 0)",
                                                   "AvCharQueueEmote(7, 100, 0, 0, 0, 0)"}));

  // A gesture word wins over the emote's words, which go unused.
  CharEventDispatchInt(26, 7, 0, 3);
  // Set after the word of event 26, which shows that the choice depends on the type and not on the
  // order of arrival.
  CharEventDispatchInt(23, 7, 0, 5);
  CharEventDispatchInt(22, 7, 0, 40);
  EXPECT_EQ(TakeViews(), std::vector<std::string>{"AvCharQueueGesture(7, 40, 3, 0, 0, 0)"});
  for (uint32_t word : c->eventArgs)
    EXPECT_EQ(word, 0u);

  // Both 27 and 25 are set and 27 wins with its 2. The word of 25 is cleared with it, so it has to
  // be sent again before it can serve gesture 42.
  CharEventDispatchInt(27, 7, 0, 2);
  CharEventDispatchInt(25, 7, 0, 9);
  CharEventDispatchInt(22, 7, 0, 41);
  CharEventDispatchInt(25, 7, 0, 9);
  CharEventDispatchInt(22, 7, 0, 42);
  // Event 28 adds the repeat flag to this word: 1 | 0x10 is the 17 in the expected text.
  CharEventDispatchInt(23, 7, 0, 1);
  CharEventDispatchInt(28, 7, 0, 43);
  EXPECT_EQ(TakeViews(), (std::vector<std::string>{"AvCharQueueGestureEffect(7, 41, 2, 0, 0, 0)",
                                                   "AvCharQueueClassGesture(7, 42, 9, 0, 0, 0)",
                                                   "AvCharQueueEmote(7, 43, 0, 17, 0, 0)"}));

  // A reset keeps only the word of event 25.
  for (uint32_t type = 23; type <= 27; ++type)
    CharEventDispatchInt(type, 7, 0, type);
  CharCliReset();
  // Each word was given its own event type as value, so 25 at index 2 proves the right word
  // survived.
  EXPECT_EQ(c->eventArgs[2], 25u);
  EXPECT_EQ(c->eventArgs[0] + c->eventArgs[1] + c->eventArgs[3] + c->eventArgs[4], 0u);
}

TEST_F(CharEventTest, StatAnimationValueGoesToTheNextChange) {
  // The 9 goes to the first change only and the second gets 0. The 4 then goes to event 56, and
  // event 52 afterwards shows 0 because it never passes the stored value.
  CharEventDispatchInt(10, 7, 0, 9);
  CharEventDispatchFloat(17, 7, 8, -0.25f);
  CharEventDispatchFloat(17, 7, 8, -0.5f);
  CharEventDispatchInt(10, 7, 0, 4);
  CharEventDispatchFloat(56, 7, 8, 0.5f);
  CharEventDispatchFloat(52, 7, 8, 0.5f);
  EXPECT_EQ(TakeViews(),
            (std::vector<std::string>{"AvCharQueueHealthChange(7, 8, 9, 1, 0, -0.25)",
                                      "AvCharQueueHealthChange(7, 8, 0, 1, 0, -0.5)",
                                      "AvCharQueueStatChange(7, 8, 1, 4, 1, 0.5)",
                                      "AvCharQueueStatChange(7, 8, 0, 0, 0, 0.5)"}));
}

// Pairs and triples of types share a command and differ in one index: 16 and 18 show 0 and 2, 33
// and 34 show 0 and 1.
TEST_F(CharEventTest, FloatEventsCallTheirViewCommand) {
  struct Case {
    uint32_t type;
    std::vector<std::string> views;
  };
  // Source 8 goes into every call but appears only in the health and stat changes. 15 and 64 mean
  // something as integer events, yet as float events they must call nothing.
  const Case cases[] = {
      {16, {"AvCharQueueHealthChange(7, 8, 0, 0, 0, 0.5)"}},
      {18, {"AvCharQueueHealthChange(7, 8, 0, 2, 0, 0.5)"}},
      {33, {"AvCharSetLocalFraction(7, 0, 0, 0, 0, 0.5)"}},
      {34, {"AvCharSetLocalFraction(7, 1, 0, 0, 0, 0.5)"}},
      {43, {"AvCharQueueLocalRate(7, 0, 0, 0, 0, 0.5)"}},
      {44, {"AvCharQueueLocalRate(7, 1, 0, 0, 0, 0.5)"}},
      {53, {"AvCharQueueStatChange(7, 8, 0, 0, 1, 0.5)"}},
      {55, {"AvCharQueueStatChange(7, 8, 1, 0, 0, 0.5)"}},
      {61, {"AvCharSetNextActivation(7, 0, 0, 0, 0, 0.5)"}},
      {62, {"AvSetCharStat(7, 0, 0, 0, 0, 0.5)"}},
      {63, {"AvCharQueueKnockdown(7, 0, 0, 0, 0, 0.5)"}},
      {5, {}},
      {15, {}},
      {64, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    CharEventDispatchFloat(c.type, 7, 8, 0.5f);
    EXPECT_EQ(TakeViews(), c.views);
  }
}

TEST_F(CharEventTest, SyntheticClientKeepsStateButCallsNoView) {
  CharCliContext *c = CharCliGetContext();
  // Set after the fixture has built its characters, so only the events below run as a synthetic
  // client.
  c->clientFlags = CHAR_CLIENT_FLAG_SYNTH;
  CharEventDispatchInt(13, 7, 0, 0x30);   // object: hide mask
  CharEventDispatchInt(36, 7, 0, 12);     // display word 11
  // Would queue a hit for an ordinary client.
  CharEventDispatchInt(1, 7, 0, 0);
  CharEventDispatchFloat(33, 7, 0, 0.25f);  // pools: health fraction
  CharEventDispatchFloat(61, 7, 0, 3.0f);   // object: event value
  EXPECT_TRUE(TakeViews().empty());
  EXPECT_EQ(m_char->hideMask, 0x30u);
  EXPECT_EQ(m_char->eventValue, 3.0f);
  EXPECT_EQ(c->agentDisplays[7].model, 12u);
  const CharCliAgentPools *pools = CharCliAgentPoolsGet(7);
  // The fraction is compared against the pool's own maximum, so the check does not depend on which
  // range the agent has.
  EXPECT_FLOAT_EQ(pools->health.value, 0.25f * pools->health.max);
}

TEST_F(CharEventTest, EquipmentSlotEventsCheckTheSlot) {
  CharCliContext *c = CharCliGetContext();
  // Slot 4 is the last valid one; the 5 used further down is the first beyond it.
  CharEventDispatchInt(14, 7, 4, 300);
  CharEventDispatchInt(15, 7, 0, 301);
  // ASSERT, since the next lines index the array with 7.
  ASSERT_GT(c->agentDisplays.Count(), 7u);
  EXPECT_EQ(c->agentDisplays[7].equipment[4], 300u);
  EXPECT_EQ(c->agentDisplays[7].dyes[0], 301u);
  // Drops the two commands of the valid events, so that the check below covers the refused ones
  // alone.
  TakeViews();
  // A slot past the record is dropped whole.
  CharEventDispatchInt(14, 7, 5, 302);
  CharEventDispatchInt(15, 7, 0xFFFF, 303);
  EXPECT_TRUE(TakeViews().empty());
  // The model is the first word behind the slot words, so a write past the slots would show there.
  EXPECT_EQ(c->agentDisplays[7].model, 0u);
  EXPECT_EQ(c->agentDisplays[7].flags, 0u);
}

TEST_F(CharEventTest, AttackEventsTurnTowardTheSourceAndRecordIt) {
  CharEventDispatchInt(4, 7, 8, 0);
  // Character 8 stands at x = 100, so this is the position of the source and not of the character
  // itself.
  EXPECT_EQ(m_char->eventSourcePos.x, 100.0f);
  EXPECT_NE(m_char->eventTime, 0u);
  float facing[2];
  AgentGetFacing(facing, 7);
  AdvanceSync(0);
  // The turn takes time, so the facing is read only after the agent timers have moved on by 2000.
  m_agents->world[1].timerQueue.Advance(2000);
  AgentGetFacing(facing, 7);
  // Character 8 lies straight along x, which makes the x part of the facing 1 once the turn is
  // complete.
  EXPECT_NEAR(facing[0], 1.0f, 1e-3);
  EXPECT_EQ(TakeViews(), std::vector<std::string>{"AvCharQueueAttack(7, 8, 0, 0, 0, 0)"});
}

TEST_F(CharEventTest, MessagesReachTheDispatchers) {
  // Packs a float into a message word by its bit pattern, the reverse of what the receiver does.
  auto bits = [](float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof word);
    return word;
  };
  // Type, agent, source and value; the arrays with three words have no source, and the command for
  // event 3 shows no trace of one.
  const uint32_t from[] = {50, 7, 8, 12};
  const uint32_t plain[] = {3, 7, 0};
  const uint32_t floats[] = {63, 7, 8, bits(1.5f)};
  // One word short of what message 163 needs. It must still be taken, but without any effect.
  const uint32_t shorts[] = {1, 7};
  const CharRecvCall calls[] = {
      {161, "CharEventDispatchInt", 4, from, 0, nullptr},
      {160, "CharEventDispatchInt", 3, plain, 0, nullptr},
      {164, "CharEventDispatchFloat", 4, floats, 0, nullptr},
      {163, "CharEventDispatchFloat", 2, shorts, 0, nullptr},
  };
  for (const CharRecvCall &call : calls)
    EXPECT_TRUE(CharCliEventRecv(&call));
  // 158 belongs to the agent pools and has to be left for them.
  const CharRecvCall other = {158, "CharCliAgentPool", 3, plain, 0, nullptr};
  EXPECT_FALSE(CharCliEventRecv(&other));
  // Four messages were taken but only three commands appear, as the short one was dropped.
  EXPECT_EQ(TakeViews(), (std::vector<std::string>{"AvCharQueueSkillAttack(7, 8, 12, 0, 0, 0)",
                                                   "AvCharQueueAttackEnd(7, 0, 0, 0, 0, 0)",
                                                   "AvCharQueueKnockdown(7, 0, 0, 0, 0, 1.5)"}));
}

// Agent 0 names no character: its events reach no view, except those that
// only set the context's words.
TEST_F(CharEventTest, EventsForAgentZeroAreDropped) {
  LogLines log;
  CharCliContext *c = CharCliGetContext();
  const uint32_t hit[] = {1, 0, 0};
  const uint32_t attack[] = {4, 0, 8, 0};
  const uint32_t fraction[] = {33, 0, 0};
  // The only one of the four that may pass with agent 0, since event 24 just fills a context word.
  const uint32_t word[] = {24, 0, 9};
  const CharRecvCall calls[] = {
      {160, "CharEventDispatchInt", 3, hit, 0, nullptr},
      {161, "CharEventDispatchInt", 4, attack, 0, nullptr},
      {163, "CharEventDispatchFloat", 3, fraction, 0, nullptr},
      {160, "CharEventDispatchInt", 3, word, 0, nullptr},
  };
  // Refused events still count as taken.
  for (const CharRecvCall &call : calls)
    EXPECT_TRUE(CharCliEventRecv(&call));
  EXPECT_TRUE(TakeViews().empty());
  EXPECT_EQ(c->eventArgs[1], 9u);
  // One log line for each refused event: the hit, the attack and the health fraction. The accepted
  // word logs nothing.
  EXPECT_EQ(log.Take().size(), 3u);
}

}  // namespace
