// The PvP equipment creation window: for the player's character or an
// active hero, a category page per equipment slot with a base item list,
// up to three upgrade lists and a dye colour picker; the create button
// asks the game server to make the chosen item, equipped at once unless
// the player turns that off.
#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/item/cli/itcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/pvpitem/pvpitem_internal.h"

namespace {

// The TEXT_ values are text ids that go through TextEncodeId. TEXT_CREATE labels both the create
// button and the Yes button of the replace box, so changing it changes both.
enum : uint32_t {
  STYLE_ROSTER = 0x300,
  STYLE_BUTTON = 0x20100,
  STYLE_CHECK = 0x8100,
  STYLE_TABS = 0x100,
  STYLE_TEXT = 0x100,
  STYLE_PICKER = 0x100,
  STYLE_BOX_REPLACE = 0x254030,
  STYLE_BOX_KEPT = 0x288030,
  TEXT_CREATE = 50505,
  TEXT_EQUIP = 50504,
  TEXT_NOTE = 70165,
  TEXT_PAGE_LABEL = 50506,
  TEXT_REPLACE = 55532,
  TEXT_NO = 26,
  TEXT_KEPT = 70164,
  TEXT_OK = 23,
  MIN_CREATE_WIDTH = 120,
};

// Runs parallel to UPGRADE_KINDS: list i is created with kind i, and a preselected upgrade is
// matched to its list through the same index. Reorder both arrays together.
const int32_t UPGRADE_LISTS[3] = {PVP_PAGE_CHILD_UPGRADES_A, PVP_PAGE_CHILD_UPGRADES_B,
                                  PVP_PAGE_CHILD_UPGRADES_C};
const uint32_t UPGRADE_KINDS[3] = {PVP_KIND_A, PVP_KIND_B, PVP_KIND_C};

// Sends a message whose payload is a plain number packed into the pointer argument. Frame 0 is
// skipped, so callers can pass the result of a child or page lookup straight in.
void Send(uint32_t frame, uint32_t msgId, uintptr_t value) {
  if (frame)
    FrameSendMessage(frame, msgId, (void *)value, nullptr);
}

// Returns -1 when the list does not exist or leaves the answer untouched, which keeps "nothing
// selected" apart from a selected code 0.
int32_t ListSelection(uint32_t list) {
  int32_t code = -1;
  if (list)
    FrameSendMessage(list, PVP_LIST_MSG_GET_SELECTION, nullptr, &code);
  return code;
}

// Compares against the whole mask instead of testing for nonzero, so if the flag constant has
// several bits, all of them must be set.
bool MadeHere(uint32_t flags) {
  return (flags & PVP_ITEM_FLAG_PVP) == PVP_ITEM_FLAG_PVP;
}

// ---- Page --------------------------------------------------------------------------

struct Page {
  // State kept per category page. The category is fixed at creation, while the agent follows the
  // roster through PVP_PAGE_MSG_SET_AGENT.
  uint32_t m_frameId = 0;
  uint32_t category = 0;
  uint32_t agent = 0;
};

uint32_t Child(const Page *p, int32_t code) {
  return FrameGetChild(p->m_frameId, code);
}

bool Shown(uint32_t frame) {
  return frame && FrameIsShown(frame);
}

uint32_t Slot(const Page *p) {
  return PvpItemGetCategory(p->category).slot;
}

// Points the three upgrade lists at an item type, profession and slot, selects upgrades in them
// and hides the lists that end up empty. Refresh passes the upgrades found in the equipment
// template; ChoseItem passes none, so that a selection a list still holds is left alone.
void SetUpgradeFilters(Page *p, uint32_t profession, uint32_t type, uint32_t slot,
                       const uint32_t *preselected, uint32_t count) {
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t list = Child(p, UPGRADE_LISTS[i]);
    if (!list)
      continue;
    // Shown again first, because an earlier call with another item type may have hidden the list;
    // it is hidden again below if this filter leaves nothing in it.
    FrameShow(list, true);
    const PvpItemListFilter filter = {p->agent, p->category, type, profession, slot};
    FrameSendMessage(list, PVP_LIST_MSG_SET_FILTER, (void *)&filter, nullptr);
    // Takes the first preselected upgrade whose kind fits this list and stops, so each list gets
    // at most one. An id without an unlock record is passed over.
    for (uint32_t n = 0; n < count; ++n) {
      PvpUnlockRecord record = {};
      if (PvpItemSvc().pvpUnlock(preselected[n], &record) && (record.kindMask & UPGRADE_KINDS[i])) {
        Send(list, PVP_LIST_MSG_SELECT, preselected[n]);
        break;
      }
    }
    // Falls back to code 0 only when the caller named no upgrades and the list has no selection of
    // its own. With upgrades named but none fitting, the list is left as the filter made it.
    if (ListSelection(list) < 0 && !count)
      Send(list, PVP_LIST_MSG_SELECT, 0);
    uint32_t has = 0;
    FrameSendMessage(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
    if (!has)
      FrameShow(list, false);
  }
  // Lists may have appeared or vanished, and LayoutPage sizes the columns by how many are shown.
  FrameInvalidateLayout(p->m_frameId);
}

// Refills the page from the agent's equipment template: filters the item list, finds the template
// entry for this page's slot, preselects its upgrades and then its base item. Does nothing while
// the agent has no valid profession.
void Refresh(Page *p) {
  const PvpItemServices &svc = PvpItemSvc();
  const uint32_t profession = svc.profession(p->agent);
  if (profession >= PVP_PROFESSION_NONE)
    return;
  const uint32_t slot = Slot(p);
  const PvpItemListFilter filter = {p->agent, p->category, PVP_ITEM_TYPE_ANY, profession, slot};
  const uint32_t items = Child(p, PVP_PAGE_CHILD_ITEMS);
  FrameSendMessage(items, PVP_LIST_MSG_SET_FILTER, (void *)&filter, nullptr);
  const uint32_t inventory = svc.agentInventory(p->agent);
  ItemCliEquipTemplate tpl = {};
  // Points into the local tpl, so it must not outlive this call.
  const ItemCliEquipTemplateEntry *found = nullptr;
  PvpItemRecord record = {};
  if (svc.equipmentTemplate(inventory, &tpl)) {
    // The count is capped at the array size, so a larger count in the template cannot read past
    // the entries.
    for (uint32_t i = 0; i < std::min<uint32_t>(tpl.count, ITEM_EQUIP_TEMPLATE_ENTRIES); ++i) {
      // Several categories can share a slot, so a matching slot is not enough: the entry's item
      // type must also be one this category offers. An entry with index 0 has no record to check
      // and is accepted on the slot alone.
      const ItemCliEquipTemplateEntry &e = tpl.entries[i];
      if (e.equipSlot != slot)
        continue;
      // Items past the table come from the server's data: they are no
      // template of ours.
      if (e.pvpItemIndex == 0 ||
          (svc.pvpItem(e.pvpItemIndex, &record) && PvpItemCategoryOffers(p->category, record.type))) {
        found = &e;
        break;
      }
    }
  }
  if (found) {
    // Gathers the usable upgrade ids, dropping zeros and ids outside the unlock table; n can be 0,
    // in which case the lists fall back as for a freshly picked item.
    uint32_t ids[ITEM_UPGRADE_SLOTS], n = 0;
    for (uint32_t i = 0; i < std::min<uint32_t>(found->unlockCount, ITEM_UPGRADE_SLOTS); ++i)
      if (found->unlockIds[i] && found->unlockIds[i] < PVP_UNLOCK_COUNT)
        ids[n++] = found->unlockIds[i];
    // For index 0 the record was not filled from this entry and may still hold an earlier,
    // rejected one, so the type comes from the slot instead.
    const uint32_t type = found->pvpItemIndex ? record.type : PvpItemSlotDefaultType(slot);
    SetUpgradeFilters(p, profession, type, slot, ids, n);
  }
  const uint32_t worn = svc.equippedItem(inventory, slot);
  // If the worn item already carries the PvP flag, the item list is set to 0 instead of the
  // template's item. An empty slot or an item without the flag allows the preselection.
  const bool preselect = !(worn && MadeHere(svc.itemFlags(worn)));
  Send(items, PVP_LIST_MSG_SELECT, found && preselect ? found->pvpItemIndex : 0);
}

// Reacts to a pick in the base item list by refiltering the upgrade lists for that item's type.
// Codes of 0 or less name no item and leave the upgrade lists as they are.
void ChoseItem(Page *p, int32_t code) {
  if (code <= 0)
    return;
  const PvpItemServices &svc = PvpItemSvc();
  const uint32_t profession = svc.profession(p->agent);
  PvpItemRecord record = {};
  if (profession >= PVP_PROFESSION_NONE || !svc.pvpItem((uint32_t)code, &record))
    return;
  SetUpgradeFilters(p, profession, record.type, svc.typeEquipSlot(record.type), nullptr, 0);
}

// Stores the agent and decides whether the colour picker applies. For example, category 4 shows it
// for the controlled character but not for a hero, category 3 also loses it for professions 6 and
// 9, and category 0 has it for everyone. The lists are not refiltered here; that waits for
// Refresh.
void SetAgent(Page *p, uint32_t agent) {
  p->agent = agent;
  const uint32_t profession = PvpItemSvc().profession(agent);
  const bool hidden = (agent != PvpItemSvc().controlledAgent() && p->category >= 3) ||
                      (p->category == 3 && (profession == 6 || profession == 9));
  if (uint32_t picker = Child(p, PVP_PAGE_CHILD_COLORS))
    FrameShow(picker, !hidden);
  FrameInvalidateLayout(p->m_frameId);
}

// Collects the page's current choice. A missing selection (-1) becomes 0, and hidden upgrade lists
// or a hidden picker count as 0 even if they still hold a selection, so a leftover choice from
// another item type is not sent.
PvpItemSelection Selection(const Page *p) {
  PvpItemSelection s = {};
  s.item = (uint32_t)std::max(0, ListSelection(Child(p, PVP_PAGE_CHILD_ITEMS)));
  for (uint32_t i = 0; i < 3; ++i) {
    const uint32_t list = Child(p, UPGRADE_LISTS[i]);
    s.upgrades[i] = Shown(list) ? (uint32_t)std::max(0, ListSelection(list)) : 0;
  }
  const uint32_t picker = Child(p, PVP_PAGE_CHILD_COLORS);
  if (Shown(picker)) {
    // The index is unsigned and range checked, so an answer such as -1 turns into a huge number
    // and yields colour 0 instead of reading outside the table.
    const uint32_t index = (uint32_t)FrameSendMessage(picker, GM_CTL_COLOR_PICK_MSG_GET_SELECTED,
                                                      nullptr, nullptr);
    s.color = index < PVP_DYE_COLORS ? PVP_ITEM_DYE_COLORS[index] : 0;
  }
  return s;
}

// Maps a colour value back to its picker index; a value that is not in the dye table changes
// nothing.
void SetColor(const Page *p, uint32_t color) {
  for (uint32_t i = 0; i < PVP_DYE_COLORS; ++i)
    if (PVP_ITEM_DYE_COLORS[i] == color)
      Send(Child(p, PVP_PAGE_CHILD_COLORS), GM_CTL_COLOR_PICK_MSG_SELECT, i);
}

// Builds the page's children. An out-of-range category falls back to 0, and agent and category are
// copied because the create record belongs to the caller.
void CreatePage(Page *p, const PvpItemPageCreate *create) {
  p->agent = create->agent;
  p->category = create->category < PVP_CATEGORIES ? create->category : 0;
  const uint32_t frame = p->m_frameId;
  const GmCtlColorPickCreate colors = {PVP_ITEM_DYE_COLORS, false, false, PVP_DYE_COLORS, 1,
                                       PVP_DYE_COLORS};
  FrameCreate(frame, STYLE_PICKER, PVP_PAGE_CHILD_COLORS, GmCtlColorPickProc, (void *)&colors,
              nullptr);
  if (uint32_t label = FrameCreate(frame, STYLE_TEXT, PVP_PAGE_CHILD_LABEL, CtlTextProc, nullptr,
                                   nullptr))
    CtlTextSetCodedText(label, TextEncodeId(TEXT_PAGE_LABEL));
  const PvpItemListCreate items = {p->agent, PVP_KIND_ALL, 0};
  if (uint32_t list = FrameCreate(frame, 0, PVP_PAGE_CHILD_ITEMS, PvpItemListProc, (void *)&items,
                                  nullptr))
    FrameSetZOrder(list, 1);
  for (uint32_t i = 0; i < 3; ++i) {
    const PvpItemListCreate upgrades = {p->agent, UPGRADE_KINDS[i], 1};
    // Hidden until an item gives them something to list.
    if (uint32_t list = FrameCreate(frame, 0, UPGRADE_LISTS[i], PvpItemListProc,
                                    (void *)&upgrades, nullptr))
      FrameShow(list, false);
  }
  // Last, because it shows or hides the picker, which must exist by then.
  SetAgent(p, p->agent);
}

// Places a child by its distance y from the top of a parent that is
// height high (frames count y from the bottom).
void PlaceChild(uint32_t child, float height, float x, float y, float w, float h) {
  // Negative sizes become 0 before the flip. With height 300, y 20 and h 50 the child's bottom
  // edge lands at 300 - 20 - 50 = 230.
  w = std::max(0.0f, w);
  h = std::max(0.0f, h);
  if (child)
    FrameSetRect(child, {x, height - y - h}, {w, h});
}

// Lays out two columns under the label: base items on the left, upgrade lists on the right. A
// third upgrade list goes under the items on the left, and the picker sits at the bottom of that
// column. Hidden children take no space.
void LayoutPage(const Page *p, const FrameLayoutRec *rec) {
  const float line = FrameGetFontHeight(p->m_frameId), half = std::ceil(line / 2);
  float top = 0;
  if (uint32_t label = Child(p, PVP_PAGE_CHILD_LABEL)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, label, {rec->clientWidth, 0});
    PlaceChild(label, rec->clientHeight, 0, 0, size.x, size.y);
    top = size.y + line;
  }
  const float height = std::max(0.0f, rec->clientHeight - top);
  // Half a line is taken off each column, leaving a full gap between them: with width 400 and half
  // 8, each column is 192 wide and the right one starts at 208.
  const float column = std::max(0.0f, rec->clientWidth / 2 - half);
  const float halfHeight = std::max(0.0f, height / 2 - half);
  const float right = rec->clientWidth - column;
  const uint32_t picker = Child(p, PVP_PAGE_CHILD_COLORS);
  const bool pickerShown = Shown(picker);
  // Takes a tenth of half the height. For height 400 and half 8, halfHeight is 192 and the picker
  // is 19.2 high, so without a third list the items get 400 - 19.2 - 8 = 372.8.
  const float pickerHeight = pickerShown ? halfHeight / 10 : 0;
  if (pickerShown)
    PlaceChild(picker, rec->clientHeight, 0, top + height - pickerHeight, column, pickerHeight);
  uint32_t shown[3], n = 0;
  for (int32_t code : UPGRADE_LISTS)
    if (uint32_t list = Child(p, code); Shown(list))
      shown[n++] = list;
  float itemsHeight = height;
  if (n == 3)
    itemsHeight = halfHeight;
  else if (pickerShown)
    itemsHeight = height - pickerHeight - half;
  PlaceChild(Child(p, PVP_PAGE_CHILD_ITEMS), rec->clientHeight, 0, top, column, itemsHeight);
  if (n == 1) {
    PlaceChild(shown[0], rec->clientHeight, right, top, column, height);
  } else if (n >= 2) {
    PlaceChild(shown[0], rec->clientHeight, right, top, column, halfHeight);
    PlaceChild(shown[1], rec->clientHeight, right, top + height - halfHeight, column, halfHeight);
  }
  if (n == 3) {
    // Shortens the third list from below so it ends half a line above the picker. With the same
    // numbers it starts at 208 and is 192 - 27.2 = 164.8 high, ending at 372.8, while the picker
    // starts at 380.8.
    const float raise = pickerShown ? pickerHeight + half : 0;
    PlaceChild(shown[2], rec->clientHeight, 0, top + height - halfHeight, column,
               halfHeight - raise);
  }
}

