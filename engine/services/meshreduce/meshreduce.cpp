#include "engine/services/meshreduce/meshreduce.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/rtl/math.h"
#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshkeys.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

enum : uint32_t { EDGE_BOUNDARY = 2, EDGE_SEAM = 4 };

struct Quadric {
  float q[11];
};

struct TexRecord {
  float w, wu, wv, wuu;
};

// What pricing reads of a vertex, in one cache line.
struct alignas(64) Vertex {
  Quadric quadric;
  TexRecord tex;
  int32_t group;  // index into the groups, -1 for none
};

// The ends of a vertex's list of corners.
struct CornerList {
  int32_t head, tail;
};

// Where a vertex lies and its texture coordinates, packed apart from the
// rest for the tests that walk the triangles around a vertex.
struct Point {
  float pos[3];
  float uv[2];
  uint32_t locked;
};

// What the walks around a vertex read of a triangle, in one cache line:
// its corners' vertices, the links of each corner in its vertex's list,
// the last walk that met it and, while its corners stay, the cross product
// of its sides, its length and the texture area (see Facing).
struct alignas(64) Triangle {
  uint32_t corner[3];
  int32_t next[3], prev[3];
  uint32_t visit;
  float facing[5];
  uint32_t facingKnown;
};
static_assert(sizeof(Triangle) == 64);

// A side of a triangle (side k of triangle t is 3t + k) in its edge's
// list of sides, that edge and its key: a collapse checks each moved side
// against its edge's key, and the edges lie at random over a megabyte.
struct Side {
  int32_t next, prev, edge;
  uint32_t key;
};

// A queued edge with its priority beside it, so that sifting reads the
// heap alone.
struct Queued {
  float priority;
  int32_t edge;
};

struct Edge {
  uint32_t key;
  int32_t sideHead, sideTail;
  float priority;
  uint32_t flags;
  uint32_t collapseVertex;
  uint32_t visit;
  bool alive;
};

uint32_t EdgeKey(uint32_t a, uint32_t b) {
  return a < b ? a << 16 | b : b << 16 | a;
}

