// Fonts: sets of character ranges whose glyphs are run-length-coded
// coverage streams, read from range files when a character of the range is
// first needed (and dropped after five minutes without use) or held in
// memory. A font measures and fits text, and turns a string into a model of
// one textured quad per band piece, its pages placed in the texture sheets
// of a cache all fonts share.
//
// Threads: the interactive event context only.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/fnt/grglyph.h"

typedef HHandle HGrFont;
typedef HHandle HGrModel;

constexpr uint32_t GR_FONT_KEY = HandleKey("grfo");

// The caller's two words: size and line height in texels.
struct GrFontDesc {
  uint32_t size;
  uint32_t lineHeight;
};

// Text flags.
enum : uint32_t {
  GR_TEXT_EXTRA_SPACING = 0x1,  // one more unit between glyphs
  GR_TEXT_UNDERSCORE = 0x2,     // "_" underlines the next character; "__" is one "_"
  GR_TEXT_STRIKE = 0x80,        // a line across the band halfway down
  GR_TEXT_UNDERLINE = 0x100,    // a line under the whole band
};

// Automatic settings: each bit lets the font compute one setting from its
// glyphs.
enum : uint32_t {
  GR_FONT_AUTO_LEVEL0 = 0x1,
  GR_FONT_AUTO_LEVEL1 = 0x2,
  GR_FONT_AUTO_LEVEL2 = 0x4,
  GR_FONT_AUTO_LEVEL3 = 0x8,
  GR_FONT_AUTO_SPACING = 0x10,
  GR_FONT_AUTO_SPACE_WIDTH = 0x20,
};

// A non-zero selector computes every setting from the glyphs; zero only the
// spacing and the space width. Asserts PropIsInteractive().
HGrFont GrFontCreate(uint32_t builtinSettings, const GrFontDesc *desc);
// The built-in font: one range in memory from character 33.
HGrFont GrFontCreateBuiltin();
// Characters [first, term) from the range file `filename`, read on first
// use. A loose name must stay inside the program's and the data folders.
void GrFontAddRange(HGrFont font, char16_t first, char16_t term, const char16_t *filename);
// Characters [first, last] drawn in the art file at path, one cell of the
// font's size x line height each, side by side (grfontbitmap.h). They take
// precedence over the font's other ranges. Art that does not load or does
// not fit leaves the font as it was, logged.
void GrFontSetBitmapGlyphs(HGrFont font, char16_t first, char16_t last, const char16_t *path);
void GrFontGetMetrics(HGrFont font, GrFontDesc *desc);

// How much of text (up to length or a 0) fits maxWidth UI units when drawn
// height units high: the character count and the width used, in UI units.
// Either output may be null, not both.
void GrFontMeasureText(HGrFont font, const char16_t *text, uint32_t length, uint32_t maxWidth,
                       int32_t height, uint32_t flags, uint32_t *chars, uint32_t *width);
// The text as a model: its lower-left corner at origin, clipped to rect, in
// colour (ARGB 8888). The caller owns the handle; null when nothing of the
// text would show (empty, or clipped away).
HGrModel GrFontBuildModel(HGrFont font, const char16_t *text, uint32_t length, float height,
                          const float origin[3], const FontRect *rect, uint32_t color,
                          uint32_t flags);

// Once per frame, from the device's end of frame.
void GrFontFrameStep();
// Drops the glyphs of range files unused for five minutes.
void GrFontUnloadUnused();
