// Textures and material files of model materials: the geometry's base and
// file textures, the instance's blit textures, binary materials under an
// effect key, and the set-up of a model's sets when a blit texture changes.
//
// Texture and material names come from model files and the effects file:
// a name may be an archive pseudo-path or a relative path without "..";
// anything else loads nothing and the stage draws with the missing-texture
// substitute (or the material is the error material).
#include <cstring>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmat.h"
#include "engine/model/qmet/qmet.h"

namespace {

// These bits belong to different words: TEX_CUBE sits just above the 7-bit path index,
// TEX_HAS_RESTORE just above the 5-bit blit id of a source word, and the other two are material
// and load flags.
enum : uint32_t {
  TEX_CUBE = 0x80,
  TEX_HAS_RESTORE = 0x20,
  MTL_SINGLE_LEVEL = 0x8,  // file material flag: textures without mips
  LOAD_FLAG_NORMAL_LIGHTING = 0x4000,
};

// What the material unit keeps per geometry.
struct GeometryTextures {
  // The handles here and in restoreTexs belong to the geometry and are closed by
  // ModelTexturesReset. Models get duplicates of the file textures.
  HGrTexture fileTexs[MODEL_NUM_TEX_BLITIDS] = {};
  HGrTexture restoreTexs[MODEL_NUM_TEX_BLITIDS] = {};
  HGrTexture *baseTexs = nullptr;  // ours when the build did not make them
  uint32_t baseCount = 0;
};

// Allocates on first use. The getters test m_materialData before calling this, so that a mere
// query does not create the block.
GeometryTextures *Textures(ModelGeometry *geometry) {
  if (!geometry->m_materialData)
    geometry->m_materialData = new GeometryTextures;
  return (GeometryTextures *)geometry->m_materialData;
}

// Makes the array only when the build left none and there are names to load. The entries start
// null, which marks a texture as not loaded yet. With no names and no array the result is null, so
// callers check their path index against the name count first.
HGrTexture *BaseTextures(ModelGeometry *geometry) {
  if (!geometry->m_baseTexs && geometry->desc.textureNames.count) {
    GeometryTextures *t = Textures(geometry);
    t->baseCount = geometry->desc.textureNames.count;
    t->baseTexs = new HGrTexture[t->baseCount]();
    geometry->m_baseTexs = t->baseTexs;
  }
  return geometry->m_baseTexs;
}

// Accepts any archive path. Other names must be non-empty, relative, without a drive colon and
// without a part that is exactly two dots: "art\..\x" fails on its second part, while "a..b"
// passes because that part is four characters long.
bool SafeName(const char16_t *name) {
  if (ExtractArchiveFileId(name, nullptr))
    return true;
  if (!name[0] || !PathIsRelative(name) || name[1] == u':')
    return false;
  const char16_t *part = name;
  for (const char16_t *p = name;; ++p) {
    // The terminator ends a part just as a separator does, so a trailing ".." is tested before the
    // name can be accepted.
    if (!*p || IsSlash(*p)) {
      if (p - part == 2 && part[0] == u'.' && part[1] == u'.')
        return false;
      if (!*p)
        return true;
      part = p + 1;
    }
  }
}

// The name resolved against the folder of folderSource (a loose model file
// or a folder ending in a separator); archive paths stay as they are. The
// case is kept: loose files live on a file system that tells case apart.
void Resolve(const char16_t *folderSource, const char16_t *name, char16_t *out) {
  // For "models\a.mdl" and "b.tex" the result is "models\b.tex". With a null source, an archive
  // path on either side, or a source without a folder, the name is copied unchanged.
  if (folderSource && !ExtractArchiveFileId(folderSource, nullptr) &&
      !ExtractArchiveFileId(name, nullptr) && PathIsRelative(name)) {
    char16_t folder[MAX_PATH];
    PathRemoveFileName(folder, folderSource, MAX_PATH);
    if (folder[0]) {
      PathCombine(out, folder, name, MAX_PATH);
      return;
    }
  }
  StrCopy(out, name, MAX_PATH);
}

// Returns a duplicate, so that the result can be stored and closed just like a loaded texture
// while the shared built-in stays open.
HGrTexture Missing() { return HandleDuplicate(ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING)); }