void Sub(float out[3], const float a[3], const float b[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

void Cross(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

float Length(const float v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void PlaneQuadric(Quadric *out, const float p[4], float w) {
  float a = p[0], b = p[1], c = p[2], d = p[3];
  float q[11] = {w * a * a, w * a * b, w * a * c, w * a * d, w * b * b, w * b * c,
                 w * b * d, w * c * c, w * c * d, w * d * d, w};
  memcpy(out->q, q, sizeof(q));
}

void AddQuadric(Quadric *to, const Quadric &q) {
  int i = 0;
#if defined(__SSE2__)
  for (; i < 8; i += 4)
    _mm_storeu_ps(to->q + i, _mm_add_ps(_mm_loadu_ps(to->q + i), _mm_loadu_ps(q.q + i)));
#endif
  for (; i < 11; ++i)
    to->q[i] += q.q[i];
}

void AddTex(TexRecord *to, const TexRecord &t) {
  to->w += t.w;
  to->wu += t.wu;
  to->wv += t.wv;
  to->wuu += t.wuu;
}

[[maybe_unused]] float QuadricError(const Quadric &Q, const float p[3]) {
  const float *q = Q.q;
  float x = p[0], y = p[1], z = p[2];
  float s = x * x * q[0] + 2 * x * y * q[1] + 2 * x * z * q[2] + 2 * x * q[3] + y * y * q[4] +
            2 * y * z * q[5] + 2 * y * q[6] + z * z * q[7] + 2 * z * q[8] + q[9];
  return std::sqrt(std::fabs(s) / q[10]);
}

[[maybe_unused]] float TextureError(const TexRecord &M, const float uv[2]) {
  float u = uv[0], v = uv[1];
  float e = M.w * (u * u + v * v) - 2 * (u * M.wu + v * M.wv) + M.wuu;
  // Rounding can leave the sum of squares a hair below zero; its root would
  // be no number and spoil the queue's order.
  if (e < 0)
    e = 0;
  return std::sqrt(M.w * std::sqrt(e / M.w) * 1.4142135f / 6.2831855f);
}

// The least square whose root is not below 0.001: the root is rounded
// correctly and never falls as its argument grows, so a length is below
// 0.001 exactly when its square is below this.
float TinySquare() {
  static const float least = [] {
    float x = 0.001f * 0.001f;
    while (std::sqrt(x) >= 0.001f)
      x = std::nextafter(x, 0.0f);
    while (std::sqrt(x) < 0.001f)
      x = std::nextafter(x, 1.0f);
    return x;
  }();
  return least;
}

float TexArea(const float a[2], const float b[2], const float c[2]) {
  return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
}

// The reducer's arrays, kept per thread between reductions: a model's
// first load reduces its geosets one after another, and fresh pages for
// every array of every geoset cost more on this kind of virtual machine
// than the reduction itself.
struct Store {
  std::vector<Vertex> v;
  std::vector<Point> pt;
  std::vector<CornerList> corners;
  std::vector<Triangle> tri;
  std::vector<uint8_t> alive;
  std::vector<Side> side;
  std::vector<int32_t> freeEdges;
  std::vector<Queued> heap;
  std::vector<Edge> edges;
  std::vector<int32_t> heapPos;
  bool lent = false;
};

Store &ThreadStore() {
  thread_local Store store;
  return store;
}

class Reducer {
public:
  Reducer(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
          const uint16_t *indices, uint32_t lockedCount, const uint16_t *locked,
          const MeshAdjacency *adjacency, float boundaryWeight, float seamWeight);
  // Prices every edge; then Run collapses, and may run again to a higher
  // limit, going on where the last run stopped.
  void Start();
  void Run(float costLimit, uint64_t maxSteps);
  void Output(TArray<uint16_t> *out) const;
  ~Reducer() { Trade(); }
  Reducer(const Reducer &) = delete;
  Reducer &operator=(const Reducer &) = delete;

private:
  // Swaps the arrays with the thread's store: borrows them at the start,
  // gives them back at the end.
  void Trade() {
    if (!m_store)
      return;
    Store &s = *m_store;
    m_v.swap(s.v);
    m_pt.swap(s.pt);
    m_cornerList.swap(s.corners);
    m_tri.swap(s.tri);
    m_alive.swap(s.alive);
    m_side.swap(s.side);
    m_freeEdges.swap(s.freeEdges);
    m_heap.swap(s.heap);
    m_edges.swap(s.edges);
    m_heapPos.swap(s.heapPos);
    s.lent = !s.lent;
  }

  uint32_t Corner(uint32_t t, uint32_t k) const { return m_tri[t].corner[k % 3]; }
  // By corner number 3t + k.
  uint32_t &CornerVertex(uint32_t c) { return m_tri[c / 3].corner[c % 3]; }
  int32_t &CornerNext(uint32_t c) { return m_tri[c / 3].next[c % 3]; }
  int32_t &CornerPrev(uint32_t c) { return m_tri[c / 3].prev[c % 3]; }
  void AddCorner(uint32_t v, uint32_t cid);
  void RemoveCorner(uint32_t cid);
  int32_t FindOrCreateEdge(uint32_t a, uint32_t b);
  int32_t SharedEdge(int32_t across, uint32_t t, uint32_t a, uint32_t b) const;
  void AddSide(int32_t e, uint32_t sid);
  void RemoveSide(uint32_t sid);
  void FreeEdge(int32_t e);
  void HeapPush(int32_t e);
  void HeapRemove(int32_t e);
  int32_t HeapPop();
  bool SiftUp(uint32_t pos);
  void SiftDown(uint32_t pos);
  void HeapSet(uint32_t pos, Queued q) {
    m_heap[pos] = q;
    m_heapPos[q.edge] = (int32_t)pos;
  }
  bool CollapseTest(uint32_t v, uint32_t w);
  // An edge's priority comes in two steps: Cost picks the end to remove
  // and gives the price without the penalty, Penalize tests the collapse
  // and sets the priority. The costs of many edges are worked out first,
  // so that their chains of divisions and roots overlap.
  struct Costed {
    float price;
    uint32_t kept;
  };
  Costed Cost(int32_t e);
  void Penalize(int32_t e, Costed c);
  void RemoveTriangle(uint32_t t);
  void Move(uint32_t v, uint32_t w);
  bool Collapse(uint32_t key, uint32_t removed);
  const float *Facing(uint32_t t);

  Store *m_store = nullptr;
  bool m_texture;
  std::vector<Vertex> m_v;
  std::vector<Point> m_pt;
  std::vector<CornerList> m_cornerList;
  std::vector<Triangle> m_tri;
  std::vector<uint8_t> m_alive;    // per triangle
  uint32_t m_aliveCount = 0;
  std::vector<Side> m_side;
  std::vector<Edge> m_edges;
  // Each edge's place in the heap, -1 when not queued: apart from the
  // edges, so that sifting writes into an array that stays in the cache.
  std::vector<int32_t> m_heapPos;
  std::vector<int32_t> m_freeEdges;
  MeshKeyTable m_edgeTable;
  std::vector<Queued> m_heap;
  std::vector<std::vector<uint32_t>> m_groups;
  uint32_t m_visit = 0;
  // Scratch lists, kept to spare allocations per collapse.
  std::vector<uint32_t> m_corners, m_triangles, m_keptCopies, m_moving;
  std::vector<int32_t> m_around;
  std::vector<uint32_t> m_far;
  std::vector<Costed> m_cost;
};

Reducer::Reducer(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                 const uint16_t *indices, uint32_t lockedCount, const uint16_t *locked,
                 const MeshAdjacency *adjacency, float boundaryWeight, float seamWeight)
    : m_edgeTable(indexCount) {
  ASSERT(indexCount % 3 == 0);
  if (!ThreadStore().lent) {
    m_store = &ThreadStore();
    Trade();
    m_v.clear();
    m_edges.clear();
    m_heapPos.clear();
    m_freeEdges.clear();
    m_heap.clear();
  }
  ASSERT(adjacency && adjacency->exact.Count() == indexCount &&
         adjacency->welded.Count() == indexCount);
  uint32_t stride = GrFvfGetVertexSize(grFvf);
  m_texture = (grFvf & GR_FVF_TEXCOORD0) != 0;
  uint32_t texOffset = GrFvfGetVertexSize(grFvf & 0xFF);
  const uint8_t *bytes = (const uint8_t *)vertices;

  // 1. Vertices.
  m_v.resize(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    Vertex &v = m_v[i];
    memset(&v, 0, sizeof(v));
    v.group = -1;
  }
  m_cornerList.assign(vertexCount, CornerList{-1, -1});
  m_pt.resize(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    Point &p = m_pt[i];
    memset(&p, 0, sizeof(p));
    memcpy(p.pos, bytes + (size_t)i * stride, 12);
    if (m_texture)
      memcpy(p.uv, bytes + (size_t)i * stride + texOffset, 8);
  }

  // 2. Welded groups.
  const TArray<uint16_t> &list = adjacency->groups;
  for (uint32_t at = 0; at < list.Count();) {
    uint32_t n = list[at++];
    ASSERT(at + n <= list.Count());
    std::vector<uint32_t> members(list.Ptr() + at, list.Ptr() + at + n);
    at += n;
    for (uint32_t m : members) {
      ASSERT(m < vertexCount);
      ASSERT_MSG(m_v[m].group < 0, "v0->shared == NULL");
      m_v[m].group = (int32_t)m_groups.size();
    }
    m_groups.push_back(std::move(members));
  }

  // 3. Triangles: edges, uses and the area-weighted plane of each.
  uint32_t triangles = indexCount / 3;
  m_tri.resize(triangles);
  for (uint32_t t = 0; t < triangles; ++t) {
    Triangle &tri = m_tri[t];
    memset(&tri, 0, sizeof(tri));
    for (uint32_t k = 0; k < 3; ++k) {
      tri.corner[k] = indices[3 * t + k];
      tri.next[k] = tri.prev[k] = -1;
    }
  }
  m_alive.assign(triangles, 1);
  m_aliveCount = triangles;
  m_side.assign(indexCount, Side{-1, -1, -1, 0});
  m_edges.reserve(indexCount);
  m_heapPos.reserve(indexCount);
  // The table's slots lie at random: ask for those of the triangles a few
  // steps ahead, so that their misses overlap.
  constexpr uint32_t AHEAD = 8;
  for (uint32_t t = 0; t < triangles; ++t) {
    if (t + AHEAD < triangles)
      for (uint32_t k = 0; k < 3; ++k)
        m_edgeTable.Prefetch(EdgeKey(Corner(t + AHEAD, k), Corner(t + AHEAD, k + 1)));
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t s = 3 * t + k;
      ASSERT(Corner(t, k) < vertexCount);
      int32_t e = SharedEdge(adjacency->exact[s], t, Corner(t, k), Corner(t, k + 1));
      if (e < 0)
        e = FindOrCreateEdge(Corner(t, k), Corner(t, k + 1));
      if (adjacency->welded[s] == -1)
        m_edges[e].flags |= EDGE_BOUNDARY;
      if (adjacency->exact[s] != adjacency->welded[s])
        m_edges[e].flags |= EDGE_SEAM;
      AddSide(e, s);
    }
    const Point &p0 = m_pt[Corner(t, 0)], &p1 = m_pt[Corner(t, 1)], &p2 = m_pt[Corner(t, 2)];
    const float *c0 = p0.pos, *c1 = p1.pos, *c2 = p2.pos;
    float plane[4], e1[3], e2[3];
    MathPlaneThroughPoints(plane, c0, c1, c2);
    Sub(e1, c1, c0);
    Sub(e2, c2, c0);
    // The triangle's facing (see Facing) comes with its plane.
    Triangle &tri = m_tri[t];
    float *n = tri.facing;
    Cross(n, e1, e2);
    n[3] = Length(n);
    n[4] = m_texture ? TexArea(p0.uv, p1.uv, p2.uv) : 0;
    tri.facingKnown = 1;
    Quadric q;
    PlaneQuadric(&q, plane, n[3] / 2);
    for (uint32_t k = 0; k < 3; ++k) {
      AddQuadric(&m_v[Corner(t, k)].quadric, q);
      AddCorner(Corner(t, k), 3 * t + k);
    }
  }

  // 4. Texture records, weighted by the area around each vertex.
  if (m_texture) {
    for (uint32_t i = 0; i < vertexCount; ++i) {
      Vertex &v = m_v[i];
      const float *uv = m_pt[i].uv;
      float w = v.quadric.q[10];
      v.tex = TexRecord{w, w * uv[0], w * uv[1], w * (uv[0] * uv[0] + uv[1] * uv[1])};
    }
  }

  // 5. Boundaries and seams keep their place: a plane through the edge,
  // upright on each triangle beside it.
  for (size_t e = 0; e < m_edges.size(); ++e) {
    uint32_t flags = m_edges[e].flags;
    if (!(flags & (EDGE_BOUNDARY | EDGE_SEAM)))
      continue;
    float factor = ((flags & EDGE_BOUNDARY) ? boundaryWeight : 0) + ((flags & EDGE_SEAM) ? seamWeight : 0);
    for (int32_t s = m_edges[e].sideHead; s >= 0; s = m_side[s].next) {
      uint32_t t = (uint32_t)s / 3, k = (uint32_t)s % 3;
      const float *c0 = m_pt[Corner(t, 0)].pos, *c1 = m_pt[Corner(t, 1)].pos,
                  *c2 = m_pt[Corner(t, 2)].pos;
      float e1[3], e2[3], n[3], dir[3], pn[3];
      Sub(e1, c1, c0);
      Sub(e2, c2, c0);
      Cross(n, e1, e2);
      float area = Length(n) / 2;
      MathNormalize3(n);
      uint32_t a = Corner(t, k), b = Corner(t, k + 1);
      Sub(dir, m_pt[b].pos, m_pt[a].pos);
      Cross(pn, n, dir);
      MathNormalize3(pn);
      float plane[4] = {pn[0], pn[1], pn[2], -Dot(pn, m_pt[a].pos)};
      Quadric q;
      PlaneQuadric(&q, plane, area);
      for (int i = 0; i < 10; ++i)
        q.q[i] *= factor;
      AddQuadric(&m_v[a].quadric, q);
      AddQuadric(&m_v[b].quadric, q);
    }
  }

  // 6. Welded vertices share one error.
  for (const std::vector<uint32_t> &group : m_groups) {
    Quadric q = {};
    TexRecord t = {};
    for (uint32_t m : group) {
      AddQuadric(&q, m_v[m].quadric);
      AddTex(&t, m_v[m].tex);
    }
    for (uint32_t m : group) {
      m_v[m].quadric = q;
      m_v[m].tex = t;
    }
  }

  // 7. Locks.
  for (uint32_t i = 0; i < lockedCount; ++i)
    if (locked[i] < vertexCount)
      m_pt[locked[i]].locked = 1;
}

void Reducer::AddCorner(uint32_t v, uint32_t cid) {
  CornerList &vx = m_cornerList[v];
  CornerNext(cid) = -1;
  CornerPrev(cid) = vx.tail;
  if (vx.tail >= 0)
    CornerNext((uint32_t)vx.tail) = (int32_t)cid;
  else
    vx.head = (int32_t)cid;
  vx.tail = (int32_t)cid;
}

void Reducer::RemoveCorner(uint32_t cid) {
  CornerList &vx = m_cornerList[CornerVertex(cid)];
  int32_t prev = CornerPrev(cid), next = CornerNext(cid);
  if (prev >= 0)
    CornerNext((uint32_t)prev) = next;
  else
    vx.head = next;
  if (next >= 0)
    CornerPrev((uint32_t)next) = prev;
  else
    vx.tail = prev;
  CornerNext(cid) = CornerPrev(cid) = -1;
}

int32_t Reducer::FindOrCreateEdge(uint32_t a, uint32_t b) {
  uint32_t key = EdgeKey(a, b);
  int32_t e = m_freeEdges.empty() ? (int32_t)m_edges.size() : m_freeEdges.back();
  int32_t found = m_edgeTable.FindOrInsert(key, e);
  if (found >= 0)
    return found;
  if (!m_freeEdges.empty()) {
    m_freeEdges.pop_back();
  } else {
    m_edges.emplace_back();
    m_heapPos.push_back(-1);
  }
  Edge &edge = m_edges[e];
  edge = Edge{key, -1, -1, INF, 0, a, 0, true};
  m_heapPos[e] = -1;
  return e;
}

// The edge of side a-b of triangle t, found without the table when the
// triangle across it came earlier: it filed the same two vertices the
// other way round. -1 when the table must answer.
int32_t Reducer::SharedEdge(int32_t across, uint32_t t, uint32_t a, uint32_t b) const {
  if (across < 0 || (uint32_t)across >= t)
    return -1;
  for (uint32_t k = 0; k < 3; ++k)
    if (Corner((uint32_t)across, k) == b && Corner((uint32_t)across, k + 1) == a)
      return m_side[3 * (uint32_t)across + k].edge;
  return -1;
}

void Reducer::AddSide(int32_t e, uint32_t sid) {
  Edge &edge = m_edges[e];
  m_side[sid].next = -1;
  m_side[sid].prev = edge.sideTail;
  if (edge.sideTail >= 0)
    m_side[edge.sideTail].next = (int32_t)sid;
  else
    edge.sideHead = (int32_t)sid;
  edge.sideTail = (int32_t)sid;
  m_side[sid].edge = e;
  m_side[sid].key = edge.key;
}

void Reducer::RemoveSide(uint32_t sid) {
  int32_t e = m_side[sid].edge;
  Edge &edge = m_edges[e];
  int32_t prev = m_side[sid].prev, next = m_side[sid].next;
  if (prev >= 0)
    m_side[prev].next = next;
  else
    edge.sideHead = next;
  if (next >= 0)
    m_side[next].prev = prev;
  else
    edge.sideTail = prev;
  m_side[sid].edge = -1;
  if (edge.sideHead < 0)
    FreeEdge(e);
}

void Reducer::FreeEdge(int32_t e) {
  Edge &edge = m_edges[e];
  m_edgeTable.Erase(edge.key);
  if (m_heapPos[e] >= 0)
    HeapRemove(e);
  edge.alive = false;
  m_freeEdges.push_back(e);
}

bool Reducer::SiftUp(uint32_t pos) {
  Queued q = m_heap[pos];
  uint32_t from = pos;
  while (pos) {
    uint32_t parent = (pos - 1) / 2;
    if (!(q.priority < m_heap[parent].priority))
      break;
    HeapSet(pos, m_heap[parent]);
    pos = parent;
  }
  HeapSet(pos, q);
  return pos != from;
}

void Reducer::SiftDown(uint32_t pos) {
  Queued q = m_heap[pos];
  const Queued *heap = m_heap.data();
  uint32_t count = (uint32_t)m_heap.size();
  for (;;) {
    uint32_t child = 2 * pos + 1;
    if (child >= count)
      break;
    if (child + 1 < count && heap[child + 1].priority < heap[child].priority)
      ++child;
    if (!(heap[child].priority < q.priority))
      break;
    HeapSet(pos, heap[child]);
    pos = child;
  }
  HeapSet(pos, q);
}

void Reducer::HeapPush(int32_t e) {
  ASSERT_MSG(m_heapPos[e] < 0, "!priority->IsLinked()");
  m_heap.push_back(Queued{m_edges[e].priority, e});
  m_heapPos[e] = (int32_t)m_heap.size() - 1;
  SiftUp((uint32_t)m_heap.size() - 1);
}

void Reducer::HeapRemove(int32_t e) {
  uint32_t pos = (uint32_t)m_heapPos[e];
  m_heapPos[e] = -1;
  Queued last = m_heap.back();
  m_heap.pop_back();
  if (pos == m_heap.size())
    return;
  HeapSet(pos, last);
  // An entry that rose has a parent no greater; one that stayed may sink.
  if (!SiftUp(pos))
    SiftDown(pos);
}

int32_t Reducer::HeapPop() {
  int32_t e = m_heap[0].edge;
  HeapRemove(e);
  return e;
}

// The cross product of triangle t's sides, its length and the triangle's
// texture area, worked out once while its corners stay.
const float *Reducer::Facing(uint32_t t) {
  float *f = m_tri[t].facing;
  if (m_tri[t].facingKnown)
    return f;
  m_tri[t].facingKnown = 1;
  const Point &c0 = m_pt[Corner(t, 0)], &c1 = m_pt[Corner(t, 1)], &c2 = m_pt[Corner(t, 2)];
  float e1[3], e2[3];
  Sub(e1, c1.pos, c0.pos);
  Sub(e2, c2.pos, c0.pos);
  Cross(f, e1, e2);
  f[3] = Length(f);
  f[4] = m_texture ? TexArea(c0.uv, c1.uv, c2.uv) : 0;
  return f;
}

bool Reducer::CollapseTest(uint32_t v, uint32_t w) {
  ++m_visit;
  const float tiny = TinySquare();
  float areaSum = 0, texBefore = 0, texAfter = 0;
  for (int32_t c = m_cornerList[v].head; c >= 0; c = CornerNext((uint32_t)c)) {
    uint32_t t = (uint32_t)c / 3;
    Triangle &tri = m_tri[t];
    // The corner is v's; the triangle's other corners follow it.
    uint32_t k = (uint32_t)c - 3 * t;
    uint32_t a = tri.corner[k == 2 ? 0 : k + 1], b = tri.corner[k == 0 ? 2 : k - 1];
    // Only a triangle holding v at more than one corner is in v's list
    // more than once: it counts where it is first met.
    if (a == v || b == v) {
      if (tri.visit == m_visit)
        continue;
      tri.visit = m_visit;
    }
    const float *n = Facing(t);
    areaSum += n[3];
    if (m_texture)
      texBefore += n[4];
    a = a == v ? w : a;
    b = b == v ? w : b;
    if (a == w || b == w || a == b)
      continue;
    // The triangle with w in v's place.
    uint32_t i0 = tri.corner[0], i1 = tri.corner[1], i2 = tri.corner[2];
    const Point &p0 = m_pt[i0 == v ? w : i0], &p1 = m_pt[i1 == v ? w : i1],
                &p2 = m_pt[i2 == v ? w : i2];
    float e1[3], e2[3], n2[3];
    Sub(e1, p1.pos, p0.pos);
    Sub(e2, p2.pos, p0.pos);
    Cross(n2, e1, e2);
    if (areaSum >= 0.001f && n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2] < tiny)
      return false;
    if (Dot(n, n2) < 0.001f)
      return false;
    if (m_texture)
      texAfter += TexArea(p0.uv, p1.uv, p2.uv);
  }
  return !(texBefore * 0.6f > texAfter);
}

Reducer::Costed Reducer::Cost(int32_t e) {
  Edge &edge = m_edges[e];
  uint32_t s = (uint32_t)edge.sideHead;
  uint32_t a = Corner(s / 3, s % 3), b = Corner(s / 3, s % 3 + 1);
  if (a == b) {
    edge.collapseVertex = a;
    return Costed{INF, a};
  }
  const Vertex &A = m_v[a], &B = m_v[b];
  TexRecord M = A.tex;
  AddTex(&M, B.tex);
  const Point &PA = m_pt[a], &PB = m_pt[b];
  float pA, pB;
#if defined(__SSE2__)
  // Both ends at once, each lane by the same operations in the same order
  // as QuadricError and TextureError, so the prices are the same to the bit.
  {
    // The two quadrics summed four terms a step (the twelfth float is the
    // texture weight that follows them, and goes unused).
    alignas(16) float q[12];
    static_assert(offsetof(Vertex, quadric) == 0 && offsetof(Vertex, tex) == sizeof(Quadric));
    for (int i = 0; i < 12; i += 4)
      _mm_store_ps(q + i, _mm_add_ps(_mm_load_ps(A.quadric.q + i), _mm_load_ps(B.quadric.q + i)));
    float W = M.w + q[10];
    __m128 x = _mm_setr_ps(PB.pos[0], PA.pos[0], 0, 0);
    __m128 y = _mm_setr_ps(PB.pos[1], PA.pos[1], 0, 0);
    __m128 z = _mm_setr_ps(PB.pos[2], PA.pos[2], 0, 0);
    __m128 two = _mm_set1_ps(2);
    auto mul = [](__m128 u, __m128 v) { return _mm_mul_ps(u, v); };
    auto k = [](float f) { return _mm_set1_ps(f); };
    __m128 s = mul(mul(x, x), k(q[0]));
    s = _mm_add_ps(s, mul(mul(mul(two, x), y), k(q[1])));
    s = _mm_add_ps(s, mul(mul(mul(two, x), z), k(q[2])));
    s = _mm_add_ps(s, mul(mul(two, x), k(q[3])));
    s = _mm_add_ps(s, mul(mul(y, y), k(q[4])));
    s = _mm_add_ps(s, mul(mul(mul(two, y), z), k(q[5])));
    s = _mm_add_ps(s, mul(mul(two, y), k(q[6])));
    s = _mm_add_ps(s, mul(mul(z, z), k(q[7])));
    s = _mm_add_ps(s, mul(mul(two, z), k(q[8])));
    s = _mm_add_ps(s, k(q[9]));
    __m128 absS = _mm_andnot_ps(_mm_set1_ps(-0.0f), s);
    __m128 remove = mul(_mm_sqrt_ps(_mm_div_ps(absS, k(q[10]))), k(q[10]));
    __m128 locked = _mm_castsi128_ps(
        _mm_setr_epi32(PA.locked ? -1 : 0, PB.locked ? -1 : 0, 0, 0));
    remove = _mm_or_ps(_mm_and_ps(locked, k(INF)), _mm_andnot_ps(locked, remove));
    __m128 t = _mm_setzero_ps();
    if (m_texture) {
      __m128 u = _mm_setr_ps(PB.uv[0], PA.uv[0], 0, 0);
      __m128 v = _mm_setr_ps(PB.uv[1], PA.uv[1], 0, 0);
      __m128 w = k(M.w);
      __m128 err = _mm_sub_ps(mul(w, _mm_add_ps(mul(u, u), mul(v, v))),
                              mul(two, _mm_add_ps(mul(u, k(M.wu)), mul(v, k(M.wv)))));
      err = _mm_add_ps(err, k(M.wuu));
      // As the scalar test: a sum below zero is nought, one that is no
      // number stays so.
      err = _mm_max_ps(_mm_setzero_ps(), err);
      __m128 root = _mm_sqrt_ps(_mm_div_ps(err, w));
      root = _mm_div_ps(mul(mul(w, root), k(1.4142135f)), k(6.2831855f));
      t = mul(_mm_sqrt_ps(root), w);
    }
    __m128 price = _mm_div_ps(_mm_add_ps(t, remove), k(W));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, price);
    pA = lanes[0];
    pB = lanes[1];
  }
#else
  Quadric Q = A.quadric;
  AddQuadric(&Q, B.quadric);
  float W = M.w + Q.q[10];
  float removeA = PA.locked ? INF : QuadricError(Q, PB.pos) * Q.q[10];
  float removeB = PB.locked ? INF : QuadricError(Q, PA.pos) * Q.q[10];
  float tA = 0, tB = 0;
  if (m_texture) {
    tA = TextureError(M, PB.uv) * M.w;
    tB = TextureError(M, PA.uv) * M.w;
  }
  pA = (tA + removeA) / W;
  pB = (tB + removeB) / W;
#endif
  float p = pB > pA ? pA : pB;
  edge.collapseVertex = pB > pA ? a : b;
  // Triangles of no area give no weight: such a collapse is never taken.
  return Costed{std::isnan(p) ? INF : p, pB > pA ? b : a};
}

void Reducer::Penalize(int32_t e, Costed c) {
  Edge &edge = m_edges[e];
  uint32_t removed = edge.collapseVertex, kept = c.kept;
  float p = c.price;
  if (p == INF) {
    edge.priority = p;
    return;
  }
  // A priority of nought is the same with the penalty: spare the test.
  bool penalty = p != 0 && !CollapseTest(removed, kept);
  if (!penalty && p != 0 && p != INF && m_v[removed].group >= 0) {
    for (uint32_t g : m_groups[m_v[removed].group])
      if (!CollapseTest(g, kept)) {
        penalty = true;
        break;
      }
  }
  edge.priority = penalty ? 4 * p : p;
}

void Reducer::RemoveTriangle(uint32_t t) {
  m_alive[t] = 0;
  --m_aliveCount;
  for (uint32_t k = 0; k < 3; ++k)
    RemoveCorner(3 * t + k);
  for (uint32_t k = 0; k < 3; ++k)
    RemoveSide(3 * t + k);
}

void Reducer::Move(uint32_t v, uint32_t w) {
  if (v == w)
    return;
  std::vector<uint32_t> &corners = m_corners;
  corners.clear();
  for (int32_t c = m_cornerList[v].head; c >= 0; c = CornerNext((uint32_t)c))
    corners.push_back((uint32_t)c);
  for (uint32_t c : corners) {
    RemoveCorner(c);
    CornerVertex(c) = w;
    m_tri[c / 3].facingKnown = 0;
    AddCorner(w, c);
  }
  // Sides and their edges follow the moved corners. The table's slots for
  // the keys that go and come are asked for first, so that their misses
  // overlap.
  for (uint32_t c : corners) {
    uint32_t t = c / 3, k = c % 3;
    for (uint32_t j : {k, k + 2}) {
      uint32_t s = 3 * t + j % 3;
      m_edgeTable.Prefetch(m_side[s].key);
      m_edgeTable.Prefetch(EdgeKey(Corner(t, j), Corner(t, j + 1)));
    }
  }
  ++m_visit;
  for (uint32_t c : corners) {
    uint32_t t = c / 3;
    if (m_tri[t].visit == m_visit)
      continue;
    m_tri[t].visit = m_visit;
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t s = 3 * t + k, a = Corner(t, k), b = Corner(t, k + 1);
      if (m_side[s].key == EdgeKey(a, b))
        continue;
      RemoveSide(s);
      AddSide(FindOrCreateEdge(a, b), s);
    }
  }
  AddQuadric(&m_v[w].quadric, m_v[v].quadric);
  AddTex(&m_v[w].tex, m_v[v].tex);

  // Every edge around w once, in the order first met. The list is short:
  // searching it spares a mark in each edge's record, a miss apiece.
  // Pricing reads each edge and walks out from its far end: what it reads
  // is asked for as the edges are found, so that those misses overlap
  // instead of following one another.
  std::vector<int32_t> &around = m_around;
  std::vector<uint32_t> &far = m_far;
  around.clear();
  far.clear();
  for (int32_t c = m_cornerList[w].head; c >= 0; c = CornerNext((uint32_t)c)) {
    uint32_t t = (uint32_t)c / 3, k = (uint32_t)c % 3;
    for (uint32_t j : {k, k + 2}) {
      int32_t e = m_side[3 * t + j % 3].edge;
      if (std::find(around.begin(), around.end(), e) != around.end())
        continue;
      around.push_back(e);
      // Side k leads from w to the next corner; side k + 2 from the one
      // before to w.
      uint32_t end = Corner(t, j == k ? k + 1 : k + 2);
      far.push_back(end);
      __builtin_prefetch(&m_edges[e]);
      __builtin_prefetch(&m_v[end]);
      __builtin_prefetch(&m_pt[end]);
      __builtin_prefetch(&m_cornerList[end]);
    }
  }
  for (uint32_t end : far) {
    int32_t head = m_cornerList[end].head;
    if (head >= 0)
      __builtin_prefetch(&m_tri[(uint32_t)head / 3]);
  }
  // All prices first, then the heap's removals and insertions in the same
  // order as one at a time: pricing reads nothing the heap holds, and the
  // prices, free of the sifting's branches between them, overlap.
  std::vector<Costed> &cost = m_cost;
  cost.clear();
  for (int32_t e : around)
    cost.push_back(Cost(e));
  for (size_t i = 0; i < around.size(); ++i)
    Penalize(around[i], cost[i]);
  for (int32_t e : around) {
    if (m_heapPos[e] >= 0)
      HeapRemove(e);
    HeapPush(e);
  }
}

