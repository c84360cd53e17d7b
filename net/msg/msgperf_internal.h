// The counters' state, for their tests.
#pragma once

#include <atomic>
#include <cstdint>

struct MsgPerfSlot {
  std::atomic<uint32_t> time;  // start of a 512-ms period
  std::atomic<uint32_t> total;  // cumulative bytes at the end of the period
};

struct MsgPerfTable {
  uint32_t current;
  MsgPerfSlot slots[8];
};

MsgPerfTable *MsgPerfGetTable(uint32_t counter);
// Clears every slot.
void MsgPerfReset();
