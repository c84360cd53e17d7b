/*
 * Draws moving surf along a map's shore lines. ShoreLoad turns map data into chains of points;
 * ShoreUpdate keeps a window of grid cells round the eye, and when the eye enters another cell
 * MoveWindow frees the cells left behind and has BuildCell cut the chains into textured strips for
 * the new ones. A cell holds two copies of its model, whose waves run half a period apart through
 * texture offset and alpha. ShoreAddModels then hands over the models of visible cells, using the
 * position and window left by the last ShoreUpdate, so the update comes first. Lighting set by
 * ShoreSetLighting shows from the next update on.
 */
#include "engine/map/shore/shore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr uint32_t HEADER_BYTES = 8;
// Flags, height, alpha, wave rate and point count, four bytes apiece; the points and a texture
// index follow.
constexpr uint32_t CHAIN_HEAD_BYTES = 20;
// White with zero alpha: a blend towards it fades the alpha without darkening the colour.
constexpr uint32_t TRANSPARENT_WHITE = 0x00FFFFFF;
constexpr uint32_t SHORE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t SHORE_SORT = 6;
constexpr uint32_t SHORE_MATERIAL_FLAGS = 64;
constexpr uint32_t VIS_CHUNKS = 25;  // level 4 of the visibility grid
constexpr int32_t VIS_CAMERA_CHUNK = 12;

// Shared by all shores; while it is null, ShoreAddModels leaves out no cell for visibility.
ShoreVisDataProc s_visDataProc;

// The name'th of a list of NUL-terminated names ended by an empty one.
const char16_t *NameAt(const char16_t *names, uint32_t index) {
  if (!names)
    return nullptr;
  for (const char16_t *name = names; *name; name += StrLen(name) + 1)
    if (!index--)
      return name;
  return nullptr;
}

// A zero vector stays zero instead of becoming NaN through a division by zero.
void Normalise(float v[2]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (len > 0) {
    v[0] /= len;
    v[1] /= len;
  }
}

// The sum of the left perpendiculars of the segments round point i.
void Direction(const ShoreChain &chain, int32_t i, float d[2]) {
  const int32_t n = (int32_t)chain.points.Count();
  const bool loop = chain.closed != 0;
  // The summed perpendiculars amount to that of the line from point i-k to point i+k. On a loop of
  // four points with k = 2 those are the same point and the sum would vanish, so short loops look
  // one segment each way.
  int32_t k = loop && n < 8 ? 1 : 2;
  d[0] = d[1] = 0;
  for (int32_t s = i - k; s <= i + k - 1; ++s) {
    int32_t a = s, b = s + 1;
    if (loop) {
      // The second modulo is needed because % keeps the sign: with n = 5, s = -2 gives -2, then 3.
      a = ((a % n) + n) % n;
      b = ((b % n) + n) % n;
    } else if (a < 0 || b >= n) {
      // An open chain has no segments beyond its ends, so an end point takes its direction from
      // one side alone.
      continue;
    }
    const ShorePoint &p = chain.points[a], &q = chain.points[b];
    // A segment running along +x, (1, 0), adds (0, 1): the strip reaches out to the left of the
    // chain's order of points. Long segments weigh more, as nothing is normalised before the sum.
    d[0] += -(q.y - p.y);
    d[1] += q.x - p.x;
  }
  Normalise(d);
}

// Half open, so a point on the border between two cells belongs to one of them and its segment is
// not built twice.
bool InRect(const ShorePoint &p, const float rect[4]) {
  return rect[0] <= p.x && p.x < rect[2] && rect[1] <= p.y && p.y < rect[3];
}

}  // namespace

