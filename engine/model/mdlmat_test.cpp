#include "engine/model/mdlmat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/model/qmet/qmet.h"
#include "testing/files.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

typedef std::vector<std::string> Lines;

// One stage of a file material, in the engine's codes.
struct Stage {
  uint32_t op = 0, flags = 0, path = 0, source = 6;
  int32_t coord = 0;
};

// A geometry with file materials (each a list of stages) and textures
// named t0, t1, ...
class Geometry {
public:
  Geometry(const std::vector<std::vector<Stage>> &materials, uint32_t textures,
           const char16_t *name = u"\x0100\x0120")
      : g(name) {
    for (uint32_t i = 0; i < textures; ++i)
      names.push_back(u"t" + std::u16string(1, (char16_t)(u'0' + i)) + u".dds");
    for (const std::u16string &n : names)
      namePtrs.push_back(n.c_str());
    g.desc.textureNames = {(uint32_t)namePtrs.size(), namePtrs.data()};
    for (const auto &m : materials) {
      mtls.push_back({0, 0, (uint32_t)m.size(), 0, 0, 0, 0});
      for (const Stage &s : m) {
        words[MODEL_STAGE_ADDRESS].push_back(s.source);
        words[MODEL_STAGE_FLAGS].push_back(s.flags);
        words[MODEL_STAGE_TEXCOORD].push_back((uint32_t)s.coord);
        words[MODEL_STAGE_HASH].push_back(0);
        words[MODEL_STAGE_SLOT].push_back(0);
        words[MODEL_STAGE_OP].push_back(s.op);
        words[MODEL_STAGE_TEXTURE].push_back(s.path);
      }
    }
    ModelLayeredMaterials &l = g.desc.m_layeredMtls;
    l.mtlCount = (uint32_t)mtls.size();
    l.mtls = mtls.data();
    l.stages.count = (uint32_t)words[0].size();
    for (uint32_t a = 0; a < MODEL_STAGE_ARRAYS; ++a)
      l.stages.arrays[a] = words[a].data();
  }
  ~Geometry() {
    // The materials unit lets the geometry's textures go with it.
    ModelMaterialsGeometryReset(&g);
  }

  ModelGeometry g;
  std::vector<std::u16string> names;
  std::vector<const char16_t *> namePtrs;
  std::vector<ModelFileMaterial> mtls;
  std::vector<uint32_t> words[MODEL_STAGE_ARRAYS];
};

Lines Logged(LogQueue *log, unsigned wanted) {
  Lines lines;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(log, &severity)) {
    if (severity != wanted)
      continue;
    char utf8[LOG_MAX_CHARS * 3];
    UtfToUtf8(utf8, text, sizeof utf8);
    lines.push_back(utf8);
  }
  return lines;
}

class ModelMaterialTest : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    log = LogQueueOpen(0);
    ModelMaterialsPurgeAll();
  }
  void TearDown() override {
    ModelMaterialsShutdown();
    LogQueueClose(log);
    HandleClose(device);
    fake.Restore();
  }
  void Caps(uint32_t caps) {
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_DEVICE_CAPS, caps);
  }
  // The set of key for the geometry, with its textures prepared.
  ModelMaterialSet *Acquire(Geometry &geo, uint32_t key, uint32_t *modelFlags = nullptr,
                            HGrTexture *blits = nullptr) {
    HGrTexture none[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t scratch = 0;
    if (!modelFlags)
      modelFlags = &scratch;
    if (!blits)
      blits = none;
    ModelPrepareTextures(&geo.g, 0, blits, *modelFlags);
    ModelMaterialSet *set = nullptr;
    ModelMaterialSetAcquire(&geo.g, key, blits, 3, &set, modelFlags);
    return set;
  }
  static CGrMaterial *M(HGrMaterial h) { return IGrMaterialFromHandle(h); }
  // The stage records of pass `pass` without its pass-end record.
  static std::vector<std::vector<uint32_t>> Pass(HGrMaterial m, uint32_t pass) {
    CGrShader *s = M(m)->m_shader;
    uint32_t counts[4] = {16, 16, 16, 16}, flags = 0, last = 0;
    std::vector<uint32_t> words(16 * DDI_STAGE_WORDS);
    GrCoreCallbacks()->shaderGetPass((uint32_t)s->m_id, pass, counts, words.data(), &flags,
                                     &last);
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = 0; i + 1 < counts[pass]; ++i)
      out.push_back({words[i * DDI_STAGE_WORDS + DDI_STAGE_ARGS],
                     words[i * DDI_STAGE_WORDS + DDI_STAGE_COLOR_OP],
                     words[i * DDI_STAGE_WORDS + DDI_STAGE_ALPHA_OP]});
    return out;
  }

  GrRecorder rec;
  FakeFiles fake;
  HGrDevice device = nullptr;
  LogQueue *log = nullptr;
};

