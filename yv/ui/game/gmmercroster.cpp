// The mercenary roster window, its slot picker and the name confirmation.
#include "yv/ui/game/gmmercroster.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "base/rtl/file.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpsplayer.h"
#include "yv/const/programmer/programmer.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmdoll.h"

namespace {

enum : uint32_t {
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  TEXT_STYLE = 0x300,
  PREVIEW_STYLE = 0x1040,
  ICON_STYLE = 0x1040,
  LIST_STYLE = 0,
  CONFIRM_STYLE = 48,
  CONFIRM_TEXT_STYLE = 768,
  CONFIRM_TEXT_STYLE_INDEX = 8,
  CONFIRM_EDIT_STYLE = 0x2C300,
  CONFIRM_ACCEPT_STYLE = 0x24300,
  CONFIRM_CANCEL_STYLE = 0x22300,
  PICKER_CHILD_LIST = 0,
  SPIN_CHILD_DOWN = 0,
  SPIN_CHILD_UP = 1,
  TEXT_APPLY = 93651,
  TEXT_CANCEL = 24,
  TEXT_RANDOM = 93650,
  TEXT_ACCEPT = 448,
  NO_SLOT = 0xffffffff,
  ITEM_EMPTY_SECOND = 43,
};
constexpr float ICON_SIDE = 84;
constexpr float ICON_GAP = 8;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr float WINDOW_WIDTH = 8 * (84 + 8) - 8, WINDOW_HEIGHT = 440;
constexpr float CONFIRM_MIN_WIDTH = 240;
constexpr float CONFIRM_MEASURE_WIDTH = 300;
constexpr float CONFIRM_BUTTON_WIDTH = 120;

const uint32_t FEATURES[] = {121, 120, 119};
const uint32_t CHATTERS[MERC_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                          93847, 93863, 93879, 93927, 93943, 93895, 93911};

// ---- Services ----------------------------------------------------------------------

uint32_t DefaultPlayerAppearance() {
  CompositeSummary summary = {};
  CompositeGetSummary(nullptr, &summary);
  return summary.appearance;
}

uint32_t DefaultEquippedItem(uint32_t slot) {
  uint32_t inventory = ItemCliGetPlayerInventoryId();
  uint32_t shown = 0;
  uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
  return shown ? item : 0;
}

const GmMercServices DEFAULT_SERVICES = {
    .featureTotal = AccountCliFeatureGetTotal,
    .slotHero = ConstCharGetMercenaryHero,
    .heroData = CharCliHeroGetData,
    .playerName = [] { return CharCliPlayerGetName(MissionCliGetPlayerId()); },
    .mercenarySet = CharCliMercenarySet,
    .mercenaryRelease = CharCliMercenaryRelease,
    .playerAppearance = DefaultPlayerAppearance,
    .equippedItem = DefaultEquippedItem,
    .visibility = CharCliGetStatVisibility,
};
GmMercServices s_svc = DEFAULT_SERVICES;
const GmMercServices *s_given = &DEFAULT_SERVICES;

// The slot's mercenary, null when it holds none.
const CharCliHeroPoolEntry *Mercenary(uint32_t slot) {
  const CharCliHeroPoolEntry *entry = s_svc.heroData(s_svc.slotHero(slot));
  return entry && entry->appearance ? entry : nullptr;
}

// ---- Roster ------------------------------------------------------------------------

struct Roster {
  uint32_t m_frameId;
  uint32_t selected;
  int32_t chatter;
  uint32_t slots;
};

uint32_t Child(const Roster *r, uint32_t code) {
  return FrameGetChild(r->m_frameId, (int32_t)code);
}

void SetCoded(uint32_t text, const char16_t *coded) {
  if (text)
    CtlTextSetCodedText(text, coded);
}

void ShowChatter(const Roster *r) {
  SetCoded(Child(r, MERC_CHILD_COST), TextEncodeId(GmMercChatterText((uint32_t)r->chatter)));
}

void Select(Roster *r, uint32_t slot) {
  if (slot >= r->slots)
    slot = 0;
  r->selected = slot;
  FrameSendMessage(Child(r, MERC_CHILD_PREVIEW), MERC_PICK_MSG_SELECT, (void *)(uintptr_t)slot,
                   nullptr);
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_SELECT, (void *)(uintptr_t)slot,
                   nullptr);
  const CharCliHeroPoolEntry *merc = r->slots ? Mercenary(slot) : nullptr;
  bool offer = false;
  if (merc) {
    SetCoded(Child(r, MERC_CHILD_INFO),
             TextEncodeIdArgs(MERC_TEXT_INFO_NAME, TEXT_PARAM_LITERAL_FIRST, merc->name, 0u));
  } else {
    // The character may be a mercenary in another slot already.
    const char16_t *own = s_svc.playerName();
    bool found = false;
    for (uint32_t i = 0; i < r->slots && !found; ++i)
      if (const CharCliHeroPoolEntry *other = Mercenary(i))
        found = own && !StrCmp(other->name, own);
    SetCoded(Child(r, MERC_CHILD_INFO),
             TextEncodeId(found ? MERC_TEXT_ALREADY : MERC_TEXT_AVAILABLE));
    // Without a slot of its own the account has nothing to sign up.
    offer = !found && r->slots > 0;
  }
  for (uint32_t code : {MERC_CHILD_SPINNER, MERC_CHILD_COST, MERC_CHILD_RANDOM})
    if (uint32_t child = Child(r, code)) {
      FrameShow(child, offer);
      FrameEnable(child, offer);
    }
  FrameEnable(Child(r, MERC_CHILD_APPLY), merc != nullptr);
  FrameInvalidateLayout(r->m_frameId);
}

