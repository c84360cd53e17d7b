// The terrain under the compass: a small DXT1 texture that wraps around in
// both directions, refilled strip by strip from the world-map chunk images
// as the centre moves. Blocks are copied as they are; nothing is decoded.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/frame/frame.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/ui/game/gmcompass_internal.h"
#include "yv/ui/game/gmworldhelp.h"

namespace {

// Keeps a square DXT1 buffer of the terrain round the compass centre and shows it on a disc model.
// GmCompassMapUpdate asks GmCompassMapRefill for a new texture; GmCompassMapFillTexels works out
// the rectangle needed and hands the missing strips to FillRect, which takes blocks from cached
// chunk images, the map's own image or the fill pattern. A map texel's place in the buffer is its
// coordinate modulo the side, so texels kept from the last rectangle never move. The first refill
// sets up the buffer and the map rectangle, so the texture transform must be computed after it.
constexpr uint32_t BLOCK_BYTES = 8;
constexpr int32_t ALIGN = 32;               // texels the needed rectangle is rounded to
constexpr float TEXEL_LIMIT = 1 << 20;      // keeps far-off centres inside int range
constexpr uint32_t DISC_LAYER = 4;
constexpr uint32_t RENDER_LAYER = 6;
constexpr uint32_t MATERIAL_FLAGS = 0x3e0;
constexpr uint32_t MAP_LAYER_WORD = 3584;
constexpr uint32_t TEXTURE_FLAGS = 16;
const uint8_t CLEAR_BLOCK[BLOCK_BYTES] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Block coordinates near the map's edges are negative: every wrap is a
// non-negative modulo so that no copy leaves its buffer.
inline uint32_t Wrap(int64_t value, uint32_t size) {
  int64_t m = value % (int64_t)size;
  return (uint32_t)(m < 0 ? m + size : m);
}

// Rounds a partial block up: 30 texels take 8 blocks. The separate case matters for 0, which still
// counts as one block.
inline uint32_t BlocksAcross(uint32_t texels) {
  return texels < 4 ? 1 : (texels + 3) / 4;
}

// With a side of 128 a row holds 32 blocks. Map texel (312, 212) wraps to (56, 84), which is block
// (14, 21) at byte (21 * 32 + 14) * 8 = 5488; x = -4 wraps to 124, block 31.
uint8_t *TexelBlock(GmCompassMap *map, int32_t x, int32_t y) {
  const uint32_t across = map->side / 4;
  return map->texels + ((size_t)(Wrap(y, map->side) / 4) * across + Wrap(x, map->side) / 4) *
                           BLOCK_BYTES;
}

// Loads an archive file as a single DXT1 level; null when it does not load.
void **LoadDxt1(uint32_t fileId, uint32_t dims[2]) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  void **bits = nullptr;
  void *palette = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u size(0, 0);
  if (!GrImageLoad(path, &bits, &palette, &format, &size, &levels) || !bits)
    return nullptr;
  dims[0] = size.x;
  dims[1] = size.y;
  if (format == GR_FORMAT_DXT1)
    return bits;
  LogMsg(1, u"Converting world minimap texture to DXT1.\n");
  // The copying below moves 8-byte blocks, so any other format has to be converted first. The
  // caller owns whichever image comes back and releases it with GrImageFree.
  void **dxt = GrImageAlloc(GR_FORMAT_DXT1, size, 1, nullptr);
  GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, bits, palette, format, size, 1, 0);
  GrImageFree(bits);
  return dxt;
}

bool IsPowerOfTwo(uint32_t v) {
  return v && !(v & (v - 1));
}

