#include "engine/map/map.h"

#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapmodels.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapvisdata.h"
#include "engine/map/mapwater.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/trntex.h"
#include "engine/map/terrain/trnupdate.h"
#include "engine/map/zones/zones.h"
#include "engine/sound/sound.h"

namespace {

constexpr uint32_t UNLOAD_FADE_MS = 500;
// The listener never stands farther than this from what the camera looks at.
constexpr float LISTENER_MAX_DIST = 360.0f;
// Until the map has an environment it has no water: a level this far below
// every ground is never reached by the visibility rays.
constexpr float MAP_NO_WATER_ALTITUDE = 1.0e6f;

struct MapPrefs {
  uint32_t visDebug = 0;
  uint32_t reflections = 2;
  uint32_t texQuality = 2;
  uint32_t highDetail = 0;
};
MapPrefs s_prefs;

MapData *Current() {
  return static_cast<MapData *>(PropContextGetSlot(PROP_SLOT_MAP));
}

// What the path code asks of the map it serves.
const PathMapProcs PATH_MAP_PROCS = {MapGetId, MapGetRect};

// The ground under the path debug walls (map 0), the reference taken as the
// footprint's radius.
float PathAltitude(float x, float y, float reference) {
  const PathPos point = {x, y, 0, nullptr};
  return MapGetAltitude(point, reference);
}

MapData *Required() {
  MapData *map = Current();
  ASSERT_MSG(map, "map");
  return map;
}

bool SameVector(const float a[3], const float b[3]) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void CopyVector(float dst[3], const float src[3]) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
}

}  // namespace

bool MapLoad(const char16_t *fileName, uint32_t reserved, MapLoadProgressProc callback,
             void *user) {
  ASSERT_MSG(fileName, "filename");
  if (!fileName)
    return false;
  MapVisResetCache();
  MsProgress progress;
  MsProgressInit(&progress, callback, user);
  MapData *map = MapLoadFile(fileName, MAP_TYPE_CLIENT, reserved, nullptr, &progress);
  if (!map) {
    if (!MapIsPlayback())
      LogMsg(2, u"Creating default map");
    progress.value = progress.m_tasks.Top()->start;
    progress.cursor = progress.value;
    if (progress.callback)
      progress.callback(progress.user, progress.value);
    float dims[2] = {MAP_DEFAULT_DIMS, MAP_DEFAULT_DIMS};
    map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
    ASSERT_MSG(map, "map");
  }
  // The old map goes only once the new one exists. Its destruction leaves
  // the models' material variant off: select the new map's again.
  if (MapData *old = Current()) {
    MapDataDestroy(old);
    MapModelsSetMaterialVariant(MapParamsVersion(&map->params) >= 3);
  }
  PropContextSetSlot(PROP_SLOT_MAP, map);
  PathSetMapProcs(&PATH_MAP_PROCS);
  PathSetAltitudeProc(PathAltitude);
  if (map->visData)
    MapVisSetHeightOffset(map->visData->heightOffset);
  return true;
}

void MapUnload() {
  SndStopAll(UNLOAD_FADE_MS);
  if (MapData *map = Current()) {
    MapDataDestroy(map);
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
  }
}

bool MapIsCreated() {
  return Current() != nullptr;
}

void MapSetId(int32_t id) {
  Required()->id = id;
}

int32_t MapGetId() {
  return Required()->id;
}

