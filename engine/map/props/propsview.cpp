// The props of a view: which are seen, their models made on first sight,
// their drawing in the main and reflection passes and the fade of props
// that hide what the camera looks at.
#include <cmath>

#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/map/props/props_internal.h"
#include "engine/model/mdlseq.h"
#include "engine/services/postproc/postproc.h"

namespace {

// Side of one visibility tile in world units; x = 3,072 lies at tile 32.
constexpr float TILE_UNITS = 96.0f;
// Bits of a cell's visibility: the first puts its props into the view list, the second into the
// reflection list.
constexpr uint32_t VIEW_BIT = 1;
constexpr uint32_t REFLECT_BIT = 2;
constexpr uint32_t POST_TARGET = 3;
constexpr uint32_t MODEL_FLAG_PROP_40 = 0x40;
constexpr uint32_t RENDER_REFLECTION = 2;
constexpr uint32_t RENDER_LAYER = 3;
// Bits of PropModelData::flags, which belong to the model file and not to a single prop.
constexpr uint32_t DATA_BOUNDS_READ = 1;
constexpr uint32_t DATA_FILE_40 = 2;
constexpr uint32_t FILE_FLAG_40 = 0x40;
// Props no taller than this never hide the player.
constexpr float FADE_MIN_TOP = 36.0f;
// Seconds a prop must go on hiding the target before it starts to fade.
constexpr float FADE_WAIT = 1.5f;
// Seconds the view must be free again before a faded prop starts to come back.
constexpr float FADE_REARM = 0.5f;
constexpr float FADE_MIN_OPACITY = 0.2f;
// Opacity per second: from 1 down to 0.2 takes 0.4 seconds, and the way back at 4 per second takes
// 0.2.
constexpr float FADE_OUT_RATE = 2.0f;
constexpr float FADE_IN_RATE = 4.0f;

// Neighbours in the view list animate at slightly different speeds, so
// that rows of the same prop do not move in step.
const float SPEED_FACTORS[7] = {1.0f, 1.04f, 1.01f, 1.05f, 1.02f, 1.06f, 1.03f};

const PropMapProcs *s_mapProcs;
// The model layer has no display modes: the visibility modes keep their
// material sets and leave the rest to the renderer.
const PropModelProcs s_modelLayerProcs = {ModelRestoreTexture, nullptr, ModelSetMaterialSet,
                                          ModelSetImpostorDistance};
const PropModelProcs *s_modelProcs = &s_modelLayerProcs;

// Without a map callback each cell counts for both lists; a result of 0 leaves the cell out of
// both.
uint32_t CellVisibility(uint32_t level, int32_t tileX, int32_t tileY) {
  if (!s_mapProcs || !s_mapProcs->cellVisibility)
    return VIEW_BIT | REFLECT_BIT;
  return s_mapProcs->cellVisibility(level, tileX, tileY);
}

// The blit texture the tint and the callback work on: 2, else 1.
HGrTexture TintTexture(HModel model, uint32_t *blitId) {
  // The caller closes the returned handle; it is null when the model has neither texture.
  HGrTexture texture = nullptr;
  ModelGetTexture(model, 2, &texture, nullptr);
  *blitId = 2;
  if (!texture) {
    ModelGetTexture(model, 1, &texture, nullptr);
    *blitId = 1;
  }
  return texture;
}

// A prop can lie in several partition cells. Its stamp equals the counter once it is listed, which
// finds duplicates without searching, provided the counter changes with each view.
void AddToList(TArray<IProps::Prop *> *list, IProps::Prop *prop, uint32_t *stamp,
               uint32_t counter) {
  if (*stamp != counter) {
    *stamp = counter;
    list->Add(prop);
  }
}

}  // namespace

// Only the pointer is kept, so the table must live until it is replaced; null brings back the
// defaults.
void PropsSetMapProcs(const PropMapProcs *procs) { s_mapProcs = procs; }

