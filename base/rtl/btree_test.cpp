/*
 * Runs the B-tree against a std::multiset that receives the same inserts and removes, and compares
 * the two as it goes. The checks read the node and pool structures directly, so they cover the
 * shape of the tree and the fate of each pooled element as well as the lookup results. Separate
 * tests pin down the first root split, runs of equal keys, lookup with a foreign comparison, and
 * the downward iterator. The last one shows that an attached iterator blocks changes until it is
 * detached.
 */
#include "base/rtl/btree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// Items carry a serial number beside the key, so that equal items stay
// distinguishable and a lost or duplicated copy shows.
struct Item {
  uint32_t key;
  uint32_t serial;
};

// Serials are left out of the comparison, so items with the same key count as equal to the tree.
// The explicit three-way result avoids subtracting, which would give the wrong sign for unsigned
// keys far apart.
int CompareKeys(const void *a, const void *b, void *) {
  uint32_t ka = static_cast<const Item *>(a)->key, kb = static_cast<const Item *>(b)->key;
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Collects the items of a tree in order while checking each node on the way. leafDepth stays -1
// until the first leaf is met; that leaf sets the depth the others must share.
struct TreeChecker {
  std::vector<Item> inOrder;
  int leafDepth = -1;

  // A failed ASSERT returns from this call only, and the calls above carry on, so the caller has
  // to look for a fatal failure after the walk.
  void Walk(const BtreeNode *node, int depth, bool isRoot) {
    ASSERT_GE(node->count, isRoot ? 1u : (uint32_t)BTREE_MIN_ITEMS);
    ASSERT_LE(node->count, (uint32_t)BTREE_MAX_ITEMS);
    bool leaf = !node->child[0];
    for (uint32_t i = 0; i <= BTREE_MAX_ITEMS; ++i) {
      // Leaves have no children; inner nodes exactly count + 1.
      ASSERT_EQ(node->child[i] != nullptr, !leaf && i <= node->count) << i;
    }
    if (leaf) {
      if (leafDepth < 0)
        leafDepth = depth;
      ASSERT_EQ(depth, leafDepth) << "leaves at different depths";
    }
    // Child i is visited before item i, and the last child after the last item, which yields
    // ascending order. A leaf only contributes its items.
    for (uint32_t i = 0; i <= node->count; ++i) {
      if (!leaf)
        Walk(node->child[i], depth + 1, false);
      if (i < node->count)
        inOrder.push_back(*static_cast<const Item *>(node->item[i]));
    }
  }
};

uint32_t FreeElements(const Btree &tree) {
  uint32_t n = 0;
  // A free element holds the link to the next one in its first bytes, so the list can be followed
  // without knowing the item type.
  for (void *e = tree.pool.m_freeList; e; e = *(void **)e)
    ++n;
  return n;
}

// Elements in every block so far, by the doubling rule from the block count.
uint32_t PoolCapacity(const Btree &tree) {
  uint32_t blocks = 0;
  for (void *b = tree.pool.m_blockList; b; b = *(void **)b)
    ++blocks;
  uint32_t s = tree.elementSize, size = 0, total = 0;
  // Items here take 8 bytes, so the limits are 256 / 8 = 32 and 32768 / 8 = 4096 elements. The
  // first block has 0 * 2 raised to 32, then come 64 and 128: three blocks hold 224.
  uint32_t lower = std::max(256 / s, 1u), upper = std::max(32768 / s, 512u);
  for (uint32_t i = 0; i < blocks; ++i) {
    size = std::clamp(size * 2, lower, upper);
    total += size;
  }
  EXPECT_EQ(size, tree.pool.m_blockSize);
  return total;
}

// Checks the shape, the order and the contents against the model, and that
// every pooled element is either in the tree or free.
void CheckTree(const Btree &tree, const std::multiset<uint32_t> &model) {
  TreeChecker checker;
  if (tree.root)
    checker.Walk(tree.root, 0, true);
  // Stops here if the walk failed, since inOrder may then be incomplete.
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  ASSERT_EQ(checker.inOrder.size(), model.size());
  auto it = model.begin();
  for (const Item &item : checker.inOrder)
    ASSERT_EQ(item.key, *it++);
  // Equal keys keep their insertion order.
  for (size_t i = 1; i < checker.inOrder.size(); ++i) {
    if (checker.inOrder[i].key == checker.inOrder[i - 1].key) {
      ASSERT_LT(checker.inOrder[i - 1].serial, checker.inOrder[i].serial);
    }
  }
  // An element that was lost, or returned twice, would upset this sum.
  ASSERT_EQ(FreeElements(tree) + model.size(), PoolCapacity(tree));
}

}  // namespace

