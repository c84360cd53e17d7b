// Agent shadows: blobs and silhouettes, their fade with distance and light,
// and the hand-over of silhouette textures to the nearest agents.
#include "yv/agentview/avshadow.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/path/pathapi.h"
#include "yv/agentview/agentview.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avcomposite.h"
#include "yv/agentview/avmodel.h"

namespace {

constexpr uint32_t SHADOW_KEY = HandleKey("shdw");
constexpr float SHADOW_MAX_RADIUS = 150;
constexpr float SHADOW_MAX_HEIGHT = 200;
constexpr float SHADOW_BOUND_GROWTH = 10;
// Counts calls of ShadowFitOverlay without growth, not milliseconds.
constexpr uint32_t SHADOW_PERIOD = 500;
constexpr float SHADOW_FADE_RATE = 4;  // a quarter of a second
constexpr uint32_t SHADOW_LAYER_FLAGS = 10;
constexpr uint32_t SHADOW_BLOB_FLAGS = 0x20;
// The limits keep the sine well away from zero and bound cos / sin between about 0.09 and 1.19, so
// a shadow of the greatest height of 200 stretches by at most about 238.
constexpr float SHADOW_ELEVATION_MIN = 0.6981317f;  // 40 degrees
constexpr float SHADOW_ELEVATION_MAX = 1.4835298f;  // 85 degrees

// A group of -1 goes with a textureIndex of -1 and means a blob; otherwise textureIndex is a
// texture the shadow holds until it is returned to that group. While inTransition is set, the
// shadow is also in s_shadow.transitions and may count as a promise in its target group, so these
// change together.
struct Shadow : CRefObject {
  float radiusBound = 0, heightBound = 0;
  float periodMaxRadius = 0, periodMaxHeight = 0;
  uint32_t periodCount = 0;
  float fade = 1;
  // Per second: positive fades out, negative fades in, and 0 makes ShadowFade ignore the fade
  // value altogether.
  float fadeRate = 0;
  HMapOverlay overlay = nullptr;
  float position[3] = {};
  float sortDistance = 0;
  // Set when the shadow loses its silhouette; the blob is sized at the next ShadowUpdate, which
  // has the model at hand.
  bool needsBlob = false;
  int32_t group = -1;
  int32_t textureIndex = -1;
  int32_t targetGroup = -1;
  bool inTransition = false;
  bool priority = false;
  bool eligible = false;
  float scale = 1;

