/*
 * Checks the builders by reading their results back through the device layer: vertices, indices
 * and decoded texels rather than the arguments passed in. Geometry is copied into plain vectors
 * and compared by position, winding and texture coordinates. Ownership is tested from outside, by
 * closing a model or material and seeing whether its geoset or texture goes with it. The fixture
 * keeps a log queue open around each test and closes the handles given to it at the end; tests
 * about lifetime close theirs themselves.
 */
#include "engine/gr/grbuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// Holds copies, so a test need not care how long the device layer's pointers stay valid.
struct Mesh {
  uint32_t fvf = 0;
  std::vector<GrBuildVertex> v;
  std::vector<uint16_t> idx;
};

Mesh MeshOf(CGrGeoset *geoset) {
  Mesh mesh;
  uint32_t id = IGrGeosetGetId(geoset), vertexCount, indexCount, usedCount;
  const void *vertices;
  const uint16_t *indices;
  DdiGeosetGetVertices(id, &vertexCount, &vertices, &mesh.fvf);
  DdiGeosetGetIndices(id, &indexCount, &indices, &usedCount);
  // The cast is right only for format 0x0105, whose 32 bytes match GrBuildVertex; the format is
  // returned along with the data so that a test can check it.
  const auto *v = (const GrBuildVertex *)vertices;
  mesh.v.assign(v, v + vertexCount);
  mesh.idx.assign(indices, indices + indexCount);
  return mesh;
}

// The builders make models of one submodel, so index 0 is the whole shape. The geoset is only
// borrowed: the model handle has to stay open while it is used.
CGrGeoset *ModelGeoset(HGrModel model) {
  return GrModelGetSubmodel(IGrModelFromHandle(model), 0)->geoset;
}

class GrBuild : public testing::Test {
protected:
  void SetUp() override { log = LogQueueOpen(0); }
  void TearDown() override {
    // Closes in reverse order of creation, so a model goes before the material it was built with.
    // Testing before the decrement lets the unsigned index stop at 0 and copes with an empty list.
    for (size_t i = handles.size(); i-- > 0;)
      HandleClose(handles[i]);
    // Comes last, so the queue is still open while the handles are being released.
    LogQueueClose(log);
  }
  // Returns the handle unchanged so that calls can be nested. Null is passed on but not stored, as
  // there is nothing to close.
  HHandle Keep(HHandle h) {
    if (h)
      handles.push_back(h);
    return h;
  }
  HGrMaterial Material() { return Keep(GrBuildSolidMaterialDefault(0xFF808080)); }

  std::vector<HHandle> handles;
  LogQueue *log = nullptr;
};
using GrBuildDeathTest = GrBuild;

