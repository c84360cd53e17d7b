// The world map's picture: mosaics, overlays, border, trail and markers,
// and the batches they are drawn in.
#include "yv/ui/game/map/mapview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/mapview_internal.h"

namespace {

// Keeps one world's map picture as a set of models and draws them in batches. The constructor
// builds the fixed layers, Tick advances the chunk cache and the animation, and the setters mostly
// store state for the next Draw. Draw queues the visible layers, submits them and flushes. It also
// leaves behind the view and projection transforms and the marker choice that DrawMarker uses, so
// DrawMarker comes after it. Map y grows downwards and display y upwards, so y is negated between
// the two. A layer that failed to build is a null model, which is skipped.
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float PI = 3.14159265358979f;
constexpr uint32_t TILE_FVF = 257;  // position, one coordinate set
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t OVERLAY_FLAGS = 3610;
constexpr uint32_t RENDER_LAYER = 6;
constexpr uint32_t BORDER_RAMP = 32;
constexpr float TRAIL_CELL = 1152;  // game units of a walked-path cell
constexpr float MARKER_SIZE = 24;
constexpr float MARKER_FADE = 36;   // map units around the player

struct TileVertex {
  float x, y, z, u, v;
};

// Returns null when the texture cannot be loaded; OneLayer passes that on as a null material and
// QuadModel as a null model.
HGrTexture LoadArchiveTexture(uint32_t fileId, uint32_t flags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, flags);
}

// Repeats the byte in all four channels, so colour and alpha fade together: 0x80 gives 0x80808080.
// WhiteAlpha changes the alpha alone: 0x80 gives 0x80ffffff.
uint32_t Grey(uint32_t a) {
  return a * 0x01010101u;
}
uint32_t WhiteAlpha(uint32_t a) {
  return a << 24 | 0xffffff;
}
// Turns a 0..1 amount into a byte, rounding down: 0.5 gives 127. The clamp matters for amounts
// that can leave the range, such as a chunk's fade.
uint32_t Byte(float v) {
  return (uint32_t)MapClamp(std::floor(255 * v), 0.0f, 255.0f);
}

// A marker is missing only when both coordinates are infinite, the state the constructor and
// ClearMarkers give it.
bool Absent(const MapMarker &m) {
  return std::isinf(m.x) && std::isinf(m.y);
}

// One quad of display rectangle {x0, y0, x1, y1} with coordinates u0..u1,
// v0..v1.
HGrGeoset QuadGeoset(const float r[4], float u0, float v0, float u1, float v1) {
  // The vertices run top-left, top-right, bottom-left, bottom-right. The rectangle's y grows
  // upwards, so the top edge is r[3] and takes v0.
  const TileVertex vertices[4] = {{r[0], r[3], 0, u0, v0},
                                  {r[2], r[3], 0, u1, v0},
                                  {r[0], r[1], 0, u0, v1},
                                  {r[2], r[1], 0, u1, v1}};
  static const uint16_t INDICES[6] = {0, 3, 2, 0, 1, 3};
  return GrGeosetCreate(4, TILE_FVF, vertices, 6, INDICES, 0);
}

// Takes over the caller's material handle and closes it whether or not the model could be made.
// Callers can therefore pass a freshly made material, even a null one, and forget it.
HGrModel QuadModel(const float r[4], float u1, float v1, HGrMaterial material) {
  HGrGeoset geoset = QuadGeoset(r, 0, 0, u1, v1);
  HGrModel model = geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr)
                                      : nullptr;
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  return model;
}

}  // namespace

// A mosaic of columns x rows tiles over the map rectangle grid, one
// submodel per tile, laid from the top-left.
HGrModel MapBuildTileGridModel(const float grid[4], uint32_t columns, uint32_t rows,
                               uint32_t textureSize, uint32_t overlap,
                               const HGrMaterial *materials) {
  // Map units per texel. Neighbouring tiles share overlap texels, so the step between them is
  // shorter than a full tile. With a grid 1024 wide, 2 columns, textures of 256 and overlap 1, a
  // texel is 2 units and the step 510.
  const float upp[2] = {(grid[2] - grid[0]) / (float)(columns * textureSize),
                        (grid[3] - grid[1]) / (float)(rows * textureSize)};
  const float span[2] = {(float)(textureSize - overlap) * upp[0],
                         (float)(textureSize - overlap) * upp[1]};
  // Half a texel. Sampling from texel centre to texel centre keeps filtering from reaching past
  // the edge of a tile's texture, which would show as seams.
  const float half = 0.5f / (float)textureSize;
  TArray<HGrGeoset> geosets;
  for (uint32_t row = 0; row < rows; ++row) {
    for (uint32_t col = 0; col < columns; ++col) {
      const float x0 = grid[0] + span[0] * (float)col, y0 = grid[1] + span[1] * (float)row;
      // The grid is in map coordinates with y downwards. Negating y swaps the two edges, so the
      // tile's lower edge comes first.
      const float r[4] = {x0, -(y0 + span[1]), x0 + span[0], -y0};
      geosets.Add(QuadGeoset(r, half, half, 1 - half, 1 - half));
    }
  }
  // One missing geoset or material gives up the whole mosaic and returns null. Materials must be
  // in the same row-by-row order as the tiles and stay the caller's to close.
  bool whole = true;
  for (uint32_t i = 0; i < geosets.Count(); ++i)
    whole = whole && geosets[i] && materials[i];
  HGrModel model =
      whole ? GrModelCreate(geosets.Count(), geosets.Ptr(), materials, nullptr, nullptr) : nullptr;
  for (uint32_t i = 0; i < geosets.Count(); ++i)
    HandleCloseSafe(geosets[i]);
  return model;
}

