// The edit control: one editable UTF-16 text with a caret and a selection.
// Every character, typed, pasted or set, passes the control's style
// filter and its capacity; the parent hears of changes, focus and the
// Enter, Escape and Tab keys by notifications. A single-line and a
// multi-line class share this model. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_EDIT_STYLE_ALPHA = 0x2000,
  CTL_EDIT_STYLE_LOWERCASE = 0x4000,
  CTL_EDIT_STYLE_UPPERCASE = 0x8000,  // with LOWERCASE: capitalise words
  CTL_EDIT_STYLE_NO_PASTE = 0x10000,
  CTL_EDIT_STYLE_ENABLE_IME = 0x20000,
  CTL_EDIT_STYLE_HIDE_SCROLL = 0x40000,
  CTL_EDIT_STYLE_MULTILINE = 0x80000,
  CTL_EDIT_STYLE_MULTIWORD = 0x100000,  // single spaces between words; a trailing one is hidden
  CTL_EDIT_STYLE_NO_NEWLINE = 0x200000,
  CTL_EDIT_STYLE_NO_WHITESPACE = 0x400000,
  CTL_EDIT_STYLE_NUMERIC = 0x800000,
  CTL_EDIT_STYLE_PASSWORD = 0x1000000,
  CTL_EDIT_STYLE_KEEP_SELECTION = 0x2000000,
};

enum : uint32_t {
  CTL_EDIT_MSG_IS_READ_ONLY = 70,          // extra: uint32_t *
  CTL_EDIT_MSG_GET_TEXT = 71,              // param: buffer chars; extra: char16_t *
  CTL_EDIT_MSG_GET_TEXT_LENGTH = 72,       // extra: uint32_t *
  CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES = 73,   // param: const CtlEditCharAttributes *
  CTL_EDIT_MSG_SET_MAX_CHARS = 74,         // param: capacity with terminator, >= 1
  CTL_EDIT_MSG_SET_READ_ONLY = 75,         // param: flag
  CTL_EDIT_MSG_SET_CODED_HINT = 76,        // param: coded string, or null/empty to clear
  CTL_EDIT_MSG_SET_SELECTION = 77,         // param: const CtlEditSelection *
  CTL_EDIT_MSG_SET_TEXT = 78,              // param: string, not null
  CTL_EDIT_MSG_TEXT_CONTENT = 79,          // param: FrameTextContentRec *
  CTL_EDIT_MSG_CAPS_WARNING = 80,          // extra: CtlEditCapsWarning *, zeroed; a class above answers
  CTL_EDIT_MSG_CHILD_PROCS = 81,           // extra: CtlEditChildProcs *, the defaults
};

enum : uint32_t {
  CTL_EDIT_NOTIFY_CHANGED = 6,
  CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
  CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
  CTL_EDIT_NOTIFY_ENTER = 9,
  CTL_EDIT_NOTIFY_ESCAPE = 10,
  CTL_EDIT_NOTIFY_TAB = 11,
};

struct CtlEditSelection {
  uint32_t cursorIndex;
  uint32_t selectionTermIndex;
};

struct CtlEditCharAttributes {
  uint32_t count;
  const uint32_t *values;
};

// What a class above the edit gives for the Caps Lock warning of a password
// field: the static text's create parameter (null: no warning) and a class
// to stack on it.
struct CtlEditCapsWarning {
  void *createParam;
  FrameProc extraProc;
};

// The procs of the edit's children; a null window proc makes no window.
struct CtlEditChildProcs {
  FrameProc candidateProc;
  FrameProc readingProc;
  FrameProc scrollProc;
};

int32_t CtlEditProc(const FrameMsgHdr *hdr, void *param, void *extra);

uint32_t CtlEditIsReadOnly(uint32_t frameId);
// Copies at most chars - 1 characters and always terminates.
void CtlEditGetText(uint32_t frameId, uint32_t chars, char16_t *buffer);
uint32_t CtlEditGetTextLength(uint32_t frameId);
void CtlEditSetSelection(uint32_t frameId, uint32_t cursor, uint32_t anchor);
void CtlEditSetText(uint32_t frameId, const char16_t *text);

// The letter test of CTL_EDIT_STYLE_ALPHA. The game installs its own at
// start-up; until then Latin letters count.
typedef bool (*CtlEditLetterProc)(char16_t ch);
// Returns the previous test; null restores the Latin one.
CtlEditLetterProc CtlEditSetLetterProc(CtlEditLetterProc proc);

// The default procs of the input method's candidate and reading windows
// (message 81): CtlImeCandProc and CtlImeReadingProc unless set here; a
// null proc opens no window of its kind.
void CtlEditSetImeWindowProcs(FrameProc candidateProc, FrameProc readingProc);
void CtlEditGetImeWindowProcs(FrameProc *candidateProc, FrameProc *readingProc);
