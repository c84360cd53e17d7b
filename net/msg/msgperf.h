// Bytes received and sent by all message connections over the last four
// seconds, for the network graph and the performance panel.
#pragma once

#include <cstdint>

enum : uint32_t {
  MSG_PERF_RECV = 0,
  MSG_PERF_SEND = 1,
  MSG_PERF_COUNTERS = 2,
  // Added to every chunk for the headers the socket does not show us.
  MSG_PERF_OVERHEAD_BYTES = 52,
};

// Any thread.
void MsgPerfAdd(uint32_t counter, uint32_t bytes);
// Bytes per second.
uint32_t MsgPerfGetRate(uint32_t counter);