  ~Shadow() override;
};

struct ShadowGroup {
  uint32_t count = 0;
  uint32_t size = 0;
  uint32_t first = 0;  // its first texture
  TArray<int32_t> freeIndices;
  // Transitions under way that will take a texture from this group. ShadowInit leaves that many
  // free textures alone.
  uint32_t promised = 0;
};

struct ShadowConfig {
  uint32_t count;
  uint32_t size;
};

struct ShadowState {
  float light[3] = {};  // cos, sin, cos / sin
  HGrTexture blob = nullptr;
  // Neither list owns its shadows; each shadow removes itself from them in its destructor.
  TArray<Shadow *> eligible;
  TArray<Shadow *> transitions;
  TArray<ShadowGroup *> groups;
  TArray<HGrTexture> textures;
  uint32_t quality = 0;
  const ShadowConfig *config = nullptr;  // null: blobs only
  uint32_t configCount = 0;
  bool ready = false;
};

ShadowState s_shadow;

const ShadowConfig SHADOW_CONFIG_2[] = {{1, 128}};
const ShadowConfig SHADOW_CONFIG_3[] = {{9, 128}};
const ShadowConfig SHADOW_CONFIG_4[] = {{32, 256}};

Shadow *ShadowFromHandle(HShadow handle) {
  Shadow *shadow = static_cast<Shadow *>(HandleGetObject(handle, SHADOW_KEY));
  ASSERT_MSG(shadow, "shadow");
  return shadow;
}

HGrTexture ShadowGroupTexture(int32_t index) {
  if (index < 0)
    return s_shadow.blob;
  ASSERT_MSG((uint32_t)index < s_shadow.textures.Count(), "index < m_texture.Count()");
  return s_shadow.textures[(uint32_t)index];
}

// Takes the top free texture of the group.
int32_t ShadowTakeTexture(int32_t group) {
  // The group must have a free texture by now, so callers return the old textures before taking
  // new ones.
  if (group < 0)
    return -1;
  ASSERT_MSG((uint32_t)group < s_shadow.groups.Count(), "group < m_freeIndices.Count()");
  ShadowGroup *g = s_shadow.groups[(uint32_t)group];
  ASSERT_MSG(g->freeIndices.Count(), "m_freeIndices[group].Count()");
  return g->freeIndices.Pop();
}

void ShadowReturnTexture(Shadow *shadow) {
  // Does nothing for a blob shadow. The check against the group count covers shadows that outlive
  // the groups, as after ShadowsShutdown.
  if (shadow->textureIndex >= 0 && shadow->group >= 0 &&
      (uint32_t)shadow->group < s_shadow.groups.Count())
    s_shadow.groups[(uint32_t)shadow->group]->freeIndices.Add(shadow->textureIndex);
  shadow->textureIndex = -1;
}

void ShadowRemoveFrom(TArray<Shadow *> *list, Shadow *shadow) {
  for (uint32_t i = 0; i < list->Count(); ++i)
    if ((*list)[i] == shadow) {
      // Keeps the order of the rest, which the stable sort by distance uses to settle ties.
      list->DeleteOrdered(i);
      return;
    }
}

void ShadowMakeBlob(Shadow *shadow, HModel model) {
  const AvShadowServices &sv = AvShadowServ();
  float radius, top, bottom;
  AvModel().getBoundingCylinder(model, 1, &radius, &top, &bottom);
  // A blob covers three quarters of the scaled radius: radius 40 at scale 1.5 gives 45. From a
  // scaled radius of 200 upwards the limit of 150 applies.
  float size = std::min(radius * shadow->scale * 0.75f, SHADOW_MAX_RADIUS);
  if (shadow->overlay)
    sv.overlaySetRadius(shadow->overlay, size);
  else
    shadow->overlay = sv.overlayCreate(size, s_shadow.blob, SHADOW_LAYER_FLAGS);
  shadow->needsBlob = false;
}

// Bounds grow at once (with room to spare) and shrink only to the largest
// seen over a period, so the overlay is not rebuilt every frame.
void ShadowFitOverlay(Shadow *shadow, float r, float h) {
  r = std::min(r, SHADOW_MAX_RADIUS);
  h = std::min(h, SHADOW_MAX_HEIGHT);
  bool grew = false;
  // With a bound of 0, a radius of 30 sets the bound to 40; up to 40 nothing is rebuilt, and 41
  // would raise it to 51. The cap applies before the margin, so a bound can reach 160.
  if (r > shadow->radiusBound) {
    shadow->radiusBound = r + SHADOW_BOUND_GROWTH;
    grew = true;
  }
  if (h > shadow->heightBound) {
    shadow->heightBound = h + SHADOW_BOUND_GROWTH;
    grew = true;
  }
  if (!grew) {
    shadow->periodMaxRadius = std::max(shadow->periodMaxRadius, r);
    shadow->periodMaxHeight = std::max(shadow->periodMaxHeight, h);
    if (++shadow->periodCount < SHADOW_PERIOD)
      return;
    // Shrinking leaves no margin, so the next larger pose grows the bound again with its 10 to
    // spare.
    shadow->radiusBound = shadow->periodMaxRadius;
    shadow->heightBound = shadow->periodMaxHeight;
  }
  // Growth in either direction restarts the period for both, since the maxima seen so far belong
  // to the old bounds.
  shadow->periodCount = 0;
  shadow->periodMaxRadius = shadow->periodMaxHeight = 0;
  float rb = shadow->radiusBound;
  // The rectangle stretches along x by the length the height casts: a height bound of 110 with the
  // sun at 60 degrees adds 110 * 0.577, about 64. An overlay is created only when the rectangle
  // has an area.
  float rect[4] = {-rb, -rb, rb + shadow->heightBound * s_shadow.light[2], rb};
  const AvShadowServices &sv = AvShadowServ();
  if (shadow->overlay)
    sv.overlaySetRect(shadow->overlay, rect);
  else if (rect[2] > rect[0] && rect[3] > rect[1])
    shadow->overlay =
        sv.overlayCreateRect(rect, ShadowGroupTexture(shadow->textureIndex), SHADOW_LAYER_FLAGS);
}

// Distance and light give the overlay's colour; false when it shows nothing.
bool ShadowFade(Shadow *shadow, float elapsed, float distance) {
  const AvShadowServices &sv = AvShadowServ();
  float m = 1;
  // Full strength up to 1000, then a straight line down to 0 at the far distance. At 1250 the
  // factor is 250 / 500 = 0.5, or 1250 / 1500 = 0.83 at preference 4.
  if (distance > 1000) {
    float farthest = sv.preference() == 4 ? 2500.0f : 1500.0f;
    m = (farthest - distance) / (farthest - 1000);
  }
  // The fade limits the distance factor instead of multiplying it. Reaching 0 or 1 stops the fade,
  // and from then on its value no longer counts, so ShadowsFinishTransitions has to run before the
  // next update of a shadow that has faded to 0, or it would show at full strength again.
  if (shadow->fadeRate != 0) {
    shadow->fade = std::clamp(shadow->fade - shadow->fadeRate * elapsed, 0.0f, 1.0f);
    m = std::min(m, shadow->fade);
    if (shadow->fade == 0 || shadow->fade == 1)
      shadow->fadeRate = 0;
  }
  // Beyond the far distance the factor would turn negative.
  m = std::max(m, 0.0f);
  AvShadowEnvironment env;
  sv.environment(&env);
  // The weights add up to 1, so grey light gives its own value. Ambient 128 at intensity 1 and
  // bias 0 makes t = 1 - 128 / 255, about 0.5; brighter ambient light lowers t.
  float lum = 0.212671f * env.ambient[0] + 0.71516f * env.ambient[1] + 0.072169f * env.ambient[2];
  float t = std::min(1 - env.ambientIntensity * lum / 255 + env.shadowBias, 0.75f);
  uint8_t bgra[4] = {0, 0, 0, 255};
  for (int i = 0; i < 3; ++i) {
    // A negative bias could push a channel past a byte.
    float c = std::nearbyint(m * (255 - t * env.shadowColor[i]));
    // Writes red, green and blue into blue-green-red order. With m = 1, t = 0.5 and a shadow
    // colour channel of 100, the byte is 255 - 50 = 205.
    bgra[2 - i] = (uint8_t)std::clamp(c, 0.0f, 255.0f);
  }
  // Done even when m is 0, so the overlay turns black and does not keep its last visible colour
  // while the caller skips the rest.
  if (shadow->overlay)
    sv.overlaySetColor(shadow->overlay, bgra);
  return m != 0;
}

// The group each shadow should hold after sorting: the first group takes
// the nearest (its texture count), the next the following, the rest none.
int32_t ShadowGroupForRank(uint32_t rank) {
  // With groups of 1 and 9 textures, rank 5 would pass the first group, become 4 and land in the
  // second; rank 10 would get -1, a blob.
  for (uint32_t g = 0; g < s_shadow.groups.Count(); ++g) {
    if (rank < s_shadow.groups[g]->count)
      return (int32_t)g;
    rank -= s_shadow.groups[g]->count;
  }
  return -1;
}

void ShadowsSortByDistance(const float point[3]) {
  ShadowState &s = s_shadow;
  ASSERT_MSG(s.eligible.Count() != 0, "count != 0");
  ASSERT_MSG(s.transitions.Count() == 0, "s_transitionArray.Count() == 0");
  for (uint32_t i = 0; i < s.eligible.Count(); ++i) {
    Shadow *sh = s.eligible[i];
    float dx = sh->position[0] - point[0], dy = sh->position[1] - point[1],
          dz = sh->position[2] - point[2];
    // The small addend puts an ordinary shadow lying exactly on the point behind a priority
    // shadow, whose distance counts as 0.
    sh->sortDistance = sh->priority ? 0 : dx * dx + dy * dy + dz * dz + 0.0001f;
  }
  // Stable, so shadows at equal distance keep their order and do not trade textures from one tick
  // to the next.
  std::stable_sort(s.eligible.Ptr(), s.eligible.Ptr() + s.eligible.Count(),
                   [](const Shadow *a, const Shadow *b) {
                     return a->sortDistance < b->sortDistance;
                   });
}

void ShadowSwitchOverlay(Shadow *shadow) {
  if (!shadow->overlay)
    return;
  AvShadowServ().overlaySetTexture(shadow->overlay, ShadowGroupTexture(shadow->textureIndex));
  if (shadow->group < 0)
    shadow->needsBlob = true;
}

// Textures change hands in two passes, so that a shadow taking a texture
// never waits on one that gives its own back later in the list.
void ShadowsSwap(TArray<Shadow *> *changed, const TArray<int32_t> &targets) {
  // Returning reads the shadow's old group, which is why the group is overwritten only in the
  // second pass.
  for (uint32_t i = 0; i < changed->Count(); ++i)
    ShadowReturnTexture((*changed)[i]);
  for (uint32_t i = 0; i < changed->Count(); ++i) {
    Shadow *sh = (*changed)[i];
    sh->textureIndex = ShadowTakeTexture(targets[i]);
    sh->group = targets[i];
    ShadowSwitchOverlay(sh);
  }
}

void ShadowsCancelTransitions() {
  ShadowState &s = s_shadow;
  for (uint32_t i = 0; i < s.transitions.Count(); ++i) {
    Shadow *sh = s.transitions[i];
    // Takes back the promise made when the transition began. The shadow keeps the texture it holds
    // and returns to full strength at once.
    if (sh->targetGroup >= 0 && (uint32_t)sh->targetGroup < s.groups.Count())
      --s.groups[(uint32_t)sh->targetGroup]->promised;
    sh->inTransition = false;
    sh->targetGroup = -1;
    sh->fade = 1;
    sh->fadeRate = 0;
  }
  s.transitions.Clear();
}

void ShadowsReassign(const float point[3]) {
  ShadowState &s = s_shadow;
  if (!s.eligible.Count())
    return;
  // A hand-over in progress would hold textures the new order wants.
  ShadowsCancelTransitions();
  ShadowsSortByDistance(point);
  TArray<Shadow *> changed;
  TArray<int32_t> targets;
  // The textures suffice: a group is the target of at most `count` ranks, those already in it keep
  // theirs, and the others take what the first pass of ShadowsSwap gives back.
  for (uint32_t i = 0; i < s.eligible.Count(); ++i) {
    int32_t target = ShadowGroupForRank(i);
    if (s.eligible[i]->group != target) {
      changed.Add(s.eligible[i]);
      targets.Add(target);
    }
  }
  ShadowsSwap(&changed, targets);
}

// Shadows are not told, so any that live on must have returned their textures and switched their
// overlays first, as ShadowConfigure makes them do.
void ShadowsDestroyGroups() {
  ShadowState &s = s_shadow;
  for (uint32_t i = 0; i < s.groups.Count(); ++i)
    delete s.groups[i];
  s.groups.Clear();
  for (uint32_t i = 0; i < s.textures.Count(); ++i)
    AvShadowServ().textureClose(s.textures[i]);
  s.textures.Clear();
}

void ShadowsBuildGroups() {
  ShadowState &s = s_shadow;
  ShadowsDestroyGroups();
  for (uint32_t g = 0; g < s.configCount; ++g) {
    ShadowGroup *group = new ShadowGroup;
    group->count = s.config[g].count;
    group->size = s.config[g].size;
    // Texture indices run through all groups: after a group of 9 the next one starts at index 9.
    // Shadows and free lists store these global indices.
    group->first = s.textures.Count();
    for (uint32_t i = 0; i < group->count; ++i)
      s.textures.Add(AvShadowServ().renderTargetCreate(group->size));
    // The stack's top is the group's first texture.
    for (uint32_t i = group->count; i--;)
      group->freeIndices.Add((int32_t)(group->first + i));
    s.groups.Add(group);
  }
}

void ShadowConfigure(const ShadowConfig *config, uint32_t count) {
  ShadowState &s = s_shadow;
  // Qualities 0 and 1 both mean no configuration, so changing between them stops here.
  if (config == s.config && count == s.configCount)
    return;
  // Kept even when the device cannot tell yet: the quality may be set
  // before the device exists, and the groups are built at map load.
  s.config = config;
  s.configCount = count;
  if (!s.ready || !AvShadowServ().renderTargetsSupported())
    return;
  ShadowsCancelTransitions();
  // Must happen while the old groups exist, because the indices refer to their textures. Every
  // shadow becomes a blob here, and the following ShadowsTick begins moving the nearest into the
  // new groups.
  for (uint32_t i = 0; i < s.eligible.Count(); ++i) {
    Shadow *sh = s.eligible[i];
    if (sh->group < 0)
      continue;
    ShadowReturnTexture(sh);
    sh->group = -1;
    ShadowSwitchOverlay(sh);
  }
  ShadowsBuildGroups();
}

void ShadowInit(Shadow *shadow, HModel model) {
  ShadowState &s = s_shadow;
  const AvShadowServices &sv = AvShadowServ();
  shadow->scale = sv.modelScale(model);
  float radius, top, bottom;
  AvModel().getBoundingCylinder(model, 0, &radius, &top, &bottom);
  // A shadow that is too big stays a blob for life: it never joins the eligible list, so no
  // hand-over considers it.
  bool tooBig = radius * shadow->scale >= SHADOW_MAX_RADIUS ||
                (top - bottom) * shadow->scale >= SHADOW_MAX_HEIGHT;
  if (!tooBig) {
    for (uint32_t g = 0; g < s.groups.Count(); ++g) {
      ShadowGroup *group = s.groups[g];
      // With two free textures and two promised, a new shadow gets none and starts as a blob;
      // taking one would leave a running transition without its texture.
      if (group->freeIndices.Count() > group->promised) {
        shadow->group = (int32_t)g;
        shadow->textureIndex = group->freeIndices.Pop();
        break;
      }
    }
  }
  if (shadow->group < 0) {
    ShadowMakeBlob(shadow, model);
  } else {
    float r, h;
    sv.modelBounds(model, 0, &r, &h);
    ShadowFitOverlay(shadow, r, h);
  }
  if (!tooBig) {
    shadow->eligible = true;
    s.eligible.Add(shadow);
  }
}

// Leaves no pointer to this shadow in the shared lists. The texture goes back to its group, and an
// unfinished transition withdraws its promise, which would otherwise block a free texture for new
// shadows.
Shadow::~Shadow() {
  AvShadowServ().overlayClose(overlay);
  ShadowReturnTexture(this);
  ShadowRemoveFrom(&s_shadow.eligible, this);
  if (inTransition) {
    if (targetGroup >= 0 && (uint32_t)targetGroup < s_shadow.groups.Count())
      --s_shadow.groups[(uint32_t)targetGroup]->promised;
    ShadowRemoveFrom(&s_shadow.transitions, this);
  }
}

//----------------------------------------------------------------------------
// Seams

HGrTexture ShadowLoadTexture(uint32_t fileId, uint32_t flags) {
  const char16_t *name = AvComposite().archiveFileName(fileId);
  return name ? GrTextureLoad(name, flags) : nullptr;
}

// The environment does not yet report a shadow colour: a grey noon light
// and black shadows.
void ShadowDefaultEnvironment(AvShadowEnvironment *env) {
  *env = AvShadowEnvironment{1.0471976f, {128, 128, 128}, 1, 0, {0, 0, 0}};
}

void ShadowDefaultBounds(HModel model, float, float *radius, float *height) {
  float r, top, bottom;
  AvModel().getBoundingCylinder(model, 0, &r, &top, &bottom);
  // The cylinder comes unscaled, so the scale is applied here to both measures.
  float scale = ModelGetScale(model);
  *radius = r * scale;
  *height = (top - bottom) * scale;
}

// The model from the sun, orthographic, into the texture; a thin border
// stays clear so the silhouette never touches the overlay's edge.
void ShadowDefaultDraw(HModel model, float elapsed, const float position[3], float radius,
                       float height, const float light[3], HGrTexture target) {
  if (!GrDeviceExists() || !target)
    return;
  HGrDevice device = nullptr;  // the current one
  ModelRenderList list;
  ModelRender(model, elapsed, &list, 6);
  GrDevicePushHaze(device);
  // Half the silhouette's extent as seen from the sun: the radius seen from above plus half the
  // height seen from the side. Radius 30 and height 100 at 60 degrees give 30 * 0.866 + 50 * 0.5,
  // about 51.
  float f = radius * light[1] + height / 2 * light[0];
  float rect[4] = {-f, -radius, f, radius};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, rect, 25000);
  // Height counts towards negative z, so the model's middle and the sun's eye point both lie at
  // smaller z than its position. The eye stands 12500 away, half the depth of 25000 given to the
  // projection.
  float centre[3] = {position[0], position[1], position[2] - height / 2};
  float eye[3] = {centre[0] - 12500 * light[0], centre[1], centre[2] - 12500 * light[1]};
  float up[3] = {0, 1, 0};
  GrTransformLookAt(GR_TRANSFORM_VIEW, eye, centre, up);
  GrDeviceSetRenderTarget(device, target, false);
  // The border is about 1% on each side: 1.3 texels of a 128 texture, 2.6 of a 256 one.
  GrDeviceSetViewport(device, GrViewport{0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f});
  uint32_t clear = 0;
  GrDeviceClear(device, 1, &clear);
  GrDeviceDrawModels(device, list.Count(), list.Ptr(), 0);
  GrDeviceFlush(device);
  // Gives the device back its default target and full viewport, so that later drawing does not
  // land in the shadow texture.
  GrDeviceSetRenderTarget(device, nullptr, true);
  GrDeviceSetViewport(device, GrViewport{0.0f, 0.0f, 1.0f, 1.0f});
  GrDevicePopHaze(device);
  for (uint32_t i = 0; i < list.Count(); ++i)
    HandleClose(list[i]);
}

