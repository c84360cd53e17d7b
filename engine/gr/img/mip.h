// Mip-map generation: each missing level is the level above it halved, in
// the image's own format (DXT levels are decoded, filtered and re-encoded
// block by block).
//
// One shrinker object per supported format registers itself at start-up;
// ImgMipBuild looks it up and calls it once per new level.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

class CImgMipKey {
public:
  uint32_t m_format;

  explicit CImgMipKey(uint32_t format) : m_format(format) {}
  uint32_t GetHash() const { return m_format; }
  bool operator==(const CImgMipKey &key) const { return m_format == key.m_format; }
};

class CImgMipShrinker : public CImgMipKey {
public:
  THashLink m_link;

  // Registers the shrinker for its format; it unlinks itself when destroyed.
  // Shrinkers are static objects.
  explicit CImgMipShrinker(uint32_t format);
  virtual ~CImgMipShrinker();
  CImgMipShrinker(const CImgMipShrinker &) = delete;
  CImgMipShrinker &operator=(const CImgMipShrinker &) = delete;

  // Write the level of destDims from the level above it, which is twice as
  // wide (ShrinkXY, ShrinkX) and twice as high (ShrinkXY, ShrinkY). A pitch
  // steps one row of pixels, or of blocks for DXT; 0 means tightly packed.
  virtual void ShrinkXY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                        uint32_t sourcePitch) const = 0;
  virtual void ShrinkX(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                       uint32_t sourcePitch) const = 0;
  virtual void ShrinkY(void *dest, uint32_t destPitch, Coord2u destDims, const void *source,
                       uint32_t sourcePitch) const = 0;
};

// The shrinker of a format, or null.
const CImgMipShrinker *ImgMipFindShrinker(uint32_t format);
// Shrinkers registered.
uint32_t ImgMipShrinkerCount();

// Writes levels levelsProvided to levelsRequested - 1, each from the level
// before it. levels holds a pointer per level (level i is max(1, dims >> i));
// pitches is null or one pitch per level. Paletted formats and formats
// without a shrinker (R 32F, VU 88, DXTN) are refused by assertion.
void ImgMipBuild(void *const *levels, uint32_t format, Coord2u dims, const uint32_t *pitches,
                 uint32_t levelsProvided, uint32_t levelsRequested);

// The alpha-weighted average of ARGB 8888 pixels: the colour weighted by
// alpha, the alpha the truncated mean (a plain rounded mean when all alphas
// are equal).
uint32_t ImgMipAverage2(uint32_t a, uint32_t b);
uint32_t ImgMipAverage4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// Undoes premultiplied alpha with truncation; alpha 0 keeps its colour.
uint32_t ImgMipUnpremultiply(uint32_t pixel);
