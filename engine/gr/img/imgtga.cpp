/*
 * Probes, reads and writes TGA images of a single level. Parse validates the header, colour map
 * and footer and turns them into a TgaInfo; probing reports from it, and reading parses again and
 * then moves pixels through a PixelCursor, which hides the row and column order of the file.
 * Packed data passes through DecodeRle on its way to the cursor. Writing goes the other way:
 * EncodeRle feeds a PacketWriter, and the plain pixels are stored instead when packing does not
 * make them smaller. Rows are written bottom up, the order the reader assumes when the top-down
 * bit is clear.
 */
#include "engine/gr/img/imgtga.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgfile_internal.h"
#include "engine/gr/img/imgpal.h"

namespace {

constexpr uint32_t HEADER_BYTES = 18;
// Two 32-bit file offsets followed by the signature.
constexpr uint32_t FOOTER_BYTES = 26;
constexpr uint32_t SIGNATURE_BYTES = 18;
// The text has 17 characters; the 18th signature byte is its terminating zero, which is both
// compared and written.
const char s_signature[SIGNATURE_BYTES + 1] = "TRUEVISION-XFILE.";

constexpr uint32_t TYPE_COLOR_MAPPED = 1;
constexpr uint32_t TYPE_TRUE_COLOR = 2;
constexpr uint32_t TYPE_GREY = 3;
// A flag added to the kinds above: 10 is packed true colour, 8 | 2.
constexpr uint32_t TYPE_RLE = 8;

constexpr uint32_t DESC_ALPHA_BITS = 0x0F;
constexpr uint32_t DESC_RIGHT_TO_LEFT = 0x10;
constexpr uint32_t DESC_TOP_DOWN = 0x20;

// A packet header keeps the count less one in 7 bits, so 0 to 127 stand for 1 to 128 pixels.
constexpr uint32_t MAX_PACKET = 128;

// What Parse learned about a file, filled in only when it returns true. Offsets count from the
// start of the file, and dataEnd is one past the last byte that may hold pixels.
struct TgaInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t pixelBytes;
  bool rle;
  uint32_t descriptor;
  uint32_t mapOffset;  // of the colour map, when there is one
  uint32_t mapFirst;
  uint32_t mapLength;
  uint32_t mapBits;
  uint32_t dataOffset;
  uint32_t dataEnd;
};

// Only the byte from the file is raised to upper case, so text must already be upper case.
bool SameTextNoCase(const uint8_t *p, const char *text, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t a = p[i], b = (uint8_t)text[i];
    if (a >= 'a' && a <= 'z')
      a -= 'a' - 'A';
    if (a != b)
      return false;
  }
  return true;
}

