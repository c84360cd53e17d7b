#include "engine/gr/grfont.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont_internal.h"
#include "engine/gr/grfontbitmap.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/grtexsheet.h"
#include "engine/gr/img/imgfmt.h"

namespace {

struct GrFontRange {
  uint32_t state;
  std::u16string fileName;
  char16_t first;
  uint32_t lastUse;
  char16_t termChar;  // exclusive
  std::vector<uint8_t> data;
  GlyphTable hash;
  // Pixels of the glyphs drawn so far, decoded once (GlyphEntry::coverage).
  std::vector<uint8_t> coverage;
  // A range before it in the font's array holds some of its characters.
  bool shadowed = false;
};

// Which rows of a sheet's texels are known to be blank (all zero) from
// one end to the other, so that pages need not clear them again. Nothing
// but the pages drawn here writes into the sheet; its texels start unknown.
struct SheetRows {
  const uint8_t *texels = nullptr;
  std::vector<bool> blank;
};

// Pages share 256 x 256 sheets; every font holds a reference.
struct GrFontCache {
  uint32_t m_refCount = 0;
  std::vector<CIGrRectangleSheet *> sheets;
  std::vector<SheetRows> rows;  // beside each sheet
};

GrFontCache *s_cache;

// One character of a line as laid out: the glyph and where it went, the
// pen's right end after it, and the range looked up for it.
struct LineStep {
  GlyphEntry *entry;
  GrFontRange *range;
  uint32_t x;
  uint32_t right;
  bool marker;  // an underscore that marks the next character
  bool underlined;
};

// A line a font laid out. Fitting, measuring and building a line lay out
// the same characters again; they read it from here while the font has not
// changed since. A text of many lines is fitted whole before its lines are
// measured and built, so a font keeps its last few lines, each by where its
// characters were read from (the characters themselves decide).
constexpr uint32_t KEPT_LINES = 32;

struct LaidLine {
  const char16_t *from = nullptr;
  bool valid = false;
  uint32_t version = 0;
  uint32_t flags = 0;
  std::vector<char16_t> text;
  std::vector<LineStep> steps;
};

class CGrFont : public CRefObject {
public:
  ~CGrFont() override;

