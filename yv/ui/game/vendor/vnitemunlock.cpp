// The component unlock page: twelve item type buttons ask the server for
// the upgrade components of a type, listed grouped by profession; the
// selected one shows in detail with its price and is unlocked with one
// transaction. An unlocked component comes back under a new item id,
// which takes the old row's place.
#include <algorithm>
#include <new>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccreq.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/vendor/vnitem_internal.h"
#include "yv/ui/game/vendor/vnunlock.h"
#include "yv/ui/uierror.h"

namespace {

// Keeps one ItemUnlock record per page frame and changes it in answer to notifications and server
// messages. Checking a type button clears the list and sends the choice; the offer that comes back
// fills the list through OnOffer, and pressing a row runs Select, which updates the detail, the
// price and the unlock button. Unlock raises m_transactionPending before it calls transact, and
// OnResult lowers it, so one transaction runs at a time. Rows sit two lists deep: the outer list
// is keyed by group and the inner ones by item id, so finding a row takes both.
enum : uint32_t {
  TEXT_UNLOCK = 1072,
  TEXT_CANCEL = 967,
  TEXT_HELP = 1073,
  TEXT_TAG = 1076,
  TEXT_NO_PROFESSION = 61766,
  TEXT_TIP_PART = 54505,
  TEXT_TIP_BOTH = 54506,
  STYLE_BUTTON = 0x220000,
  STYLE_LIST = 0x20000,
  STYLE_DETAIL = VN_ITEM_STYLE_DETAIL,
  NAME_COLOR = 0xFFF0F0F0,
  // Twelve types with two cells each, resting and pushed. The count also serves as the answer for
  // a type without a cell.
  TYPE_CELLS = 24,
  TYPE_NONE = ITEM_TYPES,
  // Stands in for a profession when a group gets no header; AddGroup tests for it before it looks
  // up a name.
  NO_HEADER = 11,
  GROUP_CODE = 1,     // + the group key: codes of the outer list
  // Headers share the outer list with the groups, so the two code ranges must not meet. Key 3 has
  // its group at 4 and its header at 103.
  HEADER_CODE = 100,  // + the group key
  TIP_BLOCK_FLAGS = 95,
};
enum : int32_t {
  ITEM_CHILD_TAG = 4,
};
constexpr float SIDE = 32;

// Item type of each filter button, by child code 9 to 20.
const uint32_t TYPE_BY_CODE[12] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};

// Gives the resting cell, an even number; the pushed picture is the next one. The sheet's order
// differs from the button order at the end: type 40 has cell 18 but is the last button, so the
// cell cannot be worked out from the child code.
uint32_t TypeCell(uint32_t type) {
  switch (type) {
    case 0: return 0;
    case 27: return 2;
    case 2: return 4;
    case 15: return 6;
    case 5: return 8;
    case 26: return 10;
    case 32: return 12;
    case 35: return 14;
    case 36: return 16;
    case 40: return 18;
    case 12: return 20;
    case 22: return 22;
    default: return TYPE_CELLS;
  }
}

// Makes an owned copy, so the text can be passed into another encode call without relying on the
// encoder's pointer. Null becomes an empty string.
std::u16string Coded(const char16_t *coded) {
  return coded ? std::u16string(coded) : std::u16string();
}

// ---- Rows -------------------------------------------------------------------------

class CVnUnlockItem : public CVnItem {
public:
  // A cost of 0 is what marks a component as unlocked. An entry without an item is not unlocked.
  bool Unlocked() const { return m_itemId && VnUnlockSvc().itemUnlockCost(m_itemId) == 0; }

