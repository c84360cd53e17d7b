/*
 * Tests image lists through their public calls, covering texture coordinates, blits and copies,
 * material rebuilding, index reuse and the asserts. The helpers look beneath the handles: they
 * turn a texture into its device id, read its size and texels back, and list the textures a
 * material draws with. Source makes textures whose texels spell out their own coordinates, so a
 * wrong offset in a blit shows up as a wrong value. Each test allocates an index before using it,
 * since the calls assert on one not handed out, and closes the handles it was given.
 */
#include "engine/frame/frimglist.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"

namespace {

uint32_t Id(HGrTexture t) {
  return (uint32_t)GrTextureGetId(GrTextureFromHandle(t));
}

Coord2u Dims(uint32_t textureId) {
  uint32_t dims[2], levels, flags;
  DdiTextureDescribe(textureId, dims, &levels, &flags);
  return Coord2u(dims[0], dims[1]);
}

std::vector<uint32_t> Read(HGrTexture t) {
  Coord2u dims = Dims(Id(t));
  std::vector<uint32_t> texels(dims.x * dims.y);
  DdiTextureBlt(Id(t), texels.data(), GR_FORMAT_ARGB8888, 4 * dims.x, 0);
  return texels;
}

// The texture ids of a material's collage, in layer order.
std::vector<uint32_t> TexturesOf(HGrMaterial material) {
  GrMaterialDrawInfo info;
  IGrMaterialGetDrawInfo(IGrMaterialFromHandle(material), &info);
  const uint32_t *ids = nullptr;
  uint32_t count = DdiCollageGetTextures((uint32_t)info.collageId, &ids);
  return std::vector<uint32_t>(ids, ids + count);
}

// Each texel holds base with y in bits 8 to 15 and x in bits 0 to 7, so with base 0xFF000000 the
// texel at (23, 17) reads 0xFF001117. The coordinates stay distinct for sizes up to 256 x 256.
HGrTexture Source(Coord2u dims, uint32_t base) {
  void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  for (uint32_t y = 0; y < dims.y; ++y)
    for (uint32_t x = 0; x < dims.x; ++x)
      BytePutLe32((uint8_t *)bits[0] + 4 * (y * dims.x + x), base | y << 8 | x);
  HGrTexture t = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
  GrImageFree(bits);
  return t;
}

class FrameImageList : public testing::Test {
protected:
  void SetUp() override { files.Install(); }
  void TearDown() override { files.Restore(); }
  FakeFiles files;
};

// Each expected position is the image's corner plus half a texel, and each size is the image's
// less one texel, both over the page size. For art image 63 that is column 7, row 7, so 224.5 /
// 256.
TEST_F(FrameImageList, ImagesSitOnTheirPagesInsetByHalfATexel) {
  struct Case {
    const char *what;
    bool art;
    Coord2u img;
    uint32_t index;
    Coord2u page;
    FramePoint pos, size;
  };
  const Case cases[] = {
      // One 24 x 24 image per 32 x 32 page: image 5 alone on page 5.
      {"24 x 24", false, {24, 24}, 5, {32, 32}, {1.0f / 64, 1.0f / 64}, {23.0f / 32, 23.0f / 32}},
      {"20 x 20", false, {20, 20}, 0, {32, 32}, {1.0f / 64, 1.0f / 64}, {19.0f / 32, 19.0f / 32}},
      // Eight 32 x 32 images a row on 256 x 256 art: image 9 is at (32, 32).
      {"art", true, {32, 32}, 9, {256, 256}, {32.5f / 256, 32.5f / 256}, {31.0f / 256, 31.0f / 256}},
      {"art last", true, {32, 32}, 63, {256, 256}, {224.5f / 256, 224.5f / 256},
       {31.0f / 256, 31.0f / 256}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HFrameImageList list =
        c.art ? FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 0, 0, c.img, c.page, u"ui\\icons.tga",
                                            64)
              : FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, c.img, 0);
    EXPECT_EQ(FrameImageListGetPageSize(list), c.page);
    if (!c.art) {
      // Hands out every index up to the one under test, as FrameImageListGetImage asserts on an
      // index at or above m_nextIndex.
      for (uint32_t i = 0; i <= c.index; ++i)
        EXPECT_EQ(FrameImageListAllocImage(list), i);
    } else {
      EXPECT_EQ(FrameImageListAllocImage(list), 64u) << "the art's images are in use";
    }
    FramePoint size, pos;
    HGrMaterial material = FrameImageListGetImage(list, c.index, &size, &pos);
    EXPECT_TRUE(material);
    EXPECT_FLOAT_EQ(pos.x, c.pos.x);
    EXPECT_FLOAT_EQ(pos.y, c.pos.y);
    EXPECT_FLOAT_EQ(size.x, c.size.x);
    EXPECT_FLOAT_EQ(size.y, c.size.y);
    FramePoint imgSize;
    FrameImageListGetImageSize(&imgSize, list);
    EXPECT_EQ(imgSize.x, (float)c.img.x);
    HandleClose(material);
    HandleClose(list);
  }
}

