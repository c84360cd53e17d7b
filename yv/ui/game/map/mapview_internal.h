// The view's state and what its tests reach directly: the chunk cache, the
// exploration sampling and the mosaic builders.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grmodel.h"
#include "yv/ui/game/map/mapfrontier.h"
#include "yv/ui/game/map/mapview.h"

// Archive textures of the view that no table names; the world-map
// generator writes pictures under these ids.
enum : uint32_t {
  MAP_TEXTURE_RAMP = 7100001,       // exploration ramp of the chunk material
  MAP_TEXTURE_OVERLAY_A0 = 7100002,  // drifting clouds, two layers
  MAP_TEXTURE_OVERLAY_A1 = 7100003,
  MAP_TEXTURE_OVERLAY_B = 7100004,
  MAP_TEXTURE_OVERLAY_C = 7100005,  // paper grain over everything
  MAP_TEXTURE_TRAIL = 7100006,
  MAP_TEXTURE_MARKERS = 7100007,     // the two marker icons side by side
  MAP_TEXTURE_RIBBON_0 = 7100008,    // the factions' frontier ribbons
  MAP_TEXTURE_RIBBON_1 = 7100009,
};

constexpr uint32_t MAP_CHUNK_UNITS = 512;
constexpr uint32_t MAP_CELL_UNITS = 32;
constexpr uint32_t MAP_SATELLITE_UNITS = 8;
constexpr uint32_t MAP_DXT_BLOCK_SIZE = 4;
constexpr float MAP_CHUNK_FADE = 0.25f;
constexpr float MAP_CHUNK_KEEP = 10.0f;

enum : uint32_t {
  MAP_MATERIAL_REFUSED = 0,
  MAP_MATERIAL_UNTESTED = 1,
  MAP_MATERIAL_WORKS = 2,
};

struct MapChunkKey {
  uint32_t x = 0, y = 0;
  uint32_t GetHash() const { return HashBytes(this, sizeof(uint32_t) * 2); }
  bool operator==(const MapChunkKey &key) const { return x == key.x && y == key.y; }
};

struct MapViewChunk : MapChunkKey {
  float fade = MAP_CHUNK_FADE;
  HFile file = nullptr;
  THashLink hashLink;
  TLink<MapViewChunk> listLink;  // pending or fading
  TList<MapViewChunk> *list = nullptr;  // the one listLink is in
  float lastUsed = 0;
  HGrModel model = nullptr;
};

struct CMapChunkCache {
  HGrTexture ramp = nullptr;
  THashTable<MapViewChunk, MapChunkKey> table;
  TList<MapViewChunk> fading;
  TList<MapViewChunk> pending;
  uint32_t m_materialFlags = MAP_MATERIAL_UNTESTED;
  uint32_t world = 0;
};

struct MapMarker {
  float x, y;  // both +inf: absent
  float angle;
  HGrModel model;
};

struct MapViewData {
  uint32_t parchmentCX, parchmentCY, satelliteCX, satelliteCY;
  uint32_t tileSize;  // satellite pixels per tile side
  uint32_t chunkCX, chunkCY;
  CMapChunkCache cache;
  HGrModel overlay[3];  // A, B (drifting, with overlays only), C
  uint32_t overlayFlags;
  HGrModel border;
  HGrTexture borderTexture;
  float borderOuter[4];  // left, display-bottom, right, display-top
  MapFrontier *frontier;
  TArray<HGrModel> frontierModels{64};
  uint32_t windowCols, windowRows;
  HGrDynaset trailSet;
  uint32_t trailEnabled;
  HGrModel trailModel;
  uint32_t trailCell[2];
  HGrModel parchment;
  float player[2];
  int32_t markerId;
  MapMarker marker[2];  // primary, secondary
  uint32_t markerToDraw;
  uint32_t markerAlpha;
  TArray<HGrModel> drawList;
  TArray<uint32_t> batchEnds;
  TArray<float> trailPoints{64};  // x, y pairs
  float viewTime;
  float m_transparency;
  float lastWindowSize[2];
  float viewRect[4];
  uint32_t world;
  TArray<HGrMaterial> satelliteMaterials;
  TArray<HGrTexture> satelliteTextures;
  HGrModel satellite;
  int32_t windowOrigin[2];
  float windowMapOrigin[2];
  uint32_t areaRect[4];
  float bounds[4];  // left, -bottom, right, -top
  float worldBounds[4];  // the world record's, same order
  float detail;
  float markerScale;
};

// A clamp whose NaN comes out as hi, so that converting the result to an
// integer is always defined.
inline float MapClamp(float v, float lo, float hi) {
  return std::fmax(lo, std::fmin(v, hi));
}

//============================================================================
// Building blocks
//============================================================================

// Bit 3r + c: whether cell (x - 1 + c, y - 1 + r) is explored.
uint32_t MapExploreGetNeighbourhood(int32_t x, int32_t y);
// Corner coverage of a neighbourhood: top-left, top-right, bottom-left,
// bottom-right.
void MapExploreCorners(uint32_t bits, float corners[4]);
// The DXT3 alpha blocks of an exploration area of width x height pixels
// whose top-left pixel is (x0, y0) of the satellite mosaic; both 4-aligned.
void MapFillExploreAlpha(uint8_t *blocks, uint32_t x0, uint32_t y0, uint32_t width,
                         uint32_t height);
// The update rectangle of UpdateSatelliteAlpha within one tile: origin and
// size in mosaic pixels.
void MapSatelliteUpdateRect(const MapViewData *view, const uint32_t rect[4], uint32_t tileX,
                            uint32_t tileY, uint32_t out[4]);
// 16 x 16 quads over a chunk's map rectangle, exploration cells from
// (cellX, cellY).
HGrGeoset MapBuildChunkGeoset(const float rect[4], uint32_t cellX, uint32_t cellY);

// Chunk cache.
void MapChunkCacheInit(CMapChunkCache *cache, uint32_t world);
void MapChunkCacheDestroy(CMapChunkCache *cache);
bool MapChunkCacheLoadChunk(CMapChunkCache *cache, MapViewChunk *chunk);
void MapChunkCacheUpdate(CMapChunkCache *cache, float elapsed);
void MapChunkCachePurge(CMapChunkCache *cache, float viewTime);
void MapViewRequestChunks(MapViewData *view);
MapViewChunk *MapChunkCacheFind(CMapChunkCache *cache, uint32_t x, uint32_t y);

// A mosaic of columns x rows tiles of textureSize texels (overlap of them
// shared with the next tile) over the map rectangle grid {x0, y0, x1, y1},
// y down, one submodel per material, laid row by row from the top-left.
// Null when a tile or material is missing.
HGrModel MapBuildTileGridModel(const float grid[4], uint32_t columns, uint32_t rows,
                               uint32_t textureSize, uint32_t overlap,
                               const HGrMaterial *materials);
// The darkening border: the ramp from the display rectangle inner {x0, y0,
// x1, y1} in by width, and its darkest from inner out to outer.
HGrModel MapBuildBorderModel(const float inner[4], float width, const float outer[4]);
void MapUpdateBorderModel(HGrModel model, const float inner[4], float width,
                          const float outer[4]);

void MapViewUpdateSatelliteAlpha(MapViewData *view, const uint32_t rect[4]);
void MapViewBuildSatellite(MapViewData *view);
