// The action bar: a textured fill of one of four skins in a frame, with a
// pulse over it and a cross-fade when the skin changes.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uibar_internal.h"

namespace {

// The LAYER_ values serve both as bit numbers in the dirty mask and as indices into
// ActionBar::layers. ACTION_FILL_NONE equals ACTION_FILLS, so the one test fill < ACTION_FILLS
// rules out "no texture" and keeps the array index in range.
enum : uint32_t {
  ACTION_FILLS = 4,
  ACTION_FILL_NONE = 4,
  PULSE_NONE = 2,
  LAYER_FILL = 4,
  LAYER_FADE = 5,
  LAYER_TEXT = 6,
  LAYER_FRAME = 8,
  LAYER_PULSE = 9,
  ART_FRAME = 205424,
  ART_PULSE0 = 205423,
  ART_PULSE1 = 205425,
  PULSE_TEX_OP = 4,
};
constexpr float SKIN_FADE_SECONDS = 0.3f;
constexpr float PULSE_RISE = 0.2f, PULSE_END = 1.2f;
const uint32_t ACTION_FILL_FILES[ACTION_FILLS] = {205419, 205420, 205421, 205422};

// Shared by every action bar: loaded at class init, closed at class shutdown. A bar borrows an
// entry to build a model and must not close its material.
UiBarFillSource sm_actionFills[ACTION_FILLS];

// State of one bar. The fade and pulse models are kept outside the layer arrays because each has
// an alpha of its own on top of the bar's opacity; Release therefore has to close them separately.
struct ActionBar {
  uint32_t frame = 0;
  TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];
  float opacity = 1;
  // Seconds left, counting down to 0, where 0 means no fade. pulseTime runs the other way, up from
  // 0.
  float fadeTime = 0;
  uint32_t prevFill = ACTION_FILL_NONE;
  HGrModel fadeModel = nullptr;
  uint32_t fill = ACTION_FILL_NONE;
  float pulseTime = 0;
  HGrModel pulseModel = nullptr;
  float pulseAlpha = 0;
  uint32_t pulseKind = PULSE_NONE;
  uint32_t skin = UI_CTL_PROGRESS_ACTION_SKINS;
};

void ApplyAlphas(ActionBar *p) {
  uint8_t alpha = UiBarAlpha(p->opacity);
  for (uint32_t layer : {LAYER_FILL, LAYER_TEXT, LAYER_FRAME})
    for (uint32_t i = 0; i < p->layers[layer].Count(); ++i)
      GrModelSetAlpha(p->layers[layer][i], alpha);
  // The ease is 0 with all the time left and 1 with none, so the old fill starts at the bar's
  // opacity and vanishes at the end. With 0.15 of 0.3 seconds left it has half the opacity.
  if (p->fadeModel)
    GrModelSetAlpha(p->fadeModel,
                    UiBarAlpha(p->opacity * (1 - UiBarEase(p->fadeTime, SKIN_FADE_SECONDS))));
  if (p->pulseModel)
    GrModelSetAlpha(p->pulseModel, UiBarAlpha(p->opacity * p->pulseAlpha));
}

// Builds one fill and hands it either to the array or to the single handle. The no-skin fill goes
// to the array even when single is given, so a caller that passes null for models must first check
// that fill is a real texture, as Draw does for the fade.
void AddFill(ActionBar *p, uint32_t fill, const FrameRect &rect, const CtlProgressBarRec *bar,
             uint32_t layer, TArray<HGrModel> *models, HGrModel *single) {
  if (fill >= ACTION_FILLS) {
    UiBarAddNoSkinFill(p->frame, rect, bar->current, bar->maximum, layer, models);
    return;
  }
  HGrModel model = UiBarBuildFill(rect, sm_actionFills[fill], bar->current, bar->maximum);
  if (!model)
    return;
  if (single) {
    FrameContentAddModels(p->frame, 1, &model, layer);
    *single = model;
  } else {
    UiBarAddModel(p->frame, model, layer, models);
  }
}

