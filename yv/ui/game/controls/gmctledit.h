// The game's edit box that gives up the keyboard focus when the player
// presses Enter, Escape or Tab in it, so that the game's keys work again
// at once. Used by edit boxes of the party search, guild and vendor
// windows.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Class flags of its entry (FrameSetClassFlags) that keep the focus.
enum : uint32_t {
  GM_CTL_EDIT_KEEP_FOCUS_ENTER = 0x1,
  GM_CTL_EDIT_KEEP_FOCUS_ESCAPE = 0x2,
  GM_CTL_EDIT_KEEP_FOCUS_TAB = 0x4,
};

// Its base is the shell's skinned edit control (UiCtlEditProc).
int32_t GmCtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra);
