// The inventory window's tests share this: the UI kit's rig with a small
// world standing in for the character, item and guild clients, and
// recorders standing in for the children other folders own (bag panels,
// bags bar, item slots, agent doll, roster, storage menu).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/inventory/inventory.h"
#include "yv/ui/game/inventory/invwin.h"

// A small world object holds the state that the character, item, guild and preference clients
// would report, and a service table answers the window's questions from it. Recorder procs replace
// the children of other folders: they report fixed sizes where layout asks and keep the last
// values they were sent, by frame id, in the same world. The fixture installs the table, creates
// an owner frame in place of the game view and logs the notices that reach it. A test therefore
// changes the world, sends a message and reads the records or the notices.
struct InvWinWorld;
// Service entries and frame procs are plain functions without a context argument, so they find the
// world through this pointer. It is set only while a world exists, and only one may exist at a
// time.
inline InvWinWorld *g_invWorld;

// What a recorded child was told last.
struct InvWinChild {
  // One record type serves all the recorders. Each fills only the fields its messages carry and
  // the others stay 0; agent is used by both the agent doll and the storage menu.
  uint32_t item = 0, flags = 0, background = 0, mask = 0, agent = 0, openBag = 0;
  uint32_t type = 0;  // storage menu
  uintptr_t createArg = 0;
};

struct InvWinWorld {
  InvWinWorld() { g_invWorld = this; }
  ~InvWinWorld() { g_invWorld = nullptr; }
  // A copy's destructor would clear g_invWorld while the first world was still in use.
  InvWinWorld(const InvWinWorld &) = delete;
  InvWinWorld &operator=(const InvWinWorld &) = delete;

  uint32_t visibility = 0;
  // Requests are only logged. visibility keeps its value until the test changes it, as the real
  // word changes only when the client answers.
  std::vector<std::pair<uint32_t, uint32_t>> visRequests;  // {value, mask}
  uint32_t controlled = 100;
  std::set<uint32_t> heroes;                   // active hero agents
  std::map<uint32_t, uint32_t> inventories;   // agent -> inventory
  struct Equipped {
    uint32_t item, inEffect;
  };
  std::map<std::pair<uint32_t, uint32_t>, Equipped> equipped;  // {inventory, slot}
  bool pvp = false;
  uint32_t mapKind = 0;
  uint32_t guild = 0, guildLevel = 0;
  std::map<uint32_t, uint32_t> bags;           // bag slot -> bag item
  std::map<uint32_t, uint32_t> prefs;          // value preferences
  // Starts equal to controlled, so the window opens on the player's own character.
  uint32_t selected = 100;                     // the roster's selection
  std::map<uint32_t, InvWinChild> children;   // by frame
  std::vector<uint32_t> panelsCreated;         // bag slots, in order

  // inEffect is written on both paths, 0 for an empty slot, and must not be null.
  static uint32_t EquippedItem(uint32_t inventory, uint32_t slot, uint32_t *inEffect) {
    auto it = g_invWorld->equipped.find({inventory, slot});
    *inEffect = it == g_invWorld->equipped.end() ? 0 : it->second.inEffect;
    return it == g_invWorld->equipped.end() ? 0 : it->second.item;
  }
  static uint32_t Inventory(uint32_t agent) {
    auto it = g_invWorld->inventories.find(agent);
    return it == g_invWorld->inventories.end() ? 0 : it->second;
  }
  static uint32_t BagItem(uint32_t slot) {
    auto it = g_invWorld->bags.find(slot);
    return it == g_invWorld->bags.end() ? 0 : it->second;
  }
  // A preference that was never set reads as 0, which for INV_PREF_BAG means no bag remembered.
  // find is used so that asking does not add an entry.
  static uint32_t Pref(uint32_t pref) {
    auto it = g_invWorld->prefs.find(pref);
    return it == g_invWorld->prefs.end() ? 0 : it->second;
  }

