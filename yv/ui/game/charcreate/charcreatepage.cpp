// The chapter, profession, sex and name pages of the creation wizard.
#include "yv/ui/game/charcreate/charcreatepage.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uinamecreator.h"
#include "yv/ui/game/charcreate/charcreateart.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage_internal.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uicardselect.h"
#include "yv/ui/uipreview.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : uint32_t {
  CARDS_STYLE = 0x80,
  CARDS_TEXT_STYLE = 9,
  CARD_TEXTURE_FLAGS = 32,
  LAYER_FLAGS = 384,
  MATERIAL_PLAIN = 384,
  MATERIAL_BACKGROUND = 448,
  CHAPTERS = 3,
  PROFESSIONS = 10,
  // The text ids run against the sex index: sex 0 takes 421 and sex 1 takes 420.
  TEXT_SEX_0 = 421,
  TEXT_SEX_1 = 420,
  TEXT_NAME_LABEL = 359,
  DESCRIPTION_STYLE = 0x24100,
  NAME_STYLE = 0x24000,
  NAME_TEXT_STYLE = 8,
  NAME_PAGE_LABEL_STYLE = 0x300,
  NAME_PAGE_LABEL_TEXT_STYLE = 7,
  NAME_ENTRY_STYLE = 0x300,
  DEVICE_METRIC_CAPS = 19,
  CAPS_RENDER_TARGETS = 0x80000,
  SEX_TARGET_WIDTH = 256,
  SEX_TARGET_HEIGHT = 512,
  SEX_CAMERA_POINT = 36543,
  CLEAR_DEPTH = 2,
};
constexpr float DESCRIPTION_Y = 68;
// Profession descriptions, professions 1..10.
constexpr uint32_t DESCRIPTION_TEXT[PROFESSIONS] = {425, 428, 429,  430,   431,
                                                   432, 426, 427, 31546, 31547};

// An art texture of the archive as a one-layer material.
HGrMaterial ArtMaterial(uint32_t fileId, uint32_t materialFlags) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, CARD_TEXTURE_FLAGS);
  const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, materialFlags, 0);
  // Drops the local texture reference once the material has been built from it. The material goes
  // to the caller, who has to close it.
  HandleCloseSafe(texture);
  return material;
}

// Cards are numbered by the order in which they are added, so callers must add a card before they
// set its text. uMax and vMax bound the part of the texture shown; 1, 1 takes the whole.
void AddCard(uint32_t cards, uint32_t fileId, float uMax, float vMax) {
  HGrMaterial material = ArtMaterial(fileId, MATERIAL_PLAIN);
  CardSelectAdd add = {1, material, 0, 0, uMax, vMax};
  FrameSendMessage(cards, CARDSELECT_MSG_ADD, &add, nullptr);
  // The material was made for this one message, so its local reference ends here.
  HandleCloseSafe(material);
}

void SetCardText(uint32_t cards, uint32_t index, uint32_t flags, const char16_t *coded) {
  CardSelectSetText text = {index, flags, coded};
  FrameSendMessage(cards, CARDSELECT_MSG_SET_TEXT, &text, nullptr);
}

// Replaces the page's card control. The old one is destroyed first, because the pages find the
// control by its child code and two children must not share it. The new control is empty, and the
// result is 0 if it could not be created.
uint32_t MakeCards(uint32_t page, const CardSelectParams &params) {
  if (uint32_t old = FrameGetChild(page, CR_PAGE_CHILD_CARDS))
    FrameDestroy(old);
  const uint32_t cards = FrameCreate(page, CARDS_STYLE, CR_PAGE_CHILD_CARDS, CardSelectProc,
                                     (void *)&params, nullptr);
  if (cards)
    FrameSetTextStyle(cards, CARDS_TEXT_STYLE);
  return cards;
}

// Asserts on a missing context but can still return null, so the pages test the result before they
// build anything.
CCharCreateContext *ContextOf(void *createParam) {
  ASSERT_MSG(createParam, "msg.createParam");
  return (CCharCreateContext *)createParam;
}

