/*
 * Checks the calls that drive world 1's clock, register definitions and size the cell maps. Each
 * test runs in a fixture that swaps the send procedure for one that records message numbers in
 * s_sent, so stall reports can be counted without a real connection. The clock tests set lag or
 * stall in the context by hand, advance some frames and compare world 1's time. The others check
 * table entries, outputs for unused ids and arguments that must assert.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/byteorder.h"
#include "engine/agent/agent_test_util.h"

namespace {

std::vector<uint32_t> s_sent;

void CaptureSend(MsgConn *, uint32_t bytes, const void *data) {
  ASSERT_EQ(bytes, 4u);
  s_sent.push_back(ByteGetLe32((const uint8_t *)data));
}

// Only a non-null address is needed, since CaptureSend ignores the connection.
MsgConn *FakeConn() {
  static int s_conn;
  return (MsgConn *)&s_conn;
}

class AgentApiTest : public AgentContextTest {
protected:
  void SetUp() override {
    AgentContextTest::SetUp();
    s_sent.clear();
    // The send procedure is shared beyond one test, so the previous one is kept here for TearDown
    // to put back.
    m_previousSend = AgentSetSendProc(CaptureSend);
  }
  void TearDown() override {
    AgentSetSendProc(m_previousSend);
    AgentContextTest::TearDown();
  }
  uint32_t World1() { return m_agents->world[1].timerQueue.GetTime(); }

  AgentSendProc m_previousSend = nullptr;
};

TEST_F(AgentApiTest, ClockRateFollowsLag) {
  struct Case {
    int32_t lag;
    uint32_t elapsed;
    uint32_t advanced;
  } cases[] = {
      {300, 320, 330},  // trails world 0: 33/32
      {-60, 320, 310},  // leads: 31/32
      {251, 32, 33},    {250, 32, 32}, {-50, 32, 32}, {-51, 32, 31}, {0, 1000, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lag);
    m_agents->clockLag = c.lag;
    // The cases add up to 1,768 ms, enough to reach the stall slowdown; clearing stall and
    // remainder leaves lag as the only influence.
    m_agents->clockStallMs = 0;
    m_agents->tracker.clockRemainder = 0;
    uint32_t before = World1();
    AgentAdvanceTime(c.elapsed);
    EXPECT_EQ(World1() - before, c.advanced);
  }
}

TEST_F(AgentApiTest, RemainderCarriesBetweenFrames) {
  m_agents->clockLag = 300;
  // 33/32 of 1 ms: 1 ms now, the extra 1/32 ms adds up to a whole one on the
  // 32nd frame.
  for (int frame = 0; frame < 31; ++frame)
    AgentAdvanceTime(1);
  // 31 frames at 33/32 make 1,023/32: 31 ms and remainder 31. One more frame gives 64/32 = 2 ms
  // and remainder 0.
  EXPECT_EQ(World1(), 31u);
  AgentAdvanceTime(1);
  EXPECT_EQ(World1(), 33u);
  EXPECT_EQ(m_agents->tracker.clockRemainder, 0u);
}

TEST_F(AgentApiTest, StallSlowsThenFreezesAndReportsOnce) {
  AgentSetTrackOwner(FakeConn());
  AgentAdvanceTime(1249);
  EXPECT_EQ(World1(), 1249u);
  EXPECT_TRUE(s_sent.empty());
  // Stall 1,250 ms: the rate is still 32 for this frame, and message 11 goes
  // out once.
  AgentAdvanceTime(1);
  EXPECT_EQ(s_sent, std::vector<uint32_t>{11});
  // Stall 2,250: 32 - (72,000 - 40,000) / 2,000 = 16.
  AgentAdvanceTime(1000);
  EXPECT_EQ(World1(), 1250u + 500u);
  AgentAdvanceTime(999);  // stall 3,249: rate 1
  // 32 - (103,968 - 40,000) / 2,000 is 1 in whole numbers, and 999 / 32 gives 31 ms.
  EXPECT_EQ(World1(), 1750u + 31u);
  AgentAdvanceTime(1);  // stall 3,250: frozen
  AgentAdvanceTime(5000);
  EXPECT_EQ(World1(), 1781u);
  EXPECT_EQ(s_sent.size(), 1u);

  // A time message arrives: the next frame reports it once.
  m_agents->clockStallMs = 0;
  AgentAdvanceTime(16);
  AgentAdvanceTime(16);
  EXPECT_EQ(s_sent, (std::vector<uint32_t>{11, 12}));
}

TEST_F(AgentApiTest, StallReportNeedsConnection) {
  AgentAdvanceTime(2000);
  m_agents->clockStallMs = 0;
  AgentAdvanceTime(10);
  EXPECT_TRUE(s_sent.empty());
  AgentSetTrackOwner(FakeConn());
  AgentSetTrackOwner(nullptr);
  AgentAdvanceTime(2000);
  EXPECT_TRUE(s_sent.empty());
}

TEST_F(AgentApiTest, AdvanceTimeChangesRequestHash) {
  uint32_t start = m_agents->requestHash;
  AgentAdvanceTime(5);
  uint32_t afterFive = m_agents->requestHash;
  EXPECT_NE(afterFive, start);
  // Going back to the same starting hash keeps the first call's change out of the comparison.
  m_agents->requestHash = start;
  AgentAdvanceTime(6);
  EXPECT_NE(m_agents->requestHash, afterFive);
}

TEST_F(AgentApiTest, RegisterDef) {
  auto factory = [](uint32_t, uint32_t, void *, AgentNotifyProc *, void **, float *, uint32_t *) {};
  AgentRegisterDef(8, factory);
  EXPECT_EQ(m_agents->def[8].classFactoryFunc, (AgentClassFactoryProc)factory);
  EXPECT_EQ(m_agents->def[8].spacing, 56.0f);
  EXPECT_DEATH(AgentRegisterDef(0, factory), "agentDef");
  EXPECT_DEATH(AgentRegisterDef(9, factory), "agentDef < AGENT_MAX_DEF_COUNT");
}

TEST_F(AgentApiTest, WorldRectGrowsAndSetsCells) {
  // The grown rectangle is divided by 2,048, with floor for the lower cell and floor + 1 for the
  // upper. In the last case the upper edge is 1024 + 1024 = 2048, exactly cell 1, and the bound
  // must be 2; rounding up would give 1.
  struct Case {
    float x0, y0, x1, y1;
    AgentCellRect cells;
  } cases[] = {
      {0, 0, 4096, 2048, {-1, -1, 3, 2}},
      {-5000, 100, 3000.5f, 1023, {-3, -1, 2, 1}},
      {1024, 1024, 1024, 1024, {0, 0, 2, 2}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x0);
    AgentSetWorldRect(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(m_agents->worldDims.x0, c.x0 - 1024);
    EXPECT_EQ(m_agents->worldDims.y1, c.y1 + 1024);
    for (const AgentWorld &world : m_agents->world) {
      EXPECT_TRUE(world.cellMap.m_dims == c.cells);
      uint32_t count = (uint32_t)((c.cells.x1 - c.cells.x0) * (c.cells.y1 - c.cells.y0));
      EXPECT_EQ(world.cellMap.m_cells[0].Count(), count);
      EXPECT_EQ(world.cellMap.m_cells[1].Count(), count);
    }
  }
}

TEST_F(AgentApiTest, StaleIdsAreSafe) {
  // Both outputs start non-zero, so the checks below prove that the call cleared them.
  uint32_t def = 7;
  void *data = &def;
  EXPECT_EQ(AgentGetInfo(1000, &def, &data), 0u);
  EXPECT_EQ(def, 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(AgentExists(0));
  EXPECT_FALSE(AgentExists(1000));
}

TEST_F(AgentApiTest, InvalidPoint) {
  EXPECT_FALSE(AgentPointIsValid(AgentInvalidPoint()));
  // A single infinite coordinate does not make a point invalid.
  EXPECT_TRUE(AgentPointIsValid(AgentPoint{INFINITY, 0, 0, 0}));
  EXPECT_TRUE(AgentPointIsValid(AgentPoint{0, 0, 0, 0}));
}

TEST_F(AgentApiTest, NegativeElapsedAsserts) {
  EXPECT_DEATH(AgentAdvanceTime(0x80000000u), "elapsedMs >= 0");
}

}  // namespace
