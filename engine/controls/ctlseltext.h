// The selectable text: a one-entry text line meant as an item of a
// selectable frame list. It shows a coded or plain text, optionally after a
// number column, highlights itself when selected or under the mouse, and
// speaks the list's item contract: it asks to be selected (notification
// 7), gives the selection up (6) and takes messages 70 and 71. Its text and
// background come from requests sent to itself (80, 81, 82), so that a
// class above may draw them. A natural comparison orders such items.
// UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_TEXTSEL_STYLE_CLICK_ON_RELEASE = 0x2000,  // notification 8 on the release, not the press
  CTL_TEXTSEL_STYLE_SINGLE_LINE = 0x4000,       // one line; no text still measures a line high
  CTL_TEXTSEL_STYLE_SELECT_ON_HOVER = 0x8000,
};

enum : uint32_t {
  CTL_TEXTSEL_MSG_DESELECT = 70,        // the list's: must be selected
  CTL_TEXTSEL_MSG_SELECT = 71,          // the list's: must be selectable and not selected
  CTL_TEXTSEL_MSG_GET_NUMBER = 72,      // extra: CtlTextSelNumber *
  CTL_TEXTSEL_MSG_IS_SELECTABLE = 73,   // extra: uint32_t *
  CTL_TEXTSEL_MSG_IS_SELECTED = 74,     // extra: uint32_t *
  CTL_TEXTSEL_MSG_GET_TEXT = 75,        // extra: TArray<char16_t> *, the shown text
  CTL_TEXTSEL_MSG_SET_NUMBER = 76,      // param: const CtlTextSelNumber *
  CTL_TEXTSEL_MSG_SET_SELECTABLE = 77,  // param: flag (value)
  CTL_TEXTSEL_MSG_SET_CODED_TEXT = 78,  // param: coded string, or null to clear
  CTL_TEXTSEL_MSG_SET_TEXT = 79,        // param: plain string, or null to clear
  // Requests the control sends itself while drawing.
  CTL_TEXTSEL_MSG_DRAW_TEXT = 80,        // param: FrameTextContentRec *
  CTL_TEXTSEL_MSG_DRAW_NUMBER = 81,      // param: FrameTextContentRec *
  CTL_TEXTSEL_MSG_DRAW_BACKGROUND = 82,  // param: const FrameDrawRec *
};

enum : uint32_t {
  CTL_TEXTSEL_NOTIFY_GIVE_UP = 6,   // disabled or made unselectable while selected
  CTL_TEXTSEL_NOTIFY_SELECT_ME = 7,
  CTL_TEXTSEL_NOTIFY_ACTIVATED = 8,  // a: the FrameMouseMsg *
  CTL_TEXTSEL_NOTIFY_DECODED = 9,    // a: the decode's key
};

// number -1: no number column.
struct CtlTextSelNumber {
  int32_t number;
  float width;
};

// Create param: a coded string, or null.
int32_t CtlTextSelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The shown text with its terminator; a lone terminator while there is none.
void CtlTextSelGetText(uint32_t frameId, TArray<char16_t> *unencodedText);
CtlTextSelNumber CtlTextSelGetNumber(uint32_t frameId);
void CtlTextSelSetNumber(uint32_t frameId, int32_t number, float width);
uint32_t CtlTextSelIsSelectable(uint32_t frameId);
uint32_t CtlTextSelIsSelected(uint32_t frameId);
void CtlTextSelSetSelectable(uint32_t frameId, bool selectable);
// null clears the text. Setting the string already held asks nothing anew.
void CtlTextSelSetCodedText(uint32_t frameId, const char16_t *codedText);
void CtlTextSelSetText(uint32_t frameId, const char16_t *text);

// -1, 0 or 1. Runs of digits compare as numbers (0x: hexadecimal, a leading
// 0: octal), but a difference in numbers counts only when the rest up to
// the next pair of numbers, or the end, is equal: "a10b" < "a9c".
int32_t CtlTextSelCompare(const char16_t *a, const char16_t *b);
// A frame list sort function over selectable texts: non-zero when a's text
// sorts after b's.
uint32_t CtlTextSelSortFunc(uint32_t itemA, uint32_t itemB);
