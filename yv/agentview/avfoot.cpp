// Map-bound services of the agent views: the map data captured at load,
// footprints kept per terrain chunk in a ring of vertices, and the walked
// grid.
#include "yv/agentview/avfoot.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "yv/agentview/avapi.h"
#include "yv/const/const.h"

namespace {

//============================================================================
// Services
//============================================================================

constexpr uint32_t MISSIONS = 877;

// An id of MISSIONS (877) or above returns false with both outputs untouched, so the table is not
// indexed past its end. AvMapInit zeroes the two words itself in that case.
bool DefaultRecord(uint32_t missionId, uint32_t *flags, uint32_t *type) {
  if (missionId >= MISSIONS)
    return false;
  const ConstMissionClientData *record = ConstMissionGetClientData(missionId);
  *flags = record->words[0];
  *type = record->words[3];
  return true;
}

bool DefaultGround(float x, float y, int32_t plane, float *altitude, float normal[3]) {
  return AvServ().mapQueryAltitude(x, y, plane, 1.0f, altitude, normal);
}

HGrTexture AvTextureLoadFile(uint32_t fileId, uint32_t flags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, flags);
}

// The device has to exist before its metric is read. Of the three bits in the mask 0x808200,
// 0x800000 and 0x8000 must be set and 0x200 must be clear.
bool DefaultShaderPath() {
  return GrDeviceExists() && (GrDeviceGetMetric(nullptr, 19) & 0x808200) == 0x808000;
}

// The entries are positional and must follow the field order of AvMapApi. The captureless lambdas
// forward at call time, so a service table swapped in behind AvApiServ is picked up without
// rebuilding this one.
const AvMapApi DEFAULT_MAP_API = {
    [](float rect[4]) { AvApiServ().mapWorldRect(rect); },
    [] { return (uint32_t)AV_MAP_NONE; },
    [] { return AvApiServ().missionId(); },
    DefaultRecord,
    [](float x, float y, int32_t plane) { return AvApiServ().mapSurfaceType(x, y, plane); },
    DefaultGround,
    DefaultShaderPath,
    AvTextureLoadFile,
};
const AvMapApi *s_mapApi = &DEFAULT_MAP_API;

//============================================================================
// Map data
//============================================================================

struct MapData {
  // Min x, min y, max x, max y, as the bounds tests in FootprintAdd and WalkedPathMark read it.
  float rect[4];
  uint32_t kind;
  bool hasRecord;
  uint32_t missionFlags;
  uint32_t missionType;
};
// Starts with an empty rect, which turns away footprints of any positive size until AvMapInit has
// captured a map.
MapData s_map = {{0, 0, 0, 0}, AV_MAP_NONE, false, 0, 0};

//============================================================================
// Footprints
//============================================================================

constexpr float FOOT_CHUNK = FOOTPRINT_CHUNK_SIZE;
constexpr float WALK_CELL = WALKED_CELL_SIZE;
constexpr float FOOT_HALF_LENGTH = 7.0f;
constexpr float FOOT_HALF_WIDTH = 3.5f;
// Squared distance: a print less than 3 units from the last accepted position is dropped.
constexpr float FOOT_SPACING_SQ = 9.0f;
// Spacing of the terrain grid lines along which a print is cut; a footprint chunk is 3072 / 96 =
// 32 tiles wide.
constexpr float TILE = 96.0f;
constexpr uint32_t FVF_SHADER = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TANGENT |
                                GR_FVF_BITANGENT | GR_FVF_TEXCOORD0;  // 309
constexpr uint32_t FVF_PLAIN = GR_FVF_POSITION | GR_FVF_TEXCOORD0;    // 257
constexpr uint32_t FOOT_TEXTURE_SHADER = 191423;
constexpr uint32_t FOOT_TEXTURE_PLAIN = 87548;

// Bump factor and atlas row by surface / 4 on the shader path.
const float s_bumpFactor[13] = {0, 1, 1, 4, 4, 1, 0.1f, 4, 1, 1, 2, 0.15f, 4};

// A corner of a print piece in world space with its atlas coordinates. The z is carried through
// the cuts but replaced by the ground altitude when the vertex is written out.
struct PolyVertex {
  float p[3];
  float u, v;
};
typedef std::vector<PolyVertex> Poly;

