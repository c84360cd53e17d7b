// Terrain chunk bloat and import: a fixed list of steps, one per sub-chunk.
#include "engine/map/terrain/trndata.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnlight.h"
#include "engine/map/terrain/trntex.h"

namespace {

// Variation and shiny share tag 3 and are told apart only by position: variation comes straight
// after the tile flags, shiny after the shadows.
enum : uint32_t {
  TAG_DIMS = 0,
  TAG_HEIGHTS = 1,
  TAG_TILE_IDS = 2,
  TAG_VARIATION = 3,
  TAG_SHINY = 3,
  TAG_TILE_TYPES = 4,
  TAG_TILE_FLAGS = 5,
  TAG_SHADOWS = 7,
  TAG_INTENSITY = 9,
};

constexpr uint32_t STRIP_DIMS_BYTES = 9;
// Two dimensions, view distance and angle at 4 bytes each, 2 bytes of shadow colour and two 4-byte
// light scales: 16 + 2 + 8.
constexpr uint32_t BLOAT_DIMS_BYTES = 26;
// One leading byte, which the import skips, and four floats.
constexpr uint32_t SHINY_BYTES = 17;
constexpr uint32_t MAX_CORNERS = 4096 * 4096;
// Radians per step of the angle byte. 254 steps give pi / 2, the largest angle the import accepts;
// 255 gives about 1.577, which it refuses.
constexpr double ANGLE_STEP = 282.74334716796875 / 45720;
// Every sub-block takes at least 16 bits: no stream shorter than this many
// bytes a block can decode, so nothing is allocated for it.
constexpr uint32_t MIN_HEIGHT_BLOCK_BYTES = 128;

// State handed from step to step while bloating. Each step moves cursor past what it consumed and
// appends its result to out; w, h and angle hold zeros until BloatDims fills them.
struct Bloat {
  const uint8_t *cursor;
  const uint8_t *end;
  TArray<uint8_t> *out;
  uint32_t w, h;
  float angle;
  // An offset into out and not a pointer, because appending more data can move the array's
  // storage.
  uint32_t heightsPos;
};

// State of one import. terrain stays null until ImportDims makes it; the later steps use it
// unchecked, and TrnDataImport destroys it if one of them fails.
struct Import {
  const uint8_t *cursor;
  const uint8_t *end;
  const TrnRect *mapRect;
  uint32_t flags;
  CTerrain *terrain;
};

// Needs cursor <= end: the cast would turn a negative distance into a huge size and defeat the
// length checks built on it.
size_t Left(const uint8_t *cursor, const uint8_t *end) {
  return (size_t)(end - cursor);
}

// ---------------------------------------------------------------------------
// Bloat steps

bool BloatHeader(Bloat *b) {
  if (Left(b->cursor, b->end) < 8 || ByteGetLe32(b->cursor) != TRN_DATA_MAGIC ||
      ByteGetLe32(b->cursor + 4) != TRN_DATA_VERSION)
    return false;
  // Magic and version are the same in both forms, so the 8 bytes are copied unchanged.
  b->out->Append(b->cursor, 8);
  b->cursor += 8;
  return true;
}

bool BloatDims(Bloat *b) {
  // No length is asked for in the Stripped form, so this step and the later ones check the bytes
  // left against a size they work out themselves.
  if (!MsChunkRead(MAP_STAGE_STRIP, &b->cursor, b->end, TAG_DIMS, nullptr) ||
      Left(b->cursor, b->end) < STRIP_DIMS_BYTES)
    return false;
  const uint8_t *p = b->cursor;
  uint32_t packed = ByteGetLe32(p);
  // The low byte must have bit 7 set and bit 6 clear, which leaves six bits for the view distance;
  // the second byte must equal the tile size.
  if ((packed & 0xC0) != 0x80 || ((packed >> 8) & 0xFF) != (uint32_t)XY_DIST)
    return false;
  // Block counts are stored less one, so a byte of 0 means one block and no stored value can give
  // an empty grid.
  b->w = ((packed >> 24) + 1) * CHUNK_SIZE;
  b->h = (((packed >> 16) & 0xFF) + 1) * CHUNK_SIZE;
  b->angle = (float)(p[4] * ANGLE_STEP);
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, TAG_DIMS, BLOAT_DIMS_BYTES, &lengthPos, b->out);
  MsAppendU32(b->out, b->w);
  MsAppendU32(b->out, b->h);
  // The view distance is kept in steps of 3072 units: a stored 3 becomes 9216.
  MsAppendFloat(b->out, (float)((packed & 0x3F) * 3072.0));
  MsAppendFloat(b->out, b->angle);
  b->out->Append(p + 5, 2);
  // Maps 0..255 onto 0..2, so 255 gives exactly 2.0. A stored 0 stays 0 here and is raised to 0.01
  // by the import.
  MsAppendFloat(b->out, (float)(p[7] * 2.0 / 255));
  MsAppendFloat(b->out, (float)(p[8] * 2.0 / 255));
  b->cursor += STRIP_DIMS_BYTES;
  return true;
}

