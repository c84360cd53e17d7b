// Inside the OS input queue, for its tests.
#pragma once

#include <cstdint>

#include "base/os/osinput.h"
#include "base/rtl/array.h"

// One process-wide queue of records of one size. Positions and marks are
// byte counts.
struct OsInputQueue {
  TArray<uint8_t> m_data;
  uint32_t m_size = 0;  // record size, set by the first append
  uint32_t m_read = 0;
  int32_t m_closeMark = -1;  // byte index of the last marked record
  uint32_t m_frameMark[2] = {0, 0};
  uint32_t m_toggle = 0;
};

const OsInputQueue *OsInputQueueGet();
void OsInputQueueAppend(uint32_t size, const void *record, bool mark);
bool OsInputQueueRead(uint32_t size, void *record);

// The program's key code of a virtual key (VK_EXTENDED for an extended
// key); OS_KEY_UNKNOWN when the table has none.
uint32_t OsKeyFromVirtualKey(uint32_t vKey);
// Entries of the key table.
uint32_t OsKeyTableCount();

// Empties the queue and forgets the mouse state (tests only).
void OsInputReset();
