// The key bindings page of the options window: every game action in a
// list, the keys bound to the selected one, a box that captures the next
// key pressed, and Assign, Remove, Restore defaults and Revert. Every
// change is stored in the preferences at once; Revert restores the table
// of the moment the page opened. One page at a time.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The page; no create argument.
int32_t DlgKeyProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The capture box, a game edit that never takes typed text: the key
// pressed in it is reported to its parent.
int32_t DlgKeyCaptureProc(const FrameMsgHdr *hdr, void *param, void *extra);

enum : uint32_t {
  // From the capture box: a: the key captured, -1 when cleared.
  DLG_KEY_CAPTURE_NOTIFY_KEY = 12,
};
