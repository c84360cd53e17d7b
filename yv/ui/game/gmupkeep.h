// The upkeep info: the tooltip the effects strip shows over an enchantment
// an agent keeps up: the skill's name, who keeps it up, and a fixed line.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  GM_UPKEEP_TEXT_NOT_A_CHARACTER = 704,
  GM_UPKEEP_TEXT_FOOTER = 1114,
};

// A tooltip proc (FrameSetTooltip); argument: GmEffectUpkeepTipCreate.
int32_t GmUpkeepInfoProc(const FrameMsgHdr *hdr, void *param, void *extra);
