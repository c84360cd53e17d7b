// The PvP item and upgrade lists of the equipment window's pages: a list
// filters the PvP item table (base items) or the PvP unlock table (the
// upgrades of one kind) for a character, category, profession, item type
// and slot, keeps one selection and scrolls it into view once the
// entries' texts are in.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/pvpitem/pvpitem_internal.h"

namespace {

enum : int32_t {
  CHILD_HEADER = 0,
  CHILD_VIEW = 1,
};
enum : uint32_t {
  HEADER_TEXT_STYLE = 8,
  VIEW_STYLE = 0x20000,
  TEXT_BASE_HEADER = 394,
  TEXT_UPGRADE_HEADER = 54505,
  NO_CATEGORY = 8,
  SCROLL_TIMER = 1,
};
constexpr float SCROLL_DELAY = 0.25f;

// State of one list frame. Create fixes kindMask and upgrades for good; SetFilter replaces the
// rest and refills the list. The entries then report their texts through EntryNotify, and once all
// have done so a timer scrolls the selection into view. An entry's code in the frame list is also
// its table index, so selected serves as both, with -1 for none.
struct List {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  uint32_t category = NO_CATEGORY;
  uint32_t kindMask = 0;
  uint32_t itemType = PVP_ITEM_TYPE_ANY;
  uint32_t count = 0;  // entries of the last fill
  uint32_t profession = PVP_PROFESSION_NONE;
  // Counts reports from entries whose name and description are both in; compared with count to
  // tell when the entries have their final texts.
  uint32_t arrived = 0;
  int32_t selected = -1;
  bool upgrades = false;
  // Starts as a value no valid filter can carry, so the first filter never looks unchanged to
  // SetFilter.
  uint32_t slot = PVP_SLOT_NONE;
  // Allows one scroll per fill, so that later refreshes don't pull the view away from where the
  // player left it.
  bool timerRan = false;
};

// The frame list is the page inside the view's content frame. The result is 0 while the view or
// its page is missing, and callers have to test for that.
uint32_t Entries(const List *l) {
  const uint32_t view = FrameGetChild(l->m_frameId, CHILD_VIEW);
  return view ? FrameGetChild(FrameGetChild(view, CTL_VIEW_CHILD_CONTENT), 0) : 0;
}

uint32_t EntryFrame(const List *l, uint32_t code) {
  const uint32_t entries = Entries(l);
  return entries ? CtlFrameListGetItemFrameId(entries, code) : 0;
}

uint32_t EntryIndex(uint32_t entry) {
  uint32_t index = 0;
  FrameSendMessage(entry, PVP_ENTRY_MSG_GET_INDEX, nullptr, &index);
  return index;
}

PvpItemEntryState EntryState(uint32_t entry) {
  PvpItemEntryState state = {};
  FrameSendMessage(entry, PVP_ENTRY_MSG_GET_STATE, nullptr, &state);
  return state;
}

// Base items: entry 0 first, then items whose requirement the character
// meets, then by index.
uint32_t BaseAfter(uint32_t a, uint32_t b) {
  const uint32_t ia = EntryIndex(a), ib = EntryIndex(b);
  // Entry 0 never sorts after another, and two zeros give 0, as a strict order requires.
  if (!ia || !ib)
    return ia && !ib;
  const bool ua = EntryState(a).unmet, ub = EntryState(b).unmet;
  // Requirement beats index: item 12 with an unmet requirement comes after item 40 with a met one.
  if (ua != ub)
    return ua;
  return ia > ib;
}

// An id the table refuses leaves the record zeroed and so sorts with key 0.
uint32_t SortKey(uint32_t id) {
  PvpUnlockRecord record = {};
  PvpItemSvc().pvpUnlock(id, &record);
  return record.sortKey;
}

// Upgrades: unlocked first (entry 0 counts as unlocked), then by the
// unlock's sort key.
uint32_t UpgradeAfter(uint32_t a, uint32_t b) {
  const uint32_t ia = EntryIndex(a), ib = EntryIndex(b);
  const bool la = ia && EntryState(a).locked, lb = ib && EntryState(b).locked;
  // The lock state decides before the key, so a locked unlock with key 12 still comes after an
  // unlocked one with key 90.
  if (la != lb)
    return la;
  return SortKey(ia) > SortKey(ib);
}

void Relayout(const List *l) {
  FrameInvalidateLayout(l->m_frameId);
}

void Notify(const List *l, int32_t code) {
  FrameNotifyParent(l->m_frameId, PVP_LIST_NOTIFY_SELECTED, (void *)(intptr_t)code, nullptr);
}

// A code of no shown entry (-1 among them) selects the first shown one.
void Select(List *l, int32_t code, bool notify) {
  // Choosing the selected entry again does nothing and tells nobody, whatever notify says. A code
  // of -1 has to pass, because it asks for the first shown entry.
  if (code >= 0 && code == l->selected)
    return;
  // The old entry may no longer exist, so its frame is looked up before it is told.
  if (l->selected >= 0)
    if (uint32_t old = EntryFrame(l, (uint32_t)l->selected))
      FrameSendMessage(old, PVP_ENTRY_MSG_SELECT, nullptr, nullptr);
  const uint32_t entries = Entries(l);
  uint32_t entry = code >= 0 ? EntryFrame(l, (uint32_t)code) : 0;
  // An entry can exist and still be hidden, as entry 0 is when ShowCurrent finds nothing to show.
  // With code 7 not in the list and 3 shown first, entry 3 is selected; with nothing shown, the
  // code becomes -1.
  if (!entry || !CtlFrameListIsItemShown(entries, (uint32_t)code)) {
    uint32_t first = 0, firstCode = 0;
    if (entries)
      CtlFrameListGetRelativeShownItem(entries, CTL_FRAMELIST_FIRST, 0, &first, &firstCode);
    entry = first;
    code = first ? (int32_t)firstCode : -1;
    // The caller does not get the code it asked for, so the parent has to be told even if notify
    // was false.
    notify = true;
  }
  if (entry)
    FrameSendMessage(entry, PVP_ENTRY_MSG_SELECT, (void *)1, nullptr);
  l->selected = code;
  if (notify)
    Notify(l, code);
}

// Entry 0 of a base item list shows the item worn in the slot when it was
// made here, or, for a hero's armour, whatever it is.
void ShowCurrent(List *l) {
  // Only base lists have an entry for the worn item, and before the first filter there is no slot
  // to look in.
  if (l->upgrades || l->slot >= PVP_SLOT_NONE)
    return;
  const uint32_t entries = Entries(l);
  if (!entries || !CtlFrameListGetItemFrameId(entries, 0))
    return;
  const PvpItemServices &svc = PvpItemSvc();
  const uint32_t item = svc.equippedItem(svc.agentInventory(l->agent), l->slot);
  // Comparing with the whole mask demands every bit of the flag, where a bare bit test would
  // accept any one of them.
  const bool show = item && ((svc.itemFlags(item) & PVP_ITEM_FLAG_PVP) == PVP_ITEM_FLAG_PVP ||
                             (l->agent != svc.controlledAgent() && l->category >= 3));
  CtlFrameListShowItem(entries, 0, show);
  if (!show && l->selected == 0) {
    // Clearing the selection first makes Select skip its own deselection, so the hidden entry is
    // told directly here. Select then moves to the first entry still shown and notifies the
    // parent.
    l->selected = -1;
    if (uint32_t old = EntryFrame(l, 0))
      FrameSendMessage(old, PVP_ENTRY_MSG_SELECT, nullptr, nullptr);
    Select(l, -1, true);
  }
  Relayout(l);
}

// Passes the table index as the item code too, which lets a code from a click or a selection be
// used directly as an index.
uint32_t AddEntry(const List *l, uint32_t index, uint32_t item) {
  const PvpItemEntryCreate create = {l->agent, index, item, l->slot};
  return CtlFrameListAddItem(Entries(l), 0, index,
                             l->upgrades ? PvpItemUpgradeEntryProc : PvpItemBaseEntryProc,
                             (void *)&create);
}

// Kind masks match when they share one bit: a row with 0x6 passes a list with 0x4, and one with
// 0x8 does not. The type must suit both the slot and the category, since several categories can
// share a slot.
bool BaseFits(const List *l, uint32_t index) {
  const PvpItemServices &svc = PvpItemSvc();
  PvpItemRecord r = {};
  if (!svc.pvpItem(index, &r) || !r.present || !(r.kindMask & l->kindMask))
    return false;
  if (r.profession != PVP_PROFESSION_ANY && r.profession != l->profession)
    return false;
  return svc.typeEquipSlot(r.type) == l->slot && PvpItemCategoryOffers(l->category, r.type);
}

// Upgrades are matched by the chosen item's type and never by slot; hidden unlocks are left out
// even if all else fits.
bool UpgradeFits(const List *l, uint32_t id) {
  PvpUnlockRecord r = {};
  if (!PvpItemSvc().pvpUnlock(id, &r) || !r.present || r.hidden || !(r.kindMask & l->kindMask))
    return false;
  if (r.profession != PVP_PROFESSION_ANY && r.profession != l->profession)
    return false;
  return PvpItemUpgradeFits(l->itemType, r.type);
}

void Fill(List *l) {
  // A hero's armour is what it wears: no base items past the weapons.
  if (!l->upgrades && l->category >= 3 && l->agent != PvpItemSvc().controlledAgent())
    return;
  const uint32_t end = l->upgrades ? PVP_UNLOCK_COUNT : PVP_ITEM_COUNT;
  // Starts at 1 because index 0 is reserved for the worn item or the empty choice, which SetFilter
  // adds itself.
  for (uint32_t index = 1; index < end; ++index) {
    if (!(l->upgrades ? UpgradeFits(l, index) : BaseFits(l, index)))
      continue;
    AddEntry(l, index, 0);
    ++l->count;
  }
}

void SetHeader(const List *l) {
  const uint32_t header = FrameGetChild(l->m_frameId, CHILD_HEADER);
  if (!header)
    return;
  if (!l->upgrades) {
    CtlTextSetCodedText(header, TextEncodeId(TEXT_BASE_HEADER));
    return;
  }
  const uint32_t kind = PvpItemSvc().itemTypeText(l->itemType, l->kindMask);
  // A header without a text is hidden, and Layout then gives its room to the view.
  FrameShow(header, kind != 0);
  if (kind)
    CtlTextSetCodedText(header, TextEncodeIdArgs(TEXT_UPGRADE_HEADER, TEXT_PARAM_CODED_FIRST,
                                                 TextEncodeId(kind), 0u));
}

// Applies a new filter by emptying the list and filling it again. It leaves selected at -1: the
// parent has to send PVP_LIST_MSG_SELECT afterwards to get a selection.
void SetFilter(List *l, const PvpItemListFilter *f) {
  ASSERT_MSG(f->slot < PVP_SLOT_NONE, "msg.slot < ITEM_EQUIP_SLOTS");
  ASSERT_MSG(f->profession < PVP_PROFESSION_NONE, "msg.profession < CHAR_PROFESSIONS");
  // Repeats the assertions as a plain test, so a bad filter leaves the list as it was.
  if (f->slot >= PVP_SLOT_NONE || f->profession >= PVP_PROFESSION_NONE)
    return;
  // An unchanged filter keeps the entries, the selection and the scroll position. A new item type
  // alone matters only to upgrades, as BaseFits does not read it.
  if (f->slot == l->slot && f->profession == l->profession && f->agent == l->agent &&
      (!l->upgrades || f->itemType == l->itemType))
    return;
  l->agent = f->agent;
  l->category = f->category;
  l->itemType = f->itemType;
  l->profession = f->profession;
  l->slot = f->slot;
  SetHeader(l);
  // These are reset before any entry is added, since new entries report into arrived, and the old
  // selection names an entry that is about to be cleared.
  l->count = 0;
  l->arrived = 0;
  l->timerRan = false;
  l->selected = -1;
  const uint32_t entries = Entries(l);
  if (!entries)
    return;
  CtlFrameListClear(entries);
  if (!l->upgrades) {
    const PvpItemServices &svc = PvpItemSvc();
    // Entry 0 is added whatever is worn, even nothing; ShowCurrent then decides whether it is
    // seen, and later equip messages can show it again.
    AddEntry(l, 0, svc.equippedItem(svc.agentInventory(l->agent), l->slot));
    ++l->count;
    ShowCurrent(l);
  }
  Fill(l);
  // The empty choice is added only beside real upgrades, so a list with none to offer stays empty
  // and PVP_LIST_MSG_HAS_ENTRIES answers 0.
  if (l->upgrades && !CtlFrameListIsEmpty(entries)) {
    AddEntry(l, 0, 0);
    ++l->count;
  }
  Relayout(l);
}

// Steps from the code of the current entry to the next one, so sorting has to wait until the walk
// is over.
void ForEachEntry(const List *l, uint32_t msgId) {
  const uint32_t entries = Entries(l);
  if (!entries)
    return;
  uint32_t frame = 0, code = 0;
  CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &frame, &code);
  while (frame) {
    FrameSendMessage(frame, msgId, nullptr, nullptr);
    CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_NEXT, code, &frame, &code);
  }
}

