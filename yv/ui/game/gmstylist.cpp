// The stylist window, its option pickers and its preview doll.
#include "yv/ui/game/gmstylist.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsplayer.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uiapi.h"

namespace {

// Lets the player try a new face, hair, skin colour, size and sex on a doll and request the
// result. GmStylistProc keeps the choices in a Stylist record. The pickers and the slider report
// to ChildNotify, whose setters wrap a value, store it and send it to the preview and the control,
// and ApplyState then updates the cost text and the Apply button. The appearance is one packed
// word, composed over the character's current one, which is read through s_svc. Ranges has to run
// before the setters, as they wrap against its limits.
enum : uint32_t {
  SLOT_FACE = 0,
  SLOT_HAIR_COLOR = 1,
  SLOT_HAIR_STYLE = 2,
  SLOT_PROFESSION = 3,
  SLOT_BODY = 5,
  SLOT_SEX = 6,
  SLOT_SKIN_COLOR = 7,
  CHECK_STYLE = 0x8100,
  APPLY_STYLE = 0x20000,
  PREVIEW_STYLE = 0x1040,
  CONFIRM_STYLE = 0x254000,
  INFO_STYLE = 0x88000,
  TEXT_STYLE = 0,
  TEXT_OTHER_SEX = 84439,
  TEXT_HELM = 84440,
  TEXT_APPLY = 87740,
  TEXT_CANCEL = 24,
  TEXT_RANDOM = 34,
  TEXT_FACE = 84436,
  TEXT_STYLE_LABEL = 84434,
  TEXT_COLOR = 84435,
  TEXT_SCALE = 84438,
  TEXT_SKIN_COLOR = 84437,
  TEXT_USES = 87540,
  TEXT_NO_USES = 87739,
  TEXT_COST = 87541,
  TEXT_COST_SEX_CHANGE = 87542,
  TEXT_ASK = 87543,
  TEXT_ASK_SEX_CHANGE = 87544,
  TEXT_NO_USES_LEFT = 87741,
  TEXT_YES = 25,
  TEXT_NO = 26,
  TEXT_OK = 23,
  SOUND_APPLIED = 144759,
  NOTIFY_CLICKED = 6,
  ITEM_TYPE_HELM_A = 45,
  ITEM_TYPE_HELM_B = 16,
  STAT_SHOW_SLOT_7 = 0x20,
  STAT_SHOW_SLOT_8 = 0x80,
  FACE_KIND = 0,
  HAIR_COLOR_KIND = 1,
  HAIR_STYLE_KIND = 2,
  SKIN_COLOR_KIND = 7,
  GROUPS = 3,
  UI_MSG_EQUIPMENT_CHANGED_A = 0x100000ed,
  UI_MSG_EQUIPMENT_CHANGED_B = 0x100000f0,
  ITEM_STYLE = 0x1040,
  ITEM_UNSELECTED = 0xff100060,
  ITEM_SELECTED = 0xfff0d050,
  ITEM_MSG_SELECTED = 84,
  ITEM_ART = 144524,
  ITEM_ART_SELECTED = 257163,
  ITEM_ART_TEX_OP = 7,
  // The swatches scroll sideways in one row, the bar below them.
  ICONS_STYLE = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_ALIGN_BOTTOM,
  PICKER_CHILD_ICONS = 0,
  LABEL_SCALE = 8,  // both the scale and skin-colour labels carry code 8
  WINDOW_WIDTH = 640,
  WINDOW_HEIGHT = 640,
};
// ITEM_GROW: room round the row for the chosen swatch's frame.
constexpr float ITEM_SIZE = 84, ITEM_GAP = 4, ITEM_GROW = 4;
// A picker is 108 high and its row of swatches 92, that is 84 plus 4 above and below, which leaves
// 16 for the scroll bar.
constexpr float MARGIN = 8, BUTTON_HEIGHT = 24, LINE = 20, PICKER_HEIGHT = 108;

void DefaultPlaySound(uint32_t fileId) {
  UiPlaySoundFile(fileId);
}

// Filled by position, so the order here must match the members of GmStylistServices.
const GmStylistServices DEFAULTS = {
    [] {
      // Zeroed first, so the appearance is 0 if the call leaves the summary untouched.
      CompositeSummary summary = {};
      CompositeGetSummary(nullptr, &summary);
      return summary.appearance;
    },
    AccountCliFeatureGetRemaining,
    MissionCliIsGameMaster,
    CharCliRequestHairstyle,
    DefaultPlaySound,
    RandomUnsigned,
    ItemCliGetPlayerInventoryId,
    ItemCliGetEquippedItem,
    ItemCliGetTypeEquipSlot,
    CharCliGetStatVisibility,
};
// s_given is the table as the caller passed it, kept so that the next GmStylistSetServices can
// return it. Calls go through s_svc, where members that were not given hold the defaults.
const GmStylistServices *s_given = &DEFAULTS;
GmStylistServices s_svc = DEFAULTS;

// Takes the word first, while CharCliAppearanceGetSlot takes the slot first.
uint32_t Slot(uint32_t word, uint32_t slot) {
  return CharCliAppearanceGetSlot(slot, word);
}

// CharCliAppearanceSetSlot gives the bits of one slot; the word keeps the
// others.
uint32_t WithSlot(uint32_t word, uint32_t slot, uint32_t value) {
  // Setting all ones yields the mask of the slot, so its place and width need not be known here. A
  // value too large for the slot is cut by the mask and cannot spill into a neighbour.
  const uint32_t mask = CharCliAppearanceSetSlot(slot, 0xffffffffu);
  return (word & ~mask) | (CharCliAppearanceSetSlot(slot, value) & mask);
}

// For this profession and sex, style "to" stands in for style "from": the first row turns style 19
// of profession 4 and sex 0 into style 15.
struct HairStyleSwap {
  uint32_t profession, sex, from, to;
};
const HairStyleSwap HAIR_STYLE_SWAPS[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},  {3, 0, 5, 3},  {3, 0, 6, 3},  {3, 0, 7, 3},
    {3, 0, 8, 3},   {3, 0, 17, 3}, {3, 0, 18, 3}, {3, 0, 19, 3}, {3, 1, 4, 3},  {1, 0, 0, 3},
    {1, 0, 1, 3},   {1, 0, 21, 3}, {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4}, {2, 1, 22, 2},
    {10, 0, 1, 0},  {10, 1, 6, 3}, {8, 0, 2, 3},  {9, 0, 3, 2},
};


