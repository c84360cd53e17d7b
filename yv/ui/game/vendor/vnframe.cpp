// The vendor window: a page control with one tab per announced service.
#include "yv/ui/game/vendor/vendor.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccreq.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmanim.h"
#include "yv/ui/game/gmtipitem.h"
#include "yv/ui/game/vendor/vnguild.h"
#include "yv/ui/game/vendor/vnservice.h"
#include "yv/ui/game/vendor/vnunlock.h"

// The sounds are ours: short tones the data generator writes.
const uint32_t VN_SOUND_FILES[VN_SOUNDS] = {164442, 164443, 164444, 164445};

namespace {

// Runs the vendor window: creating it makes one page control, and each VN_MSG_ADD_PAGE then turns
// a service record into a tab by way of the kind table. Tab switches are passed down to the pages,
// and a page's close request destroys the window. The pages reach the item, transaction,
// preference and sound calls through a table that VnSetServices can replace in part. Transaction
// error codes are turned into text ids here too.
struct PageRow {
  FrameProc proc;  // null: no page of this build
  uint32_t title;
};

// One row per service kind, in the kinds' order.
const PageRow s_vendorPages[VN_KINDS] = {
    {VnAcctNameProc, 58765},  // 0 account name
    {VnBuyProc, 964},  // 1 merchant buy
    {VnCollectProc, 968},  // 2 collector exchange
    {VnCraftProc, 972},  // 3 crafting
    {VnCustomizeProc, 977},  // 4 customization
    {VnGuildServiceProc, 980},  // 5 guild services
    {VnGuildFactionProc, 1008},  // 6 guild faction
    {nullptr, 100298},  // 7 no page
    {VnGuildRegisterProc, 1023},  // 8 guild registration
    {VnGuildTabardProc, 1036},  // 9 guild tabard
    {VnTrainerProc, 1038},  // 10 skill trainer
    {VnSellProc, 1045},  // 11 merchant sell
    {VnTradeBuyProc, 1049},  // 12 trader buy
    {VnTradeSellProc, 1056},  // 13 trader sell
    {VnHeroUnlockProc, 36206},  // 14 hero unlock
    {VnItemUnlockProc, 1071},  // 15 item unlock
    {VnSkillUnlockProc, 1077},  // 16 skill unlock
};

struct Vendor {
  uint32_t m_frameId = 0;
  // Doubles as the code of the next tab. It grows only when a page is really added, so codes run
  // from 0 without gaps and OnNotify can loop over them.
  uint32_t m_pageCount = 0;
};

// The extra last slot is shared by the kinds past the table, so with 17 kinds, 17 and 900 together
// log one line.
bool s_loggedKinds[VN_KINDS + 1];

void LogKindOnce(uint32_t kind) {
  bool &logged = s_loggedKinds[kind < VN_KINDS ? kind : VN_KINDS];
  if (!logged)
    LogMsgA(2, "vendor: no page for service kind %u", kind);
  logged = true;
}

void AddPage(Vendor *v, const VendorServiceRecord *r) {
  uint32_t pages = FrameGetChild(v->m_frameId, VN_CHILD_PAGE);
  if (!r || !pages)
    return;
  // The server names the kind: one without a page adds no tab.
  if (r->kind >= VN_KINDS || !s_vendorPages[r->kind].proc) {
    LogKindOnce(r->kind);
    return;
  }
  const PageRow &row = s_vendorPages[r->kind];
  // The first tab gets code 0 because the count is raised after it is read. The record goes on by
  // address and is not copied here, so it must outlive the page control's use of it.
  const CtlPageItem item = {TextEncodeId(row.title), 0, (int32_t)v->m_pageCount++, row.proc,
                            (void *)r};
  CtlPageAddPage(pages, &item);
  FrameRecalcLayout(v->m_frameId);
}

void OnNotify(Vendor *v, const FrameNotifyRec *n) {
  ASSERT_MSG(n->childCode == VN_CHILD_PAGE, "msg.controlId == CTL_PAGE");
  uint32_t pages = FrameGetChild(v->m_frameId, VN_CHILD_PAGE);
  if (n->childCode != VN_CHILD_PAGE || !pages)
    return;
  if (n->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
    // The pages all get the message, not just the one now in front, so a page can also react to
    // being left.
    for (uint32_t code = 0; code < v->m_pageCount; ++code)
      if (uint32_t page = CtlPageGetPageFrame(pages, (int32_t)code))
        FrameSendMessage(page, VN_MSG_TAB_SWITCHED, nullptr, nullptr);
  } else if (n->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY) {
    const auto *page = (const CtlPageNotify *)n->a;
    // Destroying the window also ends the record behind v, so nothing may use v after this.
    if (page && page->notifyId == VN_NOTIFY_CLOSE)
      FrameDestroy(v->m_frameId);
  }
}

// The item entries validate the item first, and the gold and bag entries first ask whether there
// is an inventory. Fallbacks differ: a bad item gives 9 for the equipped slot and ITEM_BAG_SLOTS
// for the bag slot, so callers can't take 0 as the sign of failure everywhere.
const VnServices DEFAULT_SERVICES = {
    .itemData = [](uint32_t item) -> const ItemCliData * {
      return ItemCliValidate(item) ? ItemCliGetData(item) : nullptr;
    },
    .itemQuantity = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0u; },
    .itemCustomized = [](uint32_t item) { return ItemCliValidate(item) && ItemCliIsCustomized(item); },
    .itemEquippedSlot =
        [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetEquippedSlot(item) : 9u; },
    .itemSetMask = [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetWeaponSetMask(item) : 0u; },
    .itemInInventory = [](uint32_t item) { return ItemCliValidate(item) && ItemCliIsInInventory(item); },
    .itemName = [](uint32_t item, uint32_t flags, uint32_t quantity) -> const char16_t * {
      return ItemCliValidate(item) ? ItemCliGetName(item, flags, quantity) : nullptr;
    },
    .itemNameText =
        [](uint32_t item, uint32_t flags, uint32_t quantity, const char16_t **name,
           const char16_t **description) {
          *name = *description = nullptr;
          if (ItemCliValidate(item))
            ItemCliGetNameText(item, flags, quantity, name, description);
        },
    .gold = [] { return ItemCliHasInventory() ? ItemCliGetGold() : 0u; },
    .playerInventory = [] { return ItemCliHasInventory() ? ItemCliGetPlayerInventoryId() : 0u; },
    .equippedItem =
        [](uint32_t inventory, uint32_t slot) {
          uint32_t shown = 0;
          // The call needs somewhere to put its third result, which is dropped here.
          return inventory ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0u;
        },
    .bagItems =
        [](int32_t bag, TArray<uint32_t> *items) {
          if (ItemCliHasInventory())
            ItemCliGetBagItems(bag, items);
        },
    .bagItemId = [](int32_t bag) { return ItemCliHasInventory() ? ItemCliGetBagItemId(bag) : 0u; },
    .itemBagSlot =
        [](uint32_t item) { return ItemCliValidate(item) ? ItemCliGetItemBagSlot(item) : (uint32_t)ITEM_BAG_SLOTS; },
    .transact = CharCliTransactExecute,
    .prefGetFlag = PrefGetFlag,
    .prefSetFlag = PrefSetFlag,
    .playSound = GmTextPopupPlaySound,  // the UI sound of an archive file
    .itemTipProc = GmTipItemProc,
};
VnServices s_services = DEFAULT_SERVICES;

}  // namespace

