/*
 * Checks the partition through its public calls and by reading the tag lists and cells they leave
 * behind. The fixture sets up a grid of 4 by 2 cells of 768 units; its tests insert items held on
 * the stack and compare packed ranges, tags and collected cells. Expected values follow from rows
 * counted down from the top edge, so a low y lands in row 1. The death test uses a partition of
 * its own.
 */
#include "engine/services/partition.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <utility>

namespace {

// With id in front the node lies at a non-zero offset, so the tests depend on m_nodeOffset being
// applied.
struct Item {
  uint32_t id;
  PartitionNode node;
};

class PartitionTest : public testing::Test {
protected:
  void SetUp() override {
    PartitionInit(&m_p);
    // Set before the first insert, since an item's node is reached by this offset from the item
    // pointer.
    m_p.m_nodeOffset = offsetof(Item, node);
    const float world[4] = {0, 0, 3072, 1536};
    PartitionSetup(&m_p, world, 8);
  }
  void TearDown() override { PartitionDestroy(&m_p); }

  // The cells holding the item's tags, checked against its range.
  std::set<std::pair<int, int>> Cells(const Item &item) {
    // A set, so the comparisons do not depend on the order in which the tags were linked.
    std::set<std::pair<int, int>> cells;
    for (IPartition::Tag *tag = item.node.head; tag; tag = tag->itemNext) {
      EXPECT_EQ(tag->item, &item);
      cells.insert({tag->x, tag->y});
    }
    return cells;
  }

  Partition m_p;
};

TEST_F(PartitionTest, GridAndCellRectangles) {
  EXPECT_EQ(m_p.m_dims[0], 4u);
  EXPECT_EQ(m_p.m_dims[1], 2u);
  // Row 0 lies along the world's top edge.
  const float *r = m_p.m_cells[0].rect;
  EXPECT_EQ(r[1], 768.0f);
  EXPECT_EQ(r[3], 1536.0f);
  // Cells are stored row by row: row 1 times 4 columns plus column 3 is the bottom right cell.
  r = m_p.m_cells[4 + 3].rect;
  EXPECT_EQ(r[0], 2304.0f);
  EXPECT_EQ(r[1], 0.0f);
  EXPECT_EQ(r[2], 3072.0f);
}

TEST_F(PartitionTest, InsertMoveAndRemoveKeepOneTagPerCell) {
  Item item = {1, {}};
  const float first[4] = {100, 100, 200, 200};
  // Column 0 and row 1 give the range 0, 1, 1, 2, packed with x0 in the lowest byte.
  EXPECT_EQ(PartitionInsert(&m_p, &item, first), 0x02010100u);
  EXPECT_EQ(Cells(item), (std::set<std::pair<int, int>>{{0, 1}}));
  IPartition::Tag *kept = item.node.head;

  const float moved[4] = {700, 100, 800, 200};
  EXPECT_EQ(PartitionInsert(&m_p, &item, moved), 0x02020100u);
  EXPECT_EQ(Cells(item), (std::set<std::pair<int, int>>{{0, 1}, {1, 1}}));
  EXPECT_EQ(item.node.head, kept);  // the tag of the cell in both ranges stays

  // An edge exactly on a cell border does not enter the next cell.
  const float edge[4] = {700, 100, 768, 200};
  EXPECT_EQ(PartitionInsert(&m_p, &item, edge), 0x02010100u);
  EXPECT_EQ(Cells(item), (std::set<std::pair<int, int>>{{0, 1}}));

  // A jump without overlap, then a rectangle outside the world.
  const float far[4] = {2400, 800, 3000, 1500};
  EXPECT_EQ(PartitionInsert(&m_p, &item, far), 0x01040003u);
  EXPECT_EQ(Cells(item), (std::set<std::pair<int, int>>{{3, 0}}));
  const float outside[4] = {-500, -500, -100, -100};
  EXPECT_EQ(PartitionInsert(&m_p, &item, outside), 0u);
  EXPECT_FALSE(item.node.head);
  EXPECT_EQ(item.node.words[0], -1);
  EXPECT_EQ(item.node.words[1], -1);
}

TEST_F(PartitionTest, CollectFindsOccupiedCellsInRowOrder) {
  Item a = {1, {}}, b = {2, {}};
  const float ra[4] = {100, 100, 900, 200};
  const float circleCentre[2] = {2800, 1400};
  PartitionInsert(&m_p, &a, ra);
  PartitionInsertCircle(&m_p, &b, circleCentre[0], circleCentre[1], 50);
  PartitionCollect(&m_p, PartitionRange{0, 0, 10, 10});
  ASSERT_EQ(m_p.m_results.Count(), 3u);
  EXPECT_EQ(m_p.m_results[0], &m_p.m_cells[3]);      // (3, 0)
  EXPECT_EQ(m_p.m_results[1], &m_p.m_cells[4 + 0]);  // (0, 1)
  EXPECT_EQ(m_p.m_results[2], &m_p.m_cells[4 + 1]);  // (1, 1)
  // Row 0 holds no tags in columns 1 and 2; the range after it has x0 equal to x1 and so covers no
  // cell.
  PartitionCollect(&m_p, PartitionRange{1, 0, 3, 1});
  EXPECT_EQ(m_p.m_results.Count(), 0u);
  PartitionCollect(&m_p, PartitionRange{2, 1, 2, 2});
  EXPECT_EQ(m_p.m_results.Count(), 0u);

  // Setting up again removes every item.
  const float world[4] = {0, 0, 768, 768};
  PartitionSetup(&m_p, world, 2);
  EXPECT_FALSE(a.node.head);
  EXPECT_FALSE(b.node.head);
  EXPECT_EQ(m_p.m_dims[0], 4u);
}

TEST(PartitionDeathTest, CellSizeAndUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const float world[4] = {0, 0, 3072, 3072};
  Partition p;
  PartitionInit(&p);
  Item item = {1, {}};
  const float r[4] = {0, 0, 1, 1};
  EXPECT_DEATH(PartitionInsert(&p, &item, r), "m_created");
  // 48 is no power of two, while 64 and 1 are powers of two outside the limits of 32 and 2.
  EXPECT_DEATH(PartitionSetup(&p, world, 48), "MathIsPow2");
  EXPECT_DEATH(PartitionSetup(&p, world, 64), "chunkTilesXy <");
  EXPECT_DEATH(PartitionSetup(&p, world, 1), "chunkTilesXy >=");
  PartitionSetup(&p, world, 32);
  EXPECT_EQ(p.m_dims[0], 1u);
  // 256 columns of 192 units, one more than a range's byte-sized x1 can hold.
  const float huge[4] = {0, 0, 256 * 192, 192};
  EXPECT_DEATH(PartitionSetup(&p, huge, 2), "m_dims\\[0\\] < 256");
  PartitionDestroy(&p);
}

}  // namespace
