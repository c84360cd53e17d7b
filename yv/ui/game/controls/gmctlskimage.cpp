// The skill image control and the shared icon cache.
#include "yv/ui/game/controls/gmctlskimage.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"
#include "yv/ui/game/controls/gmctltexturecache.h"
#include "yv/ui/uiapi.h"

namespace {

// Used both as a bit number in the dirty mask and as the layer the model is added to. The two uses
// have to agree, or an invalidation would not bring the model back.
constexpr uint32_t CONTENT_LAYER = 5;
constexpr uint32_t MODEL_LAYER = 6;
constexpr uint32_t FALLBACK_COLOR = 0xC0404040;
constexpr uint32_t FRAMES_TEXTURE_FLAGS = GR_TEXTURE_FULL_DETAIL;
constexpr uint32_t SKILL_FLAG_ELITE = 0x4;
constexpr uint32_t PROFESSION_TYPE_FRAME = 10;
constexpr uint32_t CAPS_KEEP_ICONS = 0x8000;
constexpr uint32_t CAPS_NO_KEEP = 0x200;
constexpr uint32_t ICON_FVF = GR_FVF_POSITION | (GR_FVF_TEXCOORD0 << 0) | (GR_FVF_TEXCOORD0 << 1);
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
constexpr uint32_t MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t LAYER_BLEND = 7;
constexpr uint32_t CACHE_TRIM = 100;

// Texel origins of the twelve frame cells in the 256 x 256 frames art.
const uint16_t CELL_ORIGIN[GM_CTL_SKILL_IMAGE_FRAME_CELLS][2] = {
    {0, 56}, {56, 56}, {112, 56}, {168, 56}, {0, 112}, {56, 112},
    {112, 0}, {168, 0}, {0, 0}, {56, 0}, {112, 112}, {168, 112},
};

// ---- The shared icon cache -----------------------------------------------------

GmCtlTextureCache *s_iconTextureCache;
// The cache exists exactly while this is above zero: the first reference creates it and the last
// release deletes it.
uint32_t s_iconTextureCacheReferenceCount;

// ---- Class-wide resources ------------------------------------------------------

HGrTexture sm_desaturationFallbackTexture;
HGrTexture sm_framesTexture;
// One unit square for each frame cell, shared by the images. An image differs from another in its
// material and in which of these it picks.
HGrGeoset sm_iconGeosets[GM_CTL_SKILL_IMAGE_FRAME_CELLS];
// Shared by the images that show no skill. They take duplicates of the handle, so closing an
// image's material leaves these standing.
HGrMaterial sm_emptySkillMaterial;
HGrMaterial sm_emptySkillDesaturatedMaterial;

// The icon inside the frame cell: the icon's layer loads, the frame blends
// over it by its alpha. The desaturating form washes the icon with the
// translucent grey fallback before the frame.
HGrMaterial CreateIconMaterial(HGrTexture icon, bool desaturated) {
  if (desaturated) {
    // The layers are applied in array order, so the grey lies over the icon but under the frame.
    // The grey reuses the icon's coordinate set, which is harmless because a solid texture looks
    // the same at any coordinate.
    const HGrTexture textures[3] = {icon, sm_desaturationFallbackTexture, sm_framesTexture};
    const uint32_t ops[3] = {0, LAYER_BLEND, LAYER_BLEND}, flags[3] = {0, 0, 0};
    const int32_t sets[3] = {0, 0, 1};
    return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, MATERIAL_FLAGS, 0);
  }
  const HGrTexture textures[2] = {icon, sm_framesTexture};
  const uint32_t ops[2] = {0, LAYER_BLEND}, flags[2] = {0, 0};
  // The icon reads coordinate set 0 and the frame set 1, in the order IconVertex stores them.
  const int32_t sets[2] = {0, 1};
  return GrMaterialCreate(2, textures, ops, flags, sets, nullptr, MATERIAL_FLAGS, 0);
}

// The field order must match ICON_FVF: a position, then two coordinate pairs. That is seven
// floats, the 28 bytes asserted below.
struct IconVertex {
  float pos[3];
  float icon[2];
  float frame[2];
};
static_assert(sizeof(IconVertex) == 28);

