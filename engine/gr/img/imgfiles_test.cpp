// The image file readers and writers: the header bytes they write, and
// malformed files refused without reading or writing outside their buffers.
// Pixels against outside decoders are checked in testing/img.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdcx.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgfile_internal.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"

namespace {

// The tests build an image in memory, write it out and check chosen bytes, then feed whole,
// altered or hand-made files back through a probe and a read. The probe comes first, since the
// format, dims and level count it reports size the image the read fills. Damage a probe is
// expected to catch is kept apart from damage only the read meets, such as a broken run in packed
// pixels. The later tests work out each level pixel by pixel and compare readers and row
// converters with that. Their generators have fixed seeds, so a failure repeats on the next run.
typedef bool (*WriteFunc)(void *const *, const void *, uint32_t, Coord2u, uint32_t,
                          TArray<uint8_t> *);

// An image whose level bytes are `fill` (or a counting pattern when fill is
// negative) and whose palette is opaque.
struct TestImage {
  // One pointer per level, level 0 first. The destructor frees this block and nothing else; the
  // palette pointer is only borrowed from the allocation call.
  void **chain;
  // Stays null unless the format is GR_FORMAT_P8, and is passed as it is to writers and readers.
  void *palette = nullptr;
  TestImage(uint32_t format, Coord2u dims, uint32_t levels, int fill) {
    chain = ImgMemAlloc(format, dims, levels, format == GR_FORMAT_P8 ? &palette : nullptr);
    for (uint32_t i = 0; i < levels; ++i) {
      uint8_t *p = (uint8_t *)chain[i];
      uint32_t n = ImgCalcFormatLevelSize(format, dims, i);
      // Neighbouring bytes of the pattern differ by 131 or 138 modulo 256, so no two are equal and
      // a run-length encoder finds nothing to shorten. The shifted term keeps it from repeating
      // every 256 bytes: byte 0 is 0, while byte 256 is 32 * 7 = 224.
      for (uint32_t j = 0; j < n; ++j)
        p[j] = fill >= 0 ? (uint8_t)fill : (uint8_t)(j * 131 + (j >> 3) * 7);
    }
    // Without a palette the condition ends the loop at once. Entry 1 is 0xFF010203; for high
    // entries the product carries into the top byte, as 255 * 0x010203 = 0x010100FD, but those
    // bits are already set by the OR, so alpha stays 0xFF.
    for (uint32_t i = 0; palette && i < 256; ++i)
      BytePutLe32((uint8_t *)palette + 4 * i, 0xFF000000 | i * 0x010203);
  }
  ~TestImage() { MemFree(chain); }
  // The format, dims and levels must be those the image was made with, as nothing here compares
  // them. A refusal is recorded with EXPECT because gtest's ASSERT needs a function returning
  // void, so the caller still goes on with whatever bytes came out.
  std::vector<uint8_t> Write(WriteFunc write, uint32_t format, Coord2u dims, uint32_t levels) {
    TArray<uint8_t> out;
    EXPECT_TRUE(write(chain, palette, format, dims, levels, &out));
    return std::vector<uint8_t>(out.Ptr(), out.Term());
  }
};

// Does no bounds check: the caller must know that the file reaches four bytes past the offset.
uint32_t Le32(const std::vector<uint8_t> &file, size_t offset) {
  return ByteGetLe32(file.data() + offset);
}
// Widened to 32 bits so that results compare with unsigned literals without a sign warning.
uint32_t Le16(const std::vector<uint8_t> &file, size_t offset) {
  return ByteGetLe16(file.data() + offset);
}

// ---- DDS ------------------------------------------------------------------

TEST(ImgDds, HeaderFieldsOfWrittenFiles) {
  struct Case {
    uint32_t format;
    Coord2u dims;
    uint32_t levels;
    // The pitch means two things. For DXT1 it is the size of the whole top level, 4 x 2 blocks of
    // 8 bytes = 64; for the others it is one row, as 16 pixels * 4 bytes = 64. A single level is
    // written with a mip count of 0, yet must probe as one level.
    uint32_t flags, pitch, mipCount, pfFlags, bitCount, redMask, alphaMask, caps;
  } const cases[] = {
      {GR_FORMAT_DXT1, {16, 8}, 4, 0xA1007, 64, 4, 0x4, 0, 0, 0, 0x401008},
      {GR_FORMAT_ARGB8888, {16, 8}, 1, 0x100F, 64, 0, 0x41, 32, 0xFF0000, 0xFF000000, 0x1000},
      {GR_FORMAT_L8, {4, 4}, 1, 0x100F, 4, 0, 0x20000, 8, 0xFF, 0, 0x1000},
      {GR_FORMAT_A8, {4, 4}, 1, 0x100F, 4, 0, 0x2, 8, 0, 0xFF, 0x1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    TestImage image(c.format, c.dims, c.levels, -1);
    std::vector<uint8_t> file = image.Write(ImgDdsWrite, c.format, c.dims, c.levels);
    EXPECT_EQ(memcmp(file.data(), "DDS ", 4), 0);
    EXPECT_EQ(Le32(file, 4), 124u);
    EXPECT_EQ(Le32(file, 8), c.flags);
    EXPECT_EQ(Le32(file, 20), c.pitch);
    EXPECT_EQ(Le32(file, 28), c.mipCount);
    EXPECT_EQ(Le32(file, 80), c.pfFlags);
    EXPECT_EQ(Le32(file, 88), c.bitCount);
    EXPECT_EQ(Le32(file, 92), c.redMask);
    EXPECT_EQ(Le32(file, 104), c.alphaMask);
    EXPECT_EQ(Le32(file, 108), c.caps);
    EXPECT_EQ(Le32(file, 112), 0u);

    uint32_t format, levels, kind;
    Coord2u dims;
    // An ASSERT, because the image below is allocated from these values and they mean nothing
    // after a refusal.
    ASSERT_TRUE(ImgDdsProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels, &kind));
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(levels, c.levels);
    // Cleared to zero, so a level the reader left alone cannot match the counting pattern.
    TestImage read(format, dims, levels, 0);
    ASSERT_TRUE(ImgDdsRead(file.data(), (uint32_t)file.size(), format, dims, levels, read.chain,
                           nullptr));
    for (uint32_t i = 0; i < levels; ++i)
      EXPECT_EQ(memcmp(read.chain[i], image.chain[i], ImgCalcFormatLevelSize(format, dims, i)), 0);
  }
  // Paletted images have no DDS form here, so the writer must return false.
  TestImage p8(GR_FORMAT_P8, Coord2u(4, 4), 1, 0);
  TArray<uint8_t> out;
  EXPECT_FALSE(ImgDdsWrite(p8.chain, p8.palette, GR_FORMAT_P8, Coord2u(4, 4), 1, &out));
}

TEST(ImgDds, ShortHeadersTruncatedChainsAndCubes) {
  TestImage image(GR_FORMAT_DXT1, Coord2u(256, 256), 9, -1);
  std::vector<uint8_t> file = image.Write(ImgDdsWrite, GR_FORMAT_DXT1, Coord2u(256, 256), 9);
  uint32_t format, levels, kind;
  Coord2u dims;
  // All calls share the four results, so the code after each probe works with what that last probe
  // stored. Moving a probe changes the sizes of the images allocated below it.
  auto probe = [&](const std::vector<uint8_t> &f) {
    return ImgDdsProbe(f.data(), (uint32_t)f.size(), &format, &dims, &levels, &kind);
  };
  // Six complete levels of nine: 32768 + 8192 + 2048 + 512 + 128 + 32 bytes.
  std::vector<uint8_t> cut(file.begin(), file.begin() + 128 + 43680 + 5);
  // The five extra bytes are part of the seventh level, a 4 x 4 one whose single block needs 8. A
  // level that is only partly there must not be counted, nor make the probe fail.
  ASSERT_TRUE(probe(cut));
  EXPECT_EQ(levels, 6u);

  // A 120-byte header: the data follows at 124.
  std::vector<uint8_t> short120 = file;
  // Both changes belong together: the size field says 120, and the four bytes at 124 to 127 go, so
  // that the pixels really start at 4 + 120 = 124.
  BytePutLe32(short120.data() + 4, 120);
  short120.erase(short120.begin() + 124, short120.begin() + 128);
  ASSERT_TRUE(probe(short120));
  TestImage read(format, dims, levels, 0);
  ASSERT_TRUE(ImgDdsRead(short120.data(), (uint32_t)short120.size(), format, dims, levels,
                         read.chain, nullptr));
  // The 1 x 1 level still takes a whole 8-byte block. It lies at the very end of the file, so data
  // taken from 128 instead of 124 would show up here.
  EXPECT_EQ(memcmp(read.chain[8], image.chain[8], 8), 0);

  // A cube map needs six whole chains; one is not enough for a cube, but
  // reads as a plain texture of its first face.
  TestImage face(GR_FORMAT_RGB888, Coord2u(4, 4), 1, -1);
  std::vector<uint8_t> cube = face.Write(ImgDdsWrite, GR_FORMAT_RGB888, Coord2u(4, 4), 1);
  // Offset 112 is 0 in a written file. 0x200 marks a cube map and 0xFC00 holds six bits, one for
  // each face, so the header promises six faces while the file holds 48 bytes, enough for one.
  BytePutLe32(cube.data() + 112, 0x200 | 0xFC00);
  ASSERT_TRUE(probe(cube));
  EXPECT_EQ(kind, (uint32_t)IMG_DDS_CUBE);
  EXPECT_EQ(levels, 1u);
  void ***one = ImgMemAllocCube(format, dims, levels);
  // The probe accepts this file, so it is the cube reader that has to notice the absent faces.
  EXPECT_FALSE(ImgDdsReadCube(cube.data(), (uint32_t)cube.size(), format, dims, levels, one));
  MemFree(one);
  std::vector<uint8_t> faces = cube;
  // Appends the 48 pixel bytes five times for a file of 128 + 6 * 48 = 416 bytes. They are taken
  // from the single-face file because inserting a vector's own elements into itself is undefined.
  for (uint32_t f = 1; f < 6; ++f)
    faces.insert(faces.end(), cube.begin() + 128, cube.end());
  ASSERT_TRUE(probe(faces));
  EXPECT_EQ(kind, (uint32_t)IMG_DDS_CUBE);
  void ***chains = ImgMemAllocCube(format, dims, levels);
  EXPECT_TRUE(ImgDdsReadCube(faces.data(), (uint32_t)faces.size(), format, dims, levels, chains));
  // The sixth face sits at the end of the file, so it only matches if the five before it were
  // stepped over by the right size.
  EXPECT_EQ(memcmp(chains[5][0], face.chain[0], 48), 0);
  MemFree(chains);
}

// Each case overwrites one 32-bit field in a fresh copy of a valid file, so a refusal can only
// come from that field.
TEST(ImgDds, MalformedHeadersAreRefused) {
  TestImage image(GR_FORMAT_RGB888, Coord2u(4, 4), 1, -1);
  const std::vector<uint8_t> good = image.Write(ImgDdsWrite, GR_FORMAT_RGB888, Coord2u(4, 4), 1);
  struct Case {
    const char *name;
    size_t offset;
    // The huge width shows why sizes need care: 4 rows of 3 * 0x40000000 bytes make 3 * 2^32,
    // which is 0 in 32-bit arithmetic and would seem to fit any file. The mip count case sets only
    // the flag, as a single-level file already has a count of 0.
    uint32_t value;
  } const cases[] = {
      {"zero width", 16, 0},          {"huge width", 16, 0x40000000},
      {"huge header", 4, 0xFFFFFFF0}, {"pixel format size", 76, 24},
      {"mip count 0 with flag", 8, 0x21007},
      {"bit count of other masks", 88, 32},  // masks of RGB 888 in 32-bit pixels
      {"unknown FourCC", 80, 0x4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    BytePutLe32(file.data() + c.offset, c.value);
    uint32_t format, levels, kind;
    Coord2u dims;
    EXPECT_FALSE(ImgDdsProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels, &kind));
  }
}

// ---- BMP ------------------------------------------------------------------

TEST(ImgBmp, PixelDataOffsetsOfWrittenFiles) {
  struct Case {
    WriteFunc write;
    uint32_t format;
    // Offsets add up from the headers: 54 bytes, plus 12 for masks (compression 3) or 1024 for a
    // palette, plus a 2-byte gap for plain data. So 54 + 2 = 56, 54 + 12 + 2 = 68 and 54 + 1024 +
    // 2 = 1080, while RLE data (compression 1) follows directly at 1078.
    uint32_t offset, compression;
  } const cases[] = {
      {ImgBmpWrite, GR_FORMAT_RGB888, 56, 0},      {ImgBmpWrite, GR_FORMAT_RGB555, 56, 0},
      {ImgBmpWrite, GR_FORMAT_XRGB8888, 68, 3},    {ImgBmpWrite, GR_FORMAT_RGB565, 68, 3},
      {ImgBmpWrite, GR_FORMAT_P8, 1080, 0},        {ImgBmpRleWrite, GR_FORMAT_P8, 1078, 1},
      {ImgBmpRleWrite, GR_FORMAT_RGB888, 56, 0},
  };
  Coord2u dims(5, 3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    TestImage image(c.format, dims, 1, 7);
    std::vector<uint8_t> file = image.Write(c.write, c.format, dims, 1);
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), c.offset);
    EXPECT_EQ(Le32(file, 30), c.compression);
    // Everything after the data offset counts as pixel data, so the size field plus the offset
    // must give the file size.
    EXPECT_EQ(Le32(file, 34), file.size() - c.offset);
    // Plain data starts on a 4-byte boundary two bytes past the headers.
    if (c.compression != 1) {
      EXPECT_EQ(Le16(file, c.offset - 2), 0u);
    }
    uint32_t format, levels;
    Coord2u read;
    ASSERT_TRUE(ImgBmpProbe(file.data(), (uint32_t)file.size(), &format, &read, &levels));
    EXPECT_EQ(format, c.format);
  }
  // BMP output has no form for pixels with alpha, and the writer must say so instead of dropping
  // it.
  TestImage argb(GR_FORMAT_ARGB8888, dims, 1, 0);
  TArray<uint8_t> out;
  EXPECT_FALSE(ImgBmpWrite(argb.chain, nullptr, GR_FORMAT_ARGB8888, dims, 1, &out));
}

