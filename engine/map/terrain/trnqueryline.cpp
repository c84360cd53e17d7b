// Lines drawn on the ground: the polyline of the triangles the terrain
// draws under a 2D segment. And the light-map test of the zone population.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnquery_internal.h"
#include "engine/services/gridwalk.h"

using ITerrain::CBoxMap;
using ITerrain::CChunk;

namespace {

// A straight segment crosses a few hundred triangles of a chunk at most; a
// walk that takes this many steps has stopped advancing.
constexpr uint32_t LINE_MAX_STEPS = 1000;
// Near the segment's end the walk stops: less than about three units left.
constexpr float LINE_DONE_SQ = 10.0f;
constexpr float LINE_SIMPLIFY = 0.1f;
constexpr float COLLINEAR_EPSILON = 0.0001f;

TArray<TrnVertex> s_lineScratch(21);

struct LineState {
  float rect[4];  // x0, y0, x1, y1
  float pos[2];
  float rem[2];
  CTerrain *terrain;
  CChunk *chunk;
  const CBoxMap *map;
  uint32_t box;
  uint32_t triangle;
};

struct EdgeCross {
  bool meets;
  float edge[2];     // positions along the edge
  float segment[2];  // positions along the segment
};

void LineChunkLocal(const LineState &s, const float pos[2], float local[2]) {
  local[0] = std::clamp(pos[0] - s.rect[0], 0.0f, TRN_CHUNK_UNITS);
  local[1] = std::clamp(s.rect[3] - pos[1], 0.0f, TRN_CHUNK_UNITS);
}

// The leaf box holding the local point; on shared edges the higher-numbered
// box wins.
uint32_t LineFindBox(const CBoxMap *map, const float local[2]) {
  if (!map->IsSplit(0))
    return 0;
  const LodTables &tables = LodGetTables();
  uint16_t stack[4 * 8];
  uint32_t count = 0, last = 0;
  for (uint32_t child = 1; child <= 4; ++child)
    stack[count++] = (uint16_t)child;
  while (count) {
    uint32_t n = stack[--count];
    last = n;
    const LodBox &b = tables.boxes[n];
    float x0 = XY_DIST * (float)b.origin[0], y0 = XY_DIST * (float)b.origin[1];
    float side = XY_DIST * (float)b.size;
    if (!(x0 <= local[0] && local[0] <= x0 + side && y0 <= local[1] && local[1] <= y0 + side))
      continue;
    if (n >= CHUNK_SPLIT_BOXES || !map->IsSplit(n))
      return n;
    count = 0;  // the point lies in this box: its siblings need no look
    for (uint32_t child = 1; child <= 4; ++child)
      stack[count++] = (uint16_t)(4 * n + child);
  }
  // Only a point off the chunk gets here; the clamp keeps it on.
  return last;
}

// Whether canonical triangle k of box n holds the local point. The triangle
// is half of its bounding square or, when twice as wide as high (or the
// reverse), the quarter of the square its hypotenuse bounds.
bool TriangleContains(uint32_t n, uint32_t k, const float local[2]) {
  const LodTables &tables = LodGetTables();
  const LodBox &box = tables.boxes[n];
  const LodNode &node = tables.nodes[k];
  const uint8_t *apex = tables.vertexXY[node.vertex[0]];
  uint32_t lo[2] = {32, 32}, hi[2] = {0, 0};
  for (uint32_t v = 0; v < 3; ++v)
    for (uint32_t a = 0; a < 2; ++a) {
      lo[a] = std::min<uint32_t>(lo[a], tables.vertexXY[node.vertex[v]][a]);
      hi[a] = std::max<uint32_t>(hi[a], tables.vertexXY[node.vertex[v]][a]);
    }
  uint32_t w = hi[0] - lo[0], h = hi[1] - lo[1];
  uint32_t origin[2] = {lo[0], lo[1]}, side = std::max(w, h), shape;
  if (w == h) {
    bool left = apex[0] == lo[0], top = apex[1] == lo[1];
    shape = left ? (top ? 0 : 2) : (top ? 3 : 1);
  } else if (w > h) {
    // Hypotenuse level: the apex lies below it (top quarter) or above.
    if (apex[1] > lo[1]) {
      shape = 5;
    } else {
      shape = 7;
      origin[1] = hi[1] - side;
    }
  } else if (apex[0] > lo[0]) {
    shape = 4;
  } else {
    shape = 6;
    origin[0] = hi[0] - side;
  }
  float S = XY_DIST * (float)((box.size * side) >> 5);
  float u = local[0] - XY_DIST * (float)(box.origin[0] + ((box.size * origin[0]) >> 5));
  float v = local[1] - XY_DIST * (float)(box.origin[1] + ((box.size * origin[1]) >> 5));
  if (u < 0.0f || u > S || v < 0.0f || v > S)
    return false;
  switch (shape) {
    case 0:
      return u + v <= S;
    case 1:
      return u + v >= S;
    case 2:
      return u <= v;
    case 3:
      return v <= u;
    case 4:
      return u + v <= S && u <= v;
    case 5:
      return u + v <= S && v <= u;
    case 6:
      return u + v >= S && v <= u;
    case 7:
      return u + v >= S && u <= v;
  }
  return false;
}

uint32_t LineFindTriangle(const CBoxMap *map, uint32_t n, const float local[2]) {
  const LodBox &box = LodGetTables().boxes[n];
  uint16_t stack[64];
  uint32_t count = 0;
  stack[count++] = 0;
  stack[count++] = 1;
  while (count) {
    uint32_t k = stack[--count];
    if (!TriangleContains(n, k, local))
      continue;
    if (!TrnTriInternal(map, box, k))
      return k;
    if (count + 2 > 64)
      break;
    stack[count++] = (uint16_t)(2 * k + 3);
    stack[count++] = (uint16_t)(2 * k + 2);
  }
  return 0;
}

void LineLocate(const LineState &s, const float pos[2], uint32_t *box, uint32_t *triangle) {
  float local[2];
  LineChunkLocal(s, pos, local);
  *box = LineFindBox(s.map, local);
  *triangle = LineFindTriangle(s.map, *box, local);
}

// A collinear edge and segment: the stretch of each that the other covers.
EdgeCross LineEdgeOverlap(const float E[2], const float e[2], const float S[2], const float s[2]) {
  EdgeCross out = {};
  uint32_t a = e[0] != 0.0f ? 0 : 1, b = 1 - a;
  ASSERT_MSG(e[a] != 0.0f, "seg1Ray.y");
  float d = S[a] - E[a];
  if (std::fabs(d * e[b] / e[a] + E[b] - S[b]) > COLLINEAR_EPSILON)
    return out;
  out.edge[0] = d / e[a];
  out.edge[1] = (s[a] + d) / e[a];
  out.segment[0] = -d / s[a];
  out.segment[1] = (e[a] - d) / s[a];
  for (float *range : {out.edge, out.segment}) {
    if (range[0] > range[1])
      std::swap(range[0], range[1]);
    range[0] = std::clamp(range[0], 0.0f, 1.0f);
    range[1] = std::clamp(range[1], 0.0f, 1.0f);
  }
  out.meets = true;
  return out;
}

EdgeCross LineEdgeCross(const float E[2], const float e[2], const float S[2], const float s[2]) {
  float u, t;
  if (!MathIntersectLines2(E, e, S, s, &u, &t))
    return LineEdgeOverlap(E, e, S, s);
  EdgeCross out = {};
  out.meets = u >= 0.0f && u <= 1.0f && t >= 0.0f && t <= 1.0f;
  out.edge[0] = out.edge[1] = u;
  out.segment[0] = out.segment[1] = t;
  return out;
}

// One triangle of the walk: appends where the segment enters it (or its
// end, when it ends inside) and moves on into the next triangle. False when
// the walk of this chunk is over.
bool LineStep(LineState *s) {
  float p[3][3];
  for (uint32_t v = 0; v < 3; ++v) {
    uint32_t point[2];
    TrnTriPoint(LodGetTables().boxes[s->box], s->triangle, v, point);
    TrnChunkPointWorld(s->terrain, s->chunk, point[0], point[1], p[v]);
  }
  float edge[3][3];
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t a = 0; a < 3; ++a)
      edge[i][a] = p[(i + 1) % 3][a] - p[i][a];