HGrGeoset CreateCellGeoset(uint32_t index) {
  // Corner i takes x from bit 0 and y from bit 1, so corner 2 is (0, 1). Texture rows run down
  // while y runs up, hence the minus signs. The icon loses a sixteenth on each side: of 64 texels,
  // 4 to 60 remain. The frame samples from texel centre to texel centre so that filtering does not
  // reach the next cell. Cell 0, with origin (0, 56), spans 0.5 to 55.5 across and 56.5 to 111.5
  // down.
  float cx = CELL_ORIGIN[index][0], cy = CELL_ORIGIN[index][1];
  IconVertex v[4];
  for (uint32_t i = 0; i < 4; ++i) {
    float x = (float)(i & 1), y = (float)(i >> 1);
    v[i] = {{x, y, 0},
            {0.0625f + 0.875f * x, 0.9375f - 0.875f * y},
            {(cx + 0.5f + 55.0f * x) / 256.0f, (cy + 55.5f - 55.0f * y) / 256.0f}};
  }
  // Both triangles share the diagonal from 1 to 2 and wind the same way, so culling treats them
  // alike.
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  return GrGeosetCreate(4, ICON_FVF, v, 6, indices, 0);
}

// The order matters: the cache must exist before it is configured or asked for the empty icon, and
// the grey and frames textures must exist before CreateIconMaterial, which reads them as globals.
void ClassInit() {
  ASSERT_MSG(!sm_desaturationFallbackTexture, "!sm_desaturationFallbackTexture");
  ASSERT_MSG(!sm_framesTexture, "!sm_framesTexture");
  ASSERT_MSG(!sm_emptySkillMaterial, "!sm_emptySkillMaterial");
  ASSERT_MSG(!sm_emptySkillDesaturatedMaterial, "!sm_emptySkillDesaturatedMaterial");
  SkillImageCacheAddRef();
  uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_DEVICE_CAPS);
  // Icons stay unconverted only when the device has the first bit and lacks the second; every
  // other combination converts them to 64 x 64 DXT1. This comes before the first AcquireTexture so
  // that the empty icon goes through the same conversion.
  if (!(caps & CAPS_KEEP_ICONS) || (caps & CAPS_NO_KEEP)) {
    const GmCtlTextureConversion dxt = {GR_FORMAT_DXT1, 64, 64};
    s_iconTextureCache->SetConversion(&dxt);
  }
  sm_desaturationFallbackTexture = GrBuildSolidTexture(FALLBACK_COLOR);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(GM_CTL_SKILL_IMAGE_ART_FRAMES, path);
  sm_framesTexture = GrTextureLoad(path, FRAMES_TEXTURE_FLAGS);
  for (uint32_t i = 0; i < GM_CTL_SKILL_IMAGE_FRAME_CELLS; ++i) {
    ASSERT_MSG(!sm_iconGeosets[i], "!sm_iconGeosets[index]");
    sm_iconGeosets[i] = CreateCellGeoset(i);
  }
  HGrTexture empty = nullptr;
  s_iconTextureCache->AcquireTexture(GM_CTL_SKILL_IMAGE_ART_EMPTY, &empty);
  sm_emptySkillMaterial = CreateIconMaterial(empty, false);
  sm_emptySkillDesaturatedMaterial = CreateIconMaterial(empty, true);
  // Closes just the handle handed out here. The acquire itself stays in force until ClassShutdown
  // releases it.
  HandleClose(empty);
}

void ClassShutdown() {
  ASSERT_MSG(sm_desaturationFallbackTexture, "sm_desaturationFallbackTexture");
  ASSERT_MSG(sm_framesTexture, "sm_framesTexture");
  ASSERT_MSG(sm_emptySkillMaterial, "sm_emptySkillMaterial");
  ASSERT_MSG(sm_emptySkillDesaturatedMaterial, "sm_emptySkillDesaturatedMaterial");
  HandleClose(sm_desaturationFallbackTexture);
  sm_desaturationFallbackTexture = nullptr;
  // Balances the acquire in ClassInit. It has to come before SkillImageCacheRelease, which may
  // delete the cache.
  s_iconTextureCache->ReleaseTexture(GM_CTL_SKILL_IMAGE_ART_EMPTY);
  HandleClose(sm_emptySkillMaterial);
  HandleClose(sm_emptySkillDesaturatedMaterial);
  sm_emptySkillMaterial = sm_emptySkillDesaturatedMaterial = nullptr;
  HandleClose(sm_framesTexture);
  sm_framesTexture = nullptr;
  // Iterates by reference so that the nulls land in the array. ClassInit asserts that the slots
  // are empty when the class starts again.
  for (HGrGeoset &geoset : sm_iconGeosets) {
    ASSERT_MSG(geoset, "sm_iconGeosets[index]");
    HandleCloseSafe(geoset);
    geoset = nullptr;
  }
  // Comes last because this may be the reference that keeps the cache alive.
  SkillImageCacheRelease();
}

