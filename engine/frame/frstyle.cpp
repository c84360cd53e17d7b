// Text styles: the numbered records frames name their text's font, flags,
// colour and markup tag by.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frtext.h"

namespace {

// Maps style numbers to text settings through one growing table, which the font code also reads
// through StyleFont. Lookups by number always give a record, falling back to a default or the last
// style, while lookups by tag can fail with -1.
const FrameTextStyle DEFAULT_STYLE = {0, 0, 0xFFFFFFFF, nullptr};

TArray<FrameTextStyle> s_styleData;

uint32_t StyleFont(int32_t style) {
  return FrameGetTextStyle(style)->fontIndex;
}

// Fonts ask the table for a style's font from the start.
const bool s_installed = (FrameFontSetTextStyleProc(StyleFont), true);

}  // namespace

void FrameDefineTextStyle(uint32_t style, uint32_t fontIndex, uint32_t flags, uint32_t color,
                          const char16_t *markupTag) {
  ASSERT_MSG(color >> 24, "color.a != 0");
  if (!(color >> 24))
    return;
  // Gaps get the opaque default: defining style 3 first makes 0 to 2 defaults.
  while (s_styleData.Count() <= style)
    s_styleData.Add(DEFAULT_STYLE);
  s_styleData[style] = {fontIndex, flags, color, markupTag};
}

int32_t FrameFindTextStyle(const char16_t *markupTag) {
  ASSERT_MSG(markupTag, "textMlFontTag");
  if (!markupTag)
    return -1;
  // Case is ignored, and the lowest matching number wins.
  for (uint32_t i = 0; i < s_styleData.Count(); ++i) {
    const char16_t *tag = s_styleData[i].markupTag;
    if (tag && !StrCmpI(tag, markupTag))
      return (int32_t)i;
  }
  return -1;
}

const FrameTextStyle *FrameGetTextStyle(int32_t style) {
  (void)s_installed;
  ASSERT(style >= 0);
  if (!s_styleData.Count())
    return &DEFAULT_STYLE;
  // Numbers past the end use the last style: with 4 styles, 9 gives 3.
  int32_t index = style < (int32_t)s_styleData.Count() ? style : (int32_t)s_styleData.Count() - 1;
  while (index > 0 && !(s_styleData[(uint32_t)index].color >> 24))
    --index;
  ASSERT_MSG(s_styleData[(uint32_t)index].color >> 24, "s_styleData[style].color.a != 0");
  return &s_styleData[(uint32_t)index];
}

void FrameSetTextStyle(uint32_t frame, int32_t style) {
  Frame *record = FrameFromId(frame);
  // Stored before the message, so the frame reads the new style while handling it.
  record->textStyle = (uint32_t)style;
  record->msg.Send(FRAME_MSG_TEXT_STYLE, nullptr, nullptr);
}

int32_t FrameGetTextStyleIndex(uint32_t frame) {
  return (int32_t)FrameFromId(frame)->textStyle;
}

void FrameClearTextStyles() {
  // Frames keep their style numbers; until styles are defined again these resolve to
  // DEFAULT_STYLE.
  s_styleData.Clear();
}
