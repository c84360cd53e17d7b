// The body state's height slider and equipment dye pickers.
#include "yv/ui/game/charcreate/charcreatebody.h"

#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/const/tool/constitemcolor.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/charcreate/charcreateart.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatepage.h"
#include "yv/ui/game/charcreate/charcreatepage_internal.h"
#include "yv/ui/game/charcreate/charcreatepages.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"
#include "yv/ui/game/controls/gmctlitemimage.h"
#include "yv/ui/uipregame.h"

namespace {

// Runs two pages of character creation that edit one shared CCharCreateContext. While rendering,
// the height page asks the scene for the preview's extent, places slider and marker to match, and
// writes slider moves back as appearance; changes announced by message are read from the context
// into the slider. The dye page holds one picker per slot. A picker turns clicks into
// notifications with slot and palette index, and the page stores the dye or the show-helm flag.
// State goes down to the children as messages and comes up as notifications, and a page fills its
// record before it makes its children.
enum : uint32_t {
  TEXT_HEIGHT_LABEL = 418,
  TEXT_SHOW_HEAD = 409,
  LABEL_STYLE = 0x24000,
  SLIDER_STYLE = CTL_SLIDER_STYLE_VERTICAL,
  SHOW_HEAD_STYLE = 0x8000,
  ICON_STYLE = 2,
  HEAD_SLOT = 0,
  TORSO_SLOT = 1,
  KIND_HEIGHT = CHAR_APPEARANCE_BODY,
  PROFESSION_TORSO_FIRST = 6,
};
// FAINT is the opacity of the dye pickers that are not lit. REPLACE_RATIO is relative to the
// extent last seen: a tenth of that value, not of the screen.
constexpr float FAINT = 0.1f, FADE_SECONDS = 1.0f, PICK_FADE = 0.25f, REPLACE_RATIO = 0.1f,
                SHIMMER_AMPLITUDE = 0.011021f, SHIMMER_RATE = 5.737337f;
// Indexed by creation slot, like the two tables below, so the order must agree with HEAD_SLOT,
// TORSO_SLOT and the slot number added to the child codes.
constexpr char16_t const *SLOT_NAMES[EQUIPMENT_DYE_SLOTS] = {u"Head", u"Torso", u"Legs",
                                                            u"Hands", u"Feet"};
constexpr char16_t const *LABEL_NAMES[EQUIPMENT_DYE_SLOTS] = {
    u"HeadLabel", u"TorsoLabel", u"LegsLabel", u"HandsLabel", u"FeetLabel"};
constexpr uint32_t SLOT_TEXTS[EQUIPMENT_DYE_SLOTS] = {385, 386, 387, 388, 389};

// At creation param points at the place that holds the create argument, so one more dereference is
// needed to reach the pointer. A null param gives null, which the callers test before they make a
// record.
template <class T>
T *CreateParam(void *param) {
  return param ? *(T **)param : nullptr;
}

// ---- The slider ----------------------------------------------------------------------

// The thumb is a band of its art across the slider's whole width.
bool SliderThumb(uint32_t frame, const FrameContentRequest *request) {
  // Other kinds of content are refused, and the caller then leaves them to the default procedure.
  if (!request || request->kind != CTL_SLIDER_CONTENT_THUMB)
    return false;
  FramePoint pos = {}, size = {};
  FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
  FrameRect rect = request->rect;
  // The x range alone is widened; y stays as the slider asked, which keeps the band at the current
  // value.
  rect.x0 = 0;
  rect.x1 = size.x;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(CR_ART_SLIDER_THUMB, path);
  const float margins[4] = {16, 0, 16, 0};
  HGrModel model = nullptr;
  FrameContentAddArtGrid(frame, rect, margins, path, Coord2u(64, 16), 7, 0, request->layer,
                         &model);
  // Requester and parent get a duplicate each, because the local handle is closed below. With no
  // model the requester gets null and the parent hears nothing.
  if (request->model)
    *request->model = model ? HandleDuplicate(model) : nullptr;
  if (uint32_t parent = FrameGetParent(frame); parent && model)
    FrameSendMessage(parent, CR_BODY_MSG_THUMB_MODEL, HandleDuplicate(model), nullptr);
  HandleCloseSafe(model);
  return true;
}

// ---- The height page -------------------------------------------------------------

struct BodyScale {
  uint32_t m_frameId = 0;
  // Borrowed: the page keeps the pointer and does not free it, so the context must outlive the
  // page.
  CCharCreateContext *m_context = nullptr;
  // The extent the slider was last placed for; the second value is the one compared. A layout sets
  // both back to 1.
  float m_seen[2] = {1, 1};
  // An owned handle to the slider's thumb, closed when a newer one arrives and when the page is
  // destroyed. Null until the slider has built its thumb.
  HGrModel m_thumb = nullptr;
  // Running time of the shimmer, summed from the render steps.
  float m_pulse = 0;
};

uint32_t BodyChild(const BodyScale *b, int32_t code) {
  return FrameGetChild(b->m_frameId, code);
}

// Brings the slider in line with the stored height. The cast through intptr_t keeps the sign, so
// -3 is sent as -3.
void SetSlider(const BodyScale *b) {
  const int32_t height = CrBodyHeightOf(b->m_context->GetAppearanceValue(KIND_HEIGHT));
  if (uint32_t slider = BodyChild(b, CR_BODY_CHILD_SLIDER))
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)height, nullptr);
}

