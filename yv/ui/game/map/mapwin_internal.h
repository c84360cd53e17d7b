// The map window's pieces shared by its files (mapwin*.cpp, maplayers*.cpp)
// and their tests: the camera, the layer base and the window record.
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"

struct FrameMouseMsg;

// The shared zoom of the tracking cameras.
constexpr float MAP_ZOOM_MIN = 1.0f;
constexpr float MAP_ZOOM_MAX = 3.5f;
// Frame style bit of the inset window: the fixed camera.
constexpr uint32_t MAP_WINDOW_STYLE_FIXED = 0x1000;

// Turns frame coordinates into world-map coordinates. The tracking camera
// follows the player with the shared zoom; the fixed one (the world map's
// inset) always shows the mission rectangle at zoom 1.
class CMapCamera {
public:
  virtual ~CMapCamera() = default;
  // Clips the visible size and centre; the tracking camera leaves them.
  virtual void FitVisible(float size[2], float centre[2]) const;
  virtual float GetZoom() const;
  virtual bool SuppressTail() const { return true; }
  virtual void SetCentre(const float point[2], bool immediate);

  // Stores clamp(z) as the shared zoom and re-centres at once.
  void SetZoom(float z);
  // A mouse point (frame-normalised, y up) in world-map units.
  void PointToWorld(const float mouse[2], float out[2]) const;
  // A world-map point in game units of the current map.
  void WorldToGame(const float world[2], float out[2]) const;
  // The controlled agent, else the selected marker, else the last point.
  void GetTrackedPoint(float out[2]);
  // The orthographic view of the visible area (transforms 0 and 1).
  void SetProjection() const;
  // A centre kept inside bounds by the visible size at the current zoom.
  void ClampCentre(const float in[2], float out[2]) const;
  // The visible size at the current zoom, through FitVisible.
  void VisibleRect(float rect[4]) const;

  float m_lastTracked[2] = {};
  uint32_t m_frame = 0;
  float m_frameSize[2] = {};
  SmoothDamp2 m_smoothing = {1.0f, {}, {}, {}};
  uint32_t m_bounds[4] = {};
  uint32_t m_world = 0;
  uint32_t m_missionRect[4] = {};
};

class CMapCameraFixed : public CMapCamera {
public:
  void FitVisible(float size[2], float centre[2]) const override;
  float GetZoom() const override { return 1.0f; }
  bool SuppressTail() const override { return false; }
  void SetCentre(const float point[2], bool immediate) override;
};

// One layer of the map window; the base does nothing.
class CMapLayer {
public:
  explicit CMapLayer(CMapCamera *camera) : m_camera(camera) {}
  virtual ~CMapLayer() = default;
  virtual void Update(float /*seconds*/) {}
  // Non-zero when the press is consumed.
  virtual int32_t OnPress(const FrameMouseMsg & /*mouse*/) { return 0; }
  virtual void OnHover(const FrameMouseMsg & /*mouse*/) {}
  virtual void OnUiMessage(uint32_t /*msgId*/, const void * /*record*/) {}
  virtual void OnZoomChanged() {}
  virtual void Draw() {}
  virtual void DrawOver() {}

protected:
  CMapCamera *m_camera;
};

// The layers' constructors (maplayers*.cpp).
CMapLayer *MapLayerCreateWorld(CMapCamera *camera, uint32_t mapKind, uint32_t missionFlags);
CMapLayer *MapLayerCreateMissionImage(CMapCamera *camera, uint32_t mission);
CMapLayer *MapLayerCreateMarkers(CMapCamera *camera);
CMapLayer *MapLayerCreateHeroFlags(CMapCamera *camera);
CMapLayer *MapLayerCreateAgents(CMapCamera *camera);

// The marker layer's view of one marker, for tests: its slot, and whether
// it is drawn.
struct MapMarkerEntry {
  uint32_t slot;
  bool visible;
};
// False when the layer has no entry for the marker.
bool MapLayerMarkersGetEntry(CMapLayer *layer, uint32_t markerId, MapMarkerEntry *out);
uint32_t MapLayerMarkersPageCount(CMapLayer *layer);
// The hero-flag layer's flag i (0 to 3): shown and where (game units).
bool MapLayerHeroFlagGet(CMapLayer *layer, uint32_t flag, float position[2]);

// The mission image's tiles: 256 x 256 DXT1, 64 blocks of 8 bytes a row.
constexpr uint32_t MAP_IMAGE_TILE = 256;
constexpr uint32_t MAP_IMAGE_TILE_BYTES = (MAP_IMAGE_TILE / 4) * (MAP_IMAGE_TILE / 4) * 8;
// Tile (column, row) of a DXT1 picture of width x height pixels whose level
// holds its blocks row by row: the blocks inside the picture copied, those
// beyond its right or bottom edge zero.
void MapCutImageTile(const uint8_t *blocks, uint32_t width, uint32_t height, uint32_t column,
                     uint32_t row, uint8_t *tile);
// The mission-image layer's tile and border models and the rectangle its
// border was last built for (display units); false for another layer.
bool MapLayerMissionImageGet(CMapLayer *layer, HGrModel *tiles, HGrModel *border, float rect[4]);

// The instance of one map-window frame.
struct GmMapWindow {
  float size[2] = {};
  float dragAnchor[2] = {};
  uint32_t frame = 0;
  float prevTracked[2] = {};
  TArray<CMapLayer *> layers{64};
  float arrowAlpha = 1.0f;
  HGrModel arrow = nullptr;
  float holdSeconds = 0;
  CMapCamera *camera = nullptr;
  bool dragging = false;
  float tailTarget[2] = {};
  bool observer = false;
};

// Around a map's drawing in a frame's render slot: a fresh depth buffer
// and no haze.
void MapDrawBegin();
void MapDrawEnd();

// The record of a map-window frame, or null.
GmMapWindow *MapWindowGet(uint32_t frame);
