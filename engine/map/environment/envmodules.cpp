#include "engine/map/environment/envmodules.h"

#include <cmath>
#include <cstring>

#include "engine/gr/grdev.h"
#include "engine/map/environment/envlight.h"
#include "engine/map/environment/envsky.h"

namespace {

constexpr float ENV_FAR_DISTANCE = 33941.0f;

struct EnvModules {
  EnvSky sky;
  EnvLighting lighting;
  bool lit;
};

EnvModules *Modules(Env *env) {
  if (!env->modules) {
    EnvModules *m = new EnvModules();
    EnvSkyConstruct(&m->sky);
    m->sky.m_env = env;
    m->sky.m_farDist = ENV_FAR_DISTANCE;
    EnvLightingConstruct(&m->lighting);
    env->modules = m;
  }
  return (EnvModules *)env->modules;
}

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
  Lit(env, m);
  // The sun angle comes from the global record only.
  EnvLightingUpdate(&m->lighting, viewDirection, current, env->current.sunAngle, next,
                    env->global.settings.sunAngle);
}

void LightSunDirection(const Env *env, float out[3]) {
  if (env->modules && ((EnvModules *)env->modules)->lit) {
    memcpy(out, EnvLightingGetDirection(&((EnvModules *)env->modules)->lighting), 12);
    return;
  }
  float a = env->global.settings.sunAngle;
  out[0] = std::cos(a);
  out[1] = 0;
  out[2] = std::sin(a);
}

void ModulesDestroy(Env *env) {
  EnvModules *m = (EnvModules *)env->modules;
  EnvSkyDestruct(&m->sky);
  EnvLightingDestruct(&m->lighting);
  delete m;
  env->modules = nullptr;
}

}  // namespace

void EnvModulesFillHooks(EnvHooks *hooks) {
  hooks->skyUpdate = SkyUpdate;
  hooks->skyRebuild = SkyRebuild;
  hooks->skyCacheTexture = SkyCacheTexture;
  hooks->lightUpdate = LightUpdate;
  hooks->lightSunDirection = LightSunDirection;
  hooks->modulesDestroy = ModulesDestroy;
}

void EnvBuildSkyRenderList(Env *env, TArray<HGrModel> *list) {
  if (!env->modules)
    return;
  EnvModules *m = (EnvModules *)env->modules;
  if (m->sky.created)
    EnvSkyBuildRenderList(&m->sky, &env->current.sky, list);
}

void EnvSelectLightZone(Env *env, uint32_t zone) {
  EnvModules *m = Modules(env);
  Lit(env, m);
  EnvLightingSelectZone(&m->lighting, zone);
}
