// The selection background: the hover and selected highlight behind a
// list item, used by skill list rows and the lists of many windows.
// Transparent to the mouse; it draws the shell's state background.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Control messages; param: on (non-null) or off.
enum : uint32_t {
  GM_CTL_SELECTION_MSG_SET_HOVER = 70,
  GM_CTL_SELECTION_MSG_SET_SELECTED = 71,
  GM_CTL_SELECTION_MSG_GET_STATE = 0x7ffffff0,  // extra: uint32_t * (tests)
};

enum : uint32_t {
  GM_CTL_SELECTION_HOVER = 0x1,
  GM_CTL_SELECTION_SELECTED = 0x2,
};

int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The state bits (tests).
uint32_t GmCtlSelectionGetState(uint32_t frame);
