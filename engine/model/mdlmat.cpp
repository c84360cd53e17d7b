// Material sets and the material builders of model files.
#include "engine/model/mdlmat.h"
#include "engine/model/mdldebug.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/model/qmet/qmet.h"

namespace {

// The flag tests on STAGE_LIT compare the masked value with the whole mask, so both bits 0x2 and
// 0x20 must be set; one of them alone does not make a stage lit. The sort values are compared with
// a file material's kind, which the builders take as their sort order.
enum : uint32_t {
  SORT_OPAQUE = 2,
  SORT_ALPHA = 11,
  SORT_BLENDED = 15,
  BLEND_NONE = 0,
  BLEND_ALPHA = 7,
  OP_MODULATE = 0,
  OP_1 = 1,
  OP_3 = 3,
  OP_4 = 4,
  OP_5 = 5,
  OP_7 = 7,
  OP_DOUBLE = 14,
  OP_SINGLE = 13,
  MTL_FLAG_PROGRAMMED = 0x1800000,
  MTL_FLAG_DOUBLED = 0x2000,
  MTL_FLAG_BLACK_STAGE = 0x10,
  STAGE_LIT = 0x2 | 0x20,
  STAGE_TEXTURED = 0x80000,
  STAGE_FROM_FILE_TEX = 0x20,  // file-material flag 3: single-level textures
};

// Filled once by ModelMaterialsMakeBuiltins and emptied by ModelMaterialsShutdown. The handles
// belong to this struct: code that stores one in a set must duplicate it first, as ErrorMaterial
// does.
struct Builtins {
  bool made = false;
  HGrTexture textures[MODEL_BUILTIN_TEXTURES] = {};
  HGrMaterial materials[MODEL_BUILTIN_MATERIALS] = {};
  HGrMaterialProgram program = nullptr;
};

Builtins s_builtins;
// Number of outstanding requests for simple materials; any nonzero value counts as simple.
int32_t s_simpleCount;
// Nonzero selects op 14 over 13 and rewrites the flags of lit stages. Sets are not looked up by
// it, which is why changing it discards the idle ones.
int32_t s_variant;
// Sum of the ticks handed to ModelMaterialsPurge, not a wall clock. It stamps sets when they
// become idle.
int32_t s_purgeClock;
// Sets nobody holds, in the order they were released. Appending at the tail with the current clock
// keeps the longest idle set at the head, so a purge can stop at the first one that is too young.
ModelMaterialSet *s_idleHead, *s_idleTail;
uint32_t s_idleCount;

// The order matters: the table in ModelMaterialsMakeBuiltins picks these by position, so its
// texture 4 is the 0xFFFF0000 entry.
const uint32_t BUILTIN_COLORS[MODEL_BUILTIN_TEXTURES] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000, 0xFFFF0000, 0xFF003000,
    0xFF00FF00, 0xFFFFFFFF, 0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF,
};

uint32_t DoubleOp() { return s_variant ? OP_DOUBLE : OP_SINGLE; }

// Stages gathered for a builder; room for the effect stages.
struct Stages {
  // Entries from this index on are unused. A builder may raise it, as BuildBlack does for its
  // extra stage.
  uint32_t count = 0;
  HGrTexture tex[MDLEXP_MAX_MTL_SHADERS] = {};
  uint32_t op[MDLEXP_MAX_MTL_SHADERS] = {};
  uint32_t flags[MDLEXP_MAX_MTL_SHADERS] = {};
  // Signed because -1 occurs: BuildBlack gives it to the stage it adds.
  int32_t coord[MDLEXP_MAX_MTL_SHADERS] = {};
  int32_t slot[MDLEXP_MAX_MTL_SHADERS] = {};
};

// What building one set needs to know.
struct BuildContext {
  ModelGeometry *geometry;
  // Indexed by blit id; a null entry means no texture was given for that id.
  const HGrTexture *blitTexs;
  uint32_t firstReservedSlot;
  ModelEffectTable *table;
  // Still under construction while the builders run. They read its flagsKey and may add to its
  // resultFlags, so BuildSet fills flagsKey before it builds any material.
  ModelMaterialSet *set;
};

// Returns a borrowed handle. The low 7 bits of pathWord pick the texture name, so 0x83 means name
// 3. A given blit texture wins over the file texture, and the missing texture stands in when
// neither exists.
HGrTexture StageTexture(const BuildContext &ctx, uint32_t pathWord, uint32_t source) {
  ModelGeometry *g = ctx.geometry;
  uint32_t pathIndex = pathWord & 0x7F;
  // Tested before the blit id, so a stage with a bad name index gets the missing texture even if
  // its blit texture was given.
  if (pathIndex >= g->desc.textureNames.count)
    return s_builtins.textures[MODEL_BUILTIN_TEX_MISSING];
  uint32_t blitId = source & 0x1F;
  if (blitId < MODEL_NUM_TEX_BLITIDS && ctx.blitTexs[blitId])
    return ctx.blitTexs[blitId];
  // A blit stage of a model that loads no file textures and was given no
  // blit texture has nothing loaded: it draws with the substitute.
  if (!g->m_baseTexs || !g->m_baseTexs[pathIndex])
    return s_builtins.textures[MODEL_BUILTIN_TEX_MISSING];
  return g->m_baseTexs[pathIndex];
}

// The stages of all layered materials lie back to back in the shared arrays, so a material is
// found by its first stage and count. With firstStage 5 and count 2, entries 5 and 6 are copied to
// 0 and 1.
void GatherStages(const BuildContext &ctx, uint32_t firstStage, uint32_t count, Stages *s) {
  // Strictly less, not equal: BuildBlack appends one more stage to the same fixed arrays.
  ASSERT_MSG(count < MDLEXP_MAX_MTL_SHADERS, "layerCount < MDLEXP_MAX_MTL_SHADERS");
  const ModelStageTable &t = ctx.geometry->desc.m_layeredMtls.stages;
  s->count = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = firstStage + i;
    s->tex[i] = StageTexture(ctx, t.arrays[MODEL_STAGE_TEXTURE][k], t.arrays[MODEL_STAGE_ADDRESS][k]);
    s->op[i] = t.arrays[MODEL_STAGE_OP][k];
    s->flags[i] = t.arrays[MODEL_STAGE_FLAGS][k];
    s->coord[i] = (int32_t)t.arrays[MODEL_STAGE_TEXCOORD][k];
    s->slot[i] = (int32_t)t.arrays[MODEL_STAGE_SLOT][k];
  }
}

