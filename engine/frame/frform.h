// Forms: the designs of dialogs and screens. A form has a design size
// ('DefSize') and, per named control, a rectangle in design space (x to
// the right, y downwards from the form's top) with anchor letters that say
// how the control follows when its parent gets another size. Forms come
// from form files (UTF-16 profiles, one section per form) or from tables
// given in memory. Binding a frame to a form marks each child that matches
// a control; the placement then asks here for the child's size and place.
//
// Form and control names are kept only as StrHashI values: lookups ignore
// the case of A to Z, and two names with one hash collide (the first
// stays). Form files are outside input: faults are logged and skipped.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

struct Frame;

// Anchor letters of a control.
enum : uint32_t {
  FORM_ANCHOR_BOTTOM = 0x1,  // B
  FORM_ANCHOR_LEFT = 0x2,    // L
  FORM_ANCHOR_RIGHT = 0x4,   // R
  FORM_ANCHOR_TOP = 0x8,     // T
  FORM_ANCHOR_SCREEN = 0x10, // S: laid out against the whole UI
  FORM_ANCHOR_MEMORY = 0x80000000,  // a control of a form given in memory
};

// A frame's binding when it is none.
constexpr int32_t FORM_CONTROL_NONE = -1;
constexpr uint32_t FORM_HASH_NONE = 0xFFFFFFFF;

// A control of a form given in memory; the numbers are kept as 16 bits.
struct FrameFormControl {
  int32_t childCode;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  uint32_t anchorFlags;  // FORM_ANCHOR_*
  int32_t minWidth;
  int32_t minHeight;
};

// Adds the forms of a form file (an archive pseudo-path allowed); a form
// name seen before keeps its first definition.
void FrameLoadFormFile(const char16_t *filename);
// Registers a form given in memory (unless one of that name exists) and
// binds the frame (0: the root) to it.
void FrameSetFormFromMemory(uint32_t frame, const char16_t *formName, int32_t defWidth,
                            int32_t defHeight, uint32_t count, const FrameFormControl *controls);
// Binds the frame (0: the root) to the form: each control of the form that
// matches a child (by child code or by control name) gets its index set
// and its layout queued. An unknown name changes nothing.
void FrameSetFormName(uint32_t frame, const char16_t *formName);

// ---- Queries of the placement, by a frame's binding --------------------------

// The design size of the form bound to the frame; (0, 0) when none.
void FormGetDefSize(const Frame *frame, uint32_t out[2]);
// The frame's control's minimum size; (0, 0) when it is no control.
void FormGetControlMinSize(const Frame *frame, uint32_t out[2]);
// The frame's control's size in a parent of parentSize; a zero component
// stays 0 (the placement measures the frame then).
void FormGetControlSize(const Frame *frame, const uint32_t parentSize[2], uint32_t out[2]);
// Where the control goes, in design directions (y down from the parent's
// top), for a parent at screen offset `offset` of parentSize and the
// control's own size.
void FormGetControlPosition(const Frame *frame, const int32_t offset[2],
                            const uint32_t parentSize[2], const uint32_t ownSize[2], int32_t out[2]);
