// The notification queue: what happened to agents reaches their owning
// modules only between timer steps, never from inside an agent operation.
#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"

// Grows the table to hold the id and zeroes the ids skipped on the way, so they read as
// unregistered: from 3 entries, agent 5 makes 6 and clears 3 to 5. Registering an id again
// replaces its procedure.
void CAgentNotifyQueue::Register(uint32_t agent, AgentNotifyProc func, void *clientData) {
  ASSERT(agent);
  ASSERT(func);
  if (agent >= m_table.Count()) {
    uint32_t oldCount = m_table.Count();
    m_table.SetCount(agent + 1);
    m_table.ZeroRange(oldCount, agent + 1 - oldCount);
  }
  m_table[agent].func = func;
  m_table[agent].clientData = clientData;
}

// Records already queued carry their own copy of the procedure and client data, so they are still
// delivered.
void CAgentNotifyQueue::Unregister(uint32_t agent) {
  ASSERT(agent);
  if (agent >= m_table.Count())
    return;
  m_table[agent].func = nullptr;
  m_table[agent].clientData = nullptr;
}

void CAgentNotifyQueue::Queue(uint32_t type, uint32_t agent, uint32_t otherAgent, uint32_t value) {
  CAgent *target = AgentFind(WORLD_SYNC, agent);
  ASSERT(target);
  CAgent *other = otherAgent ? AgentFind(WORLD_SYNC, otherAgent) : nullptr;
  // Nothing may follow an agent's removal notice, so that notice has to be queued before this flag
  // is set.
  if (target->m_flags & INTERNAL_FLAG_DESTROYING)
    return;
  if (other && (other->m_flags & INTERNAL_FLAG_DESTROYING))
    return;
  ASSERT(agent < m_table.Count());
  const AgentNotifyEntry &entry = m_table[agent];
  ASSERT(entry.func);
  AgentNotification *record = m_queue[m_receiving].Grow(1);
  record->func = entry.func;
  record->info.type = type;
  record->info.agent = agent;
  record->info.def = target->m_def;
  record->info.clientData = entry.clientData;
  record->info.otherAgent = otherAgent;
  record->info.otherDef = other ? other->m_def : 0;
  record->info.otherClientData =
      other && otherAgent < m_table.Count() ? m_table[otherAgent].clientData : nullptr;
  record->info.value = value;
}

void CAgentNotifyQueue::Process(uint32_t index) {
  AgentContext *context = AgentContextGet();
  // Procedures may queue more, into the other queue, which can move this
  // one's storage: index every record afresh.
  for (uint32_t i = 0; i < m_queue[index].Count(); ++i) {
    AgentNotification record = m_queue[index][i];
    record.func(record.info);
    if (record.info.type != AGENT_NOTIFY_REMOVED)
      continue;
    // Both copies are freed after the procedure returns, so the agent's memory outlasts its last
    // notice.
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
      TArray<CAgent *> &array = context->world[world].agentArray;
      ASSERT(record.info.agent < array.Count());
      CAgent *agentPtr = array[record.info.agent];
      ASSERT(agentPtr);
      delete agentPtr;
      array[record.info.agent] = nullptr;
    }
  }
  m_queue[index].SetCount(0);
}

// Empties the idle queue before it becomes the receiving one. With m_receiving at 0 it processes
// 1, switches to 1, then processes 0. Whatever the procedures queue in that last pass waits for
// the next Flush.
void CAgentNotifyQueue::Flush() {
  Process(m_receiving ^ 1);
  if (m_queue[m_receiving].Count()) {
    m_receiving ^= 1;
    Process(m_receiving ^ 1);
  }
}
