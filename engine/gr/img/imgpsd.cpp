/*
 * Reads and writes flattened Photoshop images by turning separate channel planes into interleaved
 * pixels and back, and dumps a level's bytes as they are. Probing and reading share one parser,
 * which checks the header, steps over three variable-length sections and finds where the image
 * data starts. The reader then interleaves raw planes in one go or unpacks coded rows straight
 * into their places in the pixels. The writer produces uncompressed planes only, and keeps its
 * optional sections empty.
 */
#include "engine/gr/img/imgpsd.h"

#include <cstring>

#include "engine/gr/img/img_internal.h"
#include "engine/gr/img/imgfile_internal.h"

namespace {

constexpr uint32_t PSD_HEADER_BYTES = 26;
constexpr uint32_t PSD_MODE_GREYSCALE = 1;
constexpr uint32_t PSD_MODE_INDEXED = 2;
constexpr uint32_t PSD_MODE_RGB = 3;
constexpr uint32_t PSD_COMP_RAW = 0;
constexpr uint32_t PSD_COMP_RLE = 1;
constexpr uint32_t PSD_PALETTE_BYTES = 0x300;
constexpr uint32_t MAX_CHANNELS = 4;

// What Parse found. The palette offset is filled in for every mode but points at a palette only
// for P 8.
struct PsdInfo {
  uint32_t format;
  Coord2u dims;
  uint32_t channels;      // in the file
  uint32_t readChannels;  // into the level
  uint32_t paletteOffset;
  uint32_t compression;
  uint32_t dataOffset;
};

// Where channel c goes in a pixel: RGB 888 and ARGB 8888 are stored blue
// first.
uint32_t ChannelOffset(uint32_t readChannels, uint32_t c) {
  // The file's planes run red, green, blue, alpha; red therefore lands at byte 2 and blue at byte
  // 0.
  static const uint32_t s_offsets[MAX_CHANNELS] = {2, 1, 0, 3};
  return readChannels == 1 ? 0 : s_offsets[c];
}

// Skips a section of a 32-bit length and its data.
bool SkipSection(const uint8_t *p, uint32_t bytes, uint64_t *offset) {
  // The offset is 64 bits wide, so adding a section length near 2^32 cannot wrap past this check
  // or the one below.
  if (*offset + 4 > bytes)
    return false;
  *offset += 4 + (uint64_t)ByteGetBe32(p + *offset);
  return *offset <= bytes;
}

bool Parse(const uint8_t *p, uint32_t bytes, PsdInfo *info) {
  // The 4 bytes beyond the header are the colour mode length, which is read below before any
  // section is walked.
  if (!p || bytes < PSD_HEADER_BYTES + 4 || memcmp(p, "8BPS", 4) || ByteGetBe16(p + 4) != 1)
    return false;
  uint32_t channels = ByteGetBe16(p + 12);
  uint32_t height = ByteGetBe32(p + 14);
  uint32_t width = ByteGetBe32(p + 18);
  uint32_t depth = ByteGetBe16(p + 22);
  uint32_t mode = ByteGetBe16(p + 24);
  uint32_t colorModeLength = ByteGetBe32(p + 26);
  if (depth != 8 || !channels)
    return false;
  uint32_t format;
  // Extra channels are tolerated in greyscale and RGB: five RGB channels give ARGB 8888 from the
  // first four. An indexed document must have exactly one channel and a full palette.
  if (mode == PSD_MODE_GREYSCALE)
    format = GR_FORMAT_L8;
  else if (mode == PSD_MODE_INDEXED && channels == 1 && colorModeLength == PSD_PALETTE_BYTES)
    format = GR_FORMAT_P8;
  else if (mode == PSD_MODE_RGB && channels >= 3)
    format = channels == 3 ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888;
  else
    return false;
  if (!ImgFileDimsOk(width, height, ImgFmtGetBitCount(format)))
    return false;

  uint64_t offset = PSD_HEADER_BYTES;
  // The palette is the data of the first section, so it starts just after that section's length.
  info->paletteOffset = PSD_HEADER_BYTES + 4;
  for (int section = 0; section < 3; ++section)  // colour mode, resources, layers
    if (!SkipSection(p, bytes, &offset))
      return false;
  if (offset + 2 > bytes)
    return false;
  uint32_t compression = ByteGetBe16(p + offset);
  offset += 2;
  if (compression != PSD_COMP_RAW && compression != PSD_COMP_RLE)
    return false;
  // A greyscale document with an alpha or spot channel gives its grey only.
  uint32_t readChannels = ImgFmtGetBitCount(format) / 8;
  uint64_t plane = (uint64_t)width * height;
  // Raw data needs only the planes that are read. Coded data needs a 2-byte count for each row of
  // every channel, read or not: 5 channels of 10 rows take 100 bytes. The coded rows themselves
  // are checked only while decoding, so a file can pass the probe and still fail to read.
  uint64_t need = compression == PSD_COMP_RAW ? readChannels * plane
                                              : 2 * (uint64_t)channels * height;
  if (offset + need > bytes)
    return false;

  info->format = format;
  info->dims = Coord2u(width, height);
  info->channels = channels;
  info->readChannels = readChannels;
  info->compression = compression;
  info->dataOffset = (uint32_t)offset;
  return true;
}

// One PackBits row of exactly `width` bytes from exactly [s, term).
bool DecodeRow(const uint8_t *s, const uint8_t *term, uint8_t *dest, uint32_t width,
               uint32_t step) {
  // Bytes are written `step` apart, which puts one channel into interleaved pixels. x never
  // exceeds width, so width - x below cannot wrap.
  uint32_t x = 0;
  while (s < term) {
    uint32_t h = *s++;
    if (h < 128) {
      // A header of 0 to 127 copies 1 to 128 literal bytes; 2 copies three.
      uint32_t n = h + 1;
      if (n > width - x || n > (uint32_t)(term - s))
        return false;
      for (uint32_t i = 0; i < n; ++i, ++x)
        dest[(size_t)x * step] = *s++;
    } else if (h > 128) {
      // A header of 129 to 255 repeats the next byte 128 to 2 times; 254 repeats it three times.
      uint32_t n = 257 - h;
      if (n > width - x || s >= term)
        return false;
      uint8_t value = *s++;
      for (uint32_t i = 0; i < n; ++i, ++x)
        dest[(size_t)x * step] = value;
    }
    // 128 is PackBits' no-operation.
  }
  // A row that ends early is refused as well as one that would overrun.
  return x == width;
}

}  // namespace

