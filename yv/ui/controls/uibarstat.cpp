// The stat bar (health, energy, experience and the like) and the colour
// bar (mission progress).
#include <algorithm>
#include <new>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grtex2d.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uibar.h"
#include "yv/ui/controls/uibar_internal.h"

namespace {

constexpr uint32_t BIT(uint32_t layer) {
  return 1u << layer;
}

// ---------------------------------------------------------------------------
// Stat bar

enum : uint32_t {
  // Slots 0 to 6 belong to skins 0 to 6, slot 7 to the reduced maximum, slots 8 and 9 to skins 7
  // and 8, and slots 10 to 17 to the eight colour ids. FILL_SOURCE_NONE is one past the last slot,
  // so fill < FILL_SOURCE_NONE also guards the array index.
  FILL_SOURCE_INDICES = 18,
  FILL_SOURCE_NONE = FILL_SOURCE_INDICES,
  FILL_SOURCE_INDEX_LOW_MAX = 7,
  FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST = 10,
  FILL_SOURCE_INDEX_TEAM_HEALTH_TERM = 18,
  STAT_TEAM_TEXTURE = 205435,
  STAT_LAYER_FILL = 4,
  STAT_LAYER_OVERLAY = 5,
  STAT_LAYER_FRAME = 6,
  STAT_LAYER_TEXT = 8,
  STAT_LAYER_STATE = 9,
  STAT_ART_FRAME = 205438,
  STAT_ART_FRAME_LARGE = 205437,
  STAT_ART_STATE0 = 205439,
  STAT_ART_STATE1 = 205440,
  STAT_ART_STATE_BOTH = 205441,
  STAT_DIMMED_ALPHA = 60,
};
constexpr float STAT_FLASH_SECONDS = 0.2f;
constexpr float WIDE_TEXT_SPILL = 5000;

// Shared by all stat bars from class init to class shutdown; the bars do not own these materials.
UiBarFillSource sm_statFills[FILL_SOURCE_INDICES];

// State of one stat bar. Skin and colour id together choose the fill, so both are kept and
// StatChangeFill works the fill out again when either changes. The flash model is held apart from
// the layers because its alpha changes with each tick of the flash.
struct StatBar {
  uint32_t frame = 0;
  float flashTime = 0;
  uint32_t prevFill = FILL_SOURCE_NONE;
  HGrModel flashModel = nullptr;
  uint32_t fill = FILL_SOURCE_NONE;
  // The largest value means "not set": StatDraw shows the overlay only while lowMax is below the
  // maximum, and nothing can be above 0xFFFFFFFF.
  uint32_t lowMax = 0xFFFFFFFF;
  int32_t rate = 0;
  uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
  uint32_t colorId = UI_BAR_COLOR_IDS;
  // Widest text drawn so far; it never shrinks, see StatDraw.
  float textWidth = 0;
  uint32_t state = 0;
  TArray<HGrModel> layers[FRAME_CONTENT_LAYERS];
};

void StatLoadFills() {
  // The list fills slots 0 to 9. The remaining slots start at zero and get their file in the loop
  // below, so a new entry here must keep to the slot order of the enum.
  uint32_t files[FILL_SOURCE_INDICES] = {205426, 205427, 205428, 205429, 205430, 205431,
                                         205432, 205433, 205434, 205436};
  const float *adjust[FILL_SOURCE_INDICES] = {};
  for (uint32_t i = 0; i < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST;
       ++i) {
    files[FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + i] = STAT_TEAM_TEXTURE;
    // Colour id 0 takes the tint of colour 7.
    adjust[FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + i] = ConstColorGetTeamTint(i ? i : 7);
  }
  UiBarLoadFillSources(sm_statFills, FILL_SOURCE_INDICES, files, Coord2u(16, 16), 5, 4, adjust);
}

// Without a colour id the skin picks the slot, stepping over slot 7: skin 6 gives 6, skin 7 gives
// 8, skin 8 gives 9, and a higher one gives no texture. With a colour id only skin 5 has a
// texture: colour 2 gives slot 12.
uint32_t StatChooseFill(uint32_t skin, uint32_t colorId) {
  if (colorId == UI_BAR_COLOR_IDS) {
    if (skin < 7)
      return skin;
    return skin == 7 ? 8u : skin == 8 ? 9u : (uint32_t)FILL_SOURCE_NONE;
  }
  ASSERT_MSG(colorId < FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST,
             "m_teamColorId < (FILL_SOURCE_INDEX_TEAM_HEALTH_TERM - "
             "FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST)");
  return skin == 5 ? FILL_SOURCE_INDEX_TEAM_HEALTH_FIRST + colorId : FILL_SOURCE_NONE;
}

// Called after skin or colorId has been stored. The order of the two messages shows: skin 5
// followed by colour 2 goes from slot 5 to slot 12 and flashes, while on a new bar colour 2
// followed by skin 5 goes from no texture to slot 12 and does not.
void StatChangeFill(StatBar *p, uint32_t style) {
  uint32_t fill = StatChooseFill(p->skin, p->colorId);
  p->prevFill = p->fill;
  p->fill = fill;
  // A dimmed bar does not flash, since its models are held at one fixed alpha.
  bool flash = p->prevFill < FILL_SOURCE_NONE && p->fill < FILL_SOURCE_NONE &&
               !(style & UI_BAR_STAT_STYLE_DIMMED);
  p->flashTime = flash ? STAT_FLASH_SECONDS : 0;
  if (flash)
    FrameRegisterMessage(p->frame, FRAME_MSG_TICK);
  FrameContentInvalidateLayers(p->frame, BIT(STAT_LAYER_FILL) | BIT(STAT_LAYER_OVERLAY));
}

// The previous fill starts opaque and dissolves: with 0.1 of 0.2 seconds left it is at half alpha,
// and at 0 it is gone.
void StatSetFlashAlpha(StatBar *p) {
  if (p->flashModel)
    GrModelSetAlpha(p->flashModel, UiBarAlpha(1 - UiBarEase(p->flashTime, STAT_FLASH_SECONDS)));
}

void StatAddFill(StatBar *p, uint32_t fill, const FrameRect &rect, uint32_t value,
                 uint32_t maximum, uint32_t layer, HGrModel *single) {
  TArray<HGrModel> *models = &p->layers[layer];
  // The no-skin fill goes into the layer's array even if single is given, so *single is written
  // only for a textured fill.
  if (fill >= FILL_SOURCE_NONE) {
    UiBarAddNoSkinFill(p->frame, rect, value, maximum, layer, models);
    return;
  }
  HGrModel model = UiBarBuildFill(rect, sm_statFills[fill], value, maximum);
  if (!model)
    return;
  if (single) {
    FrameContentAddModels(p->frame, 1, &model, layer);
    *single = model;
  } else {
    UiBarAddModel(p->frame, model, layer, models);
  }
}

// Closes and rebuilds the dirty layers. As in the action bar, a vertical bar is laid out
// horizontally and its models are turned at the end; that last pass also applies the dimming.
void StatDraw(StatBar *p, uint32_t style, const CtlProgressBarRec *bar) {
  uint32_t frame = p->frame;
  uint32_t dirty = bar->draw->dirtyLayers;
  FrameRect rect = bar->draw->clientRect;
  bool vertical = CtlProgressRectIsVertical(rect);
  if (vertical)
    CtlProgressRectRotate(&rect);
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer)
    if (dirty & BIT(layer))
      UiBarCloseModels(&p->layers[layer]);
  if (dirty & BIT(STAT_LAYER_OVERLAY))
    UiBarCloseModel(&p->flashModel);

