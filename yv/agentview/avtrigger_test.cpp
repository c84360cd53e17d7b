/*
 * Drives the trigger queue from outside: tests create triggers, move the clock with
 * TriggersAdvance and check what fired, what is still pending and which lists still hold a record.
 * Callbacks append m_value to one shared vector, so its contents give both the set and the order
 * of the firings. The queue and its clock outlive a single test, which is why the fixture empties
 * the vector and zeroes the clock first and clears the queue afterwards.
 */
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "yv/agentview/agentview.h"
#include "yv/agentview/avmodelfake_test.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

std::vector<uint32_t> s_fired;

void Record(CTrigger *trigger) {
  s_fired.push_back(trigger->m_value);
}

class AvTriggerTest : public ::testing::Test {
protected:
  void SetUp() override {
    s_fired.clear();
    const float world[4] = {-12288, -12288, 12288, 12288};
    ManagerInit(world);
    // TriggersClear leaves the clock where it was, so without this a test would inherit the time
    // of an earlier one. One of them runs it past 1e9, where adding 0.1 to a float changes
    // nothing.
    TriggersResetClock();
  }
  void TearDown() override {
    ManagerDestroy();
    TriggersClear();
    CharPoolsDestroy();
  }

  AvFake fake;
};

TEST_F(AvTriggerTest, DueTriggersFireInTimeOrder) {
  TriggerCreateWithCallback(1, 0.3f, 3, nullptr, Record);
  TriggerCreateWithCallback(1, 0.1f, 1, nullptr, Record);
  TriggerCreateWithCallback(1, 0.2f, 2, nullptr, Record);
  TriggerCreateWithCallback(1, 0.6f, 6, nullptr, Record);
  TriggersAdvance(0.05f);
  EXPECT_TRUE(s_fired.empty());
  // The clock reaches about 0.5, past 0.1, 0.2 and 0.3 but short of 0.6.
  TriggersAdvance(0.45f);
  EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(TriggersPending(), 1u);
  TriggersAdvance(0.2f);
  EXPECT_EQ(s_fired.back(), 6u);
  EXPECT_EQ(TriggersPending(), 0u);
}

TEST_F(AvTriggerTest, FireTimesKeepTheirOrderFarIntoASession) {
  // Long sessions and delays without end must not wrap the queue's keys.
  TriggersAdvance(1e6f);
  // An infinite fire time gets a key above that of every finite time and does not become due, so
  // this is the trigger still pending at the end.
  TriggerCreateWithCallback(1, std::numeric_limits<float>::infinity(), 9, nullptr, Record);
  TriggerCreateWithCallback(1, 100, 2, nullptr, Record);
  // Keys come from the absolute fire time, here 999995, so a negative delay sorts first without
  // needing a negative key.
  TriggerCreateWithCallback(1, -5, 1, nullptr, Record);  // already due
  TriggersAdvance(0);
  EXPECT_EQ(s_fired, (std::vector<uint32_t>{1}));
  TriggersAdvance(1e9f);
  EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(TriggersPending(), 1u);
}

TEST_F(AvTriggerTest, AgentTriggersReachTheirView) {
  auto *view = new CTestView(4);
  ManagerAddView(view);
  TriggerCreateForAgent(6, 0.1f, 0, nullptr, 4);
  TriggerCreateForAgent(7, 0.1f, 0, nullptr, 5);  // no view: dropped quietly
  TriggersAdvance(0.2f);
  EXPECT_EQ(view->triggers, (std::vector<uint32_t>{6}));
  EXPECT_EQ(TriggersPending(), 0u);
}

// Made in a dispatch: due ones fire in the same advance.
void Chain(CTrigger *trigger) {
  s_fired.push_back(trigger->m_value);
  if (trigger->m_value == 1) {
    // Delay 0 gives the current clock, 0.2, which counts as due; delay 1 gives 1.2 and waits.
    // Values 2 and 3 create nothing, so the chain ends.
    TriggerCreateWithCallback(1, 0, 2, nullptr, Chain);
    TriggerCreateWithCallback(1, 1, 3, nullptr, Chain);
  }
}

TEST_F(AvTriggerTest, TriggersMadeDuringADispatch) {
  TriggerCreateWithCallback(1, 0.1f, 1, nullptr, Chain);
  TriggersAdvance(0.2f);
  EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(TriggersPending(), 1u);
}

