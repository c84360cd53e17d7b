// The score chart with three teams' histories, drawn by the OpenGL device
// and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/frame/frplace.h"
#include "yv/char/cli/ccscore.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/score/score.h"

namespace {

using ScoreRender = UiRenderTest;

TEST_F(ScoreRender, ChartOfThreeTeamsRendersOnTheOpenGlDevice) {
  StartArt("scorefontgen", "labels");
  if (!StartGl(false, 560, 304))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // Series 1 to 3, 200 time slices of three words; the chart shows the
  // second word.
  constexpr uint32_t SLICES = 200;
  std::vector<uint32_t> words;
  for (uint32_t series = 1; series <= 3; ++series) {
    for (uint32_t t = 0; t < SLICES; ++t) {
      const double phase = t / 24.0 + series * 2.1;
      const uint32_t value =
          (uint32_t)std::lround(std::min(255.0, t * 0.6 * series / 2 + 40 * (1 + std::sin(phase))));
      words.insert(words.end(), {0u, value, 0u});
    }
  }
  ScoreDataAppend((uint32_t)words.size(), words.data());
  ScoreHistoryReset(SLICES, 0xE);

  uint32_t kind = 1;
  const uint32_t chart = FrameCreate(0, FRAME_STYLE_POPUP, 5, ScoreHistoryProc, &kind, nullptr);
  ASSERT_TRUE(chart);
  FrameSetRect(chart, {24, 24}, {512, 256});
  Steps(4, false);
  ScoreHistoryState s = {};
  ASSERT_TRUE(ScoreHistoryGetState(chart, &s));
  EXPECT_EQ(s.seriesCount, 3u);
  ExpectPicture("yv/ui/game/score/score_chart.png");
  FrameDestroy(chart);
  ScoreHistoryReset(0, 0);
}

}  // namespace