// ---- The instance --------------------------------------------------------------

struct SkillImage {
  uint32_t m_frameId = 0;
  uint32_t desaturated = 0;
  // Material and model are built on demand and owned by the image. Null means the next BuildModel
  // has to make them, so a change of appearance closes them and invalidates the layer.
  HGrMaterial material = nullptr;
  HGrModel model = nullptr;
  uint32_t skillId = 0;
  // While this is nonzero the image holds one acquire on the cache for this file. SetSkill and the
  // destroy handler give it back.
  uint32_t m_skillIconFileId = 0;
  // Records what was asked for, not what is visible. Arbitrate decides whether the hint child
  // exists.
  uint32_t hint = 0;
  uint32_t agentId = 0;
};

const ConstSkill *Skill(uint32_t skillId) {
  return skillId ? ConstSkillGet(skillId) : nullptr;
}

// Handles both null and built members, and leaves null behind, so it can be called repeatedly.
void CloseModel(SkillImage *image) {
  HandleCloseSafe(image->model);
  image->model = nullptr;
  HandleCloseSafe(image->material);
  image->material = nullptr;
}

// Called from drawing and from the icon model request, whichever comes first. An existing model is
// kept, so callers that change the skill or the desaturation must call CloseModel beforehand.
void BuildModel(SkillImage *image) {
  if (image->model)
    return;
  if (!image->material) {
    if (!image->skillId) {
      // A duplicate, because CloseModel closes the image's handle whether the material was shared
      // or its own.
      image->material = HandleDuplicate(image->desaturated ? sm_emptySkillDesaturatedMaterial
                                                           : sm_emptySkillMaterial);
    } else {
      // SetSkill keeps this true: a nonzero skill is stored together with a nonzero icon file.
      ASSERT_MSG(image->m_skillIconFileId, "m_skillIconFileId");
      HGrTexture texture = nullptr;
      s_iconTextureCache->GetTexture(image->m_skillIconFileId, &texture);
      image->material = CreateIconMaterial(texture, image->desaturated != 0);
      HandleClose(texture);
    }
  }
  // The style is read while building and fixes the frame cell for as long as this model lives.
  uint32_t cell = GmCtlSkillImageFrameCell(image->skillId, FrameTestStyles(image->m_frameId, ~0u));
  HHandle geometry = sm_iconGeosets[cell];
  image->model = GrModelCreate(1, &geometry, &image->material, nullptr, nullptr);
  GrModelSetLayer(image->model, MODEL_LAYER);
}

uint32_t Child(const SkillImage *image, int32_t code) {
  return FrameGetChild(image->m_frameId, code);
}

// The z order settles which effect covers which, from 0 for the pending mark up to 14 for the
// capture. A new effect needs a place in that order, not just a free child code.
uint32_t CreateEffect(SkillImage *image, int32_t code, int32_t zOrder, FrameProc proc,
                      uint32_t style = 0x80, void *createParam = nullptr) {
  uint32_t child = FrameCreate(image->m_frameId, style, code, proc, createParam, nullptr);
  FrameSetMouseFlags(child, 0, ~0u);
  FrameSetZOrder(child, zOrder);
  return child;
}

void DestroyEffect(SkillImage *image, int32_t code) {
  if (uint32_t child = Child(image, code))
    FrameDestroy(child);
}

// Shows or hides one child for the arbitration; false when it is missing.
bool ShowEffect(SkillImage *image, int32_t code, bool show) {
  uint32_t child = Child(image, code);
  if (child)
    FrameShow(child, show);
  // Tells whether the child exists, not whether it is visible. Arbitrate therefore tests its own
  // condition again before it sets a mark.
  return child != 0;
}

