/*
 * Drives the state cache, the stage shaders and the vertex and pixel shader cache against a
 * recording Direct3D 9 device, then compares the calls it logged and the state it holds. Test data
 * enters through two fakes: FakeGetPass hands out the stage records in s_pass, and FakeGenerate
 * stands for the vertex shader generator and logs each key it is asked for. The fixture installs
 * both before a test body runs. A test that applies a pass fills s_pass first and uses a new
 * material id for new contents, because a shader object is made once per id.
 */
#include "engine/gr/dx9/dxshader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/utf.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxfakecore_test.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grstage.h"
#include "platform/d3d9/d3d9rec.h"

namespace {

// The material layer's pass, as the fake core gives it.
std::vector<uint32_t> s_pass;  // stage records of the one pass
uint32_t s_materialFlags;
// stageCounts is both input and output: on entry the entry for the pass holds the room the caller
// has, on return the stages written. A pass other than 0, or one with more stages than fit, gives
// 0 and leaves the stages untouched.
uint32_t FakeGetPass(uint32_t, uint32_t pass, uint32_t *stageCounts, uint32_t *stages,
                     uint32_t *flags, uint32_t *last) {
  *flags = s_materialFlags;
  // A stage record is nine words, so the 18 words of OneStagePass count as 2 stages, the
  // frame-buffer stage included.
  uint32_t count = (uint32_t)s_pass.size() / DDI_STAGE_WORDS;
  if (pass != 0 || stageCounts[pass] < count)
    return 0;
  stageCounts[pass] = count;
  std::copy(s_pass.begin(), s_pass.end(), stages);
  *last = 1;
  return 1;
}

// The keys the cache asks the generator for; each shader is a version and
// an end token.
std::vector<uint32_t> s_keys;
// Logs the key before giving a result, so s_keys also holds keys whose shader the device then
// refuses. Emptying both arrays first makes the result exactly two tokens and no bindings,
// whatever the arrays held on entry.
void FakeGenerate(TArray<uint32_t> *tokens, TArray<uint32_t> *bindings, uint32_t keyBits,
                  uint32_t, uint32_t, const uint32_t *, uint32_t) {
  s_keys.push_back(keyBits);
  tokens->SetCount(0);
  bindings->SetCount(0);
  tokens->Add(0xFFFE0101);
  tokens->Add(0x0000FFFF);
}

class DxShader : public DxRecordingTest {
protected:
  // The callbacks and the generator are in place before OpenDevice, so nothing done while opening
  // can reach others. s_keys is a global that outlives a test and must be emptied here for the key
  // counts to hold.
  void SetUp() override {
    DxRecordingTest::SetUp();
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->shaderGetPass = FakeGetPass;
    edit->shaderIsBinary = DxFakeIsBinary;
    s_materialFlags = 0x10;
    s_keys.clear();
    IDxShaderCacheSetGenerate(FakeGenerate);
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    ASSERT_TRUE(m_context->stateCache);
  }
  void TearDown() override {
    DxRecordingTest::TearDown();
    // Null selects the real generator again, which keeps the fake from leaking into tests outside
    // this fixture.
    IDxShaderCacheSetGenerate(nullptr);
  }
};

TEST_F(DxShader, ListsSendOnlyChangesAndDroppedStatesGoBackToDefault) {
  // A render list is two mask words followed by one value for each set bit. ALPHABLENDENABLE is
  // state 27, so bit 27 of the first word pairs with the single value 1, and the count of 3 covers
  // masks and value.
  const uint32_t blend[] = {1u << D3DRS_ALPHABLENDENABLE, 0, 1};
  IDxStateApplyRender(m_context, 3, blend);
  EXPECT_EQ(Calls("SetRenderState("), std::vector<std::string>{"SetRenderState(27, 1)"});
  D3dRecClearCalls();
  IDxStateApplyRender(m_context, 3, blend);
  EXPECT_TRUE(D3dRecCalls().empty());

  const uint32_t cull[] = {1u << D3DRS_CULLMODE, 0, D3DCULL_NONE};
  // State 27 is missing from this list, so it returns to its default 0, and that call comes before
  // the new cull mode is sent.
  IDxStateApplyRender(m_context, 3, cull);
  EXPECT_EQ(Calls("SetRenderState("),
            (std::vector<std::string>{"SetRenderState(27, 0)", "SetRenderState(22, 1)"}));

  // A stage list: TEXCOORDINDEX of stage 3 back to its default, 3.
  EXPECT_EQ(IDxStateDefaultStage(3, D3DTSS_TEXCOORDINDEX), 3u);
  // Stage lists have one mask word, so the count is 2 here and 1 for the empty list. The value 0
  // differs from the default of stage 3, which gives the empty list something to undo.
  const uint32_t coords[] = {1u << D3DTSS_TEXCOORDINDEX, 0};
  const uint32_t empty[] = {0};
  IDxStateApplyStage(m_context, 3, 2, coords);
  D3dRecClearCalls();
  IDxStateApplyStage(m_context, 3, 1, empty);
  EXPECT_EQ(Calls("SetTextureStageState("),
            std::vector<std::string>{"SetTextureStageState(3, 11, 3)"});
  EXPECT_EQ(State().stageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
}

TEST_F(DxShader, SingleStateSetterKeepsTheDefaultOutOfTheMask) {
  IDxStateSetRender(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
  EXPECT_TRUE(D3dRecCalls().empty());  // the cache already holds the default
  IDxStateSetRender(m_context, D3DRS_CULLMODE, D3DCULL_CW);
  // Going back to the default still needs a device call, since the device holds CW by now, but the
  // state's bit in rsMask must be clear afterwards.
  IDxStateSetRender(m_context, D3DRS_CULLMODE, D3DCULL_CCW);
  EXPECT_EQ(Calls("SetRenderState("),
            (std::vector<std::string>{"SetRenderState(22, 2)", "SetRenderState(22, 3)"}));
  EXPECT_EQ(m_context->stateCache->rsMask[0] & (1u << D3DRS_CULLMODE), 0u);
}

TEST_F(DxShader, FileListsAreCheckedWhenLoaded) {
  struct Case {
    std::vector<uint32_t> list;
    bool render, ok;
  } cases[] = {
      {{1u << 27, 0, 1}, true, true},
      {{1u << 27, 0}, true, false},            // a value short
      {{0, 1u << 1, 5, 6}, true, false},       // one too many
      {{1u << D3DSAMP_MINFILTER, 2}, false, true},
      {{1u << D3DSAMP_BORDERCOLOR, 0}, false, false},  // no default to go back to
      {{}, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.list));
    uint32_t count = (uint32_t)c.list.size();
    // An empty vector may return a non-null data pointer, so null is passed explicitly to test a
    // zero count with no list.
    const uint32_t *list = c.list.empty() ? nullptr : c.list.data();
    EXPECT_EQ(c.render ? IDxStateCheckRenderList(count, list)
                       : IDxStateCheckSamplerList(count, list),
              c.ok);
  }
}

// SHADER_BUILTIN_CONSTS doubles as the "not found" result. Names must match exactly: wrong case, a
// missing prefix or an index past the last one all fail.
TEST_F(DxShader, BuiltinConstantNames) {
  EXPECT_EQ(IDxStateBuiltinConst("grWorld"), 3u);
  EXPECT_EQ(IDxStateBuiltinConst("grLightPtPos7"), 38u);
  EXPECT_EQ(IDxStateBuiltinConst("grBones"), 53u);
  EXPECT_EQ(IDxStateBuiltinConst("grworld"), SHADER_BUILTIN_CONSTS);
  EXPECT_EQ(IDxStateBuiltinConst("World"), SHADER_BUILTIN_CONSTS);
  EXPECT_EQ(IDxStateBuiltinConst("grTexTrans8"), SHADER_BUILTIN_CONSTS);
}

// One texture stage (texture 0, coordinate set 0) and the frame-buffer
// stage with the blend mode.
std::vector<uint32_t> OneStagePass(uint32_t blendMode, uint32_t texFlags) {
  // Two records of nine words. The texture flags are the fourth word of the first, the blend mode
  // the second word of the frame-buffer record, which must stay last.
  return {0x1 | 0x2, 13, 0, texFlags, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
          0, blendMode, GR_TEXOPS, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
}

TEST_F(DxShader, BlendModesGiveTheirAlphaTest) {
  struct Case {
    uint32_t mode, texFlags;
    uint32_t src, dest, func, ref;
  } cases[] = {
      {2, GR_TEXFLAG_OPAQUE_ALPHA, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_LESSEQUAL, 63},
      {2, 0, D3DBLEND_ONE, D3DBLEND_ZERO, D3DCMP_LESSEQUAL, 127},
      {5, GR_TEXFLAG_OPAQUE_ALPHA, D3DBLEND_ONE, D3DBLEND_SRCALPHA, D3DCMP_GREATEREQUAL, 0},
      {7, 0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DCMP_GREATEREQUAL, 1},
      {3, 0, D3DBLEND_ONE, D3DBLEND_ONE, D3DCMP_ALWAYS, 0},
  };
  uint32_t id = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // The shader is built from s_pass when its id is first used, hence the id++ below: a repeated
    // id would return the object of the previous case.
    s_pass = OneStagePass(c.mode, c.texFlags);
    IDxPassOutputs out = {};
    uint32_t last = 0;
    ASSERT_EQ(IDxShaderApplyPass(m_context, id++, 0, &out, &last), 1u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(out.textureCount, 1u);
    EXPECT_EQ(out.textures[0], 0);
    EXPECT_EQ(out.texCoords[0], 0u);
    D3dRecState s = State();
    EXPECT_EQ(s.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(s.renderStates[D3DRS_SRCBLEND], c.src);
    EXPECT_EQ(s.renderStates[D3DRS_DESTBLEND], c.dest);
    // The table has no column for the enable state. It follows from the function: ALWAYS, as in
    // mode 3, means the alpha test is off.
    EXPECT_EQ(s.renderStates[D3DRS_ALPHATESTENABLE], c.func != D3DCMP_ALWAYS ? 1u : 0u);
    EXPECT_EQ(s.renderStates[D3DRS_ALPHAFUNC], c.func);
    EXPECT_EQ(s.renderStates[D3DRS_ALPHAREF], c.ref);
    EXPECT_EQ(s.renderStates[D3DRS_CULLMODE], (uint32_t)D3DCULL_NONE);
    EXPECT_EQ(s.stageStates[0][D3DTSS_COLOROP], (uint32_t)D3DTOP_MODULATE);
    EXPECT_EQ(s.samplerStates[0][D3DSAMP_MINFILTER], (uint32_t)D3DTEXF_LINEAR);
  }
}

TEST_F(DxShader, PassesShorterThanTheLastDisableTheNextStage) {
  std::vector<uint32_t> two = OneStagePass(0, 0);
  // Inserted between the two existing records, so the frame-buffer stage stays at the end and the
  // pass has 27 words, 3 stages.
  two.insert(two.begin() + DDI_STAGE_WORDS,
             {0x1 | 0x2, 13, 13, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  s_pass = two;
  IDxPassOutputs out;
  uint32_t last;
  ASSERT_EQ(IDxShaderApplyPass(m_context, 1, 0, &out, &last), 1u);
  EXPECT_EQ(State().stageStates[1][D3DTSS_COLOROP], (uint32_t)D3DTOP_MODULATE);
  s_pass = OneStagePass(0, 0);
  ASSERT_EQ(IDxShaderApplyPass(m_context, 2, 0, &out, &last), 1u);
  // Direct3D stops its texture stages at the first disabled one. Without this the one-texture pass
  // would still modulate with stage 1 of the material before it.
  EXPECT_EQ(State().stageStates[1][D3DTSS_COLOROP], (uint32_t)D3DTOP_DISABLE);
}

TEST_F(DxShader, MaterialsTheDeviceCannotStageAreInvalid) {
  // Two texture stages on a device that takes one: the material layer gives
  // up, and prepare reports the shader unusable.
  m_context->adapter.stageCount = 1;
  std::vector<uint32_t> two = OneStagePass(0, 0);
  two.insert(two.begin() + DDI_STAGE_WORDS,
             {0x1 | 0x2, 13, 13, 0, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
  s_pass = two;
  EXPECT_EQ(IDxShaderPrepare(m_context, 4), (uint32_t)DDI_RESULT_FAILED);
  s_pass = OneStagePass(0, 0);
  EXPECT_EQ(IDxShaderPrepare(m_context, 5), (uint32_t)DDI_RESULT_OK);
  IDxShaderRelease(m_context, 5);
  EXPECT_EQ(m_context->stateCache->shaders[5], nullptr);
}

// Drains the queue, dropping the severities. A UTF-16 unit needs at most three UTF-8 bytes, which
// sets the buffer size.
std::vector<std::string> ReadLog(LogQueue *q) {
  std::vector<std::string> out;
  unsigned severity;
  while (const char16_t *text = LogQueueRead(q, &severity)) {
    char utf8[LOG_MAX_CHARS * 3];
    UtfToUtf8(utf8, text, sizeof utf8);
    out.push_back(utf8);
  }
  return out;
}

TEST_F(DxShader, RefusedVertexShadersLowerTheKeyUntilOneIsTaken) {
  s_pass = OneStagePass(0, 0);
  IDxShaderGet(m_context, 0);
  m_context->stateCache->hazeOn = 1;
  // Lets six creations fail and the seventh succeed, matching the seven keys expected below.
  D3dRecFail("CreateVertexShader", E_FAIL, 0, 6);
  LogQueue *log = LogQueueOpen(0);
  uint32_t registers[SHADER_BUILTIN_CONSTS];
  IDxVertexBind bind = {m_context, 0, 0, 0, D3DFVF_XYZ, 2, 3, nullptr, 0, registers};
  IDxShaderBindVertex(&bind);
  // Directional lights start at bit 0, point lights at bit 3 and haze at bit 6, so key(2, 3, 0) is
  // 2 | 24 = 26. The expected order gives up point lights one by one, then directional lights, and
  // changes the haze field last.
  auto key = [](uint32_t dir, uint32_t point, uint32_t haze) {
    return dir | point << 3 | haze << 6;
  };
  EXPECT_EQ(s_keys, (std::vector<uint32_t>{key(2, 3, 0), key(2, 2, 0), key(2, 1, 0),
                                           key(2, 0, 0), key(1, 0, 0), key(0, 0, 0),
                                           key(0, 0, 2)}));
  std::vector<std::string> logged = ReadLog(log);
  LogQueueClose(log);
  EXPECT_EQ(std::count(logged.begin(), logged.end(),
                       "Failed to create vertex shader, reducing complexity.\n"),
            6);
  EXPECT_NE(State().vertexShader, 0u);

  // The same key again finds the simplified shader without a new attempt.
  D3dRecClearCalls();
  // The shader is already set on the device, so even SetVertexShader is left out, and s_keys stays
  // at seven.
  IDxShaderBindVertex(&bind);
  EXPECT_TRUE(Calls("CreateVertexShader").empty());
  EXPECT_TRUE(Calls("SetVertexShader").empty());
  EXPECT_EQ(s_keys.size(), 7u);
}

// A key whose constants do not fit below the bones is lowered like a shader
// the device refused, with the generator itself rather than a stand-in.
TEST_F(DxShader, KeysTooLargeForTheGeneratorAreLowered) {
  IDxShaderCacheSetGenerate(nullptr);
  LogQueue *log = LogQueueOpen(0);
  const uint32_t matrices[7] = {0x1003B, 0x1003B, 0x1003B, 0x1003B,
                                0x1003B, 0x1003B, 0x1003B};
  IDxConstTable table;
  IDirect3DVertexShader9 *shader = IDxShaderCacheGetVertex(
      m_context->stateCache->shaderCache, &table, 7 | 7 << 3 | 1 << 6 | 1 << 8,
      D3DFVF_XYZ | D3DFVF_NORMAL, -1, 7, matrices, 20);
  std::vector<std::string> logged = ReadLog(log);
  LogQueueClose(log);
  EXPECT_NE(shader, nullptr);
  EXPECT_GT(table.count, 0u);
  EXPECT_GE(std::count(logged.begin(), logged.end(),
                       "Failed to create vertex shader, reducing complexity.\n"),
            1);
  // One creation in all shows that the lowered keys failed in the generator and never reached the
  // device. The number of lowering steps is left open above.
  EXPECT_EQ(Calls("CreateVertexShader").size(), 1u);
}

// A shader record "SHAD" with its tokens and one constant.
std::vector<uint8_t> Record(uint32_t version, const char *name) {
  // The size in the second word, the three 20s and the final 8 are placeholders, all overwritten
  // below.
  std::vector<uint32_t> w = {0x44414853, 0, 2, 20, 1, 20, 20, version, 0x0000FFFF, 5 | 1u << 16, 8};
  // offsets: tokens at 28 (12 + 16), descriptors at 36 (20 + 16), names
  // table at 40 (24 + 16), name at 44 (40 + 4).
  w[3] = 16, w[5] = 16, w[6] = 16;
  w[10] = 4;
  std::vector<uint8_t> bytes;
  for (uint32_t word : w)
    for (int b = 0; b < 4; ++b)
      bytes.push_back((uint8_t)(word >> 8 * b));
  // The terminator is pushed before the test for it, so it is part of the record.
  for (const char *c = name;; ++c) {
    bytes.push_back((uint8_t)*c);
    if (!*c)
      break;
  }
  while (bytes.size() % 4)
    bytes.push_back(0);
  // The size leaves out the first two words. With "grWorld" the record is 44 + 8 = 52 bytes and
  // the size 44; "grView" is padded to the same length.
  uint32_t size = (uint32_t)bytes.size() - 8;
  for (int b = 0; b < 4; ++b)
    bytes[4 + b] = (uint8_t)(size >> 8 * b);
  return bytes;
}

TEST_F(DxShader, EqualRecordsShareOneIdUntilBothAreReleased) {
  IDxShaderCache *cache = m_context->stateCache->shaderCache;
  std::vector<uint8_t> a = Record(0xFFFF0101, "grWorld"), b = Record(0xFFFF0101, "grWorld");
  // Same size, version and register as the others, so only the constant's name can tell it apart.
  std::vector<uint8_t> other = Record(0xFFFF0101, "grView");
  uint32_t ida = IDxShaderCacheAddRecord(cache, a.data());
  uint32_t idb = IDxShaderCacheAddRecord(cache, b.data());
  uint32_t idc = IDxShaderCacheAddRecord(cache, other.data());
  EXPECT_EQ(ida, idb);
  EXPECT_NE(ida, idc);
  IDxConstTable table;
  IDirect3DPixelShader9 *ps = IDxShaderCacheGetPixel(cache, ida, &table);
  ASSERT_TRUE(ps);
  ASSERT_EQ(table.count, 1u);
  // The name has been resolved to built-in constant 3, and the register word comes through from
  // the record unchanged.
  EXPECT_EQ(table.pairs[0], 3u);
  EXPECT_EQ(table.pairs[1], 5u | 1u << 16);
  // Counted after the pixel shader exists, so the last release must lower it by exactly one.
  uint32_t live = D3dRecLiveObjects();
  IDxShaderCacheRelease(cache, ida);
  EXPECT_EQ(D3dRecLiveObjects(), live);  // still held by the other material
  IDxShaderCacheRelease(cache, idb);
  EXPECT_EQ(D3dRecLiveObjects(), live - 1);
  // This record was never released, so adding it again finds its old id. The different record
  // after it takes the id freed by the two releases.
  EXPECT_EQ(IDxShaderCacheAddRecord(cache, other.data()), idc);
  EXPECT_EQ(IDxShaderCacheAddRecord(cache, Record(0xFFFF0104, "grWorld").data()), ida);
}

}  // namespace
