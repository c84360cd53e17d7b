/*
 * Keeps font definitions in a table by set, scale level and index, and makes fonts from it on
 * demand. FrameDefineFont fills leaves and appends names and ranges to shared arrays. FrameGetFont
 * resolves an index through CurrentFontData, caches the made font and hands out duplicates of its
 * handle. Changing a selector flushes the cache, so later requests resolve again under the new set
 * and level.
 */
#include "engine/frame/frfont.h"

#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frfont_internal.h"
#include "engine/frame/frplace.h"

namespace {

// One leaf of the table; unfilled leaves are all zero.
struct FontData {
  uint32_t value;
  GrFontDesc extents;  // extents.lineHeight is the nominal height
  uint32_t fileCount;
  // An offset and not a pointer, since s_names may move its storage as it grows.
  uint32_t firstName;   // into s_names
  uint32_t firstRange;  // into s_ranges
};

typedef std::vector<FontData> FontIndexArray;
typedef std::vector<FontIndexArray> FontLevelArray;

struct FontCacheEntry {
  HGrFont font;  // null until made
  uint32_t value;
  float height;  // in font pixels
};

// Font set -> scale level -> font index.
std::vector<FontLevelArray> s_fontData;
TArray<char16_t> s_names(256);
TArray<FrameFontRange> s_ranges(16);
std::vector<FontCacheEntry> s_cache;

uint32_t s_fontSet;
int32_t s_curScale;

uint32_t DefaultStyleFont(int32_t) { return 0; }
FrameTextStyleFontProc s_styleFontProc = DefaultStyleFont;

// The definitions under the current selectors, or null when there are none.
const FontIndexArray *CurrentFontData() {
  if (s_fontData.empty())
    return nullptr;
  // A set that is out of range or has no levels falls back to set 0, which may itself be empty
  // when only higher sets were defined.
  uint32_t set = s_fontSet < s_fontData.size() && !s_fontData[s_fontSet].empty() ? s_fontSet : 0;
  const FontLevelArray &levels = s_fontData[set];
  if (levels.empty())
    return nullptr;
  // The level is clamped to those present: with three levels, 5 becomes 2 and -2 becomes 0. The
  // chosen level can still hold no fonts if it was only created by resizing.
  int32_t last = (int32_t)levels.size() - 1;
  int32_t level = s_curScale < 0 ? 0 : s_curScale > last ? last : s_curScale;
  return &levels[(size_t)level];
}

// A font made from a definition: its files' glyphs, or the built-in font
// when it names none.
void MakeFont(const FontData &data, FontCacheEntry *entry) {
  entry->value = data.value;
  if (!data.fileCount) {
    entry->font = GrFontCreateBuiltin();
    entry->height = (float)data.extents.lineHeight;
    return;
  }
  entry->font = GrFontCreate(0, &data.extents);
  const char16_t *name = s_names.Ptr() + data.firstName;
  // Names lie back to back, each with its terminator, and pair with ranges by position. An empty
  // name adds no glyphs, but its terminator must still be stepped over to keep the following pairs
  // aligned.
  for (uint32_t i = 0; i < data.fileCount; ++i) {
    const FrameFontRange &range = s_ranges[data.firstRange + i];
    // A range names its last character; the graphics core takes the one
    // after it, so that a file holding the whole range loads.
    if (*name)
      GrFontAddRange(entry->font, (char16_t)range.first, (char16_t)(range.last + 1), name);
    while (*name)
      ++name;
    ++name;
  }
  GrFontDesc metrics;
  GrFontGetMetrics(entry->font, &metrics);
  entry->height = (float)metrics.lineHeight;
}

}  // namespace

void FrameDefineFont(uint32_t fontSet, uint32_t scaleLevel, uint32_t fontIndex, uint32_t value,
                     const GrFontDesc &extents, uint32_t fileCount, const char16_t *const *filenames,
                     const FrameFontRange *charRanges) {
  ASSERT_MSG(extents.lineHeight, "extents.y");
  ASSERT(!fileCount || filenames);
  ASSERT_MSG(!fileCount || charRanges, "!fileCount || charRange");
  if (s_fontData.size() <= fontSet)
    s_fontData.resize((size_t)fontSet + 1);
  FontLevelArray &levels = s_fontData[fontSet];
  if (levels.size() <= scaleLevel)
    levels.resize((size_t)scaleLevel + 1);
  FontIndexArray &indices = levels[scaleLevel];
  if (indices.size() <= fontIndex)
    indices.resize((size_t)fontIndex + 1, FontData{});
  FontData *data = &indices[fontIndex];
  // Leaves created by resizing are all zero, so a nonzero line height marks a leaf as defined even
  // when it names no files.
  ASSERT_MSG(data->fileCount == 0 && !data->extents.lineHeight, "data->fileCount == 0");

  data->value = value;
  data->extents = extents;
  data->fileCount = fileCount;
  data->firstName = s_names.Count();
  data->firstRange = s_ranges.Count();
  for (uint32_t i = 0; i < fileCount; ++i) {
    // A missing name is stored as an empty string so that names and ranges keep the same count.
    const char16_t *name = filenames[i] ? filenames[i] : u"";
    uint32_t chars = 0;
    while (name[chars])
      ++chars;
    s_names.Append(name, chars + 1);
    s_ranges.Add(charRanges[i]);
  }
}

