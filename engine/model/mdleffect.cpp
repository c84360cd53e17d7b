// Effects of a model instance: action points and what hangs on them, cloud
// emitters, cloths, lightning bolts and the upkeep of the sounds the model
// plays.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel_internal.h"
#include "engine/gr/grstreak.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdltick_internal.h"
#include "engine/sound/sound.h"

namespace {

// Reads a little-endian float at any byte offset. Going through the integer and memcpy matters
// because file records are packed: the cloth header, for one, keeps a float at offset 13, where a
// direct float load would be misaligned.
float F(const uint8_t *p) {
  uint32_t v = ByteGetLe32(p);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// The rows of the model's position and axes, without its scale.
void PushUnscaledPlacement(const CModel *model) {
  // Loading identity first makes the result independent of the matrix the caller had. The matrix
  // stays pushed on return, so the caller owes one pop.
  float r0[4], r1[4], r2[4];
  ModelMatrixFromAxes(model->position, model->forward, model->up, 1.0f, r0, r1, r2);
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
}

// Moves the sounds of one list; false when none still plays.
bool MoveSounds(TArray<ModelSoundEntry> *sounds) {
  // The index advances only past an entry that is kept. After a removal the next entry has moved
  // into slot i and must be looked at before going on.
  for (uint32_t i = 0; i < sounds->Count();) {
    ModelSoundEntry &entry = (*sounds)[i];
    // The transform works on a copy, so entry.position stays in model space and can be placed
    // afresh on the next call.
    float at[1][3] = {{entry.position[0], entry.position[1], entry.position[2]}};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, at);
    if (!SndSetPosition(entry.sound, at[0])) {
      HandleCloseSafe(entry.sound);
      // Closing the gap by shifting keeps the remaining sounds in order. The handle has to be
      // closed before this, since the shift overwrites the entry that holds it.
      for (uint32_t j = i; j + 1 < sounds->Count(); ++j)
        (*sounds)[j] = (*sounds)[j + 1];
      sounds->SetCount(sounds->Count() - 1);
      continue;
    }
    ++i;
  }
  return sounds->Count() != 0;
}

void Point(const uint8_t *p, float out[3]) {
  out[0] = F(p);
  out[1] = F(p + 4);
  out[2] = F(p + 8);
}

// The world position of action point `index`, the origin for one the
// skeleton does not have.
void PointPosition(const CModel *model, uint32_t index, float out[3]) {
  // The pointer test also guards the skeleton: m_skel is read only when the model has action
  // points.
  if (model->m_actionPoints && index < model->m_skel->desc.actionPointCount)
    memcpy(out, model->m_actionPoints[index].position, 3 * sizeof(float));
  else
    out[0] = out[1] = out[2] = 0.0f;
}

// A point outside the skeleton's range counts as hidden, so a bad index in a file record simply
// leaves its mask bit clear.
bool PointVisible(const CModel *model, uint32_t index) {
  return model->m_actionPoints && index < model->m_skel->desc.actionPointCount &&
         model->m_actionPoints[index].visible;
}

// One of the linked children on the current matrix translated by p.
void PlaceChildAt(CModel *child, const float p[3]) {
  // Without the full placement flag, the child's render model takes the bone matrix moved by p,
  // while child->position keeps p itself, in the bone's space. With the flag, position and axes
  // are all written in world space.
  if (!(child->flags & MODEL_FLAG_FULL_PLACEMENT)) {
    if (child->m_grModel) {
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformTranslate(GR_TRANSFORM_WORLD, p);
      GrModelSetTransform(child->m_grModel, 0);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    memcpy(child->position, p, sizeof(child->position));
    return;
  }
  float at[1][3] = {{p[0], p[1], p[2]}};
  // The child's rest axes, forward along +y and up along -z, are turned by the bone as vectors, so
  // its translation does not affect them.
  float axes[2][3] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
  GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, at);
  GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, axes);
  memcpy(child->position, at[0], sizeof(child->position));
  memcpy(child->forward, axes[0], sizeof(child->forward));
  memcpy(child->up, axes[1], sizeof(child->up));
  child->flags |= MODEL_FLAGS_AT_CREATION;
  if (child->impostor)
    ModelGetUnitProcs().impostorMove(child->impostor, child->position, child->forward, child->up);
}