  // Runs before any item is set, so the tag starts hidden and Refresh decides whether to show it.
  void CreateChildren() override {
    if (uint32_t name = Child(VN_ITEM_CHILD_NAME))
      CtlTextMlSetColor(name, NAME_COLOR);
    if (uint32_t tag = VnMakeText(m_frameId, 0, ITEM_CHILD_TAG, u"TxtTag", TextEncodeId(TEXT_TAG)))
      FrameShow(tag, false);
  }
  // Clears bit 0 for an unlocked component, for example 0x4d to 0x4c. Because the flags then
  // differ from the base ones, a detail fetches its description again with the unchanged flags.
  void GetNameFlags(uint32_t *flags) override {
    CVnItem::GetNameFlags(flags);
    if (flags && Unlocked())
      *flags &= ~1u;
  }
  void Refresh(bool first) override {
    // The tag and form name are settled when an item is set, or cleared, and not on later updates
    // of the same item. The unlock gives a component a new id, so its state arrives with a new
    // SetItem.
    if (first) {
      const bool unlocked = Unlocked();
      if (uint32_t tag = Child(ITEM_CHILD_TAG))
        FrameShow(tag, unlocked);
      FrameSetFormName(m_frameId, unlocked ? (Detail() ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Unlocked")
                                           : (Detail() ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item"));
    }
    CVnItem::Refresh(first);
  }
  // Works as the base does but passes a different second word in the block. SetItem calls it for
  // list rows and not for the detail.
  void UpdateTooltip() override {
    if (!VnSvc().itemTipProc)
      return;
    const uint32_t block[2] = {m_itemId, TIP_BLOCK_FLAGS};
    FrameSetTooltip(m_frameId, 0, VnSvc().itemTipProc, (void *)block, sizeof block);
  }
  void Layout(float width, float height) override {
    CVnItem::Layout(width, height);
    // The tag ends 4 units from the right edge, in the strip where the base would put a price.
    // These entries create no price child, so the two do not meet.
    if (uint32_t tag = Child(ITEM_CHILD_TAG))
      FrameSetRect(tag, {width - 90, 4}, {86, 16});
  }
};

int32_t UnlockItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Rows and the page's detail both use this procedure; the detail style on the frame tells them
  // apart.
  return VnItemProcWith(hdr, param, extra, [] {
    return (CVnItem *)new (MEM_ALLOC(sizeof(CVnUnlockItem), 0)) CVnUnlockItem;
  });
}

// ---- Item type button --------------------------------------------------------------

HFrameImageList s_backgrounds, s_check, s_highlight;

struct TypeButton {
  uint32_t m_frameId = 0;
  uint32_t type = TYPE_NONE;
};

// Cuts a sheet into 32 by 32 cells. The 256 by 128 button sheet has room for 8 x 4 = 32 of them,
// of which the first 24 are used.
HFrameImageList Sheet(uint32_t fileId, Coord2u sheet, uint32_t cells) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(17, 7, 0, Coord2u(32, 32), sheet, path, cells);
}

// The tooltip names what components of the type fit: one or two parts.
void SetTypeTip(uint32_t button, uint32_t type) {
  // Wraps one text id into the one-part phrase. The inner string is held in a local because its
  // pointer is an argument of the outer encode call.
  auto part = [](uint32_t textId) {
    const std::u16string name = Coded(TextEncodeId(textId));
    return Coded(TextEncodeIdArgs(TEXT_TIP_PART, TEXT_PARAM_CODED_FIRST, name.c_str(), 0u));
  };
  std::u16string first, second;
  // These two types use fixed text ids; the others ask the item service for up to two.
  if (type == 40) {
    first = part(39906);
  } else if (type == 12) {
    first = part(39659);
    second = part(39661);
  } else {
    uint32_t a = VnUnlockSvc().itemTypeText(type, 0x10000), b = VnUnlockSvc().itemTypeText(type, 0x100000);
    // For type 0 the part from the second mask is named first.
    if (type == 0)
      std::swap(a, b);
    if (a != TEXT_ID_NONE)
      first = part(a);
    // If the first part is missing, the second moves into its place, so the two-part phrase is
    // used just when both are filled.
    if (b != TEXT_ID_NONE)
      (first.empty() ? first : second) = part(b);
  }
  // With no part to name, the button's tooltip is left as it was.
  if (first.empty())
    return;
  const std::u16string tip =
      second.empty() ? first
                     : Coded(TextEncodeIdArgs(TEXT_TIP_BOTH, TEXT_PARAM_CODED_FIRST, first.c_str(),
                                              TEXT_PARAM_CODED_FIRST + 1, second.c_str(), 0u));
  // The block is sized in bytes and includes the terminator: a text of 10 units gives 22 bytes.
  FrameSetTooltip(button, 0, UiTipTextProc, (void *)tip.c_str(), (tip.size() + 1) * sizeof(char16_t));
}

int32_t TypeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Names the standard button as the base procedure, so this class adds the type, the tooltip
    // and the drawing on top of it.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // The three lists are shared by all type buttons: made once for the class here and closed at
      // class shutdown, not when a single button goes.
      s_backgrounds = Sheet(VN_ART_ITEM_TYPE_BUTTONS, Coord2u(256, 128), TYPE_CELLS);
      s_check = Sheet(VN_ART_UNLOCK_CHECK, Coord2u(32, 32), 1);
      s_highlight = Sheet(VN_ART_UNLOCK_HIGHLIGHT, Coord2u(32, 32), 1);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (HFrameImageList *list : {&s_backgrounds, &s_check, &s_highlight}) {
        // Each handle is cleared after closing, because the drawing code tests the lists for null
        // before it uses them.
        HandleCloseSafe(*list);
        *list = nullptr;
      }
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (TypeButton *b = CtlRecordCreate<TypeButton>(hdr))
        b->m_frameId = hdr->frameId;
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<TypeButton>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // Messages that arrive without a record, such as before creation has finished, go to the default
  // handling.
  TypeButton *b = CtlRecordGet<TypeButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case VN_PROF_BUTTON_MSG_GET:
      if (extra)
        *(uint32_t *)extra = b->type;
      return 1;
    case VN_PROF_BUTTON_MSG_SET: {
      const uint32_t type = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(type < ITEM_TYPES, "itemType < ITEM_TYPES");
      // TYPE_NONE equals ITEM_TYPES, so this test also refuses the marker for no type.
      if (type >= ITEM_TYPES)
        return 0;
      // The type is stored before the redraw is requested, since drawing picks its cell from it.
      b->type = type;
      SetTypeTip(frame, type);
      FrameContentInvalidate(frame);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {SIDE, SIDE};
      return 1;
    }
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request && request->kind == 0) {
        const uint32_t cell = TypeCell(b->type);
        // Type 27 has cell 2 at rest and 2 + 1 = 3 while pushed. A button whose type has no cell
        // draws no background but can still show its check and highlight.
        if (s_backgrounds && cell < TYPE_CELLS)
          FrameContentAddImage(frame, request->rect, s_backgrounds, cell + (CtlBtnIsPushed(frame) ? 1 : 0),
                               request->layer, request->model);
        if (CtlBtnIsChecked(frame) && s_check)
          FrameContentAddImage(frame, request->rect, s_check, 0, request->layer, request->model);
        if (FrameIsMouseOver(frame) && s_highlight)
          FrameContentAddImage(frame, request->rect, s_highlight, 0, request->layer, request->model);
        return 1;
      }
      // The check is already drawn with the main content, so this request is answered without
      // adding an image or passing it on.
      if (request && request->kind == CTL_BTN_CONTENT_CHECK)
        return 1;
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Page -------------------------------------------------------------------------

