/*
 * Turns held keys, mouse buttons, the stick and clicks into movement, turn and camera calls for
 * one controlled character. Key, stick and cursor handlers record state in the file's statics;
 * GmWalkUpdate reads it every tick and picks one source, in the order left-button steering,
 * turn-around, stick, keyboard. Requests pass through GmWalkSendDirection, GmWalkMoveToPoint,
 * GmWalkSetTurn and GmWalkStopSend, which remember what was last sent so that repeats can be
 * dropped. WALK_EXTERNAL decides who owns the movement: a click or world action sets it and
 * silences held keys, and a new key press clears it. The character, camera and map are reached
 * through the s_host table, which tests replace.
 */
#include "yv/ui/game/gmwalk.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "engine/event/event.h"
#include "engine/frame/frkey.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapmission.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/ui/game/gmcam.h"

namespace {

constexpr float REQUEST_DISTANCE = 768.0f;
constexpr float TURN_AROUND_DISTANCE = 2.0f;
constexpr float TURN_SPEED = 2.0943952f;  // 2 pi / 3 per second
constexpr float DOUBLE_TAP_SECONDS = 0.2f;
// These millisecond limits are compared with >, so 749 lets a request out from 750 ms on, and 99,
// 15 and 49 from 100, 16 and 50 ms on.
constexpr int32_t STEER_FIRST_MS = 749;
constexpr int32_t STEER_REPEAT_MS = 99;
constexpr int32_t ANALOG_REPEAT_MS = 15;
constexpr int32_t REAIM_MS = 49;
constexpr int32_t HEADING_HOLD_MS = 500;
constexpr float HALF_PI = 1.5707964f;
// Stands for "no last target" in s_lastTarget, where distances become infinite and equality with a
// finite point fails, and for "ramp finished" in s_turnTime.
const float INF = HUGE_VALF;

// ---------------------------------------------------------------------------
// Services

void ServiceTimer(const EventRecord *, const void *payload) {
  GmWalkOnDoubleTapTimer(static_cast<const EventTimerPayload *>(payload)->param);
}

void DefaultPosition(uint32_t agent, AgentPoint *out) { AgentGetPosition(out, agent); }
void DefaultVelocity(uint32_t agent, float out[3]) { AvGetVelocity(out, agent); }
void DefaultSetFacing(const float facing[2]) { CharCliControlledSetFacing(facing); }
void DefaultSync() { CharCliSyncPosition(); }
void DefaultPing(float x, float y, int32_t plane) {
  CharCliPosition p = {x, y, (uint32_t)plane, 0};
  CharCliMapPing(p);
}
void DefaultViewDirection(float out[3]) { GmCamGetViewDirection(out, 0); }
bool DefaultFreeLook() { return GmCamIsFreeLook() != 0; }
bool DefaultCastRay(const float point[2], float hit[3], int32_t *plane) {
  float nearPoint[3], farPoint[3];
  GrTransformScreenToWorld(nearPoint, point[0], point[1], false);
  GrTransformScreenToWorld(farPoint, point[0], point[1], true);
  float dir[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                  farPoint[2] - nearPoint[2]};
  float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // Written as a negation so that a NaN length is rejected together with zero, before the division
  // below.
  if (!(len > 0))
    return false;
  for (float &d : dir)
    d /= len;
  uint32_t pathMap = 0;
  if (!MapQueryRayIntersect(nearPoint, dir, hit, &pathMap))
    return false;
  *plane = (int32_t)pathMap;
  return true;
}
// The walk-target marker belongs to the agent view, which has none yet.
void DefaultGroundMarker(const GmWalkPoint &) {}
// The event layer's state of the key: the OS layer answers only for its
// modifier keys and asserts on any other.
bool DefaultCommandKeyDown(uint32_t command) {
  // A command may have several keys bound to it; one of them being down is enough.
  uint32_t index = 0, osKey = 0;
  while (FrameEnumKeyRemap(command, &index, &osKey))
    if (FrameIsKeyDown(osKey))
      return true;
  return false;
}
void DefaultTimerAdd(float seconds, uint32_t slot) { EventTimerAdd(seconds, ServiceTimer, slot); }
void DefaultTimerRemove(uint32_t slot) { EventTimerRemove(ServiceTimer, slot); }
bool DefaultStartPoint(uint32_t index, float out[2]) {
  const MapStartPoint *p = MapGetStartPoint(1, index);
  if (!p)
    return false;
  out[0] = p->x;
  out[1] = p->y;
  return true;
}

// Initialised by position, so the entries must keep the order of the fields in GmWalkHost.
const GmWalkHost s_services = {
    ExeTimeGetMs,
    CharCliPlayerGetAgent,
    AvValidate,
    DefaultPosition,
    DefaultVelocity,
    CharCliControlledGetFlag,
    CharCliGetControlledPosition,
    DefaultSetFacing,
    CharCliMoveDirection,
    CharCliMoveToPoint,
    CharCliSetRotation,
    DefaultSync,
    DefaultPing,
    DefaultViewDirection,
    GmCamSetMode,
    DefaultFreeLook,
    GmCamNoteKeyMove,
    DefaultCastRay,
    DefaultGroundMarker,
    DefaultCommandKeyDown,
    DefaultTimerAdd,
    DefaultTimerRemove,
    DefaultStartPoint,
};
const GmWalkHost *s_host = &s_services;

// ---------------------------------------------------------------------------
// State

uint32_t s_walkFlags;
uint32_t s_player;
bool s_autoRun;
bool s_keyForward, s_keyBack, s_keyStrafeLeft, s_keyStrafeRight, s_keyTurnLeft, s_keyTurnRight;
// Nonzero while the slot's double-tap window is open. Slot 1 belongs to forward and slot 2 to
// back.
uint32_t s_keyState[KEYSTATES];
bool s_turnAround;
uint32_t s_turnAroundTime;
// Bit 0 is the left button, set by a click or GmWalkBeginMouseSteer and cleared by
// GmWalkEndMouseSteer; bits 1 and 2 are copied from GmWalkSetMouseButtons.
uint32_t s_mouseButtons;
float s_cursor[2];
// Start of the current steering interval: first the press or the first cursor move, then the last
// steering step. 0 keeps steering from starting.
uint32_t s_pressTime;
bool s_holdSteering;
float s_analog[2];
bool s_analogActive;
uint32_t s_analogTime;
bool s_moving;
// Seconds spent turning while moving. Turning in place sets it to INF, so a character that starts
// walking in mid-turn keeps full turn speed.
float s_turnTime;
// What the last keyboard update saw and sent. Comparing against these finds the moment a key was
// pressed or released.
int32_t s_lastForward, s_lastStrafe;
float s_lastTurn;
float s_sentTurn;
uint32_t s_lastSendTime;
GmWalkPoint s_lastTarget = {INF, INF, 0, 0};

// A stored time of 0 means none, so a clock reading of 0 is stored as 1.
uint32_t Now() {
  uint32_t now = s_host->nowMs();
  return now ? now : 1;
}

// The unsigned subtraction survives a wrap of the millisecond clock: now 5 and then 0xFFFFFFFB
// give 10.
int32_t Since(uint32_t now, uint32_t then) { return (int32_t)(now - then); }

// False for a zero (or non-finite) vector, which has no direction.
bool Normalize2(float v[2]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  // The finite check matters to AimError: a last target of INF gives an infinite length and must
  // fail here instead of yielding NaN components.
  if (!(len > 0) || !std::isfinite(len))
    return false;
  v[0] /= len;
  v[1] /= len;
  return true;
}

// Flattens the view direction to the ground plane. A camera looking straight up or down has no
// such direction, so callers must check the result before using out.
bool CameraDirection(float out[2]) {
  float v[3];
  s_host->viewDirection(v);
  out[0] = v[0];
  out[1] = v[1];
  return Normalize2(out);
}

void FaceCamera() {
  float facing[2];
  if (CameraDirection(facing))
    s_host->setFacing(facing);
}

// Leaves steering with the character facing the camera's way. The stop also forgets the last
// target, so a following request is not taken for a repeat.
void EndHoldSteering() {
  s_holdSteering = false;
  FaceCamera();
  s_host->setCameraMode(CAM_MODE_TRAIL, 0);
  GmWalkStopSend();
}

void CloseSlot(uint32_t slot) {
  if (!s_keyState[slot])
    return;
  // The pending timer has to go with the window; left running, it would fire later and cut short a
  // new window in the same slot.
  s_host->timerRemove(slot);
  s_keyState[slot] = 0;
}

// Drops input state but not what was last sent (s_lastForward, s_lastStrafe, s_lastTurn,
// s_sentTurn, s_lastTarget). If a key was moving the character, the next keyboard update therefore
// still sees a change and sends the stop, unless WALK_EXTERNAL is set.
void ClearState() {
  s_autoRun = false;
  s_keyForward = s_keyBack = s_keyStrafeLeft = s_keyStrafeRight = false;
  s_keyTurnLeft = s_keyTurnRight = false;
  for (uint32_t slot = 0; slot < KEYSTATES; ++slot)
    CloseSlot(slot);
  s_turnAround = false;
  s_turnAroundTime = 0;
  // The camera modes are switched off only where this unit had switched them on.
  if (s_moving) {
    s_host->setCameraMode(CAM_MODE_HEADING, 0);
    s_moving = false;
  }
  s_cursor[0] = s_cursor[1] = 0;
  s_mouseButtons = 0;
  s_pressTime = 0;
  if (s_holdSteering) {
    s_host->setCameraMode(CAM_MODE_TRAIL, 0);
    s_holdSteering = false;
  }
  s_analog[0] = s_analog[1] = 0;
  s_analogTime = 0;
  if (s_analogActive) {
    s_host->setCameraMode(CAM_MODE_FACING, 0);
    s_analogActive = false;
  }
}

// Squared difference between a unit direction and the unit direction from
// the position toward the last target; NaN when there is no last target.
float AimError(const AgentPoint &position, const float direction[2]) {
  float toTarget[2] = {s_lastTarget.x - position.x, s_lastTarget.y - position.y};
  float dir[2] = {direction[0], direction[1]};
  // NaN fails every >= test in UpdateKeyboard, so a missing target, or standing exactly on it,
  // does not trigger a re-aim.
  if (!Normalize2(toTarget) || !Normalize2(dir))
    return NAN;
  float dx = dir[0] - toTarget[0], dy = dir[1] - toTarget[1];
  return dx * dx + dy * dy;
}

// Keyboard movement; returns whether keys move the character.
bool UpdateKeyboard(float elapsed, uint32_t agent, const AgentPoint &position, float facing[2],
                    bool external, uint32_t now) {
  bool freeLook = s_host->isFreeLook();
  bool strafeWithTurnKeys = (s_mouseButtons & 4) && !freeLook;
  // The three ways to run forward count once together, and back cancels them: both mouse buttons
  // plus the back key give 0.
  int32_t forward =
      (int32_t)(s_autoRun || s_keyForward || ((s_mouseButtons & 1) && (s_mouseButtons & 4))) -
      (int32_t)s_keyBack;
  int32_t strafe = (int32_t)s_keyStrafeRight - (int32_t)s_keyStrafeLeft;
  float turn = 0;
  if (strafeWithTurnKeys) {
    strafe += (int32_t)s_keyTurnRight - (int32_t)s_keyTurnLeft;
  } else {
    float keys = (float)((int32_t)s_keyTurnLeft - (int32_t)s_keyTurnRight);
    if (keys != 0) {
      bool standing = false;
      if (!forward && !strafe) {
        float v[3];
        s_host->agentVelocity(agent, v);
        // A character that is still moving, for example on a clicked walk, is not turned by the
        // turn keys alone.
        standing = v[0] == 0 && v[1] == 0 && v[2] == 0 && !s_host->controlledFlag();
      }
      if (forward || strafe || standing)
        turn = keys;
    }
  }

  // Idle now and idle last time. The first update after a release still gets past this line,
  // because it has to send the stop.
  if (!forward && !strafe && turn == 0 && !s_lastForward && !s_lastStrafe && s_lastTurn == 0)
    return false;
  if (turn != 0 && s_lastTurn == 0)
    s_host->noteKeyMove();
  // Held keys count as moving even under WALK_EXTERNAL, so the heading camera follows them
  // although no request goes out.
  bool moving = forward || strafe || turn != 0;

  // A key movement begins in the camera's direction.
  if (!external && (forward || strafe) && !s_moving && !freeLook) {
    // s_moving still holds the previous tick's value, so this alignment happens once at the start;
    // afterwards the stored facing steers and the turn keys change it.
    float camera[2];
    if (CameraDirection(camera)) {
      facing[0] = camera[0];
      facing[1] = camera[1];
      s_host->setFacing(facing);
    }
  }

  // Turning while moving ramps up to full speed over a second.
  if (turn == 0) {
    s_turnTime = 0;
  } else if (!forward && !strafe) {
    s_turnTime = INF;
  } else {
    // The step is chosen before the time is added. With ticks of 0.125 s, ticks 1 to 4 turn at
    // 0.425, 5 and 6 at 0.565, 7 and 8 at 0.752, and from tick 9 on at full speed.
    if (s_turnTime < 0.5f)
      turn *= 0.425f;
    else if (s_turnTime < 0.75f)
      turn *= 0.565f;
    else if (s_turnTime < 1.0f)
      turn *= 0.752f;
    s_turnTime += elapsed;
  }

  if (!external && turn != 0) {
    // A positive turn is to the left, counter-clockwise. At full speed a tick of 0.125 s adds
    // about 0.262 rad, or 15 degrees.
    float heading = std::atan2(facing[1], facing[0]) + turn * elapsed * TURN_SPEED;
    facing[0] = std::cos(heading);
    facing[1] = std::sin(heading);
    s_host->setFacing(facing);
  }

  float forwardDir[2] = {facing[0] * (float)forward, facing[1] * (float)forward};
  // Right of the facing (x, y) is (y, -x): facing (1, 0) strafes right along (0, -1).
  float strafeDir[2] = {facing[1] * (float)strafe, -facing[0] * (float)strafe};
  float direction[2];
  if (!forward) {
    direction[0] = strafeDir[0];
    direction[1] = strafeDir[1];
  } else if (!strafe) {
    direction[0] = forwardDir[0];
    direction[1] = forwardDir[1];
  } else {
    // Forward diagonals lean towards the facing, backward ones are even. Facing (1, 0) with
    // forward and strafe right gives (2, -1), about 27 degrees off the facing; back and strafe
    // right gives (-1, -1), 45 degrees off straight back.
    float k = forward > 0 ? 2.0f : 1.0f;
    direction[0] = k * forwardDir[0] + strafeDir[0];
    direction[1] = k * forwardDir[1] + strafeDir[1];
    Normalize2(direction);
  }

  bool turnChanged = !external && turn != s_sentTurn;
  bool send = false;
  if (!external) {
    // A change of axis or turn rate is sent at once, whatever the time since the last request; the
    // throttling below is for unchanged keys.
    if (forward != s_lastForward || strafe != s_lastStrafe || (s_lastTurn != 0 && turn == 0) ||
        turnChanged) {
      send = true;
    } else if (forward || strafe) {
      float dx = s_lastTarget.x - position.x, dy = s_lastTarget.y - position.y;
      // 65536 is 256 squared. A request aims 768 units ahead, so on a straight run the target is
      // renewed after about 512 units, before the character can reach it.
      if (dx * dx + dy * dy < 65536.0f) {
        send = true;
      } else {
        // The longer the last request is ago, the smaller the change of direction that justifies a
        // new one. The error is 2 - 2 cos(angle): 0.268 is about 30 degrees, 0.0003 about 1
        // degree. Under 250 ms a changed direction alone sends nothing.
        int32_t since = Since(now, s_lastSendTime);
        float error = AimError(position, direction);
        if (since >= 500)
          send = error >= 0.0003f;
        else if (since >= 250)
          send = error >= 0.268f;
      }
    }
  }

  if (turnChanged)
    GmWalkSetTurn(turn);
  if (send) {
    // Reached on release, and also when turning in place starts or stops, since the turn rate
    // changed without any movement.
    if (!forward && !strafe)
      GmWalkStopSend();
    else
      GmWalkSendDirection(position, direction, REQUEST_DISTANCE, forward, strafe, true);
  } else if (!external && (forward || strafe) && Since(now, s_lastSendTime) > REAIM_MS) {
    // With send false the last target stays as it was, so the error keeps being measured against
    // the last real request and can grow until that request is renewed.
    if (AimError(position, direction) >= 0.0003f)
      GmWalkSendDirection(position, direction, REQUEST_DISTANCE, forward, strafe, false);
  }
  if (send || turnChanged)
    s_lastSendTime = now;
  // Recorded under WALK_EXTERNAL too. A key released during a clicked walk is thereby used up
  // silently and does not show up later as a change that would stop the walk.
  s_lastForward = forward;
  s_lastStrafe = strafe;
  s_lastTurn = turn;
  return moving;
}

}  // namespace

