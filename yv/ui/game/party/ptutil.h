// Small helpers every party window shares: member counts, the leader's
// name, a team's title, the packed hero id, the party-change message set
// and the display order of the party-search categories. They read the
// current map and the party client and change nothing. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  // The messages of the party client after which a party's member list
  // differs (PARTY_CHANGE_MSGS).
  PT_PARTY_CHANGE_MSG_COUNT = 8,
  // Search categories shown, and the value past the last ("none").
  PT_SEARCH_CATEGORIES = 5,
  PT_SEARCH_CATEGORY_NONE = 5,
  // The text of a category the table has none for.
  PT_TEXT_NONE = 100298,
  // Words of the current mission record the party windows read.
  PT_MISSION_WORD_TYPE = 3,
  PT_MISSION_WORD_FLAGS = 4,
  PT_MISSION_WORD_MIN_PARTY = 6,
  PT_MISSION_WORD_MAX_PARTY = 7,
  PT_MISSION_WORD_MAX_PLAYERS = 9,
  PT_MISSION_WORD_NAME = 29,
  // Map kinds.
  PT_MAP_OUTPOST = 0,
  PT_MAP_EXPLORABLE = 1,
};

extern const uint32_t PARTY_CHANGE_MSGS[PT_PARTY_CHANGE_MSG_COUNT];

// ---- Members ---------------------------------------------------------------
// Party index 0 is the own party, any other the party of that id.
uint32_t PtUtilGetMemberCount(uint32_t party);            // with henchmen and extras
uint32_t PtUtilGetMemberCountNoHenchmen(uint32_t party);
// The display name of the party's first player; null (and a log line) for a
// party the server sent without one.
const char16_t *PtUtilGetLeaderName(uint32_t party);
// The team name, with the rank in front when the team has one. Scratch text.
const char16_t *PtUtilGetTeamTitle(uint32_t party);

// ---- The current map -------------------------------------------------------
bool PtUtilCanFormParty();
bool PtUtilHasStartButton();
bool PtUtilIsBattleOutpost();
bool PtUtilIsTerritoryTwo();
uint32_t PtUtilGetMaxPartySize();
// May the own party invite this agent? A player's id goes to *playerId.
bool PtUtilCanInvite(uint32_t agentId, uint32_t *playerId);

// The style of the agent status control that shows an entry's name.
uint32_t PtUtilGetStatusStyle(uint32_t entryFrame);

// ---- Search categories -----------------------------------------------------
uint32_t PtUtilGetCategoryAt(uint32_t position);     // PT_SEARCH_CATEGORY_NONE past 4
int32_t PtUtilGetCategoryPosition(uint32_t category);  // -1 when not shown
uint32_t PtUtilGetCategoryText(uint32_t category);

// ---- Hero ids and messages -------------------------------------------------
// (playerId << 16) | heroAgentId; both must be at most 0xFFFE.
uint32_t PtUtilPackHeroId(uint32_t playerId, uint32_t heroAgentId);
void PtUtilUnpackHeroId(uint32_t packed, uint32_t *playerId, uint32_t *heroAgentId);
bool PtUtilIsPartyChangeMsg(uint32_t msgId);
void PtUtilRegisterPartyChangeMsgs(uint32_t frame);

// ---- Seam ------------------------------------------------------------------
// What the party windows read from the mission, character and agent-view
// clients. A null member keeps the default.
struct PtUtilServices {
  uint32_t (*mapKind)();                         // MissionCliGetMap
  uint32_t (*missionWord)(uint32_t word);        // the current mission record
  uint32_t (*territory)();                       // GcGetTerritory
  bool (*isObserver)();                          // MissionCliIsObserver
  uint32_t (*playerId)();                        // MissionCliGetPlayerId
  const char16_t *(*playerName)(uint32_t playerId);  // CharCliPlayerGetDisplayName
  const char16_t *(*teamName)(uint32_t teamId);      // MissionCliGetTeamName
  uint32_t (*teamColor)(uint32_t teamId);
  uint32_t (*teamRank)(uint32_t teamId);
  uint32_t (*agentPlayerId)(uint32_t agent);     // AvGetCharPlayerId
  uint32_t (*agentClassFlags)(uint32_t agent);   // the character class record's flags
  void (*log)(const char *text);
};
// Kept by pointer; null puts the defaults back. Returns the table before.
const PtUtilServices *PtUtilSetServices(const PtUtilServices *services);
// The real entries, which null restores (start-up installs them).
const PtUtilServices *PtUtilDefaultServices();
// The table in force, with every member filled.
const PtUtilServices &PtUtilSvc();
