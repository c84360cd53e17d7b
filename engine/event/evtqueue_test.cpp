/*
 * Tests the event queue through its public calls and by looking at its block lists. The fixture
 * gives each test a fresh queue, and its Read helper opens a reader, copies events out and closes
 * the reader again, so a limited read leaves the rest queued. The tests cover order and flags,
 * block sizes, the payload limit, closing by the quit event, reuse of blocks, posting from several
 * threads, and the assertions on bad arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/event/evt_internal.h"

namespace {

struct Event {
  uint32_t id;
  bool live;
  std::vector<uint8_t> data;
  bool operator==(const Event &) const = default;
};

// Makes a pattern in steps of 7 that wraps at 256, so seed 250 gives 250, 1, 8. Shifted or
// mixed-up payloads then differ.
std::vector<uint8_t> Bytes(uint32_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (uint32_t i = 0; i < n; ++i)
    v[i] = (uint8_t)(seed + i * 7);
  return v;
}

class Queue : public testing::Test {
protected:
  void SetUp() override { EvtQueueInit(&m_queue, EVT_QUEUE_LIVE); }
  void TearDown() override { EvtQueueClear(&m_queue); }

  // An empty vector may have a null data pointer, which the queue accepts when the size is zero.
  bool Append(uint32_t id, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b = {},
              bool live = true) {
    return EvtQueueAppend(&m_queue, id, (uint32_t)a.size(), a.data(), (uint32_t)b.size(), b.data(),
                          live);
  }

  // Reads at most `limit` events, leaving the rest queued.
  std::vector<Event> Read(size_t limit = SIZE_MAX) {
    std::vector<Event> out;
    EvtReader reader;
    EvtReaderOpen(&reader, &m_queue);
    EvtRead ev;
    // The limit is tested first; the other way round, one more event would be taken from the queue
    // and lost.
    while (out.size() < limit && EvtReaderNext(&reader, &ev)) {
      // Payloads start on a four-byte boundary because each record is padded to one and its header
      // is four bytes long.
      EXPECT_EQ((uintptr_t)ev.data % 4, 0u);
      const auto *p = (const uint8_t *)ev.data;
      out.push_back({ev.id, ev.live, std::vector<uint8_t>(p, p + ev.bytes)});
    }
    EvtReaderClose(&reader);
    return out;
  }

  // Walks the filled list without the lock, so no other thread may post at the time.
  std::vector<uint32_t> BlockSizes() {
    std::vector<uint32_t> sizes;
    for (EvtBlock *b = m_queue.filled.Head(); b; b = m_queue.filled.Next(b))
      sizes.push_back(b->dataSize);
    return sizes;
  }

  EvtQueue m_queue;
};

TEST_F(Queue, EventsComeBackInOrderWithTheirFlags) {
  std::vector<Event> expected;
  uint32_t id = 0;
  // The sizes on both sides of a multiple of four exercise the padding, and the zeros leave out
  // either part or both.
  for (uint32_t first : {0u, 1u, 3u, 4u, 5u, 12u}) {
    for (uint32_t second : {0u, 1u, 6u}) {
      std::vector<uint8_t> a = Bytes(first, (uint8_t)id), b = Bytes(second, (uint8_t)(id + 100));
      bool live = id % 3 != 0;
      ASSERT_TRUE(Append(10 + id, a, b, live));
      std::vector<uint8_t> all = a;
      all.insert(all.end(), b.begin(), b.end());
      expected.push_back({10 + id, live, all});
      ++id;
    }
  }
  EXPECT_EQ(Read(), expected);
  EXPECT_TRUE(EvtQueueIsEmpty(&m_queue));
  EXPECT_TRUE(Read().empty());
}

TEST_F(Queue, LargePayloadsGetABlockOfTheirOwn) {
  struct Case {
    uint32_t payload;
    uint32_t blockSize;
  } cases[] = {
      {8188, 8192},  // header and payload fill a block exactly
      {8189, 9216},
      {9000, 9216},
      {20000, 20480},
      {65535, 66560},
  };
  for (const Case &c : cases) {
    // Drops the spare blocks of the previous case too; a larger one could be reused and give a
    // different size than expected.
    EvtQueueClear(&m_queue);
    ASSERT_TRUE(Append(35, Bytes(16, 1)));
    std::vector<uint8_t> big = Bytes(c.payload, 3);
    ASSERT_TRUE(Append(35, big));
    ASSERT_TRUE(Append(1, Bytes(4, 2)));
    // The small events share the first block; the large one has its own,
    // and the event after it goes into the large block's leftover room or
    // into a fresh minimum block.
    std::vector<uint32_t> sizes = BlockSizes();
    ASSERT_GE(sizes.size(), 2u) << c.payload;
    EXPECT_EQ(sizes[0], EVT_BLOCK_MIN) << c.payload;
    EXPECT_EQ(sizes[1], c.blockSize) << c.payload;
    std::vector<Event> events = Read();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].data, big);
    EXPECT_EQ(events[2].data, Bytes(4, 2));
  }
}

TEST_F(Queue, PayloadsBeyondTheSixteenBitCountAreRefused) {
  // Together 65,536 bytes, one more than a 16-bit count can hold; the last append, with 5,535,
  // just fits.
  std::vector<uint8_t> a = Bytes(60000, 1), b = Bytes(5536, 2);
  EXPECT_FALSE(Append(35, a, b));
  EXPECT_FALSE(Append(35, Bytes(70000, 1)));
  EXPECT_TRUE(EvtQueueIsEmpty(&m_queue));
  EXPECT_TRUE(Append(35, a, Bytes(5535, 2)));
}

TEST_F(Queue, TheQuitEventClosesTheQueue) {
  ASSERT_TRUE(Append(3, Bytes(12, 0)));
  ASSERT_TRUE(Append(EVENT_QUIT, {}));
  EXPECT_FALSE(Append(35, Bytes(12, 0)));
  EXPECT_FALSE(Append(EVENT_QUIT, {}));
  std::vector<Event> events = Read();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].id, (uint32_t)EVENT_QUIT);
  EXPECT_FALSE(Append(35, Bytes(12, 0))) << "stays closed once read";
}

TEST_F(Queue, UnreadEventsComeFirstInTheNextRead) {
  // Each record takes 12 bytes and a block of 8,192 holds 682 of them, so 3,000 events fill four
  // blocks and part of a fifth.
  for (uint32_t i = 0; i < 3000; ++i)  // several blocks
    ASSERT_TRUE(Append(10 + i % 20, Bytes(8, (uint8_t)i)));
  // Uses up two blocks (1,364 events) and stops 136 events into the third, so that block is handed
  // back partly read.
  std::vector<Event> first = Read(1500);
  ASSERT_EQ(first.size(), 1500u);
  // Posted while the earlier events are still queued.
  ASSERT_TRUE(Append(77, Bytes(5, 9)));
  std::vector<Event> rest = Read();
  ASSERT_EQ(rest.size(), 1501u);
  for (uint32_t i = 0; i < 1500; ++i)
    ASSERT_EQ(rest[i].data, Bytes(8, (uint8_t)(1500 + i))) << i;
  EXPECT_EQ(rest.back().id, 77u);
}

TEST_F(Queue, ReadBlocksAreReusedForLaterPosts) {
  ASSERT_TRUE(Append(1, Bytes(100, 0)));
  // The address is kept to recognise the same block as it moves between the filled and the spare
  // list.
  EvtBlock *block = m_queue.filled.Head();
  Read();
  EXPECT_EQ(m_queue.spare.Head(), block);
  ASSERT_TRUE(Append(1, Bytes(100, 0)));
  EXPECT_EQ(m_queue.filled.Head(), block);
  EXPECT_EQ(m_queue.spare.Head(), nullptr);
  // A spare block too small for a large event is passed over.
  Read();
  // The record needs 9,004 bytes, more than the spare block of minimum size offers, so a new block
  // is made.
  ASSERT_TRUE(Append(1, Bytes(9000, 0)));
  EXPECT_NE(m_queue.filled.Head(), block);
  EXPECT_EQ(m_queue.spare.Head(), block);
  // Reading while spare and filled blocks coexist frees the spare ones.
  Read();
  EXPECT_NE(m_queue.spare.Head(), block);
}

TEST_F(Queue, PostersOnManyThreadsLoseNothing) {
  constexpr uint32_t THREADS = 4, EACH = 5000;
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < THREADS; ++t) {
    threads.emplace_back([this, t] {
      for (uint32_t i = 0; i < EACH; ++i) {
        // Thread number and running count go first in the payload, so the reader can check the
        // order of each thread separately.
        uint32_t word[2] = {t, i};
        // Sizes vary so that records straddle block ends.
        std::vector<uint8_t> pad(i % 37, (uint8_t)i);
        ASSERT_TRUE(EvtQueueAppend(&m_queue, 35, sizeof(word), word, (uint32_t)pad.size(),
                                   pad.data(), true));
      }
    });
  }
  // The count expected next from each thread. Events of different threads may interleave freely,
  // but those of one thread must arrive without gaps.
  std::vector<uint32_t> next(THREADS, 0);
  uint32_t total = 0;
  auto drain = [&] {
    for (const Event &e : Read()) {
      uint32_t word[2];
      ASSERT_GE(e.data.size(), sizeof(word));
      memcpy(word, e.data.data(), sizeof(word));
      ASSERT_LT(word[0], THREADS);
      ASSERT_EQ(word[1], next[word[0]]) << "per-thread order";
      ASSERT_EQ(e.data.size(), sizeof(word) + word[1] % 37);
      ++next[word[0]];
      ++total;
    }
  };
  // Reads while the threads are still posting, so that readers and posters really compete for the
  // lock.
  while (total < THREADS * EACH / 2)
    drain();
  for (std::thread &t : threads)
    t.join();
  // With all threads joined nothing more can arrive, so one last read must bring the total to
  // 20,000.
  drain();
  EXPECT_EQ(total, THREADS * EACH);
}

TEST_F(Queue, PreconditionsAreFatal) {
  // The statement runs in a child process, so the exit does not end the test run. The pipes are
  // escaped because the expected text is a regular expression.
  EXPECT_EXIT(EvtQueueAppend(&m_queue, 1, 4, nullptr, 0, nullptr, true),
              testing::ExitedWithCode(1), "!bytes \\|\\| data");
  EXPECT_EXIT(EvtQueueAppend(&m_queue, 1, 0, nullptr, 4, nullptr, true),
              testing::ExitedWithCode(1), "!bytes2 \\|\\| data2");
  EXPECT_EXIT(EvtQueueAppend(&m_queue, SOURCE_FLAG, 0, nullptr, 0, nullptr, true),
              testing::ExitedWithCode(1), "hdr.id < SOURCE_FLAG");
}

}  // namespace
