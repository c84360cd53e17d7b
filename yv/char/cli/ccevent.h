// Character events: the small records {type, agent, source, value} in
// which the server tells what happens to a character in a fight. Each
// first updates the character client's own state (pools, the character
// object, the gesture words), then, unless the client is synthetic, turns
// into one agent-view command. UI and game thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
  CHAR_EVENT_ARGS = 5,  // words set by events 23 to 27
  CHAR_EVENT_INT_MAX = 66,
};

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_EVENT_NOTICE = 0x10000025,  // CharCliEventNotice
};

struct CharCliEventNotice {
  uint32_t agent;
  uint32_t value;
};

// source is 0 for the messages without one. Events 14 and 15 carry an
// equipment slot below 5 in source; one beyond is logged and dropped.
void CharEventDispatchInt(uint32_t type, uint32_t agent, uint32_t source, uint32_t value);
void CharEventDispatchFloat(uint32_t type, uint32_t agent, uint32_t source, float value);

struct CharRecvCall;
// Takes the server's event messages (160, 161, 163, 164); false for any
// other.
bool CharCliEventRecv(const CharRecvCall *call);
