// The gold edit: a platinum field and a gold field, each with a spinner
// and a coin, holding one value kept within [minimum, maximum]. Its
// maximum may follow the gold counters (deposit, withdraw, spend).
#include <algorithm>
#include <cstdio>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimglist.h"
#include "engine/frame/frform.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmgold_internal.h"

namespace {

enum : uint32_t {
  EDIT_STYLE = (uint32_t)CTL_EDIT_STYLE_NUMERIC | (uint32_t)CTL_STYLE_TABSTOP,
  GOLD_CHARS = 4,
  PLATINUM_CHARS = 5,
  // Initial value of the shown fields, marking a field whose number has not been written yet.
  NOT_SHOWN = 0xFFFFFFFF,
  // An edit needs at least one of these style bits before Follow will register it for the gold
  // messages.
  FOLLOW_STYLES = GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW | GM_GOLD_EDIT_STYLE_SPEND,
  TEXT_TIP_GOLD = 765,
  TEXT_TIP_PLATINUM = 766,
  SPIN_CHILD_DOWN = 0,
  SPIN_CHILD_UP = 1,
};
constexpr float GOLD_WIDTH = 36;
constexpr float PLATINUM_WIDTH = 48;
constexpr float SPIN_WIDTH = 14;
constexpr float ICON_SIDE = 16;
constexpr float GAP = 4;
constexpr float HEIGHT = 20;

// State of one edit frame. value is the single source of truth: the two fields and both spinners
// are views of it, and every change ends in Clamp or a range check against minimum and maximum.
struct GoldEdit {
  uint32_t m_frameId;
  uint32_t style;
  uint32_t value, maximum, minimum;
  // The last number written to or typed in each field. ShowValue compares against these so that it
  // leaves an unchanged field's text alone.
  uint32_t shownGold, shownPlatinum;
  bool following;
};

// Gold controls may stand before the player's inventory arrives; item
// ids come from the server.
const GmGoldServices DEFAULT_SERVICES = {
    .gold = [] { return ItemCliHasInventory() ? ItemCliGetGold() : 0u; },
    .storageGold = [] { return ItemCliHasInventory() ? ItemCliGetStorageGold() : 0u; },
    .quantity = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0u; },
    .formatGold = ItemCliFormatGold,
};
GmGoldServices s_services = DEFAULT_SERVICES;

// Loaded on the first GmGoldCoins call and shared by all the edits until GmGoldCoinsRelease closes
// it.
HFrameImageList s_coins;

// Takes 64 bits so that a sum or message parameter above UINT32_MAX is cut to the maximum instead
// of wrapping. The minimum is applied last and therefore wins over a lower maximum: with maximum
// 50 and minimum 100 the result is 100.
uint32_t Clamp(const GoldEdit *e, uint64_t v) {
  if (v > e->maximum)
    v = e->maximum;
  if (v < e->minimum)
    v = e->minimum;
  return (uint32_t)v;
}

// The maximum the style's rule gives; the current one without a rule.
uint32_t RuleMaximum(const GoldEdit *e) {
  // The rules are tested in order, so with several bits set deposit beats withdraw, and withdraw
  // beats spend.
  if (e->style & GM_GOLD_EDIT_STYLE_DEPOSIT)
    return GmGoldGetMaxDeposit();
  if (e->style & GM_GOLD_EDIT_STYLE_WITHDRAW)
    return GmGoldGetMaxWithdraw();
  if (e->style & GM_GOLD_EDIT_STYLE_SPEND)
    return GmGoldSvc().gold();
  return e->maximum;
}

