/*
 * Tests the terrain's texture settings and the materials its chunks get, against a recording
 * graphics back end. The settings cases compare computed colours and lighting constants with
 * worked numbers. The fixture builds a small terrain with faked files, and its Texture helper
 * drives a chunk through the phases of the Texture task and returns the material left pending;
 * many comparisons rely on equal materials or shaders being one shared object. Later cases run the
 * terrain's own update loop and import a map with too many texture names.
 */
#include "engine/map/terrain/trntex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmat_internal.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testing/grfakefiles.h"
#include "engine/gr/testing/grrecord.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnfixture_test.h"
#include "engine/map/terrain/trntexfile.h"

namespace {

using namespace ITerrain;

TEST(TrnTexSettings, ShadowColourFromBgr) {
  struct Case {
    uint8_t bgr[3];
    // The expected fields are rounded to nearest: red 30 * 31 / 255 is 3.6 and becomes 4, green 20
    // * 63 / 255 is 4.9 and becomes 5. Cutting off the fraction would give 3 and 4.
    uint16_t rgb565;
  } cases[] = {
      {{0, 0, 255}, 5 << 11},                      // red 255 becomes 38, 5 bits 5
      {{255, 255, 255}, 5 << 11 | 9 << 5 | 5},     // every channel to 38
      {{10, 20, 30}, 4 << 11 | 5 << 5 | 1},        // dark enough: kept
      {{0, 0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << +c.bgr[0] << " " << +c.bgr[1] << " " << +c.bgr[2]);
    EXPECT_EQ(TrnShadowColourFromBgr(c.bgr), c.rgb565);
  }
}

TEST(TrnTexSettings, LightingConstants) {
  struct Case {
    uint8_t diffuse[3];
    float diffuseScale;
    uint8_t ambient[3];
    float ambientScale;
    // In the second case the light's z of 0.5 times the scale of 0.5 times full red gives 0.25,
    // and the 0.6 in x plays no part. Red is the last byte going in and the first value coming
    // out.
    float light[3];
    float amb[4], sum[4];
  } cases[] = {
      // A vertical white light at scale 1 saturates whatever the ambient.
      {{255, 255, 255}, 1, {10, 20, 30}, 0.5f, {0, 0, 1},
       {0.5f * 30 / 255, 0.5f * 20 / 255, 0.5f * 10 / 255, 1}, {1, 1, 1, 1}},
      // Blue, green, red bytes; the light's z weighs the diffuse.
      {{0, 0, 255}, 0.5f, {0, 0, 0}, 1, {0.6f, 0, 0.5f}, {0, 0, 0, 1}, {0.25f, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    float amb[4], sum[4];
    TrnLightingValues(c.diffuse, c.diffuseScale, c.ambient, c.ambientScale, c.light, amb, sum);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_FLOAT_EQ(amb[i], c.amb[i]);
      EXPECT_FLOAT_EQ(sum[i], c.sum[i]);
    }
  }
}

TEST(TrnTexSettings, EveryNewDeviceGetsTheLightingConstants) {
  // A device made again, here under the same id, starts without constants:
  // the map's light must reach it as it reached the first, and until the
  // map lights it the terrain's white light straight down.
  GrRecorder rec;
  // Reads a named constant as the device holds it: four values per id, so id 3 starts at 12. The
  // bits are copied into floats, and an id beyond the device's count reads as zeros.
  auto held = [](const char *name) {
    uint32_t count;
    const uint32_t *consts;
    GrCoreCallbacks()->deviceGetShaderConsts((uint32_t)GrDeviceGetDefaultId(), &count, &consts);
    std::vector<float> value(4, 0.0f);
    uint32_t id = GrMatConstGetId(name);
    if (id < count)
      memcpy(value.data(), consts + 4 * id, 16);
    return value;
  };
  const uint8_t sun[3] = {40, 80, 120}, sky[3] = {10, 20, 30}, white[3] = {255, 255, 255};
  const float down[3] = {0, 0, 1};
  std::vector<float> amb(4), sum(4), whiteAmb(4), whiteSum(4);
  TrnLightingValues(sun, 0.5f, sky, 0.5f, down, amb.data(), sum.data());
  TrnLightingValues(white, 1.0f, white, 0.2f, down, whiteAmb.data(), whiteSum.data());
  int32_t firstId = -1;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    ASSERT_TRUE(device);
    // The ids must repeat for the test to mean anything: code that remembers lit devices by id
    // would take the new one for the old.
    if (round) {
      EXPECT_EQ(GrDeviceGetDefaultId(), firstId);
    }
    firstId = GrDeviceGetDefaultId();
    // The third device is updated before the map sets its light, so the light set in round 1 must
    // not carry over.
    if (round == 2) {
      TrnUpdateLighting();
      EXPECT_EQ(held("lightAmbient"), whiteAmb);
      EXPECT_EQ(held("lightDiffusePlusAmbient"), whiteSum);
    }
    TrnSetLighting(sun, 0.5f, sky, 0.5f, down);
    TrnUpdateLighting();  // the map's light stays
    EXPECT_EQ(held("lightAmbient"), amb);
    EXPECT_EQ(held("lightDiffusePlusAmbient"), sum);
    HandleClose(device);
  }
}

// A one-chunk terrain on the recording back end; its chunks are textured by
// running the Texture task's phases.
class TrnTexMaterialTest : public testing::Test {
protected:
  void SetUp() override {
    fake.Install();
    log = LogQueueOpen(0);
    device = GrDeviceCreate(GR_INTERFACE_RECORDING, 0, nullptr);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    // 64 tiles of 96 units a side; at 32 tiles to a chunk that makes two by two chunks, with
    // coordinates 0 and 1 each way.
    terrain = TrnCreateEmpty({0, 0, 96.0f * 64, 96.0f * 64}, 0);
    const uint8_t types[2] = {0, 1};
    TrnMapSetTileTypes(&terrain->mapMgr, 2, types);
    TrnMapSetTileFlags(&terrain->mapMgr, 2, types);
    const char16_t *names[2] = {u"grass.dds", u"rock.dds"};
    TrnSetTextures(terrain, 2, names);
  }
  void TearDown() override {
    for (HHandle h : made)
      HandleClose(h);
    TrnDestroy(terrain);
    HandleClose(device);
    LogQueueClose(log);
    fake.Restore();
  }
  // Sets the metric for the mode the device is in, where the material code's capability lookup
  // finds it.
  void Caps(uint32_t caps) {
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), GR_METRIC_DEVICE_CAPS, caps);
  }
  // Textures chunk (x, y), near (high-detail, level 0) or far (level 1);
  // the material it is given.
  CGrMaterial *Texture(uint32_t x, uint32_t y, bool high) {
    const uint32_t coord[2] = {x, y};
    CChunk *chunk = terrain->chunkMgr.Create(coord);
    chunk->x = x;
    chunk->y = y;
    // The high-detail flag is only added here, so a test keeps a coordinate to one kind, near or
    // far.
    chunk->flags |= CHUNK_FLAG_BUILT | (high ? (uint32_t)CHUNK_FLAG_HIGH_DETAIL : 0u);
    chunk->textureLevelBuilding = high ? 0 : 1;
    chunk->heightRange[0] = -50.0f;  // its highest point, 50 units up
    chunk->heightRange[1] = 0.0f;
    Task task{};
    task.x = x;
    task.y = y;
    task.phase = 1;
    // The loop does not advance task.phase itself; the steps do. A step that returns 0 ends the
    // loop, since calling on could repeat it forever.
    for (;;) {
      // Enough for one call of the last phase: the material step takes 500 for a near chunk and
      // 900 for a far one at level 1.
      int64_t units = 1000;
      uint32_t phase = task.phase;
      uint32_t done = phase == 1   ? TrnTexShadowStep(terrain, &task, &units)
                      : phase == 2 ? TrnTexLightStep(terrain, &task, &units)
                      : phase == 3 ? TrnTexBlendLoStep(terrain, &task, &units)
                      : phase == 4 ? TrnTexBlendLoMips(terrain, &task, &units)
                                   : TrnTexMaterialStep(terrain, &task, &units);
      EXPECT_EQ(done, 1u) << "phase " << phase;
      if (phase == 5 || !done)
        break;
    }
    EXPECT_EQ(terrain->tex->m_lightMap, nullptr);
    EXPECT_EQ(terrain->tex->m_loResBuffer, nullptr);
    EXPECT_TRUE(chunk->texture) << "the light map";
    if (!chunk->pendingMaterial)
      return nullptr;
    // Kept, so that materials compared later are still alive.
    made.push_back(HandleDuplicate(chunk->pendingMaterial));
    return IGrMaterialFromHandle(made.back());
  }
  // The equal layered material: shared, so the same object.
  CGrMaterial *Layered(std::vector<HHandle> textures, std::vector<uint32_t> ops,
                       std::vector<uint32_t> flags, const int32_t *arrays,
                       const int32_t *transforms) {
    // The last two arguments match the ones the terrain code passes; with others this would ask
    // for a different material, not the shared one.
    HHandle h = GrMaterialCreate((uint32_t)textures.size(), textures.data(), ops.data(),
                                 flags.data(), arrays, transforms, 0, 1);
    made.push_back(h);
    return IGrMaterialFromHandle(h);
  }
  std::vector<uint8_t> Blob(uint32_t which) {
    TrnBuiltinBlob b = TrnTexBuiltinBlob(which);
    return std::vector<uint8_t>(b.data, b.data + b.bytes);
  }
  std::vector<uint8_t> BinaryOf(CGrMaterial *m) {
    if (!m || !m->m_shader->IsBinary())
      return {};
    return static_cast<CGrShaderBinary *>(m->m_shader)->m_source->m_data;
  }
  HHandle Atlas() { return terrain->tex->atlas.texture; }

