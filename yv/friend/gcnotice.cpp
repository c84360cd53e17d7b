/*
 * Turns the payload of a network event into a notice code and a length-limited view of the data
 * behind the head. Open comes first and sets the state the other reads share. It keeps a pointer
 * into the caller's payload and copies nothing, so the payload must outlive the reads.
 */
#include "yv/friend/gcnotice.h"

#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"

bool GcNoticeReader::Open(const EventRecord *event, const void *payload) {
  m_kind = 0;
  m_data = nullptr;
  m_bytes = 0;
  if (!event || !payload || event->id != EVENT_NETWORK || event->bytes < sizeof(EventNetworkHead))
    return false;
  const uint8_t *p = (const uint8_t *)payload;
  m_kind = ByteGetLe32(p);
  uint32_t declared = ByteGetLe32(p + 8);
  uint32_t present = event->bytes - (uint32_t)sizeof(EventNetworkHead);
  m_data = p + sizeof(EventNetworkHead);
  // The smaller length wins: 100 declared with 40 present gives 40, and 10 declared with 40
  // present hides the last 30.
  m_bytes = declared < present ? declared : present;
  return true;
}

bool GcNoticeReader::Has(uint32_t offset, uint32_t bytes) const {
  // Subtracting after the first test cannot wrap, whereas offset 0xfffffffc plus 8 would become 4
  // and pass.
  return offset <= m_bytes && bytes <= m_bytes - offset;
}

uint32_t GcNoticeReader::Word(uint32_t offset) const {
  return Has(offset, 4) ? ByteGetLe32(m_data + offset) : 0;
}

bool GcNoticeReader::Bytes(uint32_t offset, void *out, uint32_t bytes) const {
  if (!Has(offset, bytes))
    return false;
  memcpy(out, m_data + offset, bytes);
  return true;
}

bool GcNoticeReader::Text(uint32_t offset, char16_t *out, uint32_t chars) const {
  out[0] = 0;
  uint32_t available = offset <= m_bytes ? (m_bytes - offset) / 2 : 0;
  if (available > chars)
    available = chars;
  for (uint32_t i = 0; i < available; ++i) {
    out[i] = (char16_t)ByteGetLe16(m_data + offset + 2 * i);
    if (!out[i])
      return true;
  }
  // Units copied before the end was missed are dropped here.
  out[0] = 0;
  LogMsgA(1, "Login notice %u: the text at %u is not terminated", m_kind, offset);
  return false;
}

uint32_t GcNoticeReader::TextUnits(uint32_t offset) const {
  uint32_t available = offset <= m_bytes ? (m_bytes - offset) / 2 : 0;
  for (uint32_t i = 0; i < available; ++i)
    if (!ByteGetLe16(m_data + offset + 2 * i))
      return i + 1;
  LogMsgA(1, "Login notice %u: the text at %u is not terminated", m_kind, offset);
  return 0;
}