void CancelSelf(CTrigger *trigger) {
  s_fired.push_back(trigger->m_value);
  // m_fired is already set here, so the cancel only unlinks the trigger and its memory stays valid
  // until the dispatcher has finished with it.
  TriggerCancel(trigger);
}

TEST_F(AvTriggerTest, CancelAndFire) {
  AvTriggerList owner;
  owner.SetLinkOffset(AvLinkOffset(&CTrigger::m_ownerLink));
  CTrigger *a = TriggerCreateWithCallback(1, 0.1f, 1, nullptr, Record);
  CTrigger *b = TriggerCreateWithCallback(1, 0.1f, 2, nullptr, Record);
  owner.Link(a, LIST_LINK_BEFORE, nullptr);
  owner.Link(b, LIST_LINK_BEFORE, nullptr);
  TriggerCancel(a);
  EXPECT_EQ(owner.Head(), b);
  // Fires at once, although the clock is still at 0 and the trigger is due at 0.1.
  TriggerFire(b);
  EXPECT_EQ(s_fired, (std::vector<uint32_t>{2}));
  EXPECT_EQ(owner.Head(), nullptr);
  EXPECT_EQ(TriggersPending(), 0u);

  // Cancelled from inside its own dispatch: the dispatcher frees it once.
  TriggerCreateWithCallback(1, 0, 5, nullptr, CancelSelf);
  TriggersAdvance(0);
  EXPECT_EQ(s_fired.back(), 5u);
  EXPECT_EQ(TriggersPending(), 0u);
}

TEST_F(AvTriggerTest, ClearLeavesOwnersEmpty) {
  AvTriggerList owner;
  owner.SetLinkOffset(AvLinkOffset(&CTrigger::m_ownerLink));
  for (uint32_t i = 0; i < 300; ++i)
    owner.Link(TriggerCreateWithCallback(1, (float)i, i, nullptr, Record), LIST_LINK_BEFORE,
               nullptr);
  TriggersClear();
  EXPECT_EQ(owner.Head(), nullptr);
  EXPECT_EQ(TriggersPending(), 0u);
  // Moves past the latest fire time, 299, so a trigger left behind would show up in s_fired.
  TriggersAdvance(1000);
  EXPECT_TRUE(s_fired.empty());
}

TEST_F(AvTriggerTest, FreedRecordsLeaveEveryList) {
  TList<ActionChar> queue, sequence;
  queue.SetLinkOffset(AvLinkOffset(&ActionChar::queueLink));
  sequence.SetLinkOffset(AvLinkOffset(&ActionChar::sequenceLink));
  TList<EffectChar> effectQueue;
  effectQueue.SetLinkOffset(AvLinkOffset(&EffectChar::queueLink));
  CTrigger *trigger = TriggerCreateWithCallback(1, 1, 0, nullptr, Record);

  ActionChar *first = ActionCharAlloc(), *second = ActionCharAlloc();
  EXPECT_EQ(first->code, 0u);
  EXPECT_FALSE(first->queueLink.IsLinked());
  for (ActionChar *a : {first, second}) {
    queue.Link(a, LIST_LINK_BEFORE, nullptr);
    sequence.Link(a, LIST_LINK_BEFORE, nullptr);
    trigger->m_actions.Link(a, LIST_LINK_BEFORE, nullptr);
  }
  EffectChar *effect = EffectCharAlloc();
  effectQueue.Link(effect, LIST_LINK_BEFORE, nullptr);
  first->effects.Link(effect, LIST_LINK_BEFORE, nullptr);
  effect->action = first;

  // Freeing an action takes it out of all three lists and lets go of its effects without freeing
  // them: the effect stays in its own queue until EffectCharFree.
  ActionCharFree(first);
  EXPECT_EQ(queue.Head(), second);
  EXPECT_EQ(queue.Next(second), nullptr);
  EXPECT_EQ(sequence.Head(), second);
  EXPECT_EQ(trigger->m_actions.Head(), second);
  EXPECT_FALSE(effect->effectLink.IsLinked());
  EXPECT_EQ(effectQueue.Head(), effect);
  EffectCharFree(effect);
  EXPECT_EQ(effectQueue.Head(), nullptr);

  // Pooled: the freed element comes back zeroed.
  ActionChar *again = ActionCharAlloc();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->effects.Head(), nullptr);
  ActionCharFree(again);
  ActionCharFree(second);
  EXPECT_EQ(queue.Head(), nullptr);
  EXPECT_EQ(trigger->m_actions.Head(), nullptr);
}

}  // namespace
