// The inventory window: the bags bar, the doll of the selected party
// member, a hint box, the party-member selector and at most one bag panel.
#include "yv/ui/game/inventory/invwin.h"

#include <algorithm>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/charcli.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmitemhelpers.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/templates/templates.h"

namespace {

enum : uint32_t {
  CHILD_STYLE = 0x300,
  TEXT_TITLE = 849,
  TEXT_TITLE_AGENT = 51772,
  TEXT_LITERAL = 8,  // "%str1%"
  // The preference keeps the slot plus one. That leaves 0 for "nothing stored" and makes this
  // value differ from every slot.
  PREF_BAG_NONE = INV_NO_BAG + 1,  // a remembered "none"
  AGGREGATE_BAG = 4,
  MARGIN_SELECTOR = 0x112,
  MARGIN_FILL = 0x130,
  MARGIN_PANEL = 0x112,
  MARGIN_PANEL_MEASURE = 0x114,
};

const InvWinServices DEFAULT_SERVICES = {
    .statVisibility = CharCliGetStatVisibility,
    .setVisibility = CharCliSetEquipmentVisibility,
    .controlledAgent = CharCliAgentGetControlled,
    .agentInventory = [](uint32_t agent) { return agent ? GmItemGetAgentInventory(agent) : 0u; },
    .equippedItem =
        [](uint32_t inventory, uint32_t slot, uint32_t *inEffect) {
          *inEffect = 0;
          // Each of these cases gives item 0, with *inEffect already cleared, so a caller never
          // reads a stale value.
          if (!inventory || !ItemCliHasInventory() || slot >= ITEM_EQUIP_SLOTS)
            return 0u;
          return ItemCliGetEquippedItem(inventory, slot, inEffect);
        },
    .isActiveHero = [](uint32_t agent) { return CharCliHeroGetActiveByAgent(agent) != nullptr; },
    .isPvpCharacter = CharCliIsPvpCharacter,
    .mapKind = MissionCliGetMap,
    .playerGuildId = GuildCliGetPlayerGuildId,
    .guildLevel = GuildCliGetGuildLevel,
    .bagItemId =
        [](uint32_t bag) {
          // Gives 0 both for a slot out of range and while the client has no inventory; HasBag
          // reads either as no bag.
          return bag < ITEM_BAG_SLOTS && ItemCliHasInventory() ? ItemCliGetBagItemId((int32_t)bag)
                                                                : 0u;
        },
    .agentName = CharCliAgentGetName,
    .prefGetValue = PrefGetValue,
    .prefSetValue = PrefSetValue,
    .storageMenuProc = TemplatesStorageMenuProc,
    .bagPanelProc = InvBagProc,
    .bagsBarProc = InvBagsProc,
    .slotProc = InvSlotProc,
    .agentDollProc = GmAgentDollProc,
    .rosterProc = GmPosseRosterProc,
};
// The table in use. InvWinSvc returns a reference to it, so a swap by InvWinSetServices shows at
// once, even to code that kept the reference.
InvWinServices s_services = DEFAULT_SERVICES;

// Bag panels are children whose code is their slot number, so Child finds a panel from m_openBag
// directly. The clicks, keys, messages and the remembered preference all change the open bag
// through SelectBag, which keeps the bar, the panel and this field in step.
struct Window {
  uint32_t m_frame = 0;
  uint32_t m_openBag = INV_NO_BAG;
};

uint32_t Child(const Window *w, int32_t code) {
  return FrameGetChild(w->m_frame, code);
}

// Packs the word into the message's pointer. Frame 0 is skipped, so callers can pass the result of
// Child unchecked.
void SendWord(uint32_t frame, uint32_t msgId, uint32_t word) {
  if (frame)
    FrameSendMessage(frame, msgId, (void *)(uintptr_t)word, nullptr);
}

void Relayout(const Window *w) {
  FrameInvalidateLayout(w->m_frame);
  FrameRecalcLayout(w->m_frame);
}

// Asked of the parent each time and not stored, so it cannot go stale. Any answer but 1 counts as
// closed.
bool AggregateOpen(const Window *w) {
  return FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_AGGREGATE_QUERY, nullptr, nullptr) == 1;
}

