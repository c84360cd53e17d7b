/*
 * Keeps one entry per slot in step with the cards of a child card-select control, so an index
 * means the same slot on both sides. Control edits the entries and forwards the matching request
 * to the child, while the window handlers build the shared materials, draw the strip and pass a
 * chosen card on to the parent. While rendering, cards on the arc get a fresh portrait in the next
 * render target, and the child is told which material to show. If the targets cannot be made, that
 * step is skipped and the cards keep the plain material.
 */
#include "yv/ui/char/uichselector.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/frame/frcontent.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uiwindow.h"

namespace {

// Indexed by region number. Regions may share a picture: 25 and 26 use 164400, the same as region
// 0.
constexpr uint32_t REGION_ART[CHAR_SELECTOR_REGIONS] = {
    164400, 164406, 164414, 164418, 164410, 164402, 164422, 164404, 164420,
    164408, 164416, 164412, 256676, 256674, 256670, 256672, 256678, 283980,
    283986, 283982, 283984, 293931, 256674, 283984, 164412, 164400, 164400,
};

enum : uint32_t {
  ART_CARD = 164398,
  CARD_TEXTURE_FLAGS = 32,
  LAYER_FLAGS = 384,
  MATERIAL_PLAIN = 384,
  MATERIAL_BACKGROUND = 448,
  ART_STRIP = 200570,
  STRIP_TEXTURE_FLAGS = 48,
  STRIP_CAP = 502,
  STRIP_HEIGHT = 256,
};

enum : int32_t { CHILD_CARDS = 0 };

enum : uint32_t {
  DEVICE_METRIC_CAPS = 19,
  CAPS_RENDER_TARGETS = 0x80000,
  PORTRAIT_SIZE = 128,
  PORTRAIT_POINT = 39456,
  CLEAR_DEPTH = 2,
};
// In radians, about 12 degrees for the full opening; Portrait halves it before taking the tangent.
constexpr float PORTRAIT_FOV = 0.21055f;

// One character's card: its own copy of the record and a reference to its
// preview model.
struct SelectorCard {
  GcCharacterSummary info;
  // A counted reference or null; a card without a model is never drawn as a portrait.
  UiCharModel *model;
  uint32_t regionArt;
  // Owned by the card and closed in Release.
  HGrModel backgroundModel;
};

// The region picture behind a portrait: a unit quad seen through an
// orthographic view of the unit square, so it fills the target.
HGrModel MakeBackground(uint32_t artId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(artId, path);
  HGrTexture texture = GrTextureLoad(path, 0);
  const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
  HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                          MATERIAL_BACKGROUND, 0);
  // Each local handle is closed once the object built on it exists; the returned model is the
  // caller's to close.
  HandleCloseSafe(texture);
  const FramePoint unit = {1, 1}, origin = {0, 0};
  HGrGeoset geoset = UiArtBuildQuad(unit, 1, &unit, &origin);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(geoset);
  HandleCloseSafe(material);
  // Starts from identity matrices so that the caller's camera does not leak into the picture's
  // view; the pops below undo the pushes in reverse order.
  for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
    GrTransformPush(t);
    GrTransformLoadIdentity(t);
  }
  const float square[4] = {0, 0, 1, 1};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, square, 1.0f);
  GrModelSetTransform(model, 0);
  GrModelSetView(model);
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformPop(t, 1);
  return model;
}

