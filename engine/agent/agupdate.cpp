// The update queue: deferred server updates of world 0 copies, drained one
// record at a time by the timer queues before each timer.
#include "base/os/exe/errdump/errassert.h"
#include "engine/agent/agent_internal.h"
#include "engine/agent/agmsg.h"

namespace {

// Keeps deferred updates for world 0 agents as packed records in one byte queue of the agent
// context, and replays one per call. Appending writes a little-endian header (message size, agent,
// value), then the message bytes. Dispatching reads the record at updateOffset, steps over it and
// applies its message to the agent found in WORLD_SYNC. Consumed records stay in front until the
// last one is taken, when queue and offset both go back to 0.
constexpr uint32_t HEADER_BYTES = 12;

}  // namespace

void AgentUpdateAppend(uint32_t agent, uint32_t value, const void *message, uint32_t bytes) {
  // The dispatcher reads the message id at byte 0 and the agent at byte 4 of every record.
  ASSERT(bytes >= 8);
  TArray<uint8_t> &queue = AgentContextGet()->updateQueue;
  uint8_t *header = queue.Grow(HEADER_BYTES + bytes);
  BytePutLe32(header, bytes);
  BytePutLe32(header + 4, agent);
  BytePutLe32(header + 8, value);
  memcpy(header + HEADER_BYTES, message, bytes);
}

bool AgentUpdateDispatchOne() {
  AgentContext *context = AgentContextGet();
  TArray<uint8_t> &queue = context->updateQueue;
  ASSERT_MSG(context->updateOffset <= queue.Count(), "m_dispatchedOffset <= m_updateArray.Count()");
  if (context->updateOffset == queue.Count())
    return false;
  const uint8_t *header = queue.Ptr() + context->updateOffset;
  uint32_t bytes = ByteGetLe32(header);
  uint32_t agent = ByteGetLe32(header + 4);
  uint32_t value = ByteGetLe32(header + 8);
  // A copy: applying the update may queue more.
  uint8_t message[128] = {};
  ASSERT(bytes <= sizeof(message));
  memcpy(message, header + HEADER_BYTES, bytes);
  // The step comes before the update is applied, so anything queued meanwhile lands behind a
  // consumed record. A 20-byte message at offset 0 moves the offset to 32.
  context->updateOffset += HEADER_BYTES + bytes;
  if (context->updateOffset == queue.Count()) {
    queue.SetCount(0);
    context->updateOffset = 0;
  }

  ASSERT_MSG(agent == AgentMsgU32(message, 4), "header->agent == message.agent");
  CAgent *agentPtr = AgentFind(WORLD_SYNC, agent);
  ASSERT(agentPtr);
  switch (AgentMsgU32(message, 0)) {
    case 34: agentPtr->RemoveFromWorld(); break;
    case 38: {
      float direction[2] = {AgentMsgF32(message, 8), AgentMsgF32(message, 12)};
      agentPtr->SetFacing(direction, AgentMsgU32(message, 16));
      break;
    }
    case 39: agentPtr->SetFlags(AgentMsgU32(message, 8)); break;
    case 40: agentPtr->SetMaxSpeed(AgentMsgF32(message, 8)); break;
    case 41:
      // Stored first, so the value is already in place when Stop and Reschedule run.
      agentPtr->m_moveNotifyValue = value;
      agentPtr->Stop();
      agentPtr->Reschedule(agentPtr->Now());
      break;
    case 42:
    case 43:
      agentPtr->m_moveNotifyValue = value;
      // Only 43 carries a word at byte 24; 42 passes 0 in its place.
      agentPtr->MoveTo(AgentMsgPoint(message, 8, 16), AgentMsgU32(message, 0) == 43 ? AgentMsgU32(message, 24) : 0,
                       AgentMsgPlane(message, 20));
      break;
    case 44: agentPtr->SetSpeed(AgentMsgF32(message, 8), AgentMsgU32(message, 12)); break;
    case 45:
      agentPtr->Place(AgentMsgPoint(message, 8, 16));
      ASSERT(agentPtr->m_teleportQueueCount);
      --agentPtr->m_teleportQueueCount;
      break;
    case 46:
      agentPtr->m_rotateNotifyValue = value;
      agentPtr->StopRotation();
      agentPtr->Reschedule(agentPtr->Now());
      break;
    case 47:
      agentPtr->m_rotateNotifyValue = value;
      agentPtr->RotateTo(AgentMsgF32(message, 8), AgentMsgF32(message, 12));
      break;
    case 48: agentPtr->SetTeamToken(AgentMsgU32(message, 8)); break;
    DEFAULT_FATAL(message);
  }
  return true;
}
