// The party roster: the players of one party (each with his heroes), its
// henchmen, pets and other team agents, and in outposts the invitations
// the own party received or sent. It keeps one selection for the whole
// roster, tells its parent about it, and follows the party client's UI
// messages. The entries that fill its lists are in ptentry.h. UI thread.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // Member types, the index of the roster's counts.
  MEMBER_TYPE_HENCHMAN = 2,
  MEMBER_TYPE_HERO = 3,
  MEMBER_TYPE_INVITE_IN = 4,
  MEMBER_TYPE_INVITE_OUT = 5,
  MEMBER_TYPE_PLAYER = 9,
  MEMBER_TYPES = 10,
  // Roster styles (frame style bits).
  ROSTER_STYLE_MONSTER_CLASS = 0x1000,  // only team agents of class flag 0x400
  ROSTER_STYLE_FADED_TITLE = 0x4000,
  ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000,
  ROSTER_STYLE_TEAM_TITLE = 0x10000,
  // Children.
  ROSTER_CHILD_PLAYERS = 0,
  ROSTER_CHILD_HENCHMEN = 1,
  ROSTER_CHILD_INVITES_IN = 2,
  ROSTER_CHILD_PETS = 3,
  ROSTER_CHILD_AGENTS = 4,
  ROSTER_CHILD_INVITES_OUT = 5,
  ROSTER_CHILD_AGENTS_HEADER = 7,
  ROSTER_CHILD_PETS_HEADER = 8,
  ROSTER_CHILD_TITLE = 9,
  // Messages: 70 copies the selection out (PartySelection *), 71 reads and
  // clears the changed flag (u32 *). Entries take 70 as well.
  ROSTER_MSG_GET_SELECTION = 70,
  ROSTER_MSG_CHANGED = 71,
  ENTRY_MSG_SELECTION = 70,
  // Notifications to the parent: 6 empty (a: 0) or not (a: 1), 7 the
  // selection changed (a: PartySelection *). Entries notify their list 7
  // to ask for a selection, and a team agent 6 when its pet state changed.
  ROSTER_NOTIFY_COUNT = 6,
  ROSTER_NOTIFY_SELECTION = 7,
  ENTRY_NOTIFY_PET = 6,
  ENTRY_NOTIFY_SELECT = 7,
  ROSTER_TEXT_AGENTS = 56559,
  ROSTER_TEXT_PETS = 51862,
};

struct PartySelection {
  uint32_t memberType;
  uint32_t selected;  // 0 or 1
  uint32_t id;        // agent id, packed hero id, party id or player id
};

// Create param: pointer to the party index (0: the own party).
int32_t PtRosterProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------
// What the roster asks the character client about team agents.
struct PtRosterServices {
  bool (*isPet)(uint32_t agent);               // CharCliPetGet
  uint32_t (*minionFlags)(uint32_t agent);     // CharCliMinionGetClassData's flags
  // A pet's commander number: the active heroes' count plus its place
  // among the pets from 1; 0 for an agent that is no pet.
  uint32_t (*petNumber)(uint32_t agent);
};
const PtRosterServices *PtRosterSetServices(const PtRosterServices *services);
// The real entries, which null restores (start-up installs them).
const PtRosterServices *PtRosterDefaultServices();
const PtRosterServices &PtRosterSvc();