TEST(ImgBmp, Rle8RunsAndEndCodes) {
  // One colour: a run of 255 and 45 more per row, the end codes.
  TestImage flat(GR_FORMAT_P8, Coord2u(300, 2), 1, 9);
  std::vector<uint8_t> file = flat.Write(ImgBmpRleWrite, GR_FORMAT_P8, Coord2u(300, 2), 1);
  // A count is one byte, so 300 pixels split into 255 and 45. The pair 0, 0 ends a row; the last
  // row ends with 0, 1, the end of the image, in its place.
  const std::vector<uint8_t> expected = {255, 9, 45, 9, 0, 0, 255, 9, 45, 9, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), expected);
  // Noise does not get shorter: written plain.
  TestImage noise(GR_FORMAT_P8, Coord2u(64, 4), 1, -1);
  // The pattern has no equal neighbours, so coding it costs more than its 256 bytes, and the RLE
  // writer must fall back to the plain layout with its gap.
  std::vector<uint8_t> plain = noise.Write(ImgBmpRleWrite, GR_FORMAT_P8, Coord2u(64, 4), 1);
  EXPECT_EQ(Le32(plain, 30), 0u);
  EXPECT_EQ(Le32(plain, 10), 1080u);
  EXPECT_EQ(Le16(plain, 1078), 0u);  // the encoder's attempt is not left in the gap
}

