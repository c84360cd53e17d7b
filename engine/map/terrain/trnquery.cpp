/*
 * Finds the highest ground under a disc, either on the full-resolution grid or on the triangles a
 * chunk currently draws. Both queries raise the radius to at least 1, turn the disc's bounding
 * square into tile and chunk ranges, walk those chunks and let FinishAltitude apply the floor.
 * Both paths end in TrnAltTriangle, which takes points relative to the disc centre, so the circle
 * always lies round the origin. Smaller z is higher ground: the running altitude starts at
 * INFINITY and the triangle and box tests only ever lower it.
 */
#include "engine/map/terrain/trnquery.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"
#include "engine/map/terrain/trnquery_internal.h"

using ITerrain::CBoxMap;
using ITerrain::CChunk;

namespace {

// Room for the walks of one chunk: the box tree visits at most its 1,365
// boxes, the bintree of a leaf box descends at most two nodes a level.
constexpr uint32_t BOX_STACK = LOD_BOXES;
// A step pops one node and pushes two, so the stack grows by at most one a level from the two
// roots.
constexpr uint32_t TRI_STACK = 64;

void Sub(float out[3], const float a[3], const float b[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

void Cross(float out[3], const float u[3], const float v[3]) {
  out[0] = u[1] * v[2] - u[2] * v[1];
  out[1] = u[2] * v[0] - u[0] * v[2];
  out[2] = u[0] * v[1] - u[1] * v[0];
}

// (C - B) x (A - B): upwards (negative z) for the tiles' triangles.
void TriangleCross(float out[3], const float a[3], const float b[3], const float c[3]) {
  float u[3], v[3];
  Sub(u, c, b);
  Sub(v, a, b);
  Cross(out, u, v);
}

// A zero vector, such as the normal of a degenerate triangle, stays zero instead of being scaled
// by an infinite factor.
void FastNormalize(float v[3]) {
  float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(len2 > 0.0f))
    return;
  MathRecipSqrt(&len2);
  v[0] *= len2;
  v[1] *= len2;
  v[2] *= len2;
}

// Strict, so a point exactly on the circle counts as outside.
bool InsideDisc(float x, float y, float r) {
  return x * x + y * y < r * r;
}

// z of (q - p) x (o - p): above 0 when o lies outside edge p->q.
float EdgeSide(const float p[3], const float q[3], float ox, float oy) {
  return (q[0] - p[0]) * (oy - p[1]) - (q[1] - p[1]) * (ox - p[0]);
}

// Relies on clockwise corners, x right and y up; the other winding would reject interior points.
// Points on an edge count as inside. For (0, 0), (96, 0), (0, -96) and the point (10, -10) the
// sides are -960, -7,296 and -960.
bool PointInTriangle(const float a[3], const float b[3], const float c[3], float x, float y) {
  return EdgeSide(a, b, x, y) <= 0.0f && EdgeSide(b, c, x, y) <= 0.0f &&
         EdgeSide(c, a, x, y) <= 0.0f;
}

// Lowers best to the heights where edge p->q crosses the circle, or to its
// ends when it lies wholly inside; true when it touches the circle.
bool AltEdge(const float p[3], const float q[3], float r, float *best) {
  if (InsideDisc(p[0], p[1], r) && InsideDisc(q[0], q[1], r)) {
    *best = std::fmin(*best, std::fmin(p[2], q[2]));
    return true;
  }
  float e[3];
  Sub(e, q, p);
  // Solves |p + t * e| = r for t in the plane. With r = 48, p = (0, 0) and q = (96, 0), a = 9,216,
  // b = 0 and c = -2,304, so the roots are 0.5 and -0.5 and only the first lies on the edge.
  float a = e[0] * e[0] + e[1] * e[1];
  float b = 2.0f * (p[0] * e[0] + p[1] * e[1]);
  float c = p[0] * p[0] + p[1] * p[1] - r * r;
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f)
    return false;
  float s = std::sqrt(disc);
  float roots[2];
  // An edge without horizontal extent has b = 0 and disc = 0 as well. Both roots then become -1,
  // outside 0 to 1, and nothing is divided by zero.
  if (a == 0.0f) {
    if (b > 0.0f)
      s = -s;
    roots[0] = s - b != 0.0f ? 2.0f * c / (s - b) : -1.0f;
    roots[1] = -1.0f;
  } else {
    roots[0] = (-b + s) / (2.0f * a);
    roots[1] = (-b - s) / (2.0f * a);
  }
  bool touched = false;
  for (float t : roots) {
    if (t >= 0.0f && t <= 1.0f) {
      *best = std::fmin(*best, p[2] + t * e[2]);
      touched = true;
    }
  }
  return touched;
}

// The point of the circle where the triangle's plane stands highest, and
// the plane's z there; false for a level plane (z is A.z everywhere).
bool PlaneLowestPoint(const float a[3], const float b[3], const float c[3], float r, float *qx,
                      float *qy, float *qz) {
  float n[3];
  TriangleCross(n, a, b, c);
  float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0.0f) || n[2] == 0.0f)
    return false;
  for (float &v : n)
    v /= len;
  // A level plane has no steepest direction, and horiz below would be a zero divisor.
  if (n[0] == 0.0f && n[1] == 0.0f)
    return false;
  float d = -(n[0] * a[0] + n[1] * a[1] + n[2] * a[2]);
  float horiz = std::sqrt(n[0] * n[0] + n[1] * n[1]);
  float best = INFINITY;
  // On a circle a sloping plane has its extremes along the horizontal part of its normal, one on
  // each side, and comparing z picks the higher ground. For the normal (0.6, 0, -0.8) through the
  // origin and r = 4, x = 4 gives z = 3 and x = -4 gives z = -3, so (-4, 0) wins.
  for (float sign : {1.0f, -1.0f}) {
    float x = sign * r * n[0] / horiz, y = sign * r * n[1] / horiz;
    float z = -(n[0] * x + n[1] * y + d) / n[2];
    if (z < best) {
      best = z;
      *qx = x;
      *qy = y;
    }
  }
  *qz = best;
  return true;
}

