// Frame text: the text style table, text layout into one graphics-core text
// model per line (with line breaking that knows East-Asian text), measuring,
// and localized coded strings delivered to frames as FRAME_MSG_DECODED_TEXT.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frfont.h"

// ---- Text styles -----------------------------------------------------------------

// A numbered style: font index (frfont), style flags ORed into the text
// flags, colour (ARGB, alpha non-zero for a defined style) and the tag
// markup text names it by (or null).
struct FrameTextStyle {
  uint32_t fontIndex;
  uint32_t flags;
  uint32_t color;
  const char16_t *markupTag;
};

// Grows the table to style + 1 as needed; slots grown over hold font 0,
// no flags, white and no tag. Colour alpha 0 asserts and stores nothing.
// The tag is kept by pointer: the caller keeps it alive.
void FrameDefineTextStyle(uint32_t style, uint32_t fontIndex, uint32_t flags, uint32_t color,
                          const char16_t *markupTag);
// The first style whose tag equals markupTag ignoring case, or -1.
int32_t FrameFindTextStyle(const char16_t *markupTag);
// The style record layout uses: past the table the last style, then down to
// the nearest defined one; an empty table gives the built-in default.
const FrameTextStyle *FrameGetTextStyle(int32_t style);
// Stores the frame's style and sends it FRAME_MSG_TEXT_STYLE.
void FrameSetTextStyle(uint32_t frame, int32_t style);
int32_t FrameGetTextStyleIndex(uint32_t frame);
// Empties the table (shutdown and tests).
void FrameClearTextStyles();

// ---- Layout ----------------------------------------------------------------------

// Alignment flags.
enum : uint32_t {
  FRAME_TEXT_ALIGN_HCENTER = 0x1,
  FRAME_TEXT_ALIGN_RIGHT = 0x2,
  FRAME_TEXT_ALIGN_VCENTER = 0x4,
  FRAME_TEXT_ALIGN_BOTTOM = 0x8,
  FRAME_TEXT_SINGLE_LINE = 0x10,
};

// Reports a caller asks of FrameLayoutText and FrameMeasureText.
enum : uint32_t {
  FRAME_TEXT_REPORT_BOUNDS = 0x1,
  FRAME_TEXT_REPORT_CHARS = 0x2,
  FRAME_TEXT_REPORT_LINES = 0x4,
  FRAME_TEXT_USE_FLOW = 0x8,  // continue on a partly filled line
};

// One laid-out line.
struct FrameTextLine {
  const char16_t *text;
  uint32_t start;  // characters before the line
  uint32_t count;
  float x0, y0, x1, y1;
};

// Where text continues on a partly filled line: x the first line's indent
// (on return the pen after the last line); y is added to the rect's top
// (on return less h + 2 units for every line after the first).
struct FrameTextFlow {
  float x;
  float y;
};

struct FrameTextLayoutParams {
  uint32_t flags;
  FrameRect *bounds;
  uint32_t *chars;
  TArray<FrameTextLine> *lineData;
  FrameTextFlow *flow;
};

// Lays text (length characters, a 0 ends it sooner) out in rect and appends
// one text model per line to models (the caller releases them). style
// FRAME_TEXT_STYLE_DEFAULT is the frame's; colour 0 is the style's. params
// and models may each be null, not both.
void FrameLayoutText(uint32_t frame, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t alignFlags, int32_t style, uint32_t extraFlags, uint32_t color,
                     FrameTextLayoutParams *params, TArray<HGrModel> *models);
// The size of the laid-out text's bounds (0, 0 when empty).
void FrameMeasureText(float size[2], uint32_t frame, const char16_t *text, uint32_t length,
                      const FrameRect *rect, uint32_t alignFlags, int32_t style,
                      uint32_t extraFlags, FrameTextLayoutParams *params);

// ---- Coded text ------------------------------------------------------------------

// Param of FRAME_MSG_DECODED_TEXT; text is valid during the message.
struct FrameDecodedText {
  uint32_t key;
  const char16_t *text;
};

// Decodes codedString for the frame; a pending request of the same frame
// and key is cancelled. The frame gets FRAME_MSG_DECODED_TEXT when the
// text is ready, unless it was destroyed first.
void FrameSetCodedText(uint32_t frame, const char16_t *codedString, uint32_t key);
// Cancels every pending request of the frame (its destruction).
void FrameCancelCodedText(uint32_t frame);