// Splits the value into whole platinum and the gold left over, and writes only the parts that
// differ from what is shown. Pass force when a field's text may no longer match its shown number,
// as after rejected typing.
void ShowValue(GoldEdit *e, bool force) {
  // Room enough: the largest uint32_t has 10 digits, plus the terminator.
  char16_t text[16];
  uint32_t platinum = e->value / GM_GOLD_PER_PLATINUM, gold = e->value % GM_GOLD_PER_PLATINUM;
  if (uint32_t edit = FrameGetChild(e->m_frameId, GM_GOLD_EDIT_CHILD_PLATINUM);
      edit && (force || platinum != e->shownPlatinum)) {
    GmGoldFormat(platinum, text);
    CtlEditSetText(edit, text);
    e->shownPlatinum = platinum;
  }
  if (uint32_t edit = FrameGetChild(e->m_frameId, GM_GOLD_EDIT_CHILD_GOLD);
      edit && (force || gold != e->shownGold)) {
    GmGoldFormat(gold, text);
    CtlEditSetText(edit, text);
    e->shownGold = gold;
  }
}

void NotifyValue(GoldEdit *e) {
  uint32_t value = e->value;
  FrameNotifyParent(e->m_frameId, GM_GOLD_EDIT_NOTIFY_VALUE, &value, nullptr);
}

// Clamps and redraws but tells the parent nothing. Callers that act for the player or the counters
// compare the value before and after and call NotifyValue themselves.
void SetValue(GoldEdit *e, uint64_t v) {
  e->value = Clamp(e, v);
  ShowValue(e, false);
}

// Lowering the maximum pulls the value down with it, but raising it later does not bring the old
// value back: 80 under a new maximum of 50 becomes 50, and stays 50 when the maximum returns to
// 100.
void SetMaximum(GoldEdit *e, uint32_t maximum) {
  e->maximum = maximum;
  SetValue(e, e->value);
}

// A gold counter changed: the maximum follows the style's rule.
void OnCounters(GoldEdit *e) {
  uint32_t maximum = RuleMaximum(e);
  // Both gold messages lead here, and many changes leave the limit as it was; the parent then
  // hears nothing.
  if (maximum == e->maximum)
    return;
  uint32_t before = e->value;
  SetMaximum(e, maximum);
  if (!FrameIsValid(e->m_frameId))
    return;
  // The parent learns of the clamped value before the new maximum, and last of all that the
  // maximum has fallen below the minimum.
  if (e->value != before)
    NotifyValue(e);
  FrameNotifyParent(e->m_frameId, GM_GOLD_EDIT_NOTIFY_MAX, &maximum, nullptr);
  if (FrameIsValid(e->m_frameId) && maximum < e->minimum)
    FrameNotifyParent(e->m_frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MIN, nullptr, nullptr);
}

// Asking for the state already in force does nothing, so each registration is matched by at most
// one unregistration.
void Follow(GoldEdit *e, bool on) {
  if (!(e->style & FOLLOW_STYLES) || on == e->following)
    return;
  e->following = on;
  // Both counters are needed: the deposit and withdraw limits each depend on carried and stored
  // gold together.
  for (uint32_t msg : {UI_MSG_GOLD_CARRIED, UI_MSG_GOLD_STORAGE}) {
    if (on)
      FrameRegisterMessage(e->m_frameId, msg);
    else
      FrameUnregisterMessage(e->m_frameId, msg);
  }
}

// The number typed into a field: base 10, digits only; more than fits
// counts as too much.
uint64_t ParseField(uint32_t edit) {
  // Zeroed so that the scan below finds an end even if no text is copied in.
  char16_t text[16] = {};
  CtlEditGetText(edit, 16, text);
  uint64_t n = 0;
  // Stops at the first other character, so an empty field reads as 0 and "12a" as 12. The cap of
  // 2^40 lies above any 32-bit maximum, so an overlong number is still refused by the range check
  // in OnTyped.
  for (const char16_t *c = text; *c >= u'0' && *c <= u'9'; ++c)
    n = std::min<uint64_t>(n * 10 + (uint64_t)(*c - u'0'), UINT64_C(1) << 40);
  return n;
}