class CCharSelector : public CUiWindow {
public:
  void OnCreate(void *) override {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_CARD, path);
    HGrTexture texture = GrTextureLoad(path, CARD_TEXTURE_FLAGS);
    const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
    m_plainMaterial =
        GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, MATERIAL_PLAIN, 0);
    HandleCloseSafe(texture);
    const CardSelectParams params = {0.4f, 0.4f, 0.0f, 1.0f, 1.0f, 8};
    // The parameters live on this stack frame, so the child can read them only while it is being
    // created.
    FrameCreate(m_frameId, 0x80, CHILD_CARDS, CardSelectProc, (void *)&params, nullptr);
    BuildTargets();
    FrameRegisterMessage(m_frameId, FRAME_MSG_RENDER);
  }

  // The strip the cards stand over, along the bottom of the window: two caps
  // and a stretched middle.
  void OnDraw(const FrameDrawRec *draw) override {
    // Bit 0 stands for layer 0, the layer the strip's model is added to below.
    if (!(draw->dirtyLayers & 1))
      return;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_STRIP, path);
    HGrTexture texture = GrTextureLoad(path, STRIP_TEXTURE_FLAGS);
    const uint32_t texOp = 7, texFlags = 18;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 992, 0);
    float w = draw->clientSize[0];
    // In a window narrower than 1004 the caps meet in the middle: at 800 each is 400 wide and the
    // middle has no width. At 1280 the caps are 502 wide and the middle fills the 276 between
    // them.
    float cap = w < 2 * STRIP_CAP ? w / 2 : (float)STRIP_CAP;
    // uOut is 502/512, so a full cap shows its art unstretched on a picture 512 wide. The middle
    // has uOut at both ends and so smears one column across, and the right cap runs from uOut back
    // to uIn, a mirror of the left.
    const float uIn = 1.0f / 1024, uOut = 0.98046875f, vTop = 1.0f / 512, vBottom = 511.0f / 512;
    const float top = STRIP_HEIGHT, bottom = 0;
    const float vertices[8][5] = {
        {0, top, 0, uIn, vTop},          {0, bottom, 0, uIn, vBottom},
        {cap, top, 0, uOut, vTop},       {cap, bottom, 0, uOut, vBottom},
        {w - cap, top, 0, uOut, vTop},   {w - cap, bottom, 0, uOut, vBottom},
        {w, top, 0, uIn, vTop},          {w, bottom, 0, uIn, vBottom},
    };
    // Vertices come in top and bottom pairs, so each quad shares a pair with its neighbor; quad k
    // uses vertices 2k to 2k+3, split into two triangles.
    static const uint16_t INDICES[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset = GrGeosetCreate(8, 257, vertices, 18, INDICES, 0);
    HHandle geometry = geoset;
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    // A new model has no world transform of its own until one is set.
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameContentAddModels(m_frameId, 1, &model, 0);
    HandleCloseSafe(model);
    HandleCloseSafe(geoset);
    HandleCloseSafe(material);
    HandleCloseSafe(texture);
  }

  void OnRender(const float *) override {
    if (!m_portraitsOn || !FrameIsVisible(m_frameId))
      return;
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
      SelectorCard *card = m_cards[i];
      if (!card || !card->model)
        continue;
      // Starts at 0, so a card counts as off the arc unless the child says otherwise.
      int32_t onArc = 0;
      FrameSendMessage(Cards(), CARDSELECT_MSG_IS_ON_ARC, (void *)(uintptr_t)i, &onArc);
      if (!onArc)
        continue;
      // The turn carries over from one pass to the next. A target is drawn over after eight more
      // portraits, so at most eight cards can show different ones at a time.
      m_lastTarget = (m_lastTarget + 1) % CHAR_SELECTOR_TARGETS;
      Portrait(card, m_targets[m_lastTarget]);
      CardSelectSetMaterial msg = {i, m_targetMaterials[m_lastTarget]};
      FrameSendMessage(Cards(), CARDSELECT_MSG_SET_MATERIAL, &msg, nullptr);
    }
  }

  void OnDestroy() override {
    // Both calls work on this object's own state only; unlike the clear message, nothing is sent
    // to the child here.
    ReleaseTargets();
    Clear();
    HandleCloseSafe(m_plainMaterial);
    m_plainMaterial = nullptr;
  }

  void OnShow(uintptr_t shown) override {
    if (shown)
      FrameSendMessage(Cards(), CARDSELECT_MSG_RESTART, nullptr, nullptr);
  }

  void OnChildNotify(const FrameNotifyRec *notify) override {
    if (notify->childCode != CHILD_CARDS || notify->notifyId != CARDSELECT_NOTIFY_SELECT)
      return;
    // The child passes the double-click flag in a and the card index in b.
    uint32_t index = (uint32_t)(uintptr_t)notify->b;
    ASSERT_MSG(index < m_cards.Count(), "index < m_cards.Count()");
    SelectorCard *card = m_cards[index];
    // The choice is on the stack and its name points into the card's record, so a parent that
    // needs them later has to copy them during the notification.
    CharSelectorChoice choice = {card ? card->info.name : nullptr,
                                 (uint32_t)(uintptr_t)notify->a, (int32_t)index};
    FrameNotifyParent(m_frameId, CHAR_SELECTOR_NOTIFY_CHOSEN, &choice, nullptr);
  }

  // Returns 1 for each message it knows, even when the name is not found; a caller learns whether
  // a selection took effect by asking for the selection.
  int32_t Control(uint32_t msgId, void *param, void *extra) {
    switch (msgId) {
      case CHAR_SELECTOR_MSG_ADD: {
        const CharSelectorAdd *add = (const CharSelectorAdd *)param;
        SelectorCard *card = nullptr;
        if (add && add->info) {
          card = new (MEM_ALLOC(sizeof(SelectorCard), 0)) SelectorCard();
          card->info = *add->info;
          card->model = add->model;
          if (card->model)
            card->model->AddRef();
          // A count larger than the record's buffer is taken as 0, so the decoder is not told to
          // read past the copy.
          uint32_t bytes = card->info.bytes <= GC_SUMMARY_DATA_BYTES ? card->info.bytes : 0;
          card->regionArt = CharSelectorRegionArt(bytes, card->info.data);
          card->backgroundModel = MakeBackground(card->regionArt);
        }
        // An empty slot adds a null entry and still gets a card. Skipping either one would shift
        // the indices of the slots after it.
        m_cards.Add(card);
        CardSelectAdd msg = {1, m_plainMaterial, 0, 0, 1, 1};
        FrameSendMessage(Cards(), CARDSELECT_MSG_ADD, &msg, nullptr);
        return 1;
      }
      case CHAR_SELECTOR_MSG_CLEAR:
        // The child's cards go first, so no card is left whose index has no entry.
        FrameSendMessage(Cards(), CARDSELECT_MSG_CLEAR, nullptr, nullptr);
        Clear();
        return 1;
      case CHAR_SELECTOR_MSG_SELECT: {
        const char16_t *name = (const char16_t *)param;
        if (!name) {
          // Index -1 clears the selection, whereas an unknown name below leaves it as it is.
          FrameSendMessage(Cards(), CARDSELECT_MSG_SELECT, (void *)(intptr_t)-1, nullptr);
          return 1;
        }
        int32_t index = Find(name);
        if (index >= 0)
          FrameSendMessage(Cards(), CARDSELECT_MSG_SELECT, (void *)(intptr_t)index, nullptr);
        return 1;
      }
      case CHAR_SELECTOR_MSG_GET_SELECTION:
        ASSERT_MSG(extra, "extra");
        *(int32_t *)extra = -1;
        FrameSendMessage(Cards(), CARDSELECT_MSG_GET_SELECTION, nullptr, extra);
        return 1;
      case CHAR_SELECTOR_MSG_REMOVE: {
        int32_t index = param ? Find((const char16_t *)param) : -1;
        if (index < 0)
          return 1;
        Release(m_cards[(uint32_t)index]);
        // The entry becomes null instead of being taken out, because the later cards keep their
        // indices: removing slot 0 of three leaves the others at 1 and 2.
        m_cards[(uint32_t)index] = nullptr;
        // The card may still show a render target with the old portrait. OnRender skips null
        // entries, so the plain material set here stays.
        CardSelectSetMaterial msg = {(uint32_t)index, m_plainMaterial};
        FrameSendMessage(Cards(), CARDSELECT_MSG_SET_MATERIAL, &msg, nullptr);
        return 1;
      }
      case CHAR_SELECTOR_MSG_RENAME: {
        const CharSelectorRename *rename = (const CharSelectorRename *)param;
        // The name is the key Find searches by, so later messages must use the new one. Index,
        // model and picture stay the same.
        int32_t index = rename ? Find(rename->oldName) : -1;
        if (index >= 0)
          StrCopy(m_cards[(uint32_t)index]->info.name, rename->newName, GC_CHARACTER_CHARS);
        return 1;
      }
    }
    return 0;
  }

