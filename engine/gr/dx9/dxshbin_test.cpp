/*
 * Tests binary shaders from material bytes to recorded device state. A JSON description becomes a
 * file through one of two Python packers, s_file holds it, and FakeGetBinary serves its "DX9S"
 * chunk when Make() has the shader array build an object. The tests then read the object's
 * outputs, the log and the state of the recording device. Because the constructor reads its input
 * once, s_file, the filter, the quality level and the device versions must be set before Make().
 */
#include "engine/gr/dx9/dxshbin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxenum.h"
#include "engine/gr/dx9/dxrec_test.h"
#include "engine/gr/dx9/dxstate.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmat_internal.h"
#include "platform/d3d9/d3d9rec.h"
#include "platform/d3d9/d3d9tok.h"
#include "testing/paths.h"
#include "testing/python.h"

namespace {

// Material binaries come from Python: `call` turns a description into the
// bytes of a file.
std::vector<uint8_t> RunPacker(const char *call, const std::string &desc) {
  // `call` is pasted into the script as code, while the description goes in through standard input
  // and so needs no quoting. The bytes come back as one line of hex.
  std::string script = "import sys, json\nsys.path[:0] = ['" + SourcePath("tools") + "', '" +
                       SourcePath("engine/gr/dx9/testdata") + "']\nimport qmatwrite, qmatpack\nprint(" +
                       call + "(json.loads(sys.stdin.read())).hex())\n";
  std::vector<std::string> lines = PythonRun(script, desc);
  // No output gives an empty file, which a test has to tell apart from a binary that was refused.
  return lines.empty() ? std::vector<uint8_t>{} : FromHex(lines[0]);
}

// The project's writer.
std::vector<uint8_t> WriteQmat(const std::string &desc) {
  return RunPacker("qmatwrite.build", desc);
}

// The tests' own packer, written separately from the writer and laying the
// records out the other way round (most offsets negative).
std::vector<uint8_t> PackQmat(const std::string &desc) {
  return RunPacker("qmatpack.pack", desc);
}

// A test parameter; the name becomes part of the test's name.
struct Packer {
  const char *name;
  std::vector<uint8_t> (*build)(const std::string &desc);
};
const Packer PACKERS[] = {{"Writer", WriteQmat}, {"Packer", PackQmat}};
// Found by googletest through argument lookup, so a failing case prints the packer's name and not
// its raw bytes.
void PrintTo(const Packer &packer, std::ostream *out) {
  *out << packer.name;
}

// Collects what is logged while it lives.
struct LogCapture {
  // Opened on construction, so the capture has to exist before the call whose messages are wanted.
  LogQueue *queue = LogQueueOpen(0);
  ~LogCapture() { LogQueueClose(queue); }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    unsigned severity;
    // Reads until the queue has no more text.
    while (const char16_t *text = LogQueueRead(queue, &severity))
      lines.push_back(text);
    return lines;
  }
};

// Assembles shader text into a JSON array of decimal words; for PS11 it starts with 4294902017,
// which is 0xFFFF0101.
std::string Tokens(const char *text) {
  std::vector<uint32_t> tokens;
  std::string error;
  // EXPECT and not ASSERT, because googletest's fatal assertions need a function that returns
  // void.
  EXPECT_TRUE(D3dTokAssemble(text, strlen(text), &tokens, &error)) << error;
  std::string out = "[";
  for (size_t i = 0; i < tokens.size(); ++i)
    out += (i ? "," : "") + std::to_string(tokens[i]);
  return out + "]";
}

// Versions 0x200 and 0x101, which the descriptions below give as 512 and 257.
const char *PS20 = "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char *PS11 = "ps_1_1\ntex t0\nmov r0, t0\n";