TEST_F(ModelMaterialTest, EqualCombinationsShareOneSetUntilItHasBeenIdleTenSeconds) {
  Geometry geo({{{0, 0, 0}}}, 1);
  ModelMaterialSet *a = Acquire(geo, 0), *b = Acquire(geo, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2u);
  // Another key, other blit textures or other flags make another set.
  uint32_t flags = MODEL_FLAG_SIMPLE;
  ModelMaterialSet *c = Acquire(geo, 0, &flags);
  EXPECT_NE(c, a);
  EXPECT_EQ(c->flagsKey & GR_MATERIAL_READY_WITH_TEXTURES, 0u);
  EXPECT_EQ(a->flagsKey & GR_MATERIAL_READY_WITH_TEXTURES, GR_MATERIAL_READY_WITH_TEXTURES);
  ModelMaterialSetRelease(&geo.g, c);

  ModelMaterialSetRelease(&geo.g, a);
  ModelMaterialSetRelease(&geo.g, b);
  EXPECT_EQ(ModelMaterialsIdleCount(), 2u);
  ModelMaterialsPurge(999999);
  EXPECT_EQ(ModelMaterialsIdleCount(), 2u);
  // Asked for again within the time, the idle set comes back.
  ModelMaterialSet *again = Acquire(geo, 0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->refCount, 1u);
  EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
  ModelMaterialSetRelease(&geo.g, again);
  ModelMaterialsPurge(999999);
  EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
  ModelMaterialsPurge(1);
  EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
  EXPECT_EQ(geo.g.m_materialSets, nullptr);

  // A step that would take the clock below 0 empties the idle list.
  ModelMaterialSetRelease(&geo.g, Acquire(geo, 0));
  EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
  ModelMaterialsPurge(INT32_MIN);
  EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
}

TEST_F(ModelMaterialTest, TwoStageShaderMaterialsFollowTheDeviceCapabilities) {
  Geometry geo({{{0, 0x22, 0}, {5, 0x22, 1}}}, 2);
  geo.mtls[0].pixelShaderId = 1;
  geo.mtls[0].kind = 2;
  for (uint32_t caps : {0x8200u, 0x8000u, 0x200u, 0u}) {
    SCOPED_TRACE(caps);
    Caps(caps);
    ModelMaterialSet *set = Acquire(geo, 0);
    ASSERT_EQ(set->mtlCount, 1u);
    CGrMaterial *m = M(set->mtls[0]);
    if (caps == 0x8200) {
      EXPECT_TRUE(m->m_shader->m_flags & GR_SHADER_PROGRAMMED);
      EXPECT_EQ(m->m_flags & 0x1800000u, 0x1800000u);
    } else if (caps == 0x8000) {
      // Our built-in opaque material binary.
      ASSERT_TRUE(m->m_shader->IsBinary());
      ModelBuiltinBlob blob = MdlBuiltinBlob(MDL_BLOB_OPAQUE);
      const CGrShaderSource *source = static_cast<CGrShaderBinary *>(m->m_shader)->m_source;
      EXPECT_EQ(source->m_data, std::vector<uint8_t>(blob.data, blob.data + blob.bytes));
    } else {
      // One pass of the second stage.
      EXPECT_EQ(Pass(set->mtls[0], 0), (std::vector<std::vector<uint32_t>>{{0x603, 14, 14}}));
    }
    ModelMaterialSetRelease(&geo.g, set);
    ModelMaterialsPurgeAll();
  }
}