void MapSetView(float elapsed, const float eye[3], const float target[3], const float up[3],
                float outDir[3]) {
  MapData *map = Required();
  ASSERT(eye && target && up && outDir);
  ++map->viewCount;
  if (auto *sound = static_cast<MapSound *>(map->sound))
    MapSoundUpdate(sound, target[0], target[1]);

  float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  float dist = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // An eye on the target has no direction: the listener stays at the eye.
  for (int i = 0; i < 3; ++i)
    outDir[i] = dist > 0.0f ? dir[i] / dist : 0.0f;

  // The environment blends its settings round the point looked at and
  // moves the water, whose surface the visibility grid tests.
  float waterAltitude = MAP_NO_WATER_ALTITUDE;
  if (map->environment) {
    EnvUpdate(static_cast<Env *>(map->environment), map->water, elapsed, target, outDir);
    if (map->water)
      waterAltitude = MapWaterGetAltitude(static_cast<MapWater *>(map->water));
  }
  if (auto *shore = static_cast<Shore *>(map->shore))
    ShoreUpdate(shore, elapsed, waterAltitude, eye);
  bool visChanged = false, waterVisible = false;
  MapVisUpdate(map, eye[0], eye[1], eye[2], waterAltitude, &visChanged, &waterVisible);
  if (waterVisible)
    map->renderParts |= MAP_RENDER_WATER;
  else
    map->renderParts &= ~MAP_RENDER_WATER;

  // Nothing is culled until a view has been set once.
  if (!(map->frameFlags & MAP_FRAME_VIEW_SET))
    MapVisFillAll();
  if (!(map->frameFlags & MAP_FRAME_PRESENTED)) {
    if (GrDeviceExists())
      GrDeviceEndFrame(nullptr);
    map->frameFlags |= MAP_FRAME_PRESENTED;
  }

  // The terrain's materials take the environment's sun and ambient light.
  if (map->environment && map->terrain && GrDeviceExists()) {
    const Env *env = static_cast<Env *>(map->environment);
    EnvLightPart light;
    float sunAngle, sunDir[3];
    EnvGetLight(env, &light, &sunAngle);
    EnvGetLightDirection(env, sunDir);
    TrnSetLighting(light.sunColor, light.sunIntensity, light.ambientColor, light.ambientIntensity,
                   sunDir);
  }
  if (map->environment && map->shore) {
    EnvLightPart light;
    float sunAngle, sunDir[3];
    EnvGetLight(static_cast<Env *>(map->environment), &light, &sunAngle);
    EnvGetLightDirection(static_cast<Env *>(map->environment), sunDir);
    ShoreSetLighting(static_cast<Shore *>(map->shore), sunDir, light.sunColor, light.sunIntensity,
                     light.ambientColor, light.ambientIntensity);
  }

  // In the frame the visibility changed the terrain only takes the camera:
  // the rays have had this frame's time.
  if (auto *terrain = static_cast<ITerrain::CTerrain *>(map->terrain))
    TrnSetView(terrain, eye, target,
               (map->frameFlags & MAP_FRAME_VIEW_SET) && visChanged ? 0 : 1);
  // A haze that never ends (the default environment's) limits nothing: the
  // props keep their own view distance rather than vanishing.
  if (auto *props = static_cast<Props *>(map->props)) {
    float farDistance = 0.0f;
    if (map->environment)
      farDistance = EnvGetViewDistance(static_cast<Env *>(map->environment));
    PropsSetView(props, eye, target, farDistance > 0.0f ? farDistance : INFINITY);
  }
  if (auto *zones = static_cast<Zones *>(map->zones))
    ZnSetView(zones, eye, target);

  float listener[3];
  if (map->cinematic) {
    CopyVector(listener, eye);
  } else {
    for (int i = 0; i < 3; ++i) {
      float offset = dist > LISTENER_MAX_DIST ? outDir[i] * LISTENER_MAX_DIST : dir[i];
      listener[i] = target[i] - offset;
    }
  }
  SndSetListener(listener, outDir);
  SndUpdate();

  if (!SameVector(eye, map->eye) || !SameVector(target, map->target) ||
      !SameVector(up, map->up)) {
    // The overlays lie on the terrain's triangles, which follow the camera.
    if (map->overlays)
      MapOverlayListMarkDirty(map->overlays);
    CopyVector(map->eye, eye);
    CopyVector(map->target, target);
    CopyVector(map->up, up);
  }
  map->frameFlags |= MAP_FRAME_VIEW_SET;
}

