/*
 * Shadows the Direct3D 9 render, sampler and texture stage states of a context so that calls which
 * would change nothing are skipped. States arrive as lists: one or two mask words name the states,
 * then one value follows per set bit, in ascending bit order. Applying a list sends the values
 * that differ from the cache and puts states that the previous list set and this one omits back to
 * their defaults. A set mask bit means the cached value was sent; a clear one is taken to mean the
 * default, so IDxStateReset has to run after a device reset to make both sides agree. The last
 * part maps shader constant names to ids.
 */
#include "engine/gr/dx9/dxstate.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxd3d.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxshader.h"
#include "engine/gr/dx9/dxshcache.h"

namespace {

constexpr uint32_t NODEF = SHADER_STATE_NODEF;

// Returns NODEF for a state without a default here, which callers use both to probe for support
// and to detect errors.
uint32_t RenderDefault(uint32_t state) {
  switch (state) {
    case D3DRS_FILLMODE: return D3DFILL_SOLID;
    case D3DRS_ALPHATESTENABLE: return 0;
    case D3DRS_SRCBLEND: return D3DBLEND_ONE;
    case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
    case D3DRS_CULLMODE: return D3DCULL_CCW;
    case D3DRS_ALPHAREF: return 0;
    case D3DRS_ALPHAFUNC: return D3DCMP_ALWAYS;
    case D3DRS_ALPHABLENDENABLE: return 0;
    case D3DRS_FOGCOLOR: return 0;
    case D3DRS_STENCILPASS: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILFUNC: return D3DCMP_ALWAYS;
    default: return NODEF;
  }
}

// The same defaults serve every sampler unit. States not named here, such as D3DSAMP_ADDRESSW,
// give NODEF, so IDxStateCheckSamplerList turns down lists that set them.
uint32_t SamplerDefault(uint32_t state) {
  switch (state) {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MIPFILTER: return D3DTEXF_NONE;
    // The device reads this value as the bits of a float, and all-zero bits are 0.0f. A non-zero
    // bias would have to be given as a float bit pattern too.
    case D3DSAMP_MIPMAPLODBIAS: return 0;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return NODEF;
  }
}

uint32_t StageDefault(uint32_t stage, uint32_t state) {
  switch (state) {
    // Only stage 0 is active by default. Disabling the colour operation of a stage also ends the
    // fixed-function cascade there, so later stages have no effect.
    case D3DTSS_COLOROP: return stage ? D3DTOP_DISABLE : D3DTOP_MODULATE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2: return D3DTA_CURRENT;
    case D3DTSS_ALPHAOP: return stage ? D3DTOP_DISABLE : D3DTOP_SELECTARG1;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: return 0;
    // Each stage reads the texture coordinate set of its own number, for example stage 2 reads set
    // 2, so this default cannot be a single constant.
    case D3DTSS_TEXCOORDINDEX: return stage;
    case D3DTSS_TEXTURETRANSFORMFLAGS: return 0;
    default: return NODEF;
  }
}

// The line comes from the caller because __LINE__ written in here would name this function for
// every failure. Success codes other than S_OK pass silently.
void Check(HRESULT hr, int line) {
  if (FAILED(hr))
    IDxReportFailure(hr, __FILE__, line);
}

void SendRender(IDxContext *context, uint32_t state, uint32_t value) {
  Check(context->device->SetRenderState((D3DRENDERSTATETYPE)state, value), __LINE__);
}

// Sampler and stage lists share one walk; only the device call and the
// defaults differ.
struct UnitKind {
  uint32_t (*defaultOf)(uint32_t unit, uint32_t state);
  HRESULT (*send)(IDirect3DDevice9 *device, uint32_t unit, uint32_t state, uint32_t value);
};

// The adapter drops the unit, as sampler defaults do not depend on it, to fit the signature that
// stage defaults need.
const UnitKind SAMPLER_KIND = {
    [](uint32_t, uint32_t state) { return SamplerDefault(state); },
    [](IDirect3DDevice9 *device, uint32_t unit, uint32_t state, uint32_t value) {
      return device->SetSamplerState(unit, (D3DSAMPLERSTATETYPE)state, value);
    }};
const UnitKind STAGE_KIND = {
    StageDefault, [](IDirect3DDevice9 *device, uint32_t unit, uint32_t state, uint32_t value) {
      return device->SetTextureStageState(unit, (D3DTEXTURESTAGESTATETYPE)state, value);
    }};

// Brings one unit from the cached list to the new one. The list is a mask word plus one value per
// set bit: with bits 5 and 6 set, count must be 3, list[1] belongs to state 5 and list[2] to state
// 6.
void ApplyUnit(IDxContext *context, const UnitKind &kind, uint32_t unit, uint32_t *cacheMask,
               uint32_t *cacheValue, uint32_t count, const uint32_t *list) {
  ASSERT(unit < SHADER_STATE_UNITS);
  ASSERT(count >= 1);
  uint32_t mask = list[0];
  uint32_t bits = (uint32_t)std::popcount(mask);
  ASSERT_MSG(count == 1 + bits, "count == 1 + bits");
  IDirect3DDevice9 *device = context->device;
  // States set by the last list but absent from this one go back to their defaults. Clearing the
  // lowest set bit each round visits every dropped state once. The cached value is left stale,
  // which is harmless because its mask bit ends up clear.
  for (uint32_t dropped = *cacheMask & ~mask; dropped; dropped &= dropped - 1) {
    uint32_t state = (uint32_t)std::countr_zero(dropped);
    uint32_t value = kind.defaultOf(unit, state);
    ASSERT_MSG(value != NODEF, "result != NODEF");
    Check(kind.send(device, unit, state, value), __LINE__);
  }
  const uint32_t *state = list + 1;
  for (uint32_t rest = mask; rest; rest &= rest - 1) {
    uint32_t s = (uint32_t)std::countr_zero(rest);
    uint32_t value = *state++;
    // A value is trusted only if its mask bit is set. Without that test a stale entry equal to the
    // new value would suppress a call the device needs.
    if (!(*cacheMask & (1u << s)) || cacheValue[s] != value)
      Check(kind.send(device, unit, s, value), __LINE__);
    cacheValue[s] = value;
  }
  *cacheMask = mask;
  ASSERT_MSG(state == list + count, "state == term");
}

// Built-in constant names sorted by name (byte order) for the bisection.
struct BuiltinName {
  char name[24];
  uint32_t id;
};

// Ids follow insertion order: 0 to 6 for the single names, 7 to 46 for the five groups of eight,
// 47 to 53 for the tail. For example grLightPtPos3 is 7 + 3 * 8 + 3 = 34. Reordering the name
// arrays therefore changes the ids.
struct BuiltinTable {
  BuiltinName entries[SHADER_BUILTIN_CONSTS];
  BuiltinTable() {
    static const char *const SINGLE[] = {"grProjection", "grView", "grViewProj", "grWorld",
                                         "grWorldView", "grWorldViewProj", "grLightAmbient"};
    static const char *const TAIL[] = {"grCameraPosition", "grModelColor", "grTime",
                                       "grHazeColor", "grHazeHeight", "grHazeParams", "grBones"};
    static const char *const EIGHTS[] = {"grLightDirDiffuse", "grLightDirDir", "grLightPtDiffuse",
                                         "grLightPtPos", "grTexTrans"};
    uint32_t id = 0;
    for (const char *n : SINGLE)
      Put(id++, n, -1);
    for (const char *n : EIGHTS)
      for (int k = 0; k < 8; ++k)
        Put(id++, n, k);
    for (const char *n : TAIL)
      Put(id++, n, -1);
    ASSERT(id == SHADER_BUILTIN_CONSTS);
    // Sorting breaks the match between array index and id, which is why each entry carries its id.
    // The order must be that of strcmp, since the lookup compares with it.
    std::sort(std::begin(entries), std::end(entries), [](const BuiltinName &a, const BuiltinName &b) {
      return strcmp(a.name, b.name) < 0;
    });
  }
  // A negative k stores the bare name; otherwise k is appended as a digit. The longest result,
  // grLightDirDiffuse7, takes 18 characters and a terminator, within the 24 available.
  void Put(uint32_t id, const char *name, int k) {
    BuiltinName &e = entries[id];
    e.id = id;
    if (k < 0)
      snprintf(e.name, sizeof e.name, "%s", name);
    else
      snprintf(e.name, sizeof e.name, "%s%d", name, k);
  }
};

// The table is built and sorted on the first lookup and shared by later ones.
const BuiltinTable &Builtins() {
  static const BuiltinTable table;
  return table;
}

}  // namespace