float Height(CTerrain *terrain, uint32_t x, uint32_t y) {
  return terrain->mapMgr.heights.At(x, y);
}

// The tiles of the rectangle inside chunk (cx, cy), each as two triangles.
int32_t AltGridChunk(CTerrain *terrain, const TrnCircle &circle, const uint32_t tiles[4],
                     uint32_t cx, uint32_t cy, uint32_t want, float *altitude, float normal[3]) {
  // The tile ends are exclusive, so tx + 1 and ty + 1 reach at most the extra corner column and
  // row that the height grid keeps.
  uint32_t x0 = std::max(tiles[0], 32 * cx), x1 = std::min(tiles[2], 32 * cx + 32);
  uint32_t y0 = std::max(tiles[1], 32 * cy), y1 = std::min(tiles[3], 32 * cy + 32);
  const TrnRect &rect = terrain->rect;
  bool hit = false;
  for (uint32_t ty = y0; ty < y1; ++ty) {
    for (uint32_t tx = x0; tx < x1; ++tx) {
      float px = rect.x0 + XY_DIST * (float)tx - circle.x;
      float py = rect.y1 - XY_DIST * (float)ty - circle.y;
      const float p0[3] = {px, py, Height(terrain, tx, ty)};
      const float p1[3] = {px + XY_DIST, py, Height(terrain, tx + 1, ty)};
      const float p2[3] = {px, py - XY_DIST, Height(terrain, tx, ty + 1)};
      const float p3[3] = {px + XY_DIST, py - XY_DIST, Height(terrain, tx + 1, ty + 1)};
      hit |= TrnAltTriangle(p0, p1, p2, circle.radius, want, altitude, normal);
      // Both triangles run clockwise and share the diagonal p1-p2. PointInTriangle needs that
      // winding, and it makes the normals point up.
      hit |= TrnAltTriangle(p1, p3, p2, circle.radius, want, altitude, normal);
    }
  }
  return hit ? 1 : 0;
}

// A grid point of the chunk relative to the disc centre.
void MeshPoint(CTerrain *terrain, const CChunk *chunk, const TrnCircle &circle, uint32_t px,
               uint32_t py, float out[3]) {
  out[0] = chunk->origin[0] + XY_DIST * (float)px - circle.x;
  out[1] = chunk->origin[1] - XY_DIST * (float)py - circle.y;
  out[2] = Height(terrain, 32 * chunk->x + px, 32 * chunk->y + py);
}

// What the box walk does next: drop the box, look closer at it, or take it as settled without
// visiting its triangles.
enum NodeTest { NODE_MISS, NODE_OVERLAP, NODE_INSIDE };

