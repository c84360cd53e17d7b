// The model debug displays: part-count colours, mip-level colouring of
// block-compressed textures (read back and checked with Python's struct),
// and the effect models built from the skeleton and geometry.
#include "engine/model/mdldebug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/mdlmat.h"
#include "testing/files.h"
#include "testing/python.h"

namespace {

// A geometry of `parts` geosets over one file material of one stage that
// reads texture path 0, "t0.dds" beside the model file.
struct Geometry {
  explicit Geometry(const std::u16string &name, uint32_t geosets = 1) : g(name.c_str()) {
    g.desc.textureNames = {1, names};
    mtls[0] = {0, 0, 1, 0, 0, 0, 0};
    for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
      g.desc.m_layeredMtls.stages.arrays[a] = &words[a];
    words[MODEL_STAGE_ADDRESS] = 6;
    g.desc.m_layeredMtls.mtlCount = 1;
    g.desc.m_layeredMtls.mtls = mtls;
    g.desc.m_layeredMtls.stages.count = 1;
    infos.resize(geosets);
    g.desc.geosetCount = geosets;
    g.desc.geosets = infos.data();
  }
  ~Geometry() { ModelMaterialsGeometryReset(&g); }

  ModelGeometry g;
  const char16_t *names[1] = {u"t0.dds"};
  ModelFileMaterial mtls[1];
  uint32_t words[MODEL_STAGE_ARRAYS] = {};
  std::vector<ModelGeosetInfo> infos;
};

// A loaded model over the geometry with one submodel per geoset.
struct Model {
  explicit Model(Geometry *geo) {
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t idx[3] = {0, 1, 2};
    geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
    uint32_t n = geo->g.desc.geosetCount;
    std::vector<HHandle> geosets(n, geoset);
    std::vector<HGrMaterial> materials(n, ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR));
    m.m_geom = &geo->g;
    m.flags = MODEL_FLAG_LOADED;
    m.m_grModel = GrModelCreate(n, geosets.data(), materials.data(), nullptr, nullptr);
  }
  ~Model() {
    for (ModelMaterialSet *&s : m.materialSets) {
      if (s)
        ModelMaterialSetRelease(m.m_geom, s);
      s = nullptr;
    }
    m.m_geom = nullptr;
    HandleCloseSafe(m.m_grModel);
    HandleCloseSafe(m.m_grEffectModel);
    m.m_grModel = m.m_grEffectModel = nullptr;
    HandleClose(geoset);
  }
  GrSubmodel *Submodel(uint32_t i) { return GrModelGetSubmodel(IGrModelFromHandle(m.m_grModel), i); }

  CModel m;
  HGrGeoset geoset;
};

std::vector<std::string> Logged(LogQueue *log) {
  std::vector<std::string> lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    char utf8[LOG_MAX_CHARS * 3];
    UtfToUtf8(utf8, text, sizeof utf8);
    lines.push_back(std::to_string(severity) + ":" + utf8);
  }
  return lines;
}

