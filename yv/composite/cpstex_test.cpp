// Blit targets of composite models and the tabard emblem's place in them.
#include "yv/composite/cpstex.h"

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d_internal.h"

namespace {

TEST(CompositeTexture, BlitTargetsBySizeFormatAndResolution) {
  struct Case {
    uint32_t blitId, resolution;
    uint32_t width, height, format;
  } cases[] = {
      {0, 0, 512, 256, GR_FORMAT_DXT1}, {0, 1, 256, 128, GR_FORMAT_DXT1},
      {1, 0, 512, 512, GR_FORMAT_DXT5}, {1, 1, 256, 256, GR_FORMAT_DXT5},
      {2, 0, 256, 128, GR_FORMAT_DXT5}, {2, 1, 128, 64, GR_FORMAT_DXT5},
  };
  // Baseline for the leak check at the end: each texture made in the loop is closed again, and the
  // ids without a target must not leave one behind.
  uint32_t count = GrTextureGetCount();
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "blit " << c.blitId << " resolution " << c.resolution);
    HGrTexture t = CompositeCreateBlitTarget(c.blitId, c.resolution, GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT_TRUE(t);
    // The record's description: its pixels are made when first needed.
    const CIGrTexture2dData *data = static_cast<CIGrTexture2dData *>(GrTextureFromHandle(t)->m_data);
    EXPECT_EQ(data->m_dims.x, c.width);
    EXPECT_EQ(data->m_dims.y, c.height);
    EXPECT_EQ(data->m_format, c.format);
    // The flag has to follow the resolution although the caller passes just the modification flag:
    // 8 at half size, 0 at full size.
    EXPECT_EQ(GrTextureFromHandle(t)->m_data->GetFlags() & COMPOSITE_TEXTURE_HALF,
              c.resolution ? (uint32_t)COMPOSITE_TEXTURE_HALF : 0u);
    HandleClose(t);
  }
  for (uint32_t id = 3; id < COMPOSITE_BLIT_TARGETS; ++id)
    EXPECT_FALSE(CompositeCreateBlitTarget(id, 0, 0)) << id;
  EXPECT_EQ(GrTextureGetCount(), count);
  // COMPOSITE_RESOLUTIONS is 2, the first index past the divisor table, so the assertion must end
  // the process with its condition in the message.
  EXPECT_DEATH(CompositeCreateBlitTarget(0, COMPOSITE_RESOLUTIONS, 0), "resolution < ");
}

TEST(CompositeTexture, TabardEmblemSitsTwoThirdsAcross) {
  // 256 / 6 * 4 is 168 in integers, and less 64 gives 104; the half-size target halves that to 52.
  EXPECT_EQ(CompositeTabardEmblemPoint(0).x, 104u);
  EXPECT_EQ(CompositeTabardEmblemPoint(1).x, 52u);
  EXPECT_EQ(CompositeTabardEmblemPoint(1).y, 0u);
}

}  // namespace