namespace {

// Takes over the texture handle and closes it in every case. A null texture gives a null material.
HGrMaterial OneLayer(HGrTexture texture, uint32_t op, uint32_t flags, uint32_t materialFlags,
                     uint32_t sortOrder) {
  HGrMaterial material =
      texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, materialFlags,
                                 sortOrder)
              : nullptr;
  HandleCloseSafe(texture);
  return material;
}

// Closes the current batch: the models queued since the previous end are drawn together. A batch
// may be empty, and Draw then skips it.
void Batch(MapViewData *v) {
  v->batchEnds.Add(v->drawList.Count());
}

// Sets the colour at queueing time, so a model carries the colour of its latest Queue call. Null
// models are passed over here, which is why callers need not check their layers.
void Queue(MapViewData *v, HGrModel model, uint32_t color) {
  if (!model)
    return;
  GrModelSetColor(model, &color);
  v->drawList.Add(model);
}

void QueueChunks(MapViewData *v, float factor) {
  const float t = v->m_transparency;
  Queue(v, v->parchment, WhiteAlpha(Byte(t)));
  Batch(v);
  for (uint32_t row = 0; row < v->windowRows; ++row) {
    for (uint32_t col = 0; col < v->windowCols; ++col) {
      // The window may hang over the world's edge with a negative origin. Signed 64-bit sums keep
      // origin -1 plus column 0 at -1, where 32-bit unsigned arithmetic would wrap it to a huge
      // column.
      const int64_t x = (int64_t)v->windowOrigin[0] + col, y = (int64_t)v->windowOrigin[1] + row;
      if (x < 0 || y < 0 || x >= v->chunkCX || y >= v->chunkCY)
        continue;
      MapViewChunk *chunk = MapChunkCacheFind(&v->cache, (uint32_t)x, (uint32_t)y);
      if (!chunk || !chunk->model)
        continue;
      // A chunk on the fading list loses its alpha over a quarter of a unit of fade: 0.1 leaves
      // 0.6, and 0.25 leaves nothing. Byte holds anything beyond that at 0.
      const float f = chunk->list == &v->cache.fading ? 1 - 4 * chunk->fade : 1;
      Queue(v, chunk->model, WhiteAlpha(Byte(factor * t * f)));
    }
  }
  Batch(v);
  // The detailed map prefers the primary marker and falls back to the secondary. While the
  // satellite picture is blended in, QueueSatellite runs afterwards and overrides both values.
  v->markerToDraw = Absent(v->marker[0]) ? 1 : 0;
  v->markerAlpha = Byte(factor * t);
}

void QueueSatellite(MapViewData *v, float factor) {
  // The parchment is added only when the satellite picture is drawn alone. During a blend
  // QueueChunks has already queued it, and a second entry would draw it twice.
  if (factor == 1) {
    Queue(v, v->parchment, WhiteAlpha(Byte(v->m_transparency)));
    Batch(v);
  }
  const uint32_t alpha = Byte(v->m_transparency * factor);
  Queue(v, v->satellite, WhiteAlpha(alpha));
  Batch(v);
  v->markerToDraw = 1;
  v->markerAlpha = alpha;
}

HGrTexture BuildBorderRamp() {
  uint8_t texels[BORDER_RAMP * BORDER_RAMP];
  // Each row holds a single value, falling from 255 in row 0 through 132 in row 15 to 0 in row 31.
  // The band therefore varies along v only, and any u will do.
  for (uint32_t i = 0; i < BORDER_RAMP; ++i)
    std::memset(texels + i * BORDER_RAMP, 255 - (int)std::lround(255.0 * i / 31), BORDER_RAMP);
  void *bits = texels;
  return GrTextureCreate(&bits, GR_FORMAT_L8, Coord2u(BORDER_RAMP, BORDER_RAMP), 1,
                         GR_TEXTURE_SINGLE_LEVEL);
}

void BuildBorderTexture(MapViewData *v) {
  v->borderTexture = BuildBorderRamp();
}

HGrMaterial BorderMaterial(HGrTexture ramp) {
  return OneLayer(ramp, 15, 154, MATERIAL_FLAGS, 15);
}

// The darkening band: from the inner rectangle in by width along the ramp,
// and from the inner rectangle out to the outer one at the ramp's darkest.
HGrGeoset BorderGeoset(const float inner[4], float width, const float outer[4]) {
  // The width is taken off every side, so the inner rectangle has to be more than twice as wide
  // and as high as the band.
  const float inset[4] = {inner[0] + width, inner[1] + width, inner[2] - width, inner[3] - width};
  // Centres of the ramp's first and last rows, so that filtering does not mix in the opposite end.
  const float first = 0.5f / BORDER_RAMP, last = 31.5f / BORDER_RAMP;
  // Corners of each rectangle in order: left-bottom, right-bottom,
  // right-top, left-top.
  auto corners = [](const float r[4], float v, TileVertex *out) {
    out[0] = {r[0], r[1], 0, 0.5f, v};
    out[1] = {r[2], r[1], 0, 0.5f, v};
    out[2] = {r[2], r[3], 0, 0.5f, v};
    out[3] = {r[0], r[3], 0, 0.5f, v};
  };
  TileVertex vertices[16];
  corners(inset, last, vertices);
  corners(inner, first, vertices + 4);
  corners(inner, first, vertices + 8);
  corners(outer, first, vertices + 12);
  uint16_t indices[48];
  uint32_t n = 0;
  for (uint32_t ring = 0; ring < 2; ++ring) {
    // Each ring has eight vertices, the nearer rectangle's four and then the farther one's: ring 0
    // uses 0 to 7 and ring 1 uses 8 to 15. Side 0 of ring 0 gives triangles 0, 5, 4 and 0, 1, 5;
    // side 3 wraps round to corner 0. Two rings of four sides with six indices make the 48.
    const uint16_t a = (uint16_t)(ring * 8), c = (uint16_t)(a + 4);
    for (uint16_t side = 0; side < 4; ++side) {
      const uint16_t s0 = side, s1 = (uint16_t)((side + 1) % 4);
      const uint16_t quad[6] = {(uint16_t)(a + s0), (uint16_t)(c + s1), (uint16_t)(c + s0),
                                (uint16_t)(a + s0), (uint16_t)(a + s1), (uint16_t)(c + s1)};
      std::memcpy(indices + n, quad, sizeof(quad));
      n += 6;
    }
  }
  return GrGeosetCreate(16, TILE_FVF, vertices, 48, indices, 0);
}