HGrTexture LoadOrMissing(ModelGeometry *geometry, uint32_t pathIndex, bool cube, uint32_t flags) {
  HGrTexture t = ModelLoadTexture(geometry->m_name.c_str(),
                                  geometry->desc.textureNames.names[pathIndex], cube, flags);
  return t ? t : Missing();
}

// One stage or binary texture record.
void PrepareOne(ModelGeometry *geometry, uint32_t pathWord, uint32_t source, uint32_t mtlFlags,
                uint32_t bit, HGrTexture *blitTexs, uint32_t modelFlags) {
  // The low seven bits are the index and the next bit marks a cube map: 0x85 is cube texture 5. An
  // index past the names loads nothing.
  uint32_t pathIndex = pathWord & 0x7F;
  uint32_t count = geometry->desc.textureNames.count;
  if (pathIndex >= count)
    return;
  bool cube = pathWord & TEX_CUBE;
  uint32_t singleLevel = (mtlFlags & MTL_SINGLE_LEVEL) ? (uint32_t)GR_TEXTURE_SINGLE_LEVEL : 0u;
  uint32_t blitId = source & 0x1F;
  // An id outside the blit range means an ordinary texture. It is loaded once into the geometry's
  // base array and shared by every record that names the same path.
  if (blitId >= MODEL_NUM_TEX_BLITIDS) {
    HGrTexture *base = BaseTextures(geometry);
    if (!base[pathIndex])
      base[pathIndex] = LoadOrMissing(geometry, pathIndex, cube, singleLevel);
    return;
  }
  // A texture the model already has for this id wins. Testing it first also avoids loading a file
  // texture that would not be used.
  if (blitTexs[blitId])
    return;
  GeometryTextures *t = Textures(geometry);
  if (!t->fileTexs[blitId] && !(modelFlags & MODEL_FLAG_NO_FILE_TEXTURES)) {
    // Only flat textures ask for modification; a cube map is loaded without that flag.
    uint32_t flags = (cube ? 0u : (uint32_t)GR_TEXTURE_ENABLE_MODIFICATION) | (bit ? 0x80 : 0) | singleLevel;
    t->fileTexs[blitId] = LoadOrMissing(geometry, pathIndex, cube, flags);
  }
  // The restore texture is the name right after the file texture's: path 4 restores from path 5.
  // The bound check covers a record that names the last path.
  if ((source & TEX_HAS_RESTORE) && !t->restoreTexs[blitId] && pathIndex + 1 < count)
    t->restoreTexs[blitId] = LoadOrMissing(geometry, pathIndex + 1, false, 0);
  // The model gets its own handle, so it can close or replace its blit texture while the geometry
  // keeps the file texture for other models.
  if (t->fileTexs[blitId])
    blitTexs[blitId] = GrTextureDuplicate(t->fileTexs[blitId]);
}

// A binary material's own texture record: its blit texture, else the
// base texture of its path, else the substitute.
HGrTexture OwnTexture(ModelGeometry *geometry, uint32_t record, const HGrTexture *blitTexs) {
  // Every handle returned here is borrowed, unlike the result of Missing(), so the caller must not
  // close it.
  const ModelBinaryTexture &rec = geometry->desc.m_binaryMtls.texs[record];
  uint32_t blitId = rec.addressMode & 0x1F;
  if (blitId < MODEL_NUM_TEX_BLITIDS && blitTexs[blitId])
    return blitTexs[blitId];
  uint32_t pathIndex = rec.texture & 0x7F;
  if (pathIndex >= geometry->desc.textureNames.count)
    return ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING);
  // Nothing is loaded at this point. The base texture is found only if the build made it or
  // ModelPrepareTextures has already run; otherwise the substitute is used.
  if (!geometry->m_baseTexs || !geometry->m_baseTexs[pathIndex])
    return ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING);
  return geometry->m_baseTexs[pathIndex];
}

