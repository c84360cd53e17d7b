// Model materials: the graphics materials of a geometry's file materials
// (texture stages) and binary materials (material files), built for one
// combination of effect key, blit textures and flags into a material set.
// Sets are cached per geometry and shared by the instances that ask for the
// same combination; a set nobody uses waits 10 s of model time on the idle
// list before it goes, so a model made again soon finds it.
//
// Builders fall back by device capability (device metric 19): built-in
// programs, built-in material binaries, then multi-pass materials.
//
// Threads: the thread of the interactive event context.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/model/model_internal.h"

struct ModelEffectTable;

enum : uint32_t {
  MDLEXP_MAX_MTL_SHADERS = 16,
  MODEL_MATERIAL_PURGE_TICKS = 1000000,  // 10 s of model time
};

// Keys with a meaning of their own.
enum : uint32_t {
  MODEL_SET_KEY_NONE = 0,
  MODEL_SET_KEY_ALPHA = 1,
  MODEL_SET_KEY_BLACK = 2,
  MODEL_SET_KEY_MIP_DISPLAY = 0xFFFFFFFF,
  MODEL_SET_KEY_OVERLAY_DISPLAY = 0xFFFFFFFE,
};

// Model flags read and written here.
enum : uint32_t {
  MODEL_FLAG_NO_FILE_TEXTURES = 0x1,
  MODEL_FLAG_SIMPLE = 0x20,
  MODEL_FLAG_MATERIAL_1000 = 0x40,
  MODEL_FLAG_BLIT_SOURCE = 0x80,
  MODEL_FLAG_MATERIAL_800 = 0x100,
  MODEL_FLAG_SET_ALPHA = 0x20000000,
};

// Device capability bits of metric 19 the builders look at.
enum : uint32_t {
  MODEL_CAPS_PROGRAMS = 0x200,
  MODEL_CAPS_BINARIES = 0x8000,
};

struct ModelMaterialSet {
  ModelMaterialSet *geomNext = nullptr;  // the geometry's list, oldest use first
  ModelMaterialSet *idlePrev = nullptr, *idleNext = nullptr;
  ModelGeometry *geometry = nullptr;
  uint32_t key = 0;
  HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};  // compared, not referenced
  uint32_t flagsKey = 0;
  uint32_t resultFlags = 0;
  uint32_t mtlCount = 0;
  HGrMaterial *mtls = nullptr;  // file materials, then binary materials
  uint32_t *constFirst = nullptr;
  uint32_t *constEnd = nullptr;
  const uint8_t **effectEntries = nullptr;  // per binary material, or null
  const ModelEffectTable *effectTable = nullptr;
  TArray<uint32_t> constList{64};  // the geometry's animated constants these materials use
  uint32_t refCount = 1;
  uint32_t releaseTime = 0;
  bool idle = false;
};

//============================================================================
// Material sets
//============================================================================

// Finds or builds the set for the combination and puts it in *set,
// releasing the set that was there; the old set's result flags leave
// *modelFlags and the new set's join them.
void ModelMaterialSetAcquire(ModelGeometry *geometry, uint32_t key, const HGrTexture *blitTexs,
                             uint32_t firstReservedSlot, ModelMaterialSet **set,
                             uint32_t *modelFlags);
void ModelMaterialSetRelease(ModelGeometry *geometry, ModelMaterialSet *set);
// Ages the idle sets by ticks; those idle for 10 s go. A clock that turns
// negative empties the idle list and starts again at 0.
void ModelMaterialsPurge(int32_t ticks);
void ModelMaterialsPurgeAll();
// Built-in textures and materials, both effect tables and the idle sets.
void ModelMaterialsShutdown();
// The geometry goes or is emptied: its idle sets and textures go with it.
void ModelMaterialsGeometryReset(ModelGeometry *geometry);
// Installs these functions as the model layer's material procs.
void ModelMaterialsInstall();

uint32_t ModelMaterialsIdleCount();
const HGrMaterial *ModelMaterialSetGetMaterials(ModelMaterialSet *set, uint32_t *count);

//============================================================================
// Switches
//============================================================================

// Nests: true adds one, false takes one away. Sets built meanwhile lack
// material flag 2.
void ModelForceSimpleMaterials(bool force);
// Non-zero: doubled lighting. A change destroys every idle set.
void ModelSetMaterialVariant(int32_t variant);
int32_t ModelGetMaterialVariant();
bool ModelMaterialsSimple();

//============================================================================
// Textures (mdltex.cpp)
//============================================================================

// Loads the geometry's base and file textures the materials name, and gives
// the instance a handle of the file texture for every blit id it lacks.
void ModelPrepareTextures(ModelGeometry *geometry, uint32_t bit, HGrTexture *blitTexs,
                          uint32_t modelFlags);
void ModelSetBlitTextureInternal(CModel *model, uint32_t blitTexId, HGrTexture texture);
bool ModelMaterialsReady(CModel *model);
// 4 x 4 white, three levels sharing one DXT1 block.
HGrTexture ModelCreateWhiteTexture(uint32_t textureFlags);
// A texture path relative to a loose model file is taken from the model's
// folder. Null for a name that would leave it.
HGrTexture ModelLoadTexture(const char16_t *modelFileName, const char16_t *texPath, bool cube,
                            uint32_t textureFlags);
