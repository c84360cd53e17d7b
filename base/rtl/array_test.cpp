/*
 * Checks the growable array and its exact-capacity sibling by driving them through edits and
 * comparing the outcome with a plain vector, literal data or expected pointers and counts. The
 * growth arithmetic is tested first on its own, from a table. Within a test the steps build on
 * each other, since each call works on the count and capacity that the earlier ones left. The
 * closing death tests run each bad call in a child process and match the text of the assertion
 * that stops it.
 */
#include "base/rtl/array.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Array, CalcAllocGrowthRule) {
  struct Case {
    uint32_t alloc, request, chunk, expect, chunkAfter;
  } cases[] = {
      {0, 5, 16, 5, 16},        // empty: exactly the request
      {10, 11, 4, 14, 4},       // alloc + chunk
      {10, 11, 32, 20, 32},     // below the chunk: double
      {100, 130, 8, 136, 8},    // rounded up to the chunk
      {200, 201, 8, 216, 16},   // 16 chunks reached: chunk doubles
      {216, 217, 16, 232, 16},  // later growth uses the doubled chunk
      {248, 256, 16, 280, 32},  // doubles again once a request reaches 256
      {10, 40, 4, 40, 4},       // at least twice the capacity: exact
  };
  for (const Case &c : cases) {
    // The rule may raise the chunk through the pointer, so each case works on a copy and compares
    // it with chunkAfter. For {200, 201, 8} the request has passed 16 * 8 = 128, so the chunk
    // becomes 16 and the capacity 200 + 16 = 216.
    uint32_t chunk = c.chunk;
    EXPECT_EQ(ArrayCalcAlloc(c.request, c.alloc, &chunk), c.expect)
        << c.alloc << " " << c.request << " " << c.chunk;
    EXPECT_EQ(chunk, c.chunkAfter);
  }
}

TEST(Array, AddInsertDeleteKeepOrder) {
  TArray<uint32_t> a(4);
  std::vector<uint32_t> ref;
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(a.Add(i), i);
    ref.push_back(i);
  }
  a.Insert(7777, 0);
  ref.insert(ref.begin(), 7777);
  a.Insert(8888, a.Count());  // at the count: appends
  ref.push_back(8888);
  a.Insert(9999, 500);
  ref.insert(ref.begin() + 500, 9999);
  a.DeleteOrdered(3);
  ref.erase(ref.begin() + 3);
  // The last element fills the hole: 8888, appended above, moves to slot 10 and 999 becomes the
  // last, which the Pop below must return.
  a.DeleteUnordered(10);
  ref[10] = ref.back();
  ref.pop_back();
  EXPECT_EQ(a.Pop(), ref.back());
  ref.pop_back();
  ASSERT_EQ(a.Count(), ref.size());
  for (uint32_t i = 0; i < a.Count(); ++i)
    ASSERT_EQ(a[i], ref[i]) << i;
  EXPECT_EQ(*a.Top(), ref.back());
  EXPECT_EQ(a.Term() - a.Ptr(), (ptrdiff_t)ref.size());
  EXPECT_EQ(a.Bytes(), ref.size() * 4);
}

TEST(Array, AddOfOwnElementSurvivesGrowth) {
  TArray<uint64_t> a(1);
  a.Add(0x1122334455667788ull);
  // Each argument lives in the array being grown, so its value has to survive a move to a larger
  // block.
  for (int i = 0; i < 20; ++i)
    a.Add(a[0]);
  for (uint32_t i = 0; i < a.Count(); ++i)
    ASSERT_EQ(a[i], 0x1122334455667788ull);
}

TEST(Array, CountAndCapacity) {
  TArray<uint16_t> a(16);
  a.SetCount(100, 100);
  uint32_t alloc = a.m_alloc;
  a.SetCount(0, 10);  // shrinking the count keeps the capacity
  EXPECT_EQ(a.Count(), 10u);
  EXPECT_EQ(a.m_alloc, alloc);
  a.SetAlloc(4, 10);  // exact capacity truncates the count
  EXPECT_EQ(a.m_alloc, 4u);
  EXPECT_EQ(a.Count(), 4u);
  // Reserve counts from the current count, not from zero: 4 in use plus 50 more needs room for 54.
  a.Reserve(50);
  EXPECT_GE(a.m_alloc, 54u);
  EXPECT_EQ(a.Count(), 4u);
  // Grow hands back the first new element, which sits at the old count of 4.
  uint16_t *g = a.Grow(3);
  EXPECT_EQ(g, a.Ptr() + 4);
  EXPECT_EQ(a.Count(), 7u);
  a.SetAlloc(0, 0);
  EXPECT_EQ(a.Ptr(), nullptr);
}

TEST(Array, AppendZeroMoveTrunc) {
  TArray<uint8_t> a;
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(a.Append(bytes, 6), 0u);
  EXPECT_EQ(a.Append(bytes, 2), 6u);
  // Bytes 0 to 4 shift up by one. Copying upwards one byte at a time would overwrite each source
  // byte before it is read and fill the range with 1s.
  a.Move(1, 0, 5);  // overlapping move
  const uint8_t moved[] = {1, 1, 2, 3, 4, 5, 1, 2};
  ASSERT_EQ(a.Count(), 8u);
  EXPECT_EQ(memcmp(a.Ptr(), moved, 8), 0);
  a.ZeroRange(2, 3);
  const uint8_t zeroed[] = {1, 1, 0, 0, 0, 5, 1, 2};
  EXPECT_EQ(memcmp(a.Ptr(), zeroed, 8), 0);
  a.Trunc(2);
  EXPECT_EQ(a.Count(), 2u);
}