// The pair is zeroed before the scene is asked, so a scene that writes nothing yields {0, 0},
// which CrBodyExtentInvalid rejects.
bool Extent(const BodyScale *b, float extent[2]) {
  extent[0] = extent[1] = 0;
  FrameSendMessage(b->m_context->GetSceneFrame(), PREGAME_MSG_CREATION_EXTENT, nullptr, extent);
  return !CrBodyExtentInvalid(extent);
}

// The slider spans the character's height on screen, the marker beside it.
void Replace(BodyScale *b) {
  const uint32_t slider = BodyChild(b, CR_BODY_CHILD_SLIDER);
  if (!slider)
    return;
  float extent[2];
  if (!Extent(b, extent)) {
    // Without a usable extent the rectangles stay where they were and the slider fades out. Its
    // low opacity later makes CrBodyNeedsReplace ask for a new placement.
    FrameFadeOpacity(slider, 1, 0, FADE_SECONDS, 0);
    return;
  }
  if (FrameGetOpacity(slider) != 1)
    FrameFadeOpacity(slider, 0, 1, FADE_SECONDS, 0);
  const uint32_t parent = FrameGetParent(b->m_frameId);
  FramePoint ends[2];
  for (uint32_t i = 0; i < 2; ++i) {
    FramePoint inParent = {};
    // The extent is a normalized height within the parent, while the children are placed in this
    // page's coordinates. So each end is converted twice: normalized to parent client, then parent
    // to page.
    FrameNormalizedToClient(&inParent, parent, {0, extent[i]});
    FrameConvertPoint(&ends[i], parent, inParent, b->m_frameId);
  }
  const float y0 = ends[0].y, y1 = ends[1].y;
  FramePoint screen = {};
  FrameGetScreenSize(&screen);
  // Half the screen is also the width BodyPlace gives the page, so e is the page's right edge.
  const float e = screen.x / 2;
  // The slider reaches 16 units past the marker at both ends. With y0 = 200 and y1 = 600 it runs
  // from 152 to 584 and the marker from 168 to 568.
  FrameSetRect(slider, {0, y0 - 48}, {e, y1 - y0 + 32});
  // On a screen 1280 wide e is 640, so the strip covers x 608 to 640, inside the slider's
  // rectangle.
  if (uint32_t marker = BodyChild(b, CR_BODY_CHILD_MARKER))
    FrameSetRect(marker, {e - 32, y0 - 32}, {32, y1 - y0});
  if (uint32_t label = BodyChild(b, CR_BODY_CHILD_LABEL)) {
    FramePoint size = {};
    // The label's size is measured, with the page's size as the room available, because it depends
    // on the text.
    FrameMeasure(&size, label, {e, screen.y});
    FrameSetRect(label, {e - 144, y0 + 82}, size);
  }
}

