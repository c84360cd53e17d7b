// The guild services page: the services an NPC offers, those the guild
// owns marked, the chosen one in detail, and one purchase at a time.
#include <algorithm>
#include <new>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Shows the guild services a vendor offers, with the selected one in a detail row below, and buys
// one at a time. List rows and the detail row share RowProc and differ only by a style bit. Create
// reads the offered and owned bits from the vendor record, and each change of selection, gold or
// purchase state then runs UpdateBuy to settle the button and its tooltip. Buy marks a service as
// pending before sending the request; OnResult takes the answer, clears the mark and, on success,
// sets the owned bit. The icon list is shared by the rows and lives from class init to class
// shutdown.
enum : uint32_t {
  TEXT_HEADING = 985,
  TEXT_BUY = 982,
  TEXT_CANCEL = 967,
  TEXT_OWNED = 981,
  TEXT_TIP_SHORT = 983,
  TEXT_TIP_OWNED = 984,
  TEXT_BOUGHT = 1834,
  COLOR_NAME = 0xFFF0F0F0,
  COLOR_NAME_SELECTED = 0xFFFFEAB8,
  // Contains the ROW_DETAIL bit that Detail tests, so the two values have to change together.
  STYLE_ROW_DETAIL = 0x1000 | 0x100,
  ROW_DETAIL = 0x1000,
  ROW_MSG_SET_OWNED = 72,
  ROW_MSG_SET_SERVICE = 73,
  ROW_NOTIFY_PRESS = 7,
  ROW_NOTIFY_DOUBLE_CLICK = 8,
  // One more than the largest index in ICON_OF, which is 13.
  ICONS = 14,
  // One past the last valid service, so each check against VN_GUILD_SERVICES also rejects it.
  NONE = VN_GUILD_SERVICES,
};
constexpr float DETAIL_HEIGHT = 150;

// The icon of each service, -1 for none.
const int32_t ICON_OF[VN_GUILD_SERVICES] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12};

HFrameImageList s_icons;

// ---- Service row -------------------------------------------------------------------

struct RowCreate {
  uint32_t service;
  uint32_t owned;
};

// A row starts at NONE, so SetService(NONE) during creation returns early and leaves the icon
// index at -1 and the texts empty.
struct Row {
  uint32_t m_frameId = 0;
  uint32_t service = NONE;
  bool owned = false;
};

bool Detail(const Row *r) {
  return FrameTestStyles(r->m_frameId, ROW_DETAIL);
}
uint32_t RowChild(const Row *r, int32_t code) {
  return FrameGetChild(r->m_frameId, code);
}

// Swaps the price for the owned text. Both sit in the same rectangle, so just one of them may be
// visible. A call that changes nothing is skipped unless force is set.
void SetOwned(Row *r, bool owned, bool force) {
  if (owned == r->owned && !force)
    return;
  r->owned = owned;
  if (uint32_t text = RowChild(r, VN_SVC_ROW_OWNED))
    FrameShow(text, owned);
  if (uint32_t gold = RowChild(r, VN_SVC_ROW_GOLD))
    FrameShow(gold, !owned);
  FrameRecalcLayout(r->m_frameId);
}

void SetService(Row *r, uint32_t service) {
  if (service == r->service)
    return;
  r->service = service;
  // Service 0 maps to -1, which hides the image; service 12 maps to icon 13, so the table cannot
  // be replaced by subtracting one.
  const int32_t icon = service < VN_GUILD_SERVICES ? ICON_OF[service] : -1;
  if (uint32_t image = RowChild(r, VN_SVC_ROW_ICON)) {
    CtlImageListSetIndex(image, icon);
    FrameShow(image, icon >= 0);
  }
  if (uint32_t name = RowChild(r, VN_SVC_ROW_NAME))
    CtlTextSetCodedText(name, TextEncodeId(VnGuildServiceGetName(service)));
  VnSend(RowChild(r, VN_SVC_ROW_GOLD), GM_GOLD_MSG_SET_AMOUNT, VnGuildServicePrice(service));
  // Only the detail row has a description child; in list rows the lookup finds nothing and this
  // step is skipped.
  if (uint32_t desc = RowChild(r, VN_SVC_ROW_DESC))
    CtlTextSetCodedText(desc, TextEncodeId(VnGuildServiceGetDescription(service)));
}

