// The markup parser and layout engine. Texts come from string files and
// servers: every fault is logged and skipped, and every value is cut at its
// buffer's size.
#include "engine/controls/ctlml.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/tokentable.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grtex2d.h"

namespace CtlTextMl {
namespace {

// ---- Tables -----------------------------------------------------------------------

enum : uint32_t {
  TAG_BRX = 1,
  TAG_BR = 0,
  TAG_IMG = 2,
  TAG_P = 3,
  TAG_QUOTE = 4,
  TAG_A = 5,
  TAG_B = 6,
  TAG_C = 7,
  TAG_FONT = 8,
  TAG_INDENT = 9,
  TAG_LI = 10,
  TAG_U = 11,
  TAG_S = 12,
  TAG_NONE = 13,
};
// The top two bits tell the kinds of tag apart: none for a tag that stands alone, one for opening,
// both for closing. A closing id also contains the opening bit, so closing must be tested first
// and against both bits. For example "</b" is 0xC0000006, and the id mask gives back 6.
constexpr uint32_t TAG_OPEN = 0x40000000;
constexpr uint32_t TAG_CLOSE = 0xC0000000;
constexpr uint32_t TAG_ID_MASK = 0x3FFFFFFF;

#define OPEN(id) (int32_t)(TAG_OPEN | (id))
#define CLOSE(id) (int32_t)(TAG_CLOSE | (id))
// A longer token is listed before its prefix.
const TokenPair TAGS[] = {
    {u"<brx", TAG_BRX},          {u"<br", TAG_BR},
    {u"<img", TAG_IMG},          {u"<p", TAG_P},
    {u"<quote", TAG_QUOTE},      {u"<a", OPEN(TAG_A)},
    {u"</a", CLOSE(TAG_A)},      {u"<b", OPEN(TAG_B)},
    {u"</b", CLOSE(TAG_B)},      {u"<c", OPEN(TAG_C)},
    {u"</c", CLOSE(TAG_C)},      {u"<font", OPEN(TAG_FONT)},
    {u"</font", CLOSE(TAG_FONT)}, {u"<indent", OPEN(TAG_INDENT)},
    {u"</indent", CLOSE(TAG_INDENT)}, {u"<li", OPEN(TAG_LI)},
    {u"</li", CLOSE(TAG_LI)},    {u"<u", OPEN(TAG_U)},
    {u"</u", CLOSE(TAG_U)},      {u"<s", OPEN(TAG_S)},
    {u"</s", CLOSE(TAG_S)},
};
#undef OPEN
#undef CLOSE

enum ValueType { VALUE_ALIGN, VALUE_COORD, VALUE_UNSIGNED, VALUE_COLOR, VALUE_TEXT };
// Indexed by parameter id, so the order must follow the PARAM_ values; a new parameter needs its
// entry here and in PARAMS.
const ValueType PARAM_TYPES[TAG_PARAMS] = {
    VALUE_ALIGN,    VALUE_COORD, VALUE_UNSIGNED, VALUE_UNSIGNED, VALUE_COLOR,    VALUE_COORD,
    VALUE_COLOR,    VALUE_UNSIGNED, VALUE_COORD, VALUE_COORD,    VALUE_UNSIGNED, VALUE_TEXT,
};
// The ids also serve as bit numbers in a record's 32-bit specified mask. The bare "=" is the tag's
// own value, as in "<c=#32F00d>", where "<c" has already been matched as the tag.
const TokenPair PARAMS[TAG_PARAMS] = {
    {u"halign=", PARAM_HALIGN},       {u"artSize=", PARAM_ART_SIZE},
    {u"consumeV=", PARAM_CONSUME_V},  {u"fileId=", PARAM_FILE_ID},
    {u"color=", PARAM_COLOR},         {u"size=", PARAM_SIZE},
    {u"hoverColor=", PARAM_HOVER_COLOR}, {u"textFlow=", PARAM_TEXT_FLOW},
    {u"viewPos=", PARAM_VIEW_POS},    {u"viewSize=", PARAM_VIEW_SIZE},
    {u"=", PARAM_VALUE},              {u"text=", PARAM_TEXT},
};
const TokenPair ALIGNS[] = {
    {u"center", HALIGN_CENTER}, {u"left", HALIGN_LEFT}, {u"right", HALIGN_RIGHT}};

struct NamedColor {
  const char16_t *name;
  uint32_t color;
};
// Searched in order and without regard to case when a value starts with '@'.
const NamedColor COLORS[] = {
    {u"CinName", 0xffffd373},      {u"ItemCommon", 0xffffffff},  {u"ItemEnhance", 0xffa0f5f8},
    {u"ItemUncommon", 0xffb38aec}, {u"ItemRare", 0xffffd24f},    {u"ItemUnique", 0xff00ff00},
    {u"ItemUniquePvp", 0xffed1c24}, {u"ItemDull", 0xffa0a0a0},   {u"ItemBasic", 0xffffffff},
    {u"ItemBonus", 0xffa0f5f8},    {u"ItemAssign", 0xff6cc16d},  {u"ItemCustom", 0xffa0a0a0},
    {u"ItemRestrict", 0xfff67d4d}, {u"ItemSell", 0xffffff00},    {u"Label", 0xffffeab8},
    {u"Quest", 0xff00ff00},        {u"SkillDull", 0xffa0a0a0},   {u"Warning", 0xffed0002},
};

// The match tables, built once on the first call of GetTables and read-only from then on.
struct Tables {
  CTokenTable tags, params, aligns;
  Tables() {
    tags.Init(sizeof(TAGS) / sizeof(TAGS[0]), TAGS);
    params.Init(TAG_PARAMS, PARAMS);
    aligns.Init(3, ALIGNS);
  }
};
const Tables &GetTables() {
  static const Tables tables;
  return tables;
}

// ---- Reporting --------------------------------------------------------------------

// The context runs from the fault to the text's end; the message is cut
// after its first '>' so that it ends with the offending tag.
void Report(const char16_t *format, ...) {
  char16_t buffer[LOG_MAX_CHARS];
  va_list args;
  va_start(args, format);
  StrPrintfV(buffer, LOG_MAX_CHARS, format, args);
  va_end(args);
  // The buffer is zero-terminated and *p is not the terminator, so p[1] is still inside it.
  for (char16_t *p = buffer; *p; ++p) {
    if (*p == u'>') {
      p[1] = 0;
      break;
    }
  }
  // Passed through "%s" because the message now holds text from outside, and a '%' in it must not
  // be read as a format.
  LogMsg(2, u"%s", buffer);
}

// ---- Values -----------------------------------------------------------------------

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\r' || ch == u'\n'; }
// Stops at the text's end by itself, since the terminating zero is not a blank.
const char16_t *SkipBlanks(const char16_t *p) {
  while (IsBlank(*p))
    ++p;
  return p;
}
const char16_t *SkipToBlankOrEnd(const char16_t *p) {
  while (*p && *p != u'>' && !IsBlank(*p))
    ++p;
  return p;
}
int HexDigit(char16_t ch) {
  if (ch >= u'0' && ch <= u'9')
    return ch - u'0';
  if (ch >= u'a' && ch <= u'f')
    return ch - u'a' + 10;
  if (ch >= u'A' && ch <= u'F')
    return ch - u'A' + 10;
  return -1;
}

// A name up to a blank or '>' (or the end), cut at `chars` - 1 units.
const char16_t *ReadName(const char16_t *p, char16_t *name, uint32_t chars) {
  uint32_t n = 0;
  while (*p && *p != u'>' && !IsBlank(*p)) {
    if (n + 1 < chars)
      name[n++] = *p;
    // The cursor also moves over the units that were cut, so parsing goes on after the whole name.
    ++p;
  }
  name[n] = 0;
  return p;
}

// Reads one value in any of its forms: #rrggbb, @colour, $style, 0x hex or decimal. Returns the
// text after it, or null with *out untouched. A null result is not always logged here;
// ConvertParamSeries and the coordinate parser add their own report.
const char16_t *ConvertValue(const char16_t *cursor, uint32_t *out, bool warnOnSeparator) {
  const char16_t *p = cursor;
  if (*p == u'#') {
    uint32_t value = 0;
    // Exactly six digits are needed. A text that ends early fails on its zero, so nothing beyond
    // the end is read. "#32F00d" gives 0xFF32F00D, with the alpha filled in.
    for (int i = 1; i <= 6; ++i) {
      int digit = HexDigit(p[i]);
      if (digit < 0) {
        Report(u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some "
               u"text that should be a set of six hex digits. Both upper and lower case letters "
               u"are accepted. Example of a correct number: \"#32F00d\". Context: \"%s\".",
               cursor);
        return nullptr;
      }
      value = value << 4 | (uint32_t)digit;
    }
    *out = 0xFF000000 | value;
    return p + 7;
  }
  if (*p == u'@' || *p == u'$') {
    char16_t name[COLOR_NAME_CHARS + 1];
    const char16_t *end = ReadName(p + 1, name, COLOR_NAME_CHARS + 1);
    // A '$' name becomes the index of a text style, which Rebuild uses for <font>; an '@' name
    // becomes a colour.
    if (*p == u'$') {
      int32_t style = FrameFindTextStyle(name);
      if (style < 0)
        return nullptr;
      *out = (uint32_t)style;
      return end;
    }
    for (const NamedColor &c : COLORS) {
      if (!StrCmpI(c.name, name)) {
        *out = c.color;
        return end;
      }
    }
    return nullptr;
  }
  if (p[0] == u'0' && p[1] == u'x') {
    uint32_t value = 0;
    p += 2;
    // Takes at most eight digits, and a ninth stays in the text. "0x" with no digit after it
    // counts as 0.
    for (int i = 0; i < 8 && HexDigit(*p) >= 0; ++i, ++p)
      value = value << 4 | (uint32_t)HexDigit(*p);
    *out = value;
    return p;
  }
  if (*p < u'0' || *p > u'9')
    return nullptr;
  uint32_t value = 0;
  // Without an overflow check: a number beyond 32 bits wraps.
  while (*p >= u'0' && *p <= u'9')
    value = value * 10 + (uint32_t)(*p++ - u'0');
  // A warning only. "1,000" gives 1 with the cursor at the comma, and the parameter loop then
  // reports ",000" as an unknown name and skips it. Coordinates pass false because the comma
  // separates their values.
  if (warnOnSeparator && (*p == u',' || *p == u'.')) {
    Report(u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
           u"inside of text for an unsigned integer. If this is because of a numerical "
           u"substitution being made during text decoding, please use \"[nosep]\" to remove "
           u"these digit serperators. Context: \"%s\".",
           cursor);
  }
  *out = value;
  return p;
}

// Runs to the '>' and takes blanks along, so a text parameter has to be the last one in its tag:
// anything after it becomes part of the text.
const char16_t *ConvertText(const char16_t *cursor, char16_t *out) {
  uint32_t n = 0;
  const char16_t *p = cursor;
  while (*p && *p != u'>') {
    if (n + 1 < TEXT_CHARS)
      out[n++] = *p;
    ++p;
  }
  out[n] = 0;
  return p;
}

}  // namespace

// ---- Parser -----------------------------------------------------------------------

const char16_t *ConvertParamUnsigned(const char16_t *cursor, uint32_t *out, bool warnOnSeparator) {
  ASSERT(cursor && out);
  return ConvertValue(cursor, out, warnOnSeparator);
}

// Reads dims values in parentheses: "(200, 100)" gives 200 and 100. Each one goes through
// ConvertValue, so a minus sign or a leading point fails. The result is the text after the
// coordinate, or null on a fault.
const char16_t *ConvertParamCoordinateFloat(const char16_t *cursor, uint32_t dims, float *out) {
  ASSERT(cursor && out && dims);
  const char16_t *p = cursor;
  if (*p != u'(') {
    Report(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
           u"parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
           cursor);
    return nullptr;
  }
  ++p;
  for (uint32_t i = 0; i < dims; ++i) {
    p = SkipBlanks(p);
    uint32_t value = 0;
    const char16_t *next = ConvertValue(p, &value, false);
    if (!next) {
      Report(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but "
             u"only %u dimension(s) could be parsed out. Context: \"%s\".",
             dims, i, cursor);
      // A value that cannot be read zeroes the whole result. The other faults below leave the
      // values read so far in out, so callers must go by the returned pointer.
      for (uint32_t j = 0; j < dims; ++j)
        out[j] = 0;
      return nullptr;
    }
    out[i] = (float)value;
    p = SkipBlanks(next);
    if (i + 1 < dims) {
      if (*p != u',') {
        Report(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was "
               u"expected, but could not be found. Context: \"%s\".",
               cursor);
        return nullptr;
      }
      ++p;
    }
  }
  if (*p == u')')
    return p + 1;
  // The tag's own '>' and the text's end close it too, but stay: the tag
  // still has to end there.
  if (!*p || *p == u'>')
    return p;
  Report(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
         u"coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".",
         dims, dims, cursor);
  return nullptr;
}

// Reads name and value pairs until the tag's '>' or the text's end and returns that position
// without passing it. The record must come in with specified cleared, since set bits mark
// parameters as already given. A faulty parameter is logged and skipped, and the rest of the tag
// is still read.
const char16_t *ConvertParamSeries(const char16_t *cursor, ParamRecord *record) {
  ASSERT(cursor && record);
  const Tables &tables = GetTables();
  const char16_t *p = cursor;
  for (;;) {
    p = SkipBlanks(p);
    if (!*p || *p == u'>')
      return p;
    const char16_t *start = p;
    int32_t id = -1;
    if (!tables.params.Match(&p, &id)) {
      Report(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: "
             u"\"%s\".",
             start);
      p = SkipToBlankOrEnd(p);
      continue;
    }
    uint32_t bit = 1u << id;
    if (record->specified & bit) {
      // The repeated value is read next as a parameter name.
      Report(u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and "
             u"ignored. Full Context: \"%s\".",
             start);
      // The first value wins. In "size=(1,1) size=(2,2)" the second "(2,2)" is then reported as an
      // unknown name and skipped.
      continue;
    }
    const char16_t *next = nullptr;
    const char16_t *fault = nullptr;
    switch (PARAM_TYPES[id]) {
      case VALUE_ALIGN: {
        int32_t align = -1;
        // Matches on a copy, so a failed match leaves p at the value for the skip below.
        const char16_t *q = p;
        if (tables.aligns.Match(&q, &align)) {
          record->halign = (uint32_t)align;
          next = q;
        } else {
          fault = u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. "
                  u"Context: \"%s\".";
        }
        break;
      }
      case VALUE_COORD: {
        float *field = id == PARAM_ART_SIZE   ? record->artSize
                       : id == PARAM_SIZE     ? record->size
                       : id == PARAM_VIEW_POS ? record->viewPos
                                              : record->viewSize;
        next = ConvertParamCoordinateFloat(p, 2, field);
        fault = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. "
                u"Context: \"%s\".";
        break;
      }
      case VALUE_COLOR: {
        uint32_t *field = id == PARAM_COLOR ? &record->color : &record->hoverColor;
        next = ConvertValue(p, field, true);
        fault = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
        break;
      }
      case VALUE_UNSIGNED: {
        uint32_t *field = id == PARAM_CONSUME_V   ? &record->consumeV
                          : id == PARAM_FILE_ID   ? &record->fileId
                          : id == PARAM_TEXT_FLOW ? &record->textFlow
                                                  : &record->value;
        next = ConvertValue(p, field, true);
        fault = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. "
                u"Context: \"%s\".";
        break;
      }
      case VALUE_TEXT:
        next = ConvertText(p, record->text);
        fault = u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
        break;
    }
    if (next) {
      // Set only after a successful read. Layout tests this bit before using a field, so a partly
      // written field of a failed parameter is ignored, and a later correct repeat is still
      // accepted.
      record->specified |= bit;
      p = next;
    } else {
      Report(fault, start);
      // Skips to the next blank only, so a bad value with a blank inside is reported twice:
      // "size=(a, 5)" fails once at "(a," and once more at "5)".
      p = SkipToBlankOrEnd(p);
    }
  }
}

// The texture handle is closed once the material is made, and the caller has to close the returned
// material. Null means that the texture did not load.
HGrMaterial LoadImageMaterial(const char16_t *fileName) {
  HGrTexture texture = GrTextureLoad(fileName, 48);
  if (!texture)
    return nullptr;
  const uint32_t op = 7, flags = 410;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
  HandleClose(texture);
  return material;
}

// Only archive entries: a text never names a loose file.
HGrMaterial LoadFileIdMaterial(uint32_t fileId) {
  if (!fileId || !FileArchiveExists(nullptr, fileId, 0))
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  if (!path[0])
    return nullptr;
  return LoadImageMaterial(path);
}

// ---- Layout -----------------------------------------------------------------------

namespace {

// The picture drawn in front of each <li>. One bullet is shared by all texts; CtlTextMlSetBullet
// replaces it, and it owns its material.
struct Bullet {
  HGrMaterial material = nullptr;
  FramePoint artSize{0, 0}, viewPos{0, 0}, size{0, 0}, offset{0, 0};
};
Bullet s_bullet;

// An open tag with a full copy of its parameters, because Rebuild reads them again whenever the
// stack changes.
struct StackEntry {
  uint32_t tag;
  ParamRecord params;
};

// An image with text running beside it. A nonzero textFlow gives the text its width back below the
// image; with 0 the text keeps its narrowed column.
struct Float {
  uint32_t textFlow;
  FrameRect rect;
};

// Strict on both axes, so a zero-sized or inverted rectangle counts as empty.
bool RectNonEmpty(const FrameRect &r) { return r.x0 < r.x1 && r.y0 < r.y1; }

// One run of the engine.
class CMarkup {
public:
  // Lays the text out from top to bottom with y growing upwards: m_work.y1 is the top of the
  // current line and sinks as lines end. Run splits the text into tags and plain pieces; tags
  // change the state, the margins or the line, and pieces go to the snippet callback. The default
  // state is held by reference and the images by pointer, so both must outlive the object.
  CMarkup(const TextState &defaultState, float fontHeight, const FrameRect &area,
          const HGrMaterial *images, uint32_t imageCount, ImageProc imageCallback,
          SnippetProc snippetCallback, void *user)
      : m_default(defaultState), m_fontHeight(fontHeight), m_base(area), m_work(area),
        m_images(images), m_imageCount(imageCount), m_imageCallback(imageCallback),
        m_snippetCallback(snippetCallback), m_user(user) {
    m_state = defaultState;
    m_lineHeight = LineHeight(m_state);
  }