namespace {

// The rectangle comes from the map file: a span that is not a number, or
// none, has no cells; a vast one is held to what an int counts.
constexpr float MAX_CELLS = 32767.0f;

// Rounds to the nearest count, so a span of 3.6 cells has 4.
int32_t CellCount(float span) {
  float cells = span / SHORE_CELL;
  if (!(cells > 0.0f))
    return 0;
  return MathRoundToInt(std::fmin(cells, MAX_CELLS));
}

// floor(v), held within [-1, MAX_CELLS + 1].
int32_t FloorCell(float v) {
  // The negated test sends a NaN to -1 as well. Both limits apply before the cast, since
  // converting a float beyond the range of an int is undefined.
  if (!(v >= -1.0f))
    return -1;
  return (int32_t)std::floor(std::fmin(v, MAX_CELLS + 1.0f));
}

// Resetting the record drops the closed handles and the deleted array, so a later pass over the
// cells cannot release them again.
void ShoreFreeCell(ShoreCell *cell) {
  HandleCloseSafe(cell->modelA);
  HandleCloseSafe(cell->modelB);
  delete[] cell->rates;
  *cell = ShoreCell{};
}

}  // namespace

Shore *ShoreCreate(const float mapRect[4]) {
  ASSERT(mapRect);
  Shore *shore = new Shore();
  for (int i = 0; i < 4; ++i)
    shore->mapRect[i] = mapRect[i];
  // Outside the map, so that the first update always moves.
  shore->lastPos[0] = mapRect[0] - (mapRect[2] - mapRect[0]);
  shore->lastPos[1] = mapRect[3] + (mapRect[3] - mapRect[1]);
  shore->color[0] = shore->color[1] = shore->color[2] = 255;
  shore->cellRange[2] = CellCount(mapRect[2] - mapRect[0]);
  shore->cellRange[3] = CellCount(mapRect[3] - mapRect[1]);
  shore->materialState = SHORE_MATERIAL_UNTESTED;
  return shore;
}

void ShoreDestroy(Shore *shore) {
  if (!shore)
    return;
  for (ShoreCell &cell : shore->cells)
    ShoreFreeCell(&cell);
  for (uint32_t i = 0; i < shore->chains.Count(); ++i)
    delete shore->chains[i];
  delete shore;
}

Shore *ShoreLoad(const float mapRect[4], uint32_t bytes, const void *data, const char16_t *names) {
  ASSERT_MSG(!bytes || data, "!bloatDataLength || bloatData");
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // The size test comes first, because the two reads after it need the eight header bytes.
  if (bytes < HEADER_BYTES || ByteGetLe32(p) != SHORE_SIGNATURE ||
      ByteGetLe32(p + 4) != SHORE_VERSION)
    return nullptr;
  const uint8_t *end = p + bytes;
  const uint8_t *cursor = p + HEADER_BYTES;
  Shore *shore = ShoreCreate(mapRect);
  bool ok = end - cursor >= 4;
  // A count of zero is valid: the loop is skipped and ok stays true, giving a shore without
  // chains.
  uint32_t count = ok ? ByteGetLe32(cursor) : 0;
  if (ok)
    cursor += 4;
  for (uint32_t c = 0; ok && c < count; ++c) {
    // Cleared until the chain is complete, so that each break below ends as a failed load and the
    // shore is destroyed.
    ok = false;
    if (end - cursor < (ptrdiff_t)CHAIN_HEAD_BYTES)
      break;
    uint32_t flags = ByteGetLe32(cursor);
    float height = MsGetFloat(cursor + 4);
    float alpha = MsGetFloat(cursor + 8);
    float rate = MsGetFloat(cursor + 12);
    uint32_t n = ByteGetLe32(cursor + 16);
    cursor += CHAIN_HEAD_BYTES;
    // The negated test also refuses a NaN.
    if (!(alpha >= 0.0f && alpha <= 1.0f) || n < 2)
      break;
    // Reckoned in 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32 bits and pass. The
    // extra 4 bytes are the texture index behind the points.
    if ((uint64_t)(end - cursor) < (uint64_t)n * 8 + 4)
      break;
    const char16_t *texture = NameAt(names, ByteGetLe32(cursor + (size_t)n * 8));
    if (!texture)
      break;
    // Allocated after the last check that can break out, so a refused chain leaves nothing to
    // free.
    ShoreChain *chain = new ShoreChain();
    chain->closed = flags & 1;
    chain->height = height;
    chain->alpha = alpha;
    chain->waveRate = rate;
    chain->points.SetCount(n);
    for (uint32_t i = 0; i < n; ++i, cursor += 8) {
      ShorePoint pt = {MsGetFloat(cursor), MsGetFloat(cursor + 4)};
      chain->points[i] = pt;
      // The first point seeds all four bounds; starting from zero would stretch the box to the
      // origin.
      if (!i || pt.x < chain->bounds[0]) chain->bounds[0] = pt.x;
      if (!i || pt.y < chain->bounds[1]) chain->bounds[1] = pt.y;
      if (!i || pt.x > chain->bounds[2]) chain->bounds[2] = pt.x;
      if (!i || pt.y > chain->bounds[3]) chain->bounds[3] = pt.y;
    }
    cursor += 4;
    // The terminator is copied too, since the array is later passed on as a plain string.
    chain->texture.Append(texture, StrLen(texture) + 1);
    shore->chains.Add(chain);
    ok = true;
  }
  uint32_t endBytes = 0;
  // The chains must be followed by an end chunk whose stated size fits in the bytes that remain.
  ok = ok && MsChunkRead(MAP_STAGE_BLOAT, &cursor, end, MS_CHUNK_TAG_END, &endBytes) &&
       endBytes <= (uint64_t)(end - cursor);
  if (!ok) {
    ShoreDestroy(shore);
    return nullptr;
  }
  return shore;
}