private:
  // Eight small targets the portraits take turns in; a device that cannot
  // render into textures keeps the plain card pictures.
  void BuildTargets() {
    // All or nothing: portraits are switched on only when every target was made and each flush
    // succeeded.
    HGrDevice device = FrameSystemGetDevice();
    if (!device || !(GrDeviceGetMetric(device, DEVICE_METRIC_CAPS) & CAPS_RENDER_TARGETS))
      return;
    bool ok = GrDeviceFlush(device);
    for (uint32_t i = 0; ok && i < CHAR_SELECTOR_TARGETS; ++i) {
      m_targets[i] = GrTextureCreateRenderTarget(Coord2u(PORTRAIT_SIZE, PORTRAIT_SIZE), false);
      GrDeviceSetRenderTarget(device, m_targets[i], false);
      ok = GrDeviceFlush(device);
      if (!ok)
        break;
      const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
      m_targetMaterials[i] = GrMaterialCreate(1, &m_targets[i], &texOp, &layerFlags, nullptr,
                                              nullptr, MATERIAL_PLAIN, 0);
    }
    // Runs after a failed loop too, so that the device does not keep drawing into a small target.
    GrDeviceSetRenderTarget(device, nullptr, true);
    // The flush stands on the left of the && so that it happens even when ok is already false.
    ok = GrDeviceFlush(device) && ok;
    if (ok)
      m_portraitsOn = 1;
    else
      ReleaseTargets();
  }
  void ReleaseTargets() {
    // Runs after a failed build and again on destruction, so the handles are set to null to keep
    // them from being closed twice. Slots that were never filled are still null.
    for (uint32_t i = 0; i < CHAR_SELECTOR_TARGETS; ++i) {
      HandleCloseSafe(m_targetMaterials[i]);
      HandleCloseSafe(m_targets[i]);
      m_targetMaterials[i] = nullptr;
      m_targets[i] = nullptr;
    }
    m_portraitsOn = 0;
  }
  // The character's head and shoulders from a little above and in front.
  void Portrait(SelectorCard *card, HGrTexture target) {
    TArray<ModelVec3> points, directions;
    card->model->GetActionPoints(PORTRAIT_POINT, &points, &directions);
    // Stands in for the head position when the model reports no such point; up is negative z, so
    // this is 60 units above the origin.
    float p[3] = {0, 0, -60};
    if (points.Count()) {
      p[0] = points[0].v[0];
      p[1] = points[0].v[1];
      p[2] = points[0].v[2];
    }
    TArray<HGrModel> models(64);
    card->model->AppendModels(&models);
    // Leaves before the transforms are pushed, which keeps the stacks balanced.
    if (!models.Count())
      return;
    HGrDevice device = FrameSystemGetDevice();
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    const float eye[3] = {p[0], p[1] + 77.07708f, p[2] + 27.727728f};
    const float up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, p, up);
    // Half the side of the view window at distance 1000, about 105.7. The eye is about 81.9 units
    // from the point, where the picture spans some 17.3 units.
    float h = tanf(PORTRAIT_FOV / 2) * 1000.0f;
    const float rect[4] = {-h, -h, h, h};
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, 1000.0f);
    GrModelsSetView(models.Count(), models.Ptr());
    // Added after the view is set on the other models, so the background keeps the orthographic
    // view from MakeBackground. It is duplicated because the loop at the end closes each handle in
    // the list, while the card needs its own for the next portrait.
    if (card->backgroundModel)
      models.Add(HandleDuplicate(card->backgroundModel));
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, target, true);
    // Clears depth only; the color needs no clearing because the region picture fills the target.
    GrDeviceClear(device, CLEAR_DEPTH, nullptr);
    GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
    GrDeviceSetRenderTarget(device, nullptr, true);
    GrDeviceFlush(device);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    for (uint32_t i = 0; i < models.Count(); ++i)
      HandleClose(models[i]);
  }

  uint32_t Cards() const { return FrameGetChild(m_frameId, CHILD_CARDS); }
  int32_t Find(const char16_t *name) const {
    // Empty slots are skipped, and of two equal names the lower index wins.
    for (uint32_t i = 0; i < m_cards.Count(); ++i) {
      if (m_cards[i] && !StrCmp(m_cards[i]->info.name, name, GC_CHARACTER_CHARS))
        return (int32_t)i;
    }
    return -1;
  }
  static void Release(SelectorCard *card) {
    if (!card)
      return;
    if (card->model)
      card->model->Release();
    HandleCloseSafe(card->backgroundModel);
    // The card was built by placement new on the engine's heap, so it is destroyed by hand and its
    // memory returned with MemFree.
    card->~SelectorCard();
    MemFree(card);
  }
  void Clear() {
    for (uint32_t i = 0; i < m_cards.Count(); ++i)
      Release(m_cards[i]);
    m_cards.SetCount(0);
  }

  // Owns its entries; null marks an empty slot.
  TArray<SelectorCard *> m_cards{64};
  HGrMaterial m_plainMaterial = nullptr;
  uint32_t m_lastTarget = 0;
  HGrMaterial m_targetMaterials[CHAR_SELECTOR_TARGETS] = {};
  HGrTexture m_targets[CHAR_SELECTOR_TARGETS] = {};
  uint32_t m_portraitsOn = 0;
};

}  // namespace

