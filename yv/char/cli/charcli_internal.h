// Helpers shared by the character client's state modules.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Index of the first entry whose key is not below key, in a list sorted by
// that key (the list's count when every key is below).
template <typename E, typename Key>
uint32_t CharCliLowerBound(const TArray<E> &list, uint32_t key, Key keyOf) {
  uint32_t lo = 0, hi = list.Count();
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keyOf(list[mid]) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The same for per-agent states, sorted by their agent.
template <typename T>
uint32_t CharCliLowerBoundByAgent(const TArray<T *> &states, uint32_t agent) {
  return CharCliLowerBound(states, agent, [](const T *state) { return state->agent; });
}

struct CharRecvCall;
// Whether value `index` of a server message names an agent: ids run from 1
// to CHAR_MAX_AGENT_ID, and 0 reaches neither the agent view nor a table.
// A call that fails is logged as dropped.
bool CharCliRecvAgentValid(const CharRecvCall *call, uint32_t index);

// Whether text `index` of a server message can stand as a literal in a
// coded string (no control characters below the text module's first string
// character). A call that fails is logged as dropped.
bool CharCliRecvLiteralValid(const CharRecvCall *call, uint32_t index);
