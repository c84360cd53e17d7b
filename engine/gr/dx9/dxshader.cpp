/*
 * Turns the core's materials into prebuilt lists of fixed-function Direct3D states and binds the
 * vertex shaders they are drawn with. On a material's first use its passes are fetched from the
 * core, with fewer texture stages asked for until the device can take them, and packed into words
 * that applying a pass merely walks. Shader objects enter themselves in the state cache, in an
 * array by material id and in a linked list, and their destructors take them out again. A draw
 * applies a pass first, which creates the shader if needed, and then binds the vertex shader,
 * which expects it to exist.
 */
#include "engine/gr/dx9/dxshader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdevice_internal.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxshgen.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grstage.h"

namespace {

// While this is null, each material gets a CShaderStage without the core being asked whether it is
// binary.
IDxShaderBinaryCreateProc s_binaryCreate;

// Reports a failure and returns, so the caller carries on with its cached state already updated or
// about to be.
void Check(HRESULT hr, int line) {
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, line);
}

// Marks an absent layer, transform or program. Read back through a signed pointer it is -1.
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t TEXFLAG_PROCEDURAL_3D = 0x1000000;

// Texture operations: the Direct3D operation, whether the stage's first
// argument goes into ARG2, and whether the first argument is naturally
// inverted.
struct TexOp {
  uint32_t op;
  bool firstInArg2;
  bool inverted;
};
// Indexed by the core's operation number, so the order of rows is fixed. D3DTOP_DISABLE marks an
// operation this path cannot do, and BuildStage gives the pass up on it. Rows 21 and 22 are the
// same blend with its operands exchanged, which is what firstInArg2 is for.
const TexOp TEX_OPS[GR_TEXOPS] = {
    {D3DTOP_SELECTARG1, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_ADD, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, false, false},
    {D3DTOP_ADDSMOOTH, false, false},
    {D3DTOP_BLENDTEXTUREALPHA, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_BLENDTEXTUREALPHAPM, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_MODULATE, false, false},
    {D3DTOP_MODULATE2X, false, false},
    {D3DTOP_MODULATE, false, true},
    {D3DTOP_SELECTARG2, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, true, false},
    {D3DTOP_DISABLE, false, false},
    {D3DTOP_BLENDCURRENTALPHA, false, false},
    {D3DTOP_BLENDCURRENTALPHA, true, false},
    {D3DTOP_BUMPENVMAP, false, false},
};
constexpr uint32_t TEXOP_BUMP = 23;
// As an alpha operation this is handled before the table: it selects the second argument, whose
// Direct3D default is the current alpha, so alpha passes through unchanged.
constexpr uint32_t ALPHAOP_PASS = 16;

// TEST_ON passes alpha at or above a reference, TEST_INVERTED at or below 255 minus it, and
// TEST_REF0 compares with 0, which lets each value through.
enum AlphaTest : uint8_t { TEST_NONE, TEST_ON, TEST_INVERTED, TEST_REF0 };
constexpr uint32_t HAZE_SCENE = 1;  // the scene's haze colour; never a table colour
struct BlendMode {
  uint32_t src, dest;
  AlphaTest test;
  uint32_t haze;
};
constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF, GREY = 0xFF7F7F7F;
// Indexed by blend mode. The fixed haze colours are those that leave the picture alone under the
// mode's factors: black where the source is added, white where it multiplies. Mode 14 computes
// source * dest + dest * source, twice the product, so its neutral colour is the half grey. Row
// 0's factors are not used, since BuildPass leaves blending off for it.
const BlendMode BLEND_MODES[] = {
    {0, 0, TEST_NONE, HAZE_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_ON, HAZE_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_INVERTED, HAZE_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ONE, TEST_NONE, BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TEST_ON, BLACK},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, TEST_REF0, BLACK},
    {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR, TEST_NONE, BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TEST_ON, HAZE_SCENE},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, TEST_INVERTED, HAZE_SCENE},
    {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, TEST_NONE, BLACK},
    {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, TEST_NONE, WHITE},
    {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, TEST_NONE, BLACK},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, TEST_ON, BLACK},
    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, TEST_NONE, WHITE},
    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, TEST_NONE, GREY},
    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, TEST_NONE, BLACK},
    {D3DBLEND_ZERO, D3DBLEND_ONE, TEST_NONE, HAZE_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_ON, HAZE_SCENE},
    {D3DBLEND_ONE, D3DBLEND_ZERO, TEST_ON, HAZE_SCENE},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, TEST_ON, BLACK},
    {D3DBLEND_ONE, D3DBLEND_SRCALPHA, TEST_ON, BLACK},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, TEST_ON, HAZE_SCENE},
    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, TEST_ON, HAZE_SCENE},
    {D3DBLEND_ZERO, D3DBLEND_ZERO, TEST_NONE, HAZE_SCENE},
};
constexpr uint32_t BLEND_MODE_COUNT = sizeof BLEND_MODES / sizeof BLEND_MODES[0];

