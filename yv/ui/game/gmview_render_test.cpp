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

#include "engine/model/mdltick_internal.h"
#include "testing/files.h"
#include "testing/python.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmcam.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

using GmViewRender = UiRenderTest;

TEST_F(GmViewRender, TheMapDrawsUnderTheHud) {
  // The map's lists name its textures relative to the current folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(m_scratch.Native().c_str()), 0);
  AtEnd([back = std::string(cwd)] { EXPECT_EQ(chdir(back.c_str()), 0); });

  GmViewServices services = GmViewSceneServices();
  GmViewSetServices(&services);
  AtEnd([] { GmViewSetServices(nullptr); });
  if (!StartGl(false, 320, 240))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  GmViewScene scene;
  ASSERT_TRUE(scene.Open()) << scene.error;
  // The terrain builds, lights and textures its chunk over a few frames,
  // and the camera settles behind the character.
  uint64_t clock = ModelClock();
  Steps(40, false, 33);
  // Each draw moves the model clock on by its elapsed time.
  EXPECT_GE(ModelClock() - clock, 1000u);
  EXPECT_LE(ModelClock() - clock, 1400u);
  // The frame as presented: the world, then the frame tree over it.
  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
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

  scene.Close([this] { Steps(1, false); });
}

}  // namespace