// The fade-in of dolls: message 78 from 0 to 1 over a second, in steps of
// a drawn frame.
constexpr float FADE_SECONDS = 1.0f, FADE_STEP = 0.01666f;
enum : uint32_t { TIMER_FADE = 0 };

// An elapsed time of FADE_SECONDS means that no fade is running, so a new record ignores timer
// ticks until FadeStart.
struct Fade {
  float elapsed = FADE_SECONDS;
};

// A restart in the middle of a fade goes back to 0. The pending timer is dropped first, so that
// the old and the new fade do not both tick.
void FadeStart(Fade *f, uint32_t frame) {
  f->elapsed = 0;
  FrameKillTimer(frame, TIMER_FADE);
  FrameSetTimer(frame, TIMER_FADE, FADE_STEP);
}

// The opacity after a tick; false once the fade is over.
bool FadeTick(Fade *f, uint32_t frame, const FrameTimerMsg *t, float *opacity) {
  if (!t || t->timerId != TIMER_FADE || f->elapsed >= FADE_SECONDS)
    return false;
  // The time that really passed is added, so slow frames do not lengthen the fade: ticks of 0.25 s
  // give opacities of 0.25, 0.5, 0.75 and 1. The last tick still returns true, so that the full
  // opacity is delivered, but sets no further timer.
  f->elapsed = std::min(f->elapsed + t->elapsed, FADE_SECONDS);
  *opacity = f->elapsed / FADE_SECONDS;
  if (f->elapsed < FADE_SECONDS)
    FrameSetTimer(frame, TIMER_FADE, FADE_STEP);
  return true;
}

// ---- The preview ---------------------------------------------------------------------

struct Preview {
  uint32_t m_frameId = 0;
  // The choices on show, loaded from the character at creation and then changed one at a time by
  // the preview messages.
  uint32_t hairStyle = 0, hairColor = 0, bodySize = 0, skinColor = 0, face = 0;
  bool otherSex = false, showHelm = false;
  Fade fade;
};

// Callers pass the address of a local, which is valid only until the send returns.
void PreviewDoll(const Preview *p, uint32_t msg, const void *param) {
  FrameSendMessage(p->m_frameId, msg, (void *)param, nullptr);
}

// Dresses the doll in the equipped items and then applies the composed appearance. With animate
// the doll turns transparent and fades in again; without it a fade that is running goes on
// undisturbed.
void PreviewRefresh(Preview *p, bool animate) {
  const uint32_t visibility = s_svc.statVisibility();
  const uint32_t inventory = s_svc.playerInventory();
  for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot) {
    // These two slots have a visibility bit each; while the bit is clear no item message is sent
    // for the slot.
    if ((slot == 7 && !(visibility & STAT_SHOW_SLOT_7)) ||
        (slot == 8 && !(visibility & STAT_SHOW_SLOT_8)))
      continue;
    uint32_t shown = 0;
    // Without an inventory, or when the query leaves shown at 0, the slot is sent with item 0, the
    // same value that bares the helm slots below.
    const uint32_t item = inventory ? s_svc.equippedItem(inventory, slot, &shown) : 0;
    const GmDollItem set = {shown ? item : 0, slot, 0};
    PreviewDoll(p, DOLL_MSG_SET_ITEM, &set);
  }
  // Has to follow the loop above, which may just have put a helm on. The slots of both helm types
  // are emptied, whatever item they held.
  if (!p->showHelm) {
    for (uint32_t type : {ITEM_TYPE_HELM_A, ITEM_TYPE_HELM_B}) {
      const GmDollItem bare = {0, s_svc.typeEquipSlot(type), 0};
      PreviewDoll(p, DOLL_MSG_SET_ITEM, &bare);
    }
  }
  const uint32_t word = GmStylistComposeAppearance(p->hairStyle, p->hairColor, p->skinColor,
                                                   p->face, p->bodySize, p->otherSex);
  FrameSendMessage(p->m_frameId, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)word, nullptr);
  if (animate) {
    const float zero = 0;
    PreviewDoll(p, DOLL_MSG_SET_OPACITY, &zero);
    FadeStart(&p->fade, p->m_frameId);
  }
}

// ---- The option picker -----------------------------------------------------------------

struct Picker {
  uint32_t m_frameId = 0;
  // The largest value starts at -1, so the loops from 0 to largest touch no swatch until
  // GM_STYLIST_PICKER_MSG_LARGEST has arrived.
  GmStylistPickerState state = {0, -1, 0, 0};
  Fade fade;
};

uint32_t Icons(const Picker *p) {
  return FrameGetChild(p->m_frameId, PICKER_CHILD_ICONS);
}

// The frame list of the swatches, the page of the scroll view.
uint32_t Items(const Picker *p) {
  // Without the view there is no list; 0 then makes PickerRecreate and Item do nothing.
  const uint32_t icons = Icons(p);
  return icons ? CtlViewGetPage(icons) : 0;
}

uint32_t Item(const Picker *p, uint32_t index) {
  const uint32_t list = Items(p);
  return list ? CtlFrameListGetItemFrameId(list, index) : 0;
}

// The swatches start at 4, 92, 180 and so on, 88 apart.
float ItemLeft(uint32_t index) {
  return ITEM_GROW + (float)index * (ITEM_SIZE + ITEM_GAP);
}

void ItemsLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *) {
  for (uint32_t i = 0; i < count; ++i)
    FrameSetRect(items[i], {ItemLeft(i), ITEM_GROW}, {ITEM_SIZE, ITEM_SIZE});
}

// ItemLeft(count) is where one more swatch would start; less the gap and plus the margin it is the
// full width. Three swatches give 268 - 4 + 4 = 268, the third ending at 264. An empty list is 0
// wide but keeps its height of 92.
void ItemsMeasure(uint32_t count, const uint32_t *, const FrameMeasureRec *measure) {
  if (measure->desired)
    *measure->desired = {count ? ItemLeft(count) - ITEM_GAP + ITEM_GROW : 0,
                         ITEM_SIZE + 2 * ITEM_GROW};
}