// What the three card pages share: the cards flip up again whenever the
// page is shown, and a card chosen goes to the context; a double-click then
// moves the wizard on.
class CCardPage : public CUiWindow {
public:
  void OnShow(uintptr_t shown) override {
    if (shown)
      FrameSendMessage(FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS), CARDSELECT_MSG_RESTART,
                       nullptr, nullptr);
  }
  // In the select notification b carries the card index and a is nonzero for a double-click. Other
  // children and other notifications are ignored, as is a page without a context.
  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!m_context || n->childCode != CR_PAGE_CHILD_CARDS ||
        n->notifyId != CARDSELECT_NOTIFY_SELECT)
      return;
    // The choice reaches the context before the parent hears of NEXT, so the wizard moves on with
    // the new value. A refused index stops here and cannot move it.
    if (!Choose((uint32_t)(uintptr_t)n->b))
      return;
    if ((uintptr_t)n->a)
      FrameNotifyParent(m_frameId, CR_PAGE_NOTIFY_NEXT, nullptr, nullptr);
  }

protected:
  // False when the index names no card.
  virtual bool Choose(uint32_t index) = 0;

  // Borrowed from the creator and not released here. Null until OnCreate, and after it if no
  // context was passed.
  CCharCreateContext *m_context = nullptr;
};

// ---- Chapter ---------------------------------------------------------------------

class CChapterPage : public CCardPage {
public:
  void OnCreate(void *createParam) override {
    m_context = ContextOf(createParam);
    if (m_context)
      Build();
  }

private:
  // Cards count from 0 and chapters from 1, so card 2 is chapter 3.
  bool Choose(uint32_t index) override {
    m_context->SetChapter(index + 1);
    return true;
  }

  void Build() {
    const CardSelectParams params = {0.5f, 0.5f, 0.0f, 0.5f, 1.0f, 5};
    const uint32_t cards = MakeCards(m_frameId, params);
    for (uint32_t chapter = 1; chapter <= CHAPTERS; ++chapter) {
      ASSERT_MSG(chapter - 1 < CHAPTERS, "chapter - 1 < arrsize(s_chapterTexture)");
      // Chapter art lies in consecutive file ids: chapter 2 takes the first id plus 1 and becomes
      // card 1.
      AddCard(cards, CR_ART_CHAPTER_FIRST + chapter - 1, 1, 1);
      SetCardText(cards, chapter - 1, 0, TextEncodeId(ConstChapterGetContentName(chapter)));
    }
    // Starts on the last chapter, which is card 2. The context is set directly as well, so it
    // agrees with the selected card without relying on a notification.
    FrameSendMessage(cards, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)(CHAPTERS - 1), nullptr);
    m_context->SetChapter(CHAPTERS);
  }
};

// ---- Profession ------------------------------------------------------------------

