// Login-client notices (network event 35) for tests: the data written field
// by field, and a notice handed to a handler as the event loop does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/event/event.h"

struct GcNoticeData {
  std::vector<uint8_t> bytes;
  GcNoticeData &Word(uint32_t value) {
    bytes.resize(bytes.size() + 4);
    BytePutLe32(bytes.data() + bytes.size() - 4, value);
    return *this;
  }
  GcNoticeData &Raw(const std::vector<uint8_t> &raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  // A field of chars units, zero-filled; chars 0: the text and its
  // terminator only.
  GcNoticeData &Text(const std::u16string &text, uint32_t chars = 0) {
    uint32_t n = chars ? chars : (uint32_t)text.size() + 1;
    for (uint32_t i = 0; i < n; ++i) {
      char16_t c = i < text.size() ? text[i] : 0;
      bytes.push_back((uint8_t)c);
      bytes.push_back((uint8_t)(c >> 8));
    }
    return *this;
  }
};

// Hands the notice to the handler; a declared size other than the data's
// claims fewer or more bytes than arrived.
inline void GcNoticeDeliver(EventProc handler, uint32_t code, const GcNoticeData &data,
                            uint32_t declared = 0xffffffff) {
  std::vector<uint8_t> payload(sizeof(EventNetworkHead) + data.bytes.size());
  BytePutLe32(payload.data(), code);
  BytePutLe32(payload.data() + 4, 0);
  BytePutLe32(payload.data() + 8, declared == 0xffffffff ? (uint32_t)data.bytes.size() : declared);
  if (!data.bytes.empty())
    memcpy(payload.data() + sizeof(EventNetworkHead), data.bytes.data(), data.bytes.size());
  uint32_t stop = 0;
  EventRecord event = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), &stop, nullptr};
  handler(&event, payload.data());
}