void PropsSetModelProcs(const PropModelProcs *procs) {
  // Null selects the model layer's own table, so s_modelProcs is never null, though single entries
  // in it may be.
  s_modelProcs = procs ? procs : &s_modelLayerProcs;
}

const PropModelProcs *PropsDefaultModelProcs() {
  return &s_modelLayerProcs;
}

const PropModelProcs *PropGetModelProcs() { return s_modelProcs; }

// ---------------------------------------------------------------------------
// View

void PropsSetView(Props *props, const float eye[3], const float target[3], float farDistance) {
  ASSERT_MSG(props, "props");
  float lengthSq = 0.0f;
  for (uint32_t i = 0; i < 3; ++i) {
    props->eye[i] = eye[i];
    props->viewVec[i] = target[i] - eye[i];
    lengthSq += props->viewVec[i] * props->viewVec[i];
  }
  props->viewDist = std::sqrt(lengthSq);
  // An eye on its target has no direction; the fade then tests nothing.
  for (uint32_t i = 0; i < 3; ++i)
    props->unitView[i] = props->viewDist > 0.0f ? props->viewVec[i] / props->viewDist : 0.0f;

  IPartition *partition = &props->partition;
  float cellSize = partition->m_cellSize;
  float reach = std::min(props->viewDistance, farDistance);
  // Rounded up to whole cells so that no cell within reach is missed: a reach of 3,000 with cells
  // of 1,536 gives 2 cells, a span of 3,072.
  props->queryRadius = (uint32_t)std::ceil(reach / cellSize);
  float span = (float)props->queryRadius * cellSize;
  const float rect[4] = {eye[0] - span, eye[1] - span, eye[0] + span, eye[1] + span};
  PartitionCollect(partition, PartitionGetCellRange(partition, rect));

  props->viewList.Clear();
  props->reflectList.Clear();
  // The new number makes the stamps of earlier views stale, so each prop can be listed again.
  uint32_t counter = ++props->queryCounter;
  for (uint32_t c = 0; c < partition->m_results.Count(); ++c) {
    const PartitionCell *cell = partition->m_results[c];
    // Tiles count from the low x edge but from the high y edge of the world. In a world up to y =
    // 6,144, a cell whose upper edge is at 4,608 has tileY 16. Rounding absorbs float error in the
    // division.
    int32_t tileX = (int32_t)std::lround((cell->rect[0] - partition->m_world[0]) / TILE_UNITS);
    int32_t tileY = (int32_t)std::lround((partition->m_world[3] - cell->rect[3]) / TILE_UNITS);
    uint32_t bits = CellVisibility(props->visLevel, tileX, tileY);
    if (!bits)
      continue;
    for (const PartitionTag *tag = cell->head; tag; tag = tag->cellNext) {
      auto *prop = static_cast<IProps::Prop *>(tag->item);
      if (bits & VIEW_BIT)
        AddToList(&props->viewList, prop, &prop->viewStamp, counter);
      if (bits & REFLECT_BIT)
        AddToList(&props->reflectList, prop, &prop->reflectStamp, counter);
    }
  }
  // PropCreateModel does not put these into the partition, so they are appended without a stamp,
  // whatever the distance or cell visibility.
  for (uint32_t i = 0; i < props->alwaysVisible.Count(); ++i) {
    props->viewList.Add(props->alwaysVisible[i]);
    props->reflectList.Add(props->alwaysVisible[i]);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void PropsRender(Props *props, uint32_t pass, float elapsed, uint32_t viewNumber,
                 TArray<HGrModel> *models, TArray<HGrModel> *secondModels) {
  ASSERT_MSG(props, "props");
  ASSERT_MSG(models, "models");
  HGrTexture target = PostProcGetRenderTarget(POST_TARGET);
  // Models made earlier still hold the old target as blit texture 5. All props are updated, not
  // just those in view; a model made later fetches the current target itself.
  if (target != props->postTarget) {
    props->postTarget = target;
    for (uint32_t i = 0; i < props->propArray.Count(); ++i) {
      IProps::Prop *prop = props->propArray[i];
      if ((prop->flags & PROP_FLAG_POST_TARGET) && prop->model)
        ModelSetBlitTexture(prop->model, 5, target);
    }
  }

  // Leaves frameCounter and grModels alone, so the ray queries keep referring to the last main
  // pass.
  if (pass == PROPS_PASS_REFLECTION) {
    for (uint32_t i = 0; i < props->reflectList.Count(); ++i) {
      IProps::Prop *prop = props->reflectList[i];
      if (!prop->model)
        PropCreateModel(props, prop);
      // A prop already drawn for this view number gets no time, so it animates once per view even
      // when both passes draw it.
      ModelRender(prop->model, prop->animView == viewNumber ? 0.0f : elapsed, models,
                  RENDER_REFLECTION);
      prop->animView = viewNumber;
    }
    return;
  }

  // Together with clearing grModels, this makes the runs of the previous frame invalid for
  // PropsIntersectModels.
  ++props->frameCounter;
  props->grModels.Clear();
  for (uint32_t i = 0; i < props->viewList.Count(); ++i) {
    IProps::Prop *prop = props->viewList[i];
    if (!prop->model)
      PropCreateModel(props, prop);
    prop->grIndex = props->grModels.Count();
    // The view number shifts the factors along the list. Over seven successive views, a prop at a
    // fixed place gets each factor once, 1.03 on average, so none runs ahead for good.
    float step = prop->animView == viewNumber ? 0.0f : elapsed * SPEED_FACTORS[(viewNumber + i) % 7];
    ModelRender(prop->model, step, &props->grModels, 0);
    prop->grCount = props->grModels.Count() - prop->grIndex;
    prop->animView = viewNumber;
    prop->drawnFrame = props->frameCounter;
    // Needs the run set just above, since it tests the prop's graphics models against the line of
    // sight.
    Props::UpdateOpacity(props, elapsed, prop);
    // Taken only after ModelRender, which may have moved the array by adding to it.
    const HGrModel *run = props->grModels.Ptr() + prop->grIndex;
    models->Append(run, prop->grCount);
    if (secondModels && (prop->flags & PROP_FLAG_POST_TARGET))
      secondModels->Append(run, prop->grCount);
  }
}

void PropCreateModel(Props *props, IProps::Prop *prop) {
  PropModelData *data = prop->modelData;
  ASSERT_MSG(data, "prop->modelData");
  // Each slot filled below holds a handle of its own, hence the duplicates of the cube map and the
  // post target: the loop after the setup closes them all.
  HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
  if (prop->textureName)
    blits[3] = GrTextureLoad(prop->textureName, 0);
  if ((prop->flags & PROP_FLAG_CUBE_MAP) && s_mapProcs && s_mapProcs->nearestCubeMap) {
    if (HGrTexture cube = s_mapProcs->nearestCubeMap(prop->position))
      blits[4] = HandleDuplicate(cube);
  }
  if (prop->flags & PROP_FLAG_POST_TARGET) {
    if (HGrTexture post = PostProcGetRenderTarget(POST_TARGET))
      blits[5] = HandleDuplicate(post);
  }
  HModel model = ModelCreate(data->fileName, prop->position,
                             (prop->flags & PROP_FLAG_MODEL_40) ? MODEL_FLAG_PROP_40 : 0, blits);
  // Set before the calls below, which reach the model through the prop.
  prop->model = model;
  // Plays what was asked for while there was no model yet.
  ModelPlaySequence(model, prop->sequenceId, prop->sequenceFlags);
  // Index 0 means none for both; a callback takes precedence over a tint.
  if (prop->callbackIndex)
    PropApplyCallback(props, prop);
  else if (prop->tintIndex)
    PropApplyTint(props, prop);
  // Props that are always visible or have an id are never faded by distance.
  if ((prop->flags & (PROP_FLAG_ALWAYS_VISIBLE | PROP_FLAG_HAS_ID)) &&
      s_modelProcs->setFadeDistance)
    s_modelProcs->setFadeDistance(model, INFINITY);
  // With the same mode given as previous, mode 5 first resets the material set and then selects it
  // again; the other modes only set the display.
  PropApplyVisMode(prop, props->visMode, props->visMode);
  for (HGrTexture &texture : blits)
    HandleCloseSafe(texture);

  // The model file's bounds are known once its first model has loaded.
  if (!(data->flags & DATA_BOUNDS_READ) && ModelIsLoaded(model)) {
    // The bounds are stored unscaled and shared by the props of this file. If the model is not
    // loaded yet, the flag stays clear and a later model of the file tries again.
    ModelGetBoundingCylinder(model, 0, &data->radius, &data->top, &data->bottom);
    data->flags |= DATA_BOUNDS_READ;
    if (ModelGetFileFlags(model) & FILE_FLAG_40)
      data->flags |= DATA_FILE_40;
  }
  ModelSetPosition(model, prop->position, prop->forward, prop->up);
  if (prop->scale != 1.0f)
    ModelSetScale(model, prop->scale);
  // Must follow the bounds above, because the real radius decides which cells the prop belongs to.
  // The view lists are separate arrays, so PropsRender can go on walking them.
  if (!(prop->flags & PROP_FLAG_ALWAYS_VISIBLE))
    PartitionInsertCircle(&props->partition, prop, prop->position[0], prop->position[1],
                          data->radius * prop->scale);
  ModelSetRenderLayer(model, RENDER_LAYER);
}

void PropApplyTint(Props *props, IProps::Prop *prop) {
  uint32_t blitId;
  HGrTexture texture = TintTexture(prop->model, &blitId);
  if (!texture)
    return;
  // Starts again from the original texture, so repeated tints do not add up. With tintIndex 0 this
  // alone takes the tint off.
  if (s_modelProcs->restoreTexture)
    s_modelProcs->restoreTexture(prop->model, blitId);
  if (prop->tintIndex) {
    const float *c = props->tints[prop->tintIndex].color;
    GrTextureAdjustColor(texture, c[0], c[1], c[2], c[3], c[4]);
  }
  HandleClose(texture);
}

void PropApplyCallback(Props *props, IProps::Prop *prop) {
  uint32_t blitId;
  HGrTexture texture = TintTexture(prop->model, &blitId);
  if (!texture)
    return;
  if (s_modelProcs->restoreTexture)
    s_modelProcs->restoreTexture(prop->model, blitId);
  if (prop->callbackIndex) {
    const PropCallback &entry = props->callbacks[prop->callbackIndex];
    // The last argument tells the callback which texture it got: 1 for blit 2, 0 for blit 1.
    entry.callback(texture, entry.key, blitId == 2 ? 1 : 0);
  }
  HandleClose(texture);
}

void PropApplyVisMode(IProps::Prop *prop, uint32_t mode, uint32_t previousMode) {
  const PropModelProcs *procs = s_modelProcs;
  // Only mode 5 changes the material set, so only leaving it has to put set 0 back.
  if (previousMode == 5 && procs->setMaterialSet)
    procs->setMaterialSet(prop->model, 0);
  uint32_t display = 0;
  switch (mode) {
    case 0:
      display = (prop->flags & PROP_FLAG_NO_PATHING) ? 0 : 2;
      break;
    case 1:
      display = (prop->flags & PROP_FLAG_VIS_ALT) ? 0 : 1;
      break;
    case 2:
      // Either flag is enough to turn the display off here, while modes 0 and 1 each look at one
      // of them.
      display = (prop->flags & (PROP_FLAG_NO_PATHING | PROP_FLAG_VIS_ALT)) ? 0 : 3;
      break;
    case 3:
      display = 9;
      break;
    case 4:
      display = 10;
      break;
    case 5:
      if (procs->setMaterialSet)
        procs->setMaterialSet(prop->model, 2);
      display = 0;
      break;
    case 6:
      display = 0;
      break;
    DEFAULT_FATAL(mode);
  }
  if (procs->setDisplayMode)
    procs->setDisplayMode(prop->model, display);
}

// ---------------------------------------------------------------------------
// Fade

void Props::UpdateOpacity(Props *props, float elapsed, IProps::Prop *prop) {
  const PropModelData *data = prop->modelData;
  bool occluding = false;
  // An eye on its target looks nowhere and hides nothing.
  if (!props->fadeSuppressed && !(data->flags & DATA_FILE_40) && data->top > FADE_MIN_TOP &&
      props->viewDist > 0.0f) {
    const float *u = props->unitView;
    float lengthSq = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    // Written as a negated range so that a NaN is caught as well.
    if (!(lengthSq >= 0.8f && lengthSq <= 1.2f)) {
      LogMsg(2, u"Props: uVec=(%g,%g,%g) pos=(%g,%g,%g) dist=%g", (double)u[0], (double)u[1],
             (double)u[2], (double)props->eye[0], (double)props->eye[1], (double)props->eye[2],
             (double)props->viewDist);
      ASSERT_MSG(false, "Props::UpdateOpacity");
    }
    // The 2D segment eye -> target against the unscaled bounding circle.
    float dx = props->viewVec[0], dy = props->viewVec[1];
    // A cheap test that spares most props the ray against their graphics models.
    float ox = props->eye[0] - prop->position[0], oy = props->eye[1] - prop->position[1];
    float a = dx * dx + dy * dy;
    float b = 2.0f * (dx * ox + dy * oy);
    float k = ox * ox + oy * oy - data->radius * data->radius;
    bool touches;
    // Looking straight up or down: the prop counts if the eye is within its circle.
    if (a == 0.0f) {
      touches = k <= 0.0f;
    } else {
      float disc = b * b - 4.0f * a * k;
      touches = disc >= 0.0f;
      if (touches) {
        float root = std::sqrt(disc);
        float t0 = (-b - root) / (2.0f * a), t1 = (-b + root) / (2.0f * a);
        touches = t1 >= 0.0f && t0 <= 1.0f;
      }
    }
    if (touches) {
      // Starting from the length of the view limits the hits to what lies between eye and target.
      float distance = props->viewDist;
      for (uint32_t i = prop->grIndex; i < prop->grIndex + prop->grCount; ++i)
        if (GrModelIntersectRay(props->grModels[i], props->eye, u, 0.0f, &distance, 0))
          occluding = true;
    }
  }

  float opacity = prop->opacity;
  if (occluding) {
    // While the prop hides the target the timer runs down, and only at 0 does the fade begin. In
    // steps of 0.1 seconds opacity then goes 0.8, 0.6, 0.4, 0.2 and stays there.
    if (prop->fadeTimer == 0.0f) {
      opacity -= FADE_OUT_RATE * elapsed;
      if (opacity <= FADE_MIN_OPACITY)
        opacity = FADE_MIN_OPACITY;
    } else {
      prop->fadeTimer = std::max(prop->fadeTimer - elapsed, 0.0f);
    }
  } else if (prop->fadeTimer < FADE_REARM) {
    // No longer hiding: the timer climbs to 0.5 before opacity may rise. If the prop hides the
    // target again meanwhile, the timer runs down from the value reached, not from 1.5.
    prop->fadeTimer = std::min(prop->fadeTimer + elapsed, FADE_REARM);
  } else {
    // From 0.2 in steps of 0.1 seconds this gives 0.6 and then 1. Only full opacity restores the
    // 1.5-second wait, so a prop that hides the target briefly starts its wait afresh.
    opacity += FADE_IN_RATE * elapsed;
    if (opacity >= 1.0f) {
      opacity = 1.0f;
      prop->fadeTimer = FADE_WAIT;
    }
  }
  // The model is called only on a change; opacity becomes a byte, so 0.2 is sent as 51.
  if (opacity != prop->opacity) {
    prop->opacity = opacity;
    ModelSetOpacity(prop->model, (uint32_t)std::lround(opacity * 255.0f));
  }
}