// A hand-made 8-bit file: 40-byte header, `colors` palette entries, then
// the pixel bytes as given.
std::vector<uint8_t> Bmp8(int32_t width, int32_t height, uint32_t compression, uint32_t colors,
                          const std::vector<uint8_t> &pixels, uint32_t colorsUsed) {
  // The vector starts zeroed, so fields not set below are 0. The palette room and the colour count
  // in the header are separate arguments, which lets a case make them disagree.
  std::vector<uint8_t> f(54 + 4 * colors);
  f[0] = 'B';
  f[1] = 'M';
  // Must be stored before the pixels are appended: at this point the size is the end of the
  // palette, which is where the pixels will start.
  BytePutLe32(&f[10], (uint32_t)f.size());
  BytePutLe32(&f[14], 40);
  // The casts keep the bit pattern, so a negative height reaches the file as a negative 32-bit
  // number.
  BytePutLe32(&f[18], (uint32_t)width);
  BytePutLe32(&f[22], (uint32_t)height);
  BytePutLe16(&f[26], 1);
  BytePutLe16(&f[28], 8);
  BytePutLe32(&f[30], compression);
  BytePutLe32(&f[46], colorsUsed);
  for (uint32_t i = 0; i < colors; ++i)
    f[54 + 4 * i + 2] = (uint8_t)(i + 1);  // red
  f.insert(f.end(), pixels.begin(), pixels.end());
  // Stored last, once the pixels are in and the size is final.
  BytePutLe32(&f[2], (uint32_t)f.size());
  return f;
}

TEST(ImgBmp, ReadsAndRefusals) {
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    // Faults in the header, the palette or the size of plain rows must be refused by the probe.
    // Faults inside the RLE codes pass the probe and must fail the read; the second flag is not
    // looked at when the first is false.
    bool probed, read;
    // In the RLE cases, pixels jumped over by a delta are expected as 0 and those left when the
    // end code comes as 255. In "rle delta" pixel 1 lands at the bottom left, the jump of 1 right
    // and 1 up leads to the last column of the top row, and 2 lands there: 0 0 2 above 1 0 0.
    std::vector<uint8_t> pixels;  // top-down, when read
  } const cases[] = {
      {"plain", Bmp8(2, 2, 0, 16, {1, 2, 0, 0, 3, 4, 0, 0}, 16), true, true, {3, 4, 1, 2}},
      {"rle runs and literal", Bmp8(4, 2, 1, 16, {2, 5, 2, 6, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1}, 16),
       true, true, {7, 8, 9, 255, 5, 5, 6, 6}},
      {"rle delta", Bmp8(3, 2, 1, 4, {1, 1, 0, 2, 1, 1, 1, 2, 0, 1}, 4), true, true,
       {0, 0, 2, 1, 0, 0}},
      {"rle delta over whole rows", Bmp8(2, 3, 1, 8, {0, 2, 0, 2, 1, 7, 0, 1}, 8), true, true,
       {7, 255, 0, 0, 0, 0}},
      {"rle run past row is cut", Bmp8(2, 1, 1, 4, {5, 3, 0, 0}, 4), true, true, {3, 3}},
      {"rle pixels past image", Bmp8(2, 1, 1, 4, {0, 0, 1, 3}, 4), true, false, {}},
      {"rle delta past image", Bmp8(2, 2, 1, 4, {0, 2, 1, 5}, 4), true, false, {}},
      {"rle data ends early", Bmp8(2, 2, 1, 4, {2, 3}, 4), true, false, {}},
      {"negative height", Bmp8(2, -2, 0, 4, {1, 2, 0, 0, 3, 4, 0, 0}, 4), false, false, {}},
      {"zero width", Bmp8(0, 2, 0, 4, {}, 4), false, false, {}},
      {"short rows", Bmp8(2, 2, 0, 4, {1, 2, 0, 0}, 4), false, false, {}},
      {"palette longer than its room", Bmp8(2, 1, 0, 4, {1, 2, 0, 0}, 5), false, false, {}},
      {"more than 256 colours", Bmp8(2, 1, 0, 4, {1, 2, 0, 0}, 300), false, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t format, levels;
    Coord2u dims;
    bool probed = ImgBmpProbe(c.file.data(), (uint32_t)c.file.size(), &format, &dims, &levels);
    ASSERT_EQ(probed, c.probed);
    if (!probed)
      continue;
    // The 0xEE fill is neither 0 nor 255, so a pixel the reader never wrote cannot pass for a
    // skipped or an uncoded one.
    TestImage read(format, dims, 1, 0xEE);
    ASSERT_EQ(ImgBmpRead(c.file.data(), (uint32_t)c.file.size(), format, dims, 1, read.chain,
                         read.palette),
              c.read);
    if (!c.read)
      continue;
    EXPECT_EQ(std::vector<uint8_t>((uint8_t *)read.chain[0],
                                   (uint8_t *)read.chain[0] + c.pixels.size()),
              c.pixels);
    // Entries past those the file has are opaque black.
    EXPECT_EQ(ByteGetLe32((uint8_t *)read.palette), 0xFF010000u);
    // The files read here have at most 16 colours, so entry 200 is filled in by the reader and not
    // taken from the file.
    EXPECT_EQ(ByteGetLe32((uint8_t *)read.palette + 4 * 200), 0xFF000000u);
  }
}

// ---- PCX and DCX ------------------------------------------------------------

