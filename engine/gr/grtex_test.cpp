/*
 * Checks 2D textures through their handles and through the calls a back end makes by texture id.
 * Small helpers build filled 8 x 8 textures and list the formats offered for an id. The tests use
 * them to pin down the order of fallback formats, how long a shared object outlives its handles,
 * and when shared modifiable data is copied. The destroy callback reports through file-level
 * variables, so the test that counts calls sets the counter to zero first.
 */
#include "engine/gr/grtex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgcalc.h"

namespace {

// A texture of the format with every level given, bytes of value `fill`.
HGrTexture Make(uint32_t format, uint32_t flags = 0, uint8_t fill = 0x5A) {
  Coord2u dims(8, 8);
  void **bits = GrImageAlloc(format, dims, 0, nullptr);
  // Levels 0 to 3 for 8 x 8, with 8, 4, 2 and 1 texels a side.
  for (uint32_t level = 0; level < ImgCalcLevelCount(dims); ++level)
    memset(bits[level], fill, ImgCalcFormatLevelSize(format, dims, level));
  HGrTexture t = GrTextureCreate(bits, format, dims, ImgCalcLevelCount(dims), flags);
  // None of the tests passes a flag that hands the pixels over, so the block is still this
  // function's to free.
  GrImageFree(bits);
  return t;
}

uint32_t IdOf(HGrTexture t) {
  return (uint32_t)GrTextureGetId(GrTextureFromHandle(t));
}

std::vector<uint32_t> Candidates(uint32_t id) {
  std::vector<uint32_t> formats;
  uint32_t format, bits;
  // Candidates count up from 0 until the call returns false. That last call must still write both
  // outputs, which the checks after the loop read.
  for (uint32_t candidate = 0; DdiTextureGetFormat(id, candidate, &format, &bits); ++candidate) {
    EXPECT_EQ(bits, ImgFmtGetBitCount(format));
    formats.push_back(format);
  }
  EXPECT_EQ(format, GR_FORMATS);
  EXPECT_EQ(bits, 0u);
  return formats;
}

TEST(GrTexture, FallbackFormatsInTheOrderTheBackEndTriesThem) {
  struct Case {
    uint32_t format;
    std::vector<uint32_t> candidates;
  } cases[] = {
      {GR_FORMAT_RGB565,
       {GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
        GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888}},
      {GR_FORMAT_ARGB8888, {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444}},
      {GR_FORMAT_RGB888,
       {GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, GR_FORMAT_RGB555,
        GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444}},
      {GR_FORMAT_L8,
       {GR_FORMAT_L8, GR_FORMAT_AL88, GR_FORMAT_RGB565, GR_FORMAT_RGB555, GR_FORMAT_ARGB1555,
        GR_FORMAT_ARGB4444, GR_FORMAT_RGB888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888}},
      {GR_FORMAT_DXT1,
       {GR_FORMAT_DXT1, GR_FORMAT_DXT3, GR_FORMAT_ARGB1555, GR_FORMAT_ARGB4444,
        GR_FORMAT_ARGB8888}},
      {GR_FORMAT_DXTA, {GR_FORMAT_DXTA, GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888}},
      {GR_FORMAT_VU88, {GR_FORMAT_VU88}},
  };
  // Every list starts with the texture's own format; VU88 offers nothing beyond it.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    HGrTexture t = Make(c.format);
    EXPECT_EQ(Candidates(IdOf(t)), c.candidates);
    HandleClose(t);
  }

  // A texture without a format yet offers nothing.
  HGrTexture none = GrTextureCreateRenderTargetEx(Coord2u(8, 8), GR_FORMATS, false);
  EXPECT_TRUE(Candidates(IdOf(none)).empty());
  HandleClose(none);
}

int s_destroyed;
uint32_t s_destroyParam;
void CountDestroy(GrTextureObject *, uint32_t param) {
  ++s_destroyed;
  s_destroyParam = param;
}

TEST(GrTexture, DuplicatesShareTheObjectUnlessModifiable) {
  s_destroyed = 0;
  HGrTexture t = Make(GR_FORMAT_ARGB8888);
  GrTextureObject *object = GrTextureFromHandle(t);
  uint32_t id = IdOf(t);
  GrTextureSetDestroyCallback(object, CountDestroy, 77);
  HGrTexture d1 = GrTextureDuplicate(t);
  HGrTexture d2 = GrTextureDuplicate(d1);
  EXPECT_EQ(GrTextureFromHandle(d1), object);
  EXPECT_EQ(GrTextureFromHandle(d2), object);
  // Closing the first handle and the last leaves d1, which alone must keep the object and its id
  // alive.
  HandleClose(t);
  HandleClose(d2);
  EXPECT_EQ(s_destroyed, 0);
  EXPECT_TRUE(DdiTextureIsValid(id));
  HandleClose(d1);
  EXPECT_EQ(s_destroyed, 1);
  EXPECT_EQ(s_destroyParam, 77u);
  EXPECT_FALSE(DdiTextureIsValid(id));
}

TEST(GrTexture, MakeUniqueSeparatesSharedModifiableData) {
  HGrTexture t = Make(GR_FORMAT_ARGB8888, GR_TEXTURE_ENABLE_MODIFICATION, 0x3C);
  HGrTexture d = GrTextureDuplicate(t);
  GrTextureObject *a = GrTextureFromHandle(t);
  GrTextureObject *b = GrTextureFromHandle(d);
  ASSERT_NE(a, b);
  ASSERT_EQ(a->m_data, b->m_data);
  IGrTextureData *shared = a->m_data;

  uint32_t copies = GrTextureGetCopyCount();
  // b asks to be unique, so b takes the copy and a keeps the old data. `shared` stays good to
  // compare with because a still owns it.
  GrTextureMakeUnique(b);
  EXPECT_EQ(GrTextureGetCopyCount(), copies + 1);
  EXPECT_EQ(a->m_data, shared);
  EXPECT_NE(b->m_data, shared);
  uint32_t pixel = 0;
  // Level 3 of 8 x 8 is a single texel, so one uint32_t with a pitch of 4 holds it: four fill
  // bytes of 0x3C.
  DdiTextureBlt((uint32_t)GrTextureGetId(b), &pixel, GR_FORMAT_ARGB8888, 4, 3);
  EXPECT_EQ(pixel, 0x3C3C3C3Cu) << "the copy holds the pixels";

  // Alone on its data now, it changes in place.
  GrTextureMakeUnique(b);
  EXPECT_EQ(GrTextureGetCopyCount(), copies + 1);
  HandleClose(t);
  HandleClose(d);
}

}  // namespace
