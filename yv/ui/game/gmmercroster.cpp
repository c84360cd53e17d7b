// The mercenary roster window and its chatter spinner.
#include "yv/ui/game/gmmercroster.h"

#include <algorithm>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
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
#include "yv/ui/game/gmmercroster_internal.h"

namespace {

enum : uint32_t {
  BUTTON_STYLE = UI_BTN_STYLE_SKINNED,
  TEXT_STYLE = 0x300,
  PREVIEW_STYLE = 0x1040,
  CONFIRM_STYLE = 48,
  SPIN_CHILD_DOWN = 0,
  SPIN_CHILD_UP = 1,
  TEXT_APPLY = 93651,
  TEXT_CANCEL = 24,
  TEXT_RANDOM = 93650,
  NO_SLOT = MERC_NO_SLOT,
};
constexpr float BUTTON_MIN_WIDTH = 100;
// Room for a row of eight slots over the preview.
constexpr float WINDOW_WIDTH = 8 * (84 + 8) - 8, WINDOW_HEIGHT = 440;

// Account features whose totals add up to the number of slots; see GmMercSlotCount.
const uint32_t FEATURES[] = {121, 120, 119};
// The index into this table is also the number handed to mercenarySet. The entries are not in
// numeric order, and sorting them would show a text that does not belong to the number sent.
const uint32_t CHATTERS[MERC_CHATTERS] = {93735, 93751, 93767, 93783, 93799, 93815, 93831,
                                          93847, 93863, 93879, 93927, 93943, 93895, 93911};

// ---- Services ----------------------------------------------------------------------

uint32_t DefaultPlayerAppearance() {
  // Zeroed first, so the result is 0 if the call fills nothing in.
  CompositeSummary summary = {};
  CompositeGetSummary(nullptr, &summary);
  return summary.appearance;
}

uint32_t DefaultEquippedItem(uint32_t slot) {
  uint32_t inventory = ItemCliGetPlayerInventoryId();
  uint32_t shown = 0;
  uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
  // An item counts only if the lookup marks it as shown. A missing inventory leaves shown at 0 and
  // gives 0 as well.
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
// The table in use. It starts from the defaults and GmMercSetServices replaces only members that
// were given, so the calls through it need no null checks.
GmMercServices s_svc = DEFAULT_SERVICES;
// The table last handed in, kept only to be returned as the previous one.
const GmMercServices *s_given = &DEFAULT_SERVICES;

// ---- Roster ------------------------------------------------------------------------

struct Roster {
  uint32_t m_frameId;
  // NO_SLOT until RosterCreate makes its first selection; afterwards Select keeps it below slots,
  // or at 0 when there are none.
  uint32_t selected;
  // An index into CHATTERS. It is signed so that the spinner can test for a step below 0.
  int32_t chatter;
  // Read once when the window is created and not updated while it is open.
  uint32_t slots;
};

uint32_t Child(const Roster *r, uint32_t code) {
  return FrameGetChild(r->m_frameId, (int32_t)code);
}

void SetCoded(uint32_t text, const char16_t *coded) {
  // An id of 0 means that the child does not exist.
  if (text)
    CtlTextSetCodedText(text, coded);
}

void ShowChatter(const Roster *r) {
  // The child named for the cost carries the chatter line.
  SetCoded(Child(r, MERC_CHILD_COST), TextEncodeId(GmMercChatterText((uint32_t)r->chatter)));
}

// Brings the whole window in line with one slot: preview, highlight, text, the sign-up controls
// and the Apply button. It reads the roster anew each time, so calling it for the current slot
// also picks up changed data.
void Select(Roster *r, uint32_t slot) {
  // A slot outside the account's range falls back to the first. With no slots the result is 0 too,
  // and the test of r->slots below then keeps slot 0 from being looked up.
  if (slot >= r->slots)
    slot = 0;
  r->selected = slot;
  // The preview and the picker each keep their own copy of the selection and must both be told.
  FrameSendMessage(Child(r, MERC_CHILD_PREVIEW), MERC_PICK_MSG_SELECT, (void *)(uintptr_t)slot,
                   nullptr);
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_SELECT, (void *)(uintptr_t)slot,
                   nullptr);
  const CharCliHeroPoolEntry *merc = r->slots ? GmMercGetMercenary(slot) : nullptr;
  bool offer = false;
  if (merc) {
    SetCoded(Child(r, MERC_CHILD_INFO),
             TextEncodeIdArgs(MERC_TEXT_INFO_NAME, TEXT_PARAM_LITERAL_FIRST, merc->name, 0u));
  } else {
    // The character may be a mercenary in another slot already.
    const char16_t *own = s_svc.playerName();
    bool found = false;
    for (uint32_t i = 0; i < r->slots && !found; ++i)
      if (const CharCliHeroPoolEntry *other = GmMercGetMercenary(i))
        found = own && !StrCmp(other->name, own);
    // The search covers the account's slots and stops at the first equal name. Without a player
    // name nothing matches, and the text says the slot is available.
    SetCoded(Child(r, MERC_CHILD_INFO),
             TextEncodeId(found ? MERC_TEXT_ALREADY : MERC_TEXT_AVAILABLE));
    // Without a slot of its own the account has nothing to sign up.
    offer = !found && r->slots > 0;
  }
  // The sign-up controls are both hidden and disabled when there is no offer, and come back
  // together when there is one.
  for (uint32_t code : {MERC_CHILD_SPINNER, MERC_CHILD_COST, MERC_CHILD_RANDOM})
    if (uint32_t child = Child(r, code)) {
      FrameShow(child, offer);
      FrameEnable(child, offer);
    }
  // Apply opens the release dialog, which needs a mercenary in the slot.
  FrameEnable(Child(r, MERC_CHILD_APPLY), merc != nullptr);
  // RosterLayout gives hidden children no room, so showing or hiding them means placing the others
  // again.
  FrameInvalidateLayout(r->m_frameId);
}

// Called after a mercenary was set or released. The picker refills its icons, and selecting the
// same slot again updates the texts and buttons.
void Refresh(Roster *r) {
  FrameSendMessage(Child(r, MERC_CHILD_PREVIEW), MERC_PICK_MSG_SELECT,
                   (void *)(uintptr_t)r->selected, nullptr);
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_REFRESH, nullptr, nullptr);
  Select(r, r->selected);
}