// Filled by position, so the entries must stay in the order of the fields of AvShadowServices.
const AvShadowServices SHADOW_DEFAULT_SERVICES = {
    ShadowLoadTexture,
    [] { return GrDeviceExists() && (GrDeviceGetMetric(nullptr, 19) & 0x80000) != 0; },
    [](uint32_t size) { return GrTextureCreateRenderTarget(Coord2u{size, size}, true); },
    HandleCloseSafe,
    [](float radius, HGrTexture texture, uint32_t flags) {
      return MapOverlayCreate(radius, 1, &texture, &flags);
    },
    [](const float rect[4], HGrTexture texture, uint32_t flags) {
      return MapOverlayCreateRect(rect, 1, &texture, &flags);
    },
    MapOverlaySetRadius,
    MapOverlaySetRect,
    [](HMapOverlay overlay, float x, float y, int32_t plane, const float rotation[2]) {
      PathPos pos = {x, y, (uint32_t)plane, nullptr};
      MapOverlaySetPosition(overlay, pos, rotation);
    },
    MapOverlaySetColor,
    [](HMapOverlay overlay, HGrTexture texture) { MapOverlaySetLayerTexture(overlay, 0, texture); },
    HandleCloseSafe,
    ShadowDefaultEnvironment,
    [] { return AvCharServ().shadowPreference(); },
    ModelGetScale,
    ShadowDefaultBounds,
    ShadowDefaultDraw,
    [](float point[3]) {
      // Measures from the controlled agent. Without a view for it the answer is false, and
      // ShadowsTick falls back to the origin.
      CAgentView *view = ManagerFindAgent(ManagerGetControlledAgent());
      if (!view)
        return false;
      for (int i = 0; i < 3; ++i)
        point[i] = view->GetPosition()[i];
      return true;
    },
};
const AvShadowServices *s_shadowServices = &SHADOW_DEFAULT_SERVICES;

}  // namespace