// States collected for one list, then written without those at default.
struct ListBuilder {
  // One bit per state number, which must be below 64. D3DRS_STENCILPASS is 55, for example, so it
  // takes bit 23 of the second word.
  uint32_t mask[2] = {};
  uint32_t value[64] = {};
  void Set(uint32_t state, uint32_t v) {
    mask[state / 32] |= 1u << (state % 32);
    value[state] = v;
  }
  // Render lists write two masks, sampler and stage lists one.
  template <typename DefaultOf>
  void Append(std::vector<uint32_t> &words, uint32_t maskWords, DefaultOf defaultOf) {
    // Defaults have to be dropped before the masks are written, because the reader takes the
    // number of values from the bits set in them.
    for (uint32_t state = 0; state < 32 * maskWords; ++state)
      if ((mask[state / 32] & (1u << (state % 32))) && value[state] == defaultOf(state))
        mask[state / 32] &= ~(1u << (state % 32));
    for (uint32_t m = 0; m < maskWords; ++m)
      words.push_back(mask[m]);
    // Values follow in rising state order without gaps. With one mask word, three states away from
    // their defaults make a list of 1 + 3 words.
    for (uint32_t state = 0; state < 32 * maskWords; ++state)
      if (mask[state / 32] & (1u << (state % 32)))
        words.push_back(value[state]);
  }
};

// Direct3D takes float states as a DWORD holding the same bits: -0.5 becomes 0xBF000000, where a
// cast would lose the fraction.
uint32_t FloatBits(float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  return bits;
}

// First and second argument of a colour (alpha = false) or alpha operation.
uint32_t FirstArg(uint32_t flags, bool alpha, uint32_t stage) {
  // Each alpha flag sits one bit above its colour flag: 0x1 and 0x2 for texture, 0x10 and 0x20 for
  // diffuse, 0x4 and 0x8 for the factor. When several are set, texture wins over diffuse and
  // diffuse over the factor.
  uint32_t sh = alpha ? 1 : 0;
  if (flags & (0x1u << sh))
    return D3DTA_TEXTURE;
  if (flags & (0x10u << sh))
    return D3DTA_DIFFUSE;
  if (flags & (0x4u << sh))
    return D3DTA_TFACTOR;
  // What is left is the result of the stage before, and stage 0 has none.
  ASSERT_MSG(stage != 0, "stage != 0");
  return D3DTA_CURRENT;
}

// Unlike the first argument this one cannot be the texture, and its complement flag is applied
// here and not by the caller. It may be current on stage 0 too, where Direct3D reads that as
// diffuse.
uint32_t SecondArg(uint32_t flags, bool alpha) {
  uint32_t sh = alpha ? 1 : 0;
  uint32_t arg = D3DTA_CURRENT;
  if (flags & (0x400u << sh))
    arg = D3DTA_DIFFUSE;
  else if (flags & (0x100u << sh))
    arg = D3DTA_TFACTOR;
  if (flags & (0x1000u << sh))
    arg |= D3DTA_COMPLEMENT;
  return arg;
}

// A material drawn with texture stages instead of a pixel shader. The constructor builds its
// passes and nothing changes them afterwards; a pass count of 0 means that not even the first
// could be built.
class CShaderStage : public IDx9::CShader {
public:
  CShaderStage(IDxContext *context, uint32_t materialId);
  bool ApplyPass(uint32_t pass, IDxPassOutputs *out) override;
  uint32_t PassCount() const override { return m_passCount; }
  void PassVertexInfo(uint32_t pass, IDxPassVertexInfo *out) const override;

private:
  bool BuildPass(uint32_t pass, uint32_t n, const uint32_t *stages, uint32_t materialFlags);
  bool BuildStage(uint32_t s, const uint32_t *st, ListBuilder *stage, ListBuilder *sampler);