// Returns false at the first rule the file breaks and leaves info untouched in that case. The
// length checks on the header, map, pixels and footer come before the offsets are handed out, so
// the readers below rely on them.
bool Parse(const uint8_t *p, uint32_t bytes, TgaInfo *info) {
  if (!p || bytes < HEADER_BYTES)
    return false;
  uint32_t idLength = p[0];
  bool hasMap = (p[1] & 1) != 0;
  uint32_t type = p[2];
  uint32_t mapFirst = ByteGetLe16(p + 3);
  uint32_t mapLength = ByteGetLe16(p + 5);
  uint32_t mapBits = p[7];
  uint32_t width = ByteGetLe16(p + 12);
  uint32_t height = ByteGetLe16(p + 14);
  uint32_t depth = p[16];
  uint32_t descriptor = p[17];
  uint32_t alphaBits = descriptor & DESC_ALPHA_BITS;

  uint32_t kind = type & ~TYPE_RLE;
  if (kind == TYPE_COLOR_MAPPED) {
    if (!hasMap || depth != 8)
      return false;
  } else if (kind == TYPE_TRUE_COLOR) {
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
      return false;
  } else if (kind == TYPE_GREY) {
    if (depth != 8)
      return false;
  } else {
    return false;
  }
  // A 32-bit pixel may declare up to 8 alpha bits, while 15, 16 and 24-bit pixels may declare at
  // most 1.
  if (alphaBits > depth || alphaBits > 8 ||
      ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1))
    return false;
  uint32_t mapBytes = 0;
  // A map is measured even when the pixels are not indices, because the pixel data starts after
  // it. The range check also keeps ReadPalette inside the palette.
  if (hasMap) {
    if (!mapLength || mapFirst + mapLength > IMG_PALETTE_ENTRIES)
      return false;
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
      return false;
    // Rounding up to whole bytes makes a 15-bit entry take 2 bytes.
    mapBytes = mapLength * ((mapBits + 7) / 8);
  }
  uint32_t pixelBytes = (depth + 7) / 8;
  if (!ImgFileDimsOk(width, height, 8 * pixelBytes))
    return false;
  bool rle = (type & TYPE_RLE) != 0;
  uint32_t dataOffset = HEADER_BYTES + idLength + mapBytes;
  // The earliest place the pixel data can end. Packed data has no length in the header, so just
  // its start is known. A plain 4 x 2 image at 24 bits without id or map needs 18 + 24 = 42 bytes.
  // The product is taken in 64 bits so that it cannot wrap.
  uint64_t minimum = dataOffset + (rle ? 0 : (uint64_t)width * height * pixelBytes);
  if (minimum > bytes)
    return false;

  uint32_t dataEnd = bytes;
  // The size test keeps the signature pointer inside the file. Files without a footer are
  // accepted, with pixel data allowed up to the last byte.
  if (bytes > FOOTER_BYTES &&
      SameTextNoCase(p + bytes - SIGNATURE_BYTES, s_signature, SIGNATURE_BYTES)) {
    if (minimum + FOOTER_BYTES > bytes)
      return false;
    dataEnd = bytes - FOOTER_BYTES;
    for (uint32_t i = 0; i < 2; ++i) {
      // Each nonzero offset marks an area behind the pixels, so the data ends at the nearest one.
      // In a file of 1000 bytes with offsets 900 and 0, dataEnd starts at 974 and becomes 900.
      uint32_t area = ByteGetLe32(p + bytes - FOOTER_BYTES + 4 * i);
      if (!area)
        continue;
      if (area >= bytes || area < minimum)
        return false;
      if (area < dataEnd)
        dataEnd = area;
    }
  }

  // Depth alone does not settle the format: 8-bit pixels are alpha when all 8 bits are declared as
  // alpha and grey otherwise, and the top bit of a 16-bit pixel counts only when the descriptor
  // declares alpha.
  uint32_t format;
  if (kind == TYPE_COLOR_MAPPED)
    format = GR_FORMAT_P8;
  else if (depth == 8)
    format = alphaBits == 8 ? GR_FORMAT_A8 : GR_FORMAT_L8;
  else if (depth == 15)
    format = GR_FORMAT_RGB555;
  else if (depth == 16)
    format = alphaBits ? GR_FORMAT_ARGB1555 : GR_FORMAT_RGB555;
  else if (depth == 24)
    format = GR_FORMAT_RGB888;
  else
    format = GR_FORMAT_ARGB8888;

  info->format = format;
  info->dims = Coord2u(width, height);
  info->pixelBytes = pixelBytes;
  info->rle = rle;
  info->descriptor = descriptor;
  info->mapOffset = HEADER_BYTES + idLength;
  info->mapFirst = mapFirst;
  // The length field may hold anything when there is no map, so it is not passed on.
  info->mapLength = hasMap ? mapLength : 0;
  info->mapBits = mapBits;
  info->dataOffset = dataOffset;
  info->dataEnd = dataEnd;
  return true;
}

// Repeating the top bits below the value spreads 0 to 31 over the full range: 31 becomes 255 and
// 16 becomes 132, where a plain shift would stop at 248.
uint32_t Widen5(uint32_t v) {
  return (v << 3) | (v >> 2);
}

void ReadPalette(const uint8_t *p, const TgaInfo &info, void *palette) {
  // A map may cover only part of the palette, so the entries outside it become opaque black.
  for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
    ImgFilePutPaletteEntry(palette, i, 0xFF000000);
  const uint8_t *entry = p + info.mapOffset;
  for (uint32_t i = 0; i < info.mapLength; ++i) {
    uint32_t argb;
    switch (info.mapBits) {
      case 15:
      case 16: {
        uint32_t v = ByteGetLe16(entry);
        argb = Widen5((v >> 10) & 31) << 16 | Widen5((v >> 5) & 31) << 8 | Widen5(v & 31);
        // With 15 bits there is no alpha bit and the entry is opaque; with 16 the top bit selects
        // opaque or transparent.
        argb |= (info.mapBits == 15 || (v & 0x8000)) ? 0xFF000000 : 0;
        entry += 2;
        break;
      }
      case 24:
        // Colour bytes are stored blue, green, red.
        argb = 0xFF000000 | (uint32_t)entry[2] << 16 | (uint32_t)entry[1] << 8 | entry[0];
        entry += 3;
        break;
      case 32:
        argb = ByteGetLe32(entry);
        entry += 4;
        break;
      DEFAULT_FATAL(info.mapBits);
    }
    ImgFilePutPaletteEntry(palette, info.mapFirst + i, argb);
  }
}

