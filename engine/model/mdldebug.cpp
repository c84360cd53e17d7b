#include "engine/model/mdldebug.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grfvf_internal.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t OVERLAY_MATERIAL = 8;  // white, operation 7, stage flags 0x1A
constexpr uint32_t MIP_STAGE_FLAGS = 0x10000;
constexpr uint32_t MAX_PARTS = 15;

// End points written per level: 1 red, 2 green, further blue.
const uint16_t LEVEL_COLORS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};

// Per geometry, made on first use: the mip-display texture of each
// texture path.
struct DebugData {
  std::vector<HGrTexture> mipTextures;
};
std::unordered_map<ModelGeometry *, DebugData> s_data;

DebugData &DataOf(ModelGeometry *geometry) {
  return s_data[geometry];
}

HGrTexture White() {
  return HandleDuplicate(ModelBuiltinTexture(MODEL_BUILTIN_TEX_WHITE));
}

HGrMaterial Overlay() {
  return HandleDuplicate(ModelBuiltinMaterial(OVERLAY_MATERIAL));
}

HGrMaterial Error() {
  return HandleDuplicate(ModelBuiltinMaterial(MODEL_BUILTIN_MTL_ERROR));
}

// Borrowed: the geometry's table keeps the reference.
HGrTexture MipTexture(ModelGeometry *geometry, uint32_t pathIndex) {
  if (pathIndex >= geometry->desc.textureNames.count)
    return ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING);
  DebugData &data = DataOf(geometry);
  if (data.mipTextures.size() != geometry->desc.textureNames.count)
    data.mipTextures.resize(geometry->desc.textureNames.count);
  HGrTexture &texture = data.mipTextures[pathIndex];
  if (!texture)
    texture = MdlTex(geometry->m_name.c_str(), geometry->desc.textureNames.names[pathIndex]);
  return texture;
}

void Recolor(uint8_t *block, uint32_t format, uint32_t level) {
  const uint16_t *pair = LEVEL_COLORS[level < 3 ? level - 1 : 2];
  if (format == GR_FORMAT_DXT1) {
    // The order keeps the block's mode: four colours when the first end
    // point is the larger, else three and transparent.
    bool fourColors = ByteGetLe16(block) > ByteGetLe16(block + 2);
    BytePutLe16(block, fourColors ? pair[0] : pair[1]);
    BytePutLe16(block + 2, fourColors ? pair[1] : pair[0]);
  } else {
    BytePutLe16(block + 8, pair[0]);
    BytePutLe16(block + 10, pair[1]);
  }
}

}  // namespace

//============================================================================
// Mip-display textures
//============================================================================

HGrTexture MdlTex(const char16_t *modelFileName, const char16_t *texPath) {
  char16_t display[MAX_PATH];
  ModelDisplayName(texPath, display, MAX_PATH);
  char16_t path[MAX_PATH];
  void **bits = nullptr;
  void *palette = nullptr;
  uint32_t format = 0, levels = 0;
  Coord2u dims(0, 0);
  if (!ModelResolveTexturePath(modelFileName, texPath, path) ||
      !GrImageLoad(path, &bits, &palette, &format, &dims, &levels)) {
    LogMsg(2, u"MdlTex: can't load texture '%s'", display);
    return White();
  }
  if (!dims.x || !dims.y || (dims.x & (dims.x - 1)) || (dims.y & (dims.y - 1))) {
    LogMsg(2, u"MdlTex: Invalid texture dimensions for '%s'", display);
    GrImageFree(bits);
    return White();
  }
  if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
    GrImageFree(bits);
    return White();
  }
  // Every level down to a side of 1, whatever the file holds: levels the
  // file lacks start as zeros and show their colour all the same.
  uint32_t chain = 1;
  while ((dims.x >> chain) && (dims.y >> chain))
    ++chain;
  void **out = GrImageAlloc(format, dims, chain, nullptr);
  uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
  for (uint32_t level = 0; level < chain; ++level) {
    uint32_t w = dims.x >> level, h = dims.y >> level;
    size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
    if (level < levels)
      memcpy(out[level], bits[level], bytes);
    else
      memset(out[level], 0, bytes);
    if (!level)
      continue;
    uint32_t blocks = w * h / 16;
    for (uint32_t b = 0; b < blocks; ++b)
      Recolor(static_cast<uint8_t *>(out[level]) + (size_t)b * blockBytes, format, level);
  }
  GrImageFree(bits);
  HGrTexture texture = GrTextureCreate(out, format, dims, chain, GR_TEXTURE_FORCE_MIP_LEVELS);
  GrImageFree(out);
  return texture ? texture : White();
}

