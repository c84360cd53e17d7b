// Exploration on the world map: the satellite mosaic's alpha and the
// detail chunks streamed from the archive, both shaded by how much of each
// exploration cell's neighbourhood the player has seen.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgblt.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview_internal.h"

namespace {

// Shades the world map by exploration in two ways that rest on one calculation. A cell's 3 by 3
// neighbourhood is packed into nine bits and averaged into four corner values, which become either
// DXT3 alpha blitted into the satellite tiles or a ramp texture coordinate in a chunk's mesh.
// Detail chunks live in a hash table: a request opens the file and queues the chunk as pending, an
// update turns at most one pending chunk into a model and moves it to the fading list, and a purge
// frees chunks left unused. The cache must be initialised before any of this, and its chunks share
// one material verdict.
constexpr uint32_t CELLS_PER_CHUNK = MAP_CHUNK_UNITS / MAP_CELL_UNITS;  // 16
constexpr uint32_t CHUNK_FVF = 769;        // position, two coordinate sets
constexpr uint32_t CHUNK_TEXTURE_FLAGS = 33;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t DXT3_BLOCK_BYTES = 16;

// The vertex block goes to the geoset as raw memory, so the order and size of these floats must
// agree with CHUNK_FVF: three for position, two for the picture, two for the ramp.
struct ChunkVertex {
  float x, y, z, u, v, e0, e1;
};
static_assert(sizeof(ChunkVertex) == 28);

bool IsTextureSide(uint32_t side) {
  return side >= 4 && MathIsPow2(side);
}

// Cells off the grid count as unexplored, so the map's outer edge fades just as an inner frontier
// does. The sign test has to come before the unsigned casts.
bool Explored(const uint32_t *dims, const CBitArray *bits, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || (uint32_t)x >= dims[0] || (uint32_t)y >= dims[1])
    return false;
  return bits->BitTest((uint32_t)y * dims[0] + (uint32_t)x);
}

}  // namespace

// Bit 3 * r + c stands for the cell at (x - 1 + c, y - 1 + r), so bit 4 is the cell itself. With
// everything explored, cell (0, 0) has bits 4, 5, 7 and 8 set, which is 432. Without a grid the
// result is 0, the same as nothing seen.
uint32_t MapExploreGetNeighbourhood(int32_t x, int32_t y) {
  const GmWorldHelpServices &svc = GmWorldHelpSvc();
  const uint32_t *dims = svc.mapDims();
  const CBitArray *bits = svc.mapBits();
  if (!dims || !bits || !bits->Count())
    return 0;
  uint32_t result = 0;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      if (Explored(dims, bits, x - 1 + c, y - 1 + r))
        result |= 1u << (3 * r + c);
  return result;
}

// Each corner averages the four cells that meet there, in the order top left, top right, bottom
// left, bottom right. Neighbouring cells average the same four cells at a shared corner, so the
// shading has no seams. A lone explored cell gets 0.25 at each corner; bits 432 give 0.25, 0.5,
// 0.5 and 1.
void MapExploreCorners(uint32_t bits, float corners[4]) {
  auto b = [bits](uint32_t i) { return (float)((bits >> i) & 1); };
  corners[0] = (b(0) + b(1) + b(3) + b(4)) / 4;
  corners[1] = (b(1) + b(2) + b(4) + b(5)) / 4;
  corners[2] = (b(3) + b(4) + b(6) + b(7)) / 4;
  corners[3] = (b(4) + b(5) + b(7) + b(8)) / 4;
}

