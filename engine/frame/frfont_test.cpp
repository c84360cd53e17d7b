/*
 * Checks the font table through its public calls: which definition an index resolves to, its
 * height in units, the scale that follows the font set and level, fonts made from files, and the
 * asserts on bad definitions. Fixture tests fill the table with Define, fetch with Get and compare
 * the value and object that come back. The table and its selectors are global, so the fixture
 * empties them around each test and fixes the screen at 1024 x 768, where a text pixel comes out
 * as one unit.
 */
#include "engine/frame/frfont.h"

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grfont_internal.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/frame/frfont_internal.h"
#include "engine/frame/frplace_internal.h"

namespace {

class FontTest : public testing::Test {
protected:
  void SetUp() override {
    FrameFontClearDefinitions();
    FrameSetScreenSize(1024, 768);
  }
  void TearDown() override { FrameFontClearDefinitions(); }

  // A definition without files: the built-in glyphs at that height.
  static void Define(uint32_t set, uint32_t level, uint32_t index, uint32_t height) {
    // The value spells out the slot: set 1, level 0, index 0 gives 11000 and set 0, level 1, index
    // 0 gives 1100, so a test can tell which definition answered.
    FrameDefineFont(set, level, index, 1000 + index + 100 * level + 10000 * set,
                    GrFontDesc{18, height}, 0, nullptr, nullptr);
  }
  struct Got {
    CRefObject *object;
    float height;
    uint32_t value;
  };
  // The handle is closed before returning, so object serves only to compare identities and must
  // not be dereferenced.
  static Got Get(uint32_t index) {
    HGrFont font = nullptr;
    Got got = {};
    FrameGetFont(index, &font, &got.height, &got.value);
    got.object = HandleGetObject(font, GR_FONT_KEY);
    HandleClose(font);
    return got;
  }
};

TEST_F(FontTest, WithoutDefinitionsEveryIndexSharesTheBuiltInFont) {
  Got zero = Get(0), seven = Get(7);
  EXPECT_FLOAT_EQ(zero.height, 14);
  EXPECT_FLOAT_EQ(seven.height, 14);
  EXPECT_EQ(zero.object, seven.object);
  EXPECT_FLOAT_EQ(FrameGetTextStyleHeight(3), 14);
  EXPECT_FLOAT_EQ(FrameGetFontScale(), 1);
}

TEST_F(FontTest, AnIndexBeyondOrBetweenDefinitionsSharesTheNearestLowerOne) {
  Define(0, 0, 0, 10);
  Define(0, 0, 1, 12);
  Define(0, 0, 3, 16);  // 2 left out
  Got three = Get(3), seven = Get(7), two = Get(2), one = Get(1);
  EXPECT_EQ(seven.object, three.object);
  EXPECT_EQ(seven.value, 1003u);
  EXPECT_FLOAT_EQ(seven.height, 16);
  EXPECT_EQ(two.object, one.object);
  EXPECT_EQ(two.value, 1001u);
  EXPECT_NE(one.object, three.object);
}

TEST_F(FontTest, HeightsAreInUnits) {
  Define(0, 0, 0, 20);
  FrameSetScreenSize(800, 600);  // text 0.9: a pixel is 1 / 0.9 units
  EXPECT_NEAR(Get(0).height, 20 / 0.9f, 1e-4);
  FrameSetScreenSize(1024, 768);
}

TEST_F(FontTest, ScaleLevelsPickDefinitionsAndGiveTheFontScale) {
  // The scale is index 0's height over that of set 0, level 0: 20 / 16 = 1.25 and 24 / 16 = 1.5.
  Define(0, 0, 0, 16);
  Define(0, 1, 0, 20);
  Define(1, 0, 0, 24);
  struct Case {
    uint32_t set;
    int32_t level;
    float scale;
    uint32_t value;
  } cases[] = {
      {0, 0, 1.0f, 1000},
      {0, 1, 1.25f, 1100},
      {0, 5, 1.25f, 1100},    // beyond the last level: the last
      {0, -2, 0.8f, 1000},    // below 0: a tenth per level, level 0's fonts
      {1, 0, 1.5f, 11000},
      {9, 1, 1.25f, 1100},    // an undefined set: set 0
  };
  // The cases share one table without a reset, so each Get after the first meets a font cached
  // under the previous selectors.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " level " << c.level);
    FrameFontSetFontSet(c.set);
    FrameFontSetScaleLevel(c.level);
    EXPECT_FLOAT_EQ(FrameGetFontScale(), c.scale);
    EXPECT_EQ(Get(0).value, c.value) << "the cache was not dropped";
  }

