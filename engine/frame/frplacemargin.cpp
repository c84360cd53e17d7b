// The margin helpers: controls stack their children by placing each one
// against an edge of the space left (the margins) and consuming what it
// used.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/frame/frplace.h"

namespace {

// Sizes and positions a frame inside a rectangle of free space, then takes the used part off that
// rectangle so the next call starts from what is left. FrameMarginsPlace and FrameMarginsMeasure
// share MarginsRun; the first also moves the frame, the second adds up the room needed. Both
// change the caller's margins, so measuring before placing needs a separate copy.
// FrameMarginsReserve consumes space without any frame.
typedef FrameMarginsParams P;

// Places (or only measures) the frame against the margins; the result
// goes to params.
void MarginsRun(uint32_t frame, uint32_t flags, FrameRect *margins, FrameMarginsParams *params,
                bool place) {
  ASSERT_MSG(margins, "margins");
  ASSERT_MSG(margins->x0 <= margins->x1 && margins->y0 <= margins->y1,
             "MathRectIsValid(*margins)");
  uint32_t mask = params->inputMask;
  ASSERT_MSG(mask < P::INPUT_ILLEGAL_BIT_FIRST,
             "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST");
  float marginsW = margins->x1 - margins->x0, marginsH = margins->y1 - margins->y0;
  // A fixed size stands in for the margins as the available size, so the other axis is measured
  // against it.
  float availW = mask & P::INPUT_WIDTH_FIXED ? params->width : marginsW;
  float availH = mask & P::INPUT_HEIGHT_FIXED ? params->height : marginsH;

  FramePoint desired = {0, 0};
  // Measuring is skipped when both axes are filled or fixed; desired then stays zero and is not
  // read below.
  if ((!(flags & FRAME_MARGINS_FILL_WIDTH) && !(mask & P::INPUT_WIDTH_FIXED)) ||
      (!(flags & FRAME_MARGINS_FILL_HEIGHT) && !(mask & P::INPUT_HEIGHT_FIXED)))
    FrameMeasure(&desired, frame, FramePoint{availW, availH});

  // The first match wins, so filling beats a fixed width. INPUT_WIDTH_MIN takes the smaller width
  // and INPUT_WIDTH_MAX the larger: with params->width 100 and a desired 140 they give 100 and
  // 140.
  float w = flags & FRAME_MARGINS_FILL_WIDTH    ? marginsW
            : mask & P::INPUT_WIDTH_FIXED ? params->width
            : mask & P::INPUT_WIDTH_MIN   ? std::fmin(params->width, desired.x)
            : mask & P::INPUT_WIDTH_MAX   ? std::fmax(params->width, desired.x)
                                          : desired.x;
  float h = flags & FRAME_MARGINS_FILL_HEIGHT    ? marginsH
            : mask & P::INPUT_HEIGHT_FIXED ? params->height
            : mask & P::INPUT_HEIGHT_MIN   ? std::fmin(params->height, desired.y)
            : mask & P::INPUT_HEIGHT_MAX   ? std::fmax(params->height, desired.y)
                                           : desired.y;

  float x = 0, y = 0;
  // CENTER is the fallback on both axes: LEFT with CENTER sits at the left edge and is centred
  // vertically if no vertical flag is given.
  if (flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_WIDTH))
    x = margins->x0;
  else if (flags & FRAME_MARGINS_RIGHT)
    x = margins->x1 - w;
  else if (flags & FRAME_MARGINS_CENTER)
    x = margins->x0 + (marginsW - w) / 2;
  else
    ASSERT_ALWAYS("No horizontal placement flags were specified.");
  if (flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_HEIGHT))
    y = margins->y0;
  else if (flags & FRAME_MARGINS_TOP)
    y = margins->y1 - h;
  else if (flags & FRAME_MARGINS_CENTER)
    y = margins->y0 + (marginsH - h) / 2;
  else
    ASSERT_ALWAYS("No vertical placement flags were specified.");

  if (place)
    FrameSetRectAnchored(frame, FramePoint{x, y}, FramePoint{w, h},
                         FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);

  if (flags & FRAME_MARGINS_USE_WIDTH) {
    // A filled axis leaves nothing, so both edges meet in the middle: 10 to 110 becomes 60 to 60.
    // Otherwise LEFT or RIGHT must be set, since FrameMarginsShrink asserts an edge.
    if (flags & FRAME_MARGINS_FILL_WIDTH)
      margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
    else
      FrameMarginsShrink(w, flags & (FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT), margins);
  }
  if (flags & FRAME_MARGINS_USE_HEIGHT) {
    if (flags & FRAME_MARGINS_FILL_HEIGHT)
      margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
    else
      FrameMarginsShrink(h, flags & (FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP), margins);
  }

  params->outX = x;
  params->outY = y;
  params->outWidth = w;
  params->outHeight = h;
}

}  // namespace

void FrameMarginsPlace(uint32_t frame, uint32_t flags, FrameRect *margins,
                       FrameMarginsParams *params) {
  FrameMarginsParams local = {};
  MarginsRun(frame, flags, margins, params ? params : &local, true);
}

void FrameMarginsMeasure(uint32_t frame, uint32_t flags, FrameRect *margins,
                         FramePoint *occupiedDims, FrameMarginsParams *params) {
  ASSERT_MSG(occupiedDims, "occupiedDims");
  FrameMarginsParams local = {};
  if (!params)
    params = &local;
  MarginsRun(frame, flags, margins, params, false);
  // Consumed axes add up, the others keep the largest size. From zero, two children of 80 x 20 and
  // 60 x 30 with only USE_HEIGHT occupy 80 x 50.
  if (flags & FRAME_MARGINS_USE_WIDTH)
    occupiedDims->x += params->outWidth;
  else
    occupiedDims->x = std::fmax(occupiedDims->x, params->outWidth);
  if (flags & FRAME_MARGINS_USE_HEIGHT)
    occupiedDims->y += params->outHeight;
  else
    occupiedDims->y = std::fmax(occupiedDims->y, params->outHeight);
}

void FrameMarginsReserve(float amount, uint32_t marginsFlags, FrameRect *margins,
                         FramePoint *occupiedDims) {
  ASSERT_MSG(margins, "margins");
  ASSERT_MSG(occupiedDims, "occupiedDims");
  FrameRect before = *margins;
  FrameMarginsShrink(amount, marginsFlags, margins);
  // Counts what was really taken after clamping: reserving 50 at the bottom of a height of 30 adds
  // 30.
  occupiedDims->x += (before.x1 - before.x0) - (margins->x1 - margins->x0);
  occupiedDims->y += (before.y1 - before.y0) - (margins->y1 - margins->y0);
}

void FrameMarginsShrink(float amount, uint32_t marginsFlags, FrameRect *margins) {
  ASSERT_MSG(margins, "margins");
  ASSERT_MSG(marginsFlags & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS");
  // Each edge stops at the opposite one, so the rectangle never inverts. With BOTTOM and TOP, 8
  // off a range of 0 to 10 gives y0 = 8, then y1 = 8.
  if (marginsFlags & FRAME_MARGINS_BOTTOM)
    margins->y0 = std::fmin(margins->y0 + amount, margins->y1);
  if (marginsFlags & FRAME_MARGINS_LEFT)
    margins->x0 = std::fmin(margins->x0 + amount, margins->x1);
  if (marginsFlags & FRAME_MARGINS_RIGHT)
    margins->x1 = std::fmax(margins->x1 - amount, margins->x0);
  if (marginsFlags & FRAME_MARGINS_TOP)
    margins->y1 = std::fmax(margins->y1 - amount, margins->y0);
}
