#include "base/services/space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(Space, KeptBlocksAreReused) {
  // 100 then 50 bytes: the same block.
  void *a = SpaceAlloc(100, false);
  SpaceFree(a);
  void *b = SpaceAlloc(50, false);
  EXPECT_EQ(b, a);
  SpaceFree(b);

  // The largest kept block serves a request; a smaller one is grown.
  void *small = SpaceAlloc(1000, false);
  void *large = SpaceAlloc(4000, false);
  memset(small, 0x5A, 1000);
  SpaceFree(small);
  SpaceFree(large);
  void *first = SpaceAlloc(2000, false);
  EXPECT_EQ(first, large);
  void *second = SpaceAlloc(3000, true);  // grown or replaced, and zeroed
  EXPECT_NE(second, first);
  EXPECT_TRUE(std::all_of((char *)second, (char *)second + 3000, [](char c) { return !c; }));
  memset(second, 1, 3000);  // the whole size is usable
  SpaceFree(first);
  SpaceFree(second);

  // A request above the kept size never takes a kept block; 65,536 bytes
  // is kept, 65,537 is not.
  void *keep = SpaceAlloc(SPACE_KEEP_BYTES, false);
  SpaceFree(keep);
  void *big = SpaceAlloc(70000, false);
  EXPECT_NE(big, keep);
  void *again = SpaceAlloc(SPACE_KEEP_BYTES, false);
  EXPECT_EQ(again, keep);
  SpaceFree(again);
  SpaceFree(big);
  void *over = SpaceAlloc(SPACE_KEEP_BYTES + 1, false);
  SpaceFree(over);
  EXPECT_EQ(SpaceAlloc(SPACE_KEEP_BYTES, false), keep);  // the larger one was freed
  SpaceFree(keep);
}

// In a process of its own: the blocks it leaves in the pool would change
// what the other cases find there. Its exit checks that every block came back.
TEST(SpaceDeathTest, ThreadsShareThePool) {
  EXPECT_EXIT(
      {
        std::atomic<bool> dirty{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
          threads.emplace_back([t, &dirty] {
            for (int i = 0; i < 2000; ++i) {
              size_t bytes = 16 + (size_t)((i * 7919 + t) % 60000);
              uint8_t *block = (uint8_t *)SpaceAlloc(bytes, true);
              if (block[0] || block[bytes - 1])
                dirty = true;
              block[0] = block[bytes - 1] = (uint8_t)(t + 1);
              SpaceFree(block);
            }
          });
        }
        for (std::thread &thread : threads)
          thread.join();
        exit(dirty ? 2 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SpaceDeathTest, Misuse) {
  int local = 0;
  EXPECT_DEATH(SpaceAlloc(0, false), "bytes > 0");
  EXPECT_DEATH(SpaceFree(&local), "space");
  EXPECT_DEATH(
      {
        void *block = SpaceAlloc(10, false);
        SpaceFree(block);
        SpaceFree(block);
      },
      "space");
  EXPECT_DEATH(
      {
        SpaceAlloc(10, false);
        exit(0);
      },
      "spaceReleased");
}

}  // namespace