HGrGeoset BuildBorderGeoset(const MapViewData *v) {
  // Draws the border in by 4 units for each parchment tile beyond the first along the longer side:
  // a 3 by 2 mosaic gives 8, a single tile 0.
  const uint32_t worldInset = (std::max(v->parchmentCX, v->parchmentCY) - 1) * 4;
  const float *b = v->bounds, *w = v->worldBounds;
  // Rectangles that merely touch do not count as overlapping. The wide band of 85 is for bounds
  // that reach into the world's own rectangle, and the narrow one of 16 for bounds outside it.
  const bool overlaps = b[0] < w[2] && w[0] < b[2] && b[1] < w[3] && w[1] < b[3];
  const float in = (float)worldInset;
  const float inner[4] = {b[0] + in, b[1] + in, b[2] - in, b[3] - in};
  return BorderGeoset(inner, overlaps ? 85.0f : 16.0f, v->borderOuter);
}

// Swaps the geometry under an existing model and makes the model only the first time, for which
// the ramp texture must already be there. If the new geometry cannot be made, the old border
// stays.
void RebuildBorder(MapViewData *v) {
  HGrGeoset geoset = BuildBorderGeoset(v);
  if (!geoset)
    return;
  if (v->border) {
    GrModelSetSubmodelGeoset(v->border, 0, geoset);
  } else if (v->borderTexture) {
    // OneLayer closes the handle it is given, so it gets a duplicate and the view keeps its own.
    HGrMaterial material = BorderMaterial(GrTextureDuplicate(v->borderTexture));
    v->border = material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(material);
  }
  HandleClose(geoset);
}

void BuildParchment(MapViewData *v) {
  const ConstWorldData *record = GmWorldHelpSvc().worldData(v->world);
  TArray<HGrMaterial> materials;
  for (uint32_t y = 0; y < v->parchmentCY; ++y) {
    for (uint32_t x = 0; x < v->parchmentCX; ++x) {
      const uint32_t *file = MapViewSvc().parchmentFile(v->world, {x, y});
      // A tile without a picture gets a solid texture instead of none, because one null material
      // would cost the whole parchment.
      HGrTexture texture = file && *file ? LoadArchiveTexture(*file, 48)
                                         : GrBuildSolidTexture(0xff000000);
      materials.Add(OneLayer(texture, 7, 410, MATERIAL_FLAGS, 0));
    }
  }
  const float grid[4] = {0, 0, (float)(v->chunkCX * MAP_CHUNK_UNITS),
                         (float)(v->chunkCY * MAP_CHUNK_UNITS)};
  v->parchment = MapBuildTileGridModel(grid, v->parchmentCX, v->parchmentCY, record->chunkSize, 1,
                                       materials.Ptr());
  for (uint32_t i = 0; i < materials.Count(); ++i)
    HandleCloseSafe(materials[i]);
}

