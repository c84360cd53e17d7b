// Observable games: the list the server sends on request, staged until it is
// complete, and the request to observe one of them.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
  MISSION_OBSERVE_TEAMS = 2,
  MISSION_OBSERVE_TEAM_VALUES = 7,
  MISSION_OBSERVE_NAME_CHARS = 48,  // with the terminator
  MISSION_OBSERVE_REFRESH_MS = 15000,

  MISSION_SEND_OBSERVE = 141,
  MISSION_SEND_OBSERVABLE_GAMES = 142,
  UI_MSG_MISSION_OBSERVABLE_GAMES = 0x1000010d,
};

struct MissionCliObserveTeam {
  uint32_t value;
  uint32_t flag0;  // bit 0 of the team's flags
  uint32_t flag1;  // bit 1
  uint32_t values[MISSION_OBSERVE_TEAM_VALUES];
  const char16_t *name;
};

// What the API hands out for one game.
struct MissionCliObservableGame {
  uint32_t gameKey;
  uint32_t values[5];  // two 16-bit, three 8-bit
  uint32_t teamCount;
  MissionCliObserveTeam teams[MISSION_OBSERVE_TEAMS];
};

// Message 419 as decoded.
struct MissionCliObservableGameMsg {
  uint32_t gameKey;
  uint32_t values[5];
  uint32_t teamCount;
  struct {
    uint32_t flags;
    uint32_t values[1 + MISSION_OBSERVE_TEAM_VALUES];
    char16_t name[MISSION_OBSERVE_NAME_CHARS];
  } teams[MISSION_OBSERVE_TEAMS];
};

struct MissionCliObserveEntry;

struct MissionCliObserveTable {
  TArray<MissionCliObserveEntry *> staged{64};
  TArray<MissionCliObserveEntry *> current{64};
  uint32_t requestMs = 0;  // 0: never
};

// Frees every entry and forgets the last request.
void MissionCliObserveClear(MissionCliObserveTable *table);

void MissionCliRefreshObservableGames();
uint32_t MissionCliGetObservableGameCount();
const MissionCliObservableGame *MissionCliGetObservableGame(uint32_t index);
const MissionCliObservableGame *MissionCliFindObservableGame(uint32_t gameKey);
// The key must name a current game.
void MissionCliObserveGame(uint32_t gameKey);

// Message handlers: 419 stages one game, 420 makes the staged ones current.
void MissionCliOnObservableGame(const MissionCliObservableGameMsg &msg);
void MissionCliOnObservableGamesDone();