  // A set without index 0 keeps the base size rather than a zero scale
  // (and with it endless screen units).
  FrameDefineFont(2, 0, 1, 0, GrFontDesc{18, 30}, 0, nullptr, nullptr);
  FrameFontSetFontSet(2);
  FrameFontSetScaleLevel(0);
  EXPECT_FLOAT_EQ(FrameGetFontScale(), 1.0f);
}

TEST_F(FontTest, FilesMakeAFontOfTheirOwn) {
  const char16_t *files[] = {u"greek.fnr", nullptr};
  const FrameFontRange ranges[] = {{0x3B1, 0x3C9}, {0x41, 0x5A}};
  // The count is 2 though the second name is null, so the definition has to cope with an empty
  // entry.
  FrameDefineFont(0, 0, 0, 77, GrFontDesc{18, 21}, 2, files, ranges);
  Got got = Get(0);
  EXPECT_EQ(got.value, 77u);
  EXPECT_FLOAT_EQ(got.height, 21);
  HGrFont builtin = GrFontCreateBuiltin();
  EXPECT_NE(got.object, HandleGetObject(builtin, GR_FONT_KEY));
  HandleClose(builtin);
}

// A range runs from its first to its last character, both included: a file
// holding a glyph for each of them loads, and the last one has its glyph.
TEST_F(FontTest, ARangeFileEndsWithTheRangesLastCharacter) {
  FontBuiltin builtin;
  FontBuiltinData(&builtin);
  ASSERT_EQ(builtin.firstChar, u'!');
  // Sums the sizes of the first three glyph streams, each found at the offset reached so far, to
  // cut a file that ends right after '#'.
  uint32_t bytes = 0;
  for (int i = 0; i < 3; ++i)
    bytes += GlyphStreamSize(builtin.data, builtin.bytes, bytes);
  FakeFiles fake;
  fake.Install();
  fake.files[u"marks.fnr"].assign(builtin.data, builtin.data + bytes);
  const char16_t *files[] = {u"marks.fnr"};
  const FrameFontRange ranges[] = {{u'!', u'#'}};
  FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 21}, 1, files, ranges);
  HGrFont font = nullptr;
  FrameGetFont(0, &font, nullptr, nullptr);
  uint32_t hash = 0, space = 0;
  GrFontMeasureText(font, u"#", 1, UINT32_MAX, 21, 0, nullptr, &hash);
  GrFontMeasureText(font, u" ", 1, UINT32_MAX, 21, 0, nullptr, &space);
  EXPECT_EQ(IGrFontGetRangeState(font, 0), (uint32_t)GR_FONT_RANGE_LOADED);
  // The space (0x20) lies just below the range, so it has no glyph in the file and gives the width
  // to beat.
  EXPECT_GT(hash, space);
  HandleClose(font);
  // Drops the cached font while the fake files are still installed; TearDown runs only after
  // Restore.
  FrameFontClearDefinitions();
  fake.Restore();
}

TEST(FontDeathTest, DefinitionFaultsAssert) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FrameFontClearDefinitions();
  EXPECT_DEATH(FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 0}, 0, nullptr, nullptr), "extents.y");
  EXPECT_DEATH(FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 10}, 1, nullptr, nullptr),
               "filenames");
  // The first definition is accepted and the second, for the same slot, must assert. Both run in
  // the death test's child process, so the parent's table stays empty.
  EXPECT_DEATH(
      {
        FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 10}, 0, nullptr, nullptr);
        FrameDefineFont(0, 0, 0, 0, GrFontDesc{18, 10}, 0, nullptr, nullptr);
      },
      "fileCount == 0");
  EXPECT_DEATH(FrameGetTextStyleHeight(FRAME_TEXT_STYLE_DEFAULT),
               "style != FRAME_TEXT_STYLE_DEFAULT");
  // At a tenth per level, -10 would bring the scale to exactly 0.
  EXPECT_DEATH(
      {
        FrameFontSetScaleLevel(-10);
        FrameGetFontScale();
      },
      "s_curScale > -10");
}

}  // namespace
