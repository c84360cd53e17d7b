// Binary space partitions of zone polygons: the inside test of population
// and the rasteriser of the coverage bitmaps.
#include <utility>

#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/map/zones/zones_internal.h"

// Splits are skipped this close to a segment's ends, so that a segment that
// only touches a line at a vertex stays whole.
constexpr float SPLIT_MIN = 0.0001f;
constexpr float SPLIT_MAX = 0.9999f;

// Positive to the right of the node's direction: for a node at (0, 0) heading (0, 1), the point
// (1, 0) gives 1. The value scales with the node's length, so callers use only its sign.
static float Side(const ZoneBspNode &node, float px, float py) {
  return (px - node.x) * node.dy - (py - node.y) * node.dx;
}

// Cuts `segment` at t: the first piece holds its start.
static void ZnSplitSegment(const ZoneSegment &segment, float t, ZoneSegment *first, ZoneSegment *second) {
  float dx = segment.dx * t;
  float dy = segment.dy * t;
  *first = {segment.x, segment.y, dx, dy};
  *second = {segment.x + dx, segment.y + dy, segment.dx - dx, segment.dy - dy};
}

// -1 marks a missing child, which the queries read as an answer: inside at the front, outside at
// the back.
static int32_t NewNode(ZoneStore *store, const ZoneSegment &segment) {
  return (int32_t)store->m_nodes.Add({segment.x, segment.y, segment.dx, segment.dy, -1, -1});
}

// The lines' intersection as a fraction of the segment; false when parallel.
static bool IntersectNode(const ZoneSegment &segment, const ZoneBspNode &node, float *t) {
  const float p1[2] = {segment.x, segment.y};
  const float d1[2] = {segment.dx, segment.dy};
  const float p2[2] = {node.x, node.y};
  const float d2[2] = {node.dx, node.dy};
  float u;
  return MathIntersectLines2(p1, d1, p2, d2, t, &u);
}

// Hands a piece to a child: a new leaf when there is none, else a later walk.
static void ZnBspPass(ZoneStore *store, int32_t nodeIndex, bool front, const ZoneSegment &piece) {
  int32_t child = front ? store->m_nodes[nodeIndex].front : store->m_nodes[nodeIndex].back;
  if (child >= 0) {
    store->m_segmentStack.Add({child, piece});
    return;
  }
  int32_t created = NewNode(store, piece);  // may move the node array
  if (front)
    store->m_nodes[nodeIndex].front = created;
  else
    store->m_nodes[nodeIndex].back = created;
}

// Walks the segment down the tree and cuts it where it crosses a node's line; both pieces go
// through ZnBspPass, which makes a leaf at once or stacks the piece. The stack is empty again on
// return.
static void ZnBspInsert(ZoneStore *store, int32_t root, const ZoneSegment &segment) {
  store->m_segmentStack.Add({root, segment});
  while (store->m_segmentStack.Count()) {
    // The entry is a copy, so seg stays valid while ZnBspPass adds to the stack it came from.
    ZoneSegmentEntry entry = store->m_segmentStack.Pop();
    const ZoneSegment &seg = entry.segment;
    int32_t index = entry.node;
    for (;;) {
      ZoneBspNode node = store->m_nodes[index];
      float t;
      if (IntersectNode(seg, node, &t) && t > SPLIT_MIN && t < SPLIT_MAX) {
        ZoneSegment first, second;
        ZnSplitSegment(seg, t, &first, &second);
        bool startFront = Side(node, seg.x, seg.y) >= 0;
        ZnBspPass(store, index, true, startFront ? first : second);
        ZnBspPass(store, index, false, startFront ? second : first);
        break;
      }
      // The middle is tested because an end may sit right on the line. A segment that runs along
      // the line gives 0 and goes to the back.
      float mx = seg.x + 0.5f * seg.dx;
      float my = seg.y + 0.5f * seg.dy;
      bool front = Side(node, mx, my) > 0;
      int32_t child = front ? node.front : node.back;
      if (child < 0) {
        ZnBspPass(store, index, front, seg);
        break;
      }
      index = child;
    }
  }
}

// Needs the vertices in clockwise order with y up, so that the inside is to the right of each
// edge, where Side is positive. Nodes are appended to the store's shared array, and zone->bspRoot
// records where this tree starts.
void ZnBspBuild(ZoneStore *store, IZones::Zone *zone) {
  ASSERT(zone->vertexCount > 2);
  ASSERT(zone->firstVertex + zone->vertexCount <= store->m_vertices.Count());
  const ZoneVertex *v = store->m_vertices.Ptr() + zone->firstVertex;
  // The closing edge, last vertex to first, is not counted: it skips the shuffle and goes in last.
  uint32_t edgeCount = zone->vertexCount - 1;

  // A fixed shuffle keeps the tree balanced on average and reproducible.
  CRandomLcg random;
  random.Init(0);
  TArray<ZoneSegment> edges;
  edges.SetCount(edgeCount);
  for (uint32_t i = 0; i < edgeCount; ++i)
    edges[i] = {v[i].x, v[i].y, v[i + 1].x - v[i].x, v[i + 1].y - v[i].y};
  for (uint32_t i = 0; i < edgeCount; ++i) {
    uint32_t j = random.Next() % edgeCount;
    std::swap(edges[j], edges[i]);
  }

  int32_t root = NewNode(store, edges[0]);
  zone->bspRoot = root;
  for (uint32_t i = 1; i < edgeCount; ++i)
    ZnBspInsert(store, root, edges[i]);
  const ZoneVertex &last = v[edgeCount];
  ZnBspInsert(store, root, {last.x, last.y, v[0].x - last.x, v[0].y - last.y});
  store->m_segmentStack.SetAlloc(0, 0);
}