  // ---- Recorders of the children --------------------------------------------
  static int32_t Measured(void *param, FramePoint size) {
    // The size is written only when the caller gave a place for it. The answer 1 marks the message
    // as handled either way.
    auto *measure = (FrameMeasureRec *)param;
    if (measure && measure->desired)
      *measure->desired = size;
    return 1;
  }
  static int32_t SlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    // The recorders share this guard: a message without a frame, or one that comes when no world
    // exists, goes to the default handling and leaves no record.
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    // The record is made by the frame's first message. Inserting other frames does not move it,
    // but the destroy case erases it, so c must not be used after the switch.
    InvWinChild &c = g_invWorld->children[hdr->frameId];
    uint32_t word = (uint32_t)(uintptr_t)param;
    switch (hdr->msgId) {
      case INV_SLOT_MSG_ITEM: c.item = word; return 1;
      case INV_SLOT_MSG_FLAGS: c.flags = word; return 1;
      case INV_SLOT_MSG_BACKGROUND: c.background = word; return 1;
      case INV_SLOT_MSG_EQUIP_MASK: c.mask = word; return 1;
      case FRAME_MSG_MEASURE: return Measured(param, {39, 48});
      case FRAME_MSG_DESTROY: g_invWorld->children.erase(hdr->frameId); break;
    }
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t BagPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    switch (hdr->msgId) {
      case FRAME_MSG_CREATE: {
        // On creation param points to the create argument, and that argument is the slot itself as
        // a pointer value, hence one dereference and then a cast.
        uintptr_t slot = param ? (uintptr_t) * (void **)param : 0;
        g_invWorld->children[hdr->frameId].createArg = slot;
        // Entries stay when a panel is destroyed, so the list shows whether a panel was made again
        // or only shown again.
        g_invWorld->panelsCreated.push_back((uint32_t)slot);
        break;
      }
      case FRAME_MSG_MEASURE: return Measured(param, {211, 206});
      case FRAME_MSG_DESTROY: g_invWorld->children.erase(hdr->frameId); break;
    }
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t BagsBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    if (hdr->msgId == INV_BAGS_MSG_OPEN_BAG) {
      g_invWorld->children[hdr->frameId].openBag = (uint32_t)(uintptr_t)param;
      return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE)
      return Measured(param, {230, 50});
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t AgentDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    if (hdr->msgId == AGENT_DOLL_MSG_SET_AGENT) {
      g_invWorld->children[hdr->frameId].agent = (uint32_t)(uintptr_t)param;
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t RosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    // The answer comes from the world. A POSSE_NOTIFY_SELECTED sent by a test does not change it,
    // so a test that needs both to agree sets selected as well.
    if (hdr->msgId == POSSE_MSG_GET_SELECTED && extra) {
      *(uint32_t *)extra = g_invWorld->selected;
      return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE)
      return Measured(param, {200, 40});
    return FrameDefProc(hdr, param, extra);
  }
  static int32_t StorageMenuProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (!hdr->frameId || !g_invWorld)
      return FrameDefProc(hdr, param, extra);
    InvWinChild &c = g_invWorld->children[hdr->frameId];
    // Message numbers belong to the receiving class: 70 here carries an agent, while the inventory
    // window's own 70 reports that the aggregate window was created.
    if (hdr->msgId == 70) {
      c.agent = (uint32_t)(uintptr_t)param;
      return 1;
    }
    if (hdr->msgId == 71) {
      c.type = (uint32_t)(uintptr_t)param;
      return 1;
    }
    return FrameDefProc(hdr, param, extra);
  }
};

