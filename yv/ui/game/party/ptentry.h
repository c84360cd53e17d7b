// The entries of the party roster and the minion window: a player (with
// his heroes), a hero, a henchman, a team agent (pets and other minions)
// and a party (one invitation). Each shows its member on an agent status
// control, asks its list for the selection on a click (ENTRY_NOTIFY_SELECT
// with a PartySelection) and highlights itself when the roster sends the
// selection back (ENTRY_MSG_SELECTION). UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  PT_HEROES_PER_PLAYER = 7,
  PT_HERO_NONE = 38,
  // Children of a player entry; a hero entry is 4 + its agent id.
  PT_PLAYER_CHILD_NAME = 0,
  PT_PLAYER_CHILD_READY = 1,
  PT_PLAYER_CHILD_ASSIST = 2,
  PT_PLAYER_CHILD_ADD_HERO = 3,
  PT_PLAYER_CHILD_HERO_FIRST = 4,
  PT_ENTRY_CHILD_COMMANDER = 1,
  // Children of a party entry.
  PT_PARTY_CHILD_NAME = 0,
  PT_PARTY_CHILD_SELECTION = 1,
  PT_PARTY_CHILD_COUNT = 2,
  PT_HERO_MSG_SLOT = 72,  // param: the slot index
};

// Create param of the player, hero, henchman and team-agent entries: the
// UI message record of the party client ({party index, entry pointer}).
int32_t PtPlayerEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtHeroEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtHenchmanEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtTeamAgentEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The local player's list of heroes to add, under his own entry in an
// outpost; no create param.
int32_t PtAddHeroListProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Create param: the party id.
int32_t PtPartyEntryProc(const FrameMsgHdr *hdr, void *param, void *extra);