TEST(ImgPcx, HeaderAndRunSplitting) {
  TestImage image(GR_FORMAT_RGB888, Coord2u(640, 480), 1, 0);
  std::vector<uint8_t> file = image.Write(ImgPcxWrite, GR_FORMAT_RGB888, Coord2u(640, 480), 1);
  EXPECT_EQ(file[0], 0x0A);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[65], 3);
  EXPECT_EQ(Le16(file, 66), 640u);
  // The header stores the last column and row, not the size, so 640 x 480 gives 639 and 479.
  EXPECT_EQ(Le16(file, 8), 639u);
  EXPECT_EQ(Le16(file, 10), 479u);
  EXPECT_EQ(Le16(file, 12), 72u);
  EXPECT_EQ(Le16(file, 14), 72u);

  // 100 equal bytes as 63 and 37; a lone 0xC5 as 0xC1 0xC5; a lone 7 as 7.
  TestImage line(GR_FORMAT_L8, Coord2u(102, 1), 1, 4);
  ((uint8_t *)line.chain[0])[100] = 0xC5;
  ((uint8_t *)line.chain[0])[101] = 7;
  std::vector<uint8_t> l8 = line.Write(ImgPcxWrite, GR_FORMAT_L8, Coord2u(102, 1), 1);
  // A count byte is 0xC0 plus a length of up to 63, so 63 gives 0xFF and 37 gives 0xE5. A lone
  // value with both top bits set would be taken for a count and needs a run of one, hence 0xC1
  // before 0xC5; 7 can stand as it is.
  const std::vector<uint8_t> expected = {0xFF, 4, 0xE5, 4, 0xC1, 0xC5, 7, 0x0C};
  EXPECT_EQ(std::vector<uint8_t>(l8.begin() + 128, l8.begin() + 136), expected);
  EXPECT_EQ(Le16(l8, 68), 2u);
  // Header, 7 coded bytes, then the 0x0C marker with 256 colours of 3 bytes, which is 1 + 768 =
  // 769.
  EXPECT_EQ(l8.size(), 128u + 7 + 769);
}

TEST(ImgPcx, BrokenRunsAreRefused) {
  TestImage image(GR_FORMAT_L8, Coord2u(4, 2), 1, 1);
  const std::vector<uint8_t> good = image.Write(ImgPcxWrite, GR_FORMAT_L8, Coord2u(4, 2), 1);
  struct Case {
    const char *name;
    // Lines are 4 pixels wide. In the first case a run of four fills line one; line two gets two
    // 2s, a run of length zero that adds nothing and uses up its 9, then 3 and 4. In the second a
    // run of six would spill two pixels into the next line, which is refused.
    std::vector<uint8_t> data;
    bool read;
  } const cases[] = {
      {"runs end with their lines", {0xC4, 1, 0xC2, 2, 0xC0, 9, 3, 4}, true},
      {"run into the next line", {0xC6, 1, 0xC2, 2}, false},
      {"data ends inside a line", {0xC4, 1, 0xC2}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Keeps the header only, so the data of the case is all that follows it, with no colour table
    // behind.
    std::vector<uint8_t> file(good.begin(), good.begin() + 128);
    file.insert(file.end(), c.data.begin(), c.data.end());
    uint32_t format, levels;
    Coord2u dims;
    // The probe must accept all three files; the state of the runs only matters to the read.
    ASSERT_TRUE(ImgPcxProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels));
    TestImage read(format, dims, 1, 0);
    EXPECT_EQ(ImgPcxRead(file.data(), (uint32_t)file.size(), format, dims, 1, read.chain, nullptr),
              c.read);
  }
}

TEST(ImgDcx, PagesAreTheLevels) {
  Coord2u dims(64, 32);
  // Seven levels are the full chain of 64 x 32: widths 64, 32, 16, 8, 4, 2 and 1.
  TestImage image(GR_FORMAT_P8, dims, 7, -1);
  std::vector<uint8_t> file = image.Write(ImgDcxWrite, GR_FORMAT_P8, dims, 7);
  EXPECT_EQ(Le32(file, 0), 0x3ADE68B1u);
  // The offset table has seven entries and a closing zero after the 4-byte magic, so the first
  // page starts at 4 + 8 * 4 = 36 and the zero is at 32.
  EXPECT_EQ(Le32(file, 4), 36u);
  EXPECT_EQ(Le32(file, 32), 0u);
  uint32_t format, levels;
  Coord2u read;
  ASSERT_TRUE(ImgDcxProbe(file.data(), (uint32_t)file.size(), &format, &read, &levels));
  EXPECT_EQ(levels, 7u);
  TestImage out(format, dims, levels, 0);
  ASSERT_TRUE(ImgDcxRead(file.data(), (uint32_t)file.size(), format, dims, levels, out.chain,
                         out.palette));
  for (uint32_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    uint32_t page = Le32(file, 4 + 4 * i);
    // Offsets 8 and 10 of a page are its last column and row. The shorter side reaches zero first,
    // 32 >> 6 = 0, and is held at 1.
    EXPECT_EQ(Le16(file, page + 8) + 1u, std::max(1u, 64u >> i));
    EXPECT_EQ(Le16(file, page + 10) + 1u, std::max(1u, 32u >> i));
    EXPECT_EQ(memcmp(out.chain[i], image.chain[i], ImgCalcFormatLevelSize(format, dims, i)), 0);
  }
  EXPECT_EQ(memcmp(out.palette, image.palette, 1024), 0);

  // A page of other dims, a table running off the file, offsets out of order,
  // a last page starting at or past the file's end.
  std::vector<uint8_t> wrongDims = file;
  // Table offset 12 is the third entry, whose page is 16 x 8. A last column of 20 makes it 21
  // wide, which cannot be level 2 of a 64-wide image.
  BytePutLe16(&wrongDims[Le32(file, 12) + 8], 20);
  // Twenty bytes hold the magic and four entries, so the file ends before any closing zero.
  std::vector<uint8_t> noEnd(file.begin(), file.begin() + 20);
  std::vector<uint8_t> backwards = file;
  // Gives the second entry the offset of the first. Equal offsets count as out of order too, since
  // the first page would be empty.
  BytePutLe32(&backwards[8], Le32(file, 4));
  std::vector<uint8_t> lastAtEnd = file;
  BytePutLe32(&lastAtEnd[28], (uint32_t)file.size());
  // Just the magic, one offset of 0x10000000 and the closing zero: the table is well formed, but
  // its page lies far outside these 12 bytes.
  const std::vector<uint8_t> pastEnd = {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0x10, 0, 0, 0, 0};
  const struct {
    const char *name;
    const std::vector<uint8_t> *file;
  } bad[] = {{"dims", &wrongDims},      {"table", &noEnd},      {"order", &backwards},
             {"last at end", &lastAtEnd}, {"past end", &pastEnd}};
  for (const auto &b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(ImgDcxProbe(b.file->data(), (uint32_t)b.file->size(), &format, &read, &levels));
  }
}

// ---- PSD and raw ------------------------------------------------------------

