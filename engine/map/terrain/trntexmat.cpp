// A chunk's material, built in the last phase of its Texture task: near
// chunks blend three atlas layers in the shader, far chunks draw their
// pre-blended texture; both are darkened by the light map. The display mode
// picks overlay, solid or built-in materials instead; programmed materials
// are tried while the device accepts them.
#include "engine/map/terrain/trntex.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/terrain.h"

using namespace ITerrain;

namespace {

constexpr uint32_t CAP_PROGRAMMABLE = 0x200;
constexpr uint32_t CAP_PROGRAM_A = 0x8000;
constexpr uint32_t CAP_PROGRAM_B = 0x400000;
constexpr uint32_t CAP_SHINY = 0x800000;
constexpr uint32_t NEAR_COST = 500;
const uint32_t FAR_COST[TILE_LEVELS] = {1300, 900, 90, 50};
constexpr uint32_t OVERLAY_FLAGS = 2432;
constexpr uint32_t SOLID_FLAGS = 0x400180;
constexpr uint32_t PLAIN_EXTRA_FLAGS = 0x62;
constexpr uint32_t SORT = 1;

// What the material of one chunk is made of. Near: the atlas three times
// and the light map; far: the chunk texture and the light map.
struct Path {
  bool high;
  // Borrowed handles: the code that fills them also closes them. Entries past count stay null, and
  // one within it is null when its texture was not made.
  HHandle textures[4];
  uint32_t count;
  float point[3];  // where the shine's cube map is looked for
};

// Per-layer flags of each programmed kind, captured the first time the
// kind is built in the program's run.
struct CapturedFlags {
  bool taken;
  uint32_t flags[6];
};
// The first TRN_PROGRAM_KINDS slots belong to the kinds of TryKind; the four after them are shiny
// near, shiny far, gloss near and gloss far, in that order.
CapturedFlags s_captured[TRN_PROGRAM_KINDS + 4];

uint32_t Caps() {
  return GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
}

HHandle FromBlob(uint32_t which, const HHandle *textures, uint32_t count) {
  TrnBuiltinBlob blob = TrnTexBuiltinBlob(which);
  return GrMaterialCreateFromData(blob.bytes, blob.data, count, textures, 0, nullptr, 0);
}

// Makes a material around one pixel program; null when the program or the material cannot be made.
// The first layers textures take the layer flags and the rest take 0. Since the flags are stored
// by slot, a later change in what TrnTexLayerFlags returns does not reach a slot already filled.
HHandle BuildProgrammed(uint32_t slot, uint32_t blobId, const HHandle *textures, uint32_t count,
                        uint32_t layers) {
  CapturedFlags &c = s_captured[slot];
  if (!c.taken) {
    for (uint32_t i = 0; i < 6; ++i)
      c.flags[i] = i < layers ? TrnTexLayerFlags() : 0;
    c.taken = true;
  }
  TrnBuiltinBlob blob = TrnTexBuiltinBlob(blobId);
  HHandle program = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, blob.bytes, blob.data,
                                            TRN_PROGRAM_CONSTANT_COUNT, TRN_PROGRAM_CONSTANTS);
  if (!program)
    return nullptr;
  const uint32_t opaque = 0;
  HHandle material = GrMaterialCreateProgrammed(1, &program, nullptr, &count, textures, c.flags,
                                                nullptr, nullptr, &opaque, 0, SORT);
  HandleClose(program);
  return material;
}

// A programmed kind: validated on its first use; once refused, never
// built again for this texture state.
HHandle TryKind(TrnTexState *tex, uint32_t kind, const Path &p) {
  // The state moves from untried to valid or to 0. After that a valid kind is built without a
  // check, and 0 returns null here, so the caller drops to its next choice.
  uint32_t &state = tex->programState[kind];
  if (!state)
    return nullptr;
  uint32_t blob = kind == TRN_PROGRAM_NEAR   ? TRN_BLOB_PROGRAM_NEAR
                  : kind == TRN_PROGRAM_FAR ? TRN_BLOB_PROGRAM_FAR
                                            : TRN_BLOB_PROGRAM_NEAR_LITE;
  HHandle material = BuildProgrammed(kind, blob, p.textures, p.count, p.high ? 3 : 1);
  if (state & TRN_PROGRAM_UNTRIED) {
    state &= ~TRN_PROGRAM_UNTRIED;
    if (material && GrDeviceValidateMaterial(nullptr, material)) {
      state |= TRN_PROGRAM_VALID;
    } else {
      HandleCloseSafe(material);
      material = nullptr;
      state &= ~TRN_PROGRAM_VALID;
    }
  }
  return material;
}