TEST(Btree, SeventeenAscendingItemsSplitTheRoot) {
  Btree tree;
  BtreeInit(&tree, CompareKeys, sizeof(Item));
  for (uint32_t i = 1; i <= 17; ++i) {
    Item item{i * 10, i};
    BtreeInsert(&tree, &item);
  }
  // The 17th insert overflows the full root of 16. The median of 10 to 170 is the ninth item, 90,
  // which moves up alone and leaves 8 items on each side.
  ASSERT_NE(tree.root, nullptr);
  ASSERT_EQ(tree.root->count, 1u);
  EXPECT_EQ(static_cast<Item *>(tree.root->item[0])->key, 90u);
  EXPECT_EQ(tree.root->child[0]->count, 8u);
  EXPECT_EQ(tree.root->child[1]->count, 8u);
  EXPECT_EQ(tree.root->child[2], nullptr);
  BtreeDestroy(&tree);
  EXPECT_EQ(tree.root, nullptr);
}

TEST(Btree, RandomInsertsAndRemovesAgreeWithMultiset) {
  struct Case {
    uint32_t seed, keyRange, ops;
  } cases[] = {
      {1, 40, 4000},       // many duplicates
      {2, 1000, 20000},
      {3, 0xFFFFFFFF, 20000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seed);
    std::mt19937 rng(c.seed);
    Btree tree;
    BtreeInit(&tree, CompareKeys, sizeof(Item));
    std::multiset<uint32_t> model;
    uint32_t serial = 0;
    for (uint32_t op = 0; op < c.ops; ++op) {
      uint32_t key = c.keyRange == 0xFFFFFFFF ? (uint32_t)rng() : (uint32_t)(rng() % c.keyRange);
      // Grow for the first half, shrink in the second, with both throughout.
      bool insert = (rng() % 100) < (op < c.ops / 2 ? 65u : 35u);
      // Half of the removals in the wide range take this path. The pick comes from the 64 smallest
      // keys, which keeps the walk along the multiset short.
      if (c.keyRange == 0xFFFFFFFF && !insert && !model.empty() && (rng() & 1)) {
        // Keys of a wide range rarely repeat; pick a present one.
        auto it = model.begin();
        std::advance(it, rng() % std::min<size_t>(model.size(), 64));
        key = *it;
      }
      // The serial rises with each operation, so among equal keys a later insert has the larger
      // one, as CheckTree expects.
      Item item{key, ++serial};
      if (insert) {
        BtreeInsert(&tree, &item);
        model.insert(key);
      } else {
        BtreeRemove(&tree, &item);
        // Erasing by iterator drops a single entry, as BtreeRemove does; erasing by key would drop
        // all the duplicates.
        auto it = model.find(key);
        if (it != model.end())
          model.erase(it);
      }
      // After a remove the key may still be found, if a duplicate is left.
      auto *found = static_cast<Item *>(BtreeFind(&tree, &item, CompareKeys, nullptr));
      ASSERT_EQ(found != nullptr, model.count(key) > 0) << key;
      if (found) {
        ASSERT_EQ(found->key, key);
      }
      // A full check visits the whole tree and pool, so it runs on every 97th operation only.
      if (op % 97 == 0)
        CheckTree(tree, model);
    }
    CheckTree(tree, model);

    // Removing everything, in random order, empties the tree and the pool.
    std::vector<uint32_t> keys(model.begin(), model.end());
    std::shuffle(keys.begin(), keys.end(), rng);
    for (uint32_t key : keys) {
      Item item{key, 0};
      BtreeRemove(&tree, &item);
      model.erase(model.find(key));
    }
    EXPECT_EQ(tree.root, nullptr);
    // With an empty model, each element of the pool must be back on the free list.
    CheckTree(tree, model);
    BtreeDestroy(&tree);
  }
}