bool BloatHeights(Bloat *b) {
  if (!MsChunkRead(MAP_STAGE_STRIP, &b->cursor, b->end, TAG_HEIGHTS, nullptr))
    return false;
  uint64_t blocks = (uint64_t)(b->w / CHUNK_SIZE) * (b->h / CHUNK_SIZE);
  // Checked before the array is sized, so that a few bytes claiming a large grid cost no memory. A
  // grid of 2 blocks needs at least 256 bytes left.
  if (Left(b->cursor, b->end) < blocks * MIN_HEIGHT_BLOCK_BYTES)
    return false;
  uint32_t corners = b->w * b->h;
  TArray<float> heights;
  heights.SetCount(corners);
  if (!TrnHeightDecode(b->w, b->h, &b->cursor, b->end, heights.Ptr()))
    return false;
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, TAG_HEIGHTS, 4 * corners, &lengthPos, b->out);
  // Taken after the sub-chunk header is written, so it marks the first height itself;
  // BloatIntensity reads the heights back from here.
  b->heightsPos = b->out->Count();
  uint8_t *dest = b->out->Grow(4 * corners);
  for (uint32_t i = 0; i < corners; ++i) {
    uint32_t bits;
    // Moves the bit pattern through an integer so the output is little-endian whatever the host's
    // byte order.
    memcpy(&bits, &heights[i], 4);
    BytePutLe32(dest + 4 * i, bits);
  }
  return true;
}

// Used for bodies that are the same in both forms: tile ids at a byte a corner, and variation at a
// quarter of that.
bool BloatCopy(Bloat *b, uint32_t tag, uint32_t bytes) {
  if (!MsChunkRead(MAP_STAGE_STRIP, &b->cursor, b->end, tag, nullptr) ||
      Left(b->cursor, b->end) < bytes)
    return false;
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, tag, bytes, &lengthPos, b->out);
  b->out->Append(b->cursor, bytes);
  b->cursor += bytes;
  return true;
}

// Unpacks a bit-packed list (8 bits of count, 3 bits of entry width, then the entries) into a
// count byte followed by one byte an entry. ImportList reads that layout.
bool BloatList(Bloat *b, uint32_t tag) {
  if (!MsChunkRead(MAP_STAGE_STRIP, &b->cursor, b->end, tag, nullptr) || b->cursor >= b->end)
    return false;
  TrnBitReader reader;
  TrnBitReaderInit(&reader, b->cursor, b->end);
  uint32_t n = TrnBitRead(&reader, 8);
  // An empty list would bloat into data no import accepts, and a width of 0
  // holds no entries.
  if (!n)
    return false;
  uint32_t bits = TrnBitRead(&reader, 3);
  // The 11 header bits and the entries, rounded up to whole bytes: 4 entries of 2 bits make 19
  // bits, so 3 bytes must be left.
  if (!bits || Left(b->cursor, b->end) < (11 + bits * n + 7) / 8)
    return false;
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, tag, n + 1, &lengthPos, b->out);
  b->out->Add((uint8_t)n);
  for (uint32_t i = 0; i < n; ++i)
    b->out->Add((uint8_t)TrnBitRead(&reader, bits));
  // Skips the padding bits, so the used count is in whole bytes and the cursor lands on the next
  // sub-chunk's tag.
  TrnBitAlign(&reader);
  b->cursor += TrnBitBytesUsed(&reader);
  return true;
}

// Takes nothing from the Stripped data: the intensities are computed from the heights BloatHeights
// has already written, so it must run after that step.
bool BloatIntensity(Bloat *b) {
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, TAG_INTENSITY, b->w * b->h, &lengthPos, b->out);
  // Baked into a separate array, because growing out while the bake reads heights from it could
  // move them away.
  TArray<uint8_t> baked;
  // The pointer is formed after MsChunkBegin has appended its header, so it refers to the array as
  // it now stands.
  TrnIntensityBake(b->w, b->h, cosf(b->angle), sinf(b->angle), b->out->Ptr() + b->heightsPos,
                   &baked);
  b->out->Append(baked.Ptr(), baked.Count());
  return true;
}

