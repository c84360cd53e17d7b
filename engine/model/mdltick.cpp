// The model clock and the per-model render pass: impostor choice, level of
// detail, placement, the animate pass over a model and its linked
// children, and queueing into the caller's render list.
#include <cmath>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/math.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmat.h"
#include "engine/model/mdlpose.h"
#include "engine/model/mdltick_internal.h"

namespace {

// At 100,000 ticks to the second this is 10 s of model time between two purges of expired files.
constexpr uint32_t PURGE_TICKS = 1000000;

uint64_t s_clock = 0;
uint32_t s_purgeTicks = 0;
// Both overrides are counts of pushes less pops. Their readers test for nonzero, so a pop without
// its push (-1) switches the override on as well.
int32_t s_noImpostors = 0;
int32_t s_fullDetail = 0;
float s_wind[3] = {};

// Elapsed seconds to ticks, truncated. The product is taken in double
// precision, where 0.00002 s is one tick (in single precision it rounds up
// to two); beyond the 32-bit range it stops at the ends, NaN gives 0.
int32_t ElapsedTicks(float seconds) {
  double ticks = (double)seconds * 100000.0;
  if (!(ticks == ticks))
    return 0;
  // The bounds are tested before the cast because converting a double outside the int32_t range is
  // undefined behaviour. 30000 s would be 3,000,000,000 ticks and gives INT32_MAX.
  if (ticks >= 2147483647.0)
    return INT32_MAX;
  if (ticks <= -2147483648.0)
    return INT32_MIN;
  return (int32_t)ticks;
}

// Fits ModelPoseSkeleton to the proc signature. The view matrices and the clock are read at the
// call, so a pose uses the view entry that is on top at that moment.
void Pose(CModel *model, float factor) {
  ModelPoseSkeleton(model, factor, ModelViewBillboard(), ModelViewUpright(), s_clock);
}
// With hold false and the result false, TryImpostor returns before it touches opacity or the list,
// and the model takes the ordinary path.
bool NoImpostor(CModel *, const float *, float, uint64_t, uint32_t, bool *hold, int32_t *state) {
  *hold = false;
  *state = -1;
  return false;
}
HGrModel NoImpostorModel(CModel *) {
  return nullptr;
}
void NoPlace(CModel *, const float *, const float *, const float *, float) {}
bool NoFade(CModel *, uint32_t, uint32_t *) {
  return false;
}
// -1 is the state in which ModelAnimate applies the model's own opacity even when an impostor is
// attached.
int32_t NoFadeState(CModel *) {
  return -1;
}
void NoImpostorTick(uint64_t) {}

// The entries are positional and must keep the member order of ModelTickProcs. None may be null,
// since ModelSetTickProcs fills gaps from here.
const ModelTickProcs DEFAULT_PROCS = {ModelAdvanceSequences, Pose,
                                      ModelAnimateColors,    ModelAnimateConstants,
                                      ModelAnimateToggles,   NoImpostor,
                                      NoImpostorModel,       NoPlace,
                                      NoFade,                NoFadeState,
                                      NoImpostorTick};
ModelTickProcs s_procs = DEFAULT_PROCS;

// An applied opacity of 0 keeps the main graphics model out of the list, but the effect model is
// still queued.
void QueueGraphics(CModel *model, ModelRenderList *list) {
  if (model->m_grModel && model->appliedOpacity)
    list->Add(model->m_grModel);
  if (model->m_grEffectModel)
    list->Add(model->m_grEffectModel);
}

bool Built(const CModel *model) {
  return model->flags & MODEL_FLAG_LOADED;
}

bool MaterialsReady(CModel *model) {
  return ModelMaterialsReady(model);
}

// Submodels are numbered geosets first, then clouds, so callers pass first = 0 for geosets and
// first = geosetCount for clouds.
void ShowSubmodels(CModel *model, uint32_t first, uint32_t count, bool shown) {
  for (uint32_t i = 0; i < count; ++i)
    GrModelSetSubmodelVisible(model->m_grModel, first + i, shown ? 1 : 0);
}

// A horizontal unit direction from the camera to the model.
void CameraDirection(const CModel *model, float dir[2]) {
  const float *camera = ModelViewCamera();
  dir[0] = model->position[0] - camera[0];
  dir[1] = model->position[1] - camera[1];
  float len2 = dir[0] * dir[0] + dir[1] * dir[1];
  // A model straight above or below the camera has length 0, whose reciprocal would turn the
  // direction into NaN, so it stays (0, 0). Otherwise len2 becomes 1/length: an offset of (3, 4)
  // gives 25, then 0.2, then (0.6, 0.8).
  if (len2 > 0.0f && std::isfinite(len2)) {
    MathRecipSqrt(&len2);
    dir[0] *= len2;
    dir[1] *= len2;
  }
}

// True means the impostor stands in for the model and ModelRender stops there. False lets the real
// model go on, and during a fade that happens with the impostor already queued, so both are drawn.
bool TryImpostor(CModel *model, ModelRenderList *list, uint32_t renderFlags) {
  bool hold = false;
  int32_t fadeState = 0;
  bool show = s_procs.impostorDecide(model, ModelViewCamera(), model->impostorDistance, s_clock,
                                     renderFlags, &hold, &fadeState);
  // A hold in fade state 0 draws the real model at its full set opacity, undoing any alpha a fade
  // left behind.
  if (hold && fadeState == 0) {
    ModelApplyOpacity(model, model->opacity);
    return false;
  }
  if (!show)
    return false;
  // Readiness is only asked here and not recorded. ModelAnimate sets the flag itself, because it
  // must start the fade clock at the same moment.
  if (!(model->detail & MODEL_DETAIL_MATERIALS_READY) && !MaterialsReady(model))
    return false;
  // Without a list there is nothing to queue or place, yet the result stays true, so a model shown
  // as an impostor is not animated either.
  if (!list)
    return true;
  HGrModel impostor = s_procs.impostorModel(model);
  ASSERT_MSG(impostor, "impostor");
  list->Add(impostor);
  float dir[2];
  CameraDirection(model, dir);
  s_procs.impostorPlace(model, ModelViewBillboard(), ModelViewUpright(), dir, model->scale);
  if (!(renderFlags & MODEL_RENDER_NO_IMPOSTOR_FADE)) {
    uint32_t alpha = 0;
    if (s_procs.impostorFade(model, model->opacity, &alpha)) {
      // While the fade runs the model gets the fade's alpha and is rendered beside its impostor.
      // Once impostorFade returns false, the impostor is left alone.
      ModelApplyOpacity(model, alpha);
      return false;
    }
  }
  return true;
}

// The world matrix a child animates on, left current (the caller pops
// it) and stored in its slot 0: the parent's current matrix at the child's
// scale, or by its link mode the parent's position or placement alone.
void PlaceChild(CModel *parent, CModel *child) {
  HGrModel gr = child->m_grModel;
  GrTransformPush(GR_TRANSFORM_WORLD);
  if (child->scale != 1.0f)
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->scale);
  // ModelSelectDetail measures the camera distance from child->position, so the copy must come
  // before that call. It also passes the place down to the child's own children.
  memcpy(child->position, parent->position, sizeof(child->position));
  uint8_t mode = ModelLinkMode(child);
  if (mode & (MODEL_LINKMODE_AT_PARENT | MODEL_LINKMODE_PARENT_PLACEMENT)) {
    // Loading the identity discards the parent's matrix and the child's scale applied above. If
    // both mode bits are set, AT_PARENT wins.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    if (mode & MODEL_LINKMODE_AT_PARENT) {
      GrTransformTranslate(GR_TRANSFORM_WORLD, parent->position);
    } else {
      float r0[4], r1[4], r2[4];
      ModelMatrixFromAxes(parent->position, parent->forward, parent->up, 1.0f, r0, r1, r2);
      GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
    }
  }
  if (gr)
    GrModelSetTransform(gr, 0);
}

