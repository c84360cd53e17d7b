/*
 * Reads and writes single-level, run-length coded PCX images in memory, with one 8-bit palette or
 * grey plane or three colour planes. Probing and reading share one header check; a read then also
 * compares the result with the format and dims it was given. Coding works on one plane line at a
 * time, using a step to reach that plane's byte in each interleaved pixel.
 */
#include "engine/gr/img/imgpcx.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgfile_internal.h"

namespace {

constexpr uint32_t HEADER_BYTES = 128;
constexpr uint8_t MANUFACTURER = 0x0A;
constexpr uint8_t PALETTE_MARKER = 0x0C;
constexpr uint32_t PALETTE_BYTES = 1 + 3 * IMG_PALETTE_ENTRIES;  // marker and entries
constexpr uint32_t PALETTE_TYPE_COLOR = 1;
constexpr uint32_t PALETTE_TYPE_GREY = 2;
constexpr uint32_t MAX_RUN = 63;
constexpr uint32_t MAX_SIDE = 65535;  // the header's 16-bit fields

struct PcxInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t planes;
  // Offset just past the coded lines; for P8 the palette marker sits there.
  uint32_t dataEnd;
};

bool Parse(const uint8_t *p, uint32_t bytes, PcxInfo *info) {
  if (!p || bytes < HEADER_BYTES)
    return false;
  if (p[0] != MANUFACTURER || p[1] < 5 || p[2] != 1 || p[3] != 8 || p[64] != 0)
    return false;
  uint32_t xmin = ByteGetLe16(p + 4), ymin = ByteGetLe16(p + 6);
  uint32_t xmax = ByteGetLe16(p + 8), ymax = ByteGetLe16(p + 10);
  uint32_t planes = p[65];
  uint32_t bytesPerLine = ByteGetLe16(p + 66);
  uint32_t paletteType = ByteGetLe16(p + 68);
  if (xmax < xmin || ymax < ymin || (planes != 1 && planes != 3))
    return false;
  Coord2u dims(xmax - xmin + 1, ymax - ymin + 1);
  // Lines padded beyond the width are refused, so decoding has no bytes to skip. This also limits
  // the width to 65,535, the most the 16-bit field holds.
  if (bytesPerLine != dims.x || (paletteType != PALETTE_TYPE_COLOR && paletteType != PALETTE_TYPE_GREY))
    return false;
  uint32_t format = planes == 3                          ? GR_FORMAT_RGB888
                    : paletteType == PALETTE_TYPE_COLOR ? GR_FORMAT_P8
                                                         : GR_FORMAT_L8;
  if (!ImgFileDimsOk(dims.x, dims.y, 8 * planes))
    return false;
  // Only P8 looks for the trailing palette and ends the data before it. In a grey file a palette
  // stays inside the data range and is simply left unread after the last line.
  uint32_t dataEnd = bytes;
  if (format == GR_FORMAT_P8) {
    if (bytes < HEADER_BYTES + PALETTE_BYTES || p[bytes - PALETTE_BYTES] != PALETTE_MARKER)
      return false;
    dataEnd = bytes - PALETTE_BYTES;
  }
  // Each plane line takes at least one coded byte.
  if (dataEnd - HEADER_BYTES < (uint64_t)planes * dims.y)
    return false;
  info->format = format;
  info->dims = dims;
  info->planes = planes;
  info->dataEnd = dataEnd;
  return true;
}

// One plane line into every `step`-th byte of dest. Runs end with their
// line; a run that would pass it, or data that ends first, breaks the file.
bool DecodeLine(const uint8_t **source, const uint8_t *term, uint8_t *dest, uint32_t width,
                uint32_t step) {
  const uint8_t *s = *source;
  uint32_t x = 0;
  while (x < width) {
    if (s >= term)
      return false;
    uint32_t count = 1;
    uint8_t value = *s++;
    if (value >= 0xC0) {
      // The low six bits are the count: 0xC5 0x07 gives five sevens. A count of 0 uses up its two
      // bytes and writes nothing; the loop still ends, because the source runs out at term.
      count = value & 0x3F;
      if (s >= term)
        return false;
      value = *s++;
      if (count > width - x)
        return false;
    }
    for (uint32_t i = 0; i < count; ++i, ++x)
      dest[(size_t)x * step] = value;
  }
  *source = s;
  return true;
}

