// Shadow bitmaps as runs of alternating value, row by row, each row starting
// with a run of clear bits.
#include <cstddef>

#include "base/os/exe/errdump/errassert.h"
#include "engine/map/terrain/trncodec.h"

namespace {

// A byte of 0 to 254 ends its run; 255 adds 254 and leaves the run open. A run of 300 is coded
// 255, 46.
constexpr uint32_t LONG_RUN = 254;
constexpr uint8_t CONTINUE = 255;

void PutRun(TrnBitWriter *writer, uint32_t value, uint32_t bits) {
  while (bits) {
    // At most 31 bits at a time, so the shift below stays inside 32 bits: a run of 40 goes out as
    // 31 and 9.
    unsigned n = bits < 31 ? bits : 31;
    TrnBitPut(writer, value ? (1u << n) - 1 : 0, n);
    bits -= n;
  }
}

bool RowBit(const uint8_t *row, uint32_t x) {
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

bool TrnShadowDecode(uint32_t bytes, const uint8_t *coded, uint8_t *rows, uint32_t rowBits,
                     uint32_t rowStride, uint32_t rowCount) {
  if (!rowBits)
    return true;
  ASSERT(rowStride * 8 >= rowBits);
  const uint8_t *in = coded;
  const uint8_t *end = coded + bytes;
  for (uint32_t y = 0; y < rowCount; ++y) {
    uint8_t *row = rows + (size_t)y * rowStride;
    TrnBitWriter writer;
    TrnBitWriterInit(&writer, row, row + rowStride);
    uint32_t value = 0;
    uint32_t sum = 0;
    while (in < end && sum < rowBits) {
      uint8_t a = *in++;
      uint32_t n = a == CONTINUE ? LONG_RUN : a;
      // Only the bits inside the row are written; an overshoot fails below.
      uint32_t room = rowBits - sum;
      PutRun(&writer, value, n < room ? n : room);
      sum += n;
      if (a != CONTINUE)
        value ^= 1;
    }
    TrnBitFlush(&writer);
    // Fails on a row that input ended too early for as well as on one whose runs overshoot.
    if (sum != rowBits)
      return false;
  }
  return true;
}

bool TrnShadowEncode(const uint8_t *rows, uint32_t rowBits, uint32_t rowStride, uint32_t rowCount,
                     uint32_t capacity, uint8_t *out, uint32_t *outBytes) {
  uint32_t written = 0;
  auto emit = [&](uint8_t byte) {
    if (written < capacity)
      out[written++] = byte;
  };
  for (uint32_t y = 0; y < rowCount && rowBits; ++y) {
    const uint8_t *row = rows + (size_t)y * rowStride;
    // The decoder starts each row with a clear run, so a row whose first bit is set needs an empty
    // one.
    if (RowBit(row, 0))
      emit(0);
    uint32_t x = 0;
    while (x < rowBits) {
      bool value = RowBit(row, x);
      uint32_t run = 0;
      while (x < rowBits && RowBit(row, x) == value) {
        ++run;
        ++x;
      }
      ASSERT(run);
      // The -1 keeps the closing byte in 1 to 254. Without it a run of 254 would be 255, 0; at a
      // row's end the decoder would stop after the 255 and take the 0 as the next row's first run.
      uint32_t longs = (run - 1) / LONG_RUN;
      for (uint32_t i = 0; i < longs; ++i)
        emit(CONTINUE);
      emit((uint8_t)(run - LONG_RUN * longs));
    }
  }
  *outBytes = written;
  return true;
}
