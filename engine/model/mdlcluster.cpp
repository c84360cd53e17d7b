// Cluster info for the map: the geoset, shared texture and flags of each
// of a list of simple prop models, which the map merges into shared
// vertex buffers.
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/model/mdldecomp_internal.h"
#include "engine/model/mdlload_internal.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model_internal.h"

namespace {

constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t CLUSTER_MATERIAL_FLAGS = 0x80;  // culling disabled
constexpr uint32_t CLUSTER_LAYER_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_LAYER_OP = 7;
constexpr uint32_t FVF_TEXCOORDS = 0x100 | 0x200;

// Key of one entry in the texture list. The same name means the same texture only when the first
// folderChars characters of base agree too, because a relative name is loaded with the model's
// path as its base.
struct ClusterTexture {
  std::u16string base;
  uint32_t folderChars;
  std::u16string name;
};

bool Drawable(const ModelGeometryDesc &d) {
  return d.cloudCount || d.geosetCount || d.streakCount || d.lightningCount || d.clothCount;
}

// One geoset, one material of the fixed shape.
bool Clusterable(const ModelGeometryDesc &d) {
  const ModelLayeredMaterials &m = d.m_layeredMtls;
  // The single material may come from either list, but the two counts must add up to one.
  if (d.geosetCount != 1 || m.mtlCount + d.m_binaryMtls.mtlCount != 1 || m.option != 0)
    return false;
  // The one material is then a binary one, with no layered entry to check.
  if (!m.mtlCount)
    return true;
  // Only the culling bit may be set: 0x80 passes, while 0x81 leaves 0x01 and is refused.
  if (m.mtls[0].materialFlags & ~CLUSTER_MATERIAL_FLAGS)
    return false;
  // Entry 0 of the stage arrays is read below, so there has to be one.
  if (!m.stages.count)
    return false;
  return !(m.stages.arrays[MODEL_STAGE_FLAGS][0] & ~CLUSTER_LAYER_FLAGS) &&
         m.stages.arrays[MODEL_STAGE_OP][0] == CLUSTER_LAYER_OP;
}

// Either way the caller gets a handle of its own to close: a duplicate of the model's geoset, or a
// new one made from the first index list.
HGrGeoset FullDetailGeoset(ModelGeometry *geometry) {
  if (!geometry->grGeosets.empty() && geometry->grGeosets[0])
    return HandleDuplicate(geometry->grGeosets[0]);
  const ModelGeosetInfo &g = geometry->desc.geosets[0];
  return GrGeosetCreateGrouped(g.vertexCount, g.grFvf, g.vertices, g.indexCount[0], g.indices[0],
                               g.groupCount, g.groups, g.yCount, g.groupTransforms, 0);
}

uint32_t FolderChars(const char16_t *path) {
  char16_t folder[NAME_CHARS];
  PathRemoveFileName(folder, path, NAME_CHARS);
  return StrLen(folder);
}

}  // namespace

