// The inventory tests share this: the UI kit's rig with the piece fakes
// standing in for the item client, a recorder of the game view's requests
// and a parent that keeps its children's notifications.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "testing/ui/uipiece.h"
#include "yv/item/itemcode.h"
#include "yv/trade/cli/tradecli.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/inventory/inventory.h"

// Item types and equip slots of the tests' world.
enum : uint32_t {
  T_ARMOR = 13,      // chest armour, equip slot 2
  T_SWORD = 27,      // equip slot 0
  T_BAG = ITEM_TYPE_BAG,
  T_COMPONENT = 8,
  T_DYE = 10,
  T_USE_OTHER = 21,
  T_TOOL = 29,
  T_TROPHY = 11,     // no equip slot
  T_UNKNOWN = 200,
  // The fakes give this agent both as the controlled one and as the owner of the world's
  // inventory, so the two answers agree.
  INV_TEST_AGENT = 500,
  INV_TEST_DOLL_AGENT = 600,
};

// Holds the item facts that UiPieceItem has no field for here. The fakes read them at each call,
// so a test can change an entry between two checks.
struct InvTestWorld {
  // Each map is keyed by item id. An id without an entry is not an error: the fake then answers
  // with the "none" value of that service.
  std::map<uint32_t, uint32_t> tool, formula, upgradeTarget;
  std::set<std::pair<uint32_t, uint32_t>> upgrades;  // {target, upgrade}
  std::vector<TradeCliOfferItem> offer;
  uint32_t dollAgent = 0;  // what a doll answers 0x1000019c with; 0: no doll
};
// The service fakes are lambdas without captures and cannot carry a fixture, so they reach its
// data through this pointer. It is set between InvTest's SetUp and TearDown and null afterwards.
inline InvTestWorld *g_invTest;

// Three services use this one table, canEquip, equipSlotMask and typeEquipSlot, which keeps their
// answers consistent. A new equippable test type needs a case here.
inline uint32_t InvTestTypeSlot(uint32_t type) {
  switch (type) {
    case T_ARMOR: return 2;
    case T_SWORD: return 0;
    default: return ITEM_EQUIP_SLOT_NONE;
  }
}

inline uint32_t InvTestLookup(const std::map<uint32_t, uint32_t> &m, uint32_t item, uint32_t none) {
  auto it = m.find(item);
  return it == m.end() ? none : it->second;
}