void Display(const char16_t *name, char16_t *out) {
  // A zero id means the name is no archive path and is shown as it is; any other id is shown in
  // hexadecimal.
  if (uint32_t id = ExtractArchiveFileId(name, nullptr))
    StrPrintf(out, MAX_PATH, u"%#08x", id);
  else
    StrCopy(out, name, MAX_PATH);
}

// The effects file's name key of a material file: its path relative to the
// art root, lower case, without the leading ".\".
bool NameKey(const ModelGeometry *geometry, const char16_t *materialName, char16_t *key) {
  char16_t full[MAX_PATH];
  Resolve(geometry->m_name.c_str(), materialName, full);
  char16_t relative[MAX_PATH];
  if (!PathMakeRelative(relative, PATH_KIND_DIRECTORY, ModelEffectsGetArtRoot(), 0, full,
                        MAX_PATH) ||
      StrLen(relative) < 2)
    return false;
  // The relative form starts with two characters that the key omits: ".\Units\A.mtl" becomes
  // "units\a.mtl". The length test above keeps the skip inside the string.
  StrLower(relative, MAX_PATH);
  StrCopy(key, relative + 2, MAX_PATH);
  return true;
}

}  // namespace

// When the name is refused, path is left unwritten, so it may be read only after a true result.
bool ModelResolveTexturePath(const char16_t *modelFileName, const char16_t *texPath,
                             char16_t *path) {
  if (!SafeName(texPath))
    return false;
  Resolve(modelFileName, texPath, path);
  return true;
}

// A refused name gives null without touching the file system. LoadOrMissing turns that null into
// the substitute; other callers must handle it themselves.
HGrTexture ModelLoadTexture(const char16_t *modelFileName, const char16_t *texPath, bool cube,
                            uint32_t textureFlags) {
  char16_t path[MAX_PATH];
  if (!ModelResolveTexturePath(modelFileName, texPath, path))
    return nullptr;
  return cube ? GrTextureCubeLoad(path, textureFlags) : GrTextureLoad(path, textureFlags);
}

// A refused name yields a duplicate of the error material, so the caller owns the returned handle
// on this path as well.
HGrMaterial ModelLoadMaterialFile(const char16_t *folderSource, const char16_t *materialFile,
                                  uint32_t textureCount, const HGrTexture *textures,
                                  uint32_t transformCount, const uint32_t *transformSlots,
                                  uint32_t loadFlags) {
  if (!SafeName(materialFile))
    return HandleDuplicate(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR));
  char16_t path[MAX_PATH];
  Resolve(folderSource, materialFile, path);
  if (!ModelGetMaterialVariant())
    loadFlags |= LOAD_FLAG_NORMAL_LIGHTING;
  return GrMaterialLoad(path, textureCount, textures, transformCount, transformSlots, loadFlags);
}

HGrTexture ModelCreateWhiteTexture(uint32_t textureFlags) {
  // One DXT1 block: both colours white, every index 2.
  uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
  // The levels are 4x4, 2x2 and 1x1, and DXT1 stores each of them in one 8-byte block, so the same
  // data serves all three. Equal end colours select the three-colour mode, where index 2 is their
  // average, opaque white, and index 3 would be transparent black.
  void *levels[3] = {block, block, block};
  return GrTextureCreate(levels, GR_FORMAT_DXT1, Coord2u(4, 4), 3, textureFlags);
}

// Returns a borrowed handle, or null when no textures have been prepared or this id has no file
// texture.
HGrTexture ModelGetFileTexture(ModelGeometry *geometry, uint32_t blitTexId) {
  ASSERT(blitTexId < MODEL_NUM_TEX_BLITIDS);
  return geometry->m_materialData ? Textures(geometry)->fileTexs[blitTexId] : nullptr;
}

HGrTexture ModelGetRestoreTexture(ModelGeometry *geometry, uint32_t blitTexId) {
  ASSERT(blitTexId < MODEL_NUM_TEX_BLITIDS);
  return geometry->m_materialData ? Textures(geometry)->restoreTexs[blitTexId] : nullptr;
}

