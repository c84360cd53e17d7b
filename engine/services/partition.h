// The spatial partition: a world rectangle of the map cut into a grid of
// square cells (at most 255 a side), with a tag in every cell an item's
// rectangle touches, so that owners find the items near an area without
// testing every item. Cell ranges are {x0, y0, x1, y1}, x1 and y1
// exclusive; columns count from the world's x0 edge, rows from its y1
// edge. Not thread-safe: each owner uses its partition on one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"

struct PartitionCell;

namespace IPartition {
struct Tag {
  void *item;
  uint8_t x, y;
  Tag *itemPrev, *itemNext;  // the item's tag list
  Tag *cellPrev, *cellNext;  // the cell's tag list
};
}  // namespace IPartition

struct PartitionCell {
  IPartition::Tag *head;  // tag list
  IPartition::Tag *tail;
  float rect[4];  // {x0, y0, x1, y1}
};

// Lives inside every item, at the partition's node offset.
struct PartitionNode {
  IPartition::Tag *head;  // tag list
  IPartition::Tag *tail;
  uint8_t range[4];  // x0, y0, x1, y1; all 0 when the item is in no cell
  int32_t words[2];  // -1 whenever the item leaves all cells; the owners' own
};

struct PartitionRange {
  uint32_t x0, y0, x1, y1;
};

struct Partition {
  uint32_t m_created;
  uint32_t m_dims[2];
  float m_invCellSize;
  PartitionRange m_full;
  float m_world[4];
  float m_cellSize;
  TArray<PartitionCell> m_cells;
  std::vector<IPartition::Tag *> m_pool;  // free tags
  std::vector<IPartition::Tag *> m_blocks;
  uint32_t m_nodeOffset;
  TArray<PartitionCell *> m_results{64};
  uint32_t m_owner;
};

void PartitionInit(Partition *p);
void PartitionDestroy(Partition *p);
// Cells of chunkTilesXy map tiles (a power of two from 2 to 32) of 96 units;
// a partition set up again loses all its items first.
void PartitionSetup(Partition *p, const float world[4], uint32_t chunkTilesXy);
PartitionRange PartitionGetCellRange(const Partition *p, const float rect[4]);
// Fills m_results, row by row and left to right, with the cells of the
// range (clipped to the grid) that hold tags.
void PartitionCollect(Partition *p, const PartitionRange &range);
// Inserts or moves the item; returns its new range packed as the bytes
// x0, y0, x1, y1 (low to high), 0 when the rectangle misses the world.
uint32_t PartitionInsert(Partition *p, void *item, const float rect[4]);
uint32_t PartitionInsertCircle(Partition *p, void *item, float x, float y, float r);
void PartitionRemove(Partition *p, void *item);
void PartitionRemoveAll(Partition *p);