// The Stripped form may leave the shadows out, but ImportShadows insists on the sub-chunk. When
// the tag is absent, the freshly initialised map is written instead.
bool BloatShadows(Bloat *b) {
  TrnMap map;
  TrnMapInit(&map, b->w, b->h);
  // Looks at the tag without consuming it: another value belongs to a later step and must still be
  // there for it.
  if (b->cursor < b->end && *b->cursor == TAG_SHADOWS) {
    ++b->cursor;
    if (!TrnShadowMapRead(&map, &b->cursor, b->end))
      return false;
  }
  uint32_t lengthPos;
  // The size is known only after writing, so the length starts as 0 and MsChunkEnd settles it.
  MsChunkBegin(MAP_STAGE_BLOAT, TAG_SHADOWS, 0, &lengthPos, b->out);
  TrnShadowMapWrite(&map, b->out);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, b->out);
  return true;
}

bool BloatShiny(Bloat *b) {
  // Optional in both forms: with no tag here nothing is written, and ImportShiny accepts the gap.
  if (b->cursor >= b->end || *b->cursor != TAG_SHINY)
    return true;
  ++b->cursor;
  if (Left(b->cursor, b->end) < SHINY_BYTES)
    return false;
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, TAG_SHINY, 0, &lengthPos, b->out);
  b->out->Append(b->cursor, SHINY_BYTES);
  MsChunkEnd(MAP_STAGE_BLOAT, lengthPos, b->out);
  b->cursor += SHINY_BYTES;
  return true;
}

bool BloatEnd(Bloat *b) {
  // Requiring the end tag makes data cut off after its last real sub-chunk fail too.
  if (!MsChunkRead(MAP_STAGE_STRIP, &b->cursor, b->end, MS_CHUNK_TAG_END, nullptr))
    return false;
  uint32_t lengthPos;
  MsChunkBegin(MAP_STAGE_BLOAT, MS_CHUNK_TAG_END, 0, &lengthPos, b->out);
  return true;
}

// ---------------------------------------------------------------------------
// Import steps

// The body of the next sub-chunk, which must carry tag and fit the data.
bool Body(Import *im, uint32_t tag, const uint8_t **body, uint32_t *bytes) {
  if (!MsChunkRead(MAP_STAGE_BLOAT, &im->cursor, im->end, tag, bytes) ||
      Left(im->cursor, im->end) < *bytes)
    return false;
  *body = im->cursor;
  // Moves past the whole body however much of it the step goes on to read, so extra bytes at its
  // end are skipped.
  im->cursor += *bytes;
  return true;
}

bool ImportHeader(Import *im) {
  if (Left(im->cursor, im->end) < 8 || ByteGetLe32(im->cursor) != TRN_DATA_MAGIC ||
      ByteGetLe32(im->cursor + 4) != TRN_DATA_VERSION)
    return false;
  im->cursor += 8;
  return true;
}

bool ImportDims(Import *im) {
  const uint8_t *p;
  uint32_t bytes;
  if (!Body(im, TAG_DIMS, &p, &bytes) || bytes < BLOAT_DIMS_BYTES)
    return false;
  uint32_t w = ByteGetLe32(p), h = ByteGetLe32(p + 4);
  float view = MsGetFloat(p + 8), angle = MsGetFloat(p + 12);
  if (!w || !h || w % CHUNK_SIZE || h % CHUNK_SIZE || w > TRN_MAX_DIM || h > TRN_MAX_DIM ||
      (uint64_t)w * h > MAX_CORNERS)
    return false;
  // Written as negated comparisons so that NaN, for which each comparison is false, is refused
  // along with values out of range.
  if (!(view >= 0.0f) || !((double)angle >= 0.0 && (double)angle <= 1.5707963705062866))
    return false;
  // Every query walks the grid by the map's rectangle: one that is not the
  // grid's W x 96 by H x 96 units would read past it or find no ground.
  const TrnRect &rect = *im->mapRect;
  if ((float)w * XY_DIST != rect.x1 - rect.x0 || (float)h * XY_DIST != rect.y1 - rect.y0)
    return false;
  // The heights follow, 4 bytes a corner: data too short for them is
  // refused before the grids are made for dims it only claims.
  if (Left(im->cursor, im->end) < (uint64_t)4 * w * h)
    return false;
  CTerrain *terrain = TrnConstruct(w, h, *im->mapRect, im->flags);
  // Stored at once, so that a failure in a later step finds the terrain and destroys it.
  im->terrain = terrain;
  TrnSetViewDistance(terrain, view);
  float s1 = MsGetFloat(p + 18), s2 = MsGetFloat(p + 22);
  // The floor also replaces NaN, since a comparison with NaN is false.
  terrain->texturing.lightScale1 = s1 > 0.01f ? s1 : 0.01f;
  // The same sine that BloatIntensity passes to the bake as the light's z.
  terrain->texturing.lightDirZ = sinf(angle);
  terrain->texturing.lightAngle = angle;
  terrain->texturing.shadowColour = ByteGetLe16(p + 16);
  terrain->texturing.lightScale2 = s2 > 0.01f ? s2 : 0.01f;
  return true;
}

