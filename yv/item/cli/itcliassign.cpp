// Assignment of world items for a time, and the item agents: the factory
// of agent definition 4 and its notifications.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent.h"
#include "yv/item/cli/itcli_internal.h"

using namespace ItemClient;

namespace {

// Marks items as assigned for a limited time and ties world agents to items. Assign sets the
// item's flag and schedules a timer, stored by item id in c->timers; Expire and Unassign end it,
// and both clear the flag and reset the gadget state through ClearAssigned. ItemAgentFactory gives
// an agent a heap record, which ItemAgentNotify fills on creation and deletes on removal. The two
// halves meet in item->agent and the timer's m_state.
struct ItemAgent {
  uint32_t agent;
  uint32_t itemId;
};

void ClearAssigned(CItem *item) {
  if (item->agent)
    Services().avSetGadgetState(item->agent, 0);
  item->internalFlags &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void ItemAgentNotify(const AgentNotifyInfo &info) {
  ItemAgent *record = (ItemAgent *)info.clientData;
  if (!record)
    return;
  ItemCliContext *c = Context();
  CItem *item = FindItem(c, record->itemId);
  if (info.type == AGENT_NOTIFY_CREATED) {
    record->agent = info.agent;
    if (!item) {
      Log("ItemCli: agent %u of unknown item %u", info.agent, record->itemId);
      return;
    }
    item->agent = info.agent;
    Services().avCreateItemView(info.agent, item->id);
    // Assign sends no gadget state itself, so an agent created during an assignment gets the
    // running timer's state here.
    if (item->IsAssigned()) {
      auto it = c->timers.find(item->id);
      if (it != c->timers.end())
        Services().avSetGadgetState(info.agent, it->second->m_state);
    }
  } else if (info.type == AGENT_NOTIFY_REMOVED) {
    // The link is cut if it still names this agent, so a newer agent's link survives.
    if (item && item->agent == info.agent)
      item->agent = 0;
    Services().avRemoveItemView(info.agent);
    delete record;
  }
}

void ItemAgentFactory(uint32_t, uint32_t instanceValue, void *serverData,
                      AgentNotifyProc *notifyProc, void **clientData, float *, uint32_t *) {
  ASSERT_MSG(!serverData, "!serverData");
  *notifyProc = ItemAgentNotify;
  *clientData = new ItemAgent{0, instanceValue};
}

}  // namespace

namespace ItemClient {

void CAssignTimer::Expire(void *object, uint32_t) {
  ItemCliContext *c = Context();
  // Held in a local because the erase needs the id while it destroys this timer.
  uint32_t itemId = Key();
  if (CItem *item = FindItem(c, itemId))
    ClearAssigned(item);
  Cancel(object);
  // Destroys this timer.
  c->timers.erase(itemId);
}

void Assign(ItemCliContext *c, CItem *item, uint32_t state, float seconds) {
  if (item->IsAssigned())
    Unassign(c, item);
  item->internalFlags |= ITEM_FLAG_INTERNAL_ASSIGNED;
  // The server's float: NaN or below zero expires at once, and a long time
  // is cut before it becomes milliseconds.
  if (!(seconds > 0))
    seconds = 0;
  if (seconds > (float)ITEM_ASSIGN_SECONDS_MAX)
    seconds = (float)ITEM_ASSIGN_SECONDS_MAX;
  // 2.5 seconds become 2500 ms; the clamps above bound the value before the cast.
  uint32_t delay = (uint32_t)std::lround((double)seconds * 1000.0);
  auto &slot = c->timers[item->id];
  if (!slot)
    slot = std::make_unique<CAssignTimer>(item->id);
  slot->m_state = state;
  slot->Schedule(nullptr, delay, 0);
}

void Unassign(ItemCliContext *c, CItem *item) {
  if (!item->IsAssigned())
    return;
  auto it = c->timers.find(item->id);
  if (it != c->timers.end()) {
    // Cancelled while the timer still exists; the erase then destroys it.
    it->second->CancelAll();
    c->timers.erase(it);
  }
  ClearAssigned(item);
}

void RegisterItemAgentDef() {
  AgentRegisterDef(YV_AGENTDEF_ITEM, ItemAgentFactory);
}

}  // namespace ItemClient