void FrameGetFont(uint32_t fontIndex, HGrFont *font, float *height, uint32_t *value) {
  if (fontIndex >= s_cache.size() || !s_cache[fontIndex].font) {
    // Growing the cache first makes slot 0 and any lower index valid below, and no later resize
    // invalidates the references taken there.
    if (fontIndex >= s_cache.size())
      s_cache.resize((size_t)fontIndex + 1, FontCacheEntry{});
    uint32_t index = 0;
    const FontIndexArray *defs = CurrentFontData();
    if (!defs) {
      FontCacheEntry &entry = s_cache[0];
      if (!entry.font) {
        entry.font = GrFontCreateBuiltin();
        entry.value = 0;
        entry.height = (float)FRAME_FONT_DEFAULT_HEIGHT;
      }
    } else {
      // The nearest defined index at or below the one asked for.
      int32_t idx = (int32_t)(fontIndex < defs->size() ? fontIndex : defs->size() - 1);
      while (idx > 0 && !(*defs)[(size_t)idx].extents.lineHeight)
        --idx;
      ASSERT_MSG(idx >= 0 && (*defs)[(size_t)idx].extents.lineHeight,
                 "(*fontDataArray)[fontDataIndex].height != 0");
      index = (uint32_t)idx;
      if (!s_cache[index].font)
        MakeFont((*defs)[index], &s_cache[index]);
    }
    // The requested slot gets its own duplicate of the handle, because the flush closes each slot
    // separately. Later requests for this index then hit the cache directly.
    if (fontIndex != index) {
      FontCacheEntry &shared = s_cache[index];
      s_cache[fontIndex] = {HandleDuplicate(shared.font), shared.value, shared.height};
    }
  }
  const FontCacheEntry &entry = s_cache[fontIndex];
  if (font)
    *font = HandleDuplicate(entry.font);
  // The cache holds font pixels and the conversion is done per call, so a changed pixel size needs
  // no flush.
  if (height)
    *height = entry.height * FrameGetPixelSize();
  if (value)
    *value = entry.value;
}

float FrameGetFontHeight(uint32_t frame) {
  ASSERT_MSG(frame, "frameId");
  return FrameGetTextStyleHeight((int32_t)FrameFromId(frame)->textStyle);
}

float FrameGetTextStyleHeight(int32_t style) {
  if (style == FRAME_TEXT_STYLE_DEFAULT) {
    ASSERT_ALWAYS("style != FRAME_TEXT_STYLE_DEFAULT");
    return 0;
  }
  float height = 0;
  // No font is requested, so there is no handle to close here.
  FrameGetFont(s_styleFontProc(style), nullptr, &height, nullptr);
  return height;
}

float FrameGetFontScale() {
  // Level -3 gives 0.7, while -10 would give a scale of zero.
  ASSERT(s_curScale > -10);
  if (s_curScale < 0)
    return 1.0f + 0.1f * (float)s_curScale;
  const FontIndexArray *current = CurrentFontData();
  if (!current || s_fontData[0].empty())
    return 1.0f;
  const FontIndexArray *base = &s_fontData[0][0];
  if (current == base || base->empty() || !(*base)[0].extents.lineHeight)
    return 1.0f;
  // A set or level without index 0 would give a zero scale, and with it
  // infinite screen units: it keeps the base size instead.
  if (current->empty() || !(*current)[0].extents.lineHeight)
    return 1.0f;
  // Only index 0 is compared: a base line height of 16 and a current one of 20 give 1.25.
  return (float)(*current)[0].extents.lineHeight / (float)(*base)[0].extents.lineHeight;
}

void FrameFontSetFontSet(uint32_t fontSet) {
  s_fontSet = fontSet;
  FrameFontFlushCache();
}

uint32_t FrameFontGetFontSet() { return s_fontSet; }

void FrameFontSetScaleLevel(int32_t level) {
  s_curScale = level;
  FrameFontFlushCache();
}

int32_t FrameFontGetScaleLevel() { return s_curScale; }

void FrameFontFlushCache() {
  // Slots skipped by resizing hold null handles. Fonts already handed out are separate duplicates
  // that their callers close.
  for (FontCacheEntry &entry : s_cache)
    HandleCloseSafe(entry.font);
  s_cache.clear();
}

FrameTextStyleFontProc FrameFontSetTextStyleProc(FrameTextStyleFontProc proc) {
  FrameTextStyleFontProc old = s_styleFontProc;
  // Null restores the default, so s_styleFontProc can be called without a check.
  s_styleFontProc = proc ? proc : DefaultStyleFont;
  return old;
}

// The table, names and ranges go together because leaves hold offsets into the other two. The text
// style proc stays installed.
void FrameFontClearDefinitions() {
  FrameFontFlushCache();
  s_fontData.clear();
  s_names.Clear();
  s_ranges.Clear();
  s_fontSet = 0;
  s_curScale = 0;
}