// Returns the OR of the flags of the children that stay linked. The index moves on only past a
// child that is still in the list, since unlinking brings another into its place.
uint32_t AnimateChildren(CModel *model, int32_t ticks, ModelRenderList *list,
                         uint32_t renderFlags) {
  uint32_t collected = 0;
  const uint32_t points = model->m_skel->desc.actionPointCount;
  for (uint32_t a = 0; a < points; ++a) {
    ModelActionPoint &point = model->m_actionPoints[a];
    for (uint32_t c = 0; point.children && c < point.children->Count();) {
      CModel *child = (*point.children)[c];
      uint8_t mode = ModelLinkMode(child);
      bool drawn = point.visible || (child->flags & MODEL_FLAG_ALWAYS) ||
                   (mode & MODEL_LINKMODE_ALWAYS);
      if (!drawn || (child->flags & MODEL_FLAG_FULL_PLACEMENT)) {
        ++c;
        continue;
      }
      // One shared bit is enough for the cloudlike test: 0xF2 contains 0x40 and 0x80, so children
      // with either parent placement mode count as cloudlike too.
      uint32_t extra = ((renderFlags & MODEL_RENDER_HIDE_CLOUDS) && (mode & MODEL_LINKMODE_CLOUDLIKE))
                           ? (uint32_t)MODEL_RENDER_NO_QUEUE
                           : 0;
      PlaceChild(model, child);
      uint32_t queued = list ? list->Count() : 0;
      ModelSelectDetail(child, renderFlags | extra);
      uint32_t result = ModelAnimate(child, ticks, list, renderFlags | extra);
      GrTransformPop(GR_TRANSFORM_WORLD, 1);
      // A child that still queued itself in this pass has not finished: it
      // goes at its next pass, once nothing of it is drawn.
      bool drewNow = list && queued != list->Count();
      // ModelAnimate sets MODEL_FLAG_CHANGED on a self-ending child as long as its effects have
      // time left, so a result without it means the child is done.
      if ((child->flags & MODEL_FLAG_SELF_ENDING) && !(result & MODEL_FLAG_CHANGED) && !drewNow) {
        uint32_t before = point.children->Count();
        ModelUnlinkChild(model, &point, child);
        // The count tells whether the unlink took the child out. If it did not, the loop must step
        // past the child or it would visit it forever.
        if (point.children->Count() < before)
          continue;
      } else {
        collected |= result;
      }
      ++c;
    }
  }
  return collected;
}

}  // namespace