//============================================================================
// Material modes
//============================================================================

uint32_t MdlDebugPartColor(uint32_t parts) {
  uint32_t n = parts < MAX_PARTS ? parts : MAX_PARTS;
  uint32_t r, g, b;
  if (n < 6) {
    r = 255 - 51 * n, g = 255, b = 255 - 51 * n;
  } else if (n <= 10) {
    r = 51 * (n - 5), g = 255, b = 0;
  } else {
    r = 255, g = 255 - 51 * (n - 10), b = 0;
  }
  return 0xFF000000u | r << 16 | g << 8 | b;
}

HGrMaterial MdlDebugLayeredMaterial(ModelGeometry *geometry, uint32_t key,
                                    const ModelFileMaterial &mtl, uint32_t firstStage) {
  if (key == MODEL_SET_KEY_OVERLAY_DISPLAY)
    return Overlay();
  ASSERT(key == MODEL_SET_KEY_MIP_DISPLAY);
  const ModelStageTable &t = geometry->desc.m_layeredMtls.stages;
  uint32_t count = mtl.stageCount;
  if (!count || count >= MDLEXP_MAX_MTL_SHADERS)
    return Error();
  HGrTexture textures[MDLEXP_MAX_MTL_SHADERS];
  uint32_t ops[MDLEXP_MAX_MTL_SHADERS], flags[MDLEXP_MAX_MTL_SHADERS];
  int32_t coords[MDLEXP_MAX_MTL_SHADERS], slots[MDLEXP_MAX_MTL_SHADERS];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = firstStage + i;
    textures[i] = MipTexture(geometry, t.arrays[MODEL_STAGE_TEXTURE][k] & 0x7F);
    ops[i] = t.arrays[MODEL_STAGE_OP][k];
    flags[i] = t.arrays[MODEL_STAGE_FLAGS][k] | MIP_STAGE_FLAGS;
    coords[i] = (int32_t)t.arrays[MODEL_STAGE_TEXCOORD][k];
    slots[i] = (int32_t)t.arrays[MODEL_STAGE_SLOT][k];
  }
  HGrMaterial m = MdlCreateLayeredMaterial(count, textures, ops, flags, coords, slots,
                                           mtl.materialFlags, mtl.kind);
  // Stages the graphics core refuses come from the file: the display shows
  // the error material for them rather than stopping.
  return m ? m : Error();
}

HGrMaterial MdlDebugBinaryMaterial(ModelGeometry *geometry, uint32_t key, uint32_t index,
                                   uint32_t firstTexture, uint32_t firstBinding,
                                   uint32_t loadFlags) {
  if (key == MODEL_SET_KEY_OVERLAY_DISPLAY)
    return Overlay();
  ASSERT(key == MODEL_SET_KEY_MIP_DISPLAY);
  const ModelBinaryMaterials &binary = geometry->desc.m_binaryMtls;
  const ModelBinaryMaterial &mtl = binary.mtls[index];
  if (mtl.byte1 >= geometry->desc.materialNames.count)
    return Error();
  std::vector<HGrTexture> textures;
  for (uint32_t r = 0; r < mtl.byte6; ++r)
    textures.push_back(MipTexture(geometry, binary.texs[firstTexture + r].texture & 0x7F));
  std::vector<uint32_t> slots;
  for (uint32_t b = 0; b < mtl.byte8; ++b)
    slots.push_back(binary.bindings[firstBinding + b].slot);
  HGrMaterial m = ModelLoadMaterialFile(geometry->m_name.c_str(),
                                        geometry->desc.materialNames.names[mtl.byte1],
                                        (uint32_t)textures.size(), textures.data(),
                                        (uint32_t)slots.size(), slots.data(),
                                        loadFlags | mtl.materialFlags);
  ASSERT_MSG(m, "material");
  return m;
}

