/*
 * Builds a disc mesh that fades towards its rim, masks computed from terrain heights and up to two
 * cloud models, then places and tints those models for a given eye. Masks are remade for a
 * terrain, models when the selection signature changes, and scroll and draw state on each call.
 * EnvCloudUpdate trims and reweights the owner's cloudList in place, and EnvCloudBuildRenderList
 * reads the same list, pairing entry i with models[i]. The update therefore has to run after the
 * list is filled and before the render list is built.
 */
#include "engine/map/environment/envcloud.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnmap.h"
#include "engine/map/terrain/trnquery.h"

namespace {

constexpr uint32_t CLOUD_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;  // 0x109
// EnvCloudBuildDisc also spells these out as 6 (the last ring), 23 (the last vertex of a ring) and
// 24, so a change here has to be carried there.
constexpr uint32_t CLOUD_RINGS = 7, CLOUD_RING_VERTICES = 24;
constexpr uint32_t CLOUD_RENDER_LAYER = 4;
constexpr float CLOUD_TWO_PI = 6.2831855f;
// The layer fades out as the eye comes this near to it.
constexpr float CLOUD_FADE_DISTANCE = 500.0f;

// An index outside the records, such as -1, selects the global settings.
const EnvSettings &CloudSettingsOf(const Env *env, int32_t index) {
  if (index < 0 || (uint32_t)index >= env->records.Count())
    return env->global.settings;
  return env->records[(uint32_t)index]->settings;
}

// Clears the handle after closing it, so that a slot can be tested for null and refilled later.
void CloudClose(HHandle *handle) {
  HandleCloseSafe(*handle);
  *handle = nullptr;
}

void CloudPutVertex(TArray<uint32_t> *out, float x, float y, uint32_t color, float u, float v) {
  const float p[3] = {x, y, 0};
  // The word order follows CLOUD_FVF: three for the position, one for the colour, two for the
  // texture coordinates. memcpy keeps the floats' bit patterns in the integer words.
  uint32_t w[6];
  memcpy(w, p, 12);
  w[3] = color;
  memcpy(&w[4], &u, 4);
  memcpy(&w[5], &v, 4);
  out->Append(w, 6);
}

void CloudBuildDiscGeoset(EnvCloud *cloud) {
  TArray<uint32_t> vertices(1024);
  TArray<uint16_t> indices(1024);
  EnvCloudBuildDisc(&vertices, &indices);
  cloud->disc = GrGeosetCreate(vertices.Count() / 6, CLOUD_FVF, vertices.Ptr(), indices.Count(), indices.Ptr(),
                               GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
  // The geoset took both blocks, also when it refused them.
  vertices.m_data = nullptr;
  // Both arrays are emptied by hand so that they no longer refer to blocks the geoset owns and
  // cannot release them at the end of the scope.
  indices.m_data = nullptr;
  vertices.m_alloc = vertices.m_count = indices.m_alloc = indices.m_count = 0;
}

HGrMaterial CloudMaterial(HGrTexture texture, HGrTexture alpha) {
  const uint32_t op = 7;
  if (alpha) {
    // Three stages: the cloud texture with transform 0, the mask with transform 1 and a last stage
    // without a texture. The transform numbers match the slots that EnvCloudBuildRenderList fills.
    const uint32_t count = 3;
    const HGrTexture tex[3] = {texture, alpha, nullptr};
    const uint32_t args[3] = {0x23, 3, 8}, colorOp[3] = {0xd, 0xd, 0x10}, alphaOp[3] = {0xd, 0xd, 0xd},
                   flags[3] = {0xe00, 0x980, 0};
    const int32_t arrays[3] = {0, 0, 0}, transforms[3] = {0, 1, -1};
    HGrMaterial m =
        GrMaterialCreatePasses(1, &op, &count, 3, tex, args, colorOp, alphaOp, flags, arrays, transforms, 0xc0, 8);
    if (m && GrDeviceValidateMaterial(nullptr, m))
      return m;
    // Reached when creation or validation failed. The null result makes CloudBuildModels try again
    // without the mask.
    HandleCloseSafe(m);
    return nullptr;
  }
  const uint32_t count = 2;
  const HGrTexture tex[2] = {texture, nullptr};
  const uint32_t args[2] = {0x23, 8}, colorOp[2] = {0xd, 0x10}, alphaOp[2] = {0xd, 0xd}, flags[2] = {0xe00, 0};
  const int32_t arrays[2] = {0, 0}, transforms[2] = {0, -1};
  HGrMaterial m =
      GrMaterialCreatePasses(1, &op, &count, 2, tex, args, colorOp, alphaOp, flags, arrays, transforms, 0xc0, 8);
  if (m && GrDeviceValidateMaterial(nullptr, m))
    return m;
  // No simpler material is left to try, so a null here leaves the layer without a model.
  HandleCloseSafe(m);
  return nullptr;
}

void CloudBuildModels(EnvCloud *cloud) {
  if (!cloud->disc)
    CloudBuildDiscGeoset(cloud);
  // The old handles are set aside and released after the loop. Each slot is emptied first, so
  // every early continue leaves a null model behind.
  HGrModel old[CLOUD_LAYERS] = {cloud->models[0], cloud->models[1]};
  const TArray<EnvListEntry> &list = cloud->owner->cloudList;
  for (uint32_t i = 0; i < CLOUD_LAYERS; ++i) {
    cloud->models[i] = nullptr;
    cloud->usesAlpha[i] = 0;
    if (i >= list.Count())
      continue;
    const EnvCloudPart &layer = CloudSettingsOf(cloud->owner, list[i].index).cloudLayer;
    if (!layer.texture)
      continue;
    HGrTexture texture = GrTextureLoad(layer.texture, 0);
    HGrMaterial material = nullptr;
    for (uint32_t s = 0; s < CLOUD_ALPHA_MASKS; ++s) {
      // Masks are found by altitude alone, so layers at one altitude share a mask. An unused slot
      // also holds altitude 0, hence the separate null test after a match.
      if (cloud->alphaAltitudes[s] != layer.altitude)
        continue;
      if (cloud->alphaMasks[s]) {
        material = CloudMaterial(texture, cloud->alphaMasks[s]);
        cloud->usesAlpha[i] = material ? 1 : 0;
      }
      break;
    }
    // Covers both a layer without a mask and a masked material that was refused. usesAlpha is 0 in
    // either case, so no second texture transform gets set.
    if (!material)
      material = CloudMaterial(texture, nullptr);
    if (material && cloud->disc) {
      HHandle geometry = cloud->disc;
      cloud->models[i] = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
      if (cloud->models[i])
        GrModelSetLayer(cloud->models[i], CLOUD_RENDER_LAYER);
    }
    if (!cloud->models[i])
      cloud->usesAlpha[i] = 0;
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
  }
  for (HGrModel m : old)
    HandleCloseSafe(m);
}

// Clouds are whole where the ground lies a thickness below the layer and
// fade to nothing as it rises to the layer.
uint8_t CloudMaskAlpha(float ground, float altitude, float fadeFraction) {
  // With altitude 3000 and fadeFraction 0.25, thickness and low are both 1500: ground at 1500
  // gives 255, at 2250 gives 127 and at 3000 gives 0.
  float thickness = 2 * fadeFraction * altitude;
  float low = altitude - thickness;
  if (ground <= low)
    return 255;
  // A zero fraction leaves no ramp: ground above the layer cuts the clouds fully, and the division
  // below is not reached.
  if (!(thickness > 0))
    return 0;
  float v = (ground - low) / thickness;
  float a = v <= 1 ? 1 - v : 0;
  return (uint8_t)(a * 255.0f);
}

void CloudAddAlphaMask(EnvCloud *cloud, const EnvSettings &settings, CTerrain *terrain) {
  const EnvCloudPart &layer = settings.cloudLayer;
  if (!(settings.partFlags & ENV_PART_CLOUD) || !layer.texture || layer.fadeFraction == 0)
    return;
  for (uint32_t s = 0; s < CLOUD_ALPHA_MASKS; ++s) {
    // Slots fill from the front, so the first empty one ends the search. Where altitudes are
    // equal, the fadeFraction of the layer that came first stands for all of them.
    if (cloud->alphaMasks[s]) {
      if (cloud->alphaAltitudes[s] == layer.altitude)
        return;
      continue;
    }
    cloud->alphaAltitudes[s] = layer.altitude;
    cloud->alphaMasks[s] = EnvCloudBuildAlphaMask(layer.altitude, layer, terrain);
    return;
  }
  // Reached only when all slots are taken by other altitudes. The layer is then drawn without a
  // mask.
  LogMsg(1, u"Maps can have a maximum of %d cloud alpha textures.", (int)CLOUD_ALPHA_MASKS);
}

}  // namespace

// Overwrites the whole struct without closing handles, so it is for a fresh cloud or one that went
// through EnvCloudDestruct.
void EnvCloudConstruct(EnvCloud *cloud, Env *owner) {
  *cloud = EnvCloud();
  cloud->owner = owner;
}

void EnvCloudDestruct(EnvCloud *cloud) {
  CloudClose(&cloud->disc);
  for (HGrTexture &t : cloud->alphaMasks)
    CloudClose(&t);
  for (HGrModel &m : cloud->models)
    CloudClose(&m);
}

void EnvCloudInvalidate(EnvCloud *cloud) { cloud->selection = -2; }

void EnvCloudUpdate(EnvCloud *cloud, float dt, const float windDirection[3]) {
  TArray<EnvListEntry> &list = cloud->owner->cloudList;
  if (list.Count() > 1)
    EnvSortByWeight(list.Ptr(), (int32_t)list.Count());
  // The list is sorted by now, so the tail can be dropped. The remaining weights are rescaled to a
  // sum of 1: 0.5 and 0.3 become 0.625 and 0.375.
  if (list.Count() > CLOUD_LAYERS) {
    list.SetCount(CLOUD_LAYERS);
    float total = list[0].weight + list[1].weight;
    list[0].weight /= total;
    list[1].weight /= total;
  }
  // Packs the indices in list order, because models are stored by position: 0 then 1 gives 1,
  // while 1 then 0 gives 256. Weights are left out, so a change of weight alone rebuilds nothing.
  int32_t signature = 0;
  for (uint32_t i = 0; i < list.Count(); ++i)
    signature = (int32_t)((uint32_t)signature << 8 | (uint32_t)list[i].index);
  if (signature != cloud->selection) {
    cloud->selection = signature;
    CloudBuildModels(cloud);
  }
  // Speeds blend by weight: 2 and 4 at 0.5 each give 3, and with dt 2 and a wind x of 1 scrollU
  // grows by 0.06.
  float speed = 0;
  for (uint32_t i = 0; i < list.Count(); ++i)
    speed += CloudSettingsOf(cloud->owner, list[i].index).cloudLayer.scrollSpeed * list[i].weight;
  cloud->scrollU += speed * dt * windDirection[0] * 0.01f;
  cloud->scrollV += speed * dt * windDirection[1] * 0.01f;
}

void EnvCloudBuildRenderList(EnvCloud *cloud, const float eye[3], TArray<HGrModel> *list) {
  const TArray<EnvListEntry> &entries = cloud->owner->cloudList;
  const float *rect = cloud->owner->mapRect;
  for (uint32_t i = 0; i < entries.Count() && i < CLOUD_LAYERS; ++i) {
    const EnvCloudPart &layer = CloudSettingsOf(cloud->owner, entries[i].index).cloudLayer;
    HGrModel model = cloud->models[i];
    if (!layer.texture || !model)
      continue;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    // The disc's world transform has no eye x or y, so the eye's position goes into the texture
    // offset instead and the pattern stays put over the ground. With scrollU 0.1, eye x 5614.4 and
    // tiling 2 the offset is (0.1 + 0.1) x 2 = 0.4.
    float u = cloud->scrollU + eye[0] / CLOUD_TEXTURE_SPAN, v = cloud->scrollV + eye[1] / CLOUD_TEXTURE_SPAN;
    const float scale[3] = {layer.tiling, layer.tiling, 0}, move[3] = {u * layer.tiling, v * layer.tiling, 0};
    GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, scale, move);
    GrModelSetTextureTransform(model, 0);
    if (cloud->usesAlpha[i]) {
      // The alpha texture covers the map rectangle once.
      float w = rect[2] - rect[0], h = rect[3] - rect[1];
      if (w > 0 && h > 0) {
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        // Disc coordinates times CLOUD_TEXTURE_SPAN are distances from the eye, and dividing by
        // the map's size turns them into fractions of the map. v runs against y: the low y edge
        // gets 1, the high one 0.
        const float s[3] = {CLOUD_TEXTURE_SPAN / w, -CLOUD_TEXTURE_SPAN / h, 0};
        const float t[3] = {(eye[0] - rect[0]) / w, 1 - (eye[1] - rect[1]) / h, 0};
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, s, t);
        GrModelSetTextureTransform(model, 1);
      }
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);

