// Triangulation of a chunk's leaf boxes without cracks: each leaf starts as
// two triangles and is refined along every edge where the box across it is
// subdivided more finely. Refinements that reach into another box of the
// chunk are applied at once; those that reach into a neighbouring chunk
// are recorded in the chunk's split list for it and applied when the
// decimation stitches. Then the leaf triangles become an index buffer.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnlodtables.h"

namespace ITerrain {

namespace {

enum : uint32_t {
  EDGE_LEFT = 0x11,
  EDGE_RIGHT = 0x12,
  EDGE_TOP = 0x24,
  EDGE_BOTTOM = 0x28,
  EDGE_VERTICAL = 0x10,
};

struct Deferred {
  uint16_t box;
  uint32_t edge;
};

// One stretch of a leaf's border: the bintree node whose edge covers it, and the box whose side it
// is, either the leaf itself or a box inside it.
struct QueueEntry {
  uint16_t node, box;
  uint32_t edge;
};

// Scratch shared by every chunk; the UI thread only.
TArray<Deferred> s_deferred(32);
TArray<QueueEntry> s_queue(64);
// The splits a chunk had recorded before the current triangulation. Empty between calls, which
// ChunkTriangulate asserts on entry and restores at its end.
TArray<uint16_t> s_previous[DIRECTIONS];
TArray<uint16_t> s_indices(6144);
TArray<StitchEntry> *s_stitch;
CTerrain *s_terrain;

uint32_t DirectionOf(uint32_t edge) {
  switch (edge) {
    case EDGE_LEFT:
      return DIR_LEFT;
    case EDGE_RIGHT:
      return DIR_RIGHT;
    case EDGE_TOP:
      return DIR_UP;
    case EDGE_BOTTOM:
      return DIR_DOWN;
    default:
      ASSERT_ALWAYS("Unknown edge type.");
      return DIRECTIONS;
  }
}

// The edge a neighbour in direction d shows towards the chunk.
const uint32_t EDGE_FACING[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};
const uint32_t BOX_EDGE[DIRECTIONS] = {BOX_EDGE_LEFT, BOX_EDGE_RIGHT, BOX_EDGE_TOP,
                                       BOX_EDGE_BOTTOM};

bool AtMapBorder(const CChunk *chunk, uint32_t d) {
  switch (d) {
    case DIR_LEFT:
      return chunk->x == 0;
    case DIR_RIGHT:
      return chunk->x + 1 == s_terrain->chunkDimX;
    case DIR_UP:
      return chunk->y == 0;
    default:
      return chunk->y + 1 == s_terrain->chunkDimY;
  }
}

// Triangle bits of one leaf box's bintree.
struct TriMap {
  CBoxMap *map;
  uint32_t offset, nodes;