// Polls the scene at each render message, since no other message handled by this page reports a
// new extent.
void BodyDraw(BodyScale *b, float dt) {
  const uint32_t slider = BodyChild(b, CR_BODY_CHILD_SLIDER);
  float extent[2];
  if (!Extent(b, extent)) {
    // Replace fetches the extent again itself, so this branch normally ends in its fade-out.
    SetSlider(b);
    Replace(b);
  } else if (CrBodyNeedsReplace(extent, b->m_seen[1], slider ? FrameGetOpacity(slider) : 1)) {
    // Noted when the slider is placed, not at each render. A slow drift therefore adds up against
    // the last placement until it passes a tenth.
    b->m_seen[0] = extent[0];
    b->m_seen[1] = extent[1];
    Replace(b);
  }
  b->m_pulse += dt;
  if (b->m_thumb) {
    // The shift is built on a pushed identity, given to the model while it is on top of the stack,
    // and popped again so that later drawing does not inherit it.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
    // The sine swings the art sideways by at most about 0.011 in texture coordinates. One cycle
    // takes 2 pi / 5.737337, about 1.1 units of dt.
    const float shift[3] = {SHIMMER_AMPLITUDE * std::sin(SHIMMER_RATE * b->m_pulse), 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrModelSetTextureTransform(b->m_thumb, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
  }
}

// The marker strip: its art as a thirds grid.
int32_t MarkerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Adding the strip does not end the message: the default procedure still runs, for a draw as for
  // the rest.
  if (hdr->msgId == FRAME_MSG_DRAW && param) {
    const FrameRect &r = ((const FrameDrawRec *)param)->clientRect;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CR_ART_SLIDER_MARKER, path);
    const float margins[4] = {1, 3, 1, 3};
    // No model is asked for, so there is no handle to close here, unlike in SliderThumb.
    FrameContentAddArtGrid(hdr->frameId, r, margins, path, Coord2u(64, 64), 7, 0, 0, nullptr);
  }
  return FrameDefProc(hdr, param, extra);
}

// The right half of the screen, next to the character.
void BodyPlace(const BodyScale *b) {
  FramePoint screen = {}, pos = {}, size = {};
  FrameGetScreenSize(&screen);
  FrameGetPlacement(b->m_frameId, &pos, &size, nullptr, nullptr);
  const FramePoint want = {screen.x / 2, 0}, wantSize = {screen.x / 2, screen.y};
  // BodyLayout comes here at each layout message, so a rectangle that already fits is not set
  // again.
  if (pos.x != want.x || pos.y != want.y || size.x != wantSize.x || size.y != wantSize.y)
    FrameSetRect(b->m_frameId, want, wantSize);
}

void BodyLayout(BodyScale *b) {
  b->m_seen[0] = b->m_seen[1] = 1;
  BodyPlace(b);
}