void PickerCreate(Picker *p) {
  FrameSetFormName(p->m_frameId, u"GmView-StylistOptions");
  const CtlViewPage page = {0, CtlFrameListProc, nullptr};
  const uint32_t icons = FrameCreate(p->m_frameId, (uint32_t)ICONS_STYLE | FRAME_STYLE_FILL_PARENT,
                                     PICKER_CHILD_ICONS, UiCtlViewProc, (void *)&page, u"Icons");
  // The list is the page of the scroll view, so its callbacks can be set only once the view
  // exists.
  if (const uint32_t list = icons ? CtlViewGetPage(icons) : 0) {
    CtlFrameListSetLayoutFunc(list, ItemsLayout);
    CtlFrameListSetMeasureFunc(list, ItemsMeasure);
  }
}

// The chosen swatch is scrolled into sight.
void PickerShowSelected(const Picker *p) {
  // A selection past the last swatch is not scrolled to. The rectangle takes in the margin on both
  // sides, so that the larger frame of the chosen swatch is seen whole: for swatch 2 it runs from
  // 176 to 268.
  if (const uint32_t icons = Icons(p); icons && (int32_t)p->state.selected <= p->state.largest) {
    const float x0 = ItemLeft(p->state.selected) - ITEM_GROW;
    CtlViewScrollRectIntoView(icons, {x0, 0, x0 + ITEM_SIZE + 2 * ITEM_GROW,
                                      ITEM_SIZE + 2 * ITEM_GROW});
  }
}

// An item keeps whether it is the chosen one in its user data.
void ItemSelect(uint32_t item, bool selected) {
  if (!item)
    return;
  const GmDollColor color = {selected ? ITEM_SELECTED : ITEM_UNSELECTED, 0};
  FrameSendMessage(item, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
  // ItemDraw picks the frame art by this value, so a change has to invalidate the layer it draws.
  // An unchanged value causes no redraw.
  if (FrameGetUserData(item) != (uint32_t)selected) {
    FrameSetUserData(item, selected);
    FrameContentInvalidateLayers(item, 1);
  }
}

// The swatch's frame; the chosen one's reaches 4 units past the swatch.
void ItemDraw(uint32_t item, const FrameDrawRec *rec) {
  if (!(rec->dirtyLayers & 1))
    return;
  const bool selected = FrameGetUserData(item) != 0;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(selected ? ITEM_ART_SELECTED : ITEM_ART, path);
  // Matches ITEM_GROW, the room round the row, and ITEM_GAP, so the larger frame reaches a
  // neighbouring swatch but does not cover it. The three belong together: a greater value here
  // needs more room there.
  const float grow = selected ? 4 : 0;
  const FrameRect &r = rec->clientRect;
  FrameContentAddArtGridThirds(item, {r.x0 - grow, r.y0 - grow, r.x1 + grow, r.y1 + grow}, path,
                               Coord2u(32, 32), ITEM_ART_TEX_OP, 0, 0, nullptr);
}

// Each choice on the base appearance; the hair-colour swatches show a
// style that does not hide the colour.
void PickerRefresh(Picker *p) {
  uint32_t base = p->state.base;
  if (p->state.slot == SLOT_HAIR_COLOR)
    base = GmStylistPreviewHairStyle(base);
  // The same limits as in GmStylistComposeAppearance. A swatch at or past the limit shows the base
  // unchanged, so no value is cut down to a wrong choice.
  const uint32_t limit = p->state.slot == SLOT_HAIR_STYLE ? 64 : 32;
  for (int32_t b = 0; b <= p->state.largest; ++b) {
    const uint32_t item = Item(p, (uint32_t)b);
    if (!item)
      continue;
    const uint32_t word = (uint32_t)b < limit ? WithSlot(base, p->state.slot, (uint32_t)b) : base;
    FrameSendMessage(item, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)word, nullptr);
    const GmDollCamera camera = {3, 1};
    FrameSendMessage(item, DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr);
    // The swatches turn transparent together and share the picker's one timer; its ticks send them
    // the rising opacity.
    const float zero = 0;
    FrameSendMessage(item, DOLL_MSG_SET_OPACITY, (void *)&zero, nullptr);
  }
  FadeStart(&p->fade, p->m_frameId);
}

// Makes largest + 1 new swatches. Each gets its index as its code, and that code is what a click
// reports as the chosen value. The frames are new, so the selected mark has to be set again.
void PickerRecreate(Picker *p) {
  const uint32_t list = Items(p);
  if (!list)
    return;
  CtlFrameListClear(list);
  for (int32_t b = 0; b <= p->state.largest; ++b)
    CtlFrameListAddItem(list, ITEM_STYLE, (uint32_t)b, GmStylistOptionItemProc, nullptr);
  ItemSelect(Item(p, p->state.selected), true);
  PickerRefresh(p);
}

// ---- The window ------------------------------------------------------------------------

struct Stylist {
  uint32_t m_frameId = 0;
  // The choices being tried. They reach the character only through the request that follows a yes
  // in the confirm box.
  uint32_t hairColor = 0, hairStyle = 0, skinColor = 0, face = 0, bodySize = 0;
  bool otherSex = false;
  uint32_t hairColorMax = 0, hairStyleMax = 0, skinColorMax = 0, faceMax = 0;
  // FrameGetChild could not tell the two apart by code, so their frame ids are kept.
  uint32_t m_scaleLabel = 0, m_skinLabel = 0;  // both carry code 8
};

uint32_t Child(const Stylist *s, int32_t code) {
  return FrameGetChild(s->m_frameId, code);
}

// A child that does not exist is skipped, so the setters still store their value when a control is
// missing.
void Send(const Stylist *s, int32_t code, uint32_t msg, uint32_t value) {
  if (uint32_t child = Child(s, code))
    FrameSendMessage(child, msg, (void *)(uintptr_t)value, nullptr);
}

// The sex on show: the character's own, or the opposite one while the check box is on.
uint32_t PreviewSex(const Stylist *s) {
  const uint32_t sex = Slot(s_svc.appearance(), SLOT_SEX);
  return s->otherSex ? (sex ? 0 : 1) : sex;
}

// Not limited to faces: Randomize passes it four kinds. The total runs over groups 0 to 2.
uint32_t FaceCount(uint32_t kind, uint32_t profession, uint32_t sex) {
  uint32_t count = 0;
  for (uint32_t group = 0; group < GROUPS; ++group)
    count += ConstCharGetAppearanceCount(kind, group, profession, sex);
  return count;
}