// The share one print has in its chunk. Dropping the oldest print takes indexCount entries off the
// front of Chunk::indices, so the fifo and the indices must stay in the same order.
struct PrintRecord {
  uint32_t indexCount;
  uint32_t vertexCount;
};

// The prints of one 3072-unit square, drawn as a single model. The index list is kept here in full
// and handed over again after each print, while the vertices live only in the dynaset.
struct Chunk {
  int32_t cx, cy;
  HGrDynaset dynaset;
  std::deque<PrintRecord> fifo;
  // Height range of the prints laid so far. It only widens, even when old prints are dropped, and
  // goes into the bounding box given to the dynaset.
  float minZ, maxZ;
  uint32_t vertexCount;  // vertices in use in the ring
  // Where the next print is written once the ring can grow no further. After an append it is 0,
  // because start + count then equals the ring size.
  uint32_t ringPos;
  uint32_t indexCount;
  std::vector<uint16_t> indices;
  HGrModel model;
};

// State shared by the footprint functions. The shader flag fixes the vertex layout, so it may
// change only while no chunks exist; FootprintsInit sees to that by shutting down first.
struct Footprints {
  bool shader;
  HGrMaterial material;
  float last[2];
  bool haveLast;
  std::list<Chunk *> chunks;  // least recently used first
  // Points into the list above. Splicing a node within a std::list keeps its iterator valid, so
  // reordering by use needs no update here, but removing a chunk must erase its key as well.
  std::unordered_map<uint64_t, std::list<Chunk *>::iterator> hash;
  // This and the two arrays below are scratch space refilled for each print:
  // FootprintBuildPolygons fills them and ChunkAddPrint copies the result into the chunk.
  std::vector<Poly> polys;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> newIndices;
};
Footprints s_foot;

uint64_t ChunkKey(int32_t cx, int32_t cy) {
  // Going through uint32_t keeps a negative cy from sign-extending over the cx half: (1, -1) gives
  // 0x00000001FFFFFFFF.
  return (uint64_t)(uint32_t)cx << 32 | (uint32_t)cy;
}

uint32_t VertexBytes() {
  // 14 floats (position, normal, tangent, bitangent, texture coordinates) or 5 floats (position,
  // texture coordinates). This must match the record built in FootprintBuildPolygons.
  return s_foot.shader ? 56 : 20;
}

// Does not unlink the chunk; the caller has to take it out of the list and the hash.
void ChunkDestroy(Chunk *chunk) {
  HandleCloseSafe(chunk->model);
  HandleCloseSafe(chunk->dynaset);
  delete chunk;
}

// A lookup does not count as use: only FootprintsCollect moves an existing chunk away from the
// eviction end.
Chunk *ChunkFind(int32_t cx, int32_t cy) {
  auto it = s_foot.hash.find(ChunkKey(cx, cy));
  return it == s_foot.hash.end() ? nullptr : *it->second;
}

Chunk *ChunkCreate(int32_t cx, int32_t cy) {
  Chunk *chunk = new Chunk();
  chunk->cx = cx;
  chunk->cy = cy;
  // An inverted range, so the first print's min and max replace both ends.
  chunk->minZ = HUGE_VALF;
  chunk->maxZ = -HUGE_VALF;
  chunk->dynaset = GrDynasetCreate(s_foot.shader ? FVF_SHADER : FVF_PLAIN, 0);
  HHandle geometry = chunk->dynaset;
  chunk->model = GrModelCreate(1, &geometry, &s_foot.material, nullptr, nullptr);
  // Print vertices are already in world coordinates, so the model takes an identity transform.
  // Push and pop leave the caller's world transform as it was.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(chunk->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  GrModelSetLayer(chunk->model, 2);
  s_foot.chunks.push_back(chunk);
  s_foot.hash[ChunkKey(cx, cy)] = std::prev(s_foot.chunks.end());
  // The new chunk sits at the back, so the one evicted from the front is a different chunk.
  // Creating a 257th drops the least recently used, together with its prints.
  if (s_foot.chunks.size() > FOOTPRINT_MAX_CHUNKS) {
    Chunk *oldest = s_foot.chunks.front();
    s_foot.hash.erase(ChunkKey(oldest->cx, oldest->cy));
    s_foot.chunks.pop_front();
    ChunkDestroy(oldest);
  }
  return chunk;
}

