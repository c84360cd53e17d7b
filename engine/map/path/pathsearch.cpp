// Point location on the path maps and the A* search over trapezoids. The
// search's nodes are the trapezoids it reaches, its edges the shared
// horizontal edges and the portals, its cost the length of the chain of
// entry points; the funnel turns the chain into corner points.
#include "engine/map/path/pathsearch.h"

#include <limits>

#include "base/rtl/log.h"
#include "base/rtl/math.h"

using IPath::PathNode;

namespace {

constexpr uint32_t LOCATE_LOOP_LIMIT = 50000;
constexpr float BUFFER_DISTANCE_SQ = PATH_BUFFER_DISTANCE * PATH_BUFFER_DISTANCE;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float SNAP_INSET = 0.01f;
// Entry points behind the walker lean toward the current point; the goal's
// weight is the rest of 1 in single precision.
constexpr float ENTRY_WEIGHT = 0.9f;
constexpr float GOAL_WEIGHT = 1.0f - ENTRY_WEIGHT;
constexpr float GOAL_BAND_BONUS = 0.01f;

inline float Min(float a, float b) { return b < a ? b : a; }
inline float Max(float a, float b) { return b > a ? b : a; }
inline float Clamp(float v, float lo, float hi) { return Max(lo, Min(v, hi)); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

float Side(const float p[2], float ax, float ay, float bx, float by) {
  return (p[1] - ay) * (bx - ax) - (p[0] - ax) * (by - ay);
}

float SegmentDistSq(const float p[2], float ax, float ay, float bx, float by) {
  float sx = bx - ax;
  float sy = by - ay;
  float lengthSq = sx * sx + sy * sy;
  float x = ax;
  float y = ay;
  if (lengthSq != 0.0f) {
    float u = ((p[0] - ax) * sx + (p[1] - ay) * sy) / lengthSq;
    if (u > 1.0f) {
      x = bx;
      y = by;
    } else if (u > 0.0f) {
      x = ax + sx * u;
      y = ay + sy * u;
    }
  }
  float dx = p[0] - x;
  float dy = p[1] - y;
  return dx * dx + dy * dy;
}

float Distance(float ax, float ay, float bx, float by) {
  float dx = bx - ax;
  float dy = by - ay;
  float d = dx * dx + dy * dy;
  MathSqrt(&d);
  return d;
}

// ---------------------------------------------------------------------------
// Snapping a buffered location onto its trapezoid

struct Snap {
  const float *p;
  float bestSq = INF;
  float x = 0.0f;
  float y = 0.0f;

  void Offer(float x0, float y0) {
    float dx = p[0] - x0;
    float dy = p[1] - y0;
    float dSq = dx * dx + dy * dy;
    if (dSq < bestSq) {
      bestSq = dSq;
      x = x0;
      y = y0;
    }
  }

  void Horizontal(float leftX, float leftY, float rightX, float rightY) {
    ASSERT_MSG(leftY == rightY, "left.y == right.y");
    ASSERT_MSG(rightX >= leftX, "right.x >= left.x");
    float sx = rightX - leftX;
    float x0 = leftX;
    if (sx != 0.0f) {
      float u = Clamp01(((p[0] - leftX) * sx) / (sx * sx));
      x0 = Clamp(leftX + sx * u, leftX, rightX);
    }
    Offer(x0, leftY);
  }

  void General(float ax, float ay, float bx, float by) {
    float sx = bx - ax;
    float sy = by - ay;
    float lengthSq = sx * sx + sy * sy;
    float u = 0.0f;
    if (lengthSq != 0.0f)
      u = Clamp01(((p[0] - ax) * sx + (p[1] - ay) * sy) / lengthSq);
    float y0 = Clamp(ay + sy * u, Min(ay, by), Max(ay, by));
    Offer(ax + sx * u, y0);
  }
};

void SnapOnto(const PathTrapezoid &t, const float p[2], float *x, float *y) {
  Snap snap{p};
  snap.Horizontal(t.topLeftX, t.topY, t.topRightX, t.topY);
  snap.Horizontal(t.bottomLeftX, t.bottomY, t.bottomRightX, t.bottomY);
  // The sides are measured between corners moved inward, so that a point
  // snapped to a side lies off the neighbouring horizontal edge.
  float tl = t.topLeftX, tr = t.topRightX, bl = t.bottomLeftX, br = t.bottomRightX;
  if (tr - tl >= 2 * SNAP_INSET) {
    tl += SNAP_INSET;
    tr -= SNAP_INSET;
  }
  if (br - bl >= 2 * SNAP_INSET) {
    bl += SNAP_INSET;
    br -= SNAP_INSET;
  }
  snap.General(tr, t.topY, br, t.bottomY);
  snap.General(tl, t.topY, bl, t.bottomY);
  *x = snap.x;
  *y = snap.y;
}

// ---------------------------------------------------------------------------
// The search

// The scratch of one search: the path state's arrays, sized for every
// trapezoid at the start (a trapezoid is in the open list once at most and
// has one node), handled through plain pointers and counts. A node is the
// search's when it carries the search's stamp, so nothing is cleared
// between searches.
struct Search {
  PathState *path;
  PathPos goal;  // located (snapped when the band found it)
  float maxDistance;
  IPath::PathOpen *heap = nullptr;
  uint32_t heapCount = 0;
  PathNode *store = nullptr;
  uint32_t stamp = 0;
  PathNode **reached = nullptr;
  uint32_t reachedCount = 0;
};

// The open list: a heap on the float priority, the greatest on top. Equal
// priorities never rise past each other and sink on removal. An entry is
// the priority and the trapezoid's id, 8 bytes; where an entry sits is not
// kept, as sifting would then write it at every step. The few removals
// from the middle, of a node priced again, look for it instead.

void HeapUp(Search *s, uint32_t index, IPath::PathOpen entry) {
  IPath::PathOpen *heap = s->heap;
  while (index) {
    uint32_t parent = (index - 1) / 2;
    IPath::PathOpen above = heap[parent];
    if (!(above.priority < entry.priority))
      break;
    heap[index] = above;
    index = parent;
  }
  heap[index] = entry;
}

// The entry past the last is a sentinel no priority is below (see
// OpenRemove), so the greater child is picked without a test of the count
// or a branch.
void HeapDown(Search *s, uint32_t index, IPath::PathOpen entry) {
  const uint32_t count = s->heapCount;
  IPath::PathOpen *heap = s->heap;
  for (;;) {
    uint32_t child = 2 * index + 1;
    if (child >= count)
      break;
    child += heap[child].priority < heap[child + 1].priority;
    IPath::PathOpen below = heap[child];
    if (below.priority < entry.priority)
      break;
    heap[index] = below;
    index = child;
  }
  heap[index] = entry;
}

void OpenAdd(Search *s, PathNode *node, uint32_t id) {
  node->linked = 1;
  HeapUp(s, s->heapCount++, {node->priority, id});
}

// Where the open node of trapezoid id sits: a trapezoid is in the heap once
// at most.
uint32_t OpenFind(const Search &s, uint32_t id) {
  uint32_t index = 0;
  while (s.heap[index].id != id)
    ++index;
  ASSERT(index < s.heapCount);
  return index;
}

// Takes out the entry at index, the last entry filling its place.
void OpenRemoveAt(Search *s, uint32_t index) {
  IPath::PathOpen last = s->heap[--s->heapCount];
  s->heap[s->heapCount] = {-INF, 0};
  if (index == s->heapCount)
    return;
  if (!index) {
    HeapDown(s, 0, last);
    return;
  }
  // Where it rises it is greater than both its new children; else it may
  // have to sink.
  uint32_t parent = (index - 1) / 2;
  if (s->heap[parent].priority < last.priority)
    HeapUp(s, index, last);
  else
    HeapDown(s, index, last);
}

PathNode *NodeOf(const Search &s, const PathTrapezoid *trap) {
  PathNode *node = &s.store[trap->id];
  return node->stamp == s.stamp ? node : nullptr;
}

// A fresh node for the trapezoid.
PathNode *NodeAdd(Search *s, const PathTrapezoid *trap) {
  PathNode *node = &s->store[trap->id];
  *node = PathNode{};
  node->stamp = s->stamp;
  s->reached[s->reachedCount++] = node;
  return node;
}

// Worth considering: not reached yet, or reached and still open.
bool Considered(const Search &s, const PathTrapezoid *trap) {
  const PathNode &node = s.store[trap->id];
  return node.stamp != s.stamp || !node.closed;
}

// The estimate from trapezoid u to the goal: the nearer of its top and
// bottom edges, a little less inside the goal's band.
float Estimate(const Search &s, const PathTrapezoid &u) {
  float xb = Max(u.bottomLeftX, Min(s.goal.x, u.bottomRightX));
  float xt = Max(u.topLeftX, Min(s.goal.x, u.topRightX));
  float bx = xb - s.goal.x, by = u.bottomY - s.goal.y;
  float tx = xt - s.goal.x, ty = u.topY - s.goal.y;
  float bottomSq = bx * bx + by * by, topSq = tx * tx + ty * ty;
  // The table root never falls as its argument grows, so the nearer edge's
  // root is the lesser root: one root instead of two, where both squares
  // are numbers.
  float h;
  if (bottomSq == bottomSq && topSq == topSq) {
    h = Min(bottomSq, topSq);
    MathSqrt(&h);
  } else {
    h = Min(Distance(s.goal.x, s.goal.y, xb, u.bottomY),
            Distance(s.goal.x, s.goal.y, xt, u.topY));
  }
  if (u.bottomY <= s.goal.y && s.goal.y <= u.topY)
    h -= GOAL_BAND_BONUS;
  return h;
}

void Update(Search *s, PathNode *from, const PathPos &entry) {
  const PathTrapezoid &u = *entry.trapezoid;
  float g = from->g + Distance(from->entry.x, from->entry.y, entry.x, entry.y);
  if (!(s->maxDistance > g))
    return;
  // A trapezoid's estimate is worked out once, when it is first reached.
  PathNode *node = NodeOf(*s, &u);
  float h = node ? node->h : Estimate(*s, u);
  float priority = -(g + h);
  if (!node) {
    node = NodeAdd(s, &u);
    node->h = h;
  } else {
    if (priority < node->priority)
      return;
    if (node->linked) {
      node->linked = 0;
      OpenRemoveAt(s, OpenFind(*s, u.id));
    }
  }
  node->closed = 0;
  node->g = g;
  node->priority = priority;
  node->parent = from;
  node->entry = entry;
  OpenAdd(s, node, u.id);
}

// `recip` is the reciprocal of the goal's height over from's entry point,
// taken once for the node's four edges; unused where the two are level.
void ExpandEdge(Search *s, PathNode *from, const PathTrapezoid &t, PathTrapezoid *u, bool above,
                float recip) {
  if (!u || !Considered(*s, u))
    return;
  float lo, hi, y;
  if (above) {
    lo = Max(t.topLeftX, u->bottomLeftX);
    hi = Min(t.topRightX, u->bottomRightX);
    y = u->bottomY;
  } else {
    lo = Max(t.bottomLeftX, u->topLeftX);
    hi = Min(t.bottomRightX, u->topRightX);
    y = u->topY;
  }
  const PathPos &p = from->entry;
  float tAlong = -1.0f;
  if (p.y != s->goal.y)
    tAlong = (y - p.y) * recip;
  float x;
  if (tAlong >= 0.0f)
    x = Clamp(p.x + (s->goal.x - p.x) * tAlong, lo, hi);
  else
    x = ENTRY_WEIGHT * Clamp(p.x, lo, hi) + GOAL_WEIGHT * Clamp(s->goal.x, lo, hi);
  Update(s, from, {x, y, p.map, u});
}

void ExpandPortal(Search *s, PathNode *from, const PathTrapezoid &t, uint16_t index, bool left) {
  if (index == PATH_PORTAL_NONE)
    return;
  const PathPos &p = from->entry;
  const PathMap &pathMap = s->path->staticData->map[p.map];
  ASSERT_MSG(index < (uint32_t)pathMap.portalCount, "index < pathMap.portalCount");
  const PathPortal &portal = pathMap.portals[index];
  // A portal whose partner never loaded leads nowhere.
  if ((portal.flags & PATH_PORTAL_FLAG_SIDE2) || !portal.pair ||
      (s->path->mapFlags[portal.linkMap] & PATH_MAP_BLOCKED))
    return;
  const PathPortal &pair = *portal.pair;
  for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
    PathTrapezoid *u = pair.first[i];
    if (!Considered(*s, u))
      continue;
    float a[2], b[2];
    if (u->topY <= t.topY) {
      a[0] = left ? u->topRightX : u->topLeftX;
      a[1] = u->topY;
    } else {
      a[0] = left ? t.topLeftX : t.topRightX;
      a[1] = t.topY;
    }
    if (t.bottomY <= u->bottomY) {
      b[0] = left ? u->bottomRightX : u->bottomLeftX;
      b[1] = u->bottomY;
    } else {
      b[0] = left ? t.bottomLeftX : t.bottomRightX;
      b[1] = t.bottomY;
    }
    if (b[1] > a[1])
      continue;
    const float segment[2] = {b[0] - a[0], b[1] - a[1]};
    const float from2[2] = {p.x, p.y};
    const float toGoal[2] = {s->goal.x - p.x, s->goal.y - p.y};
    float along, v;
    float position;
    if (MathIntersectLines2(from2, toGoal, a, segment, &along, &v) && v >= 0.0f) {
      position = Min(v, 1.0f);
    } else {
      float lengthSq = segment[0] * segment[0] + segment[1] * segment[1];
      float uP = 0.0f, uG = 0.0f;
      if (lengthSq != 0.0f) {
        uP = ((p.x - a[0]) * segment[0] + (p.y - a[1]) * segment[1]) / lengthSq;
        uG = ((s->goal.x - a[0]) * segment[0] + (s->goal.y - a[1]) * segment[1]) / lengthSq;
      }
      position = ENTRY_WEIGHT * Clamp01(uP) + GOAL_WEIGHT * Clamp01(uG);
    }
    Update(s, from,
           {a[0] + segment[0] * position, a[1] + segment[1] * position, pair.ownMap, u});
  }
}

// Turns the parent links from `last` back to the start into links toward
// `last`.
void ReverseChain(PathNode *last) {
  ASSERT_MSG(last, "node");
  PathNode *next = nullptr;
  for (PathNode *node = last; node;) {
    PathNode *parent = node->parent;
    node->parent = next;
    next = node;
    node = parent;
  }
}

void CleanUp(Search *s) {
  for (uint32_t i = 0; i < s->heapCount; ++i)
    s->store[s->heap[i].id].linked = 0;
  s->path->openList.Trunc(0);
  s->path->nodeList.Trunc(0);
}

// Of the nodes expanded, the first in the order of expansion nearest the
// goal's trapezoid, or null.
PathNode *ClosestExpanded(const Search &s, const float goalAt[2]) {
  float bestSq = INF;
  PathNode *closest = nullptr;
  for (uint32_t i = 0; i < s.reachedCount; ++i) {
    PathNode *node = s.reached[i];
    if (!node->closed)
      continue;
    float e = PathTrapezoidDistSq(goalAt, *node->entry.trapezoid);
    if (e < bestSq || (closest && e == bestSq && node->closed < closest->closed)) {
      bestSq = e;
      closest = node;
    }
  }
  return closest;
}

}  // namespace