TEST_F(GrBuild, ShapesHaveTheirCountsAndFaceTheirNormals) {
  const float lo[3] = {-1, -2, -3}, hi[3] = {4, 5, 6};
  const float rect[4] = {-2, -1, 3, 2};
  const float disc[3] = {1, 2, 3}, centre[2] = {1, 2}, zRange[2] = {-1, 2};
  // The counts follow from the segments: a disc of 7 has 7 + 1 vertices and 3 * 7 indices, a ring
  // of 5 has 4 * 5 + 6 = 26 and 12 * 5 = 60. Each shape is made by a function, so it is built
  // inside the loop, under the trace that names it.
  struct Case {
    const char *name;
    std::function<CGrGeoset *()> make;
    uint32_t vertices, indices;
  } cases[] = {
      {"box", [&] { return IGrGeosetFromHandle(Keep(GrBuildBoxGeoset(lo, hi))); }, 26, 48},
      {"quad", [&] { return IGrGeosetFromHandle(Keep(GrBuildQuadGeoset(rect, 2, 1))); }, 4, 6},
      {"quad model",
       [&] { return ModelGeoset(Keep(GrBuildQuadModel(rect, 2, 0, Material()))); }, 4, 6},
      {"disc model",
       [&] { return ModelGeoset(Keep(GrBuildDiscModel(disc, 2, 7, 1, Material()))); }, 8, 21},
      {"ring", [&] { return IGrGeosetFromHandle(Keep(GrBuildRingGeoset(centre, 2, zRange, 5))); },
       26, 60},
      {"ring model",
       [&] { return ModelGeoset(Keep(GrBuildRingModel(centre, 2, zRange, 3, Material()))); }, 18,
       36},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = MeshOf(c.make());
    EXPECT_EQ(mesh.fvf, 0x0105u);
    // These two stop the test on a mismatch, because the loop below indexes both arrays.
    ASSERT_EQ(mesh.v.size(), c.vertices);
    ASSERT_EQ(mesh.idx.size(), c.indices);
    // Every triangle turns (right-handed) towards the normals of its
    // corners, so culling and lighting agree with the geometry.
    for (size_t t = 0; t < mesh.idx.size(); t += 3) {
      const float *a = mesh.v[mesh.idx[t]].pos, *b = mesh.v[mesh.idx[t + 1]].pos,
                  *d = mesh.v[mesh.idx[t + 2]].pos;
      const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const float f[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      // The cross product of the two edges from the first corner. Its dot product with each normal
      // must be strictly positive, which also rejects triangles without area.
      const float n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2],
                          e[0] * f[1] - e[1] * f[0]};
      for (size_t k = 0; k < 3; ++k) {
        const float *vn = mesh.v[mesh.idx[t + k]].normal;
        EXPECT_GT(n[0] * vn[0] + n[1] * vn[1] + n[2] * vn[2], 0) << "triangle " << t / 3;
      }
    }
  }
}