// ---------------------------------------------------------------------------
// Seam

const GmWalkHost *GmWalkSetHost(const GmWalkHost *host) {
  // Only the table is swapped; key, timer and last-sent state stays. A window opened through the
  // old host would be closed through the new one, so reset before relying on a new table.
  const GmWalkHost *old = s_host;
  s_host = host ? host : &s_services;
  return old;
}

const GmWalkHost *GmWalkDefaultHost() {
  return &s_services;
}

const GmWalkHost *GmWalkServices() { return &s_services; }

// ---------------------------------------------------------------------------
// Update

void GmWalkUpdate(float elapsed) {
  if (!s_player)
    return;
  uint32_t agent = s_host->playerAgent(s_player);
  if (!agent || !s_host->agentValid(agent))
    return;
  uint32_t now = s_host->nowMs();
  bool external = (s_walkFlags & WALK_EXTERNAL) != 0;
  AgentPoint position;
  s_host->agentPosition(agent, &position);
  float facing[2];
  s_host->getFacing(facing);
  bool moving = false;

  // Only the left button held alone steers; with the right button as well, UpdateKeyboard reads
  // the pair as running forward. While this branch is taken, keys and stick are ignored, even
  // between two steering steps.
  if ((s_mouseButtons & 7) == 1 && s_pressTime) {
    int32_t held = Since(now, s_pressTime);
    if (held > STEER_FIRST_MS || (s_holdSteering && held > STEER_REPEAT_MS)) {
      float hit[3];
      int32_t plane = 0;
      // After a click that is merely held, WALK_EXTERNAL is still set: the trail camera comes on
      // but the clicked target stands. Moving the cursor clears the flag, and steering then sends.
      if (!external && s_host->castRay(s_cursor, hit, &plane)) {
        float toward[2] = {hit[0] - position.x, hit[1] - position.y};
        GmWalkSendDirection(position, toward, REQUEST_DISTANCE, 1, 0, true);
      }
      if (!s_holdSteering)
        s_host->setCameraMode(CAM_MODE_TRAIL, 1);
      s_holdSteering = true;
      // Restarts the interval, so a press at 0 steers at about 750, 850 and 950 ms.
      s_pressTime = now ? now : 1;
    }
  } else if (s_turnAround) {
    // One-shot: cleared before the camera is asked, so a view without a ground direction drops the
    // turn instead of retrying it.
    s_turnAround = false;
    float reversed[2];
    if (CameraDirection(reversed)) {
      reversed[0] = -reversed[0];
      reversed[1] = -reversed[1];
      // Cancels a turn rate still in force, which would otherwise go on rotating the character out
      // of the reversed direction.
      GmWalkSetTurn(0);
      GmWalkSendDirection(position, reversed, TURN_AROUND_DISTANCE, 1, 0, true);
      s_host->setFacing(reversed);
    }
  } else if (s_analogActive || s_analog[0] != 0 || s_analog[1] != 0) {
    // s_analogActive holds this branch for one more update after the stick is centred, so that the
    // release steps below run.
    bool stick = s_analog[0] != 0 || s_analog[1] != 0;
    if (!external && stick && (!s_analogTime || Since(now, s_analogTime) > ANALOG_REPEAT_MS)) {
      float camera[3];
      s_host->viewDirection(camera);
      // Pushing the stick up, (0, 1), has an angle of 90 degrees, so a quarter turn is taken off
      // to make it mean straight ahead. With the camera at 90 degrees, (1, 0) gives 90 + 0 - 90 =
      // 0, the direction (1, 0). Only the stick's angle counts, not how far it is pushed.
      float heading = std::atan2(camera[1], camera[0]) + std::atan2(s_analog[1], s_analog[0]) -
                      HALF_PI;
      float direction[2] = {std::cos(heading), std::sin(heading)};
      GmWalkSendDirection(position, direction, REQUEST_DISTANCE, 1, 0, true);
      s_analogTime = now ? now : 1;
    }
    if (!s_analogActive) {
      s_host->setCameraMode(CAM_MODE_FACING, 1);
      s_analogActive = true;
    } else if (!stick) {
      FaceCamera();
      s_host->setCameraMode(CAM_MODE_FACING, 0);
      GmWalkStopSend();
      s_analogActive = false;
      s_analogTime = 0;
    }
  } else {
    moving = UpdateKeyboard(elapsed, agent, position, facing, external, now);
  }

  // The heading camera stays on a moment after a turn-around.
  if (s_turnAroundTime) {
    if (Since(now, s_turnAroundTime) < HEADING_HOLD_MS)
      moving = true;
    else
      s_turnAroundTime = 0;
  }
  // The camera is told on changes only, not every tick.
  if (moving != s_moving) {
    s_host->setCameraMode(CAM_MODE_HEADING, moving);
    s_moving = moving;
  }
}