  // The passes one after another. A pass of n stages, the last being the blend, holds the blend
  // mode, pass flags and vertex options, then n texture coordinate words, n layers and n
  // transforms, then a stage list and a sampler list for each texture stage, and last the render
  // list. With n = 3 the lists start at word 3 + 3 * 3 = 12.
  std::vector<uint32_t> m_words;
  // Texture stages plus one for the blend. The core is handed this array and changes the pass's
  // entry from the count offered to the count used.
  uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
  // Offsets and not pointers, because m_words may move while later passes are added.
  uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
  uint32_t m_passCount = 0;
};

CShaderStage::CShaderStage(IDxContext *context, uint32_t materialId)
    : CShader(context, materialId) {
  m_words.reserve(64);
  const DdiCoreCallbacks *core = IDxCore();
  uint32_t limit = context->adapter.stageCount;
  uint32_t stages[SHADER_MAX_STAGES * DDI_STAGE_WORDS];
  for (uint32_t pass = 0;; ++pass) {
    ASSERT_MSG(pass < SHADER_MAX_PASSES, "pass < SHADER_MAX_PASSES");
    // Counts the blend stage too, hence the one on top of what the device has.
    uint32_t n = std::min(limit + 1, SHADER_MAX_STAGES);
    uint32_t start = (uint32_t)m_words.size();
    m_stateOffset[pass] = start;
    uint32_t materialFlags = 0, last = 0;
    for (;;) {
      // Fewer than two stages leaves no texture stage: the material cannot
      // be drawn on this device.
      bool got = n >= 2;
      if (got) {
        // Set again for each try, since the previous answer overwrote it.
        m_stageCount[pass] = n;
        got = core->shaderGetPass(materialId, pass, m_stageCount, stages, &materialFlags, &last);
      }
      if (!got) {
        // Passes finished earlier stay and m_passCount still counts them; just the words of this
        // one are cut. The core is told of the device's hold in this case as well.
        m_words.resize(start);
        if (core->idAddDeviceRef)
          core->idAddDeviceRef(context->deviceIndex, DDI_ID_MATERIAL, materialId);
        m_words.shrink_to_fit();
        return;
      }
      uint32_t used = m_stageCount[pass];
      ASSERT_MSG(used <= SHADER_MAX_STAGES, "stageCount <= SHADER_MAX_STAGES");
      // The core may answer with more stages than it was offered, so the count used is checked
      // against the device again.
      if (BuildPass(pass, used, stages, materialFlags) && used - 1 <= limit)
        break;
      --n;
      // A failed BuildPass leaves its words half written. With n one lower each time, the loop
      // ends at the latest when n reaches 1.
      m_words.resize(start);
    }
    m_passCount = pass + 1;
    if (last)
      break;
  }
  m_words.shrink_to_fit();
  if (core->idAddDeviceRef)
    core->idAddDeviceRef(context->deviceIndex, DDI_ID_MATERIAL, materialId);
}