void LoadFill(GmCompassMap *map) {
  uint32_t dims[2] = {0, 0};
  void **bits = LoadDxt1(COMPASS_FILL_FILE, dims);
  // A power of two is either a multiple of 4 or fits in one block, so the pattern repeats on block
  // borders and can be tiled without decoding.
  if (bits && IsPowerOfTwo(dims[0]) && IsPowerOfTwo(dims[1])) {
    const size_t bytes = (size_t)BlocksAcross(dims[0]) * BlocksAcross(dims[1]) * BLOCK_BYTES;
    map->fill = (uint8_t *)MemAllocPlain(bytes);
    std::memcpy(map->fill, bits[0], bytes);
    map->fillDims[0] = dims[0];
    map->fillDims[1] = dims[1];
  } else {
    // A pattern of 1 x 1 texel sends every coordinate to block 0, so FillPattern needs no special
    // case when the file cannot be used.
    map->fill = (uint8_t *)MemAllocPlain(BLOCK_BYTES);
    std::memcpy(map->fill, CLEAR_BLOCK, BLOCK_BYTES);
    map->fillDims[0] = map->fillDims[1] = 1;
  }
  GrImageFree(bits);
}

// The pattern is anchored at map texel (0, 0), not at the rectangle's corner, so strips filled in
// different refills join without a seam.
void FillPattern(GmCompassMap *map, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  ASSERT_MSG(x1 - x0 > 0, "(int)rect.x1 - (int)rect.x0 > 0");
  ASSERT_MSG(y1 - y0 > 0, "(int)rect.y1 - (int)rect.y0 > 0");
  const uint32_t across = BlocksAcross(map->fillDims[0]);
  for (int32_t y = y0; y < y1; y += 4) {
    for (int32_t x = x0; x < x1; x += 4) {
      const uint32_t bx = Wrap(x, map->fillDims[0]) / 4, by = Wrap(y, map->fillDims[1]) / 4;
      std::memcpy(TexelBlock(map, x, y), map->fill + ((size_t)by * across + bx) * BLOCK_BYTES,
                  BLOCK_BYTES);
    }
  }
}

// Copies from an image of dims: texel (x, y) takes block (x mod w, y mod h)
// with (x, y) offset by (dx, dy) into the image's own coordinates.
void CopyBlocks(GmCompassMap *map, void **image, const uint32_t dims[2], int32_t x0, int32_t y0,
                int32_t x1, int32_t y1, int64_t dx, int64_t dy) {
  const uint8_t *source = (const uint8_t *)image[0];
  const uint32_t across = BlocksAcross(dims[0]);
  for (int32_t y = y0; y < y1; y += 4) {
    const uint32_t by = Wrap(y + dy, dims[1]) / 4;
    for (int32_t x = x0; x < x1; x += 4) {
      const uint32_t bx = Wrap(x + dx, dims[0]) / 4;
      std::memcpy(TexelBlock(map, x, y), source + ((size_t)by * across + bx) * BLOCK_BYTES,
                  BLOCK_BYTES);
    }
  }
}

// Returns the slot for a chunk, loading it on a miss. The slot is claimed before the load, so a
// chunk without a usable image is remembered with a null image and not tried again until it is
// evicted. The pointer holds only until the next miss, which may reuse the slot.
GmCompassChunk *ChunkSlot(GmCompassMap *map, int32_t cx, int32_t cy) {
  for (GmCompassChunk &slot : map->cache)
    if (slot.x == cx && slot.y == cy)
      return &slot;
  // Eviction goes by load order, since a hit does not renew the stamp. Chunks loaded in one refill
  // share a stamp, and the strict comparison then picks the lowest slot.
  GmCompassChunk *oldest = &map->cache[0];
  for (GmCompassChunk &slot : map->cache)
    if (slot.loadStamp < oldest->loadStamp)
      oldest = &slot;
  GrImageFree(oldest->image);
  oldest->image = nullptr;
  oldest->x = cx;
  oldest->y = cy;
  oldest->loadStamp = map->refillCount;
  const GmWorldHelpServices &svc = GmWorldHelpSvc();
  const ConstWorldData *world = map->world < WORLDS ? svc.worldData(map->world) : nullptr;
  // A map that reaches past its world's chunk grid shows the pattern there.
  if (!world || cx < 0 || cy < 0 || (uint32_t)cx >= world->chunkCX ||
      (uint32_t)cy >= world->chunkCY)
    return oldest;
  const uint32_t *file = svc.chunkFile(map->world, {(uint32_t)cx, (uint32_t)cy});
  if (!file || !*file)
    return oldest;
  uint32_t dims[2] = {0, 0};
  oldest->image = LoadDxt1(*file, dims);
  // Counts attempts, so a file that fails to load is included.
  ++map->loads;
  // CopyChunk indexes with COMPASS_CHUNK_SIZE whatever the image's real size, so a smaller image
  // would be read past its end.
  if (oldest->image && (dims[0] != COMPASS_CHUNK_SIZE || dims[1] != COMPASS_CHUNK_SIZE)) {
    LogMsg(2, u"World map chunk %u is %u x %u, not %u x %u.\n", *file, dims[0], dims[1],
           COMPASS_CHUNK_SIZE, COMPASS_CHUNK_SIZE);
    GrImageFree(oldest->image);
    oldest->image = nullptr;
  }
  if (oldest->image) {
    map->chunkDims[0] = dims[0];
    map->chunkDims[1] = dims[1];
  }
  return oldest;
}

