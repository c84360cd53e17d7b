// Observer mode: the UI context that lives with the game UI's, and the
// table of what the observer windows read from the clients below them.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct MissionCliObservableGame;
struct MissionCliTeamCape;

// ---- Context ---------------------------------------------------------------
// Created and destroyed with the game UI context (as its observer sibling).
void ObContextCreate();
void ObContextDestroy();  // nothing made is fine
void ObContextValidate();  // on a reset of the game UI context
bool ObContextExists();

// ---- Seam ------------------------------------------------------------------
// A null member keeps the default.
struct ObServices {
  uint32_t (*random)();                                          // RandomUnsigned
  const MissionCliObservableGame *(*findGame)(uint32_t gameKey);  // MissionCliFindObservableGame
  uint32_t (*findTeam)(uint32_t token, uint32_t n);               // MissionCliFindTeam
  void (*refreshParties)();                                       // CharCliObserverRefreshParties
  FrameProc rosterProc;                                           // PtRosterProc, param: team id *
  void (*refreshGames)();                                         // MissionCliRefreshObservableGames
  uint32_t (*gameCount)();                                        // MissionCliGetObservableGameCount
  const MissionCliObservableGame *(*gameAt)(uint32_t index);      // MissionCliGetObservableGame
  void (*observe)(uint32_t gameKey);                              // MissionCliObserveGame
  void (*observeSelect)(uint32_t on);                             // CharCliObserveSelect
  void (*camSetMode)(uint32_t mode, uint32_t on);                 // GmCamSetMode
  uint32_t (*camGetMode)(uint32_t mode);                          // GmCamGetMode
  uint32_t (*clockMs)();                                          // ExeTimeGetMs
  void (*log)(const char *text);
  void (*enumTeams)(TArray<uint32_t> *tokens);                  // MissionCliEnumTeams
  uint32_t (*teamColor)(uint32_t team);                           // MissionCliGetTeamColor
  const MissionCliTeamCape *(*teamCape)(uint32_t team);           // MissionCliGetTeamGuildCape
};
// Kept by pointer; null puts the defaults back. Returns the table before.
const ObServices *ObSetServices(const ObServices *services);
// The real entries, which null restores (start-up installs them).
const ObServices *ObDefaultServices();
// The table in force, with every member filled.
const ObServices &ObSvc();