// ---- Window ------------------------------------------------------------------------

struct Window {
  // State of the whole window. ready turns true once the unlock data has arrived, and until then
  // the create button stays disabled and template messages are ignored.
  uint32_t m_frameId = 0;
  bool ready = false;
};

uint32_t Child(const Window *w, int32_t code) {
  return FrameGetChild(w->m_frameId, code);
}

// The roster's selection decides whom the window works for; with no roster or nothing selected it
// is the controlled character.
uint32_t Agent(const Window *w) {
  uint32_t agent = 0;
  if (uint32_t roster = Child(w, PVP_CREATE_CHILD_ROSTER))
    FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
  return agent ? agent : PvpItemSvc().controlledAgent();
}

uint32_t Tabs(const Window *w) {
  return Child(w, PVP_CREATE_CHILD_TABS);
}

int32_t CurrentCategory(const Window *w) {
  return Tabs(w) ? CtlPageGetCurrentPage(Tabs(w)) : -1;
}

// Page codes are the category numbers given in CreateWindow. Returns 0 without tabs or for a
// negative category, which callers take as "no page".
uint32_t PageFrame(const Window *w, int32_t category) {
  return Tabs(w) && category >= 0 ? CtlPageGetPageFrame(Tabs(w), category) : 0;
}

void ForEachPage(const Window *w, uint32_t msgId, uintptr_t value) {
  for (int32_t c = 0; c < (int32_t)PVP_CATEGORIES; ++c)
    Send(PageFrame(w, c), msgId, value);
}