void OnTyped(GoldEdit *e, int32_t code, uint32_t edit) {
  uint64_t n = ParseField(edit);
  // Replaces only the part that was typed and keeps the other part of the current value.
  uint64_t candidate = code == GM_GOLD_EDIT_CHILD_PLATINUM
                           ? n * GM_GOLD_PER_PLATINUM + e->value % GM_GOLD_PER_PLATINUM
                           : n + (uint64_t)(e->value / GM_GOLD_PER_PLATINUM) * GM_GOLD_PER_PLATINUM;
  // Typing outside the range is refused, not clamped. With maximum 50 and a value of 20, typing 70
  // in the gold field puts 20 back.
  if (candidate < e->minimum || candidate > e->maximum) {
    // Must be forced: the shown numbers still equal the old value, so an unforced call would leave
    // the refused text standing.
    ShowValue(e, true);
    return;
  }
  uint32_t before = e->value;
  e->value = (uint32_t)candidate;
  // The typed field keeps what the player wrote.
  if (code == GM_GOLD_EDIT_CHILD_PLATINUM)
    e->shownPlatinum = e->value / GM_GOLD_PER_PLATINUM;
  else
    e->shownGold = e->value % GM_GOLD_PER_PLATINUM;
  // The typed part is already marked as shown, so this can rewrite only the other field, and only
  // if its number changed.
  ShowValue(e, false);
  // Typing "007" over 7 alters the text but not the value, so the parent is not notified.
  if (e->value != before)
    NotifyValue(e);
}

// Moves the whole value by step, so gold carries into platinum: one gold up from
// GM_GOLD_PER_PLATINUM - 1 shows 1 platinum and 0 gold.
void OnSpin(GoldEdit *e, uint32_t step, bool up) {
  uint64_t v;
  if (up) {
    // Added in 64 bits, since the 32-bit sum could wrap round to a small number.
    uint64_t sum = (uint64_t)e->value + step;
    v = sum > UINT32_MAX ? e->maximum : sum;
  } else {
    // A step larger than the value is ignored, which also keeps the subtraction from wrapping. A
    // smaller step that crosses the minimum lands on it: from GM_GOLD_PER_PLATINUM + 5 with
    // minimum 10, a platinum step down gives 10, not 5.
    if (e->value < step)
      return;
    v = e->value - step;
  }
  uint32_t before = e->value;
  SetValue(e, v);
  if (e->value != before)
    NotifyValue(e);
}

// Clears the focus only when one of this edit's own fields holds it, so disabling the edit does
// not take the keyboard from another control.
void DropFocus(GoldEdit *e) {
  uint32_t focus = FrameGetFocus();
  for (int32_t code : {GM_GOLD_EDIT_CHILD_GOLD, GM_GOLD_EDIT_CHILD_PLATINUM})
    if (uint32_t edit = FrameGetChild(e->m_frameId, code); edit && edit == focus)
      FrameSetFocus(0);
}

void OnNotify(GoldEdit *e, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case GM_GOLD_EDIT_CHILD_GOLD:
    case GM_GOLD_EDIT_CHILD_PLATINUM:
      if (rec->notifyId == CTL_EDIT_NOTIFY_CHANGED)
        OnTyped(e, rec->childCode, rec->childId);
      else if (rec->notifyId == CTL_EDIT_NOTIFY_ENTER || rec->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
        DropFocus(e);
      break;
    case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
    case GM_GOLD_EDIT_CHILD_SPIN_PLATINUM:
      if (rec->notifyId == GM_GOLD_SPIN_NOTIFY_DOWN || rec->notifyId == GM_GOLD_SPIN_NOTIFY_UP)
        OnSpin(e, rec->childCode == GM_GOLD_EDIT_CHILD_SPIN_GOLD ? 1u : (uint32_t)GM_GOLD_PER_PLATINUM,
               rec->notifyId == GM_GOLD_SPIN_NOTIFY_UP);
      break;
  }
}

// Returns 0 if the frame could not be made. Create ignores that, because later code looks the
// field up by its child code and skips it when absent.
uint32_t MakeEdit(uint32_t frame, int32_t code, const char16_t *name, uint32_t chars) {
  uint32_t edit = FrameCreate(frame, EDIT_STYLE, code, UiCtlEditProc, nullptr, name);
  if (edit)
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
  return edit;
}