const AvShadowServices &AvShadowServ() {
  return *s_shadowServices;
}

const AvShadowServices *AvShadowSetServices(const AvShadowServices *services) {
  const AvShadowServices *old = s_shadowServices;
  // Only the pointer is kept, so the services must outlive their use. Null brings back the
  // defaults, and the returned pointer lets a caller restore what was set before.
  s_shadowServices = services ? services : &SHADOW_DEFAULT_SERVICES;
  return old;
}

const AvShadowServices *AvShadowDefaultServices() {
  return &SHADOW_DEFAULT_SERVICES;
}

//============================================================================
// Shadows
//============================================================================

HShadow ShadowCreate(HModel model, const float position[3], bool priority) {
  Shadow *shadow = new Shadow;
  shadow->priority = priority;
  for (int i = 0; i < 3; ++i)
    shadow->position[i] = position[i];
  ShadowInit(shadow, model);
  HShadow handle = HandleCreate(shadow, "HShadow", SHADOW_KEY, nullptr, nullptr);
  // A priority shadow sorts first and gets a silhouette at once, without a fade, even when all
  // textures are taken; the lowest-ranked holder then drops to a blob. One that is too big is not
  // in the list and stays a blob.
  if (priority)
    ShadowsReassign(position);
  return handle;
}

