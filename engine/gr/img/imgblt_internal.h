// What the two blit drivers share: the passes of one call.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem_internal.h"

// What one call of a driver converts with.
struct ImgBltPasses {
  const CImgBltConverter *passOne;
  const CImgBltConverter *passTwo;
  const void *destPalette;
  const void *sourcePalette;
  uint8_t *inverse;
  uint8_t *buffer;
};

// Takes the palettes of the paletted formats (asserted present), null else.
void ImgBltTakePalettes(ImgBltPasses *p, const void *destPalette, uint32_t destFormat,
                        const void *sourcePalette, uint32_t sourceFormat);
// Finds the converters; two passes get a buffer of bufferPixels.
void ImgBltSetUpPasses(ImgBltPasses *p, uint32_t destFormat, uint32_t sourceFormat,
                       uint32_t bltFlags, uint32_t bufferPixels);
// A chain given without pitches gets tight ones, written to calc (room for
// MAX_LEVEL_COUNT).
void ImgBltFillPitches(ImgChain *chain, uint32_t format, uint32_t *calc);
// The destination palette's inverse, when it has one.
void ImgBltBuildInverse(ImgBltPasses *p);
// Converts one rectangle, through the buffer with two passes.
void ImgBltRunPasses(const ImgBltPasses &p, void *dest, uint32_t destPitch, const void *source,
                     uint32_t sourcePitch, Coord2u dims);
// Frees what the call used and reports its pass count.
void ImgBltTearDownPasses(ImgBltPasses *p, uint32_t *passes);