// Each slot of a set owns its handle and DestroySet closes it, so the shared built-in is
// duplicated here and not handed out itself.
HGrMaterial ErrorMaterial() {
  return HandleDuplicate(s_builtins.materials[MODEL_BUILTIN_MTL_ERROR]);
}

// What the graphics core asserts of the layers it is given. Stage flags
// and textures come from model and effects files, so they are checked here
// and a material they cannot make is refused instead.
bool LayersDrawable(uint32_t count, const HGrTexture *textures, const uint32_t *ops,
                    const uint32_t *flags) {
  // Layers beneath the last load layer are not made.
  uint32_t start = 0;
  // Searches from the top down and stops above layer 0, so without a load layer the start stays 0.
  // With four layers and a load op on layer 2, layers 0 and 1 may have null textures.
  for (uint32_t layer = count; layer-- > 1;) {
    if (ops[layer] == GR_TEXOP_LOAD) {
      start = layer;
      break;
    }
  }
  for (uint32_t layer = start; layer < count; ++layer)
    if (!textures[layer] || ops[layer] >= GR_TEXOP_FIRST_EFFECT)
      return false;
  if (!flags)
    return true;
  // Flags are checked for every layer, including those beneath the load layer. These two gather
  // over all layers because the clash they stand for may lie between different layers.
  bool anyDxtl = false, anyConstant = false;
  for (uint32_t layer = 0; layer < count; ++layer) {
    uint32_t f = flags[layer], arg = f & GR_TEXFLAG_OP_ARG_MASK;
    uint32_t color = f & GR_TEXFLAG_ARG_COLOR_MASK, alpha = f & GR_TEXFLAG_ARG_ALPHA_MASK;
    if ((f & GR_TEXFLAG_TEXTURE_IDENTITY) && !arg)
      return false;
    // An op argument and a color or alpha argument must come together; either one without the
    // other is refused.
    if (!arg != !(color | alpha))
      return false;
    // A value ANDed with itself minus one is zero just for no bit or a single bit. 0x4 passes,
    // while 0x6 & 0x5 leaves 0x4 and is refused.
    if ((color & (color - 1)) || (alpha & (alpha - 1)))
      return false;
    if ((f & GR_TEXFLAG_DXTL) && arg)
      return false;
    anyDxtl = anyDxtl || (f & GR_TEXFLAG_DXTL);
    anyConstant = anyConstant || (f & 0x18);
  }
  return !(anyDxtl && anyConstant);
}

// Takes over the handle: a material the device refuses is closed and null comes back. Null also
// passes through, so callers can wrap a create call directly and treat null as a cue to try
// another builder.
HGrMaterial Validated(HGrMaterial m) {
  if (m && !GrDeviceValidateMaterial(nullptr, m)) {
    HandleClose(m);
    return nullptr;
  }
  return m;
}

// Applies the effect first, since it may change the number and content of the stages, then tries
// the shader builder for shader ids 1 and 2, then the layered builder, then the error material.
HGrMaterial BuildMain(const BuildContext &ctx, const ModelFileMaterial &mtl, uint32_t firstStage,
                      uint32_t key) {
  Stages s;
  GatherStages(ctx, firstStage, mtl.stageCount, &s);
  uint32_t recordFlags = 0;
  bool haveRecord = false;
  // Key 0 means no effect. Materials of kind 11, without stages, or whose first op is 3 keep their
  // file stages whatever the key.
  if (key && mtl.kind != SORT_ALPHA && s.count && s.op[0] != OP_3) {
    // The count and all stage arrays go in by address, so the code below works on the stages as
    // the effect left them. An unknown key gives the error material, not the plain one.
    if (!ModelEffectsApplyStages(ctx.table, key, &s.count, s.tex, s.op, s.flags, s.coord, s.slot,
                                 (int32_t)ctx.firstReservedSlot, &ctx.set->resultFlags,
                                 &recordFlags)) {
      LogMsgA(1, "no effect found for 0x%x", key);
      return ErrorMaterial();
    }
    haveRecord = true;
  }
  uint32_t materialFlags = ctx.set->flagsKey | mtl.materialFlags;
  if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2) {
    // Null here is not an error; control drops to the layered builder below with the same stages.
    if (HGrMaterial m = MdlCreateShaderMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot,
                                                materialFlags, mtl.kind, false,
                                                haveRecord ? &recordFlags : nullptr))
      return m;
  } else {
    ASSERT_MSG(!mtl.pixelShaderId, "No valid case for switch variable 'mtlData->pixelShaderId'");
  }
  HGrMaterial m = MdlCreateLayeredMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot,
                                           materialFlags, mtl.kind);
  // A file's material without stages, or with stages the graphics core
  // refuses, draws as the error material.
  return m ? m : ErrorMaterial();
}

// Two stages 0 then 5 whose second is lit: one pass with the stages swapped.
HGrMaterial BuildSwappedPass(const Stages &s, uint32_t materialFlags, uint32_t sortOrder) {
  // Any other shape returns null, and BuildAlpha goes on to its next builder.
  if (s.count != 2 || s.op[0] != OP_MODULATE || s.op[1] != OP_5 ||
      (s.flags[1] & STAGE_LIT) != STAGE_LIT)
    return nullptr;
  uint32_t blend = BLEND_ALPHA, perPass = 2;
  // Index 0 now holds file stage 1. The flags, coordinate and slot arrays below must be swapped in
  // the same way, or a texture would be drawn with the other stage's settings.
  HGrTexture tex[2] = {s.tex[1], s.tex[0]};
  uint32_t words[2] = {0xC03, 9};
  uint32_t colorOp[2] = {DoubleOp(), 19};
  uint32_t alphaOp[2] = {0, 0};
  // Clears the low seven bits except 0x4, so 0x26 becomes 0x4; higher bits stay.
  uint32_t flags[2] = {s.flags[1] & ~0x7Bu, s.flags[0] & ~0x7Bu};
  int32_t coord[2] = {s.coord[1], s.coord[0]};
  int32_t slot[2] = {s.slot[1], s.slot[0]};
  return Validated(GrMaterialCreatePasses(1, &blend, &perPass, 2, tex, words, colorOp, alphaOp,
                                          flags, coord, slot, materialFlags,
                                          MdlSortForOp(sortOrder, OP_MODULATE)));
}

