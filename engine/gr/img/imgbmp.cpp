/*
 * Reads and writes single-level BMP images held in memory, plain or RLE8-compressed. Probing and
 * reading both go through one header parser, which checks sizes and offsets before the code uses
 * them; reading parses again and refuses data whose format or dims differ from what the caller
 * passes. Pixels then go either through the RLE8 decoder or through a row copy that drops surplus
 * bytes per pixel. Both writers share one encoder, which tries compression in the output buffer
 * and falls back to plain rows when it doesn't save space. Files hold rows bottom-up and levels
 * hold them top-down, so each path flips them.
 */
#include "engine/gr/img/imgbmp.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgfile_internal.h"

namespace {

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t MASK_BYTES = 12;
// Serves both for the length of a stored row and, when writing plain rows, for the file offset at
// which the pixels begin.
constexpr uint32_t RGB_ALIGNMENT = 4;

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint8_t RLE_FILL = 255;  // rows and images ended early
constexpr uint8_t RLE_SKIP = 0;    // pixels jumped over by a delta

// Parse fills this only when it succeeds; after a failure the fields are unset and must not be
// read.
struct BmpInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t headerSize;
  uint32_t bitCount;
  uint32_t compression;
  uint32_t offBits;
  // Behind the header, and also behind the three masks when a 40-byte header is followed by them.
  uint32_t paletteStart;
};

// Bytes of one uncompressed row in the file. For example, 3 pixels of 24 bits take 9 bytes and are
// stored as 12.
uint32_t PaddedRow(uint32_t width, uint32_t bitCount) {
  return (uint32_t)MathRoundUp(width * bitCount / 8, RGB_ALIGNMENT);
}

// The checks build on each other: each length test covers the fields read after it, so a new field
// read needs its own bound first. Nothing is written to info until everything has passed.
bool Parse(const uint8_t *p, uint32_t bytes, BmpInfo *info) {
  if (!p || bytes < 30 || p[0] != 'B' || p[1] != 'M')
    return false;
  uint32_t headerSize = ByteGetLe32(p + 14);
  // A header of 16 bytes reaches to offset 30, just past the bit count, the last field a short
  // header must have. The subtraction can't wrap because bytes is at least 30 here.
  if (headerSize < 16 || headerSize > bytes - FILE_HEADER_BYTES)
    return false;
  uint32_t offBits = ByteGetLe32(p + 10);
  // The size field must match the data exactly, so a file with extra bytes behind it is refused.
  if (ByteGetLe32(p + 2) != bytes || ByteGetLe32(p + 6) != 0)
    return false;
  if (offBits < headerSize + FILE_HEADER_BYTES || offBits > bytes)
    return false;
  int32_t width = (int32_t)ByteGetLe32(p + 18);
  // Top-down files (negative height) are not taken.
  int32_t height = (int32_t)ByteGetLe32(p + 22);
  uint32_t planes = ByteGetLe16(p + 26);
  uint32_t bitCount = ByteGetLe16(p + 28);
  if (planes != 1 || (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32))
    return false;
  // From 40 bytes on, the header is known to reach offset 54, which makes the reads at 30, 34 and
  // 46 valid. Shorter headers count as uncompressed, with no colors and no image size.
  bool long40 = headerSize >= INFO_HEADER_BYTES;
  uint32_t compression = long40 ? ByteGetLe32(p + 30) : BI_RGB;
  if (compression != BI_RGB && compression != BI_BITFIELDS &&
      !(compression == BI_RLE8 && bitCount == 8))
    return false;
  // The signs are tested before the casts; a negative value would otherwise turn into a huge
  // unsigned dimension.
  if (width <= 0 || height <= 0 || !ImgFileDimsOk((uint32_t)width, (uint32_t)height, bitCount))
    return false;
  uint32_t colorsUsed = long40 ? ByteGetLe32(p + 46) : 0;
  uint32_t imageSize = long40 ? ByteGetLe32(p + 34) : 0;

  uint32_t format;
  uint32_t paletteStart = FILE_HEADER_BYTES + headerSize;
  if (compression == BI_BITFIELDS) {
    // A 40-byte header is followed by the three masks; longer ones hold them.
    if (headerSize == INFO_HEADER_BYTES)
      paletteStart += MASK_BYTES;
    if (bytes < 66 || paletteStart > offBits)
      return false;
    // The file stores red, green, blue from offset 54, while the struct is filled blue first. The
    // alpha mask ends at offset 70, so it is read only when the header is at least 56 bytes long.
    ImgChannelMasks masks = {ByteGetLe32(p + 62), ByteGetLe32(p + 58), ByteGetLe32(p + 54),
                             headerSize >= 56 ? ByteGetLe32(p + 66) : 0};
    // An 8-bit file that says masks but has them all zero is taken as paletted, provided it
    // declares colors.
    if (bitCount == 8 && colorsUsed && !masks.blue && !masks.green && !masks.red && !masks.alpha) {
      format = GR_FORMAT_P8;
    } else {
      format = ImgFileFormatFromMasks(masks, false, bitCount);
      if (format == GR_FORMATS)
        format = ImgFmtFromMasks(masks, 0);
      // The reader can only narrow pixels, so a format wider than the stored pixel can't be filled
      // from it.
      if (format == GR_FORMATS || ImgFmtGetBitCount(format) > bitCount)
        return false;
    }
  } else {
    // Without masks, 24-bit and 32-bit pixels both become RGB888; the reader drops the fourth byte
    // of the latter.
    format = bitCount == 8 ? GR_FORMAT_P8 : bitCount == 16 ? GR_FORMAT_RGB555 : GR_FORMAT_RGB888;
  }
  if (format == GR_FORMAT_P8) {
    // Paletted files need the long header, and the colors they declare must end before the pixel
    // data starts.
    if (!long40 || colorsUsed > IMG_PALETTE_ENTRIES ||
        (uint64_t)paletteStart + 4 * (uint64_t)colorsUsed > offBits)
      return false;
  }

  // Compressed data is checked as it is decoded; plain rows must all be
  // there, whatever the image size field says.
  if ((uint64_t)offBits + imageSize > bytes)
    return false;
  if (compression != BI_RLE8 &&
      (uint64_t)offBits + (uint64_t)height * PaddedRow(width, bitCount) > bytes)
    return false;

  info->format = format;
  info->dims = Coord2u((uint32_t)width, (uint32_t)height);
  info->headerSize = headerSize;
  info->bitCount = bitCount;
  info->compression = compression;
  info->offBits = offBits;
  info->paletteStart = paletteStart;
  return true;
}