// Bag slots past the panels' range (a preference file edited by hand, a
// message from a newer view) hold no bag here.
bool HasBag(uint32_t slot) {
  return slot < INV_WIN_BAG_SLOTS && s_services.bagItemId(slot) != 0;
}

// Acts as a switch: the open slot closes, another slot with a bag replaces it, and a slot with no
// bag leaves nothing open. Only opening writes the preference, so a closed bag stays remembered.
// Callers that must not close an open bag compare the slot with m_openBag first.
void SelectBag(Window *w, uint32_t slot) {
  if (w->m_openBag != INV_NO_BAG)
    if (uint32_t panel = Child(w, (int32_t)w->m_openBag))
      FrameDestroy(panel);
  // Compares with the old m_openBag, so it has to run before the field changes. With bag 2 open,
  // choosing 2 ends with none open, and so does choosing an empty slot 3.
  if (slot == w->m_openBag || !HasBag(slot)) {
    w->m_openBag = INV_NO_BAG;
    SendWord(Child(w, INV_WIN_CHILD_BAGS), INV_BAGS_MSG_OPEN_BAG, INV_NO_BAG);
    Relayout(w);
    return;
  }
  // Set before the relayout and the create, so that OpenPanel already looks for the new slot when
  // either of them lays out the window.
  w->m_openBag = slot;
  SendWord(Child(w, INV_WIN_CHILD_BAGS), INV_BAGS_MSG_OPEN_BAG, slot);
  Relayout(w);
  // A panel hidden by a hover during a drag still exists. It is shown again, since creating
  // another would put two children under one code.
  if (uint32_t hidden = Child(w, (int32_t)slot))
    FrameShow(hidden, true);
  else
    FrameCreate(w->m_frame, CHILD_STYLE, (int32_t)slot, s_services.bagPanelProc,
                (void *)(uintptr_t)slot, nullptr);
  FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_BAG_OPENED, (void *)(uintptr_t)slot, nullptr);
  // Slot 0 is stored as 1, because a stored 0 means nothing is remembered.
  s_services.prefSetValue(INV_PREF_BAG, slot + 1);
}

// Relies on SelectBag closing a slot that is already open; the test keeps it from running with no
// bag open.
void CloseBag(Window *w) {
  if (w->m_openBag != INV_NO_BAG)
    SelectBag(w, w->m_openBag);
}

void SelectAgent(Window *w, uint32_t agent) {
  SendWord(Child(w, INV_WIN_CHILD_DOLL), INV_DOLL_MSG_SELECT, agent);
  // A player's name is a literal, other agents' names are coded texts:
  // a literal goes in as the coded text that shows it.
  const char16_t *name = agent ? s_services.agentName(agent) : nullptr;
  // No agent, no name or an empty name all end in the plain title.
  if (name && name[0]) {
    // Both parts are held in local strings, so their c_str() pointers stay good until the outer
    // text has been put together.
    std::u16string title = TextEncodeId(TEXT_TITLE);
    std::u16string coded = TextValidateCoded(name)
                               ? std::u16string(name)
                               : TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, name, 0);
    FrameSetTitle(w->m_frame,
                  TextEncodeIdArgs(TEXT_TITLE_AGENT, TEXT_PARAM_CODED_FIRST, title.c_str(),
                                   TEXT_PARAM_CODED_FIRST + 1, coded.c_str(), 0));
  } else {
    FrameSetTitle(w->m_frame, TextEncodeId(TEXT_TITLE));
  }
}

