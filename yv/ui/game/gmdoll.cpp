// The character doll.
#include "yv/ui/game/gmdoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlmat.h"
#include "engine/model/model.h"
#include "yv/char/cli/ccquery.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpstex.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/uipreview.h"

namespace {

// Draws one character model in a frame, with a camera, lights and an optional backdrop of its own.
// Messages reach a Doll record through GmDollProc; they change its composite and items or set
// camera targets, and each render moves springs towards those targets, works out the eye and
// draws. The model comes either from a player composite, built when first needed, or from a
// composite handed in, and several player messages are ignored in the second case. A model may
// still be loading, so an early camera request waits until a render finds it loaded.
constexpr float PI = 3.14159265f;
// Radians, about 52 degrees.
constexpr float DEFAULT_FOV = 0.90757126f;
constexpr float CLOSE_UP_FOV = 0.17453294f;  // 10 degrees
constexpr float EYE_DISTANCE = 110.0f;
constexpr float NORMALIZED_HEIGHT = 72.0f;
constexpr uint32_t APPEARANCE_SLOT_3 = 3;
constexpr uint32_t APPEARANCE_SLOT_5 = 5;

// One camera position. The key selects an attachment point of the model, and zOffset is subtracted
// from that point's z. Up is negative z here, so a positive offset raises the view: a point at -60
// with 8.7 gives -68.7.
struct CameraSlot {
  uint32_t key;
  float zOffset;
  float fov;  // 0: from the model
  // Added to the eye's z at full zoom; a negative value lifts the eye.
  float extraHeight;
  // Nonzero also turns the camera to face along the point's direction.
  uint32_t face;
};
const CameraSlot CAMERA_SLOTS[DOLL_CAMERA_SLOTS] = {
    {0x8ebf, 8.7f, 0.22f, 0, 0},          {0x8ebf, -13.5f, 0.51f, 0, 1},
    {0x9a20, -9.5f, 0.53f, 0, 0},         {0x9a20, 0.1f, 0, 0, 0},
    {0x9a20, 0, 0.09f, 0, 0},             {0x9a20, 0.1f, 0.18f, -27.7f, 0},
    {0x2483cc, 34, 0.9075712f, 0, 0},     {0x5f19ea9b, 3.7f, 0.42f, 0, 0},
    {0x932b878, 3.7f, 0.42f, 0, 0},       {0x8ebf, 0, 0.33f, 0, 0},
    {0x8ebf, -20, 0.5f, 0, 0},            {0x9a20, 0, 0.22f, 0, 0},
    {0x932a411, 12, 0.4f, 0, 0},          {0x932b878, 0, 0.25f, 0, 0},
};

// The main colour feeds the light's diffuse part and the second its ambient part. The angles are
// in radians and turn the light away from the view direction; with both at 0 it shines straight
// along it.
struct LightRow {
  uint32_t main;
  float mainIntensity;
  uint32_t second;
  float secondIntensity;
  float yaw, pitch;
};
const LightRow LIGHTS[2] = {
    {0xffd1a486, 0.347f, 0xff626270, 1.0f, 0.2538660f, 0.5077320f},
    {0xff7dcdff, 0.3232320f, 0, 0, 0, 0},
};

// A light's colour bytes as the device takes them: the stored value's
// bytes from the lowest.
void ColorBytes(uint32_t argb, uint8_t out[3]) {
  // 0xffd1a486 gives 0x86, 0xa4, 0xd1; the top byte is dropped.
  out[0] = (uint8_t)argb;
  out[1] = (uint8_t)(argb >> 8);
  out[2] = (uint8_t)(argb >> 16);
}

// A value that glides to its target. The velocity is kept between steps, so a target changed on
// the way bends the movement instead of restarting it.
struct Spring {
  float smoothTime;
  float current, target, velocity;
  void Step(float dt) { GmDollSmoothDamp(&current, target, &velocity, smoothTime, dt); }
  void Snap() {
    current = target;
  }
};

struct Spring3 {
  float smoothTime = 0.25f;
  float current[3] = {0, 0, -34}, target[3] = {0, 0, -34}, velocity[3] = {0, 0, 0};
  void Step(float dt) {
    for (int i = 0; i < 3; ++i)
      GmDollSmoothDamp(&current[i], target[i], &velocity[i], smoothTime, dt);
  }
};

// Owns its model and material, but only BackdropDestroy closes them; a plain delete would leave
// both handles open. The colour components run from 0 to 255.
struct Backdrop {
  float smoothTime = 0.25f;
  float current[4] = {0, 0, 0, 0}, target[4] = {0, 0, 0, 0}, velocity[4] = {0, 0, 0, 0};
  HGrModel model = nullptr;
  HGrMaterial material = nullptr;
  float opacity = 1.0f;
  float scrollTime = 0;
  bool multiPass = false;
};

HGrTexture LoadArt(uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return GrTextureLoad(path, 0);
}

// Two scrolling layers over a plain one, on the inside of a ring about the
// doll. With the clearing style it is a material of passes; a device that
// cannot draw those gets the layered one.
Backdrop *BackdropCreate(bool multiPass) {
  Backdrop *b = new Backdrop;
  HGrTexture first = LoadArt(DOLL_ART_BACKDROP_0);
  HGrTexture second = LoadArt(DOLL_ART_BACKDROP_1);
  const HGrTexture textures[3] = {first, second, second};
  // The plain layer has no texture transform (-1). The two scrolling layers share the second
  // texture and use transforms 0 and 1, which UpdateBackdrop sets by those numbers.
  const int32_t transforms[3] = {-1, 0, 1};
  if (multiPass) {
    const uint32_t bufferOp[3] = {7, 4, 4}, stageCount[3] = {1, 1, 1};
    const uint32_t args[3] = {9, 265, 786}, colorOp[3] = {0, 13, 13}, alphaOp[3] = {0, 0, 13};
    const uint32_t flags[3] = {1536, 3584, 3584};
    const int32_t arrays[3] = {0, 0, 0};
    b->material = GrMaterialCreatePasses(3, bufferOp, stageCount, 3, textures, args, colorOp,
                                         alphaOp, flags, arrays, transforms, 992, 1);
    // The material of passes counts only if it was created and the device accepts it. Otherwise it
    // is closed here and the block below makes the layered one in its place.
    b->multiPass = b->material && GrDeviceValidateMaterial(nullptr, b->material);
    if (!b->multiPass)
      HandleCloseSafe(b->material);
  }
  if (!b->multiPass) {
    const uint32_t ops[3] = {0, 4, 4}, flags[3] = {1536, 3610, 3610};
    b->material = GrMaterialCreate(3, textures, ops, flags, nullptr, transforms, 992, 1);
  }
  HandleClose(first);
  HandleClose(second);
  const float centre[2] = {0, 0}, z[2] = {131.26253f, -131.26253f};
  b->model = GrBuildRingModel(centre, 184.36874f, z, 32, b->material);
  // The ring stands about the origin of its own view.
  GrTransformPush(GR_TRANSFORM_WORLD);
  GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
  GrModelSetTransform(b->model, 0);
  GrTransformPop(GR_TRANSFORM_WORLD, 1);
  return b;
}

void BackdropDestroy(Backdrop *b) {
  if (!b)
    return;
  HandleCloseSafe(b->model);
  HandleCloseSafe(b->material);
  delete b;
}

struct Doll : ctlinstance<Doll> {
  uint32_t appearance = 0;
  Backdrop *backdrop = nullptr;
  Spring3 lookAt;
  // The composite that items are put on: either the one handed in or a second handle to
  // compositePlayer. Each handle is closed on its own.
  HComposite compositeBasic = nullptr;
  // A set bit hides a part. At -1 everything is hidden and Render leaves the model out.
  int32_t hiddenMask = 0;
  HComposite compositePlayer = nullptr;
  float width = 0, height = 0;
  Spring fov = {0.25f, DEFAULT_FOV, DEFAULT_FOV, 0};
  uint32_t items[DOLL_EQUIP_SLOTS] = {};
  uint32_t dyes[DOLL_EQUIP_SLOTS] = {};
  HModel model = nullptr;
  bool modelReady = false;
  bool rotation = true;
  // 0 is the default view and 1 the view of the base slot.
  Spring zoom = {0.5f, 0, 0, 0};
  // The slot that dragging and the wheel zoom towards; without one, Zoom does nothing.
  uint32_t baseSlot = DOLL_CAMERA_NONE;
  ModelRenderList renderList{64};
  Spring heading = {0.25f, PI / 2, PI / 2, 0};
  // Seconds left in which the model gets no time and so holds its pose.
  float pauseTime = 0;
  CompositeTabard *emblem = nullptr;
  uint32_t teamColor = 0;
  uint32_t flags = 0;
  float extraEyeHeight = 0;
  uint32_t cameraSlot = DOLL_CAMERA_NONE;
  // The camera request that waits for the model to load. A later request replaces it.
  uint32_t pendingSlot = DOLL_CAMERA_NONE;
  uint32_t pendingImmediate = 0;
  bool fixedCloseUp = false;
  HGrLight lights[2] = {};
  HGrLightZone lightZone = nullptr;
  uint32_t style = 0;
  uint32_t drawnModels = 0, drawnBackdrops = 0;