void ReadPalette(const uint8_t *p, const BmpInfo &info, void *palette) {
  // The count comes from the gap before the pixels, not from the declared number of colors. A gap
  // of 64 bytes gives 16 entries, and the remaining ones become opaque black without reading the
  // file.
  uint32_t count = (info.offBits - info.paletteStart) / 4;
  if (count > IMG_PALETTE_ENTRIES)
    count = IMG_PALETTE_ENTRIES;
  const uint8_t *entry = p + info.paletteStart;
  for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i, entry += 4) {
    uint32_t argb = 0xFF000000;
    if (i < count)
      argb |= (uint32_t)entry[2] << 16 | (uint32_t)entry[1] << 8 | entry[0];
    ImgFilePutPaletteEntry(palette, i, argb);
  }
}

// RLE8 into the top-down level. Rows advance only at their end codes and
// deltas; pixels past a row's end are dropped (some writers code the row
// padding too). Pixels below the last row, deltas out of the image and data
// that ends before the image does make the file broken.
bool DecodeRle8(const uint8_t *source, const uint8_t *term, uint8_t *dest, Coord2u dims) {
  // x never exceeds dims.x, so dims.x - x can't wrap. y may reach dims.y, where row(y) is no
  // longer valid, so each branch tests y before it touches a row.
  uint32_t x = 0, y = 0;  // y counts rows from the bottom
  auto row = [&](uint32_t r) { return dest + (size_t)(dims.y - 1 - r) * dims.x; };
  auto fillRest = [&](uint8_t value) { memset(row(y) + x, value, dims.x - x); };
  while (term - source >= 2) {
    uint32_t count = source[0], value = source[1];
    source += 2;
    if (count) {
      if (y >= dims.y)
        return false;
      uint32_t n = count < dims.x - x ? count : dims.x - x;
      memset(row(y) + x, (int)value, n);
      x += n;
    } else if (value == 0) {  // end of row
      // An end of row after the last row is ignored, since some data ends its last row before it
      // ends the bitmap.
      if (y < dims.y) {
        fillRest(RLE_FILL);
        x = 0;
        ++y;
      }
    } else if (value == 1) {  // end of bitmap
      // Fills the rest of the current row and then each row still missing; x is reset so that
      // those start at their left edge.
      for (; y < dims.y; ++y, x = 0)
        fillRest(RLE_FILL);
      return true;
    } else if (value == 2) {  // delta
      if (term - source < 2 || y >= dims.y)
        return false;
      uint32_t dx = source[0], dy = source[1];
      source += 2;
      uint64_t from = (uint64_t)y * dims.x + x;
      uint64_t to = from + dx + (uint64_t)dy * dims.x;
      // The jump may not pass the row's end sideways, but may stop exactly at the end of the
      // image.
      if (dx > dims.x - x || to > (uint64_t)dims.x * dims.y)
        return false;
      // The pixels jumped over, a row segment at a time.
      uint32_t fx = x, fy = y;
      // With rows 8 wide, a delta of (1, 2) from x = 6, y = 1 clears 2, 8 and 7 pixels and ends at
      // x = 7, y = 3. If x is already at the row's end, the first segment is empty and the loop
      // just moves to the next row.
      for (uint64_t n = to - from; n;) {
        uint32_t count = n < dims.x - fx ? (uint32_t)n : dims.x - fx;
        memset(row(fy) + fx, RLE_SKIP, count);
        n -= count;
        fx = 0;
        ++fy;
      }
      x += dx;
      y += dy;
    } else {  // literal bytes, padded to a 16-bit boundary
      if (y >= dims.y || (uint32_t)(term - source) < value)
        return false;
      uint32_t n = value < dims.x - x ? value : dims.x - x;
      memcpy(row(y) + x, source, n);
      // All the literal bytes are consumed even when some were clipped, or the next code would be
      // read from the middle of them. A missing pad byte at the very end of the data is tolerated.
      source += value;
      if ((value & 1) && source < term)
        ++source;
      x += n;
    }
  }
  // Without its end code, the data must at least have filled the image.
  return y >= dims.y || (y == dims.y - 1 && x == dims.x);
}