// Fills the empty entries of blitTexs from the geometry's files and loads the base textures the
// records name. It can run again after a blit texture changes, because whatever is already loaded
// is kept.
void ModelPrepareTextures(ModelGeometry *geometry, uint32_t bit, HGrTexture *blitTexs,
                          uint32_t modelFlags) {
  // The built-ins must exist first, since a texture that fails to load is replaced by one of them.
  ModelMaterialsMakeBuiltins();
  const ModelLayeredMaterials &layered = geometry->desc.m_layeredMtls;
  const ModelStageTable &stages = layered.stages;
  // The stage tables are flat across all materials, so this counter is not reset per material: if
  // the first has two stages, the second starts at stage 2.
  uint32_t stage = 0;
  for (uint32_t m = 0; m < layered.mtlCount; ++m) {
    const ModelFileMaterial &mtl = layered.mtls[m];
    for (uint32_t i = 0; i < mtl.stageCount; ++i, ++stage)
      PrepareOne(geometry, stages.arrays[MODEL_STAGE_TEXTURE][stage],
                 stages.arrays[MODEL_STAGE_ADDRESS][stage], mtl.stateBits, bit, blitTexs,
                 modelFlags);
  }
  const ModelBinaryMaterials &binary = geometry->desc.m_binaryMtls;
  // Binary records pass zero for the material flags, so their textures are not loaded as single
  // level here.
  for (uint32_t r = 0; r < binary.texCount; ++r)
    PrepareOne(geometry, binary.texs[r].texture, binary.texs[r].addressMode, 0, bit, blitTexs,
               modelFlags);
}

// Closes what the geometry holds and clears m_materialData, so a second call does nothing and a
// later prepare starts afresh. Duplicates already given to models stay open.
void ModelTexturesReset(ModelGeometry *geometry) {
  if (GeometryTextures *t = (GeometryTextures *)geometry->m_materialData) {
    for (uint32_t b = 0; b < MODEL_NUM_TEX_BLITIDS; ++b) {
      HandleCloseSafe(t->fileTexs[b]);
      HandleCloseSafe(t->restoreTexs[b]);
    }
    // Only an array made by BaseTextures is freed here; one supplied by the build is left alone.
    // m_baseTexs is cleared only while it still points at the freed array.
    if (t->baseTexs) {
      for (uint32_t i = 0; i < t->baseCount; ++i)
        HandleCloseSafe(t->baseTexs[i]);
      delete[] t->baseTexs;
      if (geometry->m_baseTexs == t->baseTexs)
        geometry->m_baseTexs = nullptr;
    }
    delete t;
    geometry->m_materialData = nullptr;
  }
}