// Asks the current page, which fills the struct through the extra pointer. Without a page the
// result stays all zero, which reads as no item chosen.
PvpItemSelection CurrentSelection(const Window *w) {
  PvpItemSelection s = {};
  if (uint32_t page = PageFrame(w, CurrentCategory(w)))
    FrameSendMessage(page, PVP_PAGE_MSG_GET_SELECTION, nullptr, &s);
  return s;
}

// Only the return value matters here; the template itself is thrown away.
bool HasTemplate(const Window *w) {
  ItemCliEquipTemplate tpl = {};
  return PvpItemSvc().equipmentTemplate(PvpItemSvc().agentInventory(Agent(w)), &tpl);
}

// Sets the button from the current state alone, so it also turns the button back on after
// CreateItem has disabled it.
void UpdateCreate(const Window *w) {
  if (uint32_t button = Child(w, PVP_CREATE_CHILD_CREATE))
    FrameEnable(button, w->ready && HasTemplate(w));
}

// Shows either the equip check box or the note, as both share one place in LayoutWindow. The check
// box needs the controlled character and a chosen base item. CreateItem treats a hidden check box
// as "equip", so hiding it also changes what creating does.
void UpdateNote(const Window *w) {
  const bool check =
      Agent(w) == PvpItemSvc().controlledAgent() && CurrentSelection(w).item != 0;
  if (uint32_t equip = Child(w, PVP_CREATE_CHILD_EQUIP))
    FrameShow(equip, check);
  if (uint32_t note = Child(w, PVP_CREATE_CHILD_NOTE))
    FrameShow(note, !check);
  FrameInvalidateLayout(w->m_frameId);
}