// A run of equal bytes from source[0], at most `limit` long.
uint32_t RunLength(const uint8_t *source, uint32_t limit) {
  // The first byte counts without a look at limit, so limit must be at least 1. Later bytes are
  // read only after the bound is tested.
  uint32_t n = 1;
  while (n < limit && source[n] == source[0])
    ++n;
  return n;
}

// Bounded output for the encoder. Bytes past the capacity are counted but not stored, so callers
// can write freely and ask Fits once afterwards; a size equal to the capacity still fits.
class RleOut {
public:
  RleOut(uint8_t *dest, uint32_t capacity) : m_dest(dest), m_capacity(capacity) {}
  void Put(uint8_t a, uint8_t b) {
    Put(a);
    Put(b);
  }
  void Put(uint8_t a) {
    if (m_size < m_capacity)
      m_dest[m_size] = a;
    ++m_size;
  }
  bool Fits() const { return m_size <= m_capacity; }
  uint32_t Size() const { return m_size; }

private:
  uint8_t *m_dest;
  uint32_t m_capacity;
  uint32_t m_size = 0;
};

// Literal counts 0, 1 and 2 would be read as end of row, end of bitmap and delta, so groups that
// short go out as runs of one. Five literals take 8 bytes: two of code, the five, and one of
// padding. An empty group writes nothing.
void FlushLiterals(RleOut *out, const uint8_t *group, uint32_t n) {
  if (n >= 3) {
    out->Put(0, (uint8_t)n);
    for (uint32_t i = 0; i < n; ++i)
      out->Put(group[i]);
    if (n & 1)
      out->Put(0);
  } else {
    for (uint32_t i = 0; i < n; ++i)
      out->Put(1, group[i]);
  }
}

}  // namespace

bool ImgBmpProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels) {
  BmpInfo info;
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = 1;
  return true;
}

