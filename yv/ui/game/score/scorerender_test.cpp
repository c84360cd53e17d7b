// The score chart with three teams' histories and the score boxes of four
// entries, drawn by the OpenGL device and compared with the pictures kept
// beside this file.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccscore.h"
#include "yv/mission/cli/mcgame.h"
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

int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// A row of three boxes and the fourth on the second line: values, names in
// either style, icons in three team colours and one untinted, a countdown
// beside its icon and a box with the tooltip skin.
TEST_F(ScoreRender, FourBoxesRenderOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "observegen", m_scratch.Native("obart"));
  StartArt("uiskingen", "skin");
  static const ScoreHost HOST = {[](uint32_t) { return 95000u; }, nullptr};
  const ScoreHost *saved = ScoreSetHost(&HOST);
  AtEnd([saved] { ScoreSetHost(saved); });
  const uint32_t lang = Texts().Language();
  for (auto [id, text] : {std::pair{31896u, u"%str2%:%str3%"}, {901u, u"1250"}, {902u, u"Red Keep"},
                          {903u, u"3"}, {904u, u"Blue Camp"}, {906u, u"x2"}, {907u, u"Relics"}})
    Texts().Set(lang, id, text);
  if (!StartGl(true, 560, 320))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  const uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  const uint32_t list = FrameCreate(view, 0x300, 0, ScoreBoxListProc, nullptr, nullptr);
  ASSERT_TRUE(list);
  // In the lower half: the second line (entry 3) goes above the first.
  FrameSetRect(list, {(screen.x - 466) / 2, 16}, {466, 208});
  const struct {
    uint32_t flags;
    uint32_t value, name;  // text ids, 0 for none
    uint32_t valueColour, nameColour;
    uint32_t icon, team;
  } ENTRIES[] = {
      {0, 901, 902, 0xFFFFFFFF, 0xFFFFEAB8, 2, 1},
      {SCORE_ENTRY_NAME_STYLE, 903, 904, 0xFF80C0FF, 0xFFFFFFFF, 0, 2},
      {SCORE_ENTRY_COUNTDOWN, 0, 0, 0, 0, 5, 3},
      {SCORE_ENTRY_TOOLTIP, 906, 907, 0xFFFFD040, 0xFFF0F0F0, 8, 0},
  };
  for (uintptr_t i = 0; i < 4; ++i) {
    const auto &e = ENTRIES[i];
    const std::u16string value = e.value ? TextEncodeId(e.value) : u"";
    const std::u16string name = e.name ? TextEncodeId(e.name) : u"";
    MissionCliScoreNotice notice = {e.flags, 0, value.c_str(), e.valueColour, name.c_str(),
                                    {e.nameColour, e.icon, e.team}};
    uintptr_t rec[2] = {i, (uintptr_t)&notice};
    FrameBroadcastMessage(UI_MSG_MISSION_SCORE, rec, nullptr);
  }
  Steps(40, true, 20);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_NE(FrameGetChild(list, i), 0u) << i;
  ExpectPicture("yv/ui/game/score/score_boxes.png");
  FrameDestroy(view);
}

}  // namespace