// Opens the tab that matches what the agent holds: the item in slot 0, or else slot 1, is tried
// against categories 0 to 2. With neither slot filled, or a type none of the three offers,
// category 3 opens.
void SelectInitialCategory(const Window *w) {
  const PvpItemServices &svc = PvpItemSvc();
  const uint32_t inventory = svc.agentInventory(Agent(w));
  uint32_t item = svc.equippedItem(inventory, 0);
  if (!item)
    item = svc.equippedItem(inventory, 1);
  int32_t category = 3;
  if (item) {
    const uint32_t type = svc.itemType(item);
    for (int32_t c = 0; c < 3; ++c)
      if (PvpItemCategoryOffers((uint32_t)c, type)) {
        category = c;
        break;
      }
  }
  if (Tabs(w))
    CtlPageSelectPage(Tabs(w), category);
  UpdateNote(w);
}

// ready is set first because UpdateCreate reads it. Without a template the pages are left alone;
// the UI_MSG_PVP_EQUIP_TEMPLATE handler refreshes them when one arrives.
void BecomeReady(Window *w) {
  w->ready = true;
  if (HasTemplate(w))
    ForEachPage(w, PVP_PAGE_MSG_REFRESH, 0);
  UpdateCreate(w);
}

uint32_t MessageBox(const Window *w, int32_t code, uint32_t style, uint32_t textId) {
  // An earlier box with the same code is destroyed first, so repeated clicks do not pile up boxes.
  if (uint32_t old = Child(w, code))
    FrameDestroy(old);
  return FrameCreate(w->m_frameId, style, code, DlgMsgProc, (void *)TextEncodeId(textId), nullptr);
}