  EdgeCross cross[3];
  int32_t entry = -1, exit = -1;
  for (int32_t i = 2; i >= 0; --i) {
    cross[i] = LineEdgeCross(p[i], edge[i], s->pos, s->rem);
    if (!cross[i].meets)
      continue;
    if (entry < 0 || cross[i].segment[0] < cross[entry].segment[0])
      entry = i;
    if (exit < 0 || cross[i].segment[1] > cross[exit].segment[1])
      exit = i;
  }

  // The segment's end on the triangle's plane.
  auto addEnd = [&]() {
    float u[3] = {edge[0][0], edge[0][1], edge[0][2]}, n[3];
    MathCross3(n, u, edge[1]);
    MathNormalize3(n);
    float x = s->pos[0] + s->rem[0], y = s->pos[1] + s->rem[1];
    float z = n[2] != 0.0f ? p[0][2] - (n[0] * (x - p[0][0]) + n[1] * (y - p[0][1])) / n[2]
                           : p[0][2];
    s_lineScratch.Add({x, y, z});
  };
  if (entry < 0) {
    addEnd();
    s->rem[0] = s->rem[1] = 0.0f;
    return false;
  }

  auto along = [&](int32_t i, float t, float out[3]) {
    for (uint32_t a = 0; a < 3; ++a)
      out[a] = p[i][a] + t * edge[i][a];
  };
  float point[3];
  along(entry, cross[entry].edge[0], point);
  s_lineScratch.Add({point[0], point[1], point[2]});
  float exitPoint[3];
  along(exit, cross[exit].edge[1], exitPoint);
  // Starting on the triangle's border (at a chunk edge), the segment
  // crosses it whole: its exit is the next triangle's entry and would
  // otherwise be lost, leaving the line off the surface.
  if (exit != entry &&
      (std::fabs(exitPoint[0] - point[0]) > LINE_SIMPLIFY ||
       std::fabs(exitPoint[1] - point[1]) > LINE_SIMPLIFY))
    s_lineScratch.Add({exitPoint[0], exitPoint[1], exitPoint[2]});