// A chain of builders in which each returns null for a shape it cannot make and the first result
// wins. The order is therefore part of the behaviour: shader, blend, swapped pass, op 3, and last
// BuildMain, which ends in the error material.
HGrMaterial BuildAlpha(const BuildContext &ctx, const ModelFileMaterial &mtl, uint32_t firstStage) {
  Stages s;
  GatherStages(ctx, firstStage, mtl.stageCount, &s);
  uint32_t materialFlags = ctx.set->flagsKey | mtl.materialFlags;
  HGrMaterial m = nullptr;
  if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2)
    m = MdlCreateShaderMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot, materialFlags,
                                SORT_BLENDED, true, nullptr);
  if (!m)
    m = MdlCreateBlendMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot, materialFlags,
                               mtl.kind);
  if (!m)
    m = BuildSwappedPass(s, materialFlags, mtl.kind);
  if (!m)
    m = MdlCreateOp3Material(s.count, s.tex, s.op, s.flags, s.coord, s.slot, materialFlags,
                             mtl.kind);
  // Key 0 keeps BuildMain from looking for an effect: the alpha key selects a kind of set and
  // names no effect.
  if (!m)
    m = BuildMain(ctx, mtl, firstStage, 0);
  return m;
}

// Adds a built-in black stage on top of the file's stages, then builds as BuildMain does but
// without effects.
HGrMaterial BuildBlack(const BuildContext &ctx, const ModelFileMaterial &mtl, uint32_t firstStage) {
  Stages s;
  GatherStages(ctx, firstStage, mtl.stageCount, &s);
  // The old count is the index of the new stage. It fits because GatherStages insists on a count
  // below the array size.
  uint32_t n = s.count++;
  s.tex[n] = s_builtins.textures[MODEL_BUILTIN_TEX_BLACK];
  s.op[n] = OP_1;
  s.flags[n] = 0;
  s.coord[n] = -1;
  s.slot[n] = 0;
  // The file's own material flags are left out here, unlike in BuildMain and BuildAlpha.
  uint32_t materialFlags = ctx.set->flagsKey | MTL_FLAG_BLACK_STAGE;
  if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2) {
    if (HGrMaterial m = MdlCreateShaderMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot,
                                                materialFlags, mtl.kind, false, nullptr))
      return m;
  } else {
    ASSERT_MSG(!mtl.pixelShaderId, "No valid case for switch variable 'mtlData->pixelShaderId'");
  }
  HGrMaterial m;
  // The count includes the black stage, so more than 1 means the file had stages. If the first op
  // is 0, one white stage replaces them all. A material without file stages also goes there, and
  // then index 0 is the black stage itself: op 1, flags 0, coordinate -1.
  if (s.count > 1 && s.op[0] != OP_MODULATE) {
    m = MdlCreateLayeredMaterial(s.count, s.tex, s.op, s.flags, s.coord, s.slot, materialFlags, 0);
  } else {
    HGrTexture white = s_builtins.textures[MODEL_BUILTIN_TEX_WHITE];
    m = MdlCreateLayeredMaterial(1, &white, s.op, s.flags, s.coord, s.slot, materialFlags, 0);
  }
  return m ? m : ErrorMaterial();
}

// Reduces the model flags to those that change how a material is built. The result is both part of
// a set's identity in ModelMaterialSetAcquire and ORed into the material flags, so a bit added
// here also splits the sets.
uint32_t FlagsKey(uint32_t modelFlags) {
  uint32_t key = 0;
  if (!(modelFlags & MODEL_FLAG_SIMPLE) && !s_simpleCount)
    key |= GR_MATERIAL_READY_WITH_TEXTURES;
  if (modelFlags & MODEL_FLAG_MATERIAL_1000)
    key |= 0x1000;
  if (modelFlags & MODEL_FLAG_BLIT_SOURCE)
    key |= 0x100;
  if (modelFlags & MODEL_FLAG_MATERIAL_800)
    key |= 0x800;
  return key;
}

ModelEffectTable *TableOf(const ModelGeometry *geometry) {
  return ModelEffectsGetTable((geometry->desc.m_geometryFlags & MODEL_GEOMETRY_FLAG_LOOSE) != 0);
}

// The animated constants of a binary material: from its effect entry's
// kind-4 constants, or its own range without an entry.
void AddConstants(ModelMaterialSet *set, const ModelEffectTable *table, const uint8_t *entry,
                  const ModelBinaryMaterial &mtl, uint32_t constCount, bool alphaOrBlack) {
  if (entry) {
    ModelEffectEntry e;
    ModelEffectsDecodeEntry(table, entry, &e);
    for (uint32_t c = 0; c < e.constCount; ++c) {
      if (ModelEffectsWord(e.constKind, c) != MODEL_EFFECT_CONST_ANIMATED)
        continue;
      // Added in 64 bits so that a large index cannot wrap round to a small valid one. Index 2
      // with constFirst 5 gives 7, which is listed if constCount is at least 8.
      uint64_t number = (uint64_t)ModelEffectsWord(e.constIndex, c) + mtl.constFirst;
      // An ordinary set lists constant 0 in place of a number out of range, while an alpha set
      // drops it.
      if (number < constCount)
        set->constList.Add((uint32_t)number);
      else if (!alphaOrBlack)
        set->constList.Add(0);
    }
  } else if (!alphaOrBlack) {
    // Bounded by constCount as well as by the material's own end, so a range reaching past the
    // model's constants is cut short.
    for (uint32_t c = mtl.constFirst; c < mtl.constEnd && c < constCount; ++c)
      set->constList.Add(c);
  }
}