void EncodeLine(TArray<uint8_t> *out, const uint8_t *source, uint32_t width, uint32_t step) {
  uint32_t x = 0;
  while (x < width) {
    uint8_t value = source[(size_t)x * step];
    uint32_t run = 1;
    while (run < MAX_RUN && x + run < width && source[(size_t)(x + run) * step] == value)
      ++run;
    // A lone value from 0xC0 up would be read back as a count, so it gets one too: 0xC8 becomes
    // 0xC1 0xC8, while a lone 0x07 stays one byte. Runs stop at 63, the most six bits hold.
    if (run > 1 || value >= 0xC0)
      out->Add((uint8_t)(0xC0 | run));
    out->Add(value);
    x += run;
  }
}

}  // namespace

bool ImgPcxProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels) {
  PcxInfo info;
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = 1;
  return true;
}

// chain[0] needs room for dims.x * dims.y * planes tightly packed bytes. Broken runs show up only
// during decoding, so a false return can leave some rows already written.
bool ImgPcxRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  ASSERT(levels == 1);
  const uint8_t *p = (const uint8_t *)data;
  PcxInfo info;
  if (!Parse(p, bytes, &info) || info.format != format || !(info.dims == dims))
    return false;
  const uint8_t *source = p + HEADER_BYTES;
  const uint8_t *term = p + info.dataEnd;
  uint8_t *row = (uint8_t *)chain[0];
  for (uint32_t y = 0; y < dims.y; ++y, row += (size_t)dims.x * info.planes) {
    // Plane 0 (red) goes to the last byte of the pixel: RGB 888 is stored
    // blue first.
    for (uint32_t plane = 0; plane < info.planes; ++plane)
      if (!DecodeLine(&source, term, row + info.planes - 1 - plane, dims.x, info.planes))
        return false;
  }
  if (palette && format == GR_FORMAT_P8) {
    // The 1 steps over the marker. File entries are red, green, blue and get alpha 255.
    const uint8_t *entry = p + info.dataEnd + 1;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i, entry += 3)
      ImgFilePutPaletteEntry(palette, i,
                             0xFF000000 | (uint32_t)entry[0] << 16 | (uint32_t)entry[1] << 8 | entry[2]);
  }
  return true;
}

bool ImgPcxWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  // All refusals come before out is touched.
  if (levelCount != 1 ||
      (format != GR_FORMAT_RGB888 && format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
    return false;
  if (!dims.x || !dims.y || dims.x > MAX_SIDE || dims.y > MAX_SIDE)
    return false;
  uint32_t planes = format == GR_FORMAT_RGB888 ? 3 : 1;
  bool eightBit = planes == 1;
  // The size is the worst case of two coded bytes per pixel byte, as when values from 0xC0 up
  // never repeat: 4 x 4 RGB 888 gives 2 * 48 + 128 = 224.
  out->SetCount((uint32_t)(2 * (uint64_t)dims.x * dims.y * planes + HEADER_BYTES +
                           (eightBit ? PALETTE_BYTES : 0)),
                HEADER_BYTES);
  uint8_t *p = out->Ptr();
  memset(p, 0, HEADER_BYTES);
  p[0] = MANUFACTURER;
  p[1] = 5;
  p[2] = 1;
  p[3] = 8;
  // The minimum corner stays 0 from the memset, so the maximum is the size less one.
  BytePutLe16(p + 8, (uint16_t)(dims.x - 1));
  BytePutLe16(p + 10, (uint16_t)(dims.y - 1));
  BytePutLe16(p + 12, 72);
  BytePutLe16(p + 14, 72);
  p[65] = (uint8_t)planes;
  BytePutLe16(p + 66, (uint16_t)dims.x);
  BytePutLe16(p + 68, (uint16_t)(format == GR_FORMAT_L8 ? PALETTE_TYPE_GREY : PALETTE_TYPE_COLOR));

  const uint8_t *row = (const uint8_t *)levels[0];
  for (uint32_t y = 0; y < dims.y; ++y, row += (size_t)dims.x * planes)
    for (uint32_t plane = 0; plane < planes; ++plane)
      EncodeLine(out, row + planes - 1 - plane, dims.x, planes);

  if (eightBit) {
    const void *source = format == GR_FORMAT_P8 ? palette : nullptr;
    out->Add(PALETTE_MARKER);
    // Nothing is added after this Grow, so entries still holds for the copy into the header below.
    // That copy asks for Ptr again because the array has grown since p was taken.
    uint8_t *entries = out->Grow(3 * IMG_PALETTE_ENTRIES);
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
      uint32_t argb = ImgFilePaletteOrGrey(source, i);
      entries[3 * i] = (uint8_t)(argb >> 16);
      entries[3 * i + 1] = (uint8_t)(argb >> 8);
      entries[3 * i + 2] = (uint8_t)argb;
    }
    // The 16-colour header palette repeats the last 16 entries.
    memcpy(out->Ptr() + 16, entries + 3 * 240, 48);
  }
  return true;
}