  // Declared first, so it exists before the device is made in SetUp and outlives the other
  // members.
  GrRecorder rec;
  FakeFiles fake;
  LogQueue *log = nullptr;
  HGrDevice device = nullptr;
  CTerrain *terrain = nullptr;
  std::vector<HHandle> made;
};

TEST_F(TrnTexMaterialTest, DisplayModesChooseTheirMaterials) {
  Caps(0);
  const uint32_t l = TrnTexLayerFlags();
  // Mode 0 without programmable shading: our built-in materials.
  EXPECT_EQ(BinaryOf(Texture(0, 0, true)), Blob(TRN_BLOB_NEAR));
  EXPECT_EQ(BinaryOf(Texture(1, 0, false)), Blob(TRN_BLOB_FAR));
  terrain->texturing.altMaterials = 1;
  EXPECT_EQ(BinaryOf(Texture(0, 0, true)), Blob(TRN_BLOB_NEAR_LIT));
  terrain->texturing.altMaterials = 0;

  // Mode 1: the atlas three times and the overlay.
  HHandle overlay = GrBuildSolidTexture(0xFF00FF00);
  TrnSetOverlayTexture(terrain, overlay);
  terrain->tex->m_displayMode = TRN_DISPLAY_OVERLAY;
  const int32_t arrays[4] = {0, 1, 2, 3}, transforms[4] = {-1, -1, -1, 0};
  EXPECT_EQ(Texture(0, 0, true),
            Layered({Atlas(), Atlas(), Atlas(), overlay}, {0, 7, 7, 3}, {l, l, l, 2432}, arrays,
                    transforms));
  // A far chunk's first texture is its own, so the whole material cannot be compared; the overlay
  // is looked up as the second texture of the collage instead.
  CGrMaterial *farOverlay = Texture(1, 0, false);
  ASSERT_TRUE(farOverlay);
  const uint32_t *ids;
  ASSERT_EQ(DdiCollageGetTextures((uint32_t)farOverlay->m_collage->m_id, &ids), 2u);
  EXPECT_EQ(ids[1], (uint32_t)GrTextureGetId(GrTextureFromHandle(overlay)));

  // Mode 3: the solid texture in place of the overlay.
  terrain->tex->m_displayMode = TRN_DISPLAY_SOLID;
  EXPECT_EQ(Texture(0, 0, true),
            Layered({Atlas(), Atlas(), Atlas(), terrain->tex->solidTexture}, {0, 7, 7, 13},
                    {l, l, l, 0x400180}, arrays, nullptr));
  // Mode 4: the built-in material whatever the device.
  Caps(0x200 | 0x8000 | 0x400000);
  terrain->tex->m_displayMode = TRN_DISPLAY_BUILTIN;
  EXPECT_EQ(BinaryOf(Texture(1, 1, false)), Blob(TRN_BLOB_FAR));
  HandleClose(overlay);
}

