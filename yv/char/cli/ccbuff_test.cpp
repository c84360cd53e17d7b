/*
 * Checks the buff lists through their public functions, with a fake host in place of the real
 * client. HOST sends state access, broadcasts and the clock to the Fake that s_fake points at, and
 * turns each broadcast into a UiNote of plain words. The fixture installs it before each test and
 * frees the states afterwards. Tests then compare the lists, the recorded notes and the log lines
 * that an operation left behind.
 */
#include "yv/char/cli/ccbuff.h"

#include <gtest/gtest.h>

#include <vector>

#include "yv/char/cli/ccbuff_test.h"
#include "yv/char/cli/charmsg.h"

namespace {

struct Fake {
  TArray<BuffState *> states{7};
  std::vector<UiNote> notes;
  uint32_t now = 1000;
};
// HOST's functions are plain function pointers and cannot capture, so they reach the current
// test's Fake through this global.
Fake *s_fake;

const CharCliBuffHost HOST = {
    [] { return &s_fake->states; },
    [](uint32_t message, const void *payload) {
      // The payload is copied into words at once, because it points to a notice local to the
      // sender. A message without a case below is still recorded, with no words.
      UiNote note{message, {}};
      switch (message) {
        case UI_MSG_CHAR_BUFF_SOURCE_ADDED: {
          const auto *n = static_cast<const CharCliBuffSourceNotice *>(payload);
          note.words = {n->agent, n->source->buffId};
          break;
        }
        case UI_MSG_CHAR_BUFF_TARGET_ADDED: {
          const auto *n = static_cast<const CharCliBuffTargetNotice *>(payload);
          note.words = {n->agent, n->target->buffId};
          break;
        }
        case UI_MSG_CHAR_BUFF_TARGET_EXTENDED: {
          const auto *n = static_cast<const CharCliBuffExtendNotice *>(payload);
          note.words = {n->buffId, n->value, FloatBits(n->duration)};
          break;
        }
        case UI_MSG_CHAR_BUFF_SOURCE_REMOVED: {
          const auto *n = static_cast<const CharCliBuffRemovedNotice *>(payload);
          note.words = {n->agent, n->buffId};
          break;
        }
        case UI_MSG_CHAR_BUFF_TARGET_REMOVED:
          // This message has no struct behind it: the pointer value itself is the buff id and must
          // not be dereferenced.
          note.words = {(uint32_t)(uintptr_t)payload};
          break;
      }
      s_fake->notes.push_back(note);
    },
    [] { return s_fake->now; },
};

class CharCliBuffTest : public testing::Test {
protected:
  void SetUp() override {
    s_fake = &fake;
    CharCliBuffSetHost(&HOST);
  }
  void TearDown() override {
    // The states are freed first, while the Fake is still whole; s_fake is cleared last, once HOST
    // is no longer installed and nothing can call through it.
    CharCliBuffStatesClear(&fake.states);
    CharCliBuffSetHost(nullptr);
    s_fake = nullptr;
  }
  static std::vector<uint32_t> SourceIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliBuffSource *s = CharCliBuffEnumSource(agent, &cursor))
      ids.push_back(s->buffId);
    return ids;
  }
  static std::vector<uint32_t> TargetIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t cursor = 0;
    while (const CharCliBuffTarget *t = CharCliBuffEnumTarget(agent, &cursor))
      ids.push_back(t->buffId);
    return ids;
  }
  // Walks the public enumeration, so the result points into the live list. Tests look the entry up
  // again after changes that could move it.
  static const CharCliBuffTarget *Target(uint32_t agent, uint32_t buffId) {
    uint32_t cursor = 0;
    while (const CharCliBuffTarget *t = CharCliBuffEnumTarget(agent, &cursor)) {
      if (t->buffId == buffId)
        return t;
    }
    return nullptr;
  }

  Fake fake;
  LogLines log;
};

