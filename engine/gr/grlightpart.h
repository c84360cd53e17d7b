// The spatial partition the light zones keep their ranged omni lights in: a
// grid of cells over a map rectangle, each cell naming the items whose
// circles touch it. The partition itself belongs to the engine services,
// which install these calls at start-up; until then no zone can have a
// partition.
//
// Threads: the thread of the interactive event context only.
#pragma once

#include <cstdint>

struct IPartition;

// Inclusive cell columns x0 to x1 and rows y0 to y1, clipped to the grid.
struct PartitionCellRange {
  uint32_t x0, y0, x1, y1;
};

// Rectangles are {x0, y0, x1, y1}.
struct GrLightPartitionProcs {
  // A new empty partition.
  IPartition *(*PartitionInit)();
  // (Re)creates the cell grid over the rectangle.
  void (*PartitionSetup)(IPartition *partition, const float rect[4], uint32_t tilesPerCell);
  // Puts the item into every cell its circle's bounding square touches; an
  // item already in the partition moves.
  void (*PartitionInsertCircle)(IPartition *partition, void *item, float x, float y,
                                float radius);
  // Nothing happens for an item not in the partition.
  void (*PartitionRemove)(IPartition *partition, void *item);
  void (*PartitionRemoveAll)(IPartition *partition);
  PartitionCellRange (*PartitionGetCellRange)(IPartition *partition, const float rect[4]);
  // Gathers the cells of the range; the items are then read cell by cell.
  // An item in several cells is named by each of them.
  void (*PartitionCollect)(IPartition *partition, const PartitionCellRange &range);
  uint32_t (*PartitionGetCollectedCount)(IPartition *partition);
  uint32_t (*PartitionGetCellItems)(IPartition *partition, uint32_t collected,
                                    void *const **items);
  void (*PartitionDestroy)(IPartition *partition);
};

// Returns the previous calls.
GrLightPartitionProcs GrLightSetPartitionProcs(const GrLightPartitionProcs &procs);
