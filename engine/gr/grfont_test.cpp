#include "engine/gr/grfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont_internal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grperf.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/paths.h"
#include "testing/time/fakeclock.h"

namespace {

const char16_t GREEK[] = u"greek.fnr";
const char16_t ALPHA = 0x3B1;
const char16_t GREEK_TERM = 0x3CA;

std::vector<uint8_t> GreekRange() {
  std::ifstream in(BuildPath("engine/gr/greek.fnr"), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class GrFont : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    fake.files[GREEK] = GreekRange();
    ASSERT_FALSE(fake.files[GREEK].empty()) << "generated test range missing";
    log = LogQueueOpen(0);
  }
  void TearDown() override {
    for (HGrFont f : made)
      HandleClose(f);
    LogQueueClose(log);
    fake.Restore();
  }
  HGrFont Keep(HGrFont f) {
    made.push_back(f);
    return f;
  }
  HGrFont Builtin() { return Keep(GrFontCreateBuiltin()); }
  HGrFont WithGreek(uint32_t selector, const char16_t *name = GREEK,
                    char16_t term = GREEK_TERM) {
    GrFontDesc desc = {18, 21};
    HGrFont font = Keep(GrFontCreate(selector, &desc));
    GrFontAddRange(font, ALPHA, term, name);
    return font;
  }
  // Characters and width at the font's own line height.
  std::pair<uint32_t, uint32_t> Measure(HGrFont font, const std::u16string &text,
                                        uint32_t maxWidth = UINT32_MAX, uint32_t flags = 0,
                                        int32_t height = 21) {
    uint32_t chars = 0, width = 0;
    GrFontMeasureText(font, text.c_str(), (uint32_t)text.size(), maxWidth, height, flags, &chars,
                      &width);
    return {chars, width};
  }
  std::vector<std::u16string> Logged() {
    std::vector<std::u16string> lines;
    unsigned severity;
    while (const char16_t *text = LogQueueRead(log, &severity))
      lines.push_back(text);
    return lines;
  }

  FakeFiles fake;
  LogQueue *log;
  std::vector<HGrFont> made;
};

TEST_F(GrFont, TextFitsOnlyWhatTheWidthHolds) {
  HGrFont font = Builtin();
  GrFontDesc desc;
  GrFontGetMetrics(font, &desc);
  EXPECT_EQ(desc.lineHeight, 21u);
  uint32_t one = Measure(font, u"W").second;
  uint32_t two = Measure(font, u"WW").second;
  ASSERT_GT(one, 0u);
  ASSERT_GT(two, one);
  struct Case {
    uint32_t maxWidth;
    int32_t height;
    uint32_t chars;
  } cases[] = {
      {0, 21, 0},
      {one - 1, 21, 0},  // below the first glyph's width
      {one, 21, 1},
      {two - 1, 21, 1},
      {two, 21, 2},
      {2 * two - 2, 42, 1},  // twice the height takes twice the width (rounded)
      {2 * two, 42, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "max " << c.maxWidth << " height " << c.height);
    EXPECT_EQ(Measure(font, u"WW", c.maxWidth, 0, c.height).first, c.chars);
  }
  EXPECT_EQ(Measure(font, u"WW", UINT32_MAX, 0, 42).second, 2 * two);
  // Length and a terminating 0 both end the text.
  EXPECT_EQ(Measure(font, std::u16string(u"WW\0WW", 5)).first, 2u);
}

// At a height other than the font's own the width is scaled; a text laid
// out again in the width measured for it must fit whole, or a box sized
// from a measure cuts its last word onto a line it has no room for.
TEST_F(GrFont, TextFitsTheWidthMeasuredForItAtAnyHeight) {
  HGrFont font = Builtin();
  const std::u16string texts[] = {u"Save the changes to your key bindings before leaving?",
                                  u"W", u"il", u"OK Cancel"};
  for (const std::u16string &text : texts) {
    for (int32_t height = 9; height <= 40; ++height) {
      SCOPED_TRACE(testing::Message() << "height " << height << " text of " << text.size());
      uint32_t width = Measure(font, text, UINT32_MAX, 0, height).second;
      EXPECT_EQ(Measure(font, text, width, 0, height).first, text.size());
      // Never more than one unit over the scaled width.
      uint32_t own = Measure(font, text).second;
      EXPECT_LE((double)width, (double)own * height / 21 + 1);
    }
  }
}

TEST_F(GrFont, UnderscoresUnderTheMarkingFlag) {
  HGrFont font = Builtin();
  uint32_t underscore = Measure(font, u"_").second;
  uint32_t a = Measure(font, u"a").second;
  struct Case {
    const char16_t *text;
    uint32_t flags;
    uint32_t chars, width;
  } cases[] = {
      {u"__", GR_TEXT_UNDERSCORE, 2, underscore},  // a doubled one shows one
      {u"_a", GR_TEXT_UNDERSCORE, 2, a},           // a marking one is not shown
      {u"_a", 0, 2, Measure(font, u"_a").second},
      {u"_", GR_TEXT_UNDERSCORE, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    auto [chars, width] = Measure(font, c.text, UINT32_MAX, c.flags);
    EXPECT_EQ(chars, c.chars);
    EXPECT_EQ(width, c.width);
  }
  EXPECT_NE(Measure(font, u"__").second, underscore);
}

// A line is laid out again from the font's last one when it reads the same
// characters: whatever was laid out before, the answer is a fresh font's.
TEST_F(GrFont, LinesLaidOutAgainMeasureAsOnAFreshFont) {
  HGrFont font = Builtin();
  const std::u16string line = u"Wil_l _a__b the key bindings";
  const uint32_t whole = Measure(font, line).second;
  struct Case {
    std::u16string text;
    uint32_t maxWidth;
    uint32_t flags;
  } cases[] = {
      {line, UINT32_MAX, 0},
      {line.substr(0, 7), UINT32_MAX, 0},  // a shorter line
      {line, whole / 2, 0},                // cut in the middle
      {line, whole - 1, 0},                // the last character does not fit
      {line, 0, 0},
      {line, whole / 2, GR_TEXT_UNDERSCORE},
      {line, UINT32_MAX, GR_TEXT_EXTRA_SPACING},
      {line + u" and more", UINT32_MAX, 0},  // longer than the line before
      {u"Wil_k", UINT32_MAX, 0},             // differs after a shared start
      {std::u16string(u"Wil\0l _a", 8), UINT32_MAX, 0},
      {u"", UINT32_MAX, 0},
  };
  const uint32_t primings[] = {0, GR_TEXT_UNDERSCORE, GR_TEXT_EXTRA_SPACING};
  for (const Case &c : cases) {
    auto fresh = Measure(Builtin(), c.text, c.maxWidth, c.flags);
    for (uint32_t priming : primings) {
      SCOPED_TRACE(testing::Message() << "max " << c.maxWidth << " flags " << c.flags << " after "
                                      << priming << " text of " << c.text.size());
      Measure(font, line, UINT32_MAX, priming);
      EXPECT_EQ(Measure(font, c.text, c.maxWidth, c.flags), fresh);
      // And again, now from the line just laid out.
      EXPECT_EQ(Measure(font, c.text, c.maxWidth, c.flags), fresh);
    }
  }
}

std::u16string Repeat(const char16_t *piece, uint32_t times) {
  std::u16string text;
  for (uint32_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

// A text of many lines is fitted line by line, then each line is measured:
// the lines kept from where they were read answer as a fresh font would,
// also when the text there has changed since.
TEST_F(GrFont, LinesOfALongTextMeasureAsOnAFreshFont) {
  HGrFont font = Builtin();
  std::u16string text = Repeat(u"The quick brown fox jumps over the lazy dog. ", 40);
  const uint32_t LINES = 24, STRIDE = 61, ROOM = 300;
  auto measure = [](HGrFont f, const char16_t *at, uint32_t length, uint32_t maxWidth) {
    uint32_t chars = 0, width = 0;
    GrFontMeasureText(f, at, length, maxWidth, 21, 0, &chars, &width);
    return std::make_pair(chars, width);
  };
  for (uint32_t round = 0; round < 3; ++round) {
    if (round == 2) {
      // The same places now hold other characters.
      for (uint32_t i = 0; i < LINES; ++i)
        text[i * STRIDE + 5] = u'W';
    }
    // The answers of a font that saw each line once, from its own copy.
    HGrFont fresh = Builtin();
    std::vector<std::u16string> copies;
    for (uint32_t i = 0; i < LINES; ++i)
      copies.push_back(text.substr(i * STRIDE));
    std::vector<uint32_t> fitted(LINES);
    for (uint32_t i = 0; i < LINES; ++i) {
      const char16_t *at = text.c_str() + i * STRIDE;
      auto want = measure(fresh, copies[i].c_str(), (uint32_t)copies[i].size(), ROOM);
      EXPECT_EQ(measure(font, at, (uint32_t)copies[i].size(), ROOM), want)
          << "round " << round << " fit " << i;
      fitted[i] = want.first;
    }
    for (uint32_t i = 0; i < LINES; ++i) {
      const char16_t *at = text.c_str() + i * STRIDE;
      EXPECT_EQ(measure(font, at, fitted[i], UINT32_MAX),
                measure(fresh, copies[i].c_str(), fitted[i], UINT32_MAX))
          << "round " << round << " line " << i;
    }
  }
}

// A range whose line is laid out again is in use, and stays loaded.
TEST_F(GrFont, LinesLaidOutAgainKeepTheirRangesInUse) {
  FakeClockScope clock;
  HGrFont font = WithGreek(0);
  const std::u16string text = u"\u03B1\u03B2";
  uint32_t width = Measure(font, text).second;
  Measure(font, text);  // once more to have it kept as it stands
  FakeClockScope::Advance(GR_FONT_UNUSED_MS);
  EXPECT_EQ(Measure(font, text).second, width);
  FakeClockScope::Advance(GR_FONT_UNUSED_MS);
  GrFontUnloadUnused();
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
  EXPECT_EQ(fake.opens[GREEK], 1);
}

TEST_F(GrFont, SpacesAndCharactersWithoutGlyphAdvanceByTheSpaceWidth) {
  HGrFont font = Builtin();
  uint32_t space = IGrFontGetSettings(font).spaceWidth;
  EXPECT_EQ(space, (21u + 3) / 4);
  EXPECT_EQ(Measure(font, u" ").second, space);
  EXPECT_EQ(Measure(font, u"\u4E00").second, space);
  EXPECT_EQ(Measure(font, u"  \u4E00").second, 3 * space);
}

TEST_F(GrFont, RangeFileLoadsOnFirstUseAndUnloadsWhenIdle) {
  FakeClockScope clock;
  HGrFont font = WithGreek(0);
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_PENDING);
  EXPECT_EQ(fake.opens[GREEK], 0);
  uint32_t alpha = Measure(font, u"\u03B1").second;
  EXPECT_GT(alpha, IGrFontGetSettings(font).spaceWidth);
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);

  FakeClockScope::Advance(GR_FONT_UNUSED_MS);
  GrFontUnloadUnused();
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
  FakeClockScope::Advance(1);
  GrFontUnloadUnused();
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_UNLOADED);

  // The next use reads the file again and measures as before.
  EXPECT_EQ(Measure(font, u"\u03B1").second, alpha);
  EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED);
  EXPECT_EQ(fake.opens[GREEK], 2);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(GrFont, BadRangeFilesFailTheirRangeOnce) {
  std::vector<uint8_t> file = GreekRange();
  fake.files[u"short.fnr"].assign(file.begin(), file.end() - 1);
  fake.files[u"empty.fnr"];
  struct Case {
    const char16_t *name;
    char16_t term;
    bool opened;
  } cases[] = {
      {u"missing.fnr", GREEK_TERM, true},
      {u"short.fnr", GREEK_TERM, true},   // the last record runs past the end
      {GREEK, ALPHA + 3, true},           // records past the term character
      {u"..\\greek.fnr", GREEK_TERM, false},
      {u"fonts/../../greek.fnr", GREEK_TERM, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + std::u16string(c.name).size()));
    fake.opens.clear();
    HGrFont font = WithGreek(0, c.name, c.term);
    uint32_t space = IGrFontGetSettings(font).spaceWidth;
    EXPECT_EQ(Measure(font, u"\u03B1\u03B1").second, 2 * space);
    EXPECT_EQ(IGrFontGetRangeState(font, 0), GR_FONT_RANGE_FAILED);
    EXPECT_EQ(fake.opens[c.name], c.opened ? 1 : 0);  // never retried
    char expected[64];
    snprintf(expected, sizeof expected, "Failed to load font range 0x%x - 0x%x", ALPHA, c.term);
    std::vector<std::u16string> logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], std::u16string(expected, expected + strlen(expected)));
  }
}

