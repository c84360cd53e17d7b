// The agent layer's messages on the game connection.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/byteorder.h"
#include "engine/agent/agent.h"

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

// Reads of a decoded record: a 4-byte slot per field, two-float fields in
// 8 bytes. Planes travel as 2-byte integers; -1 stands for "unchanged".
inline uint32_t AgentMsgU32(const void *record, uint32_t offset) {
  return ByteGetLe32((const uint8_t *)record + offset);
}
inline float AgentMsgF32(const void *record, uint32_t offset) {
  uint32_t bits = AgentMsgU32(record, offset);
  float value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}
inline int32_t AgentMsgPlane(const void *record, uint32_t offset) {
  return (int32_t)(int16_t)(uint16_t)AgentMsgU32(record, offset);
}
inline AgentPoint AgentMsgPoint(const void *record, uint32_t offset, uint32_t planeOffset) {
  return AgentPoint{AgentMsgF32(record, offset), AgentMsgF32(record, offset + 4),
                    AgentMsgPlane(record, planeOffset), 0};
}