// The unavailable mark hides the others; the recharge sweep hides the
// animated highlight but shows together with the adrenaline charge; the
// hint waits until nothing marks the image, failed requirements included.
void Arbitrate(SkillImage *image) {
  enum : uint32_t {
    ADRENALINE = 0x1, UNAVAILABLE = 0x2, HIGHLIGHT = 0x4, RECHARGE = 0x8, REQUIREMENTS = 0x10,
  };
  // Marks gather from the strongest effect down, and each step looks at those already set. With
  // recharge, animated highlight and adrenaline present, recharge sets 0x8, the highlight is
  // hidden, adrenaline is shown and makes it 0x9, and the hint goes. Without the recharge, the
  // highlight sets 0x4 and adrenaline is hidden.
  uint32_t marks = 0;
  if (Child(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE))
    marks |= UNAVAILABLE;
  // ShowEffect stands first in the condition because it must run even when the answer is to hide
  // the child.
  if (ShowEffect(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, !marks) && !marks)
    marks |= RECHARGE;
  if (ShowEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT, !marks) && !marks)
    marks |= HIGHLIGHT;
  // Recharge is masked out, so it alone does not hide the adrenaline charge; the unavailable mark
  // and the highlight do.
  bool adrenaline = !(marks & ~RECHARGE);
  if (ShowEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE, adrenaline) && adrenaline)
    marks |= ADRENALINE;
  if (uint32_t badges = Child(image, GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS)) {
    uint32_t failed = 0;
    // The child answers through the last argument. Starting from zero means that no answer counts
    // as nothing failed.
    FrameSendMessage(badges, GM_CTL_SKILL_EFFECT_MSG_SET, nullptr, &failed);
    if (failed)
      marks |= REQUIREMENTS;
  }
  bool hint = image->hint && !marks;
  uint32_t hintChild = Child(image, GM_CTL_SKILL_IMAGE_CHILD_HINT);
  // Unlike the effects above, the hint is created and destroyed, not shown and hidden. The tests
  // on the present child make repeated calls harmless.
  if (hint && !hintChild)
    CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_HINT, 7, GmCtlSkillMarkProc);
  else if (!hint && hintChild)
    FrameDestroy(hintChild);
}

// A "flag" message: creates the child only when missing, destroys it only
// when present; true when the child changed.
bool SetFlagEffect(SkillImage *image, int32_t code, int32_t zOrder, bool on,
                   FrameProc proc = GmCtlSkillMarkProc) {
  uint32_t child = Child(image, code);
  if (on && !child) {
    CreateEffect(image, code, zOrder, proc);
    return true;
  }
  if (!on && child) {
    FrameDestroy(child);
    return true;
  }
  return false;
}

// A skill id from the server past the table shows the empty slot; said
// once, not on every refresh.
uint32_t CheckSkillId(uint32_t skillId) {
  static bool s_logged;
  if (skillId < SKILLS)
    return skillId;
  if (!s_logged) {
    s_logged = true;
    LogMsgA(2, "UI: skill image given skill %u, past the skill table; shown empty", skillId);
  }
  return 0;
}

void SetSkill(SkillImage *image, uint32_t skillId) {
  // Replaced before the comparison, so an id past the table on an already empty slot counts as no
  // change and returns at once.
  skillId = CheckSkillId(skillId);
  if (skillId == image->skillId)
    return;
  image->skillId = skillId;
  CloseModel(image);
  FrameContentInvalidateLayers(image->m_frameId, 1u << CONTENT_LAYER);
  // The pending child was created with the old icon's file id. Draw makes another if the new icon
  // is missing from the archive too.
  DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING);
  // The old file has to be released while its id is still stored. Skipping this would leave the
  // cache counting an icon that the image no longer shows.
  if (image->m_skillIconFileId)
    s_iconTextureCache->ReleaseTexture(image->m_skillIconFileId);
  image->m_skillIconFileId = 0;
  if (skillId) {
    image->m_skillIconFileId = UiSkillGetIconFileId(skillId);
    ASSERT_MSG(image->m_skillIconFileId, "m_skillIconFileId");
    s_iconTextureCache->AcquireTexture(image->m_skillIconFileId, nullptr);
  }
  // A running duration bar outlives the skill change, but its colour follows the skill's type and
  // has to be sent again.
  if (uint32_t bar = Child(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION)) {
    uint32_t color = GmCtlSkillImageTypeColor(skillId, FrameTestStyles(image->m_frameId, ~0u));
    FrameSendMessage(bar, GM_CTL_SKILL_EFFECT_MSG_SET, (void *)(uintptr_t)color, nullptr);
  }
}

