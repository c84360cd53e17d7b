// Images of the graphics core: allocating and freeing level chains,
// converting them between formats, building mip levels, resampling, reading
// image files from memory or disk, writing them by extension and completing
// the mip chains of downloaded texture files.
//
// An image is a level chain of the image library (img/imgmem.h) passed as
// its level-pointer table ("bits") with its format, dims and a level count;
// P 8 images carry a 256-entry ARGB palette. A level count of 0 means the
// full chain of the dims.
//
// Threads: no shared state; any thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Larger sides are refused by the decoders before anything is allocated:
// a few header bytes must not make a texture of gigabytes.
constexpr uint32_t GR_IMAGE_MAX_SIDE = 4096;

//============================================================================
// Chains
//============================================================================

// A new chain (levels 0 = all); palette receives the palette of a P 8 chain.
void **GrImageAlloc(uint32_t format, Coord2u dims, uint32_t levels, void **palette);
// Null allowed.
void GrImageFree(void **bits);
uint32_t GrImageGetLevelCount(Coord2u dims);

// Converts levels of two chains of the same dims.
void GrImageBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
                const void *const *sourceBits, const void *sourcePalette, uint32_t sourceFormat,
                Coord2u dims, uint32_t levels, uint32_t bltFlags);
// Converts sourceRect of each level into the dest chain at destPos. Block
// formats need the position, dims and rectangle on whole blocks, and every
// dims a power of two; otherwise nothing is converted.
void GrImageBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const void *const *sourceBits,
                const void *sourcePalette, uint32_t sourceFormat, Rect2u sourceRect,
                Coord2u sourceDims, uint32_t levels, uint32_t bltFlags);

// Computes levels levelsProvided to levelsWanted - 1 (0 = all) by
// resampling; the chain must have room for them.
void GrImageBuildMips(void *const *bits, const void *palette, uint32_t format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsWanted, float sharpness);
// Resamples level 0 of the source into level 0 of the dest.
void GrImageScale(void *const *destBits, const void *destPalette, uint32_t destFormat,
                  Coord2u destDims, const void *const *sourceBits, const void *sourcePalette,
                  uint32_t sourceFormat, Coord2u sourceDims, float sharpness);

//============================================================================
// Files
//============================================================================

// True when data is an image file of a known format. Every output may be
// null; the pixels are decoded only when bits is asked for (or the format
// of a paletted file). A P 8 file whose palette is not asked for comes out
// as ARGB 8888 when its palette has any alpha below 255, else RGB 888. The
// palette points into the chain. A DDS cube map reads as its first face, a
// volume as its first slice. On false every output is cleared.
bool GrImageDecode(uint32_t bytes, const void *data, void ***bits, void **palette, uint32_t *format,
                   Coord2u *dims, uint32_t *levels);
// The same for a DDS cube map; the cube is six chains (img/imgmem.h).
bool GrImageDecodeCube(uint32_t bytes, const void *data, void ****cube, uint32_t *format,
                       Coord2u *dims, uint32_t *levels);
// Reads a file and decodes it; a file that does not open decodes as no data.
bool GrImageLoad(const char16_t *filename, void ***bits, void **palette, uint32_t *format,
                 Coord2u *dims, uint32_t *levels);

// Encodes by the extension of the name (or the text itself when it has
// none: "bmp", ".bmp" and "x\\y.BMP" all choose BMP) into fileData: qtex,
// qttx, bmp, dcx, dds, jpg, pcx, psd, raw, rle (BMP with RLE8), tga. Any
// other extension is false with fileData untouched.
bool GrImageEncode(TArray<uint8_t> *fileData, const char16_t *filename, void *const *bits,
                   const void *palette, uint32_t format, Coord2u dims, uint32_t levels);
// Encodes by the name's extension and writes the file; true when the data
// was encoded and the whole of it written.
bool GrImageSaveFile(const char16_t *filename, void *const *bits, const void *palette,
                     uint32_t format, Coord2u dims, uint32_t levels);

//============================================================================
// Mip completion of texture files
//============================================================================

struct GrImageBloatState {
  void **bits;  // the file's chain, with room for every level
  uint32_t format;
  Coord2u dims;
  uint32_t levelsProvided;
  uint32_t levelCount;   // of the full chain
  uint32_t nextScale;    // next level to resample
  uint32_t nextConvert;  // next level to convert back into the file's format
  void **workBits;       // ARGB 8888 working chain (bits itself for ARGB 8888)
  uint32_t step;         // 0 decode, 1 working chain, 2 levels, 3 encode
};

// Completes the mip chain of a QTEX file that carries its top level only,
// one step per call: with state pointing at null a state is made; each call
// returns true until the last, which returns the result of encoding the
// whole chain into output and frees the state (null again). Without state
// every step runs in this call. False at once for data that is not a QTEX
// file, and (state freed) for a file that does not decode or that carries
// several levels.
bool GrImageBloat(uint32_t bytes, const void *data, TArray<uint8_t> *output,
                  GrImageBloatState **state);
