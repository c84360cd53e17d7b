// The placement layer behind the frame API: each frame's FramePlacement,
// the layout queue and pass, rectangles, hit testing, snapping and the
// draw transforms. The frame record's lifecycle, the system's passes and
// the mouse, non-client and content layers call in here.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"

// ---- Lifecycle -----------------------------------------------------------------
//
// The frame record's lifecycle calls Init when a record (the root's too) is
// built, Attach when its class chain is complete, and Detach with
// FrameLayoutItemsRelease (franchor.h) at teardown. The system's passes
// call FrameSetScreenSize at start-up and on a new view size (then
// FrameResetLayoutAll), FrameLayoutPass in every drawn frame, and
// FrameFontFlushCache (frfont.h) at shutdown.

// When the record is built: anchors unplaced, everything 0, queued.
void FramePlacementInit(Frame *frame);
// When the class chain is complete: a parent that follows its children's
// sizes (FRAME_STYLE_PARENT_RECALC / _LAYOUT) hears of the new child.
void FramePlacementAttach(Frame *frame);
// At teardown: as Attach for the parent, and the frame leaves the queue.
void FramePlacementDetach(Frame *frame);

// ---- Wishes (each queues the frame) --------------------------------------------

void FramePlacementSetRect(Frame *frame, float x, float y, float w, float h, uint32_t flags);
// Keep the resolved size; anchored left and bottom / left and top, y then
// being the distance below the parent's client top.
void FramePlacementMove(Frame *frame, float x, float y);
void FramePlacementMoveFromTop(Frame *frame, float x, float y);
void FramePlacementSetWidth(Frame *frame, float width);
void FramePlacementSetHeight(Frame *frame, float height);
void FramePlacementSetScrollOffset(Frame *frame, float x, float y);
// pending: the next pass sends FRAME_MSG_LAYOUT whatever happens.
void FramePlacementQueue(Frame *frame, bool pending);
void FramePlacementPropagateChange(Frame *frame);

// ---- Queries -------------------------------------------------------------------

// The position record as a rectangle relative to the parent's client
// lower-left corner.
FrameRect FramePlacementResolve(const Frame *frame);
FramePoint FramePlacementMeasure(Frame *frame, float availWidth, float availHeight);
// The DefSize override per axis, else the form control's minimum size.
FramePoint FramePlacementGetMinSize(const Frame *frame);
// The limit of user resizing; 0 for none.
void FramePlacementGetMaxSize(const Frame *frame, int32_t out[2]);
// Asks FRAME_MSG_GET_INSETS: {left, bottom, right, top}.
FrameRect FramePlacementGetInsets(Frame *frame);
FramePoint FramePlacementGetPosInParent(const Frame *frame);
FramePoint FramePlacementGetPosFromTop(const Frame *frame);
FramePoint FramePlacementClientToScreen(const Frame *frame, FramePoint p);
FramePoint FramePlacementScreenToClient(const Frame *frame, FramePoint p);
FramePoint FramePlacementClientToNorm(const Frame *frame, FramePoint p);
FramePoint FramePlacementNormToClient(const Frame *frame, FramePoint p);
// Element code under the screen point; 0 a miss, 1 the frame, or what the
// frame's procs answered.
uint32_t FramePlacementHitTest(Frame *frame, FramePoint p);

// ---- Drawing ------------------------------------------------------------------

FrameRect FramePlacementGetClipRect(const Frame *frame);
FrameRect FramePlacementGetSnappedClipRect(const Frame *frame);
FrameRect FramePlacementGetSnappedClientRect(const Frame *frame);
// The screen for top-level frames and the root, else the parent's clip
// rectangle snapped outwards.
FrameRect FramePlacementGetOuterClipRect(const Frame *frame);
// Orthographic projections for the frame's content (its own clip) and for
// clipped drawing (its outer clip); the view is moved to the snapped
// client origin.
void FramePlacementSetContentTransform(const Frame *frame);
void FramePlacementSetClippedTransform(const Frame *frame);
void FramePlacementSetProjection(const Frame *frame, float fov, float farZ, uint32_t type);

// Outwards to whole pixels.
FrameRect RectSnapOut(const FrameRect &r);

// ---- Passes -------------------------------------------------------------------

// Places every queued frame, parents first. Once per drawn frame.
void FrameLayoutPass();
// Forgets every frame's rectangles and queues the whole tree.
void FrameResetLayoutAll();
// The screen in pixels: recomputes the root size and the pixel size, and
// broadcasts FRAME_MSG_SCREEN_SIZE when the pixels changed.
void FrameSetScreenSize(uint32_t width, uint32_t height);
// Frames waiting for the layout pass.
uint32_t FrameLayoutQueueCount();

// ---- Seams for the layers above -----------------------------------------------

struct FramePlaceHooks {
  // The frame's content after a layout: rebuild every layer, or re-place
  // them where the frame moved.
  void (*contentChanged)(Frame *frame, bool rebuild);
  // The non-client layer after a UI scale change.
  void (*uiScaleChanged)(uint32_t mode, uint32_t flags);
};
// Returns the previous hooks; null members do nothing.
FramePlaceHooks FramePlaceSetHooks(const FramePlaceHooks &hooks);
