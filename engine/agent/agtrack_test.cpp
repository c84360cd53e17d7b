#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "base/rtl/byteorder.h"
#include "engine/agent/agent_test_util.h"

namespace {

class AgentTrackTest : public AgentWorldTest {
protected:
  void SetUp() override {
    AgentWorldTest::SetUp();
    Add(5, 0, 0);
    for (CAgent *copy : {Sync(5), Async(5)})
      copy->m_maxSpeed = 100;
    TakeTypes();
  }
  // Both clocks together, so that the lag stays 0.
  void AdvanceBoth(uint32_t ms) {
    m_agents->world[0].timerQueue.Advance(ms);
    m_agents->world[1].timerQueue.Advance(ms);
  }
};

TEST_F(AgentTrackTest, WorldOneFollowsRecordedPath) {
  Sync(5)->MoveTo(AgentPoint{1000, 0, 0, 0}, 0, -1);
  EXPECT_FALSE(Async(5)->IsMoving());
  AgentAdvanceTime(0);
  EXPECT_TRUE(Async(5)->IsMoving());
  EXPECT_EQ(Async(5)->m_targetPoint.x, 1000.0f);
  AdvanceBoth(1000);
  EXPECT_FLOAT_EQ(Async(5)->PositionForQueries(1000).x, 100.0f);

  struct Case {
    float offset;
    bool placed;
  } cases[] = {{10, false}, {30, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    Async(5)->Place(AgentPoint{100, c.offset, 0, 0});
    EXPECT_FALSE(Async(5)->IsMoving());
    AgentAdvanceTime(0);
    // Steered back toward the end of the recorded segment either way; only
    // the far copy is put back on the path first.
    EXPECT_TRUE(Async(5)->IsMoving());
    EXPECT_EQ(Async(5)->m_targetPoint.x, 1000.0f);
    EXPECT_EQ(Async(5)->m_point.y, c.placed ? 0.0f : c.offset);
  }
}

TEST_F(AgentTrackTest, ServerAgreeingWithPredictionChangesNothing) {
  AgentMoveTo(5, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 0);
  EXPECT_TRUE(AgentTrackIsControlled(5));
  AdvanceBoth(500);
  // The server's copy starts the same way.
  Sync(5)->MoveTo(AgentPoint{1000, 0, 0, 0}, 0, -1);
  EXPECT_TRUE(AgentTrackIsControlled(5));
  EXPECT_EQ(Async(5)->m_targetPoint.x, 1000.0f);
  EXPECT_FLOAT_EQ(Async(5)->PositionForQueries(500).x, 50.0f);
}

TEST_F(AgentTrackTest, ServerDisagreeingResynchronises) {
  Add(6, 200, 200);
  Sync(6)->m_facing[0] = 0;
  Sync(6)->m_facing[1] = 1;
  Sync(6)->m_angle = INFINITY;
  AgentMoveTo(5, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 0);
  AdvanceBoth(500);
  Sync(5)->Place(AgentPoint{0, 500, 0, 0});
  EXPECT_FALSE(AgentTrackIsControlled(5));
  EXPECT_EQ(Async(5)->m_point.y, 500.0f);
  EXPECT_FALSE(Async(5)->IsMoving());
  // Other agents take world 0's state too, facing included.
  EXPECT_EQ(Async(6)->m_facing[1], 1.0f);
  // The controlled agent keeps its facing.
  EXPECT_EQ(m_agents->tracker.controlledAgent, 5u);
}

TEST_F(AgentTrackTest, LastAgentGoneFreesHistory) {
  Sync(5)->MoveTo(AgentPoint{1000, 0, 0, 0}, 0, -1);
  AgentMoveTo(5, AgentPoint{10, 0, 0, 0}, 1.0f, 0, 0);
  EXPECT_FALSE(m_agents->tracker.blocks.Count() == 0);
  AgentRemoveAll(true);
  EXPECT_EQ(m_agents->tracker.agentCount, 0u);
  EXPECT_EQ(m_agents->tracker.blocks.Count(), 0u);
  EXPECT_EQ(m_agents->tracker.controlledAgent, 0u);
}

TEST_F(AgentTrackTest, HistoryBlocksAreReused) {
  // Many short server segments: old blocks come back once their records
  // are more than 5 s old, and no record points into a reused block.
  for (uint32_t i = 0; i < 2000; ++i) {
    Sync(5)->MoveTo(AgentPoint{(float)(i % 2) * 5, 0, 0, 0}, 0, -1);
    AdvanceBoth(50);
    AgentAdvanceTime(0);
    m_agents->clockStallMs = 0;
  }
  EXPECT_LE(m_agents->tracker.blocks.Count(), 3u);
}

}  // namespace

namespace {

TEST_F(AgentTrackTest, UpdateQueueAppliesBeforeTimers) {
  uint8_t move[28] = {};
  auto put = [](uint8_t *p, uint32_t v) { BytePutLe32(p, v); };
  float x = 300;
  uint32_t bits;
  memcpy(&bits, &x, 4);
  put(move, 42);
  put(move + 4, 5);
  put(move + 8, bits);
  put(move + 20, 0xFFFF);  // plane unchanged
  uint8_t team[12] = {};
  put(team, 48);
  put(team + 4, 5);
  put(team + 8, 7);
  AgentUpdateAppend(5, 0, move, 24);
  AgentUpdateAppend(5, 0, team, 12);
  m_agents->world[0].timerQueue.Advance(0);
  EXPECT_EQ(Sync(5)->m_targetPoint.x, 300.0f);
  EXPECT_EQ(Sync(5)->m_teamToken, 7u);
  EXPECT_EQ(m_agents->updateQueue.Count(), 0u);
  EXPECT_EQ(m_agents->updateOffset, 0u);
  uint8_t wrong[8] = {};
  put(wrong, 41);
  put(wrong + 4, 6);
  AgentUpdateAppend(5, 0, wrong, 8);
  EXPECT_DEATH(m_agents->world[0].timerQueue.Advance(0), "header->agent == message.agent");
  m_agents->updateQueue.SetCount(0);
}

}  // namespace