void MapBeginCinematic() {
  MapData *map = Required();
  map->cinematic = 1;
  // A scripted camera frames what it means to show: nothing fades away.
  if (map->props)
    PropsSetFadeEnabled(static_cast<Props *>(map->props), 0);
  if (map->zones)
    ZnSetOcclusionFade(static_cast<Zones *>(map->zones), 0);
  // The ambient layer plays on; the dominant source's own sound stops.
  if (map->sound)
    MapSoundSetLayers(static_cast<MapSound *>(map->sound), false, true);
}

void MapEndCinematic() {
  if (MapData *map = Current()) {
    map->cinematic = 0;
    if (map->props)
      PropsSetFadeEnabled(static_cast<Props *>(map->props), 1);
    if (map->zones)
      ZnSetOcclusionFade(static_cast<Zones *>(map->zones), 1);
    if (map->sound)
      MapSoundSetLayers(static_cast<MapSound *>(map->sound), true, true);
  }
}

void MapStartFireworks(const char16_t *texture1, const char16_t *texture2, const char16_t *texture3,
                       const char16_t *texture4, const char16_t *skyTexture, const char16_t *sound,
                       uint32_t mode) {
  MapData *map = Current();
  if (map && map->environment)
    EnvFireworksBegin(static_cast<Env *>(map->environment), texture1, texture2, texture3, texture4, skyTexture,
                      sound, mode);
}

void MapStopFireworks() {
  MapData *map = Current();
  if (map && map->environment)
    EnvFireworksEnd(static_cast<Env *>(map->environment));
}

void MapFadeEnvironment(uint32_t targetTag, uint32_t sourceTag, float seconds) {
  MapData *map = Current();
  if (map && map->environment)
    EnvFade(static_cast<Env *>(map->environment), targetTag, sourceTag, seconds);
}

uint32_t MapGetPref(uint32_t index) {
  switch (index) {
    case MAP_PREF_VIS_DEBUG: return s_prefs.visDebug;
    case MAP_PREF_REFLECTIONS: return s_prefs.reflections;
    case MAP_PREF_TEX_QUALITY: return s_prefs.texQuality;
    DEFAULT_FATAL(pref);
  }
}

void MapSetPref(uint32_t index, uint32_t value) {
  switch (index) {
    case MAP_PREF_VIS_DEBUG:
      s_prefs.visDebug = value;
      break;
    case MAP_PREF_REFLECTIONS:
      s_prefs.reflections = value;
      ASSERT_MSG(value < MAP_PREF_REFLECTIONS_TERM, "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
      break;
    case MAP_PREF_TEX_QUALITY:
      s_prefs.texQuality = value;
      ASSERT_MSG(value < MAP_PREF_TEX_QUALITY_TERM, "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
      break;
    case MAP_PREF_HIGH_DETAIL: {
      // Only the truth value counts: the model switches nest.
      uint32_t on = value != 0;
      if (on == s_prefs.highDetail)
        break;
      s_prefs.highDetail = on;
      // The extended view: maps loaded from now on see zones twice as far.
      ZnSetDistanceFactor(on ? 2 : 1);
      MapModelsForceFullDetail(on);
      MapModelsDisableImpostors(on);
      break;
    }
    default:
      break;
  }
}

void MapGetRect(float rect[4]) {
  const MapParams &params = Required()->params;
  rect[0] = params.x0;
  rect[1] = params.y0;
  rect[2] = params.x1;
  rect[3] = params.y1;
}

uint32_t MapGetStartPointCount(uint32_t type) {
  return MapMissionGetStartCount(&Required()->mission, type);
}

const MapStartPoint *MapGetStartPoint(uint32_t type, uint32_t index) {
  return MapMissionGetStart(&Required()->mission, type, index);
}

void MapGetMissionCamera(float eye[3], float target[3]) {
  MapMissionGetCamera(&Required()->mission, eye, target);
}