void ShadowUpdate(HShadow handle, HModel model, const float position[3], int32_t plane,
                  float elapsed, float timeScale, float cameraDistance, uint32_t *drawn) {
  Shadow *shadow = ShadowFromHandle(handle);
  const AvShadowServices &sv = AvShadowServ();
  *drawn = 0;
  for (int i = 0; i < 3; ++i)
    shadow->position[i] = position[i];
  // The position is stored before this exit because the distance sort needs it for invisible
  // shadows too. Leaving here also saves drawing the silhouette.
  if (!ShadowFade(shadow, elapsed, cameraDistance))
    return;
  const float rotation[2] = {0, 1};
  if (shadow->textureIndex >= 0) {
    float r, h;
    sv.modelBounds(model, elapsed * timeScale, &r, &h);
    ShadowFitOverlay(shadow, r, h);
    if (shadow->overlay)
      sv.overlaySetPosition(shadow->overlay, position[0], position[1], plane, rotation);
    // Draws with the bounds and not the pose's own r and h, so the texture covers what the overlay
    // was sized for.
    sv.drawSilhouette(model, elapsed * timeScale, position, shadow->radiusBound,
                      shadow->heightBound, s_shadow.light,
                      ShadowGroupTexture(shadow->textureIndex));
    *drawn = 1;
    return;
  }
  if (shadow->needsBlob)
    ShadowMakeBlob(shadow, model);
  if (shadow->overlay)
    sv.overlaySetPosition(shadow->overlay, position[0], position[1], plane, rotation);
}

