// The terrain's walkable outline as walls of path map 0. The authors' tools
// compare the path maps built from this with a stored checksum, so every
// order, constant and rounding here is part of the result.
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/rtl/fifo.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/random.h"
#include "engine/map/path/pathflood.h"
#include "engine/map/path/pathflood_internal.h"
#include "engine/services/gridwalk.h"

namespace {

// Bits of a triangle's flags, copied into the outline vertices while tracing. BLOCKED and STEEP
// double as the class values 1 and 2. MARKED is set on the cells of a passage or seed, NEAR_MARK
// on cells within two of them. LOOP_END is never on a triangle: it tags the separator between
// outlines in PathFloodTerrain.
enum : uint32_t {
  FLOOD_BLOCKED = 0x1,
  FLOOD_STEEP = 0x2,
  FLOOD_FLOODED = 0x4,
  FLOOD_MARKED = 0x10,
  FLOOD_NEAR_MARK = 0x20,
  FLOOD_LOOP_END = 0x40,
};

constexpr float FLOOD_NEAR_SQ = 18496.0f;  // 136 squared
constexpr float FLOOD_DISTANCE_SUM = 300.0f;
constexpr uint32_t FLOOD_MISSES = 7;
constexpr float FLOOD_HALF_PI = 1.5707964f;

struct FloodTri {
  float angle;
  uint32_t flags;
};

struct FloodVertex {
  float x, y;
  uint32_t flags;
};

// A directed side of a flooded triangle, between grid corners, with y counted downward. tri is the
// flooded triangle and lies to the right of the direction of travel, so outer outlines run
// clockwise. kind is the direction: 0 right, 1 left, 2 up, 3 down, 4 up-right, 5 down-left; it
// picks the row of s_floodTurns.
struct FloodEdge {
  uint32_t x0, y0, x1, y1;
  uint32_t kind;
  int64_t tri;
};

// The turn tables of the outline trace, by edge kind and candidate; R is a
// grid row's triangle count.
struct FloodTurn {
  int32_t test, testR;  // test triangle offset: test + testR * R
  int32_t move, moveR;
  int32_t dx, dy;
  uint32_t next;
};

// The candidates turn about the edge's end corner (x, y), where six triangles meet, starting next
// to the edge's own triangle. The first that is not flooded fixes the next side: move leads to the
// last flooded triangle before it, dx and dy to the side's far corner. For kind 0 in triangle i, a
// dry i + 1 gives the diagonal to (x - 1, y + 1), kind 5; a flooded i + 1 and a dry i + 2 give the
// side of i + 1 down to (x, y + 1), kind 3.
const FloodTurn s_floodTurns[6][5] = {
    {{1, 0, 0, 0, -1, 1, 5}, {2, 0, 1, 0, 0, 1, 3}, {3, -1, 2, 0, 1, 0, 0},
     {2, -1, 3, -1, 1, -1, 4}, {1, -1, 2, -1, 0, -1, 2}},
    {{-1, 0, 0, 0, 1, -1, 4}, {-2, 0, -1, 0, 0, -1, 2}, {-3, 1, -2, 0, -1, 0, 1},
     {-2, 1, -3, 1, -1, 1, 5}, {-1, 1, -2, 1, 0, 1, 3}},
    {{1, -1, 0, 0, 1, 0, 0}, {0, -1, 1, -1, 1, -1, 4}, {-1, -1, 0, -1, 0, -1, 2},
     {-2, 0, -1, -1, -1, 0, 1}, {-1, 0, -2, 0, -1, 1, 5}},
    {{-1, 1, 0, 0, -1, 0, 1}, {0, 1, -1, 1, -1, 1, 5}, {1, 1, 0, 1, 0, 1, 3},
     {2, 0, 1, 1, 1, 0, 0}, {1, 0, 2, 0, 1, -1, 4}},
    {{1, 0, 0, 0, 0, 1, 3}, {2, -1, 1, 0, 1, 0, 0}, {1, -1, 2, -1, 1, -1, 4},
     {0, -1, 1, -1, 0, -1, 2}, {-1, 0, 0, -1, -1, 0, 1}},
    {{-1, 0, 0, 0, 0, -1, 2}, {-2, 1, -1, 0, -1, 0, 1}, {-1, 1, -2, 1, -1, 1, 5},
     {0, 1, -1, 1, 0, 1, 3}, {1, 0, 0, 1, 1, 0, 0}},
};

// The edges still to trace, in the order they were found; looked up by
// their grid coordinates.
class FloodEdgeTable {
public:
  void Add(const FloodEdge &e) {
    m_index[Key(e.x0, e.y0, e.x1, e.y1)] = m_edges.size();
    m_edges.push_back(e);
    m_live.push_back(true);
    ++m_count;
  }
  bool Empty() const { return !m_count; }
  // The table must not be empty. Taken edges stay in the arrays as dead entries, which m_head
  // steps over.
  FloodEdge TakeFirst() {
    while (!m_live[m_head])
      ++m_head;
    return Take(m_head);
  }
  // False when no such edge is waiting.
  bool TakeMatching(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    auto it = m_index.find(Key(x0, y0, x1, y1));
    if (it == m_index.end() || !m_live[it->second])
      return false;
    Take(it->second);
    return true;
  }
  void Clear() {
    m_edges.clear();
    m_live.clear();
    m_index.clear();
    m_head = 0;
    m_count = 0;
  }

private:
  static uint64_t Key(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    // Four 16-bit fields, so each grid coordinate has to stay below 65536; the size check in
    // PathFloodTerrain sees to that.
    return (uint64_t)x0 | (uint64_t)y0 << 16 | (uint64_t)x1 << 32 | (uint64_t)y1 << 48;
  }
  FloodEdge Take(size_t i) {
    m_live[i] = false;
    m_index.erase(Key(m_edges[i].x0, m_edges[i].y0, m_edges[i].x1, m_edges[i].y1));
    --m_count;
    return m_edges[i];
  }
  std::vector<FloodEdge> m_edges;
  std::vector<bool> m_live;
  std::unordered_map<uint64_t, size_t> m_index;
  size_t m_head = 0;
  size_t m_count = 0;
};

struct FloodGrid {
  uint32_t columns, rows;  // cells, the blocked ring included
  int64_t rowTris;         // triangles a row
  float rect[4];           // {minX, minY, maxX, maxY}
  std::vector<FloodTri> tris;