// Appends a strip for the segments that start inside rect. Points become pairs, the outer vertex
// first and the shore-line vertex second, and a quad joins a pair to the one after it. An open
// chain of three points, all inside, gives 3 pairs, 6 vertices and 12 indices.
void ShoreBuildStrip(const ShoreChain &chain, const float rect[4], const uint32_t texDims[2],
                     TArray<ShoreVertex> *vertices, TArray<uint16_t> *indices) {
  const uint32_t n = chain.points.Count();
  ASSERT_MSG(n >= 2, "pointCount >= 2");
  ASSERT(texDims[0] && vertices && indices);
  const bool loop = chain.closed != 0;
  // The strip's width follows the texture's height at 96 units to 112 texels: a height of 128
  // gives about 109.7 units.
  const float depth = (float)texDims[1] * 96.0f / 112.0f;
  const float z0 = chain.height - 1.0f;
  const uint32_t alphaByte = (uint32_t)(chain.alpha * 255.0f);
  const uint32_t first = vertices->Count();
  float u = 0;

  auto appendPair = [&](uint32_t i, bool transparent) {
    const ShorePoint &p = chain.points[i];
    float d[2];
    Direction(chain, (int32_t)i, d);
    vertices->Add({p.x + d[0] * depth, p.y + d[1] * depth, z0 / 2, TRANSPARENT_WHITE, u, 1.0f});
    vertices->Add({p.x, p.y, z0, transparent ? TRANSPARENT_WHITE : alphaByte << 24 | 0xFFFFFF, u,
                   0.0f});
  };

  TArray<uint32_t> quads(16);
  // A loop has one more segment, from the last point back to the first.
  const uint32_t segments = loop ? n : n - 1;
  for (uint32_t i = 0; i < segments; ++i) {
    uint32_t next = i + 1 < n ? i + 1 : 0;
    ASSERT_MSG(i + 1 < n || loop, "(i + 1 < pointCount) || loop");
    const ShorePoint &p = chain.points[i], &q = chain.points[next];
    float length = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
    // The start point alone decides which cell owns a segment, so a segment crossing a border is
    // built whole by the cell it starts in.
    if (InRect(p, rect)) {
      uint32_t b = vertices->Count() - first;
      appendPair(i, !loop && i == 0);
      // The texture runs on along the whole chain, across cells.
      u += length * 112.0f / (96.0f * (float)texDims[0]);
      // Corners b + 2 and b + 3 do not exist yet. They come from the next segment's start pair or
      // from the closing pair below.
      const uint16_t quad[6] = {(uint16_t)b,       (uint16_t)(b + 3), (uint16_t)(b + 1),
                                (uint16_t)b,       (uint16_t)(b + 2), (uint16_t)(b + 3)};
      for (uint16_t index : quad)
        indices->Add((uint16_t)(first + index));
      quads.Add(first + b);
      // Closes a run when the chain ends or leaves the cell. A loop lying wholly inside repeats
      // its first point here with the u reached by then, so the texture does not run backwards
      // across the seam.
      if (i + 1 == segments || !InRect(q, rect))
        appendPair(next, !loop && next == n - 1);
    } else {
      // Segments owned by other cells still advance u, so neighbouring cells agree on the texture
      // position at their border.
      u += length * 112.0f / (96.0f * (float)texDims[0]);
    }
  }

  // A quad whose outer edge crosses its shore line faces down: swap the
  // outer and shore-line corners of its start.
  for (uint32_t qi = 0; qi < quads.Count(); ++qi) {
    // Runs after all pairs are in place. In a continuous run, vertex b + 2 also starts the next
    // quad, so an exchange affects that quad's test and the order of the quads matters.
    uint32_t b = quads[qi];
    const ShoreVertex &a = (*vertices)[b], &c = (*vertices)[b + 2], &d = (*vertices)[b + 3];
    float e1[3] = {d.x - c.x, d.y - c.y, d.z - c.z};
    float e2[3] = {a.x - c.x, a.y - c.y, a.z - c.z};
    float nx = e1[1] * e2[2] - e1[2] * e2[1];
    float ny = e1[2] * e2[0] - e1[0] * e2[2];
    float nz = e1[0] * e2[1] - e1[1] * e2[0];
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Shore points (0,0) and (1,0) with outer vertices (0,1) and (1,1) give nz = -1 and stay. With
    // the outer vertices crossed, (1,1) and (0,1), nz is +1 and vertices b and b + 2 change
    // places. The negated test leaves a NaN alone.
    if (len == 0 || !(nz / len >= 0))
      continue;
    ShoreVertex t = (*vertices)[b];
    (*vertices)[b] = (*vertices)[b + 2];
    (*vertices)[b + 2] = t;
  }
}