bool ImgPsdProbe(const void *data, uint32_t bytes, uint32_t *format, Coord2u *dims,
                 uint32_t *levels) {
  // The caller's outputs are written only once the whole parse has succeeded.
  PsdInfo info;
  if (!Parse((const uint8_t *)data, bytes, &info))
    return false;
  *format = info.format;
  *dims = info.dims;
  *levels = 1;
  return true;
}

bool ImgPsdRead(const void *data, uint32_t bytes, uint32_t format, Coord2u dims, uint32_t levels,
                void **chain, void *palette) {
  ASSERT(levels == 1);
  const uint8_t *p = (const uint8_t *)data;
  PsdInfo info;
  // The data is parsed again, and must give the format and dims the caller prepared the level for.
  if (!Parse(p, bytes, &info) || info.format != format || !(info.dims == dims))
    return false;
  if (palette && format == GR_FORMAT_P8) {
    // The palette is three planes of 256 bytes: reds, greens, blues. Entries are made opaque.
    const uint8_t *map = p + info.paletteOffset;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i)
      ImgFilePutPaletteEntry(palette, i,
                             0xFF000000 | (uint32_t)map[i] << 16 | (uint32_t)map[256 + i] << 8 |
                                 map[512 + i]);
  }
  uint8_t *dest = (uint8_t *)chain[0];
  uint32_t step = info.readChannels;
  const uint8_t *source = p + info.dataOffset;
  if (info.compression == PSD_COMP_RAW) {
    // Planes and level are both without gaps: the whole image is one row.
    size_t plane = (size_t)dims.x * dims.y;
    const ImgFileRowProcs &rows = ImgFileRows();
    if (step == 1)
      memcpy(dest, source, plane);
    else if (step == 3)
      rows.interleaveRgb(dest, source, source + plane, source + 2 * plane, plane);
    else
      rows.interleaveArgb(dest, source, source + plane, source + 2 * plane, source + 3 * plane,
                          plane);
    return true;
  }
  // Row byte counts of every channel in the file, then the rows.
  const uint8_t *counts = source;
  // Rows start after the counts of all channels, including those that are not read. The channels
  // wanted come first, so their rows are contiguous from here.
  const uint8_t *row = counts + 2 * (size_t)info.channels * dims.y;
  const uint8_t *term = p + bytes;
  for (uint32_t c = 0; c < info.readChannels; ++c) {
    uint8_t *d = dest + ChannelOffset(info.readChannels, c);
    for (uint32_t y = 0; y < dims.y; ++y, d += (size_t)dims.x * step) {
      uint32_t count = ByteGetBe16(counts + 2 * ((size_t)c * dims.y + y));
      // The count is checked before row + count is formed. A failure here leaves the rows already
      // decoded in the level.
      if (count > (size_t)(term - row) || !DecodeRow(row, row + count, d, dims.x, step))
        return false;
      row += count;
    }
  }
  return true;
}

