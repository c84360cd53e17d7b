// The generated world on the world map, drawn by the OpenGL device and
// compared with the picture kept beside this file: parchment, satellite
// and half-faded detail chunks where the player has explored, the frontier
// between a pair of faction-0 maps and a faction-1 cluster, the footprint
// trail, the border and the secondary destination marker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "engine/event/event.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "yv/ui/game/map/mapview_test.h"

namespace {

CMapView *s_view = nullptr;

void Draw(const EventRecord *, const void *) {
  if (!s_view)
    return;
  static const uint32_t CLEAR = 0xff000000;
  GrDeviceClear(nullptr, 3, &CLEAR);
  s_view->Tick(0.05f);
  s_view->Draw();
  s_view->DrawMarker();
}

void Start(UiRig *) {
  EventHandlerRegister(EVENT_DRAW, Draw, 0);
}

class MapViewRender : public testing::Test, public MapViewFakes {
protected:
  ScratchFolder m_scratch;
  FakeFiles m_files;
};

TEST_F(MapViewRender, GeneratedWorldRendersOnTheOpenGlDevice) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python to make the art";
  m_files.readsComplete = true;
  m_files.Install();
  Install(&m_files, &m_scratch);
  AddMap(10, 0, 500, 300);
  AddMap(11, 0, 520, 640);
  for (uint32_t i = 0; i < 5; ++i)
    AddMap(20 + i, 1, 980 + 40 * i, 470);
  // Footprints across the walked-path grid of an area at (200, 100).
  m_world.walkedSize[0] = 40;
  m_world.walkedSize[1] = 30;
  m_world.walked.assign(40 * 30, 0);
  for (uint32_t j = 0; j < 40; ++j)
    m_world.walked[(15 + j / 4) * 40 + j] = (uint16_t)(31 | 31 << 6);
  UiRigOptions options;
  options.backEnd = UI_BACK_END_GL;
  options.width = 640;
  options.height = 320;
  options.start = Start;
  {
    UiRig rig(options);
    if (!rig.Ok()) {
      Restore();
      m_files.Restore();
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    CMapView view(WM_WORLD, false);
    const float whole[4] = {0, 0, 2048, 1024};
    const float bounds[4] = {40, 30, 2000, 1000};
    view.SetBounds(bounds);
    view.SetViewRect(whole);
    view.SetChunkWindow(whole);
    const uint32_t area[4] = {200, 100, 1640, 1180};
    view.SetAreaRect(area);
    view.EnableTrail(true);
    view.SetTransparency(1);
    view.SetDetailAmount(0.6f);
    // With chunks and satellite both shown the secondary marker is drawn.
    const float player[2] = {700, 450}, primary[2] = {1500, 250}, secondary[2] = {1700, 800};
    view.SetPlayerPosition(player);
    view.SetMarkers(1, primary, secondary);
    view.SetMarkerScale(1.5f);
    s_view = &view;
    // Every chunk loads (one a pass) and has faded in.
    for (int i = 0; i < 16; ++i)
      rig.Step(50);
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    UiExpectStoredPicture("yv/ui/game/map/world_map.png", pixels, w, h);
    s_view = nullptr;
    rig.Step(16);
  }
  Restore();
  m_files.Restore();
}

}  // namespace
