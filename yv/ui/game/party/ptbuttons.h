// The party windows' small controls: the action buttons (remove the
// selected member, leave, open the party search), the join panel that
// accepts or declines a received invitation, the assist button, the agent
// commander button and the redirect dialog. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  PARTY_BUTTON_REMOVE = 0,
  PARTY_BUTTON_LEAVE = 1,
  PARTY_BUTTON_JOIN_BATTLE = 2,
  PARTY_BUTTON_SEARCH = 3,
  PARTY_BUTTON_TYPES = 4,
  // Messages of the action button: 81 stores a selection (PartySelection *),
  // 82 runs the action.
  PARTY_BUTTON_MSG_SELECTION = 81,
  PARTY_BUTTON_MSG_ACTIVATE = 82,
  // Notifications: 9 before an action, 10 after the button's state changed.
  PARTY_BUTTON_NOTIFY_ACTION = 9,
  PARTY_BUTTON_NOTIFY_UPDATED = 10,
  // Join panel: 6 with a: 1 when it lists invitations, 0 when none.
  PT_JOIN_NOTIFY_COUNT = 6,
};

// Create param: the type.
int32_t PtButtonProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtJoinPanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t PtRedirectDialogProc(const FrameMsgHdr *hdr, void *param, void *extra);