class CProfessionPage : public CCardPage {
public:
  // The text children come first because RefreshTexts looks them up by code and fills them. The
  // messages are registered last, when the page is complete.
  void OnCreate(void *createParam) override {
    m_context = ContextOf(createParam);
    if (!m_context)
      return;
    const uint32_t f = m_frameId;
    if (uint32_t text = FrameCreate(f, DESCRIPTION_STYLE, CR_PROFESSION_CHILD_DESCRIPTION,
                                    CtlTextProc, nullptr, nullptr))
      FrameAddClass(text, UiCtlTipProc, 0);
    if (uint32_t name = FrameCreate(f, NAME_STYLE, CR_PROFESSION_CHILD_NAME, CtlTextProc,
                                    nullptr, u"Name")) {
      FrameSetTextStyle(name, NAME_TEXT_STYLE);
      FrameAddClass(name, UiCtlTipProc, 0);
    }
    Build();
    RefreshTexts();
    FrameSetFormName(f, u"CharCreate-Profession");
    // OnLanguageChange expects a pointer to the language number, as the message delivers it.
    // Calling it by hand gives the name line its right state before any change of language.
    const uint32_t language[2] = {TextGetLanguage(), 0};
    OnLanguageChange(language);
    for (uint32_t msg : {(uint32_t)CR_MSG_CHAPTER, (uint32_t)CR_MSG_PROFESSION,
                         (uint32_t)CR_MSG_SEX, (uint32_t)UI_WINDOW_MSG_LANGUAGE})
      FrameRegisterMessage(f, msg);
  }
  // The name is a line of its own only where the description does not
  // start with it.
  void OnLanguageChange(const void *change) override {
    // A missing record counts as language 0, which hides the name line.
    const uint32_t language = change ? *(const uint32_t *)change : 0;
    const bool show = language == 1 || language == 6 || language == 7 || language == 8;
    FrameShow(FrameGetChild(m_frameId, CR_PROFESSION_CHILD_NAME), show);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    const uint32_t text = FrameGetChild(m_frameId, CR_PROFESSION_CHILD_DESCRIPTION);
    if (!text || !layout)
      return;
    FramePoint size = {};
    // The text may take up to half the page and is then centred by its measured width. On a page
    // 800 wide, a text measured at 360 starts at 220.
    FrameMeasure(&size, text, {layout->clientWidth / 2, layout->clientHeight});
    FrameSetRect(text, {(layout->clientWidth - size.x) / 2, DESCRIPTION_Y}, size);
  }

  // Sex and chapter rebuild the cards, since the offered professions are asked for again and the
  // visible count depends on the chapter. A change of profession only refreshes the texts: a
  // rebuild would destroy the cards and select card 0 again.
  int32_t Wizard(uint32_t msgId) {
    if (!m_context)
      return 0;
    if (msgId == CR_MSG_SEX || msgId == CR_MSG_CHAPTER)
      Build();
    RefreshTexts();
    return 1;
  }

private:
  // Translates the card index through m_professions, because professions that are not offered
  // leave no card. The range is tested besides the assert, so a stale index returns false and
  // CCardPage does not move on.
  bool Choose(uint32_t index) override {
    ASSERT_MSG(index < m_professions.Count(), "index < m_professions.Count()");
    if (index >= m_professions.Count())
      return false;
    m_context->RequestProfession(m_professions[index]);
    return true;
  }

  void Build() {
    // Chapter 1 shows 8 cards at a time, the other chapters 10.
    const uint32_t visible = m_context->GetChapter() == 1 ? 8 : 10;
    const CardSelectParams params = {0.333f, 1.3f, 0.0f, 0.989f, 1.0f, visible};
    const uint32_t cards = MakeCards(m_frameId, params);
    // Cleared together with the old cards; otherwise the indices of the new ones would not match.
    m_professions.SetCount(0);
    for (uint32_t profession = 1; profession <= PROFESSIONS; ++profession) {
      if (!m_context->IsProfessionOffered(profession))
        continue;
      // The count before the Add is the index of the coming card. If only professions 1, 3 and 4
      // are offered, they become cards 0, 1 and 2, and card 1 stands for profession 3.
      const uint32_t index = m_professions.Count();
      m_professions.Add(profession);
      // The art does not fill its texture: the factors equal 230/256 across and 449/512 down.
      AddCard(cards, CR_ART_PROFESSION_FIRST + profession - 1, 0.8984375f, 0.876953125f);
      SetCardText(cards, index, CARDSELECT_TEXT_VERTICAL,
                  TextEncodeId(ConstCharGetProfessionDescription(profession)));
    }
    FrameSendMessage(cards, CARDSELECT_MSG_SELECT, (void *)0, nullptr);
  }

