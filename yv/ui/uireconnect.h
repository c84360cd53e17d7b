// The reconnect dialog "DlgReconnect": asks the player whether to return to
// the game a saved reconnect record points to. One of its messages counts
// three seconds down before Yes may be pressed. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter (required): what the shell knows of the question.
struct UiReconnectCreate {
  uint32_t withCountdown;
  uint32_t messageText;  // text id of the message
};

int32_t UiReconnectProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  UI_RECONNECT_NOTIFY_YES = 6,
  UI_RECONNECT_NOTIFY_NO = 7,
};

enum : int32_t {
  UI_RECONNECT_CHILD_ICON = 0,
  UI_RECONNECT_CHILD_MESSAGE = 1,
  UI_RECONNECT_CHILD_TIMER = 2,
  UI_RECONNECT_CHILD_YES = 3,
  UI_RECONNECT_CHILD_NO = 4,
};

// The game UI's looks, which live above this layer: the dialog skin added
// once the dialog is created (null: none), the button and the scrolling
// view. The client's start-up installs the skinned ones; by default the
// toolkit's plain button and view. Returns the previous table; null puts
// the defaults back.
struct UiReconnectSkinProcs {
  FrameProc dialog;
  FrameProc button;
  FrameProc view;
};
const UiReconnectSkinProcs *UiReconnectSetSkinProcs(const UiReconnectSkinProcs *procs);

// The countdown's text for a countdown value (negative while it runs):
// text 1130 with the minutes and seconds of |floor(countdown)| as "%02i".
const char16_t *UiReconnectCountdownText(float countdown);