void Refresh(Roster *r) {
  FrameSendMessage(Child(r, MERC_CHILD_PREVIEW), MERC_PICK_MSG_SELECT,
                   (void *)(uintptr_t)r->selected, nullptr);
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_REFRESH, nullptr, nullptr);
  Select(r, r->selected);
}

uint32_t SelectedHero(const Roster *r) {
  return s_svc.slotHero(r->selected);
}

void OpenConfirm(Roster *r) {
  const CharCliHeroPoolEntry *merc = Mercenary(r->selected);
  if (!merc || Child(r, MERC_CHILD_CONFIRM))
    return;
  uint32_t dialog = FrameCreate(r->m_frameId, CONFIRM_STYLE, MERC_CHILD_CONFIRM,
                                NameConfirmDialogProc, (void *)merc->name, nullptr);
  if (dialog)
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

void Notify(Roster *r, const FrameNotifyRec *rec) {
  bool clicked = rec->notifyId == CTL_BTN_NOTIFY_CLICK;
  switch (rec->childCode) {
    case MERC_CHILD_APPLY:
      if (clicked)
        OpenConfirm(r);
      break;
    case MERC_CHILD_CANCEL:
      if (clicked)
        FrameDestroy(r->m_frameId);
      break;
    case MERC_CHILD_RANDOM:
      if (!clicked)
        break;
      ASSERT_MSG(r->chatter >= 0, "m_chatter >= 0");
      s_svc.mercenarySet(SelectedHero(r), (uint32_t)r->chatter);
      Refresh(r);
      break;
    case MERC_CHILD_SPINNER:
      if (rec->notifyId == MERC_SPIN_NOTIFY_UP)
        r->chatter = r->chatter + 1 >= (int32_t)MERC_CHATTERS ? 0 : r->chatter + 1;
      else if (rec->notifyId == MERC_SPIN_NOTIFY_DOWN)
        r->chatter = r->chatter - 1 < 0 ? (int32_t)MERC_CHATTERS - 1 : r->chatter - 1;
      ShowChatter(r);
      break;
    case MERC_CHILD_PICKER:
      if (rec->notifyId == MERC_PICK_NOTIFY_SELECT)
        Select(r, (uint32_t)(uintptr_t)rec->a);
      break;
    case MERC_CHILD_CONFIRM:
      if (rec->notifyId == NAME_CONFIRM_NOTIFY_CONFIRMED) {
        s_svc.mercenaryRelease(SelectedHero(r));
        Refresh(r);
      }
      break;
    default:
      break;
  }
}

uint32_t MakeButton(uint32_t frame, uint32_t code, uint32_t text, const char16_t *name) {
  uint32_t button = FrameCreate(frame, BUTTON_STYLE, (int32_t)code, UiCtlBtnProc, nullptr, name);
  if (button)
    FrameSendMessage(button, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(text), nullptr);
  return button;
}

// The chatter spinner: a step down and a step up.
int32_t SpinnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // Arrows, not words: nothing to translate.
      for (auto [code, arrow] : {std::pair{SPIN_CHILD_DOWN, u"<"}, std::pair{SPIN_CHILD_UP, u">"}})
        if (uint32_t button = FrameCreate(hdr->frameId, BUTTON_STYLE, (int32_t)code, UiCtlBtnProc,
                                          nullptr, nullptr))
          FrameSendMessage(button, CTL_BTN_MSG_SET_TEXT, (void *)arrow, nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(hdr->frameId,
                          rec->childCode == SPIN_CHILD_UP ? MERC_SPIN_NOTIFY_UP
                                                          : MERC_SPIN_NOTIFY_DOWN,
                          nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
      if (uint32_t down = FrameGetChild(hdr->frameId, SPIN_CHILD_DOWN))
        FrameMarginsPlace(down, FRAME_MARGINS_LEFT | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      if (uint32_t up = FrameGetChild(hdr->frameId, SPIN_CHILD_UP))
        FrameMarginsPlace(up, FRAME_MARGINS_RIGHT | FRAME_MARGINS_FILL_HEIGHT, &m, nullptr);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        break;
      FramePoint a = {0, 0}, b = {0, 0};
      FrameMeasure(&a, FrameGetChild(hdr->frameId, SPIN_CHILD_DOWN), {0, 0});
      FrameMeasure(&b, FrameGetChild(hdr->frameId, SPIN_CHILD_UP), {0, 0});
      *rec->desired = {a.x + b.x + 4, std::max(a.y, b.y)};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

void RosterCreate(Roster *r) {
  uint32_t frame = r->m_frameId;
  FrameSetFormName(frame, u"GmView-MercenaryRoster");
  MakeButton(frame, MERC_CHILD_APPLY, TEXT_APPLY, u"Apply");
  MakeButton(frame, MERC_CHILD_CANCEL, TEXT_CANCEL, u"Cancel");
  FrameCreate(frame, 0, MERC_CHILD_SPINNER, SpinnerProc, nullptr, u"SpinnerChatter");
  MakeButton(frame, MERC_CHILD_RANDOM, TEXT_RANDOM, u"Random");
  FrameCreate(frame, PREVIEW_STYLE, MERC_CHILD_PREVIEW, GmMercPreviewProc, nullptr, u"Preview");
  FrameCreate(frame, TEXT_STYLE, MERC_CHILD_INFO, CtlTextProc, nullptr, u"InfoText");
  FrameCreate(frame, TEXT_STYLE, MERC_CHILD_COST, CtlTextProc, nullptr, u"CostText");
  FrameCreate(frame, 0, MERC_CHILD_PICKER, GmMercPickerProc, nullptr, u"RosterPicker");
  r->slots = GmMercSlotCount();
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_COUNT, (void *)(uintptr_t)r->slots,
                   nullptr);
  Select(r, 0);
  ShowChatter(r);
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_REFRESH, nullptr, nullptr);
}

void RosterLayout(const Roster *r, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  // The buttons along the bottom: Random on the left, Cancel and Apply on
  // the right, each at least 100 wide.
  float buttons = 0, right = m.x1;
  for (uint32_t code : {MERC_CHILD_CANCEL, MERC_CHILD_APPLY, MERC_CHILD_RANDOM}) {
    uint32_t button = Child(r, code);
    if (!button)
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, button, {0, 0});
    size.x = std::max(size.x, BUTTON_MIN_WIDTH);
    if (code == MERC_CHILD_RANDOM) {
      FrameSetRect(button, {m.x0, m.y0}, size);
    } else {
      right -= size.x;
      FrameSetRect(button, {right, m.y0}, size);
      right -= 6;
    }
    buttons = std::max(buttons, size.y);
  }
  FrameMarginsShrink(buttons + 8, FRAME_MARGINS_BOTTOM, &m);
  // The slots across the top, the preview below them on the left and the
  // texts beside it.
  if (uint32_t picker = Child(r, MERC_CHILD_PICKER)) {
    FrameMarginsParams placed = {};
    FrameMarginsPlace(picker, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &placed);
    FrameMarginsShrink(placed.outHeight + 8, FRAME_MARGINS_TOP, &m);
  }
  if (uint32_t preview = Child(r, MERC_CHILD_PREVIEW)) {
    float side = std::max(std::min(m.y1 - m.y0, (m.x1 - m.x0) / 2), 0.0f);
    FrameMarginsParams square = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 side, side, 0, 0, 0, 0};
    FrameMarginsPlace(preview, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_USE_WIDTH, &m,
                      &square);
  }
  FrameMarginsShrink(8, FRAME_MARGINS_LEFT, &m);
  for (uint32_t code : {MERC_CHILD_INFO, MERC_CHILD_SPINNER, MERC_CHILD_COST}) {
    uint32_t child = Child(r, code);
    if (!child || !FrameIsShown(child))
      continue;
    FrameMarginsParams placed = {};
    uint32_t fill = code == MERC_CHILD_SPINNER ? FRAME_MARGINS_LEFT : FRAME_MARGINS_FILL_WIDTH;
    FrameMarginsPlace(child, FRAME_MARGINS_TOP | fill, &m, &placed);
    FrameMarginsShrink(placed.outHeight + 6, FRAME_MARGINS_TOP, &m);
  }
}

