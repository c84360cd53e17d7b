/*
 * Counts bytes as a running total for each counter, kept in a ring of eight slots that each stand
 * for one 512-ms period. MsgPerfAdd takes the lock only when the period has changed and a new slot
 * may be needed; otherwise it adds straight to the current slot. MsgPerfGetRate divides the growth
 * of the total since the oldest slot still inside the window by that slot's age.
 */
#include "net/msg/msgperf.h"

#include "base/os/critsect.h"
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/time.h"
#include "net/msg/msgperf_internal.h"

#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

// Clears the low nine bits, which takes a time back to the start of its period: 1300 becomes 1024.
constexpr uint32_t PERIOD_MASK = ~(uint32_t)511;
constexpr uint32_t WINDOW_MS = 4096;

CCritSect s_lock;
MsgPerfTable s_tables[MSG_PERF_COUNTERS];

}  // namespace

void MsgPerfAdd(uint32_t counter, uint32_t bytes) {
  ASSERT(counter < arrsize(s_tables));
  MsgPerfTable *table = &s_tables[counter];
  uint32_t t = TimeGetMs() & PERIOD_MASK;
  MsgPerfSlot *slot = &table->slots[table->current];
  if (slot->time != t) {
    s_lock.Enter();
    uint32_t next = (table->current + 1) & 7;
    // Another thread may have begun the period meanwhile.
    if (table->slots[next].time != t && table->slots[table->current].time != t) {
      // Totals are cumulative, so the new slot has to start from the old one's total.
      table->slots[next].total.exchange(table->slots[table->current].total.load());
      table->slots[next].time.store(t);
      table->current = next;
    }
    slot = &table->slots[table->current];
    s_lock.Leave();
  }
  slot->total += bytes;
}

uint32_t MsgPerfGetRate(uint32_t counter) {
  ASSERT(counter < arrsize(s_tables));
  const MsgPerfTable *table = &s_tables[counter];
  uint32_t t = TimeGetMs() & PERIOD_MASK;
  uint32_t rate = 0;
  s_lock.Enter();
  uint32_t current = table->current;
  // The slot after the current one is the oldest, so the first within the window gives the longest
  // span.
  for (uint32_t k = (current + 1) & 7; k != current; k = (k + 1) & 7) {
    // Unsigned subtraction keeps the age right when the millisecond clock wraps.
    uint32_t age = t - table->slots[k].time;
    if (age > WINDOW_MS)
      continue;
    if (age) {
      // The difference may pass 2^32 / 1000 bytes within the window.
      uint32_t bytes = table->slots[current].total - table->slots[k].total;
      rate = (uint32_t)((uint64_t)bytes * 1000 / age);
    }
    break;
  }
  s_lock.Leave();
  return rate;
}

MsgPerfTable *MsgPerfGetTable(uint32_t counter) {
  return &s_tables[counter];
}

void MsgPerfReset() {
  s_lock.Enter();
  for (MsgPerfTable &table : s_tables) {
    table.current = 0;
    for (MsgPerfSlot &slot : table.slots) {
      slot.time = 0;
      slot.total = 0;
    }
  }
  s_lock.Leave();
}