  bool m_dirty = true;
  uint32_t m_serial = 0;
  GrFontRange *m_current = nullptr;
  GrFontRange *m_previous = nullptr;
  GrFontDesc m_desc = {};
  GrFontSettings m_settings = {};
  std::vector<GrFontRange *> m_ranges;
  // Counts every change to the ranges, their glyphs or the settings.
  uint32_t m_version = 0;
  std::vector<LaidLine> m_lines;  // up to KEPT_LINES, reused in turn
  uint32_t m_newestLine = 0;
};

std::vector<CGrFont *> s_fonts;
uint32_t s_serial;

// Frequency of GrFontBuildModel.
uint32_t s_buildCalls;
uint32_t s_frequencyScore;
uint32_t s_streak;
uint32_t s_lastStepMs;

void CacheAddRef() {
  if (!s_cache)
    s_cache = new GrFontCache();
  ++s_cache->m_refCount;
}

void CacheRelease() {
  if (--s_cache->m_refCount)
    return;
  for (CIGrRectangleSheet *sheet : s_cache->sheets)
    IGrTextureSheetDestroy(sheet);
  delete s_cache;
  s_cache = nullptr;
}

CGrFont::~CGrFont() {
  FontRampAge(true);
  CacheRelease();
  s_fonts.erase(std::find(s_fonts.begin(), s_fonts.end(), this));
  for (GrFontRange *range : m_ranges)
    delete range;
}

CGrFont *FontFromHandle(HGrFont font) {
  CGrFont *fontPtr = static_cast<CGrFont *>(HandleGetObject(font, GR_FONT_KEY));
  ASSERT(fontPtr);
  return fontPtr;
}

//----------------------------------------------------------------------------
// Ranges

// Glyph records one after another from first upward. False, the range
// emptied, when a record is malformed, runs past the end or would belong to
// the term character or beyond: the bytes come from a file.
bool FillRange(GrFontRange *range, const uint8_t *bytes, uint32_t count, bool fixedTerm) {
  range->data.assign(bytes, bytes + count);
  range->coverage.clear();
  range->hash.SetSize((uint32_t)(range->termChar - range->first) + 1);
  uint32_t index = 0;
  uint32_t ch = range->first;
  while (index < count) {
    uint32_t size = GlyphStreamSize(range->data.data(), count, index);
    if (!size || (fixedTerm && ch >= range->termChar) || ch > 0xFFFF) {
      range->data.clear();
      range->hash.Clear();
      return false;
    }
    GlyphEntry entry = {};
    entry.offset = index;
    range->hash.Insert((char16_t)ch, entry);
    index += size;
    ++ch;
  }
  if (!fixedTerm)
    range->termChar = (char16_t)ch;
  return true;
}

void LoadRange(CGrFont *font, GrFontRange *range, uint32_t now) {
  if (range->state != GR_FONT_RANGE_PENDING && range->state != GR_FONT_RANGE_UNLOADED) {
    range->lastUse = now;
    return;
  }
  range->lastUse = now;
  const GrTextureFileProcs &procs = GrTextureGetFileProcs();
  HFile file = nullptr;
  bool loaded = false;
  // A range that cannot be read now fails for good, archive files included.
  if (GrTextureOpenFile(range->fileName.c_str(), &file) == GR_TEXTURE_OPENED) {
    uint32_t bytes = 0;
    const void *data = procs.lock(file, &bytes);
    if (data)
      loaded = FillRange(range, static_cast<const uint8_t *>(data), bytes, true);
    if (data)
      procs.unlock(file, data);
    procs.close(file);
  }
  ++font->m_version;
  if (!loaded) {
    LogMsgA(2, "Failed to load font range 0x%x - 0x%x", range->first, range->termChar);
    range->state = GR_FONT_RANGE_FAILED;
    return;
  }
  font->m_dirty = true;
  range->state = GR_FONT_RANGE_LOADED;
}

bool HasGlyphs(const GrFontRange *range) {
  return range->state == GR_FONT_RANGE_LOADED || range->state == GR_FONT_RANGE_MEMORY;
}

void ProcessDirty(CGrFont *font);

// The glyph (null for none) and the range looked up for it, if any.
struct FoundGlyph {
  GlyphEntry *entry;
  GrFontRange *range;
};

// Ranges earlier in the array take precedence where ranges overlap (glyphs
// from art are put first); a remembered range that an earlier one overlaps
// answers nothing by itself.
void MarkShadowedRanges(CGrFont *font) {
  for (size_t i = 0; i < font->m_ranges.size(); ++i) {
    GrFontRange *r = font->m_ranges[i];
    r->shadowed = false;
    for (size_t j = 0; j < i && !r->shadowed; ++j) {
      const GrFontRange *earlier = font->m_ranges[j];
      r->shadowed = earlier->first < r->termChar && r->first < earlier->termChar;
    }
  }
}

FoundGlyph FindGlyph(CGrFont *font, char16_t ch, uint32_t now) {
  if (ch == u' ')
    return {};
  auto inside = [ch](const GrFontRange *r) { return r && ch >= r->first && ch < r->termChar; };
  auto remembered = [&](const GrFontRange *r) { return inside(r) && !r->shadowed; };
  GrFontRange *range = nullptr;
  if (remembered(font->m_current)) {
    range = font->m_current;
  } else if (remembered(font->m_previous)) {
    std::swap(font->m_current, font->m_previous);
    range = font->m_current;
  } else {
    for (GrFontRange *r : font->m_ranges) {
      if (inside(r)) {
        if (r != font->m_current) {
          font->m_previous = font->m_current;
          font->m_current = r;
        }
        range = r;
        break;
      }
    }
  }
  if (!range)
    return {};
  LoadRange(font, range, now);
  if (!HasGlyphs(range))
    return {nullptr, range};
  // A range read just now needs its glyphs prepared before they are placed.
  if (font->m_dirty)
    ProcessDirty(font);
  return {range->hash.Find(ch), range};
}

//----------------------------------------------------------------------------
// Settings from the glyphs

bool IsLetter(char16_t ch) {
  return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= 192 && ch <= 383);
}

