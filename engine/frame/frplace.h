// Frame placement: where frames want to be relative to their parents
// (anchors and four edge values), measuring, the margin helpers controls
// stack their children with, point conversion, and the screen units.
//
// Placement calls never lay out on the spot: they store the wish and queue
// the frame; the layout pass (frplace_internal.h) places every queued frame
// once per drawn frame, parents before children, and tells each frame
// (FRAME_MSG_LAYOUT, FRAME_MSG_PLACED).
//
// Frame ids as in frame.h: 0 asserts "frameId" (outputs zeroed) unless a
// call says 0 is the root. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct FramePosition;

// Anchor flags of a position record.
enum : uint32_t {
  FRAME_ANCHOR_UNPLACED = 0x1,  // no position set yet
  FRAME_ANCHOR_LEFT = 0x2,
  FRAME_ANCHOR_BOTTOM = 0x4,
  FRAME_ANCHOR_RIGHT = 0x8,
  FRAME_ANCHOR_TOP = 0x10,
};

// Placement messages.
enum : uint32_t {
  FRAME_MSG_HIT_TEST_CLIENT = 20,
  FRAME_MSG_HIT_TEST = 21,
  FRAME_MSG_PLACED = 48,
};

// Param of FRAME_MSG_HIT_TEST and FRAME_MSG_HIT_TEST_CLIENT: the point
// relative to the rectangle's lower-left corner, the rectangle's size.
struct FrameHitTestRec {
  float x, y;
  float width, height;
  uint32_t *result;
};

// Param of FRAME_MSG_PLACED: the frame rectangle relative to the parent's
// client lower-left corner, its size, the parent's client size.
struct FramePlacedRec {
  float x, y;
  float width, height;
  float parentWidth, parentHeight;
};

// Param of FRAME_MSG_LAYOUT: the client size and the frame rectangle
// relative to the client's lower-left corner (twice).
struct FrameLayoutRec {
  float clientWidth, clientHeight;
  FrameRect frame;
  FrameRect frame2;
};

// Param of FRAME_MSG_MEASURE: the available size inside the insets and
// where the class writes the size it wants (preset 0, 0).
struct FrameMeasureRec {
  float availWidth, availHeight;
  FramePoint *desired;
};

// Param of FRAME_MSG_UI_SCALE.
struct FrameUiScaleRec {
  uint32_t mode;
  uint32_t flag;  // bit 1 of the flags given to FrameSetUiScale
};

// ---- Placing -------------------------------------------------------------------

// The rectangle at pos with size inside the parent's client area, kept
// there by anchorFlags when the parent changes size. A frame without
// parent is left alone.
void FrameSetRectAnchored(uint32_t frame, const FramePoint &pos, const FramePoint &size,
                          uint32_t anchorFlags);
// Anchored left and bottom.
void FrameSetRect(uint32_t frame, const FramePoint &pos, const FramePoint &size);
// Keeps the current size; anchored left and bottom.
void FrameMove(uint32_t frame, const FramePoint &pos);
// Keeps the anchored edge; negative sizes become 1; an axis anchored on
// both sides follows the parent and is left alone.
void FrameSetSize(uint32_t frame, const FramePoint &size);
void FrameSetWidth(uint32_t frame, float width);
void FrameSetHeight(uint32_t frame, float height);
// The raw record; setting queues the frame.
void FrameSetPosition(uint32_t frame, const FramePosition *position);
void FrameGetPosition(uint32_t frame, FramePosition *position);
// frame 0: the root. Any output may be null.
void FrameGetPlacement(uint32_t frame, FramePoint *posInParent, FramePoint *size,
                       FramePoint *parentSize, uint32_t *anchorFlags);