// The picker setters share this pattern: wrap, store, show on the preview, mark in the picker. The
// picker does not notify its parent when it gets SELECT, so a press that led here does not come
// round again.
void SetFace(Stylist *s, uint32_t value) {
  s->face = GmStylistWrap(value, s->faceMax);
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_FACE, s->face);
  Send(s, GM_STYLIST_CHILD_FACE, GM_STYLIST_PICKER_MSG_SELECT, s->face);
}
void SetHairColor(Stylist *s, uint32_t value) {
  s->hairColor = GmStylistWrap(value, s->hairColorMax);
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_HAIR_COLOR, s->hairColor);
  Send(s, GM_STYLIST_CHILD_HAIR_COLOR, GM_STYLIST_PICKER_MSG_SELECT, s->hairColor);
}
void SetHairStyle(Stylist *s, uint32_t value) {
  s->hairStyle = GmStylistWrap(value, s->hairStyleMax);
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_HAIR_STYLE, s->hairStyle);
  Send(s, GM_STYLIST_CHILD_HAIR_STYLE, GM_STYLIST_PICKER_MSG_SELECT, s->hairStyle);
}
void SetSkinColor(Stylist *s, uint32_t value) {
  s->skinColor = GmStylistWrap(value, s->skinColorMax);
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_SKIN_COLOR, s->skinColor);
  Send(s, GM_STYLIST_CHILD_SKIN_COLOR, GM_STYLIST_PICKER_MSG_SELECT, s->skinColor);
}
void SetBodySize(Stylist *s, uint32_t value) {
  s->bodySize = GmStylistWrap(value, GM_STYLIST_BODY_SIZE_MAX);
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_BODY_SIZE, s->bodySize);
  // The slider is moved only if it stands elsewhere, so a value that came from dragging it is not
  // written back.
  if (uint32_t slider = Child(s, GM_STYLIST_CHILD_SIZE))
    if (CtlSliderGetValue(slider) != (int32_t)s->bodySize)
      CtlSliderSetValue(slider, (int32_t)s->bodySize);
}

// Sends the stored choices through their setters again, which fits them to limits that Ranges has
// just changed and brings the preview and the controls into line.
void ApplyAll(Stylist *s) {
  SetFace(s, s->face);
  SetHairColor(s, s->hairColor);
  SetHairStyle(s, s->hairStyle);
  SetSkinColor(s, s->skinColor);
  SetBodySize(s, s->bodySize);
}

// Hair styles and faces depend on profession and sex, the two colours on the profession alone.
void Ranges(Stylist *s) {
  const uint32_t word = s_svc.appearance();
  const uint32_t sex = PreviewSex(s), profession = Slot(word, SLOT_PROFESSION);
  // Counts become largest indices. A count of 0 wraps round to 0xffffffff, which a picker stores
  // as -1 and shows as an empty row.
  s->hairStyleMax = ConstCharGetCreateCountB(profession, sex) - 1;
  s->hairColorMax = ConstCharGetCreateCountA(profession) - 1;
  s->skinColorMax = ConstCharGetCreateCountC(profession) - 1;
  s->faceMax = FaceCount(FACE_KIND, profession, sex) - 1;
  const uint32_t base = WithSlot(word, SLOT_SEX, sex);
  const struct {
    int32_t code;
    uint32_t largest;
  } pickers[] = {{GM_STYLIST_CHILD_HAIR_STYLE, s->hairStyleMax},
                 {GM_STYLIST_CHILD_HAIR_COLOR, s->hairColorMax},
                 {GM_STYLIST_CHILD_FACE, s->faceMax},
                 {GM_STYLIST_CHILD_SKIN_COLOR, s->skinColorMax}};
  for (const auto &p : pickers) {
    // The base goes first, because LARGEST rebuilds the swatches and composes them on the base
    // stored by then.
    Send(s, p.code, GM_STYLIST_PICKER_MSG_BASE, base);
    Send(s, p.code, GM_STYLIST_PICKER_MSG_LARGEST, p.largest);
  }
}

// Compares the choices with the character's current word. The cost text is visible and Apply
// enabled only while something differs, so going back to the old look by hand hides and disables
// them again.
void ApplyState(Stylist *s) {
  const uint32_t word = s_svc.appearance();
  const bool changed = s->otherSex || s->face != Slot(word, SLOT_FACE) ||
                       s->hairColor != Slot(word, SLOT_HAIR_COLOR) ||
                       s->hairStyle != Slot(word, SLOT_HAIR_STYLE) ||
                       s->skinColor != Slot(word, SLOT_SKIN_COLOR) ||
                       s->bodySize != ((Slot(word, SLOT_BODY) - 8) & 15);
  if (uint32_t cost = Child(s, GM_STYLIST_CHILD_COST)) {
    FrameShow(cost, changed);
    // A change of sex takes a sex-change use, and so does a plain makeover once no makeover uses
    // are left. With neither kind left the makeover text stays.
    const bool sexChangeUse =
        s->otherSex || (!s_svc.featureRemaining(GM_STYLIST_FEATURE_MAKEOVER) &&
                        s_svc.featureRemaining(GM_STYLIST_FEATURE_SEX_CHANGE));
    CtlTextMlSetCodedText(cost, TextEncodeId(sexChangeUse ? TEXT_COST_SEX_CHANGE : TEXT_COST));
  }
  FrameEnable(Child(s, GM_STYLIST_CHILD_APPLY), changed);
}

// Opens a box and sends no request itself; that happens in ChildNotify when the box answers yes.
// Without uses the box only tells the player so, and its OK leads to no request.
void Apply(Stylist *s) {
  const bool useSexChange =
      s->otherSex || !s_svc.featureRemaining(GM_STYLIST_FEATURE_MAKEOVER);
  const uint32_t feature =
      useSexChange ? GM_STYLIST_FEATURE_SEX_CHANGE : GM_STYLIST_FEATURE_MAKEOVER;
  // A box still open from an earlier press has the same child code, so it goes first.
  if (uint32_t old = Child(s, GM_STYLIST_CHILD_BOX))
    FrameDestroy(old);
  // A game master gets the question even with no uses left.
  const bool allowed = s_svc.isGameMaster() || s_svc.featureRemaining(feature) > 0;
  uint32_t box = FrameCreate(s->m_frameId, allowed ? CONFIRM_STYLE : INFO_STYLE,
                             GM_STYLIST_CHILD_BOX, DlgMsgProc, nullptr, nullptr);
  if (!box)
    return;
  FrameAddClass(box, UiCtlDlgProc, 0);
  if (allowed) {
    DlgMsgSetText(box, TextEncodeId(useSexChange ? TEXT_ASK_SEX_CHANGE : TEXT_ASK));
    DlgMsgSetYesText(box, TextEncodeId(TEXT_YES));
    DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
  } else {
    DlgMsgSetText(box, TextEncodeId(TEXT_NO_USES_LEFT));
    DlgMsgSetOkText(box, TextEncodeId(TEXT_OK));
  }
}