bool Reducer::Collapse(uint32_t key, uint32_t removed) {
  int32_t found = m_edgeTable.Find(key);
  if (found < 0)
    return false;
  uint32_t a = key >> 16, b = key & 0xFFFF;
  ASSERT_MSG(removed == a || removed == b,
             "(edge->collapseVertex == edge->euPtr->vuPtr[0]->vPtr) || "
             "(edge->collapseVertex == edge->euPtr->vuPtr[1]->vPtr)");
  // A welded copy may be locked where the collapsed vertex is not: it
  // stays, and so does its edge.
  if (m_pt[removed].locked)
    return false;
  uint32_t kept = removed == a ? b : a;
  std::vector<uint32_t> &triangles = m_triangles;
  triangles.clear();
  for (int32_t s = m_edges[found].sideHead; s >= 0; s = m_side[s].next)
    triangles.push_back((uint32_t)s / 3);
  for (uint32_t t : triangles)
    if (m_alive[t])
      RemoveTriangle(t);
  Move(removed, kept);
  return true;
}

void Reducer::Start() {
  std::vector<Costed> &cost = m_cost;
  cost.resize(m_edges.size());
  for (size_t e = 0; e < m_edges.size(); ++e)
    if (m_edges[e].alive)
      cost[e] = Cost((int32_t)e);
  for (size_t e = 0; e < m_edges.size(); ++e) {
    if (!m_edges[e].alive)
      continue;
    Penalize((int32_t)e, cost[e]);
    HeapPush((int32_t)e);
  }
}