class ModelDebugTest : public testing::Test {
protected:
  void SetUp() override {
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    log = LogQueueOpen(0);
  }
  void TearDown() override {
    ModelMaterialsShutdown();
    LogQueueClose(log);
    HandleClose(device);
  }
  // A DXT1 image of the size with `levels` levels whose blocks have end
  // points (first, second), written as a DDS file.
  void WriteDds(const char *name, uint32_t w, uint32_t h, uint32_t levels, uint16_t first,
                uint16_t second) {
    void **bits = GrImageAlloc(GR_FORMAT_DXT1, Coord2u(w, h), levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level) {
      uint32_t blocks = ((w >> level) + 3) / 4 * (((h >> level) + 3) / 4);
      auto *p = static_cast<uint8_t *>(bits[level]);
      for (uint32_t b = 0; b < blocks; ++b, p += 8) {
        BytePutLe16(p, first);
        BytePutLe16(p + 2, second);
        BytePutLe32(p + 4, 0xE4E4E4E4);
      }
    }
    TArray<uint8_t> data;
    ASSERT_TRUE(GrImageEncode(&data, u"x.dds", bits, nullptr, GR_FORMAT_DXT1, Coord2u(w, h),
                              levels));
    GrImageFree(bits);
    FILE *f = fopen(scratch.Native(name).c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(data.Ptr(), 1, data.Count(), f);
    fclose(f);
  }
  // Level `level` of a DXT1 texture as the back end would upload it.
  static std::vector<uint8_t> Level(GrTextureObject *texture, uint32_t level, uint32_t w,
                                    uint32_t h) {
    uint32_t pitch = ((w >> level) + 3) / 4 * 8;
    std::vector<uint8_t> out((size_t)pitch * (((h >> level) + 3) / 4));
    DdiTextureBlt((uint32_t)GrTextureGetId(texture), out.data(), GR_FORMAT_DXT1, pitch, level);
    return out;
  }

  GrRecorder rec;
  HGrDevice device = nullptr;
  LogQueue *log = nullptr;
  ScratchFolder scratch;
};

TEST(ModelDebug, PartCountColoursRunFromWhiteOverGreenAndYellowToRed) {
  struct Case {
    uint32_t parts, argb;
  } cases[] = {
      {0, 0xFFFFFFFF}, {3, 0xFF66FF66}, {5, 0xFF00FF00}, {6, 0xFF33FF00}, {10, 0xFFFFFF00},
      {11, 0xFFFFCC00}, {15, 0xFFFF0000}, {40, 0xFFFF0000},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MdlDebugPartColor(c.parts), c.argb) << c.parts;
}

// Mode 2 puts the overlay material on every geoset and colours it by the
// geometry's part count; mode 0 brings the normal set back.
TEST_F(ModelDebugTest, PartCountModeColoursTheGeosets) {
  struct Case {
    uint32_t geosets, lightning, streaks, argb;
  } cases[] = {{5, 0, 0, 0xFF00FF00}, {3, 12, 0, 0xFFFF0000}, {2, 0, 30, 0xFFFF0000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.geosets + c.lightning + c.streaks);
    Geometry geo(scratch.Path("m.mdl"), c.geosets);
    geo.g.desc.lightningCount = c.lightning;
    geo.g.desc.streakCount = c.streaks;
    Model model(&geo);
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_PART_COUNT), 1u);
    EXPECT_EQ(model.m.materialMode, 2u);
    EXPECT_TRUE(model.m.flags & MODEL_FLAG_MATERIAL_MODE_2);
    CGrMaterial *overlay = IGrMaterialFromHandle(ModelBuiltinMaterial(8));
    for (uint32_t i = 0; i < c.geosets; ++i) {
      EXPECT_EQ(model.Submodel(i)->color, c.argb) << i;
      EXPECT_EQ(model.Submodel(i)->material, overlay) << i;
    }
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_NORMAL), 1u);
    EXPECT_NE(model.Submodel(0)->material, overlay);
    EXPECT_EQ(ModelMaterialModeApply(&model.m, 3), 0u);
  }
}