// image picks both the picture and the tooltip: 0 is platinum, 1 is gold. Without a coin list the
// icon is still created, with its tooltip but no picture.
void MakeIcon(uint32_t frame, int32_t code, const char16_t *name, uint32_t image) {
  const CtlImageListImage coin = {GmGoldCoins(), (int32_t)image};
  uint32_t icon = FrameCreate(frame, 0, code, CtlImageListProc, coin.imageList ? (void *)&coin : nullptr,
                              name);
  if (icon) {
    // For the tooltip: the image control leaves the mouse to its parent.
    FrameSetMouseFlags(icon, MOUSE_FLAG_MOVE, 0);
    GmGoldSetCoinTip(icon, image);
  }
}

void Create(GoldEdit *e, uint32_t frame) {
  e->m_frameId = frame;
  // The mask of all bits asks for the full style word, which RuleMaximum and Follow read from the
  // record later.
  e->style = FrameTestStyles(frame, ~0u);
  e->value = e->minimum = 0;
  // Must be set before RuleMaximum runs, which returns this field when no rule applies. Such an
  // edit stays at 0 until it is sent GM_GOLD_EDIT_MSG_SET_MAX.
  e->maximum = 0;
  e->shownGold = e->shownPlatinum = NOT_SHOWN;
  e->following = false;
  FrameSetFormName(frame, u"GmGoldEdit");
  MakeEdit(frame, GM_GOLD_EDIT_CHILD_GOLD, u"EditGold", GOLD_CHARS);
  MakeEdit(frame, GM_GOLD_EDIT_CHILD_PLATINUM, u"EditPlat", PLATINUM_CHARS);
  FrameCreate(frame, 0, GM_GOLD_EDIT_CHILD_SPIN_GOLD, GmGoldSpinProc, nullptr, u"SpinGold");
  FrameCreate(frame, 0, GM_GOLD_EDIT_CHILD_SPIN_PLATINUM, GmGoldSpinProc, nullptr, u"SpinPlat");
  MakeIcon(frame, GM_GOLD_EDIT_CHILD_ICON_GOLD, u"IconGold", 1);
  MakeIcon(frame, GM_GOLD_EDIT_CHILD_ICON_PLATINUM, u"IconPlat", 0);
  // Set directly rather than through OnCounters, so the parent gets no notification while the edit
  // is being created.
  e->maximum = RuleMaximum(e);
  Follow(e, true);
  ShowValue(e, true);
}

// One row: platinum field, its spinner and coin, a gap, then the same for
// gold.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  // x runs from left to right with 1 unit after each cell. The fields start at 0 and 86 and the
  // last coin ends at 154, the width that FRAME_MSG_MEASURE reports.
  float x = 0, h = rec->clientHeight;
  const struct {
    int32_t code;
    float width;
  } row[] = {{GM_GOLD_EDIT_CHILD_PLATINUM, PLATINUM_WIDTH}, {GM_GOLD_EDIT_CHILD_SPIN_PLATINUM, SPIN_WIDTH},
             {GM_GOLD_EDIT_CHILD_ICON_PLATINUM, ICON_SIDE},  {-1, GAP},
             {GM_GOLD_EDIT_CHILD_GOLD, GOLD_WIDTH},          {GM_GOLD_EDIT_CHILD_SPIN_GOLD, SPIN_WIDTH},
             {GM_GOLD_EDIT_CHILD_ICON_GOLD, ICON_SIDE}};
  for (const auto &cell : row) {
    // Code -1 marks the gap. It, or a child that is missing, still advances x, so the other cells
    // keep their places.
    if (uint32_t child = cell.code >= 0 ? FrameGetChild(frame, cell.code) : 0) {
      bool icon = cell.code == GM_GOLD_EDIT_CHILD_ICON_GOLD ||
                  cell.code == GM_GOLD_EDIT_CHILD_ICON_PLATINUM;
      // Coins are at most 16 high and centred: in a row 20 high they start at 2. Fields and
      // spinners fill the height.
      float side = icon ? std::min(ICON_SIDE, h) : h;
      FrameSetRect(child, {x, (h - side) / 2}, {cell.width, side});
    }
    x += cell.width + 1;
  }
}

}  // namespace