// A null member keeps the real client, so a member added to InvWinServices needs an entry here
// too, in declaration order. A test that needs one different answer copies the table, changes that
// member and installs the copy.
inline const InvWinServices INV_TEST_SERVICES = {
    .statVisibility = [] { return g_invWorld->visibility; },
    .setVisibility =
        [](uint32_t value, uint32_t mask) { g_invWorld->visRequests.push_back({value, mask}); },
    .controlledAgent = [] { return g_invWorld->controlled; },
    .agentInventory = InvWinWorld::Inventory,
    .equippedItem = InvWinWorld::EquippedItem,
    .isActiveHero = [](uint32_t agent) { return g_invWorld->heroes.count(agent) != 0; },
    .isPvpCharacter = [] { return g_invWorld->pvp; },
    .mapKind = [] { return g_invWorld->mapKind; },
    .playerGuildId = [] { return g_invWorld->guild; },
    .guildLevel =
        [](uint32_t guild) { return guild == g_invWorld->guild ? g_invWorld->guildLevel : 0u; },
    .bagItemId = InvWinWorld::BagItem,
    .agentName = [](uint32_t) -> const char16_t * { return nullptr; },
    .prefGetValue = InvWinWorld::Pref,
    .prefSetValue = [](uint32_t pref, uint32_t value) { g_invWorld->prefs[pref] = value; },
    .storageMenuProc = InvWinWorld::StorageMenuProc,
    .bagPanelProc = InvWinWorld::BagPanelProc,
    .bagsBarProc = InvWinWorld::BagsBarProc,
    .slotProc = InvWinWorld::SlotProc,
    .agentDollProc = InvWinWorld::AgentDollProc,
    .rosterProc = InvWinWorld::RosterProc,
};

class InvWinTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    m_old = InvWinSetServices(&INV_TEST_SERVICES);
    static const GmGoldServices GOLD = {[] { return 1234u; }, [] { return 0u; },
                                        [](uint32_t) { return 1u; }, nullptr};
    m_oldGold = GmGoldSetServices(&GOLD);
    // Set before the owner is created, because OwnerProc records nothing while it is null.
    s_self = this;
    m_owner = FrameCreate(m_parent, 0, 2, OwnerProc, nullptr, nullptr);
    FrameSetRect(m_owner, {0, 0}, {800, 600});
  }
  void TearDown() override {
    // The frames go first, while the test services and s_self are still in place for messages sent
    // during destruction. Only then are the earlier tables put back.
    FrameDestroy(m_owner);
    InvWinSetServices(&m_old);
    GmGoldSetServices(&m_oldGold);
    s_self = nullptr;
    UiCtlTest::TearDown();
  }

  // The game view's part: answers the aggregate query and keeps the rest.
  struct Notice {
    int32_t childCode;
    uint32_t notifyId;
    // The notice's pointer argument kept as a number; for INV_WIN_NOTIFY_BAG_OPENED it is the bag
    // slot.
    uintptr_t a;
  };
  static int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && param && s_self) {
      const auto *n = (const FrameNotifyRec *)param;
      // Ids below FRAME_NOTIFY_EX take the default handling and are not logged.
      if (n->notifyId >= FRAME_NOTIFY_EX) {
        s_self->m_notices.push_back({n->childCode, n->notifyId, (uintptr_t)n->a});
        // m_aggregate is read at each query, so a test can open or close the aggregate window
        // between two messages by changing the flag.
        if (n->notifyId == INV_WIN_NOTIFY_AGGREGATE_QUERY)
          return s_self->m_aggregate ? 1 : 0;
        return 0;
      }
    }
    return FrameDefProc(hdr, param, extra);
  }
  // Keeps the order of arrival but leaves out the aggregate queries, so the expected lists do not
  // depend on how often the window asks.
  std::vector<uint32_t> NoticeIds() const {
    std::vector<uint32_t> ids;
    for (const Notice &n : m_notices)
      if (n.notifyId != INV_WIN_NOTIFY_AGGREGATE_QUERY)
        ids.push_back(n.notifyId);
    return ids;
  }
  // A message of the frame system's own range, as the mouse and key
  // layers deliver it.
  static int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
    // Sends straight to the frame's own message handler. The frame has to exist, since its record
    // is used unchecked.
    return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
  }
  // Asking for a frame without a record creates one with all fields 0.
  const InvWinChild &Recorded(uint32_t frame) { return m_world.children[frame]; }

  // As a member it exists before SetUp and outlasts TearDown, so the recorders can still reach it
  // while the frames are destroyed.
  InvWinWorld m_world;
  InvWinServices m_old = {};
  GmGoldServices m_oldGold = {};
  std::vector<Notice> m_notices;
  bool m_aggregate = false;
  uint32_t m_owner = 0;
  static inline InvWinTest *s_self = nullptr;
};