// SetSlider follows the range message, so the stored height meets a range of -8 to 7 that is
// already in place. m_context must be set before this runs, because SetSlider reads it.
void BodyCreate(BodyScale *b) {
  const uint32_t f = b->m_frameId;
  CrCreateLabel(f, LABEL_STYLE, CR_BODY_CHILD_LABEL, TEXT_HEIGHT_LABEL, u"Label", false);
  if (uint32_t slider = FrameCreate(f, 0, CR_BODY_CHILD_SLIDER, CrBodyScaleSliderProc, nullptr,
                                    u"ScaleSlider")) {
    // CR_BODY_HEIGHT_MIN is held unsigned, as 0xFFFFFFF8; the cast brings back -8.
    const CtlSliderRange range = {(int32_t)CR_BODY_HEIGHT_MIN, (int32_t)CR_BODY_HEIGHT_MAX};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
  }
  // The marker lies over the slider's right edge, so its mouse flags are cleared to leave the
  // mouse to the slider.
  if (uint32_t marker = FrameCreate(f, 0, CR_BODY_CHILD_MARKER, MarkerProc, nullptr,
                                    u"SliderMarker"))
    FrameSetMouseFlags(marker, 0, ~0u);
  SetSlider(b);
  BodyPlace(b);
  FrameSetFormName(f, u"CharCreate-AppearanceBodyScale");
  // The cases for these four messages in CrBodyScaleProc rely on this registration; a new one
  // needs an entry here too.
  for (uint32_t msg : {(uint32_t)FRAME_MSG_RENDER, (uint32_t)CR_MSG_APPEARANCE,
                       (uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_PROFESSION})
    FrameRegisterMessage(f, msg);
}

// ---- The dye picker --------------------------------------------------------------

struct DyePick {
  uint32_t m_frameId = 0;
  // Set once at creation. HEAD_SLOT is the value that adds the show-head box and the form without
  // colours.
  uint32_t m_slot = 0;
};

// The form name chooses the picker's layout. The head has two forms of its own, and for the other
// slots noHelmColor makes no difference.
const char16_t *PickForm(const DyePick *p, bool noHelmColor) {
  if (p->m_slot != HEAD_SLOT)
    return u"CharCreate-ItemColorPick";
  return noHelmColor ? u"CharCreate-ItemColorNoHelmColor" : u"CharCreate-ItemColorPickHead";
}

void PickCreate(DyePick *p) {
  const uint32_t f = p->m_frameId;
  GmCtlItemImageCreate image = {ICON_STYLE, 0, 0, 0};
  if (uint32_t icon =
          FrameCreate(f, 0, CR_DYE_PICK_CHILD_ICON, GmCtlItemImageProc, &image, u"ItemIcon"))
    FrameSetMouseFlags(icon, 0, ~0u);
  // The colour control names its entries by index into this list. PickSetDye and ColorNotify build
  // the list again to translate, so all three must keep using CrBodyBasicDyes.
  uint32_t dyes[ITEM_COLOR_BASIC_DYES];
  const uint32_t count = CrBodyBasicDyes(dyes);
  GmCtlColorPickCreate colors = {dyes, false, false, count, 2, count};
  FrameCreate(f, 0, CR_DYE_PICK_CHILD_COLORS, GmCtlColorPickProc, &colors, u"Colors");
  if (p->m_slot == HEAD_SLOT)
    if (uint32_t check = FrameCreate(f, SHOW_HEAD_STYLE, CR_DYE_PICK_CHILD_SHOW_HEAD,
                                     UiCtlBtnProc, nullptr, u"ShowHead"))
      CtlBtnSetCodedText(check, TextEncodeId(TEXT_SHOW_HEAD));
  // Starts with the form that has colours; PickSetItem changes it once an item is known.
  FrameSetFormName(f, PickForm(p, false));
  FrameRegisterMessage(f, UI_MSG_MISSION_DISCONNECTED);
}

// Turns a dye value into its palette index, the first one if the value occurs twice. A value
// outside the list, such as 0, sends nothing and leaves the selection as it was.
void PickSetDye(const DyePick *p, uint32_t dye) {
  uint32_t dyes[ITEM_COLOR_BASIC_DYES];
  const uint32_t count = CrBodyBasicDyes(dyes);
  for (uint32_t i = 0; i < count; ++i)
    if (dyes[i] == dye) {
      FrameSendMessage(FrameGetChild(p->m_frameId, CR_DYE_PICK_CHILD_COLORS),
                       GM_CTL_COLOR_PICK_MSG_SELECT, (void *)(uintptr_t)i, nullptr);
      return;
    }
}

void PickSetItem(const DyePick *p, uint32_t item) {
  // Item 0 stands for an empty slot and is sent with GM_CTL_ITEM_TYPES in place of the item type.
  const GmCtlItemImageItem shown = {0, item, item ? GM_CTL_ITEM_TYPE_ITEM : GM_CTL_ITEM_TYPES};
  if (uint32_t icon = FrameGetChild(p->m_frameId, CR_DYE_PICK_CHILD_ICON))
    FrameSendMessage(icon, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, (void *)&shown, nullptr);
  if (p->m_slot == HEAD_SLOT) {
    // The order of the tests matters: the profession is read from a nonzero item that has passed
    // ItemCliValidate. If a test fails, the colours stay visible.
    const bool noColors =
        item && ItemCliValidate(item) && CrBodyNoHelmDye(ItemCliGetProfession(item));
    FrameShow(FrameGetChild(p->m_frameId, CR_DYE_PICK_CHILD_COLORS), !noColors);
    FrameSetFormName(p->m_frameId, PickForm(p, noColors));
  }
  // The form and the visible children may have changed, so the picker has to be laid out again.
  FrameInvalidateLayout(p->m_frameId);
}

void PickNotify(const DyePick *p, const FrameNotifyRec *n) {
  if (n->childCode == CR_DYE_PICK_CHILD_COLORS && n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
    // Sends the slot in a and the control's palette index in b, not the dye value, which
    // ColorNotify looks up.
    FrameNotifyParent(p->m_frameId, CR_DYE_PICK_NOTIFY_DYE, (void *)(uintptr_t)p->m_slot, n->a);
    // A dyed helm is worth seeing.
    if (uint32_t check = FrameGetChild(p->m_frameId, CR_DYE_PICK_CHILD_SHOW_HEAD))
      FrameSendMessage(check, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
    return;
  }
  if (n->childCode == CR_DYE_PICK_CHILD_SHOW_HEAD &&
      (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
    CrPlaySound(CR_SOUND_SELECT);
    FrameNotifyParent(p->m_frameId, CR_DYE_PICK_NOTIFY_SHOW_HEAD,
                      (void *)(uintptr_t)(n->notifyId == CTL_BTN_NOTIFY_CHECKED), nullptr);
  }
}

// ---- The dye page ------------------------------------------------------------------

struct ItemColor {
  uint32_t m_frameId = 0;
  // Borrowed, as in BodyScale: destroying the page leaves the context alone.
  CCharCreateContext *m_context = nullptr;
};

// Picker codes start at 0 and label codes at 5, so a sixth picker would collide with the first
// label.
uint32_t Picker(const ItemColor *c, uint32_t slot) {
  return FrameGetChild(c->m_frameId, CR_DYE_CHILD_PICKER_FIRST + (int32_t)slot);
}

// The piece worth dyeing first stands out; the others wait faintly.
void ApplyOpacities(const ItemColor *c, float seconds) {
  // For profession 6 the torso picker gets opacity 1 and the others 0.1; for other professions the
  // head picker is the lit one.
  const uint32_t lit =
      c->m_context->GetProfession() == PROFESSION_TORSO_FIRST ? TORSO_SLOT : HEAD_SLOT;
  for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS; ++slot)
    if (uint32_t picker = Picker(c, slot)) {
      const float to = slot == lit ? 1.0f : FAINT;
      // Starts from the current opacity, so a picker caught in the middle of another fade does not
      // jump. With zero seconds the value is set at once, as ColorCreate needs for the first
      // display.
      if (seconds > 0)
        FrameFadeOpacity(picker, FrameGetOpacity(picker), to, seconds, FRAME_FADE_FROM_SOURCE);
      else
        FrameSetOpacity(picker, to);
    }
}

const char16_t *GroupForm(const ItemColor *c) {
  return CrBodyNoHelmDye(c->m_context->GetProfession()) ? u"CharCreate-ItemColorGroupNoHelmColor"
                                                         : u"CharCreate-ItemColorGroup";
}

// Copies a slot's dye and item from the context to its picker. For the head slot the item message
// also decides whether the colours are visible.
void GiveSlot(const ItemColor *c, uint32_t slot) {
  const uint32_t picker = Picker(c, slot);
  if (!picker)
    return;
  FrameSendMessage(picker, CR_DYE_PICK_MSG_DYE, (void *)(uintptr_t)c->m_context->GetSlotDye(slot),
                   nullptr);
  FrameSendMessage(picker, CR_DYE_PICK_MSG_ITEM,
                   (void *)(uintptr_t)c->m_context->GetSlotItem(slot), nullptr);
}

void ColorCreate(ItemColor *c) {
  const uint32_t f = c->m_frameId;
  for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS; ++slot) {
    // The slot number travels as the pointer value itself, not as an address, and
    // CrItemColorPickProc turns it back into an integer.
    if (uint32_t picker = FrameCreate(f, 0, CR_DYE_CHILD_PICKER_FIRST + (int32_t)slot,
                                      CrItemColorPickProc, (void *)(uintptr_t)slot,
                                      SLOT_NAMES[slot]))
      FrameAddClass(picker, UiCtlTipProc, 0);
    CrCreateLabel(f, 0, CR_DYE_CHILD_LABEL_FIRST + (int32_t)slot, SLOT_TEXTS[slot],
                  LABEL_NAMES[slot], true);
    GiveSlot(c, slot);
  }
  // Has to follow the loop, because it looks the pickers up as existing children.
  ApplyOpacities(c, 0);
  for (uint32_t msg : {(uint32_t)CR_MSG_SEX, (uint32_t)CR_MSG_EQUIP_SLOT,
                       (uint32_t)CR_MSG_PROFESSION, (uint32_t)FRAME_MSG_MOUSE_OVER_FRAME})
    FrameRegisterMessage(f, msg);
  FrameSetFormName(f, GroupForm(c));
}

void ColorNotify(const ItemColor *c, const FrameNotifyRec *n) {
  if (n->childCode < CR_DYE_CHILD_PICKER_FIRST ||
      n->childCode >= CR_DYE_CHILD_PICKER_FIRST + (int32_t)EQUIPMENT_DYE_SLOTS)
    return;
  // Outside the body state a picker's notification still reaches the context but makes no sound
  // from here.
  if (c->m_context->GetCreateState() == CR_STATE_BODY)
    CrPlaySound(CR_SOUND_SELECT);
  if (n->notifyId == CR_DYE_PICK_NOTIFY_SHOW_HEAD) {
    if (n->a)
      c->m_context->SetFlags(CR_FLAG_SHOW_HELM);
    else
      c->m_context->ClearFlags(CR_FLAG_SHOW_HELM);
  } else if (n->notifyId == CR_DYE_PICK_NOTIFY_DYE) {
    uint32_t dyes[ITEM_COLOR_BASIC_DYES];
    const uint32_t count = CrBodyBasicDyes(dyes);
    // The picker sent an index; the check against count keeps a bad one from reading past the
    // filled part of dyes.
    const uint32_t index = (uint32_t)(uintptr_t)n->b;
    if (index < count)
      c->m_context->SetSlotDye((uint32_t)(uintptr_t)n->a, dyes[index]);
  }
}

void ColorMouseOver(const ItemColor *c, uint32_t frame) {
  if (!frame)
    return;
  // -1 means no picker was hit. The frame under the mouse may be a picker or something inside one,
  // hence the ancestor test. Over anything else the opacities stay as they are.
  int32_t hit = -1;
  for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS && hit < 0; ++slot)
    if (uint32_t picker = Picker(c, slot);
        picker && (picker == frame || FrameIsAncestor(picker, frame)))
      hit = (int32_t)slot;
  if (hit < 0)
    return;
  for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS; ++slot)
    if (uint32_t picker = Picker(c, slot)) {
      if ((int32_t)slot == hit)
        FrameFadeOpacity(picker, FAINT, 1, PICK_FADE, 0);
      else
        FrameFadeOpacity(picker, 1, FAINT, PICK_FADE, 0);
    }
}

