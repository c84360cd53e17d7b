// Assignment for a time on the agent clock, and the world item agents.
#include <cmath>
#include <limits>

#include "testing/python.h"
#include "yv/item/cli/itcli_internal.h"
#include "yv/item/cli/itfixture_test.h"

namespace {

// Checks timed assignment by feeding server records and moving the sync world's timer queue by
// hand, so expiry can be tested to the millisecond. The fixture starts with item 5 known and a
// world rectangle set; Assign sends record 312 with the seconds as raw float bits. CreateAgent
// drives the agent side, and the view log of m_fake shows which view calls were made and in what
// order.
uint32_t FloatBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  return bits;
}

class ItemAssignTest : public ItemTest {
protected:
  void SetUp() override {
    ItemTest::SetUp();
    AgentSetWorldRect(-10000, -10000, 10000, 10000);
    ASSERT_EQ(Feed(Full(5, 2)), 1u);
  }
  void TearDown() override {
    AgentRemoveAll(false);
    ItemTest::TearDown();
  }
  static bool Assigned(uint32_t itemId) {
    return ItemClient::FindItem(ItemClient::Context(), itemId)->IsAssigned();
  }
  static size_t Timers() { return ItemClient::Context()->timers.size(); }
  static void Advance(uint32_t ms) {
    AgentContextGet()->world[WORLD_SYNC].timerQueue.Advance(ms);
  }
  static uint32_t Assign(uint32_t itemId, uint32_t state, uint32_t secondsBits) {
    return Feed(ItemRecord(312).U32(itemId).U32(state).U32(secondsBits));
  }
  // The item's agent in both worlds, as the agent messages make it.
  static void CreateAgent(uint32_t agent, uint32_t itemId) {
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
      AgentCreateParams p = {};
      p.world = world;
      p.agent = agent;
      p.def = YV_AGENTDEF_ITEM;
      p.instanceValue = itemId;
      p.point = AgentPoint{0, 0, 0, 0};
      p.facing[0] = 1;
      p.maxSpeed = 1;
      p.moveSpeed = 1;
      p.boundingRadius = 10;
      p.time = AgentContextGet()->world[world].timerQueue.GetTime();
      AgentCreate(p);
    }
    // Creation notices wait in this queue; the flush delivers them before the test looks at the
    // views.
    AgentContextGet()->notifyQueue.Flush();
  }
};

TEST_F(ItemAssignTest, AssignmentRunsOutOnTheAgentClock) {
  // The server's bits of 2.5 seconds, as Python's struct packs them.
  uint32_t bits = FloatBits(2.5f);
  // Without Python the bits from FloatBits are used, so the test still runs.
  if (PythonAvailable()) {
    std::vector<std::string> lines =
        PythonRun("import struct\nprint(struct.unpack('<I', struct.pack('<f', 2.5))[0])\n");
    ASSERT_EQ(lines.size(), 1u);
    bits = (uint32_t)std::stoul(lines[0]);
  }
  ASSERT_EQ(Assign(5, 1, bits), 1u);
  EXPECT_TRUE(Assigned(5));
  // The delay is 2500 ms, so one millisecond short of it the item must still be assigned.
  Advance(2499);
  EXPECT_TRUE(Assigned(5));
  Advance(1);
  EXPECT_FALSE(Assigned(5));
  EXPECT_EQ(Timers(), 0u);
}

TEST_F(ItemAssignTest, ZeroAndMalformedTimesExpireInsideTheHandler) {
  const float times[] = {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()};
  for (float seconds : times) {
    SCOPED_TRACE(seconds);
    ASSERT_EQ(Assign(5, 1, FloatBits(seconds)), 1u);
    // No clock advance comes before this check: a delay of 0 has to end the assignment before Feed
    // returns.
    EXPECT_FALSE(Assigned(5));
    EXPECT_EQ(Timers(), 0u);
  }
  // A time past the cap still runs, cut to the cap.
  ASSERT_EQ(Assign(5, 1, FloatBits(1e30f)), 1u);
  Advance(ITEM_ASSIGN_SECONDS_MAX * 1000u - 1);
  EXPECT_TRUE(Assigned(5));
  Advance(1);
  EXPECT_FALSE(Assigned(5));
}

TEST_F(ItemAssignTest, SecondAssignmentReplacesTheFirstTimer) {
  ASSERT_EQ(Assign(5, 1, FloatBits(1.0f)), 1u);
  Advance(500);
  ASSERT_EQ(Assign(5, 2, FloatBits(1.0f)), 1u);
  EXPECT_EQ(Timers(), 1u);
  // The clock is now 1100 ms past the first assignment: beyond its deadline of 1000, short of the
  // second one at 500 + 1000 = 1500, which the next step reaches exactly.
  Advance(600);  // the first would have run out here
  EXPECT_TRUE(Assigned(5));
  Advance(400);
  EXPECT_FALSE(Assigned(5));
}

TEST_F(ItemAssignTest, WorldAgentShowsTheStateAndLosesItWithItsItem) {
  ASSERT_EQ(Assign(5, 7, FloatBits(10.0f)), 1u);
  m_fake.views.clear();
  CreateAgent(40, 5);
  EXPECT_EQ(m_fake.views, (std::vector<std::string>{"create 40 5", "state 40 7"}));
  m_fake.views.clear();
  // A change refreshes the view; a release attaches it.
  ASSERT_EQ(Feed(ItemRecord(345).U32(5).U32(3)), 1u);
  ASSERT_EQ(Feed(ItemRecord(349).U32(5).U32(41)), 1u);
  // The assignment ends before the view is attached, hence state 0 ahead of the attach.
  EXPECT_EQ(m_fake.views, (std::vector<std::string>{"refresh 40", "composite 5", "state 40 0",
                                                    "attach 40 41"}));
  ASSERT_EQ(Assign(5, 7, FloatBits(10.0f)), 1u);
  m_fake.views.clear();
  ASSERT_EQ(Feed(ItemRecord(353).U32(0).U32(5)), 1u);
  // The state is reset and the timer goes, but the view stays until the agent itself is removed
  // below.
  EXPECT_EQ(m_fake.views, std::vector<std::string>{"state 40 0"});
  EXPECT_EQ(Timers(), 0u);
  m_fake.views.clear();
  AgentRemoveAll(false);
  AgentContextGet()->notifyQueue.Flush();
  EXPECT_EQ(m_fake.views, std::vector<std::string>{"remove 40"});
}

TEST_F(ItemAssignTest, ResetWhileTimersRunLeavesNoTimer) {
  ASSERT_EQ(Feed(Full(6, 2)), 1u);
  ASSERT_EQ(Assign(5, 1, FloatBits(3.0f)), 1u);
  ASSERT_EQ(Assign(6, 1, FloatBits(4.0f)), 1u);
  // One queue entry per assigned item; the reset has to empty the timer map and this queue alike.
  EXPECT_EQ(AgentContextGet()->world[WORLD_SYNC].timerQueue.Count(), 2u);
  ItemCliReset();
  EXPECT_EQ(Timers(), 0u);
  EXPECT_EQ(AgentContextGet()->world[WORLD_SYNC].timerQueue.Count(), 0u);
  EXPECT_FALSE(ItemCliValidate(5));
  // Both old deadlines, 3000 and 4000 ms, lie inside this span, so a leftover entry would fire
  // here.
  Advance(5000);
}

}  // namespace