//----------------------------------------------------------------------------
// Cache

IDxStateCache *IDxStateGet(IDxContext *context) {
  if (!context->stateCache)
    context->stateCache = new IDxStateCache{};
  return context->stateCache;
}

void IDxStateFree(IDxContext *context) {
  if (!context->stateCache)
    return;
  // Runs first, while the cache and its shader array still exist and are reachable through the
  // context.
  IDxShaderDestroyAll(context);
  free(context->stateCache->shaders);
  delete context->stateCache;
  // Makes a second call return early and lets a later IDxStateGet start a fresh cache.
  context->stateCache = nullptr;
}

//----------------------------------------------------------------------------
// Lists

uint32_t IDxStateRenderDefaultOf(uint32_t state) {
  // Passes NODEF through to the caller, whereas IDxStateDefaultRender asserts on it.
  return RenderDefault(state);
}
uint32_t IDxStateSamplerDefaultOf(uint32_t state) {
  return SamplerDefault(state);
}
uint32_t IDxStateStageDefaultOf(uint32_t stage, uint32_t state) {
  return StageDefault(stage, state);
}

uint32_t IDxStateDefaultRender(uint32_t state) {
  ASSERT(state < SHADER_RS_COUNT);
  uint32_t result = RenderDefault(state);
  if (result == NODEF) {
    // The assertion text does not carry the state number, so it is logged beforehand.
    LogMsgA(2, "index %u", state);
    ASSERT_MSG(result != NODEF, "result != NODEF");
  }
  return result;
}

