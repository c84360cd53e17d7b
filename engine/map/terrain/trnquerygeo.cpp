// The triangles under ground overlays, collected into geosets, and ground
// normals.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/services/space.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnquery_internal.h"

using ITerrain::CBoxMap;
using ITerrain::CChunk;

namespace {

// 16-bit indices: a geoset holds fewer than this many vertices.
constexpr uint32_t GEO_MAX_VERTICES = 16 * 1024;
// Room for 2730 16-bit ids. The box tree of a chunk, from 32 tiles down to 1, has 1 + 4 + 16 + 64
// + 256 + 1024 = 1365 nodes.
constexpr uint32_t NODE_STACK_BYTES = 5460;
constexpr uint32_t TRI_STACK_BYTES = 16376;
constexpr float POINT_NORMAL_Z = -36864.0f;  // four triangles of 96 x 96 round a point
// These two set the scale of the x and y parts: -(96 * 96) goes with 96 times a height step over
// one tile, and four times that with 192 times a step over two tiles. They are negative because
// smaller z is higher.
constexpr float TRIANGLE_NORMAL_Z = -9216.0f;

// Scratch shared by the geoset queries. Each query empties it first, and the points stay readable
// afterwards until the next one.
TArray<TrnVertex> s_triangles(21);

// The shape a collection tests nodes and triangles against.
struct GeoShape {
  // Says which fields count: the disc, with quad null, or the quadrilateral, with x, y and r zero.
  // quad points into the caller's array and is used only during the query.
  bool circle;
  float x, y, r;          // the disc
  const float (*quad)[2];  // corners clockwise, y up
};

struct GeoCollect {
  CTerrain *terrain;
  GeoShape shape;
};

void FastNormalize(float v[3]) {
  float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Written as a negation so that a NaN length is caught along with zero; the vector then stays as
  // it is.
  if (!(len2 > 0.0f))
    return;
  MathRecipSqrt(&len2);
  v[0] *= len2;
  v[1] *= len2;
  v[2] *= len2;
}

// Longer shapes stop collecting: the index list is 16-bit.
void AddTriangle(const float a[3], const float b[3], const float c[3]) {
  // The last triangle to fit brings the count from 16380 to 16383, which stays under the limit
  // that GeosetFromTriangles asserts. Later ones are dropped.
  if (s_triangles.Count() + 3 >= GEO_MAX_VERTICES)
    return;
  s_triangles.Add({a[0], a[1], a[2]});
  s_triangles.Add({b[0], b[1], b[2]});
  s_triangles.Add({c[0], c[1], c[2]});
}

// p strictly inside the quadrilateral: on the negative side of every edge.
bool InsideQuad(const float (*q)[2], float px, float py) {
  for (uint32_t i = 0; i < 4; ++i) {
    const float *a = q[i], *b = q[(i + 1) & 3];
    // The sign suits corners listed clockwise with y up. For the square (0,10), (10,10), (10,0),
    // (0,0) and the point (5,5), the first edge gives -50 < 0. A point on an edge gives equality
    // and counts as outside.
    if (!((b[0] - a[0]) * (py - a[1]) < (b[1] - a[1]) * (px - a[0])))
      return false;
  }
  return true;
}

// Segment p + t d, t in [0, 1], against the rectangle; boundaries count.
bool SegmentTouchesRect(const float p[2], const float d[2], const float rect[4]) {
  // Clips the range of t by the x extent and then the y extent. A segment from x = -96 with d =
  // 192 against 0 to 96 keeps t from 0.5 to 1; an empty range is a miss.
  float t0 = 0.0f, t1 = 1.0f;
  for (uint32_t a = 0; a < 2; ++a) {
    float lo = rect[a], hi = rect[a + 2];
    if (d[a] == 0.0f) {
      if (p[a] < lo || p[a] > hi)
        return false;
      continue;
    }
    float ta = (lo - p[a]) / d[a], tb = (hi - p[a]) / d[a];
    if (ta > tb)
      std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
    if (t0 > t1)
      return false;
  }
  return true;
}

// Whether segment a + t e meets the circle of radius r round the origin:
// both ends strictly inside, or a crossing with t in [0, 1].
bool SegmentTouchesCircle(const float a[2], const float e[2], float r) {
  float r2 = r * r;
  // A segment wholly inside never crosses the circle, so the roots below would not find it.
  if (a[0] * a[0] + a[1] * a[1] < r2 &&
      (a[0] + e[0]) * (a[0] + e[0]) + (a[1] + e[1]) * (a[1] + e[1]) < r2)
    return true;
  // Solves |a + t e| = r for t. With a = (-10, 0), e = (20, 0) and r = 5 the terms are 400, -400
  // and 75, the root of disc is 200, and t comes out as 0.75 and 0.25.
  float qa = e[0] * e[0] + e[1] * e[1];
  float qb = 2.0f * (a[0] * e[0] + a[1] * e[1]);
  float qc = a[0] * a[0] + a[1] * a[1] - r2;
  float disc = qb * qb - 4.0f * qa * qc;
  if (disc < 0.0f)
    return false;
  float s = std::sqrt(disc);
  float roots[2];
  // Without a square term the equation is linear. Giving s the sign opposite to qb makes s - qb
  // equal to -2 qb, so the root is -qc / qb. When qb is zero too, -1 stands for no crossing.
  if (qa == 0.0f) {
    if (qb > 0.0f)
      s = -s;
    roots[0] = s - qb != 0.0f ? 2.0f * qc / (s - qb) : -1.0f;
    roots[1] = -1.0f;
  } else {
    roots[0] = (-qb + s) / (2.0f * qa);
    roots[1] = (-qb - s) / (2.0f * qa);
  }
  return (roots[0] >= 0.0f && roots[0] <= 1.0f) || (roots[1] >= 0.0f && roots[1] <= 1.0f);
}

// The triangle's points relative to the disc centre.
bool TriangleTouchesDisc(const float v[3][2], float r) {
  // Three tests, each for a case the others leave: a corner in the disc, the disc's centre in the
  // triangle (a small disc within a large triangle), and an edge that cuts the disc between its
  // ends.
  float r2 = r * r;
  for (uint32_t i = 0; i < 3; ++i)
    if (v[i][0] * v[i][0] + v[i][1] * v[i][1] < r2)
      return true;
  bool centreInside = true;
  for (uint32_t i = 0; i < 3 && centreInside; ++i) {
    const float *a = v[i], *b = v[(i + 1) % 3];
    float e[2] = {b[0] - a[0], b[1] - a[1]};
    centreInside = a[0] * e[1] - a[1] * e[0] <= 0.0f;
  }
  if (centreInside)
    return true;
  for (uint32_t i = 0; i < 3; ++i) {
    const float *a = v[i], *b = v[(i + 1) % 3];
    const float e[2] = {b[0] - a[0], b[1] - a[1]};
    if (SegmentTouchesCircle(a, e, r))
      return true;
  }
  return false;
}

// The world rectangle {x0, y0, x1, y1} of a node of the chunk's box tree.
void NodeRect(const CChunk *chunk, const LodBox &box, float rect[4]) {
  rect[0] = chunk->origin[0] + XY_DIST * (float)box.origin[0];
  rect[3] = chunk->origin[1] - XY_DIST * (float)box.origin[1];
  rect[2] = rect[0] + XY_DIST * (float)box.size;
  rect[1] = rect[3] - XY_DIST * (float)box.size;
}

// Coarse for a disc: a node can meet the bounding square and still miss the disc, so MeshChunk
// tests its triangles again. Sharing only a border with the square is not enough, as the
// comparisons are strict.
bool NodeTouches(const GeoShape &shape, const float rect[4]) {
  if (shape.circle) {
    // The node square against the disc's bounding square.
    float x0 = rect[0] - shape.x, x1 = rect[2] - shape.x;
    float y0 = rect[1] - shape.y, y1 = rect[3] - shape.y;
    return std::fmax(x0, -shape.r) < std::fmin(x1, shape.r) &&
           std::fmax(y0, -shape.r) < std::fmin(y1, shape.r);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    const float *a = shape.quad[i], *b = shape.quad[(i + 1) & 3];
    const float d[2] = {b[0] - a[0], b[1] - a[1]};
    if (SegmentTouchesRect(a, d, rect))
      return true;
  }
  // No edge meets the node, so it is wholly inside or wholly outside and one corner tells which. A
  // quadrilateral within the node was caught above, because its edges lie in the rectangle.
  return InsideQuad(shape.quad, rect[2], rect[3]);
}

bool TriangleTouches(const GeoShape &shape, const float t[3][3]) {
  if (shape.circle) {
    const float v[3][2] = {{t[0][0] - shape.x, t[0][1] - shape.y},
                           {t[1][0] - shape.x, t[1][1] - shape.y},
                           {t[2][0] - shape.x, t[2][1] - shape.y}};
    return TriangleTouchesDisc(v, shape.r);
  }
  const float(*q)[2] = shape.quad;
  for (uint32_t i = 0; i < 4; ++i) {
    const float qd[2] = {q[(i + 1) & 3][0] - q[i][0], q[(i + 1) & 3][1] - q[i][1]};
    for (uint32_t k = 0; k < 3; ++k) {
      const float td[2] = {t[(k + 1) % 3][0] - t[k][0], t[(k + 1) % 3][1] - t[k][1]};
      if (MathIntersectSegments2(q[i], qd, t[k], td))
        return true;
    }
  }
  // With no edges crossing, one shape holds the other or they are apart, so one corner of each is
  // enough. The side test takes the triangle's corners as clockwise, like the quadrilateral's.
  bool firstCornerInside = true;
  for (uint32_t k = 0; k < 3 && firstCornerInside; ++k) {
    const float *a = t[k], *b = t[(k + 1) % 3];
    firstCornerInside = (b[0] - a[0]) * (q[0][1] - a[1]) < (b[1] - a[1]) * (q[0][0] - a[0]);
  }
  return firstCornerInside || InsideQuad(q, t[0][0], t[0][1]);
}

// A chunk with a triangulation: the leaf boxes under the shape, then the
// drawn triangles of each that touch it.
void MeshChunk(const GeoCollect &g, CChunk *chunk) {
  const CBoxMap *map = chunk->drawn;
  const LodTables &tables = LodGetTables();
  uint16_t *nodes = (uint16_t *)SpaceAlloc(NODE_STACK_BYTES, false);
  uint16_t *leaves = (uint16_t *)SpaceAlloc(NODE_STACK_BYTES, false);
  constexpr uint32_t NODE_ROOM = NODE_STACK_BYTES / sizeof(uint16_t);
  uint32_t nodeCount = 0, leafCount = 0;
  if (!map->IsSplit(0)) {
    leaves[leafCount++] = 0;
  } else {
    // Pushed last to first, so child 1 comes off the stack first. The order matters later on: the
    // points are hashed in the order they are collected.
    for (uint32_t child = 4; child >= 1; --child)
      nodes[nodeCount++] = (uint16_t)child;
  }
  while (nodeCount) {
    uint32_t n = nodes[--nodeCount];
    float rect[4];
    NodeRect(chunk, tables.boxes[n], rect);
    if (!NodeTouches(g.shape, rect))
      continue;
    // Ids from CHUNK_SPLIT_BOXES up are leaves without asking the map. The children of box n are
    // 4n + 1 to 4n + 4, so box 2 leads to 9 to 12.
    if (n < CHUNK_SPLIT_BOXES && map->IsSplit(n) && nodeCount + 4 <= NODE_ROOM) {
      for (uint32_t child = 4; child >= 1; --child)
        nodes[nodeCount++] = (uint16_t)(4 * n + child);
    } else if (leafCount < NODE_ROOM) {
      leaves[leafCount++] = (uint16_t)n;
    }
  }
  SpaceFree(nodes);

  uint16_t *tris = (uint16_t *)SpaceAlloc(TRI_STACK_BYTES, false);
  constexpr uint32_t TRI_ROOM = TRI_STACK_BYTES / sizeof(uint16_t);
  for (uint32_t i = 0; i < leafCount; ++i) {
    const LodBox &box = tables.boxes[leaves[i]];
    uint32_t count = 0;
    // Each box starts as two triangles, 0 and 1, and triangle k divides into 2k + 2 and 2k + 3: 0
    // into 2 and 3, 1 into 4 and 5.
    tris[count++] = 1;
    tris[count++] = 0;
    while (count) {
      uint32_t k = tris[--count];
      float t[3][3];
      for (uint32_t v = 0; v < 3; ++v) {
        uint32_t point[2];
        TrnTriPoint(box, k, v, point);
        TrnChunkPointWorld(g.terrain, chunk, point[0], point[1], t[v]);
      }
      // A miss also drops everything below this triangle in the tree.
      if (!TriangleTouches(g.shape, t))
        continue;
      if (!TrnTriInternal(map, box, k)) {
        AddTriangle(t[0], t[1], t[2]);
      } else if (count + 2 <= TRI_ROOM) {
        tris[count++] = (uint16_t)(2 * k + 3);
        tris[count++] = (uint16_t)(2 * k + 2);
      }
    }
  }
  SpaceFree(tris);
  SpaceFree(leaves);
}

// A chunk without a triangulation: its full-resolution tiles, by a walk of
// the whole box tree. The disc takes every tile its bounding square meets.
void GridChunk(const GeoCollect &g, uint32_t cx, uint32_t cy) {
  const LodTables &tables = LodGetTables();
  const TrnRect &trect = g.terrain->rect;
  const float origin[2] = {trect.x0 + TRN_CHUNK_UNITS * (float)cx,
                           trect.y1 - TRN_CHUNK_UNITS * (float)cy};
  TMapGrid<float> &heights = g.terrain->mapMgr.heights;
  uint16_t *nodes = (uint16_t *)SpaceAlloc(NODE_STACK_BYTES, false);
  uint32_t count = 0;
  for (uint32_t child = 4; child >= 1; --child)
    nodes[count++] = (uint16_t)child;
  while (count) {
    uint32_t n = nodes[--count];
    const LodBox &box = tables.boxes[n];
    float rect[4];
    rect[0] = origin[0] + XY_DIST * (float)box.origin[0];
    rect[3] = origin[1] - XY_DIST * (float)box.origin[1];
    rect[2] = rect[0] + XY_DIST * (float)box.size;
    rect[1] = rect[3] - XY_DIST * (float)box.size;
    if (!NodeTouches(g.shape, rect))
      continue;
    if (box.size > 1) {
      // Needs no room check: from 16 tiles down to 1, each of four levels replaces one entry by
      // four, so the stack peaks at 4 + 4 * 3 = 16.
      for (uint32_t child = 4; child >= 1; --child)
        nodes[count++] = (uint16_t)(4 * n + child);
      continue;
    }
    uint32_t tx = CHUNK_SIZE * cx + box.origin[0], ty = CHUNK_SIZE * cy + box.origin[1];
    const float p0[3] = {rect[0], rect[3], heights.At(tx, ty)};
    const float p1[3] = {rect[2], rect[3], heights.At(tx + 1, ty)};
    const float p2[3] = {rect[0], rect[1], heights.At(tx, ty + 1)};
    const float p3[3] = {rect[2], rect[1], heights.At(tx + 1, ty + 1)};
    // Both halves of the tile go in, cut along the same diagonal that TrnQueryNormal uses.
    AddTriangle(p0, p1, p2);
    AddTriangle(p3, p1, p2);
  }
  SpaceFree(nodes);
}

// The chunks under a world rectangle {x0, y0, x1, y1} that lie in the live
// rectangle; false when there are none.
bool WorldRectToChunks(const CTerrain *terrain, const float b[4], uint32_t chunks[4]) {
  uint32_t tiles[4];
  if (!TrnWorldRectToTiles(terrain, b, tiles, chunks))
    return false;
  const uint32_t *active = terrain->update.activeRect;
  chunks[0] = std::max(chunks[0], active[0]);
  chunks[1] = std::max(chunks[1], active[1]);
  chunks[2] = std::min(chunks[2], active[2]);
  chunks[3] = std::min(chunks[3], active[3]);
  return chunks[0] < chunks[2] && chunks[1] < chunks[3];
}

// geoset and hash are the caller's pair from the last query. changed is set even when there was no
// geoset to close.
void EmptyResult(HHandle *geoset, uint32_t *hash, uint32_t *changed) {
  *hash = 0;
  if (*geoset) {
    HandleClose(*geoset);
    *geoset = nullptr;
  }
  *changed = 1;
}

void GeosetFromTriangles(HHandle *geoset, uint32_t *hash, uint32_t *changed) {
  uint32_t n = s_triangles.Count();
  ASSERT_MSG(n, "count");
  ASSERT_MSG(n < GEO_MAX_VERTICES, "count < 16 * 1024");
  // The points are plain floats, so hashing their bytes is hashing their
  // values; the count tells apart shapes whose bytes run into each other.
  uint32_t h = HashBytes(s_triangles.Ptr(), n * (uint32_t)sizeof(TrnVertex)) ^ n;
  // An equal hash is taken to mean the same points, so the caller's geoset is kept and nothing is
  // built.
  if (h == *hash) {
    *changed = 0;
    return;
  }
  *hash = h;
  if (*geoset) {
    HandleClose(*geoset);
    *geoset = nullptr;
  }
  // The size is rounded up to an even number of entries, so 3 indices get room for 4. Triangles
  // share no points, so index i is simply i. The buffer is passed on with GR_GEOSET_TAKE_INDICES
  // and is not freed here.
  uint16_t *indices = (uint16_t *)MEM_ALLOC(MathRoundUp(n, 2) * sizeof(uint16_t), 0);
  for (uint32_t i = 0; i < n; ++i)
    indices[i] = (uint16_t)i;
  *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s_triangles.Ptr(), n, indices,
                           GR_GEOSET_TAKE_INDICES);
  *changed = 1;
}