  void OnCreate(void *) {}
  ~Doll() {
    for (HGrLight &l : lights)
      HandleCloseSafe(l);
    HandleCloseSafe(lightZone);
    DropComposites();
    BackdropDestroy(backdrop);
    delete emblem;
    CloseList();
  }

  void CloseList() { renderList.Clear(); }

  // Clears modelReady as well, so the next model has to pass the loaded check in Render before its
  // camera is used. Items, dyes and appearance stay, ready for the next composite.
  void DropComposites() {
    HandleCloseSafe(compositeBasic);
    HandleCloseSafe(compositePlayer);
    HandleCloseSafe(model);
    compositeBasic = compositePlayer = nullptr;
    model = nullptr;
    modelReady = false;
  }

  // True only for a composite handed in: the player's own sets both handles, and an empty doll has
  // neither.
  bool Given() const { return compositeBasic && !compositePlayer; }

  void SetMouseFlags() {
    // The two values differ in bit 4, which follows rotation, and a base slot adds 0x22. Has to
    // run again whenever rotation or baseSlot changes.
    uint32_t value = rotation ? 21 : 17;
    if (baseSlot != DOLL_CAMERA_NONE)
      value |= 0x22;
    FrameSetMouseFlags(m_frameId, value, ~0u);
  }

  // ---- Composites --------------------------------------------------------------

