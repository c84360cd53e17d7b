/*
 * Builds the debug displays of a model: material modes that swap or tint what is drawn, and effect
 * models drawn as extra geometry. A material mode acquires a material set under a special key, and
 * the two material functions here turn that key into overlay or mip-display materials. An effect
 * model is built by type, from the skeleton, the geosets or the collision file, and kept in the
 * CModel until it is rebuilt or replaced. Textures and collision geosets are cached per geometry
 * in s_data, which owns them, so MdlDebugGeometryReset has to run before a geometry's address can
 * be used again.
 */
#include "engine/model/mdldebug.h"

#include <cmath>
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
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"

namespace {

constexpr uint32_t OVERLAY_MATERIAL = 8;  // white, operation 7, stage flags 0x1A
constexpr uint32_t MIP_STAGE_FLAGS = 0x10000;
// The colour ramp of MdlDebugPartColor reaches pure red at this count; a larger one would make its
// green value wrap below zero.
constexpr uint32_t MAX_PARTS = 15;

// End points written per level: 1 red, 2 green, further blue.
const uint16_t LEVEL_COLORS[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};

// Per geometry, made on first use: the mip-display texture of each
// texture path, the collision shapes (one geoset and colour each), the
// path walls (kind 0, other kinds) and the flat paths (kind-0 strips,
// other strips, points). The made flags are set before the work, so a
// file that shows nothing is not read again.
struct DebugData {
  std::vector<HGrTexture> mipTextures;
  bool shapesMade = false;
  std::vector<HGrGeoset> shapes;
  std::vector<uint32_t> shapeColors;
  bool pathsMade = false;
  HGrGeoset walls[2] = {};
  HGrGeoset flat[3] = {};
};
// Keyed by the geometry's address. A stale entry would hand its textures and collision geosets to
// whatever geometry is next placed at that address.
std::unordered_map<ModelGeometry *, DebugData> s_data;

// Adds an empty entry on first use, which is why MdlDebugGeometryReset looks the geometry up with
// find instead. References to an entry stay valid while other geometries are added, since an
// unordered_map does not move its elements.
DebugData &DataOf(ModelGeometry *geometry) {
  return s_data[geometry];
}

// Returns a duplicate, so the result can be closed in the same way as a texture MdlTex has
// created. Overlay and Error do the same for materials.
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
  // An index outside the name table gives the built-in texture without duplicating it, which fits
  // the borrowed result: callers close neither kind.
  if (pathIndex >= geometry->desc.textureNames.count)
    return ModelBuiltinTexture(MODEL_BUILTIN_TEX_MISSING);
  DebugData &data = DataOf(geometry);
  if (data.mipTextures.size() != geometry->desc.textureNames.count)
    data.mipTextures.resize(geometry->desc.textureNames.count);
  HGrTexture &texture = data.mipTextures[pathIndex];
  // MdlTex falls back to white when it fails, so a texture that can't be loaded is cached too and
  // not looked for again at each material.
  if (!texture)
    texture = MdlTex(geometry->m_name.c_str(), geometry->desc.textureNames.names[pathIndex]);
  return texture;
}

// Overwrites just the two end points of a compressed block and keeps its selector bits, so the
// picture's pattern survives as two close shades of the level's colour. The level must be at least
// 1: levels 1 and 2 take entries 0 and 1, and 3 and up share entry 2. Level 0 would index before
// the table.
void Recolor(uint8_t *block, uint32_t format, uint32_t level) {
  const uint16_t *pair = LEVEL_COLORS[level < 3 ? level - 1 : 2];
  if (format == GR_FORMAT_DXT1) {
    // The order keeps the block's mode: four colours when the first end
    // point is the larger, else three and transparent.
    bool fourColors = ByteGetLe16(block) > ByteGetLe16(block + 2);
    BytePutLe16(block, fourColors ? pair[0] : pair[1]);
    BytePutLe16(block + 2, fourColors ? pair[1] : pair[0]);
  } else {
    // In DXT3 and DXT5 blocks eight bytes of alpha come first and the colour end points follow.
    // Their colours are decoded in four-colour mode whatever the order, so no comparison is needed
    // here.
    BytePutLe16(block + 8, pair[0]);
    BytePutLe16(block + 10, pair[1]);
  }
}

}  // namespace

//============================================================================
// Mip-display textures
//============================================================================

