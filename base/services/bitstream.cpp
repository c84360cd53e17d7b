/*
 * Packs values into bytes and unpacks them through a 64-bit rack, where new bits enter above those
 * held and leave from bit 0. The writer hands whole bytes to its target array at once, so Flush
 * must follow the last Write to store the rest. The reader takes a byte just when a request needs
 * it.
 */
#include "base/services/bitstream.h"

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/math.h"

//-----------------------------------------------------------------------------
// Reader

CBitReader::CBitReader()
    : m_error(0), m_rackBitCount(0), m_rackData(0), m_cursor(nullptr), m_start(nullptr),
      m_end(nullptr) {}

void CBitReader::Init(const void *data, uint32_t bytes) {
  m_start = m_cursor = static_cast<const uint8_t *>(data);
  // Null data makes an empty stream whatever the byte count says.
  m_end = m_start ? m_start + bytes : nullptr;
  m_error = 0;
  m_rackBitCount = 0;
  m_rackData = 0;
}

void CBitReader::InitArray(const TArray<uint8_t> &byteArray) {
  Init(byteArray.Ptr(), byteArray.Count());
}

uint32_t CBitReader::Read(uint32_t bitCount) {
  ASSERT(bitCount <= 32);
  // Reading 0 bits at the end is no error.
  if (!m_rackBitCount && m_cursor == m_end) {
    if (bitCount)
      m_error = 1;
    return 0;
  }
  while (m_rackBitCount < bitCount) {
    if (m_cursor == m_end) {
      // Ran out: the missing high bits read as zero.
      m_error = 1;
      // Pretends the missing bits were held, so the subtraction below ends at 0 and IsDone becomes
      // true. With 4 bits 0xC left, Read(8) returns 0x0C.
      m_rackBitCount = bitCount;
      break;
    }
    ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
    m_rackData |= (uint64_t)*m_cursor++ << m_rackBitCount;
    m_rackBitCount += 8;
  }
  uint32_t value = (uint32_t)m_rackData & MathBitMaskCreate(bitCount);
  m_rackData >>= bitCount;
  m_rackBitCount -= bitCount;
  return value;
}

uint32_t CBitReader::BytesRead() const {
  return (uint32_t)(m_cursor - m_start);
}

bool CBitReader::IsDone() const {
  return !m_rackBitCount && m_cursor == m_end;
}

//-----------------------------------------------------------------------------
// Writer

CBitWriter::CBitWriter() : m_rackBitCount(0), m_rackData(0), m_targetArray(nullptr) {}

void CBitWriter::SetTarget(TArray<uint8_t> *byteArray) {
  m_targetArray = byteArray;
  m_rackBitCount = 0;
  m_rackData = 0;
}

void CBitWriter::Write(uint32_t bitCount, uint32_t value) {
  ASSERT_MSG(bitCount <= 8 * sizeof(unsigned), "count <= 8 * sizeof(unsigned)");
  // Stray high bits would be ORed into the values written next.
  ASSERT(!(value & ~MathBitMaskCreate(bitCount)));
  ASSERT(m_targetArray);
  ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
  m_rackData |= (uint64_t)value << m_rackBitCount;
  m_rackBitCount += bitCount;
  // With 7 bits held, a 32-bit value makes 39: four bytes go out and 7 bits stay.
  while (m_rackBitCount >= 8) {
    m_targetArray->Add((uint8_t)m_rackData);
    m_rackData >>= 8;
    m_rackBitCount -= 8;
  }
}

void CBitWriter::Flush() {
  ASSERT(m_targetArray);
  ASSERT(m_rackBitCount < 8);
  if (m_rackBitCount) {
    m_targetArray->Add((uint8_t)m_rackData);
    // Emptying the rack makes a second Flush add nothing and starts the next value on a new byte.
    m_rackData = 0;
    m_rackBitCount = 0;
  }
}
