/*
 * Sorts items by their rectangles into a uniform grid of square cells over a world rectangle, so
 * that items near an area are found through its cells. A tag stands for one item in one cell and
 * sits on two doubly linked lists, the item's and the cell's. PartitionSetup lays out the grid
 * after PartitionInit; PartitionInsert then adds or moves an item, and PartitionCollect gathers
 * the occupied cells of a range. Items are not owned: each carries its own node, m_nodeOffset
 * bytes from its start.
 */
#include "engine/services/partition.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

namespace {

using IPartition::Tag;

enum : uint32_t {
  MAP_TILE_UNITS = 96,
  MAP_VIS_TILES_PER_BIT_XY = 2,
  MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1,
  MAP_VIS_MIP_LEVELS = 5,
  TAGS_PER_BLOCK = 256,
};

PartitionNode *Node(const Partition *p, void *item) {
  return (PartitionNode *)((uint8_t *)item + p->m_nodeOffset);
}

// Tags come from blocks that stay in place until PartitionDestroy, so the list links remain valid
// as the pool grows.
Tag *AllocTag(Partition *p) {
  if (p->m_pool.empty()) {
    Tag *block = new Tag[TAGS_PER_BLOCK];
    p->m_blocks.push_back(block);
    // Pushed from last to first, so that the block's first tag is handed out first.
    for (uint32_t i = TAGS_PER_BLOCK; i--;)
      p->m_pool.push_back(block + i);
  }
  Tag *tag = p->m_pool.back();
  p->m_pool.pop_back();
  return tag;
}

PartitionCell *Cell(Partition *p, uint32_t x, uint32_t y) {
  return &p->m_cells[y * p->m_dims[0] + x];
}

void AddTag(Partition *p, void *item, uint32_t x, uint32_t y) {
  Tag *tag = AllocTag(p);
  PartitionNode *node = Node(p, item);
  PartitionCell *cell = Cell(p, x, y);
  *tag = Tag{item, (uint8_t)x, (uint8_t)y, node->tail, nullptr, cell->tail, nullptr};
  if (node->tail)
    node->tail->itemNext = tag;
  else
    node->head = tag;
  node->tail = tag;
  if (cell->tail)
    cell->tail->cellNext = tag;
  else
    cell->head = tag;
  cell->tail = tag;
}

void ResetNode(PartitionNode *node) {
  memset(node->range, 0, sizeof(node->range));
  node->words[0] = node->words[1] = -1;
}

// Unlinks the tag from both lists and returns it to the pool. The item must still be alive, as its
// node is written; losing its last tag resets the node.
void FreeTag(Partition *p, Tag *tag) {
  PartitionNode *node = Node(p, tag->item);
  PartitionCell *cell = Cell(p, tag->x, tag->y);
  (tag->itemPrev ? tag->itemPrev->itemNext : node->head) = tag->itemNext;
  (tag->itemNext ? tag->itemNext->itemPrev : node->tail) = tag->itemPrev;
  (tag->cellPrev ? tag->cellPrev->cellNext : cell->head) = tag->cellNext;
  (tag->cellNext ? tag->cellNext->cellPrev : cell->tail) = tag->cellPrev;
  p->m_pool.push_back(tag);
  if (!node->head)
    ResetNode(node);
}

// Rectangles are min x, min y, max x, max y. Touching edges or an empty rectangle count as no
// overlap.
bool Intersect(const float a[4], const float b[4], float out[4]) {
  out[0] = a[0] > b[0] ? a[0] : b[0];
  out[1] = a[1] > b[1] ? a[1] : b[1];
  out[2] = a[2] < b[2] ? a[2] : b[2];
  out[3] = a[3] < b[3] ? a[3] : b[3];
  return out[2] > out[0] && out[3] > out[1];
}

bool Contains(const uint8_t r[4], uint32_t x, uint32_t y) {
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

}  // namespace

void PartitionInit(Partition *p) {
  p->m_created = 0;
  p->m_dims[0] = p->m_dims[1] = 0;
  p->m_invCellSize = 0;
  p->m_full = PartitionRange{0, 0, 0, 0};
  memset(p->m_world, 0, sizeof(p->m_world));
  p->m_cellSize = 0;
  p->m_nodeOffset = 0;
  p->m_owner = 0;
}

// Deleting the blocks frees tags in use as well, without touching the items' nodes.
void PartitionDestroy(Partition *p) {
  p->m_results.Clear();
  p->m_pool.clear();
  for (Tag *block : p->m_blocks)
    delete[] block;
  p->m_blocks.clear();
  p->m_cells.Clear();
}

void PartitionSetup(Partition *p, const float world[4], uint32_t chunkTilesXy) {
  // Powers of two from 2 to 32 pass, giving cells of 192 to 3072 units.
  ASSERT(MathIsPow2(chunkTilesXy));
  ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
  ASSERT(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));
  float s = (float)(chunkTilesXy * MAP_TILE_UNITS);
  // Old tags must go before m_dims changes, because FreeTag finds a tag's cell through the row
  // width.
  if (p->m_created)
    PartitionRemoveAll(p);
  else
    p->m_created = 1;
  memcpy(p->m_world, world, sizeof(p->m_world));
  p->m_cellSize = s;
  p->m_invCellSize = 1 / s;
  p->m_dims[0] = MathRoundToUnsigned((world[2] - world[0]) * p->m_invCellSize);
  p->m_dims[1] = MathRoundToUnsigned((world[3] - world[1]) * p->m_invCellSize);
  p->m_full = PartitionRange{0, 0, p->m_dims[0], p->m_dims[1]};
  // Cell coordinates and range ends are kept in single bytes.
  ASSERT(p->m_dims[0] < 256);
  ASSERT(p->m_dims[1] < 256);
  uint32_t old = p->m_cells.Count(), count = p->m_dims[0] * p->m_dims[1];
  p->m_cells.SetCount(count);
  // Cells kept from an earlier setup were already emptied above.
  for (uint32_t i = old; i < count; ++i)
    p->m_cells[i].head = p->m_cells[i].tail = nullptr;
  for (uint32_t j = 0; j < p->m_dims[1]; ++j) {
    float y1 = world[3] - (float)j * s;
    float x0 = world[0];
    for (uint32_t i = 0; i < p->m_dims[0]; ++i, x0 += s) {
      float *r = Cell(p, i, j)->rect;
      r[0] = x0;
      r[1] = y1 - s;
      r[2] = x0 + s;
      r[3] = y1;
    }
  }
}