TEST_F(TrnTexMaterialTest, ARefusedProgrammedMaterialIsNeverTriedAgain) {
  const uint32_t l = TrnTexLayerFlags() | 0x62;
  const int32_t arrays[3] = {0, 1, 2};
  Caps(0x200 | 0x8000 | 0x400000);
  rec.SetResult(DDI_CMD_SHADER_PREPARE, DDI_RESULT_UPDATE_FAILED);
  // Both near kinds are tried and refused; the tile layers alone remain.
  CGrMaterial *layers = Layered({Atlas(), Atlas(), Atlas()}, {0, 7, 7}, {l, l, l}, arrays, nullptr);
  EXPECT_EQ(Texture(0, 0, true), layers);
  // One validation for each near kind; the counts further down build on these 2.
  EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size(), 2u);
  EXPECT_EQ(terrain->tex->programState[TRN_PROGRAM_NEAR], 0u);
  EXPECT_EQ(terrain->tex->programState[TRN_PROGRAM_NEAR_SECOND], 0u);
  rec.SetResult(DDI_CMD_SHADER_PREPARE, DDI_RESULT_OK);
  EXPECT_EQ(Texture(1, 0, true), layers);
  EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size(), 2u) << "not validated again";

  // The far kind is accepted once and then used without validation.
  CGrMaterial *far = Texture(0, 1, false);
  ASSERT_TRUE(far);
  EXPECT_TRUE(far->m_shader->m_flags & GR_SHADER_PROGRAMMED);
  // Exactly the valid bit: the untried bit has to be gone.
  EXPECT_EQ(terrain->tex->programState[TRN_PROGRAM_FAR], TRN_PROGRAM_VALID);
  // Each chunk has its own textures, so only the shader is shared.
  EXPECT_EQ(Texture(1, 1, false)->m_shader, far->m_shader);
  EXPECT_EQ(rec.Find(DDI_CMD_SHADER_PREPARE).size(), 3u);
}

