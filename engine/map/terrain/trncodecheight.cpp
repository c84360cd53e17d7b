// Height blocks: per 4 x 4 sub-block sixteen coefficients of an integer
// transform, the first fixed-width, the rest Huffman coded.
#include "base/os/exe/errdump/errassert.h"
#include "engine/map/terrain/trncodec.h"

namespace {

constexpr unsigned SUB_BLOCKS = CHUNK_SIZE / 4;

int32_t SignExtend16(uint32_t v) {
  return (int32_t)(int16_t)(uint16_t)v;
}

// Turns four coefficients into four values whose mean is a: b separates the two pairs, c the
// values within the first pair and d those within the second. For 10, 2, 1, 3 the result is 7, 9,
// 9, 15.
void Transform(int32_t a, int32_t b, int32_t c, int32_t d, int32_t *o0, int32_t *o1, int32_t *o2,
               int32_t *o3) {
  *o0 = a - b - c;
  *o1 = a - b + c;
  *o2 = a + b - d;
  *o3 = a + b + d;
}

bool DecodeBlock(TrnBitReader *reader, TrnHuffmanTable *table, float *block) {
  int32_t dcBase = SignExtend16(TrnBitRead(reader, 16));
  unsigned dcBits = TrnBitRead(reader, 4) + 1;
  int32_t escBase = SignExtend16(TrnBitRead(reader, 16));
  unsigned escBits = TrnBitRead(reader, 4) + 1;
  TrnBitAlign(reader);
  if (!TrnHuffmanRead(reader, table))
    return false;
  for (unsigned sy = 0; sy < SUB_BLOCKS; ++sy) {
    for (unsigned sx = 0; sx < SUB_BLOCKS; ++sx) {
      // Tested before every sub-block and coefficient, because past the end the reader supplies
      // zeros that would decode as ordinary data.
      if (TrnBitExhausted(reader))
        return false;
      int32_t c[16];
      c[0] = dcBase + (int32_t)TrnBitRead(reader, dcBits);
      for (unsigned k = 1; k < 16; ++k) {
        if (TrnBitExhausted(reader))
          return false;
        uint32_t symbol = TrnHuffmanDecode(reader, table);
        // The last symbol is an escape for values given in full. Symbols 0 to 1022 stand for -512
        // to 510.
        if (symbol == TRN_HUFF_SYMBOLS - 1)
          c[k] = escBase + (int32_t)TrnBitRead(reader, escBits);
        else
          c[k] = (int32_t)symbol - 512;
      }
      // Columns first, then the rows of that result.
      int32_t t[16];
      for (unsigned k = 0; k < 4; ++k)
        Transform(c[k], c[4 + k], c[8 + k], c[12 + k], &t[k], &t[4 + k], &t[8 + k], &t[12 + k]);
      int32_t o[16];
      for (unsigned j = 0; j < 4; ++j)
        Transform(t[4 * j], t[4 * j + 1], t[4 * j + 2], t[4 * j + 3], &o[4 * j], &o[4 * j + 1],
                  &o[4 * j + 2], &o[4 * j + 3]);
      float *dest = block + (4 * sy) * CHUNK_SIZE + 4 * sx;
      for (unsigned j = 0; j < 4; ++j)
        for (unsigned i = 0; i < 4; ++i)
          dest[j * CHUNK_SIZE + i] = (float)o[4 * j + i];
    }
  }
  // The next block starts on a byte boundary.
  TrnBitAlign(reader);
  return true;
}

}  // namespace

bool TrnHeightDecode(uint32_t dimX, uint32_t dimY, const uint8_t **cursor, const uint8_t *end,
                     float *out) {
  ASSERT(dimX % CHUNK_SIZE == 0);
  ASSERT(dimY % CHUNK_SIZE == 0);
  TrnBitReader reader;
  TrnBitReaderInit(&reader, *cursor, end);
  TrnHuffmanTable table;
  // Widened before multiplying, so large dimensions cannot overflow the count.
  uint64_t blocks = (uint64_t)(dimX / CHUNK_SIZE) * (dimY / CHUNK_SIZE);
  // A failure leaves *cursor where it was, though blocks decoded earlier are already in out.
  for (uint64_t b = 0; b < blocks; ++b)
    if (!DecodeBlock(&reader, &table, out + b * CHUNK_SIZE * CHUNK_SIZE))
      return false;
  TrnBitAlign(&reader);
  *cursor += TrnBitBytesUsed(&reader);
  return true;
}
