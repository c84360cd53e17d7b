// The target frame over a wounded enemy, the HUD's own health and energy
// bars and the map-name label, drawn by the OpenGL device and compared
// with the picture kept beside this file.
#include <gtest/gtest.h>

#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "yv/agentview/avchar.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/gmscreenlabel.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/gmtarget.h"

namespace {

// Draws the target frame, two status bars and the map-name label through OpenGL and compares the
// result with a stored picture. Four builders each return the service table in use with some
// functions replaced by fixed answers. The test installs these tables, arranges for the old ones
// to come back, fills in the texts, starts OpenGL, places the frames, steps the time on and takes
// the picture. Services and texts are in place before the first frame is created, since a frame
// may read them at creation.
constexpr uint32_t ENEMY = 40, OWN = 41, NAME_TEXT = 5000, TYPE_TEXT = 819;

GmAgentStatusServices StatusServices() {
  // Setting null hands back the table in use and the next call puts it back, so the fields not
  // replaced below keep their present functions.
  GmAgentStatusServices s = GmAgentStatusSetServices(nullptr);
  GmAgentStatusSetServices(&s);
  s.agentValid = [](uint32_t agent) { return agent == ENEMY || agent == OWN; };
  // The status dots stay hidden for a view type other than 219.
  s.viewType = [](uint32_t) { return 219u; };
  s.charKnown = [](uint32_t agent) { return agent == ENEMY || agent == OWN; };
  s.charFlags = [](uint32_t agent) { return agent == ENEMY ? 0x80u | 0x800u : 0u; };
  // In the status dots, state 1 picks combo image 0 and state 0 hides the dot.
  s.comboState = [](uint32_t agent) { return agent == ENEMY ? 1u : 0u; };
  s.teamColor = [](uint32_t) { return 8u; };
  s.energy = [](uint32_t, AvCharStat *out) { *out = {0.75f, 30, 0.011f, 1, 0}; };
  // The two agents differ, 0.375 against 0.8, so bars fed from the wrong agent would change the
  // picture.
  s.health = [](uint32_t agent, AvCharStat *out) {
    *out = agent == ENEMY ? AvCharStat{0.375f, 480, 0, 1, 0} : AvCharStat{0.8f, 520, 0, 1, 0};
  };
  s.manualTarget = [] { return ENEMY; };
  s.mapKind = [] { return 1u; };
  s.isObserving = [] { return false; };
  return s;
}

GmAgentSelectionServices SelectionServices() {
  GmAgentSelectionServices s = GmAgentSelectionSetServices(nullptr);
  GmAgentSelectionSetServices(&s);
  s.manualTarget = [] { return ENEMY; };
  s.target = [] { return ENEMY; };
  s.mapKind = [] { return 1u; };
  s.missionFlags = [] { return 0u; };
  s.agentValid = [](uint32_t) { return true; };
  s.viewType = [](uint32_t) { return 219u; };
  s.teamToken = [](uint32_t) { return 1u; };
  s.agentExists = [](uint32_t) { return true; };
  s.isNonTag = [](uint32_t) { return 0u; };
  s.charColor = [](uint32_t) { return 0xffc03020u; };
  return s;
}

GmAgentLabelServices LabelServices() {
  GmAgentLabelServices s = GmAgentLabelSetServices(nullptr);
  GmAgentLabelSetServices(&s);
  s.viewType = [](uint32_t) { return 219u; };
  s.level = [](uint32_t) { return 20u; };
  s.professions = [](uint32_t, uint32_t *p, uint32_t *q) { *p = *q = 0; };
  s.agentName = [](uint32_t) -> const char16_t * { return u"Grawl Shaman"; };
  return s;
}

// Static storage lets the mapData function, which captures nothing, return its address; a local of
// the test could not be reached from there.
ConstMissionClientData s_map;

GmLabelServices MapServices() {
  GmLabelServices s = GmLabelSetServices(nullptr);
  GmLabelSetServices(&s);
  s.missionId = [] { return 100u; };
  s.mapKind = [] { return 0u; };
  s.locationType = [](uint32_t) { return 0u; };
  s.mapData = [](uint32_t) -> const ConstMissionClientData * { return &s_map; };
  return s;
}

using GmAgentStatusRender = UiRenderTest;

TEST_F(GmAgentStatusRender, TargetFrameBarsAndMapNameRenderOnTheOpenGlDevice) {
  UiArtGenLoad(&m_files, "gmstatusgen", m_scratch.Native("status"));
  UiArtGenLoad(&m_files, "gmmissiongen", m_scratch.Native("bars"));  // the bars' fills
  UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
  StartArt("uiskingen", "skin");
  const GmAgentStatusServices status = StatusServices();
  const GmAgentSelectionServices selection = SelectionServices();
  const GmAgentLabelServices label = LabelServices();
  s_map.words[GM_LABEL_MISSION_WORD_NAME] = NAME_TEXT;
  const GmLabelServices map = MapServices();
  GmAgentStatusServices savedStatus = GmAgentStatusSetServices(&status);
  GmAgentSelectionServices savedSelection = GmAgentSelectionSetServices(&selection);
  GmAgentLabelServices savedLabel = GmAgentLabelSetServices(&label);
  GmLabelServices savedMap = GmLabelSetServices(&map);
  // Registered before StartGl, because GTEST_SKIP leaves the test early and the saved tables must
  // come back then too. The lambda holds its own copies of them.
  AtEnd([=] {
    GmAgentStatusSetServices(&savedStatus);
    GmAgentSelectionSetServices(&savedSelection);
    GmAgentLabelSetServices(&savedLabel);
    GmLabelSetServices(&savedMap);
  });
  const uint32_t lang = Texts().Language();
  Texts().Set(lang, AGENT_TEXT_EMPTY, u"");
  Texts().Set(lang, AGENT_TEXT_LEVEL, u"L%num1%");
  Texts().Set(lang, 8, u"%str1%");
  Texts().Set(lang, AGENT_STATUS_TEXT_NUMBER, u"%num1%");
  Texts().Set(lang, NAME_TEXT, u"Lion's Gate");
  Texts().Set(lang, TYPE_TEXT, u"Town");
  if (!StartGl(false))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  // As the game view places them: the target at the top, the own bars
  // above the skill bar, the map's name in the middle.
  uint32_t target = FrameCreate(0, 0, 111, GmAgentSelectionProc, nullptr, u"Target");
  // y grows upward, so the frame lies between 80 and 20 units below the top edge. On a screen 800
  // wide it starts at x 250.
  FrameSetRect(target, {(screen.x - 300) / 2, screen.y - 80}, {300, 60});
  uint32_t own = OWN;
  uint32_t health = FrameCreate(0, 0xa2000, 109, GmAgentStatusProc, &own, u"StatHealth");
  // The bars mirror each other round the middle with 16 units between them: on a screen 800 wide,
  // health covers 204 to 392 and energy 408 to 596.
  FrameSetRect(health, {screen.x / 2 - 196, 80}, {188, 22});
  uint32_t energy = FrameCreate(0, 0x92000, 108, GmAgentStatusProc, &own, u"StatEnergy");
  FrameSetRect(energy, {screen.x / 2 + 8, 80}, {188, 22});
  uint32_t view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 2, FrameDefProc, nullptr, nullptr);
  FrameSetMouseFlags(view, 0, ~0u);
  GmLabelShowMapName(view);
  // The title shows after 3 s, the subtitle a second later; both are in
  // full by 6.5 s.
  Steps(130, true, 50);
  // 130 steps of 50 ms make 6500 ms, just the time the label needs.
  ExpectPicture("yv/ui/game/target_frame.png");
  FrameDestroy(view);
  FrameDestroy(energy);
  FrameDestroy(health);
  FrameDestroy(target);
  GmLabelClearAll();
}

}  // namespace