// Picks face, hair colour, hair style and skin colour; size and sex stay as they are. The setters
// still wrap the picks against the limits from Ranges, which come from other counts.
void Randomize(Stylist *s) {
  const uint32_t sex = PreviewSex(s), profession = Slot(s_svc.appearance(), SLOT_PROFESSION);
  const auto pick = [&](uint32_t kind) {
    const uint32_t count = FaceCount(kind, profession, sex);
    // Drawn before the count is looked at, so a press takes four numbers whatever the counts are.
    // 17 with a count of 5 gives 2; a count of 0 gives 0 and avoids a division by zero.
    const uint32_t value = s_svc.random();
    return count ? value % count : 0;
  };
  SetFace(s, pick(FACE_KIND));
  SetHairColor(s, pick(HAIR_COLOR_KIND));
  SetHairStyle(s, pick(HAIR_STYLE_KIND));
  SetSkinColor(s, pick(SKIN_COLOR_KIND));
}

// The flag is stored first because Ranges reads it through PreviewSex. ApplyAll then fits the
// choices to the new limits: if the largest style is now 22, style 25 becomes 22 and style 23
// becomes 0.
void OtherSex(Stylist *s, bool checked) {
  s->otherSex = checked;
  Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_OTHER_SEX, checked);
  Ranges(s);
  ApplyAll(s);
  const uint32_t word = s_svc.appearance();
  // Replaces the base that Ranges sent. Size 8 is stored as 0, so the swatches no longer carry the
  // character's own size, while the other slots keep its values.
  const uint32_t base = GmStylistComposeAppearance(
      Slot(word, SLOT_HAIR_STYLE), Slot(word, SLOT_HAIR_COLOR), Slot(word, SLOT_SKIN_COLOR),
      Slot(word, SLOT_FACE), 8, s->otherSex);
  // This loop and the one at the end of Create count on the picker codes being consecutive, from
  // hair style to skin colour.
  for (int32_t code = GM_STYLIST_CHILD_HAIR_STYLE; code <= GM_STYLIST_CHILD_SKIN_COLOR; ++code)
    Send(s, code, GM_STYLIST_PICKER_MSG_BASE, base);
  ApplyState(s);
}

uint32_t Text(uint32_t frame, int32_t code, uint32_t text, const char16_t *name) {
  const uint32_t child = FrameCreate(frame, TEXT_STYLE, code, CtlTextMlProc, nullptr, name);
  if (child)
    CtlTextMlSetCodedText(child, TextEncodeId(text));
  return child;
}

uint32_t Button(uint32_t frame, uint32_t style, int32_t code, uint32_t text,
                const char16_t *name) {
  const uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc, nullptr, name);
  if (button)
    CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

void Create(const FrameMsgHdr *hdr) {
  Stylist *s = CtlRecordCreate<Stylist>(hdr);
  if (!s)
    return;
  const uint32_t frame = hdr->frameId;
  s->m_frameId = frame;
  Button(frame, CHECK_STYLE, GM_STYLIST_CHILD_OTHER_SEX, TEXT_OTHER_SEX, u"CheckboxGender");
  Button(frame, CHECK_STYLE, GM_STYLIST_CHILD_HELM, TEXT_HELM, u"CheckboxHelm");
  Button(frame, APPLY_STYLE, GM_STYLIST_CHILD_APPLY, TEXT_APPLY, u"Apply");
  Button(frame, 0, GM_STYLIST_CHILD_CANCEL, TEXT_CANCEL, u"Cancel");
  Button(frame, 0, GM_STYLIST_CHILD_RANDOM, TEXT_RANDOM, u"Random");
  FrameCreate(frame, PREVIEW_STYLE, GM_STYLIST_CHILD_PREVIEW, GmStylistPreviewProc, nullptr,
              u"Preview");
  // Layout looks these three labels up by the same bare codes 9, 6 and 5, so a change here has to
  // be made there too.
  Text(frame, 9, TEXT_FACE, u"FaceLabel");
  Text(frame, 6, TEXT_STYLE_LABEL, u"StyleLabel");
  Text(frame, 5, TEXT_COLOR, u"ColorLabel");
  s->m_scaleLabel = Text(frame, LABEL_SCALE, TEXT_SCALE, u"ScaleLabel");
  s->m_skinLabel = Text(frame, LABEL_SCALE, TEXT_SKIN_COLOR, u"SkinColorLabel");
  const uint32_t makeovers = s_svc.featureRemaining(GM_STYLIST_FEATURE_MAKEOVER);
  const uint32_t sexChanges = s_svc.featureRemaining(GM_STYLIST_FEATURE_SEX_CHANGE);
  // The uses left are read once, at creation; the text does not follow later changes.
  if (uint32_t info = FrameCreate(frame, TEXT_STYLE, GM_STYLIST_CHILD_INFO, CtlTextMlProc,
                                  nullptr, u"InfoText"))
    CtlTextMlSetCodedText(info, makeovers || sexChanges
                                    ? TextEncodeIdArgs(TEXT_USES, TEXT_PARAM_NUM_FIRST, makeovers,
                                                       TEXT_PARAM_NUM_FIRST + 1, sexChanges, 0u)
                                    : TextEncodeId(TEXT_NO_USES));
  if (uint32_t cost = Text(frame, GM_STYLIST_CHILD_COST, TEXT_COST, u"CostText"))
    FrameShow(cost, false);
  const struct {
    int32_t code;
    uint32_t slot;
    const char16_t *name;
  } pickers[] = {{GM_STYLIST_CHILD_HAIR_STYLE, SLOT_HAIR_STYLE, u"HairStylePicker"},
                 {GM_STYLIST_CHILD_HAIR_COLOR, SLOT_HAIR_COLOR, u"HairColorPicker"},
                 {GM_STYLIST_CHILD_FACE, SLOT_FACE, u"FacePicker"},
                 {GM_STYLIST_CHILD_SKIN_COLOR, SLOT_SKIN_COLOR, u"SkinColorPicker"}};
  // Each picker learns its slot before Ranges sends it a base, because PickerRefresh needs the
  // slot to know what the swatches vary.
  for (const auto &p : pickers)
    if (uint32_t picker = FrameCreate(frame, 0, p.code, GmStylistPickerProc, nullptr, p.name))
      FrameSendMessage(picker, GM_STYLIST_PICKER_MSG_SLOT, (void *)(uintptr_t)p.slot, nullptr);
  const CtlSliderRange range = {0, (int32_t)GM_STYLIST_BODY_SIZE_MAX};
  FrameCreate(frame, 0, GM_STYLIST_CHILD_SIZE, CtlSliderProc, (void *)&range, u"SizeSlider");

  FrameSetFormName(frame, u"GmView-Hair");
  // The limits come first: they start at 0, and against them the setters would turn each picker
  // choice into 0.
  Ranges(s);
  const uint32_t word = s_svc.appearance();
  s->face = Slot(word, SLOT_FACE);
  s->hairColor = Slot(word, SLOT_HAIR_COLOR);
  s->hairStyle = Slot(word, SLOT_HAIR_STYLE);
  s->skinColor = Slot(word, SLOT_SKIN_COLOR);
  // The slot holds the size less 8 in four bits. A stored 11 gives (11 - 8) & 15 = 3, and a stored
  // 0 gives 8.
  s->bodySize = (Slot(word, SLOT_BODY) - 8) & 15;
  ApplyAll(s);
  ApplyState(s);
  // REFRESH also scrolls the chosen swatch into sight, which SELECT does not do.
  for (int32_t code = GM_STYLIST_CHILD_HAIR_STYLE; code <= GM_STYLIST_CHILD_SKIN_COLOR; ++code)
    Send(s, code, GM_STYLIST_PICKER_MSG_REFRESH, 0);
}

