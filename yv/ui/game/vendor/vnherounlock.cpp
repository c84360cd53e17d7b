// The hero unlock page: the heroes an NPC offers for reward points, with
// their profession and price, a 3D preview and description of the one
// selected, and Unlock, a dialogue choice. A confirmed unlock marks the
// row and the page stays open.
#include <bitset>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uierror.h"

namespace {

// Four frame procedures are nested here: the page holds a list, the list holds a preview and a
// scrolled view, and the view holds one row per offered hero. Offers travel down from the page to
// new rows. Selection and double clicks travel up as notifications, and hero details are fetched
// from a row by message when needed. The page allows one unlock request at a time and waits for
// its result before the button can be enabled again. Rows keep their own unlocked flag beside the
// page's set of unlocked heroes, so a confirmed unlock has to reach both.
enum : uint32_t {
  TEXT_EMPTY = 3,
  TEXT_HELP = 54517,
  TEXT_POINTS = 1070,
  TEXT_UNLOCK = 35046,
  TEXT_CANCEL = 967,
  TEXT_ROW_NAME = 56262,
  TEXT_ROW_UNLOCKED = 1076,
  TEXT_PRICE = 54516,
  TEXT_PAGE_UNLOCKED = 54559,
  STYLE_BUTTON = 0x220000,
  STYLE_LIST = 0x20000,
  STYLE_LIST_PAGE = 0x18000,
  COLOR_TEXT = 0xFFF0F0F0,
  COLOR_LABEL = 0xFFFFEAB8,
  COLOR_SHORT = 0xFFFC423B,
  COLOR_UNLOCKED = 0xFFA0A0A0,
  RECORD_HERO = 0,
  RECORD_PROFESSION = 3,
  RECORD_MODEL_FIRST = 5,
  RECORD_MODEL_SECOND = 6,
  RECORD_FLAGS = 8,
  FLAG_UNLOCKED = CHAR_HERO_OFFER_FLAG_SET,
  // List and row messages.
  LIST_MSG_ADD = 70,        // param: const CharCliHeroOffer *
  LIST_MSG_GET_DEF = 71,    // param: hero; extra: HeroDef *
  LIST_MSG_UNLOCKED = 72,   // param: hero
  LIST_NOTIFY_DOUBLE_CLICK = 6,
  LIST_NOTIFY_SELECTION = 7,  // a: hero + 1, 0 when cleared
  ROW_MSG_GET_DEF = 72,     // extra: HeroDef *
  ROW_MSG_UNLOCKED = 73,
  PREVIEW_MSG_CLEAR = 70,
  PREVIEW_MSG_SHOW = 71,    // param: const HeroDef *
  ROW_NOTIFY_PRESS = CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME,  // 7
  ROW_NOTIFY_DOUBLE_CLICK = 8,
};
enum : int32_t {
  LIST_CHILD_PREVIEW = 0,
  LIST_CHILD_VIEW = 1,
  ROW_CHILD_NAME = 0,
  ROW_CHILD_STATUS = 2,
  ROW_CHILD_SELECTION = 3,
  PREVIEW_CHILD_DOLL = 0,
  PREVIEW_CHILD_NAME = 1,
  PREVIEW_CHILD_PROFESSION = 2,
  PREVIEW_CHILD_DESC = 3,
};

// What a row keeps of its offer: the two model references change places.
struct HeroDef {
  // CreateRow fills this by position, so the order of the fields is part of the contract:
  // reordering them here alone would put values in the wrong places without a compile error, since
  // all six have the same type.
  uint32_t hero, profession, modelSecond, modelFirst, price, flags;
};

// Makes an owned copy, so that an encoded name can be held while further texts are encoded and
// then passed as an argument to another one. Null becomes an empty string, which keeps c_str()
// usable.
std::u16string Coded(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string();
}
const char16_t *ProfessionName(uint32_t profession) {
  return TextEncodeId(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : (uint32_t)TEXT_EMPTY);
}
uint32_t Points() {
  return VnUnlockSvc().stat(VN_STAT_REWARD_POINTS);
}
// Row codes are hero ids past one: a list code is never 0.
uint32_t RowCode(uint32_t hero) {
  // Hero 0 gets code 1, hero 7 gets code 8. That leaves 0 free to mean no selection or no pending
  // request, though 0 is itself a possible hero id.
  return hero + 1;
}

// ---- Row --------------------------------------------------------------------------

struct HeroRow {
  uint32_t m_frameId = 0;
  HeroDef def = {};
  bool selected = false;
};

// Colours depend on the selection, the unlocked flag and the current points, so this runs after a
// change to any of them. Unlocked is tested before the price, so an unlocked row is not marked as
// too dear. With a price of 500, 499 points give COLOR_SHORT and 500 give COLOR_TEXT, the same
// boundary Update uses for the button.
void Recolor(const HeroRow *r) {
  const bool unlocked = r->def.flags & FLAG_UNLOCKED;
  if (uint32_t name = FrameGetChild(r->m_frameId, ROW_CHILD_NAME))
    CtlTextSetColor(name, r->selected ? COLOR_LABEL : COLOR_TEXT);
  if (uint32_t status = FrameGetChild(r->m_frameId, ROW_CHILD_STATUS))
    CtlTextSetColor(status, unlocked ? COLOR_UNLOCKED : Points() < r->def.price ? COLOR_SHORT : COLOR_TEXT);
}

// The text changes only with the unlocked flag, while the colour also follows the points. That is
// why a points change calls Recolor alone and this function ends by calling it.
void ResetStatus(const HeroRow *r) {
  if (uint32_t status = FrameGetChild(r->m_frameId, ROW_CHILD_STATUS))
    CtlTextSetCodedText(status, (r->def.flags & FLAG_UNLOCKED)
                                    ? TextEncodeId(TEXT_ROW_UNLOCKED)
                                    : TextEncodeIdArgs(TEXT_PRICE, TEXT_PARAM_NUM_FIRST, r->def.price, 0u));
  Recolor(r);
}

// Builds a row even without an offer; def then stays zeroed and the name is the empty text. The
// offer is read only during this call and its values are copied to def, so the row keeps no
// pointer into the notice.
void CreateRow(HeroRow *r, const CharCliHeroOffer *offer) {
  const uint32_t frame = r->m_frameId;
  const uint32_t *w = offer ? offer->words : nullptr;
  const ConstHero *hero = w ? VnUnlockSvc().hero(w[RECORD_HERO]) : nullptr;
  // The price comes from the hero table, not from the offer; a hero missing from the table gets
  // price 0. The second model goes before the first, to match HeroDef.
  if (w)
    r->def = {w[RECORD_HERO], w[RECORD_PROFESSION], w[RECORD_MODEL_SECOND], w[RECORD_MODEL_FIRST],
              hero ? hero->value : 0, w[RECORD_FLAGS]};
  const std::u16string name = Coded(TextEncodeId(hero ? hero->name : (uint32_t)TEXT_EMPTY));
  const std::u16string profession = Coded(ProfessionName(r->def.profession));
  if (uint32_t text = FrameCreate(frame, 0, ROW_CHILD_NAME, CtlTextProc, nullptr, u"TxtName")) {
    CtlTextSetCodedText(text, TextEncodeIdArgs(TEXT_ROW_NAME, TEXT_PARAM_CODED_FIRST, name.c_str(),
                                               TEXT_PARAM_CODED_FIRST + 1, profession.c_str(), 0u));
    CtlTextSetLayoutParam(text, 64);
  }
  if (uint32_t status = FrameCreate(frame, 0, ROW_CHILD_STATUS, CtlTextProc, nullptr, u"TxtStatus"))
    CtlTextSetLayoutParam(status, 64);
  // The selection frame is laid out over the whole row, the same area as the two texts, hence its
  // own z order.
  if (uint32_t sel = FrameCreate(frame, 0, ROW_CHILD_SELECTION, GmCtlSelectionProc, nullptr, u"Selection"))
    FrameSetZOrder(sel, -1);
  ResetStatus(r);
  // Without this registration the price colour would go stale when the player's points change
  // while the page is open.
  FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
}

// Creation and destruction are handled before the record is looked up, because the record is made
// in the first and released in the second. Other messages that arrive without a record go to the
// default handler.
int32_t HeroRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (HeroRow *r = CtlRecordCreate<HeroRow>(hdr)) {
        r->m_frameId = hdr->frameId;
        // On creation param points to the creation pointer, not to the offer itself, so it takes
        // one extra dereference.
        CreateRow(r, param ? *(const CharCliHeroOffer *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<HeroRow>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  HeroRow *r = CtlRecordGet<HeroRow>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT:
      // This is the one place where the selected flag changes. A mouse press merely asks the
      // parent for selection, and the row changes its look when the list answers with one of these
      // two messages.
      r->selected = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
      VnSend(FrameGetChild(frame, ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED, r->selected);
      Recolor(r);
      return 1;
    case ROW_MSG_GET_DEF:
      ASSERT_MSG(extra, "heroDef");
      if (extra)
        *(HeroDef *)extra = r->def;
      return 1;
    case ROW_MSG_UNLOCKED:
      // Sets the flag in the row's own copy, so later GET_DEF replies carry it too. Repeating the
      // message does no harm.
      r->def.flags |= FLAG_UNLOCKED;
      ResetStatus(r);
      return 1;
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *mouse = (const FrameMouseMsg *)param;
      // Reacts to button 0 inside the row. A double click is reported instead of a press, not in
      // addition to it, and the default handler still sees the message in both cases.
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(frame, (mouse->doubleClick & 1) ? ROW_NOTIFY_DOUBLE_CLICK : ROW_NOTIFY_PRESS, nullptr,
                          nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      VnSend(FrameGetChild(frame, ROW_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HOVER, (uintptr_t)param);
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // The message covers other stats too; param points to the id of the one that changed.
      if (param && *(const uint32_t *)param == VN_STAT_REWARD_POINTS)
        Recolor(r);
      break;
    case FRAME_MSG_LAYOUT:
      // Y grows upwards, so the name takes the upper half and the status the lower. In a row 38
      // high the name starts at 19 and the status at 2, each 17 high.
      if (const auto *rec = (const FrameLayoutRec *)param) {
        const float w = rec->clientWidth, h = rec->clientHeight;
        if (uint32_t sel = FrameGetChild(frame, ROW_CHILD_SELECTION))
          FrameSetRect(sel, {0, 0}, {w, h});
        if (uint32_t name = FrameGetChild(frame, ROW_CHILD_NAME))
          FrameSetRect(name, {4, h * 0.5f}, {w - 8, h * 0.5f - 2});
        if (uint32_t status = FrameGetChild(frame, ROW_CHILD_STATUS))
          FrameSetRect(status, {4, 2}, {w - 8, h * 0.5f - 2});
      }
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      // Height is two lines of the name's measured height plus 6 for margins: a name 16 high gives
      // 2 * 16 + 6 = 38. The status is assumed to need no more than the name. The 16 set here
      // stands in when there is no name child.
      FramePoint name = {0, 16};
      if (uint32_t text = FrameGetChild(frame, ROW_CHILD_NAME))
        FrameMeasure(&name, text, {rec ? rec->availWidth : 200, 64});
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, 2 * name.y + 6};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Preview ----------------------------------------------------------------------

void ShowPreviewChildren(uint32_t preview, bool show) {
  // Relies on the preview's child codes running without gaps from the doll to the description. A
  // child given a code outside that range would not be shown or hidden with the rest.
  for (int32_t code = PREVIEW_CHILD_DOLL; code <= PREVIEW_CHILD_DESC; ++code)
    if (uint32_t child = FrameGetChild(preview, code))
      FrameShow(child, show);
}

// Fills the children first and shows them last, since they may still be hidden from an earlier
// clear. A hero missing from the table gets empty name and description texts, while the profession
// still comes from def.
void ShowHero(uint32_t preview, const HeroDef &def) {
  const ConstHero *hero = VnUnlockSvc().hero(def.hero);
  if (uint32_t doll = FrameGetChild(preview, PREVIEW_CHILD_DOLL)) {
    // This function owns the returned handle and must close it after the doll has been given the
    // composite, or each selection would leak one. The argument order is second model, then first.
    HComposite composite = VnUnlockSvc().heroComposite(def.modelSecond, def.modelFirst);
    const GmDollComposite given = {composite};
    FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, (void *)&given, nullptr);
    if (composite)
      HandleClose(composite);  // the doll keeps its own
  }
  if (uint32_t name = FrameGetChild(preview, PREVIEW_CHILD_NAME))
    CtlTextSetCodedText(name, TextEncodeId(hero ? hero->name : (uint32_t)TEXT_EMPTY));
  if (uint32_t profession = FrameGetChild(preview, PREVIEW_CHILD_PROFESSION))
    CtlTextSetCodedText(profession, ProfessionName(def.profession));
  if (uint32_t desc = FrameGetChild(preview, PREVIEW_CHILD_DESC))
    CtlTextMlSetCodedText(desc, TextEncodeId(hero ? hero->texts[0] : (uint32_t)TEXT_EMPTY));
  ShowPreviewChildren(preview, true);
}

// Keeps no record of its own: what is shown lives entirely in the child controls, so clearing just
// hides them and the old contents stay until the next hero overwrites them.
int32_t HeroPreviewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (uint32_t doll = FrameCreate(frame, 0, PREVIEW_CHILD_DOLL, VnUnlockSvc().dollProc, nullptr, u"Doll")) {
        const GmDollRotation rotation = {1, 1, 4};
        FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
      }
      if (uint32_t name = FrameCreate(frame, 0, PREVIEW_CHILD_NAME, CtlTextProc, nullptr, u"TxtName"))
        FrameSetTextStyle(name, 8);
      if (uint32_t profession = FrameCreate(frame, 0, PREVIEW_CHILD_PROFESSION, CtlTextProc, nullptr, u"TxtProfession"))
        FrameSetTextStyle(profession, 7);
      FrameCreate(frame, 0, PREVIEW_CHILD_DESC, CtlTextMlProc, nullptr, u"TxtDesc");
      // No hero is selected yet, so the children start hidden until PREVIEW_MSG_SHOW arrives.
      ShowPreviewChildren(frame, false);
      return result;
    }
    case PREVIEW_MSG_CLEAR:
      ShowPreviewChildren(frame, false);
      return 1;
    case PREVIEW_MSG_SHOW:
      if (param)
        ShowHero(frame, *(const HeroDef *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        const float w = rec->clientWidth, h = rec->clientHeight;
        // The doll is a square at the top left, limited by the height and by 40% of the width. At
        // 408 by 140, 40% is 163.2, so the side is 140 and the texts start at x = 146 with a width
        // of 262. The name then sits at y = 118, the profession at 100, and the description fills
        // 0 to 98.
        const float side = h < w * 0.4f ? h : w * 0.4f;
        if (uint32_t doll = FrameGetChild(frame, PREVIEW_CHILD_DOLL))
          FrameSetRect(doll, {0, h - side}, {side, side});
        const float x = side + 6;
        if (uint32_t name = FrameGetChild(frame, PREVIEW_CHILD_NAME))
          FrameSetRect(name, {x, h - 22}, {w - x, 20});
        if (uint32_t profession = FrameGetChild(frame, PREVIEW_CHILD_PROFESSION))
          FrameSetRect(profession, {x, h - 40}, {w - x, 18});
        if (uint32_t desc = FrameGetChild(frame, PREVIEW_CHILD_DESC))
          FrameSetRect(desc, {x, 0}, {w - x, h > 42 ? h - 42 : 0});
      }
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      // A fixed height, which the list's layout compares with its own height to decide whether the
      // preview is shown.
      if (rec && rec->desired)
        *rec->desired = {rec->availWidth, 140};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Hero list --------------------------------------------------------------------

uint32_t Rows(uint32_t list) {
  uint32_t view = FrameGetChild(list, LIST_CHILD_VIEW);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

// A code of 0 and a code whose row no longer exists are treated alike: the preview is cleared and
// the page is told 0. The page therefore learns of a selection only when a row was found for it.
void RefreshPreview(uint32_t list, uint32_t code) {
  const uint32_t preview = FrameGetChild(list, LIST_CHILD_PREVIEW);
  const uint32_t row = code ? CtlFrameListGetItemFrameId(Rows(list), code) : 0;
  if (row) {
    // A local copy passed by address, so the preview has to read it during the message and must
    // not keep the pointer. ShowHero does so.
    HeroDef def = {};
    FrameSendMessage(row, ROW_MSG_GET_DEF, nullptr, &def);
    VnSend(preview, PREVIEW_MSG_SHOW, (uintptr_t)&def);
  } else {
    VnSend(preview, PREVIEW_MSG_CLEAR, 0);
  }
  FrameNotifyParent(list, LIST_NOTIFY_SELECTION, (void *)(uintptr_t)(row ? code : 0), nullptr);
}

int32_t HeroListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      FrameCreate(frame, 0, LIST_CHILD_PREVIEW, HeroPreviewProc, nullptr, u"Preview");
      if (uint32_t view = FrameCreate(frame, STYLE_LIST, LIST_CHILD_VIEW, UiCtlViewProc, nullptr, u"ListHeroes")) {
        const CtlViewPage page = {STYLE_LIST_PAGE, CtlFrameListSelProc, nullptr};
        CtlViewSetPage(view, &page);
      }
      return result;
    }
    case LIST_MSG_ADD: {
      const auto *offer = (const CharCliHeroOffer *)param;
      const uint32_t rows = Rows(frame);
      // A hero already in the list is refused with 0, so its first row stays and row codes remain
      // unique. The lookups by code elsewhere depend on that.
      if (!offer || !rows || CtlFrameListGetItemFrameId(rows, RowCode(offer->words[RECORD_HERO])))
        return 0;
      // The offer pointer reaches HeroRowProc as its creation parameter, which copies what it
      // needs.
      CtlFrameListAddItem(rows, 0, RowCode(offer->words[RECORD_HERO]), HeroRowProc, (void *)offer);
      return 1;
    }
    case LIST_MSG_UNLOCKED:
      if (uint32_t row = CtlFrameListGetItemFrameId(Rows(frame), RowCode((uint32_t)(uintptr_t)param)))
        FrameSendMessage(row, ROW_MSG_UNLOCKED, nullptr, nullptr);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Notifications below FRAME_NOTIFY_EX, or from a child other than the view, are left to the
      // default handler.
      if (!n || n->notifyId < FRAME_NOTIFY_EX || n->childCode != LIST_CHILD_VIEW)
        break;
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
        RefreshPreview(frame, (uint32_t)(uintptr_t)n->a);
      else if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
        RefreshPreview(frame, 0);
      else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->a &&
               ((const FrameNotifyRec *)n->a)->notifyId == ROW_NOTIFY_DOUBLE_CLICK)
        FrameNotifyParent(frame, LIST_NOTIFY_DOUBLE_CLICK, nullptr, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param) {
        const float w = rec->clientWidth, h = rec->clientHeight;
        const uint32_t preview = FrameGetChild(frame, LIST_CHILD_PREVIEW);
        FramePoint size = {0, 0};
        if (preview)
          FrameMeasure(&size, preview, {w, h});
        // The preview may take at most half the height; otherwise it is hidden and the rows get
        // everything. With a preview 140 high, a list 400 high shows it and leaves 400 - 140 - 6 =
        // 254 for the rows, while one 260 high hides it, as 140 exceeds 130.
        const bool fits = preview && size.y <= h * 0.5f;
        float listHeight = h;
        if (preview) {
          FrameShow(preview, fits);
          if (fits) {
            FrameSetRect(preview, {0, h - size.y}, {w, size.y});
            listHeight = h - size.y - 6;
          }
        }
        if (uint32_t view = FrameGetChild(frame, LIST_CHILD_VIEW))
          FrameSetRect(view, {0, 0}, {w, listHeight > 0 ? listHeight : 0});
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page -------------------------------------------------------------------------

struct HeroUnlock {
  uint32_t m_frameId = 0;
  uint32_t m_pendingHero = 0;   // + 1; 0: none
  uint32_t m_selection = 0;     // + 1; 0: none
  // Indexed by plain hero id, without the + 1. Filled from the offers' flags and from confirmed
  // unlocks.
  std::bitset<HEROES> unlocked;
};

uint32_t Child(const HeroUnlock *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

// Returns a zeroed def when nothing is selected or the row is gone. That looks like hero 0 at
// price 0, so callers must check m_selection before trusting the result, as Update does.
HeroDef Selected(const HeroUnlock *p) {
  HeroDef def = {};
  const uint32_t rows = Rows(Child(p, VN_UHERO_CHILD_LIST));
  if (uint32_t row = p->m_selection ? CtlFrameListGetItemFrameId(rows, p->m_selection) : 0)
    FrameSendMessage(row, ROW_MSG_GET_DEF, nullptr, &def);
  return def;
}

bool IsUnlocked(const HeroUnlock *p, uint32_t hero) {
  // The range check must come first, since bitset::test throws for an index past the end.
  return hero < HEROES && p->unlocked.test(hero);
}

// Works out the status line and the button afresh from the selection, the pending request, the
// unlocked set and the points. Call it after changing any of these, or the button may stay enabled
// or disabled wrongly.
void Update(const HeroUnlock *p) {
  const HeroDef def = Selected(p);
  const bool selected = p->m_selection != 0;
  const bool unlocked = selected && IsUnlocked(p, def.hero);
  if (uint32_t status = Child(p, VN_UHERO_CHILD_STATUS)) {
    FrameShow(status, selected);
    if (selected && unlocked) {
      const ConstHero *hero = VnUnlockSvc().hero(def.hero);
      const std::u16string name = Coded(TextEncodeId(hero ? hero->name : (uint32_t)TEXT_EMPTY));
      CtlTextSetCodedText(status, TextEncodeIdArgs(TEXT_PAGE_UNLOCKED, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u));
      CtlTextSetColor(status, COLOR_UNLOCKED);
    } else if (selected) {
      CtlTextSetCodedText(status, TextEncodeIdArgs(TEXT_PRICE, TEXT_PARAM_NUM_FIRST, def.price, 0u));
      CtlTextSetColor(status, Points() < def.price ? COLOR_SHORT : COLOR_TEXT);
    }
  }
  // Having exactly the price is enough: 500 points buy a hero at 500. A pending request disables
  // the button whichever hero is selected, which keeps requests to one at a time.
  const bool enable = selected && !p->m_pendingHero && !unlocked && Points() >= def.price;
  if (uint32_t unlock = Child(p, VN_UHERO_CHILD_UNLOCK))
    FrameEnable(unlock, enable);
}

void ResetPoints(const HeroUnlock *p) {
  if (uint32_t points = Child(p, VN_UHERO_CHILD_POINTS))
    CtlTextSetCodedText(points, TextEncodeIdArgs(TEXT_POINTS, TEXT_PARAM_NUM_FIRST, Points(), 0u));
}

void Create(HeroUnlock *p, const VendorServiceRecord *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r && r->kind == VN_KIND_UNLOCK_HERO, "createParam.service == CHAR_TRANSACTION_UNLOCK_HERO");
  // With a missing or foreign service record the page stays without children and registers for no
  // messages.
  if (!r || r->kind != VN_KIND_UNLOCK_HERO)
    return;
  if (uint32_t help = FrameCreate(frame, 0, VN_UHERO_CHILD_HELP, CtlTextMlProc, nullptr, u"TxtHelp"))
    CtlTextMlSetCodedText(help, TextEncodeId(TEXT_HELP));
  if (uint32_t points = FrameCreate(frame, 0, VN_UHERO_CHILD_POINTS, CtlTextProc, nullptr, u"TxtPoints"))
    CtlTextSetColor(points, COLOR_LABEL);
  if (uint32_t status = FrameCreate(frame, 0, VN_UHERO_CHILD_STATUS, CtlTextProc, nullptr, u"TxtStatus"))
    FrameSetZOrder(status, 1);
  if (uint32_t unlock = VnMakeButton(frame, STYLE_BUTTON, VN_UHERO_CHILD_UNLOCK, u"BtnUnlock", TEXT_UNLOCK))
    FrameEnable(unlock, false);
  VnMakeButton(frame, STYLE_BUTTON, VN_UHERO_CHILD_CANCEL, u"BtnCancel", TEXT_CANCEL);
  FrameCreate(frame, 0, VN_UHERO_CHILD_LIST, HeroListProc, nullptr, u"Heroes");
  // These two need the children created above. The list is still empty here; its rows come later
  // with UI_MSG_CHAR_HERO_OFFERS.
  ResetPoints(p);
  Update(p);
  FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_HERO_OFFERS);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameSetFormName(frame, u"VnUnlockHero");
}

// The server's offer: records past 32 and heroes the table lacks are not
// read.
void OnOffers(HeroUnlock *p, const CharCliHeroOfferNotice *n) {
  if (!n->offers)
    return;
  uint32_t count = n->count;
  if (count > VN_HERO_OFFERS_MAX) {
    LogMsgA(2, "vendor: %u hero offers, the first %u kept", count, (uint32_t)VN_HERO_OFFERS_MAX);
    count = VN_HERO_OFFERS_MAX;
  }
  const uint32_t list = Child(p, VN_UHERO_CHILD_LIST);
  for (uint32_t i = 0; i < count; ++i) {
    const CharCliHeroOffer &offer = n->offers[i];
    const uint32_t hero = offer.words[RECORD_HERO];
    if (!VnUnlockSvc().hero(hero)) {
      LogMsgA(2, "vendor: hero offer names hero %u, which does not exist; left out", hero);
      continue;
    }
    // The page's set decides the button and status line, while the row reads the flag from the
    // offer itself, so both have to learn of it.
    if (offer.words[RECORD_FLAGS] & FLAG_UNLOCKED)
      p->unlocked.set(hero);
    VnSend(list, LIST_MSG_ADD, (uintptr_t)&offer);
  }
  Update(p);
}

void Unlock(HeroUnlock *p) {
  ASSERT_MSG(!p->m_pendingHero, "!m_pendingHero");
  ASSERT_MSG(p->m_selection, "m_selection");
  if (p->m_pendingHero || !p->m_selection)
    return;
  // Marked as pending before the choice is sent: OnResult ignores results while nothing is
  // pending, and Update disables the button on the strength of this field.
  p->m_pendingHero = p->m_selection;
  Update(p);
  // The choice combines the plain hero id with the VN_CHOICE_UNLOCK_HERO bits: selection 8 sends 7
  // | VN_CHOICE_UNLOCK_HERO. The id must not overlap those bits.
  VnUnlockSvc().sendChoice((p->m_pendingHero - 1) | VN_CHOICE_UNLOCK_HERO);
}

// For this page VENDOR_CLOSE means the unlock succeeded and VENDOR_OPEN that it failed, with the
// error code in words[1]. Results of another kind, or that arrive with nothing pending, are
// ignored.
void OnResult(HeroUnlock *p, uint32_t msgId, const uint32_t *words) {
  if (words[0] != VN_KIND_UNLOCK_HERO || !p->m_pendingHero)
    return;
  // The hero is taken from the request, not from the current selection, which may have moved on
  // since. The pending field is then cleared before either Update call, so that the button can be
  // enabled again.
  const uint32_t hero = p->m_pendingHero - 1;
  p->m_pendingHero = 0;
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    if (hero < HEROES)
      p->unlocked.set(hero);
    // The list message takes the plain hero id and adds the 1 itself. Passing a row code would
    // mark the wrong hero.
    VnSend(Child(p, VN_UHERO_CHILD_LIST), LIST_MSG_UNLOCKED, hero);
    Update(p);
    return;
  }
  Update(p);
  // A second failure reuses the same child code, so the earlier error box is removed first.
  if (uint32_t old = Child(p, VN_UHERO_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_UHERO_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(VN_KIND_UNLOCK_HERO, words[1])), false, false);
}

void OnNotify(HeroUnlock *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_UHERO_CHILD_LIST:
      if (n->notifyId == LIST_NOTIFY_DOUBLE_CLICK) {
        // Sends the click to the button instead of calling Unlock, so a double click goes through
        // the button control like a press does.
        VnSend(Child(p, VN_UHERO_CHILD_UNLOCK), CTL_BTN_MSG_CLICK, 0);
      } else if (n->notifyId == LIST_NOTIFY_SELECTION) {
        p->m_selection = (uint32_t)(uintptr_t)n->a;
        Update(p);
      }
      break;
    case VN_UHERO_CHILD_UNLOCK:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Unlock(p);
      break;
    case VN_UHERO_CHILD_CANCEL:
      // The page does not close itself; it asks its parent to.
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    default:
      break;
  }
}

// Works inwards from both ends: top moves down past the help and points, low moves up past the
// buttons and status, and the list gets what lies between, or height 0 if they meet. The status
// line's space is reserved even while it is hidden, so the list does not move when a hero is
// selected.
void Layout(const HeroUnlock *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6, line = 18;
  float top = h - m;
  top = VnPlaceRow(Child(p, VN_UHERO_CHILD_HELP), m, top, w - 2 * m, 2 * line) - line;
  top = VnPlaceRow(Child(p, VN_UHERO_CHILD_POINTS), m, top, w - 2 * m, line) - line;
  float low = VnPlaceButtons(Child(p, VN_UHERO_CHILD_CANCEL), Child(p, VN_UHERO_CHILD_UNLOCK), w, m) + 2 * m;
  if (uint32_t status = Child(p, VN_UHERO_CHILD_STATUS)) {
    FrameSetRect(status, {m, low}, {w - 2 * m, line});
    low += line + m;
  }
  if (uint32_t list = Child(p, VN_UHERO_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

int32_t VnHeroUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (HeroUnlock *p = CtlRecordCreate<HeroUnlock>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, param ? *(const VendorServiceRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<HeroUnlock>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  HeroUnlock *p = CtlRecordGet<HeroUnlock>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  // Meaningful only for the stat and vendor messages, whose param is an array of words; the other
  // cases cast param to their own types.
  const uint32_t *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Lower notification ids are the frame system's own and go on to the default handler.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // Points affect both the total shown and whether the selected hero can be afforded. The rows
      // are registered for the same message and recolour themselves.
      if (words && words[0] == VN_STAT_REWARD_POINTS) {
        ResetPoints(p);
        Update(p);
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      if (words)
        OnResult(p, hdr->msgId, words);
      break;
    case UI_MSG_CHAR_HERO_OFFERS:
      if (param)
        OnOffers(p, (const CharCliHeroOfferNotice *)param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {420, 560};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