// Builds one material per file material, layered ones first and binary ones after them. mtls,
// constFirst, constEnd and effectEntries share that index: with 3 layered materials, binary
// material 1 is entry 4. The new set is not linked to the geometry here; ModelMaterialSetAcquire
// does that.
ModelMaterialSet *BuildSet(ModelGeometry *geometry, uint32_t key, const HGrTexture *blitTexs,
                           uint32_t firstReservedSlot, uint32_t flagsKey) {
  ModelGeometryDesc &d = geometry->desc;
  ModelMaterialSet *set = new ModelMaterialSet;
  set->geometry = geometry;
  set->key = key;
  // Kept as a copy because later requests are compared with it byte by byte.
  memcpy(set->blitTexs, blitTexs, sizeof set->blitTexs);
  set->flagsKey = flagsKey;
  ModelEffectTable *table = TableOf(geometry);
  set->effectTable = table;
  uint32_t layered = d.m_layeredMtls.mtlCount, binary = d.m_binaryMtls.mtlCount;
  set->mtlCount = layered + binary;
  // The trailing parentheses zero the arrays. For effectEntries this matters: the debug displays
  // do not fill it, and a null entry makes AddConstants use the material's own range.
  set->mtls = new HGrMaterial[set->mtlCount]();
  set->constFirst = new uint32_t[set->mtlCount]();
  set->constEnd = new uint32_t[set->mtlCount]();
  set->effectEntries = new const uint8_t *[set->mtlCount]();
  if (key == MODEL_SET_KEY_ALPHA)
    set->resultFlags |= MODEL_FLAG_SET_ALPHA;
  BuildContext ctx = {geometry, blitTexs, firstReservedSlot, table, set};

  // Running start of each material's stages. It must advance whichever builder was used: with
  // stage counts 2 and 3, the third material starts at stage 5.
  uint32_t stage = 0;
  for (uint32_t i = 0; i < layered; ++i) {
    const ModelFileMaterial &mtl = d.m_layeredMtls.mtls[i];
    HGrMaterial m;
    if (key == MODEL_SET_KEY_MIP_DISPLAY || key == MODEL_SET_KEY_OVERLAY_DISPLAY)
      m = MdlDebugLayeredMaterial(geometry, key, mtl, stage);
    else if (key == MODEL_SET_KEY_ALPHA)
      m = BuildAlpha(ctx, mtl, stage);
    else if (key == MODEL_SET_KEY_BLACK)
      m = BuildBlack(ctx, mtl, stage);
    else
      m = BuildMain(ctx, mtl, stage, key);
    ASSERT_MSG(m, "newMtls->mtls[i]");
    set->mtls[i] = m;
    // Layered materials list no constants, so their range is empty: first equals end.
    set->constFirst[i] = set->constEnd[i] = set->constList.Count();
    stage += mtl.stageCount;
  }
  // Running positions for the binary materials, moved on at the end of each round by that
  // material's byte6 and byte8.
  uint32_t texture = 0, binding = 0;
  for (uint32_t i = 0; i < binary; ++i) {
    const ModelBinaryMaterial &mtl = d.m_binaryMtls.mtls[i];
    uint32_t at = layered + i;
    bool display = key == MODEL_SET_KEY_MIP_DISPLAY || key == MODEL_SET_KEY_OVERLAY_DISPLAY;
    HGrMaterial m = display ? MdlDebugBinaryMaterial(geometry, key, i, texture, binding, flagsKey)
                            : ModelEffectsBinaryMaterial(geometry, i, texture, binding, blitTexs,
                                                         flagsKey, key, table,
                                                         &set->effectEntries[at]);
    ASSERT_MSG(m, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
    set->mtls[at] = m;
    set->constFirst[at] = set->constList.Count();
    bool special = key == MODEL_SET_KEY_ALPHA || key == MODEL_SET_KEY_BLACK;
    // A black set lists no constants; first and end then stay equal.
    if (key != MODEL_SET_KEY_BLACK)
      AddConstants(set, table, set->effectEntries[at], mtl, d.m_binaryMtls.constCount, special);
    set->constEnd[at] = set->constList.Count();
    // Layered materials get such result flags through ModelEffectsApplyStages; for binary ones the
    // record is looked up here. One match marks the whole set. recordFlags is read just when the
    // lookup succeeded, since it has no value before that.
    if (!special && key && !display) {
      uint32_t recordFlags;
      if (ModelEffectsFindStages(table, key, &recordFlags) &&
          (recordFlags & MODEL_EFFECT_SHADER_COLOR))
        set->resultFlags |= MODEL_FLAG_EFFECT_SHADER_COLOR;
    }
    texture += mtl.byte6;
    binding += mtl.byte8;
  }
  return set;
}

// A missing neighbour means the set is at an end of the list, so the head or tail pointer is
// patched in its place.
void IdleUnlink(ModelMaterialSet *set) {
  ASSERT(set->idle);
  (set->idlePrev ? set->idlePrev->idleNext : s_idleHead) = set->idleNext;
  (set->idleNext ? set->idleNext->idlePrev : s_idleTail) = set->idlePrev;
  set->idlePrev = set->idleNext = nullptr;
  set->idle = false;
  --s_idleCount;
}

// The caller stamps releaseTime with the current clock; appending at the tail keeps the list in
// order of release.
void IdleAppend(ModelMaterialSet *set) {
  set->idlePrev = s_idleTail;
  set->idleNext = nullptr;
  (s_idleTail ? s_idleTail->idleNext : s_idleHead) = set;
  s_idleTail = set;
  set->idle = true;
  ++s_idleCount;
}

// Walks by the address of the link, so the first set needs no special case.
void GeomUnlink(ModelMaterialSet *set) {
  if (!set->geometry)
    return;  // outlived its geometry
  ModelMaterialSet **at = &set->geometry->m_materialSets;
  while (*at && *at != set)
    at = &(*at)->geomNext;
  ASSERT_MSG(*at, "m_lMtls.IsLinked(mtl)");
  *at = set->geomNext;
  set->geomNext = nullptr;
}

// Needs a set whose geometry is not null.
void GeomAppend(ModelMaterialSet *set) {
  ModelMaterialSet **at = &set->geometry->m_materialSets;
  while (*at)
    at = &(*at)->geomNext;
  *at = set;
  set->geomNext = nullptr;
}

// Frees the set and all it owns, and takes it off both lists. The count must be 0.
void DestroySet(ModelMaterialSet *set) {
  ASSERT_MSG(!set->refCount, "!refCount");
  for (uint32_t i = 0; i < set->mtlCount; ++i)
    HandleCloseSafe(set->mtls[i]);
  // Not every set reaching this point is idle: one that outlived its geometry is destroyed on its
  // last release without having joined the idle list.
  if (set->idle)
    IdleUnlink(set);
  GeomUnlink(set);
  delete[] set->mtls;
  delete[] set->constFirst;
  delete[] set->constEnd;
  delete[] set->effectEntries;
  delete set;
}

// DestroySet unlinks the head, so each round reads a new one and the loop ends with an empty list.
void DestroyIdle() {
  while (s_idleHead)
    DestroySet(s_idleHead);
}

// Swaps the caller's set. *set must be null or a set the caller holds, because that hold is given
// up here.
void SetInto(ModelGeometry *geometry, ModelMaterialSet *found, ModelMaterialSet **set,
             uint32_t *modelFlags) {
  if (*set) {
    *modelFlags &= ~(*set)->resultFlags;
    // The release may destroy the old set, so its result flags are taken out of the model flags
    // before this call.
    ModelMaterialSetRelease(geometry, *set);
  }
  *set = found;
  *modelFlags |= found->resultFlags;
}

}  // namespace