// G: world-map texels (4-aligned); T: map texels of the same size.
void CopyChunk(GmCompassMap *map, int32_t cx, int32_t cy, const int64_t g[4], const int32_t t[4]) {
  ASSERT_MSG((g[0] & 3) == 0, "(worldTexRect.x0 & 3) == 0");
  ASSERT_MSG((g[1] & 3) == 0, "(worldTexRect.y0 & 3) == 0");
  ASSERT_MSG((g[2] & 3) == 0, "(worldTexRect.x1 & 3) == 0");
  ASSERT_MSG((g[3] & 3) == 0, "(worldTexRect.y1 & 3) == 0");
  GmCompassChunk *slot = ChunkSlot(map, cx, cy);
  if (!slot->image) {
    FillPattern(map, t[0], t[1], t[2], t[3]);
    return;
  }
  const uint32_t dims[2] = {COMPASS_CHUNK_SIZE, COMPASS_CHUNK_SIZE};
  // g and t have the same size, so one offset per axis turns map texels into world texels;
  // CopyBlocks then wraps these into the chunk. With an offset of 200, map x 312 is world x 512,
  // which is column 0 of chunk 1.
  CopyBlocks(map, slot->image, dims, t[0], t[1], t[2], t[3], g[0] - t[0], g[1] - t[1]);
}