  void Run(const char16_t *text);
  FrameRect m_bounds{0, 0, 0, 0};
  bool m_anyBounds = false;

private:
  float LineHeight(const TextState &state) const {
    // Style -1 stands for the caller's default font, whose height was passed in.
    return state.textStyle == -1 ? m_fontHeight : FrameGetTextStyleHeight(state.textStyle);
  }
  float Pitch() const { return m_lineHeight + 2; }
  // Starts a new line depth units lower and puts the pen back at its start. With y1 = 100, pen.y =
  // 0 and depth 12 the new top is 100 + 0 - 12 = 88.
  void LineEnd(float depth) {
    m_work.y1 = m_work.y1 + m_pen.y - depth;
    m_pen = {0, 0};
  }
  void LineEndWithGap() { LineEnd(m_lineHeight + 2); }
  void Join(const FrameRect &r) {
    if (!RectNonEmpty(r))
      return;
    // The first rectangle replaces the initial zeros; merging with them would stretch the bounds
    // to the origin.
    if (!m_anyBounds) {
      m_bounds = r;
      m_anyBounds = true;
      return;
    }
    m_bounds.x0 = std::min(m_bounds.x0, r.x0);
    m_bounds.y0 = std::min(m_bounds.y0, r.y0);
    m_bounds.x1 = std::max(m_bounds.x1, r.x1);
    m_bounds.y1 = std::max(m_bounds.y1, r.y1);
  }
  void Rebuild();
  const char16_t *Tag(const char16_t *text, bool *stop);
  void Image(const ParamRecord &params, const char16_t *context);
  void PlaceBullet(const ParamRecord &params);
  void ReleaseFloats();
  bool Snippet(const char16_t **text);