// Loads one per-corner grid into the terrain's map. The loaders advance the local p; the import's
// own cursor has already been moved past the body by Body.
bool ImportGrid(Import *im, uint32_t tag) {
  const uint8_t *p;
  uint32_t bytes;
  if (!Body(im, tag, &p, &bytes))
    return false;
  TrnMap *map = &im->terrain->mapMgr;
  const uint8_t *end = p + bytes;
  switch (tag) {
    case TAG_HEIGHTS:
      return TrnMapLoadHeights(map, &p, end);
    case TAG_TILE_IDS:
      return TrnMapLoadBytes(map, &map->tileIds, &p, end);
    case TAG_INTENSITY:
      return TrnMapLoadBytes(map, &map->intensity, &p, end);
    case TAG_VARIATION:
      return TrnMapLoadVariation(map, &p, end);
    default:
      return false;
  }
}

// Reads a count byte and that many entries; an empty list is refused. Tile types must come before
// tile flags, and tile ids before both, because the flags call is the one that checks the ids
// against the two lists.
bool ImportList(Import *im, uint32_t tag) {
  const uint8_t *p;
  uint32_t bytes;
  if (!Body(im, tag, &p, &bytes) || bytes < 1 || !p[0] || bytes < 1u + p[0])
    return false;
  TrnMap *map = &im->terrain->mapMgr;
  if (tag == TAG_TILE_TYPES) {
    TrnMapSetTileTypes(map, p[0], p + 1);
    return true;
  }
  // The count is a single byte, so at most 255 entries are written.
  uint8_t flags[256];
  // Drops the top bit of each flag: 0x85 is stored as 0x05.
  for (uint32_t i = 0; i < p[0]; ++i)
    flags[i] = p[1 + i] & 0x7F;
  TrnMapSetTileFlags(map, p[0], flags);
  // Tile ids index both lists: an id past either would be read out of range
  // by every later lookup.
  uint32_t limit = map->tileTypes.Count() < map->tileFlags.Count() ? map->tileTypes.Count()
                                                                   : map->tileFlags.Count();
  // Runs up to and including the dimensions, because the id grid has one more column and row than
  // there are tiles; the tile check below reads ids at x + 1 and y + 1.
  for (uint32_t y = 0; y <= map->dimY; ++y)
    for (uint32_t x = 0; x <= map->dimX; ++x)
      if (map->tileIds.At(x, y) >= limit)
        return false;
  // A tile's blend holds three layers; one asking for more has no picture.
  for (uint32_t y = 0; y < map->dimY; ++y)
    for (uint32_t x = 0; x < map->dimX; ++x) {
      const uint8_t types[4] = {map->tileTypes[map->tileIds.At(x, y)],
                                map->tileTypes[map->tileIds.At(x + 1, y)],
                                map->tileTypes[map->tileIds.At(x, y + 1)],
                                map->tileTypes[map->tileIds.At(x + 1, y + 1)]};
      if (TrnBlendLayerCount(types) > TRN_BLEND_MAX_LAYERS) {
        LogMsg(2, u"Terrain: tile (%u, %u) needs more than 3 texture layers.", x, y);
        return false;
      }
    }
  return true;
}