// A break leads to ApplyState at the end. A return skips it, because no choice changed, because
// OtherSex has already called it, or because the window was destroyed and the record may be gone.
void ChildNotify(Stylist *s, const FrameNotifyRec *n) {
  if (!n)
    return;
  const uint32_t value = (uint32_t)(uintptr_t)n->a;
  switch (n->childCode) {
    case GM_STYLIST_CHILD_APPLY:
      if (n->notifyId == NOTIFY_CLICKED)
        Apply(s);
      return;
    case GM_STYLIST_CHILD_CANCEL:
      if (n->notifyId == NOTIFY_CLICKED)
        FrameDestroy(s->m_frameId);
      return;
    case GM_STYLIST_CHILD_RANDOM:
      if (n->notifyId != NOTIFY_CLICKED)
        return;
      Randomize(s);
      break;
    case GM_STYLIST_CHILD_OTHER_SEX:
      if (n->notifyId == NOTIFY_CLICKED)
        OtherSex(s, CtlBtnIsChecked(Child(s, GM_STYLIST_CHILD_OTHER_SEX)));
      return;
    case GM_STYLIST_CHILD_HELM:
      if (n->notifyId == NOTIFY_CLICKED)
        Send(s, GM_STYLIST_CHILD_PREVIEW, GM_STYLIST_PREVIEW_MSG_SHOW_HELM,
             CtlBtnIsChecked(Child(s, GM_STYLIST_CHILD_HELM)));
      return;
    case GM_STYLIST_CHILD_HAIR_STYLE:
    case GM_STYLIST_CHILD_HAIR_COLOR:
    case GM_STYLIST_CHILD_FACE:
    case GM_STYLIST_CHILD_SKIN_COLOR:
      // The picker only reports the press. The setter called here answers with SELECT, and that
      // moves the mark to the new swatch.
      if (n->notifyId != GM_STYLIST_PICKER_NOTIFY_PICKED)
        return;
      if (n->childCode == GM_STYLIST_CHILD_HAIR_STYLE)
        SetHairStyle(s, value);
      else if (n->childCode == GM_STYLIST_CHILD_HAIR_COLOR)
        SetHairColor(s, value);
      else if (n->childCode == GM_STYLIST_CHILD_FACE)
        SetFace(s, value);
      else
        SetSkinColor(s, value);
      break;
    case GM_STYLIST_CHILD_SIZE:
      if (n->notifyId != CTL_SLIDER_NOTIFY_CHANGED && n->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
        return;
      SetBodySize(s, value);
      break;
    case GM_STYLIST_CHILD_BOX:
      // The request is composed while the record still exists, and the window closes after it. An
      // answer other than yes leaves the window open with its choices.
      if (n->notifyId == DLG_MSG_NOTIFY_YES) {
        s_svc.requestHairstyle(GmStylistComposeAppearance(
            s->hairStyle, s->hairColor, s->skinColor, s->face, s->bodySize, s->otherSex));
        s_svc.playSound(SOUND_APPLIED);
        FrameDestroy(s->m_frameId);
      }
      return;
    default:
      return;
  }
  ApplyState(s);
}

// The doll on the left; on the right each label over its picker, the size
// slider, the check boxes and the texts; the buttons along the bottom.
void Layout(const Stylist *s, float w, float h) {
  auto place = [&](uint32_t child, float x, float y, float cw, float ch) {
    if (child)
      FrameSetRect(child, {x, y}, {std::max(cw, 0.0f), std::max(ch, 0.0f)});
  };
  auto placeCode = [&](int32_t code, float x, float y, float cw, float ch) {
    place(Child(s, code), x, y, cw, ch);
  };
  // At a width of 640 each button is about 202.7 wide. The doll gets 0.4 of 616, that is 246.4,
  // and the right column starts at 262.4 and is 369.6 wide.
  const float third = (w - 4 * MARGIN) / 3;
  placeCode(GM_STYLIST_CHILD_RANDOM, MARGIN, MARGIN, third, BUTTON_HEIGHT);
  placeCode(GM_STYLIST_CHILD_APPLY, 2 * MARGIN + third, MARGIN, third, BUTTON_HEIGHT);
  placeCode(GM_STYLIST_CHILD_CANCEL, 3 * MARGIN + 2 * third, MARGIN, third, BUTTON_HEIGHT);
  const float bottom = 2 * MARGIN + BUTTON_HEIGHT;
  const float left = (w - 3 * MARGIN) * 0.4f, rx = 2 * MARGIN + left, rw = w - rx - MARGIN;
  placeCode(GM_STYLIST_CHILD_PREVIEW, MARGIN, bottom, left, h - bottom - MARGIN);
  // y grows upward, so the rows start at the top and count down. A missing child still uses up its
  // height, and the rows after it keep their places.
  float y = h - MARGIN;
  auto row = [&](uint32_t child, float height) {
    y -= height;
    place(child, rx, y, rw, height);
  };
  // These ids were stored at creation, unlike the children looked up afresh here, so they are
  // tested before use.
  const uint32_t scaleLabel = FrameIsValid(s->m_scaleLabel) ? s->m_scaleLabel : 0;
  const uint32_t skinLabel = FrameIsValid(s->m_skinLabel) ? s->m_skinLabel : 0;
  const struct {
    uint32_t label;
    int32_t picker;
  } rows[] = {{Child(s, 9), GM_STYLIST_CHILD_FACE},
              {Child(s, 6), GM_STYLIST_CHILD_HAIR_STYLE},
              {Child(s, 5), GM_STYLIST_CHILD_HAIR_COLOR},
              {skinLabel, GM_STYLIST_CHILD_SKIN_COLOR}};
  for (const auto &r : rows) {
    row(r.label, LINE);
    row(Child(s, r.picker), PICKER_HEIGHT);
  }
  row(scaleLabel, LINE);
  row(Child(s, GM_STYLIST_CHILD_SIZE), LINE);
  row(Child(s, GM_STYLIST_CHILD_OTHER_SEX), LINE);
  row(Child(s, GM_STYLIST_CHILD_HELM), LINE);
  row(Child(s, GM_STYLIST_CHILD_INFO), 2 * LINE);
  row(Child(s, GM_STYLIST_CHILD_COST), std::max(y - bottom, 0.0f));
}

}  // namespace