void MdlDebugGeometryReset(ModelGeometry *geometry) {
  auto found = s_data.find(geometry);
  if (found == s_data.end())
    return;
  for (HGrTexture texture : found->second.mipTextures)
    HandleCloseSafe(texture);
  s_data.erase(found);
}

uint32_t ModelMaterialModeApply(CModel *model, uint32_t mode) {
  if (mode >= MODEL_MATERIAL_MODES)
    return 0;
  ModelGeometry *geometry = model->m_geom;
  if (!geometry)
    return 0;
  static const uint32_t KEYS[MODEL_MATERIAL_MODES] = {0, MODEL_SET_KEY_MIP_DISPLAY,
                                                      MODEL_SET_KEY_OVERLAY_DISPLAY};
  uint32_t key = mode == MODEL_MATERIAL_MODE_NORMAL ? ModelEffectKey(model) : KEYS[mode];
  uint32_t slot = model->m_skel ? model->m_skel->desc.texAnimCount : 0;
  ModelPrepareTextures(geometry, model->flags & MODEL_FLAG_BLIT_SOURCE, model->blitTextures,
                       model->flags);
  ModelMaterialSetAcquire(geometry, key, model->blitTextures, slot, &model->materialSets[0],
                          &model->flags);
  model->materialMode = mode;
  if (mode == MODEL_MATERIAL_MODE_PART_COUNT) {
    const ModelGeometryDesc &d = geometry->desc;
    uint32_t color = MdlDebugPartColor(d.geosetCount + d.cloudCount + d.clothCount +
                                       d.lightningCount + d.streakCount);
    if (model->m_grModel) {
      for (uint32_t i = 0; i < d.geosetCount; ++i)
        GrModelSetSubmodelColor(model->m_grModel, i, &color);
      for (uint32_t j = 0; j < d.clothCount; ++j)
        GrModelSetSubmodelColor(model->m_grModel, d.geosetCount + d.cloudCount + j, &color);
    }
    model->flags |= MODEL_FLAG_MATERIAL_MODE_2;
  }
  ModelBindMaterials(model);
  return 1;
}

void ModelSetMaterialMode(HModel handle, uint32_t mode) {
  CModel *model = ModelFromHandle(handle);
  if (mode == MODEL_MATERIAL_MODE_PART_COUNT)
    model->flags &= ~MODEL_FLAG_MATERIAL_MODE_2;
  ModelMaterialModeApply(model, mode);
  if (model->materialMode == MODEL_MATERIAL_MODE_PART_COUNT)
    model->flags |= MODEL_FLAG_MATERIAL_MODE_2;
  else
    model->flags &= ~MODEL_FLAG_MATERIAL_MODE_2;
}

//============================================================================
// Effect models
//============================================================================

namespace {

constexpr uint32_t CYLINDER_COLOR = 0x80808080;
constexpr uint32_t LIGHT_COLOR = 0xA8FFFF00;
constexpr uint32_t LIGHT_MATERIAL_FLAGS = 0x100;
constexpr uint32_t RING_SEGMENTS = 30;
constexpr uint32_t DEBUG_ID = 0xD0000000;

// A ring about the model's origin, placed by an identity world transform.
HGrModel Ring(float radius, float low, float high, uint32_t color, uint32_t materialFlags) {
  HGrMaterial material = GrBuildSolidMaterial(color, materialFlags, 0);
  const float centre[2] = {0, 0}, extent[2] = {low, high};
  HGrModel ring = GrBuildRingModel(centre, radius, extent, RING_SEGMENTS, material);
  HandleCloseSafe(material);
  if (ring) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  return ring;
}

HGrModel BoundingCylinder(const CModel *model, uint32_t which) {
  ModelCylinder c = model->m_skel ? model->m_skel->desc.cylinders[which]
                                  : ModelCylinder{36.0f, 72.0f, 0.0f};
  // Up is -z: the cylinder rises from its bottom to its top.
  float low, high;
  if (c.top >= 0) {
    low = -(c.top > 0 ? c.top : 0);
    high = -(c.bottom > 0 ? c.bottom : 0);
  } else {
    low = 0;
    high = -c.top;
  }
  return Ring(c.radius, low, high, CYLINDER_COLOR, 0);
}

constexpr uint32_t WHITE_LINES_MATERIAL = 3;  // white, stage flags 0x400000
constexpr float NORMAL_LENGTH = 4.0f;
constexpr uint32_t GROUP_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;  // 11
const uint32_t GROUP_COLORS[4] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF};