// Sends the current page's selection to the server, or opens a message box and returns without
// sending. The Yes answer of the replace box calls it again with skipChecks, and everything is
// read afresh then, so what gets made is the selection at that moment.
void CreateItem(Window *w, bool skipChecks) {
  const PvpItemServices &svc = PvpItemSvc();
  const int32_t category = CurrentCategory(w);
  if (category < 0 || category >= (int32_t)PVP_CATEGORIES)
    return;
  const PvpItemSelection s = CurrentSelection(w);
  const uint32_t inventory = svc.agentInventory(Agent(w));
  if (!inventory)
    return;
  const uint32_t check = Child(w, PVP_CREATE_CHILD_EQUIP);
  const bool equip = !Shown(check) || CtlBtnIsChecked(check);
  // These defaults mean the item is made without being equipped; they are replaced only when equip
  // is true.
  uint32_t slot = PVP_SLOT_NONE, equipArg = PVP_EQUIP_ARG_KEEP;
  if (equip) {
    slot = PvpItemGetCategory((uint32_t)category).slot;
    equipArg = 0;
    const uint32_t worn = svc.equippedItem(inventory, slot);
    const uint32_t flags = worn ? svc.itemFlags(worn) : 0;
    // A worn item without the PVP_MADE flag needs the player's consent before it is replaced.
    if (!skipChecks && worn && !(flags & PVP_ITEM_FLAG_PVP_MADE)) {
      if (uint32_t box = MessageBox(w, PVP_CREATE_CHILD_BOX_REPLACE, STYLE_BOX_REPLACE, TEXT_REPLACE)) {
        DlgMsgSetYesText(box, TextEncodeId(TEXT_CREATE));
        DlgMsgSetNoText(box, TextEncodeId(TEXT_NO));
      }
      return;
    }
    // Reached only when the worn item passed the check above. This box has just an OK button, so
    // nothing is made after it; with item 0 the check does not apply.
    if (!skipChecks && worn && (flags & PVP_ITEM_FLAG_PVP_KEPT) && s.item) {
      if (uint32_t box = MessageBox(w, PVP_CREATE_CHILD_BOX_KEPT, STYLE_BOX_KEPT, TEXT_KEPT))
        DlgMsgSetOkText(box, TextEncodeId(TEXT_OK));
      return;
    }
  }
  if (s.item >= PVP_ITEM_COUNT) {
    LogMsgA(2, "PvP item: no item %u to make", s.item);
    return;
  }
  // Packs the chosen upgrades to the front: 0, 57, 12 becomes 57, 12 with n = 2. Entries from n on
  // are uninitialised, so the count must go along with the array.
  uint32_t upgrades[3], n = 0;
  for (uint32_t id : s.upgrades)
    if (id && id < PVP_UNLOCK_COUNT)
      upgrades[n++] = id;
  svc.createPvpItem(inventory, s.item, n, upgrades, s.color, slot, equipArg);
  // Keeps a second click from sending the request twice. UpdateCreate enables the button again,
  // for instance when a new equipment template arrives or the player picks something.
  if (uint32_t button = Child(w, PVP_CREATE_CHILD_CREATE))
    FrameEnable(button, false);
}

