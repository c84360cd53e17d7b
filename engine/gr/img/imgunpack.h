// Alpha unpacking: an alpha channel that holds two 7-bit masks, one in the
// values 0 to 127 and one in 128 to 255, is rewritten in place so that it
// keeps one of them spread over the whole range.
//
// One unpacker object per (format, mode) registers itself at start-up;
// ImgUnpack looks it up and calls it once per level.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Modes: which mask is kept.
enum : uint32_t {
  IMG_UNPACK_UPPER = 0,  // 128 to 255 becomes 0 to 254; below 128 becomes 0
  IMG_UNPACK_LOWER = 1,  // 0 to 127 becomes 0 to 254; 128 and above become 255
};

class CImgUnpackKey {
public:
  uint32_t m_format;
  uint32_t m_mode;

  CImgUnpackKey(uint32_t format, uint32_t mode) : m_format(format), m_mode(mode) {}
  uint32_t GetHash() const { return m_mode ? m_format << 1 : m_format; }
  bool operator==(const CImgUnpackKey &key) const {
    return m_format == key.m_format && m_mode == key.m_mode;
  }
};

class CImgUnpacker : public CImgUnpackKey {
public:
  THashLink m_link;

  // Registers the unpacker; it unlinks itself when destroyed. Unpackers are
  // static objects.
  CImgUnpacker(uint32_t format, uint32_t mode);
  virtual ~CImgUnpacker();
  CImgUnpacker(const CImgUnpacker &) = delete;
  CImgUnpacker &operator=(const CImgUnpacker &) = delete;

  // Rewrites one level of dims pixels, stored without gaps, in place.
  virtual void Unpack(void *bits, Coord2u dims) const = 0;
};

const CImgUnpacker *ImgUnpackFind(uint32_t format, uint32_t mode);
// Unpackers registered.
uint32_t ImgUnpackerCount();

// Rewrites levels 0 to levels - 1 of a chain's level-pointer table in place;
// level i is max(1, dims >> i). A (format, mode) without an unpacker asserts.
// The caller keeps other threads off the level data meanwhile.
void ImgUnpack(void *const *levelBits, uint32_t format, Coord2u dims, uint32_t levels,
               uint32_t mode);
