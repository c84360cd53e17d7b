// The store's 3D backdrop: five models cross-faded by weight springs, a
// background colour gliding between per-page colours, a title overlay on
// the category pages, and one tune per group of entries.
#include <algorithm>
#include <cmath>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "yv/ui/store/store.h"

namespace {

// Creating, closing and rendering the five models goes through this table, so a replacement table
// can stand in for the engine. The overlay quad does not use it and is closed with HandleClose
// directly.
const StoreBackdropServices DEFAULT_SERVICES = {
    ModelCreate,
    [](HModel model) { HandleClose(model); },
    ModelRender,
};
const StoreBackdropServices *s_services = &DEFAULT_SERVICES;

const StoreBackdropServices &Svc() {
  return *s_services;
}

enum : uint32_t {
  BACKDROP_MODELS = 5,
  MODEL_CREATE_FLAGS = 130,
  OVERLAY_ART = 200556,
  // The art loads with texture flags 48 (the frame art cache's own); it
  // blends over the scene as the UI's art does.
  OVERLAY_TEX_OP = 7,
  OVERLAY_LAYER_FLAGS = 0x180,
  MUSIC_MODE = 4,
  CLEAR_COLOR_AND_DEPTH = 3,
};

// The position in this list is the model number that the target tables below refer to.
const uint32_t MODEL_FILES[BACKDROP_MODELS] = {193159, 193156, 296983, 272066, 200569};

// The spring's rate is 2 divided by this time: 2 per second for the colour and 8 for the weights,
// so models change over four times as fast as the background.
constexpr float COLOUR_SMOOTH_TIME = 1.0f;
constexpr float WEIGHT_SMOOTH_TIME = 0.25f;
constexpr float FIELD_OF_VIEW = 1.3089969f;  // 75 degrees
constexpr float FAR_PLANE = 1000;
// A fully weighted model shows at 40 percent.
constexpr float MODEL_OPACITY = 0.4f;
constexpr float OVERLAY_OFFSET_CATEGORY = 105;

// The model to fade in, as an index into MODEL_FILES, and the background colour in 0 to 255 steps.
struct BackdropTarget {
  uint32_t model;
  uint8_t red, green, blue;
};

// Per page state.
const BackdropTarget STATE_TARGETS[STORE_STATES] = {
    {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
    {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
    {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
};

// Replaces the page's own target when the shown entry belongs to a group, and adds a tune. GroupOf
// returns indexes into GROUPS, so the order of the two must match.
struct BackdropGroup {
  BackdropTarget target;
  uint32_t music;
};
const BackdropGroup GROUPS[] = {
    {{0, 4, 16, 97}, 0xa916deda},
    {{1, 95, 66, 22}, 0x41bdbc26},
    {{3, 113, 63, 106}, 0x6838b489},
    {{2, 60, 25, 39}, 0xf1145736},
};

// The group of a store entry, or -1 when it has none.
int32_t GroupOf(uint32_t entry) {
  // The ranges leave gaps on purpose of the final return: 18 to 26, 30, 37 to 42 and everything
  // from 49 up belong to no group.
  if (entry <= 6 || entry == 27 || (entry >= 31 && entry <= 36) || (entry >= 43 && entry <= 48))
    return 0;
  if ((entry >= 7 && entry <= 13) || entry == 28)
    return 1;
  if (entry == 14 || entry == 15 || entry == 29)
    return 2;
  if (entry == 16 || entry == 17)
    return 3;
  return -1;
}

// Limits the value before the cast, because a spring can overshoot its target and converting an
// out-of-range float to uint8_t is undefined.
uint8_t ToByte(float value) {
  const float rounded = std::round(value);
  return rounded <= 0 ? 0 : rounded >= 255 ? 255 : (uint8_t)rounded;
}

void CloseOverlay(StoreBackdrop *backdrop) {
  if (backdrop->overlayModel) {
    HandleClose(backdrop->overlayModel);
    backdrop->overlayModel = nullptr;
  }
}

// Rebuilds the overlay quad when layer bit 0 is dirty. The old quad is closed before the early
// returns, so a page without an overlay ends up with none instead of keeping the previous page's.
void OnDrawContent(StoreBackdrop *backdrop, const FrameDrawRec *rec) {
  if (!rec || !(rec->dirtyLayers & 1))
    return;
  CloseOverlay(backdrop);
  const uint32_t state = backdrop->state;
  // STORE_STATES itself is the value Init sets before a page has been chosen; it gets no overlay
  // either.
  if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE || state >= STORE_STATES)
    return;
  const float height = rec->clientSize[1];
  // Also protects the division by height below.
  if (!(height > 0))
    return;
  const float offset = state >= STORE_STATE_STORE_START ? OVERLAY_OFFSET_CATEGORY : 0;
  char16_t art[FILE_ID_PATH_CHARS];
  FileIdToPath(OVERLAY_ART, art);
  HGrMaterial material = FrameArtGetMaterial(art, OVERLAY_TEX_OP, OVERLAY_LAYER_FLAGS);
  if (!material)
    return;
  // The art's top at the frame's top; its lower edge offset pixels short
  // of the bottom.
  const FrameRect rect = {0, 0, rec->clientSize[0], height};
  // The quad covers the whole frame and the offset only changes the texture range. At a height of
  // 700, an offset of 105 ends it at 1 - 0.15 = 0.85; with no offset it ends at 1.
  backdrop->overlayModel =
      FrameModelCreateQuad(rect, FramePoint{0, 0}, FramePoint{1, 1 - offset / height}, material);
  if (backdrop->overlayModel) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(backdrop->overlayModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
  }
}

void OnDraw3D(StoreBackdrop *backdrop, uint32_t frame, const FrameRenderRec *rec) {
  HGrDevice device = FrameSystemGetDevice();
  // Packs the colour as opaque ARGB: 4, 16, 97 becomes 0xFF041061.
  const uint32_t colour = 0xFF000000u | (uint32_t)ToByte(backdrop->colour.value[0]) << 16 |
                          (uint32_t)ToByte(backdrop->colour.value[1]) << 8 |
                          ToByte(backdrop->colour.value[2]);
  // Both matrices are saved here and restored at the end, so an early return added in between
  // would leave the stacks unbalanced.
  GrTransformPush(GR_TRANSFORM_PROJECTION);
  GrTransformPush(GR_TRANSFORM_VIEW);
  FrameSetProjection(frame, FIELD_OF_VIEW, FAR_PLANE, GR_PERSPECTIVE_VERTICAL);
  // The camera sits 60 units back on the x axis looking along +x, with negative z as up. DIRECTION
  // must agree with EYE and TARGET, since the models are rendered with it and the view matrix is
  // built from the other two.
  static const float EYE[3] = {-60, 0, 0}, TARGET[3] = {0, 0, 0}, UP[3] = {0, 0, -1};
  static const float DIRECTION[3] = {1, 0, 0};
  GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
  GrTransformLookAt(GR_TRANSFORM_VIEW, EYE, TARGET, UP);
  if (rec)
    GrDeviceSetViewport(device, GrViewport{rec->viewport.x0, rec->viewport.y0, rec->viewport.x1,
                                           rec->viewport.y1});
  GrDeviceClear(device, CLEAR_COLOR_AND_DEPTH, &colour);

  ModelRenderList parts(16);
  for (uint32_t i = 0; i < BACKDROP_MODELS; ++i) {
    if (!backdrop->models[i])
      continue;
    // Emptied for each model, so that a model's alpha reaches its own parts and not those of the
    // one before.
    parts.Clear();
    ModelViewPush();
    ModelViewSet(EYE, DIRECTION);
    // Runs for models at weight 0 too; without a render record the time passed is 0.
    Svc().modelRender(backdrop->models[i], rec ? rec->seconds : 0, &parts, 0);
    ModelViewPop();
    if (!parts.Count())
      continue;
    // A spring retargeted while moving can pass its target a little: a
    // weight below 0 must not wrap round to an opaque model.
    const float weight = std::clamp(backdrop->weights[i].value, 0.0f, 1.0f);
    // Full weight gives 0.4 * 255 = 102 and half weight gives 51.
    const uint8_t alpha = (uint8_t)std::lround(weight * MODEL_OPACITY * 255);
    for (uint32_t p = 0; p < parts.Count(); ++p)
      GrModelSetAlpha(parts[p], alpha);
    GrModelsSetView(parts.Count(), parts.Ptr());
    GrDeviceDrawModels(device, parts.Count(), parts.Ptr(), 0);
    GrDeviceFlush(device);
  }

  if (backdrop->overlayModel) {
    // Flat over the frame, in its own units.
    FramePoint size = {};
    FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
    const float rect[4] = {0, 0, size.x, size.y};
    // Overwrites the perspective matrices in place, which is fine because the pops below bring
    // back the caller's. The overlay has to come after the models for the same reason.
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, FAR_PLANE);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    const float ahead[3] = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, ahead);
    GrModelSetView(backdrop->overlayModel);
    GrDeviceDrawModels(device, 1, &backdrop->overlayModel, 0);
    GrDeviceFlush(device);
  }
  GrTransformPop(GR_TRANSFORM_VIEW, 1);
  GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

}  // namespace

// Null selects the default table. The previous table is returned so a caller can put it back; the
// pointer is kept, not copied, so the table must outlive its use.
const StoreBackdropServices *StoreBackdropSetServices(const StoreBackdropServices *services) {
  const StoreBackdropServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const StoreBackdropServices *StoreBackdropDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Moves a value toward its target as a critically damped spring, with e approximating exp(-x) by a
// cubic series. With smoothTime 0.25 and dt 0.125, omega is 8, x is 1 and e is 0.375; from 0 at
// rest toward 1, the value becomes 0.25 and the velocity 3. smoothTime must not be 0.
void StoreSpringStep(float smoothTime, float dt, float *value, float target, float *velocity) {
  const float omega = 2 / smoothTime;
  const float x = omega * dt;
  const float e = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
  const float d = *value - target;
  const float t = (*velocity + omega * d) * dt;
  *velocity = (*velocity - omega * t) * e;
  *value = target + (d + t) * e;
}

// Must run before the first tick, because the smoothing times it sets are divisors in
// StoreSpringStep. It overwrites the model handles without closing them, so an opened backdrop
// needs StoreBackdropClose first.
void StoreBackdropInit(StoreBackdrop *backdrop) {
  *backdrop = {};
  backdrop->colour.smoothTime = COLOUR_SMOOTH_TIME;
  for (StoreSpring1 &weight : backdrop->weights)
    weight.smoothTime = WEIGHT_SMOOTH_TIME;
  backdrop->state = STORE_STATES;
}

// Overwrites the handles without closing old ones, so a second open needs a close in between. A
// model that comes back null is skipped when drawing and closing.
void StoreBackdropOpen(StoreBackdrop *backdrop) {
  const float origin[3] = {0, 0, 0};
  for (uint32_t i = 0; i < BACKDROP_MODELS; ++i) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(MODEL_FILES[i], name);
    backdrop->models[i] = Svc().modelCreate(name, origin, MODEL_CREATE_FLAGS, nullptr);
  }
}

// Every handle is nulled after closing, so a second call does nothing and a later draw finds no
// models.
void StoreBackdropClose(StoreBackdrop *backdrop) {
  CloseOverlay(backdrop);
  for (HModel &model : backdrop->models) {
    if (model)
      Svc().modelClose(model);
    model = nullptr;
  }
}

// Sets targets only; values and velocities move in StoreBackdropTick, so a change in mid-fade
// continues from where things stand. The overlay follows the new state at the next content draw
// with layer bit 0 dirty.
void StoreBackdropSetTarget(StoreBackdrop *backdrop, uint32_t state, uint32_t shownEntry) {
  ASSERT(state < STORE_STATES);
  backdrop->state = state;
  // The start page ignores the shown entry. Elsewhere entry 14 gives group 2, hence model 3 and
  // its colour, while entry 20 has no group: the page's own target applies and the music is left
  // as it is.
  const int32_t group = state == STORE_STATE_START_PAGE ? -1 : GroupOf(shownEntry);
  BackdropTarget target = STATE_TARGETS[state];
  if (group >= 0) {
    target = GROUPS[group].target;
    StoreSvc().setMusic(MUSIC_MODE, (int32_t)GROUPS[group].music);
  }
  backdrop->colour.target[0] = target.red;
  backdrop->colour.target[1] = target.green;
  backdrop->colour.target[2] = target.blue;
  for (uint32_t i = 0; i < BACKDROP_MODELS; ++i)
    backdrop->weights[i].target = i == target.model ? 1.0f : 0.0f;
}

// The three colour channels are stepped separately but share one smoothing time; each weight
// carries its own.
void StoreBackdropTick(StoreBackdrop *backdrop, float dt) {
  StoreSpring3 &c = backdrop->colour;
  for (uint32_t k = 0; k < 3; ++k)
    StoreSpringStep(c.smoothTime, dt, &c.value[k], c.target[k], &c.velocity[k]);
  for (StoreSpring1 &w : backdrop->weights)
    StoreSpringStep(w.smoothTime, dt, &w.value, w.target, &w.velocity);
}

// Returns true for the three messages it handles, even when a tick arrives without a record and
// nothing moves. The content draw builds the overlay that the custom render later puts over the
// models.
bool StoreBackdropProc(StoreBackdrop *backdrop, const FrameMsgHdr *hdr, void *param, void *) {
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      if (param)
        StoreBackdropTick(backdrop, ((const FrameTickRec *)param)->smoothed);
      return true;
    case FRAME_MSG_DRAW:
      OnDrawContent(backdrop, (const FrameDrawRec *)param);
      return true;
    case FRAME_MSG_RENDER_CUSTOM:
      OnDraw3D(backdrop, hdr->frameId, (const FrameRenderRec *)param);
      return true;
  }
  return false;
}
