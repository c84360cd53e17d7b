// The segment BSP of the path map build. Segments are never cut into
// fragments here: a segment that straddles a node's line is stored whole in
// every empty slot its descent reaches, and the split list tells the builder
// where the new segment meets the old ones.
#include "engine/map/path/pathbsp.h"

#include <algorithm>
#include <cmath>

using IPath::BspNode;
using IPath::RangeEntry;
using IPath::SplitItem;

namespace {

constexpr const char *BSP_NODE_TAG = "IPath::BspNode";

BspNode *BspNewNode(PathBsp *bsp, const PathBspSegment &segment) {
  BspNode *node = static_cast<BspNode *>(PoolAlloc(&bsp->nodePool, sizeof(BspNode), BSP_NODE_TAG));
  node->segment = segment;
  // The descent reads a null child as an empty slot, so both must start null.
  node->child[BSP_RIGHT] = node->child[BSP_LEFT] = nullptr;
  return node;
}

// Adds [a, b] to the sorted, disjoint covered ranges, merging what overlaps.
void BspAddRange(TArray<RangeEntry> *ranges, double a, double b) {
  uint32_t i = 0;
  // Only ranges ending strictly before a are skipped, so ranges that merely touch are joined: [0,
  // 0.5] and [0.5, 1] become [0, 1].
  while (i < ranges->Count() && (*ranges)[i].end < a)
    ++i;
  if (i == ranges->Count() || (*ranges)[i].start > b) {
    ranges->Insert({a, b}, i);
    return;
  }
  RangeEntry &merged = (*ranges)[i];
  merged.start = std::min(merged.start, a);
  merged.end = std::max(merged.end, b);
  while (i + 1 < ranges->Count() && (*ranges)[i + 1].start <= (*ranges)[i].end) {
    (*ranges)[i].end = std::max((*ranges)[i].end, (*ranges)[i + 1].end);
    ranges->DeleteOrdered(i + 1);
  }
}

// Visits a child: pushed for the walk, or remembered as a slot for S.
void BspVisit(PathBsp *bsp, BspNode **slot) {
  if (*slot)
    bsp->stack.Add(*slot);
  else
    bsp->slots.Add(slot);
}

// S against a stored segment R lying parallel to it.
void BspParallel(PathBsp *bsp, const PathBspSegment &s, const PathBspSegment &r) {
  // The lines are already known to be parallel, so testing one point of R is enough. The
  // comparison is exact, without a tolerance.
  if ((r.endX - s.startX) * s.dy != s.dx * (r.endY - s.startY))
    return;  // parallel lines, apart
  TArray<SplitItem> &work = bsp->work;
  if ((s.startX == r.startX && s.startY == r.startY) || (s.startX == r.endX && s.startY == r.endY))
    work[0].newVertex = 0;
  if ((s.endX == r.startX && s.endY == r.startY) || (s.endX == r.endX && s.endY == r.endY))
    work[1].newVertex = 0;
  double t0, t1;
  // Dividing by the larger component of S keeps the divisor from zero for a segment that has any
  // length.
  if (std::fabs(s.dx) <= std::fabs(s.dy)) {
    t0 = (r.startY - s.startY) / s.dy;
    t1 = (r.endY - s.startY) / s.dy;
  } else {
    t0 = (r.startX - s.startX) / s.dx;
    t1 = (r.endX - s.startX) / s.dx;
  }
  if (t1 < t0)
    std::swap(t0, t1);
  if (0 < t0 && t0 < 1)
    work.Add({t0, 0});
  if (t1 > 0) {
    if (t1 < 1)
      work.Add({t1, 0});
    // S from (0, 5) to (0, -20) over R from (0, 10) to (0, -10) gives t0 = -0.2 and t1 = 0.6: a
    // split at 0.6 and the range [-0.2, 0.6], which later drops the split at 0.
    if (t0 < 1)
      BspAddRange(&bsp->ranges, t0, t1);
  }
}

}  // namespace

PathBsp *PathBspCreate(uint32_t mapIndex) {
  PathBsp *bsp = new PathBsp;
  bsp->mapIndex = mapIndex;
  bsp->root = nullptr;
  return bsp;
}

