/*
 * Exercises the priority queue with a small node type whose link follows another field, so the
 * link offset is not zero. Nodes come from Make and stay owned by a vector; the queue holds plain
 * pointers to them. Each test declares that vector before the queue, so the queue goes first and
 * detaches its nodes while they are still alive. Checks look straight into the heap array and the
 * links as well as at the order of service.
 */
#include "base/rtl/priq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Timer {
  uint32_t id = 0;
  TPriority link;
};

// Measured on a real object, because offsetof is only conditionally supported for a type with a
// virtual member like this link.
int32_t TimerOffset() {
  static Timer probe;
  return (int32_t)((char *)&probe.link - (char *)&probe);
}

struct Queue : TPriQ<Timer> {
  Queue() { SetLinkOffset(TimerOffset()); }
};

// The cast keeps the bits, so a due time of 0xFFFFFFF0 is stored as priority -16. Ids start at 1,
// as the size is read after the push.
Timer *Make(std::vector<std::unique_ptr<Timer>> *timers, uint32_t due) {
  timers->push_back(std::make_unique<Timer>());
  Timer *t = timers->back().get();
  t->id = (uint32_t)timers->size();
  t->link.m_priority = (int32_t)due;
  return t;
}

// Every node knows its queue and index, and no child comes before its parent.
void ExpectHeap(const Queue &q) {
  for (uint32_t i = 0; i < q.Count(); ++i) {
    Timer *t = (Timer *)q.m_heap[i];
    ASSERT_EQ(t->link.m_queue, &q);
    ASSERT_EQ(t->link.m_index, i);
    if (i) {
      Timer *parent = (Timer *)q.m_heap[(i - 1) / 2];
      // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
      ASSERT_FALSE(PriQBefore(t->link.m_priority, parent->link.m_priority)) << i;
    }
  }
}

TEST(PriQ, DueTimesOrderAcrossTheWrap) {
  struct Case {
    uint32_t first, second;
  } cases[] = {
      {0xFFFFFFF0, 0x00000010},  // after the 2^32 wrap
      {0x7FFFFFF0, 0x80000010},  // across the signed boundary
      {5, 6},
      {0x80000000, 0x80000001},
  };
  for (const Case &c : cases) {
    // Both insertion orders are tried, so the second node has to climb in one and stay put in the
    // other. For the first pair the difference is 0xFFFFFFF0 - 0x10 = 0xFFFFFFE0, or -32, so the
    // time before the wrap is served first.
    for (bool reversed : {false, true}) {
      std::vector<std::unique_ptr<Timer>> timers;
      Queue q;
      Timer *a = Make(&timers, c.first);
      Timer *b = Make(&timers, c.second);
      q.Add(reversed ? b : a);
      q.Add(reversed ? a : b);
      EXPECT_EQ(q.Top(), a) << std::hex << c.first << " " << c.second;
      q.Remove(a);
      EXPECT_EQ(q.Top(), b);
    }
  }
}

TEST(PriQ, RandomAddsAndRemovalsKeepTheHeap) {
  // The fixed seed makes every run repeat the same steps.
  std::mt19937 rng(3);
  std::vector<std::unique_ptr<Timer>> timers;
  Queue q;
  std::vector<Timer *> queued;
  // Due times straddle the wrap, within 2^31 of each other.
  for (int step = 0; step < 4000; ++step) {
    // Of ten values, five add, three remove a random node (one of them puts it back) and two take
    // the top. An empty queue always adds.
    uint32_t op = rng() % 10;
    if (queued.empty() || op < 5) {
      Timer *t = Make(&timers, 0xFFFF8000u + rng() % 0x10000);
      q.Add(t);
      queued.push_back(t);
    } else if (op < 8) {
      size_t pick = rng() % queued.size();
      Timer *t = queued[pick];
      q.Remove(t);
      EXPECT_FALSE(t->link.IsLinked());
      queued.erase(queued.begin() + pick);
      if (op == 7) {  // re-prioritise: out, change, back in
        t->link.m_priority += (int32_t)(rng() % 0x1000) - 0x800;
        q.Add(t);
        queued.push_back(t);
      }
    } else {
      Timer *top = q.RemoveAt(0);
      // The list still contains top itself here, which passes because a priority is not before its
      // equal.
      for (Timer *t : queued)
        ASSERT_FALSE(PriQBefore(t->link.m_priority, top->link.m_priority));
      queued.erase(std::find(queued.begin(), queued.end(), top));
    }
    ASSERT_EQ(q.Count(), queued.size());
    ExpectHeap(q);
  }
  uint32_t last = 0;
  bool first = true;
  // Draining from the top must give due times that never step backwards.
  while (Timer *t = q.Top()) {
    uint32_t due = (uint32_t)t->link.m_priority;
    if (!first) {
      EXPECT_FALSE(PriQBefore((int32_t)due, (int32_t)last));
    }
    last = due;
    first = false;
    q.Remove(t);
  }
}

