// The pool's record, for its tests.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct CObRandomPool {
  TArray<uint32_t> pool;      // not picked yet, shuffled
  uint32_t lastPick = 0;
  TArray<uint32_t> excluded;  // ascending
  TArray<uint32_t> history;   // picked, in pick order until reshuffled
  uint32_t cursor = 0;        // where the next walk back starts
};

const CObRandomPool &ObRandomPoolGet();
// The shuffle both arrays use: j is drawn from the whole array every time.
void ObRandomPoolShuffle(TArray<uint32_t> *keys);