// Works in two passes: the first loads and holds the models, the second fills the arrays, which
// all need room for fileNameCount entries. The caller closes the geosets and textures it receives.
void GetClusterInfo(uint32_t fileNameCount, const char16_t *const *fileNames, HGrGeoset *geosets,
                    uint32_t *textureCount, uint32_t *textureIndices, HGrTexture *textures,
                    uint32_t *clusterFlags) {
  ASSERT_MSG(fileNameCount, "fileNameCount");
  ASSERT_MSG(fileNames, "fileNames");
  ASSERT_MSG(geosets, "geosets");
  ASSERT_MSG(textureCount, "textureCount");
  ASSERT_MSG(textureIndices, "textureIndices");
  ASSERT_MSG(textures, "textures");
  ASSERT_MSG(clusterFlags, "clusterFlags");

  std::vector<ModelGeometry *> geometries(fileNameCount);
  for (uint32_t i = 0; i < fileNameCount; ++i) {
    if (!fileNames[i] || !fileNames[i][0])
      continue;
    // Opened only to see whether the file can be read; the load below goes by name.
    HFile file = ModelOpenModelFile(fileNames[i], FILE_OPEN_READ);
    if (!file)
      continue;
    HandleClose(file);
    ModelGeometry *geometry = nullptr;
    ModelLoadFile(fileNames[i], &geometry, nullptr, nullptr);
    if (!geometry)
      continue;
    // Keeps the description and its arrays alive through the second pass. Each reference is given
    // back once, either just below or in the last loop.
    ModelFileAddRef(geometry);
    // A model with nothing to draw leaves its entry null and is then handled like a missing file,
    // without a message here.
    if (!Drawable(geometry->desc)) {
      ModelFileRelease(geometry, true);
      continue;
    }
    geometries[i] = geometry;
  }

  std::vector<ClusterTexture> table;
  for (uint32_t i = 0; i < fileNameCount; ++i) {
    ModelGeometry *geometry = geometries[i];
    // Missing and refused files keep this 0 as well, so a 0 alone does not show that a model uses
    // texture 0.
    textureIndices[i] = 0;
    if (!geometry) {
      geosets[i] = nullptr;
      continue;
    }
    const ModelGeometryDesc &d = geometry->desc;
    if (!Clusterable(d)) {
      char16_t name[MDL_DISPLAY_NAME_CHARS];
      ModelDisplayName(fileNames[i], name, MDL_DISPLAY_NAME_CHARS);
      LogMsgA(2, "Model: GetClusterInfo failed on '%S' %s", name, "(undefined)");
      // Unlike a missing file, the caller's geoset and flags stay as it set them.
      continue;
    }
    if (d.m_layeredMtls.mtlCount &&
        !(d.m_layeredMtls.mtls[0].materialFlags & CLUSTER_MATERIAL_FLAGS)) {
      char16_t name[MDL_DISPLAY_NAME_CHARS];
      ModelDisplayName(fileNames[i], name, MDL_DISPLAY_NAME_CHARS);
      LogMsgA(1, "ClusterModel '%S' doesn't use GR_MATERIAL_DISABLE_CULLING", name);
    }
    // Clusterable has refused every count of geosets but one.
    geosets[i] = FullDetailGeoset(geometry);

    const char16_t *texName = d.textureNames.count ? d.textureNames.names[0] : nullptr;
    if (texName) {
      // An absolute texture name is compared by its own folder, a relative one by the folder of
      // the model file.
      const char16_t *base = PathIsRelative(texName) ? fileNames[i] : texName;
      uint32_t folder = FolderChars(base);
      uint32_t found = (uint32_t)table.size();
      // The folder lengths must agree before the prefix is compared, or a current folder "a" would
      // match a stored "ab".
      for (uint32_t t = 0; t < table.size(); ++t)
        if (!StrCmpI(table[t].name.c_str(), texName) && table[t].folderChars == folder &&
            !StrCmpI(table[t].base.c_str(), base, folder)) {
          found = t;
          break;
        }
      if (found == table.size()) {
        table.push_back({base, folder, texName});
        textures[found] =
            found < fileNameCount ? ModelLoadTexture(folder ? base : nullptr, texName, false, 2)
                                  : nullptr;
      }
      textureIndices[i] = found;
    } else {
      // Without a texture the file still takes an entry of its own.
      uint32_t found = (uint32_t)table.size();
      table.push_back({fileNames[i], 0, u""});
      textures[found] = nullptr;
      textureIndices[i] = found;
    }
    uint32_t flags = 0;
    if (d.m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000)
      flags |= 0x1;
    if (d.geosets[0].grFvf & FVF_TEXCOORDS)
      flags |= 0x2;
    clusterFlags[i] = flags;
  }

  *textureCount = (uint32_t)table.size();
  for (uint32_t t = (uint32_t)table.size(); t < fileNameCount; ++t)
    textures[t] = nullptr;
  for (ModelGeometry *geometry : geometries)
    if (geometry)
      ModelFileRelease(geometry, true);
}