    // z points down, so -eye[2] is the eye's altitude. At 250 units from the layer d is 0.5, and
    // its square leaves a quarter of the opacity.
    float d = std::fabs(-eye[2] - layer.altitude) / CLOUD_FADE_DISTANCE;
    d = d < 1 ? d : 1;
    float a = d * d * layer.opacity * entries[i].weight * 255.0f;
    // Opacities come from the map file: keep the byte in range.
    uint32_t alpha = a >= 255.0f ? 255 : a > 0 ? (uint32_t)a : 0;
    // Ends the whole pass, not just this layer: entries after it are not added either. The texture
    // transform has already been popped at this point.
    if (!alpha)
      return;
    uint32_t color = 0x00ffffffu | alpha << 24;
    GrModelSetSubmodelColor(model, 0, &color);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    const float lift[3] = {0, 0, -layer.altitude};
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    list->Add(model);
  }
}

void EnvCloudRebuildAlphaMasks(EnvCloud *cloud, CTerrain *terrain) {
  for (uint32_t s = 0; s < CLOUD_ALPHA_MASKS; ++s) {
    cloud->alphaAltitudes[s] = 0;
    CloudClose(&cloud->alphaMasks[s]);
  }
  const Env *env = cloud->owner;
  // The global settings go first, so their altitude and fade take a slot ahead of any record.
  CloudAddAlphaMask(cloud, env->global.settings, terrain);
  for (uint32_t i = 0; i < env->records.Count(); ++i)
    CloudAddAlphaMask(cloud, env->records[i]->settings, terrain);
  // The current models were built with the old masks, so the next update has to make new ones.
  cloud->selection = -2;
}