// ---- Limits ------------------------------------------------------------------------

uint32_t GmGoldGetMaxDeposit() {
  uint32_t storage = GmGoldSvc().storageGold();
  // Guards the unsigned subtraction below, which would wrap to a huge limit if storage were over
  // its cap.
  if (storage >= GM_GOLD_STORAGE_MAX)
    return 0;
  // The lesser of what is carried and the room left: with 50 carried and storage 30 short of full,
  // the limit is 30.
  return std::min(GmGoldSvc().gold(), GM_GOLD_STORAGE_MAX - storage);
}

uint32_t GmGoldGetMaxWithdraw() {
  uint32_t carried = GmGoldSvc().gold();
  // Same guard as for deposits, with the roles of carried and stored gold exchanged.
  if (carried >= GM_GOLD_CARRIED_MAX)
    return 0;
  return std::min(GmGoldSvc().storageGold(), GM_GOLD_CARRIED_MAX - carried);
}

// ---- Services and shared pieces ----------------------------------------------------

const GmGoldServices &GmGoldSvc() {
  return s_services;
}

// Starts from the defaults, not from the services in force, so null restores the defaults and null
// entries fall back to them. The returned copy can be passed back to reinstate the earlier set.
GmGoldServices GmGoldSetServices(const GmGoldServices *services) {
  GmGoldServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (services) {
    if (services->gold)
      s_services.gold = services->gold;
    if (services->storageGold)
      s_services.storageGold = services->storageGold;
    if (services->quantity)
      s_services.quantity = services->quantity;
    if (services->formatGold)
      s_services.formatGold = services->formatGold;
  }
  return previous;
}

const GmGoldServices *GmGoldDefaultServices() {
  return &DEFAULT_SERVICES;
}

HFrameImageList GmGoldCoins() {
  // A failed load leaves this null, so the next call tries again.
  if (!s_coins) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_GOLD_ART_COINS, path);
    s_coins = FrameImageListCreateFromArt(17, 7, 0, Coord2u(32, 32), Coord2u(64, 32), path, 2);
  }
  return s_coins;
}

void GmGoldCoinsRelease() {
  HandleCloseSafe(s_coins);
  // Otherwise GmGoldCoins would go on returning the closed handle; cleared, it loads the list
  // afresh.
  s_coins = nullptr;
}

// Any image other than 0 gets the gold text. The size passed with the text is in bytes and
// includes the terminator: 5 characters make 12 bytes.
void GmGoldSetCoinTip(uint32_t frame, uint32_t image) {
  const char16_t *coded = TextEncodeId(image == 0 ? TEXT_TIP_PLATINUM : TEXT_TIP_GOLD);
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded,
                  (StrLen(coded) + 1) * sizeof(char16_t));
}

// Writes plain decimal digits without separators. out needs room for 11 characters, ten digits and
// the terminator.
void GmGoldFormat(uint32_t value, char16_t *out) {
  char ascii[16];
  int written = snprintf(ascii, sizeof ascii, "%u", value);
  ASSERT_MSG(written > 0, "charsWritten != (unsigned)-1");
  int i = 0;
  for (; i < written && ascii[i]; ++i)
    out[i] = (char16_t)ascii[i];
  out[i] = 0;
}

const char16_t *GmGoldNumberText(uint32_t value) {
  return TextEncodeIdArgs(4, TEXT_PARAM_NUM_FIRST, value, 0u);
}

// index counts 32-bit words, so 2 reads bytes 8 to 11. A null array gives 0, but the index is not
// checked and must be within the array.
uint32_t GmGoldWord(const void *a, uint32_t index) {
  return a ? ((const uint32_t *)a)[index] : 0u;
}

// ---- Procedures ----------------------------------------------------------------------