  void ApplyAppearanceOptions() {
    ASSERT_MSG(compositePlayer, "m_compositePlayer");
    // The plain flag wins over the emblem, and the emblem over a bare team colour. The emblem is
    // kept while the flag is set, so clearing the flag brings it back.
    if (flags & DOLL_FLAG_PLAIN)
      CompositeClearEmblem(compositePlayer);
    else if (emblem)
      CompositeSetEmblem(compositePlayer, emblem, teamColor);
    else if (teamColor)
      CompositeSetTeamColor(compositePlayer, teamColor);
    else
      CompositeClearEmblem(compositePlayer);
  }

  void ApplyHiddenMask() {
    // A mask of 5 gives shown 0xfffffffa, and its complement is 5 again.
    uint32_t shown = ~(uint32_t)hiddenMask;
    CompositeSetVisibility(compositePlayer, shown, ~shown, shown, ~shown);
  }

  // All three handles must be null, since they are overwritten here. If the composite cannot be
  // made they are left for another try: the next EnsurePlayer comes back here.
  void CreatePlayer() {
    ASSERT_MSG(!compositeBasic, "!m_compositeBasic");
    ASSERT_MSG(!compositePlayer, "!m_compositePlayer");
    ASSERT_MSG(!model, "!m_model");
    // Without an appearance word, a default one with slot 3 set to 1 is used.
    uint32_t word = appearance ? appearance : CharCliAppearanceSetSlot(APPEARANCE_SLOT_3, 1);
    const float origin[3] = {0, 0, 0};
    float scale = 1.0f;
    uint32_t kind = (style & DOLL_STYLE_PLAYER_KIND7) ? 7 : 6;
    compositePlayer = CompositeCreatePlayer(kind, (style & DOLL_STYLE_PLAYER_FLAG) ? 1 : 0, word,
                                            origin, &model, &scale);
    if (!compositePlayer)
      return;
    ApplyAppearanceOptions();
    if (hiddenMask)
      ApplyHiddenMask();
    // The second handle makes Given() false, and it must be set before the items are applied,
    // because SetItem stops early without compositeBasic.
    compositeBasic = HandleDuplicate(compositePlayer);
    ApplyAllItems();
  }

  // Call it only when no composite was handed in; with one, CreatePlayer would trip over its first
  // assertion.
  void EnsurePlayer() {
    if (!compositePlayer)
      CreatePlayer();
  }

  void SetAppearance(uint32_t word) {
    uint32_t old = appearance;
    // Stored even while a handed-in composite is shown, so the player gets this appearance when it
    // comes back.
    appearance = word;
    if (Given())
      return;
    EnsurePlayer();
    if (!compositePlayer)
      return;
    float scale = 1.0f;
    // If the composite cannot take the new word in place, it is dropped and built again from the
    // stored one.
    if (!CompositeSetAppearance(compositePlayer, word, &scale)) {
      DropComposites();
      CreatePlayer();
      return;
    }
    if (CharCliAppearanceGetSlot(APPEARANCE_SLOT_3, old) ==
            CharCliAppearanceGetSlot(APPEARANCE_SLOT_3, word) &&
        CharCliAppearanceGetSlot(APPEARANCE_SLOT_5, old) !=
            CharCliAppearanceGetSlot(APPEARANCE_SLOT_5, word) &&
        model && ModelIsLoaded(model)) {
      // Reached when slot 3 stayed the same and slot 5 changed on a loaded model. The model is run
      // once with no time passing before its attachment points are read again.
      ModelRender(model, 0, nullptr, 4);
      ReapplyBaseSlot();
      // Needed as well as the call above, which returns early without a base slot.
      std::copy(lookAt.target, lookAt.target + 3, lookAt.current);
    }
  }

  void SetComposite(const GmDollComposite *rec) {
    // Read before the drop, which clears the handles it depends on. A null composite brings the
    // player back only if a handed-in one was shown; otherwise the doll stays empty until a
    // message calls EnsurePlayer.
    bool wasGiven = Given();
    DropComposites();
    if (rec && rec->composite) {
      compositeBasic = HandleDuplicate(rec->composite);
      model = CompositeGetModel(compositeBasic);
      ApplyAllItems();
    } else if (wasGiven) {
      CreatePlayer();
    }
  }

  // ---- Items ---------------------------------------------------------------------

  void SetItem(uint32_t slot, uint32_t item, uint32_t dye, bool update) {
    if ((style & DOLL_STYLE_LOCK_ITEMS) || slot >= DOLL_EQUIP_SLOTS)
      return;
    // Recorded before the check for a composite, so items set on an empty doll are put on when one
    // arrives.
    items[slot] = item;
    dyes[slot] = dye;
    if (!compositeBasic)
      return;
    ASSERT_MSG(model, "m_model");
    if (!model)
      return;
    // A copy, so what a handed-in composite does not show is still remembered in items for the
    // player.
    uint32_t shown[DOLL_EQUIP_SLOTS];
    std::copy(items, items + DOLL_EQUIP_SLOTS, shown);
    if (Given()) {
      // A monster or NPC wears no armour; it may hold the weapons.
      for (uint32_t s = 2; s < DOLL_EQUIP_SLOTS; ++s)
        shown[s] = 0;
    }
    uint32_t equipFlags = (update ? (uint32_t)UI_PREVIEW_IDLE_FLAG : 0u) |
                          ((flags & DOLL_FLAG_HIDE_SLOT_4) ? (uint32_t)UI_PREVIEW_HIDE_SLOT_4 : 0u) |
                          ((flags & DOLL_FLAG_HIDE_SLOT_7) ? (uint32_t)UI_PREVIEW_HIDE_SLOT_7 : 0u) |
                          ((flags & DOLL_FLAG_HIDE_SLOT_8) ? (uint32_t)UI_PREVIEW_HIDE_SLOT_8 : 0u);
    UiCharModelSetItem(compositeBasic, model, shown, dyes, slot, equipFlags);
  }

