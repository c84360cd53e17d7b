// A cut scene over the game view's still scene on the OpenGL device
// (llvmpipe, EGL): the letterbox bars across the top and bottom, a
// subtitle in the bottom bar, the skip button and a quest's completion
// note over the picture. The frame as presented is kept as a PNG beside
// the test's output and compared with the picture stored beside this file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/text/text.h"
#include "net/msg/msgcodec.h"
#include "testing/files.h"
#include "testing/python.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmcine.h"
#include "yv/ui/game/gmquestdone.h"
#include "yv/ui/game/gmview.h"
#include "yv/ui/game/gmviewscene_test.h"

namespace {

constexpr uint32_t TEXT_NOTES = 4000;
constexpr uint32_t TEXT_SUBTITLE = 4001;

using GmCineRender = UiRenderTest;

TEST_F(GmCineRender, BarsSubtitleAndNotesOverTheScene) {
  // The map's lists name its textures relative to the current folder.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(m_scratch.Native().c_str()), 0);
  AtEnd([back = std::string(cwd)] { EXPECT_EQ(chdir(back.c_str()), 0); });

  UiStringTable &table = Texts();
  table.Set(0, 755, u"Skip");
  table.Set(0, TEXT_NOTES, u"Quest complete: The Lost Chest");
  table.Set(0, TEXT_SUBTITLE, u"The gates open at dawn.");

  GmViewServices services = GmViewSceneServices();
  services.partyModeFlag = [] { return false; };
  GmViewSetServices(&services);
  AtEnd([] { GmViewSetServices(nullptr); });
  static const GmCinematicServices CINEMATIC = {[] { return false; }, [] { return 0u; }};
  GmCinematicSetServices(&CINEMATIC);
  AtEnd([] { GmCinematicSetServices(nullptr); });
  FrameProc previous = GmViewSetChildProc(CONTROL_CINEMATIC, GmCinematicEffectsProc);
  AtEnd([previous] { GmViewSetChildProc(CONTROL_CINEMATIC, previous); });
  if (!StartGl(false, 320, 240))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  GmViewScene scene;
  ASSERT_TRUE(scene.Open()) << scene.error;
  // Texts decode as the table's queue is run.
  Steps(30, true, 33);

  // A cinematic that brings its own title: no black screen, no card.
  FrameBroadcastMessage(UI_MSG_CINE_STARTED, (void *)1, nullptr);
  std::u16string subtitle = TextEncodeId(TEXT_SUBTITLE);
  const MsgFieldValue line[] = {(MsgFieldValue)subtitle.c_str(), 10000};
  FrameBroadcastMessage(UI_MSG_CINE_TEXT, (void *)line, nullptr);
  // A completion without a model for this mission: only the note.
  UiMsgQuestCompleteMedal medal = {{TextEncodeId(TEXT_NOTES), 0, nullptr}, 1};
  FrameBroadcastMessage(UI_MSG_QUEST_COMPLETE_MEDAL, &medal, nullptr);
  Steps(36, true, 33);

  int32_t w = 0, h = 0;
  std::vector<uint32_t> pixels = Pixels(&w, &h);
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

  scene.Close([this] { Steps(1); });
}

}  // namespace
