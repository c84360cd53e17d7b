/*
 * Keeps a state for each agent with recorded buffs, holding two lists ordered by buff id, and
 * tells the UI when an entry is added, extended or removed. CharCliBuffRecv unpacks server
 * messages into calls to the BuffSource and BuffTarget functions, which find the agent's state,
 * then the entry, change the list and broadcast. Both the state array and the broadcast are
 * reached through s_host, so swapping the host also swaps the data that lookups work on. Lookups
 * depend on the sorted order, so inserts go at the index a failed search gave.
 */
#include "yv/char/cli/ccbuff.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/log.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

const CharCliBuffHost DEFAULT_HOST = {
    [] { return &CharCliGetContext()->buffStates; },
    CharCliBroadcast,
    ExeTimeGetMs,
};

// Not null at any time: CharCliBuffSetHost turns a null argument into DEFAULT_HOST, so the code
// below uses it unchecked.
const CharCliBuffHost *s_host = &DEFAULT_HOST;

TArray<BuffState *> *States() {
  return s_host->states();
}

BuffState *Find(uint32_t agent) {
  TArray<BuffState *> &states = *States();
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  return index < states.Count() && states[index]->agent == agent ? states[index] : nullptr;
}

// On a miss the lower bound is where the new agent belongs, so the insert keeps the order: with
// agents 2 and 9 present, agent 4 goes to index 1. The array holds only the pointer, so
// BuffStateRemove or CharCliBuffStatesClear has to delete the state.
BuffState *FindOrCreate(uint32_t agent) {
  TArray<BuffState *> &states = *States();
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  if (index < states.Count() && states[index]->agent == agent)
    return states[index];
  BuffState *buffState = new BuffState;
  buffState->agent = agent;
  states.Insert(buffState, index);
  return buffState;
}

// Both lists are sorted by buff id; the id is not their first word.
template <typename T>
T *FindEntry(TArray<T> &entries, uint32_t buffId, uint32_t *index) {
  *index = CharCliLowerBound(entries, buffId, [](const T &entry) { return entry.buffId; });
  // On a miss *index is still set, to the place where this id must be inserted. With ids 10 and
  // 30, looking up 20 gives null and index 1.
  return *index < entries.Count() && entries[*index].buffId == buffId ? &entries[*index] : nullptr;
}

// Inserts a target entry unless its buff id is there already.
void TargetInsert(uint32_t agent, const CharCliBuffTarget &entry) {
  BuffState *buffState = FindOrCreate(agent);
  uint32_t index;
  if (FindEntry(buffState->targets, entry.buffId, &index)) {
    LogMsgA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already",
            agent, entry.skill, entry.buffId);
    return;
  }
  const CharCliBuffTarget *stored = buffState->targets.Insert(entry, index);
  // The notice points into the list, where a later insert or delete can move entries, so a
  // receiver must copy what it wants to keep.
  const CharCliBuffTargetNotice notice = {agent, stored};
  s_host->broadcast(UI_MSG_CHAR_BUFF_TARGET_ADDED, &notice);
}