void FillRect(GmCompassMap *map, const int32_t r[4]) {
  ASSERT_MSG((r[0] & 3) == 0, "(rect.x0 & 3) == 0");
  ASSERT_MSG((r[1] & 3) == 0, "(rect.y0 & 3) == 0");
  ASSERT_MSG((r[2] & 3) == 0, "(rect.x1 & 3) == 0");
  ASSERT_MSG((r[3] & 3) == 0, "(rect.y1 & 3) == 0");
  // k is the part of r that lies on the map. The casts keep the comparison signed, because r can
  // start at a negative texel.
  const int32_t k[4] = {std::max(r[0], (int32_t)map->mapTexelRect[0]),
                        std::max(r[1], (int32_t)map->mapTexelRect[1]),
                        std::min(r[2], (int32_t)map->mapTexelRect[2]),
                        std::min(r[3], (int32_t)map->mapTexelRect[3])};
  const bool inside = k[0] < k[2] && k[1] < k[3];
  if (inside) {
    const GmWorldHelpServices &svc = GmWorldHelpSvc();
    const uint32_t *words = svc.missionData(svc.missionId())->words;
    const uint32_t *m = words + (svc.mapKind() ? MISSION_COL_RECT_B : MISSION_COL_RECT_A);
    // A map with its own image uses no chunks. The image is tiled from map texel (0, 0) over the
    // whole of r, including any part past the map's edge.
    if (const uint32_t image = words[MISSION_COL_MAP_IMAGE]) {
      GmCompassChunk &slot = map->cache[0];
      // The key -2 is set even if the load fails, so the file is tried once and the pattern stands
      // in from then on.
      if (slot.x != -2) {  // the map's own image, loaded once
        GrImageFree(slot.image);
        slot = {-2, -2, LoadDxt1(image, map->chunkDims), 0};
        ++map->loads;
      }
      if (slot.image)
        CopyBlocks(map, slot.image, map->chunkDims, r[0], r[1], r[2], r[3], 0, 0);
      else
        FillPattern(map, r[0], r[1], r[2], r[3]);
      return;
    }
    // A world rectangle of no width gives the map no place in the world, so there are no chunks to
    // look up.
    if (m[0] == m[2]) {
      FillPattern(map, k[0], k[1], k[2], k[3]);
    } else {
      // Map texels are 4-aligned here: the map texel rect starts at 0 and
      // the needed rectangle is 32-aligned; the world rectangle's corner
      // is rounded down to a block so that copies stay whole blocks.
      const int64_t ox = (int64_t)(m[0] & ~3u), oy = (int64_t)(m[1] & ~3u);
      const int32_t kx0 = k[0] & ~3, ky0 = k[1] & ~3, kx1 = (k[2] + 3) & ~3, ky1 = (k[3] + 3) & ~3;
      // The shift by 9 divides by the chunk's 512 texels, and the -1 keeps an end that lies on a
      // border out of the next chunk. With ox = 200, map columns 256 to 384 are world columns 456
      // to 584: chunk 0 supplies 456 to 512 and chunk 1 supplies 512 to 584.
      const int64_t gy0 = ky0 + oy, gy1 = ky1 + oy, gx0 = kx0 + ox, gx1 = kx1 + ox;
      for (int64_t cy = gy0 >> 9; cy <= (gy1 - 1) >> 9; ++cy) {
        for (int64_t cx = gx0 >> 9; cx <= (gx1 - 1) >> 9; ++cx) {
          const int64_t g[4] = {std::max(gx0, cx << 9), std::max(gy0, cy << 9),
                                std::min(gx1, (cx + 1) << 9), std::min(gy1, (cy + 1) << 9)};
          const int32_t t[4] = {(int32_t)(g[0] - ox), (int32_t)(g[1] - oy), (int32_t)(g[2] - ox),
                                (int32_t)(g[3] - oy)};
          CopyChunk(map, (int32_t)cx, (int32_t)cy, g, t);
        }
      }
    }
  }
  // What lies beyond the map: rows above and below, then the sides.
  const int32_t ky0 = inside ? (k[1] & ~3) : r[3], ky1 = inside ? ((k[3] + 3) & ~3) : r[3];
  // When r misses the map, ky0 is r[3], so this one call fills all of r and the others are
  // skipped.
  if (r[1] < ky0)
    FillPattern(map, r[0], r[1], r[2], ky0);
  if (inside && ky1 < r[3])
    FillPattern(map, r[0], ky1, r[2], r[3]);
  if (inside) {
    // The same rounding as for the chunk copy, so the sides start where it ended: a map 1001
    // texels wide keeps its last block up to 1004.
    const int32_t kx0 = k[0] & ~3, kx1 = (k[2] + 3) & ~3;
    if (r[0] < kx0)
      FillPattern(map, r[0], ky0, kx0, ky1);
    if (kx1 < r[2])
      FillPattern(map, kx1, ky0, r[2], ky1);
  }
}

// The clamp comes before the conversion, as a float outside int range has no defined int value.
int32_t TexelFloor(float v) {
  return MathFloorToInt(std::fmax(-TEXEL_LIMIT, std::fmin(TEXEL_LIMIT, v)));
}
int32_t TexelCeil(float v) {
  return MathCeilToInt(std::fmax(-TEXEL_LIMIT, std::fmin(TEXEL_LIMIT, v)));
}
// Masking the two's complement bits rounds towards minus infinity, also below zero: -5 gives -32,
// where a division would give 0. AlignUp(-5) is AlignDown(26) = 0.
int32_t AlignDown(int32_t v) {
  return (int32_t)((uint32_t)v & ~(uint32_t)(ALIGN - 1));
}
int32_t AlignUp(int32_t v) {
  return AlignDown(v + ALIGN - 1);
}

