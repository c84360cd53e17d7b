// Reading the login client's notices (network event 35): {notice code,
// connection id, data bytes} and the data. The data comes from the login
// server, so every field is read within the bytes that arrived; a text
// without its terminator inside its field and the data is refused.
#pragma once

#include <cstdint>

#include "engine/event/event.h"

class GcNoticeReader {
public:
  // False for anything but a network event with its head.
  bool Open(const EventRecord *event, const void *payload);

  uint32_t Kind() const { return m_kind; }
  uint32_t Size() const { return m_bytes; }
  bool Has(uint32_t offset, uint32_t bytes) const;
  // 0 past the end.
  uint32_t Word(uint32_t offset) const;
  bool Bytes(uint32_t offset, void *out, uint32_t bytes) const;
  // A text of at most chars units, terminator included; false (with out
  // empty, and a log line) when none ends inside them and the data.
  bool Text(uint32_t offset, char16_t *out, uint32_t chars) const;
  // The units of a terminated text, terminator included; 0 when the text
  // does not end inside the data.
  uint32_t TextUnits(uint32_t offset) const;

private:
  uint32_t m_kind = 0;
  const uint8_t *m_data = nullptr;
  uint32_t m_bytes = 0;
};