bool ImportShadows(Import *im) {
  const uint8_t *p;
  uint32_t bytes;
  if (!Body(im, TAG_SHADOWS, &p, &bytes))
    return false;
  // Passing the body's end as the limit keeps the shadow records from running on into the next
  // sub-chunk.
  if (!TrnShadowMapRead(&im->terrain->mapMgr, &p, p + bytes)) {
    LogMsg(2, u"Terrain: shadow data does not fit its sub-chunk.");
    return false;
  }
  return true;
}

// A sub-chunk with another tag is not an error here. The cursor is put back, so that ImportEnd can
// read it as the end tag.
bool ImportShiny(Import *im) {
  const uint8_t *save = im->cursor;
  uint32_t bytes;
  if (!MsChunkRead(MAP_STAGE_BLOAT, &im->cursor, im->end, TAG_SHINY, &bytes)) {
    im->cursor = save;
    return true;
  }
  if (bytes < SHINY_BYTES || Left(im->cursor, im->end) < bytes)
    return false;
  TrnTexturing *t = &im->terrain->texturing;
  // Skips the leading byte: the floats lie at offsets 1, 5, 9 and 13.
  for (uint32_t i = 0; i < 4; ++i)
    t->shiny[i] = MsGetFloat(im->cursor + 1 + 4 * i);
  t->hasShiny = 1;
  im->cursor += bytes;
  return true;
}

bool ImportEnd(Import *im) {
  const uint8_t *p;
  uint32_t bytes;
  return Body(im, MS_CHUNK_TAG_END, &p, &bytes);
}

// Runs one step as a share of the progress.
template <class F>
bool Step(MsProgress *progress, float weight, F f) {
  // Push and pop surround the step whether it succeeds or not, so a failed step leaves the
  // progress stack balanced.
  MsProgressPush(progress, weight);
  bool ok = f();
  MsProgressPop(progress);
  return ok;
}

}  // namespace

void TrnIntensityBake(uint32_t dimX, uint32_t dimY, float lightX, float lightZ,
                      const uint8_t *heights, TArray<uint8_t> *out) {
  uint32_t bx = dimX / CHUNK_SIZE;
  // Finds a corner's height in block order: whole blocks first, then rows inside the block. With
  // blocks of 32 and dimX 64, corner (33, 1) is in block 1 at 1 * 1024 + 1 * 32 + 1 = 1057.
  auto h = [&](uint32_t x, uint32_t y) {
    uint32_t block = (y / CHUNK_SIZE) * bx + x / CHUNK_SIZE;
    uint32_t index = block * CHUNK_SIZE * CHUNK_SIZE + (y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE;
    return MsGetFloat(heights + 4 * (size_t)index);
  };
  uint8_t *dest = out->Grow(dimX * dimY);
  // Walks the corners in the order the heights are stored, so dest can simply advance. Both
  // dimensions must be multiples of CHUNK_SIZE, or some of the grown bytes would stay unfilled.
  for (uint32_t by = 0; by < dimY / CHUNK_SIZE; ++by)
    for (uint32_t bxi = 0; bxi < bx; ++bxi)
      for (uint32_t j = 0; j < CHUNK_SIZE; ++j)
        for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
          uint32_t x = bxi * CHUNK_SIZE + i, y = by * CHUNK_SIZE + j;
          // A neighbour outside the grid is replaced by the corner's own height, so the edges
          // never read beyond the heights.
          float c = h(x, y);
          *dest++ = TrnCornerIntensity(c, x ? h(x - 1, y) : c, x + 1 < dimX ? h(x + 1, y) : c,
                                    y ? h(x, y - 1) : c, y + 1 < dimY ? h(x, y + 1) : c, lightX,
                                    lightZ);
        }
}

bool TrnDataBloat(uint32_t stripDataLength, const uint8_t *stripData, MsProgress *progress,
                  TArray<uint8_t> *buffer) {
  ASSERT(!stripDataLength || stripData);
  ASSERT(buffer);
  Bloat b{stripData, stripData + stripDataLength, buffer, 0, 0, 0.0f, 0};
  // The chain stops at the first step that fails. The lambdas also delay their arguments: b.w and
  // b.h are still 0 when this expression starts and are read only after BloatDims has set them.
  return Step(progress, 0.04f, [&] { return BloatHeader(&b); }) &&
         Step(progress, 0.1f, [&] { return BloatDims(&b); }) &&
         Step(progress, 0.1f, [&] { return BloatHeights(&b); }) &&
         Step(progress, 0.1f, [&] { return BloatCopy(&b, TAG_TILE_IDS, b.w * b.h); }) &&
         Step(progress, 0.1f, [&] { return BloatList(&b, TAG_TILE_TYPES); }) &&
         Step(progress, 0.1f, [&] { return BloatList(&b, TAG_TILE_FLAGS); }) &&
         Step(progress, 0.1f, [&] { return BloatCopy(&b, TAG_VARIATION, b.w * b.h / 4); }) &&
         Step(progress, 0.1f, [&] { return BloatIntensity(&b); }) &&
         Step(progress, 0.1f, [&] { return BloatShadows(&b); }) &&
         Step(progress, 0.04f, [&] { return BloatShiny(&b); }) &&
         Step(progress, 0.04f, [&] { return BloatEnd(&b); });
}