void Collect(const GeoCollect &g, const float bounds[4], HHandle *geoset, uint32_t *hash,
             uint32_t *changed) {
  // Emptied every time: a shape off the live chunks must not reuse the
  // last shape's triangles.
  s_triangles.Trunc(0);
  uint32_t chunks[4];
  if (WorldRectToChunks(g.terrain, bounds, chunks)) {
    for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
      for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx) {
        // drawn is tested after the update call, so the choice follows the state the chunk has by
        // then. A chunk that does not exist is read from the height grid.
        const uint32_t coord[2] = {cx, cy};
        CChunk *chunk = g.terrain->chunkMgr.Get(coord);
        if (chunk)
          CUpdateUpdateUntilReady(g.terrain, chunk, 3);
        if (chunk && chunk->drawn)
          MeshChunk(g, chunk);
        else
          GridChunk(g, cx, cy);
      }
  }
  if (s_triangles.Count())
    GeosetFromTriangles(geoset, hash, changed);
  else
    EmptyResult(geoset, hash, changed);
}

// px and py are only read. The index is capped at one less than the dimension because a point on
// the right or lower border divides to the full count: with 64 tiles, 64 becomes tile 63.
void ClampToTerrain(const CTerrain *terrain, float *px, float *py, uint32_t *tx, uint32_t *ty) {
  const TrnRect &rect = terrain->rect;
  float fx = std::clamp((*px - rect.x0) / XY_DIST, 0.0f, (float)terrain->dimX);
  float fy = std::clamp((rect.y1 - *py) / XY_DIST, 0.0f, (float)terrain->dimY);
  *tx = std::min((uint32_t)fx, terrain->dimX - 1);
  *ty = std::min((uint32_t)fy, terrain->dimY - 1);
}

}  // namespace