// The path ModelLoadTexture loads (MAX_PATH characters); false for a name
// that would leave the model's folder.
bool ModelResolveTexturePath(const char16_t *modelFileName, const char16_t *texPath,
                             char16_t *path);
HGrMaterial ModelLoadMaterialFile(const char16_t *folderSource, const char16_t *materialFile,
                                  uint32_t textureCount, const HGrTexture *textures,
                                  uint32_t transformCount, const uint32_t *transformSlots,
                                  uint32_t loadFlags);
// The geometry's own file texture of a blit id, loaded on first need.
HGrTexture ModelGetFileTexture(ModelGeometry *geometry, uint32_t blitTexId);
// The restore image of a blit id, once a stage that names one was prepared;
// null otherwise. No reference is added.
HGrTexture ModelGetRestoreTexture(ModelGeometry *geometry, uint32_t blitTexId);
// Closes the geometry's textures (ModelMaterialsGeometryReset).
void ModelTexturesReset(ModelGeometry *geometry);

//============================================================================
// Builders
//============================================================================

uint32_t MdlSortForOp(uint32_t sortOrder, uint32_t op);
HGrMaterial MdlCreateLayeredMaterial(uint32_t count, const HGrTexture *textures,
                                     const uint32_t *ops, const uint32_t *flags,
                                     const int32_t *texArray, const int32_t *texTransform,
                                     uint32_t materialFlags, uint32_t sortOrder);
// recordFlags: the flags of the effect stage record appended, or null.
HGrMaterial MdlCreateShaderMaterial(uint32_t count, const HGrTexture *textures,
                                    const uint32_t *ops, const uint32_t *flags,
                                    const int32_t *texArray, const int32_t *texTransform,
                                    uint32_t materialFlags, uint32_t sortOrder, bool alpha,
                                    const uint32_t *recordFlags);
HGrMaterial MdlCreatePassMaterial(uint32_t count, const HGrTexture *textures,
                                  const uint32_t *ops, const uint32_t *flags,
                                  const int32_t *texArray, const int32_t *texTransform,
                                  uint32_t materialFlags, uint32_t sortOrder, bool alpha,
                                  const uint32_t *recordFlags);
HGrMaterial MdlCreateBlendMaterial(uint32_t count, const HGrTexture *textures,
                                   const uint32_t *ops, const uint32_t *flags,
                                   const int32_t *texArray, const int32_t *texTransform,
                                   uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial MdlCreateOp3Material(uint32_t count, const HGrTexture *textures,
                                 const uint32_t *ops, const uint32_t *flags,
                                 const int32_t *texArray, const int32_t *texTransform,
                                 uint32_t materialFlags, uint32_t sortOrder);

// The material of binary material `index` under key (own file and textures
// for key 0 or an empty table), the entry used through *entry.
HGrMaterial ModelEffectsBinaryMaterial(ModelGeometry *geometry, uint32_t index,
                                       uint32_t firstTexture, uint32_t firstBinding,
                                       const HGrTexture *blitTexs, uint32_t loadFlags,
                                       uint32_t key, const ModelEffectTable *table,
                                       const uint8_t **entry);
// Sets the fixed effect constants of the set's binary materials on the
// graphics model's submodels, in component order.
void ModelApplyEffectConstants(CModel *model, ModelMaterialSet *set);
// After the model's effect ids changed and its opaque set was rebuilt: the
// fixed effect constants, and for an added id the shader colours and the
// projection texture transform the effects ask for.
void ModelEffectsApplyChange(CModel *model, bool added);
// Stores shader parameter `param` (0 to 3). On a loaded model, parameter 0
// recolours the geosets and cloths when the effects asked for shader
// colours, and parameter 3 has the materials refreshed at the next render.
void ModelSetShaderParamInternal(CModel *model, uint32_t param, const float value[4]);

// Built-in items, made before the first set: the missing-texture
// substitute, the transparent-black stage, white, the error material.
enum : uint32_t {
  MODEL_BUILTIN_TEX_BLACK = 0,
  MODEL_BUILTIN_TEX_MISSING = 3,
  MODEL_BUILTIN_TEX_WHITE = 7,
  MODEL_BUILTIN_TEXTURES = 12,
  MODEL_BUILTIN_MTL_ERROR = 4,
  MODEL_BUILTIN_MATERIALS = 9,
};
void ModelMaterialsMakeBuiltins();
HGrTexture ModelBuiltinTexture(uint32_t index);
HGrMaterial ModelBuiltinMaterial(uint32_t index);

// Built-in program and material binaries (mdlmatdata.cpp).
struct ModelBuiltinBlob {
  const uint8_t *data;
  uint32_t bytes;
};
enum : uint32_t {
  MDL_BLOB_OPAQUE,
  MDL_BLOB_OPAQUE_DOUBLE,
  MDL_BLOB_BLENDED,
  MDL_BLOB_BLENDED_DOUBLE,
  MDL_BLOB_THREE_TEXTURE,
  MDL_BLOB_PROGRAM,
  MDL_BLOBS,
};
ModelBuiltinBlob MdlBuiltinBlob(uint32_t which);
extern const char *const MDL_PROGRAM_CONSTANTS[];
extern const uint32_t MDL_PROGRAM_CONSTANT_COUNT;