// Rebuilds the dirty layers only. A vertical bar is laid out as if it were horizontal, with its
// rectangle turned first and the finished models turned back at the end, so the code between needs
// no second set of geometry.
void Draw(ActionBar *p, const CtlProgressBarRec *bar) {
  uint32_t frame = p->frame;
  uint32_t dirty = bar->draw->dirtyLayers;
  FrameRect rect = bar->draw->clientRect;
  bool vertical = CtlProgressRectIsVertical(rect);
  if (vertical)
    CtlProgressRectRotate(&rect);
  // Old models must go before new ones are added to the same arrays, or a redrawn layer would hold
  // both.
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
    if (dirty & (1u << layer))
      UiBarCloseModels(&p->layers[layer]);
  if (dirty & (1u << LAYER_FADE))
    UiBarCloseModel(&p->fadeModel);
  if (dirty & (1u << LAYER_PULSE))
    UiBarCloseModel(&p->pulseModel);

  if (dirty & (1u << LAYER_FILL))
    AddFill(p, p->fill, rect, bar, LAYER_FILL, &p->layers[LAYER_FILL], nullptr);
  if ((dirty & (1u << LAYER_FADE)) && p->fadeTime > 0 && p->prevFill < ACTION_FILLS)
    AddFill(p, p->prevFill, rect, bar, LAYER_FADE, nullptr, &p->fadeModel);
  // Text is left out of vertical bars and of bars too low for it: a font height of 16 needs a bar
  // at least 13.6 high.
  if ((dirty & (1u << LAYER_TEXT)) && bar->text && !vertical &&
      0.85f * FrameGetFontHeight(frame) <= rect.y1 - rect.y0) {
    FrameRect textRect = {rect.x0, rect.y0 - 1, rect.x1, rect.y1 - 1};
    FrameContentAddText(frame, bar->text, (uint32_t)std::char_traits<char16_t>::length(bar->text),
                        textRect, 21, -1, 0x40, UI_BAR_TEXT_COLOR, nullptr,
                        &p->layers[LAYER_TEXT], LAYER_TEXT);
  }
  // The art reaches past the fill by 3 at x0 and y0, 4 at x1 and 2 at y1. Frame and pulse use this
  // same rectangle so that they line up.
  FrameRect framed = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 4, rect.y1 + 2};
  static const float MARGINS[4] = {16, 16, 16, 16};
  if (dirty & (1u << LAYER_FRAME)) {
    HGrModel model = nullptr;
    FrameContentAddArtGrid(frame, framed, MARGINS, UiBarArtPath(ART_FRAME).text, Coord2u(32, 32),
                           UI_BAR_ART_TEX_OP, UI_BAR_ART_LAYER_FLAGS, LAYER_FRAME, &model);
    if (model)
      p->layers[LAYER_FRAME].Add(model);
  }
  if ((dirty & (1u << LAYER_PULSE)) && p->pulseKind != PULSE_NONE)
    FrameContentAddArtGrid(frame, framed, MARGINS,
                           UiBarArtPath(p->pulseKind == 0 ? ART_PULSE0 : ART_PULSE1).text,
                           Coord2u(32, 32), PULSE_TEX_OP, UI_BAR_ART_LAYER_FLAGS, LAYER_PULSE,
                           &p->pulseModel);
  // Turn only what was rebuilt in this pass. Models of clean layers were turned when they were
  // built, and a second turn would misplace them. The text layer is missing here because vertical
  // bars have no text.
  if (vertical) {
    for (uint32_t layer : {LAYER_FILL, LAYER_FRAME})
      if (dirty & (1u << layer))
        CtlProgressRotateModels(p->layers[layer].Count(), p->layers[layer].Ptr());
    if (p->fadeModel && (dirty & (1u << LAYER_FADE)))
      CtlProgressRotateModels(1, &p->fadeModel);
    if (p->pulseModel && (dirty & (1u << LAYER_PULSE)))
      CtlProgressRotateModels(1, &p->pulseModel);
  }
  ApplyAlphas(p);
}