  // The profession comes from the context and not from the selected card, so the texts follow
  // whatever the context settled on. The description is left alone outside 1..10, the range of its
  // table; profession 4 reads entry 3, text 430, with the profession's name as its argument.
  void RefreshTexts() {
    const uint32_t profession = m_context->GetProfession();
    const uint32_t nameId = ConstCharGetProfessionName(profession);
    if (uint32_t name = FrameGetChild(m_frameId, CR_PROFESSION_CHILD_NAME))
      CtlTextSetCodedText(name, TextEncodeId(nameId));
    if (uint32_t text = FrameGetChild(m_frameId, CR_PROFESSION_CHILD_DESCRIPTION);
        text && profession >= 1 && profession <= PROFESSIONS)
      CtlTextSetCodedText(text, TextEncodeIdArgs(DESCRIPTION_TEXT[profession - 1],
                                                 TEXT_PARAM_CODED_FIRST, TextEncodeId(nameId),
                                                 0u));
  }

  // The profession behind each card, by card index. Build fills it in step with the cards and
  // Choose reads it.
  TArray<uint32_t> m_professions{64};
};

// ---- Sex --------------------------------------------------------------------------

// Class-wide: one render target a sex, shared by the pages that need them.
HGrTexture s_target[2];
// Wraps the texture of the same index. Null means that there is no usable target, and
// CSexPage::Material then gives the still picture.
HGrMaterial s_targetMaterial[2];
// The device's frame count when the targets were last made. OnRender remakes them when the count
// differs.
uint32_t s_presentCount;

// Clears the pointers as well as closing them: CreateTargets skips a texture that is set, and
// Material must not hand out a closed handle.
void ReleaseTargets() {
  for (uint32_t i = 0; i < 2; ++i) {
    HandleCloseSafe(s_targetMaterial[i]);
    HandleCloseSafe(s_target[i]);
    s_targetMaterial[i] = nullptr;
    s_target[i] = nullptr;
  }
}

// A device that cannot select a target keeps the still pictures.
void CreateTargets() {
  HGrDevice device = FrameSystemGetDevice();
  if (!device)
    return;
  GrDeviceFlush(device);
  for (uint32_t i = 0; i < 2; ++i) {
    // A target that already exists is kept, so calling this again makes only what is missing.
    if (s_target[i])
      continue;
    s_target[i] = GrTextureCreateRenderTarget(Coord2u(SEX_TARGET_WIDTH, SEX_TARGET_HEIGHT), false);
    GrDeviceFlush(device);
    GrDeviceSetRenderTarget(device, s_target[i], true);
    // The flush shows whether the device accepts the target just selected. If it fails on the
    // second one, the first is released too, so the page has both targets or neither.
    if (!GrDeviceFlush(device)) {
      ReleaseTargets();
      break;
    }
    const uint32_t texOp = 0, layerFlags = LAYER_FLAGS;
    s_targetMaterial[i] = GrMaterialCreate(1, &s_target[i], &texOp, &layerFlags, nullptr,
                                           nullptr, MATERIAL_PLAIN, 0);
    ASSERT_MSG(GrDeviceValidateMaterial(nullptr, s_targetMaterial[i]),
               "GrDeviceValidateMaterial(NULL, s_material[i])");
  }
  // Reached after a failure as well, so later drawing does not go to one of these textures.
  GrDeviceSetRenderTarget(device, nullptr, true);
  GrDeviceFlush(device);
  ASSERT_MSG(GrDeviceValidate(nullptr), "GrDeviceValidate(NULL)");
}

// The still picture as a quad filling the target, behind the character.
HGrModel MakeBackdrop(HGrMaterial material) {
  // A quad of size 1 under a projection of the square 0..1 covers the whole target, whatever its
  // size in pixels.
  const FramePoint unit = {1, 1}, origin = {0, 0};
  HGrGeoset geoset = UiArtBuildQuad(unit, 1, &unit, &origin);
  HHandle geometry = geoset;
  HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
  HandleCloseSafe(geoset);
  // The three transforms are pushed so that the caller's own come back at the end. The model takes
  // its transform and view between the pushes and the pops, while the identity and the projection
  // below are in force.
  for (uint32_t t : {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD}) {
    GrTransformPush(t);
    GrTransformLoadIdentity(t);
  }
  const float square[4] = {0, 0, 1, 1};
  GrTransformOrthoRect(GR_TRANSFORM_PROJECTION, square, 1.0f);
  GrModelSetTransform(model, 0);
  GrModelSetView(model);
  // Popped in the opposite order of the pushes.
  for (uint32_t t : {GR_TRANSFORM_WORLD, GR_TRANSFORM_VIEW, GR_TRANSFORM_PROJECTION})
    GrTransformPop(t, 1);
  return model;
}