// Walks the tree without changing it, gathering candidate points, covered ranges and empty slots,
// then filters the points and fills the slots last.
void PathBspInsert(PathBsp *bsp, const PathBspSegment &s, PathBspSegment *clipped,
                   TArray<SplitItem> *splits) {
  ASSERT(bsp);
  splits->Clear();
  *clipped = s;
  if (!bsp->root) {
    bsp->root = BspNewNode(bsp, s);
    splits->Add({0.0, 1});
    splits->Add({1.0, 1});
    return;
  }

  TArray<SplitItem> &work = bsp->work;
  bsp->ranges.Clear();
  bsp->slots.Clear();
  bsp->stack.Clear();
  work.Clear();
  // The ends of S must be entries 0 and 1, because the walk clears their flags by index; sorting
  // waits until it is over.
  work.Add({0.0, 1});
  work.Add({1.0, 1});
  bsp->stack.Add(bsp->root);
  while (bsp->stack.Count()) {
    BspNode *node = bsp->stack.Pop();
    const PathBspSegment &r = node->segment;
    double denom = s.dx * r.dy - s.dy * r.dx;
    if (denom == 0) {
      BspParallel(bsp, s, r);
    } else {
      // Where the lines meet: start + w * vector along S, v along R.
      double ox = r.startX - s.startX;
      double oy = r.startY - s.startY;
      // S from (-5, 5) to (15, -15) against R from (0, 10) to (0, -10) has denom -400, w = 0.25
      // and v = 0.5, a proper crossing.
      double w = (ox * r.dy - oy * r.dx) / denom;
      double v = (ox * s.dy - oy * s.dx) / denom;
      bool atEndOfR = v == 0 || v == 1;
      if (w == 0 && atEndOfR)
        work[0].newVertex = 0;
      else if (w == 1 && atEndOfR)
        work[1].newVertex = 0;
      // S straddles R's line here even when it misses R itself, so both sides are walked whatever
      // v is.
      if (0 < w && w < 1) {
        if (atEndOfR)
          work.Add({w, 0});
        else if (0 < v && v < 1)
          work.Add({w, 1});
        BspVisit(bsp, &node->child[BSP_RIGHT]);
        BspVisit(bsp, &node->child[BSP_LEFT]);
        continue;
      }
    }
    // An end exactly on R's line gives 0 and sends S down both sides, as does a collinear S.
    double sa = (s.startX - r.startX) * r.dy - (s.startY - r.startY) * r.dx;
    double sb = (s.endX - r.startX) * r.dy - (s.endY - r.startY) * r.dx;
    if (sa < 0 && sb < 0) {
      BspVisit(bsp, &node->child[BSP_RIGHT]);
    } else if (sa > 0 && sb > 0) {
      BspVisit(bsp, &node->child[BSP_LEFT]);
    } else {
      BspVisit(bsp, &node->child[BSP_RIGHT]);
      BspVisit(bsp, &node->child[BSP_LEFT]);
    }
  }

  // Wholly on top of earlier segments: nothing new to insert.
  for (uint32_t i = 0; i < bsp->ranges.Count(); ++i) {
    // Touching ranges were merged, so full cover always shows as one range.
    const RangeEntry &range = bsp->ranges[i];
    if (range.end < 0)
      continue;
    if (range.start <= 0 && range.end >= 1)
      return;
  }

  std::stable_sort(work.Ptr(), work.Term(),
                   [](const SplitItem &a, const SplitItem &b) { return a.t < b.t; });
  for (uint32_t i = 0; i < work.Count(); ++i) {
    const SplitItem &item = work[i];
    bool covered = false;
    // Strict comparisons keep the points at a range's ends, where the uncovered part begins or
    // stops.
    for (uint32_t k = 0; k < bsp->ranges.Count() && !covered; ++k)
      covered = bsp->ranges[k].start < item.t && item.t < bsp->ranges[k].end;
    if (covered)
      continue;
    // Coinciding points become one, which stays a new vertex only if every one of them was.
    if (splits->Count() && splits->Top()->t == item.t)
      splits->Top()->newVertex &= item.newVertex;
    else
      splits->Add(item);
  }
  ASSERT(splits->Count());

  double first = (*splits)[0].t;
  double last = splits->Top()->t;
  clipped->startX = s.startX + first * s.dx;
  clipped->startY = s.startY + first * s.dy;
  clipped->endX = s.startX + last * s.dx;
  clipped->endY = s.startY + last * s.dy;
  // Recomputed from the rounded ends so that the vector matches them; the portal flag stays from
  // the copy of S.
  clipped->dx = clipped->endX - clipped->startX;
  clipped->dy = clipped->endY - clipped->startY;
  // Each slot gets its own node, so the tree never shares a child and PathBspDestroy frees each
  // node once.
  for (uint32_t i = 0; i < bsp->slots.Count(); ++i)
    *bsp->slots[i] = BspNewNode(bsp, *clipped);
}

void PathBspDestroy(PathBsp *bsp) {
  if (!bsp)
    return;
  bsp->stack.Clear();
  if (bsp->root)
    bsp->stack.Add(bsp->root);
  while (bsp->stack.Count()) {
    BspNode *node = bsp->stack.Pop();
    // The children are read before their parent is freed.
    for (BspNode *child : node->child)
      if (child)
        bsp->stack.Add(child);
    PoolFree(&bsp->nodePool, node, sizeof(BspNode));
  }
  PoolDestroy(&bsp->nodePool, BSP_NODE_TAG);
  delete bsp;
}