CTerrain *TrnDataImport(const TrnRect &mapRect, uint32_t flags, uint32_t bloatDataLength,
                        const uint8_t *bloatData, const char16_t *deps, MsProgress *progress) {
  ASSERT(!bloatDataLength || bloatData);
  ASSERT_MSG(deps, "paths");
  Import im{bloatData, bloatData + bloatDataLength, &mapRect, flags, nullptr};
  bool ok = Step(progress, 0.04f, [&] { return ImportHeader(&im); }) &&
            Step(progress, 0.1f, [&] { return ImportDims(&im); }) &&
            Step(progress, 0.1f, [&] { return ImportGrid(&im, TAG_HEIGHTS); }) &&
            Step(progress, 0.1f, [&] { return ImportGrid(&im, TAG_TILE_IDS); }) &&
            Step(progress, 0.1f, [&] { return ImportList(&im, TAG_TILE_TYPES); }) &&
            Step(progress, 0.1f, [&] { return ImportList(&im, TAG_TILE_FLAGS); }) &&
            Step(progress, 0.1f, [&] { return ImportGrid(&im, TAG_VARIATION); }) &&
            Step(progress, 0.12f, [&] { return ImportGrid(&im, TAG_INTENSITY); }) &&
            Step(progress, 0.12f, [&] { return ImportShadows(&im); }) &&
            Step(progress, 0.04f, [&] { return ImportShiny(&im); }) &&
            Step(progress, 0.12f, [&] { return ImportEnd(&im); });
  if (!ok) {
    // Null when the header or the dimensions were refused, as nothing has been built by then.
    if (im.terrain)
      TrnDestroy(im.terrain);
    return nullptr;
  }
  CTerrain *terrain = im.terrain;
  const char16_t *name = deps;
  // With flag 0x8 the first name is the shiny texture and takes no tile texture slot.
  if ((flags & 0x8) && *name) {
    terrain->texturing.shinyTexture = name;
    name += std::char_traits<char16_t>::length(name) + 1;
  }
  terrain->texturing.textures.clear();
  // Each step goes past a name and its NUL; the empty name that ends the list stops the loop.
  for (; *name; name += std::char_traits<char16_t>::length(name) + 1)
    terrain->texturing.textures.emplace_back(name);
  // More textures than the atlas and the tile ids can hold.
  if (terrain->texturing.textures.size() > MAP_TILE_MAX_COUNT) {
    TrnDestroy(terrain);
    return nullptr;
  }
  std::vector<const char16_t *> names;
  // The pointers borrow the strings held in texturing.textures and are valid only while those
  // strings are left unchanged.
  for (const std::u16string &n : terrain->texturing.textures)
    names.push_back(n.c_str());
  TrnSetTextures(terrain, (uint32_t)names.size(), names.data());
  if (terrain->texturing.hasShiny) {
    const float *v = terrain->texturing.shiny;
    // A copy, so the name passed on stays valid even if the terrain's own string is assigned
    // during the call.
    std::u16string shiny = terrain->texturing.shinyTexture;
    // The stored floats go in a different order from the one they are read in: fourth, third,
    // first, second.
    TrnSetShiny(terrain, shiny.c_str(), v[3], v[2], v[0], v[1]);
  }
  return terrain;
}

CTerrain *TrnCreate(const TrnRect &mapRect, uint32_t flags, uint32_t bloatDataLength,
                    const uint8_t *bloatData, const char16_t *deps, MsProgress *progress) {
  ASSERT(bloatDataLength);
  ASSERT(bloatData);
  ASSERT(deps);
  ASSERT(progress);
  CTerrain *terrain = TrnDataImport(mapRect, flags, bloatDataLength, bloatData, deps, progress);
  if (!terrain)
    LogMsg(2, u"Terrain: Failed to import data.");
  return terrain;
}