void Create(Window *w) {
  // Lets the window take part in drops, which the FRAME_MSG_DRAG_OVER case answers.
  FrameSetMouseFlags(w->m_frame, MOUSE_FLAG_DROP, 0);
  FrameCreate(w->m_frame, CHILD_STYLE, INV_WIN_CHILD_BAGS, s_services.bagsBarProc, nullptr,
              u"Inventory-Bags");
  FrameCreate(w->m_frame, CHILD_STYLE, INV_WIN_CHILD_DOLL, InvEquipmentProc, nullptr,
              u"Inventory-Equipment");
  FrameCreate(w->m_frame, CHILD_STYLE, INV_WIN_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  uint32_t roster = FrameCreate(w->m_frame, CHILD_STYLE, INV_WIN_CHILD_ROSTER,
                                s_services.rosterProc, nullptr, nullptr);
  // Read only after the bags bar has been created, because SelectBag tells the bar which slot is
  // open.
  uint32_t remembered = s_services.prefGetValue(INV_PREF_BAG);
  bool aggregate = AggregateOpen(w);
  // An open aggregate overrides whatever is remembered and opens slot 4. Otherwise 0 and the
  // stored "none" open nothing, and a stored 3 opens slot 2. SelectBag still checks the slot, so a
  // stored number out of range opens nothing.
  if (remembered == 0 || remembered == PREF_BAG_NONE || aggregate) {
    if (aggregate && w->m_openBag != AGGREGATE_BAG)
      SelectBag(w, AGGREGATE_BAG);
  } else if (remembered != w->m_openBag + 1) {
    SelectBag(w, remembered - 1);
  }
  // Stays 0 when there is no roster, which gives the plain title.
  uint32_t agent = 0;
  if (roster)
    FrameSendMessage(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
  SelectAgent(w, agent);
  // Four keys stand for slots 0 to 3 in order; slot 4 has none. OnKey checks the same range.
  for (uint32_t key = INV_WIN_KEY_BAG_FIRST; key < INV_WIN_KEY_BAG_FIRST + 4; ++key)
    FrameRegisterKey(w->m_frame, key, KEY_FLAG_ANY_MODIFIERS);
  FrameRegisterMessage(w->m_frame, UI_MSG_ITEM_BAG_SLOTS_SWAPPED);
  FrameRegisterMessage(w->m_frame, UI_MSG_ITEM_BAG_REMOVED);
}

void OnKey(Window *w, uint32_t key) {
  if (key < INV_WIN_KEY_BAG_FIRST || key >= INV_WIN_KEY_BAG_FIRST + 4)
    return;
  uint32_t slot = key - INV_WIN_KEY_BAG_FIRST;
  // Tested before the parent is told anything, so a key for an empty slot leaves the aggregate
  // open.
  if (!HasBag(slot))
    return;
  FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_CLOSE_AGGREGATE, nullptr, nullptr);
  // Compared after the notice, not before: if the end of the aggregate is reported back here
  // meanwhile, the slot may already be open, and another SelectBag would close it.
  if (slot != w->m_openBag)
    SelectBag(w, slot);
}

void OnNotify(Window *w, const FrameNotifyRec *rec) {
  // What this holds depends on the child: a slot from the bags bar, an agent from the roster.
  uint32_t value = (uint32_t)(uintptr_t)rec->a;
  switch (rec->childCode) {
    // These codes are the bag panels, one for each slot.
    case 0: case 1: case 2: case 3: case 4:
      if (rec->notifyId == INV_BAG_NOTIFY_DRAG_ENDED) {
        // Panels hidden while a drag hovered over the bag buttons go now.
        for (uint32_t slot = 0; slot < INV_WIN_BAG_SLOTS; ++slot)
          if (slot != w->m_openBag)
            if (uint32_t panel = Child(w, (int32_t)slot))
              FrameDestroy(panel);
      } else if (rec->notifyId == INV_BAG_NOTIFY_RESIZED) {
        Relayout(w);
      }
      return;
    case INV_WIN_CHILD_BAGS:
      if (rec->notifyId == INV_BAGS_NOTIFY_CLICK) {
        if (value != AGGREGATE_BAG)
          FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_CLOSE_AGGREGATE, nullptr, nullptr);
        // A click on the open bag leaves it open, unlike INV_WIN_MSG_TOGGLE_BAG.
        if (value != w->m_openBag)
          SelectBag(w, value);
      } else if (rec->notifyId == INV_BAGS_NOTIFY_HOVER_OPEN) {
        if (value == w->m_openBag || !HasBag(value) || AggregateOpen(w))
          return;
        if (w->m_openBag != INV_NO_BAG)
          if (uint32_t panel = Child(w, (int32_t)w->m_openBag))
            FrameShow(panel, false);
        // Cleared by hand so that SelectBag finds no open panel to destroy. The old one, from
        // which the drag may have started, is only hidden and goes at INV_BAG_NOTIFY_DRAG_ENDED.
        w->m_openBag = INV_NO_BAG;
        Relayout(w);
        SelectBag(w, value);
      }
      return;
    case INV_WIN_CHILD_DOLL:
      if (rec->notifyId == INV_DOLL_NOTIFY_EQUIP_SETS)
        FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_EQUIP_SETS, nullptr, nullptr);
      else if (rec->notifyId == INV_DOLL_NOTIFY_PVP_ITEM)
        FrameNotifyParent(w->m_frame, INV_WIN_NOTIFY_PVP_ITEM, nullptr, nullptr);
      return;
    case INV_WIN_CHILD_ROSTER:
      if (rec->notifyId == POSSE_NOTIFY_SELECTED)
        SelectAgent(w, value);
      return;
    default:
      return;
  }
}

