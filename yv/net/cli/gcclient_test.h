// What the tests of the game connection's clients share: the UI thread's
// property context on a fixed clock, records built as the decoder lays
// them out for a handler, and the UI messages a client broadcast, with
// their payloads' words. The fuzz targets use the context too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "net/msg/msgcodec.h"

// The UI thread's property context, where the clients keep theirs, made
// current with its clock started at a fixed time; put back when it goes.
class GcUiContext {
public:
  GcUiContext() : m_props(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) {
    PropContextSet(m_props);
    TimeContextStart(TimeSecondsToFileTime(800000000), 1);
  }
  ~GcUiContext() {
    PropContextSet(nullptr);
    PropContextDestroy(m_props);
  }
  GcUiContext(const GcUiContext &) = delete;
  GcUiContext &operator=(const GcUiContext &) = delete;

private:
  PropContext *m_props;
};

// A received record as the decoder lays it: the id, then each integer in a
// 32-bit slot, a text in its full room of units. A client's record adds
// its own fields: struct GuildRecord : GcRecord<GuildRecord> { ... }.
template <class Self>
struct GcRecord {
  std::vector<uint8_t> bytes;
  explicit GcRecord(uint32_t id) { U(id); }
  Self &U(uint32_t v) {
    size_t at = bytes.size();
    bytes.resize(at + 4);
    BytePutLe32(bytes.data() + at, v);
    return static_cast<Self &>(*this);
  }
  Self &S(const std::u16string &text, uint32_t chars) {
    size_t at = bytes.size();
    bytes.resize(at + 2 * chars);
    for (size_t i = 0; i < text.size() && i < chars; ++i)
      BytePutLe16(bytes.data() + at + 2 * i, text[i]);
    return static_cast<Self &>(*this);
  }
};

// A UI message a client broadcast, with the first words of its payload.
struct GcSeen {
  uint32_t message;
  std::vector<MsgFieldValue> words;

  // `words` words of the payload (none when it is null).
  static GcSeen Of(uint32_t message, const void *payload, uint32_t words) {
    GcSeen seen = {message, {}};
    const MsgFieldValue *w = (const MsgFieldValue *)payload;
    for (uint32_t i = 0; w && i < words; ++i)
      seen.words.push_back(w[i]);
    return seen;
  }
};

// The messages of one id, in order.
inline std::vector<GcSeen> GcSeenOf(const std::vector<GcSeen> &seen, uint32_t message) {
  std::vector<GcSeen> out;
  for (const GcSeen &s : seen)
    if (s.message == message)
      out.push_back(s);
  return out;
}
