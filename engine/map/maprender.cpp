/*
 * Gathers the models of a frame from the parts of the current map, once for the water's reflection
 * and once for the main view. Both passes read the camera stored in the map, so it must be set
 * before they run. Each appends models group by group and gives every group its view while the
 * matching transform is loaded, the world first and then a sky view centred on the viewer. The
 * reflection uses the map's own list as scratch space and empties it again, while the main pass
 * adds to the caller's lists.
 */
#include "engine/map/maprender.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/prop.h"
#include "engine/map/map.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envmodules.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapwater.h"
#include "engine/map/props/props.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/mapvis.h"
#include "engine/map/shore/shore.h"
#include "engine/map/terrain/trnupdate.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"

namespace {

// Touches only the entries from first on, so models added earlier keep the view they were given.
void SetViews(const TArray<HGrModel> &models, uint32_t first) {
  if (models.Count() > first)
    GrModelsSetView(models.Count() - first, models.Ptr() + first);
}

// Water flags of the environment: what the reflection shows below level 3.
enum : uint32_t {
  WATER_REFLECT_EXTRA = 0x1,
  WATER_REFLECT_PROPS = 0x2,
  WATER_REFLECT_TERRAIN = 0x4,
};

// The shores draw the chunks whose level-4 ground bit is set.
const uint32_t *ShoreVisRows() {
  return MapGetVisData(MAP_VIS_GROUND, MAP_VIS_MIP_LEVELS - 1, nullptr);
}

[[maybe_unused]] const bool s_shoreRows = (ShoreSetVisDataProc(ShoreVisRows), true);

}  // namespace

