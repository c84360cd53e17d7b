// Pixel conversion between GR formats.
//
// Every supported (destination format, source format, blit flags) triple has
// one converter object that registers itself at start-up. A pair without a
// converter of its own goes through two: the source unpacked into a
// temporary ARGB 8888 buffer, then packed into the destination.
//
// Images are passed as their level-pointer arrays (level 0 the full size,
// each further level halved with a minimum of 1) with one pitch per level:
// the bytes from one row of pixel blocks to the next (a null pitch array
// means tightly packed rows).
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
  GR_BLT_BLEND = 1,                // blend the source by its alpha
  GR_BLT_PRESERVE_DEST_ALPHA = 2,  // write colour only
  GR_BLT_PRESERVE_DEST_RGB = 4,    // write alpha only; excludes 2
};

// The drivers accept fewer levels than this.
constexpr uint32_t MAX_LEVEL_COUNT = 13;

// Registry key. The hash is not unique (a format takes five bits), so a
// lookup compares all three fields too.
class CImgBltKey {
public:
  uint32_t m_destFormat;
  uint32_t m_sourceFormat;
  uint32_t m_flags;

  CImgBltKey(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags)
      : m_destFormat(destFormat), m_sourceFormat(sourceFormat), m_flags(flags) {}
  uint32_t GetHash() const { return ((m_sourceFormat << 3) | m_destFormat) << 3 | m_flags; }
  bool operator==(const CImgBltKey &key) const {
    return m_destFormat == key.m_destFormat && m_sourceFormat == key.m_sourceFormat &&
           m_flags == key.m_flags;
  }
};

class CImgBltConverter : public CImgBltKey {
public:
  THashLink m_link;

  // Registers the converter under its triple; it unlinks itself when
  // destroyed. Converters are static objects.
  CImgBltConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags);
  virtual ~CImgBltConverter();
  CImgBltConverter(const CImgBltConverter &) = delete;
  CImgBltConverter &operator=(const CImgBltConverter &) = delete;

  // Converts a rectangle of dims pixels. dest and source point at its first
  // pixel block; the pitches step rows of blocks. The palettes are the
  // 1,024-byte palettes of P 8 images (else null); inversePalette is the
  // destination palette's colour-to-index table (ImgPalBuildInverse).
  virtual void Convert(void *dest, const void *destPalette, const uint8_t *inversePalette,
                       uint32_t destPitch, const void *source, const void *sourcePalette,
                       uint32_t sourcePitch, Coord2u dims) const = 0;
};

const CImgBltConverter *ImgBltRegistryFind(uint32_t destFormat, uint32_t sourceFormat,
                                           uint32_t flags);
// Converters registered.
uint32_t ImgBltRegistryCount();

// The converter, or the two through ARGB 8888 (passTwo null for one).
// palettesEqual lets a format go into itself without blending by the copy.
void ImgBltFindPasses(uint32_t destFormat, uint32_t sourceFormat, uint32_t bltFlags,
                      bool palettesEqual, const CImgBltConverter **passOne,
                      const CImgBltConverter **passTwo);

// Tight pitches of `levels` levels of an image `width` pixels wide.
void ImgBltCalcPitches(uint32_t format, uint32_t width, uint32_t levels, uint32_t *pitches);

// Converts levels 0 to levels - 1 of two chains of the same dims. passes,
// when not null, receives 1 or 2.
void ImgBlt(void *const *destBits, const void *destPalette, uint32_t destFormat,
            const uint32_t *destPitches, const void *const *sourceBits, const void *sourcePalette,
            uint32_t sourceFormat, const uint32_t *sourcePitches, Coord2u dims, uint32_t levels,
            uint32_t bltFlags, uint32_t *passes);

// Copies sourceRect (pixels of level 0) of the source chain to destPos of the
// destination chain on every level: directly where the rectangle covers whole
// blocks, the rest of each smaller level rebuilt from the level above. Both
// images' dims are powers of two. The copy is cut at the destination's edge.
void ImgBltRect(void *const *destBits, const void *destPalette, uint32_t destFormat,
                Coord2u destPos, Coord2u destDims, const uint32_t *destPitches,
                const void *const *sourceBits, const void *sourcePalette, uint32_t sourceFormat,
                Rect2u sourceRect, Coord2u sourceDims, const uint32_t *sourcePitches,
                uint32_t levels, uint32_t bltFlags, uint32_t *passes);

// Recomputes rect (in blocks of `level`, level >= 1) of a chain from the
// area twice its size on the level above.
void ImgBltRebuildRegion(void *const *destBits, uint32_t format, Coord2u destDims,
                         const uint32_t *destPitches, Coord2u blockSize, uint32_t blockBytes,
                         Rect2u rect, uint32_t level);
