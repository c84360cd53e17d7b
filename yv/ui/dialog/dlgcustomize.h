// The window-layout page of the options window (DlgCustomizeProc, declared
// with the window): while it is open every movable game window has a
// placement frame over it, a list of check boxes shows and hides them, one
// button puts every window back at its default place and another restores
// the places they had when the page opened. It reads and writes only the
// windows' preferences. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : int32_t {
  DLG_CUSTOMIZE_CHILD_RESET = 0,
  DLG_CUSTOMIZE_CHILD_RESTORE = 1,
  DLG_CUSTOMIZE_CHILD_TEXT = 2,
  DLG_CUSTOMIZE_CHILD_TEXT2 = 3,
  DLG_CUSTOMIZE_CHILD_TITLE = 4,
  DLG_CUSTOMIZE_CHILD_VIEW = 5,
};

// The check boxes; create argument: the game view's GmHudCustomization.
// Each box's child code is its window's preference.
int32_t DlgCustomizeListProc(const FrameMsgHdr *hdr, void *param, void *extra);