void Reducer::Run(float costLimit, uint64_t maxSteps) {
  uint64_t steps = 0;
  std::vector<std::pair<uint32_t, uint32_t>> group;  // key, removed vertex
  while (!m_heap.empty() && steps < maxSteps &&
         m_heap[0].priority < costLimit) {
    int32_t e = HeapPop();
    Edge &edge = m_edges[e];
    if (edge.priority == INF)
      break;
    uint32_t s = (uint32_t)edge.sideHead;
    uint32_t a = Corner(s / 3, s % 3), b = Corner(s / 3, s % 3 + 1);
    bool removesA = edge.collapseVertex == a;
    uint32_t removed = edge.collapseVertex, kept = removesA ? b : a;

    // The collapse group: every edge between the welded copies of both ends.
    group.clear();
    float highest = edge.priority;
    if (m_v[a].group < 0 && m_v[b].group < 0) {
      group.emplace_back(edge.key, removed);
    } else {
      const uint32_t *ga = &a, *gb = &b;
      size_t na = 1, nb = 1;
      if (m_v[a].group >= 0) {
        ga = m_groups[m_v[a].group].data();
        na = m_groups[m_v[a].group].size();
      }
      if (m_v[b].group >= 0) {
        gb = m_groups[m_v[b].group].data();
        nb = m_groups[m_v[b].group].size();
      }
      ++m_visit;
      for (size_t i = 0; i < na; ++i) {
        uint32_t x = ga[i];
        for (size_t j = 0; j < nb; ++j) {
          uint32_t y = gb[j];
          if (x == y)
            continue;
          int32_t found = m_edgeTable.Find(EdgeKey(x, y));
          if (found < 0)
            continue;
          Edge &member = m_edges[found];
          if (member.visit == m_visit)
            continue;
          member.visit = m_visit;
          member.collapseVertex = removesA ? x : y;
          group.emplace_back(member.key, member.collapseVertex);
          if (found != e && member.priority > highest)
            highest = member.priority;
        }
      }
    }
    if (highest > edge.priority) {
      edge.priority = highest;
      HeapPush(e);
      continue;
    }
    for (const auto &[key, vertex] : group)
      Collapse(key, vertex);

    // The removed vertex's welded copies follow it, each onto the copy of
    // the kept vertex nearest in texture space.
    if (m_v[removed].group >= 0) {
      std::vector<uint32_t> &keptCopies = m_keptCopies;
      keptCopies.assign(1, kept);
      if (m_v[kept].group >= 0)
        for (uint32_t k : m_groups[m_v[kept].group])
          if (k != kept)
            keptCopies.push_back(k);
      m_moving = m_groups[m_v[removed].group];
      for (uint32_t g : m_moving) {
        uint32_t target = kept;
        if (m_texture) {
          float best = INF;
          for (uint32_t k : keptCopies) {
            float du = m_pt[k].uv[0] - m_pt[g].uv[0], dv = m_pt[k].uv[1] - m_pt[g].uv[1];
            float d = du * du + dv * dv;
            if (k == kept || d < best) {
              best = d;
              target = k;
            }
          }
        }
        Move(g, target);
      }
    }
    ++steps;
  }
}