uint32_t IDxStateDefaultSampler(uint32_t state) {
  ASSERT(state < SHADER_SAMPLER_STATE_COUNT);
  uint32_t result = SamplerDefault(state);
  ASSERT_MSG(result != NODEF, "result != NODEF");
  return result;
}

uint32_t IDxStateDefaultStage(uint32_t stage, uint32_t state) {
  ASSERT(state < SHADER_TSS_COUNT);
  uint32_t result = StageDefault(stage, state);
  ASSERT_MSG(result != NODEF, "result != NODEF");
  return result;
}

// The list starts with two mask words, states 0 to 31 and 32 to 63, followed by the values of both
// in ascending state order. D3DRS_STENCILFUNC, state 56, is bit 24 of the second word. A state
// without a default trips an assertion once a later list omits it.
void IDxStateApplyRender(IDxContext *context, uint32_t count, const uint32_t *list) {
  IDxStateCache *c = IDxStateGet(context);
  ASSERT(count >= 2);
  uint32_t bits = (uint32_t)(std::popcount(list[0]) + std::popcount(list[1]));
  ASSERT_MSG(count == 2 + bits, "count == 2 + bits");
  for (uint32_t half = 0; half < 2; ++half)
    for (uint32_t dropped = c->rsMask[half] & ~list[half]; dropped; dropped &= dropped - 1) {
      uint32_t state = half * 32 + (uint32_t)std::countr_zero(dropped);
      // The value slot gets the default as well, because IDxStateSetFogColor compares against the
      // slot without looking at the mask.
      c->rsValue[state] = IDxStateDefaultRender(state);
      SendRender(context, state, c->rsValue[state]);
    }
  const uint32_t *value = list + 2;
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint32_t rest = list[half]; rest; rest &= rest - 1) {
      uint32_t bit = (uint32_t)std::countr_zero(rest);
      uint32_t state = half * 32 + bit;
      if (!(c->rsMask[half] & (1u << bit)) || c->rsValue[state] != *value)
        SendRender(context, state, *value);
      c->rsValue[state] = *value++;
    }
  }
  // The masks change only after both walks, since these still need the old bits to tell which
  // cached values count.
  c->rsMask[0] = list[0];
  c->rsMask[1] = list[1];
  ASSERT_MSG(value == list + count, "state == term");
}