void Draw(SkillImage *image, const FrameDrawRec *draw) {
  if (draw && (draw->dirtyLayers & (1u << CONTENT_LAYER))) {
    BuildModel(image);
    // The geoset is a unit square, so scaling by the client size makes it fill the frame: a 56 by
    // 40 client scales by 56 and 40. Resizing needs no new model.
    const float scale[3] = {draw->clientSize[0], draw->clientSize[1], 1};
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starting from identity keeps an outer world transform out of the model. The pop restores it
    // once the model has taken the scale.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(image->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameContentAddModels(image->m_frameId, 1, &image->model, CONTENT_LAYER);
  }
  // Runs on each draw message, even when the content layer is clean. The child check keeps a
  // second mark from being created while the file is still absent.
  if (image->m_skillIconFileId && !FileArchiveExists(nullptr, image->m_skillIconFileId, 0) &&
      !Child(image, GM_CTL_SKILL_IMAGE_CHILD_PENDING)) {
    uint32_t fileId = image->m_skillIconFileId;
    uint32_t child = FrameCreate(image->m_frameId, 0x80, GM_CTL_SKILL_IMAGE_CHILD_PENDING,
                                 GmCtlSkillPendingProc, &fileId, nullptr);
    FrameSetMouseFlags(child, 0, ~0u);
    FrameSetZOrder(child, 0);
  }
}

// {value, maximum} pairs; null stands for {0, 0}.
template <class T>
void ReadPair(const void *param, T out[2]) {
  // Zeroing first turns null into {0, 0}, which the adrenaline, duration and recharge messages
  // treat as a request to clear.
  out[0] = out[1] = 0;
  if (param)
    memcpy(out, param, 2 * sizeof(T));
}

// Returns 1 for a message it knows and 0 for the rest. Messages that change a child counted by
// Arbitrate call it when the child comes or goes; a new value for an existing child does not alter
// the marks.
int32_t Control(SkillImage *image, uint32_t msgId, void *param, void *extra) {
  // For the on and off messages the pointer is itself the value: anything but null means on, and
  // it is not dereferenced.
  const bool flag = param != nullptr;
  switch (msgId) {
    case GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE:
      CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_CAPTURE, 14, GmCtlSkillCaptureProc);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL: {
      ASSERT_MSG(extra, "iconModel");
      if (!extra)
        break;
      // The request may arrive before the first draw. The caller gets a duplicate handle, which
      // stays valid when the image later closes its own model.
      BuildModel(image);
      *(GmCtlSkillImageIconModel *)extra = {GrModelDuplicate(image->model), 0, 0, 1, 1};
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_AGENT:
      image->agentId = (uint32_t)(uintptr_t)param;
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE: {
      uint32_t pair[2];
      ReadPair(param, pair);
      // A full charge and {0, 0} both remove the effect. Past this point the maximum is larger
      // than the value and so above zero, which the division relies on: 3 of 4 gives 0.75.
      if (pair[0] >= pair[1]) {
        if (Child(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE)) {
          DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
          Arbitrate(image);
        }
        break;
      }
      uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE);
      if (!child) {
        child = CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE, 3,
                             GmCtlSkillAdrenalineProc);
        Arbitrate(image);
      }
      float fraction = (float)pair[0] / (float)pair[1];
      FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET, &fraction, nullptr);
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER:
      ASSERT_MSG(param,
                 "Clearing the adrenaline timer on a skill image is currently not supported. "
                 "Please report this if you need it.");
      // The timer goes to an existing charge only; without that child the message has no effect.
      if (uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_ADRENALINE); child && param)
        FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET + 1, param, nullptr);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_DISABLED, 8, flag);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED:
      // Desaturation is baked into the material, so a real change drops both material and model.
      // The comparison avoids a rebuild when the same state is sent again.
      if ((image->desaturated != 0) != flag) {
        image->desaturated = flag;
        CloseModel(image);
        FrameContentInvalidateLayers(image->m_frameId, 1u << CONTENT_LAYER);
      }
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_DURATION: {
      float pair[2];
      ReadPair(param, pair);
      // A null, zero or negative duration removes the bar. The bar takes no part in Arbitrate.
      if (pair[0] <= 0) {
        DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
        break;
      }
      uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION);
      if (!child) {
        child = CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_DURATION, 2, GmCtlSkillDurationProc);
        uint32_t color =
            GmCtlSkillImageTypeColor(image->skillId, FrameTestStyles(image->m_frameId, ~0u));
        // The colour is sent once, when the bar is created; later updates send just the pair.
        // SetSkill refreshes it when the skill changes.
        FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET, (void *)(uintptr_t)color, nullptr);
      }
      FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET + 1, pair, nullptr);
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE, 11, flag);
      Arbitrate(image);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SELECTED:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_SELECTED, 12, flag);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_KEY: {
      uint32_t key = (uint32_t)(uintptr_t)param;
      // The count itself is a permitted value and means no key; real keys are 0 to KEYS - 1. A
      // larger value trips the assert, and the branch below treats it as no key too.
      ASSERT_MSG(key <= GM_CTL_SKILL_IMAGE_KEYS, "key <= KEYS");
      if (key >= GM_CTL_SKILL_IMAGE_KEYS) {
        DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
        break;
      }
      uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_KEY);
      if (!child)
        child = CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_KEY, 10, GmCtlSkillKeyProc, 0x100);
      FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET, param, nullptr);
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_HIGHLIGHT, 13, flag);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ANIMATED_HIGHLIGHT, 6, flag,
                    GmCtlSkillAnimatedHighlightProc);
      Arbitrate(image);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_ACTIVE, 9, flag);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE: {
      float pair[2];
      ReadPair(param, pair);
      // Removing the sweep calls Arbitrate, since the animated highlight or the hint may have been
      // waiting behind it.
      if (pair[0] <= 0) {
        DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
        Arbitrate(image);
        break;
      }
      uint32_t child = Child(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
      if (!child) {
        child = CreateEffect(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE, 4, GmCtlSkillRechargeProc);
        // Settles the visibility of the new sweep before it gets its times; an unavailable image
        // keeps it hidden but still up to date.
        Arbitrate(image);
      }
      FrameSendMessage(child, GM_CTL_SKILL_EFFECT_MSG_SET, pair, nullptr);
      break;
    }
    case GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET:
      SetFlagEffect(image, GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET, 5, flag);
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_HINT:
      if ((image->hint != 0) != flag) {
        image->hint = flag;
        Arbitrate(image);
      }
      break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
      SetSkill(image, (uint32_t)(uintptr_t)param);
      break;
    default:
      return 0;
  }
  return 1;
}

}  // namespace

