// Text layout: a string broken into lines that fit a rectangle (East-Asian
// text may break between any two characters, except before closing and
// after opening punctuation), one graphics-core text model per line.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtext_internal.h"

namespace {

// May not start a line.
const char16_t NO_START[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};
// May not end a line.
const char16_t NO_END[] = {0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C,
                           0x2035, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x301D,
                           0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};

// Lines are the font height plus this apart.
const float LINE_GAP = 2;
// Heights above this hold the most lines there are.
const float UNBOUNDED_HEIGHT = 4194303;
const uint32_t MAX_LINES = 1000;

// Effects that cannot be combined: the first of these wins.
const uint32_t EXCLUSIVE_EFFECTS[] = {0x1, 0x8, 0x40, 0x10};

// The binary search needs the table in ascending order; an entry added out of place could go
// unfound, as could its neighbours.
template <size_t N>
bool InTable(const char16_t (&table)[N], char16_t c) {
  return std::binary_search(table, table + N, c);
}

// Tests single UTF-16 units. Surrogates, 0xD800 to 0xDFFF, lie outside these ranges, so
// BreakBefore does not part a pair.
bool BreakAnywhere(char16_t c) {
  return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFDC);
}

// Whether a line may break before text[i].
bool BreakBefore(const char16_t *text, uint32_t i) {
  char16_t c = text[i];
  // At the start of a line there is no previous character to judge by, so just whitespace or a
  // control character counts as a break.
  if (!i)
    return c < 33;
  char16_t p = text[i - 1];
  // Between two ordinary characters there is no break, and a space on the left does not help: in
  // "ab cd" the break is before the space, not before c. One East-Asian neighbour on either side
  // is enough to go on to the punctuation tables.
  if (c >= 33 && !BreakAnywhere(c) && !BreakAnywhere(p))
    return false;
  return !InTable(NO_START, c) && !InTable(NO_END, p);
}

// Keeps font, rounded height and flags together so that breaking and width measuring agree. The
// font is borrowed; FrameLayoutText closes it.
struct Fitter {
  HGrFont font;
  int32_t height;
  uint32_t flags;

  uint32_t Width(const char16_t *text, uint32_t count) const {
    uint32_t chars = 0, width = 0;
    if (count)
      GrFontMeasureText(font, text, count, UINT32_MAX, height, flags, &chars, &width);
    return width;
  }

  // The characters that go on one line and those it consumes.
  void Fit(const char16_t *text, uint32_t remaining, float width, float indent, bool singleLine,
           uint32_t *count, uint32_t *consumed) const {
    uint32_t chars = 0, used = 0;
    // An indent wider than the line would make this negative, which can't be converted to the
    // unsigned width below. The fraction is cut off there: 100.7 measures as 100.
    float room = std::max(width - indent, 0.0f);
    GrFontMeasureText(font, text, remaining, (uint32_t)room, height, flags, &chars, &used);
    // A single line takes what fits and does not stop at newlines; the caller places no second
    // line, so the rest is left out.
    if (singleLine) {
      *count = *consumed = chars;
      return;
    }
    // A newline is consumed but not counted: "ab\ncd" gives count 2 and consumed 3.
    for (uint32_t i = 0; i < chars; ++i) {
      if (text[i] == u'\n') {
        *count = i;
        *consumed = i + 1;
        return;
      }
    }
    // The length is tested first, so text[chars] is not read when it would lie past the end.
    if (chars >= remaining || !text[chars]) {
      *count = *consumed = chars;
      return;
    }
    // Walks back to the nearest allowed break. For "hello world" with 8 characters fitting, it
    // stops at 5, the space, giving count 5 and consumed 6.
    uint32_t at = chars;
    while (at && !BreakBefore(text, at))
      --at;
    // Leading whitespace is a break at 0 and yields an empty line that still consumes one
    // character. This relies on text[0] not being the terminator, which FrameLayoutText checks
    // before calling.
    if (!at && !BreakBefore(text, 0)) {
      // Nothing to break at: an indented first line gives way to the next
      // line; else the word is split where measuring stopped, by at least
      // one character so that the text always moves on.
      if (indent > 0) {
        *count = *consumed = 0;
        return;
      }
      *count = *consumed = std::max(chars, 1u);
      return;
    }
    *consumed = at + (text[at] < 33 && text[at] != 0);
    // Trims whitespace before the break from the count alone. As consumed is already set, the
    // trimmed characters are skipped and do not reappear on the next line.
    while (at && text[at - 1] < 33)
      --at;
    *count = at;
  }
};

// Rounds to whole pixels: with a pixel of 0.8 units, 10.3 becomes 13 pixels, 10.4. A pixel size of
// 0 leaves the value alone and avoids dividing by it.
float Snap(float v) {
  float u = FrameGetPixelSize();
  return u > 0 ? std::round(v / u) * u : v;
}

}  // namespace