// Asks for the new agent's template and moves all pages over to that agent. The lists are refilled
// when the template message arrives.
void ChangeAgent(Window *w, uint32_t agent) {
  PvpItemSvc().requestEquipmentTemplate(PvpItemSvc().agentInventory(agent));
  ForEachPage(w, PVP_PAGE_MSG_SET_AGENT, agent);
  UpdateNote(w);
  SelectInitialCategory(w);
  UpdateCreate(w);
}

// Builds the window for PvP characters only; for others it stays without children, and
// PvpItemCreateProc then leaves the layout to the default handler. The roster comes first because
// Agent reads it.
void CreateWindow(Window *w) {
  const PvpItemServices &svc = PvpItemSvc();
  if (!svc.isPvpCharacter())
    return;
  const uint32_t frame = w->m_frameId;
  if (uint32_t roster = FrameCreate(frame, STYLE_ROSTER, PVP_CREATE_CHILD_ROSTER, svc.rosterProc,
                                    nullptr, nullptr))
    FrameSetZOrder(roster, 1);
  const uint32_t agent = Agent(w);
  if (uint32_t create = FrameCreate(frame, STYLE_BUTTON, PVP_CREATE_CHILD_CREATE, UiCtlBtnProc,
                                    nullptr, nullptr)) {
    CtlBtnSetCodedText(create, TextEncodeId(TEXT_CREATE));
    FrameEnable(create, false);
  }
  if (uint32_t equip = FrameCreate(frame, STYLE_CHECK, PVP_CREATE_CHILD_EQUIP, UiCtlBtnProc,
                                   nullptr, nullptr)) {
    CtlBtnSetCodedText(equip, TextEncodeId(TEXT_EQUIP));
    CtlBtnSetChecked(equip, true);
    FrameEnable(equip, agent == svc.controlledAgent());
  }
  if (uint32_t tabs = FrameCreate(frame, STYLE_TABS, PVP_CREATE_CHILD_TABS, UiCtlPageProc, nullptr,
                                  nullptr)) {
    for (uint32_t c = 0; c < PVP_CATEGORIES; ++c) {
      // Lives for one loop pass only; the page copies the fields it needs while it is being
      // created.
      const PvpItemPageCreate page = {agent, c};
      const CtlPageItem item = {TextEncodeId(PvpItemGetCategory(c).tabText), 0, (int32_t)c,
                                PvpItemPageProc, (void *)&page};
      CtlPageAddPage(tabs, &item);
    }
  }
  if (uint32_t note = FrameCreate(frame, STYLE_TEXT, PVP_CREATE_CHILD_NOTE, CtlTextProc, nullptr,
                                  nullptr)) {
    CtlTextSetCodedText(note, TextEncodeId(TEXT_NOTE));
    FrameShow(note, false);
  }
  FrameRegisterMessage(frame, UI_MSG_PVP_UNLOCK_DATA);
  FrameRegisterMessage(frame, UI_MSG_PVP_EQUIP_TEMPLATE);
  svc.requestEquipmentTemplate(svc.agentInventory(agent));
  // If the unlock data is already there, no message needs to be awaited; otherwise
  // UI_MSG_PVP_UNLOCK_DATA does this later.
  if (svc.unlockDataReady())
    BecomeReady(w);
  SelectInitialCategory(w);
}