int32_t GmGoldEditProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // These messages are handled before the record is looked up, as they do not need one to exist.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefProc);
    case FRAME_MSG_CLASS_SHUTDOWN:
      GmGoldCoinsRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      // The default handling runs first and its result is returned even if no record could be
      // made; later messages then take the default path below.
      int32_t result = FrameDefProc(hdr, param, extra);
      if (GoldEdit *e = CtlRecordCreate<GoldEdit>(hdr))
        Create(e, hdr->frameId);
      return result;
    }
    default:
      break;
  }
  GoldEdit *e = CtlRecordGet<GoldEdit>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      // The record is gone after this, so the case leaves the switch for the default handling
      // without touching e again.
      CtlRecordDestroy<GoldEdit>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      // A null param means the edit is being disabled.
      if (!param)
        DropFocus(e);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        OnNotify(e, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // Runs first so that the size written below replaces whatever the default handling put
      // there.
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        *((const FrameMeasureRec *)param)->desired = {
            // The 6 is the 1-unit spacing between the seven cells of Layout: 48 + 36 + 60 + 4 + 6
            // = 154.
            PLATINUM_WIDTH + GOLD_WIDTH + 2 * (SPIN_WIDTH + ICON_SIDE) + GAP + 6, HEIGHT};
      return 1;
    case GM_GOLD_EDIT_MSG_FOLLOW:
      // Registers before recomputing, since the counters may have changed while the edit was not
      // listening. Switching off keeps the last maximum.
      Follow(e, param != nullptr);
      if (param)
        OnCounters(e);
      return 1;
    case GM_GOLD_EDIT_MSG_GET_VALUE:
      // The cast keeps the bits, so a caller must cast back to uint32_t to read values above
      // INT32_MAX.
      return (int32_t)e->value;
    case GM_GOLD_EDIT_MSG_GET_MAX:
      return (int32_t)e->maximum;
    case GM_GOLD_EDIT_MSG_SET_VALUE:
      // Out-of-range values are clamped, and the parent is not notified, as with the other setters
      // here.
      SetValue(e, (uintptr_t)param);
      return 1;
    case GM_GOLD_EDIT_MSG_SET_TO_MAX:
      SetValue(e, e->maximum);
      return 1;
    case GM_GOLD_EDIT_MSG_SET_MAX:
      SetMaximum(e, (uint32_t)(uintptr_t)param);
      return 1;
    case GM_GOLD_EDIT_MSG_SET_MIN:
      e->minimum = (uint32_t)(uintptr_t)param;
      // Raising the minimum lifts a smaller value at once: 3 becomes 10 when the minimum is set to
      // 10.
      SetValue(e, e->value);
      return 1;
    case UI_MSG_GOLD_CARRIED:
    case UI_MSG_GOLD_STORAGE:
      OnCounters(e);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Spinner ---------------------------------------------------------------------------

int32_t GmGoldSpinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The spinner keeps no record: it only turns its two buttons' notifications into up and down for
  // its parent, and the edit decides the step size from which spinner sent them.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      for (int32_t code : {SPIN_CHILD_UP, SPIN_CHILD_DOWN})
        if (uint32_t button = FrameCreate(hdr->frameId, 0, code, UiCtlBtnProc, nullptr, nullptr))
          CtlBtnSetText(button, code == SPIN_CHILD_UP ? u"+" : u"-");
      return result;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec && rec->notifyId == 6)
        FrameNotifyParent(hdr->frameId,
                          rec->childCode == SPIN_CHILD_UP ? GM_GOLD_SPIN_NOTIFY_UP
                                                          : GM_GOLD_SPIN_NOTIFY_DOWN,
                          nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      if (!rec)
        return 1;
      // Each button takes half the height: in a spinner 20 high, "-" covers 0 to 10 and "+" covers
      // 10 to 20.
      float half = rec->clientHeight / 2;
      // Frames grow upwards: "up" is the upper half.
      if (uint32_t up = FrameGetChild(hdr->frameId, SPIN_CHILD_UP))
        FrameSetRect(up, {0, half}, {rec->clientWidth, half});
      if (uint32_t down = FrameGetChild(hdr->frameId, SPIN_CHILD_DOWN))
        FrameSetRect(down, {0, 0}, {rec->clientWidth, half});
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