void ShadowSetFadeOut(HShadow handle, float seconds) {
  Shadow *shadow = ShadowFromHandle(handle);
  shadow->fade = 1;
  // Two seconds give a rate of 0.5. Zero or less means no fade: the shadow goes back to full
  // strength.
  shadow->fadeRate = seconds > 0 ? 1 / seconds : 0;
}

int32_t ShadowGetGroup(HShadow handle) {
  return ShadowFromHandle(handle)->group;
}

bool ShadowIsEligible(HShadow handle) {
  return ShadowFromHandle(handle)->eligible;
}

float ShadowGetFade(HShadow handle) {
  return ShadowFromHandle(handle)->fade;
}

//============================================================================
// Quality and hand-over
//============================================================================

void ShadowSetQuality(uint32_t value) {
  const ShadowConfig *config = nullptr;
  uint32_t count = 0;
  switch (value) {
    case 0:
    case 1:
      break;
    case 2:
      config = SHADOW_CONFIG_2;
      count = 1;
      break;
    case 3:
      config = SHADOW_CONFIG_3;
      count = 1;
      break;
    case 4:
      config = SHADOW_CONFIG_4;
      count = 1;
      break;
    default:
      // A stored preference from elsewhere: the best quality there is.
      LogMsg(2, u"Shadow quality %u out of range, 4 used", value);
      // Recurses just once, since 4 has a case of its own.
      ShadowSetQuality(4);
      return;
  }
  if (value == s_shadow.quality)
    return;
  s_shadow.quality = value;
  ShadowConfigure(config, count);
}