// Centres the disc in the rectangle and scales it by the shorter side, so it stays round in an
// oblong one. The push and pop leave the caller's world transform as it was.
void PlaceDisc(GmCompassMap *map) {
  const float *r = map->rect;
  const float centre[3] = {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2, 0};
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformTranslate(GR_TRANSFORM_WORLD, centre);
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, std::fmin(r[2] - r[0], r[3] - r[1]));
  GrModelSetTransform(map->disc, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

}  // namespace

GmCompassMap *GmCompassMapCreate(const float rect[4]) {
  GmCompassMap *map = (GmCompassMap *)MemAllocPlain(sizeof(GmCompassMap));
  std::memset(map, 0, sizeof(*map));
  // The smallest power of two that holds the disc's 93.75 texels and a
  // 32-texel step of slack.
  map->side = COMPASS_MAP_SIDE;
  // Zeroed slots would pass for chunk (0, 0) already looked up and found empty, and it would show
  // the pattern.
  for (GmCompassChunk &slot : map->cache)
    slot = {-1, -1, nullptr, 0};
  map->chunkDims[0] = map->chunkDims[1] = COMPASS_CHUNK_SIZE;
  map->world = GmWorldHelpSvc().world();
  LoadFill(map);
  std::memcpy(map->rect, rect, sizeof(map->rect));
  const float centre[3] = {0, 0, 0};
  HGrMaterial black = GrBuildSolidMaterial(0xff000000, MATERIAL_FLAGS, 0);
  map->disc = GrBuildDiscModel(centre, COMPASS_DISC, 16, 0, black);
  HandleCloseSafe(black);
  if (map->disc) {
    GrModelSetLayer(map->disc, RENDER_LAYER);
    PlaceDisc(map);
  }
  return map;
}

// Accepts null. The texel buffer may not exist yet, as the first refill allocates it.
void GmCompassMapDestroy(GmCompassMap *map) {
  if (!map)
    return;
  HandleCloseSafe(map->disc);
  MemFreePlain(map->texels);
  MemFreePlain(map->fill);
  for (GmCompassChunk &slot : map->cache)
    GrImageFree(slot.image);
  MemFreePlain(map);
}

void GmCompassMapSetRect(GmCompassMap *map, const float rect[4]) {
  std::memcpy(map->rect, rect, sizeof(map->rect));
  if (map->disc)
    PlaceDisc(map);
}

void GmCompassMapAddContent(GmCompassMap *map, uint32_t frame) {
  if (map->disc)
    FrameContentAddModels(frame, 1, &map->disc, DISC_LAYER);
}