void ProcessDirty(CGrFont *font) {
  ASSERT(font->m_dirty);
  font->m_dirty = false;
  ++font->m_version;
  GrFontSettings &s = font->m_settings;
  uint32_t flags = s.autoFlags;
  if (flags & 0xF) {
    if (flags & GR_FONT_AUTO_LEVEL2)
      s.level[2] = 255;
    if (flags & GR_FONT_AUTO_LEVEL1)
      s.level[1] = 0;
    if (flags & GR_FONT_AUTO_LEVEL3)
      s.level[3] = 0;
    for (GrFontRange *range : font->m_ranges) {
      if (!HasGlyphs(range))
        continue;
      uint32_t counts[256] = {};
      CoverageHistogram(range->data.data(), range->data.data() + range->data.size(), counts);
      if (flags & GR_FONT_AUTO_LEVEL2) {
        uint32_t half = HistogramPercentile(counts, 1, 254, 50);
        s.level[2] = (uint8_t)std::min<uint32_t>(s.level[2], HistogramMode(counts, half, 254));
      }
      if (flags & GR_FONT_AUTO_LEVEL0)
        s.level[0] = 0;
      if (flags & GR_FONT_AUTO_LEVEL1) {
        uint32_t last = s.level[2] <= 1 ? 1 : s.level[2] - 1u;
        s.level[1] = (uint8_t)std::max<uint32_t>(s.level[1], HistogramPercentile(counts, 1, last, 90));
      }
      if (flags & GR_FONT_AUTO_LEVEL3) {
        uint32_t first = s.level[2] < 255 ? s.level[2] + 1u : 255;
        s.level[3] =
            (uint8_t)std::max<uint32_t>(s.level[3], HistogramPercentile(counts, first, 255, 95));
      }
    }
  }
  s.threshold = (s.level[0] + s.level[1]) / 2u;
  s.level[1] = std::max(s.level[0], s.level[1]);
  s.level[3] = std::max(s.level[2], s.level[3]);

  uint32_t lineHeight = font->m_desc.lineHeight;
  for (GrFontRange *range : font->m_ranges) {
    if (!HasGlyphs(range))
      continue;
    char16_t ch = 0;
    for (GlyphEntry *e = range->hash.Next(nullptr, &ch); e; e = range->hash.Next(e, &ch)) {
      GlyphDecoder decoder;
      decoder.Open(range->data.data() + e->offset);
      e->top = decoder.m_top;
      e->width = decoder.m_width;
      e->height = decoder.m_height;
      e->flags = IsLetter(ch) ? 1 : 0;
      uint32_t bottom = e->top + e->height;
      GlyphComputeProfile(&decoder, e->top, lineHeight > bottom ? lineHeight - bottom : 0,
                          s.threshold ? s.threshold : 1, &e->profile);
    }
  }
  if (flags & GR_FONT_AUTO_SPACING)
    s.extraSpacing = (lineHeight + 23) / 24;
  if (flags & GR_FONT_AUTO_SPACE_WIDTH)
    s.spaceWidth = (lineHeight + 3) / 4;
}

//----------------------------------------------------------------------------
// Lines

struct PlacedGlyph {
  GlyphEntry *entry;
  GrFontRange *range;
  uint32_t x;
  bool underlined;
};

constexpr uint32_t LINE_FLAGS = GR_TEXT_EXTRA_SPACING | GR_TEXT_UNDERSCORE;

// Field by field into the vector: an element put together on the stack and
// copied is read back wider than it was written, which stalls the copy.
void AddPlaced(std::vector<PlacedGlyph> *placed, GlyphEntry *entry, GrFontRange *range,
               uint32_t x, bool underlined) {
  PlacedGlyph &g = placed->emplace_back();
  g.entry = entry;
  g.range = range;
  g.x = x;
  g.underlined = underlined;
}

void AddStep(LaidLine *line, char16_t ch, GlyphEntry *entry, GrFontRange *range, uint32_t x,
             uint32_t right, bool marker, bool underlined) {
  line->text.push_back(ch);
  LineStep &step = line->steps.emplace_back();
  step.entry = entry;
  step.range = range;
  step.x = x;
  step.right = right;
  step.marker = marker;
  step.underlined = underlined;
}

// The kept line read from text, the newest first; else the newest line;
// null when none is kept.
LaidLine *KeptLine(CGrFont *font, const char16_t *text) {
  const uint32_t n = (uint32_t)font->m_lines.size();
  for (uint32_t k = 0; k < n; ++k) {
    LaidLine &line = font->m_lines[(font->m_newestLine + n - k) % n];
    if (line.from == text)
      return &line;
  }
  return n ? &font->m_lines[font->m_newestLine] : nullptr;
}

// LayOutLine from a kept line when that holds the characters this one
// reads; false, nothing given, when it does not.
bool ReplayLine(CGrFont *font, const LaidLine *kept, const char16_t *text, uint32_t end,
                uint64_t limit, uint32_t flags, uint32_t *count, uint32_t *width,
                std::vector<PlacedGlyph> *placed) {
  if (!kept)
    return false;
  const LaidLine &line = *kept;
  if (!line.valid || line.version != font->m_version || line.flags != (flags & LINE_FLAGS))
    return false;
  const size_t known = line.text.size();
  const size_t placedBefore = placed ? placed->size() : 0;
  const uint32_t now = TimeGetMs();
  uint32_t pixels = 0;
  uint32_t i = 0;
  for (; i < end && text[i]; ++i) {
    if (i >= known || text[i] != line.text[i]) {
      if (placed)
        placed->resize(placedBefore);
      return false;
    }
    const LineStep &step = line.steps[i];
    if (step.marker)
      continue;
    // As looking the glyph up again would.
    if (step.range)
      step.range->lastUse = now;
    if (step.right > limit)
      break;
    pixels = std::max(pixels, step.right);
    if (placed && step.entry)
      AddPlaced(placed, step.entry, step.range, step.x, step.underlined);
  }
  if (count)
    *count = i;
  *width = pixels;
  return true;
}

