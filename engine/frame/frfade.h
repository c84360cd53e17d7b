// Frame opacity and timed fades. A frame's own opacity multiplies with its
// ancestors' up to its popup or overlay; a frame whose result rounds to
// alpha 0 is transparent: not drawn, not hit, not visible. A fade may end
// by giving the frame the focus or by destroying it. UI thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
  FRAME_FADE_DESTROY = 0x1,       // destroy the frame when the fade completes
  FRAME_FADE_FOCUS = 0x2,         // give it the focus when the fade completes
  FRAME_FADE_FROM_SOURCE = 0x4,   // start at the source opacity
};

// 0 to 1. A running fade continues from the new value.
void FrameSetOpacity(uint32_t frame, float opacity);
float FrameGetOpacity(uint32_t frame);
// Replaces a running fade of the frame. Without FRAME_FADE_FROM_SOURCE the
// fade starts where the current opacity lies between source and target.
void FrameFadeOpacity(uint32_t frame, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags);
bool FrameIsFading(uint32_t frame);