TEST(ImgPsd, WrittenLayoutAndRawDumps) {
  TestImage image(GR_FORMAT_RGB888, Coord2u(2, 2), 1, -1);
  std::vector<uint8_t> file = image.Write(ImgPsdWrite, GR_FORMAT_RGB888, Coord2u(2, 2), 1);
  // A 26-byte header, three empty sections of 4 bytes and 2 bytes of compression make 40; three
  // planes of 4 pixels add 12.
  ASSERT_EQ(file.size(), 52u);
  EXPECT_EQ(memcmp(file.data(), "8BPS\0\1", 6), 0);
  const uint8_t *pixels = (const uint8_t *)image.chain[0];
  // The file holds whole planes, red at 40, green at 44 and blue at 48, whereas memory has blue,
  // green, red for each pixel. That is why the first plane is compared with byte 3 * i + 2.
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file[40 + i], pixels[3 * i + 2]);  // red plane
    EXPECT_EQ(file[44 + i], pixels[3 * i + 1]);
    EXPECT_EQ(file[48 + i], pixels[3 * i]);
  }
  TestImage rgb565(GR_FORMAT_RGB565, Coord2u(16, 16), 1, -1);
  // A raw dump is pixels and nothing else: 16 * 16 * 2 = 512 bytes.
  EXPECT_EQ(rgb565.Write(ImgRawWrite, GR_FORMAT_RGB565, Coord2u(16, 16), 1).size(), 512u);
  TArray<uint8_t> out;
  // The chain holds RGB pixels; it is the format argument that must be refused, as a dump has no
  // place for a palette.
  EXPECT_FALSE(ImgRawWrite(image.chain, nullptr, GR_FORMAT_P8, Coord2u(2, 2), 1, &out));
}

// A hand-made document: header, empty sections, compression and data.
std::vector<uint8_t> Psd(uint32_t channels, uint32_t mode, uint32_t width, uint32_t height,
                         uint32_t compression, const std::vector<uint8_t> &data) {
  // The zeroed bytes at 26, 30 and 34 serve as the lengths of the three empty sections, which puts
  // the compression at 38 and the data at 40. Numbers are big-endian, and the height comes before
  // the width.
  std::vector<uint8_t> f(26 + 4 + 4 + 4 + 2);
  memcpy(f.data(), "8BPS", 4);
  BytePutBe16(&f[4], 1);
  BytePutBe16(&f[12], (uint16_t)channels);
  BytePutBe32(&f[14], height);
  BytePutBe32(&f[18], width);
  BytePutBe16(&f[22], 8);
  BytePutBe16(&f[24], (uint16_t)mode);
  BytePutBe16(&f[38], (uint16_t)compression);
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

TEST(ImgPsd, ReadsAndRefusals) {
  // Five planes of two pixels, each filled with its own number: 1 1 2 2 3 3 4 4 5 5. Red 1, green
  // 2, blue 3 and alpha 4 come out as 3 2 1 4 per pixel, and a 5 in the result would mean the spot
  // channel got in.
  std::vector<uint8_t> planes5;
  for (uint8_t c = 1; c <= 5; ++c)
    planes5.insert(planes5.end(), {c, c});
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    uint32_t format;  // GR_FORMATS: not probed
    bool read;
    // The packed cases start with a 2-byte length for the row. In "packbits rows" it is 6: 0xFF
    // repeats the 5 twice, 0x80 does nothing, and 0x01 copies the next two bytes, giving 5 5 6 7.
    // Such a row must fill its width and use up its length exactly, or the read fails.
    std::vector<uint8_t> pixels;
  } const cases[] = {
      {"spot channel dropped", Psd(5, 3, 2, 1, 0, planes5), GR_FORMAT_ARGB8888, true,
       {3, 2, 1, 4, 3, 2, 1, 4}},
      {"grey with alpha gives its grey", Psd(2, 1, 2, 1, 0, {9, 8, 1, 1}), GR_FORMAT_L8, true,
       {9, 8}},
      {"packbits rows", Psd(1, 1, 4, 1, 1, {0, 6, 0xFF, 5, 0x80, 0x01, 6, 7}), GR_FORMAT_L8, true,
       {5, 5, 6, 7}},
      {"row past its width", Psd(1, 1, 2, 1, 1, {0, 2, 0xFD, 5}), GR_FORMAT_L8, false, {}},
      {"row short of its count", Psd(1, 1, 2, 1, 1, {0, 3, 0xFF, 5, 9}), GR_FORMAT_L8, false, {}},
      {"counts past the file", Psd(1, 1, 2, 1, 1, {0, 9, 0xFF, 5}), GR_FORMAT_L8, false, {}},
      {"raw planes short", Psd(3, 3, 2, 2, 0, {1, 2, 3}), GR_FORMATS, false, {}},
      {"indexed without its palette", Psd(1, 2, 2, 1, 0, {1, 2}), GR_FORMATS, false, {}},
      {"zero height", Psd(3, 3, 2, 0, 0, {}), GR_FORMATS, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t format, levels;
    Coord2u dims;
    bool probed = ImgPsdProbe(c.file.data(), (uint32_t)c.file.size(), &format, &dims, &levels);
    // Raw data of the wrong size is known from the header alone and stops here; packed rows are
    // judged by the read below.
    ASSERT_EQ(probed, c.format != GR_FORMATS);
    if (!probed)
      continue;
    EXPECT_EQ(format, c.format);
    TestImage read(format, dims, 1, 0);
    ASSERT_EQ(ImgPsdRead(c.file.data(), (uint32_t)c.file.size(), format, dims, 1, read.chain,
                         nullptr),
              c.read);
    if (c.read) {
      EXPECT_EQ(std::vector<uint8_t>((uint8_t *)read.chain[0],
                                     (uint8_t *)read.chain[0] + c.pixels.size()),
                c.pixels);
    }
  }
}

// ---- TGA ------------------------------------------------------------------

TEST(ImgTga, WrittenPacketsMapAndFooter) {
  TestImage flat(GR_FORMAT_ARGB8888, Coord2u(4, 1), 1, 0x42);
  std::vector<uint8_t> file = flat.Write(ImgTgaWrite, GR_FORMAT_ARGB8888, Coord2u(4, 1), 1);
  // 0x83 is the run bit 0x80 plus the length less one, so one 4-byte pixel stands for four.
  const std::vector<uint8_t> packet = {0x83, 0x42, 0x42, 0x42, 0x42};
  EXPECT_EQ(file[2], 10);
  EXPECT_EQ(file[17], 8);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.begin() + 23), packet);
  // The 26-byte footer starts at 23 with two zero offsets of 4 bytes, then the signature from 31.
  // The 18 compared bytes take in the terminating zero.
  ASSERT_EQ(file.size(), 18u + 5 + 26);
  EXPECT_EQ(Le32(file, 23), 0u);
  EXPECT_EQ(Le32(file, 27), 0u);
  EXPECT_EQ(memcmp(file.data() + 31, "TRUEVISION-XFILE.", 18), 0);

  TestImage p8(GR_FORMAT_P8, Coord2u(3, 2), 1, -1);
  std::vector<uint8_t> paletted = p8.Write(ImgTgaWrite, GR_FORMAT_P8, Coord2u(3, 2), 1);
  EXPECT_EQ(paletted[1], 1);
  // The colour map is stored with 24 bits an entry, so alpha is not in the file. The palette
  // compares equal below because the image's entries are all opaque and the reader has to give
  // 0xFF back.
  EXPECT_EQ(paletted[7], 24);
  EXPECT_EQ(paletted[17], 8);
  EXPECT_EQ(Le16(paletted, 5), 256u);
  uint32_t format, levels;
  Coord2u dims;
  ASSERT_TRUE(ImgTgaProbe(paletted.data(), (uint32_t)paletted.size(), &format, &dims, &levels));
  TestImage read(format, dims, 1, 0);
  ASSERT_TRUE(ImgTgaRead(paletted.data(), (uint32_t)paletted.size(), format, dims, 1, read.chain,
                         read.palette));
  EXPECT_EQ(memcmp(read.chain[0], p8.chain[0], 6), 0);
  EXPECT_EQ(memcmp(read.palette, p8.palette, 1024), 0);
}

