/*
 * Checks the format conversion, the vertex writer and the texture coordinate comparison against
 * literal values and offsets. The writer's test composes and converts its format first, so it
 * depends on those two functions as well. The last test expects the assertions on misuse to end
 * the process.
 */
#include "engine/model/mdlfvf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gr/grfvf.h"

namespace {

TEST(MdlFvf, ComposeAndConvert) {
  struct Case {
    bool normals, tangents, bitangents, force;
    uint32_t sets, groups, mdlFvf, grFvf;
  } cases[] = {
      {true, false, false, false, 2, 1, 0x35, 0x305},
      {true, false, false, false, 2, 2, 0x37, 0x307},
      {true, false, false, true, 2, 1, 0x37, 0x307},
      {false, true, true, false, 0, 0, 0x3001, 0x31},
      {true, true, true, true, 8, 3, 0x3FF7, 0xFF37},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mdlFvf);
    uint32_t fvf = 0, stride = 0;
    MdlFvfCompose(c.normals, c.tangents, c.bitangents, c.force, c.sets, c.groups, &fvf, &stride);
    EXPECT_EQ(fvf, c.mdlFvf);
    EXPECT_EQ(MdlFvfFromStored(fvf), c.grFvf);
    EXPECT_EQ(stride, GrFvfGetVertexSize(c.grFvf));
  }
  // The low 0xF stays, bit 0x8 included, 0xFF0 moves to 0xFF00, and the two high bits become 0x30.
  EXPECT_EQ(MdlFvfFromStored(0x3FFF), 0xFF3Fu);
  EXPECT_EQ(MdlFvfFromStored(0x0012), 0x0102u);
}

TEST(MdlFvf, WriteVerticesInterleavesInGraphicsOrder) {
  // Position, group, normal, tangent, bitangent, two sets: the offsets the
  // graphics core gives, checked against its own converter.
  uint32_t fvf = 0, stride = 0;
  MdlFvfCompose(true, true, true, false, 2, 2, &fvf, &stride);
  uint32_t gr = MdlFvfFromStored(fvf);
  const uint32_t V = 5;
  std::vector<float> pos(3 * V), nrm(3 * V), tan(3 * V), bit(3 * V), t0(2 * V), t1(2 * V);
  for (uint32_t i = 0; i < 3 * V; ++i) {
    // Each stream counts from its own hundred, so a value read from the wrong stream cannot match.
    pos[i] = (float)i;
    nrm[i] = 100.0f + (float)i;
    tan[i] = 200.0f + (float)i;
    bit[i] = 300.0f + (float)i;
  }
  for (uint32_t i = 0; i < 2 * V; ++i) {
    t0[i] = 400.0f + (float)i;
    t1[i] = 500.0f + (float)i;
  }
  const float *sets[] = {t0.data(), t1.data()};
  uint32_t groups[] = {3, 10};
  std::vector<uint8_t> out(stride * V, 0xEE);
  MdlFvfWriteVertices(out.data(), gr, stride, V, pos.data(), nrm.data(), tan.data(), bit.data(),
                      sets, 2, groups);
  // Group sizes 3 and 10 clipped to 5 vertices: 0, 0, 0, 1, 1.
  const uint32_t wantGroup[V] = {0, 0, 0, 1, 1};
  // The offsets are spelled out as numbers: 12 bytes of position, 4 of group, three fields of 12
  // and two sets of 8 add up to 68.
  for (uint32_t k = 0; k < V; ++k) {
    const uint8_t *v = out.data() + k * stride;
    float f[3];
    uint32_t g;
    memcpy(f, v, 12);
    EXPECT_EQ(f[0], pos[3 * k]);
    memcpy(&g, v + 12, 4);
    EXPECT_EQ(g, wantGroup[k]);
    memcpy(f, v + 16, 12);
    EXPECT_EQ(f[2], nrm[3 * k + 2]);
    memcpy(f, v + 28, 12);
    EXPECT_EQ(f[0], tan[3 * k]);
    memcpy(f, v + 40, 12);
    EXPECT_EQ(f[1], bit[3 * k + 1]);
    memcpy(f, v + 52, 8);
    EXPECT_EQ(f[1], t0[2 * k + 1]);
    memcpy(f, v + 60, 8);
    EXPECT_EQ(f[0], t1[2 * k]);
  }
  EXPECT_EQ(stride, 68u);

  // Groups that cover fewer vertices leave the rest unwritten.
  uint32_t one[] = {2};
  std::fill(out.begin(), out.end(), 0xEE);
  MdlFvfWriteVertices(out.data(), gr, stride, V, pos.data(), nrm.data(), tan.data(), bit.data(),
                      sets, 1, one);
  // One group of size 2 covers vertices 0 and 1, so vertex 2 is the first whose group word at
  // offset 12 still holds the fill.
  EXPECT_EQ(out[2 * stride + 12], 0xEE);
  EXPECT_EQ(out[1 * stride + 12], 0);
}

TEST(MdlFvf, TexCoordsEqualWithin256th) {
  uint32_t gr = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
  uint32_t stride = GrFvfGetVertexSize(gr);
  struct Case {
    float u1, u2;
    uint32_t want;
  } cases[] = {{0.5f, 0.50390625f, 1}, {0.5f, 0.5040f, 0}, {-3.0f, -3.0f, 1}};
  // 0.50390625 is exactly 0.5 + 1/256 and still counts as equal, while 0.5040 differs by about
  // 0.004, just above the limit.
  for (const Case &c : cases) {
    for (int set = 0; set < 2; ++set) {
      SCOPED_TRACE(c.u2);
      float a[7] = {0, 0, 0, 0.25f, 0.25f, 0.75f, 0.75f}, b[7];
      memcpy(b, a, sizeof(a));
      // Changes only the second coordinate of one set, float 4 or 6, so the unequal case passes
      // only if both sets are compared.
      a[3 + 2 * set + 1] = c.u1;
      b[3 + 2 * set + 1] = c.u2;
      EXPECT_EQ(MdlFvfTexCoordsEqual(gr, stride, a, b), c.want);
    }
  }
}

TEST(MdlFvfDeathTest, Misuse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The format is checked before any vertex is read, so null pointers will do here.
  EXPECT_DEATH(MdlFvfTexCoordsEqual(GR_FVF_POSITION, 12, nullptr, nullptr), "GR_FVF_TEXCOORDS");
  float pos[3] = {};
  uint8_t out[12];
  // The position fills the 12-byte stride; the normal at offset 12 would end at 24 and trips the
  // stride check.
  EXPECT_DEATH(MdlFvfWriteVertices(out, GR_FVF_POSITION | GR_FVF_NORMAL, 12, 1, pos, pos, nullptr,
                                   nullptr, nullptr, 0, nullptr),
               "destOffset \\+ sourceSize <= destStride");
}

}  // namespace