uint32_t FrameTextResolveEffects(uint32_t flags) {
  uint32_t set = 0;
  for (uint32_t f : EXCLUSIVE_EFFECTS)
    set += (flags & f) != 0;
  if (set < 2)
    return flags;
  uint32_t keep = 0;
  for (uint32_t f : EXCLUSIVE_EFFECTS) {
    if (flags & f) {
      keep = f;
      break;
    }
  }
  // Clears the whole group, then puts the winner back: 0x152 holds 0x40 and 0x10, keeps 0x40 by
  // table order and gives 0x142.
  for (uint32_t f : EXCLUSIVE_EFFECTS)
    flags &= ~f;
  return flags | keep;
}

// Works in stages: settle style, font and flags; break the text into lines from the top; place
// each line and build its model; then write the reports. Breaking comes first because bottom and
// centre alignment need the number of lines.
void FrameLayoutText(uint32_t frame, const char16_t *text, uint32_t length, const FrameRect *rect,
                     uint32_t alignFlags, int32_t style, uint32_t extraFlags, uint32_t color,
                     FrameTextLayoutParams *params, TArray<HGrModel> *models) {
  ASSERT(text);
  ASSERT_MSG(params || models, "params || models");
  if (!text || (!params && !models))
    return;
  if (params) {
    // Each report flag requires its pointer, since the code below writes through it without
    // looking again.
    ASSERT_MSG(!(params->flags & FRAME_TEXT_REPORT_BOUNDS) || params->bounds, "params->bounds");
    ASSERT_MSG(!(params->flags & FRAME_TEXT_REPORT_CHARS) || params->chars, "params->chars");
    ASSERT_MSG(!(params->flags & FRAME_TEXT_REPORT_LINES) || params->lineData,
               "params->lineData");
    ASSERT(!(params->flags & FRAME_TEXT_USE_FLOW) || params->flow);
  }
  if (style == FRAME_TEXT_STYLE_DEFAULT)
    style = FrameGetTextStyleIndex(frame);
  const FrameTextStyle *record = FrameGetTextStyle(style);
  HGrFont font = nullptr;
  float h = 0;
  uint32_t value = 0;
  FrameGetFont(record->fontIndex, &font, &h, &value);
  ASSERT_MSG(h > 0, "fontHeight");
  uint32_t flags = extraFlags | record->flags | value;
  if (!color)
    color = record->color;
  ASSERT_MSG(color >> 24, "color.a");
  // Resolved after merging, because caller, style and font may each bring a different exclusive
  // effect.
  flags = FrameTextResolveEffects(flags);

  const bool flow = params && (params->flags & FRAME_TEXT_USE_FLOW);
  // Works on a copy, leaving the caller's rect alone. y grows upwards: y1 is the top edge, and a
  // negative flow y lowers it, at most down to y0.
  FrameRect r = *rect;
  if (flow)
    r.y1 = std::max(r.y0, r.y1 + params->flow->y);
  float width = r.x1 - r.x0, height = r.y1 - r.y0;
  // Put as a negation so that NaN sizes, too, fall back to zero.
  if (!(width >= 0 && height >= 0))
    width = height = 0;
  uint32_t maxLines = 1;
  if (!(alignFlags & FRAME_TEXT_SINGLE_LINE)) {
    // The last line needs no gap, hence LINE_GAP on both sides of the division: with h 12, height
    // 40 gives 42 / 14 = 3 lines. Rounding to nearest lets a last line stick out: height 50 gives
    // 4, though they take 54.
    maxLines = height > UNBOUNDED_HEIGHT
                   ? MAX_LINES
                   : std::max((uint32_t)std::lround((height + LINE_GAP) / (h + LINE_GAP)), 1u);
  }

  // Break the lines.
  struct Line {
    uint32_t start, count;
  };
  TArray<Line> lines(16);
  Fitter fitter = {font, (int32_t)std::lround(h), flags};
  uint32_t pos = 0;
  // length counts down as pos moves up, and is tested first so text is not read past its end. Fit
  // may consume nothing on an indented first line, but that empty line is still added, so the next
  // round has no indent and moves on.
  while (length && text[pos] && lines.Count() < maxLines) {
    float indent = flow && !lines.Count() ? params->flow->x : 0;
    uint32_t count = 0, consumed = 0;
    fitter.Fit(text + pos, length, width, indent, (alignFlags & FRAME_TEXT_SINGLE_LINE) != 0,
               &count, &consumed);
    lines.Add(Line{pos, count});
    pos += consumed;
    length -= consumed;
  }

  // Place them.
  const uint32_t n = lines.Count();
  const float step = h + LINE_GAP;
  float y;
  // y is the lower edge of the first line. Centring example: h 12, three lines, rect 0 to 100
  // gives 20 + 50 - 12 = 58, so the block spans 30 to 70. Bottom wins if both flags are set; n of
  // 0 is handled apart because n - 1 would wrap.
  if (alignFlags & FRAME_TEXT_ALIGN_BOTTOM)
    y = r.y0 + (float)(n ? n - 1 : 0) * step;
  else if (alignFlags & FRAME_TEXT_ALIGN_VCENTER)
    y = (step * (float)n - LINE_GAP) / 2 + (r.y0 + r.y1) / 2 - h;
  else
    y = r.y1 - h;
  bool haveBounds = false;
  FrameRect bounds = {0, 0, 0, 0};
  // With no lines this stays as it came in, so empty text leaves the flow where it was.
  float penX = flow ? params->flow->x : 0;
  for (uint32_t i = 0; i < n; ++i, y -= step) {
    const Line &line = lines[i];
    // Measured from the trimmed count, so whitespace dropped at a break does not shift
    // right-aligned or centred lines.
    float lineWidth = (float)fitter.Width(text + line.start, line.count);
    float x;
    if (alignFlags & FRAME_TEXT_ALIGN_RIGHT)
      x = r.x1 - lineWidth;
    else if (alignFlags & FRAME_TEXT_ALIGN_HCENTER)
      x = (r.x0 + r.x1) / 2 - lineWidth / 2;
    else
      x = r.x0 + (flow && !i ? params->flow->x : 0);
    x = Snap(x);
    // The snapped value is kept apart from y, so rounding does not build up from line to line.
    float ly = Snap(y);
    FrameRect box = {x, ly, x + lineWidth, ly + h};
    // Relative to the rect's left edge, so it can serve as the indent of the next run laid out in
    // the same rect.
    penX = box.x1 - r.x0;
    // The first box replaces the zero rect, which would otherwise stretch the bounds to the
    // origin.
    if (!haveBounds)
      bounds = box;
    bounds = {std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0),
              std::max(bounds.x1, box.x1), std::max(bounds.y1, box.y1)};
    haveBounds = true;
    if (params && (params->flags & FRAME_TEXT_REPORT_LINES))
      params->lineData->Add(
          FrameTextLine{text, line.start, line.count, box.x0, box.y0, box.x1, box.y1});
    // Empty lines take up a step and are reported but get no model, so an index into models need
    // not match a line number.
    if (models && line.count) {
      // Clipping is the render cache's: the model is the whole line.
      const float origin[3] = {x, ly, 0};
      const FontRect clip = {box.x0, box.y0, box.x1 + 1, box.y1};
      HGrModel model =
          GrFontBuildModel(font, text + line.start, line.count, h, origin, &clip, color, flags);
      if (model)
        models->Add(model);
    }
  }
  if (params) {
    if (params->flags & FRAME_TEXT_REPORT_BOUNDS)
      *params->bounds = bounds;
    // Counts consumed characters, including newlines and skipped spaces, so text + chars is where
    // the remaining text begins.
    if (params->flags & FRAME_TEXT_REPORT_CHARS)
      *params->chars = pos;
    if (flow) {
      params->flow->x = penX;
      // Moves the top down to the last line, which the next run continues: three lines of h 12
      // lower it by 28.
      params->flow->y -= step * (float)(n ? n - 1 : 0);
    }
  }
  // Releases the handle from FrameGetFont; the early return above comes before the font is
  // obtained.
  HandleClose(font);
}

