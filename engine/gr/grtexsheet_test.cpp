/*
 * Checks texture sheets both through handles and through the handle-free calls on a
 * CIGrRectangleSheet. The fixture keeps the handles its helpers obtain and closes them in
 * TearDown, where the live texture count must be back to what SetUp read, so a leaked texture
 * fails the test that made it. Expected rectangles are exact, so a change in the order of
 * placement fails here even when nothing overlaps.
 */
#include "engine/gr/grtexsheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_internal.h"

namespace {

std::vector<uint32_t> R(const Rect2u &r) {
  return {r.x0, r.y0, r.x1, r.y1};
}

class GrTextureSheet : public testing::Test {
protected:
  void SetUp() override { count = GrTextureGetCount(); }
  void TearDown() override {
    for (HGrTexture t : rects)
      HandleClose(t);
    for (HGrTextureSheet s : sheets)
      HandleClose(s);
    EXPECT_EQ(GrTextureGetCount(), count);
  }
  HGrTextureSheet Sheet(Coord2u dims) {
    sheets.push_back(GrTextureSheetCreate(dims));
    return sheets.back();
  }
  // The rectangle given, or {} when none was.
  std::vector<uint32_t> Add(HGrTextureSheet sheet, Coord2u dims) {
    Rect2u rect = {};
    HGrTexture t = GrTextureSheetAdd(sheet, dims, &rect);
    if (!t)
      return {};
    // The handle is kept because closing it would give the rectangle back in the middle of the
    // test.
    rects.push_back(t);
    return R(rect);
  }

  uint32_t count;
  std::vector<HGrTextureSheet> sheets;
  std::vector<HGrTexture> rects;
};

TEST_F(GrTextureSheet, RectanglesSplitTheSheet) {
  struct Case {
    const char *what;
    Coord2u sheet;
    std::vector<Coord2u> adds;
    std::vector<std::vector<uint32_t>> rects;
  };
  const Case cases[] = {
      {"a row first, then the rest of the row, then below",
       Coord2u(256, 128),
       {Coord2u(32, 16), Coord2u(224, 16), Coord2u(256, 112)},
       {{0, 0, 32, 16}, {32, 0, 256, 16}, {0, 16, 256, 128}}},
      {"the sheet's height splits side by side at once",
       Coord2u(256, 128),
       {Coord2u(64, 128), Coord2u(192, 128)},
       {{0, 0, 64, 128}, {64, 0, 256, 128}}},
      {"nothing left", Coord2u(64, 64), {Coord2u(64, 64), Coord2u(4, 4)}, {{0, 0, 64, 64}, {}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HGrTextureSheet sheet = Sheet(c.sheet);
    for (size_t i = 0; i < c.adds.size(); ++i)
      EXPECT_EQ(Add(sheet, c.adds[i]), c.rects[i]) << i;
    // The requests that succeed in each case add up to the whole sheet; in the first, 512 + 3584 +
    // 28672 = 32768 = 256 x 128 texels.
    EXPECT_TRUE(GrTextureSheetIsFull(sheet));
  }
}

TEST_F(GrTextureSheet, ReleasingMergesBackIntoOneRectangle) {
  HGrTextureSheet sheet = Sheet(Coord2u(256, 128));
  ASSERT_EQ(Add(sheet, Coord2u(32, 16)), (std::vector<uint32_t>{0, 0, 32, 16}));
  // A lower request goes below the row rather than beside it.
  ASSERT_EQ(Add(sheet, Coord2u(8, 8)), (std::vector<uint32_t>{0, 16, 8, 24}));
  for (HGrTexture t : rects)
    HandleClose(t);
  // TearDown closes whatever is still listed, so handles closed here must leave the list.
  rects.clear();
  EXPECT_EQ(Add(sheet, Coord2u(256, 128)), (std::vector<uint32_t>{0, 0, 256, 128}));
}

TEST_F(GrTextureSheet, CanFitTrustsTheFreeAreaForLargeRequests) {
  HGrTextureSheet sheet = Sheet(Coord2u(128, 128));
  ASSERT_EQ(Add(sheet, Coord2u(64, 128)), (std::vector<uint32_t>{0, 0, 64, 128}));
  struct Case {
    Coord2u dims;
    bool fits;
  };
  // Half of the 16384 texels are free, as a block 64 wide. 128 x 32 is 4096, exactly a quarter, so
  // only the area counts; 128 x 16 is 2048 and has to find a real place; 64 x 130 is 8320, over
  // the 8192 free.
  const Case cases[] = {
      {Coord2u(128, 32), true},   // a quarter: the area is free, the shape is not
      {Coord2u(128, 16), false},  // smaller: searched
      {Coord2u(64, 16), true},
      {Coord2u(64, 130), false},  // more than is free
  };
  for (const Case &c : cases)
    EXPECT_EQ(GrTextureSheetCanFit(sheet, c.dims), c.fits) << c.dims.x << " x " << c.dims.y;
  EXPECT_EQ(Add(sheet, Coord2u(128, 32)), std::vector<uint32_t>{});
  // The trial searches left no split behind: the free half is whole.
  EXPECT_EQ(Add(sheet, Coord2u(64, 128)), (std::vector<uint32_t>{64, 0, 128, 128}));
}

TEST_F(GrTextureSheet, PixelsLandInTheRectangleWhichOutlivesTheSheet) {
  CIGrRectangleSheet *sheet = IGrTextureSheetCreate(Coord2u(64, 64), GR_FORMAT_ARGB8888,
                                                    GR_TEXTURE_SINGLE_LEVEL);
  void **image = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u(16, 16), 1, nullptr);
  // Each texel carries its own index, so a shifted or wrongly strided copy shows.
  for (uint32_t i = 0; i < 256; ++i)
    BytePutLe32((uint8_t *)image[0] + 4 * i, 0xFF000000 | i);
  Rect2u first = {}, second = {};
  GrTextureObject *a = IGrTextureSheetAdd(sheet, Coord2u(32, 32), nullptr, GR_FORMATS,
                                          Coord2u(), 0, &first);
  GrTextureObject *b = IGrTextureSheetAdd(sheet, Coord2u(16, 16), image, GR_FORMAT_ARGB8888,
                                          Coord2u(16, 16), 1, &second);
  GrImageFree(image);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(R(second), (std::vector<uint32_t>{0, 32, 16, 48}));
  ASSERT_EQ(a->m_data, b->m_data) << "one sheet texture";

  CIGrTexture2dData *data = static_cast<CIGrTexture2dData *>(b->m_data);
  const uint32_t *texels = (const uint32_t *)data->m_bits[0];
  // Image texel (3, 2) holds 35 and must sit at 34 * 64 + 3 = 2179, as the sheet's rows are 64
  // texels long.
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      EXPECT_EQ(texels[(y + 32) * 64 + x], 0xFF000000 | (y * 16 + x)) << x << ", " << y;

  GrTextureObjectRelease(a);
  IGrTextureSheetDestroy(sheet);
  EXPECT_EQ(GrTextureGetCount(), count + 1) << "the rectangle keeps the texture";
  GrTextureObjectRelease(b);
}

}  // namespace