// One DXT block covers one exploration cell, so x0 and y0 are mosaic pixels on a block boundary
// and the cell index is the pixel divided by the block size. The blocks buffer must hold 16 bytes
// for each block of width by height.
void MapFillExploreAlpha(uint8_t *blocks, uint32_t x0, uint32_t y0, uint32_t width,
                         uint32_t height) {
  static const float T[4] = {0, 0.25f, 0.5f, 0.75f};
  const uint32_t across = width / MAP_DXT_BLOCK_SIZE, down = height / MAP_DXT_BLOCK_SIZE;
  for (uint32_t by = 0; by < down; ++by) {
    for (uint32_t bx = 0; bx < across; ++bx) {
      uint8_t *block = blocks + ((size_t)by * across + bx) * DXT3_BLOCK_BYTES;
      // Clearing first leaves an unexplored block transparent and the colour half of each block
      // zero; only the first eight bytes are filled below.
      std::memset(block, 0, DXT3_BLOCK_BYTES);
      const uint32_t bits = MapExploreGetNeighbourhood((int32_t)(x0 / MAP_DXT_BLOCK_SIZE + bx),
                                                       (int32_t)(y0 / MAP_DXT_BLOCK_SIZE + by));
      if (!bits)
        continue;
      float k[4];
      MapExploreCorners(bits, k);
      uint64_t alpha = 0;
      // Blends between the corners at quarter steps. The step to 1 is left out because that value
      // belongs to the next block's first texel: with 0 at the left and 1 at the right, a row
      // reads 0, 3, 7, 11 and the next block goes on at 15.
      for (uint32_t i = 0; i < 4; ++i) {
        const float left = k[0] + (k[2] - k[0]) * T[i];
        const float right = k[1] + (k[3] - k[1]) * T[i];
        for (uint32_t j = 0; j < 4; ++j) {
          const float value = left + (right - left) * T[j];
          // DXT3 keeps four bits of alpha a texel, row by row from the lowest bits up. A value of
          // 0.25 gives 3.75, stored as 3.
          alpha |= (uint64_t)(uint32_t)std::floor(15 * value) << (4 * (4 * i + j));
        }
      }
      for (uint32_t n = 0; n < 8; ++n)
        block[n] = (uint8_t)(alpha >> (8 * n));
    }
  }
}

// Works out, for one tile, the block-aligned pixel area to refresh as origin and size in mosaic
// pixels. Sizes are rounded up to a power of two because the area becomes a texture of its own:
// pixels 10 to 30 start at 8, span 22 and give size 32.
void MapSatelliteUpdateRect(const MapViewData *view, const uint32_t rect[4], uint32_t tileX,
                            uint32_t tileY, uint32_t out[4]) {
  const uint32_t tile = view->tileSize;
  const uint32_t mosaic[2] = {view->satelliteCX * tile, view->satelliteCY * tile};
  const uint32_t t0[2] = {tileX * tile, tileY * tile};
  for (uint32_t a = 0; a < 2; ++a) {
    const uint32_t lo = std::max(rect[a] & ~3u, t0[a]);
    const uint32_t hi = std::min(rect[a + 2], t0[a] + tile);
    // An empty span gives 0, which bit_ceil makes 1 and the clamp raises to one block.
    uint32_t size = std::clamp(std::bit_ceil(hi > lo ? hi - lo : 0u), MAP_DXT_BLOCK_SIZE, tile);
    uint32_t origin = lo;
    // Rounding up can run past the mosaic's end, so the area is moved back instead of shrunk. In a
    // mosaic 256 wide, a span of 204 to 256 is 52, rounds to 64 and starts at 192.
    if (origin + size > mosaic[a])
      origin = mosaic[a] - size;
    out[a] = origin;
    out[a + 2] = size;
  }
}