TEST_F(FrameImageList, BlitsFillTheImagesPageAndTheImageTextureComposesIt) {
  HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(20, 10), 0);
  FrameImageListAllocImage(list);
  // A 20 x 10 image gets a 32 x 16 page to itself, so this second image is on page 1.
  uint32_t index = FrameImageListAllocImage(list);
  EXPECT_EQ(FrameImageListGetPageCount(list, 0), 0u) << "nothing is made before a write";
  HGrTexture source = Source(Coord2u(32, 32), 0xFF000000);
  FrameImageListBlitImage(list, index, source, Coord2u(4, 8), 0, 0);
  // Page 0 now has an entry too, but a null one, and only pages with a texture count.
  EXPECT_EQ(FrameImageListGetPageCount(list, 0), 1u);

  FramePoint size, pos;
  HGrTexture texture = FrameImageListCreateImageTexture(list, index, &size, &pos);
  EXPECT_EQ(Dims(Id(texture)), Coord2u(32, 16));
  EXPECT_FLOAT_EQ(size.x, 19.0f / 32);
  EXPECT_FLOAT_EQ(size.y, 9.0f / 16);
  EXPECT_FLOAT_EQ(pos.x, 1.0f / 64);
  EXPECT_FLOAT_EQ(pos.y, 1.0f / 32);
  std::vector<uint32_t> texels = Read(texture);
  ASSERT_EQ(texels.size(), 32u * 16);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 32; ++x) {
      // The blit started at (4, 8) in the source, so texel (0, 0) must read 0xFF000804. Outside
      // the 20 x 10 image the texture was never written and must read 0.
      uint32_t want = x < 20 && y < 10 ? 0xFF000000 | (y + 8) << 8 | (x + 4) : 0;
      ASSERT_EQ(texels[y * 32 + x], want) << x << ", " << y;
    }
  }
  HandleClose(texture);

  // A copy lands in the other list's image of the same size.
  HFrameImageList other = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(20, 10), 0);
  uint32_t copy = FrameImageListAllocImage(other);
  FrameImageListCopyImage(other, copy, list, index, 0);
  texture = FrameImageListCreateImageTexture(other, copy, &size, &pos);
  // The last texel of the image, column 19 of row 9, came from (23, 17) in the first source; the
  // copy must keep it through both lists.
  EXPECT_EQ(Read(texture)[32 * 9 + 19], 0xFF000000u | 17 << 8 | 23);
  HandleClose(texture);
  HandleClose(other);
  HandleClose(source);
  HandleClose(list);
}