  if (dirty & BIT(STAT_LAYER_FILL))
    StatAddFill(p, p->fill, rect, bar->current, bar->maximum, STAT_LAYER_FILL, nullptr);
  if (dirty & BIT(STAT_LAYER_OVERLAY)) {
    // The reduced maximum has priority over the flash, as both use this layer. With lowMax 60 and
    // a maximum of 100, slot 7 is drawn as a fill of 60 out of 100; a flash in progress then
    // counts down without a model.
    if (p->lowMax < bar->maximum) {
      StatAddFill(p, FILL_SOURCE_INDEX_LOW_MAX, rect, p->lowMax, bar->maximum, STAT_LAYER_OVERLAY,
                  nullptr);
    } else if (p->flashTime > 0 && p->prevFill < FILL_SOURCE_NONE) {
      StatAddFill(p, p->prevFill, rect, bar->current, bar->maximum, STAT_LAYER_OVERLAY,
                  &p->flashModel);
      StatSetFlashAlpha(p);
    }
  }
  if (dirty & BIT(STAT_LAYER_FRAME)) {
    bool large = style & UI_BAR_STAT_STYLE_LARGE;
    FrameRect framed = large ? FrameRect{rect.x0 - 7, rect.y0 - 2, rect.x1 + 7, rect.y1 + 2}
                             : FrameRect{rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    HGrModel model = nullptr;
    FrameContentAddArtGridThirds(
        frame, framed, UiBarArtPath(large ? STAT_ART_FRAME_LARGE : STAT_ART_FRAME).text,
        large ? Coord2u(32, 32) : Coord2u(16, 16), UI_BAR_ART_TEX_OP, UI_BAR_ART_LAYER_FLAGS,
        STAT_LAYER_FRAME, &model);
    if (model)
      p->layers[STAT_LAYER_FRAME].Add(model);
  }
  // Text and arrows share a layer because the place of the arrows depends on the width of the
  // text, so a change to either rebuilds both.
  if (dirty & BIT(STAT_LAYER_TEXT)) {
    float fontHeight = FrameGetFontHeight(frame);
    bool wide = style & UI_BAR_STAT_STYLE_WIDE_TEXT;
    // The wide style skips both limits and draws its text on vertical and low bars too.
    bool text = bar->text && (wide || (!vertical && 0.85f * fontHeight <= rect.y1 - rect.y0));
    if (text) {
      FrameRect textRect = {rect.x0, rect.y0 - 1, rect.x1, rect.y1 - 1};
      if (wide) {
        // Widening both sides equally keeps the centre: 0 to 200 becomes -5000 to 5200, still
        // centred on 100.
        textRect.x0 -= WIDE_TEXT_SPILL;
        textRect.x1 += WIDE_TEXT_SPILL;
      }
      auto length = (uint32_t)std::char_traits<char16_t>::length(bar->text);
      FrameContentAddText(frame, bar->text, length, textRect, 21, -1, 0x10, UI_BAR_TEXT_COLOR,
                          nullptr, &p->layers[STAT_LAYER_TEXT], STAT_LAYER_TEXT);
      float size[2] = {};
      FrameMeasureText(size, frame, bar->text, length, &textRect, 21, -1, 0x10, nullptr);
      // Keeping the maximum stops the arrows from moving inwards when the text gets shorter: after
      // a width of 40, a text 32 wide still places them for 40.
      p->textWidth = std::max(p->textWidth, size[0]);
    }
    // A rate of 0 must not get this far, because the arrow layout asserts on a count of zero. Text
    // that was not drawn counts as width 0, whatever was measured before.
    if (p->rate != 0 && fontHeight > 0)
      UiBarAddArrows(frame, rect, p->rate, fontHeight, text ? p->textWidth : 0, STAT_LAYER_TEXT,
                     &p->layers[STAT_LAYER_TEXT]);
  }
  if ((dirty & BIT(STAT_LAYER_STATE)) && p->state) {
    // State 1 picks the first art, 2 the second and 3 the combined one; 0 was ruled out above, and
    // the layer then stays empty.
    uint32_t art = (p->state & 2) ? ((p->state & 1) ? STAT_ART_STATE_BOTH : STAT_ART_STATE1)
                                  : STAT_ART_STATE0;
    FrameRect framed = {rect.x0 - 2, rect.y0 - 2, rect.x1 + 2, rect.y1 + 2};
    HGrModel model = nullptr;
    FrameContentAddArtGridThirds(frame, framed, UiBarArtPath(art).text, Coord2u(16, 16),
                                 UI_BAR_ART_TEX_OP, UI_BAR_ART_LAYER_FLAGS, STAT_LAYER_STATE,
                                 &model);
    if (model)
      p->layers[STAT_LAYER_STATE].Add(model);
  }
  // Only layers rebuilt in this pass are turned, because the others already were. Unlike in the
  // action bar this includes the text layer, which may hold wide text or arrows on a vertical bar.
  for (uint32_t layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
    if (!(dirty & BIT(layer)))
      continue;
    TArray<HGrModel> &models = p->layers[layer];
    if (vertical)
      CtlProgressRotateModels(models.Count(), models.Ptr());
    if (style & UI_BAR_STAT_STYLE_DIMMED)
      for (uint32_t i = 0; i < models.Count(); ++i)
        GrModelSetAlpha(models[i], STAT_DIMMED_ALPHA);
  }
  // The flash model is not in the layer arrays, so the loop above has missed it.
  if (p->flashModel && (dirty & BIT(STAT_LAYER_OVERLAY))) {
    if (vertical)
      CtlProgressRotateModels(1, &p->flashModel);
    if (style & UI_BAR_STAT_STYLE_DIMMED)
      GrModelSetAlpha(p->flashModel, STAT_DIMMED_ALPHA);
  }
}

void StatRelease(StatBar *p) {
  for (auto &layer : p->layers)
    UiBarCloseModels(&layer);
  UiBarCloseModel(&p->flashModel);
}

// The bit is a mask, 1 or 2. Sending a state that is already set costs no redraw.
void StatSetState(StatBar *p, uint32_t bit, bool on) {
  uint32_t state = on ? (p->state | bit) : (p->state & ~bit);
  if (state == p->state)
    return;
  p->state = state;
  FrameContentInvalidateLayers(p->frame, BIT(STAT_LAYER_STATE));
}

// ---------------------------------------------------------------------------
// Colour bar

enum : uint32_t {
  COLOR_ART_BASE = 198581,
  COLOR_ART_MARKER = 198582,
  COLOR_ART_BORDER = 198583,
  COLOR_LAYER_FILL = 4,
  COLOR_LAYER_MARKER = 5,
  COLOR_LAYER_ARROWS = 6,
  COLOR_LAYER_BORDER = 8,
};
constexpr float COLOR_FADE_SECONDS = 0.5f;

UiBarFillSource sm_fillBaseFillSource, sm_fillMarkerFillSource;

// State of one colour bar. Border and fill each have a fade of their own: the colour it started
// from, the target, and the seconds left. Colours are set as tints on existing models, so a fade
// needs no rebuilding of geometry.
struct ColorBar {
  uint32_t frame = 0;
  int32_t rate = 0;
  HGrModel borderModel = nullptr;
  float borderFade = 0;
  uint32_t borderFrom = 0xFFFFFFFF, borderTo = 0xFFFFFFFF;
  HGrModel fillModel = nullptr;
  float fillFade = 0;
  uint32_t fillFrom = 0xFFFFFFFF, fillTo = 0xFFFFFFFF;
  TArray<HGrModel> markers;
};

void ColorMakeSource(UiBarFillSource *source, uint32_t fileId) {
  // Loading over a live material would lose its handle, so the source has to be empty, as it is at
  // start and after class shutdown.
  ASSERT_MSG(!source->material, "!sm_fillBaseFillSource.material");
  HGrTexture texture = GrTextureLoad(UiBarArtPath(fileId).text, GR_TEXTURE_SINGLE_LEVEL);
  const uint32_t texOp = UI_BAR_ART_TEX_OP, texFlags = 0;
  source->material = GrMaterialCreate(1, &texture, &texOp, &texFlags, nullptr, nullptr, 0x3E0, 0);
  // Only the material is kept in the source; the local texture handle has done its work once the
  // material is made.
  HandleCloseSafe(texture);
  *source = {source->material, {0, 0, 1, 1}, 16, 16, 6, 5};
  ASSERT_MSG(source->material, "ptr->material");
}

// Puts the current blend on whichever models exist. With 0.25 of 0.5 seconds left, white on its
// way to 0xFF000000 shows as 0xFF7F7F7F; with 0 left the target colour shows exactly. The markers
// are not tinted.
void ColorTint(ColorBar *p) {
  uint32_t fill = UiBarBlendColor(p->fillFrom, p->fillTo, p->fillFade);
  uint32_t border = UiBarBlendColor(p->borderFrom, p->borderTo, p->borderFade);
  if (p->fillModel)
    GrModelSetColor(p->fillModel, &fill);
  if (p->borderModel)
    GrModelSetColor(p->borderModel, &border);
}

void ColorSet(ColorBar *p, bool border, uint32_t color) {
  uint32_t &from = border ? p->borderFrom : p->fillFrom;
  uint32_t &to = border ? p->borderTo : p->fillTo;
  float &fade = border ? p->borderFade : p->fillFade;
  // Sending the current target again leaves a running fade alone instead of restarting it.
  if (to == color)
    return;
  // The fade starts from what shows now.
  from = UiBarBlendColor(from, to, fade);
  // The references point into the record, so the blend above has to be taken before the target and
  // the time are overwritten.
  to = color;
  fade = COLOR_FADE_SECONDS;
  FrameRegisterMessage(p->frame, FRAME_MSG_TICK);
}

void ColorDraw(ColorBar *p, const CtlProgressBarRec *bar) {
  uint32_t frame = p->frame;
  uint32_t dirty = bar->draw->dirtyLayers;
  FrameRect rect = bar->draw->clientRect;
  bool vertical = CtlProgressRectIsVertical(rect);
  if (vertical)
    CtlProgressRectRotate(&rect);
  // Collects the models made in this pass for turning, at most one each for fill, marker and
  // border. A fourth kind would need a larger array.
  HGrModel built[3] = {};
  uint32_t count = 0;
  if (dirty & BIT(COLOR_LAYER_FILL)) {
    UiBarCloseModel(&p->fillModel);
    p->fillModel = UiBarBuildFill(rect, sm_fillBaseFillSource, bar->current, bar->maximum);
    if (p->fillModel) {
      FrameContentAddModels(frame, 1, &p->fillModel, COLOR_LAYER_FILL);
      built[count++] = p->fillModel;
    }
  }
  if (dirty & BIT(COLOR_LAYER_MARKER)) {
    UiBarCloseModels(&p->markers);
    // The marker has the same rectangle and value as the base fill, so the two coincide; their
    // separate layers and materials let the base be tinted alone.
    if (HGrModel model =
            UiBarBuildFill(rect, sm_fillMarkerFillSource, bar->current, bar->maximum)) {
      UiBarAddModel(frame, model, COLOR_LAYER_MARKER, &p->markers);
      built[count++] = model;
    }
  }
  if ((dirty & BIT(COLOR_LAYER_ARROWS)) && p->rate != 0) {
    float h = FrameGetFontHeight(frame);
    if (h > 0)
      UiBarAddArrows(frame, rect, p->rate, h, 0, COLOR_LAYER_ARROWS, nullptr);
  }
  if (dirty & BIT(COLOR_LAYER_BORDER)) {
    UiBarCloseModel(&p->borderModel);
    FrameRect framed = {rect.x0 - 3, rect.y0 - 3, rect.x1 + 3, rect.y1 + 3};
    FrameContentAddArtGridThirds(frame, framed, UiBarArtPath(COLOR_ART_BORDER).text,
                                 Coord2u(16, 16), UI_BAR_ART_TEX_OP, UI_BAR_ART_LAYER_FLAGS,
                                 COLOR_LAYER_BORDER, &p->borderModel);
    if (p->borderModel)
      built[count++] = p->borderModel;
  }
  if (vertical && count)
    CtlProgressRotateModels(count, built);
  // Rebuilt models carry no tint yet, so the colours have to be set again after every draw.
  ColorTint(p);
}

void ColorRelease(ColorBar *p) {
  UiBarCloseModel(&p->fillModel);
  UiBarCloseModel(&p->borderModel);
  UiBarCloseModels(&p->markers);
}

}  // namespace