// Refreshes the alpha of the satellite tiles that a changed rectangle touches; rect is left, top,
// right, bottom in mosaic pixels. With no grid at all the area is still written, as unexplored.
void MapViewUpdateSatelliteAlpha(MapViewData *view, const uint32_t rect[4]) {
  const uint32_t *dims = GmWorldHelpSvc().mapDims();
  const uint32_t mosaicWidth = view->satelliteCX * view->tileSize;
  // The grid comes from the server: one that does not fit this world's
  // mosaic is logged and read as far as it reaches.
  if (!dims || dims[0] * MAP_DXT_BLOCK_SIZE != mosaicWidth)
    LogMsg(2, u"World map exploration grid is %u cells wide for a mosaic of %u pixels.\n",
           dims ? dims[0] : 0, mosaicWidth);
  // The start is rounded down here so that the tile loops begin in the tile holding the first
  // block; the end needs no rounding because each area's size is rounded up later.
  const uint32_t r[4] = {rect[0] & ~3u, rect[1] & ~3u, rect[2], rect[3]};
  if (r[0] >= r[2] || r[1] >= r[3])
    return;
  const uint32_t tile = view->tileSize;
  for (uint32_t ty = r[1] / tile; ty < view->satelliteCY && ty * tile < r[3]; ++ty) {
    for (uint32_t tx = r[0] / tile; tx < view->satelliteCX && tx * tile < r[2]; ++tx) {
      uint32_t u[4];
      MapSatelliteUpdateRect(view, r, tx, ty, u);
      ASSERT_MSG(u[0] % MAP_DXT_BLOCK_SIZE == 0, "updateRect.x0 % DXT_BLOCK_SIZE == 0");
      ASSERT_MSG(u[1] % MAP_DXT_BLOCK_SIZE == 0, "updateRect.y0 % DXT_BLOCK_SIZE == 0");
      void **image = GrImageAlloc(GR_FORMAT_DXT3, Coord2u(u[2], u[3]), 1, nullptr);
      MapFillExploreAlpha((uint8_t *)image[0], u[0], u[1], u[2], u[3]);
      // The texture takes over the image, so it is not freed here.
      HGrTexture source = GrTextureCreate(image, GR_FORMAT_DXT3, Coord2u(u[2], u[3]), 1,
                                          GR_TEXTURE_TRANSFER_OWNERSHIP |
                                              GR_TEXTURE_SINGLE_LEVEL | GR_TEXTURE_BLIT_SOURCE);
      HGrTexture dest = view->satelliteTextures[ty * view->satelliteCX + tx];
      // The destination is relative to its own tile, hence the subtraction. The blit keeps the
      // tile's colour, as the source's colour blocks hold only zeros.
      if (source && dest)
        GrTextureBlt(dest, Coord2u(u[0] - tx * tile, u[1] - ty * tile), source,
                     Rect2u{0, 0, u[2], u[3]}, 0, GR_BLT_PRESERVE_DEST_RGB);
      HandleCloseSafe(source);
    }
  }
}

// Builds a flat 16 by 16 grid of quads over rect, 1024 vertices and 1536 indices, with the
// exploration shading baked in. The values are read when the mesh is built, so a cell explored
// later does not change a geoset that already exists.
HGrGeoset MapBuildChunkGeoset(const float rect[4], uint32_t cellX, uint32_t cellY) {
  constexpr uint32_t QUADS = CELLS_PER_CHUNK * CELLS_PER_CHUNK;
  static const uint16_t QUAD_INDICES[6] = {0, 3, 2, 0, 1, 3};
  // The geoset takes both blocks.
  ChunkVertex *vertices = (ChunkVertex *)MEM_ALLOC(sizeof(ChunkVertex) * QUADS * 4, 0);
  uint16_t *indices = (uint16_t *)MEM_ALLOC(sizeof(uint16_t) * QUADS * 6, 0);
  const float step[2] = {(rect[2] - rect[0]) / CELLS_PER_CHUNK,
                         (rect[3] - rect[1]) / CELLS_PER_CHUNK};
  for (uint32_t row = 0; row < CELLS_PER_CHUNK; ++row) {
    for (uint32_t col = 0; col < CELLS_PER_CHUNK; ++col) {
      const uint32_t q = row * CELLS_PER_CHUNK + col;
      float k[4];
      MapExploreCorners(MapExploreGetNeighbourhood((int32_t)(cellX + col), (int32_t)(cellY + row)),
                        k);
      for (uint32_t corner = 0; corner < 4; ++corner) {
        const uint32_t cx = col + (corner & 1), cy = row + (corner >> 1);
        ChunkVertex &v = vertices[q * 4 + corner];
        v.x = rect[0] + step[0] * (float)cx;
        // Map y grows downward while the drawn world's y grows upward, so it is negated here.
        v.y = -(rect[1] + step[1] * (float)cy);
        v.z = 0;
        v.u = (float)cx / CELLS_PER_CHUNK;
        v.v = (float)cy / CELLS_PER_CHUNK;
        // The corner value is the position along the ramp texture, which turns it into the chunk's
        // alpha.
        v.e0 = v.e1 = k[corner];
      }
      for (uint32_t i = 0; i < 6; ++i)
        indices[q * 6 + i] = (uint16_t)(q * 4 + QUAD_INDICES[i]);
    }
  }
  HGrGeoset geoset = GrGeosetCreate(QUADS * 4, CHUNK_FVF, vertices, QUADS * 6, indices,
                                    GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
  return geoset;
}

//============================================================================
// Chunk cache
//============================================================================

void MapChunkCacheInit(CMapChunkCache *cache, uint32_t world) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(MAP_TEXTURE_RAMP, path);
  cache->ramp = GrTextureLoad(path, 16);
  const MapViewChunk probe;
  const char *base = (const char *)&probe;
  cache->table.SetLinkOffset((uint32_t)((const char *)&probe.hashLink - base), 8);
  cache->fading.SetLinkOffset((int32_t)((const char *)&probe.listLink - base));
  cache->pending.SetLinkOffset((int32_t)((const char *)&probe.listLink - base));
  cache->m_materialFlags = MAP_MATERIAL_UNTESTED;
  cache->world = world;
}

