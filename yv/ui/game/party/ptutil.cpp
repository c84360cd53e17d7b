// Helpers shared by the party windows.
#include "yv/ui/game/party/ptutil.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/const.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/net/cli/gcapi.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/gmstatus.h"

// PtUtilIsPartyChangeMsg and PtUtilRegisterPartyChangeMsgs both walk this array, so a window that
// uses the pair is registered for exactly the messages it will recognise. A new message needs its
// entry here and a larger PT_PARTY_CHANGE_MSG_COUNT.
const uint32_t PARTY_CHANGE_MSGS[PT_PARTY_CHANGE_MSG_COUNT] = {
    UI_MSG_PARTY_HENCHMAN_ADDED, UI_MSG_PARTY_HENCHMAN_REMOVED, UI_MSG_PARTY_HENCHMEN_CLEARED,
    UI_MSG_PARTY_HERO_ADDED,     UI_MSG_PARTY_HERO_REMOVED,     UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_EXTRA_SIZE,
};

namespace {

enum : uint32_t {
  // Mission types with a start button: 0, 1, 4 to 9, 11, 12 and 15.
  START_BUTTON_TYPES = 0x9bf3,
  MISSION_FLAG_NO_PARTY = 0x80000,
  MISSION_FLAG_NO_START = 0x1000000,
  CLASS_FLAG_HENCHMAN = 0x10,
  TEXT_TEAM_RANK = 2655,
  STATUS_STYLE = 0x468000,
  ENTRY_STYLE_NO_DOTS = 0x1000,
  ENTRY_STYLE_TEAM_COLOR = 0x2000,
  ENTRY_STYLE_DIMMED = 0x4000,
};

// Indexed by display position and holding the category, while CATEGORY_TEXT below is indexed by
// the category itself. Position 2, for example, holds category 0, whose text is CATEGORY_TEXT[0],
// 57782.
const uint32_t CATEGORY_ORDER[PT_SEARCH_CATEGORIES] = {1, 2, 0, 4, 3};
const uint32_t CATEGORY_TEXT[PT_SEARCH_CATEGORIES] = {57782, 57784, 57785, 57786, 57833};

// Gives 0 without a mission, without client data and for a word past the record, so callers cannot
// tell those cases from a stored 0.
uint32_t DefaultMissionWord(uint32_t word) {
  uint32_t mission = MissionCliGetMissionId();
  const ConstMissionClientData *data = mission ? ConstMissionGetClientData(mission) : nullptr;
  return data && word < sizeof(data->words) / sizeof(data->words[0]) ? data->words[word] : 0;
}

// An agent without a display reads as flags 0, which PtUtilCanInvite takes as not being a
// henchman.
uint32_t DefaultAgentClassFlags(uint32_t agent) {
  return CharCliAgentHasDisplay(agent) ? CharCliAgentGetFlags(agent) : 0;
}

// Every member must be set here, since PtUtilSetServices fills the gaps of other tables from this
// one.
const PtUtilServices DEFAULT_SERVICES = {
    .mapKind = MissionCliGetMap,
    .missionWord = DefaultMissionWord,
    .territory = GcGetTerritory,
    .isObserver = MissionCliIsObserver,
    .playerId = MissionCliGetPlayerId,
    .playerName = CharCliPlayerGetDisplayName,
    .teamName = MissionCliGetTeamName,
    .teamColor = MissionCliGetTeamColor,
    .teamRank = MissionCliGetTeamRank,
    .agentPlayerId = AvGetCharPlayerId,
    .agentClassFlags = DefaultAgentClassFlags,
    .log = [](const char *text) { LogMsgA(2, "party: %s", text); },
};
// The merged copy the helpers call through; s_given below remembers the table as the caller passed
// it, so that it can be handed back and installed again.
PtUtilServices s_svc = DEFAULT_SERVICES;
const PtUtilServices *s_given = &DEFAULT_SERVICES;

// The party client names parties by id; index 0 is the own one.
uint32_t PartyIdOf(uint32_t party) {
  return party ? party : PartyCliGetPlayerPartyId();
}

}  // namespace

// Copies the caller's table, so later edits to it take effect only when it is installed again. The
// pointer is kept to be returned by the next call, so the table must outlive its use by whoever
// restores it.
const PtUtilServices *PtUtilSetServices(const PtUtilServices *services) {
  const PtUtilServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  s_svc = *s_given;
  // Fill what the caller left out.
  auto *out = (void **)&s_svc;
  // Both tables are walked as arrays of pointers. That holds only while each member of
  // PtUtilServices is a function pointer the size of void *; a member of another kind would break
  // the fill.
  auto *def = (void *const *)&DEFAULT_SERVICES;
  for (size_t i = 0; i < sizeof(s_svc) / sizeof(void *); ++i)
    if (!out[i])
      out[i] = def[i];
  return previous;
}

const PtUtilServices *PtUtilDefaultServices() {
  return &DEFAULT_SERVICES;
}

const PtUtilServices &PtUtilSvc() {
  return s_svc;
}

// ---- Members ---------------------------------------------------------------

uint32_t PtUtilGetMemberCountNoHenchmen(uint32_t party) {
  return PartyCliGetPlayerCount(party) + PartyCliGetHeroCount(party) + PartyCliGetExtraSize(party);
}

uint32_t PtUtilGetMemberCount(uint32_t party) {
  return PtUtilGetMemberCountNoHenchmen(party) + PartyCliGetHenchmanCount(party);
}