void SetMarkerTransform(HGrModel model, float offset) {
  GrTransformPush(GR_TRANSFORM_TEXTURE);
  GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
  // Squeezes the marker quad's u range into one half of the shared texture: u becomes 0.5 * u +
  // offset. Offset 0.5 picks the right half for the primary marker and 0 the left half for the
  // secondary.
  const float t[3] = {offset, 0, 0}, s[3] = {0.5f, 1, 1};
  GrTransformTranslate(GR_TRANSFORM_TEXTURE, t);
  GrTransformScale(GR_TRANSFORM_TEXTURE, s);
  GrModelSetTextureTransform(model, 0);
  GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Rebuilds the dots only when the player enters another cell, or after EnableTrail has reset the
// remembered one. The cell grid starts at the area's left edge and its y1 edge and counts upwards,
// hence the flipped y.
void UpdateTrail(MapViewData *v) {
  uint32_t columns = 0, rows = 0;
  const uint16_t *cells = MapViewSvc().walkedCells(&columns, &rows);
  if (!cells || !columns || !rows || !v->trailSet)
    return;
  const float ax0 = (float)v->areaRect[0], ay1 = (float)v->areaRect[3];
  const float unit = MAP_WORLD_UNIT;
  const float fx = std::floor((v->player[0] - ax0) * unit / TRAIL_CELL);
  const float fy = std::floor((ay1 - v->player[1]) * unit / TRAIL_CELL);
  // Clamping comes before the conversion, because a player outside the area can give a negative
  // cell, which must not be turned into an unsigned number.
  const uint32_t cell[2] = {(uint32_t)MapClamp(fx, 0.0f, (float)(columns - 1)),
                            (uint32_t)MapClamp(fy, 0.0f, (float)(rows - 1))};
  if (cell[0] == v->trailCell[0] && cell[1] == v->trailCell[1])
    return;
  v->trailCell[0] = cell[0];
  v->trailCell[1] = cell[1];
  v->trailPoints.Trunc(0);
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < columns; ++j) {
      const uint16_t word = cells[i * columns + j];
      if (!word)
        continue;
      // A cell's word holds the position inside the cell, x in the low six bits and y in the next
      // six, each 0 to 63. Word 2111 is 63 + 32 * 64: x at the cell's far edge, y at 1152 * 32 /
      // 63, about 585 game units. A zero word has no dot.
      const float px = (float)(word & 63), py = (float)((word >> 6) & 63);
      v->trailPoints.Add(ax0 + ((float)j * TRAIL_CELL + TRAIL_CELL * px / 63) / unit);
      v->trailPoints.Add(ay1 - ((float)i * TRAIL_CELL + TRAIL_CELL * py / 63) / unit);
    }
  }
  // Every dot takes four vertices and the indices are 16 bits wide. 16383 dots use 65532 vertices,
  // which still fit; further dots are left out.
  const uint32_t points = std::min(v->trailPoints.Count() / 2, 16383u);
  TileVertex *out = (TileVertex *)GrDynasetLockVertices(v->trailSet, points * 4);
  for (uint32_t p = 0; p < points; ++p) {
    const float x = v->trailPoints[2 * p], y = -v->trailPoints[2 * p + 1];
    out[p * 4 + 0] = {x - 4, y + 4, 0, 0, 0};
    out[p * 4 + 1] = {x + 4, y + 4, 0, 1, 0};
    out[p * 4 + 2] = {x - 4, y - 4, 0, 0, 1};
    out[p * 4 + 3] = {x + 4, y - 4, 0, 1, 1};
  }
  // The world's whole extent serves as the bounds, so they need not be worked out from the dots.
  const float lo[3] = {0, -(float)(v->chunkCY * MAP_CHUNK_UNITS), 0};
  const float hi[3] = {(float)(v->chunkCX * MAP_CHUNK_UNITS), 0, 0};
  GrDynasetUnlockVertices(v->trailSet, lo, hi);
  uint16_t *indices = GrDynasetLockIndices(v->trailSet, points * 6);
  static const uint16_t QUAD[6] = {0, 3, 2, 0, 1, 3};
  for (uint32_t p = 0; p < points; ++p)
    for (uint32_t k = 0; k < 6; ++k)
      indices[p * 6 + k] = (uint16_t)(p * 4 + QUAD[k]);
  GrDynasetUnlockIndices(v->trailSet);
}

}  // namespace

HGrModel MapBuildBorderModel(const float inner[4], float width, const float outer[4]) {
  HGrGeoset geoset = BorderGeoset(inner, width, outer);
  HGrMaterial material = BorderMaterial(BuildBorderRamp());
  HGrModel model =
      geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
  if (model)
    GrModelSetLayer(model, RENDER_LAYER);
  HandleCloseSafe(material);
  HandleCloseSafe(geoset);
  return model;
}

// Gives a model from MapBuildBorderModel new geometry and leaves its material and layer alone.
// When the geometry cannot be made the model keeps what it had.
void MapUpdateBorderModel(HGrModel model, const float inner[4], float width,
                          const float outer[4]) {
  HGrGeoset geoset = BorderGeoset(inner, width, outer);
  if (!geoset)
    return;
  GrModelSetSubmodelGeoset(model, 0, geoset);
  HandleClose(geoset);
}

void MapViewBuildSatellite(MapViewData *v) {
  const uint32_t tile = v->tileSize;
  for (uint32_t y = 0; y < v->satelliteCY; ++y) {
    for (uint32_t x = 0; x < v->satelliteCX; ++x) {
      // Each tile gets a texture of the view's own that can be written later, since
      // RefreshExploration changes its alpha after the picture has been copied in.
      HGrTexture texture = GrTextureCreateModifiable(GR_FORMAT_DXT3, Coord2u(tile, tile), 1, 368);
      const uint32_t *file = MapViewSvc().satelliteFile(v->world, {x, y});
      if (texture && file && *file) {
        HGrTexture picture = LoadArchiveTexture(*file, 2);
        if (picture)
          GrTextureBltAll(texture, Coord2u(0, 0), picture, 0);
        HandleCloseSafe(picture);
      }
      // Added even when null, so that a tile's index stays y * satelliteCX + x in both arrays.
      v->satelliteTextures.Add(texture);
      const uint32_t op = 7, flags = 410;
      v->satelliteMaterials.Add(texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr,
                                                           nullptr, 0, 0)
                                        : nullptr);
    }
  }
  const uint32_t all[4] = {0, 0, v->satelliteCX * tile, v->satelliteCY * tile};
  // Has to follow the loop, as it covers the pixels of every tile. The mosaic's model is made
  // after it.
  MapViewUpdateSatelliteAlpha(v, all);
  const float grid[4] = {0, 0, (float)(v->chunkCX * MAP_CHUNK_UNITS),
                         (float)(v->chunkCY * MAP_CHUNK_UNITS)};
  v->satellite = MapBuildTileGridModel(grid, v->satelliteCX, v->satelliteCY, tile, 0,
                                       v->satelliteMaterials.Ptr());
}