// Two cards, one for each sex. Where the device can render to a texture, OnRender draws a dressed,
// moving character into the target behind each card; elsewhere the cards keep the still pictures.
// Wizard messages change the characters' look and clothes but do not rebuild the cards.
class CSexPage : public CCardPage {
public:
  void OnCreate(void *createParam) override {
    m_context = ContextOf(createParam);
    if (!m_context)
      return;
    UiCharModelAcquireLights();
    // Remembered because OnCreate can return before the lights are acquired, and OnDestroy must
    // release them only if they were.
    m_lights = true;
    HGrDevice device = FrameSystemGetDevice();
    m_renderToTexture =
        device && (GrDeviceGetMetric(device, DEVICE_METRIC_CAPS) & CAPS_RENDER_TARGETS);
    if (m_renderToTexture) {
      CreateTargets();
      // Taken right after the targets are made, so the first OnRender does not rebuild them
      // without cause.
      s_presentCount = GrDeviceGetFrameCount(device);
    }
    for (uint32_t sex = 0; sex < 2; ++sex) {
      // The still picture has two uses: it is the card's own material when there is no target, and
      // the backdrop behind the character when there is one.
      m_fallback[sex] = ArtMaterial(CR_ART_SEX_FALLBACK_FIRST + sex, MATERIAL_BACKGROUND);
      m_backdrop[sex] = MakeBackdrop(m_fallback[sex]);
      m_model[sex] = UiCharModelCreate();
      // Matched by the Release in OnDestroy.
      m_model[sex]->AddRef();
    }
    // The second value keeps the target's shape: 0.4 * 512 / 256 gives 0.8, twice the first.
    const CardSelectParams params = {0.4f, 0.4f * (float)SEX_TARGET_HEIGHT / (float)SEX_TARGET_WIDTH, -0.2f,
                                     0.0f, 1.0f, 4};
    const uint32_t cards = MakeCards(m_frameId, params);
    for (uint32_t sex = 0; sex < 2; ++sex) {
      // Unlike AddCard, this closes nothing afterwards: Material returns a handle that still
      // belongs to the target or to the fallback.
      CardSelectAdd add = {1, Material(sex), 0, 0, 1, 1};
      FrameSendMessage(cards, CARDSELECT_MSG_ADD, &add, nullptr);
      SetCardText(cards, sex, 0, TextEncodeId(sex ? TEXT_SEX_1 : TEXT_SEX_0));
    }
    FrameSendMessage(cards, CARDSELECT_MSG_SELECT, (void *)(uintptr_t)m_context->GetSex(),
                     nullptr);
    // Comes after the cards and the models exist, since it dresses the models and sends a message
    // to the cards.
    UpdateModels();
    for (uint32_t msg :
         {(uint32_t)FRAME_MSG_RENDER, (uint32_t)CR_MSG_CHAPTER, (uint32_t)CR_MSG_PROFESSION})
      FrameRegisterMessage(m_frameId, msg);
  }
  // Has to cope with an OnCreate that stopped early for want of a context, so the models are
  // tested for null. The targets are shared by the class, and they are released here whichever
  // page made them.
  void OnDestroy() override {
    ReleaseTargets();
    for (uint32_t sex = 0; sex < 2; ++sex) {
      HandleCloseSafe(m_backdrop[sex]);
      HandleCloseSafe(m_fallback[sex]);
      if (m_model[sex])
        m_model[sex]->Release();
      m_backdrop[sex] = nullptr;
      m_fallback[sex] = nullptr;
      m_model[sex] = nullptr;
    }
    if (m_lights)
      UiCharModelReleaseLights();
  }
  void OnRender(const float *seconds) override {
    // A hidden page draws nothing, and its characters do not advance in that time.
    if (!m_context || !m_renderToTexture || !FrameIsVisible(m_frameId))
      return;
    HGrDevice device = FrameSystemGetDevice();
    if (!device)
      return;
    const uint32_t presents = GrDeviceGetFrameCount(device);
    // A changed frame count makes the present targets out of date, so both are dropped and created
    // anew.
    if (presents != s_presentCount) {
      s_presentCount = presents;
      ReleaseTargets();
      CreateTargets();
      const uint32_t cards = FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS);
      for (uint32_t sex = 0; sex < 2; ++sex) {
        // The cards were given the old materials and must be told of the new ones. If the targets
        // could not be remade, this puts the still pictures back.
        CardSelectSetMaterial msg = {sex, Material(sex)};
        FrameSendMessage(cards, CARDSELECT_MSG_SET_MATERIAL, &msg, nullptr);
      }
    }
    // Nothing to draw into; the cards already show the still pictures.
    if (!s_target[0] || !s_target[1])
      return;
    // Without a time the characters are drawn with a step of 0.
    for (uint32_t sex = 0; sex < 2; ++sex)
      Draw(device, sex, seconds ? *seconds : 0);
  }

  int32_t Wizard() {
    if (m_context)
      UpdateModels();
    return 1;
  }

