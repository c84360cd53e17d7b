// Fonts given glyphs from art: the cells of a small picture become glyphs
// that measure and draw as drawn, and art that does not fit changes
// nothing.
#include "engine/gr/grfontbitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfont_internal.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"

namespace {

constexpr uint32_t CELL_W = 5, CELL_H = 6;

// Three cells for 'a' to 'c', "#" opaque: a ring with a hole, a bar down
// the right edge and nothing.
const char *const CELLS[3][CELL_H] = {
    {"     ", " ### ", " # # ", " ### ", "     ", "     "},
    {"    #", "    #", "    #", "    #", "    #", "    #"},
    {"     ", "     ", "     ", "     ", "     ", "     "},
};

// The cells side by side: white ink in the alpha, or, for a picture
// without alpha, as grey levels over black; cut or padded to the size.
std::vector<uint32_t> Strip(bool alpha, uint32_t width = 3 * CELL_W, uint32_t height = CELL_H) {
  std::vector<uint32_t> pixels((size_t)width * height, alpha ? 0x00FFFFFF : 0xFF000000);
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t y = 0; y < CELL_H && y < height; ++y)
      for (uint32_t x = 0; x < CELL_W && c * CELL_W + x < width; ++x)
        if (CELLS[c][y][x] == '#')
          pixels[(size_t)y * width + c * CELL_W + x] = 0xFFFFFFFF;
  return pixels;
}

std::vector<uint8_t> Dds(std::vector<uint32_t> pixels, uint32_t format, uint32_t width,
                         uint32_t height) {
  void *levels[1] = {pixels.data()};
  TArray<uint8_t> data;
  EXPECT_TRUE(GrImageEncode(&data, u"dds", levels, nullptr, format, Coord2u(width, height), 1));
  return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

// The cells with ink in the alpha on a picture of any size.
std::vector<uint8_t> Art(uint32_t width, uint32_t height) {
  return Dds(Strip(true, width, height), GR_FORMAT_ARGB8888, width, height);
}

std::u16string ArtName(uint32_t fileId) {
  char16_t name[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, name);
  return name;
}

class GrFontBitmap : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
  }
  void TearDown() override {
    for (HGrFont f : made)
      HandleClose(f);
    LogQueueClose(log);
    fake.Restore();
  }
  // A font of 5 x 6 cells with 'a' to 'c' from the art at fileId.
  HGrFont Font(uint32_t fileId) {
    GrFontDesc desc = {CELL_W, CELL_H};
    HGrFont font = GrFontCreate(0, &desc);
    made.push_back(font);
    GrFontSetBitmapGlyphs(font, u'a', u'c', ArtName(fileId).c_str());
    return font;
  }
  uint32_t Width(HGrFont font, const char16_t *text, int32_t height = CELL_H) {
    uint32_t width = 0;
    GrFontMeasureText(font, text, UINT32_MAX, UINT32_MAX, height, 0, nullptr, &width);
    return width;
  }
  uint32_t LoggedLines() {
    uint32_t n = 0;
    unsigned severity;
    while (LogQueueRead(log, &severity))
      ++n;
    return n;
  }

  FakeFiles fake;
  LogQueue *log;
  std::vector<HGrFont> made;
};

// The alpha of the sheet texels a one-glyph model at the font's own height
// drew: rows of the line, columns of the glyph's box.
std::vector<std::string> DrawnInk(HGrFont font, char16_t ch, uint32_t width) {
  const float origin[3] = {0, 0, 0};
  const FontRect everywhere = {-1e6f, -1e6f, 1e6f, 1e6f};
  HGrModel model = GrFontBuildModel(font, &ch, 1, CELL_H, origin, &everywhere, 0xFFFFFFFF, 0);
  EXPECT_TRUE(model);
  if (!model)
    return {};
  CGrModel *object = IGrModelFromHandle(model);
  GrSubmodel *s = GrModelGetSubmodel(object, 0);
  const void *vertices = nullptr;
  uint32_t vertexCount = 0, fvf = 0;
  DdiGeosetGetVertices((uint32_t)s->geosetId, &vertexCount, &vertices, &fvf);
  const float *v = static_cast<const float *>(vertices);
  const uint32_t x0 = (uint32_t)std::lround((v[3] - 1.0f / 512) * 256);
  const uint32_t y0 = (uint32_t)std::lround((v[4] - 1.0f / 512) * 256);
  const uint32_t *ids = nullptr;
  EXPECT_EQ(DdiCollageGetTextures((uint32_t)s->collageId, &ids), 1u);
  std::vector<uint32_t> sheet(256 * 256);
  DdiTextureBlt(ids[0], sheet.data(), GR_FORMAT_ARGB8888, 256 * 4, 0);
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < CELL_H; ++y) {
    std::string row;
    for (uint32_t x = 0; x < width; ++x)
      row += (sheet[256 * (y0 + y) + x0 + x] >> 24) >= 0x80 ? '#' : ' ';
    rows.push_back(row);
  }
  HandleClose(model);
  return rows;
}

