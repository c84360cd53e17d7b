// The game view drawing the map generator's hill in a lake with a
// character standing on the hill, followed by the game camera, on the
// OpenGL device (llvmpipe, EGL), the HUD's placeholders over it. The frame
// as presented is kept as a PNG beside the test's output and compared with
// the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frrig_test.h"
#include "engine/model/mdltick_internal.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

PropContext *s_eventProps;

TEST(GmViewRender, TheMapDrawsUnderTheHud) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the map generator";
  // The map's lists name its textures relative to the current folder.
  ScratchFolder folder;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(folder.Native().c_str()), 0);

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

    GmViewScene scene;
    ASSERT_TRUE(scene.Open()) << scene.error;
    // The terrain builds, lights and textures its chunk over a few frames,
    // and the camera settles behind the character.
    uint64_t clock = ModelClock();
    for (int i = 0; i < 40; ++i) {
      rig.Step(33);
      PropContextSet(s_eventProps);
    }
    // Each draw moves the model clock on by its elapsed time.
    EXPECT_GE(ModelClock() - clock, 1000u);
    EXPECT_LE(ModelClock() - clock, 1400u);
    // The frame as presented: the world, then the frame tree over it.
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    ASSERT_EQ((size_t)w * h, pixels.size());
    UiExpectStoredPicture("yv/ui/game/game_view_map.png", pixels, w, h);
    // Hazy sky over the horizon at the top of the picture: bluer than red.
    uint32_t top = pixels[(size_t)10 * w + w / 2];
    EXPECT_GT((int)(top & 0xFF), (int)(top >> 16 & 0xFF) + 20);
    // The hill's ground at the bottom: no bluer than it is red, as sky and
    // water are.
    uint32_t hill = pixels[(size_t)(h - 10) * w + w / 2];
    EXPECT_LT((int)(hill & 0xFF), (int)(hill >> 16 & 0xFF) + 20);
    // The character in the middle, in its own red, because the camera
    // looks at it.
    size_t red = 0;
    int64_t sumX = 0;
    for (int32_t y = h / 4; y < h * 3 / 4; ++y)
      for (int32_t x = w / 4; x < w * 3 / 4; ++x) {
        uint32_t p = pixels[(size_t)y * w + x];
        bool isRed = (p >> 16 & 0xFF) > 0x90 && (p >> 8 & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        red += isRed;
        sumX += isRed ? x : 0;
      }
    EXPECT_GT(red, 400u);
    if (red) {
      EXPECT_NEAR((double)sumX / (double)red, w / 2.0, w / 20.0);
    }
    EXPECT_EQ(GmCamGetFollowedAgent(), gmtest::Figure::AGENT);
    float eye[3], target[3], fov;
    GmCamGetView(eye, target, &fov);
    EXPECT_NEAR(target[0], GmViewScene::FIGURE_X, 1.0f);
    EXPECT_NEAR(target[1], GmViewScene::FIGURE_Y, 1.0f);

    scene.Close([&rig] {
      rig.Step(16);
      PropContextSet(s_eventProps);
    });
    PropContextSet(saved);
  }
  GmViewSetServices(nullptr);
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
