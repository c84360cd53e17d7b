// The mouse layer of the frame system: which frame is under the mouse for
// each purpose, the mouse focus and implicit capture of pressed buttons,
// drag and drop between a source and a target frame, ephemeral frames that
// close on a click outside, the wheel and mouse-look.
//
// Frame ids as in frame.h. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// What a frame takes (FrameSetMouseFlags); a new frame has LEFT | MOVE.
enum : uint32_t {
  MOUSE_FLAG_LEFT = 0x1,
  MOUSE_FLAG_MIDDLE = 0x2,
  MOUSE_FLAG_RIGHT = 0x4,
  MOUSE_FLAG_DROP = 0x8,    // found as the target of a running drag
  MOUSE_FLAG_MOVE = 0x10,   // found by the mouse-over search
  MOUSE_FLAG_WHEEL = 0x20,
};

// Style bits the mouse layer reads.
constexpr uint32_t FRAME_STYLE_EPHEMERAL = 0x8;     // closes on a click outside it and on Escape
constexpr uint32_t FRAME_STYLE_NORM_COORDS = 0x40;  // positions arrive as -1..1 of the client

// The drag target carries this state bit while the drag is over it.
constexpr uint32_t FRAME_STATE_DRAG_TARGET = FRAME_STATE_DRAG_OVER;

enum : uint32_t {
  FRAME_MSG_MOUSE_DOWN = 34,
  // FRAME_MSG_MOUSE_OVER (35): param 1 entered, null left.
  FRAME_MSG_DRAG_END = 36,
  FRAME_MSG_DRAG_MOVE = 37,
  FRAME_MSG_DROP = 38,
  FRAME_MSG_DRAG_HOVER = 39,  // param 1 entered, null left
  FRAME_MSG_DRAG_OVER = 40,
  FRAME_MSG_MOUSE_MOVE = 42,
  FRAME_MSG_MOUSE_LOOK_MOVE = 43,
  FRAME_MSG_MOUSE_UP = 44,
  FRAME_MSG_MOUSE_WHEEL = 45,
  // FRAME_MSG_MOUSE_OVER_FRAME (65): broadcast {new id or 0, old id or 0}.
};

// Param of messages 34, 42, 43, 44, 45 and of FRAME_NOTIFY_MOUSE (as a).
struct FrameMouseMsg {
  uint32_t button;       // the wheel delta for 45
  uint32_t doubleClick;  // 0 or 1
  float x, y;            // the receiver's own coordinates; 43: the scaled deltas
  uint32_t inside;       // 1 when the receiver is the frame under the mouse
  uint32_t buttonState;  // the receiver's pressed buttons after this message
  uint32_t modifiers;
};

// Param of messages 36, 37, 38 and 40.
struct FrameDragMsg {
  float x, y;  // the receiver's own coordinates
  uint32_t type;
  const void *data;
  // To the source (36, 37): whether the drop was accepted, and accept null.
  // To the target (38, 40): the target accepts by writing non-zero to
  // *accept; dropAccepted holds the value at the time of sending.
  int32_t dropAccepted;
  int32_t *accept;
  uint32_t modifiers;
  uint32_t doubleClick;
};

// Param of FRAME_MSG_MOUSE_OVER_FRAME.
struct FrameMouseOverRec {
  uint32_t newFrame;
  uint32_t oldFrame;
};

// new flags = set | (old & ~clear); set 0 and clear ~0 hide the frame from
// the mouse.
void FrameSetMouseFlags(uint32_t frame, uint32_t set, uint32_t clear);
uint32_t FrameGetMouseFlags(uint32_t frame);
// The frame that gets moves and presses in its client area, or 0.
uint32_t FrameGetMouseFocus();

// Drag modes.
enum : uint32_t {
  FRAME_DRAG_CLICK = 0x1,  // drops at the next press, not at the release
};
// Starts a drag from source with the button that began it; a running drag
// is cancelled first. dataBytes > 0 copies the data, else the pointer is
// carried as it is. The source becomes the mouse focus.
void FrameDragBegin(uint32_t sourceFrame, uint32_t button, uint32_t mode, uint32_t type,
                    const void *data, uint32_t dataBytes);
// Ends a running drag without a drop.
void FrameDragCancel();
// The source of the running drag, or 0 (also during mouse-look).
uint32_t FrameGetDragSource();
// While the button is held the cursor is hidden and the mouse's relative
// motion arrives as FRAME_MSG_MOUSE_LOOK_MOVE. Ignored during the playback
// of an input recording.
void FrameBeginMouseLook(uint32_t button);
bool FrameIsMouseLook();