// Installs a whole table at once; the returned one can be passed back to restore the former state.
ModelTickProcs ModelSetTickProcs(const ModelTickProcs &procs) {
  ModelTickProcs old = s_procs;
  s_procs = procs;
  // Both tables are walked as plain arrays of pointers. This holds only while each member of
  // ModelTickProcs is a function pointer of the size of void*; a member of another kind would
  // break the walk.
  const void *const *defaults = (const void *const *)&DEFAULT_PROCS;
  void **slots = (void **)&s_procs;
  for (size_t i = 0; i < sizeof(ModelTickProcs) / sizeof(void *); ++i)
    if (!slots[i])
      slots[i] = (void *)defaults[i];
  return old;
}

uint64_t ModelClock() {
  return s_clock;
}

void ModelClockSet(uint64_t ticks) {
  s_clock = ticks;
}

const float *ModelGetWind() {
  return s_wind;
}

int32_t ModelImpostorsDisabled() {
  return s_noImpostors;
}

// A model without a skeleton yields 0, so no mode bit applies and PlaceChild leaves it on the
// parent's matrix.
uint8_t ModelLinkMode(const CModel *model) {
  return model->m_skel ? model->m_skel->desc.linkMode : 0;
}

// Advances the shared clock that fades and poses read. ModelRender does not move it, so a frame
// calls this once and then renders its models with their own elapsed time.
void ModelTick(float elapsed) {
  int32_t ticks = ElapsedTicks(elapsed);
  // The impostor unit is given the clock as it stood before this step.
  s_procs.impostorTick(s_clock);
  s_clock += (int64_t)ticks;
  ModelPreloadTick();
  s_purgeTicks += (uint32_t)ticks;
  // The counter restarts from 0 and drops any excess. With steps of 0.016 s (1600 ticks) the 625th
  // step reaches 1,000,000 and purges.
  if (s_purgeTicks > PURGE_TICKS - 1) {
    s_purgeTicks = 0;
    ModelFilePurgeExpired();
  }
  ModelGetMaterialProcs().purge(ticks);
}