// The insets FRAME_MSG_GET_INSETS reports: {left, bottom, right, top}.
void FrameGetInsets(FrameRect *out, uint32_t frame);
// The client rectangle clipped by the ancestors, snapped to pixels.
void FrameGetVisibleRect(FrameRect *out, uint32_t frame);
// Whole units, 0 for the form's; queue the frame when they change.
void FrameSetDefSize(uint32_t frame, int32_t width, int32_t height);
void FrameGetDefSize(FramePoint *out, uint32_t frame);
void FrameSetMaxSize(uint32_t frame, int32_t width, int32_t height);
// The size the frame wants inside available (0 or less: unlimited).
void FrameMeasure(FramePoint *out, uint32_t frame, const FramePoint &available);
void FrameGetDesiredSize(FramePoint *out, uint32_t frame);
// The next layout pass sends the frame FRAME_MSG_LAYOUT even when its
// client size did not change.
void FrameInvalidateLayout(uint32_t frame);
// Tells the parent the frame's size may have changed.
void FrameRecalcLayout(uint32_t frame);
// Whole units; moves the children and clips them to the client area.
void FrameSetScrollOffset(uint32_t frame, const FramePoint &offset);
// Frames may be 0 for the root and must differ.
void FrameConvertPoint(FramePoint *out, uint32_t srcFrame, const FramePoint &point,
                       uint32_t dstFrame);
// -1..1 across the client area to client units.
void FrameNormalizedToClient(FramePoint *out, uint32_t frame, const FramePoint &point);
// A perspective projection over the frame's clip rectangle; fov is given
// for a 4:3 diagonal and converted for other types.
void FrameSetProjection(uint32_t frame, float fov, float farZ, uint32_t perspectiveType);

// ---- Margins ---------------------------------------------------------------------

// What a margin helper is given and gives back.
struct FrameMarginsParams {
  enum : uint32_t {
    INPUT_WIDTH_FIXED = 0x1,
    INPUT_WIDTH_MIN = 0x2,  // min(given, desired)
    INPUT_WIDTH_MAX = 0x4,  // max(given, desired)
    INPUT_HEIGHT_FIXED = 0x8,
    INPUT_HEIGHT_MIN = 0x10,
    INPUT_HEIGHT_MAX = 0x20,
    INPUT_ILLEGAL_BIT_FIRST = 0x40,
  };
  uint32_t inputMask;
  float width;
  float height;
  float outX;
  float outY;
  float outWidth;
  float outHeight;
};

// Placement flags of FrameMarginsPlace and FrameMarginsMeasure; the edge
// flags of FrameMarginsShrink and FrameMarginsReserve are the edges' bits.
enum : uint32_t {
  FRAME_MARGINS_BOTTOM = 0x1,
  FRAME_MARGINS_CENTER = 0x2,
  FRAME_MARGINS_LEFT = 0x4,
  FRAME_MARGINS_RIGHT = 0x8,
  FRAME_MARGINS_TOP = 0x10,
  FRAME_MARGINS_FILL_WIDTH = 0x20,
  FRAME_MARGINS_FILL_HEIGHT = 0x40,
  FRAME_MARGINS_USE_WIDTH = 0x80,
  FRAME_MARGINS_USE_HEIGHT = 0x100,
  FRAME_MARGINS_EDGE_FLAGS = 0x1D,
};

// margins is {left, bottom, right, top}; params may be null (inputMask 0).
void FrameMarginsPlace(uint32_t frame, uint32_t flags, FrameRect *margins,
                       FrameMarginsParams *params);
// As FrameMarginsPlace without placing; grows occupiedDims by what was used.
void FrameMarginsMeasure(uint32_t frame, uint32_t flags, FrameRect *margins,
                         FramePoint *occupiedDims, FrameMarginsParams *params);
void FrameMarginsReserve(float amount, uint32_t marginsFlags, FrameRect *margins,
                         FramePoint *occupiedDims);
void FrameMarginsShrink(float amount, uint32_t marginsFlags, FrameRect *margins);

// ---- Units and scale -------------------------------------------------------------

// UI units per pixel.
float FrameGetPixelSize();
// Up to the next whole pixel (within 0.01 of one).
float FrameSnapToPixel(float x);
// The root's size in UI units.
void FrameGetScreenSize(FramePoint *out);
// Unless flags has 0x1: selects font set `mode` and recomputes the screen
// units and the whole layout. Then broadcasts FRAME_MSG_UI_SCALE.
void FrameSetUiScale(uint32_t mode, uint32_t flags);
// The font set follows the interface language: flags 0x1 keeps the
// toolkit's language, 0x2 (a temporary language) goes out with the
// broadcast, on which controls decode their texts again.
void FrameSetLanguage(uint32_t language, uint32_t flags);
void FrameSetScaleLevel(int32_t level);
int32_t FrameGetScaleLevel();
// Automatic scaling is never on.
bool FrameIsUiAutoScaled();
