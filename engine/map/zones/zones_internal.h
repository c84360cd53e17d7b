// Zones: records shared by the zone units (store, polygon trees, coverage).
#pragma once

#include <cstdint>
#include <set>
#include <tuple>

#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "engine/model/model.h"
#include "engine/map/zones/zones.h"
#include "engine/services/partition.h"

// The zones' coverage bitmaps count in cells of this many units.
constexpr int32_t ZONE_COVERAGE_CELL = 192;

// Coverage codes, two bits per cell.
enum {
  ZONE_COVERAGE_OUTSIDE = 0,
  ZONE_COVERAGE_BOUNDARY = 1,
  ZONE_COVERAGE_INSIDE = 3,
};

// One edge of a zone polygon's tree: a point of the edge's line and its
// (unnormalised) direction. The front side s(P) > 0 is the zone's inside.
struct ZoneBspNode {
  float x;
  float y;
  float dx;
  float dy;
  int32_t front;  // -1: none
  int32_t back;   // -1: none
};

struct ZoneSegment {
  float x;
  float y;
  float dx;
  float dy;
};

struct ZoneSegmentEntry {
  int32_t node;
  ZoneSegment segment;
};

struct ZoneVertex {
  float x;
  float y;
};

struct ZoneDef;
struct ZoneModel;
struct ZoneGroundcover;

struct ZoneLayer {
  uint32_t level;
  uint32_t fadeClass;
  float fadeStart;
  float radius;
  float spacing;
  float density;
  float scale;
  uint32_t pattern;
  uint32_t modelCount;
  const float *cumProb;          // ascending
  const uint32_t *flags;         // ZONE_MODEL_*
  const char16_t *const *names;
  void **records;                // ZoneModel (levels 1 to 4) or ZoneGroundcover (level 0)
  float *fadeDist;
};

// Named definitions sit in the name table by m_str (their name).
struct ZoneDef : THashKeyStrI {
  THashLink link;
  char16_t *name = nullptr;  // none for definitions from map data
  uint32_t id = 0;
  uint32_t refCount = 0;
  uint32_t layerCount = 0;
  TArray<ZoneLayer> layers;
  // Per-model arrays of every layer, each layer holding its slice.
  TArray<float> cumProb;
  TArray<uint32_t> flags;
  TArray<const char16_t *> names;
  TArray<void *> records;
  TArray<float> fadeDist;
  TArray<char16_t> nameChars;
};

// Layer parameters of a new definition: one entry per layer in the layer
// arrays, one per model (layers in order) in the model arrays, and the model
// names as NUL-terminated strings one after another.
struct ZoneDefDesc {
  uint32_t layerCount;
  const uint32_t *fadeClass;
  const float *radius;
  const float *spacing;
  const float *density;
  const float *scale;
  const uint8_t *pattern;
  const uint32_t *modelCount;
  const float *cumProb;
  const uint32_t *flags;
  const char16_t *names;
};

struct ZoneModel {
  char16_t *name;
  float radius;    // collision radius
  float height;
  float fadeDist;  // 3,000 to 16,000
  uint32_t flag;   // exempt from the occlusion fade
};

// A collision shape as the model's path data reports it: type 0 bounds the
// model (radius, height), type 1 is its collision cylinder.
struct ZoneCollisionShape {
  uint32_t type;
  float radius;
  float height;
  uint32_t reserved;
};

// Reads a model file's collision shapes and flag word; false when the file
// has no collision data. Null puts back the model layer's reader.
using ZnPathDataProc = bool (*)(const char16_t *fileName, TArray<ZoneCollisionShape> *shapes,
                                uint32_t *flagWord);
// Returns the previous one.
ZnPathDataProc ZnSetPathDataProc(ZnPathDataProc proc);
// The real entry, which null restores (start-up installs it).
ZnPathDataProc ZnDefaultPathDataProc();

struct ZoneGroundcover {
  char16_t *name;
  uint32_t index;  // 1-based entry of the groundcover texture table
  uint32_t width;
  uint32_t height;
};

namespace IZones {
struct Zone {
  int32_t coverageOffset = -1;       // first byte in the store's coverage bytes
  int32_t coverageRect[4] = {};      // x0, y0, x1, y1 in coverage cells
  int32_t bspRoot = -1;              // in the store's node array
  ZoneDef *def = nullptr;
  PartitionNode node = {nullptr, nullptr, {0, 0, 0, 0}, {-1, -1}};
  int32_t seed = 0;
  float refAltitude = 0;
  uint32_t vertexCount = 0;
  uint32_t firstVertex = 0;          // in the store's vertex array
};
}  // namespace IZones

