// The mouse layer's share of the frame record, its hooks in the frame's
// lifecycle and in the system's passes, and the seams to the cursor and
// key layers. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"

struct Frame;
struct EventMousePayload;

// One unreleased press delivered to a frame.
struct MouseButtonNode {
  uint32_t button;
  Frame *frame;
  TLink<MouseButtonNode> m_globalLink;  // all presses, in press order
  TLink<MouseButtonNode> m_frameLink;   // the frame's m_dispatchList
};

// The mouse part of every frame record.
struct FrameMouse {
  uint32_t m_buttonState = 0;  // bit n: a press of button n went here, unreleased
  uint32_t m_flags = 0x11;     // MOUSE_FLAG_LEFT | MOUSE_FLAG_MOVE
  TList<MouseButtonNode> m_dispatchList;

  FrameMouse();  // marks the frame under the mouse for recomputing
  FrameMouse(const FrameMouse &) = delete;
  FrameMouse &operator=(const FrameMouse &) = delete;
};

// ---- Lifecycle hooks (frame.cpp, frrel.cpp) ----------------------------------

// After the record is built, before its classes: an ephemeral frame closes
// the open one unless it lies inside it.
void FrameMouseOnCreate(Frame *frame);
// Every change of the state word.
void FrameMouseOnStateChange(Frame *frame, uint32_t newState, uint32_t changed);
// After the classes got FRAME_MSG_DESTROY: presses released, drag, focus
// and non-client focus dropped.
void FrameMouseOnDestroy(Frame *frame);
// Just before the record is freed: asserts nothing refers to it any more.
void FrameMouseRelease(Frame *frame);

// ---- The system's passes (frsys.cpp) -----------------------------------------

// Registers the mouse event handlers and starts from a clean state.
void FrameMouseSystemInit();
void FrameMouseSystemShutdown();
// Before every draw, after the layout pass: recomputes the frame under the
// mouse when something moved.
void FrameMouseUpdate();
void FrameMouseMarkDirty();
// From the key layer's key-down: Escape cancels a drag or closes the
// ephemeral frame. True when the key was taken.
bool FrameMouseTakeEscape(uint32_t osKey);

// The frame under the mouse for purpose mask (MOUSE_FLAG_*), and the
// element of it there (1 the client area); null for +infinity.
Frame *FrameMouseHitTest(float x, float y, uint32_t purpose, uint32_t *element);

// ---- Seams to the cursor and key layers ----------------------------------------

struct FrameMouseCursorProcs {
  void (*setSystem)(uint32_t cursor);                   // the system cursor shape
  void (*setSource)(Frame *frame);                      // the mouse focus's art; null: default
  void (*setPosition)(const EventMousePayload *event);  // software cursor and drag frame
  void (*endDrag)();                                    // closes the visual drag frame
  void (*show)(bool show);                              // the cursor's show counter
};
// Null restores the cursor layer's.
void FrameMouseSetCursorProcs(const FrameMouseCursorProcs *procs);
// The real entries, which null restores (start-up installs them).
const FrameMouseCursorProcs *FrameMouseDefaultCursorProcs();
const FrameMouseCursorProcs *FrameMouseGetCursorProcs();

// The extra buttons 3 and 4 act as keys 110 and 111 of the key layer.
struct FrameMouseKeyProcs {
  void (*keyDown)(uint32_t key, uint32_t flags, uint32_t modifiers);
  void (*keyUp)(uint32_t key, uint32_t flags, uint32_t modifiers);
};
void FrameMouseSetKeyProcs(const FrameMouseKeyProcs *procs);