// Builds the children first and fills them last, because SetService and SetOwned look them up by
// code. A null c gives a row without a service, which is how the detail row begins.
void RowCreateChildren(Row *r, const RowCreate *c) {
  const uint32_t frame = r->m_frameId;
  const bool detail = Detail(r);
  const CtlImageListImage icon = {s_icons, -1};
  FrameCreate(frame, 0, VN_SVC_ROW_ICON, CtlImageListProc, (void *)&icon, u"Icon");
  if (uint32_t owned = VnGuildText(frame, 0, VN_SVC_ROW_OWNED, TextEncodeId(TEXT_OWNED)))
    FrameSetTextStyle(owned, 4);
  if (uint32_t name = VnGuildText(frame, 0, VN_SVC_ROW_NAME, nullptr)) {
    CtlTextSetColor(name, COLOR_NAME);
    if (detail)
      FrameSetTextStyle(name, 7);
  }
  if (detail)
    VnGuildText(frame, 0x40000, VN_SVC_ROW_DESC, nullptr);
  if (uint32_t gold = FrameCreate(frame, 0, VN_SVC_ROW_GOLD, GmGoldProc, nullptr, u"Gold"))
    FrameSetMouseFlags(gold, 0, (uint32_t)-1);
  if (!detail)
    if (uint32_t sel = FrameCreate(frame, 0, VN_SVC_ROW_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr))
      FrameSetZOrder(sel, -1);
  SetService(r, c ? c->service : NONE);
  // Forced because owned already starts as false: without it an unowned row would return early and
  // show its owned text over the price.
  SetOwned(r, c && c->owned, true);
}

// Places the children with y counted upward from the bottom edge. In a detail row 150 high the
// icon spans 82 to 146 and the description 4 to 78, which leaves 4 between them.
void RowLayout(Row *r, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight;
  const float font = FrameGetFontHeight(r->m_frameId);
  if (Detail(r)) {
    FrameSetRect(RowChild(r, VN_SVC_ROW_ICON), {4, h - 68}, {64, 64});
    FrameSetRect(RowChild(r, VN_SVC_ROW_NAME), {76, h - 4 - 2 * font}, {std::max(0.0f, w - 80), 2 * font});
    FrameSetRect(RowChild(r, VN_SVC_ROW_GOLD), {76, h - 68}, {140, 20});
    FrameSetRect(RowChild(r, VN_SVC_ROW_OWNED), {76, h - 68}, {140, 20});
    FrameSetRect(RowChild(r, VN_SVC_ROW_DESC), {4, 4}, {std::max(0.0f, w - 8), std::max(0.0f, h - 76)});
    return;
  }
  FrameSetRect(RowChild(r, VN_SVC_ROW_HIGHLIGHT), {0, 0}, {w, h});
  FrameSetRect(RowChild(r, VN_SVC_ROW_ICON), {4, (h - 24) / 2}, {24, 24});
  FrameSetRect(RowChild(r, VN_SVC_ROW_GOLD), {w - 124, (h - 20) / 2}, {120, 20});
  FrameSetRect(RowChild(r, VN_SVC_ROW_OWNED), {w - 124, (h - 20) / 2}, {120, 20});
  // The name ends at 32 + w - 160 = w - 128, 4 short of the price column at w - 124. The clamp
  // keeps the width from going negative in a narrow row.
  FrameSetRect(RowChild(r, VN_SVC_ROW_NAME), {32, (h - 2 * font) / 2}, {std::max(0.0f, w - 160), 2 * font});
}