// The chunk pointer handed to the reader points into this vector, so it must stay unchanged while
// an object is being built.
std::vector<uint8_t> s_file;
uint32_t s_materialFlags;
// Two entries, so a transform reference with index 2 or more is past the end.
std::vector<uint32_t> s_transforms = {40, 41};
const void *FakeGetBinary(uint32_t, uint32_t tag, uint32_t *flags, uint32_t *count,
                          const uint32_t **transforms) {
  *flags = s_materialFlags;
  *count = (uint32_t)s_transforms.size();
  *transforms = s_transforms.data();
  // Not passed on: the reader takes the size from the chunk's own second word.
  uint32_t size;
  return GrMaterialFindChunk(s_file, tag, &size);
}
// Sends each material to the binary factory.
uint32_t FakeIsBinary(uint32_t) {
  return 1;
}
// No stage shader can be built: a material without a technique has no passes.
uint32_t FakeGetPass(uint32_t, uint32_t, uint32_t *, uint32_t *, uint32_t *flags, uint32_t *) {
  *flags = 0;
  return 0;
}
uint32_t s_filter;
uint32_t (*s_savedMetric)(uint32_t, uint32_t, uint32_t *);
// Answers the texture filter metric from s_filter, where 1 is anisotropic, and passes other
// metrics to the saved callback.
uint32_t FakeMetric(uint32_t device, uint32_t metric, uint32_t *value) {
  if (metric == 12) {
    *value = s_filter;
    return 1;
  }
  return s_savedMetric(device, metric, value);
}

class DxShaderBinary : public DxRecordingTest {
protected:
  void SetUp() override {
    DxRecordingTest::SetUp();
    // The fakes go in before OpenDevice(), so the device is opened with them in place.
    DdiCoreCallbacks *edit = GrCoreCallbacksEdit();
    edit->shaderGetBinary = FakeGetBinary;
    edit->shaderIsBinary = FakeIsBinary;
    edit->shaderGetPass = FakeGetPass;
    s_savedMetric = m_saved.deviceGetMetric;
    edit->deviceGetMetric = FakeMetric;
    // Statics outlive a test, so the values an earlier one set are put back here.
    s_filter = 0;
    s_materialFlags = 0;
    ASSERT_NO_FATAL_FAILURE(OpenDevice());
    ASSERT_TRUE(m_context->stateCache);
  }
  // A fresh shader object for material 1 from s_file.
  IDx9::CShader *Make() {
    // Without the release, the array could return the object built from an earlier s_file.
    IDxShaderRelease(m_context, 1);
    return IDxShaderGet(m_context, 1);
  }
};

// The technique and sampler cases run over binaries from both packers.
class DxShaderBinaryPacked : public DxShaderBinary, public testing::WithParamInterface<Packer> {
protected:
  std::vector<uint8_t> Build(const std::string &desc) { return GetParam().build(desc); }
};

// A technique with one pass. `ps` is the version it asks for, in decimal; `shader` is an index
// into the shader array. `options` comes back through PassVertexInfo and so tells which technique
// was chosen.
std::string Technique(const char *name, const char *ps, uint32_t shader, uint32_t options) {
  return std::string("{\"name\":\"") + name + "\",\"ps\":" + ps +
         ",\"passes\":[{\"ps\":" + std::to_string(shader) +
         ",\"options\":" + std::to_string(options) + "}]}";
}