  void ApplyAllItems() {
    // All slots are checked before the first is applied, since each SetItem passes the whole array
    // and a stale id in a later slot would go along with it.
    for (uint32_t s = 0; s < DOLL_EQUIP_SLOTS; ++s)
      if (items[s] && !ItemCliValidate(items[s]))
        items[s] = 0;
    for (uint32_t s = 0; s < DOLL_EQUIP_SLOTS; ++s)
      SetItem(s, items[s], dyes[s], false);
    if ((style & DOLL_STYLE_NORMALIZE) && model) {
      float radius = 0, top = 0, bottom = 0;
      ModelGetBoundingCylinder(model, 0, &radius, &top, &bottom);
      // Scales the model to a height of 72: one of 60 gets 1.2 and one of 90 gets 0.8. A height of
      // 0 is left alone, as it would divide by zero.
      float h = std::fabs(top - bottom);
      if (h != 0)
        ModelSetScale(model, NORMALIZED_HEIGHT / h);
    }
    // Slot 0 is sent once more with update set, after the other slots are in place.
    SetItem(0, items[0], dyes[0], true);
  }

  // ---- Camera --------------------------------------------------------------------

  float DefaultDistance() const { return (style & DOLL_STYLE_NORMALIZE) ? 34.0f : 40.12f; }

  // The slot's look-at point and field of view; false while the model is
  // not loaded. The model's focus point is not kept by the engine's models,
  // so the slot's attachment point decides.
  bool SlotTarget(uint32_t slot, float pos[3], float *outFov, float *headingTarget) {
    if (!model || !ModelIsLoaded(model) || slot >= DOLL_CAMERA_SLOTS)
      return false;
    const CameraSlot &row = CAMERA_SLOTS[slot];
    TArray<ModelVec3> positions, directions;
    ModelGetActionPoints(model, row.key, &positions, &directions);
    // A model without this point is viewed at its origin, facing along y.
    ModelVec3 p = positions.Count() ? positions[0] : ModelVec3{{0, 0, 0}};
    ModelVec3 d = directions.Count() ? directions[0] : ModelVec3{{0, 1, 0}};
    pos[0] = p.v[0];
    pos[1] = p.v[1];
    pos[2] = p.v[2] - row.zOffset;
    if (row.face && headingTarget) {
      // Picks the turn of the angle nearest to the current heading. From 3.0 to an angle of -3.0
      // the choices are -3.0, -9.28 and 3.28, and 3.28 wins: a turn of 0.28 instead of 6.
      float angle = std::atan2(-d.v[1], -d.v[0]);
      float cur = std::fmod(heading.current, 2 * PI);
      float best = angle;
      for (float c : {angle - 2 * PI, angle + 2 * PI})
        if (std::fabs(c - cur) < std::fabs(best - cur))
          best = c;
      *headingTarget = best;
    }
    float f = row.fov;
    // A row without a field of view gets one from the model's size. If the sum below comes to 50,
    // dist is 35 and the angle 2 * atan(35 / 110), about 0.62; it never goes below 10 degrees.
    if (f == 0) {
      float radius = 0, top = 0, bottom = 0;
      ModelGetBoundingCylinder(model, 1, &radius, &top, &bottom);
      float dist = 0.7f * std::fabs(ModelGetScale(model) * top + pos[2]);
      f = std::max(2.0f * std::atan2(dist, EYE_DISTANCE), CLOSE_UP_FOV);
    }
    if (fixedCloseUp)
      f = CLOSE_UP_FOV;
    *outFov = f;
    // A lasting side effect: asking for a slot's target also changes the eye height that Render
    // uses.
    extraEyeHeight = row.extraHeight;
    return true;
  }

  // Targets between the default camera and the slot's by the zoom.
  void ZoomTargets() {
    float pos[3], f;
    if (!SlotTarget(baseSlot, pos, &f, nullptr))
      return;
    float z = zoom.target;
    // A straight blend: at zoom 0.5 a slot angle of 0.5 gives about 0.704, halfway from the
    // default 0.908. The look-at point below is blended the same way.
    fov.target = (f - DEFAULT_FOV) * z + DEFAULT_FOV;
    const float far[3] = {0, 0, -DefaultDistance()};
    for (int i = 0; i < 3; ++i)
      lookAt.target[i] = far[i] + (pos[i] - far[i]) * z;
  }

  void SnapAll() {
    fov.Snap();
    heading.Snap();
    zoom.Snap();
    std::copy(lookAt.target, lookAt.target + 3, lookAt.current);
  }

  void Zoom(float delta) {
    if (baseSlot == DOLL_CAMERA_NONE)
      return;
    // Sets current and target together, so the zoom follows the hand without a glide. The delta
    // counts double: a wheel value of 120 arrives as 0.12 and moves the zoom by 0.24.
    zoom.current = zoom.target = std::clamp(zoom.current + 2 * delta, 0.0f, 1.0f);
    ZoomTargets();
  }

