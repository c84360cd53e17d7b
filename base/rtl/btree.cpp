#include "base/rtl/btree.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"

//-----------------------------------------------------------------------------
// Nodes

static BtreeNode *NodeAlloc() {
  return static_cast<BtreeNode *>(MEM_ALLOC(sizeof(BtreeNode), MEM_FLAG_ZERO));
}

static bool NodeIsLeaf(const BtreeNode *node) {
  return !node->child[0];
}

// 0 when key sorts below the first item, else the (1-based) index of the last
// item not above key. *cmp receives key's comparison with that item.
static uint32_t NodePosition(const BtreeNode *node, const void *key, BtreeCompare compare,
                             void *userData, int *cmp) {
  uint32_t i = node->count;
  *cmp = -1;
  while (i > 0) {
    *cmp = compare(key, node->item[i - 1], userData);
    if (*cmp >= 0)
      break;
    --i;
  }
  return i;
}

// Removes item `index` and the child to its right.
static void NodeDeleteItem(BtreeNode *node, uint32_t index) {
  uint32_t after = node->count - index - 1;
  memmove(&node->item[index], &node->item[index + 1], after * sizeof(void *));
  memmove(&node->child[index + 1], &node->child[index + 2], after * sizeof(BtreeNode *));
  node->child[node->count] = nullptr;
  --node->count;
}

//-----------------------------------------------------------------------------
// Insert

struct BtreeSplit {
  void *item;
  BtreeNode *right;
};

// True when the node below split and *up must go into the parent.
static bool InsertInto(Btree *tree, BtreeNode *node, void *item, BtreeSplit *up) {
  if (!node) {
    up->item = item;
    up->right = nullptr;
    return true;
  }
  int cmp;
  uint32_t p = NodePosition(node, item, tree->compare, nullptr, &cmp);
  BtreeSplit below;
  if (!InsertInto(tree, node->child[p], item, &below))
    return false;

  uint32_t n = node->count;
  if (n < BTREE_MAX_ITEMS) {
    memmove(&node->item[p + 1], &node->item[p], (n - p) * sizeof(void *));
    memmove(&node->child[p + 2], &node->child[p + 1], (n - p) * sizeof(BtreeNode *));
    node->item[p] = below.item;
    node->child[p + 1] = below.right;
    node->count = n + 1;
    return false;
  }

  // Full: the 17 items split into 8, the median and 8.
  void *items[BTREE_MAX_ITEMS + 1];
  BtreeNode *kids[BTREE_MAX_ITEMS + 2];
  memcpy(items, node->item, p * sizeof(void *));
  items[p] = below.item;
  memcpy(items + p + 1, node->item + p, (n - p) * sizeof(void *));
  memcpy(kids, node->child, (p + 1) * sizeof(BtreeNode *));
  kids[p + 1] = below.right;
  memcpy(kids + p + 2, node->child + p + 1, (n - p) * sizeof(BtreeNode *));

  const uint32_t half = BTREE_MIN_ITEMS;
  BtreeNode *sibling = NodeAlloc();
  memset(node->child, 0, sizeof(node->child));
  memcpy(node->item, items, half * sizeof(void *));
  memcpy(node->child, kids, (half + 1) * sizeof(BtreeNode *));
  node->count = half;
  memcpy(sibling->item, items + half + 1, half * sizeof(void *));
  memcpy(sibling->child, kids + half + 1, (half + 1) * sizeof(BtreeNode *));
  sibling->count = half;
  up->item = items[half];
  up->right = sibling;
  return true;
}

void BtreeInit(Btree *tree, BtreeCompare compare, uint32_t itemSize) {
  *tree = Btree{};
  tree->compare = compare;
  tree->itemSize = itemSize;
  // Elements keep the free-list link and the alignment of any item.
  uint32_t size = (itemSize + 7) & ~7u;
  tree->elementSize = size ? size : 8;
}

void BtreeInsert(Btree *tree, const void *item) {
  ASSERT_MSG(!tree->m_iterators, "!m_iterators");
  void *copy = PoolAlloc(&tree->pool, tree->elementSize, "BTreeSpare");
  memcpy(copy, item, tree->itemSize);
  BtreeSplit up;
  if (InsertInto(tree, tree->root, copy, &up)) {
    BtreeNode *root = NodeAlloc();
    root->count = 1;
    root->item[0] = up.item;
    root->child[0] = tree->root;
    root->child[1] = up.right;
    tree->root = root;
  }
}

//-----------------------------------------------------------------------------
// Remove

// Joins child i, item i and child i + 1 into child i.
static void MergeChildren(BtreeNode *node, uint32_t i) {
  BtreeNode *left = node->child[i];
  BtreeNode *right = node->child[i + 1];
  ASSERT(left->count + 1 + right->count <= BTREE_MAX_ITEMS);
  left->item[left->count] = node->item[i];
  memcpy(&left->item[left->count + 1], right->item, right->count * sizeof(void *));
  memcpy(&left->child[left->count + 1], right->child, (right->count + 1) * sizeof(BtreeNode *));
  left->count += 1 + right->count;
  MemFree(right);
  NodeDeleteItem(node, i);
}

