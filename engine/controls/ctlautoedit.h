// The auto-complete edit: a class stacked on the edit control that keeps a
// set of candidate strings and, while the user types, shows those that
// begin with the typed text (ASCII case ignored) in a drop-down list under
// the edit, completes the text with the first of them and lets the arrow
// keys and the mouse pick one. UI thread only.
#pragma once

#include <cstdint>

#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"

// The list opens on focus and stays while the text is empty.
constexpr uint32_t CTL_EDITAC_STYLE_LIST_ON_FOCUS = 0x4000000;

enum : uint32_t {
  CTL_EDITAC_MSG_SET_CANDIDATES = 82,  // param: const CtlEditAutoCompleteCandidates *
  CTL_EDITAC_MSG_GET_LAYOUT = 83,      // extra: CtlEditAutoCompleteLayout *, the defaults
};

// Consecutive terminated strings filling totalChars characters.
struct CtlEditAutoCompleteCandidates {
  const char16_t *strings;
  uint32_t reserved;
  uint32_t totalChars;
};

// Sent by the control to itself before it opens and places its list; a
// class above may change any field.
struct CtlEditAutoCompleteLayout {
  FrameProc itemProc;       // selectable text
  FrameProc listProc;       // scrolling view
  float xOffset;            // 0
  float widthAdjust;        // 0
  float offsetAbove;        // 0
  float offsetBelow;        // 0
  float maxListHeight;      // 100
};

int32_t CtlEditAutoCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Replaces the candidate set; entries kept from the last set keep their
// list items.
void CtlEditAutoCompleteSetCandidates(uint32_t frameId, const char16_t *strings,
                                      uint32_t totalChars);
