// The fade layer's hooks in the frame system. UI thread only.
#pragma once

#include <cstdint>

struct Frame;

// The product of the frame's own opacity and its ancestors', up to and
// including its popup or overlay, clamped to 0..1.
float FrameEffectiveOpacity(const Frame *frame);
// Once per draw, at the start of the content update: frames whose fade
// ended with FRAME_FADE_DESTROY in the last update go, then every fade
// advances by the render elapsed seconds.
void FrameFadeUpdate(float seconds);
// The frame's fade ends with it.
void FrameFadeOnDestroy(Frame *frame);