// Brings the buffer up to date for a centre in world units; false means the valid rectangle
// already covers the disc and nothing was written.
bool GmCompassMapFillTexels(GmCompassMap *map, const float centre[2]) {
  if (!map->texels) {
    const size_t bytes = (size_t)(map->side / 4) * (map->side / 4) * BLOCK_BYTES;
    map->texels = (uint8_t *)MemAllocPlain(bytes);
    std::memset(map->texels, 0, bytes);
    GmWorldHelpSvc().mapRect(map->mapRect);
    // An inverted map rectangle gives size 0, so FillRect finds nothing on the map and uses the
    // pattern throughout.
    map->mapTexelRect[2] = MathRoundToUnsigned(
        std::fmax(0.0f, std::fmin(TEXEL_LIMIT, (map->mapRect[2] - map->mapRect[0]) / 96)));
    map->mapTexelRect[3] = MathRoundToUnsigned(
        std::fmax(0.0f, std::fmin(TEXEL_LIMIT, (map->mapRect[3] - map->mapRect[1]) / 96)));
  }
  const float minX = map->mapRect[0], maxY = map->mapRect[3];
  // Rows count down from the map's top edge, hence maxY minus the centre. The disc's 93.75 texels
  // touch at most 95 whole ones, and rounding out to 32 gives at most 128, so the rectangle never
  // overlaps itself in the buffer.
  const int32_t need[4] = {AlignDown(TexelFloor((centre[0] - minX - COMPASS_RANGE) / 96)),
                           AlignDown(TexelFloor((maxY - centre[1] - COMPASS_RANGE) / 96)),
                           AlignUp(TexelCeil((centre[0] - minX + COMPASS_RANGE) / 96)),
                           AlignUp(TexelCeil((maxY - centre[1] + COMPASS_RANGE) / 96))};
  const int32_t *v = map->valid;
  if (need[0] >= v[0] && need[1] >= v[1] && need[2] <= v[2] && need[3] <= v[3])
    return false;
  ++map->refillCount;
  const int32_t x0 = need[0], y0 = need[1], x1 = need[2], y1 = need[3];
  // The old rectangle clamped into the new one. Going from columns 256..384 to 288..416 gives ox0
  // = 288 and ox1 = 384, so only 384..416 is refilled. Without overlap both limits meet at one
  // edge and a single strip covers everything, as happens on the first refill.
  const int32_t ox0 = std::max(std::min(x1, v[0]), x0), ox1 = std::max(std::min(x1, v[2]), x0);
  const int32_t oy0 = std::max(std::min(y1, v[1]), y0), oy1 = std::max(std::min(y1, v[3]), y0);
  if (y0 < oy0) {
    const int32_t r[4] = {x0, y0, x1, oy0};
    FillRect(map, r);
  }
  if (y1 > oy1) {
    const int32_t r[4] = {x0, oy1, x1, y1};
    FillRect(map, r);
  }
  // The side strips span only the rows that were kept; with none kept, the strips above and below
  // have already filled the full width.
  if (x0 < ox0 && oy0 != oy1) {
    const int32_t r[4] = {x0, oy0, ox0, oy1};
    FillRect(map, r);
  }
  if (x1 > ox1 && oy0 != oy1) {
    const int32_t r[4] = {ox1, oy0, x1, oy1};
    FillRect(map, r);
  }
  std::memcpy(map->valid, need, sizeof(map->valid));
  return true;
}

// Null means the texture in use is still right. Otherwise the caller owns a new texture made from
// the whole buffer, not just the new strips.
HGrTexture GmCompassMapRefill(GmCompassMap *map, const float centre[2]) {
  if (!GmCompassMapFillTexels(map, centre))
    return nullptr;
  void *bits = map->texels;
  return GrTextureCreate(&bits, GR_FORMAT_DXT1, Coord2u(map->side, map->side), 1, TEXTURE_FLAGS);
}

void GmCompassMapUpdate(GmCompassMap *map, const float centre[2], const float heading[2]) {
  if (HGrTexture texture = GmCompassMapRefill(map, centre)) {
    if (map->disc) {
      const uint32_t op = 0, word = MAP_LAYER_WORD;
      HGrMaterial material =
          GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, MATERIAL_FLAGS, 0);
      if (material)
        GrModelSetSubmodelMaterial(map->disc, 0, material);
      HandleCloseSafe(material);
    }
    HandleClose(texture);
  }
  if (!map->disc)
    return;
  const float across = (float)map->side * 96;
  // May exceed 1, as the texture repeats: map texel 312 is 312 / 128 = 2.4375, the same place as
  // 0.4375.
  const float uc = (centre[0] - map->mapRect[0]) / across;
  const float vc = (map->mapRect[3] - centre[1]) / across;
  const float hx = heading[0], hy = heading[1];
  // Turns the disc so that the heading points up: disc (0, 1) becomes (hx, -hy), negated because v
  // runs down the map. The heading is not normalised here, so it must have length 1 or the terrain
  // is stretched.
  const float r0[4] = {hy, hx, 0, uc}, r1[4] = {hx, -hy, 0, vc}, r2[4] = {0, 0, 1, 0};
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  GrTransformMultiply(GR_TRANSFORM_TEXTURE, r0, r1, r2);
  GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, COMPASS_RANGE / across);
  GrModelSetTextureTransform(map->disc, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}
