// The scroll bar: an integer position inside an integer range, shown as a
// thumb on a track between two arrows, vertical or horizontal. The bar
// never moves itself on user input: arrows, track, thumb drags, keys and
// smooth scrolls become notifications to the parent, which answers with
// CtlScrollSetPos. Its looks come from requests sent to itself, so that a
// skin class stacked above it answers first: CTL_SCROLL_MSG_GET_METRICS
// for its sizes and the four CTL_SCROLL_CONTENT_* content requests for its
// elements. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,  // axis x; without it the bar is vertical
  CTL_SCROLL_STYLE_REVERSE = 0x4000,     // the position runs from the other end
  CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000, // no track, no thumb; measures two arrows long
};

// Messages. Outputs arrive through extra, inputs through param ("value":
// the parameter word itself).
enum : uint32_t {
  CTL_SCROLL_MSG_GET_METRICS = 70,   // extra: CtlScrollMetrics *, zeroed; a skin answers
  CTL_SCROLL_MSG_GET_ELEMENT = 71,   // extra: uint32_t *
  CTL_SCROLL_MSG_GET_SIZE = 72,      // extra: uint32_t *
  CTL_SCROLL_MSG_GET_POS = 73,       // extra: int32_t *
  CTL_SCROLL_MSG_GET_RANGE = 74,     // extra: CtlScrollRange *
  CTL_SCROLL_MSG_SMOOTH_SCROLL = 75, // param: int32_t positions to travel (value)
  CTL_SCROLL_MSG_SHOW_RANGE = 76,    // param: const CtlScrollRange * {first, end}
  CTL_SCROLL_MSG_SET_SIZE = 77,      // param: uint32_t page size (value)
  CTL_SCROLL_MSG_SET_POS = 78,       // param: int32_t position (value)
  CTL_SCROLL_MSG_SET_RANGE = 79,     // param: const CtlScrollRange *
};

// Notifications; a is the value (a position for 10, else 0).
enum : uint32_t {
  CTL_SCROLL_NOTIFY_LINE_NEXT = 6,
  CTL_SCROLL_NOTIFY_LINE_PREV = 7,
  CTL_SCROLL_NOTIFY_PAGE_NEXT = 8,
  CTL_SCROLL_NOTIFY_PAGE_PREV = 9,
  CTL_SCROLL_NOTIFY_POSITION = 10,  // a: the requested position, already clamped
};

// The element under the mouse when the left button went down.
enum : uint32_t {
  CTL_SCROLL_ELEMENT_NONE = 0,
  CTL_SCROLL_ELEMENT_NEXT_ARROW = 1,
  CTL_SCROLL_ELEMENT_PREV_ARROW = 2,
  CTL_SCROLL_ELEMENT_NEXT_TRACK = 3,  // the track on the next side of the thumb
  CTL_SCROLL_ELEMENT_PREV_TRACK = 4,
  CTL_SCROLL_ELEMENT_THUMB = 5,
};

// Content request kinds of the elements (FrameContentRequest::kind). The
// arrows and the track come on layer 4, the thumb on layer 5; unanswered,
// the bar draws solid quads.
enum : uint32_t {
  CTL_SCROLL_CONTENT_NEXT_ARROW = 1,
  CTL_SCROLL_CONTENT_PREV_ARROW = 2,
  CTL_SCROLL_CONTENT_TRACK = 3,
  CTL_SCROLL_CONTENT_THUMB = 4,
};

// Zero fields take the defaults: thickness 12, arrows 12 long.
struct CtlScrollMetrics {
  float thickness;
  float arrowLen;
};

// Inclusive; max >= min.
struct CtlScrollRange {
  int32_t min;
  int32_t max;
};

// The bar's proc; no create param. A new bar has range {0, 0}, size 0 and
// position 0. Valid positions run from min to max - size + 1, and only min
// once size covers the whole range.
int32_t CtlScrollProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The bar's own metrics request, as a skin would answer it.
void CtlScrollGetMetrics(uint32_t frameId, CtlScrollMetrics *metrics);
uint32_t CtlScrollGetElement(uint32_t frameId);
uint32_t CtlScrollGetSize(uint32_t frameId);
int32_t CtlScrollGetPos(uint32_t frameId);
void CtlScrollGetRange(uint32_t frameId, CtlScrollRange *range);
// Sends the parent position requests totalling about delta over 0.25 s,
// quickest at first.
void CtlScrollSmoothScroll(uint32_t frameId, int32_t delta);
// Asks the parent for a position that shows positions first .. end;
// first <= end.
void CtlScrollShowRange(uint32_t frameId, int32_t first, int32_t end);
// 0 is taken as 1.
void CtlScrollSetSize(uint32_t frameId, uint32_t size);
// Clamped; no notification.
void CtlScrollSetPos(uint32_t frameId, int32_t pos);
// min <= max; the position is clamped again.
void CtlScrollSetRange(uint32_t frameId, int32_t min, int32_t max);