void EnvCloudAlphaTexels(float altitude, float fadeFraction, CTerrain *terrain, uint32_t *width,
                         uint32_t *height, TArray<uint32_t> *texels) {
  uint32_t rect[4];
  TrnGetGridRect(rect, terrain);
  const uint32_t W = rect[2] - rect[0], H = rect[3] - rect[1];
  // 65 corners take w to 128, which is halved to 64. 3 corners take it to 4, halved to 2 and
  // raised to 4 again.
  uint32_t w = 1, h = 1;
  while (w < W)
    w <<= 1;
  while (h < H)
    h <<= 1;
  // Textures have sides of at least 4.
  w = w >> 1 < 4 ? 4 : w >> 1;
  h = h >> 1 < 4 ? 4 : h >> 1;
  TGridCursor<float> cursor = TrnGetHeightRect(terrain, rect[0], rect[1], rect[2], rect[3]);
  texels->SetCount(w * h);
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      // Integer scaling spreads the texels over the corners. As i stays below w, the result stays
      // below W and the cursor inside its rectangle.
      GridTileCursorSeek(&cursor, rect[0] + (i * W) / w, rect[1] + (j * H) / h);
      // Stored heights grow negative upwards, like z, while altitudes are positive.
      float ground = -*cursor.cell;
      (*texels)[j * w + i] = 0x00ffffffu | (uint32_t)CloudMaskAlpha(ground, altitude, fadeFraction) << 24;
    }
  *width = w;
  *height = h;
}