const char16_t *PtUtilGetLeaderName(uint32_t party) {
  // The leader is the player at index 0 of the party's player list.
  const PartyCliPlayer *leader = PartyCliGetPlayer(party, 0);
  if (!leader) {
    // The server may list a party before its players; show it without a name.
    s_svc.log("a party without a leader");
    return nullptr;
  }
  return s_svc.playerName(leader->playerId);
}

// Index 0 is turned into the own party's id first, because the team services are asked by id. A
// team of rank 0, or with a null or empty name, gets the name back as it is.
const char16_t *PtUtilGetTeamTitle(uint32_t party) {
  uint32_t team = PartyIdOf(party);
  const char16_t *name = s_svc.teamName(team);
  uint32_t rank = s_svc.teamRank(team);
  if (!rank || !name || !*name)
    return name;
  return TextEncodeIdArgs(TEXT_TEAM_RANK, TEXT_PARAM_NUM_FIRST, rank, TEXT_PARAM_CODED_FIRST, name,
                          0u);
}

// ---- The current map -------------------------------------------------------

bool PtUtilCanFormParty() {
  return (s_svc.missionWord(PT_MISSION_WORD_FLAGS) & MISSION_FLAG_NO_PARTY) == 0;
}

bool PtUtilHasStartButton() {
  uint32_t type = s_svc.missionWord(PT_MISSION_WORD_TYPE);
  // The range test must come first, as shifting a 32-bit value by 32 or more is undefined. Type 12
  // gives 0x9bf3 >> 12 = 9, whose low bit is set, so it has a button; type 10 gives 38, so it has
  // none.
  return type < 32 && (START_BUTTON_TYPES >> type & 1) &&
         (s_svc.missionWord(PT_MISSION_WORD_FLAGS) & MISSION_FLAG_NO_START) == 0;
}

bool PtUtilIsBattleOutpost() {
  uint32_t type = s_svc.missionWord(PT_MISSION_WORD_TYPE);
  return (type == 4 || type == 15) && s_svc.mapKind() == PT_MAP_OUTPOST;
}

bool PtUtilIsTerritoryTwo() {
  return s_svc.territory() == 2;
}

uint32_t PtUtilGetMaxPartySize() {
  return s_svc.missionWord(PT_MISSION_WORD_MAX_PARTY);
}

// An agent with a player id is judged as a player alone: neither in the own party nor already
// invited. *playerId is written only when a player may be invited, so a caller that must tell a
// henchman from a player has to clear it beforehand.
bool PtUtilCanInvite(uint32_t agentId, uint32_t *playerId) {
  if (uint32_t player = s_svc.agentPlayerId(agentId)) {
    if (PartyCliFindPlayer(0, player, nullptr) || PartyCliIsPlayerInvited(player))
      return false;
    if (playerId)
      *playerId = player;
    return true;
  }
  return (s_svc.agentClassFlags(agentId) & CLASS_FLAG_HENCHMAN) &&
         !PartyCliFindHenchman(0, agentId, nullptr);
}

// Translates the style bits of the entry frame into those of the status control, each
// independently of the others, on top of a fixed base.
uint32_t PtUtilGetStatusStyle(uint32_t entryFrame) {
  uint32_t style = STATUS_STYLE;
  if (FrameTestStyles(entryFrame, ENTRY_STYLE_NO_DOTS))
    style |= AGENT_STATUS_STYLE_NO_DOTS;
  if (FrameTestStyles(entryFrame, ENTRY_STYLE_TEAM_COLOR))
    style |= AGENT_STATUS_STYLE_TEAM_COLOR;
  if (FrameTestStyles(entryFrame, ENTRY_STYLE_DIMMED))
    style |= AGENT_STATUS_STYLE_DIMMED;
  return style;
}

// ---- Search categories -----------------------------------------------------

uint32_t PtUtilGetCategoryAt(uint32_t position) {
  return position < PT_SEARCH_CATEGORIES ? CATEGORY_ORDER[position] : PT_SEARCH_CATEGORY_NONE;
}

int32_t PtUtilGetCategoryPosition(uint32_t category) {
  for (uint32_t position = 0;; ++position) {
    uint32_t at = PtUtilGetCategoryAt(position);
    // Ends the loop at position 5, and must precede the comparison below so that asking for
    // PT_SEARCH_CATEGORY_NONE itself gives -1.
    if (at == PT_SEARCH_CATEGORY_NONE)
      return -1;
    if (at == category)
      return (int32_t)position;
  }
}

uint32_t PtUtilGetCategoryText(uint32_t category) {
  return category < PT_SEARCH_CATEGORIES ? CATEGORY_TEXT[category] : PT_TEXT_NONE;
}

// ---- Hero ids and messages -------------------------------------------------

uint32_t PtUtilPackHeroId(uint32_t playerId, uint32_t heroAgentId) {
  // Each half has 16 bits, and 0xFFFF is refused in both. Player 2 with hero agent 5 packs to
  // 0x00020005.
  ASSERT(playerId < 0xFFFF);
  ASSERT(heroAgentId < 0xFFFF);
  return playerId << 16 | heroAgentId;
}

// Either output may be null when only the other half is wanted.
void PtUtilUnpackHeroId(uint32_t packed, uint32_t *playerId, uint32_t *heroAgentId) {
  if (playerId)
    *playerId = packed >> 16;
  if (heroAgentId)
    *heroAgentId = packed & 0xFFFF;
}

bool PtUtilIsPartyChangeMsg(uint32_t msgId) {
  for (uint32_t id : PARTY_CHANGE_MSGS)
    if (id == msgId)
      return true;
  return false;
}

void PtUtilRegisterPartyChangeMsgs(uint32_t frame) {
  for (uint32_t id : PARTY_CHANGE_MSGS)
    FrameRegisterMessage(frame, id);
}