// ---- Name confirmation -------------------------------------------------------------

void NameConfirmCreate(const FrameMsgHdr *hdr, const char16_t *name) {
  uint32_t frame = hdr->frameId;
  FrameSetTextStyle(frame, CONFIRM_TEXT_STYLE_INDEX);
  char16_t *copy = (char16_t *)MEM_ALLOC((StrLen(name) + 1) * sizeof(char16_t), 0);
  StrCopy(copy, name, StrLen(name) + 1);
  *hdr->param = copy;
  uint32_t text = FrameCreate(frame, CONFIRM_TEXT_STYLE, NAME_CONFIRM_CHILD_TEXT, CtlTextProc,
                              nullptr, nullptr);
  if (text)
    CtlTextSetCodedText(text, TextEncodeIdArgs(MERC_TEXT_CONFIRM, TEXT_PARAM_LITERAL_FIRST, name,
                                               0u));
  uint32_t edit = FrameCreate(frame, CONFIRM_EDIT_STYLE, NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc,
                              nullptr, nullptr);
  if (edit)
    FrameSetFocus(edit);
  uint32_t accept = FrameCreate(frame, CONFIRM_ACCEPT_STYLE, NAME_CONFIRM_CHILD_ACCEPT,
                                UiCtlBtnProc, nullptr, nullptr);
  if (accept) {
    FrameSendMessage(accept, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_ACCEPT), nullptr);
    FrameEnable(accept, false);
  }
  if (uint32_t cancel = FrameCreate(frame, CONFIRM_CANCEL_STYLE, NAME_CONFIRM_CHILD_CANCEL,
                                    UiCtlBtnProc, nullptr, nullptr))
    FrameSendMessage(cancel, CTL_BTN_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
}