// A hand-made file: header fields as given, then the rest.
std::vector<uint8_t> Tga(uint32_t type, uint32_t depth, uint32_t descriptor, uint32_t width,
                         uint32_t height, const std::vector<uint8_t> &rest, uint32_t mapBits = 0,
                         uint32_t mapLength = 0) {
  // The remaining bytes follow the 18-byte header as given, so the caller puts a colour map, if
  // there is one, in front of the pixels. A map length of 0 also clears the flag at offset 1.
  std::vector<uint8_t> f(18);
  f[1] = mapLength ? 1 : 0;
  f[2] = (uint8_t)type;
  BytePutLe16(&f[5], (uint16_t)mapLength);
  f[7] = (uint8_t)mapBits;
  BytePutLe16(&f[12], (uint16_t)width);
  BytePutLe16(&f[14], (uint16_t)height);
  f[16] = (uint8_t)depth;
  f[17] = (uint8_t)descriptor;
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

std::vector<uint8_t> WithFooter(std::vector<uint8_t> f, uint32_t extension) {
  // Adds the two footer offsets as zeros; only the first, the extension area, is then set. The
  // size is read again after the resize, so the field is the first of the eight new bytes.
  f.resize(f.size() + 8);
  BytePutLe32(&f[f.size() - 8], extension);
  // In small letters, unlike the one the writer gives: the cases with a footer are only refused if
  // the reader ignores case. The 18 bytes copied include the terminating zero.
  const char *signature = "truevision-xfile.";
  f.insert(f.end(), signature, signature + 18);
  return f;
}

TEST(ImgTga, ReadsAndRefusals) {
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
    uint32_t format;  // GR_FORMATS: not probed
    bool read;
    // With descriptor 0x10 the file's 1 2 is the bottom row read right to left, so 1 2 3 4 becomes
    // 4 3 over 2 1. A run may cross rows: 0x82 gives three 7s to rows of two. With the extension
    // area at 19 only the byte at 18 is pixel data, so the packet there has lost its value.
    std::vector<uint8_t> pixels;
  } const cases[] = {
      {"16 bits with an alpha bit", Tga(2, 16, 1, 1, 1, {1, 0x80}), GR_FORMAT_ARGB1555, true,
       {1, 0x80}},
      {"16 bits without", Tga(2, 16, 0, 1, 1, {1, 0x80}), GR_FORMAT_RGB555, true, {1, 0x80}},
      {"bottom-up rows, right to left", Tga(3, 8, 0x10, 2, 2, {1, 2, 3, 4}), GR_FORMAT_L8, true,
       {4, 3, 2, 1}},
      {"true colour after a colour map", Tga(3, 8, 0x20, 2, 1, {9, 9, 9, 5, 6}, 24, 1),
       GR_FORMAT_L8, true, {5, 6}},
      {"rle across rows", Tga(11, 8, 0x20, 2, 2, {0x82, 7, 0x00, 8}), GR_FORMAT_L8, true,
       {7, 7, 7, 8}},
      {"rle past the image", Tga(11, 8, 0x20, 2, 1, {0x82, 7}), GR_FORMAT_L8, false, {}},
      {"rle data ends early", Tga(11, 8, 0x20, 2, 2, {0x81, 7}), GR_FORMAT_L8, false, {}},
      {"extension area ends the data", WithFooter(Tga(11, 8, 0x20, 2, 1, {0x81, 7, 0, 0}), 19),
       GR_FORMAT_L8, false, {}},
      {"extension area inside raw pixels", WithFooter(Tga(3, 8, 0, 4, 1, {1, 2, 3, 4}), 20),
       GR_FORMATS, false, {}},
      {"raw pixels short", Tga(2, 24, 0, 2, 1, {1, 2, 3}), GR_FORMATS, false, {}},
      {"zero width", Tga(2, 24, 0, 0, 1, {}), GR_FORMATS, false, {}},
      {"alpha bits above 1 at 16 bits", Tga(2, 16, 2, 1, 1, {0, 0}), GR_FORMATS, false, {}},
      {"colour map past entry 255", Tga(1, 8, 0, 1, 1, std::vector<uint8_t>(300 * 3 + 1), 24, 300),
       GR_FORMATS, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t format, levels;
    Coord2u dims;
    bool probed = ImgTgaProbe(c.file.data(), (uint32_t)c.file.size(), &format, &dims, &levels);
    ASSERT_EQ(probed, c.format != GR_FORMATS);
    if (!probed)
      continue;
    EXPECT_EQ(format, c.format);
    TestImage read(format, dims, 1, 0);
    // A null palette will do, because no file that gets this far is paletted.
    ASSERT_EQ(ImgTgaRead(c.file.data(), (uint32_t)c.file.size(), format, dims, 1, read.chain,
                         nullptr),
              c.read);
    if (c.read) {
      EXPECT_EQ(std::vector<uint8_t>((uint8_t *)read.chain[0],
                                     (uint8_t *)read.chain[0] + c.pixels.size()),
                c.pixels);
    }
  }
}

}  // namespace

namespace {

// ---- Row paths --------------------------------------------------------------

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937 *rng) {
  // The generator is passed by pointer so that it moves on with each call; a copy would give every
  // buffer the same bytes.
  std::vector<uint8_t> out(n);
  for (uint8_t &b : out)
    b = (uint8_t)(*rng)();
  return out;
}

// The signatures the BMP, PSD and TGA functions share. The DDS probe does not fit, as it has one
// result more.
typedef bool (*ProbeFunc)(const void *, uint32_t, uint32_t *, Coord2u *, uint32_t *);
typedef bool (*ReadFunc)(const void *, uint32_t, uint32_t, Coord2u, uint32_t, void **, void *);

// The level a reader makes of a file, or an empty vector when it refuses.
std::vector<uint8_t> ReadLevel(ProbeFunc probe, ReadFunc read, const std::vector<uint8_t> &file,
                               uint32_t *format) {
  // No expected level is empty, so a refusal by either step fails the caller's comparison. The
  // 0xEE fill makes pixels the reader skipped stand out against random ones.
  uint32_t levels;
  Coord2u dims;
  if (!probe(file.data(), (uint32_t)file.size(), format, &dims, &levels))
    return {};
  TestImage image(*format, dims, 1, 0xEE);
  if (!read(file.data(), (uint32_t)file.size(), *format, dims, 1, image.chain, image.palette))
    return {};
  uint8_t *p = (uint8_t *)image.chain[0];
  return std::vector<uint8_t>(p, p + ImgCalcFormatLevelSize(*format, dims, 0));
}

