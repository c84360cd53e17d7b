// The pre-game scene's landscape: its models, lights, fog and the 3D pass
// that draws them with the focused character.
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/services/postproc/postproc.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/sound/sound.h"
#include "yv/ui/uipregame_internal.h"

namespace {

// Indexed by the MODEL_ values below. The last two entries have no name there and are drawn by
// number, as 7 and 8, in PregameDrawRender.
const uint32_t MODEL_FILES[PREGAME_MODELS] = {301007, 301072, 300852, 300851, 229360,
                                              164377, 301069, 301016, 301026};
// The MODEL_ values are positions in MODEL_FILES and must keep its order. The remaining values are
// unrelated to that table.
enum : uint32_t {
  MODEL_LANDSCAPE = 0,
  MODEL_MARKER = 1,
  MODEL_DETAIL_LOW = 2,
  MODEL_DETAIL_HIGH = 3,
  MODEL_REFLECTION = 4,
  MODEL_STAND = 5,
  MODEL_SKY = 6,
  ACTION_POINT_SPOT = 36543,
  ACTION_POINT_HEAD = 39456,
  FOG_COLOR = 0xff111523,
  BLIT_SCENE = 5,
  DETAIL_CAPS_BIT = 0x10000,
};

constexpr float KEY_TILT = 0.2783089876174927f;
constexpr float FAR_PLANE = 48000;
const float UP[3] = {0, 0, -1};

// Builds a unit vector from two angles: a heading of 1 radian in the ground plane and KEY_TILT out
// of it. The key light and the character's rim light share it, so both come from the same side.
void KeyDirection(float dir[3]) {
  dir[0] = std::cos(1.0f) * std::cos(KEY_TILT);
  dir[1] = std::sin(1.0f) * std::cos(KEY_TILT);
  dir[2] = std::sin(KEY_TILT);
}

void Place(HModel model, const float pos[3], const float dir[3]) {
  if (model)
    ModelSetPositionFacing(model, pos, dir);
}

// The first action point and its direction flattened; false without one.
bool FirstPoint(const TArray<ModelVec3> &points, const TArray<ModelVec3> &directions,
                float pos[3], float dir[3]) {
  // With no points, pos and dir are left as they were. PregameDrawPlaceMarker relies on this to
  // keep its defaults.
  if (!points.Count())
    return false;
  for (int i = 0; i < 3; ++i)
    pos[i] = points.Ptr()[0].v[i];
  // Starts from straight along y, which also stands when there is no direction or it is purely
  // vertical and has no length once flattened. A direction of (3, 4, 12) becomes (0.6, 0.8, 0).
  dir[0] = dir[2] = 0;
  dir[1] = 1;
  if (directions.Count()) {
    float x = directions.Ptr()[0].v[0], y = directions.Ptr()[0].v[1];
    float len = std::hypot(x, y);
    if (len > 0) {
      dir[0] = x / len;
      dir[1] = y / len;
    }
  }
  return true;
}

}  // namespace