int32_t UiCtlProgressStatProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlProgressProc);
    case FRAME_MSG_CLASS_INIT:
      StatLoadFills();
      // The arrow art is shared with the colour bar class and counted by reference; each class
      // takes one reference here and gives it back at shutdown.
      UiBarArrowsAddRef();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      UiBarCloseFillSources(sm_statFills, FILL_SOURCE_INDICES);
      UiBarArrowsRelease();
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  int32_t answer;
  // The inset of 2 equals the distance by which StatDraw extends the normal frame art past the
  // fill. Large bars have no inset although their art reaches further out.
  const FrameRect insets =
      (hdr->style & UI_BAR_STAT_STYLE_LARGE) ? FrameRect{0, 0, 0, 0} : FrameRect{2, 2, 2, 2};
  auto *p = UiBarRecordMessage<StatBar>(hdr, param, extra, insets, StatRelease, &answer);
  if (!p)
    return answer;
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      if (param && p->flashTime > 0) {
        p->flashTime = std::max(0.0f, p->flashTime - ((const FrameTickRec *)param)->smoothed);
        StatSetFlashAlpha(p);
        // The time is 0 by now, so this redraw closes the flash model and adds none.
        if (p->flashTime == 0)
          FrameContentInvalidateLayers(frame, BIT(STAT_LAYER_FILL) | BIT(STAT_LAYER_OVERLAY));
      }
      break;
    case CTL_PROGRESS_MSG_BAR:
      if (param)
        StatDraw(p, hdr->style, (const CtlProgressBarRec *)param);
      return 1;
    case CTL_PROGRESS_MSG_INVALIDATE: {
      auto bits = (uint32_t)(uintptr_t)param;
      uint32_t layers = 0;
      // Bit 2 takes precedence: a mask of 3 marks fill and overlay, while 1 marks the fill alone
      // and leaves the overlay as it was drawn.
      if (bits & 2)
        layers |= BIT(STAT_LAYER_FILL) | BIT(STAT_LAYER_OVERLAY);
      else if (bits & 1)
        layers |= BIT(STAT_LAYER_FILL);
      if (bits & 4)
        layers |= BIT(STAT_LAYER_TEXT);
      FrameContentInvalidateLayers(frame, layers);
      return 1;
    }
    case UI_BAR_MSG_STAT_STATE0:
      StatSetState(p, 1, param != nullptr);
      return 1;
    case UI_BAR_MSG_STAT_STATE1:
      StatSetState(p, 2, param != nullptr);
      return 1;
    case UI_BAR_MSG_STAT_LOW_MAX: {
      auto lowMax = (uint32_t)(uintptr_t)param;
      if (lowMax != p->lowMax) {
        // Sending 0xFFFFFFFF takes the overlay away again.
        p->lowMax = lowMax;
        FrameContentInvalidateLayers(frame, BIT(STAT_LAYER_OVERLAY));
      }
      return 1;
    }
    case UI_BAR_MSG_STAT_RATE: {
      // The number travels in the pointer itself, and going through the signed intptr_t keeps a
      // negative rate such as -2 intact.
      auto rate = (int32_t)(intptr_t)param;
      if (rate != p->rate) {
        p->rate = rate;
        FrameContentInvalidateLayers(frame, BIT(STAT_LAYER_TEXT));
      }
      return 1;
    }
    case UI_BAR_MSG_STAT_SKIN: {
      auto skin = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
      // The range is tested again so that a bad skin is not stored should execution continue past
      // the assertion.
      if (skin <= UI_CTL_PROGRESS_STAT_SKINS && skin != p->skin) {
        p->skin = skin;
        StatChangeFill(p, hdr->style);
      }
      return 1;
    }
    case UI_BAR_MSG_STAT_COLOR_ID: {
      auto colorId = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(colorId <= UI_BAR_COLOR_IDS, "colorId <= COLOR_IDS");
      // UI_BAR_COLOR_IDS itself is allowed and means no colour id, which returns the bar to the
      // fill of its skin.
      if (colorId <= UI_BAR_COLOR_IDS && colorId != p->colorId) {
        p->colorId = colorId;
        StatChangeFill(p, hdr->style);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlProgressColorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlProgressProc);
    case FRAME_MSG_CLASS_INIT:
      ColorMakeSource(&sm_fillBaseFillSource, COLOR_ART_BASE);
      ColorMakeSource(&sm_fillMarkerFillSource, COLOR_ART_MARKER);
      UiBarArrowsAddRef();
      // ColorMakeSource does not touch this count, so the class adds itself once for both sources
      // and subtracts itself at shutdown.
      ++g_uiBarClassArt;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (UiBarFillSource *source : {&sm_fillBaseFillSource, &sm_fillMarkerFillSource}) {
        HandleCloseSafe(source->material);
        // The null lets the assertion in ColorMakeSource pass if the class is set up again later.
        source->material = nullptr;
      }
      UiBarArrowsRelease();
      --g_uiBarClassArt;
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  int32_t answer;
  auto *p = UiBarRecordMessage<ColorBar>(hdr, param, extra, {2, 2, 2, 2}, ColorRelease, &answer);
  if (!p)
    return answer;
  switch (hdr->msgId) {
    case FRAME_MSG_TICK:
      if (param) {
        float dt = ((const FrameTickRec *)param)->smoothed;
        // The two fades run down independently and stop at 0, where the blend equals the target.
        p->borderFade = std::max(0.0f, p->borderFade - dt);
        p->fillFade = std::max(0.0f, p->fillFade - dt);
        ColorTint(p);
      }
      break;
    case CTL_PROGRESS_MSG_BAR:
      if (param)
        ColorDraw(p, (const CtlProgressBarRec *)param);
      return 1;
    case CTL_PROGRESS_MSG_INVALIDATE:
      // Arrows and border do not depend on the value, and this bar draws no text, so bit 4 has no
      // effect here.
      if ((uint32_t)(uintptr_t)param & 3)
        FrameContentInvalidateLayers(frame, BIT(COLOR_LAYER_FILL) | BIT(COLOR_LAYER_MARKER));
      return 1;
    case UI_BAR_MSG_COLOR_BORDER:
    case UI_BAR_MSG_COLOR_FILL:
      ASSERT_MSG(param, "color");
      // Here param points to the colour, which is read during the call; for the rate below, param
      // is the number itself.
      if (param)
        ColorSet(p, hdr->msgId == UI_BAR_MSG_COLOR_BORDER, *(const uint32_t *)param);
      return 1;
    case UI_BAR_MSG_COLOR_RATE: {
      auto rate = (int32_t)(intptr_t)param;
      if (rate != p->rate) {
        p->rate = rate;
        FrameContentInvalidateLayers(frame, BIT(COLOR_LAYER_ARROWS));
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
