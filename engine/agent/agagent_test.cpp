/*
 * Checks movement, facing, rotation, removal and resync of agents by issuing requests and then
 * moving the clock by hand. Requests act on the world 1 copy, while world 0 stands for the server
 * and has a clock of its own. Notifications pile up until TakeTypes drains them, so tests that
 * count them drain what Add produced first. A request's notification shows up once the timer queue
 * runs, which is why Advance(0) follows a stop.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/agent/agent_test_util.h"

namespace {

class AgentMoveTest : public AgentWorldTest {
protected:
  // World 1's clock, without the frame-rate adjustment.
  void Advance(uint32_t ms) { m_agents->world[1].timerQueue.Advance(ms); }
  // Deadlines are compared as differences from this value, so the tests don't depend on where the
  // clock starts.
  uint32_t Now() { return m_agents->world[1].timerQueue.GetTime(); }
  AgentPoint Position(uint32_t agent) {
    AgentPoint point;
    AgentGetPosition(&point, agent);
    return point;
  }
};

TEST_F(AgentMoveTest, MoveArrivesAfterComputedTime) {
  Add(1, 0, 0);
  TakeTypes();
  AgentMoveTo(1, AgentPoint{100, 0, 0, 0}, 0.5f, 0, 42);
  float velocity[2];
  AgentGetMoveDirection(velocity, 1);
  // The direction is a velocity in units per second: half of a top speed of 200 gives 100, so the
  // 100 units take 1000 ms.
  EXPECT_FLOAT_EQ(hypotf(velocity[0], velocity[1]), 100.0f);
  Advance(500);
  EXPECT_FLOAT_EQ(Position(1).x, 50.0f);
  // Ends at 999 ms, one short of arrival, to pin the deadline to the exact millisecond.
  Advance(499);
  EXPECT_TRUE(Notes().empty());
  Advance(1);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_MOVE_ARRIVED);
  EXPECT_EQ(Notes()[0].value, 42u);
  EXPECT_EQ(Position(1).x, 100.0f);
  AgentGetMoveDirection(velocity, 1);
  EXPECT_EQ(velocity[0], 0.0f);
  EXPECT_FALSE(Async(1)->IsLinked());  // nothing more to wait for
  // World 0 is untouched by client requests.
  EXPECT_EQ(Sync(1)->m_point.x, 0.0f);
}

TEST_F(AgentMoveTest, NearTargetSnapsAndArrivesNextMillisecond) {
  Add(1, 10, 10);
  TakeTypes();
  AgentMoveTo(1, AgentPoint{10.5f, 10.5f, 0, 0}, 1.0f, 0, 7);
  // The target is about 0.71 units away, so the position changes at once, but the arrival notice
  // still waits for the clock to move by 1 ms.
  EXPECT_EQ(Position(1).x, 10.5f);
  Advance(0);
  EXPECT_TRUE(Notes().empty());
  Advance(1);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
}

TEST_F(AgentMoveTest, PositionAtSegmentEndIsTheSegmentPoint) {
  Add(1, 0, 0);
  // 1/3 of a unit per millisecond leaves a remainder in the duration.
  AgentMoveTo(1, AgentPoint{100, 100, 0, 0}, 1.0f, 0, 0);
  CAgent *agent = Async(1);
  // Asks for the position at the stop time itself. The comparison is exact because the stored end
  // point must be returned, not a value interpolated over a rounded duration.
  AgentPoint end = agent->PositionForQueries(agent->m_timeStopMovement);
  EXPECT_EQ(end.x, 100.0f);
  EXPECT_EQ(end.y, 100.0f);
}

TEST_F(AgentMoveTest, StopHandsBackValueOnce) {
  Add(1, 0, 0);
  TakeTypes();
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 5);
  Advance(100);
  AgentStopMove(1, 9);
  // The agent already stands here, yet a second stop still produces its own notification.
  AgentStopMove(1, 0);
  Advance(0);
  ASSERT_EQ(TakeTypes(), (std::vector<uint32_t>{AGENT_NOTIFY_MOVE_STOPPED, AGENT_NOTIFY_MOVE_STOPPED}));
  EXPECT_FLOAT_EQ(Position(1).x, 20.0f);
  // The full move would have taken 5000 ms, so an arrival left pending by the stop would show up
  // in this span.
  Advance(10000);
  EXPECT_FLOAT_EQ(Position(1).x, 20.0f);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(AgentMoveTest, StopValuesComeBackThenZero) {
  Add(1, 0, 0);
  TakeTypes();
  AgentMoveTo(1, AgentPoint{1000, 0, 0, 0}, 1.0f, 0, 5);
  // Sets the value once and calls Stop directly, since AgentStopMove would overwrite it each time.
  // The second Stop reports 0, which shows that the first one used the value up.
  Async(1)->m_moveNotifyValue = 9;
  Async(1)->Stop();
  Async(1)->Stop();
  Advance(0);
  ASSERT_EQ(Notes().size(), 2u);
  EXPECT_EQ(Notes()[0].value, 9u);
  EXPECT_EQ(Notes()[1].value, 0u);
}

TEST_F(AgentMoveTest, ZeroTopSpeedStands) {
  Add(1, 0, 0);
  TakeTypes();
  // With no speed there is no arrival time, so the request ends as a stop that hands back the
  // caller's value 3.
  Async(1)->m_maxSpeed = 0;
  AgentMoveTo(1, AgentPoint{500, 0, 0, 0}, 1.0f, 0, 3);
  Advance(1000);
  EXPECT_EQ(Position(1).x, 0.0f);
  EXPECT_FALSE(Async(1)->IsMoving());
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_MOVE_STOPPED);
  EXPECT_EQ(Notes()[0].value, 3u);
}

TEST_F(AgentMoveTest, MoveSpeedLimits) {
  Add(1, 0, 0);
  // Both limits are inclusive: 0.01 and 1.0 pass, while 0.009 and 1.01 below do not.
  AgentMoveTo(1, AgentPoint{50, 0, 0, 0}, 0.01f, 0, 0);
  AgentMoveTo(1, AgentPoint{50, 0, 0, 0}, 1.0f, 0, 0);
  EXPECT_DEATH(AgentMoveTo(1, AgentPoint{50, 0, 0, 0}, 0.009f, 0, 0),
               "moveSpeed >= AGENT_MIN_MOVE_SPEED");
  EXPECT_DEATH(AgentMoveTo(1, AgentPoint{50, 0, 0, 0}, 1.01f, 0, 0),
               "moveSpeed <= AGENT_MAX_MOVE_SPEED");
  EXPECT_DEATH(AgentMoveTo(1, AgentInvalidPoint(), 1.0f, 0, 0),
               "targetPoint.position != AGENT_INVALID_POSITION");
  // The world rectangle includes a 1024 unit margin, and 11025 lies beyond even that.
  EXPECT_DEATH(AgentMoveTo(1, AgentPoint{11025, 0, 0, 0}, 1.0f, 0, 0), "pos.x <= worldDims.x1");
  EXPECT_DEATH(AgentMoveTo(2, AgentPoint{0, 0, 0, 0}, 1.0f, 0, 0), "index < m_count");
}

TEST_F(AgentMoveTest, MoveMarksClientControlled) {
  Add(1);
  Add(2);
  AgentMoveTo(2, AgentPoint{50, 0, 0, 0}, 1.0f, 0, 0);
  EXPECT_EQ(m_agents->tracker.controlledAgent, 2u);
  const float direction[2] = {1, 0};
  // Agent 1 was not marked yet, so control passes to it. Marking an agent that already carries the
  // mark changes nothing, as the last call shows.
  AgentSetFacing(1, direction, 1);
  EXPECT_EQ(m_agents->tracker.controlledAgent, 1u);
  AgentSetFacing(2, direction, 1);  // still marked: stays with 1
  EXPECT_EQ(m_agents->tracker.controlledAgent, 1u);
}

TEST(AgentFacing, ModesForOneDirection) {
  const float d[2] = {0.6f, 0.8f};
  // Lengths of the vectors (2, 1) and (1, 1), which bring the diagonal modes back to unit length.
  // Mode 2 is twice the direction plus its right-hand normal (0.8, -0.6): (2.0, 1.0) / 2.236 =
  // (0.894, 0.447).
  const float s5 = sqrtf(5.0f), s2 = sqrtf(2.0f);
  struct Case {
    uint32_t mode;
    bool changes;
    float x, y;
  } cases[] = {
      {0, false, 0, 0},
      {1, true, 0.6f, 0.8f},
      {2, true, (1.2f + 0.8f) / s5, (1.6f - 0.6f) / s5},
      {3, true, (1.2f - 0.8f) / s5, (1.6f + 0.6f) / s5},
      {4, true, -0.6f, -0.8f},
      {5, true, (-0.6f + 0.8f) / s2, (-0.8f - 0.6f) / s2},
      {6, true, (-0.6f - 0.8f) / s2, (-0.8f + 0.6f) / s2},
      {7, true, 0.8f, -0.6f},
      {8, true, -0.8f, 0.6f},
      {9, false, 0, 0},  {10, false, 0, 0}, {11, false, 0, 0}, {12, false, 0, 0},
      {13, false, 0, 0}, {14, false, 0, 0}, {15, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // 9 is outside the range of a unit vector, so finding it afterwards proves that a mode without
    // effect left the output alone.
    float facing[2] = {9, 9};
    EXPECT_EQ(AgentFacingFromMode(c.mode, d, facing), c.changes);
    if (!c.changes) {
      EXPECT_EQ(facing[0], 9.0f);
      continue;
    }
    EXPECT_NEAR(facing[0], c.x, 1e-6);
    EXPECT_NEAR(facing[1], c.y, 1e-6);
  }
}

TEST_F(AgentMoveTest, MoveAppliesFacingMode) {
  Add(1, 0, 0);
  AgentMoveTo(1, AgentPoint{0, 100, 0, 0}, 1.0f, 4, 0);  // face away
  float facing[2];
  AgentGetFacing(facing, 1);
  EXPECT_NEAR(facing[0], 0.0f, 1e-6);
  EXPECT_NEAR(facing[1], -1.0f, 1e-6);
}

TEST_F(AgentMoveTest, RotationTurnsShortWayThroughPi) {
  Add(1, 0, 0);
  TakeTypes();
  CAgent *agent = Async(1);
  agent->m_facing[0] = cosf(3.0f);
  agent->m_facing[1] = sinf(3.0f);
  // Infinity marks the angle as unset, so the rotation starts from the facing vector written above
  // and not from an older angle.
  agent->m_angle = INFINITY;
  AgentRotateTo(1, -3.0f, 1.0f, 11);
  EXPECT_EQ(agent->m_timeStopRotation - Now(), 283u);  // 0.283 rad at 1 rad/s
  // 28 steps of 10 ms cover 280 of the 283 ms. The angle passes pi after about 142 ms and wraps to
  // the negative side, ending the loop near -3.003.
  for (uint32_t step = 0; step < 28; ++step) {
    Advance(10);
    float angle = agent->AngleAt(Now());
    EXPECT_GE(angle, -3.14159265f);
    EXPECT_LE(angle, 3.14159265f);
    EXPECT_TRUE(angle >= 3.0f || angle <= -3.0f) << angle;  // never the long way
  }
  Advance(3);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_ROTATE_DONE});
  float facing[2];
  AgentGetFacing(facing, 1);
  EXPECT_FLOAT_EQ(facing[0], cosf(-3.0f));
  EXPECT_FLOAT_EQ(facing[1], sinf(-3.0f));
}

TEST_F(AgentMoveTest, RotationRateClampsAndInfiniteTarget) {
  Add(1, 0, 0);
  // Rates outside the range are raised or lowered to its ends, and 2.0 inside it is kept.
  struct Case {
    float rate, stored;
  } cases[] = {{0.001f, 0.03141593f}, {100.0f, 62.831856f}, {2.0f, 2.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    AgentRotateTo(1, 1.0f, c.rate, 0);
    EXPECT_EQ(Async(1)->m_rotationRate, c.stored);
  }
  AgentRotateTo(1, INFINITY, 1.0f, 0);
  // An endless rotation still gets a finite deadline, 2^29 - 1 ms ahead.
  EXPECT_EQ(Async(1)->m_timeStopRotation - Now(), 0x1FFFFFFFu);
  // Zero is refused outright, although a tiny positive rate is raised to the minimum.
  EXPECT_DEATH(AgentRotateTo(1, 1.0f, 0.0f, 0), "rotationRate > 0");
  EXPECT_DEATH(AgentRotateTo(1, 3.2f, 1.0f, 0), "infinity \\|\\| \\(targetAngle <= PI\\)");
}

TEST_F(AgentMoveTest, RotationAndMovement) {
  Add(1, 0, 0);
  Add(2, 0, 0, YV_AGENTDEF_CHAR, AGENT_FLAG_PERSISTENT_ROTATION);
  TakeTypes();
  // Starting a move cancels a rotation silently.
  AgentRotateTo(1, 2.0f, 1.0f, 0);
  AgentMoveTo(1, AgentPoint{500, 0, 0, 0}, 1.0f, 0, 0);
  EXPECT_EQ(Async(1)->m_timeStopRotation, 0u);
  // And a rotation request to a moving agent is ignored.
  AgentRotateTo(1, 2.0f, 1.0f, 0);
  EXPECT_EQ(Async(1)->m_timeStopRotation, 0u);
  // Unless its rotation persists.
  AgentMoveTo(2, AgentPoint{500, 0, 0, 0}, 1.0f, 0, 0);
  AgentRotateTo(2, 2.0f, 1.0f, 0);
  EXPECT_NE(Async(2)->m_timeStopRotation, 0u);
  Advance(0);
  EXPECT_TRUE(Notes().empty());
  // Rotating and moving at once, agent 2 reports the stopped rotation alone, with no notice for
  // the move that goes on.
  AgentStopRotate(2, 8);
  Advance(0);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_ROTATE_STOPPED);
  EXPECT_EQ(Notes()[0].value, 8u);
}

TEST_F(AgentMoveTest, RemoveAllWithoutAdvanceKeepsObjectsUntilFlush) {
  Add(1, 0, 0);
  Add(5, 100, 0);
  TakeTypes();
  AgentRemoveAll(false);
  EXPECT_FALSE(AgentExists(1));
  EXPECT_FALSE(AgentExists(5));
  // Removal has only flagged the objects at this point. They stay in their arrays until the
  // notification queue is flushed.
  EXPECT_NE(Sync(5), nullptr);
  EXPECT_NE(Async(5), nullptr);
  m_agents->notifyQueue.Flush();
  EXPECT_EQ(TakeTypes(), (std::vector<uint32_t>{AGENT_NOTIFY_REMOVED, AGENT_NOTIFY_REMOVED}));
  EXPECT_EQ(Sync(5), nullptr);
  EXPECT_EQ(Async(1), nullptr);
  // Nothing is left in the cell maps.
  CBitArray found;
  // The rectangle spans the whole int8_t range, so an entry left in any cell would be found.
  m_agents->world[1].cellMap.Query(&found, 0, {-128, -128, 127, 127});
  EXPECT_EQ(found.Count(), 0u);
}

TEST_F(AgentMoveTest, CellEventAtLeadingEdge) {
  Add(1, 1000, 0);
  Async(1)->m_boundingRadius = 22;  // with half the spacing of 56: 50
  Async(1)->m_maxSpeed = 100;
  AgentMoveTo(1, AgentPoint{5000, 0, 0, 0}, 1.0f, 0, 0);
  // The leading edge starts at 1050 and meets the cell border at 2048 after 998 units, which take
  // 9980 ms at 100 units per second.
  EXPECT_EQ(Async(1)->m_timeCellEvent - Now(), 9980u);
  // The event is served at the end of its 64 ms slot.
  EXPECT_EQ(Async(1)->GetTargetMs(), (Now() + 9980) | 63);
  Advance(10000);
  EXPECT_TRUE(Async(1)->m_cellRect[0].x1 == 2);
}

TEST_F(AgentMoveTest, SyncAllTakesWorldZeroState) {
  Add(1, 0, 0);
  Add(2, 0, 0);
  // The server moves both in world 0; the client moved agent 1 itself and
  // controls it.
  for (uint32_t agent = 1; agent <= 2; ++agent) {
    Sync(agent)->m_facing[0] = 0;
    Sync(agent)->m_facing[1] = 1;
    Sync(agent)->m_angle = INFINITY;
    // Calls the object directly, because AgentMoveTo would act on world 1 and mark the agent as
    // controlled.
    Sync(agent)->MoveTo(AgentPoint{0, 400, 0, 0}, 0, -1);
  }
  AgentMoveTo(1, AgentPoint{400, 0, 0, 0}, 1.0f, 0, 0);
  // The two clocks are independent, so each must be moved. In 500 ms a server copy covers 100 of
  // its 400 units.
  m_agents->world[0].timerQueue.Advance(500);
  Advance(500);
  AgentSyncAll();
  EXPECT_FLOAT_EQ(Position(2).y, 100.0f);
  EXPECT_FLOAT_EQ(Position(1).y, 100.0f);
  // The client's own move had reached x = 100 by now, and the resync discards it even for the
  // controlled agent.
  EXPECT_EQ(Position(1).x, 0.0f);
  float facing[2];
  AgentGetFacing(facing, 2);
  EXPECT_NEAR(facing[1], 1.0f, 1e-6);  // adopted
  AgentGetFacing(facing, 1);
  EXPECT_NEAR(facing[0], 1.0f, 1e-6);  // the controlled agent keeps its own
  // World 0 stays still here, so reaching 400 proves that the resync took over the running move
  // and not just a position.
  Advance(1500);
  EXPECT_FLOAT_EQ(Position(2).y, 400.0f);
}

}  // namespace