int32_t CharSelectorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Relies on the selector's message ids being consecutive: a new one outside this range would not
  // reach Control. Without an instance the messages take the general path below.
  if (hdr->msgId >= CHAR_SELECTOR_MSG_ADD && hdr->msgId <= CHAR_SELECTOR_MSG_RENAME &&
      hdr->param && *hdr->param)
    return UiCtlInstance<CCharSelector>(hdr)->Control(hdr->msgId, param, extra);
  return UiCtlInstanceProc<CCharSelector>(hdr, param, extra);
}

uint32_t CharSelectorRegionArt(uint32_t bytes, const void *summary) {
  // The map id is checked before the host is asked, then the region before the table is indexed. A
  // region of 40 is past the 27 known ones, so it becomes 7 and gives picture 164404.
  UiCharSummary decoded;
  if (!UiCharSummaryDecode(&decoded, bytes, summary, nullptr) ||
      decoded.mapId >= UI_CHAR_MAPS)
    return REGION_ART[CHAR_SELECTOR_FALLBACK_REGION];
  uint32_t region = UiCharHostGet()->mapWord(decoded.mapId, UI_CHAR_MAP_WORD_REGION);
  if (region >= CHAR_SELECTOR_REGIONS)
    region = CHAR_SELECTOR_FALLBACK_REGION;
  return REGION_ART[region];
}