//============================================================================
// Built-ins
//============================================================================

void ModelMaterialsMakeBuiltins() {
  // Every entry point that needs built-ins calls this, so it must cost nothing after the first
  // time.
  if (s_builtins.made)
    return;
  ASSERT_MSG(!s_builtins.textures[0], "!s_texInitialized");
  for (uint32_t i = 0; i < MODEL_BUILTIN_TEXTURES; ++i)
    s_builtins.textures[i] = GrBuildSolidTexture(BUILTIN_COLORS[i]);
  // texture is an index into BUILTIN_COLORS; the row's position is the MODEL_BUILTIN_MTL index.
  struct OneStage {
    uint32_t texture, op, flags;
  } const materials[MODEL_BUILTIN_MATERIALS] = {
      {4, 0, 0},        {6, 0, 0},          {7, 0, 0},
      {7, 0, 0x400000}, {7, 0, 0x400062},   {9, 7, 0},
      {10, 7, 0},       {11, 7, 0},         {7, 7, 0x1A},
  };
  for (uint32_t i = 0; i < MODEL_BUILTIN_MATERIALS; ++i) {
    // Made by the ordinary layered builder, so a variant set at first use applies here too: flags
    // 0x400062 then become 0x400064.
    const OneStage &m = materials[i];
    int32_t coord = 0, slot = 0;
    s_builtins.materials[i] = MdlCreateLayeredMaterial(1, &s_builtins.textures[m.texture], &m.op,
                                                       &m.flags, &coord, &slot,
                                                       GR_MATERIAL_DISABLE_CULLING, 0);
  }
  ModelBuiltinBlob program = MdlBuiltinBlob(MDL_BLOB_PROGRAM);
  s_builtins.program = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, program.bytes, program.data,
                                               MDL_PROGRAM_CONSTANT_COUNT, MDL_PROGRAM_CONSTANTS);
  s_builtins.made = true;
}

// The handle stays owned by the built-ins and is valid until ModelMaterialsShutdown; callers that
// keep it need their own duplicate.
HGrTexture ModelBuiltinTexture(uint32_t index) {
  ASSERT(index < MODEL_BUILTIN_TEXTURES);
  ModelMaterialsMakeBuiltins();
  return s_builtins.textures[index];
}

// Borrowed like the textures above: not to be closed by the caller.
HGrMaterial ModelBuiltinMaterial(uint32_t index) {
  ASSERT(index < MODEL_BUILTIN_MATERIALS);
  ModelMaterialsMakeBuiltins();
  return s_builtins.materials[index];
}

//============================================================================
// Sets
//============================================================================

void ModelMaterialSetAcquire(ModelGeometry *geometry, uint32_t key, const HGrTexture *blitTexs,
                             uint32_t firstReservedSlot, ModelMaterialSet **set,
                             uint32_t *modelFlags) {
  ASSERT_MSG(blitTexs, "blitTexs");
  // Must precede BuildSet: StageTexture and ErrorMaterial read the built-in arrays directly and do
  // not make them.
  ModelMaterialsMakeBuiltins();
  // Taken from the flags as the caller passed them, before SetInto changes them.
  uint32_t flagsKey = FlagsKey(*modelFlags);
  // A set is shared when the key, the flags key and all blit textures agree. firstReservedSlot
  // plays no part in the match; it is used for building.
  for (ModelMaterialSet *s = geometry->m_materialSets; s; s = s->geomNext) {
    if (s->key != key || s->flagsKey != flagsKey ||
        memcmp(s->blitTexs, blitTexs, sizeof s->blitTexs))
      continue;
    // A set with no holder is on the idle list and must leave it before it is handed out, or a
    // purge would try to destroy a set in use.
    if (!s->refCount)
      IdleUnlink(s);
    // Raised before SetInto releases the old set. If the caller asks for the set it already holds,
    // the count goes from 1 to 2 and back to 1, and the set does not become idle in between.
    ++s->refCount;
    SetInto(geometry, s, set, modelFlags);
    return;
  }
  ModelMaterialSet *built = BuildSet(geometry, key, blitTexs, firstReservedSlot, flagsKey);
  GeomAppend(built);
  SetInto(geometry, built, set, modelFlags);
}

// Gives up one hold. The last one does not destroy the set but parks it on the idle list, where a
// later request can pick it up until a purge takes it.
void ModelMaterialSetRelease(ModelGeometry *geometry, ModelMaterialSet *set) {
  ASSERT_MSG(set->refCount > 0, "mtl->refCount");
  if (!set->geometry) {
    // Its geometry was emptied while this instance held it: nobody can
    // ask for it again.
    if (!--set->refCount)
      DestroySet(set);
    return;
  }
  ASSERT(set->geometry == geometry);
  // Moves the set to the end of its geometry's list on each release, even while others still hold
  // it.
  GeomUnlink(set);
  GeomAppend(set);
  if (--set->refCount)
    return;
  // Overwritten at each last release, so a stamp from an earlier idle period does not count.
  set->releaseTime = (uint32_t)s_purgeClock;
  IdleAppend(set);
}