void FootCross(float out[3], const float a[3], const float b[3]) {
  // Computed into a temporary so that out may be the same array as a or b.
  float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  memcpy(out, r, sizeof(r));
}

bool FootNormalise(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Written as a negated test so that a NaN length fails too; v is left unchanged on failure.
  if (!(len > 0))
    return false;
  for (int i = 0; i < 3; ++i)
    v[i] /= len;
  return true;
}

// Splits poly by the plane a x + b y = c: front (d > 0) and back pieces,
// or false when the plane does not cut it.
bool PolySplit(const Poly &poly, float a, float b, float c, Poly *front, Poly *back) {
  ASSERT_MSG(poly.size(), "poly.Count()");
  constexpr float EPS = 1e-8f;
  uint32_t n = (uint32_t)poly.size();
  std::vector<float> d(n);
  bool hasFront = false, hasBack = false;
  for (uint32_t i = 0; i < n; ++i) {
    // Signed side of the line, scaled by the length of (a, b). Height plays no part, so the cut is
    // a vertical plane.
    d[i] = a * poly[i].p[0] + b * poly[i].p[1] - c;
    hasFront |= d[i] > EPS;
    hasBack |= d[i] < -EPS;
  }
  // A polygon that merely touches the line stays whole, and front and back are not written.
  if (!hasFront || !hasBack)
    return false;
  front->clear();
  back->clear();
  for (uint32_t i = 0; i < n; ++i) {
    const PolyVertex &v = poly[i];
    const PolyVertex &w = poly[(i + 1) % n];
    float dv = d[i], dw = d[(i + 1) % n];
    if (dv > EPS) {
      front->push_back(v);
    } else if (dv < -EPS) {
      back->push_back(v);
    } else {
      // A vertex on the line belongs to both pieces.
      front->push_back(v);
      back->push_back(v);
    }
    // Only an edge with its ends strictly on opposite sides gets a new vertex, which also keeps dv
    // - dw away from zero. With dv = 2 and dw = -6, t is 0.25, a quarter of the way from v to w.
    // Both pieces receive the same vertex, so no gap opens between them.
    if ((dv > EPS && dw < -EPS) || (dv < -EPS && dw > EPS)) {
      float t = dv / (dv - dw);
      PolyVertex m;
      for (int k = 0; k < 3; ++k)
        m.p[k] = v.p[k] + t * (w.p[k] - v.p[k]);
      m.u = v.u + t * (w.u - v.u);
      m.v = v.v + t * (w.v - v.v);
      front->push_back(m);
      back->push_back(m);
    }
  }
  return true;
}

// Cuts every polygon along the family of lines a x + b y = k step that
// crosses [lo, hi] of a x + b y.
void SplitAll(float a, float b, float step, float lo, float hi) {
  std::vector<Poly> &polys = s_foot.polys;
  // Starts at the multiple of step at or below lo: lo = -10, hi = 100, step = 96 tries -96, 0 and
  // 96. Lines that miss a polygon are turned down by PolySplit.
  for (float k = std::floor(lo / step) * step; k <= hi; k += step) {
    // Taken before the loop because back pieces are appended during it; they lie on one side of
    // this line already and need no second test against it.
    uint32_t count = (uint32_t)polys.size();
    for (uint32_t i = 0; i < count; ++i) {
      Poly front, back;
      if (PolySplit(polys[i], a, b, k, &front, &back)) {
        polys[i] = std::move(front);
        polys.push_back(std::move(back));
      }
    }
  }
}