void MapBuildRenderList(float time, uint32_t extraCount, const HGrModel *extra) {
  ASSERT_MSG(!extraCount || extra, "extra");
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  auto *env = static_cast<Env *>(map->environment);
  auto *water = static_cast<MapWater *>(map->water);
  // Leaves before the view is pushed, so the push and the pop at the end stay paired.
  if (!(map->renderParts & MAP_RENDER_WATER) || !env || !water || !EnvGetReflectionWanted(env))
    return;
  float w = MapWaterGetAltitude(water);
  uint32_t flags = EnvGetWaterFlags(env);
  // Level 1 reflects the terrain if its flag is set, level 2 adds the flagged extras and props
  // (zones go with the props), and level 3 takes them all whatever the flags. The sky is added at
  // every level, even 0.
  uint32_t level = MapGetPref(MAP_PREF_REFLECTIONS);

  // The stored camera mirrored in the water plane, upside down.
  GrTransformPush(GR_TRANSFORM_VIEW);
  // Mirroring a height z in the plane w gives 2 * w - z: with w at -100, an eye at -140 lands at
  // -60, as far below the water as it was above, since up is negative z.
  const float eye[3] = {map->eye[0], map->eye[1], 2 * w - map->eye[2]};
  const float target[3] = {map->target[0], map->target[1], 2 * w - map->target[2]};
  const float up[3] = {0, 0, -1};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
  float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // An eye that coincides with its target has length 0; the direction then stays zero instead of
  // being divided by it.
  for (float &d : dir)
    d = length > 0 ? d / length : 0;
  ModelViewSet(eye, dir);

  TArray<HGrModel> *list = &map->renderModels;
  // The list is shared through the map and must come in empty, because everything in it is given
  // the mirrored view and drawn into the reflection.
  ASSERT_MSG(!list->Count(), "!map->renderModels.Count()");
  if (level >= 2) {
    if (extraCount && ((flags & WATER_REFLECT_EXTRA) || level == 3))
      list->Append(extra, extraCount);
    if ((flags & WATER_REFLECT_PROPS) || level == 3) {
      if (auto *props = static_cast<Props *>(map->props))
        PropsRender(props, PROPS_PASS_REFLECTION, time, map->viewCount, list, nullptr);
      auto *zones = static_cast<Zones *>(map->zones);
      if (zones && (map->frameFlags & MAP_FRAME_VIEW_SET))
        ZnCollectRenderModels(zones, 1, time, EnvGetWindStrength(env), map->viewCount, list);
    }
  }
  if ((level >= 1 && (flags & WATER_REFLECT_TERRAIN)) || level == 3) {
    if (auto *terrain = static_cast<ITerrain::CTerrain *>(map->terrain))
      TrnCollectModels(terrain, 1, list);
  }
  // Must come before the view is reloaded for the sky, or the world's models would get the sky's
  // view.
  SetViews(*list, 0);

  // The sky round the mirrored viewer.
  uint32_t first = list->Count();
  // Taking the eye's x and y off both points keeps the direction and leaves only the height. An
  // eye at (500, 300) looking at (600, 300) becomes (0, 0) looking at (100, 0), so the sky moves
  // along with the viewer.
  const float skyEye[3] = {0, 0, 2 * w - map->eye[2]};
  const float skyTarget[3] = {map->target[0] - map->eye[0], map->target[1] - map->eye[1],
                              2 * w - map->target[2]};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, skyEye, skyTarget, up);
  EnvBuildRenderList(env, eye, list);
  SetViews(*list, first);

  MapWaterRenderReflection(water, list->Ptr(), list->Count());
  // Emptied only after the water has used the list, and in time for the assertion above on the
  // next call.
  list->Clear();
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void MapRender(float time, TArray<HGrModel> *models, TArray<HGrModel> *extra, uint32_t *clear,
               uint32_t *clearColor) {
  ASSERT_MSG(models, "models");
  ASSERT_MSG(!clear || clearColor, "!clear || clearColor");
  auto *map = static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
  ASSERT_MSG(map, "map");
  auto *env = static_cast<Env *>(map->environment);

  // The caller's lists may already hold models; the counts mark where this call's own begin.
  uint32_t first = models->Count();
  uint32_t firstExtra = extra ? extra->Count() : 0;
  if (auto *props = static_cast<Props *>(map->props))
    PropsRender(props, PROPS_PASS_MAIN, time, map->viewCount, models, extra);
  // The zones' visible lists exist once a view has been set.
  auto *zones = static_cast<Zones *>(map->zones);
  if (zones && (map->frameFlags & MAP_FRAME_VIEW_SET))
    ZnCollectRenderModels(zones, 0, time, env ? EnvGetWindStrength(env) : 0.0f, map->viewCount,
                          models);
  if ((map->renderParts & MAP_RENDER_OVERLAYS) && map->overlays)
    MapOverlayListCollect(map->overlays, map, time, models);
  if (auto *terrain = static_cast<ITerrain::CTerrain *>(map->terrain))
    TrnCollectModels(terrain, 0, models);
  if ((map->renderParts & MAP_RENDER_WATER) && map->shore)
    ShoreAddModels(static_cast<Shore *>(map->shore), models);
  if (auto *occluders = static_cast<Occluders *>(map->occluders)) {
    OccludersCollectDebug(occluders, models);
    // The planes near the eye cull the draws that follow.
    TArray<float> points(64);
    uint32_t count;
    OccludersGetNear(occluders, map->eye, &points, &count);
    // The floats are read as quads of four corners with three coordinates, so count is in quads: 3
    // of them take 36 floats. The call is made for a count of 0 too.
    GrTransformSetOccluders(count, reinterpret_cast<const float(*)[4][3]>(points.Ptr()));
  }
  SetViews(*models, first);
  if (extra)
    SetViews(*extra, firstExtra);

  // The sky pass.
  first = models->Count();
  GrTransformPush(GR_TRANSFORM_VIEW);
  const float eye[3] = {0, 0, map->eye[2]};
  const float target[3] = {map->target[0] - map->eye[0], map->target[1] - map->eye[1],
                           map->target[2]};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, map->up);
  if (env)
    EnvBuildRenderList(env, map->eye, models);
  // The water is added after the sky and shares its viewer-centred view, not the world's.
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
    // The colour is written only when clear is set to 1, so callers must test clear before they
    // read it.
    if (*clear) {
      // Stored blue, green, red.
      uint8_t haze[3] = {0, 0, 0};
      if (env)
        EnvGetHazeColor(env, haze);
      *clearColor = 0xFF000000u | (uint32_t)haze[2] << 16 | (uint32_t)haze[1] << 8 | haze[0];
    }
  }
}