void ReadVector(const uint8_t *vertex, uint32_t fvf, uint32_t flag, float out[3]) {
  memcpy(out, vertex + FvfOffset(fvf, flag), 12);
}

uint32_t GroupOf(const uint8_t *vertex, uint32_t fvf) {
  return (fvf & GR_FVF_GROUP) ? vertex[FvfOffset(fvf, GR_FVF_GROUP)] : 0;
}

// Lines of 4 units along each vertex's normal (or straight up) and, where
// the format has them, its second and third directions; each line a
// degenerate triangle. Null when the lines would not fit 16-bit indices.
HGrGeoset NormalLines(const ModelGeosetInfo &g) {
  uint32_t fvf = g.grFvf, stride = GrFvfGetVertexSize(fvf);
  uint32_t lines = 1 + ((fvf & GR_FVF_TANGENT) ? 1 : 0) + ((fvf & GR_FVF_BITANGENT) ? 1 : 0);
  uint64_t vertexCount = 2ull * lines * g.vertexCount;
  if (!g.vertexCount || vertexCount > 0xFFFF)
    return nullptr;
  uint32_t outFvf = GR_FVF_POSITION | GR_FVF_GROUP, outStride = 16;
  std::vector<uint8_t> vertices((size_t)vertexCount * outStride);
  std::vector<uint16_t> indices;
  uint8_t *out = vertices.data();
  uint16_t next = 0;
  for (uint32_t v = 0; v < g.vertexCount; ++v) {
    const uint8_t *vertex = g.vertices + (size_t)v * stride;
    float p[3], dirs[3][3] = {{0, 0, -1}};
    ReadVector(vertex, fvf, GR_FVF_POSITION, p);
    if (fvf & GR_FVF_NORMAL)
      ReadVector(vertex, fvf, GR_FVF_NORMAL, dirs[0]);
    uint32_t n = 1;
    if (fvf & GR_FVF_TANGENT)
      ReadVector(vertex, fvf, GR_FVF_TANGENT, dirs[n++]);
    if (fvf & GR_FVF_BITANGENT)
      ReadVector(vertex, fvf, GR_FVF_BITANGENT, dirs[n++]);
    uint32_t group = GroupOf(vertex, fvf);
    for (uint32_t l = 0; l < n; ++l) {
      float tip[3] = {p[0] + NORMAL_LENGTH * dirs[l][0], p[1] + NORMAL_LENGTH * dirs[l][1],
                      p[2] + NORMAL_LENGTH * dirs[l][2]};
      for (const float *point : {p, tip}) {
        memcpy(out, point, 12);
        BytePutLe32(out + 12, group);
        out += outStride;
      }
      indices.insert(indices.end(), {next, (uint16_t)(next + 1), (uint16_t)(next + 1)});
      next = (uint16_t)(next + 2);
    }
  }
  return GrGeosetCreateGrouped((uint32_t)vertexCount, outFvf, vertices.data(),
                               (uint32_t)indices.size(), indices.data(), g.groupCount, g.groups,
                               g.yCount, g.groupTransforms, 0);
}

// The geoset in its groups' colours: white, red, green, blue by the bone
// of the vertex's group.
HGrGeoset GroupColours(const ModelGeosetInfo &g) {
  uint32_t fvf = g.grFvf, stride = GrFvfGetVertexSize(fvf), outStride = GrFvfGetVertexSize(GROUP_FVF);
  if (!g.vertexCount)
    return nullptr;
  // The first bone of each group.
  std::vector<uint32_t> bones;
  for (uint32_t k = 0, first = 0; k < g.groupCount; ++k) {
    bones.push_back(first < g.yCount && g.groupTransforms ? g.groupTransforms[first] : 0);
    first += g.groups ? g.groups[k] : 1;
  }
  std::vector<uint8_t> vertices((size_t)g.vertexCount * outStride);
  for (uint32_t v = 0; v < g.vertexCount; ++v) {
    const uint8_t *vertex = g.vertices + (size_t)v * stride;
    uint8_t *out = vertices.data() + (size_t)v * outStride;
    memcpy(out + FvfOffset(GROUP_FVF, GR_FVF_POSITION), vertex + FvfOffset(fvf, GR_FVF_POSITION), 12);
    uint32_t group = GroupOf(vertex, fvf);
    BytePutLe32(out + FvfOffset(GROUP_FVF, GR_FVF_GROUP), group);
    uint32_t bone = group < bones.size() ? bones[group] : 0;
    BytePutLe32(out + FvfOffset(GROUP_FVF, GR_FVF_DIFFUSE), GROUP_COLORS[(bone - 1) & 3]);
  }
  return GrGeosetCreateGrouped(g.vertexCount, GROUP_FVF, vertices.data(), g.indexCount[0],
                               g.indices[0], g.groupCount, g.groups, g.yCount, g.groupTransforms,
                               0);
}