TEST_F(GrBuild, TextureCoordinatesFollowTheMode) {
  const float rect[4] = {-2, -1, 3, 2};
  struct Case {
    uint32_t mode;
    float uv[4][2];
  } cases[] = {
      {1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
      {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
      {2, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    Mesh quad = MeshOf(IGrGeosetFromHandle(Keep(GrBuildQuadGeoset(rect, 0.5f, c.mode))));
    const float corners[4][2] = {{-2, -1}, {-2, 2}, {3, -1}, {3, 2}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(quad.v[i].pos[0], corners[i][0]);
      EXPECT_EQ(quad.v[i].pos[1], corners[i][1]);
      EXPECT_EQ(quad.v[i].pos[2], 0.5f);
      EXPECT_EQ(quad.v[i].uv[0], c.uv[i][0]);
      EXPECT_EQ(quad.v[i].uv[1], c.uv[i][1]);
    }
  }
  // The disc's rim in texture space: a quarter turn of four segments puts
  // rim point 1 at the top of the texture (v falls as y grows).
  const float centre[3] = {0, 0, 0};
  // With four segments the rim points are a quarter turn apart, so vertex 2, after the centre and
  // the point at angle 0, lies at (0, 3) with coordinates (0.5, 0). The sine and cosine are not
  // exact there, hence the tolerances.
  Mesh disc = MeshOf(ModelGeoset(Keep(GrBuildDiscModel(centre, 3, 4, 1, Material()))));
  EXPECT_EQ(disc.v[0].uv[0], 0.5f);
  EXPECT_NEAR(disc.v[2].pos[1], 3, 1e-5);
  EXPECT_NEAR(disc.v[2].uv[0], 0.5f, 1e-6);
  EXPECT_NEAR(disc.v[2].uv[1], 0, 1e-6);
}

// zRange runs downwards here, from 3 to 1, so this also covers the absolute height: the cap at z1
// keeps the upper v of 0.75 although it lies lower.
TEST_F(GrBuild, RingSeamClosesAndRimsSitAtTheSphereLatitude) {
  // radius 1 and height 2: atan2(1, 1) / pi = 0.25 either side of 0.5.
  const float centre[2] = {5, 6}, zRange[2] = {3, 1};
  const uint32_t n = 6;
  Mesh ring = MeshOf(IGrGeosetFromHandle(Keep(GrBuildRingGeoset(centre, 1, zRange, n))));
  EXPECT_EQ(ring.v[0].pos[2], 1.0f);  // top centre at z1
  EXPECT_EQ(ring.v[0].uv[1], 1.0f);
  EXPECT_EQ(ring.v[n + 2].uv[1], 0.0f);
  for (uint32_t i = 0; i <= n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(ring.v[1 + i].uv[1], 0.75f, 1e-6);
    EXPECT_NEAR(ring.v[n + 3 + i].uv[1], 0.25f, 1e-6);
    EXPECT_FLOAT_EQ(ring.v[1 + i].uv[0], (float)i / n);
  }
  // The first vertex of each rim run: the two caps, then the z1 and z0 halves of the side. Side
  // vertices alternate, so their last point is 2n further on instead of n; with n = 6 the pairs
  // are 1 and 7, 9 and 15, 16 and 28, 17 and 29.
  for (uint32_t first : {1u, n + 3, 2 * n + 4, 2 * n + 5}) {
    uint32_t last = first == 2 * n + 4 || first == 2 * n + 5 ? first + 2 * n : first + n;
    // Exact equality is meant: a last point computed from a full turn would differ by rounding and
    // leave a crack.
    EXPECT_EQ(ring.v[first].pos[0], ring.v[last].pos[0]) << first;
    EXPECT_EQ(ring.v[first].pos[1], ring.v[last].pos[1]) << first;
  }
}

// Equal corners are the limit the asserts allow, and nothing may be merged or dropped because the
// triangles have no area.
TEST_F(GrBuild, FlatBoxKeepsItsVertices) {
  const float p[3] = {2, 2, 2};
  Mesh box = MeshOf(IGrGeosetFromHandle(Keep(GrBuildBoxGeoset(p, p))));
  ASSERT_EQ(box.v.size(), 26u);
  for (const GrBuildVertex &v : box.v)
    EXPECT_TRUE(v.pos[0] == 2 && v.pos[1] == 2 && v.pos[2] == 2);
}

TEST_F(GrBuild, SolidBlocks) {
  struct Case {
    uint32_t color, format;
    // An empty list compares nothing, so the opaque case checks only the format and leaves the
    // encoded bytes to the read-back test.
    std::vector<uint8_t> head;  // the block's first bytes
  } cases[] = {
      {0x80FF0000, GR_FORMAT_DXT5, {0x80, 0x80, 0, 0, 0, 0, 0, 0}},
      {0x00123456, GR_FORMAT_DXT1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0xFF00FF00, GR_FORMAT_DXT1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.color);
    uint32_t format;
    uint8_t block[16];
    GrBuildSolidBlock(c.color, &format, block);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(std::vector<uint8_t>(block, block + c.head.size()), c.head);
  }
}

TEST_F(GrBuild, SolidTexturesReadBackAsTheirColour) {
  // Colours that 565 end points hold exactly.
  for (uint32_t color : {0xFFFF0000u, 0xFF00FF00u, 0x80FF0000u, 0x00000000u}) {
    SCOPED_TRACE(color);
    HGrTexture t = Keep(GrBuildSolidTexture(color));
    HGrTextureCube cube = Keep(GrBuildSolidTextureCube(color, 0));
    // The texture and the cube go through the same checks; only the copy call differs, and the
    // cube is sampled at its last face, 5.
    for (HHandle h : {t, cube}) {
      uint32_t id = (uint32_t)GrTextureGetId(GrTextureFromHandle(h));
      uint32_t dims[2], levels, flags;
      DdiTextureDescribe(id, dims, &levels, &flags);
      EXPECT_EQ(dims[0], 4u);
      EXPECT_EQ(dims[1], 4u);
      EXPECT_EQ(levels, 3u);
      for (uint32_t level = 0; level < 3; ++level) {
        // Room for the largest level, 4 x 4. The row pitch stays at 16 bytes for the smaller
        // levels too, so their first row still begins at pixel 0.
        uint32_t pixels[16] = {};
        if (h == t)
          DdiTextureBlt(id, pixels, GR_FORMAT_ARGB8888, 16, level);
        else
          DdiTextureCubeBlt(id, 5, pixels, GR_FORMAT_ARGB8888, 16, level);
        // Sides 4, 2 and 1. Only the first row of each level is compared.
        uint32_t side = 4 >> level;
        // The image library keeps a colour under a transparent texel: only
        // its alpha counts.
        uint32_t mask = color >> 24 ? 0xFFFFFFFF : 0xFF000000;
        for (uint32_t i = 0; i < side; ++i)
          EXPECT_EQ(pixels[i] & mask, color) << "level " << level << " texel " << i;
      }
    }
  }
}

TEST_F(GrBuild, SolidMaterialsBlendOnlyWhenTranslucentAndOwnTheirTexture) {
  // Equal layer descriptions share one shader: a material made by hand with
  // the expected operation must share the built one's.
  HGrTexture t = Keep(GrBuildSolidTexture(0xFFFFFFFF));
  for (auto [color, op] : {std::pair{0xFF102030u, 0u}, std::pair{0x7F102030u, 7u}}) {
    SCOPED_TRACE(color);
    // Taken after the shared white texture exists, so the difference below counts only what the
    // builder makes.
    uint32_t textures = GrTextureGetCount();
    HGrMaterial built = GrBuildSolidMaterialDefault(color);
    // Uses the white texture, not one of the same colour: the shader depends on the layer's
    // operation, not on which texture it shows.
    HGrMaterial expected = Keep(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(IGrMaterialFromHandle(built)->m_shader, IGrMaterialFromHandle(expected)->m_shader);
    EXPECT_EQ(GrTextureGetCount(), textures + 1);
    // Not given to Keep, since this close has to be the one that frees the material. Had the
    // builder left its texture handle open, the count would stay one higher.
    HandleClose(built);
    EXPECT_EQ(GrTextureGetCount(), textures) << "the texture outlived its material";
  }
}

TEST_F(GrBuild, ModelsHoldTheOnlyReferenceToTheirGeometry) {
  const float rect[4] = {0, 0, 1, 1}, p[3] = {0, 0, 0}, c[2] = {0, 0}, z[2] = {0, 1};
  HGrMaterial m = Material();
  // The whole list is built before the first pass, and each model is closed within its own pass.
  for (HGrModel model : {GrBuildQuadModel(rect, 0, 1, m), GrBuildDiscModel(p, 1, 5, 1, m),
                         GrBuildRingModel(c, 1, z, 4, m)}) {
    ASSERT_TRUE(model);
    // The id is read while the model is open, because the geoset pointer cannot be used once the
    // model has been closed.
    uint32_t id = IGrGeosetGetId(ModelGeoset(model));
    EXPECT_TRUE(GrIdIsValid(DDI_ID_GEOSET, id));
    HandleClose(model);
    EXPECT_FALSE(GrIdIsValid(DDI_ID_GEOSET, id)) << "a geoset handle was left open";
  }
}

// The patterns are the assert texts, so rewording an assert breaks this test. The last case uses 8
// segments to get past the segment check and reach the one on the material.
TEST_F(GrBuildDeathTest, BadArgumentsAssert) {
  const float lo[3] = {0, 0, 0}, flat[3] = {1, 1, -1}, c[2] = {0, 0}, z[2] = {0, 1};
  EXPECT_DEATH(GrBuildBoxGeoset(lo, flat), "maxPoint.z >= minPoint.z");
  EXPECT_DEATH(GrBuildRingGeoset(c, 1, z, 2), "rings >= 3");
  EXPECT_DEATH(GrBuildDiscModel(lo, 1, 2, 1, Material()), "rings >= 3");
  EXPECT_DEATH(GrBuildDiscModel(lo, 1, 8, 1, nullptr), "materialPtr");
}

}  // namespace
