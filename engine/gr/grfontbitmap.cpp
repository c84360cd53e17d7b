/*
 * Turns a picture of one row of equal cells into glyph streams, one per cell. The loader decodes
 * the art, checks its size and converts it to ARGB; each cell is then reduced to 16 coverage
 * levels, cropped to its ink and written as nibbles. The streams share one byte vector, which the
 * loader appends to only after its checks have passed.
 */
#include "engine/gr/grfontbitmap.h"

#include <algorithm>
#include <cstdlib>

#include "base/rtl/log.h"
#include "engine/gr/fnt/grglyph.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d_internal.h"
#include "engine/gr/img/imgfmt.h"

namespace {

// The coverage the decoder gives each nibble of a coverage stream.
const uint8_t BITMAP_NIBBLE_COVERAGE[16] = {0x00, 0x66, 0x79, 0x8D, 0x97, 0xA5, 0xAF, 0xBD,
                                            0xC6, 0xCE, 0xD6, 0xDE, 0xE7, 0xEF, 0xF7, 0xFF};

// A tie keeps the lower level: coverage 51 is as far from 0x00 as from 0x66 and gives 0, so it is
// blank, while 52 gives 1 and is ink.
uint32_t BitmapNibble(uint8_t coverage) {
  uint32_t best = 0;
  for (uint32_t n = 1; n < 16; ++n)
    if (abs(BITMAP_NIBBLE_COVERAGE[n] - coverage) < abs(BITMAP_NIBBLE_COVERAGE[best] - coverage))
      best = n;
  return best;
}

// Fills the low half of each byte first; after an odd number of nibbles the last upper half stays
// zero.
struct BitmapNibbleWriter {
  std::vector<uint8_t> *out;
  bool high = false;
  void Put(uint32_t n) {
    if (high)
      out->back() |= (uint8_t)(n << 4);
    else
      out->push_back((uint8_t)n);
    high = !high;
  }
  // Below 8 in one nibble, else the low three bits with 8 and the rest.
  void Small(uint32_t v) {
    if (v < 8) {
      Put(v);
    } else {
      // 20 becomes 12 and 2. v must stay below 128 to fit the second nibble, as the loader's cell
      // limit ensures.
      Put(8 | (v & 7));
      Put(v >> 3);
    }
  }
  // 1 to 15 in one nibble; longer runs are 15 and nibbles adding up to the
  // rest beyond 16, each 15 but the last.
  void Run(uint32_t length) {
    if (length <= 15) {
      Put(length - 1);
      return;
    }
    Put(15);
    // A run of 16 is 15, 0 and one of 31 is 15, 15, 0: a nibble below 15 must end the run, even
    // when nothing is left.
    uint32_t rest = length - 16;
    while (rest >= 15) {
      Put(15);
      rest -= 15;
    }
    Put(rest);
  }
};

uint8_t PixelCoverage(uint32_t argb, bool hasAlpha) {
  if (hasAlpha)
    return (uint8_t)(argb >> 24);
  uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  // The weights add up to 256, so white gives exactly 255.
  return (uint8_t)((r * 77 + g * 150 + b * 29) >> 8);
}

// One cell's stream: clear and opaque pixels in runs, the levels between
// one pixel each.
void EncodeCell(const uint32_t *pixels, uint32_t pitch, bool hasAlpha, uint32_t cellWidth,
                uint32_t cellHeight, std::vector<uint8_t> *out) {
  std::vector<uint8_t> nibbles((size_t)cellWidth * cellHeight);
  // The box starts inside out, so x0 >= x1 after the scan means a cell without ink.
  uint32_t x0 = cellWidth, x1 = 0, y0 = cellHeight, y1 = 0;
  for (uint32_t y = 0; y < cellHeight; ++y) {
    for (uint32_t x = 0; x < cellWidth; ++x) {
      uint32_t n = BitmapNibble(PixelCoverage(pixels[(size_t)y * pitch + x], hasAlpha));
      nibbles[(size_t)y * cellWidth + x] = (uint8_t)n;
      if (n) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
    }
  }
  std::vector<uint8_t> box;
  if (x0 >= x1) {
    x0 = y0 = 0;
    x1 = y1 = 1;
    box.push_back(0);
  } else {
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x)
        box.push_back(nibbles[(size_t)y * cellWidth + x]);
  }