// The initialiser is positional, so its order has to match the member order of ModelEffectProcs.
const ModelEffectProcs DEFAULT_EFFECT_PROCS = {
    GrCloudUpdate,         GrClothSimulate,       GrLightningSetSource, GrLightningSetTarget,
    GrLightningUpdate,     GrStreakUpdateEmitter, GrStreakSetColor,     GrStreakUpdateBounds,
    GrLightSetDiffuse,     GrLightSetRange};
ModelEffectProcs s_effectProcs = DEFAULT_EFFECT_PROCS;

}  // namespace

// Installs a table and hands back the previous one, which can be passed in again to restore it.
// Null entries fall back to the defaults, so a caller may replace a single function, and an empty
// table resets them all.
ModelEffectProcs ModelSetEffectProcs(const ModelEffectProcs &procs) {
  ModelEffectProcs old = s_effectProcs;
  s_effectProcs = procs;
  const void *const *defaults = (const void *const *)&DEFAULT_EFFECT_PROCS;
  // The table is walked as a plain array of pointers. This holds only while every member of
  // ModelEffectProcs is a function pointer; a member of another kind would break the count and the
  // null test.
  void **slots = (void **)&s_effectProcs;
  for (size_t i = 0; i < sizeof(ModelEffectProcs) / sizeof(void *); ++i)
    if (!slots[i])
      slots[i] = (void *)defaults[i];
  return old;
}

const ModelEffectProcs &ModelDefaultEffectProcs() {
  return DEFAULT_EFFECT_PROCS;
}

const ModelEffectProcs &ModelGetEffectProcs() {
  return s_effectProcs;
}

// Returns false and leaves the matrix alone for a null model or a slot past the combiner's table,
// since slots can come from file data.
bool ModelLoadSlot(HGrModel model, uint32_t slot) {
  if (!model || slot >= IGrModelFromHandle(model)->m_combiner.m_worldToCombined.Count())
    return false;
  GrModelLoadTransform(model, slot);
  return true;
}

// Expects the bone's matrix as the current world matrix. The two emitter cursors carry over
// between calls: emitters are sorted by action point, so calls must go through the points in
// ascending order, or a cursor stops at a record whose point has already gone by.
void ModelUpdateActionPoints(CModel *model, uint32_t first, uint32_t count, uint32_t *emitter,
                             uint32_t *streakEmitter) {
  const ModelSkeletonDesc &s = model->m_skel->desc;
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->m_actionPoints)
    return;
  // Bone flags come from the file: points past the skeleton's are none.
  for (uint32_t a = first; a < first + count && a < s.actionPointCount; ++a) {
    const uint8_t *record = s.actionPoints + 24 * a;
    float p[3];
    Point(record + 4, p);
    ModelActionPoint &point = model->m_actionPoints[a];
    for (uint32_t c = 0; point.children && c < point.children->Count(); ++c)
      PlaceChildAt((*point.children)[c], p);
    float at[1][3] = {{p[0], p[1], p[2]}};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, at);
    memcpy(point.position, at[0], sizeof(point.position));
    point.id = ByteGetLe32(record);

    // Each emitter's frame in its cloud's space: the bone at p, seen from
    // the slot the cloud is drawn with.
    for (; *emitter < d.m_emitterCount && ByteGetLe32(d.emitters + 80 * *emitter + 16) == a;
         ++*emitter) {
      uint32_t cloudIndex = d.emitterCloud[*emitter];
      HGrCloud cloud = model->clouds ? model->clouds[cloudIndex].cloud : nullptr;
      // The loop's increment still runs on continue, so an emitter without a cloud is stepped over
      // and cannot hold up those behind it.
      if (!cloud)
        continue;
      int32_t slot = (int32_t)ByteGetLe32(d.m_sClouds + 88 * cloudIndex + 4);
      GrTransformPush(GR_TRANSFORM_WORLD);
      GrTransformTranslate(GR_TRANSFORM_WORLD, p);
      GrTransformPush(GR_TRANSFORM_WORLD);
      // A negative slot selects the one just after the bones, at index boneCount. If the slot
      // cannot be loaded, the pop drops the extra level and the emitter gets the bone's world
      // matrix at p.
      if (ModelLoadSlot(model->m_grModel, slot < 0 ? d.boneCount : (uint32_t)slot))
        GrTransformInvert(GR_TRANSFORM_WORLD);
      else
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
      GrCloudSetEmitterTransform(cloud, d.emitterOrdinal[*emitter]);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    for (; *streakEmitter < d.m_streakCount &&
           ByteGetLe32(d.streakEmitters + 84 * *streakEmitter + 12) == a;
         ++*streakEmitter) {
      if (!model->streakStates)
        continue;
      const uint8_t *r = d.streakEmitters + 84 * *streakEmitter;
      float dirs[2][3];
      Point(r + 44, dirs[0]);
      Point(r + 56, dirs[1]);
      GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, dirs);
      // Each streak emitter has seven state values; the two turned vectors fill values 1 to 6 and
      // leave value 0 untouched.
      memcpy(model->streakStates + 7 * *streakEmitter + 1, dirs, sizeof(dirs));
    }
    float forward[1][3] = {{0.0f, 1.0f, 0.0f}};
    GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, forward);
    memcpy(point.direction, forward[0], sizeof(point.direction));
  }
}