// ---------------------------------------------------------------------------
// Keys

void GmWalkKeyDown(uint32_t command, uint32_t *taken) {
  *taken = 1;
  switch (command) {
  case WALK_CMD_STRAFE_LEFT:
    // The newest key of an opposite pair wins; GmWalkKeyUp brings the other back if it is still
    // down.
    s_keyStrafeLeft = true;
    s_keyStrafeRight = false;
    break;
  case WALK_CMD_STRAFE_RIGHT:
    s_keyStrafeRight = true;
    s_keyStrafeLeft = false;
    break;
  case WALK_CMD_TURN_LEFT:
    s_keyTurnLeft = true;
    s_keyTurnRight = false;
    break;
  case WALK_CMD_TURN_RIGHT:
    s_keyTurnRight = true;
    s_keyTurnLeft = false;
    break;
  case WALK_CMD_FORWARD:
    if ((s_walkFlags & WALK_DOUBLE_TAP) && s_keyState[1]) {
      // Closing the slot makes a third tap an ordinary press, which ends the auto-run. Clearing
      // the forward key leaves the running to s_autoRun alone, so the release does not stop it.
      CloseSlot(1);
      s_autoRun = true;
      s_keyForward = false;
    } else {
      if (s_walkFlags & WALK_DOUBLE_TAP) {
        s_keyState[1] = 1;
        s_host->timerAdd(DOUBLE_TAP_SECONDS, 1);
      }
      s_keyForward = true;
      s_autoRun = false;
    }
    s_keyBack = false;
    break;
  case WALK_CMD_BACK:
    if (s_walkFlags & WALK_DOUBLE_TAP) {
      if (s_keyState[2]) {
        // The second tap does not set s_keyBack; GmWalkTurnAround closes the window even when it
        // refuses to turn.
        GmWalkTurnAround();
        break;
      }
      s_keyState[2] = 1;
      s_host->timerAdd(DOUBLE_TAP_SECONDS, 2);
    }
    s_keyBack = true;
    s_autoRun = false;
    s_keyForward = false;
    break;
  case WALK_CMD_TURN_AROUND:
    GmWalkTurnAround();
    break;
  case WALK_CMD_AUTO_RUN:
    s_autoRun = !s_autoRun;
    s_keyForward = false;
    s_keyBack = false;
    break;
  default:
    *taken = 0;
    return;
  }
  // A handled press gives the movement back to the keys. Unknown commands return earlier and leave
  // a clicked walk alone.
  s_walkFlags &= ~WALK_EXTERNAL;
}