// Handles class setup and creation or destruction in the first switch, where there may be no Row
// yet; the messages in the second switch need one.
int32_t RowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(VN_ART_GUILD_SERVICES, path);
      s_icons = FrameImageListCreateFromArt(17, 7, 0, Coord2u(64, 64), Coord2u(256, 256), path, ICONS);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_icons);
      s_icons = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Row *r = CtlRecordCreate<Row>(hdr)) {
        r->m_frameId = hdr->frameId;
        // The parameter points to a pointer to the create data. The detail row is created with
        // null data, and both levels of null end up as a null RowCreate.
        RowCreateChildren(r, param ? *(const RowCreate *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Row>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Row *r = CtlRecordGet<Row>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CTL_FRAMELIST_ITEM_MSG_DESELECT:
    case CTL_FRAMELIST_ITEM_MSG_SELECT: {
      const bool on = hdr->msgId == CTL_FRAMELIST_ITEM_MSG_SELECT;
      VnSend(RowChild(r, VN_SVC_ROW_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_SELECTED, on);
      if (uint32_t name = RowChild(r, VN_SVC_ROW_NAME))
        CtlTextSetColor(name, on ? COLOR_NAME_SELECTED : COLOR_NAME);
      return 1;
    }
    case ROW_MSG_SET_OWNED:
      // The parameter is the flag itself and not a pointer to one: zero means not owned.
      SetOwned(r, param != nullptr, false);
      return 1;
    case ROW_MSG_SET_SERVICE:
      SetService(r, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *mouse = (const FrameMouseMsg *)param;
      // Only the low bit of doubleClick counts, so 1 reports a double click and 2 a plain press.
      // The message still goes on to the default handler afterwards.
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(r->m_frameId, (mouse->doubleClick & 1) ? ROW_NOTIFY_DOUBLE_CLICK : ROW_NOTIFY_PRESS,
                          nullptr, nullptr);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      VnSend(RowChild(r, VN_SVC_ROW_HIGHLIGHT), GM_CTL_SELECTION_MSG_SET_HOVER, (uintptr_t)param);
      break;
    case FRAME_MSG_GET_INSETS:
      // Only list rows get the 2 unit insets; the detail row falls through to the default answer.
      if (extra && !Detail(r)) {
        *(FrameRect *)extra = {0, 2, 0, 2};
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        RowLayout(r, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired) {
        // A list row leaves room for two lines of text or the 24 unit icon, whichever is taller,
        // plus 4. A font height of 10 gives 24 + 4 = 28, and 14 gives 28 + 4 = 32.
        const float font = FrameGetFontHeight(RowChild(r, VN_SVC_ROW_NAME));
        *rec->desired = {rec->availWidth, Detail(r) ? DETAIL_HEIGHT : std::max(24.0f, 2 * font) + 4};
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page --------------------------------------------------------------------------

struct Page {
  uint32_t m_frameId = 0;
  // Bit s is set when the guild owns service s. It is read from the record once, and OnResult adds
  // each purchase after that.
  uint32_t owned = 0;
  // The service whose purchase awaits an answer, or NONE. While it is set, the Buy button stays
  // disabled and Buy refuses to send.
  uint32_t m_pendingService = NONE;
  // Says why the button is disabled. VN_SVC_MSG_GET_BUY_TIP hands out a pointer into this string,
  // so the pointer holds only until the next UpdateBuy.
  std::u16string tip;
};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}
uint32_t List(const Page *p) {
  return VnGuildList(Child(p, VN_SVC_CHILD_LIST));
}
// List items are added with the service as their code, so the selected code is the service index.
// A missing list, no selection or a code past the table gives NONE.
uint32_t Selection(const Page *p) {
  uint32_t code = NONE;
  const uint32_t list = List(p);
  if (!list || !CtlFrameListGetSelection(list, &code))
    return NONE;
  return code < VN_GUILD_SERVICES ? code : NONE;
}
// The range check comes first so that NONE never reaches the shift. With owned = 0x5, services 0
// and 2 are owned.
bool Owned(const Page *p, uint32_t s) {
  return s < VN_GUILD_SERVICES && (p->owned >> s & 1);
}

// Enables the button when a service is selected, nothing is pending, the guild does not own it and
// the gold suffices. The tip is set only for an owned or unaffordable service, so it is empty both
// when buying is possible and when nothing is selected.
void UpdateBuy(Page *p) {
  const uint32_t buy = Child(p, VN_SVC_CHILD_BUY);
  if (!buy)
    return;
  const uint32_t s = Selection(p);
  bool enabled = false;
  p->tip.clear();
  if (p->m_pendingService == NONE && s != NONE) {
    const std::u16string name = TextEncodeId(VnGuildServiceGetName(s));
    const uint64_t price = VnGuildServicePrice(s), gold = VnSvc().gold();
    if (Owned(p, s)) {
      p->tip = TextEncodeIdArgs(TEXT_TIP_OWNED, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u);
    } else if (gold < price) {
      // This branch has gold below price, so the unsigned subtraction cannot wrap: a price of 1000
      // with 400 gold reports 600 missing.
      const std::u16string shortfall = VnGuildSvc().formatGold((uint32_t)(price - gold), 0);
      p->tip = TextEncodeIdArgs(TEXT_TIP_SHORT, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_CODED_FIRST + 1,
                                shortfall.c_str(), 0u);
    } else {
      enabled = true;
    }
  }
  FrameEnable(buy, enabled);
  // The tooltip size is in bytes and includes the terminator, so a tip of 10 characters passes 22.
  if (p->tip.empty())
    FrameClearTooltip(buy);
  else
    FrameSetTooltip(buy, 0, UiTipTextProc, (void *)p->tip.c_str(),
                    (uint32_t)((p->tip.size() + 1) * sizeof(char16_t)));
}

// Without a selection the detail row keeps what it last showed.
void UpdateDetail(Page *p) {
  const uint32_t s = Selection(p);
  const uint32_t detail = Child(p, VN_SVC_CHILD_DETAIL);
  if (s == NONE || !detail)
    return;
  VnSend(detail, ROW_MSG_SET_SERVICE, s);
  VnSend(detail, ROW_MSG_SET_OWNED, Owned(p, s));
}

void Create(Page *p, const VendorServiceRecord *r) {
  ASSERT_MSG(r && r->kind == VN_KIND_GUILD_ADD_SERVICE, "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
  const uint32_t frame = p->m_frameId;
  // Has to be read before the rows are made, since each row takes its owned state from it.
  p->owned = VnGuildRecordWord(r, 5);
  p->m_pendingService = NONE;
  VnGuildText(frame, 0, VN_SVC_CHILD_HEADING, TextEncodeId(TEXT_HEADING));
  VnGuildButton(frame, VN_SVC_CHILD_BUY, TEXT_BUY, u"BtnBuy");
  VnGuildButton(frame, VN_SVC_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  const uint32_t list = VnGuildListView(frame, VN_SVC_CHILD_LIST, u"ListServices");
  FrameCreate(frame, STYLE_ROW_DETAIL, VN_SVC_CHILD_DETAIL, RowProc, nullptr, u"Detail");
  // Bits past the table name no service of this client.
  const uint32_t offered = VnGuildRecordWord(r, 4);
  if (offered >> VN_GUILD_SERVICES)
    LogMsgA(2, "vendor: guild services 0x%x past the table left out", offered >> VN_GUILD_SERVICES);
  // Adds one row per offered bit, with the bit number as item code: offered = 0x6 gives rows 1 and
  // 2. Selection and OnResult rely on that code.
  for (uint32_t s = 0; s < VN_GUILD_SERVICES && list; ++s)
    if (offered >> s & 1) {
      const RowCreate row = {s, Owned(p, s)};
      CtlFrameListAddItem(list, 0, s, RowProc, (void *)&row);
    }
  // Runs after the list is filled because both updates read its selection.
  UpdateBuy(p);
  UpdateDetail(p);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameRegisterMessage(frame, UI_MSG_ITEM_GOLD);
  FrameSetFormName(frame, u"VnGuildAddService");
}

// Repeats the conditions of UpdateBuy, so a click that arrives in a state where buying is not
// possible sends nothing.
void Buy(Page *p) {
  const uint32_t s = Selection(p);
  const uint32_t price = VnGuildServicePrice(s);
  if (p->m_pendingService != NONE || s == NONE || Owned(p, s) || (uint64_t)price > (uint64_t)VnSvc().gold())
    return;
  // Set before the request goes out: OnResult ignores answers while this is NONE, so one that came
  // back inside the call would be lost.
  p->m_pendingService = s;
  UpdateBuy(p);
  VnGuildSvc().buyService(s, price, 0, nullptr);
}

void OnNotify(Page *p, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_SVC_CHILD_BUY:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Buy(p);
      break;
    case VN_SVC_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_SVC_CHILD_LIST:
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // The list wraps the row's own notification in its a field. A double click is passed to
        // the Buy button as a click and so takes the same path as pressing it.
        const auto *item = (const FrameNotifyRec *)n->a;
        if (item && item->notifyId == ROW_NOTIFY_DOUBLE_CLICK)
          VnSend(Child(p, VN_SVC_CHILD_BUY), CTL_BTN_MSG_CLICK, 0);
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        UpdateBuy(p);
        UpdateDetail(p);
      }
      break;
    default:
      break;
  }
}

// VENDOR_OPEN is the failure answer, with the error code in words[1]; VENDOR_CLOSE is success.
// Answers for other transaction kinds, or with no purchase pending, are dropped.
void OnResult(Page *p, uint32_t msgId, void *param) {
  const uint32_t *words = VnGuildResultOf(VN_KIND_GUILD_ADD_SERVICE, param);
  if (!words || p->m_pendingService == NONE)
    return;
  const uint32_t s = p->m_pendingService;
  // Cleared before UpdateBuy, which would otherwise keep the button disabled. The local copy still
  // names the bought service.
  p->m_pendingService = NONE;
  if (msgId == UI_MSG_CHAR_VENDOR_OPEN) {
    UpdateBuy(p);
    VnGuildError(p->m_frameId, VN_SVC_CHILD_ERROR,
                 TextEncodeId(VnTransactErrorText(VN_KIND_GUILD_ADD_SERVICE, words[1])));
    return;
  }
  VnSend(CtlFrameListGetItemFrameId(List(p), s), ROW_MSG_SET_OWNED, 1);
  const std::u16string name = TextEncodeId(VnGuildServiceGetName(s));
  VnGuildSvc().displayText(VN_CHAT_CHANNEL_NOTICE,
                           TextEncodeIdArgs(TEXT_BOUGHT, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u));
  // Has to precede the two updates, which read this mask. Service 3 sets 0x8.
  p->owned |= 1u << s;
  UpdateBuy(p);
  if (Selection(p) == s)
    UpdateDetail(p);
}

// Each step takes its share of the remaining rectangle, so the order matters: heading, buttons,
// detail, and the list last with whatever is left.
void Layout(Page *p, const FrameLayoutRec *rec) {
  VnGuildLayout l(p->m_frameId, rec);
  l.Top(Child(p, VN_SVC_CHILD_HEADING), 0.5f);
  l.Buttons(Child(p, VN_SVC_CHILD_CANCEL), Child(p, VN_SVC_CHILD_BUY), 120);
  if (uint32_t detail = Child(p, VN_SVC_CHILD_DETAIL)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, detail, {l.m_rect.x1 - l.m_rect.x0, DETAIL_HEIGHT});
    // The detail row is shown only if it takes at most half of the remaining height: at 150 high
    // it needs 300, and at 280 it is hidden and the list gets all the space.
    const bool fits = size.y <= l.Height() / 2;
    FrameShow(detail, fits);
    if (fits) {
      FrameSetRect(detail, {l.m_rect.x0, l.m_rect.y0}, {l.m_rect.x1 - l.m_rect.x0, size.y});
      FrameMarginsShrink(size.y + 6, FRAME_MARGINS_BOTTOM, &l.m_rect);
    }
  }
  l.Fill(Child(p, VN_SVC_CHILD_LIST));
}

}  // namespace

int32_t VnGuildServiceProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Page *p = CtlRecordCreate<Page>(hdr)) {
        p->m_frameId = hdr->frameId;
        Create(p, VnGuildCreateRecord(param));
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Page *p = CtlRecordGet<Page>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications below FRAME_NOTIFY_EX are left to the default handler.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      OnResult(p, hdr->msgId, param);
      break;
    case UI_MSG_ITEM_GOLD:
      // A change of gold can make the selected service affordable or alter the missing amount in
      // the tip.
      UpdateBuy(p);
      break;
    case VN_SVC_MSG_GET_BUY_TIP:
      if (extra)
        *(const char16_t **)extra = p->tip.empty() ? nullptr : p->tip.c_str();
      return 1;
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
        *rec->desired = {380, 460};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
