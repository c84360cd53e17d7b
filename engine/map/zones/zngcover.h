// Groundcover: the level-0 props of the zones drawn as instanced clusters.
//
// The textures of every groundcover model are packed into one atlas per map;
// the props of each 4 x 4-cell block of the level-0 window become one model
// that draws them all with one material (atlas times the terrain's light
// map, swaying in the wind in the vertex program). Clusters fade out as a
// whole with distance.
//
// Threads: the map's thread only, like the rest of the zones.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/map/zones/zones_internal.h"

// Cluster flags.
enum : uint8_t {
  CLUSTER_FLAG_TWO_PROGRAMS = 0x1,  // the material sways the geometry itself
  CLUSTER_FLAG_MULTITEXTURED = 0x2,  // the material reads the light map
};

// Material state of a prop map.
enum : uint32_t {
  ZONE_MATERIAL_VALIDATE = 0x1,  // the programmed material is still to be tried
  ZONE_MATERIAL_VALID = 0x2,
};

// The groundcover model's own flag: draw it with the two-program material.
constexpr uint32_t ZONE_TEX_TWO_PROGRAMS = 0x1;

// One groundcover model's geometry and place in the atlas. Entry 0 stays
// empty; entry i serves the groundcover record of index i.
struct ZoneTexEntry {
  HGrGeoset geoset;
  float atlasRow0[3];  // width / atlas width, 0, x / atlas width
  float atlasRow1[3];  // 0, height / atlas height, y / atlas height
  uint32_t flag;       // ZONE_TEX_TWO_PROGRAMS
};

// One block of 4 x 4 level-0 cells.
struct ZoneCluster {
  float centre[2];
  float meanZ;
  float lightOffset[2];  // world to light-map chunk: -x0 and -y0 of the chunk
  HGrModel model;        // none when no prop of the block is groundcover
  uint8_t opacity;       // 255 when built
  uint8_t flags;         // CLUSTER_FLAG_*
};

// What the clusters keep per prop map.
struct ZoneGcover {
  uint32_t mapFlags = 0;        // bit 5 picks the alternate stored materials
  uint32_t distanceFactor = 1;  // the prop map's, for the level-0 window radius
  float swayPhase = 0;
  uint32_t materialState = ZONE_MATERIAL_VALIDATE;
  TArray<ZoneTexEntry> texTable{16};
  HGrTexture atlas = nullptr;
  uint32_t afsId = UINT32_MAX;  // the "znAfs" constant id, once looked up
  HGrMaterialProgram pixelProgram = nullptr;
  HGrMaterialProgram vertexProgram = nullptr;
};

// A prop map's groundcover: its atlas and a cluster record for each block
// slot, which the slot's data points to.
struct ZoneMapGcover {
  ZoneGcover gcover;
  TArray<ZoneCluster> clusters{64};
};

// What a cluster build reads of the map: the props of a level-0 cell of the
// window (none outside it), and the terrain's light map.
class ZoneClusterSource {
public:
  virtual ~ZoneClusterSource() = default;
  virtual uint32_t CellProps(int32_t x, int32_t y, const ZoneProp **props) = 0;
  // A new handle to the light map of the terrain chunk holding the tile
  // (columns from the map's left edge, rows down from its top), or none;
  // the caller closes it.
  virtual HGrTexture LightTexture(uint32_t column, uint32_t row) = 0;
};

// Loads the groundcover models' geosets and textures: per name its geoset
// (none when it cannot be loaded), texture index and flag; textures holds
// `count` slots, *textureCount receives the slots used. Installed by the
// model layer; without one every name gets the plain quad.
using ZnClusterPartsProc = void (*)(uint32_t count, const char16_t *const *names,
                                    HGrGeoset *geosets, uint32_t *textureCount,
                                    const Coord2u *dims, uint32_t *texIndex, HGrTexture *textures,
                                    uint32_t *flags);
void ZnSetClusterPartsProc(ZnClusterPartsProc proc);
ZnClusterPartsProc ZnGetClusterPartsProc();

//-----------------------------------------------------------------------------
// Atlas

// Places n textures in an atlas of power-of-two sides and returns its size.
// Over the 2048 x 2048 budget it logs, puts everything at (0, 0) and
// returns 2048 x 2048.
Coord2u ZnPackAtlas(uint32_t n, const Coord2u *dims, Coord2u *positions);
// The unique level-0 model names of the definitions in use, in id, layer
// and model order; the chunk's groundcover list names them in this order.
void ZnCollectGroundcoverNames(Zones *zones, TArray<const char16_t *> *names);
// After every load: the texture table and the atlas.
void ZnBuildGroundcoverAtlas(Zones *zones, ZoneGcover *gcover);

//-----------------------------------------------------------------------------
// Clusters

// When a level-0 block with first cell (x0, y0) enters the window; mapX0 and
// mapY1 are the level-0 map rectangle's left and top edges in cells.
void ZnBuildCluster(ZoneGcover *gcover, ZoneClusterSource *source, int32_t x0, int32_t y0,
                    int32_t mapX0, int32_t mapY1, ZoneCluster *cluster);
// The block's material; twoPrograms asks for the swaying vertex program.
// Sets the cluster's flags for what it got.
HGrMaterial ZnClusterMaterial(ZoneGcover *gcover, HGrTexture light, ZoneCluster *cluster,
                              bool twoPrograms);
// Closes the block's model.
void ZnReleaseCluster(ZoneCluster *cluster);

//-----------------------------------------------------------------------------
// Per frame, from the render pass

// Opacity by the 2D distance from the camera; the model's colour follows.
void ZnUpdateClusterFade(const ZoneGcover *gcover, ZoneCluster *cluster, const float camera[2]);
// The light-map transform of a multitextured cluster for the current view.
void ZnSetClusterTexTransform(ZoneCluster *cluster);
// Advances the sway phase and sets "znAfs".
void ZnSetWindConstant(ZoneGcover *gcover, float elapsed, float rate);

// At destruction: closes every cluster model, table geoset and the atlas
// and empties the table. The caller marks its visible lists stale.
void ZnReleaseClusters(ZoneGcover *gcover, ZoneCluster *clusters, uint32_t count);

// The level-0 fade ends here (the window's visible radius) and starts 768
// units before.
float ZnClusterFadeEnd(uint32_t distanceFactor);

//-----------------------------------------------------------------------------
// Built-in programs and stored materials (zngcovermatdata.cpp, generated)

struct ZoneGcoverBlob {
  const uint8_t *data;
  uint32_t bytes;
};
enum : uint32_t {
  GCOVER_BLOB_PIXEL,
  GCOVER_BLOB_VERTEX,
  GCOVER_BLOB_STORED1,      // pixel program only
  GCOVER_BLOB_STORED1_ALT,  // the same on maps with flag 0x20
  GCOVER_BLOB_STORED2,      // both programs
  GCOVER_BLOB_STORED2_ALT,
  GCOVER_BLOBS,
};
ZoneGcoverBlob ZnGcoverBuiltinBlob(uint32_t which);
// The programs' constants in register order.
extern const char *const GCOVER_PROGRAM_CONSTANTS[];
extern const uint32_t GCOVER_PROGRAM_CONSTANT_COUNT;