// Lays text out up to end or a 0 while the pen stays within limit; the
// pixel width, the characters used and, when asked, where each glyph went.
uint32_t LayOutLine(CGrFont *font, const char16_t *text, uint32_t end, uint64_t limit,
                    uint32_t flags, uint32_t *count, std::vector<PlacedGlyph> *placed) {
  if (font->m_dirty)
    ProcessDirty(font);
  uint32_t replayed = 0;
  LaidLine *kept = KeptLine(font, text);
  if (ReplayLine(font, kept, text, end, limit, flags, count, &replayed, placed))
    return replayed;
  // Every character read is kept, the one that did not fit included: in
  // place of the line read from the same place, else of the oldest.
  if (!kept || kept->from != text) {
    if (font->m_lines.size() < KEPT_LINES) {
      font->m_newestLine = (uint32_t)font->m_lines.size();
      font->m_lines.emplace_back();
    } else {
      font->m_newestLine = (font->m_newestLine + 1) % KEPT_LINES;
    }
    kept = &font->m_lines[font->m_newestLine];
  }
  font->m_newestLine = (uint32_t)(kept - font->m_lines.data());
  LaidLine &line = *kept;
  line.from = text;
  line.valid = false;
  line.version = font->m_version;
  line.flags = flags & LINE_FLAGS;
  line.text.clear();
  line.steps.clear();
  uint32_t spacing = font->m_settings.extraSpacing + (flags & GR_TEXT_EXTRA_SPACING ? 1 : 0);
  // One reading of the clock marks every range the line uses.
  const uint32_t now = TimeGetMs();
  GlyphLinePacker packer;
  packer.Init(0);
  uint32_t width = 0;
  bool marked = false;
  uint32_t i = 0;
  for (; i < end && text[i]; ++i) {
    char16_t ch = text[i];
    if ((flags & GR_TEXT_UNDERSCORE) && ch == u'_' && !marked) {
      marked = true;
      AddStep(&line, ch, nullptr, nullptr, 0, 0, true, false);
      continue;
    }
    // The second of a doubled underscore is a plain one.
    bool underlined = marked && ch != u'_';
    marked = false;
    GlyphLinePacker before = packer;
    FoundGlyph glyph = FindGlyph(font, ch, now);
    uint32_t right, x = 0;
    if (glyph.entry) {
      x = packer.Place(&glyph.entry->profile, glyph.entry->width, spacing, false);
      right = packer.Commit(&glyph.entry->profile, glyph.entry->width, 0);
    } else {
      packer.Sync(font->m_settings.spaceWidth);
      right = packer.Pen();
    }
    AddStep(&line, ch, glyph.entry, glyph.range, x, right, false, underlined);
    if (right > limit) {
      packer = before;
      break;
    }
    width = std::max(width, right);
    if (placed && glyph.entry)
      AddPlaced(placed, glyph.entry, glyph.range, x, underlined);
  }
  // A range read in the middle of the line changed the font under it.
  line.valid = line.version == font->m_version;
  if (count)
    *count = i;
  return width;
}

uint32_t CacheSheetCount() {
  return s_cache ? (uint32_t)s_cache->sheets.size() : 0;
}

//----------------------------------------------------------------------------
// Text models

constexpr uint32_t SHEET_SIZE = 256;
constexpr uint32_t PAGE_FORMAT = GR_FORMAT_ARGB4444;
constexpr uint32_t PAGE_BYTES_PER_TEXEL = 2;
constexpr uint32_t TEXT_MODEL_LAYER = 6;
constexpr uint32_t TEXT_VERTEX_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t TEXT_TEX_OP = 7;
constexpr uint32_t TEXT_LAYER_FLAGS = 410;
constexpr uint32_t TEXT_MATERIAL_FLAGS = 992;
// Half a sheet texel keeps bilinear filtering inside the page's rectangle.
constexpr float HALF_TEXEL = 1.0f / 512;

uint32_t PackTexel(uint32_t format, uint32_t argb) {
  return ImgFmtConvertColor(format, GR_FORMAT_ARGB8888, argb);
}

// A line of full coverage on band row y over text columns [x0, x1).
void DrawLine(FontBand *band, const FontTexelRect &clip, uint32_t y, uint32_t x0, uint32_t x1) {
  Coord2u dims = band->Dims();
  if (y >= dims.y)
    return;
  x0 = std::max(x0, clip.left);
  x1 = std::min(x1, clip.right);
  uint8_t *row = band->Levels()[0] + (size_t)y * dims.x;
  for (uint32_t x = x0; x < x1 && x - clip.left < dims.x; ++x)
    row[x - clip.left] = 255;
}

