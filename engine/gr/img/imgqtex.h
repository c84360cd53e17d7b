// Texture files: chains of DXT levels stored so that the archive's general
// compressor does well on them. Blocks that are wholly transparent, of one
// alpha or of one solid colour are replaced by run-length codes in a bit
// stream; the other blocks are stored split into planes (alpha halves, then
// colour endpoint words, then colour index words).
//
// Two magics: QTEX, the general texture file, and QTTX, the same format for
// terrain textures, whose 256 x 256 DXT2/DXT3 top level leaves out the
// mirrored borders of its 2 x 2 tiles.
//
// Layout (little-endian): magic, FourCC ("DXT1" ... "DXTN"), width and
// height as u16, then per level {u32 bytes (of the whole record), u32 flags,
// payload}. Files come from servers: the probe and the reader check every
// size and record and refuse a broken file; they never read or write outside
// the buffers they are given.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

constexpr uint32_t QTEX_MAGIC = 0x58455451;  // "QTEX"
constexpr uint32_t QTTX_MAGIC = 0x58545451;  // "QTTX"

// Level flags: the coding steps applied to a level.
enum : uint32_t {
  QTEX_LEVEL_CLEAR = 0x01,    // DXT1 blocks of transparent black
  QTEX_LEVEL_ALPHA4 = 0x02,   // DXT2/DXT3 alpha halves of 0 or the level's value
  QTEX_LEVEL_ALPHA8 = 0x04,   // interpolated alpha halves of 0 or the level's value
  QTEX_LEVEL_SOLID = 0x08,    // colour halves of the level's most common solid colour
  QTEX_LEVEL_TERRAIN = 0x10,  // terrain border blocks left out
};

// Whether data is a texture file; gives its DXT format, dims and the number
// of levels stored (bytes after a full chain are ignored). Zero dims and a
// chain too large to hold in memory are refused.
bool ImgQtexProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                  uint32_t *levels);

// Fills levels 0 to levels - 1 of a chain of format and dims (level i is
// max(1, dims >> i), rounded up to whole blocks) from a texture file. Short
// payloads read as zero words; a file that does not match the description
// or whose level records are broken is refused with false. palette must be
// null.
bool ImgQtexRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                 void *const *levelBits, const void *palette);

// The writers of the "qtex" and "qttx" files; the palette is ignored.
bool ImgQtexWrite(const void *const *levelBits, const void *palette, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t> *out);
bool ImgQttxWrite(const void *const *levelBits, const void *palette, uint32_t format, Coord2u dims,
                  uint32_t levels, TArray<uint8_t> *out);

// Replaces out by the file. False, with out unchanged, for a format that is
// not block-compressed, a side of 0 or of 65,536 or more, or no levels.
bool ImgQtexEncode(const void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
                   uint32_t magic, TArray<uint8_t> *out);