float PathTrapezoidDistSq(const float point[2], const PathTrapezoid &t) {
  if (t.bottomY < point[1] && point[1] < t.topY &&
      Side(point, t.topLeftX, t.topY, t.bottomLeftX, t.bottomY) >= 0.0f &&
      Side(point, t.topRightX, t.topY, t.bottomRightX, t.bottomY) <= 0.0f)
    return 0.0f;
  float best = SegmentDistSq(point, t.topLeftX, t.topY, t.topRightX, t.topY);
  best = Min(best, SegmentDistSq(point, t.topRightX, t.topY, t.bottomRightX, t.bottomY));
  best = Min(best, SegmentDistSq(point, t.bottomRightX, t.bottomY, t.bottomLeftX, t.bottomY));
  best = Min(best, SegmentDistSq(point, t.bottomLeftX, t.bottomY, t.topLeftX, t.topY));
  return best;
}

PathTrapezoid *FindTrapezoid(PathState *path, const PathPos &point) {
  const PathStaticData *data = path->staticData;
  if (point.map >= data->map.Count())
    return nullptr;
  TArray<PathQueryNode *> &stack = path->queryStack;
  stack.Trunc(0);
  stack.Add(data->map[point.map].root);
  const float x = point.x, y = point.y;
  for (uint32_t taken = 1; stack.Count(); ++taken) {
    if (taken >= LOCATE_LOOP_LIMIT) {
      LogMsg(1, u"Path: FindTrapezoid loop count exceeded");
      stack.Trunc(0);
      return nullptr;
    }
    PathQueryNode *curr = stack.Pop();
    if (!curr)
      continue;
    if (curr->type == SINK_NODE) {
      stack.Trunc(0);
      return static_cast<PathSinkNode *>(curr)->trapezoid;
    }
    if (curr->type == Y_NODE) {
      const PathYNode *node = static_cast<PathYNode *>(curr);
      if (y > node->y || (y == node->y && x > node->x)) {
        stack.Add(node->above);
      } else if (y < node->y || x < node->x) {
        stack.Add(node->below);
      } else {
        stack.Add(node->below);
        stack.Add(node->above);
      }
      continue;
    }
    ASSERT_MSG(curr->type == X_NODE, "curr->type == X_NODE");
    const PathXNode *node = static_cast<PathXNode *>(curr);
    float s = (y - node->y) * node->dx - (x - node->x) * node->dy;
    if (s < 0.0f) {
      stack.Add(node->left);
    } else if (s > 0.0f) {
      stack.Add(node->right);
    } else {
      stack.Add(node->left);
      stack.Add(node->right);
    }
  }
  return nullptr;
}