void IDxStateApplySampler(IDxContext *context, uint32_t sampler, uint32_t count,
                          const uint32_t *list) {
  IDxStateCache *c = IDxStateGet(context);
  ASSERT(sampler < SHADER_STATE_UNITS);
  ApplyUnit(context, SAMPLER_KIND, sampler, &c->samplerMask[sampler], c->samplerValue[sampler],
            count, list);
}

void IDxStateApplyStage(IDxContext *context, uint32_t stage, uint32_t count,
                        const uint32_t *list) {
  IDxStateCache *c = IDxStateGet(context);
  ASSERT(stage < SHADER_STATE_UNITS);
  ApplyUnit(context, STAGE_KIND, stage, &c->stageMask[stage], c->stageValue[stage], count, list);
}

// Changes one state outside a list but records it in the same mask, so the next list that omits it
// restores the default. Turning D3DRS_ALPHABLENDENABLE on from its default sends 1 and sets bit
// 27; turning it off again sends 0 and clears the bit.
void IDxStateSetRender(IDxContext *context, uint32_t state, uint32_t value) {
  ASSERT(state < SHADER_RS_COUNT);
  IDxStateCache *c = IDxStateGet(context);
  uint32_t half = state / 32, bit = 1u << (state % 32);
  // A state without a default is never taken for one: it is always sent
  // until the cache holds its value.
  uint32_t def = RenderDefault(state);
  uint32_t current = (c->rsMask[half] & bit) ? c->rsValue[state] : def;
  // The complement can never equal the value, which forces the send below.
  if (def == NODEF && !(c->rsMask[half] & bit))
    current = ~value;
  if (value != current)
    SendRender(context, state, value);
  if (value == def) {
    c->rsMask[half] &= ~bit;
  } else {
    c->rsMask[half] |= bit;
    c->rsValue[state] = value;
  }
}

bool IDxStateCheckRenderList(uint32_t count, const uint32_t *list) {
  // Both mask words are read below, so at least two entries must be present.
  if (count < 2 || !list)
    return false;
  return count == 2 + (uint32_t)(std::popcount(list[0]) + std::popcount(list[1]));
}

bool IDxStateCheckSamplerList(uint32_t count, const uint32_t *list) {
  if (count < 1 || !list)
    return false;
  if (count != 1 + (uint32_t)std::popcount(list[0]))
    return false;
  // Every state a sampler list may set must have a default, or a later list
  // that leaves it out could not undo it.
  for (uint32_t rest = list[0]; rest; rest &= rest - 1)
    if (SamplerDefault((uint32_t)std::countr_zero(rest)) == NODEF)
      return false;
  return true;
}

//----------------------------------------------------------------------------
// Device

void IDxStateReset(IDxContext *context) {
  IDxStateCache *c = IDxStateGet(context);
  IDirect3DDevice9 *device = context->device;
  c->rsMask[0] = c->rsMask[1] = 0;
  memset(c->samplerMask, 0, sizeof c->samplerMask);
  memset(c->stageMask, 0, sizeof c->stageMask);
  // Created once and kept over later resets.
  if (!c->shaderCache)
    c->shaderCache = IDxShaderCacheCreate(device);
  // Zero is also the default fog colour sent below, so the comparison in IDxStateSetFogColor
  // starts out right.
  memset(c->rsValue, 0, sizeof c->rsValue);
  // The device was reset: nothing of ours is bound any more.
  c->pixelShader = nullptr;
  c->vertexShader = nullptr;
  c->vertexFormat = 0;

  for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
    if (RenderDefault(state) != NODEF)
      SendRender(context, state, RenderDefault(state));
  for (uint32_t unit = 0; unit < SHADER_RESET_UNITS; ++unit) {
    for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
      if (SamplerDefault(state) != NODEF)
        Check(device->SetSamplerState(unit, (D3DSAMPLERSTATETYPE)state, SamplerDefault(state)),
              __LINE__);
    for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state)
      if (StageDefault(unit, state) != NODEF)
        Check(device->SetTextureStageState(unit, (D3DTEXTURESTAGESTATETYPE)state,
                                           StageDefault(unit, state)),
              __LINE__);
  }
  // Uploads the cached constants again, counted in registers of four floats, so the device agrees
  // with the cache.
  Check(device->SetPixelShaderConstantF(0, &c->psConst[0][0], SHADER_PS_CONST_CACHE), __LINE__);
  Check(device->SetVertexShaderConstantF(0, &c->vsConst[0][0], SHADER_VS_CONST_CACHE), __LINE__);
}

