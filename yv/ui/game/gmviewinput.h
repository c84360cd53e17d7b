// What the player does with mouse and keyboard in the world: clicks select
// agents or walk to the ground, the other buttons turn the camera, the
// wheel zooms, and command keys move, target and drive the camera. The game
// view hands its input messages here. UI thread only.
#pragma once

#include <cstdint>

// The record of UI message 0x100000b1 (and of 0x100000b2 with a player id
// in place of the agent).
struct UiMsgGameSelect {
  enum : uint32_t {
    FLAG_DBL_CLICK = 0x1,
    FLAG_DUE_TO_CLICK = 0x2,
    FLAG_NO_INTERACT = 0x4,
  };
  uint32_t selectFlags;
  uint32_t agent;
};

enum : uint32_t {
  UI_MSG_GAME_SELECT = 0x100000b1,
  UI_MSG_GAME_SELECT_PLAYER = 0x100000b2,
};

// Frame message 16: the two analog sticks.
struct GmViewAnalogRec {
  uint32_t device;
  float moveX, moveY;
  float lookX, lookY;
};

// Command keys are the remap table's codes.
enum : uint32_t {
  GM_KEY_COMMAND_FIRST = 128,
  GM_KEY_COMMAND_LAST = 306,
};

// Binds the command keys and the selection messages to the view.
void GmViewInputAttach(uint32_t view);
// true when the message was the view's input and has been handled.
bool GmViewInputProc(uint32_t view, uint32_t msgId, void *param);
// The world action on an agent; see UiMsgGameSelect for the flags.
void GmViewInteract(uint32_t agent, uint32_t alternative, uint32_t selectFlags);
// The agent filter of the targeting keys and of name group B.
uint32_t GmViewTargetFilter();

// ---- Seam ------------------------------------------------------------------------
// The neighbours input drives besides the view's own services, movement and
// camera: the agent view's targets and the character client's reports.
// Tests install a recording table; null restores the real entries.
struct GmViewInputHost {
  uint32_t (*getTarget)();
  uint32_t (*getManualTarget)();
  uint32_t (*getAutoTarget)();
  void (*setTarget)(uint32_t agent);
  void (*setHighlight)(uint32_t agent);
  uint32_t (*targetNearest)(uint32_t mask);
  uint32_t (*targetNext)(uint32_t mask);
  uint32_t (*targetPrevious)(uint32_t mask);
  uint32_t (*targetScreenRight)(uint32_t mask);
  uint32_t (*targetScreenLeft)(uint32_t mask);
  void (*targetClear)();
  bool (*agentValid)(uint32_t agent);
  bool (*canReportPlayer)(uint32_t player);
  bool (*canReportAgent)(uint32_t agent);
  uint32_t (*agentPlayerId)(uint32_t agent);
  uint32_t (*playerAgent)(uint32_t player);
  void (*reportPlayer)(uint32_t player);
  void (*reportAgent)(uint32_t agent);
  void (*walkTo)(uint32_t agent);
};
const GmViewInputHost *GmViewInputSetHost(const GmViewInputHost *host);