// Cells come in pairs, plain then elite, so an elite skill adds 1 to an even base. An elite skill
// of type 6 and profession 10 in the type frame style gives 10 + 1 = 11, whose art starts at (168,
// 112). Without that style the answer is 8 or 9, and an empty slot gives 8 in either style.
uint32_t GmCtlSkillImageFrameCell(uint32_t skillId, uint32_t style) {
  const ConstSkill *skill = Skill(skillId);
  if (!skill)
    return 8;
  uint32_t elite = (skill->flags & SKILL_FLAG_ELITE) ? 1 : 0;
  if (!(style & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
    return 8 + elite;
  switch (skill->type) {
    case 8: return 0 + elite;
    case 4: return 4 + elite;
    case 6: return (skill->profession == PROFESSION_TYPE_FRAME ? 10 : 2) + elite;
    default: return 6 + elite;
  }
}

// Splits skills by the same types and profession as GmCtlSkillImageFrameCell, so a type added
// there belongs here as well. Elite makes no difference. The colours are opaque, and an empty slot
// gives white.
uint32_t GmCtlSkillImageTypeColor(uint32_t skillId, uint32_t style) {
  const ConstSkill *skill = Skill(skillId);
  if (!skill)
    return 0xFFFFFFFF;
  if (!(style & GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME))
    return 0xFFC3C1BB;
  switch (skill->type) {
    case 4: return 0xFFE93DB5;
    case 6: return skill->profession == PROFESSION_TYPE_FRAME ? 0xFFBE9F49 : 0xFFA8D438;
    case 8: return 0xFFDFB13E;
    default: return 0xFF4E9C49;
  }
}

// The rectangle is left, bottom, right, top with y upwards, while v runs down: the lower edge gets
// uvPos[1] + uvSize[1]. The caller owns the returned model and keeps its own material handle.
HGrModel SkillImageCreateQuadModel(const float rect[4], HGrMaterial material,
                                   const float uvPos[2], const float uvSize[2]) {
  ASSERT_MSG(material, "material");
  struct {
    float pos[3];
    float uv[2];
  } v[4] = {
      {{rect[0], rect[1], 0}, {uvPos[0], uvPos[1] + uvSize[1]}},
      {{rect[2], rect[1], 0}, {uvPos[0] + uvSize[0], uvPos[1] + uvSize[1]}},
      {{rect[0], rect[3], 0}, {uvPos[0], uvPos[1]}},
      {{rect[2], rect[3], 0}, {uvPos[0] + uvSize[0], uvPos[1]}},
  };
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  HGrGeoset geoset = GrGeosetCreate(4, QUAD_FVF, v, 6, indices, 0);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  GrModelSetLayer(model, MODEL_LAYER);
  // The model keeps using the geometry, so only the local handle is closed here.
  HandleCloseSafe(geoset);
  return model;
}

// Most cases break and pass the message on to FrameDefProc. The control messages and the finished
// recharge return their own result.
int32_t GmCtlSkillImageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ClassInit();
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ClassShutdown();
      break;
    case FRAME_MSG_CREATE:
      if (SkillImage *image = CtlRecordCreate<SkillImage>(hdr))
        image->m_frameId = hdr->frameId;
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillImage>(hdr, [](SkillImage *image) {
        // An image can go while still showing a skill, so its handles and its one acquire on the
        // cache are given back here.
        CloseModel(image);
        if (image->m_skillIconFileId)
          s_iconTextureCache->ReleaseTexture(image->m_skillIconFileId);
      });
      break;
    case FRAME_MSG_DRAW:
      if (SkillImage *image = CtlRecordGet<SkillImage>(hdr))
        Draw(image, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      SkillImage *image = CtlRecordGet<SkillImage>(hdr);
      auto *notify = (const FrameNotifyRec *)param;
      // The sweep reports its own end. Removing it and arbitrating again lets the animated
      // highlight or the hint return without a message from the owner.
      if (image && notify && notify->notifyId == GM_CTL_SKILL_EFFECT_NOTIFY_DONE &&
          notify->childCode == GM_CTL_SKILL_IMAGE_CHILD_RECHARGE) {
        DestroyEffect(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE);
        Arbitrate(image);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        // The key label is the only child placed here, at the bottom right of the client area, and
        // only when one exists.
        if (uint32_t key = FrameGetChild(hdr->frameId, GM_CTL_SKILL_IMAGE_CHILD_KEY)) {
          FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
          FrameMarginsPlace(key, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT, &margins, nullptr);
        }
      }
      break;
    default:
      // Relies on the control messages having consecutive ids from the first to the last named
      // here. One numbered outside that span would go to FrameDefProc and not reach Control.
      if (hdr->msgId >= GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE &&
          hdr->msgId <= GM_CTL_SKILL_IMAGE_MSG_SET_SKILL) {
        SkillImage *image = CtlRecordGet<SkillImage>(hdr);
        ASSERT_MSG(image, "ptr");
        if (image)
          return Control(image, hdr->msgId, param, extra);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- The shared icon cache -----------------------------------------------------

void SkillImageCacheAddRef() {
  // A count of zero with a cache still present would mean unbalanced calls, which the assert
  // catches before the pointer is overwritten.
  if (!s_iconTextureCacheReferenceCount) {
    ASSERT_MSG(!s_iconTextureCache, "!Controls::SkillImage::s_iconTextureCache");
    s_iconTextureCache = new GmCtlTextureCache;
  }
  ++s_iconTextureCacheReferenceCount;
}

void SkillImageCacheRelease() {
  ASSERT_MSG(s_iconTextureCacheReferenceCount,
             "Controls::SkillImage::s_iconTextureCacheReferenceCount");
  // The pointer is nulled after the delete because the next first reference asserts that it is
  // null.
  if (!--s_iconTextureCacheReferenceCount) {
    delete s_iconTextureCache;
    s_iconTextureCache = nullptr;
  }
}

// Needs a live reference to the cache. A null list is allowed only with a count of zero, when the
// loop does nothing.
void SkillImagePreloadIcons(uint32_t count, const uint32_t *fileIds) {
  ASSERT_MSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
  ASSERT_MSG(!count || fileIds, "iconFileIdFirst");
  for (uint32_t i = 0; i < count; ++i)
    s_iconTextureCache->PreloadTexture(fileIds[i]);
}

// Needs a live reference as well, since trimming works on the existing cache and does not create
// one.
void SkillImageCacheTrim() {
  ASSERT_MSG(s_iconTextureCache, "Controls::SkillImage::s_iconTextureCache");
  s_iconTextureCache->Trim(CACHE_TRIM);
}