uint32_t ShadowGetQuality() {
  return s_shadow.quality;
}

void ShadowsTick() {
  ShadowState &s = s_shadow;
  // One hand-over at a time: the order is looked at again only after the running transitions have
  // finished or been cancelled.
  if (s.transitions.Count() || !s.eligible.Count())
    return;
  float point[3] = {};
  if (!AvShadowServ().referencePoint(point))
    point[0] = point[1] = point[2] = 0;
  ShadowsSortByDistance(point);
  for (uint32_t i = 0; i < s.eligible.Count(); ++i) {
    Shadow *sh = s.eligible[i];
    int32_t target = ShadowGroupForRank(i);
    // A shadow already in the right group keeps its texture and does not fade. The others start
    // fading out together, still showing their old texture until ShadowsFinishTransitions swaps
    // it.
    if (sh->group == target)
      continue;
    ASSERT_MSG(!sh->inTransition, "m_inProximityTransition == false");
    sh->inTransition = true;
    sh->targetGroup = target;
    sh->fade = 1;
    sh->fadeRate = SHADOW_FADE_RATE;
    if (target >= 0)
      ++s.groups[(uint32_t)target]->promised;
    s.transitions.Add(sh);
  }
}

void ShadowsFinishTransitions() {
  ShadowState &s = s_shadow;
  // The first shadow stands for the whole list, as all began at fade 1 with the same rate.
  // Comparing with exactly 0 works because ShadowFade clamps the value.
  if (!s.transitions.Count() || s.transitions[0]->fade != 0)
    return;
  TArray<int32_t> targets;
  for (uint32_t i = 0; i < s.transitions.Count(); ++i) {
    Shadow *sh = s.transitions[i];
    // Saved before targetGroup is reset, in the order of the transitions, because ShadowsSwap
    // matches targets to shadows by index.
    targets.Add(sh->targetGroup);
    if (sh->targetGroup >= 0)
      --s.groups[(uint32_t)sh->targetGroup]->promised;
    sh->inTransition = false;
    sh->targetGroup = -1;
    sh->fade = 0;
    // ShadowFade subtracts the rate, so a negative one fades in: after 0.1 seconds the fade stands
    // at 0.4.
    sh->fadeRate = -SHADOW_FADE_RATE;
  }
  TArray<Shadow *> changed;
  for (uint32_t i = 0; i < s.transitions.Count(); ++i)
    changed.Add(s.transitions[i]);
  s.transitions.Clear();
  ShadowsSwap(&changed, targets);
}