TEST_F(TrnTexMaterialTest, ShineNeedsStrengthAndACubeMap) {
  Caps(0x200 | 0x8000 | 0x400000 | 0x800000);
  terrain->texturing.quality = 3;
  // Static because the lambda passed as the cube map callback captures nothing. It hands out
  // duplicates, as the material code closes the handle it receives.
  static HHandle s_cube;
  s_cube = GrBuildSolidTextureCube(0xFF808080, 0);
  TrnSetCubeMapProc([](const float *) { return HandleDuplicate(s_cube); });
  CGrMaterial *plain = Texture(0, 0, true);
  ASSERT_TRUE(plain);
  // Strength 0 keeps the plain material.
  TrnSetShiny(terrain, nullptr, 0.0f, 0.0f, 1.0f, 0.0f);
  // Only shaders are compared: each run makes a new light map, so the materials differ even when
  // the shader is shared.
  EXPECT_EQ(Texture(0, 0, true)->m_shader, plain->m_shader);
  TrnSetShiny(terrain, nullptr, 0.5f, 2.0f, 1.0f, 100.0f);
  CGrMaterial *shiny = Texture(0, 0, true);
  ASSERT_TRUE(shiny);
  EXPECT_NE(shiny->m_shader, plain->m_shader);
  EXPECT_TRUE(shiny->m_shader->m_flags & GR_SHADER_PROGRAMMED);
  // A shine height below the chunk's highest point: no shine.
  TrnSetShiny(terrain, nullptr, 0.5f, 2.0f, 1.0f, 40.0f);
  EXPECT_EQ(Texture(0, 0, true)->m_shader, plain->m_shader);
  TrnSetShiny(terrain, nullptr, 0.5f, 2.0f, 1.0f, 100.0f);
  // Mode 2 shows the solid material where the shine would be.
  terrain->tex->m_displayMode = TRN_DISPLAY_NO_SHINE;
  CGrMaterial *solid = Texture(0, 0, true);
  EXPECT_NE(solid->m_shader, shiny->m_shader);
  EXPECT_FALSE(solid->m_shader->m_flags & GR_SHADER_PROGRAMMED);
  // The callback must be gone before the cube it duplicates is closed.
  TrnSetCubeMapProc(nullptr);
  HandleClose(s_cube);
}

