// The input method's reading window: the reading strings of the text being
// composed, side by side or stacked with one highlighted, on a
// half-transparent dark background. It only shows what it is given and
// sends nothing back. Each string is drawn through a request the window
// sends itself (CTL_IMEREAD_MSG_DRAW_TEXT), so that a class above may
// restyle it. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Strings shown at most; a record with more shows the first ones.
constexpr uint32_t CTL_IMEREAD_MAX_STRINGS = 20;

enum : uint32_t {
  CTL_IMEREAD_MSG_SET = 70,        // param: const CtlImeReadingRec *
  CTL_IMEREAD_MSG_DRAW_TEXT = 71,  // param: FrameTextContentRec *, sent to itself while drawing
};

// Content request kinds, answered with solid quads.
enum : uint32_t {
  CTL_IMEREAD_CONTENT_BACKGROUND = 0,
  CTL_IMEREAD_CONTENT_HIGHLIGHT = 1,
};

struct CtlImeReadingRec {
  uint32_t horizontal;  // non-zero: side by side; zero: stacked
  uint32_t count;
  int32_t selection;    // the highlighted string when stacked
  uint32_t reserved;
  const char16_t *strings;  // count strings, each NUL-terminated, back to back
};

// No create param.
int32_t CtlImeReadingProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlImeReadingSet(uint32_t frameId, const CtlImeReadingRec *reading);