// One past the end starts again at 0, and anything further is held at the end: with a largest of
// 22, 23 gives 0 and 40 gives 22. If largest is 0xffffffff, from an empty range, the value passes
// unchanged.
uint32_t GmStylistWrap(uint32_t value, uint32_t largest) {
  if (value == largest + 1)
    return 0;
  return value > largest ? largest : value;
}

// The replacement is not looked up a second time, and a style without a row leaves the word as it
// was.
uint32_t GmStylistPreviewHairStyle(uint32_t appearance) {
  const uint32_t profession = Slot(appearance, SLOT_PROFESSION);
  const uint32_t sex = Slot(appearance, SLOT_SEX);
  const uint32_t style = Slot(appearance, SLOT_HAIR_STYLE);
  for (const HairStyleSwap &swap : HAIR_STYLE_SWAPS)
    if (swap.profession == profession && swap.sex == sex && swap.from == style)
      return WithSlot(appearance, SLOT_HAIR_STYLE, swap.to);
  return appearance;
}

// Starts from the character's current word, so the slots not named here, the profession among
// them, are kept. A value out of range leaves its slot as the character has it.
uint32_t GmStylistComposeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
                                    uint32_t face, uint32_t bodySize, bool flipSex) {
  uint32_t word = s_svc.appearance();
  if (hairStyle < 64)
    word = WithSlot(word, SLOT_HAIR_STYLE, hairStyle);
  if (hairColor < 32)
    word = WithSlot(word, SLOT_HAIR_COLOR, hairColor);
  if (skinColor < 32)
    word = WithSlot(word, SLOT_SKIN_COLOR, skinColor);
  if (face < 32)
    word = WithSlot(word, SLOT_FACE, face);
  // The reverse of the reading in Create: size 3 gives -5, of which WithSlot keeps the slot's
  // bits, 11 in four bits. Size 8 gives 0.
  if (bodySize <= GM_STYLIST_BODY_SIZE_MAX)
    word = WithSlot(word, SLOT_BODY, (uint32_t)((int32_t)(bodySize % 16) - 8));
  // The flag is relative to the character's own sex, so the same call gives a different result
  // once that has changed.
  if (flipSex)
    word = WithSlot(word, SLOT_SEX, Slot(word, SLOT_SEX) ? 0 : 1);
  return word;
}

