/*
 * Checks the frame model builders by reading back what they stored: vertices, indices, texture ids
 * and texels. Helpers follow a model's first submodel to its geoset and collage, and the tests
 * compare the data with worked-out values. The fixture puts fake files in place before each test
 * and flushes the process-wide art cache after it, so that one test does not start with another's
 * textures.
 */
#include "engine/frame/frmodel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testing/grfakefiles.h"
#include "testing/python.h"

namespace {

// Repeats the vertex layout private to frmodel.cpp; VerticesOf copies raw bytes into it, so the
// two must stay the same.
struct Vertex {
  float x, y, z, u, v;
};

GrSubmodel *Submodel(HGrModel model) {
  return GrModelGetSubmodel(IGrModelFromHandle(model), 0);
}

std::vector<Vertex> VerticesOf(HGrModel model) {
  uint32_t count = 0, fvf = 0;
  const void *data = nullptr;
  DdiGeosetGetVertices((uint32_t)Submodel(model)->geosetId, &count, &data, &fvf);
  // The copy below is meaningful only for this vertex format, whose five floats match Vertex.
  EXPECT_EQ(fvf, 0x101u);
  std::vector<Vertex> out(count);
  memcpy(out.data(), data, count * sizeof(Vertex));
  return out;
}

std::vector<uint16_t> IndicesOf(HGrModel model) {
  uint32_t count = 0, vertices = 0;
  const uint16_t *data = nullptr;
  DdiGeosetGetIndices((uint32_t)Submodel(model)->geosetId, &count, &data, &vertices);
  return std::vector<uint16_t>(data, data + count);
}

// Returns the id of the model's one texture; equal ids mean that two models share a texture.
uint32_t TextureOf(HGrModel model) {
  const uint32_t *ids = nullptr;
  EXPECT_EQ(DdiCollageGetTextures((uint32_t)Submodel(model)->collageId, &ids), 1u);
  return ids[0];
}

class FrameModel : public testing::Test {
protected:
  void SetUp() override { files.Install(); }
  void TearDown() override {
    // Flushed while the fake files are still installed, because the cache outlives the fixture.
    FrameArtFlush();
    files.Restore();
  }
  FakeFiles files;
};

TEST_F(FrameModel, AWholeArtQuadIsInsetByHalfATexel) {
  HGrModel model = FrameModelCreateArtQuad({0, 0, 64, 64}, u"ui\\frame.tga", Coord2u(64, 64),
                                           {0, 0}, {64, 64}, 0, 0);
  ASSERT_TRUE(model);
  std::vector<Vertex> v = VerticesOf(model);
  ASSERT_EQ(v.size(), 4u);
  const Vertex want[4] = {{0, 0, 0, 1.0f / 128, 127.0f / 128},
                          {64, 0, 0, 127.0f / 128, 127.0f / 128},
                          {64, 64, 0, 127.0f / 128, 1.0f / 128},
                          {0, 64, 0, 1.0f / 128, 1.0f / 128}};
  // Positions pass through the builder unchanged and are compared exactly; the texture coordinates
  // are computed, so they get a tolerance.
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v[i].x, want[i].x);
    EXPECT_EQ(v[i].y, want[i].y);
    EXPECT_FLOAT_EQ(v[i].u, want[i].u);
    EXPECT_FLOAT_EQ(v[i].v, want[i].v);
  }
  EXPECT_EQ(IndicesOf(model), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(GrModelGetDebugId(IGrModelFromHandle(model)), FRAME_MODEL_DEBUG_ID);
  HandleClose(model);
}