  TriMap(CBoxMap *m, uint32_t box) : map(m) {
    const LodBox &b = LodGetTables().boxes[box];
    offset = b.bitOffset;
    nodes = LodNodeCount(b.size);
  }
  bool Exists(uint32_t n) const {
    uint32_t bit = offset + n;
    return (map->triBits[bit >> 3] >> (bit & 7)) & 1;
  }
  void Set(uint32_t n) {
    uint32_t bit = offset + n;
    map->triBits[bit >> 3] |= (uint8_t)(1 << (bit & 7));
  }
  // The children are 2n + 2 and 2n + 3. With 6 nodes only 0 and 1 qualify, having 2 to 5 below
  // them; with 2 nodes none does.
  bool CanSplit(uint32_t n) const { return n < nodes / 2 - 1; }
  bool IsSplit(uint32_t n) const { return CanSplit(n) && Exists(2 * n + 2) && Exists(2 * n + 3); }
  void Clear() {
    // A box of two nodes takes four bits and may share its byte with another box, so only its own
    // half is cleared. Larger boxes are cleared in whole bytes from offset / 8 on, which relies on
    // their bits starting at a byte.
    if (nodes == 2) {
      ASSERT_MSG(offset % 8 == 4 || offset % 8 == 0, "m_bitOffset % 8 == 4");
      map->triBits[offset >> 3] &= (uint8_t)~(0xF << (offset & 7));
      return;
    }
    memset(map->triBits + offset / 8, 0, (nodes + 2) / 8);
  }
  // Splits n, making it first when it does not exist; true when an
  // ancestor had to be made.
  bool Split(uint32_t n) {
    bool made = false;
    if (!Exists(n)) {
      ASSERT_MSG(n >= 2, "success");
      // (n - 2) / 2 undoes both child formulas: 4 and 5 lead to 1. Splitting the parent sets the
      // bits of both its children, so n exists afterwards; nodes 0 and 1 have no parent and must
      // be set already.
      Split((n - 2) / 2);
      made = true;
    }
    if (!IsSplit(n)) {
      Set(2 * n + 2);
      Set(2 * n + 3);
    }
    return made;
  }
};

// A region of a leaf box's reference square (32 x 32), for a box below it.
struct Region {
  int32_t x, y, s;
};

// The box must lie inside the leaf. For a leaf of size 8 at (8, 0) and a box of size 2 at (12, 4)
// the scale is 4 and the region is (16, 16) with side 8.
Region RegionOf(uint32_t leaf, uint32_t box) {
  const LodTables &t = LodGetTables();
  const LodBox &l = t.boxes[leaf], &b = t.boxes[box];
  int32_t scale = 32 / (int32_t)l.size;
  return {((int32_t)b.origin[0] - (int32_t)l.origin[0]) * scale,
          ((int32_t)b.origin[1] - (int32_t)l.origin[1]) * scale, (int32_t)b.size * scale};
}

// Whether node n has a whole edge on edge e of the region.
bool OnEdge(uint32_t n, const Region &r, uint32_t edge) {
  const LodTables &t = LodGetTables();
  uint32_t count = 0;
  for (uint16_t v : t.nodes[n].vertex) {
    int32_t x = t.vertexXY[v][0], y = t.vertexXY[v][1];
    switch (edge) {
      case EDGE_LEFT:
        count += x == r.x;
        break;
      case EDGE_RIGHT:
        count += x == r.x + r.s;
        break;
      case EDGE_TOP:
        count += y == r.y;
        break;
      default:
        count += y == r.y + r.s;
        break;
    }
  }
  // Two vertices on the line make a whole edge. Only the line is tested and not the stretch along
  // it, so the caller has to pass nodes that belong to the region.
  return count >= 2;
}

uint32_t ChildOnEdge(uint32_t n, const Region &r, uint32_t edge) {
  return OnEdge(2 * n + 2, r, edge) ? 2 * n + 2 : 2 * n + 3;
}

void RecordSplit(CChunk *chunk, uint32_t box, uint32_t node);

// Refines chunk's own boxes so that box a, across edge e, meets the finer
// box beside it.
void ForceSplit(CChunk *chunk, uint32_t a, uint32_t edge) {
  const LodTables &t = LodGetTables();
  CBoxMap &map = chunk->boxMapA;
  uint32_t leaf = map.FindLeaf(a);
  if (map.IsSplit(leaf) || leaf == a)
    return;
  ASSERT_MSG(leaf < a, "leafBoxIndex < boxIndex");
  uint32_t parent = (a - 1) / 4;
  uint32_t slots[8], steps = 0;
  for (uint32_t x = parent; x != leaf; x = (x - 1) / 4) {
    ASSERT_MSG(steps < CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
    slots[steps++] = (x - 1) % 4;
  }
  uint32_t code = 0;
  // Numbers the parent as if the leaf were box 0, the topmost step first: from the leaf into slot
  // 2 and then slot 0 gives 3 and then 3 * 4 + 1 = 13. A parent that is the leaf itself gives 0.
  for (uint32_t i = steps; i-- > 0;)
    code = code * 4 + slots[i] + 1;
  Region region = RegionOf(leaf, parent);
  uint32_t target = OnEdge(t.paths[code][0], region, edge) ? t.paths[code][0] : t.paths[code][1];
  TriMap tri(&map, leaf);
  // When not even the target's parent exists, the next coarser box is refined first, so the levels
  // between are made one by one and can record their own splits. The recursion ends when the leaf
  // is reached.
  if (target >= 2 && !tri.Exists(target) && !tri.Exists((target - 2) / 2))
    ForceSplit(chunk, parent, edge);
  if (!tri.IsSplit(target)) {
    bool made = tri.Split(target);
    // The base neighbour shares the target's long edge; splitting one alone would leave a vertex
    // in the middle of the other's edge, which shows as a crack.
    uint32_t base = t.nodes[target].baseNeighbour;
    if (!tri.IsSplit(base))
      made |= tri.Split(base);
    if (made)
      RecordSplit(chunk, parent, target);
  }
  uint32_t child = ChildOnEdge(target, region, edge);
  if (tri.CanSplit(child) && !tri.IsSplit(child))
    tri.Split(child);
}

// A split made on the border of box c (node n of the bintree of the leaf
// holding c) must reach the box across that border.
void RecordSplit(CChunk *chunk, uint32_t box, uint32_t node) {
  const LodTables &t = LodGetTables();
  // Indexed by the box's slot in its parent and the node's low bit: slot 0 is the top left quarter
  // with the outer edges left and top, slot 3 the bottom right with right and bottom.
  static const uint32_t EDGES[4][2] = {{EDGE_LEFT, EDGE_TOP},
                                       {EDGE_TOP, EDGE_RIGHT},
                                       {EDGE_BOTTOM, EDGE_LEFT},
                                       {EDGE_RIGHT, EDGE_BOTTOM}};
  uint32_t edge = EDGES[(box - 1) % 4][node & 1];
  uint32_t d = DirectionOf(edge);
  uint32_t across = t.boxes[box].neighbours[d];
  if (!(t.boxes[box].edgeMask & BOX_EDGE[d])) {
    if (!chunk->boxMapA.IsSplit(across))
      s_deferred.Add({(uint16_t)across, EDGE_FACING[d]});
    return;
  }
  if (AtMapBorder(chunk, d))
    return;
  // The index is that of the box in the neighbour's own map. It is recorded even when the
  // neighbour is absent or not built, so the list is complete whenever it comes to be applied.
  chunk->splits[d].Add((uint16_t)across);
  CChunk *n = chunk->neighbours[d];
  // d ^ 1 is the opposite direction, which needs the directions numbered in opposite pairs. The
  // neighbour thus notes the side on which splits are waiting for it.
  if (n && ChunkIsBuilt(n))
    n->requestBits |= (uint8_t)(1u << (d ^ 1));
  // The bit keeps a side from being queued twice; ChunkApplySplits clears it.
  if (!(chunk->m_splitsToBeSent & (1u << d))) {
    chunk->m_splitsToBeSent |= (uint8_t)(1u << d);
    s_stitch->Add({chunk->x, chunk->y, d});
  }
}

// The box across edge e of box c, in this chunk or its neighbour; null map
// when there is none.
const CBoxMap *Across(CChunk *chunk, uint32_t c, uint32_t edge, uint32_t *box) {
  const LodTables &t = LodGetTables();
  uint32_t d = DirectionOf(edge);
  if (d == DIRECTIONS)
    return nullptr;
  *box = t.boxes[c].neighbours[d];
  if (!(t.boxes[c].edgeMask & BOX_EDGE[d]))
    return &chunk->boxMapA;
  if (AtMapBorder(chunk, d) || !chunk->neighbours[d])
    return nullptr;
  return &chunk->neighbours[d]->boxMapA;
}

void TriangulateBox(CChunk *chunk, uint32_t b) {
  const LodTables &t = LodGetTables();
  TriMap tri(&chunk->boxMapA, b);
  tri.Clear();
  tri.Set(0);
  tri.Set(1);
  if (t.boxes[b].size == 1)
    return;
  s_queue.Trunc(0);
  for (QueueEntry e : {QueueEntry{0, (uint16_t)b, EDGE_LEFT}, QueueEntry{0, (uint16_t)b, EDGE_TOP},
                       QueueEntry{1, (uint16_t)b, EDGE_RIGHT}, QueueEntry{1, (uint16_t)b, EDGE_BOTTOM}})
    s_queue.Add(e);
  // The queue grows while it is walked, so the loop goes by index and works on a copy that an Add
  // cannot move.
  for (uint32_t i = 0; i < s_queue.Count(); ++i) {
    QueueEntry e = s_queue[i];
    uint32_t acrossBox;
    const CBoxMap *acrossMap = Across(chunk, e.box, e.edge, &acrossBox);
    if (!acrossMap || !acrossMap->IsSplit(acrossBox))
      continue;
    Region region = RegionOf(b, e.box);
    if (!tri.IsSplit(e.node)) {
      tri.Split(e.node);
      uint32_t base = t.nodes[e.node].baseNeighbour;
      if (!tri.IsSplit(base) && tri.Split(base))
        RecordSplit(chunk, e.box, e.node);
    }
    uint32_t child = ChildOnEdge(e.node, region, e.edge);
    if (!tri.IsSplit(child))
      tri.Split(child);
    uint32_t first = 2 * child + 2;
    // The halves of a size 2 box have size 1, the smallest, so nothing finer can lie across them.
    if (t.boxes[e.box].size == 2)
      continue;
    uint32_t c = e.box;
    uint32_t halves[2];
    switch (e.edge) {
      case EDGE_LEFT:
        halves[0] = 4 * c + 3, halves[1] = 4 * c + 1;
        break;
      case EDGE_RIGHT:
        halves[0] = 4 * c + 2, halves[1] = 4 * c + 4;
        break;
      case EDGE_TOP:
        halves[0] = 4 * c + 1, halves[1] = 4 * c + 2;
        break;
      default:
        halves[0] = 4 * c + 4, halves[1] = 4 * c + 3;
        break;
    }
    // Each half of the edge goes with the grandchild that lies in it.
    for (uint32_t k = 0; k < 2; ++k) {
      // The grandchildren have no fixed order along the edge, so this node is placed by its
      // vertices: if they all lie in halves[0], borders included, it gets that half, otherwise the
      // other. The pair is queued to be tested against a box one level finer.
      uint32_t node = first + k;
      Region half = RegionOf(b, halves[0]);
      bool inFirst = true;
      for (uint16_t v : t.nodes[node].vertex) {
        int32_t x = t.vertexXY[v][0], y = t.vertexXY[v][1];
        inFirst &= x >= half.x && y >= half.y && x <= half.x + half.s && y <= half.y + half.s;
      }
      s_queue.Add({(uint16_t)node, (uint16_t)(inFirst ? halves[0] : halves[1]), e.edge});
    }
  }
}

void EmitBox(const CBoxMap &map, uint32_t b) {
  const LodTables &t = LodGetTables();
  const LodBox &box = t.boxes[b];
  TriMap tri(const_cast<CBoxMap *>(&map), b);
  // Undoes the scaling of RegionOf: a box of size 8 gives a shift of 2, so 16 in the reference
  // square is 4 in the box.
  uint32_t shift = 5 - MathHighBitPos(box.size);
  uint16_t stack[64];
  uint32_t top = 0;
  stack[top++] = 1;
  stack[top++] = 0;
  while (top) {
    uint32_t n = stack[--top];
    if (!tri.Exists(n))
      continue;
    if (tri.IsSplit(n)) {
      stack[top++] = (uint16_t)(2 * n + 3);
      stack[top++] = (uint16_t)(2 * n + 2);
      continue;
    }
    for (uint16_t v : t.nodes[n].vertex) {
      uint32_t x = (t.vertexXY[v][0] >> shift) + box.origin[0];
      uint32_t y = (t.vertexXY[v][1] >> shift) + box.origin[1];
      s_indices.Add(t.vertexAt[y][x]);
    }
  }
}

}  // namespace

// Rebuilds the chunk's triangles in a fixed order: remember and empty the split lists, triangulate
// the leaves, work off the deferred splits, then compare the new lists with the old. s_terrain and
// s_stitch must be set before the leaves are touched, as RecordSplit uses both.
void ChunkTriangulate(CTerrain *terrain, CChunk *chunk, TArray<ChunkCoord> *triangulate,
                      TArray<StitchEntry> *stitch) {
  ASSERT_MSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION),
             "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
  s_terrain = terrain;
  s_stitch = stitch;
  CBoxMap &a = chunk->boxMapA;
  a.CollectLeaves();
  for (uint32_t d = 0; d < DIRECTIONS; ++d) {
    ASSERT_MSG(!s_previous[d].Count(), "!m_count");
    s_previous[d].Append(chunk->splits[d].Ptr(), chunk->splits[d].Count());
    chunk->splits[d].Trunc(0);
    if (CChunk *n = chunk->neighbours[d])
      n->requestBits &= (uint8_t)~(1u << (d ^ 1));
  }
  // At full detail nothing is triangulated and the lists stay empty, so a neighbour that had
  // splits from here counts as having lost them.
  if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
    s_deferred.Trunc(0);
    for (uint32_t i = 0; i < a.leaves.Count(); ++i)
      TriangulateBox(chunk, a.leaves[i]);
    for (uint32_t i = 0; i < s_deferred.Count(); ++i)
      ForceSplit(chunk, s_deferred[i].box, s_deferred[i].edge);
  }
  for (uint32_t d = 0; d < DIRECTIONS; ++d) {
    CChunk *n = chunk->neighbours[d];
    if (n && ChunkIsBuilt(n) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
      // Stitching only adds splits: a neighbour that lost some must be
      // triangulated afresh.
      bool lost = chunk->splits[d].Count() < s_previous[d].Count();
      // With {7, 9} before and {7, 12, 13} now, 9 is missing: the longer list does not help, as
      // the neighbour may still have triangles made for 9.
      for (uint32_t i = 0; !lost && i < s_previous[d].Count(); ++i) {
        bool found = false;
        for (uint32_t k = 0; k < chunk->splits[d].Count() && !found; ++k)
          found = chunk->splits[d][k] == s_previous[d][i];
        lost = !found;
      }
      if (lost) {
        n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        triangulate->Add({n->x, n->y});
      }
    }
    s_previous[d].Trunc(0);
  }
  chunk->flags &= ~(CHUNK_FLAG_NEVER_TRIANGULATED | CHUNK_FLAG_AWAITING_TRIANGULATION);
  chunk->drawn = &chunk->boxMapA;
  chunk->boxMapB.leaves.Trunc(0);
}

