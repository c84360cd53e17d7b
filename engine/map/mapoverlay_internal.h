// The overlay and list records, for the overlays and their tests.
#pragma once

#include "engine/map/mapoverlay.h"
#include "engine/map/path/pathapi.h"

// State bits of MapOverlay::flags, separate from the layer flags callers pass in.
enum : uint32_t {
  OVERLAY_CIRCLE = 0x1,
  OVERLAY_REBUILD = 0x2,
  OVERLAY_HIDDEN = 0x4,
};

// The texture handle is the overlay's own, and null while the layer waits for one.
struct MapOverlayLayer {
  HGrTexture texture;
  uint32_t flags;
  float params[MAP_OVERLAY_PARAMS];
};

struct MapOverlay : CRefObject {
  // Identifies the ground held in geoset, letting a query report it as unchanged.
  uint32_t geometryHash = 0;
  uint32_t colour = 0xFFFFFFFF;  // ARGB
  float rotSin = 0.0f, rotCos = 0.0f;
  uint32_t flags = 0;
  HGrGeoset geoset = nullptr;
  TArray<MapOverlayLayer> layers;
  HGrMaterial material = nullptr;
  HGrModel model = nullptr;
  PathPos position = {0.0f, 0.0f, 0, nullptr};
  float radius = 0.0f;
  float rect[4] = {};
  float texScaleX = 0.0f, texScaleY = 0.0f;
  // Inverse of the scale set by callers, 1 or more.
  float texFactor = 0.0f;
  MapOverlayList *list = nullptr;
  MapOverlay *prev = nullptr;
  MapOverlay *next = nullptr;

  ~MapOverlay() override;
};

// Does not own its overlays. A non-zero dirty asks the next collection to rebuild them.
struct MapOverlayList {
  double clock = 0.0;
  MapOverlay *head = nullptr;
  MapOverlay *tail = nullptr;
  uint32_t dirty = 0;
};

