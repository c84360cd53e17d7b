// The agent layer's messages on the game connection.
#pragma once

#include <cstdint>

struct MsgRecvDef;

enum : uint32_t {
  AGENT_MSG_PROTOCOL = 0,
  AGENT_MSG_CLOCK_STALLED = 11,
  AGENT_MSG_CLOCK_RESUMED = 12,
  AGENT_MSG_FIRST = 31,
  AGENT_MSG_LAST = 48,
};

// Ids from the server beyond this are refused before any table grows.
constexpr uint32_t AGENT_MAX_ID = 0xFFFF;

// The registered description and handler of a server message, null for an
// id the agent layer does not handle.
const MsgRecvDef *AgentMsgRecvDef(uint32_t messageId);