namespace {

void LinkTo(TList<MapViewChunk> *list, MapViewChunk *chunk) {
  list->Link(chunk, LIST_LINK_BEFORE, nullptr);
  chunk->list = list;
}

// The chunk must leave its list and the table before its memory goes. It was built by placement
// new in a plain allocation, so the destructor is called by hand and the block freed separately.
void FreeChunk(CMapChunkCache *cache, MapViewChunk *chunk) {
  if (chunk->listLink.IsLinked())
    chunk->list->Unlink(chunk);
  cache->table.Unlink(chunk);
  HandleCloseSafe(chunk->file);
  HandleCloseSafe(chunk->model);
  chunk->~MapViewChunk();
  MemFreePlain(chunk);
}

}  // namespace

void MapChunkCacheDestroy(CMapChunkCache *cache) {
  while (MapViewChunk *chunk = cache->table.Head())
    FreeChunk(cache, chunk);
  cache->table.HashDestroy();
  HandleCloseSafe(cache->ramp);
  cache->ramp = nullptr;
}

MapViewChunk *MapChunkCacheFind(CMapChunkCache *cache, uint32_t x, uint32_t y) {
  MapChunkKey key;
  key.x = x;
  key.y = y;
  return cache->table.Find(key);
}

// Returns true when the chunk is finished with, whether it got a model or failed, and false when
// it must stay pending. After true its file is closed and null, so a failed chunk is not decoded
// again while it stays in the table.
bool MapChunkCacheLoadChunk(CMapChunkCache *cache, MapViewChunk *chunk) {
  ASSERT_MSG(!chunk->model, "!chunk->model");
  ASSERT_MSG(chunk->file, "chunk->file");
  const MapViewServices &svc = MapViewSvc();
  if (cache->m_materialFlags == MAP_MATERIAL_REFUSED || !svc.readComplete(chunk->file))
    return false;
  uint32_t bytes = 0;
  const void *data = FileLock(chunk->file, &bytes);
  void **bits = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u dims(0, 0);
  bool decoded = data && GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
  // The decoder has written the pixels to their own block, so the file can be unlocked before they
  // are used.
  FileUnlock(chunk->file, data);
  HGrTexture texture = nullptr;
  // Textures take sides that are powers of two of at least 4 only.
  if (decoded && !(IsTextureSide(dims.x) && IsTextureSide(dims.y))) {
    GrImageFree(bits);
    decoded = false;
  }
  if (decoded) {
    texture = GrTextureCreate(bits, format, dims, levels, CHUNK_TEXTURE_FLAGS);
    decoded = texture != nullptr;
  }
  if (!decoded) {
    LogMsg(2, u"World map chunk %u, %u does not decode.\n", chunk->x, chunk->y);
    HandleClose(chunk->file);
    chunk->file = nullptr;
    return true;
  }
  const uint32_t bufferOp = 7, stageCount = 2;
  const HGrTexture textures[2] = {texture, cache->ramp};
  const uint32_t args[2] = {9, 514}, colorOps[2] = {0, 0}, alphaOps[2] = {16, 13},
                 flags[2] = {384, 384};
  const int32_t coordSets[2] = {0, 1}, transforms[2] = {-1, -1};
  HGrMaterial material =
      GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, textures, args, colorOps, alphaOps,
                             flags, coordSets, transforms, MATERIAL_FLAGS, 0);
  HandleClose(texture);
  // The first chunk's material decides for the whole cache. Once refused, later calls return at
  // the top and no new chunks are requested.
  if (cache->m_materialFlags == MAP_MATERIAL_UNTESTED) {
    if (material && svc.validateMaterial(material)) {
      cache->m_materialFlags = MAP_MATERIAL_WORKS;
    } else {
      // The device cannot draw chunks: parchment and satellite stay.
      LogMsg(1, u"World map chunk material refused; no detail chunks.\n");
      cache->m_materialFlags = MAP_MATERIAL_REFUSED;
      HandleCloseSafe(material);
      material = nullptr;
    }
  }
  if (material) {
    const float rect[4] = {(float)(chunk->x * MAP_CHUNK_UNITS), (float)(chunk->y * MAP_CHUNK_UNITS),
                           (float)((chunk->x + 1) * MAP_CHUNK_UNITS),
                           (float)((chunk->y + 1) * MAP_CHUNK_UNITS)};
    // Sixteen cells to a chunk, so chunk 1 starts at cell 16.
    HGrGeoset geoset = MapBuildChunkGeoset(rect, chunk->x * 16, chunk->y * 16);
    if (geoset) {
      chunk->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
      HandleClose(geoset);
    }
    HandleClose(material);
  }
  // The bytes are no longer needed once the texture holds the pixels.
  HandleClose(chunk->file);
  chunk->file = nullptr;
  return true;
}

