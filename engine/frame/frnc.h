// Non-client elements: the title bar by which the user moves a frame, the
// edges and corners by which he resizes it, the close box; and each frame's
// title and hotkey texts, set as coded strings and decoded in the
// background. A frame's procs name the element under a point by answering
// FRAME_MSG_HIT_TEST. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Element codes; 4 to 11 resize.
enum : uint32_t {
  FRAME_NC_NONE = 0,
  FRAME_NC_CLIENT = 1,
  FRAME_NC_CLOSE = 2,
  FRAME_NC_TOP_LEFT = 4,
  FRAME_NC_TOP_RIGHT = 5,
  FRAME_NC_BOTTOM_RIGHT = 6,
  FRAME_NC_BOTTOM_LEFT = 7,
  FRAME_NC_TOP = 8,
  FRAME_NC_RIGHT = 9,
  FRAME_NC_BOTTOM = 10,
  FRAME_NC_LEFT = 11,
  FRAME_NC_TITLE = 12,
};

enum : uint32_t {
  FRAME_MSG_NC_ELEMENTS = 41,
  FRAME_MSG_MOVE_BEGIN = 56,
  FRAME_MSG_MOVE_END = 57,
  FRAME_MSG_SIZE_BEGIN = 58,
  FRAME_MSG_SIZE_END = 59,
};

// Param of FRAME_MSG_NC_ELEMENTS.
struct FrameNcElementsMsg {
  uint32_t doubleClick;
  uint32_t changed;  // 1 << element of the old and new elements that changed
  uint32_t clickElement;
  uint32_t trackElement;
};

// The pressed and hovered elements while the frame is tracked, else 0, 0.
void FrameGetNonclientElements(uint32_t frame, uint32_t *clickElement, uint32_t *trackElement);

// A later call replaces the text, and a decode still under way for the
// earlier one is dropped.
void FrameSetTitle(uint32_t frame, const char16_t *codedString);
void FrameSetHotkey(uint32_t frame, const char16_t *codedString);
// The decoded text; the empty text until one has arrived.
const char16_t *FrameGetTitle(uint32_t frame);
const char16_t *FrameGetHotkey(uint32_t frame);