// Pixels in file order: rows from the bottom unless the file says top-down,
// right to left when it says so. Runs and literals are written a row
// segment at a time.
class PixelCursor {
public:
  PixelCursor(uint8_t *level, const TgaInfo &info)
      : m_rows(ImgFileRows()), m_width(info.dims.x), m_bytes(info.pixelBytes),
        m_rowBytes((ptrdiff_t)info.dims.x * info.pixelBytes),
        m_rightToLeft((info.descriptor & DESC_RIGHT_TO_LEFT) != 0),
        m_left((uint64_t)info.dims.x * info.dims.y) {
    bool topDown = (info.descriptor & DESC_TOP_DOWN) != 0;
    // The first row in the file is the last row of the level when it is stored bottom up. This
    // must run while m_rowBytes is still positive; its sign is turned only afterwards.
    m_row = topDown ? level : level + (size_t)(info.dims.y - 1) * m_rowBytes;
    if (!topDown)
      m_rowBytes = -m_rowBytes;
  }
  bool Done() const { return !m_left; }
  uint64_t Left() const { return m_left; }
  // n pixels from source; n is at most Left().
  void Copy(const uint8_t *source, uint64_t n) {
    while (n) {
      uint32_t count = Segment(n);
      // m_x counts from the right edge here. With a width of 10, 2 pixels done and 3 to place, the
      // segment covers columns 5 to 7 and is written in reverse.
      if (m_rightToLeft)
        m_rows.reverse[m_bytes - 1](m_row + (size_t)(m_width - m_x - count) * m_bytes, source,
                                    count);
      else
        memcpy(m_row + (size_t)m_x * m_bytes, source, (size_t)count * m_bytes);
      source += (size_t)count * m_bytes;
      Advance(count, &n);
    }
  }
  // n copies of one pixel; n is at most Left().
  void Fill(const uint8_t *pixel, uint64_t n) {
    while (n) {
      uint32_t count = Segment(n);
      // Copies of one pixel need no reversing, just the leftmost column of the segment.
      uint32_t x = m_rightToLeft ? m_width - m_x - count : m_x;
      m_rows.fill[m_bytes - 1](m_row + (size_t)x * m_bytes, pixel, count);
      Advance(count, &n);
    }
  }

private:
  uint32_t Segment(uint64_t n) const {
    // A segment stops at the end of the current row, so the callers' loops go round once per row
    // touched.
    return n < m_width - m_x ? (uint32_t)n : m_width - m_x;
  }
  void Advance(uint32_t count, uint64_t *n) {
    *n -= count;
    // Must come before the row test, which uses the new value to tell whether another row follows.
    m_left -= count;
    m_x += count;
    // Past the last row the pointer is never used again, and not moved.
    if (m_x == m_width && m_left) {
      m_x = 0;
      m_row += m_rowBytes;
    }
  }

  const ImgFileRowProcs &m_rows;
  uint8_t *m_row;
  uint32_t m_width;
  uint32_t m_bytes;
  ptrdiff_t m_rowBytes;  // to the next row in file order
  bool m_rightToLeft;
  uint32_t m_x = 0;  // pixels of the row done, in file order
  uint64_t m_left;
};

// Packets may run across rows but not past the image; data that ends
// before the image is full breaks the file.
bool DecodeRle(const uint8_t *s, const uint8_t *term, PixelCursor *cursor, uint32_t pixelBytes) {
  // The loop ends as soon as the image is full, so bytes left before term are ignored. On failure
  // the pixels decoded so far stay in the level.
  while (!cursor->Done()) {
    if (s >= term)
      return false;
    uint32_t h = *s++;
    // Header 0x83 is a run of 4 pixels and 0x03 is 4 literal pixels.
    uint32_t n = (h & 0x7F) + 1;
    // The cursor does not check its counts, so this has to come before Fill or Copy.
    if (n > cursor->Left())
      return false;
    if (h & 0x80) {
      if ((uint32_t)(term - s) < pixelBytes)
        return false;
      cursor->Fill(s, n);
      s += pixelBytes;
    } else {
      if ((uint64_t)(term - s) < (uint64_t)n * pixelBytes)
        return false;
      cursor->Copy(s, n);
      s += (size_t)n * pixelBytes;
    }
  }
  return true;
}

