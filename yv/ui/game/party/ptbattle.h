// The battle guide ("PartyBattle"): in the outposts that offer party
// battles, the battles the party client reports, tournaments first; the
// leader picks one and enters it, typing a name first where the battle
// needs one and confirming first for a tournament. The last chosen type
// and the typed names outlive the window in the game context. UI thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "yv/party/cli/partycli.h"

enum : uint32_t {
  // Children of the window.
  PT_BATTLE_CHILD_ACTION = 0,
  PT_BATTLE_CHILD_CLOSE = 1,
  PT_BATTLE_CHILD_TOURNAMENT = 2,
  PT_BATTLE_CHILD_CONFIRM = 3,
  PT_BATTLE_CHILD_NAME = 4,
  PT_BATTLE_CHILD_LIST = 5,
  PT_BATTLE_CHILD_LABEL = 6,
  // Children of an entry.
  PT_BATTLE_ENTRY_CHILD_ICON = 0,
  PT_BATTLE_ENTRY_CHILD_SELECTION = 1,
  PT_BATTLE_ENTRY_CHILD_DESCRIPTION = 2,
  PT_BATTLE_ENTRY_CHILD_TITLE = 3,
  // The list tells the window a changed selection (7, a: battle id) and a
  // double click (6, a: 8); an entry tells its list a click (7) and a double
  // click (8) and takes its selected flag (71).
  PT_BATTLE_LIST_NOTIFY_ACTIVATE = 6,
  PT_BATTLE_LIST_NOTIFY_SELECT = 7,
  PT_BATTLE_ITEM_NOTIFY_SELECT = 7,
  PT_BATTLE_ITEM_NOTIFY_ACTIVATE = 8,
  PT_BATTLE_ITEM_MSG_SELECT = 71,         // param: the flag
  PT_BATTLE_LIST_MSG_GET_SELECTION = 70,  // extra: uint32_t * battle id, 0 none
  PT_BATTLE_LIST_MSG_SELECT = 72,         // param: battle id
  // The outposts of party battles, by mission type.
  PT_BATTLE_MISSION_A = 4,
  PT_BATTLE_MISSION_B = 15,
  // The game context's type when nothing was chosen.
  PT_BATTLE_TYPE_NONE = 11,
  // Asks the game view to open the tournament window on a tournament
  // {tournament id}, as the mission status's tournament button does. (0x10000107
  // is the upgrade exchange's answer, which opens the upgrade window.)
  PT_BATTLE_MSG_SHOW_TOURNAMENT = 0x10000187,
};

// What an entry shows for a battle type in an outpost of a mission type.
struct PtBattleRow {
  uint32_t title;
  uint32_t description;
  uint32_t icon;
};
// False (and a log line) for a type the outpost kind has no row for.
bool PtBattleRowFor(uint32_t missionType, uint32_t type, PtBattleRow *row);
// The list's order: tournaments first, type 4 last; an unknown type logs
// and sorts as 0.
uint32_t PtBattleSortCode(uint32_t type);

// What the guide shows of a tournament.
struct PtBattleTournament {
  uint32_t nameTextId;
  uint32_t ticketCount;
  uint32_t ticketType;
  uint32_t secondCount;
};

// ---- Seam ------------------------------------------------------------------
struct PtBattleServices {
  uint32_t (*missionType)();                        // the current mission record
  PartyCliBattle *(*findBattle)(uint32_t *position);  // PartyCliFindPartyBattle
  PartyCliBattle *(*getBattle)(uint32_t id);          // PartyCliGetPartyBattle
  void (*enter)(uint32_t id, const char16_t *name);   // PartyCliJoinBattle
  void (*deactivate)();                               // PartyCliQueueCancel
  bool (*tournament)(uint32_t id, PtBattleTournament *out);  // MissionCliGetTournament
  uint32_t (*ticketName)(uint32_t ticketType);        // ConstTournamentGetTicketName
  void (*log)(int32_t severity, const char *text);
};
// Kept by pointer; null puts the defaults back. Returns the table before.
const PtBattleServices *PtBattleSetServices(const PtBattleServices *services);
const PtBattleServices *PtBattleDefaultServices();
const PtBattleServices &PtBattleSvc();

int32_t PtBattleGuideProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtBattleListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// An entry; its child code is the battle id (create param: the id).
int32_t PtBattleEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
