// The static text control: one line or block of text without markup, a
// coded string (decoded when it arrives and again when the language
// changes) or a plain string, in one colour, aligned by the frame's style.
// Invisible to the mouse. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

enum : uint32_t {
  CTLTEXT_STYLE_ALIGN_1 = 0x4000,      // text align flag 1
  CTLTEXT_STYLE_ALIGN_2 = 0x8000,      // text align flag 2
  CTLTEXT_STYLE_ALIGN_8 = 0x10000,     // text align flag 8
  CTLTEXT_STYLE_ALIGN_4 = 0x20000,     // text align flag 4
  CTLTEXT_STYLE_SINGLE_LINE = 0x80000, // align flag 16; empty, still one line high
  CTLTEXT_STYLE_MODEL = 0x100000,      // keeps its models: colour changes without a redraw
};

enum : uint32_t {
  CTLTEXT_MSG_GET_CODED_TEXT = 70,  // extra: TArray<char16_t> *, a terminated string
  CTLTEXT_MSG_GET_COLOR = 71,       // extra: uint32_t *
  CTLTEXT_MSG_GET_TEXT = 72,        // extra: TArray<char16_t> *; empty while undecoded
  CTLTEXT_MSG_SET_MODEL_COLOR = 73, // param: const uint32_t *; CTLTEXT_STYLE_MODEL only
  CTLTEXT_MSG_SET_COLOR = 74,       // param: const uint32_t *
  CTLTEXT_MSG_SET_LAYOUT_PARAM = 75,  // param: the value
  CTLTEXT_MSG_SET_CODED_TEXT = 76,  // param: coded string
  CTLTEXT_MSG_SET_TEXT = 77,        // param: plain string
};

// Notification: a decoded text was taken in; a is the decode's key.
constexpr uint32_t CTLTEXT_NOTIFY_DECODED = 6;

// Create param: a coded string, or null.
int32_t CtlTextProc(const FrameMsgHdr *hdr, void *param, void *extra);

void CtlTextGetCodedText(uint32_t frameId, TArray<char16_t> *codedText);
uint32_t CtlTextGetColor(uint32_t frameId);
void CtlTextGetText(uint32_t frameId, TArray<char16_t> *decodedText);
void CtlTextSetModelColor(uint32_t frameId, uint32_t color);
void CtlTextSetColor(uint32_t frameId, uint32_t color);
// Extra flags of the text layout.
void CtlTextSetLayoutParam(uint32_t frameId, uint32_t layoutParam);
void CtlTextSetCodedText(uint32_t frameId, const char16_t *codedText);
void CtlTextSetText(uint32_t frameId, const char16_t *text);