// Builds the print's pieces, each on one terrain triangle and laid on the
// ground, into the vertex and index work arrays (indices from 0).
void FootprintBuildPolygons(const float position[3], int32_t plane, const float facing[2],
                            float s, uint32_t kind, uint32_t variant, const float n[3],
                            float bump) {
  // For a unit normal n, n x (f2 x n) is the facing with its part along n removed, so the print
  // points along the slope of the ground.
  float f2[3] = {facing[0], facing[1], 0};
  float t[3], forward[3], side[3];
  FootCross(t, f2, n);
  FootCross(forward, n, t);
  // The facing was zero or parallel to the normal and gives no direction, so the x axis stands in.
  if (!FootNormalise(forward)) {
    forward[0] = 1;
    forward[1] = forward[2] = 0;
  }
  FootCross(side, n, forward);

  // A print covers a quarter of the atlas width and half its height. Kinds 0 and 1 use the right
  // half, 2 and 3 the left, and a random bit picks one of the two quarters there.
  float u0 = (kind < 2 ? 0.5f : 0.0f) + (RandomUnsigned() & 1 ? 0.25f : 0.0f);
  float v0 = variant ? 0.5f : 0.0f;
  // Left and right foot are mirror images.
  bool mirror = kind == 1 || kind == 3;
  // Swapping the u ends mirrors the image. Kind 1 with the random bit clear has u0 = 0.5, so u
  // runs from 0.75 on the left to 0.5 on the right.
  float uLeft = mirror ? u0 + 0.25f : u0, uRight = mirror ? u0 : u0 + 0.25f;

  Poly quad(4);
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};  // side, forward
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k)
      quad[i].p[k] = position[k] + corner[i][0] * FOOT_HALF_WIDTH * s * side[k] +
                     corner[i][1] * FOOT_HALF_LENGTH * s * forward[k];
    quad[i].u = corner[i][0] < 0 ? uLeft : uRight;
    // The forward end takes the smaller v.
    quad[i].v = corner[i][1] < 0 ? v0 + 0.5f : v0;
  }
  float minX = HUGE_VALF, maxX = -HUGE_VALF, minY = HUGE_VALF, maxY = -HUGE_VALF;
  // Range of x - y, which bounds the diagonal cuts below just as the x and y ranges bound the
  // other two.
  float minD = HUGE_VALF, maxD = -HUGE_VALF;
  for (const PolyVertex &v : quad) {
    minX = std::min(minX, v.p[0]);
    maxX = std::max(maxX, v.p[0]);
    minY = std::min(minY, v.p[1]);
    maxY = std::max(maxY, v.p[1]);
    minD = std::min(minD, v.p[0] - v.p[1]);
    maxD = std::max(maxD, v.p[0] - v.p[1]);
  }
  s_foot.polys.clear();
  s_foot.polys.push_back(std::move(quad));
  SplitAll(1, 0, TILE, minX, maxX);
  SplitAll(0, 1, TILE, minY, maxY);
  // The diagonals x - y = k * 96 halve each tile into triangles. The pieces of a convex quad stay
  // convex under such cuts, which the triangle fans further down rely on.
  SplitAll(1, -1, TILE, minD, maxD);

  s_foot.vertices.clear();
  s_foot.newIndices.clear();
  uint32_t stride = VertexBytes();
  uint32_t base = 0;
  for (const Poly &poly : s_foot.polys) {
    for (const PolyVertex &v : poly) {
      float alt = 0, normal[3];
      // Off the ground the vertex falls back to the print's own height: the 1 added here cancels
      // the 1 subtracted when the record is written. The normal returned here is not used; the
      // whole print shares n.
      if (!s_mapApi->ground(v.p[0], v.p[1], plane, &alt, normal))
        alt = position[2] + 1;
      float rec[14];
      uint32_t k = 0;
      rec[k++] = v.p[0];
      rec[k++] = v.p[1];
      // Moves the vertex one unit towards -z, the side the default normal {0, 0, -1} points to, so
      // the print does not coincide with the ground surface.
      rec[k++] = alt - 1;
      if (s_foot.shader) {
        for (int i = 0; i < 3; ++i)
          rec[k++] = n[i];
        // Bump scales the tangent and bitangent but not the normal, so it alters the strength of
        // the relief. Plain vertices carry none of these fields.
        for (int i = 0; i < 3; ++i)
          rec[k++] = side[i] * bump;
        for (int i = 0; i < 3; ++i)
          rec[k++] = forward[i] * bump;
      }
      rec[k++] = v.u;
      rec[k++] = v.v;
      size_t at = s_foot.vertices.size();
      s_foot.vertices.resize(at + stride);
      memcpy(s_foot.vertices.data() + at, rec, stride);
    }
    // A fan around the piece's first vertex: four vertices give (0, 1, 2) and (0, 2, 3). Pieces
    // share no vertices, hence the running base.
    for (uint32_t i = 1; i + 1 < poly.size(); ++i) {
      s_foot.newIndices.push_back((uint16_t)base);
      s_foot.newIndices.push_back((uint16_t)(base + i));
      s_foot.newIndices.push_back((uint16_t)(base + i + 1));
    }
    base += (uint32_t)poly.size();
  }
}