bool ImgPsdWrite(void *const *levels, const void *palette, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  if (levelCount != 1 || (format != GR_FORMAT_ARGB8888 && format != GR_FORMAT_RGB888 &&
                          format != GR_FORMAT_L8 && format != GR_FORMAT_P8))
    return false;
  uint32_t channels = ImgFmtGetBitCount(format) / 8;
  bool indexed = format == GR_FORMAT_P8;
  // The sum is 40 bytes, or 808 with a palette: header, colour mode length and data, two empty
  // section lengths, and the compression word.
  uint32_t headers = PSD_HEADER_BYTES + 4 + (indexed ? PSD_PALETTE_BYTES : 0) + 4 + 4 + 2;
  uint64_t plane = (uint64_t)dims.x * dims.y;
  ASSERT(headers + channels * plane <= UINT32_MAX);
  out->SetCount(headers + (uint32_t)(channels * plane));
  uint8_t *p = out->Ptr();
  // Zeroing also covers the header bytes that are not set below.
  memset(p, 0, headers);
  memcpy(p, "8BPS", 4);
  BytePutBe16(p + 4, 1);
  BytePutBe16(p + 12, (uint16_t)channels);
  // Height comes before width in the file, as Parse reads it.
  BytePutBe32(p + 14, dims.y);
  BytePutBe32(p + 18, dims.x);
  BytePutBe16(p + 22, 8);
  BytePutBe16(p + 24, (uint16_t)(format == GR_FORMAT_L8 ? PSD_MODE_GREYSCALE
                                 : indexed              ? PSD_MODE_INDEXED
                                                        : PSD_MODE_RGB));
  if (indexed) {
    BytePutBe32(p + 26, PSD_PALETTE_BYTES);
    uint8_t *map = p + 30;
    for (uint32_t i = 0; i < IMG_PALETTE_ENTRIES; ++i) {
      uint32_t argb = ImgFilePaletteOrGrey(palette, i);
      map[i] = (uint8_t)(argb >> 16);
      map[256 + i] = (uint8_t)(argb >> 8);
      map[512 + i] = (uint8_t)argb;
    }
  }
  // Resources, layers (both empty) and compression stay zero.
  uint8_t *d = p + headers;
  const uint8_t *pixels = (const uint8_t *)levels[0];
  // Splits the pixels into planes in file order, the reverse of the interleaving in ImgPsdRead.
  for (uint32_t c = 0; c < channels; ++c) {
    const uint8_t *s = pixels + ChannelOffset(channels, c);
    for (size_t i = 0; i < plane; ++i)
      *d++ = s[i * channels];
  }
  return true;
}

bool ImgRawWrite(void *const *levels, const void *, uint32_t format, Coord2u dims,
                 uint32_t levelCount, TArray<uint8_t> *out) {
  ASSERT(format < GR_FORMATS);
  if (levelCount != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
    return false;
  // Multiplying before dividing keeps pixels smaller than a byte exact: 8 by 2 pixels of 4 bits
  // are 16 * 4 / 8 = 8 bytes.
  uint64_t size = (uint64_t)dims.x * dims.y * ImgFmtGetBitCount(format) / 8;
  ASSERT(size <= UINT32_MAX);
  out->SetCount((uint32_t)size);
  if (size)
    memcpy(out->Ptr(), levels[0], (size_t)size);
  return true;
}