void WindowNotify(Window *w, const FrameNotifyRec *rec) {
  switch (rec->childCode) {
    case PVP_CREATE_CHILD_ROSTER:
      if (rec->notifyId == POSSE_NOTIFY_SELECTED)
        ChangeAgent(w, (uint32_t)(uintptr_t)rec->a);
      break;
    case PVP_CREATE_CHILD_CREATE:
      if (rec->notifyId == CTL_BTN_NOTIFY_CLICK)
        CreateItem(w, false);
      break;
    case PVP_CREATE_CHILD_TABS:
      if (rec->notifyId == CTL_PAGE_NOTIFY_SWITCHED) {
        UpdateNote(w);
        UpdateCreate(w);
      } else if (rec->notifyId == CTL_PAGE_NOTIFY_PAGE_NOTIFY && rec->a) {
        // Page notifications arrive wrapped by the tab control: the outer record names the tabs,
        // the inner one holds the page's code, notification and value.
        const auto *n = (const CtlPageNotify *)rec->a;
        // A dye picked on the current page is copied to the other pages so the colour stays the
        // same across tabs. Colour reports from background pages are not passed on.
        if (n->notifyId == PVP_PAGE_NOTIFY_COLOR && n->pageCode == CurrentCategory(w)) {
          for (int32_t c = 0; c < (int32_t)PVP_CATEGORIES; ++c)
            if (c != n->pageCode)
              Send(PageFrame(w, c), PVP_PAGE_MSG_SET_COLOR, (uintptr_t)n->a);
        } else if (n->notifyId == PVP_PAGE_NOTIFY_PICKED) {
          UpdateNote(w);
          UpdateCreate(w);
        }
      }
      break;
    case PVP_CREATE_CHILD_BOX_REPLACE:
      // Any answer but Yes leaves the worn item alone and just restores the button.
      if (rec->notifyId == DLG_MSG_NOTIFY_YES)
        CreateItem(w, true);
      else
        UpdateCreate(w);
      break;
    case PVP_CREATE_CHILD_BOX_KEPT:
      UpdateCreate(w);
      break;
    default:
      break;
  }
}