HHandle PlainMaterial(CTerrain *terrain, const Path &p) {
  TrnTexState *tex = terrain->tex;
  uint32_t caps = Caps();
  if (!(caps & CAP_PROGRAMMABLE)) {
    uint32_t blob = p.high ? TRN_BLOB_NEAR : TRN_BLOB_FAR;
    // The alternative blob has to follow its ordinary one directly in the numbering: near plus 1
    // is the lit near material.
    return FromBlob(blob + (terrain->texturing.altMaterials ? 1 : 0), p.textures, p.count);
  }
  HHandle material = nullptr;
  if ((caps & CAP_PROGRAM_A) && (caps & CAP_PROGRAM_B))
    material = TryKind(tex, p.high ? TRN_PROGRAM_NEAR : TRN_PROGRAM_FAR, p);
  // The second near kind asks for neither program capability, so it is reached on weaker devices
  // as well as after a refusal. A far chunk has no second kind.
  if (!material && p.high)
    material = TryKind(tex, TRN_PROGRAM_NEAR_SECOND, p);
  if (material)
    return material;
  // Last, the tile layers without the light map.
  uint32_t flags = TrnTexLayerFlags() | PLAIN_EXTRA_FLAGS;
  if (p.high) {
    const uint32_t ops[3] = {0, 7, 7}, layerFlags[3] = {flags, flags, flags};
    const int32_t arrays[3] = {0, 1, 2};
    return GrMaterialCreate(3, p.textures, ops, layerFlags, arrays, nullptr, 0, SORT);
  }
  const uint32_t op = 0;
  return GrMaterialCreate(1, p.textures, &op, &flags, nullptr, nullptr, 0, SORT);
}

// Heights grow downwards, so -heightRange[0] is the chunk's top. With heightRange[0] at -50, a
// shiny[1] of 40 lies below 50 and refuses the shine, while 50 or 100 lets it through; shiny[3] at
// 0 turns it off altogether.
bool WantsShine(CTerrain *terrain, const CChunk *chunk) {
  const TrnTexturing &t = terrain->texturing;
  // The shine settings hold values only once a map or a caller set them.
  return t.hasShiny && t.shiny[3] != 0.0f && !(t.shiny[1] < -chunk->heightRange[0]);
}

// Ends in the plain material whenever something is missing: a capability, a cube map for the
// chunk, or a successful build. From quality 3 up, the shine texture and cube map are tried
// together first, then the cube map alone.
HHandle ShinyMaterial(CTerrain *terrain, const Path &p) {
  TrnTexState *tex = terrain->tex;
  uint32_t caps = Caps();

  if (!(caps & CAP_PROGRAM_A) || !(caps & CAP_SHINY))
    return PlainMaterial(terrain, p);
  // The handle is ours from here on and is closed below once the material has been built; a return
  // added in between must close it too.
  HHandle cube = TrnTexNearestCubeMap(p.point);
  if (!cube)
    return PlainMaterial(terrain, p);
  HHandle shiny = tex->shinyTexture;
  if (!shiny) {
    // Without a shine texture a solid one serves, made on first need and kept in the texture
    // state, one for near and one for far, so later chunks reuse it.
    HHandle &solid = tex->shinySolid[p.high ? 0 : 1];
    if (!solid)
      solid = GrBuildSolidTexture(p.high ? 0xFF0000FF : 0xFF8080FF);
    shiny = solid;
  }
  HHandle textures[6];
  for (uint32_t i = 0; i < p.count; ++i)
    textures[i] = p.textures[i];
  bool programmed = (caps & CAP_PROGRAMMABLE) != 0;
  HHandle material = nullptr;
  if (terrain->texturing.quality >= 3) {
    textures[p.count] = shiny;
    textures[p.count + 1] = cube;
    uint32_t n = p.count + 2;
    material = programmed ? BuildProgrammed(TRN_PROGRAM_KINDS + (p.high ? 0 : 1),
                                            p.high ? TRN_BLOB_PROGRAM_SHINY_NEAR : TRN_BLOB_PROGRAM_SHINY_FAR,
                                            textures, n, p.high ? 3 : 1)
                          : FromBlob(p.high ? TRN_BLOB_SHINY_NEAR : TRN_BLOB_SHINY_FAR, textures, n);
  }
  // Entered at lower quality or when the first try gave null. The cube map takes the place of the
  // shine texture: a near chunk has it at index 4, with 5 textures in all.
  if (!material) {
    textures[p.count] = cube;
    uint32_t n = p.count + 1;
    material = programmed ? BuildProgrammed(TRN_PROGRAM_KINDS + (p.high ? 2 : 3),
                                            p.high ? TRN_BLOB_PROGRAM_GLOSS_NEAR : TRN_BLOB_PROGRAM_GLOSS_FAR,
                                            textures, n, p.high ? 3 : 1)
                          : FromBlob(p.high ? TRN_BLOB_GLOSS_NEAR : TRN_BLOB_GLOSS_FAR, textures, n);
  }
  HandleClose(cube);
  return material ? material : PlainMaterial(terrain, p);
}