TEST_F(ModelMaterialTest, PassesThatSkipACoordinateSetGiveTheLayeredMaterial) {
  // The passes leave out stage 0 and with it coordinate set 0: set 1 alone
  // makes no material, and the two stages are layered instead.
  Caps(0);
  Geometry geo({{{0, 0x22, 0, 6, 0}, {5, 0x22, 1, 6, 1}}}, 2);
  geo.mtls[0].pixelShaderId = 1;
  ModelMaterialSet *set = Acquire(geo, 0);
  ASSERT_EQ(set->mtlCount, 1u);
  CGrMaterial *m = M(set->mtls[0]);
  EXPECT_NE(m, M(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  EXPECT_EQ(m->m_shader->m_texArrayRange, 2u);
  ModelMaterialSetRelease(&geo.g, set);
}

TEST_F(ModelMaterialTest, PassMaterialsOfThreeAndFourStages) {
  Caps(0);
  // Stage 2 operation 3 blends as 4; operation 7 reads alpha op 21.
  Geometry geo({{{0, 0}, {5, 0x2, 1}, {3, 0, 2}}, {{0, 0}, {5, 0, 1}, {7, 0, 2}, {0, 0, 3}}}, 4);
  for (auto &m : geo.mtls)
    m.pixelShaderId = 2;
  ModelMaterialSet *set = Acquire(geo, 0);
  typedef std::vector<std::vector<uint32_t>> Records;
  EXPECT_EQ(Pass(set->mtls[0], 0), (Records{{0xC03, 13, 14}}));
  EXPECT_EQ(Pass(set->mtls[0], 1), (Records{{3, 0, 16}, {2, 16, 14}}));
  EXPECT_EQ(Pass(set->mtls[1], 0), (Records{{0xC03, 13, 14}}));
  EXPECT_EQ(Pass(set->mtls[1], 1), (Records{{3, 0, 21}, {2, 16, 14}}));
  EXPECT_EQ(Pass(set->mtls[1], 2), (Records{{3, 0, 16}, {2, 16, 14}}));
  ModelMaterialSetRelease(&geo.g, set);
  // Doubled lighting takes operation 14 for the first pass.
  ModelSetMaterialVariant(1);
  set = Acquire(geo, 0);
  EXPECT_EQ(Pass(set->mtls[0], 0), (Records{{0xC03, 14, 14}}));
  ModelMaterialSetRelease(&geo.g, set);
  ModelSetMaterialVariant(0);
}

TEST_F(ModelMaterialTest, MissingTexturesAndTheMaterialVariant) {
  Geometry geo({{{0, 0, 127}}, {{0, 0, 0}}}, 1);
  ModelMaterialSet *set = Acquire(geo, 0);
  // Path 127 of a geometry with one path draws with the substitute.
  EXPECT_EQ(M(set->mtls[0])->m_collage->m_texture[0],
            GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING)));
  EXPECT_EQ(M(set->mtls[1])->m_collage->m_texture[0], GrTextureFromHandle(geo.g.m_baseTexs[0]));
  ModelMaterialSetRelease(&geo.g, set);
  ModelSetMaterialVariant(0);
  EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
  ModelSetMaterialVariant(1);
  EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
  EXPECT_EQ(ModelGetMaterialVariant(), 1);
  ModelSetMaterialVariant(0);
}