private:
  // The cards were added in the order of the sex index, so the card index is the sex.
  bool Choose(uint32_t index) override {
    m_context->SetSex(index);
    return true;
  }

  // The result is borrowed; callers must not close it.
  HGrMaterial Material(uint32_t sex) const {
    return s_targetMaterial[sex] ? s_targetMaterial[sex] : m_fallback[sex];
  }

  // Both sexes are dressed again, not just the chosen one, because both cards are in view. For PvP
  // the clothes go by race, counted from 0 and so raised by 1; otherwise by chapter. A chapter of
  // 0 is taken as 1.
  void UpdateModels() {
    uint32_t chapter = m_context->IsPvp() ? m_context->GetRace() + 1 : m_context->GetChapter();
    if (!chapter)
      chapter = 1;
    const uint32_t cards = FrameGetChild(m_frameId, CR_PAGE_CHILD_CARDS);
    for (uint32_t sex = 0; sex < 2; ++sex) {
      m_model[sex]->SetAppearance(m_context->GetAppearanceForSex(sex));
      m_model[sex]->DressStarter(chapter, m_context->GetSlotDye(0));
      FrameSendMessage(cards, CARDSELECT_MSG_ENABLE, (void *)(uintptr_t)sex, nullptr);
    }
  }

  // The whole character from in front, a little above its middle.
  void Draw(HGrDevice device, uint32_t sex, float seconds) {
    UiCharModel *model = m_model[sex];
    TArray<ModelVec3> points, directions;
    model->GetActionPoints(SEX_CAMERA_POINT, &points, &directions);
    // The camera is set relative to this point of the model. If the model gives none, the origin
    // serves.
    float p[3] = {0, 0, 0};
    if (points.Count())
      for (uint32_t i = 0; i < 3; ++i)
        p[i] = points[0].v[i];
    const float eye[3] = {p[0], p[1] + 67.06707f, p[2] + 1.401402f};
    const float target[3] = {p[0], p[1], p[2] + 0.700701f};
    // Up is the negative z axis, so a larger z lies lower. The eye stands about 67 units away
    // along y.
    const float up[3] = {0, 0, -1};
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // Half the width seen at distance 1000, about 157.6; the target is twice as high as wide, so v
    // is about 315.2. At the eye's distance of 67 the view covers roughly 21 units across and 42
    // down.
    const float h = 1000.0f * tanf(0.1563035f);
    const float v = h * (float)SEX_TARGET_HEIGHT / (float)SEX_TARGET_WIDTH;
    const float rect[4] = {-h, -v, h, v};
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveRect(GR_TRANSFORM_PROJECTION, rect, 1000.0f);
    const float direction[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    ModelViewSet(eye, direction);
    TArray<HGrModel> models(64);
    // A duplicate, because the loop at the end closes every handle in the list and m_backdrop has
    // to survive for the next frame. It goes first so that it keeps index 0.
    models.Add(HandleDuplicate(m_backdrop[sex]));
    model->Advance(seconds, &models);
    // One entry means the character added no models; the target is then left as it was.
    if (models.Count() > 1) {
      // Starts at index 1: the backdrop must keep the view it got in MakeBackdrop, and it takes no
      // character lights.
      GrModelsSetView(models.Count() - 1, models.Ptr() + 1);
      UiCharModelApplyLights(models.Count() - 1, models.Ptr() + 1);
      GrDeviceSetRenderTarget(device, s_target[sex], true);
      // Only depth is cleared, since the backdrop covers the whole target with new colour.
      GrDeviceClear(device, CLEAR_DEPTH, nullptr);
      GrDeviceDrawModels(device, models.Count(), models.Ptr(), 0);
      // The default target must be back before anything else is drawn.
      GrDeviceSetRenderTarget(device, nullptr, true);
      GrDeviceFlush(device);
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // Closes what Advance added as well as the duplicated backdrop, whether or not anything was
    // drawn.
    for (uint32_t i = 0; i < models.Count(); ++i)
      HandleClose(models[i]);
  }

  UiCharModel *m_model[2] = {};
  HGrMaterial m_fallback[2] = {};
  HGrModel m_backdrop[2] = {};
  // Decided once in OnCreate. When false, OnRender does nothing and the still pictures stay.
  bool m_renderToTexture = false;
  bool m_lights = false;
};

// ---- Name ---------------------------------------------------------------------------

struct NamePage {
  uint32_t m_frameId = 0;
  // Borrowed. The record is made only when a context was passed, so NameChanged can use it without
  // a test.
  CCharCreateContext *m_context = nullptr;
};

void NameCreate(NamePage *p) {
  const uint32_t f = p->m_frameId;
  FrameAddClass(f, CtlDefProc, 0);
  if (uint32_t label = FrameCreate(f, NAME_PAGE_LABEL_STYLE, CR_NAME_CHILD_LABEL, CtlTextProc,
                                   (void *)TextEncodeId(TEXT_NAME_LABEL), nullptr)) {
    FrameSetTextStyle(label, NAME_PAGE_LABEL_TEXT_STYLE);
    CtlTextSetColor(label, CR_LABEL_COLOR);
  }
  const uint32_t type = NAME_CREATOR_CHARACTER;
  // The kind of name is passed by address. The entry takes the focus, so the player can type at
  // once.
  if (uint32_t entry = FrameCreate(f, NAME_ENTRY_STYLE, CR_NAME_CHILD_ENTRY, UiNameCreatorProc,
                                   (void *)&type, nullptr))
    FrameSetFocus(entry);
}

void NameLayout(const NamePage *p, float w, float h) {
  FrameRect margins = {0, 0, w, h};
  if (uint32_t label = FrameGetChild(p->m_frameId, CR_NAME_CHILD_LABEL))
    FrameMarginsPlace(label, FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                      &margins, nullptr);
  // Cut off after the label is placed, so the indent of 16 applies to the entry alone.
  FrameMarginsShrink(16, FRAME_MARGINS_LEFT, &margins);
  if (uint32_t entry = FrameGetChild(p->m_frameId, CR_NAME_CHILD_ENTRY))
    FrameMarginsPlace(entry,
                      FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                      &margins, nullptr);
}

// As wide as the wider child, and as high as both with 4 between them: a label of 120 by 16 and an
// entry of 200 by 24 ask for 200 by 44. A missing child counts as 0 by 0.
void NameMeasure(const NamePage *p, const FrameMeasureRec *rec) {
  FramePoint label = {}, entry = {};
  if (uint32_t child = FrameGetChild(p->m_frameId, CR_NAME_CHILD_LABEL))
    FrameMeasure(&label, child, {rec->availWidth, rec->availHeight});
  if (uint32_t child = FrameGetChild(p->m_frameId, CR_NAME_CHILD_ENTRY))
    FrameMeasure(&entry, child, {rec->availWidth, rec->availHeight});
  *rec->desired = {label.x > entry.x ? label.x : entry.x, label.y + 4 + entry.y};
}

void NameChanged(const NamePage *p) {
  CrPlaySound(CR_SOUND_TYPING);
  // Starts at 0, so a name counts as not accepted if the entry is missing or gives no answer.
  uint32_t valid = 0;
  if (uint32_t entry = FrameGetChild(p->m_frameId, CR_NAME_CHILD_ENTRY))
    FrameSendMessage(entry, NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
  p->m_context->SetNameAccepted(valid != 0);
}

}  // namespace

// ---- Procedures ---------------------------------------------------------------------

int32_t CrChapterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CChapterPage>(hdr, param, extra);
}

