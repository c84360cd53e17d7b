// Rays and segments against the terrain's tiles, and the coordinate
// conversions the map asks for.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnquery_internal.h"
#include "engine/services/gridwalk.h"

namespace {

// Casts rays and segments against the height tiles, and turns world coordinates into vertex
// indices. A ray becomes a segment of capped length; the segment is then walked chunk by chunk,
// and inside a chunk tile by tile, with two triangles tested per tile. Hits travel back as
// fractions of the whole segment, so tile and floor results compare directly. Up is negative z,
// and vertex rows count down from the rect's y1.
constexpr float TRN_RAY_MAX = 40000.0f;

// Dot(n, p) + d is the signed distance of p, positive on the side n faces.
struct Plane {
  float n[3];
  float d;
};

// Through (a, b, c) with the unit normal (c - b) x (a - b): upwards for the
// tiles' triangles.
Plane PlaneFromPoints(const float a[3], const float b[3], const float c[3]) {
  // A tile's corners always span an area in x and y, so len is not zero. For p0, p1, p2 of a level
  // tile 96 wide, u = (-96, -96, 0) and v = (-96, 0, 0) give z = -9216, hence n = (0, 0, -1).
  float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  float v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  Plane p;
  p.n[0] = u[1] * v[2] - u[2] * v[1];
  p.n[1] = u[2] * v[0] - u[0] * v[2];
  p.n[2] = u[0] * v[1] - u[1] * v[0];
  float len = std::sqrt(p.n[0] * p.n[0] + p.n[1] * p.n[1] + p.n[2] * p.n[2]);
  for (float &x : p.n)
    x /= len;
  p.d = -(p.n[0] * a[0] + p.n[1] * a[1] + p.n[2] * a[2]);
  return p;
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Planes are hit only from the side they face, beyond the fraction m.
bool SegmentPlaneHit(const Plane &plane, const float a[3], const float b[3], const float dir[3],
                     float m, float *t) {
  if (Dot(dir, plane.n) > 0.0f)
    return false;
  float da = Dot(plane.n, a) + plane.d, db = Dot(plane.n, b) + plane.d;
  if (!((da <= 0.0f || db <= 0.0f) && (da >= 0.0f || db >= 0.0f)))
    return false;
  // Distances 30 and -10 give 30 / 40 = 0.75. Equal distances can only both be 0 here, a segment
  // lying in the plane; with m at 0 that is a miss, as is a start exactly on the plane.
  float hit = da == db ? 0.0f : da / (da - db);
  // Negated so that a NaN fraction is a miss too.
  if (!(hit > m))
    return false;
  *t = hit;
  return true;
}

bool Overlaps(float a, float b, float lo, float hi) {
  return std::fmin(a, b) <= hi && std::fmax(a, b) >= lo;
}

// The box test rejects cheaply before any tile is read. The first tile with a hit ends the search,
// so getting the nearest hit relies on the walk running from a towards b.
bool SegmentChunk(CTerrain *terrain, uint32_t cx, uint32_t cy, const float a[3],
                  const float b[3], const float d[3], const float dir[3], float m, float *t) {
  TrnBox box = TrnGetChunkBox(&terrain->mapMgr, terrain->rect, cx, cy);
  if (!Overlaps(a[0], b[0], box.x0, box.x1) || !Overlaps(a[1], b[1], box.y0, box.y1) ||
      !Overlaps(a[2], b[2], box.z0, box.z1))
    return false;
  GridWalk walk;
  const float grid[4] = {box.x0, box.y0, box.x1, box.y1};
  GridWalkInit(&walk, grid, CHUNK_SIZE, CHUNK_SIZE);
  if (!GridWalkStart(&walk, a, b))
    return false;
  TMapGrid<float> &heights = terrain->mapMgr.heights;
  do {
    uint32_t tx = CHUNK_SIZE * cx + (uint32_t)walk.cell[0];
    uint32_t ty = CHUNK_SIZE * cy + (uint32_t)walk.cell[1];
    float cell[4];
    GridWalkGetCellRect(&walk, cell);
    // Height row ty is the tile's top edge, cell[3], and row ty + 1 its bottom edge, cell[1].
    const float p0[3] = {cell[0], cell[3], heights.At(tx, ty)};
    const float p1[3] = {cell[2], cell[3], heights.At(tx + 1, ty)};
    const float p2[3] = {cell[0], cell[1], heights.At(tx, ty + 1)};
    const float p3[3] = {cell[2], cell[1], heights.At(tx + 1, ty + 1)};
    // Both triangles are tried: a segment can meet B nearer than A.
    bool hit = false;
    float best = INFINITY, s;
    if (SegmentPlaneHit(PlaneFromPoints(p0, p1, p2), a, b, dir, m, &s)) {
      float hx = a[0] + s * d[0], hy = a[1] + s * d[1];
      // The plane is endless, so the hit must also lie in the top-left half. In a tile from 0 to
      // 96, (30, 80) gives 30 + 16 = 46 and is inside; (70, 20) gives 70 + 76 = 146 and is left to
      // the other triangle.
      if (cell[0] <= hx && hy <= cell[3] && (hx - cell[0]) + (cell[3] - hy) <= XY_DIST) {
        best = s;
        hit = true;
      }
    }
    if (SegmentPlaneHit(PlaneFromPoints(p1, p3, p2), a, b, dir, m, &s) && s < best) {
      float hx = a[0] + s * d[0], hy = a[1] + s * d[1];
      // Points on the diagonal pass both tests, so no gap opens between the halves.
      if (hx <= cell[2] && hy >= cell[1] && hy - cell[1] <= hx - cell[0]) {
        best = s;
        hit = true;
      }
    }
    if (hit) {
      *t = best;
      return true;
    }
  } while (GridWalkNext(&walk));
  return false;
}

// The fraction means something only when true is returned.
bool SegmentHit(CTerrain *terrain, const float a[3], const float b[3], float m, float *fraction) {
  const TrnRect &rect = terrain->rect;
  GridWalk walk;
  const float grid[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  GridWalkInit(&walk, grid, terrain->chunkDimX, terrain->chunkDimY);
  if (!GridWalkStart(&walk, a, b))
    return false;
  float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float dir[3] = {d[0], d[1], d[2]};
  MathNormalize3(dir);
  bool floorCounts = false;
  float floorT = 0.0f;
  if (terrain->flags & TRN_FLAG_FLOOR) {
    const Plane floor = {{0.0f, 0.0f, -1.0f}, 0.0f};
    // The floor is z = 0, met only from above. Its hit is held back until the chunks are walked,
    // because the ground may be nearer.
    if (SegmentPlaneHit(floor, a, b, dir, m, &floorT)) {
      float hx = a[0] + floorT * d[0], hy = a[1] + floorT * d[1];
      floorCounts = rect.x0 <= hx && hx < rect.x1 && rect.y0 <= hy && hy < rect.y1;
    }
  }
  do {
    float t;
    if (SegmentChunk(terrain, (uint32_t)walk.cell[0], (uint32_t)walk.cell[1], a, b, d, dir, m,
                     &t)) {
      *fraction = floorCounts ? std::fmin(t, floorT) : t;
      return true;
    }
  } while (GridWalkNext(&walk));
  if (floorCounts) {
    *fraction = floorT;
    return true;
  }
  *fraction = 0.0f;
  return false;
}

}  // namespace

// distance is the limit on entry and the hit on return, in multiples of direction's length; a miss
// leaves it alone. A limit of 50000 is cut to 40000, so t = 0.25 returns 10000.
bool TrnQueryRayIntersect(CTerrain *terrain, const float origin[3], const float direction[3],
                          float *distance) {
  ASSERT_MSG(terrain, "terrain");
  float length = std::fmin(*distance, TRN_RAY_MAX);
  const float end[3] = {origin[0] + direction[0] * length, origin[1] + direction[1] * length,
                        origin[2] + direction[2] * length};
  float t = 0.0f;
  if (!SegmentHit(terrain, origin, end, 0.0f, &t))
    return false;
  *distance = t * length;
  return true;
}

bool TrnQuerySegmentIntersect(CTerrain *terrain, const float a[3], const float b[3],
                              float *fraction) {
  ASSERT_MSG(terrain, "terrain");
  return SegmentHit(terrain, a, b, 0.0f, fraction);
}

void TrnGetElementDims(float size[2], uint32_t element) {
  switch (element) {
    case TRN_ELEMENT_CHUNK:
      size[0] = size[1] = TRN_CHUNK_UNITS;
      break;
    case TRN_ELEMENT_TILE:
      size[0] = size[1] = XY_DIST;
      break;
    DEFAULT_FATAL(element);
  }
}

void TrnGetGridRect(uint32_t rect[4], const CTerrain *terrain) {
  rect[0] = rect[1] = 0;
  // Ends are exclusive, and n tiles have n + 1 vertices: 96 tiles give 0 to 97.
  rect[2] = terrain->dimX + 1;
  rect[3] = terrain->dimY + 1;
}

bool TrnWorldToPoint(const CTerrain *terrain, const float world[2], int32_t point[2]) {
  ASSERT_MSG(point, "coord");
  float fx = world[0] - terrain->rect.x0, fy = terrain->rect.y1 - world[1];
  const float half = XY_DIST / 2.0f;
  // Half a tile of margin lets points just outside snap to the edge vertices. With y1 at 9216, a
  // world y of 9000 gives fy = 216, and 216 / 96 = 2.25 rounds to row 2.
  if (!(fx >= -half && fx < XY_DIST * (float)terrain->dimX + half && fy >= -half &&
        fy < XY_DIST * (float)terrain->dimY + half))
    return false;
  point[0] = MathRoundToInt(fx / XY_DIST);
  point[1] = MathRoundToInt(fy / XY_DIST);
  return true;
}

bool TrnQueryVertexRect(const CTerrain *terrain, const float worldRect[4], uint32_t alignment,
                        uint32_t rect[4], uint32_t centre[2], uint32_t size[2]) {
  ASSERT_MSG(terrain, "terrain");
  ASSERT_MSG(rect, "vertexRect");
  ASSERT_MSG(worldRect[2] >= worldRect[0], "worldRect.x1 >= worldRect.x0");
  ASSERT_MSG(worldRect[3] >= worldRect[1], "worldRect.y1 >= worldRect.y0");
  ASSERT_MSG(alignment && MathIsPow2(alignment), "MathBitCount(alignment) == 1");
  const TrnRect &t = terrain->rect;
  float hx = (worldRect[2] - worldRect[0]) / 2.0f, hy = (worldRect[3] - worldRect[1]) / 2.0f;
  // Snapping the centre to a whole vertex makes the size depend on the extent, not on where the
  // rect sits between vertices.
  float sx = XY_DIST * (float)MathRoundToInt((worldRect[0] + hx) / XY_DIST);
  float sy = XY_DIST * (float)MathRoundToInt((worldRect[1] + hy) / XY_DIST);
  if (size) {
    // Counted before clipping, and written even when the rect misses the terrain. A half extent of
    // 200 reaches 2 vertices to each side: 2 + 2 + 1 = 5.
    size[0] = (uint32_t)(MathRoundToInt((sx + hx) / XY_DIST) + 1 -
                         MathRoundToInt((sx - hx) / XY_DIST));
    size[1] = (uint32_t)(MathRoundToInt((sy + hy) / XY_DIST) + 1 -
                         MathRoundToInt((sy - hy) / XY_DIST));
  }
  float cx0 = std::fmax(sx - hx, t.x0), cx1 = std::fmin(sx + hx, t.x1);
  float cy0 = std::fmax(sy - hy, t.y0), cy1 = std::fmin(sy + hy, t.y1);
  if (!(cx0 <= cx1 && cy0 <= cy1))
    return false;
  rect[0] = MathRoundToUnsigned((cx0 - t.x0) / XY_DIST);
  rect[2] = MathRoundToUnsigned((cx1 - t.x0) / XY_DIST) + 1;
  // Rows run downwards, so the upper world edge cy1 gives the first row.
  rect[1] = MathRoundToUnsigned((t.y1 - cy1) / XY_DIST);
  rect[3] = MathRoundToUnsigned((t.y1 - cy0) / XY_DIST) + 1;
  if (alignment > 1) {
    // The mask needs the power of two asserted above. With alignment 8, 13 to 18 becomes 8 to 24.
    rect[0] &= ~(alignment - 1);
    rect[1] &= ~(alignment - 1);
    rect[2] = std::min(MathRoundUp(rect[2], alignment), terrain->dimX);
    rect[3] = std::min(MathRoundUp(rect[3], alignment), terrain->dimY);
  }
  if (centre) {
    // A centre off the terrain's left or top is taken to its edge.
    centre[0] = MathRoundToUnsigned(std::fmax(sx - t.x0, 0.0f) / XY_DIST);
    centre[1] = MathRoundToUnsigned(std::fmax(t.y1 - sy, 0.0f) / XY_DIST);
  }
  // Alignment can empty the rect: touching only the right edge of 96 tiles gives 96 to 97, which
  // alignment 8 turns into 96 to 96.
  return rect[0] < rect[2] && rect[1] < rect[3];
}