TEST_F(TrnTexMaterialTest, SettingsRefreshOnlyOnChange) {
  uint32_t sequence = terrain->update.sequence;
  TrnSetDisplayMode(terrain, TRN_DISPLAY_NORMAL);
  EXPECT_EQ(terrain->update.sequence, sequence);
  TrnSetDisplayMode(terrain, TRN_DISPLAY_SOLID);
  EXPECT_EQ(terrain->update.sequence, sequence + 1);
  TrnSetAltMaterials(terrain, 0);
  EXPECT_EQ(terrain->update.sequence, sequence + 1);
  TrnSetAltMaterials(terrain, 1);
  EXPECT_EQ(terrain->update.sequence, sequence + 2);
  TrnSetLightAngle(terrain, 1.0f);
  EXPECT_FLOAT_EQ(terrain->texturing.lightDirZ, sinf(1.0f));
  EXPECT_EQ(terrain->update.sequence, sequence + 3);
  // No names: one white slot and no slot colours.
  TrnSetTextures(terrain, 0, nullptr);
  // Starts at 5 so that the 0 below must have been written by the call.
  uint32_t count = 5;
  TrnGetSlotColours(terrain, &count);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(terrain->tex->slots.Count(), 1u);
  EXPECT_EQ(terrain->tex->slots[0]->average, 0xFFFF);
}

TEST_F(TrnTexMaterialTest, OverlayModeWithoutAnOverlayIsAnAssertion) {
  terrain->tex->m_displayMode = TRN_DISPLAY_OVERLAY;
  EXPECT_DEATH(Texture(0, 0, true), "m_overlayTexture");
}

TEST_F(TrnTexMaterialTest, UpdatesTextureTheLiveChunks) {
  Caps(0);
  // 1536 is the middle of a chunk 3072 units wide, and a z of -800 is 800 units up.
  const float eye[3] = {1536.0f, 6144.0f - 1536.0f, -800.0f};
  TrnSetView(terrain, eye, eye, 1);
  // Ends when no task and no install is left; the limit of 1000 passes turns a stalled update into
  // a failed check instead of a hang.
  for (int pass = 0; pass < 1000 && (terrain->taskMgr.total || terrain->update.installList.Count());
       ++pass)
    CUpdateUpdate(terrain, 5000);
  ASSERT_EQ(terrain->taskMgr.total, 0u);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const uint32_t coord[2] = {x, y};
      CChunk *chunk = terrain->chunkMgr.Get(coord);
      ASSERT_TRUE(chunk);
      EXPECT_TRUE(chunk->model);
      EXPECT_TRUE(chunk->material);
      // 9 is no texture level, so a call that fails to write it shows.
      uint32_t level = 9;
      // Tile coordinates: with 32 tiles per chunk, tile 35, 4 falls into chunk 1, 0.
      HHandle lightMap = TrnGetLightMap(terrain, 32 * x + 3, 32 * y + 4, &level);
      EXPECT_TRUE(lightMap);
      EXPECT_EQ(level, (uint32_t)chunk->textureLevel);
      HandleCloseSafe(lightMap);
    }
}

TEST(TrnTexImport, MoreThan63TextureNamesAreRefused) {
  std::vector<std::string> lines = TrnGenerate({"chunk", R"({"flat": 3})"});
  ASSERT_EQ(lines.size(), 4u);
  std::vector<uint8_t> strip = FromHex(lines[0]);
  TArray<uint8_t> bloated;
  MsProgress progress;
  MsProgressInit(&progress, nullptr, nullptr);
  ASSERT_TRUE(TrnDataBloat((uint32_t)strip.size(), strip.data(), &progress, &bloated));
  for (uint32_t count : {63u, 64u}) {
    SCOPED_TRACE(count);
    std::u16string deps;
    // The digit runs from 0 to 9 and repeats, so the list holds only ten different names: entries
    // are counted, repeated names included.
    for (uint32_t i = 0; i < count; ++i)
      deps += u"t" + std::u16string(1, (char16_t)(u'0' + i % 10)) + u".dds" + std::u16string(1, u'\0');
    // An empty name closes the list; each name already ends in its own null.
    deps += u'\0';
    CTerrain *terrain = TrnDataImport({0, 0, 6144, 3072}, 0, bloated.Count(), bloated.Ptr(),
                                      deps.c_str(), &progress);
    EXPECT_EQ(terrain != nullptr, count == 63);
    if (terrain)
      TrnDestroy(terrain);
  }
}

}  // namespace