NodeTest AltMeshNode(CTerrain *terrain, const CChunk *chunk, const TrnCircle &circle,
                     uint32_t box, float *altitude) {
  const LodBox &b = LodGetTables().boxes[box];
  float x0 = chunk->origin[0] + XY_DIST * (float)b.origin[0] - circle.x;
  float y0 = chunk->origin[1] - XY_DIST * (float)b.origin[1] - circle.y;
  float x1 = x0 + XY_DIST * (float)b.size, y1 = y0 - XY_DIST * (float)b.size;
  float r = circle.radius;
  uint32_t inside = InsideDisc(x0, y0, r) + InsideDisc(x1, y0, r) + InsideDisc(x0, y1, r) +
                    InsideDisc(x1, y1, r);
  // A disc is convex, so four corners inside put the whole box inside. A larger box can then
  // answer with the height of its stored peak vertex, while a single tile simply compares its four
  // corners.
  if (inside == 4) {
    if (b.size > 1) {
      if (chunk->m_peakField && box < CHUNK_SPLIT_BOXES) {
        const uint8_t *xy = LodGetTables().vertexXY[chunk->m_peakField[box]];
        float peak[3];
        MeshPoint(terrain, chunk, circle, xy[0], xy[1], peak);
        *altitude = std::fmin(*altitude, peak[2]);
      }
    } else {
      float corner[3];
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          MeshPoint(terrain, chunk, circle, b.origin[0] + dx, b.origin[1] + dy, corner);
          *altitude = std::fmin(*altitude, corner[2]);
        }
    }
    return NODE_INSIDE;
  }
  if (inside)
    return NODE_OVERLAP;
  // Tests the box against the disc's bounding square, so it may report an overlap where there is
  // none: with r = 100 a box whose nearest corner is (80, 80) lies 113 away yet passes. That costs
  // only time, as the triangle tests decide later.
  return std::fmax(x0, -r) < std::fmin(x1, r) && std::fmax(y1, -r) < std::fmin(y0, r)
             ? NODE_OVERLAP
             : NODE_MISS;
}

int32_t AltMeshChunk(CTerrain *terrain, const TrnCircle &circle, const uint32_t tiles[4],
                     uint32_t cx, uint32_t cy, float *altitude) {
  const uint32_t coord[2] = {cx, cy};
  CChunk *chunk = terrain->chunkMgr.Get(coord);
  if (!chunk)
    return AltGridChunk(terrain, circle, tiles, cx, cy, TRN_ALT_WANT_ALTITUDE, altitude, nullptr);
  // Must come before drawn is read, since the update may change the chunk's triangulation. If
  // there is still none, the grid answers.
  CUpdateUpdateUntilReady(terrain, chunk, 3);
  const CBoxMap *map = chunk->drawn;
  if (!map)
    return AltGridChunk(terrain, circle, tiles, cx, cy, TRN_ALT_WANT_ALTITUDE, altitude, nullptr);
  const LodTables &tables = LodGetTables();
  int32_t result = 0;

  uint16_t nodes[BOX_STACK], leaves[BOX_STACK];
  uint32_t nodeCount = 0, leafCount = 0;
  if (!map->IsSplit(0)) {
    leaves[leafCount++] = 0;
  } else {
    // Pushed in reverse so that the children are popped in the order 1 to 4. The children of box b
    // are 4 * b + 1 to 4 * b + 4, for example 5 to 8 for box 1.
    for (uint32_t child = 4; child >= 1; --child)
      nodes[nodeCount++] = (uint16_t)child;
  }
  while (nodeCount) {
    uint32_t box = nodes[--nodeCount];
    switch (AltMeshNode(terrain, chunk, circle, box, altitude)) {
      case NODE_INSIDE:
        // The peak stands for the whole box: it is ground under the disc.
        result = 1;
        break;
      case NODE_OVERLAP:
        // A split box hands over to its children; an unsplit one is drawn as it stands, and its
        // triangles are tested in the second pass.
        if (box < CHUNK_SPLIT_BOXES && map->IsSplit(box) && nodeCount + 4 <= BOX_STACK) {
          for (uint32_t child = 4; child >= 1; --child)
            nodes[nodeCount++] = (uint16_t)(4 * box + child);
        } else if (leafCount < BOX_STACK) {
          leaves[leafCount++] = (uint16_t)box;
        }
        break;
      case NODE_MISS:
        break;
    }
  }

  for (uint32_t i = 0; i < leafCount; ++i) {
    const LodBox &box = tables.boxes[leaves[i]];
    // Table vertices are laid out for a box of 32 tiles and scaled down by the shift. A box of 8
    // tiles has shift 2, so table coordinate 16 lands 4 points from the box's origin.
    uint32_t shift = 5 - MathHighBitPos(box.size);
    uint16_t tris[TRI_STACK];
    uint32_t triCount = 0;
    tris[triCount++] = 1;
    tris[triCount++] = 0;
    while (triCount) {
      uint32_t k = tris[--triCount];
      bool internal = TrnTriInternal(map, box, k);
      float p[3][3];
      for (uint32_t v = 0; v < 3; ++v) {
        const uint8_t *xy = tables.vertexXY[tables.nodes[k].vertex[v]];
        MeshPoint(terrain, chunk, circle, box.origin[0] + (xy[0] >> shift),
                  box.origin[1] + (xy[1] >> shift), p[v]);
      }
      // An internal triangle is not drawn, so its heights must not count. It is tested for overlap
      // only, and a miss prunes everything below it.
      uint32_t want = internal ? 0 : TRN_ALT_WANT_ALTITUDE;
      if (!TrnAltTriangle(p[0], p[1], p[2], circle.radius, want, altitude, nullptr))
        continue;
      // The children of node k are 2 * k + 2 and 2 * k + 3, so root 0 leads to 2 and 3 and root 1
      // to 4 and 5.
      if (internal && triCount + 2 <= TRI_STACK) {
        tris[triCount++] = (uint16_t)(2 * k + 3);
        tris[triCount++] = (uint16_t)(2 * k + 2);
      } else if (!internal) {
        result = 1;
      }
    }
  }
  return result;
}