// The order depends on the entries' locked and unmet state, so they must be refreshed before this
// runs.
void Resort(const List *l) {
  if (uint32_t entries = Entries(l))
    CtlFrameListSort(entries);
  Relayout(l);
}

void StartScrollTimer(List *l) {
  // Arrived can pass count, because an entry reports again after each refresh; hence the test is
  // not for equality.
  if (!l->timerRan && l->count && l->arrived >= l->count) {
    l->timerRan = true;
    FrameSetTimer(l->m_frameId, SCROLL_TIMER, SCROLL_DELAY);
  }
}

void ScrollToSelection(const List *l) {
  const uint32_t entries = Entries(l), view = FrameGetChild(l->m_frameId, CHILD_VIEW);
  // The selection may have gone between starting the timer and its firing, so everything is looked
  // up afresh.
  if (!entries || !view || l->selected < 0 || !EntryFrame(l, (uint32_t)l->selected))
    return;
  FrameRect entry = {};
  CtlFrameListGetItemRect(entries, (uint32_t)l->selected, &entry);
  CtlViewScrollRectIntoView(view, entry);
}

void EntryNotify(List *l, const FrameNotifyRec *rec) {
  switch (rec->notifyId) {
    case PVP_ENTRY_NOTIFY_CLICKED: {
      const uint32_t code = (uint32_t)(uintptr_t)rec->a;
      const uint32_t entry = EntryFrame(l, code);
      // A locked upgrade neither moves the selection nor reaches the parent.
      if (!entry || EntryState(entry).locked)
        return;
      // Select says nothing when the entry is already selected, so the parent is notified
      // separately and hears of every accepted click.
      Select(l, (int32_t)code, false);
      Notify(l, (int32_t)code);
      break;
    }
    case PVP_ENTRY_NOTIFY_TEXTS:
      ++l->arrived;
      StartScrollTimer(l);
      break;
    // An entry asks for the list's agent while it refreshes; the answer is written into the
    // variable it passed.
    case PVP_ENTRY_NOTIFY_AGENT:
      if (rec->b)
        *(uint32_t *)rec->b = l->agent;
      break;
    default:
      break;
  }
}