PathTrapezoid *FindBufferTrapezoid(PathState *path, const PathPos &point) {
  const PathStaticData *data = path->staticData;
  if (point.map >= data->map.Count())
    return nullptr;
  ASSERT_MSG(!path->nodeCache.Count(), "nodeCache.IsEmpty()");
  TArray<PathQueryNode *> &stack = path->queryStack;
  stack.Trunc(0);
  stack.Add(data->map[point.map].root);
  const float p[2] = {point.x, point.y};
  PathTrapezoid *best = nullptr;
  float bestSq = INF;
  for (uint32_t taken = 1; stack.Count(); ++taken) {
    if (taken >= LOCATE_LOOP_LIMIT) {
      LogMsg(1, u"Path: FindBufferTrapezoid loop count exceeded");
      best = nullptr;
      break;
    }
    PathQueryNode *curr = stack.Pop();
    if (!curr || path->nodeCache.Contains(curr->id))
      continue;
    path->nodeCache.Add(1, &curr->id);
    if (curr->type == Y_NODE) {
      const PathYNode *node = static_cast<PathYNode *>(curr);
      float d = p[1] - node->y;
      if (d > PATH_BUFFER_DISTANCE) {
        stack.Add(node->above);
      } else {
        stack.Add(node->below);
        if (d >= -PATH_BUFFER_DISTANCE)
          stack.Add(node->above);
      }
    } else if (curr->type == X_NODE) {
      const PathXNode *node = static_cast<PathXNode *>(curr);
      float recip = node->dx * node->dx + node->dy * node->dy;
      MathRecipSqrt(&recip);
      float d = ((p[1] - node->y) * node->dx - (p[0] - node->x) * node->dy) * recip;
      if (d > PATH_BUFFER_DISTANCE) {
        stack.Add(node->right);
      } else {
        stack.Add(node->left);
        if (d >= -PATH_BUFFER_DISTANCE)
          stack.Add(node->right);
      }
    } else {
      ASSERT_MSG(curr->type == SINK_NODE, "curr->type == SINK_NODE");
      PathTrapezoid *trap = static_cast<PathSinkNode *>(curr)->trapezoid;
      float e = PathTrapezoidDistSq(p, *trap);
      if (e == 0.0f) {
        best = trap;
        break;
      }
      if (e < bestSq && e < BUFFER_DISTANCE_SQ) {
        bestSq = e;
        best = trap;
      }
    }
  }
  stack.Trunc(0);
  path->nodeCache.Clear();
  return best;
}