  // Reads the attachment point again and jumps the look-at point and field of view to it. Render
  // calls this on each frame once the model is ready, so the camera stays with a moving model;
  // heading and zoom keep their springs.
  void ReapplyBaseSlot() {
    if (baseSlot == DOLL_CAMERA_NONE)
      return;
    ZoomTargets();
    fov.Snap();
    std::copy(lookAt.target, lookAt.target + 3, lookAt.current);
  }

  void SetCamera(uint32_t slot, uint32_t immediate) {
    if (slot >= DOLL_CAMERA_SLOTS)
      return;
    // Attachment points can be read only from a loaded model, so the request is kept for Render to
    // repeat.
    if (!model || !modelReady) {
      pendingSlot = slot;
      pendingImmediate = immediate;
      return;
    }
    pendingSlot = DOLL_CAMERA_NONE;
    cameraSlot = slot;
    // Starts from the present target, so a slot that does not face a direction leaves the heading
    // as it is.
    float pos[3], f, head = heading.target;
    if (slot == baseSlot) {
      if (!SlotTarget(slot, pos, &f, &head))
        return;
      std::copy(pos, pos + 3, lookAt.target);
      fov.target = f;
      heading.target = head;
      // Choosing the base slot itself means fully zoomed in; other slots take the branch below and
      // set the zoom to 0.
      zoom.target = 1;
    } else if (slot != DOLL_CAMERA_DEFAULT || baseSlot == DOLL_CAMERA_NONE) {
      if (!SlotTarget(slot, pos, &f, &head))
        return;
      std::copy(pos, pos + 3, lookAt.target);
      fov.target = f;
      heading.target = head;
      zoom.target = 0;
    } else if (zoom.target > 0.9f) {
      // The default slot was asked for while a base slot is set. Only a view that is almost fully
      // zoomed in goes back out; a partial zoom is kept.
      zoom.target = 0;
    }
    if (immediate)
      SnapAll();
  }

  // ---- Drawing -------------------------------------------------------------------

  void StepSprings(float dt) {
    fov.Step(dt);
    heading.Step(dt);
    zoom.Step(dt);
    lookAt.Step(dt);
    if (backdrop)
      for (int i = 0; i < 4; ++i)
        GmDollSmoothDamp(&backdrop->current[i], backdrop->target[i], &backdrop->velocity[i],
                         backdrop->smoothTime, dt);
  }

  void UpdateBackdrop(float dt) {
    Backdrop *b = backdrop;
    // Moves on by 0.1 a second and wraps at 4096, so the float keeps enough precision for small
    // steps.
    b->scrollTime = std::fmod(b->scrollTime + dt / 10, 4096.0f);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    // Scroll speed and scale of each layer. The signs differ, so the layers drift in opposite
    // directions: after ten seconds by 0.4 and -0.6.
    const float layers[2][2] = {{0.4f, 6.1414142f}, {-0.6f, 3.8787880f}};
    for (uint32_t i = 0; i < 2; ++i) {
      GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
      const float move[3] = {layers[i][0] * b->scrollTime, 0, 0};
      GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
      GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, layers[i][1]);
      GrModelSetTextureTransform(b->model, i);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    uint32_t color = (uint32_t)std::floor(255 * b->opacity) << 24;
    // The alpha comes from opacity, where 0.5 gives 127, and not from the fourth component. The
    // clamp matters because a spring can run past its target, and casting a negative float to
    // unsigned is undefined.
    for (int i = 0; i < 3; ++i)
      color |= (uint32_t)std::min(255.0f, std::max(0.0f, b->current[i])) << (8 * i);
    GrModelSetColor(b->model, &color);
  }

  void UpdateLights(const float h[2]) {
    // The lights are set on each render from h, the horizontal direction from the doll to the eye,
    // so they turn with the camera and the view keeps the same lit side.
    float factor = ModelGetMaterialVariant() ? 0.5f : 1.0f;
    for (uint32_t i = 0; i < 2; ++i) {
      const LightRow &row = LIGHTS[i];
      uint8_t main[3], second[3];
      ColorBytes(row.main, main);
      ColorBytes(row.second, second);
      GrLightSetDiffuse(lights[i], main, factor * 1.5f * row.mainIntensity);
      GrLightSetAmbient(lights[i], second, factor * row.secondIntensity);
      // The view direction turned by the yaw about the downward axis, then
      // by the pitch about its horizontal perpendicular.
      float v[3] = {-h[0], -h[1], 0};
      float c = std::cos(row.yaw), s = std::sin(row.yaw);
      // Rotation about (0, 0, -1) by yaw: the negative of a turn about z.
      float r[3] = {v[0] * c + v[1] * s, -v[0] * s + v[1] * c, v[2]};
      float len = std::sqrt(r[0] * r[0] + r[1] * r[1]);
      // The axis is horizontal and at right angles to r; a zero length gives a zero axis instead
      // of a division by zero.
      float k[3] = {len ? -r[1] / len : 0, len ? r[0] / len : 0, 0};
      float cp = std::cos(row.pitch), sp = std::sin(row.pitch);
      float kxr[3] = {k[1] * r[2] - k[2] * r[1], k[2] * r[0] - k[0] * r[2], k[0] * r[1] - k[1] * r[0]};
      float kr = k[0] * r[0] + k[1] * r[1] + k[2] * r[2];
      float dir[3];
      // Rodrigues' rotation formula. The axis is perpendicular to r, so kr is 0 and the length of
      // r is kept.
      for (int j = 0; j < 3; ++j)
        dir[j] = r[j] * cp + kxr[j] * sp + k[j] * kr * (1 - cp);
      GrLightSetDirection(lights[i], dir, false);
    }
  }

