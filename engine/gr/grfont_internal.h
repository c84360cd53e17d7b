// Font internals the tests and the benchmark look at.
#pragma once

#include <cstdint>

#include "engine/gr/grfont.h"

enum : uint32_t {
  GR_FONT_RANGE_LOADED = 0,
  GR_FONT_RANGE_FAILED = 1,
  GR_FONT_RANGE_PENDING = 2,
  GR_FONT_RANGE_MEMORY = 3,
  GR_FONT_RANGE_UNLOADED = 4,
};

enum : uint32_t {
  GR_FONT_UNUSED_MS = 300000,
};

uint32_t IGrFontGetRangeCount(HGrFont font);
uint32_t IGrFontGetRangeState(HGrFont font, uint32_t range);

struct GrFontSettings {
  uint32_t autoFlags;
  uint8_t level[4];
  uint32_t extraSpacing;
  uint32_t spaceWidth;
  uint32_t threshold;
};
// After the glyphs loaded so far have been taken into account.
GrFontSettings IGrFontGetSettings(HGrFont font);
// Texture sheets of the font cache; 0 while no font exists.
uint32_t IGrFontGetSheetCount();
