/*
 * Exercises the agent timer queue, the notification queue and the cell map through their own
 * methods and checks the visible results. The timer tests link timer objects into a world's queue
 * and move its clock; LogTimer writes its key and the firing time to the file-wide s_log, which
 * the tests then compare in order. The notification tests queue entries, flush them and compare
 * the notes collected for the agents. The cell map test needs no agents and works on a map of its
 * own. Death tests match the text of the assertion that rejects a misuse.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/log.h"
#include "engine/agent/agent_test_util.h"

namespace {

// Entries read key@time in firing order, with the time taken from the queue's clock during the
// callback.
std::vector<std::string> s_log;

class LogTimer : public CAgentTimer {
public:
  // rearmMs alone changes nothing: TimerProc re-arms only once a test has also set m_rearm.
  explicit LogTimer(uint32_t key, uint32_t rearmMs = 0) : m_rearmMs(rearmMs) { m_orderKey = key; }
  void TimerProc() override {
    // Fetched before Remove, so that the later calls do not depend on what unlinking leaves in
    // m_queue.
    CAgentTimerQueue *queue = m_queue;
    s_log.push_back(std::to_string(m_orderKey) + "@" + std::to_string(queue->GetTime()));
    // Must precede the Insert below, which asserts that the timer is not linked.
    queue->Remove(m_heapIndex);
    if (m_rearm) {
      // With m_rearmMs at 0 the new target equals the current clock, so the timer is due again
      // within the same Advance.
      m_targetMs = queue->GetTime() + m_rearmMs;
      queue->Insert(this);
    }
  }
  bool m_rearm = false;
  uint32_t m_rearmMs;
};

class AgentTimerTest : public AgentContextTest {
protected:
  void SetUp() override {
    AgentContextTest::SetUp();
    // The log outlives the fixture; without this, firings of an earlier test in the same process
    // would be compared too.
    s_log.clear();
  }
  CAgentTimerQueue &Queue(uint32_t world = WORLD_SYNC) { return m_agents->world[world].timerQueue; }
};

TEST_F(AgentTimerTest, EqualTimesFireBySmallerKey) {
  CAgentTimerQueue &queue = Queue();
  queue.SetTime(500);
  // Seven is queued before four, so firing in order of insertion would fail the check below.
  LogTimer seven(7), four(4), late(1);
  AgentTimerSet(&seven, 530);
  AgentTimerSet(&four, 530);
  AgentTimerSet(&late, 700);
  EXPECT_EQ(queue.Advance(100), 100);  // late is due 100 ms after the new clock
  // Callbacks see the clock at their own target, 530, not at the 600 where Advance ends.
  EXPECT_EQ(s_log, (std::vector<std::string>{"4@530", "7@530"}));
  EXPECT_EQ(queue.GetTime(), 600u);
  EXPECT_TRUE(late.IsLinked());
  EXPECT_FALSE(four.IsLinked());
}

TEST_F(AgentTimerTest, ZeroAdvanceFiresOnlyDueTimers) {
  CAgentTimerQueue &queue = Queue();
  LogTimer now(3), later(2);
  AgentTimerSet(&now, 0);
  AgentTimerSet(&later, 1);
  // The result is the wait until the next target, here 1 - 0; with nothing left in the queue it is
  // -1.
  EXPECT_EQ(queue.Advance(0), 1);
  EXPECT_EQ(s_log, std::vector<std::string>{"3@0"});
  EXPECT_EQ(queue.Advance(5), -1);
  EXPECT_EQ(queue.GetTime(), 5u);
}

TEST_F(AgentTimerTest, HeapKeepsOrderThroughRemovalsAndResets) {
  CAgentTimerQueue &queue = Queue();
  std::vector<LogTimer *> timers;
  // Targets spread in a scrambled order; every third leaves again, and a
  // few are set twice.
  for (uint32_t i = 1; i <= 60; ++i) {
    timers.push_back(new LogTimer(i));
    // 61 is prime, so the 60 products leave 60 different remainders and the targets are 11 to 70
    // without a tie. For i = 1 the target is 47, for i = 2 it is 23.
    AgentTimerSet(timers.back(), (i * 37) % 61 + 10);
  }
  // Takes out indices 0, 3, ... 57, which is 20 timers and leaves the 40 counted below.
  for (uint32_t i = 0; i < 60; i += 3)
    queue.Remove(timers[i]->m_heapIndex);
  // Indices 1, 10, ... 55 are not multiples of 3, so these seven timers are still linked. They now
  // tie at 5, ahead of the rest, and have to fire by key: 2, 11, 20 and so on.
  for (uint32_t i = 1; i < 60; i += 9)
    AgentTimerSet(timers[i], 5);
  queue.Advance(1000);
  ASSERT_EQ(s_log.size(), 40u);
  uint32_t lastTime = 0, lastKey = 0;
  for (const std::string &entry : s_log) {
    // stoul stops at the '@', so the whole entry yields its key.
    uint32_t key = (uint32_t)std::stoul(entry);
    uint32_t time = (uint32_t)std::stoul(entry.substr(entry.find('@') + 1));
    EXPECT_TRUE(time > lastTime || (time == lastTime && key > lastKey)) << entry;
    lastTime = time;
    lastKey = key;
  }
  for (LogTimer *timer : timers)
    delete timer;
}

TEST_F(AgentTimerTest, DeletingQueuedTimerUnlinksIt) {
  CAgentTimerQueue &queue = Queue();
  LogTimer *first = new LogTimer(1);
  LogTimer second(2);
  AgentTimerSet(first, 10);
  AgentTimerSet(&second, 20);
  // The timer is still linked here, so its destruction has to take it out of the heap; otherwise
  // Advance would call into freed memory.
  delete first;
  EXPECT_EQ(queue.Count(), 1u);
  queue.Advance(30);
  EXPECT_EQ(s_log, std::vector<std::string>{"2@20"});
}

TEST_F(AgentTimerTest, SetTimeKeepsDistance) {
  CAgentTimerQueue &queue = Queue();
  queue.SetTime(1000);
  LogTimer timer(1);
  AgentTimerSet(&timer, 1200);
  // The timer was 200 ms ahead of the clock at 1000, so its target moves to 5000 + 200.
  queue.SetTime(5000);
  EXPECT_EQ(timer.GetTargetMs(), 5200u);
  EXPECT_TRUE(queue.m_timeSet);
  queue.Advance(300);
  EXPECT_EQ(s_log, std::vector<std::string>{"1@5200"});
}

TEST_F(AgentTimerTest, ClockWrapsBySignedDifference) {
  CAgentTimerQueue &queue = Queue();
  queue.SetTime(0xFFFFFFF0u);
  LogTimer before(2), after(1);
  // Seen from 0xFFFFFFF0 this target is 32 ms ahead and the other 8 ms. Comparing the raw values,
  // or the keys, would fire this one first.
  AgentTimerSet(&after, 0x10);
  AgentTimerSet(&before, 0xFFFFFFF8u);
  queue.Advance(0x40);
  EXPECT_EQ(s_log, (std::vector<std::string>{"2@4294967288", "1@16"}));
}

TEST_F(AgentTimerTest, Assertions) {
  CAgentTimerQueue &queue = Queue();
  queue.SetTime(100);
  LogTimer timer(1);
  timer.m_targetMs = 99;
  // The clock is 100, so the difference is -1. A death test runs its statement in a child process,
  // which is why the timer is still unlinked here afterwards.
  EXPECT_DEATH(queue.Insert(&timer), "timer->GetTargetMs\\(\\) - m_time");
  timer.m_targetMs = 100;
  queue.Insert(&timer);
  EXPECT_DEATH(queue.Insert(&timer), "!priority->IsLinked\\(\\)");
  // Read as a signed number this step is negative, so a single advance must stay below 2^31 ms.
  EXPECT_DEATH(queue.Advance(0x80000000u), "elapsedMs >= 0");
  queue.Remove(timer.m_heapIndex);

  // A timer that keeps re-arming itself at the current time is refused
  // once the error flag is up.
  LogTimer loop(1, 0);
  loop.m_rearm = true;
  AgentTimerSet(&loop, 100);
  EXPECT_DEATH(queue.Advance(0), "m_errorRepsAtTime");
}

TEST_F(AgentTimerTest, FiringsPastTheReportCountAllFire) {
  // As many timers at one time as a server's step of new agents can queue:
  // each fires once, the count is logged, nothing ends the process.
  CAgentTimerQueue &queue = Queue();
  queue.SetTime(40);
  std::vector<std::unique_ptr<LogTimer>> timers;
  for (uint32_t i = 0; i < 4100; ++i) {
    timers.push_back(std::make_unique<LogTimer>(i));
    AgentTimerSet(timers.back().get(), 40);
  }
  LogQueue *log = LogQueueOpen(0);
  EXPECT_EQ(queue.Advance(0), -1);
  EXPECT_EQ(s_log.size(), 4100u);
  EXPECT_EQ(s_log.back(), "4099@40");
  std::vector<std::u16string> lines;
  unsigned severity;
  // Each line is copied into a string, so the list stays valid after the log is closed.
  while (const char16_t *line = LogQueueRead(log, &severity))
    lines.push_back(line);
  LogQueueClose(log);
  // Five firings go past 4095, yet a single line is expected.
  EXPECT_EQ(lines, std::vector<std::u16string>{u"Agent timers: more than 4095 firings at 40 ms"});
}

TEST_F(AgentTimerTest, ManyFiringsAtOneTimeBelowLimit) {
  CAgentTimerQueue &queue = Queue();
  std::vector<std::unique_ptr<LogTimer>> timers;
  for (uint32_t i = 0; i < 4095; ++i) {
    timers.push_back(std::make_unique<LogTimer>(i));
    AgentTimerSet(timers.back().get(), 0);
  }
  queue.Advance(0);
  EXPECT_EQ(s_log.size(), 4095u);
  EXPECT_TRUE(queue.m_errorRepsAtTime);
  // While the error flag holds, nothing more may be queued at the current
  // time; the next advance past it clears the flag.
  LogTimer extra(1);
  extra.m_targetMs = 0;
  EXPECT_DEATH(queue.Insert(&extra), "m_errorRepsAtTime");
  queue.Advance(1);
  EXPECT_FALSE(queue.m_errorRepsAtTime);
}

TEST_F(AgentTimerTest, AdvanceRefusesReentry) {
  class Reenter : public CAgentTimer {
  public:
    // Needs no Remove, because the nested Advance asserts before it returns.
    void TimerProc() override { m_queue->Advance(0); }
  } timer;
  AgentTimerSet(&timer, 0);
  EXPECT_DEATH(Queue().Advance(0), "!m_advancing");
  Queue().Remove(timer.m_heapIndex);
}

//============================================================================
// Notification queue
//============================================================================

class AgentNotifyTest : public AgentWorldTest {};

TEST_F(AgentNotifyTest, DeliversInOrderWithBothAgents) {
  Add(3, 0, 0, YV_AGENTDEF_CHAR);
  Add(9, 0, 0, YV_AGENTDEF_ITEM);
  // Takes the creation notes out, so that Notes() starts empty for the entries queued below.
  ASSERT_EQ(TakeTypes(), (std::vector<uint32_t>{AGENT_NOTIFY_CREATED, AGENT_NOTIFY_CREATED}));
  CAgentNotifyQueue &queue = m_agents->notifyQueue;
  queue.Queue(AGENT_NOTIFY_MOVE_ARRIVED, 3, 9, 77);
  queue.Queue(AGENT_NOTIFY_TEAM, 9, 0, 5);
  EXPECT_TRUE(Notes().empty());
  EXPECT_FALSE(queue.IsEmpty());
  queue.Flush();
  ASSERT_EQ(Notes().size(), 2u);
  const AgentNotifyInfo &arrived = Notes()[0];
  EXPECT_EQ(arrived.type, AGENT_NOTIFY_MOVE_ARRIVED);
  EXPECT_EQ(arrived.agent, 3u);
  EXPECT_EQ(arrived.def, YV_AGENTDEF_CHAR);
  EXPECT_EQ(arrived.clientData, (void *)3);
  EXPECT_EQ(arrived.otherAgent, 9u);
  EXPECT_EQ(arrived.otherDef, YV_AGENTDEF_ITEM);
  EXPECT_EQ(arrived.otherClientData, (void *)9);
  EXPECT_EQ(arrived.value, 77u);
  EXPECT_EQ(Notes()[1].agent, 9u);
  // An entry queued with 0 as the other agent reports 0 for that agent's definition as well.
  EXPECT_EQ(Notes()[1].otherDef, 0u);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(AgentNotifyTest, RemovedDeletesBothCopiesAndDestroyingDropsOthers) {
  Add(2);
  Add(4);
  TakeTypes();
  Sync(2)->RemoveFromWorld();
  Async(2)->RemoveFromWorld();
  EXPECT_FALSE(AgentExists(2));
  EXPECT_NE(Sync(2), nullptr);  // kept until the removal is delivered
  CAgentNotifyQueue &queue = m_agents->notifyQueue;
  // Both entries name agent 2, once as receiver and once as the other agent, and both are dropped:
  // the flush delivers nothing but the removal.
  queue.Queue(AGENT_NOTIFY_TEAM, 2, 0, 1);     // the agent is going
  queue.Queue(AGENT_NOTIFY_MESSAGE, 4, 2, 1);  // the other agent is going
  queue.Flush();
  EXPECT_EQ(TakeTypes(), std::vector<uint32_t>{AGENT_NOTIFY_REMOVED});
  EXPECT_EQ(Sync(2), nullptr);
  EXPECT_EQ(Async(2), nullptr);
  EXPECT_TRUE(AgentExists(4));
  uint32_t def;
  void *data;
  EXPECT_EQ(AgentGetInfo(4, &def, &data), 1u);
  EXPECT_EQ(data, (void *)4);
}

// Notifications queued while delivering wait for the next flush.
uint32_t s_requeueDepth;
// Queues a follow-up with value + 1 while the counter is above 0. Starting from 3, four flushes
// deliver the values 0, 1, 2 and 3, and the last one queues nothing more.
void Requeue(const AgentNotifyInfo &info) {
  AgentTestRecord(info);
  if (s_requeueDepth-- > 0)
    AgentContextGet()->notifyQueue.Queue(AGENT_NOTIFY_MESSAGE, info.agent, 0, info.value + 1);
}

TEST_F(AgentNotifyTest, QueuedWhileDeliveringWaits) {
  Add(1);
  TakeTypes();
  CAgentNotifyQueue &queue = m_agents->notifyQueue;
  queue.Register(1, Requeue, nullptr);
  s_requeueDepth = 3;
  queue.Queue(AGENT_NOTIFY_MESSAGE, 1, 0, 0);
  for (uint32_t flush = 1; flush <= 3; ++flush) {
    queue.Flush();
    ASSERT_EQ(Notes().size(), flush);
    EXPECT_EQ(Notes().back().value, flush - 1);
    EXPECT_FALSE(queue.IsEmpty());
  }
  queue.Flush();
}

TEST_F(AgentNotifyTest, TimerAdvanceFlushesBeforeEachTimer) {
  Add(1);
  TakeTypes();
  class Notifier : public CAgentTimer {
  public:
    void TimerProc() override {
      m_queue->Remove(m_heapIndex);
      AgentContextGet()->notifyQueue.Queue(AGENT_NOTIFY_MESSAGE, 1, 0, m_orderKey);
      // The entry queued just above is not delivered yet: the first timer sees 0 notes, and the
      // second sees the 1 flushed between the two.
      EXPECT_EQ(AgentTestNotes().size(), m_orderKey - 1);
    }
  } first, second;
  first.m_orderKey = 1;
  second.m_orderKey = 2;
  uint32_t now = m_agents->world[WORLD_SYNC].timerQueue.GetTime();
  AgentTimerSet(&first, now + 10);
  AgentTimerSet(&second, now + 10);
  m_agents->world[WORLD_SYNC].timerQueue.Advance(10);
  // The second timer's entry has arrived too, so Advance also flushes after the last timer.
  EXPECT_EQ(Notes().size(), 2u);
}

TEST_F(AgentNotifyTest, Assertions) {
  EXPECT_DEATH(m_agents->notifyQueue.Register(0, AgentTestRecord, nullptr), "agent");
  EXPECT_DEATH(m_agents->notifyQueue.Register(1, nullptr, nullptr), "func");
  EXPECT_DEATH(m_agents->notifyQueue.Queue(AGENT_NOTIFY_TEAM, 5, 0, 0), "target");
}

//============================================================================
// Cell map
//============================================================================

TEST_F(AgentContextTest, CellMapMoveAndQuery) {
  CAgentCellMap map;
  map.SetBounds({-2, -1, 2, 1});  // 4 x 2 cells
  AgentCellRect stored = {0, 0, 0, 0};
  EXPECT_TRUE(map.Move(0, 40, &stored, {-1, -1, 1, 1}));
  EXPECT_FALSE(map.Move(0, 40, &stored, {-1, -1, 1, 1}));
  // Beyond the bounds: clamped.
  EXPECT_TRUE(map.Move(1, 3, &stored, {-5, -5, 0, 9}));
  EXPECT_TRUE((stored == AgentCellRect{-2, -1, 0, 1}));

  CBitArray result;
  map.Query(&result, 0, {-9, -9, 9, 9});
  EXPECT_TRUE(result.BitTest(40));
  EXPECT_FALSE(result.BitTest(3));
  // The upper edges are exclusive, so this asks for the single cell (-2, -1).
  map.Query(&result, 1, {-2, -1, -1, 0});
  EXPECT_TRUE(result.BitTest(3));
  EXPECT_FALSE(result.BitTest(40));

  // Leaving a cell drops its trailing zero words.
  AgentCellRect other = {0, 0, 0, 0};
  map.Move(0, 100, &other, {1, 0, 2, 1});
  // Bit 100 lies in the fourth 32-bit word, hence a count of 4; the empty rectangle below takes it
  // out and all four words go.
  EXPECT_EQ(map.Cell(0, 1, 0)->Count(), 4u);
  map.Move(0, 100, &other, {0, 0, 0, 0});
  EXPECT_EQ(map.Cell(0, 1, 0)->Count(), 0u);

  // New bounds keep the sets of kept cells.
  map.SetBounds({-2, -1, 2, 2});
  // Four columns by three rows; the row at y = 1 is new and therefore starts empty.
  EXPECT_EQ(map.m_cells[0].Count(), 12u);
  EXPECT_TRUE(map.Cell(1, -2, -1)->BitTest(3));
  EXPECT_EQ(map.Cell(1, 1, 1)->Count(), 0u);

  EXPECT_DEATH(map.Move(2, 1, &other, {0, 0, 1, 1}), "link < LINKS");
  EXPECT_DEATH(map.Move(0, 1, &other, {1, 0, 0, 1}), "rect.x1 >= rect.x0");
  EXPECT_DEATH(map.CheckPoint(AgentPoint{-4097, 0, 0, 0}),
               "point.position.x >= m_dims.x0 \\* CELL_SIZE");
  // The edge itself, two cells out from the origin, still counts as inside; one unit further fails
  // above.
  map.CheckPoint(AgentPoint{-4096, 4096, 0, 0});
}

}  // namespace