// Loads at most one chunk a call, which spreads the decoding over several frames. Chunks whose
// file is still being read are passed over, so a slow one does not hold up those behind it.
void MapChunkCacheUpdate(CMapChunkCache *cache, float elapsed) {
  for (MapViewChunk *chunk = cache->pending.Head(); chunk; chunk = cache->pending.Next(chunk)) {
    if (!MapChunkCacheLoadChunk(cache, chunk))
      continue;
    cache->pending.Unlink(chunk);
    chunk->list = nullptr;
    if (chunk->model)
      LinkTo(&cache->fading, chunk);
    break;
  }
  // The next chunk is fetched first because unlinking clears the way on. A chunk loaded just above
  // takes its first fade step in this same call.
  for (MapViewChunk *chunk = cache->fading.Head(); chunk;) {
    MapViewChunk *next = cache->fading.Next(chunk);
    chunk->fade -= elapsed;
    if (chunk->fade <= 0) {
      cache->fading.Unlink(chunk);
      chunk->list = nullptr;
    }
    chunk = next;
  }
}

// Run after the request for the same view time, this keeps the window's chunks, since their
// lastUsed has just been renewed. Pending and fading chunks may go too; FreeChunk takes them off
// their list.
void MapChunkCachePurge(CMapChunkCache *cache, float viewTime) {
  for (MapViewChunk *chunk = cache->table.Head(); chunk;) {
    MapViewChunk *next = cache->table.Next(chunk);
    if (viewTime - chunk->lastUsed >= MAP_CHUNK_KEEP)
      FreeChunk(cache, chunk);
    chunk = next;
  }
}

void MapViewRequestChunks(MapViewData *view) {
  CMapChunkCache *cache = &view->cache;
  const GmWorldHelpServices &help = GmWorldHelpSvc();
  const MapViewServices &svc = MapViewSvc();
  for (uint32_t row = 0; row < view->windowRows; ++row) {
    for (uint32_t col = 0; col < view->windowCols; ++col) {
      // Signed 64-bit sums let a window hang over the map's edge: positions left of or above it
      // come out negative and are skipped.
      const int64_t x = (int64_t)view->windowOrigin[0] + col, y = (int64_t)view->windowOrigin[1] + row;
      if (x < 0 || y < 0 || x >= view->chunkCX || y >= view->chunkCY)
        continue;
      if (MapViewChunk *chunk = MapChunkCacheFind(cache, (uint32_t)x, (uint32_t)y)) {
        chunk->lastUsed = view->viewTime;
        continue;
      }
      if (cache->m_materialFlags == MAP_MATERIAL_REFUSED)
        continue;
      MapViewChunk *chunk = new (MemAllocPlain(sizeof(MapViewChunk))) MapViewChunk;
      chunk->x = (uint32_t)x;
      chunk->y = (uint32_t)y;
      chunk->lastUsed = view->viewTime;
      // The chunk is entered even if it turns out to have no file. Later requests then find it and
      // do not try to open the file on each pass.
      cache->table.HashAdd(chunk, chunk->GetHash());
      if (const uint32_t *file = help.chunkFile(view->world, {(uint32_t)x, (uint32_t)y})) {
        chunk->file = *file ? svc.openFile(*file) : nullptr;
        if (chunk->file)
          LinkTo(&cache->pending, chunk);
      }
    }
  }
}
