// The game view drawing the map generator's hill in a lake for a fixed
// camera on the OpenGL device (llvmpipe, EGL), the HUD's placeholders over
// it. The frame is kept as a PNG beside the test's output and compared with
// the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/map/mapdata.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

PropContext *s_eventProps;
UiRig *g_rig;
std::vector<uint32_t> g_frame;
int32_t g_frameWidth, g_frameHeight;

// The frame as the view and its HUD drew it, read after the frame tree and
// before the frame ends.
int32_t CaptureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_POST_RENDER)
    g_frame = g_rig->ReadPixels(&g_frameWidth, &g_frameHeight);
  return FrameBaseProc(hdr, param, extra);
}

TEST(GmViewRender, TheMapDrawsUnderTheHud) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the map generator";
  // The map's lists name its textures relative to the current folder.
  ScratchFolder folder;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(folder.Native().c_str()), 0);
  GmViewSceneWriteTextures();

  GmViewServices services = GmViewSceneServices();
  GmViewSetServices(&services);
  {
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStart(r);
          s_eventProps = PropContextGet();
        },
        FrameRigStop, UI_BACK_END_GL);
    options.width = 320;
    options.height = 240;
    UiRig rig(options);
    if (!rig.Ok()) {
      GmViewSetServices(nullptr);
      EXPECT_EQ(chdir(cwd), 0);
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *saved = PropContextGet();
    PropContextSet(s_eventProps);

    MapData *map = GmViewSceneLoadMap();
    ASSERT_TRUE(map);
    PropContextSetSlot(PROP_SLOT_MAP, map);

    FramePoint screen;
    FrameGetScreenSize(&screen);
    uint32_t flags = 0;
    uint32_t view = FrameCreate(0, 0x80, 6, GmViewProc, &flags, nullptr);
    FrameSetRect(view, {0, 0}, screen);
    g_rig = &rig;
    uint32_t capture = FrameCreate(0, 0, 9, CaptureProc, nullptr, nullptr);
    FrameRegisterMessage(capture, FRAME_MSG_POST_RENDER);
    // The terrain builds, lights and textures its chunk over a few frames.
    for (int i = 0; i < 40; ++i) {
      rig.Step(33);
      PropContextSet(s_eventProps);
    }
    int32_t w = g_frameWidth, h = g_frameHeight;
    std::vector<uint32_t> pixels = g_frame;
    ASSERT_EQ((size_t)w * h, pixels.size());
    UiExpectStoredPicture("yv/ui/game/game_view_map.png", pixels, w, h);
    // Hazy sky over the horizon at the top of the picture: bluer than red.
    uint32_t top = pixels[(size_t)10 * w + w / 2];
    EXPECT_GT((int)(top & 0xFF), (int)(top >> 16 & 0xFF) + 20);
    // Grass of the hill in the middle, greener than it is blue.
    uint32_t hill = pixels[(size_t)(h - 60) * w + w / 2];
    EXPECT_GT((int)(hill >> 8 & 0xFF), (int)(hill & 0xFF) + 20);

    FrameDestroy(capture);
    FrameDestroy(view);
    rig.Step(16);
    PropContextSet(s_eventProps);
    MapDataDestroy(map);
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    PropContextSet(saved);
  }
  GmViewSetServices(nullptr);
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