// The mirror of the queueing in RecordSplit: on a side where a neighbour holds splits for this
// chunk, the neighbour is queued to send them, unless it is queued already. The entry names the
// neighbour and its direction back, d ^ 1.
void ChunkAskNeighbours(CTerrain *, CChunk *chunk, TArray<StitchEntry> *stitch) {
  for (uint32_t d = 0; d < DIRECTIONS; ++d) {
    if (!(chunk->requestBits & (1u << d)))
      continue;
    CChunk *n = chunk->neighbours[d];
    if (!n || !ChunkIsBuilt(n) || (n->m_splitsToBeSent & (1u << (d ^ 1))))
      continue;
    n->m_splitsToBeSent |= (uint8_t)(1u << (d ^ 1));
    stitch->Add({n->x, n->y, d ^ 1});
  }
}

void ChunkApplySplits(CTerrain *terrain, CChunk *chunk, uint32_t direction,
                      TArray<StitchEntry> *stitch) {
  CChunk *s = chunk->neighbours[direction];
  // Cleared before the early return, or the side could not be queued again later.
  chunk->m_splitsToBeSent &= (uint8_t)~(1u << direction);
  // A neighbour whose triangles are not made yet asks for the splits once
  // they are.
  if (!s || s->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED | CHUNK_FLAG_AWAITING_TRIANGULATION))
    return;
  s_terrain = terrain;
  s_stitch = stitch;
  s_deferred.Trunc(0);
  // Newest first, as they were recorded.
  const TArray<uint16_t> &list = chunk->splits[direction];
  for (uint32_t i = list.Count(); i-- > 0;)
    ForceSplit(s, list[i], EDGE_FACING[direction]);
  for (uint32_t i = 0; i < s_deferred.Count(); ++i)
    ForceSplit(s, s_deferred[i].box, s_deferred[i].edge);
}

