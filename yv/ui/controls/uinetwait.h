// The network-wait dialog: a one-button message box an owner creates as a
// child of its window while it waits for a server answer. It stays hidden
// for three seconds, then shows and takes the keyboard focus; its button
// notifies the owner (7, the message box's cancel). The owner destroys it
// when the answer comes. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// No create argument.
int32_t DlgNetCancelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The skinned dialog class added to the box, where the game skin has one.
void DlgNetCancelSetDialogSkin(FrameProc dialogSkin);
