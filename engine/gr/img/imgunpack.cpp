/*
 * Rewrites the alpha of ARGB 8888 or DXT5 levels in place so that one of the two masks packed into
 * it fills the whole range. Four static unpackers, two pixel layouts by two modes, add themselves
 * to one shared hash table from their base constructor. ImgUnpack finds the one for its format and
 * mode and runs it on each level, halving the dimensions as it goes. A lookup made before these
 * statics are constructed finds an empty table and returns null.
 */
#include "engine/gr/img/imgunpack.h"

#include <cstddef>

#include "engine/gr/img/dxt.h"
#include "engine/gr/img/img_internal.h"

namespace {

using UnpackTable = THashTable<CImgUnpacker, CImgUnpackKey>;

// Built by the first unpacker that registers, so it outlives them all.
UnpackTable &Registry() {
  static UnpackTable s_unpackRegistry;
  return s_unpackRegistry;
}

uint32_t UnpackAlpha(uint32_t a, uint32_t mode) {
  // Lower mode turns 100 into 200 and saturates from 128 up; upper mode turns 200 into 144 and
  // drops everything below 128 to 0.
  if (mode)
    return a < 128 ? 2 * a : 255;
  return a < 128 ? 0 : 2 * (a - 128);
}

class CImgUnpackArgb8888 : public CImgUnpacker {
public:
  using CImgUnpacker::CImgUnpacker;

  void Unpack(void *bits, Coord2u dims) const override {
    uint8_t *p = (uint8_t *)bits;
    size_t count = (size_t)dims.x * dims.y;
    for (size_t i = 0; i < count; ++i, p += 4)
      p[3] = (uint8_t)UnpackAlpha(p[3], m_mode);
  }
};

class CImgUnpackDxt5 : public CImgUnpacker {
public:
  using CImgUnpacker::CImgUnpacker;

  void Unpack(void *bits, Coord2u dims) const override {
    uint8_t *block = (uint8_t *)bits;
    // Partial blocks count as whole ones: 10 x 6 pixels make 3 * 2 = 6 blocks.
    size_t count = (size_t)((dims.x + 3) / 4) * ((dims.y + 3) / 4);
    for (size_t i = 0; i < count; ++i, block += 16) {
      // A first endpoint of 0 marks a block with nothing in either mask.
      if (!block[0])
        continue;
      uint32_t pixels[16] = {};
      ImgDxtDecodeInterpAlpha(pixels, block);
      for (uint32_t &pixel : pixels)
        pixel = UnpackAlpha(pixel >> 24, m_mode) << 24;
      uint32_t words[2];
      ImgDxtEncodeInterpAlpha(words, pixels);
      // Only the first 8 bytes of the block, its alpha half, are replaced, so the colour half
      // stays as it was.
      BytePutLe32(block, words[0]);
      BytePutLe32(block + 4, words[1]);
    }
  }
};

CImgUnpackArgb8888 s_unpackArgb8888Lower(GR_FORMAT_ARGB8888, IMG_UNPACK_LOWER);
CImgUnpackArgb8888 s_unpackArgb8888Upper(GR_FORMAT_ARGB8888, IMG_UNPACK_UPPER);
CImgUnpackDxt5 s_unpackDxt5Lower(GR_FORMAT_DXT5, IMG_UNPACK_LOWER);
CImgUnpackDxt5 s_unpackDxt5Upper(GR_FORMAT_DXT5, IMG_UNPACK_UPPER);

}  // namespace

CImgUnpacker::CImgUnpacker(uint32_t format, uint32_t mode) : CImgUnpackKey(format, mode) {
  UnpackTable &table = Registry();
  // The link offset has to be set before the first add. m_link lies in the base class, so the
  // offset measured on this object holds for the other unpackers too.
  if (!table.SlotCount()) {
    table.m_maxSlots = 1024;
    table.SetLinkOffset((uint32_t)((uintptr_t)&m_link - (uintptr_t)this), 8);
  }
  table.HashAdd(this, GetHash());
}

CImgUnpacker::~CImgUnpacker() {
  Registry().Unlink(this);
}

const CImgUnpacker *ImgUnpackFind(uint32_t format, uint32_t mode) {
  const UnpackTable &table = Registry();
  if (!table.SlotCount())
    return nullptr;
  return table.Find(CImgUnpackKey(format, mode));
}

uint32_t ImgUnpackerCount() {
  const UnpackTable &table = Registry();
  uint32_t count = 0;
  for (const CImgUnpacker *u = table.Head(); u; u = table.Next(u))
    ++count;
  return count;
}

void ImgUnpack(void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
               uint32_t mode) {
  const CImgUnpacker *unpack = ImgUnpackFind(format, mode);
  ASSERT(unpack);
  for (uint32_t level = 0; level < levels; ++level) {
    unpack->Unpack(levelBits[level], dims);
    dims = Coord2u(ImgMax1(dims.x / 2), ImgMax1(dims.y / 2));
  }
}