void ModelMaterialsPurge(int32_t ticks) {
  // Added in 64 bits so the range test below sees the true sum. 2147483000 plus 1000 gives
  // 2147484000, above INT32_MAX, and the clock restarts; the idle sets go too because their stamps
  // would lie ahead of the new clock.
  int64_t clock = (int64_t)s_purgeClock + ticks;
  if (clock < 0 || clock > INT32_MAX) {
    // A clock that cannot go on: start again with nothing idle.
    s_purgeClock = 0;
    DestroyIdle();
    return;
  }
  s_purgeClock = (int32_t)clock;
  // The head has been idle longest, so the loop can stop at the first set below the limit. A set
  // whose age equals the limit is destroyed.
  while (s_idleHead &&
         (uint32_t)s_purgeClock - s_idleHead->releaseTime >= MODEL_MATERIAL_PURGE_TICKS)
    DestroySet(s_idleHead);
}

// Sets still held are not touched.
void ModelMaterialsPurgeAll() { DestroyIdle(); }

void ModelMaterialsGeometryReset(ModelGeometry *geometry) {
  // Both branches take the first set off the list, DestroySet by way of GeomUnlink, so the loop
  // ends.
  while (ModelMaterialSet *set = geometry->m_materialSets) {
    if (!set->refCount) {
      DestroySet(set);
      continue;
    }
    // An instance still holds it: it goes with that instance's release.
    geometry->m_materialSets = set->geomNext;
    set->geomNext = nullptr;
    // The null geometry is the mark that ModelMaterialSetRelease and GeomUnlink test. Without it
    // they would follow a pointer to a geometry that no longer lists this set.
    set->geometry = nullptr;
  }
  ModelTexturesReset(geometry);
  MdlDebugGeometryReset(geometry);
}

uint32_t ModelMaterialsIdleCount() { return s_idleCount; }

// The array belongs to the set and lives as long as it does; layered materials come first, then
// binary ones.
const HGrMaterial *ModelMaterialSetGetMaterials(ModelMaterialSet *set, uint32_t *count) {
  *count = set->mtlCount;
  return set->mtls;
}

void ModelMaterialsShutdown() {
  // By reference, so that the stored handle is nulled. With made cleared below, the next use
  // builds everything anew, and the assert on texture 0 relies on the null.
  for (HGrTexture &t : s_builtins.textures) {
    HandleCloseSafe(t);
    t = nullptr;
  }
  for (HGrMaterial &m : s_builtins.materials) {
    HandleCloseSafe(m);
    m = nullptr;
  }
  HandleCloseSafe(s_builtins.program);
  s_builtins.program = nullptr;
  s_builtins.made = false;
  ModelEffectsClear(ModelEffectsGetTable(false));
  ModelEffectsClear(ModelEffectsGetTable(true));
  // Destroys idle sets; one still held stays until its holder releases it.
  DestroyIdle();
}

// Requests nest, so each true must be matched by one false. No set has to be dropped on a change:
// FlagsKey gives a different key and the lookup passes over the others.
void ModelForceSimpleMaterials(bool force) { s_simpleCount += force ? 1 : -1; }

// Idle sets were built for the old variant and a lookup could not tell, so they are destroyed when
// the value really changes.
void ModelSetMaterialVariant(int32_t variant) {
  if (variant != s_variant)
    DestroyIdle();
  s_variant = variant;
}

int32_t ModelGetMaterialVariant() { return s_variant; }

bool ModelMaterialsSimple() { return s_simpleCount != 0; }

//============================================================================
// Builders
//============================================================================

uint32_t MdlSortForOp(uint32_t sortOrder, uint32_t op) {
  // Orders 11 and ops 1, 2, 7 and 8 give 15; the rest give 11. So (11, 0) and (2, 7) yield 15,
  // while (2, 0) yields 11.
  if (sortOrder == SORT_ALPHA || op == 1 || op == 2 || op == 7 || op == 8)
    return SORT_BLENDED;
  return SORT_ALPHA;
}

// Returns null for anything that cannot be made and leaves the fallback to the caller.
HGrMaterial MdlCreateLayeredMaterial(uint32_t count, const HGrTexture *textures,
                                     const uint32_t *ops, const uint32_t *flags,
                                     const int32_t *texArray, const int32_t *texTransform,
                                     uint32_t materialFlags, uint32_t sortOrder) {
  // A material without stages (or with more than a file may name) makes
  // nothing; the caller falls back as for any refused material.
  if (!count || count > MDLEXP_MAX_MTL_SHADERS)
    return nullptr;
  // The caller's flags are const and may be used again by the next builder, so the variant's
  // changes go into a local copy.
  uint32_t doubled[MDLEXP_MAX_MTL_SHADERS];
  if (s_variant && flags) {
    for (uint32_t i = 0; i < count; ++i) {
      doubled[i] = flags[i];
      // Exchanges bit 0x2 for 0x4 on lit stages: 0x22 becomes 0x24, while 0x20 alone stays as it
      // is.
      if ((flags[i] & STAGE_LIT) == STAGE_LIT)
        doubled[i] = (flags[i] & ~0x2u) | 0x4;
    }
    flags = doubled;
    materialFlags |= MTL_FLAG_DOUBLED;
  }
  // Runs after the rewrite, so the check sees the flags that the graphics core will get.
  if (!LayersDrawable(count, textures, ops, flags))
    return nullptr;
  return GrMaterialCreate(count, textures, ops, flags, texArray, texTransform, materialFlags,
                          sortOrder);
}

