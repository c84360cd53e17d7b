/*
 * Connects an environment to its sky, lights, clouds and fireworks through a table of hooks. The
 * sky, lights and clouds live in one block behind the untyped env->modules pointer, made on first
 * need and freed by ModulesDestroy. The lights come later still, when an update or a zone
 * selection first asks for them. Fireworks shows are separate objects that the hooks' caller holds
 * as plain pointers. The render list functions only read what exists and never create the block.
 */
#include "engine/map/environment/envmodules.h"

#include <cmath>
#include <cstring>

#include "engine/gr/grdev.h"
#include "engine/map/environment/envcloud.h"
#include "engine/map/environment/envfirework.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envsky.h"

namespace {

constexpr float ENV_FAR_DISTANCE = 33941.0f;

struct EnvModules {
  EnvSky sky;
  EnvLighting lighting;
  // Set once the lights have been created; until then the handles in lighting are null.
  bool lit;
  EnvCloud cloud;
};

EnvModules *Modules(Env *env) {
  if (!env->modules) {
    // The parentheses matter: they zero the block first, so lit starts out false.
    EnvModules *m = new EnvModules();
    EnvSkyConstruct(&m->sky);
    m->sky.m_env = env;
    m->sky.m_farDist = ENV_FAR_DISTANCE;
    EnvLightingConstruct(&m->lighting);
    EnvCloudConstruct(&m->cloud, env);
    env->modules = m;
  }
  return (EnvModules *)env->modules;
}

// Creates the lights at most once per block, from the global record as it stands at that moment.
void Lit(Env *env, EnvModules *m) {
  if (m->lit)
    return;
  m->lit = true;
  EnvLightingCreate(&m->lighting, env->mapRect, &env->global.settings.light, env->global.settings.sunAngle);
}

void SkyUpdate(Env *env, float elapsed, const EnvSettings *settings) {
  // Without a device (a server-side or headless map) there is no sky.
  if (!GrDeviceExists())
    return;
  EnvModules *m = Modules(env);
  // The selection is rebuilt from the environment's sky list on each update, so weights from the
  // previous one don't add up.
  m->sky.m_selectArray.SetCount(0);
  for (uint32_t i = 0; i < env->skyList.Count(); ++i)
    EnvSkyAddWeight(&m->sky, env->skyList[i].index, env->skyList[i].weight);
  // The global record always applies, so the list is never empty after a
  // blend; stand in for it should a caller update before one.
  if (!m->sky.m_selectArray.Count())
    EnvSkyAddWeight(&m->sky, -1, 1);
  EnvSkyUpdate(&m->sky, elapsed, env, settings);
}

void SkyRebuild(Env *env) { EnvSkyInvalidate(&Modules(env)->sky); }

void SkyCacheTexture(Env *env, const char16_t *name) {
  EnvModules *m = Modules(env);
  // Before the sky exists its creation caches every environment's texture.
  if (m->sky.created)
    EnvSkyCacheTexture(&m->sky, name);
}

void LightUpdate(Env *env, const float viewDirection[3], const EnvLightPart *current,
                 const EnvLightPart *next) {
  EnvModules *m = Modules(env);
  // The lights must exist before the update, which sets values on their handles.
  Lit(env, m);
  // The sun angle comes from the global record only.
  EnvLightingUpdate(&m->lighting, viewDirection, current, env->current.sunAngle, next,
                    env->global.settings.sunAngle);
}

// Takes a const environment and so creates nothing. Once the lights exist it returns their stored
// direction, so a new global sun angle shows here only after the next LightUpdate.
void LightSunDirection(const Env *env, float out[3]) {
  if (env->modules && ((EnvModules *)env->modules)->lit) {
    memcpy(out, EnvLightingGetDirection(&((EnvModules *)env->modules)->lighting), 12);
    return;
  }
  // The same formula the lights use, so the answer doesn't jump when they are created.
  float a = env->global.settings.sunAngle;
  out[0] = std::cos(a);
  out[1] = 0;
  out[2] = std::sin(a);
}

void CloudUpdate(Env *env, float elapsed, const float windDirection[3]) {
  // The test comes before Modules, so a map without a device doesn't build the block just for this
  // call.
  if (GrDeviceExists())
    EnvCloudUpdate(&Modules(env)->cloud, elapsed, windDirection);
}

void CloudRebuild(Env *env) { EnvCloudInvalidate(&Modules(env)->cloud); }

void CloudAlphaMasks(Env *env, void *terrain) {
  if (GrDeviceExists())
    EnvCloudRebuildAlphaMasks(&Modules(env)->cloud, static_cast<ITerrain::CTerrain *>(terrain));
}

// Without a device (a headless map) there is no show to draw.
void *FireworksCreate(const char16_t *const textures[4], const char16_t *sound, uint32_t mode) {
  return GrDeviceExists() ? EnvFireworksCreate(textures, sound, mode) : nullptr;
}

void FireworksUpdate(void *show, float elapsed, const float focus[3], const float viewDirection[3]) {
  // Null is what FireworksCreate returns without a device, so it is accepted here and in
  // FireworksDestroy.
  if (show)
    EnvFireworksUpdate(static_cast<EnvFireworks *>(show), elapsed, focus, viewDirection);
}

void FireworksDestroy(void *show) {
  if (show)
    EnvFireworksDestroy(static_cast<EnvFireworks *>(show));
}

void ModulesDestroy(Env *env) {
  EnvModules *m = (EnvModules *)env->modules;
  EnvCloudDestruct(&m->cloud);
  EnvSkyDestruct(&m->sky);
  EnvLightingDestruct(&m->lighting);
  delete m;
  // Cleared so that the null checks elsewhere see no modules, and a later Modules call builds a
  // new block instead of using the freed one.
  env->modules = nullptr;
}

}  // namespace

