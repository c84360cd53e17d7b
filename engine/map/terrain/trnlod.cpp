// A chunk's box maps, error and peak fields, vertices, level-of-detail
// choice and install.
#include "engine/map/terrain/trnlod.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnlodtables.h"
#include "engine/map/terrain/trntex.h"

namespace {

// Turns a chunk's heights into drawable geometry whose detail follows the camera. Error and peak
// fields and vertices come from the height grid; ChunkChooseLevel picks the boxes to split and
// queues chunks for triangulation, and WorkInstall moves finished geosets, materials and indices
// into the model. LOD_WORK hands these steps to the update pass. The vertex and quad arrays are
// static and shared, so a chunk's geoset must be made before another chunk's vertices are built.
// Box b has children 4b + 1 to 4b + 4, and a smaller z is higher up.
constexpr uint32_t FVF_LOD = 0x105;
constexpr uint32_t FVF_HIGH = 0xF05;
constexpr float CHUNK_UNITS = 3072.0f;
constexpr uint32_t COARSEN_SLACK = 6;
constexpr uint32_t SPLIT_ERROR = 40;
constexpr uint32_t MODEL_LAYER = 5;

void Normalize(float v[3]) {
  float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Also taken for NaN; such a vector, like a zero one, stays as it is.
  if (!(len2 > 0.0f))
    return;
  MathRecipSqrt(&len2);
  for (uint32_t i = 0; i < 3; ++i)
    v[i] *= len2;
}

// The plane through a, b, c: unit normal ((c - b) x (a - b)), distance.
void PlaneFromPoints(float plane[4], const float a[3], const float b[3], const float c[3]) {
  float u[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
  float v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  plane[0] = u[1] * v[2] - u[2] * v[1];
  plane[1] = u[2] * v[0] - u[0] * v[2];
  plane[2] = u[0] * v[1] - u[1] * v[0];
  Normalize(plane);
  // Makes the plane equation zero at a, so the same sum gives any other point's signed distance.
  plane[3] = -(plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2]);
}

// Boxes from LOD_SPLIT_BOXES on are single tiles without a field entry. Two triangles touch all
// four of their corners, so their error is 0.
uint8_t ErrorOf(const ITerrain::CChunk *chunk, uint32_t box) {
  return box < LOD_SPLIT_BOXES ? chunk->m_errorField[box] : 0;
}

// The chunk's 33 x 33 heights, row by row.
void ChunkHeights(CTerrain *terrain, const ITerrain::CChunk *chunk, float *out) {
  // Adjacent chunks share border points: chunk 0 reads columns 0 to 32, chunk 1 columns 32 to 64.
  uint32_t x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
  for (uint32_t j = 0; j < LOD_GRID; ++j)
    for (uint32_t i = 0; i < LOD_GRID; ++i)
      out[j * LOD_GRID + i] = terrain->mapMgr.heights.At(x0 + i, y0 + j);
}

}  // namespace

// Four times the root of the summed squared distances, over the number of points. A 2-tile box
// with only its centre raised by 96 gives 4 * 96 / 9 = 42.7, stored as 43.
uint8_t ComputeBoxError(const float *h, uint32_t pitch, uint32_t e) {
  float s = XY_DIST * (float)e;
  const float a[3] = {0, 0, h[0]}, b[3] = {s, 0, h[e]}, c[3] = {0, -s, h[e * pitch]},
              d[3] = {s, -s, h[e * pitch + e]};
  float plane1[4], plane2[4];
  PlaneFromPoints(plane1, a, b, c);
  PlaneFromPoints(plane2, c, b, d);
  float sum = 0.0f;
  for (uint32_t r = 0; r <= e; ++r)
    for (uint32_t col = 0; col <= e; ++col) {
      // Points on the shared diagonal, col + r == e, are measured against the first triangle only,
      // so none counts twice.
      const float *p = col + r > e ? plane2 : plane1;
      // World y falls as rows grow, hence the minus sign.
      float dist = p[0] * XY_DIST * (float)col - p[1] * XY_DIST * (float)r +
                   p[2] * h[r * pitch + col] + p[3];
      sum += dist * dist;
    }
  float root = sum;
  if (root > 0.0f)
    MathSqrt(&root);
  float count = (float)((e + 1) * (e + 1));
  MathRecip(&count);
  float error = 4.0f * root * count;
  // Written as a negation so that NaN from bad heights also saturates to 255 instead of reaching
  // the conversion.
  if (!(error < 255.0f))
    return 255;
  return (uint8_t)MathRoundToUnsigned(error);
}