// The services address a mercenary by hero, not by slot, so the selection is translated here.
uint32_t SelectedHero(const Roster *r) {
  return s_svc.slotHero(r->selected);
}

void OpenConfirm(Roster *r) {
  const CharCliHeroPoolEntry *merc = GmMercGetMercenary(r->selected);
  // Does nothing for an empty slot, or while a confirmation is already open.
  if (!merc || Child(r, MERC_CHILD_CONFIRM))
    return;
  // The dialog gets the mercenary's name as its creation parameter; its answer comes back through
  // Notify under MERC_CHILD_CONFIRM.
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
      // Destroying the window frees the record behind r, so nothing may use r after this call.
      if (clicked)
        FrameDestroy(r->m_frameId);
      break;
    case MERC_CHILD_RANDOM:
      if (!clicked)
        break;
      ASSERT_MSG(r->chatter >= 0, "m_chatter >= 0");
      // Signs the player up in the selected slot with the chatter now on show. The refresh must
      // follow, since it reads the data this call is meant to change.
      s_svc.mercenarySet(SelectedHero(r), (uint32_t)r->chatter);
      Refresh(r);
      break;
    case MERC_CHILD_SPINNER:
      // The index wraps at both ends: up from the last chatter goes to 0, and down from 0 goes to
      // the last.
      if (rec->notifyId == MERC_SPIN_NOTIFY_UP)
        r->chatter = r->chatter + 1 >= (int32_t)MERC_CHATTERS ? 0 : r->chatter + 1;
      else if (rec->notifyId == MERC_SPIN_NOTIFY_DOWN)
        r->chatter = r->chatter - 1 < 0 ? (int32_t)MERC_CHATTERS - 1 : r->chatter - 1;
      ShowChatter(r);
      break;
    case MERC_CHILD_PICKER:
      // The picker passes the slot in a. Select then sends it back, and only that moves the
      // highlight.
      if (rec->notifyId == MERC_PICK_NOTIFY_SELECT)
        Select(r, (uint32_t)(uintptr_t)rec->a);
      break;
    case MERC_CHILD_CONFIRM:
      if (rec->notifyId == NAME_CONFIRM_NOTIFY_CONFIRMED) {
        // The release runs only on the dialog's confirmation; its other notifications are ignored.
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
    // The spinner holds no number. It turns clicks into up and down notifications, and the roster
    // keeps the index and its limits.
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
      // Both start at zero, so a missing button adds nothing. Two buttons of 20 by 16 give 44 by
      // 16, with 4 units between them.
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

// The children come first because the messages at the end are addressed to them. The order of
// those messages matters too: the count creates the icons, the selection marks one of them, and
// the refresh fills them.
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
  // Has to precede Select, because a changed count rebuilds the icons and drops the highlight.
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_COUNT, (void *)(uintptr_t)r->slots,
                   nullptr);
  Select(r, 0);
  ShowChatter(r);
  // Fills the icons made by the count message and starts their fade; the highlight set by Select
  // is kept.
  FrameSendMessage(Child(r, MERC_CHILD_PICKER), MERC_PICK_MSG_REFRESH, nullptr, nullptr);
}