// Writes the work arrays into the chunk, dropping its oldest prints when
// the ring is full.
void ChunkAddPrint(Chunk *chunk) {
  uint32_t stride = VertexBytes();
  uint32_t count = (uint32_t)(s_foot.vertices.size() / stride);
  // A print larger than a whole ring is not laid; one that cannot fit a
  // ring grown smaller than it starts the chunk afresh rather than write
  // past the ring.
  if (count > FOOTPRINT_MAX_VERTICES) {
    LogMsg(2, u"Footprint of %u vertices skipped", count);
    return;
  }
  // With 200 vertices in use and 400 to add, 600 exceeds 512 and even dropping all prints would
  // free just 200. After the reset the print is appended to an empty ring, so the dropping loop
  // below can rely on count <= vertexCount.
  if (chunk->vertexCount + count > FOOTPRINT_MAX_VERTICES && count > chunk->vertexCount) {
    chunk->fifo.clear();
    chunk->indices.clear();
    chunk->vertexCount = chunk->ringPos = chunk->indexCount = 0;
  }
  uint32_t start;
  if (chunk->vertexCount + count > FOOTPRINT_MAX_VERTICES) {
    uint32_t used = 0;
    for (const PrintRecord &r : chunk->fifo)
      used += r.vertexCount;
    // Drops whole prints, oldest first, until count vertices are free. With 128 prints of 4
    // vertices filling all 512, a further print of 4 drops one print and its 6 indices. The loop
    // ends before the fifo runs empty, since used reaches 0 and count is at most vertexCount.
    while (used + count > chunk->vertexCount) {
      PrintRecord r = chunk->fifo.front();
      chunk->fifo.pop_front();
      used -= r.vertexCount;
      chunk->indices.erase(chunk->indices.begin(), chunk->indices.begin() + r.indexCount);
    }
    start = chunk->ringPos;
    ASSERT_MSG(chunk->ringPos < chunk->vertexCount, "chunk->vertexIndex < chunk->vertexCount");
    ASSERT_MSG(count <= chunk->vertexCount, "s_bufferVertex.Count() < chunk->vertexCount");
  } else {
    start = chunk->vertexCount;
    chunk->vertexCount += count;
  }
  // The ring wraps at the number of vertices in use, not at the maximum of 512, so a ring that
  // stopped growing at 510 wraps at 510.
  uint32_t cap = chunk->vertexCount;
  // Only the new print's vertices are written here; the chunk holds no other copy of the older
  // ones.
  uint8_t *v = (uint8_t *)GrDynasetLockVertices(chunk->dynaset, cap);
  for (uint32_t i = 0; i < count; ++i)
    memcpy(v + (size_t)((start + i) % cap) * stride, s_foot.vertices.data() + (size_t)i * stride,
           stride);
  chunk->ringPos = (start + count) % cap;
  // Work indices count from 0 and are moved to the print's place in the ring. A print may straddle
  // the end: start 510 in a ring of 512 turns index 3 into 1.
  for (uint16_t index : s_foot.newIndices)
    chunk->indices.push_back((uint16_t)((start + index) % cap));
  chunk->indexCount = (uint32_t)chunk->indices.size();
  float box[2][3] = {{FOOT_CHUNK * chunk->cx, FOOT_CHUNK * chunk->cy,
                      chunk->minZ},
                     {FOOT_CHUNK * (chunk->cx + 1),
                      FOOT_CHUNK * (chunk->cy + 1), chunk->maxZ}};
  GrDynasetUnlockVertices(chunk->dynaset, box[0], box[1]);
  GrDynasetSetIndices(chunk->dynaset, chunk->indexCount, chunk->indices.data());
  chunk->fifo.push_back(PrintRecord{(uint32_t)s_foot.newIndices.size(), count});
}