TEST(Array, TakeAdoptsTheBlock) {
  TArray<uint32_t> a, b;
  for (uint32_t i = 0; i < 10; ++i)
    b.Add(i);
  a.Add(99);
  uint32_t *block = b.Ptr();
  a.Take(&b);
  // The same address shows that the block changed hands without copying; the 99 that a held before
  // is gone.
  EXPECT_EQ(a.Ptr(), block);
  EXPECT_EQ(a.Count(), 10u);
  EXPECT_GE(a.m_alloc, 10u);
  EXPECT_EQ(b.Ptr(), nullptr);
  EXPECT_EQ(b.Count(), 0u);
  TArray<uint32_t> c(std::move(a));
  EXPECT_EQ(c.Ptr(), block);
  c.Clear();
  EXPECT_EQ(c.Ptr(), nullptr);
  EXPECT_EQ(c.m_alloc, 0u);
}

TEST(Array, FindSortedIsALowerBound) {
  struct Rec {
    uint32_t key;
    uint32_t value;
  };
  TArray<Rec> empty;
  // 99 cannot be a result here, so the 0 below shows that index is written even when there is
  // nothing to search.
  uint32_t index = 99;
  EXPECT_EQ(empty.FindSorted(4, &index), nullptr);
  EXPECT_EQ(index, 0u);

  TArray<Rec> a;
  const Rec recs[] = {{2, 0}, {4, 1}, {4, 2}, {9, 3}};
  a.Append(recs, 4);
  struct Case {
    uint32_t key;
    bool found;
    uint32_t index;
  } cases[] = {{4, true, 1}, {5, false, 3}, {10, false, 4}, {1, false, 0},
               {2, true, 0}, {9, true, 3},  {3, false, 1}};
  for (const Case &c : cases) {
    // A miss leaves index at the first record not below the key: 5 gives 3, the place of the 9. Of
    // the two records with key 4, the first one is returned.
    Rec *r = a.FindSorted(c.key, &index);
    EXPECT_EQ(r != nullptr, c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
    if (r) {
      EXPECT_EQ(r, a.Ptr() + c.index);
    }
  }
  // Keys compare unsigned.
  TArray<Rec> u;
  const Rec big[] = {{1, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
  u.Append(big, 3);
  EXPECT_EQ(u.FindSorted(0x80000000u, &index), u.Ptr() + 1);
}

TEST(FixedArray, ExactCapacity) {
  TFixedArray<uint32_t> none(0u);
  EXPECT_EQ(none.Ptr(), nullptr);
  const uint32_t data[] = {5, 6, 7};
  TFixedArray<uint32_t> f(data, 3);
  TFixedArray<uint32_t> g(f);
  EXPECT_NE(g.Ptr(), f.Ptr());
  EXPECT_EQ(g[2], 7u);
  // Growing keeps the elements already there, so g[1] is still 6 afterwards.
  g.SetExact(5);
  EXPECT_EQ(g.m_alloc, 5u);
  EXPECT_EQ(g.Count(), 5u);
  EXPECT_EQ(g[1], 6u);
  g.SetCopy(data, 1);
  EXPECT_EQ(g.Count(), 1u);
  EXPECT_EQ(g[0], 5u);
  g.SetCopy(nullptr, 0);
  EXPECT_EQ(g.Ptr(), nullptr);
}

TEST(ArrayDeathTest, BoundsAreAsserted) {
  TArray<uint32_t> a;
  a.Add(1);
  const TArray<uint32_t> &ca = a;
  TFixedArray<uint32_t> f(2u);
  EXPECT_EXIT(a[1], testing::ExitedWithCode(1), "index < m_count");
  EXPECT_EXIT(ca[5], testing::ExitedWithCode(1), "index < m_count");
  EXPECT_EXIT(f[2], testing::ExitedWithCode(1), "index < m_count");
  EXPECT_EXIT(a.DeleteOrdered(1), testing::ExitedWithCode(1), "index < this->m_count");
  EXPECT_EXIT(a.DeleteUnordered(1), testing::ExitedWithCode(1), "index < this->m_count");
  EXPECT_EXIT(a.Trunc(2), testing::ExitedWithCode(1), "count <= this->m_count");
  // The pattern is a regular expression, hence the escaped plus sign.
  EXPECT_EXIT(a.ZeroRange(1, 1), testing::ExitedWithCode(1), "index \\+ count <= m_count");
  EXPECT_EXIT(a.Move(1, 0, 1), testing::ExitedWithCode(1), "destIndex \\+ count <= this->m_count");
  EXPECT_EXIT(a.Move(0, 1, 1), testing::ExitedWithCode(1), "sourceIndex \\+ count <= this->m_count");
  EXPECT_EXIT(a.SetCount(0, 1000), testing::ExitedWithCode(1), "m_alloc >= m_count");
  // This Pop runs in the parent process and empties the array, so the next two calls fail on a
  // count of 0.
  a.Pop();
  EXPECT_EXIT(a.Pop(), testing::ExitedWithCode(1), "this->m_count");
  EXPECT_EXIT(a.Top(), testing::ExitedWithCode(1), "m_count");
  a.SetCount(4, 4);
  // Room is made beforehand so that the overlap is what fails: the source covers elements 2 to 5
  // and the destination starts at 4.
  a.Reserve(8);
  EXPECT_EXIT(a.Append(a.Ptr() + 2, 4), testing::ExitedWithCode(1),
              "\\(dest \\+ count <= source\\) \\|\\| \\(source \\+ count <= dest\\)");
}
