// The observed-parties HUD: while observing, a row of party rosters of the
// teams the character client ranks most interesting, kept in the corner of
// the screen half the HUD sits in.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  OB_HUD_CHILD_LIST = 0,
  OB_HUD_ROSTER_CODE = 0x1000000,  // + team id
  OB_HUD_ROSTER_STYLE = 0x17300,
};

// The HUD child "ObservedPartiesHud" of the game view.
int32_t ObPartiesHudProc(const FrameMsgHdr *hdr, void *param, void *extra);
// Its list of rosters (child OB_HUD_CHILD_LIST), made once the observed
// parties are known.
int32_t ObPartiesListProc(const FrameMsgHdr *hdr, void *param, void *extra);