TEST_F(ModelMaterialTest, BlitTexturesReplaceTheirStagesAndEachInstanceGetsItsOwn) {
  Geometry geo({{{0, 0, 0, 2}}}, 1);
  HGrTexture first[MODEL_NUM_TEX_BLITIDS] = {}, second[MODEL_NUM_TEX_BLITIDS] = {};
  ModelPrepareTextures(&geo.g, 0, first, 0);
  ModelPrepareTextures(&geo.g, 0, second, 0);
  ASSERT_TRUE(first[2] && second[2]);
  HGrTexture file = ModelGetFileTexture(&geo.g, 2);
  ASSERT_TRUE(file);
  // Modifiable file textures give each instance its own texture object.
  EXPECT_NE(GrTextureFromHandle(first[2]), GrTextureFromHandle(second[2]));
  EXPECT_EQ(GrTextureFromHandle(first[2])->m_data, GrTextureFromHandle(file)->m_data);
  ModelMaterialSet *a = nullptr, *b = nullptr;
  uint32_t flags = 0;
  ModelMaterialSetAcquire(&geo.g, 0, first, 0, &a, &flags);
  ModelMaterialSetAcquire(&geo.g, 0, second, 0, &b, &flags);
  EXPECT_NE(a, b);
  EXPECT_EQ(M(a->mtls[0])->m_collage->m_texture[0], GrTextureFromHandle(first[2]));
  ModelMaterialSetRelease(&geo.g, a);
  ModelMaterialSetRelease(&geo.g, b);
  HandleClose(first[2]);
  HandleClose(second[2]);
}

TEST_F(ModelMaterialTest, SimpleMaterialsNestAndLeaveOutFlagTwo) {
  Geometry geo({{{0, 0, 0}}}, 1);
  ModelForceSimpleMaterials(true);
  ModelForceSimpleMaterials(true);
  ModelForceSimpleMaterials(false);
  ModelMaterialSet *set = Acquire(geo, 0);
  EXPECT_EQ(set->flagsKey & GR_MATERIAL_READY_WITH_TEXTURES, 0u);
  EXPECT_TRUE(ModelMaterialsSimple());
  ModelForceSimpleMaterials(false);
  EXPECT_FALSE(ModelMaterialsSimple());
  ModelMaterialSetRelease(&geo.g, set);
}

TEST_F(ModelMaterialTest, AlphaAndBlackStageSets) {
  Caps(0);
  Geometry geo({{{0, 0, 0}}, {{0, 0x22, 0}, {5, 0x22, 0}}, {{3, 0, 0}}}, 1);
  uint32_t flags = 0;
  ModelMaterialSet *alpha = Acquire(geo, MODEL_SET_KEY_ALPHA, &flags);
  EXPECT_EQ(flags, (uint32_t)MODEL_FLAG_SET_ALPHA);
  // One stage of operation 0: the blend material, one pass blended.
  CGrMaterial *blend = M(alpha->mtls[0]);
  EXPECT_EQ(blend->m_sortOrder, 11u);
  EXPECT_EQ(Pass(alpha->mtls[0], 0), (std::vector<std::vector<uint32_t>>{{0x221, 0, 13}}));
  // Operation 3 throughout: the operation-3 material, a layered one of 4s.
  EXPECT_EQ(static_cast<int>(M(alpha->mtls[2])->m_sortOrder), 11);
  ModelMaterialSet *black = Acquire(geo, MODEL_SET_KEY_BLACK);
  // Without a program, a first stage of operation 0 gives one white stage.
  EXPECT_EQ(M(black->mtls[0])->m_collage->m_texture[0],
            GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE)));
  EXPECT_EQ(M(black->mtls[0])->m_flags & 0x10u, 0x10u);
  ModelMaterialSetRelease(&geo.g, alpha);
  ModelMaterialSetRelease(&geo.g, black);
}

// Stage flags come from the file: those the graphics core would refuse give
// the error material in every set, and the file's other materials build.
TEST_F(ModelMaterialTest, StagesTheGraphicsCoreRefusesDrawAsTheErrorMaterial) {
  struct Case {
    const char *what;
    uint32_t flags;
  } const cases[] = {
      {"alpha-only layer without an argument", 0x200000},
      {"colour argument without an operation", 0x8},
      {"operation without an argument", 0x1},
      {"two colour arguments", 0x1 | 0x28},
      {"two alpha arguments", 0x2 | 0x50},
      {"compressed alpha with an operation", 0x100000 | 0x1 | 0x8},
  };
  Caps(0);
  CGrMaterial *error = M(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Geometry geo({{{0, c.flags, 0}}, {{0, 0x22, 0}}, {{5, 0, 0}, {5, c.flags, 0}}}, 1);
    for (uint32_t key : {MODEL_SET_KEY_NONE, MODEL_SET_KEY_BLACK}) {
      SCOPED_TRACE(key);
      ModelMaterialSet *set = Acquire(geo, key);
      ASSERT_EQ(set->mtlCount, 3u);
      EXPECT_EQ(M(set->mtls[0]), error);
      EXPECT_NE(M(set->mtls[1]), error);
      // A black-stage set of a first operation 0 draws one white stage, so
      // only the third material's stages matter there.
      EXPECT_EQ(M(set->mtls[2]), error);
      ModelMaterialSetRelease(&geo.g, set);
    }
    ModelMaterialsPurgeAll();
  }
}

