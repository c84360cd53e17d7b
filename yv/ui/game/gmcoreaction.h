// Core actions: what the player can do with a target agent (attack,
// interact and the other world actions, call the target out), as a list,
// a default, a request, and the drop-down menu that offers them. The game
// view uses the default and the request for its own clicks on the world;
// an agent status panel embeds the menu. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  CORE_ACTIONS = 31,
  CORE_ACTION_CALL_TARGET = 3,
  CORE_ACTION_WORLD_FIRST = 24,  // + world action 0 to 5
  CORE_ACTION_WORLD_TERM = CORE_ACTION_WORLD_FIRST + 6,
  CORE_ACTION_NONE = 31,  // the menu's entry when there is nothing to do

  // World actions.
  CORE_WORLD_ATTACK = 0,
  CORE_WORLD_INTERACT = 1,
  CORE_WORLD_TRADE = 4,
  CORE_WORLD_ACTIONS = 6,  // also "none"

  // Control messages of the menu.
  CORE_ACTION_MSG_SET_AGENT = 70,  // param: agent id (0 clears)
  CORE_ACTION_MSG_SET_NAME = 71,   // param: decoded name (null or empty clears)
  CORE_ACTION_MSG_SET_WORD_A = 72,
  CORE_ACTION_MSG_SET_WORD_B = 73,
  CORE_ACTION_NAME_CHARS = 20,     // with the terminator
};

// The actions for the current target in menu order: the default world
// action first, then the others in display order, then calling out.
void GmCoreActionBuildList(TArray<uint32_t> *actions, uint32_t agent);
// The world action a click on the agent performs; CORE_WORLD_ACTIONS for none.
uint32_t GmCoreActionGetDefault(uint32_t agent);
// Performs world action 0 to 5 on a valid agent; the target is also called
// out when noCallOut is false and the call-out key is held.
void GmCoreActionExecuteWorld(uint32_t action, uint32_t agent, bool noCallOut);
// Whether the player's weapon allows attacking: the item in equipment slot
// 0 has data flag bit 25, and the player carries no bundle.
bool GmCoreActionHasWeaponFlag();

int32_t GmCoreActionProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Seam ------------------------------------------------------------------------
// The neighbours the core actions ask and drive; a null member keeps the
// default (the agent view, the mission, item and character clients, the
// chat window's call-out key, the view's walk).
struct GmCoreActionServices {
  bool (*agentValid)(uint32_t agent);
  bool (*observing)();
  uint32_t (*controlledAgent)();
  uint32_t (*agentType)(uint32_t agent);
  uint32_t (*charFlags)(uint32_t agent);  // 0x10: dead
  uint32_t (*allegiance)(uint32_t agent);
  bool (*classFlag4)(uint32_t agent);     // class flag 0x10 of the character
  bool (*inOutpost)();
  uint32_t (*playerId)(uint32_t agent);
  bool (*weaponFlag)();
  bool (*callOutHeld)();
  uint32_t (*autoTarget)();
  void (*setTarget)(uint32_t agent);      // makes it the manual target
  void (*attack)(uint32_t agent, bool callOut);
  void (*interact)(uint32_t agent);
  void (*walkTo)(uint32_t agent);
  void (*world2)(uint32_t agent, bool callOut);
  void (*world3)(uint32_t agent, bool callOut);
  void (*world5)(uint32_t agent, bool callOut);
  void (*callTarget)(uint32_t kind, uint32_t agent);
};
const GmCoreActionServices &GmCoreActionSvc();
// null puts the defaults back.
void GmCoreActionSetServices(const GmCoreActionServices *services);
// The real entries, which null restores (start-up installs them).
const GmCoreActionServices *GmCoreActionDefaultServices();