// The three near layers can all use p.textures[0], since Path holds the atlas in each of them; the
// light map is left out. The solid layer comes last.
HHandle SolidMaterial(CTerrain *terrain, const Path &p) {
  uint32_t l = TrnTexLayerFlags();
  HHandle solid = terrain->tex->solidTexture;
  if (p.high) {
    const HHandle textures[4] = {p.textures[0], p.textures[0], p.textures[0], solid};
    const uint32_t ops[4] = {0, 7, 7, 13}, flags[4] = {l, l, l, SOLID_FLAGS};
    const int32_t arrays[4] = {0, 1, 2, 3};
    return GrMaterialCreate(4, textures, ops, flags, arrays, nullptr, 0, SORT);
  }
  const HHandle textures[2] = {p.textures[0], solid};
  const uint32_t ops[2] = {0, 13}, flags[2] = {l, SOLID_FLAGS};
  return GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, 0, SORT);
}

HHandle OverlayMaterial(CTerrain *terrain, const Path &p) {
  TrnTexState *tex = terrain->tex;
  ASSERT_MSG(tex->m_overlayTexture, "m_overlayTexture");
  uint32_t l = TrnTexLayerFlags();
  if (p.high) {
    const HHandle textures[4] = {p.textures[0], p.textures[0], p.textures[0], tex->m_overlayTexture};
    const uint32_t ops[4] = {0, 7, 7, 3}, flags[4] = {l, l, l, OVERLAY_FLAGS};
    const int32_t arrays[4] = {0, 1, 2, 3}, transforms[4] = {-1, -1, -1, 0};
    return GrMaterialCreate(4, textures, ops, flags, arrays, transforms, 0, SORT);
  }
  const HHandle textures[2] = {p.textures[0], tex->m_overlayTexture};
  const uint32_t ops[2] = {0, 3}, flags[2] = {l, OVERLAY_FLAGS};
  const int32_t transforms[2] = {-1, 0};
  return GrMaterialCreate(2, textures, ops, flags, nullptr, transforms, 0, SORT);
}

// The caller owns the handle it gets, and null is a possible answer. Shine is weighed only in the
// normal and no-shine modes; the latter puts the solid material exactly where the former would try
// the shine.
HHandle ChooseMaterial(CTerrain *terrain, const CChunk *chunk, const Path &p) {
  switch (terrain->tex->m_displayMode) {
    case TRN_DISPLAY_NORMAL:
      return WantsShine(terrain, chunk) ? ShinyMaterial(terrain, p) : PlainMaterial(terrain, p);
    case TRN_DISPLAY_OVERLAY:
      return OverlayMaterial(terrain, p);
    case TRN_DISPLAY_NO_SHINE:
      return WantsShine(terrain, chunk) ? SolidMaterial(terrain, p) : PlainMaterial(terrain, p);
    case TRN_DISPLAY_SOLID:
      return SolidMaterial(terrain, p);
    case TRN_DISPLAY_BUILTIN: {
      uint32_t blob = (p.high ? TRN_BLOB_NEAR : TRN_BLOB_FAR) + (terrain->texturing.altMaterials ? 1 : 0);
      return FromBlob(blob, p.textures, p.count);
    }
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'm_displayMode'");
      return nullptr;
  }
}

