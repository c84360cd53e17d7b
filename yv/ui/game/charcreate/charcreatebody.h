// The body state of the creation wizard: a vertical height slider beside
// the preview character whose ends follow the character's head and feet on
// screen (CrBodyScaleProc), and one dye picker each for head, torso, legs,
// hands and feet (CrItemColorProc); both are declared in charcreatepages.h.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Children of the height page and of the dye page.
enum : int32_t {
  CR_BODY_CHILD_LABEL = 0,
  CR_BODY_CHILD_SLIDER = 1,
  CR_BODY_CHILD_MARKER = 2,
  CR_DYE_CHILD_PICKER_FIRST = 0,  // + creation slot 0..4
  CR_DYE_CHILD_LABEL_FIRST = 5,   // + creation slot
  CR_DYE_PICK_CHILD_SHOW_HEAD = 0,
  CR_DYE_PICK_CHILD_ICON = 1,
  CR_DYE_PICK_CHILD_COLORS = 2,
};

enum : uint32_t {
  CR_BODY_HEIGHT_MIN = (uint32_t)-8,
  CR_BODY_HEIGHT_MAX = 7,
  // The slider's message to the page: param HGrModel, a handle it keeps.
  CR_BODY_MSG_THUMB_MODEL = 71,
  // Messages of a dye picker.
  CR_DYE_PICK_MSG_DYE = 70,     // param: the dye value
  CR_DYE_PICK_MSG_ITEM = 71,    // param: the item id or 0
  CR_DYE_PICK_MSG_REDRAW = 72,
  // Notifications of a dye picker to the page.
  CR_DYE_PICK_NOTIFY_SHOW_HEAD = 6,  // a: 1 ticked, 0 cleared
  CR_DYE_PICK_NOTIFY_DYE = 7,        // a: creation slot, b: basic dye index
};

// A dye picker: create param the creation slot (uintptr_t).
int32_t CrItemColorPickProc(const FrameMsgHdr *hdr, void *param, void *extra);
// The height slider (the toolkit's slider with the page's thumb).
int32_t CrBodyScaleSliderProc(const FrameMsgHdr *hdr, void *param, void *extra);

// ---- Rules -------------------------------------------------------------------

// The signed height stored in the appearance word's four height bits.
int32_t CrBodyHeightOf(uint32_t field);
// The scene's extent {a, b} of the preview is of no use: none yet, or off
// the screen.
bool CrBodyExtentInvalid(const float extent[2]);
// Whether the slider is placed again for a valid extent, given the second
// value seen last and the slider's opacity: a change of more than a tenth,
// a nearly hidden slider, or nothing seen yet (a zero, where the ratio has
// no meaning).
bool CrBodyNeedsReplace(const float extent[2], float seenSecond, float sliderOpacity);
// The basic dyes the pickers offer, in table order up to the first empty
// entry; returns their count.
uint32_t CrBodyBasicDyes(uint32_t dyes[8]);
// Whether a profession's helm takes no dye (its head picker shows no colours).
bool CrBodyNoHelmDye(uint32_t profession);