// The open panel when it exists and shows.
uint32_t OpenPanel(const Window *w) {
  if (w->m_openBag == INV_NO_BAG)
    return 0;
  uint32_t panel = Child(w, (int32_t)w->m_openBag);
  return panel && FrameIsShown(panel) ? panel : 0;
}

// The widest of the bar, doll and hint sets the column, capped at the width on offer: children of
// 180, 220 and 150 in a width of 200 give 200. The roster is fitted to the column and has no say
// in it.
float ContentWidth(const Window *w, float width, float height) {
  float widest = 0;
  for (int32_t code : {INV_WIN_CHILD_BAGS, INV_WIN_CHILD_DOLL, INV_WIN_CHILD_HINT})
    if (uint32_t child = Child(w, code)) {
      FramePoint size = {0, 0};
      FrameMeasure(&size, child, {width, height});
      widest = std::max(widest, size.x);
    }
  return std::min(width, widest);
}

void Layout(const Window *w, float width, float height) {
  float content = ContentWidth(w, width, height);
  // Centres the column: a width of 300 with content of 200 gives a left edge of 50 and a right
  // edge of 250.
  float left = (width - content) / 2;
  FrameRect margins = {left, 0, left + content, height};
  if (uint32_t roster = Child(w, INV_WIN_CHILD_ROSTER))
    FrameMarginsPlace(roster, MARGIN_SELECTOR, &margins, nullptr);
  // The gaps of 2, 5 and 8 in this method are repeated in Measure; a change to one has to be made
  // in both.
  FrameMarginsShrink(2, FRAME_MARGINS_TOP, &margins);
  for (int32_t code : {INV_WIN_CHILD_HINT, INV_WIN_CHILD_DOLL})
    if (uint32_t child = Child(w, code))
      FrameMarginsPlace(child, MARGIN_FILL, &margins, nullptr);
  FrameMarginsShrink(5, FRAME_MARGINS_TOP, &margins);
  if (uint32_t bags = Child(w, INV_WIN_CHILD_BAGS))
    FrameMarginsPlace(bags, MARGIN_FILL, &margins, nullptr);
  // The bag panel is not bound to the centred column and gets the full width back.
  margins.x0 = 0;
  margins.x1 = width;
  if (uint32_t panel = OpenPanel(w)) {
    FrameMarginsShrink(8, FRAME_MARGINS_TOP, &margins);
    FrameMarginsPlace(panel, MARGIN_PANEL, &margins, nullptr);
  }
}

// Walks the same children in the same order and with the same gaps as Layout, adding up in used
// what they need. If the two drift apart, the window asks for a size its layout does not fit.
FramePoint Measure(const Window *w, float width, float height) {
  float content = ContentWidth(w, width, height);
  FrameRect margins = {0, 0, content, height};
  FramePoint used = {0, 0};
  if (uint32_t roster = Child(w, INV_WIN_CHILD_ROSTER))
    FrameMarginsMeasure(roster, MARGIN_FILL, &margins, &used, nullptr);
  FrameMarginsReserve(2, FRAME_MARGINS_TOP, &margins, &used);
  for (int32_t code : {INV_WIN_CHILD_HINT, INV_WIN_CHILD_DOLL})
    if (uint32_t child = Child(w, code))
      FrameMarginsMeasure(child, MARGIN_FILL, &margins, &used, nullptr);
  FrameMarginsReserve(5, FRAME_MARGINS_TOP, &margins, &used);
  if (uint32_t bags = Child(w, INV_WIN_CHILD_BAGS))
    FrameMarginsMeasure(bags, MARGIN_FILL, &margins, &used, nullptr);
  margins.x0 = 0;
  margins.x1 = width;
  if (uint32_t panel = OpenPanel(w)) {
    FrameMarginsReserve(8, FRAME_MARGINS_TOP, &margins, &used);
    FrameMarginsMeasure(panel, MARGIN_PANEL_MEASURE, &margins, &used, nullptr);
  }
  return used;
}

}  // namespace