// The glyph's pixels, decoded on its first drawing: the stream decoder
// takes far longer than the copy.
const uint8_t *GlyphCoverage(const PlacedGlyph &g) {
  GlyphEntry *e = g.entry;
  std::vector<uint8_t> &cache = g.range->coverage;
  if (!e->coverage) {
    size_t at = cache.size();
    cache.resize(at + (size_t)GlyphCoveragePitch(e->width) * e->height);
    GlyphDecodeCoverage(g.range->data.data() + e->offset, cache.data() + at);
    e->coverage = (uint32_t)at + 1;
  }
  return cache.data() + e->coverage - 1;
}

// Renders every piece of the text image into its page (texels with rows
// pitch bytes apart).
void RenderPieces(FontBand *band, const std::vector<PlacedGlyph> &placed, uint32_t flags,
                  const FontRamp *ramp, uint8_t *const *pages, const uint32_t *pitches) {
  // Only the first marked letter is underlined.
  const PlacedGlyph *marked = nullptr;
  for (const PlacedGlyph &g : placed) {
    if (g.underlined) {
      marked = &g;
      break;
    }
  }
  // Glyphs go left to right as a rule: then a piece looks only at those
  // that can reach it.
  bool inOrder = true;
  uint32_t widest = 0;
  for (size_t k = 0; k < placed.size(); ++k) {
    inOrder &= !k || placed[k - 1].x <= placed[k].x;
    widest = std::max(widest, placed[k].entry->width);
  }
  size_t first = 0;
  Coord2u dims;
  FontTexelRect clip;
  uint32_t nextLeft;
  // The band starts blank, and a piece draws only in the rows of level 0
  // it shows: those are all that need clearing for the next.
  uint32_t drawnRows = 0;
  for (uint32_t i = 0; band->GetPiece(i, &dims, &clip, &nextLeft); ++i) {
    Coord2u bandDims = band->Dims();
    memset(band->Levels()[0], 0, (size_t)drawnRows * bandDims.x);
    FontTexelRect local = {0, 0, std::min(clip.right - clip.left, bandDims.x),
                           std::min(clip.bottom - clip.top, bandDims.y)};
    drawnRows = local.bottom;
    while (inOrder && first < placed.size() && placed[first].x + widest <= clip.left)
      ++first;
    for (size_t k = first; k < placed.size(); ++k) {
      const PlacedGlyph &g = placed[k];
      if (inOrder && g.x >= clip.right)
        break;
      if (g.x + g.entry->width <= clip.left || g.x >= clip.right)
        continue;
      GlyphBlit(GlyphCoverage(g), g.entry->width, g.entry->height,
                (int32_t)g.x - (int32_t)clip.left, (int32_t)g.entry->top - (int32_t)clip.top,
                band, local);
    }
    uint32_t lastRow = local.bottom ? local.bottom - 1 : 0;
    if (flags & GR_TEXT_UNDERLINE)
      DrawLine(band, clip, lastRow, clip.left, clip.right);
    else if (marked)
      DrawLine(band, clip, lastRow, marked->x, marked->x + marked->entry->width);
    if (flags & GR_TEXT_STRIKE)
      DrawLine(band, clip, local.bottom / 2, clip.left, clip.right);
    uint32_t page;
    Coord2u position;
    band->PlacePiece(i, &page, &position);
    void *const level[1] = {pages[page]};
    FontConvert(level, position, pitches[page] / PAGE_BYTES_PER_TEXEL, band->Levels(), bandDims,
                1, flags & FONT_EFFECT_MASK, ramp, PAGE_BYTES_PER_TEXEL);
  }
}

// Places a page in the first sheet with room, else in a new sheet; the
// page is drawn straight into the sheet's texels. The sheet's row states
// come with it.
GrTextureObject *CachePage(Coord2u dims, Rect2u *rect, uint8_t **texels, uint32_t *pitch,
                           SheetRows **rows) {
  GrTextureObject *texture = nullptr;
  size_t s = 0;
  for (; s < s_cache->sheets.size() && !texture; ++s)
    texture = IGrTextureSheetAddInPlace(s_cache->sheets[s], dims, rect, texels, pitch);
  if (!texture) {
    CIGrRectangleSheet *sheet = IGrTextureSheetCreate(Coord2u(SHEET_SIZE, SHEET_SIZE),
                                                      PAGE_FORMAT, GR_TEXTURE_SINGLE_LEVEL);
    s_cache->sheets.push_back(sheet);
    s_cache->rows.emplace_back();
    texture = IGrTextureSheetAddInPlace(sheet, dims, rect, texels, pitch);
    ASSERT(texture);
    s = s_cache->sheets.size();
  }
  *rows = &s_cache->rows[s - 1];
  // Texels elsewhere than before are unknown again.
  const uint8_t *sheetTexels =
      *texels - (size_t)rect->y0 * *pitch - (size_t)rect->x0 * PAGE_BYTES_PER_TEXEL;
  if ((*rows)->texels != sheetTexels) {
    (*rows)->texels = sheetTexels;
    (*rows)->blank.assign(SHEET_SIZE, false);
  }
  return texture;
}

