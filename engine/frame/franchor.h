// Anchor layout: items that place some of a frame's children inside its
// client area, each naming a child by child code and putting it into one
// of nine slots (corners, edge middles, centre) or beside a sibling placed
// before it. The layout pass runs a frame's items after placing the frame;
// measuring uses them when nothing else gives a frame's size.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Item flags.
enum : uint32_t {
  LAYOUT_ABOVE = 0x1,      // sibling: above it; slot: measure only
  LAYOUT_RIGHT_OF = 0x2,   // sibling: right of it; slot: measure only
  LAYOUT_LEFT_OF = 0x4,    // sibling: left of it; slot: measure only
  LAYOUT_BELOW = 0x8,      // sibling: below it; slot: measure only
  LAYOUT_EXTEND = 0x10,    // beside the sibling's whole column or row
  LAYOUT_GAP = 0x20,       // one text line from the sibling
  LAYOUT_BOTTOM = 0x40,    // slot row / align bottom edges
  LAYOUT_CENTER = 0x80,    // centre on the sibling
  LAYOUT_LEFT = 0x100,     // slot column / align left edges
  LAYOUT_RIGHT = 0x200,    // slot column / align right edges
  LAYOUT_TOP = 0x400,      // slot row / align top edges
  LAYOUT_SLOT = 0x800,     // placed in a slot, not beside a sibling
  LAYOUT_FILL_WIDTH = 0x10000,
  LAYOUT_FILL_HEIGHT = 0x20000,
  LAYOUT_MEASURE_NO_HEIGHT = 0x40000,
  LAYOUT_MEASURE_NO_WIDTH = 0x80000,
  LAYOUT_MATCH_SIBLING = 0x100000,  // across the direction: the sibling's size
  LAYOUT_MAX_SIBLING = 0x200000,    // across: at most the sibling's
  LAYOUT_MIN_SIBLING = 0x400000,    // across: at least the sibling's
  LAYOUT_MAX_SIZE = 0x800000,       // available size capped by a limit pair
  LAYOUT_MIN_SIZE = 0x1000000,      // pair A is a minimum size
  LAYOUT_OFFSET = 0x2000000,        // pair A is added to the position
  LAYOUT_COLLAPSE_HIDDEN = 0x4000000,
};

// The sibling code naming the item placed just before.
constexpr int32_t LAYOUT_SIBLING_PREVIOUS = -1;

// Appends an item placing the child childCode of frame; a frame's first
// item is always a slot item. Re-lays the frame out.
void FrameLayoutAddItem(uint32_t frame, int32_t childCode, uint32_t flags, int32_t siblingCode);

// ---- For the placement layer --------------------------------------------------

// Appends an item with its two pairs (fixed size, minimum or offset, and a
// limit: see the flags).
void FrameLayoutItemsAdd(Frame *frame, int32_t childCode, uint32_t flags, int32_t siblingCode,
                         const FramePoint &pairA, const FramePoint &pairB);
// Places the children over a client area of w x h.
void FrameLayoutItemsRun(Frame *frame, float w, float h);
// The size the items need inside an available w x h; (0, 0) without items.
FramePoint FrameLayoutItemsMeasure(Frame *frame, float w, float h);
// Frees the items (frame teardown).
void FrameLayoutItemsRelease(Frame *frame);