// Picks the best form the device offers: a program, a prebuilt blob, or fixed passes. Null means
// none fits, and callers then try another builder.
HGrMaterial MdlCreateShaderMaterial(uint32_t count, const HGrTexture *textures,
                                    const uint32_t *ops, const uint32_t *flags,
                                    const int32_t *texArray, const int32_t *texTransform,
                                    uint32_t materialFlags, uint32_t sortOrder, bool alpha,
                                    const uint32_t *recordFlags) {
  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  bool opaque = sortOrder == SORT_OPAQUE && !alpha;
  // With both capabilities just two-stage materials use the built-in program; other counts go on
  // to the pass builder at the end.
  if ((caps & MODEL_CAPS_BINARIES) && (caps & MODEL_CAPS_PROGRAMS)) {
    if (count == 2) {
      ModelMaterialsMakeBuiltins();
      uint32_t textureCount = 2, blend = opaque ? BLEND_NONE : BLEND_ALPHA;
      return GrMaterialCreateProgrammed(1, &s_builtins.program, nullptr, &textureCount, textures,
                                        flags, texArray, texTransform, &blend,
                                        materialFlags | MTL_FLAG_PROGRAMMED, sortOrder);
    }
  } else if (caps & MODEL_CAPS_BINARIES) {
    // MDL_BLOBS is one past the usable choices here and means that no blob fits.
    uint32_t which = MDL_BLOBS;
    if (count == 2) {
      if (opaque)
        which = s_variant ? MDL_BLOB_OPAQUE_DOUBLE : MDL_BLOB_OPAQUE;
      else
        which = s_variant ? MDL_BLOB_BLENDED_DOUBLE : MDL_BLOB_BLENDED;
    } else if (count == 3 && ops[2] == OP_DOUBLE && s_variant) {
      which = MDL_BLOB_THREE_TEXTURE;
    }
    if (which != MDL_BLOBS) {
      ModelBuiltinBlob blob = MdlBuiltinBlob(which);
      // Textures and material flags are all that is handed over; the ops, stage flags, coordinates
      // and sort order of this call are not used on this path.
      return GrMaterialCreateFromData(blob.bytes, blob.data, count, textures, 0, nullptr,
                                      materialFlags);
    }
  }
  return MdlCreatePassMaterial(count, textures, ops, flags, texArray, texTransform, materialFlags,
                               sortOrder, alpha, recordFlags);
}

// Draws stages 1 to 3 in one to three passes, repeating stage 1 in each; stage 0 is left out. Two
// stages make one pass, three make two, and four or more make three, with any stage past 3
// ignored.
HGrMaterial MdlCreatePassMaterial(uint32_t count, const HGrTexture *textures,
                                  const uint32_t *ops, const uint32_t *flags,
                                  const int32_t *texArray, const int32_t *texTransform,
                                  uint32_t materialFlags, uint32_t sortOrder, bool alpha,
                                  const uint32_t *recordFlags) {
  if (count < 2)
    return nullptr;
  uint32_t c = (sortOrder == SORT_OPAQUE && !alpha) ? BLEND_NONE : BLEND_ALPHA;
  uint32_t V = DoubleOp();
  bool effect = recordFlags && (*recordFlags & MODEL_EFFECT_SHADER_COLOR);
  // These two go into the first stage of the last pass, so an effect's shader color acts there and
  // nowhere else. With two stages there is a single pass and they are not used.
  uint32_t e = effect ? 0x303 : 3, E = effect ? (uint32_t)OP_SINGLE : 0u;
  auto o = [&](uint32_t k) { return ops[k] == OP_3 ? OP_4 : ops[k]; };
  auto x = [&](uint32_t k) { return ops[k] == OP_7 ? 21u : 16u; };
  // Indexed by file stage number, so entry 0 stays unused. fb is for stages of the later passes,
  // which carry STAGE_TEXTURED in addition.
  uint32_t f[4] = {}, fb[4] = {};
  for (uint32_t k = 1; k < 4 && k < count; ++k) {
    f[k] = flags ? flags[k] : 0;
    fb[k] = f[k] | STAGE_TEXTURED;
  }
  int32_t t[4] = {}, s[4] = {};
  for (uint32_t k = 1; k < 4 && k < count; ++k) {
    t[k] = texArray ? texArray[k] : 0;
    s[k] = texTransform ? texTransform[k] : 0;
  }

  struct Stage {
    uint32_t k, word, colorOp, alphaOp, flags;
  };
  // The perPass counts must add up to n: 1 + 2 = 3 for three stages and 1 + 2 + 2 = 5 for four.
  uint32_t passCount, blend[3], perPass[3];
  Stage list[5];
  uint32_t n;
  if (count == 2) {
    passCount = 1;
    blend[0] = c;
    perPass[0] = 1;
    list[0] = {1, 0x603, OP_DOUBLE, OP_DOUBLE, f[1]};
    n = 1;
  } else if (count == 3) {
    passCount = 2;
    blend[0] = c;
    blend[1] = o(2);
    perPass[0] = 1;
    perPass[1] = 2;
    list[0] = {1, 0xC03, V, OP_DOUBLE, f[1]};
    list[1] = {2, e, E, x(2), fb[2]};
    // Stage 1 again: the second pass combines stage 2 with it, hence perPass 2.
    list[2] = {1, 2, 16, OP_DOUBLE, fb[1]};
    n = 3;
  } else {
    passCount = 3;
    blend[0] = c;
    blend[1] = o(2);
    blend[2] = o(3);
    perPass[0] = 1;
    perPass[1] = 2;
    perPass[2] = 2;
    list[0] = {1, 0xC03, V, OP_DOUBLE, f[1]};
    list[1] = {2, 3, 0, x(2), fb[2]};
    list[2] = {1, 2, 16, OP_DOUBLE, fb[1]};
    list[3] = {3, e, E, x(3), fb[3]};
    list[4] = {1, 2, 16, OP_DOUBLE, fb[1]};
    n = 5;
  }
  HGrTexture tex[5];
  uint32_t words[5], colorOps[5], alphaOps[5], stageFlags[5];
  int32_t coords[5], slots[5];
  // Spreads the list into the parallel arrays the graphics call takes, with st.k leading back to
  // the file stage.
  for (uint32_t i = 0; i < n; ++i) {
    const Stage &st = list[i];
    tex[i] = textures[st.k];
    words[i] = st.word;
    colorOps[i] = st.colorOp;
    alphaOps[i] = st.alphaOp;
    stageFlags[i] = st.flags;
    coords[i] = t[st.k];
    slots[i] = s[st.k];
  }
  // Stage 0 takes part in no pass: the passes may read coordinate sets that
  // do not start at 0 (set 1 alone), which no material can be made of. The
  // caller then builds the layered material of all the stages.
  uint64_t sets = 0;
  int32_t top = -1;
  for (uint32_t i = 0; i < n; ++i)
    if (coords[i] >= 0 && coords[i] < 64) {
      sets |= uint64_t(1) << coords[i];
      top = std::max(top, coords[i]);
    }
  // True unless the sets used are exactly 0 to top. Set 1 alone gives bits 10 against 11 and is
  // refused; sets 0 and 1 give 11 and pass. Negative coordinates are not counted, and if all are
  // negative both sides are 0.
  if (sets != (uint64_t(1) << (top + 1)) - 1)
    return nullptr;
  return Validated(GrMaterialCreatePasses(passCount, blend, perPass, n, tex, words, colorOps,
                                          alphaOps, stageFlags, coords, slots, materialFlags,
                                          sortOrder));
}

