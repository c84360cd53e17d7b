// The game selection window ("ObserveSelect"): the observable games, kept
// fresh every 15 s, and the button that asks to observe the chosen one.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  OB_SELECT_CHILD_TITLE = 0,
  OB_SELECT_CHILD_LIST = 1,
  OB_SELECT_CHILD_EMPTY = 2,
  OB_SELECT_CHILD_CLOSE = 3,
  OB_SELECT_CHILD_OBSERVE = 4,
  OB_SELECT_CHILD_AUTO = 5,

  OB_AUTO_CHILD_CHECK = 0,
  OB_AUTO_CHILD_COUNTDOWN = 1,
  OB_AUTO_MSG_RESTART = 70,
  OB_AUTO_NOTIFY_EXPIRED = 6,
  OB_PREF_FLAG_AUTO = 26,

  // Sent when an observe request has ended, granted or refused.
  UI_MSG_OBSERVE_DONE = 0x1000010b,
};

int32_t ObGameSelectProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Child OB_SELECT_CHILD_AUTO: the check box for automatic observing and,
// while it is on, a 15 s countdown that tells the window to pick a game.
int32_t ObAutoObserveProc(const FrameMsgHdr *hdr, void *param, void *extra);