TEST_F(GrFont, SelectorFontTakesItsSettingsFromItsGlyphs) {
  HGrFont plain = WithGreek(0);
  HGrFont automatic = WithGreek(1);
  Measure(plain, u"\u03B1");
  Measure(automatic, u"\u03B1");
  GrFontSettings p = IGrFontGetSettings(plain);
  GrFontSettings a = IGrFontGetSettings(automatic);
  EXPECT_EQ(p.level[0], 0);
  EXPECT_EQ(p.level[1], 255);
  EXPECT_EQ(p.threshold, 127u);
  EXPECT_EQ(a.level[0], 0);
  EXPECT_GT(a.level[2], 0);
  EXPECT_LT(a.level[2], 255);
  EXPECT_LE(a.level[1], a.level[2]);
  EXPECT_GE(a.level[3], a.level[2]);
  EXPECT_EQ(a.threshold, (a.level[0] + a.level[1]) / 2u);
  for (const GrFontSettings &s : {p, a}) {
    EXPECT_EQ(s.extraSpacing, (21u + 23) / 24);
    EXPECT_EQ(s.spaceWidth, (21u + 3) / 4);
  }
}

//----------------------------------------------------------------------------
// Text models

const float ORIGIN[3] = {10, 20, 0.5f};
const FontRect EVERYWHERE = {-1e6f, -1e6f, 1e6f, 1e6f};