  void Render(const FrameRenderRec *rec) {
    drawnModels = drawnBackdrops = 0;
    // Without a model nothing is drawn, not even the backdrop, and the springs stand still.
    if (!model)
      return;
    float dt = rec ? rec->seconds : 0.0f;
    StepSprings(dt);
    if (backdrop)
      UpdateBackdrop(dt);
    if (!modelReady && ModelIsLoaded(model)) {
      // Set before the waiting request is repeated; otherwise SetCamera would only put it off
      // again.
      modelReady = true;
      if (pendingSlot != DOLL_CAMERA_NONE)
        SetCamera(pendingSlot, pendingImmediate);
    }
    if (modelReady) {
      if (baseSlot != DOLL_CAMERA_NONE) {
        ReapplyBaseSlot();
      } else if (cameraSlot == DOLL_CAMERA_HEAD) {
        float pos[3], f;
        // The head slot follows its attachment point on each frame without a glide, since a spring
        // would trail behind the moving head.
        if (SlotTarget(DOLL_CAMERA_HEAD, pos, &f, nullptr)) {
          std::copy(pos, pos + 3, lookAt.target);
          std::copy(pos, pos + 3, lookAt.current);
          fov.target = fov.current = f;
        }
      }
    }
    const float h[2] = {std::cos(heading.current), std::sin(heading.current)};
    float eye[3];
    const float *at = lookAt.current;
    const float z = zoom.current;
    // The eye at zoom 0: 110 from the look-at point and raised 7 degrees, as 0.99254614 is the
    // cosine and 13.405627 is 110 times the sine. The second point is level with the target apart
    // from the extra height, and zoom blends between the two.
    const float a[3] = {at[0] + EYE_DISTANCE * 0.99254614f * h[0],
                        at[1] + EYE_DISTANCE * 0.99254614f * h[1], at[2] - 13.405627f};
    const float b[3] = {at[0] + EYE_DISTANCE * h[0], at[1] + EYE_DISTANCE * h[1],
                        at[2] + extraEyeHeight};
    for (int i = 0; i < 3; ++i)
      eye[i] = a[i] + (b[i] - a[i]) * z;
    UpdateLights(h);

    static const float up[3] = {0, 0, -1};
    // Both pushes are undone at the end of the function, so there must be no return in between.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    FrameSetProjection(m_frameId, fov.current, 250.0f, 0);

    CloseList();
    float elapsed = dt;
    // A pause stops only the model's animation; the camera springs have already moved by dt.
    if (pauseTime > 0) {
      elapsed = 0;
      pauseTime -= dt;
    }
    if (hiddenMask != -1)
      ModelRender(model, elapsed, &renderList, 0);
    // Taken before the backdrop joins the list, so the light zone and drawnModels cover the doll's
    // models alone.
    uint32_t dollCount = renderList.Count();
    if (dollCount) {
      GrModelsSetView(dollCount, renderList.Ptr());
      GrModelsSetLightZone(dollCount, renderList.Ptr(), lightZone);
    }
    GrDevicePushHaze(nullptr);
    static const uint32_t noHaze = 0;
    GrDeviceSetHaze(nullptr, &noHaze, 0, 0);

    bool drawBackdrop = backdrop && backdrop->model;
    if (drawBackdrop) {
      // The doll's models were given their view above, so the transforms can now change for the
      // backdrop. Its eye is fixed, and turning the doll does not turn it.
      GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
      const float from[3] = {0, 220.22021f, 0}, origin[3] = {0, 0, 0};
      GrTransformLookAt(GR_TRANSFORM_VIEW, from, origin, up);
      GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
      FrameSetProjection(m_frameId, DEFAULT_FOV, 48000.0f, 0);
      GrModelSetView(backdrop->model);
    }
    static const uint32_t black = 0xff000000;
    // Without the clearing style the backdrop joins the doll's list and all is drawn in one call.
    // With it, the backdrop has to be drawn separately before the doll.
    if (!(style & DOLL_STYLE_CLEAR)) {
      if (drawBackdrop && !GrDeviceGetDebugMode(nullptr)) {
        renderList.Add(backdrop->model);  // borrowed, as the model's are
        drawnBackdrops = 1;
      }
      GrDeviceClear(nullptr, 2, &black);
      if (renderList.Count())
        GrDeviceDrawModels(nullptr, renderList.Count(), renderList.Ptr(), 0);
    } else {
      GrDeviceClear(nullptr, 3, &black);
      // The backdrop goes first in a call of its own; every model of the
      // doll follows it.
      if (drawBackdrop && (style & DOLL_STYLE_BACKGROUND) && !GrDeviceGetDebugMode(nullptr)) {
        GrDeviceDrawModels(nullptr, 1, &backdrop->model, 0);
        drawnBackdrops = 1;
        GrDeviceClear(nullptr, 2, &black);
      }
      if (dollCount)
        GrDeviceDrawModels(nullptr, dollCount, renderList.Ptr(), 0);
    }
    drawnModels = dollCount;
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
  }