TEST(PriQ, EqualPrioritiesKeepTheEarlierNodeOnTop) {
  std::vector<std::unique_ptr<Timer>> timers;
  Queue q;
  std::vector<Timer *> added;
  // Seven nodes fill three levels (1 + 2 + 4), and each climb stops at once, so slots match
  // arrival order.
  for (int i = 0; i < 7; ++i) {
    added.push_back(Make(&timers, 50));
    q.Add(added.back());
  }
  // A later equal node never climbs past an earlier parent.
  for (uint32_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(q.m_heap[i], added[i]);

  // Going down, an equal child moves up: the earlier of the two survivors
  // becomes the top, not the node moved from the end.
  std::vector<std::unique_ptr<Timer>> more;
  Queue r;
  Timer *top = Make(&more, 1);
  Timer *left = Make(&more, 5);
  Timer *right = Make(&more, 5);
  r.Add(top);
  r.Add(left);
  r.Add(right);
  EXPECT_EQ(r.RemoveAt(0), top);
  EXPECT_EQ(r.Top(), left);
  EXPECT_EQ(right->link.m_index, 1u);
}

TEST(PriQ, NodesLeaveTheirQueue) {
  std::vector<std::unique_ptr<Timer>> timers;
  Queue q;
  Timer *only = Make(&timers, 9);
  q.Add(only);
  EXPECT_TRUE(only->link.IsLinked());
  EXPECT_EQ(q.RemoveAt(0), only);
  EXPECT_EQ(q.Top(), nullptr);
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_FALSE(only->link.IsLinked());
  EXPECT_EQ(only->link.m_index, 0u);

  // A node that dies while queued takes itself out.
  for (uint32_t due : {4u, 2u, 3u, 1u})
    q.Add(Make(&timers, due));
  // Adding 4, 2, 3, 1 leaves the heap as 1 2 3 4, so slot 1 holds 2. Its destructor pulls in the
  // last node, giving 1 4 3.
  Timer *second = (Timer *)q.m_heap[1];
  uint32_t secondDue = (uint32_t)second->link.m_priority;
  timers.erase(std::find_if(timers.begin(), timers.end(),
                            [&](const std::unique_ptr<Timer> &t) { return t.get() == second; }));
  EXPECT_EQ(q.Count(), 3u);
  ExpectHeap(q);
  for (uint32_t i = 0; i < q.Count(); ++i)
    EXPECT_NE((uint32_t)((Timer *)q.m_heap[i])->link.m_priority, secondDue);

  // Clear, and a queue that goes away, leave every node detached.
  q.Clear();
  EXPECT_EQ(q.Top(), nullptr);
  for (auto &t : timers)
    EXPECT_FALSE(t->link.IsLinked());
  {
    // Leaving the scope destroys this queue while the timers live on, so its destructor has to
    // reset their links.
    Queue gone;
    for (auto &t : timers)
      gone.Add(t.get());
  }
  for (auto &t : timers)
    EXPECT_FALSE(t->link.IsLinked());
}

TEST(PriQDeathTest, MisuseIsFatal) {
  std::vector<std::unique_ptr<Timer>> timers;
  Timer *t = Make(&timers, 1);
  Timer *stranger = Make(&timers, 2);
  Queue q;
  q.Add(t);
  // Each of these statements runs in a child process, so the parent's queue still holds just t
  // afterwards.
  EXPECT_EXIT(q.Add(t), testing::ExitedWithCode(1), "!priority->IsLinked\\(\\)");
  EXPECT_EXIT(q.SetLinkOffset(0), testing::ExitedWithCode(1), "m_linkOffset == LINK_OFFSET_UNINIT");
  EXPECT_EXIT(q.Remove(stranger), testing::ExitedWithCode(1), "priority->m_queue == this");
  Queue other;
  // The stranger is now linked, but elsewhere: the same check must catch a wrong queue as well as
  // no queue.
  other.Add(stranger);
  EXPECT_EXIT(q.Remove(stranger), testing::ExitedWithCode(1), "priority->m_queue == this");
  EXPECT_EXIT(q.RemoveAt(1), testing::ExitedWithCode(1), "index < m_count");

  // Without an offset the link cannot be located, so Add stops there, before it could notice that
  // t is already queued.
  TPriQ<Timer> unset;
  EXPECT_EXIT(unset.Add(t), testing::ExitedWithCode(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}

}  // namespace
