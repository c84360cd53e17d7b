// The player inventory panel: the equipped items and the five carried
// bags as sections of one list, each shown or hidden through the bag
// selector, with one item selected that the page hears about.
#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

// The order on screen, which is also the order in which a new selection is searched. IndexOf has
// to stay its inverse: VN_SECTION_ORDER[IndexOf(s)] must be s.
const uint32_t VN_SECTION_ORDER[VN_SECTIONS] = {VN_SECTION_EQUIPPED, 0, 1, 2, 3, 4};

namespace {

enum : uint32_t {
  TEXT_GOLD = 1043,
  TEXT_EQUIPPED = 1042,
  TEXT_EMPTY = 1041,
  GOLD_LABEL_COLOR = 0xFFFFEAB8,
  STYLE_GOLD_LABEL = 0x10000,
  STYLE_GOLD = 0xC000,
  STYLE_LIST = 0x20000,
  STYLE_HEADER = 0xa4000,
  TEXT_STYLE_HEADER = 8,
  NAME_FLAGS_BAG = 2,
  ITEM_TYPE_HIDDEN = 6,
  EQUIP_SLOTS = 9,
  // Also the bound for bag indices: 0 to 4 are carried bags, and anything from 5 up is treated as
  // outside them.
  BAGS = 5,
};

// Create registers these messages. A new one also needs its case in VnPlayerInventoryProc and in
// OnUiMessage, or it would arrive without effect.
const uint32_t UI_MESSAGES[] = {UI_MSG_ITEM_PLACED, UI_MSG_ITEM_EQUIPPED, UI_MSG_ITEM_REMOVED,
                                UI_MSG_ITEM_UNEQUIPPED, UI_MSG_ITEM_CHANGED};

// The state kept for one panel. selSection -1 goes with selItem 0 and means that nothing is
// selected, so the two are set and cleared together. Which sections are shown is not stored here;
// the bag selector is asked each time.
struct Panel {
  uint32_t m_frameId = 0;
  // Returns true for an item whose row should be hidden. It is called with filterData, and null
  // hides nothing.
  bool (*hide)(uint32_t, void *) = nullptr;
  void *filterData = nullptr;
  FrameProc entryProc = nullptr;
  int32_t selSection = -1;
  uint32_t selItem = 0;
};

// The equipped items come first at 0, and bag 0 follows at 1, up to bag 4 at 5.
uint32_t IndexOf(uint32_t section) {
  return section == VN_SECTION_EQUIPPED ? 0 : section + 1;
}
uint32_t HeaderCode(uint32_t section) {
  return IndexOf(section);
}
// Headers and section lists are items of the same outer list, so their codes must not meet:
// headers use 0 to 5, lists use 7 for the equipped items and 8 to 12 for the bags. OnNotify turns
// these numbers back into sections, so a change here has to be made there too.
uint32_t NestedCode(uint32_t section) {
  return section == VN_SECTION_EQUIPPED ? 7 : section + 8;
}

// The frames are looked up on each call and not kept. A result of 0 means the view is not there,
// and the callers pass that on as no list.
uint32_t OuterList(const Panel *p) {
  uint32_t view = FrameGetChild(p->m_frameId, VN_INV_CHILD_LIST);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}
uint32_t Nested(const Panel *p, uint32_t section) {
  uint32_t outer = OuterList(p);
  return outer ? CtlFrameListGetItemFrameId(outer, NestedCode(section)) : 0;
}
uint32_t Header(const Panel *p, uint32_t section) {
  uint32_t outer = OuterList(p);
  return outer ? CtlFrameListGetItemFrameId(outer, HeaderCode(section)) : 0;
}
// The selector must exist before this can give true, which is why Create makes it before it first
// asks.
bool Shown(const Panel *p, uint32_t section) {
  uint32_t selector = FrameGetChild(p->m_frameId, VN_INV_CHILD_BAG_SELECT);
  return selector && FrameSendMessage(selector, VN_BAG_SELECT_MSG_IS_SHOWN, (void *)(uintptr_t)section, nullptr);
}

// Returns the code of the neighbouring shown row, which is its item id, or 0 for none. Using 0
// this way works because Add takes no item 0.
uint32_t Relative(uint32_t list, uint32_t relation, uint32_t sibling) {
  uint32_t frame = 0, code = 0;
  if (list)
    CtlFrameListGetRelativeShownItem(list, relation, sibling, &frame, &code);
  return frame ? code : 0;
}

void UpdateHeader(const Panel *p, uint32_t section) {
  uint32_t header = Header(p, section);
  if (!header)
    return;
  const char16_t *name = nullptr;
  if (section == VN_SECTION_EQUIPPED) {
    name = TextEncodeId(TEXT_EQUIPPED);
  } else if (uint32_t bagItem = VnSvc().bagItemId((int32_t)section)) {
    name = VnSvc().itemName(bagItem, NAME_FLAGS_BAG, 0);
  }
  if (!name)
    return;
  // Emptiness is judged by shown rows, so a bag whose items are all hidden by the filter also
  // reads as empty. The name is itself coded text and is put inside the empty wording as a coded
  // parameter.
  if (!Relative(Nested(p, section), CTL_FRAMELIST_FIRST, 0))
    name = TextEncodeIdArgs(TEXT_EMPTY, TEXT_PARAM_CODED_FIRST, name, 0u);
  CtlTextSetCodedText(header, name);
}

void Select(Panel *p, int32_t section, uint32_t item) {
  // Choosing the selected item again tells the page nothing.
  if (item == p->selItem)
    return;
  // The old row is found through selSection and selItem, so it has to be deselected before they
  // are overwritten.
  if (p->selItem && p->selSection >= 0)
    if (uint32_t row = CtlFrameListGetItemFrameId(Nested(p, (uint32_t)p->selSection), p->selItem))
      FrameSendMessage(row, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
  if (item) {
    p->selSection = section;
    p->selItem = item;
    VnItemInfo info = {item};
    if (uint32_t row = CtlFrameListGetItemFrameId(Nested(p, (uint32_t)section), item)) {
      FrameSendMessage(row, VN_ITEM_MSG_SELECT, nullptr, nullptr);
      // The row completes the info that began with just the item id. If there is no row, the page
      // still gets the id. The record lives on the stack and is valid only during the
      // notification.
      FrameSendMessage(row, VN_ITEM_MSG_GET_INFO, nullptr, &info);
    }
    FrameNotifyParent(p->m_frameId, VN_INV_NOTIFY_SELECTION, &info, nullptr);
  } else {
    p->selSection = -1;
    p->selItem = 0;
    FrameNotifyParent(p->m_frameId, VN_INV_NOTIFY_SELECTION, nullptr, nullptr);
  }
}

// Forward through the sections from the selected row, then backward with
// wrapping; coming back to the selected section selects nothing.
void SelectNext(Panel *p) {
  const bool had = p->selSection >= 0;
  const uint32_t start = had ? IndexOf((uint32_t)p->selSection) : 0;
  for (uint32_t k = start; k < VN_SECTIONS; ++k) {
    const uint32_t s = VN_SECTION_ORDER[k];
    if (!Shown(p, s))
      continue;
    const uint32_t nested = Nested(p, s);
    // Only the section of the selected row continues from that row; later sections start at their
    // first shown row.
    const uint32_t hit = k == start && p->selItem ? Relative(nested, CTL_FRAMELIST_NEXT, p->selItem)
                                                  : Relative(nested, CTL_FRAMELIST_FIRST, 0);
    if (hit) {
      Select(p, (int32_t)s, hit);
      return;
    }
  }
  // Without a selection the search began at index 0, so every section has already been tried.
  if (!had)
    return;
  if (Shown(p, (uint32_t)p->selSection) && p->selItem)
    if (uint32_t hit = Relative(Nested(p, (uint32_t)p->selSection), CTL_FRAMELIST_PREV, p->selItem)) {
      Select(p, p->selSection, hit);
      return;
    }
  for (uint32_t j = 1; j < VN_SECTIONS; ++j) {
    // Adding VN_SECTIONS keeps the unsigned difference from dropping below zero. From bag 2 at
    // index 3 the order is 2, 1, 0, 5, 4, that is bag 1, bag 0, the equipped items, bag 4 and bag
    // 3. Since the forward search came first, a row in bags 3 or 4 has normally been taken before
    // this.
    const uint32_t s = VN_SECTION_ORDER[(start + VN_SECTIONS - j) % VN_SECTIONS];
    if (!Shown(p, s))
      continue;
    if (uint32_t hit = Relative(Nested(p, s), CTL_FRAMELIST_LAST, 0)) {
      Select(p, (int32_t)s, hit);
      return;
    }
  }
  Select(p, -1, 0);
}

void Add(Panel *p, uint32_t section, uint32_t item) {
  const ItemCliData *data = VnSvc().itemData(item);
  // Create passes on whatever each equipment slot gives, so an item of 0 is dropped here. An item
  // without data is still added; just the hidden type is kept out.
  if (!item || (data && data->type == ITEM_TYPE_HIDDEN))
    return;
  const uint32_t nested = Nested(p, section);
  if (!nested)
    return;
  // An item that is already listed gets a new row in place of a second one. The list is called
  // directly instead of Remove, so the selection stays on the item and its new row is marked again
  // below.
  if (CtlFrameListGetItemFrameId(nested, item))
    CtlFrameListRemoveItem(nested, item);
  const VnItemInfo info = {item};
  uint32_t row = CtlFrameListAddItem(nested, 0, item, p->entryProc, (void *)&info);
  const bool hidden = p->hide && p->hide(item, p->filterData);
  // The row is kept and hidden, not left out, so a later change of the item can show it again.
  if (hidden)
    CtlFrameListShowItem(nested, item, false);
  // Comes after the row has been hidden, because the header counts shown rows.
  UpdateHeader(p, section);
  if (row && item == p->selItem)
    FrameSendMessage(row, VN_ITEM_MSG_SELECT, nullptr, nullptr);
  // The first item that can be seen becomes the selection when there is none, which is how a panel
  // gets its selection on opening.
  if (!p->selItem && Shown(p, section) && !hidden)
    Select(p, (int32_t)section, item);
  FrameNotifyParent(p->m_frameId, VN_INV_NOTIFY_ADDED, (void *)(uintptr_t)item, nullptr);
}

void Remove(Panel *p, uint32_t section, uint32_t item) {
  const uint32_t nested = Nested(p, section);
  if (!nested || !item || !CtlFrameListGetItemFrameId(nested, item))
    return;
  if (item == p->selItem)
    SelectNext(p);
  // The search may have come back to nothing without moving.
  if (item == p->selItem) {
    p->selItem = 0;
    p->selSection = -1;
    FrameNotifyParent(p->m_frameId, VN_INV_NOTIFY_SELECTION, nullptr, nullptr);
  }
  CtlFrameListRemoveItem(nested, item);
  // The row is gone by now, so a bag that lost its last item changes to the empty wording.
  UpdateHeader(p, section);
}

// The header and the list of a section go together. The rows stay in the hidden list, so showing
// the section again needs no rebuilding.
void ShowSection(Panel *p, uint32_t section, bool show) {
  if (uint32_t outer = OuterList(p)) {
    CtlFrameListShowItem(outer, HeaderCode(section), show);
    CtlFrameListShowItem(outer, NestedCode(section), show);
  }
}

// The order matters: the selector comes first because Shown asks it, then the outer list with its
// headers and section lists, and last the items, since Add drops an item whose section list is
// missing.
void Create(Panel *p, const VnPlayerInventoryCreate *create) {
  const uint32_t frame = p->m_frameId;
  if (create) {
    p->hide = create->hide;
    p->filterData = create->filterData;
    p->entryProc = create->entryProc;
  }
  if (!p->entryProc)
    p->entryProc = VnItemProc;
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(frame, msg);
  if (uint32_t label = VnMakeText(frame, STYLE_GOLD_LABEL, VN_INV_CHILD_GOLD_LABEL, u"TxtGold",
                                  TextEncodeId(TEXT_GOLD)))
    CtlTextSetColor(label, GOLD_LABEL_COLOR);
  FrameCreate(frame, STYLE_GOLD, VN_INV_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
  FrameCreate(frame, create ? create->bagSelectStyle : 0, VN_INV_CHILD_BAG_SELECT, VnBagSelectProc,
              nullptr, u"BagSelect");
  if (uint32_t view = FrameCreate(frame, STYLE_LIST, VN_INV_CHILD_LIST, UiCtlViewProc, nullptr, u"ListItems")) {
    // The view's page is the outer list itself, which OuterList then finds as child 0 of the
    // view's content.
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  const uint32_t outer = OuterList(p);
  for (uint32_t s : VN_SECTION_ORDER)
    if (outer) {
      if (uint32_t header = CtlFrameListAddItem(outer, STYLE_HEADER, HeaderCode(s), CtlTextProc, nullptr))
        FrameSetTextStyle(header, TEXT_STYLE_HEADER);
      CtlFrameListAddItem(outer, 0, NestedCode(s), CtlFrameListProc, nullptr);
    }
  // No rows exist yet, so the headers set here read as empty and SelectNext finds nothing. The Add
  // calls below make the first selection, and their order, equipped items and then bags 0 to 4,
  // decides which item it is.
  for (uint32_t s : VN_SECTION_ORDER) {
    const bool shown = Shown(p, s);
    ShowSection(p, s, shown);
    if (shown)
      UpdateHeader(p, s);
    if (!p->selItem || (!shown && p->selSection == (int32_t)s))
      SelectNext(p);
  }
  if (uint32_t inventory = VnSvc().playerInventory())
    for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot)
      Add(p, VN_SECTION_EQUIPPED, VnSvc().equippedItem(inventory, slot));
  TArray<uint32_t> items{64};
  for (uint32_t bag = 0; bag < BAGS; ++bag) {
    // Cleared for each bag so that no item of the bag before can be added to this one.
    items.Clear();
    VnSvc().bagItems((int32_t)bag, &items);
    for (uint32_t i = 0; i < items.Count(); ++i)
      Add(p, bag, items[i]);
  }
  FrameSetFormName(frame, u"VnPlayerInventory");
}

bool OwnInventory(const uint32_t *words) {
  return words && words[0] == VnSvc().playerInventory();
}

// The words depend on the message. Placed and removed carry inventory, item and bag; equipped and
// unequipped carry inventory and item; changed carries the item alone. Bags beyond the five are
// ignored.
void OnUiMessage(Panel *p, uint32_t msgId, const uint32_t *words) {
  if (!words)
    return;
  switch (msgId) {
    case UI_MSG_ITEM_PLACED:
      if (OwnInventory(words) && words[2] < BAGS)
        Add(p, words[2], words[1]);
      break;
    case UI_MSG_ITEM_EQUIPPED:
      if (OwnInventory(words))
        Add(p, VN_SECTION_EQUIPPED, words[1]);
      break;
    case UI_MSG_ITEM_REMOVED:
      if (OwnInventory(words) && words[2] < BAGS)
        Remove(p, words[2], words[1]);
      break;
    case UI_MSG_ITEM_UNEQUIPPED:
      if (OwnInventory(words))
        Remove(p, VN_SECTION_EQUIPPED, words[1]);
      break;
    case UI_MSG_ITEM_CHANGED: {
      // There is no inventory to compare here, so the item's bag and an existing row decide
      // whether the change concerns this panel. The filter is then asked again, as its answer may
      // have changed with the item.
      const uint32_t bag = VnSvc().itemBagSlot(words[0]);
      const uint32_t nested = bag < BAGS ? Nested(p, bag) : 0;
      if (nested && CtlFrameListGetItemFrameId(nested, words[0]))
        CtlFrameListShowItem(nested, words[0], !(p->hide && p->hide(words[0], p->filterData)));
      break;
    }
    default:
      break;
  }
}

void OnNotify(Panel *p, const FrameNotifyRec *n) {
  if (n->childCode == VN_INV_CHILD_BAG_SELECT) {
    const uint32_t s = (uint32_t)(uintptr_t)n->a;
    // The number is checked before it is turned into list codes.
    if (s != VN_SECTION_EQUIPPED && s >= BAGS)
      return;
    if (n->notifyId == VN_BAG_SELECT_NOTIFY_SHOWN) {
      ShowSection(p, s, true);
      UpdateHeader(p, s);
      // Showing a bag leaves an existing selection where it is.
      if (!p->selItem)
        SelectNext(p);
    } else if (n->notifyId == VN_BAG_SELECT_NOTIFY_HIDDEN) {
      ShowSection(p, s, false);
      // SelectNext asks the selector which sections are shown, so the selector must already report
      // this one as hidden. Otherwise the next row of the same section would be chosen.
      if (p->selSection == (int32_t)s)
        SelectNext(p);
    }
    FrameRecalcLayout(p->m_frameId);
    return;
  }
  if (n->childCode != VN_INV_CHILD_LIST || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
    return;
  // The outer list wraps the section list's record, which wraps the row's.
  const auto *outer = (const FrameNotifyRec *)n->a;
  // The inner pointer is read as a record only when the middle one is an item notification too,
  // because other notifications may carry something else there.
  const auto *row = outer && outer->notifyId == CTL_FRAMELIST_NOTIFY_ITEM ? (const FrameNotifyRec *)outer->a : nullptr;
  if (!row || outer->childCode < 7 || outer->childCode > 12)
    return;
  // The reverse of NestedCode: 10 gives bag 2. Codes outside 7 to 12, such as those of the
  // headers, were turned away above.
  const uint32_t section = outer->childCode == 7 ? VN_SECTION_EQUIPPED : (uint32_t)outer->childCode - 8;
  const uint32_t item = (uint32_t)row->childCode;
  if (row->notifyId == VN_ITEM_NOTIFY_PRESS)
    Select(p, (int32_t)section, item);
  else if (row->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
    FrameNotifyParent(p->m_frameId, VN_INV_NOTIFY_DOUBLE_CLICK, (void *)(uintptr_t)item, nullptr);
}

uint32_t FindRow(const Panel *p, uint32_t item) {
  ASSERT_MSG(item, "itemId");
  // An item of 0 becomes BAGS and so finds nothing. Equipped items are not found either, because
  // the search goes by bag.
  const uint32_t bag = item ? VnSvc().itemBagSlot(item) : (uint32_t)BAGS;
  return bag < BAGS ? CtlFrameListGetItemFrameId(Nested(p, bag), item) : 0;
}

// From top to bottom: the gold line is 18 high, the list starts at 22 and the selector takes the
// last 32. The 58 taken from the list is 22 + 32 and a gap of 4. At a height of 400 the list is
// 342 high and ends at 364, with the selector at 368. Below 58 the height stays at 0 instead of
// going negative.
void Layout(const Panel *p, const FrameLayoutRec *rec) {
  const float w = rec->clientWidth, h = rec->clientHeight;
  if (uint32_t selector = FrameGetChild(p->m_frameId, VN_INV_CHILD_BAG_SELECT))
    FrameSetRect(selector, {0, h - 32}, {32.0f * (float)VN_SECTIONS, 32});
  if (uint32_t label = FrameGetChild(p->m_frameId, VN_INV_CHILD_GOLD_LABEL))
    FrameSetRect(label, {0, 0}, {w * 0.5f, 18});
  if (uint32_t gold = FrameGetChild(p->m_frameId, VN_INV_CHILD_GOLD))
    FrameSetRect(gold, {w * 0.5f, 0}, {w * 0.5f, 18});
  if (uint32_t list = FrameGetChild(p->m_frameId, VN_INV_CHILD_LIST))
    FrameSetRect(list, {0, 22}, {w, h > 58 ? h - 58 : 0});
}

}  // namespace

// The same lookup as Nested, for callers that hold just the panel's frame. It gives 0 if the panel
// has no list.
uint32_t VnPlayerInventorySectionList(uint32_t panel, uint32_t section) {
  uint32_t view = FrameGetChild(panel, VN_INV_CHILD_LIST);
  uint32_t outer = view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
  return outer ? CtlFrameListGetItemFrameId(outer, NestedCode(section)) : 0;
}

int32_t VnPlayerInventoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Panel *p = CtlRecordCreate<Panel>(hdr)) {
        p->m_frameId = hdr->frameId;
        // The message holds a pointer to the creation pointer, hence the double step. Either may
        // be null, and Create then uses its defaults.
        Create(p, param ? *(const VnPlayerInventoryCreate *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      // The record goes before the default handling, and any message without a record is passed
      // straight to FrameDefProc below.
      CtlRecordDestroy<Panel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Panel *p = CtlRecordGet<Panel>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_INV_MSG_ITEM_FRAME: {
      const uint32_t row = FindRow(p, (uint32_t)(uintptr_t)param);
      // The row is given both as the result and through extra, so a caller may use either; extra
      // may be null.
      if (extra)
        *(uint32_t *)extra = row;
      return (int32_t)row;
    }
    case VN_INV_MSG_ITEM_IS_SHOWN: {
      const uint32_t item = (uint32_t)(uintptr_t)param;
      const uint32_t row = FindRow(p, item);
      // The row's parent is its section list, which is the list that knows whether the row is
      // hidden.
      const bool shown = row && CtlFrameListIsItemShown(FrameGetParent(row), item);
      if (extra)
        *(uint32_t *)extra = shown;
      return shown;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      // Notifications from FRAME_NOTIFY_EX up end here with 1, even when OnNotify has no use for
      // them. Lower ones go on to the default handling.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(p, (const FrameLayoutRec *)param);
      return 1;
    case UI_MSG_ITEM_PLACED:
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_REMOVED:
    case UI_MSG_ITEM_UNEQUIPPED:
    case UI_MSG_ITEM_CHANGED:
      // The message still goes on to FrameDefProc after the panel has used it.
      OnUiMessage(p, hdr->msgId, (const uint32_t *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