  // ---- Messages ------------------------------------------------------------------

  void Create(uint32_t frameStyle) {
    // Stored first, because the choice of backdrop below depends on it.
    style = frameStyle;
    lightZone = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
    const uint8_t none[3] = {0, 0, 0};
    // The lights start without colour; UpdateLights fills them in on each render.
    for (HGrLight &l : lights)
      l = GrLightCreateInZone(lightZone, GR_LIGHT_DIRECTIONAL, none, 0);
    if (style & DOLL_STYLE_BACKGROUND)
      backdrop = BackdropCreate((style & DOLL_STYLE_CLEAR) != 0);
    SetMouseFlags();
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER_CUSTOM);
  }

  void SetFlags(const GmDollFlags *rec) {
    // Clears the mask's bits, then sets the value's. Flags 6 with mask 4 and value 0 become 2, and
    // changed is 4, so only what depends on that bit is applied again.
    uint32_t next = (flags & ~rec->mask) | rec->value;
    uint32_t changed = next ^ flags;
    // Stored before the calls below, since both ApplyAppearanceOptions and SetItem read flags.
    flags = next;
    if ((changed & DOLL_FLAG_PLAIN) && compositePlayer)
      ApplyAppearanceOptions();
    const uint32_t slots[3][2] = {{DOLL_FLAG_HIDE_SLOT_4, 4},
                                  {DOLL_FLAG_HIDE_SLOT_7, 7},
                                  {DOLL_FLAG_HIDE_SLOT_8, 8}};
    for (const auto &s : slots)
      if (changed & s[0])
        SetItem(s[1], items[s[1]], dyes[s[1]], false);
  }

  void Control(uint32_t msg, void *param) {
    switch (msg) {
      case DOLL_MSG_PAUSE:
        if (param)
          pauseTime = *(const float *)param;
        break;
      case DOLL_MSG_SET_APPEARANCE:
        SetAppearance((uint32_t)(uintptr_t)param);
        break;
      case DOLL_MSG_SET_BACKGROUND_COLOR: {
        ASSERT_MSG(FrameTestStyles(m_frameId, DOLL_STYLE_BACKGROUND),
                   "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
        auto *rec = (const GmDollColor *)param;
        if (!backdrop || !rec)
          break;
        for (int i = 0; i < 4; ++i) {
          // Byte i of the colour goes to component i: 0xff336699 gives 0x99, 0x66, 0x33, 0xff.
          // Unless immediate is set, the spring glides there.
          backdrop->target[i] = (float)((rec->color >> (8 * i)) & 0xff);
          if (rec->immediate)
            backdrop->current[i] = backdrop->target[i];
        }
        break;
      }
      case DOLL_MSG_SET_HIDDEN_PARTS: {
        int32_t mask = (int32_t)(intptr_t)param;
        if (mask == hiddenMask || Given())
          break;
        // Stored before EnsurePlayer, as a newly made player applies a nonzero mask itself. The
        // call after it serves a player that already existed, including a mask that goes back to
        // 0.
        hiddenMask = mask;
        EnsurePlayer();
        if (compositePlayer)
          ApplyHiddenMask();
        break;
      }
      case DOLL_MSG_SET_COMPOSITE_CLOSE_UP:
        // From here on every slot uses the 10 degree field of view instead of its own.
        fixedCloseUp = true;
        [[fallthrough]];
      case DOLL_MSG_SET_COMPOSITE:
        SetComposite((const GmDollComposite *)param);
        break;
      case DOLL_MSG_SET_ITEM:
        if (auto *rec = (const GmDollItem *)param)
          SetItem(rec->slot, rec->item, rec->dye, false);
        break;
      case DOLL_MSG_SET_ROTATION:
        if (auto *rec = (const GmDollRotation *)param) {
          rotation = rec->enabled != 0;
          // A slot out of range means no base slot, which also turns zooming off. The mouse flags
          // depend on both values and are set after them.
          baseSlot = rec->baseSlot < DOLL_CAMERA_SLOTS ? rec->baseSlot : DOLL_CAMERA_NONE;
          SetMouseFlags();
          if (rec->cursor) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(DOLL_ART_ROTATE_CURSOR, path);
            const int32_t hotspot[2] = {16, 16};
            FrameSetCursorArt(m_frameId, path, hotspot);
          } else {
            FrameClearCursor(m_frameId);
          }
        }
        break;
      case DOLL_MSG_SET_OPACITY:
        if (param) {
          float value = std::clamp(*(const float *)param, 0.0f, 1.0f);
          if (model)
            ModelSetOpacity(model, (uint32_t)std::floor(255 * value));
          if (backdrop)
            backdrop->opacity = value;
        }
        break;
      case DOLL_MSG_SET_EMBLEM:
        if (Given())
          break;
        // The doll keeps a copy of its own, made on the first emblem and overwritten by later
        // ones, so the caller's record is needed only during the message. Null removes it.
        if (param) {
          if (!emblem)
            emblem = new CompositeTabard;
          *emblem = *(const CompositeTabard *)param;
        } else {
          delete emblem;
          emblem = nullptr;
        }
        if (compositePlayer)
          ApplyAppearanceOptions();
        break;
      case DOLL_MSG_SET_TEAM_COLOR:
        if (Given() || teamColor == (uint32_t)(uintptr_t)param)
          break;
        teamColor = (uint32_t)(uintptr_t)param;
        if (compositePlayer)
          ApplyAppearanceOptions();
        break;
      case DOLL_MSG_SET_FLAGS:
        if (param)
          SetFlags((const GmDollFlags *)param);
        break;
      case DOLL_MSG_SET_CAMERA:
        if (auto *rec = (const GmDollCamera *)param)
          SetCamera(rec->slot, rec->immediate);
        break;
      case DOLL_MSG_SET_PLAYER_ITEM: {
        auto *rec = (const GmDollPlayerItem *)param;
        if (!rec || Given() || rec->id >= 3803)
          break;
        EnsurePlayer();
        if (compositePlayer)
          CompositeSetPlayerItem(compositePlayer, rec->id, rec->dye, rec->extra);
        break;
      }
      default:
        break;
    }
  }