FramePoint Measured(uint32_t frame, int32_t code, float width) {
  FramePoint size = {0, 0};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, {width, 0});
  return size;
}

}  // namespace

uint32_t GmMercChatterText(uint32_t index) {
  ASSERT_MSG(index < MERC_CHATTERS, "index < MERC_CHATTERS");
  return CHATTERS[index % MERC_CHATTERS];
}

uint32_t GmMercSlotCount() {
  uint32_t total = 0;
  for (uint32_t feature : FEATURES)
    total += s_svc.featureTotal(feature);
  return std::min<uint32_t>(total, MERC_SLOTS);
}

const GmMercServices *GmMercSetServices(const GmMercServices *services) {
  const GmMercServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  s_svc = DEFAULT_SERVICES;
#define KEEP(member)    \
  if (s_given->member) \
    s_svc.member = s_given->member;
  KEEP(featureTotal) KEEP(slotHero) KEEP(heroData) KEEP(playerName) KEEP(mercenarySet)
  KEEP(mercenaryRelease) KEEP(playerAppearance) KEEP(equippedItem) KEEP(visibility)
#undef KEEP
  return previous;
}

int32_t GmMercRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Roster *r = CtlRecordCreate<Roster>(hdr)) {
      *r = {hdr->frameId, NO_SLOT, 0, 0};
      RosterCreate(r);
    }
    return FrameDefProc(hdr, param, extra);
  }
  Roster *r = CtlRecordGet<Roster>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Roster>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        Notify(r, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        RosterLayout(r, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // Room for a row of eight slots over the preview.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {WINDOW_WIDTH, WINDOW_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Picker, icons and preview -----------------------------------------------------

namespace {

constexpr float FADE_STEP = 0.01666f;
constexpr float FADE_SECONDS = 1;
constexpr uint32_t FADE_TIMER = 0;
constexpr uint32_t ICON_TEX_OP = 7;

// A fade of a doll's opacity from start to end.
struct Fade {
  float duration, elapsed, start, end;

  void Restart(uint32_t frame) {
    *this = {FADE_SECONDS, 0, 0, 1};
    FrameSetTimer(frame, FADE_TIMER, FADE_STEP);
  }
  // The value after dt more seconds.
  float Step(float dt) {
    elapsed = std::min(elapsed + dt, duration);
    return start + (elapsed / duration) * (end - start);
  }
};

struct Picker {
  uint32_t m_frameId;
  uint32_t highlighted;
  uint32_t key;
  uint32_t iconCount;
  Fade fade;
};

struct Preview {
  uint32_t m_frameId;
  uint32_t slot;
  Fade fade;
};

void SetOpacity(uint32_t doll, float value) {
  FrameSendMessage(doll, DOLL_MSG_SET_OPACITY, &value, nullptr);
}

// The mercenary's items: low half the item, high half the second value,
// beside it the extra word.
void SendMercItems(uint32_t doll, const CharCliHeroPoolEntry *merc, uint32_t emptySecond) {
  for (uint32_t i = 0; i < CHAR_HERO_LOOK_SLOTS; ++i) {
    uint32_t word = merc->equipment[i];
    if (!(word & 0xffff))
      continue;
    uint32_t second = word >> 16;
    GmDollPlayerItem item = {word & 0xffff, second ? second : emptySecond, merc->dyes[i]};
    FrameSendMessage(doll, DOLL_MSG_SET_PLAYER_ITEM, &item, nullptr);
  }
}

uint32_t Icons(const Picker *p) {
  return FrameGetChild(p->m_frameId, PICKER_CHILD_LIST);
}

// Icons of mercenaries fade in; empty slots stay clear.
void FadeIcons(const Picker *p, float value) {
  uint32_t list = Icons(p);
  for (uint32_t i = 0; i < p->iconCount && i < MERC_SLOTS; ++i)
    if (Mercenary(i))
      if (uint32_t icon = CtlFrameListGetItemFrameId(list, i))
        SetOpacity(icon, value);
}

void RefreshIcons(Picker *p) {
  uint32_t list = Icons(p);
  for (uint32_t i = 0; i < p->iconCount && i < MERC_SLOTS; ++i) {
    uint32_t icon = CtlFrameListGetItemFrameId(list, i);
    if (!icon)
      continue;
    const CharCliHeroPoolEntry *merc = Mercenary(i);
    FrameSendMessage(icon, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)(merc ? merc->appearance : 0),
                     nullptr);
    if (merc)
      SendMercItems(icon, merc, 0);
    // An empty slot is only its frame.
    FrameSendMessage(icon, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)(merc ? 0 : -1), nullptr);
    SetOpacity(icon, 0);
    if (merc) {
      GmDollCamera camera = {DOLL_CAMERA_DEFAULT, 1};
      FrameSendMessage(icon, DOLL_MSG_SET_CAMERA, &camera, nullptr);
    }
  }
  p->fade.Restart(p->m_frameId);
}

// The preview shows the slot's mercenary, or the player as a mercenary
// would look.
void FillPreview(const Preview *v) {
  uint32_t doll = v->m_frameId;
  FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
  if (const CharCliHeroPoolEntry *merc = v->slot < MERC_SLOTS ? Mercenary(v->slot) : nullptr) {
    FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)merc->appearance, nullptr);
    for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot) {
      GmDollItem none = {0, slot, 0};
      FrameSendMessage(doll, DOLL_MSG_SET_ITEM, &none, nullptr);
    }
    SendMercItems(doll, merc, ITEM_EMPTY_SECOND);
    return;
  }
  FrameSendMessage(doll, DOLL_MSG_SET_APPEARANCE, (void *)(uintptr_t)s_svc.playerAppearance(),
                   nullptr);
  uint32_t visible = s_svc.visibility();
  for (uint32_t slot = 2; slot < DOLL_EQUIP_SLOTS; ++slot) {
    if ((slot == 7 && !(visible & CHAR_STAT_VIS_BODY_COSTUME)) ||
        (slot == 8 && !(visible & CHAR_STAT_VIS_HAT_COSTUME)))
      continue;
    GmDollItem item = {s_svc.equippedItem(slot), slot, 0};
    FrameSendMessage(doll, DOLL_MSG_SET_ITEM, &item, nullptr);
  }
}