  BitmapNibbleWriter w{out};
  // x0 is not written, so blank columns left of the ink are lost, while blank rows above it are
  // kept as y0.
  w.Small(y0);
  w.Small(x1 - x0 - 1);
  w.Small(y1 - y0 - 1);
  w.Put(GLYPH_RLE_COVERAGE);
  // Runs carry on across row ends: a 3 x 3 ring around a clear centre is written 15 3 0 0 15 3.
  for (size_t i = 0; i < box.size();) {
    uint32_t n = box[i];
    if (n != 0 && n != 15) {
      w.Put(n);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < box.size() && box[j] == n)
      ++j;
    w.Put(n);
    w.Run((uint32_t)(j - i));
    i = j;
  }
}

}  // namespace

void IGrFontEncodeCells(const uint32_t *pixels, bool hasAlpha, uint32_t count, uint32_t cellWidth,
                        uint32_t cellHeight, std::vector<uint8_t> *streams) {
  // The product must fit 32 bits, which the loader's 64-bit size check ensures.
  const uint32_t pitch = count * cellWidth;
  for (uint32_t i = 0; i < count; ++i)
    EncodeCell(pixels + (size_t)i * cellWidth, pitch, hasAlpha, cellWidth, cellHeight, streams);
}

bool IGrFontLoadBitmapCells(const char16_t *path, uint32_t count, uint32_t cellWidth,
                            uint32_t cellHeight, std::vector<uint8_t> *streams) {
  // The stream header holds sizes up to 128.
  if (!count || !cellWidth || !cellHeight || cellWidth > 128 || cellHeight > 128) {
    LogMsg(2, u"Font glyphs '%s': cells of %u x %u cannot be glyphs", path, cellWidth, cellHeight);
    return false;
  }
  const GrTextureFileProcs &procs = GrTextureGetFileProcs();
  HFile file = nullptr;
  if (GrTextureOpenFile(path, &file) != GR_TEXTURE_OPENED) {
    LogMsg(2, u"Font glyphs '%s': file not found", path);
    return false;
  }
  uint32_t bytes = 0;
  const void *data = procs.lock(file, &bytes);
  void **bits = nullptr;
  uint32_t format = GR_FORMATS, levels = 0;
  Coord2u dims(0, 0);
  bool decoded = data && GrImageDecode(bytes, data, &bits, nullptr, &format, &dims, &levels);
  if (data)
    procs.unlock(file, data);
  procs.close(file);
  if (!decoded || !bits) {
    GrImageFree(bits);
    LogMsg(2, u"Font glyphs '%s': not a picture", path);
    return false;
  }
  if ((uint64_t)dims.x != (uint64_t)count * cellWidth || dims.y != cellHeight) {
    LogMsg(2, u"Font glyphs '%s': %u x %u texels, not %u cells of %u x %u", path, dims.x, dims.y,
           count, cellWidth, cellHeight);
    GrImageFree(bits);
    return false;
  }
  // Asked of the decoded format, since after the conversion below every picture has an alpha
  // channel.
  const bool hasAlpha = (ImgFmtClassify(format) & IMG_FMT_ALPHA) != 0;
  void **argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
  GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, bits, nullptr, format, dims, 1, 0);
  GrImageFree(bits);
  IGrFontEncodeCells(static_cast<const uint32_t *>(argb[0]), hasAlpha, count, cellWidth,
                     cellHeight, streams);
  GrImageFree(argb);
  return true;
}