TEST_F(GrFontBitmap, CellsMeasureAndDrawAsDrawn) {
  struct Case {
    const char *name;
    uint32_t format;
  } cases[] = {
      {"ink in the alpha", GR_FORMAT_ARGB8888},
      {"ink as luminance", GR_FORMAT_XRGB8888},
  };
  uint32_t fileId = 900;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake.files[ArtName(++fileId)] =
        Dds(Strip(c.format == GR_FORMAT_ARGB8888), c.format, 3 * CELL_W, CELL_H);
    HGrFont font = Font(fileId);
    EXPECT_EQ(LoggedLines(), 0u);
    ASSERT_EQ(IGrFontGetRangeCount(font), 1u);
    // Each glyph is as wide as its ink, after the font's one texel of
    // spacing; the empty cell is one blank texel, with no ink to space.
    EXPECT_EQ(Width(font, u"a"), 1u + 3);
    EXPECT_EQ(Width(font, u"b"), 1u + 1);
    EXPECT_EQ(Width(font, u"c"), 1u);
    EXPECT_EQ(Width(font, u"a", 2 * CELL_H), 2u * (1 + 3));
    // The ring keeps its rows and its hole.
    std::vector<std::string> ring = {"    ", " ###", " # #", " ###", "    ", "    "};
    EXPECT_EQ(DrawnInk(font, u'a', 4), ring);
    std::vector<std::string> bar(CELL_H, " #");
    EXPECT_EQ(DrawnInk(font, u'b', 2), bar);
  }
}

TEST_F(GrFontBitmap, GlyphsFromArtComeBeforeTheFontsOwn) {
  HGrFont font = GrFontCreateBuiltin();
  made.push_back(font);
  GrFontDesc desc;
  GrFontGetMetrics(font, &desc);
  const uint32_t before = Width(font, u"a", (int32_t)desc.lineHeight);
  ASSERT_GT(before, 2u);
  // One cell of the builtin's size: a bar two texels wide.
  std::vector<uint32_t> pixels((size_t)desc.size * desc.lineHeight, 0);
  for (uint32_t y = 2; y < desc.lineHeight - 2; ++y)
    pixels[(size_t)y * desc.size + 4] = pixels[(size_t)y * desc.size + 5] = 0xFFFFFFFF;
  fake.files[u"bar.dds"] = Dds(pixels, GR_FORMAT_ARGB8888, desc.size, desc.lineHeight);
  GrFontSetBitmapGlyphs(font, u'a', u'a', u"bar.dds");
  EXPECT_EQ(IGrFontGetRangeCount(font), 2u);
  const uint32_t spacing = IGrFontGetSettings(font).extraSpacing;
  EXPECT_EQ(Width(font, u"a", (int32_t)desc.lineHeight), spacing + 2);
  // Characters outside the new glyphs keep the font's own.
  EXPECT_GT(Width(font, u"b", (int32_t)desc.lineHeight), 2u);
}

// Art given later for characters of earlier art wins, whichever range the
// font looked in last: 'b' redrawn as the ring measures as 'a' does, after
// 'a' or 'c' of the older art as well as alone.
TEST_F(GrFontBitmap, TheNewestArtWinsWhereRangesOverlap) {
  fake.files[ArtName(1)] = Dds(Strip(true), GR_FORMAT_ARGB8888, 3 * CELL_W, CELL_H);
  fake.files[ArtName(2)] = Dds(Strip(true, CELL_W), GR_FORMAT_ARGB8888, CELL_W, CELL_H);
  HGrFont font = Font(1);
  const uint32_t oldB = Width(font, u"ab");
  GrFontSetBitmapGlyphs(font, u'b', u'b', ArtName(2).c_str());
  ASSERT_EQ(IGrFontGetRangeCount(font), 2u);
  struct Case {
    const char16_t *text, *same;
  } cases[] = {{u"b", u"a"}, {u"ab", u"aa"}, {u"cb", u"ca"}, {u"bab", u"aaa"}, {u"b", u"a"}};
  for (uint32_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(Width(font, cases[i].text), Width(font, cases[i].same));
  }
  EXPECT_NE(Width(font, u"ab"), oldB);
}

TEST_F(GrFontBitmap, ArtThatDoesNotFitLeavesTheFontAsItWas) {
  fake.files[ArtName(1)] = Dds(Strip(true), GR_FORMAT_ARGB8888, 3 * CELL_W, CELL_H);
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    bool present;
  } cases[] = {
      {"no such file", {}, false},
      {"not a picture", {'D', 'D', 'S', ' ', 1, 2, 3}, true},
      {"empty file", {}, true},
      {"a column short", Art(3 * CELL_W - 1, CELL_H), true},
      {"a row short", Art(3 * CELL_W, CELL_H - 1), true},
      {"a cell too many", Art(4 * CELL_W, CELL_H), true},
      {"two rows of cells", Art(3 * CELL_W, 2 * CELL_H), true},
  };
  uint32_t fileId = 100;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    HGrFont font = Font(1);
    const uint32_t width = Width(font, u"abc");
    ASSERT_GT(width, 0u);
    LoggedLines();
    ++fileId;
    if (c.present)
      fake.files[ArtName(fileId)] = c.bytes;
    GrFontSetBitmapGlyphs(font, u'a', u'c', ArtName(fileId).c_str());
    EXPECT_GE(LoggedLines(), 1u);
    EXPECT_EQ(IGrFontGetRangeCount(font), 1u);
    EXPECT_EQ(Width(font, u"abc"), width);
    EXPECT_EQ(DrawnInk(font, u'a', 4)[2], " # #");
  }
}

}  // namespace