void ShadowsInit() {
  ShadowState &s = s_shadow;
  const AvShadowServices &sv = AvShadowServ();
  AvShadowEnvironment env;
  sv.environment(&env);
  float elevation = std::clamp(env.sunElevation, SHADOW_ELEVATION_MIN, SHADOW_ELEVATION_MAX);
  s.light[0] = std::cos(elevation);
  s.light[1] = std::sin(elevation);
  s.light[2] = s.light[0] / s.light[1];
  s.blob = sv.textureLoad(SHADOW_BLOB_TEXTURE, SHADOW_BLOB_FLAGS);
  // Blob overlays stay undrawn without their texture.
  if (!s.blob)
    LogMsg(2, u"Shadow blob texture %u is missing", SHADOW_BLOB_TEXTURE);
  // From here on ShadowConfigure rebuilds the groups itself; a quality chosen earlier was only
  // stored and takes effect just below.
  s.ready = true;
  if (sv.renderTargetsSupported())
    ShadowsBuildGroups();
}

void ShadowsShutdown() {
  ShadowState &s = s_shadow;
  // Comes before the groups go, because cancelling lowers their promise counts. Quality and
  // configuration are kept, so the next ShadowsInit builds the same groups.
  ShadowsCancelTransitions();
  ShadowsDestroyGroups();
  AvShadowServ().textureClose(s.blob);
  s.blob = nullptr;
  s.eligible.Clear();
  s.transitions.Clear();
  s.ready = false;
}

//============================================================================
// The character view's calls
//============================================================================

HShadow ShadowCreateForChar(HModel model, bool controlled) {
  float position[3] = {};
  // Only a starting position until the first update brings the character's own. With the default
  // services it stays at the origin when there is no controlled agent.
  AvShadowServ().referencePoint(position);
  return ShadowCreate(model, position, controlled);
}

bool ShadowUpdateForChar(HShadow shadow, HModel model, const float position[3], int32_t plane,
                         float elapsed, float timeScale, float cameraDistance) {
  uint32_t drawn = 0;
  ShadowUpdate(shadow, model, position, plane, elapsed, timeScale, cameraDistance, &drawn);
  // True only when a silhouette was rendered; a blob, though visible, gives false.
  return drawn != 0;
}
