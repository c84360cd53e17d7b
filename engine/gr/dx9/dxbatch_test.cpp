/*
 * Drives the draw unit through its command entry points against a recording Direct3D device, then
 * checks the calls made, the cached shader constants and the light and haze values kept. Fake core
 * callbacks supply geosets, a shader with two identical passes and generated shaders with known
 * constant bindings. The fixture installs them before it opens the device; a draw test builds a
 * Batch in memory, hands its record to IDxDrawBatch and reads back the calls or the state cache.
 * The matrix test needs no device.
 */
#include "engine/gr/dx9/dxbatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxfakecore_test.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grstage.h"
#include "platform/d3d9/d3d9rec.h"
#include "testing/time/faketime.h"

namespace {

// Geoset g has 3g vertices and one triangle per three of them, so that the
// primitive count of a draw names the item.
void FakeGetIndices(uint32_t id, uint32_t *indexCount, const uint16_t **indices,
                    uint32_t *vertexCount) {
  // The array is shared by all calls, so a returned pointer holds only until the next call.
  static std::vector<uint16_t> s_indices;
  s_indices.resize(3 * id);
  for (uint32_t i = 0; i < 3 * id; ++i)
    s_indices[i] = (uint16_t)i;
  *indexCount = 3 * id;
  *indices = s_indices.data();
  *vertexCount = 3 * id;
}
void FakeGetVertices(uint32_t id, uint32_t *vertexCount, const void **vertices, uint32_t *fvf) {
  static std::vector<float> s_positions;
  s_positions.assign(9 * id, 0.0f);
  *vertexCount = 3 * id;
  *vertices = s_positions.data();
  *fvf = GR_FVF_POSITION;
}

// Every shader has the same stage pass, with no texture, twice.
uint32_t FakeGetPass(uint32_t, uint32_t pass, uint32_t *stageCounts, uint32_t *stages,
                     uint32_t *flags, uint32_t *last) {
  static const uint32_t STAGES[] = {0x1 | 0x2,  13,         0,          0,          0xFFFFFFFF,
                                    0,          0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,
                                    0,          GR_TEXOPS,  0,          0xFFFFFFFF, 0xFFFFFFFF,
                                    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  *flags = 0x10;
  // Zero means that the pass does not exist or that the caller's array lacks room for two stages.
  if (pass > 1 || stageCounts[pass] < 2)
    return 0;
  stageCounts[pass] = 2;
  memcpy(stages, STAGES, sizeof STAGES);
  *last = pass == 1;
  return 1;
}

// Generated shaders read grTime at c10 and, when s_materialConsts is set,
// the material constants 3 and 9 at c20 and c21.
constexpr uint32_t TIME_REGISTER = 10;
constexpr uint32_t MATERIAL_REGISTER = 20;
bool s_materialConsts;
// Bindings are pairs of words: the constant's id, then its register in the low half and its count
// in the high half. Time at c10 with one register is 10 | 1 << 16, or 0x1000A.
void FakeGenerate(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t, uint32_t,
                  uint32_t, const uint32_t *, uint32_t) {
  tokens->SetCount(0);
  bindings->SetCount(0);
  tokens->Add(0xFFFE0101);
  tokens->Add(0x0000FFFF);
  bindings->Add(49);
  bindings->Add(TIME_REGISTER | 1u << 16);
  if (s_materialConsts) {
    bindings->Add(SHADER_BUILTIN_CONSTS + 3);
    bindings->Add(MATERIAL_REGISTER | 1u << 16);
    bindings->Add(SHADER_BUILTIN_CONSTS + 9);
    bindings->Add((MATERIAL_REGISTER + 1) | 1u << 16);
  }
}

class DxBatch : public DxRecordingTest {
protected:
  void SetUp() override {
    DxRecordingTest::SetUp();
    // The edits come before OpenDevice so that whatever the device does while it opens already
    // meets the fakes.
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->geosetGetIndices = FakeGetIndices;
    edit->geosetGetVertices = FakeGetVertices;
    edit->transformGetDepthRows = DxFakeDepthRows;
    edit->transformGetModelMatrices = DxFakeModelMatrices;
    edit->shaderGetPass = FakeGetPass;
    edit->transformGetCamera = DxFakeCamera;
    edit->transformGetModel4x4 = DxFakeModel4x4;
    edit->shaderIsBinary = DxFakeIsBinary;
    IDxShaderCacheSetGenerate(FakeGenerate);
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
  }
  void TearDown() override {
    DxRecordingTest::TearDown();
    IDxShaderCacheSetGenerate(nullptr);
  }

  // A batch of records, each given as words after its byte count.
  struct Batch {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(DDI_BATCH_HEADER_BYTES);
    void Shader(uint32_t id, uint32_t flags) {
      Add({DDI_CMD_BATCH_SHADER, id, flags});
    }
    void Geoset(uint32_t geoset, uint32_t group, const GrSubmodelConstant *consts = nullptr,
                uint32_t constCount = 0) {
      // Words are indexed from after the byte count that Add writes, so a record offset becomes
      // (offset - 4) / 4: the buffer id at 16 is words[3] and the group at 32 is words[7].
      std::vector<uint32_t> words((DDI_DRAW_BYTES - 4) / 4);
      words[0] = DDI_CMD_BATCH_DRAW_GEOSET;
      words[(BATCH_DRAW_BUFFER - 4) / 4] = geoset;
      words[(BATCH_DRAW_GROUP - 4) / 4] = group;
      // This copies the pointer, not the constants, so the caller's array must live until the
      // batch has been drawn.
      memcpy(&words[(DDI_DRAW_CONSTS - 4) / 4], &consts, sizeof consts);
      words[(DDI_DRAW_CONST_COUNT - 4) / 4] = constCount;
      Add(words);
    }
    // Appends a record with its own size in front. The three words of a shader make 4 + 12 = 16
    // bytes, which puts the id at offset 8 and the flags at 12.
    void Add(const std::vector<uint32_t> &words) {
      size_t at = bytes.size();
      bytes.resize(at + 4 + 4 * words.size());
      DdiPut<uint32_t>(bytes.data(), at, (uint32_t)(4 + 4 * words.size()));
      memcpy(&bytes[at + 4], words.data(), 4 * words.size());
    }
    // Call it after the last record is added: the total at offset 12 is taken from the present
    // size, and a later Add may move the bytes from under the returned pointer.
    const DdiCommand *Record() {
      DdiPut<uint32_t>(bytes.data(), 0, DDI_BATCH_HEADER_BYTES);
      DdiPut<uint32_t>(bytes.data(), 4, DDI_CMD_DRAW_BATCH);
      DdiPut<uint32_t>(bytes.data(), 12, (uint32_t)bytes.size());
      return (const DdiCommand *)bytes.data();
    }
  };
};

TEST_F(DxBatch, TwoPassShaderDrawsTheRunTwiceThenEqualWithBias) {
  FakeTime fake;
  // File time counts 100 ns units, so 288000000000 of them are eight hours. Three whole spans plus
  // 12.3456789 seconds show that the time constant keeps only the remainder.
  fake.fileTime = 288000000000ull * 3 + 123456789;
  FakeTimeScope scope(&fake);
  Batch batch;
  batch.Shader(1, BATCH_SHADER_DEPTH_BIAS);
  for (uint32_t g = 1; g <= 3; ++g)
    batch.Geoset(g, 0);
  ASSERT_EQ(IDxDrawBatch(m_context, batch.Record()), DDI_RESULT_OK);

  // Pass 0 over items 1-3, then the depth test turns to EQUAL with a bias
  // of one step, then pass 1 over the same items.
  std::vector<std::string> seen;
  for (const std::string &call : D3dRecCalls()) {
    // The draw's last argument is its primitive count, and one digit is enough because the geosets
    // have one to three triangles.
    if (call.rfind("DrawIndexedPrimitive(", 0) == 0)
      seen.push_back("draw " + call.substr(call.rfind(' ') + 1, 1));
    else if (call.rfind("SetRenderState(23,", 0) == 0 || call.rfind("SetRenderState(195,", 0) == 0)
      seen.push_back(call);
  }
  // One step of a 16-bit depth range. SetRenderState takes an integer, so the expected text is
  // built from the float's bits.
  float bias = -1.0f / 65535.0f;
  uint32_t biasBits;
  memcpy(&biasBits, &bias, 4);
  std::vector<std::string> want = {"draw 1", "draw 2", "draw 3", "SetRenderState(23, 3)",
                                   "SetRenderState(195, " + std::to_string(biasBits) + ")",
                                   "draw 1", "draw 2", "draw 3"};
  EXPECT_EQ(seen, want);

  float t = (float)(123456789 / 1e7);
  const float *written = m_context->stateCache->vsConst[TIME_REGISTER];
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(written[k], t);
}

// Closing the window (Alt+F4) while a frame draws leaves the device's draws
// failing: with the window gone the frame ends quietly; with the window
// still there a failed draw is the device fault it always was.
TEST_F(DxBatch, FailedDrawAfterTheWindowClosedEndsTheFrame) {
  Batch batch;
  batch.Shader(1, 0);
  for (uint32_t g = 1; g <= 3; ++g)
    batch.Geoset(g, 0);
  // The death test runs its statement in a child process, so neither the armed failure nor the
  // half-drawn batch carries over into the rest of the test.
  EXPECT_DEATH(
      {
        D3dRecFail("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
        IDxDrawBatch(m_context, batch.Record());
      },
      "FAILED\\(result\\)");
  WinWindow window = m_context->devWindow;
  m_context->devWindow = 0;
  // The batch would make six draws, three items in each of two passes. The first succeeds and the
  // second fails, so two recorded draws mean that the other four were dropped.
  D3dRecFail("DrawIndexedPrimitive", D3DERR_INVALIDCALL, 1);
  EXPECT_EQ(IDxDrawBatch(m_context, batch.Record()), DDI_RESULT_OK);
  uint32_t draws = 0;
  for (const std::string &call : D3dRecCalls())
    draws += call.rfind("DrawIndexedPrimitive(", 0) == 0;
  EXPECT_EQ(draws, 2u) << "the draw after the failed one is not made";
  // The early exit must still clear this mark, since IDxBufferFreeAll asserts on it.
  EXPECT_EQ(m_context->drawInBatch, 0u);
  m_context->devWindow = window;
}

// A model's own constants reach the shader as the model keeps them: entries
// keyed by the constant's index past the built-in ids, sorted by it.
TEST_F(DxBatch, ModelConstantsAreFoundByTheirIndex) {
  // Index 1 has no binding in the generated shader and has to be passed over on the way to 3 and
  // 9, which land in c20 and c21.
  const GrSubmodelConstant consts[] = {{1, {1, 1, 1, 1}}, {3, {5, 6, 7, 8}}, {9, {2, 2, 2, 2}}};
  s_materialConsts = true;
  Batch batch;
  batch.Shader(1, 0);
  batch.Geoset(1, 0, consts, 3);
  ASSERT_EQ(IDxDrawBatch(m_context, batch.Record()), DDI_RESULT_OK);
  s_materialConsts = false;
  const float(*written)[4] = &m_context->stateCache->vsConst[MATERIAL_REGISTER];
  EXPECT_EQ(std::vector<float>(written[0], written[0] + 4), std::vector<float>({5, 6, 7, 8}));
  EXPECT_EQ(std::vector<float>(written[1], written[1] + 4), std::vector<float>({2, 2, 2, 2}));
}

}  // namespace

namespace {

DdiCommand *LightRecord(std::vector<uint8_t> *bytes, uint32_t slot, uint32_t type, float x,
                        float range) {
  // Slot at 8, kind at 12, x of the vector at 40 and range at 56; what is not set stays zero. The
  // result points into the caller's bytes.
  bytes->assign(60, 0);
  DdiPut<uint32_t>(bytes->data(), 0, 60);
  DdiPut<uint32_t>(bytes->data(), 4, DDI_CMD_LIGHT);
  DdiPut<uint32_t>(bytes->data(), 8, slot);
  DdiPut<uint32_t>(bytes->data(), 12, type);
  for (uint32_t i = 0; i < 3; ++i)
    DdiPut<float>(bytes->data(), 16 + 4 * i, 0.25f);
  DdiPut<float>(bytes->data(), 40, x);
  DdiPut<float>(bytes->data(), 56, range);
  return (DdiCommand *)bytes->data();
}

TEST_F(DxBatch, LightSlotsKeepAFiniteReachAndRefuseSlotsPastTheLast) {
  struct Case {
    uint32_t slot;
    float range;
    uint32_t result;
    // Range 64 gives 32 / 64 = 0.5. A zero or negative range is accepted and kept as given, but
    // its inverse becomes 0.
    float invRange32;
  } cases[] = {
      {0, 64.0f, DDI_RESULT_OK, 0.5f},
      {31, 0.0f, DDI_RESULT_OK, 0.0f},  // reaches nothing: no infinite 32 / 0
      {5, -4.0f, DDI_RESULT_OK, 0.0f},
      {32, 64.0f, DDI_RESULT_ERROR, 0},
      {0xFFFFFFFF, 64.0f, DDI_RESULT_ERROR, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.slot);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(IDxDrawSetLight(m_context, LightRecord(&bytes, c.slot, GR_LIGHT_OMNI, 1, c.range)),
              c.result);
    if (c.result != DDI_RESULT_OK)
      continue;
    const IDxLightSlot *light = IDxDrawGetLight(m_context, c.slot);
    EXPECT_EQ(light->invRange32, c.invRange32);
    EXPECT_EQ(light->range, c.range);
  }
}

// Lit shaders read every light constant at the register of its id.
void FakeGenerateLit(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t, uint32_t,
                     uint32_t, const uint32_t *, uint32_t) {
  tokens->SetCount(0);
  bindings->SetCount(0);
  tokens->Add(0xFFFE0101);
  tokens->Add(0x0000FFFF);
  // With the id as the register, a recorded register tells the test which constant was written.
  for (uint32_t id = 6; id <= 38; ++id) {
    bindings->Add(id);
    bindings->Add(id);
  }
}

TEST_F(DxBatch, EightLightsOfOneKindWriteSeven) {
  struct Case {
    uint32_t type;
    uint32_t vectorId;   // first direction or position constant
    uint32_t diffuseId;  // first diffuse constant
  } cases[] = {
      {GR_LIGHT_DIRECTIONAL, 15, 7},
      {GR_LIGHT_OMNI, 31, 23},
  };
  IDxShaderCacheSetGenerate(FakeGenerateLit);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    // The constant caches do not send an unchanged value again, so each kind starts from the reset
    // state rather than from what the one before it left.
    IDxDrawResetState(m_context);
    std::vector<uint8_t> bytes;
    for (uint32_t slot = 0; slot < 8; ++slot)
      ASSERT_EQ(IDxDrawSetLight(m_context, LightRecord(&bytes, slot, c.type, slot + 1.0f, 64)),
                DDI_RESULT_OK);
    Batch batch;
    batch.Shader(1, BATCH_SHADER_LIT);
    batch.Geoset(1, 0);
    // Finds the geoset record by counting back from the end, so it must be the last one added.
    // 0xFF turns on slots 0 to 7.
    DdiPut<uint32_t>(batch.bytes.data(), batch.bytes.size() - DDI_DRAW_BYTES + BATCH_DRAW_LIGHTS,
                     0xFF);
    D3dRecClearCalls();
    ASSERT_EQ(IDxDrawBatch(m_context, batch.Record()), DDI_RESULT_OK);

    // Registers written, and the x of each vector (the light's slot + 1).
    std::vector<uint32_t> vectors, diffuse;
    for (const std::string &call : Calls("SetVertexShaderConstantF(")) {
      uint32_t reg = (uint32_t)std::stoul(call.substr(call.find('(') + 1));
      // The window is eight registers wide although seven are expected, so a write for the eighth
      // light would show up as a 7 in the list.
      if (reg >= c.vectorId && reg < c.vectorId + 8)
        vectors.push_back(reg - c.vectorId);
      if (reg >= c.diffuseId && reg < c.diffuseId + 8)
        diffuse.push_back(reg - c.diffuseId);
    }
    std::vector<uint32_t> seven = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(vectors, seven);
    EXPECT_EQ(diffuse, seven);
    // Slot k was given x = k + 1, so this shows that lights are taken in slot order and slot 7 is
    // left out.
    for (uint32_t k = 0; k < 7; ++k)
      EXPECT_EQ(m_context->stateCache->vsConst[c.vectorId + k][0], k + 1.0f);
  }
}

TEST_F(DxBatch, HazeNeedsAnEndPastItsStart) {
  struct Case {
    float start, end;
    uint32_t enabled;
  } cases[] = {
      {0, 0, 0},
      {5, 5, 0},  // an empty span would divide by zero
      {10, 5, 0},
      {-3, 0, 0},
      {5, 10, 1},
      {0, 100, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    std::vector<uint8_t> bytes(20);
    DdiPut<uint32_t>(bytes.data(), 0, 20);
    DdiPut<uint32_t>(bytes.data(), 4, DDI_CMD_HAZE);
    DdiPut<uint32_t>(bytes.data(), 8, 0xFF336699);
    DdiPut<float>(bytes.data(), 12, c.start);
    DdiPut<float>(bytes.data(), 16, c.end);
    EXPECT_EQ(IDxDrawSetHaze(m_context, (const DdiCommand *)bytes.data()), DDI_RESULT_OK);
    const IDxHazeState *haze = IDxDrawGetHaze(m_context);
    EXPECT_EQ(haze->enabled, c.enabled);
    if (!c.enabled)
      continue;
    float span = c.end - c.start;
    // For 5..10 the span is 5 and the range is {5, 10, 0.2, 2}.
    const float want[4] = {c.start, c.end, 1 / span, c.end / span};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(haze->range[i], want[i]);
      EXPECT_TRUE(std::isfinite(haze->range[i]));
    }
    EXPECT_FLOAT_EQ(haze->color[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(haze->color[2], 0x99 / 255.0f);
  }
}

TEST(DxMatrix, InverseUndoesMirrorsAndZeroesSingularMatrices) {
  struct Case {
    const char *name;
    float m[16];
    // True where |determinant| is above 1e-8. The projection has 1.5 * 2 * 0.1 = 0.3 and its
    // mirror -0.3, while the tiny matrices have 1e-9 and -1e-9, so the sign must not decide what
    // counts as singular.
    bool invertible;
  } cases[] = {
      {"mirror", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1}, true},
      {"scaled mirror", {0, 2, 0, 0, 2, 0, 0, 0, 0, 0, -2, 0, 1, 0, 0, 1}, true},
      {"projection", {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1f, 0}, true},
      {"mirrored projection", {-1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1.001f, 1, 0, 0, -0.1f, 0}, true},
      {"flat", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
      {"tiny", {1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}, false},
      {"tiny mirror", {-1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    float inv[16], product[16];
    IDxMatrixInverse(inv, c.m);
    if (!c.invertible) {
      for (float v : inv)
        EXPECT_EQ(v, 0.0f);
      continue;
    }
    IDxMatrixMultiply(product, c.m, inv);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(product[i], DX_FAKE_IDENTITY[i], 1e-5f) << i;
  }
}

}  // namespace