// The layer 1 blit makes a second texture for the page, which drops the cached material, so the
// next request must build one with both textures. The handles taken earlier are duplicates and are
// still closed one by one.
TEST_F(FrameImageList, ANewPageTextureInAnotherLayerRemakesThePagesMaterial) {
  HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(16, 16), 0);
  uint32_t index = FrameImageListAllocImage(list);
  HGrTexture source = Source(Coord2u(16, 16), 0xFF000000);
  FrameImageListBlitImage(list, index, source, Coord2u(0, 0), 0, 0);
  FramePoint size, pos;
  HGrMaterial first = FrameImageListGetImage(list, index, &size, &pos);
  EXPECT_EQ(TexturesOf(first).size(), 1u);
  HGrMaterial again = FrameImageListGetImage(list, index, &size, &pos);
  EXPECT_EQ(IGrMaterialFromHandle(again), IGrMaterialFromHandle(first)) << "one material per page";

  FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 7, 0);  // blended over layer 0
  FrameImageListBlitImage(list, index, source, Coord2u(0, 0), 0, FRAME_IMAGE_BLIT_LAYER1);
  EXPECT_EQ(FrameImageListGetPageCount(list, 1), 1u);
  HGrMaterial both = FrameImageListGetImage(list, index, &size, &pos);
  EXPECT_EQ(TexturesOf(both).size(), 2u);
  HandleClose(first);
  HandleClose(again);
  HandleClose(both);
  HandleClose(source);
  HandleClose(list);
}

// With 0 to 5 handed out and 1 then 3 freed, 3 returns first, then 1, and only then the fresh
// index 6.
TEST_F(FrameImageList, FreedIndicesComeBackLastInFirstOut) {
  HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(8, 8), 0);
  for (uint32_t i = 0; i < 6; ++i)
    FrameImageListAllocImage(list);
  FrameImageListFreeImage(list, 1);
  FrameImageListFreeImage(list, 3);
  EXPECT_EQ(FrameImageListAllocImage(list), 3u);
  EXPECT_EQ(FrameImageListAllocImage(list), 1u);
  EXPECT_EQ(FrameImageListAllocImage(list), 6u);
  HandleClose(list);
}

// Once set up, list has index 0 in use, 1 freed and 2 never handed out, one for each outcome of
// CheckIndex. EXPECT_DEATH runs its statement in a child process, so the lists here stay intact
// from one check to the next.
TEST_F(FrameImageList, ContractBreachesAssert) {
  HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(8, 8), 0);
  HFrameImageList wide = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(16, 8), 0);
  FrameImageListAllocImage(list);
  FrameImageListAllocImage(list);
  FrameImageListAllocImage(wide);
  FrameImageListFreeImage(list, 1);
  FramePoint size, pos;
  // The pattern is a regular expression, hence the escaped star.
  EXPECT_DEATH(FrameImageListFreeImage(list, 1), "index != \\*ptr");
  EXPECT_DEATH(FrameImageListGetImage(list, 2, &size, &pos), "index < m_nextIndex");
  EXPECT_DEATH(FrameImageListGetImage(list, 0, nullptr, &pos), "texDims");
  EXPECT_DEATH(FrameImageListCopyImage(list, 0, wide, 0, 0), "m_imgDims == srcList.m_imgDims");
  EXPECT_DEATH(FrameImageListAllocImage(nullptr), "imgList");
  EXPECT_DEATH(FrameImageListCopyImage(nullptr, 0, list, 0, 0), "dstList");
  // This call takes the one spare layer and must succeed, so that the next one fails.
  FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 0, 0);
  EXPECT_DEATH(FrameImageListAddLayer(list, GR_FORMAT_ARGB8888, 0, 0), "layer < LAYERS");
  // Above 512 a page has no room for one image.
  EXPECT_DEATH(FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u(513, 8), 0),
               "imgDims.x <= FRAME_IMAGE_LIST_MAX_PAGE");
  EXPECT_DEATH(FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 0, 0, Coord2u(64, 8),
                                           Coord2u(32, 32), u"a.tga", 1),
               "artDims.x >= imgDims.x");
  HandleClose(wide);
  HandleClose(list);
}

}  // namespace