PathTrapezoid *PathLocate(PathState *path, const PathPos &point, PathPos *located) {
  *located = {point.x, point.y, point.map, nullptr};
  if (PathTrapezoid *trap = FindTrapezoid(path, point)) {
    located->trapezoid = trap;
    return trap;
  }
  PathTrapezoid *trap = FindBufferTrapezoid(path, point);
  if (!trap)
    return nullptr;
  const float p[2] = {point.x, point.y};
  SnapOnto(*trap, p, &located->x, &located->y);
  located->trapezoid = trap;
  return trap;
}

void PathSearch(PathState *path, const PathPos &start, const PathPos &goal, float maxDistance,
                uint32_t maxCount, uint32_t *pathCount, PathPos *pathArray) {
  ASSERT_MSG(maxCount, "maxCount");
  *pathCount = 0;
  PathTrapezoid *startTrap = FindBufferTrapezoid(path, start);
  if (!startTrap)
    return;
  Search s{path, {}, maxDistance};
  PathLocate(path, goal, &s.goal);
  if (s.goal.trapezoid == startTrap) {
    pathArray[0] = s.goal;
    *pathCount = 1;
    return;
  }
  const uint32_t total = path->nodeStore.Count();
  // A new stamp makes every node stale; after the stamps wrap, the nodes
  // still carrying a low one are cleared first.
  if (!++path->searchStamp) {
    for (uint32_t i = 0; i < total; ++i)
      path->nodeStore[i].stamp = 0;
    path->searchStamp = 1;
  }
  path->openList.SetCount(total + 1);
  path->nodeList.SetCount(total);
  s.heap = path->openList.Ptr();
  s.store = path->nodeStore.Ptr();
  s.stamp = path->searchStamp;
  s.reached = path->nodeList.Ptr();
  PathPos from = {start.x, start.y, start.map, startTrap};
  PathNode *first = NodeAdd(&s, startTrap);
  first->entry = from;
  first->h = Estimate(s, *startTrap);
  OpenAdd(&s, first, startTrap->id);

  uint32_t expanded = 0;
  bool found = false;
  const float goalAt[2] = {s.goal.x, s.goal.y};
  while (s.heapCount) {
    PathNode *node = &s.store[s.heap[0].id];
    node->linked = 0;
    OpenRemoveAt(&s, 0);
    node->closed = ++expanded;
    const PathTrapezoid &t = *node->entry.trapezoid;
    if (&t == s.goal.trapezoid) {
      ReverseChain(node);
      PathFind(path, from, s.goal, maxCount, pathCount, pathArray);
      found = true;
      break;
    }
    float recip = 0.0f;
    if (node->entry.y != s.goal.y) {
      recip = s.goal.y - node->entry.y;
      MathRecip(&recip);
    }
    // Missing neighbours and portals are passed over here, sparing a call.
    for (int k = 0; k < 2; ++k)
      if (t.above[k])
        ExpandEdge(&s, node, t, t.above[k], true, recip);
    for (int k = 0; k < 2; ++k)
      if (t.below[k])
        ExpandEdge(&s, node, t, t.below[k], false, recip);
    if (t.portalLeft != PATH_PORTAL_NONE)
      ExpandPortal(&s, node, t, t.portalLeft, true);
    if (t.portalRight != PATH_PORTAL_NONE)
      ExpandPortal(&s, node, t, t.portalRight, false);
  }
  if (!found) {
    PathNode *closest = ClosestExpanded(s, goalAt);
    if (closest && PathTrapezoidDistSq(goalAt, *closest->entry.trapezoid) == 0.0f) {
      // The goal lies on another map over the same ground (a bridge over
      // the path it was asked on, say): end there.
      ReverseChain(closest);
      PathPos target = {s.goal.x, s.goal.y, closest->entry.map, closest->entry.trapezoid};
      PathFind(path, from, target, maxCount, pathCount, pathArray);
    } else {
      float direction[2] = {goal.x - start.x, goal.y - start.y};
      float scale = direction[0] * direction[0] + direction[1] * direction[1];
      MathRecipSqrt(&scale);
      direction[0] *= scale;
      direction[1] *= scale;
      CleanUp(&s);
      PathWalkDirection(path, start, direction, maxDistance, true, maxCount, pathCount,
                        pathArray);
      return;
    }
  }
  CleanUp(&s);
}