// Builds packets in a buffer of fixed size. Bytes beyond the capacity are counted but not stored,
// so callers can write freely and ask Fits afterwards; Size is the length of the stored data only
// while Fits holds.
class PacketWriter {
public:
  PacketWriter(uint8_t *dest, uint32_t capacity, uint32_t pixelBytes)
      : m_dest(dest), m_capacity(capacity), m_pixelBytes(pixelBytes) {}
  // Takes n from 1 to 128. An open literal has to be closed first, or its header would count
  // pixels that lie behind the run.
  void Run(const uint8_t *pixel, uint32_t n) {
    EndLiteral();
    Put((uint8_t)((n - 1) | 0x80));
    PutPixel(pixel);
  }
  void Literal(const uint8_t *pixel) {
    // The length of a literal is not known until it closes, so a byte is set aside for the header
    // and EndLiteral fills it in.
    if (!m_literalCount)
      m_literalHeader = m_size++;
    PutPixel(pixel);
    if (++m_literalCount == MAX_PACKET)
      EndLiteral();
  }
  void EndLiteral() {
    if (!m_literalCount)
      return;
    // The reserved header may itself lie beyond the capacity.
    if (m_literalHeader < m_capacity)
      m_dest[m_literalHeader] = (uint8_t)(m_literalCount - 1);
    m_literalCount = 0;
  }
  bool Fits() const { return m_size <= m_capacity; }
  uint64_t Size() const { return m_size; }

private:
  void Put(uint8_t b) {
    if (m_size < m_capacity)
      m_dest[m_size] = b;
    ++m_size;
  }
  void PutPixel(const uint8_t *pixel) {
    for (uint32_t i = 0; i < m_pixelBytes; ++i)
      Put(pixel[i]);
  }

  uint8_t *m_dest;
  uint64_t m_capacity;
  uint32_t m_pixelBytes;
  uint64_t m_size = 0;
  uint64_t m_literalHeader = 0;
  uint32_t m_literalCount = 0;
};

// The image as one stream of pixels from the bottom row up, into at most
// `capacity` bytes; the size, or 0 when it does not fit.
uint32_t EncodeRle(uint8_t *dest, uint32_t capacity, const uint8_t *level, Coord2u dims,
                   uint32_t pixelBytes) {
  PacketWriter out(dest, capacity, pixelBytes);
  uint64_t total = (uint64_t)dims.x * dims.y;
  // Maps a position in the stream to a pixel of the level. For 4 x 2, i = 0 is x = 0, y = 1 and i
  // = 5 is x = 1, y = 0.
  auto pixel = [&](uint64_t i) {
    uint32_t y = dims.y - 1 - (uint32_t)(i / dims.x), x = (uint32_t)(i % dims.x);
    return level + ((size_t)y * dims.x + x) * pixelBytes;
  };
  // Stops at the first overflow, since the result will be thrown away.
  for (uint64_t i = 0; i < total && out.Fits();) {
    uint32_t run = 1;
    // Runs are measured along the stream and may continue into the next row. For 24-bit pixels A A
    // A B the output is 0x82 A, 0x00 B: 8 bytes instead of 12.
    while (run < MAX_PACKET && i + run < total &&
           !memcmp(pixel(i + run), pixel(i), pixelBytes))
      ++run;
    if (run >= 2) {
      out.Run(pixel(i), run);
      i += run;
    } else {
      out.Literal(pixel(i));
      ++i;
    }
  }
  // Fills in the header of a literal still open at the end of the image.
  out.EndLiteral();
  return out.Fits() ? (uint32_t)out.Size() : 0;
}

}  // namespace

// The outputs are written only on success.
bool ImgTgaProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels) {
  TgaInfo info;
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = 1;
  return true;
}

bool ImgTgaRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  ASSERT(levels == 1);
  const uint8_t *p = (const uint8_t *)data;
  TgaInfo info;
  // The caller's buffers were laid out for format and dims, so a file that parses to anything else
  // is refused before a byte is written.
  if (!Parse(p, bytes, &info) || info.format != format || !(info.dims == dims))
    return false;
  // The palette is optional; without one the indices are still read.
  if (palette && format == GR_FORMAT_P8)
    ReadPalette(p, info, palette);
  PixelCursor cursor((uint8_t *)chain[0], info);
  const uint8_t *source = p + info.dataOffset;
  const uint8_t *term = p + info.dataEnd;
  if (info.rle)
    return DecodeRle(source, term, &cursor, info.pixelBytes);
  // The footer's areas may cut the data short of the image.
  if ((uint64_t)info.dataOffset + (uint64_t)dims.x * dims.y * info.pixelBytes > info.dataEnd)
    return false;
  // Plain pixels form one unbroken stream, so a single copy covers the image and the cursor splits
  // it into rows.
  cursor.Copy(source, cursor.Left());
  return true;
}