// Overwrites the current world matrix, so the caller pushes one first. setSlots also stores the
// result in slot 0 of both graphics models.
void ModelApplyPlacement(CModel *model, bool setSlots) {
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  if (model->flags & MODEL_FLAG_ORIENTED) {
    float r0[4], r1[4], r2[4];
    ModelMatrixFromAxes(model->position, model->forward, model->up, 1.0f, r0, r1, r2);
    GrTransformMultiply(GR_TRANSFORM_WORLD, r0, r1, r2);
  } else {
    GrTransformTranslate(GR_TRANSFORM_WORLD, model->position);
  }
  // Scaling comes after the placement so that it acts on model points only and leaves the position
  // alone: at x = 10 with scale 2, a point 1 unit along world x lands at 12.
  if (model->scale != 1.0f)
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, model->scale);
  if (!setSlots)
    return;
  if (model->m_grModel)
    GrModelSetTransform(model->m_grModel, 0);
  if (model->m_grEffectModel)
    GrModelSetTransform(model->m_grEffectModel, 0);
}

uint32_t ModelDetailForDistance(float d2, float size) {
  // For size 72 the limits are 500 and 1250 units, squared. Size enters unsquared, so a model of
  // 144 leaves level 1 at about 707 units, not 1000. A NaN fails both tests and gives level 4.
  float v = (72.0f / size) * d2;
  if (v < 250000.0f)
    return 1;
  if (v < 1562500.0f)
    return 2;
  return 4;
}

void ModelSelectDetail(CModel *model, uint32_t renderFlags) {
  if (!Built(model) || !model->m_grModel)
    return;
  const ModelGeometryDesc &d = model->m_geom->desc;
  if (!(renderFlags & MODEL_RENDER_KEEP_DETAIL)) {
    const float *camera = ModelViewCamera();
    float dx = model->position[0] - camera[0], dy = model->position[1] - camera[1],
          dz = model->position[2] - camera[2];
    const ModelCylinder &c = model->m_skel->desc.cylinders[0];
    // The larger of diameter and height, so flat and tall models are both judged by their longer
    // side.
    float size = std::fmax(2.0f * c.radius, c.top - c.bottom);
    uint32_t level = ModelDetailForDistance(dx * dx + dy * dy + dz * dz, size);
    if (s_fullDetail || (model->flags & MODEL_CREATE_FULL_DETAIL))
      level = 1;
    const std::vector<HGrGeoset> &geosets = model->m_geom->grGeosets;
    // The handles lie level by level, geosetCount for each of three levels. With 2 geosets, level
    // 4 has index 2 and takes entries 4 and 5. A list of another length is never switched.
    if (level != (model->detail & MODEL_DETAIL_LEVEL_MASK) &&
        geosets.size() == 3 * (size_t)d.geosetCount) {
      uint32_t index = level == 1 ? 0 : level == 2 ? 1 : 2;
      if (d.geosetCount)
        GrModelSetGeosets(model->m_grModel, d.geosetCount, &geosets[(size_t)index * d.geosetCount]);
      for (uint32_t i = 0; i < d.geosetCount; ++i)
        if (d.geosets[i].head[2] & 1)
          GrModelSetSubmodelVisible(model->m_grModel, i, level != 4);
      // The new geosets need a full pass, so the model must not leave ModelAnimate by its early
      // exit.
      model->flags |= MODEL_FLAG_CHANGED;
      model->detail = (model->detail & ~MODEL_DETAIL_LEVEL_MASK) | level;
    }
  }
  if (model->flags & MODEL_FLAG_STOPPED)
    renderFlags |= MODEL_RENDER_HIDE_GEOSETS;
  // The hidden bits record what was turned off here, so submodels are shown again only after this
  // function hid them.
  if (renderFlags & MODEL_RENDER_HIDE_CLOUDS) {
    ShowSubmodels(model, d.geosetCount, d.cloudCount, false);
    model->detail |= MODEL_DETAIL_CLOUDS_HIDDEN;
  } else if (model->detail & MODEL_DETAIL_CLOUDS_HIDDEN) {
    ShowSubmodels(model, d.geosetCount, d.cloudCount, true);
    model->detail &= ~MODEL_DETAIL_CLOUDS_HIDDEN;
  }
  if (renderFlags & MODEL_RENDER_HIDE_GEOSETS) {
    ShowSubmodels(model, 0, d.geosetCount, false);
    model->detail |= MODEL_DETAIL_GEOSETS_HIDDEN;
  } else if (model->detail & MODEL_DETAIL_GEOSETS_HIDDEN) {
    ShowSubmodels(model, 0, d.geosetCount, true);
    model->detail &= ~MODEL_DETAIL_GEOSETS_HIDDEN;
  }
}