//============================================================================
// Walked grid
//============================================================================

struct WalkedGrid {
  // Row by row, zero where nothing is marked. A mark is WALKED_CELL_SET with the y fraction in
  // bits 6-11 and the x fraction in bits 0-5; the set bit keeps a mark at fraction (0, 0) from
  // reading as empty.
  std::vector<uint16_t> cells;
  uint32_t width, height;
  float origin[2];
};
WalkedGrid s_walked;

}  // namespace

const AvMapApi &AvMapServ() {
  return *s_mapApi;
}

// Keeps the pointer, not a copy, so the table must outlive its use here.
const AvMapApi *AvSetMapApi(const AvMapApi *api) {
  const AvMapApi *prev = s_mapApi;
  s_mapApi = api ? api : &DEFAULT_MAP_API;
  return prev;
}

const AvMapApi *AvDefaultMapApi() {
  return &DEFAULT_MAP_API;
}

//============================================================================
// Map data
//============================================================================

void AvMapInit() {
  // Takes a snapshot: the getters, FootprintAdd and WalkedPathMark work from these values and do
  // not see later map changes until this runs again.
  s_mapApi->rect(s_map.rect);
  s_map.kind = s_mapApi->missionMap();
  s_map.hasRecord = s_mapApi->missionRecord(s_mapApi->missionId(), &s_map.missionFlags,
                                         &s_map.missionType);
  if (!s_map.hasRecord)
    s_map.missionFlags = s_map.missionType = 0;
}

// The rect is kept; kind, record and mission words go back to their starting values.
void AvMapRelease() {
  s_map.kind = AV_MAP_NONE;
  s_map.hasRecord = false;
  s_map.missionFlags = s_map.missionType = 0;
}

uint32_t AvMapGetKind() {
  return s_map.kind;
}

uint32_t AvMapGetMissionFlags() {
  return s_map.missionFlags;
}

uint32_t AvMapGetMissionType() {
  return s_map.missionType;
}

void AvMapGetRect(float rect[4]) {
  memcpy(rect, s_map.rect, sizeof(s_map.rect));
}

void AvGroundPoint(float out[3], float x, float y, int32_t plane) {
  float normal[3];
  float alt = 0;
  // Sets the height to 0 explicitly, whatever the failed query may have left in alt.
  if (!s_mapApi->ground(x, y, plane, &alt, normal))
    alt = 0;
  out[0] = x;
  out[1] = y;
  out[2] = alt;
}

void AvGroundPointBelow(float out[3], float x, float y) {
  AvGroundPoint(out, x, y, 0);
  out[2] -= 1;
}

void DecalsInit() {}
void DecalsAdvance(float) {}
void DecalsShutdown() {}

//============================================================================
// Footprints
//============================================================================

void AllocWalkedGrid();

void FootprintsInit() {
  // Frees the chunks and material of an earlier map, so calling this again is fine. The walked
  // grid is allocated before the device check because it needs no graphics.
  FootprintsShutdown();
  AllocWalkedGrid();
  // Without a graphics device there is nothing to draw prints with.
  if (!GrDeviceExists())
    return;
  // Must be settled before the texture and material are chosen and before any chunk is created, as
  // all of them depend on it.
  s_foot.shader = s_mapApi->shaderPath();
  HGrTexture texture =
      s_mapApi->textureLoad(s_foot.shader ? FOOT_TEXTURE_SHADER : FOOT_TEXTURE_PLAIN, 16);
  if (s_foot.shader) {
    // The built-in material lights the atlas's relief from the vertices'
    // normal and tangents.
    AvFootBlob blob = AvFootBuiltinBlob(FOOT_BLOB_MATERIAL);
    s_foot.material = GrMaterialCreateFromData(blob.bytes, blob.data, 1, &texture, 0, nullptr, 0);
  } else {
    const uint32_t op = 14, flags = 384;
    s_foot.material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 64, 4);
  }
  // Gives back the reference obtained from textureLoad, now that the material has been built with
  // it.
  HandleCloseSafe(texture);
  s_foot.polys.reserve(16);
  s_foot.vertices.reserve(16 * 56);
}

