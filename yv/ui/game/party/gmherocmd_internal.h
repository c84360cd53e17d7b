// What the commander panels share: their button art and their tooltips.
#pragma once

#include <cstdint>

#include "engine/frame/frimglist.h"

// A sheet of 32 x 32 button images; the caller closes it.
HFrameImageList CommanderImageList(uint32_t fileId, Coord2u art, uint32_t count);
// The shared 32 x 32 highlight; the caller closes it.
HFrameImageList CommanderHighlightList();
// The frame's tooltip shows the coded text (copied).
void CommanderSetTip(uint32_t frame, const char16_t *coded);