// Leaves WALK_EXTERNAL as it is, so letting go of a key does not interrupt a clicked walk.
// Releases of turn-around and auto-run are not taken, because those commands keep no held state.
void GmWalkKeyUp(uint32_t command, uint32_t *taken) {
  // Releasing one of a pair resumes the other while a key bound to it is down.
  struct Pair {
    uint32_t command;
    bool *released;
    uint32_t opposite;
    bool *resumed;
  };
  const Pair pairs[] = {
      {WALK_CMD_STRAFE_LEFT, &s_keyStrafeLeft, WALK_CMD_STRAFE_RIGHT, &s_keyStrafeRight},
      {WALK_CMD_STRAFE_RIGHT, &s_keyStrafeRight, WALK_CMD_STRAFE_LEFT, &s_keyStrafeLeft},
      {WALK_CMD_TURN_LEFT, &s_keyTurnLeft, WALK_CMD_TURN_RIGHT, &s_keyTurnRight},
      {WALK_CMD_TURN_RIGHT, &s_keyTurnRight, WALK_CMD_TURN_LEFT, &s_keyTurnLeft},
      {WALK_CMD_BACK, &s_keyBack, WALK_CMD_FORWARD, &s_keyForward},
      {WALK_CMD_FORWARD, &s_keyForward, WALK_CMD_BACK, &s_keyBack},
  };
  for (const Pair &pair : pairs) {
    if (pair.command != command)
      continue;
    *pair.released = false;
    if (s_host->commandKeyDown(pair.opposite))
      *pair.resumed = true;
    *taken = 1;
    return;
  }
  *taken = 0;
}