// Reinterprets the bits instead of converting the number: 0x40000000 gives 2.0f, where a cast
// would give 1073741824.0f.
float FloatOf(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

const CharCliBuffHost *CharCliBuffSetHost(const CharCliBuffHost *host) {
  const CharCliBuffHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliBuffHost *CharCliBuffDefaultHost() {
  return &DEFAULT_HOST;
}

// The cursor is a plain index and the agent is looked up again on each call. Do not remove entries
// during a walk: with ids 10, 20, 30 and 10 just returned, removing 10 shifts 20 to index 0, and
// the next call returns 30.
const CharCliBuffSource *CharCliBuffEnumSource(uint32_t agent, uint32_t *cursor) {
  BuffState *buffState = Find(agent);
  if (!buffState || *cursor >= buffState->sources.Count())
    return nullptr;
  return &buffState->sources[(*cursor)++];
}

const CharCliBuffTarget *CharCliBuffEnumTarget(uint32_t agent, uint32_t *cursor) {
  BuffState *buffState = Find(agent);
  if (!buffState || *cursor >= buffState->targets.Count())
    return nullptr;
  return &buffState->targets[(*cursor)++];
}

// The entry is stored under agent, the second parameter; targetAgent is only a field in it. The
// buff id alone is the key, so a repeated id is refused even when it names another target.
void BuffSourceAdd(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
  BuffState *buffState = FindOrCreate(agent);
  uint32_t index;
  if (FindEntry(buffState->sources, buffId, &index)) {
    LogMsgA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", agent, skill);
    return;
  }
  const CharCliBuffSource *stored =
      buffState->sources.Insert({skill, value, buffId, targetAgent}, index);
  const CharCliBuffSourceNotice notice = {agent, stored};
  s_host->broadcast(UI_MSG_CHAR_BUFF_SOURCE_ADDED, &notice);
}

void BuffSourceRemove(uint32_t agent, uint32_t buffId) {
  BuffState *buffState = Find(agent);
  if (!buffState) {
    LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
    return;
  }
  uint32_t index;
  if (!FindEntry(buffState->sources, buffId, &index)) {
    LogMsgA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
    return;
  }
  buffState->sources.DeleteOrdered(index);
  // The entry is already gone here, so the notice carries the id by value and not a pointer.
  const CharCliBuffRemovedNotice notice = {agent, buffId};
  s_host->broadcast(UI_MSG_CHAR_BUFF_SOURCE_REMOVED, &notice);
}

void BuffTargetAdd(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                   uint32_t buffId) {
  TargetInsert(agent, {skill, value, buffId, sourceAgent, 0.0f, 0});
}

void BuffTargetAddTimed(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                        float duration) {
  // Source 0 marks the buff as timed, which is what BuffTargetExtendTimed tests before it touches
  // the duration.
  TargetInsert(agent, {skill, value, buffId, 0, duration, s_host->now()});
}

void BuffTargetExtendTimed(uint32_t agent, uint32_t value, uint32_t buffId, float duration) {
  BuffState *buffState = Find(agent);
  if (!buffState) {
    LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", agent,
            buffId);
    return;
  }
  uint32_t index;
  CharCliBuffTarget *buffTarget = FindEntry(buffState->targets, buffId, &index);
  if (!buffTarget) {
    LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", agent,
            buffId);
    return;
  }
  // Only timed buffs run out; the server naming another one is its fault.
  if (buffTarget->sourceAgent) {
    LogMsgA(2, "BuffTargetExtendTimed (agent %d, buffId %d): !buffTarget->sourceAgent, ignored",
            agent, buffId);
    return;
  }
  // The new duration runs from now and is not added to what was left: a 6 s buff started at 1000
  // ms and extended by 8 s at 4000 ms ends at 12000 ms, not 15000 ms.
  buffTarget->duration = duration;
  buffTarget->startTime = s_host->now();
  const CharCliBuffExtendNotice notice = {buffId, value, duration};
  s_host->broadcast(UI_MSG_CHAR_BUFF_TARGET_EXTENDED, &notice);
}

void BuffTargetRemove(uint32_t agent, uint32_t buffId) {
  BuffState *buffState = Find(agent);
  if (!buffState) {
    LogMsgA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", agent, buffId);
    return;
  }
  uint32_t index;
  if (!FindEntry(buffState->targets, buffId, &index)) {
    LogMsgA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", agent, buffId);
    return;
  }
  buffState->targets.DeleteOrdered(index);
  s_host->broadcast(UI_MSG_CHAR_BUFF_TARGET_REMOVED, (const void *)(uintptr_t)buffId);
}

// Silent when the agent has no state, since an agent may leave without ever having had a buff. The
// object is deleted before its slot, because the slot holds the only pointer to it, and the
// ordered delete keeps the array sorted.
void BuffStateRemove(uint32_t agent) {
  TArray<BuffState *> &states = *States();
  const uint32_t index = CharCliLowerBoundByAgent(states, agent);
  if (index >= states.Count() || states[index]->agent != agent)
    return;
  delete states[index];
  states.DeleteOrdered(index);
}

bool CharCliBuffRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  // Must run before any v[i] is read. Extra values are accepted; a short message is logged and
  // dropped.
  auto has = [call](uint32_t count) {
    if (call->valueCount >= count)
      return true;
    LogMsgA(2, "CharCliBuffRecv(message %u): %u values, ignored", call->messageId, call->valueCount);
    return false;
  };
  switch (call->messageId) {
    case 63:
      if (has(5) && CharCliRecvAgentValid(call, 0))
        BuffSourceAdd(v[0], v[1], v[2], v[3], v[4]);
      return true;
    case 64:
      if (has(2))
        BuffSourceRemove(v[0], v[1]);
      return true;
    case 65:
      if (has(5) && CharCliRecvAgentValid(call, 0))
        BuffTargetAdd(v[0], v[1], v[2], v[3], v[4]);
      return true;
    case 66:
      if (has(5) && CharCliRecvAgentValid(call, 0))
        BuffTargetAddTimed(v[0], v[1], v[2], v[3], FloatOf(v[4]));
      return true;
    case 67:
      if (has(4))
        BuffTargetExtendTimed(v[0], v[1], v[2], FloatOf(v[3]));
      return true;
    case 68:
      if (has(2))
        BuffTargetRemove(v[0], v[1]);
      return true;
    case 249:
      if (has(1))
        BuffStateRemove(v[0]);
      return false;
  }
  return false;
}

void CharCliBuffStatesClear(TArray<BuffState *> *states) {
  // The array owns its states only by raw pointer, so each is deleted before Clear drops the
  // pointers.
  for (uint32_t i = 0; i < states->Count(); ++i)
    delete (*states)[i];
  states->Clear();
}