void TrnQueryCircleGeoset(CTerrain *terrain, const TrnCircle &circle, HHandle *geoset,
                          uint32_t *hash, uint32_t *changed) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  // Negated so that a NaN radius ends here too, along with zero and negative ones.
  if (!(circle.radius > 0.0f)) {
    s_triangles.Trunc(0);
    EmptyResult(geoset, hash, changed);
    return;
  }
  const TrnRect &rect = terrain->rect;
  float r = circle.radius;
  // The bounds only pick the chunks; the disc keeps its full radius. Off the terrain they come out
  // inverted: x = -50 and r = 10 with x0 = 0 give 0 to -40, and the result is empty.
  const float bounds[4] = {std::fmax(circle.x - r, rect.x0), std::fmax(circle.y - r, rect.y0),
                           std::fmin(circle.x + r, rect.x1), std::fmin(circle.y + r, rect.y1)};
  GeoCollect g = {terrain, {true, circle.x, circle.y, r, nullptr}};
  if (!(bounds[0] <= bounds[2] && bounds[1] <= bounds[3])) {
    s_triangles.Trunc(0);
    EmptyResult(geoset, hash, changed);
    return;
  }
  Collect(g, bounds, geoset, hash, changed);
}

// The corners must run clockwise with y up, as the inside tests expect. A quadrilateral whose
// clipped bounds have no width or height gives an empty result.
void TrnQueryQuadGeoset(CTerrain *terrain, const float quad[4][2], HHandle *geoset, uint32_t *hash,
                        uint32_t *changed) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  const TrnRect &rect = terrain->rect;
  float bounds[4] = {quad[0][0], quad[0][1], quad[0][0], quad[0][1]};
  for (uint32_t i = 1; i < 4; ++i) {
    bounds[0] = std::fmin(bounds[0], quad[i][0]);
    bounds[1] = std::fmin(bounds[1], quad[i][1]);
    bounds[2] = std::fmax(bounds[2], quad[i][0]);
    bounds[3] = std::fmax(bounds[3], quad[i][1]);
  }
  bounds[0] = std::fmax(bounds[0], rect.x0);
  bounds[1] = std::fmax(bounds[1], rect.y0);
  bounds[2] = std::fmin(bounds[2], rect.x1);
  bounds[3] = std::fmin(bounds[3], rect.y1);
  if (!(bounds[2] > bounds[0] && bounds[3] > bounds[1])) {
    s_triangles.Trunc(0);
    EmptyResult(geoset, hash, changed);
    return;
  }
  GeoCollect g = {terrain, {false, 0.0f, 0.0f, 0.0f, quad}};
  Collect(g, bounds, geoset, hash, changed);
}