// The entries must keep the member order of InvServices, as designated initializers require.
// Services that would change items only record a line of text, so a drop leaves the test world as
// it was.
inline const InvServices INV_TEST_FAKE = {
    .itemValid = [](uint32_t item) { return UiPieceWorld::Find(item) != nullptr; },
    .itemData = UiPieceWorld::ItemData,
    .quantity = UiPieceWorld::Quantity,
    .canEquip =
        [](uint32_t item) {
          // Reads the type straight from the returned record, so the item must be one that
          // ItemData knows.
          return InvTestTypeSlot(UiPieceWorld::ItemData(item)->type) != ITEM_EQUIP_SLOT_NONE;
        },
    .equipSlotMask =
        [](uint32_t item) {
          const uint32_t slot = InvTestTypeSlot(UiPieceWorld::ItemData(item)->type);
          // Slot 0 gives mask 1 and slot 2 gives mask 4. The comparison keeps ITEM_EQUIP_SLOT_NONE
          // out of the shift and turns it into an empty mask.
          return slot < ITEM_EQUIP_SLOT_NONE ? 1u << slot : 0u;
        },
    .equippedSlot = UiPieceWorld::EquippedSlot,
    .bagInfo = UiPieceWorld::BagInfo,
    .canApplyUpgrade =
        [](uint32_t target, uint32_t upgrade) {
          // The order inside the pair matters: target first, as in the table. A reversed pair
          // would not be found.
          return g_invTest->upgrades.count({target, upgrade}) != 0;
        },
    .upgradeTargetType =
        [](uint32_t item) { return InvTestLookup(g_invTest->upgradeTarget, item, ITEM_TYPES); },
    .tool = [](uint32_t item) { return InvTestLookup(g_invTest->tool, item, ITEM_TOOLS); },
    .formula =
        [](uint32_t item) { return InvTestLookup(g_invTest->formula, item, ITEM_FORMULAS_NONE); },
    .typeEquipSlot = InvTestTypeSlot,
    .itemInventory =
        [](uint32_t item) { return UiPieceWorld::InInventory(item) ? g_uiPiece->inventory : 0u; },
    .weaponSetMask = UiPieceWorld::SetMask,
    .canDye = nullptr,
    .bagSize = UiPieceWorld::BagSize,
    .bagItems = UiPieceWorld::BagItemsAt,
    .bagItemId = UiPieceWorld::BagItemId,
    .itemName = UiPieceWorld::Name,
    .dyeItem =
        [](uint32_t item, uint32_t count, const uint32_t *dyes) {
          // Records the first dye and the count, so the list must hold at least one dye.
          UiPieceWorld::Call("ItemCliDyeItem", {item, count, dyes[0]});
        },
    .combineItems =
        [](uint32_t source, uint32_t target) {
          UiPieceWorld::Call("ItemCliCombineItems", {source, target});
        },
    .applyToInventoryItem =
        [](uint32_t source, uint32_t inventory, uint32_t target) {
          UiPieceWorld::Call("ItemCliApplyToInventoryItem", {source, inventory, target});
        },
    .useItem = [](uint32_t item) { UiPieceWorld::Call("ItemCliUseItem", {item}); },
    .useBagItem =
        [](uint32_t item, int32_t bag) { UiPieceWorld::Call("ItemCliUseBagItem", {item, bag}); },
    .swapBagSlots =
        [](int32_t a, int32_t b) { UiPieceWorld::Call("ItemCliSwapBagSlots", {a, b}); },
    .moveBag =
        [](uint32_t item, int32_t bag, int32_t position) {
          UiPieceWorld::Call("ItemCliMoveBag", {item, bag, position});
        },
    .destroyItem = [](uint32_t item) { UiPieceWorld::Call("ItemCliDestroyItem", {item}); },
    .placeBookPage =
        [](uint32_t book, uint32_t page, int32_t bag, uint32_t position) {
          // The recorded name differs from the service's name, and expectations have to use the
          // recorded one.
          UiPieceWorld::Call("ItemCliRemoveBookPage", {book, page, bag, position});
        },
    .controlledAgent = [] { return (uint32_t)INV_TEST_AGENT; },
    .inventoryAgent =
        [](uint32_t inventory) {
          return inventory == g_uiPiece->inventory ? (uint32_t)INV_TEST_AGENT : 0u;
        },
    .unequip =
        [](uint32_t agent, uint32_t slot, uint32_t bag, uint32_t position) {
          UiPieceWorld::Call("GmItemUnequip", {agent, slot, bag, position});
        },
    .tradeOffer =
        [](uint32_t *gold, uint32_t *count, const TradeCliOfferItem **items) {
          *gold = 0;
          *count = (uint32_t)g_invTest->offer.size();
          *items = g_invTest->offer.data();
        },
    .backgroundVariant = [] { return 0u; },
    .playSound = UiPieceWorld::PlaySound,
};