HGrTexture EnvCloudBuildAlphaMask(float altitude, const EnvCloudPart &layer, CTerrain *terrain) {
  if (!layer.texture)
    return nullptr;
  uint32_t w, h;
  TArray<uint32_t> texels(1024);
  EnvCloudAlphaTexels(altitude, layer.fadeFraction, terrain, &w, &h, &texels);
  const Coord2u dims{w, h};
  uint32_t levels = GrImageGetLevelCount(dims);
  void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
  // Only the first level is filled from the texels. The smaller ones are derived from it before
  // the whole chain is converted to DXT5.
  memcpy(argb[0], texels.Ptr(), (size_t)w * h * 4);
  GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, levels, 0.0f);
  void **dxt = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
  GrImageBlt(dxt, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
  HGrTexture texture = GrTextureCreate(dxt, GR_FORMAT_DXT5, dims, levels, 0);
  GrImageFree(argb);
  GrImageFree(dxt);
  return texture;
}

void EnvCloudBuildDisc(TArray<uint32_t> *vertices, TArray<uint16_t> *indices) {
  CloudPutVertex(vertices, 0, 0, 0xffffffffu, 0, 0);
  for (uint32_t j = 0; j < CLOUD_RINGS; ++j) {
    // f runs from 0 to 1, so ring 0 has radius 0 and lies on the centre, and ring 6 is the rim
    // with alpha 0. Ring 3 has f 0.5 and alpha 0.75 x 255, cut to 191.
    float f = (float)j / 6.0f;
    float radius = f * CLOUD_DISC_RADIUS;
    uint32_t alpha = (uint32_t)((1 - f * f) * 255.0f);
    uint32_t color = 0x00ffffffu | alpha << 24;
    for (uint32_t i = 0; i < CLOUD_RING_VERTICES; ++i) {
      // Dividing by 23 brings the last vertex full circle onto the first, so the bands below need
      // 23 quads and no wrap-around.
      float angle = CLOUD_TWO_PI * (float)i / 23.0f;
      float c = std::cos(angle), s = std::sin(angle);
      CloudPutVertex(vertices, radius * c, radius * s, color, f * 0.5f * c, f * 0.5f * s);
    }
  }
  // The fan joins the centre to ring 0. As that ring has no radius, these triangles have no area.
  for (uint16_t k = 0; k < 23; ++k) {
    const uint16_t t[3] = {0, (uint16_t)(k + 1), (uint16_t)(k + 2)};
    indices->Append(t, 3);
  }
  const uint16_t closing[3] = {0, 24, 1};
  indices->Append(closing, 3);
  for (uint32_t r = 0; r + 1 < CLOUD_RINGS; ++r)
    for (uint32_t i = 0; i < 23; ++i) {
      // a and b are neighbours on the inner ring, c and d the vertices outside them. For r 0 and i
      // 0 they are 1, 2, 25 and 26, which gives the triangles 1 26 2 and 1 25 26.
      uint16_t a = (uint16_t)(1 + 24 * r + i), b = (uint16_t)(1 + 24 * r + i + 1), c = (uint16_t)(a + 24),
               d = (uint16_t)(b + 24);
      const uint16_t t[6] = {a, d, b, a, c, d};
      indices->Append(t, 6);
    }
}