void Reducer::Output(TArray<uint16_t> *out) const {
  // Sized once for the triangles left, then written in place.
  uint32_t at = out->Count();
  out->SetCount(at + 3 * m_aliveCount);
  uint16_t *to = out->Ptr() + at;
  for (uint32_t t = 0; t < m_alive.size(); ++t) {
    if (!m_alive[t])
      continue;
    to[0] = (uint16_t)m_tri[t].corner[0];
    to[1] = (uint16_t)m_tri[t].corner[1];
    to[2] = (uint16_t)m_tri[t].corner[2];
    to += 3;
  }
}

}  // namespace

void MeshReduce(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                const uint16_t *indices, uint32_t lockedCount, const uint16_t *locked,
                const MeshAdjacency *adjacency, float costLimit, float boundaryWeight,
                float seamWeight, TArray<uint16_t> *out) {
  ASSERT(out);
  MeshReduceLimits(grFvf, vertexCount, vertices, indexCount, indices, lockedCount, locked,
                   adjacency, 1, &costLimit, boundaryWeight, seamWeight, &out);
}

void MeshReduceLimits(uint32_t grFvf, uint32_t vertexCount, const void *vertices,
                      uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                      const uint16_t *locked, const MeshAdjacency *adjacency, uint32_t limitCount,
                      const float *costLimits, float boundaryWeight, float seamWeight,
                      TArray<uint16_t> *const *outs) {
  std::vector<uint32_t> order(limitCount);
  for (uint32_t i = 0; i < limitCount; ++i) {
    ASSERT(outs[i]);
    order[i] = i;
  }
  // A limit that is no number collapses nothing: it goes first.
  auto rank = [&](uint32_t i) { return std::isnan(costLimits[i]) ? -INF : costLimits[i]; };
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return rank(x) < rank(y); });
  Reducer reducer(grFvf, vertexCount, vertices, indexCount, indices, lockedCount, locked,
                  adjacency, boundaryWeight, seamWeight);
  reducer.Start();
  for (uint32_t i : order) {
    reducer.Run(costLimits[i], UINT64_MAX);
    reducer.Output(outs[i]);
  }
}

void MeshReduceToCount(uint32_t grFvf, uint32_t vertexCount, const void *vertices,
                       uint32_t indexCount, const uint16_t *indices, uint32_t lockedCount,
                       const uint16_t *locked, const MeshAdjacency *adjacency,
                       uint32_t targetTriangles, float boundaryWeight, float seamWeight,
                       TArray<uint16_t> *out) {
  ASSERT(out);
  uint32_t triangles = indexCount / 3;
  // A target at or above the triangle count asks for no collapse at all,
  // not for the wrapped difference.
  uint64_t steps = targetTriangles < triangles ? (triangles - targetTriangles) / 2 : 0;
  Reducer reducer(grFvf, vertexCount, vertices, indexCount, indices, lockedCount, locked,
                  adjacency, boundaryWeight, seamWeight);
  reducer.Start();
  reducer.Run(INF, steps);
  reducer.Output(out);
}
