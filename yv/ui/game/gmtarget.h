// The target frame on the HUD: the selected target's name, health bar and
// portrait on a panel tinted for enemies, with a button that clears the
// target. It blinks when the target changes and hides while there is none.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Children.
enum : int32_t {
  AGENT_SELECTION_CHILD_STATUS = 0,
  AGENT_SELECTION_CHILD_PANEL = 1,
  AGENT_SELECTION_CHILD_CLEAR = 2,
  AGENT_SELECTION_CHILD_NAME = 3,
};

enum : uint32_t {
  AGENT_SELECTION_STATUS_STYLE = 0x20100,  // health bar and dots
  // Art: the clear button's normal, hover and pushed images, 16 x 16 in 64 x 16.
  AGENT_SELECTION_ART_CLEAR = 301081,
  MISSION_FLAG_ENEMY_TINT = 0x20000,
  CHAR_ALLEGIANCE_ENEMY = 3,
};

int32_t GmAgentSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t GmAgentSelectionClearProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The panel's tint for a target: 0, or the target's colour at half alpha
// for a character of a team in a game map (an enemy only where the mission
// says so).
uint32_t GmAgentSelectionPanelColor(uint32_t target);

// ---- Seams ------------------------------------------------------------------------

struct GmAgentSelectionServices {
  uint32_t (*manualTarget)();              // AvGetManualTarget
  uint32_t (*target)();                    // AvGetTarget
  void (*setTarget)(uint32_t agent);       // AvSetTarget
  uint32_t (*mapKind)();                   // MissionCliGetMap: 1 game map
  uint32_t (*missionFlags)();              // MissionCliGetMissionFlags
  bool (*agentValid)(uint32_t agent);      // AvValidate
  uint32_t (*viewType)(uint32_t agent);    // AvGetType
  uint32_t (*teamToken)(uint32_t agent);   // AgentGetTeamToken; asked only when it exists
  uint32_t (*isNonTag)(uint32_t token);    // ConstCharIsNonTag
  uint32_t (*allegiance)(uint32_t agent);  // AvGetCharAllegiance
  uint32_t (*charColor)(uint32_t agent);   // AvGetCharColor
  bool (*agentExists)(uint32_t agent);     // AgentExists: the world's agent behind the view
};
// Null restores the real ones; returns the previous ones.
GmAgentSelectionServices GmAgentSelectionSetServices(const GmAgentSelectionServices *services);
// The real entries, which null restores (start-up installs them).
const GmAgentSelectionServices *GmAgentSelectionDefaultServices();
