// The flat models of frame content and the art texture cache.
#include "engine/frame/frmodel.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"

namespace {

constexpr uint32_t VERTEX_FVF = 0x101;  // position, one texture-coordinate set
constexpr uint32_t ART_TEXTURE_FLAGS = 0x30;
constexpr uint32_t ART_LAYER_FLAGS_ADDED = 0x12;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;

// Five packed floats, handed to GrGeosetCreate as raw memory, so the field order and VERTEX_FVF
// have to change together.
struct Vertex {
  float x, y, z, u, v;
};

// ---- Art cache -----------------------------------------------------------

struct ArtRecord : THashKeyStrI {
  THashLink m_link;
  // Owned copy that also backs the hash key m_str, so it has to live as long as the record is in
  // the table.
  char16_t *name = nullptr;
  HGrTexture texture = nullptr;

  virtual ~ArtRecord() {
    HandleCloseSafe(texture);
    MemFree(name);
  }
};

THashTable<ArtRecord, THashKeyStrI> *ArtCache() {
  // Built on the first call and kept from then on; FrameArtFlush empties the table but does not
  // delete it.
  static THashTable<ArtRecord, THashKeyStrI> *s_cache = [] {
    auto *table = new THashTable<ArtRecord, THashKeyStrI>;
    // The link's offset is measured on a real object because ArtRecord has a base and a virtual
    // destructor, for which offsetof is not guaranteed to work.
    ArtRecord probe;
    table->SetLinkOffset((uint32_t)((char *)&probe.m_link - (char *)&probe), 8);
    return table;
  }();
  return s_cache;
}

// ---- Building --------------------------------------------------------------

HGrModel Build(const Vertex *vertices, uint32_t vertexCount, const uint16_t *indices,
               uint32_t indexCount, HGrMaterial material) {
  HGrGeoset geoset = GrGeosetCreate(vertexCount, VERTEX_FVF, vertices, indexCount, indices, 0);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  ASSERT(model);
  HandleCloseSafe(geoset);
  GrModelSetDebugId(model, FRAME_MODEL_DEBUG_ID);
  GrModelSetLayer(model, FRAME_MODEL_LAYER);
  // The identity is loaded on a pushed level and popped afterwards, so the caller's own world
  // transform is back in place when Build returns.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  return model;
}

// Adds 0x180 to the layer flags for the art builders. With layerFlags 0 the material is created
// with 0x180 + 0x12 = 0x192. The caller closes the returned handle.
HGrMaterial ArtMaterial(const char16_t *artFilename, uint32_t texOp, uint32_t layerFlags) {
  return FrameArtGetMaterial(artFilename, texOp, layerFlags | 0x180);
}

// One axis of an art grid: positions P0..P3 from lo to hi and the texture
// coordinate of each, measured from lo's side of the art; false when the
// margins do not fit and the border art is cut off.
bool GridAxis(float lo, float hi, float mLo, float mHi, float size, float P[4], float T[4]) {
  float half = 0.5f / size;
  P[0] = lo;
  P[3] = hi;
  // hi may lie below lo; the margins then step downwards from lo, and the order test below is
  // turned round as well.
  if (hi > lo) {
    P[1] = lo + mLo;
    P[2] = hi - mHi;
  } else {
    P[1] = lo - mLo;
    P[2] = hi + mHi;
  }
  // With margins of 8 and 8, a span of 0 to 100 gives 8 and 92 and fits, while 0 to 10 gives 8 and
  // 2 and does not.
  bool ordered = hi > lo ? P[2] > P[1] : P[2] <= P[1];
  if (ordered) {
    // Scales 0..1 into half..1 - half, so a margin of 8 in art of 32 gives 0.25 * 31/32 + 1/64 =
    // 0.2578.
    float k = 1 - 2 * half;
    T[1] = (mLo / size) * k + half;
    T[2] = (1 - mHi / size) * k + half;
  } else {
    // Both inner positions meet where the margins' proportion divides the span: 0 to 12 with
    // margins 4 and 12 meets at 3. The divisor is above zero, since margins that do not fit add up
    // to more than nothing.
    P[1] = P[2] = lo + (hi - lo) * mLo / (mLo + mHi);
    T[1] = std::fabs(P[1] - lo) / size;
    T[2] = 1 - std::fabs(hi - P[1]) / size;
  }
  T[0] = half;
  T[3] = 1 - half;
  return ordered;
}

}  // namespace

