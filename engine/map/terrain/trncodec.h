// Terrain codecs: the corner heights as a block transform with a canonical
// Huffman code, and each chunk's shadow bitmap as a run-length code.
#pragma once

#include <cstdint>

#include "engine/map/terrain/trnbitstore.h"

// Heights are coded in square blocks of this many corners a side.
constexpr uint32_t CHUNK_SIZE = 32;

// Shadow bitmap of one terrain chunk: 8 bits a tile plus an 8-bit border.
constexpr uint32_t TRN_SHADOW_BITS = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = 34;
constexpr uint32_t TRN_SHADOW_BYTES = TRN_SHADOW_BITS * TRN_SHADOW_STRIDE;

// ---------------------------------------------------------------------------
// Canonical Huffman code over 1024 symbols, code lengths 1-18.

constexpr unsigned TRN_HUFF_SYMBOLS = 1024;
constexpr unsigned TRN_HUFF_MAX_LENGTH = 18;

struct TrnHuffmanTable {
  // Codes of up to 8 bits, indexed by the next 8 bits; length 0: no entry.
  uint16_t fastSymbol[256];
  uint8_t fastLength[256];
  // Per length: first index into symbols, first and last code, code count.
  uint32_t firstIndex[TRN_HUFF_MAX_LENGTH + 1];
  uint32_t firstCode[TRN_HUFF_MAX_LENGTH + 1];
  uint32_t lastCode[TRN_HUFF_MAX_LENGTH + 1];
  uint32_t count[TRN_HUFF_MAX_LENGTH + 1];
  uint16_t symbols[TRN_HUFF_SYMBOLS];
};

// Reads a table. False when the reader is exhausted after the counts, or
// when the table is not a code (count width above 31, more than 1024
// symbols, or counts that are not a prefix code).
bool TrnHuffmanRead(TrnBitReader *reader, TrnHuffmanTable *table);
// The next symbol; an invalid code decodes as symbol 0.
uint32_t TrnHuffmanDecode(TrnBitReader *reader, const TrnHuffmanTable *table);

// ---------------------------------------------------------------------------
// Heights.

// Decodes (dimX / 32) x (dimY / 32) blocks of 32 x 32 heights into out,
// block after block; advances *cursor by the bytes used. False when a block
// fails. dimX and dimY are multiples of CHUNK_SIZE; out holds dimX * dimY.
bool TrnHeightDecode(uint32_t dimX, uint32_t dimY, const uint8_t **cursor, const uint8_t *end,
                     float *out);

// ---------------------------------------------------------------------------
// Shadow bitmaps (a set bit is shadow).

// Decodes rowCount rows from one input; false at the first row that does
// not add up to exactly rowBits (later rows are left as they were).
bool TrnShadowDecode(uint32_t bytes, const uint8_t *coded, uint8_t *rows, uint32_t rowBits,
                     uint32_t rowStride, uint32_t rowCount);
// Codes the bitmap; bytes past capacity are dropped. *outBytes is the count
// stored.
bool TrnShadowEncode(const uint8_t *rows, uint32_t rowBits, uint32_t rowStride, uint32_t rowCount,
                     uint32_t capacity, uint8_t *out, uint32_t *outBytes);
