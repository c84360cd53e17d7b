// The text button: a button drawn as its text alone, in one colour and
// another under the mouse. It clicks on the mouse's release or on Enter or
// Space, and tells its parent of clicks, hovering and a decoded text. Its
// text is a coded string (decoded when it arrives and again when the
// language changes) or a plain string. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
  CTL_TEXTBTN_STYLE_CLICK_ON_PRESS = 0x2000,  // the click is the press, not the release
  CTL_TEXTBTN_STYLE_TINT_MODELS = 0x4000,     // keeps the text models and tints them
};

// Every parameter goes by pointer in param; the gets write through it.
enum : uint32_t {
  CTL_TEXTBTN_MSG_CLICK = 70,              // -
  CTL_TEXTBTN_MSG_GET_COLOR = 71,          // uint32_t *
  CTL_TEXTBTN_MSG_GET_HOVER_COLOR = 72,    // uint32_t *
  CTL_TEXTBTN_MSG_GET_TEXT = 73,           // CtlTextBtnTextBuffer *
  CTL_TEXTBTN_MSG_GET_TEXT_LENGTH = 74,    // uint32_t *
  CTL_TEXTBTN_MSG_SET_COLOR = 75,          // const uint32_t *
  CTL_TEXTBTN_MSG_SET_TEXT_FLAGS = 76,     // const uint32_t *
  CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77,    // const uint32_t *
  CTL_TEXTBTN_MSG_SET_MODEL_COLOR = 78,    // const uint32_t *
  CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,     // const char16_t *
  CTL_TEXTBTN_MSG_SET_TEXT = 80,           // const CtlTextBtnSetTextParam *
};

// Notifications.
enum : uint32_t {
  CTL_TEXTBTN_NOTIFY_CLICK = 6,    // b: the press's double-click bit when clicking on press
  CTL_TEXTBTN_NOTIFY_HOVER = 7,    // a: 1 entered, 0 left
  CTL_TEXTBTN_NOTIFY_DECODED = 8,  // a: the decode's key
};

struct CtlTextBtnTextBuffer {
  char16_t *buffer;
  uint32_t size;  // in characters, terminator included
};

struct CtlTextBtnSetTextParam {
  const char16_t *text;
  uint32_t maxLength;
};

// Create param: a coded string, or null.
int32_t CtlTextBtnProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlTextBtnClick(uint32_t frameId);
uint32_t CtlTextBtnGetColor(uint32_t frameId);
uint32_t CtlTextBtnGetHoverColor(uint32_t frameId);
// Copies the decoded text, cut to size and terminated; empty while none.
void CtlTextBtnGetText(uint32_t frameId, char16_t *buffer, uint32_t size);
// The decoded text's length; 0 while there is none.
uint32_t CtlTextBtnGetTextLength(uint32_t frameId);
void CtlTextBtnSetColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetTextFlags(uint32_t frameId, uint32_t flags);
void CtlTextBtnSetHoverColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetModelColor(uint32_t frameId, uint32_t color);
void CtlTextBtnSetCodedText(uint32_t frameId, const char16_t *codedText);
// Shows at most maxLength characters of text as they stand.
void CtlTextBtnSetText(uint32_t frameId, const char16_t *text, uint32_t maxLength);
