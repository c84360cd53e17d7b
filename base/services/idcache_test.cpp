/*
 * Checks the id set by its count, its number of slots and its membership answers, through growth,
 * repeated ids, collisions and clearing, and checks the word copy. The expected slot numbers
 * follow from doubling the ids and rounding up to a power of two.
 */
#include "base/services/idcache.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(IdCache, GrowthAndCounting) {
  // With 16 slots the ids 16, 32, 48 and 64 start at slot 0 and spill into the next three.
  struct Case {
    const char *name;
    uint32_t reserve;  // 0: never reserved
    std::vector<std::vector<uint32_t>> adds;
    uint32_t count, slots;
  } cases[] = {
      {"never reserved: rebuilt at once", 0, {{5}}, 1, 2},
      {"same id twice counts once", 4, {{9, 9}, {9}}, 1, 8},
      {"five of eight slots fit", 4, {{1, 2, 3, 4, 5}}, 5, 8},
      {"a sixth id rebuilds to sixteen", 4, {{1, 2, 3, 4, 5}, {6}}, 6, 16},
      {"reserve of a power of two's half", 3, {{7}}, 1, 8},
      {"ids colliding on one slot", 8, {{16, 32, 48, 64}}, 4, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CIdCache cache;
    if (c.reserve)
      cache.Reserve(c.reserve);
    std::set<uint32_t> added;
    for (const auto &ids : c.adds) {
      cache.Add((uint32_t)ids.size(), ids.data());
      added.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(cache.Count(), c.count);
    EXPECT_EQ(cache.SlotCount(), c.slots);
    // Ids that were not added are asked for as well, to catch false hits.
    for (uint32_t id = 1; id <= 70; ++id)
      EXPECT_EQ(cache.Contains(id), added.count(id) == 1) << id;
  }
}

TEST(IdCache, ManyIdsAndClear) {
  CIdCache cache;
  EXPECT_FALSE(cache.Contains(1));
  EXPECT_FALSE(cache.Contains(0));
  std::vector<uint32_t> ids;
  // The or with 1 makes the ids odd, so none is 0 and 2 is surely missing below.
  for (uint32_t i = 1; i <= 1000; ++i)
    ids.push_back(i * 2654435761u | 1);
  for (size_t i = 0; i < ids.size(); i += 7)
    cache.Add((uint32_t)std::min<size_t>(7, ids.size() - i), ids.data() + i);
  EXPECT_EQ(cache.Count(), 1000u);
  for (uint32_t id : ids)
    EXPECT_TRUE(cache.Contains(id));
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_FALSE(cache.Contains(0));  // never held, though empty slots hold 0

  uint32_t slots = cache.SlotCount();
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.SlotCount(), slots);
  EXPECT_FALSE(cache.Contains(ids[0]));
}

TEST(IdCache, CopyWords) {
  // Copying 4 of 5 words must leave the last one 0.
  uint32_t source[5] = {1, 2, 3, 0xFFFFFFFF, 5}, dest[5] = {};
  MemCopyWords(dest, source, 4);
  EXPECT_EQ(std::vector<uint32_t>(dest, dest + 5), (std::vector<uint32_t>{1, 2, 3, 0xFFFFFFFF, 0}));
}

}  // namespace