// Builds the header and the view but no entries; those come with the first
// PVP_LIST_MSG_SET_FILTER.
void Create(List *l, const PvpItemListCreate *create) {
  l->agent = create->agent;
  l->kindMask = create->kindMask;
  l->upgrades = create->upgradeList != 0;
  const uint32_t frame = l->m_frameId;
  if (uint32_t header = FrameCreate(frame, 0, CHILD_HEADER, CtlTextProc, nullptr, nullptr))
    FrameSetTextStyle(header, HEADER_TEXT_STYLE);
  if (uint32_t view = FrameCreate(frame, VIEW_STYLE, CHILD_VIEW, UiCtlViewProc, nullptr, nullptr)) {
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  // Chosen once, since a list never changes between base items and upgrades.
  if (uint32_t entries = Entries(l))
    CtlFrameListSetSortFunc(entries, l->upgrades ? UpgradeAfter : BaseAfter);
  SetHeader(l);
  FrameRegisterMessage(frame, UI_MSG_PVP_ATTRIB_CHANGED);
  FrameRegisterMessage(frame, UI_MSG_PVP_UNLOCKS_CHANGED);
  // Only a base list has an entry that follows the worn item, so only it listens for equipment
  // changes.
  if (!l->upgrades)
    for (uint32_t msg : {UI_MSG_PVP_EQUIPPED, UI_MSG_PVP_UNEQUIPPED, UI_MSG_PVP_ITEM_GONE})
      FrameRegisterMessage(frame, msg);
}

// Y grows upwards from the bottom edge. With a client height of 300, a header 20 high and a font
// height of 12, the header sits at y 280 and the view takes 0 to 268, leaving a gap of 12.
void Layout(const List *l, const FrameLayoutRec *rec) {
  float top = 0;
  const uint32_t header = FrameGetChild(l->m_frameId, CHILD_HEADER);
  if (header && FrameIsShown(header)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, header, {rec->clientWidth, 0});
    FrameSetRect(header, {0, rec->clientHeight - size.y}, {std::min(size.x, rec->clientWidth), size.y});
    top = size.y + FrameGetFontHeight(l->m_frameId);
  }
  if (uint32_t view = FrameGetChild(l->m_frameId, CHILD_VIEW))
    FrameSetRect(view, {0, 0}, {rec->clientWidth, std::max(0.0f, rec->clientHeight - top)});
  // Entries may report while Fill is still counting them, when arrived and count cannot yet agree;
  // this picks up a list that is already complete.
  StartScrollTimer(const_cast<List *>(l));
}

}  // namespace