void ColorProfession(const ItemColor *c) {
  const bool noHelm = CrBodyNoHelmDye(c->m_context->GetProfession());
  for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS; ++slot) {
    const uint32_t picker = Picker(c, slot);
    if (!picker)
      continue;
    // An empty slot is passed over, so its picker keeps the dye and item it had.
    if (c->m_context->GetSlotItem(slot))
      GiveSlot(c, slot);
    // Set after GiveSlot, where PickSetItem picks the head form by the item's profession. Here the
    // character's profession has the last word on the form.
    FrameSetFormName(picker, slot == HEAD_SLOT ? (noHelm ? u"CharCreate-ItemColorNoHelmColor"
                                                         : u"CharCreate-ItemColorPickHead")
                                               : u"CharCreate-ItemColorPick");
    // Sent even if GiveSlot was skipped or brought the same item, so the picture is drawn anew.
    FrameSendMessage(picker, CR_DYE_PICK_MSG_REDRAW, nullptr, nullptr);
  }
  ApplyOpacities(c, PICK_FADE);
  FrameSetFormName(c->m_frameId, GroupForm(c));
}

}  // namespace

// ---- Rules -----------------------------------------------------------------------

int32_t CrBodyHeightOf(uint32_t field) {
  // Reads the low four bits as two's complement: 7 stays 7, 8 becomes -8 and 13 becomes -3. Higher
  // bits are ignored.
  const int32_t v = (int32_t)(field & 15);
  return v >= 8 ? v - 16 : v;
}