// The caller provides chain[0] with room for dims.y tightly packed rows. A broken RLE8 stream is
// noticed only while decoding, so on failure the level and the palette may already have been
// partly or wholly written.
bool ImgBmpRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  ASSERT(levels == 1);
  const uint8_t *p = (const uint8_t *)data;
  BmpInfo info;
  if (!Parse(p, bytes, &info) || info.format != format || !(info.dims == dims))
    return false;
  if (palette && format == GR_FORMAT_P8)
    ReadPalette(p, info, palette);
  uint8_t *dest = (uint8_t *)chain[0];
  if (info.compression == BI_RLE8)
    return DecodeRle8(p + info.offBits, p + bytes, dest, dims);

  // Wider pixels than the format's (masks of fewer bits) keep their low
  // bytes: a converter for the whole row, chosen once.
  uint32_t sourceBpp = info.bitCount / 8;
  uint32_t destBpp = ImgFmtGetBitCount(format) / 8;
  ASSERT(destBpp && destBpp <= sourceBpp);
  // Indexed by bytes per pixel minus one, so 4 bytes into 3 is entry [3][2]. It is called only
  // when the widths differ.
  auto narrow = ImgFileRows().narrow[sourceBpp - 1][destBpp - 1];
  size_t sourceRow = PaddedRow(dims.x, info.bitCount);
  size_t destRow = (size_t)dims.x * destBpp;
  // Rows are stored from the bottom: the file is read in its order (which
  // the prefetcher follows) and the level filled backwards.
  const uint8_t *source = p + info.offBits;
  dest += (size_t)(dims.y - 1) * destRow;
  for (uint32_t y = 0; y < dims.y; ++y, source += sourceRow) {
    if (sourceBpp == destBpp)
      memcpy(dest, source, destRow);
    else
      narrow(dest, source, dims.x);
    // Leaves the pointer on the first row after the last pass, as moving it before the buffer
    // would be undefined.
    if (y + 1 < dims.y)
      dest -= destRow;
  }
  return true;
}

bool ImgBmpWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  return ImgBmpEncode(levels, palette, format, dims, levelCount, out, false);
}

bool ImgBmpRleWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                    uint32_t levelCount, TArray<uint8_t> *out) {
  return ImgBmpEncode(levels, palette, format, dims, levelCount, out, true);
}

