/*
 * Checks separation distances, contact times and what a walker does when it meets another agent or
 * an obstacle. A fake map with one round obstacle replaces the real path data, and its onPath
 * switch decides whether a detour point can be accepted. Tests place agents in a fixture, start a
 * move, advance world 1's timers directly and then compare notifications and positions. Most walks
 * run at 100 units per second, so distances turn easily into times.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/agent/agent_test_util.h"

namespace {

// A map with one round obstacle, and a switch for the path data.
struct FakeMap {
  static float cx, cy, radius;
  static bool onPath;
  static bool IsOnPath(const AgentPoint &) { return onPath; }
  // Ignores the search box, so the obstacle is reported from any distance. From x = 0 at speed 100
  // towards a centre at 500 with reach 50, a = 10,000, b = -100,000 and c = 247,500; the root of
  // disc is 10,000 and the result is 90,000 / 20,000 = 4.5 s.
  static float ObstacleTime(const AgentPoint &start, float r, const float v[2], const float *,
                            float center[2], float *obstacleRadius) {
    center[0] = cx;
    center[1] = cy;
    *obstacleRadius = radius;
    // First time |start + v t - c| = r + radius, solved directly.
    double px = start.x - cx, py = start.y - cy, reach = r + radius;
    double a = v[0] * v[0] + v[1] * v[1], b = 2 * (px * v[0] + py * v[1]);
    double c = px * px + py * py - reach * reach;
    if (c <= 0)
      return b < 0 ? 0.0f : (float)HUGE_VAL;  // touching: blocked only when heading in
    double disc = b * b - 4 * a * c;
    // Standing still, missing the circle and moving away all mean no contact; testing a here also
    // prevents a division by zero.
    if (a == 0 || disc < 0 || b >= 0)
      return (float)HUGE_VAL;
    return (float)((-b - sqrt(disc)) / (2 * a));
  }
  static bool Trace(const AgentPoint &, const float *) { return true; }
  static float Walk(const AgentPoint &a, const AgentPoint &b, float) { return hypotf(b.x - a.x, b.y - a.y); }
  static bool Path(const AgentPoint &, const AgentPoint &b, float, AgentPoint *first) {
    *first = b;
    return true;
  }
};
float FakeMap::cx, FakeMap::cy, FakeMap::radius;
bool FakeMap::onPath;
// Filled by position, so the order must match the members of AgentMapQueries.
const AgentMapQueries s_fakeMap = {FakeMap::IsOnPath, FakeMap::ObstacleTime, FakeMap::Trace,
                                   FakeMap::Walk, FakeMap::Path};

class AgentContactTest : public AgentWorldTest {
protected:
  void SetUp() override {
    AgentWorldTest::SetUp();
    // A point obstacle this far away keeps out of the way in tests that do not place one.
    FakeMap::cx = 1e6f;
    FakeMap::cy = 1e6f;
    FakeMap::radius = 0;
    FakeMap::onPath = true;
    AgentSetMapQueries(&s_fakeMap);
  }
  void TearDown() override {
    // The base teardown runs first, while the fake map is still installed.
    AgentWorldTest::TearDown();
    AgentSetMapQueries(nullptr);
  }
  // Bypasses AgentAdvanceTime, so neither lag nor stall alters the milliseconds given.
  void Advance(uint32_t ms) { m_agents->world[1].timerQueue.Advance(ms); }
  // A solid walker at the origin (def 1) and a solid agent standing at x.
  void AddPair(float blockerX, uint32_t blockerDef, uint32_t walkerFlags = AGENT_FLAG_SOLID) {
    Add(1, 0, 0, YV_AGENTDEF_CHAR, walkerFlags);
    Add(2, blockerX, 0, blockerDef, AGENT_FLAG_SOLID);
    Async(1)->m_maxSpeed = 100;
    // Drops what adding the agents queued, leaving later checks with movement notifications only.
    TakeTypes();
  }
};

TEST_F(AgentContactTest, SeparationRules) {
  Add(1, 0, 0, YV_AGENTDEF_CHAR);
  Add(2, 0, 0, YV_AGENTDEF_ITEM);
  Add(3, 0, 0, YV_AGENTDEF_CHAR);
  CAgent *a = Async(1), *item = Async(2), *b = Async(3);
  a->m_boundingRadius = 20;
  item->m_boundingRadius = 30;
  b->m_boundingRadius = 30;
  EXPECT_FLOAT_EQ(sqrtf(AgentSeparationSq(*a, *item)), 50.0f);
  EXPECT_FLOAT_EQ(sqrtf(AgentSeparationSq(*a, *b)), 106.0f);  // plus the spacing of 56
  a->m_teamToken = b->m_teamToken = 9;
  a->m_teamRadius = 10;
  b->m_teamRadius = 15;
  // Twice the smaller team radius, 2 * 10; the bounding radii play no part.
  EXPECT_FLOAT_EQ(sqrtf(AgentSeparationSq(*a, *b)), 20.0f);
  // Team mates keep the full distance from the one they walk to.
  a->m_targetAgent = 3;
  EXPECT_FLOAT_EQ(sqrtf(AgentSeparationSq(*a, *b)), 106.0f);
}

TEST(AgentContact, TimeToContact) {
  // In the first case q = 1,000,000 - 100 * 8,400 = 160,000 and t = (1,000 - 400) / 100 = 6.
  // Moving apart gives the same q but t = -14, which must come back as infinity; passing wide
  // gives a negative q.
  struct Case {
    float distSq, speedSq, dot, separationSq, seconds;
  } cases[] = {
      {100 * 100, 10 * 10, -100 * 10, 40 * 40, 6.0f},  // head on: 60 units at 10/s
      {100 * 100, 0, 0, 40 * 40, INFINITY},            // no relative motion
      {100 * 100, 10 * 10, 100 * 10, 40 * 40, INFINITY},  // moving apart
      {100 * 100, 10 * 10, 0, 40 * 40, INFINITY},         // passing wide
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    float t = AgentTimeToContact(c.distSq, c.speedSq, c.dot, c.separationSq);
    // Infinity needs its own check, because the difference of two infinities is NaN and
    // EXPECT_NEAR would fail.
    if (std::isinf(c.seconds))
      EXPECT_TRUE(std::isinf(t));
    else
      EXPECT_NEAR(t, c.seconds, 1e-4);
  }
}

TEST_F(AgentContactTest, BlockedWithoutRoomStops) {
  FakeMap::onPath = false;  // nowhere to step aside
  AddPair(300, YV_AGENTDEF_ITEM);
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 4);
  // Contact is due after 2.6 s, so 2,500 ms must still be quiet and 2,700 ms must have seen the
  // stop.
  Advance(2500);
  EXPECT_TRUE(Notes().empty());
  Advance(200);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_MOVE_STOPPED);
  EXPECT_EQ(Notes()[0].value, 4u);
  // Separation 40: contact at 260, served within the 64 ms slot.
  float x = Async(1)->m_point.x;
  EXPECT_GE(x, 259.0f);
  // 64 ms at 100 units per second adds up to 6.4 units to the 260.
  EXPECT_LE(x, 267.0f);
  EXPECT_FALSE(Async(1)->IsMoving());
}

TEST_F(AgentContactTest, BlockedWithRoomDetoursAndArrives) {
  AddPair(300, YV_AGENTDEF_ITEM);
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 4);
  Advance(2700);
  // The blocker is dead ahead, so the step is 40 + 10 = 50 units to the left, straight along +y.
  EXPECT_NE(Async(1)->m_velocity[1], 0.0f);  // stepping aside
  EXPECT_TRUE(Async(1)->m_flags & INTERNAL_FLAG_DETOUR);
  Advance(20000);
  ASSERT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
  EXPECT_EQ(Async(1)->m_point.x, 1000.0f);
  EXPECT_EQ(Async(1)->m_point.y, 0.0f);
  EXPECT_EQ(Async(1)->m_detourCount, 0u);  // the last segment was an ordinary one
}

TEST_F(AgentContactTest, TouchingTargetAgentArrives) {
  AddPair(300, YV_AGENTDEF_ITEM);
  // MoveTo is called on the agent itself to name agent 2 as the target, so the notify value and
  // the rescheduling are done by hand.
  Async(1)->m_moveNotifyValue = 6;
  Async(1)->MoveTo(AgentPoint{300, 0, 0, 0}, 2, -1);
  Async(1)->Reschedule(Async(1)->Now());
  Advance(5000);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_MOVE_ARRIVED);
  EXPECT_EQ(Notes()[0].otherAgent, 2u);
  EXPECT_EQ(Notes()[0].otherDef, YV_AGENTDEF_ITEM);
  EXPECT_EQ(Notes()[0].value, 6u);
  // Contact at 260 ends the move, well short of the target point at 300.
  EXPECT_LT(Async(1)->m_point.x, 270.0f);
}

TEST_F(AgentContactTest, NonSolidWalksThrough) {
  FakeMap::cx = 500;
  FakeMap::cy = 0;
  FakeMap::radius = 30;
  AddPair(300, YV_AGENTDEF_ITEM, 0);
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 0);
  // Both the agent at 300 and the obstacle at 500 lie on the path, yet a walker that is not solid
  // gets no timer for either.
  EXPECT_EQ(Async(1)->m_timeObstacleEvent, 0u);
  EXPECT_EQ(Async(1)->m_timeRadiusEvent, 0u);
  Advance(10000);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
}

TEST_F(AgentContactTest, ObstacleNearTargetStops) {
  FakeMap::cx = 500;
  FakeMap::cy = 0;
  FakeMap::radius = 30;
  Add(1, 0, 0, YV_AGENTDEF_CHAR, AGENT_FLAG_SOLID);
  Async(1)->m_maxSpeed = 100;
  TakeTypes();
  // The target is 10 units from the centre, inside the reach of 50, so stepping aside cannot help
  // and the walker stops.
  AgentMoveTo(1, AgentPoint{510, 0, 0, 0}, 1.0f, 0, 2);
  // Reach 20 + 30: met at x = 450 after 4.5 s.
  EXPECT_EQ(Async(1)->m_timeObstacleEvent - Async(1)->Now(), 4500u);
  Advance(6000);
  ASSERT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_STOPPED});
  EXPECT_NEAR(Async(1)->m_point.x, 450.0f, 7.0f);
}

TEST_F(AgentContactTest, ObstacleOnTheWayIsPassed) {
  FakeMap::cx = 500;
  FakeMap::cy = 0;
  FakeMap::radius = 30;
  Add(1, 0, 0, YV_AGENTDEF_CHAR, AGENT_FLAG_SOLID);
  Async(1)->m_maxSpeed = 100;
  TakeTypes();
  // Here the target is 500 units from the centre, so a detour is allowed. The step is 50 + 10 = 60
  // units to the left, and the straight line from there to the target passes about 54 units from
  // the centre, just outside the reach.
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 0);
  Advance(30000);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
  EXPECT_EQ(Async(1)->m_point.x, 1000.0f);
}

TEST_F(AgentContactTest, WalkerWarnsMovingNeighbour) {
  // Agent 2 walks across agent 1's path; agent 1 starts later and must be
  // in agent 2's contact reckoning at once.
  FakeMap::onPath = false;
  Add(1, 0, -300, YV_AGENTDEF_CHAR, AGENT_FLAG_SOLID);
  Add(2, -300, 0, YV_AGENTDEF_ITEM, AGENT_FLAG_SOLID);
  Async(1)->m_maxSpeed = 100;
  Async(2)->m_maxSpeed = 100;
  AgentMoveTo(2, AgentPoint{0, 0, 0, 0}, 1.0f, 0, 0);
  // Agent 1 still stands 300 units to the side of the path, too far for contact.
  EXPECT_EQ(Async(2)->m_timeRadiusEvent, 0u);
  AgentMoveTo(1, AgentPoint{0, 300, 0, 0}, 1.0f, 0, 0);
  // Now both close in: distSq 180,000, speedSq 20,000, dot -60,000 and separation 40 give contact
  // after about 2.7 s, set through agent 1's NeighbourUpdate.
  EXPECT_NE(Async(2)->m_timeRadiusEvent, 0u);
}

}  // namespace