// Gives the position within the wave, the second wave running half a period ahead. With a period
// of 4 at time 5, the first is at 0.25 and the second at 0.75. A period of zero holds both at 0.5.
float ShoreWavePhase(double time, float period, bool second) {
  if (period == 0)
    return 0.5f;
  double t = second ? 0.5 * period + time : time;
  return (float)std::fmod(t / period, 1.0);
}

void ShoreWaveShape(float phase, float *alpha, float *offset) {
  constexpr float PI = 3.14159265f;
  // Alpha lingers near 0.5, then climbs to 0.9 while the offset goes from -1 to 0.0625. The second
  // half starts from those same values, so there is no jump at 0.5; it fades alpha to 0 as the
  // offset falls back to about -0.249.
  if (phase < 0.5f) {
    *alpha = 0.5f + 0.4f * std::pow(2.0f * phase, 8.0f);
    *offset = std::sin(phase * PI) * 1.0625f - 1.0f;
  } else {
    float a = (phase - 0.5f) * PI;
    *alpha = 0.9f * std::cos(a);
    *offset = std::cos(a / 2.0f) * 1.0625f - 1.0f;
  }
}

void ShoreSetLighting(Shore *shore, const float direction[3], const uint8_t color1[3],
                      float scale1, const uint8_t color2[3], float scale2) {
  ASSERT_MSG(shore, "shore");
  if (!shore)
    return;
  for (int i = 0; i < 3; ++i)
    shore->lightDir[i] = direction[i];
  // The z of the direction scales the first colour; the second is added whole. With z = 0.5, unit
  // scales and channel values 200 and 50, the result is 150.
  float e = direction[2];
  // Stored colours come blue first; the shore keeps red first.
  for (int i = 0; i < 3; ++i) {
    float c1 = (float)color1[i] * scale1 / 255.0f;
    float c2 = (float)color2[i] * scale2 / 255.0f;
    float v = (e * c1 + c2) * 255.0f;
    // Clamped before the cast, as a float outside a byte's range has no defined conversion; a
    // negative sum becomes 0.
    shore->color[2 - i] = v >= 255.0f ? 255 : v > 0 ? (uint8_t)v : 0;
  }
}