TEST_F(CharCliBuffTest, ListsStaySortedByBuffId) {
  // The ids arrive out of order, so a plain append would give 30, 10, 20. The timed buff 15 added
  // afterwards must land between 10 and 20 in the same target list.
  for (uint32_t id : {30u, 10u, 20u}) {
    BuffSourceAdd(7, 4, 100 + id, 0, id);
    BuffTargetAdd(4, 7, 100 + id, 0, id);
  }
  BuffTargetAddTimed(4, 55, 1, 15, 2.0f);
  EXPECT_EQ(SourceIds(4), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(TargetIds(4), (std::vector<uint32_t>{10, 15, 20, 30}));
  EXPECT_TRUE(SourceIds(7).empty());  // the target keeps no source entry
  EXPECT_TRUE(TargetIds(99).empty());
  // Agents keep their states in order too.
  BuffTargetAdd(2, 0, 1, 0, 1);
  ASSERT_EQ(fake.states.Count(), 2u);
  EXPECT_EQ(fake.states[0]->agent, 2u);
  // Agent 4's state was created first, yet agent 2's must come before it.
  EXPECT_EQ(fake.states[1]->agent, 4u);

  // Emptied lists keep the state until the agent leaves.
  for (uint32_t id : {10u, 20u, 30u})
    BuffSourceRemove(4, id);
  for (uint32_t id : {10u, 15u, 20u, 30u})
    BuffTargetRemove(4, id);
  EXPECT_EQ(fake.states.Count(), 2u);
  EXPECT_TRUE(SourceIds(4).empty() && TargetIds(4).empty());
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_BUFF_TARGET_REMOVED, {30}}));
  BuffStateRemove(4);
  ASSERT_EQ(fake.states.Count(), 1u);
  EXPECT_EQ(fake.states[0]->agent, 2u);
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(CharCliBuffTest, DuplicateAddsKeepTheFirst) {
  BuffTargetAdd(4, 7, 11, 1, 5);
  // Timed and untimed buffs share one list, so this add collides with the untimed buff 5. Both
  // kinds log under the name BuffTargetAdd.
  BuffTargetAddTimed(4, 12, 2, 5, 3.0f);
  BuffSourceAdd(4, 7, 13, 3, 6);
  // Another target, 9 instead of 4, does not make id 6 a new buff for agent 7.
  BuffSourceAdd(9, 7, 14, 4, 6);
  ASSERT_EQ(TargetIds(4), (std::vector<uint32_t>{5}));
  EXPECT_EQ(Target(4, 5)->skill, 11u);
  EXPECT_EQ(SourceIds(7), (std::vector<uint32_t>{6}));
  EXPECT_EQ(log.Take(),
            (std::vector<std::string>{
                "BuffTargetAdd (agent 4, skill 12, buffId 5): BuffId exists on agent already",
                "BuffSourceAdd (agent 7, skill 14): BuffId exists on agent already"}));
  // Only the two first adds may appear; a refused duplicate posts nothing.
  EXPECT_EQ(fake.notes, (std::vector<UiNote>{{UI_MSG_CHAR_BUFF_TARGET_ADDED, {4, 5}},
                                             {UI_MSG_CHAR_BUFF_SOURCE_ADDED, {7, 6}}}));
}