// Loads binary material index, either from its own name or, with a key and a loaded table, from
// the effect entry that replaces it. firstTexture and firstBinding are where this material's
// records start in the flat arrays. The caller owns the result. *entry is null unless an effect
// entry was found, and then points to what the table lookup returned.
HGrMaterial ModelEffectsBinaryMaterial(ModelGeometry *geometry, uint32_t index,
                                       uint32_t firstTexture, uint32_t firstBinding,
                                       const HGrTexture *blitTexs, uint32_t loadFlags,
                                       uint32_t key, const ModelEffectTable *table,
                                       const uint8_t **entry) {
  ASSERT_MSG(entry, "effect");
  *entry = nullptr;
  const ModelBinaryMaterials &binary = geometry->desc.m_binaryMtls;
  const ModelBinaryMaterial &mtl = binary.mtls[index];
  HGrMaterial error = ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR);
  if (mtl.byte1 >= geometry->desc.materialNames.count)
    return HandleDuplicate(error);
  const char16_t *materialName = geometry->desc.materialNames.names[mtl.byte1];

  // These handles are borrowed from the table, the geometry or the built-ins, so nothing is closed
  // when the vector goes away.
  std::vector<HGrTexture> textures;
  const char16_t *folderSource = geometry->m_name.c_str();
  const char16_t *file = materialName;
  // Declared outside the block below because file may point into it until the material is loaded.
  char16_t idPath[FILE_ID_PATH_CHARS];
  if (key && table && table->header) {
    uint32_t fileId = 0;
    char16_t nameKey[MAX_PATH] = {};
    // A table is searched either by archive file id or by name key, and only the one it uses is
    // worked out. A failed name key ends the search with the error material.
    bool ids = ModelEffectsUsesIds(table);
    if (ids) {
      fileId = ExtractArchiveFileId(materialName, nullptr);
    } else if (!NameKey(geometry, materialName, nameKey)) {
      char16_t display[MAX_PATH];
      Display(geometry->m_name.c_str(), display);
      LogMsgA(2, "unable to create effect key for model %S", display);
      return HandleDuplicate(error);
    }
    const uint8_t *found;
    // The first miss means that the table has nothing for the key, the second that the effect has
    // no entry for this material. They are logged at severities 2 and 1, and both return the error
    // material.
    switch (ModelEffectsFindEntry(table, key, fileId, nameKey, &found)) {
      case MODEL_EFFECT_NO_KEY:
        LogMsgA(2, "no effect found for 0x%x", key);
        return HandleDuplicate(error);
      case MODEL_EFFECT_NO_MODEL_KEY:
        if (ids)
          LogMsgA(1, "binary material 0x%x lacks effect entry for for 0x%x", fileId, key);
        else
          LogMsgA(1, "binary material '%S' lacks effect entry for 0x%x", nameKey, key);
        return HandleDuplicate(error);
      case MODEL_EFFECT_FOUND:
        break;
    }
    *entry = found;
    ModelEffectEntry e;
    ModelEffectsDecodeEntry(table, found, &e);
    // An id becomes an archive path, which needs no folder. A file name is resolved against the
    // art root instead of the model's folder.
    if (ids) {
      FileIdToPath(e.fileId, idPath);
      file = idPath;
      folderSource = nullptr;
    } else {
      file = e.fileName;
      folderSource = ModelEffectsGetArtRoot();
    }
    // The effect decides the number and order of the textures. Each comes either from the table's
    // own list or from the material's records, where texIndex counts from the material's first
    // one.
    for (uint32_t t = 0; t < e.texCount; ++t) {
      uint32_t texIndex = ModelEffectsWord(e.texIndex, t);
      switch (ModelEffectsWord(e.texSource, t)) {
        case MODEL_EFFECT_SOURCE_LIST:
          textures.push_back(table->textures[texIndex]
                                 ? table->textures[texIndex]
                                 : ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING));
          break;
        case MODEL_EFFECT_SOURCE_MATERIAL:
          // A record number past the material's own records has no texture.
          textures.push_back(texIndex < mtl.byte6
                                 ? OwnTexture(geometry, firstTexture + texIndex, blitTexs)
                                 : ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING));
          break;
        default:
          ASSERT_ALWAYS("No valid case for switch variable '(*effect)->texType[i]'");
      }
    }
  } else {
    // Without an effect, the material takes its own records in order, one texture for each.
    for (uint32_t r = 0; r < mtl.byte6; ++r)
      textures.push_back(OwnTexture(geometry, firstTexture + r, blitTexs));
  }
  // The transform slots come from the material's own bindings even when an effect has replaced its
  // file and textures.
  std::vector<uint32_t> slots;
  for (uint32_t b = 0; b < mtl.byte8; ++b)
    slots.push_back(binary.bindings[firstBinding + b].slot);
  HGrMaterial m = ModelLoadMaterialFile(folderSource, file, (uint32_t)textures.size(),
                                        textures.data(), (uint32_t)slots.size(), slots.data(),
                                        loadFlags | mtl.materialFlags);
  ASSERT_MSG(m, "material");
  return m;
}

//============================================================================
// Instances
//============================================================================

namespace {

// The material index of every submodel of the model's graphics model, in
// component order: geosets, clouds, cloths.
void SubmodelMaterials(const ModelGeometry *geometry, std::vector<uint32_t> *out) {
  // The position in this list is the submodel's number, so the order must stay. With 3 geosets, 1
  // cloud and 2 cloths, the cloud is submodel 3 and the cloths are 4 and 5.
  const ModelGeometryDesc &d = geometry->desc;
  for (uint32_t g = 0; g < d.geosetCount; ++g)
    out->push_back(d.geosets[g].materialIndex);
  // Cloud records are raw 88-byte entries with the material index as a little-endian word at
  // offset 8.
  for (uint32_t c = 0; c < d.cloudCount; ++c)
    out->push_back(ByteGetLe32(d.m_sClouds + 88 * (size_t)c + 8));
  for (uint32_t c = 0; c < d.clothCount; ++c)
    out->push_back(d.cloths[c][17]);
}

uint32_t EffectKey(const CModel *model) { return ByteGetLe32(model->effects); }

}  // namespace