// Clears what of a page its pieces (rows of band texels from the top-left)
// leave uncovered: those texels are part of the page too. Rows of the
// sheet known blank are left as they are; the rows the pieces cover are
// drawn next, and are blank no more.
void ClearUncovered(uint8_t *texels, uint32_t pitch, Coord2u pageDims, const Rect2u &rect,
                    SheetRows *rows, Coord2u bandDims, uint32_t pieces) {
  uint32_t covered = std::min(pieces * bandDims.y, pageDims.y);
  uint32_t x0 = std::min(bandDims.x, pageDims.x);
  for (uint32_t y = 0; y < covered; ++y) {
    if (x0 < pageDims.x && !rows->blank[rect.y0 + y])
      memset(texels + (size_t)y * pitch + x0 * PAGE_BYTES_PER_TEXEL, 0,
             (pageDims.x - x0) * PAGE_BYTES_PER_TEXEL);
    rows->blank[rect.y0 + y] = false;
  }
  // A page as wide as the sheet clears whole rows of it.
  const bool wholeRows = pageDims.x == SHEET_SIZE;
  for (uint32_t y = covered; y < pageDims.y; ++y) {
    if (rows->blank[rect.y0 + y])
      continue;
    memset(texels + (size_t)y * pitch, 0, pageDims.x * PAGE_BYTES_PER_TEXEL);
    if (wholeRows)
      rows->blank[rect.y0 + y] = true;
  }
}

// Page texture coordinates become sheet coordinates, pulled half a texel
// inward.
void MapToSheet(float *vertices, uint32_t first, uint32_t end, Coord2u pageDims,
                const Rect2u &rect) {
  for (uint32_t v = first; v < end; ++v) {
    float *uv = vertices + (size_t)v * FONT_VERTEX_FLOATS + 3;
    uv[0] = (uv[0] * (float)pageDims.x + (float)rect.x0) / (float)SHEET_SIZE;
    uv[1] = (uv[1] * (float)pageDims.y + (float)rect.y0) / (float)SHEET_SIZE;
    uint32_t corner = (v - first) % 4;
    uv[0] += corner == 0 || corner == 2 ? HALF_TEXEL : -HALF_TEXEL;
    uv[1] += HALF_TEXEL;
  }
}

// The device runs this at the end of every frame and when it goes.
const bool s_frameStepInstalled = [] {
  GrDeviceHooks hooks = GrDeviceSetHooks(GrDeviceHooks{});
  hooks.frameSteps[GR_FRAME_STEP_FONTS] = GrFontFrameStep;
  GrDeviceSetHooks(hooks);
  return true;
}();

}  // namespace

//============================================================================
// Fonts

HGrFont GrFontCreate(uint32_t builtinSettings, const GrFontDesc *desc) {
  ASSERT(PropIsInteractive());
  CGrFont *font = new CGrFont();
  font->m_serial = ++s_serial;
  font->m_desc = *desc;
  if (builtinSettings) {
    font->m_settings.autoFlags = 0xFFFFFFFF;
  } else {
    font->m_settings.autoFlags = GR_FONT_AUTO_SPACING | GR_FONT_AUTO_SPACE_WIDTH;
    const uint8_t levels[4] = {0, 255, 255, 255};
    memcpy(font->m_settings.level, levels, 4);
  }
  CacheAddRef();
  s_fonts.push_back(font);
  return HandleCreate(font, "HGrFont", GR_FONT_KEY, nullptr, nullptr);
}

HGrFont GrFontCreateBuiltin() {
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  GrFontDesc desc = {builtin.size, builtin.lineHeight};
  HGrFont handle = GrFontCreate(0, &desc);
  CGrFont *font = FontFromHandle(handle);
  GrFontRange *range = new GrFontRange();
  range->state = GR_FONT_RANGE_MEMORY;
  range->first = builtin.firstChar;
  range->termChar = 0xFFFF;
  range->lastUse = TimeGetMs();
  bool filled = FillRange(range, builtin.data, builtin.bytes, false);
  ASSERT(filled);
  font->m_ranges.push_back(range);
  return handle;
}

void GrFontAddRange(HGrFont font, char16_t first, char16_t term, const char16_t *filename) {
  CGrFont *fontPtr = FontFromHandle(font);
  GrFontRange *range = new GrFontRange();
  range->state = GR_FONT_RANGE_PENDING;
  range->fileName = filename;
  range->first = first;
  range->termChar = term;
  range->lastUse = TimeGetMs();
  range->hash.SetSize(term > first ? (uint32_t)(term - first) + 1 : 1);
  fontPtr->m_ranges.push_back(range);
  ++fontPtr->m_version;
  MarkShadowedRanges(fontPtr);
  fontPtr->m_current = nullptr;
  fontPtr->m_previous = nullptr;
}