// One submodel's geometry as the back end reads it.
struct PageGeometry {
  uint32_t fvf, vertexCount, indexCount;
  const float *vertices;
  const uint16_t *indices;
  // Where the page sits on its sheet, from its first quad's corner.
  uint32_t sheetX, sheetY;
};

PageGeometry Page(HGrModel model, uint32_t submodel) {
  GrSubmodel *s = GrModelGetSubmodel(IGrModelFromHandle(model), submodel);
  PageGeometry g = {};
  const void *vertices = nullptr;
  DdiGeosetGetVertices((uint32_t)s->geosetId, &g.vertexCount, &vertices, &g.fvf);
  uint32_t used = 0;
  DdiGeosetGetIndices((uint32_t)s->geosetId, &g.indexCount, &g.indices, &used);
  g.vertices = static_cast<const float *>(vertices);
  g.sheetX = (uint32_t)std::lround((g.vertices[3] - 1.0f / 512) * 256);
  g.sheetY = (uint32_t)std::lround((g.vertices[4] - 1.0f / 512) * 256);
  return g;
}

class GrFontModel : public GrFont {
protected:
  HGrModel Build(HGrFont font, const std::u16string &text, uint32_t flags = 0) {
    HGrModel model = GrFontBuildModel(font, text.c_str(), (uint32_t)text.size(), 21, ORIGIN,
                                      &EVERYWHERE, 0xFFFFFFFF, flags);
    EXPECT_TRUE(model);
    return model;
  }
  static uint32_t SubmodelCount(HGrModel model) {
    return GrModelGetSubmodelCount(IGrModelFromHandle(model));
  }
};

