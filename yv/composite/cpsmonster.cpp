/*
 * Builds the models of monsters from a class record and an agent's packed flags. The record names
 * the model file, an optional skin texture and whether the agent's composite ids supply geometry;
 * the flags carry a colour shift and a size. Skins are cached by class once loaded or tinted, so
 * later models of the class skip both steps. Either entry point creates its model through one
 * helper, which prefers a bare skeleton with separate geometry and falls back to the complete
 * model file.
 */
#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "yv/composite/cpscache.h"
#include "yv/composite/cpsplayer.h"
#include "yv/composite/data/cpsdata.h"

namespace {

enum : uint32_t {
  MONSTER_CREATE_NO_SOUNDS = 4,
  MONSTER_RENDER_LAYER = 1,
  MONSTER_GEOMETRIES = 8,
  MODEL_TEX_BLITID_SKIN = 0,
};

const char16_t DEFAULT_MODEL[] = u"composite_default";

HModel FromSkeleton(uint32_t modelFileId, uint32_t count, const uint32_t *geometry,
                    const float position[3], uint32_t createFlags, const HGrTexture *textures,
                    bool *fromSkeleton) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(modelFileId, path);
  *fromSkeleton = false;
  // Without geometry a bare skeleton would show nothing, so the skeleton is tried only with a
  // count. If it cannot be made, the geometry list is dropped and the model file is used whole.
  if (count) {
    HModel model = ModelCreateFromSkeleton(path, position, createFlags, textures);
    if (model) {
      ModelSetGeometryFileIds(model, count, geometry, nullptr);
      *fromSkeleton = true;
      return model;
    }
  }
  return ModelCreate(path, position, createFlags, textures);
}

}  // namespace

uint32_t CompositeCharacterGeometry(uint32_t agentId, uint32_t ids[MONSTER_GEOMETRIES]) {
  uint32_t count = CompositeGetServices().charEnumCompositeData(agentId, ids, MONSTER_GEOMETRIES);
  // The service may report more ids than it was given room for; only the first MONSTER_GEOMETRIES
  // entries of ids exist.
  if (count > MONSTER_GEOMETRIES) {
    LogMsgA(2,
            "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the "
            "model geometry was truncated.",
            MONSTER_GEOMETRIES - 1);
    count = MONSTER_GEOMETRIES;
  }
  return count;
}

HModel CompositeMonsterModel(uint32_t agentId, uint32_t classValue, const float position[3],
                             float *scale, bool *fromSkeleton) {
  *fromSkeleton = false;
  const CompositeServices &services = CompositeGetServices();
  CompositeMonsterClass record = {};
  if (!services.monsterClass(classValue, &record)) {
    // An unknown class from the server: a stand-in model.
    LogMsgA(2, "Composite: unknown monster class %u", classValue);
    if (scale)
      *scale = 1.0f;
    return ModelCreateDefault(DEFAULT_MODEL, position);
  }
  uint32_t flags = services.charAgentFlags(agentId);
  HGrTexture skin = CompositeMonsterSkinGet(classValue);
  bool cached = skin != nullptr;
  // Loaded as modifiable because the tint below is written into the texture itself.
  if (!cached && record.textureFileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(record.textureFileId, path);
    skin = GrTextureLoad(path, GR_TEXTURE_ENABLE_MODIFICATION);
  }
  uint32_t createFlags =
      (record.flags & MONSTER_CLASS_OUTPOST_SOUNDS) && services.mapIsOutpost() ? (uint32_t)MONSTER_CREATE_NO_SOUNDS : 0u;
  uint32_t ids[MONSTER_GEOMETRIES] = {}, geometry[MONSTER_GEOMETRIES] = {};
  uint32_t count = 0;
  // Ids without an item or a first file are skipped and the rest packed: three ids with the second
  // unknown give a count of 2. A count of 0 leads to the plain model.
  if (record.flags & MONSTER_CLASS_COMPOSITE) {
    uint32_t n = CompositeCharacterGeometry(agentId, ids);
    for (uint32_t i = 0; i < n; ++i)
      if (const CompositeItem *item = CompositeFindItem(ids[i]))
        if (item->file[0])
          geometry[count++] = item->file[0];
  }
  HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
  textures[MODEL_TEX_BLITID_SKIN] = skin;
  HModel model = FromSkeleton(record.modelFileId, count, geometry, position, createFlags,
                              skin ? textures : nullptr, fromSkeleton);
  ASSERT_MSG(model, "model");
  ModelSetRenderLayer(model, MONSTER_RENDER_LAYER);

  // Example: flags 0x780AF610 give hue 16, first -10, second 10 and size 120, so the adjustment
  // gets 16 * 0.0628 = 1.0048, 0.9 and 1.1, and the scale is 1.2.
  uint8_t hue = (uint8_t)flags;
  int8_t first = (int8_t)(flags >> 8), second = (int8_t)(flags >> 16);
  bool shift = hue || first || second;
  // A cached skin already has its tint; adjusting it again would shift the colour twice.
  if (!cached && (shift || record.textureFileId)) {
    HGrTexture texture = nullptr;
    ModelGetTexture(model, MODEL_TEX_BLITID_SKIN, &texture, nullptr);
    if (texture) {
      if (shift)
        GrTextureAdjustColor(texture, 0.0f, 1.0f, (float)(int8_t)hue * 0.0628f,
                             1.0f + (float)first / 100.0f, 1.0f + (float)second / 100.0f);
      CompositeMonsterSkinPut(classValue, texture);
      // Releases the reference from ModelGetTexture; the one held in skin is released separately
      // below.
      HandleClose(texture);
    } else if (shift) {
      LogMsgA(2,
              "Monster class %u specifies a hue shift but model does not use "
              "MODEL_TEX_BLITID_SKIN.  FileId=%x.",
              classValue, record.modelFileId);
    }
  }
  HandleCloseSafe(skin);
  // The size comes from the server; a size of 0 would make the model
  // vanish (and the model refuses it), so it counts as unscaled.
  uint32_t size = flags >> 24;
  float v = size ? (float)size / 100.0f : 1.0f;
  if (size && size != 100)
    ModelSetScale(model, v);
  if (scale)
    *scale = v;
  return model;
}

HModel CompositeMonsterModelFromFiles(uint32_t modelFileId, uint32_t geometryFileId,
                                      const float position[3], bool *fromSkeleton) {
  // A geometry id of 0 passes a count of 0, which selects the plain model file.
  HModel model = FromSkeleton(modelFileId, geometryFileId ? 1 : 0, &geometryFileId, position, 0,
                              nullptr, fromSkeleton);
  ModelSetRenderLayer(model, MONSTER_RENDER_LAYER);
  return model;
}