bool CrBodyExtentInvalid(const float extent[2]) {
  // The limits themselves are valid: {-1, 1} passes, while {-1.2, 0.5} does not.
  return (extent[0] == 0 && extent[1] == 0) || extent[1] > 1 || extent[0] < -1;
}

bool CrBodyNeedsReplace(const float extent[2], float seenSecond, float sliderOpacity) {
  // The zero test has to come before the division below.
  if (sliderOpacity < 0.2f || seenSecond == 0)
    return true;
  // Measured against the old value: from 0.5, a move to 0.56 is a change of 0.12 and places the
  // slider again, while 0.54 is 0.08 and does not.
  return std::fabs((extent[1] - seenSecond) / seenSecond) > REPLACE_RATIO;
}

uint32_t CrBodyBasicDyes(uint32_t dyes[ITEM_COLOR_BASIC_DYES]) {
  uint32_t count = 0;
  while (count < ITEM_COLOR_BASIC_DYES) {
    // Stopping at the first gap instead of skipping it keeps list index and table index equal. The
    // loop bound protects the array when the table has no gap.
    const uint32_t *dye = ConstItemColorGetBasicDye(count);
    if (!dye || !*dye)
      break;
    dyes[count++] = *dye;
  }
  return count;
}

// Asked with the character's profession for the page and with the item's profession for the head
// picker.
bool CrBodyNoHelmDye(uint32_t profession) {
  return profession == 6 || profession == 9;
}