// The widths fall on both sides of the 8, 16 and 32 pixel steps of the vector converters: 1 and 3
// are below all of them, 17 is one past 16, 67 is two steps of 32 and 3 more. 130 also exceeds the
// 128 pixels one TGA packet can hold.
const Coord2u s_rowDims[] = {{1, 1}, {3, 2}, {17, 3}, {67, 5}, {130, 2}};

// Every kind of raw and RLE pixel data, every row order, rows of odd
// widths: the level as a per-pixel walk of the file would fill it.
TEST(ImgTga, RowPathsMatchPerPixelReference) {
  struct Variant {
    uint32_t type, depth, alphaBits, format;
  } const variants[] = {
      {3, 8, 0, GR_FORMAT_L8},         {2, 16, 1, GR_FORMAT_ARGB1555},
      {2, 24, 0, GR_FORMAT_RGB888},    {2, 32, 8, GR_FORMAT_ARGB8888},
      {1, 8, 0, GR_FORMAT_P8},
  };
  std::mt19937 rng(69);
  for (const Variant &v : variants) {
    for (bool rle : {false, true}) {
      for (uint32_t order : {0x00u, 0x10u, 0x20u, 0x30u}) {
        for (Coord2u dims : s_rowDims) {
          SCOPED_TRACE(testing::Message() << "depth " << v.depth << " rle " << rle << " order 0x"
                                          << std::hex << order << std::dec << " " << dims.x
                                          << " x " << dims.y);
          uint32_t bytes = v.depth / 8;
          size_t count = (size_t)dims.x * dims.y;
          // The pixels in file order, and the data that codes them.
          std::vector<uint8_t> stream = RandomBytes(count * bytes, &rng);
          std::vector<uint8_t> data;
          if (!rle) {
            data = stream;
          } else {
            for (size_t i = 0; i < count;) {
              // A packet is 1 to 128 pixels, cut to what is left of the image but not at row ends,
              // so many packets cross from one row into the next.
              uint32_t n = 1 + rng() % (uint32_t)std::min<size_t>(128, count - i);
              if (rng() & 1) {
                data.push_back((uint8_t)(0x80 | (n - 1)));
                data.insert(data.end(), stream.begin() + i * bytes,
                            stream.begin() + (i + 1) * bytes);
                // A run codes one pixel, so the pixels after it in the stream are overwritten with
                // that one. From then on the stream is what the file decodes to, and the expected
                // level is built from it.
                for (uint32_t k = 1; k < n; ++k)
                  memcpy(&stream[(i + k) * bytes], &stream[i * bytes], bytes);
              } else {
                data.push_back((uint8_t)(n - 1));
                data.insert(data.end(), stream.begin() + i * bytes,
                            stream.begin() + (i + n) * bytes);
              }
              i += n;
            }
          }
          std::vector<uint8_t> rest;
          // Random colours will do for the map, since only the indices are compared; but its 768
          // bytes must be there to be stepped over.
          if (v.type == 1)
            rest = RandomBytes(256 * 3, &rng);
          rest.insert(rest.end(), data.begin(), data.end());
          // Adding 8 turns a plain type into its RLE one, such as 2 into 10. The order bits and
          // the alpha bit count share the descriptor byte without overlapping.
          std::vector<uint8_t> file = Tga(v.type | (rle ? 8 : 0), v.depth, order | v.alphaBits,
                                          dims.x, dims.y, rest, v.type == 1 ? 24 : 0,
                                          v.type == 1 ? 256 : 0);
          std::vector<uint8_t> expected(count * bytes);
          for (size_t i = 0; i < count; ++i) {
            uint32_t y = (uint32_t)(i / dims.x), x = (uint32_t)(i % dims.x);
            // Without 0x20 the first file row is the bottom one, and with 0x10 rows run from right
            // to left. For 3 x 2 and order 0x10, pixel 0 goes to x = 2, y = 1, which is index 5.
            if (!(order & 0x20))
              y = dims.y - 1 - y;
            if (order & 0x10)
              x = dims.x - 1 - x;
            memcpy(&expected[((size_t)y * dims.x + x) * bytes], &stream[i * bytes], bytes);
          }
          uint32_t format;
          EXPECT_EQ(ReadLevel(ImgTgaProbe, ImgTgaRead, file, &format), expected);
          EXPECT_EQ(format, v.format);
        }
      }
    }
  }
}

// A BMP file of rows padded to four bytes, bottom row first, with masks
// after a 40-byte header when given and a 256-entry palette at 8 bits.
std::vector<uint8_t> Bmp(Coord2u dims, uint32_t bitCount, const uint32_t *masks,
                         const std::vector<uint8_t> &rows) {
  // Also the offset of the pixels, stored at 10. The palette at 8 bits is left all zero, as the
  // callers compare indices only. Rows must come in already padded; nothing here checks their
  // length.
  uint32_t headers = 54 + (masks ? 12 : 0) + (bitCount == 8 ? 1024 : 0);
  std::vector<uint8_t> f(headers);
  f[0] = 'B';
  f[1] = 'M';
  BytePutLe32(&f[10], headers);
  BytePutLe32(&f[14], 40);
  BytePutLe32(&f[18], dims.x);
  BytePutLe32(&f[22], dims.y);
  BytePutLe16(&f[26], 1);
  BytePutLe16(&f[28], (uint16_t)bitCount);
  BytePutLe32(&f[30], masks ? 3 : 0);
  BytePutLe32(&f[46], bitCount == 8 ? 256 : 0);
  for (uint32_t i = 0; masks && i < 3; ++i)
    BytePutLe32(&f[54 + 4 * i], masks[i]);
  f.insert(f.end(), rows.begin(), rows.end());
  BytePutLe32(&f[2], (uint32_t)f.size());
  return f;
}

TEST(ImgBmp, RowPathsMatchPerPixelReference) {
  // Masks are listed in the order red, green, blue, as the header stores them.
  static const uint32_t s_xrgb[3] = {0xFF0000, 0xFF00, 0xFF};
  static const uint32_t s_565[3] = {0xF800, 0x7E0, 0x1F};
  struct Variant {
    const char *name;
    uint32_t bitCount;
    const uint32_t *masks;
    uint32_t format;
  } const variants[] = {
      {"8 bits", 8, nullptr, GR_FORMAT_P8},
      {"16 bits", 16, nullptr, GR_FORMAT_RGB555},
      {"24 bits", 24, nullptr, GR_FORMAT_RGB888},
      {"32 bits read as 24", 32, nullptr, GR_FORMAT_RGB888},
      {"32 bits with their masks", 32, s_xrgb, GR_FORMAT_XRGB8888},
      {"32 bits of 16-bit masks", 32, s_565, GR_FORMAT_RGB565},
      {"24 bits of 16-bit masks", 24, s_565, GR_FORMAT_RGB565},
  };
  std::mt19937 rng(69);
  for (const Variant &v : variants) {
    for (Coord2u dims : s_rowDims) {
      SCOPED_TRACE(testing::Message() << v.name << " " << dims.x << " x " << dims.y);
      // Where the file's pixel is wider than the format's, the low bytes are kept: 32 bits to RGB
      // 888 drops the fourth byte, and 16-bit masks keep two of three or four.
      uint32_t from = v.bitCount / 8, to = ImgFmtGetBitCount(v.format) / 8;
      // Rounds a row up to four bytes: 17 pixels of 3 bytes are 51, stored as 52. The padding is
      // random too, so a reader that walks rows without skipping it gives wrong pixels.
      size_t fileRow = (dims.x * from + 3) & ~3u;
      std::vector<uint8_t> rows = RandomBytes(fileRow * dims.y, &rng);
      std::vector<uint8_t> expected((size_t)dims.x * dims.y * to);
      // The file's last row is the top one. Bits that a format does not use, like the fourth byte
      // of XRGB, are copied as well and must come through unchanged.
      for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
          memcpy(&expected[((size_t)y * dims.x + x) * to],
                 &rows[(dims.y - 1 - y) * fileRow + (size_t)x * from], to);
      uint32_t format;
      EXPECT_EQ(ReadLevel(ImgBmpProbe, ImgBmpRead, Bmp(dims, v.bitCount, v.masks, rows), &format),
                expected);
      EXPECT_EQ(format, v.format);
    }
  }
}

