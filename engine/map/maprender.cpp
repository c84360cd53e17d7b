#include "engine/map/maprender.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/prop.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envmodules.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapwater.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnupdate.h"

namespace {

void SetViews(const TArray<HGrModel> &models, uint32_t first) {
  if (models.Count() > first)
    GrModelsSetView(models.Count() - first, models.Ptr() + first);
}

}  // namespace

void MapRender(float, TArray<HGrModel> *models, TArray<HGrModel> *, uint32_t *clear,
               uint32_t *clearColor) {
  ASSERT_MSG(models, "models");
  ASSERT_MSG(!clear || clearColor, "!clear || clearColor");
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  auto *env = static_cast<Env *>(map->environment);

  uint32_t first = models->Count();
  if (auto *terrain = static_cast<ITerrain::CTerrain *>(map->terrain))
    TrnCollectModels(terrain, 0, models);
  if (auto *occluders = static_cast<Occluders *>(map->occluders)) {
    OccludersCollectDebug(occluders, models);
    // The planes near the eye cull the draws that follow.
    TArray<float> points(64);
    uint32_t count;
    OccludersGetNear(occluders, map->eye, &points, &count);
    GrTransformSetOccluders(count, reinterpret_cast<const float(*)[4][3]>(points.Ptr()));
  }
  SetViews(*models, first);

  // The sky pass.
  first = models->Count();
  GrTransformPush(GR_TRANSFORM_VIEW);
  const float eye[3] = {0, 0, map->eye[2]};
  const float target[3] = {map->target[0] - map->eye[0], map->target[1] - map->eye[1],
                           map->target[2]};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, map->up);
  if (env)
    EnvBuildSkyRenderList(env, models);
  if ((map->renderParts & MAP_RENDER_WATER) && map->water)
    MapWaterBuildRenderList(static_cast<MapWater *>(map->water), models);
  SetViews(*models, first);
  if (env) {
    EnvSelectLightZone(env, 2);
    EnvSelectLightZone(env, 0);
  }
  GrTransformPop(GR_TRANSFORM_VIEW, 1);

  if (clear) {
    *clear = (map->renderParts & MAP_RENDER_WATER) ? 1 : 0;
    if (*clear) {
      // Stored blue, green, red.
      uint8_t haze[3] = {0, 0, 0};
      if (env)
        EnvGetHazeColor(env, haze);
      *clearColor = 0xFF000000u | (uint32_t)haze[2] << 16 | (uint32_t)haze[1] << 8 | haze[0];
    }
  }
}
