// Bit streams: values of up to 32 bits packed into bytes, least significant
// bit first. Bit 0 is the lowest bit of the first byte, bit 8 the lowest of
// the second; the last byte is padded with zero bits. This layout is stored
// in files and blobs, so writer and reader must keep to it.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitReader {
public:
  CBitReader();
  void Init(const void *data, uint32_t bytes);
  void InitArray(const TArray<uint8_t> &byteArray);

  // The next bitCount (0 to 32) bits. Past the end the missing bits read as
  // zero and the error flag is set for good.
  uint32_t Read(uint32_t bitCount);

  // Bytes taken so far, counting a partly used one.
  uint32_t BytesRead() const;
  // No bits held and none left to take.
  bool IsDone() const;
  bool Error() const { return m_error != 0; }

  uint32_t m_error;
  uint32_t m_rackBitCount;  // at most 64
  uint64_t m_rackData;      // the next bit in bit 0
  const uint8_t *m_cursor;
  const uint8_t *m_start;
  const uint8_t *m_end;
};

class CBitWriter {
public:
  CBitWriter();
  void SetTarget(TArray<uint8_t> *byteArray);
  // Appends the low bitCount (at most 32) bits of value; value must have no
  // bits above them.
  void Write(uint32_t bitCount, uint32_t value);
  // Writes the last partial byte, if any.
  void Flush();

  uint32_t m_rackBitCount;  // below 8 between calls
  uint64_t m_rackData;
  TArray<uint8_t> *m_targetArray;
};