// Collects the states of one texture stage. False means the pass cannot be done this way; the
// builders are then partly filled and the caller drops them.
bool CShaderStage::BuildStage(uint32_t s, const uint32_t *st, ListBuilder *stage,
                              ListBuilder *sampler) {
  uint32_t args = st[DDI_STAGE_ARGS], colorOp = st[DDI_STAGE_COLOR_OP];
  uint32_t alphaOp = st[DDI_STAGE_ALPHA_OP], tf = st[DDI_STAGE_TEX_FLAGS];
  const IDxAdapterRecord &a = m_context->adapter;
  if (colorOp >= GR_TEXOPS || alphaOp >= GR_TEXOPS)
    return false;
  bool bump = colorOp == TEXOP_BUMP || alphaOp == TEXOP_BUMP;
  if (bump && (a.compatFlags & COMPAT_DISABLE_BUMP_ENV_MAP))
    return false;

  const TexOp &color = TEX_OPS[colorOp];
  if (color.op == D3DTOP_DISABLE)
    return false;
  stage->Set(D3DTSS_COLOROP, color.op);
  uint32_t first = FirstArg(args, false, s);
  // The flag and the operation's own inversion cancel out: operation 15 complements its first
  // argument when 0x40 is clear and takes it plain when it is set.
  if (((args & 0x40) != 0) != color.inverted)
    first |= D3DTA_COMPLEMENT;
  uint32_t second = SecondArg(args, false);
  stage->Set(color.firstInArg2 ? D3DTSS_COLORARG2 : D3DTSS_COLORARG1, first);
  stage->Set(color.firstInArg2 ? D3DTSS_COLORARG1 : D3DTSS_COLORARG2, second);

  if (alphaOp == ALPHAOP_PASS) {
    stage->Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  } else {
    const TexOp &alpha = TEX_OPS[alphaOp];
    if (alpha.op == D3DTOP_DISABLE)
      return false;
    stage->Set(D3DTSS_ALPHAOP, alpha.op);
    uint32_t afirst = FirstArg(args, true, s);
    if (((args & 0x80) != 0) != alpha.inverted)
      afirst |= D3DTA_COMPLEMENT;
    uint32_t asecond = SecondArg(args, true);
    stage->Set(alpha.firstInArg2 ? D3DTSS_ALPHAARG2 : D3DTSS_ALPHAARG1, afirst);
    stage->Set(alpha.firstInArg2 ? D3DTSS_ALPHAARG1 : D3DTSS_ALPHAARG2, asecond);
  }

  uint32_t filter = 0;
  bool anisoSetting = IDxMetricGet(m_context, 12, &filter) && filter == 1;
  sampler->Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  // Anisotropy is asked for by the texture or by the setting, but needs an adapter with at least 4
  // samples and a stage that does no bump mapping. The highest supported of 16, 8 and 4 is used.
  if (((tf & 0x2000) || anisoSetting) && (a.caps & IDX_CAPS_ANISOTROPY_4) && !bump) {
    sampler->Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
    sampler->Set(D3DSAMP_MAXANISOTROPY, (a.caps & IDX_CAPS_ANISOTROPY_16)  ? 16
                                        : (a.caps & IDX_CAPS_ANISOTROPY_8) ? 8
                                                                           : 4);
  } else {
    sampler->Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  }
  // Flag 0x10000 has the last word: it forces point mip filtering even when the setting or another
  // flag asks for linear.
  bool mipLinear = (m_context->shaderOption || (tf & 0x20000) || anisoSetting) && !(tf & 0x10000);
  sampler->Set(D3DSAMP_MIPFILTER, mipLinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
  // When both bias flags are set, the negative one wins, which picks the more detailed mip levels.
  if (tf & 0x8000)
    sampler->Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
  else if (tf & 0x4000)
    sampler->Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));
  if (st[DDI_STAGE_TEX_LAYER] != NONE) {
    if (tf & 0x1000)
      stage->Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    if (tf & 0x80)
      sampler->Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    if (tf & 0x100)
      sampler->Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  return true;
}

// Packs where a stage's coordinates come from into one word, which goes to the vertex shader
// lookup. Array 1 with a plain transform gives 0x8001; array -2 without flags or a transform gives
// 43 + 0x200 = 555. A stage without a texture layer gives NONE.
uint32_t TexCoordWord(const uint32_t *st) {
  if (st[DDI_STAGE_TEX_LAYER] == NONE)
    return NONE;
  int32_t texArray = (int32_t)st[DDI_STAGE_TEX_ARRAY];
  uint32_t tf = st[DDI_STAGE_TEX_FLAGS];
  uint32_t word = 0;
  switch (texArray) {
    case -1: word = 44; break;
    case -2: word = 43; break;
    case -3: word = 0x2028; break;
    default:
      if (texArray < 0)
        ASSERT_ALWAYS("No valid case for switch variable 'texArray'");
      word = (uint32_t)texArray;
  }
  if (tf & 0x1000) {
    ASSERT_MSG((tf & TEXFLAG_PROCEDURAL_3D) && texArray < 0,
               "(texFlags & DDI_TEXFLAG_PROCEDURAL_3D) && texArray < 0");
    word += 0x100;
  }
  if (st[DDI_STAGE_TEX_TRANSFORM] != NONE)
    word += (tf & TEXFLAG_PROCEDURAL_3D) ? 0x10000 : 0x8000;
  else if (texArray < 0)
    word += 0x200;
  return word;
}

