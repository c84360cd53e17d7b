// Tooltips: a frame's definition of the popup that shows beside it while
// the mouse rests on it. At most one tooltip frame exists, the root's child
// with child code -1. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Placement flags: which point of the owner the tooltip attaches to
// (anchor) and which point of the tooltip sits there (align).
enum : uint32_t {
  FRAME_TIP_BOTTOM = 0x1,
  FRAME_TIP_LEFT = 0x2,
  FRAME_TIP_RIGHT = 0x4,
  FRAME_TIP_TOP = 0x8,
};

// Copies createBytes bytes of createParam when createBytes > 0, else keeps
// the pointer. A showing tooltip of the frame is made again.
void FrameSetTooltip(uint32_t frame, uint32_t tipStyle, FrameProc proc, void *createParam,
                     uint32_t createBytes);
// Defaults: anchor TOP | RIGHT, align BOTTOM | LEFT, no offset.
void FrameSetTooltipPlacement(uint32_t frame, uint32_t anchorFlags, uint32_t alignFlags,
                              const FramePoint &offset);
// Clears the definition but keeps the placement; closes a showing tooltip.
void FrameClearTooltip(uint32_t frame);
bool FrameHasTooltip(uint32_t frame);
// The tooltip frame, or 0.
uint32_t FrameGetTooltipFrame();
