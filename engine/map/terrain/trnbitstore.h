// Bit streams of the terrain codecs: bytes in order, each most significant
// bit first; multi-bit fields most significant bit first.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Reader over [start, end). Bits past the end read as 0; a caller tells the
// end of the data from TrnBitExhausted.

struct TrnBitReader {
  const uint8_t *start;
  const uint8_t *end;
  uint64_t pos;    // bits consumed
  uint64_t total;  // real bits in the range
};

void TrnBitReaderInit(TrnBitReader *reader, const uint8_t *start, const uint8_t *end);
// The next 32 bits, without consuming them.
uint32_t TrnBitPeek(const TrnBitReader *reader);
// 1 <= bitCount <= 31.
uint32_t TrnBitRead(TrnBitReader *reader, unsigned bitCount);
// bitCount < 32.
void TrnBitSkip(TrnBitReader *reader, unsigned bitCount);
void TrnBitAlign(TrnBitReader *reader);
bool TrnBitExhausted(const TrnBitReader *reader);
// Bits consumed, rounded up to whole bytes; never past the range's end.
uint32_t TrnBitBytesUsed(const TrnBitReader *reader);

// ---------------------------------------------------------------------------
// Writer over [start, end): 32-bit words stored big-endian as they fill;
// bytes past the end are dropped.

struct TrnBitWriter {
  uint8_t *start;
  uint8_t *end;
  uint8_t *next;  // where the word being filled is stored
  uint32_t word;
  unsigned bits;  // bits in word
};

void TrnBitWriterInit(TrnBitWriter *writer, uint8_t *start, uint8_t *end);
// bitCount <= 31 and value < 2^bitCount.
void TrnBitPut(TrnBitWriter *writer, uint32_t value, unsigned bitCount);
// Stores the whole and partial bytes of the last word.
void TrnBitFlush(TrnBitWriter *writer);