// Icons flow in rows from the top left, as many to a row as fit.
uint32_t IconsPerRow(float width, uint32_t count) {
  uint32_t fit = width > 0 ? (uint32_t)((width + ICON_GAP) / (ICON_SIDE + ICON_GAP)) : count;
  return std::max(1u, std::min(fit, count));
}

void IconsLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
  uint32_t perRow = IconsPerRow(layout->clientWidth, count);
  for (uint32_t i = 0; i < count; ++i) {
    float x = (float)(i % perRow) * (ICON_SIDE + ICON_GAP);
    float y = layout->clientHeight - (float)(i / perRow + 1) * (ICON_SIDE + ICON_GAP) + ICON_GAP;
    FrameSetRect(items[i], {x, y}, {ICON_SIDE, ICON_SIDE});
  }
}

void IconsMeasure(uint32_t count, const uint32_t *, const FrameMeasureRec *measure) {
  if (!measure->desired)
    return;
  uint32_t perRow = IconsPerRow(measure->availWidth, count);
  uint32_t rows = count ? (count + perRow - 1) / perRow : 0;
  *measure->desired = {count ? perRow * (ICON_SIDE + ICON_GAP) - ICON_GAP : 0,
                       rows ? rows * (ICON_SIDE + ICON_GAP) - ICON_GAP : 0};
}

