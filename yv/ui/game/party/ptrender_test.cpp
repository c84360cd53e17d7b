// The party window in an outpost: three players, the first with two
// heroes, a henchman and a sent invitation to a party of two, drawn by the
// OpenGL device and compared with the picture kept beside this file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/rtl/prop.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avchar.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmstatus.h"
#include "yv/ui/game/party/ptframe.h"
#include "yv/ui/game/party/ptroster.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Players 1 to 3 play agents 101 to 103; player 1 owns heroes 201 and 202.
const std::map<uint32_t, const char16_t *> NAMES = {
    {101, u"Mira Fen"},    {102, u"Osk Vale"},   {103, u"Tavi Ren"},  {201, u"Koss"},
    {202, u"Dunham"},      {301, u"Aidan"},      {104, u"Tessa Lark"}};

// Looks the agent up in NAMES and gives null for one that is not there; Known turns that null into
// "no such agent".
const char16_t *Name(uint32_t agent) {
  auto it = NAMES.find(agent);
  return it == NAMES.end() ? nullptr : it->second;
}

// Serves as both agentValid and charKnown, so an entry in NAMES is all an agent needs to count as
// present.
bool Known(uint32_t agent) {
  return Name(agent) != nullptr;
}

// Fills the view with one opaque colour, so the picture does not depend on what was behind the
// window. The message id is tested first because param is a FrameDrawRec only for the draw
// message.
int32_t BackdropProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW && (((const FrameDrawRec *)param)->dirtyLayers & 1)) {
    auto *rec = (const FrameDrawRec *)param;
    FrameContentAddRect(hdr->frameId, rec->frameRect, 0xff283038, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// Makes a party with the given players and files it in the client's table under its id, where the
// id is the index. The table keeps the pointer; the test itself does not delete the party.
PartyCliParty *NewParty(PartyCliState *s, uint32_t id, std::initializer_list<uint32_t> players) {
  auto *p = new PartyCliParty();
  p->partyId = id;
  for (uint32_t player : players) {
    PartyCliPlayer rec = {player, 0, PARTY_PLAYER_FLAG_01};
    p->players.Append(&rec, 1);
  }
  // Grows the table to reach the id and clears the new slots, so that unused ids read as null. On
  // an empty table, party 7 makes 8 slots; party 9 then makes 10 and clears slots 8 and 9.
  if (s->parties.Count() <= id) {
    uint32_t old = s->parties.Count();
    s->parties.SetCount(id + 1);
    for (uint32_t i = old; i <= id; ++i)
      s->parties[i] = nullptr;
  }
  s->parties[id] = p;
  return p;
}

using PtRender = UiRenderTest;

// Replaces the services that the window's controls ask for names, health and map kind, fills the
// party client's state by hand, and only then creates the window, since the window reads that
// state as it is built. The invitation comes last, as a message.
TEST_F(PtRender, PartyWindowWithPlayersHeroesHenchmanAndInvitation) {
  UiArtGenLoad(&m_files, "gmstatusgen", m_scratch.Native("status"));
  UiArtGenLoad(&m_files, "gmmissiongen", m_scratch.Native("bars"));
  UiArtGenLoad(&m_files, "gmdollgen", m_scratch.Native("doll"));
  UiArtGenLoad(&m_files, "partygen", m_scratch.Native("party"));
  UiArtGenLoad(&m_files, "gmctlcardgen", m_scratch.Native("card"));
  StartArt("uiskingen", "skin");
  // The returned set is the base for the fakes, and the copy taken before any field is altered is
  // what AtEnd puts back.
  GmAgentStatusServices status = GmAgentStatusSetServices(nullptr);
  GmAgentStatusServices savedStatus = status;
  status.agentValid = Known;
  status.viewType = [](uint32_t) { return 219u; };
  status.charKnown = Known;
  status.charFlags = [](uint32_t) { return 0u; };
  status.comboState = [](uint32_t) { return 0u; };
  status.teamColor = [](uint32_t) { return 0u; };
  status.energy = [](uint32_t, AvCharStat *out) { *out = {0.6f, 25, 0, 1, 0}; };
  // Agent 102 differs from the others, so a row that shows another agent's health is visible in
  // the picture.
  status.health = [](uint32_t agent, AvCharStat *out) {
    *out = {agent == 102 ? 0.4f : 0.9f, 480, 0, 1, 0};
  };
  status.manualTarget = [] { return 0u; };
  status.mapKind = [] { return 0u; };
  status.isObserving = [] { return false; };
  status.playerAgent = [](uint32_t player) { return player == 4 ? 104u : 100 + player; };
  status.controlledAgent = [] { return 101u; };
  // Must be the id under which the own party is filed below.
  status.partyId = [] { return 7u; };
  status.inParty = [](uint32_t, uint32_t) { return true; };
  status.playerReady = [](uint32_t, uint32_t player) { return player == 2; };
  status.calloutHeld = [] { return false; };
  status.callTarget = [](uint32_t, uint32_t) {};
  GmAgentStatusSetServices(&status);
  GmAgentDollServices doll = GmAgentDollSetServices(nullptr);
  GmAgentDollServices savedDoll = doll;
  doll.agentName = Name;
  doll.controlledAgent = [] { return 101u; };
  doll.agentComposite = [](uint32_t) -> HComposite { return nullptr; };
  doll.activeHero = [](uint32_t) -> const CharCliHero * { return nullptr; };
  doll.isPet = [](uint32_t) { return false; };
  doll.mapKind = [] { return 0u; };
  doll.playerAgent = [](uint32_t player) { return player == 4 ? 104u : 100 + player; };
  GmAgentDollSetServices(&doll);
  PtUtilServices util = {};
  util.mapKind = [] { return (uint32_t)PT_MAP_OUTPOST; };
  // Eight is the largest party size; any other mission word reads as 0.
  util.missionWord = [](uint32_t word) { return word == PT_MISSION_WORD_MAX_PARTY ? 8u : 0u; };
  util.isObserver = [] { return false; };
  // Player 1 has to match the controlled agent 101 given to the other two service sets.
  util.playerId = [] { return 1u; };
  // Display names come coded.
  util.playerName = [](uint32_t player) {
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, Name(player == 4 ? 104 : 100 + player),
                            0u);
  };
  const PtUtilServices *savedUtil = PtUtilSetServices(&util);
  // The saved sets are captured by copy, so the restore does not lean on this function's locals.
  AtEnd([=] {
    GmAgentStatusSetServices(&savedStatus);
    GmAgentDollSetServices(&savedDoll);
    PtUtilSetServices(savedUtil);
  });
  const uint32_t lang = Texts().Language();
  Texts().Set(lang, PT_TEXT_TITLE, u"Party");
  Texts().Set(lang, 1221, u"(%num1%)");
  Texts().Set(lang, PT_TEXT_NONE, u"");
  Texts().Set(lang, ROSTER_TEXT_PETS, u"Pets");
  Texts().Set(lang, ROSTER_TEXT_AGENTS, u"Allies");
  Texts().Set(lang, AGENT_STATUS_TEXT_NUMBER, u"%num1%");
  // Text 8 yields its first string argument unchanged, so the name that playerName encodes for
  // player 1 reads "Mira Fen".
  Texts().Set(lang, 8, u"%str1%");
  // The services' restore is registered already, so a skip here still puts them back.
  if (!StartGl(true, 480, 360))
    GTEST_SKIP() << "EGL cannot make an OpenGL 3.3 core context here";

  // The party client as the server left it: the own party 7 and party 9,
  // which the own party invited.
  auto *context = (PartyCliContext *)PropContextGetSlot(PROP_SLOT_PARTY);
  // A context made here is also taken out of its slot and destroyed at the end; one that was there
  // before is only cleared.
  if (!context) {
    context = (PartyCliContext *)PartyCliContextCreate();
    PropContextSetSlot(PROP_SLOT_PARTY, context);
    AtEnd([context] {
      PropContextSetSlot(PROP_SLOT_PARTY, nullptr);
      PartyCliContextDestroy(context);
    });
  } else {
    AtEnd([] { PartyCliClear(); });
  }
  PartyCliState *s = &context->party;
  PartyCliParty *own = NewParty(s, 7, {1, 2, 3});
  s->partyClient = own;
  // Player 2 has called a target: his assist button shows.
  own->players[1].mark = 103;
  // Both heroes name player 1 as their owner; their agents are 201 and 202.
  for (uint32_t i = 0; i < 2; ++i) {
    PartyCliHero hero = {201 + i, 1, 20 + i, {0, 0}, 0};
    own->heroes.Append(&hero, 1);
  }
  PartyCliHenchman henchman = {301, u"Aidan", 0, 0};
  own->henchmen.Append(&henchman, 1);
  NewParty(s, 9, {4, 5});

  FramePoint screen;
  FrameGetScreenSize(&screen);
  uint32_t view = FrameCreate(0, 0, 30, BackdropProc, nullptr, nullptr);
  FrameSetRect(view, {0, 0}, screen);
  uint32_t window = FrameCreate(view, FRAME_STYLE_POPUP, 89, PtFrameProc, nullptr, u"Party");
  ASSERT_TRUE(window);
  // The window keeps 40 clear above and below: on a screen 360 high it is 360 - 80 = 280 high.
  FrameSetRect(window, {40, 40}, {420, screen.y - 80});
  // The invitation arrives as the party client tells it.
  MsgFieldValue sent[1] = {9};
  // The window must exist by now: the invitation is not entered in the party client's state, so
  // this message is the only way the window learns of it.
  FrameBroadcastMessage(UI_MSG_PARTY_INVITE_SENT, sent, nullptr);
  Steps(60, true, 20);
  ExpectPicture("yv/ui/game/party/party_window.png");
  FrameDestroy(view);
}

}  // namespace