// Expects the model's placement as the current world matrix and returns its flags, which a parent
// reads to keep or drop the child.
uint32_t ModelAnimate(CModel *model, int32_t ticks, ModelRenderList *list, uint32_t renderFlags) {
  if (model->flags & MODEL_FLAG_SOUNDS)
    ModelUpdateSounds(model);
  if (!Built(model) || !(model->flags & (MODEL_FLAG_CHANGED | MODEL_FLAG_ANIMATED))) {
    // A still child that plays once is done when its effects are: it must
    // not be queued then, as its parent lets it go after this pass.
    if ((model->flags & MODEL_FLAG_SELF_ENDING) && !(model->flags & MODEL_FLAG_CHANGED) &&
        ModelEffectTime(model, true) == 0.0f)
      return model->flags;
    if (list) {
      if (model->m_grModel)
        GrModelSetTransform(model->m_grModel, 0);
      if (model->opacity != model->appliedOpacity)
        ModelApplyOpacity(model, model->opacity);
      QueueGraphics(model, list);
    }
    return model->flags;
  }
  bool dirty = model->flags & MODEL_FLAG_CHANGED;
  // Cleared before the work, so a change raised later in this pass survives into the next. Without
  // a list it stays set, because the pass ends before posing.
  if (list)
    model->flags &= ~MODEL_FLAG_CHANGED;
  float advance = s_procs.advanceSequences(model, ticks);
  if ((model->flags & MODEL_FLAG_SELF_ENDING) && !dirty) {
    // Returning here leaves the change flag clear and queues nothing, which lets AnimateChildren
    // unlink the child in this same pass.
    if (ModelEffectTime(model, true) == 0.0f)
      return model->flags;
    model->flags |= MODEL_FLAG_CHANGED;
  }
  if (!list)
    return model->flags;

  if (!(model->detail & MODEL_DETAIL_MATERIALS_READY)) {
    if (MaterialsReady(model)) {
      model->detail |= MODEL_DETAIL_MATERIALS_READY;
      // The fade counts from the pass that first finds the materials ready. A model ready at its
      // first drawing never gets the late bit and appears at once.
      model->fadeClock = (uint32_t)s_clock;
    } else {
      model->detail |= MODEL_DETAIL_LATE_MATERIALS;
    }
  }
  bool ready = model->detail & MODEL_DETAIL_MATERIALS_READY;
  // The fade start is kept in 32 bits and compared by wrapping difference,
  // which holds for any clock value.
  if (ready && (model->detail & MODEL_DETAIL_LATE_MATERIALS)) {
    uint32_t since = (uint32_t)s_clock - model->fadeClock;
    float target = (float)model->opacity / 255.0f;
    if (since < MODEL_FADE_IN_TICKS) {
      // For opacity 200, 10000 ticks give 50 and 39999 give 199.995, cut to 199.
      ModelApplyOpacity(model, (uint32_t)(255.0f * target * (float)since / 40000.0f));
    } else {
      ModelApplyOpacity(model, (uint32_t)(255.0f * target));
      model->detail &= ~MODEL_DETAIL_LATE_MATERIALS;
    }
  } else if (model->appliedOpacity != model->opacity &&
             (!model->impostor || s_procs.impostorFadeState(model) == -1)) {
    // Reached with an impostor attached only when no impostor fade is under way, since that fade
    // sets the alpha itself.
    ModelApplyOpacity(model, model->opacity);
  }
  if (!(renderFlags & MODEL_RENDER_NO_QUEUE) && ready) {
    if (model->m_grModel)
      GrModelSetTransform(model->m_grModel, 0);
    QueueGraphics(model, list);
  }
  s_procs.poseSkeleton(model, advance);
  model->flags |= MODEL_FLAG_POSED;
  s_procs.animateColors(model);
  s_procs.animateConstants(model);
  s_procs.animateToggles(model);
  // The colours took the refresh. A fade that has not reached its target
  // keeps the model on the full path (and its colours refreshed), or it
  // would stop where the pass that started it left it.
  if (model->appliedOpacity == model->opacity && !(model->detail & MODEL_DETAIL_LATE_MATERIALS))
    model->flags &= ~MODEL_FLAG_OPACITY_CHANGED;
  else
    model->flags |= MODEL_FLAG_OPACITY_CHANGED;

  if (ModelTickClouds(model, ticks))
    model->flags |= MODEL_FLAG_CLOUDS_ALIVE;
  else
    model->flags &= ~MODEL_FLAG_CLOUDS_ALIVE;
  // Keeping the detail level also bars the cloths from switching theirs.
  ModelSimulateCloths(model, ticks, !(renderFlags & MODEL_RENDER_KEEP_DETAIL));
  ModelUpdateLightnings(model, ticks);
  ModelUpdateStreaks(model, ticks);
  ModelAnimateLights(model, model->current.time);

  // 0x3FFFFFF covers bits 0 to 25, so the test asks whether a kept child has a higher flag set. A
  // child with living clouds (0x10000000) thus keeps its parent animating.
  if (model->linkedCount && model->m_actionPoints &&
      AnimateChildren(model, ticks, list, renderFlags) > 0x3FFFFFFu)
    model->flags |= MODEL_FLAG_CHANGED;
  return model->flags;
}

