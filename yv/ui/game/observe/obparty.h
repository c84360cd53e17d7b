// The observe panel: the party window's body while observing. A row of
// team buttons, one per team of the game, picks the team whose roster the
// panel shows below them.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  OB_PANEL_CHILD_SWITCH = 0,
  OB_PANEL_CHILD_VIEW = 1,
  OB_PANEL_MSG_HEIGHT = 70,  // extra: float *, the roster's height
  OB_PANEL_MSG_TEAM = 71,    // param: the team to show
  OB_SWITCH_CHILD_MENU = 0,  // the team buttons are team id + 1
  OB_SWITCH_MSG_CURRENT = 70,  // extra: uint32_t *
  OB_SWITCH_MSG_SET = 71,      // param: the team
  OB_BUTTON_MSG_TEAM = 81,     // param: the team
  // Notifications to the panel's parent.
  OB_PANEL_NOTIFY_TEAM = 6,  // a: the team shown
  OB_PANEL_NOTIFY_MENU = 7,  // a: ObSwitchMenuRec *
  OB_PANEL_NOTIFY_FIT = 8,
};

// Where the menu button sits, in the switch's coordinates.
struct ObSwitchMenuRec {
  float x0, y0, x1, y1;
  uint32_t team;
};

int32_t ObPartyPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t ObPartySwitchProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t ObPartyButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
