// The game-instance side of the mission client: the teams of the current
// map, the outcome notices that name them, the score entries with their
// timers, and the automated tournaments with their party listings and the
// reminder notice of the party's next tournament event. Kept in the mission
// context and emptied with it. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MissionCliContext;
struct MissionCliGameTables;

enum : uint32_t {
  TEAM_PARTY_FLAG_ACCOUNT = 1,
  TEAM_PARTY_FLAG_GUILD = 2,
  TEAM_FLAG_CAPE = 4,
  TEAM_NAME_CHARS = 20,
  TEAM_GUILD_NAME_CHARS = 32,
  TEAM_GUILD_TAG_CHARS = 5,
  TEAM_TERRITORY_NONE = 7,

  MISSION_SCORE_FLAG_TIMED = 2,
  MISSION_SCORE_FLAG_RUNNING = 8,
  MISSION_SCORE_TEXT_CHARS = 122,

  MISSION_TOURNAMENT_NAME_CHARS = 32,
  MISSION_TOURNAMENT_TAG_CHARS = 5,
  MISSION_TOURNAMENT_REQUEST_MS = 2000,
  MISSION_TOURNAMENT_FULL_MS = 60001,
  MISSION_SEND_TOURNAMENT_PARTIES = 149,

  // What the server may make the client keep: tournament ids and groups
  // index tables, listings and registrations only grow.
  MISSION_TOURNAMENT_ID_LIMIT = 4096,
  MISSION_TOURNAMENT_GROUP_LIMIT = 256,
  MISSION_TOURNAMENT_LISTING_MAX = 1024,
  MISSION_TOURNAMENT_REGISTRATIONS_MAX = 1024,
  MISSION_TEAMS_MAX = 1024,

  UI_MSG_MISSION_SCORE = 0x100000af,         // {index, MissionCliScoreNotice *}
  UI_MSG_MISSION_SCORE_REMOVED = 0x100000b0, // {index}
  UI_MSG_MISSION_TOURNAMENT_NOTICE = 0x1000013b,  // {text, kind, tournament id, seconds}
  UI_MSG_MISSION_BATTLES = 0x10000114,
  UI_MSG_MISSION_TOURNAMENTS = 0x1000015b,
  UI_MSG_MISSION_TOURNAMENT_PARTIES = 0x1000015c,  // {tournament id, group}
};

struct MissionCliTeamAccount {
  uint8_t reserved[16];
  uint32_t rank, rating;
  char16_t name[TEAM_NAME_CHARS];
};
struct MissionCliTeamCape {
  uint32_t values[7];  // five 8-bit, one 16-bit, one 8-bit
};
struct MissionCliTeamGuild {
  uint8_t reserved[16];
  uint32_t rank, rating;
  MissionCliTeamCape cape;
  char16_t name[TEAM_GUILD_NAME_CHARS];
  char16_t tag[TEAM_GUILD_TAG_CHARS];
};
struct MissionCliTeam {
  uint32_t key;
  uint32_t id;
  uint32_t flags;
  uint32_t colorIndex;
  uint32_t territory;
  char16_t name[TEAM_NAME_CHARS];
  MissionCliTeamAccount *account;
  MissionCliTeamGuild *guild;
};

// The payload record of UI_MSG_MISSION_SCORE, as received.
struct MissionCliScoreNotice {
  uint32_t flags, limit;
  const char16_t *caption;
  uint32_t value;
  const char16_t *caption2;
  uint32_t values[3];
};

struct MissionCliListingEntry {
  uint32_t id;
  char16_t name[MISSION_TOURNAMENT_NAME_CHARS];
  char16_t tag[MISSION_TOURNAMENT_TAG_CHARS];
  uint32_t value;  // 0xffffffff for 0xffff
  uint32_t fields[15];
  uint32_t rank;
  uint32_t last;
};
struct MissionCliTournamentGroup {
  uint32_t requestMs;  // 0: never asked
  uint32_t version;
  TArray<MissionCliListingEntry> entries{16};
};
struct MissionCliTournament {
  uint32_t id;
  uint32_t kind;
  uint32_t nameTextId;
  uint32_t value;
  uint32_t time1, time2, nextEvent;
  uint32_t bytes[5];
  uint32_t shorts[5];
  uint32_t value2;
  uint32_t pair[2];  // the two 8-bit values, opposite to the message's order
  uint32_t value3;
  uint32_t state;
  int64_t clockDifference;  // local seconds minus the server's
  TArray<MissionCliTournamentGroup *> groups{64};
};

// ---------------------------------------------------------------------------
// Teams (valid while the map is a game map)

uint32_t MissionCliGetTeamCount();
uint32_t MissionCliFindTeam(uint32_t key, uint32_t n);
bool MissionCliValidateTeam(uint32_t key);
void MissionCliEnumTeams(TArray<uint32_t> *keys);
const char16_t *MissionCliGetTeamName(uint32_t teamId);  // scratch coded text
uint32_t MissionCliGetTeamColor(uint32_t teamId);
uint32_t MissionCliGetTeamRank(uint32_t teamId);
uint32_t MissionCliGetTeamRating(uint32_t teamId);
const MissionCliTeamCape *MissionCliGetTeamGuildCape(uint32_t teamId);
uint32_t MissionCliGetTeamTerritory(uint32_t teamId);

// ---------------------------------------------------------------------------
// Scores

uint32_t MissionCliGetScoreTimer(uint32_t index);

// ---------------------------------------------------------------------------
// Tournaments (the visible table)

const MissionCliTournament *MissionCliGetTournament(uint32_t id);
const MissionCliTournament *MissionCliNextTournament(uint32_t *cursor);
uint32_t MissionCliGetTournamentCount();
uint32_t MissionCliGetTournamentType(uint32_t id);
const MissionCliListingEntry *MissionCliGetTournamentParty(uint32_t id, uint32_t group,
                                                           uint32_t index);
uint32_t MissionCliGetTournamentPartyCount(uint32_t id, uint32_t group);
// Sends 149 unless the group was asked less than 2 s ago; returns the
// milliseconds since then when it did not send, else 0.
uint32_t MissionCliRequestTournamentParties(uint32_t id, uint32_t group);
// Re-evaluates the reminder of the party's next tournament event.
void MissionCliTournamentRefresh();

// One word of the current mission's record; 0 without a mission.
uint32_t MissionCliGetMissionWord(uint32_t word);

// ---------------------------------------------------------------------------
// What the party client answers; it installs these before main.

struct MissionCliPartyHooks {
  uint32_t (*playerPartyId)();
  bool (*isEntryBlocked)();
  bool (*isEntering)();
  bool (*isLeader)();
};
void MissionCliSetPartyHooks(const MissionCliPartyHooks *hooks);

// The mission context's part: emptied by its reset, freed with it.
void MissionCliGameReset(MissionCliContext *context);
void MissionCliGameFreeTables(MissionCliContext *context);

// Receive handlers of 373 to 383, 406, 428 to 431 and 434 to 436.
uint32_t MissionCliRecvGame(const void *record, void *param);