CMapView::CMapView(uint32_t world, bool overlays) {
  ASSERT(world < WORLDS);
  // Plain memory with the object constructed in place; the destructor undoes it in the same two
  // steps.
  MapViewData *v = m_data = new (MemAllocPlain(sizeof(MapViewData))) MapViewData();
  MapChunkCacheInit(&v->cache, world);
  v->frontier = MapFrontierCreate(world);
  v->world = world;
  const ConstWorldData *record = GmWorldHelpSvc().worldData(world);
  v->parchmentCX = record->parchmentCX;
  v->parchmentCY = record->parchmentCY;
  v->satelliteCX = record->satelliteCX;
  v->satelliteCY = record->satelliteCY;
  v->chunkCX = record->chunkCX;
  v->chunkCY = record->chunkCY;
  // Each chunk covers 64 texels of the satellite mosaic: 24 chunks over 3 tiles give tiles of 512.
  // The width decides the size for both directions.
  v->tileSize = v->chunkCX * 64 / v->satelliteCX;
  // The record's last four words are the world's rectangle: x0, y0, x1, y1.
  const float left = (float)record->originX, top = (float)record->originY;
  const float right = (float)record->width, bottom = (float)record->height;
  // The rectangle in display coordinates, where the negated bottom is the smaller y. The border's
  // geometry is built from these three copies, so they are set before RebuildBorder.
  const float bounds[4] = {left, -bottom, right, -top};
  std::memcpy(v->bounds, bounds, sizeof(bounds));
  std::memcpy(v->worldBounds, bounds, sizeof(bounds));
  std::memcpy(v->borderOuter, bounds, sizeof(bounds));
  v->markerId = -1;
  for (MapMarker &m : v->marker)
    m = {INF, INF, 0, nullptr};
  v->detail = 1;
  v->markerScale = 1;

  const float grid[4] = {0, -(float)(v->chunkCY * MAP_CHUNK_UNITS),
                         (float)(v->chunkCX * MAP_CHUNK_UNITS), 0};
  // The overlays' v range follows the world's shape so that the pattern is not stretched: 10
  // chunks down and 20 across give 0.5.
  const float down = (float)v->chunkCY / (float)v->chunkCX;
  if (overlays) {
    v->overlayFlags = 1;
    const HGrTexture textures[2] = {LoadArchiveTexture(MAP_TEXTURE_OVERLAY_A0, 0),
                                    LoadArchiveTexture(MAP_TEXTURE_OVERLAY_A1, 0)};
    const uint32_t ops[2] = {7, 7}, flags[2] = {OVERLAY_FLAGS, OVERLAY_FLAGS};
    // Gives the two layers separate texture transforms, so Tick can drift them at different rates.
    const int32_t slots[2] = {0, 1};
    HGrMaterial a = textures[0] && textures[1]
                        ? GrMaterialCreate(2, textures, ops, flags, nullptr, slots,
                                           MATERIAL_FLAGS, 0)
                        : nullptr;
    HandleCloseSafe(textures[0]);
    HandleCloseSafe(textures[1]);
    v->overlay[0] = QuadModel(grid, 1, down, a);
    v->overlay[1] = QuadModel(
        grid, 1, down,
        OneLayer(LoadArchiveTexture(MAP_TEXTURE_OVERLAY_B, 0), 15, OVERLAY_FLAGS, 0, 0));
  }
  v->overlay[2] = QuadModel(
      grid, 1, down,
      OneLayer(LoadArchiveTexture(MAP_TEXTURE_OVERLAY_C, 0), 15, OVERLAY_FLAGS, 0, 0));
  if (v->overlay[2]) {
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE,
                            (float)(std::min(v->chunkCX, v->chunkCY) * MAP_CHUNK_UNITS) / 192);
    GrModelSetTextureTransform(v->overlay[2], 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }

  BuildBorderTexture(v);
  RebuildBorder(v);
  BuildParchment(v);
  MapViewBuildSatellite(v);
  if (v->frontier)
    MapFrontierBuildModels(v->frontier, &v->frontierModels);

  v->trailSet = GrDynasetCreate(TILE_FVF, 0);
  if (v->trailSet) {
    HGrMaterial material =
        OneLayer(LoadArchiveTexture(MAP_TEXTURE_TRAIL, 0), 7, 402, MATERIAL_FLAGS, 15);
    HHandle geometry = v->trailSet;
    v->trailModel = material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
    HandleCloseSafe(material);
    if (v->trailModel)
      GrModelSetLayer(v->trailModel, RENDER_LAYER);
  }
  // No real cell has this number, so the first UpdateTrail always builds the dots.
  v->trailCell[0] = v->trailCell[1] = UINT32_MAX;

  HGrMaterial markerMaterial =
      OneLayer(LoadArchiveTexture(MAP_TEXTURE_MARKERS, 0), 7, 2458, 0, 0);
  // One unit wide and centred on the origin, so DrawMarker can scale it to size and turn it about
  // its middle. The markers share one material and stay hidden until SetMarkers gives them a
  // place.
  const float quad[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
  for (MapMarker &m : v->marker) {
    HGrGeoset geoset = QuadGeoset(quad, 0, 0, 1, 1);
    m.model = geoset && markerMaterial
                  ? GrModelCreate(1, &geoset, &markerMaterial, nullptr, nullptr)
                  : nullptr;
    HandleCloseSafe(geoset);
    if (m.model) {
      GrModelSetVisible(m.model, 0);
      GrModelSetLayer(m.model, RENDER_LAYER);
    }
  }
  HandleCloseSafe(markerMaterial);
  v->batchEnds.Add(0);
  // No time passes, but this sets the overlays' first texture transforms.
  Tick(0);
}

// The view's pieces are closed before its data is destroyed, since their handles live in it. Draw
// flushes before it returns, so none of these models is still queued with the device.
CMapView::~CMapView() {
  MapViewData *v = m_data;
  MapChunkCacheDestroy(&v->cache);
  for (HGrModel model : v->overlay)
    HandleCloseSafe(model);
  HandleCloseSafe(v->border);
  HandleCloseSafe(v->borderTexture);
  for (uint32_t i = v->frontierModels.Count(); i-- > 0;)
    HandleCloseSafe(v->frontierModels[i]);
  MapFrontierDestroy(v->frontier);
  HandleCloseSafe(v->trailModel);
  HandleCloseSafe(v->trailSet);
  HandleCloseSafe(v->parchment);
  for (MapMarker &m : v->marker)
    HandleCloseSafe(m.model);
  for (uint32_t i = 0; i < v->satelliteMaterials.Count(); ++i)
    HandleCloseSafe(v->satelliteMaterials[i]);
  for (uint32_t i = 0; i < v->satelliteTextures.Count(); ++i)
    HandleCloseSafe(v->satelliteTextures[i]);
  HandleCloseSafe(v->satellite);
  v->~MapViewData();
  MemFreePlain(v);
}

void CMapView::Tick(float elapsed) {
  MapViewData *v = m_data;
  v->viewTime += elapsed;
  MapChunkCacheUpdate(&v->cache, elapsed);
  MapViewRequestChunks(v);
  MapChunkCachePurge(&v->cache, v->viewTime);
  if (v->overlayFlags & 1) {
    const float t = v->viewTime;
    const float s = (float)(std::min(v->chunkCX, v->chunkCY) * MAP_CHUNK_UNITS) / 6144;
    // The offset comes from the total time, not from the previous offset, so it does not depend on
    // the frame rate. Overlay 0 moves its two layers at different speeds and scales.
    auto drift = [](HGrModel model, uint32_t slot, float rate, float scale) {
      if (!model)
        return;
      GrTransformPush(GR_TRANSFORM_TEXTURE);
      GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
      const float d[3] = {-rate, rate, 0};
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, d);
      GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, scale);
      GrModelSetTextureTransform(model, slot);
      GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    };
    drift(v->overlay[0], 0, 0.01f * t, s);
    drift(v->overlay[1], 0, 0.01f * t, 3 * s);
    drift(v->overlay[0], 1, 0.005f * t, 1.5f * s);
  }
  MapMarker &secondary = v->marker[1];
  if (!Absent(secondary)) {
    // A full turn takes 16 units of elapsed time. std::fmod keeps the sign of its argument, so a
    // negative angle is brought back into range: from 0, one unit gives -0.393 and then 5.890.
    secondary.angle = std::fmod(secondary.angle - elapsed * PI / 8, 2 * PI);
    if (secondary.angle < 0)
      secondary.angle += 2 * PI;
  }
}