int32_t PvpItemListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // For this message param points to a pointer to the create record, hence the double step.
      auto *create = (const PvpItemListCreate *)(param ? *(void **)param : nullptr);
      ASSERT_MSG(create, "msg.createParam");
      if (!create)
        break;
      if (List *l = CtlRecordCreate<List>(hdr)) {
        l->m_frameId = hdr->frameId;
        Create(l, create);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<List>(hdr);
      break;
    default:
      break;
  }
  // Looked up after the first switch, so the create message also passes through the second one
  // with its record in place. Without a record the message gets default handling.
  List *l = PvpRecord<List>(hdr);
  if (!l)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case PVP_LIST_MSG_GET_SELECTION:
      if (extra)
        *(int32_t *)extra = l->selected;
      return 1;
    case PVP_LIST_MSG_HAS_ENTRIES:
      if (extra) {
        const uint32_t entries = Entries(l);
        *(uint32_t *)extra = entries && !CtlFrameListIsEmpty(entries);
      }
      return 1;
    case PVP_LIST_MSG_SELECT:
      // Notify is false, so the parent hears back only when another entry had to be chosen
      // instead.
      Select(l, (int32_t)(intptr_t)param, false);
      return 1;
    case PVP_LIST_MSG_SET_FILTER:
      if (param)
        SetFilter(l, (const PvpItemListFilter *)param);
      return 1;
    case PVP_LIST_MSG_REFRESH:
      ForEachEntry(l, PVP_ENTRY_MSG_REFRESH);
      return 1;
    case UI_MSG_PVP_ATTRIB_CHANGED:
      // Upgrades carry no attribute requirement, so neither their looks nor their order can change
      // here.
      if (!l->upgrades) {
        ForEachEntry(l, PVP_ENTRY_MSG_REFRESH);
        Resort(l);
      }
      break;
    case UI_MSG_PVP_UNLOCKS_CHANGED:
      // The entries refresh themselves on the same broadcast; they may
      // come after the list, so they are refreshed first here.
      ForEachEntry(l, PVP_ENTRY_MSG_REFRESH);
      Resort(l);
      break;
    case UI_MSG_PVP_EQUIPPED:
    case UI_MSG_PVP_UNEQUIPPED:
    case UI_MSG_PVP_ITEM_GONE:
      ShowCurrent(l);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // The frame list wraps an entry's own notification in its item notification; rec->a is the
      // inner record.
      if (rec && rec->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && rec->a) {
        EntryNotify(l, (const FrameNotifyRec *)rec->a);
        return 1;
      }
      break;
    }
    case FRAME_MSG_TIMER:
      ScrollToSelection(l);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(l, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