// A texture of the chain; the chain stays the caller's.
HHandle ChainTexture(void **bits, uint32_t format, uint32_t side, uint32_t levels) {
  if (!bits)
    return nullptr;
  return GrTextureCreate(bits, format, {side, side}, levels, GR_TEXTURE_FORCE_MIP_LEVELS);
}

}  // namespace

// Returns 0 with nothing changed when the units do not cover the cost, so the step can be called
// again; 1 means the phase is over, even if no material came of it.
uint32_t TrnTexMaterialStep(CTerrain *terrain, Task *task, int64_t *units) {
  TrnTexState *tex = terrain->tex;
  const uint32_t coord[2] = {task->x, task->y};
  CChunk *chunk = terrain->chunkMgr.Get(coord);
  ASSERT_MSG(chunk, "chunk");
  bool high = chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL);
  uint32_t level = (uint32_t)chunk->textureLevelBuilding;
  ASSERT_MSG(level < TILE_LEVELS, "level < TILE_LEVELS");
  // Level 0 of a far chunk is listed at 1300 but charged 1000: a caller that hands out 1000 units
  // per call, as the tests do, could not pay more.
  uint32_t cost = high ? NEAR_COST : FAR_COST[level] < 1000 ? FAR_COST[level] : 1000;
  if (*units < (int64_t)cost)
    return 0;
  *units -= cost;
  if (high)
    ASSERT_MSG(level == 0, "level == 0");

  // Without a device no textures are made, but the buffers below are still released and the phase
  // still finishes.
  bool graphics = GrDeviceExists();
  HHandle lightMap = nullptr, chunkTexture = nullptr, material = nullptr;
  if (graphics) {
    // A device made anew has no lighting constants yet, so they are brought up to date before a
    // material relies on them.
    TrnUpdateLighting();
    uint32_t side = 256 >> level;
    uint32_t levels = GrImageGetLevelCount({side, side});
    // Far light maps leave off two mip levels but keep at least one: 8 levels become 6, and 3 or
    // fewer become 1.
    lightMap = ChainTexture(tex->m_lightMap, GR_FORMAT_DXT5, side,
                            high ? levels : (levels > 3 ? levels - 2 : 1));
    if (!high) {
      uint32_t loSide = 1024 >> level;
      chunkTexture = ChainTexture(tex->m_loResBuffer, GR_FORMAT_DXT1, loSide,
                                  GrImageGetLevelCount({loSide, loSide}));
    }
    Path p{};
    p.high = high;
    p.point[0] = chunk->origin[0];
    p.point[1] = chunk->origin[1];
    p.point[2] = chunk->heightRange[0];
    if (high) {
      p.textures[0] = p.textures[1] = p.textures[2] = tex->atlas.texture;
      p.textures[3] = lightMap;
      p.count = 4;
    } else {
      p.textures[0] = chunkTexture;
      p.textures[1] = lightMap;
      p.count = 2;
    }
    material = ChooseMaterial(terrain, chunk, p);
  }
  // Must stay after the textures, which are made from these chains. Nulling both keeps a freed
  // pointer out of the next chunk's work.
  GrImageFree(tex->m_lightMap);
  GrImageFree(tex->m_loResBuffer);
  tex->m_lightMap = tex->m_loResBuffer = nullptr;
  if (lightMap)
    chunk->SetTextureHandle(lightMap);
  if (material)
    chunk->SetPendingMaterial(material);
  // The chunk goes on using the light map and the material, so its setters have to hold references
  // of their own; these calls close ours.
  HandleCloseSafe(lightMap);
  HandleCloseSafe(chunkTexture);
  HandleCloseSafe(material);
  return 1;
}