void SetSkin(ActionBar *p, uint32_t skin) {
  ASSERT_MSG(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
  if (skin > UI_CTL_PROGRESS_ACTION_SKINS || skin == p->skin)
    return;
  p->skin = skin;
  uint32_t fill = skin < ACTION_FILLS ? skin : ACTION_FILL_NONE;
  p->prevFill = p->fill;
  p->fill = fill;
  // Only a change between two textures fades; to or from the no-skin fill it switches at once. A
  // change during a fade starts again from the latest fill, and the older one is dropped.
  bool fade = p->prevFill < ACTION_FILLS && p->fill < ACTION_FILLS;
  p->fadeTime = fade ? SKIN_FADE_SECONDS : 0;
  if (fade)
    FrameRegisterMessage(p->frame, FRAME_MSG_TICK);
  // The fade layer is marked even when no fade starts, so that Draw removes a model left by an
  // earlier one.
  FrameContentInvalidateLayers(p->frame, (1u << LAYER_FILL) | (1u << LAYER_FADE));
}

// Both kinds share one time, alpha and model, so a new pulse replaces a running one and rises
// again from alpha 0.
void StartPulse(ActionBar *p, uint32_t kind) {
  p->pulseKind = kind;
  p->pulseTime = 0;
  p->pulseAlpha = 0;
  FrameRegisterMessage(p->frame, FRAME_MSG_TICK);
  FrameContentInvalidateLayers(p->frame, 1u << LAYER_PULSE);
}

void Tick(ActionBar *p, float dt) {
  if (p->pulseKind != PULSE_NONE) {
    p->pulseTime += dt;
    // Rise for 0.2 seconds, then fall for 1 second. At 0.1 the ease of 0.1 out of 0.2 gives 0.5;
    // at 0.2 the second branch starts at 1, and at 0.7 it is back to 0.5.
    if (p->pulseTime < PULSE_RISE) {
      p->pulseAlpha = UiBarEase(PULSE_RISE - p->pulseTime, PULSE_RISE);
    } else if (p->pulseTime < PULSE_END) {
      p->pulseAlpha = UiBarEase(p->pulseTime - PULSE_RISE, PULSE_END - PULSE_RISE);
    } else {
      // With the kind cleared first, the redraw asked for below closes the pulse model and adds no
      // new one.
      p->pulseKind = PULSE_NONE;
      p->pulseAlpha = 0;
      FrameContentInvalidateLayers(p->frame, 1u << LAYER_PULSE);
    }
  }
  if (p->fadeTime > 0) {
    p->fadeTime = std::max(0.0f, p->fadeTime - dt);
    // The clamp above yields exactly 0, so the equality holds, and the outer test lets this run
    // just once per fade.
    if (p->fadeTime == 0)
      FrameContentInvalidateLayers(p->frame, (1u << LAYER_FILL) | (1u << LAYER_FADE));
  }
  ApplyAlphas(p);
}

void Release(ActionBar *p) {
  for (auto &layer : p->layers)
    UiBarCloseModels(&layer);
  UiBarCloseModel(&p->fadeModel);
  UiBarCloseModel(&p->pulseModel);
}

}  // namespace

// Class messages come first because they deal with the shared fills and not with one bar.
// UiBarRecordMessage then finds the bar's record, or returns null with the answer already set.
int32_t UiCtlProgressActionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlProgressProc);
    case FRAME_MSG_CLASS_INIT:
      UiBarLoadFillSources(sm_actionFills, ACTION_FILLS, ACTION_FILL_FILES, Coord2u(256, 16), 180,
                           186, nullptr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      UiBarCloseFillSources(sm_actionFills, ACTION_FILLS);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  int32_t answer;
  auto *p = UiBarRecordMessage<ActionBar>(hdr, param, extra, {4, 2, 4, 2}, Release, &answer);
  if (!p) {
    if (hdr->msgId == FRAME_MSG_CREATE && CtlRecordGet<ActionBar>(hdr))
      FrameSetOwnOpacity(frame, true);
    return answer;
  }
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      if (param)
        Tick(p, ((const FrameTickRec *)param)->smoothed);
      break;  // the base control counts on it too
    case FRAME_MSG_OPACITY:
      if (param)
        p->opacity = *(const float *)param;
      ApplyAlphas(p);
      return 1;
    case CTL_PROGRESS_MSG_BAR:
      if (param)
        Draw(p, (const CtlProgressBarRec *)param);
      return 1;
    case CTL_PROGRESS_MSG_INVALIDATE: {
      // The parameter is a bit mask, not a pointer. A value of 6 marks layers 4, 5 and 6, a mask
      // of 0x70. Frame and pulse art do not depend on the value or text and stay as they are.
      auto bits = (uint32_t)(uintptr_t)param;
      uint32_t layers = 0;
      if (bits & 3)
        layers |= (1u << LAYER_FILL) | (1u << LAYER_FADE);
      if (bits & 4)
        layers |= 1u << LAYER_TEXT;
      FrameContentInvalidateLayers(frame, layers);
      return 1;
    }
    case UI_BAR_MSG_ACTION_PULSE0:
    case UI_BAR_MSG_ACTION_PULSE1:
      // The kind is the distance between the message numbers, so the two pulse messages must stay
      // consecutive.
      StartPulse(p, hdr->msgId - UI_BAR_MSG_ACTION_PULSE0);
      return 1;
    case UI_BAR_MSG_ACTION_SKIN:
      SetSkin(p, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