void PregameDrawCreate(PregameScene *s) {
  const uint8_t keyColor[3] = {70, 73, 80}, keyAmbient[3] = {99, 77, 52};
  s->keyLight = GrLightCreate(0, keyColor, 0.8f);
  float dir[3];
  KeyDirection(dir);
  GrLightSetDirection(s->keyLight, dir, true);
  GrLightSetAmbient(s->keyLight, keyAmbient, 0.35f);

  // The fill and rim lights live in a zone of their own, which PregameDrawRender assigns to the
  // focused character's models only. The key light is created outside it.
  s->lightZone = GrLightZoneCreate(1);
  const uint8_t fillColor[3] = {87, 146, 183}, fillAmbient[3] = {139, 85, 43};
  s->fillLight = GrLightCreateInZone(s->lightZone, 0, fillColor, 0.553554f);
  GrLightSetAmbient(s->fillLight, fillAmbient, 0.503504f);
  const float fillDir[3] = {-0.263263f, -0.801802f, -0.177177f};
  GrLightSetDirection(s->fillLight, fillDir, true);
  s->rimLight = GrLightCreateInZone(s->lightZone, 0, keyColor, 0.6182184f);
  GrLightSetDirection(s->rimLight, dir, true);

  const float origin[3] = {0, 0, 0};
  for (uint32_t i = 0; i < PREGAME_MODELS; ++i) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(MODEL_FILES[i], path);
    // The sky has the same flags as the others plus the 0x80 bit.
    s->models[i] = ModelCreate(path, origin, i == MODEL_SKY ? 0xa2 : 0x22, nullptr);
  }
  if (HModel landscape = s->models[MODEL_LANDSCAPE]) {
    // Rendered with no elapsed time and no list, so nothing is queued for drawing, ahead of the
    // action point query that follows.
    ModelRender(landscape, 0, nullptr, 0);
    TArray<ModelVec3> points, directions;
    ModelGetActionPoints(landscape, ACTION_POINT_SPOT, &points, &directions);
    if (!FirstPoint(points, directions, s->spotPos, s->spotDir)) {
      s->spotPos[0] = s->spotPos[1] = s->spotPos[2] = 0;
      s->spotDir[0] = s->spotDir[1] = s->spotDir[2] = 0;
    }
  }
  Place(s->models[MODEL_STAND], s->spotPos, s->spotDir);
}

void PregameDrawDestroy(PregameScene *s) {
  // Handles are set to null once closed, because the tick and render code test them before use.
  // Lights are closed before the zone that two of them were created in.
  for (HModel &model : s->models) {
    HandleCloseSafe(model);
    model = nullptr;
  }
  for (HGrLight *light : {&s->keyLight, &s->fillLight, &s->rimLight}) {
    HandleCloseSafe(*light);
    *light = nullptr;
  }
  HandleCloseSafe(s->lightZone);
  s->lightZone = nullptr;
}

void PregameDrawTickLights(PregameScene *s) {
  if (!s->keyLight)
    return;
  // The same values as in PregameDrawCreate, applied again on each tick; a change to one place has
  // to be made in the other as well.
  const uint8_t keyColor[3] = {70, 73, 80}, keyAmbient[3] = {99, 77, 52};
  float dir[3];
  KeyDirection(dir);
  GrLightSetDirection(s->keyLight, dir, true);
  GrLightSetAmbient(s->keyLight, keyAmbient, 0.35f);
  GrLightSetDiffuse(s->keyLight, keyColor, 0.8f);
}

void PregameDrawPlaceMarker(PregameScene *s, UiCharModel *model) {
  TArray<ModelVec3> points, directions;
  model->GetActionPoints(ACTION_POINT_HEAD, &points, &directions);
  // Defaults for a model without the head point: 60 units above the origin, since up is negative
  // z, facing along y.
  float pos[3] = {0, 0, -60}, dir[3] = {0, 1, 0};
  FirstPoint(points, directions, pos, dir);
  Place(s->models[MODEL_MARKER], pos, dir);
}

uint32_t PregameDetailModel(uint32_t deviceCaps, uint32_t shaderLevel) {
  // Returns an index into the scene's models, so the render code can use it directly. Both the
  // capability bit and shader level 2 are needed for the detailed version.
  return (deviceCaps & DETAIL_CAPS_BIT) && shaderLevel >= 2 ? MODEL_DETAIL_HIGH : MODEL_DETAIL_LOW;
}

