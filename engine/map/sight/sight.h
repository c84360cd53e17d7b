// Line of sight: a 2D kd-tree over the placed models whose convex solids
// block sight, built when a map is bloated and kept in its Sight chunk.
//
// Threads: the thread that owns the map (loading, bloat and queries).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "base/rtl/array.h"
#include "base/rtl/refcount.h"
#include "engine/model/model.h"

struct Props;
struct Zones;
struct PropSightRecord;
struct ZonePlacement;

constexpr uint32_t ST_MAGIC = 0x53474854;
constexpr uint32_t ST_VERSION = 2;
constexpr uint32_t ST_PLACEMENT_BYTES = 56;
constexpr uint32_t ST_NODE_HEADER_BYTES = 16;
constexpr uint32_t ST_KEY_NONE = 0xFFFFFFFF;

// Solid flags, the low four bits of a model's collision plane group.
enum : uint32_t {
  ST_SOLID_STATE_1 = 0x1,  // blocks only while its placement's state is 1
  ST_SOLID_STATE_2 = 0x2,  // blocks only while its placement's state is 2
  ST_SOLID_CLASSES = 0xC,  // blocking classes a query names
};

// A placement: the world-to-model transform (model_i = row_i . p + row_i.w)
// and the byte offset of its model in the model bytes.
struct StPlacement {
  uint32_t model;
  float rows[3][4];
  uint32_t key;  // prop id, or ST_KEY_NONE
};

struct StData {
  CRefCount m_refCount;
  uint32_t guid[4];
  TArray<uint8_t> nodes{256};
  TArray<StPlacement> placements;
  TArray<uint8_t> models{256};
  float rect[4];
  std::unordered_map<uint32_t, uint32_t> keys;  // key -> placement index
};

struct StSight {
  StData *data;
  TArray<uint32_t> stamps;
  TArray<uint32_t> states;
  uint32_t queryCounter;
};

// ---------------------------------------------------------------------------
// Chunk handlers

// Empty sight data for a map without a Sight chunk. rect = {x0, y0, x1, y1}.
StSight *StCreate(const uint32_t guid[4], const float rect[4]);
// Reads a Bloated chunk; null when it is damaged: bad header or tags, a
// node, placement index, model or solid offset outside its bytes.
StSight *StLoad(const uint32_t guid[4], const float rect[4], uint32_t bytes, const void *data);
// Appends the Bloated chunk built from the props' sight list and the zones'
// placements (zones may be null) to out; false when the Stripped chunk is
// damaged.
bool StBloat(const float rect[4], uint32_t bytes, const void *data, const Props *props,
             Zones *zones, TArray<uint8_t> *out);
// A null sight is allowed.
void StDestroy(StSight *sight);
// The state (1 or 2) of the placement with that prop id; other ids change
// nothing.
void StSetState(StSight *sight, uint32_t key, uint32_t value);

// The kd-tree, placements and models of the given lists, as the chunk
// stores them.
void StBuild(const float rect[4], uint32_t propCount, const PropSightRecord *props,
             uint32_t zoneCount, const ZonePlacement *zones, TArray<uint8_t> *nodes,
             TArray<uint8_t> *placements, TArray<uint8_t> *models);

// ---------------------------------------------------------------------------
// Query

// Whether a solid of the classes in flags (0 means 8) blocks from -> to,
// thickened by radius when it is above 0; *nearest then holds the fraction
// of the way at which it blocks first. Without sight data nothing blocks
// and *nearest is left alone.
bool StQueryLineOfSight(StSight *sight, const float from[3], const float to[3], uint32_t flags,
                        float *nearest, float radius);

// ---------------------------------------------------------------------------
// What the build reads of the model files; the model system's collision
// data unless replaced (tests).

struct StModelProcs {
  // Null when the model has no collision data (the model system logs it).
  void *(*open)(const char16_t *fileName);
  // Per solid: its flags, its plane count and its planes.
  void (*readSolids)(void *handle, TArray<uint8_t> *flags, TArray<uint32_t> *planeCounts,
                     TArray<ModelPlane> *planes);
  void (*close)(void *handle);
};

// Null puts back the model system's. Returns the previous one.
const StModelProcs *StSetModelProcs(const StModelProcs *procs);
// The real entries, which null restores (start-up installs them).
const StModelProcs *StDefaultModelProcs();