  void GetState(GmDollState *s) const {
    *s = {};
    s->heading = heading.current;
    s->headingTarget = heading.target;
    s->zoom = zoom.current;
    s->zoomTarget = zoom.target;
    s->fov = fov.current;
    s->fovTarget = fov.target;
    std::copy(lookAt.current, lookAt.current + 3, s->lookAt);
    std::copy(lookAt.target, lookAt.target + 3, s->lookAtTarget);
    if (backdrop)
      std::copy(backdrop->current, backdrop->current + 4, s->backdropColor);
    std::copy(items, items + DOLL_EQUIP_SLOTS, s->items);
    s->hiddenMask = hiddenMask;
    s->flags = flags;
    s->cameraSlot = cameraSlot;
    s->baseSlot = baseSlot;
    s->mouseFlags = FrameGetMouseFlags(m_frameId);
    s->hasModel = model != nullptr;
    s->givenComposite = Given();
    s->drawnModels = drawnModels;
    s->drawnBackdrops = drawnBackdrops;
  }
};

}  // namespace

// One step of a critically damped spring, where k approximates exp(-x). With smoothTime 0.25 and
// dt 0.05, x is 0.4 and k about 0.671, so a value resting at 1 with target 0 moves to 0.939 and
// gets a velocity of -2.15. A dt of 0 changes nothing; smoothTime must not be 0.
void GmDollSmoothDamp(float *current, float target, float *velocity, float smoothTime, float dt) {
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float k = 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
  float change = *current - target;
  float temp = (*velocity + omega * change) * dt;
  *current = target + (change + temp) * k;
  *velocity = (*velocity - omega * temp) * k;
}

// Class query, create and destroy are handled before the record is looked up, since they can come
// when there is none. The other messages need it and end in the default handling, except the state
// query, which returns 1.
int32_t GmDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // The doll draws in its render message.
      if (auto *q = (FrameBaseClassQuery *)param; q && q->style)
        *q->style |= FRAME_STYLE_RENDER_MSG;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (Doll *d = ctlinstance<Doll>::Create(hdr, param))
        d->Create(hdr->style);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      ctlinstance<Doll>::Destroy(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Doll *d = CtlRecordGet<Doll>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      auto *m = (const FrameMouseMsg *)param;
      uint32_t button = m ? m->button : 0;
      // Only buttons 0 to 2 start a turn, but the parent hears of each press, even with rotation
      // off.
      if (d->rotation && button <= 2)
        FrameBeginMouseLook(button);
      FrameNotifyParent(hdr->frameId, DOLL_NOTIFY_CLICK, (void *)(uintptr_t)button, nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      FrameNotifyParent(hdr->frameId, DOLL_NOTIFY_MOUSE_OVER, param, nullptr);
      break;
    case FRAME_MSG_MOUSE_LOOK_MOVE:
      if (auto *m = (const FrameMouseMsg *)param) {
        if (m->buttonState != 2) {
          // Current and target move together, so the doll follows the pointer at once; a move of
          // 100 turns it by 0.2 radians. In button state 2 the drag does not turn it, though it
          // can still zoom.
          d->heading.current = d->heading.target = d->heading.current - m->x * 0.002f;
        }
        if (d->baseSlot != DOLL_CAMERA_NONE)
          d->Zoom(m->y * 0.001f);
      }
      break;
    case FRAME_MSG_MOUSE_WHEEL:
      // The wheel's amount comes in the button field. The cast to a signed type makes turning it
      // back a negative zoom.
      if (auto *m = (const FrameMouseMsg *)param)
        d->Zoom((float)(int32_t)m->button * 0.001f);
      break;
    case FRAME_MSG_RENDER_CUSTOM:
      d->Render((const FrameRenderRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        d->width = rec->clientWidth;
        d->height = rec->clientHeight;
      }
      break;
    case DOLL_MSG_GET_STATE:
      if (extra)
        d->GetState((GmDollState *)extra);
      return 1;
    default:
      if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < DOLL_MSG_EX)
        d->Control(hdr->msgId, param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

bool GmDollGetState(uint32_t frame, GmDollState *state) {
  *state = {};
  // The reply is 1 when a doll answered. The state is cleared beforehand, so it holds zeros if
  // nothing fills it in.
  return FrameSendMessage(frame, DOLL_MSG_GET_STATE, nullptr, state) != 0;
}
