// Effects of a model instance: cloud emitters, cloths, lightning bolts,
// streaks, animated lights and the sounds the model plays.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"

namespace {

float F(const uint8_t *p) {
  uint32_t v = ByteGetLe32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// The rows of the model's position and axes, without its scale.
void PushUnscaledPlacement(const CModel *model) {
  float r0[4], r1[4], r2[4];
  ModelMatrixFromAxes(model->position, model->forward, model->up, 1.0f, r0, r1, r2);
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
}

// Moves the sounds of one list; false when none still plays.
bool MoveSounds(TArray<ModelSoundEntry> *sounds) {
  for (uint32_t i = 0; i < sounds->Count();) {
    ModelSoundEntry &entry = (*sounds)[i];
    float at[1][3] = {{entry.position[0], entry.position[1], entry.position[2]}};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, at);
    if (!SndSetPosition(entry.sound, at[0])) {
      HandleCloseSafe(entry.sound);
      for (uint32_t j = i; j + 1 < sounds->Count(); ++j)
        (*sounds)[j] = (*sounds)[j + 1];
      sounds->SetCount(sounds->Count() - 1);
      continue;
    }
    ++i;
  }
  return sounds->Count() != 0;
}

const ModelEffectProcs DEFAULT_EFFECT_PROCS = {GrCloudUpdate, GrClothSimulate};
ModelEffectProcs s_effectProcs = DEFAULT_EFFECT_PROCS;

}  // namespace

ModelEffectProcs ModelSetEffectProcs(const ModelEffectProcs &procs) {
  ModelEffectProcs old = s_effectProcs;
  s_effectProcs.cloudUpdate = procs.cloudUpdate ? procs.cloudUpdate : GrCloudUpdate;
  s_effectProcs.clothSimulate = procs.clothSimulate ? procs.clothSimulate : GrClothSimulate;
  return old;
}

bool ModelTickClouds(CModel *model, int32_t ticks) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->clouds || !d.cloudCount)
    return false;
  model->cloudTicks += (uint32_t)ticks;
  if (model->cloudTicks < MODEL_CLOUD_STEP_TICKS)
    return true;
  // The activity of each emitter, in cloud order; the emitters themselves
  // are kept sorted by action point.
  std::vector<uint32_t> first(d.cloudCount + 1);
  for (uint32_t c = 0; c < d.cloudCount; ++c)
    first[c + 1] = first[c] + ByteGetLe32(d.m_sClouds + 88 * c + 80);
  std::vector<uint32_t> active(std::max(first[d.cloudCount], 1u));
  const uint32_t points = model->m_skel->desc.actionPointCount;
  for (uint32_t e = 0; e < d.m_emitterCount; ++e) {
    uint32_t cloud = d.emitterCloud[e], point = d.emitters[80 * e + 16];
    uint32_t at = first[cloud] + d.emitterOrdinal[e];
    if (at < active.size())
      active[at] = model->clouds[cloud].enabled && point < points &&
                   model->m_actionPoints && model->m_actionPoints[point].visible;
  }
  float seconds = (float)model->cloudTicks * 0.00001f;
  uint32_t alive = 0;
  for (uint32_t c = 0; c < d.cloudCount; ++c)
    if (model->clouds[c].cloud)
      alive |= s_effectProcs.cloudUpdate(model->clouds[c].cloud, seconds, ModelGetWind(),
                             first[c + 1] - first[c], &active[first[c]]);
  model->cloudTicks = 0;
  return alive != 0;
}

void ModelSimulateCloths(CModel *model, int32_t ticks, bool allowDetailSwitch) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->m_iCloths)
    return;
  bool low = (model->detail & MODEL_DETAIL_LEVEL_MASK) > 1;
  bool switchDetail = allowDetailSwitch && low != !!(model->detail & MODEL_DETAIL_CLOTH_LOW);
  const float *wind = ModelGetWind();
  for (uint32_t i = 0; i < d.clothCount; ++i) {
    const uint8_t *h = d.cloths[i];
    if (switchDetail)
      GrClothSetLod(model->m_iCloths[i], low ? 1 : 0);
    // Rigidness and weight come from the file: a cloth whose values cannot
    // be simulated stays at rest rather than ending the process.
    uint32_t rigidness = h[8];
    float k = F(h + 13);
    if (rigidness < 1 || rigidness > 31 || !(k > 0.0f) || !std::isfinite(k))
      continue;
    float force[3] = {wind[0] / k, wind[1] / k, wind[2] / k + 980.0f * k};
    s_effectProcs.clothSimulate(model->m_iCloths[i], (float)ticks * 0.00001f, rigidness, model->m_grModel,
                    d.geosetCount + d.cloudCount + i, force, k);
  }
  if (switchDetail)
    model->detail = low ? model->detail | MODEL_DETAIL_CLOTH_LOW
                        : model->detail & ~MODEL_DETAIL_CLOTH_LOW;
}

void ModelUpdateLightnings(CModel *, int32_t) {}

void ModelUpdateStreaks(CModel *, int32_t) {}

void ModelAnimateLights(CModel *, uint32_t) {}

void ModelUpdateSounds(CModel *model) {
  model->flags &= ~MODEL_FLAG_SOUNDS;
  PushUnscaledPlacement(model);
  bool playing = MoveSounds(&model->oneShotSounds);
  playing = MoveSounds(&model->ambientSounds) || playing;
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  if (playing)
    model->flags |= MODEL_FLAG_SOUNDS;
}

float ModelEffectTime(CModel *model, bool stopSpawning) {
  if (stopSpawning)
    model->flags |= MODEL_FLAG_STOPPED;
  float longest = 0.0f;
  const ModelGeometryDesc &d = model->m_geom->desc;
  // A cloud tells its remaining time once its emitters are gone.
  for (uint32_t c = 0; model->clouds && c < d.cloudCount; ++c)
    if (model->clouds[c].cloud && (model->flags & MODEL_FLAG_STOPPED))
      longest = std::max(longest, GrCloudStopEmitters(model->clouds[c].cloud));
  for (uint32_t a = 0; model->m_actionPoints && a < model->m_skel->desc.actionPointCount; ++a) {
    TArray<CModel *> *children = model->m_actionPoints[a].children;
    for (uint32_t c = 0; children && c < children->Count(); ++c)
      longest = std::max(longest, ModelEffectTime((*children)[c], stopSpawning));
  }
  return longest;
}