void CMapView::Draw() {
  MapViewData *v = m_data;
  const float t = v->m_transparency;
  ASSERT_MSG(t >= 0.0f && t <= 1.0f, "m_transparency >= 0.0f && m_transparency <= 1.0f");
  const uint32_t a = Byte(t);
  if (v->trailEnabled)
    UpdateTrail(v);
  const float *r = v->viewRect;
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  // Puts the rectangle's bottom-left corner at the origin. For {100, 50, 500, 350} map point (100,
  // 350) lies at display (100, -350) and moves to (0, 0), while (500, 50) lands on (400, 300).
  const float move[3] = {-r[0], r[3], 0};
  GrTransformTranslate(GR_TRANSFORM_VIEW, move);
  GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
  const float ortho[4] = {0, 0, r[2] - r[0], r[3] - r[1]};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, ortho, 1);

  const float d = v->detail;
  if (d == 0) {
    QueueSatellite(v, 1);
  } else {
    // The root keeps the detailed map strong while the satellite picture comes in: at detail 0.5
    // the chunks have 0.84 and the satellite 0.5. At exactly 0 or 1 only one of them is queued.
    QueueChunks(v, std::pow(d, 0.25f));
    if (d < 1)
      QueueSatellite(v, 1 - d);
  }
  for (uint32_t i = 0; i < v->frontierModels.Count(); ++i)
    Queue(v, v->frontierModels[i], WhiteAlpha(a));
  Batch(v);
  Queue(v, v->overlay[2], Grey(Byte(d * t)));
  Batch(v);
  if (v->overlayFlags & 1) {
    Queue(v, v->overlay[1], Grey(Byte(d * t)));
    // This overlay is full up to detail 0.75, half at 0.85 and gone from 0.95 on, so it fades out
    // as the map becomes detailed.
    const float w = MapClamp(1 - (d - 0.75f) / 0.2f, 0.0f, 1.0f);
    Queue(v, v->overlay[0], WhiteAlpha(Byte(w * t)));
  }
  if (v->trailEnabled)
    Queue(v, v->trailModel, Grey(Byte(d * t)));
  Queue(v, v->border, Grey(a));
  Batch(v);

  // Every layer lies in map units as it was built.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  for (uint32_t i = 0; i < v->drawList.Count(); ++i)
    GrModelSetTransform(v->drawList[i], 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  if (v->drawList.Count())
    GrModelsSetView(v->drawList.Count(), v->drawList.Ptr());
  uint32_t start = 0;
  for (uint32_t i = 0; i < v->batchEnds.Count(); ++i) {
    // batchEnds holds positions in drawList, so each batch runs from the previous end to this one.
    // Batches are submitted in the order they were queued, which keeps the layers in order.
    const uint32_t end = v->batchEnds[i];
    if (end > start)
      GrDeviceDrawModels(nullptr, end - start, v->drawList.Ptr() + start, 0);
    start = std::max(start, end);
  }
  // The device lets go of the models here, so that a chunk purged or a view
  // closed before the frame ends never leaves a queued model behind.
  if (v->drawList.Count())
    GrDeviceFlush(nullptr);
  v->drawList.Trunc(0);
  v->batchEnds.Trunc(0);
  v->batchEnds.Add(0);
}