namespace ITerrain {

// ---------------------------------------------------------------------------
// Box maps

// The triangle bits stay: they belong to the last triangulation, which a
// level choice that changes nothing keeps.
void CBoxMap::Reset() {
  leafCount = 1;
  hash = 0;
  memset(m_boxMap, 0, sizeof(m_boxMap));
  // Exists and IsSplit read from byte 1 on; the root needs no bit because it always exists.
  m_boxMap[0] = 0xFF;
}

// Box 10 is k = 9: byte 2, bit 1.
bool CBoxMap::Exists(uint32_t box) const {
  if (!box)
    return true;
  uint32_t k = box - 1;
  return (m_boxMap[1 + k / 8] >> (k % 8)) & 1;
}

// A split sets all four child bits at once. k is a multiple of 4, so they never straddle two
// bytes: box 5 has k = 20, the upper half of byte 3.
bool CBoxMap::IsSplit(uint32_t box) const {
  if (box >= LOD_SPLIT_BOXES)
    return false;
  uint32_t k = 4 * box;  // bits of children 4b + 1 to 4b + 4
  return ((m_boxMap[1 + k / 8] >> (k % 8)) & 0xF) == 0xF;
}

void CBoxMap::Split(uint32_t box) {
  if (box) {
    ASSERT_MSG(Exists(box), "m_boxMap[offset] & mask");
  }
  ASSERT_MSG(box < LOD_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
  uint32_t k = 4 * box;
  m_boxMap[1 + k / 8] |= (uint8_t)(0xF << (k % 8));
  // One leaf becomes four. Splitting the same box twice would count it twice, so callers must test
  // IsSplit first.
  leafCount += 3;
  // The running leaf count makes the hash depend on the order of splits: two maps with the same
  // boxes compare equal only if they were split in the same order.
  hash += (leafCount ^ box) | (box << 16);
}

void CBoxMap::SplitAll() {
  memset(m_boxMap, 0xFF, sizeof(m_boxMap));
  memset(triBits, 0xFF, sizeof(triBits));
  // 32 x 32 one-tile leaves. The hash is a marker that ChunkChooseLevel tests to recognise a fully
  // split map.
  leafCount = 1024;
  hash = 0xFFFFFFFF;
}

// Not a pure copy: the leaf list moves over and rhs is left with an empty one.
void CBoxMap::Copy(CBoxMap *rhs) {
  ASSERT_MSG(rhs != this, "rhs != this");
  leafCount = rhs->leafCount;
  hash = rhs->hash;
  memcpy(m_boxMap, rhs->m_boxMap, sizeof(m_boxMap));
  memcpy(triBits, rhs->triBits, sizeof(triBits));
  TakeChain(rhs);
}

void CBoxMap::TakeChain(CBoxMap *rhs) {
  // With itself as the source, the first Trunc would throw away the list it is about to append.
  ASSERT_MSG(rhs != this, "rhs != this");
  leaves.Trunc(0);
  leaves.Append(rhs->leaves.Ptr(), rhs->leaves.Count());
  rhs->leaves.Trunc(0);
}

// Climbs from parent to parent until a box exists, at the latest the root. A box that exists comes
// back unchanged, even if it is split.
uint32_t CBoxMap::FindLeaf(uint32_t box) const {
  while (box && !Exists(box))
    box = (box - 1) / 4;
  return box;
}

void CBoxMap::CollectLeaves() {
  const LodTables &t = LodGetTables();
  leaves.Trunc(0);
  // Each split takes one entry off and puts four on, so five levels of splits need at most 1 + 5 *
  // 3 = 16 entries.
  uint16_t stack[64];
  uint32_t top = 0;
  stack[top++] = 0;
  while (top) {
    uint32_t box = stack[--top];
    if (!IsSplit(box)) {
      leaves.Add((uint16_t)box);
      continue;
    }
    // Pushed backwards so that the first child comes off first.
    uint16_t order[4];
    uint32_t n = 0;
    // 0 ends the chain, as the root is nobody's child. The tables set the order of the children,
    // which need not be numeric.
    for (uint32_t c = t.boxes[box].firstChild; c; c = t.boxes[box].nextChild[(c - 1) % 4])
      order[n++] = (uint16_t)c;
    while (n)
      stack[top++] = order[--n];
  }
}

// ---------------------------------------------------------------------------
// Fields and vertices

void CUpdateComputeErrors(CTerrain *terrain, CChunk *chunk) {
  ASSERT(chunk);
  const LodTables &t = LodGetTables();
  float heights[LOD_GRID * LOD_GRID];
  ChunkHeights(terrain, chunk, heights);
  for (uint32_t b = 0; b < LOD_SPLIT_BOXES; ++b) {
    const LodBox &box = t.boxes[b];
    // The pointer goes to the box's first point, but the pitch stays that of the whole chunk grid.
    chunk->m_errorField[b] =
        ComputeBoxError(heights + box.origin[1] * LOD_GRID + box.origin[0], LOD_GRID, box.size);
  }
}

void CUpdateComputePeaks(CTerrain *terrain, CChunk *chunk) {
  const LodTables &t = LodGetTables();
  float heights[LOD_GRID * LOD_GRID];
  ChunkHeights(terrain, chunk, heights);
  float largest = heights[0], smallest = heights[0];
  for (float h : heights) {
    largest = h > largest ? h : largest;
    smallest = h < smallest ? h : smallest;
  }
  chunk->heightRange[0] = largest;
  chunk->heightRange[1] = smallest;
  auto heightOf = [&](uint16_t vertex) {
    return heights[t.vertexXY[vertex][1] * LOD_GRID + t.vertexXY[vertex][0]];
  };
  // Boxes 85 to 340 are the 2-tile ones, the smallest with a field entry; each searches its own 3
  // x 3 points.
  for (uint32_t b = 85; b < LOD_SPLIT_BOXES; ++b) {
    const LodBox &box = t.boxes[b];
    uint16_t peak = 0;
    float low = INFINITY;
    for (uint32_t j = 0; j < 3; ++j)
      for (uint32_t i = 0; i < 3; ++i) {
        uint32_t x = box.origin[0] + i, y = box.origin[1] + j;
        // The strict test keeps the first of equal heights in row order and never picks NaN.
        if (heights[y * LOD_GRID + x] < low) {
          low = heights[y * LOD_GRID + x];
          peak = t.vertexAt[y][x];
        }
      }
    chunk->m_peakField[b] = peak;
  }
  // Runs from 84 down to 0. Children have higher numbers than their parent, so their peaks are
  // ready, and the lowest of the four z values is the parent's.
  for (uint32_t b = 85; b-- > 0;) {
    uint16_t peak = chunk->m_peakField[4 * b + 1];
    for (uint32_t k = 1; k < 4; ++k) {
      uint16_t other = chunk->m_peakField[4 * b + 1 + k];
      if (heightOf(other) < heightOf(peak))
        peak = other;
    }
    chunk->m_peakField[b] = peak;
  }
}

void TerrainPointNormal(CTerrain *terrain, uint32_t x, uint32_t y, float normal[3]) {
  TMapGrid<float> &h = terrain->mapMgr.heights;
  float own = h.At(x, y);
  // Neighbours come from the terrain grid, not the chunk, so two chunks compute the same normal at
  // a shared border point. Past the terrain's edge the point's own height stands in.
  float left = x ? h.At(x - 1, y) : own, right = x < terrain->dimX ? h.At(x + 1, y) : own;
  float up = y ? h.At(x, y - 1) : own, down = y < terrain->dimY ? h.At(x, y + 1) : own;
  // Twice the slope over the two tiles between the neighbours, which is why z is -2 and not -1.
  // Heights falling by 10 a tile give -20 / 96.
  normal[0] = (right - left) / XY_DIST;
  normal[1] = (up - down) / XY_DIST;
  normal[2] = -2.0f;
}

void CUpdateBuildLodVertices(CTerrain *terrain, CChunk *chunk, TrnLodVertex *out) {
  const LodTables &t = LodGetTables();
  uint32_t x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
  for (uint32_t j = 0; j < LOD_GRID; ++j)
    for (uint32_t i = 0; i < LOD_GRID; ++i) {
      // Stored by vertex number, not row by row, because the index buffers refer to these numbers.
      TrnLodVertex &v = out[t.vertexAt[j][i]];
      v.position[0] = chunk->origin[0] + XY_DIST * (float)i;
      v.position[1] = chunk->origin[1] - XY_DIST * (float)j;
      v.position[2] = terrain->mapMgr.heights.At(x0 + i, y0 + j);
      TerrainPointNormal(terrain, x0 + i, y0 + j, v.normal);
      v.uv[0] = t.texCoord[i];
      v.uv[1] = t.texCoord[j];
    }
}

void CUpdateBuildHighVertices(CTerrain *terrain, CChunk *chunk, TrnHighVertex *out) {
  uint32_t x0 = chunk->x * CHUNK_SIZE, y0 = chunk->y * CHUNK_SIZE;
  // Worked out once per point, since an inner point is used by four tiles.
  float normals[LOD_GRID * LOD_GRID][3];
  for (uint32_t j = 0; j < LOD_GRID; ++j)
    for (uint32_t i = 0; i < LOD_GRID; ++i)
      TerrainPointNormal(terrain, x0 + i, y0 + j, normals[j * LOD_GRID + i]);
  for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
    for (uint32_t c = 0; c < CHUNK_SIZE; ++c)
      for (uint32_t k = 0; k < 4; ++k) {
        // Bit 0 of k is the column and bit 1 the row: top left, top right, bottom left, bottom
        // right.
        uint32_t i = c + (k & 1), j = r + (k >> 1);
        TrnHighVertex &v = *out++;
        v.position[0] = chunk->origin[0] + XY_DIST * (float)i;
        v.position[1] = chunk->origin[1] - XY_DIST * (float)j;
        v.position[2] = terrain->mapMgr.heights.At(x0 + i, y0 + j);
        memcpy(v.normal, normals[j * LOD_GRID + i], sizeof(v.normal));
        // The update's output array is reused between chunks, so the previous chunk's values must
        // go before the layers are applied.
        memset(v.blend, 0, sizeof(v.blend));
        v.uv[0] = (float)i / 32;
        v.uv[1] = (float)j / 32;
      }
  // out now points past the last vertex; the subtraction brings back the start of the array.
  TrnTexChunkLayers(terrain, chunk->x, chunk->y, out - TRN_HIGH_VERTICES);
}

void ChunkFillQuadIndices(uint16_t *indices) {
  for (uint32_t q = 0; q < TRN_HIGH_VERTICES / 4; ++q) {
    // The largest index is 4 * 1023 + 3 = 4095, well within 16 bits.
    const uint16_t v = (uint16_t)(4 * q);
    const uint16_t quad[6] = {v, (uint16_t)(v + 1), (uint16_t)(v + 2), (uint16_t)(v + 2),
                              (uint16_t)(v + 1), (uint16_t)(v + 3)};
    memcpy(indices + 6 * q, quad, sizeof(quad));
  }
}

namespace {

constexpr uint32_t EDGE_COLOR = 0x6000FF00;
constexpr uint32_t EDGE_MIDDLE_COLOR = 0x600F0FFF;
constexpr float EDGE_LIFT = 50.0f;
constexpr float EDGE_HALF_WIDTH = 12.0f;

// Six vertices and four triangles for each pair of adjacent points along a
// line of the chunk: the ground points and a raised fence 12 units to
// either side of them.
void AddEdgeStrip(CTerrain *terrain, uint32_t px, uint32_t py, uint32_t dx, uint32_t dy,
                  TArray<float> *vertices, TArray<uint16_t> *indices) {
  for (uint32_t k = 0; k < CHUNK_SIZE; ++k) {
    uint32_t ax = px + dx * k, ay = py + dy * k, bx = ax + dx, by = ay + dy;
    float pa[3] = {terrain->rect.x0 + XY_DIST * (float)ax, terrain->rect.y1 - XY_DIST * (float)ay,
                   terrain->mapMgr.heights.At(ax, ay)};
    float pb[3] = {terrain->rect.x0 + XY_DIST * (float)bx, terrain->rect.y1 - XY_DIST * (float)by,
                   terrain->mapMgr.heights.At(bx, by)};
    // Across the edge: x for a vertical line, y for a horizontal one.
    float sx = dy ? EDGE_HALF_WIDTH : 0.0f, sy = dx ? EDGE_HALF_WIDTH : 0.0f;
    const float points[6][3] = {
        {pa[0], pa[1], pa[2]},
        {pb[0], pb[1], pb[2]},
        {pa[0] - sx, pa[1] - sy, pa[2] - EDGE_LIFT},
        {pb[0] - sx, pb[1] - sy, pb[2] - EDGE_LIFT},
        {pb[0] + sx, pb[1] + sy, pb[2] - EDGE_LIFT},
        {pa[0] + sx, pa[1] + sy, pa[2] - EDGE_LIFT},
    };
    // Three floats make a vertex, so a second strip in the same arrays carries on after the first
    // one's 192 vertices.
    uint16_t base = (uint16_t)(vertices->Count() / 3);
    for (const auto &p : points)
      vertices->Append(p, 3);
    // Points 0 and 1 lie on the ground. Two triangles join them to the raised points 2 and 3 on
    // one side, two more to 4 and 5 on the other.
    const uint16_t fan[12] = {0, 1, 3, 0, 3, 2, 0, 4, 1, 0, 5, 4};
    for (uint16_t i : fan)
      indices->Add((uint16_t)(base + i));
  }
}

// Chunk geometry is in world coordinates: a model's world transforms are
// zero until one is stored.
void SetIdentityWorld(HGrModel model) {
  // The push and pop leave the caller's world transform as it was.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

HHandle EdgeSubmodel(const TArray<float> &vertices, const TArray<uint16_t> &indices,
                     uint32_t color, HHandle *material) {
  HGrTexture texture = GrBuildSolidTexture(color);
  const uint32_t op = 7;
  *material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 192, 0);
  // Only the texture is closed here; the caller must close the returned geoset and the material.
  HandleCloseSafe(texture);
  return GrGeosetCreate(vertices.Count() / 3, 1, vertices.Ptr(), indices.Count(), indices.Ptr(),
                        0);
}

}  // namespace

void ChunkUpdateEdgeDisplay(CTerrain *terrain, CChunk *chunk) {
  if (!terrain->mapMgr.chunkEdges) {
    HandleCloseSafe(chunk->edgeModel);
    chunk->edgeModel = nullptr;
    return;
  }
  // An existing model is kept as it is. After a height change it is WorkInstall that drops it, so
  // that the next call builds a new one.
  if (chunk->edgeModel || !GrDeviceExists())
    return;
  uint32_t px = chunk->x * CHUNK_SIZE, py = chunk->y * CHUNK_SIZE;
  HHandle geosets[2], materials[2];
  uint32_t count = 0;
  {
    TArray<float> vertices(1024);
    TArray<uint16_t> indices(1024);
    AddEdgeStrip(terrain, px, py, 1, 0, &vertices, &indices);
    AddEdgeStrip(terrain, px, py, 0, 1, &vertices, &indices);
    geosets[count] = EdgeSubmodel(vertices, indices, EDGE_COLOR, &materials[count]);
    ++count;
  }
  // Middle lines mark the second and second-to-last rows and columns.
  uint32_t lastX = terrain->chunkDimX - 1, lastY = terrain->chunkDimY - 1;
  // In a terrain of 8 x 8 chunks these are chunk rows 1 and 6, without the chunks in columns 0 and
  // 7.
  bool middleRow = (chunk->y == 1 || chunk->y + 1 == lastY) && chunk->x && chunk->x != lastX;
  bool middleColumn = (chunk->x == 1 || chunk->x + 1 == lastX) && chunk->y && chunk->y != lastY;
  if (middleRow || middleColumn) {
    TArray<float> vertices(1024);
    TArray<uint16_t> indices(1024);
    if (middleRow)
      AddEdgeStrip(terrain, px, py + CHUNK_SIZE / 2, 1, 0, &vertices, &indices);
    if (middleColumn)
      AddEdgeStrip(terrain, px + CHUNK_SIZE / 2, py, 0, 1, &vertices, &indices);
    geosets[count] = EdgeSubmodel(vertices, indices, EDGE_MIDDLE_COLOR, &materials[count]);
    ++count;
  }
  chunk->edgeModel = GrModelCreate(count, geosets, materials, nullptr, nullptr);
  if (chunk->edgeModel)
    SetIdentityWorld(chunk->edgeModel);
  // The local handles are closed whether or not the model could be made.
  for (uint32_t i = 0; i < count; ++i) {
    HandleCloseSafe(geosets[i]);
    HandleCloseSafe(materials[i]);
  }
}

// ---------------------------------------------------------------------------
// Level of detail

float LodMetric(const float camera[3], const float point[3]) {
  float dx = point[0] - camera[0], dy = point[1] - camera[1], dz = point[2] - camera[2];
  float d2 = dx * dx + dy * dy + dz * dz;
  float d = d2;
  if (d > 0.0f)
    MathSqrt(&d);
  float scale = TrnGetLevelScale() * 5000.0f;
  MathRecip(&scale);
  // Nearly linear close by, with a fourth-power term that takes over far away. At a level scale of
  // 1, distance 1000 gives 1000.1 / 5000 = 0.2 and distance 10000 gives 11000 / 5000 = 2.2.
  return (d2 * d2 * 1e-13f + d) * scale;
}

void ChunkComputeBoxes(CTerrain *, CChunk *chunk, const float camera[3], bool *changed,
                       uint32_t *changedEdges) {
  const LodTables &t = LodGetTables();
  float x0 = chunk->origin[0], y0 = chunk->origin[1];
  const float p00[3] = {x0, y0, chunk->corners[0]}, p10[3] = {x0 + CHUNK_UNITS, y0, chunk->corners[1]},
              p11[3] = {x0 + CHUNK_UNITS, y0 - CHUNK_UNITS, chunk->corners[3]},
              p01[3] = {x0, y0 - CHUNK_UNITS, chunk->corners[2]};
  // The metric is computed only at the chunk's corners; the boxes interpolate between them.
  float m00 = LodMetric(camera, p00), m10 = LodMetric(camera, p10), m11 = LodMetric(camera, p11),
        m01 = LodMetric(camera, p01);
  CBoxMap &a = chunk->boxMapA;
  const CBoxMap &b = chunk->boxMapB;
  a.Reset();
  uint32_t edges = 0;
  uint16_t stack[64];
  uint32_t top = 0;
  stack[top++] = 0;
  while (top) {
    uint32_t box = stack[--top];
    const LodBox &lb = t.boxes[box];
    uint32_t s = lb.size;
    ASSERT_MSG(s >= 2, "boxSize >= 2");
    // Samples the metric at the box's top left corner, not its centre.
    float u = (float)lb.origin[0] / 32, v = (float)lb.origin[1] / 32;
    float upper = m00 + u * (m10 - m00), lower = m01 + u * (m11 - m01);
    float value = upper + v * (lower - upper);
    uint32_t target = s;
    float wanted = std::floor(value * 2.0f / 3.0f);
    // Picks the smallest power of two above wanted: a value of 6 gives wanted 4, then 2 * 4 + 1 =
    // 9, and so a target of 8 tiles. NaN fails the test and leaves the box whole.
    if (wanted < 32.0f)
      target = 1u << MathHighBitPos(2 * (uint32_t)(wanted > 0.0f ? wanted : 0.0f) + 1);
    if (target >= s)
      target = s;
    if (target < s) {
      // Coarser where the finer boxes add little to their parent.
      uint32_t c = box;
      // Goes down the first children to the target size: from box 0 with target 8 to box 1 and
      // then box 5.
      for (uint32_t size = s; size > target; size /= 2)
        c = 4 * c + 1;
      while (target < s) {
        uint32_t p = (c - 1) / 4;
        bool flat = true;
        // Unsigned, so a child with a larger error than its parent wraps to a huge value and stops
        // the coarsening. A parent of 10 accepts children from 4 to 10.
        for (uint32_t k = 0; k < 4; ++k)
          flat &= (uint32_t)((int32_t)ErrorOf(chunk, p) - (int32_t)ErrorOf(chunk, c + k)) <=
                  COARSEN_SLACK;
        if (!flat)
          break;
        target *= 2;
        c = p;
      }
    }
    // Rough ground splits at any distance, one level at a time. A deep spike in box 85 can split
    // boxes 0, 1, 5, 21 and 85, giving 1 + 5 * 3 = 16 leaves.
    if (target == s && ErrorOf(chunk, box) > SPLIT_ERROR)
      target = s / 2;
    if (target < s) {
      if (!a.IsSplit(box))
        a.Split(box);
      // Compared with the previous map in both directions: a box newly split here, or no longer
      // split below, marks the chunk edges in its mask.
      if (!b.IsSplit(box))
        edges |= lb.edgeMask;
      // Children of a 2-tile box are single tiles and cannot split. Pushing child 4 first makes
      // child 1 come off first, a fixed order that keeps the hashes comparable.
      if (s > 2)
        for (uint32_t k = 4; k >= 1; --k)
          stack[top++] = (uint16_t)(4 * box + k);
    } else if (b.IsSplit(box)) {
      edges |= lb.edgeMask;
    }
  }
  *changed = a.leafCount != b.leafCount || a.hash != b.hash;
  *changedEdges = edges;
}

void ChunkChooseLevel(CTerrain *terrain, CChunk *chunk, const float camera[3],
                      TArray<ChunkCoord> *triangulate) {
  // Saves the last choice before map A is rebuilt; this also moves A's leaf list to B.
  chunk->boxMapB.Copy(&chunk->boxMapA);
  bool changed;
  uint32_t edges;
  if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
    // Must be read before SplitAll overwrites the hash.
    changed = chunk->boxMapA.hash != 0xFFFFFFFF;
    chunk->boxMapA.SplitAll();
    edges = changed ? 15 : 0;
  } else {
    ChunkComputeBoxes(terrain, chunk, camera, &changed, &edges);
  }
  ASSERT_MSG(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
  // New heights need new triangles even if the same boxes are split.
  if (chunk->FlagTest(CHUNK_FLAG_NEW_GEOMETRY)) {
    chunk->flags &= ~CHUNK_FLAG_NEW_GEOMETRY;
    changed = true;
  }
  // A first triangulation concerns the neighbours on all four sides.
  if (chunk->FlagTest(CHUNK_FLAG_NEVER_TRIANGULATED))
    edges = 15;
  if (changed) {
    // B describes the triangles drawn so far, while A already holds the new choice.
    chunk->drawn = &chunk->boxMapB;
    // The flag keeps a chunk from entering the list twice.
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
      chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
      triangulate->Add({chunk->x, chunk->y});
    }
  } else {
    // Nothing will be triangulated, so A gets back the leaf list that Copy took from it.
    chunk->boxMapA.TakeChain(&chunk->boxMapB);
  }
  static const uint32_t EDGE_OF[DIRECTIONS] = {BOX_EDGE_LEFT, BOX_EDGE_RIGHT, BOX_EDGE_TOP,
                                               BOX_EDGE_BOTTOM};
  for (uint32_t d = 0; d < DIRECTIONS; ++d) {
    CChunk *n = chunk->neighbours[d];
    // A neighbour across a changed edge must be triangulated again to match it, unless it is
    // missing, not built or already queued.
    if (!(edges & EDGE_OF[d]) || !n || !ChunkIsBuilt(n) ||
        n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
      continue;
    n->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    triangulate->Add({n->x, n->y});
  }
}

// ---------------------------------------------------------------------------
// The update's work

namespace {

TrnLodVertex s_vertices[LOD_VERTICES];
TrnHighVertex s_high[TRN_HIGH_VERTICES];
uint16_t s_quads[TRN_HIGH_INDICES];

void WorkBuildVertices(CTerrain *terrain, CChunk *chunk) {
  if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
    CUpdateBuildHighVertices(terrain, chunk, s_high);
    return;
  }
  // A match skips the rebuild and relies on s_vertices still holding this chunk's vertices.
  CUpdate &u = terrain->update;
  if (u.cachedChunk[0] == (int32_t)chunk->x && u.cachedChunk[1] == (int32_t)chunk->y)
    return;
  CUpdateBuildLodVertices(terrain, chunk, s_vertices);
}

HHandle WorkMakeGeoset(CTerrain *terrain, CChunk *chunk, bool fieldsDue) {
  // Done before the device test, as the level choice needs the errors even when nothing can be
  // drawn.
  if (fieldsDue) {
    CUpdateComputeErrors(terrain, chunk);
    CUpdateComputePeaks(terrain, chunk);
  }
  if (!GrDeviceExists())
    return nullptr;
  if (chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL)) {
    ChunkFillQuadIndices(s_quads);
    return GrGeosetCreate(TRN_HIGH_VERTICES, FVF_HIGH, s_high, TRN_HIGH_INDICES, s_quads, 0);
  }
  // Created without indices; WorkInstall sets them once the chunk has been triangulated.
  return GrGeosetCreate(LOD_VERTICES, FVF_LOD, s_vertices, 0, nullptr, 0);
}

void WorkInstall(CTerrain *, CChunk *chunk) {
  // The kind of the model now drawn, read before a rebuild below can change the flag.
  bool high = chunk->FlagTest(CHUNK_FLAG_MODEL_HIGH);
  if (chunk->pendingGeoset) {
    // The fence was built on the old heights.
    HandleCloseSafe(chunk->edgeModel);
    chunk->edgeModel = nullptr;
    // Geometry of the same kind is swapped into the existing model. Another kind waits for its
    // material, so the old model stays in use until both are ready.
    if (chunk->model && chunk->FlagTest(CHUNK_FLAG_PENDING_GEOSET_HIGH) == high) {
      HandleCloseSafe(chunk->geoset);
      chunk->geoset = chunk->pendingGeoset;
      chunk->pendingGeoset = nullptr;
      GrModelSetSubmodelGeoset(chunk->model, 0, chunk->geoset);
    }
  }
  if (chunk->pendingMaterial && chunk->model &&
      chunk->FlagTest(CHUNK_FLAG_PENDING_MATERIAL_HIGH) == high) {
    HandleCloseSafe(chunk->material);
    chunk->material = chunk->pendingMaterial;
    chunk->pendingMaterial = nullptr;
    GrModelSetSubmodelMaterial(chunk->model, 0, chunk->material);
  }
  // Both are still pending only if there is no model or its kind differs, so a new model is made
  // from the pair.
  if (chunk->pendingGeoset && chunk->pendingMaterial &&
      chunk->FlagTest(CHUNK_FLAG_PENDING_GEOSET_HIGH) ==
          chunk->FlagTest(CHUNK_FLAG_PENDING_MATERIAL_HIGH)) {
    HandleCloseSafe(chunk->geoset);
    HandleCloseSafe(chunk->material);
    HandleCloseSafe(chunk->model);
    chunk->geoset = chunk->pendingGeoset;
    chunk->material = chunk->pendingMaterial;
    chunk->pendingGeoset = chunk->pendingMaterial = nullptr;
    chunk->model = GrModelCreate(1, &chunk->geoset, &chunk->material, nullptr, nullptr);
    if (chunk->model)
      SetIdentityWorld(chunk->model);
    GrModelSetLayer(chunk->model, MODEL_LAYER);
    chunk->flags = (chunk->flags & ~CHUNK_FLAG_MODEL_HIGH) |
                   (chunk->FlagTest(CHUNK_FLAG_PENDING_GEOSET_HIGH) ? CHUNK_FLAG_MODEL_HIGH : 0u);
  }
  // Comes after the geoset swap so that the indices reach the new geoset, not the one just closed.
  if (chunk->hasBuiltIndices) {
    // High-detail geometry carries its own quad indices.
    if (!chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL | CHUNK_FLAG_MODEL_HIGH)) {
      chunk->drawnIndices.Trunc(0);
      // A copy is kept because builtIndices is emptied below.
      chunk->drawnIndices.Append(chunk->builtIndices.Ptr(), chunk->indexCount);
      chunk->drawnVertexRange = chunk->vertexRange;
      if (chunk->geoset)
        GrGeosetSetIndices(chunk->geoset, chunk->indexCount, chunk->builtIndices.Ptr(),
                           chunk->vertexRange, 0);
      chunk->triangleCount = chunk->indexCount / 3;
    }
    // Also emptied when the indices were not used, so that they are not offered again.
    chunk->builtIndices.Trunc(0);
    chunk->hasBuiltIndices = false;
  }
}

// Filled by position: the order must match the members of TrnChunkWork.
const TrnChunkWork LOD_WORK = {
    WorkBuildVertices,
    WorkMakeGeoset,
    ChunkChooseLevel,
    ChunkTriangulate,
    ChunkAskNeighbours,
    ChunkApplySplits,
    ChunkBuildIndices,
    WorkInstall,
};

}  // namespace

const TrnChunkWork *LodChunkWork() {
  return &LOD_WORK;
}

}  // namespace ITerrain