// Mode 1: each level below the first shows its colour in every block's end
// points, in the order that keeps the block's mode; level 0 and levels of
// fewer than 16 texels are kept. A file without levels gets them made.
TEST_F(ModelDebugTest, MipModeRecoloursEachLevelOfABlockTexture) {
  if (!PythonAvailable())
    GTEST_SKIP() << "no Python";
  struct Case {
    const char *name;
    uint32_t fileLevels;
    uint16_t first, second;
    std::vector<uint32_t> want;  // end points of levels 0, 1, 2 and 8
  } cases[] = {
      {"four-colour blocks", 9, 0x1234, 0x0010,
       {0x1234, 0x0010, 0xF800, 0xF000, 0x07E0, 0x07D0, 0x1234, 0x0010}},
      {"three-colour blocks", 9, 0x0010, 0x1234,
       {0x0010, 0x1234, 0xF000, 0xF800, 0x07D0, 0x07E0, 0x0010, 0x1234}},
      // Made levels start as zeros, a three-colour block.
      {"one level in the file", 1, 0x1234, 0x0010,
       {0x1234, 0x0010, 0xF000, 0xF800, 0x07D0, 0x07E0, 0x0000, 0x0000}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteDds("t0.dds", 256, 256, c.fileLevels, c.first, c.second);
    Geometry geo(scratch.Path("m.mdl"));
    Model model(&geo);
    ASSERT_EQ(ModelMaterialModeApply(&model.m, MODEL_MATERIAL_MODE_MIP_LEVELS), 1u);
    CGrMaterial *material = model.Submodel(0)->material;
    GrTextureObject *texture = material->m_collage->m_texture[0];
    Coord2u dims;
    uint32_t levels = 0, flags = 0;
    texture->m_data->GetDesc(&dims, &levels, &flags);
    EXPECT_EQ(levels, 9u);
    std::string file = scratch.Native("levels.bin");
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    for (uint32_t level : {0u, 1u, 2u, 8u}) {
      std::vector<uint8_t> bytes = Level(texture, level, 256, 256);
      uint32_t size = (uint32_t)bytes.size();
      fwrite(&size, 4, 1, f);
      fwrite(bytes.data(), 1, bytes.size(), f);
    }
    fclose(f);
    // Every block of a level must carry the same pair; print the pairs.
    std::vector<std::string> lines = PythonRun(
        "import struct\n"
        "data = open('" + file + "', 'rb').read()\n"
        "at = 0\n"
        "out = []\n"
        "while at < len(data):\n"
        "    (size,) = struct.unpack_from('<I', data, at); at += 4\n"
        "    pairs = {struct.unpack_from('<HH', data, at + b) for b in range(0, size, 8)}\n"
        "    at += size\n"
        "    out += ['%d' % len(pairs)] + ['%d %d' % p for p in sorted(pairs)]\n"
        "print(' '.join(out))\n");
    ASSERT_EQ(lines.size(), 1u);
    char want[256];
    snprintf(want, sizeof want, "1 %u %u 1 %u %u 1 %u %u 1 %u %u", c.want[0], c.want[1],
             c.want[2], c.want[3], c.want[4], c.want[5], c.want[6], c.want[7]);
    EXPECT_EQ(lines[0], want);
  }
}

TEST_F(ModelDebugTest, TexturesThatCannotShowLevelsAreWhite) {
  WriteDds("odd.dds", 12, 8, 1, 1, 0);
  WriteDds("good.dds", 16, 16, 1, 1, 0);
  FILE *f = fopen(scratch.Native("bad.dds").c_str(), "wb");
  ASSERT_TRUE(f);
  fputs("not an image", f);
  fclose(f);
  std::u16string model = scratch.Path("m.mdl");
  GrTextureObject *white = GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE));
  Logged(log);
  for (const char16_t *path : {u"missing.dds", u"bad.dds", u"..\\outside.dds", u"odd.dds"}) {
    HGrTexture t = MdlTex(model.c_str(), path);
    EXPECT_EQ(GrTextureFromHandle(t), white);
    HandleClose(t);
  }
  std::vector<std::string> lines = Logged(log);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "2:MdlTex: can't load texture 'missing.dds'",
                       "2:MdlTex: can't load texture 'bad.dds'",
                       "2:MdlTex: can't load texture '..\\outside.dds'",
                       "2:MdlTex: Invalid texture dimensions for 'odd.dds'"}));
  HGrTexture t = MdlTex(model.c_str(), u"good.dds");
  EXPECT_NE(GrTextureFromHandle(t), white);
  HandleClose(t);
}

TEST_F(ModelDebugTest, CylinderAndLightMarkersAreEffectModels) {
  Geometry geo(scratch.Path("m.mdl"));
  Model model(&geo);
  ModelSkeleton skeleton(u"s.mdl");
  skeleton.desc.cylinders[1] = {50.0f, 120.0f, 10.0f};
  model.m.m_skel = &skeleton;
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_CYLINDER_1);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  EXPECT_TRUE(model.m.flags & MODEL_FLAG_CHANGED);
  CGrModel *ring = IGrModelFromHandle(model.m.m_grEffectModel);
  EXPECT_EQ(GrModelGetDebugId(ring), 0xD0000000u);
  // A light marker only for a geometry with lights.
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_LIGHT);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  geo.g.desc.lightCount = 1;
  ModelEffectModelRebuild(&model.m);
  EXPECT_NE(model.m.m_grEffectModel, nullptr);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  EXPECT_EQ(model.m.m_grEffectModel, nullptr);
  EXPECT_EQ(model.m.effectModelType, 0u);
  model.m.m_skel = nullptr;
  EXPECT_DEATH(
      {
        model.m.m_grEffectModel = model.m.m_grModel;
        ModelEffectModelBuild(&model.m, MODEL_EFFECT_MODEL_CYLINDER_0);
      },
      "!m_grEffectModel");
}