// Child c lost an item; refill it from a sibling or merge it with one.
static void FixChild(BtreeNode *node, uint32_t c) {
  BtreeNode *kid = node->child[c];
  if (kid->count >= BTREE_MIN_ITEMS)
    return;
  bool useLeft = c == node->count || (c > 0 && node->child[c - 1]->count > BTREE_MIN_ITEMS);
  if (useLeft) {
    BtreeNode *left = node->child[c - 1];
    if (left->count <= BTREE_MIN_ITEMS) {
      MergeChildren(node, c - 1);
      return;
    }
    // Rotate right: the separator comes down, the left's last item goes up.
    memmove(&kid->item[1], &kid->item[0], kid->count * sizeof(void *));
    memmove(&kid->child[1], &kid->child[0], (kid->count + 1) * sizeof(BtreeNode *));
    kid->item[0] = node->item[c - 1];
    kid->child[0] = left->child[left->count];
    ++kid->count;
    node->item[c - 1] = left->item[left->count - 1];
    left->child[left->count] = nullptr;
    --left->count;
  } else {
    BtreeNode *right = node->child[c + 1];
    if (right->count <= BTREE_MIN_ITEMS) {
      MergeChildren(node, c);
      return;
    }
    // Rotate left: the separator comes down, the right's first item goes up.
    kid->item[kid->count] = node->item[c];
    kid->child[kid->count + 1] = right->child[0];
    ++kid->count;
    node->item[c] = right->item[0];
    memmove(&right->item[0], &right->item[1], (right->count - 1) * sizeof(void *));
    memmove(&right->child[0], &right->child[1], right->count * sizeof(BtreeNode *));
    right->child[right->count] = nullptr;
    --right->count;
  }
}

// Removes the smallest item of the subtree and returns its element to the pool.
static void RemoveSmallest(Btree *tree, BtreeNode *node) {
  if (NodeIsLeaf(node)) {
    PoolFree(&tree->pool, node->item[0]);
    NodeDeleteItem(node, 0);
    return;
  }
  RemoveSmallest(tree, node->child[0]);
  FixChild(node, 0);
}

static bool RemoveFrom(Btree *tree, BtreeNode *node, const void *key) {
  if (!node)
    return false;
  int cmp;
  uint32_t p = NodePosition(node, key, tree->compare, nullptr, &cmp);
  if (p > 0 && cmp == 0) {
    if (NodeIsLeaf(node)) {
      PoolFree(&tree->pool, node->item[p - 1]);
      NodeDeleteItem(node, p - 1);
      return true;
    }
    // Trade places with the in-order successor, then remove it from below.
    BtreeNode *succ = node->child[p];
    while (!NodeIsLeaf(succ))
      succ = succ->child[0];
    void *found = node->item[p - 1];
    node->item[p - 1] = succ->item[0];
    succ->item[0] = found;
    RemoveSmallest(tree, node->child[p]);
  } else if (!RemoveFrom(tree, node->child[p], key)) {
    return false;
  }
  FixChild(node, p);
  return true;
}

void BtreeRemove(Btree *tree, const void *key) {
  ASSERT_MSG(!tree->m_iterators, "!m_iterators");
  if (!RemoveFrom(tree, tree->root, key))
    return;
  BtreeNode *root = tree->root;
  if (!root->count) {
    tree->root = root->child[0];
    MemFree(root);
  }
}

void *BtreeFind(const Btree *tree, const void *key, BtreeCompare compare, void *userData) {
  for (BtreeNode *node = tree->root; node;) {
    int cmp;
    uint32_t p = NodePosition(node, key, compare, userData, &cmp);
    if (p > 0 && cmp == 0)
      return node->item[p - 1];
    node = node->child[p];
  }
  return nullptr;
}

static void FreeNodes(Btree *tree, BtreeNode *node) {
  if (!node)
    return;
  for (uint32_t i = 0; i <= node->count; ++i)
    FreeNodes(tree, node->child[i]);
  for (uint32_t i = 0; i < node->count; ++i)
    PoolFree(&tree->pool, node->item[i]);
  MemFree(node);
}

void BtreeDestroy(Btree *tree) {
  ASSERT_MSG(!tree->m_iterators, "!m_iterators");
  FreeNodes(tree, tree->root);
  tree->root = nullptr;
  PoolDestroy(&tree->pool, "BTreeSpare");
}

//-----------------------------------------------------------------------------
// Iterator. A stack entry (node, i) below the top means "inside child i, item
// i comes next"; the top entry's item i is the current item.

static void *IterDescendLast(BtreeIter *iter, BtreeNode *node) {
  for (;;) {
    ASSERT(iter->depth < BTREE_MAX_DEPTH);
    iter->stack[iter->depth].node = node;
    iter->stack[iter->depth].pos = node->count;
    ++iter->depth;
    if (NodeIsLeaf(node))
      return node->item[node->count - 1];
    node = node->child[node->count];
  }
}

void *BtreeIterLast(BtreeIter *iter, Btree *tree) {
  iter->tree = tree;
  iter->m_forward = 0;
  iter->depth = 0;
  ++tree->m_iterators;
  return tree->root ? IterDescendLast(iter, tree->root) : nullptr;
}

void *BtreeIterNext(BtreeIter *iter) {
  if (!iter->depth)
    return nullptr;
  auto *top = &iter->stack[iter->depth - 1];
  BtreeNode *node = top->node;
  if (!NodeIsLeaf(node)) {
    // Everything in the child left of the current item comes next.
    --top->pos;
    return IterDescendLast(iter, node->child[top->pos]);
  }
  if (top->pos > 1) {
    --top->pos;
    return node->item[top->pos - 1];
  }
  // Leaf done: climb to the first ancestor with an item left of where we were.
  while (--iter->depth) {
    top = &iter->stack[iter->depth - 1];
    if (top->pos > 0)
      return top->node->item[top->pos - 1];
  }
  return nullptr;
}

void BtreeIterDetach(BtreeIter *iter) {
  ASSERT(iter->tree && iter->tree->m_iterators);
  --iter->tree->m_iterators;
  iter->tree = nullptr;
  iter->depth = 0;
}