void GmWalkOnDoubleTapTimer(uint32_t slot) {
  ASSERT_MSG(slot < KEYSTATES, "evt.code < KEYSTATES");
  if (s_walkFlags & WALK_DOUBLE_TAP)
    s_keyState[slot] = 0;
}

// Raises a flag that the next GmWalkUpdate acts on. A held mouse button refuses the turn, but the
// back key's window is closed either way.
void GmWalkTurnAround() {
  CloseSlot(2);
  if (s_mouseButtons & 7)
    return;
  s_turnAround = true;
  s_turnAroundTime = Now();
}

void GmWalkSetDoubleTap(bool on) {
  if (on) {
    s_walkFlags |= WALK_DOUBLE_TAP;
    return;
  }
  // With the flag off the timer handler no longer clears slots, so a window left open here would
  // make the first tap after re-enabling count as a second one.
  for (uint32_t slot = 0; slot < KEYSTATES; ++slot)
    CloseSlot(slot);
  s_walkFlags &= ~WALK_DOUBLE_TAP;
}

bool GmWalkIsCommandKeyDown(uint32_t command) { return s_host->commandKeyDown(command); }

void GmWalkRegisterKeys(uint32_t frame) {
  // The same eight values as the WALK_CMD_ constants; a new command must be added here as well as
  // to the switch in GmWalkKeyDown.
  static const uint32_t COMMANDS[] = {145, 146, 162, 163, 172, 177, 173, 183};
  for (uint32_t command : COMMANDS)
    FrameRegisterKey(frame, command, 4);
}