// Normals become lines of 4 units (one per direction the format has), each
// a degenerate triangle in the vertex's group; bone groups colour a copy
// by the group's first bone. Both keep the model's other parts.
TEST_F(ModelDebugTest, NormalAndGroupDisplaysReplaceTheGeosets) {
  Geometry geo(scratch.Path("m.mdl"));
  const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT;
  struct Vertex {
    float p[3];
    uint32_t group;
    float n[3], t[3];
  } vertices[3] = {{{0, 0, 0}, 0, {0, 0, -1}, {1, 0, 0}},
                   {{10, 0, 0}, 1, {0, 1, 0}, {0, 0, 1}},
                   {{0, 10, 0}, 1, {1, 0, 0}, {0, 1, 0}}};
  static_assert(sizeof(Vertex) == 40);
  const uint16_t indices[3] = {0, 1, 2};
  const uint32_t transforms[2] = {1, 1}, bones[2] = {5, 2};
  ModelGeosetInfo &g = geo.infos[0];
  g.grFvf = fvf;
  g.vertexCount = 3;
  g.vertices = (const uint8_t *)vertices;
  g.indexCount[0] = 3;
  g.indices[0] = indices;
  g.groupCount = 2;
  g.groups = transforms;
  g.yCount = 2;
  g.groupTransforms = bones;
  Model model(&geo);

  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NORMALS);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  EXPECT_TRUE(model.m.flags & MODEL_FLAG_EFFECT_MODEL);
  GrSubmodel *lines = GrModelGetSubmodel(IGrModelFromHandle(model.m.m_grEffectModel), 0);
  EXPECT_EQ(lines->material, IGrMaterialFromHandle(ModelBuiltinMaterial(3)));
  uint32_t count = 0, outFvf = 0, indexCount = 0, used = 0;
  const void *data = nullptr;
  const uint16_t *outIndices = nullptr;
  DdiGeosetGetVertices((uint32_t)lines->geosetId, &count, &data, &outFvf);
  DdiGeosetGetIndices((uint32_t)lines->geosetId, &indexCount, &outIndices, &used);
  ASSERT_EQ(count, 12u);
  ASSERT_EQ(indexCount, 18u);
  EXPECT_EQ(outFvf, (uint32_t)(GR_FVF_POSITION | GR_FVF_GROUP));
  const float *f = static_cast<const float *>(data);
  // Vertex 1's normal line: from (10, 0, 0) to (10, 4, 0) in group 1.
  EXPECT_EQ(std::vector<float>(f + 16, f + 19), (std::vector<float>{10, 0, 0}));
  EXPECT_EQ(std::vector<float>(f + 20, f + 23), (std::vector<float>{10, 4, 0}));
  EXPECT_EQ(ByteGetLe32((const uint8_t *)(f + 23)), 1u);
  EXPECT_EQ(std::vector<uint16_t>(outIndices, outIndices + 6),
            (std::vector<uint16_t>{0, 1, 1, 2, 3, 3}));

  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_BONE_GROUPS);
  ASSERT_NE(model.m.m_grEffectModel, nullptr);
  GrSubmodel *groups = GrModelGetSubmodel(IGrModelFromHandle(model.m.m_grEffectModel), 0);
  EXPECT_EQ(groups->material, IGrMaterialFromHandle(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  DdiGeosetGetVertices((uint32_t)groups->geosetId, &count, &data, &outFvf);
  ASSERT_EQ(count, 3u);
  ASSERT_EQ(outFvf, 11u);
  const uint8_t *b = static_cast<const uint8_t *>(data);
  // Bone 5 of group 0: white; bone 2 of group 1: red.
  EXPECT_EQ(ByteGetLe32(b + 16), 0xFFFFFFFFu);
  EXPECT_EQ(ByteGetLe32(b + 20 + 16), 0xFFFF0000u);
  EXPECT_EQ(ByteGetLe32(b + 40 + 16), 0xFFFF0000u);
  ModelEffectModelSet(&model.m, MODEL_EFFECT_MODEL_NONE);
  EXPECT_FALSE(model.m.flags & MODEL_FLAG_EFFECT_MODEL);
}

}  // namespace