HGrMaterial FrameArtGetMaterial(const char16_t *artFilename, uint32_t texOp, uint32_t layerFlags) {
  ASSERT(artFilename);
  THashTable<ArtRecord, THashKeyStrI> *cache = ArtCache();
  ArtRecord *ptr = cache->Find(THashKeyStrI(artFilename));
  if (!ptr) {
    HGrTexture texture = GrTextureLoad(artFilename, ART_TEXTURE_FLAGS);
    ASSERT(texture);
    ptr = new ArtRecord;
    ptr->name = StrDup(artFilename);
    // The key must point at the record's own copy, since the record outlives this call, and must
    // be set before the record enters the table.
    ptr->m_str = ptr->name;
    ptr->texture = texture;
    cache->HashAdd(ptr, StrHashI(ptr->name));
  }
  ASSERT(ptr->texture);
  if (!(layerFlags & FRAME_MODEL_ART_NO_DEFAULT_FLAGS))
    layerFlags += ART_LAYER_FLAGS_ADDED;
  return GrMaterialCreate(1, &ptr->texture, &texOp, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS,
                          texOp < 13 ? 0 : 12);
}

void FrameArtFlush() {
  THashTable<ArtRecord, THashKeyStrI> *cache = ArtCache();
  // Takes the head afresh each time and unlinks before deleting, so the walk does not step through
  // a freed record.
  while (ArtRecord *record = cache->Head()) {
    cache->Unlink(record);
    delete record;
  }
}

uint32_t FrameArtCacheCount() {
  uint32_t count = 0;
  THashTable<ArtRecord, THashKeyStrI> *cache = ArtCache();
  for (ArtRecord *r = cache->Head(); r; r = cache->Next(r))
    ++count;
  return count;
}

HGrModel FrameModelCreateQuad(const FrameRect &rect, FramePoint uvA, FramePoint uvB,
                              HGrMaterial material) {
  const Vertex vertices[4] = {
      {rect.x0, rect.y0, 0, uvA.x, uvB.y},
      {rect.x1, rect.y0, 0, uvB.x, uvB.y},
      {rect.x0, rect.y1, 0, uvA.x, uvA.y},
      {rect.x1, rect.y1, 0, uvB.x, uvA.y},
  };
  static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
  return Build(vertices, 4, INDICES, 6, material);
}

HGrModel FrameModelCreateArtQuad(const FrameRect &rect, const char16_t *artFilename,
                                 Coord2u artDims, FramePoint srcPos, FramePoint srcSize,
                                 uint32_t texOp, uint32_t layerFlags) {
  HGrMaterial material = ArtMaterial(artFilename, texOp, layerFlags);
  float w = (float)artDims.x, h = (float)artDims.y;
  // Half a texel keeps samples inside the source rectangle: a source from 8 to 16 in art of 32
  // gives u from 0.265625 to 0.484375.
  float hu = 0.5f / w, hv = 0.5f / h;
  float uA = srcPos.x / w + hu, uB = (srcPos.x + srcSize.x) / w - hu;
  float vA = srcPos.y / h + hv, vB = (srcPos.y + srcSize.y) / h - hv;
  const Vertex vertices[4] = {
      {rect.x0, rect.y0, 0, uA, vB},
      {rect.x1, rect.y0, 0, uB, vB},
      {rect.x1, rect.y1, 0, uB, vA},
      {rect.x0, rect.y1, 0, uA, vA},
  };
  static const uint16_t INDICES[6] = {0, 2, 1, 0, 3, 2};
  HGrModel model = Build(vertices, 4, INDICES, 6, material);
  HandleClose(material);
  return model;
}

