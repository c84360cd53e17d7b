// Buffs: the lasting effects of skills, by the buff id the server gives
// them. Per agent the client keeps the buffs the agent maintains on others
// (its sources) and the buffs that lie on it (its targets), both sorted by
// buff id, for the effect monitor and the health bars. UI and game thread
// only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// UI messages.
enum : uint32_t {
  UI_MSG_CHAR_BUFF_TARGET_ADDED = 0x10000055,     // CharCliBuffTargetNotice
  UI_MSG_CHAR_BUFF_TARGET_EXTENDED = 0x10000056,  // CharCliBuffExtendNotice
  UI_MSG_CHAR_BUFF_TARGET_REMOVED = 0x10000057,   // the buff id as the message argument
  UI_MSG_CHAR_BUFF_SOURCE_ADDED = 0x10000062,     // CharCliBuffSourceNotice
  UI_MSG_CHAR_BUFF_SOURCE_REMOVED = 0x10000063,   // CharCliBuffRemovedNotice
};

// A buff the agent maintains on another agent.
struct CharCliBuffSource {
  uint32_t skill;
  uint32_t value;  // the server's; passed through to the UI
  uint32_t buffId;
  uint32_t targetAgent;
};

// A buff on the agent.
struct CharCliBuffTarget {
  uint32_t skill;
  uint32_t value;
  uint32_t buffId;
  uint32_t sourceAgent;  // 0 for a timed buff
  float duration;        // seconds; 0 for an untimed buff
  uint32_t startTime;    // process clock (ms) of the add or last extension; 0 untimed
};

struct BuffState {
  uint32_t agent;
  TArray<CharCliBuffSource> sources{16};  // sorted by buff id
  TArray<CharCliBuffTarget> targets{10};  // sorted by buff id
};

struct CharCliBuffSourceNotice {
  uint32_t agent;
  const CharCliBuffSource *source;
};
struct CharCliBuffRemovedNotice {
  uint32_t agent;
  uint32_t buffId;
};
struct CharCliBuffTargetNotice {
  uint32_t agent;
  const CharCliBuffTarget *target;
};
struct CharCliBuffExtendNotice {
  uint32_t buffId;
  uint32_t value;
  float duration;
};

// ---------------------------------------------------------------------------
// Services of the character client

struct CharCliBuffHost {
  // The current character client's states.
  TArray<BuffState *> *(*states)();
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  uint32_t (*now)();  // the process millisecond clock
};
// Kept by pointer; null restores the character client's own (its context
// and the process clock, no UI). Returns the previous one.
const CharCliBuffHost *CharCliBuffSetHost(const CharCliBuffHost *host);
// The real entries, which null restores (start-up installs them).
const CharCliBuffHost *CharCliBuffDefaultHost();

// ---------------------------------------------------------------------------
// Queries. Start with *cursor = 0; null at the end or when the agent has
// no buffs.

const CharCliBuffSource *CharCliBuffEnumSource(uint32_t agent, uint32_t *cursor);
const CharCliBuffTarget *CharCliBuffEnumTarget(uint32_t agent, uint32_t *cursor);

// ---------------------------------------------------------------------------
// From the server's messages. An add creates the agent's state when it has
// none; inconsistent data is logged and ignored.

void BuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                   uint32_t buffId);
void BuffSourceRemove(uint32_t agent, uint32_t buffId);
void BuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                   uint32_t buffId);
void BuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                        float duration);
void BuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration);
void BuffTargetRemove(uint32_t agent, uint32_t buffId);
// The agent left the map: its state goes with both lists.
void BuffStateRemove(uint32_t agent);

struct CharRecvCall;
// Takes the buff messages (63 to 68); false for any other. The agent's
// leaving (249) drops its state and still returns false.
bool CharCliBuffRecv(const CharRecvCall *call);

// Frees every state (the character client's reset and destruction).
void CharCliBuffStatesClear(TArray<BuffState *> *states);
