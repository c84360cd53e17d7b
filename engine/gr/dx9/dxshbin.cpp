/*
 * Turns the bytes of a "DX9S" chunk into passes that can be set on a device. CheckChunk walks the
 * chunk in the order samplers, shaders, techniques and notes their positions in a Layout. The
 * constructor then picks a technique, and BuildPasses copies its passes into BinaryPass entries,
 * reading without further bounds checks because CheckChunk has made them. From then on ApplyPass
 * and PassVertexInfo work from those entries and the shader cache, not from the chunk. Positions
 * are 64-bit distances from the chunk start, while offsets stored in the chunk are relative to the
 * word that holds them.
 */
#include "engine/gr/dx9/dxshbin.h"

#include <cstring>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxdevice_internal.h"
#include "engine/gr/dx9/dxdriver.h"
#include "engine/gr/dx9/dxenum.h"
#include "engine/gr/dx9/dxshcache.h"
#include "engine/gr/dx9/dxshgen.h"
#include "engine/gr/dx9/dxstate.h"
#include "platform/d3d9/d3d9tok.h"

namespace {

constexpr uint32_t TAG_DX9S = 0x53395844;  // "DX9S"
// Marks an absent entry, both as a texGen word and as a transform reference.
constexpr uint32_t NONE = 0xFFFFFFFF;
// Three words: texture index, number of state words, offset of the state list.
constexpr uint32_t SAMPLER_BYTES = 12;
constexpr uint32_t SHADER_FIELDS = 28;  // tag to the name-offset array
// The last word holds two 16-bit shader versions, pixel at 24 and vertex at 26.
constexpr uint32_t TECH_BYTES = 28;
constexpr uint32_t PASS_BYTES = 52;
constexpr uint32_t METRIC_TEXTURE_FILTER = 12;
constexpr uint32_t FILTER_ANISOTROPIC = 1;
// The highest models the token decoder knows; a device's own are checked
// once a technique is chosen.
constexpr uint32_t MAX_VS = 0xFFFE0101, MAX_PS = 0xFFFF0200;

bool HasTag(const uint8_t *at, const char *tag) {
  return !memcmp(at, tag, 4);
}

// Does no bounds check: the caller must know that four bytes at `at` are readable. The position is
// 64-bit so that sums with large or negative offsets do not wrap.
uint32_t Get(const uint8_t *base, int64_t at) {
  return ByteGetLe32(base + at);
}

// The target of the self-relative offset stored at `at`, which must hold
// `bytes` bytes (at least one) inside [lo, hi). Offsets may be negative.
bool Follow(const uint8_t *base, int64_t at, int64_t lo, int64_t hi, uint64_t bytes,
            int64_t *out) {
  // The offset word itself must lie in the range before it is read.
  if (at < lo || at + 4 > hi)
    return false;
  // Relative to the word's own position: a word at 20 that holds -64 points to -44, which fails
  // against a `lo` of 0.
  int64_t target = at + (int32_t)Get(base, at);
  // `target < hi` is tested first, so the difference is positive when it is cast. `bytes` is
  // 64-bit because a count of 0x40000000 words is 4 GiB, which would wrap to 0 in 32 bits and
  // pass.
  if (target < lo || target >= hi || (uint64_t)(hi - target) < (bytes ? bytes : 1))
    return false;
  *out = target;
  return true;
}

// Copies words out in host byte order, so the chunk needs no alignment. The range must have been
// checked with Follow.
std::vector<uint32_t> Words(const uint8_t *base, int64_t at, uint32_t count) {
  std::vector<uint32_t> words(count);
  for (uint32_t i = 0; i < count; ++i)
    words[i] = Get(base, at + 4 * (int64_t)i);
  return words;
}

// A chunk's parts once checked: record positions from the chunk start.
struct Layout {
  // Filled in the order of the chunk's own arrays, so an index stored in a pass can be used here
  // directly.
  std::vector<int64_t> samplers, shaders, techniques;
  std::vector<bool> pixel;  // by shader index
};

// `r` comes from Follow, which has made sure of SHADER_FIELDS bytes. Reports through `outPixel`
// which kind of shader the bytecode is, for CheckPass to match against the slot that uses it.
bool CheckShader(const uint8_t *c, int64_t end, int64_t r, bool *outPixel) {
  if (end - r < SHADER_FIELDS || !HasTag(c + r, "SHAD"))
    return false;
  // The cache keeps a copy of the record alone: everything it reads must
  // lie inside the record, not merely inside the chunk.
  int64_t recEnd = r + 8 + (int64_t)Get(c, r + 4);
  // The stored size leaves out the tag and the size word. Summed in 64 bits, a size of 0xFFFFFF00
  // lands past the chunk end instead of wrapping to a small record.
  if (recEnd > end || recEnd < r + SHADER_FIELDS)
    return false;
  uint32_t tokenCount = Get(c, r + 8);
  int64_t at;
  // An empty stream is refused because the first token, the version, is read without a further
  // test here and in BuildPasses.
  if (!tokenCount || !Follow(c, r + 12, r, recEnd, 4ull * tokenCount, &at))
    return false;
  std::vector<uint32_t> tokens = Words(c, at, tokenCount);
  D3dTokShader shader;
  if (!D3dTokDecode(tokens.data(), tokens.size(), MAX_VS, MAX_PS, &shader))
    return false;
  *outPixel = D3dTokIsPixel(tokens[0]);
  // Without constants the two offsets at 20 and 24 are never followed, so they may hold anything.
  uint32_t constCount = Get(c, r + 16);
  if (!constCount)
    return true;
  int64_t desc, names;
  if (!Follow(c, r + 20, r, recEnd, 4ull * constCount, &desc) ||
      !Follow(c, r + 24, r, recEnd, 4ull * constCount, &names))
    return false;
  // The upper half of a descriptor is the register count and must not be 0: registers 1 and 2 are
  // 0x00020001. The name needs its terminator before the record ends, or reading it as a string
  // would run on.
  for (uint32_t i = 0; i < constCount; ++i) {
    int64_t name;
    if ((Get(c, desc + 4 * (int64_t)i) >> 16) == 0 ||
        !Follow(c, names + 4 * (int64_t)i, r, recEnd, 1, &name) ||
        !memchr(c + name, 0, (size_t)(recEnd - name)))
      return false;
  }
  return true;
}

// Needs the samplers and shaders of `layout` to be complete, as it checks indices against them.
// The arrays of a pass may lie anywhere in the chunk, unlike those of a shader record.
bool CheckPass(const uint8_t *c, int64_t end, int64_t p, const Layout &layout) {
  if (!HasTag(c + p, "PASS"))
    return false;
  int64_t at;
  uint32_t renderWords = Get(c, p + 8);
  // A pass may have no render list; BuildPasses then puts an empty one in its place.
  if (renderWords) {
    if (!Follow(c, p + 12, 0, end, 4ull * renderWords, &at))
      return false;
    std::vector<uint32_t> list = Words(c, at, renderWords);
    if (!IDxStateCheckRenderList(renderWords, list.data()))
      return false;
  }
  uint32_t samplers = Get(c, p + 16);
  // ApplyPass uses the position in this array as the stage and sampler number, so the count is
  // limited to the units there are.
  if (samplers > SHADER_STATE_UNITS)
    return false;
  if (samplers) {
    if (!Follow(c, p + 20, 0, end, 4ull * samplers, &at))
      return false;
    for (uint32_t s = 0; s < samplers; ++s)
      if (Get(c, at + 4 * s) >= layout.samplers.size())
        return false;
  }
  // A pixel shader is required. A vertex index outside the array is accepted and means that the
  // pass names no vertex shader; one inside it must not name a pixel shader.
  uint32_t ps = Get(c, p + 24), vs = Get(c, p + 28);
  if (ps >= layout.shaders.size() || !layout.pixel[ps])
    return false;
  if (vs < layout.shaders.size() && layout.pixel[vs])
    return false;
  uint32_t texGenCount = Get(c, p + 32);
  // BinaryPass keeps these words in fixed arrays of this length, and BuildPasses fills them by
  // this count.
  if (texGenCount > SHADER_MAX_TEXGEN)
    return false;
  if (texGenCount) {
    int64_t words, refs;
    // The references are checked for their place but not their value, as the transform table they
    // index arrives only with the material.
    if (!Follow(c, p + 36, 0, end, 4ull * texGenCount, &words) ||
        !Follow(c, p + 40, 0, end, 4ull * texGenCount, &refs))
      return false;
    std::vector<uint32_t> texGen = Words(c, words, texGenCount);
    if (!IDxShaderTexGenValid(texGenCount, texGen.data()))
      return false;
  }
  return true;
}

// At least the tag and size word must be readable, and the payload that the size word promises.
// `layout` must start empty; after a failure it holds just the records accepted so far.
bool CheckChunk(const uint8_t *c, Layout *layout) {
  int64_t end = 8 + (int64_t)Get(c, 4);
  // The header is eight words, the last one the technique array offset at 28, hence the minimum of
  // 32 bytes.
  if (!HasTag(c, "DX9S") || end < 32)
    return false;
  int64_t at;
  uint32_t samplerCount = Get(c, 8);
  // No separate limit on the count is needed: its offset array has to fit in the chunk, which
  // bounds the loop as well.
  if (samplerCount) {
    if (!Follow(c, 12, 0, end, 4ull * samplerCount, &at))
      return false;
    for (uint32_t i = 0; i < samplerCount; ++i) {
      int64_t s, list;
      if (!Follow(c, at + 4 * (int64_t)i, 0, end, SAMPLER_BYTES, &s))
        return false;
      uint32_t words = Get(c, s + 4);
      if (words) {
        if (!Follow(c, s + 8, 0, end, 4ull * words, &list))
          return false;
        std::vector<uint32_t> states = Words(c, list, words);
        if (!IDxStateCheckSamplerList(words, states.data()))
          return false;
      }
      layout->samplers.push_back(s);
    }
  }
  uint32_t shaderCount = Get(c, 16);
  if (shaderCount) {
    if (!Follow(c, 20, 0, end, 4ull * shaderCount, &at))
      return false;
    for (uint32_t i = 0; i < shaderCount; ++i) {
      int64_t r;
      bool pixel = false;
      // CheckShader runs only after Follow has accepted the position, since it reads the record's
      // tag and size at once.
      if (!Follow(c, at + 4 * (int64_t)i, 0, end, SHADER_FIELDS, &r) ||
          !CheckShader(c, end, r, &pixel))
        return false;
      layout->shaders.push_back(r);
      layout->pixel.push_back(pixel);
    }
  }
  uint32_t techniqueCount = Get(c, 24);
  if (techniqueCount) {
    if (!Follow(c, 28, 0, end, 4ull * techniqueCount, &at))
      return false;
    for (uint32_t i = 0; i < techniqueCount; ++i) {
      int64_t t, name, passes;
      // One byte of name is enough, as the choice of technique looks at the first letter alone.
      if (!Follow(c, at + 4 * (int64_t)i, 0, end, TECH_BYTES, &t) || !HasTag(c + t, "TECH") ||
          !Follow(c, t + 8, 0, end, 1, &name))
        return false;
      uint32_t passCount = Get(c, t + 16);
      if (passCount > SHADER_MAX_PASSES)
        return false;
      if (passCount) {
        if (!Follow(c, t + 20, 0, end, 4ull * passCount, &passes))
          return false;
        // Passes come last because CheckPass looks up samplers and shaders gathered above.
        for (uint32_t k = 0; k < passCount; ++k) {
          int64_t p;
          if (!Follow(c, passes + 4 * (int64_t)k, 0, end, PASS_BYTES, &p) ||
              !CheckPass(c, end, p, *layout))
            return false;
        }
      }
      layout->techniques.push_back(t);
    }
  }
  return true;
}

// A device takes a shader of its own kind up to its reported version.
bool DeviceRuns(const IDxContext *context, uint32_t version) {
  // The upper half of a version is the shader kind, the lower half the model. With a device at
  // 0xFFFF0104, version 0xFFFF0200 is refused because 0x200 is above 0x104.
  uint32_t max = D3dTokIsPixel(version) ? context->adapter.psVersion : context->adapter.vsVersion;
  return (version >> 16) == (max >> 16) && (version & 0xFFFF) <= (max & 0xFFFF);
}

// Upgrades a sampler list to anisotropic filtering unless it asks for point
// sampling, no mipmaps or more anisotropy than the device has.
void UpgradeAnisotropic(std::vector<uint32_t> *list, uint32_t maximum) {
  // A list is a mask followed by one value for each set bit, lowest bit first. It must hold at
  // least the mask. Unpacking into `value` by state number lets states be added without tracking
  // where they go.
  uint32_t mask = (*list)[0], value[SHADER_SAMPLER_STATE_COUNT] = {};
  size_t next = 1;
  for (uint32_t s = 0; s < SHADER_SAMPLER_STATE_COUNT; ++s)
    if (mask & (1u << s))
      value[s] = (*list)[next++];
  // A state that the list leaves out does not block the upgrade, so a list of just a zero mask is
  // upgraded too.
  auto sets = [&](uint32_t state) { return (mask & (1u << state)) != 0; };
  if ((sets(D3DSAMP_MINFILTER) && value[D3DSAMP_MINFILTER] == D3DTEXF_POINT) ||
      (sets(D3DSAMP_MIPFILTER) &&
       (value[D3DSAMP_MIPFILTER] == D3DTEXF_NONE || value[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)) ||
      (sets(D3DSAMP_MAXANISOTROPY) && value[D3DSAMP_MAXANISOTROPY] > maximum))
    return;
  mask |= 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
  value[D3DSAMP_MINFILTER] = D3DTEXF_ANISOTROPIC;
  value[D3DSAMP_MIPFILTER] = D3DTEXF_LINEAR;
  value[D3DSAMP_MAXANISOTROPY] = maximum;
  // Added bits can fall between existing ones, so the whole list is written again. With maximum 8,
  // {0xE0, 2, 2, 2} becomes {0x4E0, 2, 3, 2, 8}: magnification kept, anisotropic minification,
  // linear mipmaps, anisotropy 8.
  list->assign(1, mask);
  for (uint32_t s = 0; s < SHADER_SAMPLER_STATE_COUNT; ++s)
    if (mask & (1u << s))
      list->push_back(value[s]);
}

// 0 when anisotropic filtering is off.
uint32_t AnisotropyMaximum(IDxContext *context) {
  uint32_t filter = 0;
  // A failed query counts as off.
  if (!IDxMetricGet(context, METRIC_TEXTURE_FILTER, &filter) || filter != FILTER_ANISOTROPIC)
    return 0;
  uint32_t caps = context->adapter.caps;
  // Tested from the highest down, so an adapter with the 8 and 4 bits gets 8. With none of the
  // bits the result is 0 and sampler lists stay as stored.
  return (caps & IDX_CAPS_ANISOTROPY_16) ? 16
         : (caps & IDX_CAPS_ANISOTROPY_8) ? 8
         : (caps & IDX_CAPS_ANISOTROPY_4) ? 4
                                          : 0;
}

// One pass of the chosen technique, copied out of the chunk. The two cache ids stand for
// references that ReleaseShaders gives back.
struct BinaryPass {
  uint32_t cullMode = D3DCULL_NONE;
  uint32_t passFlags = 0;
  uint32_t pixelShaderId = 0;
  // -1 when the pass names no vertex shader.
  int32_t vertexShaderId = -1;
  uint32_t vertexOptions = 0;
  std::vector<uint32_t> render;
  std::vector<int32_t> textures;  // texture index per sampler
  // Same length as `textures`; both are indexed by sampler.
  std::vector<std::vector<uint32_t>> samplerLists;
  uint32_t texGenCount = 0;
  uint32_t texGen[SHADER_MAX_TEXGEN] = {};
  // -1 where a texGen word has no transform.
  int32_t transforms[SHADER_MAX_TEXGEN] = {};
};

class CShaderBinary : public IDx9::CShader {
public:
  CShaderBinary(IDxContext *context, uint32_t materialId);
  ~CShaderBinary() override;
  bool ApplyPass(uint32_t pass, IDxPassOutputs *out) override;
  uint32_t PassCount() const override { return (uint32_t)m_passes.size(); }
  void PassVertexInfo(uint32_t pass, IDxPassVertexInfo *out) const override;

private:
  bool BuildPasses(const uint8_t *c, const Layout &layout, int64_t technique,
                   uint32_t materialFlags, uint32_t transformCount, const uint32_t *transforms);
  void ReleaseShaders();

  // Not changed once the constructor is done, so the pointers that ApplyPass and PassVertexInfo
  // hand out stay valid for the object's lifetime. Empty when no technique was usable.
  std::vector<BinaryPass> m_passes;
};

CShaderBinary::CShaderBinary(IDxContext *context, uint32_t materialId)
    : CShader(context, materialId) {
  const DdiCoreCallbacks *core = IDxCore();
  // Without the cache there is nowhere to put the shaders, so the chunk is not even fetched.
  if (!core->shaderGetBinary || !IDxStateGet(context)->shaderCache)
    return;
  uint32_t materialFlags = 0, transformCount = 0;
  const uint32_t *transforms = nullptr;
  const auto *c = (const uint8_t *)core->shaderGetBinary(materialId, TAG_DX9S, &materialFlags,
                                                         &transformCount, &transforms);
  if (!c)
    return;
  Layout layout;
  // Has to come before any other read of the chunk, as the code below follows offsets unchecked.
  if (!CheckChunk(c, &layout)) {
    LogMsgA(2, "Invalid shader data for %u.", materialId);
    return;
  }
  // Level 0 switches binaries off, but only after the check, so a malformed chunk is still logged
  // at that level.
  uint32_t level = context->shaderDetail;
  if (!level)
    return;

  // `chosen` is the first technique that suits both device and quality level; `candidate` is the
  // last one the device can run. With "high" then "low" at level 1, "high" becomes the candidate
  // and "low" is chosen. With "high" alone, the loop ends without a choice and the candidate is
  // used.
  int64_t chosen = -1, candidate = -1;
  for (int64_t t : layout.techniques) {
    // These hold just the model half of a version, so the device's versions are masked to match:
    // 512 is 0x200, model 2.0.
    uint32_t ps = ByteGetLe16(c + t + 24), vs = ByteGetLe16(c + t + 26);
    if (ps > (context->adapter.psVersion & 0xFFFF) || vs > (context->adapter.vsVersion & 0xFFFF))
      continue;
    candidate = t;
    int64_t name = t + 8 + (int32_t)Get(c, t + 8);
    char first = (char)c[name];
    if ((first == 'h' && level >= 3) || (first == 'm' && level >= 2) ||
        (first == 'l' && level >= 1)) {
      chosen = t;
      break;
    }
    // An unknown first letter ends the search and takes this technique whatever the quality level,
    // even if a later one has a proper name.
    if (first != 'h' && first != 'm' && first != 'l') {
      LogMsgA(2, "Invalid shader technique name for %u.", materialId);
      chosen = t;
      break;
    }
  }
  if (chosen < 0)
    chosen = candidate;
  if (chosen < 0)
    return;
  if (!BuildPasses(c, layout, chosen, materialFlags, transformCount, transforms)) {
    LogMsgA(2, "Invalid shader data for %u.", materialId);
    // A failure in a later pass leaves the shaders of earlier ones in the cache. They must be
    // released before the clear, which drops their ids.
    ReleaseShaders();
    m_passes.clear();
    return;
  }
  if (!m_passes.empty() && core->idAddDeviceRef)
    core->idAddDeviceRef(context->deviceIndex, DDI_ID_MATERIAL, materialId);
}

CShaderBinary::~CShaderBinary() {
  ReleaseShaders();
}

void CShaderBinary::ReleaseShaders() {
  // With no cache left there is nothing to give the ids back to.
  IDxShaderCache *cache = IDxStateGet(m_context)->shaderCache;
  if (!cache)
    return;
  for (BinaryPass &p : m_passes) {
    IDxShaderCacheRelease(cache, p.pixelShaderId);
    if (p.vertexShaderId >= 0)
      IDxShaderCacheRelease(cache, (uint32_t)p.vertexShaderId);
  }
}

// `layout` must come from a successful CheckChunk of the same chunk and `technique` from its list.
// Returns false when the device cannot run a pass's shader, with the earlier passes left in
// m_passes for the caller to undo.
bool CShaderBinary::BuildPasses(const uint8_t *c, const Layout &layout, int64_t technique,
                                uint32_t materialFlags, uint32_t transformCount,
                                const uint32_t *transforms) {
  IDxShaderCache *cache = IDxStateGet(m_context)->shaderCache;
  uint32_t anisotropy = AnisotropyMaximum(m_context);
  uint32_t passCount = Get(c, technique + 16);
  int64_t passes = passCount ? technique + 20 + (int32_t)Get(c, technique + 20) : 0;
  auto target = [c](int64_t at) { return at + (int32_t)Get(c, at); };
  for (uint32_t k = 0; k < passCount; ++k) {
    int64_t p = target(passes + 4 * k);
    // The bytecode was checked against the models the decoder knows; the
    // device may know fewer.
    uint32_t ps = Get(c, p + 24), vs = Get(c, p + 28);
    // The first token of the bytecode is its version.
    auto version = [&](uint32_t index) {
      int64_t r = layout.shaders[index];
      return Get(c, target(r + 12));
    };
    // Tested before the entry is added. Otherwise ReleaseShaders would find a pass with the
    // default pixel shader id 0, which was never taken from the cache.
    if (!DeviceRuns(m_context, version(ps)) ||
        (vs < layout.shaders.size() && !DeviceRuns(m_context, version(vs))))
      return false;

    BinaryPass &out = m_passes.emplace_back();
    out.passFlags = Get(c, p + 48);
    // Material flags win over pass flags, and within each group the first match counts. Pass flags
    // 0x102 with no material flag give D3DCULL_CW through 0x2.
    out.cullMode = (materialFlags & 0x4)        ? D3DCULL_CCW
                   : (materialFlags & 0x8)      ? D3DCULL_CW
                   : (materialFlags & 0x10)     ? D3DCULL_NONE
                   : (out.passFlags & 0x1)      ? D3DCULL_CCW
                   : (out.passFlags & 0x2)      ? D3DCULL_CW
                                                : D3DCULL_NONE;
    out.pixelShaderId = IDxShaderCacheAddRecord(cache, c + layout.shaders[ps]);
    if (vs < layout.shaders.size())
      out.vertexShaderId = (int32_t)IDxShaderCacheAddRecord(cache, c + layout.shaders[vs]);
    out.vertexOptions = Get(c, p + 44) | ((materialFlags & 0x1000) ? 0x10 : 0);

    uint32_t renderWords = Get(c, p + 8);
    // An empty render list is still two zero mask words, one more than sampler and stage lists
    // have.
    out.render = renderWords ? Words(c, target(p + 12), renderWords)
                             : std::vector<uint32_t>{0, 0};
    uint32_t samplers = Get(c, p + 16);
    int64_t indices = samplers ? target(p + 20) : 0;
    for (uint32_t s = 0; s < samplers; ++s) {
      // The pass stores an index; the record's position comes from the layout.
      int64_t record = layout.samplers[Get(c, indices + 4 * s)];
      out.textures.push_back((int32_t)Get(c, record));
      uint32_t words = Get(c, record + 4);
      // The zero mask must be there even without states, since UpgradeAnisotropic reads the first
      // word.
      std::vector<uint32_t> list = words ? Words(c, target(record + 8), words)
                                         : std::vector<uint32_t>{0};
      if (anisotropy)
        UpgradeAnisotropic(&list, anisotropy);
      out.samplerLists.push_back(std::move(list));
    }
    out.texGenCount = Get(c, p + 32);
    if (out.texGenCount) {
      int64_t words = target(p + 36), refs = target(p + 40);
      for (uint32_t i = 0; i < out.texGenCount; ++i) {
        out.texGen[i] = Get(c, words + 4 * i);
        uint32_t ref = Get(c, refs + 4 * i);
        // The low byte is the index and bit 0x100 is carried over: 257 with table {40, 41} gives
        // 41 + 0x100 = 297. NONE needs its own test because its low byte, 255, would be a valid
        // index in a large enough table.
        uint32_t index = ref & 0xFF;
        out.transforms[i] = (ref == NONE || index >= transformCount)
                                ? -1
                                : (int32_t)(transforms[index] + (ref & 0x100));
      }
    }
  }
  return true;
}

// Returns false for a pass out of range, before touching `out` or the device. Otherwise the arrays
// in `out` point into this object.
bool CShaderBinary::ApplyPass(uint32_t pass, IDxPassOutputs *out) {
  if (pass >= m_passes.size())
    return false;
  const BinaryPass &p = m_passes[pass];
  uint32_t samplers = (uint32_t)p.textures.size();
  out->textureCount = samplers;
  out->textures = p.textures.data();
  out->texGenCount = p.texGenCount;
  out->texCoords = p.texGen;
  out->transforms = p.transforms;
  out->passFlags = p.passFlags;

  IDxStateApplyRender(m_context, (uint32_t)p.render.size(), p.render.data());
  // Set after the render list, so the mode worked out in BuildPasses replaces whatever the list
  // left there.
  IDxStateSetRender(m_context, D3DRS_CULLMODE, p.cullMode);
  static const uint32_t EMPTY = 0;
  static const uint32_t PROJECTED[] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
  for (uint32_t s = 0; s < samplers; ++s) {
    // NONE has bit 0x100 set like any other bit, so it is ruled out first. There may be more
    // samplers than texGen words; the extra stages are not projected.
    bool projected = s < p.texGenCount && p.texGen[s] != NONE && (p.texGen[s] & 0x100);
    if (projected)
      IDxStateApplyStage(m_context, s, 2, PROJECTED);
    else
      IDxStateApplyStage(m_context, s, 1, &EMPTY);
  }
  for (uint32_t s = 0; s < samplers; ++s)
    IDxStateApplySampler(m_context, s, (uint32_t)p.samplerLists[s].size(),
                         p.samplerLists[s].data());

  IDxStateCache *c = IDxStateGet(m_context);
  // Starts zeroed and is filled by the lookup along with the shader; its constants are handed on
  // below.
  IDxConstTable table = {};
  IDirect3DPixelShader9 *shader = IDxShaderCacheGetPixel(c->shaderCache, p.pixelShaderId, &table);
  IDxStateSetPixelShader(m_context, shader);
  // With haze off the fog colour is left alone. Otherwise the lowest of the three flags decides:
  // 0x80 black, 0x100 grey, 0x200 white, and the haze colour when none is set.
  if (c->hazeOn) {
    uint32_t color = (p.passFlags & 0x80)    ? 0xFF000000
                     : (p.passFlags & 0x100) ? 0xFF7F7F7F
                     : (p.passFlags & 0x200) ? 0xFFFFFFFF
                                             : c->hazeColor;
    IDxStateSetFogColor(m_context, color);
  }
  out->constantCount = table.count;
  out->constants = table.pairs;
  return true;
}

void CShaderBinary::PassVertexInfo(uint32_t pass, IDxPassVertexInfo *out) const {
  // An index out of range is a caller's error here, whereas ApplyPass answers it with false.
  ASSERT(pass < m_passes.size());
  const BinaryPass &p = m_passes[pass];
  out->vertexShaderId = p.vertexShaderId;
  out->vertexOptions = p.vertexOptions;
  out->texGenCount = p.texGenCount;
  out->texGen = p.texGen;
}

// Binary materials get this kind from the first shader lookup on.
[[maybe_unused]] const bool s_installed = (IDxShaderSetBinaryCreate(IDxShaderBinaryCreate), true);

}  // namespace

// The object is returned even when it has no passes, so callers must look at PassCount(). They
// also take over ownership.
IDx9::CShader *IDxShaderBinaryCreate(IDxContext *context, uint32_t materialId) {
  return new CShaderBinary(context, materialId);
}

// The same check the constructor makes, without a device; the layout is thrown away.
bool IDxShaderBinaryCheck(const uint8_t *chunk) {
  Layout layout;
  return CheckChunk(chunk, &layout);
}