  float exitEnd = cross[exit].segment[1];
  s->pos[0] = exitPoint[0];
  s->pos[1] = exitPoint[1];
  s->rem[0] *= 1.0f - exitEnd;
  s->rem[1] *= 1.0f - exitEnd;
  // One unit on, into the next triangle.
  float len2 = s->rem[0] * s->rem[0] + s->rem[1] * s->rem[1];
  if (len2 > 0.0f) {
    float w = len2;
    MathRecipSqrt(&w);
    s->pos[0] += s->rem[0] * w;
    s->pos[1] += s->rem[1] * w;
    s->rem[0] -= s->rem[0] * w;
    s->rem[1] -= s->rem[1] * w;
  }
  if (!(s->rect[0] <= s->pos[0] && s->pos[0] <= s->rect[2] && s->rect[1] <= s->pos[1] &&
        s->pos[1] <= s->rect[3]))
    return false;
  uint32_t box, triangle;
  LineLocate(*s, s->pos, &box, &triangle);
  if (exitEnd >= 0.0f && (box != s->box || triangle != s->triangle)) {
    s->box = box;
    s->triangle = triangle;
    return true;
  }
  // Still in this triangle: the segment, which came in over the chunk's
  // border, ends here. Its end belongs to the line like any other end.
  float endX = s->pos[0] + s->rem[0], endY = s->pos[1] + s->rem[1];
  if (s->rect[0] <= endX && endX <= s->rect[2] && s->rect[1] <= endY && endY <= s->rect[3])
    addEnd();
  s->pos[0] = endX;
  s->pos[1] = endY;
  s->rem[0] = s->rem[1] = 0.0f;
  return true;
}