bool ImgTgaWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  // The format written here has room for one level, so chains are refused.
  if (levelCount != 1)
    return false;
  switch (format) {
    case GR_FORMAT_ARGB8888:
    case GR_FORMAT_ARGB1555:
    case GR_FORMAT_RGB888:
    case GR_FORMAT_RGB555:
    case GR_FORMAT_L8:
    case GR_FORMAT_A8:
    case GR_FORMAT_P8: break;
    default: return false;
  }
  // Width and height are 16-bit fields in the header.
  if (!dims.x || !dims.y || dims.x > 0xFFFF || dims.y > 0xFFFF)
    return false;
  bool paletted = format == GR_FORMAT_P8;
  uint32_t bitCount = ImgFmtGetBitCount(format);
  uint32_t pixelBytes = bitCount / 8;
  bool mapAlpha = false;
  if (paletted) {
    uint8_t opaque[IMG_PALETTE_BYTES];
    // With no palette given, the entries ImgFilePaletteOrGrey yields for null are gathered first,
    // so the alpha check sees the same colours that are written to the map below.
    if (!palette) {
      for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
        ImgFilePutPaletteEntry(opaque, i, ImgFilePaletteOrGrey(nullptr, i));
    }
    mapAlpha = ImgPalHasAlpha(palette ? palette : opaque);
  }
  uint32_t mapBytes = paletted ? (mapAlpha ? 4 : 3) * IMG_PALETTE_ENTRIES : 0;
  uint64_t raw = (uint64_t)dims.x * dims.y * pixelBytes;
  ASSERT(raw + IMG_PALETTE_BYTES + HEADER_BYTES + FOOTER_BYTES <= UINT32_MAX);
  uint32_t rawBytes = (uint32_t)raw;
  // Sized for plain pixels, the largest result possible, because packed data is kept only when
  // smaller. The excess is cut off at the end.
  out->SetCount(HEADER_BYTES + mapBytes + rawBytes + FOOTER_BYTES);
  uint8_t *p = out->Ptr();
  memset(p, 0, HEADER_BYTES);
  p[1] = paletted ? 1 : 0;
  uint32_t type = paletted ? TYPE_COLOR_MAPPED : bitCount == 8 ? TYPE_GREY : TYPE_TRUE_COLOR;
  BytePutLe16(p + 5, (uint16_t)(paletted ? IMG_PALETTE_ENTRIES : 0));
  p[7] = (uint8_t)(paletted ? (mapAlpha ? 32 : 24) : 0);
  BytePutLe16(p + 12, (uint16_t)dims.x);
  BytePutLe16(p + 14, (uint16_t)dims.y);
  p[16] = (uint8_t)bitCount;
  // Just the alpha count is set. With both direction bits clear, the rows must follow bottom up
  // and left to right.
  p[17] = (uint8_t)(paletted ? 8 : ImgFmtGetAlphaBits(format));

  uint8_t *map = p + HEADER_BYTES;
  for (uint32_t i = 0; paletted && i < IMG_PALETTE_ENTRIES; ++i) {
    uint32_t argb = ImgFilePaletteOrGrey(palette, i);
    if (mapAlpha) {
      BytePutLe32(map + 4 * i, argb);
    } else {
      map[3 * i] = (uint8_t)argb;
      map[3 * i + 1] = (uint8_t)(argb >> 8);
      map[3 * i + 2] = (uint8_t)(argb >> 16);
    }
  }

  const uint8_t *level = (const uint8_t *)levels[0];
  uint8_t *data = map + mapBytes;
  uint32_t size = EncodeRle(data, rawBytes, level, dims, pixelBytes);
  // Packed data of equal size gains nothing and is dropped. What EncodeRle left behind does no
  // harm, as the plain rows overwrite all rawBytes.
  if (size && size < rawBytes) {
    type |= TYPE_RLE;
  } else {
    size = rawBytes;
    uint32_t rowBytes = dims.x * pixelBytes;
    for (uint32_t y = 0; y < dims.y; ++y)
      memcpy(data + (size_t)y * rowBytes, level + (size_t)(dims.y - 1 - y) * rowBytes, rowBytes);
  }
  // Set this late because the packing flag is known only now.
  p[2] = (uint8_t)type;
  uint8_t *footer = data + size;
  // Zero offsets say there are no further areas, which Parse skips.
  memset(footer, 0, 8);
  memcpy(footer + 8, s_signature, SIGNATURE_BYTES);
  // The footer follows the data directly, so the length depends on the size chosen above.
  out->Trunc((uint32_t)(footer + FOOTER_BYTES - p));
  return true;
}