void CMapView::DrawMarker() {
  MapViewData *v = m_data;
  // The marker and its alpha were chosen by the latest Draw.
  const MapMarker &m = v->marker[v->markerToDraw];
  if (Absent(m) || !m.model)
    return;
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  const float at[3] = {m.x, -m.y, 0}, axis[3] = {0, 0, -1};
  GrTransformTranslate(GR_TRANSFORM_WORLD, at);
  GrTransformScaleUniform(GR_TRANSFORM_WORLD, MARKER_SIZE * v->markerScale);
  GrTransformRotate(GR_TRANSFORM_WORLD, m.angle, axis);
  GrModelSetTransform(m.model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  uint32_t alpha = v->markerAlpha;
  // On the fully detailed map the marker fades as the player comes near it: at distance 9 of 36 an
  // alpha of 255 becomes 63. At other detail levels it keeps its alpha.
  if (v->detail == 1) {
    const float distance = std::hypot(m.x - v->player[0], m.y - v->player[1]);
    if (distance < MARKER_FADE)
      alpha = (uint32_t)((float)alpha * distance / MARKER_FADE);
  }
  const uint32_t color = WhiteAlpha(alpha);
  GrModelSetColor(m.model, &color);
  GrModelsSetView(1, &m.model);
  GrDeviceDrawModels(nullptr, 1, &m.model, 0);
  GrDeviceFlush(nullptr);
}

void CMapView::SetViewRect(const float rect[4]) {
  MapViewData *v = m_data;
  std::memcpy(v->viewRect, rect, sizeof(v->viewRect));
  float *o = v->borderOuter;
  // The outer edge only ever grows here, so the border still reaches the edge of a view that looks
  // past the world. With an outer of {0, -300, 400, 0}, the map rectangle {-50, 20, 350, 340}
  // gives {-50, -340, 400, 0}. SetBounds shrinks it again.
  const float grown[4] = {std::min(o[0], rect[0]), std::min(o[1], -rect[3]),
                          std::max(o[2], rect[2]), std::max(o[3], -rect[1])};
  if (std::memcmp(grown, o, sizeof(grown))) {
    std::memcpy(o, grown, sizeof(grown));
    if (v->border)
      RebuildBorder(v);
  }
}

void CMapView::SetChunkWindow(const float rect[4]) {
  MapViewData *v = m_data;
  const float w = rect[2] - rect[0], h = rect[3] - rect[1];
  if (std::fabs(w - v->lastWindowSize[0]) > 0.01f || std::fabs(h - v->lastWindowSize[1]) > 0.01f) {
    v->lastWindowSize[0] = w;
    v->lastWindowSize[1] = h;
    // A window seldom starts on a chunk's edge, so one more column is taken: 2.5 chunks of width
    // can touch four once rounded up. The cap of 64 limits the work for each frame.
    v->windowCols = (uint32_t)MapClamp(std::ceil(w / MAP_CHUNK_UNITS) + 1, 0.0f, 64.0f);
    v->windowRows = (uint32_t)MapClamp(std::ceil(h / MAP_CHUNK_UNITS) + 1, 0.0f, 64.0f);
  }
  // Far-off rectangles are kept inside int range.
  const float limit = 1 << 24;
  // Rounds down, so a window starting just left of the world begins at chunk -1, not 0.
  v->windowOrigin[0] = (int32_t)std::floor(MapClamp(rect[0], -limit, limit) / MAP_CHUNK_UNITS);
  v->windowOrigin[1] = (int32_t)std::floor(MapClamp(rect[1], -limit, limit) / MAP_CHUNK_UNITS);
  v->windowMapOrigin[0] = (float)v->windowOrigin[0] * MAP_CHUNK_UNITS;
  v->windowMapOrigin[1] = (float)v->windowOrigin[1] * MAP_CHUNK_UNITS;
  MapViewRequestChunks(v);
}

void CMapView::SetBounds(const float rect[4]) {
  MapViewData *v = m_data;
  const float bounds[4] = {rect[0], -rect[3], rect[2], -rect[1]};
  // The outer edge is compared too, because SetViewRect may have grown it under unchanged bounds.
  if (!std::memcmp(bounds, v->bounds, sizeof(bounds)) &&
      !std::memcmp(bounds, v->borderOuter, sizeof(bounds)))
    return;
  std::memcpy(v->bounds, bounds, sizeof(bounds));
  std::memcpy(v->borderOuter, bounds, sizeof(bounds));
  if (v->border)
    RebuildBorder(v);
}

// Only stored: SetMarkers reads it for the primary marker's angle and UpdateTrail for the dots.
// Set it before the markers, as nothing is recomputed here.
void CMapView::SetAreaRect(const uint32_t rect[4]) {
  std::memcpy(m_data->areaRect, rect, sizeof(m_data->areaRect));
}

void CMapView::SetTransparency(float value) {
  ASSERT_MSG(value >= 0.0f && value <= 1.0f, "m_transparency >= 0.0f && m_transparency <= 1.0f");
  m_data->m_transparency = value;
}

void CMapView::SetDetailAmount(float amount) {
  ASSERT_MSG(amount >= 0.0f && amount <= 1.0f, "amount >= 0.0f && amount <= 1.0f");
  m_data->detail = amount;
}

void CMapView::SetMarkerScale(float scale) {
  m_data->markerScale = scale;
}

void CMapView::SetPlayerPosition(const float position[2]) {
  MapViewData *v = m_data;
  // Position (0, 0) stands for not yet known. Once the first real one arrives the markers are set
  // again, because the primary marker's angle depends on the player. Later moves leave the angle
  // alone.
  const bool first = v->player[0] == 0 && v->player[1] == 0;
  v->player[0] = position[0];
  v->player[1] = position[1];
  if (first) {
    const float primary[2] = {v->marker[0].x, v->marker[0].y};
    const float secondary[2] = {v->marker[1].x, v->marker[1].y};
    SetMarkers(v->markerId, primary, secondary);
  }
}

void CMapView::SetMarkers(int32_t id, const float primary[2], const float secondary[2]) {
  MapViewData *v = m_data;
  v->markerId = id;
  MapMarker &p = v->marker[0], &s = v->marker[1];
  p.x = primary[0];
  p.y = primary[1];
  p.angle = 0;
  s.x = secondary[0];
  s.y = secondary[1];
  const uint32_t *area = v->areaRect;
  if (!Absent(p) && area[0] < area[2] && area[1] < area[3]) {
    const float cx = ((float)area[0] + (float)area[2]) / 2, cy = ((float)area[1] + (float)area[3]) / 2;
    // The arrow points from the area's centre towards the marker. If the player is already beyond
    // the marker, seen in that direction, it takes the direction from player to marker instead.
    // With the centre at (100, 100), the marker at (200, 100) and the player at (250, 100), the
    // product is -5000 and (-50, 0) replaces (100, 0).
    float dx = p.x - cx, dy = p.y - cy;
    const float px = p.x - v->player[0], py = p.y - v->player[1];
    if (dx * px + dy * py < 0) {
      dx = px;
      dy = py;
    }
    p.angle = std::atan2(-dy, dx);
  }
  for (uint32_t i = 0; i < 2; ++i) {
    if (!v->marker[i].model)
      continue;
    const bool shown = !Absent(v->marker[i]);
    GrModelSetVisible(v->marker[i].model, shown);
    if (shown)
      SetMarkerTransform(v->marker[i].model, i == 0 ? 0.5f : 0.0f);
  }
}

void CMapView::ClearMarkers() {
  const float none[2] = {INF, INF};
  SetMarkers(-1, none, none);
}

void CMapView::EnableTrail(bool on) {
  m_data->trailEnabled = on;
  // Forgets the cell, so the next Draw with the trail on rebuilds the dots even if the player has
  // not moved.
  m_data->trailCell[0] = m_data->trailCell[1] = UINT32_MAX;
}

void CMapView::RebuildFrontier() {
  MapViewData *v = m_data;
  // The old models are closed and the list emptied first, because the build below fills the same
  // list. The control points are loaded again before it, so the new models follow the current
  // ones.
  for (uint32_t i = v->frontierModels.Count(); i-- > 0;)
    HandleCloseSafe(v->frontierModels[i]);
  v->frontierModels.Trunc(0);
  if (!v->frontier)
    return;
  MapFrontierLoadControlPoints(v->frontier);
  MapFrontierBuildModels(v->frontier, &v->frontierModels);
}

void CMapView::RefreshExploration(const float rect[4]) {
  MapViewData *v = m_data;
  // The changed rectangle is widened by 128 map units on each side, so that chunks just outside it
  // are rebuilt too.
  const float c0 = std::floor((rect[0] - 128) / MAP_CHUNK_UNITS);
  const float c1 = std::ceil((rect[2] + 128) / MAP_CHUNK_UNITS);
  const float r0 = std::floor((rect[1] - 128) / MAP_CHUNK_UNITS);
  const float r1 = std::ceil((rect[3] + 128) / MAP_CHUNK_UNITS);
  for (MapViewChunk *chunk = v->cache.table.Head(); chunk; chunk = v->cache.table.Next(chunk)) {
    if (!chunk->model || (float)chunk->x < c0 || (float)chunk->x > c1 || (float)chunk->y < r0 ||
        (float)chunk->y > r1)
      continue;
    const float r[4] = {(float)(chunk->x * MAP_CHUNK_UNITS), (float)(chunk->y * MAP_CHUNK_UNITS),
                        (float)((chunk->x + 1) * MAP_CHUNK_UNITS),
                        (float)((chunk->y + 1) * MAP_CHUNK_UNITS)};
    // Only chunks that already have a model get new geometry; their textures stay. A chunk is 16
    // cells wide, so chunk 3 starts at cell 48. If the geometry cannot be made, the chunk keeps
    // its old one.
    if (HGrGeoset geoset = MapBuildChunkGeoset(r, chunk->x * 16, chunk->y * 16)) {
      GrModelSetSubmodelGeoset(chunk->model, 0, geoset);
      HandleClose(geoset);
    }
  }
  const float mosaic[2] = {(float)(v->satelliteCX * v->tileSize),
                           (float)(v->satelliteCY * v->tileSize)};
  auto px = [](float value, float hi) { return (uint32_t)MapClamp(value, 0.0f, hi); };
  // The satellite mosaic has one pixel for 8 map units, so the 16 pixels added here are the same
  // 128-unit margin: a left edge at 1000 becomes pixel 109. Clamping comes before the conversion
  // to unsigned, since the margin can reach below 0.
  const uint32_t pixels[4] = {px(rect[0] / 8 - 16, mosaic[0]), px(rect[1] / 8 - 16, mosaic[1]),
                              px(rect[2] / 8 + 16, mosaic[0]), px(rect[3] / 8 + 16, mosaic[1])};
  MapViewUpdateSatelliteAlpha(v, pixels);
}
