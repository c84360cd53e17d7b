// The quest complete window over the game view's still scene on the OpenGL
// device (llvmpipe, EGL): the reward model of the local data's generator
// playing in the middle, its notes above and below it, and a screen
// overlay flashed into the bottom-left corner. The frame as presented is
// kept as a PNG beside the test's output and compared with the picture
// stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/frame/frfade.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

constexpr uint32_t REWARD_MODEL = 301107;
constexpr uint32_t TEXT_NOTES = 4000;

bool PutRewardModel() {
  std::vector<std::string> json =
      PythonRun("import sys, json\nsys.path.insert(0, '" + SourcePath("tools") +
                "')\nimport localmodels\nprint(json.dumps(localmodels.rewards()[" +
                std::to_string(REWARD_MODEL) + "]))\n");
  if (json.size() != 1)
    return false;
  std::vector<uint8_t> bytes = mdltest::Bloated(json[0]);
  HFile file = FileOpenArchiveId(nullptr, REWARD_MODEL, 2, FILE_OPEN_WRITE, nullptr);
  if (!file || bytes.empty())
    return false;
  FileWrite(file, bytes.data(), (uint32_t)bytes.size());
  HandleClose(file);
  return true;
}

using GmQuestCompleteRender = UiRenderTest;

TEST_F(GmQuestCompleteRender, RewardModelAndOverlayOverTheScene) {
  // The map's lists name its textures relative to the current folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(m_scratch.Native().c_str()), 0);
  AtEnd([back = std::string(cwd)] { EXPECT_EQ(chdir(back.c_str()), 0); });

  UiStringTable &table = Texts();
  table.Set(0, TEXT_NOTES, u"Quest complete: The Lost Chest");
  table.Set(0, 64899, u"Reward: %num1% experience and %num2% faction");

  GmViewServices services = GmViewSceneServices();
  services.partyModeFlag = [] { return false; };
  GmViewSetServices(&services);
  AtEnd([] { GmViewSetServices(nullptr); });
  if (!StartGl(false, 320, 240))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  GmViewScene scene;
  ASSERT_TRUE(scene.Open()) << scene.error;
  ASSERT_TRUE(PutRewardModel());
  Steps(30, true, 33);

  GmQuestReward reward = {REWARD_TYPE_SIMPLE, {100, 0, 5}, {}};
  UiMsgQuestComplete complete = {TextEncodeId(TEXT_NOTES), 1, &reward};
  FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_REWARDS, &complete, nullptr);
  ASSERT_EQ(GmQuestCompleteGetState().modelFile, REWARD_MODEL);
  // Past the texts' fade in, well before the model's sequence ends.
  Steps(36, true, 33);
  uint32_t overlay[3] = {0xffff2020, 80, 50};
  FrameBroadcastMessage(GM_MSG_OVERLAY, overlay, nullptr);
  Steps(1);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
  ASSERT_EQ((size_t)w * h, pixels.size());
  UiExpectStoredPicture("yv/ui/game/quest_complete.png", pixels, w, h);
  // The chest stands in the middle, above the figure, in the fixture's
  // red; the overlay's red lies over the bottom-left corner.
  auto red = [&](int32_t x, int32_t y) {
    uint32_t p = pixels[(size_t)y * w + x];
    return (p >> 16 & 0xFF) > 0x90 && (p >> 8 & 0xFF) < 0x60;
  };
  EXPECT_TRUE(red(w / 2, h * 45 / 100));
  auto redder = [&](int32_t x, int32_t y) {
    uint32_t p = pixels[(size_t)y * w + x];
    return (int)(p >> 16 & 0xFF) - (int)(p >> 8 & 0xFF);
  };
  EXPECT_GT(redder(5, h - 5), redder(w - 5, h - 5) + 40);
  // The reward's note stands in white over the water below the chest.
  bool light = false;
  for (int32_t y = h * 70 / 100; y < h * 77 / 100; ++y)
    for (int32_t x = w / 4; x < 3 * w / 4; ++x) {
      uint32_t p = pixels[(size_t)y * w + x];
      light |= (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0;
    }
  EXPECT_TRUE(light);
  EXPECT_TRUE(table.missingIds.empty());

  scene.Close([this] { Steps(1); });
}

}  // namespace
