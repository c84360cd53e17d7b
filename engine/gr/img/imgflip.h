// Mirroring every level of an image in place: horizontally, vertically or
// both ways (a half turn).
//
// Uncompressed levels move whole pixels. DXT levels swap whole blocks and
// permute the index bits inside each block, without decoding; a level that
// fits inside one block is mirrored inside it, and a level that suits
// neither (say 8 x 2 flipped vertically) goes through ARGB 8888 and is
// encoded again.
//
// One flipper object per (flip class, direction) registers itself at
// start-up; the flip class is a pixel's bit count (8, 16, 24, 32) for the
// uncompressed formats and a block kind (below) for the DXT formats.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Flip classes of the DXT formats.
enum : uint32_t {
  IMG_FLIP_DXT1 = 0,    // colour half only
  IMG_FLIP_DXT3 = 1,    // explicit alpha half, colour half (DXT2, DXT3)
  IMG_FLIP_DXT5 = 2,    // interpolated alpha half, colour half (DXT4, DXT5, DXTL)
  IMG_FLIP_DXTA = 3,    // interpolated alpha half only
};

class CImgFlipKey {
public:
  uint32_t m_flipClass;
  uint32_t m_flipX;  // 1 or 0
  uint32_t m_flipY;

  CImgFlipKey(uint32_t flipClass, uint32_t flipX, uint32_t flipY)
      : m_flipClass(flipClass), m_flipX(flipX), m_flipY(flipY) {}
  uint32_t GetHash() const;
  bool operator==(const CImgFlipKey &key) const {
    return m_flipClass == key.m_flipClass && m_flipX == key.m_flipX && m_flipY == key.m_flipY;
  }
};

class CImgFlipper : public CImgFlipKey {
public:
  THashLink m_link;

  // Registers the flipper under its triple; it unlinks itself when
  // destroyed. Flippers are static objects.
  CImgFlipper(uint32_t flipClass, uint32_t flipX, uint32_t flipY);
  virtual ~CImgFlipper();
  CImgFlipper(const CImgFlipper &) = delete;
  CImgFlipper &operator=(const CImgFlipper &) = delete;

  // Flips one level of dims pixels in place; pitch steps one row of pixels,
  // or of blocks. Bytes of a row beyond its width are not touched. A DXT
  // level flipped vertically must be whole blocks both ways.
  virtual void Flip(void *bits, Coord2u dims, uint32_t pitch) const = 0;
};

// The flipper of a triple, or null.
const CImgFlipper *ImgFlipFind(uint32_t flipClass, uint32_t flipX, uint32_t flipY);
// Flippers registered.
uint32_t ImgFlipperCount();

// Mirror the dims texels (1 to 4 each way) at the top left of one block;
// the other texels and the endpoints keep their bits.
void ImgFlipBlockExplicitAlpha(void *block, Coord2u dims, bool flipX, bool flipY);  // DXT2, DXT3
void ImgFlipBlockInterpAlpha(void *block, Coord2u dims, bool flipX, bool flipY);    // DXT4, DXT5, DXTL
void ImgFlipBlockAlphaOnly(void *block, Coord2u dims, bool flipX, bool flipY);      // DXTA

// Flips levels 0 to levelCount - 1; levels holds a pointer per level (level
// i is max(1, dims >> i), rows tightly packed). DXTN cannot be flipped
// (assertion). Nothing happens when neither flag is set.
void ImgFlip(void *const *levels, uint32_t format, Coord2u dims, uint32_t levelCount, bool flipX,
             bool flipY);