HGrModel FrameModelCreateArtGrid(const FrameRect &rect, const float margins[4],
                                 const char16_t *artFilename, Coord2u artDims, uint32_t texOp,
                                 uint32_t layerFlags) {
  ASSERT(margins);
  HGrMaterial material = ArtMaterial(artFilename, texOp, layerFlags);
  // Only the positions are used from the y axis: GridAxis counts coordinates from y0, whereas v
  // runs the other way, so V is worked out below.
  float X[4], U[4], Y[4], unused[4];
  GridAxis(rect.x0, rect.x1, margins[0], margins[2], (float)artDims.x, X, U);
  bool rowsFit = GridAxis(rect.y0, rect.y1, margins[1], margins[3], (float)artDims.y, Y, unused);
  // v runs downwards through the art: the row at y0 takes the art's
  // bottom, and each border reads a band of its own margin.
  float h = (float)artDims.y, hv = 0.5f / h;
  float V[4] = {1 - hv, 0, 0, hv};
  if (rowsFit) {
    float k = 1 - 2 * hv;
    // For margins of 4 at the bottom and 12 at the top in art of 32, V[1] is 0.8633 and V[2] is
    // 0.3789.
    V[1] = (1 - margins[1] / h) * k + hv;
    V[2] = (margins[3] / h) * k + hv;
  } else {
    V[1] = 1 - std::fabs(Y[1] - rect.y0) / h;
    V[2] = std::fabs(rect.y1 - Y[1]) / h;
  }
  // Corner blocks: (column a, column b, row a, row b).
  static const uint32_t BLOCKS[4][4] = {{0, 1, 0, 1}, {2, 3, 0, 1}, {2, 3, 2, 3}, {0, 1, 2, 3}};
  // Sixteen vertices are enough because the corner blocks cover each grid point once; the other
  // five cells join vertices of neighbouring blocks.
  Vertex vertices[16];
  for (uint32_t b = 0; b < 4; ++b) {
    uint32_t ca = BLOCKS[b][0], cb = BLOCKS[b][1], ra = BLOCKS[b][2], rb = BLOCKS[b][3];
    vertices[4 * b + 0] = {X[ca], Y[ra], 0, U[ca], V[ra]};
    vertices[4 * b + 1] = {X[cb], Y[ra], 0, U[cb], V[ra]};
    vertices[4 * b + 2] = {X[cb], Y[rb], 0, U[cb], V[rb]};
    vertices[4 * b + 3] = {X[ca], Y[rb], 0, U[ca], V[rb]};
  }
  // Two triangles for each of the nine cells. The centre, for example, is 2, 8, 7 and 2, 13, 8; it
  // has no area when margins do not fit, as two inner columns or rows then coincide.
  static const uint16_t INDICES[54] = {0,  2,  1,  0,  3,  2,  1,  7,  4,  1,  2,  7,  2,  8,
                                       7,  2,  13, 8,  3,  13, 2,  3,  12, 13, 4,  6,  5,  4,
                                       7,  6,  7,  9,  6,  7,  8,  9,  8,  10, 9,  8,  11, 10,
                                       12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11};
  HGrModel model = Build(vertices, 16, INDICES, 54, material);
  HandleClose(material);
  return model;
}

HGrModel FrameModelCreateDashedRect(const FrameRect &rect, uint32_t color, uint32_t pattern) {
  const Coord2u dims(32, 32);
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  // The rows are all alike. Bit 0 of the pattern is the texel at u = 0, and a clear bit writes 0
  // to all four bytes.
  for (uint32_t y = 0; y < 32; ++y) {
    for (uint32_t x = 0; x < 32; ++x)
      BytePutLe32((uint8_t *)bits[0] + 4 * (32 * y + x), (pattern >> x & 1) ? color : 0);
  }
  HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, ART_TEXTURE_FLAGS);
  GrImageFree(bits);
  const uint32_t op = 7, layerFlags = 0x400312;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, MATERIAL_FLAGS, 0);
  HandleCloseSafe(texture);

  // Each edge is a one-unit quad inside the rectangle: u runs 1/32 a unit
  // along it, so the pattern repeats every 32 units.
  float w = (rect.x1 - rect.x0) / 32, h = (rect.y1 - rect.y0) / 32;
  const float t = 1.0f / 32;
  const FrameRect edges[4] = {
      {rect.x0, rect.y0, rect.x1, rect.y0 + 1},  // bottom
      {rect.x0, rect.y1 - 1, rect.x1, rect.y1},  // top
      {rect.x0, rect.y0, rect.x0 + 1, rect.y1},  // left
      {rect.x1 - 1, rect.y0, rect.x1, rect.y1},  // right
  };
  Vertex vertices[16];
  uint16_t indices[24];
  for (uint32_t e = 0; e < 4; ++e) {
    const FrameRect &r = edges[e];
    Vertex *v = vertices + 4 * e;
    // The side edges swap the axes so that the dashes run up them: a height of 16 gives u from 0
    // to 0.5.
    if (e < 2) {  // u along x
      v[0] = {r.x0, r.y0, 0, 0, t};
      v[1] = {r.x1, r.y0, 0, w, t};
      v[2] = {r.x0, r.y1, 0, 0, 0};
      v[3] = {r.x1, r.y1, 0, w, 0};
    } else {  // u along y
      v[0] = {r.x0, r.y0, 0, 0, 0};
      v[1] = {r.x1, r.y0, 0, 0, t};
      v[2] = {r.x0, r.y1, 0, h, 0};
      v[3] = {r.x1, r.y1, 0, h, t};
    }
    static const uint16_t QUAD[6] = {0, 2, 1, 1, 2, 3};
    for (uint32_t i = 0; i < 6; ++i)
      indices[6 * e + i] = (uint16_t)(4 * e + QUAD[i]);
  }
  HGrModel model = Build(vertices, 16, indices, 24, material);
  HandleClose(material);
  return model;
}