// ---------------------------------------------------------------------------
// Mouse and stick

void GmWalkSetAnalog(float x, float y) {
  // Even a centred stick takes the movement back from a click, so a caller should report changes
  // rather than every tick.
  s_walkFlags &= ~WALK_EXTERNAL;
  s_analog[0] = x;
  s_analog[1] = y;
}

void GmWalkSetMouseButtons(uint32_t held, bool pressed) {
  // The left-button bit is kept, because the click and steering calls own it.
  s_mouseButtons = (s_mouseButtons & 1) | (held & 6);
  if (pressed)
    s_walkFlags &= ~WALK_EXTERNAL;
  else if (s_walkFlags & WALK_EXTERNAL)
    return;
  if ((held & 6) && s_holdSteering)
    EndHoldSteering();
}

void GmWalkSetCursor(const float point[2]) {
  float dx = point[0] - s_cursor[0], dy = point[1] - s_cursor[1];
  // The limit is squared, about 0.03 in view coordinates. The stored point does not move on a
  // rejected call, so a slow drift adds up until it passes.
  if (dx * dx + dy * dy < 0.001f)
    return;
  s_cursor[0] = point[0];
  s_cursor[1] = point[1];
  if (!(s_mouseButtons & 1))
    return;
  // A drag starts the steering clock if the press did not; later moves leave it running, so moving
  // the cursor does not delay steering.
  if (!s_pressTime)
    s_pressTime = Now();
  s_walkFlags &= ~WALK_EXTERNAL;
  s_autoRun = false;
}

