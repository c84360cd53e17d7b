#include "base/rtl/fifo.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "base/os/exe/heap.h"

namespace {

// Distinct fake element pointers; the queue never dereferences them.
int *Elem(uintptr_t n) {
  return (int *)(n * 8 + 8);
}

void ExpectDrains(TFifo<int> *fifo, const std::vector<uintptr_t> &expect) {
  ASSERT_EQ(fifo->Count(), expect.size());
  for (uintptr_t n : expect)
    EXPECT_EQ(fifo->Pop(), Elem(n));
  EXPECT_EQ(fifo->Count(), 0u);
}

TEST(Fifo, CapacityRule) {
  struct Case {
    uint32_t chunk, alloc, request, expect, chunkAfter;
  } cases[] = {
      {0, 0, 10, 10, 0},      // empty: exactly the request
      {0, 10, 11, 20, 0},     // small, no chunk: double
      {0, 10, 5, 10, 0},      // never shrinks
      {0, 10, 25, 25, 0},     // at least twice the capacity: exact
      {0, 100, 101, 164, 64}, // a large request fixes the chunk at 64
      {0, 100, 180, 192, 64}, // beyond one chunk: rounded up to the chunk
      {8, 10, 11, 18, 8},     // small with a chunk: one chunk more
      {8, 10, 19, 24, 8},     // rounded up to the chunk
      {100, 10, 20, 110, 100},// twice the capacity but below the chunk
      {100, 10, 150, 150, 100},
  };
  for (const Case &c : cases) {
    TFifo<int> fifo(c.chunk);
    if (c.alloc)
      fifo.SetCapacity(c.alloc, 0);
    ASSERT_EQ(fifo.m_alloc, c.alloc);
    fifo.SetCapacity(c.request, 0);
    EXPECT_EQ(fifo.m_alloc, c.expect) << c.chunk << " " << c.alloc << " " << c.request;
    EXPECT_EQ(fifo.m_chunk, c.chunkAfter) << c.chunk << " " << c.alloc << " " << c.request;
  }

  // The chunk stays once set: later growth goes by 64.
  TFifo<int> fifo;
  fifo.SetCapacity(100, 0);
  fifo.SetCapacity(101, 0);
  fifo.SetCapacity(165, 0);
  EXPECT_EQ(fifo.m_alloc, 228u);
}

TEST(Fifo, MatchesQueueModelThroughGrowthAndWrap) {
  std::mt19937 rng(7);
  for (uint32_t chunk : {0u, 1u, 3u, 100u}) {
    TFifo<int> fifo(chunk);
    std::deque<uintptr_t> model;
    uintptr_t next = 0;
    for (int step = 0; step < 20000; ++step) {
      // Push-heavy phases and pop-heavy phases so the ring wraps at many sizes.
      bool pushPhase = (step / 500) % 3 != 2;
      if (model.empty() || rng() % 10 < (pushPhase ? 6u : 3u)) {
        fifo.Push(Elem(next));
        model.push_back(next++);
      } else {
        ASSERT_EQ(fifo.Pop(), Elem(model.front())) << chunk << " " << step;
        model.pop_front();
      }
      ASSERT_EQ(fifo.Count(), model.size());
      ASSERT_LE(fifo.m_count, fifo.m_alloc);
    }
    ExpectDrains(&fifo, std::vector<uintptr_t>(model.begin(), model.end()));
  }
}

// Fills a ring of four so that it wraps: read position 2, oldest element 2.
void MakeWrappedRing(TFifo<int> *fifo) {
  fifo->SetCapacity(4, 0);
  for (uintptr_t n = 0; n < 4; ++n)
    fifo->Push(Elem(n));
  fifo->Pop();
  fifo->Pop();
  fifo->Push(Elem(4));
  fifo->Push(Elem(5));
  ASSERT_EQ(fifo->m_read, 2u);
  ASSERT_EQ(fifo->m_write, 2u);
}

TEST(Fifo, WrappedRingGrowsInQueueOrder) {
  // Chunk 1 grows 4 -> 5, which the heap may satisfy in place (the wrapped
  // part then moves to the new end); chunk 0 doubles to 8.
  for (uint32_t chunk : {1u, 0u}) {
    TFifo<int> fifo(chunk);
    MakeWrappedRing(&fifo);
    void **block = fifo.m_data;
    bool inPlace = MemSize(block) >= (chunk ? 5 : 8) * sizeof(void *);
    fifo.Push(Elem(6));
    EXPECT_EQ(fifo.m_alloc, chunk ? 5u : 8u);
    if (inPlace) {
      EXPECT_EQ(fifo.m_data, block);
    }
    fifo.Push(Elem(7));
    ExpectDrains(&fifo, {2, 3, 4, 5, 6, 7});
  }
}

TEST(Fifo, SetCapacityKeepsTheOldest) {
  TFifo<int> fifo;
  MakeWrappedRing(&fifo);  // holds 2, 3, 4, 5
  fifo.SetCapacity(4, 3);  // no growth, newest dropped
  EXPECT_EQ(fifo.m_alloc, 4u);
  fifo.Push(Elem(9));
  ExpectDrains(&fifo, {2, 3, 4, 9});

  TFifo<int> grown;
  MakeWrappedRing(&grown);
  grown.SetCapacity(10, 3);
  EXPECT_EQ(grown.m_alloc, 10u);
  grown.Push(Elem(9));
  ExpectDrains(&grown, {2, 3, 4, 9});
}

TEST(FifoDeathTest, PopOfEmptyQueueIsFatal) {
  TFifo<int> fifo;
  EXPECT_EXIT(fifo.Pop(), testing::ExitedWithCode(1), "m_count");
  fifo.Push(Elem(1));
  fifo.Pop();
  EXPECT_EXIT(fifo.Pop(), testing::ExitedWithCode(1), "m_count");
}

}  // namespace