struct ItemUnlock {
  uint32_t m_frameId = 0;
  // Nonzero from Unlock until the matching result; meanwhile the unlock button stays disabled.
  uint32_t m_transactionPending = 0;
  // Group key of the selected row, -1 for none. It changes together with selItem, because the
  // inner list must be known to find the row.
  int32_t selGroup = -1;
  uint32_t selItem = 0;
};

uint32_t Child(const ItemUnlock *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}
// The outer list is the first child of the view's content frame. The answer is 0 when the page has
// no view, and the callers check for that.
uint32_t Outer(const ItemUnlock *p) {
  uint32_t view = Child(p, VN_UITEM_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}
// Returns 0 for a group that has not been added yet, which OnOffer takes as the sign to create it.
uint32_t Group(const ItemUnlock *p, uint32_t key) {
  uint32_t outer = Outer(p);
  return outer ? CtlFrameListGetItemFrameId(outer, GROUP_CODE + key) : 0;
}

// Sets the button from the current state and changes nothing else, so it can be called after any
// change. The price child answers whether the cost can be paid; it must have its kind and cost by
// then. Afford starts at 0, so without that child the button stays disabled.
void UpdateUnlock(const ItemUnlock *p) {
  uint32_t afford = 0;
  if (uint32_t price = Child(p, VN_UITEM_CHILD_PRICE))
    FrameSendMessage(price, VN_POINTS_MSG_CAN_AFFORD, nullptr, &afford);
  // An item with cost 0 is already unlocked and keeps the button off, however many points there
  // are.
  const bool enable = !p->m_transactionPending && p->selItem && VnUnlockSvc().itemUnlockCost(p->selItem) && afford;
  if (uint32_t unlock = Child(p, VN_UITEM_CHILD_UNLOCK))
    FrameEnable(unlock, enable);
}

// The summary and the price are given the same kind. For VN_PRICE_NONE no cost is sent and the
// price is hidden, which also frees its strip in Layout.
void SetPriceKind(const ItemUnlock *p, uint32_t kind, uint32_t cost) {
  const uint32_t price = Child(p, VN_UITEM_CHILD_PRICE);
  VnSend(Child(p, VN_UITEM_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND, kind);
  VnSend(price, VN_POINTS_MSG_SET_KIND, kind);
  if (kind != VN_PRICE_NONE)
    VnSend(price, VN_POINTS_MSG_SET_COST, cost);
  if (price)
    FrameShow(price, kind != VN_PRICE_NONE);
}

void ShowDetail(ItemUnlock *p, uint32_t item) {
  const uint32_t detail = Child(p, VN_UITEM_CHILD_DETAIL);
  if (item) {
    const uint32_t cost = VnUnlockSvc().itemUnlockCost(item);
    // An unlocked component has cost 0 and shows without a price, whatever kind its type would
    // have.
    SetPriceKind(p, cost ? VnItemUnlockPriceKind(item) : (uint32_t)VN_PRICE_NONE, cost);
    const VnItemInfo info = {item};
    if (detail) {
      FrameSendMessage(detail, VN_ITEM_MSG_SET_INFO, (void *)&info, nullptr);
      FrameShow(detail, true);
    }
  } else {
    SetPriceKind(p, VN_PRICE_NONE, 0);
    VnSend(detail, VN_ITEM_MSG_CLEAR, 0);
    if (detail)
      FrameShow(detail, false);
  }
  // Comes after SetPriceKind, because the answer about affording depends on the cost sent there.
  // The layout follows, since the price and the detail take room from the list.
  UpdateUnlock(p);
  FrameRecalcLayout(p->m_frameId);
}

// Moves the highlight and the selection together. Item 0 means no selection and stores group -1.
void Select(ItemUnlock *p, int32_t group, uint32_t item) {
  // The old row is found through the old group and id, so it must be deselected before the two
  // fields are overwritten.
  if (p->selItem && p->selGroup >= 0)
    if (uint32_t row = CtlFrameListGetItemFrameId(Group(p, (uint32_t)p->selGroup), p->selItem))
      FrameSendMessage(row, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
  p->selGroup = item ? group : -1;
  p->selItem = item;
  if (item)
    if (uint32_t row = CtlFrameListGetItemFrameId(Group(p, (uint32_t)group), item))
      FrameSendMessage(row, VN_ITEM_MSG_SELECT, nullptr, nullptr);
  ShowDetail(p, item);
}

void ClearOffer(ItemUnlock *p) {
  // Clearing the list removes the rows themselves, so the selection is reset directly and no row
  // is told to deselect.
  if (uint32_t outer = Outer(p))
    CtlFrameListClear(outer);
  p->selGroup = -1;
  p->selItem = 0;
  ShowDetail(p, 0);
}

// Adds an inner list to the outer one, with a header in front unless the profession is NO_HEADER.
// Returns 0 if there is no outer list.
uint32_t AddGroup(ItemUnlock *p, uint32_t key, uint32_t profession) {
  const uint32_t outer = Outer(p);
  if (!outer)
    return 0;
  if (profession != NO_HEADER) {
    const uint32_t agent = VnUnlockSvc().controlledAgent();
    // The group without a profession and the one of the character's primary profession start open;
    // the others start closed.
    const bool open = profession == 0 || profession == VnUnlockSvc().primaryProfession(agent);
    if (uint32_t header = CtlFrameListAddItem(outer, 0, HEADER_CODE + key, UiCtlGroupHeaderProc, nullptr)) {
      const char16_t *name =
          TextEncodeId(profession ? ConstCharGetProfessionName(profession) : (uint32_t)TEXT_NO_PROFESSION);
      FrameSendMessage(header, UI_GROUP_MSG_SET_NAME, (void *)name, nullptr);
      VnSend(header, UI_GROUP_MSG_SET_OPEN, open);
    }
    // The header is added before its list. Their codes share the key, and that is how OnListNotify
    // finds the list a header belongs to.
    const uint32_t group = CtlFrameListAddItem(outer, 0, GROUP_CODE + key, CtlFrameListProc, nullptr);
    CtlFrameListShowItem(outer, GROUP_CODE + key, open);
    return group;
  }
  return CtlFrameListAddItem(outer, 0, GROUP_CODE + key, CtlFrameListProc, nullptr);
}

void OnOffer(ItemUnlock *p, const CharCliVendorListNotice *n) {
  if (n->kind != VN_KIND_UNLOCK_ITEM)
    return;
  // An offer replaces the whole list, and with it the selection, instead of adding to it.
  ClearOffer(p);
  const CharCliIntList &ids = n->lists[0];
  for (uint32_t i = 0; i < ids.count && ids.words; ++i) {
    const uint32_t item = ids.words[i];
    // The server's offer: what cannot be priced is no component to unlock.
    if (VnItemUnlockPriceKind(item) == VN_PRICE_NONE) {
      LogMsgA(2, "vendor: unlock offer item %u is no component of a known item type; left out", item);
      continue;
    }
    // Components whose target type is 0 are grouped by profession; the others go into key 0
    // without a header.
    uint32_t key = 0, profession = NO_HEADER;
    if (VnUnlockSvc().itemTargetType(item) == 0) {
      profession = VnUnlockSvc().itemProfession(item);
      // A profession out of range counts as none, which keeps the key inside the range that
      // OnReplaced and OnListNotify accept.
      if (profession >= CHAR_PROFESSIONS)
        profession = 0;
      key = profession;
    }
    // Groups are made when their first item appears: professions 2, 2, 5 make group 2, reuse it,
    // then make group 5.
    uint32_t group = Group(p, key);
    if (!group)
      group = AddGroup(p, key, profession);
    // The item id is the row's code in its group, so an id that is offered twice is added once.
    if (!group || CtlFrameListGetItemFrameId(group, item))
      continue;
    const VnItemInfo info = {item};
    CtlFrameListAddItem(group, 0, item, UnlockItemProc, (void *)&info);
  }
  UpdateUnlock(p);
  FrameRecalcLayout(p->m_frameId);
}

// The unlocked component's new id takes the old row's place.
void OnReplaced(ItemUnlock *p, const CharCliVendorValues3 *v) {
  // The words are the kind, the old id and the new id.
  if (v->values[0] != VN_KIND_UNLOCK_ITEM)
    return;
  const uint32_t oldItem = v->values[1], newItem = v->values[2];
  const uint32_t outer = Outer(p);
  // The message does not say which group holds the old row, so each possible key is tried.
  for (uint32_t key = 0; outer && key < CHAR_PROFESSIONS; ++key) {
    const uint32_t group = Group(p, key);
    if (!group || !oldItem || !CtlFrameListGetItemFrameId(group, oldItem))
      continue;
    uint32_t frame = 0, prev = 0, next = 0;
    // The neighbours are read before the removal, because afterwards the old row is no longer
    // there to measure from. A null frame means there is no neighbour on that side, and its id is
    // set to 0.
    CtlFrameListGetRelativeItem(group, CTL_FRAMELIST_PREV, oldItem, &frame, &prev);
    if (!frame)
      prev = 0;
    frame = 0;
    CtlFrameListGetRelativeItem(group, CTL_FRAMELIST_NEXT, oldItem, &frame, &next);
    if (!frame)
      next = 0;
    const bool selected = p->selItem == oldItem && p->selGroup == (int32_t)key;
    CtlFrameListRemoveItem(group, oldItem);
    // The selection is dropped along with the row, so that Select below does not look for a row
    // that is gone.
    if (selected) {
      p->selItem = 0;
      p->selGroup = -1;
    }
    // A new id already in the group is not added again, and a new id of 0 just removes the row.
    if (newItem && !CtlFrameListGetItemFrameId(group, newItem)) {
      const VnItemInfo info = {newItem};
      CtlFrameListAddItem(group, 0, newItem, UnlockItemProc, (void *)&info);
      // With rows 10, 20, 30 and 20 turning into 25, prev is 10 and 25 goes right after it. If 10
      // is replaced there is no prev, so the new row goes before 20. A row that was alone needs no
      // move.
      if (prev)
        CtlFrameListMoveItem(group, newItem, CTL_FRAMELIST_NEXT, prev);
      else if (next)
        CtlFrameListMoveItem(group, newItem, CTL_FRAMELIST_PREV, next);
    }
    // Selecting the new id refreshes the detail, the price and the button with the new cost. With
    // a new id of 0 this clears the detail.
    if (selected)
      Select(p, newItem ? (int32_t)key : -1, newItem);
    FrameRecalcLayout(group);
  }
}

void Unlock(ItemUnlock *p) {
  ASSERT_MSG(!p->m_transactionPending, "!m_transactionPending");
  ASSERT_MSG(p->selItem, "selectedItemId");
  // The checks are repeated after the asserts so that the function also returns where an assert
  // does not stop it.
  if (p->m_transactionPending || !p->selItem)
    return;
  const uint32_t items[1] = {p->selItem};
  const uint8_t counts[1] = {1};
  // The give side lists no items; the request names one component with a count of 1 on the
  // receiving side.
  const CharTransactSide give = {0, 0, nullptr, nullptr};
  const CharTransactSide recv = {0, 1, items, counts};
  // Set before the call, because OnResult ignores any answer that arrives while no transaction is
  // pending.
  p->m_transactionPending = 1;
  UpdateUnlock(p);
  VnSvc().transact(VN_KIND_UNLOCK_ITEM, give, recv);
}

void OnResult(ItemUnlock *p, uint32_t msgId, const uint32_t *words) {
  // Answers for other kinds, and answers this page is not waiting for, leave the state alone.
  if (words[0] != VN_KIND_UNLOCK_ITEM || !p->m_transactionPending)
    return;
  p->m_transactionPending = 0;
  UpdateUnlock(p);
  // The close message means success and plays the purchase sound; the list itself is changed by
  // OnReplaced. The open message carries an error code in its second word.
  if (msgId == UI_MSG_CHAR_VENDOR_CLOSE) {
    VnSvc().playSound(VN_SOUND_FILES[VN_SOUND_PURCHASE]);
    return;
  }
  // The error box has a fixed child code, so an earlier one is removed before the next is made.
  if (uint32_t old = Child(p, VN_UITEM_CHILD_ERROR))
    FrameDestroy(old);
  UiErrorBoxCreate(p->m_frameId, VN_UITEM_CHILD_ERROR,
                   TextEncodeId(VnTransactErrorText(VN_KIND_UNLOCK_ITEM, words[1])), false, false);
}

// Unpacks nested notifications. The view's record holds the outer list's record in its a field,
// and for a row press that one holds the inner list's record in the same way.
void OnListNotify(ItemUnlock *p, const FrameNotifyRec *n) {
  if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
    return;
  const auto *outer = (const FrameNotifyRec *)n->a;
  if (!outer)
    return;
  if (outer->childCode >= (int32_t)HEADER_CODE && outer->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
    if (uint32_t list = Outer(p)) {
      // Header 103 belongs to group 1 + 103 - 100 = 4. The header's a field is 1 when the group
      // has been opened.
      CtlFrameListShowItem(list, GROUP_CODE + (uint32_t)outer->childCode - HEADER_CODE, outer->a == (void *)1);
      FrameRecalcLayout(list);
    }
    return;
  }
  const auto *row = outer->notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? (const FrameNotifyRec *)outer->a : nullptr;
  const int32_t key = outer->childCode - (int32_t)GROUP_CODE;
  // Anything that is not a row in a group with a valid key is ignored.
  if (!row || key < 0 || key >= (int32_t)CHAR_PROFESSIONS)
    return;
  // The row's child code is its item id. A double click is sent to the unlock button as a click,
  // so it takes the same path through OnNotify as a real press.
  if (row->notifyId == VN_ITEM_NOTIFY_PRESS)
    Select(p, key, (uint32_t)row->childCode);
  else if (row->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
    VnSend(Child(p, VN_UITEM_CHILD_UNLOCK), CTL_BTN_MSG_CLICK, 0);
}

void OnNotify(ItemUnlock *p, const FrameNotifyRec *n) {
  if (n->childCode >= VN_UITEM_CHILD_TYPE_FIRST && n->childCode <= VN_UITEM_CHILD_TYPE_LAST) {
    // Just the button that becomes checked starts a request; other notifications of the twelve are
    // dropped.
    if (n->notifyId != CTL_BTN_NOTIFY_CHECKED)
      return;
    uint32_t type = TYPE_NONE;
    FrameSendMessage(Child(p, n->childCode), VN_PROF_BUTTON_MSG_GET, nullptr, &type);
    // The old offer goes before the request is sent, so rows of the previous type cannot be
    // selected during the wait.
    ClearOffer(p);
    // The type fills the low 24 bits, and the flag marks the choice as an item type.
    VnUnlockSvc().sendChoice((type & 0xFFFFFF) | VN_CHOICE_ITEM_TYPE);
    return;
  }
  switch (n->childCode) {
    case VN_UITEM_CHILD_UNLOCK:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        Unlock(p);
      break;
    case VN_UITEM_CHILD_CANCEL:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(p->m_frameId, VN_NOTIFY_CLOSE, nullptr, nullptr);
      break;
    case VN_UITEM_CHILD_LIST:
      OnListNotify(p, n);
      break;
    default:
      break;
  }
}

void Create(ItemUnlock *p, const VendorServiceRecord *r) {
  const uint32_t frame = p->m_frameId;
  ASSERT_MSG(r && r->kind == VN_KIND_UNLOCK_ITEM, "createParam.service == CHAR_TRANSACTION_UNLOCK_ITEM");
  if (!r || r->kind != VN_KIND_UNLOCK_ITEM)
    return;
  FrameCreate(frame, VN_SUMMARY_STYLE_INCLUDE_UNLOCKS, VN_UITEM_CHILD_SUMMARY, VnAccountSummaryProc, nullptr,
              u"Summary");
  // The unlock button starts disabled, and the detail and price start hidden, because no row is
  // selected yet.
  if (uint32_t unlock = VnMakeButton(frame, STYLE_BUTTON, VN_UITEM_CHILD_UNLOCK, u"BtnUnlock", TEXT_UNLOCK))
    FrameEnable(unlock, false);
  VnMakeButton(frame, STYLE_BUTTON, VN_UITEM_CHILD_CANCEL, u"BtnCancel", TEXT_CANCEL);
  if (uint32_t detail = FrameCreate(frame, STYLE_DETAIL, VN_UITEM_CHILD_DETAIL, UnlockItemProc, nullptr, u"Detail"))
    FrameShow(detail, false);
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_UITEM_CHILD_LIST, UiCtlViewProc, nullptr, u"ListItems")) {
    // The view's page is a frame list. This is the outer list that Outer finds and that the groups
    // are added to.
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  FrameCreate(frame, VN_POINTS_STYLE_SHOW_AVAILABLE, VN_UITEM_CHILD_POINTS, VnRewardPointsProc, nullptr, u"Points");
  if (uint32_t price = FrameCreate(frame, VN_POINTS_STYLE_COLOR_AFFORD, VN_UITEM_CHILD_PRICE, VnRewardPointsProc,
                                   nullptr, u"Price"))
    FrameShow(price, false);
  if (uint32_t help = FrameCreate(frame, 0, VN_UITEM_CHILD_HELP, CtlTextMlProc, nullptr, u"TxtHelp"))
    CtlTextMlSetCodedText(help, TextEncodeId(TEXT_HELP));
  // The buttons are made from the last code to the first, so the group style falls on the first
  // one created and the rest are plain radio buttons.
  for (int32_t code = VN_UITEM_CHILD_TYPE_LAST; code >= VN_UITEM_CHILD_TYPE_FIRST; --code) {
    const uint32_t style =
        CTL_BTN_STYLE_RADIO | (code == VN_UITEM_CHILD_TYPE_LAST ? (uint32_t)CTL_BTN_STYLE_GROUP : 0u);
    const uint32_t type = TYPE_BY_CODE[code - VN_UITEM_CHILD_TYPE_FIRST];
    uint32_t button = FrameCreate(frame, style, code, TypeButtonProc, nullptr, nullptr);
    // The type is set before the button is checked, because OnNotify reads it back from the
    // button.
    VnSend(button, VN_PROF_BUTTON_MSG_SET, type);
    if (button && type == 0)
      CtlBtnSetChecked(button, true);
  }
  UpdateUnlock(p);
  FrameRegisterMessage(frame, UI_MSG_ACCOUNT_FEATURE_SET);
  FrameRegisterMessage(frame, UI_MSG_CHAR_STAT_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_OPEN);
  FrameRegisterMessage(frame, UI_MSG_CHAR_ITEM_UNLOCK_LIST);
  FrameRegisterMessage(frame, UI_MSG_CHAR_VENDOR_CLOSE);
  FrameRegisterMessage(frame, UI_MSG_CHAR_ITEM_UNLOCK_VALUES);
  FrameSetFormName(frame, u"VnUnlockItem");
}

// Gives 0 for a missing frame. The height offered for measuring is 400.
float Measured(uint32_t frame, float width) {
  FramePoint size = {0, 0};
  if (frame)
    FrameMeasure(&size, frame, {width, 400});
  return size.y;
}

// Y grows upward: top moves down past the help, the points and the type buttons, low moves up past
// the buttons, price, summary and detail, and the list gets what is left between them.
void Layout(const ItemUnlock *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight, m = 6;
  float top = h - m;
  top = VnPlaceRow(Child(p, VN_UITEM_CHILD_HELP), m, top, w - 2 * m,
                   std::max(Measured(Child(p, VN_UITEM_CHILD_HELP), w - 2 * m), 18.0f)) - m;
  top = VnPlaceRow(Child(p, VN_UITEM_CHILD_POINTS), m, top, w - 2 * m, 18) - m;
  float x = m;
  // Twelve buttons take 12 x 32 + 11 x 4 = 428, which fits the page's desired width of 480.
  for (int32_t code = VN_UITEM_CHILD_TYPE_FIRST; code <= VN_UITEM_CHILD_TYPE_LAST; ++code)
    if (uint32_t button = Child(p, code)) {
      FrameSetRect(button, {x, top - SIDE}, {SIDE, SIDE});
      x += SIDE + 4;
    }
  top -= SIDE + m;
  // With buttons 24 high, low starts at 24 + 2 x 6 = 36, and a shown price raises it to 60.
  float low = VnPlaceButtons(Child(p, VN_UITEM_CHILD_CANCEL), Child(p, VN_UITEM_CHILD_UNLOCK), w, m) + 2 * m;
  if (uint32_t price = Child(p, VN_UITEM_CHILD_PRICE); price && FrameIsShown(price)) {
    FrameSetRect(price, {m, low}, {w - 2 * m, 18});
    low += 24;
  }
  const uint32_t summary = Child(p, VN_UITEM_CHILD_SUMMARY), detail = Child(p, VN_UITEM_CHILD_DETAIL);
  // Starts as depleted, so a page without the summary child reserves no space for it.
  uint32_t depleted = 1;
  if (summary)
    FrameSendMessage(summary, VN_SUMMARY_MSG_IS_DEPLETED, nullptr, &depleted);
  const float summaryHeight = depleted ? 0 : Measured(summary, w - 2 * m) + 8;
  const bool hasDetail = detail && p->selItem;
  const float detailHeight = hasDetail ? 120 : 0;
  bool showSummary = !depleted, showDetail = hasDetail;
  // The list keeps at least 60 units, and the summary gives way before the detail. With 200 units
  // free, a summary of 50 and a detail of 120, 30 would be left, so the summary is hidden; without
  // it 80 remain and the detail stays.
  if (top - low - summaryHeight - detailHeight < 60)
    showSummary = false;
  if (top - low - detailHeight < 60)
    showDetail = false;
  if (summary) {
    FrameShow(summary, showSummary);
    if (showSummary) {
      FrameSetRect(summary, {m, low}, {w - 2 * m, summaryHeight});
      low += summaryHeight + m;
    }
  }
  if (detail) {
    // Visibility is decided again at each layout, so a detail hidden for lack of room returns when
    // the page grows.
    FrameShow(detail, showDetail);
    if (showDetail) {
      FrameSetRect(detail, {m, low}, {w - 2 * m, detailHeight});
      low += detailHeight + m;
    }
  }
  // If the fixed parts leave no space, the list gets height 0 and not a negative one.
  if (uint32_t list = Child(p, VN_UITEM_CHILD_LIST))
    FrameSetRect(list, {m, low}, {w - 2 * m, top > low ? top - low : 0});
}

}  // namespace

int32_t VnItemUnlockProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (ItemUnlock *p = CtlRecordCreate<ItemUnlock>(hdr)) {
        p->m_frameId = hdr->frameId;
        // Param points to a pointer to the service record here, and Create builds no children when
        // the record is null or of another kind.
        Create(p, param ? *(const VendorServiceRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ItemUnlock>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  ItemUnlock *p = CtlRecordGet<ItemUnlock>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  const uint32_t *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications below FRAME_NOTIFY_EX are left to the default handling.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case UI_MSG_ACCOUNT_FEATURE_SET:
      // Layout asks the summary again whether it is depleted, so a change in account features can
      // alter the space it needs.
      FrameRecalcLayout(p->m_frameId);
      break;
    case UI_MSG_CHAR_STAT_CHANGED:
      // A change in reward points can change what is affordable, so the button is set again.
      if (words && words[0] == VN_STAT_REWARD_POINTS)
        UpdateUnlock(p);
      break;
    // Both messages end a transaction; OnResult tells success from failure by the message id.
    case UI_MSG_CHAR_VENDOR_OPEN:
    case UI_MSG_CHAR_VENDOR_CLOSE:
      if (words)
        OnResult(p, hdr->msgId, words);
      break;
    case UI_MSG_CHAR_ITEM_UNLOCK_LIST:
      if (param)
        OnOffer(p, (const CharCliVendorListNotice *)param);
      break;
    case UI_MSG_CHAR_ITEM_UNLOCK_VALUES:
      if (param)
        OnReplaced(p, (const CharCliVendorValues3 *)param);
      break;
    case VN_MSG_TAB_SWITCHED:
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The default handling comes first, and the fixed size then replaces what it wrote.
      FrameDefProc(hdr, param, extra);
      const auto *rec = (const FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = {480, 560};
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