TEST_F(GrFontModel, OneQuadPerBandPieceOnePagePerSubmodel) {
  HGrFont font = Builtin();
  struct Case {
    const char *name;
    std::u16string text;
  } cases[] = {
      {"a word", u"Hello"},
      {"a 100-character line", Repeat(u"The quick brown fox! ", 5).substr(0, 100)},
      {"several pages", Repeat(u"WMWMWMWMWM", 70)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // At the font's own height the model is as wide as the line in texels:
    // pieces 256 texels wide overlapping by one, eight 32-row bands a page.
    uint32_t width = Measure(font, c.text).second;
    uint32_t pieces = 1 + width / 255;
    uint32_t pages = (pieces + 7) / 8;
    HGrModel model = Build(font, c.text);
    ASSERT_EQ(SubmodelCount(model), pages);
    EXPECT_EQ(IGrModelFromHandle(model)->m_layer, 6u);
    uint32_t quads = 0;
    float left = 1e9f, right = -1e9f;
    for (uint32_t p = 0; p < pages; ++p) {
      PageGeometry g = Page(model, p);
      EXPECT_EQ(g.fvf, GR_FVF_POSITION | GR_FVF_TEXCOORD0);
      ASSERT_EQ(g.vertexCount % 4, 0u);
      EXPECT_EQ(g.indexCount, g.vertexCount / 4 * 6);
      for (uint32_t i = 0; i < g.indexCount; ++i)
        EXPECT_LT(g.indices[i], g.vertexCount);
      for (uint32_t v = 0; v < g.vertexCount; ++v) {
        const float *x = g.vertices + 5 * v;
        EXPECT_EQ(x[2], ORIGIN[2]);
        EXPECT_GT(x[3], 0.0f);
        EXPECT_LT(x[3], 1.0f);
        EXPECT_GT(x[4], 0.0f);
        EXPECT_LT(x[4], 1.0f);
        left = std::min(left, x[0]);
        right = std::max(right, x[0]);
      }
      quads += g.vertexCount / 4;
    }
    EXPECT_EQ(quads, pieces);
    EXPECT_EQ(left, ORIGIN[0]);
    EXPECT_NEAR(right - left, (float)width, 1.0f);
    HandleClose(model);
  }
  // A model needs a group: nothing to show gives no model, not an assertion.
  const FontRect nowhere = {0, 0, 5, 5};
  EXPECT_FALSE(GrFontBuildModel(font, u"", 0, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0));
  EXPECT_FALSE(GrFontBuildModel(font, u"Hello", 5, 21, ORIGIN, &nowhere, 0xFFFFFFFF, 0));
}

uint64_t Fnv(uint64_t h, const void *bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    h = (h ^ static_cast<const uint8_t *>(bytes)[i]) * 1099511628211ull;
  return h;
}

// Every page's vertices and indices, and the sheet texels each quad samples
// with the column and row past it (bilinear filtering's reach).
uint64_t ModelDigest(HGrModel model) {
  uint64_t h = 14695981039346656037ull;
  CGrModel *object = IGrModelFromHandle(model);
  std::vector<uint32_t> sheet(256 * 256);
  for (uint32_t p = 0; p < GrModelGetSubmodelCount(object); ++p) {
    PageGeometry g = Page(model, p);
    h = Fnv(h, g.vertices, sizeof(float) * 5 * g.vertexCount);
    h = Fnv(h, g.indices, sizeof(uint16_t) * g.indexCount);
    const uint32_t *ids = nullptr;
    uint32_t count =
        DdiCollageGetTextures((uint32_t)GrModelGetSubmodel(object, p)->collageId, &ids);
    EXPECT_EQ(count, 1u);
    DdiTextureBlt(ids[0], sheet.data(), GR_FORMAT_ARGB8888, 256 * 4, 0);
    for (uint32_t q = 0; q < g.vertexCount; q += 4) {
      const float *top = g.vertices + 5 * q, *bottom = g.vertices + 5 * (q + 3);
      uint32_t x0 = (uint32_t)std::lround((top[3] - 1.0f / 512) * 256);
      uint32_t x1 = (uint32_t)std::lround((bottom[3] + 1.0f / 512) * 256);
      uint32_t y0 = (uint32_t)std::lround((top[4] - 1.0f / 512) * 256);
      uint32_t y1 = (uint32_t)std::lround((bottom[4] - 1.0f / 512) * 256);
      for (uint32_t y = y0; y <= y1 && y < 256; ++y)
        h = Fnv(h, sheet.data() + 256 * y + x0, sizeof(uint32_t) * (std::min(x1 + 1, 256u) - x0));
    }
  }
  return h;
}

// Text models are built whenever a text changes, so their building is kept
// fast; what they draw must not change with it. These digests were taken
// from the plain per-pixel version and pin its texels and quads.
TEST_F(GrFontModel, ModelsStayTheSameTexelForTexel) {
  HGrFont builtin = Builtin();
  HGrFont greek = WithGreek(1);
  const std::u16string line = Repeat(u"The quick brown fox! ", 5).substr(0, 100);
  const std::u16string greekText = u"\u03B1\u03B2\u03B3 \u03B4\u03B5\u03B6\u03B7 \u03B8\u03B9";
  const FontRect clipped = {40, 24, 300, 36};
  const float fraction[3] = {10.37f, 20.61f, 0.5f};
  struct Case {
    const char *name;
    HGrFont font;
    std::u16string text;
    float height;
    const float *origin;
    const FontRect *rect;
    uint32_t color;
    uint32_t flags;
    uint64_t digest;
  } cases[] = {
      {"a word", builtin, u"Hello", 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0, 0x4a4b87797295a002ull},
      {"a line at 18", builtin, line, 18, ORIGIN, &EVERYWHERE, 0xFF336699, 0,
       0xec02780760d68490ull},
      {"a line at 40", builtin, line, 40, fraction, &EVERYWHERE, 0xC0FFEE00, 0,
       0x21044049ccc435b2ull},
      {"a line at 9", builtin, line, 9, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0, 0x7fafa3a6d2dc02ccull},
      {"several pages", builtin, Repeat(u"WMWMWMWMWM", 70), 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF,
       0, 0x229332f76c68146bull},
      {"clipped", builtin, line, 21, ORIGIN, &clipped, 0xFFFFFFFF, 0, 0x471cd0b05268bbeull},
      {"bold", builtin, line, 21, ORIGIN, &EVERYWHERE, 0xFFFF8000, FONT_EFFECT_BOLD,
       0x14b5fde8e0cc8524ull},
      {"inverse", builtin, u"Inverse", 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF,
       FONT_EFFECT_INVERSE, 0xf8e13a70ece9e2b6ull},
      {"outline", builtin, line, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, FONT_EFFECT_OUTLINE,
       0x9d25c58b9b3cc569ull},
      {"shadow", builtin, line, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, FONT_EFFECT_SHADOW,
       0x6800dd9708cdecdbull},
      {"shadow other", builtin, line, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF,
       FONT_EFFECT_SHADOW_OTHER, 0x95532c1a7ec4f43dull},
      {"glow", builtin, line, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, FONT_EFFECT_GLOW,
       0xc1564aeea7ad6042ull},
      {"underline and strike", builtin, u"Lined text", 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF,
       GR_TEXT_UNDERLINE | GR_TEXT_STRIKE, 0x513d32e3a3123001ull},
      {"marked letter", builtin, u"_File __x", 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF,
       GR_TEXT_UNDERSCORE, 0x82dc1a5b4e614fa5ull},
      {"a range file", greek, greekText, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0,
       0xf192f4cc08434810ull},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrModel model = GrFontBuildModel(c.font, c.text.c_str(), (uint32_t)c.text.size(), c.height,
                                      c.origin, c.rect, c.color, c.flags);
    ASSERT_TRUE(model);
    EXPECT_EQ(ModelDigest(model), c.digest) << std::hex << "0x" << ModelDigest(model);
    HandleClose(model);
  }
}

// Every texel of every sheet, the pages' uncovered texels and the places
// pages take included, after each step of a run of builds and closes that
// reuses freed rectangles: screens of lines at 18, effects, clipping, a
// marked letter, several pages. Digests taken before the drawing was made
// fast.
TEST_F(GrFontModel, SheetsStayTheSameTexelForTexel) {
  HGrFont font = Builtin();
  const std::u16string prose =
      Repeat(u"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN "
             u"LIQUOR JUGS! 0123456789 ok. ",
             3);
  const FontRect clipped = {33, 22, 517, 37};
  const float fraction[3] = {3.25f, 7.75f, 0};
  struct Step {
    std::u16string text;  // empty: close the model built at step `close`
    float height;
    const float *origin;
    const FontRect *rect;
    uint32_t color, flags;
    uint32_t close;
  };
  const Step steps[] = {
      {prose.substr(0, 120), 18, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0, 0},
      {prose.substr(120, 117), 18, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0, 0},
      {prose.substr(7, 131), 18, fraction, &EVERYWHERE, 0xFF80C0FF, 0, 0},
      {u"", 0, nullptr, nullptr, 0, 0, 1},
      {prose.substr(40, 60), 18, ORIGIN, &clipped, 0xFFFFFFFF, FONT_EFFECT_SHADOW, 0},
      {prose.substr(0, 90), 21, ORIGIN, &EVERYWHERE, 0xFFFF8000, FONT_EFFECT_INVERSE, 0},
      {u"", 0, nullptr, nullptr, 0, 0, 0},
      {u"_Save __as", 26, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, GR_TEXT_UNDERSCORE | GR_TEXT_STRIKE,
       0},
      {Repeat(u"WMWMWMWMWM", 70), 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, FONT_EFFECT_OUTLINE, 0},
      {prose.substr(3, 100), 12, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, GR_TEXT_UNDERLINE, 0},
  };
  const uint64_t expected[] = {
      0x3f3c79ab34b23699ull, 0x1fa451108cb103bcull, 0xb57fbd3ee8c5fc3eull, 0xf20edbce8a904770ull,
      0x81caa37a8797ccf0ull, 0x532fb2ad3faeeda2ull, 0xca862de37c7ee339ull, 0x2923a0ce9dc18573ull,
      0xfc58f767f4a56e2aull, 0x79100c3678f76ac0ull,
  };
  std::vector<HGrModel> models(std::size(steps), nullptr);
  std::vector<uint32_t> sheets;
  std::vector<uint32_t> texels(256 * 256);
  for (uint32_t i = 0; i < std::size(steps); ++i) {
    const Step &s = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i);
    if (s.text.empty()) {
      HandleClose(models[s.close]);
      models[s.close] = nullptr;
    } else {
      models[i] = GrFontBuildModel(font, s.text.c_str(), (uint32_t)s.text.size(), s.height,
                                   s.origin, s.rect, s.color, s.flags);
      ASSERT_TRUE(models[i]);
      CGrModel *object = IGrModelFromHandle(models[i]);
      for (uint32_t p = 0; p < GrModelGetSubmodelCount(object); ++p) {
        const uint32_t *ids = nullptr;
        DdiCollageGetTextures((uint32_t)GrModelGetSubmodel(object, p)->collageId, &ids);
        if (std::find(sheets.begin(), sheets.end(), ids[0]) == sheets.end())
          sheets.push_back(ids[0]);
      }
    }
    uint64_t h = 14695981039346656037ull;
    for (HGrModel m : models) {
      uint64_t digest = m ? ModelDigest(m) : 0;
      h = Fnv(h, &digest, sizeof(digest));
    }
    for (uint32_t id : sheets) {
      DdiTextureBlt(id, texels.data(), GR_FORMAT_ARGB8888, 256 * 4, 0);
      h = Fnv(h, texels.data(), texels.size() * 4);
    }
    EXPECT_EQ(h, expected[i]) << std::hex << "0x" << h;
  }
  for (HGrModel m : models)
    if (m)
      HandleClose(m);
}