class ModelEffectMaterialTest : public ModelMaterialTest {
protected:
  void SetUp() override {
    ModelMaterialTest::SetUp();
    if (!PythonAvailable())
      GTEST_SKIP() << "no python";
    setenv("ArtRoot", (folder.Native() + "/").c_str(), 1);
  }
  void TearDown() override {
    ModelEffectsSetFiles(0, nullptr);
    ModelMaterialTest::TearDown();
  }
  void LoadEffects(const std::string &json) {
    std::string script = std::string("import sys, json\nsys.path.insert(0, '") + SourcePath("tools/mdlgen") +
                         "')\nimport qmetgen\n"
                         "sys.stdout.buffer.write(qmetgen.build(json.loads(sys.stdin.read())).hex().encode())\n";
    Lines out = PythonRun(script, json);
    ASSERT_EQ(out.size(), 1u);
    folder.Write("effects.qmet", FromHex(out[0]));
    // Models opened by path use the secondary table.
    ModelEffectsSetFiles(0, folder.Path("effects.qmet").c_str());
    ASSERT_TRUE(ModelEffectsGetTable(true)->header);
  }
  ScratchFolder folder;
};

TEST_F(ModelEffectMaterialTest, EffectStagesJoinFileMaterialsUpToSixteen) {
  LoadEffects(R"({"effects": [{"key": 1033, "flags": 1,
      "stages": [{"op": 1, "kind": 0}, {"op": 1, "kind": 0}]}], "colors": [4294901760]})");
  std::vector<Stage> fifteen(15);
  for (uint32_t i = 1; i < 15; ++i)
    fifteen[i].op = 5;
  Geometry geo({{{0, 0, 0}}, fifteen, {{3, 0, 0}}}, 1);
  geo.g.desc.m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE;
  uint32_t flags = 0;
  const uint8_t ids[4] = {9, 4, 0, 0};
  ModelMaterialSet *set = Acquire(geo, ByteGetLe32(ids), &flags);
  EXPECT_EQ(flags, (uint32_t)MODEL_FLAG_EFFECT_SHADER_COLOR);
  // One stage and two effect stages; fifteen stages and one; a material
  // whose first operation is 3 takes none.
  std::vector<size_t> layers;
  for (uint32_t i = 0; i < 3; ++i)
    layers.push_back(M(set->mtls[i])->m_collage->m_texture.size());
  EXPECT_EQ(layers, (std::vector<size_t>{3, 16, 1}));
  EXPECT_EQ(M(set->mtls[0])->m_collage->m_texture[1],
            GrTextureFromHandle(ModelEffectsGetTable(true)->colorTexs[0]));

  // A key the file lacks: logged per material, and the error material.
  HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
  ModelMaterialSetAcquire(&geo.g, 0x0509, blits, 3, &set, &flags);
  EXPECT_EQ(Logged(log, 1), Lines(2, "no effect found for 0x509"));
  EXPECT_EQ(M(set->mtls[0]), M(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  // Replacing the set took the old one's flags out of the model flags.
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(ModelMaterialsIdleCount(), 1u);
  ModelMaterialSetRelease(&geo.g, set);
}

// An effect stage without a texture cannot join a layered material: the
// material is refused and draws as the error material.
TEST_F(ModelEffectMaterialTest, AnEffectStageWithoutTextureGivesTheErrorMaterial) {
  Caps(0);
  LoadEffects(R"({"effects": [{"key": 1033, "stages": [{"op": 1, "kind": 2}]}]})");
  Geometry geo({{{0, 0, 0}}}, 1);
  geo.g.desc.m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE;
  uint32_t flags = 0;
  const uint8_t ids[4] = {9, 4, 0, 0};
  ModelMaterialSet *set = Acquire(geo, ByteGetLe32(ids), &flags);
  EXPECT_EQ(M(set->mtls[0]), M(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  ModelMaterialSetRelease(&geo.g, set);
}

}  // namespace

namespace {

// One binary material (material file "body.qmat" beside the model, one
// texture record of path 0, two animated constants, one binding in slot 5)
// in a loose model file under the art root.
struct BinaryGeometry {
  explicit BinaryGeometry(const std::u16string &modelPath) : geo({}, 1, modelPath.c_str()) {
    ModelGeometryDesc &d = geo.g.desc;
    d.m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE;
    d.materialNames = {1, materialNames};
    mtl = {0x100, 0, 0, 1, 0, 0, 0, 2, 1};
    tex = {0, 0, 6};
    binding = {0, 5, 0};
    d.m_binaryMtls.mtlCount = 1;
    d.m_binaryMtls.texCount = 1;
    d.m_binaryMtls.constCount = 2;
    d.m_binaryMtls.bindingCount = 1;
    d.m_binaryMtls.mtls = &mtl;
    d.m_binaryMtls.texs = &tex;
    d.m_binaryMtls.consts = consts;
    d.m_binaryMtls.bindings = &binding;
  }
  const char16_t *materialNames[1] = {u"body.qmat"};
  Geometry geo;
  ModelBinaryMaterial mtl;
  ModelBinaryTexture tex;
  ModelAnimConst consts[2] = {};
  ModelTexBinding binding;
};

}  // namespace

TEST_F(ModelEffectMaterialTest, BinaryMaterialsTakeTheEntryOfTheirRelativeName) {
  LoadEffects(R"({"effects": [
      {"key": 4, "entries": [null]},
      {"key": 1033, "flags": 1, "entries": [{"file": "fx\\glow.qmat",
        "textures": [[1, 0], [2, 0], [2, 7]], "constants": [[0, 3, 0], [1, 4, 1], [1, 4, 9]]}]}],
    "modelKeys": ["chars\\body.qmat"], "constNames": ["fxTint", "fxPulse"],
    "textures": ["fx\\noise.dds"], "values": [[0.5, 0.25, 1.0, 2.0]]})");
  BinaryGeometry b(folder.Path("chars") + u"\\Body.mdl");
  uint32_t flags = 0;
  ModelMaterialSet *set = Acquire(b.geo, 0x0409, &flags);
  ASSERT_EQ(set->mtlCount, 1u);
  ASSERT_TRUE(set->effectEntries[0]);
  // The entry's binary material over its three textures: the file's list,
  // the material's own record, and the substitute for a record it lacks.
  CGrMaterial *m = M(set->mtls[0]);
  ASSERT_TRUE(m->m_shader->IsBinary());
  ASSERT_EQ(m->m_collage->m_texture.size(), 3u);
  EXPECT_EQ(m->m_collage->m_texture[0],
            GrTextureFromHandle(ModelEffectsGetTable(true)->textures[0]));
  EXPECT_EQ(m->m_collage->m_texture[1], GrTextureFromHandle(b.geo.g.m_baseTexs[0]));
  EXPECT_EQ(m->m_collage->m_texture[2],
            GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING)));
  EXPECT_EQ(static_cast<CGrShaderBinary *>(m->m_shader)->m_texTransform,
            std::vector<uint32_t>{5});
  // Animated constant 1 counts from the material's first; 9 is past the
  // geometry's two and takes 0.
  EXPECT_EQ(std::vector<uint32_t>(set->constList.Ptr(), set->constList.Term()),
            (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(set->constEnd[0] - set->constFirst[0], 2u);
  // The key's stage record asks for shader colours.
  EXPECT_EQ(flags, (uint32_t)MODEL_FLAG_EFFECT_SHADER_COLOR);

  // Without effects the material keeps its own file and texture; a key
  // without an entry for it is logged and draws with the error material.
  ModelMaterialSet *own = Acquire(b.geo, 0);
  EXPECT_FALSE(own->effectEntries[0]);
  EXPECT_EQ(M(own->mtls[0])->m_collage->m_texture.size(), 1u);
  EXPECT_EQ(std::vector<uint32_t>(own->constList.Ptr(), own->constList.Term()),
            (std::vector<uint32_t>{0, 1}));
  Logged(log, 1);
  ModelMaterialSet *none = Acquire(b.geo, 0x04);
  EXPECT_EQ(Logged(log, 1),
            Lines{"binary material 'chars\\body.qmat' lacks effect entry for 0x4"});
  EXPECT_EQ(M(none->mtls[0]), M(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR)));
  for (ModelMaterialSet *s : {set, own, none})
    ModelMaterialSetRelease(&b.geo.g, s);
}