TEST(Btree, EqualItemsAreAllKept) {
  Btree tree;
  BtreeInit(&tree, CompareKeys, sizeof(Item));
  for (uint32_t i = 0; i < 40; ++i) {
    // Odd i give twenty items with key 7, mixed with the even keys 0 to 38, which occur once each.
    Item item{i % 2 ? 7u : i, 100 + i};
    BtreeInsert(&tree, &item);
  }
  Item key{7, 0};
  std::multiset<uint32_t> model;
  for (uint32_t i = 0; i < 40; ++i)
    model.insert(i % 2 ? 7u : i);
  CheckTree(tree, model);
  for (int left = 20; left > 0; --left) {
    auto *found = static_cast<Item *>(BtreeFind(&tree, &key, CompareKeys, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 7u);
    BtreeRemove(&tree, &key);
    model.erase(model.find(7));
    CheckTree(tree, model);
  }
  EXPECT_EQ(BtreeFind(&tree, &key, CompareKeys, nullptr), nullptr);
  // Removing an absent key changes nothing.
  BtreeRemove(&tree, &key);
  CheckTree(tree, model);
  BtreeDestroy(&tree);
}

TEST(Btree, FindUsesTheGivenCompareAndUserData) {
  Btree tree;
  BtreeInit(&tree, CompareKeys, sizeof(Item));
  for (uint32_t i = 0; i < 100; ++i) {
    Item item{i * 3, i};
    BtreeInsert(&tree, &item);
  }
  // Looks up by a bare key with an offset passed through userData.
  auto byKey = [](const void *a, const void *b, void *userData) {
    // The searched key comes in as the first argument and the stored item as the second, so the
    // two can have different types.
    uint32_t ka = *static_cast<const uint32_t *>(a) + *static_cast<uint32_t *>(userData);
    uint32_t kb = static_cast<const Item *>(b)->key;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
  };
  uint32_t offset = 30, key = 120;
  // 120 + 30 = 150 is stored as 50 * 3, while 121 + 30 = 151 is no multiple of 3 and must not be
  // found.
  auto *found = static_cast<Item *>(BtreeFind(&tree, &key, byKey, &offset));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->key, 150u);
  key = 121;
  EXPECT_EQ(BtreeFind(&tree, &key, byKey, &offset), nullptr);
  BtreeDestroy(&tree);
}

TEST(Btree, IteratorWalksFromLargestDown) {
  // The sizes cover an empty tree, a root that is a leaf, a full one and the first split. Three
  // levels are needed for 300 items, as two hold at most 288, and four for 5000, as three hold at
  // most 4912.
  for (uint32_t n : {0u, 1u, 16u, 17u, 300u, 5000u}) {
    SCOPED_TRACE(n);
    Btree tree;
    BtreeInit(&tree, CompareKeys, sizeof(Item));
    std::mt19937 rng(n);
    std::multiset<uint32_t> model;
    for (uint32_t i = 0; i < n; ++i) {
      Item item{(uint32_t)(rng() % 1000), i};
      BtreeInsert(&tree, &item);
      model.insert(item.key);
    }
    BtreeIter iter;
    auto rit = model.rbegin();
    for (void *p = BtreeIterLast(&iter, &tree); p; p = BtreeIterNext(&iter)) {
      ASSERT_NE(rit, model.rend());
      ASSERT_EQ(static_cast<Item *>(p)->key, *rit++);
    }
    // Reaching the end of the model as well shows that the iterator did not stop early.
    EXPECT_EQ(rit, model.rend());
    EXPECT_EQ(BtreeIterNext(&iter), nullptr);
    // Running off the end does not detach the iterator, and it counts as attached even on an empty
    // tree. BtreeDestroy would assert without the detach below.
    EXPECT_EQ(tree.m_iterators, 1u);
    BtreeIterDetach(&iter);
    EXPECT_EQ(tree.m_iterators, 0u);
    BtreeDestroy(&tree);
  }
}

TEST(BtreeDeathTest, NoChangesWhileAnIteratorIsAttached) {
  Btree tree;
  BtreeInit(&tree, CompareKeys, sizeof(Item));
  Item item{1, 1};
  BtreeInsert(&tree, &item);
  BtreeIter iter;
  BtreeIterLast(&iter, &tree);
  auto text = testing::HasSubstr("Assertion: !m_iterators\n");
  EXPECT_EXIT(BtreeInsert(&tree, &item), testing::ExitedWithCode(1), text);
  EXPECT_EXIT(BtreeRemove(&tree, &item), testing::ExitedWithCode(1), text);
  EXPECT_EXIT(BtreeDestroy(&tree), testing::ExitedWithCode(1), text);
  // The failed calls ran in child processes, so the tree here is unchanged and accepts inserts
  // again once the iterator is gone.
  BtreeIterDetach(&iter);
  BtreeInsert(&tree, &item);
  BtreeDestroy(&tree);
}