// Rows count downwards from the world's max y, and the far ends are exclusive. With cells of 192
// in a world from 0 to 1920, the rectangle 100, 100, 300, 300 gives x 0 to 2 and y 8 to 10.
PartitionRange PartitionGetCellRange(const Partition *p, const float rect[4]) {
  float c[4];
  if (!Intersect(rect, p->m_world, c))
    return PartitionRange{0, 0, 0, 0};
  const float *w = p->m_world;
  float s = p->m_cellSize;
  return PartitionRange{MathFloorToUnsigned((c[0] - w[0]) / s), MathFloorToUnsigned((w[3] - c[3]) / s),
                        MathCeilToUnsigned((c[2] - w[0]) / s), MathCeilToUnsigned((w[3] - c[1]) / s)};
}

// The results point into m_cells and last until the next call or setup. An item spanning several
// cells is reachable from each of them.
void PartitionCollect(Partition *p, const PartitionRange &range) {
  ASSERT(p->m_created);
  p->m_results.SetCount(0);
  uint32_t x1 = range.x1 < p->m_dims[0] ? range.x1 : p->m_dims[0];
  uint32_t y1 = range.y1 < p->m_dims[1] ? range.y1 : p->m_dims[1];
  for (uint32_t y = range.y0; y < y1; ++y)
    for (uint32_t x = range.x0; x < x1; ++x)
      if (Cell(p, x, y)->head)
        p->m_results.Add(Cell(p, x, y));
}

// Returns the cell range packed a byte each, x0 lowest: x 0 to 2 and y 8 to 10 give 0x0A020800. An
// item outside the world is removed and gives 0.
uint32_t PartitionInsert(Partition *p, void *item, const float rect[4]) {
  ASSERT(p->m_created);
  float c[4];
  if (!Intersect(rect, p->m_world, c)) {
    PartitionRemove(p, item);
    return 0;
  }
  PartitionRange r = PartitionGetCellRange(p, c);
  // The ceiling of an edge exactly on the world's far side stays inside.
  uint8_t n[4] = {(uint8_t)r.x0, (uint8_t)r.y0, (uint8_t)(r.x1 < p->m_dims[0] ? r.x1 : p->m_dims[0]),
                  (uint8_t)(r.y1 < p->m_dims[1] ? r.y1 : p->m_dims[1])};
  PartitionNode *node = Node(p, item);
  // A copy is needed, since freeing the last old tag below clears node->range.
  uint8_t o[4];
  memcpy(o, node->range, 4);
  if (memcmp(n, o, 4)) {
    // Tags of cells that leave the range go; cells that enter get one.
    for (Tag *tag = node->head, *next; tag; tag = next) {
      next = tag->itemNext;
      if (!Contains(n, tag->x, tag->y))
        FreeTag(p, tag);
    }
    for (uint32_t y = n[1]; y < n[3]; ++y)
      for (uint32_t x = n[0]; x < n[2]; ++x)
        if (!Contains(o, x, y))
          AddTag(p, item, x, y);
    memcpy(node->range, n, 4);
  }
  return (uint32_t)n[0] | (uint32_t)n[1] << 8 | (uint32_t)n[2] << 16 | (uint32_t)n[3] << 24;
}

uint32_t PartitionInsertCircle(Partition *p, void *item, float x, float y, float r) {
  const float rect[4] = {x - r, y - r, x + r, y + r};
  return PartitionInsert(p, item, rect);
}

void PartitionRemove(Partition *p, void *item) {
  ASSERT(p->m_created);
  PartitionNode *node = Node(p, item);
  while (node->head)
    FreeTag(p, node->head);
  ResetNode(node);
}

// Each tag is on one cell's list, so emptying the cells also empties every item's list.
void PartitionRemoveAll(Partition *p) {
  if (!p->m_created)
    return;
  for (uint32_t i = 0; i < p->m_cells.Count(); ++i)
    while (p->m_cells[i].head)
      FreeTag(p, p->m_cells[i].head);
}