// The model's own graphics model with the geosets that have positions
// replaced; every other part keeps its geometry and material.
HGrModel PerGeoset(CModel *model, bool normals) {
  if (!model->m_grModel || !model->m_geom)
    return nullptr;
  HGrModel copy = GrModelDuplicate(model->m_grModel);
  if (!copy)
    return nullptr;
  HGrMaterial material = ModelBuiltinMaterial(normals ? WHITE_LINES_MATERIAL
                                                      : MODEL_BUILTIN_MTL_ERROR);
  const ModelGeometryDesc &d = model->m_geom->desc;
  for (uint32_t i = 0; i < d.geosetCount; ++i) {
    const ModelGeosetInfo &g = d.geosets[i];
    if (!(g.grFvf & GR_FVF_POSITION))
      continue;
    HGrGeoset geoset = normals ? NormalLines(g) : GroupColours(g);
    if (!geoset)
      continue;
    GrModelSetSubmodelGeoset(copy, i, geoset);
    GrModelSetSubmodelMaterial(copy, i, material);
    HandleClose(geoset);
  }
  return copy;
}

}  // namespace

uint32_t ModelEffectModelBuild(CModel *model, uint32_t type) {
  ASSERT_MSG(!model->m_grEffectModel, "!m_grEffectModel");
  HGrModel built = nullptr;
  switch (type) {
    case MODEL_EFFECT_MODEL_CYLINDER_0:
    case MODEL_EFFECT_MODEL_CYLINDER_1:
      built = BoundingCylinder(model, type - MODEL_EFFECT_MODEL_CYLINDER_0);
      ASSERT_MSG(built, "m_grEffectModel");
      break;
    case MODEL_EFFECT_MODEL_NORMALS:
    case MODEL_EFFECT_MODEL_BONE_GROUPS:
      built = PerGeoset(model, type == MODEL_EFFECT_MODEL_NORMALS);
      if (built)
        model->flags |= MODEL_FLAG_EFFECT_MODEL;
      break;
    case MODEL_EFFECT_MODEL_LIGHT:
      if (model->m_geom && model->m_geom->desc.lightCount)
        built = Ring(100.0f, -5000.0f, 5000.0f, LIGHT_COLOR, LIGHT_MATERIAL_FLAGS);
      break;
    default:
      // The collision, path and marker displays read data this build of
      // the model layer does not load.
      return 0;
  }
  model->m_grEffectModel = built;
  if (built) {
    model->flags |= MODEL_FLAG_CHANGED;
    uint32_t fileId =
        model->m_skel ? ExtractArchiveFileId(model->m_skel->m_name.c_str(), nullptr) : 0;
    GrModelSetDebugId(built, fileId | DEBUG_ID);
  }
  return 1;
}

void ModelEffectModelRebuild(CModel *model) {
  if (!model->effectModelType)
    return;
  HandleCloseSafe(model->m_grEffectModel);
  model->m_grEffectModel = nullptr;
  model->flags &= ~MODEL_FLAG_EFFECT_MODEL;
  ModelEffectModelBuild(model, model->effectModelType);
}

void ModelEffectModelSet(CModel *model, uint32_t type) {
  if (model->effectModelType) {
    HandleCloseSafe(model->m_grEffectModel);
    model->m_grEffectModel = nullptr;
    model->flags &= ~MODEL_FLAG_EFFECT_MODEL;
  }
  model->effectModelType = type;
  ModelEffectModelBuild(model, type);
}

void ModelSetEffectModel(HModel handle, uint32_t type) {
  ModelEffectModelSet(ModelFromHandle(handle), type);
}