void GmWalkClickMove(const float point[2]) {
  // Settle key movement first; the click then owns the movement, so held
  // keys stay silent until the player presses one again.
  s_walkFlags |= WALK_EXTERNAL;
  s_autoRun = false;
  GmWalkUpdate(0);
  s_mouseButtons |= 1;
  s_cursor[0] = point[0];
  s_cursor[1] = point[1];
  // Starts the steering clock, so a click that is held and dragged turns into steering.
  s_pressTime = Now();
  s_autoRun = false;
  s_turnAround = false;
  float hit[3];
  int32_t plane = 0;
  // When the ray hits nothing no request is made, but the button, the press time and WALK_EXTERNAL
  // stay set.
  if (!s_host->castRay(point, hit, &plane))
    return;
  GmWalkPoint target = {hit[0], hit[1], plane, 0};
  s_host->showGroundMarker(target);
  GmWalkMoveToPoint(target);
}

void GmWalkBeginMouseSteer() {
  s_walkFlags &= ~WALK_EXTERNAL;
  s_mouseButtons |= 1;
  s_cursor[0] = s_cursor[1] = 0;
  // Unlike a click, this press starts no clock; steering waits for the first cursor move.
  s_pressTime = 0;
  s_turnAround = false;
  s_autoRun = false;
}

