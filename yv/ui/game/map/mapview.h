// The picture of one world on the world map: a parchment mosaic of the
// whole world, a satellite mosaic whose alpha is the player's exploration,
// detail chunks of 512 map units streamed from the archive as the owner
// pans and zooms, the faction frontier, texture overlays, the party's
// footprint trail, a darkening border outside the world's bounds, and one
// destination marker drawn by its own call.
//
// Map units: x grows to the right, y downwards; one unit is 96 game units.
// A map point (x, y) is drawn at display position (x, -y).
//
// The owner (a layer of the world-map window or of the world layer) feeds
// the visible rectangle, the detail amount, the transparency, the player's
// position and the markers, and calls Tick and Draw every frame.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/file.h"
#include "engine/gr/grmat.h"
#include "yv/const/const.h"

struct MapViewData;
class CBitArray;

class CMapView {
public:
  // world 0 to 8; overlays adds the two drifting overlays of the world layer.
  CMapView(uint32_t world, bool overlays);
  ~CMapView();
  CMapView(const CMapView &) = delete;
  CMapView &operator=(const CMapView &) = delete;

  // Streams chunks (at most one decoded per call), fades them in, drops
  // chunks not asked for in 10 s, moves the overlays and turns the marker.
  void Tick(float elapsed);
  // Everything but the marker, orthographic over the visible rectangle.
  void Draw();
  // The active marker; after Draw, in the owner's own pass.
  void DrawMarker();

  // Rectangles {x0, y0, x1, y1} in map units; owners set both with the
  // area shown.
  void SetViewRect(const float rect[4]);
  void SetChunkWindow(const float rect[4]);
  void SetBounds(const float rect[4]);
  // The explorable area of the map the player is on.
  void SetAreaRect(const uint32_t rect[4]);
  void SetTransparency(float value);   // 0 to 1
  void SetDetailAmount(float amount);  // 0 to 1
  void SetMarkerScale(float scale);
  void SetPlayerPosition(const float position[2]);
  // Absent markers are (+inf, +inf).
  void SetMarkers(int32_t id, const float primary[2], const float secondary[2]);
  void ClearMarkers();
  void EnableTrail(bool on);
  // Reloads the frontier's control points and rebuilds its models.
  void RebuildFrontier();
  // The exploration bits changed inside rect (map units).
  void RefreshExploration(const float rect[4]);

  MapViewData *Data() { return m_data; }

private:
  MapViewData *m_data;
};

//============================================================================
// Seams
//============================================================================

// What the view reads beyond the world-map helpers' table (which gives the
// world records, the chunk files and the exploration grid). Defaults are
// the real modules; tests install fakes. Null restores the defaults;
// returns the previous table.
struct MapViewServices {
  const uint32_t *(*parchmentFile)(uint32_t world, ConstWorldMapCell cell);  // ConstWorldMapGetParchmentFile
  const uint32_t *(*satelliteFile)(uint32_t world, ConstWorldMapCell cell);  // ConstWorldMapGetSatelliteFile
  // Opens an archive file for an asynchronous read; null when it cannot.
  HFile (*openFile)(uint32_t fileId);
  bool (*readComplete)(HFile file);                                          // FileIsReadComplete
  // Whether the device can draw the material.
  bool (*validateMaterial)(HGrMaterial material);
  // The walked-path grid of the agent views, row by row.
  const uint16_t *(*walkedCells)(uint32_t *width, uint32_t *height);        // AvGetWalkedGridCells
  const uint32_t *(*worldMissions)(uint32_t world, uint32_t *count);        // ConstMissionGetWorldMissions
  uint32_t (*locationState)(uint32_t mission);                               // MapGetLocationState
};
const MapViewServices *MapViewSetServices(const MapViewServices *services);
// The real entries, which null restores (start-up installs them).
const MapViewServices *MapViewDefaultServices();
const MapViewServices &MapViewSvc();
