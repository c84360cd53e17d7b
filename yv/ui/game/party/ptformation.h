// The outpost's party panel: the own party with an invite line, the
// leader's start button (enter the mission, queue for battle, ask for a
// mission list), remove and leave, the party-search button and the panel
// of received invitations. It is the party window's body in outposts.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Children of the formation panel.
  PT_FORM_CHILD_START = 0,
  PT_FORM_CHILD_REMOVE = 1,
  PT_FORM_CHILD_LEAVE = 2,
  PT_FORM_CHILD_SEARCH = 4,
  PT_FORM_CHILD_DIVIDER = 6,
  PT_FORM_CHILD_MODE = 7,
  PT_FORM_CHILD_INVITE = 8,
  PT_FORM_CHILD_JOIN = 9,
  PT_FORM_CHILD_BOX_FAILED = 10,
  PT_FORM_CHILD_BOX_SMALL = 11,
  // Children of the invite panel.
  PT_INVITE_CHILD_VIEW = 0,
  PT_INVITE_CHILD_BUTTON = 1,
  PT_INVITE_CHILD_EDIT = 2,
  // Messages: 72 enters a mission ({mission, argument}), 73 sets or clears
  // "waiting for the mission list" (param: flag).
  PT_FORM_MSG_ENTER = 72,
  PT_FORM_MSG_WAITING = 73,
  // Someone asks the outpost's party to join a battle: {battle key}.
  PT_UI_MSG_JOIN_BATTLE = 0x100001a2,
  // The party became active (1) or joined a battle (0): the game view opens
  // the battle dialog for a leader.
  PT_UI_MSG_BATTLE_DIALOG = 0x100001a3,
  PT_INVITE_NAME_CHARS = 20,
  PT_INVITE_REPEAT_MS = 1000,
  PT_MISSIONS = 877,
};

int32_t PtFormationProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtInvitePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------
// The party client's requests and what the panels read; a null member keeps
// the default.
struct PtFormationServices {
  uint32_t (*now)();                           // TimeGetMs
  uint32_t (*formationValue)();                // CharCliGetPartyFormationValue
  uint32_t (*target)();                        // AvGetTarget
  const char16_t *(*agentName)(uint32_t agent);     // CharCliAgentGetName
  const char16_t *(*playerName)(uint32_t player);   // CharCliPlayerGetDisplayName
  uint32_t (*playerAgent)(uint32_t player);    // CharCliPlayerGetAgent
  bool (*isLeader)();
  bool (*isLocked)();
  bool (*isActive)();                          // PartyCliIsPartyActive
  bool (*isEntering)();                        // an entry is under way
  void (*activate)();                          // queue for battle
  void (*deactivate)();
  void (*enterMission)(uint32_t argument);
  void (*enterMissionAt)(uint32_t mission, uint32_t argument);
  void (*cancelEntry)();
  void (*requestMissionList)();
  void (*joinBattle)(uint32_t key);
  void (*inviteByName)(const char16_t *name);
  void (*inviteAgent)(uint32_t agent);
  void (*invitePlayer)(uint32_t player);
};
const PtFormationServices *PtFormationSetServices(const PtFormationServices *services);
// The real entries, which null restores (start-up installs them).
const PtFormationServices *PtFormationDefaultServices();