// The game view's side of the requests: every broadcast kept as "0x... {words}".
inline std::vector<std::string> *g_invBroadcasts;
inline int32_t InvTestViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Gives the number of 32-bit words behind each message's parameter. The parameter is a bare
  // pointer, so a count that is too high would read past the sender's data.
  static const std::map<uint32_t, uint32_t> WORDS = {
      {0x1000019c, 1}, {0x1000019d, 2}, {0x1000019e, 4},
      {0x100001a1, 4}, {0x10000190, 2}, {0x10000100, 2}};
  auto it = WORDS.find(hdr->msgId);
  // Other messages, and those without a parameter, go on to the default procedure, which the view
  // still needs as an ordinary frame.
  if (it != WORDS.end() && param && g_invBroadcasts) {
    uint32_t *w = (uint32_t *)param;
    // The answer goes in before the line is built, so the record shows the doll's agent and not
    // the word that was sent.
    if (hdr->msgId == 0x1000019c && g_invTest->dollAgent)
      w[0] = g_invTest->dollAgent;
    char head[16];
    snprintf(head, sizeof head, "0x%08x", hdr->msgId);
    std::string line = std::string(head) + " {";
    // Puts a space before each word but the first, so the words 40 and 32 become "{40 32}".
    for (uint32_t i = 0; i < it->second; ++i)
      line += (i ? " " : "") + std::to_string(w[i]);
    g_invBroadcasts->push_back(line + "}");
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

class InvTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The pointers are set before the fakes are installed, so a fake finds its data from the first
    // call on.
    g_invTest = &m_inv;
    g_invBroadcasts = &m_broadcasts;
    // Keeps the services that were in place, so that TearDown can put them back for later tests.
    m_oldServices = InvSetServices(&INV_TEST_FAKE);
    s_notices = &m_notices;
    m_view = FrameCreate(m_parent, 0, 1, InvTestViewProc, nullptr, nullptr);
    // These are the six keys of WORDS in InvTestViewProc. A new message needs an entry in both
    // places to be recorded.
    for (uint32_t msg : {0x1000019cu, 0x1000019du, 0x1000019eu, 0x100001a1u, 0x10000190u,
                         0x10000100u})
      FrameRegisterMessage(m_view, msg);
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  // The frames go first, and the step after them still runs with the fakes and recorders in place.
  // Only then are the old services restored and the pointers cleared, so nothing reaches a null
  // pointer on the way out.
  void TearDown() override {
    FrameDestroy(m_owner);
    FrameDestroy(m_view);
    Steps(1);
    InvSetServices(&m_oldServices);
    s_notices = nullptr;
    g_invBroadcasts = nullptr;
    g_invTest = nullptr;
    UiCtlTest::TearDown();
  }

  struct Notice {
    int32_t childCode;
    uint32_t notifyId;
    // Kept as a plain number, since whatever it may point at need not outlive the notification.
    uintptr_t a;
    uint32_t b;  // second word of a record the notification points at
  };
  // A frame procedure is a plain function without an object, which is why it writes through the
  // static s_notices.
  static int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && s_notices) {
      const auto *n = (const FrameNotifyRec *)param;
      // Notifications below FRAME_NOTIFY_EX are left to the default procedure and do not appear in
      // m_notices.
      if (n->notifyId >= FRAME_NOTIFY_EX) {
        s_notices->push_back({n->childCode, n->notifyId, (uintptr_t)n->a, 0});
        return 1;
      }
    }
    return FrameDefProc(hdr, param, extra);
  }

  // Calling this again for an id resets type, flags, quantity and name but leaves its place alone.
  // The type is cut to 8 bits, so test types must stay below 256. The returned reference lets the
  // caller set more, such as equipSlot.
  UiPieceItem &Item(uint32_t id, uint32_t type, uint32_t flags = 0, uint32_t quantity = 1) {
    UiPieceItem &item = m_world.items[id];
    item.data.type = (uint8_t)type;
    item.data.flags = flags;
    item.quantity = quantity;
    item.name = u"";
    return item;
  }
  // A bag item placed in a bag slot of size positions.
  void Bag(uint32_t id, uint32_t slot, uint32_t size) {
    Item(id, T_BAG);
    m_world.bagItems[slot] = id;
    m_world.bagSizes[slot] = size;
  }
  // Call Item first, since this sets the place and not the type. Cells are not checked, so two
  // items given the same one both keep it.
  void In(uint32_t item, uint32_t bag, uint32_t position) {
    m_world.items[item].bag = bag;
    m_world.items[item].position = position;
  }

  // Hands the message to the frame itself, so no mouse position or hit test decides who receives
  // it.
  static int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
    return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
  }
  // The accept code of a drag over a frame, and the drop when accepted.
  static int32_t DropOn(uint32_t frame, uint32_t type, uint32_t item, bool drop = true,
                        uint32_t modifiers = 0) {
    // Starts as a refusal: a frame that does not write a code counts as not taking the drag.
    int32_t accept = 0;
    FrameDragMsg drag = {5, 5, type, &item, 0, &accept, modifiers, 0};
    Deliver(frame, FRAME_MSG_DRAG_OVER, &drag);
    // The drop reuses the drag record, with the code from the query moved into dropAccepted.
    // Clearing the accept pointer means the drop cannot change the code returned here. With drop
    // set to false the query runs alone.
    if (drop && accept) {
      drag.dropAccepted = accept;
      drag.accept = nullptr;
      Deliver(frame, FRAME_MSG_DROP, &drag);
    }
    return accept;
  }

  UiPieceWorld m_world;
  InvTestWorld m_inv;
  InvServices m_oldServices = {};
  std::vector<std::string> m_broadcasts;
  std::vector<Notice> m_notices;
  static inline std::vector<Notice> *s_notices = nullptr;
  uint32_t m_view = 0;
  uint32_t m_owner = 0;
};