void TrnQueryNormal(CTerrain *terrain, const float point[2], float normal[3]) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  // The tile under the point; points off the terrain (positions come from
  // the server) take the nearest tile rather than reading past the grid.
  float px = point[0], py = point[1];
  uint32_t tx, ty;
  ClampToTerrain(terrain, &px, &py, &tx, &ty);
  const TrnRect &rect = terrain->rect;
  float left = rect.x0 + XY_DIST * (float)tx, top = rect.y1 - XY_DIST * (float)ty;
  float fx = std::fmax(px - left, 0.0f), fy = std::fmax(top - py, 0.0f);
  TMapGrid<float> &heights = terrain->mapMgr.heights;
  float h00 = heights.At(tx, ty), h10 = heights.At(tx + 1, ty);
  float h01 = heights.At(tx, ty + 1), h11 = heights.At(tx + 1, ty + 1);
  // The upper left half of the tile. Rows run against world y, so the y slope is h00 - h01. When z
  // grows by 96 from h00 to h10 on otherwise level ground, the normal is (9216, 0, -9216), about
  // (0.71, 0, -0.71) at unit length.
  if (fx + fy <= XY_DIST) {
    normal[0] = XY_DIST * (h10 - h00);
    normal[1] = XY_DIST * (h00 - h01);
  } else {
    normal[0] = XY_DIST * (h11 - h01);
    normal[1] = XY_DIST * (h10 - h11);
  }
  normal[2] = TRIANGLE_NORMAL_Z;
  FastNormalize(normal);
}