// Takes a single level of a paletted format or of packed color without alpha, and returns false
// for others before touching out.
bool ImgBmpEncode(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                  uint32_t levelCount, TArray<uint8_t> *out, bool rle) {
  ASSERT(format < GR_FORMATS);
  uint32_t flags = ImgFmtClassify(format);
  if (levelCount != 1)
    return false;
  bool paletted = (flags & IMG_FMT_PALETTED) != 0;
  if (!paletted && (!(flags & IMG_FMT_PACKED_COLOR) || (flags & IMG_FMT_ALPHA)))
    return false;
  uint32_t bitCount = ImgFmtGetBitCount(format);
  // Only RGB888 and RGB555 can go without masks, because those are what Parse assumes for 24 and
  // 16 bits.
  bool bitFields = !paletted && format != GR_FORMAT_RGB888 && format != GR_FORMAT_RGB555;
  bool hasPalette = bitCount == 8;
  rle = rle && bitCount == 8 && !bitFields;

  uint32_t headers = FILE_HEADER_BYTES + INFO_HEADER_BYTES + (bitFields ? MASK_BYTES : 0) +
                     (hasPalette ? IMG_PALETTE_BYTES : 0);
  // Headers of 54 bytes put the pixels at 56, and 66 bytes with masks put them at 68.
  uint32_t offset = (uint32_t)MathRoundUp(headers, RGB_ALIGNMENT);
  uint32_t rowBytes = dims.x * bitCount / 8;
  uint32_t sourceRow = rowBytes;
  uint32_t fileRow = PaddedRow(dims.x, bitCount);
  uint64_t imageBytes = (uint64_t)fileRow * dims.y;
  ASSERT(offset + imageBytes <= UINT32_MAX);
  out->SetCount(offset + (uint32_t)imageBytes);
  uint8_t *p = out->Ptr();
  // Header fields not set below stay zero, among them the one at offset 6 that Parse requires to
  // be zero.
  memset(p, 0, offset);

  uint32_t compression = bitFields ? BI_BITFIELDS : BI_RGB;
  const uint8_t *pixels = (const uint8_t *)levels[0];
  if (rle) {
    // Compressed data follows the palette directly.
    uint32_t size = ImgBmpEncodeRle8(p + headers, (uint32_t)imageBytes, pixels, dims, sourceRow);
    // A size of 0 means the encoder ran out of room. Its capacity is the plain image's size and
    // headers is at most offset, so the attempt stays inside the buffer.
    if (size && size < imageBytes) {
      offset = headers;
      imageBytes = size;
      compression = BI_RLE8;
      out->Trunc(offset + size);
      p = out->Ptr();
    }
  }
  if (compression != BI_RLE8) {
    memset(p + headers, 0, offset - headers);  // the encoder may have written here
    for (uint32_t y = 0; y < dims.y; ++y) {
      uint8_t *d = p + offset + (size_t)(dims.y - 1 - y) * fileRow;
      memcpy(d, pixels + (size_t)y * sourceRow, rowBytes);
      memset(d + rowBytes, 0, fileRow - rowBytes);
    }
  }

  p[0] = 'B';
  p[1] = 'M';
  // Taken after any truncation, so that it equals the final length, which Parse insists on.
  BytePutLe32(p + 2, out->Count());
  BytePutLe32(p + 10, offset);
  BytePutLe32(p + 14, INFO_HEADER_BYTES);
  BytePutLe32(p + 18, dims.x);
  BytePutLe32(p + 22, dims.y);
  BytePutLe16(p + 26, 1);
  BytePutLe16(p + 28, (uint16_t)bitCount);
  BytePutLe32(p + 30, compression);
  BytePutLe32(p + 34, (uint32_t)imageBytes);
  BytePutLe32(p + 46, hasPalette ? IMG_PALETTE_ENTRIES : 0);
  BytePutLe32(p + 50, hasPalette ? IMG_PALETTE_ENTRIES : 0);
  uint32_t paletteStart = FILE_HEADER_BYTES + INFO_HEADER_BYTES;
  if (bitFields) {
    ImgChannelMasks masks;
    ImgFmtGetMasks(format, &masks);
    BytePutLe32(p + 54, masks.red);
    BytePutLe32(p + 58, masks.green);
    BytePutLe32(p + 62, masks.blue);
    paletteStart += MASK_BYTES;
  }
  if (hasPalette) {
    uint8_t *entry = p + paletteStart;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i, entry += 4) {
      uint32_t argb = ImgFilePaletteOrGrey(palette, i);
      entry[0] = (uint8_t)argb;
      entry[1] = (uint8_t)(argb >> 8);
      entry[2] = (uint8_t)(argb >> 16);
      entry[3] = 0;
    }
  }
  return true;
}

// Returns the encoded size, or 0 when it exceeds capacity; dest may hold a partial result then. A
// row 7 7 7 7 7 1 2 3 becomes 5 7, then 0 3 1 2 3 0, then the end code.
uint32_t ImgBmpEncodeRle8(uint8_t *dest, uint32_t capacity, const uint8_t *source, Coord2u dims,
                          uint32_t pitch) {
  constexpr uint32_t MAX_RUN = 255;
  // Even, so that a full group needs no pad byte.
  constexpr uint32_t MAX_GROUP = 254;
  RleOut out(dest, capacity);
  for (uint32_t r = 0; r < dims.y && out.Fits(); ++r) {
    const uint8_t *row = source + (size_t)(dims.y - 1 - r) * pitch;
    const uint8_t *group = row;
    uint32_t groupCount = 0;
    uint32_t x = 0;
    while (x < dims.x) {
      uint32_t limit = dims.x - x < MAX_RUN ? dims.x - x : MAX_RUN;
      uint32_t run = RunLength(row + x, limit);
      // Shorter runs stay among the literals: pulling three equal bytes out of a group saves one
      // byte but costs two for the next group's code.
      if (run >= 4) {
        FlushLiterals(&out, group, groupCount);
        groupCount = 0;
        out.Put((uint8_t)run, row[x]);
        x += run;
        continue;
      }
      // The group is only a pointer into the row, which works because its pixels are adjacent; a
      // run always flushes it first.
      if (!groupCount)
        group = row + x;
      ++groupCount;
      ++x;
      if (groupCount == MAX_GROUP) {
        FlushLiterals(&out, group, groupCount);
        groupCount = 0;
      }
    }
    FlushLiterals(&out, group, groupCount);
    // The last row gets the end of bitmap code in place of its end of row.
    out.Put(0, r + 1 == dims.y ? 1 : 0);
  }
  return out.Fits() ? out.Size() : 0;
}