// m is the area still free. Each part is placed at one of its edges and then cut off, so the order
// of the blocks decides who gets which space.
void RosterLayout(const Roster *r, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  // The buttons along the bottom: Random on the left, Cancel and Apply on
  // the right, each at least 100 wide.
  float buttons = 0, right = m.x1;
  // Cancel comes before Apply because the right-hand buttons are placed from the edge inwards. In
  // a window 728 wide with buttons of 100, Cancel starts at 628 and Apply at 728 - 100 - 6 - 100 =
  // 522.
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
  // The row is as high as its tallest button, plus a gap of 8.
  FrameMarginsShrink(buttons + 8, FRAME_MARGINS_BOTTOM, &m);
  // The slots across the top, the preview below them on the left and the
  // texts beside it.
  if (uint32_t picker = Child(r, MERC_CHILD_PICKER)) {
    FrameMarginsParams placed = {};
    FrameMarginsPlace(picker, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &placed);
    FrameMarginsShrink(placed.outHeight + 8, FRAME_MARGINS_TOP, &m);
  }
  if (uint32_t preview = Child(r, MERC_CHILD_PREVIEW)) {
    // The largest square that fits the remaining height and at most half the width. With 728 by
    // 310 left, the side is min(310, 364) = 310. In a window too small for the rows above, the
    // height can turn negative and is raised to 0.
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
    // Hidden controls take no space, so the texts close up when Select withdraws the offer.
    if (!child || !FrameIsShown(child))
      continue;
    FrameMarginsParams placed = {};
    // The texts use the full remaining width, while the spinner is only held to the left.
    uint32_t fill = code == MERC_CHILD_SPINNER ? FRAME_MARGINS_LEFT : FRAME_MARGINS_FILL_WIDTH;
    FrameMarginsPlace(child, FRAME_MARGINS_TOP | fill, &m, &placed);
    FrameMarginsShrink(placed.outHeight + 6, FRAME_MARGINS_TOP, &m);
  }
}


}  // namespace

// Gives the picker and the preview the same services as the roster window.
const GmMercServices &GmMercSvc() {
  return s_svc;
}

// Goes from slot to hero to data. An entry whose appearance is 0 counts as an empty slot, so
// callers need only test for null.
const CharCliHeroPoolEntry *GmMercGetMercenary(uint32_t slot) {
  const CharCliHeroPoolEntry *entry = s_svc.heroData(s_svc.slotHero(slot));
  return entry && entry->appearance ? entry : nullptr;
}

uint32_t GmMercChatterText(uint32_t index) {
  ASSERT_MSG(index < MERC_CHATTERS, "index < MERC_CHATTERS");
  // The remainder keeps the access inside the table even where the assertion does not stop the
  // program.
  return CHATTERS[index % MERC_CHATTERS];
}

uint32_t GmMercSlotCount() {
  uint32_t total = 0;
  for (uint32_t feature : FEATURES)
    total += s_svc.featureTotal(feature);
  // Limits the sum to the roster's size: with eight slots, totals of 4, 4 and 2 give 8 and not 10.
  return std::min<uint32_t>(total, MERC_SLOTS);
}

// Installs a table that may be partial and returns the one before it, so a test can restore that
// afterwards. Null brings back the defaults.
const GmMercServices *GmMercSetServices(const GmMercServices *services) {
  const GmMercServices *previous = s_given;
  s_given = services ? services : &DEFAULT_SERVICES;
  // Starts again from the defaults, so a member left null does not inherit the function of the
  // table installed before.
  s_svc = DEFAULT_SERVICES;
// The function pointers are copied here, so later changes to the given table have no effect until
// it is installed again.
#define KEEP(member)    \
  if (s_given->member) \
    s_svc.member = s_given->member;
  KEEP(featureTotal) KEEP(slotHero) KEEP(heroData) KEEP(playerName) KEEP(mercenarySet)
  KEEP(mercenaryRelease) KEEP(playerAppearance) KEEP(equippedItem) KEEP(visibility)
#undef KEEP
  return previous;
}

const GmMercServices *GmMercDefaultServices() {
  return &DEFAULT_SERVICES;
}

int32_t GmMercRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    // The record is filled before RosterCreate, which needs the frame id to create the children.
    // If there is no record, the window stays empty and uses default handling.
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
      // During destruction notifications are not acted on, since Notify would send messages to
      // children that are being taken down.
      if (auto *rec = (const FrameNotifyRec *)param; rec && !FrameIsDestroying(hdr->frameId)) {
        Notify(r, rec);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        RosterLayout(r, (const FrameLayoutRec *)param);
      return 1;
    // The size is fixed. The width of 8 * (84 + 8) - 8 = 728 is just what IconsPerRow needs for
    // eight icons, so a change to the icon side or gap in the picker needs the same change here.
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