void ModelPlaceLight(CModel *model, uint32_t index) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->lights || index >= d.lightCount || !model->lights[index])
    return;
  const uint8_t *r = d.lights + 28 * index;
  float v[3];
  // The same three floats serve as a direction or a position, depending on the type byte.
  Point(r + 16, v);
  // The build made type 1 directional and every other type omni.
  if (r[0] == 1)
    GrLightSetDirection(model->lights[index], v, true);
  else
    GrLightSetPosition(model->lights[index], v, true);
}

// Ticks pile up until a full step is due, and until then the answer is true without asking any
// cloud. After a step it tells whether some cloud is still alive.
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
  // Running sums give each cloud its range: emitter counts 2, 0 and 3 make first 0, 2, 2, 5, so
  // ordinal 1 of cloud 2 lands at index 3.
  for (uint32_t c = 0; c < d.cloudCount; ++c)
    first[c + 1] = first[c] + ByteGetLe32(d.m_sClouds + 88 * c + 80);
  // At least one element is kept so that the address passed on exists even when no cloud has
  // emitters.
  std::vector<uint32_t> active(std::max(first[d.cloudCount], 1u));
  const uint32_t points = model->m_skel->desc.actionPointCount;
  for (uint32_t e = 0; e < d.m_emitterCount; ++e) {
    uint32_t cloud = d.emitterCloud[e], point = d.emitters[80 * e + 16];
    uint32_t at = first[cloud] + d.emitterOrdinal[e];
    if (at < active.size())
      active[at] = model->clouds[cloud].enabled && point < points &&
                   model->m_actionPoints && model->m_actionPoints[point].visible;
  }
  // A tick is a hundred-thousandth of a second, so 100000 ticks make one second.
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
  // MODEL_DETAIL_CLOTH_LOW remembers the level last applied, so the cloths are switched only when
  // it changes. The switch comes before the check on file values, so cloths that are not simulated
  // change level too.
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
    // Writing the test as !(k > 0) also turns away NaN. Zero must not pass because the wind is
    // divided by k.
    if (rigidness < 1 || rigidness > 31 || !(k > 0.0f) || !std::isfinite(k))
      continue;
    // Wind weakens as k grows while the pull along +z, which is down, grows with it: in still air
    // k = 2 gives a z force of 1960.
    float force[3] = {wind[0] / k, wind[1] / k, wind[2] / k + 980.0f * k};
    // Cloth slots follow those of the geosets and clouds: with 5 geosets and 2 clouds, cloth 1
    // uses slot 8.
    s_effectProcs.clothSimulate(model->m_iCloths[i], (float)ticks * 0.00001f, rigidness, model->m_grModel,
                    d.geosetCount + d.cloudCount + i, force, k);
  }
  if (switchDetail)
    model->detail = low ? model->detail | MODEL_DETAIL_CLOTH_LOW
                        : model->detail & ~MODEL_DETAIL_CLOTH_LOW;
}