// Appends one pass to m_words in the order ApplyPass reads it. On false the partial words remain
// for the constructor to cut.
bool CShaderStage::BuildPass(uint32_t pass, uint32_t n, const uint32_t *stages,
                             uint32_t materialFlags) {
  ASSERT_MSG(n >= 2, "texture stage count != 0");
  // The last stage stands for the blend with the frame buffer, and its colour operation is the
  // blend mode.
  const uint32_t *fb = stages + (n - 1) * DDI_STAGE_WORDS;
  uint32_t base = (uint32_t)m_words.size();
  // The header and the three arrays get their room first, so that the lists can be appended behind
  // them. They are filled by index because appending may move the storage.
  m_words.resize(base + 3 * n + 3);
  uint32_t blendMode = fb[DDI_STAGE_COLOR_OP];
  if (fb[DDI_STAGE_PIXEL_PROGRAM] != NONE || fb[DDI_STAGE_VERTEX_PROGRAM] != NONE ||
      blendMode >= BLEND_MODE_COUNT)
    return false;
  m_words[base] = blendMode;

  uint32_t passFlags = 0, options = 0;
  if (materialFlags & 0x1800020)
    passFlags |= SHADER_PASS_NO_COLOR_WRITE;
  else if (materialFlags & 0x40)
    passFlags |= SHADER_PASS_ALPHA_WRITE_ONLY;
  // Later passes draw the same surface again at equal depth, so they must not need a strictly
  // nearer value.
  if (pass > 0 && (materialFlags & (0x4000000 | 0x40000000)))
    passFlags |= SHADER_PASS_DEPTH_LESSEQUAL;
  for (uint32_t s = 0; s < n; ++s) {
    const uint32_t *st = stages + s * DDI_STAGE_WORDS;
    m_words[base + 3 + s] = TexCoordWord(st);
    if ((st[DDI_STAGE_TEX_FLAGS] & 0x60) || (st[DDI_STAGE_ARGS] & 0x30))
      options |= SHADER_VERTEX_COLOR0;
    // Takes back the depth flag set above if a single stage, the blend stage included, carries
    // this bit.
    if (st[DDI_STAGE_TEX_FLAGS] & 0x80000)
      passFlags &= ~SHADER_PASS_DEPTH_LESSEQUAL;
    m_words[base + 3 + n + s] = st[DDI_STAGE_TEX_LAYER];
    uint32_t transform = st[DDI_STAGE_TEX_TRANSFORM];
    if (transform != NONE) {
      passFlags |= SHADER_PASS_TEX_TRANSFORMS;
      // The stored index goes up by 0x100, so 2 becomes 0x102, and the pass is flagged as having
      // bump matrices.
      if (st[DDI_STAGE_TEX_FLAGS] & 0x800000) {
        transform += 0x100;
        passFlags |= SHADER_PASS_BUMP_MATRICES;
      }
    }
    m_words[base + 3 + 2 * n + s] = transform;
  }

  bool alphaRef192 = false;
  for (uint32_t s = 0; s + 1 < n; ++s) {
    const uint32_t *st = stages + s * DDI_STAGE_WORDS;
    ListBuilder stage, sampler;
    if (!BuildStage(s, st, &stage, &sampler))
      return false;
    // The last stage with an alpha operation of its own decides; stages that pass alpha on leave
    // the earlier choice standing.
    if (st[DDI_STAGE_ALPHA_OP] != ALPHAOP_PASS)
      alphaRef192 = (st[DDI_STAGE_TEX_FLAGS] & GR_TEXFLAG_OPAQUE_ALPHA) != 0;
    // Stage defaults depend on the stage: Direct3D starts with COLOROP at modulate on stage 0 and
    // disabled on the others.
    stage.Append(m_words, 1, [s](uint32_t state) { return IDxStateStageDefaultOf(s, state); });
    sampler.Append(m_words, 1, [](uint32_t state) { return IDxStateSamplerDefaultOf(state); });
  }

  ListBuilder render;
  const BlendMode &mode = BLEND_MODES[blendMode];
  if (blendMode) {
    render.Set(D3DRS_ALPHABLENDENABLE, 1);
    render.Set(D3DRS_SRCBLEND, mode.src);
    render.Set(D3DRS_DESTBLEND, mode.dest);
  }
  if (mode.test != TEST_NONE) {
    // Without the opaque alpha flag, modes 1 and 2 cut at half and the others just drop the
    // extreme value. Inverted, a reference of 128 passes alpha up to 127, and a reference of 1
    // passes up to 254.
    uint32_t ref = alphaRef192 ? 192 : (blendMode == 1 || blendMode == 2) ? 128 : 1;
    render.Set(D3DRS_ALPHATESTENABLE, 1);
    if (mode.test == TEST_REF0) {
      render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      render.Set(D3DRS_ALPHAREF, 0);
    } else if (mode.test == TEST_INVERTED) {
      render.Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
      render.Set(D3DRS_ALPHAREF, 255 - ref);
    } else {
      render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      render.Set(D3DRS_ALPHAREF, ref);
    }
  }
  // The core sets exactly one of the cull flags; the third is two-sided.
  render.Set(D3DRS_CULLMODE, (materialFlags & 0x4)   ? D3DCULL_CCW
                             : (materialFlags & 0x8) ? D3DCULL_CW
                                                     : D3DCULL_NONE);
  // The first matching flag wins. This picks the stencil operation or comparison but does not turn
  // the stencil test on; that is not part of this list.
  if (materialFlags & 0x800000)
    render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
  else if (materialFlags & 0x1000000)
    render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
  else if (materialFlags & 0x2000000)
    render.Set(D3DRS_STENCILFUNC, D3DCMP_LESS);
  else
    render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  if (fb[DDI_STAGE_TEX_FLAGS] & 0x400000)
    render.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  render.Append(m_words, 2, [](uint32_t state) { return IDxStateRenderDefaultOf(state); });

  m_words[base + 1] = passFlags;
  m_words[base + 2] = options;
  return true;
}