void GmWalkEndMouseSteer() {
  s_mouseButtons &= ~1u;
  s_cursor[0] = s_cursor[1] = 0;
  s_pressTime = 0;
  // Releasing the button of a plain click must not send a stop, or the walk to the clicked point
  // would end with it.
  if (!(s_walkFlags & WALK_EXTERNAL) && s_holdSteering)
    EndHoldSteering();
}

// ---------------------------------------------------------------------------
// Taking over from the keyboard

void GmWalkMoveTo(const GmWalkPoint &point) {
  if (!s_player)
    return;
  s_walkFlags |= WALK_EXTERNAL;
  s_autoRun = false;
  // Runs before the request so that a pending turn-around goes out first and cannot replace the
  // walk on the next tick.
  GmWalkUpdate(0);
  GmWalkMoveToPoint(point);
}

// Silences held keys until the next press, instead of sending a stop request of its own.
void GmWalkStop() {
  s_walkFlags |= WALK_EXTERNAL;
  s_autoRun = false;
  GmWalkUpdate(0);
}

void GmWalkCancelAutoRun() { s_autoRun = false; }

// Clears held input even when the player is unchanged. The walk flags survive, so the double-tap
// setting carries over; GmWalkReset drops them too.
void GmWalkSetPlayer(uint32_t player) {
  ClearState();
  s_player = player;
}

void GmWalkReset() {
  ClearState();
  s_walkFlags = 0;
  s_player = 0;
}

void GmWalkPingAtCursor(const float point[2]) {
  float hit[3];
  int32_t plane = 0;
  if (s_host->castRay(point, hit, &plane))
    s_host->mapPing(hit[0], hit[1], plane);
}

void GmWalkPingStartPoint(uint32_t index) {
  float point[2];
  if (s_host->startPoint(index, point))
    s_host->mapPing(point[0], point[1], 0);
}

// ---------------------------------------------------------------------------
// Requests

void GmWalkSendDirection(const AgentPoint &position, const float direction[2], float distance,
                         int32_t forward, int32_t strafe, bool send) {
  // Works on a normalised copy, so callers may pass raw differences such as the ground hit minus
  // the position.
  float dir[2] = {direction[0], direction[1]};
  // A zero direction (a click on the character itself) has nowhere to go.
  if (!Normalize2(dir))
    return;
  float x = position.x + dir[0] * distance;
  float y = position.y + dir[1] * distance;
  // Plane -1 marks a target made from a direction, so a clicked point with the same x and y does
  // not count as a repeat. From (100, 0) along (1, 0) over 768 units the target is (868, 0) with
  // plane -1. The exact comparison catches repeats while the character stands still.
  if (s_lastTarget.plane == -1 && s_lastTarget.x == x && s_lastTarget.y == y)
    return;
  if (send)
    s_lastTarget = {x, y, -1, 0};
  s_host->moveDirection(dir, distance, forward, strafe, send);
}

void GmWalkMoveToPoint(const GmWalkPoint &point) {
  // The altitude is left out of the comparison: points that differ only in z are the same target.
  if (point.x == s_lastTarget.x && point.y == s_lastTarget.y && point.plane == s_lastTarget.plane)
    return;
  s_lastTarget = point;
  AgentPoint target = {point.x, point.y, point.plane, 0};
  s_host->moveToPoint(target);
}

void GmWalkSetTurn(float value) {
  if (value == s_sentTurn)
    return;
  s_sentTurn = value;
  s_host->setRotation(value);
}

void GmWalkStopSend() {
  // Forgetting the target lets the same point be requested again after a stop.
  s_lastTarget = {INF, INF, 0, 0};
  s_host->syncPosition();
}

// Fills a snapshot; later ticks do not change it.
void GmWalkGetState(GmWalkState *out) {
  out->walkFlags = s_walkFlags;
  out->player = s_player;
  out->autoRun = s_autoRun;
  out->keyForward = s_keyForward;
  out->keyBack = s_keyBack;
  out->keyStrafeLeft = s_keyStrafeLeft;
  out->keyStrafeRight = s_keyStrafeRight;
  out->keyTurnLeft = s_keyTurnLeft;
  out->keyTurnRight = s_keyTurnRight;
  for (uint32_t i = 0; i < KEYSTATES; ++i)
    out->keyState[i] = s_keyState[i];
  out->turnAround = s_turnAround;
  out->holdSteering = s_holdSteering;
  out->analogActive = s_analogActive;
  out->moving = s_moving;
  out->turnTime = s_turnTime;
  out->lastTarget = s_lastTarget;
}