bool LineWalk(CTerrain *terrain, const float start[2], const float end[2]) {
  const TrnRect &rect = terrain->rect;
  GridWalk walk;
  const float grid[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  GridWalkInit(&walk, grid, terrain->chunkDimX, terrain->chunkDimY);
  if (!GridWalkStart(&walk, start, end))
    return false;
  float altitude = 0.0f;
  TrnQueryMeshAltitude(terrain, {walk.pos[0], walk.pos[1], 0.0f}, &altitude);
  s_lineScratch.Trunc(0);
  s_lineScratch.Add({walk.pos[0], walk.pos[1], altitude});

  do {
    const uint32_t coord[2] = {(uint32_t)walk.cell[0], (uint32_t)walk.cell[1]};
    CChunk *chunk = terrain->chunkMgr.Get(coord);
    if (!chunk)
      continue;
    CUpdateUpdateUntilReady(terrain, chunk, 3);
    if (!chunk->drawn)
      continue;
    LineState s;
    s.rect[0] = chunk->origin[0];
    s.rect[1] = chunk->origin[1] - TRN_CHUNK_UNITS;
    s.rect[2] = chunk->origin[0] + TRN_CHUNK_UNITS;
    s.rect[3] = chunk->origin[1];
    s.pos[0] = walk.pos[0];
    s.pos[1] = walk.pos[1];
    s.rem[0] = walk.dir[0] * walk.remaining;
    s.rem[1] = walk.dir[1] * walk.remaining;
    s.terrain = terrain;
    s.chunk = chunk;
    s.map = chunk->drawn;
    LineLocate(s, s.pos, &s.box, &s.triangle);
    // A walk that stops advancing keeps what it has and goes on with the
    // next chunk.
    for (uint32_t loop = 0; loop < LINE_MAX_STEPS; ++loop) {
      if (s.rem[0] * s.rem[0] + s.rem[1] * s.rem[1] < LINE_DONE_SQ || !LineStep(&s))
        break;
    }
  } while (GridWalkNext(&walk));
  return true;
}

void LineSimplify(const TArray<TrnVertex> &in, TArray<TrnVertex> *out) {
  uint32_t n = in.Count();
  if (n <= 2) {
    out->Append(in.Ptr(), n);
    return;
  }
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const TrnVertex &a = in[i], &b = in[i + 1];
    if (std::fabs(a.x - b.x) > LINE_SIMPLIFY || std::fabs(a.y - b.y) > LINE_SIMPLIFY ||
        std::fabs(a.z - b.z) > LINE_SIMPLIFY)
      out->Add(a);
  }
  out->Add(in[n - 1]);
}

}  // namespace

bool TrnQueryLine(CTerrain *terrain, const float start[3], const float end[3],
                  TArray<TrnVertex> *points) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  ASSERT_MSG(points, "lineVertices");
  bool ok = LineWalk(terrain, start, end);
  if (ok)
    LineSimplify(s_lineScratch, points);
  if (points->Count() < 2) {
    points->SetCount(2);
    (*points)[0] = {start[0], start[1], 0.0f};
    (*points)[1] = {end[0], end[1], 0.0f};
  }
  return ok;
}

void TrnLineScratchFree() {
  s_lineScratch.Clear();
}

bool TrnQueryFullyLit(CTerrain *terrain, const float point[2]) {
  const TrnRect &rect = terrain->rect;
  if (!(rect.x0 <= point[0] && point[0] < rect.x1 && rect.y0 <= point[1] && point[1] < rect.y1))
    return false;
  float u = (point[0] - rect.x0) / TRN_CHUNK_UNITS, v = (rect.y1 - point[1]) / TRN_CHUNK_UNITS;
  float fu = std::floor(u), fv = std::floor(v);
  const uint32_t coord[2] = {std::min((uint32_t)fu, terrain->chunkDimX - 1),
                             std::min((uint32_t)fv, terrain->chunkDimY - 1)};
  // The chunk's light map and texture level, as the texturing hands them
  // to the chunk.
  const CChunk *chunk = terrain->chunkMgr.Get(coord);
  if (!chunk || !chunk->texture)
    return false;
  int32_t level = std::max(chunk->textureLevel, 0);
  const float uv[2] = {u - fu, v - fv};
  uint32_t alpha =
      GrTextureSampleAlpha(chunk->texture, uv, level < 2 ? (uint32_t)(2 - level) : 0u);
  // The light map's alpha is the darkness (255 less the light), so ground
  // in full light reads 0.
  return alpha == 0;
}
