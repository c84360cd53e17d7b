/*
 * Packs server messages with Python's struct, hands them straight to the registered handlers
 * without a connection, and checks the agents, the notifications and the log. Send finds the
 * handler by the id at the front of the record. Sync and Async then read the two copies of an
 * agent, in world 0 and world 1. Messages 31 and 32 drive world 0's clock while the tests advance
 * world 1 by hand, so the two can be set apart on purpose. Notes and log lines pile up across
 * calls, so a test drains them before the step it wants to judge.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "engine/agent/agent_test_util.h"
#include "engine/agent/agmsg.h"
#include "net/msg/msgchannel.h"
#include "testing/python.h"

namespace {

// Records packed by Python's struct, as the channel decodes them: the id,
// then a 4-byte slot per field and 8 bytes per two-float field.
std::vector<uint8_t> Pack(const std::string &format, const std::string &values) {
  // The values are evaluated as Python source, which is how a case can pass float('nan'). The "<"
  // packs little-endian without padding.
  std::vector<std::string> lines =
      PythonRunShared("import struct\nprint(struct.pack('<" + format + "', " + values + ").hex())\n");
  EXPECT_EQ(lines.size(), 1u);
  // If Python printed nothing, the empty record stops at the size check in Send instead of
  // indexing a missing line.
  return lines.empty() ? std::vector<uint8_t>{} : FromHex(lines[0]);
}

// Message 33 as the server describes an agent.
struct AddRecord {
  // The defaults describe a valid agent standing at the origin, so a test sets just the fields it
  // is about. Fields kept as strings are pasted into the Python expression and can hold several
  // values or a non-finite one.
  uint32_t agent = 5, instance = 77, def = YV_AGENTDEF_CHAR, flags = 0;
  std::string position = "0.0, 0.0, 0";
  std::string facing = "1.0, 0.0";
  uint32_t facingMode = 1;
  std::string maxSpeed = "100.0";
  float moveSpeed = 1, boundingRadius = 20;
  uint32_t teamToken = 0;
  float teamRadius = 0;
  uint32_t timeStopMovement = 0, timeStopRotation = 0, time = 0, detourCount = 0;
  std::string velocity = "0.0, 0.0";
  std::string target = "0.0, 0.0, 0";
  uint32_t targetAgent = 0;
  std::string segment = "0.0, 0.0, 0";

  std::vector<uint8_t> Bytes() const {
    // to_string writes floats in fixed notation with six decimals: 1e30f survives as a long
    // decimal, but anything below 0.0000005 would be sent as 0.
    std::string v = "33, " + std::to_string(agent) + ", " + std::to_string(instance) + ", " +
                    std::to_string(def) + ", " + std::to_string(flags) + ", " + position + ", " +
                    facing + ", " + std::to_string(facingMode) + ", " + maxSpeed +
                    ", " + std::to_string(moveSpeed) + ", " + std::to_string(boundingRadius) +
                    ", " + std::to_string(teamToken) + ", " + std::to_string(teamRadius) + ", " +
                    std::to_string(timeStopMovement) + ", " + std::to_string(timeStopRotation) +
                    ", " + std::to_string(time) + ", " + std::to_string(detourCount) + ", " +
                    velocity + ", " + target + ", " + std::to_string(targetAgent) + ", " + segment;
    std::vector<uint8_t> bytes = Pack("5I2fi2fI3fIf4I2f2fiI2fi", v);
    // Twenty-one 4-byte slots and four...
    EXPECT_EQ(bytes.size(), 116u);
    return bytes;
  }
};

// Reading consumes the queue, so each call returns just the lines logged since the one before.
std::vector<std::u16string> ReadLog(LogQueue *queue) {
  std::vector<std::u16string> out;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(queue, &severity))
    out.push_back(text);
  return out;
}

class AgentMsgTest : public AgentWorldTest {
protected:
  void SetUp() override {
    AgentWorldTest::SetUp();
    m_log = LogQueueOpen(0);
  }
  void TearDown() override {
    LogQueueClose(m_log);
    AgentWorldTest::TearDown();
  }
  // A failed ASSERT here leaves Send but not the calling test, which runs on with the message
  // undelivered.
  void Send(const std::vector<uint8_t> &record) {
    ASSERT_GE(record.size(), 4u);
    uint32_t id = record[0] | record[1] << 8;
    const MsgRecvDef *def = AgentMsgRecvDef(id);
    ASSERT_TRUE(def);
    // Malformed records are held to this too: a handler drops a bad message and still returns 1.
    EXPECT_EQ(def->dispatch(record.data(), nullptr), 1u);
  }
  void Send(const std::string &format, const std::string &values) { Send(Pack(format, values)); }
  std::vector<std::u16string> Log() { return ReadLog(m_log); }
  uint32_t Time(uint32_t world) { return m_agents->world[world].timerQueue.GetTime(); }

  LogQueue *m_log = nullptr;
};

TEST_F(AgentMsgTest, TablesAreRegistered) {
  uint32_t largest;
  MsgChannel *channel = MsgChannelAcquire(AGENT_MSG_PROTOCOL, nullptr, &largest);
  ASSERT_TRUE(channel);
  for (uint32_t id = AGENT_MSG_FIRST; id <= AGENT_MSG_LAST; ++id)
    EXPECT_TRUE(MsgChannelGetRecvDef(channel, id)) << id;
  EXPECT_EQ(MsgChannelGetSendDef(channel, 11)->count, 1u);
  EXPECT_EQ(MsgChannelGetSendDef(channel, 12)->count, 1u);
  // Message 33 is the largest, with the same 116 bytes that AddRecord::Bytes checks.
  EXPECT_EQ(largest, 116u);
  MsgChannelRelease(channel);
}

TEST_F(AgentMsgTest, AddCreatesBothCopiesWithShiftedTimes) {
  Send("2I", "32, 1000");
  // World 1 now reads 1200 against world 0's 1000. The add has to carry that lead of 200 ms into
  // world 1's end time: 2000 becomes 2200.
  m_agents->world[1].timerQueue.Advance(200);
  AddRecord add;
  add.position = "-50.0, 0.0, 3";
  add.time = 1000;
  add.timeStopMovement = 2000;
  add.velocity = "100.0, 0.0";
  add.target = add.segment = "50.0, 0.0, 3";
  add.instance = 77;
  Send(add.Bytes());
  CAgent *sync = Sync(5), *async = Async(5);
  ASSERT_TRUE(sync && async);
  EXPECT_EQ(sync->m_timeStopMovement, 2000u);
  EXPECT_EQ(async->m_timeStopMovement, 2200u);
  EXPECT_EQ(async->m_time, 1000u);  // the snapshot time stays
  EXPECT_EQ(async->m_point.plane, 3);
  EXPECT_EQ(sync->m_boundingRadius, 20.0f);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_CREATED);
  EXPECT_EQ(Notes()[0].clientData, (void *)77);
  TakeTypes();

  // World 0 reaches the end after 1,000 ms of server time; world 1 200 ms
  // after it.
  Send("2I", "31, 1000");
  EXPECT_FLOAT_EQ(sync->PositionForQueries(Time(0)).x, 50.0f);
  EXPECT_TRUE(Notes().empty());  // world 0 tells nobody
  // World 1 still stands at 1200, since a lag of 800 ms is not caught up at once. Its end is at
  // 2200, so 999 ms falls one short and the next one fires the arrival.
  m_agents->world[1].timerQueue.Advance(999);
  EXPECT_TRUE(Notes().empty());
  m_agents->world[1].timerQueue.Advance(1);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
}

TEST_F(AgentMsgTest, TimeStepMeasuresLag) {
  // The lag is world 0's time minus world 1's after the step. In the first case world 0 goes to
  // 5100 while world 1 is at 5020, which leaves 80.
  struct Case {
    uint32_t world1Ahead;  // before the message
    uint32_t elapsed;
    int32_t lag;
    uint32_t world1Advanced;
  } cases[] = {
      {20, 100, 80, 0},       // the frame rate closes it
      {0, 1500, 0, 1500},     // too far behind: caught up at once
      {11000, 100, 0, 0x7FFFFFFF},  // far ahead: round the clock
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    // Message 32 puts both clocks at 5000, so no case inherits the gap of the one before.
    Send("2I", "32, 5000");
    m_agents->world[1].timerQueue.Advance(c.world1Ahead);
    uint32_t before = Time(1);
    // A nonzero stall count shows that the time step itself clears it.
    m_agents->clockStallMs = 900;
    Send("2I", "31, " + std::to_string(c.elapsed));
    EXPECT_EQ(Time(0), 5000u + c.elapsed);
    EXPECT_EQ(m_agents->clockLag, c.lag);
    EXPECT_EQ(Time(1) - before, c.world1Advanced);
    EXPECT_EQ(m_agents->clockStallMs, 0u);
  }
}

TEST_F(AgentMsgTest, CatchUpFiresWorldOneTimers) {
  AddRecord add;
  add.timeStopMovement = 1000;
  add.velocity = "100.0, 0.0";
  add.target = add.segment = "100.0, 0.0, 0";
  Send(add.Bytes());
  TakeTypes();
  // Nothing advances world 1 by hand. Being 1500 ms behind makes the handler catch it up, which
  // carries it past the end time of 1000 and fires the arrival within this message.
  Send("2I", "31, 1500");
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});
}

TEST_F(AgentMsgTest, PositionCheck) {
  Send(AddRecord().Bytes());
  uint32_t good = Sync(5)->PositionChecksum();
  Send("3I", "36, 5, " + std::to_string(good));
  EXPECT_TRUE(Log().empty());
  // One flipped bit is enough for a mismatch, and the check reports it without moving the agent or
  // failing the dispatch.
  Send("3I", "36, 5, " + std::to_string(good ^ 1));
  EXPECT_EQ(Log(), std::vector<std::u16string>{u"Agent 5 position out of sync with server"});
  AgentDisableSyncCheck();
  Send("3I", "36, 5, " + std::to_string(good ^ 1));
  EXPECT_TRUE(Log().empty());
}

TEST_F(AgentMsgTest, NotifyAndRemoveAll) {
  Send(AddRecord().Bytes());
  AddRecord other;
  other.agent = 6;
  Send(other.Bytes());
  TakeTypes();
  Send("3I", "35, 6, 1234");
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].type, AGENT_NOTIFY_MESSAGE);
  EXPECT_EQ(Notes()[0].otherAgent, 6u);
  EXPECT_EQ(Notes()[0].value, 1234u);
  TakeTypes();
  Send("3I", "35, 99, 1");  // unknown: ignored
  // Agent 0 with value 0 removes every agent. They stop existing at once, but their notices wait
  // in the queue until the Flush below.
  Send("3I", "35, 0, 0");
  EXPECT_FALSE(AgentExists(5));
  EXPECT_FALSE(AgentExists(6));
  EXPECT_TRUE(Notes().empty());
  m_agents->notifyQueue.Flush();
  EXPECT_EQ(TakeTypes(), (std::vector<uint32_t>{AGENT_NOTIFY_REMOVED, AGENT_NOTIFY_REMOVED}));
}

TEST_F(AgentMsgTest, ServerRequests) {
  Send(AddRecord().Bytes());
  TakeTypes();
  CAgent *sync = Sync(5), *async = Async(5);
  // The first plane belongs to the target, the last to the agent's present position, where -1
  // leaves it unchanged. Message 43 below passes 4 there and so changes it.
  Send("2I2fii", "42, 5, 300.0, 0.0, 2, -1");
  EXPECT_TRUE(sync->IsMoving());
  EXPECT_EQ(sync->m_targetPoint.plane, 2);
  EXPECT_FALSE(async->IsMoving());  // world 1 follows through the tracker

  Send("2I2fiiI", "43, 5, 300.0, 0.0, 0, 4, 9");
  // Agent 9 was never created; the id is stored all the same.
  EXPECT_EQ(sync->m_targetAgent, 9u);
  EXPECT_EQ(sync->m_point.plane, 4);

  Send("3I", "37, 5, 88");
  EXPECT_EQ(async->instanceValue, 88u);
  Send("3I", "48, 5, 3");
  EXPECT_EQ(sync->m_teamToken, 3u);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_TEAM});  // world 1 only
  Send("2If", "40, 5, 50.0");
  EXPECT_EQ(async->m_maxSpeed, 50.0f);
  Send("2I", "41, 5");
  EXPECT_FALSE(sync->IsMoving());
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_STOPPED});

  Send("2I2fI", "38, 5, 0.0, 1.0, 1");
  EXPECT_EQ(async->m_facing[1], 1.0f);
  // The angle comes first, then the rate. A nonzero stop time marks a rotation in progress, and
  // message 46 puts it back to 0.
  Send("2I2f", "47, 5, 1.0, 2.0");
  EXPECT_NE(sync->m_timeStopRotation, 0u);
  EXPECT_NE(async->m_timeStopRotation, 0u);
  Send("2I", "46, 5");
  EXPECT_EQ(sync->m_timeStopRotation, 0u);
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_ROTATE_STOPPED});

  // The client's own agent keeps its prediction until the server
  // teleports it.
  const float east[2] = {1, 0};
  AgentSetFacing(5, east, 1);
  Send("2I2fI", "38, 5, 0.0, -1.0, 1");
  EXPECT_EQ(async->m_facing[0], 1.0f);
  EXPECT_EQ(sync->m_facing[1], -1.0f);
  Send("2I2fi", "45, 5, 700.0, 10.0, 1");
  EXPECT_EQ(sync->m_point.x, 700.0f);
  EXPECT_EQ(async->m_point.y, 10.0f);
  EXPECT_FALSE(AgentTrackIsControlled(5));

  Send("2IfI", "44, 5, 0.5, 0");
  Send("2I2fii", "42, 5, 800.0, 10.0, 1, -1");
  EXPECT_EQ(sync->m_moveSpeed, 0.5f);
  // The maximum speed of 50 set by message 40, times the factor 0.5 from message 44, gives 25.
  EXPECT_FLOAT_EQ(hypotf(sync->m_velocity[0], sync->m_velocity[1]), 25.0f);

  Send("2I", "34, 5");
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_REMOVED});
  EXPECT_EQ(Sync(5), nullptr);
}

TEST_F(AgentMsgTest, MalformedMessagesAreDropped) {
  Send(AddRecord().Bytes());
  TakeTypes();
  Log();
  // Starts from a valid record under the free id 8 and lets the case break it, so the broken field
  // is the one reason for refusal. The id is set before the change runs, which lets the id cases
  // override it.
  auto add = [](auto change) {
    AddRecord record;
    record.agent = 8;
    change(record);
    return record.Bytes();
  };
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
  } cases[] = {
      {"elapsed", Pack("2I", "31, 2147483648")},
      {"def 0", add([](AddRecord &r) { r.def = 0; })},
      {"def 9", add([](AddRecord &r) { r.def = 9; })},
      {"id 0", add([](AddRecord &r) { r.agent = 0; })},
      {"id too large", add([](AddRecord &r) { r.agent = 0x7FFFFFFF; })},
      {"existing id", add([](AddRecord &r) { r.agent = 5; })},
      {"outside", add([](AddRecord &r) { r.position = "20000.0, 0.0, 0"; })},
      {"nan", add([](AddRecord &r) { r.position = "float('nan'), 0.0, 0"; })},
      {"target outside", add([](AddRecord &r) {
         r.timeStopMovement = 100;
         r.target = "0.0, -20000.0, 0";
       })},
      {"path came from outside", add([](AddRecord &r) {
         // Traced back from the snapshot at 200000 ms to world 0's clock at 0, a speed of 100
         // units a second puts the agent at x = -20000, outside the world.
         r.time = 200000;
         r.timeStopMovement = 200100;
         r.velocity = "100.0, 0.0";
         r.target = r.segment = "10.0, 0.0, 0";
       })},
      {"path leaves the world", add([](AddRecord &r) {
         // The target is inside, but 200 seconds at 100 units a second would carry the agent to x
         // = 20000.
         r.timeStopMovement = 200000;
         r.velocity = "100.0, 0.0";
         r.target = r.segment = "500.0, 0.0, 0";
       })},
      {"team radius", add([](AddRecord &r) { r.teamRadius = 30; })},
      {"infinite max speed", add([](AddRecord &r) { r.maxSpeed = "float('inf')"; })},
      {"unknown agent", Pack("2I", "34, 6")},
      {"unknown agent move", Pack("2I2fii", "42, 6, 0.0, 0.0, 0, 0")},
      {"move outside", Pack("2I2fii", "42, 5, 0.0, 11025.0, 0, 0")},
      {"teleport outside", Pack("2I2fi", "45, 5, -11025.0, 0.0, 0")},
      {"speed", Pack("2IfI", "44, 5, 0.009, 0")},
      {"max speed", Pack("2If", "40, 5, -1.0")},
      {"rate", Pack("2I2f", "47, 5, 1.0, 0.0")},
      {"angle", Pack("2I2f", "47, 5, 4.0, 1.0")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Send(c.record);
    // Exactly one line: neither a silent drop nor a second complaint passes.
    EXPECT_EQ(Log().size(), 1u);
  }
  // None of the refused messages may leave a trace: no agent 8, no clock step, agent 5 still at
  // the origin and no notices.
  EXPECT_EQ(Sync(8), nullptr);
  EXPECT_EQ(Time(0), 0u);
  EXPECT_EQ(Sync(5)->m_point.x, 0.0f);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(AgentMsgTest, SlowRotationNeverEnds) {
  Send(AddRecord().Bytes());
  Send("2I2f", "47, 5, 1.0, 1e-30");
  // The real duration would overflow the millisecond clock, so it is held at 0x1FFFFFFF ms, about
  // 6.2 days. That keeps the end time ahead of the clock in the timer queue's signed comparison.
  // Each world counts from its own clock.
  EXPECT_EQ(Sync(5)->m_timeStopRotation, Time(0) + 0x1FFFFFFF);
  EXPECT_EQ(Async(5)->m_timeStopRotation, Time(1) + 0x1FFFFFFF);
}

TEST_F(AgentMsgTest, HugeRadiusCoversTheWholeMap) {
  AddRecord add;
  add.boundingRadius = 1e30f;
  add.teamRadius = 0;
  Send(add.Bytes());
  ASSERT_TRUE(Sync(5));
  // A radius of 1e30 fits no cell index, so the rectangle must stop at the map's dimensions.
  EXPECT_TRUE(Sync(5)->m_cellRect[0] == m_agents->world[0].cellMap.m_dims);
}

TEST_F(AgentMsgTest, SpeedWithoutMoveWaitsForTheNextMove) {
  AddRecord add;
  add.timeStopMovement = 1000;
  add.velocity = "100.0, 0.0";
  add.target = add.segment = "100.0, 0.0, 0";
  Send(add.Bytes());
  Send("2IfI", "44, 5, 0.5, 0");
  Send("2I", "31, 1000");
  // The clock stepped with no move after the speed change, which leaves one log line. The walk
  // under way keeps its old speed and still reaches 100 at 1000 ms.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(Sync(5)->m_point.x, 100.0f);
  Send("2I2fii", "42, 5, 0.0, 0.0, 0, -1");
  // Now the factor counts: 100 times 0.5, towards smaller x.
  EXPECT_FLOAT_EQ(Sync(5)->m_velocity[0], -50.0f);
}

// The server's clock jumps: everything an agent keeps in the world's time
// moves with it, whichever way the clock goes.
TEST_F(AgentMsgTest, SetTimeMovesStoredTimes) {
  // At the jump the clock reads 1500 and the walk ends at 2000, so 500 ms remain. Going to 5000
  // moves the end to 5500, and going back to 200 moves it to 700. From 0xFFFFFE0C, which is 500
  // below the wrap, the end lands on 0 and is moved to 1.
  struct Case {
    uint32_t to;
    uint32_t late;  // an end time that lands on 0 (none) comes 1 ms later
  } cases[] = {{5000, 0}, {200, 0}, {0xFFFFFE0C, 1}};
  for (const Case &c : cases) {
    uint32_t to = c.to;
    SCOPED_TRACE(to);
    Send("2I", "32, 1000");
    AddRecord add;
    add.position = "0.0, 0.0, 0";
    add.time = 1000;
    add.timeStopMovement = 2000;
    add.velocity = "100.0, 0.0";
    add.target = add.segment = "100.0, 0.0, 0";
    Send(add.Bytes());
    Send("2I", "31, 500");
    m_agents->world[1].timerQueue.Advance(500);
    TakeTypes();

    Send("2I", "32, " + std::to_string(to));
    Send("2I", "31, 250");
    m_agents->world[1].timerQueue.Advance(250);
    // Half the way was done before the jump, and 250 ms more at 100 units a second makes 75.
    EXPECT_FLOAT_EQ(Sync(5)->PositionForQueries(Time(0)).x, 75.0f);
    EXPECT_FLOAT_EQ(Async(5)->PositionForQueries(Time(1)).x, 75.0f);
    // With the 250 ms above this comes to 499 of the 500 ms left, or 500 of 501 where the end was
    // moved.
    m_agents->world[1].timerQueue.Advance(249 + c.late);
    EXPECT_TRUE(Notes().empty());
    m_agents->world[1].timerQueue.Advance(1);
    EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_MOVE_ARRIVED});

    // A move after the jump is timed from the new clock.
    Send("2I", "31, 250");
    Send("2I2fii", "42, 5, 200.0, 0.0, 0, -1");
    // From 100 to 200 at 100 units a second takes 1000 ms, so 999 leaves it walking and one more
    // ends it.
    Send("2I", "31, 999");
    EXPECT_TRUE(Sync(5)->IsMoving());
    Send("2I", "31, 1");
    EXPECT_FALSE(Sync(5)->IsMoving());
    EXPECT_EQ(Sync(5)->m_point.x, 200.0f);
    // The next case adds agent 5 again, and an add for an existing id is refused.
    Send("2I", "34, 5");
    TakeTypes();
  }
}

// World 1 follows world 0's recorded path across the jump instead of
// taking the end of a path that seems long over.
TEST_F(AgentMsgTest, SetTimeKeepsTheRecordedPath) {
  Send("2I", "32, 1000");
  Send(AddRecord().Bytes());
  Send("2I2fii", "42, 5, 1000.0, 0.0, 0, -1");
  Send("2I", "31, 100");
  AgentAdvanceTime(100);
  // The path runs from 1000 to 11000 ms. Left unshifted, it would be long over at 60000 and world
  // 1 would jump to x = 1000.
  Send("2I", "32, 60000");
  AgentAdvanceTime(100);
  float x = Async(5)->PositionForQueries(Time(1)).x;
  // Two frames of 100 ms at 100 units a second make 20; the tolerance leaves room for how world 1
  // follows the path.
  EXPECT_NEAR(x, 20.0f, 2.0f);
  EXPECT_TRUE(Async(5)->IsMoving());
}

// The clock starts at 0: a path recorded then is a path like any other.
TEST_F(AgentMsgTest, PathRecordedAtClockZero) {
  Send(AddRecord().Bytes());
  Send("2I2fii", "42, 5, 100.0, 0.0, 0, -1");
  AgentAdvanceTime(10);
  EXPECT_TRUE(Async(5)->IsMoving());
  // World 0's clock has not stepped, so this second path is recorded at 0 as well and must still
  // replace the first.
  Send("2I2fii", "42, 5, 0.0, 100.0, 0, -1");
  for (int frame = 0; frame < 3; ++frame)
    AgentAdvanceTime(10);
  EXPECT_EQ(Async(5)->m_targetPoint.y, 100.0f);
}

}  // namespace