// Sets the hooks to the functions above; they keep no state of their own and find it through the
// env or show pointer they are passed.
void EnvModulesFillHooks(EnvHooks *hooks) {
  hooks->skyUpdate = SkyUpdate;
  hooks->skyRebuild = SkyRebuild;
  hooks->skyCacheTexture = SkyCacheTexture;
  hooks->lightUpdate = LightUpdate;
  hooks->lightSunDirection = LightSunDirection;
  hooks->cloudUpdate = CloudUpdate;
  hooks->cloudRebuild = CloudRebuild;
  hooks->cloudAlphaMasks = CloudAlphaMasks;
  hooks->fireworksCreate = FireworksCreate;
  hooks->fireworksUpdate = FireworksUpdate;
  hooks->fireworksDestroy = FireworksDestroy;
  hooks->modulesDestroy = ModulesDestroy;
}

// Clouds go first, then the sky, then the fireworks, the last only while a show exists and is
// running.
void EnvBuildRenderList(Env *env, const float eye[3], TArray<HGrModel> *list) {
  if (env->modules)
    EnvCloudBuildRenderList(&((EnvModules *)env->modules)->cloud, eye, list);
  EnvBuildSkyRenderList(env, list);
  if (env->showRunning && env->show)
    EnvFireworksBuildRenderList(static_cast<EnvFireworks *>(env->show), list);
}

void EnvBuildSkyRenderList(Env *env, TArray<HGrModel> *list) {
  if (!env->modules)
    return;
  EnvModules *m = (EnvModules *)env->modules;
  // The block can exist before the sky does, for example when a light update made it, so created
  // is checked as well.
  if (m->sky.created)
    EnvSkyBuildRenderList(&m->sky, &env->current.sky, list);
}

void EnvSelectLightZone(Env *env, uint32_t zone) {
  EnvModules *m = Modules(env);
  // Zones 1 and 2 have handles only after the lights are created, so a draw that selects a zone
  // before the first light update still finds them.
  Lit(env, m);
  EnvLightingSelectZone(&m->lighting, zone);
}