void ModelUpdateLightnings(CModel *model, int32_t ticks) {
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!model->m_iLightnings)
    return;
  // Override points come in world space; bolts that follow them take them
  // back through the model's placement.
  float overrides[2][3];
  memcpy(overrides[0], model->shaderParams[1], sizeof(overrides[0]));
  memcpy(overrides[1], model->shaderParams[2], sizeof(overrides[1]));
  // Needs the model's placement as the current world matrix, since it is applied in reverse here.
  GrTransformPoints(GR_TRANSFORM_WORLD, true, 2, overrides);
  // Both pointers run on through the records of all bolts, so each bolt has to step over exactly
  // its own sources and targets or every later bolt reads the wrong ones.
  const uint8_t *src = d.lightningSources, *tgt = d.lightningTargets;
  for (uint32_t i = 0; i < d.lightningCount; ++i) {
    const uint8_t *r = d.lightnings + 48 * i;
    uint32_t flags = ByteGetLe32(r), sources = ByteGetLe32(r + 40), targets = ByteGetLe32(r + 44);
    HGrLightning bolt = model->m_iLightnings[i];
    uint32_t sourceMask = 0, targetMask = 0;
    for (uint32_t j = 0; j < sources; ++j, src += 24) {
      uint32_t point = ByteGetLe32(src), type = ByteGetLe32(src + 4);
      float at[3];
      // Flag 0x2 replaces the position only; visibility below still follows the record's own
      // action point.
      if (flags & 0x2)
        memcpy(at, overrides[0], sizeof(at));
      else
        PointPosition(model, point, at);
      // The mask has 32 bits and a larger shift would be undefined, so later sources are placed
      // but never marked visible. Visible sources 0 and 2 give mask 5.
      if (PointVisible(model, point) && j < 32)
        sourceMask |= 1u << j;
      GrCloudRange range = {F(src + 12), F(src + 16)};
      s_effectProcs.lightningSource(bolt, j, type <= 2 ? type : 0, F(src + 8), &range, at,
                           ByteGetLe32(src + 20));
    }
    for (uint32_t k = 0; k < targets; ++k, tgt += 16) {
      uint32_t point = ByteGetLe32(tgt), type = ByteGetLe32(tgt + 4);
      float at[3];
      PointPosition(model, point, at);
      // Flag 0x2 moves the whole target to the second override point, and takes precedence over
      // 0x1, which replaces just the height and keeps the point's x and y.
      if (flags & 0x2)
        memcpy(at, overrides[1], sizeof(at));
      else if (flags & 0x1)
        at[2] = overrides[1][2];
      if (PointVisible(model, point) && k < 32)
        targetMask |= 1u << k;
      GrCloudRange range = {F(tgt + 8), F(tgt + 12)};
      s_effectProcs.lightningTarget(bolt, k, type <= 2 ? type : 0, &range, at);
    }
    s_effectProcs.lightningUpdate(bolt, (float)ticks * 0.00001f, sourceMask, targetMask);
  }
}

void ModelUpdateSounds(CModel *model) {
  model->flags &= ~MODEL_FLAG_SOUNDS;
  PushUnscaledPlacement(model);
  bool playing = MoveSounds(&model->oneShotSounds);
  // The call stands left of the || so that ambient sounds are moved even when a one-shot sound is
  // already known to play.
  playing = MoveSounds(&model->ambientSounds) || playing;
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  if (playing)
    model->flags |= MODEL_FLAG_SOUNDS;
}

// Gives the longest remaining time among the model's clouds and, recursively, its linked children.
// Clouds count only once the stopped flag is set, by this call or an earlier one, and the flag is
// never cleared here. Times are not summed: 1.5 here and 2.0 in a child give 2.0.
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
