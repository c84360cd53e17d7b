// Canonical Huffman tables of the height codec.
#include <cstring>

#include "engine/map/terrain/trncodec.h"

// Rebuilds canonical Huffman tables from a bit stream and decodes symbols with them. The stream
// holds only a symbol count per code length and then the symbols in code order; the codes follow
// from the counts. Codes of up to 8 bits go into a lookup table, longer ones are matched against
// per-length ranges.
bool TrnHuffmanRead(TrnBitReader *reader, TrnHuffmanTable *table) {
  memset(table, 0, sizeof(*table));
  unsigned width = TrnBitRead(reader, 8) + 1;
  // Downloaded maps come through here: a width the reader cannot take or
  // counts that overflow the alphabet or the code space refuse the block.
  if (width > 31)
    return false;
  uint64_t total = 0;
  for (unsigned len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    table->count[len] = TrnBitRead(reader, width);
    total += table->count[len];
  }
  if (TrnBitExhausted(reader) || total > TRN_HUFF_SYMBOLS)
    return false;
  uint64_t code = 0;
  uint32_t index = 0;
  for (unsigned len = 1; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    uint32_t n = table->count[len];
    // Earlier rounds keep code at or below 1 << len, so the subtraction cannot wrap. Counts 1 and
    // 2 for lengths 1 and 2 give codes 0, 10 and 11.
    if (n > ((uint64_t)1 << len) - code)
      return false;
    table->firstIndex[len] = index;
    table->firstCode[len] = (uint32_t)code;
    table->lastCode[len] = n ? (uint32_t)(code + n - 1) : 0;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t symbol = (uint16_t)TrnBitRead(reader, 10);
      table->symbols[index + i] = symbol;
      if (len <= 8) {
        uint32_t shift = 8 - len;
        // Code 10 fills entries 128 to 191, every byte that begins with it.
        uint32_t first = (uint32_t)(code + i) << shift;
        for (uint32_t k = 0; k < (1u << shift); ++k) {
          table->fastSymbol[first + k] = symbol;
          table->fastLength[first + k] = (uint8_t)len;
        }
      }
    }
    index += n;
    code = (code + n) * 2;
  }
  return true;
}

uint32_t TrnHuffmanDecode(TrnBitReader *reader, const TrnHuffmanTable *table) {
  uint32_t peek = TrnBitPeek(reader) >> 24;
  if (table->fastLength[peek]) {
    TrnBitSkip(reader, table->fastLength[peek]);
    return table->fastSymbol[peek];
  }
  TrnBitSkip(reader, 8);
  uint32_t code = peek;
  for (unsigned len = 9; len <= TRN_HUFF_MAX_LENGTH; ++len) {
    code = code << 1 | TrnBitRead(reader, 1);
    // Without the count test an unused length, whose lastCode is 0, could match code 0.
    if (table->count[len] && code >= table->firstCode[len] && code <= table->lastCode[len])
      return table->symbols[table->firstIndex[len] + code - table->firstCode[len]];
  }
  return 0;
}
