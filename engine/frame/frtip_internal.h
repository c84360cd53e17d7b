// The tooltip layer's hooks for the mouse layer and the frame's lifecycle.
// UI thread only.
#pragma once

struct Frame;

// The mouse layer's frame under the mouse (null: none) owns the current
// tooltip; moving onto the tooltip itself keeps it.
void FrameTipActivate(Frame *owner);
// Frame teardown.
void FrameTipRelease(Frame *frame);