void TrnQuerySmoothNormal(CTerrain *terrain, const TrnCircle &circle, float normal[3]) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  ASSERT_MSG(circle.radius >= 0.0f, "circle.radius >= 0");
  const float centre[2] = {circle.x, circle.y};
  float r = circle.radius;
  if (r < XY_DIST) {
    TrnQueryNormal(terrain, centre, normal);
    return;
  }
  const TrnRect &rect = terrain->rect;
  float b[4] = {std::fmax(rect.x0, circle.x - r), std::fmax(rect.y0, circle.y - r),
                std::fmin(rect.x1, circle.x + r), std::fmin(rect.y1, circle.y + r)};
  // A disc off the terrain (positions come from the server) answers as at
  // the nearest tile instead of stopping the program.
  if (b[0] > b[2] || b[1] > b[3]) {
    TrnQueryNormal(terrain, centre, normal);
    return;
  }
  // With rect.x0 = 0, a centre at x = 1000 and radius 200, 800 / 96 and 1200 / 96 give columns 8
  // to 12, with 13 as the exclusive end. Points of this square outside the disc are skipped by
  // their weight.
  uint32_t x0 = MathFloorToUnsigned((b[0] - rect.x0) / XY_DIST);
  uint32_t x1 = MathCeilToUnsigned((b[2] - rect.x0) / XY_DIST);
  uint32_t y0 = MathFloorToUnsigned((rect.y1 - b[3]) / XY_DIST);
  uint32_t y1 = MathCeilToUnsigned((rect.y1 - b[1]) / XY_DIST);
  // The outermost ring of points has no neighbour on one side.
  x0 = std::max(x0, 1u);
  y0 = std::max(y0, 1u);
  x1 = std::min(x1, terrain->dimX);
  y1 = std::min(y1, terrain->dimY);
  if (x1 == terrain->dimX)
    x1 = terrain->dimX - 1;
  if (y1 == terrain->dimY)
    y1 = terrain->dimY - 1;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  if (x0 < x1 && y0 < y1) {
    TMapGrid<float> &heights = terrain->mapMgr.heights;
    float r2 = r * r;
    for (uint32_t py = y0; py < y1; ++py)
      for (uint32_t px = x0; px < x1; ++px) {
        float dx = rect.x0 + XY_DIST * (float)px - circle.x;
        float dy = rect.y1 - XY_DIST * (float)py - circle.y;
        // 1 at the centre, 0.75 at half the radius, 0 on the rim and negative outside.
        float w = 1.0f - (dx * dx + dy * dy) / r2;
        if (w < 0.0f)
          continue;
        float n[3] = {2.0f * XY_DIST * (heights.At(px + 1, py) - heights.At(px - 1, py)),
                      2.0f * XY_DIST * (heights.At(px, py - 1) - heights.At(px, py + 1)),
                      POINT_NORMAL_Z};
        // Brought to unit length before summing, so the weight alone sets a point's share and
        // steep ground does not count for more.
        FastNormalize(n);
        for (uint32_t i = 0; i < 3; ++i)
          sum[i] += w * n[i];
      }
  }
  // No interior point under the disc: the normal where it stands.
  if (!(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2] > 0.0f)) {
    TrnQueryNormal(terrain, centre, normal);
    return;
  }
  FastNormalize(sum);
  for (uint32_t i = 0; i < 3; ++i)
    normal[i] = sum[i];
}

void TrnGeoScratchFree() {
  s_triangles.Clear();
}

// Refers to the live list, so the next geoset query changes what the caller sees. The points are
// there even after a query that reported no change, since collecting comes before the hash is
// compared.
const TArray<TrnVertex> &TrnGeoScratchGet() {
  return s_triangles;
}
