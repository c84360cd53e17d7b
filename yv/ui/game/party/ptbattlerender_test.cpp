// The battle guide with five battles (a tournament, a registration, a
// plain battle, a named one selected, and a battle against a named team),
// drawn by the OpenGL device and compared with the picture kept beside
// this file.
#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frcontent.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/ptbattle.h"

namespace {

// Fills the view with one opaque colour, so the picture has a known ground behind the guide. It
// draws when bit 0, the bottom layer, is dirty, and passes every message on to the default
// handling.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// Kept at file level because the service lambdas capture nothing.
std::vector<PartyCliBattle> s_battles;

using PtBattleRender = UiRenderTest;

// Sets up battles, services and texts of its own, so the picture depends on no game data, then
// draws the guide once and compares.
TEST_F(PtBattleRender, FiveBattles) {
  UiArtGenLoad(&m_files, "battleguidegen", m_scratch.Native("battles"));
  StartArt("uiskingen", "skin");
  s_battles.assign(6, PartyCliBattle{});
  // Indexed by battle id, so the leading 0 is filler: battle 1 is of type 4, battle 2 of type 3
  // and battle 5 of type 2.
  const uint32_t TYPES[] = {0, 4, 3, 6, 7, 2};
  for (uint32_t id = 1; id <= 5; ++id) {
    PartyCliBattle &b = s_battles[id];
    b.index = id;
    b.kind = TYPES[id];
    // Every battle gets an id here, 41 to 45. The tournament of type 6 is battle 3 with 43, and
    // the registration of type 7 is battle 4 with 44.
    b.tournamentId = 40 + id;
    b.value1 = 3;
    const char16_t *name = u"Iron Wolves";
    // The copy stops before the terminator, which the zeroed record supplies.
    for (uint32_t i = 0; name[i]; ++i)
      b.name[i] = name[i];
  }
  PtBattleServices svc = {};
  svc.missionType = [] { return (uint32_t)PT_BATTLE_MISSION_B; };
  svc.findBattle = [](uint32_t *position) -> PartyCliBattle * {
    while (*position < s_battles.size()) {
      PartyCliBattle *b = &s_battles[(*position)++];
      if (b->index)
        return b;
    }
    return nullptr;
  };
  svc.getBattle = [](uint32_t id) -> PartyCliBattle * {
    return id < s_battles.size() && s_battles[id].index ? &s_battles[id] : nullptr;
  };
  svc.enter = [](uint32_t, const char16_t *) {};
  svc.deactivate = [] {};
  // Text 900 goes to the registration with id 44 and 901 to the tournament with id 43, so the two
  // entries show different cups.
  svc.tournament = [](uint32_t id, PtBattleTournament *out) {
    *out = {id == 44 ? 900u : 901u, 2, 3, 8};
    return true;
  };
  svc.ticketName = [](uint32_t) { return 902u; };
  svc.log = [](int32_t, const char *) {};
  const PtBattleServices *saved = PtBattleSetServices(&svc);
  GmContextCreate();
  // The guide restores the stored type when it opens, so battle 2 comes up selected without a
  // click.
  GmContextGet()->partyBattleType = 3;
  // Registered before the OpenGL check below, so that a skipped test also destroys the context and
  // puts the old services back.
  AtEnd([=] {
    GmContextDestroy();
    PtBattleSetServices(saved);
  });
  const uint32_t lang = Texts().Language();
  // The %str1% and %num1% marks are filled in by the guide, so the picture also checks which
  // values go into which text.
  for (auto [id, text] :
       {std::pair{24u, u"Close"}, {63141u, u"Tournament"}, {59780u, u"Enter"},
        {59871u, u"Enter Battle"}, {63140u, u"Enter Battle"}, {59783u, u"Join"},
        {59784u, u"Register"}, {3u, u""}, {59814u, u"Team name:"},
        {61771u, u"Party Battles"}, {59787u, u"Random Arena"},
        {59788u, u"Fight a random party of the same size."}, {59809u, u"Team Battle"},
        {59810u, u"Fight under a name of your own choosing."},
        {59811u, u"Challenge %str1%"}, {59812u, u"Meet %str1% on the field."},
        {59874u, u"Ladder: %str1%"}, {59875u, u"%str1% has won %num1% times."},
        {59801u, u"%str1%"}, {59802u, u"Costs %num1% %str1%, %num2% rounds."},
        {59803u, u"Register: %str1%"}, {59804u, u"Sign up for the coming tournament."},
        {900u, u"Winter Cup"}, {901u, u"Spring Cup"}, {902u, u"tickets"}})
    Texts().Set(lang, id, text);
  if (!StartGl(true, 480, 400))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 89, PtBattleGuideProc, nullptr, nullptr);
  ASSERT_TRUE(window);
  // The game view's dialog table gives its windows the skinned dialog.
  FrameAddClass(window, UiCtlDlgProc, 0);
  // The second pair is a size: on a screen of 480 by 400 the guide is 440 by 360 and leaves 20
  // units free on each side.
  FrameSetRect(window, {20, 20}, {440, screen.y - 40});
  Steps(60, true, 20);
  ExpectPicture("yv/ui/game/party/battle_guide.png");
  // The guide is a child of the backdrop and goes with it, while the context that it stores its
  // choice in still exists.
  FrameDestroy(view);
}

}  // namespace
