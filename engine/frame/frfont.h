// Frame fonts: the font table behind the small font indices that text
// styles name. Which font file and size stand behind an index depends on
// two selectors, the font set (chosen with the UI scale) and the scale
// level. Fonts are made on first use and cached until a selector changes;
// the ratio of the current font size to the base size is the font scale
// the screen units are derived from.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/gr/grfont.h"

// A character range of one font file: [first, last] as the graphics core
// takes them; only the low 16 bits are used.
struct FrameFontRange {
  uint32_t first;
  uint32_t last;
};

// The height every index gets while no font is defined.
constexpr uint32_t FRAME_FONT_DEFAULT_HEIGHT = 14;

// ---- Definitions -------------------------------------------------------------

// Defines one leaf of the table (once; asserts "data->fileCount == 0" for a
// second definition). extents are the graphics core's {size, line height};
// the line height is the nominal height and must not be 0. Each file name
// (null: none) comes with its character range; both are copied.
void FrameDefineFont(uint32_t fontSet, uint32_t scaleLevel, uint32_t fontIndex, uint32_t value,
                     const GrFontDesc &extents, uint32_t fileCount, const char16_t *const *filenames,
                     const FrameFontRange *charRanges);

// ---- Use -----------------------------------------------------------------------

// The font behind fontIndex under the current selectors. Any output may be
// null. *font receives a new handle (the caller closes it); *height the
// font's height in UI units; *value the definition's value.
void FrameGetFont(uint32_t fontIndex, HGrFont *font, float *height, uint32_t *value);
// Line height in UI units of the font of the frame's text style.
float FrameGetFontHeight(uint32_t frame);
// Line height in UI units of a text style's font; FRAME_TEXT_STYLE_DEFAULT
// is refused (asserts, 0).
float FrameGetTextStyleHeight(int32_t style);
// Current font size over the base size; scale levels below 0 give 1 + 0.1
// per level.
float FrameGetFontScale();

// ---- Selectors ---------------------------------------------------------------

// Each change closes every cached font.
void FrameFontSetFontSet(uint32_t fontSet);
uint32_t FrameFontGetFontSet();
void FrameFontSetScaleLevel(int32_t level);
int32_t FrameFontGetScaleLevel();
// Closes every cached font (selector changes and shutdown).
void FrameFontFlushCache();

// ---- Seams for the layers above ----------------------------------------------

constexpr int32_t FRAME_TEXT_STYLE_DEFAULT = -1;

// The font index of a text style, from the text-style table. Until one is
// installed every style uses font 0, as an empty style table gives.
typedef uint32_t (*FrameTextStyleFontProc)(int32_t style);
FrameTextStyleFontProc FrameFontSetTextStyleProc(FrameTextStyleFontProc proc);