void PregameDrawRender(PregameScene *s, float dt, UiCharModel *focused) {
  // Two sines of different speed make the wind's direction wander, and the scaling holds its
  // strength at 5.6 in total. At windTime 0 the raw vector is about (0, 0.124), which becomes (0,
  // 5.6). A zero vector stays zero and avoids the division.
  float wind[3] = {std::sin(2.223f * s->windTime), std::sin(3.223f * s->windTime + 0.1243123f), 0};
  float len = std::hypot(wind[0], wind[1]);
  for (float &w : wind)
    w = len > 0 ? 5.6f * w / len : 0;
  ModelSetWind(wind);

  PregameComputeCamera(s, s->eye, s->lookAt);
  // Left at full length for the model view and the sky. The sound listener gets a unit copy, which
  // falls back to straight along y if eye and look-at point coincide.
  float view[3] = {s->lookAt[0] - s->eye[0], s->lookAt[1] - s->eye[1], s->lookAt[2] - s->eye[2]};
  float viewLen = std::sqrt(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
  float facing[3] = {0, 1, 0};
  if (viewLen > 0)
    for (int i = 0; i < 3; ++i)
      facing[i] = view[i] / viewLen;
  SndSetListener(s->eye, facing);
  GrDeviceFlush(nullptr);
  ModelViewSet(s->eye, view);

  // Model 4 shows the scene as post-processing left it; the target is
  // remade with the screen, so follow it.
  HGrTexture target = PostProcGetRenderTarget(POSTPROC_TARGET_SCENE);
  if (target != s->renderTarget) {
    s->renderTarget = target;
    if (s->models[MODEL_REFLECTION])
      ModelSetBlitTexture(s->models[MODEL_REFLECTION], BLIT_SCENE, target);
  }

  ModelRenderList &list = s->sceneModels;
  ModelRenderList &effects = s->effectModels;
  list.Clear();
  effects.Clear();
  if (s->models[MODEL_LANDSCAPE])
    ModelRender(s->models[MODEL_LANDSCAPE], dt, &list, 0);
  if (target && s->models[MODEL_REFLECTION])
    ModelRender(s->models[MODEL_REFLECTION], dt, &effects, 0);
  uint32_t detail = PregameDetailModel(GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS),
                                       GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_LEVEL));
  // Two fixed models and whichever ground detail the device can draw, so models 2 and 3 never
  // appear together.
  for (uint32_t i : {7u, 8u, detail})
    if (s->models[i])
      ModelRender(s->models[i], dt, &list, 0);
  // The stand and the marker belong to the character, so they are drawn only when one is focused.
  if (focused) {
    for (uint32_t i : {(uint32_t)MODEL_STAND, (uint32_t)MODEL_MARKER})
      if (s->models[i])
        ModelRender(s->models[i], dt, &list, 0);
    // Remembers where the character's models begin, so that the light zone covers them and not the
    // landscape. If the list grows from 6 to 9, the zone goes to 3 models starting at index 6. The
    // pointer is fetched after appending, because growing may move the array.
    uint32_t first = list.Count();
    focused->AppendModels(&list);
    if (s->lightZone && list.Count() > first)
      GrModelsSetLightZone(list.Count() - first, list.Ptr() + first, s->lightZone);
  }

  // Both transforms are pushed here and popped in reverse order at the end, so the caller's
  // projection and view survive the pass.
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  FrameSetProjection(s->frame, s->fov.current, FAR_PLANE, 2);
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, s->eye, s->lookAt, UP);
  // Must come before the sky replaces the view transform, since these models take the one in force
  // now.
  if (list.Count())
    GrModelsSetView(list.Count(), list.Ptr());
  if (effects.Count())
    GrModelsSetView(effects.Count(), effects.Ptr());
  // The sky keeps its distance: seen from the origin along the view.
  uint32_t skyFirst = list.Count();
  if (s->models[MODEL_SKY])
    ModelRender(s->models[MODEL_SKY], dt, &list, 0);
  // The same direction without the eye's position, so moving the camera never brings the sky
  // nearer. Only the entries added after skyFirst get this view; the earlier ones keep theirs.
  if (list.Count() > skyFirst) {
    const float origin[3] = {0, 0, 0};
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, origin, view, UP);
    GrModelsSetView(list.Count() - skyFirst, list.Ptr() + skyFirst);
  }
  const uint32_t color = FOG_COLOR;
  // The fog settings are made on a pushed copy and last just for the post-processing call that
  // draws both lists.
  GrDevicePushHaze(nullptr);
  GrDeviceSetHaze(nullptr, &color, 1190, 13503);
  GrDeviceSetHazeHeight(nullptr, 4999, 5000);
  PostProcRender(list, &effects, true, &color);
  GrDevicePopHaze(nullptr);
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
  // The lists are kept in the scene for reuse, but their contents are valid for this frame only.
  list.Clear();
  effects.Clear();
}