// The floor of flag bit 0 and the answer off the terrain.
int32_t FinishAltitude(const CTerrain *terrain, int32_t result, float *altitude,
                       float normal[3]) {
  // Positive z lies below the floor. INFINITY also passes this test, so on a terrain with a floor
  // a query that met no triangle answers altitude 0 and returns 1.
  if (*altitude > 0.0f && (terrain->flags & TRN_FLAG_FLOOR)) {
    *altitude = 0.0f;
    if (normal) {
      normal[0] = normal[1] = 0.0f;
      normal[2] = -1.0f;
    }
    return 1;
  }
  // Keeps the INFINITY start value from reaching the caller.
  if (!result)
    *altitude = 0.0f;
  return result;
}

}  // namespace

bool TrnWorldRectToTiles(const CTerrain *terrain, const float b[4], uint32_t tiles[4],
                         uint32_t chunks[4]) {
  const TrnRect &rect = terrain->rect;
  // Clipped before conversion: a shape far off the terrain is no fault.
  float bx0 = std::fmax(rect.x0, b[0]), bx1 = std::fmin(rect.x1, b[2]);
  float by0 = std::fmax(rect.y0, b[1]), by1 = std::fmin(rect.y1, b[3]);
  // Strict comparisons also turn away a rectangle that merely touches the terrain's edge or has no
  // width or height.
  if (!(bx0 < bx1 && by0 < by1))
    return false;
  // Rows count down from the top edge, so the first row comes from by1 and the last from by0.
  // Starts round down and ends round up, so tiles partly covered are included.
  tiles[0] = MathFloorToUnsigned((bx0 - rect.x0) / XY_DIST);
  tiles[1] = MathFloorToUnsigned((rect.y1 - by1) / XY_DIST);
  tiles[2] = MathCeilToUnsigned((bx1 - rect.x0) / XY_DIST);
  tiles[3] = MathCeilToUnsigned((rect.y1 - by0) / XY_DIST);
  // The ends round up to stay exclusive. A span from 3,000 to 3,100 units covers tiles 31 to 33
  // and so chunks 0 to (33 + 31) >> 5 = 2.
  chunks[0] = tiles[0] >> 5;
  chunks[1] = tiles[1] >> 5;
  chunks[2] = (tiles[2] + 31) >> 5;
  chunks[3] = (tiles[3] + 31) >> 5;
  return true;
}

bool TrnCircleTileRect(const CTerrain *terrain, const TrnCircle &circle, uint32_t tiles[4],
                       uint32_t chunks[4]) {
  // A zero radius would give an empty square and never a tile. The altitude queries raise the
  // radius before they call this.
  ASSERT_MSG(circle.radius != 0.0f, "circle.radius");
  float r = circle.radius;
  const float box[4] = {circle.x - r, circle.y - r, circle.x + r, circle.y + r};
  return TrnWorldRectToTiles(terrain, box, tiles, chunks);
}

