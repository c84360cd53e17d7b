// The game view as the HUD's switchboard: the UI messages of the service
// clients and game windows that the view subscribes to, each turned into a
// HUD action (a window, a notice, a chat line, the camera, a screen
// effect). UI thread only; broadcasts are synchronous.
#pragma once

#include <cstdint>

enum : uint32_t {
  GM_MSG_CHAT_LINE = 0x1000007e,  // {kind, coded text}
  GM_MSG_OVERLAY = 0x1000001f,
  GM_MSG_STATE_EFFECT = 0x10000034,  // {kind, strength (f32)}
  GM_MSG_SHAKE_AT_AGENT = 0x10000072,  // {strength, duration (f32), agent}
  GM_MSG_SHAKE_AT_POINT = 0x10000073,  // {strength, duration, x, y (f32)}
  GM_MSG_SHELL_PROMOTION = 0x1000017e,
};

// Child codes of the view's agent texts (+ agent or speaker id).
enum : int32_t {
  CONTROL_ERROR_LINE = 4,
  CONTROL_AGENT_TEXT_FIRST = 0x1000000,
  CONTROL_SPEECH_FIRST = 0x2000000,
  CONTROL_NAME_TEXT_FIRST = 0x3000000,
};

// Subscribes the view to every message of the switchboard.
void GmViewMsgSubscribe(uint32_t view);
// 1 when the message is the switchboard's.
int32_t GmViewMsgDispatch(uint32_t view, uint32_t msgId, void *param);
// The switchboard's view timers; true when timerId was one of them.
bool GmViewMsgOnTimer(uint32_t view, uint32_t timerId);

// How many messages the switchboard answers (its table's rows).
uint32_t GmViewMsgCount();

// The floating dialogs of the view.
uint32_t GmViewDialogShow(uint32_t view, uint32_t dialog, bool show, const void *createArg);
void GmViewDialogToggle(uint32_t view, uint32_t dialog, const void *createArg);
void GmViewDialogCloseNpc(uint32_t view);
