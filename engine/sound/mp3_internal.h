// Between the MP3 stream layer (mp3api) and the frame decoder (mp3decode):
// the fixed tables of the Layer III standards and the frame decoder's entry.
#pragma once

#include <cstdint>

#include "engine/sound/mp3.h"

// One Huffman code table as the standards print it: x * size + y indexes
// both arrays.
struct Mp3HuffSource {
  uint32_t size;
  const uint8_t *lengths;
  const uint16_t *codes;
};

// Big-value tables 0-31 (null for those that code nothing or do not exist)
// and the count1 tables A and B at 32 and 33.
extern const Mp3HuffSource MP3_HUFF_SOURCES[34];
extern const uint8_t MP3_HUFF_LINBITS[32];

// Scalefactor band boundaries by table (MPEG-1 44.1, 48, 32 kHz, then the
// lower rates 22.05, 24, 16 kHz, then MPEG-2.5's own 8 kHz).
extern const uint16_t MP3_BANDS_LONG[7][23];
extern const uint16_t MP3_BANDS_SHORT[7][14];
extern const uint8_t MP3_PRETAB[22];
// Lower rates: scalefactors per partition, by layout, block kind (long,
// short, mixed) and partition.
extern const uint8_t MP3_LSF_PARTITIONS[6][3][4];
// The synthesis window's first 257 coefficients, times 65536.
extern const int32_t MP3_WINDOW_BASE[257];

// Built by Mp3Startup.
void Mp3BuildDecodeTables();
void Mp3FreeDecodeTables();
// With plain set, frames decode bit by bit and in scalar arithmetic, the
// reference that the table-driven and vector paths must match sample for
// sample. Not while a frame decodes.
void Mp3UsePlainDecoder(bool plain);

// Decodes the current frame's main data into mp->pcm; false only when the
// frame cannot be decoded at all.
bool Mp3DecodeFrame(Mp3State *mp);
