// Two small dialogs other windows open: the time-out dialog, a message box
// that asks the player to keep a change and reverts it on its own when the
// countdown runs out; and the re-authentication panel, a text and a button
// that opens the account sign-in dialog inside an error box.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// Time-out dialog

// Create argument: the coded prompt, or null. The owner sets the texts of
// the message box's buttons and then calls DlgTimeoutStart. The no button
// (9, also sent when the time runs out) is the revert answer, the yes
// button (11) keeps the change; the dialog closes after either.
int32_t DlgTimeoutProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Counts down from `seconds`; the first tick comes on the next pass.
void DlgTimeoutStart(uint32_t dialog, uint32_t seconds);

enum : uint32_t {
  DLG_TIMEOUT_TEXT = 1416,  // {prompt, seconds left}
};

// ---------------------------------------------------------------------------
// Re-authentication panel

enum : int32_t {
  UI_REAUTH_CHILD_BUTTON = 0,
  UI_REAUTH_CHILD_TEXT = 1,
  UI_REAUTH_CHILD_BOX = 2,
};

// No create argument.
int32_t UiReauthProc(const FrameMsgHdr *hdr, void *param, void *extra);