// Returns the previous callback, so a caller can put it back.
ShoreVisDataProc ShoreSetVisDataProc(ShoreVisDataProc proc) {
  ShoreVisDataProc old = s_visDataProc;
  s_visDataProc = proc;
  return old;
}

void ShoreGetTextureDims(ShoreChain *chain, uint32_t dims[2]) {
  ASSERT_MSG(chain->texture.Count(), "m_texture");
  // A width of zero means not asked yet. The 128 by 128 fallback is stored as well, so a failed
  // load is neither retried nor logged again for this chain, and ShoreBuildStrip has a nonzero
  // width to divide by.
  if (!chain->texDims[0]) {
    Coord2u size = {0, 0};
    if (!GrImageLoad(chain->texture.Ptr(), nullptr, nullptr, nullptr, &size, nullptr) ||
        !size.x) {
      LogMsg(2, u"Could not get texture dimensions for shore texture.\n");
      size = {128, 128};
    }
    chain->texDims[0] = size.x;
    chain->texDims[1] = size.y;
  }
  dims[0] = chain->texDims[0];
  dims[1] = chain->texDims[1];
}

namespace {

// The two-stage material: the texture, then the vertex colour and alpha
// over it, its texture coordinates moved by transform slot j.
HGrMaterial PassMaterial(HGrTexture texture, uint32_t j) {
  const uint32_t op = 7, stages = 2;
  const HGrTexture textures[2] = {texture, nullptr};
  const uint32_t args[2] = {9, 3}, colorOp[2] = {0, 0xd}, alphaOp[2] = {0, 0xd};
  const int32_t transforms[2] = {(int32_t)j, -1};
  return GrMaterialCreatePasses(1, &op, &stages, 2, textures, args, colorOp, alphaOp, nullptr,
                                nullptr, transforms, SHORE_MATERIAL_FLAGS, SHORE_SORT);
}

// The one-stage fallback. It uses transform slot j just as the two-stage material does, so SetWave
// moves either kind alike.
HGrMaterial SimpleMaterial(HGrTexture texture, uint32_t j) {
  const uint32_t op = 7, flags = 10594;
  const int32_t array = -1, transform = (int32_t)j;
  return GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, SHORE_MATERIAL_FLAGS,
                          SHORE_SORT);
}

HGrMaterial StripMaterial(Shore *shore, const ShoreChain &chain, uint32_t j) {
  HGrTexture texture = GrTextureLoad(chain.texture.Ptr(), 0);
  HGrMaterial material = nullptr;
  // After the first strip has been tested, either the passes bit is set and later strips try the
  // two-stage material, or neither bit is set and they go straight to the simple one.
  if (shore->materialState & (SHORE_MATERIAL_PASSES | SHORE_MATERIAL_UNTESTED)) {
    material = PassMaterial(texture, j);
    if (shore->materialState & SHORE_MATERIAL_UNTESTED) {
      // Tested once per shore, on its first strip.
      shore->materialState &= ~SHORE_MATERIAL_UNTESTED;
      if (material && GrDeviceValidateMaterial(nullptr, material)) {
        shore->materialState |= SHORE_MATERIAL_PASSES;
      } else {
        HandleCloseSafe(material);
        material = nullptr;
        shore->materialState &= ~SHORE_MATERIAL_PASSES;
      }
    }
  }
  if (!material)
    material = SimpleMaterial(texture, j);
  HandleCloseSafe(texture);
  return material;
}

// Records are stored by row relative to gridOrigin, not by map cell: with the origin at (10, 20),
// cell (12, 21) is record SHORE_GRID + 2. The origin must therefore match the records whenever
// this is called.
ShoreCell *CellRecord(Shore *shore, int32_t cx, int32_t cy) {
  int32_t ox = cx - shore->gridOrigin[0], oy = cy - shore->gridOrigin[1];
  ASSERT_MSG(ox >= 0 && ox < SHORE_GRID, "offset.x < m_gridDims.x");
  ASSERT_MSG(oy >= 0 && oy < SHORE_GRID, "offset.y < m_gridDims.y");
  return &shore->cells[oy * SHORE_GRID + ox];
}