void AddIconArt(uint32_t frame, const FrameRect &rect, bool selected) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(selected ? MERC_ART_ICON_SELECTED : MERC_ART_ICON, path);
  const float grow = selected ? 4 : 0;
  FrameContentAddArtGridThirds(frame, {rect.x0 - grow, rect.y0 - grow, rect.x1 + grow, rect.y1 + grow},
                               path, Coord2u(32, 32), ICON_TEX_OP, 0, 0, nullptr);
}

}  // namespace

int32_t GmMercPickerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Picker *p = CtlRecordCreate<Picker>(hdr)) {
      *p = {hdr->frameId, NO_SLOT, 0, 0, {FADE_SECONDS, FADE_SECONDS, 1, 1}};
      FrameSetFormName(hdr->frameId, u"GmView-StylistOptions");
      uint32_t list = FrameCreate(hdr->frameId, FRAME_STYLE_FILL_PARENT, PICKER_CHILD_LIST,
                                  CtlFrameListProc, nullptr, u"Icons");
      if (list) {
        CtlFrameListSetLayoutFunc(list, IconsLayout);
        CtlFrameListSetMeasureFunc(list, IconsMeasure);
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  Picker *p = CtlRecordGet<Picker>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Picker>(hdr);
      break;
    case MERC_PICK_MSG_KEY:
      if ((uint32_t)(uintptr_t)param != p->key) {
        p->key = (uint32_t)(uintptr_t)param;
        RefreshIcons(p);
      }
      return 1;
    case MERC_PICK_MSG_SELECT: {
      uint32_t index = (uint32_t)(uintptr_t)param;
      uint32_t list = Icons(p);
      if (uint32_t old = CtlFrameListGetItemFrameId(list, p->highlighted))
        FrameSendMessage(old, MERC_ICON_MSG_SELECTED, nullptr, nullptr);
      p->highlighted = index;
      if (uint32_t icon = CtlFrameListGetItemFrameId(list, index))
        FrameSendMessage(icon, MERC_ICON_MSG_SELECTED, (void *)1, nullptr);
      return 1;
    }
    case MERC_PICK_MSG_COUNT: {
      uint32_t count = std::min<uint32_t>((uint32_t)(uintptr_t)param, MERC_SLOTS);
      if (count == p->iconCount)
        return 1;
      uint32_t list = Icons(p);
      CtlFrameListClear(list);
      p->iconCount = count;
      p->highlighted = NO_SLOT;
      for (uint32_t i = 0; i < count; ++i)
        CtlFrameListAddItem(list, ICON_STYLE, i, GmMercIconProc, (void *)(uintptr_t)i);
      return 1;
    }
    case MERC_PICK_MSG_REFRESH:
      RefreshIcons(p);
      return 1;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == FADE_TIMER) {
        float value = p->fade.Step(timer->elapsed);
        FadeIcons(p, value);
        if (p->fade.elapsed < p->fade.duration)
          FrameSetTimer(hdr->frameId, FADE_TIMER, FADE_STEP);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      auto *inner = rec && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                        ? (const FrameNotifyRec *)rec->a
                        : nullptr;
      if (inner && inner->notifyId == MERC_ICON_NOTIFY_PRESS) {
        uint32_t index = (uint32_t)inner->childCode;
        ASSERT_MSG(index <= p->iconCount, "index <= m_iconCount");
        if (index < p->iconCount)
          FrameNotifyParent(hdr->frameId, MERC_PICK_NOTIFY_SELECT, (void *)(uintptr_t)index,
                            nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired) {
        *rec->desired = {0, 0};
        if (uint32_t list = Icons(p))
          FrameMeasure(rec->desired, list, {rec->availWidth, rec->availHeight});
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMercIconProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      const GmDollRotation still = {0, 0, 0};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_ROTATION, (void *)&still, nullptr);
      FrameSetUserData(hdr->frameId, 0);  // not selected
      return result;
    }
    case FRAME_MSG_DRAW: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      auto *draw = (const FrameDrawRec *)param;
      if (draw && (draw->dirtyLayers & 1))
        AddIconArt(hdr->frameId, draw->frameRect, FrameGetUserData(hdr->frameId) != 0);
      return result;
    }
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0) {
        FrameNotifyParent(hdr->frameId, MERC_ICON_NOTIFY_PRESS, nullptr, nullptr);
        return 1;
      }
      break;
    case MERC_ICON_MSG_SELECTED:
      if ((FrameGetUserData(hdr->frameId) != 0) != (param != nullptr)) {
        FrameSetUserData(hdr->frameId, param ? 1 : 0);
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {ICON_SIDE, ICON_SIDE};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMercPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, GmDollProc);
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);  // the doll first
      if (Preview *v = CtlRecordCreate<Preview>(hdr)) {
        *v = {hdr->frameId, 0, {}};
        FillPreview(v);
        SetOpacity(hdr->frameId, 0);
        v->fade.Restart(hdr->frameId);
      }
      FrameSetMouseFlags(hdr->frameId, 9, 0);
      const GmDollColor color = {0xff808080, 1};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
      const GmDollRotation rotation = {1, 1, DOLL_CAMERA_DEFAULT};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
      const GmDollCamera camera = {DOLL_CAMERA_DEFAULT, 1};
      FrameSendMessage(hdr->frameId, DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr);
      FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_EQUIPPED);
      FrameRegisterMessage(hdr->frameId, UI_MSG_ITEM_UNEQUIPPED);
      return result;
    }
    default:
      break;
  }
  Preview *v = hdr->param ? (Preview *)*hdr->param : nullptr;
  if (!v)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      CtlRecordDestroy<Preview>(hdr);
      return result;
    }
    case MERC_PICK_MSG_SELECT:
      ASSERT_MSG((uint32_t)(uintptr_t)param < MERC_SLOTS, "slot < 8");
      v->slot = (uint32_t)(uintptr_t)param;
      [[fallthrough]];
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED:
      FillPreview(v);
      SetOpacity(hdr->frameId, 0);
      v->fade.Restart(hdr->frameId);
      return 1;
    case FRAME_MSG_TIMER:
      if (auto *timer = (const FrameTimerMsg *)param; timer && timer->timerId == FADE_TIMER) {
        SetOpacity(hdr->frameId, v->fade.Step(timer->elapsed));
        if (v->fade.elapsed < v->fade.duration)
          FrameSetTimer(hdr->frameId, FADE_TIMER, FADE_STEP);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Name confirmation -------------------------------------------------------------

void NameConfirmDialogNotify(uint32_t dialog, const char16_t *name, const FrameNotifyRec *rec) {
  if (!rec)
    return;
  if (rec->childCode == NAME_CONFIRM_CHILD_EDIT) {
    if (rec->notifyId != CTL_EDIT_NOTIFY_CHANGED)
      return;
    // Only the exact name, in its normal form, lets the player go on.
    char16_t typed[MERC_NAME_CHARS + 1] = {};
    CtlEditGetText(rec->childId, MERC_NAME_CHARS + 1, typed);
    GmNameNormalize(typed);
    FrameEnable(FrameGetChild(dialog, NAME_CONFIRM_CHILD_ACCEPT), name && !StrCmp(typed, name));
    return;
  }
  if (rec->notifyId != CTL_BTN_NOTIFY_CLICK ||
      (rec->childCode != NAME_CONFIRM_CHILD_ACCEPT && rec->childCode != NAME_CONFIRM_CHILD_CANCEL))
    return;
  // The parent may close the dialog itself when told.
  uint32_t notify = rec->childCode == NAME_CONFIRM_CHILD_ACCEPT ? NAME_CONFIRM_NOTIFY_CONFIRMED
                                                                 : NAME_CONFIRM_NOTIFY_CANCELLED;
  FrameNotifyParent(dialog, notify, notify == NAME_CONFIRM_NOTIFY_CONFIRMED ? (void *)name : nullptr,
                    nullptr);
  if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
    FrameDestroy(dialog);
}

void NameConfirmDialogMeasure(uint32_t dialog, FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  FramePoint text = Measured(dialog, NAME_CONFIRM_CHILD_TEXT, CONFIRM_MEASURE_WIDTH);
  FramePoint edit = Measured(dialog, NAME_CONFIRM_CHILD_EDIT, CONFIRM_MEASURE_WIDTH);
  FramePoint accept = Measured(dialog, NAME_CONFIRM_CHILD_ACCEPT, CONFIRM_BUTTON_WIDTH);
  FramePoint cancel = Measured(dialog, NAME_CONFIRM_CHILD_CANCEL, CONFIRM_BUTTON_WIDTH);
  float font = FrameGetFontHeight(dialog);
  measure->desired->x = std::max({text.x, edit.x, CONFIRM_MIN_WIDTH});
  measure->desired->y = text.y + font + edit.y + font + std::max(accept.y, cancel.y);
}

int32_t NameConfirmDialogProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      auto *name = (const char16_t *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(name, "msg.createParam");
      if (name && hdr->param)
        NameConfirmCreate(hdr, name);
      break;
    }
    case FRAME_MSG_DESTROY:
      if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (hdr->param && *hdr->param) {
        NameConfirmDialogNotify(hdr->frameId, (const char16_t *)*hdr->param,
                                (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      NameConfirmDialogMeasure(hdr->frameId, (FrameMeasureRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        break;
      uint32_t frame = hdr->frameId;
      float font = FrameGetFontHeight(frame);
      FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
      FrameMarginsParams used = {};
      if (uint32_t text = FrameGetChild(frame, NAME_CONFIRM_CHILD_TEXT))
        FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, &used);
      FrameMarginsShrink(used.outHeight + font, FRAME_MARGINS_TOP, &m);
      if (uint32_t edit = FrameGetChild(frame, NAME_CONFIRM_CHILD_EDIT))
        FrameMarginsPlace(edit, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH, &m, nullptr);
      for (int32_t code : {NAME_CONFIRM_CHILD_ACCEPT, NAME_CONFIRM_CHILD_CANCEL})
        if (uint32_t button = FrameGetChild(frame, code)) {
          FrameMarginsParams width = {FrameMarginsParams::INPUT_WIDTH_FIXED, CONFIRM_BUTTON_WIDTH,
                                      0, 0, 0, 0, 0};
          FrameMarginsPlace(button,
                            FRAME_MARGINS_BOTTOM | (code == NAME_CONFIRM_CHILD_ACCEPT
                                                        ? FRAME_MARGINS_LEFT
                                                        : FRAME_MARGINS_RIGHT),
                            &m, &width);
        }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