TEST_F(CharCliBuffTest, ExtendRestartsTheTimedBuff) {
  BuffTargetAddTimed(4, 12, 2, 5, 6.0f);
  EXPECT_EQ(Target(4, 5)->startTime, 1000u);
  EXPECT_EQ(Target(4, 5)->sourceAgent, 0u);
  // Moves the clock 3 s into the 6 s buff, so a start time left at 1000 would show.
  fake.now = 4000;
  BuffTargetExtendTimed(4, 3, 5, 8.0f);
  const CharCliBuffTarget *t = Target(4, 5);
  EXPECT_EQ(t->duration, 8.0f);
  EXPECT_EQ(t->startTime, 4000u);
  EXPECT_EQ(fake.notes.back(), (UiNote{UI_MSG_CHAR_BUFF_TARGET_EXTENDED, {5, 3, FloatBits(8.0f)}}));

  // An untimed buff kept up by another agent cannot be extended: the
  // message is dropped and the buff stays as it was.
  BuffTargetAdd(4, 7, 13, 1, 6);
  // Taken after the untimed add has posted its own note, so the comparison below covers only the
  // refused extension.
  const size_t notes = fake.notes.size();
  BuffTargetExtendTimed(4, 3, 6, 9.0f);
  EXPECT_EQ(Target(4, 6)->duration, 0.0f);
  EXPECT_EQ(Target(4, 6)->startTime, 0u);
  EXPECT_EQ(fake.notes.size(), notes);
  EXPECT_EQ(log.Take().size(), 1u);
}

TEST_F(CharCliBuffTest, InconsistentMessagesAreLoggedAndIgnored) {
  // Leaves agent 4 with only a target and agent 7 with only a source, so the cases can reach both
  // a missing state (agent 8) and a missing id (9).
  BuffTargetAdd(4, 7, 11, 1, 5);
  BuffSourceAdd(4, 7, 11, 1, 5);
  fake.notes.clear();
  struct Case {
    void (*call)();
    const char *line;
  };
  const Case cases[] = {
      {[] { BuffSourceRemove(8, 5); },
       "BuffSourceRemove (agent 8, buffId 5): No BuffState exists for agent"},
      {[] { BuffSourceRemove(7, 9); }, "BuffSourceRemove (agent 7, buffId 9): BuffId is not on agent"},
      {[] { BuffTargetExtendTimed(8, 0, 5, 1.0f); },
       "BuffTargetExtendTimed (agent 8, buffId 5): No BuffState exists for agent"},
      {[] { BuffTargetExtendTimed(4, 0, 9, 1.0f); },
       "BuffTargetExtendTimed (agent 4, buffId 9): BuffId not found for agent"},
      {[] { BuffTargetRemove(8, 5); },
       "BuffTargetRemove (agent 8, buffId 5): No BuffState exists for agent"},
      {[] { BuffTargetRemove(4, 9); }, "BuffTargetRemove (agent 4, buffId 9): BuffId is not on agent"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    c.call();
    // Take empties the queue, so each case is compared with its own line alone.
    EXPECT_EQ(log.Take(), std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(fake.notes.empty());
  // Still only agents 4 and 7: removals and extensions for agent 8 must not create a state for it.
  EXPECT_EQ(fake.states.Count(), 2u);
}

TEST_F(CharCliBuffTest, ReceiverTakesTheBuffMessages) {
  auto recv = [](uint32_t id, std::vector<uint32_t> values) {
    // The call only points at the values; the by-value parameter keeps them alive until the
    // receiver returns.
    CharRecvCall call{id, "", (uint32_t)values.size(), values.data(), 0, nullptr};
    return CharCliBuffRecv(&call);
  };
  EXPECT_TRUE(recv(66, {4, 12, 2, 5, FloatBits(2.5f)}));
  ASSERT_NE(Target(4, 5), nullptr);
  EXPECT_EQ(Target(4, 5)->duration, 2.5f);
  // Value 0 is the buff's target and value 1 the agent that keeps it up, so the entry shows under
  // agent 4, not 9.
  EXPECT_TRUE(recv(63, {9, 4, 13, 1, 6}));
  EXPECT_EQ(SourceIds(4), (std::vector<uint32_t>{6}));
  EXPECT_TRUE(recv(67, {4, 1, 5, FloatBits(4.0f)}));
  EXPECT_EQ(Target(4, 5)->duration, 4.0f);
  // The leaving agent's state goes; the other modules still hear of it.
  EXPECT_FALSE(recv(249, {4}));
  EXPECT_EQ(fake.states.Count(), 0u);
  EXPECT_FALSE(recv(60, {4, 1, 2, 3}));
}

}  // namespace