// Replaces one blit texture and rebuilds both material sets around it. The caller keeps its own
// handle, as the model stores a duplicate.
void ModelSetBlitTextureInternal(CModel *model, uint32_t blitTexId, HGrTexture texture) {
  ASSERT_MSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
  ModelGeometry *geometry = model->m_geom;
  // The sets were acquired with the old blit textures, so they are released before any of those
  // textures is closed or replaced.
  for (ModelMaterialSet *&set : model->materialSets) {
    if (set && geometry)
      ModelMaterialSetRelease(geometry, set);
    set = nullptr;
  }
  HandleCloseSafe(model->blitTextures[blitTexId]);
  model->blitTextures[blitTexId] = texture ? HandleDuplicate(texture) : nullptr;
  if (!geometry)
    return;
  // Passing null empties the entry, and this call then refills it from the geometry's file
  // texture, unless the model's flags forbid file textures.
  ModelPrepareTextures(geometry, model->flags & MODEL_FLAG_BLIT_SOURCE, model->blitTextures,
                       model->flags);
  uint32_t slot = model->m_skel ? model->m_skel->desc.texAnimCount : 0;
  ModelMaterialSetAcquire(geometry, EffectKey(model), model->blitTextures, slot,
                          &model->materialSets[0], &model->flags);
  // The alpha set reports its flags into a throwaway word, so only the main set can change the
  // model's flags.
  uint32_t scratch = 0;
  ModelMaterialSetAcquire(geometry, MODEL_SET_KEY_ALPHA, model->blitTextures, slot,
                          &model->materialSets[1], &scratch);
  if (!model->m_grModel)
    return;
  std::vector<uint32_t> materials;
  SubmodelMaterials(geometry, &materials);
  ModelMaterialSet *set = model->materialSets[0];
  // The graphics model still holds materials of the released set, so each submodel gets its new
  // one. An index past the set is left out.
  for (uint32_t i = 0; i < materials.size(); ++i)
    if (materials[i] < set->mtlCount)
      GrModelSetSubmodelMaterial(model->m_grModel, i, set->mtls[materials[i]]);
}

// Only geoset materials are waited for; clouds and cloths do not delay the result. An index past
// the set or a null material counts as ready.
bool ModelMaterialsReady(CModel *model) {
  if (ModelMaterialsSimple())
    return true;
  // A model without a set (a placeholder, or nothing built) waits for no
  // texture. The set is read through whichever material unit made it.
  ModelMaterialSet *set = model->materialSets[0];
  if (!set || !model->m_geom)
    return true;
  uint32_t count = 0;
  const HGrMaterial *mtls = ModelGetMaterialProcs().setMaterials(set, &count);
  const ModelGeometryDesc &d = model->m_geom->desc;
  for (uint32_t g = 0; g < d.geosetCount; ++g) {
    uint32_t index = d.geosets[g].materialIndex;
    if (index < count && mtls[index] && !GrMaterialIsReady(mtls[index]))
      return false;
  }
  return true;
}

// Writes the fixed constants of each submodel's effect entry to the graphics model. Submodels
// whose material has no entry, and constants of other kinds, are left untouched.
void ModelApplyEffectConstants(CModel *model, ModelMaterialSet *set) {
  if (!model->m_grModel || !model->m_geom || !set->effectTable)
    return;
  std::vector<uint32_t> materials;
  SubmodelMaterials(model->m_geom, &materials);
  for (uint32_t i = 0; i < materials.size(); ++i) {
    uint32_t index = materials[i];
    if (index >= set->mtlCount || !set->effectEntries[index])
      continue;
    ModelEffectEntry e;
    ModelEffectsDecodeEntry(set->effectTable, set->effectEntries[index], &e);
    for (uint32_t c = 0; c < e.constCount; ++c) {
      if (ModelEffectsWord(e.constKind, c) != MODEL_EFFECT_CONST_FIXED)
        continue;
      float value[4];
      ModelEffectsConstValue(set->effectTable, e, c, value);
      GrModelSetSubmodelConstant(model->m_grModel, i,
                                 GrMatConstGetId(ModelEffectsConstName(set->effectTable, e, c)),
                                 value);
    }
  }
}

