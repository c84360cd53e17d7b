#include "engine/gr/grfont.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grfont_internal.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/time/fakeclock.h"

namespace {

const char16_t GREEK[] = u"greek.fnr";
const char16_t ALPHA = 0x3B1;
const char16_t GREEK_TERM = 0x3CA;

std::vector<uint8_t> GreekRange() {
  std::ifstream in(YV_FONT_TEST_RANGE, std::ios::binary);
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

}  // namespace
