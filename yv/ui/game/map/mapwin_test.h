// The map window's and the world map's tests: the view without images, so
// that the tests about cameras, layers and travel need no world's files.
#pragma once

#include "engine/frame/frame_internal.h"
#include "yv/ui/game/map/mapview.h"

// Messages the frame system delivers itself (below the control range).
inline int32_t MapTestDeliver(uint32_t frame, uint32_t msg, void *param) {
  return FrameGetRecord(frame)->msg.Send(msg, param, nullptr);
}

// Installs the view's services with no parchment, satellite or chunk files
// and an empty walked path; returns what was installed before.
inline const MapViewServices *MapWinTestViewWithoutImages() {
  static MapViewServices svc;
  svc = *MapViewSetServices(nullptr);
  svc.parchmentFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
  svc.satelliteFile = [](uint32_t, ConstWorldMapCell) -> const uint32_t * { return nullptr; };
  svc.openFile = [](uint32_t) -> HFile { return nullptr; };
  svc.walkedCells = [](uint32_t *w, uint32_t *h) -> const uint16_t * {
    *w = *h = 0;
    return nullptr;
  };
  svc.worldMissions = [](uint32_t, uint32_t *count) -> const uint32_t * {
    *count = 0;
    return nullptr;
  };
  return MapViewSetServices(&svc);
}