TEST_F(FrameModel, ArtGridBordersKeepTheirMarginsOrAreCutOffWhenTheyDoNotFit) {
  struct Case {
    const char *what;
    FrameRect rect;
    float margins[4];
    float X[4], U1, U2;
    float Y[4], Vy1, Vy2;  // v of the rows at Y1 and Y2
  };
  // For art of 32 texels, h is half a texel and k is the share left after insetting both ends, 1 -
  // 2/64.
  const float k = 31.0f / 32, h = 1.0f / 64;
  // In "too narrow", margins of 8 + 8 exceed 10, so both inner columns sit at 5 and u is 5/32 and
  // 1 - 5/32. In "too low", 4 + 12 exceeds 12 and the rows meet at 12 * 4/16 = 3, leaving 3 units
  // of bottom art and 9 of top art.
  const Case cases[] = {
      {"fits", {0, 0, 100, 40}, {8, 8, 8, 8}, {0, 8, 92, 100}, 8.0f / 32 * k + h,
       (1 - 8.0f / 32) * k + h, {0, 8, 32, 40}, (1 - 8.0f / 32) * k + h, 8.0f / 32 * k + h},
      {"too narrow", {0, 0, 10, 40}, {8, 8, 8, 8}, {0, 5, 5, 10}, 5.0f / 32, 27.0f / 32,
       {0, 8, 32, 40}, (1 - 8.0f / 32) * k + h, 8.0f / 32 * k + h},
      // Each horizontal border reads a band of its own margin: the bottom
      // one 4 units of the art's bottom, the top one 12 of its top.
      {"unequal rows", {0, 0, 100, 40}, {8, 4, 8, 12}, {0, 8, 92, 100}, 8.0f / 32 * k + h,
       (1 - 8.0f / 32) * k + h, {0, 4, 28, 40}, (1 - 4.0f / 32) * k + h, 12.0f / 32 * k + h},
      {"too low", {0, 0, 100, 12}, {8, 4, 8, 12}, {0, 8, 92, 100}, 8.0f / 32 * k + h,
       (1 - 8.0f / 32) * k + h, {0, 3, 3, 12}, 1 - 3.0f / 32, 9.0f / 32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HGrModel model =
        FrameModelCreateArtGrid(c.rect, c.margins, u"ui\\grid.tga", Coord2u(32, 32), 0, 0);
    std::vector<Vertex> v = VerticesOf(model);
    ASSERT_EQ(v.size(), 16u);
    // Block 0 holds columns 0-1 and rows 0-1, block 2 columns 2-3, rows 2-3.
    EXPECT_FLOAT_EQ(v[0].x, c.X[0]);
    EXPECT_FLOAT_EQ(v[1].x, c.X[1]);
    EXPECT_FLOAT_EQ(v[8].x, c.X[2]);
    EXPECT_FLOAT_EQ(v[9].x, c.X[3]);
    EXPECT_FLOAT_EQ(v[0].y, c.Y[0]);
    EXPECT_FLOAT_EQ(v[2].y, c.Y[1]);
    EXPECT_FLOAT_EQ(v[8].y, c.Y[2]);
    EXPECT_FLOAT_EQ(v[10].y, c.Y[3]);
    EXPECT_FLOAT_EQ(v[0].u, 1.0f / 64);
    EXPECT_FLOAT_EQ(v[1].u, c.U1);
    EXPECT_FLOAT_EQ(v[8].u, c.U2);
    EXPECT_FLOAT_EQ(v[9].u, 63.0f / 64);
    EXPECT_FLOAT_EQ(v[0].v, 63.0f / 64);
    EXPECT_FLOAT_EQ(v[2].v, c.Vy1);
    EXPECT_FLOAT_EQ(v[8].v, c.Vy2);
    EXPECT_FLOAT_EQ(v[10].v, 1.0f / 64);
    EXPECT_EQ(IndicesOf(model).size(), 54u);
    HandleClose(model);
  }
}

TEST_F(FrameModel, ArtNamesShareOneTextureWhateverTheirCase) {
  HGrModel a = FrameModelCreateArtQuad({0, 0, 8, 8}, u"UI\\Button.tga", Coord2u(32, 32), {0, 0},
                                       {8, 8}, 0, 0);
  // A different source rectangle changes only the vertices, so the cache must still hold a single
  // record.
  HGrModel b = FrameModelCreateArtQuad({0, 0, 8, 8}, u"ui\\button.TGA", Coord2u(32, 32), {8, 0},
                                       {8, 8}, 0, 0);
  EXPECT_EQ(FrameArtCacheCount(), 1u);
  EXPECT_EQ(TextureOf(a), TextureOf(b));
  HandleClose(a);
  HandleClose(b);
  FrameArtFlush();
  EXPECT_EQ(FrameArtCacheCount(), 0u);
}

TEST_F(FrameModel, DashedOutlineRowsFollowThePattern) {
  struct Case {
    uint32_t pattern;
  };
  // The first pattern differs from its own mirror image and so catches a reversed bit order; the
  // last checks both ends, bits 0 and 31.
  const Case cases[] = {{0x0F0F0F0F}, {0xFFFFFFFF}, {0x80000001}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern);
    const uint32_t color = 0xFF20C040;
    HGrModel model = FrameModelCreateDashedRect({10, 20, 74, 36}, color, c.pattern);
    uint32_t texture = TextureOf(model);
    uint32_t dims[2], levels, flags;
    DdiTextureDescribe(texture, dims, &levels, &flags);
    ASSERT_EQ(dims[0], 32u);
    ASSERT_EQ(dims[1], 32u);
    std::vector<uint32_t> texels(32 * 32);
    // The pitch of 128 is 32 texels of 4 bytes.
    DdiTextureBlt(texture, texels.data(), GR_FORMAT_ARGB8888, 128, 0);
    // Python packs the expected row on its own, as 32 little-endian words with bit i choosing
    // texel i, and the result is compared as hex text.
    std::vector<std::string> rows = PythonRun(
        "import struct, sys\n"
        "p, c = (int(x, 0) for x in sys.stdin.read().split())\n"
        "print(struct.pack('<32I', *[c if p >> i & 1 else 0 for i in range(32)]).hex())\n",
        std::to_string(c.pattern) + " " + std::to_string(color));
    ASSERT_EQ(rows.size(), 1u);
    for (uint32_t y = 0; y < 32; ++y)
      ASSERT_EQ(HexBytes(texels.data() + 32 * y, 128), rows[0]) << "row " << y;

    // Four one-unit edges; u runs 1/32 a unit along each.
    std::vector<Vertex> v = VerticesOf(model);
    ASSERT_EQ(v.size(), 16u);
    EXPECT_FLOAT_EQ(v[1].u, 2.0f) << "64 units along the bottom";
    EXPECT_FLOAT_EQ(v[2].y, 21.0f) << "the bottom edge is one unit high";
    EXPECT_FLOAT_EQ(v[10].u, 0.5f) << "16 units up the left edge";
    EXPECT_FLOAT_EQ(v[12].x, 73.0f) << "the right edge's inner side";
    EXPECT_EQ(IndicesOf(model).size(), 24u);
    HandleClose(model);
  }
}

}  // namespace