void ModelSetShaderParamInternal(CModel *model, uint32_t param, const float value[4]) {
  ASSERT_MSG(param < 4, "No valid case for switch variable 'param'");
  // The value is stored before the loaded test, so one set early is kept and
  // ModelEffectsApplyChange can send the colour later.
  memcpy(model->shaderParams[param], value, sizeof model->shaderParams[param]);
  if (!(model->flags & MODEL_FLAG_LOADED) || !model->m_geom)
    return;
  switch (param) {
    case 0: {
      if (!(model->flags & MODEL_FLAG_EFFECT_SHADER_COLOR) || !model->m_grModel)
        return;
      // Geosets and cloths take the colour; clouds, lightning and streaks
      // keep theirs.
      // Truncated toward zero; values past a byte's range stop at its ends.
      auto byte = [](float v) {
        // The negated test also sends NaN to 0, which a plain f <= 0 would let through to the
        // cast. For example, 0.5 gives 127.5 and so 127.
        float f = v * 255.0f;
        return !(f > 0.0f) ? 0u : f >= 255.0f ? 255u : (uint32_t)f;
      };
      // Alpha is fixed at 255 with red in the next byte down: (1, 0.5, 0) packs to 0xFFFF7F00.
      uint32_t color = 0xFF000000u | byte(value[0]) << 16 | byte(value[1]) << 8 | byte(value[2]);
      const ModelGeometryDesc &d = model->m_geom->desc;
      for (uint32_t g = 0; g < d.geosetCount; ++g)
        GrModelSetSubmodelColor(model->m_grModel, g, &color);
      // Cloths follow the geosets and clouds in submodel order, so adding both counts steps over
      // the clouds.
      for (uint32_t c = 0; c < d.clothCount; ++c)
        GrModelSetSubmodelColor(model->m_grModel, d.geosetCount + d.cloudCount + c, &color);
      break;
    }
    case 3:
      model->flags |= MODEL_FLAG_SET_ALPHA;
      break;
    default:
      break;
  }
}

// Reapplies the effect's constants on every change. The shader colour and the projection transform
// are set only when an effect was added, and nothing happens before the model is loaded and has
// its main set.
void ModelEffectsApplyChange(CModel *model, bool added) {
  ModelGeometry *geometry = model->m_geom;
  if (!(model->flags & MODEL_FLAG_LOADED) || !geometry || !model->materialSets[0])
    return;
  ModelApplyEffectConstants(model, model->materialSets[0]);
  if (!added)
    return;
  if (model->flags & MODEL_FLAG_EFFECT_SHADER_COLOR)
    ModelSetShaderParamInternal(model, 0, model->shaderParams[0]);
  uint32_t geometryFlags = geometry->desc.m_geometryFlags;
  if ((model->flags & MODEL_FLAG_EFFECT_PROJECTION) && model->m_grModel &&
      !(geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
    // Texture space from clip space: x and y from [-1, 1] to [0, 1], y down.
    const float half[3] = {0.5f, 0.5f, 0.0f}, flip[3] = {0.5f, -0.5f, 1.0f};
    // To reach that range the scale must act on a point before the offset: (-1, 1) scales to
    // (-0.5, -0.5) and moves to (0, 0), while (1, -1) ends at (1, 1).
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
    GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
    // The projection takes the slot after the texture animations, or one further when an identity
    // transform is reserved there: with 3 animations, slot 3 or 4.
    uint32_t slot = model->m_skel ? model->m_skel->desc.texAnimCount : 0;
    if (geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
      ++slot;
    GrModelSetTextureTransform(model->m_grModel, slot);
    // Balances the push above, so the texture transform that was current before the call is back
    // in place.
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
}