// Stacks the roster at the top, the create button at the bottom right and the tabs in between. If
// the window is too low for all three, the tab height goes negative and PlaceChild makes it 0.
void LayoutWindow(const Window *w, const FrameLayoutRec *rec) {
  const float half = std::ceil(FrameGetFontHeight(w->m_frameId) / 2);
  float top = 0;
  if (uint32_t roster = Child(w, PVP_CREATE_CHILD_ROSTER)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, roster, {rec->clientWidth, 0});
    PlaceChild(roster, rec->clientHeight, 0, 0, std::min(size.x, rec->clientWidth), size.y);
    top = size.y + half;
  }
  float bottom = rec->clientHeight;
  if (uint32_t create = Child(w, PVP_CREATE_CHILD_CREATE)) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, create, {rec->clientWidth, 0});
    const float width = std::max(size.x, (float)MIN_CREATE_WIDTH);
    PlaceChild(create, rec->clientHeight, rec->clientWidth - width, rec->clientHeight - size.y, width,
               size.y);
    bottom = rec->clientHeight - size.y;
  }
  for (int32_t code : {PVP_CREATE_CHILD_EQUIP, PVP_CREATE_CHILD_NOTE}) {
    const uint32_t child = Child(w, code);
    if (!Shown(child))
      continue;
    FramePoint size = {0, 0};
    FrameMeasure(&size, child, {rec->clientWidth / 2, 0});
    PlaceChild(child, rec->clientHeight, half, rec->clientHeight - half - size.y, size.x, size.y);
  }
  PlaceChild(Tabs(w), rec->clientHeight, 0, top, rec->clientWidth, bottom - top);
}

}  // namespace

// Handles a page's messages. Creation comes before the record lookup so that the record exists for
// it; when no create data was passed, no record is made and the page falls back to default
// handling.
int32_t PvpItemPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // The parameter points to a pointer to the create data, so it is dereferenced once before
      // use.
      auto *create = (const PvpItemPageCreate *)(param ? *(void **)param : nullptr);
      if (!create)
        break;
      if (Page *p = CtlRecordCreate<Page>(hdr)) {
        p->m_frameId = hdr->frameId;
        CreatePage(p, create);
      }
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Page>(hdr);
      break;
    default:
      break;
  }
  Page *p = PvpRecord<Page>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case PVP_PAGE_MSG_REFRESH:
      Refresh(p);
      return 1;
    case PVP_PAGE_MSG_GET_SELECTION:
      if (extra)
        *(PvpItemSelection *)extra = Selection(p);
      return 1;
    case PVP_PAGE_MSG_SET_AGENT:
      SetAgent(p, (uint32_t)(uintptr_t)param);
      return 1;
    case PVP_PAGE_MSG_SET_COLOR:
      SetColor(p, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (!rec)
        break;
      if (rec->childCode == PVP_PAGE_CHILD_COLORS && rec->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
        const uint32_t index = (uint32_t)(uintptr_t)rec->a;
        // The colour goes out before the general PICKED notice, so the other pages have it by the
        // time the window updates its note and button.
        if (index < PVP_DYE_COLORS)
          FrameNotifyParent(p->m_frameId, PVP_PAGE_NOTIFY_COLOR,
                            (void *)(uintptr_t)PVP_ITEM_DYE_COLORS[index], nullptr);
        FrameNotifyParent(p->m_frameId, PVP_PAGE_NOTIFY_PICKED, nullptr, nullptr);
        return 1;
      }
      // Picks from all four lists are reported upward, but only one from the base item list
      // refilters the upgrades. That happens first, so the window sees the updated lists when it
      // asks for the selection.
      if (rec->notifyId == PVP_LIST_NOTIFY_SELECTED) {
        if (rec->childCode == PVP_PAGE_CHILD_ITEMS)
          ChoseItem(p, (int32_t)(intptr_t)rec->a);
        FrameNotifyParent(p->m_frameId, PVP_PAGE_NOTIFY_PICKED, nullptr, nullptr);
        return 1;
      }
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LayoutPage(p, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Handles the window's messages. The two UI messages still go on to the default handler, while
// child notifications and layout end here.
int32_t PvpItemCreateProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Window *w = CtlRecordCreate<Window>(hdr)) {
        w->m_frameId = hdr->frameId;
        CreateWindow(w);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Window>(hdr);
      break;
    default:
      break;
  }
  Window *w = PvpRecord<Window>(hdr);
  if (!w)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case UI_MSG_PVP_UNLOCK_DATA:
      BecomeReady(w);
      break;
    case UI_MSG_PVP_EQUIP_TEMPLATE:
      // Templates arriving before the unlock data are not shown yet; BecomeReady picks them up
      // through HasTemplate.
      if (w->ready) {
        ForEachPage(w, PVP_PAGE_MSG_REFRESH, 0);
        UpdateCreate(w);
        UpdateNote(w);
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param) {
        WindowNotify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param && Tabs(w)) {
        LayoutWindow(w, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}