void AllocWalkedGrid() {
  float rect[4];
  s_mapApi->rect(rect);
  s_walked.origin[0] = rect[0];
  s_walked.origin[1] = rect[1];
  // The extra cell holds points on the far edge: a map 2304 wide has 2 + 1 = 3 columns, and x at
  // its right border falls in column 2. An empty or inverted rect gives no cells.
  s_walked.width = rect[2] > rect[0] ? (uint32_t)std::floor((rect[2] - rect[0]) / WALK_CELL) + 1 : 0;
  s_walked.height = rect[3] > rect[1] ? (uint32_t)std::floor((rect[3] - rect[1]) / WALK_CELL) + 1 : 0;
  s_walked.cells.assign((size_t)s_walked.width * s_walked.height, 0);
}

void FootprintsShutdown() {
  for (Chunk *chunk : s_foot.chunks)
    ChunkDestroy(chunk);
  s_foot.chunks.clear();
  s_foot.hash.clear();
  HandleCloseSafe(s_foot.material);
  s_foot.material = nullptr;
  // Otherwise the first print on the next map would be measured against a position on this one.
  s_foot.haveLast = false;
  s_foot.polys.clear();
  s_foot.polys.shrink_to_fit();
  s_foot.vertices.clear();
  s_foot.vertices.shrink_to_fit();
  s_walked.cells.clear();
  s_walked.cells.shrink_to_fit();
  s_walked.width = s_walked.height = 0;
}

void FootprintAdd(const float position[3], int32_t plane, const float facing[2], float size,
                  uint32_t kind) {
  float x = position[0], y = position[1];
  float r = FOOT_HALF_LENGTH * size;
  // The print's half length must fit inside the map on each side. A missing material means
  // FootprintsInit has not run or found no graphics device.
  if (x - r < s_map.rect[0] || x + r > s_map.rect[2] || y - r < s_map.rect[1] ||
      y + r > s_map.rect[3] || !s_foot.material)
    return;
  if (s_foot.haveLast) {
    float dx = x - s_foot.last[0], dy = y - s_foot.last[1];
    if (dx * dx + dy * dy < FOOT_SPACING_SQ)
      return;
  }
  // Recorded before the plane and surface tests, so a step that leaves no print still counts for
  // spacing. There is one last position, shared by all callers.
  s_foot.last[0] = x;
  s_foot.last[1] = y;
  s_foot.haveLast = true;
  if (plane != 0)
    return;
  uint32_t surface = s_mapApi->surfaceType(x, y, plane);
  if (surface == 8 || surface == 12 || surface == 28 || surface == 40)
    return;

  float bump = 1;
  uint32_t variant;
  if (s_foot.shader) {
    // Surface 48 is row 12, with bump factor 4 and variant 1. Surfaces of 52 and up lie past the
    // table and keep a factor of 1.
    uint32_t row = surface / 4;
    if (row < 13) {
      bump = s_bumpFactor[row];
      variant = row == 12 ? 1 : 0;
    } else {
      variant = 0;
    }
  } else {
    variant = surface == 24 || surface == 44 || surface == 48 ? 0 : 1;
  }

  // Floor rather than truncation, so x = -1 falls in chunk -1 and not in chunk 0.
  int32_t cx = (int32_t)std::floor(x / FOOT_CHUNK);
  int32_t cy = (int32_t)std::floor(y / FOOT_CHUNK);
  Chunk *chunk = ChunkFind(cx, cy);
  if (!chunk)
    chunk = ChunkCreate(cx, cy);

  float n[3] = {0, 0, -1}, alt;
  // A failed query may have written part of n, so the default normal is put back.
  if (!s_mapApi->ground(x, y, plane, &alt, n)) {
    n[0] = n[1] = 0;
    n[2] = -1;
  }
  FootprintBuildPolygons(position, plane, facing, size, kind, variant, n, bump);
  if (s_foot.vertices.empty())
    return;
  // Widened before ChunkAddPrint, which hands this range to the dynaset as the box's height.
  chunk->minZ = std::min(chunk->minZ, position[2] - 7);
  chunk->maxZ = std::max(chunk->maxZ, position[2] + 7);
  ChunkAddPrint(chunk);
}