// ---- Procedures ---------------------------------------------------------------------

int32_t CrBodyScaleSliderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->style |= SLIDER_STYLE;
      return CtlClassQuery(hdr, param, extra, CtlSliderProc);
    case FRAME_MSG_CONTENT_REQUEST:
      if (SliderThumb(hdr->frameId, (const FrameContentRequest *)param))
        return 1;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CrBodyScaleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *context = CreateParam<CCharCreateContext>(param);
      ASSERT_MSG(context, "msg.createParam");
      // Without a context no record is made, and later messages go to the default procedure.
      if (context)
        if (BodyScale *b = CtlRecordCreate<BodyScale>(hdr)) {
          // Both fields must be filled before BodyCreate, which uses them at once.
          b->m_frameId = hdr->frameId;
          b->m_context = context;
          BodyCreate(b);
        }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<BodyScale>(hdr, [](BodyScale *b) { HandleCloseSafe(b->m_thumb); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  BodyScale *b = CtlRecordGet<BodyScale>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      BodyLayout(b);
      break;
    case FRAME_MSG_SHOW:
      if (param)
        FrameFadeOpacity(b->m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *n = (const FrameNotifyRec *)param;
          n && n->childCode == CR_BODY_CHILD_SLIDER &&
          (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED || n->notifyId == CTL_SLIDER_NOTIFY_RELEASED)) {
        // A negative height goes in as a 32-bit pattern: -3 is 0xFFFFFFFD, whose low four bits are
        // 13, and CrBodyHeightOf reads 13 back as -3.
        b->m_context->SetAppearance(KIND_HEIGHT, (uint32_t)(int32_t)(intptr_t)n->a);
        CrPlaySound(CR_SOUND_HEIGHT);
        return 1;
      }
      break;
    case CR_MSG_APPEARANCE:
    case CR_MSG_SEX:
    case CR_MSG_PROFESSION:
      SetSlider(b);
      return 1;
    case CR_BODY_MSG_THUMB_MODEL:
      // Takes over the handle in param, which SliderThumb duplicated for this page. The number 71
      // is also CR_DYE_PICK_MSG_ITEM, but that message goes to a dye picker.
      HandleCloseSafe(b->m_thumb);
      b->m_thumb = (HGrModel)param;
      return 1;
    case FRAME_MSG_RENDER:
      // A missing step counts as zero: the extent is still checked while the shimmer stands still.
      BodyDraw(b, param ? *(const float *)param : 0.0f);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CrItemColorPickProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (DyePick *p = CtlRecordCreate<DyePick>(hdr)) {
        p->m_frameId = hdr->frameId;
        // A missing param gives slot 0, the head.
        p->m_slot = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        ASSERT_MSG(p->m_slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        PickCreate(p);
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<DyePick>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  DyePick *p = CtlRecordGet<DyePick>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CR_DYE_PICK_MSG_DYE:
      PickSetDye(p, (uint32_t)(uintptr_t)param);
      return 1;
    case CR_DYE_PICK_MSG_ITEM:
      PickSetItem(p, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_MISSION_DISCONNECTED:
      // Item 0 empties the picture. The message then goes on to the default procedure, unlike the
      // picker's own messages, which end here.
      PickSetItem(p, 0);
      break;
    case CR_DYE_PICK_MSG_REDRAW:
      // The icon keeps its item; its drawn content alone is discarded.
      if (uint32_t icon = FrameGetChild(p->m_frameId, CR_DYE_PICK_CHILD_ICON))
        FrameContentInvalidate(icon);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param) {
        PickNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t CrItemColorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *context = CreateParam<CCharCreateContext>(param);
      ASSERT_MSG(context, "msg.createParam");
      if (context)
        if (ItemColor *c = CtlRecordCreate<ItemColor>(hdr)) {
          c->m_frameId = hdr->frameId;
          c->m_context = context;
          ColorCreate(c);
        }
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ItemColor>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  ItemColor *c = CtlRecordGet<ItemColor>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (param) {
        ColorNotify(c, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MOUSE_OVER_FRAME:
      if (auto *over = (const FrameMouseOverRec *)param)
        ColorMouseOver(c, over->newFrame);
      break;
    case CR_MSG_SEX:
      // Items and dyes stay as they are, so a redraw of the pictures is enough.
      for (uint32_t slot = 0; slot < EQUIPMENT_DYE_SLOTS; ++slot)
        FrameSendMessage(Picker(c, slot), CR_DYE_PICK_MSG_REDRAW, nullptr, nullptr);
      return 1;
    case CR_MSG_EQUIP_SLOT:
      // Slots beyond the dyeable ones have no picker here and are ignored, though the message
      // still counts as handled.
      if (param && *(const uint32_t *)param < EQUIPMENT_DYE_SLOTS) {
        const uint32_t slot = *(const uint32_t *)param;
        GiveSlot(c, slot);
        FrameSendMessage(Picker(c, slot), CR_DYE_PICK_MSG_REDRAW, nullptr, nullptr);
      }
      return 1;
    case CR_MSG_PROFESSION:
      ColorProfession(c);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
