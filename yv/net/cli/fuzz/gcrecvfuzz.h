// What the fuzz targets of the game channel's clients share: the checks,
// the channel with the target's tables alone, and the input cut into
// pieces at each byte 0xfe, every piece decoded by the channel into the
// handlers.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/msg/msgchannel.h"
#include "net/msg/msgcodec.h"
#include "yv/net/cli/gcclient_test.h"  // GcUiContext, one per input

namespace gcrecvfuzz {

inline MsgChannel *s_channel;
inline std::vector<uint8_t> s_record;  // the decoder's room for the largest record

inline void Check(bool ok) {
  if (!ok) {
    fprintf(stderr, "fuzz check failed\n");
    abort();
  }
}

// Once, after the target's tables are registered under `owner` (null: the
// channel's tables of every client): the checks' abort goes to the fuzzer,
// and the channel is held until exit.
inline void Start(uint32_t protocol, void *owner) {
  signal(SIGABRT, SIG_DFL);
  uint32_t largest = 0;
  s_channel = MsgChannelAcquire(protocol, owner, &largest);
  Check(s_channel != nullptr);
  s_record.resize(largest);
  atexit([] { MsgChannelRelease(s_channel); });
}

// The input cut at each byte 0xfe: the byte before each piece goes to
// `act`, the piece to the input's decoder on the channel, then `after`
// runs (when given).
// Ends at the input's end or at a piece the decoder refuses.
inline void Feed(const uint8_t *data, size_t size, void (*act)(uint8_t), void (*after)()) {
  MsgDecoder decoder;
  MsgDecoderInit(&decoder, s_channel, s_record.data());
  size_t at = 0;
  while (at < size) {
    act(data[at++]);
    size_t end = at;
    while (end < size && data[end] != 0xfe)
      ++end;
    // A copy of exact size, so that the address checker sees any stray read.
    std::vector<uint8_t> piece(data + at, data + end);
    if (!MsgDecode(&decoder, piece.data(), (uint32_t)piece.size(), nullptr))
      break;
    if (after)
      after();
    at = end + 1;
  }
}

}  // namespace gcrecvfuzz