void BuildCell(Shore *shore, int32_t cx, int32_t cy) {
  const float rect[4] = {shore->mapRect[0] + SHORE_CELL * (float)cx,
                         shore->mapRect[1] + SHORE_CELL * (float)cy,
                         shore->mapRect[0] + SHORE_CELL * (float)(cx + 1),
                         shore->mapRect[1] + SHORE_CELL * (float)(cy + 1)};
  // These three lists grow together, so index j names the same strip as geoset, material, texture
  // transform slot and wave period.
  TArray<HHandle> geosets(8);
  TArray<HHandle> materials(8);
  TArray<float> rates(8);
  for (uint32_t c = 0; c < shore->chains.Count(); ++c) {
    ShoreChain *chain = shore->chains[c];
    // Touching counts: a straight chain along an axis has a flat box, and
    // a strict test would drop it. A cell the chain only touches gets no
    // vertices, since the strip takes the points inside the cell.
    if (!(std::fmax(chain->bounds[0], rect[0]) <= std::fmin(chain->bounds[2], rect[2]) &&
          std::fmax(chain->bounds[1], rect[1]) <= std::fmin(chain->bounds[3], rect[3])))
      continue;
    uint32_t dims[2];
    ShoreGetTextureDims(chain, dims);
    TArray<ShoreVertex> vertices(64);
    TArray<uint16_t> indices(96);
    ShoreBuildStrip(*chain, rect, dims, &vertices, &indices);
    if (!vertices.Count())
      continue;
    // 16-bit indices: a strip with more vertices than they reach is cut.
    if (vertices.Count() > 0x10000)
      continue;
    // Six 4-byte slots per vertex, in the order SHORE_FVF needs: position, colour, texture
    // coordinates. The colour's bits are copied, since assigning it would convert the integer to a
    // float.
    TArray<float> packed(vertices.Count() * 6);
    for (uint32_t v = 0; v < vertices.Count(); ++v) {
      const ShoreVertex &sv = vertices[v];
      float f[6] = {sv.x, sv.y, sv.z, 0, sv.u, sv.v};
      std::memcpy(&f[3], &sv.color, 4);
      packed.Append(f, 6);
    }
    // Flags 3: the geoset takes both blocks.
    HGrGeoset geoset = GrGeosetCreate(vertices.Count(), SHORE_FVF, packed.Ptr(), indices.Count(),
                                      indices.Ptr(), 3);
    // The geoset has taken both buffers, so the arrays let go of them before their destructors
    // could free them. This stands ahead of the null test so that it happens on both paths.
    packed.m_data = nullptr;
    indices.m_data = nullptr;
    packed.m_alloc = packed.m_count = indices.m_alloc = indices.m_count = 0;
    if (!geoset)
      continue;
    uint32_t j = geosets.Count();
    geosets.Add(geoset);
    materials.Add(StripMaterial(shore, *chain, j));
    // Stores the period, the inverse of the rate: 0.25 becomes 4. A rate of zero stays zero, which
    // ShoreWavePhase takes as a wave standing still.
    rates.Add(chain->waveRate != 0 ? 1.0f / chain->waveRate : 0.0f);
  }
  // The record is overwritten without being freed, so the caller must have emptied it.
  ShoreCell *cell = CellRecord(shore, cx, cy);
  cell->count = rates.Count();
  cell->rates = nullptr;
  if (cell->count) {
    cell->rates = new float[cell->count];
    std::memcpy(cell->rates, rates.Ptr(), cell->count * sizeof(float));
  }
  if (geosets.Count()) {
    cell->modelA = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    // The second wave needs its own model, because texture offset and colour are set per model.
    cell->modelB = cell->modelA ? GrModelDuplicate(cell->modelA) : nullptr;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    if (cell->modelA)
      GrModelSetTransform(cell->modelA, 0);
    if (cell->modelB)
      GrModelSetTransform(cell->modelB, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  for (uint32_t i = 0; i < geosets.Count(); ++i) {
    HandleClose(geosets[i]);
    HandleCloseSafe(materials[i]);
  }
}

bool SameRect(const int32_t a[4], const int32_t b[4]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

bool Inside(const int32_t r[4], int32_t x, int32_t y) {
  return r[0] <= x && x < r[2] && r[1] <= y && y < r[3];
}

void MoveWindow(Shore *shore, int32_t cx, int32_t cy) {
  // The window is half open: it starts SHORE_REACH cells before the eye's cell and ends just short
  // of SHORE_REACH cells after it, cut to the map. Its sides must not exceed SHORE_GRID.
  int32_t next[4] = {std::max(cx - SHORE_REACH, shore->cellRange[0]),
                     std::max(cy - SHORE_REACH, shore->cellRange[1]),
                     std::min(cx + SHORE_REACH, shore->cellRange[2]),
                     std::min(cy + SHORE_REACH, shore->cellRange[3])};
  // All empty windows take the same form, so SameRect sees two of them as equal.
  if (next[0] >= next[2] || next[1] >= next[3])
    next[0] = next[1] = next[2] = next[3] = 0;
  int32_t *cur = shore->window;
  if (SameRect(next, cur))
    return;
  bool overlap = std::max(next[0], cur[0]) < std::min(next[2], cur[2]) &&
                 std::max(next[1], cur[1]) < std::min(next[3], cur[3]);
  if (overlap) {
    // Free the cells that leave, then move the staying records to their
    // new places; the freed ones end where the entering cells go.
    for (int32_t y = cur[1]; y < cur[3]; ++y)
      for (int32_t x = cur[0]; x < cur[2]; ++x)
        if (!Inside(next, x, y))
          ShoreFreeCell(CellRecord(shore, x, y));
    // The copy moves ownership: handles and rate arrays go to their new slots, and the memcpy
    // wipes the old ones, so no two records hold the same resource.
    ShoreCell moved[SHORE_GRID * SHORE_GRID] = {};
    for (int32_t y = cur[1]; y < cur[3]; ++y)
      for (int32_t x = cur[0]; x < cur[2]; ++x)
        if (Inside(next, x, y))
          moved[(y - next[1]) * SHORE_GRID + (x - next[0])] = *CellRecord(shore, x, y);
    std::memcpy(shore->cells, moved, sizeof moved);
    // Changed after the old records have been read and before BuildCell runs, because CellRecord
    // looks both up through it.
    shore->gridOrigin[0] = next[0];
    shore->gridOrigin[1] = next[1];
    for (int32_t y = next[1]; y < next[3]; ++y)
      for (int32_t x = next[0]; x < next[2]; ++x)
        if (!Inside(cur, x, y))
          BuildCell(shore, x, y);
  } else {
    for (ShoreCell &cell : shore->cells)
      ShoreFreeCell(&cell);
    shore->gridOrigin[0] = next[0];
    shore->gridOrigin[1] = next[1];
    for (int32_t y = next[1]; y < next[3]; ++y)
      for (int32_t x = next[0]; x < next[2]; ++x)
        BuildCell(shore, x, y);
  }
  // Written last, as cur points at this same array and the loops above still need the old window.
  std::memcpy(shore->window, next, sizeof next);
}

int32_t CellOf(float v, float min) {
  return FloorCell((v - min) / SHORE_CELL);
}

// Loads and changes the current texture transform, so the caller must have pushed that stack. The
// translation has to be in place before GrModelSetTextureTransform is called for slot j.
void SetWave(HGrModel model, uint32_t j, float phase, float shift, const uint8_t color[3]) {
  float alpha, offset;
  ShoreWaveShape(phase, &alpha, &offset);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  const float move[3] = {shift, offset, 0};
  GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
  GrModelSetTextureTransform(model, j);
  float a = alpha * 255.0f;
  uint32_t alphaByte = a >= 255.0f ? 255 : a > 0 ? (uint32_t)a : 0;
  uint32_t argb = alphaByte << 24 | (uint32_t)color[0] << 16 | (uint32_t)color[1] << 8 | color[2];
  GrModelSetSubmodelColor(model, j, &argb);
}

}  // namespace

void ShoreUpdate(Shore *shore, float elapsed, float waterAltitude, const float eye[3]) {
  ASSERT_MSG(shore, "shore");
  if (!shore)
    return;
  const float *r = shore->mapRect;
  // An eye outside the map counts as standing on its edge, so the shore there stays loaded.
  float x = std::fmin(std::fmax(eye[0], r[0]), r[2]);
  float y = std::fmin(std::fmax(eye[1], r[1]), r[3]);
  if (x != shore->lastPos[0] || y != shore->lastPos[1]) {
    // Compared before lastPos is overwritten. Movement within a cell updates the position but
    // leaves the window alone.
    bool newCell = CellOf(x, r[0]) != CellOf(shore->lastPos[0], r[0]) ||
                   CellOf(y, r[1]) != CellOf(shore->lastPos[1], r[1]);
    shore->lastPos[0] = x;
    shore->lastPos[1] = y;
    shore->lastPos[2] = eye[2];
    if (newCell)
      MoveWindow(shore, CellOf(x, r[0]), CellOf(y, r[1]));
  }

  shore->time += elapsed;
  const double t = shore->time;
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  for (ShoreCell &cell : shore->cells) {
    if (!cell.modelA || !cell.modelB)
      continue;
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    // Strips sink with water below zero but do not rise with it: an altitude of -20 lowers them by
    // 20, while 5 leaves them at 0.
    const float lift[3] = {0, 0, std::fmin(waterAltitude, 0.0f)};
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(cell.modelA, 0);
    GrModelSetTransform(cell.modelB, 0);
    for (uint32_t j = 0; j < cell.count; ++j) {
      // The values in rates are periods, as BuildCell stored the inverse of the wave rate.
      float period = cell.rates[j];
      SetWave(cell.modelA, j, ShoreWavePhase(t, period, false), 0.0f, shore->color);
      SetWave(cell.modelB, j, ShoreWavePhase(t, period, true), -0.65f, shore->color);
    }
  }
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Appends the shore's own handles without duplicating them. They stay the shore's to close, which
// a later ShoreUpdate may do when the window moves.
void ShoreAddModels(Shore *shore, TArray<HHandle> *models) {
  ASSERT_MSG(shore, "shore");
  if (!shore)
    return;
  ASSERT(models);
  shore->visible.Clear();
  const float *r = shore->mapRect;
  const int32_t camX = FloorCell((shore->lastPos[0] - r[0]) / SHORE_CELL);
  // Counted down from the largest y, to match the visibility rows, while cell indices count up
  // from the smallest.
  const int32_t camY = FloorCell((r[3] - shore->lastPos[1]) / SHORE_CELL);
  const uint32_t *rows = s_visDataProc ? s_visDataProc() : nullptr;
  const int32_t *w = shore->window;
  for (int32_t cy = w[1]; cy < w[3]; ++cy)
    for (int32_t cx = w[0]; cx < w[2]; ++cx) {
      ShoreCell *cell = CellRecord(shore, cx, cy);
      if (!cell->modelA)
        continue;
      if (rows) {
        // Grid rows run down from the map's largest y.
        int32_t column = cx - (camX - VIS_CAMERA_CHUNK);
        // Turns cy round to count from the top as well. With 10 cells and cy = 7 the cell is 2
        // from the top; with camY = 3 that gives row 11, one above the camera's row 12.
        int32_t row = (shore->cellRange[3] - 1 - cy) - (camY - VIS_CAMERA_CHUNK);
        if (column < 0 || row < 0 || column >= (int32_t)VIS_CHUNKS || row >= (int32_t)VIS_CHUNKS)
          continue;
        // One bit per column, lowest bit first; the shift binds tighter than the mask.
        if (!(rows[row] >> column & 1))
          continue;
      }
      shore->visible.Add(cell->modelA);
      if (cell->modelB)
        shore->visible.Add(cell->modelB);
    }
  models->Append(shore->visible.Ptr(), shore->visible.Count());
}