// Makes a single blended pass from up to four stages. The first op must be 0, 1, 2, 7 or 8 and
// every later one 13 or 14; anything else returns null.
HGrMaterial MdlCreateBlendMaterial(uint32_t count, const HGrTexture *textures,
                                   const uint32_t *ops, const uint32_t *flags,
                                   const int32_t *texArray, const int32_t *texTransform,
                                   uint32_t materialFlags, uint32_t sortOrder) {
  if (!count || count > 4)
    return nullptr;
  uint32_t first = ops[0];
  if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8)
    return nullptr;
  // Gathered over all stages in a loop of its own, because the word and color op of stage 0 depend
  // on whether any later stage is lit.
  bool lit = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (i && ops[i] != OP_SINGLE && ops[i] != OP_DOUBLE)
      return nullptr;
    uint32_t fl = flags ? flags[i] : 0;
    if ((fl & STAGE_LIT) == STAGE_LIT)
      lit = true;
  }
  HGrTexture tex[4];
  uint32_t words[4], colorOps[4], alphaOps[4], stageFlags[4];
  int32_t coords[4], slots[4];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t fl = flags ? flags[i] : 0;
    // Such a stage is left out, but stage 0 is kept whatever its flags. The output index n then
    // falls behind i: of three stages with the middle one dropped, stage 2 lands at index 1. The
    // dropped stage still made lit true, as 0x200022 includes both lit bits.
    if (i && (fl & 0x200022) == 0x200022)
      continue;
    tex[n] = textures[i];
    if (!i) {
      // Lit with op 0 gives 0x601 | 0x20 = 0x621; unlit with op 7 gives 0x201 | 0x2 = 0x203.
      words[n] = (lit ? 0x601u : 0x201u) | (ops[0] != OP_MODULATE ? 0x2u : 0x20u);
      colorOps[n] = lit ? DoubleOp() : 0;
      alphaOps[n] = OP_SINGLE;
    } else {
      words[n] = 1;
      colorOps[n] = ops[i];
      alphaOps[n] = 16;
    }
    stageFlags[n] = fl & ~0x4007Bu;
    coords[n] = texArray ? texArray[i] : 0;
    slots[n] = texTransform ? texTransform[i] : 0;
    ++n;
  }
  uint32_t blend = BLEND_ALPHA;
  // n serves both as the stage count of the one pass and as the total.
  return Validated(GrMaterialCreatePasses(1, &blend, &n, n, tex, words, colorOps, alphaOps,
                                          stageFlags, coords, slots, materialFlags,
                                          MdlSortForOp(sortOrder, first)));
}

// Takes a material just when every stage has op 3 and none of the three lowest flag bits, and
// builds it with op 4 in place of op 3.
HGrMaterial MdlCreateOp3Material(uint32_t count, const HGrTexture *textures,
                                 const uint32_t *ops, const uint32_t *flags,
                                 const int32_t *texArray, const int32_t *texTransform,
                                 uint32_t materialFlags, uint32_t sortOrder) {
  if (!count || count > MDLEXP_MAX_MTL_SHADERS)
    return nullptr;
  uint32_t newOps[MDLEXP_MAX_MTL_SHADERS], newFlags[MDLEXP_MAX_MTL_SHADERS];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t fl = flags ? flags[i] : 0;
    if (ops[i] != OP_3 || (fl & 0x7))
      return nullptr;
    newOps[i] = OP_4;
    // Flags 0x20 become 0x32; a null flags array gives 0x12 for each stage.
    newFlags[i] = fl | 0x12;
  }
  if (!LayersDrawable(count, textures, newOps, newFlags))
    return nullptr;
  // The sort order comes from the old op, which is 3 here, so the result is 15 for order 11 and 11
  // for any other.
  return GrMaterialCreate(count, textures, newOps, newFlags, texArray, texTransform,
                          materialFlags, MdlSortForOp(sortOrder, ops[0]));
}

//============================================================================
// The model layer's material procs
//============================================================================

void ModelMaterialsInstall() {
  // The model layer reaches this code through these pointers. A new entry point has to be added
  // here as well to be called that way.
  ModelMaterialProcs procs = {};
  procs.prepareTextures = ModelPrepareTextures;
  procs.setAcquire = ModelMaterialSetAcquire;
  procs.setRelease = ModelMaterialSetRelease;
  procs.setMaterials = ModelMaterialSetGetMaterials;
  procs.purge = ModelMaterialsPurge;
  procs.purgeAll = ModelMaterialsPurgeAll;
  procs.shutdown = ModelMaterialsShutdown;
  procs.geometryReset = ModelMaterialsGeometryReset;
  procs.effectsChanged = ModelEffectsApplyChange;
  ModelSetMaterialProcs(procs);
}

namespace {

// Models draw with these materials from the start.
struct Install {
  // Runs during static initialization, so ModelMaterialsInstall must not rely on objects that
  // other source files construct at startup.
  Install() { ModelMaterialsInstall(); }
} s_install;

}  // namespace