// Sends the prebuilt lists to the device and points the outputs into m_words, so they hold as long
// as this object lives. The arrays have n entries but n - 1 is reported, as the last belongs to
// the blend stage.
bool CShaderStage::ApplyPass(uint32_t pass, IDxPassOutputs *out) {
  ASSERT(pass < m_passCount);
  const uint32_t n = m_stageCount[pass];
  const uint32_t *w = m_words.data() + m_stateOffset[pass];
  out->textureCount = n - 1;
  out->textures = (const int32_t *)(w + 3 + n);
  out->texGenCount = n - 1;
  out->texCoords = w + 3;
  out->transforms = (const int32_t *)(w + 3 + 2 * n);
  out->passFlags = w[1];
  out->constantCount = 0;
  out->constants = nullptr;

  // The lists have no index: each one's length is its mask word plus one value per bit set, so
  // they must be walked in the order BuildPass wrote them.
  const uint32_t *list = w + 3 + 3 * n;
  for (uint32_t s = 0; s + 1 < n; ++s) {
    uint32_t count = 1 + (uint32_t)__builtin_popcount(list[0]);
    IDxStateApplyStage(m_context, s, count, list);
    list += count;
    count = 1 + (uint32_t)__builtin_popcount(list[0]);
    IDxStateApplySampler(m_context, s, count, list);
    list += count;
  }
  // The first stage past the pass ends the cascade: a longer earlier pass
  // must not leave its stages enabled.
  if (n - 1 < SHADER_STATE_UNITS) {
    // A zero mask is a list without values, which leaves the stage at its defaults.
    static const uint32_t EMPTY = 0;
    IDxStateApplyStage(m_context, n - 1, 1, &EMPTY);
  }
  IDxStateApplyRender(m_context,
                      2 + (uint32_t)(__builtin_popcount(list[0]) + __builtin_popcount(list[1])),
                      list);
  // After the list, which would otherwise take the colour back to its
  // default.
  IDxStateCache *c = IDxStateGet(m_context);
  if (c->hazeOn) {
    uint32_t color = BLEND_MODES[w[0]].haze;
    IDxStateSetFogColor(m_context, color == HAZE_SCENE ? c->hazeColor : color);
  }
  // Texture stages take effect only while no pixel shader is bound, and an earlier material may
  // have left one.
  IDxStateSetPixelShader(m_context, nullptr);
  return true;
}

// A shader id of -1 says that the material has no vertex shader of its own. texGen points into
// m_words and lasts as long as this object.
void CShaderStage::PassVertexInfo(uint32_t pass, IDxPassVertexInfo *out) const {
  ASSERT(pass < m_passCount);
  const uint32_t n = m_stageCount[pass];
  const uint32_t *w = m_words.data() + m_stateOffset[pass];
  out->vertexShaderId = -1;
  out->vertexOptions = w[2];
  out->texGenCount = n - 1;
  out->texGen = w + 3;
}

}  // namespace

//----------------------------------------------------------------------------
// Shader objects

namespace IDx9 {

CShader::CShader(IDxContext *context, uint32_t materialId)
    : m_context(context), m_materialId(materialId) {
  IDxStateCache *c = IDxStateGet(context);
  // The array must already reach this id and the slot must be free; IDxShaderGet sees to both
  // before it creates a shader.
  ASSERT(materialId < c->shaderCount && !c->shaders[materialId]);
  c->shaders[materialId] = this;
  m_next = c->shaderList;
  if (m_next)
    m_next->m_prev = this;
  c->shaderList = this;
}

// The slot is cleared only if it still holds this object, while the list is relinked in either
// case. Without a predecessor this was the head, so the head moves on.
CShader::~CShader() {
  IDxStateCache *c = IDxStateGet(m_context);
  if (m_materialId < c->shaderCount && c->shaders[m_materialId] == this)
    c->shaders[m_materialId] = nullptr;
  if (m_prev)
    m_prev->m_next = m_next;
  else
    c->shaderList = m_next;
  if (m_next)
    m_next->m_prev = m_prev;
}

}  // namespace IDx9