// A page's rows below its pieces are blank, also on a rectangle of the
// sheet that a closed model drew further down: three pieces, then four,
// then three again on the same 256 x 128 page.
TEST_F(GrFontModel, PagesClearRowsAnEarlierPageDrewOn) {
  HGrFont font = Builtin();
  const std::u16string prose = Repeat(u"The quick brown fox jumps over the lazy dog. ", 6);
  // At 21 units a text image pixel is a texel; a piece is 255 of them wide
  // and 32 rows high.
  auto prefixOfPieces = [&](uint32_t pieces) {
    for (uint32_t n = 1; n <= prose.size(); ++n) {
      uint32_t width = 0;
      GrFontMeasureText(font, prose.c_str(), n, UINT32_MAX, 21, 0, nullptr, &width);
      if (1 + width / 255 == pieces)
        return n;
    }
    return 0u;
  };
  const uint32_t three = prefixOfPieces(3), four = prefixOfPieces(4);
  ASSERT_TRUE(three && four);
  std::vector<uint32_t> sheet(256 * 256);
  uint32_t firstY = UINT32_MAX;
  for (uint32_t n : {three, four, three}) {
    SCOPED_TRACE(testing::Message() << n << " characters");
    HGrModel model =
        GrFontBuildModel(font, prose.c_str(), n, 21, ORIGIN, &EVERYWHERE, 0xFFFFFFFF, 0);
    ASSERT_TRUE(model);
    PageGeometry g = Page(model, 0);
    const uint32_t pieces = g.vertexCount / 4;
    EXPECT_EQ(pieces, n == four ? 4u : 3u);
    EXPECT_EQ(g.sheetX, 0u);
    if (firstY == UINT32_MAX)
      firstY = g.sheetY;
    EXPECT_EQ(g.sheetY, firstY) << "the page moved: the case does not reuse the rows";
    const uint32_t *ids = nullptr;
    DdiCollageGetTextures((uint32_t)GrModelGetSubmodel(IGrModelFromHandle(model), 0)->collageId,
                          &ids);
    DdiTextureBlt(ids[0], sheet.data(), GR_FORMAT_ARGB8888, 256 * 4, 0);
    uint32_t inked = 0;
    for (uint32_t y = g.sheetY + 32 * pieces; y < g.sheetY + 128; ++y)
      for (uint32_t x = 0; x < 256; ++x)
        inked += sheet[256 * y + x] != 0;
    EXPECT_EQ(inked, 0u);
    HandleClose(model);
  }
}