  FloodTri &At(uint32_t c, uint32_t r, uint32_t t) { return tris[r * rowTris + 2 * c + t]; }
  bool Flooded(int64_t i) const {
    return i >= 0 && i < (int64_t)tris.size() && (tris[i].flags & FLOOD_FLOODED);
  }
  // The cell holding a point, clamped into the grid; fractions in cells,
  // v growing downward.
  void Cell(float x, float y, uint32_t *c, uint32_t *r, float *fu, float *fv) const {
    // The negated test sends a NaN to the minimum, so it never reaches the integer conversion
    // below.
    x = !(x >= rect[0]) ? rect[0] : x > rect[2] ? rect[2] : x;
    y = !(y >= rect[1]) ? rect[1] : y > rect[3] ? rect[3] : y;
    float u = (x - rect[0]) / PATH_TILE_SIZE;
    float v = (rect[3] - y) / PATH_TILE_SIZE;
    float cu = std::floor(u), cv = std::floor(v);
    // A point on the grid's far edges belongs to its last cell.
    *c = cu >= (float)columns ? columns - 1 : (uint32_t)cu;
    *r = cv >= (float)rows ? rows - 1 : (uint32_t)cv;
    *fu = u - (float)*c;
    *fv = v - (float)*r;
  }
};

// Angle in radians between the triangle and level ground. The corners come in an order that makes
// the cross product's z negative, hence the minus sign. If only the second corner is raised, by 96
// on a 96-unit cell, triangle 0 has the normal (9216, 0, -9216), a cosine of 0.707 and an angle of
// about 0.785.
float FloodAngle(const float p0[3], const float p1[3], const float p2[3]) {
  float e0[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  float e1[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
  float n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2],
                e0[0] * e1[1] - e0[1] * e1[0]};
  float scale = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  MathRecipSqrt(&scale);
  double cosine = -(double)(n[2] * scale);
  // The fast reciprocal root can take a flat triangle's normal just past
  // unit length; its angle is 0, not undefined.
  if (cosine > 1.0)
    cosine = 1.0;
  else if (cosine < -1.0)
    cosine = -1.0;
  return (float)std::acos(cosine);
}

// The order of the tests matters: with flat set, a first corner at or above 0 makes the triangle
// walkable before height or slope is looked at. Otherwise three corners all above 40 block it even
// when level. The limits are exclusive, so an angle equal to steep still counts as walkable.
uint32_t FloodClass(float angle, const float *h, uint32_t flat, float blocked, float steep) {
  if (flat && h[0] >= 0.0f)
    return 0;
  if ((h[0] > 40.0f && h[1] > 40.0f && h[2] > 40.0f) || angle > blocked)
    return FLOOD_BLOCKED;
  if (angle > steep)
    return FLOOD_STEEP;
  return 0;
}

struct FloodThresholds {
  float steep, blocked, stepLimit;
};

// Radians: from version 2 on, 40 degrees is steep, 45 blocked and the step limit 10; before that
// 30, 35 and 15.
FloodThresholds FloodThresholdsFor(uint32_t paramsVersion) {
  if (paramsVersion >= 2)
    return {0.6981317f, 0.7853982f, 0.1745329f};
  return {0.5235988f, 0.6108653f, 0.2617994f};
}

// Cell (i + 1, j + 1) of the grid holds terrain quad (i, j); the column
// right of the last quad and the row below the last quad row repeat them.
void FloodClassifyInto(FloodGrid *g, uint32_t paramsVersion, uint32_t width, uint32_t height,
                       const float *heights, uint32_t flat) {
  const FloodThresholds th = FloodThresholdsFor(paramsVersion);
  auto h = [&](uint32_t i, uint32_t j) { return heights[(size_t)j * width + i]; };
  for (uint32_t j = 0; j + 1 < height; ++j) {
    for (uint32_t i = 0; i + 1 < width; ++i) {
      const float a[3] = {0.0f, 0.0f, h(i, j)};
      const float b[3] = {PATH_TILE_SIZE, 0.0f, h(i + 1, j)};
      const float c[3] = {0.0f, -PATH_TILE_SIZE, h(i, j + 1)};
      const float d[3] = {PATH_TILE_SIZE, -PATH_TILE_SIZE, h(i + 1, j + 1)};
      const float h0[3] = {a[2], b[2], c[2]};
      const float h1[3] = {b[2], d[2], c[2]};
      FloodTri &t0 = g->At(i + 1, j + 1, 0);
      FloodTri &t1 = g->At(i + 1, j + 1, 1);
      t0.angle = FloodAngle(a, b, c);
      t0.flags = FloodClass(t0.angle, h0, flat, th.blocked, th.steep);
      t1.angle = FloodAngle(b, d, c);
      t1.flags = FloodClass(t1.angle, h1, flat, th.blocked, th.steep);
    }
    g->At(width, j + 1, 0) = g->At(width - 1, j + 1, 0);
    g->At(width, j + 1, 1) = g->At(width - 1, j + 1, 1);
  }
  // Runs after the quad rows, and up to column width, so the repeated column is copied along and
  // the corner cell gets its triangles too.
  for (uint32_t c = 1; c <= width; ++c) {
    g->At(c, height, 0) = g->At(c, height - 1, 0);
    g->At(c, height, 1) = g->At(c, height - 1, 1);
  }
}

// width and height count height samples, not quads. With 3 samples across there are 2 quads in
// cells 1 and 2, their repeat in cell 3 and the ring in cells 0 and 4: 5 columns. rect starts one
// ring cell outside the terrain's corner.
void FloodInitGrid(FloodGrid *g, uint32_t width, uint32_t height, const float corner[2]) {
  g->columns = width + 2;
  g->rows = height + 2;
  g->rowTris = 2 * (int64_t)g->columns;
  g->rect[0] = corner[0] - PATH_TILE_SIZE;
  g->rect[3] = corner[1] + PATH_TILE_SIZE;
  g->rect[2] = g->rect[0] + PATH_TILE_SIZE * (float)g->columns;
  g->rect[1] = g->rect[3] - PATH_TILE_SIZE * (float)g->rows;
  g->tris.assign((size_t)g->rowTris * g->rows, FloodTri{0.0f, 0});
}

// Makes a cell walkable by overwriting its flags, which drops BLOCKED and STEEP, while the 5 x 5
// block around it only gains NEAR_MARK. It must run after classification, which would overwrite
// the marks, and before flooding, whose FLOODED bit it would erase. The angle is kept and still
// counts in the step test of neighbours.
void FloodMarkCell(FloodGrid *g, uint32_t c, uint32_t r) {
  for (int32_t dr = -2; dr <= 2; ++dr)
    for (int32_t dc = -2; dc <= 2; ++dc) {
      int64_t cc = (int64_t)c + dc, rr = (int64_t)r + dr;
      if (cc < 0 || rr < 0 || cc >= g->columns || rr >= g->rows)
        continue;
      g->At((uint32_t)cc, (uint32_t)rr, 0).flags |= FLOOD_NEAR_MARK;
      g->At((uint32_t)cc, (uint32_t)rr, 1).flags |= FLOOD_NEAR_MARK;
    }
  g->At(c, r, 0).flags = FLOOD_MARKED | FLOOD_NEAR_MARK;
  g->At(c, r, 1).flags = FLOOD_MARKED | FLOOD_NEAR_MARK;
}

// Breadth-first flood from a seed triangle, which the caller has checked is not blocked. A steep
// triangle is entered only from one whose angle differs by less than stepLimit: with a limit of
// 0.1745, one at 0.75 can be entered from 0.6 but not from level ground.
void FloodFill(FloodGrid *g, int64_t seed, float stepLimit) {
  TFifo<FloodTri> fifo;
  fifo.Push(&g->tris[seed]);
  while (fifo.Count()) {
    FloodTri *tri = fifo.Pop();
    // Several neighbours can queue the same triangle before it is first popped.
    if (tri->flags & FLOOD_FLOODED)
      continue;
    tri->flags |= FLOOD_FLOODED;
    int64_t i = tri - g->tris.data();
    // Odd indices are triangle 1, whose third neighbour is triangle 0 of the cell below; even ones
    // are triangle 0, which borders triangle 1 of the cell above. The blocked ring keeps i - 1 and
    // i + 1 from running on into another row.
    int64_t across = (i & 1) ? i + g->rowTris - 1 : i - g->rowTris + 1;
    const int64_t neighbours[3] = {i - 1, i + 1, across};
    for (int64_t n : neighbours) {
      if (n < 0 || n >= (int64_t)g->tris.size())
        continue;
      FloodTri &next = g->tris[n];
      if (next.flags & (FLOOD_BLOCKED | FLOOD_FLOODED))
        continue;
      if ((next.flags & FLOOD_STEEP) && !(std::fabs(next.angle - tri->angle) < stepLimit))
        continue;
      fifo.Push(&next);
    }
  }
}

// Only the inner cells are scanned, since the ring is never flooded. The scan order decides which
// edge each outline starts from, and so which vertices the simplifying keeps.
void FloodFindEdges(FloodGrid *g, uint32_t width, uint32_t height, FloodEdgeTable *table) {
  for (uint32_t t = 0; t < 2; ++t)
    for (uint32_t r = 1; r <= height; ++r)
      for (uint32_t c = 1; c <= width; ++c) {
        int64_t i = r * g->rowTris + 2 * c + t;
        if (!g->Flooded(i))
          continue;
        if (!t) {
          if (!g->Flooded(i + 1))
            table->Add({c + 1, r, c, r + 1, 5, i});
          if (!g->Flooded(i - 1))
            table->Add({c, r + 1, c, r, 2, i});
          if (!g->Flooded(i - g->rowTris + 1))
            table->Add({c, r, c + 1, r, 0, i});
        } else {
          if (!g->Flooded(i + 1))
            table->Add({c + 1, r, c + 1, r + 1, 3, i});
          if (!g->Flooded(i - 1))
            table->Add({c, r + 1, c + 1, r, 4, i});
          if (!g->Flooded(i + g->rowTris - 1))
            table->Add({c + 1, r + 1, c, r + 1, 1, i});
        }
      }
}

// Walks one closed outline from its first edge; false when the outline
// does not close.
bool FloodTraceLoop(FloodGrid *g, FloodEdgeTable *table, std::vector<FloodVertex> *loop) {
  const FloodEdge first = table->TakeFirst();
  FloodEdge e = first;
  auto world = [g](uint32_t gx, uint32_t gy, int64_t tri) {
    return FloodVertex{g->rect[0] + PATH_TILE_SIZE * (float)gx,
                       g->rect[3] - PATH_TILE_SIZE * (float)gy, g->tris[tri].flags};
  };
  loop->clear();
  loop->push_back(world(first.x0, first.y0, first.tri));
  // Each step leaves one edge for good, so the walk ends within the
  // table's size.
  for (;;) {
    loop->push_back(world(e.x1, e.y1, e.tri));
    const FloodTurn *turns = s_floodTurns[e.kind];
    uint32_t u = 0;
    for (; u < 5; ++u)
      if (!g->Flooded(e.tri + turns[u].test + turns[u].testR * g->rowTris))
        break;
    // The fifth candidate is the triangle across the current edge, which is dry for a real outline
    // edge, so this is reached only when the edge is not on an outline.
    if (u == 5) {
      LogMsg(2, u"Path: no adjacent edge tracing the terrain outline");
      return false;
    }
    FloodEdge next = {e.x1, e.y1, (uint32_t)((int64_t)e.x1 + turns[u].dx),
                      (uint32_t)((int64_t)e.y1 + turns[u].dy), turns[u].next,
                      e.tri + turns[u].move + turns[u].moveR * g->rowTris};
    // The first edge has already left the table, so closing has to be tested before the lookup,
    // which would report it as broken. The last point pushed then repeats the first.
    if (next.x0 == first.x0 && next.y0 == first.y0 && next.x1 == first.x1 &&
        next.y1 == first.y1)
      return true;
    if (!table->TakeMatching(next.x0, next.y0, next.x1, next.y1)) {
      LogMsg(2, u"Path: broken terrain outline");
      return false;
    }
    e = next;
  }
}

float FloodCross(const FloodVertex &a, const FloodVertex &b, const FloodVertex &c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool FloodWalkHitsMark(FloodGrid *g, const FloodVertex &a, const FloodVertex &b) {
  GridWalk walk;
  GridWalkInit(&walk, g->rect, g->columns, g->rows);
  const float from[2] = {a.x, a.y}, to[2] = {b.x, b.y};
  if (!GridWalkStart(&walk, from, to))
    return false;
  do {
    uint32_t c = (uint32_t)walk.cell[0], r = (uint32_t)walk.cell[1];
    if ((g->At(c, r, 0).flags | g->At(c, r, 1).flags) & FLOOD_MARKED)
      return true;
  } while (GridWalkNext(&walk));
  return false;
}

// Whether the vertices strictly between a and p may be dropped for the
// straight edge a-p.
bool FloodCanSkip(FloodGrid *g, const std::vector<FloodVertex> &v, size_t a, size_t p) {
  const FloodVertex &A = v[a], &P = v[p];
  float dx = P.x - A.x, dy = P.y - A.y;
  float recip = dx * dx + dy * dy;
  MathRecip(&recip);
  float sum = 0.0f;
  int walked = -1;  // the grid walk a-p, made when first needed
  for (size_t i = a + 1; i < p; ++i) {
    const FloodVertex &I = v[i];
    float ix = I.x - A.x, iy = I.y - A.y;
    // Flooded ground lies to the right, so dropping a vertex on that side would make the straight
    // edge take in dry ground. Vertices on the left may go, at the cost of trimming some flooded
    // ground.
    if (dx * iy - dy * ix < 0.0f)
      return false;
    float t = (ix * dx + iy * dy) * recip;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    float ox = I.x - (A.x + t * dx), oy = I.y - (A.y + t * dy);
    float distSq = ox * ox + oy * oy;
    if (distSq > FLOOD_NEAR_SQ)
      return false;
    sum += std::sqrt(distSq);
    if (sum > FLOOD_DISTANCE_SUM)
      return false;
    // Near a passage or seed the straight edge must not cut through a marked cell. The walk runs
    // at most once per call, and only when such a vertex turns up.
    if (I.flags & FLOOD_NEAR_MARK) {
      if (walked < 0)
        walked = FloodWalkHitsMark(g, A, P) ? 1 : 0;
      if (walked)
        return false;
    }
  }
  return true;
}

void FloodSimplify(FloodGrid *g, const std::vector<FloodVertex> &v, std::vector<FloodVertex> *out) {
  out->clear();
  out->push_back(v[0]);
  size_t last = v.size() - 1;
  for (size_t a = 0; a < last;) {
    size_t end = a + 1;
    uint32_t misses = 0;
    // Looks for the farthest vertex that can be reached directly. A failure does not end the
    // search, since a later vertex may pass again; the seventh in a row does.
    for (size_t p = a + 2; p <= last; ++p) {
      if (FloodCanSkip(g, v, a, p)) {
        end = p;
        misses = 0;
      } else if (++misses >= FLOOD_MISSES) {
        break;
      }
    }
    if (out->size() >= 2 && FloodCross((*out)[out->size() - 2], out->back(), v[end]) == 0.0f)
      out->back() = v[end];
    else
      out->push_back(v[end]);
    a = end;
  }
  // Spikes: a sharp corner is pulled onto its longer neighbour's line.
  std::vector<FloodVertex> &w = *out;
  if (w.size() > 3) {
    for (size_t i = 1; i + 1 < w.size(); ++i) {
      const FloodVertex &P = w[i - 1];
      const FloodVertex &S = i + 2 == w.size() ? w[0] : w[i + 1];
      FloodVertex &V = w[i];
      float px = P.x - V.x, py = P.y - V.y, sx = S.x - V.x, sy = S.y - V.y;
      float g2 = px * sx + py * sy;
      float pp = px * px + py * py, ss = sx * sx + sy * sy;
      float ratio = g2 * g2 / (ss * pp);
      // ratio is the squared cosine of the corner: above 0.75 means sharper than 30 degrees, above
      // 0.5 sharper than 45, which counts only next to a side of 136 or less. A zero-length side
      // gives g2 0 and is passed over.
      if (!(g2 > 0.0f &&
            (ratio > 0.75f || (ratio > 0.49999997f && (pp <= FLOOD_NEAR_SQ || ss <= FLOOD_NEAR_SQ)))))
        continue;
      float nx, ny;
      // V moves to the foot of its nearer neighbour on the line to the farther one. With V (0, 0),
      // P (100, 0) and S (50, 10), g2 is 5000 and pp 10000, so V becomes (50, 0).
      if (ss < pp) {
        nx = V.x + g2 / pp * px;
        ny = V.y + g2 / pp * py;
      } else {
        nx = V.x + g2 / ss * sx;
        ny = V.y + g2 / ss * sy;
      }
      V.x = (float)MathRoundToInt(nx);
      V.y = (float)MathRoundToInt(ny);
    }
  }
  // Rounding and the moves above can make neighbours coincide. The list still repeats its first
  // point at the end, so three points or fewer enclose no area and the outline is dropped.
  size_t kept = 1;
  for (size_t i = 1; i < w.size(); ++i)
    if (w[i].x != w[kept - 1].x || w[i].y != w[kept - 1].y)
      w[kept++] = w[i];
  w.resize(kept <= 3 ? 0 : kept);
}

void FloodAddSegment(const FloodVertex &a, const FloodVertex &b, TArray<PathSegment> *segments) {
  // The end with the larger y starts the segment, or on a tie the one with the larger x, so a wall
  // has the same form whichever way it was traced: (0, 0) to (0, 96) starts at (0, 96) with vector
  // (0, -96).
  bool aFirst = a.y > b.y || (a.y == b.y && a.x > b.x);
  const FloodVertex &s = aFirst ? a : b, &e = aFirst ? b : a;
  PathSegment seg = {};
  seg.start[0] = s.x, seg.start[1] = s.y;
  seg.end[0] = e.x, seg.end[1] = e.y;
  seg.vector[0] = (double)e.x - s.x, seg.vector[1] = (double)e.y - s.y;
  seg.map = 0;
  seg.portal = -1;
  if (seg.vector[0] || seg.vector[1])
    segments->Add(seg);
}

}  // namespace

bool PathFloodTerrain(uint32_t paramsVersion, const uint32_t dims[2], const float *heights,
                      const float corner[2], uint32_t flat, uint32_t seedCount,
                      const PathPortalPoint *seeds, uint32_t portalPointCount,
                      const PathPortalPoint *portalPoints, TArray<PathSegment> *segments) {
  const uint32_t width = dims[0], height = dims[1];
  if (width < 2 || height < 2 || width > 0x10000 - 4 || height > 0x10000 - 4 ||
      portalPointCount % 2) {
    LogMsg(2, u"Path: invalid terrain outline input (%u x %u corners, %u portal points)", width,
           height, portalPointCount);
    return false;
  }
  // Outline vertices are rounded to integers, which the rounding helper
  // takes only within +-0x1FFFFF.
  const float reach = 1.0e6f;
  if (!(std::fabs(corner[0]) < reach && std::fabs(corner[1]) < reach &&
        PATH_TILE_SIZE * (float)(width + 2) < reach && PATH_TILE_SIZE * (float)(height + 2) < reach)) {
    LogMsg(2, u"Path: terrain outside the path build's range");
    return false;
  }
  const float stepLimit = FloodThresholdsFor(paramsVersion).stepLimit;

  // 1. The grid, with a ring of cells around the terrain.
  FloodGrid g;
  FloodInitGrid(&g, width, height, corner);

  // 2. Slopes.
  FloodClassifyInto(&g, paramsVersion, width, height, heights, flat);

  // 3. Passages keep their cells walkable.
  GridWalk walk;
  GridWalkInit(&walk, g.rect, g.columns, g.rows);
  for (uint32_t i = 0; i < portalPointCount; i += 2) {
    const float from[2] = {portalPoints[i].x, portalPoints[i].y};
    const float to[2] = {portalPoints[i + 1].x, portalPoints[i + 1].y};
    if (!GridWalkStart(&walk, from, to))
      continue;
    do
      FloodMarkCell(&g, (uint32_t)walk.cell[0], (uint32_t)walk.cell[1]);
    while (GridWalkNext(&walk));
  }
  // 4. So do the seeds.
  for (uint32_t i = 0; i < seedCount; ++i) {
    uint32_t c, r;
    float fu, fv;
    g.Cell(seeds[i].x, seeds[i].y, &c, &r, &fu, &fv);
    FloodMarkCell(&g, c, r);
  }
  // 5. The ring is never walkable.
  for (uint32_t r = 0; r < g.rows; ++r)
    for (uint32_t c = 0; c < g.columns; ++c)
      if (!r || !c || r == g.rows - 1 || c == g.columns - 1)
        g.At(c, r, 0) = g.At(c, r, 1) = FloodTri{FLOOD_HALF_PI, FLOOD_BLOCKED};

  // 6. Flood, trace and emit, seed by seed.
  const uint32_t startCount = segments->Count();
  FloodEdgeTable table;
  std::vector<FloodVertex> loop, simple;
  std::vector<FloodVertex> outline;
  for (uint32_t i = 0; i < seedCount; ++i) {
    uint32_t c, r;
    float fu, fv;
    g.Cell(seeds[i].x, seeds[i].y, &c, &r, &fu, &fv);
    int64_t tri = r * g.rowTris + 2 * c + (fu + fv <= 1.0f ? 0 : 1);
    // A seed far outside the terrain is clamped into the ring, which is blocked again after the
    // marking, and floods nothing.
    if (!(g.tris[tri].flags & FLOOD_BLOCKED))
      FloodFill(&g, tri, stepLimit);
    FloodFindEdges(&g, width, height, &table);
    outline.clear();
    while (!table.Empty()) {
      if (!FloodTraceLoop(&g, &table, &loop)) {
        // The shuffle has not run yet, so cutting back to startCount leaves exactly the caller's
        // entries in their order.
        segments->Trunc(startCount);
        return false;
      }
      FloodSimplify(&g, loop, &simple);
      if (simple.size() > 3) {
        outline.insert(outline.end(), simple.begin(), simple.end());
        // Separates outlines so that the pairs below never join the end of one to the start of the
        // next; its coordinates are not used.
        outline.push_back(FloodVertex{0.0f, 0.0f, FLOOD_LOOP_END});
      }
    }
    table.Clear();
    for (size_t k = 0; k + 1 < outline.size(); ++k)
      if (!(outline[k + 1].flags & FLOOD_LOOP_END) && !(outline[k].flags & FLOOD_LOOP_END))
        FloodAddSegment(outline[k], outline[k + 1], segments);
  }

  // 7. The fixed-seed shuffle.
  PathFloodShuffle(segments);
  return true;
}

void PathFloodShuffle(TArray<PathSegment> *segments) {
  uint32_t n = segments->Count();
  CRandomLcg random;
  random.Init(0);
  // Each swap partner is drawn from the whole list, entries present before the flood included,
  // with one draw for each entry. An empty list skips the loop, so the modulo never sees 0.
  for (uint32_t i = n; i-- > 0;) {
    uint32_t j = random.Next() % n;
    PathSegment t = (*segments)[i];
    (*segments)[i] = (*segments)[j];
    (*segments)[j] = t;
  }
}

void PathFloodClassify(uint32_t paramsVersion, const uint32_t dims[2], const float *heights,
                       uint32_t flat, TArray<uint32_t> *classes, TArray<float> *angles) {
  ASSERT(dims[0] >= 2 && dims[1] >= 2);
  FloodGrid g;
  const float corner[2] = {0.0f, 0.0f};
  // The corner has no effect on the slopes, so zero will do. No marks or ring are applied here, so
  // the flags still hold the bare class, and the repeated row and column are left out of the
  // result.
  FloodInitGrid(&g, dims[0], dims[1], corner);
  FloodClassifyInto(&g, paramsVersion, dims[0], dims[1], heights, flat);
  for (uint32_t j = 0; j + 1 < dims[1]; ++j)
    for (uint32_t i = 0; i + 1 < dims[0]; ++i)
      for (uint32_t t = 0; t < 2; ++t) {
        classes->Add(g.At(i + 1, j + 1, t).flags);
        angles->Add(g.At(i + 1, j + 1, t).angle);
      }
}