// The result is already entered in the state cache, which is what keeps it; a caller may ignore
// the pointer.
IDx9::CShader *IDxShaderStageCreate(IDxContext *context, uint32_t materialId) {
  return new CShaderStage(context, materialId);
}

void IDxShaderSetBinaryCreate(IDxShaderBinaryCreateProc proc) {
  s_binaryCreate = proc;
}

//----------------------------------------------------------------------------
// Shader array

IDx9::CShader *IDxShaderGet(IDxContext *context, uint32_t materialId) {
  // Finds the material's shader and builds it on first use. Callers get a pointer that lasts until
  // the material is released or all shaders are destroyed.
  IDxStateCache *c = IDxStateGet(context);
  if (materialId >= c->shaderCount) {
    uint32_t count = materialId + 1;
    auto **grown = (IDx9::CShader **)realloc(c->shaders, count * sizeof(IDx9::CShader *));
    ASSERT(grown);
    // realloc leaves the new slots undefined, and null is what marks a shader as not made yet.
    // Asking for id 9 with 4 slots grows the array to 10 and clears 4 to 9.
    for (uint32_t i = c->shaderCount; i < count; ++i)
      grown[i] = nullptr;
    c->shaders = grown;
    c->shaderCount = count;
  }
  if (!c->shaders[materialId] && s_binaryCreate && IDxCore()->shaderIsBinary &&
      IDxCore()->shaderIsBinary(materialId)) {
    IDx9::CShader *binary = s_binaryCreate(context, materialId);
    // Deleting an invalid binary shader empties its slot again, so that the test below falls back
    // to the stage version.
    if (binary && !binary->IsValid())
      delete binary;
  }
  if (!c->shaders[materialId])
    IDxShaderStageCreate(context, materialId);
  IDx9::CShader *shader = c->shaders[materialId];
  ASSERT_MSG(shader, "shader");
  return shader;
}

// The destructor empties the slot, so a second release finds nothing to do, as does one for a
// material never used.
void IDxShaderRelease(IDxContext *context, uint32_t materialId) {
  IDxStateCache *c = context->stateCache;
  if (c && materialId < c->shaderCount && c->shaders[materialId])
    delete c->shaders[materialId];
}

void IDxShaderDestroyAll(IDxContext *context) {
  IDxStateCache *c = context->stateCache;
  if (!c)
    return;
  // Each destructor moves the list's head on, which ends the loop. The array itself stays, with
  // its slots emptied.
  while (c->shaderList)
    delete c->shaderList;
  if (c->shaderCache)
    IDxShaderCacheDestroy(c->shaderCache);
  c->shaderCache = nullptr;
  // What the cache held is gone from the device too.
  c->pixelShader = nullptr;
  c->vertexShader = nullptr;
  c->vertexFormat = 0;
  IDxDeclCacheFree(&c->declCache);
}

// Returns 0 for a material without passes and then leaves outLast unwritten. The pass must be
// below the pass count.
uint32_t IDxShaderApplyPass(IDxContext *context, uint32_t materialId, uint32_t pass,
                            IDxPassOutputs *out, uint32_t *outLast) {
  IDx9::CShader *shader = IDxShaderGet(context, materialId);
  uint32_t count = shader->PassCount();
  if (!count)
    return 0;
  *outLast = pass + 1 == count;
  return shader->ApplyPass(pass, out) ? 1 : 0;
}

// Builds the shader ahead of its first draw and answers whether it can be used.
uint32_t IDxShaderPrepare(IDxContext *context, uint32_t materialId) {
  return IDxShaderGet(context, materialId)->IsValid() ? DDI_RESULT_OK : DDI_RESULT_FAILED;
}

//----------------------------------------------------------------------------
// Vertex shader binding

const float *IDxMaterialConstFind(const IDxMaterialConstValue *values, uint32_t count,
                                  uint32_t id, uint32_t globalCount, const uint32_t *globals) {
  // The values must be sorted by key, as this is a binary search; a null array counts as empty.
  // The material's own value comes before the global one, and globals take four words each, so id
  // 3 starts at word 12.
  const IDxMaterialConstValue *end = values + (values ? count : 0);
  const IDxMaterialConstValue *found = std::lower_bound(
      values, end, id, [](const IDxMaterialConstValue &v, uint32_t key) { return v.key < key; });
  if (found != end && found->key == id)
    return found->value;
  if (id < globalCount)
    return (const float *)(globals + 4 * id);
  return nullptr;
}