const VnServices &VnSvc() {
  return s_services;
}

// Entries left null in the argument go back to the default, even if an earlier call had replaced
// them. A null argument resets the whole table.
VnServices VnSetServices(const VnServices *services) {
  VnServices previous = s_services;
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  // The copy goes pointer by pointer, so a member of another size added to VnServices would break
  // it.
  for (size_t i = 0; i < sizeof(VnServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

const VnServices *VnDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Only code 2 depends on the kind: the account name gives 58770, guild registration 1033 and the
// rest 1084. Codes without a case, such as 4, 13 and 16, also end at 1084.
uint32_t VnTransactErrorText(uint32_t kind, uint32_t code) {
  switch (code) {
    case 1: return 58771;
    case 2: return kind == VN_KIND_ACCT_NAME_SET ? 58770 : kind == VN_KIND_GUILD_REGISTER ? 1033 : 1084;
    case 3: return 1083;
    case 5: return 1085;
    case 6: return 1086;
    case 7: return 1088;
    case 8: return 1089;
    case 9: return 1087;
    case 10: return 1055;
    case 11: return 1064;
    case 12: return 1035;
    case 14: return 1034;
    case 15: return 1091;
    case 17: return 1090;
    case 18: return 1092;
    case 19: return 1093;
    default: return 1084;
  }
}

int32_t VendorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Create and destroy have a switch of their own because the record looked up below does not
  // exist before the one and is gone after the other.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      // Without a record no page control is made, and later messages fall through to the default
      // handling.
      if (Vendor *v = CtlRecordCreate<Vendor>(hdr)) {
        v->m_frameId = hdr->frameId;
        FrameCreate(hdr->frameId, VN_STYLE_PAGE_CONTROL, VN_CHILD_PAGE, UiCtlPageProc, nullptr, nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Vendor>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Vendor *v = CtlRecordGet<Vendor>(hdr);
  if (!v)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_MSG_ADD_PAGE:
      AddPage(v, (const VendorServiceRecord *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications below FRAME_NOTIFY_EX, or without a record, are left to the default
      // handling.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(v, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        if (uint32_t pages = FrameGetChild(v->m_frameId, VN_CHILD_PAGE))
          FrameSetRect(pages, {0, 0}, {rec->clientWidth, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default measure runs first, so its size stands when there is no page control;
      // otherwise the page control's own wish replaces it.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      uint32_t pages = FrameGetChild(v->m_frameId, VN_CHILD_PAGE);
      if (rec && rec->desired && pages)
        FrameMeasure(rec->desired, pages, {rec->availWidth, rec->availHeight});
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
