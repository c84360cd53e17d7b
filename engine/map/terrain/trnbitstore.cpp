// The terrain bit store.
#include "engine/map/terrain/trnbitstore.h"

#include "base/os/exe/errdump/errassert.h"

void TrnBitReaderInit(TrnBitReader *reader, const uint8_t *start, const uint8_t *end) {
  ASSERT(start <= end);
  reader->start = start;
  reader->end = end;
  reader->pos = 0;
  reader->total = (uint64_t)(end - start) * 8;
}

// A byte at or past the end enters as 0, even when pos itself has run past total.
uint32_t TrnBitPeek(const TrnBitReader *reader) {
  // Five bytes cover any 32 bits that start inside a byte.
  uint64_t acc = 0;
  uint64_t byte = reader->pos >> 3;
  uint64_t bytes = (uint64_t)(reader->end - reader->start);
  for (unsigned i = 0; i < 5; ++i) {
    acc <<= 8;
    if (byte + i < bytes)
      acc |= reader->start[byte + i];
  }
  // The 40 bits start at a byte edge. With pos = 3, the shift by 5 drops the last five bits and
  // the cast drops the three already consumed.
  return (uint32_t)(acc >> (8 - (reader->pos & 7)));
}

uint32_t TrnBitRead(TrnBitReader *reader, unsigned bitCount) {
  // A count of 0 would shift the peeked word by 32, which C++ leaves undefined.
  ASSERT(bitCount);
  ASSERT(bitCount < 8 * sizeof(uint32_t));
  uint32_t value = TrnBitPeek(reader) >> (32 - bitCount);
  reader->pos += bitCount;
  return value;
}

void TrnBitSkip(TrnBitReader *reader, unsigned bitCount) {
  ASSERT(bitCount < 8 * sizeof(uint32_t));
  reader->pos += bitCount;
}

void TrnBitAlign(TrnBitReader *reader) {
  // total is a multiple of 8, so rounding up cannot pass it; a position already past the end is
  // kept.
  if (reader->pos < reader->total)
    reader->pos = (reader->pos + 7) & ~(uint64_t)7;
}

bool TrnBitExhausted(const TrnBitReader *reader) {
  return reader->pos >= reader->total;
}

uint32_t TrnBitBytesUsed(const TrnBitReader *reader) {
  // Reads past the end consume bits that are not there: the cursor a caller
  // advances by this must still stand inside its range.
  uint64_t pos = reader->pos < reader->total ? reader->pos : reader->total;
  return (uint32_t)((pos + 7) >> 3);
}

void TrnBitWriterInit(TrnBitWriter *writer, uint8_t *start, uint8_t *end) {
  ASSERT(start <= end);
  writer->start = start;
  writer->end = end;
  writer->next = start;
  writer->word = 0;
  writer->bits = 0;
}

// Takes the word's top count bytes, highest first. next stops at end, and the bytes that no longer
// fit are lost.
static void StoreBytes(TrnBitWriter *writer, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (writer->next < writer->end)
      *writer->next = (uint8_t)(writer->word >> (24 - 8 * i));
    // Past the end the position still moves, so later words stay dropped.
    if (writer->next < writer->end)
      ++writer->next;
    else
      writer->next = writer->end;
  }
}

void TrnBitPut(TrnBitWriter *writer, uint32_t value, unsigned bitCount) {
  ASSERT_MSG(bitCount < 8 * sizeof(uint32_t), "bitCount < 8 * sizeof(dword)");
  // Stray high bits would be ORed over fields already in the word.
  ASSERT_MSG(!(value & ~((1u << bitCount) - 1)), "!(value & ~((1 << bitCount) - 1))");
  // With an empty word, room is 32 and a count of 0 would shift by 32.
  if (!bitCount)
    return;
  unsigned room = 32 - writer->bits;
  if (bitCount < room) {
    writer->word |= value << (room - bitCount);
    writer->bits += bitCount;
    return;
  }
  // The field fills the word and its low bits open the next one. With 28 bits held and a 10-bit
  // field, room is 4 and rest is 6: four bits finish the word and six go to the top of the new
  // one. A rest of 0 is handled apart because it would shift by 32.
  unsigned rest = bitCount - room;
  writer->word |= value >> rest;
  StoreBytes(writer, 4);
  writer->word = rest ? value << (32 - rest) : 0;
  writer->bits = rest;
}

void TrnBitFlush(TrnBitWriter *writer) {
  // 13 bits held give two bytes, the second padded with zero bits, and the next put starts on a
  // new byte.
  StoreBytes(writer, (writer->bits + 7) / 8);
  writer->word = 0;
  writer->bits = 0;
}