// Chooses the vertex shader for a draw and uploads the material constants it uses. The slot is
// read without creating anything, so the material must have been applied or prepared before.
void IDxShaderBindVertex(const IDxVertexBind *bind) {
  IDxContext *context = bind->context;
  IDxStateCache *c = IDxStateGet(context);
  ASSERT_MSG(bind->materialId < c->shaderCount, "materialId < m_shaders.Count()");
  IDx9::CShader *shader = c->shaders[bind->materialId];
  ASSERT_MSG(shader, "shader");
  IDxPassVertexInfo info;
  shader->PassVertexInfo(bind->pass, &info);
  uint32_t options = info.vertexOptions;
  if (bind->drawFlags & IDX_DRAW_VERTEX_OPTION_8)
    options |= SHADER_VERTEX_DRAW_0x800;
  // No haze, whether by state or by draw flag, comes first; otherwise height haze is preferred to
  // distance haze.
  uint32_t haze = (!c->hazeOn || (bind->drawFlags & IDX_DRAW_NO_HAZE)) ? SHGEN_HAZE_NONE
                  : c->hazeHeight                                      ? SHGEN_HAZE_HEIGHT
                                                                       : SHGEN_HAZE_DISTANCE;
  // Each count has three bits: eight lights of a kind are keyed (and drawn)
  // as seven.
  uint32_t dir = std::min(bind->dirLights, SHGEN_KEY_MAX_LIGHTS);
  uint32_t point = std::min(bind->pointLights, SHGEN_KEY_MAX_LIGHTS);
  uint32_t key = ShgenKey(dir, point, haze, options);
  IDxConstTable table = {};
  IDirect3DVertexShader9 *vs = IDxShaderCacheGetVertex(
      c->shaderCache, &table, key, bind->vertexFormat, info.vertexShaderId, info.texGenCount,
      info.texGen, context->boneLimit);
  ASSERT_MSG(vs, "vertexShader");
  IDirect3DDevice9 *device = context->device;
  // The shader and the format are compared with what was last set, so runs of similar draws skip
  // the device calls.
  if (vs != c->vertexShader) {
    Check(device->SetVertexShader(vs), __LINE__);
    c->vertexShader = vs;
  }
  if (bind->vertexFormat != c->vertexFormat) {
    IDxSetVertexFormat(device, &c->declCache, bind->vertexFormat);
    c->vertexFormat = bind->vertexFormat;
  }

  // Marks each built-in constant as unused; the loop below fills in the registers of those this
  // shader has.
  for (uint32_t i = 0; i < SHADER_BUILTIN_CONSTS; ++i)
    bind->builtinRegisters[i] = 0xFFFFFFFF;
  uint32_t globalCount = 0;
  const uint32_t *globals = nullptr;
  if (IDxCore()->deviceGetShaderConsts)
    IDxCore()->deviceGetShaderConsts(context->deviceIndex, &globalCount, &globals);
  // Pairs of constant id and register. Ids below SHADER_BUILTIN_CONSTS are handed back for the
  // caller to fill; the rest are material constants, numbered from 0 once that base is taken off.
  for (uint32_t i = 0; i < table.count; ++i) {
    uint32_t id = table.pairs[2 * i], reg = table.pairs[2 * i + 1];
    if (id < SHADER_BUILTIN_CONSTS) {
      bind->builtinRegisters[id] = reg;
      continue;
    }
    const float *value = IDxMaterialConstFind(bind->constants, bind->constantCount,
                                              id - SHADER_BUILTIN_CONSTS, globalCount, globals);
    uint32_t r = reg & 0xFFFF;
    // Material constants live below the cache's end; a shader naming one
    // past it cannot be given a value.
    if (!value || r >= SHADER_VS_CONST_CACHE)
      continue;
    // vsConst mirrors the device's registers, so both must change together. The comparison is by
    // bits: 0 and -0 count as different, and an unchanged NaN is not sent again.
    if (memcmp(c->vsConst[r], value, sizeof c->vsConst[r])) {
      memcpy(c->vsConst[r], value, sizeof c->vsConst[r]);
      Check(device->SetVertexShaderConstantF(r, c->vsConst[r], 1), __LINE__);
    }
  }
}
