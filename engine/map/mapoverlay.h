// Map overlays: textured circles and rotated rectangles laid on the ground
// of the current map (selection circles, blob shadows, target marks). The
// geometry is the ground under the shape, from the terrain or from a prop's
// walkable layer, so the texture follows the visible surface. Each texture
// layer may pulse in opacity or size and spin.
//
// Threads: the thread that owns the current property context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

struct MapData;
struct MapOverlayList;
struct PathPos;

typedef HHandle HMapOverlay;

constexpr uint32_t MAP_OVERLAY_KEY = HandleKey("ovrl");
constexpr uint32_t MAP_OVERLAY_PARAMS = 7;

// Layer flags.
enum : uint32_t {
  MAP_OVERLAY_LAYER_PULSE_ALPHA = 0x01,  // params 0-2
  MAP_OVERLAY_LAYER_TEX_FLAGS = 0x02,    // texture flags 0x99A instead of 0x980
  MAP_OVERLAY_LAYER_PULSE_SIZE = 0x04,   // params 3-5
  MAP_OVERLAY_LAYER_TEX_OP = 0x08,       // texture operation 15 instead of 7
  MAP_OVERLAY_LAYER_SPIN = 0x10,         // param 6 radians a second
};

// Layer parameters.
enum : uint32_t {
  MAP_OVERLAY_PARAM_ALPHA_DEPTH = 0,
  MAP_OVERLAY_PARAM_ALPHA_PHASE = 1,
  MAP_OVERLAY_PARAM_ALPHA_FREQUENCY = 2,
  MAP_OVERLAY_PARAM_SIZE_DEPTH = 3,
  MAP_OVERLAY_PARAM_SIZE_PHASE = 4,
  MAP_OVERLAY_PARAM_SIZE_FREQUENCY = 5,
  MAP_OVERLAY_PARAM_SPIN = 6,
};

struct MapOverlayParam {
  uint32_t layerIndex;
  uint32_t param;
  float value;
};

// ---------------------------------------------------------------------------
// Overlays (each needs a current map to be made). flags may be null: every
// layer 0. The overlay keeps its own handles to the textures. Closing the
// last handle destroys the overlay.

HMapOverlay MapOverlayCreate(float radius, uint32_t layerCount, const HGrTexture *textures,
                             const uint32_t *flags);
// rect = {x0, y0, x1, y1}, not empty; each side is made at least 1 long.
HMapOverlay MapOverlayCreateRect(const float rect[4], uint32_t layerCount,
                                 const HGrTexture *textures, const uint32_t *flags);
// rotation = {sin, cos} of the shape's turn.
void MapOverlaySetPosition(HMapOverlay overlay, const PathPos &anchor, const float rotation[2]);
void MapOverlaySetRadius(HMapOverlay overlay, float radius);
void MapOverlaySetRect(HMapOverlay overlay, const float rect[4]);
// 0 < scale <= 1: the texture spans the shape 1 / scale times.
void MapOverlaySetScale(HMapOverlay overlay, float scale);
// Bytes blue, green, red, alpha.
void MapOverlaySetColor(HMapOverlay overlay, const uint8_t color[4]);
void MapOverlaySetAlpha(HMapOverlay overlay, uint8_t alpha);
// Layers pulsing in opacity must agree on depth, phase and frequency.
void MapOverlaySetParams(HMapOverlay overlay, uint32_t count, const MapOverlayParam *params);
void MapOverlaySetLayerTexture(HMapOverlay overlay, uint32_t layerIndex, HGrTexture texture);
// A new handle, which the caller closes.
HGrTexture MapOverlayGetLayerTexture(HMapOverlay overlay, uint32_t layerIndex);
void MapOverlayHide(HMapOverlay overlay);
void MapOverlayShow(HMapOverlay overlay);

// ---------------------------------------------------------------------------
// The map's list

MapOverlayList *MapOverlayListCreate();
// Every overlay must be closed before (asserted).
void MapOverlayListDestroy(MapOverlayList *list);
// Advances the overlays' clock, rebuilds what changed and appends the
// shown overlays' models.
void MapOverlayListCollect(MapOverlayList *list, MapData *map, float elapsed,
                           TArray<HGrModel> *models);
// After a camera change: every overlay rebuilds at the next collection.
void MapOverlayListMarkDirty(MapOverlayList *list);