TEST_F(ModelMaterialTest, NamesThatLeaveTheirFolderLoadNothing) {
  for (const char16_t *name : {u"..\\secret.dds", u"a/../../b.dds", u"/etc/passwd", u"C:\\x.dds"}) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(name)));
    EXPECT_EQ(ModelLoadTexture(u"\\data\\models\\m.mdl", name, false, 0), nullptr);
  }
  HGrTexture ok = ModelLoadTexture(u"\\data\\models\\m.mdl", u"skins\\a.dds", false, 0);
  EXPECT_TRUE(ok);
  HandleCloseSafe(ok);
  // A stage naming such a texture draws with the substitute.
  Geometry geo({{{0, 0, 0}}}, 1);
  geo.names[0] = u"..\\..\\x.dds";
  geo.namePtrs[0] = geo.names[0].c_str();
  ModelMaterialSet *set = Acquire(geo, 0);
  EXPECT_EQ(M(set->mtls[0])->m_collage->m_texture[0],
            GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING)));
  ModelMaterialSetRelease(&geo.g, set);
}

TEST_F(ModelMaterialTest, ABlitTextureRebuildsTheInstanceSets) {
  Geometry geo({{{0, 0, 0, 2}}, {{0, 0, 0}}}, 1);
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t idx[3] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
  ModelGeosetInfo infos[1] = {};
  infos[0].materialIndex = 0;
  geo.g.desc.geosetCount = 1;
  geo.g.desc.geosets = infos;
  HGrMaterial first = ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR);
  CModel model;
  model.m_geom = &geo.g;
  model.flags = MODEL_FLAG_LOADED;
  model.m_grModel = GrModelCreate(1, &geoset, &first, nullptr, nullptr);
  HGrTexture blit = ModelCreateWhiteTexture(0);
  ModelSetBlitTextureInternal(&model, 2, blit);
  ASSERT_TRUE(model.materialSets[0] && model.materialSets[1]);
  EXPECT_EQ(model.materialSets[1]->key, (uint32_t)MODEL_SET_KEY_ALPHA);
  EXPECT_EQ(model.materialSets[1]->flagsKey, (uint32_t)GR_MATERIAL_READY_WITH_TEXTURES);
  ModelMaterialSet *set = model.materialSets[0];
  EXPECT_EQ(M(set->mtls[0])->m_collage->m_texture[0], GrTextureFromHandle(blit));
  // The submodel draws with the new opaque material.
  EXPECT_EQ(GrModelGetSubmodel(IGrModelFromHandle(model.m_grModel), 0)->material, M(set->mtls[0]));
  // The white texture: DXT1, 4 x 4, three levels.
  Coord2u dims;
  uint32_t levels = 0, flags = 0;
  GrTextureFromHandle(blit)->m_data->GetDesc(&dims, &levels, &flags);
  EXPECT_EQ(GrTextureFromHandle(blit)->m_data->GetFormat(), (uint32_t)GR_FORMAT_DXT1);
  EXPECT_EQ(levels, 3u);
  EXPECT_EQ(dims.x, 4u);

  // Shader parameter 0 recolours the geosets once the effects ask for it.
  const float red[4] = {1.0f, 0.5f, 2.0f, 1.0f};
  ModelSetShaderParamInternal(&model, 0, red);
  EXPECT_EQ(GrModelGetSubmodel(IGrModelFromHandle(model.m_grModel), 0)->color, 0xFFFFFFFFu);
  model.flags |= MODEL_FLAG_EFFECT_SHADER_COLOR;
  ModelSetShaderParamInternal(&model, 0, red);
  EXPECT_EQ(GrModelGetSubmodel(IGrModelFromHandle(model.m_grModel), 0)->color, 0xFFFF7FFFu);
  ModelSetShaderParamInternal(&model, 3, red);
  EXPECT_TRUE(model.flags & MODEL_FLAG_SET_ALPHA);

  for (ModelMaterialSet *&s : model.materialSets) {
    ModelMaterialSetRelease(&geo.g, s);
    s = nullptr;
  }
  model.m_geom = nullptr;
  HandleClose(model.m_grModel);
  model.m_grModel = nullptr;
  HandleClose(geoset);
  HandleClose(blit);
}