void GrFontGetMetrics(HGrFont font, GrFontDesc *desc) {
  *desc = FontFromHandle(font)->m_desc;
}

void GrFontMeasureText(HGrFont font, const char16_t *text, uint32_t length, uint32_t maxWidth,
                       int32_t height, uint32_t flags, uint32_t *chars, uint32_t *width) {
  CGrFont *fontPtr = FontFromHandle(font);
  ASSERT(text);
  ASSERT(height > 0);
  ASSERT(chars || width);
  uint64_t lineHeight = fontPtr->m_desc.lineHeight;
  uint64_t limit = (lineHeight * maxWidth + (uint64_t)height / 2) / (uint64_t)height;
  if (limit > 0xFFFFFFFFull)
    limit = UINT64_MAX;
  uint32_t count = 0;
  uint32_t pixels = LayOutLine(fontPtr, text, length, limit, flags, &count, nullptr);
  if (chars)
    *chars = count;
  // Rounded up: a text must fit again in the width measured for it, and
  // the limit above rounds that width back to at least its pixels.
  if (width)
    *width = lineHeight ? (uint32_t)(((uint64_t)pixels * (uint64_t)height + lineHeight - 1) /
                                     lineHeight)
                        : 0;
}

HGrModel GrFontBuildModel(HGrFont font, const char16_t *text, uint32_t length, float height,
                          const float origin[3], const FontRect *rect, uint32_t color,
                          uint32_t flags) {
  CGrFont *fontPtr = FontFromHandle(font);
  ASSERT(text);
  ASSERT(height > 0);
  ++s_buildCalls;
  std::vector<PlacedGlyph> placed;
  uint32_t width = LayOutLine(fontPtr, text, length, UINT64_MAX, flags, nullptr, &placed);
  Coord2u textDims(width, fontPtr->m_desc.lineHeight);

  FontBand band;
  band.Init(height, FontPoint{origin[0], origin[1]}, *rect, textDims);
  uint32_t pageCount = 0, mips = 0, totalMips = 0;
  Coord2u fullDims, lastDims;
  uint32_t pieceCount = band.GetPieceCount();
  // A model needs at least one group: a text of which nothing shows has
  // none.
  if (!pieceCount)
    return nullptr;
  band.GetPages(&pageCount, &fullDims, &lastDims, &mips, &totalMips);
  std::vector<Coord2u> pageDims(pageCount);
  std::vector<GrTextureObject *> textures(pageCount);
  std::vector<Rect2u> rects(pageCount);
  std::vector<uint8_t *> pages(pageCount);
  std::vector<uint32_t> pitches(pageCount);
  const uint32_t perPage = FONT_MAX_CY / band.Dims().y;
  for (uint32_t p = 0; p < pageCount; ++p) {
    pageDims[p] = p + 1 == pageCount ? lastDims : fullDims;
    SheetRows *rows = nullptr;
    textures[p] = CachePage(pageDims[p], &rects[p], &pages[p], &pitches[p], &rows);
    ClearUncovered(pages[p], pitches[p], pageDims[p], rects[p], rows, band.Dims(),
                   std::min(perPage, pieceCount - p * perPage));
  }

  {
    const GrFontSettings &s = fontPtr->m_settings;
    const uint8_t alphaRamp[2] = {s.level[0], s.level[1]};
    const uint8_t colorRamp[2] = {s.level[2], s.level[3]};
    FontRampSetPacker(PackTexel);
    const FontRamp *ramp = FontRampGet(PAGE_FORMAT, color, alphaRamp, colorRamp);
    RenderPieces(&band, placed, flags, ramp, pages.data(), pitches.data());
  }

  TArray<float> vertices{64};
  TArray<uint16_t> indices{64};
  TArray<uint32_t> pageTable{4};
  FontPlacement placement = {origin[0], origin[1], origin[2]};
  FontBuildGeometry(height, placement, *rect, textDims, &band, pieceCount, &vertices, &indices,
                      &pageTable);

  std::vector<CGrMaterial *> materials(pageCount);
  std::vector<CGrGeoset *> geosets(pageCount);
  std::vector<GrIdObject *> geometry(pageCount);
  const uint32_t texOp = TEXT_TEX_OP, texFlags = TEXT_LAYER_FLAGS;
  for (uint32_t p = 0; p < pageCount; ++p) {
    uint32_t first = pageTable[p], end = pageTable[p + 1];
    MapToSheet(vertices.Ptr(), first, end, pageDims[p], rects[p]);
    materials[p] = IGrMaterialCreate(1, &textures[p], &texOp, &texFlags, nullptr, nullptr,
                                     TEXT_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // Six indices per quad, counted from the page's first vertex.
    geosets[p] = IGrGeosetCreate(end - first, TEXT_VERTEX_FVF,
                                 vertices.Ptr() + (size_t)first * FONT_VERTEX_FLOATS,
                                 (end - first) / 4 * 6, indices.Ptr() + (size_t)first / 4 * 6, 0);
    ASSERT(geosets[p]);
    geometry[p] = IGrGeosetToObject(geosets[p]);
  }

  CGrModel *model =
      GrModelCreateObject(pageCount, geometry.data(), materials.data(), nullptr, nullptr);
  GrModelObjectSetLayer(model, TEXT_MODEL_LAYER);
  GrModelObjectResetTransform(model, 0);
  for (uint32_t p = 0; p < pageCount; ++p) {
    GrTextureObjectRelease(textures[p]);
    IGrMaterialRelease(materials[p]);
    IGrGeosetRelease(geosets[p]);
  }
  ASSERT(PropIsInteractive());
  HGrModel handle = HandleCreate(model, "HGrModel", GR_MODEL_KEY, nullptr, nullptr);
  GrModelObjectRelease(model);
  return handle;
}

void GrFontUnloadUnused() {
  uint32_t now = TimeGetMs();
  for (CGrFont *font : s_fonts) {
    for (GrFontRange *range : font->m_ranges) {
      if (range->state != GR_FONT_RANGE_LOADED || now - range->lastUse <= GR_FONT_UNUSED_MS)
        continue;
      range->hash.Clear();
      range->data.clear();
      range->data.shrink_to_fit();
      range->coverage.clear();
      range->coverage.shrink_to_fit();
      range->state = GR_FONT_RANGE_UNLOADED;
      ++font->m_version;
    }
  }
}

void GrFontFrameStep() {
  if (s_cache)
    GrPerfAddCounterCore(GR_COUNTER_FONT_PAGES, CacheSheetCount());
  uint32_t calls = s_buildCalls;
  if (calls > 50) {
    if (s_streak)
      s_frequencyScore += calls;
    ++s_streak;
  } else {
    if (s_streak)
      --s_streak;
    s_frequencyScore += calls;
  }
  s_buildCalls = 0;
  uint32_t now = TimeGetMs();
  if (s_frequencyScore >= 800) {
    // The trace hook of the program does nothing with it.
    s_frequencyScore = 0;
  } else if (now - s_lastStepMs > 100) {
    s_frequencyScore = 0;
  } else if (s_frequencyScore) {
    --s_frequencyScore;
  }
  s_lastStepMs = now;
}

//============================================================================
// Internals

uint32_t IGrFontGetRangeCount(HGrFont font) {
  return (uint32_t)FontFromHandle(font)->m_ranges.size();
}

uint32_t IGrFontGetRangeState(HGrFont font, uint32_t range) {
  return FontFromHandle(font)->m_ranges[range]->state;
}

GrFontSettings IGrFontGetSettings(HGrFont font) {
  CGrFont *fontPtr = FontFromHandle(font);
  if (fontPtr->m_dirty)
    ProcessDirty(fontPtr);
  return fontPtr->m_settings;
}

uint32_t IGrFontGetSheetCount() {
  return CacheSheetCount();
}

//============================================================================
// Glyphs from art

void GrFontSetBitmapGlyphs(HGrFont font, char16_t first, char16_t last, const char16_t *path) {
  CGrFont *fontPtr = FontFromHandle(font);
  if (!first || last < first || last == 0xFFFF) {
    LogMsgA(2, "Font glyphs 0x%x - 0x%x: no such range", first, last);
    return;
  }
  std::vector<uint8_t> streams;
  if (!IGrFontLoadBitmapCells(path, (uint32_t)(last - first) + 1, fontPtr->m_desc.size,
                              fontPtr->m_desc.lineHeight, &streams))
    return;
  GrFontRange *range = new GrFontRange();
  range->state = GR_FONT_RANGE_MEMORY;
  range->first = first;
  range->termChar = (char16_t)(last + 1);
  range->lastUse = TimeGetMs();
  if (!FillRange(range, streams.data(), (uint32_t)streams.size(), true)) {
    delete range;
    LogMsgA(2, "Font glyphs 0x%x - 0x%x: bad glyphs", first, last);
    return;
  }
  // Looked up first; the glyph boxes and profiles of every range are read
  // again before the next text.
  fontPtr->m_ranges.insert(fontPtr->m_ranges.begin(), range);
  ++fontPtr->m_version;
  MarkShadowedRanges(fontPtr);
  fontPtr->m_current = nullptr;
  fontPtr->m_previous = nullptr;
  fontPtr->m_dirty = true;
}