void ChunkBuildIndices(CTerrain *, CChunk *chunk) {
  ASSERT_MSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
  ASSERT_MSG(!chunk->hasBuiltIndices, "!m_indexBuffer.indices");
  chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
  if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
    chunk->indexCount = 4096;
    return;
  }
  s_indices.Trunc(0);
  const CBoxMap &a = chunk->boxMapA;
  for (uint32_t i = 0; i < a.leaves.Count(); ++i)
    EmitBox(a, a.leaves[i]);
  uint32_t highest = 0;
  for (uint32_t i = 0; i < s_indices.Count(); ++i)
    highest = s_indices[i] > highest ? s_indices[i] : highest;
  chunk->indexCount = s_indices.Count();
  // Indices 0, 5 and 17 give a range of 18; an empty list gives 1, not 0.
  chunk->vertexRange = s_indices.Count() ? highest + 1 : 1;
  chunk->builtIndices.Trunc(0);
  chunk->builtIndices.Append(s_indices.Ptr(), s_indices.Count());
  chunk->hasBuiltIndices = true;
}

}  // namespace ITerrain

// Frees the scratch arrays; s_stitch and s_terrain only point to memory owned elsewhere. None of
// the functions above may be running at the time.
void LodReleaseStatics() {
  using namespace ITerrain;
  s_deferred.Clear();
  s_queue.Clear();
  s_indices.Clear();
  for (TArray<uint16_t> &list : s_previous)
    list.Clear();
}