struct ZoneStore {
  TArray<uint8_t> m_coverage{0x4000};
  TArray<ZoneBspNode> m_nodes{0x4000};
  TArray<uint32_t> m_nodeStack{64};
  TArray<ZoneSegmentEntry> m_segmentStack{12};
  TArray<ZoneVertex> m_vertices{0x4000};
  float m_rect[4] = {};  // the map rectangle x0, y0, x1, y1
  TArray<IZones::Zone *> m_zones{64};  // in creation order
  // Live objects only: the zones by 16-tile cells of the map.
  bool m_partitioned = false;
  IPartition m_partition;
  TArray<const IZones::Zone *> m_reusableZoneArray{64};
};

// The terrain as population sees it; the map installs its terrain behind
// this. Tiles and corner heights count columns from the map's left edge
// and rows down from its top edge.
class ZoneTerrain {
public:
  virtual ~ZoneTerrain() = default;
  virtual const uint32_t *TileFlagTable(uint32_t *count) = 0;
  virtual uint32_t TileId(uint32_t column, uint32_t row) = 0;
  virtual float CornerHeight(uint32_t column, uint32_t row) = 0;
  virtual void Normal(const float point[2], float normal[3]) = 0;
  virtual bool FullyLit(const float point[2]) = 0;
  virtual float Altitude(const float point[2]) = 0;
};

constexpr uint32_t SLOTS_PER_CHUNK = 5;

struct ZoneProp {
  HModel model;          // levels 1 to 4, none while collecting placements
  uint32_t groundcover;  // level 0: the groundcover index
  uint8_t mipLevel;
  uint8_t modelIndex;
  float position[3];
  float forward[3];
  float up[3];
  float scale;
  float occlusionTimer;
  float opacity;
  const ZoneLayer *layer;
  int32_t renderStamp;
};

// One level's window of cells around the camera. A cell word holds the
// group index (bits 0 to 23), the slot bits (24 to 28) and the prop count
// (29 to 31); 0 is an empty cell.
struct ZoneLevel {
  int32_t active[4] = {};  // x0, y0, x1, y1 in cells
  int32_t mapRect[4] = {};
  TArray<uint32_t> cells;
  uint32_t width = 0, height = 0;
  int32_t origin[2] = {};
  int32_t offset[2] = {};  // buffer column and row of the origin cell
};

// The groundcover of one 4 x 4-cell block of the level-0 window. The
// groundcover clusters fill in everything but the block's place.
struct ZoneClusterSlot {
  HGrModel model;
  uint8_t opacity;  // 0: not drawn
  void *data;       // the groundcover clusters' own record
};

struct ZoneMapGcover;

struct ZonePropMap {
  float rect[4] = {};
  uint32_t mapFlags = 0;
  ZoneLevel levels[ZONE_LEVEL_COUNT];
  float eye[3] = {}, target[3] = {}, unitView[3] = {};
  float viewDist = 0;
  // groups[k - 1] holds groups of k props; a free group's first record
  // keeps the next free group's index in its render stamp.
  TArray<ZoneProp> groups[SLOTS_PER_CHUNK];
  int32_t freeHead[SLOTS_PER_CHUNK] = {-1, -1, -1, -1, -1};
  uint32_t m_propsInvalid = 1;
  uint32_t cinematic = 0;
  uint32_t distanceFactor = 1;
  float swayPhase = 0;
  uint32_t materialState = 0;
  TArray<ZoneClusterSlot> clusters;
  ZoneMapGcover *gcover = nullptr;  // the groundcover's atlas and cluster records
  int32_t cameraBlock[2] = {};
  TArray<ZoneProp *> visibleProps[2]{TArray<ZoneProp *>(64), TArray<ZoneProp *>(64)};
  TArray<ZoneClusterSlot *> visibleClusters[2]{TArray<ZoneClusterSlot *>(64), TArray<ZoneClusterSlot *>(64)};
};