// Walks the choice of technique: the first one whose letter fits the quality level, else the last
// one the device can run.
TEST_P(DxShaderBinaryPacked, TechniqueFollowsQualityAndDeviceVersions) {
  std::string shaders = "\"shaders\":[{\"tokens\":" + Tokens(PS20) + "},{\"tokens\":" +
                        Tokens(PS11) + "}]";
  std::string high = Technique("high", "512", 0, 1), low = Technique("low", "257", 1, 2);
  // Its first letter is none of h, m and l, so it is taken with a log line although "high" would
  // fit at quality 3.
  std::string odd = Technique("xtra", "257", 1, 4);
  // At quality 2 "high" is passed over because it needs 3, and "low" is taken. A device at
  // 0xFFFF0104 cannot run version 0x200, so "high" alone leaves nothing to choose.
  struct Case {
    std::string techniques;
    uint32_t quality, psVersion;
    uint32_t options;  // of the chosen technique's pass; 0 none chosen
    std::u16string logged = u"";
  } cases[] = {
      {high + "," + low, 1, 0xFFFF0200, 2},
      {high + "," + low, 2, 0xFFFF0200, 2},
      {high + "," + low, 3, 0xFFFF0200, 1},
      {high, 1, 0xFFFF0200, 1},            // the last candidate
      {high + "," + low, 0, 0xFFFF0200, 0},  // binaries switched off
      {high, 3, 0xFFFF0104, 0},            // the device cannot run it
      {high + "," + low, 3, 0xFFFF0104, 2},
      {odd + "," + high, 3, 0xFFFF0200, 4, u"Invalid shader technique name for 1."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.techniques + " quality " + std::to_string(c.quality));
    s_file = Build("{" + shaders + ",\"techniques\":[" + c.techniques + "]}");
    // Read by the constructor, so both go in before Make().
    m_context->shaderDetail = c.quality;
    m_context->adapter.psVersion = c.psVersion;
    // Opened for each case, so a message from one case does not count in the next.
    LogCapture log;
    IDx9::CShader *shader = Make();
    EXPECT_EQ(log.Lines(), c.logged.empty() ? std::vector<std::u16string>{}
                                            : std::vector<std::u16string>{c.logged});
    // The fake stage shader builds nothing, so an object without a technique reports no passes at
    // all.
    if (!c.options) {
      EXPECT_EQ(shader->PassCount(), 0u);
      continue;
    }
    ASSERT_EQ(shader->PassCount(), 1u);
    IDxPassVertexInfo info;
    shader->PassVertexInfo(0, &info);
    EXPECT_EQ(info.vertexOptions, c.options);
    EXPECT_EQ(info.vertexShaderId, -1);  // generated
  }
}