  const TextState &m_default;
  float m_fontHeight;
  // m_base stays the full area, while m_work shrinks with indents, floats and finished lines and
  // is widened again from m_base.
  FrameRect m_base, m_work;
  const HGrMaterial *m_images;
  uint32_t m_imageCount;
  ImageProc m_imageCallback;
  SnippetProc m_snippetCallback;
  void *m_user;

  TextState m_state;
  float m_lineHeight = 0;
  FramePoint m_pen{0, 0};
  TArray<StackEntry> m_stack{16};
  TArray<Float> m_floats{8};
  uint32_t m_quote = 0;  // characters still plain; (uint32_t)-1 for the rest
  // Stays true once any text has been placed; from then on an image first ends the current line.
  bool m_textLaidOut = false;
};

// Works the state out afresh by replaying the open tags, in order, over the default. No tag has to
// undo itself, so tags may close in any order: after "<b><c=#32F00d></b>" the colour still holds.
// The line and the left margin are then adjusted for what changed.
void CMarkup::Rebuild() {
  TextState state = m_default;
  for (uint32_t i = 0; i < m_stack.Count(); ++i) {
    const ParamRecord &params = m_stack[i].params;
    bool hasValue = params.specified & (1u << PARAM_VALUE);
    switch (m_stack[i].tag) {
      case TAG_A:
        state.inAnchor = 1;
        state.anchorId = hasValue ? params.value : (uint32_t)-1;
        if (params.specified & (1u << PARAM_COLOR)) {
          uint32_t c = params.color;
          state.linkColor = c;
          // Without a hover colour of its own, a link gets its colour 30 brighter per component,
          // capped at 255, with the alpha kept. 0xFF32F00D becomes 0xFF50FF2B: 50 to 80, 240 to
          // 255, 13 to 43.
          uint32_t hover = c & 0xFF000000;
          for (int shift = 0; shift < 24; shift += 8) {
            uint32_t component = (c >> shift) & 0xFF;
            component = component > 225 ? 255 : component + 30;
            hover |= component << shift;
          }
          state.linkHoverColor = hover;
        }
        // Comes after the derived colour, so an explicit hover colour wins.
        if (params.specified & (1u << PARAM_HOVER_COLOR))
          state.linkHoverColor = params.hoverColor;
        // The empty case matters for nested links: the inner one must not inherit the outer one's
        // text.
        if (params.specified & (1u << PARAM_TEXT))
          StrCopy(state.anchorText, params.text, TEXT_CHARS);
        else
          state.anchorText[0] = 0;
        break;
      case TAG_B:
        state.textFlags |= 1;
        break;
      case TAG_C:
        state.textColor = hasValue ? params.value : 0xFFFFFFFF;
        break;
      case TAG_FONT:
        state.textStyle = hasValue ? (int32_t)params.value : -1;
        break;
      case TAG_U:
        state.textFlags |= 0x100;
        break;
      case TAG_S:
        state.textFlags |= 0x80;
        break;
      case TAG_INDENT:
      case TAG_LI:
        ++state.indentLevel;
        break;
      default:
        break;
    }
  }
  float height = LineHeight(state);
  // Text of another height starts its own line. The step uses the old height, so m_lineHeight must
  // not be updated before this.
  if (height != m_lineHeight)
    LineEnd(m_lineHeight);
  // Moves the margin by the change in level, not to a fixed place, because a float may have moved
  // it too. With a font height of 12, going from level 0 to 1 adds 36 and closing takes 36 off
  // again. It needs the old m_state, which is replaced last.
  m_work.x0 += ((float)state.indentLevel - (float)m_state.indentLevel) * 3 * m_fontHeight;
  m_lineHeight = height;
  m_state = state;
}

// Called by Tag after the old line has ended and before Rebuild adds the indent; the position
// formula depends on both.
void CMarkup::PlaceBullet(const ParamRecord &params) {
  if (!m_imageCallback)
    return;
  FramePoint size = s_bullet.size;
  if (params.specified & (1u << PARAM_SIZE))
    size = {params.size[0], params.size[1]};
  // Placed before the <li> moved the left edge: it sits in the new indent.
  FramePoint pos = {m_work.x0 - size.x - 0.5f * m_fontHeight + 3 * m_fontHeight + s_bullet.offset.x,
                    m_work.y1 - size.y + s_bullet.offset.y};
  // With x0 = 0, a font height of 12, a size of 8 and no offset, x is 0 - 8 - 6 + 36 = 22. The
  // bullet ends at 30, half a font height before the text at 36. The size also serves as the view
  // size.
  m_imageCallback(&m_state, s_bullet.material, pos, size, s_bullet.artSize, s_bullet.viewPos,
                  size, m_user);
  Join({pos.x, pos.y, pos.x + size.x, pos.y + size.y});
}

// Checks the tag, draws the image through the callback at the top of the current line, then
// decides where the text goes on: below it, or beside it as a float. A fault returns before
// anything has been placed.
void CMarkup::Image(const ParamRecord &params, const char16_t *context) {
  bool hasIndex = params.specified & (1u << PARAM_VALUE);
  bool hasFile = params.specified & (1u << PARAM_FILE_ID);
  HGrMaterial material = nullptr;
  HGrMaterial loaded = nullptr;
  if (hasIndex && hasFile) {
    Report(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an image "
           u"index and a file ID. Only one will be used. Context: \"%s\".",
           context);
  }
  if (hasIndex) {
    // Also catches an empty image list, where every index is out of range.
    if (params.value >= m_imageCount) {
      Report(u"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but only "
             u"%u image filenames have been specified (max image index = %u). Context: \"%s\".",
             params.value, m_imageCount, m_imageCount ? m_imageCount - 1 : 0, context);
      return;
    }
    material = m_images[params.value];
  } else if (hasFile) {
    // Only a material loaded here is recorded in loaded; one taken from m_images belongs to the
    // caller and must not be closed.
    loaded = material = LoadFileIdMaterial(params.fileId);
    if (!material) {
      Report(u"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does "
             u"not exist in this client's archive. Context: \"%s\".",
             params.fileId, context);
      return;
    }
  } else {
    Report(u"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image tag "
           u"must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
           context);
    return;
  }
  // Closes the loaded material on every way out, including the faults below. The callback gets it
  // while it is still open, so the handle must not be used after Image returns without a hold of
  // its own.
  struct Release {
    HGrMaterial m;
    ~Release() { HandleCloseSafe(m); }
  } release{loaded};

  if ((params.specified & (1u << PARAM_VIEW_SIZE)) && !(params.specified & (1u << PARAM_ART_SIZE))) {
    Report(u"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view size "
           u"without also specifying the artwork size. Context: \"%s\".",
           context);
  }
  if (!(params.specified & (1u << PARAM_SIZE))) {
    Report(u"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
           u"specified. Example: \"size=(32,32)\" Context: \"%s\".",
           context);
    return;
  }
  FramePoint size = {params.size[0], params.size[1]};
  // The placement size stands in for an art or view size that was not given, which shows the whole
  // picture unscaled.
  FramePoint artSize = size, viewPos = {0, 0}, viewSize = size;
  uint32_t halign = HALIGN_LEFT, consumeV = 0;
  if (params.specified & (1u << PARAM_ART_SIZE))
    artSize = {params.artSize[0], params.artSize[1]};
  if (params.specified & (1u << PARAM_VIEW_POS))
    viewPos = {params.viewPos[0], params.viewPos[1]};
  if (params.specified & (1u << PARAM_VIEW_SIZE))
    viewSize = {params.viewSize[0], params.viewSize[1]};
  if (params.specified & (1u << PARAM_HALIGN))
    halign = params.halign;
  if (params.specified & (1u << PARAM_CONSUME_V))
    consumeV = params.consumeV;
  if (!(size.x > 0 && size.y > 0 && artSize.x > 0 && artSize.y > 0 && viewSize.x > 0 &&
        viewSize.y > 0)) {
    Report(u"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions greater "
           u"than zero. Context: \"%s\".",
           context);
    return;
  }

  if (m_textLaidOut)
    LineEndWithGap();
  // The image hangs down from the line's top. In a column from 0 to 200 a 32 wide image starts at
  // 84 when centred, at 168 on the right and at 0 on the left.
  float top = m_work.y1;
  float x = halign == HALIGN_CENTER ? (m_work.x0 + m_work.x1) / 2 - size.x / 2
            : halign == HALIGN_RIGHT ? m_work.x1 - size.x
                                     : m_work.x0;
  FrameRect rect = {x, top - size.y, x + size.x, top};
  m_imageCallback(&m_state, material, {rect.x0, rect.y0}, size, artSize, viewPos, viewSize, m_user);
  Join(rect);

  // No text runs beside a centred image, so only the line's top moves below it.
  if (halign == HALIGN_CENTER) {
    m_work.y1 -= size.y;
    return;
  }
  float oldLeft = m_work.x0, oldRight = m_work.x1;
  if (halign == HALIGN_RIGHT)
    m_work.x1 -= size.x;
  else
    m_work.x0 += size.x;
  if (consumeV) {
    // The text goes on below the image at the width it had: the column is
    // not left narrowed with no float to release it.
    m_work.x0 = oldLeft;
    m_work.x1 = oldRight;
    m_work.y1 -= size.y;
    return;
  }
  // Added as a float only if some width is left. Raising m_work.y0 to the image's bottom makes
  // that the limit for the narrow column: a top of 100 and a height of 32 put it at 68. With
  // several floats the highest bottom counts, as it is reached first.
  if (m_work.x0 < m_work.x1) {
    uint32_t flow = params.specified & (1u << PARAM_TEXT_FLOW) ? params.textFlow : 1;
    m_floats.Add({flow, rect});
    m_work.y0 = std::max(m_work.y0, rect.y0);
    return;
  }
  // No room beside the image: text goes on below it at the width it had,
  // or nothing after it would ever be shown.
  m_work.x0 = oldLeft;
  m_work.x1 = oldRight;
  m_work.y1 -= size.y;
}

// Called when text has reached the column's limit or did not fit. Drops the floats whose bottom is
// at that limit, widens the margins again for those with textFlow, and sets the limit from the
// floats that remain.
void CMarkup::ReleaseFloats() {
  bool removed = false, flowed = false;
  for (uint32_t i = 0; i < m_floats.Count();) {
    const Float f = m_floats[i];
    // This float reaches further down than the current limit, so text still has to run beside it.
    if (f.rect.y0 < m_work.y0) {
      ++i;
      continue;
    }
    // The last float fills the gap, and i stays where it is so that this one is examined too. f is
    // a copy because its slot has just been overwritten.
    m_floats[i] = m_floats[m_floats.Count() - 1];
    m_floats.Trunc(m_floats.Count() - 1);
    removed = true;
    if (f.textFlow) {
      flowed = true;
      m_pen.x = 0;
      // The comparison tells which margin the image had moved, so a float on one side leaves the
      // other margin alone.
      if (m_work.x0 > f.rect.x0)
        m_work.x0 = m_base.x0;
      if (m_work.x1 < f.rect.x1)
        m_work.x1 = m_base.x1;
    }
  }
  if (!removed)
    return;
  // Starts from the full area, so the limit can sink to the next float's bottom, or to the area's
  // own when none is left.
  m_work.y0 = m_base.y0;
  for (uint32_t i = 0; i < m_floats.Count(); ++i)
    m_work.y0 = std::max(m_work.y0, m_floats[i].rect.y0);
  if (flowed) {
    // The line begun in the narrow column ends here, and the text goes on one line lower at the
    // new width.
    m_work.y1 = m_work.y1 + m_pen.y - m_lineHeight - 2;
    m_pen.y = 0;
  }
}

// Parses the tag at text and acts on it; returns the text after it.
const char16_t *CMarkup::Tag(const char16_t *text, bool *stop) {
  const char16_t *start = text;
  int32_t id = -1;
  if (!GetTables().tags.Match(&text, &id)) {
    Report(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", start);
    // An unknown tag is dropped up to its '>'. Without one there is no place to resume, so the
    // layout stops.
    const char16_t *end = StrChr(start, u'>');
    if (!end) {
      *stop = true;
      return start + StrLen(start);
    }
    return end + 1;
  }
  ParamRecord record{};
  ParamRecord *params = &record;
  text = ConvertParamSeries(text, params);
  if (*text != u'>') {
    // An unterminated tag ends the text's markup.
    Report(u"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", start);
    *stop = true;
    return text;
  }
  ++text;
  uint32_t tag = (uint32_t)id & TAG_ID_MASK;
  bool hasValue = params->specified & (1u << PARAM_VALUE);
  // Compares both bits because an opening id shares one of them with a closing id.
  if (((uint32_t)id & TAG_CLOSE) == TAG_CLOSE) {
    // Closes the innermost open tag of this kind, even if others were opened after it. A closing
    // tag without a partner does nothing.
    for (uint32_t i = m_stack.Count(); i-- > 0;) {
      if (m_stack[i].tag == tag) {
        // Keeps the order of the rest, which Rebuild relies on: the later of two colours must
        // still win.
        m_stack.DeleteOrdered(i);
        Rebuild();
        break;
      }
    }
  } else if ((uint32_t)id & TAG_OPEN) {
    // The order matters: end the line, place the bullet against the old margin, and only then let
    // Rebuild move the margin.
    if (tag == TAG_LI) {
      LineEnd(m_lineHeight);
      PlaceBullet(*params);
    }
    StackEntry entry;
    entry.tag = tag;
    entry.params = *params;
    m_stack.Add(entry);
    Rebuild();
  } else {
    switch (tag) {
      case TAG_BR:
        LineEnd(m_lineHeight);
        break;
      case TAG_BRX:
        // With a line height of 12, <br> goes down 12, <brx> 18 before snapping, and <p> 24.
        LineEnd(FrameSnapToPixel(1.5f * m_lineHeight));
        break;
      case TAG_P:
        LineEnd(2 * m_lineHeight);
        break;
      case TAG_QUOTE:
        // Run and Snippet read this count: that many characters are plain text, with any '<' among
        // them. A quote without a number lasts to the text's end.
        m_quote = hasValue ? params->value : (uint32_t)-1;
        break;
      case TAG_IMG:
        if (m_imageCallback)
          Image(*params, start);
        break;
      default:
        break;
    }
  }
  return text;
}

// Lays out one snippet; false when layout stops.
bool CMarkup::Snippet(const char16_t **textPtr) {
  const char16_t *text = *textPtr;
  uint32_t offered = 0;
  // Offers the quoted characters, or all text up to the next tag. At least one character is
  // offered, as Run calls this only with text left and not at an unquoted '<'.
  if (m_quote) {
    while (text[offered] && offered < m_quote)
      ++offered;
  } else {
    while (text[offered] && text[offered] != u'<')
      ++offered;
  }
  float pitch = Pitch();
  float line = m_work.y1;
  FrameRect lineRect = {m_work.x0, 0, m_work.x1, line};
  lineRect.y0 = line - pitch * (std::floor((line - m_work.y0) / pitch) + 1);
  FrameRect used = {0, 0, 0, 0};
  uint32_t taken = offered;
  // taken goes in as the number of characters offered and comes back as the number placed. The
  // callback also moves the pen and reports the area it used.
  m_snippetCallback(&m_state, lineRect, &m_pen, &used, &taken, text, m_user);
  // A callback that claims more than it was offered must not push the cursor past the text's end.
  if (taken > offered)
    taken = offered;
  if (taken)
    m_textLaidOut = true;
  // Either the last line used has reached the limit or the piece did not fit. Both mean that the
  // narrow column is full, so the floats ending there are released and the rest can use the new
  // width.
  if (used.y0 + m_lineHeight <= m_work.y0 || taken < offered)
    ReleaseFloats();
  // A line break that was taken moves to the next line here, and the used area grows by that line
  // so that the bounds include it.
  if (taken && text[taken - 1] == u'\n') {
    m_pen.x = 0;
    m_work.y1 -= pitch;
    used.y0 -= pitch;
  }
  Join(used);
  // Counts down by what was really placed, so a quote can run over several snippets. The endless
  // quote is left out, or it would run down.
  if (m_quote && m_quote != (uint32_t)-1)
    m_quote -= taken;
  *textPtr = text + taken;
  // Stops when nothing was placed, since the same call would repeat without end, or when the
  // rectangle already reached the area's bottom. Otherwise Run comes back with the remaining text.
  if (taken < offered && (!taken || lineRect.y0 <= m_base.y0))
    return false;
  return true;
}

// Each pass moves forward or ends the layout: Tag returns past a '>' or sets stop, and Snippet
// takes at least one character or returns false. Inside a quote a '<' is plain text.
void CMarkup::Run(const char16_t *text) {
  while (*text) {
    if (*text == u'<' && !m_quote) {
      bool stop = false;
      text = Tag(text, &stop);
      if (stop)
        return;
      continue;
    }
    if (!Snippet(&text))
      return;
  }
}

}  // namespace

void Markup(const TextState &defaultState, float fontHeight, const FrameRect &area,
            FrameRect *outBounds, const char16_t *text, const HGrMaterial *images,
            uint32_t imageCount, ImageProc imageCallback, SnippetProc snippetCallback, void *user) {
  ASSERT_MSG(text, "text");
  ASSERT_MSG(snippetCallback, "snippetCallback");
  ASSERT_MSG(!imageCount || images, "!imageCount || images");
  CMarkup markup(defaultState, fontHeight, area, images, imageCount, imageCallback,
                 snippetCallback, user);
  // Tested besides the asserts, so a null text or callback lays out nothing and reports zero
  // bounds.
  if (text && snippetCallback)
    markup.Run(text);
  if (outBounds)
    *outBounds = markup.m_bounds;
}

}  // namespace CtlTextMl

void CtlTextMlSetBullet(const char16_t *fileName, const FramePoint &artSize,
                        const FramePoint &viewPos, const FramePoint &size,
                        const FramePoint &offset) {
  using CtlTextMl::s_bullet;
  ASSERT_MSG(fileName, "fileName");
  HGrMaterial material = nullptr;
  // A file that does not load leaves the material null, while the sizes below are still taken
  // over.
  if (HGrTexture texture = GrTextureLoad(fileName, 48)) {
    const uint32_t op = 7, flags = 18;
    material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    HandleClose(texture);
  }
  // The old material is closed only after the new one has been made, and the field is overwritten
  // at once so that no closed handle stays behind.
  HandleCloseSafe(s_bullet.material);
  s_bullet.material = material;
  s_bullet.artSize = artSize;
  s_bullet.viewPos = viewPos;
  s_bullet.size = size;
  s_bullet.offset = offset;
}

void CtlTextMlClearBullet() {
  HandleCloseSafe(CtlTextMl::s_bullet.material);
  // Clears the closed handle and the sizes together. With a zero size, a later <li> adds nothing
  // to the bounds unless it gives its own.
  CtlTextMl::s_bullet = {};
}