// The cheap path for models that need no animation: it queues them with the matrices they already
// have and recurses through visible action points.
void ModelQueue(CModel *model, ModelRenderList *list) {
  QueueGraphics(model, list);
  if (!Built(model) || !model->linkedCount || !model->m_actionPoints)
    return;
  for (uint32_t a = 0; a < model->m_skel->desc.actionPointCount; ++a) {
    ModelActionPoint &point = model->m_actionPoints[a];
    for (uint32_t c = 0; point.visible && point.children && c < point.children->Count(); ++c)
      ModelQueue((*point.children)[c], list);
  }
}

void ModelRender(HModel model, float elapsed, ModelRenderList *list, uint32_t renderFlags) {
  CModel *m = ModelFromHandle(model);
  int32_t ticks = ElapsedTicks(elapsed);
  if ((m->flags & MODEL_FLAG_IMPOSTOR) && m->impostor) {
    if (!s_noImpostors) {
      if (TryImpostor(m, list, renderFlags))
        return;
    } else if (m->appliedOpacity != m->opacity) {
      // Impostors may have been disabled in mid-fade, so the partial alpha is replaced by the
      // model's own opacity.
      ModelApplyOpacity(m, m->opacity);
    }
  }
  // Must run before the flags are tested, since a level switch sets MODEL_FLAG_CHANGED.
  ModelSelectDetail(m, renderFlags);
  if (!(m->flags & MODEL_FLAGS_FULL_PATH)) {
    if (list)
      ModelQueue(m, list);
    return;
  }
  GrTransformPush(GR_TRANSFORM_WORLD);
  if (list)
    ModelApplyPlacement(m, true);
  else
    ModelApplyPlacement(m, false);
  ModelAnimate(m, ticks, list, renderFlags);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// Returns the amount added to the count: 1 for a push, -1 for a pop.
int32_t ModelDisableImpostors(int32_t push) {
  s_noImpostors += push ? 1 : -1;
  return push ? 1 : -1;
}

void ModelForceFullDetail(int32_t push) {
  s_fullDetail += push ? 1 : -1;
}

// The values are copied into the array that ModelGetWind points to, so the caller's array need not
// outlive the call.
void ModelSetWind(const float wind[3]) {
  memcpy(s_wind, wind, sizeof(s_wind));
}