void FootprintsCollect(float eyeX, float eyeY, TArray<HGrModel> *models) {
  int32_t cx = (int32_t)std::floor(eyeX / FOOT_CHUNK);
  int32_t cy = (int32_t)std::floor(eyeY / FOOT_CHUNK);
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      auto it = s_foot.hash.find(ChunkKey(cx + dx, cy + dy));
      if (it == s_foot.hash.end())
        continue;
      Chunk *chunk = *it->second;
      // Marks the chunk as most recently used, also when models is null. Calling this regularly is
      // what keeps the chunks near the eye from eviction.
      s_foot.chunks.splice(s_foot.chunks.end(), s_foot.chunks, it->second);
      if (models)
        models->Add(chunk->model);
    }
}

// The index pointer in info refers to the chunk's own storage and holds only until the chunk's
// next print, its eviction or a shutdown.
bool FootprintChunkGet(int32_t cx, int32_t cy, FootprintChunkInfo *info) {
  Chunk *chunk = ChunkFind(cx, cy);
  if (!chunk)
    return false;
  *info = FootprintChunkInfo{chunk->vertexCount, chunk->ringPos, chunk->indexCount,
                             (uint32_t)chunk->fifo.size(), chunk->minZ, chunk->maxZ,
                             chunk->dynaset, chunk->indices.data()};
  return true;
}

uint32_t FootprintChunkCount() {
  return (uint32_t)s_foot.chunks.size();
}

uint32_t FootprintVertexBytes() {
  return VertexBytes();
}

//============================================================================
// Walked grid
//============================================================================

void WalkedPathMark(float x, float y) {
  const float *rect = s_map.rect;
  if (x < rect[0] || x > rect[2] || y < rect[1] || y > rect[3])
    return;
  float fx = (x - s_walked.origin[0]) / WALK_CELL;
  float fy = (y - s_walked.origin[1]) / WALK_CELL;
  // Rejects negative and NaN values before the casts to unsigned.
  if (!(fx >= 0) || !(fy >= 0))
    return;
  uint32_t cx = (uint32_t)fx, cy = (uint32_t)fy;
  if (cx >= s_walked.width || cy >= s_walked.height)
    return;
  uint16_t &cell = s_walked.cells[(size_t)cy * s_walked.width + cx];
  // A cell holds one mark, and the first one stays.
  if (cell)
    return;
  // A marked point closer than one cell size (1152) can only lie in this cell or the eight around
  // it, so these suffice to keep marks apart. The loop is signed so that column 0 looks at -1 and
  // skips it instead of wrapping.
  for (int32_t ny = (int32_t)cy - 1; ny <= (int32_t)cy + 1; ++ny)
    for (int32_t nx = (int32_t)cx - 1; nx <= (int32_t)cx + 1; ++nx) {
      if (nx < 0 || ny < 0 || (uint32_t)nx >= s_walked.width || (uint32_t)ny >= s_walked.height)
        continue;
      uint16_t c = s_walked.cells[(size_t)ny * s_walked.width + (uint32_t)nx];
      if (!c)
        continue;
      // Turns the 6-bit fractions back into a world position, the reverse of the packing below.
      float px = s_walked.origin[0] + WALK_CELL * (nx + (float)(c & 63) / 63.0f);
      float py = s_walked.origin[1] + WALK_CELL * (ny + (float)((c >> 6) & 63) / 63.0f);
      float dx = px - x, dy = py - y;
      if (dx * dx + dy * dy < WALK_CELL * WALK_CELL)
        return;
    }
  // With the origin at 0, the point (1440, 576) has fx = 1.25 and fy = 0.5. It lands in cell (1,
  // 0) with xf = 15 and yf = 31, stored as 0x87CF.
  uint32_t xf = (uint32_t)std::floor(63.0f * (fx - (float)cx));
  uint32_t yf = (uint32_t)std::floor(63.0f * (fy - (float)cy));
  cell = (uint16_t)(WALKED_CELL_SET | (std::min(yf, 63u) << 6) | std::min(xf, 63u));
}

const uint16_t *AvGetWalkedGridCells(uint32_t *width, uint32_t *height) {
  *width = s_walked.width;
  *height = s_walked.height;
  return s_walked.cells.empty() ? nullptr : s_walked.cells.data();
}