void IDxStateSetFogColor(IDxContext *context, uint32_t color) {
  IDxStateCache *c = IDxStateGet(context);
  if (c->rsValue[D3DRS_FOGCOLOR] == color)
    return;
  c->rsValue[D3DRS_FOGCOLOR] = color;
  SendRender(context, D3DRS_FOGCOLOR, color);
}

void IDxStateSetPixelShader(IDxContext *context, IDirect3DPixelShader9 *shader) {
  IDxStateCache *c = IDxStateGet(context);
  // Compares with the last shader set through the cache, so binding one directly on the device
  // would leave this test out of date.
  if (c->pixelShader == shader)
    return;
  c->pixelShader = shader;
  Check(context->device->SetPixelShader(shader), __LINE__);
}

// Unbinds the pixel shader and sets up alpha blending of a texture modulated by the diffuse
// colour, with point filtering. States set by earlier lists for sampler 0, stage 0 and rendering
// fall back to defaults; other units are not touched.
void IDxStateSetNeutral(IDxContext *context) {
  IDxStateSetPixelShader(context, nullptr);
  static const uint32_t RENDER[] = {
      (1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
      D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
  static const uint32_t SAMPLER[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER),
                                     D3DTEXF_POINT, D3DTEXF_POINT};
  // Values follow ascending state numbers: COLOROP, COLORARG1, COLORARG2, ALPHAOP, ALPHAARG1.
  // ALPHAARG2 is left at D3DTA_CURRENT, which in stage 0 means the diffuse colour, so alpha is
  // modulated by it too.
  static const uint32_t STAGE[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) |
                                       (1u << D3DTSS_COLORARG2) | (1u << D3DTSS_ALPHAOP) |
                                       (1u << D3DTSS_ALPHAARG1),
                                   D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE,
                                   D3DTA_TEXTURE};
  IDxStateApplyRender(context, 5, RENDER);
  IDxStateApplySampler(context, 0, 3, SAMPLER);
  IDxStateApplyStage(context, 0, 6, STAGE);
}

//----------------------------------------------------------------------------
// Shader constants

uint32_t IDxStateBuiltinConst(const char *name) {
  if (!name || name[0] != 'g' || name[1] != 'r')
    return SHADER_BUILTIN_CONSTS;
  const BuiltinName *e = Builtins().entries;
  uint32_t lo = 0, hi = SHADER_BUILTIN_CONSTS;
  // The candidates are the entries from lo up to but not including hi; an empty range means the
  // name is absent. With 54 entries this takes at most six comparisons.
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    int cmp = strcmp(name, e[mid].name);
    if (!cmp)
      return e[mid].id;
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return SHADER_BUILTIN_CONSTS;
}

// Built-in names keep their fixed ids, and registers plays no part for them. Other names get the
// number from shaderConstRegister shifted past the built-in range, so a result of 2 becomes 56 and
// cannot collide with a built-in id.
uint32_t IDxStateConstId(const char *name, uint32_t registers) {
  uint32_t id = IDxStateBuiltinConst(name);
  if (id < SHADER_BUILTIN_CONSTS)
    return id;
  return SHADER_BUILTIN_CONSTS +
         IDxCore()->shaderConstRegister(name, registers);
}
