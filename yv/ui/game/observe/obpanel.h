// The observer options panel ("ObserveAuto"), a HUD child while observing:
// follow the observed point with the overview camera, and hide the UI
// after a while without input.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  OB_PANEL_CHILD_FOLLOW = 0,
  OB_PANEL_CHILD_HIDE = 1,
  OB_PREF_FLAG_FOLLOW = 24,
  OB_PREF_FLAG_HIDE = 25,
  OB_CAM_MODE_FOLLOW = 8,
};

int32_t ObObservePanelProc(const FrameMsgHdr *hdr, void *param, void *extra);
