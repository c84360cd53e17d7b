// Movement from keys and mouse: turns held movement commands, the mouse
// buttons and an analog direction into movement requests for the controlled
// character (directions relative to the camera, turning, auto-run,
// turn-around, click-to-walk and left-button steering), throttles them and
// keeps the camera's movement modes in step. UI thread only.
#pragma once

#include <cstdint>

#include "engine/agent/agent.h"

// Movement commands (key codes of the command table).
enum : uint32_t {
  WALK_CMD_STRAFE_LEFT = 145,
  WALK_CMD_STRAFE_RIGHT = 146,
  WALK_CMD_TURN_LEFT = 162,
  WALK_CMD_TURN_RIGHT = 163,
  WALK_CMD_BACK = 172,
  WALK_CMD_FORWARD = 173,
  WALK_CMD_TURN_AROUND = 177,
  WALK_CMD_AUTO_RUN = 183,
};

// s_walkFlags
enum : uint32_t {
  WALK_DOUBLE_TAP = 0x1,  // double-tap movement enabled
  WALK_EXTERNAL = 0x2,    // the mouse or a world action moved last: keys send nothing
};

// Double-tap slots.
enum : uint32_t { KEYSTATES = 7 };

// A point on the ground: x, y, the walkable layer and the altitude.
struct GmWalkPoint {
  float x;
  float y;
  int32_t plane;
  float z;
};

// ---------------------------------------------------------------------------
// Per-tick update and input

// elapsed: the view's smoothed seconds; 0 from the calls that take over from
// the keyboard.
void GmWalkUpdate(float elapsed);
void GmWalkKeyDown(uint32_t command, uint32_t *taken);
void GmWalkKeyUp(uint32_t command, uint32_t *taken);
// The double-tap window of a slot closed (event timer with the slot as id).
void GmWalkOnDoubleTapTimer(uint32_t slot);
void GmWalkTurnAround();
void GmWalkSetDoubleTap(bool on);
// The movement stick; (0, 1) walks in the camera's direction.
void GmWalkSetAnalog(float x, float y);
// held: buttons 1 (middle) and 2 (right) in bits 1 and 2.
void GmWalkSetMouseButtons(uint32_t held, bool pressed);
// point: the cursor in the view's device coordinates (-1 to 1, y up).
void GmWalkSetCursor(const float point[2]);
// Left click on the ground.
void GmWalkClickMove(const float point[2]);
// Left button pressed while another one is held, and its release.
void GmWalkBeginMouseSteer();
void GmWalkEndMouseSteer();
// A world action's walk; nothing when movement is off.
void GmWalkMoveTo(const GmWalkPoint &point);
// The target changed, an action was cancelled or the character revived.
void GmWalkStop();
void GmWalkCancelAutoRun();
// player 0 turns movement off.
void GmWalkSetPlayer(uint32_t player);
void GmWalkReset();
void GmWalkRegisterKeys(uint32_t frame);
// Game-master tools: a map ping under the cursor, or at a start point.
void GmWalkPingAtCursor(const float point[2]);
void GmWalkPingStartPoint(uint32_t index);

// ---------------------------------------------------------------------------
// Requests (the last target suppresses repeats)

void GmWalkSendDirection(const AgentPoint &position, const float direction[2], float distance,
                         int32_t forward, int32_t strafe, bool send);
void GmWalkMoveToPoint(const GmWalkPoint &point);
void GmWalkSetTurn(float value);
void GmWalkStopSend();
bool GmWalkIsCommandKeyDown(uint32_t command);

// ---------------------------------------------------------------------------
// Seam: what the unit calls outside itself. Tests install a recording table;
// null restores the services.

struct GmWalkHost {
  uint32_t (*nowMs)();
  uint32_t (*playerAgent)(uint32_t player);
  bool (*agentValid)(uint32_t agent);
  void (*agentPosition)(uint32_t agent, AgentPoint *out);
  void (*agentVelocity)(uint32_t agent, float out[3]);
  // The character client's movement flag of the controlled character.
  uint32_t (*controlledFlag)();
  // The controlled character's stored camera direction.
  void (*getFacing)(float out[2]);
  void (*setFacing)(const float facing[2]);
  void (*moveDirection)(const float direction[2], float distance, int32_t forward,
                        int32_t strafe, bool send);
  void (*moveToPoint)(const AgentPoint &target);
  void (*setRotation)(float value);
  void (*syncPosition)();
  void (*mapPing)(float x, float y, int32_t plane);
  void (*viewDirection)(float out[3]);
  void (*setCameraMode)(uint32_t mode, uint32_t on);
  bool (*isFreeLook)();
  void (*noteKeyMove)();
  // The ground under a view point; false when the ray hits nothing.
  bool (*castRay)(const float point[2], float hit[3], int32_t *plane);
  void (*showGroundMarker)(const GmWalkPoint &point);
  bool (*commandKeyDown)(uint32_t command);
  void (*timerAdd)(float seconds, uint32_t slot);
  void (*timerRemove)(uint32_t slot);
  bool (*startPoint)(uint32_t index, float out[2]);
};
const GmWalkHost *GmWalkSetHost(const GmWalkHost *host);
// The real entries, which null restores (start-up installs them).
const GmWalkHost *GmWalkDefaultHost();
const GmWalkHost *GmWalkServices();

// Read-outs for the game view and tests.
struct GmWalkState {
  uint32_t walkFlags;
  uint32_t player;
  bool autoRun;
  bool keyForward;
  bool keyBack;
  bool keyStrafeLeft;
  bool keyStrafeRight;
  bool keyTurnLeft;
  bool keyTurnRight;
  uint32_t keyState[KEYSTATES];
  bool turnAround;
  bool holdSteering;
  bool analogActive;
  bool moving;
  float turnTime;
  GmWalkPoint lastTarget;
};
void GmWalkGetState(GmWalkState *out);
