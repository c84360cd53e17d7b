// In-memory B-tree of fixed-size items ordered by a caller's comparison.
// Items are copied into pooled elements; nodes hold only pointers.
// Equal items may be stored more than once.
#pragma once

#include "base/rtl/pool.h"

#include <cstdint>

// Negative, 0 or positive as a sorts before, with or after b.
typedef int (*BtreeCompare)(const void *a, const void *b, void *userData);

enum : uint32_t {
  BTREE_MIN_ITEMS = 8,    // every node but the root
  BTREE_MAX_ITEMS = 16,
  BTREE_MAX_DEPTH = 32,
};

// Item i lies between child i and child i + 1; a leaf's children are all null.
struct BtreeNode {
  uint32_t count;
  BtreeNode *child[BTREE_MAX_ITEMS + 1];
  void *item[BTREE_MAX_ITEMS];
};


struct Btree {
  BtreeNode *root;  // null when empty
  BtreeCompare compare;
  CPool pool;
  uint32_t elementSize;  // bytes, the item size rounded up to 8
  uint32_t itemSize;
  uint32_t m_iterators;  // the tree may not change while any are attached
};

void BtreeInit(Btree *tree, BtreeCompare compare, uint32_t itemSize);
// Frees every node and item; the tree is empty afterwards.
void BtreeDestroy(Btree *tree);

// Stores a copy of itemSize bytes at item, after any items equal to it.
void BtreeInsert(Btree *tree, const void *item);
// Removes one item equal to key, if there is one.
void BtreeRemove(Btree *tree, const void *key);
// A stored item equal to key under `compare` (which must order the items as
// the tree's own comparison does), or null.
void *BtreeFind(const Btree *tree, const void *key, BtreeCompare compare, void *userData);

// Walks the items from the largest down.
struct BtreeIter {
  Btree *tree;
  uint32_t m_forward;  // 0: towards smaller items
  uint32_t depth;
  struct {
    BtreeNode *node;
    uint32_t pos;
  } stack[BTREE_MAX_DEPTH];
};

// Attaches the iterator and returns the largest item (null when empty).
void *BtreeIterLast(BtreeIter *iter, Btree *tree);
// The next smaller item, or null past the smallest.
void *BtreeIterNext(BtreeIter *iter);
void BtreeIterDetach(BtreeIter *iter);