// One pass that exercises each kind of list, checked both in what ApplyPass returns and in what
// reaches the device.
TEST_P(DxShaderBinaryPacked, PassAppliesStatesSamplersAndAnisotropy) {
  // Sampler 0 LINEAR/LINEAR/LINEAR, sampler 1 POINT min filter.
  uint32_t linear = 1u << D3DSAMP_MAGFILTER | 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
  // A state list is a mask and then its values in bit order: 0xE0, 2, 2, 2 makes the
  // magnification, minification and mip filters linear. Of the texGen words only 257 has bit
  // 0x100, so stage 1 alone is projected. Flags 258 is 0x100 plus 0x2.
  std::string spec =
      "{\"samplers\":[{\"texture\":0,\"states\":[" + std::to_string(linear) + ",2,2,2]}," +
      "{\"texture\":1,\"states\":[" + std::to_string(1u << D3DSAMP_MINFILTER) + ",1]}," +
      "{\"texture\":2,\"states\":[" + std::to_string(linear) + ",2,2,2]}]," +
      "\"shaders\":[{\"tokens\":" + Tokens(PS20) +
      ",\"constants\":[{\"name\":\"grHazeColor\",\"first\":0,\"count\":1}]}]," +
      "\"techniques\":[{\"name\":\"high\",\"ps\":512,\"passes\":[{\"ps\":0,\"samplers\":[0,1,2]," +
      "\"render\":[" + std::to_string(1u << D3DRS_ALPHABLENDENABLE) + ",0,1]," +
      "\"texgen\":[0,257,1],\"transforms\":[4294967295,257,7],\"flags\":258}]}]}";
  s_file = Build(spec);
  s_filter = 1;
  // With the 16 bit cleared and 8 and 4 set, the highest remaining step, 8, is the maximum
  // expected below.
  m_context->adapter.caps = (m_context->adapter.caps & ~(IDX_CAPS_ANISOTROPY_16)) |
                            IDX_CAPS_ANISOTROPY_8 | IDX_CAPS_ANISOTROPY_4;
  // ApplyPass sets a fog colour only while haze is on.
  m_context->stateCache->hazeOn = 1;
  IDx9::CShader *shader = Make();
  ASSERT_EQ(shader->PassCount(), 1u);
  IDxPassOutputs out = {};
  ASSERT_TRUE(shader->ApplyPass(0, &out));
  // A refused pass leaves `out` alone, so the checks below still see the results of pass 0.
  EXPECT_FALSE(shader->ApplyPass(1, &out));
  ASSERT_EQ(out.textureCount, 3u);
  EXPECT_EQ(std::vector<int32_t>(out.textures, out.textures + 3), (std::vector<int32_t>{0, 1, 2}));
  // None, the second entry with bit 0x100, an index past the table.
  EXPECT_EQ(std::vector<int32_t>(out.transforms, out.transforms + 3),
            (std::vector<int32_t>{-1, 41 + 0x100, -1}));
  EXPECT_EQ(out.passFlags, 258u);
  EXPECT_EQ(out.constantCount, 1u);

  D3dRecState state;
  ASSERT_TRUE(D3dRecGetState(m_context->device, &state));
  EXPECT_EQ(state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(state.renderStates[D3DRS_CULLMODE], (uint32_t)D3DCULL_CW);  // pass flag 0x2
  EXPECT_EQ(state.renderStates[D3DRS_FOGCOLOR], 0xFF7F7F7Fu);          // pass flag 0x100
  EXPECT_EQ(state.stageStates[1][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_PROJECTED);
  EXPECT_EQ(state.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS], 0u);
  // Linear samplers are upgraded; the pass sets their anisotropy although their lists never named
  // it.
  for (uint32_t s : {0u, 2u}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(state.samplerStates[s][D3DSAMP_MINFILTER], (uint32_t)D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(state.samplerStates[s][D3DSAMP_MIPFILTER], (uint32_t)D3DTEXF_LINEAR);
    EXPECT_EQ(state.samplerStates[s][D3DSAMP_MAXANISOTROPY], 8u);
  }
  // The point filter keeps its list as stored, and the anisotropy stays at 1, the Direct3D 9
  // default.
  EXPECT_EQ(state.samplerStates[1][D3DSAMP_MINFILTER], (uint32_t)D3DTEXF_POINT);
  EXPECT_EQ(state.samplerStates[1][D3DSAMP_MAXANISOTROPY], 1u);
  EXPECT_NE(state.pixelShader, 0u);
}

// The last argument names the cases Writer and Packer instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Packers, DxShaderBinaryPacked, testing::ValuesIn(PACKERS),
                         [](const testing::TestParamInfo<Packer> &info) {
                           return std::string(info.param.name);
                         });

// Everything the shader object hands on or sets for each of its passes,
// applied from default states.
std::vector<uint32_t> Taken(IDxContext *context, IDx9::CShader *shader) {
  // One flat list, so two objects can be compared with a single ==. The pass count comes first,
  // then each pass in turn.
  std::vector<uint32_t> out = {shader->PassCount()};
  for (uint32_t pass = 0; pass < shader->PassCount(); ++pass) {
    static const uint32_t DEFAULTS[2] = {0, 0};
    // Lists with empty masks: two words for render states, one for stages and samplers. Without
    // them, states left by an earlier pass or object would leak into the comparison.
    IDxStateApplyRender(context, 2, DEFAULTS);
    // Two units are enough, as the description compared here uses no more than two samplers in a
    // pass.
    for (uint32_t s = 0; s < 2; ++s) {
      IDxStateApplyStage(context, s, 1, DEFAULTS);
      IDxStateApplySampler(context, s, 1, DEFAULTS);
    }
    IDxPassOutputs o = {};
    EXPECT_TRUE(shader->ApplyPass(pass, &o));
    out.push_back(o.textureCount);
    out.insert(out.end(), o.textures, o.textures + o.textureCount);
    out.push_back(o.texGenCount);
    out.insert(out.end(), o.texCoords, o.texCoords + o.texGenCount);
    out.insert(out.end(), o.transforms, o.transforms + o.texGenCount);
    out.push_back(o.passFlags);
    // Two words for each constant: its id and its registers.
    out.insert(out.end(), o.constants, o.constants + 2 * o.constantCount);
    IDxPassVertexInfo v;
    shader->PassVertexInfo(pass, &v);
    // Ids depend on what the cache already holds, so only whether there is a vertex shader is
    // compared.
    out.insert(out.end(), {v.vertexShaderId >= 0, v.vertexOptions, v.texGenCount});
    out.insert(out.end(), v.texGen, v.texGen + v.texGenCount);
    D3dRecState state;
    EXPECT_TRUE(D3dRecGetState(context->device, &state));
    out.insert(out.end(), std::begin(state.renderStates), std::end(state.renderStates));
    for (uint32_t s = 0; s < 2; ++s) {
      out.insert(out.end(), std::begin(state.samplerStates[s]), std::end(state.samplerStates[s]));
      out.insert(out.end(), std::begin(state.stageStates[s]), std::end(state.stageStates[s]));
    }
    // Likewise a yes or no, since the shader's handle may differ between two objects.
    out.push_back(state.pixelShader != 0);
  }
  return out;
}

// Where records and arrays lie inside "DX9S" is the writer's choice, and the
// two packers choose differently on purpose, so their "DX9S" bytes differ.
// The header, "GRMT" and "GRSN" are laid out field by field and must match
// byte for byte; of "DX9S", what the reader takes from either must match.
TEST_F(DxShaderBinary, PackersAgreeOnWhatTheReaderTakes) {
  uint32_t linear = 1u << D3DSAMP_MAGFILTER | 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
  // The first technique has two passes, one with a vertex shader and one without, so both cases
  // are compared. The third shader serves only "low", which the settings below do not choose.
  std::string desc =
      "{\"grmt\":{\"texArrayRange\":2,\"textures\":2,\"texTransformRange\":1,\"sort\":5,"
      "\"options\":257,\"types\":3,\"words\":[1,2,3,4294967295]},"
      "\"grsn\":[[1,2],[3,4],[5,6],[7,8],[9,10]],"
      "\"samplers\":[{\"texture\":1,\"states\":[" + std::to_string(linear) + ",2,2,2]}," +
      "{\"texture\":0,\"states\":[" + std::to_string(1u << D3DSAMP_MINFILTER) + ",1]}]," +
      "\"shaders\":[{\"tokens\":" + Tokens(PS20) +
      ",\"constants\":[{\"name\":\"grHazeColor\",\"first\":0,\"count\":1},"
      "{\"name\":\"matTint\",\"first\":1,\"count\":2}]},"
      "{\"tokens\":" + Tokens("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n") + "}," +
      "{\"tokens\":" + Tokens(PS11) + "}]," +
      "\"techniques\":[{\"name\":\"high\",\"ps\":512,\"vs\":257,\"passes\":["
      "{\"ps\":0,\"vs\":1,\"samplers\":[0,1],\"render\":[" +
      std::to_string(1u << D3DRS_ALPHABLENDENABLE) + ",0,1]," +
      "\"texgen\":[0,257],\"transforms\":[1,256],\"options\":5,\"flags\":1},"
      "{\"ps\":0,\"samplers\":[1],\"flags\":130}]},"
      "{\"name\":\"low\",\"ps\":257,\"passes\":[{\"ps\":2}]}]}";
  std::vector<uint8_t> files[] = {WriteQmat(desc), PackQmat(desc)};
  size_t before[2];
  for (int i = 0; i < 2; ++i) {
    uint32_t size;
    const uint8_t *chunk = GrMaterialFindChunk(files[i], 0x53395844, &size);
    ASSERT_TRUE(chunk);
    ASSERT_TRUE(IDxShaderBinaryCheck(chunk));
    // Where the "DX9S" chunk starts in each file, which is also the number of bytes ahead of it.
    before[i] = chunk - files[i].data();
  }
  EXPECT_EQ(HexBytes(files[0].data(), before[0]), HexBytes(files[1].data(), before[1]));

  // These settings make "high" the choice: quality 3, pixel model 2.0 for its 512 and vertex model
  // 1.1 for its 257.
  m_context->shaderDetail = 3;
  m_context->adapter.psVersion = 0xFFFF0200;
  m_context->adapter.vsVersion = 0xFFFE0101;
  m_context->stateCache->hazeOn = 1;
  s_filter = 1;
  std::vector<uint32_t> taken[2];
  for (int i = 0; i < 2; ++i) {
    s_file = files[i];
    // Taken copies values out, because the next Make() releases this object.
    taken[i] = Taken(m_context, Make());
  }
  // Stops here if the fallback was taken: two objects without passes would also compare equal.
  ASSERT_EQ(taken[0][0], 2u);
  EXPECT_EQ(taken[0], taken[1]);
  // Pass 0 starts: pass count, 2 textures, 2 texGen words, 2 references,
  // flags, then (id, registers) pairs by id: the material constant comes
  // after the built-in one, registered under its name and count.
  EXPECT_EQ(taken[0][12], GrMatConst("matTint", 2) + SHADER_BUILTIN_CONSTS);
  // First register 1 in the lower half, two registers in the upper half.
  EXPECT_EQ(taken[0][13], 1u | 2u << 16);
}

TEST_F(DxShaderBinary, BadBinariesFallBackWithoutReadingOutside) {
  std::string ps = Tokens(PS20);
  // A description with one sampler and one technique, into which each case puts its own shader and
  // pass.
  auto one = [&](const std::string &shader, const std::string &pass) {
    return "{\"samplers\":[{\"texture\":0,\"states\":[0]}],\"shaders\":[" + shader +
           "],\"techniques\":[{\"name\":\"high\",\"ps\":512,\"passes\":[" + pass + "]}]}";
  };
  std::string good = "{\"tokens\":" + ps + "}";
  m_context->shaderDetail = 3;
  s_file = WriteQmat(one(good, "{\"ps\":0,\"samplers\":[0]}"));
  {
    LogCapture log;
    // The good parts are accepted first, so a refusal further down comes from what the case
    // changed.
    ASSERT_EQ(Make()->PassCount(), 1u);
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{});
  }
  // Every bad binary says so once, naming the material.
  const std::vector<std::u16string> invalid = {u"Invalid shader data for 1."};

  // In "render list count" the mask names a state but no value follows. 4294902272 is 0xFFFF0200,
  // a version word with no end token after it. 4294836481 is 0xFFFE0101, a vertex version, here
  // followed by the end token 65535.
  struct Case {
    const char *what;
    std::string spec;
  } cases[] = {
      {"pixel shader index", one(good, "{\"ps\":3}")},
      {"vertex index names a pixel shader", one(good, "{\"ps\":0,\"vs\":0}")},
      {"sampler index", one(good, "{\"ps\":0,\"samplers\":[1]}")},
      {"texGen vector 14", one(good, "{\"ps\":0,\"texgen\":[14]}")},
      {"texGen count", one(good, "{\"ps\":0,\"texgen\":[0,0,0,0,0,0,0,0]}")},
      {"render list count", one(good, "{\"ps\":0,\"render\":[1,0]}")},
      {"register count 0",
       one("{\"tokens\":" + ps + ",\"constants\":[{\"name\":\"a\",\"first\":0,\"count\":0}]}",
           "{\"ps\":0}")},
      {"no end token", one("{\"tokens\":[4294902272]}", "{\"ps\":0}")},
      {"vertex model in a pixel slot", one("{\"tokens\":[4294836481,65535]}", "{\"ps\":0}")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s_file = WriteQmat(c.spec);
    // An empty file would mean that the writer failed, not that the reader refused its output.
    ASSERT_FALSE(s_file.empty());
    LogCapture log;
    EXPECT_EQ(Make()->PassCount(), 0u);
    EXPECT_EQ(log.Lines(), invalid);
  }

  // Offsets and tags patched in a good binary: DX9S header fields and the
  // first shader record's token count.
  std::vector<uint8_t> base = WriteQmat(one(good, "{\"ps\":0}"));
  uint32_t size;
  // Kept as an index and not a pointer, because each patch is made in a fresh copy of `base`.
  size_t dx9s = GrMaterialFindChunk(base, 0x53395844, &size) - base.data();
  // Follows the offset at 20 from its own position, as the reader does, to the shader array; the
  // next line follows its first entry to the record.
  size_t shaderArray = dx9s + 20 + (int32_t)ByteGetLe32(&base[dx9s + 20]);
  size_t record = shaderArray + (int32_t)ByteGetLe32(&base[shaderArray]);
  // -64 at 20 points to -44, ahead of the chunk though perhaps still inside the file. A count of
  // 0x40000000 is 4 GiB of offsets, which would be 0 in 32-bit arithmetic. Adding 1 to a tag
  // changes its first letter, so "SHAD" becomes "THAD".
  struct Patch {
    const char *what;
    size_t at;
    uint32_t value;
  } patches[] = {
      {"negative offset", dx9s + 20, (uint32_t)-64},
      {"offset past the end", dx9s + 28, 0x7FFFFFF0},
      {"shader count", dx9s + 16, 0x40000000},
      {"record tag", record, 0x44414853 + 1},
      {"token count past the record", record + 8, 1000},
      {"record size past the chunk", record + 4, 0xFFFFFF00},
      {"technique tag", dx9s + 28 + (int32_t)ByteGetLe32(&base[dx9s + 28]), 0},
  };
  for (const Patch &p : patches) {
    SCOPED_TRACE(p.what);
    s_file = base;
    if (p.what == std::string("technique tag")) {
      // For this case `at` is just the technique array. One more offset leads to the record, whose
      // tag is then replaced; the table's value is not used.
      size_t arr = p.at;
      size_t tech = arr + (int32_t)ByteGetLe32(&base[arr]);
      BytePutLe32(&s_file[tech], 0x48434554 + 1);
    } else {
      BytePutLe32(&s_file[p.at], p.value);
    }
    LogCapture log;
    EXPECT_EQ(Make()->PassCount(), 0u);
    EXPECT_EQ(log.Lines(), invalid);
    // The direct check has to agree with what the constructor decided.
    EXPECT_FALSE(IDxShaderBinaryCheck(&s_file[dx9s]));
  }
}

TEST(MaterialChunks, LookupStopsWhenOnlyATagRemains) {
  // A "GRMT" chunk, then the four bytes of a tag and nothing more.
  std::vector<uint8_t> file = {'Q', 'M', 'A', 'T', 4, 0, 0, 0, 'G', 'R', 'M', 'T', 4, 0, 0, 0,
                               1, 2, 3, 4, 'D', 'X', '9', 'S'};
  // The bytes end right after the last tag, so looking for a size word there would read past the
  // end.
  std::vector<uint8_t> exact(file.begin(), file.end());
  uint32_t size = 0;
  EXPECT_EQ(GrMaterialFindChunk(exact, 0x53395844, &size), nullptr);
  // The intact "GRMT" chunk is still found, and its size counts the payload alone, without the
  // eight bytes of tag and size.
  EXPECT_NE(GrMaterialFindChunk(exact, 0x544D5247, &size), nullptr);
  EXPECT_EQ(size, 4u);
}

}  // namespace
