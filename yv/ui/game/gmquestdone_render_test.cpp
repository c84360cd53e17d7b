// The quest complete window over the game view's still scene on the OpenGL
// device (llvmpipe, EGL): the reward model of the local data's generator
// playing in the middle, and a screen overlay flashed into the bottom-left
// corner. The frame as
// presented is kept as a PNG beside the test's output and compared with
// the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frrig_test.h"
#include "engine/model/mdlfixture_test.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"
#include "yv/ui/game/gmoverlay.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewmsg.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

PropContext *s_eventProps;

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

TEST(GmQuestCompleteRender, RewardModelAndOverlayOverTheScene) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the map and model generators";
  ScratchFolder folder;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(folder.Native().c_str()), 0);

  UiStringTable table;
  table.Set(0, TEXT_NOTES, u"Quest complete: The Lost Chest");
  table.Set(0, 64899, u"Reward: %num1% experience and %num2% faction");

  GmViewServices services = GmViewSceneServices();
  services.partyModeFlag = [] { return false; };
  GmViewSetServices(&services);
  {
    UiRigOptions options = FrameRigOptions(
        [](UiRig *r) {
          FrameRigStartDecoding(r);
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
    auto step = [&rig](uint32_t ms) {
      rig.Step(ms);
      PropContextSet(s_eventProps);
    };

    GmViewScene scene;
    ASSERT_TRUE(scene.Open()) << scene.error;
    ASSERT_TRUE(PutRewardModel());
    for (int i = 0; i < 30; ++i)
      step(33);

    GmQuestReward reward = {REWARD_TYPE_SIMPLE, {100, 0, 5}, {}};
    UiMsgQuestComplete complete = {TextEncodeId(TEXT_NOTES), 1, &reward};
    FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_REWARDS, &complete, nullptr);
    ASSERT_EQ(GmQuestCompleteGetState().modelFile, REWARD_MODEL);
    // Past the texts' fade in, well before the model's sequence ends.
    for (int i = 0; i < 36; ++i)
      step(33);
    uint32_t overlay[3] = {0xffff2020, 80, 50};
    FrameBroadcastMessage(GM_MSG_OVERLAY, overlay, nullptr);
    step(16);

    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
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
    EXPECT_TRUE(table.missingIds.empty());

    scene.Close([&step] { step(16); });
    PropContextSet(saved);
  }
  GmViewSetServices(nullptr);
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