int32_t InventoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    int32_t result = FrameDefProc(hdr, param, extra);
    if (Window *w = CtlRecordCreate<Window>(hdr)) {
      w->m_frame = hdr->frameId;
      Create(w);
    }
    return result;
  }
  // Messages that come before the record exists, or after it is gone, get only the default
  // handling.
  Window *w = CtlRecordGet<Window>(hdr);
  if (!w)
    return FrameDefProc(hdr, param, extra);
  const auto *words = (const uint32_t *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Window>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_KEY_DOWN:
      if (param)
        OnKey(w, ((const FrameKeyRec *)param)->key);
      return 1;
    case FRAME_MSG_DRAG_OVER: {
      const auto *drag = (const FrameDragMsg *)param;
      // accept is written for this one drag type; for others it keeps the value it came with.
      if (drag && drag->accept && drag->type == INV_DRAG_STORAGE_GOLD)
        *drag->accept = INV_WIN_ACCEPT_STORAGE_GOLD;
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      // Lower notices are not meant for OnNotify and break to the default handling.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        OnNotify(w, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        Layout(w, rec->clientWidth, rec->clientHeight);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired)
        *rec->desired = Measure(w, rec->availWidth, rec->availHeight);
      return 1;
    }
    case INV_WIN_MSG_AGGREGATE_CREATED:
      // Changes over only when some other bag is open. With none open the window stays without a
      // panel.
      if (w->m_openBag != INV_NO_BAG && w->m_openBag != AGGREGATE_BAG)
        SelectBag(w, AGGREGATE_BAG);
      return 1;
    case INV_WIN_MSG_AGGREGATE_DESTROYED: {
      uint32_t remembered = s_services.prefGetValue(INV_PREF_BAG);
      // A stored 0 is ruled out first, since taking one from it would wrap. The last test matters
      // because SelectBag would close a bag that is already open.
      if (remembered && remembered - 1 != INV_NO_BAG && remembered - 1 != w->m_openBag)
        SelectBag(w, remembered - 1);
      return 1;
    }
    case INV_WIN_MSG_SHOW_BAG: {
      uint32_t slot = (uint32_t)(uintptr_t)param;
      // Leaves an open slot alone, where the toggle message below closes it. Both are ignored
      // while the aggregate is open.
      if (!AggregateOpen(w) && slot != w->m_openBag)
        SelectBag(w, slot);
      return 1;
    }
    case INV_WIN_MSG_TOGGLE_BAG:
      if (!AggregateOpen(w))
        SelectBag(w, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_ITEM_BAG_SLOTS_SWAPPED:
      // Words 1 and 2 are the two slots that changed places. An open panel for either is closed,
      // as its slot may now hold a different bag.
      if (words && (words[1] == w->m_openBag || words[2] == w->m_openBag))
        CloseBag(w);
      return 1;
    case UI_MSG_ITEM_BAG_REMOVED:
      if (words && words[1] == w->m_openBag)
        CloseBag(w);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const InvWinServices &InvWinSvc() {
  return s_services;
}

InvWinServices InvWinSetServices(const InvWinServices *services) {
  // Handed back by value, so a caller can later restore it by passing its address to this method.
  InvWinServices previous = s_services;
  // Starts again from the defaults, so overrides from an earlier call do not linger and null
  // entries in the new table keep their default.
  s_services = DEFAULT_SERVICES;
  if (!services)
    return previous;
  // Both tables are walked as plain arrays of pointers, which holds only while every member of
  // InvWinServices is a pointer; any other kind of member would be misread here.
  const void *const *from = (const void *const *)services;
  void **to = (void **)&s_services;
  for (size_t i = 0; i < sizeof(InvWinServices) / sizeof(void *); ++i)
    if (from[i])
      to[i] = (void *)from[i];
  return previous;
}

// Points at the constant table, which InvWinSetServices never changes, so it gives the defaults
// even while overrides are in use.
const InvWinServices *InvWinDefaultServices() {
  return &DEFAULT_SERVICES;
}