int32_t GmStylistProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Stylist>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Stylist *s = CtlRecordGet<Stylist>(hdr))
        ChildNotify(s, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      // Without a record or a layout record the message goes on to the default handling.
      if (Stylist *s = CtlRecordGet<Stylist>(hdr); s && param) {
        const auto *rec = (const FrameLayoutRec *)param;
        Layout(s, rec->clientWidth, rec->clientHeight);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {(float)WINDOW_WIDTH, (float)WINDOW_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmStylistOptionItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // The class query names GmDollProc as the base, so messages passed to FrameDefProc reach the
      // doll below this procedure.
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      // The doll messages have to wait until the doll's own creation above is done.
      const GmDollColor color = {ITEM_UNSELECTED, 0};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
      const GmDollRotation rotation = {0, 0, 14};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
      return result;
    }
    case ITEM_MSG_SELECTED:
      ItemSelect(hdr->frameId, param != nullptr);
      return 1;
    case FRAME_MSG_DRAW:
      if (param)
        ItemDraw(hdr->frameId, (const FrameDrawRec *)param);
      // The frame is drawn first and the message then goes on to the doll.
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmStylistPickerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Picker *p = CtlRecordCreate<Picker>(hdr)) {
        // Set before PickerCreate, which creates its children under this frame.
        p->m_frameId = hdr->frameId;
        PickerCreate(p);
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Picker>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Picker *p = CtlRecordGet<Picker>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  // The picker's own messages carry a number in the pointer itself; the notify and timer cases
  // read param as a real pointer instead.
  const uint32_t value = (uint32_t)(uintptr_t)param;
  switch (hdr->msgId) {
    case GM_STYLIST_PICKER_MSG_BASE:
      p->state.base = value;
      PickerRefresh(p);
      return 1;
    case GM_STYLIST_PICKER_MSG_SELECT:
      // The old mark is cleared while selected still names it. ItemSelect skips a frame of 0, so a
      // value without a swatch is stored all the same.
      ItemSelect(Item(p, p->state.selected), false);
      p->state.selected = value;
      ItemSelect(Item(p, value), true);
      return 1;
    case GM_STYLIST_PICKER_MSG_LARGEST:
      p->state.largest = (int32_t)value;
      PickerRecreate(p);
      return 1;
    case GM_STYLIST_PICKER_MSG_SLOT:
      p->state.slot = value;
      return 1;
    case GM_STYLIST_PICKER_MSG_REFRESH:
      PickerRefresh(p);
      PickerShowSelected(p);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      // A left press on a choice picks it; the list passes the swatch's
      // notification on through the view.
      const auto *rec = (const FrameNotifyRec *)param;
      const auto *n = rec && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                          ? (const FrameNotifyRec *)rec->a
                          : nullptr;
      // Only codes from 0 to largest are passed on. The selection does not change here: the
      // parent's setter wraps the value and sends SELECT back.
      if (n && n->notifyId == DOLL_NOTIFY_CLICK && !n->a && n->childCode >= 0 &&
          n->childCode <= p->state.largest) {
        FrameNotifyParent(p->m_frameId, GM_STYLIST_PICKER_NOTIFY_PICKED,
                          (void *)(uintptr_t)n->childCode, nullptr);
        return 1;
      }
      break;
    }
    case FRAME_MSG_TIMER: {
      float opacity = 0;
      if (FadeTick(&p->fade, p->m_frameId, (const FrameTimerMsg *)param, &opacity)) {
        // One tick gives the same opacity to the whole row, so the swatches appear together.
        for (int32_t b = 0; b <= p->state.largest; ++b)
          if (uint32_t item = Item(p, (uint32_t)b))
            FrameSendMessage(item, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
        return 1;
      }
      break;
    }
    case GM_STYLIST_PICKER_MSG_GET_STATE:
      if (extra)
        *(GmStylistPickerState *)extra = p->state;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmStylistPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      if (Preview *p = CtlRecordCreate<Preview>(hdr)) {
        p->m_frameId = hdr->frameId;
        // Loaded before the first PreviewRefresh, which composes from these fields; left at 0 they
        // would replace the character's own look.
        const uint32_t word = s_svc.appearance();
        p->face = Slot(word, SLOT_FACE);
        p->hairColor = Slot(word, SLOT_HAIR_COLOR);
        p->hairStyle = Slot(word, SLOT_HAIR_STYLE);
        p->skinColor = Slot(word, SLOT_SKIN_COLOR);
        p->bodySize = (Slot(word, SLOT_BODY) - 8) & 15;
        // Once registered, these two messages dress the doll again while the window is open, so it
        // follows changes of equipment.
        FrameRegisterMessage(hdr->frameId, UI_MSG_EQUIPMENT_CHANGED_A);
        FrameRegisterMessage(hdr->frameId, UI_MSG_EQUIPMENT_CHANGED_B);
        PreviewRefresh(p, true);
        FrameSetMouseFlags(hdr->frameId, 9, 0);
        const GmDollColor color = {0xff808080, 0};
        PreviewDoll(p, DOLL_MSG_SET_BACKGROUND_COLOR, &color);
        const GmDollRotation rotation = {1, 1, 3};
        PreviewDoll(p, DOLL_MSG_SET_ROTATION, &rotation);
        const GmDollCamera camera = {3, 1};
        PreviewDoll(p, DOLL_MSG_SET_CAMERA, &camera);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Preview>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Preview *p = CtlRecordGet<Preview>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  const uint32_t value = (uint32_t)(uintptr_t)param;
  switch (hdr->msgId) {
    case GM_STYLIST_PREVIEW_MSG_FACE: p->face = value; break;
    case GM_STYLIST_PREVIEW_MSG_OTHER_SEX: p->otherSex = value != 0; break;
    case GM_STYLIST_PREVIEW_MSG_HAIR_COLOR: p->hairColor = value; break;
    case GM_STYLIST_PREVIEW_MSG_HAIR_STYLE: p->hairStyle = value; break;
    case GM_STYLIST_PREVIEW_MSG_BODY_SIZE: p->bodySize = value; break;
    case GM_STYLIST_PREVIEW_MSG_SKIN_COLOR: p->skinColor = value; break;
    case GM_STYLIST_PREVIEW_MSG_SHOW_HELM: p->showHelm = value != 0; break;
    case UI_MSG_EQUIPMENT_CHANGED_A:
    case UI_MSG_EQUIPMENT_CHANGED_B:
      PreviewRefresh(p, true);
      // Unlike the preview's own messages, these are passed on after the refresh.
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_TIMER: {
      float opacity = 0;
      if (FadeTick(&p->fade, p->m_frameId, (const FrameTimerMsg *)param, &opacity)) {
        PreviewDoll(p, DOLL_MSG_SET_OPACITY, &opacity);
        return 1;
      }
      return FrameDefProc(hdr, param, extra);
    }
    default:
      return FrameDefProc(hdr, param, extra);
  }
  // A new size does not restart the fade: dragging the slider can send many sizes in a row, and
  // each would make the doll transparent again.
  PreviewRefresh(p, hdr->msgId != GM_STYLIST_PREVIEW_MSG_BODY_SIZE);
  return 1;
}

// The caller's table has to outlive its use, because its address is kept and returned by the next
// call. Its members are copied now, so later changes to that table do not reach s_svc. Null brings
// the defaults back, and the returned pointer is not null even on the first call.
const GmStylistServices *GmStylistSetServices(const GmStylistServices *services) {
  const GmStylistServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  s_svc = DEFAULTS;
// A null member keeps its default, so a caller can replace a few functions and leave the rest. A
// member added to the table needs a line below, or the function given for it is not used.
#define KEEP(m) if (s_given->m) s_svc.m = s_given->m
  KEEP(appearance);
  KEEP(featureRemaining);
  KEEP(isGameMaster);
  KEEP(requestHairstyle);
  KEEP(playSound);
  KEEP(random);
  KEEP(playerInventory);
  KEEP(equippedItem);
  KEEP(typeEquipSlot);
  KEEP(statVisibility);
#undef KEEP
  return previous;
}

const GmStylistServices *GmStylistDefaultServices() {
  return &DEFAULTS;
}
