// Terrain texture files: a 256 x 256 DXT3 texture file that, before first
// use, is rewritten in place with its whole mip chain, a 128 x 128 version
// built of 16 variations of its quadrants and its average colour. Loading a
// rewritten file only decodes; a missing or unusable file gives the white
// substitute.
//
// Bloated file: the QTTX texture (T bytes), a chunk container of type 7
// (chunk 1 the low-resolution DDS, chunk 2 the u16 average colour), then
// the trailer {u32 T, u32 0, "XTTQ"}.
//
// Threads: the UI thread; no shared state.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/array.h"
#include "base/rtl/file.h"

constexpr uint32_t HTILE_TEXEL_CX = 256;
constexpr uint32_t HTILE_TEXEL_CY = 256;
constexpr uint32_t HTILE_LEVELS = 9;
constexpr uint32_t LTILE_TEXEL_CX = 128;
constexpr uint32_t LTILE_TEXEL_CY = 128;
constexpr uint32_t LTILE_LEVELS = 4;
// Cells of the low-resolution texture: 4 x 4 cells of 32 x 32 texels.
constexpr uint32_t LTILE_CELLS = 16;
constexpr uint32_t LTILE_CELL_TEXELS = 32;

constexpr uint8_t TRN_TEX_RIFF_TYPE = 7;
constexpr uint32_t TRN_TEX_CHUNK_LOW = 1;
constexpr uint32_t TRN_TEX_CHUNK_AVERAGE = 2;
constexpr uint32_t TRN_TEX_TRAILER_BYTES = 12;
constexpr uint32_t TRN_TEX_TRAILER_TAG = 0x51545458;  // the bytes "XTTQ"

struct TrnTexEntry {
  std::u16string name;
  void **lowBits;   // 128 x 128 DXT3, 4 levels, blocks in cell order
  void **highBits;  // 256 x 256 DXT3, 9 levels; null once the atlas took it
  float atlasPos[2];
  uint16_t average;  // RGB 5:6:5
};

// An entry loaded from file (null: none). When the load fails, logs
// "Terrain texture '%s' failed to load.Solid texture substituted." and keeps
// the white substitute.
TrnTexEntry *TrnTexEntryCreate(const char16_t *name, HFile file);
// The "SolidWhite" entry, for a terrain that names no texture.
TrnTexEntry *TrnTexEntryCreateSolid();
// Frees both chains and the entry.
void TrnTexEntryDestroy(TrnTexEntry *entry);

// Fills the entry from the file, bloating and rewriting the file first when
// it is not bloated yet (the file must then be open for writing). A file
// still not bloated after one rewrite is not rewritten again. True when
// loaded from the file; false with the white substitute in place.
bool TrnTexFileLoad(TrnTexEntry *entry, HFile file);
// Converts a 256 x 256 DXT3 image file into the complete bloated file in
// out (which is replaced). False, with out empty, when the data is no such
// image or an encoder fails.
bool TrnTexFileBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out);

// The average colour of a 1 x 1 level: the colour the block's first texel
// selects from its four-colour palette, as RGB 5:6:5.
uint16_t TrnTexAverageColor(const uint8_t block[16]);
// Turns a DXT3 block by 180 degrees in place.
void TrnTexRotateBlock(uint8_t block[16]);