struct Zones {
  TArray<ZoneDef *> m_defArray{64};  // by id; slot 0 stays empty
  TArray<uint32_t> m_freeIds{64};    // ids of purged definitions, reused last first
  uint32_t m_changeCount = 0;        // one more for each purged definition
  TArray<ZoneCollisionShape> m_shapes{16};
  TArray<ZoneGroundcover *> m_groundcover{16};
  TArray<ZoneModel *> m_models{16};
  uint32_t m_mapFlags = 0;
  uint32_t m_distanceFactor = 1;
  bool m_live = false;
  ZoneStore m_store;
  ZoneTerrain *m_terrain = nullptr;
  ZoneTerrain *m_ownTerrain = nullptr;  // the adapter over the map's terrain
  THashTable<ZoneDef, THashKeyStrI> m_defNames;
  ZonePropMap m_propMap;
  // Recording: placements go here, and chunks already reported are kept.
  TArray<ZonePlacement> *m_recording = nullptr;
  bool m_skipZeroRadius = false;
  std::set<std::tuple<uint32_t, int32_t, int32_t>> m_reported;
};

// A Zones object; a live one serves a loaded map, the other only converts.
Zones *ZnConstructObject(const float rect[4], uint32_t mapFlags, bool live);
// Stripped altitude code to reference altitude.
float ZnAltitudeFromCode(uint32_t code);

//-----------------------------------------------------------------------------
// Definitions (zndef)

// id 0 allocates one. Logs a definition without models but creates it.
ZoneDef *ZnDefCreate(Zones *zones, uint32_t id, const char16_t *name, const ZoneDefDesc &desc);
// A named definition, case folded; none when there is no such name.
ZoneDef *ZnDefFind(Zones *zones, const char16_t *name);
// Deletes every definition no zone uses; their ids become free.
void ZnDefPurge(Zones *zones);
void ZnDefTableDestroy(Zones *zones);
// The level whose cells a footprint of this radius belongs to.
uint32_t ZnLayerLevel(float radius);
float ZnLayerFadeStart(uint32_t level, uint32_t fadeClass, uint32_t distanceFactor);

//-----------------------------------------------------------------------------
// Models (znmodel)

// Replaces the groundcover records by the listed names; sizeCodes holds one
// 4-bit texture size code per name.
void ZnGroundcoverRegister(Zones *zones, const char16_t *const *names, const uint8_t *sizeCodes,
                           uint32_t count);
ZoneGroundcover *ZnGroundcoverFind(Zones *zones, const char16_t *name);
ZoneModel *ZnModelFind(Zones *zones, const char16_t *name);
// The shared record of a model of levels 1 to 4, read on first use.
ZoneModel *ZnModelLoad(Zones *zones, const char16_t *name);
void ZnModelClear(Zones *zones);
void ZnGroundcoverClear(Zones *zones);

//-----------------------------------------------------------------------------
// Zone records (znzone)

// Binds a zone to definition `defId` (0: none); a coverage offset of -1
// computes the coverage, else the given offset and rectangle stand.
IZones::Zone *ZnZoneAdd(Zones *zones, uint32_t defId, const ZoneVertex *vertices, uint32_t vertexCount,
                        int32_t seed, float refAltitude, int32_t coverageOffset,
                        const int32_t coverageRect[4]);
void ZnZoneReleaseAll(Zones *zones);

//-----------------------------------------------------------------------------
// Polygon trees (znzonebsp)

// Builds the zone's tree from its vertices; the same polygon always gives the
// same tree.
void ZnBspBuild(ZoneStore *store, IZones::Zone *zone);
bool ZnBspPointInside(const ZoneStore *store, const IZones::Zone *zone, const float point[2]);
// True when no edge line of the tree the walk meets lies within `radius` of
// the centre; the distance is to the whole line, so the test errs on the
// side of "outside".
bool ZnBspDiscInside(ZoneStore *store, const IZones::Zone *zone, const float centre[2], float radius);
// Whether any part and whether every part of the segment lies inside.
void ZnBspSegmentTest(ZoneStore *store, const IZones::Zone *zone, const ZoneSegment &segment,
                      bool *anyInside, bool *allInside);

//-----------------------------------------------------------------------------
// Coverage (znzone)

// Appends the zone's bitmap, clipped to the store's map rectangle, to the
// coverage bytes and sets the zone's offset and rectangle.
void ZnCoverageBuild(ZoneStore *store, IZones::Zone *zone);
// The code of a level-`level` placement chunk (x, y): 0 outside, 1 partly
// inside or cut by the coverage rectangle, 3 wholly inside.
uint32_t ZnChunkCoverage(const ZoneStore *store, const IZones::Zone *zone, uint32_t level, int32_t x,
                         int32_t y);