TEST(ImgPsd, RowPathsMatchPerPixelReference) {
  struct Variant {
    uint32_t channels, mode, format;
  } const variants[] = {
      {1, 1, GR_FORMAT_L8},
      {2, 1, GR_FORMAT_L8},
      {3, 3, GR_FORMAT_RGB888},
      {4, 3, GR_FORMAT_ARGB8888},
      {5, 3, GR_FORMAT_ARGB8888},
  };
  std::mt19937 rng(69);
  for (const Variant &v : variants) {
    for (Coord2u dims : s_rowDims) {
      SCOPED_TRACE(testing::Message() << v.channels << " channels " << dims.x << " x " << dims.y);
      size_t plane = (size_t)dims.x * dims.y;
      std::vector<uint8_t> planes = RandomBytes(plane * v.channels, &rng);
      uint32_t step = ImgFmtGetBitCount(v.format) / 8;
      // Where each file plane goes within a pixel in memory; red, the first plane, is byte 2.
      static const uint32_t s_offsets[4] = {2, 1, 0, 3};  // red, green, blue, alpha
      std::vector<uint8_t> expected(plane * step);
      // Goes over the bytes of the output pixel, not the channels of the file, so the second plane
      // of grey and the fifth of colour are not expected anywhere.
      for (uint32_t c = 0; c < step; ++c)
        for (size_t i = 0; i < plane; ++i)
          expected[i * step + (step == 1 ? 0 : s_offsets[c])] = planes[c * plane + i];
      uint32_t format;
      EXPECT_EQ(ReadLevel(ImgPsdProbe, ImgPsdRead,
                          Psd(v.channels, v.mode, dims.x, dims.y, 0, planes), &format),
                expected);
      EXPECT_EQ(format, v.format);
    }
  }
}

// The converters chosen for this CPU against the portable ones, on random
// pixels of many lengths and alignments; nothing written past the end.
TEST(ImgFileRows, MatchPortableConverters) {
  const ImgFileRowProcs &fast = ImgFileRows();
  const ImgFileRowProcs &plain = ImgFileRowsPortable();
  // Equal tables mean that no vector version was chosen. The test still runs, as the guard bytes
  // and the fixed examples at the end check the portable versions.
  if (&fast == &plain || !memcmp(&fast, &plain, sizeof fast))
    GTEST_LOG_(INFO) << "no faster converters on this CPU: portable against itself";
  // Grouped around the points where the vector versions change path. In the 4 to 3 byte one the
  // wide loop needs 11 pixels ahead: 18 pixels take one step, two single pixels and the last 8
  // again, while 19 take two steps and then the last 8 over part of them.
  const size_t counts[] = {0, 1, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 31, 32, 33, 35, 40,
                           47, 63, 64, 65, 100, 1000, 1027};
  // Twice the 32 bytes of the widest store, so one store too far still lands inside the buffer and
  // is seen.
  constexpr size_t GUARD = 64;
  std::mt19937 rng(69);
  // Runs one converter both ways into buffers with a guard after `bytes`.
  auto compare = [&](size_t bytes, size_t align, auto run) {
    // Both buffers start out alike, so comparing them whole also covers the bytes in front of the
    // destination.
    std::vector<uint8_t> a(align + bytes + GUARD, 0xA5), b = a;
    run(a.data() + align, true);
    run(b.data() + align, false);
    EXPECT_EQ(a, b);
    // Needed besides the comparison, which would hold if both versions ran past the end in the
    // same way.
    for (size_t i = align + bytes; i < a.size(); ++i)
      ASSERT_EQ(a[i], 0xA5) << "written past the end at " << i - align;
  };
  for (size_t count : counts) {
    for (size_t align = 0; align < 4; ++align) {
      SCOPED_TRACE(testing::Message() << count << " pixels, alignment " << align);
      // The four spare bytes matter when the count is 0: the portable fill copies its pixel of up
      // to 4 bytes before it looks at the count.
      std::vector<uint8_t> source = RandomBytes(align + 4 * count + 4, &rng);
      const uint8_t *s = source.data() + align;
      compare(3 * count, align, [&](uint8_t *d, bool f) {
        (f ? fast : plain).interleaveRgb(d, s, s + count, s + 2 * count, count);
      });
      compare(4 * count, align, [&](uint8_t *d, bool f) {
        (f ? fast : plain).interleaveArgb(d, s, s + count, s + 2 * count, s + 3 * count, count);
      });
      for (uint32_t from = 1; from <= 4; ++from) {
        // Only pairs that get narrower have a converter; the other entries of the table are null
        // and must not be called. Tables are indexed by size less one, so 4 to 3 bytes is [3][2].
        for (uint32_t to = 1; to < from; ++to) {
          SCOPED_TRACE(testing::Message() << "narrow " << from << " to " << to);
          compare(to * count, align, [&](uint8_t *d, bool f) {
            (f ? fast : plain).narrow[from - 1][to - 1](d, s, count);
          });
        }
        SCOPED_TRACE(testing::Message() << from << "-byte pixels");
        compare(from * count, align,
                [&](uint8_t *d, bool f) { (f ? fast : plain).reverse[from - 1](d, s, count); });
        compare(from * count, align,
                [&](uint8_t *d, bool f) { (f ? fast : plain).fill[from - 1](d, s, count); });
      }
    }
  }
  // The portable ones against their definitions, on one row.
  const uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  uint8_t out[12] = {};
  // Drops the last byte of each pixel, here 4, 8 and 12.
  plain.narrow[3][2](out, px, 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 9),
            std::vector<uint8_t>({1, 2, 3, 5, 6, 7, 9, 10, 11}));
  // Pixels change places, but the two bytes inside each keep their order. Only the first 6 bytes
  // are compared, since the rest still holds the result before.
  plain.reverse[1](out, px, 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({5, 6, 3, 4, 1, 2}));
  plain.fill[2](out, px, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({1, 2, 3, 1, 2, 3}));
  // Red is 1 2, green 3 4 and blue 5 6, so the pixels in blue, green, red order are 5 3 1 and 6 4
  // 2.
  plain.interleaveRgb(out, px, px + 2, px + 4, 2);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>({5, 3, 1, 6, 4, 2}));
}

}  // namespace