HGrTexture MdlTex(const char16_t *modelFileName, const char16_t *texPath) {
  // The display name serves the log messages; the file is loaded from the resolved path. The
  // caller owns the returned texture, whether it was created or is the white stand-by.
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
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64 and
  // is refused. Zero would pass that test, so it is checked by itself.
  if (!dims.x || !dims.y || (dims.x & (dims.x - 1)) || (dims.y & (dims.y - 1))) {
    LogMsg(2, u"MdlTex: Invalid texture dimensions for '%s'", display);
    GrImageFree(bits);
    return White();
  }
  // Recolouring works on block end points, so other formats show white. Unlike the failures above,
  // this one is not logged.
  if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
    GrImageFree(bits);
    return White();
  }
  // Every level down to a side of 1, whatever the file holds: levels the
  // file lacks start as zeros and show their colour all the same.
  uint32_t chain = 1;
  // Counting stops as soon as either side would shift to 0. A 64 x 16 texture gets 5 levels, the
  // last of them 4 x 1.
  while ((dims.x >> chain) && (dims.y >> chain))
    ++chain;
  void **out = GrImageAlloc(format, dims, chain, nullptr);
  uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
  for (uint32_t level = 0; level < chain; ++level) {
    uint32_t w = dims.x >> level, h = dims.y >> level;
    // Sides are rounded up to whole 4 x 4 blocks, so a 4 x 1 level still takes one block: 8 bytes
    // in DXT1, 16 in the other two formats.
    size_t bytes = (size_t)((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
    if (level < levels)
      memcpy(out[level], bits[level], bytes);
    else
      memset(out[level], 0, bytes);
    // Level 0 keeps its own colours, so a surface drawn from the full-size level looks normal and
    // the tints mark the use of smaller ones.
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
  // The ramp runs from white through green and yellow to red in steps of 51. No parts give white,
  // 3 give 0xFF66FF66, 5 green, 8 0xFF99FF00, 10 yellow, and 15 or more red.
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

// Handles the two display keys alone; any other key trips the assert. The caller must pass a
// firstStage from which all of the material's stages lie inside the stage arrays, as the index is
// not checked here.
HGrMaterial MdlDebugLayeredMaterial(ModelGeometry *geometry, uint32_t key,
                                    const ModelFileMaterial &mtl, uint32_t firstStage) {
  if (key == MODEL_SET_KEY_OVERLAY_DISPLAY)
    return Overlay();
  ASSERT(key == MODEL_SET_KEY_MIP_DISPLAY);
  const ModelStageTable &t = geometry->desc.m_layeredMtls.stages;
  uint32_t count = mtl.stageCount;
  // The count must stay below the limit; a count equal to it is refused as well. This check also
  // bounds the fixed arrays that follow.
  if (!count || count >= MDLEXP_MAX_MTL_SHADERS)
    return Error();
  HGrTexture textures[MDLEXP_MAX_MTL_SHADERS];
  uint32_t ops[MDLEXP_MAX_MTL_SHADERS], flags[MDLEXP_MAX_MTL_SHADERS];
  int32_t coords[MDLEXP_MAX_MTL_SHADERS], slots[MDLEXP_MAX_MTL_SHADERS];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = firstStage + i;
    // The low seven bits are the index of the texture path. MipTexture compares it with the name
    // table, so an index past the end yields the missing texture instead of a bad read.
    textures[i] = MipTexture(geometry, t.arrays[MODEL_STAGE_TEXTURE][k] & 0x7F);
    ops[i] = t.arrays[MODEL_STAGE_OP][k];
    // The stage keeps the flags from the file and gains the mip-display flag; operation,
    // coordinates and slot pass through unchanged, so the material still combines its textures as
    // before.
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

// Loads the material's own file again with its textures replaced by their mip-display versions.
// firstTexture and firstBinding are where this material's runs begin in the shared tables; byte6
// and byte8 give the lengths of those runs, and either may be zero.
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
  // These handles are borrowed from the geometry's cache, so they are not closed after the load.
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
  // A load that fails here stops at the assert, whereas the layered materials fall back to the
  // error material.
  ASSERT_MSG(m, "material");
  return m;
}

// Closes what the displays have cached for the geometry and forgets it, including the made flags,
// so a later display reads the collision file again. A geometry that never had a debug display has
// no entry, and nothing happens.
void MdlDebugGeometryReset(ModelGeometry *geometry) {
  auto found = s_data.find(geometry);
  if (found == s_data.end())
    return;
  DebugData &data = found->second;
  // Slots whose texture was never asked for are still null, and walls and flat paths may be null
  // as well, hence the closing call that allows it.
  for (HGrTexture texture : data.mipTextures)
    HandleCloseSafe(texture);
  for (HGrGeoset geoset : data.shapes)
    HandleCloseSafe(geoset);
  for (HGrGeoset geoset : data.walls)
    HandleCloseSafe(geoset);
  for (HGrGeoset geoset : data.flat)
    HandleCloseSafe(geoset);
  s_data.erase(found);
}

// Returns 0 and leaves the model as it was when the mode is out of range or there is no geometry,
// otherwise 1. The material set is acquired and the mode stored before ModelBindMaterials runs at
// the end.
uint32_t ModelMaterialModeApply(CModel *model, uint32_t mode) {
  if (mode >= MODEL_MATERIAL_MODES)
    return 0;
  ModelGeometry *geometry = model->m_geom;
  if (!geometry)
    return 0;
  // Indexed by mode. Modes beyond the listed entries get key 0, and the normal mode takes its key
  // from ModelEffectKey instead.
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
    // The total over five kinds of parts picks a single colour for the whole model. With 4
    // geosets, 2 clouds and 2 cloths the count is 8, which gives 0xFF99FF00.
    uint32_t color = MdlDebugPartColor(d.geosetCount + d.cloudCount + d.clothCount +
                                       d.lightningCount + d.streakCount);
    if (model->m_grModel) {
      for (uint32_t i = 0; i < d.geosetCount; ++i)
        GrModelSetSubmodelColor(model->m_grModel, i, &color);
      // Cloth submodels come after the geosets and the clouds: with 4 geosets and 2 clouds, the
      // first cloth is submodel 6. The other kinds add to the count but are not tinted here.
      for (uint32_t j = 0; j < d.clothCount; ++j)
        GrModelSetSubmodelColor(model->m_grModel, d.geosetCount + d.cloudCount + j, &color);
    }
    model->flags |= MODEL_FLAG_MATERIAL_MODE_2;
  }
  ModelBindMaterials(model);
  return 1;
}

// The handle must name a live model, since the result is used without a null check.
void ModelSetMaterialMode(HModel handle, uint32_t mode) {
  CModel *model = ModelFromHandle(handle);
  // With the flag off first, the texture and material set calls inside ModelMaterialModeApply see
  // it cleared even when the model was already in this mode.
  if (mode == MODEL_MATERIAL_MODE_PART_COUNT)
    model->flags &= ~MODEL_FLAG_MATERIAL_MODE_2;
  ModelMaterialModeApply(model, mode);
  // Tests the mode the model now holds, not the one asked for: if the call above refused the
  // request, the old mode remains and the flag follows it.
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
// Merged with the file id in ModelEffectModelBuild, so the ids of effect models have these top
// bits set.
constexpr uint32_t DEBUG_ID = 0xD0000000;

// A ring about the model's origin, placed by an identity world transform.
HGrModel Ring(float radius, float low, float high, uint32_t color, uint32_t materialFlags) {
  HGrMaterial material = GrBuildSolidMaterial(color, materialFlags, 0);
  const float centre[2] = {0, 0}, extent[2] = {low, high};
  HGrModel ring = GrBuildRingModel(centre, radius, extent, RING_SEGMENTS, material);
  HandleCloseSafe(material);
  if (ring) {
    // The ring takes its placement from the current world transform, so identity is loaded for the
    // moment and the pop gives the caller's transform back.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(ring, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
  return ring;
}

// The index selects one of the skeleton's cylinders; a model without a skeleton gets one fixed
// size for either index.
HGrModel BoundingCylinder(const CModel *model, uint32_t which) {
  ModelCylinder c = model->m_skel ? model->m_skel->desc.cylinders[which]
                                  : ModelCylinder{36.0f, 72.0f, 0.0f};
  // Up is -z: the cylinder rises from its bottom to its top.
  float low, high;
  // With the sign turned round, low is the smaller z and thus the upper end. Top 72 and bottom -5
  // give -72 to 0, as a negative bottom is raised to 0. A negative top, say -10, gives 0 to 10 and
  // the bottom is not used.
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

// The format must contain the element asked for. Copying bytes avoids reading floats through a
// pointer that may not be aligned for them.
void ReadVector(const uint8_t *vertex, uint32_t fvf, uint32_t flag, float out[3]) {
  memcpy(out, vertex + FvfOffset(fvf, flag), 12);
}

// Reads one byte of the element, so the result is between 0 and 255; a format without groups
// counts as group 0.
uint32_t GroupOf(const uint8_t *vertex, uint32_t fvf) {
  return (fvf & GR_FVF_GROUP) ? vertex[FvfOffset(fvf, GR_FVF_GROUP)] : 0;
}

// Lines of 4 units along each vertex's normal (or straight up) and, where
// the format has them, its second and third directions; each line a
// degenerate triangle. Null when the lines would not fit 16-bit indices.
HGrGeoset NormalLines(const ModelGeosetInfo &g) {
  uint32_t fvf = g.grFvf, stride = GrFvfGetVertexSize(fvf);
  uint32_t lines = 1 + ((fvf & GR_FVF_TANGENT) ? 1 : 0) + ((fvf & GR_FVF_BITANGENT) ? 1 : 0);
  // Two points for each line, computed in 64 bits so that a large count can't wrap past the check.
  // With three lines a vertex, 10922 vertices make 65532 points and fit, while 10923 make 65538
  // and do not.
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
    // The first direction starts as straight up, which is -z, and is overwritten when the format
    // has normals. Directions are not normalised, so a line is 4 units long just when the stored
    // vector has unit length.
    float p[3], dirs[3][3] = {{0, 0, -1}};
    ReadVector(vertex, fvf, GR_FVF_POSITION, p);
    if (fvf & GR_FVF_NORMAL)
      ReadVector(vertex, fvf, GR_FVF_NORMAL, dirs[0]);
    uint32_t n = 1;
    if (fvf & GR_FVF_TANGENT)
      ReadVector(vertex, fvf, GR_FVF_TANGENT, dirs[n++]);
    if (fvf & GR_FVF_BITANGENT)
      ReadVector(vertex, fvf, GR_FVF_BITANGENT, dirs[n++]);
    // Both ends of a line carry the group of their vertex, and the geoset receives the same group
    // tables as the source, so the lines follow the same bones as the surface.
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
  // Each groups entry is the number of transforms in that group, so the running sum finds where
  // the next one starts. Groups {2, 1} over transforms {5, 7, 3} give first bones 5 and 3. Without
  // a groups table each group counts as one transform, and a start past the end gives bone 0.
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
    // The four colours repeat: bone 1 is white, 2 red, 3 green, 4 blue and 5 white again. Bone 0,
    // also used for a group outside the table, wraps round in the unsigned subtraction and lands
    // on blue.
    uint32_t bone = group < bones.size() ? bones[group] : 0;
    BytePutLe32(out + FvfOffset(GROUP_FVF, GR_FVF_DIFFUSE), GROUP_COLORS[(bone - 1) & 3]);
  }
  // Vertices keep their order and number, so the source's index list is used as it is.
  return GrGeosetCreateGrouped(g.vertexCount, GROUP_FVF, vertices.data(), g.indexCount[0],
                               g.indices[0], g.groupCount, g.groups, g.yCount, g.groupTransforms,
                               0);
}

// The model's own graphics model with the geosets that have positions
// replaced; every other part keeps its geometry and material.
HGrModel PerGeoset(CModel *model, bool normals) {
  if (!model->m_grModel || !model->m_geom)
    return nullptr;
  // The changes go into a duplicate, so the model's own graphics model is left alone.
  HGrModel copy = GrModelDuplicate(model->m_grModel);
  if (!copy)
    return nullptr;
  HGrMaterial material = ModelBuiltinMaterial(normals ? WHITE_LINES_MATERIAL
                                                      : MODEL_BUILTIN_MTL_ERROR);
  const ModelGeometryDesc &d = model->m_geom->desc;
  // Geoset i is submodel i of the copy. When no replacement could be made, for instance because
  // the lines would need too many vertices, the submodel keeps its original geoset and material.
  for (uint32_t i = 0; i < d.geosetCount; ++i) {
    const ModelGeosetInfo &g = d.geosets[i];
    if (!(g.grFvf & GR_FVF_POSITION))
      continue;
    HGrGeoset geoset = normals ? NormalLines(g) : GroupColours(g);
    if (!geoset)
      continue;
    GrModelSetSubmodelGeoset(copy, i, geoset);
    GrModelSetSubmodelMaterial(copy, i, material);
    // The new geoset was made for this copy alone, so the local reference is given up here. The
    // material is a borrowed built-in and is not closed.
    HandleClose(geoset);
  }
  return copy;
}

//----------------------------------------------------------------------------
// Collision shapes: the hull of each convex shape of the collision file.

constexpr uint32_t HULL_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;  // 261
// Half the side of the square each face starts from. A shape its planes don't close off shows
// faces that end at the edge of that square.
constexpr float HULL_EXTENT = 100000.0f;
constexpr float HULL_CLIP_EPSILON = 1e-8f;
// Bounds the vertices of one geoset for hulls and path quads alike, which keeps each index within
// 16 bits.
constexpr uint32_t MAX_VERTICES = 0xFFFF;
// Each face is clipped by every other plane: a file's shape of more planes
// than any real one would keep the display busy for minutes.
constexpr uint32_t MAX_HULL_PLANES = 256;

struct HullVec {
  float x, y, z;
};
HullVec operator+(HullVec a, HullVec b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
HullVec operator-(HullVec a, HullVec b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
HullVec operator*(float k, HullVec a) {
  return {k * a.x, k * a.y, k * a.z};
}
float HullDot(HullVec a, HullVec b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
HullVec HullCross(HullVec a, HullVec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of zero length comes back unchanged, which avoids a division by zero.
HullVec HullNormalise(HullVec a) {
  float length = sqrtf(HullDot(a, a));
  return length > 0.0f ? (1.0f / length) * a : a;
}
bool HullFinite(HullVec a) {
  return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Keeps the part of a convex polygon where dot(n, x) + d is not positive.
// Points within the epsilon count as on the plane and stay.
void HullClip(std::vector<HullVec> *polygon, const ModelPlane &plane) {
  HullVec n = {plane.v[0], plane.v[1], plane.v[2]};
  size_t count = polygon->size();
  std::vector<float> dist(count);
  std::vector<int> side(count);
  bool inside = false, outside = false;
  for (size_t k = 0; k < count; ++k) {
    dist[k] = HullDot(n, (*polygon)[k]) + plane.v[3];
    // The signed distance decides the side: -1 is kept, 1 is cut off, 0 lies on the plane.
    side[k] = dist[k] < -HULL_CLIP_EPSILON ? -1 : dist[k] > HULL_CLIP_EPSILON ? 1 : 0;
    inside |= side[k] < 0;
    outside |= side[k] > 0;
  }
  // With no point outside there is nothing to cut, which also covers a polygon lying in the plane
  // itself.
  if (!outside)
    return;
  // Some points are outside and none is truly inside, so at most an edge or a corner touches the
  // plane. The face vanishes instead of shrinking to a sliver.
  if (!inside) {
    polygon->clear();
    return;
  }
  std::vector<HullVec> kept;
  for (size_t k = 0; k < count; ++k) {
    size_t next = (k + 1) % count;
    HullVec p = (*polygon)[k], q = (*polygon)[next];
    if (side[k] <= 0)
      kept.push_back(p);
    // The product is negative just when the edge crosses from one side to the other. A point on
    // the plane gives 0 and has been kept already, so it isn't added twice. Distances 3 and -1 put
    // the cut at 3 / (3 + 1), three quarters of the way, and opposite signs rule out a zero
    // divisor.
    if (side[k] * side[next] < 0)
      kept.push_back(p + (dist[k] / (dist[k] - dist[next])) * (q - p));
  }
  polygon->swap(kept);
}

// One face per plane: its big square cut down by every other plane and
// fanned into triangles. The planes come from a file: a shape whose normal
// is off unit length (its point would lie off its plane), of too many
// planes, or whose faces would not fit the geoset, shows nothing.
HGrGeoset Hull(const ModelPlane *planes, uint32_t count) {
  if (count > MAX_HULL_PLANES)
    return nullptr;
  const uint32_t stride = GrFvfGetVertexSize(HULL_FVF);
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  uint32_t vertexCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    HullVec n = {planes[i].v[0], planes[i].v[1], planes[i].v[2]};
    float d = planes[i].v[3];
    // The helper axis must not be nearly parallel to the normal, or the cross product would be
    // close to zero and give no usable direction. Normals near the z axis therefore use x.
    HullVec aux = fabsf(n.z) > 0.95f ? HullVec{1, 0, 0} : HullVec{0, 0, -1};
    HullVec u = HullNormalise(HullCross(aux, n)), v = HullNormalise(HullCross(n, u));
    HullVec p = -d * n;
    // The point -d * n lies on the plane just when n has unit length. A length of 1.1 with d = 10
    // gives -12.1 + 10 = -2.1 and is refused. Writing the test as a negated comparison refuses NaN
    // too.
    float tdist = HullDot(n, p) + d;
    if (!HullFinite(n) || !(fabsf(tdist) < 1e-2f))
      return nullptr;
    HullVec a = HULL_EXTENT * u, b = HULL_EXTENT * v;
    // The corners go round the square so that the cross product of successive edges points against
    // n. Clipping keeps the order, so all triangles of the face share that winding.
    std::vector<HullVec> polygon = {p + a + b, p + a - b, p - a - b, p - a + b};
    for (uint32_t j = 0; j < count && !polygon.empty(); ++j)
      if (j != i)
        HullClip(&polygon, planes[j]);
    // The other planes have cut this face away, as happens with a redundant plane. It is left out
    // and the rest of the shape goes on.
    if (polygon.size() < 3)
      continue;
    if (vertexCount + polygon.size() > MAX_VERTICES)
      return nullptr;
    for (const HullVec &point : polygon) {
      // Finite planes can still overflow while the corners are computed, so the resulting points
      // are checked before they reach the geoset.
      if (!HullFinite(point))
        return nullptr;
      // Starting from zeros gives the texture coordinates, which are not filled in, a defined
      // value. The buffer has to be at least as long as the stride.
      uint8_t out[64] = {};
      const float position[3] = {point.x, point.y, point.z}, normal[3] = {n.x, n.y, n.z};
      memcpy(out + FvfOffset(HULL_FVF, GR_FVF_POSITION), position, 12);
      memcpy(out + FvfOffset(HULL_FVF, GR_FVF_NORMAL), normal, 12);
      vertices.insert(vertices.end(), out, out + stride);
    }
    // The polygon is convex, so a fan from its first corner covers it. Four corners starting at
    // vertex 10 give 10, 11, 12 and 10, 12, 13.
    for (uint32_t k = 2; k < polygon.size(); ++k)
      indices.insert(indices.end(), {(uint16_t)vertexCount, (uint16_t)(vertexCount + k - 1),
                                     (uint16_t)(vertexCount + k)});
    vertexCount += (uint32_t)polygon.size();
  }
  if (!vertexCount)
    return nullptr;
  return GrGeosetCreate(vertexCount, HULL_FVF, vertices.data(), (uint32_t)indices.size(),
                        indices.data(), 0);
}

//----------------------------------------------------------------------------
// Walk paths: the path points of the collision file.

// Path point flags.
enum : uint8_t {
  PATH_STANDALONE = 0x1,
  MODEL_FLAG_COLLISION_END = 0x2,  // the last point of a chain
};

struct DebugPathPoint {
  uint8_t flags, kind;
  float x, y, z;
};

// {flags, -, kind, -, x, y, z}; points that are no place are dropped.
std::vector<DebugPathPoint> PathPoints(const TArray<ModelFileEntry16> &entries) {
  std::vector<DebugPathPoint> points;
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    const uint8_t *e = entries[i].bytes;
    DebugPathPoint point = {e[0], e[2], MdlGetF32(e + 4), MdlGetF32(e + 8), MdlGetF32(e + 12)};
    // A dropped point takes its flags with it, and its neighbours in the file become consecutive.
    if (std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))
      points.push_back(point);
  }
  return points;
}

// Calls segment(a, b) for each two consecutive points of a chain and
// standalone(a) for each standalone point. A chain's end point closes it.
// The points come from a file: a chain left open stops at the last point,
// and a chain of its end point alone draws nothing.
template <class Segment, class Standalone>
void WalkPaths(const std::vector<DebugPathPoint> &points, Segment segment, Standalone standalone) {
  // Points A, B, C (end), D (standalone), E, F (end) give the segments AB and BC, then D by
  // itself, then EF.
  size_t i = 0;
  while (i < points.size()) {
    const DebugPathPoint &a = points[i];
    if (a.flags & PATH_STANDALONE) {
      standalone(a);
      ++i;
    } else if ((a.flags & MODEL_FLAG_COLLISION_END) || i + 1 == points.size()) {
      ++i;
    } else {
      const DebugPathPoint &b = points[i + 1];
      segment(a, b);
      // An end point is stepped over along with its segment, so no line joins it to the next
      // chain. Any other point is visited again as the start of the following segment.
      i += (b.flags & MODEL_FLAG_COLLISION_END) ? 2 : 1;
    }
  }
}

// Quads of positions (vertex format 1) gathered into one geoset; quads
// beyond what 16-bit indices reach are left out.
struct QuadList {
  std::vector<float> positions;
  std::vector<uint16_t> indices;

  // The triangle numbers are corners 0 to 3 of this quad and are shifted by the vertices already
  // held.
  void Add(const float corners[4][3], const uint16_t triangles[6]) {
    uint32_t first = (uint32_t)positions.size() / 3;
    // 16383 quads use 65532 vertices and fit; the next would need 65536 and is left out.
    if (first + 4 > MAX_VERTICES)
      return;
    for (int k = 0; k < 4; ++k)
      positions.insert(positions.end(), corners[k], corners[k] + 3);
    for (int k = 0; k < 6; ++k)
      indices.push_back((uint16_t)(first + triangles[k]));
  }
  // An empty list gives null, which the display later skips as a part.
  HGrGeoset Make() const {
    if (positions.empty())
      return nullptr;
    return GrGeosetCreate((uint32_t)positions.size() / 3, GR_FVF_POSITION, positions.data(),
                          (uint32_t)indices.size(), indices.data(), 0);
  }
};

// For corners listed round the outline, as walls and squares have them. The strip table below
// suits corners listed as left and right pairs, where 1 and 2 are the shared diagonal.
const uint16_t WALL_TRIANGLES[6] = {0, 1, 2, 0, 2, 3};
const uint16_t STRIP_TRIANGLES[6] = {0, 1, 2, 1, 2, 3};
constexpr float POINT_HALF_SIZE = 20.0f;

// Walls stand on the path, 100 up and down for kind 0, else 25 down (up
// is -z); flat paths are strips 20 wide for kind 0, else 10, and squares
// for standalone points.
void MakePaths(const std::vector<DebugPathPoint> &points, DebugData *data) {
  QuadList walls[2], flat[3];
  WalkPaths(
      points,
      [&](const DebugPathPoint &a, const DebugPathPoint &b) {
        // The kind of the segment's first point decides for the whole segment.
        bool kind0 = a.kind == 0;
        // h is taken off z and t is added to it, so a wall runs from z - 100 to z + 100 for kind 0
        // and from z - 25 to z for the others.
        float h = kind0 ? 100.0f : 25.0f, t = kind0 ? 100.0f : 0.0f;
        const float wall[4][3] = {
            {a.x, a.y, a.z - h}, {a.x, a.y, a.z + t}, {b.x, b.y, b.z + t}, {b.x, b.y, b.z - h}};
        walls[kind0 ? 0 : 1].Add(wall, WALL_TRIANGLES);
        float dx = b.x - a.x, dy = b.y - a.y, length = sqrtf(dx * dx + dy * dy);
        float half = kind0 ? 10.0f : 5.0f;
        // The offset is at right angles to the segment in the x-y plane. A step of (30, 40) is 50
        // long, so kind 0 gets (-8, 6) to one side and the opposite to the other. A segment
        // without horizontal length gets no offset, which avoids dividing by zero.
        float wx = length > 0.0f ? -dy / length * half : 0.0f;
        float wy = length > 0.0f ? dx / length * half : 0.0f;
        const float strip[4][3] = {{a.x - wx, a.y - wy, a.z},
                                   {a.x + wx, a.y + wy, a.z},
                                   {b.x - wx, b.y - wy, b.z},
                                   {b.x + wx, b.y + wy, b.z}};
        flat[kind0 ? 0 : 1].Add(strip, STRIP_TRIANGLES);
      },
      [&](const DebugPathPoint &a) {
        const float s = POINT_HALF_SIZE;
        const float square[4][3] = {
            {a.x - s, a.y - s, a.z}, {a.x + s, a.y - s, a.z}, {a.x + s, a.y + s, a.z},
            {a.x - s, a.y + s, a.z}};
        flat[2].Add(square, WALL_TRIANGLES);
      });
  for (int k = 0; k < 2; ++k)
    data->walls[k] = walls[k].Make();
  for (int k = 0; k < 3; ++k)
    data->flat[k] = flat[k].Make();
}

// Reads the collision file of the geometry once for what its displays
// still lack.
void PrepareCollision(ModelGeometry *geometry, DebugData *data, bool shapes, bool paths) {
  // Drops the requests that have been met before; if none is left, the file is not opened.
  shapes &= !data->shapesMade;
  paths &= !data->pathsMade;
  if (!shapes && !paths)
    return;
  data->shapesMade |= shapes;
  data->pathsMade |= paths;
  HFile file = ModelOpenCollisionData(geometry->m_name.c_str(), nullptr);
  if (!file)
    return;
  if (shapes) {
    TArray<uint8_t> flags;
    TArray<uint32_t> counts;
    TArray<ModelPlane> planes;
    ModelReadFilePlanes(file, &flags, &counts, &planes);
    // The planes of all shapes lie one after another, so first is the sum of the counts before s.
    // Counts 6 and 4 give planes 0 to 5 and 6 to 9. The step is in the loop header, so a shape
    // skipped by continue still moves first onwards.
    for (uint32_t s = 0, first = 0; s < counts.Count(); first += counts[s++]) {
      HGrGeoset hull = Hull(planes.Ptr() + first, counts[s]);
      if (!hull)
        continue;
      data->shapes.push_back(hull);
      // Added together with the hull, so that both lists keep the same index even when shapes are
      // skipped.
      data->shapeColors.push_back(MdlDebugShapeColor(flags[s]));
    }
  }
  if (paths) {
    TArray<ModelFileEntry16> entries;
    ModelReadFileInfo(file, nullptr, nullptr, &entries, nullptr);
    MakePaths(PathPoints(entries), data);
  }
  HandleClose(file);
}

// Numbers of built-in materials, passed to ModelBuiltinMaterial.
enum : uint32_t {
  MTL_RED = 0,
  MTL_GREEN = 1,
  MTL_WHITE = 2,
  MTL_CLEAR_RED = 5,
  MTL_CLEAR_GREEN = 6,
  MTL_CLEAR_BLUE = 7,
};

// Types 1 to 4 from the geometry's collision geosets and collision file.
HGrModel CollisionDisplay(CModel *model, uint32_t type) {
  ModelGeometry *geometry = model->m_geom;
  if (!geometry)
    return nullptr;
  DebugData &data = DataOf(geometry);
  bool shapes = type == MODEL_EFFECT_MODEL_COLLISION_SHAPES ||
                type == MODEL_EFFECT_MODEL_COLLISION_ALL;
  bool geosets = type == MODEL_EFFECT_MODEL_COLLISION_GEOSETS ||
                 type == MODEL_EFFECT_MODEL_COLLISION_ALL;
  // Walls and flat paths come from the same points and are made together, so every type except the
  // plain shapes asks for them.
  PrepareCollision(geometry, &data, shapes, type != MODEL_EFFECT_MODEL_COLLISION_SHAPES);
  std::vector<HHandle> parts;
  std::vector<HGrMaterial> materials;
  std::vector<uint32_t> colors;
  // The three lists grow in step, and a null geoset adds to none of them. The geosets belong to
  // the cache or to the geometry and the materials are built-ins, so nothing is closed after the
  // model is created.
  auto add = [&](HGrGeoset geoset, HGrMaterial material, uint32_t color) {
    if (!geoset)
      return;
    parts.push_back(geoset);
    materials.push_back(material);
    colors.push_back(color);
  };
  if (geosets) {
    const ModelGeometryDesc &d = geometry->desc;
    for (uint32_t i = 0; i < d.m_collisionCount && d.collision; ++i)
      add(d.collision[i], ModelBuiltinMaterial(MTL_CLEAR_BLUE), 0xFFFFFFFF);
    add(data.walls[0], ModelBuiltinMaterial(MTL_CLEAR_RED), 0xFFFFFFFF);
    add(data.walls[1], ModelBuiltinMaterial(MTL_CLEAR_GREEN), 0xFFFFFFFF);
  }
  if (shapes)
    for (size_t s = 0; s < data.shapes.size(); ++s)
      add(data.shapes[s], ModelBuiltinMaterial(OVERLAY_MATERIAL), data.shapeColors[s]);
  if (type == MODEL_EFFECT_MODEL_WALK_PATHS) {
    add(data.flat[0], ModelBuiltinMaterial(MTL_RED), 0xFFFFFFFF);
    add(data.flat[1], ModelBuiltinMaterial(MTL_GREEN), 0xFFFFFFFF);
    add(data.flat[2], ModelBuiltinMaterial(MTL_WHITE), 0xFFFFFFFF);
  }
  ASSERT_MSG(parts.size() == materials.size(), "geosets.Count()==materials.Count()");
  ASSERT_MSG(parts.size() == colors.size(), "geosets.Count()==colors.Count()");
  // No parts means nothing to show: the caller stores null and does not treat it as a failure.
  if (parts.empty())
    return nullptr;
  return GrModelCreate((uint32_t)parts.size(), parts.data(), materials.data(), nullptr,
                       colors.data());
}

//----------------------------------------------------------------------------
// Skeleton markers: the places of the skeleton's sound events, each a box
// and a cylinder of the event's range.

constexpr uint32_t MARKER_BOX_COLOR = 0xA80000FF;
constexpr uint32_t MARKER_BOX_FLAGS = 0x180;
constexpr uint32_t MARKER_RANGE_COLOR = 0x7F00FF00;
constexpr uint32_t MARKER_RANGE_FLAGS = 0x140;
constexpr float MARKER_DEFAULT_RANGE = 1080.0f;
constexpr float MARKER_HALF_SIZE = 5.0f;
constexpr float MARKER_HEIGHT = 50.0f;
constexpr uint32_t SOUND_EVENT_BYTES = 18;

HGrModel MarkerDisplay(const CModel *model) {
  if (!model->m_skel)
    return nullptr;
  const ModelSkeletonDesc &s = model->m_skel->desc;
  if (!s.soundEventCount || !s.soundEvents)
    return nullptr;
  // The sequence indices, then {u32 time, u32 sound path, f32 range,
  // 3 x i16 position} per event.
  const uint8_t *records = s.soundEvents + 4ull * s.soundEventCount;
  HGrMaterial box = GrBuildSolidMaterial(MARKER_BOX_COLOR, MARKER_BOX_FLAGS, 0);
  HGrMaterial range = GrBuildSolidMaterial(MARKER_RANGE_COLOR, MARKER_RANGE_FLAGS, 0);
  std::vector<HHandle> parts;
  std::vector<HGrMaterial> materials;
  for (uint32_t i = 0; i < s.soundEventCount; ++i) {
    // Skips the time and the sound path of the record, so r points at the range and the position
    // starts 4 bytes later. With 3 events the records begin at byte 12, and the range of event 1
    // is at 12 + 18 + 8 = 38.
    const uint8_t *r = records + (size_t)SOUND_EVENT_BYTES * i + 8;
    float radius = MdlGetF32(r);
    // The cast to a signed type matters: 0xFFFE has to become -2, not 65534.
    float x = (int16_t)ByteGetLe16(r + 4), y = (int16_t)ByteGetLe16(r + 6),
          z = (int16_t)ByteGetLe16(r + 8);
    const float lo[3] = {x - MARKER_HALF_SIZE, y - MARKER_HALF_SIZE, z - MARKER_HALF_SIZE};
    const float hi[3] = {x + MARKER_HALF_SIZE, y + MARKER_HALF_SIZE, z + MARKER_HALF_SIZE};
    // Up is -z, so the cylinder stands on the event's place and rises 50 units from it.
    const float centre[2] = {x, y}, extent[2] = {z, z - MARKER_HEIGHT};
    HGrGeoset cube = GrBuildBoxGeoset(lo, hi);
    // A range of exactly 0 stands for the default range.
    HGrGeoset cylinder = GrBuildRingGeoset(centre, radius == 0.0f ? MARKER_DEFAULT_RANGE : radius,
                                           extent, RING_SEGMENTS);
    for (auto [geoset, material] : {std::pair{cube, box}, std::pair{cylinder, range}}) {
      if (!geoset)
        continue;
      parts.push_back(geoset);
      materials.push_back(material);
    }
  }
  HGrModel built = parts.empty() ? nullptr
                                 : GrModelCreate((uint32_t)parts.size(), parts.data(),
                                                 materials.data(), nullptr, nullptr);
  // These geosets were created for this one model, unlike the cached ones of CollisionDisplay, so
  // the local references are closed once it is built.
  for (HHandle geoset : parts)
    HandleClose(geoset);
  HandleClose(box);
  HandleClose(range);
  return built;
}

}  // namespace

// The tests run in order of precedence, so flags 6 give blue, 0x600000FF. The pair 4 and 8 has its
// own colour only when no other bit is set: 12 gives 0x60CF6060, but 28 falls through to yellow.
// No flags give opaque black; anything else is translucent.
uint32_t MdlDebugShapeColor(uint32_t flags) {
  uint32_t alpha = flags ? 96u : 0xFFu;
  uint32_t rgb;
  if (flags & 0x1)
    rgb = 0x00FF00;
  else if (flags & 0x2)
    rgb = 0x0000FF;
  else if (flags == 12)
    rgb = 0xCF6060;
  else if (flags & 0x4)
    rgb = 0xFFFF00;
  else if (flags & 0x8)
    rgb = 0x00FFFF;
  else
    rgb = 0;
  return alpha << 24 | rgb;
}

// The previous effect model must have been closed and cleared first. Returns 0 for an unknown type
// without touching the model, and 1 for a known one even when there was nothing to build and the
// stored handle is null.
uint32_t ModelEffectModelBuild(CModel *model, uint32_t type) {
  ASSERT_MSG(!model->m_grEffectModel, "!m_grEffectModel");
  HGrModel built = nullptr;
  switch (type) {
    case MODEL_EFFECT_MODEL_CYLINDER_0:
    case MODEL_EFFECT_MODEL_CYLINDER_1:
      // The type's distance from the first cylinder type is the cylinder index, so the two types
      // must stay next to each other in value.
      built = BoundingCylinder(model, type - MODEL_EFFECT_MODEL_CYLINDER_0);
      ASSERT_MSG(built, "m_grEffectModel");
      break;
    case MODEL_EFFECT_MODEL_NORMALS:
    case MODEL_EFFECT_MODEL_BONE_GROUPS:
      built = PerGeoset(model, type == MODEL_EFFECT_MODEL_NORMALS);
      // Set only for the displays derived from the model's own graphics model; the functions that
      // replace an effect model clear it again.
      if (built)
        model->flags |= MODEL_FLAG_EFFECT_MODEL;
      break;
    case MODEL_EFFECT_MODEL_LIGHT:
      if (model->m_geom && model->m_geom->desc.lightCount)
        built = Ring(100.0f, -5000.0f, 5000.0f, LIGHT_COLOR, LIGHT_MATERIAL_FLAGS);
      break;
    case MODEL_EFFECT_MODEL_COLLISION_SHAPES:
    case MODEL_EFFECT_MODEL_COLLISION_GEOSETS:
    case MODEL_EFFECT_MODEL_COLLISION_ALL:
    case MODEL_EFFECT_MODEL_WALK_PATHS:
      built = CollisionDisplay(model, type);
      break;
    case MODEL_EFFECT_MODEL_SKELETON:
      built = MarkerDisplay(model);
      break;
    default:
      return 0;
  }
  model->m_grEffectModel = built;
  if (built) {
    model->flags |= MODEL_FLAG_CHANGED;
    // The id is that of the skeleton's file, or 0 for a model without one, with the marker bits on
    // top.
    uint32_t fileId =
        model->m_skel ? ExtractArchiveFileId(model->m_skel->m_name.c_str(), nullptr) : 0;
    GrModelSetDebugId(built, fileId | DEBUG_ID);
  }
  return 1;
}

// Builds the current type again from the model's present state. Type 0 means that no effect model
// is chosen, and then nothing happens.
void ModelEffectModelRebuild(CModel *model) {
  if (!model->effectModelType)
    return;
  HandleCloseSafe(model->m_grEffectModel);
  // The handle has to be null before the build, which asserts on it.
  model->m_grEffectModel = nullptr;
  model->flags &= ~MODEL_FLAG_EFFECT_MODEL;
  ModelEffectModelBuild(model, model->effectModelType);
}

void ModelEffectModelSet(CModel *model, uint32_t type) {
  // With type 0 there is no effect model to close, so the cleanup is needed only when a type was
  // set before.
  if (model->effectModelType) {
    HandleCloseSafe(model->m_grEffectModel);
    model->m_grEffectModel = nullptr;
    model->flags &= ~MODEL_FLAG_EFFECT_MODEL;
  }
  // The type is stored even if the build yields nothing, so ModelEffectModelRebuild can try it
  // again later.
  model->effectModelType = type;
  ModelEffectModelBuild(model, type);
}

void ModelSetEffectModel(HModel handle, uint32_t type) {
  ModelEffectModelSet(ModelFromHandle(handle), type);
}