int32_t CrProfessionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The wizard's messages go straight to the page object. The test of hdr->param makes sure that
  // the object exists before it is used; without one the message takes the ordinary path.
  if ((hdr->msgId == CR_MSG_SEX || hdr->msgId == CR_MSG_CHAPTER ||
       hdr->msgId == CR_MSG_PROFESSION) &&
      hdr->param && *hdr->param)
    return UiCtlInstance<CProfessionPage>(hdr)->Wizard(hdr->msgId);
  return UiCtlInstanceProc<CProfessionPage>(hdr, param, extra);
}

int32_t CrSexProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The three messages are treated alike, since any of them can change how the characters look.
  if ((hdr->msgId == CR_MSG_SEX || hdr->msgId == CR_MSG_PROFESSION ||
       hdr->msgId == CR_MSG_CHAPTER) &&
      hdr->param && *hdr->param)
    return UiCtlInstance<CSexPage>(hdr)->Wizard();
  return UiCtlInstanceProc<CSexPage>(hdr, param, extra);
}

int32_t CrNameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->style = 0;
      return CtlClassQuery(hdr, param, extra, UiCtlPanelProc);
    case FRAME_MSG_CREATE:
      // In the create message param points to the creator's pointer and is not that pointer
      // itself. Without a context no record is made, and later messages then take the default
      // path.
      if (void *createParam = param ? *(void **)param : nullptr)
        if (NamePage *p = CtlRecordCreate<NamePage>(hdr)) {
          p->m_frameId = hdr->frameId;
          p->m_context = (CCharCreateContext *)createParam;
          NameCreate(p);
        }
      ASSERT_MSG(param && *(void **)param, "msg.createParam");
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<NamePage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // From here on the cases use the page's record, so a frame without one is served by the default
  // procedure.
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  NamePage *p = CtlRecordGet<NamePage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *n = (const FrameNotifyRec *)param;
          n && n->childCode == CR_NAME_CHILD_ENTRY && n->notifyId == NAME_CREATOR_NOTIFY_CHANGED) {
        NameChanged(p);
        return 1;
      }
      break;
    case CR_NAME_MSG_GET:
      // The caller's param and extra are passed on untouched, so the entry answers the caller
      // directly. Without an entry the result is 0.
      if (uint32_t entry = FrameGetChild(p->m_frameId, CR_NAME_CHILD_ENTRY))
        return FrameSendMessage(entry, NAME_CREATOR_MSG_GET_NAME, param, extra);
      return 0;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        NameLayout(p, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      // Handled only when there is a place to write the size, as NameMeasure stores through
      // desired without a test.
      if (auto *rec = (const FrameMeasureRec *)param; rec && rec->desired) {
        NameMeasure(p, rec);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