bool TrnAltTriangle(const float a[3], const float b[3], const float c[3], float radius,
                    uint32_t want, float *altitude, float normal[3]) {
  float best = INFINITY;
  bool touched = AltEdge(a, b, radius, &best);
  touched |= AltEdge(b, c, radius, &best);
  touched |= AltEdge(c, a, radius, &best);
  if (!touched) {
    // An edge with one end inside the disc has to cross the circle, so only rounding of the roots
    // can lead here.
    if (InsideDisc(a[0], a[1], radius) || InsideDisc(b[0], b[1], radius) ||
        InsideDisc(c[0], c[1], radius)) {
      if (want & TRN_ALT_WANT_ALTITUDE)
        *altitude = std::fmin(*altitude, std::fmin(a[2], std::fmin(b[2], c[2])));
      if (want & TRN_ALT_WANT_NORMAL) {
        float n[3];
        TriangleCross(n, a, b, c);
        FastNormalize(n);
        for (uint32_t i = 0; i < 3; ++i)
          normal[i] += n[i];
      }
      return true;
    }
    // With no edge touched and no corner inside, either the triangle holds the whole disc or the
    // two are apart, and the disc's centre tells which.
    if (!PointInTriangle(a, b, c, 0.0f, 0.0f))
      return false;
  }
  if (want & TRN_ALT_WANT_ALTITUDE) {
    *altitude = std::fmin(*altitude, best);
    float qx = 0.0f, qy = 0.0f, qz = 0.0f;
    // On a sloping plane the best point of the circle counts only where the triangle covers it. If
    // no edge was touched the whole disc lies within the triangle, so no test is needed.
    if (!PlaneLowestPoint(a, b, c, radius, &qx, &qy, &qz))
      *altitude = std::fmin(*altitude, a[2]);
    else if (!touched || PointInTriangle(a, b, c, qx, qy))
      *altitude = std::fmin(*altitude, qz);
  }
  // Unit normals are added, so each triangle touched weighs the same however little of it the disc
  // covers.
  if (want & TRN_ALT_WANT_NORMAL) {
    float n[3];
    TriangleCross(n, a, b, c);
    FastNormalize(n);
    for (uint32_t i = 0; i < 3; ++i)
      normal[i] += n[i];
  }
  return true;
}

int32_t TrnQueryAltitude(CTerrain *terrain, const TrnCircle &circle, float *altitude,
                         float normal[3]) {
  ASSERT_MSG(terrain, "terrain");
  ASSERT_MSG(circle.radius >= 0.0f, "circle.radius >= 0");
  TrnCircle disc = {circle.x, circle.y, std::fmax(circle.radius, 1.0f)};
  uint32_t tiles[4], chunks[4];
  if (!TrnCircleTileRect(terrain, disc, tiles, chunks)) {
    if (altitude)
      *altitude = 0.0f;
    return 0;
  }
  // AltGridChunk always gets valid pointers to locals, and these bits alone decide which of them
  // it fills.
  uint32_t want = (altitude ? TRN_ALT_WANT_ALTITUDE : 0) | (normal ? TRN_ALT_WANT_NORMAL : 0);
  float alt = INFINITY;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int32_t result = 0;
  for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
    for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx)
      result |= AltGridChunk(terrain, disc, tiles, cx, cy, want, &alt, sum);
  if (normal) {
    if (result)
      FastNormalize(sum);
    else
      sum[0] = sum[1] = sum[2] = 0.0f;
    for (uint32_t i = 0; i < 3; ++i)
      normal[i] = sum[i];
  }
  // Without an altitude wanted, alt is still INFINITY, and FinishAltitude would take that for
  // ground below the floor and replace the normal.
  if (!altitude)
    return result;
  // Comes after the normal is stored, because the floor overwrites it with straight up, (0, 0,
  // -1).
  result = FinishAltitude(terrain, result, &alt, normal);
  *altitude = alt;
  return result;
}

// Unlike in TrnQueryAltitude, altitude is required here and is written on each path.
int32_t TrnQueryMeshAltitude(CTerrain *terrain, const TrnCircle &circle, float *altitude) {
  ASSERT_MSG(terrain, "terrainPtr");
  ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
  ASSERT_MSG(circle.radius >= 0.0f, "circle.radius >= 0");
  TrnCircle disc = {circle.x, circle.y, std::fmax(circle.radius, 1.0f)};
  uint32_t tiles[4], chunks[4];
  if (!TrnCircleTileRect(terrain, disc, tiles, chunks)) {
    *altitude = 0.0f;
    return 0;
  }
  // Shared by all chunks of the walk, whether they answer from their drawn triangles or from the
  // grid, so the highest ground wins across both kinds.
  float alt = INFINITY;
  int32_t result = 0;
  for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
    for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx)
      result |= AltMeshChunk(terrain, disc, tiles, cx, cy, &alt);
  result = FinishAltitude(terrain, result, &alt, nullptr);
  *altitude = alt;
  return result;
}
