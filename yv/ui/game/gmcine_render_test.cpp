// A cut scene over the game view's still scene on the OpenGL device
// (llvmpipe, EGL): the letterbox bars across the top and bottom, a
// subtitle in the bottom bar, the skip button and a quest's completion
// note over the picture. The frame as presented is kept as a PNG beside
// the test's output and compared with the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frrig_test.h"
#include "engine/text/text.h"
#include "net/msg/msgcodec.h"
#include "testing/files.h"
#include "testing/python.h"
#include "testing/ui/uikit.h"
#include "testing/ui/uitext.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

PropContext *s_eventProps;

constexpr uint32_t TEXT_NOTES = 4000;
constexpr uint32_t TEXT_SUBTITLE = 4001;

TEST(GmCineRender, BarsSubtitleAndNotesOverTheScene) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python for the map generator";
  ScratchFolder folder;
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(folder.Native().c_str()), 0);

  UiStringTable table;
  table.Set(0, 755, u"Skip");
  table.Set(0, TEXT_NOTES, u"Quest complete: The Lost Chest");
  table.Set(0, TEXT_SUBTITLE, u"The gates open at dawn.");

  GmViewServices services = GmViewSceneServices();
  services.partyModeFlag = [] { return false; };
  GmViewSetServices(&services);
  static const GmCinematicServices CINEMATIC = {[] { return false; }, [] { return 0u; }};
  GmCinematicSetServices(&CINEMATIC);
  FrameProc previous = GmViewSetChildProc(CONTROL_CINEMATIC, GmCinematicEffectsProc);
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
      GmViewSetChildProc(CONTROL_CINEMATIC, previous);
      GmCinematicSetServices(nullptr);
      GmViewSetServices(nullptr);
      EXPECT_EQ(chdir(cwd), 0);
      GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
    }
    PropContext *saved = PropContextGet();
    PropContextSet(s_eventProps);
    // Texts decode as the table's queue is run.
    auto step = [&rig, &table](uint32_t ms) {
      table.Update(ms);
      rig.Step(ms);
      PropContextSet(s_eventProps);
    };

    GmViewScene scene;
    ASSERT_TRUE(scene.Open()) << scene.error;
    for (int i = 0; i < 30; ++i)
      step(33);

    // A cinematic that brings its own title: no black screen, no card.
    FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)1, nullptr);
    std::u16string subtitle = TextEncodeId(TEXT_SUBTITLE);
    const MsgFieldValue line[] = {(MsgFieldValue)subtitle.c_str(), 10000};
    FrameBroadcastMessage(UI_MSG_CINE_TEXT, (void *)line, nullptr);
    // A completion without a model for this mission: only the note.
    UiMsgQuestCompleteMedal medal = {{TextEncodeId(TEXT_NOTES), 0, nullptr}, 1};
    FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_MEDAL, &medal, nullptr);
    for (int i = 0; i < 36; ++i)
      step(33);

    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels = rig.ReadPixels(&w, &h);
    ASSERT_EQ((size_t)w * h, pixels.size());
    UiExpectStoredPicture("yv/ui/game/cinematic.png", pixels, w, h);
    // The bars are black from edge to edge, away from the texts; the
    // picture between them is not.
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    const int32_t bar = (int32_t)(GmCinematicBarHeight(screen.x, screen.y) / screen.y * h);
    auto black = [&](int32_t x, int32_t y) { return (pixels[(size_t)y * w + x] & 0xFFFFFF) == 0; };
    for (int32_t x : {2, w / 4, w - 2}) {
      SCOPED_TRACE(x);
      EXPECT_TRUE(black(x, 1));
      EXPECT_TRUE(black(x, h - 2));
      EXPECT_FALSE(black(x, h / 2));
    }
    EXPECT_TRUE(black(w / 8, bar - 2));
    EXPECT_FALSE(black(w / 8, bar + 2));
    // The subtitle is light in the middle of the bottom bar.
    bool light = false;
    for (int32_t x = w / 4; x < 3 * w / 4; ++x)
      for (int32_t y = h - bar; y < h; ++y)
        light |= (pixels[(size_t)y * w + x] >> 8 & 0xFF) > 0xA0;
    EXPECT_TRUE(light);
    EXPECT_TRUE(table.missingIds.empty());

    scene.Close([&step] { step(16); });
    PropContextSet(saved);
  }
  GmViewSetChildProc(CONTROL_CINEMATIC, previous);
  GmCinematicSetServices(nullptr);
  GmViewSetServices(nullptr);
  EXPECT_EQ(chdir(cwd), 0);
}

}  // namespace