TEST_F(ModelMaterialTest, ABlitStageWithoutAnyTextureDrawsWithTheSubstitute) {
  // Model flag 1 loads no file textures; no blit texture was given.
  Geometry geo({{{0, 0, 0, 1}}}, 1);
  uint32_t flags = MODEL_FLAG_NO_FILE_TEXTURES;
  ModelMaterialSet *set = Acquire(geo, 0, &flags);
  EXPECT_EQ(M(set->mtls[0])->m_collage->m_texture[0],
            GrTextureFromHandle(ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING)));
  ModelMaterialSetRelease(&geo.g, set);
}

TEST_F(ModelMaterialTest, ASetInUseOutlivesItsEmptiedGeometry) {
  Geometry geo({{{0, 0, 0}}}, 1);
  ModelMaterialSet *idle = Acquire(geo, 0), *held = Acquire(geo, MODEL_SET_KEY_BLACK);
  ModelMaterialSetRelease(&geo.g, idle);
  ModelMaterialsGeometryReset(&geo.g);
  EXPECT_EQ(geo.g.m_materialSets, nullptr);
  EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
  // The holder still draws with it, and its release destroys it.
  EXPECT_TRUE(M(held->mtls[0]));
  ModelMaterialSetRelease(&geo.g, held);
  EXPECT_EQ(ModelMaterialsIdleCount(), 0u);
}