// Runs the real layout without models, so sizes match what would be drawn. A flow in params moves
// on just as it does there.
void FrameMeasureText(float size[2], uint32_t frame, const char16_t *text, uint32_t length,
                      const FrameRect *rect, uint32_t alignFlags, int32_t style,
                      uint32_t extraFlags, FrameTextLayoutParams *params) {
  size[0] = size[1] = 0;
  ASSERT(frame);
  ASSERT(text);
  if (!frame || !text)
    return;
  FrameRect bounds = {0, 0, 0, 0};
  FrameTextLayoutParams own = {0, nullptr, nullptr, nullptr, nullptr};
  if (!params)
    params = &own;
  FrameRect *callerBounds = params->bounds;
  params->flags |= FRAME_TEXT_REPORT_BOUNDS;
  if (!params->bounds)
    params->bounds = &bounds;
  // The opaque colour is there to satisfy the alpha check; with no models it is not drawn.
  FrameLayoutText(frame, text, length, rect, alignFlags, style, extraFlags, 0xFF000000, params,
                  nullptr);
  const FrameRect &b = *params->bounds;
  // Text made up of blank lines has height but no width, and so measures 0, 0 like empty text.
  if (b.x1 > b.x0 && b.y1 > b.y0) {
    size[0] = b.x1 - b.x0;
    size[1] = b.y1 - b.y0;
  }
  params->bounds = callerBounds ? callerBounds : params->bounds;
  if (params == &own)
    params->bounds = nullptr;
}