// A line of nine pieces puts its last, a few texels wide, alone on a
// page; the band's full rows are converted into that page, which must hold
// them without reaching the pages of other texts on the sheet.
TEST_F(GrFontModel, ALastPageOfOneShortPieceHoldsTheBand) {
  HGrFont font = Builtin();
  HGrModel neighbour = Build(font, u"Hello");
  const uint64_t before = ModelDigest(neighbour);
  uint32_t built = 0;
  for (uint32_t n = 118; n < 132; ++n) {
    std::u16string text = Repeat(u"W", n);
    uint32_t width = Measure(font, text).second;
    if (1 + width / 255 != 9)
      continue;
    SCOPED_TRACE(testing::Message() << width << " texels");
    HGrModel model = Build(font, text);
    ASSERT_EQ(SubmodelCount(model), 2u);
    EXPECT_EQ(Page(model, 1).vertexCount, 4u);
    HandleClose(model);
    ++built;
  }
  EXPECT_GE(built, 3u);
  EXPECT_EQ(ModelDigest(neighbour), before);
  HandleClose(neighbour);
}

TEST_F(GrFontModel, PagesShareSheetsAndGoBackWithTheirModel) {
  HGrFont font = Builtin();
  EXPECT_EQ(IGrFontGetSheetCount(), 0u);
  HGrModel a = Build(font, u"Hello");
  HGrModel b = Build(font, u"Hello");
  EXPECT_EQ(IGrFontGetSheetCount(), 1u);
  PageGeometry pa = Page(a, 0), pb = Page(b, 0);
  EXPECT_TRUE(pa.sheetX != pb.sheetX || pa.sheetY != pb.sheetY) << "two pages, one place";
  EXPECT_EQ(pa.sheetX, 0u);
  EXPECT_EQ(pa.sheetY, 0u);
  // The model held the only references: its rectangle is free again.
  HandleClose(a);
  HGrModel c = Build(font, u"Hello");
  EXPECT_EQ(Page(c, 0).sheetX, 0u);
  EXPECT_EQ(Page(c, 0).sheetY, 0u);
  EXPECT_EQ(IGrFontGetSheetCount(), 1u);

  // Full 256 x 256 pages take a sheet each once the first has no room.
  HGrModel big = Build(font, Repeat(u"WMWMWMWMWM", 70));
  uint32_t pages = SubmodelCount(big);
  ASSERT_GE(pages, 3u);
  uint32_t sheets = IGrFontGetSheetCount();
  EXPECT_GE(sheets, pages);
  EXPECT_LE(sheets, pages + 1);
  HandleClose(big);
  HGrModel again = Build(font, Repeat(u"WMWMWMWMWM", 70));
  EXPECT_EQ(IGrFontGetSheetCount(), sheets) << "the freed sheets are used again";
  HandleClose(again);
  HandleClose(b);
  HandleClose(c);
}

TEST_F(GrFontModel, ModelsOutliveTheFontCache) {
  GrFontDesc desc = {18, 21};
  HGrFont font = GrFontCreateBuiltin();
  HGrFont other = GrFontCreate(0, &desc);
  HGrModel model = Build(font, u"Hello");
  HandleClose(font);
  EXPECT_EQ(IGrFontGetSheetCount(), 1u) << "a font still holds the cache";
  HandleClose(other);
  EXPECT_EQ(IGrFontGetSheetCount(), 0u);
  EXPECT_EQ(Page(model, 0).vertexCount, 4u);
  HandleClose(model);  // its rectangle outlived its sheet
}

TEST_F(GrFontModel, EndOfFrameCountsTheSheets) {
  GrRecorder rec;
  HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
  HGrFont font = Builtin();
  HGrModel model = Build(font, Repeat(u"WMWMWMWMWM", 70));
  GrPerfStartup();
  GrDeviceEndFrame(device);
  ASSERT_GT(IGrFontGetSheetCount(), 1u);
  EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FONT_PAGES, GR_PERIOD_LAST_FRAME),
            IGrFontGetSheetCount());
  HandleClose(model);
  HandleClose(device);
}

}  // namespace