TEST_F(ModelEffectMaterialTest, AddedEffectsSetTheirConstantsAndColours) {
  LoadEffects(R"({"effects": [
      {"key": 9, "flags": 1, "entries": [{"file": "fx\\glow.qmat",
        "constants": [[0, 3, 0], [0, 4, 0]]}]}],
    "modelKeys": ["chars\\body.qmat"], "constNames": ["fxTint"],
    "values": [[0.5, 0.25, 1.0, 2.0]]})");
  BinaryGeometry b(folder.Path("chars") + u"\\body.mdl");
  ModelGeosetInfo infos[1] = {};
  b.geo.g.desc.geosetCount = 1;
  b.geo.g.desc.geosets = infos;
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const uint16_t idx[3] = {0, 1, 2};
  HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, tri, 3, idx, 0);
  HGrMaterial first = ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR);
  CModel model;
  model.m_geom = &b.geo.g;
  model.flags = MODEL_FLAG_LOADED;
  model.effects[0] = 9;
  model.m_grModel = GrModelCreate(1, &geoset, &first, nullptr, nullptr);
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  ModelSetShaderParamInternal(&model, 0, green);
  model.materialSets[0] = Acquire(b.geo, 9, &model.flags);
  ModelEffectsApplyChange(&model, true);
  GrSubmodel *sub = GrModelGetSubmodel(IGrModelFromHandle(model.m_grModel), 0);
  // The fixed constant only; the animated one is driven per frame.
  ASSERT_EQ(sub->constants.count, 1u);
  EXPECT_EQ(sub->constants.data[0].value[1], 0.25f);
  EXPECT_EQ(sub->color, 0xFF00FF00u);
  ModelMaterialSetRelease(&b.geo.g, model.materialSets[0]);
  model.materialSets[0] = nullptr;
  model.m_geom = nullptr;
  HandleClose(model.m_grModel);
  model.m_grModel = nullptr;
  HandleClose(geoset);
}
