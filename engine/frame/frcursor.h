// Cursors of the frame layer: six system cursor shapes, per-frame cursor
// art, the cursor's show counter, and the drag frame that follows the
// mouse. The art in use is handed to the device as a 32 x 32 hardware
// cursor. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/grtex.h"

constexpr uint32_t FRAME_CURSORS = 6;

// ---------------------------------------------------------------------------
// System cursors

// The current system cursor (cursor < FRAME_CURSORS); shown unless a
// frame's own art is in use.
void FrameSelectSysCursor(uint32_t cursor);
void FrameCursorSetSystem(uint32_t cursor);  // the same call
uint32_t FrameGetSysCursor();
// Replaces a system cursor's image (loaded by file name) and hot spot.
void FrameSetSysCursorArt(uint32_t cursor, const char16_t *filename, const int32_t hotspot[2]);

// ---------------------------------------------------------------------------
// Per-frame art

// The frame's art becomes a copy of a system cursor's.
void FrameSetCursor(uint32_t frame, uint32_t cursor);
// Image and hot spot from a file; the art is in use at once.
void FrameSetCursorArt(uint32_t frame, const char16_t *filename, const int32_t hotspot[2]);
// Image only; the hot spot stays (a frame without art starts from system
// cursor 0).
void FrameSetCursorImage(uint32_t frame, const char16_t *filename);
void FrameSetCursorTexture(uint32_t frame, HGrTexture texture);
void FrameClearCursor(uint32_t frame);
// The mouse layer, when the frame under the mouse changes: that frame's art
// (system cursor 0 when it has none), or for 0 the current system cursor.
void FrameActivateCursor(uint32_t frame);

// ---------------------------------------------------------------------------
// Showing

// Counted: the cursor shows while shows >= hides.
void FrameShowCursor(bool show);
bool FrameIsCursorShown();

// ---------------------------------------------------------------------------
// Drag frame

// One at most (asserts "frameProc && !s_dragFrame"): a popup under the root,
// child code -2, invisible to the mouse, size at the mouse minus grabOffset.
uint32_t FrameCreateDragFrame(uint32_t style, FrameProc proc, void *createParam,
                              const FramePoint &size, const FramePoint &grabOffset);
// Closes it (FrameClose, so it may refuse) and forgets it.
void FrameDestroyDragFrame();
uint32_t FrameGetDragFrame();