//-----------------------------------------------------------------------------
// Population (znzonepop)

// A terrain of the tests' own; the map's goes through the public call.
void ZnSetTerrain(Zones *zones, ZoneTerrain *terrain);
// The adapter over the map's terrain (znterrain).
ZoneTerrain *ZnTerrainAdapterCreate(ITerrain::CTerrain *terrain);
float ZnNoise(int32_t a, int32_t b, float frequency);
// 0 accept, 1 accept on fully lit ground, 2 reject.
uint32_t ZnPlacementTest(Zones *zones, const float point[2], float radius, float refAltitude,
                         uint32_t flags, float normal[3]);
// Places the props of the level-`level` chunk (x, y) from every zone that
// touches it and stores them by cell.
void ZnPopulateCell(Zones *zones, uint32_t level, int32_t x, int32_t y);
// With an array, props made from now on have no models and are reported
// there; none ends recording and forgets the reported chunks.
void ZnSetRecording(Zones *zones, TArray<ZonePlacement> *placementArray, bool skipZeroRadius);
// The prop's model record, fetched by population.
inline const ZoneModel *ZnPropModel(const ZoneProp *prop) {
  return (const ZoneModel *)prop->layer->records[prop->modelIndex];
}

//-----------------------------------------------------------------------------
// Prop map (znmap)

// Window radius R in cells and visible radius V in units of a level.
int32_t ZnWindowRadius(uint32_t level, uint32_t distanceFactor);
float ZnVisibleRadius(uint32_t level, uint32_t distanceFactor);
// Sets up the level windows of a live object; every object gets the
// levels' map rectangles.
void ZnPropMapInit(Zones *zones);
void ZnPropMapDestroy(Zones *zones);
// Releases and repopulates every window (after a load).
void ZnPropMapRefill(Zones *zones);
// Stores count props (1 to 5) for cell (x, y) of the level's window.
void ZnStoreGroup(Zones *zones, uint32_t level, int32_t x, int32_t y, uint32_t count,
                  uint32_t slotBits, const ZoneProp *props);
// The props of a cell of the level's window: none and 0 outside it.
const ZoneProp *ZnGetCellProps(Zones *zones, uint32_t level, int32_t x, int32_t y,
                               uint32_t *propCount, uint32_t *slotBits);
// Moves the level's window to the rectangle around cell (cx, cy), or to
// the given rectangle; cells leaving it are released, cells entering it
// populated.
void ZnSetActiveRect(Zones *zones, uint32_t level, int32_t cx, int32_t cy);
void ZnSetActiveRectTo(Zones *zones, uint32_t level, const int32_t rect[4]);
void ZnInitPropOpacity(Zones *zones, ZoneProp *prop);
// One frame of a prop's fade; models are the render models just appended
// for it.
void ZnUpdatePropOpacity(Zones *zones, ZoneProp *prop, float elapsed, const HGrModel *models,
                         uint32_t modelCount);
// The fade steps of a prop standing in the view, or not.
void ZnStepOcclusionFade(ZoneProp *prop, bool occluding, float elapsed);

// Where the prop map hands level-0 blocks to the groundcover clusters.
// Without hooks the level-0 props are kept but nothing draws them.
struct ZnClusterHooks {
  // A loaded map's groundcover texture atlas, before the windows fill.
  void (*buildAtlas)(Zones *zones);
  // Builds the cluster of the 4 x 4-cell block whose first cell is (x, y).
  void (*build)(Zones *zones, ZoneClusterSlot *cluster, int32_t x, int32_t y);
  void (*release)(Zones *zones, ZoneClusterSlot *cluster);
  // Per frame before it is drawn: fade and texture transform.
  void (*update)(Zones *zones, ZoneClusterSlot *cluster, uint32_t pass, float elapsed);
  // After the pass: the sway phase and its constant.
  void (*endPass)(Zones *zones, float elapsed, float swayRate);
};
void ZnSetClusterHooks(const ZnClusterHooks *hooks);
const ZnClusterHooks *ZnGetClusterHooks();
// At destruction, whatever hooks are installed: closes the clusters, the
// atlas and the groundcover's records (znmapcluster).
void ZnMapClustersDestroy(Zones *zones);
