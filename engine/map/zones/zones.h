// Zones: polygonal areas of the ground filled with models procedurally.
//
// One Zones object per loaded map, used only on the map's thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

struct Zones;
namespace ITerrain {
struct CTerrain;
}

constexpr uint32_t ZONE_LEVEL_COUNT = 5;

// Placement flags of a layer's models.
enum : uint32_t {
  ZONE_MODEL_ANY_HEIGHT = 0x1,
  ZONE_MODEL_NO_REPORT = 0x2,
  ZONE_MODEL_TILT = 0x4,
  ZONE_MODEL_STEEP = 0x8,
  ZONE_MODEL_FLAT = 0x10,
  ZONE_MODEL_HALF_TILT = 0x20,
  ZONE_MODEL_AT_REFERENCE = 0x40,
  ZONE_MODEL_BELOW_REFERENCE = 0x80,
  ZONE_MODEL_DEEP = 0x100,
  ZONE_MODEL_ON_FLAGGED_TILES = 0x200,
  ZONE_MODEL_NEEDS_TILE_FLAG = 0x400,
  ZONE_MODEL_SHRINK_ONLY = 0x800,
};

// One placed model as ZnCollectPlacements reports it.
struct ZonePlacement {
  const char16_t *name;  // the layer's model file name
  float position[3];
  float forward[3];
  float up[3];
  float radius;  // collision radius times scale
  float scale;
};

//-----------------------------------------------------------------------------
// Lifetime

// The empty zones of a map without a Zones chunk. rect = x0, y0, x1, y1.
Zones *ZnCreate(const float rect[4], uint32_t mapFlags);
// Reads a Bloated Zones chunk; names is the chunk's dependency list (wide
// NUL-terminated file names ended by an empty one). None when damaged.
Zones *ZnLoad(const float rect[4], uint32_t mapFlags, uint32_t bloatDataLength, const void *bloatData,
              const char16_t *names);
// Converts a Stripped Zones chunk to the Bloated stage, appended to buffer;
// false (buffer unchanged) when the chunk is damaged.
bool ZnBloat(const float rect[4], uint32_t mapFlags, uint32_t stripDataLength, const void *stripData,
             TArray<uint8_t> *buffer);
// Releases every zone, definition and record; asserts "zones".
void ZnDestroy(Zones *zones);

//-----------------------------------------------------------------------------
// Settings

// Process-wide view distance factor, 0 meaning 1 (2 with the extended view).
// Each Zones object reads it once, at construction.
void ZnSetDistanceFactor(uint32_t factor);
uint32_t ZnGetDistanceFactor();

//-----------------------------------------------------------------------------
// The map's calls

// The terrain population stands on; again whenever the map replaces it.
// None detaches it.
void ZnSetTerrain(Zones *zones, ITerrain::CTerrain *terrain);
// Moves the level windows with the camera and rebuilds the visible lists.
void ZnSetView(Zones *zones, const float position[3], const float lookAt[3]);
// Appends the graphics models of pass 0 (main) or 1 (reflection); models
// is a TArray<HGrModel>. Needs a ZnSetView since the last change of view.
void ZnCollectRenderModels(Zones *zones, uint32_t pass, float elapsed, float swayRate,
                           uint32_t frameStamp, TArray<HHandle> *models);
// 0 switches the fade of props between camera and target off (cinematics).
void ZnSetOcclusionFade(Zones *zones, uint32_t enabled);
// Places every prop of the whole map at levels minMipLevel to 4 and appends
// one record per model, in a fixed order: the path and sight builders rely
// on getting the same list every time.
void ZnCollectPlacements(Zones *zones, uint32_t minMipLevel, bool skipZeroRadius,
                         TArray<ZonePlacement> *placementArray);

// The light map of the terrain chunk holding a tile (column from the map's
// left edge, row down from its top edge): a new handle the caller closes,
// or none.
using ZnLightTextureProc = HHandle (*)(const uint32_t tile[2]);
// Draws the level-0 props of the maps loaded from now on as groundcover
// clusters, lit by the given light maps (none: unlit). The model layer
// loads the groundcover models unless a loader of their parts is already
// installed. The map installs it at load.
void ZnInstallGroundcover(ZnLightTextureProc lightProc);

// The map's visibility grid: the first word of a type's level and one past
// its last. Without it every cell counts as seen.
using ZnVisDataProc = const uint32_t *(*)(uint32_t visType, uint32_t level, const uint32_t **end);
void ZnSetVisDataProc(ZnVisDataProc proc);
