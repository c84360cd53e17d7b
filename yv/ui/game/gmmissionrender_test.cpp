// The mission status with a redirect and an alert queue entry, two mission
// progress bars and the experience bar with its level-up button, drawn by
// the OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <map>

#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmmission.h"
#include "yv/ui/game/gmxpbar.h"
#include "yv/ui/uiicongen_test.h"

namespace {

std::map<uint32_t, MissionCliProgressBarInfo> s_renderBars;

const GmMissionServices &RenderMissionServices() {
  static const GmMissionServices services = [] {
    GmMissionServices s = {};
    s.missionId = [] { return 1u; };
    s.progressBar = [](uint32_t id, MissionCliProgressBarInfo *info) {
      auto found = s_renderBars.find(id);
      *info = found == s_renderBars.end() ? MissionCliProgressBarInfo{} : found->second;
      return found != s_renderBars.end();
    };
    s.isLeader = [] { return true; };
    return s;
  }();
  return services;
}

const GmXpBarServices RENDER_XP = {
    [](uint32_t stat) { return stat == 0 ? 1650u : 12u; },
    [](uint32_t, uint32_t *start, uint32_t *term) {
      *start = 1000;
      *term = 2000;
      return 0u;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr,
};

using GmMissionRender = UiRenderTest;

TEST_F(GmMissionRender, MissionHudRendersOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmmissiongen", m_scratch.Native("mission"));
  StartArt("uiskingen", "skin");
  UiStringTable &texts = Texts();
  for (auto [id, text] : std::initializer_list<std::pair<uint32_t, std::u16string>>{
           {8, u"%str1%"},
           {24, u"Enter mission"},
           {821, u"Level %num1%"},
           {822, u"Spend attribute points"},
           {1210, u"Start"},
           {31895, u"%str1%:%str2%:%str3%"},
           {31896, u"%str2%:%str3%"}})
    texts.Set(0, id, text);
  GmMissionSetServices(&RenderMissionServices());
  AtEnd([] { GmMissionSetServices(nullptr); });
  GmXpBarSetServices(&RENDER_XP);
  AtEnd([] { GmXpBarSetServices(nullptr); });
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";
  PrefSetFlag(GM_XP_PREF_LEVEL_UP, 1);
  AtEnd([] { PrefSetFlag(GM_XP_PREF_LEVEL_UP, 0); });

  FramePoint screen;
  FrameGetScreenSize(&screen);
  auto literal = [](const char16_t *text) {
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text, 0u);
  };

  // The status stack along the top: a redirect counting down for the
  // leader, and an alert from the tournament queue.
  const uint32_t status = FrameCreate(0, 0, 85, GmMissionStatusProc, nullptr, nullptr);
  FrameSetRect(status, {screen.x / 2 - 200, screen.y - 260}, {400, 250});
  uintptr_t redirect[3] = {(uintptr_t)literal(u"Your party is travelling"), 1, 45};
  FrameBroadcastMessage(GM_MSG_PARTY_REDIRECT, redirect, nullptr);
  uintptr_t queue[4] = {(uintptr_t)literal(u"Your match is ready"), 1, 3, 90};
  FrameBroadcastMessage(GM_MSG_TOURN_QUEUE, queue, nullptr);

  // Two progress bars in the lower right quarter.
  const char16_t *captions[2] = {u"Capture the shrine", u"Morale"};
  const uint32_t fills[2] = {0xff30c040, 0xffd04030};
  const float values[2] = {0.65f, 0.3f};
  static std::u16string s_captions[2];
  for (uint32_t id = 0; id < 2; ++id) {
    s_captions[id] = literal(captions[id]);
    MissionCliProgressBarInfo info = {};
    info.id = id;
    info.caption = s_captions[id].c_str();
    info.value = values[id];
    info.uiValues[0] = fills[id];
    info.uiValues[1] = 0xffe0e0e0;
    s_renderBars[id] = info;
  }
  AtEnd([] { s_renderBars.clear(); });
  const uint32_t progress = FrameCreate(0, 0, 84, GmMissionProgressProc, nullptr, nullptr);
  FrameSetRect(progress, {screen.x - 300, 120}, {260, 140});
  for (uint32_t id = 0; id < 2; ++id)
    FrameBroadcastMessage(UI_MSG_MISSION_BAR_ADDED, &id, nullptr);

  // The experience bar along the bottom, its button above it.
  const uint32_t xp = FrameCreate(0, 0, 79, GmLevelProgressProc, nullptr, nullptr);
  FrameSetRect(xp, {60, 40}, {screen.x / 2, 12});

  Steps(60);
  ExpectPicture("yv/ui/game/mission_hud.png");
  FrameDestroy(xp);
  FrameDestroy(progress);
  FrameDestroy(status);
}

}  // namespace