// Follows one path down to a missing child. A point on a node's line takes the back branch.
bool ZnBspPointInside(const ZoneStore *store, const IZones::Zone *zone, const float point[2]) {
  int32_t index = zone->bspRoot;
  for (;;) {
    const ZoneBspNode &node = store->m_nodes[index];
    if (Side(node, point[0], point[1]) > 0) {
      if (node.front < 0)
        return true;
      index = node.front;
    } else {
      if (node.back < 0)
        return false;
      index = node.back;
    }
  }
}

// Succeeds only if each branch the disc reaches ends at a missing front child. A disc across a
// line goes down both sides, and fails there if either child is missing.
bool ZnBspDiscInside(ZoneStore *store, const IZones::Zone *zone, const float centre[2], float radius) {
  TArray<uint32_t> &stack = store->m_nodeStack;
  stack.SetCount(0);
  stack.Add((uint32_t)zone->bspRoot);
  float radiusSq = radius * radius;
  while (stack.Count()) {
    int32_t index = (int32_t)stack.Pop();
    for (;;) {
      const ZoneBspNode &node = store->m_nodes[index];
      float px = centre[0] - node.x;
      float py = centre[1] - node.y;
      float recip = node.dx * node.dx + node.dy * node.dy;
      MathRecip(&recip);
      // t is the foot of the perpendicular as a fraction of the node. For a node at (0, 0) by (0,
      // 2) and a centre (3, 5), t is 10 / 4 = 2.5 and the remainder (3, 0): a radius of 4
      // straddles, 3 does not.
      float t = (px * node.dx + py * node.dy) * recip;
      float ex = px - t * node.dx;
      float ey = py - t * node.dy;
      if (ex * ex + ey * ey < radiusSq) {
        // The disc straddles this line: both sides must hold it.
        if (node.front < 0 || node.back < 0) {
          stack.SetCount(0);
          return false;
        }
        stack.Add((uint32_t)node.front);
        stack.Add((uint32_t)node.back);
        break;
      }
      // A zero radius never straddles, so this test alone then decides, with a centre on the line
      // at the back as in ZnBspPointInside.
      if (px * node.dy - py * node.dx <= 0) {
        if (node.back < 0) {
          stack.SetCount(0);
          return false;
        }
        index = node.back;
      } else {
        if (node.front < 0)
          break;
        index = node.front;
      }
    }
  }
  return true;
}

// Pieces that end at a missing front child set any, those at a missing back child clear all: true
// and true is wholly inside, true and false crosses the boundary, false and false is outside. The
// stack is the one ZnBspBuild works on, so the two must not interleave.
void ZnBspSegmentTest(ZoneStore *store, const IZones::Zone *zone, const ZoneSegment &segment,
                      bool *anyInside, bool *allInside) {
  bool any = false;
  bool all = true;
  TArray<ZoneSegmentEntry> &stack = store->m_segmentStack;
  stack.SetCount(0);
  stack.Add({zone->bspRoot, segment});
  while (stack.Count()) {
    ZoneSegmentEntry entry = stack.Pop();
    const ZoneSegment &seg = entry.segment;
    int32_t index = entry.node;
    for (;;) {
      const ZoneBspNode node = store->m_nodes[index];
      float s0 = Side(node, seg.x, seg.y);
      float s1 = Side(node, seg.x + seg.dx, seg.y + seg.dy);
      float t;
      if (((s0 < 0 && 0 < s1) || (s1 < 0 && 0 < s0)) && IntersectNode(seg, node, &t)) {
        ZoneSegment first, second;
        ZnSplitSegment(seg, t, &first, &second);
        // With s0 = -2 and s1 = 6, t is 0.25: the first quarter is the back piece and the rest the
        // front one.
        const ZoneSegment &frontPiece = s0 > 0 ? first : second;
        const ZoneSegment &backPiece = s0 > 0 ? second : first;
        if (node.front < 0)
          any = true;
        else
          stack.Add({node.front, frontPiece});
        if (node.back < 0)
          all = false;
        else
          stack.Add({node.back, backPiece});
        break;
      }
      if (s0 > 0) {
        if (node.front < 0) {
          any = true;
          break;
        }
        index = node.front;
      } else {
        if (node.back < 0) {
          all = false;
          break;
        }
        index = node.back;
      }
    }
  }
  *anyInside = any;
  *allInside = all;
}
